// The built utility in a program folder of its own, with the replacer it carries.
#include "tests/updater/ZelUpdFixture.h"

#include "foundation/ZelReplacer.h"

#include <QProcess>

#include <csignal>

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
    void RunUtility(const QStringList &arguments)
    {
        QProcess process;
        // A file, not a pipe: the copies started after this one ends still write to it.
        process.setStandardOutputFile(output.filePath("out.txt"));
        process.setStandardErrorFile(output.filePath("err.txt"));
        process.start(path("orvaupd"), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
    }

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

// The first copy holds the channel from its start: it has just taken the program name out of
// "upd.run" and still waits before starting it when the second copy comes.
TEST_F(ZelUpdProcessTest, SecondCopyEndsSilentlyWhileTheFirstRuns)
{
    WriteProgram("first");
    WriteProgram("second");
    ZelWriteTestFile(path("upd.run"), "first");
    QProcess first;
    first.start(path("orvaupd"), QStringList{});
    ASSERT_TRUE(first.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(path("upd.run")) && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_FALSE(QFileInfo::exists(path("upd.run")));

    QProcess second;
    second.start(path("orvaupd"), {"-asecond"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(first.state(), QProcess::Running); // the second one did not wait for it
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(ZelWaitForFile(path("started-first")));
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(path("started-second")));
}

} // namespace
