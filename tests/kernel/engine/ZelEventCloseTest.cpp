// A monitor's connection closed while the engine's deliveries to the process are held up: the
// callback must outlive every call the engine can still make, and go once the engine has caught
// up, while the process keeps other attachments. Under the sanitizers a callback freed too early
// is a report, not a hidden corruption.
#include "kernel/ZelEvents.h"
#include "kernel/ZelFbApi.h"
#include "tests/kernel/ZelQueuedWait.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class ZelEventClose : public TZelDbTest
{
protected:
    template <typename F> bool waitFor(F condition) { return ZelWaitWithQueuedCalls(condition); }
};

// Holds the engine's delivery thread of the file in its one call for a while: what else is to
// be delivered to the process meanwhile waits behind it.
class TStallingCallback : public Firebird::IEventCallbackImpl<TStallingCallback, Firebird::CheckStatusWrapper>
{
public:
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    void addRef() override {}
    int release() override { return 1; }
    void eventCallbackFunction(unsigned, const unsigned char *) override
    {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        left = true;
    }
};

} // namespace

// A monitor cancelled while the engine's deliveries are held up, its connection closed before
// the engine has shown that the cancelled request is neither under way nor still to come: the
// callback goes once the engine has caught up, while the other attachments stay.
TEST_F(ZelEventClose, AMonitorsCallbackIsFreedAfterItsConnectionClosedBehindAHeldDelivery)
{
    for (bool cancelFirst : {true, false}) {
        SCOPED_TRACE(cancelFirst ? "cancelled, then closed" : "cancelled by the close");
        auto own = Db->Connect();
        auto monitor = std::make_unique<TZelEventMonitor>(own.get(), QStringList{QStringLiteral("EVT_A")});
        monitor->Register();
        ASSERT_TRUE(waitFor([&] { return monitor->Armed(); }));

        TStallingCallback stalling;
        QByteArray block(1, char(1));
        block.append(char(9)).append("EVT_STALL").append(4, '\0'); // a count of 0 is answered at once
        ZelFb::TStatus st;
        Firebird::IEvents *held = Second().Attachment()->queEvents(
            st.get(), &stalling, unsigned(block.size()), reinterpret_cast<const unsigned char *>(block.constData()));
        st.check();
        QElapsedTimer t;
        t.start();
        while (!stalling.entered && t.elapsed() < 10000)
            QThread::msleep(1);
        ASSERT_TRUE(stalling.entered);

        if (cancelFirst)
            monitor.reset();
        own->Close();
        monitor.reset();
        EXPECT_FALSE(stalling.left) << "the delivery was not held while the connection closed";
        EXPECT_TRUE(waitFor([] { return ZelFb::RetiredCount() == 0; })) << ZelFb::RetiredCount() << " retired";
        t.restart();
        while (!stalling.left && t.elapsed() < 10000)
            QThread::msleep(1);
        ASSERT_TRUE(stalling.left);
        held->release();
    }
    EXPECT_TRUE(Conn->Connected());
}

