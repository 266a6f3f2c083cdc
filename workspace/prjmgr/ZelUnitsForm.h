#pragma once
// The units of measure chooser: one unit picked from the units cache. Its rows are the
// cache's own items, neither copied nor freed with the nodes.
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"

#include <QString>

class QKeyEvent;
class QPushButton;
class QTabWidget;
class TZelTreeListFind;
struct TZelOrva_REF_OKEI_Item;

class TZelRefOkeiForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    using Node = TZelBaseNode;

    explicit TZelRefOkeiForm(QWidget *owner = nullptr);
    // Saves the bounds, the column widths and the last search text.
    ~TZelRefOkeiForm() override;

    // One root row per unit of the cache, in the cache's order; true when there is a row.
    bool LoadUnits();
    // OKEI_ID of the focused row; empty when none.
    QString GetSelectedId() const;

    virtual void InitTree(TZelTreeList *tree);
    virtual void FindClick();
    virtual void FindNextClick();
    // Closes with OK only when a row is focused.
    virtual void OkClick();
    virtual TZelCustomTreeList *GetFindTree();
    virtual void TreeDblClick();

    static const TZelOrva_REF_OKEI_Item *NodeData(const Node *node)
    {
        return node ? static_cast<const TZelOrva_REF_OKEI_Item *>(node->Data) : nullptr;
    }

    QPushButton *CancelButton = nullptr;
    QPushButton *FindButton = nullptr;
    QPushButton *FindNextButton = nullptr;
    QPushButton *OkButton = nullptr;
    TZelTreeListFind *Finder = nullptr;
    QTabWidget *Pages = nullptr;
    QWidget *UnitsPage = nullptr;
    TZelTreeList *OkeiTree = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void treeKeyPress(QKeyEvent *event);
};
