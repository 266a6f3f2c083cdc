#pragma once
// The select window: a tool bar (OK, find, find next) over an interfaced tree that a plug-in
// fills and shows to let the user pick a row.
#include "foundation/ZelRibbon.h"
#include "plugins/ZelOrvaAbi.h"

class QToolButton;
class TZelInterfacedTree;
class TZelRibbonPanelToolBar;
class TZelTreeListFind;
class TZelCustomTreeList;

class TZelSelectForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelSelectForm(QWidget *owner = nullptr);
    ~TZelSelectForm() override;

    // The view handed to plug-ins (no reference added); safe to call after the window went.
    IZelSelectForm *SelectFormInterface() const { return m_view.get(); }

    TZelRibbonPanelToolBar *ToolBar() const { return m_toolBar; }
    QToolButton *FindButton() const { return m_findButton; }
    QToolButton *FindNextButton() const { return m_findNextButton; }
    QToolButton *OkButton() const { return m_okButton; }
    TZelTreeListFind *Finder() const { return m_finder; }
    TZelInterfacedTree *Tree() const { return m_tree; }

    virtual void Find();
    virtual void FindNext();
    // Closes the modal window with OK, only while a node is focused.
    virtual void OkClick();
    virtual TZelCustomTreeList *GetFindTree();
    virtual void TreeDblClick();

private:
    TZelRibbonPanelToolBar *m_toolBar;
    QToolButton *m_findButton;
    QToolButton *m_findNextButton;
    QToolButton *m_okButton;
    TZelTreeListFind *m_finder;
    TZelInterfacedTree *m_tree;
    TZelInterfacePtr<IZelSelectForm> m_view;
};
