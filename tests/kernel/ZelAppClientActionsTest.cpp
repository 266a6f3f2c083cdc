/*
 * Drives the windows for client commands, command categories and the program list against the
 * fixture's database. A test creates a form, fills fields or focuses rows, calls the same handler
 * a click or key would reach, and then checks the modal result, the recorded message boxes and the
 * rows read back by SQL. When a window opens a card itself, the card is driven by a hook passed to
 * OnShow beforehand, and answers to questions are queued the same way. Expected counts and names
 * rest on the fixture's seeded rows.
 */
#include "kernel/ZelAppClientActions.h"

#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppsList.h"
#include "tests/kernel/ZelAdminFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The seeded data these tests count on: two categories, with ActA, ActB and ActC all in "Документ"
// and none in "Администрирование".
class Commands : public TZelAdminTest
{
protected:
    // LoadCategories fills the category tree but focuses nothing. Tests that need a focused
    // category call CategoriesReload or FocusCategory themselves.
    std::unique_ptr<TZelAppClientActionsCategoriesForm> Open()
    {
        std::unique_ptr<TZelAppClientActionsCategoriesForm> window(
            TZelRibbonForm::Create<TZelAppClientActionsCategoriesForm>());
        window->LoadCategories();
        return window;
    }
    // Joins the names in displayed order, so one comparison checks both content and order. An
    // empty list gives an empty string.
    QString Commands_(TZelAppClientActionsCategoriesForm &window)
    {
        QStringList names;
        for (int i = 0; i < window.ActionsTree()->GetCount(); ++i)
            names << ZelNodeItem<TZelActionItem>(window.ActionsTree()->GetNode(i))->ACT_ID;
        return names.join(QLatin1Char(' '));
    }
    // Everything comes back as text, so counts are compared with strings such as "3".
    QString Field(const QString &sql) const { return ZelReadText(*kernel->Connection(), sql); }
    // A command card filled and saved; the error box texts it showed.
    QStringList SaveCard(TZelAppClientActionForm &card, const QString &name, const QString &shortcut = QString())
    {
        // Cleared first, so the returned texts belong to this save alone.
        ui->boxes.clear();
        card.NameEdit()->setText(name);
        // Only a null shortcut leaves the list as it is; an empty but non-null string would still
        // be selected.
        if (!shortcut.isNull())
            card.SelectShortcut(shortcut);
        card.OkClick();
        return BoxTexts();
    }
};

} // namespace

TEST_F(Commands, OpensWithNothingFocusedAndFocusingACategoryListsItsCommands)
{
    auto window = Open();
    EXPECT_EQ(window->Tree()->GetCount(), 2);
    EXPECT_EQ(window->Tree()->FocusedNode(), nullptr);
    EXPECT_EQ(window->ActionsTree()->GetCount(), 0);
    // Unlike the load in Open, a reload focuses a category, here the one without commands.
    window->CategoriesReload();
    EXPECT_EQ(window->FocusedCategory(), QStringLiteral("Администрирование"));
    EXPECT_EQ(Commands_(*window), QString());
    // The lower-case first letter shows that the category lookup ignores case.
    ASSERT_TRUE(window->FocusCategory(QStringLiteral("документ")));
    EXPECT_EQ(Commands_(*window), QStringLiteral("ActA ActB ActC"));
    // Category buttons are no rights: enabled with the window's hints even without actions.
    Grant({});
    auto bare = Open();
    EXPECT_TRUE(bare->Button(QStringLiteral("ActActionsCategoriesAdd"))->isEnabled());
    EXPECT_EQ(bare->Button(QStringLiteral("ActActionsCategoriesAdd"))->toolTip(), rsadd);
    EXPECT_FALSE(bare->Button(QStringLiteral("ActActionAdd"))->isEnabled());
}

TEST_F(Commands, CategoryCardIgnoresBlanksCutsTo50AndRefusesDuplicates)
{
    std::unique_ptr<TZelAppClientActionsCategoryForm> card(TZelRibbonForm::Create<TZelAppClientActionsCategoryForm>());
    // An empty name loads nothing and returns false; the card then acts as one for a new category,
    // as the insert at the end shows.
    EXPECT_FALSE(card->Load(QString()));
    card->Edit()->setText(QStringLiteral("   "));
    card->OkClick();
    EXPECT_EQ(card->ModalResult(), mrNone);
    EXPECT_TRUE(ui->boxes.isEmpty());
    // The spaces are trimmed before the duplicate check, so this meets the seeded "Документ" and
    // the card stays open.
    card->Edit()->setText(QStringLiteral(" Документ "));
    card->OkClick();
    EXPECT_EQ(BoxTexts(), QStringList{rserrrecisexists});
    EXPECT_EQ(card->ModalResult(), mrNone);
    // Code points, not UTF-16 units: 60 characters outside the BMP keep 50.
    QString wide;
    // Each of these characters takes two UTF-16 units, 120 in all. Cutting at 50 units would leave
    // 25 characters; cutting at 50 code points leaves 100 units.
    for (int i = 0; i < 60; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    card->Edit()->setText(wide);
    card->OkClick();
    EXPECT_EQ(card->ModalResult(), mrOk);
    EXPECT_EQ(card->Edit()->text().toUcs4().size(), 50);
    // Two seeded rows plus the long name: the blank and the duplicate attempts inserted nothing.
    EXPECT_EQ(Field(QStringLiteral("select count(*) from ACTIONS_CATEGORIES")), QStringLiteral("3"));
}

TEST_F(Commands, CategoryRenameToItsOwnNameAndToANewOneCarriesTheCommands)
{
    auto window = Open();
    window->FocusCategory(QStringLiteral("Документ"));
    // The first pass saves the name unchanged, which must not be refused as a duplicate of itself.
    // The second gives a new name, and the commands have to follow it.
    for (const QString &name : {QStringLiteral("Документ"), QStringLiteral("Документы")}) {
        // Must be set before CategoryEdit, because the card opens and closes inside that call.
        OnShow([&](QDialog *dialog) {
            auto *card = static_cast<TZelAppClientActionsCategoryForm *>(dialog);
            card->Edit()->setText(name);
            card->OkClick();
        });
        window->CategoryEdit();
        EXPECT_EQ(window->FocusedCategory(), name);
        EXPECT_EQ(Commands_(*window), QStringLiteral("ActA ActB ActC"));
    }
}

TEST_F(Commands, DeletingTheLastCommandLeavesNothingFocused)
{
    auto window = Open();
    window->FocusCategory(QStringLiteral("Документ"));
    // Removes the last row each time: ActC, ActB, then ActA. Each pass queues one Yes for its own
    // confirmation.
    for (int i = 0; i < 3; ++i) {
        ZelFocusRow(window->ActionsTree(), window->ActionsTree()->GetNode(window->ActionsTree()->GetCount() - 1), false);
        ui->answers.push_back(QMessageBox::Yes);
        // The tree acts on Delete when the key is released, so the event goes to OnKeyUp.
        QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        window->ActionsTree()->OnKeyUp(window->ActionsTree(), &del);
    }
    EXPECT_EQ(window->ActionsTree()->GetCount(), 0);
    EXPECT_EQ(window->ActionsTree()->FocusedNode(), nullptr);
    // The first box is the question for the first deletion, hence ActC.
    EXPECT_EQ(ui->boxes.first().text, QStringLiteral("Удалить запись \"ActC\"?"));
}

TEST_F(Commands, CommandCardChecks)
{
    struct Case
    {
        QString name;
        QString shortcut;
        QString error;
    };
    // A blank name and a taken name share one error text. The last row has a valid name, so only
    // its shortcut can be refused.
    const Case cases[] = {
        {QStringLiteral("   "), QString(), rsexprjmgrobjparam},
        {QStringLiteral("ActB"), QString(), rsexprjmgrobjparam},             // another command's name
        {QStringLiteral("Act B"), QString(), rserractionname},               // not an action name
        {QStringLiteral("1Act"), QString(), rserractionname},
        {QStringLiteral("ActЖ"), QString(), rserractionname},
        {QStringLiteral("ActNew"), QStringLiteral("Ctrl+S"), rserrshortcutisused},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>());
        // The expected list has one entry, so a refused save must show exactly one box.
        EXPECT_EQ(SaveCard(*card, c.name, c.shortcut), QStringList{c.error}) << c.name.toStdString();
        EXPECT_EQ(card->ModalResult(), mrNone);
    }
    EXPECT_EQ(Field(QStringLiteral("select count(*) from ACTIONS")), QStringLiteral("3"));
    // The length limit is 32: 32 underscores pass, which also shows that a name may start with
    // one, and 33 letters fail.
    EXPECT_TRUE(ZelIsValidActionName(QString(32, QLatin1Char('_'))));
    EXPECT_FALSE(ZelIsValidActionName(QString(33, QLatin1Char('a'))));
}

TEST_F(Commands, AFailedSaveKeepsTheTypedValuesAndACorrectedOkSaves)
{
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>());
    ASSERT_TRUE(card->Load(QStringLiteral("ActB")));
    // Changed before the refused save, to show that the refusal does not reload the fields.
    card->HintEdit()->setText(QStringLiteral("Новая подсказка"));
    EXPECT_EQ(SaveCard(*card, QStringLiteral("ActB"), QStringLiteral("Ctrl+S")), QStringList{rserrshortcutisused});
    EXPECT_EQ(card->HintEdit()->text(), QStringLiteral("Новая подсказка"));
    // Still locked for others while the card is open.
    std::unique_ptr<TZelAppClientActionForm> other(TZelRibbonForm::Create<TZelAppClientActionForm>());
    ZelExpectLockConflict([&] { other->Load(QStringLiteral("ActB")); });
    // The same card is saved again without a new Load, so the hint typed before the refusal and
    // the new shortcut are written together.
    EXPECT_EQ(SaveCard(*card, QStringLiteral("ActB"), QStringLiteral("Ctrl+F5")), QStringList{});
    EXPECT_EQ(card->ModalResult(), mrOk);
    EXPECT_EQ(Field(QStringLiteral("select HINT || '/' || SHORTCUT from ACTIONS where ACT_ID = 'ActB'")),
              QStringLiteral("Новая подсказка/Ctrl+F5"));
}

TEST_F(Commands, AStoredShortcutThatIsNotOfferedIsShownAndKept)
{
    // Written by SQL before the card loads, since the list itself does not offer this combination.
    Run(QStringLiteral("update ACTIONS set SHORTCUT = 'Ctrl+Alt+Shift+Pause' where ACT_ID = 'ActC';"));
    std::unique_ptr<TZelAppClientActionForm> card(TZelRibbonForm::Create<TZelAppClientActionForm>());
    ASSERT_TRUE(card->Load(QStringLiteral("ActC")));
    EXPECT_EQ(card->ShortcutList()->currentText(), QStringLiteral("Ctrl+Alt+Shift+Pause"));
    // Index 0 is the empty entry. A higher index means the stored shortcut became a real, selected
    // entry, so an unchanged OK writes it back instead of clearing it.
    EXPECT_GT(card->ShortcutList()->currentIndex(), 0);
    EXPECT_EQ(card->CategoryList()->currentText(), QStringLiteral("Документ"));
    card->OkClick();
    EXPECT_EQ(card->ModalResult(), mrOk);
    EXPECT_EQ(Field(QStringLiteral("select SHORTCUT from ACTIONS where ACT_ID = 'ActC'")),
              QStringLiteral("Ctrl+Alt+Shift+Pause"));
    // The first, empty entry stores no shortcut.
    std::unique_ptr<TZelAppClientActionForm> again(TZelRibbonForm::Create<TZelAppClientActionForm>());
    ASSERT_TRUE(again->Load(QStringLiteral("ActA")));
    again->ShortcutList()->setCurrentIndex(0);
    again->OkClick();
    EXPECT_EQ(Field(QStringLiteral("select SHORTCUT from ACTIONS where ACT_ID = 'ActA'")), QString());
}

TEST_F(Commands, AddFocusesTheNewCommandInItsCategory)
{
    auto window = Open();
    // Puts the focus on "Администрирование", so finding it on "Документ" later can only come from
    // ActionAdd.
    window->CategoriesReload();
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientActionForm *>(dialog);
        // The surrounding spaces must be gone in the stored name, checked below as "ActZ".
        card->NameEdit()->setText(QStringLiteral("  ActZ "));
        card->HintEdit()->setText(QStringLiteral("Z"));
        card->CategoryList()->setCurrentText(QStringLiteral("Документ"));
        card->CtrlRightList()->setCurrentIndex(1);
        card->OkClick();
    });
    window->ActionAdd();
    EXPECT_EQ(window->FocusedCategory(), QStringLiteral("Документ"));
    // Stops the test here if nothing is focused, because the node is dereferenced next.
    ASSERT_NE(window->ActionsTree()->FocusedNode(), nullptr);
    const auto *item = ZelNodeItem<TZelActionItem>(window->ActionsTree()->FocusedNode());
    EXPECT_EQ(item->ACT_ID, QStringLiteral("ActZ"));
    EXPECT_EQ(ZelActionCellText(*item, 5), rsyes);
}

TEST_F(Commands, ProgramsListReloadsOnItsButtonOnly)
{
    std::unique_ptr<TZelAppsListFrom> window(TZelRibbonForm::Create<TZelAppsListFrom>());
    window->Prepare();
    // Prepare alone leaves the list empty; the rows come with the click below.
    EXPECT_EQ(window->Tree()->GetCount(), 0);
    Grant({}); // the reload button is no right
    window->Button(QStringLiteral("ActAppsReload"))->click();
    ASSERT_EQ(window->Tree()->GetCount(), 2);
    TZelCustomTreeList *tree = window->Tree();
    EXPECT_EQ(tree->CellText(tree->GetNode(0), tree->GetColumns().FindByTag(1)), QStringLiteral("ОРВА"));
    EXPECT_EQ(tree->CellText(tree->GetNode(1), tree->GetColumns().FindByTag(0)), QStringLiteral("ORVAUPD"));
    // A program without a value in this column shows an empty cell.
    EXPECT_EQ(tree->CellText(tree->GetNode(1), tree->GetColumns().FindByTag(1)), QString());
}
