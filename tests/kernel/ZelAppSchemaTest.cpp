/*
 * Runs the administration statements of ZelKernelSql against a test database and checks what the
 * tables do in answer: keys and versions filled in, dependent rows renamed or deleted along, and
 * updates chosen by program. The run helper executes one statement in its own committed
 * transaction, so its effect is visible to the next one. The values checked are either what a
 * statement returns or counts read afterwards.
 */
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "tests/support/db/ZelTestDatabase.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {

// The administration statements run as the windows use them, on the schema script's tables.
class ZelAppSchemaTest : public TZelDbTest
{
protected:
    // Runs one statement on its own writing transaction; the first row's first value, if any.
    QVariant run(const QString &sql, const QList<QPair<QString, QVariant>> &params)
    {
        // Each call has its own transaction. A statement that throws never reaches Commit, which
        // the category test below relies on.
        TZelDbOperation op(Conn.get(), TZelTransaction::Writing);
        op.Query().SetSQL(sql);
        // An invalid QVariant is passed on for a null value, as the tests do for a key that the
        // database shall assign.
        for (const auto &p : params)
            op.Query().ParamByName(p.first).SetValue(p.second);
        QVariant first;
        // The number of fields is known only after preparing, and it decides how to run: none
        // means there is no result set to open, while an insert that returns its key has one.
        op.Query().Prepare();
        if (op.Query().FieldCount() == 0) {
            op.Query().ExecSQL();
        } else {
            op.Query().Open();
            if (!op.Query().Eof() && op.Query().FieldCount() > 0)
                first = op.Query().Fields(0).Value();
        }
        op.Commit();
        return first;
    }
    int count(const QString &sql) { return ZelReadInteger(*Conn, sql); }
};

TEST_F(ZelAppSchemaTest, EmployeeStatementsFillKeysVersionsAndStatus)
{
    using namespace ZelKernelSql;
    // The key is left null and comes back from the insert, to be used by the statements that
    // follow.
    const QVariant key = run(EmployeeInsert(), {{"EMP_UK", QVariant()}, {"EMP_ID", "ivanov"}, {"EMP_FULL", "Иванов И. И."},
                                                {"EMP_FAM", "Иванов"}, {"EMP_NAM", "Иван"}, {"EMP_MID", "Иванович"},
                                                {"EMP_PHOTO", QVariant()}});
    ASSERT_FALSE(key.isNull());
    // The login was stored as ivanov and is asked for as IVANOV, so the count ignores letter case.
    EXPECT_EQ(run(LoginCount(), {{"EMP_ID", "IVANOV"}}).toInt(), 1);

    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(EmployeeRow());
    op.Query().ParamByName(QStringLiteral("EMP_UK")).SetValue(key);
    op.Query().Open();
    // The insert names neither version, status nor dates: the first row of a login gets version 1,
    // the active status and a start date, and its end stays open.
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("EMP_IND")).AsInteger(), 1);
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("STAT_ID")).AsString(), QStringLiteral("Действует"));
    EXPECT_FALSE(op.Query().FieldByName(QStringLiteral("DT_BEG")).IsNull());
    EXPECT_TRUE(op.Query().FieldByName(QStringLiteral("DT_END")).IsNull());
    // A UUID written with its hyphens is 36 characters long.
    EXPECT_EQ(op.Query().FieldByName(QStringLiteral("EMP_UUID")).AsString().size(), 36);
    // Ends the reading transaction before the same row is changed by another one.
    op.Commit();

    run(EmployeeUpdate(true), {{"EMP_FULL", "Иванов И."}, {"EMP_FAM", "Иванов"}, {"EMP_NAM", "Иван"}, {"EMP_MID", ""},
                               {"EMP_PHOTO", QByteArray("\x89PNG", 4)}, {"STAT_ID", "Архив"}, {"EMP_UK", key}});
    EXPECT_EQ(count(QStringLiteral("select count(*) from EMPLOYEES where STAT_ID = 'Архив' and EMP_PHOTO is not null")), 1);

    // A second row of the same login is its next version.
    run(EmployeeInsert(), {{"EMP_UK", QVariant()}, {"EMP_ID", "IVANOV"}, {"EMP_FULL", ""}, {"EMP_FAM", ""},
                           {"EMP_NAM", ""}, {"EMP_MID", ""}, {"EMP_PHOTO", QVariant()}});
    // The version is counted over the login without regard to letter case: ivanov was 1, so IVANOV
    // becomes 2.
    EXPECT_EQ(count(QStringLiteral("select max(EMP_IND) from EMPLOYEES where upper(EMP_ID) = 'IVANOV'")), 2);
}

TEST_F(ZelAppSchemaTest, RolesRightsAndCommandsKeepTheirDependentRowsInStep)
{
    using namespace ZelKernelSql;
    // The category goes in before the two commands that name it. One program, two commands and one
    // employee are enough to tell granted from revoked rights.
    Db->Run(QStringLiteral("insert into APP values ('ORVA', 'ОРВА');"
                           "insert into ACTIONS_CATEGORIES values ('Документ');"
                           "insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) values ('ActA', 'Документ', 'A', 'Ctrl+S', 'ORVA');"
                           "insert into ACTIONS (ACT_ID, CATEGORY_ID, HINT, SHORTCUT, APP_ID) values ('ActB', 'Документ', 'B', '', 'ORVA');"
                           "insert into EMPLOYEES (EMP_ID) values ('u');"));
    // The insert above gave no key, so the one the database assigned is read back.
    const QVariant emp = run(QStringLiteral("select EMP_UK from EMPLOYEES"), {});
    EXPECT_EQ(run(RoleInsert(), {{"ROLE_ID", "TECH"}, {"ROLE_NAM", "ТЕХНОЛОГ"}}).toString(), QStringLiteral("TECH"));
    run(EmployeeRoleGrant(), {{"EMP_UK", emp}, {"ROLE_ID", "TECH"}});
    run(EmployeeRoleGrant(), {{"EMP_UK", emp}, {"ROLE_ID", "TECH"}}); // granting twice keeps one row
    EXPECT_EQ(count(QStringLiteral("select count(*) from EMPLOYEES_ROLES")), 1);

    // Makes one row for each command, two here. Revoking ActB then leaves a single right, so that
    // the procedure below has something to leave out.
    run(RoleRightsGrantAll(), {{"ROLE_ID", "TECH"}});
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_RIGHTS where ROLE_ID = 'TECH'")), 2);
    run(RoleRightRevoke(), {{"ROLE_ID", "TECH"}, {"ACT_ID", "ActB"}});

    // The rights procedure answers what the roles grant, for that program only.
    {
        TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
        op.Query().SetSQL(ActionsRights());
        op.Query().ParamByName(QStringLiteral("EMP_UK")).SetValue(emp);
        op.Query().ParamByName(QStringLiteral("APP_ID")).SetAsString(QStringLiteral("ORVA"));
        op.Query().Open();
        ASSERT_FALSE(op.Query().Eof());
        EXPECT_EQ(op.Query().FieldByName(QStringLiteral("ACT_ID")).AsString(), QStringLiteral("ActA"));
        EXPECT_EQ(op.Query().FieldByName(QStringLiteral("SHORTCUT")).AsString(), QStringLiteral("Ctrl+S"));
        op.Query().Next();
        // One row and no more: ActB was revoked.
        EXPECT_TRUE(op.Query().Eof());
        // Only the program changes and the employee parameter keeps its value, so the empty answer
        // is due to the program.
        op.Query().ParamByName(QStringLiteral("APP_ID")).SetAsString(QStringLiteral("OTHER"));
        op.Query().Open();
        EXPECT_TRUE(op.Query().Eof());
    }

    // Renames carry the dependent rows along.
    EXPECT_EQ(run(RoleRename(), {{"ROLE_ID_NEW", "TECHS"}, {"ROLE_NAM", "ТЕХНОЛОГИ"}, {"ROLE_ID_OLD", "TECH"}}).toString(),
              QStringLiteral("TECHS"));
    // One row under the new name, as before the rename: the employee's role has moved and was not
    // lost.
    EXPECT_EQ(count(QStringLiteral("select count(*) from EMPLOYEES_ROLES where ROLE_ID = 'TECHS'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_RIGHTS where ROLE_ID = 'TECHS'")), 1);
    run(CategoryRename(), {{"CATEGORY_ID_NEW", "Документы"}, {"CATEGORY_ID_OLD", "Документ"}});
    // Both commands belonged to the renamed category, hence 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS where CATEGORY_ID = 'Документы'")), 2);

    // The shortcut check leaves out the command being edited.
    EXPECT_EQ(run(ShortcutCount(false), {{"SHORTCUT", "Ctrl+S"}}).toInt(), 1);
    // ActA holds the shortcut itself, so leaving it out brings the count from 1 to 0. The name is
    // given as acta to show that letter case does not matter here.
    EXPECT_EQ(run(ShortcutCount(true), {{"SHORTCUT", "Ctrl+S"}, {"ACT_ID_OLD", "acta"}}).toInt(), 0);

    // A category with commands cannot go; deleting a command takes its rights with it.
    EXPECT_THROW(run(CategoryDelete(), {{"CATEGORY_ID", "Документы"}}), TZelDatabaseError);
    // ActA held the last right left after the revocation, so the table of rights must be empty
    // afterwards.
    run(ActionDelete(), {{"ACT_ID", "ActA"}});
    EXPECT_EQ(count(QStringLiteral("select count(*) from ACTIONS_RIGHTS")), 0);
    // The employee still has the role at this point; deleting the role has to remove that row too.
    run(RoleDelete(), {{"ROLE_ID", "TECHS"}});
    EXPECT_EQ(count(QStringLiteral("select count(*) from EMPLOYEES_ROLES")), 0);
}

TEST_F(ZelAppSchemaTest, StoredUpdatesComeOldestFirstForTheProgramAndForAll)
{
    using namespace ZelKernelSql;
    // One update for any program (empty APP_ID), one for ORVA, one for another program, and one
    // for ORVA with UPD_USR set, which both queries are expected to leave out.
    Db->Run(QStringLiteral("insert into UPDATES (UPD_ID, APP_ID) values ('u1.zip', '');"
                           "insert into UPDATES (UPD_ID, APP_ID) values ('u2.zip', 'ORVA');"
                           "insert into UPDATES (UPD_ID, APP_ID) values ('u3.zip', 'OTHER');"
                           "insert into UPDATES (UPD_ID, APP_ID, UPD_USR) values ('u4.zip', 'ORVA', 1);"));
    // u1.zip also applies to ORVA but is older, and u4.zip is newer but carries UPD_USR, so u2.zip
    // is the answer.
    EXPECT_EQ(run(NewestUpdate(), {{"APP_ID", "ORVA"}}).toString(), QStringLiteral("u2.zip"));
    TZelDbOperation op(Conn.get(), TZelTransaction::Reading);
    op.Query().SetSQL(PendingUpdates());
    // The key of the last update already taken. 0 lies before the first one, so the query starts
    // from the beginning.
    op.Query().ParamByName(QStringLiteral("UPD_UK_LAST")).SetAsLargeInt(0);
    op.Query().ParamByName(QStringLiteral("APP_ID")).SetAsString(QStringLiteral("ORVA"));
    op.Query().Open();
    QStringList names;
    for (; !op.Query().Eof(); op.Query().Next())
        names.append(op.Query().FieldByName(QStringLiteral("UPD_ID")).AsString());
    // The order counts as much as the names: updates are listed in the order in which they were
    // stored.
    EXPECT_EQ(names, (QStringList{QStringLiteral("u1.zip"), QStringLiteral("u2.zip")}));
}

} // namespace
