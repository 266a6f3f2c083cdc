/*
 * Runs a repeatable text search over a tree list that the owner names through a callback at each
 * search. Find asks for the text in a small modal dialog, resets the position and hands over to
 * FindNext, which itself falls back to Find while there is no text. The position is kept between
 * calls as a column index and a node, and it holds for one tree only.
 */
#include "foundation/ZelTreesExt.h"
#include "foundation/ZelUiServices.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelIfThen.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

TZelTreeListFindForm::TZelTreeListFindForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setWindowTitle(rssearch);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWindowPosition(poScreenCenter);
    resize(350, 56);
    m_edit = new QLineEdit(this);
    m_button = new QPushButton(rsfind, this);
    m_edit->installEventFilter(this);
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, [this] { buttonClick(); });
    ZelSetAutoSize(m_edit, true);
    ZelSetAutoSize(m_button, true);
    AnchorControl(m_button, akRight, 16, this, asrRight);
    AnchorControl(m_button, akTop, 0, this, asrCenter);
    AnchorControl(m_edit, akLeft, 16, this, asrLeft);
    // The edit ends 16 pixels before the button rather than at the form's edge, so it takes
    // whatever width the button leaves.
    AnchorControl(m_edit, akRight, 16, m_button, asrLeft);
    AnchorControl(m_edit, akTop, 0, this, asrCenter);
}

void TZelTreeListFindForm::buttonClick()
{
    // An empty text leaves the dialog open; FindNext would otherwise call Find again straight
    // away.
    if (!m_edit->text().isEmpty())
        SetModalResult(mrOk);
}

bool TZelTreeListFindForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_edit || watched == m_button)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_edit && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter goes through the button, so the check for an empty text applies to it too.
            m_button->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            SetModalResult(mrCancel);
            return true;
        }
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

TZelTreeListFind::TZelTreeListFind(QObject *owner) : QObject(owner) {}

TZelCustomTreeList *TZelTreeListFind::AskTreeList()
{
    TZelCustomTreeList *tree = nullptr;
    if (OnGetTreeList)
        OnGetTreeList(this, tree);
    return tree;
}

void TZelTreeListFind::Find()
{
    TZelTreeListFindForm form(ZelApplicationMainForm());
    form.Edit()->setText(FindText);
    if (form.ShowModal() != mrOk)
        return;
    FindText = form.Edit()->text();
    SearchColumn = -1;
    SearchNode = nullptr;
    m_treeList = AskTreeList();
    FindNext();
}

void TZelTreeListFind::FindNext()
{
    if (FindText.isEmpty()) {
        Find();
        return;
    }
    TZelCustomTreeList *tree = AskTreeList();
    if (!tree)
        return;
    // The old tree is only compared by address, never dereferenced. A different tree starts from
    // the top, because the stored node belongs to the previous one.
    if (tree != m_treeList) {
        SearchColumn = -1;
        SearchNode = nullptr;
        m_treeList = tree;
    }
    // The search reads m_searchRef, not SearchNode, so the resets to nullptr above take effect
    // here as well.
    if (SearchNode != m_searchRef.Address())
        m_searchRef = TZelNodeRef(SearchNode); // set from outside
    QWidget *main = ZelApplicationMainForm();
    ZelSearchTreeList(tree, FindText, SearchColumn, m_searchRef, ZelAppCaption(),
                      IfThenPtr(main != nullptr, main, static_cast<QWidget *>(nullptr)));
    SearchNode = m_searchRef.Get();
}
