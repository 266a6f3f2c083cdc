#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>

namespace {

class ZelEventsTest : public TZelDbTest
{
protected:
    void post(TZelConnection &c, const QStringList &names)
    {
        QString body;
        for (const QString &n : names)
            body += QStringLiteral("POST_EVENT '%1'; ").arg(n);
        TZelSqlScript(&c).Execute(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN %1 END^\n").arg(body));
    }

    // Lets queued deliveries run until the condition holds (bounded, so a lost event fails).
    template <typename F> bool waitFor(F condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        return condition();
    }
};

TEST_F(ZelEventsTest, PostedEventsReachAnotherAttachmentOnTheMainThreadWithTheirCounts)
{
    QStringList names;
    for (int i = 1; i <= 17; ++i) // more than one event block
        names.append(QStringLiteral("EVT_%1").arg(i));
    TZelEventMonitor monitor(Conn.get(), names);
    QMap<QString, int> got;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int count) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        got[name] += count;
    });
    monitor.Register();
    // Events posted before the registration are not reported.
    QCoreApplication::processEvents();

    post(Second(), {QStringLiteral("EVT_2"), QStringLiteral("EVT_2"), QStringLiteral("EVT_17"),
                    QStringLiteral("NOT_LISTENED")});
    ASSERT_TRUE(waitFor([&] { return got.value(QStringLiteral("EVT_2")) >= 2 && got.contains(QStringLiteral("EVT_17")); }));
    EXPECT_EQ(got.value(QStringLiteral("EVT_2")), 2);
    EXPECT_EQ(got.value(QStringLiteral("EVT_17")), 1);
    EXPECT_EQ(got.size(), 2);

    // Re-queued: a second posting arrives too.
    post(Second(), {QStringLiteral("EVT_1")});
    ASSERT_TRUE(waitFor([&] { return got.contains(QStringLiteral("EVT_1")); }));

    // Disconnecting cancels the registration first.
    Conn->Close();
    EXPECT_FALSE(monitor.Registered());
}

TEST_F(ZelEventsTest, AMonitorIsArmedOnceTheStartingCountsAreInAndThenMissesNothing)
{
    const QStringList names = {QStringLiteral("EVT_A")};
    TZelEventMonitor monitor(Conn.get(), names);
    int got = 0;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &, int count) { got += count; });
    EXPECT_FALSE(monitor.Armed());
    monitor.Register();
    // The starting counts come through the main thread's queue, so not before it runs.
    EXPECT_FALSE(monitor.Armed());
    ASSERT_TRUE(waitFor([&] { return monitor.Armed(); }));
    post(Second(), names);
    ASSERT_TRUE(waitFor([&] { return got > 0; }));
    EXPECT_EQ(got, 1);
    monitor.Unregister();
    EXPECT_FALSE(monitor.Armed());
}

} // namespace
