#include "kernel/ZelFbApi.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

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
