#include "foundation/ZelException.h"
#include "foundation/ZelReplacer.h"
#include "support/ZelTestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Waits for a file another process writes; true when it appeared in time.
bool waitFor(const QString &path)
{
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(path) || ZelReadTestFile(path).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

TEST(Replacer, PendingImageIsTheProgramFileWithAnUnderscore)
{
    EXPECT_EQ(GetPendingExeName(QStringLiteral("/opt/orva/orva")), "/opt/orva/orva_");
    EXPECT_TRUE(GetPendingExeName().endsWith("foundation_tests_"));
}

TEST(Replacer, PresentReplacerIsNeitherReadNorOverwritten)
{
    QTemporaryDir dir;
    ZelWriteTestFile(dir.filePath(ZelReplacerFileName()), "mine");
    ExtractReplacer(dir.path(), dir.filePath("no such resource"));
    EXPECT_EQ(ZelReadTestFile(dir.filePath(ZelReplacerFileName())), "mine");
}

TEST(Replacer, MissingResourceRaisesAndLeavesNothing)
{
    QTemporaryDir dir;
    EXPECT_THROW(ExtractReplacer(dir.path(), dir.filePath("no such resource")), TZelException);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(Replacer, ExtractsFromTheGivenZipAndRemovesTheTemporaryArchive)
{
    QTemporaryDir dir, res;
    ZelWriteTestZip(res.filePath("EXESWAP"), {{ZelReplacerFileName().toUtf8(), "\x7f" "ELF..."}});
    ExtractReplacer(dir.path(), res.filePath("EXESWAP"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ZelReplacerFileName()}));
    EXPECT_TRUE(QFileInfo(dir.filePath(ZelReplacerFileName())).isExecutable());
}

TEST(Replacer, NothingStartsWithoutTheNewImageOrTheReplacer)
{
    QTemporaryDir dir;
    const QString replacer = dir.filePath("fake-exeswap");
    const QString log = dir.filePath("args.txt");
    ZelWriteTestFile(replacer, "#!/bin/sh\necho started > \"" + log.toUtf8() + "\"\n", true);
    ZelWriteTestFile(dir.filePath("orva"), "program");
    EXPECT_FALSE(RunReplacer(dir.filePath("orva_"), dir.filePath("orva"), replacer));
    ZelWriteTestFile(dir.filePath("orva_"), "image");
    EXPECT_FALSE(RunReplacer(dir.filePath("orva_"), dir.filePath("orva"), dir.filePath("absent")));
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(log));
}

TEST(Replacer, StartsTheReplacerWithTargetAndImage)
{
    QTemporaryDir dir;
    const QString replacer = dir.filePath("fake-exeswap");
    const QString log = dir.filePath("args.txt");
    ZelWriteTestFile(replacer, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.toUtf8() + ".part\"; mv \"" + log.toUtf8()
                            + ".part\" \"" + log.toUtf8() + "\"\n",
              true);
    ZelWriteTestFile(dir.filePath("my prog"), "program");
    ZelWriteTestFile(dir.filePath("my prog_"), "image");
    EXPECT_TRUE(RunReplacer(dir.filePath("my prog_"), dir.filePath("my prog"), replacer));
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(ZelReadTestFile(log), "-i" + dir.filePath("my prog").toUtf8() + "|-s" + dir.filePath("my prog_").toUtf8() + "|");
}

// The whole road: the replacer unpacked from the program's own resource swaps in the new image
// and starts the program again without arguments.
TEST(Replacer, NewImageRestartsTheProgramThroughTheBuiltReplacer)
{
    QTemporaryDir dir;
    ExtractReplacer(dir.path()); // the embedded "EXESWAP"
    ASSERT_TRUE(QFileInfo(dir.filePath(ZelReplacerFileName())).isExecutable());
    const QString program = dir.filePath("orva");
    const QString marker = dir.filePath("restarted.txt");
    ZelWriteTestFile(program, "#!/bin/sh\necho old > \"" + marker.toUtf8() + "\"\n", true);
    ZelWriteTestFile(GetPendingExeName(program), "#!/bin/sh\necho \"new $#\" > \"" + marker.toUtf8() + "\"\n", true);

    EXPECT_TRUE(RunReplacer(GetPendingExeName(program), program, dir.filePath(ZelReplacerFileName())));
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(ZelReadTestFile(marker), "new 0\n");
    EXPECT_FALSE(QFile::exists(GetPendingExeName(program)));
    EXPECT_FALSE(QFile::exists(dir.filePath("old_orva")));
}

} // namespace
