/*
 * Exercises the employee window, the employee card, the roles page and the password dialog against
 * the fixture's database. The usual path is to open the window, reload it, focus a row and call a
 * command, then compare the tree, the recorded message boxes and the stored rows. Cards opened by
 * the window are driven through a hook set before the command, and answers and file names are
 * queued in advance. Many tests take ivanov as row 1, which holds only while the seeded rows are
 * ordered by last name.
 */
#include "kernel/ZelAppClientEmployees.h"

#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelPageCtrl.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTreesExt.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelPasswordForm.h"
#include "support/ZelWindowInput.h"
#include "tests/kernel/ZelAdminFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

namespace {

// The fixture seeds four employees: Admin, ivanov, petrov and sidorov. Admin's key is 0, so 0 is a
// real key here and -1 is the value for "none".
class Employees : public TZelAdminTest
{
protected:
    // The kernel adds the pages to the window, so the tests can rely on Pages().first() being the
    // roles page.
    std::unique_ptr<TZelAppClientEmployeesForm> Open()
    {
        std::unique_ptr<TZelAppClientEmployeesForm> window(TZelRibbonForm::Create<TZelAppClientEmployeesForm>());
        kernel->AddEmployeePages(window.get());
        return window;
    }
    QStringList Logins(TZelAppClientEmployeesForm &window)
    {
        QStringList logins;
        for (int i = 0; i < window.Tree()->GetCount(); ++i)
            logins << ZelNodeItem<TZelEmployeeItem>(window.Tree()->GetNode(i))->EMP_ID;
        return logins;
    }
    // The marker keeps "nothing focused" apart from a row with an empty login, and it reads
    // clearly in a failed comparison.
    QString Focused(TZelAppClientEmployeesForm &window)
    {
        const TZelEmployeeItem *item = window.FocusedItem();
        return item ? item->EMP_ID : QStringLiteral("<none>");
    }
    // Returns -1 when no row has the login, so it also serves as an existence check after a
    // deletion. Case is not folded in the query.
    qint64 KeyOf(const QString &login)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select EMP_UK from EMPLOYEES where EMP_ID = :EMP_ID"));
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
        op.Query().Open();
        return op.Query().Eof() ? -1 : op.Query().Fields(0).AsLargeInt();
    }
    // One blue corner pixel on red gives the picture a visible orientation. The bytes are encoded
    // in memory, so no file is needed.
    static QByteArray Png(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.setPixel(0, 0, qRgb(0, 0, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Writes the column directly, past the card, so a test can store bytes that the card would not
    // produce. It commits before returning, so a card loaded afterwards reads them.
    void SetPhoto(qint64 key, const QByteArray &bytes)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("update EMPLOYEES set EMP_PHOTO = :P where EMP_UK = :K"));
        op.Query().ParamByName(QStringLiteral("P")).SetAsBlob(bytes);
        op.Query().ParamByName(QStringLiteral("K")).SetAsLargeInt(key);
        op.Query().ExecSQL();
        op.Commit();
    }
    // The marker tells a null column from an empty blob. The row must exist, because the end of
    // the result is not checked before the field is read.
    QByteArray StoredPhoto(qint64 key)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select EMP_PHOTO from EMPLOYEES where EMP_UK = :K"));
        op.Query().ParamByName(QStringLiteral("K")).SetAsLargeInt(key);
        op.Query().Open();
        return op.Query().Fields(0).IsNull() ? QByteArray("<null>") : op.Query().Fields(0).AsBytes();
    }
};

} // namespace

TEST_F(Employees, OpensEmptyAndReloadShowsEveryRowOrderedByName)
{
    auto window = Open();
    EXPECT_EQ(window->objectName(), QStringLiteral("frmEmps"));
    // Opening reads no rows; the list stays empty until EmployeesReload.
    EXPECT_EQ(window->Tree()->GetCount(), 0);
    EXPECT_EQ(window->SelectedEmployeeKey(), -1);
    window->EmployeesReload();
    // Ordered by last name: А, Иванов, Петров, Сидоров.
    EXPECT_EQ(Logins(*window), (QStringList{"Admin", "ivanov", "petrov", "sidorov"}));
    // Row 1 is ivanov by the order checked just above. Columns are looked up by tag, so the checks
    // do not depend on their positions.
    TZelBaseNode *ivanov = window->Tree()->GetNode(1);
    auto *columns = &window->Tree()->GetColumns();
    EXPECT_EQ(window->Tree()->CellText(ivanov, columns->FindByTag(3)), QStringLiteral("Иванов И."));
    EXPECT_EQ(window->Tree()->CellText(ivanov, columns->FindByTag(2)), QStringLiteral("1"));
    EXPECT_FALSE(window->Tree()->CellText(ivanov, columns->FindByTag(7)).isEmpty());
    EXPECT_EQ(window->Tree()->CellText(ivanov, columns->FindByTag(8)), QString());
    ASSERT_EQ(window->Pages().size(), 1);
    EXPECT_EQ(window->PagesPageControl()->tabText(0), QStringLiteral("Роли"));
}

TEST_F(Employees, DateCellsAreEmptyForZeroOrLessDays)
{
    EXPECT_EQ(ZelEmployeeDateText(0), QString());
    EXPECT_EQ(ZelEmployeeDateText(-3.5), QString());
    // Days count from 30.12.1899: two days later is 01.01.1900, and the half day is 12:00.
    EXPECT_EQ(ZelEmployeeDateText(2.5), QStringLiteral("01.01.1900 12:00:00"));
}

TEST_F(Employees, DeleteFocusesTheNeighbourAfterThenBefore)
{
    struct Case
    {
        QString remove;
        QStringList before; // rows deleted first to make the shape
        QString focusedAfter;
    };
    const Case cases[] = {
        {"ivanov", {}, "petrov"},                             // middle: the next row
        {"sidorov", {}, "petrov"},                            // last: the one before
        {"Admin", {"ivanov", "petrov", "sidorov"}, "<none>"}, // only row: nothing focused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remove.toStdString());
        // Each case deletes rows, so the fixture is rebuilt by hand to bring all four back. The
        // window lives inside the loop body and is destroyed before the next TearDown.
        TearDown();
        SetUp();
        auto window = Open();
        window->EmployeesReload();
        // The preparatory deletions go through the same button as the tested one, so each needs
        // its own queued Yes.
        for (const QString &login : c.before + QStringList{c.remove}) {
            // Found by login, not by index, because the indexes shift as rows disappear.
            ZelFocusRow(window->Tree(), ZelFindRow(window->Tree(), [&](const TZelBaseNode *n) {
                            return ZelNodeItem<TZelEmployeeItem>(n)->EMP_ID == login;
                        }), false);
            ui->answers.push_back(QMessageBox::Yes);
            window->Button(QStringLiteral("ActEmployeesDelete"))->click();
        }
        EXPECT_EQ(Focused(*window), c.focusedAfter);
        EXPECT_EQ(KeyOf(c.remove), -1);
        // The question is still the last box, so a successful deletion shows nothing after it.
        EXPECT_EQ(ui->boxes.last().text, QStringLiteral("Удалить запись \"%1\"?").arg(c.remove));
    }
}

TEST_F(Employees, DeleteWithNothingFocusedOrDeclinedChangesNothing)
{
    auto window = Open();
    window->EmployeesReload();
    // With nothing focused the command returns before asking; a question would have been recorded
    // in the boxes.
    window->EmployeesDelete();
    EXPECT_TRUE(ui->boxes.isEmpty());
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    ui->answers.push_back(QMessageBox::No);
    window->EmployeesDelete();
    EXPECT_EQ(Logins(*window).size(), 4);
    EXPECT_NE(KeyOf(QStringLiteral("ivanov")), -1);
}

// The only administrator deleting their own row would leave a database nobody can log in to.
TEST_F(Employees, TheLoggedInEmployeeCannotBeDeleted)
{
    {
        // The row gets the digest of "pw", while the connection below is given the plain text. The
        // block ends this operation before the login starts.
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("update EMPLOYEES set EMP_HSH = :H where EMP_ID = 'Admin'"));
        op.Query().ParamByName(QStringLiteral("H")).SetAsString(ZelPasswordDigest(QStringLiteral("pw")));
        op.Query().ExecSQL();
        op.Commit();
    }
    TZelConnection *connection = kernel->Connection();
    connection->SetEMP_ID(QStringLiteral("Admin"));
    connection->SetEMP_HSH(QStringLiteral("pw"));
    connection->SetLogin(true);
    // The refusal depends on who is logged in, so the test stops here if the login fails.
    ASSERT_TRUE(connection->Login());

    auto window = Open();
    window->EmployeesReload();
    auto focus = [&](const QString &login) {
        ZelFocusRow(window->Tree(), ZelFindRow(window->Tree(), [&](const TZelBaseNode *n) {
                        return ZelNodeItem<TZelEmployeeItem>(n)->EMP_ID == login;
                    }), false);
    };
    focus(QStringLiteral("Admin"));
    // The refusal asks nothing, so this Yes stays queued. It answers the question for ivanov
    // below, which is why no second answer is pushed there.
    ui->answers.push_back(QMessageBox::Yes);
    window->Button(QStringLiteral("ActEmployeesDelete"))->click();
    ASSERT_EQ(ui->boxes.size(), 1); // refused at once: no question asked
    EXPECT_TRUE(ui->boxes.last().text.contains(QStringLiteral("под ним выполнен вход"))) << ui->boxes.last().text.toStdString();
    // 0 is Admin's real key, so the row is still there; a missing row would give -1.
    EXPECT_EQ(KeyOf(QStringLiteral("Admin")), 0);
    EXPECT_EQ(Focused(*window), QStringLiteral("Admin"));

    // Anyone else still goes.
    focus(QStringLiteral("ivanov"));
    window->Button(QStringLiteral("ActEmployeesDelete"))->click();
    EXPECT_EQ(KeyOf(QStringLiteral("ivanov")), -1);
    // Leaves the connection logged out before the fixture is torn down.
    connection->SetLogin(false);
}

TEST_F(Employees, CommandsWithoutTheirActionAreDisabledAndSilent)
{
    // Granted before the window is opened, with only the reload allowed so that there are rows to
    // focus.
    Grant({QStringLiteral("ActEmployeesReload")});
    auto window = Open();
    window->EmployeesReload();
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    for (const char *name : {"ActEmployeesAdd", "ActEmployeesEdit", "ActEmployeesDelete", "ActEmployeesResetPassw",
                             "ActEmployeesSetPassw", "ActEmployeesFind"})
        EXPECT_FALSE(window->Button(QLatin1String(name))->isEnabled()) << name;
    int shown = 0;
    // Counts each dialog that would be shown, then returns 0 as its result; the comma expression
    // yields its last operand.
    ui->onExec = [&shown](QDialog *) { return ++shown, 0; };
    // Handler by button, key and double-click: nothing asked, nothing shown.
    window->EmployeesDelete();
    window->EmployeesAdd();
    // The key and the double-click do not pass through a button, so its disabled state cannot stop
    // them. The handlers must check the right themselves.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    window->Tree()->OnKeyDown(window->Tree(), &enter);
    window->Tree()->OnDblClick(window->Tree());
    window->EmployeesResetPassw();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(Logins(*window).size(), 4);
}

TEST_F(Employees, SettingsRoundTripBoundsWidthsPageWidthAndFindText)
{
    {
        // The inner block destroys this window, so the settings must be in the configuration by
        // the time the block ends.
        auto window = Open();
        window->setGeometry(40, 50, 700, 450);
        window->Tree()->GetColumns().GetItem(1)->SetWidth(222);
        window->Pages().first()->findChild<TZelTreeList *>()->GetColumns().GetItem(0)->SetWidth(77);
        window->show();
        // 150 is the width of the first pane when nothing has been stored yet.
        EXPECT_EQ(window->Splitter()->sizes().value(0), 150);
        window->Splitter()->setSizes({260, 440});
        // QSplitter::setSizes does not emit splitterMoved, so the signal is sent by hand, as a
        // drag of the handle would do.
        emit window->Splitter()->splitterMoved(260, 1);
        window->Finder()->FindText = QStringLiteral("Пётр");
    }
    TZelConfigFile *config = kernel->Config();
    // The default of -1 makes a missing key fail the comparison. The roles page keeps its column
    // widths in a section of its own, "frmEmployeeRoles".
    EXPECT_EQ(config->ReadInteger(QStringLiteral("frmEmps"), QStringLiteral("PageCtrlEmps.Width"), -1), 260);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("frmEmps"), QStringLiteral("vTreeEmps.Column1.Width"), -1), 222);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("frmEmployeeRoles"), QStringLiteral("Tree.Column0.Width"), -1), 77);
    // A second window starts from the stored values alone, which proves the reading half of the
    // round trip.
    auto window = Open();
    EXPECT_EQ(window->width(), 700);
    EXPECT_EQ(window->height(), 450);
    EXPECT_EQ(window->Tree()->GetColumns().GetItem(1)->Width(), 222);
    EXPECT_EQ(window->Pages().first()->findChild<TZelTreeList *>()->GetColumns().GetItem(0)->Width(), 77);
    EXPECT_EQ(window->Finder()->FindText, QStringLiteral("Пётр"));
    // The pane sizes are read after showing, when the layout has been applied.
    window->show();
    EXPECT_EQ(window->Splitter()->sizes().value(0), 260);
}

TEST_F(Employees, AddInsertsTheTrimmedCutLoginAndFocusesTheNewRow)
{
    auto window = Open();
    window->EmployeesReload();
    // 36 characters: two spaces, 33 letters and one space. Trimming first and then cutting to 32
    // gives 32 letters; cutting first would leave only 30 after the trim.
    const QString login = QStringLiteral("  ") + QString(33, QLatin1Char('k')) + QStringLiteral(" ");
    OnShow([&](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientEmployeeForm *>(dialog);
        // A new employee starts with the default status, and the list is locked until the row
        // exists.
        EXPECT_FALSE(card->StatusList()->isEnabled());
        EXPECT_EQ(card->StatusList()->currentText(), QStringLiteral("Действует"));
        EXPECT_EQ(card->DefaultStatus(), QStringLiteral("Действует"));
        EXPECT_TRUE(card->BeginDate()->text().trimmed().isEmpty()); // no date before the row exists
        card->LoginEdit()->setText(login);
        // One letter over the limit of 60. They are Cyrillic, and char_length counts characters,
        // not bytes.
        card->FullNameEdit()->setText(QString(61, QChar(0x0416)));
        card->LastNameEdit()->setText(QStringLiteral("Кузнецов"));
        card->OkClick();
    });
    window->EmployeesAdd();
    EXPECT_EQ(Focused(*window), QString(32, QLatin1Char('k')));
    EXPECT_EQ(Count(QStringLiteral("select char_length(EMP_FULL) from EMPLOYEES where EMP_FAM = 'Кузнецов'")), 60);
    // Four seeded rows plus the new one: a card saved without a picture stores null.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES where EMP_PHOTO is null")), 5);
}

TEST_F(Employees, ADuplicateLoginKeepsTheCardOpenAndACorrectedOkSaves)
{
    auto window = Open();
    window->EmployeesReload();
    OnShow([&](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientEmployeeForm *>(dialog);
        // Differs from the seeded login only in case, so the duplicate check must ignore case.
        card->LoginEdit()->setText(QStringLiteral("IVANOV"));
        card->LastNameEdit()->setText(QStringLiteral("Новиков"));
        card->OkClick();
        // Checked inside the hook, while the card is still open after the refusal. The second OK
        // then saves the same card.
        EXPECT_EQ(card->ModalResult(), mrNone);
        EXPECT_EQ(card->LastNameEdit()->text(), QStringLiteral("Новиков"));
        EXPECT_EQ(ui->boxes.last().text, rsexinvalidparam);
        card->LoginEdit()->setText(QStringLiteral("novikov"));
        card->OkClick();
    });
    window->EmployeesAdd();
    EXPECT_EQ(Focused(*window), QStringLiteral("novikov"));
    // Exactly one row, so the refused OK left nothing behind.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES where EMP_FAM = 'Новиков'")), 1);
}

TEST_F(Employees, CancelChangesNothing)
{
    auto window = Open();
    window->EmployeesReload();
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientEmployeeForm *>(dialog);
        card->LoginEdit()->setText(QStringLiteral("ghost"));
        card->CancelClick();
    });
    window->EmployeesAdd();
    EXPECT_EQ(Logins(*window).size(), 4);
    // The table is counted as well, because an unchanged list could merely mean that it was not
    // reloaded.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES")), 4);
}

TEST_F(Employees, EnableRulesOfTheCard)
{
    struct Case
    {
        const char *login;
        bool loginEnabled;
        bool statusEnabled;
    };
    // Covers three combinations: Admin has both the login and the status locked, petrov only the
    // status, and ivanov neither. The key and the status label stay disabled in all three.
    for (const Case &c : {Case{"Admin", false, false}, Case{"petrov", true, false}, Case{"ivanov", true, true}}) {
        std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
        ASSERT_TRUE(card->Load(KeyOf(QLatin1String(c.login))));
        EXPECT_EQ(card->LoginEdit()->isEnabled(), c.loginEnabled) << c.login;
        EXPECT_EQ(card->StatusList()->isEnabled(), c.statusEnabled) << c.login;
        EXPECT_FALSE(card->StatusLabel()->isEnabled());
        EXPECT_FALSE(card->KeyEdit()->isEnabled());
        EXPECT_TRUE(card->Editing());
        // Ten characters is the length of a date such as 01.01.1900 without a time.
        EXPECT_EQ(card->BeginDate()->text().size(), 10);
    }
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
    // An unknown key makes Load return false and leaves the card without a key, so GetKey gives
    // -1.
    EXPECT_FALSE(card->Load(999999));
    EXPECT_EQ(card->GetKey(), -1);
}

TEST_F(Employees, SavingAnExistingEmployeeWritesOnlyItsFieldsAndThePhotoWhenChanged)
{
    const qint64 key = KeyOf(QStringLiteral("ivanov"));
    const QByteArray original = Png(4, 2);
    SetPhoto(key, original);
    // Runs one change through a fresh card: load, change, OK. A failed ASSERT inside the lambda
    // leaves only the lambda, not the whole test.
    auto edit = [&](const std::function<void(TZelAppClientEmployeeForm &)> &change) {
        std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
        ASSERT_TRUE(card->Load(key));
        change(*card);
        card->OkClick();
        EXPECT_EQ(card->ModalResult(), mrOk);
    };
    // Unchanged photo: the stored bytes stay; the login is never written.
    edit([](TZelAppClientEmployeeForm &card) {
        // Typed into the card but not written: the key lookup below still finds the row under
        // "ivanov".
        card.LoginEdit()->setText(QStringLiteral("renamed"));
        card.MiddleNameEdit()->setText(QStringLiteral("  Иванович  "));
    });
    // Compared byte for byte, so the picture must not have been decoded and encoded again on the
    // way.
    EXPECT_EQ(StoredPhoto(key), original);
    EXPECT_EQ(KeyOf(QStringLiteral("ivanov")), key);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES where EMP_MID = 'Иванович'")), 1);
    // Changed: a quarter turn is stored as a picture of the turned size.
    edit([](TZelAppClientEmployeeForm &card) {
        EXPECT_EQ(card.Photo().size(), QSize(4, 2));
        card.PhotoRotateRight();
        EXPECT_TRUE(card.PhotoChanged());
    });
    // The turn swaps the sides, so 4 by 2 becomes 2 by 4.
    EXPECT_EQ(QImage::fromData(StoredPhoto(key)).size(), QSize(2, 4));
    // Deleted: null.
    edit([](TZelAppClientEmployeeForm &card) { card.PhotoDelete(); });
    EXPECT_EQ(StoredPhoto(key), QByteArray("<null>"));
}

TEST_F(Employees, PhotoCommandsFlipTurnAndKeepTheDialogState)
{
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
    // On an empty photo the transforms and the save do nothing.
    card->PhotoFlipHorizontal();
    card->PhotoSave();
    EXPECT_FALSE(card->PhotoChanged());
    EXPECT_TRUE(ui->files.empty());

    QTemporaryDir files;
    const QString source = files.filePath(QStringLiteral("face.jpg"));
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    // PNG data under a .jpg name: the picture loads by its content, while PhotoExt below still
    // reports the extension of the file.
    ASSERT_TRUE(picture.save(source, "PNG")); // content decides, not the extension
    // Queued as the answer to the file dialog that PhotoAdd opens.
    ui->files.push_back(source);
    card->PhotoAdd();
    EXPECT_EQ(card->PhotoExt(), QStringLiteral(".jpg"));
    EXPECT_EQ(card->PhotoFileName(), source);
    // A command, the picture size after it, and the place where the single black pixel must then
    // be.
    struct Step
    {
        void (TZelAppClientEmployeeForm::*command)();
        QSize size;
        QPoint black;
    };
    // The steps build on each other. The black pixel starts at (0,0) of a 3 by 2 picture and goes
    // to (2,0), (2,1) and back to (0,0). The right turn makes the picture 2 by 3 with the pixel at
    // (1,0), and the left turn restores both.
    const Step steps[] = {
        {&TZelAppClientEmployeeForm::PhotoFlipHorizontal, {3, 2}, {2, 0}},
        {&TZelAppClientEmployeeForm::PhotoFlipVertical, {3, 2}, {2, 1}},
        {&TZelAppClientEmployeeForm::PhotoRotate180, {3, 2}, {0, 0}},
        {&TZelAppClientEmployeeForm::PhotoRotateRight, {2, 3}, {1, 0}},
        {&TZelAppClientEmployeeForm::PhotoRotateLeft, {3, 2}, {0, 0}},
    };
    for (const Step &step : steps) {
        (card.get()->*step.command)();
        EXPECT_EQ(card->Photo().size(), step.size);
        // The rest of the picture is white, so a gray value of 0 is found only at the black pixel.
        EXPECT_EQ(qGray(card->Photo().pixel(step.black)), 0);
    }
    const QString target = files.filePath(QStringLiteral("out.bmp"));
    ui->files.push_back(target);
    card->PhotoSave();
    // The extension of the chosen target decides the format written, and PhotoExt follows it.
    EXPECT_EQ(QImageReader(target).format(), QByteArray("bmp"));
    EXPECT_EQ(card->PhotoExt(), QStringLiteral(".bmp"));
    card->PhotoDelete();
    EXPECT_TRUE(card->Photo().isNull());
    // Deleting the picture also resets the extension to .png and clears the file name.
    EXPECT_EQ(card->PhotoExt(), QStringLiteral(".png"));
    EXPECT_EQ(card->PhotoFileName(), QString());
}

TEST_F(Employees, AnUndecodablePhotoOpensEmptyWithAWarningAndStaysStored)
{
    const qint64 key = KeyOf(QStringLiteral("ivanov"));
    const QByteArray garbage("not a picture at all");
    SetPhoto(key, garbage);
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
    // Load still succeeds with bytes that cannot be decoded; the card opens without a picture and
    // shows a single warning.
    ASSERT_TRUE(card->Load(key));
    EXPECT_TRUE(card->Photo().isNull());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Warning);
    card->OkClick();
    EXPECT_EQ(card->ModalResult(), mrOk);
    // The empty picture does not count as a change, so OK leaves the stored bytes alone instead of
    // replacing them with null.
    EXPECT_EQ(StoredPhoto(key), garbage);
}

TEST_F(Employees, EditReReadsOnlyTheEditedRow)
{
    auto window = Open();
    window->EmployeesReload();
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    OnShow([](QDialog *dialog) {
        auto *card = static_cast<TZelAppClientEmployeeForm *>(dialog);
        card->FullNameEdit()->setText(QStringLiteral("Иванов Иван"));
        card->OkClick();
    });
    window->EmployeesEdit();
    // The item shows the saved name although the test calls no further EmployeesReload, and the
    // focus is still on its row.
    EXPECT_EQ(window->FocusedItem()->EMP_FULL, QStringLiteral("Иванов Иван"));
}

TEST_F(Employees, RolesPageFollowsTheFocusAndTogglesRoles)
{
    auto window = Open();
    window->EmployeesReload();
    auto *page = qobject_cast<TZelAppClientEmployeeRolesForm *>(window->Pages().first());
    // The cast gives null if the first page is of another type, and the test stops before using
    // it.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Tree()->GetCount(), 0); // nothing focused
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    ASSERT_EQ(page->Tree()->GetCount(), 2);
    // Row 1 is TECH, as the queries below confirm; ADMIN comes first.
    TZelBaseNode *tech = page->Tree()->GetNode(1);
    EXPECT_FALSE(ZelNodeItem<TZelEmployeeRoleItem>(tech)->Checked);
    // The space key acts on the focused row, so the focus is moved there first.
    page->Tree()->FocusCell(tech, page->Tree()->GetColumns().GetItem(0), true);
    QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    page->Tree()->OnKeyUp(page->Tree(), &space);
    EXPECT_TRUE(ZelNodeItem<TZelEmployeeRoleItem>(tech)->Checked);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES_ROLES where ROLE_ID = 'TECH'")), 1);
    // The second toggle takes the role away again, so the count returns to 0.
    page->Toggle(tech);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES_ROLES where ROLE_ID = 'TECH'")), 0);
}

TEST_F(Employees, AFailedGrantShowsWhatTheDatabaseHolds)
{
    auto window = Open();
    window->EmployeesReload();
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    auto *page = qobject_cast<TZelAppClientEmployeeRolesForm *>(window->Pages().first());
    // Another administrator deletes the role meanwhile: the grant fails on its reference.
    Run(QStringLiteral("delete from ROLES where ROLE_ID = 'TECH';"));
    page->Toggle(page->Tree()->GetNode(1));
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    // After the failure the list is read again: TECH is gone instead of staying there as if it
    // could be granted.
    ASSERT_EQ(page->Tree()->GetCount(), 1);
    EXPECT_EQ(ZelNodeItem<TZelEmployeeRoleItem>(page->Tree()->GetNode(0))->ROLE_ID, QStringLiteral("ADMIN"));
}

TEST_F(Employees, ResetPasswordAsksFirstAndAGoneEmployeeIsAnError)
{
    auto window = Open();
    window->EmployeesReload();
    window->EmployeesResetPassw(); // nothing focused: nothing asked
    EXPECT_TRUE(ui->boxes.isEmpty());
    // A known value in the column makes it visible whether the reset touched it.
    Run(QStringLiteral("update EMPLOYEES set EMP_HSH = 'x' where EMP_ID = 'ivanov';"));
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    ui->answers.push_back(QMessageBox::No);
    window->EmployeesResetPassw();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES where EMP_HSH = 'x'")), 1);
    // After a No the last box is still the question itself, and it warns that the employee will
    // not be able to log in.
    EXPECT_TRUE(ui->boxes.last().text.contains(QStringLiteral("не сможет войти")));
    ui->answers.push_back(QMessageBox::Yes);
    window->EmployeesResetPassw();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES where EMP_HSH = 'x'")), 0);
    EXPECT_EQ(ui->boxes.last().text, rsthepasswwbchange);

    // Deleted behind the window's back. The tree still shows and focuses the row, so the command
    // runs on an employee who no longer exists.
    Run(QStringLiteral("delete from EMPLOYEES where EMP_ID = 'ivanov';"));
    // Drops the success message of the earlier reset, which would otherwise fail the last check.
    ui->boxes.clear();
    ui->answers.push_back(QMessageBox::Yes);
    window->Button(QStringLiteral("ActEmployeesResetPassw"))->click();
    EXPECT_EQ(BoxTexts().last(), rserrchangepassword);
    EXPECT_FALSE(BoxTexts().contains(rsthepasswwbchange));
}

TEST_F(Employees, SetPasswordOpensTheDialogForTheFocusedEmployeeOnly)
{
    auto window = Open();
    window->EmployeesReload();
    int shown = 0;
    // Counts the dialogs and returns 0 as their result, so the password window is not filled in
    // here.
    ui->onExec = [&shown](QDialog *) { return ++shown, 0; };
    window->EmployeesSetPassw();
    EXPECT_EQ(shown, 0);
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false);
    window->EmployeesSetPassw();
    EXPECT_EQ(shown, 1);
}

TEST_F(Employees, TheCardAndThePasswordWindowOpenWithTheKeyboardInTheirFirstOpenField)
{
    // Typed as the user types, spaces included, through the window that has the keyboard.
    auto typeInto = [](QWidget *window, QLineEdit *expected, const QString &text) {
        // The window must be active before the focus widget means anything.
        ZelShowActive(window);
        EXPECT_EQ(QApplication::focusWidget(), expected) << window->windowTitle().toStdString();
        // Removes the loaded text, so the comparison below sees only what was typed.
        expected->clear();
        ZelTypeText(window, text);
        EXPECT_EQ(expected->text(), text) << window->windowTitle().toStdString();
        // A key that reached a button instead of the field could have closed the window.
        EXPECT_TRUE(window->isVisible()) << window->windowTitle().toStdString();
        // Hidden so that the next window can take the keyboard.
        window->hide();
    };
    {
        std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
        ASSERT_TRUE(card->Load(KeyOf(QStringLiteral("ivanov"))));
        typeInto(card.get(), card->LoginEdit(), QStringLiteral("ivanov ii"));
    }
    {
        // The administrator's login cannot change: the full name comes first then.
        std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
        ASSERT_TRUE(card->Load(KeyOf(QStringLiteral("Admin"))));
        typeInto(card.get(), card->FullNameEdit(), QStringLiteral("Администратор системы"));
    }
    std::unique_ptr<TZelAppClientEmployeePasswordForm> form(TZelRibbonForm::Create<TZelAppClientEmployeePasswordForm>());
    typeInto(form.get(), form->PasswordEdit(), QStringLiteral("пароль с пробелом"));
}

TEST_F(Employees, PasswordChangeOfAGoneEmployeeReportsNoSuccess)
{
    // Read before the deletion, because the login gives -1 afterwards.
    const qint64 key = KeyOf(QStringLiteral("sidorov"));
    // Succeeds while the row exists, so the later failure with the same key comes from the missing
    // row.
    EXPECT_TRUE(kernel->Connection()->ChangePassword(QStringLiteral("pw"), key));
    Run(QStringLiteral("delete from EMPLOYEES where EMP_ID = 'sidorov';"));
    EXPECT_FALSE(kernel->Connection()->ChangePassword(QStringLiteral("pw"), key));
    ui->boxes.clear();
    EXPECT_FALSE(kernel->ChangePassword(QStringLiteral("pw"), key));
    // The kernel only returns false and shows nothing; the error box below appears when the form's
    // OK fails.
    EXPECT_TRUE(ui->boxes.isEmpty());
    std::unique_ptr<TZelAppClientEmployeePasswordForm> form(TZelRibbonForm::Create<TZelAppClientEmployeePasswordForm>());
    form->SetEmployeeKey(key);
    form->PasswordEdit()->setText(QStringLiteral("pw"));
    // Both fields match, so the refusal cannot come from a mismatch.
    form->ConfirmEdit()->setText(QStringLiteral("pw"));
    form->OkClick();
    EXPECT_EQ(BoxTexts(), QStringList{rserrchangepassword});
    EXPECT_EQ(form->ModalResult(), mrNone);
}

namespace {

// A page whose creation fails.
class TFailingPage : public TZelAppClientEmployeesRightsForm
{
public:
    // The base part is fully built when the body throws, and it is destroyed while the exception
    // unwinds.
    explicit TFailingPage(QWidget *owner) : TZelAppClientEmployeesRightsForm(owner)
    {
        throw TZelException(QStringLiteral("no page"));
    }
    // Never runs, because no object of this class outlives its constructor.
    void Reload() override {}
};

} // namespace

TEST_F(Employees, APageThatFailsToBeCreatedLeavesItsEmptySheetAndNoError)
{
    auto window = Open();
    // AddPage catches the exception and returns null, so one broken page does not stop the window
    // from opening.
    EXPECT_EQ(window->AddPage<TFailingPage>(), nullptr);
    // The empty sheet stays in the tab control but gets no entry in Pages, so the two counts
    // differ by one.
    EXPECT_EQ(window->PagesPageControl()->count(), 2);
    EXPECT_EQ(window->Pages().size(), 1);
    EXPECT_TRUE(ui->boxes.isEmpty());
    window->EmployeesReload();
    ZelFocusRow(window->Tree(), window->Tree()->GetNode(1), false); // the pages still reload
    EXPECT_EQ(window->Pages().first()->findChild<TZelTreeList *>()->GetCount(), 2);
}

TEST_F(Employees, TheLoginNeedsToBeFreeOnlyAmongCurrentRows)
{
    // An end date closes petrov's row, so the row stays in the table but no longer holds the
    // login.
    Run(QStringLiteral("update EMPLOYEES set DT_END = current_timestamp where EMP_ID = 'petrov';"));
    std::unique_ptr<TZelAppClientEmployeeForm> card(TZelRibbonForm::Create<TZelAppClientEmployeeForm>());
    // No Load comes before this, so the card inserts a row. The different case would still clash
    // if the closed row counted.
    card->LoginEdit()->setText(QStringLiteral("Petrov"));
    card->OkClick();
    EXPECT_EQ(card->ModalResult(), mrOk);
    EXPECT_TRUE(ui->boxes.isEmpty());
    // The new row is the login's next version.
    EXPECT_EQ(Count(QStringLiteral("select max(EMP_IND) from EMPLOYEES where upper(EMP_ID) = 'PETROV'")), 2);
}
