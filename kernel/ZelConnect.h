#pragma once
// The program's connection to its Firebird database: transactions, queries with named
// parameters, the factory that hands them out to every data operation, and the login of
// the configured employee. This is the only code that speaks to the engine.
#include "foundation/ZelException.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}
namespace ZelFb {
struct TColumn;
class TStatus;
struct TAttachTarget;
}

class TZelConnection;
class TZelQuery;
class TZelEventMonitor;

// Every engine failure: the engine's own message, its SQLSTATE and error codes.
class TZelDatabaseError : public TZelException
{
public:
    TZelDatabaseError(QString message, QString sqlState, QList<qint64> codes, QString raisedText = QString());
    const QString &SqlState() const { return m_sqlState; }
    const QList<qint64> &Codes() const { return m_codes; }
    // Another connection holds the row (a no-wait transaction fails at once).
    bool IsLockConflict() const;
    // A unique or primary key refused the row.
    bool IsUniqueViolation() const;
    // A trigger or procedure raised an exception of the schema (its text is RaisedText).
    bool IsRaisedByTrigger() const;
    // The text a trigger or procedure raised its exception with, for the user; empty otherwise.
    const QString &RaisedText() const { return m_raisedText; }

private:
    QString m_sqlState;
    QList<qint64> m_codes;
    QString m_raisedText;
};

// A login that did not happen. Refused: the login check turned the name, password or status
// down (the text is rsloginerr); otherwise the check passed and the login row could not be
// written (the engine's reason).
class TZelLoginError : public TZelException
{
public:
    TZelLoginError(QString message, bool refused) : TZelException(std::move(message)), m_refused(refused) {}
    bool Refused() const { return m_refused; }

private:
    bool m_refused;
};

// Points the embedded engine at our root (firebird.conf with SuperClassic). The lock folder is
// the one FIREBIRD_LOCK names, else the engine's machine-wide default, shared by every program
// and engine tool on the machine; only a test database that nothing else opens may be given a
// lock folder of its own. Must run before the first engine call; a later call changes nothing.
void ZelFirebirdSetRoot(const QString &rootDir, const QString &lockDir = QString());

// At the end of a program, once every connection is closed: stops the engine's helpers of ours
// and shuts the engine down in order. Nothing may use the database afterwards; a program that
// never touched the engine does nothing here.
void ZelFirebirdShutdown();

// When a quoted text, a quoted name or a comment begins at index i, the index just past it
// (the end of the text when it is unterminated, and then *terminated is false); otherwise i.
int ZelSqlSkipQuoted(const QString &sql, int i, bool *terminated = nullptr);

// Rewrites ":NAME" to "?" outside literals, quoted names and comments; names come back in the
// order of their places (a name may occur several times). Names are upper-cased.
QString ZelRewriteNamedParams(const QString &sql, QStringList *names);

// Fills the "%s" places of a template, in order; the count must match.
QString ZelSql(const char *text, std::initializer_list<const char *> idents);

class TZelTransaction
{
public:
    // Reading: read-only, read committed record versions. Writing: read-write, no wait, read
    // committed record versions. Any other mode: the server's defaults. ConnectionDefault is
    // the connection's own transaction (read-only, no wait).
    enum { Reading = 0, Writing = 1, ConnectionDefault = -1000 };
    TZelTransaction(TZelConnection *connection, int mode);
    ~TZelTransaction();
    TZelTransaction(const TZelTransaction &) = delete;
    TZelTransaction &operator=(const TZelTransaction &) = delete;

    TZelConnection *Connection() const { return m_connection; }
    int Mode() const { return m_mode; }
    bool Active() const { return m_handle != nullptr; }
    // Started on demand by the first statement; explicit start is allowed too.
    void StartTransaction();
    void Commit();
    void Rollback();

    Firebird::ITransaction *Handle();

    // The transaction parameters by name ("isc_tpb_nowait"): the mode's until changed; a change
    // takes effect when the transaction next starts. An unknown name raises.
    QStringList Params() const;
    void AddParam(const QString &name);
    void ClearParams();
    // The parameter block tag of a parameter name (letter case ignored); -1 when unknown.
    static int ParamTag(const QString &name);
    // Writing mode: the transaction waits up to this many seconds for a lock another attachment
    // holds (a row, an object its statements use) instead of failing at once; 0, the default,
    // does not wait. Takes effect when the transaction next starts.
    void SetLockTimeout(int seconds) { m_lockTimeout = seconds; }
    // Commit or roll back, keeping the transaction open.
    void CommitRetaining();
    void RollbackRetaining();

private:
    friend class TZelQuery;
    friend class TZelConnection;
    void closeCursors();
    void detachQuery(TZelQuery *query);

    TZelConnection *m_connection;
    int m_mode;
    bool m_ownParams = false; // m_params replaces the mode's parameters
    QStringList m_params;
    int m_lockTimeout = 0;
    Firebird::ITransaction *m_handle = nullptr;
    QList<TZelQuery *> m_queries;
};

// One value read from a result row.
class TZelField
{
public:
    TZelField() = default;
    TZelField(QString name, QVariant value) : m_name(std::move(name)), m_value(std::move(value)) {}
    const QString &Name() const { return m_name; }
    const QVariant &Value() const { return m_value; }
    bool IsNull() const { return m_value.isNull(); }
    QString AsString() const;
    qint64 AsLargeInt() const;
    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    QDateTime AsDateTime() const;
    void SaveToFile(const QString &fileName) const;

private:
    QString m_name;
    QVariant m_value;
};

// A parameter value; null until set.
class TZelParam
{
public:
    void SetAsString(const QString &v) { m_value = v; }
    void SetAsLargeInt(qint64 v) { m_value = QVariant::fromValue<qint64>(v); }
    void SetAsInteger(int v) { m_value = QVariant::fromValue<qint64>(v); }
    void SetAsFloat(double v) { m_value = v; }
    void SetAsBoolean(bool v) { m_value = v; }
    void SetAsBlob(const QByteArray &v) { m_value = v; }
    void SetAsDateTime(const QDateTime &v) { m_value = v; }
    void LoadFromFile(const QString &fileName);
    void SetValue(const QVariant &v) { m_value = v; }
    void Clear() { m_value = QVariant(); }
    const QVariant &Value() const { return m_value; }

private:
    QVariant m_value;
};

class TZelQuery
{
public:
    TZelQuery(TZelConnection *connection, TZelTransaction *transaction);
    ~TZelQuery();
    TZelQuery(const TZelQuery &) = delete;
    TZelQuery &operator=(const TZelQuery &) = delete;

    TZelConnection *Connection() const { return m_connection; }
    TZelTransaction *Transaction() const { return m_transaction; }

    // Setting the text closes the query and drops the parameter values.
    void SetSQL(const QString &sql);
    const QString &SQL() const { return m_sql; }
    // Off: the text goes to the engine unchanged (scripts whose bodies use ":var").
    void SetParamCheck(bool on) { m_paramCheck = on; }

    // Names are matched case-insensitively; an unknown name raises.
    TZelParam &ParamByName(const QString &name);
    QStringList ParamNames() const;

    void Prepare();
    // Runs a statement that returns rows: a select, a selectable procedure, or an insert,
    // update or "execute procedure" with returned values (one row).
    void Open();
    // Runs a statement without result rows.
    void ExecSQL();
    void Close();
    bool IsOpen() const { return m_open; }
    bool Eof() const { return m_eof; }
    void Next();
    qint64 RowsAffected() const { return m_rowsAffected; }

    // The result columns, known once the statement is prepared (Prepare, Open or ExecSQL).
    int FieldCount() const { return m_fieldNames.size(); }
    QStringList FieldNames() const { return m_fieldNames; }
    TZelField Fields(int index) const;
    TZelField FieldByName(const QString &name) const;
    bool HasField(const QString &name) const;
    // The current row's value of a column as Fields(index).IsNull(), AsLargeInt(), AsInteger(),
    // AsString() and AsDateTime() give it, read from the fetched message without a QVariant: a
    // reader of tens of thousands of rows pays the conversion alone.
    bool IsNullAt(int index) const;
    qint64 LargeIntAt(int index) const;
    int IntegerAt(int index) const { return int(LargeIntAt(index)); }
    QString StringAt(int index) const;
    QDateTime DateTimeAt(int index) const;

private:
    friend class TZelTransaction;
    void unprepare();
    void closeCursor();
    void run(bool wantRows);
    void fetch();
    void takeRow();
    void dropRow();
    // The current row's value of a column, read from the message when first asked for.
    const QVariant &value(int index) const;

    TZelConnection *m_connection;
    TZelTransaction *m_transaction;
    QString m_sql;
    bool m_paramCheck = true;
    QStringList m_placeNames;               // one per "?" place
    QStringList m_paramOrder;               // distinct names in first-seen order
    QList<TZelParam> m_params;
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    std::vector<ZelFb::TColumn> m_columns; // of m_outMeta
    std::vector<unsigned char> m_outBuffer;
    QStringList m_fieldNames;
    // The current row lives in m_outBuffer; a plain value is converted once, on first use, so
    // columns a caller never reads cost nothing. Blobs are read with the row.
    bool m_hasRow = false;
    mutable std::vector<QVariant> m_values;
    mutable std::vector<char> m_decoded;
    // The last time converted: rows written by one statement share their times, and a local
    // time costs the system's time zone rules each time it is made.
    struct TLastTime
    {
        quint64 Stamp = 0;
        bool Set = false;
        QDateTime Time;
    };
    mutable std::vector<TLastTime> m_lastTimes; // per column
    // The last text of each column, by its bytes: the same type, status or unit in row after
    // row is one shared text, decoded once.
    struct TLastText
    {
        std::string Bytes;
        bool Set = false;
        QString Text;
    };
    mutable std::vector<TLastText> m_lastTexts;
    std::unique_ptr<ZelFb::TStatus> m_fetchStatus; // one for every fetch of the statement
    bool m_open = false;
    bool m_eof = true;
    qint64 m_rowsAffected = 0;
};

class TZelConnection : public QObject
{
    Q_OBJECT
public:
    explicit TZelConnection(QObject *parent = nullptr);
    ~TZelConnection() override;

    // Connection parameters.
    void SetDatabaseName(const QString &name) { m_databaseName = name; }
    const QString &DatabaseName() const { return m_databaseName; }
    void SetUserName(const QString &name) { m_userName = name; }
    const QString &UserName() const { return m_userName; }
    // Kept in memory only; embedded mode checks no password.
    void SetPassword(const QString &password) { m_password = password; }
    void SetCharSet(const QString &charSet) { m_charSet = charSet; }
    const QString &CharSet() const { return m_charSet; }

    // Emits BeforeConnect, then attaches and removes
    // the login rows of attachments that are gone, never waiting on one another transaction holds.
    void Open();
    // Creates the database file named by DatabaseName and stays attached to it.
    void CreateDatabase();
    // Logout, frees every remembered query and transaction, then detaches.
    void Close();
    bool Connected() const { return m_attachment != nullptr; }
    Firebird::IAttachment *Attachment() const;

    // The factory: every data operation takes one of each and hands both back.
    TZelTransaction *NewTransaction(int mode);
    TZelQuery *NewQuery(TZelTransaction *transaction);
    void FreeQuery(TZelQuery *&query);
    void FreeTransaction(TZelTransaction *&transaction);
    virtual void FreeQueries();
    virtual void FreeTransactions();
    int QueryCount() const { return int(m_queries.size()); }
    int TransactionCount() const { return int(m_transactions.size()); }
    // Read-only, no wait, read committed record versions; owned by the connection.
    TZelTransaction *DefaultTransaction() const { return m_defaultTransaction.get(); }

    // The logged-in employee.
    const QString &EMP_FULL() const { return m_empFull; }
    // The password given for the login; kept only until the login checked it.
    void SetEMP_HSH(const QString &password);
    const QString &EMP_ID() const { return m_empId; }
    // Longer names keep their first 32 characters.
    void SetEMP_ID(const QString &login);
    qint64 EMP_UK() const { return m_empUk; }
    // MON_ATTACH of this connection's login row: 0 none, -1 after a failed login start.
    qint64 MON_ATTACHMENTS() const { return m_monAttachments; }
    bool Login() const { return m_empUk != -1; }
    // Why recording the last login failed (the engine's message); empty after a refusal of the
    // login check or a successful login.
    const QString &LoginError() const { return m_loginError; }
    // True starts the login, False ends it. A login that does not happen raises TZelLoginError;
    // a failure of the check itself raises the engine's error.
    void SetLogin(bool on);
    // How the login compares the password with the stored form (ZelPasswordMatches when not
    // set); it gives that function's result.
    using TPasswordCheck = std::function<bool(const QString &stored, const QString &password)>;
    void SetPasswordCheck(TPasswordCheck check) { m_passwordCheck = std::move(check); }
    bool IsZeroEmployee() const { return m_empUk == 0; }

    // Stores the employee's password in the form the login checks; an empty password stores
    // the empty value (no password: login refused). True after the commit; False when no row
    // was changed (nothing is committed); errors raise.
    bool ChangePassword(const QString &password, qint64 empUk);
    bool ResetPassword(qint64 empUk) { return ChangePassword(QString(), empUk); }

    // The server's attachment id (current_connection).
    qint64 AttachmentId();
    // Makes a short attachment of its own to the database: the engine then forgets the
    // processes that died (their lock owners, and their attachments in MON$ATTACHMENTS).
    void NoticeGoneProcesses() const;

signals:
    void BeforeConnect();
    void EmployeeLogin();
    void EmployeeLogout();

protected:
    virtual void DoEmployeeLogin();
    virtual void DoEmployeeLogout();
    virtual void DoDisconnect();

private:
    friend class TZelTransaction;
    friend class TZelQuery;
    friend class TZelEventMonitor;
    void attach(bool create);
    // The attachment parameters: to open or create the database, or for a probe's attachment.
    enum class TAttachKind { Open, Create, Probe };
    QByteArray attachParams(const QString &user, TAttachKind kind) const;
    QString databaseOwner();
    void cleanGoneRows();
    void loginStart();
    void loginEnd();

    QString m_databaseName;
    QString m_userName = QStringLiteral("ZelUsr");
    QString m_password;
    QString m_charSet = QStringLiteral("UTF8");
    Firebird::IAttachment *m_attachment = nullptr;
    std::shared_ptr<const ZelFb::TAttachTarget> m_target; // while attached to a local database
    std::unique_ptr<TZelTransaction> m_defaultTransaction;
    std::vector<std::unique_ptr<TZelQuery>> m_queries;
    std::vector<std::unique_ptr<TZelTransaction>> m_transactions;
    QList<TZelEventMonitor *> m_eventMonitors; // observed; cancelled before detaching

    QString m_empFull;
    QString m_loginPassword;
    TPasswordCheck m_passwordCheck;
    QString m_empId;
    qint64 m_empUk = -1;
    qint64 m_monAttachments = 0;
    QString m_loginError;
};

// One data operation: a transaction of the mode and a query on it from the factory;
// whatever happens, the destructor rolls back what is still active and hands both back.
class TZelDbOperation
{
public:
    TZelDbOperation(TZelConnection *connection, int mode);
    ~TZelDbOperation();
    TZelDbOperation(const TZelDbOperation &) = delete;
    TZelDbOperation &operator=(const TZelDbOperation &) = delete;
    TZelQuery &Query() { return *m_query; }
    TZelTransaction &Transaction() { return *m_transaction; }
    // Commits when the transaction is still active.
    void Commit();

private:
    TZelConnection *m_connection;
    TZelTransaction *m_transaction;
    TZelQuery *m_query;
};
