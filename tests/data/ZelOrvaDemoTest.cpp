/*
 * Creates the demo database in a temporary folder and opens each document from its current
 * revision, as a user of the demo would. For each one it compares the hash of the blank inside the
 * document with the hash stored in the database. Row counts then check the links between tables:
 * owners, revisions, equipment and employees.
 */
#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "database/ZelDbScripts.h"
#include "document/ZelBlank.h"
#include "document/ZelDocCore.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class DemoDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TZelTestDatabase::InitEngine();
        ZelCreateDemoDatabase(&conn, dir.filePath(QStringLiteral("Database/ORVA.FDB")), TZelTestDatabase::UserName(),
                              dir.filePath(QStringLiteral("ZelORVA.secrets")));
    }
    int Count(const QString &sql) { return ZelReadInteger(conn, sql); }

    // Members are destroyed in reverse order, so the connection goes first, while the folder with
    // its database file still exists.
    QTemporaryDir dir;
    TZelConnection conn;
};

} // namespace

TEST_F(DemoDb, EveryDemoDocumentOpensFromItsCurrentRevisionAndBelongsToAnObject)
{
    const TZelDBDocument docs(&conn, dir.filePath(QStringLiteral("Local")));
    TZelDbOperation op(&conn, TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select DOC_UK, DT_ID from DOC"));
    op.Query().Open();
    int documents = 0;
    for (; !op.Query().Eof(); op.Query().Next(), ++documents) {
        const qint64 key = op.Query().Fields(0).AsLargeInt();
        const QString type = op.Query().Fields(1).AsString();
        const qint64 file = docs.GetCurrentFile(key);
        // 0 means that the document has no current revision. The test stops here, since there
        // would be no file to load.
        ASSERT_NE(file, 0) << key;
        TZelDocCore doc;
        EXPECT_TRUE(docs.LoadDocument(type, doc, file));
        EXPECT_FALSE(doc.Blank().ID().isEmpty());
        // A process plan on the route card shows its operations.
        if (doc.Blank().ID() == QStringLiteral("МК-ДЕМО"))
            EXPECT_GE(doc.Records().size(), 5) << key;
        // The stored blank's hash is the program's own, so no lock asks for a newer blank.
        QString hash;
        // The stored hash is looked up by the id of the blank found inside the document, so this
        // also shows that the blank is known to the database.
        TZelDBBlank(&conn).GetBlankHash(doc.Blank().ID(), hash);
        EXPECT_EQ(hash, doc.Blank().Hash());
    }
    EXPECT_GE(documents, 6);
    // A negative REC_ID marks the object that owns the document. The query counts documents
    // without such a row, so 0 is the good result.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC d where not exists (select 1 from DOC_RECS_ITEMS_OBJ o "
                                   "where o.DOC_UK = d.DOC_UK and o.REC_ID < 0)")),
              0);
    EXPECT_GE(Count(QStringLiteral("select count(*) from DOC_FILES where ACTIVE_DT_BEG is not null")), 2);
    EXPECT_GE(Count(QStringLiteral("select count(*) from DOC_LINKS")), 2);
    EXPECT_GE(Count(QStringLiteral("select count(*) from EQUIPMENT")), 2);
    // Creating the database must leave no login row behind.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EMPLOYEES_LOGIN")), 0);
    // The join drops revisions whose employee does not exist, so equal counts mean that each
    // revision has a known author.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DOC_FILES f join EMPLOYEES e on e.EMP_UK = f.EMP_UK")),
              Count(QStringLiteral("select count(*) from DOC_FILES")));
}
