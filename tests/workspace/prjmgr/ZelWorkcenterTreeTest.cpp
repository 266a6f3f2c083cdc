#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include "data/ZelDataFixture.h"
#include "data/ZelDBObject.h"
#include "data/ZelOrvaMain.h"
#include "database/ZelDbScripts.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "workspace/cards/ZelPrjMgrObjForm.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"
#include "data/ZelDataPeer.h"
#include "kernel/ZelEvents.h"
#include "support/db/ZelTestDatabase.h"

#include "ZelPrjMgrWaitUntil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

using Node = TZelBaseNode;

const QStringList kWcrActions = {
    QStringLiteral("ActPrjMgrWorkCenterReload"),   QStringLiteral("ActPrjMgrWorkCenterAdd"),
    QStringLiteral("ActPrjMgrWorkCenterEdit"),     QStringLiteral("ActPrjMgrWorkCenterDelete"),
    QStringLiteral("ActPrjMgrWorkCenterMoveUp"),   QStringLiteral("ActPrjMgrWorkCenterMoveDown"),
    QStringLiteral("ActPrjMgrWorkCenterExpandAll"), QStringLiteral("ActPrjMgrWorkCenterCollapseAll")};

// The demo database as the kernel sees it after the login of ivanov, an administrator.
class WcrTree : public TZelDataKernelTest
{
protected:
    void SetUp() override
    {
        TZelDataKernelTest::SetUp();
        ZelFillDemoData(Conn());
        Run("INSERT INTO EMPLOYEES_ROLES (EMP_UK, ROLE_ID) SELECT EMP_UK, 'АДМИНИСТРАТОР' FROM EMPLOYEES WHERE EMP_ID = 'ivanov';\n"
            "INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров П. П.');\n");
        Login();
        root = std::make_unique<TZelOrva>();
        OrvaRoot = root.get();
        root->LoadAll();
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        Allow(kWcrActions);
    }
    void TearDown() override
    {
        form.reset();
        main.reset();
        second.reset();
        OrvaRoot = nullptr;
        root.reset();
        TZelDataKernelTest::TearDown();
    }
    void Allow(const QStringList &actions)
    {
        for (const QString &name : actions)
            main->AddAction(name, name, QString(), QString());
    }
    void Forbid(const QString &action) { main->FindRegisteredAction(action)->setEnabled(false); }

    // The manager with its work-centre tab, reloaded.
    TZelWorkcenterTree *Tab()
    {
        if (!form) {
            form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn());
            wcr = form->Manager->Workcenters();
            if (wcr) {
                form->Manager->LeftTabs()->setCurrentWidget(wcr);
                wcr->LoadWorkCenters();
            }
        }
        return wcr;
    }
    TZelTreeList *Tree() { return Tab()->Tree(); }
    static TZelMrpWcrItem *Item(const Node *node) { return TZelWorkcenterTree::Item(node); }
    Node *Child(Node *parent, const QString &id)
    {
        if (!parent) {
            for (Node *n = Tree()->GetFirstNode(); n; n = Tree()->GetNextSibling(n))
                if (Item(n)->Id == id)
                    return n;
            return nullptr;
        }
        for (Node *n : parent->Children())
            if (Item(n)->Id == id)
                return n;
        return nullptr;
    }
    // A node by its path of designations, expanding on the way as the user would.
    Node *At(const QStringList &path) { return At(Tab(), path); }
    static Node *At(TZelWorkcenterTree *tab, const QStringList &path)
    {
        Node *node = nullptr;
        for (const QString &id : path) {
            if (node && !node->Expanded())
                node->SetExpanded(true);
            Node *found = nullptr;
            if (node) {
                for (Node *n : node->Children())
                    if (Item(n)->Id == id && !found)
                        found = n;
            } else {
                for (Node *n = tab->Tree()->GetFirstNode(); n && !found; n = tab->Tree()->GetNextSibling(n))
                    if (Item(n)->Id == id)
                        found = n;
            }
            node = found;
            if (!node)
                return nullptr;
        }
        return node;
    }
    // The inventory number and the workplace of each row under a work centre, in tree order.
    static QStringList Rows(const Node *centre)
    {
        QStringList rows;
        for (const Node *n : centre->Children())
            rows << Item(n)->InvNo + QLatin1Char(' ') + Item(n)->Workplace;
        return rows;
    }
    // The same rows as the database holds them now.
    QStringList StoredRows(const Node *centre)
    {
        QStringList rows;
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select INV_NO || ' ' || coalesce(WP_ID, '') from EQUIPMENT e join OBJ o on "
                                         "o.OBJ_UK = e.OBJ_UK and o.IS_DELETED = 0 where WCR_UK = %1 order by e.ORDER_")
                              .arg(Item(centre)->Key));
        for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
            rows << op.Query().Fields(0).AsString();
        op.Commit();
        return rows;
    }
    static qint64 WaitUntil(const std::function<bool()> &done) { return ZelWaitUntil(done); }
    // An edit typed into the cell and ended with Enter, as the user does it.
    void TypeInto(TZelWorkcenterTree *tab, Node *node, int tag, const QString &text)
    {
        TZelTreeList *tree = tab->Tree();
        tree->FocusCell(node, tree->GetColumns().FindByTag(tag), true);
        tree->BeginEdit(node, tree->GetColumns().FindByTag(tag));
        ASSERT_TRUE(tree->IsEditing());
        QWidget *editor = qobject_cast<QWidget *>(tree->Editor().Editor());
        ASSERT_NE(editor, nullptr);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &del);
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(editor, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        QCoreApplication::processEvents();
        EXPECT_FALSE(tree->IsEditing());
    }
    TZelHeaderColumnItem *Col(int tag) { return Tree()->GetColumns().FindByTag(tag); }
    void Focus(Node *node, int tag = 0) { Tree()->FocusCell(node, Col(tag), true); }
    QStringList Ids(Node *parent)
    {
        QStringList ids;
        if (parent)
            for (Node *n : parent->Children())
                ids << Item(n)->Id;
        else
            for (Node *n = Tree()->GetFirstNode(); n; n = Tree()->GetNextSibling(n))
                ids << Item(n)->Id;
        return ids;
    }
    QStringList Texts(Node *node)
    {
        QStringList texts;
        for (int tag = 0; tag <= 4; ++tag)
            texts << Tree()->CellText(node, Col(tag));
        return texts;
    }
    QStringList Boxes() { return ui->TakeBoxTexts(); }
    QString Text(const QString &sql)
    {
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        const QString value = op.Query().Eof() ? QString() : op.Query().Fields(0).AsString();
        op.Commit();
        return value;
    }
    qint64 ObjKey(const QString &objId)
    {
        return Text(QStringLiteral("select OBJ_UK from OBJ where OBJ_ID = '%1'").arg(objId)).toLongLong();
    }
    qint64 WcrKey(const QString &wcrId)
    {
        return Text(QStringLiteral("select WCR_UK from WORKCENTER where WCR_ID = '%1'").arg(wcrId)).toLongLong();
    }
    // petrov's attachment with his login row.
    TZelConnection &Second()
    {
        if (!second) {
            second = TZelTestDatabase::ConnectTo(dir.filePath(QStringLiteral("Database/ORVA.FDB")));
            Exec(*second, QStringLiteral("insert into EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) "
                                         "select null, EMP_UK from EMPLOYEES where EMP_ID = 'petrov'"));
        }
        return *second;
    }
    int LockRows(qint64 key) const { return Count(QStringLiteral("select count(*) from OBJ_EDIT where OBJ_UK = %1").arg(key)); }
    static void Exec(TZelConnection &c, const QString &sql) { ZelExecSql(c, sql); }
    // The first equipment row of the lathe work centre: 16К20Ф3 at РМ-1.
    Node *Lathe() { return At({QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101"), QStringLiteral("16К20Ф3")}); }

    std::unique_ptr<TZelOrva> root;
    std::unique_ptr<TZelRibbonMainForm> main;
    std::unique_ptr<TZelConnection> second;
    std::unique_ptr<TZelProjectManagerForm> form;
    TZelWorkcenterTree *wcr = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The tab and the load

TEST_F(WcrTree, TheTabStandsBetweenProjectsAndTheBinWithItsButtonsAndColumns)
{
    ASSERT_NE(Tab(), nullptr);
    QTabWidget *tabs = form->Manager->LeftTabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Рабочие центры"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Корзина"));
    for (const QString &action : kWcrActions)
        EXPECT_NE(Tab()->Button(action), nullptr) << action.toStdString();
    QStringList captions;
    QList<int> tags;
    for (int i = 0; i < Tree()->GetColumns().Count(); ++i) {
        captions << Tree()->GetColumns().GetItem(i)->Lines().join(QString());
        tags << Tree()->GetColumns().GetItem(i)->Tag();
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("Обозначение"), QStringLiteral("Наименование"), QStringLiteral("РМ"),
                                     QStringLiteral("Авто/Исп."), QStringLiteral("Инв. №")}));
    EXPECT_EQ(tags, QList<int>({0, 1, 4, 2, 3}));
    EXPECT_EQ(Tab()->Images().size(), 5);
}

TEST_F(WcrTree, NothingIsReadBeforeTheTabIsFirstShownWithTheReloadRight)
{
    form = std::make_unique<TZelProjectManagerForm>(nullptr, Conn());
    wcr = form->Manager->Workcenters();
    ASSERT_NE(wcr, nullptr);
    EXPECT_EQ(Tree()->GetCount(), 0);
    form->show();
    form->Manager->LeftTabs()->setCurrentWidget(wcr);
    EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02")}));
}

TEST_F(WcrTree, WithoutTheReloadCommandOrAViewRightThereIsNoTab)
{
    struct Case { const char *what; bool reload; const char *hiddenType; };
    for (const Case &c : {Case{"no reload", false, ""}, Case{"no PART", true, "PART"}, Case{"no ASSEMBLY", true, "ASSEMBLY"}}) {
        main->FindRegisteredAction(kWcrActions[0])->setEnabled(c.reload);
        Run("UPDATE OBJ_TYPES_RIGHTS SET RIGHT_VIEW = 1;\n");
        if (*c.hiddenType)
            Run(QStringLiteral("UPDATE OBJ_TYPES_RIGHTS SET RIGHT_VIEW = 0 WHERE OT_ID = '%1';\n").arg(QLatin1String(c.hiddenType)).toUtf8().constData());
        EXPECT_FALSE(TZelWorkcenterTree::Allowed(Conn())) << c.what;
        TZelProjectManagerForm other(nullptr, Conn());
        EXPECT_EQ(other.Manager->Workcenters(), nullptr) << c.what;
        EXPECT_EQ(other.Manager->LeftTabs()->count(), 2) << c.what;
    }
}

TEST_F(WcrTree, ReloadReadsDepartmentsAndSectionsAndEachExpansionReadsOneLevelAhead)
{
    EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02")}));
    Node *mech = Child(nullptr, QStringLiteral("Ц01"));
    EXPECT_EQ(Ids(mech), QStringList({QStringLiteral("ТОК"), QStringLiteral("ФРЗ")}));
    Node *lathes = Child(mech, QStringLiteral("ТОК"));
    EXPECT_EQ(lathes->GetChildCount(), 0) << "work centres are not read by the reload";

    mech->SetExpanded(true);
    ASSERT_EQ(Ids(lathes), QStringList({QStringLiteral("РЦ-101")}));
    Node *centre = lathes->GetChild(0);
    EXPECT_EQ(Item(centre)->Key, WcrKey(QStringLiteral("РЦ-101")));
    EXPECT_EQ(Texts(centre), QStringList({QStringLiteral("РЦ-101"), QStringLiteral("Токарные станки с ЧПУ"), QStringLiteral("Да"), QString(), QString()}));
    EXPECT_EQ(centre->GetChildCount(), 0) << "expanding a department does not read equipment";
    EXPECT_EQ(Ids(Child(mech, QStringLiteral("ФРЗ"))), QStringList({QStringLiteral("РЦ-201")}));

    lathes->SetExpanded(true);
    ASSERT_EQ(centre->GetChildCount(), 2);
    Node *machine = centre->GetChild(0);
    const TZelMrpWcrItem *item = Item(machine);
    EXPECT_EQ(item->Kind, TZelItemKind::Object);
    EXPECT_EQ(item->Key, ObjKey(QStringLiteral("16К20Ф3")));
    EXPECT_EQ(item->TypeId, QStringLiteral("ОБР"));
    const QString invNo = item->InvNo;
    EXPECT_FALSE(invNo.isEmpty());
    // By tag: designation, name, in use, inventory number, workplace.
    EXPECT_EQ(Texts(machine), QStringList({QStringLiteral("16К20Ф3"), QStringLiteral("Станок токарный с ЧПУ"), QStringLiteral("Да"), invNo, QStringLiteral("РМ-1")}));
    EXPECT_EQ(Texts(Child(nullptr, QStringLiteral("Ц01"))).mid(2), QStringList({QString(), QString(), QString()}));
}

TEST_F(WcrTree, ImagesFollowTheLevelAndEquipmentOutOfUseHasItsOwn)
{
    Node *bench = At({QStringLiteral("Ц02"), QStringLiteral("СБ1"), QStringLiteral("РЦ-301"), QStringLiteral("ВС-1")});
    ASSERT_NE(bench, nullptr);
    auto image = [&](Node *node, int tag) {
        int index = -1;
        Tree()->OnGetImageIndex(Tree(), node, Col(tag), index);
        return index;
    };
    EXPECT_EQ(image(Child(nullptr, QStringLiteral("Ц02")), 0), 0);
    EXPECT_EQ(image(bench->Parent()->Parent(), 0), 1);
    EXPECT_EQ(image(bench->Parent(), 0), 2);
    EXPECT_EQ(image(Lathe(), 0), 3);
    EXPECT_EQ(image(bench, 0), 4);
    EXPECT_EQ(image(bench, 1), -1) << "only the column of the tree lines has images";
}

TEST_F(WcrTree, RecycledObjectsAreNotListedAndAPlaceholderNumberShowsEmpty)
{
    const qint64 lathe = ObjKey(QStringLiteral("16К20Ф3"));
    Run(QStringLiteral("UPDATE OBJ SET IS_DELETED = 1 WHERE OBJ_ID = '6Р12';\n"
                       "UPDATE EQUIPMENT SET INV_NO = '-' || ASCII_CHAR(30) || 'X' WHERE WP_ID = 'РМ-2';\n")
            .toUtf8()
            .constData());
    Node *mill = At({QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201")});
    Child(nullptr, QStringLiteral("Ц01"))->Children()[1]->SetExpanded(true);
    EXPECT_EQ(mill->GetChildCount(), 0);
    Node *centre = At({QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101")});
    ASSERT_EQ(centre->GetChildCount(), 2);
    Node *second = centre->GetChild(1);
    EXPECT_EQ(Item(second)->Key, lathe);
    EXPECT_EQ(Item(second)->InvNo, QStringLiteral("-") + QChar(0x1E) + QStringLiteral("X"));
    EXPECT_EQ(Tree()->CellText(second, Col(3)), QString());
    EXPECT_FALSE(Tree()->CellText(centre->GetChild(0), Col(3)).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Moves

TEST_F(WcrTree, MovesSwapSiblingsInTheDatabaseAndTheTreeAndKeepTheFocus)
{
    // A second machine in the milling centre, so that every level has two siblings.
    Run("INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, OT_ID, IS_USED, WP_ID) SELECT NULL, W.WCR_UK, O.OBJ_UK, O.OT_ID, 1, '' "
        "FROM WORKCENTER W, OBJ O WHERE W.WCR_ID = 'РЦ-201' AND O.OBJ_ID = 'ВС-1';\n"
        "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID, WCR_NAME) VALUES (NULL, 'Ц01', 'ТОК', 'РЦ-102', 'Второй');\n");
    struct Case { QStringList path; const char *order; };
    const QList<Case> cases = {
        {{QStringLiteral("Ц02")}, "select list(DEP_ID, ',') from (select DEP_ID from REF_DEP order by ORDER_)"},
        {{QStringLiteral("Ц01"), QStringLiteral("ФРЗ")},
         "select list(DEP_PCS, ',') from (select DEP_PCS from REF_DEP_PIECE where DEP_ID = 'Ц01' order by ORDER_)"},
        {{QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-102")},
         "select list(WCR_ID, ',') from (select WCR_ID from WORKCENTER where DEP_PCS = 'ТОК' order by ORDER_)"},
        {{QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201"), QStringLiteral("ВС-1")},
         "select list(O.OBJ_ID, ',') from (select E.OBJ_UK from EQUIPMENT E join WORKCENTER W on W.WCR_UK = E.WCR_UK "
         "where W.WCR_ID = 'РЦ-201' order by E.ORDER_) X join OBJ O on O.OBJ_UK = X.OBJ_UK"},
    };
    for (const Case &c : cases) {
        Node *node = At(c.path);
        ASSERT_NE(node, nullptr) << c.path.join('/').toStdString();
        Node *parent = node->Parent();
        const QStringList before = Ids(parent);
        Focus(node, 1);
        Tab()->MoveWorkCenterItem(false);
        QStringList swapped = before;
        swapped.swapItemsAt(0, 1);
        EXPECT_EQ(Ids(parent), swapped) << c.path.join('/').toStdString();
        EXPECT_EQ(Text(QString::fromUtf8(c.order)), swapped.join(',')) << c.path.join('/').toStdString();
        EXPECT_EQ(Tree()->FocusedNode(), node);
        EXPECT_EQ(Tree()->FocusedColumn(), Col(1));
        // Already first: nothing happens, nothing is asked.
        Tab()->MoveWorkCenterItem(false);
        EXPECT_EQ(Ids(parent), swapped);
        Tab()->MoveWorkCenterItem(true);
        EXPECT_EQ(Ids(parent), before);
        EXPECT_EQ(Text(QString::fromUtf8(c.order)), before.join(','));
    }
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(WcrTree, AMoveNeedsBothMoveRights)
{
    Tab();
    for (int forbidden : {4, 5}) {
        main->FindRegisteredAction(kWcrActions[4])->setEnabled(forbidden != 4);
        main->FindRegisteredAction(kWcrActions[5])->setEnabled(forbidden != 5);
        Focus(Child(nullptr, QStringLiteral("Ц01")));
        Tab()->MoveWorkCenterItem(true);
        EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02")}));
        EXPECT_EQ(Boxes(), QStringList({rserrright_edit}));
    }
    EXPECT_EQ(Text(QStringLiteral("select list(DEP_ID, ',') from (select DEP_ID from REF_DEP order by ORDER_)")),
              QStringLiteral("Ц01,Ц02"));
}

TEST_F(WcrTree, AMoveTheDatabaseRefusesLeavesTheNodesInPlace)
{
    Run("SET TERM ^;\nALTER PROCEDURE MOV_DEP (DEP_ID_CUR VARCHAR(4), DEP_ID_TRG VARCHAR(4)) AS BEGIN EXCEPTION ZEL_ERROR 'занято'; END^\nSET TERM ;^\n");
    Tab();
    Focus(Child(nullptr, QStringLiteral("Ц02")));
    Tab()->MoveWorkCenterItem(false);
    EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02")}));
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Tree()->FocusedNode(), Child(nullptr, QStringLiteral("Ц02")));
}

TEST_F(WcrTree, AMovePastARowAnotherUserRemovedShowsTheErrorAndReloadsWithTheFocusKept)
{
    // A last sibling at every level, which another user removes once the tree shows it.
    Run("INSERT INTO REF_DEP (DEP_ID, DEP_NAME, ORDER_) VALUES ('Ц03', 'Новый цех', NULL);\n"
        "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME, ORDER_) VALUES ('Ц01', 'ЯЯЯ', 'Новый участок', NULL);\n"
        "INSERT INTO WORKCENTER (WCR_UK, DEP_ID, DEP_PCS, WCR_ID, WCR_NAME) VALUES (NULL, 'Ц01', 'ТОК', 'РЦ-199', 'Новый');\n"
        "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, OT_ID, IS_USED, WP_ID) SELECT NULL, W.WCR_UK, O.OBJ_UK, O.OT_ID, 1, '' "
        "FROM WORKCENTER W, OBJ O WHERE W.WCR_ID = 'РЦ-201' AND O.OBJ_ID = 'ВС-1';\n");
    struct Case
    {
        QStringList path; // the item moved down
        const char *removal;
        QString removedId;
    };
    const QList<Case> cases = {
        {{QStringLiteral("Ц02")}, "DELETE FROM REF_DEP WHERE DEP_ID = 'Ц03';", QStringLiteral("Ц03")},
        {{QStringLiteral("Ц01"), QStringLiteral("ФРЗ")}, "DELETE FROM REF_DEP_PIECE WHERE DEP_PCS = 'ЯЯЯ';",
         QStringLiteral("ЯЯЯ")},
        {{QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101")},
         "DELETE FROM WORKCENTER WHERE WCR_ID = 'РЦ-199';", QStringLiteral("РЦ-199")},
        {{QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201"), QStringLiteral("6Р12")},
         "DELETE FROM EQUIPMENT E WHERE E.OBJ_UK = (SELECT O.OBJ_UK FROM OBJ O WHERE O.OBJ_ID = 'ВС-1') "
         "AND E.WCR_UK = (SELECT W.WCR_UK FROM WORKCENTER W WHERE W.WCR_ID = 'РЦ-201');",
         QStringLiteral("ВС-1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join('/').toStdString());
        Node *node = At(c.path);
        ASSERT_NE(node, nullptr);
        QStringList expected = Ids(node->Parent());
        ASSERT_TRUE(expected.removeOne(c.removedId));
        Focus(node, 1);
        Run(c.removal);
        Tab()->MoveWorkCenterItem(true);
        const QStringList boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Запись не найдена: список изменён другим пользователем!")))
            << boxes[0].toStdString();
        // Read again: the removed row is no longer shown, and the moved item keeps the focus.
        Node *again = At(c.path);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Ids(again->Parent()), expected);
        EXPECT_EQ(Tree()->FocusedNode(), again);
        EXPECT_EQ(Tree()->FocusedColumn(), Col(1));
    }

    // The moved item itself is gone: the error, the reload, and no focus on anything of it.
    Run("INSERT INTO REF_DEP (DEP_ID, DEP_NAME, ORDER_) VALUES ('Ц05', 'Последний цех', NULL);\n");
    Tab()->ReloadClick();
    Focus(Child(nullptr, QStringLiteral("Ц05")), 1);
    Run("DELETE FROM REF_DEP WHERE DEP_ID = 'Ц05';");
    Tab()->MoveWorkCenterItem(false);
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02")}));
    EXPECT_EQ(Tree()->FocusedNode(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// In-place editing

TEST_F(WcrTree, TheAutomaticFlagOfAWorkCentreIsStoredThroughTheDropDown)
{
    Node *centre = At({QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201")});
    Focus(centre, 2);
    Tree()->BeginEdit(centre, Col(2));
    auto *list = qobject_cast<QComboBox *>(Tree()->Editor().Editor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), QStringLiteral("Нет"));
    list->setCurrentIndex(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    EXPECT_FALSE(Tree()->IsEditing());
    EXPECT_TRUE(Item(centre)->Flag);
    EXPECT_EQ(Text(QStringLiteral("select IS_AUTO from WORKCENTER where WCR_ID = 'РЦ-201'")), QStringLiteral("1"));

    // Escape drops the choice.
    Tree()->BeginEdit(centre, Col(2));
    list = qobject_cast<QComboBox *>(Tree()->Editor().Editor());
    ASSERT_NE(list, nullptr);
    list->setCurrentIndex(1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &escape);
    EXPECT_FALSE(Tree()->IsEditing());
    EXPECT_TRUE(Item(centre)->Flag);
    EXPECT_EQ(Text(QStringLiteral("select IS_AUTO from WORKCENTER where WCR_ID = 'РЦ-201'")), QStringLiteral("1"));
}

TEST_F(WcrTree, WithoutTheEditRightNoCellEditorOpens)
{
    Forbid(kWcrActions[2]);
    Node *centre = At({QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201")});
    Node *machine = Lathe();
    for (auto [node, tag] : {std::pair{centre, 2}, std::pair{machine, 2}, std::pair{machine, 3}, std::pair{machine, 4}}) {
        Focus(node, tag);
        Tree()->BeginEdit(node, Col(tag));
        EXPECT_FALSE(Tree()->IsEditing()) << tag;
        EXPECT_EQ(Boxes(), QStringList({rserrright_edit})) << tag;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_EDIT")), 0);
    // Nor does a direct store change anything.
    Tree()->SetCellText(centre, Col(2), QStringLiteral("Да"));
    EXPECT_FALSE(Item(centre)->Flag);
    EXPECT_EQ(Text(QStringLiteral("select IS_AUTO from WORKCENTER where WCR_ID = 'РЦ-201'")), QStringLiteral("0"));
}

TEST_F(WcrTree, AnEquipmentCellEditorHoldsTheObjectLockWhileOpen)
{
    Node *machine = Lathe();
    const qint64 key = Item(machine)->Key;
    const QString invNo = Item(machine)->InvNo;
    auto edit = [&](int tag, const QString &text) {
        Focus(machine, tag);
        Tree()->BeginEdit(machine, Col(tag));
        EXPECT_TRUE(Tree()->IsEditing()) << tag;
        EXPECT_EQ(LockRows(key), 1) << tag;
        if (auto *list = qobject_cast<QComboBox *>(Tree()->Editor().Editor()))
            list->setCurrentText(text);
        else if (auto *line = qobject_cast<QLineEdit *>(Tree()->Editor().Editor()))
            line->setText(text);
        Tree()->EndEdit();
        EXPECT_EQ(LockRows(key), 0) << tag;
    };
    edit(2, QStringLiteral("Нет"));
    EXPECT_FALSE(Item(machine)->Flag);
    EXPECT_EQ(Text(QStringLiteral("select IS_USED from EQUIPMENT where INV_NO = '%1'").arg(invNo)), QStringLiteral("0"));

    // The workplace is trimmed and cut to four characters, counted as code points.
    edit(4, QStringLiteral("  Р") + QString::fromUcs4(U"\U0001D7D9") + QStringLiteral("-77 "));
    const QString workplace = QStringLiteral("Р") + QString::fromUcs4(U"\U0001D7D9") + QStringLiteral("-7");
    EXPECT_EQ(Item(machine)->Workplace, workplace);
    EXPECT_EQ(Text(QStringLiteral("select WP_ID from EQUIPMENT where INV_NO = '%1'").arg(invNo)), workplace);

    // A new number is cut to ten characters.
    edit(3, QStringLiteral("ИНВ-123456789"));
    EXPECT_EQ(Item(machine)->InvNo, QStringLiteral("ИНВ-123456"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where INV_NO = 'ИНВ-123456' and OBJ_UK = %1").arg(key)), 1);

    // An emptied number is no change.
    edit(3, QString());
    EXPECT_EQ(Item(machine)->InvNo, QStringLiteral("ИНВ-123456"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where INV_NO = 'ИНВ-123456'")), 1);

    // A number another row holds is refused: the node keeps its own and the lock goes anyway.
    const QString other = Item(machine->Parent()->GetChild(1))->InvNo;
    edit(3, other);
    EXPECT_EQ(Item(machine)->InvNo, QStringLiteral("ИНВ-123456"));
    EXPECT_EQ(Boxes().size(), 1);

    // Escape cancels and unlocks too.
    Focus(machine, 4);
    Tree()->BeginEdit(machine, Col(4));
    EXPECT_EQ(LockRows(key), 1);
    Tree()->CancelEdit();
    EXPECT_EQ(LockRows(key), 0);
    EXPECT_EQ(Item(machine)->Workplace, workplace);
}

TEST_F(WcrTree, AnEquipmentCellOfAnObjectOpenOrLockedElsewhereDoesNotOpen)
{
    Node *machine = Lathe();
    const qint64 key = Item(machine)->Key;
    TZelDBObject(&Second()).Lock(key);
    Focus(machine, 4);
    Tree()->BeginEdit(machine, Col(4));
    EXPECT_FALSE(Tree()->IsEditing());
    EXPECT_EQ(Boxes(), QStringList({rserrobjisedit}));
    TZelDBObject(&Second()).Unlock(key);

    Exec(Second(), QStringLiteral("insert into OBJ_OPEN (MON_ATTACH, OBJ_UK) values (current_connection, %1)").arg(key));
    Tree()->BeginEdit(machine, Col(4));
    EXPECT_FALSE(Tree()->IsEditing());
    EXPECT_EQ(Boxes(), QStringList({rserrobjisopen}));
    EXPECT_EQ(LockRows(key), 0);
    EXPECT_EQ(ui->boxes.size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Adding and editing departments, sections and work centres

TEST_F(WcrTree, AddingThroughTheMenuAndTheDialogAppendsAndFocusesTheNewNode)
{
    Focus(Child(nullptr, QStringLiteral("Ц02")), 1);
    ASSERT_TRUE(Tab()->BuildWorkCenterMenu());
    QAction *addDep = Tab()->Menu()->actions().first();
    ASSERT_EQ(addDep->text(), QStringLiteral("Добавить цех"));
    QString caption;
    ui->onExec = [&](QDialog *dialog) {
        auto *item = qobject_cast<TZelProjectManagerWcrItemForm *>(dialog);
        caption = item->windowTitle();
        EXPECT_EQ(item->Level, 0);
        item->IdEdit->setText(QStringLiteral("  ц02 "));
        item->NameEdit->setText(QStringLiteral("Дубль"));
        item->OkButton()->click();
        EXPECT_EQ(item->result(), 0) << "a refusal keeps the dialog open";
        item->IdEdit->setText(QStringLiteral(" Ц03456 "));
        item->NameEdit->setText(QStringLiteral(" Инструментальный цех "));
        item->OkButton()->click();
        return item->result();
    };
    addDep->trigger();
    EXPECT_EQ(caption, QStringLiteral("Добавить цех"));
    EXPECT_EQ(Boxes(), QStringList({rsexprjmgrobjerr}));
    EXPECT_EQ(Ids(nullptr), QStringList({QStringLiteral("Ц01"), QStringLiteral("Ц02"), QStringLiteral("Ц034")}));
    Node *added = Child(nullptr, QStringLiteral("Ц034"));
    EXPECT_EQ(Item(added)->Name, QStringLiteral("Инструментальный цех"));
    EXPECT_EQ(Tree()->FocusedNode(), added);
    EXPECT_EQ(Tree()->FocusedColumn(), Col(1));
    EXPECT_EQ(Text(QStringLiteral("select DEP_NAME from REF_DEP where DEP_ID = 'Ц034'")), QStringLiteral("Инструментальный цех"));
}

TEST_F(WcrTree, ConfirmingAnAdditionChecksTheLevelAndTheInput)
{
    Tab();
    bool ok = true;
    auto add = [&](Node *focus, const QString &id, const QString &name, int level) -> QString {
        Focus(focus);
        ok = true;
        try {
            Tab()->ConfirmWorkCenterAdd(nullptr, id, name, level, ok);
        } catch (const std::exception &e) {
            EXPECT_FALSE(ok);
            return ZelExceptionMessage(e);
        }
        return QString();
    };
    Node *mech = Child(nullptr, QStringLiteral("Ц01"));
    EXPECT_EQ(add(mech, QStringLiteral("   "), QStringLiteral("Без обозначения"), 0), rsexprjmgrdepisnull);
    EXPECT_EQ(add(mech, QStringLiteral("ток"), QStringLiteral("Дубль"), 1), rsexprjmgrobjerr);
    EXPECT_EQ(add(mech, QStringLiteral("РЦ-9"), QStringLiteral("Не туда"), 2), rsexinvalidparam) << "a work centre under a department";

    // A section designation of another department is free here.
    EXPECT_EQ(add(mech, QStringLiteral("СБ1"), QStringLiteral("Сборка мелких узлов"), 1), QString());
    EXPECT_TRUE(ok);
    Node *piece = Child(mech, QStringLiteral("СБ1"));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(Tree()->FocusedNode(), piece);

    EXPECT_EQ(add(piece, QStringLiteral(" РЦ-110 "), QStringLiteral("Новый центр"), 2), QString());
    ASSERT_EQ(piece->GetChildCount(), 1);
    const TZelMrpWcrItem *centre = Item(piece->GetChild(0));
    EXPECT_EQ(centre->Id, QStringLiteral("РЦ-110"));
    EXPECT_EQ(centre->Key, WcrKey(QStringLiteral("РЦ-110")));
    EXPECT_FALSE(centre->Flag);
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID || '/' || DEP_PCS from WORKCENTER where WCR_ID = 'РЦ-110'")), QStringLiteral("Ц01/СБ1"));
}

TEST_F(WcrTree, EditingRenamesThroughTheDialogAndKeepsChildrenInStep)
{
    Node *mech = At({QStringLiteral("Ц01")});
    Focus(mech);
    ui->onExec = [&](QDialog *dialog) {
        auto *item = qobject_cast<TZelProjectManagerWcrItemForm *>(dialog);
        EXPECT_EQ(item->windowTitle(), QStringLiteral("Редактировать"));
        EXPECT_EQ(item->IdEdit->text(), QStringLiteral("Ц01"));
        EXPECT_EQ(item->NameEdit->text(), QStringLiteral("Механический цех"));
        item->IdEdit->setText(QStringLiteral("М1"));
        item->OkButton()->click();
        return item->result();
    };
    Tab()->EditWorkCenterItem();
    EXPECT_EQ(Item(mech)->Id, QStringLiteral("М1"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from WORKCENTER where DEP_ID = 'М1'")), 2);
    // The sections, read under the new designation, still find their work centres.
    mech->SetExpanded(true);
    EXPECT_EQ(Ids(Child(mech, QStringLiteral("ТОК"))), QStringList({QStringLiteral("РЦ-101")}));

    bool ok = false;
    Node *centre = Child(Child(mech, QStringLiteral("ТОК")), QStringLiteral("РЦ-101"));
    Focus(centre);
    Tab()->ConfirmWorkCenterEdit(nullptr, QStringLiteral(" РЦ-101 "), QStringLiteral("Токарные станки с ЧПУ"), 2, ok);
    EXPECT_TRUE(ok) << "an unchanged item closes the dialog with OK";
    Tab()->ConfirmWorkCenterEdit(nullptr, QStringLiteral("РЦ-105"), QStringLiteral("Токарный центр"), 2, ok);
    EXPECT_EQ(Text(QStringLiteral("select WCR_NAME from WORKCENTER where WCR_ID = 'РЦ-105'")), QStringLiteral("Токарный центр"));
    ok = true;
    Tab()->ConfirmWorkCenterEdit(nullptr, QStringLiteral("X"), QStringLiteral("Y"), 1, ok);
    EXPECT_FALSE(ok) << "the level of the focused node must match";

    Focus(mech);
    EXPECT_THROW(Tab()->ConfirmWorkCenterEdit(nullptr, QStringLiteral("  "), QStringLiteral("Пусто"), 0, ok), TZelException);
    EXPECT_EQ(Item(mech)->Id, QStringLiteral("М1"));

    Forbid(kWcrActions[2]);
    ui->onExec = [](QDialog *) {
        ADD_FAILURE() << "no dialog without the right";
        return 0;
    };
    Tab()->EditWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({rserrright_edit}));
}

// ---------------------------------------------------------------------------------------------
// Deleting

TEST_F(WcrTree, DeletingAskByLevelAndFocusTheRowAbove)
{
    Run("INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('Ц02', 'ПУС', 'Пустой участок');\n");
    Tab()->LoadWorkCenters();
    Node *empty = At({QStringLiteral("Ц02"), QStringLiteral("ПУС")});
    Focus(empty, 1);
    ui->answers = {QMessageBox::Yes};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Удалить участок \"ПУС Пустой участок\"?")}));
    EXPECT_EQ(Ids(Child(nullptr, QStringLiteral("Ц02"))), QStringList({QStringLiteral("СБ1")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from REF_DEP_PIECE where DEP_PCS = 'ПУС'")), 0);
    EXPECT_EQ(Tree()->FocusedNode(), Child(nullptr, QStringLiteral("Ц02"))) << "ПУС sorts before СБ1";
    EXPECT_EQ(Tree()->FocusedColumn(), Col(1));

    // A work centre goes with its equipment rows.
    Node *centre = At({QStringLiteral("Ц02"), QStringLiteral("СБ1"), QStringLiteral("РЦ-301")});
    Node *piece = centre->Parent();
    Focus(centre);
    ui->answers = {QMessageBox::No};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Удалить рабочий центр \"РЦ-301 Сборочные места\"?")}));
    EXPECT_EQ(Ids(piece), QStringList({QStringLiteral("РЦ-301")}));
    ui->answers = {QMessageBox::Yes};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Ids(piece), QStringList());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from WORKCENTER where WCR_ID = 'РЦ-301'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT e join OBJ o on o.OBJ_UK = e.OBJ_UK where o.OBJ_ID = 'ВС-1'")), 0);

    // A department that still has sections: the database refuses, the node stays.
    Node *assembly = Child(nullptr, QStringLiteral("Ц02"));
    Focus(assembly);
    ui->answers = {QMessageBox::Yes};
    Tab()->DeleteWorkCenterItem();
    const QStringList shown = Boxes();
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Удалить цех \"Ц02\"?"));
    EXPECT_EQ(Child(nullptr, QStringLiteral("Ц02")), assembly);

    Forbid(kWcrActions[3]);
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({rserrright_edit}));
}

TEST_F(WcrTree, DeletingEquipmentRemovesTheLinkOrRecyclesTheObjectOrNothing)
{
    Node *machine = Lathe();
    Node *centre = machine->Parent();
    const qint64 key = Item(machine)->Key;
    const QString question = QStringLiteral(
        "Удалить объект из состава рабочего центра?\r\n\"Да\" - Удаление только связи\r\n\"Нет\" - Удаление объекта в "
        "корзину из всех рабочих центров");
    Focus(machine);
    ui->answers = {QMessageBox::Cancel};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({question}));
    EXPECT_EQ(centre->GetChildCount(), 2);

    // No while petrov has the object open: refused, nothing changes.
    Exec(Second(), QStringLiteral("insert into OBJ_OPEN (MON_ATTACH, OBJ_UK) values (current_connection, %1)").arg(key));
    ui->answers = {QMessageBox::No};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({question, rserrobjisview}));
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(key)), 0);
    Exec(Second(), QStringLiteral("delete from OBJ_OPEN"));

    // No without the edit right of the object's type.
    Run("UPDATE EMPLOYEES_ROLES SET ROLE_ID = 'ТЕХНОЛОГ' WHERE EMP_UK = (SELECT EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'ivanov');\n");
    ui->answers = {QMessageBox::No};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({question, rserrright_edit}));
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(key)), 0);
    Run("UPDATE EMPLOYEES_ROLES SET ROLE_ID = 'АДМИНИСТРАТОР' WHERE EMP_UK = (SELECT EMP_UK FROM EMPLOYEES WHERE EMP_ID = 'ivanov');\n");

    // No: into the recycle bin; the rows stay until the deletion refresh takes them.
    ui->answers = {QMessageBox::No};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Boxes(), QStringList({question}));
    EXPECT_EQ(Count(QStringLiteral("select IS_DELETED from OBJ where OBJ_UK = %1").arg(key)), 1);
    EXPECT_EQ(centre->GetChildCount(), 2);
    EXPECT_EQ(Tree()->FocusedNode(), centre);

    // Yes: only the placement goes, the row with it; the row above takes the focus.
    Focus(centre->GetChild(1), 3);
    const QString invNo = Item(centre->GetChild(1))->InvNo;
    ui->answers = {QMessageBox::Yes};
    Tab()->DeleteWorkCenterItem();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where INV_NO = '%1'").arg(invNo)), 0);
    EXPECT_EQ(centre->GetChildCount(), 1);
    EXPECT_EQ(Tree()->FocusedNode(), machine);
    EXPECT_EQ(Tree()->FocusedColumn(), Col(3));
}

// ---------------------------------------------------------------------------------------------
// Equipment links, the popup menu and the buttons' rights

TEST_F(WcrTree, AChosenObjectBecomesEquipmentAndADocumentIsRefused)
{
    Node *centre = At({QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201")});
    const qint64 bench = ObjKey(QStringLiteral("ВС-1"));
    Focus(centre);
    bool accept = true;
    Tab()->EquipmentLinkChosen(nullptr, {TZelItemKind::Document, 1, 0, QStringLiteral("ТП")}, accept);
    EXPECT_FALSE(accept);
    Tab()->EquipmentLinkChosen(nullptr, {TZelItemKind::Object, bench, 0, QStringLiteral("ОБР")}, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where OBJ_UK = %1 and WCR_UK = %2").arg(bench).arg(Item(centre)->Key)), 1);

    // Focused equipment stands for its work centre.
    Tab()->LoadEquipment(centre);
    Focus(centre->GetChild(0));
    Tab()->EquipmentLinkChosen(nullptr, {TZelItemKind::Object, bench, 0, QStringLiteral("ОБР")}, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where OBJ_UK = %1 and WCR_UK = %2").arg(bench).arg(Item(centre)->Key)), 2);

    // A section is no work centre.
    Focus(centre->Parent());
    Tab()->EquipmentLinkChosen(nullptr, {TZelItemKind::Object, bench, 0, QStringLiteral("ОБР")}, accept);
    EXPECT_FALSE(accept);

    // The database gives no number back: an error, and the pick is not accepted.
    Run("SET TERM ^;\nALTER TRIGGER EQUIPMENT_BI AS BEGIN NEW.INV_NO = ''; NEW.EQP_UK = NEXT VALUE FOR SEQ_EQUIPMENT; END^\n"
        "SET TERM ;^\n");
    Focus(centre);
    accept = true;
    try {
        Tab()->EquipmentLinkChosen(nullptr, {TZelItemKind::Object, bench, 0, QStringLiteral("ОБР")}, accept);
        ADD_FAILURE() << "no error";
    } catch (const TZelException &e) {
        EXPECT_EQ(ZelExceptionMessage(e), rserraddeqtowcr);
    }
    EXPECT_FALSE(accept);
}

TEST_F(WcrTree, ThePopupMenuOffersByLevelAndNeedsTheAddRight)
{
    auto texts = [&] {
        QStringList list;
        for (QAction *a : Tab()->Menu()->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    const QStringList tail = {QStringLiteral("-"), QStringLiteral("Редактировать"), QStringLiteral("-"), QStringLiteral("Удалить")};
    ASSERT_TRUE(Tab()->BuildWorkCenterMenu());
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Добавить цех")}));
    struct Case { QStringList path; QStringList items; };
    const QList<Case> cases = {
        {{QStringLiteral("Ц01")}, {QStringLiteral("Добавить цех"), QStringLiteral("Добавить участок")}},
        {{QStringLiteral("Ц01"), QStringLiteral("ТОК")}, {QStringLiteral("Добавить цех"), QStringLiteral("Добавить рабочий центр")}},
        {{QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101")},
         {QStringLiteral("Добавить цех"), QStringLiteral("Добавить оборудование"), QStringLiteral("Добавить связь с оборудованием")}},
        {{QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101"), QStringLiteral("16К20Ф3")},
         {QStringLiteral("Добавить цех"), QStringLiteral("Добавить оборудование"), QStringLiteral("Добавить связь с оборудованием")}},
    };
    for (const Case &c : cases) {
        Focus(At(c.path));
        ASSERT_TRUE(Tab()->BuildWorkCenterMenu());
        EXPECT_EQ(texts(), c.items + tail) << c.path.join('/').toStdString();
    }
    Forbid(kWcrActions[1]);
    EXPECT_FALSE(Tab()->BuildWorkCenterMenu());
    EXPECT_TRUE(Tab()->Menu()->actions().isEmpty());
    EXPECT_EQ(Boxes(), QStringList({rserrright_edit}));
}

TEST_F(WcrTree, EveryButtonTestsItsOwnRight)
{
    Tab();
    for (int i = 0; i < kWcrActions.size(); ++i) {
        for (const QString &a : kWcrActions)
            main->FindRegisteredAction(a)->setEnabled(true);
        Forbid(kWcrActions[i]);
        Focus(At({QStringLiteral("Ц01"), QStringLiteral("ТОК")}));
        ui->onExec = [&](QDialog *) {
            ADD_FAILURE() << "a dialog opened without " << kWcrActions[i].toStdString();
            return 0;
        };
        Tab()->Button(kWcrActions[i])->click();
        EXPECT_EQ(Boxes(), QStringList({rserrright_edit})) << kWcrActions[i].toStdString();
    }
    EXPECT_EQ(Ids(Child(nullptr, QStringLiteral("Ц01"))), QStringList({QStringLiteral("ТОК"), QStringLiteral("ФРЗ")}));
}

TEST_F(WcrTree, ExpandAllReadsEveryLevelAndDoubleClickEdits)
{
    Tab()->Button(kWcrActions[6])->click();
    Node *bench = At({QStringLiteral("Ц02"), QStringLiteral("СБ1"), QStringLiteral("РЦ-301"), QStringLiteral("ВС-1")});
    ASSERT_NE(bench, nullptr);
    for (Node *n = bench->Parent(); n; n = n->Parent())
        EXPECT_TRUE(n->Expanded());
    Tab()->Button(kWcrActions[7])->click();
    EXPECT_FALSE(Child(nullptr, QStringLiteral("Ц02"))->Expanded());

    int shown = 0;
    ui->onExec = [&](QDialog *dialog) {
        ++shown;
        EXPECT_NE(qobject_cast<TZelProjectManagerWcrItemForm *>(dialog), nullptr);
        return 0;
    };
    Focus(Child(nullptr, QStringLiteral("Ц02")), 1);
    Tree()->OnDblClick(Tree());
    EXPECT_EQ(shown, 1);
    Focus(Child(nullptr, QStringLiteral("Ц02")), 2);
    Tree()->OnDblClick(Tree());
    EXPECT_EQ(shown, 1) << "only the designation and name columns";
}

TEST_F(WcrTree, NewEquipmentFromTheCardIsLinkedToTheFocusedWorkCentre)
{
    Node *centre = At({QStringLiteral("Ц01"), QStringLiteral("ФРЗ"), QStringLiteral("РЦ-201")});
    centre->Parent()->SetExpanded(true);
    Focus(centre, 1);
    ui->onExec = [&](QDialog *dialog) {
        auto *card = qobject_cast<TZelPrjMgrObjForm *>(dialog);
        EXPECT_NE(card, nullptr);
        if (!card)
            return 0;
        EXPECT_EQ(card->objectName(), QStringLiteral("frmPMObjectForm"));
        card->DesignationEdit->setText(QStringLiteral("2А135"));
        card->NameEdit->setText(QStringLiteral("Станок сверлильный"));
        card->OkButton->click();
        return card->result();
    };
    Tab()->AddWorkCenterItem(3, QStringLiteral("Добавить оборудование"));
    const qint64 key = ObjKey(QStringLiteral("2А135"));
    ASSERT_GT(key, 0);
    ASSERT_EQ(centre->GetChildCount(), 2);
    Node *last = centre->GetChild(1);
    EXPECT_EQ(Item(last)->Key, key);
    EXPECT_EQ(Tree()->FocusedNode(), last);
    EXPECT_EQ(Tree()->FocusedColumn(), Col(1));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where OBJ_UK = %1").arg(key)), 1);

    // Editing equipment opens the card on the object, under its lock.
    Focus(last);
    qint64 locked = -1;
    ui->onExec = [&](QDialog *dialog) {
        locked = LockRows(key);
        static_cast<TZelPrjMgrObjForm *>(dialog)->CancelButton->click();
        return 0;
    };
    Tab()->EditWorkCenterItem();
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(LockRows(key), 0);
}

// ---------------------------------------------------------------------------------------------
// Refresh entry points

TEST_F(WcrTree, TheRefreshEntryPointsReReadRemoveAndReloadEquipment)
{
    Node *machine = Lathe();
    Node *centre = machine->Parent();
    const qint64 lathe = Item(machine)->Key;
    form->show(); // a hidden tab reads nothing
    Run("UPDATE OBJ SET OBJ_NAME = 'Станок модернизированный' WHERE OBJ_ID = '16К20Ф3';\n"
        "UPDATE EQUIPMENT SET IS_USED = 0;\n");
    Tab()->RefreshObjects();
    for (Node *row : centre->Children()) {
        EXPECT_EQ(Item(row)->Name, QStringLiteral("Станок модернизированный"));
        EXPECT_FALSE(Item(row)->Flag);
    }

    Focus(machine);
    Exec(Second(), QStringLiteral("UPDATE OBJ SET IS_DELETED = 1 WHERE OBJ_UK = %1").arg(lathe));
    Tab()->RefreshObjects();
    EXPECT_EQ(centre->GetChildCount(), 0);
    EXPECT_EQ(Tree()->FocusedNode(), nullptr);

    EXPECT_EQ(Tab()->FindWorkCenterNode(Item(centre)->Key), centre);
    EXPECT_EQ(Tab()->FindWorkCenterNode(-5), nullptr);
    EXPECT_EQ(Tab()->FindDepartmentNode(QStringLiteral("Ц02")), Child(nullptr, QStringLiteral("Ц02")));
    EXPECT_EQ(Tab()->FindDepartmentNode(QStringLiteral("ц02")), nullptr);
    Exec(Second(), QStringLiteral("UPDATE OBJ SET IS_DELETED = 0 WHERE OBJ_UK = %1").arg(lathe));
    Tab()->RefreshObjects();
    EXPECT_EQ(centre->GetChildCount(), 2);

    // The focused equipment is the manager's current item; a work centre is none.
    Focus(centre->GetChild(0));
    TZelItemRef item;
    EXPECT_TRUE(form->Manager->GetCurrentItem(item));
    EXPECT_EQ(item.Kind, TZelItemKind::Object);
    EXPECT_EQ(item.Key, lathe);
    EXPECT_EQ(item.TypeId, QStringLiteral("ОБР"));
    Focus(centre);
    EXPECT_FALSE(form->Manager->GetCurrentItem(item));
}

// Another running program changes the lathe centre's equipment: this copy shows each change
// in place (the focused row stays focused), and an edit of a cell that changed before its
// event arrived is refused with a message and the row is read again.
TEST_F(WcrTree, AnotherProgramsEquipmentChangesShowHereAndAStaleEditIsRefused)
{
    Node *machine = Lathe();
    Node *centre = machine->Parent();
    form->show(); // a hidden tab reads nothing
    ASSERT_TRUE(form->Manager->EventMonitor()->Registered());
    ASSERT_EQ(centre->GetChildCount(), 2);
    Node *second = centre->GetChild(1);
    const qint64 row = Item(machine)->RowKey;
    const qint64 secondRow = Item(second)->RowKey;
    const QString oldInvNo = Item(machine)->InvNo;
    Focus(machine, 3);
    const QString path = dir.filePath(QStringLiteral("Database/ORVA.FDB"));

    // The other program renames the first row and moves its workplace; this copy has not yet
    // taken the event in when the user types a new number into the stale cell.
    {
        TZelDataPeer other(QStringLiteral(ZEL_DB_PEER),
                           {QStringLiteral("keep"), path,
                            QStringLiteral("UPDATE EQUIPMENT SET INV_NO = '77', WP_ID = 'РМ-9' WHERE EQP_UK = %1;\nCOMMIT;\n").arg(row)});
        ASSERT_EQ(other.ReadLine(), QStringLiteral("READY"));
        ASSERT_EQ(Item(machine)->InvNo, oldInvNo);
        TypeInto(Tab(), machine, 3, QStringLiteral("55"));
        EXPECT_EQ(Boxes(), QStringList({QStringLiteral("Запись изменена или удалена другим пользователем!")}));
        EXPECT_EQ(Item(machine)->InvNo, QStringLiteral("77"));
        EXPECT_EQ(Item(machine)->Workplace, QStringLiteral("РМ-9"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from EQUIPMENT where INV_NO = '55'")), 0);
        EXPECT_EQ(LockRows(Item(machine)->Key), 0);
        // The same holds for the flag and the workplace of a row that changed meanwhile.
        Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET IS_USED = 0, WP_ID = 'РМ-8' WHERE EQP_UK = %1").arg(row));
        TypeInto(Tab(), machine, 4, QStringLiteral("Р1"));
        EXPECT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Item(machine)->Workplace, QStringLiteral("РМ-8"));
        EXPECT_FALSE(Item(machine)->Flag);
        other.Process().write("\n");
        EXPECT_TRUE(other.Finish());
    }
    EXPECT_GE(WaitUntil([&] { return Rows(centre) == StoredRows(centre); }), 0);

    // A new number, a move, a new placement and a removed one, all by the other program: the
    // rows follow the database, the focused row keeps its node and its focus.
    Focus(machine, 3);
    const qint64 bench = ObjKey(QStringLiteral("ВС-1"));
    TZelDataPeer other(QStringLiteral(ZEL_DB_PEER),
                       {QStringLiteral("keep"), path,
                        QStringLiteral("UPDATE EQUIPMENT SET INV_NO = '78' WHERE EQP_UK = %1;\nCOMMIT;\n"
                                       "EXECUTE PROCEDURE MOV_WCR_OBJ ('', '', %1, %2);\nCOMMIT;\n"
                                       "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('НОВ-1', %3, %4, 'РМ-3');\nCOMMIT;\n")
                            .arg(row).arg(secondRow).arg(Item(centre)->Key).arg(bench)});
    ASSERT_EQ(other.ReadLine(), QStringLiteral("READY"));
    const qint64 shown = WaitUntil([&] { return Rows(centre).size() == 3 && Item(centre->GetChild(1))->InvNo == QStringLiteral("78"); });
    EXPECT_GE(shown, 0);
    std::printf("seen after %lld ms\n", static_cast<long long>(shown));
    EXPECT_EQ(Rows(centre), StoredRows(centre));
    EXPECT_EQ(centre->GetChild(1), machine);
    EXPECT_EQ(centre->GetChild(0), second);
    EXPECT_EQ(Item(centre->GetChild(2))->Key, bench);
    EXPECT_EQ(Item(centre->GetChild(2))->Id, QStringLiteral("ВС-1"));
    EXPECT_EQ(Tree()->FocusedNode(), machine);
    Exec(Second(), QStringLiteral("DELETE FROM EQUIPMENT WHERE EQP_UK = %1").arg(secondRow));
    EXPECT_GE(WaitUntil([&] { return centre->GetChildCount() == 2; }), 0);
    EXPECT_EQ(Rows(centre), StoredRows(centre));
    EXPECT_EQ(Tree()->FocusedNode(), machine);
    other.Process().write("\n");
    EXPECT_TRUE(other.Finish());
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(WcrTree, AnEquipmentRefreshLeavesHiddenWorkCentresTillTheyAreShownAgain)
{
    Node *machine = Lathe();
    Node *centre = machine->Parent();
    Node *section = centre->Parent();
    Node *department = section->Parent();
    const qint64 row = Item(machine)->RowKey;
    // Hidden under its section, then under its department: each time the rows read when it
    // comes on screen again are what the database holds, in the nodes it had.
    for (Node *hiding : {section, department}) {
        SCOPED_TRACE(Item(hiding)->Id.toStdString());
        hiding->SetExpanded(false);
        Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET WP_ID = '%1' WHERE EQP_UK = %2").arg(Item(hiding)->Id).arg(row));
        Tab()->RefreshEquipment();
        EXPECT_NE(Rows(centre), StoredRows(centre)); // not read while hidden
        hiding->SetExpanded(true);
        EXPECT_EQ(Rows(centre), StoredRows(centre));
        EXPECT_EQ(centre->GetChild(0), machine);
    }
    // On screen, the refresh reads it at once.
    form->show();
    Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET WP_ID = 'РМ-5' WHERE EQP_UK = %1").arg(row));
    Tab()->RefreshEquipment();
    EXPECT_EQ(Rows(centre), StoredRows(centre));
    EXPECT_EQ(Item(machine)->Workplace, QStringLiteral("РМ-5"));
}

// On screen, the equipment refresh reads only the work centres the viewport shows; the rest
// are read as a scroll or a resize brings them on screen, before they are painted.
TEST_F(WcrTree, AShownTabReadsTheWorkCentresOnScreenAndTheRestAsTheyComeOnScreen)
{
    Node *machine = Lathe();
    ASSERT_NE(machine, nullptr);
    form->resize(900, 240);
    form->show();
    Tab()->Button(kWcrActions[6])->click(); // everything open
    Node *bench = At({QStringLiteral("Ц02"), QStringLiteral("СБ1"), QStringLiteral("РЦ-301"), QStringLiteral("ВС-1")});
    ASSERT_NE(bench, nullptr);
    Focus(machine);
    Tree()->ScrollIntoView();
    QCoreApplication::processEvents();
    const TZelFlatList &rows = Tree()->Nodes();
    auto onScreen = [&](Node *node) {
        const int row = rows.VisibleRowOf(node);
        return row >= rows.VisibleRowOf(Tree()->GetNavNode(2)) && row <= rows.VisibleRowOf(Tree()->GetNavNode(6));
    };
    ASSERT_TRUE(onScreen(machine));
    ASSERT_FALSE(onScreen(bench));
    Node *far = bench->Parent();
    auto change = [&](const QString &workplace) {
        Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET WP_ID = '%1' WHERE EQP_UK IN (%2, %3)")
                           .arg(workplace).arg(Item(machine)->RowKey).arg(Item(bench)->RowKey));
        Tab()->RefreshEquipment();
    };
    change(QStringLiteral("РМ-7"));
    EXPECT_EQ(Item(machine)->Workplace, QStringLiteral("РМ-7"));
    EXPECT_NE(Rows(far), StoredRows(far)); // not read off screen
    // A scroll brings it on screen: read before the paint.
    Tree()->verticalScrollBar()->setValue(Tree()->verticalScrollBar()->maximum());
    ASSERT_TRUE(onScreen(bench));
    EXPECT_EQ(Rows(far), StoredRows(far));
    EXPECT_EQ(Item(bench)->Workplace, QStringLiteral("РМ-7"));
    EXPECT_EQ(far->GetChild(0), bench);
    // A resize does too.
    Tree()->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(onScreen(bench));
    change(QStringLiteral("РМ-8"));
    EXPECT_NE(Rows(far), StoredRows(far));
    form->resize(900, 1600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(onScreen(bench));
    EXPECT_EQ(Item(bench)->Workplace, QStringLiteral("РМ-8"));
    EXPECT_EQ(Rows(far), StoredRows(far));
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
}

namespace {

// Every row of a work-centre tree in display order with all it shows and keeps.
QStringList Dump(TZelTreeList *tree)
{
    QStringList rows;
    for (Node *n = tree->GetFirstNode(); n; n = tree->GetNextNode(n)) {
        const TZelMrpWcrItem *i = TZelWorkcenterTree::Item(n);
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                    .arg(n->GetLevel())
                    .arg(i->Id, i->Name, i->InvNo, i->Workplace, i->TypeId)
                    .arg(int(i->Flag))
                    .arg(i->Key)
                    .arg(i->RowKey);
    }
    return rows;
}

} // namespace

// With the tab hidden behind another, an equipment refresh reads nothing; shown again, it
// reads the work centres on screen before they are painted, the others as they come on
// screen, and the tree then equals a fresh load.
TEST_F(WcrTree, AHiddenTabReadsNothingTillShownAndThenEqualsAFreshLoad)
{
    ASSERT_NE(Lathe(), nullptr);
    form->resize(900, 240);
    form->show();
    Tab()->Button(kWcrActions[6])->click(); // everything open
    QCoreApplication::processEvents();
    form->Manager->LeftTabs()->setCurrentIndex(0);
    ASSERT_FALSE(Tree()->isVisible());
    const QStringList before = Dump(Tree());
    const qint64 bench = ObjKey(QStringLiteral("ВС-1"));
    // Every row gets a new workplace, one placement another machine, one is removed and one added.
    Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET WP_ID = 'Н' || EQP_UK"));
    Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET OBJ_UK = %1, OT_ID = 'ОБР' WHERE EQP_UK = (SELECT MIN(EQP_UK) FROM EQUIPMENT)").arg(bench));
    Exec(Second(), QStringLiteral("DELETE FROM EQUIPMENT WHERE EQP_UK = (SELECT MAX(EQP_UK) FROM EQUIPMENT)"));
    Exec(Second(), QStringLiteral("INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('НОВ-2', %1, %2, 'РМ-4')")
                       .arg(WcrKey(QStringLiteral("РЦ-101")))
                       .arg(bench));
    Tab()->RefreshEquipment();
    EXPECT_EQ(Dump(Tree()), before);

    form->Manager->LeftTabs()->setCurrentWidget(Tab());
    // Shown: the work centres on screen are read before anything is painted.
    const TZelFlatList &rows = Tree()->Nodes();
    int onScreen = 0;
    for (int row = rows.VisibleRowOf(Tree()->GetNavNode(2)); row <= rows.VisibleRowOf(Tree()->GetNavNode(6)); ++row)
        if (Node *n = rows.VisibleAt(row); n->GetLevel() == 2) {
            ++onScreen;
            EXPECT_EQ(Rows(n), StoredRows(n)) << Item(n)->Id.toStdString();
        }
    EXPECT_GT(onScreen, 0);
    QScrollBar *bar = Tree()->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep() / 2))
        bar->setValue(value);
    bar->setValue(bar->maximum());

    TZelWorkcenterTree fresh(nullptr, Conn());
    fresh.LoadWorkCenters();
    for (Node *n = fresh.Tree()->GetFirstNode(); n; n = fresh.Tree()->GetNextNode(n))
        if (n->GetLevel() < 2)
            n->SetExpanded(true);
    EXPECT_EQ(Dump(Tree()), Dump(fresh.Tree()));
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
}

// Another attachment renames a machine, moves it to the recycle bin and brings it back, each
// time with the tab hidden and then with it shown, through the manager's event monitor. Hidden,
// the tab reads nothing; shown, it reads the work centres on screen and leaves a placement
// off screen till a scroll brings it there. Then the whole tree equals a fresh load.
TEST_F(WcrTree, ObjectEventsReadNothingHiddenAndWhatIsOnScreenShownAndEndEqualToAFreshLoad)
{
    const qint64 lathe = ObjKey(QStringLiteral("16К20Ф3"));
    // A third placement of the lathe, far from the other two.
    Exec(Second(), QStringLiteral("INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('ДОП-1', %1, %2, 'РМ-6')")
                       .arg(WcrKey(QStringLiteral("РЦ-301")))
                       .arg(lathe));
    ASSERT_NE(Lathe(), nullptr);
    form->resize(900, 240);
    form->show();
    TZelEventMonitor *monitor = form->Manager->EventMonitor();
    ASSERT_TRUE(WaitUntil([&] { return monitor->Armed(); }) >= 0);
    // Queued behind the manager's own delivery, so it counts alerts the manager has handled.
    QHash<QString, int> handled;
    QObject::connect(monitor, &TZelEventMonitor::EventAlert, form.get(),
                     [&](const QString &name, int) { ++handled[name]; }, Qt::QueuedConnection);
    Tab()->Button(kWcrActions[6])->click(); // everything open
    QCoreApplication::processEvents();
    const TZelFlatList &rows = Tree()->Nodes();
    auto onScreen = [&](Node *node) {
        const int row = rows.VisibleRowOf(node);
        return row >= 0 && row >= rows.VisibleRowOf(Tree()->GetNavNode(2)) && row <= rows.VisibleRowOf(Tree()->GetNavNode(6));
    };
    Node *near = At({QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101")});
    Node *far = At({QStringLiteral("Ц02"), QStringLiteral("СБ1"), QStringLiteral("РЦ-301")});
    // Every row as it shows, with its object.
    auto shown = [](Node *centre) {
        QStringList out;
        for (Node *n : centre->Children())
            out << Item(n)->InvNo + QLatin1Char(' ') + Item(n)->Id + QLatin1Char(' ') + Item(n)->Name;
        return out;
    };
    auto stored = [&](Node *centre) {
        QStringList out;
        TZelDbOperation op(Conn(), TZelTransaction::Reading);
        op.Query().SetSQL(QStringLiteral("select e.INV_NO || ' ' || o.OBJ_ID || ' ' || o.OBJ_NAME from EQUIPMENT e join OBJ o on "
                                         "o.OBJ_UK = e.OBJ_UK and o.IS_DELETED = 0 where e.WCR_UK = %1 order by e.ORDER_")
                              .arg(Item(centre)->Key));
        for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
            out << op.Query().Fields(0).AsString();
        op.Commit();
        return out;
    };
    auto scrollThrough = [&] {
        QScrollBar *bar = Tree()->verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep() / 2))
            bar->setValue(value);
        bar->setValue(bar->maximum());
        bar->setValue(0);
    };
    auto equalsAFreshLoad = [&] {
        TZelWorkcenterTree fresh(nullptr, Conn());
        fresh.LoadWorkCenters();
        for (Node *n = fresh.Tree()->GetFirstNode(); n; n = fresh.Tree()->GetNextNode(n))
            if (n->GetLevel() < 2)
                n->SetExpanded(true);
        EXPECT_EQ(Dump(Tree()), Dump(fresh.Tree()));
    };
    struct TCase
    {
        const char *Event;
        QString Set; // what the other attachment changes of the lathe
    };
    const TCase cases[] = {
        {"OBJ_AU", QStringLiteral("OBJ_ID = '16К20Ф3М', OBJ_NAME = 'Станок модернизированный'")},
        {"OBJ_DEL", QStringLiteral("IS_DELETED = 1")},
        {"OBJ_RESTORE", QStringLiteral("IS_DELETED = 0")},
        {"OBJ_AU", QStringLiteral("OBJ_ID = '16К20Ф3', OBJ_NAME = 'Станок токарный'")},
        {"OBJ_DEL", QStringLiteral("IS_DELETED = 1")},
        {"OBJ_RESTORE", QStringLiteral("IS_DELETED = 0")},
    };
    for (const bool hidden : {true, false})
        for (const TCase &c : cases) {
            SCOPED_TRACE(std::string(c.Event) + (hidden ? " hidden" : " shown") + " " + c.Set.toStdString());
            form->Manager->LeftTabs()->setCurrentIndex(hidden ? 0 : form->Manager->LeftTabs()->indexOf(Tab()));
            Tree()->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
            ASSERT_EQ(Tree()->isVisible(), !hidden);
            ASSERT_TRUE(hidden || (onScreen(near) && !onScreen(far)));
            const QStringList before = Dump(Tree());
            const QStringList farBefore = shown(far);
            const int seen = handled.value(QLatin1String(c.Event));
            Exec(Second(), QStringLiteral("UPDATE OBJ SET %1 WHERE OBJ_UK = %2").arg(c.Set).arg(lathe));
            ASSERT_GE(WaitUntil([&] { return handled.value(QLatin1String(c.Event)) > seen; }), 0);
            if (hidden) {
                EXPECT_EQ(Dump(Tree()), before); // nothing read
                form->Manager->LeftTabs()->setCurrentWidget(Tab());
            } else {
                ASSERT_FALSE(onScreen(far));
                EXPECT_EQ(shown(far), farBefore); // not read off screen
                EXPECT_NE(shown(far), stored(far));
            }
            // On screen, before any event is handled: what the database holds.
            EXPECT_EQ(shown(near), stored(near));
            scrollThrough();
            EXPECT_EQ(shown(far), stored(far));
            equalsAFreshLoad();
        }
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
}

// The focused equipment scrolled off screen follows what another copy does to its placement:
// the current item, which the details and their commands act on, is always the one the
// database holds.
TEST_F(WcrTree, TheFocusedEquipmentOffScreenIsTheOneTheDatabaseHolds)
{
    main->AddAction(QStringLiteral("ActPrjMgrLinksAdd"), QStringLiteral("ActPrjMgrLinksAdd"), QString(), QString());
    const qint64 bench = ObjKey(QStringLiteral("ВС-1"));
    const qint64 part = ObjKey(QStringLiteral("РЦ-100.00.003"));
    struct TCase
    {
        const char *What;
        QString Set;    // what the other copy changes of the focused placement
        qint64 Current; // the current item's key afterwards; 0 for none
    };
    const TCase cases[] = {
        {"placed on another machine", QStringLiteral("OBJ_UK = %1, OT_ID = 'ОБР'").arg(bench), bench},
        {"moved to another work centre", QStringLiteral("WCR_UK = %1").arg(WcrKey(QStringLiteral("РЦ-301"))), 0},
    };
    ASSERT_NE(Lathe(), nullptr);
    form->resize(900, 240);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->Manager->EventMonitor()->Armed(); }) >= 0);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        Tab()->LoadWorkCenters();
        Tab()->Button(kWcrActions[6])->click();
        Node *machine = Lathe();
        ASSERT_NE(machine, nullptr);
        Focus(machine);
        const qint64 row = Item(machine)->RowKey;
        form->Manager->RightTabs()->setCurrentIndex(1); // the links of the current item
        QScrollBar *bar = Tree()->verticalScrollBar();
        bar->setValue(bar->maximum());
        const TZelFlatList &rows = Tree()->Nodes();
        ASSERT_LT(rows.VisibleRowOf(machine), rows.VisibleRowOf(Tree()->GetNavNode(2))) << "on screen";
        Exec(Second(), QStringLiteral("UPDATE EQUIPMENT SET %1 WHERE EQP_UK = %2").arg(c.Set).arg(row));
        TZelItemRef item;
        EXPECT_GE(WaitUntil([&] {
                      const bool current = form->Manager->GetCurrentItem(item);
                      return c.Current ? current && item.Key == c.Current : !current;
                  }),
                  0);
        if (!c.Current)
            continue;
        // The link goes to the machine the placement now is.
        TZelPrjMgrDetails *details = form->Manager->Details();
        TZelTreeList *links = details->LinksTree();
        Node *group = nullptr;
        for (Node *n = links->GetFirstNode(); n; n = links->GetNextSibling(n))
            if (TZelPrjMgrDetails::LinkData(n)->ItemName == QStringLiteral("Заменяет"))
                group = n;
        ASSERT_NE(group, nullptr);
        links->FocusCell(group, links->GetColumns().GetItem(0), true);
        bool accept = false;
        details->LinkChosen(nullptr, {TZelItemKind::Object, part, 0, QStringLiteral("PART")}, accept);
        EXPECT_TRUE(accept);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_LINKS where OBJ_UK = %1 and OBJ_UK_S = %2").arg(bench).arg(part)), 1);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from OBJ_LINKS where OBJ_UK_S = %1").arg(part)), 1);
    }
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
}

// Two copies, each with its own connection and event monitor, give the two rows of one
// machine new numbers one right after the other: both are stored, and each copy shows the
// other's.
TEST_F(WcrTree, TwoCopiesRenumberTwoRowsOfOneMachineAndEachShowsTheOthers)
{
    Node *mine = Lathe();
    Node *centre = mine->Parent();
    form->show();
    auto copy = std::make_unique<TZelProjectManagerForm>(nullptr, &Second());
    copy->show();
    TZelWorkcenterTree *theirs = copy->Manager->Workcenters();
    ASSERT_NE(theirs, nullptr);
    copy->Manager->LeftTabs()->setCurrentWidget(theirs);
    theirs->LoadWorkCenters();
    Node *theirMachine = At(theirs, {QStringLiteral("Ц01"), QStringLiteral("ТОК"), QStringLiteral("РЦ-101"), QStringLiteral("16К20Ф3")});
    ASSERT_NE(theirMachine, nullptr);
    Node *theirCentre = theirMachine->Parent();
    ASSERT_EQ(theirCentre->GetChildCount(), 2);

    TypeInto(Tab(), mine, 3, QStringLiteral("55"));
    TypeInto(theirs, theirCentre->GetChild(1), 3, QStringLiteral("66"));
    EXPECT_EQ(StoredRows(centre).join(QLatin1Char('|')), QStringLiteral("55 РМ-1|66 РМ-2"));
    EXPECT_GE(WaitUntil([&] { return Rows(centre) == StoredRows(centre) && Rows(theirCentre) == StoredRows(centre); }), 0);
    EXPECT_EQ(Rows(centre).join(QLatin1Char('|')), QStringLiteral("55 РМ-1|66 РМ-2"));
    EXPECT_EQ(Rows(theirCentre).join(QLatin1Char('|')), QStringLiteral("55 РМ-1|66 РМ-2"));
    EXPECT_TRUE(ui->boxes.isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
    copy.reset();
}

TEST_F(WcrTree, ColumnWidthsAreKeptInTheManagersSection)
{
    Tree()->GetColumns().GetItem(2)->SetWidth(77);
    form->Manager->SaveLayout();
    TZelConfigFile *config = kernel->Config();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("WorkCenterTree.Column[2].Width"), -1), 77);
    EXPECT_EQ(config->ReadInteger(QStringLiteral("PrjMgr"), QStringLiteral("WorkCenterTree.Column[1].Width"), -1), 250);
    form.reset();
    EXPECT_EQ(Tree()->GetColumns().GetItem(2)->Width(), 77);
}
