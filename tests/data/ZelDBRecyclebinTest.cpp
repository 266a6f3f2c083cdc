/*
 * Runs the recycle bin's restore-all and empty operations against a real test database and reads
 * the outcome back with SQL. The fixture seeds types, rights, documents and objects, logs in and
 * loads a TZelOrva tree, but leaves it to each test to publish that tree through the global
 * OrvaRoot. Both bin operations depend on that pointer and act only on types the employee may
 * edit. A separate test needs no database and checks the item descriptor's variant getters. The
 * last test starts peer processes that try to destroy items this process has just restored.
 */
#include "ZelDataFixture.h"
#include "ZelDataPeer.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBRecyclebin.h"
#include "data/ZelOrvaItem.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"

namespace {

// Types the employee may edit (ТП, ДЕТ) and may only view (ЧЖ, ЧУЖ), each with two items in
// the bin and one outside it; keys above 2^31.
class Bin : public TZelDataKernelTest
{
protected:
    void SetUp() override
    {
        TZelDataKernelTest::SetUp();
        // Both sequences restart far above 2^31 = 2147483648 before any item is added, so a key
        // squeezed into 32 bits on its way through the code would make the tests below fail. The
        // view-only types get a rights row without RIGHT_EDIT.
        Run("INSERT INTO ROLES (ROLE_ID, ROLE_NAM) VALUES ('ТЕХ', 'Технолог');\n"
            "INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'ТЕХ' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Техпроцесс', 1);\n"
            "INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ЧЖ', 'Чертёж', 2);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('ДЕТ', 'Деталь', 1);\n"
            "INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('ЧУЖ', 'Чужое', 2);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ТП', 'ТЕХ', 1, 1);\n"
            "INSERT INTO DOC_TYPES_RIGHTS (DT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧЖ', 'ТЕХ', 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW, RIGHT_EDIT) VALUES ('ДЕТ', 'ТЕХ', 1, 1);\n"
            "INSERT INTO OBJ_TYPES_RIGHTS (OT_ID, ROLE_ID, RIGHT_VIEW) VALUES ('ЧУЖ', 'ТЕХ', 1);\n"
            "ALTER SEQUENCE SEQ_DOC RESTART WITH 3000000000;\n"
            "ALTER SEQUENCE SEQ_OBJ RESTART WITH 4000000000;\n");
        Login();
        const TZelDBDocument docs(Conn());
        const TZelDBObject objs(Conn());
        for (const char *type : {"ТП", "ЧЖ"})
            for (int i = 0; i < 3; ++i) {
                const qint64 key = docs.AddDocument(QStringLiteral("Д-%1").arg(i), QString::fromUtf8(type), QStringLiteral("Документ"));
                // Items 0 and 1 go into the bin and item 2 stays out, so each type starts as "3
                // rows, 2 deleted", the text the tests compare with.
                if (i < 2)
                    docs.MarkDeleted(key);
            }
        for (const char *type : {"ДЕТ", "ЧУЖ"})
            for (int i = 0; i < 3; ++i) {
                const qint64 key = objs.AddObject(QString::fromUtf8(type), QStringLiteral("О-%1-%2").arg(QString::fromUtf8(type)).arg(i),
                                                  QStringLiteral("Объект"), QStringLiteral("ШТ"), 0, QString());
                if (i < 2)
                    objs.MarkDeleted(key);
            }
        // Loaded after the rows above are in place. OrvaRoot is deliberately not set here, because
        // the first test needs the state without a published root.
        root = std::make_unique<TZelOrva>();
        root->LoadAll();
    }
    void TearDown() override
    {
        // The global is cleared before the tree is freed, so it never points at a destroyed object
        // and does not carry over into the next test.
        OrvaRoot = nullptr;
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    // Summarises one type as text. The table name also picks the column prefixes: "DOC" gives
    // DOC_UK and DT_ID, and any other name gives OBJ_UK and OT_ID. InBin("DOC", "ТП") thus filters
    // DOC by DT_ID, and the sum of the IS_DELETED flags is the number of items in the bin.
    QString InBin(const char *table, const char *type) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select count(*), sum(IS_DELETED), min(%1_UK) from %2 where %3_ID = :T")
                              .arg(QLatin1String(table) == QLatin1String("DOC") ? QStringLiteral("DOC") : QStringLiteral("OBJ"),
                                   QLatin1String(table),
                                   QLatin1String(table) == QLatin1String("DOC") ? QStringLiteral("DT") : QStringLiteral("OT")));
        op.Query().ParamByName(QStringLiteral("T")).SetAsString(QString::fromUtf8(type));
        op.Query().Open();
        return QStringLiteral("%1 rows, %2 deleted").arg(op.Query().Fields(0).AsInteger()).arg(op.Query().Fields(1).AsInteger());
    }
    // Reads the first column as 64 bits, since the fixture's keys do not fit a 32-bit integer.
    // There is no check for an empty result; the callers ask for min(...), which yields a row even
    // when nothing matches.
    qint64 ZelReadLarge(const QString &sql) const
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        return op.Query().Fields(0).AsLargeInt();
    }
    // Owns the tree; OrvaRoot only borrows it while a test runs.
    std::unique_ptr<TZelOrva> root;
};

} // namespace

// The tree is loaded but not published, so both operations return false and the two deleted
// documents keep their flag.
TEST_F(Bin, NothingHappensBeforeTheRootExists)
{
    const TZelDBRecyclebin bin(Conn());
    EXPECT_FALSE(bin.EmptyRecycleBin());
    EXPECT_FALSE(bin.RestoreAll());
    EXPECT_EQ(InBin("DOC", "ТП"), QStringLiteral("3 rows, 2 deleted"));
}

TEST_F(Bin, RestoreAllThenEmptyTouchesOnlyEditableTypes)
{
    OrvaRoot = root.get();
    const TZelDBRecyclebin bin(Conn());
    EXPECT_TRUE(bin.RestoreAll());
    EXPECT_EQ(InBin("DOC", "ТП"), QStringLiteral("3 rows, 0 deleted"));
    EXPECT_EQ(InBin("OBJ", "ДЕТ"), QStringLiteral("3 rows, 0 deleted"));
    // The view-only types keep their two deleted rows although RestoreAll returned true: types
    // without the edit right are passed over, not reported as a failure.
    EXPECT_EQ(InBin("DOC", "ЧЖ"), QStringLiteral("3 rows, 2 deleted"));
    EXPECT_EQ(InBin("OBJ", "ЧУЖ"), QStringLiteral("3 rows, 2 deleted"));

    // Back into the bin, then emptied for good.
    const TZelDBDocument docs(Conn());
    const TZelDBObject objs(Conn());
    // The smallest key belongs to the first item SetUp added, which is of an editable type (ТП
    // here, ДЕТ for the object), so emptying the bin is allowed to remove it.
    const qint64 doc = ZelReadLarge(QStringLiteral("select min(DOC_UK) from DOC"));
    const qint64 obj = ZelReadLarge(QStringLiteral("select min(OBJ_UK) from OBJ"));
    EXPECT_GT(doc, qint64(1) << 31);
    EXPECT_GT(obj, qint64(1) << 31);
    docs.MarkDeleted(doc);
    objs.MarkDeleted(obj);
    EXPECT_TRUE(bin.EmptyRecycleBin());
    // Three rows less the one put back into the bin leaves two. The documents restored earlier are
    // no longer flagged and so survive.
    EXPECT_EQ(InBin("DOC", "ТП"), QStringLiteral("2 rows, 0 deleted"));
    EXPECT_EQ(InBin("OBJ", "ДЕТ"), QStringLiteral("2 rows, 0 deleted"));
    EXPECT_EQ(InBin("DOC", "ЧЖ"), QStringLiteral("3 rows, 2 deleted"));
    EXPECT_EQ(InBin("OBJ", "ЧУЖ"), QStringLiteral("3 rows, 2 deleted"));
    EXPECT_EQ(ZelReadInteger(*Conn(), QStringLiteral("select count(*) from DOC where DOC_UK = %1").arg(doc)), 0);
    EXPECT_EQ(ZelReadInteger(*Conn(), QStringLiteral("select count(*) from OBJ where OBJ_UK = %1").arg(obj)), 0);
    // An empty bin empties without error.
    EXPECT_TRUE(bin.EmptyRecycleBin(*root->GetTypes()));
}

TEST(OrvaItem, TheDescriptorHandsItsSnapshotToPluginsWithWholeKeys)
{
    struct Case { const char *typeId; int64_t uk; int64_t fileUk; int32_t kind; };
    // Cut to 32 bits, the first case's keys would turn into 3 and 1, so the comparisons below
    // catch any narrowing inside the descriptor.
    for (const Case &c : {Case{"ТП", (int64_t(1) << 40) + 3, (int64_t(1) << 33) + 1, zokDocument},
                          Case{"", 5, 0, zokObject}}) {
        TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind(c.kind), c.uk, c.fileUk, QString::fromUtf8(c.typeId)}));
        TZelVariant v = ZelVariantEmpty();
        ASSERT_EQ(item->GetUK(&v), ZEL_S_OK);
        EXPECT_EQ(v.Type, zvInt64);
        EXPECT_EQ(v.Int64, c.uk);
        ASSERT_EQ(item->GetFileUK(&v), ZEL_S_OK);
        EXPECT_EQ(v.Type, zvInt64); // 0 is a number, not an empty variant
        EXPECT_EQ(v.Int64, c.fileUk);
        ASSERT_EQ(item->GetKind(&v), ZEL_S_OK);
        EXPECT_EQ(v.Type, zvInt32);
        EXPECT_EQ(v.Int32, c.kind);
        ASSERT_EQ(item->GetTypeId(&v), ZEL_S_OK);
        EXPECT_EQ(v.Type, zvText);
        EXPECT_EQ(ZelVariantToQVariant(v).toString(), QString::fromUtf8(c.typeId));
        // The text variant is cleared after its last use; the numbers before it were simply
        // overwritten by the next getter.
        ZelVariantClear(v);
        // A null output pointer is answered with a failure code instead of being written through.
        EXPECT_EQ(item->GetUK(nullptr), ZEL_E_FAIL);
        void *same = nullptr;
        ASSERT_EQ(item->QueryInterface(IZelOrvaItem::IID, &same), ZEL_S_OK);
        // A successful QueryInterface hands out a reference of its own, which has to be released
        // here or the item would leak.
        static_cast<IZelOrvaItem *>(same)->Release();
    }
}

// Restore-all in this copy while another copy still lists the items in its bin: its destroy
// of each is refused, and nothing of the restored items is lost.
TEST_F(Bin, ADestroyFromAnotherCopysStaleBinAfterRestoreAllIsRefusedAndLosesNothing)
{
    OrvaRoot = root.get();
    QList<qint64> docs;
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        // The keys are collected before the restore, because afterwards no row would match
        // IS_DELETED = 1. The object's key is read early for the same reason.
        op.Query().SetSQL(QStringLiteral("select DOC_UK from DOC where DT_ID = 'ТП' and IS_DELETED = 1"));
        for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
            docs << op.Query().Fields(0).AsLargeInt();
    }
    ASSERT_EQ(docs.size(), 2);
    for (const qint64 key : docs)
        for (int revision = 0; revision < 2; ++revision) {
            // Each file is committed in its own transaction, so the peer processes, which have
            // their own connections, can see it.
            TZelDbOperation op(Conn(), TZelTransaction::Writing);
            op.Query().SetSQL(QStringLiteral("insert into DOC_FILES (DOC_UK, VERSION, REVISION) values (:DOC_UK, 0, :REVISION) "
                                             "returning FILE_UK"));
            op.Query().ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(key);
            op.Query().ParamByName(QStringLiteral("REVISION")).SetAsInteger(revision);
            op.Query().Open();
            const qint64 file = op.Query().Fields(0).AsLargeInt();
            // The generated FILE_UK is copied out before the query is closed and reused for the
            // blob row that refers to it.
            op.Query().Close();
            op.Query().SetSQL(QStringLiteral("insert into DOC_FILES_BLOB (FILE_UK, DOC_FILE) values (:FILE_UK, :DOC_FILE)"));
            op.Query().ParamByName(QStringLiteral("FILE_UK")).SetAsLargeInt(file);
            op.Query().ParamByName(QStringLiteral("DOC_FILE")).SetAsBlob(QByteArray("PK\x03\x04"));
            op.Query().ExecSQL();
            op.Commit();
        }
    const qint64 object = ZelReadLarge(QStringLiteral("select min(OBJ_UK) from OBJ where OT_ID = 'ДЕТ' and IS_DELETED = 1"));
    std::vector<std::unique_ptr<TZelDataPeer>> peers;
    // Starts a peer that will destroy one item and waits for its READY line, so every peer is
    // running before the restore. The kind is 2 for document keys and 1 for the object key.
    auto start = [&](qint64 key, int kind) {
        peers.push_back(std::make_unique<TZelDataPeer>(
            QStringLiteral(ZEL_DATA_PEER), QStringList{QStringLiteral("destroy"), Conn()->DatabaseName(), QString::number(key),
                                                       QString::number(kind), QStringLiteral("ivanov")}));
        EXPECT_EQ(peers.back()->ReadLine(), QStringLiteral("READY"));
    };
    for (const qint64 key : docs)
        start(key, 2);
    start(object, 1);

    // Fatal on failure, since refusals after a failed restore would prove nothing.
    ASSERT_TRUE(TZelDBRecyclebin(Conn()).RestoreAll());
    for (auto &peer : peers) {
        peer->Go();
        const QString answer = peer->ReadLine();
        // The reason is checked along with the refusal, so a peer that fails for some other cause
        // does not pass.
        EXPECT_TRUE(answer.startsWith(QStringLiteral("REFUSED ")) && answer.contains(QStringLiteral("не находится в корзине")))
            << qPrintable(answer);
        EXPECT_TRUE(peer->Finish());
    }
    EXPECT_EQ(InBin("DOC", "ТП"), QStringLiteral("3 rows, 0 deleted"));
    EXPECT_EQ(InBin("OBJ", "ДЕТ"), QStringLiteral("3 rows, 0 deleted"));
    // Two documents with two revisions each make 4. The join counts a file only if its blob is
    // still there too.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES f join DOC_FILES_BLOB b on b.FILE_UK = f.FILE_UK")), 4);
}
