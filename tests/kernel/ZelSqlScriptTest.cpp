#include "kernel/ZelSqlScript.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <optional>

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

int countOf(TZelConnection &c, const QString &sql)
{
    TZelDbOperation op(&c, TZelTransaction::Reading);
    op.Query().SetSQL(sql);
    op.Query().Open();
    return op.Query().Fields(0).AsInteger();
}

int tableCount(TZelConnection &c, const QString &table)
{
    return countOf(c, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(table));
}

// A failed script leaves only the definitions a later statement of it needed committed; its
// data changes, and the definitions nothing needed, go with the failure.
TEST_F(ZelSqlScriptTest, AFailedScriptKeepsOnlyTheDefinitionsItsStatementsNeeded)
{
    struct Case
    {
        const char *table;
        const char *script;
        bool tableKept;
    } cases[] = {
        // an unknown name that is not one of the script's own objects commits nothing
        {"T1", "insert into UPDATES (UPD_ID) values ('p');\ncreate table T1 (I integer);\ninsert into NOPE values (1);",
         false},
        {"T2",
         "insert into UPDATES (UPD_ID) values ('p');\ncreate table T2 (I integer);\ncreate index X2 on T2 (I);\n"
         "insert into UPDATES (UPD_ID) values (null);",
         false},
        // the insert into the new table needed it committed; the insert itself goes
        {"T3", "create table T3 (I integer);\ninsert into T3 values (1);\ninsert into UPDATES (UPD_ID) values (null);",
         true},
        {"T4",
         "create table T4 (I integer);\nSET TERM ^ ;\ncreate procedure P4 as begin insert into T4 values (1); end^\n"
         "SET TERM ; ^\nexecute procedure P4;\ninsert into UPDATES (UPD_ID) values (null);",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_THROW(TZelSqlScript(Conn.get()).Execute(QString::fromUtf8(c.script)), TZelDatabaseError);
        EXPECT_EQ(countOf(Second(), QStringLiteral("select count(*) from UPDATES")), 0);
        EXPECT_EQ(tableCount(Second(), QString::fromLatin1(c.table)), c.tableKept ? 1 : 0);
        if (c.tableKept)
            EXPECT_EQ(countOf(Second(), QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(c.table))), 0);
    }
}

// Definitions that later statements use: a new table filled, a column added and set, a
// sequence taken from, a procedure run; the whole script lands.
TEST_F(ZelSqlScriptTest, DefinitionsLaterStatementsUseAreCommittedOnTheWay)
{
    TZelSqlScript(Conn.get())
        .Execute(QStringLiteral("create table T1 (K integer);\n"
                                "drop table T1;\n"
                                "create table T1 (I integer);\n"
                                "insert into T1 values (1);\n"
                                "alter table T1 add J integer;\n"
                                "update T1 set J = 2;\n"
                                "create sequence S1;\n"
                                "insert into T1 values (next value for S1 + 10, 0);\n"
                                "SET TERM ^ ;\n"
                                "create procedure P1 as begin insert into T1 values (100, 100); end^\n"
                                "SET TERM ; ^\n"
                                "execute procedure P1;\n"
                                "SET TERM ^ ;\n"
                                "create trigger TR1 for T1 before insert as begin new.J = new.J + 1000; end^\n"
                                "SET TERM ; ^\n"
                                "insert into T1 values (0, 0);\n"));
    // the trigger fired for the row inserted after it, as once committed
    EXPECT_EQ(countOf(Second(), QStringLiteral("select sum(I) + sum(J) from T1")), 1 + 2 + 11 + 200 + 1000);
}

// What another attachment holds while a script changes it: a table its open statement reads, a
// row its transaction changed. The script waits, says what for, runs the statements since its
// last commit again once the holder let go, and lands whole.
TEST_F(ZelSqlScriptTest, WhatAnotherAttachmentHoldsIsWaitedForAndTheScriptRunsAgainFromItsLastCommit)
{
    ZelExecSql(*Conn, QStringLiteral("create table T (I integer)"));
    ZelExecSql(*Conn, QStringLiteral("insert into T values (1)"));
    struct Case
    {
        const char *hold;
        const char *change;
        const char *kind;
        const char *name;
        const char *check;
        int expected;
    } cases[] = {
        {"select count(*) from T", "recreate table T (I integer, J integer);\ninsert into T values (2, 2);\n", "TABLE",
         "T", "select sum(J) from T", 2},
        {"update T set I = I", "update T set I = 3;\n", "", "", "select sum(I) from T", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hold);
        std::optional<TZelDbOperation> hold;
        hold.emplace(&Second(), TZelTransaction::Writing);
        hold->Query().SetSQL(QString::fromUtf8(c.hold));
        hold->Query().ExecSQL();

        TZelSqlScript script(Conn.get());
        script.LockWait = {1, 2};
        QList<TZelSqlScriptWait> waits;
        script.OnWait = [&](const TZelSqlScriptWait &wait) {
            waits << wait;
            hold.reset(); // the holder lets go
        };
        // A row committed first stays once; the rest of the script runs again after the wait.
        script.Execute(QStringLiteral("insert into UPDATES (UPD_ID, UPD_USR) values ('before', 0);\ncommit;\n"
                                      "insert into UPDATES (UPD_ID, UPD_USR) values ('with', 0);\n")
                       + QString::fromUtf8(c.change));
        ASSERT_EQ(waits.size(), 1);
        EXPECT_EQ(waits[0].Kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(waits[0].Name, QString::fromUtf8(c.name));
        EXPECT_EQ(waits[0].Try, 1);
        EXPECT_EQ(waits[0].Tries, 2);
        EXPECT_EQ(countOf(Second(), QString::fromUtf8(c.check)), c.expected);
        EXPECT_EQ(countOf(Second(), QStringLiteral("select count(*) from UPDATES where UPD_ID = 'before'")), 1);
        EXPECT_EQ(countOf(Second(), QStringLiteral("select count(*) from UPDATES where UPD_ID = 'with'")), 1);
        ZelExecSql(*Conn, QStringLiteral("delete from UPDATES"));
    }
}

// A holder that never lets go: the script fails after its tries, with the engine's reason,
// and what it had not committed is gone.
TEST_F(ZelSqlScriptTest, AHolderThatKeepsItFailsTheScriptAfterItsTries)
{
    ZelExecSql(*Conn, QStringLiteral("create table T (I integer)"));
    ZelExecSql(*Conn, QStringLiteral("insert into T values (1)"));
    TZelDbOperation hold(&Second(), TZelTransaction::Writing);
    hold.Query().SetSQL(QStringLiteral("update T set I = I"));
    hold.Query().ExecSQL();
    TZelSqlScript script(Conn.get());
    script.LockWait = {1, 3};
    int waits = 0;
    script.OnWait = [&](const TZelSqlScriptWait &) { ++waits; };
    try {
        script.Execute(QStringLiteral("insert into UPDATES (UPD_ID, UPD_USR) values ('with', 0);\nupdate T set I = 2;\n"));
        FAIL() << "no error";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(ZelHeldByAnotherAttachment(e)) << e.what();
        // What was held, in the user's words; the engine's own text follows for the log.
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(
            "Другая копия программы держит то, что меняет скрипт: заняты записи таблицы \"T\" (попыток: 3).")))
            << e.what();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("строка скрипта 2"))) << e.what();
    }
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(countOf(*Conn, QStringLiteral("select count(*) from UPDATES")), 0);
}

// Another process runs a procedure (its statement open, as a copy that connects runs the
// clean-up procedures) while a script commits a new body of it: the commit waits for that
// process to let go of its copy of the old one, which it does at once, instead of failing.
TEST_F(ZelSqlScriptTest, ADefinitionCommitsBesideAnotherProcessRunningWhatItChanges)
{
    TZelSqlScript(Conn.get()).Execute(QStringLiteral("SET TERM ^ ;\ncreate procedure P as begin end^\n"));
    QProcess peer;
    peer.start(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("hold"), Db->Path(), QStringLiteral("execute procedure P")});
    ASSERT_TRUE(peer.waitForReadyRead(30000));
    ASSERT_EQ(peer.readLine().trimmed(), "READY");
    EXPECT_NO_THROW(TZelSqlScript(Conn.get()).Execute(
        QStringLiteral("SET TERM ^ ;\ncreate or alter procedure P as begin exit; end^\n")));
    EXPECT_EQ(countOf(Second(), QStringLiteral("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'P' "
                                               "and RDB$PROCEDURE_SOURCE containing 'exit'")),
              1);
    peer.write("COMMIT\n");
    ASSERT_TRUE(peer.waitForReadyRead(30000));
    EXPECT_EQ(peer.readLine().trimmed(), "COMMITTED");
    peer.closeWriteChannel();
    EXPECT_TRUE(peer.waitForFinished(30000));
}

} // namespace


namespace {

// A script whose group since its last commit holds an effect no rollback undoes (a sequence
// stepped or set, a row written by an autonomous transaction) meets a row another attachment
// holds. Running the group again would do that effect twice: the script fails instead, with
// what was held in the user's words, and the effect stands as done once. A group without such an
// effect, or one behind a commit, still runs again and lands.
TEST_F(ZelSqlScriptTest, AGroupWithAnEffectNoRollbackUndoesIsNotRunAgain)
{
    ZelExecSql(*Conn, QStringLiteral("create table H (I integer)"));
    ZelExecSql(*Conn, QStringLiteral("create table A (I integer)"));
    ZelExecSql(*Conn, QStringLiteral("create sequence S"));
    struct Case
    {
        const char *group; // before the statement that meets the held row
        bool refused;
        const char *check;
        int expected; // as a run that never waited leaves it
    } cases[] = {
        {"alter sequence S restart with 100;\ninsert into A values (next value for S);\n", true,
         "select count(*) from A", 0},
        {"SET TERM ^ ;\nexecute block as begin in autonomous transaction do insert into A values (7); end^\n"
         "SET TERM ; ^\n",
         true, "select count(*) from A where I = 7", 1},
        {"insert into A values (next value for S);\n", true, "select gen_id(S, 0) - %1 from rdb$database", 1},
        // a sort takes its rows at the statement's start, though the script fetches none
        {"select gen_id(S, 1) from rdb$database order by 1;\n", true, "select gen_id(S, 0) - %1 from rdb$database", 1},
        {"insert into A select next value for S from rdb$database;\n", true,
         "select gen_id(S, 0) - %1 from rdb$database", 1},
        {"set generator S to 50;\ninsert into A values (gen_id(S, 1));\n", true, "select count(*) from A", 0},
        // behind a commit: done once, and the rest runs again
        {"alter sequence S restart with 100;\ninsert into A values (next value for S);\ncommit;\n", false,
         "select max(I) from A", 101},
        // only read, or only named in quoted text: nothing outlives the rollback
        {"insert into A values (gen_id(S, 0));\ninsert into A values (char_length('next value for S'));\n", false,
         "select gen_id(S, 0) - %1 from rdb$database", 0},
        // a text run by EXECUTE STATEMENT: a literal is looked into, any other text may do anything
        {"SET TERM ^ ;\nexecute block as begin execute statement 'insert into A values (next value for S)'; end^\n"
         "SET TERM ; ^\n",
         true, "select gen_id(S, 0) - %1 from rdb$database", 1},
        {"SET TERM ^ ;\nexecute block as begin\n  execute statement ('insert into A ' || 'values (next value for S)');\n"
         "end^\nSET TERM ; ^\n",
         true, "select gen_id(S, 0) - %1 from rdb$database", 1},
        {"SET TERM ^ ;\nexecute block as declare q varchar(60) = 'insert into A values (3)';\n"
         "begin execute statement q; end^\nSET TERM ; ^\n",
         true, "select count(*) from A", 0},
        {"SET TERM ^ ;\nexecute block as begin execute statement 'set generator S to 50'; end^\nSET TERM ; ^\n", true,
         "select count(*) from A", 0},
        {"SET TERM ^ ;\nexecute block as begin execute statement 'insert into A values (5)'; end^\nSET TERM ; ^\n",
         false, "select count(*) from A where I = 5", 1},
        {"SET TERM ^ ;\nexecute block as begin\n  execute statement 'insert into A values (char_length(''next value for S''))';\n"
         "end^\nSET TERM ; ^\n",
         false, "select count(*) from A where I = 16", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        ZelExecSql(*Conn, QStringLiteral("delete from A"));
        ZelExecSql(*Conn, QStringLiteral("delete from H"));
        ZelExecSql(*Conn, QStringLiteral("insert into H values (1)"));
        const int before = countOf(*Conn, QStringLiteral("select gen_id(S, 0) from rdb$database"));
        std::optional<TZelDbOperation> hold;
        hold.emplace(&Second(), TZelTransaction::Writing);
        hold->Query().SetSQL(QStringLiteral("update H set I = I"));
        hold->Query().ExecSQL();

        TZelSqlScript script(Conn.get());
        script.LockWait = {1, 30};
        int waits = 0;
        script.OnWait = [&](const TZelSqlScriptWait &) {
            ++waits;
            hold.reset();
        };
        const QString text = QString::fromUtf8(c.group) + QStringLiteral("update H set I = 2;\n");
        if (c.refused) {
            try {
                script.Execute(text);
                ADD_FAILURE() << "the group ran again";
            } catch (const TZelScriptHeldError &e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8("заняты записи таблицы \"H\""))) << e.what();
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8("откат этого не отменяет"))) << e.what();
                EXPECT_EQ(e.Held().Table, QStringLiteral("H"));
            }
            EXPECT_EQ(waits, 0);
            hold.reset();
            EXPECT_EQ(countOf(Second(), QStringLiteral("select sum(I) from H")), 1);
        } else {
            EXPECT_NO_THROW(script.Execute(text));
            EXPECT_EQ(waits, 1);
            EXPECT_EQ(countOf(Second(), QStringLiteral("select sum(I) from H")), 2);
        }
        EXPECT_EQ(countOf(Second(), QString::fromUtf8(c.check).replace(QStringLiteral("%1"), QString::number(before))),
                  c.expected);
    }
}

} // namespace
