/*
 * Runs the database layer against a second process, the ZEL_DB_PEER program, to check what one
 * process alone cannot show: row locks, events and lock sharing across processes. The peer gets a
 * command, the database path and one argument, and reports its progress as lines on its standard
 * output. The tests wait for those lines before they act, which puts the steps of the two
 * processes in a fixed order. The last test leaves the fixture aside and starts two peers at once
 * on one file.
 */
#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Two processes on one database file, as two running copies of the program.
class ZelTwoProcessTest : public TZelDbTest
{
protected:
    // The base class comes first because it provides Db. Row 1 is the one that both processes try
    // to change.
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(20));"
                               "INSERT INTO T VALUES (1, 'one');"));
    }
    void TearDown() override
    {
        // A test that stopped early can leave the peer waiting, so it is told to end before the
        // base class tears down the database they share. A peer that does not end within 10
        // seconds is killed.
        if (m_peer.state() != QProcess::NotRunning) {
            m_peer.write("\n");
            m_peer.closeWriteChannel();
            if (!m_peer.waitForFinished(10000))
                m_peer.kill();
        }
        TZelDbTest::TearDown();
    }

    void startPeer(const QString &command, const QString &argument)
    {
        m_peer.start(QStringLiteral(ZEL_DB_PEER), {command, Db->Path(), argument});
        ASSERT_TRUE(m_peer.waitForStarted(10000));
    }

    // The peer's next line (bounded wait, so a silent peer fails the test).
    QString peerLine()
    {
        // Waits in slices of 100 ms so that calls queued to this thread still run in between.
        // After 30 seconds it returns what has arrived, normally an empty string, which matches no
        // expected line.
        QElapsedTimer t;
        t.start();
        while (!m_peer.canReadLine() && t.elapsed() < 30000) {
            m_peer.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return QString::fromUtf8(m_peer.readLine()).trimmed();
    }

    QProcess m_peer;
};

TEST_F(ZelTwoProcessTest, ARowLockedByAnotherProcessFailsOurWriteAtOnce)
{
    startPeer(QStringLiteral("hold"), QStringLiteral("update T set S = 'peer' where ID = 1"));
    // READY means that the peer's update is done and its row lock is held; writing earlier could
    // win the race and meet no conflict.
    ASSERT_EQ(peerLine(), QStringLiteral("READY"));

    {
        // The operation is not committed and ends with this block, before another one is opened on
        // the same connection.
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("update T set S = 'mine' where ID = 1"));
        ZelExpectLockConflict([&] { op.Query().ExecSQL(); });
        // Other rows stay writable.
        op.Query().SetSQL(QStringLiteral("insert into T values (2, 'two')"));
        // The insert runs in the same operation as the refused update, so a lock conflict fails
        // the statement but leaves the operation usable.
        EXPECT_NO_THROW(op.Query().ExecSQL());
    }

    // Once the peer lets go, the write goes through.
    m_peer.write("\n");
    m_peer.closeWriteChannel();
    // The peer's transaction is surely over once its process has ended, so the second update
    // cannot meet the old lock.
    ASSERT_TRUE(m_peer.waitForFinished(10000));
    EXPECT_EQ(m_peer.exitCode(), 0);
    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("update T set S = 'mine' where ID = 1"));
    EXPECT_NO_THROW(op.Query().ExecSQL());
    op.Commit();
}

TEST_F(ZelTwoProcessTest, AnEventPostedByAnotherProcessReachesUs)
{
    TZelEventMonitor monitor(Conn.get(), {QStringLiteral("DOC_EDIT")});
    int count = 0;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int n) {
        if (name == QStringLiteral("DOC_EDIT"))
            count += n;
    });
    // Registered before the peer starts, as an event posted earlier would not be reported.
    monitor.Register();
    startPeer(QStringLiteral("post"), QStringLiteral("DOC_EDIT"));
    ASSERT_EQ(peerLine(), QStringLiteral("DONE"));
    QElapsedTimer t;
    t.start();
    // DONE tells that the peer has posted, not that the event has arrived here; it comes through
    // the event loop some time later.
    while (count == 0 && t.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // The handler adds up the reported counts, so an event delivered twice, or once with a count
    // of 2, fails as well.
    EXPECT_EQ(count, 1);
}

TEST_F(ZelTwoProcessTest, AnEventWePostReachesAnotherProcess)
{
    startPeer(QStringLiteral("listen"), QStringLiteral("DOC_AU"));
    ASSERT_EQ(peerLine(), QStringLiteral("READY"));
    // SET TERM makes ^ the terminator, so that the semicolon inside the block does not end the
    // statement. Firebird delivers a posted event only when its transaction commits.
    TZelSqlScript(Conn.get()).Execute(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN POST_EVENT 'DOC_AU'; END^\n"));
    EXPECT_EQ(peerLine(), QStringLiteral("EVENT DOC_AU 1"));
}

} // namespace

namespace {

// Firebird processes coordinate their access to a file through lock files in a common folder.
// Copies with separate lock folders would not see each other's locks and could overwrite each
// other's pages.
TEST(ZelTwoInstallations, CopiesOfTwoProgramFoldersOnOneFileKeepEveryCommittedRow)
{
    TZelTestDatabase db;
    db.Run(QStringLiteral("CREATE TABLE FILLED (ID BIGINT NOT NULL PRIMARY KEY);"));
    QTemporaryDir folders;
    const QStringList programs{folders.filePath(QStringLiteral("a")), folders.filePath(QStringLiteral("b"))};
    for (const QString &program : programs)
        ZelMakeFirebirdRoot(program);

    // As the user starts them: no lock folder set, so each copy finds the machine's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.remove(QStringLiteral("FIREBIRD"));
    std::vector<std::unique_ptr<QProcess>> peers;
    // Both peers are started before either is waited for, so that they fill the table at the same
    // time.
    for (const QString &program : programs) {
        auto peer = std::make_unique<QProcess>();
        peer->setProcessEnvironment(env);
        peer->start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("fill"), db.Path(), program});
        ASSERT_TRUE(peer->waitForStarted(10000));
        peers.push_back(std::move(peer));
    }
    for (auto &peer : peers) {
        ASSERT_TRUE(peer->waitForFinished(240000));
        EXPECT_EQ(peer->exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(peer->readAllStandardOutput()).trimmed(), QStringLiteral("DONE"));
    }
    // Neither copy made a lock folder of its own installation.
    for (const QString &program : programs)
        EXPECT_FALSE(QFileInfo::exists(QDir(program).filePath(QStringLiteral("firebird/lock"))));
    // The total of both peers' rows; a smaller number means that a committed row was lost.
    EXPECT_EQ(ZelReadInteger(*db.Connect(), QStringLiteral("select count(*) from FILLED")), 2000);
}

} // namespace
