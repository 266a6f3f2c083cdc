// A package changes what other running copies use: the procedures every copy runs when it
// connects and when it ends, a trigger of a table they wrote, a table they read, rows they hold.
// The copies work beside the update utility, as colleagues' copies do while one of them updates.
#include "tests/updater/ZelUpdFixture.h"

#include "data/ZelDataPeer.h"
#include "support/ZelWarningCapture.h"

namespace {

const QString kFailed = QString::fromUtf8(" - ошибка установки!");


// What a running copy does: it connects (and so runs the clean-up procedures), takes an edit
// lock (the lock table's triggers and their procedures) and reads a table of its own.
const QString kCopyWork = QStringLiteral(
    "CREATE TABLE NOTES (ID INTEGER);\n"
    "INSERT INTO NOTES (ID) VALUES (1);\n"
    "SELECT COUNT(*) FROM NOTES;\n"
    "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Технологический процесс', 1);\n"
    "INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (NULL, 'ТП', 'ТП-1', 'Процесс');\n"
    "INSERT INTO DOC_EDIT (DOC_UK) SELECT DOC_UK FROM DOC;\n");

// The package: every object above, made again as it is.
const QByteArray kPackage =
    "SET TERM ^ ;\n"
    "CREATE OR ALTER PROCEDURE CLEAN_GONE_LOGINS\n"
    "AS\n"
    "  DECLARE A BIGINT;\n"
    "BEGIN\n"
    "  FOR SELECT L.MON_ATTACH FROM EMPLOYEES_LOGIN L WHERE ATTACHMENT_GONE(L.MON_ATTACH) = 1 INTO :A DO\n"
    "  BEGIN\n"
    "    DELETE FROM EMPLOYEES_LOGIN L WHERE L.MON_ATTACH = :A;\n"
    "    WHEN ANY DO BEGIN END\n"
    "  END\n"
    "END^\n"
    "CREATE OR ALTER PROCEDURE ZEL_CLEAN_OWN_ATTACHMENT\n"
    "AS\n"
    "BEGIN\n"
    "  BEGIN\n"
    "    DELETE FROM DOC_EDIT WHERE MON_ATTACH = CURRENT_CONNECTION;\n"
    "    DELETE FROM DOC_OPEN WHERE MON_ATTACH = CURRENT_CONNECTION;\n"
    "    DELETE FROM OBJ_EDIT WHERE MON_ATTACH = CURRENT_CONNECTION;\n"
    "    DELETE FROM OBJ_OPEN WHERE MON_ATTACH = CURRENT_CONNECTION;\n"
    "    DELETE FROM WAREHOUSE_LOCK WHERE MON_ATTACH = CURRENT_CONNECTION;\n"
    "    WHEN ANY DO BEGIN END\n"
    "  END\n"
    "END^\n"
    "CREATE OR ALTER TRIGGER DOC_EDIT_BI FOR DOC_EDIT ACTIVE BEFORE INSERT POSITION 0 AS\n"
    "BEGIN\n"
    "  EXECUTE PROCEDURE ZEL_CHECK_EDIT_FREE ('DOC', NEW.DOC_UK);\n"
    "  NEW.DT_ID = (SELECT D.DT_ID FROM DOC D WHERE D.DOC_UK = NEW.DOC_UK);\n"
    "  EXECUTE PROCEDURE ZEL_HOLDER_STAMP RETURNING_VALUES NEW.MON_ATTACH, NEW.MON_USER, NEW.DT_LOCK, NEW.EMP_UK;\n"
    "END^\n"
    "SET TERM ; ^\n"
    "COMMIT;\n"
    "RECREATE TABLE NOTES (ID INTEGER, TEXT_ VARCHAR(10));\n"
    "COMMIT;\n";

class PackageInUse : public ZelUpdTest
{
protected:
    // The package of the given script and its record, the only one listed.
    void Publish(const QByteArray &script)
    {
        WritePackage("p1.zip", {{"upd.sql", script + RecordScript()}}, false);
        WriteList("p1.zip\n");
    }
    // What a copy left behind in the status line that is not ours: the engine's own words.
    static bool ShowsEngineText(const QStringList &statuses)
    {
        for (const char *word : {"lock", "conflict", "in use", "time-out", "metadata"})
            if (statuses.join('|').contains(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        return false;
    }
};

} // namespace

// One copy did its work and sits idle; others are running, at that moment, the procedures every
// copy runs when it connects and when it ends (their statements open). The package applies: the
// copies let go of what it changes as soon as the engine asks them to.
TEST_F(PackageInUse, AppliesWhileOtherCopiesUseWhatItChanges)
{
    TZelDataPeer idle(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("keep"), databaseFile(), kCopyWork});
    ASSERT_EQ(idle.ReadLine(30000), QStringLiteral("READY"));
    TZelDataPeer connecting(QStringLiteral(ZEL_DB_PEER),
                            {QStringLiteral("hold"), databaseFile(), QStringLiteral("execute procedure CLEAN_GONE_LOGINS")});
    ASSERT_EQ(connecting.ReadLine(30000), QStringLiteral("READY"));
    TZelDataPeer ending(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("hold"), databaseFile(),
                                                      QStringLiteral("execute procedure ZEL_CLEAN_OWN_ATTACHMENT")});
    ASSERT_EQ(ending.ReadLine(30000), QStringLiteral("READY"));

    Publish(kPackage);
    Run();
    EXPECT_FALSE(statuses.join('|').contains(kFailed)) << statuses.join('|').toStdString();
    EXPECT_EQ(Recorded(), QStringList{"p1.zip"});
    auto connection = TZelTestDatabase::ConnectTo(databaseFile());
    EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select count(*) from RDB$RELATION_FIELDS "
                                                         "where RDB$RELATION_NAME = 'NOTES' and RDB$FIELD_NAME = 'TEXT_'")),
              1);
    connection.reset();
    // The copies go on and end through the new procedures; the idle one's edit lock goes with it.
    for (TZelDataPeer *copy : {&connecting, &ending}) {
        copy->Process().write("COMMIT\n");
        EXPECT_EQ(copy->ReadLine(30000), QStringLiteral("COMMITTED"));
        EXPECT_TRUE(copy->Finish());
    }
    EXPECT_TRUE(idle.Finish());
    connection = TZelTestDatabase::ConnectTo(databaseFile());
    EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select count(*) from DOC_EDIT")), 0);
}

// A copy that is running what the package changes at that moment (its statement open): the
// utility says what it waits for, in its own words, and the package applies once the copy let
// go. The copy lets go only when told to, after the utility said it waits.
TEST_F(PackageInUse, WaitsSayingWhatForWhileAnotherCopyRunsWhatItChangesThenApplies)
{
    RunSql(QStringLiteral("CREATE TABLE NOTES (ID INTEGER);\nINSERT INTO NOTES (ID) VALUES (1);\n"
                          "INSERT INTO APP (APP_ID, APP_NAME) VALUES ('ORVA', 'ОРВА');\nCOMMIT;\n"));
    struct Case
    {
        const char *use;
        QByteArray package;
        const char *waiting;
        const char *check; // 1 once the package applied
    } cases[] = {
        {"select count(*) from NOTES", "RECREATE TABLE NOTES (ID INTEGER, TEXT_ VARCHAR(10));\n",
         "Ожидание (1 из 30): занята таблица \"NOTES\"",
         "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'NOTES' and RDB$FIELD_NAME = 'TEXT_'"},
        {"update APP set APP_NAME = APP_NAME", "UPDATE APP SET APP_NAME = 'Обновлено';\n",
         "Ожидание (1 из 30): заняты записи таблицы \"APP\"", "select count(*) from APP where APP_NAME = 'Обновлено'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.use);
        statuses.clear();
        RunSql(QStringLiteral("DELETE FROM UPDATES;\nCOMMIT;\n"));
        TZelDataPeer copy(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("hold"), databaseFile(), QString::fromUtf8(c.use)});
        ASSERT_EQ(copy.ReadLine(30000), QStringLiteral("READY"));
        Publish(c.package);
        auto kernel = NewKernel();
        kernel->ScriptLockWait = {1, 30};
        QObject::connect(kernel->Form, &TZelOrvaUpdForm::StatusShown, [&copy](const QString &status) {
            if (status.startsWith(QString::fromUtf8("Ожидание")) && copy.Process().state() == QProcess::Running) {
                copy.Process().write("ROLLBACK\n");
                copy.Process().waitForBytesWritten(10000);
            }
        });
        Run(*kernel);
        EXPECT_TRUE(statuses.contains(QString::fromUtf8(c.waiting))) << statuses.join('|').toStdString();
        EXPECT_FALSE(statuses.join('|').contains(kFailed)) << statuses.join('|').toStdString();
        EXPECT_FALSE(ShowsEngineText(statuses)) << statuses.join('|').toStdString();
        EXPECT_EQ(Recorded(), QStringList{"p1.zip"});
        auto connection = TZelTestDatabase::ConnectTo(databaseFile());
        EXPECT_EQ(ZelReadInteger(*connection, QString::fromUtf8(c.check)), 1);
        // The copy let go and ended on its own.
        copy.Process().waitForFinished(30000);
        EXPECT_EQ(copy.Process().state(), QProcess::NotRunning);
        EXPECT_EQ(copy.Process().exitCode(), 0);
    }
}

// A copy that keeps running it: the utility tries within its bound, then fails the package in
// its own words; the package stays unrecorded, and the next run, once the copy is gone,
// installs it.
TEST_F(PackageInUse, GivesUpWithinItsBoundInItsOwnWordsAndTheNextRunInstalls)
{
    RunSql(QStringLiteral("CREATE TABLE NOTES (ID INTEGER);\nCOMMIT;\n"));
    TZelDataPeer copy(QStringLiteral(ZEL_DB_PEER),
                      {QStringLiteral("hold"), databaseFile(), QStringLiteral("insert into NOTES (ID) values (1)")});
    ASSERT_EQ(copy.ReadLine(30000), QStringLiteral("READY"));
    Publish("RECREATE TABLE NOTES (ID INTEGER, TEXT_ VARCHAR(10));\n");
    auto kernel = NewKernel();
    kernel->ScriptLockWait = {1, 3};
    QStringList log;
    {
        const TZelWarningCapture capture;
        Run(*kernel);
        log = TZelWarningCapture::Lines();
    }
    const QString waiting = QString::fromUtf8("Ожидание (%1 из 3): занята таблица \"NOTES\"");
    EXPECT_EQ(statuses.filter(QString::fromUtf8("Ожидание")), (QStringList{waiting.arg(1), waiting.arg(2)}));
    // The user and the log are told what was held, in their words; the engine's own text only
    // follows in the log.
    const QString held =
        QString::fromUtf8("Другая копия программы держит то, что меняет скрипт: занята таблица \"NOTES\" (попыток: 3).");
    EXPECT_TRUE(statuses.contains(QString::fromUtf8("p1.zip - ошибка установки! ") + held))
        << statuses.join('|').toStdString();
    EXPECT_FALSE(ShowsEngineText(statuses)) << statuses.join('|').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("p1.zip: ") + held).size(), 1) << log.join('|').toStdString();
    EXPECT_TRUE(Recorded().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("upd.inst")));

    copy.Kill();
    statuses.clear();
    Run();
    EXPECT_FALSE(statuses.join('|').contains(kFailed)) << statuses.join('|').toStdString();
    EXPECT_EQ(Recorded(), QStringList{"p1.zip"});
}

// A package whose statements since its last commit stepped a sequence meets a row another copy
// holds. Running them again would step it twice (the rows would get 102 where a run without
// waiting gives 101): the package fails at once, saying what was held and why it is not tried
// again, nothing of it stays recorded, and the next run, once the copy let go, installs it exactly.
TEST_F(PackageInUse, APackageWhoseStatementsOutliveARollbackIsNotRunAgain)
{
    RunSql(QStringLiteral("CREATE TABLE NOTES (ID INTEGER);\nCREATE SEQUENCE NOTE_NO;\n"
                          "INSERT INTO APP (APP_ID, APP_NAME) VALUES ('ORVA', 'ОРВА');\nCOMMIT;\n"));
    TZelDataPeer copy(QStringLiteral(ZEL_DB_PEER),
                      {QStringLiteral("hold"), databaseFile(), QStringLiteral("update APP set APP_NAME = APP_NAME")});
    ASSERT_EQ(copy.ReadLine(30000), QStringLiteral("READY"));
    Publish("ALTER SEQUENCE NOTE_NO RESTART WITH 100;\n"
            "INSERT INTO NOTES (ID) VALUES (NEXT VALUE FOR NOTE_NO);\n"
            "UPDATE APP SET APP_NAME = 'Обновлено';\n");
    auto kernel = NewKernel();
    kernel->ScriptLockWait = {1, 30};
    QStringList log;
    {
        const TZelWarningCapture capture;
        Run(*kernel);
        log = TZelWarningCapture::Lines();
    }
    const QString held = QString::fromUtf8(
        "Другая копия программы держит то, что меняет скрипт: заняты записи таблицы \"APP\". Повторить нельзя: "
        "строка 2 скрипта меняет последовательность или пишет в автономной транзакции, а откат этого не отменяет.");
    EXPECT_TRUE(statuses.filter(QString::fromUtf8("Ожидание")).isEmpty()) << statuses.join('|').toStdString();
    EXPECT_TRUE(statuses.contains(QString::fromUtf8("p1.zip - ошибка установки! ") + held))
        << statuses.join('|').toStdString();
    EXPECT_FALSE(ShowsEngineText(statuses)) << statuses.join('|').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("p1.zip: ") + held).size(), 1) << log.join('|').toStdString();
    EXPECT_TRUE(Recorded().isEmpty());
    {
        auto connection = TZelTestDatabase::ConnectTo(databaseFile());
        EXPECT_EQ(ZelReadInteger(*connection, QStringLiteral("select count(*) from NOTES")), 0);
    }

    copy.Process().write("ROLLBACK\n");
    copy.Process().waitForFinished(30000);
    statuses.clear();
    Run();
    EXPECT_FALSE(statuses.join('|').contains(kFailed)) << statuses.join('|').toStdString();
    EXPECT_EQ(Recorded(), QStringList{"p1.zip"});
    auto connection = TZelTestDatabase::ConnectTo(databaseFile());
    EXPECT_EQ(ZelReadText(*connection, QStringLiteral("select list(ID) from NOTES")), QStringLiteral("101"));
}
