#pragma once
// The children of this test process as /proc lists them, ended ones that were not waited for
// (zombies) included: what a test checks when it must leave no process of its own behind.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <unistd.h>

struct TZelChildProcess
{
    QString pid;
    QString name;
    char state = '?'; // 'Z' for one that ended and was not waited for
};

inline QList<TZelChildProcess> ZelChildProcesses()
{
    QList<TZelChildProcess> found;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, the rest follows its last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (close < 0 || rest.size() < 2 || rest[1] != self)
            continue;
        const qsizetype open = line.indexOf('(');
        found.append({pid, QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)), rest[0].isEmpty() ? '?' : rest[0][0]});
    }
    return found;
}

// "pid (name) state" of each child, for a readable failure.
inline QStringList ZelChildProcessTexts()
{
    QStringList texts;
    for (const TZelChildProcess &child : ZelChildProcesses())
        texts << QStringLiteral("%1 (%2) %3").arg(child.pid, child.name, QChar::fromLatin1(child.state));
    return texts;
}

inline QStringList ZelZombieChildren()
{
    QStringList texts;
    for (const TZelChildProcess &child : ZelChildProcesses())
        if (child.state == 'Z')
            texts << QStringLiteral("%1 (%2)").arg(child.pid, child.name);
    return texts;
}
