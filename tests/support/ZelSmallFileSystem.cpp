/*
 * Keeps a helper shell running in its own user and mount namespace, where it holds a small tmpfs,
 * and drives it over pipes: one command line in, one "done N" line back. Mount has to succeed
 * before paths and commands are of use. Filling and remounting are themselves commands sent
 * through Run. The mount goes away with the namespace, so ending the shell is the cleanup.
 */
#include "support/ZelSmallFileSystem.h"

#include <QDeadlineTimer>
#include <QDir>

TZelSmallFileSystem::~TZelSmallFileSystem()
{
    if (m_holder.state() == QProcess::NotRunning)
        return;
    // End of input fails the shell's read, so its loop ends by itself; the kill is for a command
    // that still runs after 5 seconds.
    m_holder.closeWriteChannel();
    if (!m_holder.waitForFinished(5000)) {
        m_holder.kill();
        m_holder.waitForFinished(5000);
    }
}

bool TZelSmallFileSystem::Mount(int sizeKb, QString &reason)
{
#ifndef Q_OS_LINUX
    reason = QStringLiteral("tmpfs in a user namespace is Linux only");
    return false;
#endif
    m_mountPoint = m_outer.filePath(QStringLiteral("fs"));
    if (!QDir().mkpath(m_mountPoint)) {
        reason = QStringLiteral("cannot create ") + m_mountPoint;
        return false;
    }
    // The shell reads commands until its input closes; each answers with its status.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$0\" && cd \"$0\" || exit 1\n"
                                          "echo ready\n"
                                          "while read -r line; do (eval \"$line\") >/dev/null 2>&1; echo \"done $?\"; done\n")
                               .arg(sizeKb);
    m_holder.setProcessChannelMode(QProcess::SeparateChannels);
    // -Ur makes the caller root inside the new namespace, which mount needs. The path arrives as
    // $0, so the script needs no escaping of it.
    m_holder.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                               m_mountPoint});
    if (!m_holder.waitForStarted(10000)) {
        reason = QStringLiteral("unshare does not start: ") + m_holder.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!m_holder.canReadLine() && m_holder.state() == QProcess::Running && !deadline.hasExpired())
        m_holder.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (!m_holder.canReadLine() || m_holder.readLine().trimmed() != "ready") {
        // A failed mount exits the shell; waiting collects its whole error text for the reason.
        m_holder.waitForFinished(5000);
        reason = QStringLiteral("no tmpfs in a user namespace here: ")
                 + QString::fromLocal8Bit(m_holder.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

QString TZelSmallFileSystem::Path(const QString &relative) const
{
    // Other processes reach the mount only through the holder's root: pid 42 and /tmp/x/fs give
    // /proc/42/root/tmp/x/fs.
    const QString root = QStringLiteral("/proc/%1/root%2").arg(m_holder.processId()).arg(m_mountPoint);
    return relative.isEmpty() ? root : root + u'/' + relative;
}

QString TZelSmallFileSystem::InsidePath(const QString &relative) const
{
    return relative.isEmpty() ? m_mountPoint : m_mountPoint + u'/' + relative;
}

int TZelSmallFileSystem::Run(const QString &command)
{
    // One line per command: a line break inside would bring a second answer.
    m_holder.write(command.toUtf8() + '\n');
    m_holder.waitForBytesWritten(5000);
    QDeadlineTimer deadline(30000);
    while (!m_holder.canReadLine() && m_holder.state() == QProcess::Running && !deadline.hasExpired())
        m_holder.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray line = m_holder.readLine().trimmed();
    // "done 32" gives 32; a timeout or an ended shell gives -1.
    return line.startsWith("done ") ? line.mid(5).toInt() : -1;
}

// The ! turns cat's write error into status 0.
bool TZelSmallFileSystem::Fill()
{
    // cat only ends when the disk is full.
    return Run(QStringLiteral("! cat /dev/zero > .filler")) == 0;
}

bool TZelSmallFileSystem::MakeReadOnly()
{
    return Run(QStringLiteral("mount -o remount,ro \"$PWD\"")) == 0;
}
