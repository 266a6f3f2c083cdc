#pragma once
// Our SQL script runner: makes databases from the schema and demo scripts and runs the
// database scripts of update packages. It understands SET TERM, comments, quoted text,
// COMMIT and ROLLBACK. A script runs in one transaction committed at its end; definitions
// are committed earlier only at the script's own COMMIT or where a later statement needs
// them (the engine makes a definition real only at the commit). A failure, or a termination
// signal between statements, rolls back what is not committed.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TZelConnection;
class TZelDatabaseError;

struct TZelSqlScriptStatement
{
    QString Text; // without its terminator
    int Line = 0; // where it begins, from 1
};

// The statements of a script, SET TERM already applied and dropped. Raises on text left
// unterminated (an open quote or comment, or a statement without its terminator).
QList<TZelSqlScriptStatement> ZelSplitSqlScript(const QString &script);

// Whether the failure is one a statement meets when an object defined earlier in the same
// transaction is not committed yet (unknown table, column, procedure, sequence; object in use)
// and it names one of pendingNames, the objects and columns defined since the last commit.
bool ZelNeedsCommittedDefinitions(const TZelDatabaseError &e, const QStringList &pendingNames);

class TZelSqlScript
{
public:
    explicit TZelSqlScript(TZelConnection *connection) : m_connection(connection) {}
    // Runs the whole script; on a failure rolls back what is not committed and raises the
    // engine's message with the line of the statement.
    void Execute(const QString &script);
    void ExecuteFile(const QString &fileName);
    // Called after each statement: (done, total).
    std::function<void(int, int)> OnProgress;

private:
    TZelConnection *m_connection;
};

// Runs an update package's script so that the package counts as installed only once its whole
// script ran. While it runs, the journal file names the package; when the script fails, the
// UPDATES rows it made for the package are removed even where the script committed them, and
// after a kill the next run removes them (ZelUndoUnfinishedPackage): the package is tried again.
void ZelRunPackageScript(TZelConnection *connection, const QString &script, const QString &packageName,
                         const QString &journalFile);
// Before the newest installed package is read: undoes the record of a package whose script
// did not finish (the journal is left), then removes the journal.
void ZelUndoUnfinishedPackage(TZelConnection *connection, const QString &journalFile);
