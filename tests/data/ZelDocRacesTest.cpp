// Copies of the program that act on one document at the same moment, each a real process
// that commits: revision numbers, edit locks, and the clean-up of what dead copies left.
#include "ZelDataPeer.h"
#include "data/ZelDBBlank.h"

#include "data/ZelDBDocument.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>

#include <cstdio>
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
