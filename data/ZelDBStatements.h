#pragma once
// The base of the statement families: every operation takes its own transaction and query
// from a connection, by default the kernel's. A family made with a connection of its own (a
// second attachment, a tool) runs its statements there.
#include <QString>
#include <QtGlobal>

#include <functional>

class TZelConnection;
class TZelQuery;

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
    // The index of a result column, found once for a loop over the rows; raises when the
    // statement has no such column.
    static int FieldIndex(const TZelQuery &query, const QString &name);
    // The first count code points (a character outside the BMP counts once).
    static QString LeftCodePoints(const QString &text, int count);

protected:
    // Inserts the edit-lock row of key (sql binds :param). A refusal raises a TZelDatabaseError
    // whose text is for the user: the database's naming of the holder and the time, once the
    // rows of copies that are gone were removed; or busyText while the rival's row is still in
    // its open transaction, where it cannot be read. A racing locker commits right after its
    // insert, so a refused insert is tried again for a short while; that wait processes no
    // events, so nothing the caller holds is freed meanwhile.
    bool InsertLockRow(const QString &sql, const char *param, qint64 key, const QString &busyText) const;
    // A writing statement, bound by bind, run and committed in its own transaction.
    bool ExecBound(const QString &sql, const std::function<void(TZelQuery &)> &bind) const;
    // A link table: its name, the row's key and type columns and the linked row's.
    struct TLinkTable
    {
        const char *Name;
        const char *Key;
        const char *Type;
        const char *LinkedKey;
        const char *LinkedType;
    };
    // A check run first in the transaction that writes links, on its query; it raises to refuse
    // the write (and may lock rows that must stay as they are until the commit).
    using TLinkGuard = std::function<void(TZelQuery &)>;
    // Links key with linkedKey; a two-way link also joins each with the other's partners,
    // both ways. False when the two are the same row.
    bool AddLinkRows(const TLinkTable &table, const QString &linkId, qint64 key, qint64 linkedKey,
                     const TLinkGuard &guard = {}) const;
    // Removes the link, and of a two-way one also the links between key and linkedKey's partners.
    bool RemoveLinkRows(const TLinkTable &table, const QString &linkId, qint64 key, qint64 linkedKey,
                        const TLinkGuard &guard = {}) const;
    // An attribute table: its name, the row's key and type columns, the attribute id and value.
    struct TAttrTable
    {
        const char *Name;
        const char *Key;
        const char *Type;
        const char *AttrId;
        const char *Value;
    };
    // Stores value (an empty one deletes the row) in its own transaction; value becomes what
    // the database holds, or fallback when it returned nothing.
    void SetAttrRow(const TAttrTable &table, qint64 key, const QString &typeId, const QString &attrId,
                    QString &value, const QString &fallback) const;

private:
    TZelConnection *m_connection;
    QString m_localDataDir;
};
