/*
 * Turns the checked rows of a filter into parameterised SQL that lists the objects or the
 * documents of one type. Rows 0 and 1 hold the paging values; from row 2 on, each top row is a
 * parameter and the child rows right after it are further conditions on it. Both statement
 * builders run the same steps: lock and lock-holder parameters become joins, the others a where
 * condition, and the two are put together with the paging clause. Object and document texts are
 * built side by side with the same bind names, and each builder throws away the side it does not
 * need. In the SQL, t1 is the listed table, t2 a table inside an exists, t3 the lock row and t4
 * its holder.
 */
#include "workspace/filter/ZelProjectQuery.h"

#include "workspace/filter/ZelProjectItem.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelConnect.h"

#include <QRegularExpression>

namespace {

const QString kAnd = QStringLiteral(" and ");

// The paging rows' values: an optional "-" and digits only, else absent.
bool parseInteger(const QString &text, int *value)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+$"));
    if (!re.match(text).hasMatch())
        return false;
    // The pattern lets any number of digits through, so the range is checked here: 99999999999
    // passes the pattern but does not fit an int and counts as absent.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

// Typed values are compared with upper(column) in SQL, so both sides must be upper-cased by the
// same rules.
QString upper(const QString &text) { return TZelDBStatements::UpperLikeDatabase(text); }

// "Содержит" without a "%" of its own matches anywhere; then upper-cased.
QString preparedText(const QString &condition, const QString &value)
{
    QString v = value;
    if (condition == rsconditionlike && !v.contains(QLatin1Char('%')))
        v = QLatin1Char('%') + v + QLatin1Char('%');
    return upper(v);
}

// Throws on a caption with no operator, as an empty one would put the column and the bind name
// side by side in the statement.
QString operatorOf(const TZelFilterItem &row)
{
    const QString op = TZelProjectQuery::ConditionOperator(row.Condition);
    if (op.isEmpty())
        throw TZelException(QStringLiteral("Неизвестное условие фильтра: %1").arg(row.Condition));
    return op;
}

// Appends one parameter's condition with its connector (none before the first).
void addCondition(TZelSqlText &group, const TZelFilterItem &row, TZelSqlText condition)
{
    if (condition.IsEmpty())
        return;
    if (!group.IsEmpty())
        group.Text += row.Name == rsand ? kAnd : QStringLiteral(" or ");
    group.Text += QLatin1Char('(') + condition.Text + QLatin1Char(')');
    group.Params += condition.Params;
}

// A parameter's group goes into the output in parentheses, so that the connectors inside it
// do not bind with the conditions of other parameters.
void addGroup(TZelSqlText &output, const TZelSqlText &group, const QString &joinText)
{
    if (group.IsEmpty())
        return;
    if (!output.IsEmpty())
        output.Text += joinText;
    output.Text += QLatin1Char('(') + group.Text + QLatin1Char(')');
    output.Params += group.Params;
}

} // namespace

// Joins the texts with nothing between them; the caller puts in the blanks that keep words apart.
void TZelSqlText::Append(const TZelSqlText &other)
{
    Text += other.Text;
    Params += other.Params;
}

// Values are matched to placeholders by name, so the order of Params does not matter but each name
// must be unique within the statement.
void TZelSqlText::Bind(TZelQuery &query) const
{
    for (const auto &p : Params)
        query.ParamByName(p.first).SetValue(p.second);
}

// Only "or", in any letter case and with blanks around it, joins the parameters with "or"; any
// other text, an empty one included, means "and".
TZelProjectQuery::TZelProjectQuery(QList<TZelFilterItem> rows, QString joinText)
    : m_rows(std::move(rows)), m_joinText(joinText.trimmed().compare(QStringLiteral("or"), Qt::CaseInsensitive) == 0
                                              ? QStringLiteral(" or ")
                                              : kAnd)
{
}

// The operators carry their own blanks, so they can stand straight between a column and ":name".
// An unknown caption gives an empty string, which operatorOf turns into an exception.
QString TZelProjectQuery::ConditionOperator(const QString &caption)
{
    if (caption == rsconditionlike)
        return QStringLiteral(" like ");
    if (caption == rsconditionequal)
        return QStringLiteral(" = ");
    if (caption == rsconditionless)
        return QStringLiteral(" < ");
    if (caption == rsconditionlessequal)
        return QStringLiteral(" <= ");
    if (caption == rsconditionmore)
        return QStringLiteral(" > ");
    if (caption == rsconditionmoreequal)
        return QStringLiteral(" >= ");
    if (caption == rsconditionnotequal)
        return QStringLiteral(" != ");
    return QString();
}

// 0 means no limit: the row is missing, unchecked, not a number, or not above zero.
int TZelProjectQuery::GetLoadCount() const
{
    int v = 0;
    if (m_rows.isEmpty() || !m_rows[0].Checked || !parseInteger(m_rows[0].Value, &v))
        return 0;
    return v > 0 ? v : 0;
}

// The row holds the number of the first record wanted, counted from 1: 1 skips nothing, 101 skips
// 100.
int TZelProjectQuery::GetSkipCount() const
{
    int v = 0;
    if (m_rows.size() <= 1 || !m_rows[1].Checked || !parseInteger(m_rows[1].Value, &v))
        return 0;
    return v > 0 ? v - 1 : 0;
}

bool TZelProjectQuery::isTop(int i) const { return m_rows[i].Parent < 0; }

// The checked rows of one parameter, the top row first. An unchecked top row does not switch off
// its checked children. The scan ends at the next top row, so children must directly follow their
// parent in the list.
QList<int> TZelProjectQuery::parameterRows(int top) const
{
    QList<int> list;
    if (m_rows[top].Checked)
        list << top;
    for (int i = top + 1; i < m_rows.size() && m_rows[i].Parent >= 0; ++i)
        if (m_rows[i].Parent == top && m_rows[i].Checked)
            list << i;
    return list;
}

// The counter runs on across calls, so joins and condition of one statement never share a name. It
// also means that building the same statement twice gives texts with different names.
QString TZelProjectQuery::bindName() const { return QStringLiteral("F%1").arg(++m_nextParam); }

// Builds the joins for the lock time and lock holder parameters. They are inner joins, so an item
// without a lock row drops out of the list as soon as either parameter has a condition.
void TZelProjectQuery::BuildLockFilter(TZelSqlText &docJoins, TZelSqlText &objJoins) const
{
    using namespace ZelDB;
    TZelSqlText docLock, docHolder, objLock, objHolder;
    for (int top = 2; top < m_rows.size(); ++top) {
        const TZelFilterItem &param = m_rows[top];
        if (!isTop(top) || param.ItemType != 1)
            continue;
        const bool isDate = param.ATTR_ID == QLatin1String("DT_EDIT");
        if (!isDate && param.ATTR_ID != QLatin1String("EMP_FULL_EDIT"))
            continue;
        TZelSqlText doc, obj;
        for (int i : parameterRows(top)) {
            const TZelFilterItem &row = m_rows[i];
            // An empty value adds no condition; if no row of the parameter has one, no join is
            // made for it.
            if (row.Value.isEmpty())
                continue;
            const QString name = bindName();
            TZelSqlText c;
            // The same text serves both sides, so it relies on the document lock table having a
            // lock time column of the same name as the object one.
            c.Text = (isDate ? QStringLiteral("t3.%1").arg(QLatin1String(OBJ_EDIT.DT_LOCK))
                             : QStringLiteral("upper(t4.%1)").arg(QLatin1String(EMPLOYEES.EMP_FULL)))
                     + operatorOf(row) + QLatin1Char(':') + name;
            c.Params << qMakePair(name, QVariant(isDate ? row.Value : upper(row.Value)));
            addCondition(doc, row, c);
            addCondition(obj, row, c);
        }
        if (doc.IsEmpty())
            continue;
        // The lock row is always tied to the item by its key with "and": the filter's "or"
        // mode joins parameters, it must not loosen the join into a cross product.
        if (isDate) {
            // The copy brings over the bound values; only the text is then wrapped into the join.
            docLock = doc;
            docLock.Text = ZelSql("inner join %s t3 on (t3.%s = t1.%s and (", {DOC_EDIT.Name, DOC_EDIT.DOC_UK, DOC.DOC_UK})
                           + doc.Text + QStringLiteral("))");
            objLock = obj;
            objLock.Text = ZelSql("inner join %s t3 on (t3.%s = t1.%s and (", {OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK, OBJ.OBJ_UK})
                           + obj.Text + QStringLiteral("))");
        } else {
            docHolder = doc;
            docHolder.Text = ZelSql("inner join %s t4 on (t4.%s = t3.%s and (", {EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC_EDIT.EMP_UK})
                             + doc.Text + QStringLiteral("))");
            objHolder = obj;
            objHolder.Text = ZelSql("inner join %s t4 on (t4.%s = t3.%s and (", {EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ_EDIT.EMP_UK})
                             + obj.Text + QStringLiteral("))");
        }
    }
    // The holder join refers to t3. When only the holder is filtered, t3 is joined by key alone,
    // or the alias would be unknown.
    if (!docHolder.IsEmpty() && docLock.IsEmpty())
        docLock.Text = ZelSql("inner join %s t3 on (t3.%s = t1.%s)", {DOC_EDIT.Name, DOC_EDIT.DOC_UK, DOC.DOC_UK});
    if (!objHolder.IsEmpty() && objLock.IsEmpty())
        objLock.Text = ZelSql("inner join %s t3 on (t3.%s = t1.%s)", {OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK, OBJ.OBJ_UK});
    // The lock join must come before the holder join that uses it. With neither, the lone blank is
    // trimmed away and the result is empty.
    docJoins = docLock;
    docJoins.Text += QLatin1Char(' ');
    docJoins.Append(docHolder);
    docJoins.Text = docJoins.Text.trimmed();
    objJoins = objLock;
    objJoins.Text += QLatin1Char(' ');
    objJoins.Append(objHolder);
    objJoins.Text = objJoins.Text.trimmed();
}

// Builds the where conditions of the remaining parameters. Each parameter is one parenthesised
// group, and the groups are linked by the connector given to the constructor.
void TZelProjectQuery::BuildFilterCondition(TZelSqlText &docCondition, TZelSqlText &objCondition) const
{
    using namespace ZelDB;
    docCondition = TZelSqlText();
    objCondition = TZelSqlText();
    for (int top = 2; top < m_rows.size(); ++top) {
        const TZelFilterItem &param = m_rows[top];
        if (!isTop(top))
            continue;
        // Id and kind are taken from the top row alone; a child row adds just its condition, value
        // and connector.
        const QString &id = param.ATTR_ID;
        TZelSqlText doc, obj;
        if (param.ItemType == 1) {
            // These two act through the joins of BuildLockFilter, so they narrow the list even
            // when the parameters are linked with "or".
            if (id == QLatin1String("EMP_FULL_EDIT") || id == QLatin1String("DT_EDIT"))
                continue;
            for (int i : parameterRows(top)) {
                const TZelFilterItem &row = m_rows[i];
                const QString op = operatorOf(row);
                const QString name = bindName();
                TZelSqlText o, d;
                QVariant value;
                if (id == QLatin1String("DT_CREATE") || id == QLatin1String("DT_UPDATE")) {
                    // The database converts the typed text to a timestamp.
                    const char *column = id == QLatin1String("DT_CREATE") ? OBJ.DT_CREATE : OBJ.DT_UPDATE;
                    o.Text = QStringLiteral("t1.") + QLatin1String(column) + op + QLatin1Char(':') + name;
                    // Shared with the document side, which therefore needs columns of the same
                    // names in both tables; the employee branch below relies on this too.
                    d.Text = o.Text;
                    value = row.Value;
                } else if (id == QLatin1String("EMP_FULL_CREATE") || id == QLatin1String("EMP_FULL_UPDATE")) {
                    const bool create = id == QLatin1String("EMP_FULL_CREATE");
                    // An item whose employee key finds no employee fails the exists, also under
                    // "not equal".
                    o.Text = ZelSql("exists (select 1 from %s t2 where t2.%s = t1.%s and upper(t2.%s)",
                                    {EMPLOYEES.Name, EMPLOYEES.EMP_UK, create ? OBJ.EMP_UK_CREATE : OBJ.EMP_UK_UPDATE,
                                     EMPLOYEES.EMP_FULL})
                             + op + QLatin1Char(':') + name + QLatin1Char(')');
                    d.Text = o.Text;
                    value = create ? preparedText(row.Condition, row.Value) : upper(row.Value);
                } else if (id == QLatin1String("OBJ_ID") || id == QLatin1String("OBJ_NAME")) {
                    const bool isId = id == QLatin1String("OBJ_ID");
                    o.Text = QStringLiteral("upper(t1.%1)").arg(QLatin1String(isId ? OBJ.OBJ_ID : OBJ.OBJ_NAME)) + op
                             + QLatin1Char(':') + name;
                    d.Text = QStringLiteral("upper(t1.%1)").arg(QLatin1String(isId ? DOC.DOC_ID : DOC.DOC_NAME)) + op
                             + QLatin1Char(':') + name;
                    value = preparedText(row.Condition, row.Value);
                } else if (id == QLatin1String("OKPD_II_ID") || id == QLatin1String("OKEI_ID")) {
                    // The document text stays empty here, so addCondition drops it and these
                    // parameters do not affect the document list.
                    o.Text = QStringLiteral("upper(t1.%1)")
                                 .arg(QLatin1String(id == QLatin1String("OKEI_ID") ? OBJ.OKEI_ID : OBJ.OKPD_II_ID))
                             + op + QLatin1Char(':') + name;
                    value = preparedText(row.Condition, row.Value);
                } else if (id == QLatin1String("STAT_ID")) {
                    o.Text = QStringLiteral("upper(t1.%1)").arg(QLatin1String(OBJ.STAT_ID)) + op + QLatin1Char(':') + name;
                    // Documents have no status column: their status is the one the tree shows.
                    d.Text = QStringLiteral("upper(") + TZelDBDocument::StatusSql(ZelSql("t1.%s", {DOC.DOC_UK}))
                             + QLatin1Char(')') + op + QLatin1Char(':') + name;
                    value = preparedText(row.Condition, row.Value);
                } else {
                    // Leaves the row loop with both groups still empty, since the id is the same
                    // for every row of the parameter.
                    break; // not a registered parameter: no SQL at all
                }
                o.Params << qMakePair(name, value);
                if (!d.IsEmpty())
                    d.Params << qMakePair(name, value);
                addCondition(obj, row, o);
                addCondition(doc, row, d);
            }
        } else if (param.ItemType == 2) {
            for (int i : parameterRows(top)) {
                const TZelFilterItem &row = m_rows[i];
                const QString op = operatorOf(row);
                // Each row needs two names: one for the attribute id, one for the value it is
                // compared with.
                const QString idName = bindName();
                const QString name = bindName();
                TZelSqlText o, d;
                // Tests for an attribute row with this id and a matching value. An item that lacks
                // the attribute is not listed, even under "not equal".
                o.Text = ZelSql("exists (select 1 from %s t2 where t2.%s = t1.%s and t2.%s = :", {OBJ_ATTRS.Name, OBJ_ATTRS.OBJ_UK, OBJ.OBJ_UK, OBJ_ATTRS.ATTR_ID})
                         + idName + ZelSql(" and upper(t2.%s)", {OBJ_ATTRS.ATTR_VALUE}) + op + QLatin1Char(':') + name
                         + QLatin1Char(')');
                d.Text = ZelSql("exists (select 1 from %s t2 where t2.%s = t1.%s and t2.%s = :", {DOC_ATTRS.Name, DOC_ATTRS.DOC_UK, DOC.DOC_UK, DOC_ATTRS.ATTR_ID})
                         + idName + ZelSql(" and upper(t2.%s)", {DOC_ATTRS.ATTR_VALUE}) + op + QLatin1Char(':') + name
                         + QLatin1Char(')');
                // The attribute id keeps its own letter case.
                o.Params << qMakePair(idName, QVariant(param.ATTR_ID)) << qMakePair(name, QVariant(upper(row.Value)));
                d.Params = o.Params;
                addCondition(obj, row, o);
                addCondition(doc, row, d);
            }
        }
        // Parameters that gave no condition leave no connector behind, because addGroup skips
        // empty groups.
        addGroup(objCondition, obj, m_joinText);
        addGroup(docCondition, doc, m_joinText);
    }
}

// The paging clause, empty without a load count; a skip count alone has no effect. Loading 50 from
// record 101 gives "first :LOAD_COUNT skip :SKIP_COUNT" with 50 and 100.
TZelSqlText TZelProjectQuery::limitText() const
{
    TZelSqlText limit;
    const int count = GetLoadCount();
    if (count <= 0)
        return limit;
    limit.Text = QStringLiteral("first :LOAD_COUNT");
    limit.Params << qMakePair(QStringLiteral("LOAD_COUNT"), QVariant::fromValue<qint64>(count));
    const int skip = GetSkipCount();
    if (skip > 0) {
        limit.Text += QStringLiteral(" skip :SKIP_COUNT");
        limit.Params << qMakePair(QStringLiteral("SKIP_COUNT"), QVariant::fromValue<qint64>(skip));
    }
    return limit;
}

// The details columns follow the key and type columns, so the positions of those two do not depend
// on withDetails.
TZelSqlText TZelProjectQuery::ObjectsStatement(const QString &typeId, bool withDetails) const
{
    using namespace ZelDB;
    TZelSqlText joins, ignored, condition;
    BuildLockFilter(ignored, joins);
    // Clears its outputs first, so the unwanted joins left in ignored do not mix with the
    // conditions.
    BuildFilterCondition(ignored, condition);
    TZelSqlText sql = limitText();
    // The paging clause has to stand right after "select", so the text is rebuilt around it while
    // its bound values stay in sql.
    sql.Text = QStringLiteral("select ") + sql.Text + ZelSql(" t1.%s, t1.%s", {OBJ.OBJ_UK, OBJ.OT_ID})
               + (withDetails ? QStringLiteral(", ") + ZelProjectDetailsColumns(TZelItemKind::Object) : QString())
               + ZelSql(" from %s t1 ", {OBJ.Name});
    sql.Append(joins);
    if (withDetails)
        sql.Text += QLatin1Char(' ') + ZelProjectDetailsJoin(TZelItemKind::Object);
    sql.Text += ZelSql(" where (t1.%s = 0 and t1.%s = :TYPE_ID)", {OBJ.IS_DELETED, OBJ.OT_ID});
    sql.Params << qMakePair(QStringLiteral("TYPE_ID"), QVariant(typeId));
    if (!condition.IsEmpty()) {
        // The parentheses keep an "or" between parameters from bypassing the checks for deletion
        // and type.
        sql.Text += QStringLiteral(" and (");
        sql.Append(condition);
        sql.Text += QLatin1Char(')');
    }
    // First and skip count rows in this order, so it decides which records a page holds.
    sql.Text += ZelSql(" order by t1.%s asc", {OBJ.OBJ_ID});
    return sql;
}

// The document counterpart of ObjectsStatement; it also selects the designation column it sorts
// by.
TZelSqlText TZelProjectQuery::DocumentsStatement(const QString &typeId, bool withDetails) const
{
    using namespace ZelDB;
    TZelSqlText joins, ignored, condition;
    // Here the document side, the first argument of both builders, is the one kept.
    BuildLockFilter(joins, ignored);
    BuildFilterCondition(condition, ignored);
    TZelSqlText sql = limitText();
    sql.Text = QStringLiteral("select ") + sql.Text + ZelSql(" t1.%s, t1.%s, t1.%s", {DOC.DOC_UK, DOC.DT_ID, DOC.DOC_ID})
               + (withDetails ? QStringLiteral(", ") + ZelProjectDetailsColumns(TZelItemKind::Document) : QString())
               + ZelSql(" from %s t1 ", {DOC.Name});
    sql.Append(joins);
    if (withDetails)
        sql.Text += QLatin1Char(' ') + ZelProjectDetailsJoin(TZelItemKind::Document);
    sql.Text += ZelSql(" where (t1.%s = 0 and t1.%s = :TYPE_ID)", {DOC.IS_DELETED, DOC.DT_ID});
    sql.Params << qMakePair(QStringLiteral("TYPE_ID"), QVariant(typeId));
    if (!condition.IsEmpty()) {
        sql.Text += QStringLiteral(" and (");
        sql.Append(condition);
        sql.Text += QLatin1Char(')');
    }
    sql.Text += ZelSql(" order by t1.%s asc", {DOC.DOC_ID});
    return sql;
}
