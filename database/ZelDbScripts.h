#pragma once
// The database scripts that ship inside the programs, and making a database from them.
#include <QString>
#include <QStringList>

class TZelConnection;

// The schema scripts, in the order they run.
QStringList ZelSchemaScripts();
// Runs the schema scripts on an open connection to an empty database.
void ZelCreateSchema(TZelConnection *connection);
// Creates the database file (its folder too) as the given account, which owns it, and
// makes the schema in it; the connection is left open.
void ZelCreateDatabase(TZelConnection *connection, const QString &fileName, const QString &userName);
