#pragma once
// Our SQL script runner: makes databases from the schema and demo scripts and runs the
// database scripts of update packages. It understands SET TERM, comments, quoted text,
// COMMIT and ROLLBACK; each definition is committed at once, data changes at COMMIT or at
// the end of the script.
#include <QList>
#include <QString>
#include <functional>

class TZelConnection;

struct TZelSqlScriptStatement
{
    QString Text; // without its terminator
    int Line = 0; // where it begins, from 1
};

// The statements of a script, SET TERM already applied and dropped. Raises on text left
// unterminated (an open quote or comment, or a statement without its terminator).
QList<TZelSqlScriptStatement> ZelSplitSqlScript(const QString &script);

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
