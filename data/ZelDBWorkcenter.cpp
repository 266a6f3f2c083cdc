/*
 * Builds and runs the SQL that changes work centres and the equipment placed in them, taking
 * table, column and parameter names from the schema constants. Simple changes go through the
 * inherited ExecBound; the inserts, the equipment delete and the edits that read a value back open
 * their own operation, because they need a returned column or the row count. Those edits share
 * updateReturning, and the equipment ones get their text from equipmentEdit, which puts the value
 * the user saw into the where clause. The writing methods do not call the input checks, so a
 * caller applies those first.
 */
#include "data/ZelDBWorkcenter.h"

#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

using namespace ZelDB;

namespace {

// Turns a schema constant into the string type that ParamByName and QString::arg take.
QString p(const char *name) { return QString::fromLatin1(name); }

// Runs an "update ... returning": true with the returned column when the update matched a
// row. When it matched none the engine still returns one row, of nulls, which must not be taken
// for the stored value.
bool updateReturning(TZelConnection *connection, const QString &sql, const std::function<void(TZelQuery &)> &bind,
                     QVariant &value)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(sql);
    bind(q);
    q.Open();
    // With a key that no row has, Eof is false for the row of nulls, but RowsAffected is 0, so
    // matched is false and value becomes an invalid QVariant.
    const bool matched = !q.Eof() && q.RowsAffected() > 0;
    value = matched ? q.Fields(0).Value() : QVariant();
    q.Close();
    // Reached whether or not a row matched; an exception from bind or Open leaves before it.
    op.Commit();
    return matched;
}

} // namespace

// Corrects both texts in place and answers true even for empty ones, so the caller goes on with
// the corrected text. Trimming comes before cutting: with two leading blanks and 32 letters, all
// 32 letters survive, while the other order would lose the last two.
bool TZelDBWorkcenter::CheckWorkcenterInput(QString &designation, QString &name)
{
    designation = LeftCodePoints(TrimInput(designation), 32);
    name = LeftCodePoints(TrimInput(name), 150);
    return true;
}

// Blanks at either end are kept and count towards the ten.
bool TZelDBWorkcenter::CheckInvNo(QString &invNo)
{
    invNo = LeftCodePoints(invNo, 10);
    return true;
}

qint64 TZelDBWorkcenter::AddWorkcenter(const QString &depId, const QString &depPcs, const QString &designation,
                                       const QString &name) const
{
    const auto &w = WORKCENTER;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // The places are filled strictly in order: the table, five columns, four parameter names, then
    // the returned column. The literal NULL stands for the key, which the server supplies and
    // RETURNING brings back, so a new column needs its entry in both the column and the parameter
    // group.
    q.SetSQL(ZelSql("INSERT INTO %s (%s, %s, %s, %s, %s) VALUES (NULL, :%s, :%s, :%s, :%s) RETURNING %s",
                    {w.Name, w.WCR_UK, w.DEP_ID, w.DEP_PCS, w.WCR_ID, w.WCR_NAME, w.DEP_ID, w.DEP_PCS, w.WCR_ID,
                     w.WCR_NAME, w.WCR_UK}));
    q.ParamByName(p(w.DEP_ID)).SetAsString(depId);
    q.ParamByName(p(w.DEP_PCS)).SetAsString(depPcs);
    q.ParamByName(p(w.WCR_ID)).SetAsString(designation);
    q.ParamByName(p(w.WCR_NAME)).SetAsString(name);
    q.Open();
    // 0 means that no key came back, so callers must not use it as one.
    const qint64 key = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsLargeInt();
    q.Close();
    op.Commit();
    return key;
}

// Only the key is compared, so both texts are overwritten even if they changed since they were
// read, unlike the equipment edits below.
bool TZelDBWorkcenter::UpdateWorkcenter(const QString &designation, const QString &name, qint64 wcrUk) const
{
    const auto &w = WORKCENTER;
    return ExecBound(ZelSql("update %s set %s = :%s, %s = :%s where (%s = :%s)",
                            {w.Name, w.WCR_ID, w.WCR_ID, w.WCR_NAME, w.WCR_NAME, w.WCR_UK, w.WCR_UK}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(w.WCR_ID)).SetAsString(designation);
                         q.ParamByName(p(w.WCR_NAME)).SetAsString(name);
                         q.ParamByName(p(w.WCR_UK)).SetAsLargeInt(wcrUk);
                     });
}

bool TZelDBWorkcenter::DeleteWorkcenter(qint64 wcrUk) const
{
    const auto &w = WORKCENTER;
    return ExecBound(ZelSql("delete from %s where %s = :%s", {w.Name, w.WCR_UK, w.WCR_UK}),
                     [&](TZelQuery &q) { q.ParamByName(p(w.WCR_UK)).SetAsLargeInt(wcrUk); });
}

bool TZelDBWorkcenter::MoveWorkcenter(qint64 wcrUk, qint64 neighbourUk) const
{
    const auto &m = MOV_WCR;
    // The procedure takes its arguments by position, the moved row first and the neighbour second;
    // the names only tie each place to its binding below.
    return ExecBound(ZelSql("execute procedure %s(:%s,:%s)", {m.Name, m.WCR_UK_CUR, m.WCR_UK_TRG}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(m.WCR_UK_CUR)).SetAsLargeInt(wcrUk);
                         q.ParamByName(p(m.WCR_UK_TRG)).SetAsLargeInt(neighbourUk);
                     });
}

// Answers true whether or not a row matched, so the flag alone tells the outcome. If the update
// raises, the flag keeps what the caller passed.
bool TZelDBWorkcenter::SetWorkcenterAuto(qint64 wcrUk, bool &isAuto) const
{
    const auto &w = WORKCENTER;
    const bool wanted = isAuto;
    QVariant stored;
    const bool matched = updateReturning(
        Connection(),
        ZelSql("update %s set %s = :%s where (%s = :%s) returning %s", {w.Name, w.IS_AUTO, w.IS_AUTO, w.WCR_UK, w.WCR_UK, w.IS_AUTO}),
        [&](TZelQuery &q) {
            q.ParamByName(p(w.IS_AUTO)).SetAsInteger(wanted ? 1 : 0);
            q.ParamByName(p(w.WCR_UK)).SetAsLargeInt(wcrUk);
        },
        stored);
    isAuto = matched && stored.toLongLong() != 0;
    return true;
}

bool TZelDBWorkcenter::AddEquipment(const QString &typeId, qint64 objUk, qint64 wcrUk, QString &invNo) const
{
    // Cleared first, so that a caller never finds an old number here when the insert raises or
    // returns no row.
    invNo.clear();
    const auto &e = EQUIPMENT;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    // INV_NO is the first column and receives the literal NULL; RETURNING then reads the number
    // actually stored. The three bound values follow in the order of the remaining columns.
    q.SetSQL(ZelSql("INSERT INTO %s (%s, %s, %s, %s) VALUES (NULL, :%s, :%s, :%s) RETURNING %s",
                    {e.Name, e.INV_NO, e.WCR_UK, e.OBJ_UK, e.OT_ID, e.WCR_UK, e.OBJ_UK, e.OT_ID, e.INV_NO}));
    q.ParamByName(p(e.WCR_UK)).SetAsLargeInt(wcrUk);
    q.ParamByName(p(e.OBJ_UK)).SetAsLargeInt(objUk);
    q.ParamByName(p(e.OT_ID)).SetAsString(typeId);
    q.Open();
    if (!q.Eof())
        invNo = q.Fields(0).AsString();
    q.Close();
    op.Commit();
    return true;
}

// Matches on the key alone, without a seen value, so a placement renamed meanwhile is still
// deleted. The answer is false when the row was already gone.
bool TZelDBWorkcenter::DeleteEquipment(qint64 eqpUk) const
{
    const auto &e = EQUIPMENT;
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("delete from %s where %s = :%s", {e.Name, e.EQP_UK, e.EQP_UK}));
    q.ParamByName(p(e.EQP_UK)).SetAsLargeInt(eqpUk);
    q.ExecSQL();
    const bool deleted = q.RowsAffected() > 0;
    op.Commit();
    return deleted;
}

bool TZelDBWorkcenter::MoveEquipment(qint64 eqpUk, const QString &invNo, qint64 neighbourUk,
                                     const QString &neighbourInvNo) const
{
    const auto &m = MOV_WCR_OBJ;
    // The procedure wants both inventory numbers first and then both keys, while this method takes
    // them in pairs, number beside key. Keep the order of the schema names when changing either
    // side.
    return ExecBound(ZelSql("execute procedure %s(:%s,:%s,:%s,:%s)",
                            {m.Name, m.INV_NO_CUR, m.INV_NO_TRG, m.EQP_UK_CUR, m.EQP_UK_TRG}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(m.INV_NO_CUR)).SetAsString(invNo);
                         q.ParamByName(p(m.INV_NO_TRG)).SetAsString(neighbourInvNo);
                         q.ParamByName(p(m.EQP_UK_CUR)).SetAsLargeInt(eqpUk);
                         q.ParamByName(p(m.EQP_UK_TRG)).SetAsLargeInt(neighbourUk);
                     });
}

namespace {

// "update EQUIPMENT set <column> = :<column> where EQP_UK = :EQP_UK and <seen> returning <column>",
// where seen compares the column with :<column>_OLD, the value the user saw.
QString equipmentEdit(const char *column, const QString &seen)
{
    const auto &e = EQUIPMENT;
    // The inner arg puts the column into the seen condition, and the outer call fills its four
    // places in one pass. For INV_NO the result is "update EQUIPMENT set INV_NO = :INV_NO where
    // (EQP_UK = :EQP_UK) and (INV_NO = :INV_NO_OLD) returning INV_NO".
    return QStringLiteral("update %1 set %2 = :%2 where (%3 = :%3) and (%4) returning %2")
        .arg(p(e.Name), p(column), p(e.EQP_UK), seen.arg(p(column)));
}

} // namespace

// If the user saw "12" and someone has since stored "13", the condition fails, nothing is written,
// newInvNo comes back null and the answer is false.
bool TZelDBWorkcenter::RenameEquipment(qint64 eqpUk, const QString &oldInvNo, QString &newInvNo) const
{
    const auto &e = EQUIPMENT;
    const QString wanted = newInvNo;
    QVariant stored;
    const bool matched = updateReturning(Connection(), equipmentEdit(e.INV_NO, QStringLiteral("%1 = :%1_OLD")),
                                         [&](TZelQuery &q) {
                                             q.ParamByName(p(e.INV_NO)).SetAsString(wanted);
                                             q.ParamByName(p(e.EQP_UK)).SetAsLargeInt(eqpUk);
                                             q.ParamByName(p(e.INV_NO) + QStringLiteral("_OLD")).SetAsString(oldInvNo);
                                         },
                                         stored);
    newInvNo = matched ? stored.toString() : QString();
    return matched;
}

bool TZelDBWorkcenter::SetEquipmentUsed(qint64 eqpUk, bool wasUsed, bool &isUsed) const
{
    const auto &e = EQUIPMENT;
    const bool wanted = isUsed;
    // Any value but 0 reads as in use.
    QVariant stored;
    // The stored flag is reduced to 0 or 1 before it is compared, as wasUsed is. A stored 5
    // therefore matches wasUsed = true; compared directly, 5 = 1 would fail and the edit would
    // look like a conflict.
    const bool matched = updateReturning(
        Connection(), equipmentEdit(e.IS_USED, QStringLiteral("iif(%1 <> 0, 1, 0) = :%1_OLD")),
        [&](TZelQuery &q) {
            q.ParamByName(p(e.IS_USED)).SetAsInteger(wanted ? 1 : 0);
            q.ParamByName(p(e.EQP_UK)).SetAsLargeInt(eqpUk);
            q.ParamByName(p(e.IS_USED) + QStringLiteral("_OLD")).SetAsInteger(wasUsed ? 1 : 0);
        },
        stored);
    isUsed = matched && stored.toLongLong() != 0;
    return matched;
}

bool TZelDBWorkcenter::SetEquipmentWorkplace(qint64 eqpUk, const QString &oldWpId, QString &wpId) const
{
    const auto &e = EQUIPMENT;
    // An empty code is bound as an empty text (QString() would bind null).
    const QString wanted = wpId.isNull() ? QStringLiteral("") : wpId;
    // The seen code needs the same treatment: a null parameter equals nothing in SQL, so the
    // update would match no row.
    const QString seen = oldWpId.isNull() ? QStringLiteral("") : oldWpId;
    QVariant stored;
    // The coalesce lets a row whose code is still null match the empty text the user saw. After
    // the edit that row holds a text, so null does not come back through here.
    const bool matched = updateReturning(
        Connection(), equipmentEdit(e.WP_ID, QStringLiteral("coalesce(%1, '') = :%1_OLD")),
        [&](TZelQuery &q) {
            q.ParamByName(p(e.WP_ID)).SetAsString(wanted);
            q.ParamByName(p(e.EQP_UK)).SetAsLargeInt(eqpUk);
            q.ParamByName(p(e.WP_ID) + QStringLiteral("_OLD")).SetAsString(seen);
        },
        stored);
    wpId = matched ? stored.toString() : QString();
    return matched;
}
