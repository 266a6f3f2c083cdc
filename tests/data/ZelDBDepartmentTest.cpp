/*
 * Checks adding, renaming, moving and deleting departments and their sections against a real
 * database. Changes go through Dep and Wcr, and Text then reads the tables directly, joining rows
 * with commas, so that a result is not judged by the methods under test alone. The tests rely on
 * the fixture's starting rows: department ЦЕХ1 with section УЧ1. Steps inside a test build on one
 * another, so reordering them changes the expected texts.
 */
#include "data/ZelDBDepartment.h"

#include "ZelProductionFixture.h"
#include "kernel/ZelSqlScript.h"

#include <gtest/gtest.h>

#include <functional>

// Lookups ignore letter case, yet a designation is stored as it was typed: цех2 stays in lower
// case in the lists below. A new department goes to the end of the order.
TEST_F(ProductionDb, DepartmentsAreFoundIgnoringCaseAndRenamedWithTheirSections)
{
    EXPECT_TRUE(Dep->DepartmentExists(QStringLiteral("цех1")));
    EXPECT_FALSE(Dep->DepartmentExists(QStringLiteral("ЦЕХ2")));
    EXPECT_TRUE(Dep->AddDepartment(QStringLiteral("цех2"), QStringLiteral("Сборочный")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP order by ORDER_")), QStringLiteral("ЦЕХ1,цех2"));
    EXPECT_THROW(Dep->AddDepartment(QStringLiteral("цех2"), QStringLiteral("Дубль")), TZelDatabaseError);
    // With two rows a move simply reverses them, from ЦЕХ1,цех2 to цех2,ЦЕХ1. This does not show
    // whether a move swaps two rows or inserts one before the other.
    EXPECT_TRUE(Dep->MoveDepartment(QStringLiteral("цех2"), QStringLiteral("ЦЕХ1")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP order by ORDER_")), QStringLiteral("цех2,ЦЕХ1"));

    // The same designation: only the name changes.
    EXPECT_TRUE(Dep->UpdateDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("ЦЕХ1"), QStringLiteral("Мехцех")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID || ' ' || DEP_NAME from REF_DEP where DEP_ID = 'ЦЕХ1'")), QStringLiteral("ЦЕХ1 Мехцех"));
    // A new designation is carried to the sections.
    EXPECT_TRUE(Dep->UpdateDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("ЦЕХ3"), QStringLiteral("Мехцех")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP_PIECE")), QStringLiteral("ЦЕХ3"));
    // A department that still has sections cannot go.
    EXPECT_THROW(Dep->DeleteDepartment(QStringLiteral("ЦЕХ3")), TZelDatabaseError);
    // This one has no sections, so it can go. The check after it asks for ЦЕХ2 in capitals, which
    // would still find a leftover цех2.
    EXPECT_TRUE(Dep->DeleteDepartment(QStringLiteral("цех2")));
    EXPECT_FALSE(Dep->DepartmentExists(QStringLiteral("ЦЕХ2")));
}

TEST_F(ProductionDb, SectionsBelongToTheirDepartment)
{
    EXPECT_TRUE(Dep->AddDepartment(QStringLiteral("ЦЕХ2"), QStringLiteral("Сборочный")));
    EXPECT_TRUE(Dep->PieceExists(QStringLiteral("цех1"), QStringLiteral("уч1")));
    EXPECT_FALSE(Dep->PieceExists(QStringLiteral("ЦЕХ2"), QStringLiteral("УЧ1"))); // only in another department
    EXPECT_TRUE(Dep->AddPiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("Фрезерный")));
    EXPECT_TRUE(Dep->MovePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("УЧ1")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS from REF_DEP_PIECE where DEP_ID = 'ЦЕХ1' order by ORDER_")),
              QStringLiteral("УЧ2,УЧ1"));
    // Renaming УЧ2 to УЧ3 keeps its place: it was moved to the front above and is still listed
    // before УЧ1.
    EXPECT_TRUE(Dep->UpdatePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("УЧ3"), QStringLiteral("Шлифовальный")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS || ' ' || DEP_PCS_NAME from REF_DEP_PIECE where DEP_ID = 'ЦЕХ1' order by ORDER_")),
              QStringLiteral("УЧ3 Шлифовальный,УЧ1 Токарный участок"));
    // Work centres follow a renamed section.
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ3"), QStringLiteral("РМ"), QStringLiteral("Р"));
    EXPECT_TRUE(Dep->UpdatePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ3"), QStringLiteral("УЧ4"), QStringLiteral("Ш")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS from WORKCENTER where WCR_UK = %1").arg(wcr)), QStringLiteral("УЧ4"));
    // УЧ4 is refused because the work centre created above belongs to it, while УЧ1 has none and
    // is deleted.
    EXPECT_THROW(Dep->DeletePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ4")), TZelDatabaseError);
    EXPECT_TRUE(Dep->DeletePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1")));
    EXPECT_FALSE(Dep->PieceExists(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1")));
}

// Every kind of move is tried twice, once with the moving row absent and once with its neighbour
// absent. A move that had written one row before missing the other would show up as a changed
// order.
TEST_F(ProductionDb, AMovePastARowThatIsGoneChangesNothingAndFails)
{
    // Another user deleted the neighbour (or the moving row) after this tree was read.
    Dep->AddDepartment(QStringLiteral("ЦЕХ2"), QStringLiteral("Сборочный"));
    Dep->AddPiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("Фрезерный"));
    const qint64 a = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    QString inv;
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, a, inv);
    // Gathers the order numbers of all four tables into one text, so a single comparison covers
    // every row. LIST skips nulls, and coalesce turns a lost number into a visible -1.
    const QString orders = QStringLiteral(
        "select (select list(coalesce(ORDER_, -1)) from REF_DEP) || '|' || (select list(coalesce(ORDER_, -1)) from REF_DEP_PIECE)"
        " || '|' || (select list(coalesce(ORDER_, -1)) from WORKCENTER) || '|' || (select list(coalesce(ORDER_, -1)) from EQUIPMENT)"
        " from RDB$DATABASE");
    const QString before = Text(orders);
    // The fourth move names two sections that exist, but in ЦЕХ1 and not in ЦЕХ2, so it must fail
    // as well. The key a + 1000 belongs to no row, because a is the only work centre added here.
    const std::function<void()> moves[] = {
        [&] { Dep->MoveDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("НЕТ")); },
        [&] { Dep->MoveDepartment(QStringLiteral("НЕТ"), QStringLiteral("ЦЕХ2")); },
        [&] { Dep->MovePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("НЕТ")); },
        [&] { Dep->MovePiece(QStringLiteral("ЦЕХ2"), QStringLiteral("УЧ1"), QStringLiteral("УЧ2")); },
        [&] { Wcr->MoveWorkcenter(a, a + 1000); },
        [&] { Wcr->MoveWorkcenter(a + 1000, a); },
        [&] { Wcr->MoveEquipment(Row(inv), inv, -1, QStringLiteral("НЕТ")); },
        [&] { Wcr->MoveEquipment(-1, QStringLiteral("НЕТ"), Row(inv), inv); },
    };
    for (size_t i = 0; i < std::size(moves); ++i) {
        // The index is printed on failure, because the lambdas have no names of their own.
        EXPECT_THROW(moves[i](), TZelDatabaseError) << i;
        EXPECT_EQ(Text(orders), before) << i;
    }
    // Proves that each row had an order number from the start. Otherwise the comparisons above
    // could have passed on nulls.
    EXPECT_FALSE(before.contains(QStringLiteral("-1")));
}
