#include "foundation/ZelConf.h"
#include "kernel/ZelPassword.h"
#include "kernel/ZelSecrets.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// A running copy on a program folder of its own, ended by a signal as a desktop logout or a
// service manager ends it.
class ZelSignalEnd : public ::testing::TestWithParam<std::tuple<int, bool>>
{
protected:
    void SetUp() override
    {
        program = folder.path();
        ZelMakeFirebirdRoot(program);
        db.Run(QStringLiteral("insert into EMPLOYEES (EMP_ID, EMP_IND, EMP_FULL, STAT_ID, EMP_HSH) "
                              "values ('Admin', 1, 'Администратор', 'Действует', '%1');")
                   .arg(ZelPasswordDigest(QStringLiteral("pw"))));
        ASSERT_TRUE(QDir(program).mkpath(QStringLiteral("Database")));
        ASSERT_TRUE(QFile::copy(db.Path(), database()));
        appName = QStringLiteral("ZelSignal%1").arg(QCoreApplication::applicationPid());
        TZelSecrets secrets(TZelSecrets::FileNameFor(settingsFile()));
        secrets.SetLoginPassword(QStringLiteral("pw"));
        secrets.Save();
    }
    void TearDown() override
    {
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    }
    QString database() const { return QDir(program).filePath(QStringLiteral("Database/ORVA.FDB")); }
    QString settingsFile() const
    {
        return QDir(program).filePath(QStringLiteral("AppData/Roaming/%1/%1.cfg").arg(appName));
    }
    // The copy's first line (bounded wait, so a silent copy fails the test).
    QString peerLine()
    {
        QElapsedTimer t;
        t.start();
        while (!peer.canReadLine() && t.elapsed() < 60000 && peer.state() != QProcess::NotRunning)
            peer.waitForReadyRead(100);
        return QString::fromUtf8(peer.readLine()).trimmed();
    }

    TZelTestDatabase db;
    QTemporaryDir folder;
    QString program;
    QString appName;
    QProcess peer;
};

} // namespace

TEST_P(ZelSignalEnd, EndsAsClosingTheMainWindowDoes)
{
    const auto [number, modal] = GetParam();
    QStringList args{program, appName};
    if (modal)
        args << QStringLiteral("modal");
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(ZEL_KERNEL_PEER), args);
    ASSERT_TRUE(peer.waitForStarted(10000));
    ASSERT_EQ(peerLine(), QStringLiteral("READY LOGGED-IN"));

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(peer.processId()), number), 0);
    ASSERT_TRUE(peer.waitForFinished(10000));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0);
    // Logged out through a connection that still stood, and the window's bounds kept.
    EXPECT_EQ(ZelLoginRows(database()), 0);
    TZelConfigFile settings;
    ASSERT_TRUE(QFile::exists(settingsFile()));
    settings.LoadFromFile(settingsFile());
    EXPECT_NE(settings.ReadInteger(QStringLiteral("PeerMainForm"), QStringLiteral("Left"), -1), -1);
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("PeerMainForm"), QStringLiteral("Width"), -1), 640);
}

INSTANTIATE_TEST_SUITE_P(Signals, ZelSignalEnd,
                         ::testing::Values(std::tuple{SIGTERM, false}, std::tuple{SIGINT, false},
                                           std::tuple{SIGHUP, false}, std::tuple{SIGTERM, true},
                                           std::tuple{SIGINT, true}));
