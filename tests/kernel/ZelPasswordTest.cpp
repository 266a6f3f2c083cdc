#include "kernel/ZelPassword.h"

#include "support/ZelChildProcesses.h"

#include <gtest/gtest.h>

#include <QThread>

#include <string>

namespace {

std::string childTexts()
{
    QStringList texts = ZelChildProcessTexts();
    texts.sort();
    return texts.join(u'\n').toStdString();
}

} // namespace

// The begun check is a child process; once the login has its answer, or no longer wants it, no
// process of it stays for the session, neither running nor ended and unwaited for.
TEST(ZelPasswordPrecheck, NoProcessOfTheCheckOutlivesTheLogin)
{
    if (!QFile::exists(QStringLiteral("/proc/self/stat")))
        GTEST_SKIP() << "the system does not list its processes in /proc";
    const QString pw = QStringLiteral("пароль");
    const QString stored = ZelPasswordDigest(pw);
    enum TEnd { kAskedWhatWasBegun, kAskedAnotherPassword, kNeverAsked };
    struct TCase
    {
        const char *what;
        TEnd end;
    };
    const TCase cases[] = {
        {"its answer taken", kAskedWhatWasBegun},
        {"another password asked while it runs", kAskedAnotherPassword},
        {"the login ended without asking", kNeverAsked},
    };
    const std::string before = childTexts();
    for (const TCase &c : cases) {
        // The answer comes just before the process ends: several runs meet both orders.
        for (int run = 0; run < 8; ++run) {
            SCOPED_TRACE(c.what);
            TZelPasswordPrecheck precheck;
            precheck.Start(stored, pw);
            ASSERT_TRUE(precheck.Started());
            if (c.end == kAskedWhatWasBegun)
                EXPECT_TRUE(precheck.Matches(stored, pw));
            else if (c.end == kAskedAnotherPassword)
                EXPECT_FALSE(precheck.Matches(stored, QStringLiteral("не тот")));
            else
                precheck.End();
            EXPECT_EQ(childTexts(), before) << run;
            // Nor one that ends a moment later and stays unwaited for.
            QThread::msleep(run == 0 ? 300 : 20);
            EXPECT_EQ(childTexts(), before) << run;
            EXPECT_EQ(ZelZombieChildren().join(u' ').toStdString(), "") << run;
        }
    }
}
