#pragma once
// Points the process's temporary folder at a fresh one for the scope, so that a test sees
// exactly what the code under test left there, whatever other test processes do meanwhile.
#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class TZelTempFolderScope
{
public:
    TZelTempFolderScope() : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    ~TZelTempFolderScope()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    TZelTempFolderScope(const TZelTempFolderScope &) = delete;
    TZelTempFolderScope &operator=(const TZelTempFolderScope &) = delete;

    // What lies there now, by a name pattern such as "zelupd-*".
    QStringList Entries(const QString &pattern) const
    {
        return QDir(m_dir.path()).entryList({pattern}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
    bool m_had;
    QByteArray m_old;
};
