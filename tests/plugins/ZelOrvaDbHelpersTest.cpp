// The document, object and warehouse helpers as a plug-in built from the public headers uses
// them, on a real database, with keys above 2^31; the warehouse lock against another process.
#include "plugins/ZelOrvaWarehouse.h"

#include "ZelPluginFixture.h"
#include "foundation/ZelConf.h"
#include "kernel/ZelConnect.h"

#include <QLocale>
#include <QProcess>
#include <functional>

namespace {

// Each key exceeds 4294967295, so a helper that cut one to 32 bits would turn 5000000001 into
// 705032705 and miss its row. SetUp repeats the same numbers as literals in its SQL, so a change
// here has to be made there too.
constexpr qint64 kDocKey = 5000000001LL, kObjKey = 5000000003LL, kCellKey = 5000000009LL;

// The fake user interface, with a hook on every sleep of the lock wait.
class TSleepHookUi : public TZelFakeUi
{
public:
    // The counter is raised before the hook is called, so the first sleep passes 1 and sleeps
    // already holds that number while the hook runs. With no hook set, the counter stays at 0 and
    // the base class alone handles the call.
    void Sleep(int milliseconds) override
    {
        TZelFakeUi::Sleep(milliseconds);
        if (onSleep)
            onSleep(++sleeps);
    }
    std::function<void(int)> onSleep;
    int sleeps = 0;
};

// Gives a test a database with known rows and the sample library loaded into the kernel. A test
// clicks a plug-in action through Run or Move, compares the log lines they return, and then reads
// the tables back through Count and Text, which use the kernel's connection outside the plug-in's
// own calls. PLUGIN_NOTES stands for work the plug-in does itself, apart from the helpers.
class PluginHelpers : public TZelPluginDbTest
{
protected:
    void SetUp() override
    {
        TZelPluginDbTest::SetUp();
        // The statements run in list order, each committed by Exec, so a row can refer to those
        // above it: types and attributes come before their links, and the object comes before its
        // second unit. IS_CUSTOM is 1 for D2 alone, which the selection of document attributes
        // depends on. The ratio 0.5 of 'КГ' returns in the ObjHelpers log line.
        for (const char *sql : {
                 "create table PLUGIN_NOTES (NOTE_UK bigint, NOTE_TEXT varchar(200), NOTE_NUM double precision, "
                 "NOTE_TIME timestamp, NOTE_NULL timestamp)",
                 "insert into DOC_TYPES (DT_ID, DT_NAME) values ('ТП', 'Техпроцесс')",
                 "insert into ATTRS (ATTR_ID, ATTR_NAME) values ('D1', 'Первый')",
                 "insert into ATTRS (ATTR_ID, ATTR_NAME) values ('D2', 'Свой')",
                 "insert into ATTRS (ATTR_ID, ATTR_NAME) values ('D3', 'Третий')",
                 "insert into DOC_TYPES_ATTRS (DT_ID, ATTR_ID, IS_CUSTOM) values ('ТП', 'D1', 0)",
                 "insert into DOC_TYPES_ATTRS (DT_ID, ATTR_ID, IS_CUSTOM) values ('ТП', 'D2', 1)",
                 "insert into DOC_TYPES_ATTRS (DT_ID, ATTR_ID, IS_CUSTOM) values ('ТП', 'D3', 0)",
                 "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (5000000001, 'ТП', 'Д-1', 'Большой ключ')",
                 "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (7, 'ТП', 'Д-2', 'Малый ключ')",
                 "insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ДЕТ', 'Деталь')",
                 "insert into REF_OKEI (OKEI_ID, OKEI_CODE) values ('ШТ', 796)",
                 "insert into REF_OKEI (OKEI_ID, OKEI_CODE) values ('КГ', 166)",
                 "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) values (5000000003, 'ДЕТ', 'ВАЛ-1', 'Вал', 'ШТ')",
                 "insert into OBJ_OKEI (OBJ_UK, OT_ID, OKEI_ID, OKEI_RATIO) values (5000000003, 'ДЕТ', 'КГ', 0.5)",
                 "insert into REF_DEP (DEP_ID, DEP_NAME) values ('01', 'Склад')",
                 "insert into REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) values ('01', '01', 'Участок')",
                 "insert into REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID) "
                 "values (5000000009, '01', '01', 'A', '1')",
                 // Derived record-item keys beyond 32 bits too.
                 "alter sequence SEQ_REC_ITEMS restart with 4294967300"})
            Exec(QString::fromUtf8(sql));
        // The library has to be in place before LoadLibraries looks for it. Exactly one is
        // expected; with none loaded, the later clicks would have nothing to run.
        Put(QStringLiteral("sampledb"), QStringLiteral("Plugins/db.so"));
        kernel->LoadLibraries();
        ASSERT_EQ(kernel->GetLibraries().size(), 1u);
        // The action names that the tests click through Run and Move are all listed here. A test
        // for a further action needs its name added.
        Allow({QStringLiteral("DocRecords"), QStringLiteral("DocAttrs"), QStringLiteral("ObjHelpers"),
               QStringLiteral("WhCells"), QStringLiteral("WhMove"), QStringLiteral("WhMoveEx"),
               QStringLiteral("WhMoveNoCommit"), QStringLiteral("WhBadUnit"), QStringLiteral("WhForeignQuery")});
    }
    // Commits at once, so the change is visible to the plug-in's own transactions and to a peer
    // process on the same file.
    void Exec(const QString &sql)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Writing);
        op.Query().SetSQL(sql);
        op.Query().ExecSQL();
        op.Commit();
    }
    int Count(const QString &sql) { return ZelReadInteger(*kernel->Connection(), sql); }
    // Reads the first column of the first row. The marker for no row keeps a missing record apart
    // from one that holds an empty text.
    QString Text(const QString &sql)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        return op.Query().Eof() ? QStringLiteral("<none>") : op.Query().Fields(0).AsString();
    }
    // The log is cleared before the click, so the result holds the lines of this action alone. The
    // message boxes are not cleared, so one left by an earlier click in the same test fails the
    // check here as well. The interface pointer keeps the item alive until the log has been read.
    QStringList Run(const QString &action, const QString &type, qint64 key, int kind)
    {
        ClearLog();
        TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind(kind), key, 0, type}));
        Click(0, action, item.get());
        EXPECT_TRUE(ui->boxes.isEmpty()) << qPrintable(Boxes().join(u'\n'));
        return Log();
    }
    QStringList Move(const QString &action) { return Run(action, QStringLiteral("ДЕТ"), kObjKey, zokObject); }
    // The setting is in seconds, while LockWaitMs answers in milliseconds: 1 here becomes 1000 ms
    // of waiting.
    void SetLockWait(int seconds)
    {
        kernel->Config()->WriteInteger(QLatin1String(ZelOrva_::TZelWarehouse::LockWaitSection),
                                       QLatin1String(ZelOrva_::TZelWarehouse::LockWaitKey), seconds);
    }
    // Another running copy on the same database file, holding a lock row of the object.
    void StartPeer(QProcess &peer, const QString &command, const QString &sql)
    {
        peer.start(QStringLiteral(ZEL_DB_PEER), {command, dir.filePath(QStringLiteral("Database/ORVA.FDB")), sql});
        ASSERT_TRUE(peer.waitForStarted(10000));
        // Data can arrive in pieces, so the loop goes on until a complete line is there. The test
        // continues only after the peer has reported READY, which puts the peer's lock row ahead
        // of the click that has to meet it.
        while (!peer.canReadLine())
            ASSERT_TRUE(peer.waitForReadyRead(10000)) << "the peer did not answer";
        ASSERT_EQ(QString::fromUtf8(peer.readLine()).trimmed(), QStringLiteral("READY"));
    }
    // The newline and the closed input both tell the peer to end. Waiting for its exit means that
    // its database connection has gone when this returns, so a test can count the lock rows
    // straight afterwards.
    static void StopPeer(QProcess &peer)
    {
        peer.write("\n");
        peer.closeWriteChannel();
        EXPECT_TRUE(peer.waitForFinished(10000));
    }
    int Movements() { return Count(QStringLiteral("select count(*) from WAREHOUSE_DOCS")); }
    int Locks() { return Count(QStringLiteral("select count(*) from WAREHOUSE_LOCK")); }
    // The plug-in writes row 42 itself, outside the helpers. Its count shows whether the plug-in's
    // own work survived what the movement did with the transaction.
    int Notes() { return Count(QStringLiteral("select count(*) from PLUGIN_NOTES where NOTE_UK = 42")); }
};

QString Repeat(const QString &part, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += part;
    return s;
}

} // namespace

TEST_F(PluginHelpers, RecordsAttributesAndItemsWithLargeAndSmallDocumentKeys)
{
    // The same expectations run for a key beyond 32 bits and for 7, so a helper that handles just
    // one width fails in one of the two rounds.
    for (const qint64 key : {kDocKey, qint64(7)}) {
        SCOPED_TRACE(key);
        const QStringList log = Run(QStringLiteral("DocRecords"), QStringLiteral("ТП"), key, zokDocument);
        // The item naming a known object got its derived row, whose key is found again.
        const QString itemKey = Text(QStringLiteral("select REC_ITEM_UK from DOC_RECS_ITEMS_OBJ where DOC_UK = %1 and "
                                                    "REC_ID = 1 and ITEM_ID = 1").arg(key));
        EXPECT_GT(itemKey.toLongLong(), 4294967295LL);
        EXPECT_EQ(log, (QStringList{QStringLiteral("Неизвестный тип объекта"),
                                    QStringLiteral("doc True True True True 1 0 found %1 3 missing 0 commit True").arg(itemKey)}));

        const QString where = QStringLiteral(" where DOC_UK = %1").arg(key);
        // 150 code points, the character outside the basic plane kept whole.
        EXPECT_EQ(Text(QStringLiteral("select ATTR_VALUE from DOC_RECS_ATTRS") + where + QStringLiteral(" and ATTR_ID = 'A1'")),
                  Repeat(QStringLiteral("Ж"), 149) + QString::fromUcs4(U"\U0001D538"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ATTRS") + where + QStringLiteral(" and ATTR_ID = 'A2'")), 0);
        EXPECT_EQ(Text(QStringLiteral("select MODE_ID || '/' || X_ID from DOC_RECS_ITEMS") + where), QStringLiteral("OBJECT/ВАЛ-1"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS") + where), 1); // kind 3 wrote nothing
        // Document attributes are stored as given: empty kept, long not cut.
        EXPECT_EQ(Text(QStringLiteral("select '[' || ATTR_VALUE || ']' from DOC_ATTRS") + where +
                       QStringLiteral(" and ATTR_ID = 'D1'")),
                  QStringLiteral("[]"));
        // 200 letters go in and 200 come out, where the record attribute above holds 150 code
        // points. The two kinds of attribute follow different rules on length.
        EXPECT_EQ(Text(QStringLiteral("select ATTR_VALUE from DOC_ATTRS") + where + QStringLiteral(" and ATTR_ID = 'D2'")),
                  Repeat(QStringLiteral("Ж"), 200));
    }
    // Checked after both rounds: whatever transactions and queries the plug-in took from the
    // kernel's connection have been given back by the time its action returns.
    EXPECT_EQ(kernel->Connection()->TransactionCount(), 0);
    EXPECT_EQ(kernel->Connection()->QueryCount(), 0);
}

TEST_F(PluginHelpers, FailuresAreLoggedAndAnsweredFalseOrZero)
{
    // No such document: the inserts are refused by the database, the delete of nothing succeeds.
    const QStringList log = Run(QStringLiteral("DocRecords"), QStringLiteral("ТП"), 999, zokDocument);
    ASSERT_FALSE(log.isEmpty());
    // A prefix is compared, because the end of the line reports the commit, which this test leaves
    // open. The third False is followed by True for the delete, and the keys that could not be
    // made come back as 0.
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("doc False False False True 0 0 found 0 3 missing 0")))
        << qPrintable(log.join(u'\n'));
    // Three operations answer False, and the plug-in adds its own summary line, which makes at
    // least 3 + 1 = 4 lines.
    EXPECT_GE(log.size(), 4) << "each refusal is logged";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ITEMS")), 0);
}

TEST_F(PluginHelpers, SelectedDocumentAttributesAreTheTypesNotCustomOnesAndDeletingRecordsKeepsTheirAttributes)
{
    Run(QStringLiteral("DocRecords"), QStringLiteral("ТП"), kDocKey, zokDocument);
    // DocRecords stores D1 and D2 but not D3, so D3 is added by hand. That gives the selection two
    // ordinary attributes to return and the custom D2 to leave out.
    Exec(QStringLiteral("insert into DOC_ATTRS (DOC_UK, DT_ID, ATTR_ID, ATTR_VALUE) values (5000000001, 'ТП', 'D3', 'три')"));
    const QStringList log = Run(QStringLiteral("DocAttrs"), QStringLiteral("ТП"), kDocKey, zokDocument);
    ASSERT_EQ(log.size(), 1) << qPrintable(log.join(u'\n'));
    QStringList words = log[0].split(u' ');
    ASSERT_EQ(words.size(), 6) << qPrintable(log[0]);
    // The order in which the attributes are selected is not part of the rule, so words 1 and 2 are
    // sorted before the comparison. The size check above keeps both iterators within the list.
    std::sort(words.begin() + 1, words.begin() + 3);
    EXPECT_EQ(words, (QStringList{QStringLiteral("attrs"), QStringLiteral("D1="), QStringLiteral("D3=три"),
                                  QStringLiteral("delete"), QStringLiteral("True"), QStringLiteral("True")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS")), 0);
    // The record rows are gone while the A1 row that DocRecords stored remains. A2 had left no
    // row, hence 1 and not 2.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_RECS_ATTRS")), 1);
}

TEST_F(PluginHelpers, UnitRatiosAndNewObjects)
{
    const QStringList log = Run(QStringLiteral("ObjHelpers"), QStringLiteral("ДЕТ"), 0, zokObject);
    ASSERT_EQ(log.size(), 1) << qPrintable(log.join(u'\n'));
    // The new key comes from the database and is then looked for in the log line, so the test
    // checks that the helper returned the key of the row it really inserted.
    const QString added = Text(QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = 'НОВ-1'"));
    EXPECT_EQ(log[0], QStringLiteral("obj 0.5 0 0 add ok %1 3 bad fail").arg(added));
    // In SQL, joining a null gives null for the whole text, so coalesce is needed for the one
    // column expected to be null. Without it the other columns could not be compared.
    EXPECT_EQ(Text(QStringLiteral("select OT_ID || '/' || OBJ_NAME || '/' || OKEI_ID || '/' || PUR_ID || '/' || "
                                  "coalesce(OKPD_II_ID, 'null') || '/' || IS_DELETED from OBJ where OBJ_UK = %1").arg(added)),
              QStringLiteral("ДЕТ/Новая деталь/ШТ/1/null/0"));
}

TEST_F(PluginHelpers, CellChecksAndSixtyFourBitCellKeys)
{
    EXPECT_EQ(Run(QStringLiteral("WhCells"), QStringLiteral("ДЕТ"), 0, zokObject),
              QStringList{QStringLiteral("cells True False True False True False %1 3 0").arg(kCellKey)});
}

TEST_F(PluginHelpers, AMovementBindsDotDecimalsLeavesTheNumberFormatAloneAndRemovesItsLock)
{
    const QLocale previous;
    // The Russian format writes 1.5 as "1,5". Under it the movement must still store 1.5 and 2.25,
    // and the format must be unchanged afterwards. The default is shared by the whole process, so
    // the earlier one is put back for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(Move(QStringLiteral("WhMove")), QStringList{QStringLiteral("move ok True commit True")});
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    QLocale::setDefault(previous);
    EXPECT_EQ(Text(QStringLiteral("select OBJ_UK || '/' || OT_ID || '/' || CELL_UK || '/' || REC_ITEM_UK || '/' || "
                                  "OKEI_ID || '/' || WH_MOVE_MODE || '/' || WH_MOVE_TYPE || '/' || coalesce(ORD_ID, 'null') "
                                  "from WAREHOUSE_DOCS where WH_MOVE_CNT_IN = 1.5 and WH_MOVE_PRICE = 2.25")),
              QStringLiteral("5000000003/ДЕТ/5000000009/6000000007/ШТ/1/2/null"));
    EXPECT_EQ(Locks(), 0);
    EXPECT_EQ(Notes(), 1);

    EXPECT_EQ(Move(QStringLiteral("WhMoveEx")), QStringList{QStringLiteral("move ok True commit True")});
    // The first movement has a null ORD_ID, so the condition leaves just the second one. The text
    // holds four columns, not five: the last value is "Д/1" with its own slash.
    EXPECT_EQ(Text(QStringLiteral("select ORD_ID || '/' || ACC_ID || '/' || INV_NO || '/' || DECL_REG_NO from WAREHOUSE_DOCS "
                                  "where ORD_ID is not null")),
              QStringLiteral("З-1/С-2/123/Д/1"));
    EXPECT_EQ(Locks(), 0);
    EXPECT_EQ(ui->slept, 0); // nobody held the object
}

TEST_F(PluginHelpers, TakingTheLockCommitsThePluginsEarlierWork)
{
    // The plug-in releases its transaction without a commit: what it wrote before the movement
    // went with the lock row.
    EXPECT_EQ(Move(QStringLiteral("WhMoveNoCommit")), QStringList{QStringLiteral("move ok True commit ")});
    EXPECT_EQ(Notes(), 1);
    // The movement is stored although the plug-in commits nothing, so the helper itself commits it
    // before it answers.
    EXPECT_EQ(Movements(), 1);
    EXPECT_EQ(Locks(), 0);
}

TEST_F(PluginHelpers, AFailedInsertIsLoggedAndAnsweredFalseAndTheLockStillGoes)
{
    const QStringList log = Move(QStringLiteral("WhBadUnit"));
    ASSERT_GE(log.size(), 2) << qPrintable(log.join(u'\n'));
    // The server's message, and nothing more: the unlock went without an error.
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("violation of FOREIGN KEY constraint \"FK_WAREHOUSE_DOCS_OKEI\"")))
        << qPrintable(log.join(u'\n'));
    // A failed unlock would log a second error, so exactly one violation also tells that the lock
    // row was removed in the normal way.
    EXPECT_EQ(log.filter(QStringLiteral("violation")).size(), 1);
    EXPECT_EQ(log.last(), QStringLiteral("move ok False commit True"));
    EXPECT_EQ(Movements(), 0);
    EXPECT_EQ(Locks(), 0);
    EXPECT_EQ(Notes(), 1);
}

TEST_F(PluginHelpers, ALockStepThatFailsLeavesNoLockRowBehindForThePluginsCommit)
{
    // The first commit of this attachment is refused: the one that would publish the lock row.
    Exec(QStringLiteral("create exception PLUGIN_COMMIT_REFUSED 'commit refused by test'"));
    // The flag is kept per attachment and is not yet set when this statement commits, so creating
    // the trigger does not set it off. The trigger turns the flag to '0' before raising, and such
    // a variable survives the refusal, so the next commit passes. The flag is set below through a
    // read and not through Exec, whose own commit would use up the single refusal.
    Exec(QStringLiteral("create trigger PLUGIN_COMMIT_ONCE on transaction commit as declare done integer; begin "
                        "if (rdb$get_context('USER_SESSION', 'FAIL_COMMIT_ONCE') = '1') then begin "
                        "done = rdb$set_context('USER_SESSION', 'FAIL_COMMIT_ONCE', '0'); "
                        "exception PLUGIN_COMMIT_REFUSED; end end"));
    // The kernel's connection is the plug-in's attachment too.
    ASSERT_EQ(ZelReadInteger(*kernel->Connection(), QStringLiteral("select rdb$set_context('USER_SESSION', "
                                                                   "'FAIL_COMMIT_ONCE', '1') from rdb$database")),
              0);
    const QStringList log = Move(QStringLiteral("WhMove"));
    ASSERT_GE(log.size(), 2) << qPrintable(log.join(u'\n'));
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("commit refused by test"))) << qPrintable(log.join(u'\n'));
    EXPECT_EQ(log.last(), QStringLiteral("move ok False commit True"));
    EXPECT_EQ(ui->slept, 0); // not retried: nobody else holds the object
    EXPECT_EQ(Notes(), 1);   // the plug-in's own commit went through with its work
    EXPECT_EQ(Locks(), 0);
    EXPECT_EQ(Movements(), 0);
}

TEST_F(PluginHelpers, AMovementOnAQueryOfAnotherTransactionIsRefusedBeforeAnythingIsWritten)
{
    const QStringList log = Move(QStringLiteral("WhForeignQuery"));
    // Two lines: the reason for the refusal, then the plug-in's summary. The text of the first is
    // not fixed here, only that there is one.
    ASSERT_EQ(log.size(), 2) << qPrintable(log.join(u'\n'));
    EXPECT_EQ(log[1], QStringLiteral("foreign ok False"));
    EXPECT_EQ(Movements(), 0);
    EXPECT_EQ(Locks(), 0);
}

TEST_F(PluginHelpers, AMovementWaitsForAnotherCopysLockRowThenInserts)
{
    QProcess peer;
    StartPeer(peer, QStringLiteral("keep"),
              QStringLiteral("INSERT INTO WAREHOUSE_LOCK (OBJ_UK, OT_ID) VALUES (%1, 'ДЕТ');\nCOMMIT;\n").arg(kObjKey));
    auto hook = std::make_unique<TSleepHookUi>();
    // SetZelUi takes ownership of the hook, so this plain pointer is the way to reach it
    // afterwards. It stays valid until the earlier interface is put back.
    TSleepHookUi *sleeps = hook.get();
    // The other copy ends after the third wait; its disconnect removes its lock row.
    sleeps->onSleep = [&](int n) {
        if (n == 3)
            StopPeer(peer);
    };
    std::unique_ptr<TZelUiServices> previous = SetZelUi(std::move(hook));
    const QStringList log = Move(QStringLiteral("WhMove"));
    // The count is copied out first, because the next line destroys the object that holds it.
    const int waits = sleeps->sleeps;
    SetZelUi(std::move(previous)); // frees the hook
    EXPECT_EQ(log, QStringList{QStringLiteral("move ok True commit True")});
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(Movements(), 1);
    EXPECT_EQ(Locks(), 0);
}

TEST_F(PluginHelpers, TheLockWaitIsBoundedAndKeepsThePluginsWork)
{
    SetLockWait(1);
    // A committed lock row, and one not committed yet: the key refuses ours, which means "held".
    struct Case { const char *command, *sql; };
    // In both cases the other row blocks ours by its key. With "keep" it is committed and visible;
    // with "hold" its transaction is still open. The outcome must be the same.
    for (const Case &c : {Case{"keep", "INSERT INTO WAREHOUSE_LOCK (OBJ_UK, OT_ID) VALUES (%1, 'ДЕТ');\nCOMMIT;\n"},
                          Case{"hold", "INSERT INTO WAREHOUSE_LOCK (OBJ_UK, OT_ID) VALUES (%1, 'ДЕТ')"}}) {
        SCOPED_TRACE(c.command);
        // A round leaves one committed note, so the second round would count 2 without this. The
        // slept total is set back to 0 for the same reason.
        Exec(QStringLiteral("delete from PLUGIN_NOTES"));
        QProcess peer;
        StartPeer(peer, QString::fromLatin1(c.command), QString::fromUtf8(c.sql).arg(kObjKey));
        ui->slept = 0;
        const QStringList log = Move(QStringLiteral("WhMove"));
        EXPECT_EQ(log, (QStringList{QStringLiteral("Движение по складу не записано: объект %1 занят другим пользователем "
                                                   "дольше 1 с").arg(kObjKey),
                                    QStringLiteral("move ok False commit True")}));
        // The full second was spent waiting and not a step more: the sleeps add up to the limit of
        // 1 s set above.
        EXPECT_EQ(ui->slept, 1000);
        EXPECT_EQ(Movements(), 0);
        EXPECT_EQ(Notes(), 1); // never rolled back: the plug-in committed it itself
        // The peer has to be gone before the next round, whose peer inserts the same key. The lock
        // rows are counted after the loop, since a "keep" row would still be there while its owner
        // runs.
        StopPeer(peer);
    }
    EXPECT_EQ(Locks(), 0);
}

// Runs without the database fixture, so no setting is written and the default of 30 s applies.
TEST(ZelWarehouseSettings, TheLockWaitIsThirtySecondsUnlessSet)
{
    EXPECT_EQ(ZelOrva_::TZelWarehouse::LockWaitMs(), 30000);
}
