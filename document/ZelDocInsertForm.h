#pragma once
// The window of an insertion from another document: the source's records with their editable
// fields to tick, and where to insert them and what else to copy. It shows and edits an
// insertion plan; the tick rules are the plan's.
#include "document/ZelDocCore.h"
#include "foundation/ZelRibbon.h"

#include <deque>

class QFrame;
class QMenu;
class QPushButton;
class QSplitter;
class TZelTreeList;
class TZelBaseNode;

class TZelDocInsertForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelDocInsertForm(QWidget *owner = nullptr);
    ~TZelDocInsertForm() override;

    // Shows the plan (not owned; it must outlive the window) and edits it in place.
    void SetPlan(TZelDocInsertPlan *plan);
    TZelDocInsertPlan *Plan() const { return m_plan; }
    // Fills the window's own plan from source mapped onto target; False without a source.
    bool Fill(TZelDocCore *source, TZelDocCore *target, const TZelBlankTransformScheme *scheme);

    void CheckAll();
    void UncheckAll();
    // The focused record (or the record of the focused field) is the template.
    void CheckByTemplate();

    int InsertPosition() const;
    bool CopyHeader() const;
    bool CopyFooter() const;
    bool CopyFont() const;

    TZelTreeList *RecordTree() const { return m_records; }
    TZelTreeList *OptionTree() const { return m_options; }
    QMenu *RecordMenu() const { return m_menu; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    // The record node of a plan row, and a field node under it.
    TZelBaseNode *RecordNode(int record) const;
    TZelBaseNode *FieldNode(int record, int field) const;
    TZelBaseNode *OptionNode(int option) const;

    // Texts of the record tree's columns (1 "Тип строки", 2 "Значение") for a node.
    QString RecordCellText(TZelBaseNode *node, int column) const;

private:
    struct TRow
    {
        int Kind = 0; // 0 record, 1 field
        int Record = -1;
        int Field = -1;
    };
    struct TOption
    {
        int Option = 0; // 0 group, 1 to 7 the options
        QString Text;
        int Style = 0; // 0 none, 1 check box, 2 radio button
    };
    void buildRecordTree();
    void buildOptionTree();
    void wireRecordTree();
    void wireOptionTree();
    const TRow *row(const TZelBaseNode *node) const;
    bool rowChecked(const TRow &row) const;
    bool rowHasTarget(const TRow &row) const;

    TZelDocInsertPlan m_ownPlan;
    TZelDocInsertPlan *m_plan = &m_ownPlan;
    std::deque<TRow> m_rows;
    std::deque<TOption> m_optionRows;
    QMenu *m_menu;
    QSplitter *m_splitter;
    TZelTreeList *m_records;
    TZelTreeList *m_options;
    QFrame *m_bevel;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// The control's insert dialog: shows the plan in a TZelDocInsertForm with the caption ("Параметры
// вставки" when it is empty); True when the user pressed OK (the plan then holds the choices).
bool ZelDocInsertDialog(TZelDocCore *target, TZelDocInsertPlan &plan, const QString &caption);
