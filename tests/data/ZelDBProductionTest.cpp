/*
 * Tests the work-centre, equipment, department and section statements of TZelDBWorkcenter and
 * TZelDBDepartment. The input checks run without a database; the other tests use a fixture with
 * one department, one section and one object that serves as equipment. A typical test changes rows
 * through Wcr or Dep and reads them back in ORDER_ sequence with Text. Several calls take their
 * value by reference and hand back what the database now holds, so the tests check that variable
 * as well as the return value.
 */
#include "data/ZelDBDepartment.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBWorkcenter.h"

#include "kernel/ZelSqlScript.h"
#include "support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A department with a section, work-centre keys above 2^32 and an object to place as equipment.
class ProductionDb : public TZelDbTest
{
protected:
    // The department and the section are inserted without ORDER_, yet the tests sort by it and
    // expect it to be filled, so the database has to supply it. The sequence restart makes
    // work-centre keys too large for 32 bits. Machine needs the type СТАНОК, so it is added after
    // the script.
    void SetUp() override
    {
        TZelDbTest::SetUp();
        Db->Run(QStringLiteral("INSERT INTO OBJ_TYPES (OT_ID, OT_NAME, ORDER_) VALUES ('СТАНОК', 'Станок', 1);\n"
                               "INSERT INTO REF_DEP (DEP_ID, DEP_NAME) VALUES ('ЦЕХ1', 'Механический цех');\n"
                               "INSERT INTO REF_DEP_PIECE (DEP_ID, DEP_PCS, DEP_PCS_NAME) VALUES ('ЦЕХ1', 'УЧ1', 'Токарный участок');\n"
                               "ALTER SEQUENCE SEQ_WORKCENTER RESTART WITH 6000000000;\n"
                               "COMMIT;\n"));
        Wcr = std::make_unique<TZelDBWorkcenter>(Conn.get());
        Dep = std::make_unique<TZelDBDepartment>(Conn.get());
        Machine = TZelDBObject(Conn.get()).AddObject(QStringLiteral("СТАНОК"), QStringLiteral("16К20"),
                                                     QStringLiteral("Токарный станок"), QStringLiteral("ШТ"), 0, QString());
    }
    // Wcr and Dep hold on to the connection they were given, so they go before the base class
    // tears down.
    void TearDown() override
    {
        Wcr.reset();
        Dep.reset();
        TZelDbTest::TearDown();
    }
    // Joins the first column of all rows with commas, so one comparison covers both content and
    // order. No rows and a single empty value both give an empty string; a query that must tell
    // them apart has to add a character of its own.
    QString Text(const QString &sql) const
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        op.Query().Open();
        QStringList rows;
        for (; !op.Query().Eof(); op.Query().Next())
            rows << (op.Query().Fields(0).IsNull() ? QStringLiteral("<null>") : op.Query().Fields(0).AsString());
        return rows.join(QLatin1Char(','));
    }

    std::unique_ptr<TZelDBWorkcenter> Wcr;
    std::unique_ptr<TZelDBDepartment> Dep;
    // Key of the object that the equipment tests place in a work centre.
    qint64 Machine = 0;
};

} // namespace

// The checks are static and touch only strings, so this test needs no fixture.
TEST(ProductionInput, ChecksTrimAndCutByCodePoints)
{
    // The limit also picks what is compared: 32 the designation, 150 the name, and 4 a direct call
    // of LeftCodePoints.
    struct Case { QString in; int limit; QString out; };
    const QString cyr40 = QString(40, QChar(0x0416));
    // Each character takes two UTF-16 units, so five are ten units long. Cutting to 4 code points
    // leaves eight units; a cut by units would leave only two characters.
    const QString astral = QString::fromUcs4(U"\U0001D11E").repeated(5); // outside the BMP
    for (const Case &c : {Case{QStringLiteral("  ") + cyr40 + QStringLiteral(" \t"), 32, cyr40.left(32)},
                          Case{QString(150, QLatin1Char('x')), 150, QString(150, QLatin1Char('x'))},
                          Case{QString(151, QLatin1Char('x')), 150, QString(150, QLatin1Char('x'))},
                          Case{QStringLiteral("\u00A0a b\uFEFF"), 150, QStringLiteral("a b")},
                          Case{astral, 4, QString::fromUcs4(U"\U0001D11E").repeated(4)}}) {
        // The same text goes in as both values, and the check changes them in place.
        QString designation = c.in, name = c.in;
        ASSERT_TRUE(TZelDBWorkcenter::CheckWorkcenterInput(designation, name));
        EXPECT_EQ(c.limit == 32 ? designation : c.limit == 150 ? name : TZelDBStatements::LeftCodePoints(c.in, 4), c.out);
    }
    // An inventory number is cut but not trimmed: the leading blank stays and counts, so it and
    // nine digits fill the 10 places.
    QString inv = QStringLiteral(" 12345678901 ");
    EXPECT_TRUE(TZelDBWorkcenter::CheckInvNo(inv));
    EXPECT_EQ(inv, QStringLiteral(" 123456789"));

    // Blanks go before the cut, otherwise the designation would keep only two letters. The trimmed
    // name has 156 characters (16 and 140 x), is cut to 150 and keeps its inner double blank.
    QString dep = QStringLiteral("  ЦЕХАБВ  "), name = QStringLiteral(" Цех  номер один ") + QString(140, QLatin1Char('x'));
    EXPECT_TRUE(TZelDBDepartment::CheckDepartmentInput(dep, name));
    EXPECT_EQ(dep, QStringLiteral("ЦЕХА"));
    EXPECT_EQ(name.size(), 150);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Цех  номер один")));
    QString pcs = QStringLiteral(" уч12345 "), pcsName = QStringLiteral("Участок");
    EXPECT_TRUE(TZelDBDepartment::CheckPieceInput(pcs, pcsName));
    // Cut to four characters, with the small letters left as typed.
    EXPECT_EQ(pcs, QStringLiteral("уч12"));
}

TEST_F(ProductionDb, WorkCentresAreAddedUpdatedMovedAndDeleted)
{
    const qint64 a = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Токарное"));
    const qint64 b = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-2"), QStringLiteral("Фрезерное"));
    EXPECT_GE(a, 6000000000LL);
    // Nothing else draws from the sequence between the two calls, so the keys are neighbours.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID from WORKCENTER order by ORDER_")), QStringLiteral("РМ-1,РМ-2"));
    // The first key is the row that moves, the second the neighbour it passes.
    EXPECT_TRUE(Wcr->MoveWorkcenter(b, a));
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID from WORKCENTER order by ORDER_")), QStringLiteral("РМ-2,РМ-1"));
    EXPECT_TRUE(Wcr->UpdateWorkcenter(QStringLiteral("РМ-3"), QStringLiteral("Шлифовальное"), a));
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID || ' ' || WCR_NAME from WORKCENTER where WCR_UK = %1").arg(a)),
              QStringLiteral("РМ-3 Шлифовальное"));

    // The flag is read and written: it carries the wish in and the stored state out.
    bool isAuto = true;
    EXPECT_TRUE(Wcr->SetWorkcenterAuto(a, isAuto));
    EXPECT_TRUE(isAuto);
    EXPECT_EQ(Text(QStringLiteral("select IS_AUTO from WORKCENTER where WCR_UK = %1").arg(a)), QStringLiteral("1"));
    isAuto = false;
    EXPECT_TRUE(Wcr->SetWorkcenterAuto(a, isAuto));
    EXPECT_FALSE(isAuto);
    // No such work centre: nothing stored, and nothing taken from the row of nulls.
    isAuto = true;
    // True is returned even though no row matched; the only sign is the flag, which no longer
    // holds the requested value.
    EXPECT_TRUE(Wcr->SetWorkcenterAuto(a + 100, isAuto));
    EXPECT_FALSE(isAuto);

    EXPECT_TRUE(Wcr->DeleteWorkcenter(a));
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID from WORKCENTER")), QStringLiteral("РМ-2"));
    // A section that does not exist is refused by the database.
    EXPECT_THROW(Wcr->AddWorkcenter(QStringLiteral("НЕТ"), QStringLiteral("УЧ1"), QStringLiteral("x"), QStringLiteral("y")),
                 TZelDatabaseError);
}

TEST_F(ProductionDb, EquipmentIsPlacedInTheVeryWorkCentreAndMovedRenamedAndFlagged)
{
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Токарное"));
    // The old text shows that AddEquipment overwrites its argument with the number assigned to the
    // new row.
    QString first = QStringLiteral("old"), second;
    EXPECT_TRUE(Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, first));
    // One object may be placed more than once; the inventory number, not the object key, tells the
    // pieces apart.
    EXPECT_TRUE(Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, second));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(Text(QStringLiteral("select WCR_UK from EQUIPMENT where INV_NO = '%1'").arg(first)), QString::number(wcr));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), first + QLatin1Char(',') + second);
    EXPECT_TRUE(Wcr->MoveEquipment(second, first));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), second + QLatin1Char(',') + first);

    QString renamed = QStringLiteral("ИНВ-7");
    // From here on the row is found under the new number, which is why the later calls use
    // renamed.
    EXPECT_TRUE(Wcr->RenameEquipment(first, renamed));
    EXPECT_EQ(renamed, QStringLiteral("ИНВ-7"));
    QString missing = QStringLiteral("ИНВ-8");
    // An unknown number still returns true, but the new one comes back empty, so a caller must
    // look at the string before showing it.
    EXPECT_TRUE(Wcr->RenameEquipment(QStringLiteral("нет"), missing));
    EXPECT_TRUE(missing.isEmpty());

    bool used = false;
    EXPECT_TRUE(Wcr->SetEquipmentUsed(renamed, used));
    EXPECT_FALSE(used);
    EXPECT_EQ(Text(QStringLiteral("select IS_USED from EQUIPMENT where INV_NO = 'ИНВ-7'")), QStringLiteral("0"));
    used = true;
    // Works as with the work-centre flag: no row matched, so the requested true comes back as
    // false.
    EXPECT_TRUE(Wcr->SetEquipmentUsed(QStringLiteral("нет"), used));
    EXPECT_FALSE(used);

    QString wp = QStringLiteral("РМ-05");
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(renamed, wp));
    EXPECT_EQ(wp, QStringLiteral("РМ-05"));
    wp.clear();
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(renamed, wp));
    EXPECT_TRUE(wp.isEmpty());
    // Clearing stores an empty string and not a null, which would read "<null>|" here. The added
    // bar also tells an empty value from no row at all.
    EXPECT_EQ(Text(QStringLiteral("select coalesce(WP_ID, '<null>') || '|' from EQUIPMENT where INV_NO = 'ИНВ-7'")),
              QStringLiteral("|"));

    EXPECT_TRUE(Wcr->DeleteEquipment(renamed));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT")), second);
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from OBJ")), 1); // the object stays
}

TEST_F(ProductionDb, DepartmentsAreFoundIgnoringCaseAndRenamedWithTheirSections)
{
    EXPECT_TRUE(Dep->DepartmentExists(QStringLiteral("цех1")));
    EXPECT_FALSE(Dep->DepartmentExists(QStringLiteral("ЦЕХ2")));
    // Stored as typed: only the lookup ignores case, and the list below shows small letters.
    EXPECT_TRUE(Dep->AddDepartment(QStringLiteral("цех2"), QStringLiteral("Сборочный")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP order by ORDER_")), QStringLiteral("ЦЕХ1,цех2"));
    EXPECT_THROW(Dep->AddDepartment(QStringLiteral("цех2"), QStringLiteral("Дубль")), TZelDatabaseError);
    // Moves the new department ahead of the older one; both exist, which a move requires.
    EXPECT_TRUE(Dep->MoveDepartment(QStringLiteral("цех2"), QStringLiteral("ЦЕХ1")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP order by ORDER_")), QStringLiteral("цех2,ЦЕХ1"));

    // The same designation: only the name changes.
    EXPECT_TRUE(Dep->UpdateDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("ЦЕХ1"), QStringLiteral("Мехцех")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID || ' ' || DEP_NAME from REF_DEP where DEP_ID = 'ЦЕХ1'")), QStringLiteral("ЦЕХ1 Мехцех"));
    // A new designation is carried to the sections.
    EXPECT_TRUE(Dep->UpdateDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("ЦЕХ3"), QStringLiteral("Мехцех")));
    // The only section belonged to ЦЕХ1, so a single ЦЕХ3 proves that it followed the rename.
    EXPECT_EQ(Text(QStringLiteral("select DEP_ID from REF_DEP_PIECE")), QStringLiteral("ЦЕХ3"));
    // A department that still has sections cannot go.
    EXPECT_THROW(Dep->DeleteDepartment(QStringLiteral("ЦЕХ3")), TZelDatabaseError);
    EXPECT_TRUE(Dep->DeleteDepartment(QStringLiteral("цех2")));
    // Asked in capitals although it was stored in small letters, so no spelling of it is left.
    EXPECT_FALSE(Dep->DepartmentExists(QStringLiteral("ЦЕХ2")));
}

TEST_F(ProductionDb, SectionsBelongToTheirDepartment)
{
    // A department without sections is needed for the negative lookup below.
    EXPECT_TRUE(Dep->AddDepartment(QStringLiteral("ЦЕХ2"), QStringLiteral("Сборочный")));
    EXPECT_TRUE(Dep->PieceExists(QStringLiteral("цех1"), QStringLiteral("уч1")));
    EXPECT_FALSE(Dep->PieceExists(QStringLiteral("ЦЕХ2"), QStringLiteral("УЧ1"))); // only in another department
    EXPECT_TRUE(Dep->AddPiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("Фрезерный")));
    // The department comes first because a section code is looked up only within it.
    EXPECT_TRUE(Dep->MovePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("УЧ1")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS from REF_DEP_PIECE where DEP_ID = 'ЦЕХ1' order by ORDER_")),
              QStringLiteral("УЧ2,УЧ1"));
    // Old code, new code, then the name. The section keeps its place in the order, as the next
    // query shows.
    EXPECT_TRUE(Dep->UpdatePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("УЧ3"), QStringLiteral("Шлифовальный")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS || ' ' || DEP_PCS_NAME from REF_DEP_PIECE where DEP_ID = 'ЦЕХ1' order by ORDER_")),
              QStringLiteral("УЧ3 Шлифовальный,УЧ1 Токарный участок"));
    // Work centres follow a renamed section.
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ3"), QStringLiteral("РМ"), QStringLiteral("Р"));
    EXPECT_TRUE(Dep->UpdatePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ3"), QStringLiteral("УЧ4"), QStringLiteral("Ш")));
    EXPECT_EQ(Text(QStringLiteral("select DEP_PCS from WORKCENTER where WCR_UK = %1").arg(wcr)), QStringLiteral("УЧ4"));
    // Refused while a work centre stands in УЧ4; УЧ1 has none and can be deleted.
    EXPECT_THROW(Dep->DeletePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ4")), TZelDatabaseError);
    EXPECT_TRUE(Dep->DeletePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1")));
    EXPECT_FALSE(Dep->PieceExists(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1")));
}

TEST_F(ProductionDb, AMovePastARowThatIsGoneChangesNothingAndFails)
{
    // Another user deleted the neighbour (or the moving row) after this tree was read.
    Dep->AddDepartment(QStringLiteral("ЦЕХ2"), QStringLiteral("Сборочный"));
    Dep->AddPiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ2"), QStringLiteral("Фрезерный"));
    const qint64 a = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    QString inv;
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, a, inv);
    // Takes the order numbers of all four tables in one string, so a change in any of them is
    // noticed. A null becomes -1, because list would otherwise skip it. RDB$DATABASE is used for
    // its single row.
    const QString orders = QStringLiteral(
        "select (select list(coalesce(ORDER_, -1)) from REF_DEP) || '|' || (select list(coalesce(ORDER_, -1)) from REF_DEP_PIECE)"
        " || '|' || (select list(coalesce(ORDER_, -1)) from WORKCENTER) || '|' || (select list(coalesce(ORDER_, -1)) from EQUIPMENT)"
        " from RDB$DATABASE");
    const QString before = Text(orders);
    // Each kind of move is tried with the neighbour missing and with the moving row missing. The
    // second section move names codes that do exist, but in ЦЕХ1 and not in ЦЕХ2.
    const std::function<void()> moves[] = {
        [&] { Dep->MoveDepartment(QStringLiteral("ЦЕХ1"), QStringLiteral("НЕТ")); },
        [&] { Dep->MoveDepartment(QStringLiteral("НЕТ"), QStringLiteral("ЦЕХ2")); },
        [&] { Dep->MovePiece(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("НЕТ")); },
        [&] { Dep->MovePiece(QStringLiteral("ЦЕХ2"), QStringLiteral("УЧ1"), QStringLiteral("УЧ2")); },
        [&] { Wcr->MoveWorkcenter(a, a + 1000); },
        [&] { Wcr->MoveWorkcenter(a + 1000, a); },
        [&] { Wcr->MoveEquipment(inv, QStringLiteral("НЕТ")); },
        [&] { Wcr->MoveEquipment(QStringLiteral("НЕТ"), inv); },
    };
    for (size_t i = 0; i < std::size(moves); ++i) {
        EXPECT_THROW(moves[i](), TZelDatabaseError) << i;
        // Compared after each attempt, so a move that changed one row before failing would be
        // caught together with its index.
        EXPECT_EQ(Text(orders), before) << i;
    }
    // The starting numbers must be real: had one been null from the start, an unchanged string
    // would prove little.
    EXPECT_FALSE(before.contains(QStringLiteral("-1")));
}

TEST_F(ProductionDb, AnEquipmentChangeMovesItsObjectsUpdateTime)
{
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    QString inv, other;
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, inv);
    // The second piece is there only as the neighbour for the move in the list of changes.
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, other);
    const QString stamp = QStringLiteral("select DT_UPDATE from OBJ where OBJ_UK = %1").arg(Machine);
    // The object's own trigger stamps every update, so the old time is set by hand first.
    const auto setOld = [&] {
        // With the trigger active, the update would be stamped with the current time and 2001
        // would be lost. It is switched on again at once, since the changes under test rely on it.
        // Each step is committed because a trigger change takes effect only then.
        Db->Run(QStringLiteral("ALTER TRIGGER OBJ_BU INACTIVE;\nCOMMIT;\n"
                               "UPDATE OBJ SET DT_UPDATE = '2001-01-01 00:00:00' WHERE OBJ_UK = %1;\nCOMMIT;\n"
                               "ALTER TRIGGER OBJ_BU ACTIVE;\nCOMMIT;\n").arg(Machine));
        // Inside a lambda this leaves only the lambda, not the test.
        ASSERT_TRUE(Text(stamp).startsWith(QStringLiteral("2001"))) << Text(stamp).toStdString();
    };
    // The order matters: the rename stores the new number in inv, which the later steps capture by
    // reference and need to find the row.
    const std::function<void()> changes[] = {
        [&] { QString n = QStringLiteral("ИНВ-9"); Wcr->RenameEquipment(inv, n); inv = n; },
        [&] { QString wp = QStringLiteral("РМ-05"); Wcr->SetEquipmentWorkplace(inv, wp); },
        [&] { bool used = false; Wcr->SetEquipmentUsed(inv, used); },
        [&] { Wcr->MoveEquipment(inv, other); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // Set back before every change, so that one change cannot pass on the time stamp of the
        // previous one.
        setOld();
        changes[i]();
        EXPECT_FALSE(Text(stamp).startsWith(QStringLiteral("2001"))) << i;
    }
    // An update that changes nothing leaves the object alone.
    setOld();
    // The second change in the list already stored РМ-05, so writing it again alters nothing.
    QString wp = QStringLiteral("РМ-05");
    Wcr->SetEquipmentWorkplace(inv, wp);
    EXPECT_TRUE(Text(stamp).startsWith(QStringLiteral("2001")));
}
