#pragma once
// The base of the statement families: every operation takes its own transaction and query
// from a connection, by default the kernel's. A family made with a connection of its own (a
// second attachment, a tool) runs its statements there.
#include <QString>

class TZelConnection;

class TZelDBStatements
{
public:
    explicit TZelDBStatements(TZelConnection *connection = nullptr, QString localDataDir = QString())
        : m_connection(connection), m_localDataDir(std::move(localDataDir))
    {
    }
    virtual ~TZelDBStatements() = default;

    // Raises when there is no connection.
    TZelConnection *Connection() const;
    // The kernel's local data folder unless one was given; ends with a separator.
    QString LocalDataDir() const;
    // Upper case as the database's UPPER makes it: one code point to one (the sharp s stays),
    // so that a text upper-cased here matches upper(column) there.
    static QString UpperLikeDatabase(const QString &text);
    // Trimmed at both ends of blanks and control characters, no-break spaces, the byte-order
    // mark and the direction marks.
    static QString TrimInput(const QString &text);
    // The first count code points (a character outside the BMP counts once).
    static QString LeftCodePoints(const QString &text, int count);

private:
    TZelConnection *m_connection;
    QString m_localDataDir;
};
