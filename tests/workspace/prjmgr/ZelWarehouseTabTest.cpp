#include "workspace/prjmgr/ZelWarehouseTab.h"

#include "support/ZelLocaleScope.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QToolButton>

namespace {

// Two departments: Ц1 with the sections A (two cells) and Б (one), Ц2 with a section that is
// also called A and one empty cell.
class WarehouseTab : public TZelDbTest
{
protected:
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral(
            "insert into EMPLOYEES (EMP_UK, EMP_ID, EMP_IND, EMP_FULL) values (901, 'ivanov', 901, 'Иванов И.И.');\n"
            "insert into OBJ_TYPES (OT_ID, OT_NAME, ORDER_) values ('ДЕТ', 'Деталь', 1);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (1, 'ДЕТ', 'A-1', 'Вал', 901);\n"
            "insert into OBJ (OBJ_UK, OT_ID, OBJ_ID, OBJ_NAME, EMP_UK_CREATE) values (2, 'ДЕТ', 'A-2', 'Втулка', 901);\n"
            "insert into REF_DEP (DEP_ID, DEP_NAME) values ('Ц1', 'Цех 1');\n"
            "insert into REF_DEP (DEP_ID, DEP_NAME) values ('Ц2', 'Цех 2');\n"
            "insert into REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) values ('Ц1', 'A', 'Участок A');\n"
            "insert into REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) values ('Ц1', 'Б', 'Участок Б');\n"
            "insert into REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) values ('Ц2', 'A', 'Участок A');\n"
            "insert into REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID) values (11, 'Ц1', 'A', 'С', '01');\n"
            "insert into REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID) values (12, 'Ц1', 'A', 'С', '02');\n"
            "insert into REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID) values (13, 'Ц1', 'Б', 'С', '03');\n"
            "insert into REF_DEP_PIECE_CELLS (CELL_UK, DEP_ID, DEP_PCS, AREA_ID, CELL_ID) values (21, 'Ц2', 'A', 'К', '01');\n"
            "insert into WAREHOUSE (OBJ_UK, OT_ID, WH_ORD, WH_BLC, WH_NOW, WH_LCK, WH_BUY, WH_MNF, WH_OUT, WH_PRICE) "
            "values (1, 'ДЕТ', 5, -2.5, 100, 1, 2, 3, 4, 1234.567);\n"
            "insert into WAREHOUSE_CELLS (OBJ_UK, OT_ID, CELL_UK, WH_NOW, WH_BLC, WH_PRICE) values (1, 'ДЕТ', 11, 1, -1, 10);\n"
            "insert into WAREHOUSE_CELLS (OBJ_UK, OT_ID, CELL_UK, WH_NOW, WH_BLC, WH_PRICE) values (1, 'ДЕТ', 12, 2, 0.5, 20.126);\n"
            "insert into WAREHOUSE_CELLS (OBJ_UK, OT_ID, CELL_UK, WH_NOW) values (1, 'ДЕТ', 13, 4);\n"
            "insert into WAREHOUSE_CELLS (OBJ_UK, OT_ID, CELL_UK, WH_NOW) values (2, 'ДЕТ', 21, 7);\n"));
        tab = std::make_unique<TZelPrjMgrWhsTab>(nullptr, Conn.get());
    }
    void TearDown() override
    {
        tab.reset();
        TZelDbTest::TearDown();
    }
    TZelTreeList *Tree() { return tab->WhsTree; }
    // "name | ORD BLC NOW ... PRICE" per row in display order, indented by level.
    QStringList Rows(std::initializer_list<int> tags = {3})
    {
        QStringList rows;
        for (int i = 0; i < Tree()->GetCount(); ++i) {
            TZelBaseNode *node = Tree()->GetNode(i);
            QString row = QString(node->GetLevel() * 2, QLatin1Char(' ')) + Tree()->CellText(node, Tree()->GetColumns().FindByTag(0));
            for (int tag : tags)
                row += QLatin1Char(' ') + Tree()->CellText(node, Tree()->GetColumns().FindByTag(tag));
            rows << row;
        }
        return rows;
    }
    std::pair<QColor, QFont> Drawn(TZelBaseNode *node, int tag, TZelTLCellParam *param = nullptr)
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        TZelTLCellParam own;
        Tree()->OnBeforeCellDraw(Tree(), node, Tree()->GetColumns().FindByTag(tag), &painter, param ? *param : own);
        return {painter.pen().color(), painter.font()};
    }

    std::unique_ptr<TZelPrjMgrWhsTab> tab;
};

} // namespace

TEST_F(WarehouseTab, ColumnsAndButtonsAreMadeAsTheTabShowsThem)
{
    const TZelHeaderColumns &columns = Tree()->GetColumns();
    ASSERT_EQ(columns.Count(), 9);
    EXPECT_EQ(columns.GetItem(0)->Name(), QStringLiteral("ID"));
    EXPECT_EQ(columns.GetItem(6)->Lines(), (QStringList{QStringLiteral("В произ-"), QStringLiteral("водстве")}));
    EXPECT_EQ(columns.GetItem(8)->Width(), 80);
    int tag = 0;
    for (QToolButton *b : {tab->Level01Button, tab->Level02Button, tab->Level03Button, tab->Level04Button}) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->property("tag").toInt(), tag++);
    }
}

TEST_F(WarehouseTab, CellsAreSummedPerSectionAndDepartmentUnderTheWarehouseTotal)
{
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    // The total is the warehouse row (100), not the sum of its cells (7).
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Итого 100.0000"), QStringLiteral("  Ц1 7.0000"), QStringLiteral("    A 3.0000"),
                                   QStringLiteral("      С-01 1.0000"), QStringLiteral("      С-02 2.0000"),
                                   QStringLiteral("    Б 4.0000"), QStringLiteral("      С-03 4.0000"),
                                   QStringLiteral("  Ц2 0.0000"), QStringLiteral("    A 0.0000"),
                                   QStringLiteral("      К-01 0.0000")}));
    EXPECT_TRUE(Tree()->GetFirstNode()->Expanded());
    // Every figure with four decimals, the price with two.
    EXPECT_EQ(Rows({1, 2, 4, 5, 6, 7, 8}).first(),
              QStringLiteral("Итого 5.0000 -2.5000 1.0000 2.0000 3.0000 4.0000 1234.57"));
    EXPECT_EQ(Rows({2, 8})[2], QStringLiteral("    A -0.5000 30.13"));
}

TEST_F(WarehouseTab, NumbersKeepTheFullStopWhateverTheLocale)
{
    TZelGermanLocaleScope german;
    if (!german.Active())
        GTEST_SKIP() << "the German locale is not installed";
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    EXPECT_EQ(Rows({2, 8}).first(), QStringLiteral("Итого -2.5000 1234.57"));
}

TEST_F(WarehouseTab, WithoutAWarehouseRowOrForADocumentTheTreeStaysEmpty)
{
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    tab->LoadItem({TZelItemKind::Object, 2, 0, QStringLiteral("ДЕТ")}); // has a cell row, no warehouse row
    EXPECT_EQ(Tree()->GetCount(), 0);
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    tab->LoadItem({TZelItemKind::Document, 1, 0, QStringLiteral("ТП")});
    EXPECT_EQ(Tree()->GetCount(), 0);
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    tab->Clear();
    EXPECT_EQ(Tree()->GetCount(), 0);
}

TEST_F(WarehouseTab, ANegativeBalanceIsRedAndValuesRightAligned)
{
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    TZelBaseNode *total = Tree()->GetFirstNode();
    EXPECT_EQ(Drawn(total, 2).first, QColor(Qt::red));
    EXPECT_EQ(Drawn(total, 3).first, QColor(Qt::black)); // only the balance column
    EXPECT_EQ(Drawn(Tree()->GetNode(4), 2).first, QColor(Qt::black)); // С-02 holds 0.5
    TZelTLCellParam param;
    Drawn(total, 5, &param);
    EXPECT_EQ(param.Alignment, TZelAlignment::Right);
    param.Alignment = TZelAlignment::Left;
    Drawn(total, 0, &param);
    EXPECT_EQ(param.Alignment, TZelAlignment::Left);
}

TEST_F(WarehouseTab, ALevelButtonExpandsToItsDepthAndHighlightsThatLevelUntilTheNextLoad)
{
    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    tab->Level02Button->click();
    EXPECT_EQ(tab->Level, 1);
    TZelBaseNode *total = Tree()->GetFirstNode();
    TZelBaseNode *department = total->GetChild(0);
    EXPECT_TRUE(total->Expanded());
    EXPECT_FALSE(department->Expanded());
    EXPECT_TRUE(Drawn(department, 0).second.bold());
    EXPECT_EQ(Drawn(department, 0).first, QColor(Qt::black));
    EXPECT_FALSE(Drawn(total, 0).second.bold());
    EXPECT_EQ(Drawn(total, 2).first, QColor(0x80, 0x80, 0x80)); // grey wins over the red balance
    EXPECT_EQ(Drawn(department->GetChild(0), 0).first, QColor(0x80, 0x80, 0x80));

    tab->Level04Button->click();
    EXPECT_TRUE(department->GetChild(0)->Expanded());

    tab->LoadItem({TZelItemKind::Object, 1, 0, QStringLiteral("ДЕТ")});
    EXPECT_EQ(tab->Level, -1);
    EXPECT_FALSE(Drawn(Tree()->GetFirstNode()->GetChild(0), 0).second.bold());
}
