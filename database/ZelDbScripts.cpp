#include "database/ZelDbScripts.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Resources of a static library must be pulled in by name, from the global namespace.
static void initResources() { Q_INIT_RESOURCE(database); }

namespace {
QString resourceText(const QString &name)
{
    initResources();
    QFile f(QStringLiteral(":/database/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("The script %1 is missing from the program").arg(name));
    return QString::fromUtf8(f.readAll());
}
}

QStringList ZelSchemaScripts() { return {QStringLiteral("kernel.sql")}; }

void ZelCreateSchema(TZelConnection *connection)
{
    TZelSqlScript script(connection);
    for (const QString &name : ZelSchemaScripts())
        script.Execute(resourceText(name));
}

void ZelCreateDatabase(TZelConnection *connection, const QString &fileName, const QString &userName)
{
    const QFileInfo info(fileName);
    if (info.exists())
        throw TZelException(QStringLiteral("The database %1 already exists").arg(fileName));
    if (!QDir().mkpath(info.absolutePath()))
        throw TZelException(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    connection->SetDatabaseName(info.absoluteFilePath());
    connection->SetUserName(userName);
    connection->CreateDatabase();
    ZelCreateSchema(connection);
}
