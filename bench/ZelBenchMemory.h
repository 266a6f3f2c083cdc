#pragma once
// Resident memory of the benchmark's own process, from /proc.
#include <QByteArray>
#include <QFile>

// Resident memory in MB of one field of /proc/self/status ("VmRSS:", "VmHWM:").
inline double ZelResidentMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Starts the peak ("VmHWM:") afresh from what is resident now.
inline void ZelResetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
