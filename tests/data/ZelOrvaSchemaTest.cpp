// The product schema's procedures and object triggers, on a small fixture of two attachments.
#include "kernel/ZelEvents.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMap>
#include <QThread>

namespace {

// Each test starts with one employee who has two roles, and with objects A, P and Q and documents
// D1 and D2. D1 belongs to A through record -1, names P in record 0 and D2 in record 1. The items
// say 'a' and 'd2' in lower case and must still find A and D2. P is linked to Q and can also be
// counted in М, at a ratio of 2.5.
class ProductSchema : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // Rows go in before the rows that refer to them. Keys are passed as NULL and given by the
        // database, so the tests look them up with Key instead of assuming numbers.
        Db->Run(QStringLiteral(
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'ivanov', 'Иванов');\n"
            "INSERT INTO ROLES (ROLE_ID) VALUES ('Р1');\nINSERT INTO ROLES (ROLE_ID) VALUES ('Р2');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'Р1' FROM EMPLOYEES;\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'Р2' FROM EMPLOYEES;\n"
            "INSERT INTO OBJ_TYPES (OT_ID, ORDER_) VALUES ('СБ', 1);\nINSERT INTO OBJ_TYPES (OT_ID, ORDER_) VALUES ('ДЕТ', 2);\n"
            "INSERT INTO DOC_TYPES (DT_ID, ORDER_) VALUES ('ТП', 1);\n"
            "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) VALUES (NULL, 'СБ', 'A', 'Сборка', 'ШТ');\n"
            "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) VALUES (NULL, 'ДЕТ', 'P', 'Деталь', 'ШТ');\n"
            "INSERT INTO OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) VALUES (NULL, 'ДЕТ', 'Q', 'Деталь 2', 'КГ');\n"
            "INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (NULL, 'ТП', 'D1', 'Документ 1');\n"
            "INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) VALUES (NULL, 'ТП', 'D2', 'Документ 2');\n"
            "INSERT INTO DOC_RECS_ITEMS (DOC_UK, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
            "  SELECT DOC_UK, -1, 0, 'a', '', 'СБ', 'OBJECT' FROM DOC WHERE DOC_ID = 'D1';\n"
            "INSERT INTO DOC_RECS_ITEMS (DOC_UK, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
            "  SELECT DOC_UK, 0, 0, 'P', '', 'ДЕТ', 'OBJECT' FROM DOC WHERE DOC_ID = 'D1';\n"
            "INSERT INTO DOC_RECS_ITEMS (DOC_UK, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
            "  SELECT DOC_UK, 1, 0, 'd2', '', 'ТП', 'DOCUMENT' FROM DOC WHERE DOC_ID = 'D1';\n"
            "INSERT INTO OBJ_LINKS (OBJ_UK, OBJ_UK_S, LINK_ID) SELECT P.OBJ_UK, Q.OBJ_UK, 'Л' FROM OBJ P, OBJ Q "
            "  WHERE P.OBJ_ID = 'P' AND Q.OBJ_ID = 'Q';\n"
            "INSERT INTO OBJ_OKEI (OBJ_UK, OKEI_ID, OKEI_RATIO) SELECT OBJ_UK, 'М', 2.5 FROM OBJ WHERE OBJ_ID = 'P';\n"
            "INSERT INTO ATTRS (ATTR_ID) VALUES ('МАРКА');\nINSERT INTO ATTRS (ATTR_ID) VALUES ('ЛИТЕРА');\n"
            "INSERT INTO OBJ_TYPES_ATTRS (OT_ID, ATTR_ID) VALUES ('ДЕТ', 'МАРКА');\n"
            "INSERT INTO DOC_TYPES_ATTRS (DT_ID, ATTR_ID) VALUES ('ТП', 'ЛИТЕРА');\n"
            "COMMIT;\n"));
    }
    void Exec(TZelConnection &c, const QString &sql) { ZelExecSql(c, sql); }
    // Ties the attachment to the employee, which is what the rights and lock triggers go by. The
    // select gives one row per employee, so it relies on the fixture having just one.
    static void Login(TZelConnection &c)
    {
        TZelDbOperation op(&c, TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) select null, EMP_UK from EMPLOYEES"));
        op.Query().ExecSQL();
        op.Commit();
    }
    // Every row of a reading statement, its columns joined by "|".
    QStringList Rows(const QString &sql, TZelConnection *c = nullptr)
    {
        // Without a connection the first attachment is used. This matters for statements whose
        // result depends on who is logged in.
        TZelDbOperation op(c ? c : Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        QStringList rows;
        for (; !op.Query().Eof(); op.Query().Next()) {
            QStringList row;
            for (int i = 0; i < op.Query().FieldCount(); ++i)
                row << op.Query().Fields(i).AsString();
            rows << row.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The table OBJ uses the columns OBJ_UK and OBJ_ID, and another name gets the DOC ones. The id
    // is put straight into the statement, so it must not contain a quote. If no row is found,
    // value(0) gives an empty string.
    QString Key(const QString &table, const QString &id)
    {
        const QString kind = table == QStringLiteral("OBJ") ? QStringLiteral("OBJ") : QStringLiteral("DOC");
        return Rows(QStringLiteral("select %1_UK from %2 where %1_ID = '%3'").arg(kind, table, id)).value(0);
    }
};

} // namespace

TEST_F(ProductSchema, OwnerLinkAndParentProceduresFollowTheRecordItems)
{
    const QString d1 = Key(QStringLiteral("DOC"), QStringLiteral("D1"));
    const QString d2 = Key(QStringLiteral("DOC"), QStringLiteral("D2"));
    const QString a = Key(QStringLiteral("OBJ"), QStringLiteral("A"));
    const QString p = Key(QStringLiteral("OBJ"), QStringLiteral("P"));
    // A statement with the rows it must return. An empty list stands for no rows, which is not the
    // same as one row holding 0.
    struct TCase
    {
        QString Sql;
        QStringList Rows;
    };
    // GET_PE_PARENT_OBJ hands its argument back as EVENTCOUNT: 5 gives one row for A and D1, and 0
    // gives none. For CHK_OBJ_OKEI_ID_BY_PARAM the object's own unit ШТ has the ratio 1 and the
    // extra unit М has 2.5, while a unit the object lacks or an unknown object gives no row. The
    // id ' p ' finds P, so blanks and case do not matter. D1 names two objects, in records -1 and
    // 0, hence two rows in the last case.
    const QList<TCase> cases = {
        {QStringLiteral("select OBJ_ID from GET_DOC_OWNER_OBJ(%1)").arg(d1), {QStringLiteral("A")}},
        {QStringLiteral("select OBJ_ID from GET_DOC_OWNER_OBJ(%1)").arg(d2), {}},
        {QStringLiteral("select DOC_ID, IS_DELETED from GET_OBJ_OWNER_DOC(%1)").arg(p), {QStringLiteral("D1|0")}},
        {QStringLiteral("select DOC_ID from GET_OBJ_OWNER_DOC(%1)").arg(a), {}}, // owning is not naming
        {QStringLiteral("select DOC_ID from GET_DOC_OWNER_DOC(%1)").arg(d2), {QStringLiteral("D1")}},
        {QStringLiteral("select OBJ_ID, OT_ID from GET_OBJ_LINKS(%1, 'Л')").arg(p), {QStringLiteral("Q|ДЕТ")}},
        {QStringLiteral("select OBJ_ID from GET_OBJ_LINKS(%1, 'ДРУГАЯ')").arg(p), {}},
        {QStringLiteral("select EVENTCOUNT, OBJ_UK, OT_ID, DOC_UK, DT_ID from GET_PE_PARENT_OBJ(5)"),
         {QStringLiteral("5|%1|СБ|%2|ТП").arg(a, d1)}},
        {QStringLiteral("select count(*) from GET_PE_PARENT_OBJ(0)"), {QStringLiteral("0")}},
        {QStringLiteral("select OKEI_RATIO from CHK_OBJ_OKEI_ID_BY_PARAM(' p ', '', upper('шт'))"), {QStringLiteral("1")}},
        {QStringLiteral("select OKEI_RATIO from CHK_OBJ_OKEI_ID_BY_PARAM('P', '', upper('м'))"), {QStringLiteral("2.5")}},
        {QStringLiteral("select OKEI_RATIO from CHK_OBJ_OKEI_ID_BY_PARAM('P', '', 'Л')"), {}},
        {QStringLiteral("select OKEI_RATIO from CHK_OBJ_OKEI_ID_BY_PARAM('НЕТ', '', 'ШТ')"), {}},
        {QStringLiteral("select DOC_UK_SUB from DOC_RECS_ITEMS_DOC"), {d2}},
        {QStringLiteral("select DT_ID from DOC_RECS_ITEMS_OBJ order by REC_ID"), {QStringLiteral("ТП"), QStringLiteral("ТП")}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Rows(c.Sql), c.Rows) << qPrintable(c.Sql);
}

TEST_F(ProductSchema, AttributeRightsAreOneRowPerAttributeWhateverTheRoles)
{
    // МАРКА is granted to both roles of the one employee, so a plain join over the roles would
    // return it twice. ЛИТЕРА is granted to the second role alone and must not be missed.
    Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('ДЕТ', 'МАРКА', 'Р1');\n"
                           "INSERT INTO OBJ_TYPES_ATTRS_RIGHTS (OT_ID, ATTR_ID, ROLE_ID) VALUES ('ДЕТ', 'МАРКА', 'Р2');\n"
                           "INSERT INTO DOC_TYPES_ATTRS_RIGHTS (DT_ID, ATTR_ID, ROLE_ID) VALUES ('ТП', 'ЛИТЕРА', 'Р2');\n"
                           "COMMIT;\n"));
    EXPECT_TRUE(Rows(QStringLiteral("select * from GET_OBJ_TYPES_ATTRS_RIGHTS")).isEmpty()); // not logged in
    // The same query gave nothing before this call: the roles are found through the login of the
    // attachment.
    Login(*Conn);
    EXPECT_EQ(Rows(QStringLiteral("select * from GET_OBJ_TYPES_ATTRS_RIGHTS")), QStringList{QStringLiteral("ДЕТ|МАРКА")});
    EXPECT_EQ(Rows(QStringLiteral("select * from GET_DOC_TYPES_ATTRS_RIGHTS")), QStringList{QStringLiteral("ТП|ЛИТЕРА")});
}

TEST_F(ProductSchema, MoveProceduresSwapTwoNeighbours)
{
    // Two rows of each kind are enough, since a swap then turns the list round. ORDER_ is not
    // given, so it follows from the order of the inserts. The one statement for EQUIPMENT makes
    // two rows, one for P and one for Q.
    Db->Run(QStringLiteral(
        "INSERT INTO REF_DEP (DEP_ID) VALUES ('Д1');\nINSERT INTO REF_DEP (DEP_ID) VALUES ('Д2');\n"
        "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS) VALUES ('Д1', 'У1');\nINSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS) VALUES ('Д1', 'У2');\n"
        "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID) VALUES (NULL, 'Д1', 'У1', 'W1');\n"
        "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID) VALUES (NULL, 'Д1', 'У1', 'W2');\n"
        "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK) SELECT NULL, W.WCR_UK, O.OBJ_UK FROM WORKCENTER W, OBJ O "
        "  WHERE W.WCR_ID = 'W1' AND O.OBJ_ID IN ('P', 'Q');\n"
        "COMMIT;\n"));
    // The inventory numbers were passed as NULL and come from the database, so they are read back
    // here. The size is checked next because both elements are used by index.
    const QStringList inv = Rows(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_"));
    ASSERT_EQ(inv.size(), 2);
    const QStringList wcr = Rows(QStringLiteral("select WCR_UK from WORKCENTER order by ORDER_"));
    Exec(*Conn, QStringLiteral("execute procedure MOV_DEP('Д2', 'Д1')"));
    Exec(*Conn, QStringLiteral("execute procedure MOV_DEP_PIECE('Д1', 'У2', 'У1')"));
    // Work centre keys are numbers and stand without quotes, whereas an inventory number is text
    // and is quoted below.
    Exec(*Conn, QStringLiteral("execute procedure MOV_WCR(%1, %2)").arg(wcr[1], wcr[0]));
    Exec(*Conn, QStringLiteral("execute procedure MOV_WCR_OBJ('%1', '%2')").arg(inv[1], inv[0]));
    EXPECT_EQ(Rows(QStringLiteral("select DEP_ID from REF_DEP order by ORDER_")), (QStringList{QStringLiteral("Д2"), QStringLiteral("Д1")}));
    EXPECT_EQ(Rows(QStringLiteral("select DEP_PCS from REF_DEP_PIECE order by ORDER_")),
              (QStringList{QStringLiteral("У2"), QStringLiteral("У1")}));
    EXPECT_EQ(Rows(QStringLiteral("select WCR_ID from WORKCENTER order by ORDER_")), (QStringList{QStringLiteral("W2"), QStringLiteral("W1")}));
    EXPECT_EQ(Rows(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), (QStringList{inv[1], inv[0]}));
    // A changed inventory number is never handed out again.
    Exec(*Conn, QStringLiteral("update EQUIPMENT set INV_NO = '3' where INV_NO = '%1'").arg(inv[0]));
    // One of the two pieces now carries the number 3, which a plain count would give to the third
    // piece. Three different numbers in the end mean that the new one avoided it.
    Exec(*Conn, QStringLiteral("insert into EQUIPMENT (INV_NO, WCR_UK, OBJ_UK) select null, %1, OBJ_UK from OBJ where OBJ_ID = 'A'").arg(wcr[0]));
    EXPECT_EQ(Rows(QStringLiteral("select count(distinct INV_NO) from EQUIPMENT")), QStringList{QStringLiteral("3")});
    // A movement in a unit that no reference holds is refused.
    Db->Run(QStringLiteral("INSERT INTO REF_OKEI (OKEI_ID) VALUES ('ШТ');\nCOMMIT;\n"));
    // Both inserts come from this one text and differ in the unit alone, so the refusal can be put
    // down to the unit.
    const QString movement = QStringLiteral("insert into WAREHOUSE_DOCS (OBJ_UK, OKEI_ID, WH_MOVE_CNT_IN, WH_MOVE_PRICE) "
                                            "select OBJ_UK, '%1', 1, 2.5 from OBJ where OBJ_ID = 'P'");
    Exec(*Conn, movement.arg(QStringLiteral("ШТ")));
    EXPECT_THROW(Exec(*Conn, movement.arg(QStringLiteral("НЕТ"))), TZelDatabaseError);
    // One row is left, the movement in ШТ. The insert gave neither the object's type nor the date,
    // so both were filled in by the database.
    EXPECT_EQ(Rows(QStringLiteral("select OT_ID, WH_MOVE_DT is not null from WAREHOUSE_DOCS")), QStringList{QStringLiteral("ДЕТ|1")});
}

TEST_F(ProductSchema, ObjectTriggersPostOneEventPerRowAndFillWhoAndWhen)
{
    // The login comes after the fixture's objects were made, so they have no creator, while the
    // changes below have a known employee.
    Login(*Conn);
    // The monitor listens on the second attachment while the changes are made on the first, as
    // with two running copies of the program.
    TZelEventMonitor monitor(&Second(), {QStringLiteral("OBJ_AI"), QStringLiteral("OBJ_AU"), QStringLiteral("OBJ_AD"),
                                         QStringLiteral("OBJ_DEL"), QStringLiteral("OBJ_RESTORE"), QStringLiteral("OBJ_EDIT"),
                                         QStringLiteral("OBJ_DOC"), QStringLiteral("LINKS")});
    // Counts are added up per name, because one alert may report several events at once.
    QMap<QString, int> got;
    QObject::connect(&monitor, &TZelEventMonitor::EventAlert, [&](const QString &name, int count) { got[name] += count; });
    monitor.Register();
    QCoreApplication::processEvents();
    // P and Q are each updated twice within one transaction. That makes four row updates, but
    // OBJ_AU is expected twice, once for each row.
    Db->Run(QStringLiteral("UPDATE OBJ SET OBJ_NAME = OBJ_NAME || '!' WHERE OT_ID = 'ДЕТ';\n"
                           "UPDATE OBJ SET OBJ_NAME = OBJ_NAME || '?' WHERE OT_ID = 'ДЕТ';\nCOMMIT;\n")); // 2 rows, twice
    // Setting and clearing IS_DELETED reports OBJ_DEL and OBJ_RESTORE. Neither adds to OBJ_AU,
    // which stays at 2.
    Exec(*Conn, QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_ID = 'A'"));
    Exec(*Conn, QStringLiteral("update OBJ set IS_DELETED = 0 where OBJ_ID = 'A'"));
    Exec(*Conn, QStringLiteral("insert into OBJ (OBJ_UK, OT_ID, OBJ_ID) values (null, 'ДЕТ', 'NEW')"));
    // Taking a lock and giving it back each post OBJ_EDIT, which makes the expected 2.
    Exec(*Conn, QStringLiteral("insert into OBJ_EDIT (OBJ_UK) select OBJ_UK from OBJ where OBJ_ID = 'NEW'"));
    Exec(*Conn, QStringLiteral("delete from OBJ_EDIT"));
    Exec(*Conn, QStringLiteral("delete from OBJ_LINKS"));
    Exec(*Conn, QStringLiteral("delete from DOC_RECS_ITEMS where REC_ID = -1"));
    Exec(*Conn, QStringLiteral("delete from OBJ where OBJ_ID = 'NEW'"));
    QElapsedTimer t;
    t.start();
    // Events arrive some time after the commit, so the loop waits until eight different names have
    // been seen or 20 seconds have passed. It counts names and not events.
    while (got.size() < 8 && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    // One more round picks up late events, so a surplus one shows as a wrong count.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    const QMap<QString, int> expected = {{QStringLiteral("OBJ_AI"), 1}, {QStringLiteral("OBJ_AU"), 2},
                                         {QStringLiteral("OBJ_DEL"), 1}, {QStringLiteral("OBJ_RESTORE"), 1},
                                         {QStringLiteral("OBJ_EDIT"), 2}, {QStringLiteral("LINKS"), 1},
                                         {QStringLiteral("OBJ_DOC"), 1}, {QStringLiteral("OBJ_AD"), 1}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from OBJ o join EMPLOYEES e on e.EMP_UK = o.EMP_UK_CREATE "
                                  "where o.OBJ_ID = 'A' or o.DT_UPDATE is null")),
              QStringList{QStringLiteral("0")}); // made before the login, so no creator
    // A, P and Q remain, as NEW was deleted above. All three must carry both dates.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from OBJ where DT_CREATE is not null and DT_UPDATE is not null")),
              QStringList{QStringLiteral("3")});
}

TEST_F(ProductSchema, ObjectLocksAreSingleAndGuardedLikeDocumentLocks)
{
    Login(*Conn);
    const QString p = Key(QStringLiteral("OBJ"), QStringLiteral("P"));
    // The insert passes a made-up attachment and employee. If the trigger kept them, one user
    // could take a lock in the name of another.
    Exec(*Conn, QStringLiteral("insert into OBJ_EDIT (OBJ_UK, MON_ATTACH, EMP_UK) values (%1, 12345, 777)").arg(p));
    // Whatever was passed, the holder is this attachment and its employee.
    EXPECT_EQ(Rows(QStringLiteral("select MON_ATTACH = current_connection, OT_ID, EMP_UK = (select EMP_UK from EMPLOYEES) "
                                  "from OBJ_EDIT")),
              QStringList{QStringLiteral("1|ДЕТ|1")});
    // The message is part of the check, so the exception is caught here: it has to name the
    // employee who holds the lock, so that the second user knows whom to ask.
    try {
        Exec(Second(), QStringLiteral("insert into OBJ_EDIT (OBJ_UK) values (%1)").arg(p));
        ADD_FAILURE() << "a second object lock was taken";
    } catch (const TZelDatabaseError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Иванов"))) << e.what();
    }
    // An attachment that does not hold the lock cannot remove it. The same statement succeeds on
    // the next line for the holder.
    EXPECT_THROW(Exec(Second(), QStringLiteral("delete from OBJ_EDIT")), TZelDatabaseError);
    Exec(*Conn, QStringLiteral("delete from OBJ_EDIT"));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from OBJ_EDIT")), QStringList{QStringLiteral("0")});
}

TEST_F(ProductSchema, TheDatabaseDigestEqualsMd5AcrossBlockAndChunkBoundaries)
{
    // MD5 works on blocks of 64 bytes and adds at least 9 bytes at the end. So 55 bytes still fit
    // one block and 56 need a second, and 119 and 120 are the same border one block later. The
    // sizes around 32000, and its double, test the borders between chunks.
    for (int size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 31999, 32000, 32001, 64000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // 131 is odd, so 256 bytes in a row take 256 different values. Adding the size makes each
        // input start with another byte.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) & 0xFF); // every byte value, the high ones included
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        // Subtype 0 is a binary blob, so no character set conversion touches the bytes.
        // rdb$database has a single row and so yields one digest.
        op.Query().SetSQL(QStringLiteral("select ZEL_MD5(cast(:B as blob sub_type 0)) from rdb$database"));
        // At size 0 this is an empty blob, for which the digest of no bytes is expected and not
        // NULL.
        op.Query().ParamByName(QStringLiteral("B")).SetAsBlob(bytes);
        op.Query().Open();
        // The database writes the digest in upper case, while toHex gives lower case letters.
        EXPECT_EQ(op.Query().Fields(0).AsString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper()))
            << size;
    }
}
