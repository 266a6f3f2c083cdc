// Event monitors freed right after they registered, in several processes at once: the engine
// answers a registration at once with the starting counts, from its own thread, so that answer
// often comes while the monitor goes. No process may crash, hang or report freed memory.
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>

#include <memory>
#include <vector>

TEST(ZelEventChurn, MonitorsFreedRightAfterRegisteringInSeveralProcesses)
{
    constexpr int processes = 8;
    constexpr int cycles = 5000;
    TZelTestDatabase db;
    std::vector<std::unique_ptr<QProcess>> peers;
    for (int i = 0; i < processes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("churn"), db.Path(), QString::number(cycles)});
        ASSERT_TRUE(p->waitForStarted(10000));
        peers.push_back(std::move(p));
    }
    QDeadlineTimer deadline(240000);
    for (size_t i = 0; i < peers.size(); ++i) {
        QProcess &p = *peers[i];
        const bool ended = p.waitForFinished(int(std::max<qint64>(1000, deadline.remainingTime())));
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(ended) << "process " << i << " hung";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "process " << i << ": " << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << "process " << i << ": " << err.toStdString();
        EXPECT_EQ(out, QStringLiteral("DONE %1").arg(cycles)) << "process " << i << ": " << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer")) || err.contains(QStringLiteral("runtime error")))
            << err.toStdString();
    }
}
