/*
 * Checks that a file is replaced either whole or not at all. The parameterised test brings a
 * target into a state that refuses writing, then tries the one-call functions and the piecewise
 * writer and expects the same message from both. The remaining tests cover what success must
 * preserve: permissions, links and the absence of temporaries. A writer works in the order Open,
 * Write, Commit, and only Commit touches the target.
 */
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "support/ZelSmallFileSystem.h"
#include "support/ZelTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Old and new content differ in length as well as text, 3900 and 5200 bytes, so a mixture of both
// cannot pass for either.
const QByteArray kOld = QByteArray("old settings\n").repeated(300);
const QByteArray kNew = QByteArray("new settings\n").repeated(400);

// Hidden entries are included because the temporary files have names that begin with a dot.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Permission bits only, without the file type. A failed stat gives -1, which matches no expected
// mode.
mode_t Mode(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Returns the message of the exception, or an empty string if nothing was thrown, so one
// comparison covers both a missing failure and a wrong text. Other exception types pass through
// and fail the test.
QString Caught(const std::function<void()> &write)
{
    try {
        write();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QString();
}

// A target that cannot be written: the old file stays byte for byte, nothing else is left in
// its folder, and the message names the file and the cause in Russian.
struct TFailure
{
    const char *name;
    int sizeKb;                 // the tmpfs to write on; 0 for a folder on the usual disk
    QByteArray bytes;           // what is written
    // Runs after the old file is written and makes the target refuse writing; false means the
    // state could not be set up.
    std::function<bool(TZelSmallFileSystem &, const QString &target)> prepare;
    QString cause;
    bool needsNoOverride;       // the case needs a user the permissions hold for
};

class ZelFileWriteFailure : public testing::TestWithParam<TFailure>
{
};

TEST_P(ZelFileWriteFailure, KeepsTheOldFileAndSaysWhy)
{
    const TFailure &c = GetParam();
    // Root may write despite the permission bits, so the expected refusal would not happen.
    if (c.needsNoOverride && ::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not hold for root";
    TZelSmallFileSystem fs;
    QTemporaryDir plain;
    QString folder = plain.path();
    if (c.sizeKb > 0) {
        QString reason;
        // Mounting may not be allowed where the tests run, which says nothing about the code, so
        // the case is skipped.
        if (!fs.Mount(c.sizeKb, reason))
            GTEST_SKIP() << reason.toStdString();
        folder = fs.Path();
    }
    const QString target = folder + QStringLiteral("/настройки.cfg");
    ZelWriteTestFile(target, kOld);
    ASSERT_TRUE(c.prepare(fs, target));
    // Taken after prepare, which may itself change the folder, for example by filling the disk or
    // replacing the file with a directory.
    const QStringList before = Entries(folder);
    const QByteArray oldBytes = ZelReadTestFile(target);

    // Both ways run on the same target: if the first left anything behind, the second would start
    // from a changed folder.
    for (int way = 0; way < 2; ++way) {
        QString message;
        if (way == 0) {
            EXPECT_FALSE(ZelTryWriteFileSafely(target, c.bytes, message));
        } else {
            // The same through the writer fed in pieces, as an unpacker does.
            message = Caught([&] {
                // Lives inside the lambda, so its destructor has already removed any temporary
                // when the folder is listed below.
                TZelFileWriter writer(target);
                writer.Open();
                // Pieces of 1000 bytes: 5200 bytes make five full ones and one of 200. The failure
                // may come from any of the calls, and the message must not depend on which.
                for (qsizetype at = 0; at < c.bytes.size(); at += 1000)
                    writer.Write(c.bytes.mid(at, 1000));
                writer.Commit();
            });
        }
        EXPECT_EQ(message, QStringLiteral("Не удалось записать файл \"%1\": %2!").arg(target, c.cause)) << way;
        EXPECT_EQ(Entries(folder), before) << way;
        // Where a folder stands in place of the file there are no old bytes to compare.
        if (QFileInfo(target).isFile())
            EXPECT_EQ(ZelReadTestFile(target), oldBytes) << way;
    }
    EXPECT_THROW(ZelWriteFileSafely(target, c.bytes), TZelException);
}

// Each case pairs a way to block the target with the cause the message must give. A size above 0
// asks for a small file system of its own, since filling a disk or making it read-only must not
// touch the usual one.
INSTANTIATE_TEST_SUITE_P(
    Targets, ZelFileWriteFailure,
    testing::Values(
        TFailure{"FullDisk", 64, kNew, [](TZelSmallFileSystem &fs, const QString &) { return fs.Fill(); },
                 QStringLiteral("на диске нет места"), false},
        // Room for the old file, not for the new one: the write stops half-way.
        TFailure{"NewFileLargerThanTheFreeSpace", 64, QByteArray(200 * 1024, 'n'),
                 [](TZelSmallFileSystem &, const QString &) { return true; }, QStringLiteral("на диске нет места"),
                 false},
        TFailure{"ReadOnlyFileSystem", 64, kNew,
                 [](TZelSmallFileSystem &fs, const QString &) { return fs.MakeReadOnly(); },
                 QStringLiteral("файловая система доступна только для чтения"), false},
        TFailure{"FolderInTheWay", 0, kNew,
                 [](TZelSmallFileSystem &, const QString &target) {
                     // The folder is given an entry of its own, so it cannot be taken away as an
                     // empty directory either.
                     return QFile::remove(target) && QDir().mkpath(target + "/inside");
                 },
                 QStringLiteral("на месте файла находится папка"), false},
        TFailure{"ReadOnlyFile", 0, kNew,
                 [](TZelSmallFileSystem &, const QString &target) {
                     // The folder stays writable, so renaming a new file over this one would
                     // succeed. The file's own permissions must therefore be respected separately.
                     return QFile::setPermissions(target, QFileDevice::ReadOwner);
                 },
                 QStringLiteral("нет прав на запись"), true},
        TFailure{"FolderWithoutWriteAccess", 0, kNew,
                 [](TZelSmallFileSystem &, const QString &target) {
                     // The file is still writable, but no temporary can be created beside it.
                     return QFile::setPermissions(QFileInfo(target).path(),
                                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                 },
                 QStringLiteral("нет прав на запись"), true}),
    [](const testing::TestParamInfo<TFailure> &info) { return std::string(info.param.name); });

TEST(ZelFileWrite, MissingFolderIsNamedAsTheCause)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("нет/файл.cfg");
    QString message;
    EXPECT_FALSE(ZelTryWriteFileSafely(target, kNew, message));
    EXPECT_EQ(message, QStringLiteral("Не удалось записать файл \"%1\": папка не существует!").arg(target));
    // The missing folder must not be created as a side effect.
    EXPECT_EQ(Entries(dir.path()), QStringList());
}

TEST(ZelFileWrite, ReplacesTheOldFileWholeAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("книга.zip");
    ZelWriteTestFile(target, kOld);
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ZelWriteFileSafely(target, kNew);
    EXPECT_EQ(ZelReadTestFile(target), kNew);
    // 0640 as set above: the new content takes over the old file's mode and not the default of a
    // new file.
    EXPECT_EQ(Mode(target), mode_t(0640));
    EXPECT_EQ(Entries(dir.path()), QStringList{"книга.zip"});
    // Empty content is a valid write that leaves a file of 0 bytes, not a removal.
    ZelWriteFileSafely(target, QByteArray());
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

TEST(ZelFileWrite, NewFileGetsTheUsualPermissionsOrTheOwnersOnly)
{
    QTemporaryDir dir;
    // The mask is fixed so the result does not depend on the environment: 0666 without 022 is
    // 0644, and 0777 without 022 is 0755. It applies to the whole process, so it is put back right
    // after the writes.
    const mode_t mask = ::umask(022);
    ZelWriteFileSafely(dir.filePath("usual"), kNew);
    ZelWriteFileSafely(dir.filePath("program"), kNew, TZelFileAccess::Executable);
    ::umask(mask);
    EXPECT_EQ(Mode(dir.filePath("usual")), mode_t(0644));
    EXPECT_EQ(Mode(dir.filePath("program")), mode_t(0755));

    // The secrets are never readable by others, not even while they are written.
    ZelWriteTestFile(dir.filePath("secrets"), kOld);
    TZelFileWriter writer(dir.filePath("secrets"), TZelFileAccess::OwnerOnly);
    writer.Open();
    writer.Write(kNew);
    // Looked up between Write and Commit, the only time the temporary file exists.
    const QStringList temporaries = QDir(dir.path()).entryList({".secrets*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(temporaries.size(), 1);
    EXPECT_EQ(Mode(dir.filePath(temporaries.first())), mode_t(0600));
    writer.Commit();
    // Here the requested access wins over the mode of the file that was replaced.
    EXPECT_EQ(Mode(dir.filePath("secrets")), mode_t(0600));
    EXPECT_EQ(ZelReadTestFile(dir.filePath("secrets")), kNew);
}

TEST(ZelFileWrite, WriterLeftWithoutCommitLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("a.cfg");
    ZelWriteTestFile(target, kOld);
    {
        // Leaving the scope without Commit has to discard the new content, as happens when an
        // exception passes through.
        TZelFileWriter writer(target);
        writer.Open();
        writer.Write(kNew);
    }
    {
        TZelFileWriter writer(target);
        // Written without calling Open first; after Cancel the Commit has nothing to put in place
        // and does not throw.
        writer.Write(kNew);
        writer.Cancel();
        writer.Commit();
    }
    EXPECT_EQ(ZelReadTestFile(target), kOld);
    EXPECT_EQ(Entries(dir.path()), QStringList{"a.cfg"});
}

TEST(ZelFileWrite, LinkIsFollowedAndStays)
{
    QTemporaryDir dir;
    ZelWriteTestFile(dir.filePath("real.cfg"), kOld);
    ASSERT_TRUE(QFile::link(dir.filePath("real.cfg"), dir.filePath("link.cfg")));
    ZelWriteFileSafely(dir.filePath("link.cfg"), kNew);
    // Renaming over the link would have turned it into a plain file and left real.cfg with its old
    // content.
    EXPECT_TRUE(QFileInfo(dir.filePath("link.cfg")).isSymLink());
    EXPECT_EQ(ZelReadTestFile(dir.filePath("real.cfg")), kNew);
}

TEST(ZelFileWrite, CausesAreRussian)
{
    const struct
    {
        int error;
        const char *words;
    } cases[] = {
        {ENOSPC, "на диске нет места"},
        {EACCES, "нет прав на запись"},
        {EPERM, "нет прав на запись"},
        {EROFS, "файловая система доступна только для чтения"},
        {EISDIR, "на месте файла находится папка"},
        {EIO, "ошибка ввода-вывода устройства"},
        {EDQUOT, "исчерпана дисковая квота"},
        {12345, "системная ошибка 12345"},
    };
    // EACCES and EPERM share one wording, and a number without words of its own is shown as it is,
    // so 12345 still appears in the message.
    for (const auto &c : cases)
        EXPECT_EQ(ZelFileErrorCause(c.error), QString::fromUtf8(c.words)) << c.error;
}

} // namespace
