/*
 * Creates a database file from the SQL scripts built into the program and, for the demo, fills it
 * and sets the administrator's password. The demo path runs in a strict order: the secrets are
 * loaded, the file and schema are made, the data is filled in, the password is set and then saved.
 * A failure once the file exists goes through discardDatabase, which closes the shared connection
 * and removes the file before the exception is passed on. On success the connection stays open for
 * the caller.
 */
#include "database/ZelDbScripts.h"

#include "data/ZelOrvaDemo.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelSecrets.h"
#include "kernel/ZelSqlScript.h"

#include <sodium.h>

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
    // A missing resource throws, so a script left out of the build cannot pass for an empty one
    // that ran well.
    if (!f.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("The script %1 is missing from the program").arg(name));
    return QString::fromUtf8(f.readAll());
}
}

QStringList ZelSchemaScripts() { return {QStringLiteral("kernel.sql"), QStringLiteral("orva.sql")}; }

void ZelCreateSchema(TZelConnection *connection)
{
    TZelSqlScript script(connection);
    for (const QString &name : ZelSchemaScripts())
        script.Execute(resourceText(name));
}

namespace {
// A database that could not be made whole is no database: its file goes.
void discardDatabase(TZelConnection *connection, const QString &fileName)
{
    // Closed first, since an open database may keep its file from being removed. A failing close
    // is only logged: the removal still has to run, and the caller has the first exception to
    // rethrow.
    try {
        connection->Close();
    } catch (const std::exception &e) {
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
    }
    QFile::remove(fileName);
}
}

void ZelCreateDatabase(TZelConnection *connection, const QString &fileName, const QString &userName,
                       const std::function<void()> &created)
{
    const QFileInfo info(fileName);
    // Refused before anything is made, so the discard below cannot remove a database that was
    // there earlier.
    if (info.exists())
        throw TZelException(QStringLiteral("The database %1 already exists").arg(fileName));
    if (!QDir().mkpath(info.absolutePath()))
        throw TZelException(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    connection->SetDatabaseName(info.absoluteFilePath());
    connection->SetUserName(userName);
    connection->CreateDatabase();
    try {
        // Runs before the schema, so the caller already knows of the file while the long part is
        // under way. If it throws, the file is removed as well.
        if (created)
            created();
        ZelCreateSchema(connection);
    } catch (...) {
        discardDatabase(connection, info.absoluteFilePath());
        throw;
    }
}

namespace {
QString generatePassword()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw TZelException(QStringLiteral("The cryptography library cannot be initialised"));
    // Letters and digits that cannot be mistaken for one another.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // The size of the array includes the closing zero, hence the minus one: 57 bytes give indexes
    // 0 to 55 for the 56 characters. randombytes_uniform stays below its bound without favouring
    // some of them.
    for (int i = 0; i < 20; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}
}

namespace {
QString adminDigest(TZelConnection *connection)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(ZelKernelSql::LoginCheck());
    op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(QStringLiteral("Admin"));
    op.Query().Open();
    // Without a matching row the result is an empty string, not an error.
    const QString stored = op.Query().Eof() ? QString() : op.Query().FieldByName(QStringLiteral("EMP_HSH")).AsString();
    op.Commit();
    return stored;
}
}

QString ZelFillDemoData(TZelConnection *connection)
{
    TZelSqlScript(connection).Execute(resourceText(QStringLiteral("demo.sql")));
    ZelFillProductDemo(connection, resourceText(QStringLiteral("orva_demo.sql")));
    // -1 marks that no administrator was found. The inner block ends the reading operation before
    // ChangePassword uses the same connection.
    qint64 admin = -1;
    {
        TZelDbOperation op(connection, TZelTransaction::Reading);
        op.Query().SetSQL(ZelKernelSql::LoginCheck());
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(QStringLiteral("Admin"));
        op.Query().Open();
        if (!op.Query().Eof())
            admin = op.Query().FieldByName(QStringLiteral("EMP_UK")).AsLargeInt();
        op.Commit();
    }
    if (admin == -1)
        throw TZelException(QStringLiteral("The demo data holds no administrator"));
    const QString password = generatePassword();
    connection->ChangePassword(password, admin);
    // The plain password leaves only through this result; a caller that drops it cannot get it
    // back from here.
    return password;
}

void ZelCreateDemoDatabase(TZelConnection *connection, const QString &fileName, const QString &userName,
                           const QString &secretsFileName, const std::function<void()> &created)
{
    TZelSecrets secrets(secretsFileName);
    secrets.Load(); // an unreadable file fails before the database is made
    // Outside the try, as this call already discards its own file when it fails.
    ZelCreateDatabase(connection, fileName, userName, created);
    try {
        // The password is set on the values loaded above and then saved with them, so what else
        // the file held is kept.
        secrets.SetLoginPassword(ZelFillDemoData(connection));
        secrets.Save();
    } catch (...) {
        // Without its password stored, the administrator could never log in.
        discardDatabase(connection, QFileInfo(fileName).absoluteFilePath());
        throw;
    }
    // What the first start's login will find, so that it need not wait for its check either.
    try {
        // Read after the password was changed, so the remembered digest belongs to the new one.
        TZelSecrets::RememberDigest(TZelSecrets::DigestFileNameFor(secretsFileName), adminDigest(connection));
    } catch (const std::exception &) {
        // Only a copy: that start then checks after connecting.
    }
}
