/*
 * Checks how a new program image, lying beside the program under its name plus an underscore, is
 * judged and handed to a separate replacer process. An image counts only together with a record of
 * its size and SHA-256; RunReplacer then starts the replacer with the program and the image as
 * arguments. Shell scripts play the replacer or the program and leave a file behind, which the
 * tests wait for because the other process runs on its own. The tests that touch files do so in
 * temporary directories.
 */
#include "foundation/ZelException.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelUpdateArchive.h"
#include "support/ZelTestFiles.h"
#include "support/ZelWarningCapture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Waits for a file another process writes; true when it appeared in time.
bool waitFor(const QString &path)
{
    QDeadlineTimer deadline(20000);
    // The shell creates an output file before the command writes to it, so a file that exists but
    // is empty still counts as not ready.
    while (!QFileInfo::exists(path) || ZelReadTestFile(path).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A new image as an update leaves it: the file and the record of what was unpacked.
void writeImage(const QString &path, const QByteArray &bytes)
{
    ZelWriteTestFile(path, bytes, true);
    // Size and digest come from the bytes in memory, not from the file, so the record says what
    // the file is meant to hold.
    ZelRecordWaitingImage(path, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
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
    // The resource path leads nowhere, so this call would throw, as in the next test, if the
    // replacer already present did not end the work first.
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
    // The archive lies in a second directory, so the listing of the first shows exactly what
    // extraction left there.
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
    // A script started by mistake needs a moment to write its log; without the pause the missing
    // file would prove little.
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(log));
}

TEST(Replacer, StartsTheReplacerWithTargetAndImage)
{
    QTemporaryDir dir;
    const QString replacer = dir.filePath("fake-exeswap");
    const QString log = dir.filePath("args.txt");
    // The log is written under a .part name and then renamed, so it appears complete in one step.
    // The bar printed after each argument shows where it ends, which proves that the path with a
    // space in it arrives as one argument.
    ZelWriteTestFile(replacer, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log.toUtf8() + ".part\"; mv \"" + log.toUtf8()
                            + ".part\" \"" + log.toUtf8() + "\"\n",
              true);
    ZelWriteTestFile(dir.filePath("my prog"), "program");
    writeImage(dir.filePath("my prog_"), "image");
    EXPECT_TRUE(RunReplacer(dir.filePath("my prog_"), dir.filePath("my prog"), replacer));
    ASSERT_TRUE(waitFor(log));
    // Each switch is joined to its path without a space: -i with the program to replace, -s with
    // the new image.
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
    // The shell replaces $# by the number of its arguments, so a restart without any writes "new
    // 0", while the old program would write "old".
    writeImage(GetPendingExeName(program), "#!/bin/sh\necho \"new $#\" > \"" + marker.toUtf8() + "\"\n");

    EXPECT_TRUE(RunReplacer(GetPendingExeName(program), program, dir.filePath(ZelReplacerFileName())));
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(ZelReadTestFile(marker), "new 0\n");
    EXPECT_FALSE(QFile::exists(GetPendingExeName(program)));
    EXPECT_FALSE(QFile::exists(dir.filePath("old_orva")));
}

// What an update unpacked beside the program waits for the replacer only while it is what the
// update recorded; anything else is removed with its record, saying why, and nothing is handed
// over to it.
TEST(Replacer, OnlyTheWholeImageAnUpdateUnpackedWaitsForTheReplacer)
{
    const auto [key, secret] = ZelNewUpdateKeyPair();
    // Both images are 5015 bytes long, 15 + 5000 here and 29 + 4986 below, so only the digest can
    // tell them apart. Half of 5015, rounded down, gives the 2507 bytes of the truncated case.
    const QByteArray image = "\x7f" "ELF new image " + QByteArray(5000, 'n');
    const QByteArray other = "\x7f" "ELF another program's image " + QByteArray(4986, 'o');
    ASSERT_EQ(image.size(), other.size());
    struct Case
    {
        const char *name;
        std::function<void(const QString &image, const QString &record)> damage;
        bool waiting;
        const char *reason;
    } cases[] = {
        {"whole", [](const QString &, const QString &) {}, true, nullptr},
        {"truncated", [&](const QString &i, const QString &) { ZelWriteTestFile(i, image.left(image.size() / 2)); },
         false, "в нём 2507 байт, а обновление записало 5015"},
        {"empty", [](const QString &i, const QString &) { ZelWriteTestFile(i, {}); }, false,
         "в нём 0 байт, а обновление записало 5015"},
        {"another program's image", [&](const QString &i, const QString &) { ZelWriteTestFile(i, other, true); },
         false, "его содержимое не то, что записало обновление"},
        {"record missing", [](const QString &, const QString &r) { QFile::remove(r); }, false,
         "обновление не оставило записи о нём"},
        {"record damaged", [](const QString &, const QString &r) { ZelWriteTestFile(r, "5015\n"); }, false,
         "запись о нём повреждена"},
        {"record of another image",
         [&](const QString &i, const QString &) {
             // The new record has the right size, since both images are equally long, but the
             // digest of the other one; the size check alone would let it pass.
             ZelRecordWaitingImage(i, other.size(), QCryptographicHash::hash(other, QCryptographicHash::Sha256));
         },
         false, "его содержимое не то, что записало обновление"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString program = dir.filePath("orva");
        ZelWriteTestFile(program, "\x7f" "ELF running program", true);
        const QString archive = dir.filePath("u.zip");
        ZelWriteTestZip(archive, {{"orva_", image}, {"lib.txt", "x"}});
        ZelSignUpdateArchive(archive, secret);
        ZelUnpackUpdateArchive(archive, dir.path(), key, {}, ZelDefaultMaxUpdateArchiveBytes, "orva_");
        const QString pending = GetPendingExeName(program);
        const QString record = ZelWaitingImageRecordName(pending);
        ASSERT_TRUE(QFileInfo::exists(record));
        // The damage is done after a proper unpacking, so every case starts from a good image and
        // record and differs in one thing only.
        c.damage(pending, record);

        // Capturing starts after the set-up, so the lines hold just what the check below reports.
        const TZelWarningCapture warnings;
        // The question has a side effect: a refused image is deleted together with its record. The
        // two files are therefore looked at only after this call.
        EXPECT_EQ(ZelIsWaitingImage(pending, program), c.waiting);
        EXPECT_EQ(QFileInfo::exists(pending), c.waiting);
        EXPECT_EQ(QFileInfo::exists(record), c.waiting);
        if (c.waiting) {
            EXPECT_TRUE(TZelWarningCapture::Lines().isEmpty()) << TZelWarningCapture::Lines().join('|').toStdString();
            EXPECT_EQ(ZelReadTestFile(pending), image);
        } else {
            ASSERT_EQ(TZelWarningCapture::Lines().size(), 1);
            EXPECT_EQ(TZelWarningCapture::Lines().first().toStdString(),
                      QString::fromUtf8("Новый образ программы \"%1\" не установлен и удалён: %2")
                          .arg(pending, QString::fromUtf8(c.reason))
                          .toStdString());
        }
        // Refused, nothing is handed over to it either.
        const QString replacer = dir.filePath("fake-exeswap");
        // The replacer is there and executable, so a refusal below cannot come from its absence.
        ZelWriteTestFile(replacer, "#!/bin/sh\n", true);
        if (!c.waiting)
            EXPECT_FALSE(RunReplacer(pending, program, replacer));
        EXPECT_EQ(ZelReadTestFile(program), "\x7f" "ELF running program");
    }
}

// A whole image that is the program's own bytes is in place already: it waits for nothing.
TEST(Replacer, AWholeImageThatIsTheProgramItselfDoesNotWait)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("orva");
    ZelWriteTestFile(program, "\x7f" "ELF the program", true);
    writeImage(GetPendingExeName(program), "\x7f" "ELF the program");
    // This "no" differs from a refusal: the image still passes as whole afterwards, so it was not
    // deleted as a damaged one would be.
    EXPECT_FALSE(ZelIsWaitingImage(GetPendingExeName(program), program));
    EXPECT_TRUE(ZelIsWholeImage(GetPendingExeName(program)));
}

} // namespace
