#pragma once
// Our SQL script runner: makes databases from the schema and demo scripts and runs the
// database scripts of update packages. It understands SET TERM, comments, quoted text,
// COMMIT and ROLLBACK. A script runs in one transaction committed at its end; definitions
// are committed earlier only at the script's own COMMIT or where a later statement needs
// them (the engine makes a definition real only at the commit). A failure, or a termination
// signal between statements, rolls back what is not committed.
// What other attachments hold is waited for within a bound: a row they locked, and an object
// their statements use while a definition of it commits (another copy connecting runs the
// clean-up procedures, every attachment runs the disconnect trigger). A try that times out
// rolls back and runs the statements since the last commit again, unless one of them did what
// no rollback undoes: then the script fails (TZelScriptHeldError).
#include "kernel/ZelConnect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>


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

// Bounds on the wait for what other attachments hold: each try waits up to TimeoutSeconds for
// a lock, and the statements since the last commit run Tries times at most.
struct TZelSqlScriptLockWait
{
    int TimeoutSeconds = 10;
    int Tries = 1;
};

// What a try that another attachment defeated waited for, as the engine named it: the kind
// ("PROCEDURE", "TABLE", "TRIGGER" ...) and the name of an object in use, both empty for a row.
struct TZelSqlScriptWait
{
    QString Kind;
    QString Name;
    int Try = 0; // the try that failed, from 1
    int Tries = 0;
    QString Table; // for a row: the table the statement changes, when it names one
};

// What was held, in the user's words: "заняты записи таблицы "T"", "занята процедура "P"" ...
QString ZelHeldText(const TZelSqlScriptWait &wait);

// A script stopped by what another attachment holds: its tries were spent, or the statements
// since its last commit hold an effect no rollback undoes (a sequence stepped or set, the work of
// an autonomous transaction), which running them again would do twice. Nothing after the last
// commit stays but that effect, done once.
class TZelScriptHeldError : public TZelDatabaseError
{
public:
    // outlivingLine: the line of that effect's statement, 0 when the tries were spent.
    TZelScriptHeldError(const TZelDatabaseError &engine, TZelSqlScriptWait held, int line, int outlivingLine);
    const TZelSqlScriptWait &Held() const { return m_held; }
    int OutlivingLine() const { return m_outlivingLine; }
    // One sentence for the user: what was held and why the script gave up. Message() adds the
    // script line and the engine's own text.
    const QString &Summary() const { return m_summary; }

private:
    TZelSqlScriptWait m_held;
    int m_outlivingLine = 0;
    QString m_summary;
};

// Whether another attachment defeated the statement: a row or an object it holds, at once or
// after the lock time-out.
bool ZelHeldByAnotherAttachment(const TZelDatabaseError &e);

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
    TZelSqlScriptLockWait LockWait;
    // Called before the statements since the last commit run again.
    std::function<void(const TZelSqlScriptWait &)> OnWait;

private:
    TZelConnection *m_connection;
};

// Runs an update package's script so that the package counts as installed only once its whole
// script ran. While it runs, the journal file names the package; when the script fails, the
// UPDATES rows it made for the package are removed even where the script committed them, and
// after a kill the next run removes them (ZelUndoUnfinishedPackage): the package is tried again.
void ZelRunPackageScript(TZelConnection *connection, const QString &script, const QString &packageName,
                         const QString &journalFile, const TZelSqlScriptLockWait &lockWait = {},
                         const std::function<void(const TZelSqlScriptWait &)> &onWait = {});
// Before the newest installed package is read: undoes the record of a package whose script
// did not finish (the journal is left), then removes the journal.
void ZelUndoUnfinishedPackage(TZelConnection *connection, const QString &journalFile);
