#pragma once
// The warehouse tab of the project manager: an object's total figures from its warehouse row
// and, below them, every storage cell of the enterprise by department and section with the
// object's figures in it and the sums per section and department.
#include "data/ZelItemRef.h"
#include "foundation/ZelTrees.h"

#include <QString>
#include <QWidget>

class QToolButton;
class TZelConnection;
class TZelRibbonPanelToolBar;

// Base of the manager's right-hand tabs that show details of the item selected on the left.
class TZelPrjMgrRightTab : public QWidget
{
    Q_OBJECT
public:
    explicit TZelPrjMgrRightTab(QWidget *owner = nullptr);

    QWidget *Panel = nullptr; // holds the content, below the tool bar
    TZelRibbonPanelToolBar *ToolBar = nullptr;

    virtual void Clear() {}
    virtual void LoadItem(const TZelItemRef &item) { Q_UNUSED(item); }
    void ClearData() { Clear(); }
    void LoadData(const TZelItemRef &item) { LoadItem(item); }
};

// The figures of one warehouse row; a cell without figures for the object holds zeros.
struct TZelWhsNodeData
{
    QString Name;
    double WH_ORD = 0;
    double WH_BLC = 0;
    double WH_NOW = 0;
    double WH_LCK = 0;
    double WH_BUY = 0;
    double WH_MNF = 0;
    double WH_OUT = 0;
    double WH_PRICE = 0;

    // Adds another row's figures (the sums of a section or a department).
    void Add(const TZelWhsNodeData &other);
};

// The cell text of a column by its tag: the name at 0, the figures with four decimals, the
// price (tag 8) with two; the full stop whatever the locale.
QString ZelWhsCellText(const TZelWhsNodeData &data, int tag);

class TZelPrjMgrWhsTab : public TZelPrjMgrRightTab
{
    Q_OBJECT
public:
    // A null connection means the kernel's.
    explicit TZelPrjMgrWhsTab(QWidget *owner = nullptr, TZelConnection *connection = nullptr);

    void Clear() override;
    void LoadItem(const TZelItemRef &item) override;
    // Expands the tree down to the button's depth and highlights the rows of that depth.
    void LevelButtonClick(QToolButton *sender);
    // The width of all the columns, which a load fits to their captions, names and figures.
    int ColumnsWidth() const;

    int Level = -1; // the highlighted depth, -1 for none
    TZelTreeList *WhsTree = nullptr;
    QToolButton *Level01Button = nullptr;
    QToolButton *Level02Button = nullptr;
    QToolButton *Level03Button = nullptr;
    QToolButton *Level04Button = nullptr;

    static TZelWhsNodeData *NodeData(const TZelBaseNode *node)
    {
        return node ? static_cast<TZelWhsNodeData *>(node->Data) : nullptr;
    }

private:
    TZelConnection *m_connection;
};
