#pragma once
// A fresh database of the project's schema in a temporary folder that lives for the whole
// benchmark run, and a statement runner without parameter checks for filling it.
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// tag names the folder ("zel-<tag>-XXXXXX"); the engine's lock files stay inside it.
inline TZelConnection *ZelBenchCreateDatabase(const char *tag)
{
    static QTemporaryDir *dir = nullptr;
    dir = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zel-%1-XXXXXX").arg(QLatin1String(tag))));
    ZelFirebirdSetRoot(QStringLiteral(ZEL_FIREBIRD_ROOT), dir->filePath(QStringLiteral("lock")));
    auto *connection = new TZelConnection;
    ZelCreateDatabase(connection, dir->filePath(QStringLiteral("BENCH.FDB")), QStringLiteral("ZELUSR"));
    return connection;
}

inline void ZelBenchExec(TZelConnection *connection, const QString &sql)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetParamCheck(false);
    op.Query().SetSQL(sql);
    op.Query().ExecSQL();
    op.Commit();
}

// The first column of the first row a reading statement gives, as text; empty without a row.
inline QString ZelBenchValue(TZelConnection *connection, const QString &sql)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    const QString value = op.Query().Eof() ? QString() : op.Query().Fields(0).AsString();
    op.Commit();
    return value;
}
