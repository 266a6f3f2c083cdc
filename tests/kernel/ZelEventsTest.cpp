#include "kernel/ZelEvents.h"
#include "kernel/ZelFbApi.h"
#include "kernel/ZelSqlScript.h"
#include "tests/kernel/ZelQueuedWait.h"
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

    template <typename F> bool waitFor(F condition) { return ZelWaitWithQueuedCalls(condition); }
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

TEST_F(ZelEventsTest, ADeliveryThatWaitedForTheMainThreadCarriesWhatWasPostedMeanwhileInOneAlert)
{
    const QStringList names = {QStringLiteral("EVT_A"), QStringLiteral("EVT_B")};
    TZelEventMonitor monitor(Conn.get(), names);
    QList<QPair<QString, int>> got;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int count) { got.append({name, count}); });
    monitor.Register();
    ASSERT_TRUE(waitFor([&] { return monitor.Armed(); }));
    auto total = [&](const QString &name) {
        int n = 0;
        for (const auto &[alerted, count] : got)
            if (alerted == name)
                n += count;
        return n;
    };
    // The engine reports the first posting while this thread is busy; nine more commits
    // follow before the report is handled.
    post(Second(), {QStringLiteral("EVT_A")});
    QThread::msleep(100);
    for (int i = 0; i < 9; ++i)
        post(Second(), {QStringLiteral("EVT_A")});
    ASSERT_TRUE(waitFor([&] { return total(QStringLiteral("EVT_A")) >= 10; }));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].second, 10);

    // A delivery handled at once is handed on as it came; nothing is counted twice or lost.
    for (int round = 0; round < 5; ++round) {
        post(Second(), {QStringLiteral("EVT_B")});
        ASSERT_TRUE(waitFor([&] { return total(QStringLiteral("EVT_B")) > round; }));
    }
    post(Second(), {QStringLiteral("EVT_A"), QStringLiteral("EVT_B"), QStringLiteral("EVT_B")});
    ASSERT_TRUE(waitFor([&] { return total(QStringLiteral("EVT_B")) >= 7 && total(QStringLiteral("EVT_A")) >= 11; }));
    // Nothing more comes.
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(total(QStringLiteral("EVT_A")), 11);
    EXPECT_EQ(total(QStringLiteral("EVT_B")), 7);
    monitor.Unregister();
}

// A monitor closed while its registration waits for an event leaves nothing behind once the
// engine has shown that the cancelled request is neither under way nor still to come: closing
// and opening monitors over and over keeps no callbacks until the connection ends.
TEST_F(ZelEventsTest, ACancelledRegistrationIsFreedWhileTheConnectionStaysOpen)
{
    const QStringList names = {QStringLiteral("EVT_A"), QStringLiteral("EVT_B")};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto monitor = std::make_unique<TZelEventMonitor>(Conn.get(), names);
        int got = 0;
        QObject::connect(monitor.get(), &TZelEventMonitor::EventAlert, [&](const QString &, int count) { got += count; });
        monitor->Register();
        ASSERT_TRUE(waitFor([&] { return monitor->Armed(); }));
        if (round % 2) { // one delivery, and its registration again, before the close
            post(Second(), {QStringLiteral("EVT_B")});
            ASSERT_TRUE(waitFor([&] { return got == 1; }));
        }
        monitor.reset(); // its registration is waiting for the next event
        EXPECT_TRUE(waitFor([] { return ZelFb::RetiredCount() == 0; })) << ZelFb::RetiredCount() << " retired";
    }
    EXPECT_TRUE(Conn->Connected());
}

// A monitor's callback goes with its own connection's close while the process keeps other
// attachments, to its file or only to another one: cancelled first and then closed, or
// cancelled by the close, with or without a delivery before.
TEST_F(ZelEventsTest, AMonitorsCallbackIsFreedWhenItsConnectionClosesWhileOthersStayOpen)
{
    const QStringList names = {QStringLiteral("EVT_A"), QStringLiteral("EVT_B")};
    TZelTestDatabase otherFile;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const bool alone = round % 3 == 2; // the only attachment to its file
        auto own = alone ? otherFile.Connect() : Db->Connect();
        auto poster = alone ? otherFile.Connect() : nullptr;
        auto monitor = std::make_unique<TZelEventMonitor>(own.get(), names);
        int got = 0;
        QObject::connect(monitor.get(), &TZelEventMonitor::EventAlert, [&](const QString &, int count) { got += count; });
        monitor->Register();
        ASSERT_TRUE(waitFor([&] { return monitor->Armed(); }));
        if (round % 2) {
            post(poster ? *poster : Second(), {QStringLiteral("EVT_A")});
            ASSERT_TRUE(waitFor([&] { return got == 1; }));
        }
        poster.reset();
        if (round % 4 < 2)
            monitor.reset();
        own->Close();
        EXPECT_TRUE(waitFor([] { return ZelFb::RetiredCount() == 0; })) << ZelFb::RetiredCount() << " retired";
        monitor.reset();
    }
    EXPECT_TRUE(Conn->Connected());
}

// A handler may end its monitor on an alert, whether the delivery came at once or late: nothing
// of the monitor is used afterwards, and the other name's alert goes to nobody.
TEST_F(ZelEventsTest, AHandlerMayEndItsMonitorOnAnAlert)
{
    const QStringList names = {QStringLiteral("EVT_A"), QStringLiteral("EVT_B")};
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "at once");
        auto monitor = std::make_unique<TZelEventMonitor>(Conn.get(), names);
        int got = 0;
        QObject::connect(monitor.get(), &TZelEventMonitor::EventAlert, [&](const QString &, int) {
            ++got;
            monitor.reset();
        });
        monitor->Register();
        ASSERT_TRUE(waitFor([&] { return monitor->Armed(); }));
        post(Second(), names);
        if (late)
            QThread::msleep(100); // the engine's callback waits for this thread
        ASSERT_TRUE(waitFor([&] { return !monitor; }));
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(got, 1);
    }
}

// A registration the engine refuses (another connection ended this one's attachment) is not
// kept quiet: it is logged with the engine's reason, the alert the delivery brought still
// comes, and the registration is tried again later, not once only.
TEST_F(ZelEventsTest, ARegistrationTheEngineRefusesIsLoggedAndTriedAgain)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && text.contains(QStringLiteral("EVT_A")))
            warnings << text;
    });
    const QStringList names = {QStringLiteral("EVT_A")};
    auto monitor = std::make_unique<TZelEventMonitor>(Conn.get(), names);
    int got = 0;
    QObject::connect(monitor.get(), &TZelEventMonitor::EventAlert, [&](const QString &, int count) { got += count; });
    monitor->Register();
    ASSERT_TRUE(waitFor([&] { return monitor->Armed(); }));
    const qint64 attachment = Conn->AttachmentId();
    post(Second(), names);
    QThread::msleep(300); // the engine has called back; this thread has not handled it yet
    TZelSqlScript(&Second())
        .Execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1;\n").arg(attachment));
    EXPECT_TRUE(waitFor([&] { return got == 1 && !warnings.isEmpty(); }));
    // Tried again on a timer, and refused again.
    const qsizetype first = warnings.size();
    EXPECT_TRUE(waitFor([&] { return warnings.size() > first; }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(got, 1);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Database events EVT_A are not registered again: "))) << warnings[0].toStdString();
    monitor.reset();
}

} // namespace
