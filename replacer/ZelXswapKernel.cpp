#include "replacer/ZelXswapKernel.h"

#include "foundation/ZelReplaceFailure.h"
#include "foundation/ZelSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The folder part with its trailing separator; either separator counts, as callers on
// Windows may pass either.
QString folderOf(const QString &path)
{
    const qsizetype split = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    return path.left(split);
}

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A failed step with the system's error number, so that the restarted program can say why.
class TZelSwapError : public std::runtime_error
{
public:
    TZelSwapError(const QString &text, int error) : std::runtime_error(text.toStdString()), Error(error) {}
    int Error;
};

[[noreturn]] void fail(const char *format, const QString &path, int error)
{
    QString text = QString::fromLatin1(format).arg(path);
    if (error != 0)
        text += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    throw TZelSwapError(text, error);
}

// Removes a file; false with errno set when it could not.
bool removeFile(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
#else
    errno = 0;
    if (QFile::remove(path) || !present(path))
        return true;
    errno = EACCES;
    return false;
#endif
}

} // namespace

void TZelXswapKernelParams::Clear()
{
    Target.clear();
    Source.clear();
}

void TZelXswapKernelParams::Assign(const TZelXswapKernelParams &other)
{
    Target = other.Target;
    Source = other.Source;
}

void TZelXswapKernelParams::ParseParam(const QString &argument)
{
    const QString lower = argument.toLower();
    if (lower.startsWith(QLatin1String("-i")))
        Target = argument.mid(2);
    else if (lower.startsWith(QLatin1String("-s")))
        Source = argument.mid(2);
}

TZelXswapKernel::TZelXswapKernel(QObject *owner, const QStringList &arguments)
    : QObject(owner), m_params(std::make_unique<TZelXswapKernelParams>())
{
    Sleep = [](int milliseconds) {
        QCoreApplication::processEvents();
        // A termination signal ends the wait: the swap is finished without it.
        for (int waited = 0; waited < milliseconds && !ZelQuitRequested(); waited += 20)
            QThread::msleep(std::min(20, milliseconds - waited));
    };
    for (const QString &argument : arguments)
        m_params->ParseParam(argument);
}

TZelXswapKernel::~TZelXswapKernel() = default;

void TZelXswapKernel::Run()
{
    const QString &target = m_params->Target;
    const QString &source = m_params->Source;
    // Only regular files are swapped: a folder or a device named here is no program image.
    if (target.isEmpty() || source.isEmpty() || !QFileInfo(target).isFile() || !QFileInfo(source).isFile())
        return;
    const QString folder = folderOf(target);
    const QString name = target.mid(folder.size());
    try {
        // A link would be put in place of the program, and its rights set on the file outside
        // that it points at.
        if (QFileInfo(source).isSymLink())
            throw TZelSwapError(QStringLiteral("Can't replace %1: the new file is a link").arg(target), 0);
        Replace(folder + QStringLiteral("old_") + name, folder + QStringLiteral("new_") + name);
    } catch (const TZelSwapError &e) {
        // The program started again must not hand over to us again: it is told why we failed.
        const QString text = QString::fromStdString(e.what());
        ZelSetReplaceFailure({target, ZelReplaceCauseOf(e.Error),
                              e.Error != 0 ? QString::fromLocal8Bit(std::strerror(e.Error)) : text});
        RestartTarget();
        throw;
    } catch (...) {
        RestartTarget();
        throw;
    }
    RestartTarget();
}

void TZelXswapKernel::Replace(const QString &old, const QString &temporary)
{
    const QString &target = m_params->Target;
    const QString &source = m_params->Source;
#ifdef Q_OS_UNIX
    // The running program is never renamed aside here: a leftover old copy is only in the way
    // of nobody, and goes when it can.
    if (present(old))
        removeFile(old);
#else
    if (present(old) && !removeFile(old))
        fail("Can't delete temp file %1", old, errno);
#endif
    // The new image takes the rights of the file it replaces: a download without the execute
    // bit must still start.
    const QFile::Permissions permissions = QFile::permissions(target);
    // The program's name always holds a whole, runnable image: the new one is written beside it
    // under another name, flushed, and renamed over it in one step. Asked to end before that
    // step, the old program stays and the new image waits where it was.
    const bool copied = folderOf(source) != folderOf(target);
    const QString placed = copied ? temporary : source;
    if (copied) {
        if (present(temporary) && !removeFile(temporary)) // left by a killed run
            fail("Can't delete temp file %1", temporary, errno);
        ZelSetAbandonedFile(temporary);
        Error = 0;
        const bool written = !ZelQuitRequested() && CopyFile(source, temporary) && Seal(temporary, permissions);
        const int error = written ? 0 : (Error != 0 ? Error : errno);
        if (!written || ZelQuitRequested()) {
            removeFile(temporary);
            ZelSetAbandonedFile({});
            if (ZelQuitRequested())
                return;
            fail("Can't replace %1", target, error);
        }
    } else if (!Seal(source, permissions)) {
        fail("Can't replace %1", target, errno);
    }
    if (ZelQuitRequested() || !PutInPlace(placed, target, old)) {
        const int error = errno;
        if (copied)
            removeFile(temporary);
        ZelSetAbandonedFile({});
        if (ZelQuitRequested())
            return;
        fail("Can't replace %1", target, error);
    }
    ZelSetAbandonedFile({});
    // The source is the only copy of the new image until it is in place.
    if (copied)
        QFile::remove(source);

    Sleep(1000); // gives the caller time to end

#ifndef Q_OS_UNIX
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (removeFile(old))
            break;
        Sleep(1000); // the replaced program may not have ended yet
    }
#endif
}

bool TZelXswapKernel::PutInPlace(const QString &file, const QString &target, const QString &old)
{
#ifdef Q_OS_UNIX
    // A rename over the running program's file is atomic: there is no moment without it.
    Q_UNUSED(old);
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // The rename itself must survive a power loss as well.
    const int dir = ::open(QFile::encodeName(folderOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#else
    // A running program's file cannot be replaced here, only renamed: it goes aside first, and
    // comes back when the new one cannot take its place.
    if (!QFile::rename(target, old))
        return false;
    if (QFile::rename(file, target))
        return true;
    QFile::rename(old, target);
    return false;
#endif
}

void TZelXswapKernel::RestartTarget()
{
    // Asked to end (a logout): the program is not started again.
    if (QFileInfo(m_params->Target).isFile() && !ZelQuitRequested())
        StartProgram(m_params->Target);
}

bool TZelXswapKernel::Seal(const QString &file, QFile::Permissions permissions)
{
#ifdef Q_OS_UNIX
    // Set on the file itself, never through a link that took its place.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mode = 0;
    const std::pair<QFile::Permission, mode_t> bits[] = {
        {QFile::ReadOwner, S_IRUSR}, {QFile::WriteOwner, S_IWUSR}, {QFile::ExeOwner, S_IXUSR},
        {QFile::ReadGroup, S_IRGRP}, {QFile::WriteGroup, S_IWGRP}, {QFile::ExeGroup, S_IXGRP},
        {QFile::ReadOther, S_IROTH}, {QFile::WriteOther, S_IWOTH}, {QFile::ExeOther, S_IXOTH}};
    for (const auto &[permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    struct stat info;
    bool done = ::fstat(fd, &info) == 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (done && !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        done = false;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
#else
    QFile f(file);
    return !QFileInfo(file).isSymLink() && f.setPermissions(permissions);
#endif
}

bool TZelXswapKernel::CopyFile(const QString &source, const QString &target)
{
#ifdef Q_OS_UNIX
    // Through the system's calls, so that a failure keeps its error number (a full disk, a
    // folder that takes no file).
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Error = errno;
        return false;
    }
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        Error = errno;
        ::close(in);
        return false;
    }
    // In pieces, so that a termination signal ends a long copy in time.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool done = false;
    for (;;) {
        if (ZelQuitRequested())
            break;
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Error = errno;
            break;
        }
        if (got == 0) {
            done = true;
            break;
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(out, buffer.constData() + written, size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                Error = n < 0 ? errno : ENOSPC;
                break;
            }
            written += n;
        }
        if (written < got)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && done) {
        Error = errno;
        done = false;
    }
    return done;
#else
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (ZelQuitRequested())
            return false;
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            return false;
    }
    return out.flush() && in.atEnd();
#endif
}

bool TZelXswapKernel::StartProgram(const QString &program)
{
    return ZelStartDetached(program, {}, QFileInfo(program).absolutePath());
}

int ReplacerMain(const QStringList &arguments)
{
    try {
        TZelXswapKernel kernel(QCoreApplication::instance(), arguments);
        kernel.Run();
        return 0;
    } catch (const std::exception &e) {
        // The replacer has no window: the program it started again tells the user (it was
        // given the cause); the message with the path goes to stderr.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
