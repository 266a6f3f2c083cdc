// Copies of the program that act on one document at the same moment, each a real process
// that commits: revision numbers, edit locks, and the clean-up of what dead copies left.
#include "ZelDataPeer.h"
#include "data/ZelDBBlank.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QByteArray blankXml()
{
    TZelBlank blank;
    blank.SetID(QStringLiteral("ТК-1"));
    blank.SetCaption(QStringLiteral("Титульный лист"));
    blank.SetVersion(1);
    return blank.SaveToXml();
}

// A document type with a default blank, eight employees, and one document without revisions.
class Races : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        QString script = QStringLiteral("INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Техпроцесс', 1);\n");
        for (int i = 1; i <= 8; ++i)
            script += QStringLiteral("INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'user%1', 'Сотрудник %1');\n").arg(i);
        Db->Run(script + QStringLiteral("COMMIT;\n"));
        TZelDBBlank(Conn.get()).StoreBlank(TZelDBBlank::FromXml(blankXml()));
        Db->Run(QStringLiteral("INSERT INTO DOC_TYPES_BLANKS (DT_ID, BNK_ID, IS_DEFAULT, ORDER_) VALUES ('ТП', 'ТК-1', 1, 1);\n"
                               "COMMIT;\n"));
        Docs = std::make_unique<TZelDBDocument>(Conn.get(), work.path());
        Key = Docs->AddDocument(QStringLiteral("Д-1"), QStringLiteral("ТП"), QStringLiteral("Деталь"));
    }
    void TearDown() override
    {
        Docs.reset();
        TZelDbTest::TearDown();
    }
    std::unique_ptr<TZelDataPeer> Start(const QString &command, const QString &arg, int count, const QString &login)
    {
        auto peer = std::make_unique<TZelDataPeer>(QStringLiteral(ZEL_DATA_PEER),
                                            QStringList{command, Db->Path(), arg, QString::number(count), login});
        EXPECT_EQ(peer->ReadLine(), QStringLiteral("READY"));
        return peer;
    }
    int Count(const QString &sql) const { return ZelReadInteger(*Conn, sql); }

    QTemporaryDir work;
    std::unique_ptr<TZelDBDocument> Docs;
    qint64 Key = 0;
};

} // namespace

// Each copy saves 100 revisions at once with the others. A save that loses the race for the
// number is refused at once with the lock conflict and leaves nothing; every stored number is
// distinct and the numbers run without a gap.
TEST_F(Races, CopiesSavingRevisionsOfOneDocumentAtOnceNeverStoreANumberTwice)
{
    for (const int copies : {2, 4}) {
        SCOPED_TRACE(copies);
        std::vector<std::unique_ptr<TZelDataPeer>> peers;
        for (int i = 0; i < copies; ++i)
            peers.push_back(Start(QStringLiteral("save"), QString::number(Key), 100, QStringLiteral("user%1").arg(i + 1)));
        for (auto &peer : peers)
            peer->Go();
        const int before = Count(QStringLiteral("select count(*) from DOC_FILES"));
        int saved = 0;
        int refused = 0;
        for (auto &peer : peers) {
            const QString line = peer->ReadLine();
            ASSERT_TRUE(line.startsWith(QStringLiteral("SAVED "))) << qPrintable(line);
            const int n = line.mid(6).toInt();
            saved += n;
            for (int i = n; i < 100; ++i, ++refused) {
                const QString refusal = peer->ReadLine();
                EXPECT_TRUE(refusal.startsWith(QStringLiteral("REFUSED 1 "))) << qPrintable(refusal);
            }
            EXPECT_EQ(peer->ReadLine(), QStringLiteral("LEFT 0")); // no working file stays behind
            EXPECT_TRUE(peer->Finish());
        }
        std::printf("%d copies: %d saved, %d refused\n", copies, saved, refused);
        EXPECT_GT(saved, 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES")) - before, saved);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES f join DOC_FILES_BLOB b on b.FILE_UK = f.FILE_UK "
                                       "where f.HASH is not null")),
                  before + saved);
        // In the newest version the numbers run without a gap: refused saves took no number.
        const QString newest = QStringLiteral(" from DOC_FILES f join DOC d on d.DOC_UK = f.DOC_UK and d.LAST_VERSION = f.VERSION");
        EXPECT_EQ(Count(QStringLiteral("select max(f.REVISION) - min(f.REVISION) + 1") + newest),
                  Count(QStringLiteral("select count(*)") + newest));
        EXPECT_EQ(Count(QStringLiteral("select min(d.LAST_REVISION - f.REVISION)") + newest), 0);
        // The next round starts on a new version, so its numbers begin again at 1.
        TZelDocCore content;
        ASSERT_TRUE(Docs->LoadDocument(QStringLiteral("ТП"), content, 0));
        qint64 version = 0;
        ASSERT_TRUE(Docs->SaveNewVersion(content, Key, version));
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from (select VERSION, REVISION from DOC_FILES "
                                   "group by VERSION, REVISION having count(*) > 1)")),
              0);
    EXPECT_EQ(Count(QStringLiteral("select count(distinct VERSION) from DOC_FILES")), 3);
}

TEST_F(Races, TheDatabaseRefusesASecondRevisionRowWithAnExistingNumber)
{
    Db->Run(QStringLiteral("INSERT INTO DOC_FILES (DOC_UK, VERSION, REVISION) VALUES (%1, 1, 3);\n"
                           "INSERT INTO DOC_FILES (DOC_UK, VERSION, REVISION) VALUES (%1, 1, 4);\n"
                           "INSERT INTO DOC_FILES (DOC_UK, VERSION, REVISION) VALUES (%1, 2, 3);\nCOMMIT;\n").arg(Key));
    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("insert into DOC_FILES (DOC_UK, VERSION, REVISION) values (:DOC_UK, 1, 3)"));
    op.Query().ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(Key);
    EXPECT_THROW(op.Query().ExecSQL(), TZelDatabaseError);
    op.Transaction().Rollback();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES")), 3);
}

// Eight copies lock one document at the same moment, five times over: one wins, and every
// other is refused naming the winner and the time, never with the engine's raw key error.
TEST_F(Races, RacingLockersAreAllToldWhoHoldsTheLock)
{
    const QRegularExpression since(QStringLiteral(", с \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<TZelDataPeer>> peers;
        for (int i = 0; i < 8; ++i)
            peers.push_back(Start(QStringLiteral("lock"), QString::number(Key), 0, QStringLiteral("user%1").arg(i + 1)));
        for (auto &peer : peers)
            peer->Go();
        QStringList answers;
        for (auto &peer : peers)
            answers << peer->ReadLine();
        int winner = -1;
        for (int i = 0; i < 8; ++i)
            if (answers[i] == QStringLiteral("LOCKED")) {
                EXPECT_EQ(winner, -1) << "two copies locked";
                winner = i;
            }
        ASSERT_NE(winner, -1) << qPrintable(answers.join(QLatin1Char('\n')));
        for (int i = 0; i < 8; ++i) {
            if (i == winner)
                continue;
            EXPECT_TRUE(answers[i].startsWith(QStringLiteral("REFUSED ")) &&
                        answers[i].contains(QStringLiteral("Документ редактируется: Сотрудник %1,").arg(winner + 1)))
                << qPrintable(answers[i]);
            EXPECT_TRUE(since.match(answers[i]).hasMatch()) << qPrintable(answers[i]);
        }
        for (auto &peer : peers)
            EXPECT_TRUE(peer->Finish()); // each detaches; the winner's lock goes with it
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_EDIT")), 0);
    }
}

// A copy holding a lock is killed; another connection holds that stale row in an open
// transaction. A new connection opens at once, and the running copy's clean-up skips the
// held row without waiting, then removes it once it is free.
TEST_F(Races, NothingWaitsOnADeadCopysLockRowThatAnotherConnectionHolds)
{
    TZelConnection &other = Second(); // attached before the copy dies
    {
        TZelDataPeer holder(QStringLiteral(ZEL_DB_PEER),
                     {QStringLiteral("keep"), Db->Path(), QStringLiteral("INSERT INTO DOC_EDIT (DOC_UK) VALUES (%1);\nCOMMIT;\n").arg(Key)});
        ASSERT_EQ(holder.ReadLine(), QStringLiteral("READY"));
        holder.Kill();
    }
    TZelDbOperation hold(&other, TZelTransaction::Writing);
    hold.Query().SetSQL(QStringLiteral("update DOC_EDIT set DT_LOCK = DT_LOCK where DOC_UK = %1").arg(Key));
    hold.Query().ExecSQL();
    ASSERT_EQ(hold.Query().RowsAffected(), 1);

    // Another program connecting now: it must not wait on the held row (it is bounded here
    // only so that a fault fails the test instead of hanging it).
    TZelDataPeer next(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("post"), Db->Path(), QStringLiteral("NEXT")});
    EXPECT_EQ(next.ReadLine(30000), QStringLiteral("DONE"));

    // The running copy: the held row is skipped, not waited for; the lock stays refused.
    EXPECT_TRUE(Docs->IsLocked(QStringLiteral("ТП"), Key));
    EXPECT_THROW(Docs->Lock(Key), TZelDatabaseError);
    hold.Transaction().Rollback();
    EXPECT_FALSE(Docs->IsLocked(QStringLiteral("ТП"), Key));
    EXPECT_TRUE(Docs->Lock(Key));
}

// A copy holding an open mark and an edit lock is killed (SIGKILL) while another copy runs. The
// running copy's engine would wait on the dead process's locks until its deadlock scan, which
// here comes only after five minutes: its first move after the kill (each move after a kill of
// its own) must get what the user asked for without that wait. The answer is awaited with a
// bound only so that a fault fails the test instead of hanging it.
TEST_F(Races, ACopyRunningWhenAnotherIsKilledLocksDeletesAndReloadsWithoutWaitingOnIt)
{
    QTemporaryDir program;
    ZelMakeFirebirdRoot(program.path());
    {
        QFile conf(program.filePath(QStringLiteral("firebird/firebird.conf")));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write("DeadlockTimeout = 300\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZEL_PEER_FIREBIRD_ROOT"), program.filePath(QStringLiteral("firebird")));
    // The database's lock table takes its deadlock timeout from the process that opens the
    // database first: a copy of that configuration opens it before anyone and keeps it open.
    const TZelTestDatabase slow;
    TZelDataPeer first(QStringLiteral(ZEL_DATA_PEER),
                       {QStringLiteral("keep"), slow.Path(), QStringLiteral("COMMIT;\n"), QStringLiteral("0"), QStringLiteral("-")},
                       environment);
    ASSERT_EQ(first.ReadLine(), QStringLiteral("READY"));
    const auto conn = slow.Connect();
    TZelSqlScript(conn.get()).Execute(QStringLiteral(
        "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Техпроцесс', 1);\n"
        "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'user1', 'Сотрудник 1');\n"
        "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'user2', 'Сотрудник 2');\nCOMMIT;\n"));
    const TZelDBDocument docs(conn.get(), work.path());
    auto count = [&](const QString &sql) { return ZelReadInteger(*conn, sql); };

    const struct
    {
        const char *move;
        const char *answer; // its start
    } moves[] = {{"lockcheck", "LOCKED"}, {"statuscheck", "STATUS "}, {"deletecheck", "DELETED"}, {"reload", "ROWS "}};
    int n = 0;
    for (const auto &m : moves) {
        SCOPED_TRACE(m.move);
        const qint64 key = docs.AddDocument(QStringLiteral("Д-%1").arg(++n), QStringLiteral("ТП"), QStringLiteral("Деталь"));
        const QString where = QStringLiteral(" where DOC_UK = %1").arg(key);
        const int live = count(QStringLiteral("select count(*) from DOC where IS_DELETED = 0"));
        TZelDataPeer running(QStringLiteral(ZEL_DATA_PEER),
                             {QLatin1String(m.move), slow.Path(), QString::number(key), QStringLiteral("0"), QStringLiteral("user1")},
                             environment);
        ASSERT_EQ(running.ReadLine(), QStringLiteral("READY"));
        {
            TZelDataPeer killed(QStringLiteral(ZEL_DATA_PEER),
                                {QStringLiteral("openlock"), slow.Path(), QString::number(key), QStringLiteral("0"), QStringLiteral("user2")});
            ASSERT_EQ(killed.ReadLine(), QStringLiteral("READY"));
            killed.Go();
            ASSERT_EQ(killed.ReadLine(), QStringLiteral("HELD"));
            killed.Kill();
        }
        running.Go();
        const QString answer = running.ReadLine(30000);
        ASSERT_TRUE(answer.startsWith(QLatin1String(m.answer))) << qPrintable(answer);
        const QString move = QLatin1String(m.move);
        // The checks remove what the dead copy left; a reload only reads.
        if (move != QStringLiteral("reload"))
            EXPECT_EQ(count(QStringLiteral("select count(*) from DOC_OPEN") + where), 0);
        if (move == QStringLiteral("lockcheck"))
            EXPECT_EQ(count(QStringLiteral("select count(*) from DOC_EDIT e join EMPLOYEES p on p.EMP_UK = e.EMP_UK "
                                           "where p.EMP_ID = 'user1' and e.DOC_UK = %1").arg(key)),
                      1);
        else if (move == QStringLiteral("deletecheck"))
            EXPECT_EQ(count(QStringLiteral("select IS_DELETED from DOC") + where), 1);
        else if (move == QStringLiteral("reload"))
            EXPECT_EQ(answer, QStringLiteral("ROWS %1").arg(live));
        running.Go();
        EXPECT_TRUE(running.Finish());
        if (move != QStringLiteral("reload"))
            EXPECT_EQ(count(QStringLiteral("select count(*) from DOC_EDIT") + where), 0);
    }
    first.Go();
    EXPECT_TRUE(first.Finish());
}

// A dead copy's open marks do not refuse a delete to the copies still running; a live copy's
// mark still does.
TEST_F(Races, ADeadCopysOpenMarksDoNotRefuseADelete)
{
    Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME) VALUES ('СБ', 'Сборка');\n"
                           "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) VALUES (NULL, 'СБ', 'С-1', 'Сборка');\n"
                           "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) VALUES (NULL, 'СБ', 'С-2', 'Сборка');\nCOMMIT;\n"));
    const qint64 objDead = Count(QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = 'С-1'"));
    const qint64 objLive = Count(QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = 'С-2'"));
    const qint64 docLive = Docs->AddDocument(QStringLiteral("Д-2"), QStringLiteral("ТП"), QStringLiteral("Деталь"));
    // A copy that marks a document and an object open and keeps its attachment.
    auto opening = [&](qint64 doc, qint64 obj) {
        auto copy = std::make_unique<TZelDataPeer>(
            QStringLiteral(ZEL_DB_PEER),
            QStringList{QStringLiteral("keep"), Db->Path(),
                        QStringLiteral("INSERT INTO DOC_OPEN (DOC_UK, DT_ID) VALUES (%1, 'ТП');\n"
                                       "INSERT INTO OBJ_OPEN (OBJ_UK, OT_ID) VALUES (%2, 'СБ');\nCOMMIT;\n")
                            .arg(doc)
                            .arg(obj)});
        EXPECT_EQ(copy->ReadLine(), QStringLiteral("READY"));
        return copy;
    };
    opening(Key, objDead)->Kill();
    const auto live = opening(docLive, objLive);
    const TZelDBObject objects(Conn.get());
    EXPECT_FALSE(Docs->IsOpen(Key));
    EXPECT_FALSE(objects.IsOpen(objDead));
    EXPECT_TRUE(Docs->IsOpen(docLive));
    EXPECT_TRUE(objects.IsOpen(objLive));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_OPEN")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_OPEN")), 1);
    EXPECT_TRUE(live->Finish());
}

namespace {

// Counts the mouse presses it is given.
class TClickCounter : public QWidget
{
public:
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++Presses; }
};

} // namespace

// A rival's lock row that is still in its open transaction cannot be read, so the refusal says
// that another user is taking the lock now; a committed rival is named with the time. Either
// way the text is the user's, never the engine's key error, and the short wait for the rival
// handles none of the user's input (a click queued meanwhile is handled after the command).
TEST_F(Races, ALockRefusedByARivalSaysWhoOrThatTheLockIsBeingTakenAndHandlesNoInputMeanwhile)
{
    Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME) VALUES ('СБ', 'Сборка');\n"
                           "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) VALUES (NULL, 'СБ', 'С-1', 'Сборка');\nCOMMIT;\n"));
    const qint64 obj = Count(QStringLiteral("select OBJ_UK from OBJ"));
    const TZelDBObject objects(Conn.get());
    const QString login = QStringLiteral("INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "SELECT NULL, EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'user3';\n");
    const struct
    {
        const char *name;
        const char *peer;  // hold: the insert stays uncommitted; keep: committed
        QString sql;
        std::function<bool()> lock;
        QRegularExpression refusal;
    } cases[] = {
        {"document, uncommitted", "hold", QStringLiteral("INSERT INTO DOC_EDIT (DOC_UK) VALUES (%1)").arg(Key),
         [&] { return Docs->Lock(Key); },
         QRegularExpression(QStringLiteral("^Документ редактируется! Его сейчас блокирует другой пользователь\\.$"))},
        {"object, uncommitted", "hold", QStringLiteral("INSERT INTO OBJ_EDIT (OBJ_UK) VALUES (%1)").arg(obj),
         [&] { return objects.Lock(obj); },
         QRegularExpression(QStringLiteral("^Объект уже редактируется! Его сейчас блокирует другой пользователь\\.$"))},
        {"document, committed", "keep", login + QStringLiteral("INSERT INTO DOC_EDIT (DOC_UK) VALUES (%1);\nCOMMIT;\n").arg(Key),
         [&] { return Docs->Lock(Key); },
         QRegularExpression(QStringLiteral("^Документ редактируется: Сотрудник 3, с \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"))},
    };
    TClickCounter window;
    window.resize(100, 100);
    window.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TZelDataPeer rival(QStringLiteral(ZEL_DB_PEER), {QLatin1String(c.peer), Db->Path(), c.sql});
        ASSERT_EQ(rival.ReadLine(), QStringLiteral("READY"));
        const QPointF at(10, 10);
        QCoreApplication::postEvent(&window, new QMouseEvent(QEvent::MouseButtonPress, at, window.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        window.Presses = 0;
        try {
            c.lock();
            ADD_FAILURE() << "locked beside the rival";
        } catch (const TZelDatabaseError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(c.refusal.match(text).hasMatch()) << qPrintable(text);
            EXPECT_EQ(e.RaisedText(), text);
        }
        EXPECT_EQ(window.Presses, 0); // not handled inside the command
        QCoreApplication::processEvents();
        EXPECT_EQ(window.Presses, 1);
        EXPECT_TRUE(rival.Finish()); // rolls back, or detaches and so frees the lock
        EXPECT_TRUE(c.lock());
        Docs->Unlock(Key);
        objects.Unlock(obj);
    }
}

// Working files that saves killed mid-way left go at the next start; a file that a running
// operation holds stays, and so does a file whose name is not a revision's.
TEST_F(Races, StaleWorkingFilesGoAtStartButNotOneARunningCopyUses)
{
    const QDir folder(work.filePath(QStringLiteral("DOC")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    auto path = [&](const char *uuid) { return folder.filePath(QLatin1String(uuid) + QStringLiteral(".zip")); };
    const QString plain = path("11111111-1111-1111-1111-111111111111");  // no lock at all
    const QString killed = path("22222222-2222-2222-2222-222222222222"); // its copy died
    const QString running = path("33333333-3333-3333-3333-333333333333"); // its copy runs
    const QString other = folder.filePath(QStringLiteral("notes.zip"));
    for (const QString &file : {plain, other}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TZelDataPeer dead(QStringLiteral(ZEL_DATA_PEER), {QStringLiteral("holdfile"), Db->Path(), killed, QStringLiteral("0"), QStringLiteral("-")});
    ASSERT_EQ(dead.ReadLine(), QStringLiteral("READY"));
    dead.Kill();
    TZelDataPeer live(QStringLiteral(ZEL_DATA_PEER), {QStringLiteral("holdfile"), Db->Path(), running, QStringLiteral("0"), QStringLiteral("-")});
    ASSERT_EQ(live.ReadLine(), QStringLiteral("READY"));

    const QString orphan = path("44444444-4444-4444-4444-444444444444") + QStringLiteral(".lock");
    TZelDataPeer early(QStringLiteral(ZEL_DATA_PEER), {QStringLiteral("holdfile"), Db->Path(), orphan.chopped(5), QStringLiteral("0"), QStringLiteral("-")});
    ASSERT_EQ(early.ReadLine(), QStringLiteral("READY"));
    early.Kill();
    ASSERT_TRUE(QFile::remove(orphan.chopped(5))); // its lock stays without its file

    Docs->RemoveStaleWorkingFiles();
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(plain));
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_FALSE(QFile::exists(killed + QStringLiteral(".lock")));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(live.Finish());
}
