/*
 * Checks employee logins from the stored password form up to the login row in the database. The
 * plain password tests need no database: they make digests, match them, and compare a check begun
 * early in a child process with one made when asked. The login tests set a name and a password on
 * Conn, start the login, and compare the connection's key, name and attachment id with what the
 * helpers wrote. Each helper commits its rows, because other connections read them or clean them
 * up. The stale-row tests leave login rows under chosen attachment ids and then open new
 * connections, since connecting is what removes such rows.
 */
#include "foundation/ZelResStrings.h"
#include "kernel/ZelAppClientKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelPassword.h"
#include "tests/support/ZelFakeUi.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <sodium.h>

#include <optional>


namespace {

// Conn is the connection under test. Second() is another attachment, so the reading helpers here
// see only what Conn has committed.
class ZelLoginTest : public TZelDbTest
{
protected:
    // Returns the EMP_UK the database gave the new row. The password goes through
    // ZelPasswordDigest, which turns an empty one into an empty form, so passing QString() makes
    // an employee without a password.
    qint64 addEmployee(const QString &login, const QString &status, const QString &password, int version = 0)
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES (EMP_ID, EMP_IND, EMP_FULL, STAT_ID, EMP_HSH) "
                                         "values (:EMP_ID, :EMP_IND, :EMP_FULL, :STAT_ID, :EMP_HSH) returning EMP_UK"));
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(login);
        // With version 0 the parameter is left unset. The tests give 1 and 2 to make two rows of
        // one login name.
        if (version > 0)
            op.Query().ParamByName(QStringLiteral("EMP_IND")).SetAsInteger(version);
        op.Query().ParamByName(QStringLiteral("EMP_FULL")).SetAsString(login + QStringLiteral(" И. О."));
        op.Query().ParamByName(QStringLiteral("STAT_ID")).SetAsString(status);
        op.Query().ParamByName(QStringLiteral("EMP_HSH")).SetAsString(ZelPasswordDigest(password));
        // Opened rather than executed, because the returning clause hands back a row with the new
        // key.
        op.Query().Open();
        const qint64 key = op.Query().Fields(0).AsLargeInt();
        // Without the commit neither Second() nor a newly opened connection would see the
        // employee.
        op.Commit();
        return key;
    }

    // Counts through Second(), so a result of 1 means the login committed its row, and 0 after a
    // logout means the deletion was committed too.
    int loginRows(qint64 empUk)
    {
        TZelDbOperation op(&Second(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select count(*) from EMPLOYEES_LOGIN where EMP_UK = :EMP_UK"));
        op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(empUk);
        op.Query().Open();
        return op.Query().Fields(0).AsInteger();
    }

    // Reads the form as another connection sees it, so a change still pending in Conn's
    // transaction would not show.
    QString storedHash(qint64 empUk)
    {
        TZelDbOperation op(&Second(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select EMP_HSH from EMPLOYEES where EMP_UK = :EMP_UK"));
        op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(empUk);
        op.Query().Open();
        return op.Query().Fields(0).AsString();
    }

    // Through the kernel's step, which shows why a login did not happen.
    bool tryLogin(const QString &login, const QString &password)
    {
        // Both values must be set before StartLogin, which takes nothing but the connection. The
        // outcome is then read from the connection's own state.
        Conn->SetEMP_ID(login);
        Conn->SetEMP_HSH(password);
        TZelAppClientKernel::StartLogin(*Conn);
        return Conn->Login();
    }
};

// Each digest has a salt of its own, so two forms of one password differ as text. Comparing a
// fresh digest with the stored one would therefore refuse the right password; only
// ZelPasswordMatches can tell.
TEST(ZelPassword, StoredFormIsSaltedAndOnlyTheRightPasswordMatches)
{
    const QString a = ZelPasswordDigest(QStringLiteral("пароль"));
    const QString b = ZelPasswordDigest(QStringLiteral("пароль"));
    EXPECT_NE(a, b); // salted
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(ZelPasswordMatches(a, QStringLiteral("пароль")));
    EXPECT_FALSE(ZelPasswordMatches(a, QStringLiteral("Пароль")));
    // An empty password gives an empty form, and an empty form matches nothing, not even the empty
    // password. That is what keeps an employee without a password from logging in.
    EXPECT_EQ(ZelPasswordDigest(QString()), QString());
    EXPECT_FALSE(ZelPasswordMatches(QString(), QString()));
    // Text that is no argon2id form at all is refused as well, even with an empty password.
    EXPECT_FALSE(ZelPasswordMatches(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QString()));
}

// The processes this one started that are still there, reaped or not.
QSet<QString> childProcesses()
{
    QSet<QString> children;
    QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists children by the thread that started them, so the lists of all the threads are
    // joined.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        // A thread may end between the listing and this open; its list is then skipped. The pids
        // are separated by spaces with one after the last, which leaves an empty piece to drop.
        if (list.open(QIODevice::ReadOnly))
            for (const QByteArray &pid : list.readAll().split(' '))
                if (!pid.trimmed().isEmpty())
                    children.insert(QString::fromLatin1(pid.trimmed()));
    }
    return children;
}

// An answer begun early counts only for the very form and password it was begun with. Each case
// begins with one pair and asks with another, and the result must be what a check of the asked
// pair alone gives.
TEST(ZelPassword, ABegunCheckGivesTheSameAnswerAsACheckWhenAsked)
{
    const QString pw = QStringLiteral("пароль");
    const QString stored = ZelPasswordDigest(pw);
    // The same password under another salt: the text differs from stored, so the answer begun for
    // stored cannot be carried over, yet the result must still be true.
    const QString resalted = ZelPasswordDigest(pw);
    const QString other = ZelPasswordDigest(QStringLiteral("другой"));
    // The begun pair goes to Start and the asked pair to Matches; matches is the right answer for
    // the asked pair. In the fourth case the begun check would say no to the wrong password, while
    // the right one is asked, so true is expected.
    struct Case {
        const char *what;
        QString begunStored, begunPassword, askedStored, askedPassword;
        bool matches;
    };
    const Case cases[] = {
        {"the form and password begun", stored, pw, stored, pw, true},
        {"a wrong password begun", stored, QStringLiteral("не тот"), stored, QStringLiteral("не тот"), false},
        {"another password asked", stored, pw, stored, QStringLiteral("Пароль"), false},
        {"the wrong one begun, the right one asked", stored, QStringLiteral("не тот"), stored, pw, true},
        {"the database holds a new form of the password", stored, pw, resalted, pw, true},
        {"the database holds another password's form", stored, pw, other, pw, false},
        {"the form begun is gone from the database", stored, pw, QString(), pw, false},
    };
    for (const Case &c : cases) {
        TZelPasswordPrecheck precheck;
        precheck.Start(c.begunStored, c.begunPassword);
        EXPECT_TRUE(precheck.Started()) << c.what;
        EXPECT_EQ(precheck.Matches(c.askedStored, c.askedPassword), c.matches) << c.what;
        // Asking uses the begun check up whether or not its answer fitted, so a later question
        // cannot receive an old answer.
        EXPECT_FALSE(precheck.Started()) << c.what;
        // Asked again, it checks as anyone would.
        EXPECT_EQ(precheck.Matches(c.askedStored, c.askedPassword), c.matches) << c.what;
    }
}

// A stored form names the memory and the passes its check needs, so the text read from the
// database decides what a check costs. Start therefore begins only for the cost ZelPasswordDigest
// itself writes.
TEST(ZelPassword, OnlyAFormOfTheProgramsOwnCostIsCheckedEarly)
{
    const QString pw = QStringLiteral("pw");
    char cheap[crypto_pwhash_argon2id_STRBYTES];
    // A valid form at libsodium's lowest cost, far below the 64 MiB and two passes of the
    // program's own forms. The 2 is the length of "pw" in bytes.
    ASSERT_EQ(crypto_pwhash_argon2id_str(cheap, "pw", 2, crypto_pwhash_argon2id_OPSLIMIT_MIN,
                                         crypto_pwhash_argon2id_MEMLIMIT_MIN),
              0);
    // The salt and hash of a real form, with a cost of 4 GiB and a thousand passes.
    QString costly = ZelPasswordDigest(pw);
    // The m value counts KiB: 65536 is 64 MiB and 4194304 is 4 GiB.
    costly.replace(QStringLiteral("m=65536,t=2"), QStringLiteral("m=4194304,t=1000"));
    // If the program's own cost changed, the replacement would find nothing and leave an ordinary
    // form; this stops the test before it checks the wrong thing.
    ASSERT_TRUE(costly.contains(QStringLiteral("m=4194304,t=1000")));
    // In turn: too cheap, too costly, the right prefix with nonsense after it, a text longer than
    // the 128 bytes of libsodium's form, and none at all.
    for (const QString &stored : {QString::fromLatin1(cheap), costly, QStringLiteral("$argon2id$v=19$garbage"),
                                  QString(200, QLatin1Char('$')), QString()}) {
        TZelPasswordPrecheck precheck;
        precheck.Start(stored, pw);
        EXPECT_FALSE(precheck.Started()) << qPrintable(stored);
    }
    // Not begun early, still checked when asked.
    TZelPasswordPrecheck precheck;
    // Start declines this form, so Matches has no begun answer to take and must do the whole check
    // itself.
    precheck.Start(QString::fromLatin1(cheap), pw);
    EXPECT_TRUE(precheck.Matches(QString::fromLatin1(cheap), pw));
}

TEST(ZelPassword, ABegunCheckNobodyAsksForLeavesNoProcessBehind)
{
    // The main thread's id equals the process id, so this is the main thread's own list. Kernels
    // built without that file cannot show what the test looks for.
    if (!QFile::exists(QStringLiteral("/proc/self/task/%1/children").arg(QCoreApplication::applicationPid())))
        GTEST_SKIP() << "the system does not list a process's children";
    // Children started earlier in the same run may still be there, so the test compares with this
    // set instead of expecting none.
    const QSet<QString> before = childProcesses();
    {
        TZelPasswordPrecheck precheck;
        precheck.Start(ZelPasswordDigest(QStringLiteral("pw")), QStringLiteral("pw"));
        ASSERT_TRUE(precheck.Started());
        // One begun check is exactly one process more.
        EXPECT_EQ(childProcesses().size(), before.size() + 1);
    }
    // The precheck went out of scope without being asked. Its destructor has to end the process
    // and also wait for it, since an ended child that nobody waited for would still be listed.
    EXPECT_EQ(childProcesses(), before);
}

// The cases run one after another on the same connection. A refused one must leave nobody logged
// in, and a successful one logs out at its end, so that each case starts from the same state.
TEST_F(ZelLoginTest, TheLoginTable)
{
    // The first 32 characters are 20 Latin and 12 Cyrillic letters, which take 44 bytes in UTF-8.
    // A limit counted in bytes would cut the name elsewhere and miss the row.
    const QString longName = QStringLiteral("L").repeated(20) + QStringLiteral("Ж").repeated(20); // 40 characters
    const qint64 admin = addEmployee(QStringLiteral("ADMIN"), QStringLiteral("Действует"), QStringLiteral("secret"));
    addEmployee(QStringLiteral("Old"), QStringLiteral("Архив"), QStringLiteral("secret"));
    addEmployee(QStringLiteral("NoPass"), QStringLiteral("Действует"), QString());
    // Two rows whose names differ only in case. The one with version 2 is the one that counts:
    // "new" logs in with its key, and "old", the password of version 1, is refused.
    addEmployee(QStringLiteral("twice"), QStringLiteral("Действует"), QStringLiteral("old"), 1);
    const qint64 twiceNew = addEmployee(QStringLiteral("TWICE"), QStringLiteral("Действует"), QStringLiteral("new"), 2);
    const qint64 longOne = addEmployee(longName.left(32), QStringLiteral("Действует"), QStringLiteral("secret"));

    // Refused cases leave stored empty, because it is read only after a successful login.
    struct Case
    {
        QString login, password;
        qint64 key; // -1: refused
        QString stored; // the row's login name
    } cases[] = {
        {QStringLiteral("admin"), QStringLiteral("secret"), admin, QStringLiteral("ADMIN")},
        {QStringLiteral("Admin"), QStringLiteral("wrong"), -1},
        {QStringLiteral("Nobody"), QStringLiteral("secret"), -1},
        {QStringLiteral("Old"), QStringLiteral("secret"), -1},
        {QStringLiteral("NoPass"), QString(), -1},
        {QStringLiteral("NoPass"), QStringLiteral("anything"), -1},
        {QStringLiteral("Twice"), QStringLiteral("new"), twiceNew, QStringLiteral("TWICE")},
        {QStringLiteral("Twice"), QStringLiteral("old"), -1},
        {longName, QStringLiteral("secret"), longOne, longName.left(32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.login + QStringLiteral("/") + c.password).toStdString());
        // A new scope for each case, so the boxes are counted from zero.
        TZelFakeUiScope ui;
        int loggedIn = 0;
        auto in = QObject::connect(Conn.get(), &TZelConnection::EmployeeLogin, [&] { ++loggedIn; });
        EXPECT_EQ(tryLogin(c.login, c.password), c.key != -1);
        EXPECT_EQ(Conn->EMP_UK(), c.key);
        if (c.key == -1) {
            // An unknown name, a wrong password, an archived employee and one without a password
            // all give this same single box, so the text does not tell which it was.
            ASSERT_EQ(ui->boxes.size(), 1);
            EXPECT_EQ(ui->boxes[0].caption, rsconnection);
            EXPECT_EQ(ui->boxes[0].text, rsloginerr);
            EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
            // A refusal leaves 0 here. A failure while recording the login leaves -1 instead, as a
            // later test shows.
            EXPECT_EQ(Conn->MON_ATTACHMENTS(), 0);
            EXPECT_EQ(loggedIn, 0);
            QObject::disconnect(in);
            continue;
        }
        EXPECT_TRUE(ui->boxes.isEmpty());
        EXPECT_EQ(loggedIn, 1);
        // The handler writes to this pass's local counter, so it must not stay connected for the
        // next login.
        QObject::disconnect(in);
        // While somebody is logged in this holds the connection's own attachment id, the one the
        // login row is kept under.
        EXPECT_EQ(Conn->MON_ATTACHMENTS(), Conn->AttachmentId());
        // addEmployee made the full name from the stored login. Typing "admin" must therefore give
        // "ADMIN И. О.", which shows that the name came from the row and not from what was typed.
        EXPECT_EQ(Conn->EMP_FULL(), c.stored + QStringLiteral(" И. О."));
        EXPECT_EQ(loginRows(c.key), 1);

        int loggedOut = 0;
        auto out = QObject::connect(Conn.get(), &TZelConnection::EmployeeLogout, [&] { ++loggedOut; });
        // Logging out has to delete the row and reset the key, the attachment id and the name, all
        // of which are checked below.
        Conn->SetLogin(false);
        EXPECT_EQ(loggedOut, 1);
        QObject::disconnect(out);
        EXPECT_EQ(loginRows(c.key), 0);
        EXPECT_EQ(Conn->EMP_UK(), -1);
        EXPECT_EQ(Conn->MON_ATTACHMENTS(), 0);
        EXPECT_TRUE(Conn->EMP_FULL().isEmpty());
    }
}

// The cut is made when the name is set and counts characters: 40 letters become 32, though these
// take 64 bytes in UTF-8. A shorter name is kept as it is.
TEST_F(ZelLoginTest, LoginNamesKeepTheirFirst32Characters)
{
    Conn->SetEMP_ID(QStringLiteral("Ж").repeated(40));
    EXPECT_EQ(Conn->EMP_ID(), QStringLiteral("Ж").repeated(32));
    Conn->SetEMP_ID(QStringLiteral("short"));
    EXPECT_EQ(Conn->EMP_ID(), QStringLiteral("short"));
    EXPECT_FALSE(Conn->Login());
    EXPECT_FALSE(Conn->IsZeroEmployee()); // nobody: key -1
}

// Zero is a real key, so code that asks whether somebody is logged in must compare with -1 and not
// with zero.
TEST_F(ZelLoginTest, TheEmployeeWithKeyZeroIsTheZeroEmployee)
{
    TZelFakeUiScope ui;
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        // The key is written out here, because addEmployee leaves its choice to the database.
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES (EMP_UK, EMP_ID, STAT_ID, EMP_HSH) "
                                         "values (0, 'Zero', 'Действует', :EMP_HSH)"));
        op.Query().ParamByName(QStringLiteral("EMP_HSH")).SetAsString(ZelPasswordDigest(QStringLiteral("z")));
        op.Query().ExecSQL();
        op.Commit();
    }
    ASSERT_TRUE(tryLogin(QStringLiteral("Zero"), QStringLiteral("z")));
    EXPECT_EQ(Conn->EMP_UK(), 0);
    EXPECT_TRUE(Conn->IsZeroEmployee());
}

TEST_F(ZelLoginTest, APasswordSetWithChangePasswordLogsInAndAResetRefuses)
{
    TZelFakeUiScope ui;
    const qint64 key = addEmployee(QStringLiteral("Worker"), QStringLiteral("Действует"), QString());
    // The stored form is empty, so even the matching empty password is refused.
    EXPECT_FALSE(tryLogin(QStringLiteral("Worker"), QString()));

    // Nobody is logged in at this point: the employee is chosen by the key given, not by the
    // connection's current login.
    EXPECT_TRUE(Conn->ChangePassword(QStringLiteral("новый пароль"), key));
    EXPECT_TRUE(tryLogin(QStringLiteral("worker"), QStringLiteral("новый пароль")));
    Conn->SetLogin(false);
    // The beginning of the right password is not enough.
    EXPECT_FALSE(tryLogin(QStringLiteral("worker"), QStringLiteral("новый")));

    // A reset empties the stored form instead of setting a new password, which brings back the
    // refusal seen at the start of the test.
    EXPECT_TRUE(Conn->ResetPassword(key));
    EXPECT_EQ(storedHash(key), QString());
    EXPECT_FALSE(tryLogin(QStringLiteral("worker"), QString()));
}

TEST_F(ZelLoginTest, AFailureWhileRecordingTheLoginLeavesNobodyLoggedIn)
{
    addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // SET TERM changes the script's terminator, so the semicolons inside the trigger do not end
    // the statement early. The trigger refuses every login row, so the right password is given and
    // only the recording fails.
    Db->Run(QStringLiteral("CREATE EXCEPTION NO_LOGIN 'no login today';\n"
                           "SET TERM ^ ;\n"
                           "CREATE TRIGGER REFUSE FOR EMPLOYEES_LOGIN BEFORE INSERT AS BEGIN EXCEPTION NO_LOGIN; END^\n"
                           "SET TERM ; ^\n"));
    TZelFakeUiScope ui;
    // The kernel's step must turn the failure into a box and let no exception through to its
    // caller.
    EXPECT_NO_THROW(tryLogin(QStringLiteral("Admin"), QStringLiteral("secret")));
    EXPECT_FALSE(Conn->Login());
    EXPECT_EQ(Conn->MON_ATTACHMENTS(), -1);
    EXPECT_TRUE(Conn->LoginError().contains(QStringLiteral("no login today"))) << qPrintable(Conn->LoginError());
    // The user is shown the engine's reason, not only the log.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ui->boxes[0].text, Conn->LoginError());
}

TEST_F(ZelLoginTest, TheConnectionRaisesWhyALoginDidNotHappenAndShowsNothing)
{
    addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    TZelFakeUiScope ui;
    // Calls SetLogin directly, without the kernel's step, and hands back a copy of the error
    // raised, or nothing if the login went through.
    auto raised = [&](const QString &password) -> std::optional<TZelLoginError> {
        Conn->SetEMP_ID(QStringLiteral("Admin"));
        Conn->SetEMP_HSH(password);
        try {
            Conn->SetLogin(true);
        } catch (const TZelLoginError &e) {
            return e;
        }
        return std::nullopt;
    };
    const std::optional<TZelLoginError> refused = raised(QStringLiteral("wrong"));
    ASSERT_TRUE(refused.has_value());
    // Refused() separates a wrong name or password from a login that failed for another reason;
    // the second half of the test expects false.
    EXPECT_TRUE(refused->Refused());
    EXPECT_EQ(refused->Message(), rsloginerr);
    EXPECT_FALSE(Conn->Login());

    // Installed only now and followed by the right password, so that the second error comes from
    // recording the login.
    Db->Run(QStringLiteral("CREATE EXCEPTION NO_LOGIN 'no login today';\n"
                           "SET TERM ^ ;\n"
                           "CREATE TRIGGER REFUSE FOR EMPLOYEES_LOGIN BEFORE INSERT AS BEGIN EXCEPTION NO_LOGIN; END^\n"
                           "SET TERM ; ^\n"));
    const std::optional<TZelLoginError> failed = raised(QStringLiteral("secret"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->Refused());
    EXPECT_TRUE(failed->Message().contains(QStringLiteral("no login today"))) << qPrintable(failed->Message());
    EXPECT_EQ(failed->Message(), Conn->LoginError());
    EXPECT_FALSE(Conn->Login());
    // Both errors were raised and no box appeared: showing them is left to the kernel's step.
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(ZelLoginTest, DisconnectingDeletesTheLoginRow)
{
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    ASSERT_TRUE(tryLogin(QStringLiteral("Admin"), QStringLiteral("secret")));
    EXPECT_EQ(loginRows(key), 1);
    // Closed without logging out first, so Close itself has to remove the row. The count below
    // goes through Second(), since Conn can no longer be asked.
    Conn->Close();
    EXPECT_EQ(loginRows(key), 0);
    EXPECT_FALSE(Conn->Login());
}

TEST_F(ZelLoginTest, EmployeeListsAndCardsNeverReadThePasswordHash)
{
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // The list takes no key and the single row does, hence the test for the parameter. With one
    // employee in the table both must return that employee.
    for (const QString &sql : {ZelKernelSql::EmployeeList(), ZelKernelSql::EmployeeRow()}) {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        if (op.Query().ParamNames().contains(QStringLiteral("EMP_UK")))
            op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key);
        op.Query().Open();
        ASSERT_FALSE(op.Query().Eof());
        EXPECT_FALSE(op.Query().HasField(QStringLiteral("EMP_HSH"))) << sql.toStdString();
        // The photo belongs to the single row only; the list must do without it.
        EXPECT_EQ(op.Query().HasField(QStringLiteral("EMP_PHOTO")), sql == ZelKernelSql::EmployeeRow()) << sql.toStdString();
        EXPECT_EQ(op.Query().FieldByName(QStringLiteral("EMP_UK")).AsLargeInt(), key);
    }
}

} // namespace

namespace {

// Login rows as copies that ended without logging out leave them.
class ZelStaleLoginTest : public ZelLoginTest
{
protected:
    // Writes the row without any login, so the connection that wrote it does not know of it and
    // will not delete it on closing. The attachment id is free to choose and need not exist.
    void addLoginRow(qint64 attachment, qint64 empUk)
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) values (:A, :E)"));
        op.Query().ParamByName(QStringLiteral("A")).SetAsLargeInt(attachment);
        op.Query().ParamByName(QStringLiteral("E")).SetAsLargeInt(empUk);
        op.Query().ExecSQL();
        op.Commit();
    }
    // Asks through the connection given, because a test may have closed or replaced Conn by then.
    bool hasLoginRow(TZelConnection &connection, qint64 attachment)
    {
        TZelDbOperation op(&connection, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select count(*) from EMPLOYEES_LOGIN where MON_ATTACH = :A"));
        op.Query().ParamByName(QStringLiteral("A")).SetAsLargeInt(attachment);
        op.Query().Open();
        return op.Query().Fields(0).AsInteger() == 1;
    }
};

} // namespace

TEST_F(ZelStaleLoginTest, ConnectingRemovesRowsOfGoneAttachmentsAndKeepsTheLiveOnes)
{
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // A live copy logged in, and a copy that was killed long ago.
    Second().SetEMP_ID(QStringLiteral("Admin"));
    Second().SetEMP_HSH(QStringLiteral("secret"));
    Second().SetLogin(true);
    ASSERT_TRUE(Second().Login());
    // The id the live row stands under, which the new connection must recognise as still attached.
    const qint64 live = Second().MON_ATTACHMENTS();
    addLoginRow(987654321, key);

    // Connecting is the whole trigger of the clean-up; no further call is made before the rows are
    // looked at.
    auto third = Db->Connect();
    EXPECT_FALSE(hasLoginRow(*third, 987654321));
    EXPECT_TRUE(hasLoginRow(*third, live));
}

TEST_F(ZelStaleLoginTest, ARowLeftUnderTheNewAttachmentsOwnIdGivesWaySoItsLoginSucceeds)
{
    // After a restore the ids begin anew: an old row carries the id the next copy gets. A connect
    // trigger leaves that row under each new attachment's own id, whichever it is, before the
    // connection does anything, and notes the id.
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // The trigger runs inside the new attachment while it connects, so CURRENT_CONNECTION is
    // already the id its login will use.
    Db->Run(QStringLiteral("CREATE TABLE LEFT_ROWS (MON_ATTACH BIGINT);\n"
                           "SET TERM ^ ;\n"
                           "CREATE TRIGGER LEAVE_OWN_ROW ACTIVE ON CONNECT AS BEGIN\n"
                           "  INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) VALUES (CURRENT_CONNECTION, %1);\n"
                           "  INSERT INTO LEFT_ROWS (MON_ATTACH) VALUES (CURRENT_CONNECTION); END^\n"
                           "SET TERM ; ^\n"
                           "COMMIT;\n")
                .arg(key));
    auto copy = Db->Connect();
    const qint64 own = copy->AttachmentId();
    // LEFT_ROWS is the witness. The row in EMPLOYEES_LOGIN may already be gone when Connect
    // returns, so its absence there would not show that it had ever been left.
    ASSERT_EQ(ZelReadInteger(*copy, QStringLiteral("select count(*) from LEFT_ROWS where MON_ATTACH = %1").arg(own)), 1)
        << "no row was left under the attachment's id";
    TZelFakeUiScope ui;
    copy->SetEMP_ID(QStringLiteral("Admin"));
    copy->SetEMP_HSH(QStringLiteral("secret"));
    copy->SetLogin(true);
    EXPECT_TRUE(copy->Login()) << qPrintable(copy->LoginError());
    EXPECT_EQ(copy->MON_ATTACHMENTS(), own);
    EXPECT_TRUE(copy->LoginError().isEmpty());
}

TEST_F(ZelStaleLoginTest, AnAttachmentThatCannotSeeEveryOtherOneStillConnectsAndRemovesNothing)
{
    // Another account sees only its own attachments: one without rights, one with them.
    Db->Run(QStringLiteral("GRANT ALL ON EMPLOYEES_LOGIN TO ALLOWED;\n"
                           "GRANT EXECUTE ON PROCEDURE CLEAN_GONE_LOGINS TO ALLOWED;\n"
                           "GRANT EXECUTE ON FUNCTION ATTACHMENT_GONE TO ALLOWED;\n"));
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    addLoginRow(987654321, key);
    for (const QString &user : {QStringLiteral("VISITOR"), QStringLiteral("ALLOWED")}) {
        // Opened by hand, because the user name has to be set before Open.
        TZelConnection other;
        other.SetDatabaseName(Db->Path());
        other.SetUserName(user);
        ASSERT_NO_THROW(other.Open()) << qPrintable(user);
        // For such an account, not seeing an attachment does not prove that it is gone. The row
        // has to stay, although here no attachment has that id.
        EXPECT_TRUE(hasLoginRow(*Conn, 987654321)) << qPrintable(user);
    }
}

TEST_F(ZelStaleLoginTest, AFailingCleanUpOfAProductTableNeverBlocksAConnection)
{
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // Written before Conn is given up below, since the helper writes through it.
    addLoginRow(987654321, key);
    // A product replaces the procedure while no other copy is connected (a no-wait script
    // cannot alter what other attachments have loaded).
    Conn.reset();
    Db->Run(QStringLiteral("CREATE EXCEPTION BROKEN 'broken clean-up';\n"
                           "SET TERM ^ ;\n"
                           "CREATE OR ALTER PROCEDURE CLEAN_GONE_ATTACHMENTS AS BEGIN EXCEPTION BROKEN; END^\n"
                           "SET TERM ; ^\n"));
    std::unique_ptr<TZelConnection> next;
    // The error of the replaced procedure must be swallowed while connecting, or a broken product
    // table would lock everybody out.
    ASSERT_NO_THROW(next = Db->Connect());
    // The kernel's own rows are cleaned all the same.
    EXPECT_FALSE(hasLoginRow(*next, 987654321));
    EXPECT_EQ(ZelReadInteger(*next, QStringLiteral("select count(*) from EMPLOYEES where EMP_UK = %1").arg(key)), 1);
}

TEST_F(ZelStaleLoginTest, AStaleLoginRowAnotherTransactionHoldsNeverKeepsANewProcessFromConnecting)
{
    const qint64 key = addEmployee(QStringLiteral("Admin"), QStringLiteral("Действует"), QStringLiteral("secret"));
    // A copy whose login row outlives it; while it still runs, another copy takes that row
    // into an open transaction.
    auto ending = Db->Connect();
    const qint64 held = ending->AttachmentId();
    // Added by hand and not by a login, so closing this copy leaves the row behind.
    addLoginRow(held, key);
    QProcess holder;
    // Setting EMP_UK to itself changes no value, but the open transaction now holds the row
    // against other writers.
    holder.start(QStringLiteral(ZEL_DB_PEER),
                 {QStringLiteral("hold"), Db->Path(),
                  QStringLiteral("update EMPLOYEES_LOGIN set EMP_UK = EMP_UK where MON_ATTACH = %1").arg(held)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // The peer's READY is awaited before going on; otherwise the next connection might delete the
    // row before it is held.
    ASSERT_EQ(QString::fromUtf8(holder.readLine()).trimmed(), QStringLiteral("READY"));
    // Only now does the held row become stale. Ended earlier, its attachment would have left it
    // open to removal by the next connection.
    ending.reset();
    addLoginRow(987654321, key);

    // A new program connects (and works) at once; a wait would last as long as the holder.
    QProcess copy;
    // A process of its own, so that a connect that waits can be given a limit and killed instead
    // of hanging the test.
    copy.start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("post"), Db->Path(), QStringLiteral("NOTHING")});
    ASSERT_TRUE(copy.waitForStarted(10000));
    const bool finished = copy.waitForFinished(30000);
    if (!finished) {
        copy.kill();
        copy.waitForFinished(10000);
    }
    EXPECT_TRUE(finished) << "the new process waited on the held login row";
    EXPECT_EQ(QString::fromUtf8(copy.readAllStandardOutput()).trimmed(), QStringLiteral("DONE"));
    // The held row is left for a later pass; the free one went.
    EXPECT_TRUE(hasLoginRow(*Conn, held));
    EXPECT_FALSE(hasLoginRow(*Conn, 987654321));

    // The end of its input lets the holder finish. Once its transaction is over, the next
    // connection can remove the row it had to pass over.
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    auto later = Db->Connect();
    EXPECT_FALSE(hasLoginRow(*later, held));
}
