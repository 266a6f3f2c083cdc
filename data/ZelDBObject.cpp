/*
 * Builds and runs the SQL for object rows and the tables around them: attributes, unit ratios,
 * edit locks, open marks and links. ZelSql puts each statement together from schema names, the
 * caller's values are bound as parameters, and a TZelDbOperation carries the work to its commit.
 * Statements that need only a key go through execByKey and existsByKey, while lock, attribute and
 * link writes are handed to the base class, which holds their retry and pairing rules. An object
 * has to pass through MarkDeleted before DeleteObject will remove it.
 */
#include "data/ZelDBObject.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBRecyclebin.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelTextUtils.h"
#include "kernel/ZelConnect.h"

#include <QList>
#include <QMenu>
#include <QPair>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

bool isKeyTrimmed(char32_t c)
{
    return c <= 32 || c == 127 || c == 0xA0 || c == 0x200E || c == 0x200F || c == 0xFEFF;
}

// Runs a writing statement whose only parameter is the key. The placeholder is named after
// OBJ.OBJ_UK whatever table the SQL addresses, so callers that take the name from OBJ_EDIT or
// OBJ_OPEN rely on the column being named alike there. The result is true even when no row
// matched; failures come out as exceptions.
bool execByKey(TZelConnection *connection, const QString &sql, qint64 key)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    op.Query().ParamByName(p(OBJ.OBJ_UK)).SetAsLargeInt(key);
    op.Query().ExecSQL();
    op.Commit();
    return true;
}

// One row is enough for a yes, and no values are read. The answer is copied before the commit ends
// the operation that owns the query.
bool existsByKey(TZelConnection *connection, const QString &sql, qint64 key)
{
    TZelDbOperation op(connection, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().ParamByName(p(OBJ.OBJ_UK)).SetAsLargeInt(key);
    op.Query().Open();
    const bool found = !op.Query().Eof();
    op.Commit();
    return found;
}

// An empty code is bound as null, not as an empty string; sharing this keeps AddObject and
// UpdateObject alike.
void bindOkpd(TZelQuery &q, const QString &okpdId)
{
    TZelParam &param = q.ParamByName(p(OBJ.OKPD_II_ID));
    if (okpdId.isEmpty())
        param.Clear();
    else
        param.SetAsString(okpdId);
}

// When other is not null it points to an object key to leave out of the search. With several
// matches it is unspecified which one comes back, since the query takes the first row without an
// ordering.
qint64 findByMdv(TZelConnection *connection, const QString &designation, const QString &name, const qint64 *other)
{
    const QString mdv = TZelDBObject::DesignationKey(designation, name);
    if (mdv.isEmpty())
        return 0;
    const auto &o = OBJ;
    TZelDbOperation op(connection, TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    if (other)
        q.SetSQL(ZelSql("select first 1 %s from %s where ((%s = :%s) and (%s <> :%s))",
                        {o.OBJ_UK, o.Name, o.OBJ_MDV, o.OBJ_MDV, o.OBJ_UK, o.OBJ_UK}));
    else
        q.SetSQL(ZelSql("select first 1 %s from %s where (%s = :%s)", {o.OBJ_UK, o.Name, o.OBJ_MDV, o.OBJ_MDV}));
    q.ParamByName(p(o.OBJ_MDV)).SetAsString(mdv);
    if (other)
        q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(*other);
    q.Open();
    const qint64 key = q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    op.Commit();
    return key;
}

} // namespace

// Works on code points, so a character outside the BMP is tested and upper-cased as one. A
// designation made only of blanks is not empty here, so the name does not take its place.
QString TZelDBObject::DesignationKey(const QString &designation, const QString &name)
{
    const QString &text = designation.isEmpty() ? name : designation;
    if (text.isEmpty())
        return QString();
    const QList<uint> points = text.toUcs4();
    // The kept part is a half-open range: for the four points of " A1 " the loops leave first = 1
    // and last = 3, and mid takes two points.
    qsizetype first = 0;
    qsizetype last = points.size();
    while (first < last && isKeyTrimmed(points[first]))
        ++first;
    // Stopping at first keeps the length from going negative when every point is trimmed.
    while (last > first && isKeyTrimmed(points[last - 1]))
        --last;
    const QList<uint> kept = points.mid(first, last - first);
    // The hash covers exactly this trimmed and upper-cased text, so a change to either step yields
    // keys that miss rows already stored.
    return StringMD5(UpperLikeDatabase(QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size())));
}

// The key column is sent as NULL and the key is read back through RETURNING, so the caller learns
// it from the result. The deleted flag is a literal 0: a new object starts outside the recycle
// bin.
qint64 TZelDBObject::AddObject(const QString &typeId, const QString &designation, const QString &name,
                               const QString &okeiId, int purId, const QString &okpdId) const
{
    const auto &o = OBJ;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // Names are filled in by position: the table, eight columns, six parameters and the returned
    // key, sixteen in all. A new column needs its place in both the format and the list, in the
    // same order.
    q.SetSQL(ZelSql("INSERT INTO %s (%s,%s,%s,%s,%s,%s,%s,%s) VALUES (NULL,:%s,:%s,:%s,:%s,:%s,0,:%s) RETURNING %s",
                    {o.Name, o.OBJ_UK, o.OT_ID, o.OBJ_ID, o.OBJ_NAME, o.OKEI_ID, o.PUR_ID, o.IS_DELETED, o.OKPD_II_ID,
                     o.OT_ID, o.OBJ_ID, o.OBJ_NAME, o.OKEI_ID, o.PUR_ID, o.OKPD_II_ID, o.OBJ_UK}));
    q.ParamByName(p(o.OT_ID)).SetAsString(typeId);
    q.ParamByName(p(o.OBJ_ID)).SetAsString(designation);
    q.ParamByName(p(o.OBJ_NAME)).SetAsString(name);
    q.ParamByName(p(o.OKEI_ID)).SetAsString(okeiId);
    q.ParamByName(p(o.PUR_ID)).SetAsInteger(purId);
    bindOkpd(q, okpdId);
    // Opened rather than executed, because RETURNING delivers its result as a row.
    q.Open();
    // Eof is tested first, so the field is looked at only when there is a row; a null key also
    // gives 0.
    const qint64 key = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt();
    q.Close();
    op.Commit();
    return key;
}

// The type and the deleted flag stay as they are. The result is true even if no row has this key.
bool TZelDBObject::UpdateObject(qint64 key, const QString &designation, const QString &name, const QString &okeiId,
                                int purId, const QString &okpdId) const
{
    const auto &o = OBJ;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("update %s set %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s where (%s = :%s)",
                    {o.Name, o.OBJ_ID, o.OBJ_ID, o.OBJ_NAME, o.OBJ_NAME, o.OKEI_ID, o.OKEI_ID, o.PUR_ID, o.PUR_ID,
                     o.OKPD_II_ID, o.OKPD_II_ID, o.OBJ_UK, o.OBJ_UK}));
    q.ParamByName(p(o.OBJ_ID)).SetAsString(designation);
    q.ParamByName(p(o.OBJ_NAME)).SetAsString(name);
    q.ParamByName(p(o.OKEI_ID)).SetAsString(okeiId);
    q.ParamByName(p(o.PUR_ID)).SetAsInteger(purId);
    bindOkpd(q, okpdId);
    q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(key);
    q.ExecSQL();
    op.Commit();
    return true;
}

bool TZelDBObject::DeleteObject(qint64 key) const
{
    // Only an object in the recycle bin is destroyed: one that another copy has restored
    // meanwhile stays, and the refusal says why.
    const auto &o = OBJ;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // The flag is tested inside the delete itself, which leaves no gap between a check and the
    // delete for a restore to slip into.
    q.SetSQL(ZelSql("delete from %s where %s = :%s and %s = 1", {o.Name, o.OBJ_UK, o.OBJ_UK, o.IS_DELETED}));
    q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(key);
    q.ExecSQL();
    // No deleted row can mean two things. If the object still exists, it is not in the bin, and
    // the error leaves before the commit; if it is already gone, the wanted state is reached and
    // the call succeeds.
    if (q.RowsAffected() == 0) {
        q.SetSQL(ZelSql("select 1 from %s where %s = :%s", {o.Name, o.OBJ_UK, o.OBJ_UK}));
        q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(key);
        q.Open();
        if (!q.Eof())
            throw TZelNotInBinError(NotInBinText());
    }
    op.Commit();
    return true;
}

QString TZelDBObject::NotInBinText() { return QStringLiteral("Объект не находится в корзине!"); }

// Only sets the flag, so the row stays for Restore to bring back or DeleteObject to remove.
bool TZelDBObject::MarkDeleted(qint64 key) const
{
    const auto &o = OBJ;
    return execByKey(Connection(), ZelSql("update %s set %s = 1 where (%s = :%s)", {o.Name, o.IS_DELETED, o.OBJ_UK, o.OBJ_UK}),
                     key);
}

bool TZelDBObject::Restore(qint64 key) const
{
    const auto &o = OBJ;
    return execByKey(Connection(), ZelSql("update %s set %s = 0 where (%s = :%s)", {o.Name, o.IS_DELETED, o.OBJ_UK, o.OBJ_UK}),
                     key);
}

qint64 TZelDBObject::FindByMdv(const QString &designation, const QString &name) const
{
    return findByMdv(Connection(), designation, name, nullptr);
}

// Leaving out key lets an object being edited be checked without finding its own row.
qint64 TZelDBObject::FindOtherByMdv(const QString &designation, const QString &name, qint64 key) const
{
    return findByMdv(Connection(), designation, name, &key);
}

bool TZelDBObject::SetObjectAttr(qint64 key, const QString &typeId, const QString &attrId, QString &value) const
{
    const auto &a = OBJ_ATTRS;
    // The names follow the field order of TAttrTable. With the empty fallback, value ends up empty
    // after a delete.
    SetAttrRow({a.Name, a.OBJ_UK, a.OT_ID, a.ATTR_ID, a.ATTR_VALUE}, key, typeId, attrId, value, QString());
    return true;
}

bool TZelDBObject::SetOkeiRatio(qint64 key, const QString &typeId, const QString &okeiId, QString &ratio) const
{
    // A character outside ASCII stands for one replaced byte per byte of its UTF-8 form, so
    // it alone makes more than one replacement: not a number.
    QString number = Trim(ratio);
    for (QChar c : number)
        if (c.unicode() > 0x7F)
            return false;
    // Works on the local copy, so the caller's text is unchanged when the result is false.
    if (!NormalizeNumber(number))
        return false;
    const auto &r = OBJ_OKEI;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // A plain update: a unit the object does not have yet is not added.
    q.SetSQL(ZelSql("update %s set %s = :%s where ((%s = :%s) and (%s = :%s) and (%s = :%s)) returning %s",
                    {r.Name, r.OKEI_RATIO, r.OKEI_RATIO, r.OBJ_UK, r.OBJ_UK, r.OT_ID, r.OT_ID, r.OKEI_ID, r.OKEI_ID,
                     r.OKEI_RATIO}));
    q.ParamByName(p(r.OBJ_UK)).SetAsLargeInt(key);
    q.ParamByName(p(r.OT_ID)).SetAsString(typeId);
    q.ParamByName(p(r.OKEI_ID)).SetAsString(okeiId);
    q.ParamByName(p(r.OKEI_RATIO)).SetAsString(number);
    q.Open();
    // An update that matched no row returns a row of nulls.
    QString stored;
    // Both tests are needed, as a row of nulls is not Eof and only the affected count tells it
    // from a real result.
    if (!q.Eof() && q.RowsAffected() > 0)
        stored = q.Fields(0).AsString();
    q.Close();
    op.Commit();
    // Assigned after the commit, so an exception leaves ratio as the caller passed it.
    ratio = stored;
    return true;
}

bool TZelDBObject::Lock(qint64 key) const
{
    const auto &e = OBJ_EDIT;
    // The lock is the row itself, taken by inserting it. The text given here is used only when the
    // wait for a racing locker runs out; a refusal by the trigger brings its own text.
    return InsertLockRow(ZelSql("INSERT INTO %s (%s) VALUES (:%s)", {e.Name, e.OBJ_UK, e.OBJ_UK}), e.OBJ_UK, key,
                         QStringLiteral("Объект уже редактируется! Его сейчас блокирует другой пользователь."));
}

// Succeeds as well when there is no lock row to delete.
bool TZelDBObject::Unlock(qint64 key) const
{
    const auto &e = OBJ_EDIT;
    return execByKey(Connection(), ZelSql("delete from %s where (%s = :%s)", {e.Name, e.OBJ_UK, e.OBJ_UK}), key);
}

bool TZelDBObject::IsLocked(qint64 key) const
{
    const auto &e = OBJ_EDIT;
    const QString sql = ZelSql("select 1 from %s where %s = :%s", {e.Name, e.OBJ_UK, e.OBJ_UK});
    // The clean-up runs only when a row was found. The same query is then repeated, because that
    // row may have been one of those removed.
    if (!existsByKey(Connection(), sql, key))
        return false;
    // A crashed holder must not keep the object locked for the copies still running.
    TZelDBDocument(Connection()).CleanGoneAttachments();
    return existsByKey(Connection(), sql, key);
}

bool TZelDBObject::IsOpen(qint64 key) const
{
    const auto &m = OBJ_OPEN;
    const QString sql = ZelSql("select 1 from %s where (%s = :%s)", {m.Name, m.OBJ_UK, m.OBJ_UK});
    // As in IsLocked, no row means the answer is known without a clean-up.
    if (!existsByKey(Connection(), sql, key))
        return false;
    // The marks of copies that are gone go first, so that they do not keep refusing a delete.
    TZelDBDocument(Connection()).CleanGoneAttachments();
    return existsByKey(Connection(), sql, key);
}

// The server evaluates current_connection, so the marks removed are those of the connection this
// statement runs on; call it on the one that set the mark.
bool TZelDBObject::DeleteOpenMark(qint64 key) const
{
    const auto &m = OBJ_OPEN;
    return execByKey(Connection(),
                     ZelSql("delete from %s where ((%s = current_connection) and (%s = :%s))",
                            {m.Name, m.MON_ATTACH, m.OBJ_UK, m.OBJ_UK}),
                     key);
}

// The names follow the field order of TLinkTable, the row's side before the linked side; swapping
// them would turn one-way links round.
bool TZelDBObject::AddLink(qint64 key, qint64 linkedKey, const QString &linkId) const
{
    const auto &l = OBJ_LINKS;
    return AddLinkRows({l.Name, l.OBJ_UK, l.OT_ID, l.OBJ_UK_S, l.OT_ID_S}, linkId, key, linkedKey);
}

// For a two-way type the order of the keys matters: key is the one that also loses its links with
// linkedKey's partners.
bool TZelDBObject::RemoveLink(qint64 key, qint64 linkedKey, const QString &linkId) const
{
    const auto &l = OBJ_LINKS;
    return RemoveLinkRows({l.Name, l.OBJ_UK, l.OT_ID, l.OBJ_UK_S, l.OT_ID_S}, linkId, key, linkedKey);
}

bool TZelDBObject::BuildRevisionMenu(QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &, qint64) const
{
    if (menu)
        menu->clear();
    return false;
}
