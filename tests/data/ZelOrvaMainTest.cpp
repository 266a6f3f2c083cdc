/*
 * Checks how the data root joins the product kernel: it reads the transform schemes, comes to life
 * in AfterInit and goes away with the kernel. The scheme tests fill the table first and then load
 * it, with or without a root of their own. The kernel tests set both hooks before AfterInit,
 * because the kernel calls through them, and then look at the global OrvaRoot. The last test
 * checks that the start clears a lock row and a working file left by a killed process.
 */
#include "data/ZelOrvaMain.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"

#include "ZelDataFixture.h"
#include "document/ZelBlank.h"
#include "foundation/ZelRibbon.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The ids go into the XML as they are, so they must not contain characters that have a meaning
// there.
QByteArray Scheme(const char *from, const char *to)
{
    return QByteArray("<TransformScheme><Blank><From><ID Value=\"") + from + "\"/></From><To><ID Value=\"" + to +
           "\"/></To></Blank></TransformScheme>";
}

// A product kernel connected to a fresh database in its program folder.
class DataRoot : public TZelDataKernelTest
{
protected:
    // The root is released before the base class takes the fixture down, because it works on the
    // kernel's connection.
    void TearDown() override
    {
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    // The key is passed as null and left to the database. An invalid QVariant makes a row without
    // a scheme file.
    void AddScheme(const QVariant &file)
    {
        TZelDbOperation op(kernel->Connection(), TZelTransaction::Writing);
        op.Query().SetSQL(QStringLiteral("insert into TRANSFORM_SCHEMES (SCHEME_ID, SCHEME_FILE) values (null, :SCHEME_FILE)"));
        op.Query().ParamByName(QStringLiteral("SCHEME_FILE")).SetValue(file);
        op.Query().ExecSQL();
        op.Commit();
    }

    std::unique_ptr<TZelOrva> root;
};

// Adds just a caption and CreateSame to the base class, so loading it shows one status text and
// needs no table.
class TNamedCache : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    QString GetCaption() const override { return QStringLiteral("Загрузка типов объектов"); }
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TNamedCache(owner); }
};

} // namespace

TEST_F(DataRoot, WithoutSchemesTheSetStaysEmpty)
{
    // The table is not empty here: it has one row whose file is NULL, and that must count as no
    // scheme at all.
    AddScheme(QVariant());
    TZelBlankTransforms transforms;
    EXPECT_FALSE(TZelDB::LoadTransformSchemes(transforms));
    EXPECT_EQ(transforms.Count(), 0);
}

TEST_F(DataRoot, AnUnreadableSchemeIsLeftOutAndTheOthersLoadInOrder)
{
    AddScheme(Scheme("a", "b"));
    AddScheme(QByteArray("this is <not xml"));
    AddScheme(QVariant());
    AddScheme(Scheme("c", "d"));
    // The root is made without the product caches, so the one status text expected below is that
    // of the cache registered next.
    root = std::make_unique<TZelOrva>(nullptr, false);
    root->RegisterClass<TNamedCache>();
    root->LoadAll();
    TZelBlankTransforms *transforms = root->BlankTransforms();
    // Of the four rows, the second is not XML and the third has no file. The first and the fourth
    // remain, at indexes 0 and 1.
    ASSERT_EQ(transforms->Count(), 2);
    EXPECT_EQ(transforms->Items(0)->From(), QStringList{QStringLiteral("a")});
    // The stored source id is a lower case c, so the search by C shows that case does not matter
    // there.
    EXPECT_NE(transforms->FindScheme(QStringLiteral("C"), QStringLiteral("d")), nullptr);
    // A scheme that cannot be read is passed over without a message box.
    EXPECT_TRUE(ui->boxes.isEmpty());
    // The caches name themselves on the start window as they load.
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Загрузка типов объектов")});
}

TEST_F(DataRoot, ProductKernelMakesTheRootAfterTheLoginAndFreesItFirst)
{
    kernel->Hooks.CreateDataLayer = ZelOrvaCreateRoot;
    kernel->Hooks.FreeDataLayer = ZelOrvaFreeRoot;
    ASSERT_TRUE(OrvaRoot.isNull());
    TZelStartResult result = zsrContinue;
    kernel->AfterInit(result); // the login fails (no employee), the root comes anyway
    EXPECT_EQ(kernel->Errors().back().Proc, QStringLiteral("Kernel.Login"));
    ASSERT_FALSE(OrvaRoot.isNull());
    // The application object is the parent, so Qt's ownership covers the root as well as the hook
    // that frees it.
    EXPECT_EQ(OrvaRoot->parent(), qApp);
    EXPECT_NE(OrvaRoot->DB(), nullptr);
    EXPECT_FALSE(TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanks"))); // no main window yet
    EXPECT_TRUE(TZelDB::GetServerTime().isValid());
    // The statement families reach the kernel's connection.
    ASSERT_NE(OrvaRoot->DB()->Document(), nullptr);
    // 0 is the answer for a document that does not exist.
    EXPECT_EQ(OrvaRoot->DB()->Document()->FindDocument(QStringLiteral("нет"), QStringLiteral("ТП")), 0);
    QString hash;
    OrvaRoot->DB()->Blank()->GetBlankHash(QStringLiteral("нет"), hash);
    // A blank that is not stored still gives a text of 32 characters, so its length does not tell
    // whether the blank exists.
    EXPECT_EQ(hash.size(), 32);
    // Dropping the kernel has to free the root through the hook, and OrvaRoot must then read as
    // null and not keep the old address.
    kernel.reset();
    EXPECT_TRUE(OrvaRoot.isNull());
}

// A copy that died left a lock row and a working file: the data layer's start removes both.
TEST_F(DataRoot, TheStartRemovesWhatACopyThatDiedLeftBehind)
{
    // It takes a second process to leave a lock like this: killing it ends its attachment with no
    // chance to delete the row it committed.
    QProcess peer;
    peer.start(QStringLiteral(ZEL_DB_PEER),
               {QStringLiteral("keep"), kernel->Connection()->DatabaseName(),
                QStringLiteral("INSERT INTO DOC_TYPES (DT_ID, DT_NAME, ORDER_) VALUES ('ТП', 'Техпроцесс', 1);\n"
                               "INSERT INTO DOC (DOC_UK, DT_ID, DOC_ID) VALUES (NULL, 'ТП', 'Д-1');\n"
                               "INSERT INTO DOC_EDIT (DOC_UK) SELECT DOC_UK FROM DOC;\nCOMMIT;\n")});
    ASSERT_TRUE(peer.waitForReadyRead(60000));
    // The peer is killed only after it has reported READY. Killed earlier, it might not have
    // committed the lock yet.
    ASSERT_EQ(QString::fromUtf8(peer.readLine()).trimmed(), QStringLiteral("READY"));
    peer.kill();
    ASSERT_TRUE(peer.waitForFinished(10000));
    const QString work = kernel->GetLocalDataDir() + QStringLiteral("DOC/0a1b2c3d-0000-4000-8000-00000000abcd.zip");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(work).absolutePath()));
    {
        // The inner block closes the file before the start tries to remove it.
        QFile file(work);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The lock must be seen here first, otherwise the count of 0 after the start would prove
    // nothing.
    EXPECT_EQ(ZelReadInteger(*kernel->Connection(), QStringLiteral("select count(*) from DOC_EDIT")), 1);
    kernel->Hooks.CreateDataLayer = ZelOrvaCreateRoot;
    kernel->Hooks.FreeDataLayer = ZelOrvaFreeRoot;
    TZelStartResult result = zsrContinue;
    kernel->AfterInit(result);
    ASSERT_FALSE(OrvaRoot.isNull());
    EXPECT_EQ(ZelReadInteger(*kernel->Connection(), QStringLiteral("select count(*) from DOC_EDIT")), 0);
    EXPECT_FALSE(QFile::exists(work));
    kernel.reset();
}
