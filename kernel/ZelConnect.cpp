/*
 * Wraps the Firebird client interface in a connection, transactions, queries and fields, and keeps
 * the employee's login on top of them. The connection owns its queries and transactions;
 * TZelDbOperation borrows one of each for a single piece of work and rolls back unless Commit was
 * called. A query rewrites named parameters to question marks, prepares on first use, starts its
 * transaction on demand and decodes plain columns only when they are asked for. Queries and
 * transactions know each other, so that ending a transaction closes its cursors first.
 * Disconnecting logs out before it frees anything, since logging out needs a query.
 */
#include "kernel/ZelConnect.h"

#include "foundation/ZelResStrings.h"
#include "foundation/ZelTextUtils.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelFbApi.h"
#include "kernel/ZelPassword.h"

#include <QDir>
#include <QFile>

#include <cstring>

using namespace Firebird;

// ---------------------------------------------------------------------------------------------
// Errors

TZelDatabaseError::TZelDatabaseError(QString message, QString sqlState, QList<qint64> codes, QString raisedText)
    : TZelException(std::move(message)), m_sqlState(std::move(sqlState)), m_codes(std::move(codes)),
      m_raisedText(std::move(raisedText))
{
}

// The engine reports one failure as several codes, so the whole list is searched and not just its
// first entry.
bool TZelDatabaseError::IsLockConflict() const
{
    for (qint64 code : m_codes)
        if (code == isc_deadlock || code == isc_lock_conflict || code == isc_update_conflict
            || code == isc_concurrent_transaction)
            return true;
    return false;
}

// A violated unique constraint and a duplicate in a plain unique index come with different codes;
// both count here.
bool TZelDatabaseError::IsUniqueViolation() const
{
    return m_codes.contains(isc_unique_key_violation) || m_codes.contains(isc_no_dup);
}

// The code marks an exception raised by database code as such, so one raised in a stored procedure
// answers true here as well.
bool TZelDatabaseError::IsRaisedByTrigger() const
{
    return m_codes.contains(isc_except);
}

// ---------------------------------------------------------------------------------------------
// Statement text

int ZelSqlSkipQuoted(const QString &sql, int i, bool *terminated)
{
    // Returns the position just after the quoted text or comment that starts at i, or i itself
    // when none starts there, which is how callers tell the cases apart. For 'it''s' at position 0
    // the doubled quote at 3 and 4 is stepped over and the result is 7.
    const int n = int(sql.size());
    if (terminated)
        *terminated = true;
    // Text that never ends is skipped to the end of the statement, and the caller is told through
    // the optional flag.
    auto open = [&](int end) {
        if (terminated)
            *terminated = false;
        return end;
    };
    if (i >= n)
        return i;
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"') {
        // A doubled quote inside stays part of the text.
        for (int j = i + 1; j < n; ++j) {
            if (sql[j] != c)
                continue;
            if (j + 1 < n && sql[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return open(n);
    }
    if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
        // The result is the line break itself, which the caller then copies as ordinary text. A
        // line comment that runs to the end of the statement is complete, so the flag stays true.
        const int j = int(sql.indexOf(u'\n', i));
        return j < 0 ? n : j;
    }
    if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
        const int j = int(sql.indexOf(QStringLiteral("*/"), i + 2));
        return j < 0 ? open(n) : j + 2;
    }
    return i;
}

// Replaces each :NAME by a question mark and appends the name in upper case for every place,
// repeats included. "A = :x or B = :x" becomes "A = ? or B = ?" with the names X, X. Quoted text
// and comments are copied unchanged, so a colon inside them is no parameter.
QString ZelRewriteNamedParams(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    int i = 0;
    while (i < n) {
        const int skipped = ZelSqlSkipQuoted(sql, i);
        if (skipped != i) {
            out += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        // A name must begin with a letter or an underscore; digits and the dollar sign may only
        // follow. A colon before anything else is copied as it stands.
        if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Fills the "%s" places from left to right: "select %s from %s" with APP_ID and APP gives "select
// APP_ID from APP". The names go in without quoting or escaping, so they must be schema constants
// and never user input. The count has to match exactly; both too few and too many names throw.
QString ZelSql(const char *text, std::initializer_list<const char *> idents)
{
    const QString tmpl = QString::fromUtf8(text);
    QString out;
    auto it = idents.begin();
    int i = 0;
    while (i < tmpl.size()) {
        if (tmpl[i] == u'%' && i + 1 < tmpl.size() && tmpl[i + 1] == u's') {
            if (it == idents.end())
                throw TZelException(QStringLiteral("Too few identifiers for the statement: %1").arg(tmpl));
            out += QString::fromLatin1(*it++);
            i += 2;
        } else {
            out += tmpl[i++];
        }
    }
    if (it != idents.end())
        throw TZelException(QStringLiteral("Too many identifiers for the statement: %1").arg(tmpl));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Fields and parameters

QString TZelField::AsString() const
{
    if (m_value.isNull())
        return QString();
    // Binary data is read as UTF-8, a Boolean becomes 1 or 0, and a floating-point number is
    // written with 15 significant digits, so that 0.1 does not show its binary rounding error.
    switch (m_value.typeId()) {
    case QMetaType::QByteArray:
        return ZelFromUtf8(m_value.toByteArray());
    case QMetaType::Double:
        return QString::number(m_value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return m_value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return m_value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return m_value.toString();
    }
}

// Null gives 0, and so does text that is not a whole number. A floating-point value is rounded,
// halves away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 TZelField::AsLargeInt() const
{
    if (m_value.isNull())
        return 0;
    if (m_value.typeId() == QMetaType::QString || m_value.typeId() == QMetaType::QByteArray)
        return m_value.toString().trimmed().toLongLong();
    if (m_value.typeId() == QMetaType::Double)
        return qint64(std::llround(m_value.toDouble()));
    return m_value.toLongLong();
}

int TZelField::AsInteger() const { return int(AsLargeInt()); }

double TZelField::AsFloat() const
{
    if (m_value.isNull())
        return 0;
    if (m_value.typeId() == QMetaType::QString)
        return m_value.toString().trimmed().toDouble();
    return m_value.toDouble();
}

// Text is true only as "1" or "true" in any case, so the text "2" is false while the number 2 is
// true.
bool TZelField::AsBoolean() const
{
    if (m_value.isNull())
        return false;
    if (m_value.typeId() == QMetaType::QString) {
        const QString s = m_value.toString().trimmed();
        return s == QStringLiteral("1") || s.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    }
    return AsLargeInt() != 0;
}

// Values that are not binary are returned as the UTF-8 bytes of their AsString form.
QByteArray TZelField::AsBytes() const
{
    if (m_value.isNull())
        return QByteArray();
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray();
    return AsString().toUtf8();
}

QDateTime TZelField::AsDateTime() const
{
    if (m_value.typeId() == QMetaType::QDate)
        return m_value.toDate().startOfDay();
    return m_value.toDateTime();
}

// A null value writes an empty file, and an existing file is replaced.
void TZelField::SaveToFile(const QString &fileName) const
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(AsBytes()) < 0)
        throw TZelException(QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString()));
}

void TZelParam::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString()));
    m_value = f.readAll();
}

// ---------------------------------------------------------------------------------------------
// Transactions

TZelTransaction::TZelTransaction(TZelConnection *connection, int mode) : m_connection(connection), m_mode(mode) {}

// Queries may outlive their transaction. Their pointers are cleared here, so that a later run
// reports a missing transaction instead of using a destroyed one. Work that was not committed is
// rolled back.
TZelTransaction::~TZelTransaction()
{
    for (TZelQuery *q : m_queries)
        q->m_transaction = nullptr;
    m_queries.clear();
    ZelFb::EndOrRelease(m_handle, [](auto *transaction, auto *status) { transaction->rollback(status); });
}

// Does nothing when already started, so Handle can call it before every use.
void TZelTransaction::StartTransaction()
{
    if (m_handle)
        return;
    if (!m_connection || !m_connection->Connected())
        throw TZelException(QStringLiteral("The database connection is not open"));
    // Names are resolved before the parameter builder exists, so an unknown one throws with
    // nothing to release.
    std::vector<int> ownTags;
    for (const QString &name : m_params) {
        const int tag = ParamTag(name);
        if (tag < 0)
            throw TZelException(QStringLiteral("Unknown transaction parameter: %1").arg(name));
        ownTags.push_back(tag);
    }
    ZelFb::TStatus st;
    IXpbBuilder *tpb = ZelFb::Util()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0);
    st.check();
    // An explicit list replaces the mode entirely, including its lock time-out.
    if (m_ownParams) {
        for (int tag : ownTags)
            tpb->insertTag(st.get(), static_cast<unsigned char>(tag));
    } else switch (m_mode) {
    case Reading:
        tpb->insertTag(st.get(), isc_tpb_read);
        tpb->insertTag(st.get(), isc_tpb_read_committed);
        // With record versions a reader gets the last committed version of a row that another
        // transaction is changing, instead of running into its lock.
        tpb->insertTag(st.get(), isc_tpb_rec_version);
        break;
    case Writing:
        tpb->insertTag(st.get(), isc_tpb_write);
        // With a time-out, given in seconds, a locked row is waited for that long; without one the
        // conflict is reported at once.
        if (m_lockTimeout > 0) {
            tpb->insertTag(st.get(), isc_tpb_wait);
            tpb->insertInt(st.get(), isc_tpb_lock_timeout, m_lockTimeout);
        } else {
            tpb->insertTag(st.get(), isc_tpb_nowait);
        }
        tpb->insertTag(st.get(), isc_tpb_read_committed);
        tpb->insertTag(st.get(), isc_tpb_rec_version);
        break;
    case ConnectionDefault:
        tpb->insertTag(st.get(), isc_tpb_read);
        tpb->insertTag(st.get(), isc_tpb_nowait);
        tpb->insertTag(st.get(), isc_tpb_read_committed);
        tpb->insertTag(st.get(), isc_tpb_rec_version);
        break;
    default:
        break;
    }
    const unsigned len = tpb->getBufferLength(st.get());
    const unsigned char *buf = tpb->getBuffer(st.get());
    // With no tags at all, after ClearParams or for an unknown mode, a null buffer of length 0 is
    // passed and the engine applies its own defaults.
    const bool empty = m_ownParams ? ownTags.empty()
                                   : m_mode != Reading && m_mode != Writing && m_mode != ConnectionDefault;
    {
        const ZelFb::TStallWatch watch(m_connection->m_target);
        m_handle = m_connection->m_attachment->startTransaction(st.get(), empty ? 0 : len, empty ? nullptr : buf);
    }
    tpb->dispose();
    if (st.failed()) {
        // Without a handle the next call tries again instead of returning early as if the
        // transaction were running.
        m_handle = nullptr;
        st.check();
    }
}

// Cursors do not survive the end of the transaction, so the attached queries are closed first and
// their current rows are gone even if the commit then fails. Their statements stay prepared and
// can be run again.
void TZelTransaction::Commit()
{
    if (!m_handle)
        return;
    closeCursors();
    ZelFb::TStatus st;
    {
        const ZelFb::TStallWatch watch(m_connection->m_target);
        m_handle->commit(st.get());
    }
    st.check(); // a failed commit leaves the transaction active, to be rolled back
    m_handle = nullptr;
}

// Unlike Commit, this gives up the handle on failure too, and reports the error only afterwards.
void TZelTransaction::Rollback()
{
    if (!m_handle)
        return;
    closeCursors();
    ZelFb::TStatus st;
    {
        const ZelFb::TStallWatch watch(m_connection->m_target);
        m_handle->rollback(st.get());
    }
    if (st.failed()) {
        // The handle is gone with a lost connection; drop it either way.
        m_handle->release();
        m_handle = nullptr;
        st.check();
    }
    m_handle = nullptr;
}

// Makes the changes permanent but keeps the same transaction going, so the handle stays and open
// cursors are left alone.
void TZelTransaction::CommitRetaining()
{
    if (!m_handle)
        return;
    ZelFb::TStatus st;
    {
        const ZelFb::TStallWatch watch(m_connection->m_target);
        m_handle->commitRetaining(st.get());
    }
    st.check();
}

// Undoes the changes and keeps the transaction and its handle in use; the queries are not closed
// here.
void TZelTransaction::RollbackRetaining()
{
    if (!m_handle)
        return;
    ZelFb::TStatus st;
    {
        const ZelFb::TStallWatch watch(m_connection->m_target);
        m_handle->rollbackRetaining(st.get());
    }
    st.check();
}

QStringList TZelTransaction::Params() const
{
    if (m_ownParams)
        return m_params;
    switch (m_mode) {
    case Reading:
        return {QStringLiteral("isc_tpb_read"), QStringLiteral("isc_tpb_read_committed"), QStringLiteral("isc_tpb_rec_version")};
    case Writing:
        return {QStringLiteral("isc_tpb_nowait"), QStringLiteral("isc_tpb_read_committed"),
                QStringLiteral("isc_tpb_rec_version")};
    case ConnectionDefault:
        return {QStringLiteral("isc_tpb_read"), QStringLiteral("isc_tpb_nowait"), QStringLiteral("isc_tpb_read_committed"),
                QStringLiteral("isc_tpb_rec_version")};
    default:
        return {};
    }
}

// The first added name turns the mode's list into an explicit one: isc_tpb_wait added to Reading
// gives four names. After ClearParams the list grows from nothing. A transaction already running
// is not affected.
void TZelTransaction::AddParam(const QString &name)
{
    if (ParamTag(name) < 0)
        throw TZelException(QStringLiteral("Unknown transaction parameter: %1").arg(name));
    QStringList params = Params();
    params << name.trimmed();
    m_params = params;
    m_ownParams = true;
}

// An empty list still counts as explicit, so the mode's own parameters do not come back.
void TZelTransaction::ClearParams()
{
    m_params.clear();
    m_ownParams = true;
}

int TZelTransaction::ParamTag(const QString &name)
{
    // The tags that stand alone; those that need a value (table locks, the lock time-out) are
    // not offered.
    static const struct { const char *name; int tag; } tags[] = {
        {"isc_tpb_consistency", isc_tpb_consistency}, {"isc_tpb_concurrency", isc_tpb_concurrency},
        {"isc_tpb_shared", isc_tpb_shared}, {"isc_tpb_protected", isc_tpb_protected},
        {"isc_tpb_exclusive", isc_tpb_exclusive}, {"isc_tpb_wait", isc_tpb_wait},
        {"isc_tpb_nowait", isc_tpb_nowait}, {"isc_tpb_read", isc_tpb_read}, {"isc_tpb_write", isc_tpb_write},
        {"isc_tpb_verb_time", isc_tpb_verb_time}, {"isc_tpb_commit_time", isc_tpb_commit_time},
        {"isc_tpb_ignore_limbo", isc_tpb_ignore_limbo}, {"isc_tpb_read_committed", isc_tpb_read_committed},
        {"isc_tpb_autocommit", isc_tpb_autocommit}, {"isc_tpb_rec_version", isc_tpb_rec_version},
        {"isc_tpb_no_rec_version", isc_tpb_no_rec_version}, {"isc_tpb_restart_requests", isc_tpb_restart_requests},
        {"isc_tpb_no_auto_undo", isc_tpb_no_auto_undo},
    };
    const QString key = name.trimmed();
    // Compared without case and outer blanks; -1 means the name is unknown, which callers turn
    // into an exception.
    for (const auto &entry : tags)
        if (key.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.tag;
    return -1;
}

ITransaction *TZelTransaction::Handle()
{
    StartTransaction();
    return m_handle;
}

// Close leaves the list of queries unchanged, so it is fit to be called while walking it.
void TZelTransaction::closeCursors()
{
    for (TZelQuery *q : m_queries)
        q->Close();
}

void TZelTransaction::detachQuery(TZelQuery *query) { m_queries.removeAll(query); }

// ---------------------------------------------------------------------------------------------
// Queries

TZelQuery::TZelQuery(TZelConnection *connection, TZelTransaction *transaction)
    : m_connection(connection), m_transaction(transaction)
{
    // Registering lets the transaction close this query's cursor before it ends and clear the
    // pointer if it is destroyed first.
    if (m_transaction)
        m_transaction->m_queries.append(this);
}

TZelQuery::~TZelQuery()
{
    // The cursor and statement are given back while the link to the transaction still stands; only
    // then does the query leave its list.
    unprepare();
    if (m_transaction)
        m_transaction->detachQuery(this);
}

// Drops the former statement, its parameters and their values, so values must be bound after this
// call. For ":A, :B, :A" the places are A, B, A but there are just two parameters, A and B.
void TZelQuery::SetSQL(const QString &sql)
{
    Close();
    unprepare();
    m_sql = sql;
    m_placeNames.clear();
    m_paramOrder.clear();
    m_params.clear();
    // With the check switched off the text is sent as it is and no parameters are known by name.
    if (m_paramCheck) {
        ZelRewriteNamedParams(sql, &m_placeNames);
        for (const QString &name : m_placeNames)
            if (!m_paramOrder.contains(name))
                m_paramOrder.append(name);
        m_params.resize(m_paramOrder.size());
    }
}

// The lookup ignores case because names are stored in upper case. The reference points into the
// parameter list and must not be kept across SetSQL.
TZelParam &TZelQuery::ParamByName(const QString &name)
{
    const int i = m_paramOrder.indexOf(name.toUpper());
    if (i < 0)
        throw TZelException(QStringLiteral("Parameter \"%1\" not found").arg(name));
    return m_params[i];
}

QStringList TZelQuery::ParamNames() const { return m_paramOrder; }

// A prepared statement is kept until SetSQL or destruction, so repeated runs with new values skip
// this work. Preparing already starts the transaction.
void TZelQuery::Prepare()
{
    if (m_statement)
        return;
    if (!m_connection || !m_connection->Connected())
        throw TZelException(QStringLiteral("The database connection is not open"));
    if (!m_transaction)
        throw TZelException(QStringLiteral("The query has no transaction"));
    const QByteArray text = (m_paramCheck ? ZelRewriteNamedParams(m_sql, nullptr) : m_sql).toUtf8();
    ZelFb::TStatus st;
    const ZelFb::TStallWatch watch(m_connection->m_target);
    IStatement *stmt = m_connection->m_attachment->prepare(st.get(), m_transaction->Handle(), text.size(),
                                                           text.constData(), SQL_DIALECT_V6,
                                                           IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    // Stored before the metadata is asked for, so that unprepare can free the statement if a later
    // step throws.
    m_statement = stmt;
    m_outMeta = stmt->getOutputMetadata(st.get());
    st.check();
    m_fieldNames.clear();
    const unsigned count = m_outMeta->getCount(st.get());
    for (unsigned i = 0; i < count; ++i) {
        const char *alias = m_outMeta->getAlias(st.get(), i);
        // The alias is preferred, so "count(*) as N" is found under N.
        m_fieldNames.append(QString::fromUtf8(alias ? alias : m_outMeta->getField(st.get(), i)));
    }
    m_outBuffer.assign(m_outMeta->getMessageLength(st.get()), 0);
    st.check();
    m_columns = ZelFb::DescribeColumns(m_outMeta);
    m_lastTexts.clear(); // by the bytes of the columns' former types
}

// Also resets what depends on the statement: metadata and column descriptions. The cursor goes
// first because it was opened from the statement.
void TZelQuery::unprepare()
{
    closeCursor();
    m_open = false;
    m_eof = true;
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    m_columns.clear();
    const ZelFb::TStallWatch watch(m_statement && m_connection ? m_connection->m_target : nullptr);
    ZelFb::EndOrRelease(m_statement, [](auto *statement, auto *status) { statement->free(status); });
}

// Ends only the cursor and leaves the open and end flags to the caller, since run and Close set
// them differently.
void TZelQuery::closeCursor()
{
    const ZelFb::TStallWatch watch(m_cursor && m_connection ? m_connection->m_target : nullptr);
    ZelFb::EndOrRelease(m_cursor, [](auto *cursor, auto *status) { cursor->close(status); });
}

void TZelQuery::Close()
{
    closeCursor();
    m_open = false;
    m_eof = true;
    dropRow();
}

void TZelQuery::Open() { run(true); }

void TZelQuery::ExecSQL() { run(false); }

// Serves both Open and ExecSQL. A select gets a cursor; any other statement is executed at once
// and may hand back a single row, as "insert ... returning" does. Only with wantRows does the
// caller see rows.
void TZelQuery::run(bool wantRows)
{
    Close();
    if (!m_transaction)
        throw TZelException(QStringLiteral("The query has no transaction"));
    Prepare();
    const ZelFb::TStallWatch watch(m_connection->m_target);
    ITransaction *tra = m_transaction->Handle();
    ZelFb::TStatus st;

    // The input message: each value goes in its own type; the engine converts it.
    IMessageMetadata *stmtIn = m_statement->getInputMetadata(st.get());
    st.check();
    const unsigned inCount = stmtIn->getCount(st.get());
    // Places are counted here, not distinct names: ":A, :B, :A" must match three. The metadata is
    // released by hand before the throw because nothing else owns it.
    if (m_paramCheck && inCount != unsigned(m_placeNames.size())) {
        stmtIn->release();
        throw TZelException(QStringLiteral("The statement has %1 parameters, the text names %2")
                                .arg(inCount)
                                .arg(m_placeNames.size()));
    }
    ZelFb::TInputMessage in(m_connection->m_attachment, tra);
    for (unsigned i = 0; i < inCount; ++i) {
        const QString &name = m_placeNames[int(i)];
        // A name used in several places supplies its one value to each of them.
        in.Add(m_params[m_paramOrder.indexOf(name)].Value(), stmtIn, i);
    }
    stmtIn->release();
    in.Build();

    const unsigned type = m_statement->getType(st.get());
    st.check();
    const bool select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    if (select) {
        m_cursor = m_statement->openCursor(st.get(), tra, in.Metadata(), in.Buffer(), m_outMeta, 0);
        st.check();
        m_open = true;
        if (wantRows) {
            fetch();
        } else {
            // ExecSQL on a select opens the cursor and closes it again without fetching a row.
            closeCursor();
            m_open = false;
        }
        m_rowsAffected = 0;
        return;
    }
    const bool hasOut = !m_fieldNames.isEmpty();
    m_statement->execute(st.get(), tra, in.Metadata(), in.Buffer(), hasOut ? m_outMeta : nullptr,
                         hasOut ? m_outBuffer.data() : nullptr);
    st.check();
    m_rowsAffected = qint64(m_statement->getAffectedRecords(st.get()));
    // There is no cursor in this case: the output buffer already holds the row, and Next ends the
    // set after it.
    if (wantRows && hasOut) {
        m_open = true;
        m_eof = false;
        takeRow();
    }
}

// The old row is dropped first, so a failing fetch cannot leave its values readable.
void TZelQuery::fetch()
{
    dropRow();
    if (!m_cursor) {
        m_eof = true;
        return;
    }
    // One status object serves all rows of the query, so a long loop does not allocate one for
    // each fetch.
    if (!m_fetchStatus)
        m_fetchStatus = std::make_unique<ZelFb::TStatus>();
    const ZelFb::TStallWatch watch(m_connection->m_target); // the row's blobs are read with it
    const int r = m_cursor->fetchNext(m_fetchStatus->get(), m_outBuffer.data());
    m_fetchStatus->check();
    // Errors have already been thrown by the check, so another result means that the rows have run
    // out.
    if (r != IStatus::RESULT_OK) {
        m_eof = true;
        return;
    }
    m_eof = false;
    takeRow();
}

void TZelQuery::Next()
{
    if (!m_open || m_eof)
        return;
    if (m_cursor)
        fetch();
    else {
        m_eof = true; // the one row of an executed statement
        dropRow();
    }
}

void TZelQuery::dropRow()
{
    // The stored values stay in memory; the flag alone makes value answer with an empty one.
    m_hasRow = false;
}

void TZelQuery::takeRow()
{
    const size_t count = m_columns.size();
    m_values.resize(count);
    // Clearing the marks is what keeps values decoded for the previous row from being returned for
    // this one.
    m_decoded.assign(count, 0);
    m_hasRow = true;
    // Blobs are read while the row is fetched, in its transaction, and a column that cannot be
    // read fails the fetch; plain values wait until a caller asks for them.
    for (size_t i = 0; i < count; ++i) {
        if (!ZelFb::ReadsLater(m_columns[i])) {
            m_values[i] = ZelFb::ReadValue(m_columns[i], m_outBuffer.data(), m_connection->m_attachment,
                                           m_transaction->Handle());
            m_decoded[i] = 1;
        }
    }
}

// Decodes a plain column at the first request and keeps the result for the rest of the row. The
// reference points into storage that the next row overwrites. Without a current row the value is
// null.
const QVariant &TZelQuery::value(int index) const
{
    static const QVariant none;
    if (!m_hasRow || index >= int(m_values.size()))
        return none;
    if (!m_decoded[index]) {
        // Plain values need neither the attachment nor the transaction.
        m_values[index] = ZelFb::ReadValue(m_columns[index], m_outBuffer.data(), nullptr, nullptr);
        m_decoded[index] = 1;
    }
    return m_values[index];
}

TZelField TZelQuery::Fields(int index) const
{
    if (index < 0 || index >= m_fieldNames.size())
        throw TZelException(QStringLiteral("Field index %1 out of range").arg(index));
    return TZelField(m_fieldNames[index], value(index));
}

// Asking about null must not cost a decoding, so for a plain column only the null indicator in the
// row buffer is read, where any value but 0 means null. Without a current row every column counts
// as null.
bool TZelQuery::IsNullAt(int index) const
{
    if (index < 0 || index >= m_fieldNames.size())
        throw TZelException(QStringLiteral("Field index %1 out of range").arg(index));
    if (!m_hasRow)
        return true;
    const ZelFb::TColumn &c = m_columns[size_t(index)];
    if (!ZelFb::ReadsLater(c) || m_decoded[size_t(index)])
        return value(index).isNull();
    return c.Type == SQL_NULL || *reinterpret_cast<const short *>(m_outBuffer.data() + c.NullOffset) != 0;
}

// A shortcut that reads whole numbers straight from the row buffer. Scaled columns take the normal
// way: 12.50 with two decimals is stored as 1250, and the raw number would be wrong.
qint64 TZelQuery::LargeIntAt(int index) const
{
    if (IsNullAt(index))
        return 0;
    const ZelFb::TColumn &c = m_columns[size_t(index)];
    if (c.Scale == 0 && !m_decoded[size_t(index)]) {
        const unsigned char *data = m_outBuffer.data() + c.Offset;
        switch (c.Type) {
        // Copied with memcpy, so the column's address in the buffer needs no particular alignment.
        case SQL_SHORT: { ISC_SHORT v; std::memcpy(&v, data, sizeof v); return v; }
        case SQL_LONG: { ISC_LONG v; std::memcpy(&v, data, sizeof v); return v; }
        case SQL_INT64: { ISC_INT64 v; std::memcpy(&v, data, sizeof v); return v; }
        default: break;
        }
    }
    return Fields(index).AsLargeInt();
}

QString TZelQuery::StringAt(int index) const
{
    if (IsNullAt(index))
        return QString();
    const ZelFb::TColumn &c = m_columns[size_t(index)];
    if (c.CharSet == 1 || m_decoded[size_t(index)] || (c.Type != SQL_VARYING && c.Type != SQL_TEXT))
        return Fields(index).AsString();
    const char *data = reinterpret_cast<const char *>(m_outBuffer.data() + c.Offset);
    unsigned len = c.Length;
    // A VARCHAR starts with its length in two bytes. A CHAR is padded with blanks up to its full
    // length, so the trailing ones are cut: "AB" in a CHAR(8) comes back as two characters.
    if (c.Type == SQL_VARYING) {
        ISC_USHORT varying;
        std::memcpy(&varying, data, sizeof varying);
        data += sizeof varying;
        len = varying;
    } else {
        while (len > 0 && data[len - 1] == ' ')
            --len;
    }
    if (m_lastTexts.size() < m_columns.size())
        m_lastTexts.resize(m_columns.size());
    // Remembers the last text of each column. When the next row has the same bytes, as in a list
    // sorted by status, the existing string is shared instead of being decoded again.
    TLastText &last = m_lastTexts[size_t(index)];
    if (!last.Set || last.Bytes.size() != len || std::memcmp(last.Bytes.data(), data, len) != 0) {
        last.Bytes.assign(data, len);
        last.Text = ZelFromUtf8(QByteArrayView(data, qsizetype(len)));
        last.Set = true;
    }
    return last.Text;
}

// Works like StringAt: a timestamp equal to the last one read from this column is not converted
// again. The eight bytes are compared as one number, which the assertion on the size protects.
QDateTime TZelQuery::DateTimeAt(int index) const
{
    if (IsNullAt(index))
        return QDateTime();
    const ZelFb::TColumn &c = m_columns[size_t(index)];
    if (c.Type != SQL_TIMESTAMP || m_decoded[size_t(index)])
        return Fields(index).AsDateTime();
    quint64 stamp;
    static_assert(sizeof stamp == sizeof(ISC_TIMESTAMP));
    std::memcpy(&stamp, m_outBuffer.data() + c.Offset, sizeof stamp);
    if (m_lastTimes.size() < m_columns.size())
        m_lastTimes.resize(m_columns.size());
    TLastTime &last = m_lastTimes[size_t(index)];
    if (!last.Set || last.Stamp != stamp) {
        last.Time = ZelFb::ReadValue(c, m_outBuffer.data(), nullptr, nullptr).toDateTime();
        last.Stamp = stamp;
        last.Set = true;
    }
    return last.Time;
}

bool TZelQuery::HasField(const QString &name) const
{
    for (const QString &f : m_fieldNames)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first match wins when two columns have the same name. A missing column throws, so an
// optional one must be tested with HasField.
TZelField TZelQuery::FieldByName(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return Fields(i);
    throw TZelException(QStringLiteral("Field \"%1\" not found").arg(name));
}

// ---------------------------------------------------------------------------------------------
// Connection

TZelConnection::TZelConnection(QObject *parent)
    : QObject(parent), m_defaultTransaction(std::make_unique<TZelTransaction>(this, TZelTransaction::ConnectionDefault))
{
}

// Nothing may throw out of a destructor, so a failing disconnect is swallowed. The freeing is
// repeated here because Close does nothing on a connection that is not open. Monitors may live
// longer and lose their pointer to this object.
TZelConnection::~TZelConnection()
{
    try {
        Close();
    } catch (...) {
    }
    FreeQueries();
    FreeTransactions();
    m_defaultTransaction.reset();
    for (TZelEventMonitor *m : m_eventMonitors)
        m->m_connection = nullptr;
}

IAttachment *TZelConnection::Attachment() const { return m_attachment; }

// Handlers of BeforeConnect run before the database name and user are read, so they can still set
// them. Calling this on an open connection does nothing.
void TZelConnection::Open()
{
    if (m_attachment)
        return;
    emit BeforeConnect();
    attach(false);
    cleanGoneRows();
}

void TZelConnection::cleanGoneRows()
{
    // Rows that copies which are gone left behind, removed in no-wait transactions right after
    // attaching (a connect trigger's transaction would wait on a row another one holds). The
    // procedures skip a row they cannot take at once; a database without them, or a failure,
    // never keeps the connection from opening. Before the login, a row under this attachment's
    // own id can only be a left-over.
    for (const QString &sql : {ZelKernelSql::CleanGoneLogins(), ZelKernelSql::CleanGoneAttachments()}) {
        try {
            // Each procedure has its own operation, so a failure of the first neither prevents nor
            // undoes the second.
            TZelDbOperation op(this, TZelTransaction::Writing);
            op.Query().SetSQL(sql);
            op.Query().ExecSQL();
            op.Commit();
        } catch (const std::exception &) {
        }
    }
}

// Unlike Open, an existing connection is an error here, and no clean-up follows because a new
// database has no procedures yet.
void TZelConnection::CreateDatabase()
{
    if (m_attachment)
        throw TZelException(QStringLiteral("The connection is already open"));
    attach(true);
}

void TZelConnection::attach(bool create)
{
    if (m_databaseName.isEmpty())
        throw TZelException(QStringLiteral("No database name is set"));
    const QByteArray path = QDir::toNativeSeparators(m_databaseName).toUtf8();
    ZelFb::TStatus st;
    IAttachment *att = ZelFb::Attach(st, path, attachParams(m_userName, create ? TAttachKind::Create : TAttachKind::Open), create);
    st.check();
    // Set before databaseOwner is called below, which queries through this attachment. The target
    // is stored only once complete, so that query itself runs unwatched.
    m_attachment = att;
    // Only a local file shares its lock table with every copy; a server notices dead clients.
    if (ZelFb::IsLocalDatabase(path)) {
        // The probe runs neither the connect nor the disconnect trigger (they write and may
        // wait): skipping them takes the owner's name, which embedded mode grants to the
        // process that opens the file.
        auto target = std::make_shared<ZelFb::TAttachTarget>();
        target->Path = path;
        // Whoever creates the database owns it, so the owner is looked up only for an existing
        // one.
        target->Dpb = attachParams(create ? m_userName : databaseOwner(), TAttachKind::Probe);
        m_target = std::move(target);
    }
}

// Builds the attach parameters for opening, creating or probing. A probe carries no character set
// but switches the database triggers off; creation adds the UTF8 default, pages of 8192 bytes and
// dialect 3. An empty user or password is left out.
QByteArray TZelConnection::attachParams(const QString &user, TAttachKind kind) const
{
    ZelFb::TStatus st;
    IXpbBuilder *dpb = ZelFb::Util()->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
    st.check();
    if (!user.isEmpty())
        dpb->insertString(st.get(), isc_dpb_user_name, user.toUtf8().constData());
    if (!m_password.isEmpty())
        dpb->insertString(st.get(), isc_dpb_password, m_password.toUtf8().constData());
    if (kind == TAttachKind::Probe) {
        const unsigned char on = 1;
        dpb->insertBytes(st.get(), isc_dpb_no_db_triggers, &on, 1);
    } else {
        dpb->insertString(st.get(), isc_dpb_lc_ctype, m_charSet.toUtf8().constData());
    }
    if (kind == TAttachKind::Create) {
        dpb->insertString(st.get(), isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(st.get(), isc_dpb_page_size, 8192);
        dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
    }
    // Copied out before dispose, which frees the builder together with its buffer.
    const QByteArray params(reinterpret_cast<const char *>(dpb->getBuffer(st.get())), int(dpb->getBufferLength(st.get())));
    dpb->dispose();
    st.check();
    return params;
}

// Takes the owner of a system table as the owner of the database. System names are padded with
// blanks, hence the trimming. If the query fails or finds nothing, the connection's own user is
// returned.
QString TZelConnection::databaseOwner()
{
    try {
        TZelDbOperation op(this, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'"));
        op.Query().Open();
        const QString owner = op.Query().Eof() ? QString() : op.Query().Fields(0).AsString().trimmed();
        op.Commit();
        if (!owner.isEmpty())
            return owner;
    } catch (const std::exception &) {
    }
    return m_userName;
}

void TZelConnection::Close()
{
    if (m_attachment)
        DoDisconnect();
}

// The order matters: monitors and the logout still need the attachment, queries go before the
// transactions they use, and all of them are gone before the detach. A failure in rolling back the
// default transaction does not stop the rest.
void TZelConnection::DoDisconnect()
{
    for (TZelEventMonitor *m : m_eventMonitors)
        m->Unregister();
    loginEnd();
    FreeQueries();
    FreeTransactions();
    if (m_defaultTransaction->Active()) {
        try {
            m_defaultTransaction->Rollback();
        } catch (...) {
        }
    }
    // The disconnect trigger writes, and a dead copy's locks would hold it. No probe attaches to
    // the file while it is detached, so the detach is not watched: the dead copies are noticed
    // just before it instead.
    if (m_target)
        ZelFb::ProbeAttach(*m_target);
    ZelFb::Detach(m_attachment);
    m_target.reset();
}

// Does nothing for a database on a server or a closed connection, as neither has a target.
void TZelConnection::NoticeGoneProcesses() const
{
    if (m_target)
        ZelFb::ProbeAttach(*m_target);
}

// The connection keeps ownership. The pointer is good until FreeTransaction, or until a disconnect
// frees everything.
TZelTransaction *TZelConnection::NewTransaction(int mode)
{
    m_transactions.push_back(std::make_unique<TZelTransaction>(this, mode));
    return m_transactions.back().get();
}

TZelQuery *TZelConnection::NewQuery(TZelTransaction *transaction)
{
    m_queries.push_back(std::make_unique<TZelQuery>(this, transaction));
    return m_queries.back().get();
}

// Taken out of the list before it is closed, so a failing Close still leaves it freed and the
// caller's pointer null. A pointer that is not in the list is left as it is.
void TZelConnection::FreeQuery(TZelQuery *&query)
{
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it) {
        if (it->get() == query) {
            std::unique_ptr<TZelQuery> owned = std::move(*it);
            m_queries.erase(it);
            query = nullptr;
            owned->Close();
            return;
        }
    }
}

void TZelConnection::FreeTransaction(TZelTransaction *&transaction)
{
    for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it) {
        if (it->get() == transaction) {
            // Forgotten first, so that a failing rollback still leaves it freed.
            std::unique_ptr<TZelTransaction> owned = std::move(*it);
            m_transactions.erase(it);
            transaction = nullptr;
            if (owned->Active())
                owned->Rollback();
            return;
        }
    }
}

// Ends even when every Close fails, because FreeQuery shortens the list before it can throw.
// FreeTransactions relies on the same order of steps.
void TZelConnection::FreeQueries()
{
    while (!m_queries.empty()) {
        TZelQuery *q = m_queries.back().get();
        try {
            FreeQuery(q);
        } catch (...) {
        }
    }
}

void TZelConnection::FreeTransactions()
{
    while (!m_transactions.empty()) {
        TZelTransaction *t = m_transactions.back().get();
        try {
            FreeTransaction(t);
        } catch (...) {
        }
    }
}

void TZelConnection::SetEMP_HSH(const QString &password) { m_loginPassword = password; }

void TZelConnection::SetEMP_ID(const QString &login)
{
    if (login == m_empId)
        return;
    // Counted in characters, not UTF-16 units.
    const QList<uint> chars = login.toUcs4();
    // Cutting whole code points cannot split a surrogate pair. A login of 33 characters loses its
    // last one.
    m_empId = chars.size() > 32 ? QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), 32) : login;
}

void TZelConnection::SetLogin(bool on)
{
    if (on)
        loginStart();
    else
        loginEnd();
}

void TZelConnection::DoEmployeeLogin() { emit EmployeeLogin(); }

void TZelConnection::DoEmployeeLogout() { emit EmployeeLogout(); }

// Works in two steps: a reading operation checks the status and password, then a writing one
// records the login. The password is wiped in between, so SetEMP_HSH must be called again before
// another attempt.
void TZelConnection::loginStart()
{
    m_loginError.clear();
    // Stays -1 for an unknown login, an employee who is not active and a wrong password alike, so
    // the error does not tell which it was.
    qint64 key = -1;
    {
        TZelDbOperation op(this, TZelTransaction::Reading);
        op.Query().SetSQL(ZelKernelSql::LoginCheck());
        op.Query().ParamByName(QStringLiteral("EMP_ID")).SetAsString(m_empId);
        op.Query().Open();
        if (!op.Query().Eof()) {
            const QString status = op.Query().FieldByName(QStringLiteral("STAT_ID")).AsString();
            const QString stored = op.Query().FieldByName(QStringLiteral("EMP_HSH")).AsString();
            const bool matches = status == QStringLiteral("Действует")
                                 && (m_passwordCheck ? m_passwordCheck(stored, m_loginPassword)
                                                     : ZelPasswordMatches(stored, m_loginPassword));
            if (matches)
                key = op.Query().FieldByName(QStringLiteral("EMP_UK")).AsLargeInt();
        }
        op.Commit();
    }
    // The password is not needed once checked.
    m_loginPassword.fill(u' ');
    m_loginPassword.clear();
    if (key == -1)
        throw TZelLoginError(rsloginerr, true);
    try {
        TZelDbOperation op(this, TZelTransaction::Writing);
        op.Query().SetSQL(ZelKernelSql::LoginInsert());
        op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key);
        // Opened rather than executed, because the new row's MON_ATTACH is needed to delete
        // exactly that row at logout.
        op.Query().Open();
        m_empUk = key;
        m_monAttachments = op.Query().FieldByName(QStringLiteral("MON_ATTACH")).AsLargeInt();
        {
            TZelDbOperation name(this, TZelTransaction::Reading);
            name.Query().SetSQL(ZelKernelSql::EmployeeFullName());
            name.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(key);
            name.Query().Open();
            if (!name.Query().Eof())
                m_empFull = name.Query().FieldByName(QStringLiteral("EMP_FULL")).AsString();
            name.Commit();
        }
        op.Commit();
        // Sent after the commit, so handlers already find the login row in the database and the
        // employee's key and name set.
        DoEmployeeLogin();
    } catch (const std::exception &e) {
        // The key was set before the commit, so a failure has to take it back. The flag false
        // tells this error from refused credentials.
        m_empUk = -1;
        m_monAttachments = -1;
        m_loginError = ZelExceptionMessage(e);
        throw TZelLoginError(m_loginError, false);
    }
}

// Does nothing in the database unless someone is logged in, so it may be called repeatedly. A
// failing delete is ignored and the login state is reset all the same, as a disconnect must go on.
void TZelConnection::loginEnd()
{
    if (m_attachment && m_empUk != -1) {
        try {
            TZelDbOperation op(this, TZelTransaction::Writing);
            op.Query().SetSQL(ZelKernelSql::LoginDelete());
            op.Query().ParamByName(QStringLiteral("MON_ATTACH")).SetAsLargeInt(m_monAttachments);
            op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(m_empUk);
            op.Query().ExecSQL();
            op.Commit();
            // Sent only after the row is deleted, while the employee's key and name can still be
            // read.
            DoEmployeeLogout();
        } catch (const std::exception &) {
        }
    }
    m_empUk = -1;
    m_empFull.clear();
    m_monAttachments = 0;
}

// Stores a digest, never the password itself. Returning false leaves the operation uncommitted,
// and its destructor rolls it back.
bool TZelConnection::ChangePassword(const QString &password, qint64 empUk)
{
    const QString stored = ZelPasswordDigest(password);
    TZelDbOperation op(this, TZelTransaction::Writing);
    op.Query().SetSQL(ZelKernelSql::PasswordUpdate());
    op.Query().ParamByName(QStringLiteral("EMP_HSH")).SetAsString(stored);
    op.Query().ParamByName(QStringLiteral("EMP_UK")).SetAsLargeInt(empUk);
    op.Query().ExecSQL();
    // No row changed: the employee is gone, and that is no success.
    if (op.Query().RowsAffected() == 0)
        return false;
    op.Commit();
    return true;
}

qint64 TZelConnection::AttachmentId()
{
    TZelDbOperation op(this, TZelTransaction::Reading);
    // The table rdb$database has exactly one row, so the query returns the number once and needs
    // no check for an empty result.
    op.Query().SetSQL(QStringLiteral("select current_connection from rdb$database"));
    op.Query().Open();
    const qint64 id = op.Query().Fields(0).AsLargeInt();
    op.Commit();
    return id;
}

// ---------------------------------------------------------------------------------------------
// One data operation

TZelDbOperation::TZelDbOperation(TZelConnection *connection, int mode)
    : m_connection(connection), m_transaction(connection->NewTransaction(mode)),
      m_query(connection->NewQuery(m_transaction))
{
}

// Leaving the scope without Commit, by return or by exception, undoes the work. Freeing has its
// own try block, so that it also happens after a failed rollback. The query goes first because it
// still refers to the transaction.
TZelDbOperation::~TZelDbOperation()
{
    try {
        if (m_transaction && m_transaction->Active())
            m_transaction->Rollback();
    } catch (...) {
    }
    try {
        m_connection->FreeQuery(m_query);
        m_connection->FreeTransaction(m_transaction);
    } catch (...) {
    }
}

// A transaction that was never started, because no query was run, has nothing to commit.
void TZelDbOperation::Commit()
{
    if (m_transaction->Active())
        m_transaction->Commit();
}
