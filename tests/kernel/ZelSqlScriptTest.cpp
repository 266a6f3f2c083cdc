#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

namespace {

QStringList texts(const QString &script)
{
    QStringList out;
    for (const auto &s : ZelSplitSqlScript(script))
        out.append(s.Text);
    return out;
}

TEST(ZelSqlScriptSplit, HonoursTerminatorsQuotesAndComments)
{
    struct Case
    {
        const char *script;
        QStringList statements;
    } cases[] = {
        {"create table A (I integer);\ninsert into A values (1);", {"create table A (I integer)", "insert into A values (1)"}},
        {"insert into A values ('x;y');", {"insert into A values ('x;y')"}},
        {"insert into A values ('it''s; fine');", {"insert into A values ('it''s; fine')"}},
        {"select \"a;b\" from A;", {"select \"a;b\" from A"}},
        {"-- a comment; with a terminator\nselect 1 from A;", {"select 1 from A"}},
        {"/* one; */ select 1 /* two; */ from A;", {"select 1 /* two; */ from A"}},
        {"-- only a comment\n/* and another */", {}},
        {"SET TERM ^ ;\ncreate procedure P as begin exit; end^\nSET TERM ; ^\ncommit;",
         {"create procedure P as begin exit; end", "commit"}},
        {"set term !! ;\nexecute block as begin end!!\nset term ;!!", {"execute block as begin end"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(QString::fromUtf8(c.script)), c.statements) << c.script;
}

TEST(ZelSqlScriptSplit, RecordsLinesAndRefusesUnterminatedText)
{
    const auto statements = ZelSplitSqlScript(QStringLiteral("/* a\nb */\nselect 1 from A;\n\n'x\n';"));
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].Line, 3);
    EXPECT_EQ(statements[1].Line, 5);
    for (const char *bad : {"select 'open from A;", "select 1 from A /* open;", "select 1 from A"})
        EXPECT_THROW(ZelSplitSqlScript(QString::fromUtf8(bad)), TZelException) << bad;
}

class ZelSqlScriptTest : public TZelDbTest
{
};

TEST_F(ZelSqlScriptTest, RunsDefinitionsProceduresAndDataThenCommits)
{
    TZelSqlScript(Conn.get())
        .Execute(QStringLiteral("create table A (I integer, S varchar(10));\n"
                                "SET TERM ^ ;\n"
                                "create procedure P returns (N integer) as begin select count(*) from A into :N; "
                                "suspend; end^\n"
                                "SET TERM ; ^\n"
                                "insert into A values (1, 'a;b');\n"
                                "insert into A values (2, ':N');\n"));
    TZelDbOperation op(&Second(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select N from P"));
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsInteger(), 2);
}

TEST_F(ZelSqlScriptTest, AFailureNamesTheLineAndKeepsTheEnginesMessage)
{
    TZelSqlScript script(Conn.get());
    try {
        script.Execute(QStringLiteral("create table A (I integer);\ninsert into A values (1);\n\ninsert into NOPE values (1);"));
        FAIL() << "no error";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOPE"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 4"))) << e.what();
    }
    // The uncommitted insert went with the failure; the definition stayed.
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select count(*) from A"));
    op.Query().Open();
    EXPECT_EQ(op.Query().Fields(0).AsInteger(), 0);
}

} // namespace
