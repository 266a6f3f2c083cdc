#pragma once
// What the administration windows share: list windows (a list page control with a tool bar and a
// list, a find component, and pages for the focused row beside it), card dialogs that add or edit
// one row on their own writing transaction, and the pages placed in a list window.
#include "foundation/ZelPageCtrl.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QLineEdit;
class QSplitter;
class QToolButton;
class TZelConnection;
class TZelQuery;
class TZelRibbonPanelToolBar;
class TZelTransaction;
class TZelTreeListFind;

// One tool button of a window's command table: an entry without a name is a separator; a hint
// is given for buttons that are not rights.
struct TZelAppClientCommand {
    TZelAppClientCommand() = default;
    TZelAppClientCommand(const QString &name, std::function<void()> handler, const QString &hint = QString())
        : Name(name), Handler(std::move(handler)), Hint(hint)
    {
    }
    QString Name;
    std::function<void()> Handler;
    QString Hint;
};

// The connection of the client kernel; raises when there is none.
TZelConnection &ZelAdminConnection();

// Empties the list and, for a statement given, adds one node per row it selects on the
// administration connection: bind sets the parameters (may be empty), row fills the new node
// from the current row.
void ZelLoadListRows(TZelCustomTreeList *tree, const QString &sql, const std::function<void(TZelQuery &)> &bind,
                     const std::function<void(TZelQuery &, TZelBaseNode *)> &row);

// The row record of a node (owned by the node's list, see ZelBindRecords).
template <class T> T *ZelNodeItem(const TZelBaseNode *node)
{
    return node ? static_cast<T *>(node->Data) : nullptr;
}

// Every node of the list gets a fresh T when it is added; the record goes with the node.
template <class T> void ZelBindRecords(TZelCustomTreeList *tree)
{
    tree->OnInitNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { node->Data = new T(); };
    tree->OnFreeNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) {
        delete static_cast<T *>(node->Data);
        node->Data = nullptr;
    };
}

// One column of a list: caption, column name, width in pixels, tag (the index the text event gets).
struct TZelAdminColumn
{
    QString Caption;
    QString Name;
    int Width;
    int Tag;
};
void ZelSetAdminColumns(TZelCustomTreeList *tree, std::initializer_list<TZelAdminColumn> columns);

// Focuses the node's first visible column (nothing for null), optionally scrolled into view.
void ZelFocusRow(TZelCustomTreeList *tree, TZelBaseNode *node, bool scroll);
// The first root row whose record satisfies the test, or null.
TZelBaseNode *ZelFindRow(const TZelCustomTreeList *tree, const std::function<bool(const TZelBaseNode *)> &test);
// Frees the row and focuses the row after it, or else the one before it.
void ZelRemoveRow(TZelCustomTreeList *tree, TZelBaseNode *node, bool scroll);
// "Удалить запись "%s"?" in a yes/no question box.
bool ZelAskDeleteRecord(QWidget *owner, const QString &name);
// Trimmed and cut to at most the count of characters (code points).
QString ZelTrimCut(const QString &text, int maxChars);

// A query from the connection's factory on a transaction, handed back when the scope ends.
class TZelQueryScope
{
public:
    explicit TZelQueryScope(TZelTransaction &transaction);
    ~TZelQueryScope();
    TZelQueryScope(const TZelQueryScope &) = delete;
    TZelQueryScope &operator=(const TZelQueryScope &) = delete;
    TZelQuery &operator*() { return *m_query; }
    TZelQuery *operator->() { return m_query; }

private:
    TZelConnection *m_connection;
    TZelQuery *m_query;
};

// The writing transaction a card keeps for its whole life; whatever is still open when the
// owner goes is rolled back, so a card that fails to load or is closed leaves nothing behind.
class TZelCardTransaction
{
public:
    explicit TZelCardTransaction(TZelConnection &connection);
    ~TZelCardTransaction();
    TZelCardTransaction(const TZelCardTransaction &) = delete;
    TZelCardTransaction &operator=(const TZelCardTransaction &) = delete;
    TZelTransaction &Get() { return *m_transaction; }
    void Commit();
    void Rollback();

private:
    TZelConnection *m_connection;
    TZelTransaction *m_transaction;
};

// Base of the list windows: its constructor builds nothing; the window calls the Build steps,
// then RestoreSettings; the destructor writes the settings back.
class TZelAppClientListForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    ~TZelAppClientListForm() override;

    TZelPageControl *ListPageControl() const { return m_listPages; }
    TZelRibbonPanelToolBar *ToolBar() const { return m_toolBar; }
    TZelTreeList *Tree() const { return m_tree; }
    TZelTreeListFind *Finder() const { return m_find; }
    TZelPageControl *PagesPageControl() const { return m_pages; }
    QSplitter *Splitter() const { return m_splitter; }
    // The tool button of a command, or null.
    QToolButton *Button(const QString &name) const { return m_buttons.value(name); }

    // Adds a tab sheet and a page of the class in it. When placing the page fails, the page and
    // its sheet go; when creating the page fails, the empty sheet stays. Errors go no further.
    template <class T> T *AddPage()
    {
        TZelTabSheet *sheet = newPageSheet();
        T *page = nullptr;
        try {
            page = TZelRibbonForm::Create<T>(static_cast<QWidget *>(sheet));
        } catch (...) {
            return nullptr;
        }
        return placePage(sheet, page) ? page : nullptr;
    }
    QList<TZelRibbonForm *> Pages() const;
    // Every page re-reads its list for the focused row.
    void ReloadPages();

    // A right runs only when its action is registered and enabled.
    static bool CanRun(const QString &actionName);

protected:
    explicit TZelAppClientListForm(QWidget *owner = nullptr);

    // The list page control with one tab, its tool bar and list. With pages, the page control
    // stands left of a splitter, at first listWidth wide.
    void BuildList(const QString &pageControlName, const QString &tabCaption, const QString &treeName,
                   bool withPages, int listWidth);
    // A second list in a page control of its own right of the splitter (the categories window).
    TZelTreeList *BuildSecondList(const QString &tabCaption, const QString &treeName,
                                  TZelRibbonPanelToolBar **toolBar);
    void BuildFind();
    // A tool button bound by name to its action; hint given for buttons that are not rights.
    QToolButton *AddCommand(TZelRibbonPanelToolBar *bar, const QString &name, const std::function<void()> &handler,
                            const QString &hint = QString());
    void AddCommandSeparator(TZelRibbonPanelToolBar *bar);
    void AddCommands(TZelRibbonPanelToolBar *bar, std::initializer_list<TZelAppClientCommand> commands);
    // Runs a handler; an error shows the error box and the window stays.
    void Guarded(const std::function<void()> &work);

    // Bounds, column widths, the list page control's width and the find text.
    void RestoreSettings();
    void SaveSettings();
    void showEvent(QShowEvent *event) override;

private:
    TZelTabSheet *newPageSheet();
    bool placePage(TZelTabSheet *sheet, TZelRibbonForm *page);
    TZelTreeList *newList(QWidget *sheet, const QString &name, TZelRibbonPanelToolBar **toolBar);

    TZelPageControl *m_listPages = nullptr;
    TZelRibbonPanelToolBar *m_toolBar = nullptr;
    TZelTreeList *m_tree = nullptr;
    TZelTreeListFind *m_find = nullptr;
    QSplitter *m_splitter = nullptr;
    TZelPageControl *m_pages = nullptr;
    QList<TZelCustomTreeList *> m_trees;
    QMap<QString, QToolButton *> m_buttons;
    QMap<TZelRibbonPanelToolBar *, QWidget *> m_lastOnBar;
    int m_listWidth = 0;
    bool m_settingsRestored = false;
    bool m_widthApplied = false;
};

// Base of the card dialogs: fixed border, centred; Enter in a watched field presses OK, Esc
// presses Cancel.
class TZelAppClientCardForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    ~TZelAppClientCardForm() override;

    TZelCardTransaction &Transaction() { return *m_transaction; }
    virtual void OkClick() = 0;
    // Rolls back (releasing a row lock) and closes with Cancel.
    virtual void CancelClick();

protected:
    explicit TZelAppClientCardForm(QWidget *owner = nullptr);
    void WatchKeys(QWidget *field);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Runs the save; a failure shows the error box and leaves the card open as typed.
    void Save(const std::function<void()> &work);

private:
    std::unique_ptr<TZelCardTransaction> m_transaction;
};

// Base of the pages shown beside a list: a tool bar on top, one list, Reload for the list
// window's focused row; its column widths are kept under the page's own name.
class TZelAppClientPageForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    ~TZelAppClientPageForm() override;
    virtual void Reload() = 0;
    TZelRibbonPanelToolBar *ToolBar() const { return m_toolBar; }
    TZelTreeList *Tree() const { return m_tree; }
    QToolButton *Button(const QString &name) const { return m_buttons.value(name); }
    // A right runs only when its action is registered and enabled.
    static bool CanRunRight(const char *actionName) { return IsActionEnabled(QLatin1String(actionName)); }

protected:
    explicit TZelAppClientPageForm(QWidget *owner = nullptr);
    void BuildList(const QString &treeName);
    QToolButton *AddCommand(const QString &name, const std::function<void()> &handler);
    void AddCommandSeparator();
    void AddCommands(std::initializer_list<TZelAppClientCommand> commands);
    void Guarded(const std::function<void()> &work);
    void RestoreSettings();

    // The first window up the parents of the class.
    template <class T> T *FindListWindow() const
    {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *found = qobject_cast<T *>(w))
                return found;
        return nullptr;
    }

private:
    TZelRibbonPanelToolBar *m_toolBar = nullptr;
    TZelTreeList *m_tree = nullptr;
    QMap<QString, QToolButton *> m_buttons;
    QWidget *m_last = nullptr;
    bool m_settingsRestored = false;
};

// The page bases the kernel adds to the employees and roles windows.
class TZelAppClientEmployeesRightsForm : public TZelAppClientPageForm
{
    Q_OBJECT
public:
    using TZelAppClientPageForm::TZelAppClientPageForm;
};

class TZelAppClientRolesRightsForm : public TZelAppClientPageForm
{
    Q_OBJECT
public:
    using TZelAppClientPageForm::TZelAppClientPageForm;
};
