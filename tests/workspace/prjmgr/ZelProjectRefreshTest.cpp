// The project manager's trees follow what another attachment changes, event by event, on a
// fresh copy of the demo database.
#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "database/ZelDbScripts.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelFakeUi.h"
#include "foundation/ZelRibbon.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelProjectItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QMap>

#include <atomic>
#include <thread>

namespace {

// The demo database, made once per test process and copied for every test.
const QString &demoTemplate()
{
    // Both statics are set on the first call and in this order, since the lambda that fills path
    // already needs the folder. Qt replaces the X run in the template with random letters, so test
    // processes running side by side get different folders, and the folder goes when the static
    // object is destroyed at process exit.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("zel-prjrefresh-XXXXXX")));
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("Database/ORVA.FDB"));
        TZelConnection c;
        ZelCreateDemoDatabase(&c, p, TZelTestDatabase::UserName(), dir.filePath(QStringLiteral("ZelORVA.secrets")));
        // The attachment is closed before the path is handed out, because SetUp copies the
        // database as a plain file and should not do so while this function still holds it open.
        c.Close();
        return p;
    }();
    return path;
}

// A manager that counts how often it re-reads its details tabs.
class TCountingManager : public TZelProjectManager
{
public:
    using TZelProjectManager::TZelProjectManager;
    // Counts the call before passing it on, so a call whose base part fails is counted as well.
    // The dispatcher tests read the counter to learn how often one alert led to a details refresh.
    void RefreshDetails() override
    {
        ++detailsRefreshed;
        TZelProjectManager::RefreshDetails();
    }
    // Reloading the project list also goes through RefreshDetails, so a test sets this to 0 after
    // its Load and right before the alert it wants to measure.
    int detailsRefreshed = 0;
};

// Every test works on its own copy of the database with two attachments: conn belongs to the
// manager under test and is logged in as Admin, second plays the other user and is logged in as
// petrov. Changes go in through second, the alert reaches the manager by hand or through its
// monitor, and the helpers below read the resulting trees.
struct PrjRefreshBase : ::testing::Test
{
    // The order matters: the engine before any connection, the file before its attachments, the
    // employee petrov before the login that looks him up, and the type rights before the manager
    // that may ask for them. A failed ASSERT here makes GoogleTest skip the test body but still
    // run TearDown, which copes with pointers that were never set.
    void SetUp() override
    {
        TZelTestDatabase::InitEngine();
        path = work.filePath(QStringLiteral("ORVA.FDB"));
        ASSERT_TRUE(QFile::copy(demoTemplate(), path));
        // QFile::copy carries the template's permissions over to the copy. They are set explicitly
        // so that the engine can write to the file whatever the template allowed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        conn = TZelTestDatabase::ConnectTo(path);
        // The login row names its employee through INSERT with SELECT, which inserts nothing and
        // reports no error when the employee is absent. That is why petrov is added in this
        // script, ahead of the second attachment's login.
        Exec(*conn, "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n"
                    "INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) SELECT NULL, EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'Admin';\n");
        second = TZelTestDatabase::ConnectTo(path);
        Exec(*second, "INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) SELECT NULL, EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'petrov';\n");
        // The callback is global and captures this fixture, so TearDown has to clear it. It reads
        // hiddenType at each call, which lets a test hide a type after SetUp has finished by
        // assigning that field.
        ZelSetTypeRights([this](const QString &typeId, TZelItemKind, TZelTypeRight) { return typeId != hiddenType; });
        manager = std::make_unique<TCountingManager>(nullptr, conn.get());
        manager->InitControls();
        // The trees exist only when the controls could be built on an open connection; a manager
        // on a closed one reports false here. Nearly every helper goes straight to the trees, so
        // the test stops at this point without them.
        ASSERT_TRUE(manager->Built());
    }
    void TearDown() override
    {
        // The manager goes first because it was given the raw pointer of conn and must not outlive
        // it. The rights callback is dropped last, before the fixture it captured is destroyed.
        manager.reset();
        second.reset();
        conn.reset();
        ZelSetTypeRights({});
    }

    static void Exec(TZelConnection &c, const char *script) { TZelSqlScript(&c).Execute(QString::fromUtf8(script)); }
    // A change made by the other user.
    void Other(const QString &script) const { TZelSqlScript(second.get()).Execute(script); }
    // Makes a new accessor over the other user's attachment at each call. Its folder is a
    // subfolder of work, apart from the one tests pass for this copy's own documents, so the two
    // users do not share working files.
    TZelDBDocument OtherDocs() const { return TZelDBDocument(second.get(), work.filePath(QStringLiteral("peer"))); }
    TZelDBObject OtherObjs() const { return TZelDBObject(second.get()); }

    // Looks up the key by designation in a reading operation of its own. The table argument only
    // picks one of two fixed statements: "OBJ" reads objects, and anything else reads documents.
    // An unknown designation records a failure but does not stop the test, and the result is then
    // 0.
    qint64 Key(const char *table, const QString &designation) const
    {
        const bool object = QLatin1String(table) == QLatin1String("OBJ");
        TZelDbOperation op(conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(object ? QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = :ID")
                                 : QStringLiteral("select DOC_UK from DOC where DOC_ID = :ID"));
        op.Query().ParamByName(QStringLiteral("ID")).SetAsString(designation);
        op.Query().Open();
        EXPECT_FALSE(op.Query().Eof()) << qPrintable(designation);
        return op.Query().Eof() ? 0 : op.Query().Fields(0).AsLargeInt();
    }
    qint64 Obj(const char *id) const { return Key("OBJ", QString::fromUtf8(id)); }
    qint64 Doc(const char *id) const { return Key("DOC", QString::fromUtf8(id)); }

    // Loads the project list of the given types.
    void Load(const QStringList &types)
    {
        // Every button is set, not just the wanted ones, so types left checked by an earlier Load
        // are switched off. A type id without a button is passed over silently.
        for (QToolButton *b : manager->TypeButtons())
            b->setChecked(types.contains(b->property("typeId").toString()));
        manager->LoadProjects();
    }
    QTreeWidget *Tree() const { return manager->ProjectTree(); }
    QTreeWidget *Bin() const { return manager->BinTree(); }
    // A bin row as the bin's own load makes it.
    void PutInBin(int kind, qint64 key)
    {
        // The row starts with nothing but its kind and key; LoadDetails then reads the rest from
        // the database. The tree owns the node once it is added. The item need not be deleted in
        // the database, which is how tests plant a bin row that is out of date. Kind 1 stands for
        // an object and 2 for a document, as in the other helpers.
        auto *node = new TZelProjectNode;
        node->Item.Kind = TZelItemKind(kind);
        node->Item.Key = key;
        Bin()->addTopLevelItem(node);
        TZelDbOperation op(conn.get(), TZelTransaction::Reading);
        manager->LoadDetails(node, op.Query());
    }

    // Collects every place where the item is shown, collapsed branches included, from top to
    // bottom, so the first entry is the uppermost one. Kind is compared along with the key because
    // objects and documents come from separate tables and their keys may coincide.
    static QList<TZelProjectNode *> Nodes(QTreeWidget *tree, int kind, qint64 key)
    {
        QList<TZelProjectNode *> found;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            auto *node = static_cast<TZelProjectNode *>(*it);
            if (node->Item.Kind == TZelItemKind(kind) && node->Item.Key == key)
                found << node;
        }
        return found;
    }
    // Every node as the path of its designations from the root, "o" objects and "d" documents.
    static QStringList Shape(QTreeWidget *tree)
    {
        // Gives one line per node in tree order. A machine listed in process ТП-1 that is attached
        // to the product reads "o РЦ-100.00.000/d ТП-9/o 16К20Ф3" once ТП-1 has been renamed to
        // ТП-9. The letters are needed because an object and its parts list can carry the same
        // designation.
        QStringList lines;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QStringList steps;
            for (QTreeWidgetItem *i = *it; i; i = i->parent())
                steps.prepend(QStringLiteral("%1 %2").arg(static_cast<TZelProjectNode *>(i)->Item.Kind == TZelItemKind::Object ? 'o' : 'd')
                                  .arg(i->text(0)));
            lines << steps.join(QLatin1Char('/'));
        }
        return lines;
    }
    // Texts as the failure messages print them.
    static std::string S(const QString &text) { return text.toStdString(); }
    static std::string S(const QStringList &lines) { return lines.join(QStringLiteral(" | ")).toStdString(); }
    // The root node of that kind and designation.
    TZelProjectNode *Root(int kind, const char *id) const
    {
        // Searches the top level only, since the same item may also appear deeper. Callers use the
        // result at once without a null check, so ask for rows that the loaded types are bound to
        // contain.
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
            auto *node = static_cast<TZelProjectNode *>(Tree()->topLevelItem(i));
            if (node->Item.Kind == TZelItemKind(kind) && node->text(0) == QString::fromUtf8(id))
                return node;
        }
        ADD_FAILURE() << "no root " << id;
        return nullptr;
    }
    static QString Path(QTreeWidgetItem *item)
    {
        // Unlike Shape this leaves the kinds out, so "РЦ-100.00.000/РЦ-100.00.000" is the product
        // followed by the parts list of the same designation.
        QStringList steps;
        for (QTreeWidgetItem *i = item; i; i = i->parent())
            steps.prepend(i->text(0));
        return steps.join(QLatin1Char('/'));
    }
    // Column 10 shows the lock holder, column 1 the name.
    static QStringList Texts(const QList<TZelProjectNode *> &nodes, int column)
    {
        // Keeps the order of the nodes, so a joined result can be compared with one expected text
        // per place. Besides the columns named above, the tests read column 3 as the type name and
        // column 11 as the time of the lock.
        QStringList texts;
        for (TZelProjectNode *n : nodes)
            texts << n->text(column);
        return texts;
    }

    // Stands in for the message boxes and records them in boxes, so a failing refresh shows up as
    // an entry instead of a dialog waiting for a click. Members are destroyed in reverse order:
    // the manager and the connections go before the folder that holds the database file, and this
    // one goes last.
    TZelFakeUiScope ui;
    QTemporaryDir work;
    QString path;
    QString hiddenType;
    std::unique_ptr<TZelConnection> conn;
    std::unique_ptr<TZelConnection> second;
    std::unique_ptr<TCountingManager> manager;
};

// ---------------------------------------------------------------------------------------------
// One row per event: what the other user changes, and what the trees show after the alert.

struct TEventCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *Name;
    const char *Event;
    // The number handed over with the alert, as the engine would report how often the event was
    // posted.
    int Count;
    std::function<void(PrjRefreshBase &)> Before; // this copy's state before the change
    std::function<void(PrjRefreshBase &)> Change; // by the other attachment
    std::function<void(PrjRefreshBase &)> Check;
};

// GoogleTest finds this overload through the argument's namespace. Without it a failing case would
// be printed as the raw bytes of the structure.
void PrintTo(const TEventCase &c, std::ostream *os)
{
    *os << c.Name;
}

// WithParamInterface is added beside the fixture instead of deriving from TestWithParam, because
// the fixture already derives from Test and is shared with the plain TEST_F tests.
class PrjRefreshEvents : public PrjRefreshBase, public ::testing::WithParamInterface<TEventCase>
{
};

// Loading this type gives two roots, the reducer РЦ-100.00.000 and the pump НШ-10.00.000, with
// their documents and listed items below.
const QStringList kProducts = {QStringLiteral("ASSEMBLY")};

// The three functions of a row capture nothing and share state only through the fixture they are
// given. An ASSERT inside one of them leaves just that function: after a failed ASSERT in the
// first, the change, the alert and the check still run.
const TEventCase kEventCases[] = {
    {"ObjectDestroyedReloadsTheBin", "OBJ_AD", 1,
     [](PrjRefreshBase &t) {
         t.Load(kProducts);
         // An invalid time is planted so that a valid one found after the alert can only have been
         // set by handling it.
         t.manager->BinTab()->RestoreMark = QDateTime();
     },
     [](PrjRefreshBase &t) {
         // The object is made, put into the bin and destroyed within the change, so no row for it
         // was ever shown and the trees have nothing to remove. What the check can observe is the
         // bin's mark.
         const qint64 key = t.OtherObjs().AddObject(QStringLiteral("PART"), QStringLiteral("Т-1"), QStringLiteral("Временная"), QStringLiteral("ШТ"), 0, QString());
         t.OtherObjs().MarkDeleted(key); // only an item in the bin is destroyed
         t.OtherObjs().DeleteObject(key);
     },
     [](PrjRefreshBase &t) {
         // Without the bin's reload command (no main window here) the bin stays as it was.
         EXPECT_EQ(t.Bin()->topLevelItemCount(), 0);
         EXPECT_TRUE(t.manager->BinTab()->RestoreMark.isValid());
     }},
    {"DocumentDestroyedReloadsTheBin", "DOC_AD", 1,
     [](PrjRefreshBase &t) {
         t.Load(kProducts);
         t.manager->BinTab()->RestoreMark = QDateTime();
     },
     [](PrjRefreshBase &t) {
         const qint64 key = t.OtherDocs().AddDocument(QStringLiteral("ТП-99"), QStringLiteral("ТП"), QStringLiteral("Временный"));
         t.OtherDocs().MarkDeleted(key); // only an item in the bin is destroyed
         t.OtherDocs().DeleteDocument(key);
     },
     [](PrjRefreshBase &t) { EXPECT_TRUE(t.manager->BinTab()->RestoreMark.isValid()); }},
    {"ObjectChangedShowsItsNewDetailsEverywhere", "OBJ_AU", 1,
     [](PrjRefreshBase &t) {
         // With both types loaded the shaft is shown twice, as a root of its own and inside the
         // reducer's parts list, so the check sees whether the refresh reaches every place and not
         // just the first.
         t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART")});
         t.PutInBin(1, t.Obj("РЦ-100.00.001")); // a stale bin row is re-read too
     },
     [](PrjRefreshBase &t) { t.Other(QStringLiteral("update OBJ set OBJ_NAME = 'Вал ведущий новый' where OBJ_ID = 'РЦ-100.00.001';")); },
     [](PrjRefreshBase &t) {
         const QList<TZelProjectNode *> nodes = t.Nodes(t.Tree(), 1, t.Obj("РЦ-100.00.001"));
         ASSERT_EQ(nodes.size(), 2); // a root, and listed in the parts list
         EXPECT_EQ(t.S(t.Texts(nodes, 1)), t.S(QStringList(2, QStringLiteral("Вал ведущий новый"))));
         EXPECT_EQ(t.S(t.Bin()->topLevelItem(0)->text(1)), "Вал ведущий новый");
         // The product above the changed part must keep its own name: the new details belong to
         // the rows with the changed key and to nothing else.
         EXPECT_EQ(t.S(t.Root(1, "РЦ-100.00.000")->text(1)), "Редуктор цилиндрический");
     }},
    {"DocumentChangedShowsItsNewDetailsEverywhere", "DOC_AU", 1,
     [](PrjRefreshBase &t) {
         t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
         // Expanded, the product keeps its grandchildren when its children are read again.
         t.Tree()->expandItem(t.Root(1, "РЦ-100.00.000"));
     },
     [](PrjRefreshBase &t) {
         // The designation is passed unchanged, so the rows keep their places and the name is the
         // only thing the check has to follow.
         t.OtherDocs().Rename(QStringLiteral("РЦ-100.00.000"), QStringLiteral("Редуктор. Спецификация, изм. 1"), t.Doc("РЦ-100.00.000"));
     },
     [](PrjRefreshBase &t) {
         const QList<TZelProjectNode *> nodes = t.Nodes(t.Tree(), 2, t.Doc("РЦ-100.00.000"));
         ASSERT_EQ(nodes.size(), 3); // a root, under its object, and inside the assembly process
         EXPECT_EQ(t.S(t.Texts(nodes, 1)), t.S(QStringList(3, QStringLiteral("Редуктор. Спецификация, изм. 1"))));
     }},
    // The refreshes read only the children a change can have touched; these are the places
    // outside the changed item's own children where it can show.
    {"DocumentRenamedTakesItsNewPlaceAmongItsObjectsDocuments", "DOC_AU", 1,
     [](PrjRefreshBase &t) {
         // A record number of -1 attaches the document to the object as a whole instead of listing
         // the object in one of the document's records. This puts ТП-1 beside ТП-4 under the
         // reducer, which the rename needs in order to change their order.
         t.Other(QStringLiteral(
             "INSERT INTO DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
             "SELECT D.DOC_UK, D.DT_ID, -1, 1, 'РЦ-100.00.000', 'Редуктор цилиндрический', 'ASSEMBLY', 'OBJECT' FROM DOC D WHERE D.DOC_ID = 'ТП-1';\n"));
         t.Load(kProducts);
         t.Tree()->expandItem(t.Root(1, "РЦ-100.00.000"));
         // The pattern allows no further slash after the document, so it keeps the reducer's
         // direct documents and drops everything nested in them. The order is asserted first: ТП-1
         // before ТП-4 before the parts list.
         ASSERT_EQ(t.S(t.Shape(t.Tree()).filter(QRegularExpression(QStringLiteral("^o РЦ-100.00.000/d [^/]*$")))),
                   "o РЦ-100.00.000/d ТП-1 | o РЦ-100.00.000/d ТП-4 | o РЦ-100.00.000/d РЦ-100.00.000");
     },
     [](PrjRefreshBase &t) { t.OtherDocs().Rename(QStringLiteral("ТП-9"), QStringLiteral("Вал ведущий"), t.Doc("ТП-1")); },
     [](PrjRefreshBase &t) {
         // ТП-1 has become ТП-9 and so must move behind ТП-4, yet stay ahead of the parts list.
         // Updating the text in its old row would leave the order wrong.
         EXPECT_EQ(t.S(t.Shape(t.Tree()).filter(QRegularExpression(QStringLiteral("^o РЦ-100.00.000/d [^/]*$")))),
                   "o РЦ-100.00.000/d ТП-4 | o РЦ-100.00.000/d ТП-9 | o РЦ-100.00.000/d РЦ-100.00.000");
         EXPECT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("o РЦ-100.00.000/d ТП-9/o 16К20Ф3")));
     }},
    {"DocumentAttachedInTheSameChangeJoinsItsObject", "DOC_AU", 1,
     [](PrjRefreshBase &t) { t.Load(kProducts); },
     [](PrjRefreshBase &t) {
         // The second statement changes the document's own row, which makes this a document
         // change. The refresh starts from the changed document and has to discover by itself that
         // the object above it has gained a child.
         t.Other(QStringLiteral(
             "INSERT INTO DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
             "SELECT D.DOC_UK, D.DT_ID, -1, 1, 'РЦ-100.00.000', 'Редуктор цилиндрический', 'ASSEMBLY', 'OBJECT' FROM DOC D WHERE D.DOC_ID = 'ИИ-1';\n"
             "UPDATE DOC SET DOC_NAME = 'Инструкция, изм. 1' WHERE DOC_ID = 'ИИ-1';\n"));
     },
     [](PrjRefreshBase &t) {
         const QList<TZelProjectNode *> nodes = t.Nodes(t.Tree(), 2, t.Doc("ИИ-1"));
         ASSERT_EQ(nodes.size(), 1);
         // Comparing the parent pointer with the root shows that the document was placed under the
         // existing product row and not somewhere else in the tree.
         EXPECT_EQ(nodes[0]->parent(), t.Root(1, "РЦ-100.00.000"));
         EXPECT_EQ(t.S(nodes[0]->text(1)), "Инструкция, изм. 1");
     }},
    {"DocumentDetachedInTheSameChangeLeavesItsObject", "DOC_AU", 1,
     [](PrjRefreshBase &t) {
         t.Load(kProducts);
         // Makes sure there is a row to lose; otherwise the empty result checked after the alert
         // would prove nothing.
         ASSERT_EQ(t.Nodes(t.Tree(), 2, t.Doc("ТП-4")).size(), 1);
     },
     [](PrjRefreshBase &t) {
         // Just the attachment to the whole object is deleted. The items in the document's other
         // records stay, so the document itself is intact and merely has no place under the
         // reducer any more.
         t.Other(QStringLiteral(
             "DELETE FROM DOC_RECS_ITEMS I WHERE I.REC_ID = -1 AND I.DOC_UK = (SELECT DOC_UK FROM DOC WHERE DOC_ID = 'ТП-4');\n"
             "UPDATE DOC SET DOC_NAME = 'Сборка, изм. 1' WHERE DOC_ID = 'ТП-4';\n"));
     },
     [](PrjRefreshBase &t) { EXPECT_TRUE(t.Nodes(t.Tree(), 2, t.Doc("ТП-4")).isEmpty()) << t.S(t.Shape(t.Tree())); }},
    {"ObjectRenamedIntoADesignationADocumentListsMovesThere", "OBJ_AU", 1,
     [](PrjRefreshBase &t) {
         t.Load({QStringLiteral("СП")});
         ASSERT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("d РЦ-100.00.000/o РЦ-100.00.003")));
     },
     [](PrjRefreshBase &t) {
         // The pump's parts list names a body that no object has been so far.
         t.Other(QStringLiteral("update OBJ set OBJ_ID = 'НШ-10.00.003', OBJ_NAME = 'Корпус насоса', OT_ID = 'PART' "
                                "where OBJ_ID = 'РЦ-100.00.003';"));
     },
     [](PrjRefreshBase &t) {
         // Documents list objects by designation, so a renamed object changes parents. It must
         // appear under the pump's list, which names НШ-10.00.003, and vanish from the reducer's
         // list, which still names РЦ-100.00.003, under its old and its new designation alike.
         const QStringList shape = t.Shape(t.Tree());
         EXPECT_TRUE(shape.contains(QStringLiteral("d НШ-10.00.000/o НШ-10.00.003"))) << t.S(shape);
         EXPECT_TRUE(shape.filter(QStringLiteral("d РЦ-100.00.000/o РЦ-100.00.003")).isEmpty()) << t.S(shape);
         EXPECT_TRUE(shape.filter(QStringLiteral("d РЦ-100.00.000/o НШ-10.00.003")).isEmpty()) << t.S(shape);
     }},
    {"ObjectAddedJoinsTheDocumentThatListsIt", "OBJ_AI", 1,
     [](PrjRefreshBase &t) { t.Load({QStringLiteral("СП")}); },
     [](PrjRefreshBase &t) {
         // The pump's parts list names a body that did not exist yet.
         t.OtherObjs().AddObject(QStringLiteral("PART"), QStringLiteral("НШ-10.00.003"), QStringLiteral("Корпус насоса"), QStringLiteral("ШТ"), 0, QString());
     },
     [](PrjRefreshBase &t) {
         EXPECT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("d НШ-10.00.000/o НШ-10.00.003")));
         // Exactly one place: the parts were not among the loaded types, so the new object must
         // not turn up as a root as well.
         EXPECT_EQ(t.Nodes(t.Tree(), 1, t.Obj("НШ-10.00.003")).size(), 1);
     }},
    {"ObjectDeletedLeavesTheTreeButNotIntoTheBin", "OBJ_DEL", 1,
     [](PrjRefreshBase &t) { t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART")}); },
     [](PrjRefreshBase &t) { t.OtherObjs().MarkDeleted(t.Obj("РЦ-100.00.002")); },
     [](PrjRefreshBase &t) {
         EXPECT_TRUE(t.Nodes(t.Tree(), 1, t.Obj("РЦ-100.00.002")).isEmpty());
         EXPECT_EQ(t.Bin()->topLevelItemCount(), 0);
         // A sibling from the same parts list has to survive, which shows that a single row was
         // taken out and not the whole list.
         EXPECT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("o РЦ-100.00.000/d РЦ-100.00.000/o РЦ-100.00.003")));
     }},
    {"DocumentAttachedAndDetachedFollowTheObject", "OBJ_DOC", 2,
     [](PrjRefreshBase &t) { t.Load(kProducts); },
     [](PrjRefreshBase &t) {
         // One attachment is added and another removed without touching the documents' own rows,
         // so a refresh that looked for changed documents would find none. The alert carries a
         // count of 2 for the two statements.
         t.Other(QStringLiteral(
             "INSERT INTO DOC_RECS_ITEMS (DOC_UK, DT_ID, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
             "SELECT D.DOC_UK, D.DT_ID, -1, 1, 'РЦ-100.00.000', 'Редуктор цилиндрический', 'ASSEMBLY', 'OBJECT' FROM DOC D WHERE D.DOC_ID = 'ИИ-1';\n"
             "DELETE FROM DOC_RECS_ITEMS I WHERE I.REC_ID = -1 AND I.DOC_UK = (SELECT DOC_UK FROM DOC WHERE DOC_ID = 'ТП-4');\n"));
     },
     [](PrjRefreshBase &t) {
         TZelProjectNode *reducer = t.Root(1, "РЦ-100.00.000");
         QStringList children;
         for (int i = 0; i < reducer->childCount(); ++i)
             children << reducer->child(i)->text(0);
         // The order counts as well as the content: the parts list comes first, the newly attached
         // instruction second, and ТП-4 is gone.
         EXPECT_EQ(t.S(children), "РЦ-100.00.000 | ИИ-1");
         EXPECT_EQ(t.S(reducer->child(1)->text(1)), "Инструкция по охране труда токаря");
     }},
    {"ObjectLockShowsItsHolder", "OBJ_EDIT", 1,
     [](PrjRefreshBase &t) { t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART")}); },
     [](PrjRefreshBase &t) { t.OtherObjs().Lock(t.Obj("РЦ-100.00.001")); },
     [](PrjRefreshBase &t) {
         const QList<TZelProjectNode *> nodes = t.Nodes(t.Tree(), 1, t.Obj("РЦ-100.00.001"));
         ASSERT_EQ(nodes.size(), 2);
         EXPECT_EQ(t.S(t.Texts(nodes, 10)), "Петров П. П. | Петров П. П.");
         EXPECT_TRUE(nodes[0]->Item.LockedAt.isValid());
         EXPECT_FALSE(nodes[0]->text(11).isEmpty());
         // Locking a part does not lock the product that lists it, so the parent's holder column
         // stays blank.
         EXPECT_EQ(t.S(t.Root(1, "РЦ-100.00.000")->text(10)), "");
     }},
    {"ObjectRestoredLeavesTheBinAndReturnsToItsDocuments", "OBJ_RESTORE", 1,
     [](PrjRefreshBase &t) {
         // Deleted before the list is loaded, so the tree starts without the gear and its later
         // presence is the work of the alert. The bin row is planted afterwards by hand.
         TZelDBObject(t.conn.get()).MarkDeleted(t.Obj("РЦ-100.00.002"));
         t.Load(kProducts);
         t.PutInBin(1, t.Obj("РЦ-100.00.002"));
     },
     [](PrjRefreshBase &t) { t.OtherObjs().Restore(t.Obj("РЦ-100.00.002")); },
     [](PrjRefreshBase &t) {
         EXPECT_EQ(t.Bin()->topLevelItemCount(), 0);
         EXPECT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("o РЦ-100.00.000/d РЦ-100.00.000/o РЦ-100.00.002")));
         EXPECT_TRUE(t.Nodes(t.Tree(), 1, t.Obj("РЦ-100.00.002")).value(0)->text(1) == QStringLiteral("Шестерня"));
     }},
    {"LinksOnlyReReadTheDetails", "LINKS", 1,
     [](PrjRefreshBase &t) {
         t.Load(kProducts);
         // The check function cannot see locals of this one, so the shape is parked on the tree
         // widget as a dynamic property and read back after the alert.
         t.Tree()->setProperty("shape", t.Shape(t.Tree()));
     },
     [](PrjRefreshBase &t) {
         TZelDBObject(t.second.get()).AddLink(t.Obj("РЦ-100.00.001"), t.Obj("РЦ-100.00.003"), QStringLiteral("ЗАМЕНА"));
     },
     [](PrjRefreshBase &t) {
         EXPECT_EQ(t.S(t.Shape(t.Tree())), t.S(t.Tree()->property("shape").toStringList()));
         EXPECT_EQ(t.manager->detailsRefreshed, 1);
     }},
    {"DocumentDeletedLeavesEveryPlaceAndEntersTheBinOnce", "DOC_DEL", 1,
     [](PrjRefreshBase &t) { t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")}); },
     [](PrjRefreshBase &t) { t.OtherDocs().MarkDeleted(t.Doc("РЦ-100.00.000")); },
     [](PrjRefreshBase &t) {
         EXPECT_TRUE(t.Nodes(t.Tree(), 2, t.Doc("РЦ-100.00.000")).isEmpty());
         // The parts list was shown in three places, but the bin must get one row for the item,
         // not one for each place it left.
         ASSERT_EQ(t.Bin()->topLevelItemCount(), 1);
         EXPECT_EQ(t.S(t.Bin()->topLevelItem(0)->text(1)), "Редуктор цилиндрический. Спецификация");
         EXPECT_EQ(t.S(t.Bin()->topLevelItem(0)->text(3)), "Спецификация");
         // The assembly process used to contain the deleted parts list. It must stay under the
         // product together with its other children.
         EXPECT_TRUE(t.Shape(t.Tree()).contains(QStringLiteral("o РЦ-100.00.000/d ТП-4/o ВС-1")));
     }},
    {"DocumentDeletedAlsoDropsARestoredOneFromTheBin", "DOC_DEL", 1,
     [](PrjRefreshBase &t) {
         t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
         t.PutInBin(2, t.Doc("ТП-1")); // restored elsewhere: a stale bin row
     },
     [](PrjRefreshBase &t) { t.OtherDocs().MarkDeleted(t.Doc("РЦ-100.00.000")); },
     [](PrjRefreshBase &t) {
         // The alert was about a different document. Handling it also checks the rows already in
         // the bin against the database, and ТП-1, which is not deleted there, has to go.
         EXPECT_TRUE(t.Nodes(t.Bin(), 2, t.Doc("ТП-1")).isEmpty());
         EXPECT_EQ(t.Nodes(t.Bin(), 2, t.Doc("РЦ-100.00.000")).size(), 1);
     }},
    {"DocumentLockShowsItsHolder", "DOC_EDIT", 1,
     [](PrjRefreshBase &t) { t.Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")}); },
     [](PrjRefreshBase &t) { t.OtherDocs().Lock(t.Doc("РЦ-100.00.000")); },
     [](PrjRefreshBase &t) {
         const QList<TZelProjectNode *> nodes = t.Nodes(t.Tree(), 2, t.Doc("РЦ-100.00.000"));
         ASSERT_EQ(nodes.size(), 3);
         EXPECT_EQ(t.S(t.Texts(nodes, 10)), t.S(QStringList(3, QStringLiteral("Петров П. П."))));
         EXPECT_TRUE(nodes[2]->Item.LockedAt.isValid());
     }},
    {"DocumentRestoredLeavesTheBinAndReturnsToItsObject", "DOC_RESTORE", 1,
     [](PrjRefreshBase &t) {
         TZelDBDocument(t.conn.get(), t.work.path()).MarkDeleted(t.Doc("ТП-1"));
         t.Load({QStringLiteral("PART")});
         t.PutInBin(2, t.Doc("ТП-1"));
     },
     [](PrjRefreshBase &t) { t.OtherDocs().Restore(t.Doc("ТП-1")); },
     [](PrjRefreshBase &t) {
         EXPECT_EQ(t.Bin()->topLevelItemCount(), 0);
         const QStringList shape = t.Shape(t.Tree());
         EXPECT_TRUE(shape.contains(QStringLiteral("o РЦ-100.00.001/d ТП-1")));
         // With its own children read, so that it can be expanded.
         EXPECT_TRUE(shape.contains(QStringLiteral("o РЦ-100.00.001/d ТП-1/o 16К20Ф3")));
         // The part is the only loaded type here, so the restored process belongs under its part
         // and must not come back a second time as a root.
         EXPECT_EQ(t.Nodes(t.Tree(), 2, t.Doc("ТП-1")).size(), 1);
     }},
};

} // namespace

// The common course of every row in the table. The alert is handed to the manager directly instead
// of being awaited from the monitor, so its name and count are those of the row.
TEST_P(PrjRefreshEvents, TreesShowTheOtherAttachmentsChange)
{
    const TEventCase &c = GetParam();
    c.Before(*this);
    c.Change(*this);
    // Cleared as late as possible, after the preparations and the change, because loading the list
    // counts as a details refresh too.
    manager->detailsRefreshed = 0;
    manager->EventAlert(QString::fromLatin1(c.Event), c.Count);
    c.Check(*this);
    EXPECT_TRUE(ui->boxes.isEmpty()) << qPrintable(ui->boxes.value(0).text);
    // A refresh may switch off painting while it rebuilds rows. Both trees must be repainting
    // again afterwards, or the window would stay frozen on the old picture.
    EXPECT_TRUE(Tree()->updatesEnabled());
    EXPECT_TRUE(Bin()->updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(Event, PrjRefreshEvents, ::testing::ValuesIn(kEventCases),
                         [](const ::testing::TestParamInfo<TEventCase> &info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// The dispatcher.

namespace {

struct TDispatchCase
{
    const char *Event;
    int Count;
    // How many times this one alert makes the manager re-read its details. It does not follow
    // Count: three LINKS lead to one refresh, four OBJ_DOC to two.
    int DetailsRefreshes;
    // A pointer to a data member, so that the table can name a field without a tab at hand; it is
    // applied to the manager's own tab when the case runs. Null means that no mark may move.
    TZelChangeMark TZelPrjMgrProjectsTab::*Mark; // the one mark the alert moves, if any
};

using TMarks = QList<QPair<const char *, TZelChangeMark TZelPrjMgrProjectsTab::*>>;
// The marks watched in every case, each labelled with the event that moves it. The label serves
// the failure messages.
const TMarks kMarks = {{"DOC_AU", &TZelPrjMgrProjectsTab::ChangedDocsMark},   {"DOC_RESTORE", &TZelPrjMgrProjectsTab::RestoredDocsMark},
                       {"OBJ_AI", &TZelPrjMgrProjectsTab::ObjDocsMark},        {"OBJ_AU", &TZelPrjMgrProjectsTab::ChangedObjsMark},
                       {"OBJ_DEL", &TZelPrjMgrProjectsTab::DeletedObjsMark},   {"OBJ_RESTORE", &TZelPrjMgrProjectsTab::RestoredObjsMark}};

} // namespace

using PrjRefreshDispatch = PrjRefreshBase;

TEST_F(PrjRefreshDispatch, EachEventRunsItsRoutinesThenTheDetailsAndMovesOnlyItsOwnMark)
{
    using P = TZelPrjMgrProjectsTab;
    // The rows fix the dispatcher's rules. A count of 0 does nothing at all. An unknown name still
    // re-reads the details once, and names are case sensitive, so "obj_del" is treated like an
    // unknown one. DOC_DEL and the lock events move none of the watched marks.
    const TDispatchCase cases[] = {
        {"OBJ_AU", 0, 0, nullptr},
        {"DOC_DEL", 0, 0, nullptr},
        {"LINKS", 3, 1, nullptr},
        {"UNKNOWN", 1, 1, nullptr},
        {"obj_del", 1, 1, nullptr},
        {"OBJ_AD", 1, 1, nullptr},
        {"DOC_AD", 2, 1, nullptr},
        {"OBJ_AU", 1, 1, &P::ChangedObjsMark},
        {"DOC_AU", 2, 2, &P::ChangedDocsMark},
        {"OBJ_AI", 1, 1, &P::ObjDocsMark},
        {"OBJ_DEL", 1, 1, &P::DeletedObjsMark},
        {"DOC_DEL", 1, 1, nullptr},
        {"OBJ_RESTORE", 1, 1, &P::RestoredObjsMark},
        {"DOC_RESTORE", 1, 2, &P::RestoredDocsMark},
        {"DOC_EDIT", 1, 1, nullptr},
        {"OBJ_EDIT", 1, 1, nullptr},
        {"OBJ_DOC", 4, 2, nullptr},
    };
    Load(kProducts);
    for (const TDispatchCase &c : cases) {
        SCOPED_TRACE(c.Event);
        QList<QDateTime> before;
        // Read anew for each case, since all cases run on the same manager and the marks keep the
        // values that earlier cases gave them.
        for (const auto &[name, mark] : kMarks)
            before << (manager->Projects()->*mark).Value();
        QThread::msleep(3); // the marks are read in milliseconds
        manager->detailsRefreshed = 0;
        manager->EventAlert(QString::fromLatin1(c.Event), c.Count);
        EXPECT_EQ(manager->detailsRefreshed, c.DetailsRefreshes);
        // Checks every mark, not just the expected one: the named mark must be strictly later and
        // the others exactly equal. A mark moved by a foreign event would make the next refresh of
        // its own kind miss changes.
        for (qsizetype i = 0; i < kMarks.size(); ++i) {
            const QDateTime now = (manager->Projects()->*kMarks[i].second).Value();
            if (kMarks[i].second == c.Mark)
                EXPECT_GT(now, before[i]) << kMarks[i].first;
            else
                EXPECT_EQ(now, before[i]) << kMarks[i].first;
        }
    }
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjRefreshDispatch, AManagerWithoutTreesIgnoresAlerts)
{
    // Never opened, so InitControls leaves the manager without trees, and the alerts have to be
    // ignored before anything tries to use them.
    TZelConnection closed;
    TCountingManager bare(nullptr, &closed);
    bare.InitControls();
    ASSERT_FALSE(bare.Built());
    // Walks the manager's own table of handlers, so an event added there later is covered here
    // without a change to the test.
    for (const auto &handler : TZelProjectManager::EventHandlers())
        bare.EventAlert(QLatin1String(handler.Name), 1);
    EXPECT_EQ(bare.detailsRefreshed, 0);
    // The tabs with their own refresh are built with the trees.
    EXPECT_EQ(bare.BinTab(), nullptr);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjRefreshDispatch, BinReloadThenRestoreMovesTheRestoreMarkToTheLaterServerTime)
{
    Load(kProducts);
    manager->EventAlert(QStringLiteral("OBJ_AD"), 1);
    EXPECT_TRUE(manager->BinTab()->RestoreMark.isValid());
    const QDateTime first = manager->Projects()->RestoredObjsMark.Value();
    // The second time must differ from the first by at least a millisecond for the strict
    // comparison to hold.
    QThread::msleep(5);
    manager->EventAlert(QStringLiteral("OBJ_RESTORE"), 1);
    EXPECT_GT(manager->Projects()->RestoredObjsMark.Value(), first);
}

TEST_F(PrjRefreshDispatch, AStormOfFailingAlertsShowsOneMessageAndLeavesTheTreesPaintedAndTheMarks)
{
    Load({QStringLiteral("ASSEMBLY")});
    // The shaft that the parts list names changes: both object refreshes reach that row.
    Other(QStringLiteral("update OBJ set OBJ_NAME = 'Вал' where OBJ_ID = 'РЦ-100.00.001';"));
    // Without the database every statement fails: the server gone.
    conn->Close();
    // Taken after the attachment is closed: the marks live in memory, and the values from before
    // the failing alerts are what the test compares with later.
    const QDateTime docsMark = manager->Projects()->ObjDocsMark.Value();
    const QDateTime objsMark = manager->Projects()->ChangedObjsMark.Value();
    for (const char *event : {"OBJ_AU", "OBJ_AI", "OBJ_AU", "OBJ_AI"})
        manager->EventAlert(QString::fromLatin1(event), 1);
    // Four alerts fail but the user is told once. The message is held back until an alert has
    // succeeded again, which the second half of the test checks.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(Tree()->updatesEnabled());
    // The failed object refreshes are read again next time.
    EXPECT_EQ(manager->Projects()->ObjDocsMark.Value(), docsMark);
    // Had the mark moved on despite the failure, the renamed shaft would lie before it and the
    // next refresh would never look at that row again.
    EXPECT_EQ(manager->Projects()->ChangedObjsMark.Value(), objsMark);

    // Once an alert gets through, the next failure is told again.
    conn->Open();
    manager->EventAlert(QStringLiteral("OBJ_AU"), 1);
    EXPECT_EQ(ui->boxes.size(), 1);
    // The rename was made before the attachment was lost and no alert could read it then. It shows
    // now because the mark stayed where it was.
    EXPECT_EQ(S(Nodes(Tree(), 1, Obj("РЦ-100.00.001")).value(0)->text(1)), "Вал");
    conn->Close();
    manager->EventAlert(QStringLiteral("OBJ_AU"), 1);
    EXPECT_EQ(ui->boxes.size(), 2);
    conn->Open();
}

// ---------------------------------------------------------------------------------------------
// The routines' edge cases.

using PrjRefreshRoutines = PrjRefreshBase;

TEST_F(PrjRefreshRoutines, ChangedDocumentsAreAllStampedSinceTheLastReadingAndParentsComeBackCollapsed)
{
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("ТП")});
    // Roots: the two products, then the processes ТП-1 to ТП-6.
    QTreeWidget *tree = Tree();
    // The first match from the top. value(0) yields a null pointer on an empty list, which the
    // next check catches.
    TZelProjectNode *reducer = Nodes(tree, 1, Obj("РЦ-100.00.000")).value(0);
    ASSERT_NE(reducer, nullptr);
    tree->expandItem(reducer);
    TZelProjectNode *assembly = Nodes(tree, 2, Doc("ТП-4")).value(0);
    // The process is also a root, but the products come first in the tree, so the first match is
    // the one below the reducer. The test needs that one, because its parent's children are read
    // again.
    ASSERT_EQ(assembly->parent(), reducer);
    tree->expandItem(assembly);
    // Four renames, one after the other: an alert that counts three brings in all four, since
    // the count the engine gives says nothing of which documents changed.
    for (const char *id : {"ТП-1", "ТП-2", "ТП-3", "ТП-4"}) {
        // Each rename keeps the designation and is followed by a short pause, so the four changes
        // get different times, the way separate edits would.
        OtherDocs().Rename(QString::fromUtf8(id), QStringLiteral("Новое имя ") + QString::fromUtf8(id), Doc(id));
        QThread::msleep(3);
    }
    manager->EventAlert(QStringLiteral("DOC_AU"), 3);

    // Looks at roots only. ТП-4 also stands under the reducer, and that row is checked separately
    // below, since it is replaced and not just given new texts.
    auto rootName = [&](const char *id) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == QString::fromUtf8(id))
                return tree->topLevelItem(i)->text(1);
        return QString();
    };
    EXPECT_EQ(S(rootName("ТП-1")), "Новое имя ТП-1");
    EXPECT_EQ(S(rootName("ТП-2")), "Новое имя ТП-2");
    EXPECT_EQ(S(rootName("ТП-3")), "Новое имя ТП-3");
    EXPECT_EQ(S(rootName("ТП-4")), "Новое имя ТП-4");
    // Under its product the assembly process is read anew with its parent: renamed, collapsed,
    // its own children there so that it can expand.
    TZelProjectNode *again = Nodes(tree, 2, Doc("ТП-4")).value(0);
    ASSERT_EQ(S(again->parent()->text(0)), "РЦ-100.00.000");
    EXPECT_EQ(S(again->text(1)), "Новое имя ТП-4");
    EXPECT_FALSE(again->isExpanded());
    EXPECT_TRUE(again->parent()->isExpanded());
    // The children must be there although the row is collapsed; without them the row would offer
    // nothing to expand.
    EXPECT_EQ(again->childCount(), 2);
    EXPECT_TRUE(tree->updatesEnabled());
}

TEST_F(PrjRefreshRoutines, DeletedDocumentInsideAnotherDeletedOneGoesWithItAndTheBinHoldsEachOnce)
{
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
    const qint64 partsList = Doc("РЦ-100.00.000");
    const qint64 assembly = Doc("ТП-4");
    // At this moment the document is not deleted, so the row is ahead of the database. Once the
    // deletion follows, the refresh must recognise the row and not add a second one.
    PutInBin(2, assembly); // already in the bin
    // One of the three places is inside the assembly process that is deleted in the same alert.
    // Removing the process destroys that nested row with it, so a refresh that collected both
    // beforehand must not touch the nested one again.
    ASSERT_EQ(Nodes(Tree(), 2, partsList).size(), 3);
    OtherDocs().MarkDeleted(partsList);
    OtherDocs().MarkDeleted(assembly);
    manager->EventAlert(QStringLiteral("DOC_DEL"), 2);
    EXPECT_TRUE(Nodes(Tree(), 2, partsList).isEmpty());
    EXPECT_TRUE(Nodes(Tree(), 2, assembly).isEmpty());
    // Both of the reducer's documents were deleted, so the product remains as a root with nothing
    // beneath it.
    EXPECT_EQ(Root(1, "РЦ-100.00.000")->childCount(), 0);
    EXPECT_EQ(Shape(Tree()).size(), 10) << S(Shape(Tree())); // the pump's rows stay
    ASSERT_EQ(Bin()->topLevelItemCount(), 2);
    EXPECT_EQ(Nodes(Bin(), 2, assembly).size(), 1);
    EXPECT_EQ(Nodes(Bin(), 2, partsList).size(), 1);

    // Restored by the other user: the bin lets it go.
    OtherDocs().Restore(assembly);
    // Runs the bin's own refresh without an alert. It reports success and drops the restored
    // document, while the one still deleted stays.
    EXPECT_TRUE(manager->BinTab()->RefreshRecycleBinDocs());
    EXPECT_TRUE(Nodes(Bin(), 2, assembly).isEmpty());
    EXPECT_EQ(Nodes(Bin(), 2, partsList).size(), 1);
}

TEST_F(PrjRefreshRoutines, DeletedDocumentOfATypeTheUserMayNotViewStaysOutOfTheBin)
{
    // Set before the alert, so the rights callback refuses this type when the bin decides what to
    // show. The document leaves the tree all the same; it just gets no bin row.
    hiddenType = QStringLiteral("ИИ");
    Load({QStringLiteral("ОБР")});
    OtherDocs().MarkDeleted(Doc("ИИ-1"));
    manager->EventAlert(QStringLiteral("DOC_DEL"), 1);
    EXPECT_TRUE(Nodes(Tree(), 2, Doc("ИИ-1")).isEmpty());
    EXPECT_EQ(Bin()->topLevelItemCount(), 0);
}

TEST_F(PrjRefreshRoutines, ReleasedLockClearsTheHolderOfEveryNode)
{
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
    const qint64 partsList = Doc("РЦ-100.00.000");
    OtherDocs().Lock(partsList);
    manager->EventAlert(QStringLiteral("DOC_EDIT"), 1);
    // These pointers are used again after the second alert. That holds because a lock refresh
    // writes into the existing nodes; if it replaced them, the loop below would read destroyed
    // rows.
    const QList<TZelProjectNode *> nodes = Nodes(Tree(), 2, partsList);
    ASSERT_EQ(nodes.size(), 3);
    for (TZelProjectNode *n : nodes)
        ASSERT_NE(n->Item.LockHolderKey, 0);
    OtherDocs().Unlock(partsList);
    manager->EventAlert(QStringLiteral("DOC_EDIT"), 1);
    for (TZelProjectNode *n : nodes) {
        // A key of 0 means nobody holds the lock. The record is checked along with the two
        // columns, since the columns are derived from it.
        EXPECT_EQ(n->Item.LockHolderKey, 0);
        EXPECT_TRUE(n->Item.LockHolderName.isEmpty());
        EXPECT_FALSE(n->Item.LockedAt.isValid());
        EXPECT_TRUE(n->text(10).isEmpty());
        EXPECT_TRUE(n->text(11).isEmpty());
    }
}

TEST_F(PrjRefreshRoutines, FocusedRowStaysInItsColumnAfterTheObjectRefreshesReadIt)
{
    Load(kProducts);
    QTreeWidget *tree = Tree();
    // The pump's body part, inside the pump's parts list: a node that both refreshes read again.
    auto focusPart = [&] {
        // Sets the focus in column 3 and returns the row. The column is chosen away from the first
        // one so that a focus put back carelessly in column 0 would be noticed.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (Path(*it) == QStringLiteral("НШ-10.00.000/НШ-10.00.000/НШ-10.00.002")) {
                tree->setCurrentItem(*it, 3);
                return static_cast<TZelProjectNode *>(*it);
            }
        return static_cast<TZelProjectNode *>(nullptr);
    };
    for (const char *event : {"OBJ_AU", "OBJ_AI"}) {
        SCOPED_TRACE(event);
        TZelProjectNode *before = focusPart();
        ASSERT_NE(before, nullptr);
        // Qt invalidates a persistent index when its row is removed, even if an equal row is
        // inserted in its place. It therefore tells a row that was kept from one that was made
        // anew, which the path alone cannot.
        const QPersistentModelIndex was(tree->indexFromItem(before));
        // Adds one dot per round, so the name is "Крышка." after the first event and "Крышка.."
        // after the second. The check below tests only the beginning and fits both.
        Other(QStringLiteral("update OBJ set OBJ_NAME = OBJ_NAME || '.' where OBJ_ID = 'НШ-10.00.002';"));
        manager->EventAlert(QString::fromLatin1(event), 1);
        // The rows around it did not change: the row itself stays, with its new name.
        EXPECT_TRUE(was.isValid());
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(S(Path(tree->currentItem())), "НШ-10.00.000/НШ-10.00.000/НШ-10.00.002");
        EXPECT_EQ(tree->currentColumn(), 3);
        EXPECT_TRUE(tree->currentItem()->text(1).startsWith(QStringLiteral("Крышка.")));
    }
}

TEST_F(PrjRefreshRoutines, FocusPathIsLeftAloneWhenTheFocusedRowStaysOrTheUserMovedOn)
{
    Load(kProducts);
    QTreeWidget *tree = Tree();
    TZelProjectNode *reducer = Root(1, "РЦ-100.00.000");
    TZelProjectNode *pump = Root(1, "НШ-10.00.000");
    // The second child of the reducer is its parts list, as ТП-4 comes before it. Column 2 is
    // remembered for the calls that put the focus back.
    tree->setCurrentItem(reducer->child(1), 2);
    TZelPrjMgrProjectsTab::TZelFocusPath path;
    manager->Projects()->SaveFocusPath(path);
    ASSERT_EQ(path.Steps.size(), 2);
    // The steps run from the root down to the focused row, each as key and kind. Keys are used
    // instead of row positions so that the path still fits after rows were replaced or moved.
    EXPECT_EQ(path.Steps[0], qMakePair(Obj("РЦ-100.00.000"), TZelItemKind::Object));
    EXPECT_EQ(path.Steps[1], qMakePair(Doc("РЦ-100.00.000"), TZelItemKind::Document));
    tree->setCurrentItem(pump, 0); // the user moved on
    // The remembered row still exists, so there is nothing to repair and the user's new choice
    // must win. The path is used up either way, so a later refresh cannot act on it.
    manager->Projects()->RestoreFocusPath(path, 2);
    EXPECT_TRUE(path.Steps.isEmpty());
    EXPECT_EQ(tree->currentItem(), pump);

    // A path whose node is gone and nothing like it is left: the focus stays where Qt put it.
    manager->Projects()->SaveFocusPath(path);
    // Deleting an item takes it out of its tree, and Qt then chooses another current row by
    // itself. That choice is noted and must survive the restore, since no row matches the saved
    // path any more.
    delete pump;
    QTreeWidgetItem *after = tree->currentItem();
    manager->Projects()->RestoreFocusPath(path, 0);
    EXPECT_TRUE(path.Steps.isEmpty());
    EXPECT_EQ(tree->currentItem(), after);

    tree->setCurrentItem(nullptr);
    manager->Projects()->SaveFocusPath(path);
    EXPECT_TRUE(path.Steps.isEmpty());

    // The focused row made anew by a refresh: its twin is focused in the same column.
    auto *document = static_cast<TZelProjectNode *>(reducer->child(1));
    tree->setCurrentItem(document, 2);
    manager->Projects()->SaveFocusPath(path);
    // Imitates what a refresh does: a new node with the same record goes in next to the old one
    // before the old one is deleted. The path has to lead to the twin by its key and kind, not by
    // its address.
    auto *twin = new TZelProjectNode;
    twin->Item = document->Item;
    reducer->insertChild(2, twin);
    delete document;
    manager->Projects()->RestoreFocusPath(path, 2);
    EXPECT_EQ(tree->currentItem(), twin);
    EXPECT_EQ(tree->currentColumn(), 2);
}

TEST_F(PrjRefreshRoutines, RestoredObjectComesBackUnderEveryDocumentThatListsIt)
{
    const qint64 shaft = Obj("РЦ-100.00.001");
    TZelDBObject(conn.get()).MarkDeleted(shaft);
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
    PutInBin(1, shaft);
    OtherObjs().Restore(shaft);
    manager->EventAlert(QStringLiteral("OBJ_RESTORE"), 1);
    // The parts list lists it: as a root and under its product.
    EXPECT_EQ(Nodes(Tree(), 1, shaft).size(), 2);
    EXPECT_EQ(Bin()->topLevelItemCount(), 0);
    // The object itself does not come back as a root until the list is loaded again.
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
        EXPECT_NE(static_cast<TZelProjectNode *>(Tree()->topLevelItem(i))->Item.Key, shaft);
}

// ---------------------------------------------------------------------------------------------
// Two processes: another running program changes the data, this one's monitor brings it in.

using PrjRefreshTwoProcesses = PrjRefreshBase;

namespace {

// Runs the event loop, so that the monitor's alerts are delivered, until the condition holds or
// ten seconds are over. Returns the milliseconds taken, or -1 when it never came true. The
// condition is evaluated again at the end and so must have no side effects.
template <typename F> qint64 waitUntil(F condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition() ? t.elapsed() : -1;
}

// Sends one command and waits for the one line that answers it; an empty command just waits, as
// for the greeting. Waiting on the process does not run this program's event loop, so the trees
// are not brought up to date in here but in the waitUntil that follows.
bool say(QProcess &peer, const QString &line, const QString &answer)
{
    if (!line.isEmpty()) {
        peer.write(line.toUtf8() + "\n");
        peer.waitForBytesWritten(5000);
    }
    QElapsedTimer t;
    t.start();
    // Waits for a whole line, since the output may arrive in pieces. When the thirty seconds run
    // out, whatever can be read is compared and fails the expectation.
    while (!peer.canReadLine() && t.elapsed() < 30000)
        peer.waitForReadyRead(50);
    const QString got = QString::fromUtf8(peer.readLine()).trimmed();
    EXPECT_EQ(got.toStdString(), answer.toStdString());
    return got == answer;
}

} // namespace

TEST_F(PrjRefreshTwoProcesses, AnotherProgramsRenameLockAndDeletionReachThisProjectTree)
{
    // Nothing calls EventAlert by hand in this test. Without a registered monitor the changes
    // would never arrive and every wait would last its full time.
    ASSERT_TRUE(manager->EventMonitor()->Registered());
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
    Tree()->expandItem(Root(1, "РЦ-100.00.000"));
    const qint64 partsList = Doc("РЦ-100.00.000");
    const qint64 pump = Obj("НШ-10.00.000");
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The program is given this test's database copy, a working folder and the login it should
    // use. The macro holds its path and is set by the build.
    peer.start(QStringLiteral(ZEL_WORKSPACE_REFRESH_PEER), {path, work.filePath(QStringLiteral("peer")), QStringLiteral("petrov")});
    ASSERT_TRUE(peer.waitForStarted(10000));
    ASSERT_TRUE(say(peer, QString(), QStringLiteral("READY")));

    ASSERT_TRUE(say(peer, QStringLiteral("rename-doc %1 Спецификация редуктора").arg(partsList), QStringLiteral("DONE")));
    // Done when all three places show the new name. Comparing the whole list also keeps the wait
    // going while some of them are still old.
    const qint64 renamed = waitUntil([&] {
        return Texts(Nodes(Tree(), 2, partsList), 1) == QStringList(3, QStringLiteral("Спецификация редуктора"));
    });
    EXPECT_GE(renamed, 0);

    ASSERT_TRUE(say(peer, QStringLiteral("lock-doc %1").arg(partsList), QStringLiteral("DONE")));
    const qint64 locked = waitUntil([&] { return Texts(Nodes(Tree(), 2, partsList), 10) == QStringList(3, QStringLiteral("Петров П. П.")); });
    EXPECT_GE(locked, 0);

    ASSERT_TRUE(say(peer, QStringLiteral("delete-obj %1").arg(pump), QStringLiteral("DONE")));
    const qint64 deleted = waitUntil([&] { return Nodes(Tree(), 1, pump).isEmpty(); });
    EXPECT_GE(deleted, 0);
    std::printf("seen after: rename %lld ms, lock %lld ms, deletion %lld ms\n", static_cast<long long>(renamed),
                static_cast<long long>(locked), static_cast<long long>(deleted));

    // Pictures of the tree for a look by eye, when a folder is given.
    const QString shots = qEnvironmentVariable("ZEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // Taken only for the pictures and after the checks on the tree, since expanding everything
        // and scrolling changes the state those checks looked at.
        manager->resize(1200, 650);
        manager->show();
        Tree()->expandAll();
        QCoreApplication::processEvents();
        manager->grab().save(QDir(shots).filePath(QStringLiteral("prjmgr-refreshed.png")));
        Tree()->scrollToItem(Root(1, "РЦ-100.00.000"));
        Tree()->horizontalScrollBar()->setValue(Tree()->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        manager->grab().save(QDir(shots).filePath(QStringLiteral("prjmgr-refreshed-locks.png")));
    }

    peer.write("quit\n");
    // The peer ends on its own after the quit line. A clean exit code shows that it met no failure
    // which its answers did not reveal.
    EXPECT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjRefreshRoutines, ThisCopysOwnLockAndUnlockReachItsTreeThroughTheMonitor)
{
    ASSERT_TRUE(manager->EventMonitor()->Registered());
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("СП")});
    const qint64 partsList = Doc("РЦ-100.00.000");
    // Works over the manager's own connection, so the lock is made by the very attachment that
    // listens. The tree is not updated by the call; it learns of the lock from the event, like
    // that of any other user.
    const TZelDBDocument mine(conn.get(), work.path());
    // Waits until all three places show the holder, or ten seconds at most, and returns what is
    // shown at the end. A failure then prints the actual texts instead of a bare false.
    auto waitFor = [&](const QString &holder) {
        QElapsedTimer clock;
        clock.start();
        while (Texts(Nodes(Tree(), 2, partsList), 10) != QStringList(3, holder) && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return Texts(Nodes(Tree(), 2, partsList), 10);
    };
    ASSERT_TRUE(mine.Lock(partsList));
    EXPECT_EQ(S(waitFor(QStringLiteral("Администратор"))), S(QStringList(3, QStringLiteral("Администратор"))));
    ASSERT_TRUE(mine.Unlock(partsList));
    EXPECT_EQ(S(waitFor(QString())), S(QStringList(3, QString())));
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// Another attachment commits ten renames one by one while this copy is busy (here: running
// them): the first is reported before the rest are committed, and every one of them shows.
TEST_F(PrjRefreshRoutines, ABurstOfCommitsInAnotherAttachmentShowsWhole)
{
    ASSERT_TRUE(manager->EventMonitor()->Registered());
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART"), QStringLiteral("СП"), QStringLiteral("ТП")});
    Tree()->expandAll();
    QElapsedTimer clock;
    clock.start();
    // Registering alone is not enough: the wait must be armed before the first commit, so that the
    // commit is met by a listening monitor. Arming happens through the event loop, hence the loop
    // here.
    while (!manager->EventMonitor()->Armed() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(manager->EventMonitor()->Armed());
    // Documents first, then objects. The second round starts from the tree that the first one left
    // behind.
    for (const int kind : {2, 1}) {
        QList<qint64> keys;
        // Takes up to ten different items in tree order. An item is shown in several places, so a
        // key already collected is skipped.
        for (QTreeWidgetItemIterator it(Tree()); *it && keys.size() < 10; ++it) {
            const TZelOrvaProjectItem &item = static_cast<TZelProjectNode *>(*it)->Item;
            if (item.Kind == TZelItemKind(kind) && !keys.contains(item.Key))
                keys << item.Key;
        }
        ASSERT_GE(keys.size(), 6) << kind;
        auto name = [kind](int i) { return QStringLiteral("%1 после правки %2").arg(kind == 2 ? "Документ" : "Изделие").arg(i); };
        for (int i = 0; i < keys.size(); ++i) {
            // Each rename is a script run of its own. The event loop does not run in between, so
            // alerts pile up while the changes go on.
            Other(kind == 2 ? QStringLiteral("update DOC set DOC_NAME = '%1' where DOC_UK = %2;").arg(name(i)).arg(keys[i])
                            : QStringLiteral("update OBJ set OBJ_NAME = '%1' where OBJ_UK = %2;").arg(name(i)).arg(keys[i]));
            QThread::msleep(3);
        }
        // Lists every row that does not yet show its new name, with its path and present text. An
        // empty list means done, and on a timeout the same list becomes the failure message.
        auto stale = [&] {
            QStringList rows;
            for (int i = 0; i < keys.size(); ++i)
                for (TZelProjectNode *node : Nodes(Tree(), kind, keys[i]))
                    if (node->text(1) != name(i))
                        rows << Path(node) + QStringLiteral(": ") + node->text(1);
            return rows;
        };
        clock.restart();
        while (!stale().isEmpty() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(S(stale()), "") << kind;
    }
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// The view hears only of changed rows it shows on screen (finding any other row would cost it
// the height of every row above): rows below it show their new values when scrolled to, and
// a row whose name now holds a line break keeps the list's one row height.
TEST_F(PrjRefreshRoutines, RowsChangedOffScreenShowTheirNewValuesInTheirHeightWhenScrolledTo)
{
    // A window this low shows just a few rows, which leaves most of the list below the visible
    // part.
    manager->resize(1000, 200);
    manager->show();
    // The products' rows only: the refresh keeps every row, so the view keeps what it measured.
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART")});
    QCoreApplication::processEvents();
    QTreeWidgetItem *first = Tree()->topLevelItem(0);
    const int lineHeight = Tree()->visualItemRect(first).height();
    ASSERT_GT(lineHeight, 0);
    // Every row measured, as scrolling through the list leaves them.
    QList<TZelProjectNode *> rows;
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
        rows << static_cast<TZelProjectNode *>(Tree()->topLevelItem(i));
        // Asking for the rectangle makes the view measure the row and keep the height. The test
        // needs heights known in advance, since a stale or newly computed height after the change
        // is what it looks for.
        ASSERT_EQ(Tree()->visualItemRect(rows.last()).height(), lineHeight) << S(Path(rows.last()));
    }
    Tree()->scrollToItem(first);
    QCoreApplication::processEvents();
    // Two objects below the viewport.
    QList<TZelProjectNode *> below;
    // Walks from the end of the list, so below[0] is the last object and below[1] the one before
    // it. Starting at the bottom gives rows as far from the visible part as possible.
    for (auto it = rows.crbegin(); it != rows.crend() && below.size() < 2; ++it)
        if ((*it)->Item.Kind == TZelItemKind::Object)
            below << *it;
    ASSERT_EQ(below.size(), 2);
    ASSERT_GT(Tree()->visualItemRect(below[0]).top(), Tree()->viewport()->height());
    const qint64 oneLine = below[0]->Item.Key, twoLines = below[1]->Item.Key;
    // The second name contains a line feed, written with ASCII_CHAR because the statement builds
    // it inside the database. A row sized by its text would become two lines high.
    Other(QStringLiteral("update OBJ set OBJ_NAME = 'Новое имя' where OBJ_UK = %1;\n"
                         "update OBJ set OBJ_NAME = 'Первая строка' || ASCII_CHAR(10) || 'вторая' where OBJ_UK = %2;")
              .arg(oneLine)
              .arg(twoLines));
    manager->EventAlert(QStringLiteral("OBJ_AU"), 2);
    for (TZelProjectNode *node : Nodes(Tree(), 1, oneLine)) {
        Tree()->scrollToItem(node);
        QCoreApplication::processEvents();
        // Reads through the model, as the view does when it paints, and not from the node, so it
        // checks what would really appear.
        EXPECT_EQ(S(Tree()->model()->data(Tree()->indexFromItem(node, 1)).toString()), "Новое имя");
        EXPECT_EQ(Tree()->visualItemRect(node).height(), lineHeight);
    }
    for (TZelProjectNode *node : Nodes(Tree(), 1, twoLines)) {
        // The record keeps the line break in full; only the row's height must not follow it.
        EXPECT_EQ(S(node->text(1)), "Первая строка\nвторая");
        EXPECT_EQ(Tree()->visualItemRect(node).height(), lineHeight) << S(Path(node));
    }
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(PrjRefreshRoutines, RestoresCommittedOneByOneLeaveTheBinWhateverCountTheAlertCarries)
{
    const TZelDBDocument mine(conn.get(), work.path());
    const QList<qint64> docs = {Doc("ТП-1"), Doc("ТП-2"), Doc("ТП-3")};
    for (qint64 key : docs)
        mine.MarkDeleted(key);
    // Loaded after the deletions, so the three processes are missing from the tree at first, and
    // the bin rows planted below match the database.
    Load({QStringLiteral("PART")});
    for (qint64 key : docs)
        PutInBin(2, key);
    // Restore all, one commit each; the first alert counts only the first restore, and a
    // document deleted meanwhile must stay in the bin.
    OtherDocs().Restore(docs[0]);
    OtherDocs().Restore(docs[1]);
    // Two documents are back but the alert counts one. Both must leave the bin, so the refresh has
    // to ask the database about the rows and not trust the number.
    manager->EventAlert(QStringLiteral("DOC_RESTORE"), 1);
    ASSERT_EQ(Bin()->topLevelItemCount(), 1);
    EXPECT_EQ(static_cast<TZelProjectNode *>(Bin()->topLevelItem(0))->Item.Key, docs[2]);
    OtherDocs().Restore(docs[2]);
    manager->EventAlert(QStringLiteral("DOC_RESTORE"), 1);
    EXPECT_EQ(Bin()->topLevelItemCount(), 0);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// The list's few statements, and the refreshes that take unchanged rows as shown, give every
// node what the one-node reads give it.
TEST_F(PrjRefreshRoutines, SetBasedReloadAndRefreshEqualTheOneNodeReads)
{
    // Locks the parts list from this copy's own attachment by writing the row directly. The list
    // must then show the administrator as holder in every place, which is checked after the first
    // comparison.
    Exec(*conn, "INSERT INTO DOC_EDIT (DOC_UK) SELECT DOC_UK FROM DOC WHERE DOC_ID = 'РЦ-100.00.000';\n");
    // An employee under key 0: a row without a lock holder must not name it.
    Exec(*conn, "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (0, 'zero', 'Нулевой');\n");
    Load({QStringLiteral("ASSEMBLY"), QStringLiteral("PART"), QStringLiteral("СП"), QStringLiteral("ТП")});
    ASSERT_GT(Tree()->topLevelItemCount(), 5);
    Tree()->expandItem(Root(1, "РЦ-100.00.000"));
    auto compare = [&](const char *when) {
        SCOPED_TRACE(when);
        TZelDbOperation op(conn.get(), TZelTransaction::Reading);
        int compared = 0;
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it) {
            auto *node = static_cast<TZelProjectNode *>(*it);
            // A copy of the shown record is read again by the one-node statement and then compared
            // field by field with the original, which came from the statements that read many
            // nodes at once.
            TZelOrvaProjectItem one = node->Item;
            ZelReadProjectDetails(op.Query(), one);
            const TZelOrvaProjectItem &many = node->Item;
            SCOPED_TRACE(Path(node).toStdString());
            EXPECT_EQ(S(many.Id), S(one.Id));
            EXPECT_EQ(S(many.Name), S(one.Name));
            EXPECT_EQ(S(many.TypeId), S(one.TypeId));
            EXPECT_EQ(S(many.UnitOrTypeName), S(one.UnitOrTypeName));
            EXPECT_EQ(S(many.StatusId), S(one.StatusId));
            EXPECT_EQ(S(many.OkpdId), S(one.OkpdId));
            EXPECT_EQ(S(many.CreatorName), S(one.CreatorName));
            EXPECT_EQ(S(many.LockHolderName), S(one.LockHolderName));
            EXPECT_EQ(S(many.UpdaterName), S(one.UpdaterName));
            EXPECT_EQ(many.CreatorKey, one.CreatorKey);
            EXPECT_EQ(many.UpdaterKey, one.UpdaterKey);
            EXPECT_EQ(many.PurchaseId, one.PurchaseId);
            EXPECT_EQ(many.CreatedAt, one.CreatedAt);
            EXPECT_EQ(many.UpdatedAt, one.UpdatedAt);
            EXPECT_EQ(many.LockedAt, one.LockedAt);
            EXPECT_EQ(many.LockHolderKey, one.LockHolderKey);
            EXPECT_EQ(S(node->text(1)), S(one.Name));
            // The children of each node read alone are those read with all the others.
            if (node->ChildrenLoaded) {
                // Reads the children of this one node and compares kind, key, type, record and
                // item number of each with those shown. The lists are joined in order, so a wrong
                // sequence fails as well as a missing child.
                const QList<QList<TZelProjectChildRow>> alone = ZelReadProjectChildrenMany(op.Query(), {&node->Item});
                QStringList expected, shown;
                for (const TZelProjectChildRow &row : alone.value(0))
                    expected << QStringLiteral("%1 %2 %3 %4 %5").arg(int(row.Kind)).arg(row.Key).arg(row.TypeId).arg(row.RecId).arg(row.ItemId);
                for (int i = 0; i < node->childCount(); ++i) {
                    const TZelOrvaProjectItem &c = static_cast<TZelProjectNode *>(node->child(i))->Item;
                    shown << QStringLiteral("%1 %2 %3 %4 %5").arg(int(c.Kind)).arg(c.Key).arg(c.TypeId).arg(c.RecId).arg(c.ItemId);
                }
                EXPECT_EQ(S(shown), S(expected));
            }
            ++compared;
        }
        // Guards against a comparison that passes because the tree was nearly empty.
        EXPECT_GT(compared, 20);
    };
    compare("after the reload");
    EXPECT_TRUE(Shape(Tree()).contains(QStringLiteral("o РЦ-100.00.000/d РЦ-100.00.000/o РЦ-100.00.001")));
    const QList<TZelProjectNode *> locked = Nodes(Tree(), 2, Doc("РЦ-100.00.000"));
    EXPECT_GE(locked.size(), 3);
    EXPECT_EQ(S(Texts(locked, 10)), S(QStringList(int(locked.size()), QStringLiteral("Администратор"))));

    // A listed part and a listed document change in the other copy; the refreshes read them
    // again and take the rest as shown.
    Other(QStringLiteral("update OBJ set OBJ_NAME = 'Вал новый' where OBJ_ID = 'РЦ-100.00.001';"));
    manager->EventAlert(QStringLiteral("OBJ_AU"), 1);
    compare("after OBJ_AU");
    OtherDocs().Rename(QStringLiteral("ТП-1"), QStringLiteral("Маршрут новый"), Doc("ТП-1"));
    manager->EventAlert(QStringLiteral("DOC_AU"), 1);
    compare("after DOC_AU");
    // The joined text must begin with the new name, so the uppermost row of the shaft shows it.
    // The comparison above has already covered the other rows.
    EXPECT_EQ(S(Texts(Nodes(Tree(), 1, Obj("РЦ-100.00.001")), 1)).find("Вал новый"), 0u);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

namespace {

// Notes what the user sees at the end of a reload, still inside it, and lets an alert arrive then.
class TBusyWatchingManager : public TZelProjectManager
{
public:
    using TZelProjectManager::TZelProjectManager;
    // Acts once, during the reload that the test has prepared. It notes the cursor, lets the other
    // user change something, raises an alert in the middle and records what the rows show right
    // after it. Clearing watch lets the refresh for the postponed alert go straight to the base
    // method.
    void RefreshDetails() override
    {
        if (watch) {
            cursor = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
            duringReload();
            EventAlert(QStringLiteral("DOC_EDIT"), 1); // arrives while the window repaints
            // Read immediately after the alert returns. If the old holder is still shown, the
            // alert was put aside and not carried out on a half-built tree.
            locksRightAfterTheAlert = Texts(Nodes(ProjectTree(), 2, watchedKey), 10);
            watch = false;
        }
        TZelProjectManager::RefreshDetails();
    }
    static QStringList Texts(const QList<TZelProjectNode *> &nodes, int column) { return PrjRefreshBase::Texts(nodes, column); }
    static QList<TZelProjectNode *> Nodes(QTreeWidget *t, int kind, qint64 key) { return PrjRefreshBase::Nodes(t, kind, key); }
    bool watch = false;
    std::function<void()> duringReload;
    qint64 watchedKey = 0;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QStringList locksRightAfterTheAlert;
};

} // namespace

TEST_F(PrjRefreshRoutines, AReloadShowsTheBusyCursorAndHoldsAlertsUntilTheTreeIsWhole)
{
    TBusyWatchingManager busy(nullptr, conn.get());
    busy.InitControls();
    ASSERT_TRUE(busy.Built());
    for (QToolButton *b : busy.TypeButtons())
        b->setChecked(b->property("typeId").toString() == QStringLiteral("СП"));
    const qint64 partsList = Doc("РЦ-100.00.000");
    // The lock exists before the reload reads the document and is released while the reload is
    // still running, so the tree is out of date the moment it is finished. Only the waiting alert
    // can correct it.
    OtherDocs().Lock(partsList);
    busy.watch = true;
    busy.watchedKey = partsList;
    busy.duringReload = [&] { OtherDocs().Unlock(partsList); };
    busy.LoadProjects();
    EXPECT_EQ(busy.cursor, Qt::WaitCursor);
    // The busy cursor is pushed on a stack by the reload and must be taken off again, or the whole
    // application would keep it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The alert waited: the lock the reload read still shows, and the alert clears it afterwards.
    EXPECT_EQ(S(busy.locksRightAfterTheAlert), S(QStringList{QStringLiteral("Петров П. П.")}));
    QElapsedTimer clock;
    clock.start();
    while (!TBusyWatchingManager::Texts(TBusyWatchingManager::Nodes(busy.ProjectTree(), 2, partsList), 10).value(0).isEmpty()
           && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One row, because the parts lists are the only loaded type and each is a root without a
    // product above it.
    EXPECT_EQ(S(TBusyWatchingManager::Texts(TBusyWatchingManager::Nodes(busy.ProjectTree(), 2, partsList), 10)), S(QStringList{QString()}));
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Refreshes in every order: after each alert the tree shows what a reload followed by the same
// expansions shows, and once everything is expanded the two trees are the same throughout.

namespace {

struct TOrderCase
{
    const char *Name;
    // Opened in the given order. A row's children are needed to find a deeper path, so a parent
    // must stand before its child.
    QList<const char *> Expanded; // paths of designations opened before the changes
    // The changes in turn: "D" renames a document, "O" an object, "L" drops the last listed
    // item of a document's records and renames it; "R" reloads.
    QList<QPair<char, const char *>> Steps;
};

void PrintTo(const TOrderCase &c, std::ostream *os)
{
    *os << c.Name;
}

struct PrjRefreshShown : PrjRefreshBase
{
    // The types loaded both in the tree under test and in the fresh one it is compared with. The
    // two must use the same list, or their roots would differ.
    const QStringList kAll = {QStringLiteral("ASSEMBLY"), QStringLiteral("PART"), QStringLiteral("СП"), QStringLiteral("ТП")};

    // A row as the user sees it: where it is, every column, whether it can and does expand.
    static QString Row(QTreeWidgetItem *item)
    {
        // The node gives its texts from its record: every column of the tree, not only those
        // the item stores.
        QStringList cells;
        // Builds a text such as "path [cells] +E", where the plus says that the row has children
        // and the E that it is expanded. A closed row without children ends in two blanks, so a
        // lost or surplus expander is seen as a difference.
        for (int c = 0; c < item->treeWidget()->columnCount(); ++c)
            cells << item->text(c);
        return QStringLiteral("%1 [%2] %3%4").arg(Path(item), cells.join(QLatin1Char('|')))
            .arg(item->childCount() > 0 ? QLatin1Char('+') : QLatin1Char(' '))
            .arg(item->isExpanded() ? QLatin1Char('E') : QLatin1Char(' '));
    }
    // The rows on screen: every ancestor expanded.
    static QStringList Seen(QTreeWidget *tree)
    {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows += SeenBelow(tree->topLevelItem(i));
        return rows;
    }
    // The row and those on screen below it.
    static QStringList SeenBelow(QTreeWidgetItem *root)
    {
        // Uses a stack and no recursion. Children are pushed from last to first and so come off in
        // the order shown: for children 1, 2, 3 the stack holds 3, 2, 1 and gives 1 first. Nothing
        // below a collapsed row is listed.
        QStringList rows;
        QList<QTreeWidgetItem *> stack = {root};
        while (!stack.isEmpty()) {
            QTreeWidgetItem *item = stack.takeLast();
            rows << Row(item);
            if (item->isExpanded())
                for (int i = item->childCount(); i-- > 0;)
                    stack << item->child(i);
        }
        return rows;
    }
    // The same place in another tree: the same items, record by record, from the root down.
    static QTreeWidgetItem *Same(QTreeWidget *tree, QTreeWidgetItem *item)
    {
        QList<QTreeWidgetItem *> chain;
        for (QTreeWidgetItem *i = item; i; i = i->parent())
            chain.prepend(i);
        // Kind and key alone would not do, because a document may list the same object in more
        // than one record. The record and item numbers tell those rows apart.
        auto same = [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            const TZelOrvaProjectItem &x = static_cast<TZelProjectNode *>(a)->Item;
            const TZelOrvaProjectItem &y = static_cast<TZelProjectNode *>(b)->Item;
            return x.Kind == y.Kind && x.Key == y.Key && x.RecId == y.RecId && x.ItemId == y.ItemId;
        };
        // Goes down one level per link of the chain, taking the first matching child. A level
        // without a match ends the search with a null pointer, meaning that the other tree has no
        // such place.
        QTreeWidgetItem *at = nullptr;
        for (QTreeWidgetItem *step : chain) {
            QTreeWidgetItem *next = nullptr;
            const int n = at ? at->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < n && !next; ++i) {
                QTreeWidgetItem *candidate = at ? at->child(i) : tree->topLevelItem(i);
                if (same(candidate, step))
                    next = candidate;
            }
            if (!next)
                return nullptr;
            at = next;
        }
        return at;
    }
    // Opens in tree every row that is open on screen in model, parents first.
    static void Mirror(QTreeWidget *model, QTreeWidget *tree)
    {
        QList<QTreeWidgetItem *> stack;
        for (int i = model->topLevelItemCount(); i-- > 0;)
            stack << model->topLevelItem(i);
        while (!stack.isEmpty()) {
            QTreeWidgetItem *item = stack.takeLast();
            // What lies below a closed row is not on screen, so it is not opened in the other tree
            // either, even if it is marked as expanded.
            if (!item->isExpanded())
                continue;
            // Expanding a row makes the tree read its next level. The parent is therefore handled
            // before its children are pushed, so that they can be found there.
            if (QTreeWidgetItem *there = Same(tree, item))
                tree->expandItem(there);
            for (int i = item->childCount(); i-- > 0;)
                stack << item->child(i);
        }
    }
    static void ExpandAll(QTreeWidget *tree)
    {
        QList<QTreeWidgetItem *> stack;
        for (int i = tree->topLevelItemCount(); i-- > 0;)
            stack << tree->topLevelItem(i);
        while (!stack.isEmpty()) {
            QTreeWidgetItem *item = stack.takeLast();
            // Paths with nine or more slashes are left closed, so rows are opened down to the
            // ninth level. The limit also ends the walk should documents list each other in a
            // circle.
            if (Path(item).count(QLatin1Char('/')) > 8)
                continue; // the demo's documents list each other no deeper
            tree->expandItem(item); // reads the next level, as the user's click does
            for (int i = item->childCount(); i-- > 0;)
                stack << item->child(i);
        }
    }
    // Another manager on this attachment, its list of every type loaded afresh and opened where
    // this one's tree is open.
    std::unique_ptr<TZelProjectManager> FreshReading() const
    {
        // The caller owns the manager and has to keep it while it uses the tree. It reads over the
        // same attachment as the manager under test, so both see the same state of the database.
        auto fresh = std::make_unique<TZelProjectManager>(nullptr, conn.get());
        fresh->InitControls();
        for (QToolButton *b : fresh->TypeButtons())
            b->setChecked(kAll.contains(b->property("typeId").toString()));
        fresh->LoadProjects();
        Mirror(Tree(), fresh->ProjectTree());
        return fresh;
    }
    QTreeWidgetItem *At(const char *path) const
    {
        // Returns the first row with this path from the top. Since paths carry no kinds, a
        // designation shared by an object and a document leads to whichever is shown first.
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            if (Path(*it) == QString::fromUtf8(path))
                return *it;
        ADD_FAILURE() << "no row " << path;
        return nullptr;
    }
    void Change(char kind, const char *id)
    {
        // The counter runs on across the tests of one process, so every change writes a text not
        // used before and an old value cannot pass for a new one.
        static int round = 0;
        const QString text = QStringLiteral("Изменено %1").arg(++round);
        const QString designation = QString::fromUtf8(id);
        if (kind == 'D') {
            OtherDocs().Rename(designation, text, Doc(id));
        } else if (kind == 'O') {
            Other(QStringLiteral("update OBJ set OBJ_NAME = '%1' where OBJ_UK = %2;").arg(text).arg(Obj(id)));
        } else {
            // Drops the record with the highest number, with every item in it, and renames the
            // document in the same script. As the document's row changes too, this is announced
            // like a rename. The placeholder %1 occurs three times and is filled everywhere by a
            // single arg call.
            Other(QStringLiteral("delete from DOC_RECS_ITEMS where DOC_UK = %1 and REC_ID = "
                                 "(select max(REC_ID) from DOC_RECS_ITEMS where DOC_UK = %1);\n"
                                 "update DOC set DOC_NAME = '%2' where DOC_UK = %1;")
                      .arg(Doc(id))
                      .arg(text));
        }
        QThread::msleep(3); // the next change is the later one
    }
};

class PrjRefreshOrders : public PrjRefreshShown, public ::testing::WithParamInterface<TOrderCase>
{
};

// Besides the letters described with the structure, "C" closes the row at the given path. It makes
// rows that were read earlier go out of sight before the next change, as in the case with deep
// rows, where the reducer is closed after two changes and three more follow.
const TOrderCase kOrderCases[] = {
    {"ObjectThenDocumentRightAfterTheReload", {}, {{'O', "РЦ-100.00.001"}, {'D', "ТП-1"}, {'O', "Круг 40 ГОСТ 2590-2006"}}},
    {"DocumentThenObjectRightAfterTheReload", {}, {{'D', "ТП-1"}, {'O', "РЦ-100.00.001"}, {'O', "Круг 40 ГОСТ 2590-2006"}, {'D', "ТП-4"}}},
    {"AlternatingWithRootsOpen",
     {"РЦ-100.00.000", "НШ-10.00.000"},
     {{'D', "РЦ-100.00.000"}, {'O', "РЦ-100.00.002"}, {'D', "ТП-2"}, {'O', "НШ-10.00.001"}, {'D', "НШ-10.00.000"}, {'O', "Круг 40 ГОСТ 2590-2006"}}},
    {"DeepRowsOpenThenTheirParentsClosed",
     {"РЦ-100.00.000", "РЦ-100.00.000/РЦ-100.00.000", "РЦ-100.00.000/РЦ-100.00.000/РЦ-100.00.001"},
     {{'D', "ТП-4"}, {'O', "РЦ-100.00.001"}, {'C', "РЦ-100.00.000"}, {'D', "ТП-1"}, {'O', "Круг 40 ГОСТ 2590-2006"}, {'O', "РЦ-100.00.003"}}},
    {"ListedItemsDroppedBetweenRenames",
     {"РЦ-100.00.000"},
     {{'O', "РЦ-100.00.003"}, {'L', "РЦ-100.00.000"}, {'O', "РЦ-100.00.002"}, {'L', "ТП-1"}, {'D', "ТП-2"}, {'R', ""}, {'L', "НШ-10.00.000"}, {'O', "НШ-10.00.002"}}},
};

} // namespace

TEST_P(PrjRefreshOrders, TheTreeShowsWhatAReloadShows)
{
    const TOrderCase &c = GetParam();
    Load(kAll);
    for (const char *path : c.Expanded)
        if (QTreeWidgetItem *item = At(path))
            Tree()->expandItem(item);
    auto compare = [&](const std::string &when) {
        SCOPED_TRACE(when);
        const auto fresh = FreshReading();
        // Compared before the fresh tree is expanded, while both are open in the same places. The
        // rows of the fully opened fresh tree are returned for the comparison at the end.
        EXPECT_EQ(S(Seen(Tree())), S(Seen(fresh->ProjectTree())));
        ExpandAll(fresh->ProjectTree());
        return Seen(fresh->ProjectTree());
    };
    int step = 0;
    for (const auto &[kind, id] : c.Steps) {
        const std::string when = "step " + std::to_string(++step) + " " + kind + " " + id;
        if (kind == 'R') {
            manager->LoadProjects();
            continue;
        }
        if (kind == 'C') { // the user closes a row
            Tree()->collapseItem(At(id));
            continue;
        }
        Change(kind, id);
        // Steps that drop listed items use the document event too, because they also rename the
        // document.
        manager->EventAlert(kind == 'O' ? QStringLiteral("OBJ_AU") : QStringLiteral("DOC_AU"), 1);
        compare(when);
    }
    const QStringList whole = compare("at the end");
    // The tree under test is opened only now, after the last step, since doing it earlier would
    // change what the later refreshes have to deal with. Children read at different times must
    // then add up to the same whole.
    ExpandAll(Tree());
    EXPECT_EQ(S(Seen(Tree())), S(whole));
    EXPECT_GT(whole.size(), 30);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Order, PrjRefreshOrders, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<TOrderCase> &info) { return std::string(info.param.Name); });

// A row the user opened with the '+' key while it had nothing to show is closed again where the
// refresh drops what lies below it, as every row read anew comes back.
TEST_F(PrjRefreshShown, ARowOpenedWithoutChildrenComesBackClosed)
{
    Load(kAll);
    QTreeWidgetItem *process = At("ТП-1");
    ASSERT_NE(process, nullptr);
    // Each expansion reads the level below it, so the row for the instruction exists only after
    // the process and the machine have been opened.
    Tree()->expandItem(process);
    Tree()->expandItem(At("ТП-1/16К20Ф3"));
    QTreeWidgetItem *leaf = At("ТП-1/16К20Ф3/ИИ-1");
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(leaf->childCount(), 0);
    Tree()->setFocus();
    Tree()->setCurrentItem(leaf);
    // The key press goes to the tree itself, because the plus key marks the current row as
    // expanded even when it has no children. The ASSERT after it confirms that this state was
    // reached.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QApplication::sendEvent(Tree(), &plus);
    ASSERT_TRUE(leaf->isExpanded());
    // With the process closed, its lower rows are out of sight and the refresh may drop them and
    // read them again later. The flag on the leaf must not survive that.
    Tree()->collapseItem(process);
    Change('O', "Круг 40 ГОСТ 2590-2006");
    manager->EventAlert(QStringLiteral("OBJ_AU"), 1);
    QTreeWidgetItem *again = At("ТП-1/16К20Ф3/ИИ-1");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isExpanded());
    EXPECT_FALSE(again->parent()->isExpanded());
    EXPECT_TRUE(ui->boxes.isEmpty());
}

// The rows the expand-all command opens, which the tree does not name one by one, come back
// closed as well when a refresh reads their parents' children; and after collapse-all the rows
// opened one by one do.
TEST_F(PrjRefreshShown, RowsOpenedByTheExpandAllCommandComeBackClosed)
{
    std::unique_ptr<TZelRibbonMainForm> main(TZelRibbonForm::Create<TZelRibbonMainForm>());
    // The manager's expand and collapse buttons work through actions of the main window with these
    // names. The fixture has no main window, so one is made with just these two.
    for (const char *name : {"ActPrjMgrProjectExpandAll", "ActPrjMgrProjectCollapseAll"})
        main->AddAction(QLatin1String(name), QLatin1String(name), QString(), QString());
    Load(kAll);
    manager->ToolButton(QStringLiteral("ActPrjMgrProjectExpandAll"))->click();
    const char *assemblyRow = "РЦ-100.00.000/РЦ-100.00.000";
    ASSERT_TRUE(At(assemblyRow)->isExpanded());
    Change('D', "ТП-2");
    manager->EventAlert(QStringLiteral("DOC_AU"), 1);
    // The change concerned another document, yet the second-level row was read again with its
    // siblings and comes back closed. Its parent is a root that was not replaced and stays open.
    EXPECT_FALSE(At(assemblyRow)->isExpanded());
    EXPECT_TRUE(At(assemblyRow)->parent()->isExpanded());

    manager->ToolButton(QStringLiteral("ActPrjMgrProjectCollapseAll"))->click();
    EXPECT_FALSE(At("РЦ-100.00.000")->isExpanded());
    // Opened singly after collapse-all, so the tree must have gone back to keeping track of
    // individual rows. The same refresh then has to give the same result as after expand-all.
    Tree()->expandItem(At("РЦ-100.00.000"));
    Tree()->expandItem(At(assemblyRow));
    Change('D', "ТП-3");
    manager->EventAlert(QStringLiteral("DOC_AU"), 1);
    EXPECT_FALSE(At(assemblyRow)->isExpanded());
    EXPECT_TRUE(At("РЦ-100.00.000")->isExpanded());
    EXPECT_TRUE(ui->boxes.isEmpty()) << qPrintable(ui->boxes.value(0).text);
}

// ---------------------------------------------------------------------------------------------
// Bursts: other attachments commit on their own thread, a few milliseconds apart, while this
// copy's monitor hands it the alerts of the commits before; once the last one is handled, every
// row shown, and every row brought on screen later, is what a fresh reading shows.

namespace {

// One step of another user: statements on attachment A or B, then a commit or not (the
// transaction stays open across the next steps). {o:ID} and {d:ID} stand for the key of the
// object or document of that designation before the burst.
struct TBurstStep
{
    char Conn;
    // May be empty: such a step does nothing but commit what earlier steps on the same attachment
    // left open.
    QStringList Sql;
    // False keeps the transaction, so the changes stay invisible to others until a later step of
    // the same letter commits them.
    bool Commit = true;
};

struct TBurstKind
{
    const char *Name;
    // Run as they stand, without the key placeholders being replaced, so they must find their rows
    // by designation.
    QStringList Before; // committed before the list is loaded
    QList<TBurstStep> Steps;
};

struct TBurstCase
{
    // Points into the table of kinds, which lives as long as the program. The pause below is made
    // after each step, committed or not.
    const TBurstKind *Kind;
    int DelayMs;
};

void PrintTo(const TBurstCase &c, std::ostream *os)
{
    *os << c.Kind->Name << " " << c.DelayMs << " ms";
}

QString renameDoc(const char *id, const char *name)
{
    // Leaves the key as a placeholder to be filled before the burst begins. The name goes between
    // quotes unchanged, so it must not contain an apostrophe.
    return QStringLiteral("update DOC set DOC_NAME = '%1' where DOC_UK = {d:%2}").arg(QString::fromUtf8(name), QString::fromUtf8(id));
}
QString renameObj(const char *id, const char *name)
{
    return QStringLiteral("update OBJ set OBJ_NAME = '%1' where OBJ_UK = {o:%2}").arg(QString::fromUtf8(name), QString::fromUtf8(id));
}
// A document's records saved: its listing changes and the document is stamped with them.
QString touchDoc(const char *id)
{
    // The added dot makes it a real change of the document's row, with the name still
    // recognisable.
    return QStringLiteral("update DOC set DOC_NAME = DOC_NAME || '.' where DOC_UK = {d:%1}").arg(QString::fromUtf8(id));
}
QString listObject(const char *doc, int rec, const char *obj)
{
    // Copies designation, name and type from the object as it is when the statement runs. A record
    // number of -1 attaches the document to the whole object; any other number, such as 900, adds
    // it to the listed items.
    return QStringLiteral("insert into DOC_RECS_ITEMS (DOC_UK, REC_ID, ITEM_ID, X_ID, X_NAME, X_TYPE, MODE_ID) "
                          "select {d:%1}, %2, 1, OBJ_ID, OBJ_NAME, OT_ID, 'OBJECT' from OBJ where OBJ_UK = {o:%3}")
        .arg(QString::fromUtf8(doc))
        .arg(rec)
        .arg(QString::fromUtf8(obj));
}

// Placeholders keep their meaning when designations change hands. In InsertAfterRename the part
// РЦ-100.00.003 is renamed to РЦ-100.00.093 and a new object takes the old designation, yet
// {o:РЦ-100.00.003} still means the first object, because its key was put in before the burst.
const TBurstKind kBurstKinds[] = {
    {"RenamesWithDesignations",
     {},
     {{'A', {QStringLiteral("update DOC set DOC_ID = 'ТП-11', DOC_NAME = 'Токарная новая' where DOC_UK = {d:ТП-1}")}},
      {'A', {renameObj("РЦ-100.00.001", "Вал новый")}},
      {'A', {renameDoc("РЦ-100.00.000", "Спецификация новая")}},
      {'A', {QStringLiteral("update OBJ set OBJ_ID = 'РЦ-100.00.092', OBJ_NAME = 'Колесо новое' where OBJ_UK = {o:РЦ-100.00.002}")}},
      {'A', {renameDoc("ТП-2", "Фрезерная новая")}},
      {'A', {renameObj("НШ-10.00.001", "Корпус новый")}}}},
    {"InsertAfterRename",
     {},
     {{'A', {QStringLiteral("update OBJ set OBJ_ID = 'РЦ-100.00.093' where OBJ_UK = {o:РЦ-100.00.003}")}},
      {'A', {QStringLiteral("insert into OBJ (OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) "
                            "select OT_ID, 'РЦ-100.00.003', OBJ_NAME, OKEI_ID from OBJ where OBJ_UK = {o:РЦ-100.00.003}")}},
      {'A', {renameObj("РЦ-100.00.001", "Вал после вставки")}},
      {'A', {renameDoc("ТП-3", "Сборочная новая")}}}},
    {"ToTheBinAndBack",
     {},
     {{'A', {QStringLiteral("update DOC set IS_DELETED = 1 where DOC_UK = {d:ТП-3}")}},
      {'A', {QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_UK = {o:РЦ-100.00.001}")}},
      {'A', {renameDoc("ТП-4", "Сборка новая")}},
      {'A', {QStringLiteral("update DOC set IS_DELETED = 0 where DOC_UK = {d:ТП-3}")}},
      {'A', {QStringLiteral("update OBJ set IS_DELETED = 0 where OBJ_UK = {o:РЦ-100.00.001}")}},
      {'A', {renameObj("НШ-10.00.001", "Корпус из корзины")}}}},
    {"RenameThenRestore",
     {QStringLiteral("update DOC set IS_DELETED = 1 where DOC_ID = 'ТП-5'"), QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_ID = 'РЦ-100.00.002'")},
     {{'A', {renameDoc("ТП-2", "Переименован до возврата")}},
      {'A', {QStringLiteral("update DOC set IS_DELETED = 0 where DOC_UK = {d:ТП-5}")}},
      {'A', {renameObj("РЦ-100.00.003", "Переименован до возврата")}},
      {'A', {QStringLiteral("update OBJ set IS_DELETED = 0 where OBJ_UK = {o:РЦ-100.00.002}")}}}},
    {"RevisionsAndTheirActivation",
     {},
     {{'A', {QStringLiteral("insert into DOC_FILES (DOC_UK, VERSION, REVISION) values ({d:ТП-1}, 7, 0)")}},
      {'A', {renameDoc("ТП-2", "Вторая до активации")}},
      {'A', {QStringLiteral("update DOC_FILES set ACTIVE_DT_BEG = current_timestamp where DOC_UK = {d:ТП-1} and VERSION = 7")}},
      {'A', {QStringLiteral("insert into DOC_FILES (DOC_UK, VERSION, REVISION, ACTIVE_DT_BEG) values ({d:ТП-1}, 7, 1, current_timestamp)")}},
      {'A', {renameDoc("ТП-6", "Шестая после активации")}}}},
    {"ListingsAddedAndDropped",
     {},
     {{'A', {QStringLiteral("delete from DOC_RECS_ITEMS where DOC_UK = {d:РЦ-100.00.000} and REC_ID = "
                            "(select max(REC_ID) from DOC_RECS_ITEMS where DOC_UK = {d:РЦ-100.00.000})"),
             touchDoc("РЦ-100.00.000")}},
      {'A', {listObject("НШ-10.00.000", 900, "РЦ-100.00.001"), touchDoc("НШ-10.00.000")}},
      {'A', {listObject("ТП-6", -1, "НШ-10.00.000"), touchDoc("ТП-6")}}, // attached to the pump as a whole
      {'A', {renameObj("РЦ-100.00.001", "Вал в другом списке")}},
      {'A', {QStringLiteral("delete from DOC_RECS_ITEMS where DOC_UK = {d:ТП-6} and REC_ID = -1"), touchDoc("ТП-6")}}}},
    // B's statements run after A's, B commits first.
    {"CommitsOutOfStatementOrder",
     {},
     {{'A', {renameDoc("ТП-1", "Первый, зафиксирован последним"), renameObj("РЦ-100.00.001", "Вал, зафиксирован последним")}, false},
      {'B', {renameDoc("ТП-2", "Второй, зафиксирован первым")}},
      {'B', {renameObj("НШ-10.00.001", "Корпус, зафиксирован первым")}},
      {'A', {}}}},
    // A transaction left open while others commit and are read.
    {"TransactionLeftOpenAcrossOthers",
     {},
     {{'A', {renameDoc("ТП-3", "Долгая правка"), QStringLiteral("update DOC set IS_DELETED = 1 where DOC_UK = {d:ТП-5}")}, false},
      {'B', {renameDoc("ТП-4", "Короткая правка 1")}},
      {'B', {QStringLiteral("insert into OBJ (OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID) values ('PART', 'РЦ-100.00.050', 'Втулка', 'ШТ')")}},
      {'B', {renameObj("РЦ-100.00.002", "Короткая правка 2")}},
      {'B', {renameDoc("ТП-6", "Короткая правка 3")}},
      {'A', {renameObj("РЦ-100.00.003", "Долгая правка объекта")}, false},
      {'B', {renameDoc("ТП-2", "Короткая правка 4")}},
      {'A', {}}}},
};

QList<TBurstCase> burstCases()
{
    // Crosses the eight kinds with six pauses, which makes 48 cases. A pause of 0 tends to let
    // commits merge into few alerts, while 20 ms gives this copy time to handle some of them in
    // between.
    QList<TBurstCase> cases;
    for (const TBurstKind &kind : kBurstKinds)
        for (int delay : {0, 1, 2, 5, 10, 20})
            cases.append({&kind, delay});
    return cases;
}

class PrjRefreshBursts : public PrjRefreshShown, public ::testing::WithParamInterface<TBurstCase>
{
public:
    QString Resolve(QString sql) const
    {
        static const QRegularExpression key(QStringLiteral(R"(\{([od]):([^}]+)\})"));
        // Searches again from the start after each replacement, since the positions have shifted.
        // A replacement consists of digits, so it cannot match again and the loop ends. With a key
        // of 17, "where DOC_UK = {d:ТП-1}" becomes "where DOC_UK = 17".
        for (auto m = key.match(sql); m.hasMatch(); m = key.match(sql))
            sql.replace(m.capturedStart(), m.capturedLength(),
                        QString::number(Key(m.captured(1) == QLatin1String("o") ? "OBJ" : "DOC", m.captured(2))));
        return sql;
    }
    // The steps on a thread of their own, each attachment logged in as the other user.
    static void RunSteps(const QString &path, const QList<TBurstStep> &steps, int delayMs, std::atomic<bool> &done, QString &error)
    {
        // An exception leaving a thread function would end the whole program, so it is caught here
        // and handed back as text. The steps after a failed one are not run.
        try {
            // Opened on this thread and used by it alone, so the burst shares no connection with
            // the test. Both are logged in as petrov before the first step.
            std::unique_ptr<TZelConnection> conns[2] = {TZelTestDatabase::ConnectTo(path), TZelTestDatabase::ConnectTo(path)};
            for (auto &c : conns)
                TZelSqlScript(c.get()).Execute(QStringLiteral(
                    "INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) SELECT NULL, EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'petrov';\n"));
            std::unique_ptr<TZelDbOperation> open[2];
            for (const TBurstStep &step : steps) {
                const int c = step.Conn == 'A' ? 0 : 1;
                // A transaction begins with the first step after a commit and is kept for the
                // following steps of the same letter. This is how a kind lets one attachment
                // commit while the other still holds its changes back.
                if (!open[c])
                    open[c] = std::make_unique<TZelDbOperation>(conns[c].get(), TZelTransaction::Writing);
                for (const QString &sql : step.Sql) {
                    open[c]->Query().Close();
                    open[c]->Query().SetSQL(sql);
                    open[c]->Query().ExecSQL();
                }
                if (step.Commit) {
                    open[c]->Commit();
                    open[c].reset();
                }
                if (delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Set last and also after a failure: the main thread loops until it sees this flag and
        // would otherwise never get to the join.
        done = true;
    }
    // Per root this tree shows, its rows on screen against those of the same root in a fresh
    // reading opened alike; then every row of both, opened to the bottom. The roots a fresh
    // reading adds (an item made or restored since) come only with a reload.
    QString Differences(bool expandAll)
    {
        const auto reading = FreshReading();
        TZelProjectManager &fresh = *reading;
        // Opens the tree under test for good, so a call with true belongs at the end of a test,
        // after the comparisons of what the user had open.
        if (expandAll) {
            ExpandAll(Tree());
            ExpandAll(fresh.ProjectTree());
        }
        auto byRoot = [](QTreeWidget *tree) {
            QMap<QPair<int, qint64>, QStringList> rows;
            for (int r = 0; r < tree->topLevelItemCount(); ++r) {
                const TZelOrvaProjectItem &item = static_cast<TZelProjectNode *>(tree->topLevelItem(r))->Item;
                // Appends instead of assigning, so a root shown twice runs together under one key.
                // The map is then smaller than the number of roots, and that difference is
                // reported below.
                rows[{int(item.Kind), item.Key}] += SeenBelow(tree->topLevelItem(r));
            }
            return rows;
        };
        const auto mine = byRoot(Tree());
        const auto theirs = byRoot(fresh.ProjectTree());
        QStringList wrong;
        if (mine.size() != Tree()->topLevelItemCount())
            wrong << QStringLiteral("a root shown twice");
        // Goes through the roots of the tree under test only. A root missing from the fresh
        // reading yields an empty list there, so all its rows are reported as shown wrongly.
        for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
            const QStringList expected = theirs.value(it.key());
            if (it.value() == expected)
                continue;
            for (const QString &row : it.value())
                if (!expected.contains(row))
                    wrong << QStringLiteral("shown: ") + row;
            for (const QString &row : expected)
                if (!it.value().contains(row))
                    wrong << QStringLiteral("fresh: ") + row;
            // Reached without an entry when both sides have the same rows in a different sequence
            // or number, which the two searches above cannot see.
            if (wrong.isEmpty())
                wrong << QStringLiteral("order differs under ") + it.value().value(0);
        }
        return wrong.join(QLatin1Char('\n'));
    }
};

} // namespace

TEST_P(PrjRefreshBursts, EveryRowEqualsAFreshReadingOnceTheLastAlertIsHandled)
{
    const TBurstCase &c = GetParam();
    for (const QString &sql : c.Kind->Before)
        Other(sql + QLatin1Char(';'));
    Load(kAll);
    // The window is really shown, since the view treats changed rows on screen differently from
    // those outside it.
    manager->resize(1100, 700);
    manager->show();
    for (const char *path : {"РЦ-100.00.000", "НШ-10.00.000", "РЦ-100.00.000/РЦ-100.00.000", "ТП-4"})
        if (QTreeWidgetItem *item = At(path))
            Tree()->expandItem(item);
    QElapsedTimer clock;
    clock.start();
    while (!manager->EventMonitor()->Armed() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(manager->EventMonitor()->Armed());
    // Establishes that both readings agree before anything changes, so a later difference comes
    // from the burst. An empty text means equal.
    ASSERT_EQ(Differences(false), QString()) << "before the burst";
    ASSERT_GT(Seen(Tree()).size(), 15); // the comparison has rows to compare

    QList<TBurstStep> steps = c.Kind->Steps;
    // Done here, before the thread starts, because the lookup uses the fixture's own connection
    // and must see the designations from before the burst.
    for (TBurstStep &step : steps)
        for (QString &sql : step.Sql)
            sql = Resolve(sql);
    std::atomic<bool> done = false;
    QString error;
    // The path and the steps are copied for the thread, while done and error are shared by
    // reference. No ASSERT may stand between here and the join: leaving the test with the thread
    // unjoined would end the program.
    std::thread other(&PrjRefreshBursts::RunSteps, path, steps, c.DelayMs, std::ref(done), std::ref(error));
    // This copy handles the alerts as they come, while the later commits are still made.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    other.join();
    // Read only after the join, which makes the text written by the other thread visible here. A
    // failed step would make the comparison below meaningless, so the test stops.
    ASSERT_EQ(error.toStdString(), "");
    // The last alerts arrive within moments; a tree that stays wrong never heals by itself.
    QString wrong;
    clock.restart();
    do {
        // Handles pending events before each comparison and compares at least once. It ends at the
        // first match or after eight seconds, leaving the last differences for the message.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        wrong = Differences(false);
    } while (!wrong.isEmpty() && clock.elapsed() < 8000);
    EXPECT_EQ(wrong.toStdString(), "");
    // Alerts still on their way change nothing more.
    clock.restart();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Differences(false).toStdString(), "") << "once quiet";
    // Opening everything also reads rows that were never on screen during the burst, so a child
    // list left stale in a closed branch is found here.
    EXPECT_EQ(Differences(true).toStdString(), "") << "every row opened";
    EXPECT_TRUE(ui->boxes.isEmpty()) << qPrintable(ui->boxes.value(0).text);
}

// Joins the kind and the pause into names like InsertAfterRename_5ms, built from letters, digits
// and an underscore as GoogleTest requires, and unique for each pair.
INSTANTIATE_TEST_SUITE_P(Burst, PrjRefreshBursts, ::testing::ValuesIn(burstCases()), [](const ::testing::TestParamInfo<TBurstCase> &info) {
    return std::string(info.param.Kind->Name) + "_" + std::to_string(info.param.DelayMs) + "ms";
});
