#include "foundation/ZelConf.h"
#include "foundation/ZelSignals.h"
#include "kernel/ZelConnect.h"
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
#include <QThread>

#include <functional>

#include <csignal>

namespace {

// A running copy on a program folder of its own, ended by a signal as a desktop logout or a
// service manager ends it.
class ZelSignalCopy : public ::testing::Test
{
public:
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
        for (QProcess *p : {&peer, &other})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    void start(QProcess &p, const QString &mode = {})
    {
        QStringList args{program, appName};
        if (!mode.isEmpty())
            args << mode;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(ZEL_KERNEL_PEER), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Reads the copy's lines up to the first that begins with prefix and returns it; empty when
    // none came in time or the copy ended first.
    static QString lineStartingWith(QProcess &p, const QString &prefix)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (p.state() == QProcess::NotRunning)
                return {};
            p.waitForReadyRead(100);
        }
        return {};
    }
    // Signals the copy and waits for its end; the time it took.
    static qint64 endBy(QProcess &p, int number)
    {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(::kill(pid_t(p.processId()), number), 0);
        EXPECT_TRUE(p.waitForFinished(10000));
        return t.elapsed();
    }
    // The end was the orderly one (not the forced end): the copy got past its kernel's end.
    static void expectOrderlyEnd(QProcess &p, int exitCode)
    {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), exitCode);
        EXPECT_EQ(lineStartingWith(p, QStringLiteral("END")), QStringLiteral("END %1").arg(exitCode));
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
    QProcess other;
};

class ZelSignalEnd : public ZelSignalCopy, public ::testing::WithParamInterface<std::tuple<int, bool>>
{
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
    EXPECT_LT(t.elapsed(), ZelSignalEndLimitMs);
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

// The close question of a modified document comes up and waits; unanswered, it is cancelled
// (the changes are not saved) and the copy still ends in time, logged out, settings kept.
TEST_F(ZelSignalCopy, UnansweredCloseQuestionStillEndsInTime)
{
    start(peer, QStringLiteral("modified"));
    ASSERT_EQ(lineStartingWith(peer, QStringLiteral("READY")), QStringLiteral("READY LOGGED-IN"));
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(peer.processId()), SIGTERM), 0);
    EXPECT_EQ(lineStartingWith(peer, QStringLiteral("BOX")), QStringLiteral("BOX Сохранить изменения?"));
    EXPECT_EQ(lineStartingWith(peer, QStringLiteral("ANSWER")), QStringLiteral("ANSWER CANCEL"));
    ASSERT_TRUE(peer.waitForFinished(10000));
    EXPECT_LT(t.elapsed(), ZelSignalEndLimitMs);
    expectOrderlyEnd(peer, 0);
    EXPECT_EQ(ZelLoginRows(database()), 0);
    EXPECT_TRUE(QFile::exists(settingsFile()));
}

// A box of the start-up waits for the user; a signal cancels it and stops the start-up.
struct TZelStartupBox
{
    const char *name;
    const char *mode;
    std::function<void(ZelSignalCopy &)> prepare;
    const char *box; // the first line of its text
    int signal;
    int exitCode;
};

class ZelSignalEndStartupBox : public ZelSignalCopy, public ::testing::WithParamInterface<int>
{
public:
    static const TZelStartupBox &Case(int i);
};

TEST_P(ZelSignalEndStartupBox, CancelsTheBoxAndEnds)
{
    const TZelStartupBox &c = Case(GetParam());
    c.prepare(*this);
    start(peer, QString::fromLatin1(c.mode));
    const QString box = lineStartingWith(peer, QStringLiteral("BOX"));
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(box.startsWith(QStringLiteral("BOX ") + QString::fromUtf8(c.box))) << box.toStdString();
    EXPECT_LT(endBy(peer, c.signal), ZelSignalEndLimitMs);
    expectOrderlyEnd(peer, c.exitCode);
    EXPECT_EQ(ZelLoginRows(database()), 0);
    EXPECT_TRUE(QFile::exists(settingsFile())); // they were read, so they are saved
}

const TZelStartupBox &ZelSignalEndStartupBox::Case(int i)
{
    static const TZelStartupBox cases[] = {
        {"font", "font", [](ZelSignalCopy &) {}, "Для корректной работы системы установите следующие шрифты:",
         SIGTERM, 0},
        {"login", "",
         [](ZelSignalCopy &t) {
             TZelSecrets secrets(TZelSecrets::FileNameFor(t.settingsFile()));
             secrets.Load();
             secrets.SetLoginPassword(QStringLiteral("wrong"));
             secrets.Save();
         },
         "Неверно указаны значения логина или пароля!", SIGINT, 0},
        {"refusedUpdate", "",
         [](ZelSignalCopy &t) {
             auto c = TZelTestDatabase::ConnectTo(t.database());
             TZelDbOperation op(c.get(), TZelTransaction::Writing);
             op.Query().SetSQL(QStringLiteral("insert into UPDATES (UPD_ID, UPD_FILE) values ('bad.zip', :F)"));
             op.Query().ParamByName(QStringLiteral("F")).SetAsBlob(QByteArray("not an archive"));
             op.Query().ExecSQL();
             op.Commit();
         },
         "", SIGHUP, 1},
    };
    return cases[i];
}

INSTANTIATE_TEST_SUITE_P(Boxes, ZelSignalEndStartupBox, ::testing::Range(0, 3),
                         [](const auto &info) { return std::string(ZelSignalEndStartupBox::Case(info.param).name); });

// A second copy waits in "already running" while the first runs; a signal ends the second
// only, and the first still ends by its own signal in order.
TEST_F(ZelSignalCopy, SecondCopyWaitingInItsBoxEnds)
{
    start(peer);
    ASSERT_EQ(lineStartingWith(peer, QStringLiteral("READY")), QStringLiteral("READY LOGGED-IN"));
    start(other);
    ASSERT_EQ(lineStartingWith(other, QStringLiteral("BOX")), QStringLiteral("BOX Приложение уже запущено!"));
    EXPECT_LT(endBy(other, SIGTERM), ZelSignalEndLimitMs);
    expectOrderlyEnd(other, 0);
    EXPECT_EQ(peer.state(), QProcess::Running);
    EXPECT_LT(endBy(peer, SIGTERM), ZelSignalEndLimitMs);
    expectOrderlyEnd(peer, 0);
    EXPECT_EQ(ZelLoginRows(database()), 0);
}

// The question whether to install the offered updates, ended by a signal while it waits or
// right after the user's "Yes": the copy ends in order, takes no answer for a refusal (the next
// start asks again) and starts no update utility.
struct TZelUpdateQuestionCase
{
    const char *name;
    const char *mode;
    int signal;
};

void PrintTo(const TZelUpdateQuestionCase &c, std::ostream *os)
{
    *os << c.name;
}

class ZelSignalUpdateQuestion : public ZelSignalCopy, public ::testing::WithParamInterface<TZelUpdateQuestionCase>
{
};

TEST_P(ZelSignalUpdateQuestion, EndsRecordingNoAnswerAndStartingNothing)
{
    const TZelUpdateQuestionCase &c = GetParam();
    ASSERT_TRUE(QDir(program).mkpath(QStringLiteral("Repository")));
    QFile list(QDir(program).filePath(QStringLiteral("Repository/updates.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("a.zip\n");
    list.close();
    const QString started = QDir(program).filePath(QStringLiteral("started-orvaupd"));
    QFile utility(QDir(program).filePath(QStringLiteral("orvaupd")));
    ASSERT_TRUE(utility.open(QIODevice::WriteOnly));
    utility.write("#!/bin/sh\n: > \"" + QFile::encodeName(started) + "\"\n");
    utility.close();
    ASSERT_TRUE(utility.setPermissions(utility.permissions() | QFile::ExeOwner));

    start(peer, QString::fromLatin1(c.mode));
    EXPECT_EQ(lineStartingWith(peer, QStringLiteral("BOX")), QStringLiteral("BOX Доступны новые обновления!"));
    if (QByteArray(c.mode) == "update-yes")
        ASSERT_EQ(lineStartingWith(peer, QStringLiteral("ANSWER")), QStringLiteral("ANSWER YES"));
    EXPECT_LT(endBy(peer, c.signal), ZelSignalEndLimitMs);
    expectOrderlyEnd(peer, 0);
    QThread::msleep(2000); // a utility started on the way out would have left its mark by now
    EXPECT_FALSE(QFileInfo::exists(started));
    TZelConfigFile settings;
    ASSERT_TRUE(QFile::exists(settingsFile()));
    settings.LoadFromFile(settingsFile());
    EXPECT_EQ(settings.ReadFloat(QStringLiteral("Updates"), QStringLiteral("Date"), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, ZelSignalUpdateQuestion,
                         ::testing::Values(TZelUpdateQuestionCase{"UnansweredTerm", "update", SIGTERM},
                                           TZelUpdateQuestionCase{"UnansweredHup", "update", SIGHUP},
                                           TZelUpdateQuestionCase{"YesTerm", "update-yes", SIGTERM},
                                           TZelUpdateQuestionCase{"YesHup", "update-yes", SIGHUP}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Signals, ZelSignalEnd,
                         ::testing::Values(std::tuple{SIGTERM, false}, std::tuple{SIGINT, false},
                                           std::tuple{SIGHUP, false}, std::tuple{SIGTERM, true},
                                           std::tuple{SIGINT, true}));
