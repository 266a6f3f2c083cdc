#pragma once
// A program folder's demo database, made as the program's own installation makes it.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaProduct.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

inline void ZelBenchCreateDemoDatabase(const QString &programDir)
{
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), QDir(programDir).filePath(QStringLiteral("lock")));
    TZelORVAKernel kernel;
    kernel.SetProgramDir(programDir);
    ZelOrvaSetIdentity(kernel);
    TZelConnection c;
    ZelCreateDemoDatabase(&c, kernel.GetDatabasePath(), QStringLiteral("ZelUsr"), kernel.GetSecretsFileName());
    c.Close();
}

// The program folder source linked into the temporary folder target (its own database and
// settings left out), with a demo database of its own; false when a file could not be linked.
inline bool ZelBenchLinkInstallation(const QString &source, const QTemporaryDir &target)
{
    for (const QFileInfo &entry : QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.fileName() == QLatin1String("Database") || entry.fileName() == QLatin1String("AppData"))
            continue;
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), entry.filePath(), target.path()}) != 0)
            return false;
    }
    QDir(target.path()).mkpath(QStringLiteral("Database"));
    ZelBenchCreateDemoDatabase(target.path());
    return true;
}
