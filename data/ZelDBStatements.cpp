/*
 * Supplies what the statement families share: the connection to run on, single-statement writes,
 * edit locks, attribute rows, link rows and text helpers. Each writing method opens its own
 * TZelDbOperation and commits it as the last database step, so an exception leaves before the
 * commit. Link changes first collect directed pairs in a TLinkPairs list and then run one
 * statement over them, while a lock insert loops until it succeeds, is refused or runs out of
 * time.
 */
#include "data/ZelDBStatements.h"

#include "data/ZelDBDocument.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QList>
#include <QPair>
#include <QThread>

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }


// How long a refused lock waits for a racing locker's commit, and in what steps.
constexpr int kLockRaceMs = 500;
// With 500 ms in steps of 20, a lock is retried about 25 times at most.
constexpr int kLockRaceStepMs = 20;

// Another locker inserted its row at the same moment: its row is not yet visible to the test
// of the insert trigger, but the key refuses this one.
bool lostTheRace(const TZelDatabaseError &e)
{
    return e.IsLockConflict() || e.IsUniqueViolation();
}

// Replaces only the text; the SQL state and codes are kept, so callers can still tell what kind of
// error it was.
[[noreturn]] void refuse(const TZelDatabaseError &e, const QString &text)
{
    throw TZelDatabaseError(text, e.SqlState(), e.Codes(), text);
}

// Pairs are directed, so a link that holds both ways takes two entries. Repeats are not filtered
// out, as writing or deleting the same pair twice ends in the same rows.
struct TLinkPairs
{
    QList<QPair<qint64, qint64>> Pairs;
    // No row is linked with itself.
    void Add(qint64 a, qint64 b)
    {
        if (a != b)
            Pairs.append({a, b});
    }
};

// An unknown link type counts as one-way.
bool isTwoWay(TZelQuery &q, const QString &linkId)
{
    const auto &l = ZelDB::LINKS;
    q.Close();
    q.SetSQL(ZelSql("select %s from %s where (%s = :%s)", {l.IS_TWOWAY, l.Name, l.LINK_ID, l.LINK_ID}));
    q.ParamByName(p(l.LINK_ID)).SetAsString(linkId);
    q.Open();
    const bool twoWay = !q.Eof() && q.Fields(0).AsBoolean();
    q.Close();
    return twoWay;
}

// A template because TLinkTable is a protected member type that a free function cannot name. The
// keys are copied to a list and the query closed, so the caller can reuse it at once.
template <typename Table>
QList<qint64> partners(TZelQuery &q, const Table &l, const QString &linkId, qint64 key)
{
    const char *link = ZelDB::LINKS.LINK_ID;
    q.Close();
    q.SetSQL(ZelSql("select %s from %s where ((%s = :%s) and (%s = :%s))",
                    {l.LinkedKey, l.Name, l.Key, l.Key, link, link}));
    q.ParamByName(p(l.Key)).SetAsLargeInt(key);
    q.ParamByName(p(link)).SetAsString(linkId);
    q.Open();
    QList<qint64> out;
    for (; !q.Eof(); q.Next())
        out.append(q.Fields(0).AsLargeInt());
    q.Close();
    return out;
}

template <typename Table>
void writePairs(TZelQuery &q, const Table &l, const QString &sql, const TLinkPairs &list, const QString &linkId)
{
    const char *link = ZelDB::LINKS.LINK_ID;
    q.SetSQL(sql);
    // The statement is set once and only its parameters change per pair, so sql must use exactly
    // these three placeholders.
    for (const auto &[a, b] : list.Pairs) {
        q.ParamByName(p(l.Key)).SetAsLargeInt(a);
        q.ParamByName(p(l.LinkedKey)).SetAsLargeInt(b);
        q.ParamByName(p(link)).SetAsString(linkId);
        q.ExecSQL();
    }
}

} // namespace

// A typical race runs like this: the rival's open transaction causes a conflict, the loop sleeps
// and retries, the rival commits, and the trigger then refuses. Gone copies are cleaned up once,
// and a second trigger refusal is final.
bool TZelDBStatements::InsertLockRow(const QString &sql, const char *param, qint64 key, const QString &busyText) const
{
    bool cleaned = false;
    const QDeadlineTimer race(kLockRaceMs);
    for (;;) {
        try {
            // Declared inside the try, so each attempt has a new transaction and the failed one is
            // destroyed before the handler starts cleaning up.
            TZelDbOperation op(Connection(), TZelTransaction::Writing);
            op.Query().SetSQL(sql);
            op.Query().ParamByName(p(param)).SetAsLargeInt(key);
            op.Query().ExecSQL();
            op.Commit();
            return true;
        } catch (const TZelDatabaseError &error) {
            if (error.IsRaisedByTrigger()) {
                // The holder may be a copy that is gone: its rows go first, without waiting.
                if (cleaned && error.RaisedText().isEmpty())
                    throw;
                // The refusal came again after the clean-up, so the holder is still there and the
                // database's own text goes to the user. Without such a text the original error was
                // passed on just above.
                if (cleaned)
                    refuse(error, error.RaisedText());
                cleaned = true;
                TZelDBDocument(Connection()).CleanGoneAttachments();
                continue;
            }
            if (!lostTheRace(error))
                throw;
            // Tested only after a failed attempt, so at least one insert is tried however long the
            // clean-up took.
            if (race.hasExpired())
                refuse(error, busyText);
        }
        QThread::msleep(kLockRaceStepMs);
    }
}

bool TZelDBStatements::ExecBound(const QString &sql, const std::function<void(TZelQuery &)> &bind) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    // Binding comes after SetSQL, since the parameters belong to the statement that was set.
    bind(op.Query());
    op.Query().ExecSQL();
    op.Commit();
    return true;
}

void TZelDBStatements::SetAttrRow(const TAttrTable &a, qint64 key, const QString &typeId, const QString &attrId,
                                   QString &value, const QString &fallback) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // Stays the result after a delete, or when the statement below returns no row.
    QString stored = fallback;
    if (value.isEmpty()) {
        q.SetSQL(ZelSql("delete from %s where (%s = :%s) and (%s = :%s) and (%s = :%s)",
                        {a.Name, a.Key, a.Key, a.Type, a.Type, a.AttrId, a.AttrId}));
        q.ParamByName(p(a.Key)).SetAsLargeInt(key);
        q.ParamByName(p(a.Type)).SetAsString(typeId);
        q.ParamByName(p(a.AttrId)).SetAsString(attrId);
        q.ExecSQL();
    } else {
        // There is no MATCHING clause, so the table's primary key decides whether a row is updated
        // or inserted.
        q.SetSQL(ZelSql("update or insert into %s (%s, %s, %s, %s) values (:%s, :%s, :%s, :%s) returning %s",
                        {a.Name, a.Key, a.Type, a.AttrId, a.Value, a.Key, a.Type, a.AttrId, a.Value, a.Value}));
        q.ParamByName(p(a.Key)).SetAsLargeInt(key);
        q.ParamByName(p(a.Type)).SetAsString(typeId);
        q.ParamByName(p(a.AttrId)).SetAsString(attrId);
        q.ParamByName(p(a.Value)).SetAsString(value);
        q.Open();
        if (!q.Eof())
            stored = q.Fields(0).AsString();
        q.Close();
    }
    op.Commit();
    // Set after the commit, so a failed write leaves the caller's text unchanged.
    value = stored;
}

bool TZelDBStatements::AddLinkRows(const TLinkTable &l, const QString &linkId, qint64 key, qint64 linkedKey,
                                   const TLinkGuard &guard) const
{
    if (key == linkedKey)
        return false;
    // Partners are read in a transaction apart from the writing one, and the list is complete
    // before the first row is written.
    TZelDbOperation reading(Connection(), TZelTransaction::Reading);
    TZelDbOperation writing(Connection(), TZelTransaction::Writing);
    if (guard)
        guard(writing.Query());
    TLinkPairs list;
    list.Add(key, linkedKey);
    // A one-way link stops at the single pair above. For a two-way example, let 1 be linked with 3
    // and 2 with 4: adding 1 and 2 writes 1-2, 2-1, 2-3, 3-2, 1-4 and 4-1.
    if (isTwoWay(reading.Query(), linkId)) {
        list.Add(linkedKey, key);
        // If the link exists already, linkedKey is itself among these partners; Add drops that
        // pair of equal keys.
        for (qint64 s : partners(reading.Query(), l, linkId, key)) {
            list.Add(linkedKey, s);
            list.Add(s, linkedKey);
        }
        for (qint64 s : partners(reading.Query(), l, linkId, linkedKey)) {
            list.Add(key, s);
            list.Add(s, key);
        }
    }
    const char *link = ZelDB::LINKS.LINK_ID;
    writePairs(writing.Query(), l,
               ZelSql("update or insert into %s (%s, %s, %s, %s, %s) values (:%s, null, :%s, null, :%s)",
                      {l.Name, l.Key, l.Type, l.LinkedKey, l.LinkedType, link, l.Key, l.LinkedKey, link}),
               list, linkId);
    reading.Commit();
    writing.Commit();
    return true;
}

bool TZelDBStatements::RemoveLinkRows(const TLinkTable &l, const QString &linkId, qint64 key, qint64 linkedKey,
                                      const TLinkGuard &guard) const
{
    if (key == linkedKey)
        return false;
    TZelDbOperation reading(Connection(), TZelTransaction::Reading);
    TZelDbOperation writing(Connection(), TZelTransaction::Writing);
    if (guard)
        guard(writing.Query());
    TLinkPairs list;
    list.Add(key, linkedKey);
    // Only linkedKey's partners are followed, so key leaves the group and the others stay linked.
    // With 1, 2 and 3 all linked, removing 1 and 2 deletes 1-2, 2-1, 1-3 and 3-1, and keeps 2-3.
    if (isTwoWay(reading.Query(), linkId)) {
        list.Add(linkedKey, key);
        for (qint64 s : partners(reading.Query(), l, linkId, linkedKey)) {
            list.Add(key, s);
            list.Add(s, key);
        }
    }
    const char *link = ZelDB::LINKS.LINK_ID;
    writePairs(writing.Query(), l,
               ZelSql("delete from %s where ((%s = :%s) and (%s = :%s) and (%s = :%s))",
                      {l.Name, l.Key, l.Key, l.LinkedKey, l.LinkedKey, link, link}),
               list, linkId);
    reading.Commit();
    writing.Commit();
    return true;
}

// The kernel is asked on each call and its connection is not stored, so a family made without its
// own follows whatever connection the kernel has now.
TZelConnection *TZelDBStatements::Connection() const
{
    if (m_connection)
        return m_connection;
    TZelORVAKernel *kernel = OrvaKernel();
    if (!kernel || !kernel->Connection())
        throw TZelException(QStringLiteral("Нет подключения к базе данных!"));
    return kernel->Connection();
}

QString TZelDBStatements::LocalDataDir() const
{
    // absolutePath drops a trailing separator, so "/tmp/x" and "/tmp/x/" both give "/tmp/x/".
    if (!m_localDataDir.isEmpty())
        return QDir(m_localDataDir).absolutePath() + QLatin1Char('/');
    TZelORVAKernel *kernel = OrvaKernel();
    if (!kernel)
        throw TZelException(QStringLiteral("Нет каталога локальных данных!"));
    return kernel->GetLocalDataDir();
}

namespace {

// The engine upper-cases the Greek letters with ypogegrammeni to their prosgegrammeni forms,
// which the simple mapping leaves alone.
uint upperLikeEngine(uint c)
{
    // In the range, a low hex digit under 8 marks a small letter whose capital is 8 higher, as
    // 0x1F80 to 0x1F88. The three single letters lie 9 below theirs, as 0x1FB3 to 0x1FBC.
    if ((c >= 0x1F80 && c <= 0x1FA7 && (c & 0xF) < 8) || c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3)
        return c + (c >= 0x1FB3 ? 9 : 8);
    return QChar::toUpper(c);
}

} // namespace

QString TZelDBStatements::UpperLikeDatabase(const QString &text)
{
    // Split into code points so that a surrogate pair is mapped as one character; the number of
    // code points never changes.
    QList<uint> points = text.toUcs4();
    for (uint &c : points)
        c = upperLikeEngine(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

namespace {

bool isInputTrimmed(char32_t c)
{
    return c <= 32 || c == 127 || c == 0xA0 || c == 0x200E || c == 0x200F || c == 0xFEFF;
}

} // namespace

QString TZelDBStatements::TrimInput(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && isInputTrimmed(points[first]))
        ++first;
    while (last > first && isInputTrimmed(points[last - 1]))
        --last;
    // When everything is trimmed, first equals last and the length is 0, which gives an empty
    // text.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + first, last - first);
}

int TZelDBStatements::FieldIndex(const TZelQuery &query, const QString &name)
{
    const QStringList names = query.FieldNames();
    // The first match wins, ignoring case, if two columns share a name.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw TZelException(QStringLiteral("Field \"%1\" not found").arg(name));
}

QString TZelDBStatements::LeftCodePoints(const QString &text, int count)
{
    qsizetype units = 0;
    // Counts UTF-16 units: for an emoji followed by "ab" and a count of 2, units becomes 2 and
    // then 3. A lone surrogate counts as one character, and a count of 0 or less gives an empty
    // text.
    for (int n = 0; n < count && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate() ? 2 : 1;
    return text.left(units);
}
