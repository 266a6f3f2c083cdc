/*
 * Creates the demo database, once by a direct call and twice by running the orvadb program, and
 * checks that a user could start working with it. The generated password is known only from the
 * secrets file, so each check of it loads that file first. The tests use no fixture: each has a
 * temporary folder for its database and secrets, removed at the end. The last one interrupts the
 * program midway and looks at what is left.
 */
#include "database/ZelDbScripts.h"
#include "foundation/ZelConf.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelSecrets.h"
#include "tests/support/ZelFakeUi.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <csignal>
#include <QThread>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Follows the way from installation to work: create the database, read the password, log in, and
// list the commands the Admin may run.
TEST(ZelDemoData, AdminLogsInWithTheGeneratedPasswordAndMayRunEveryCommand)
{
    // No fixture does this here, and it has to happen before the first connection is made.
    TZelTestDatabase::InitEngine();
    QTemporaryDir dir;
    const QString secretsFile = dir.filePath(QStringLiteral("AppData/Roaming/ZelORVA/ZelORVA.secrets"));
    {
        // Lives in its own block, so the creating connection is gone before another one opens the
        // file.
        TZelConnection maker;
        ZelCreateDemoDatabase(&maker, dir.filePath(QStringLiteral("Database/ORVA.FDB")), TZelTestDatabase::UserName(),
                              secretsFile);
    }
    TZelSecrets secrets(secretsFile);
    secrets.Load();
    ASSERT_GE(secrets.LoginPassword().size(), 16);
    // The start after the installation finds the Admin's stored form remembered.
    EXPECT_TRUE(ZelPasswordMatches(TZelSecrets::ReadDigest(TZelSecrets::DigestFileNameFor(secretsFile)),
                                   secrets.LoginPassword()));

    TZelConnection c;
    c.SetDatabaseName(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
    c.SetUserName(TZelTestDatabase::UserName());
    c.Open();
    TZelFakeUiScope ui;
    c.SetEMP_ID(QStringLiteral("Admin"));
    // A wrong password goes first, to show that the later login succeeds because of the password
    // and not by default.
    c.SetEMP_HSH(QStringLiteral("wrong"));
    TZelAppClientKernel::StartLogin(c);
    EXPECT_FALSE(c.Login());
    c.SetEMP_HSH(secrets.LoginPassword());
    c.SetLogin(true);
    ASSERT_TRUE(c.Login());
    EXPECT_EQ(c.EMP_FULL(), QStringLiteral("Администратор"));

    // Counts the ACTIONS table itself, to have a number to hold the Admin's rights against.
    int commands = 0;
    {
        TZelDbOperation op(&c, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select count(*) from ACTIONS"));
        op.Query().Open();
        commands = op.Query().Fields(0).AsInteger();
    }
    TZelDbOperation op(&c, TZelTransaction::Reading);
    // Asks for the rights of the employee who has just logged in, so EMP_UK is usable only after
    // the login above.
    op.Query().SetSQL(ZelKernelSql::ActionsRights());
    op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(c.EMP_UK());
    op.Query().ParamByName(QStringLiteral("APP_ID")).SetAsString(QStringLiteral("ORVA"));
    op.Query().Open();
    // "Act", then a capital, then letters and digits: "ActRoles" passes, "Actroles" and
    // "Act_Roles" do not.
    static const QRegularExpression actionName(QStringLiteral("^Act[A-Z][A-Za-z0-9]*$"));
    QSet<QString> names;
    for (; !op.Query().Eof(); op.Query().Next()) {
        const QString name = op.Query().FieldByName(QStringLiteral("ACT_ID")).AsString();
        EXPECT_TRUE(actionName.match(name).hasMatch()) << name.toStdString();
        EXPECT_FALSE(op.Query().FieldByName(QStringLiteral("HINT")).AsString().isEmpty()) << name.toStdString();
        EXPECT_FALSE(op.Query().FieldByName(QStringLiteral("CATEGORY_ID")).AsString().isEmpty()) << name.toStdString();
        names.insert(name);
    }
    // The set counts a name once even if the query returns it in several rows, so equal numbers
    // mean that no command is missing.
    EXPECT_EQ(names.size(), commands);
    // Equal counts would also hold for two empty lists, so some names are checked one by one.
    for (const char *n : {"ActEmployees", "ActEmployeesSetPassw", "ActRoles", "ActActions", "ActAppsList",
                          "ActOrvaBlanks", "ActDocumentLock", "ActPrjMgrProjectOpen", "ActMainFormEditFind"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
}

TEST(ZelDemoData, OrvadbCreatesTheDemoDatabaseOnceAndKeepsThePasswordOutOfItsOutput)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Database/ORVA.FDB"));
    const QString secretsFile = dir.filePath(QStringLiteral("ZelORVA.secrets"));
    // The macro is a string literal, joined with the file name at compile time.
    const QString tool = QStringLiteral(ZEL_PROGRAM_DIR "/orvadb");
    QProcess p;
    p.start(tool, {QStringLiteral("--create-demo"), db, QStringLiteral("--secrets"), secretsFile});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Both channels are joined, as the password must not show up in either.
    const QByteArray output = p.readAllStandardOutput() + p.readAllStandardError();
    ASSERT_EQ(p.exitCode(), 0) << output.constData();
    EXPECT_TRUE(QFile::exists(db));
    TZelSecrets secrets(secretsFile);
    secrets.Load();
    // Has to hold before the next check, because an empty text counts as contained in any output.
    ASSERT_FALSE(secrets.LoginPassword().isEmpty());
    EXPECT_FALSE(output.contains(secrets.LoginPassword().toUtf8()));
    // The settings beside the secrets press the demo types' buttons of the project manager.
    TZelConfigFile settings;
    settings.LoadFromFile(dir.filePath(QStringLiteral("ZelORVA.cfg")));
    // Type.0 to Type.6 must be stored as true; a missing one reads as the default, false, and
    // fails.
    for (int type = 0; type < 7; ++type)
        EXPECT_TRUE(settings.ReadBool(QStringLiteral("PrjMgr"), QStringLiteral("Type.%1").arg(type), false)) << type;

    // A second run leaves the existing database alone.
    p.start(tool, {QStringLiteral("--create-demo"), db, QStringLiteral("--secrets"), secretsFile});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The second run must refuse with an error code, not report success without doing anything.
    EXPECT_NE(p.exitCode(), 0);
    TZelSecrets again(secretsFile);
    again.Load();
    // A new password in the file would no longer fit the Admin stored in the old database.
    EXPECT_EQ(again.LoginPassword(), secrets.LoginPassword());
}

// Ended by a signal while it makes the database, the tool ends in order and leaves no
// half-made database behind (had it already finished, the database is whole).
TEST(ZelDemoData, OrvadbEndedWhileCreatingLeavesNoHalfMadeDatabase)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Database/ORVA.FDB"));
    QProcess p;
    p.start(QStringLiteral(ZEL_PROGRAM_DIR "/orvadb"),
            {QStringLiteral("--create-demo"), db, QStringLiteral("--secrets"), dir.filePath(QStringLiteral("s.secrets"))});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The signal should arrive while the database is being made, so the test watches for the file
    // every millisecond. The loop also ends if the program stops or a minute has passed.
    QDeadlineTimer appeared(60000);
    while (!QFile::exists(db) && !appeared.hasExpired() && p.state() == QProcess::Running)
        QThread::msleep(1);
    ASSERT_TRUE(QFile::exists(db));
    ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
    ASSERT_TRUE(p.waitForFinished(10000));
    const QByteArray errors = p.readAllStandardError();
    // A process killed outright by the signal would be reported as a crash, so a normal exit shows
    // that the program handled it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_FALSE(errors.contains("Ended by a signal")) << errors.constData(); // not the forced end
    // Which branch runs depends on timing. A failure code means the work was cut short and the
    // file must be gone. Zero means it was finished first, and then the database must hold exactly
    // one Admin.
    if (p.exitCode() != 0) {
        EXPECT_FALSE(QFile::exists(db)) << errors.constData();
    } else {
        auto c = TZelTestDatabase::ConnectTo(db);
        TZelDbOperation op(c.get(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select count(*) from EMPLOYEES where EMP_ID = 'Admin'"));
        op.Query().Open();
        EXPECT_EQ(op.Query().Fields(0).AsInteger(), 1);
    }
}

} // namespace

