// The built utility in a program folder of its own, with the replacer it carries.
#include "tests/updater/ZelUpdFixture.h"

#include "foundation/ZelReplacer.h"
#include "foundation/ZelSignals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

class ZelUpdProcessTest : public ZelUpdTest
{
protected:
    void SetUp() override
    {
#ifndef Q_OS_LINUX
        GTEST_SKIP() << "watches the utility's processes through /proc";
#endif
        ZelUpdTest::SetUp();
        utility = ZelReadTestFile(ZEL_ORVAUPD);
        ASSERT_FALSE(utility.isEmpty());
        ZelWriteTestFile(path("orvaupd"), utility, true);
        ASSERT_TRUE(QFile::link(ZEL_FIREBIRD_ROOT, path("firebird")));
    }
    void TearDown() override
    {
        // Nothing of the folder may outlive the test.
        for (qint64 pid : FolderProcesses())
            ::kill(pid_t(pid), SIGKILL);
        ZelUpdTest::TearDown();
    }
    QList<qint64> FolderProcesses() const { return ZelFolderProcesses(path()); }
    bool WaitForFolderProcessesToEnd(int ms = 60000) const { return ZelWaitForFolderProcessesToEnd(path(), ms); }
    // A package bringing a new copy of the utility: the built one with a mark at its end.
    void WriteSelfUpdate()
    {
        WritePackage("a.zip");
        WritePackage("self.zip", {{ZelOrvaUpdFileName().toUtf8(), utility + "NEWCOPY"}});
        WritePackage("c.zip");
        WriteList("a.zip\nself.zip\nc.zip\n");
    }
    void RunUtility(const QStringList &arguments) { EXPECT_EQ(UtilityExitStatus(arguments), 0); }
    // -1 when it did not end in time.
    int UtilityExitStatus(const QStringList &arguments)
    {
        QProcess process;
        // A file, not a pipe: the copies started after this one ends still write to it.
        process.setStandardOutputFile(output.filePath("out.txt"));
        process.setStandardErrorFile(output.filePath("err.txt"));
        process.start(path("orvaupd"), arguments);
        if (!process.waitForFinished(60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    void SecondCopyEndsSilently(const QProcessEnvironment &environment, QProcess &first, QProcess &second);
    std::string Errors() const { return ZelReadTestFile(output.filePath("err.txt")).toStdString(); }

    QByteArray utility;
    QTemporaryDir output;
};

// The first copy installs up to its own new copy and hands over; the replacer swaps the file and
// starts the new copy, which installs the rest and starts the program named in "upd.run".
TEST_F(ZelUpdProcessTest, SelfUpdateGoesOnInTheNewCopyAndStartsTheProgram)
{
    WriteSelfUpdate();
    WriteProgram();
    RunUtility({"-aprog"});
    ASSERT_TRUE(ZelWaitForFile(path("started-prog"), 60000)) << Errors();
    EXPECT_EQ(ZelReadTestFile(path("started-prog")), "started 0\n");
    ASSERT_TRUE(WaitForFolderProcessesToEnd());
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip", "c.zip"})) << Errors();
    EXPECT_TRUE(ZelReadTestFile(path("orvaupd")).endsWith("NEWCOPY"));
    EXPECT_TRUE(QFileInfo(path("orvaupd")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(path("upd.run")));
    EXPECT_FALSE(QFileInfo::exists(path("old_orvaupd")));
    EXPECT_TRUE(QFileInfo::exists(path(ZelReplacerFileName())));
    EXPECT_TRUE(UpdatesEntries().isEmpty());
}

TEST_F(ZelUpdProcessTest, SelfUpdateWithoutAProgramEndsInTheNewCopy)
{
    WriteSelfUpdate();
    RunUtility({});
    ASSERT_TRUE(WaitForFolderProcessesToEnd());
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip", "c.zip"})) << Errors();
    EXPECT_TRUE(ZelReadTestFile(path("orvaupd")).endsWith("NEWCOPY"));
    EXPECT_FALSE(QFileInfo::exists(path("upd.run")));
    EXPECT_TRUE(UpdatesEntries().isEmpty());
}

// A replacer that cannot be started loses nothing: the user gets the program, and the next run
// hands the kept copy over before it empties "Updates", then installs the rest.
TEST_F(ZelUpdProcessTest, SelfUpdateThatCannotBeHandedOverIsKeptForTheNextRun)
{
    WriteSelfUpdate();
    WriteProgram();
    ZelWriteTestFile(path(ZelReplacerFileName()), "#!/bin/sh\n", false); // there, but no program
    RunUtility({"-aprog"});
    ASSERT_TRUE(ZelWaitForFile(path("started-prog"), 60000)) << Errors();
    ASSERT_TRUE(WaitForFolderProcessesToEnd());
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip"})) << Errors();
    EXPECT_TRUE(ZelReadTestFile(path("Updates/" + ZelOrvaUpdFileName())).endsWith("NEWCOPY"));
    EXPECT_EQ(ZelReadTestFile(path("orvaupd")), utility);
    EXPECT_FALSE(QFileInfo::exists(path("upd.run")));

    QFile::remove(path("started-prog"));
    QFile::remove(path(ZelReplacerFileName())); // unpacked again from the resource
    RunUtility({"-aprog"});
    ASSERT_TRUE(ZelWaitForFile(path("started-prog"), 60000)) << Errors();
    ASSERT_TRUE(WaitForFolderProcessesToEnd());
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip", "c.zip"})) << Errors();
    EXPECT_TRUE(ZelReadTestFile(path("orvaupd")).endsWith("NEWCOPY"));
    EXPECT_TRUE(UpdatesEntries().isEmpty());
}

// "-a" names the program by its file name or by a path to it in the program folder; a path to
// anything else starts nothing, and the utility says so and ends with a failure status.
TEST_F(ZelUpdProcessTest, TheProgramToStartIsOneOfTheProgramFolderOrNothingStarts)
{
    WriteProgram();
    ASSERT_TRUE(QDir().mkpath(path("sub")));
    ZelWriteTestFile(path("sub/prog"), ZelReadTestFile(path("prog")), true);
    ZelWriteTestFile(output.filePath("prog"), ZelReadTestFile(path("prog")), true);
    ZelWriteTestFile(path("notes"), "not a program\n", false);
    struct TCase
    {
        QString argument;
        bool starts;
    };
    const TCase cases[] = {
        {path("prog"), true},
        {"./prog", true},
        {path("sub/../prog"), false},
        {output.filePath("prog"), false},
        {path("sub/prog"), false},
        {"../" + QFileInfo(path()).fileName() + "/sub/prog", false},
        {path("notes"), false},
        {path("missing"), false},
        {path(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QFile::remove(path("started-prog"));
        const int status = UtilityExitStatus({"-a" + c.argument});
        ASSERT_TRUE(WaitForFolderProcessesToEnd());
        EXPECT_EQ(QFileInfo::exists(path("started-prog")), c.starts) << Errors();
        EXPECT_FALSE(QFileInfo::exists(output.filePath("started-prog")));
        if (c.starts) {
            EXPECT_EQ(status, 0) << Errors();
            continue;
        }
        EXPECT_NE(status, 0);
        EXPECT_NE(QString::fromStdString(Errors()).indexOf(QStringLiteral("не найдена в папке утилиты")), -1) << Errors();
    }
}

// The first copy holds the channel from its start: it has just taken the program name out of
// "upd.run" and still waits before starting it when the second copy comes.
void ZelUpdProcessTest::SecondCopyEndsSilently(const QProcessEnvironment &environment, QProcess &first,
                                               QProcess &second)
{
    WriteProgram("first");
    WriteProgram("second");
    ZelWriteTestFile(path("upd.run"), "first");
    for (QProcess *p : {&first, &second})
        p->setProcessEnvironment(environment);
    first.start(path("orvaupd"), QStringList{});
    ASSERT_TRUE(first.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(path("upd.run")) && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_FALSE(QFileInfo::exists(path("upd.run")));

    second.start(path("orvaupd"), {"-asecond"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(first.state(), QProcess::Running); // the second one did not wait for it
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(ZelWaitForFile(path("started-first")));
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(path("started-second")));
}

TEST_F(ZelUpdProcessTest, SecondCopyEndsSilentlyWhileTheFirstRuns)
{
    QProcess first, second;
    SecondCopyEndsSilently(QProcessEnvironment::systemEnvironment(), first, second);
}

// Started without a desktop session, the utility says nothing about a runtime folder: it makes
// the user's own (mode 0700), and a second copy of the same user still finds the first there.
TEST_F(ZelUpdProcessTest, WithoutASessionTheCopiesOfAUserShareTheirOwnRuntimeFolderSilently)
{
    ASSERT_TRUE(QDir().mkpath(output.filePath("tmp")));
    QProcess first, second;
    SecondCopyEndsSilently(ZelWithoutSession(QProcessEnvironment::systemEnvironment(), output.filePath("tmp")), first,
                           second);
    for (QProcess *p : {&first, &second}) {
        const QByteArray errors = p->readAllStandardError();
        EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << errors.toStdString();
        EXPECT_FALSE(errors.contains("QStandardPaths")) << errors.toStdString();
    }
    const QStringList made = QDir(output.filePath("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    EXPECT_TRUE(made.first().startsWith("runtime-"));
    const QFileInfo folder(output.filePath("tmp/" + made.first()));
    EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The utility killed inside a package's script, after the script's table (and with it the
// package's record) was committed: the next run undoes the record and installs the package
// again, whole.
TEST_F(ZelUpdProcessTest, KillInsideAScriptLeavesThePackageToBeInstalledAgain)
{
    RunSql("create table SLOWNESS (N integer);\ncommit;\ninsert into SLOWNESS values (2000000000);\n");
    WritePackage("a.zip",
                 {{"upd.sql", RecordScript() + "recreate table T1 (I integer);\n"
                                               "insert into T1 values (1);\n"
                                               "SET TERM ^ ;\n"
                                               "execute block as declare n integer = 0; declare m integer; begin "
                                               "select max(N) from SLOWNESS into :m; while (n < m) do n = n + 1; end^\n"
                                               "SET TERM ; ^\n"
                                               "insert into T1 values (2);\n"}},
                 false);
    WriteList("a.zip\n");
    QProcess utility;
    utility.setStandardErrorFile(output.filePath("err.txt"));
    utility.start(path("orvaupd"), QStringList{});
    ASSERT_TRUE(utility.waitForStarted(10000));
    QDeadlineTimer recorded(60000);
    while (Recorded().isEmpty() && !recorded.hasExpired() && utility.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(Recorded(), QStringList{"a.zip"}) << Errors();
    ASSERT_EQ(utility.state(), QProcess::Running);
    utility.kill();
    ASSERT_TRUE(utility.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(path("upd.inst")));

    RunSql("update SLOWNESS set N = 0;\n");
    RunUtility({});
    EXPECT_EQ(Recorded(), QStringList{"a.zip"}) << Errors();
    auto c = TZelTestDatabase::ConnectTo(databaseFile());
    TZelDbOperation op(c.get(), TZelTransaction::Reading);
    op.Query().SetSQL("select list(I) from (select I from T1 order by I)");
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsString(), "1,2");
    EXPECT_FALSE(QFileInfo::exists(path("upd.inst")));
}

// A package download that never ends: the body trickles in, a little every 100 ms. A
// termination signal must end the utility within the limit, with nothing recorded for the
// package and no program started.
TEST_F(ZelUpdProcessTest, SignalDuringADownloadEndsTheUtilityRecordingNothing)
{
    WriteProgram();
    ASSERT_TRUE(QFile::copy(ZEL_ADDRESS_HOOK, path("Repository/localupd.so")));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    bool downloading = false;
    QTimer trickle;
    QList<QTcpSocket *> sockets;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            sockets << socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                if (request.contains("/upd/list.txt")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\na.zip\n");
                    socket->disconnectFromHost();
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
                downloading = true;
                QObject::connect(&trickle, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(2048, 'x')); });
                trickle.start(100);
            });
        }
    });
    QProcess utility;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZEL_TEST_SITE_UPDATES",
                       QStringLiteral("http://127.0.0.1:%1/upd/list.txt").arg(server.serverPort()));
    utility.setProcessEnvironment(environment);
    utility.setStandardErrorFile(output.filePath("err.txt"));
    utility.start(path("orvaupd"), {"-aprog"});
    ASSERT_TRUE(utility.waitForStarted(10000));
    QDeadlineTimer started(60000);
    while (!downloading && !started.hasExpired() && utility.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(downloading) << Errors();
    QDeadlineTimer some(500);
    while (!some.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(utility.processId()), SIGTERM), 0);
    while (utility.state() != QProcess::NotRunning && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        utility.waitForFinished(20);
    }
    ASSERT_EQ(utility.state(), QProcess::NotRunning);
    EXPECT_LT(t.elapsed(), ZelSignalEndLimitMs);
    EXPECT_EQ(utility.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(utility.exitCode(), 0) << Errors(); // the orderly end, not the forced one
    EXPECT_TRUE(Recorded().isEmpty());
    EXPECT_TRUE(UpdatesEntries().isEmpty());
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(path("started-prog")));
}

// A termination signal (a logout, a service manager) ends the utility at the two steps that
// hand over to another program: nothing is started, and nothing of the folder runs on.
class ZelUpdProcessSignal : public ZelUpdProcessTest, public ::testing::WithParamInterface<int>
{
protected:
    void SignalAndWaitForTheEnd(QProcess &process)
    {
        QElapsedTimer t;
        t.start();
        ASSERT_EQ(::kill(pid_t(process.processId()), GetParam()), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_LT(t.elapsed(), ZelSignalEndLimitMs);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(ZelWaitForFolderProcessesToEnd(path(), int(10000 - t.elapsed()))) << "still running 10 s later";
        QThread::msleep(500);
    }
};

// Signalled while it waits to hand over to its new copy ("Перезапуск..."): no replacer, no new
// copy; the new copy stays for the next run.
TEST_P(ZelUpdProcessSignal, DuringTheRestartStartsNoReplacer)
{
    WriteSelfUpdate();
    WriteProgram();
    QProcess process;
    process.setStandardErrorFile(output.filePath("err.txt"));
    process.start(path("orvaupd"), {"-aprog"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QDeadlineTimer deadline(60000);
    while (!Recorded().contains("self.zip") && !deadline.hasExpired() && process.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(Recorded().contains("self.zip")) << Errors();
    QThread::msleep(300); // the connection is closed, the hand-over waits
    SignalAndWaitForTheEnd(process);
    EXPECT_FALSE(QFileInfo::exists(path("started-prog")));
    EXPECT_EQ(ZelReadTestFile(path("orvaupd")), utility);
    EXPECT_EQ(Recorded(), QStringList({"a.zip", "self.zip"}));
    EXPECT_FALSE(QFileInfo::exists(path("upd.run")));
    EXPECT_TRUE(ZelReadTestFile(path("Updates/" + ZelOrvaUpdFileName())).endsWith("NEWCOPY"));
}

// Signalled while it shows "Запуск: prog" and waits before the start: the program is not started.
TEST_P(ZelUpdProcessSignal, DuringTheProgramsStartStartsNothing)
{
    WriteProgram();
    ZelWriteTestFile(path("upd.run"), "prog");
    QProcess process;
    process.setStandardErrorFile(output.filePath("err.txt"));
    process.start(path("orvaupd"), QStringList{});
    ASSERT_TRUE(process.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(path("upd.run")) && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_FALSE(QFileInfo::exists(path("upd.run"))); // read: the start follows after its pause
    SignalAndWaitForTheEnd(process);
    QThread::msleep(2500); // past the pause
    EXPECT_FALSE(QFileInfo::exists(path("started-prog")));
}

// The utility in a program folder on a small file system of its own: a tmpfs mounted in a mount
// namespace of a user namespace, which needs no privileges and touches nothing outside the test,
// so that the folder can be made full or read-only. The test sees the folder through the
// namespace's holder process.
class ZelUpdOwnFileSystem : public ZelUpdProcessTest
{
protected:
    void SetUp() override
    {
        ZelUpdProcessTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder = output.filePath("fs");
        ASSERT_TRUE(QDir().mkpath(folder));
        QProcess probe;
        probe.start("unshare", {"-Urm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", folder});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no tmpfs in a user namespace here: " << probe.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        for (qint64 pid : ZelFolderProcesses(folder + u'/'))
            ::kill(pid_t(pid), SIGKILL);
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(10000);
        }
        ZelUpdProcessTest::TearDown();
    }
    // A file of the folder as the namespace sees it.
    QString Inside(const QString &relative) const
    {
        return QStringLiteral("/proc/%1/root%2/%3").arg(holder.processId()).arg(folder, relative);
    }
    // The utility, its new copy waiting in "Updates", the replacer and "prog" on a file system of
    // sizeKb; prepare runs in the folder before the utility starts with the arguments.
    void StartChain(int sizeKb, const QString &prepare, const QString &arguments)
    {
        const QString stage = output.filePath("stage");
        ASSERT_TRUE(QDir().mkpath(stage + "/Updates"));
        ZelWriteTestFile(stage + "/orvaupd", utility, true);
        ZelWriteTestFile(stage + "/Updates/" + ZelOrvaUpdFileName(), utility + "NEWCOPY");
        // As the package's unpacking recorded it.
        ZelRecordWaitingImage(stage + "/Updates/" + ZelOrvaUpdFileName(), utility.size() + 7,
                              QCryptographicHash::hash(utility + "NEWCOPY", QCryptographicHash::Sha256));
        ZelWriteTestFile(stage + '/' + ZelReplacerFileName(), ZelReadTestFile(ZEL_EXESWAP), true);
        const QString marker = folder + "/started-prog";
        ZelWriteTestFile(stage + "/prog",
                         ("#!/bin/sh\necho \"started $#\" > \"" + marker + ".part\"; mv \"" + marker + ".part\" \""
                          + marker + "\"\n")
                             .toUtf8(),
                         true);
        const QString script = QStringLiteral("set -e\nmount -t tmpfs -o size=%1k tmpfs '%2'\ncp -a '%3'/. '%2'/\n"
                                              "cd '%2'\n%4\n'%2/orvaupd' %5 &\nexec sleep 300\n")
                                   .arg(sizeKb)
                                   .arg(folder, stage, prepare, arguments);
        holder.setStandardErrorFile(output.filePath("err.txt"));
        holder.start("unshare", {"-Urm", "sh", "-c", script});
        ASSERT_TRUE(holder.waitForStarted(10000));
    }
    // The parent process's id, from the field after the command's name in /proc/<pid>/stat.
    static qint64 parentOf(qint64 pid)
    {
        const QByteArray stat = ZelReadTestFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
    }
    // Waits until nothing of the folder runs any more; the copies of the utility seen meanwhile.
    QSet<qint64> WaitForTheChainToEnd(int ms, bool &ended)
    {
        const QString program = folder + "/orvaupd";
        QSet<qint64> copies;
        QDeadlineTimer deadline(ms);
        ended = false;
        for (int quiet = 0; quiet < 10 && !deadline.hasExpired() && holder.state() == QProcess::Running;) {
            const QList<qint64> running = ZelFolderProcesses(folder + u'/');
            const auto runsProgram = [&program](qint64 pid) {
                return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program;
            };
            for (qint64 pid : running)
                // A copy starting a program forks before the child runs it: that child is no copy.
                if (runsProgram(pid) && !runsProgram(parentOf(pid)))
                    copies.insert(pid);
            quiet = running.isEmpty() && !copies.isEmpty() ? quiet + 1 : 0;
            ended = quiet == 10;
            QThread::msleep(30);
        }
        return copies;
    }

    QString folder;
    QProcess holder;
};

// The disk fills up while the utility hands over: the replacer cannot write the new copy. The
// restarted old copy hands over no more; it says why and starts the program asked for, and the
// new copy waits for the next start.
TEST_F(ZelUpdOwnFileSystem, FullDiskAtTheSelfUpdateEndsWithTheProgramStartedAndTheCauseShown)
{
    StartChain(2 * utility.size() / 1024 + 6 * 1024,
               "avail=$(df -k --output=avail . | tail -n 1)\nfallocate -l $(( (avail - 1024) * 1024 )) filler",
               "-aprog");
    bool ended = false;
    const QSet<qint64> copies = WaitForTheChainToEnd(40000, ended);
    ASSERT_TRUE(ended) << copies.size() << " copies of the utility so far\n" << Errors();
    EXPECT_EQ(copies.size(), 2) << Errors();
    EXPECT_EQ(ZelReadTestFile(Inside("started-prog")), "started 0\n");
    const QString errors = QString::fromStdString(Errors());
    EXPECT_EQ(errors.count("Can't replace " + folder + "/orvaupd: " + QString::fromLocal8Bit(strerror(ENOSPC))), 1)
        << Errors();
    EXPECT_TRUE(errors.contains("The new copy of the utility was not put in place")) << Errors();
    EXPECT_EQ(ZelReadTestFile(Inside("orvaupd")), utility);
    EXPECT_TRUE(ZelReadTestFile(Inside("Updates/") + ZelOrvaUpdFileName()).endsWith("NEWCOPY"));
    EXPECT_FALSE(QFileInfo::exists(Inside("new_orvaupd")));
    EXPECT_FALSE(QFileInfo::exists(Inside("upd.run")));
}

// A program folder that takes no new file, and a new copy waiting from an earlier run: started
// without a program, the utility hands over once and ends.
TEST_F(ZelUpdOwnFileSystem, ReadOnlyProgramFolderHandsOverOnceAndEnds)
{
    StartChain(2 * utility.size() / 1024 + 6 * 1024, QStringLiteral("mount -o remount,ro '%1'").arg(folder), "");
    bool ended = false;
    const QSet<qint64> copies = WaitForTheChainToEnd(40000, ended);
    ASSERT_TRUE(ended) << copies.size() << " copies of the utility so far\n" << Errors();
    EXPECT_EQ(copies.size(), 2) << Errors();
    const QString errors = QString::fromStdString(Errors());
    EXPECT_EQ(errors.count("Can't replace " + folder + "/orvaupd: " + QString::fromLocal8Bit(strerror(EROFS))), 1)
        << Errors();
    EXPECT_EQ(ZelReadTestFile(Inside("orvaupd")), utility);
    EXPECT_TRUE(ZelReadTestFile(Inside("Updates/") + ZelOrvaUpdFileName()).endsWith("NEWCOPY"));
    EXPECT_FALSE(QFileInfo::exists(Inside("started-prog")));
}

INSTANTIATE_TEST_SUITE_P(Signals, ZelUpdProcessSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto &info) { return std::string(info.param == SIGTERM ? "Term" : "Hup"); });

} // namespace
