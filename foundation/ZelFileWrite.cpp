/*
 * Replaces a file's content in one step by filling a temporary file beside it and renaming that
 * over the target. Open checks the target and creates the temporary, Write appends to it, and
 * Commit syncs, closes and renames; Write and Commit call Open themselves when no descriptor is
 * open. The descriptor, the temporary's name and the failed flag are the shared state, and each
 * failure sets the flag and drops the temporary before throwing. The functions at the end wrap the
 * writer for whole buffers and turn errno values into Russian messages.
 */
#include "foundation/ZelFileWrite.h"

#include "foundation/ZelException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The temporary's name keeps only the start of a long base name: it must fit the folder's name limit.
constexpr qsizetype kTempBaseBytes = 96;

[[noreturn]] void fail(const QString &fileName, int error)
{
    throw TZelException(ZelFileWriteMessage(fileName, error));
}

// Each read bit shifted right by two is the execute bit of the same class: 0640 gives 0750, and
// others, who cannot read, gain nothing.
mode_t withExecute(mode_t mode)
{
    return mode | ((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2);
}
} // namespace

struct TZelFileWriter::TImpl
{
    TZelFileAccess Access;
    QByteArray Target; // the file renamed over: a link's target when the name is a link
    QByteArray Folder;
    QByteArray Temp;
    int Fd = -1;
    bool Failed = false;

    // Can be called repeatedly: a closed descriptor is -1 and a removed or renamed temporary has
    // an empty name, so neither is touched twice.
    void Drop()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
        if (!Temp.isEmpty())
            ::unlink(Temp.constData());
        Temp.clear();
    }
};

TZelFileWriter::TZelFileWriter(const QString &fileName, TZelFileAccess access)
    : m_fileName(fileName), d(std::make_unique<TImpl>())
{
    d->Access = access;
}

TZelFileWriter::~TZelFileWriter()
{
    d->Drop();
}

void TZelFileWriter::Open()
{
    if (d->Fd >= 0 || d->Failed)
        return;
    // The error number is passed by value, so the close and unlink in Drop cannot overwrite it
    // before the message is built.
    const auto failWith = [this](int error) {
        d->Failed = true;
        d->Drop();
        fail(m_fileName, error);
    };
    if (m_fileName.isEmpty())
        failWith(ENOENT);
    const QFileInfo info(m_fileName);
    // A link is followed, as before: the file it names is replaced, the link stays.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    d->Target = QFile::encodeName(target);
    d->Folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat old{};
    const bool exists = ::stat(d->Target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        failWith(EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        failWith(EINVAL);
    // The rename would replace a file the user may not change; refuse as an open for writing would.
    if (exists && ::access(d->Target.constData(), W_OK) != 0)
        failWith(errno);

    const QByteArray base = QFile::encodeName(QFileInfo(target).fileName()).left(kTempBaseBytes);
    const mode_t createMode = d->Access == TZelFileAccess::OwnerOnly ? 0600 : 0666;
    // O_EXCL refuses a name already in use, so a collision draws another random name. Attempts 0
    // to 15 may retry; a collision on attempt 16 is reported.
    for (int attempt = 0; d->Fd < 0; ++attempt) {
        d->Temp = d->Folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16)
                  + ".tmp";
        d->Fd = ::open(d->Temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (d->Fd < 0) {
            const int error = errno;
            // Nothing was created under this name, and on EEXIST it belongs to another file, which
            // Drop must not unlink.
            d->Temp.clear();
            if (error != EEXIST || attempt >= 16)
                failWith(error);
        }
    }
    // The temporary stays at 0600 even when the target being replaced had wider permissions.
    if (d->Access == TZelFileAccess::OwnerOnly)
        return;
    struct stat created{};
    if (::fstat(d->Fd, &created) != 0)
        failWith(errno);
    // A new file's mode is read back from the descriptor because the umask has already been
    // applied: 0666 with umask 022 arrives as 0644, and Executable then makes it 0755.
    mode_t mode = exists ? old.st_mode & 07777 : created.st_mode & 07777;
    if (d->Access == TZelFileAccess::Executable)
        mode = withExecute(mode);
    if (mode != (created.st_mode & 07777) && ::fchmod(d->Fd, mode) != 0)
        failWith(errno);
}

void TZelFileWriter::Write(const char *data, qint64 size)
{
    if (d->Failed)
        return;
    if (d->Fd < 0)
        Open();
    // write() may take fewer bytes than asked, so the loop advances by what was accepted; an
    // interrupted call is repeated.
    while (size > 0) {
        const ssize_t n = ::write(d->Fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is meaningful only after a negative result, so a write of zero bytes is
            // reported as EIO instead of looping forever.
            const int error = n < 0 ? errno : EIO;
            d->Failed = true;
            d->Drop();
            fail(m_fileName, error);
        }
        data += n;
        size -= n;
    }
}

void TZelFileWriter::Commit()
{
    if (d->Failed)
        return;
    // A Commit without any Write still creates the temporary, so the target ends up as an empty
    // file.
    if (d->Fd < 0)
        Open();
    const auto failWith = [this](int error) {
        d->Failed = true;
        d->Drop();
        fail(m_fileName, error);
    };
    // A full disk or a failing device often shows only here, when the cached bytes go out.
    if (::fsync(d->Fd) != 0)
        failWith(errno);
    const int fd = d->Fd;
    // Cleared before close() is checked: the descriptor must not be closed a second time by Drop,
    // as its number may already belong to another file.
    d->Fd = -1;
    if (::close(fd) != 0)
        failWith(errno);
    if (::rename(d->Temp.constData(), d->Target.constData()) != 0)
        failWith(errno);
    // The temporary's name no longer exists after the rename; forgetting it keeps Drop from
    // unlinking whatever might later bear it.
    d->Temp.clear();
    // The new name itself must reach the disk; a file system without folder sync says EINVAL.
    const int folder = ::open(d->Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        failWith(errno);
    const int synced = ::fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    if (synced != 0 && synced != EINVAL && synced != ENOTSUP)
        failWith(synced);
}

void TZelFileWriter::Cancel()
{
    // The failed flag makes later Write and Commit calls return at once; without it they would
    // open a new temporary.
    d->Failed = true;
    d->Drop();
}

void ZelWriteFileSafely(const QString &fileName, const QByteArray &bytes, TZelFileAccess access)
{
    // If a step throws, the writer's destructor runs during unwinding, and the exception reaches
    // the caller.
    TZelFileWriter writer(fileName, access);
    writer.Open();
    writer.Write(bytes);
    writer.Commit();
}

bool ZelTryWriteFileSafely(const QString &fileName, const QByteArray &bytes, QString &message, TZelFileAccess access)
{
    // Only TZelException becomes a False result; other exceptions, such as failed allocations,
    // pass through.
    try {
        ZelWriteFileSafely(fileName, bytes, access);
        message.clear();
        return true;
    } catch (const TZelException &e) {
        message = e.Message();
        return false;
    }
}

QString ZelFileErrorCause(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EISDIR:
        return QStringLiteral("на месте файла находится папка");
    case ENOENT:
        return QStringLiteral("папка не существует");
    case ENOTDIR:
        return QStringLiteral("в пути к файлу вместо папки находится файл");
    // Open passes EINVAL itself when the target exists but is neither a folder nor a regular file.
    case EINVAL:
        return QStringLiteral("на месте файла находится не обычный файл");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода устройства");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    default:
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

QString ZelFileWriteMessage(const QString &fileName, int error)
{
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return QStringLiteral("Не удалось записать файл \"%1\": %2!")
        .arg(QDir::toNativeSeparators(fileName), ZelFileErrorCause(error));
}
