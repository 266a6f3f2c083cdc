/*
 * Exercises the project manager form against a test database, with message boxes answered by a
 * fake UI. A typical test presses type buttons, calls LoadProjects and reads the tree; others run
 * commands or feed in database events, then compare the tree with the tables. Changes by another
 * user are made through a second connection. Rights come from a callback and from the commands
 * registered in the main window, so both are in place before the form is built.
 */
#include "workspace/prjmgr/ZelProjectManager.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelSqlScript.h"
#include "support/ZelFakeUi.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelFilterTree.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QSplitter>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// With the DET and TP buttons down and no filter, the fixture's rows list as 0 = object A-1, 1 =
// object A-2, 2 = document TP-1. Many tests address the tree by these row numbers, so a new object
// or document here shifts them.
class ProjectManager : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        // Links with REC_ID -1 tie an object to its own documents, while REC_ID 3 lists object 2
        // inside document 10. Document 11 is linked to object 1 but marked deleted, so that a
        // query which forgets the mark shows up as an extra row. Files 501 and 502 are revisions
        // 0.0 and 0.1 of document 10.
        Db->Run(QStringLiteral(
            "insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (901, 'ivanov', 901, 'Иванов И.И.');\n"
            "insert into OBJ_TYPES (OT_ID, OT_NAME, ORDER_) values ('DET', 'Деталь', 1);\n"
            "insert into OBJ_TYPES (OT_ID, OT_NAME, ORDER_) values ('HIDDEN', 'Скрытый', 2);\n"
            "insert into DOC_TYPES (DT_ID, DT_NAME) values ('TP', 'Техпроцесс');\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, OKEI_ID, EMP_UK_CREATE) values (1, 'DET', 'A-1', 'Вал', '796', 901);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (2, 'DET', 'A-2', 'Втулка', 901);\n"
            "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE) values (10, 'TP', 'TP-1', 'Маршрут вала', 901);\n"
            "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME, EMP_UK_CREATE) values (11, 'TP', 'TP-2', 'Удалённый', 901);\n"
            "update DOC set IS_DELETED = 1 where DOC_UK = 11;\n"
            "insert into DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION) values (501, 10, 0, 0);\n"
            "insert into DOC_FILES (FILE_UK, DOC_UK, VERSION, REVISION) values (502, 10, 0, 1);\n"
            "insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) values (10, 'TP', -1, 0, 1, 'DET');\n"
            "insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) values (11, 'TP', -1, 0, 1, 'DET');\n"
            "insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) values (10, 'TP', 3, 1, 2, 'DET');\n"));
        // HIDDEN is refused every right; other types get all of them, with editing subject to
        // editRight. The flag is read at each call, so a test may change it after SetUp.
        ZelSetTypeRights([this](const QString &typeId, TZelItemKind, TZelTypeRight right) {
            return typeId != QLatin1String("HIDDEN") && (right != trEdit || editRight);
        });
        // The main window holds the manager's commands, as the rights of a technologist give them.
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        for (const char *name : kCommands)
            main->AddAction(QLatin1String(name), QLatin1String(name), QString(), QString());
        form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn.get());
        // Borrowed from the form: usable only as long as the form lives.
        manager = form->Manager;
    }
    // The form goes first, because it works with the main window's commands and with the
    // connection that the base class handles last. The rights callback captures this fixture and
    // must be cleared before the fixture is gone.
    void TearDown() override
    {
        form.reset();
        main.reset();
        ZelSetTypeRights({});
        TZelDbTest::TearDown();
    }
    // Returns null for a type that has no button, which is how a test sees that a type is hidden.
    QToolButton *Button(const QString &typeId)
    {
        for (QToolButton *b : manager->TypeButtons())
            if (b->property("typeId").toString() == typeId)
                return b;
        return nullptr;
    }
    // An unchecked cast: pass only items of the project tree. Null stays null.
    TZelProjectNode *Node(QTreeWidgetItem *item) { return static_cast<TZelProjectNode *>(item); }

    // Asks the database rather than the tree, so a row that merely vanished from view does not
    // count as deleted. For example, ("DOC", "DOC_UK", 10) runs "select IS_DELETED from DOC where
    // DOC_UK = 10".
    int Deleted(const char *table, const char *key, qint64 uk)
    {
        return ZelReadInteger(*Conn, QStringLiteral("select IS_DELETED from %1 where %2 = %3").arg(table, key).arg(uk));
    }
    // Lists both types and makes the given top-level row current, which is the item the delete and
    // edit commands then act on. The row must exist after loading.
    TZelProjectNode *LoadAndFocus(int row)
    {
        Button("DET")->setChecked(true);
        Button("TP")->setChecked(true);
        manager->LoadProjects();
        auto *node = Node(manager->ProjectTree()->topLevelItem(row));
        manager->ProjectTree()->setCurrentItem(node);
        return node;
    }

    // The filter commands are left out on purpose: FilterCommandsRunOnlyWithTheirRight first needs
    // them absent and then adds them itself.
    static constexpr const char *kCommands[] = {
        "ActPrjMgrProjectReload", "ActPrjMgrProjectOpen", "ActPrjMgrProjectAdd", "ActPrjMgrProjectEdit",
        "ActPrjMgrProjectDelete", "ActPrjMgrProjectExpandAll", "ActPrjMgrProjectCollapseAll", "ActPrjMgrProjectSetStatus",
        "ActPrjMgrRecycleBinReload", "ActPrjMgrRecycleBinRestore", "ActPrjMgrRecycleBinRestoreAll",
        "ActPrjMgrRecycleBinDestroy", "ActPrjMgrRecycleBinDestroyAll"};

    TZelFakeUiScope ui;
    // Read by the rights callback; set it to false to withdraw editing from the viewable types.
    bool editRight = true;
    std::unique_ptr<TZelRibbonMainForm> main;
    std::unique_ptr<TZelProjectManagerForm> form;
    TZelProjectManager *manager = nullptr;
};

} // namespace

TEST_F(ProjectManager, BuildsTheTabsAndButtonsForViewableTypesOnly)
{
    ASSERT_TRUE(manager->Built());
    EXPECT_EQ(form->objectName(), QStringLiteral("PRJMGRFORM"));
    ASSERT_EQ(manager->LeftTabs()->count(), 2);
    EXPECT_EQ(manager->LeftTabs()->tabText(0), QStringLiteral("Проекты"));
    EXPECT_EQ(manager->LeftTabs()->tabText(1), QStringLiteral("Корзина"));
    ASSERT_EQ(manager->RightTabs()->count(), 3);
    EXPECT_EQ(manager->RightTabs()->tabText(2), QStringLiteral("Склад"));
    EXPECT_NE(Button("DET"), nullptr);
    EXPECT_NE(Button("TP"), nullptr);
    // The type is in OBJ_TYPES, so its missing button comes from the refused view right.
    EXPECT_EQ(Button("HIDDEN"), nullptr);
    EXPECT_EQ(manager->ProjectTree()->topLevelItemCount(), 0); // nothing read until Reload
}

TEST_F(ProjectManager, ATypeWithoutAPictureShowsItsNameCutToItsButton)
{
    form->resize(900, 600);
    form->show();
    // The layout must have run before the text is read, since the cut depends on the button's real
    // width.
    QCoreApplication::processEvents();
    QToolButton *det = Button("DET");
    ASSERT_NE(det, nullptr);
    EXPECT_TRUE(det->icon().isNull());
    EXPECT_EQ(det->toolTip(), QStringLiteral("Деталь"));
    const QString text = det->text();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_NE(text, QStringLiteral("DET"));
    // A cut name ends in an ellipsis, which is taken off before the comparison: "Дет…" gives
    // "Дет", a prefix of "Деталь". An uncut name is compared whole.
    EXPECT_TRUE(QStringLiteral("Деталь").startsWith(text.endsWith(QChar(0x2026)) ? text.chopped(1) : text))
        << text.toStdString();
    // Measured in the button's own font, so the cut has to suit the width and not a fixed number
    // of letters.
    EXPECT_LE(det->fontMetrics().horizontalAdvance(text), det->width());
    // A wider panel shows more of the name.
    manager->TypeSplitter()->setSizes({400, 500});
    QCoreApplication::processEvents();
    EXPECT_EQ(det->text(), QStringLiteral("Деталь"));
}

// A type that is listed reads as a pressed button, plainly apart from one that is not, and from
// one the pointer is over.
TEST_F(ProjectManager, ADownTypeButtonLooksPressed)
{
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    QToolButton *det = Button("DET");
    ASSERT_NE(det, nullptr);
    // The mean colour of the face, inside the border.
    auto face = [&](bool down, bool hovered) {
        det->setChecked(down);
        // Hovering is imitated through the widget attribute, so the result does not depend on
        // where the real pointer is.
        det->setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage image = det->grab().toImage();
        double r = 0, g = 0, b = 0;
        int n = 0;
        // Three pixels are skipped on each side to keep the border out of the mean.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) {
                const QColor c = image.pixelColor(x, y);
                r += c.red(), g += c.green(), b += c.blue(), ++n;
            }
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    // Sums the differences of the three channels, giving 0 to 765. Grey 200 against grey 180 gives
    // 20 + 20 + 20 = 60, which just meets the limit used below.
    auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor up = face(false, false), upHovered = face(false, true), down = face(true, false),
                 downHovered = face(true, true);
    EXPECT_GE(distance(down, up), 60);
    EXPECT_GE(distance(down, upHovered), 60);
    // Both are hovered here: the highlight must not wash out the difference between down and up.
    EXPECT_GE(distance(downHovered, upHovered), 60);
    // Writes a picture for viewing by eye only when the variable names a folder; otherwise the
    // test leaves no file.
    if (const QString shots = qEnvironmentVariable("ZEL_SHOTS"); !shots.isEmpty()) {
        det->setChecked(true);
        det->setAttribute(Qt::WA_UnderMouse, false);
        manager->TypeSplitter()->widget(0)->grab().save(shots + QStringLiteral("/types.png"));
    }
}

TEST_F(ProjectManager, WithoutAConnectionNothingIsBuilt)
{
    // Never opened, so the form finds no database to build from. Declared before the form, it also
    // outlives it.
    TZelConnection closed;
    TZelProjectManagerForm other(nullptr, &closed);
    EXPECT_FALSE(other.Manager->Built());
    other.Manager->LoadProjects(); // finds no trees, does nothing
}

TEST_F(ProjectManager, ReloadListsTheTypesDownWithChildrenAndDetails)
{
    // With no type button down the list stays empty, yet this reading still sets the change marks
    // checked below.
    manager->LoadProjects();
    EXPECT_EQ(manager->ProjectTree()->topLevelItemCount(), 0);
    // The marks start at the reading: what it read is not read again on the first alert.
    EXPECT_GT(manager->Projects()->ChangedObjsMark.Value(), QDateTime::currentDateTime().addDays(-1));

    Button("DET")->setChecked(true);
    Button("TP")->setChecked(true);
    manager->LoadProjects();
    QTreeWidget *tree = manager->ProjectTree();
    // Two objects and one document: document 11 is of a listed type but deleted.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    TZelProjectNode *shaft = Node(tree->topLevelItem(0));
    EXPECT_EQ(shaft->Item.Kind, TZelItemKind::Object);
    EXPECT_EQ(shaft->text(0), QStringLiteral("A-1"));
    EXPECT_EQ(shaft->text(1), QStringLiteral("Вал"));
    EXPECT_EQ(shaft->text(2), QStringLiteral("796"));
    EXPECT_EQ(shaft->text(4), QStringLiteral("В разработке"));
    EXPECT_EQ(shaft->text(6), QStringLiteral("Иванов И.И."));
    // The object's documents: the deleted one is left out.
    ASSERT_EQ(shaft->childCount(), 1);
    EXPECT_EQ(Node(shaft->child(0))->Item.Key, 10);
    EXPECT_EQ(shaft->child(0)->text(0), QStringLiteral("TP-1"));
    // Children are loaded one level ahead: the route's listed object is there already.
    ASSERT_EQ(shaft->child(0)->childCount(), 1);
    EXPECT_EQ(Node(shaft->child(0)->child(0))->Item.Key, 2);
    // The record number is that of the listing row in document 10, so the node knows which entry
    // it stands for.
    EXPECT_EQ(Node(shaft->child(0)->child(0))->Item.RecId, 3);

    // Objects come before documents at the top level, so the route is the last row.
    TZelProjectNode *route = Node(tree->topLevelItem(2));
    EXPECT_EQ(route->Item.Kind, TZelItemKind::Document);
    EXPECT_EQ(route->text(3), QStringLiteral("Техпроцесс"));
    EXPECT_EQ(route->text(4), QStringLiteral("В разработке"));
}

TEST_F(ProjectManager, AnObjectsDocumentsComeInTheOrderTheDatabaseGivesTheirTypesAndDesignations)
{
    // Designations that code units, a plain prefix order or letter case would put elsewhere:
    // the database pads the shorter with blanks and compares code points, nulls first.
    Db->Run(QStringLiteral("insert into DOC_TYPES (DT_ID, DT_NAME, ORDER_) values ('SP', 'Спецификация', -1);\n"));
    // The last two entries differ: QString() is null, while the empty literal is an empty string.
    // They are written differently below.
    const QStringList ids = {QStringLiteral("A"), QStringLiteral("A\t"), QStringLiteral("A!"), QStringLiteral("c"),
                             QStringLiteral("B"), QStringLiteral("Б"), QString(QChar(0xFF01)), QStringLiteral("\U0001F600"),
                             QString(), QStringLiteral("")};
    for (int i = 0; i < ids.size(); ++i)
        for (const char *type : {"TP", "SP"}) {
            // Gives each document its own key: i = 0 yields 100 for TP and 101 for SP, i = 9
            // yields 118 and 119. The fixture's keys 10 and 11 stay clear of this range.
            const qint64 key = 100 + 2 * i + (type[0] == 'S');
            TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
            op.Query().SetSQL(QStringLiteral("insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (:K, :T, :I, 'Д')"));
            op.Query().ParamByName(QStringLiteral("K")).SetAsLargeInt(key);
            op.Query().ParamByName(QStringLiteral("T")).SetAsString(QLatin1String(type));
            // A null designation leaves the parameter without a value, so that it is not stored as
            // an empty string.
            if (!ids[i].isNull())
                op.Query().ParamByName(QStringLiteral("I")).SetAsString(ids[i]);
            op.Query().ExecSQL();
            // REC_ID -1 makes the new document one of object 2's own documents, which the tree
            // shows below that object.
            op.Query().SetSQL(QStringLiteral("insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) "
                                             "values (:K, :T, -1, 0, 2, 'DET')"));
            op.Query().ParamByName(QStringLiteral("K")).SetAsLargeInt(key);
            op.Query().ParamByName(QStringLiteral("T")).SetAsString(QLatin1String(type));
            op.Query().ExecSQL();
            op.Commit();
        }
    // The expected order is asked of the database itself, so the test holds no collation rules of
    // its own and compares the tree with the server's sorting.
    QList<qint64> expected;
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral(
            "select d.DOC_UK from DOC_RECS_ITEMS_OBJ od inner join DOC d on (d.DOC_UK = od.DOC_UK and d.DT_ID = od.DT_ID "
            "and d.IS_DELETED = 0) inner join DOC_TYPES l on (l.DT_ID = od.DT_ID) where od.OBJ_UK = 2 and od.REC_ID < 0 "
            "order by l.ORDER_, d.DOC_ID"));
        for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
            expected << op.Query().Fields(0).AsLargeInt();
        op.Commit();
    }
    // Guards the comparison at the end: if the links were not written, two empty lists would
    // agree. Ten designations with two types give 20 documents.
    ASSERT_EQ(expected.size(), 2 * ids.size());
    Button("DET")->setChecked(true);
    manager->LoadProjects();
    // Row 1 is A-2, the object the documents were linked to.
    TZelProjectNode *sleeve = Node(manager->ProjectTree()->topLevelItem(1));
    ASSERT_EQ(sleeve->Item.Key, 2);
    QList<qint64> shown;
    for (int i = 0; i < sleeve->childCount(); ++i)
        shown << Node(sleeve->child(i))->Item.Key;
    EXPECT_EQ(shown, expected);
}

TEST_F(ProjectManager, ADocumentsChildrenAreItsSubDocumentsThenItsObjectsEachInListingOrder)
{
    // Written out of their order, so that the file holds them otherwise than they are listed.
    Db->Run(QStringLiteral(
        "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (20, 'TP', 'TP-20', 'Операция 1');\n"
        "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (21, 'TP', 'TP-21', 'Операция 2');\n"
        "insert into DOC (DOC_UK, DT_ID, DOC_ID, DOC_NAME) values (22, 'TP', 'TP-22', 'Операция 3');\n"
        "insert into DOC_RECS_ITEMS_DOC (DOC_UK, DT_ID, REC_ID, ITEM_ID, DOC_UK_SUB, DT_ID_SUB) values (10, 'TP', 7, 2, 20, 'TP');\n"
        "insert into DOC_RECS_ITEMS_DOC (DOC_UK, DT_ID, REC_ID, ITEM_ID, DOC_UK_SUB, DT_ID_SUB) values (10, 'TP', 7, 1, 21, 'TP');\n"
        "insert into DOC_RECS_ITEMS_DOC (DOC_UK, DT_ID, REC_ID, ITEM_ID, DOC_UK_SUB, DT_ID_SUB) values (10, 'TP', 2, 5, 22, 'TP');\n"
        "insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) values (10, 'TP', 9, 0, 1, 'DET');\n"
        "insert into DOC_RECS_ITEMS_OBJ (DOC_UK, DT_ID, REC_ID, ITEM_ID, OBJ_UK, OT_ID) values (10, 'TP', 0, 4, 1, 'DET');\n"));
    Button("TP")->setChecked(true);
    manager->LoadProjects();
    // Only TP is down, so the route is at row 0 here and not at row 2.
    TZelProjectNode *route = Node(manager->ProjectTree()->topLevelItem(0));
    ASSERT_EQ(route->Item.Key, 10);
    QStringList shown;
    for (int i = 0; i < route->childCount(); ++i) {
        const TZelOrvaProjectItem &c = Node(route->child(i))->Item;
        // Writes a child as kind and key, then record/item: "d22 2/5" is document 22 listed in
        // record 2 as item 5.
        shown << QStringLiteral("%1%2 %3/%4").arg(c.Kind == TZelItemKind::Document ? 'd' : 'o').arg(c.Key).arg(c.RecId).arg(c.ItemId);
    }
    // Documents come first, ordered by record and then item, so 7/1 precedes 7/2 although it was
    // inserted later. Objects follow by the same rule, with o2 3/1 coming from the fixture. Object
    // 1 appears twice because it is listed twice, and its REC_ID -1 link is not a child at all.
    EXPECT_EQ(shown, QStringList({"d22 2/5", "d21 7/1", "d20 7/2", "o1 0/4", "o2 3/1", "o1 9/0"}));
    // Each child with its details.
    EXPECT_EQ(route->child(0)->text(1), QStringLiteral("Операция 3"));
    // The second listing of object 1 must carry details too, not just the first.
    EXPECT_EQ(route->child(5)->text(0), QStringLiteral("A-1"));
}

TEST_F(ProjectManager, FilterRowsRestrictTheList)
{
    Button("DET")->setChecked(true);
    TZelFilterTreeList *filter = manager->FilterTree();
    ASSERT_EQ(filter->GetCount(), 2); // nothing saved: the paging rows only
    // The condition is in lower case while the stored name is "Втулка", so a match also shows that
    // case does not matter.
    TZelBaseNode *name = filter->AddCondition(nullptr, 1, QStringLiteral("втул"), rsconditionlike,
                                              QStringLiteral("Наименование"), QStringLiteral("OBJ_NAME"));
    // A condition takes effect when its root row is ticked.
    filter->SetRootCheckState(name, true);
    manager->LoadProjects();
    ASSERT_EQ(manager->ProjectTree()->topLevelItemCount(), 1);
    EXPECT_EQ(manager->ProjectTree()->topLevelItem(0)->text(0), QStringLiteral("A-2"));

    // A further condition joined by "Или", ticked like its parameter row.
    filter->SetFocusedNode(name);
    // The new row is attached to the focused condition, hence the focus set just before.
    TZelBaseNode *more = filter->AddConditionRow();
    ASSERT_NE(more, nullptr);
    filter->SetCellText(more, filter->GetColumns().FindByTag(2), QStringLiteral("вал"));
    manager->LoadProjects();
    // "втул" matches A-2 and "вал" matches A-1, so joining by "or" brings both back; joining by
    // "and" would leave none.
    EXPECT_EQ(manager->ProjectTree()->topLevelItemCount(), 2);

    // Paging: one record from the second.
    filter->SetRootCheckState(filter->GetNode(1), true);
    // Node 0 holds the number of records and node 1 the first record to show. Both objects still
    // match the conditions, so one record from position 2 leaves A-2. Tag 2 finds the column that
    // holds the value.
    filter->SetCellText(filter->GetNode(0), filter->GetColumns().FindByTag(2), QStringLiteral("1"));
    filter->SetCellText(filter->GetNode(1), filter->GetColumns().FindByTag(2), QStringLiteral("2"));
    manager->LoadProjects();
    ASSERT_EQ(manager->ProjectTree()->topLevelItemCount(), 1);
    EXPECT_EQ(manager->ProjectTree()->topLevelItem(0)->text(0), QStringLiteral("A-2"));
}

TEST_F(ProjectManager, OpeningADocumentHandsTheChosenRevisionToTheWorkspace)
{
    // The fields are copied out in the handler, so the checks need no reference to the item after
    // the call.
    struct Opened { int kind = 0; qint64 key = 0, file = 0; QString type; } opened;
    int calls = 0;
    manager->OnOpen = [&](QObject *, const TZelItemRef &item) {
        ++calls;
        opened = {int(item.Kind), item.Key, item.FileKey, item.TypeId};
    };
    Button("DET")->setChecked(true);
    Button("TP")->setChecked(true);
    manager->LoadProjects();
    QTreeWidget *tree = manager->ProjectTree();
    tree->setCurrentItem(tree->topLevelItem(0)); // an object: nothing to open
    // Both ways of opening are tried on the object, and neither may reach OnOpen or fill the menu.
    manager->Projects()->OpenFocused();
    manager->OpenItem();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(manager->RevisionMenu()->isEmpty());
    tree->setCurrentItem(tree->topLevelItem(2));
    // The double click pops the revision menu up; the entry chosen opens its revision.
    emit tree->itemDoubleClicked(tree->topLevelItem(2), 0);
    ASSERT_FALSE(manager->RevisionMenu()->isEmpty());
    // value(0) gives null for an empty list, which the next check can report, where indexing would
    // fail outright.
    QAction *latest = manager->RevisionMenu()->actions().value(0);
    ASSERT_NE(latest, nullptr);
    // The number is VERSION.REVISION of the newest file: 0 and 1 for file 502. That is why file
    // 502 is expected below and not 501.
    EXPECT_EQ(latest->text(), QStringLiteral("Последняя редакция - 0.1"));
    // Showing the menu opens nothing by itself; the choice does.
    EXPECT_EQ(calls, 0);
    latest->trigger();
    // Triggering the action from code does not close the popup, so it is hidden by hand.
    manager->RevisionMenu()->hide();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(opened.kind, 2);
    EXPECT_EQ(opened.key, 10);
    EXPECT_EQ(opened.file, 502);
    EXPECT_EQ(opened.type, QStringLiteral("TP"));
}

TEST_F(ProjectManager, ARefusedStatementLeavesTheTreeUsable)
{
    Button("DET")->setChecked(true);
    TZelFilterTreeList *filter = manager->FilterTree();
    // The column holds a date, so the server refuses this text and the statement fails.
    TZelBaseNode *created = filter->AddCondition(nullptr, 1, QStringLiteral("не дата"), rsconditionequal,
                                                 QStringLiteral("Дата создания"), QStringLiteral("DT_CREATE"));
    filter->SetRootCheckState(created, true);
    // The error passes through LoadProjects to the caller, so whatever the load switched off must
    // be restored on that way out too.
    EXPECT_THROW(manager->LoadProjects(), TZelDatabaseError);
    // A tree left with updates disabled would no longer repaint, even after a later successful
    // load.
    EXPECT_TRUE(manager->ProjectTree()->updatesEnabled());
    // The faulty condition stays in the filter but is unticked, so the next statement is built
    // without it.
    filter->SetRootCheckState(created, false);
    manager->LoadProjects();
    EXPECT_EQ(manager->ProjectTree()->topLevelItemCount(), 2);
}

TEST_F(ProjectManager, DeleteMovesTheFocusedItemToTheBinAfterTheQuestion)
{
    LoadAndFocus(2); // the route TP-1
    ui->answers = {QMessageBox::No};
    manager->DeleteItem();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Удалить в корзину?"));
    // The answer No must leave the row untouched in the database.
    EXPECT_EQ(Deleted("DOC", "DOC_UK", 10), 0);
    ui->answers = {QMessageBox::Yes};
    manager->DeleteItem();
    // DeleteItem is called again without choosing a row, so the refused attempt has also kept the
    // focus where it was.
    EXPECT_EQ(Deleted("DOC", "DOC_UK", 10), 1);
    // The node above takes the focus.
    EXPECT_EQ(manager->FocusedNode(), Node(manager->ProjectTree()->topLevelItem(1)));

    ui->answers = {QMessageBox::Yes};
    // Nothing is focused by hand: this relies on the focus having moved up from row 2 to row 1.
    manager->DeleteItem(); // now the object A-2
    EXPECT_EQ(Deleted("OBJ", "OBJ_UK", 2), 1);
}

TEST_F(ProjectManager, DeleteAndEditRefuseWithoutTheEditRight)
{
    editRight = false;
    LoadAndFocus(0);
    manager->DeleteItem();
    // One box only: the right is checked before the question is asked, so the user is not asked
    // about something that would be refused.
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("У Вас нет прав на редактирование!"));
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Deleted("OBJ", "OBJ_UK", 1), 0);
    manager->EditFocusedItem();
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("У Вас нет прав на редактирование!"));
    // Editing refuses with the same text but a milder icon than deleting.
    EXPECT_EQ(ui->boxes[1].icon, QMessageBox::Warning);
}

TEST_F(ProjectManager, DeleteRefusesAnItemOpenOrLockedByAnotherCopy)
{
    LoadAndFocus(2);
    // Another copy holds the route's edit lock without an open mark.
    TZelSqlScript(&Second()).Execute(QStringLiteral("insert into DOC_EDIT (DOC_UK) values (10);\n"));
    // Should the question be asked after all, it would be answered Yes and the document deleted. A
    // single box with the refusal text shows that it was not asked.
    ui->answers = {QMessageBox::Yes};
    manager->DeleteItem();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Документ открыт для просмотра/редактирования!"));
    EXPECT_EQ(Deleted("DOC", "DOC_UK", 10), 0);

    manager->ProjectTree()->setCurrentItem(manager->ProjectTree()->topLevelItem(0));
    // current_connection is evaluated in the second connection, so the open mark belongs to the
    // other copy and not to this one.
    TZelSqlScript(&Second()).Execute(QStringLiteral("insert into OBJ_OPEN (MON_ATTACH, OBJ_UK) values (current_connection, 1);\n"));
    manager->DeleteItem();
    ASSERT_EQ(ui->boxes.size(), 2);
    EXPECT_EQ(ui->boxes[1].text, QStringLiteral("Объект открыт для просмотра/редактирования!"));
    EXPECT_EQ(Deleted("OBJ", "OBJ_UK", 1), 0);
}

TEST_F(ProjectManager, FilterCommandsRunOnlyWithTheirRight)
{
    TZelFilterTreeList *filter = manager->FilterTree();
    auto *orButton = manager->findChild<QToolButton *>(QStringLiteral("ActPrjMgrFilterJoinAsOr"));
    auto *andButton = manager->findChild<QToolButton *>(QStringLiteral("ActPrjMgrFilterJoinAsAnd"));
    ASSERT_NE(orButton, nullptr);
    ASSERT_NE(andButton, nullptr);
    TZelBaseNode *name = filter->AddCondition(nullptr, 1, QString(), rsconditionlike, QStringLiteral("Наименование"),
                                              QStringLiteral("OBJ_NAME"));
    // Attached below the first condition. Together with the two paging rows this makes four.
    filter->AddCondition(name, 1, QString(), rsconditionlike, QStringLiteral("Наименование"), QStringLiteral("OBJ_NAME"));
    ASSERT_EQ(filter->GetCount(), 4);

    // The main window does not hold the filter's commands: every button is enabled, no handler acts.
    EXPECT_TRUE(orButton->isEnabled());
    orButton->click();
    // The join text is " and " from the start, and the refused click must leave it so.
    EXPECT_EQ(manager->Projects()->JoinText, QStringLiteral(" and "));
    EXPECT_TRUE(andButton->isChecked()) << "a refused join leaves the buttons as the text is";
    filter->SetFocusedNode(name);
    // Each command is called directly, past its button, so it is the handler itself that must
    // check the right.
    manager->Projects()->DeleteFilterItem();
    manager->Projects()->CollapseFilterTree();
    EXPECT_EQ(filter->GetCount(), 4);
    EXPECT_TRUE(name->Expanded());

    // Added after the form was built: the right is looked up at the time of the click, so the same
    // buttons start to work without a rebuild.
    for (const char *action : {"ActPrjMgrFilterParam", "ActPrjMgrFilterDelete", "ActPrjMgrFilterExpandAll",
                               "ActPrjMgrFilterCollapseAll", "ActPrjMgrFilterJoinAsAnd", "ActPrjMgrFilterJoinAsOr"})
        main->AddAction(QLatin1String(action), QLatin1String(action), QString(), QString());
    orButton->click();
    EXPECT_EQ(manager->Projects()->JoinText, QStringLiteral(" or "));
    EXPECT_TRUE(orButton->isChecked());
    andButton->click();
    EXPECT_EQ(manager->Projects()->JoinText, QStringLiteral(" and "));
    manager->Projects()->CollapseFilterTree();
    // The same call that was refused above now collapses the row, so the earlier refusal was due
    // to the missing command.
    EXPECT_FALSE(name->Expanded());
    manager->Projects()->ExpandFilterTree();
    EXPECT_TRUE(name->Expanded());

    // The paging rows stay; a parameter row goes with its condition.
    filter->SetFocusedNode(filter->GetNode(0));
    // Nodes 0 and 1 are the paging rows, and the count of 4 below shows that neither was removed.
    manager->Projects()->DeleteFilterItem();
    filter->SetFocusedNode(filter->GetNode(1));
    manager->Projects()->DeleteFilterItem();
    EXPECT_EQ(filter->GetCount(), 4);
    filter->SetFocusedNode(name);
    manager->Projects()->DeleteFilterItem();
    // Deleting the condition takes the row attached below it as well: 4 - 2 = 2, the paging rows.
    EXPECT_EQ(filter->GetCount(), 2);

    // A disabled command is no right either.
    FindAction(QStringLiteral("ActPrjMgrFilterJoinAsOr"))->setEnabled(false);
    // The click itself would check the "or" button, so after the refusal the handler has to set
    // the pair back to match the text.
    orButton->click();
    EXPECT_EQ(manager->Projects()->JoinText, QStringLiteral(" and "));
    EXPECT_TRUE(andButton->isChecked());
}

TEST_F(ProjectManager, EventDispatchRefreshesWhatTheEventNames)
{
    LoadAndFocus(0);
    QTreeWidget *tree = manager->ProjectTree();
    // Written through the second connection, so the tree does not learn of it from its own
    // actions. The checks below call EventAlert by hand to decide which news is taken in, and
    // when.
    TZelSqlScript(&Second()).Execute(QStringLiteral(
        "update DOC set DOC_NAME = 'Маршрут вала новый' where DOC_UK = 10;\n"
        "insert into OBJ_EDIT (OBJ_UK) values (2);\n"
        "update OBJ_EDIT set EMP_UK = 901 where OBJ_UK = 2;\n"));
    // A count of 0 changes nothing.
    manager->EventAlert(QStringLiteral("DOC_AU"), 0);
    EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("Маршрут вала"));
    // The document has already changed in the database, but this event does not concern document
    // details, so the old name must stay.
    manager->EventAlert(QStringLiteral("LINKS"), 1);
    EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("Маршрут вала"));

    manager->EventAlert(QStringLiteral("DOC_AU"), 1);
    EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("Маршрут вала новый"));
    // The route is shown twice, at the top and below A-1, and one event must refresh both nodes.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(1), QStringLiteral("Маршрут вала новый"));
    EXPECT_EQ(tree->topLevelItem(1)->text(10), QString());
    manager->EventAlert(QStringLiteral("OBJ_EDIT"), 1);
    // Column 10 shows who is editing: employee 901 from the edit row, by full name.
    EXPECT_EQ(tree->topLevelItem(1)->text(10), QStringLiteral("Иванов И.И."));

    // Both marks are kept from before the deletion, to tell which of them the event moves.
    const QDateTime before = manager->Projects()->DeletedObjsMark.Value();
    const QDateTime restores = manager->Projects()->RestoredObjsMark.Value();
    TZelSqlScript(&Second()).Execute(QStringLiteral("update OBJ set IS_DELETED = 1 where OBJ_UK = 2;\n"));
    manager->EventAlert(QStringLiteral("OBJ_DEL"), 1);
    // Not earlier is enough: the mark may keep its value when both times are equal.
    EXPECT_GE(manager->Projects()->DeletedObjsMark.Value(), before);
    // A deletion never moves the mark of restores, which may not have been read yet.
    EXPECT_EQ(manager->Projects()->RestoredObjsMark.Value(), restores);
    // A-2 has left the top level, so row 1 is now the route.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The listed object under the route went too.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->childCount(), 0);
    // A failed refresh would have put up a message box, so an empty list means that each alert
    // went through.
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(ProjectManager, AnotherAttachmentsDeletionReachesTheTreeThroughTheMonitor)
{
    // Unlike the test above, nothing calls EventAlert here: the news has to arrive by way of the
    // registered monitor.
    ASSERT_TRUE(manager->EventMonitor()->Registered());
    LoadAndFocus(0);
    QTreeWidget *tree = manager->ProjectTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    TZelSqlScript(&Second()).Execute(QStringLiteral("update DOC set IS_DELETED = 1 where DOC_UK = 10;\n"));
    QElapsedTimer clock;
    clock.start();
    // The event loop must run for the alert to be handled. The wait ends with the first change in
    // the tree or after ten seconds, so a lost event fails the check below and does not hang the
    // run.
    while (tree->topLevelItemCount() == 3 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0); // the object's document went too
}

TEST_F(ProjectManager, AFailingRefreshIsShownOnceAndAlertsGoOn)
{
    LoadAndFocus(0);
    // Closing the connection under the loaded form makes the refresh that follows fail.
    Conn->Close();
    // A count of 2 still gives a single box, and the error must not leave EventAlert as an
    // exception, since that would end the test here.
    manager->EventAlert(QStringLiteral("OBJ_AU"), 2);
    EXPECT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
}
