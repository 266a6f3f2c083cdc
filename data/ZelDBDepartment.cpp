/*
 * Builds and runs the SQL that tests for, adds, changes, deletes and reorders departments and the
 * sections inside them. Table, column and procedure names come from the schema constants, and
 * values travel only as bound parameters. The existence tests go through countAboveZero and the
 * rest through the inherited ExecBound, each given the statement text and a callback that binds
 * its parameters. A section is addressed by department and designation together, a department by
 * its designation alone.
 */
#include "data/ZelDBDepartment.h"

#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }
// Names the parameter for a key's present value where the statement also sets that column, as in
// DEP_ID_OLD beside DEP_ID.
QString old(const char *name) { return p(name) + QStringLiteral("_OLD"); }

bool countAboveZero(TZelConnection *connection, const QString &sql, const std::function<void(TZelQuery &)> &bind)
{
    TZelDbOperation op(connection, TZelTransaction::Writing);
    op.Query().SetSQL(sql);
    // Binding has to follow SetSQL, since the parameters looked up by name come from the
    // statement's text.
    bind(op.Query());
    op.Query().Open();
    const bool found = !op.Query().Eof() && op.Query().Fields(0).AsInteger() > 0;
    op.Query().Close();
    op.Commit();
    return found;
}

} // namespace

bool TZelDBDepartment::CheckDepartmentInput(QString &designation, QString &name)
{
    // Trimming comes first so that leading spaces do not use up the four characters: "  ABCDE"
    // becomes "ABCD", where cutting first would leave "AB". Both arguments are rewritten in place,
    // and the result is true even when they end up empty.
    designation = LeftCodePoints(TrimInput(designation), 4);
    name = LeftCodePoints(TrimInput(name), 150);
    return true;
}

bool TZelDBDepartment::CheckPieceInput(QString &designation, QString &name)
{
    // Sections share the department limits, so a change to those limits applies to both.
    return CheckDepartmentInput(designation, name);
}

bool TZelDBDepartment::DepartmentExists(const QString &depId) const
{
    const auto &d = REF_DEP;
    return countAboveZero(Connection(),
                          ZelSql("select count(*) from %s where upper(%s) = upper(:%s)", {d.Name, d.DEP_ID, d.DEP_ID}),
                          [&](TZelQuery &q) { q.ParamByName(p(d.DEP_ID)).SetAsString(depId); });
}

bool TZelDBDepartment::AddDepartment(const QString &depId, const QString &name) const
{
    const auto &d = REF_DEP;
    return ExecBound(ZelSql("INSERT INTO %s (%s, %s) VALUES (:%s, :%s)",
                            {d.Name, d.DEP_ID, d.DEP_NAME, d.DEP_ID, d.DEP_NAME}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(d.DEP_ID)).SetAsString(depId);
                         q.ParamByName(p(d.DEP_NAME)).SetAsString(name);
                     });
}

bool TZelDBDepartment::UpdateDepartment(const QString &oldDepId, const QString &newDepId, const QString &name) const
{
    const auto &d = REF_DEP;
    // A numbered mark may repeat, so %2 gives both the column and its parameter. With DEP_ID and
    // DEP_NAME the text reads "set DEP_ID = :DEP_ID, DEP_NAME = :DEP_NAME where (DEP_ID =
    // :DEP_ID_OLD)".
    return ExecBound(QStringLiteral("update %1 set %2 = :%2, %3 = :%3 where (%2 = :%4)")
                         .arg(p(d.Name), p(d.DEP_ID), p(d.DEP_NAME), old(d.DEP_ID)),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(d.DEP_ID)).SetAsString(newDepId);
                         q.ParamByName(p(d.DEP_NAME)).SetAsString(name);
                         // Bound to the designation as it is stored now; when only the name
                         // changes, this and the new designation are the same text.
                         q.ParamByName(old(d.DEP_ID)).SetAsString(oldDepId);
                     });
}

bool TZelDBDepartment::DeleteDepartment(const QString &depId) const
{
    const auto &d = REF_DEP;
    return ExecBound(ZelSql("delete from %s where %s = :%s", {d.Name, d.DEP_ID, d.DEP_ID}),
                     [&](TZelQuery &q) { q.ParamByName(p(d.DEP_ID)).SetAsString(depId); });
}

bool TZelDBDepartment::MoveDepartment(const QString &depId, const QString &neighbourDepId) const
{
    const auto &m = MOV_DEP;
    // The new order is worked out by the database procedure. Its arguments go by position: the
    // department being moved first, its neighbour second.
    return ExecBound(ZelSql("execute procedure %s(:%s,:%s)", {m.Name, m.DEP_ID_CUR, m.DEP_ID_TRG}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(m.DEP_ID_CUR)).SetAsString(depId);
                         q.ParamByName(p(m.DEP_ID_TRG)).SetAsString(neighbourDepId);
                     });
}

bool TZelDBDepartment::PieceExists(const QString &depId, const QString &depPcs) const
{
    const auto &s = REF_DEP_PIECE;
    // Both conditions must hold in one row, so a designation used in another department does not
    // count as taken.
    return countAboveZero(Connection(),
                          ZelSql("select count(*) from %s where ((upper(%s) = upper(:%s)) and (upper(%s) = upper(:%s)))",
                                 {s.Name, s.DEP_ID, s.DEP_ID, s.DEP_PCS, s.DEP_PCS}),
                          [&](TZelQuery &q) {
                              q.ParamByName(p(s.DEP_ID)).SetAsString(depId);
                              q.ParamByName(p(s.DEP_PCS)).SetAsString(depPcs);
                          });
}

bool TZelDBDepartment::AddPiece(const QString &depId, const QString &depPcs, const QString &name) const
{
    const auto &s = REF_DEP_PIECE;
    // The three columns and the three parameters must keep the same order, or a value would land
    // in the wrong column.
    return ExecBound(ZelSql("INSERT INTO %s (%s, %s, %s) VALUES (:%s, :%s, :%s)",
                            {s.Name, s.DEP_ID, s.DEP_PCS, s.DEP_PCS_NAME, s.DEP_ID, s.DEP_PCS, s.DEP_PCS_NAME}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(s.DEP_ID)).SetAsString(depId);
                         q.ParamByName(p(s.DEP_PCS)).SetAsString(depPcs);
                         q.ParamByName(p(s.DEP_PCS_NAME)).SetAsString(name);
                     });
}

bool TZelDBDepartment::UpdatePiece(const QString &depId, const QString &oldDepPcs, const QString &newDepPcs,
                                   const QString &name) const
{
    const auto &s = REF_DEP_PIECE;
    // The department appears only in the condition and never in the set list, which is what keeps
    // the section where it is. Changing section 1 of department A to 2 binds DEP_PCS to 2,
    // DEP_ID_OLD to A and DEP_PCS_OLD to 1.
    return ExecBound(QStringLiteral("update %1 set %2 = :%2, %3 = :%3 where ((%4 = :%5) and (%2 = :%6))")
                         .arg(p(s.Name), p(s.DEP_PCS), p(s.DEP_PCS_NAME), p(s.DEP_ID), old(s.DEP_ID), old(s.DEP_PCS)),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(s.DEP_PCS)).SetAsString(newDepPcs);
                         q.ParamByName(p(s.DEP_PCS_NAME)).SetAsString(name);
                         q.ParamByName(old(s.DEP_ID)).SetAsString(depId);
                         q.ParamByName(old(s.DEP_PCS)).SetAsString(oldDepPcs);
                     });
}

bool TZelDBDepartment::DeletePiece(const QString &depId, const QString &depPcs) const
{
    const auto &s = REF_DEP_PIECE;
    // Without the department condition this would delete the section of that designation in every
    // department.
    return ExecBound(ZelSql("delete from %s where ((%s = :%s) and (%s = :%s))",
                            {s.Name, s.DEP_ID, s.DEP_ID, s.DEP_PCS, s.DEP_PCS}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(s.DEP_ID)).SetAsString(depId);
                         q.ParamByName(p(s.DEP_PCS)).SetAsString(depPcs);
                     });
}

bool TZelDBDepartment::MovePiece(const QString &depId, const QString &depPcs, const QString &neighbourDepPcs) const
{
    const auto &m = MOV_DEP_PIECE;
    // One department is passed for both sections, so a move is expressed only between sections of
    // the same department.
    return ExecBound(ZelSql("execute procedure %s(:%s,:%s,:%s)", {m.Name, m.DEP_ID, m.DEP_PCS_CUR, m.DEP_PCS_TRG}),
                     [&](TZelQuery &q) {
                         q.ParamByName(p(m.DEP_ID)).SetAsString(depId);
                         q.ParamByName(p(m.DEP_PCS_CUR)).SetAsString(depPcs);
                         q.ParamByName(p(m.DEP_PCS_TRG)).SetAsString(neighbourDepPcs);
                     });
}
