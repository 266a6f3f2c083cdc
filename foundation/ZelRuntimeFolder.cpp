/*
 * Settles on a per-user folder, creates it if absent, and exports it as the last step, so each
 * failure before that leaves the environment as it was. Outside Unix the folder name is empty and
 * nothing is set.
 */
#include "foundation/ZelRuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString ZelDefaultRuntimeFolder()
{
#ifdef Q_OS_UNIX
    const uid_t uid = ::geteuid();
    QString user;
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        user = QFile::decodeName(found->pw_name);
    // A user id without an account entry gives a numeric name, such as runtime-1000.
    if (user.isEmpty())
        user = QString::number(uid);
    return QDir::tempPath() + QStringLiteral("/runtime-") + user;
#else
    return {};
#endif
}

void ZelEnsureRuntimeFolder()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray folder = QFile::encodeName(ZelDefaultRuntimeFolder());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return;
    // Only a folder of this user's own, never a link or another user's folder under that name.
    struct stat info;
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return;
    // An existing folder may carry other permission bits, and mkdir's mode passes through the
    // umask, so the mode is set explicitly.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", folder);
#endif
}
