/*
 * Builds the role administration: a list of roles, a card for adding or changing one role, and a
 * page that grants and revokes the focused role's rights to actions. A toolbar command first
 * passes its permission check, then writes through a transaction, and only after the commit is the
 * visible row patched or the list read again. The rights page holds no role of its own: it asks
 * the roles window for the focused one at the start of an operation. The cards hand their result
 * back through their edits, which the saving code fills with the stored values before the caller
 * reads them.
 */
#include "kernel/ZelAppClientRoles.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTreesExt.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppClientActions.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TZelAppClientRolesForm::TZelAppClientRolesForm(QWidget *owner) : TZelAppClientListForm(owner)
{
    setWindowTitle(rsroles);
    setObjectName(QStringLiteral("frmRoles"));
    setMinimumSize(305, 250);
    resize(900, 500);
    BuildList(QStringLiteral("PageCtrlRoles"), rsroles, QStringLiteral("vTreeRoles"), true, 150);
    BuildFind();
    TZelTreeList *tree = Tree();
    ZelSetAdminColumns(tree, {{QStringLiteral("Обозначение"), QStringLiteral("ROLE_ID"), 150, 0},
                              {QStringLiteral("Наименование"), QStringLiteral("ROLE_NAM"), 150, 1}});
    ZelBindRecords<TZelRoleItem>(tree);
    // The column is told by its tag and not by its position: tag 0 shows ROLE_ID, another tag
    // shows ROLE_NAM. A node without a record, or a call without a column, leaves the text as it
    // came.
    tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TZelRoleItem>(node); item && column)
            text = column->Tag() == 0 ? item->ROLE_ID : item->ROLE_NAM;
    };
    // The double click runs the same RolesEdit as the toolbar command, so it passes the same
    // CanRun check.
    tree->OnDblClick = [this](TZelCustomTreeList *) { Guarded([this] { RolesEdit(); }); };
    // The pages depend on the focused role, so moving to another row has to load them again.
    tree->OnFocusedChanged = [this](TZelCustomTreeList *) { ReloadPages(); };

    TZelRibbonPanelToolBar *bar = ToolBar();
    AddCommands(bar, {
        {QStringLiteral("ActRolesReload"), [this] { RolesReload(); }},
        {},
        {QStringLiteral("ActRolesAdd"), [this] { RolesAdd(); }},
        {QStringLiteral("ActRolesEdit"), [this] { RolesEdit(); }},
        {QStringLiteral("ActRolesDelete"), [this] { RolesDelete(); }},
        {},
        {QStringLiteral("ActRolesFind"), [this] { RolesFind(); }},
        {QStringLiteral("ActRolesFindNext"), [this] { RolesFindNext(); }}
    });
    // Comes last, when the list, its columns and the toolbar exist.
    RestoreSettings();
}

// Gives a copy of the ID, so a caller can keep it across a LoadList that replaces the nodes.
QString TZelAppClientRolesForm::SelectedRoleId() const
{
    const auto *item = ZelNodeItem<TZelRoleItem>(Tree()->FocusedNode());
    return item ? item->ROLE_ID : QString();
}

void TZelAppClientRolesForm::LoadList()
{
    // The empty third argument is the place of the parameter setter (the rights page passes one
    // there); this query is run without parameters. The last argument fills the record of one new
    // node from the current row.
    ZelLoadListRows(Tree(), ZelKernelSql::RoleList(), {}, [](TZelQuery &q, TZelBaseNode *node) {
        auto *item = ZelNodeItem<TZelRoleItem>(node);
        item->ROLE_ID = q.FieldByName(QStringLiteral("ROLE_ID")).AsString();
        item->ROLE_NAM = q.FieldByName(QStringLiteral("ROLE_NAM")).AsString();
    });
    // Nothing is focused now: the pages show no role.
    ReloadPages();
}

void TZelAppClientRolesForm::RolesReload()
{
    if (CanRun(QStringLiteral("ActRolesReload")))
        LoadList();
}

void TZelAppClientRolesForm::RolesAdd()
{
    if (!CanRun(QStringLiteral("ActRolesAdd")))
        return;
    std::unique_ptr<TZelAppClientRoleForm> card(TZelRibbonForm::Create<TZelAppClientRoleForm>(this));
    if (card->ShowModal() != mrOk)
        return;
    // The ID is copied first because the edit dies with the card. OkClick has put into it the ID
    // that the insert returned, so the search below compares with what the database holds and not
    // with what was typed.
    const QString name = card->IdEdit()->text();
    card.reset();
    if (name.isEmpty())
        return;
    // The reload replaces the rows, so the new role has to be looked up by its ID before it can be
    // focused.
    LoadList();
    ZelFocusRow(Tree(), ZelFindRow(Tree(), [&name](const TZelBaseNode *n) { return ZelNodeItem<TZelRoleItem>(n)->ROLE_ID == name; }),
                true);
}

void TZelAppClientRolesForm::RolesEdit()
{
    if (!CanRun(QStringLiteral("ActRolesEdit")))
        return;
    auto *item = ZelNodeItem<TZelRoleItem>(Tree()->FocusedNode());
    if (!item)
        return;
    std::unique_ptr<TZelAppClientRoleForm> card(TZelRibbonForm::Create<TZelAppClientRoleForm>(this));
    // Load gives false when the role has gone since the list was read; the card is then not shown
    // at all.
    if (!card->Load(item->ROLE_ID) || card->ShowModal() != mrOk)
        return;
    // The row is patched in place instead of reloading the list, so the focus stays. After a
    // rename the rights page needs no notice: it asks SelectedRoleId again for its next operation
    // and gets the new ID from this record.
    item->ROLE_ID = card->IdEdit()->text();
    item->ROLE_NAM = card->NameEdit()->text();
    Tree()->viewport()->update();
}

void TZelAppClientRolesForm::RolesDelete()
{
    if (!CanRun(QStringLiteral("ActRolesDelete")))
        return;
    TZelBaseNode *node = Tree()->FocusedNode();
    const auto *item = ZelNodeItem<TZelRoleItem>(node);
    if (!item || !ZelAskDeleteRecord(this, item->ROLE_ID))
        return;
    // An exception from the statement or from the commit leaves the method before ZelRemoveRow, so
    // a role that was not deleted stays in the list.
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::RoleDelete());
    op.Query().ParamByName(QStringLiteral("ROLE_ID")).SetAsString(item->ROLE_ID);
    op.Query().ExecSQL();
    op.Commit();
    ZelRemoveRow(Tree(), node, true);
}

void TZelAppClientRolesForm::RolesFind()
{
    if (CanRun(QStringLiteral("ActRolesFind")))
        Finder()->Find();
}

void TZelAppClientRolesForm::RolesFindNext()
{
    if (CanRun(QStringLiteral("ActRolesFindNext")))
        Finder()->FindNext();
}

// ---------------------------------------------------------------------------------------------

TZelAppClientRoleForm::TZelAppClientRoleForm(QWidget *owner) : TZelAppClientCardForm(owner)
{
    setWindowTitle(rsrole);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(1);
    m_id = new QLineEdit(this);
    m_name = new QLineEdit(this);
    for (auto [caption, edit] : {std::pair{QStringLiteral("Обозначение"), m_id}, std::pair{QStringLiteral("Наименование"), m_name}}) {
        layout->addWidget(new QLabel(caption, this));
        layout->addWidget(edit);
        layout->addSpacing(4);
        WatchKeys(edit);
    }
    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(bevel);
    m_buttons = new TZelButtonPanel(this);
    m_buttons->setFixedHeight(40);
    m_buttons->SetShowTopLine(false);
    m_buttons->SetStyles({bpiOk, bpiCancel});
    m_buttons->OnButtonOkClick = [this](TZelButtonPanel *) { OkClick(); };
    m_buttons->OnButtonCancelClick = [this](TZelButtonPanel *) { CancelClick(); };
    layout->addWidget(m_buttons);
    // The height is taken from the layout's size hint, so this has to follow the last added
    // widget.
    setFixedSize(350, sizeHint().height());
}

// The query runs in the card's own transaction, the same one OkClick writes with and commits. That
// is what makes the lock last from here until the change is stored.
bool TZelAppClientRoleForm::Load(const QString &name)
{
    // The edits are emptied before the query, so a role that is not found leaves no text of an
    // earlier one behind.
    m_id->clear();
    m_name->clear();
    TZelQueryScope q(Transaction().Get());
    q->SetSQL(ZelKernelSql::RoleLock());
    q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(name);
    q->Open();
    if (q->Eof())
        return false;
    m_id->setText(q->FieldByName(QStringLiteral("ROLE_ID")).AsString());
    m_name->setText(q->FieldByName(QStringLiteral("ROLE_NAM")).AsString());
    // Set only after a successful read, because OkClick chooses by it: empty means insert, filled
    // means rename. It also keeps the old ID while the user types another one into the edit.
    m_loadedRoleId = name;
    return true;
}

// The work is passed to Save as one block. A throw anywhere in it skips both the commit and the
// mrOk, so a caller that sees mrOk knows the change is stored.
void TZelAppClientRoleForm::OkClick()
{
    Save([this] {
        // Brings one edit into its stored form and shows that form to the user: " admin " becomes
        // "ADMIN" in the edit as well as in the result. If ZelTrimCut shortens the value, the edit
        // is set once more to the shortened text.
        auto field = [](QLineEdit *edit, int maxChars) {
            QString value = edit->text().trimmed().toUpper();
            edit->setText(value);
            const QString cut = ZelTrimCut(value, maxChars);
            if (cut != value)
                edit->setText(cut);
            // A value of blanks only is trimmed to nothing and refused here. The focus is moved
            // before the throw, so the user lands in the edit that needs a value.
            if (cut.isEmpty()) {
                edit->setFocus();
                throw TZelException(rserrfieldisempty);
            }
            return cut;
        };
        const QString id = field(m_id, 32);
        const QString name = field(m_name, 100);
        TZelQueryScope q(Transaction().Get());
        // The ID is looked up only when it is new for this card. With "ADMIN" loaded and "ADMIN"
        // saved, the count would find the role itself and refuse a mere change of name; with
        // "ADMIN" changed to "AUDIT" the check runs.
        if (m_loadedRoleId.isEmpty() || m_loadedRoleId != id) {
            q->SetSQL(ZelKernelSql::RoleCount());
            q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(id);
            q->Open();
            const int count = q->Fields(0).AsInteger();
            // Closed before going on, because the same query object takes the next statement.
            q->Close();
            if (count > 0)
                throw TZelException(rserrrecisexists);
        }
        if (!m_loadedRoleId.isEmpty()) {
            // Both IDs are passed: the old one finds the row, the new one is written to it, and
            // they may be equal when only the name was changed.
            q->SetSQL(ZelKernelSql::RoleRename());
            q->ParamByName(QStringLiteral("ROLE_ID_NEW")).SetAsString(id);
            q->ParamByName(QStringLiteral("ROLE_NAM")).SetAsString(name);
            q->ParamByName(QStringLiteral("ROLE_ID_OLD")).SetAsString(m_loadedRoleId);
            // Opened and not just executed, because the statement gives back a row with the stored
            // ID. RolesEdit copies that ID from the edit into its list.
            q->Open();
            const QString stored = q->FieldByName(QStringLiteral("ROLE_ID")).AsString();
            q->Close();
            m_id->setText(stored);
        } else {
            q->SetSQL(ZelKernelSql::RoleInsert());
            q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(id);
            q->ParamByName(QStringLiteral("ROLE_NAM")).SetAsString(name);
            q->Open();
            const QString storedId = q->FieldByName(QStringLiteral("ROLE_ID")).AsString();
            const QString storedName = q->FieldByName(QStringLiteral("ROLE_NAM")).AsString();
            q->Close();
            // The stored values replace the typed ones, so RolesAdd searches its reloaded list for
            // the ID as the database returned it.
            m_id->setText(storedId);
            m_name->setText(storedName);
        }
        // The commit stands before the modal result: if it throws, the card does not report
        // success.
        Transaction().Commit();
        SetModalResult(mrOk);
    });
}

// ---------------------------------------------------------------------------------------------

TZelAppClientActionsRightsForm::TZelAppClientActionsRightsForm(QWidget *owner) : TZelAppClientRolesRightsForm(owner)
{
    setWindowTitle(rsactions);
    setObjectName(QStringLiteral("frmActionRights"));
    BuildList(QStringLiteral("vTreeActs"));
    TZelTreeList *tree = Tree();
    ZelSetActionColumns(tree);
    ZelBindRecords<TZelActionItem>(tree);
    tree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TZelActionItem>(node); item && column)
            text = ZelActionCellText(*item, column->Tag());
    };
    // The mark is drawn in the first column only, found by comparing with item 0 of the columns.
    // Granted chooses between the two pictures; for the other cells the index stays as it was
    // passed in.
    tree->OnGetImageIndex = [](TZelCustomTreeList *tree, TZelBaseNode *node, TZelHeaderColumnItem *column, int &index) {
        const auto *item = ZelNodeItem<TZelActionItem>(node);
        if (item && column == tree->GetColumns().GetItem(0))
            index = ZelBitmapContainer().IndexOfImage(QStringLiteral("16x16"),
                                                      item->Granted ? QStringLiteral("Right") : QStringLiteral("Delete"));
    };
    tree->OnKeyDown = [this](TZelCustomTreeList *, QKeyEvent *event) {
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
        // tested.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            Guarded([this] { ActionEdit(); });
    };
    tree->OnKeyUp = [this](TZelCustomTreeList *, QKeyEvent *event) {
        if (event->key() == Qt::Key_Delete)
            Guarded([this] { ActionDelete(); });
    };
    AddCommands({
        {QStringLiteral("ActActionAdd"), [this] { ActionAdd(); }},
        {QStringLiteral("ActActionEdit"), [this] { ActionEdit(); }},
        {QStringLiteral("ActActionDelete"), [this] { ActionDelete(); }},
        {},
        {QStringLiteral("ActAcceptCurrent"), [this] { AcceptCurrent(); }},
        {QStringLiteral("ActProhibitCurrent"), [this] { ProhibitCurrent(); }},
        {},
        {QStringLiteral("ActAcceptVertical"), [this] { AcceptAll(); }},
        {QStringLiteral("ActProhibitVertical"), [this] { ProhibitAll(); }},
        {},
        {QStringLiteral("ActInvertRights"), [this] { InvertRights(); }}
    });
    RestoreSettings();
}

// Asked anew at each call and not stored, so the answer follows the focus and a rename in the
// roles window. An empty result means no window or no focused role, and the methods that change
// rights then do nothing.
QString TZelAppClientActionsRightsForm::RoleId() const
{
    auto *window = FindListWindow<TZelAppClientRolesForm>();
    return window ? window->SelectedRoleId() : QString();
}

void TZelAppClientActionsRightsForm::Reload()
{
    // No role marks nothing.
    const QString role = RoleId();
    ZelLoadListRows(
        Tree(), ZelKernelSql::RoleRights(),
        [&role](TZelQuery &q) { q.ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role); },
        [](TZelQuery &q, TZelBaseNode *node) {
            auto *item = ZelNodeItem<TZelActionItem>(node);
            ZelReadAction(q, *item);
            // A value above 0 counts as granted, so both 1 and 2 would mark the action while 0
            // leaves it unmarked.
            item->Granted = q.FieldByName(QStringLiteral("RIGHT_EXEC")).AsInteger() > 0;
        });
}

// Both sides are upper-cased, so "ActRolesAdd" finds a row stored as "ACTROLESADD". The result is
// false when no row matches, for instance after a remembered action was deleted.
bool TZelAppClientActionsRightsForm::FocusAction(const QString &name)
{
    const QString upper = name.toUpper();
    TZelBaseNode *node = ZelFindRow(
        Tree(), [&upper](const TZelBaseNode *n) { return ZelNodeItem<TZelActionItem>(n)->ACT_ID.toUpper() == upper; });
    ZelFocusRow(Tree(), node, true);
    return node != nullptr;
}

// Does not check the permission itself; AcceptCurrent and ProhibitCurrent do so before calling it.
void TZelAppClientActionsRightsForm::setCurrent(bool grant)
{
    const QString role = RoleId();
    auto *item = ZelNodeItem<TZelActionItem>(Tree()->FocusedNode());
    if (role.isEmpty() || !item)
        return;
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(grant ? ZelKernelSql::RoleRightGrant() : ZelKernelSql::RoleRightRevoke());
    op.Query().ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role);
    op.Query().ParamByName(QStringLiteral("ACT_ID")).SetAsString(item->ACT_ID);
    op.Query().ExecSQL();
    op.Commit();
    // Changed only after the commit, so a failed write leaves the mark as it was. One repaint is
    // enough here because no other row is affected.
    item->Granted = grant;
    Tree()->viewport()->update();
}

void TZelAppClientActionsRightsForm::AcceptCurrent()
{
    if (CanRunRight("ActAcceptCurrent"))
        setCurrent(true);
}

void TZelAppClientActionsRightsForm::ProhibitCurrent()
{
    if (CanRunRight("ActProhibitCurrent"))
        setCurrent(false);
}

// The common frame of the whole-role commands: check, remember the focus, run the given work in a
// transaction, read the rights again and restore the focus. The work must not commit by itself,
// since that would split the single commit.
void TZelAppClientActionsRightsForm::changeAll(const char *actionName,
                                               const std::function<void(TZelTransaction &, const QString &)> &work)
{
    const QString role = RoleId();
    if (!CanRunRight(actionName) || role.isEmpty())
        return;
    // The ID is kept as a copy and not as a node pointer, because Reload replaces the nodes.
    const auto *focused = ZelNodeItem<TZelActionItem>(Tree()->FocusedNode());
    const QString remembered = focused ? focused->ACT_ID : QString();
    try {
        // One transaction and one commit: a failure half way leaves the rights as they were.
        TZelCardTransaction transaction(ZelAdminConnection());
        work(transaction.Get(), role);
        transaction.Commit();
    } catch (const std::exception &e) {
        ZelShowError(this, TZelAppKernel::GetCaption(), ZelExceptionMessage(e));
    }
    // Runs after a success and after a failure alike, so the marks show what the database holds.
    // By now the transaction object has left its block.
    Reload();
    FocusAction(remembered);
}

void TZelAppClientActionsRightsForm::AcceptAll()
{
    // The clearing comes first, so the statement that grants everything starts from a role without
    // rights. Both run in the one transaction, and the cleared state is never committed alone.
    changeAll("ActAcceptVertical", [](TZelTransaction &t, const QString &role) {
        TZelQueryScope q(t);
        q->SetSQL(ZelKernelSql::RoleRightsClear());
        q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role);
        q->ExecSQL();
        q->SetSQL(ZelKernelSql::RoleRightsGrantAll());
        q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role);
        q->ExecSQL();
    });
}

void TZelAppClientActionsRightsForm::ProhibitAll()
{
    changeAll("ActProhibitVertical", [](TZelTransaction &t, const QString &role) {
        TZelQueryScope q(t);
        q->SetSQL(ZelKernelSql::RoleRightsClear());
        q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role);
        q->ExecSQL();
    });
}

void TZelAppClientActionsRightsForm::InvertRights()
{
    // The marks in the list decide, not a fresh read: rows marked yes, no, yes get revoke, grant,
    // revoke. Each query has its SQL set once and only its parameters change from row to row. The
    // marks themselves are left alone in the loop; the Reload in changeAll renews them.
    changeAll("ActInvertRights", [this](TZelTransaction &t, const QString &role) {
        TZelQueryScope grant(t);
        grant->SetSQL(ZelKernelSql::RoleRightGrant());
        TZelQueryScope revoke(t);
        revoke->SetSQL(ZelKernelSql::RoleRightRevoke());
        for (int i = 0; i < Tree()->GetCount(); ++i) {
            const auto *item = ZelNodeItem<TZelActionItem>(Tree()->GetNode(i));
            TZelQueryScope &q = item->Granted ? revoke : grant;
            q->ParamByName(QStringLiteral("ROLE_ID")).SetAsString(role);
            q->ParamByName(QStringLiteral("ACT_ID")).SetAsString(item->ACT_ID);
            q->ExecSQL();
        }
    });
}

void TZelAppClientActionsRightsForm::ActionAdd()
{
    if (!CanRunRight("ActActionAdd") || RoleId().isEmpty())
        return;
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>(this));
    if (card->ShowModal() != mrOk)
        return;
    // Copied before the card is freed, then used to find the new action again among the nodes that
    // Reload builds.
    const QString name = card->NameEdit()->text();
    card.reset();
    Reload();
    FocusAction(name);
}

void TZelAppClientActionsRightsForm::ActionEdit()
{
    if (!CanRunRight("ActActionEdit") || RoleId().isEmpty())
        return;
    const auto *item = ZelNodeItem<TZelActionItem>(Tree()->FocusedNode());
    if (!item)
        return;
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>(this));
    // As with the roles, an action that is gone gives false from Load and no card appears. The
    // record is not touched after the dialog: the name comes from the card and the row is read
    // again.
    if (!card->Load(item->ACT_ID) || card->ShowModal() != mrOk)
        return;
    const QString name = card->NameEdit()->text();
    card.reset();
    Reload();
    FocusAction(name);
}

// Needs no focused role, unlike adding and editing here: it deletes the action itself and not one
// role's right to it.
void TZelAppClientActionsRightsForm::ActionDelete()
{
    if (!CanRunRight("ActActionDelete"))
        return;
    TZelBaseNode *node = Tree()->FocusedNode();
    const auto *item = ZelNodeItem<TZelActionItem>(node);
    if (!item || !ZelAskDeleteRecord(this, item->ACT_ID))
        return;
    TZelDbOperation op(&ZelAdminConnection(), TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::ActionDelete());
    op.Query().ParamByName(QStringLiteral("ACT_ID")).SetAsString(item->ACT_ID);
    op.Query().ExecSQL();
    op.Commit();
    // Reached only after the commit, and last, because the action's ID was read from this node's
    // record.
    ZelRemoveRow(Tree(), node, false);
}
