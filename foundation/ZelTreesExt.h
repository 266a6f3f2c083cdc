#pragma once
// The search component of the administration windows, the plug-in selection dialog and the
// navigator: it asks its window, each time, which tree list to search, and keeps its own
// search text, asked in its own small dialog.
#include "foundation/ZelBaseTrees.h"
#include "foundation/ZelRibbon.h"

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class TZelCustomTreeList;

class TZelTreeListFindForm : public TZelRibbonForm
{
    Q_OBJECT
public:
    explicit TZelTreeListFindForm(QWidget *owner = nullptr);

    QLineEdit *Edit() const { return m_edit; }
    QPushButton *Button() const { return m_button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buttonClick();

    QLineEdit *m_edit;
    QPushButton *m_button;
};

class TZelTreeListFind : public QObject
{
    Q_OBJECT
public:
    explicit TZelTreeListFind(QObject *owner = nullptr);

    QString FindText;
    int SearchColumn = -1;
    TZelBaseNode *SearchNode = nullptr;
    // The window names the tree list to search; the argument arrives nil.
    std::function<void(TZelTreeListFind *sender, TZelCustomTreeList *&treeList)> OnGetTreeList;
    TZelCustomTreeList *TreeList() const { return m_treeList; }

    void Find();
    void FindNext();

private:
    TZelCustomTreeList *AskTreeList();
    void Search();

    TZelCustomTreeList *m_treeList = nullptr;
    // SearchNode as a weak reference: the component keeps no watch on its tree.
    TZelNodeRef m_searchRef;
};
