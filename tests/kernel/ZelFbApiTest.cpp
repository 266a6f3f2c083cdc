#include "kernel/ZelFbApi.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

TEST(ZelFbLocalDatabase, OnlyAFileOfThisMachineIsLocal)
{
    const struct
    {
        const char *name;
        bool local;
    } cases[] = {
        {"/home/user/orva/Database/ORVA.FDB", true},
        {"Database/ORVA.FDB", true},
        {"C:\\Orva\\Database\\ORVA.FDB", true},
        {"xnet://C:\\Orva\\ORVA.FDB", true},
        {"/data/odd:name.fdb", true},
        {"server:/data/orva.fdb", false},
        {"localhost:/data/orva.fdb", false},
        {"server/3051:C:\\Orva\\ORVA.FDB", false},
        {"192.168.1.5:orva", false},
        {"[::1]:/data/orva.fdb", false},
        {"inet://server/data/orva.fdb", false},
        {"wnet://server/orva", false},
        {"\\\\server\\C:\\Orva\\ORVA.FDB", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelFb::IsLocalDatabase(QByteArray(c.name)), c.local) << c.name;
}

namespace {

// A database whose connect trigger waits on a row another attachment holds, and whose both
// triggers leave a row behind: what an attachment made only to notice gone copies must not meet.
class ZelProbeTest : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Second(); // attached before the triggers exist
        TZelSqlScript(Conn.get()).Execute(QStringLiteral(
            "CREATE TABLE PROBE_GATE (A INTEGER);\n"
            "CREATE TABLE PROBE_LOG (A INTEGER);\n"
            "INSERT INTO PROBE_GATE (A) VALUES (1);\n"
            "COMMIT;\n"
            "SET TERM ^ ;\n"
            "CREATE TRIGGER PROBE_ON_CONNECT ACTIVE ON CONNECT AS BEGIN\n"
            "  UPDATE PROBE_GATE SET A = A + 1; INSERT INTO PROBE_LOG (A) VALUES (1); END^\n"
            "CREATE TRIGGER PROBE_ON_DISCONNECT ACTIVE ON DISCONNECT AS BEGIN\n"
            "  INSERT INTO PROBE_LOG (A) VALUES (2); END^\n"
            "SET TERM ; ^\n"
            "COMMIT;\n"));
    }
};

} // namespace

TEST_F(ZelProbeTest, NoticingGoneCopiesRunsNoDatabaseTriggerAndNeverWaitsOnOne)
{
    auto gate = std::make_unique<TZelDbOperation>(&Second(), TZelTransaction::Writing);
    gate->Query().SetSQL(QStringLiteral("update PROBE_GATE set A = 0"));
    gate->Query().ExecSQL();

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread probe([&] {
        Conn->NoticeGoneProcesses();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    bool returned;
    {
        std::unique_lock<std::mutex> lock(mutex);
        returned = ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
    // Releasing the row frees a probe that waits in the trigger, so the thread always ends.
    gate.reset();
    probe.join();
    EXPECT_TRUE(returned) << "the probe waited on the connect trigger";
    Conn->NoticeGoneProcesses();
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from PROBE_LOG")), 0);
}

// At a program's end the watcher's thread is stopped and joined, and the engine shut down.
TEST(ZelFbEnd, TheEndLeavesNoThreadOfTheWatcher)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads the threads' names from /proc";
#endif
    TZelTestDatabase db;
    QProcess peer;
    peer.start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("end"), db.Path(), QStringLiteral("select 1 from RDB$DATABASE")});
    ASSERT_TRUE(peer.waitForFinished(60000));
    const QString out = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    ASSERT_TRUE(out.startsWith(QStringLiteral("THREADS "))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("zel-stallwatch"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("zel-probe"))) << out.toStdString();
}

namespace {

// How a probe reaches a test database: the owner's name and, unless asked for, no database
// triggers.
ZelFb::TAttachTarget probeTarget(const QString &path, bool triggers = false)
{
    ZelFb::TStatus st;
    Firebird::IXpbBuilder *dpb = ZelFb::Util()->getXpbBuilder(st.get(), Firebird::IXpbBuilder::DPB, nullptr, 0);
    st.check();
    dpb->insertString(st.get(), isc_dpb_user_name, TZelTestDatabase::UserName().toUtf8().constData());
    if (!triggers) {
        const unsigned char on = 1;
        dpb->insertBytes(st.get(), isc_dpb_no_db_triggers, &on, 1);
    }
    ZelFb::TAttachTarget target;
    target.Path = path.toUtf8();
    target.Dpb = QByteArray(reinterpret_cast<const char *>(dpb->getBuffer(st.get())), int(dpb->getBufferLength(st.get())));
    dpb->dispose();
    st.check();
    return target;
}

using Clock = std::chrono::steady_clock;

} // namespace

// While a connection detaches from a file (its disconnect trigger waits on a row), no probe
// attaches to that file; a probe of another file goes ahead, and once the detach is done the
// file is probed again.
TEST_F(ZelProbeTest, NoProbeAttachesToAFileWhileAConnectionDetachesFromIt)
{
    TZelSqlScript(Conn.get()).Execute(QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE TRIGGER PROBE_HELD_ON_DISCONNECT ACTIVE ON DISCONNECT AS BEGIN\n"
        "  UPDATE PROBE_GATE SET A = A + 1; END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"));
    auto leaving = Db->Connect();
    auto gate = std::make_unique<TZelDbOperation>(&Second(), TZelTransaction::Writing);
    gate->Query().SetSQL(QStringLiteral("update PROBE_GATE set A = 0"));
    gate->Query().ExecSQL();

    std::atomic<bool> closed{false};
    std::thread closing([&] {
        leaving->Close();
        closed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // inside the disconnect trigger
    const bool stillClosing = !closed;
    const auto before = Clock::now();
    const bool sameFile = ZelFb::ProbeAttach(probeTarget(Db->Path()));
    const auto probeTook = Clock::now() - before;
    TZelTestDatabase otherFile;
    const bool otherFileProbed = ZelFb::ProbeAttach(probeTarget(otherFile.Path()));
    gate.reset();
    closing.join();

    EXPECT_TRUE(stillClosing) << "the detach did not wait in its trigger";
    EXPECT_FALSE(sameFile) << "a probe attached while the file was detached";
    EXPECT_LT(probeTook, std::chrono::milliseconds(ZelFb::ProbeLimitMs));
    EXPECT_TRUE(otherFileProbed);
    EXPECT_TRUE(ZelFb::ProbeAttach(probeTarget(Db->Path())));
}

// While a probe's attachment to a file is made (here held in a connect trigger that the probes
// of the program never run), a connection's detach from the file waits until it is gone.
TEST_F(ZelProbeTest, AConnectionsDetachWaitsForAProbeOfItsFileUnderWay)
{
    auto leaving = Db->Connect(); // before the row is held: its connect trigger takes it
    auto gate = std::make_unique<TZelDbOperation>(&Second(), TZelTransaction::Writing);
    gate->Query().SetSQL(QStringLiteral("update PROBE_GATE set A = 0"));
    gate->Query().ExecSQL();

    std::thread probe([target = probeTarget(Db->Path(), true)] { ZelFb::ProbeAttach(target); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // inside the connect trigger
    const bool probing = ZelFb::ProbingFile(Db->Path().toUtf8());
    Clock::time_point released;
    std::thread releasing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        released = Clock::now();
        gate.reset();
    });
    leaving->Close();
    const auto closed = Clock::now();
    releasing.join();
    probe.join();

    EXPECT_TRUE(probing);
    EXPECT_GE(closed, released) << "the detach began while the probe was attaching";
    EXPECT_FALSE(ZelFb::ProbingFile(Db->Path().toUtf8()));
    EXPECT_FALSE(leaving->Connected());
}
