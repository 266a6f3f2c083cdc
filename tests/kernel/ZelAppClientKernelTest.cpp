/*
 * Starts the client kernel against a real Firebird database file and checks connecting, login,
 * rights, password change and shutdown. Two database files are involved: Seed fills a fresh one
 * and copies it to Database/ORVA.FDB in a temporary program folder, and the kernel works on that
 * copy. MakeKernel builds a kernel and puts the login password into its secrets file, from which
 * the start takes it. A test that needs a login therefore calls Seed, then MakeKernel, then Init
 * or Run. Destroying the kernel is what logs out.
 */
#include "kernel/ZelAppClientKernel.h"

#include "foundation/ZelLogFrm.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppMainForm.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelPasswordForm.h"
#include "kernel/ZelSecrets.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelChildProcesses.h"
#include "support/ZelKernelFixture.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// Replaces the two window openers with entries in a list, so a test can see which window an action
// asked for without one being built.
class TTestClientKernel : public TZelAppClientKernel
{
public:
    void ShowRolesForm() override { shown << QStringLiteral("Roles"); }
    void ShowEmployeesForm() override { shown << QStringLiteral("Employees"); }
    QStringList shown;
};

// Records the actions that reach it.
class TRecordingUnitForm : public TZelAppUnitForm
{
public:
    using TZelAppUnitForm::TZelAppUnitForm;
    // Returning true reports the action as handled.
    bool ExecuteAction(QAction *action) override
    {
        executed << action->objectName();
        return true;
    }
    QStringList executed;
};

// A client kernel on a temporary program folder whose Database/ORVA.FDB is a fresh database.
class ClientKernelStart : public TZelKernelTest<TTestClientKernel>
{
protected:
    void SetUp() override
    {
        db = std::make_unique<TZelTestDatabase>();
        // QFile::copy creates no folders, so the target folder has to exist before Seed runs.
        QDir(dir.path()).mkpath(QStringLiteral("Database"));
    }
    void TearDown() override
    {
        TZelKernelTest::TearDown();
        db.reset();
    }

    // Test data, then the database goes into the program folder.
    void Seed(const QString &password, const QStringList &actions)
    {
        // EMP_UK is left to the database, and the last insert reads it back with a select. This
        // gives exactly one role row because the script adds a single employee. Only the digest of
        // the password is stored.
        QString script = QStringLiteral(
            "insert into APP (APP_ID, APP_NAME) values ('ORVA', 'ОРВА');\n"
            "insert into ACTIONS_CATEGORIES (CATEGORY_ID) values ('Администрирование');\n"
            "insert into ROLES (ROLE_ID, ROLE_NAM) values ('ADMIN', 'Администратор');\n"
            "insert into EMPLOYEES (EMP_ID, EMP_IND, EMP_FULL, STAT_ID, EMP_HSH) "
            "values ('Admin', 1, 'Администратор системы', 'Действует', '%1');\n"
            "insert into EMPLOYEES_ROLES (EMP_UK, ROLE_ID) select EMP_UK, 'ADMIN' from EMPLOYEES;\n")
                             .arg(ZelPasswordDigest(password));
        // Each name adds a command and the right of ADMIN to it; arg fills every %1 at once.
        // ActEmployees, for example, gets the hint "Подсказка ActEmployees". An empty list leaves
        // both tables without rows from here.
        for (const QString &action : actions)
            script += QStringLiteral("insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) "
                                     "values ('%1', 'Администрирование', 'Подсказка %1', '', 'ORVA');\n"
                                     "insert into ACTIONS_RIGHTS (ROLE_ID, ACT_ID) values ('ADMIN', '%1');\n")
                          .arg(action);
        db->Run(script);
        // The copy is a snapshot: what a test runs on db before Seed is in it, what it runs later
        // is not. QFile::copy does not overwrite, so Seed works once per program folder.
        ASSERT_TRUE(QFile::copy(db->Path(), dir.filePath(QStringLiteral("Database/ORVA.FDB"))));
    }

    // Leaves the database in the program folder alone, so a test can call this again to restart on
    // the same data with another password.
    void MakeKernel(const QString &loginPassword)
    {
        NewKernel();
        NameAndWatch(QStringLiteral("ZelTest"));
        kernel->SetAppID(QStringLiteral("ORVA"));
        // Differs in case from the file on disk, Database/ORVA.FDB; GetDatabasePath is expected to
        // return the upper-case name.
        kernel->DatabaseFileName = QStringLiteral("orva.fdb");
        TZelSecrets secrets(kernel->GetSecretsFileName());
        secrets.SetLoginPassword(loginPassword);
        secrets.Save();
    }

    // Login rows of the database in the program folder, seen by another attachment.
    int LoginRows()
    {
        // A separate attachment sees committed rows only, so a count of 1 also shows that the
        // kernel has committed its login.
        return ZelLoginRows(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
    }

    std::unique_ptr<TZelTestDatabase> db;
};

} // namespace

// Seed is not called, so the first round has no database file and the second has one filled with
// junk. Both must end the same way: zsrStop, one error from the connection step, and no status
// after rsinitconnect, which means that no login was tried.
TEST_F(ClientKernelStart, MissingOrUnreadableDatabaseStopsAtTheConnection)
{
    for (const bool present : {false, true}) {
        MakeKernel(QStringLiteral("pw"));
        const QString file = dir.filePath(QStringLiteral("Database/ORVA.FDB"));
        QFile::remove(file);
        if (present) {
            // The file closes at the end of this block, so its 8192 bytes are on disk before Init
            // opens it.
            QFile garbage(file);
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(8192, 'x'));
        }
        // Drops earlier messages, because the comparison below is with the complete list.
        statuses.clear();
        EXPECT_EQ(kernel->Init(), zsrStop);
        ASSERT_EQ(kernel->GetErrorCount(), 1);
        EXPECT_EQ(kernel->Errors()[0].Proc, QStringLiteral("Kernel.InitConnect"));
        EXPECT_FALSE(kernel->Errors()[0].Msg.isEmpty());
        EXPECT_EQ(statuses, (QStringList{rsinitpaths, rsinitsettings, rsinitconnect}));
        EXPECT_FALSE(kernel->Connection()->Connected());
        kernel.reset();
    }
}

TEST_F(ClientKernelStart, CleanStartLogsInAndLogoutDeletesTheLoginRow)
{
    Seed(QStringLiteral("Пароль-1"), {});
    MakeKernel(QStringLiteral("Пароль-1"));
    EXPECT_EQ(kernel->Init(), zsrContinue);
    EXPECT_EQ(kernel->GetErrorCount(), 0);
    EXPECT_EQ(statuses.first(), rsinitpaths);
    EXPECT_TRUE(statuses.contains(rsinitconnect));
    EXPECT_EQ(statuses.last(), rslogin);
    EXPECT_TRUE(kernel->Connection()->Login());
    EXPECT_EQ(kernel->Connection()->EMP_ID(), QStringLiteral("Admin"));
    EXPECT_EQ(kernel->Connection()->EMP_FULL(), QStringLiteral("Администратор системы"));
    EXPECT_EQ(LoginRows(), 1);
    // Read while the kernel still exists; the file is looked for after it is gone.
    const QString settings = kernel->GetSettingsFileName();
    kernel.reset();
    // Destroying the kernel took the count from 1 back to 0.
    EXPECT_EQ(LoginRows(), 0);
    EXPECT_TRUE(QFile::exists(settings));
}

// Run is given a factory for the main window and must not call it when the login fails. The flag
// set inside the lambda shows whether it did.
TEST_F(ClientKernelStart, WrongPasswordIsALoginErrorAndNoMainWindow)
{
    Seed(QStringLiteral("right"), {});
    MakeKernel(QStringLiteral("wrong"));
    bool created = false;
    kernel->Run([&] { created = true; return new QWidget; });
    EXPECT_FALSE(created);
    ASSERT_EQ(kernel->GetErrorCount(), 1);
    EXPECT_EQ(kernel->Errors()[0].Proc, QStringLiteral("Kernel.Login"));
    EXPECT_EQ(kernel->Errors()[0].Msg, QStringLiteral("Ошибка логина или пароля!"));
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes[0].text, rsloginerr);
    EXPECT_EQ(LoginRows(), 0);
}

TEST_F(ClientKernelStart, AFailedLoginRecordingNamesItsCauseNotTheWrongPassword)
{
    // Has to come before Seed, which copies the database together with the trigger. SET TERM makes
    // ^ the end of a statement, so the semicolon inside the trigger body does not cut it short.
    db->Run(QStringLiteral("CREATE EXCEPTION NO_LOGIN 'login table is full';\n"
                           "SET TERM ^ ;\n"
                           "CREATE TRIGGER REFUSE FOR EMPLOYEES_LOGIN BEFORE INSERT AS BEGIN EXCEPTION NO_LOGIN; END^\n"
                           "SET TERM ; ^\n"));
    Seed(QStringLiteral("right"), {});
    MakeKernel(QStringLiteral("right"));
    // A failed login does not stop Init as a failed connection does: the result is still
    // zsrContinue, and the failure shows in the error list.
    EXPECT_EQ(kernel->Init(), zsrContinue);
    ASSERT_EQ(kernel->GetErrorCount(), 1);
    EXPECT_EQ(kernel->Errors()[0].Proc, QStringLiteral("Kernel.Login"));
    EXPECT_TRUE(kernel->Errors()[0].Msg.contains(QStringLiteral("login table is full"))) << qPrintable(kernel->Errors()[0].Msg);
    // The start window does not just vanish: the reason is shown.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(ui->boxes[0].text.contains(QStringLiteral("login table is full")));
}

// Four commands go in and three come out, since the hyphen in Act-Bad keeps it from becoming an
// action. The skipped name is written to the log, not dropped silently.
TEST_F(ClientKernelStart, RightsRowsBecomeActionsAndBadNamesAreSkipped)
{
    Seed(QStringLiteral("pw"), {QStringLiteral("ActEmployees"), QStringLiteral("Act-Bad"),
                                QStringLiteral("ActDocumentLock"), QStringLiteral("ActRolesFind")});
    MakeKernel(QStringLiteral("pw"));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelAppClientMainForm> form(TZelRibbonForm::Create<TZelAppClientMainForm>());
    QStringList names;
    for (QAction *action : form->ActionList())
        names << action->objectName();
    // Sorted so that the comparison does not depend on the order in which the rows were read.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("ActDocumentLock"), QStringLiteral("ActEmployees"),
                                  QStringLiteral("ActRolesFind")}));
    // The lower-case spelling checks that the lookup ignores case.
    QAction *employees = FindAction(QStringLiteral("actemployees"));
    ASSERT_NE(employees, nullptr);
    // The row's caption wins over the kernel's own.
    EXPECT_EQ(employees->text(), QStringLiteral("Подсказка ActEmployees"));
    EXPECT_EQ(ZelActionCategory(employees), QStringLiteral("Администрирование"));
    // ActRoles has no row, so it must be absent. ActRolesFind is present and must not be taken for
    // it by its beginning.
    EXPECT_EQ(FindAction(QStringLiteral("ActRoles")), nullptr);
    EXPECT_TRUE(kernel->LogForm()->TextArea()->toPlainText().contains(QStringLiteral("Act-Bad")));

    // The kernel's windows open from the shell even while a unit form is active; the rest
    // reach the unit form.
    auto *unit = form->CreateUnitForm<TRecordingUnitForm>();
    form->ActionExecute(FindAction(QStringLiteral("ActEmployees")));
    form->ActionExecute(FindAction(QStringLiteral("ActDocumentLock")));
    EXPECT_EQ(kernel->shown, QStringList{QStringLiteral("Employees")});
    EXPECT_EQ(unit->executed, QStringList{QStringLiteral("ActDocumentLock")});

    kernel->UpdateTitle();
    EXPECT_EQ(form->LoginLabel()->text(), QStringLiteral("Логин: Admin"));
    EXPECT_EQ(form->UserLabel()->text(), QStringLiteral("Пользователь: Администратор системы"));
    form.reset();
}

// The login succeeds and the form is still created, but its action list stays empty: without
// rights rows there is no default set.
TEST_F(ClientKernelStart, EmployeeWithoutRightsGetsNoActions)
{
    Seed(QStringLiteral("pw"), {});
    MakeKernel(QStringLiteral("pw"));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    std::unique_ptr<TZelAppClientMainForm> form(TZelRibbonForm::Create<TZelAppClientMainForm>());
    EXPECT_TRUE(form->ActionList().isEmpty());
}

// Works without Seed and Init, so the page must be built from the configuration alone.
TEST_F(ClientKernelStart, InfoPageNamesTheDatabaseButNoPassword)
{
    MakeKernel(QStringLiteral("geheim-42"));
    const QStringList info = kernel->GetInfo();
    EXPECT_TRUE(info.contains(QStringLiteral("Client kernel")));
    EXPECT_EQ(info.last(), QStringLiteral("Databasename=orva.fdb"));
    // Joining the lines lets one search cover the whole page, including a password in the middle
    // of a line.
    EXPECT_FALSE(info.join(QLatin1Char('\n')).contains(QStringLiteral("geheim-42")));
    EXPECT_EQ(kernel->GetDatabasePath(), kernel->ProgramDir() + QStringLiteral("Database/ORVA.FDB"));
}

// Drives the real password dialog, then restarts twice to show that the change reached the
// database: the new password logs in and the old one no longer does.
TEST_F(ClientKernelStart, PasswordSetInTheDialogLogsInAfterwards)
{
    Seed(QStringLiteral("old"), {});
    MakeKernel(QStringLiteral("old"));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    const qint64 admin = kernel->Connection()->EMP_UK();
    kernel->SetCaption(QStringLiteral("ОРВА"));

    // What goes into the two password fields, and the message box expected after OK.
    struct Step { const char *first, *second; QString box; };
    const QList<Step> steps{{"", "", rserrfieldisempty},
                            {"новый", "новый2", rserrpassword},
                            {"новый", "новый", rsthepasswwbchange}};
    // Stays -1 if the dialog is never run, which the check for mrOk would then report.
    int result = -1;
    // Runs in place of the modal loop. All steps use the same dialog, so each refused OK must
    // leave it open for the next attempt. The cast relies on ShowPasswordForm opening no other
    // kind of dialog.
    ui->onExec = [&](QDialog *dialog) {
        auto *form = static_cast<TZelAppClientEmployeePasswordForm *>(dialog);
        EXPECT_EQ(form->windowTitle(), rschangepassword);
        EXPECT_EQ(form->EmployeeKey(), admin);
        for (const Step &step : steps) {
            form->PasswordEdit()->setText(QString::fromUtf8(step.first));
            form->ConfirmEdit()->setText(QString::fromUtf8(step.second));
            form->OkClick();
            EXPECT_EQ(ui->boxes.last().text, step.box);
            EXPECT_EQ(ui->boxes.last().caption, QStringLiteral("ОРВА"));
        }
        result = form->ModalResult();
        return result;
    };
    kernel->ShowPasswordForm(admin);
    EXPECT_EQ(result, int(mrOk));
    // One box for each step. Had the call with -1 opened the dialog too, the handler would have
    // added three more and the later count would be 6.
    EXPECT_EQ(ui->boxes.size(), 3);
    kernel->ShowPasswordForm(-1); // no window without an employee
    EXPECT_EQ(ui->boxes.size(), 3);
    kernel->SetCaption(QString());
    kernel.reset();

    MakeKernel(QStringLiteral("новый"));
    EXPECT_EQ(kernel->Init(), zsrContinue);
    EXPECT_TRUE(kernel->Connection()->Login());
    kernel.reset();

    MakeKernel(QStringLiteral("old"));
    kernel->Init();
    EXPECT_FALSE(kernel->Connection()->Login());
}

// Follows the digest file kept beside the secrets file. The early check compares the configured
// password with that file, which can be out of date, so the database has the last word and a
// successful login refreshes the file.
TEST_F(ClientKernelStart, TheLoginRemembersTheFormItAcceptedAndAnEarlyCheckNeverOverrulesTheDatabase)
{
    Seed(QStringLiteral("Пароль-1"), {});
    MakeKernel(QStringLiteral("Пароль-1"));
    const QString remembered = TZelSecrets::DigestFileNameFor(kernel->GetSecretsFileName());
    EXPECT_FALSE(QFile::exists(remembered));
    ASSERT_EQ(kernel->Init(), zsrContinue);
    const QString first = TZelSecrets::ReadDigest(remembered);
    EXPECT_TRUE(ZelPasswordMatches(first, QStringLiteral("Пароль-1")));
    // Qt reports the rights of the current user in addition to those of the owner. Masking the
    // user bits leaves owner, group and others, and only the owner may read and write.
    const auto userFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(remembered) & ~userFlags, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Another copy changes the password: the remembered form is now an old one.
    ASSERT_TRUE(kernel->Connection()->ChangePassword(QStringLiteral("Пароль-2"), kernel->Connection()->EMP_UK()));
    kernel.reset();

    struct Case {
        const char *what;
        QString configured;
        bool loggedIn;
        bool rememberedIsNew;
    };
    // The order matters. The first case fails and leaves the old digest in place, the second logs
    // in and replaces it, and only then can the third be checked early against the new one.
    const Case cases[] = {
        // The early check of the old form says yes; the database's form says no.
        {"the old password", QStringLiteral("Пароль-1"), false, false},
        {"the new password, checked against the old form early", QStringLiteral("Пароль-2"), true, true},
        {"the new password, checked against the new form early", QStringLiteral("Пароль-2"), true, true},
    };
    for (const Case &c : cases) {
        // The kernel is given a pointer to this object, so it has to outlive the kernel, which is
        // reset at the end of the loop body.
        TZelPasswordPrecheck precheck;
        MakeKernel(c.configured);
        // Taken before the early check starts, so that any process it leaves behind shows up as a
        // difference.
        const QStringList children = ZelChildProcessTexts();
        TZelAppClientKernel::StartPasswordPrecheck(precheck, kernel->ProgramDir(), kernel->GetAppName());
        EXPECT_TRUE(precheck.Started()) << c.what;
        kernel->SetPasswordPrecheck(&precheck);
        ui->boxes.clear();
        kernel->Init();
        // The login is over: no process of the early check is left for the session.
        EXPECT_EQ(ZelChildProcessTexts().join(u' ').toStdString(), children.join(u' ').toStdString()) << c.what;
        EXPECT_EQ(kernel->Connection()->Login(), c.loggedIn) << c.what;
        EXPECT_EQ(kernel->GetErrorCount(), c.loggedIn ? 0 : 1) << c.what;
        const QString now = TZelSecrets::ReadDigest(remembered);
        EXPECT_EQ(ZelPasswordMatches(now, QStringLiteral("Пароль-2")), c.rememberedIsNew) << c.what;
        // Comparing the text itself shows whether the file was rewritten: unchanged after the
        // refused login, different after both accepted ones.
        EXPECT_EQ(now == first, !c.rememberedIsNew) << c.what;
        kernel.reset();
    }
}
