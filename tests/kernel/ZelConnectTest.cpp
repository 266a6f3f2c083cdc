/*
 * Runs the connection, query and transaction layer against a real database engine, after two plain
 * tests of the SQL text helpers. The fixture makes one table with one row, and most tests then
 * work through a TZelDbOperation, which pairs a query with a transaction of a given mode. What one
 * transaction may see of another is checked through Second(), another attachment to the same
 * database. Changes count for other readers once Commit has run, so tests that write and read back
 * commit in between.
 */
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Starts each test with table T, which has a column for each kind of value the layer moves and a
// single row: ID 1, S 'one'. The other columns of that row are null, and several tests rely on
// that.
class ZelConnectTest : public TZelDbTest
{
protected:
    void SetUp() override
    {
        // Must come first, because Db is used right after it.
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral("CREATE TABLE T (ID BIGINT NOT NULL PRIMARY KEY, S VARCHAR(40), D DOUBLE PRECISION,"
                               " TS TIMESTAMP, B BLOB SUB_TYPE 0, M BLOB SUB_TYPE 1, N NUMERIC(15,2));"
                               "INSERT INTO T (ID, S) VALUES (1, 'one');"));
    }

    QString textOf(TZelConnection &c, qint64 id)
    {
        TZelDbOperation op(&c, TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select S from T where ID = :ID"));
        op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(id);
        op.Query().Open();
        return op.Query().Eof() ? QStringLiteral("<none>") : op.Query().Fields(0).AsString();
    }
};

// Each marker becomes one question mark, and the names come out in the order of those marks, so
// position in the list is position in the statement. Anything inside quotes, double quotes or
// comments is copied unchanged, even if it looks like a marker.
TEST(ZelNamedParams, RewritesNamesOutsideLiteralsQuotedNamesAndComments)
{
    struct Case
    {
        const char *sql;
        const char *rewritten;
        // In upper case and with repeats kept: ":b" gives "B", and ":X ... :X" gives "X" twice,
        // since the engine wants a value for each question mark.
        QStringList names;
    } cases[] = {
        {"select * from T where A = :A and B = :b", "select * from T where A = ? and B = ?", {"A", "B"}},
        {"update T set A = :X where B = :X", "update T set A = ? where B = ?", {"X", "X"}},
        {"select ':A', 'it''s :B' from T where C = :C", "select ':A', 'it''s :B' from T where C = ?", {"C"}},
        {"select \"odd:name\" from T where D = :D_OLD", "select \"odd:name\" from T where D = ?", {"D_OLD"}},
        {"select 1 -- :NOT\nfrom T /* :NOR */ where E=:E", "select 1 -- :NOT\nfrom T /* :NOR */ where E=?", {"E"}},
        {"select 1 from T where F = :F1+:F2", "select 1 from T where F = ?+?", {"F1", "F2"}},
    };
    for (const Case &c : cases) {
        // A new list for each case, so no names carry over from the one before.
        QStringList names;
        EXPECT_EQ(ZelRewriteNamedParams(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.rewritten)) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

// Each %s takes the next argument, with no reuse, and the numbers of places and arguments must
// agree: one too few and one too many both throw.
TEST(ZelSqlTemplate, FillsPlacesInOrderAndRefusesAMiscount)
{
    // The colon before the last %s stays, so the result still holds a named parameter, :B. The
    // column and its parameter are two places and need "B" twice.
    EXPECT_EQ(ZelSql("select %s from %s where %s = :%s", {"A", "T", "B", "B"}),
              QStringLiteral("select A from T where B = :B"));
    EXPECT_THROW(ZelSql("select %s from %s", {"A"}), TZelException);
    EXPECT_THROW(ZelSql("select %s from T", {"A", "B"}), TZelException);
}

// Preparing lets the engine check a statement against the tables and columns of the test database
// without running it. A kernel statement that no longer fits the schema fails here, not when a
// user first reaches it.
TEST_F(ZelConnectTest, EveryKernelStatementPrepares)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    for (const auto &s : ZelKernelSql::All()) {
        // All statements share one failing line, so the trace has to say which one it was.
        SCOPED_TRACE(s.Name.toStdString() + ": " + s.Text.toStdString());
        op.Query().SetSQL(s.Text);
        EXPECT_NO_THROW(op.Query().Prepare());
    }
}

TEST_F(ZelConnectTest, AFailingStatementCarriesTheEnginesMessage)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select * from NO_SUCH_TABLE"));
    try {
        // Opening is where the error comes out. FAIL returns from the test, so a missing error is
        // not mistaken for a caught one.
        op.Query().Open();
        FAIL() << "no error";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Table unknown"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.what();
        // The state code and the lock question are answered apart from the text: an unknown table
        // must not look like a lock conflict.
        EXPECT_EQ(e.SqlState(), QStringLiteral("42S02"));
        EXPECT_FALSE(e.IsLockConflict());
    }
}

TEST_F(ZelConnectTest, OpeningAMissingDatabaseFailsWithTheEnginesMessage)
{
    TZelConnection c;
    c.SetDatabaseName(Db->Folder() + QStringLiteral("/MISSING.FDB"));
    try {
        c.Open();
        FAIL() << "no error";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("MISSING.FDB"))) << e.what();
    }
    // A failed Open leaves the connection closed, not half open.
    EXPECT_FALSE(c.Connected());
}

TEST_F(ZelConnectTest, TheBeforeConnectHandlerNamesTheDatabase)
{
    TZelConnection c;
    c.SetUserName(TZelTestDatabase::UserName());
    // The connection has no database name until this handler runs inside Open, so the test passes
    // only if the signal comes before the name is used.
    QObject::connect(&c, &TZelConnection::BeforeConnect, [&] { c.SetDatabaseName(Db->Path()); });
    c.Open();
    EXPECT_TRUE(c.Connected());
    // Both are attached to the same database, so differing ids show that c has an attachment of
    // its own.
    EXPECT_NE(c.AttachmentId(), Conn->AttachmentId());
}

// Values are written through parameters, committed, and read back twice: by column index with
// StringAt, then by name through the fields. The ID 9000000000 does not fit in 32 bits, so a
// narrowing anywhere on the way would show.
TEST_F(ZelConnectTest, ValuesRoundTripThroughBoundParameters)
{
    // The length is given because the first byte is zero. It counts the seven bytes written and
    // the literal's closing zero, so the blob begins and ends with a zero byte.
    const QByteArray bytes("\x00\x01\xff zip", 8);
    const QDateTime ts(QDate(2024, 2, 29), QTime(13, 14, 15, 120));
    // A leading U+FEFF is a character of the text, not a byte order mark to drop.
    const QString text = QStringLiteral("\uFEFFДействует 'quoted'; -- not a comment");
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into T (ID, S, D, TS, B, M, N) values (:ID, :S, :D, :TS, :B, :M, :N)"));
        op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(Q_INT64_C(9000000000));
        // The lower-case name finds :S, so parameter lookup ignores case.
        op.Query().ParamByName(QStringLiteral("s")).SetAsString(text);
        op.Query().ParamByName(QStringLiteral("D")).SetAsFloat(2.5);
        op.Query().ParamByName(QStringLiteral("TS")).SetAsDateTime(ts);
        op.Query().ParamByName(QStringLiteral("B")).SetAsBlob(bytes);
        op.Query().ParamByName(QStringLiteral("M")).SetAsString(text);
        // A text bound to a NUMERIC(15,2) column is converted on the way in and reads back as the
        // number 12.34.
        op.Query().ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("12.34"));
        op.Query().ExecSQL();
        EXPECT_EQ(op.Query().RowsAffected(), 1);
        // Without this the reading transaction below would not find the row.
        op.Commit();
    }
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    // The typed read, before any field read of the row, keeps the text as stored too.
    op.Query().SetSQL(QStringLiteral(
        "select S, M, CAST(S AS CHAR(60)), CAST(S AS VARCHAR(120) CHARACTER SET OCTETS) from T where ID = :ID"));
    op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(Q_INT64_C(9000000000));
    op.Query().Open();
    ASSERT_FALSE(op.Query().Eof());
    EXPECT_EQ(op.Query().StringAt(0), text);
    // The text has 37 characters and CHAR(60) pads it with 23 blanks, so equality shows that the
    // padding is taken off.
    EXPECT_EQ(op.Query().StringAt(2), text);
    EXPECT_EQ(op.Query().StringAt(1), text);
    // The octets column holds the same text as bare bytes, and they must decode to the same
    // string.
    EXPECT_EQ(op.Query().StringAt(3), text);
    // New SQL on the query that is still open replaces the old statement, and the parameter is
    // given again for it.
    op.Query().SetSQL(QStringLiteral("select * from T where ID = :ID"));
    op.Query().ParamByName(QStringLiteral("ID")).SetAsLargeInt(Q_INT64_C(9000000000));
    op.Query().Open();
    ASSERT_FALSE(op.Query().Eof());
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("id")).AsLargeInt(), Q_INT64_C(9000000000));
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("S")).AsString(), text);
    EXPECT_DOUBLE_EQ(op.Query().FieldByName(QStringLiteral("D")).AsFloat(), 2.5);
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("TS")).AsDateTime(), ts);
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("B")).AsBytes(), bytes);
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("M")).AsString(), text);
    EXPECT_DOUBLE_EQ(op.Query().FieldByName(QStringLiteral("N")).AsFloat(), 12.34);
    op.Query().Next();
    EXPECT_TRUE(op.Query().Eof());
}

// The typed reads give what the field reads give, for every kind of column and for nulls,
// also when a column was read as a field first; the same time in two rows is the same value.
TEST_F(ZelConnectTest, TypedReadsGiveWhatTheFieldsGive)
{
    // Together with row 1, which is mostly null, these rows bring an empty text, negative numbers,
    // the small fraction -0.05 and a trailing blank. Rows 2 and 3 share one time on purpose.
    Db->Run(QStringLiteral(
        "INSERT INTO T (ID, S, D, TS, M, N) VALUES (2, 'Действует', 2.5, '2024-02-29 13:14:15.1200', 'текст', 12.34);"
        "INSERT INTO T (ID, S, D, TS, N) VALUES (3, '', -7.75, '2024-02-29 13:14:15.1200', -0.05);"
        "INSERT INTO T (ID, S, TS) VALUES (4, 'x ', '1899-12-30 00:00:00');"));
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral(
        "select ID, S, CAST(S AS CHAR(12)) C, CAST(S AS CHAR(40) CHARACTER SET OCTETS) O, D, TS, CAST(TS AS DATE) DA,"
        " N, CAST(ID AS SMALLINT) SH, CAST(ID AS INTEGER) I, CAST(' 42 ' AS VARCHAR(8)) NUMTEXT, M,"
        " CAST(NULL AS INTEGER) NOTHING from T order by ID"));
    op.Query().Open();
    int rows = 0;
    for (; !op.Query().Eof(); op.Query().Next(), ++rows) {
        for (int i = 0; i < op.Query().FieldCount(); ++i) {
            SCOPED_TRACE(op.Query().FieldNames()[i].toStdString() + " of row " + std::to_string(rows));
            // This line also reads the column as a field, so the typed reads below it run after a
            // field read.
            EXPECT_EQ(op.Query().IsNullAt(i), op.Query().Fields(i).IsNull());
            EXPECT_EQ(op.Query().StringAt(i), op.Query().Fields(i).AsString());
            // Skips S, C, O and M. NUMTEXT at index 10 stays in, because ' 42 ' does read as a
            // number.
            if (i != 1 && i != 2 && i != 3 && i != 11) // texts that are no numbers
                EXPECT_EQ(op.Query().LargeIntAt(i), op.Query().Fields(i).AsLargeInt());
            if (i == 5 || i == 6)
                EXPECT_EQ(op.Query().DateTimeAt(i), op.Query().Fields(i).AsDateTime());
        }
    }
    EXPECT_EQ(rows, 4);
    // Read before the field: the same values too.
    op.Query().Open();
    // Opening again goes back to the first row, ID 1, where TS is null.
    ASSERT_FALSE(op.Query().Eof());
    EXPECT_EQ(op.Query().StringAt(1), QStringLiteral("one"));
    EXPECT_EQ(op.Query().StringAt(2), QStringLiteral("one"));
    EXPECT_EQ(op.Query().LargeIntAt(10), 42);
    EXPECT_TRUE(op.Query().IsNullAt(12));
    // A null reads as 0, so IsNullAt is needed to tell it from a stored 0.
    EXPECT_EQ(op.Query().LargeIntAt(12), 0);
    EXPECT_FALSE(op.Query().DateTimeAt(5).isValid());
    // The 13 columns have indexes 0 to 12, so 13 is the first one past the end.
    EXPECT_THROW(op.Query().StringAt(13), TZelException);
}

TEST_F(ZelConnectTest, NullAndRepeatedParametersAndReturnedValues)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    // :ID stands here twice but is set once, and both places get the value: 7 is stored as ID and
    // 7 * 2 = 14 as D. :S is never set and goes in as null.
    op.Query().SetSQL(QStringLiteral("insert into T (ID, S, D) values (:ID, :S, :ID * 2) returning ID, S, D"));
    op.Query().ParamByName(QStringLiteral("ID")).SetAsInteger(7);
    op.Query().Open();
    ASSERT_FALSE(op.Query().Eof());
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("ID")).AsInteger(), 7);
    EXPECT_TRUE(op.Query().FieldByName(QStringLiteral("S")).IsNull());
    EXPECT_DOUBLE_EQ(op.Query().FieldByName(QStringLiteral("D")).AsFloat(), 14);
    op.Query().Next();
    EXPECT_TRUE(op.Query().Eof());
    // Unknown names throw, for parameters and for fields, so a misspelt one cannot pass as a null.
    EXPECT_THROW(op.Query().ParamByName(QStringLiteral("NOPE")), TZelException);
    EXPECT_THROW(op.Query().FieldByName(QStringLiteral("NOPE")), TZelException);
}

// The connection lists the queries and transactions it makes. The Free methods take the pointer by
// reference, act if it is in the list, and then set it to null.
TEST_F(ZelConnectTest, FactoryRemembersWhatItHandsOutAndFreesEachOnce)
{
    TZelTransaction *t = Conn->NewTransaction(TZelTransaction::Writing);
    TZelQuery *q = Conn->NewQuery(t);
    TZelTransaction *t2 = Conn->NewTransaction(TZelTransaction::Reading);
    // The pointer is not kept, so this query is left for Close to free.
    Conn->NewQuery(t2);
    EXPECT_EQ(Conn->QueryCount(), 2);
    EXPECT_EQ(Conn->TransactionCount(), 2);

    // A query the factory did not make is left alone.
    TZelQuery foreign(Conn.get(), t);
    // This query lives on the stack; if the connection deleted it, it would be destroyed twice.
    TZelQuery *foreignPtr = &foreign;
    Conn->FreeQuery(foreignPtr);
    EXPECT_EQ(foreignPtr, &foreign);
    EXPECT_EQ(Conn->QueryCount(), 2);

    Conn->FreeQuery(q);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(Conn->QueryCount(), 1);
    Conn->FreeQuery(q); // nil: nothing
    EXPECT_EQ(Conn->QueryCount(), 1);

    // Setting t to null does not reach this copy, which keeps the old address. Freeing it must be
    // decided by the list alone, as the object is gone.
    TZelTransaction *copy = t;
    Conn->FreeTransaction(t);
    EXPECT_EQ(t, nullptr);
    Conn->FreeTransaction(t);
    Conn->FreeTransaction(copy); // no longer remembered: nothing
    EXPECT_EQ(Conn->TransactionCount(), 1);

    // Disconnecting frees what is still remembered and leaves both lists empty.
    Conn->Close();
    // The second transaction and its query were still listed until Close.
    EXPECT_EQ(Conn->QueryCount(), 0);
    EXPECT_EQ(Conn->TransactionCount(), 0);
    EXPECT_FALSE(Conn->Connected());
}

// The update is run but never committed. Both another attachment and the same one must then read
// the old value, so nothing of it stays behind in the connection.
TEST_F(ZelConnectTest, FreeingAnActiveTransactionRollsItBack)
{
    TZelTransaction *t = Conn->NewTransaction(TZelTransaction::Writing);
    TZelQuery *q = Conn->NewQuery(t);
    q->SetSQL(QStringLiteral("update T set S = 'changed' where ID = 1"));
    q->ExecSQL();
    EXPECT_TRUE(t->Active());
    Conn->FreeQuery(q);
    Conn->FreeTransaction(t);
    EXPECT_EQ(textOf(Second(), 1), QStringLiteral("one"));
    EXPECT_EQ(textOf(*Conn, 1), QStringLiteral("one"));
}

TEST_F(ZelConnectTest, CommitMakesTheChangeVisibleToAnotherAttachment)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("update T set S = :S where ID = 1"));
    op.Query().ParamByName(QStringLiteral("S")).SetAsString(QStringLiteral("two"));
    op.Query().ExecSQL();
    // Still the old value, as the update is pending. The same call after Commit gives 'two',
    // because textOf starts a new transaction each time.
    EXPECT_EQ(textOf(Second(), 1), QStringLiteral("one"));
    op.Commit();
    EXPECT_FALSE(op.Transaction().Active());
    EXPECT_EQ(textOf(Second(), 1), QStringLiteral("two"));
}

// The refusal comes from the engine, as its message shows, when the statement is run.
TEST_F(ZelConnectTest, ReadingTransactionsRefuseWrites)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("update T set S = 'x' where ID = 1"));
    try {
        op.Query().ExecSQL();
        FAIL() << "a read-only transaction wrote";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("read-only"))) << e.what();
    }
}

TEST_F(ZelConnectTest, OtherModesTakeTheServersDefaultsAndTheConnectionsOwnOnlyReads)
{
    // A mode other than Reading and Writing still gives a transaction that may write.
    TZelDbOperation op(Conn.get(), 7);
    op.Query().SetSQL(QStringLiteral("update T set S = 'x' where ID = 1"));
    EXPECT_NO_THROW(op.Query().ExecSQL());

    // Uses the connection's own transaction, which reads but refuses the delete below.
    TZelQuery q(Conn.get(), Conn->DefaultTransaction());
    q.SetSQL(QStringLiteral("select S from T where ID = 1"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("one"));
    q.SetSQL(QStringLiteral("delete from T"));
    EXPECT_THROW(q.ExecSQL(), TZelDatabaseError);
}

// The first operation keeps its update uncommitted and so holds the row. It has to stay alive to
// the end of the test, or there would be no conflict to meet.
TEST_F(ZelConnectTest, WritingTransactionsFailAtOnceOnARowAnotherAttachmentHolds)
{
    TZelDbOperation holder(&Second(), TZelTransaction::Writing);
    holder.Query().SetSQL(QStringLiteral("update T set S = 'held' where ID = 1"));
    holder.Query().ExecSQL();

    TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
    op.Query().SetSQL(QStringLiteral("update T set S = 'mine' where ID = 1"));
    // The same operation goes on after this failure with another statement, so a conflict does not
    // spoil it.
    ZelExpectLockConflict([&] { op.Query().ExecSQL(); });
    // "for update with lock" on the held row fails the same way.
    op.Query().SetSQL(QStringLiteral("select * from T where ID = 1 for update with lock"));
    ZelExpectLockConflict([&] { op.Query().Open(); });
}

TEST_F(ZelConnectTest, CommittingClosesTheOpenResultAndTheQueryRunsAgain)
{
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select S from T"));
    op.Query().Open();
    EXPECT_TRUE(op.Query().IsOpen());
    op.Commit();
    // The result belongs to the transaction and closes with it, but the query keeps its SQL and
    // can be opened again.
    EXPECT_FALSE(op.Query().IsOpen());
    op.Query().Open(); // starts a new transaction
    EXPECT_EQ(op.Query().Fields(0).AsString(), QStringLiteral("one"));
}

} // namespace
