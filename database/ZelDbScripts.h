#pragma once
// The database scripts that ship inside the programs, and making a database from them.
#include <QString>
#include <QStringList>
#include <functional>

class TZelConnection;

// The schema scripts, in the order they run.
QStringList ZelSchemaScripts();
// Runs the schema scripts on an open connection to an empty database.
void ZelCreateSchema(TZelConnection *connection);
// Creates the database file (its folder too) as the given account, which owns it, and
// makes the schema in it; the connection is left open. created runs once the file exists.
// A failure after the file was made removes it.
void ZelCreateDatabase(TZelConnection *connection, const QString &fileName, const QString &userName,
                       const std::function<void()> &created = {});

// Fills a new database with the demo data and gives the administrator ("Admin") a freshly
// generated password, which is returned (the caller stores it in the secrets file).
QString ZelFillDemoData(TZelConnection *connection);
// Demo database at fileName: schema, demo data, then the Admin password is written to the
// secrets file (other values there are kept) and its stored form remembered beside it
// (TZelSecrets::RememberDigest). The connection is left open. As with
// ZelCreateDatabase, a failure leaves no database file.
void ZelCreateDemoDatabase(TZelConnection *connection, const QString &fileName, const QString &userName,
                           const QString &secretsFileName, const std::function<void()> &created = {});
