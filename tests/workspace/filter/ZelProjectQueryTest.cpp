/*
 * Builds filter row lists, turns them into object and document statements through
 * TZelProjectQuery, and checks both the text and the keys it selects. The text tests need no
 * database. The fixture tests fill a test database first, then send each filter through Objects or
 * Documents, which run the statement in its plain and its detailed form and require the same keys
 * in the same order. Rows refer to each other by position in the list: the two paging rows take 0
 * and 1, so the first parameter row is at 2, the number passed to Child.
 */
#include "workspace/filter/ZelProjectQuery.h"

#include "workspace/filter/ZelProjectItem.h"

#include "foundation/ZelException.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The defaults describe a ticked top-level parameter: item type 1 and no parent (-1). The
// attribute cases pass 2 as the type, and then the id is an attribute's id, whose letter case
// matters.
TZelFilterItem Row(const QString &id, const QString &condition, const QString &value, int itemType = 1, int parent = -1,
                   const QString &name = QString(), bool checked = true)
{
    TZelFilterItem r;
    r.Checked = checked;
    r.ItemType = itemType;
    r.ATTR_ID = id;
    r.Condition = condition;
    r.Value = value;
    r.Parent = parent;
    r.Name = name;
    return r;
}

// The two paging rows every filter starts with.
QList<TZelFilterItem> Paging(const QString &count = QString(), const QString &start = QString(), bool checked = true)
{
    TZelFilterItem c;
    c.Checked = checked;
    c.Value = count;
    TZelFilterItem s;
    s.Checked = checked;
    s.Value = start;
    // The start row hangs under the count row at position 0, so the order of the two in the
    // returned list must not change.
    s.Parent = 0;
    return {c, s};
}

// A condition row under the parameter row at position parent.
TZelFilterItem Child(int parent, const QString &connector, const QString &condition, const QString &value)
{
    // The id stays empty because the parent row supplies the parameter. The connector, "И" or
    // "Или", travels in the Name field.
    return Row(QString(), condition, value, 1, parent, connector);
}

class ProjectQuery : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // The rows differ just enough to tell conditions apart. Object 5 is deleted and object 6
        // has another type, so neither may show up in a "DET" list. Attributes 'Mass' and 'MASS'
        // differ by case alone, and 'x12y' contains 12 without equalling it. Creator 901 made
        // objects 1 and 3, creator 902 made 2 and 4. Changing a value here shifts the expected
        // keys of several tests.
        Db->Run(QStringLiteral(
            "insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (901, 'ivanov', 901, 'Иванов И.И.');\n"
            "insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (902, 'petrov', 902, 'Петров П.П.');\n"
            "insert into OBJ_TYPES (OT_ID, OT_NAME) values ('DET', 'Деталь');\n"
            "insert into OBJ_TYPES (OT_ID, OT_NAME) values ('ASM', 'Сборка');\n"
            "insert into DOC_TYPES (DT_ID, DT_NAME) values ('TP', 'Техпроцесс');\n"
            "insert into ATTRS (ATTR_ID, ATTR_NAME) values ('Mass', 'Масса');\n"
            "insert into ATTRS (ATTR_ID, ATTR_NAME) values ('MASS', 'Масса заготовки');\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE) values (1, 'DET', 'A-1', 'Вал', '796', 901);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE) values (2, 'DET', 'A-2', 'Втулка', '166', 902);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (3, 'DET', 'B-1', 'Вал приводной', 901);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (4, 'DET', 'O''Brien', 'Болт 5%', 902);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, IS_DELETED) values (5, 'DET', 'A-3', 'Вал удалённый', 1);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME) values (6, 'ASM', 'A-10', 'Редуктор');\n"
            "update OBJ set STAT_ID = 'Действует' where OBJ_UK = 2;\n"
            "insert into OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) values (1, 'Mass', '12');\n"
            "insert into OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) values (2, 'MASS', '12');\n"
            "insert into OBJ_ATTRS (OBJ_UK, ATTR_ID, ATTR_VALUE) values (3, 'Mass', 'x12y');\n"
            "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE) values (10, 'TP', 'TP-1', 'Маршрут вала', 901);\n"
            "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE) values (11, 'TP', 'TP-2', 'Маршрут втулки', 902);\n"
            "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE) values (12, 'TP', 'TP-3', 'Вал', 902);\n"
            "insert into DOC_FILES (DOC_UK, VERSION, REVISION, ACTIVE_DT_BEG) values (11, 0, 0, '2024-01-01');\n"
            "insert into DOC_ATTRS (DOC_UK, ATTR_ID, ATTR_VALUE) values (10, 'Mass', '12');\n"));
        // Lock rows live as long as their attachment: the test's own connection holds them.
        TZelSqlScript(Conn.get()).Execute(QStringLiteral(
            "insert into OBJ_EDIT (OBJ_UK) values (1);\n"
            "insert into OBJ_EDIT (OBJ_UK) values (3);\n"
            "update OBJ_EDIT set EMP_UK = 901, DT_LOCK = '2020-05-01 10:00:00' where OBJ_UK = 1;\n"
            "update OBJ_EDIT set EMP_UK = 902, DT_LOCK = '2021-05-01 10:00:00' where OBJ_UK = 3;\n"
            "insert into DOC_EDIT (DOC_UK) values (12);\n"
            "update DOC_EDIT set EMP_UK = 902, DT_LOCK = '2021-05-01 10:00:00' where DOC_UK = 12;\n"));
    }

    QStringList Read(const TZelSqlText &sql, const char *keyColumn)
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql.Text);
        // The text holds placeholders, so the values have to be bound after SetSQL and before
        // Open.
        sql.Bind(op.Query());
        op.Query().Open();
        QStringList ids;
        for (; !op.Query().Eof(); op.Query().Next())
            ids << op.Query().FieldByName(QLatin1String(keyColumn)).AsString();
        return ids;
    }
    // The keys the statement with the details columns lists; each row's details are those the
    // one-item read gives.
    QStringList ReadWithDetails(const TZelSqlText &sql, TZelItemKind kind)
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql.Text);
        sql.Bind(op.Query());
        op.Query().Open();
        // Each item is held by pointer so that the address handed back by the callback stays valid
        // when the vector grows.
        std::vector<std::unique_ptr<TZelOrvaProjectItem>> items;
        ZelReadProjectRows(op.Query(), kind, [&](const TZelQuery &q) {
            TZelOrvaProjectItem &item = *items.emplace_back(std::make_unique<TZelOrvaProjectItem>());
            item.Kind = kind;
            item.Key = q.LargeIntAt(0);
            item.TypeId = q.StringAt(1);
            return &item;
        });
        QStringList keys;
        for (const auto &item : items) {
            TZelOrvaProjectItem one;
            one.Kind = kind;
            one.Key = item->Key;
            one.TypeId = item->TypeId;
            // The same query object is reused for the one-item read, so this loop has to wait
            // until the list has been read to its end.
            ZelReadProjectDetails(op.Query(), one);
            EXPECT_TRUE(*item == one) << "details of " << item->Key;
            // Two items left blank would also compare equal; requiring an id and a creation time
            // shows that the details were really filled.
            EXPECT_FALSE(item->Id.isEmpty() || item->CreatedAt.isNull()) << item->Key;
            keys << QString::number(item->Key);
        }
        return keys;
    }
    QStringList Objects(const QList<TZelFilterItem> &rows, const QString &join = QStringLiteral(" and "))
    {
        const TZelProjectQuery query(rows, join);
        const QStringList keys = Read(query.ObjectsStatement(QStringLiteral("DET")), "OBJ_UK");
        // A mismatch here is recorded without stopping, and the caller still gets the keys of the
        // plain statement to compare with its own expectation.
        EXPECT_EQ(ReadWithDetails(query.ObjectsStatement(QStringLiteral("DET"), true), TZelItemKind::Object), keys);
        return keys;
    }
    QStringList Documents(const QList<TZelFilterItem> &rows, const QString &join = QStringLiteral(" and "))
    {
        const TZelProjectQuery query(rows, join);
        const QStringList keys = Read(query.DocumentsStatement(QStringLiteral("TP")), "DOC_UK");
        EXPECT_EQ(ReadWithDetails(query.DocumentsStatement(QStringLiteral("TP"), true), TZelItemKind::Document), keys);
        return keys;
    }
};

const QString Like = QStringLiteral("Содержит");
const QString Equal = QStringLiteral("Равно");

} // namespace

TEST(ProjectQueryTexts, ConditionCaptionsMapToTheSevenOperatorsOnly)
{
    // Captions match exactly, case included: "Равно" gives " = ", while "равно", free text and an
    // empty caption give an empty operator.
    const QList<QPair<QString, QString>> table = {
        {"Содержит", " like "}, {"Равно", " = "},         {"Меньше", " < "}, {"Меньше или равно", " <= "},
        {"Больше", " > "},      {"Больше или равно", " >= "}, {"Не равно", " != "}, {"равно", ""},
        {"; drop table OBJ", ""}, {"", ""}};
    for (const auto &c : table)
        EXPECT_EQ(TZelProjectQuery::ConditionOperator(c.first), c.second) << c.first.toStdString();
}

TEST(ProjectQueryTexts, PagingRowsGiveCountAndSkip)
{
    struct Case { QString count, start; bool checked; int load, skip; };
    // The start is a row number counted from 1, so 11 skips 10 and 1 skips none. Unticked rows,
    // negative numbers, text that is not wholly a number, a leading space and a count too large
    // for an int give 0. The skip is worked out apart from the count: "0" and "5" give load 0 and
    // skip 4.
    const QList<Case> cases = {
        {"", "", true, 0, 0},       {"0", "5", true, 0, 4},  {"50", "1", true, 50, 0}, {"50", "11", true, 50, 10},
        {"50", "11", false, 0, 0},  {"x5", "1a", true, 0, 0}, {"-3", "-2", true, 0, 0}, {" 5", "", true, 0, 0},
        {"99999999999", "", true, 0, 0},
    };
    for (const Case &c : cases) {
        TZelProjectQuery q(Paging(c.count, c.start, c.checked), " and ");
        EXPECT_EQ(q.GetLoadCount(), c.load) << c.count.toStdString();
        EXPECT_EQ(q.GetSkipCount(), c.skip) << c.start.toStdString();
    }
    EXPECT_EQ(TZelProjectQuery({}, " and ").GetLoadCount(), 0);
    // With the count row alone there is no start row to read, and the skip must fall back to 0.
    EXPECT_EQ(TZelProjectQuery(Paging("5").mid(0, 1), " and ").GetSkipCount(), 0);
}

TEST(ProjectQueryTexts, ValuesNeverEnterTheStatementText)
{
    auto rows = Paging("10", "3");
    // One row for each route a value can take: a name, an attribute id with its value, a lock
    // holder and a lock date. The type id "DET'" below carries an apostrophe too, so it must be
    // bound as well.
    rows << Row("OBJ_NAME", Like, "x' or 1=1 --") << Row("Mass'; --", Equal, "v'v", 2)
         << Row("EMP_FULL_EDIT", Equal, "o'k") << Row("DT_EDIT", Equal, "2020-01-01");
    TZelProjectQuery q(rows, " or ");
    for (const TZelSqlText &sql : {q.ObjectsStatement("DET'"), q.DocumentsStatement("TP")}) {
        EXPECT_FALSE(sql.Text.contains('\'')) << sql.Text.toStdString();
        EXPECT_FALSE(sql.Text.contains("--")) << sql.Text.toStdString();
        EXPECT_FALSE(sql.Text.contains("2020")) << sql.Text.toStdString();
    }
}

TEST(ProjectQueryTexts, UnknownConditionCaptionIsRefusedBeforeAnyQuery)
{
    auto rows = Paging();
    rows << Row("OBJ_NAME", "like", "a");
    // Construction stands outside the expected throw: a bad caption is accepted here and refused
    // when the statement is built. "like" is the operator's own word, not a caption.
    TZelProjectQuery q(rows, " and ");
    EXPECT_THROW(q.ObjectsStatement("DET"), TZelException);
}

TEST_F(ProjectQuery, NoConditionListsNotDeletedRowsOfTheTypeInDesignationOrder)
{
    EXPECT_EQ(Objects(Paging()), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(Documents(Paging()), QStringList({"10", "11", "12"}));
}

TEST_F(ProjectQuery, PagingIsAppliedWithBoundIntegers)
{
    EXPECT_EQ(Objects(Paging("2", "1")), QStringList({"1", "2"}));
    // Start 2 skips one row and count 2 takes the next two, giving 2 and 3. Start 4 below leaves a
    // single row, so a short last page is no error.
    EXPECT_EQ(Objects(Paging("2", "2")), QStringList({"2", "3"}));
    EXPECT_EQ(Objects(Paging("2", "4")), QStringList({"4"}));
    EXPECT_EQ(Objects(Paging("", "3")), QStringList({"1", "2", "3", "4"})); // no count: start ignored
    EXPECT_EQ(Objects(Paging("2", "3", false)), QStringList({"1", "2", "3", "4"}));
}

TEST_F(ProjectQuery, EachConditionKindSelectsItsRows)
{
    struct Case { const char *what; QList<TZelFilterItem> filter; QStringList objects, documents; };
    // Puts the condition at position 2, after blank paging rows, so that the result is not cut.
    auto f = [](const TZelFilterItem &r) { auto rows = Paging(); rows << r; return rows; };
    // A name search for "вал" is wrapped in wildcards, but a value with its own % is used as
    // written: "в%л" finds "Вал" and not "Вал приводной", which a wrapped pattern would match. The
    // updater and attribute conditions add no wildcards, so "иванов" finds no updater and "12"
    // misses 'x12y'. A parameter that applies to objects alone leaves the document list
    // unfiltered. Document 11 has an active file row and counts as "Действует"; 10 and 12 have
    // none and count as "В разработке".
    const QList<Case> cases = {
        {"name contains, upper-cased", f(Row("OBJ_NAME", Like, "вал")), {"1", "3"}, {"10", "12"}},
        {"own wildcard kept", f(Row("OBJ_NAME", Like, "в%л")), {"1"}, {"12"}},
        {"designation equal", f(Row("OBJ_ID", Equal, "a-2")), {"2"}, {}},
        {"apostrophe matched literally", f(Row("OBJ_ID", Equal, "O'Brien")), {"4"}, {}},
        {"own wildcard anchors", f(Row("OBJ_NAME", Like, "болт%")), {"4"}, {}},
        {"not equal", f(Row("OBJ_ID", "Не равно", "A-1")), {"2", "3", "4"}, {"10", "11", "12"}},
        {"unit on objects only", f(Row("OKEI_ID", Equal, "796")), {"1"}, {"10", "11", "12"}},
        {"classifier on objects only", f(Row("OKPD_II_ID", Like, "")), {}, {"10", "11", "12"}},
        {"object status column", f(Row("STAT_ID", Equal, "действует")), {"2"}, {"11"}},
        {"document status by procedure", f(Row("STAT_ID", Equal, "В разработке")), {"1", "3", "4"}, {"10", "12"}},
        {"creator contains", f(Row("EMP_FULL_CREATE", Like, "иванов")), {"1", "3"}, {"10"}},
        {"updater without wildcards", f(Row("EMP_FULL_UPDATE", Like, "иванов")), {}, {}},
        {"updater exact", f(Row("EMP_FULL_UPDATE", Equal, "петров п.п.")), {"2", "4"}, {"11", "12"}},
        {"created after", f(Row("DT_CREATE", "Больше", "2000-01-01")), {"1", "2", "3", "4"}, {"10", "11", "12"}},
        {"created before", f(Row("DT_CREATE", "Меньше", "2000-01-01")), {}, {}},
        {"attribute keeps id case", f(Row("Mass", Equal, "12", 2)), {"1"}, {"10"}},
        {"attribute other case", f(Row("MASS", Equal, "12", 2)), {"2"}, {}},
        {"attribute no wildcards", f(Row("Mass", Like, "12", 2)), {"1"}, {"10"}},
        {"forged attribute id", f(Row("Mass' or 1=1 --", Equal, "12", 2)), {}, {}},
        {"unregistered parameter adds nothing", f(Row("OBJ_UK) or (1=1", Equal, "x")), {"1", "2", "3", "4"}, {"10", "11", "12"}},
        {"unticked row adds nothing", f(Row("OBJ_ID", Equal, "A-1", 1, -1, QString(), false)), {"1", "2", "3", "4"}, {"10", "11", "12"}},
        {"lock date", f(Row("DT_EDIT", "Меньше", "2021-01-01")), {"1"}, {}},
        {"lock date later", f(Row("DT_EDIT", "Больше", "2021-01-01")), {"3"}, {"12"}},
        {"lock holder alone", f(Row("EMP_FULL_EDIT", Equal, "петров п.п.")), {"3"}, {"12"}},
        {"empty lock value skipped", f(Row("DT_EDIT", Equal, "")), {"1", "2", "3", "4"}, {"10", "11", "12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Objects(c.filter), c.objects);
        EXPECT_EQ(Documents(c.filter), c.documents);
    }
}

TEST_F(ProjectQuery, ParameterGroupsAreParenthesisedAndJoined)
{
    // Name contains "вал" or designation A-2, together with creator Иванов.
    auto rows = Paging();
    // The name group matches objects 1, 2 and 3, and the creator condition matches 2 and 4, so
    // joined by "and" they leave 2.
    rows << Row("OBJ_NAME", Like, "вал") << Child(2, "Или", Like, "втулка") << Row("EMP_FULL_CREATE", Like, "петров");
    // (вал or втулка) and петров: without the parentheses "вал" alone would let 1 and 3 in.
    EXPECT_EQ(Objects(rows), QStringList({"2"}));
    // Names give 10 and 12, since "втулки" in document 11 does not contain "втулка"; the creator
    // matches 11 and 12, leaving 12.
    EXPECT_EQ(Documents(rows), QStringList({"12"}));
    // The join given to the query works between parameters, here {1, 2, 3} with {2, 4}. The
    // connector inside a group comes from its child row.
    EXPECT_EQ(Objects(rows, " or "), QStringList({"1", "2", "3", "4"}));

    auto both = Paging();
    both << Row("OBJ_NAME", Like, "вал") << Child(2, "И", Like, "привод");
    EXPECT_EQ(Objects(both), QStringList({"3"}));
    // An unticked condition row takes no part.
    both[3].Checked = false;
    // Position 3 is the child row. Objects builds a new query on each call, so the change takes
    // effect, and "Вал" comes back beside "Вал приводной".
    EXPECT_EQ(Objects(both), QStringList({"1", "3"}));
}

TEST_F(ProjectQuery, LockJoinsStayTiedToTheItemInOrMode)
{
    auto rows = Paging();
    rows << Row("DT_EDIT", "Больше", "2000-01-01") << Row("EMP_FULL_EDIT", Equal, "иванов и.и.");
    // Objects 1 and 3 are both locked after 2000, yet the holder condition still removes 3. Lock
    // conditions on different parameters narrow the result together even when the join is " or ".
    EXPECT_EQ(Objects(rows, " or "), QStringList({"1"}));
    EXPECT_EQ(Objects(rows), QStringList({"1"}));
    // Holder conditions of one parameter joined by "Или".
    auto holders = Paging();
    holders << Row("EMP_FULL_EDIT", Equal, "иванов и.и.") << Child(2, "Или", Equal, "петров п.п.");
    // Within one parameter the "Или" of the child row does widen the result: 901 holds object 1
    // and 902 holds object 3.
    EXPECT_EQ(Objects(holders, " or "), QStringList({"1", "3"}));
    EXPECT_EQ(Documents(holders, " or "), QStringList({"12"}));
}

TEST_F(ProjectQuery, ADateTheDatabaseCannotConvertFailsTheStatement)
{
    auto rows = Paging();
    // The condition caption is valid, so the statement can be built; the error comes from the
    // database when it meets the bound value.
    rows << Row("DT_CREATE", Equal, "not a date");
    EXPECT_THROW(Objects(rows), TZelDatabaseError);
}
