/*
 * Exercises the roles window, its rights page and the cards for roles and commands, checking what
 * they show against what the database holds. Open builds the window with its pages, FocusRole
 * picks the role the rights page works on, and a command on that page then changes the role's rows
 * in ACTIONS_RIGHTS. Marks reads the result from the page and Stored reads it from the database,
 * so a test can tell when the two disagree. Modal dialogs are answered by handlers that must be
 * set before the call that opens them.
 */
#include "kernel/ZelAppClientRoles.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppClientActions.h"
#include "tests/kernel/ZelAdminFixture.h"
#include "support/ZelWindowInput.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The tests count on the fixture's data: the roles ADMIN and TECH, and the commands ActA, ActB and
// ActC, of which TECH has the first two.
class Roles : public TZelAdminTest
{
protected:
    // Adds the pages before loading, so the window comes back with both roles and commands filled
    // in. The caller owns it.
    std::unique_ptr<TZelAppClientRolesForm> Open()
    {
        std::unique_ptr<TZelAppClientRolesForm> window(TZelRibbonForm::Create<TZelAppClientRolesForm>());
        kernel->AddRolePages(window.get());
        window->RolesReload();
        return window;
    }
    // Expects the rights page to be the first page. A missing page or one of another type gives
    // null, not a bad pointer.
    TZelAppClientActionsRightsForm *Rights(TZelAppClientRolesForm &window)
    {
        return qobject_cast<TZelAppClientActionsRightsForm *>(window.Pages().value(0));
    }
    // The comparison is exact, so the role has to be given in upper case, as it is stored.
    void FocusRole(TZelAppClientRolesForm &window, const QString &role)
    {
        ZelFocusRow(window.Tree(), ZelFindRow(window.Tree(), [&](const TZelBaseNode *n) {
                        return ZelNodeItem<TZelRoleItem>(n)->ROLE_ID == role;
                    }), false);
    }
    // "ActA+ ActB+ ActC-" as the page shows it.
    QString Marks(TZelAppClientActionsRightsForm &page)
    {
        QStringList marks;
        // Goes in display order, so the expected strings also fix the order of the rows.
        for (int i = 0; i < page.Tree()->GetCount(); ++i) {
            // Reads the flag behind the row, not its picture; the drawing has a test of its own.
            const auto *item = ZelNodeItem<TZelActionItem>(page.Tree()->GetNode(i));
            marks << item->ACT_ID + (item->Granted ? QStringLiteral("+") : QStringLiteral("-"));
        }
        return marks.join(QLatin1Char(' '));
    }
    QString Stored(const QString &role)
    {
        QStringList rows;
        // Reads in a transaction of its own and not from the page, so a change that reached only
        // the screen is not mistaken for a stored one. A role without rights gives an empty
        // string.
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select ACT_ID from ACTIONS_RIGHTS where ROLE_ID = :R order by ACT_ID"));
        op.Query().ParamByName(QStringLiteral("R")).SetAsString(role);
        op.Query().Open();
        for (; !op.Query().Eof(); op.Query().Next())
            rows << op.Query().Fields(0).AsString();
        return rows.join(QLatin1Char(' '));
    }
};

} // namespace

// Without a focused role there is nobody to have rights, so all three commands show a minus.
// Focusing TECH must refresh the page by itself.
TEST_F(Roles, OpensLoadedWithNothingFocusedAndEveryCommandUnmarked)
{
    auto window = Open();
    EXPECT_EQ(window->Tree()->GetCount(), 2);
    EXPECT_EQ(window->SelectedRoleId(), QString());
    TZelAppClientActionsRightsForm *page = Rights(*window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Marks(*page), QStringLiteral("ActA- ActB- ActC-"));
    FocusRole(*window, QStringLiteral("TECH"));
    EXPECT_EQ(Marks(*page), QStringLiteral("ActA+ ActB+ ActC-"));
    EXPECT_EQ(page->Tree()->CellText(page->Tree()->GetNode(0), page->Tree()->GetColumns().FindByTag(5)), rsno);
}

TEST_F(Roles, GrantRevokeAndInvertAll)
{
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    TZelAppClientActionsRightsForm *page = Rights(*window);
    // Row 1 is ActB. The focus has to survive every reload that follows, because the commands for
    // a single right act on the focused row.
    ZelFocusRow(page->Tree(), page->Tree()->GetNode(1), false);
    page->InvertRights();
    // Inverting takes away ActA and ActB and grants ActC; a second call brings back the starting
    // state.
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActC"));
    EXPECT_EQ(ZelNodeItem<TZelActionItem>(page->Tree()->FocusedNode())->ACT_ID, QStringLiteral("ActB"));
    page->InvertRights();
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActA ActB"));
    page->AcceptAll();
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActA ActB ActC"));
    EXPECT_EQ(Marks(*page), QStringLiteral("ActA+ ActB+ ActC+"));
    page->ProhibitAll();
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QString());
    // Everything was revoked just before, so the single row that appears shows that ActB is still
    // the focused command.
    page->AcceptCurrent();
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActB"));
    page->ProhibitCurrent();
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QString());
}

TEST_F(Roles, AFailureInTheMiddleOfAWholeRoleChangeChangesNothing)
{
    // A trigger refuses every change of ActC's right, so each operation fails half way.
    Run(QStringLiteral("SET TERM ^ ;\n"
                       "CREATE EXCEPTION E_REFUSED 'refused'^\n"
                       "CREATE TRIGGER REFUSE_C FOR ACTIONS_RIGHTS ACTIVE BEFORE INSERT OR DELETE POSITION 0 AS\n"
                       "BEGIN\n"
                       "  IF ((INSERTING AND NEW.ACT_ID = 'ActC') OR (DELETING AND OLD.ACT_ID = 'ActB')) THEN EXCEPTION E_REFUSED;\n"
                       "END^\n"
                       "SET TERM ; ^\n"));
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    TZelAppClientActionsRightsForm *page = Rights(*window);
    // A pointer to the method lets one loop put the three operations through the same checks.
    struct Case
    {
        const char *name;
        void (TZelAppClientActionsRightsForm::*operation)();
    };
    // Granting all is refused when it inserts ActC, revoking all when it deletes ActB, and
    // inverting runs into both. If the changes were not undone together, revoking could leave TECH
    // with ActB alone.
    for (const Case &c : {Case{"grant all", &TZelAppClientActionsRightsForm::AcceptAll},
                          Case{"revoke all", &TZelAppClientActionsRightsForm::ProhibitAll},
                          Case{"invert", &TZelAppClientActionsRightsForm::InvertRights}}) {
        ui->boxes.clear();
        (page->*c.operation)();
        // The database and the page are checked separately: the rows must be rolled back, and the
        // page must not keep marks for rights that were never stored.
        EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActA ActB")) << c.name;
        EXPECT_EQ(Marks(*page), QStringLiteral("ActA+ ActB+ ActC-")) << c.name;
        ASSERT_EQ(ui->boxes.size(), 1) << c.name;
        EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("refused"))) << c.name;
    }
}

// Tries every way to a command: button, direct call, Delete key and double click. A disabled
// button stops only the first, so the methods and handlers must check the right themselves.
TEST_F(Roles, RightsCommandsWithoutTheirActionDoNothing)
{
    Grant({QStringLiteral("ActRolesReload")});
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    TZelAppClientActionsRightsForm *page = Rights(*window);
    for (const char *name : {"ActAcceptVertical", "ActProhibitVertical", "ActInvertRights", "ActActionDelete"})
        EXPECT_FALSE(page->Button(QLatin1String(name))->isEnabled()) << name;
    page->AcceptAll();
    page->InvertRights();
    ZelFocusRow(page->Tree(), page->Tree()->GetNode(0), false);
    // Handed straight to the tree's handler, so neither the keyboard focus nor the event loop
    // plays a part.
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    page->Tree()->OnKeyUp(page->Tree(), &del);
    window->Tree()->OnDblClick(window->Tree());
    // The rights, the message boxes and the number of commands show that nothing was changed,
    // asked or deleted.
    EXPECT_EQ(Stored(QStringLiteral("TECH")), QStringLiteral("ActA ActB"));
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ACTIONS")), 3);
}

TEST_F(Roles, RoleCardChecksNamesAndStoresThemUpperCased)
{
    struct Case
    {
        QString id, name, error;
    };
    // Blanks alone count as empty in either field. "tech" is refused because it is compared in
    // upper case, where it meets the existing TECH.
    const Case cases[] = {
        {QStringLiteral("  "), QStringLiteral("x"), rserrfieldisempty},
        {QStringLiteral("new"), QStringLiteral(" "), rserrfieldisempty},
        {QStringLiteral("tech"), QStringLiteral("дубль"), rserrrecisexists},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TZelAppClientRoleForm> card(TZelRibbonForm::Create<TZelAppClientRoleForm>());
        card->IdEdit()->setText(c.id);
        card->NameEdit()->setText(c.name);
        ui->boxes.clear();
        card->OkClick();
        // mrNone means that the card stays open for another attempt.
        EXPECT_EQ(card->ModalResult(), mrNone);
        EXPECT_EQ(BoxTexts(), QStringList{c.error}) << c.id.toStdString();
    }
    auto window = Open();
    // The blanks around the designation are cut off and both texts are stored in upper case. The
    // window must then select the new role by its stored form, КОНСТРУКТОР, not by what was typed.
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientRoleForm *>(dialog);
        card->IdEdit()->setText(QStringLiteral(" конструктор "));
        card->NameEdit()->setText(QStringLiteral("Инженер-Конструктор"));
        card->OkClick();
    });
    window->RolesAdd();
    EXPECT_EQ(window->SelectedRoleId(), QStringLiteral("КОНСТРУКТОР"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ROLES where ROLE_NAM = 'ИНЖЕНЕР-КОНСТРУКТОР'")), 1);
}

// Types through the window as a user would, so the text reaches the right fields only if the card
// opens with the focus in the first one and Tab leads to the second.
TEST_F(Roles, TheRoleCardOpensWithTheKeyboardInTheDesignation)
{
    std::unique_ptr<TZelAppClientRoleForm> card(TZelRibbonForm::Create<TZelAppClientRoleForm>());
    ZelShowActive(card.get());
    EXPECT_EQ(QApplication::focusWidget(), card->IdEdit());
    ZelTypeText(card.get(), QStringLiteral("гл технолог"));
    ZelTapKey(card.get(), Qt::Key_Tab);
    ZelTypeText(card.get(), QStringLiteral("Главный технолог"));
    // Neither the blank in the designation nor Tab may close the card.
    EXPECT_TRUE(card->isVisible());
    // Typing leaves the case alone; the change to upper case belongs to saving.
    EXPECT_EQ(card->IdEdit()->text(), QStringLiteral("гл технолог"));
    EXPECT_EQ(card->NameEdit()->text(), QStringLiteral("Главный технолог"));
}

// The first edit keeps TECH, which a plain duplicate check would find and refuse as its own
// double. The second changes the key itself, and the rights must move along to TECH2.
TEST_F(Roles, EditUnderTheSameNameSkipsTheDuplicateCheckAndRenameKeepsRights)
{
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientRoleForm *>(dialog);
        card->NameEdit()->setText(QStringLiteral("технолог цеха"));
        card->OkClick();
    });
    window->RolesEdit();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ROLES where ROLE_ID = 'TECH' and ROLE_NAM = 'ТЕХНОЛОГ ЦЕХА'")), 1);
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientRoleForm *>(dialog);
        card->IdEdit()->setText(QStringLiteral("tech2"));
        card->OkClick();
    });
    window->RolesEdit();
    EXPECT_EQ(window->SelectedRoleId(), QStringLiteral("TECH2"));
    EXPECT_EQ(Stored(QStringLiteral("TECH2")), QStringLiteral("ActA ActB"));
}

// A loaded card holds a lock on its role until it is saved. A second attempt must be refused
// before any dialog appears, and a failed save must not give the lock away.
TEST_F(Roles, ARoleOpenInAnotherCardIsRefusedAtOnceAndAFailedSaveKeepsTheLock)
{
    std::unique_ptr<TZelAppClientRoleForm> held(TZelRibbonForm::Create<TZelAppClientRoleForm>());
    ASSERT_TRUE(held->Load(QStringLiteral("TECH")));
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    int shown = 0;
    // The comma expression counts the call and returns 0 as the dialog's result.
    ui->onExec = [&shown](QDialog *) { return ++shown, 0; };
    window->Button(QStringLiteral("ActRolesEdit"))->click();
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    // The held card: a failed save keeps it open and locked; the corrected save goes through.
    held->IdEdit()->setText(QStringLiteral("ADMIN"));
    held->OkClick();
    EXPECT_EQ(held->ModalResult(), mrNone);
    std::unique_ptr<TZelAppClientRoleForm> other(TZelRibbonForm::Create<TZelAppClientRoleForm>());
    // The conflict shows that the failed save kept the lock.
    ZelExpectLockConflict([&] { other->Load(QStringLiteral("TECH")); });
    held->IdEdit()->setText(QStringLiteral("TECH"));
    held->NameEdit()->setText(QStringLiteral("новое"));
    held->OkClick();
    EXPECT_EQ(held->ModalResult(), mrOk);
    // Loading works now because the successful save released the role.
    EXPECT_TRUE(other->Load(QStringLiteral("TECH")));
}

TEST_F(Roles, DeleteFocusesTheNextRole)
{
    auto window = Open();
    FocusRole(*window, QStringLiteral("ADMIN"));
    // Queued first, because RolesDelete asks for confirmation before it returns.
    ui->answers.push_back(QMessageBox::Yes);
    window->RolesDelete();
    EXPECT_EQ(window->SelectedRoleId(), QStringLiteral("TECH"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ROLES")), 1);
}

// The tree grows from three commands to four, and the focus goes to the new one, found under the
// spelling ActNew.
TEST_F(Roles, CommandAddedFromTheRightsPageIsFocusedByItsUpperCasedName)
{
    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    TZelAppClientActionsRightsForm *page = Rights(*window);
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientActionForm *>(dialog);
        card->NameEdit()->setText(QStringLiteral("ActNew"));
        card->OkClick();
    });
    page->ActionAdd();
    ASSERT_NE(page->Tree()->FocusedNode(), nullptr);
    EXPECT_EQ(ZelNodeItem<TZelActionItem>(page->Tree()->FocusedNode())->ACT_ID, QStringLiteral("ActNew"));
    EXPECT_EQ(page->Tree()->GetCount(), 4);
}

TEST_F(Roles, ACommandLockedByAnotherCopyIsRefusedAtOnce)
{
    // Another running copy has the command open in its card.
    TZelTransaction other(&Second(), TZelTransaction::Writing);
    TZelQuery lock(&Second(), &other);
    // WITH LOCK locks the row when it is fetched, and the lock lasts as long as the transaction.
    lock.SetSQL(QStringLiteral("select ACT_ID from ACTIONS where ACT_ID = 'ActA' for update with lock"));
    lock.Open();
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>());
    ZelExpectLockConflict([&] { card->Load(QStringLiteral("ActA")); });
    lock.Close();
    // Closing the query is not enough: the row is free only once the transaction ends.
    other.Rollback();
    std::unique_ptr<TZelAppClientActionForm> again(TZelRibbonForm::Create<TZelAppClientActionForm>());
    EXPECT_TRUE(again->Load(QStringLiteral("ActA")));
}

// The rights page marks each command with the shipped picture of its state.
TEST_F(Roles, RightsPageDrawsTheGrantedAndTheRefusedPicture)
{
    const QString glyphs = ZelBitmapContainer().Dir();
    ZelBitmapContainer().SetDir(QStringLiteral(ZEL_SOURCE_DIR "/assets/Images"));
    // The bitmap container is shared by the whole program. The destructor puts the old folder back
    // even when an ASSERT leaves the test early.
    struct Restore
    {
        QString dir;
        ~Restore() { ZelBitmapContainer().SetDir(dir); }
    } restore{glyphs};

    auto window = Open();
    FocusRole(*window, QStringLiteral("TECH"));
    TZelAppClientActionsRightsForm *page = Rights(*window);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Marks(*page), QStringLiteral("ActA+ ActB+ ActC-"));
    TZelTreeList *tree = page->Tree();
    ASSERT_NE(tree->Images(), nullptr);
    const int granted = ZelBitmapContainer().IndexOfImage(QStringLiteral("16x16"), QStringLiteral("Right"));
    const int refused = ZelBitmapContainer().IndexOfImage(QStringLiteral("16x16"), QStringLiteral("Delete"));
    ASSERT_GE(granted, 0);
    ASSERT_GE(refused, 0);
    // With equal pictures the checks at the end could not tell one state from the other.
    ASSERT_NE(granted, refused);

    tree->resize(600, 200);
    // One grab serves all the comparisons, and grab renders the widget even if it was never shown.
    const QImage shown = tree->viewport()->grab().toImage();
    TZelHeaderColumnItem *first = tree->GetColumns().GetItem(0);
    // The picture drawn in the first cell of a row, its transparent pixels left out.
    auto drawn = [&](int row, int picture) {
        TZelBaseNode *node = tree->GetNode(row);
        const TZelTLCellLayout layout = tree->MeasureCell(node, first, tree->GetCellRect(node, first));
        const QImage expected = tree->Images()->at(picture).toImage();
        // A different width means that the cell has no room set aside for this picture.
        if (layout.ImageRect.Width() != expected.width())
            return false;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QColor want = expected.pixelColor(x, y);
                // Only fully opaque pixels are compared, since others are mixed with the row's
                // background.
                if (want.alpha() == 255 &&
                    shown.pixelColor(layout.ImageRect.Left + x, layout.ImageRect.Top + y).rgb() != want.rgb())
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(drawn(0, granted));
    EXPECT_TRUE(drawn(1, granted));
    EXPECT_TRUE(drawn(2, refused));
    // Shows that the comparison can fail; otherwise a helper that accepts everything would pass.
    EXPECT_FALSE(drawn(2, granted));
}
