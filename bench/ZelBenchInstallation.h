#pragma once
// A program folder's demo database, made as the program's own installation makes it.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/ZelOrvaProduct.h"

#include <QDir>
#include <QString>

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
