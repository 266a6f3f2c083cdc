/*
 * Checks how work centres, departments and equipment placements are cleaned up on input, stored,
 * ordered and protected against concurrent edits. The database tests call Wcr and then read the
 * tables back through Text, whose result joins rows with commas. Edits of a placement take the row
 * key and the value the caller last saw, and the new value travels in an argument that comes back
 * holding what was stored. The later tests start peer processes to hold an uncommitted change or
 * to listen for EQUIPMENT events, and each peer must report READY before the test goes on.
 */
#include "data/ZelDBWorkcenter.h"

#include "ZelDataPeer.h"
#include "ZelProductionFixture.h"
#include "kernel/ZelSqlScript.h"

#include <gtest/gtest.h>

#include <functional>

TEST(ProductionInput, ChecksTrimAndCutByCodePoints)
{
    // The limit also selects what is compared: 32 means the designation, 150 the name, and
    // anything else a direct call of LeftCodePoints with 4.
    struct Case { QString in; int limit; QString out; };
    const QString cyr40 = QString(40, QChar(0x0416));
    // Each of these five characters takes two UTF-16 units. Cutting to 4 code points must keep 8
    // units; a cut by units would leave only two characters.
    const QString astral = QString::fromUcs4(U"\U0001D11E").repeated(5); // outside the BMP
    // In the first case trimming has to come before cutting: 40 letters give 32, whereas cutting
    // first would spend two places on the leading spaces and leave 30. The fourth case shows that
    // a no-break space and U+FEFF at the ends are trimmed as well.
    for (const Case &c : {Case{QStringLiteral("  ") + cyr40 + QStringLiteral(" \t"), 32, cyr40.left(32)},
                          Case{QString(150, QLatin1Char('x')), 150, QString(150, QLatin1Char('x'))},
                          Case{QString(151, QLatin1Char('x')), 150, QString(150, QLatin1Char('x'))},
                          Case{QStringLiteral("\u00A0a b\uFEFF"), 150, QStringLiteral("a b")},
                          Case{astral, 4, QString::fromUcs4(U"\U0001D11E").repeated(4)}}) {
        // The check rewrites its arguments in place, so it works on copies and c.in stays intact
        // for the direct call below.
        QString designation = c.in, name = c.in;
        ASSERT_TRUE(TZelDBWorkcenter::CheckWorkcenterInput(designation, name));
        EXPECT_EQ(c.limit == 32 ? designation : c.limit == 150 ? name : TZelDBStatements::LeftCodePoints(c.in, 4), c.out);
    }
    // Unlike the other inputs, an inventory number is not trimmed: the leading space stays and
    // counts towards the limit of 10 characters.
    QString inv = QStringLiteral(" 12345678901 ");
    EXPECT_TRUE(TZelDBWorkcenter::CheckInvNo(inv));
    EXPECT_EQ(inv, QStringLiteral(" 123456789"));

    // The department code is trimmed and then cut to 4 characters. The name has 157 characters,
    // loses its leading space and is cut from 156 to 150, while the double space inside it
    // survives.
    QString dep = QStringLiteral("  ЦЕХАБВ  "), name = QStringLiteral(" Цех  номер один ") + QString(140, QLatin1Char('x'));
    EXPECT_TRUE(TZelDBDepartment::CheckDepartmentInput(dep, name));
    EXPECT_EQ(dep, QStringLiteral("ЦЕХА"));
    EXPECT_EQ(name.size(), 150);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Цех  номер один")));
    QString pcs = QStringLiteral(" уч12345 "), pcsName = QStringLiteral("Участок");
    EXPECT_TRUE(TZelDBDepartment::CheckPieceInput(pcs, pcsName));
    EXPECT_EQ(pcs, QStringLiteral("уч12"));
}

TEST_F(ProductionDb, WorkCentresAreAddedUpdatedMovedAndDeleted)
{
    const qint64 a = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Токарное"));
    const qint64 b = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-2"), QStringLiteral("Фрезерное"));
    // Keys start beyond the 32-bit range here, so a narrowed key would fail this check or miss its
    // row in the calls below.
    EXPECT_GE(a, 6000000000LL);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID from WORKCENTER order by ORDER_")), QStringLiteral("РМ-1,РМ-2"));
    // The first argument is the work centre to move and the second the one it is placed in front
    // of.
    EXPECT_TRUE(Wcr->MoveWorkcenter(b, a));
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID from WORKCENTER order by ORDER_")), QStringLiteral("РМ-2,РМ-1"));
    EXPECT_TRUE(Wcr->UpdateWorkcenter(QStringLiteral("РМ-3"), QStringLiteral("Шлифовальное"), a));
    EXPECT_EQ(Text(QStringLiteral("select WCR_ID || ' ' || WCR_NAME from WORKCENTER where WCR_UK = %1").arg(a)),
              QStringLiteral("РМ-3 Шлифовальное"));

    // The flag goes in as the wanted value and comes back as the value found in the table.
    bool isAuto = true;
    EXPECT_TRUE(Wcr->SetWorkcenterAuto(a, isAuto));
    EXPECT_TRUE(isAuto);
    EXPECT_EQ(Text(QStringLiteral("select IS_AUTO from WORKCENTER where WCR_UK = %1").arg(a)), QStringLiteral("1"));
    isAuto = false;
    EXPECT_TRUE(Wcr->SetWorkcenterAuto(a, isAuto));
    EXPECT_FALSE(isAuto);
    // No such work centre: nothing stored, and nothing taken from the row of nulls.
    isAuto = true;
    // Only a and a + 1 were added, so this key matches nothing. The call still returns true, and
    // only the flag, which comes back false, shows that nothing was set; the equipment edits
    // return false in that situation.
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
    QString first = QStringLiteral("old"), second;
    // The inventory number is chosen by AddEquipment and returned in the last argument. The
    // queries below look rows up by the returned text, which proves it is the number actually
    // stored.
    EXPECT_TRUE(Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, first));
    EXPECT_TRUE(Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, second));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(Text(QStringLiteral("select WCR_UK from EQUIPMENT where INV_NO = '%1'").arg(first)), QString::number(wcr));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), first + QLatin1Char(',') + second);
    const qint64 row = Row(first);
    const qint64 secondRow = Row(second);
    EXPECT_GT(row, 0);
    EXPECT_NE(row, secondRow);
    // Both rows are named by key and by number, first the one to move and then the one it goes in
    // front of.
    EXPECT_TRUE(Wcr->MoveEquipment(secondRow, second, row, first));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), second + QLatin1Char(',') + first);

    QString renamed = QStringLiteral("ИНВ-7");
    EXPECT_TRUE(Wcr->RenameEquipment(row, first, renamed));
    EXPECT_EQ(renamed, QStringLiteral("ИНВ-7"));
    // The key stays with the row, whatever a statement passes for it.
    EXPECT_EQ(Row(renamed), row);
    Db->Run(QStringLiteral("UPDATE EQUIPMENT SET EQP_UK = 1 WHERE INV_NO = 'ИНВ-7';\nCOMMIT;\n"));
    EXPECT_EQ(Row(renamed), row);

    bool used = false;
    // The second argument is the flag as the caller last saw it, and the third carries the new
    // value in and the stored value out. A fresh placement counts as used, hence true.
    EXPECT_TRUE(Wcr->SetEquipmentUsed(row, true, used));
    EXPECT_FALSE(used);
    EXPECT_EQ(Text(QStringLiteral("select IS_USED from EQUIPMENT where INV_NO = 'ИНВ-7'")), QStringLiteral("0"));

    QString wp = QStringLiteral("РМ-05");
    // A null string is passed as the value seen, because the new placement has no workplace yet.
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(row, QString(), wp));
    EXPECT_EQ(wp, QStringLiteral("РМ-05"));
    wp.clear();
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(row, QStringLiteral("РМ-05"), wp));
    EXPECT_TRUE(wp.isEmpty());
    // A cleared workplace is stored as an empty string, not as NULL, which would read "<null>|"
    // here. The appended bar keeps the two apart in the result.
    EXPECT_EQ(Text(QStringLiteral("select coalesce(WP_ID, '<null>') || '|' from EQUIPMENT where INV_NO = 'ИНВ-7'")),
              QStringLiteral("|"));

    EXPECT_TRUE(Wcr->DeleteEquipment(row));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT")), second);
    EXPECT_EQ(ZelReadInteger(*Conn, QStringLiteral("select count(*) from OBJ")), 1); // the object stays
}

// Another user changed or removed the row after this copy read it: an edit that names the row
// by its key and the value the user saw stores nothing and says so; above all it never changes
// another row that holds that number now.
TEST_F(ProductionDb, AnEditOfAPlacementChangedOrRemovedMeanwhileStoresNothing)
{
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    const QString a = QStringLiteral("1"), gone = QStringLiteral("3");
    // Plain SQL is used instead of AddEquipment, so that the numbers are known in advance and can
    // be swapped between rows below.
    Db->Run(QStringLiteral("INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('1', %1, %2, 'РМ-1');\n"
                           "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('5', %1, %2, 'РМ-2');\n"
                           "INSERT INTO EQUIPMENT (INV_NO, WCR_UK, OBJ_UK, WP_ID) VALUES ('3', %1, %2, NULL);\nCOMMIT;\n")
                .arg(wcr).arg(Machine));
    // What this copy read: row x as "1", row y as "5", row z as "3".
    const qint64 x = Row(QStringLiteral("1")), y = Row(QStringLiteral("5")), z = Row(QStringLiteral("3"));
    // Meanwhile another user renamed x to 77, gave y the number 1, changed y's flag and
    // workplace, and removed z.
    Db->Run(QStringLiteral("UPDATE EQUIPMENT SET INV_NO = '77' WHERE INV_NO = '1';\n"
                           "UPDATE EQUIPMENT SET INV_NO = '1', IS_USED = 0, WP_ID = 'РМ-9' WHERE INV_NO = '5';\n"
                           "DELETE FROM EQUIPMENT WHERE INV_NO = '3';\nCOMMIT;\n"));
    // Folds the whole table into one string, ordered by key so that neither a new number nor a
    // move changes the sequence. After the other user's changes it reads "77:1:РМ-1 1:0:РМ-9".
    const QString rows = QStringLiteral("select list(INV_NO || ':' || IS_USED || ':' || coalesce(WP_ID, '-'), ' ') from "
                                        "(select * from EQUIPMENT order by EQP_UK)");
    const QString before = Text(rows);
    // An edit returns false when it behaved correctly. Several cases also fold in the in/out
    // argument, which must come back empty or false after a refusal, so the caller does not show a
    // value that was never stored.
    struct Case { const char *what; std::function<bool()> edit; };
    // The first case is the dangerous one: row x was read as number 1, but that number now belongs
    // to y. An update by number alone would rename y; with key x and number 1 together, no row
    // matches.
    const Case cases[] = {
        {"rename by the old number", [&] { QString n = QStringLiteral("55"); return Wcr->RenameEquipment(x, QStringLiteral("1"), n) || !n.isEmpty(); }},
        {"rename of a removed row", [&] { QString n = QStringLiteral("55"); return Wcr->RenameEquipment(z, gone, n); }},
        {"flag seen before its change", [&] { bool u = false; return Wcr->SetEquipmentUsed(y, true, u) || u; }},
        {"flag of a removed row", [&] { bool u = true; return Wcr->SetEquipmentUsed(z, false, u) || u; }},
        {"workplace seen before its change", [&] { QString w = QStringLiteral("РМ-3"); return Wcr->SetEquipmentWorkplace(y, QStringLiteral("РМ-2"), w) || !w.isEmpty(); }},
        {"workplace of a removed row", [&] { QString w = QStringLiteral("РМ-3"); return Wcr->SetEquipmentWorkplace(z, QString(), w); }},
        {"delete of a removed row", [&] { return Wcr->DeleteEquipment(z); }},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.edit()) << c.what;
        // Compared after every case, so a stray write is reported under the edit that caused it.
        EXPECT_EQ(Text(rows), before) << c.what;
    }
    // A move past or of a removed row fails without touching the order; by their keys the rows
    // move even though their numbers changed.
    EXPECT_THROW(Wcr->MoveEquipment(x, a, z, gone), TZelDatabaseError);
    EXPECT_THROW(Wcr->MoveEquipment(z, gone, x, a), TZelDatabaseError);
    EXPECT_EQ(Text(rows), before);
    // The numbers passed for y and x are both out of date, yet the move succeeds, because a move
    // goes by the keys. Row y, now number 1, ends up in front of x, now 77.
    EXPECT_TRUE(Wcr->MoveEquipment(y, QStringLiteral("5"), x, a));
    EXPECT_EQ(Text(QStringLiteral("select INV_NO from EQUIPMENT order by ORDER_")), QStringLiteral("1,77"));
    // The same edits with the values as they are now are stored.
    QString n = QStringLiteral("55");
    EXPECT_TRUE(Wcr->RenameEquipment(x, QStringLiteral("77"), n));
    bool u = true;
    // The other user set y's flag to 0, so false is the value to present as seen; true is then
    // stored.
    EXPECT_TRUE(Wcr->SetEquipmentUsed(y, false, u));
    QString w = QStringLiteral("РМ-3");
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(y, QStringLiteral("РМ-9"), w));
    // Row x went from 77 to 55 and kept its flag and workplace. Row y kept number 1, its flag went
    // from 0 to 1 and its workplace from РМ-9 to РМ-3.
    EXPECT_EQ(Text(rows), QStringLiteral("55:1:РМ-1 1:1:РМ-3"));
}

// Two copies change two placements of one machine at the same moment: the other copy holds
// its change uncommitted while this one stores its own. Neither waits on the other or on the
// object, both are stored, the object's updater is untouched, and every copy hears of it.
TEST_F(ProductionDb, TwoCopiesChangeTwoPlacementsOfOneMachineAtOnce)
{
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    QString first, second;
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, first);
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, second);
    Db->Run(QStringLiteral("INSERT INTO EMPLOYEES (EMP_UK, EMP_ID, EMP_FULL) VALUES (NULL, 'petrov', 'Петров');\n"
                           "INSERT INTO EMPLOYEES_LOGIN (MON_ATTACH, EMP_UK) SELECT NULL, EMP_UK FROM EMPLOYEES;\nCOMMIT;\n"));
    // Joins the object's updater and update time, so a change to either alters the text. The
    // coalesce is needed because a NULL updater would turn the whole concatenation into NULL.
    const QString object = QStringLiteral("select coalesce(EMP_UK_UPDATE, 0) || ' ' || DT_UPDATE from OBJ where OBJ_UK = %1").arg(Machine);
    const QString objectBefore = Text(object);

    // Started before any change is made, so that no event can be missed.
    TZelDataPeer listener(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("listen"), Db->Path(), QStringLiteral("EQUIPMENT")});
    ASSERT_EQ(listener.ReadLine(), QStringLiteral("READY"));
    // This peer runs its update and keeps the transaction open until it is told to commit, so
    // READY means that its change is pending.
    TZelDataPeer other(QStringLiteral(ZEL_DB_PEER),
                       {QStringLiteral("hold"), Db->Path(),
                        QStringLiteral("update EQUIPMENT set INV_NO = 'Б-2' where INV_NO = '%1'").arg(second)});
    ASSERT_EQ(other.ReadLine(), QStringLiteral("READY"));
    QString renamed = QStringLiteral("А-1");
    // Runs while the peer's change to the other row is still uncommitted. If the rename had to
    // lock the shared object or both placements, it would wait or fail here.
    EXPECT_TRUE(Wcr->RenameEquipment(Row(first), first, renamed));
    EXPECT_EQ(renamed, QStringLiteral("А-1"));
    QString wp = QStringLiteral("РМ-7");
    // The key is looked up by the new number, which works only if the rename was really stored.
    EXPECT_TRUE(Wcr->SetEquipmentWorkplace(Row(renamed), QString(), wp));
    other.Process().write("COMMIT\n");
    other.Process().waitForBytesWritten(10000);
    EXPECT_EQ(other.ReadLine(), QStringLiteral("COMMITTED"));
    EXPECT_TRUE(other.Finish());

    // Both numbers and the workplace are present, so neither copy overwrote the other; the dash
    // stands for the workplace the second row never had.
    EXPECT_EQ(Text(QStringLiteral("select INV_NO || ' ' || coalesce(WP_ID, '-') from EQUIPMENT order by ORDER_")),
              QStringLiteral("А-1 РМ-7,Б-2 -"));
    EXPECT_EQ(Text(object), objectBefore);
    EXPECT_TRUE(listener.ReadLine().startsWith(QStringLiteral("EVENT EQUIPMENT ")));
    EXPECT_TRUE(listener.Finish());
}

// Every change of a placement is announced with its own event and leaves the object's row alone.
TEST_F(ProductionDb, AnEquipmentChangeIsAnnouncedAndLeavesItsObjectAlone)
{
    const qint64 wcr = Wcr->AddWorkcenter(QStringLiteral("ЦЕХ1"), QStringLiteral("УЧ1"), QStringLiteral("РМ-1"), QStringLiteral("Т"));
    QString inv, other;
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, inv);
    Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, other);
    const qint64 row = Row(inv);
    const qint64 otherRow = Row(other);
    const QString object = QStringLiteral("select coalesce(EMP_UK_UPDATE, 0) || ' ' || DT_UPDATE from OBJ where OBJ_UK = %1").arg(Machine);
    const QString objectBefore = Text(object);
    struct Case { const char *what; std::function<void()> change; };
    QString wp = QStringLiteral("РМ-05");
    // The cases run in order on the same rows and build on one another. The rename writes the new
    // number back to inv, which the move then uses, and removing comes last because the move still
    // needs otherRow.
    const Case cases[] = {
        {"rename", [&] { QString n = QStringLiteral("ИНВ-9"); Wcr->RenameEquipment(row, inv, n); inv = n; }},
        {"workplace", [&] { Wcr->SetEquipmentWorkplace(row, QString(), wp); }},
        {"flag", [&] { bool used = false; Wcr->SetEquipmentUsed(row, true, used); }},
        {"move", [&] { Wcr->MoveEquipment(row, inv, otherRow, other); }},
        {"placing", [&] { QString n; Wcr->AddEquipment(QStringLiteral("СТАНОК"), Machine, wcr, n); }},
        {"removing", [&] { Wcr->DeleteEquipment(otherRow); }},
    };
    for (const Case &c : cases) {
        // A new listener for each case ensures that the event read below comes from this change
        // and is not left over from an earlier one.
        TZelDataPeer listener(QStringLiteral(ZEL_DB_PEER), {QStringLiteral("listen"), Db->Path(), QStringLiteral("EQUIPMENT")});
        ASSERT_EQ(listener.ReadLine(), QStringLiteral("READY")) << c.what;
        c.change();
        EXPECT_TRUE(listener.ReadLine().startsWith(QStringLiteral("EVENT EQUIPMENT "))) << c.what;
        EXPECT_TRUE(listener.Finish()) << c.what; // a copy that leaves, not one that dies
        EXPECT_EQ(Text(object), objectBefore) << c.what;
    }
}
