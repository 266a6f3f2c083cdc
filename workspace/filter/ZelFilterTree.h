#pragma once
// The filter tree under the type buttons of the project manager and of the search window: two
// paging rows ("Загрузить записей" with its child "Начиная с записи"), then one row per
// parameter with its further conditions as child rows. The list query reads its ticked rows.
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"
#include "workspace/filter/ZelFilterItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TZelConnection;

// One parameter a condition may be put on: a main parameter (ID is a column name) or an
// attribute of the dictionary (ID is its ATTR_ID).
struct TZelFilterReferencesItem
{
    QString ID;
    QString Name;   // the caption shown
    QString Format; // edit mask of the value; empty for none
};

// The chooser of a parameter not yet in the filter.
class TZelFilterChooseForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelFilterChooseForm(QWidget *owner = nullptr);

    // The references offered; the items belong to the filter tree.
    QList<TZelFilterReferencesItem *> &List() { return m_list; }
    // Refills the tree from the list, keeping the rows that hold the search text.
    void RefreshList();
    // Nil when no row is focused.
    TZelFilterReferencesItem *GetFocusedReference() const;
    // Closes with OK, but only when a row is focused.
    void OkClick();

    QCheckBox *FilterCheck() const { return m_check; }
    QLineEdit *FilterEdit() const { return m_edit; }
    TZelTreeList *Tree() const { return m_tree; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TZelFilterReferencesItem *> m_list;
    QCheckBox *m_check;
    QLineEdit *m_edit;
    TZelTreeList *m_tree;
    QWidget *m_bevel;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

class TZelCustomFilterTreeList : public TZelCustomTreeList
{
    Q_OBJECT
public:
    // Tags of the menu items that offer main parameters and attributes.
    enum { MainParamsTag = 20, AttributesTag = 10 };

    explicit TZelCustomFilterTreeList(QWidget *parent = nullptr);
    ~TZelCustomFilterTreeList() override;

    // The owners' face of the tree (project manager and search window alike).
    // Appends a parameter a condition may be put on to the main parameters or the attributes.
    void AddReference(const QString &id, const QString &name, const QString &format, bool isMain);
    // Pops the tree's menu up at the mouse position.
    void ShowMenu();
    // Deletes the focused row with its children; the paging rows stay.
    void DeleteFocused();
    // Unticks and empties the paging rows and deletes every other row.
    void ClearFilter();
    // A condition under the row when it is the top-level row of the same parameter, else a new
    // top-level row; unticked, focused, and the parameter rows sorted. Gives the new row.
    Node *AddCondition(Node *row, int itemType, const QString &value, const QString &condition,
                       const QString &name, const QString &id);
    // A further condition ("Или") under the focused row's parameter row; nil without one.
    Node *AddConditionRow();
    // Offers the parameters of one kind (tag MainParamsTag or AttributesTag) that have no row
    // in the chooser and adds the one chosen.
    void ChooseReference(int tag);
    // Main-parameter rows first, then attribute rows, each in the order of its references.
    void SortConditions();

    // Flat position of the first row of this kind whose id equals the id in any letter case.
    int FindConditionRow(int itemType, const QString &id) const;
    // Position of the reference with exactly this id, or -1.
    int IndexOfMainParam(const QString &id) const;
    int IndexOfAttribute(const QString &id) const;
    // The ids of the references of that list that have no row, in list order; gives the count.
    int ListMissingMainParams(QStringList &list) const;
    int ListMissingAttributes(QStringList &list) const;
    QString GetValueFormat(int itemType, const QString &id) const;
    bool HasValueFormat(int itemType, const QString &id) const { return !GetValueFormat(itemType, id).isEmpty(); }
    static bool IsKnownCondition(const QString &caption);

    // The rows, parents before their children, in display order; Parent is the position of
    // the row's parameter row, -1 at the top.
    QList<TZelFilterItem> Items() const;
    // The record of a row; nil for a node of another tree.
    TZelFilterItem *Item(const Node *node) const;
    TZelFilterItem *ItemAt(int index) const { return Item(GetNode(index)); }

    const std::vector<std::unique_ptr<TZelFilterReferencesItem>> &MainParams() const { return m_mainParams; }
    const std::vector<std::unique_ptr<TZelFilterReferencesItem>> &Attributes() const { return m_attributes; }
    TZelFilterChooseForm *ChooseForm() const { return m_chooser; }
    QMenu *Menu() const { return m_menu; }
    // Fills the menu afresh for the focused row (its OnPopup).
    void BuildMenu();

    QString GetClipboardFormat() const override;
    QString GetClipboardFormatName() const override;
    void AfterLoad() override;
    void DoGetEditMask(Node *node, Column *column, TZelEditor *editor, QString &mask) override;
    void LoadColumn(Column *column, pugi::xml_node element) override;
    void LoadNode(Node *node, pugi::xml_node element) override;
    void LoadCustom(pugi::xml_node element) override;
    void SaveColumn(Column *column, pugi::xml_node element) override;
    void SaveNode(Node *node, pugi::xml_node element) override;
    void SaveCustom(pugi::xml_document &document, pugi::xml_node treeElement) override;
    // Refuses a filter whose rows do not stand where they say, hang deeper than one level,
    // or exceed the size bounds; nothing of the tree is touched then.
    void CheckXML(pugi::xml_node treeElement) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const std::vector<std::unique_ptr<TZelFilterReferencesItem>> &referencesOf(int itemType) const;
    int indexOfReference(int itemType, const QString &id) const;
    int listMissing(int itemType, QStringList &list) const;
    void addFromMenu(int itemType, int position);
    void pasteFilter();
    bool isPagingRow(const Node *node) const;
    void setChecked(Node *node, bool checked);
    void getEditType(Node *node, Column *column, TZelEditType &kind);
    void createEditor(Node *node, Column *column, QObject *&editor);
    void setText(Node *node, Column *column, const QString &text);
    void beforeCellDraw(Node *node, Column *column, QPainter *canvas);
    // Runs a menu command, showing its failure.
    void guarded(const std::function<void()> &work);

    std::vector<std::unique_ptr<TZelFilterReferencesItem>> m_attributes;
    std::vector<std::unique_ptr<TZelFilterReferencesItem>> m_mainParams;
    QHash<QString, int> m_attributeIndex;
    QHash<QString, int> m_mainIndex;
    TZelFilterChooseForm *m_chooser = nullptr;
    QMenu *m_menu = nullptr;
    QList<QPointer<QMenu>> m_subMenus;
};

// The published filter tree the windows create.
class TZelFilterTreeList : public TZelCustomFilterTreeList
{
    Q_OBJECT
public:
    using TZelCustomFilterTreeList::TZelCustomFilterTreeList;
};

// The largest saved or pasted filter text taken at all (bytes of its Base64 or XML).
inline constexpr int ZelFilterTextLimit = 1 << 20;

// Registers the main parameters of the list and every attribute of the dictionary (read on the
// connection, the kernel's when null) as the tree's references, then loads the saved filter
// when the text is not empty. A saved filter that cannot be loaded leaves the paging rows only.
void ZelLoadFilterFields(TZelFilterTreeList *tree, TZelConnection *connection, const QString &savedFilter);
