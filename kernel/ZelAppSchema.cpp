/*
 * Builds the SQL texts for logins, updates, employees, roles, rights, command categories and
 * commands, without running any of them. Table and column names come from the schema records, and
 * ZelSql puts them into the %s places strictly in order, so a format and its name list must be
 * changed together. A parameter carries the name of its column, with _NEW or _OLD added where a
 * key is being changed, and callers bind by those names. The dialect is Firebird's. All gathers
 * the statements under their names, so a new one has to be entered there as well.
 */
#include "kernel/ZelAppSchema.h"

#include "kernel/ZelConnect.h"

using namespace ZelDB;

namespace ZelKernelSql {

// The statements that only differ in the table and its key column.
static QString keysBy(const char *table, const char *key)
{
    // The key is passed twice, for the select list and for the order, with the table between them;
    // the two helpers below start with the table instead.
    return ZelSql("select %s from %s order by %s", {key, table, key});
}

static QString countBy(const char *table, const char *key)
{
    // The last name becomes the parameter: table T and key K give "select count(*) from T where K
    // = :K".
    return ZelSql("select count(*) from %s where %s = :%s", {table, key, key});
}

static QString deleteBy(const char *table, const char *key)
{
    // Deletes by exact key; a key that matches no row deletes nothing and is not an error.
    return ZelSql("delete from %s where %s = :%s", {table, key, key});
}

QString LoginCheck()
{
    const auto &e = EMPLOYEES;
    // Login names are compared without regard to case, and several rows may share one. The order
    // picks the highest EMP_IND: of rows with 1 and 2, the row with 2 comes back. The hash is
    // returned rather than compared, so checking the password is left to the caller.
    return ZelSql("select first 1 %s, %s, %s from %s where (upper(%s) = upper(:%s)) order by %s desc",
                  {e.EMP_UK, e.STAT_ID, e.EMP_HSH, e.Name, e.EMP_ID, e.EMP_ID, e.EMP_IND});
}

QString LoginInsert()
{
    const auto &l = EMPLOYEES_LOGIN;
    // MON_ATTACH goes in as NULL and is read back by RETURNING, so the caller receives the value
    // the database stored. LoginDelete needs that column together with EMP_UK to find the row
    // again.
    return ZelSql("INSERT INTO %s (%s, %s) VALUES (NULL, :%s) RETURNING %s",
                  {l.Name, l.MON_ATTACH, l.EMP_UK, l.EMP_UK, l.MON_ATTACH});
}

QString EmployeeFullName()
{
    const auto &e = EMPLOYEES;
    return ZelSql("select %s from %s where (%s = :%s)", {e.EMP_FULL, e.Name, e.EMP_UK, e.EMP_UK});
}

QString LoginDelete()
{
    const auto &l = EMPLOYEES_LOGIN;
    return ZelSql("delete from %s where %s = :%s and %s = :%s",
                  {l.Name, l.MON_ATTACH, l.MON_ATTACH, l.EMP_UK, l.EMP_UK});
}

QString CleanGoneLogins() { return ZelSql("execute procedure %s", {CLEAN_GONE_LOGINS.Name}); }

QString CleanGoneAttachments() { return ZelSql("execute procedure %s", {CLEAN_GONE_ATTACHMENTS.Name}); }

QString ActionsRights()
{
    const auto &p = GET_ACTIONS_RIGHTS;
    // The procedure's arguments go by position, employee first and application second. Its output
    // columns are read by name in RegisterActions, which needs ACT_ID, HINT, CATEGORY_ID and
    // SHORTCUT.
    return ZelSql("select * from %s(:%s,:%s)", {p.Name, p.EMP_UK, p.APP_ID});
}

QString PendingUpdates()
{
    const auto &p = GET_UPDATES;
    // Arguments go by position here too: the last update key, then the application.
    return ZelSql("select * from %s (:%s,:%s)", {p.Name, p.UPD_UK_LAST, p.APP_ID});
}

QString NewestUpdate()
{
    const auto &u = UPDATES;
    // Rows with an empty APP_ID compete with the application's own, and rows whose UPD_USR is not
    // 0 are left out. The highest UPD_UK wins: with key 7 for the application and key 9 with an
    // empty APP_ID, the UPD_ID of 9 is returned.
    return ZelSql("select first 1 u.%s from %s u where (((u.%s = :%s) or (u.%s = '')) and (u.%s = 0)) "
                  "order by u.%s desc",
                  {u.UPD_ID, u.Name, u.APP_ID, u.APP_ID, u.APP_ID, u.UPD_USR, u.UPD_UK});
}

// Yields the same rows in the same order as AppIds, differing just in the table alias.
QString AppCodes() { return ZelSql("select a.%s from %s a order by a.%s", {APP.APP_ID, APP.Name, APP.APP_ID}); }

QString PasswordUpdate()
{
    const auto &e = EMPLOYEES;
    // The value is stored exactly as bound, so the caller must supply the finished hash, not the
    // password.
    return ZelSql("update %s set %s = :%s where (%s = :%s)", {e.Name, e.EMP_HSH, e.EMP_HSH, e.EMP_UK, e.EMP_UK});
}

QString AppList()
{
    return ZelSql("select %s, %s from %s order by %s", {APP.APP_ID, APP.APP_NAME, APP.Name, APP.APP_ID});
}

QString AppIds() { return keysBy(APP.Name, APP.APP_ID); }

// Every column but the password hash, which never leaves the database in a list or card; the
// photo only for the card.
static QString employeeColumns(bool withPhoto)
{
    // The fragment has no "select" and no outer spaces; callers add both. Eleven places stand
    // against eleven names, and a new column needs one of each.
    const auto &e = EMPLOYEES;
    QString columns = ZelSql("%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s",
                             {e.EMP_UK, e.EMP_ID, e.EMP_IND, e.EMP_FULL, e.EMP_FAM, e.EMP_NAM, e.EMP_MID, e.DT_BEG,
                              e.DT_END, e.STAT_ID, e.EMP_UUID});
    // The photo goes last, so the other columns keep the same positions with and without it.
    if (withPhoto)
        columns += QStringLiteral(", ") + QString::fromLatin1(e.EMP_PHOTO);
    return columns;
}

QString EmployeeList()
{
    const auto &e = EMPLOYEES;
    return QStringLiteral("select ") + employeeColumns(false) +
           ZelSql(" from %s order by %s, %s, %s", {e.Name, e.EMP_FAM, e.EMP_NAM, e.EMP_MID});
}

QString EmployeeRow()
{
    const auto &e = EMPLOYEES;
    // The photo is read here for a single employee, which keeps the lists free of image data.
    return QStringLiteral("select ") + employeeColumns(true) +
           ZelSql(" from %s where (%s = :%s)", {e.Name, e.EMP_UK, e.EMP_UK});
}

QString EmployeeListRow()
{
    const auto &e = EMPLOYEES;
    // Uses the same columns as EmployeeList, so one row of a loaded list can be refreshed from it
    // without a full reload.
    return QStringLiteral("select ") + employeeColumns(false) +
           ZelSql(" from %s where (%s = :%s)", {e.Name, e.EMP_UK, e.EMP_UK});
}

QString EmployeeDelete()
{
    const auto &e = EMPLOYEES;
    return deleteBy(e.Name, e.EMP_UK);
}

QString LoginCount()
{
    const auto &e = EMPLOYEES;
    // Rows with a DT_END do not count, so a login whose holders all have an end date gives 0. The
    // comparison ignores case, as LoginCheck does.
    return ZelSql("select count(*) from %s where (upper(%s)=upper(:%s)) and (%s is null)",
                  {e.Name, e.EMP_ID, e.EMP_ID, e.DT_END});
}

QString EmployeeInsert()
{
    const auto &e = EMPLOYEES;
    // The seven columns are named twice, first as targets and then as parameters, and both runs
    // must keep the same order. STAT_ID is not among them, though EmployeeUpdate writes it.
    return ZelSql("INSERT INTO %s (%s, %s, %s, %s, %s, %s, %s) VALUES (:%s, :%s, :%s, :%s, :%s, :%s, :%s) "
                  "RETURNING %s",
                  {e.Name, e.EMP_UK, e.EMP_ID, e.EMP_FULL, e.EMP_FAM, e.EMP_NAM, e.EMP_MID, e.EMP_PHOTO, e.EMP_UK,
                   e.EMP_ID, e.EMP_FULL, e.EMP_FAM, e.EMP_NAM, e.EMP_MID, e.EMP_PHOTO, e.EMP_UK});
}

QString EmployeeUpdate(bool photoChanged)
{
    const auto &e = EMPLOYEES;
    // Without a photo change the column is left out of the text, so the stored photo survives and
    // there is no EMP_PHOTO parameter to bind. The login EMP_ID is written by neither form.
    if (photoChanged)
        return ZelSql("update %s set %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s where (%s = :%s)",
                      {e.Name, e.EMP_FULL, e.EMP_FULL, e.EMP_FAM, e.EMP_FAM, e.EMP_NAM, e.EMP_NAM, e.EMP_MID,
                       e.EMP_MID, e.EMP_PHOTO, e.EMP_PHOTO, e.STAT_ID, e.STAT_ID, e.EMP_UK, e.EMP_UK});
    return ZelSql("update %s set %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s where (%s = :%s)",
                  {e.Name, e.EMP_FULL, e.EMP_FULL, e.EMP_FAM, e.EMP_FAM, e.EMP_NAM, e.EMP_NAM, e.EMP_MID, e.EMP_MID,
                   e.STAT_ID, e.STAT_ID, e.EMP_UK, e.EMP_UK});
}

QString StatusList()
{
    const auto &s = EMPLOYEES_STATUS;
    // The descending flag puts rows with the higher IS_DEFAULT first, so a row marked 1 precedes
    // those marked 0; equal flags are sorted by STAT_ID.
    return ZelSql("select s.%s from %s s order by s.%s desc, s.%s", {s.STAT_ID, s.Name, s.IS_DEFAULT, s.STAT_ID});
}

QString EmployeeRoles()
{
    const auto &r = ROLES;
    const auto &er = EMPLOYEES_ROLES;
    // Lists every role, held or not. With roles A, B and C and an employee who holds B, the counts
    // are 0, 1 and 0. COUNT is quoted because it is a reserved word used as a column name.
    return ZelSql("select r.%s, r.%s, (select count(*) from %s e where (e.%s = r.%s) and (e.%s = :%s)) \"COUNT\" "
                  "from %s r order by r.%s",
                  {r.ROLE_ID, r.ROLE_NAM, er.Name, er.ROLE_ID, r.ROLE_ID, er.EMP_UK, er.EMP_UK, r.Name, r.ROLE_ID});
}

QString EmployeeRoleGrant()
{
    const auto &er = EMPLOYEES_ROLES;
    // Granting a role twice does not add a second row: without a matching clause, Firebird looks
    // for the existing row by the table's primary key.
    return ZelSql("update or insert into %s (%s,%s) values (:%s,:%s)",
                  {er.Name, er.EMP_UK, er.ROLE_ID, er.EMP_UK, er.ROLE_ID});
}

QString EmployeeRoleRevoke()
{
    const auto &er = EMPLOYEES_ROLES;
    return ZelSql("delete from %s where (%s = :%s) and (%s = :%s)",
                  {er.Name, er.EMP_UK, er.EMP_UK, er.ROLE_ID, er.ROLE_ID});
}

QString RoleList()
{
    const auto &r = ROLES;
    return ZelSql("select %s, %s from %s order by %s", {r.ROLE_ID, r.ROLE_NAM, r.Name, r.ROLE_ID});
}

QString RoleLock()
{
    const auto &r = ROLES;
    // The row stays locked until the transaction ends, so the lock protects an edit just as long
    // as that edit runs in the same transaction. No row means the role no longer exists.
    return ZelSql("select %s, %s from %s where %s = :%s for update with lock",
                  {r.ROLE_ID, r.ROLE_NAM, r.Name, r.ROLE_ID, r.ROLE_ID});
}

QString RoleCount()
{
    return countBy(ROLES.Name, ROLES.ROLE_ID);
}

QString RoleRename()
{
    const auto &r = ROLES;
    // The key itself may change, so old and new values need separate parameters. Renaming ADM to
    // ADMIN binds ROLE_ID_OLD to ADM and ROLE_ID_NEW to ADMIN; a change of ROLE_NAM alone binds
    // the same key to both.
    return ZelSql("update %s set %s = :%s_NEW, %s = :%s where %s = :%s_OLD returning %s",
                  {r.Name, r.ROLE_ID, r.ROLE_ID, r.ROLE_NAM, r.ROLE_NAM, r.ROLE_ID, r.ROLE_ID, r.ROLE_ID});
}

QString RoleInsert()
{
    const auto &r = ROLES;
    return ZelSql("insert into %s (%s, %s) values (:%s, :%s) returning %s, %s",
                  {r.Name, r.ROLE_ID, r.ROLE_NAM, r.ROLE_ID, r.ROLE_NAM, r.ROLE_ID, r.ROLE_NAM});
}

QString RoleDelete() { return deleteBy(ROLES.Name, ROLES.ROLE_ID); }

QString RoleRights()
{
    const auto &a = ACTIONS;
    const auto &r = ACTIONS_RIGHTS;
    // Returns every command, with right_exec telling whether the role holds it: 0 means not
    // granted. The subquery keeps the commands without a right in the result, which a plain join
    // would drop.
    return ZelSql("select a.%s, a.%s, a.%s, a.%s, a.%s, a.%s, (select count(r.%s) from %s r where (r.%s = :%s and "
                  "r.%s = a.%s)) right_exec from %s a order by a.%s, a.%s",
                  {a.ACT_ID, a.CATEGORY_ID, a.HINT, a.CTRL_RIGHT, a.SHORTCUT, a.APP_ID, r.ACT_ID, r.Name, r.ROLE_ID,
                   r.ROLE_ID, r.ACT_ID, a.ACT_ID, a.Name, a.CATEGORY_ID, a.ACT_ID});
}

QString RoleRightsClear()
{
    const auto &r = ACTIONS_RIGHTS;
    // Removes the rights of one role across all applications, since there is no filter on APP_ID.
    return deleteBy(r.Name, r.ROLE_ID);
}

QString RoleRightsGrantAll()
{
    // The role comes from its own row, so the parameter's type is known to the engine.
    const auto &r = ACTIONS_RIGHTS;
    // One role row is paired with every command, so 40 commands give 40 rights, and an unknown
    // role gives none. This is a plain insert that does not look for pairs already stored, unlike
    // RoleRightGrant.
    return ZelSql("insert into %s (%s, %s) select o.%s, a.%s from %s a, %s o where o.%s = :%s",
                  {r.Name, r.ROLE_ID, r.ACT_ID, ROLES.ROLE_ID, ACTIONS.ACT_ID, ACTIONS.Name, ROLES.Name,
                   ROLES.ROLE_ID, r.ROLE_ID});
}

QString RoleRightGrant()
{
    const auto &r = ACTIONS_RIGHTS;
    // Matches on the primary key like EmployeeRoleGrant, so repeating a grant is harmless.
    return ZelSql("update or insert into %s (%s, %s) values (:%s, :%s)",
                  {r.Name, r.ROLE_ID, r.ACT_ID, r.ROLE_ID, r.ACT_ID});
}

QString RoleRightRevoke()
{
    const auto &r = ACTIONS_RIGHTS;
    return ZelSql("delete from %s where (%s = :%s) and (%s = :%s)", {r.Name, r.ROLE_ID, r.ROLE_ID, r.ACT_ID, r.ACT_ID});
}

QString CategoryList()
{
    const auto &c = ACTIONS_CATEGORIES;
    // Produces the same text as CategoryIds; a change meant for both uses has to be made in both.
    return keysBy(c.Name, c.CATEGORY_ID);
}

QString CategoryIds()
{
    const auto &c = ACTIONS_CATEGORIES;
    return keysBy(c.Name, c.CATEGORY_ID);
}

QString CategoryRow()
{
    const auto &c = ACTIONS_CATEGORIES;
    return ZelSql("select %s from %s where %s = :%s", {c.CATEGORY_ID, c.Name, c.CATEGORY_ID, c.CATEGORY_ID});
}

QString CategoryCount()
{
    const auto &c = ACTIONS_CATEGORIES;
    return countBy(c.Name, c.CATEGORY_ID);
}

QString CategoryRenameCheck()
{
    const auto &c = ACTIONS_CATEGORIES;
    // Finds another category that already has the new name. The second condition leaves out the
    // category being edited, so saving it with its name unchanged returns no row.
    return ZelSql("select %s from %s where (%s = :%s_NEW) and (%s <> :%s_OLD)",
                  {c.CATEGORY_ID, c.Name, c.CATEGORY_ID, c.CATEGORY_ID, c.CATEGORY_ID, c.CATEGORY_ID});
}

QString CategoryRename()
{
    const auto &c = ACTIONS_CATEGORIES;
    // Names just the categories table, although commands carry CATEGORY_ID too.
    return ZelSql("update %s set %s = :%s_NEW where %s = :%s_OLD",
                  {c.Name, c.CATEGORY_ID, c.CATEGORY_ID, c.CATEGORY_ID, c.CATEGORY_ID});
}

// A returned row means that the name is taken.
QString CategoryCreateCheck() { return CategoryRow(); }

QString CategoryInsert()
{
    const auto &c = ACTIONS_CATEGORIES;
    return ZelSql("insert into %s (%s) values (:%s)", {c.Name, c.CATEGORY_ID, c.CATEGORY_ID});
}

QString CategoryDelete()
{
    const auto &c = ACTIONS_CATEGORIES;
    return deleteBy(c.Name, c.CATEGORY_ID);
}

// The command columns every command list and card reads.
static QString actionColumns()
{
    const auto &a = ACTIONS;
    // Callers add "select " in front and a clause starting with a space behind. RoleRights spells
    // out the same columns itself because it needs the table alias.
    return ZelSql("%s, %s, %s, %s, %s, %s", {a.ACT_ID, a.CATEGORY_ID, a.HINT, a.CTRL_RIGHT, a.SHORTCUT, a.APP_ID});
}

QString CategoryActions()
{
    const auto &a = ACTIONS;
    return QStringLiteral("select ") + actionColumns() +
           ZelSql(" from %s where %s = :%s order by %s", {a.Name, a.CATEGORY_ID, a.CATEGORY_ID, a.ACT_ID});
}

QString ActionCategory()
{
    const auto &a = ACTIONS;
    // Ignores case, unlike ActionLock and ActionCount, which want the name exactly as stored.
    return ZelSql("select %s from %s where upper(%s) = upper(:%s)", {a.CATEGORY_ID, a.Name, a.ACT_ID, a.ACT_ID});
}

QString ActionLock()
{
    const auto &a = ACTIONS;
    // Holds the command's row until the transaction ends, in the same way as RoleLock.
    return QStringLiteral("select ") + actionColumns() +
           ZelSql(" from %s where %s = :%s for update with lock", {a.Name, a.ACT_ID, a.ACT_ID});
}

QString ActionCount()
{
    const auto &a = ACTIONS;
    return countBy(a.Name, a.ACT_ID);
}

QString ShortcutCount(bool withOldName)
{
    const auto &a = ACTIONS;
    // When a command is edited, its own row must not count as a conflict. If ActSave holds Ctrl+S,
    // this form gives 0 for ActSave and the plain one gives 1. ACT_ID_OLD has to be bound in this
    // form alone.
    if (withOldName)
        return ZelSql("select count(*) from %s where (%s = :%s) and (upper(%s) <> upper(:%s_OLD))",
                      {a.Name, a.SHORTCUT, a.SHORTCUT, a.ACT_ID, a.ACT_ID});
    return ZelSql("select count(*) from %s where (%s = :%s)", {a.Name, a.SHORTCUT, a.SHORTCUT});
}

QString ActionUpdate()
{
    const auto &a = ACTIONS;
    // ACT_ID may change with the other columns, so the row is found by the old name. When the name
    // stays, both parameters take the same value.
    return ZelSql("update %s set %s = :%s_NEW, %s = :%s, %s = :%s, %s = :%s, %s = :%s, %s = :%s where %s = :%s_OLD",
                  {a.Name, a.ACT_ID, a.ACT_ID, a.CATEGORY_ID, a.CATEGORY_ID, a.HINT, a.HINT, a.CTRL_RIGHT,
                   a.CTRL_RIGHT, a.SHORTCUT, a.SHORTCUT, a.APP_ID, a.APP_ID, a.ACT_ID, a.ACT_ID});
}

QString ActionInsert()
{
    const auto &a = ACTIONS;
    return ZelSql("insert into %s (%s, %s, %s, %s, %s, %s) values (:%s, :%s, :%s, :%s, :%s, :%s)",
                  {a.Name, a.ACT_ID, a.CATEGORY_ID, a.HINT, a.CTRL_RIGHT, a.SHORTCUT, a.APP_ID, a.ACT_ID,
                   a.CATEGORY_ID, a.HINT, a.CTRL_RIGHT, a.SHORTCUT, a.APP_ID});
}

QString ActionDelete()
{
    const auto &a = ACTIONS;
    return deleteBy(a.Name, a.ACT_ID);
}

QString TransformSchemes()
{
    const auto &t = TRANSFORM_SCHEMES;
    // Schemes without a file are skipped. Rows come in SCHEME_ID order although that column is not
    // returned.
    return ZelSql("select %s from %s where (%s is not null) order by %s",
                  {t.SCHEME_FILE, t.Name, t.SCHEME_FILE, t.SCHEME_ID});
}

QList<TStatement> All()
{
// The macro takes the function's name both as the label and as a call without arguments.
// EmployeeUpdate and ShortcutCount need a flag, so each of their two forms is written out under
// its own label.
#define ZEL_STMT(f) TStatement{QStringLiteral(#f), f()}
    return {ZEL_STMT(LoginCheck),          ZEL_STMT(LoginInsert),       ZEL_STMT(EmployeeFullName),
            ZEL_STMT(LoginDelete),         ZEL_STMT(ActionsRights),     ZEL_STMT(PendingUpdates),
            ZEL_STMT(NewestUpdate),        ZEL_STMT(AppCodes),          ZEL_STMT(PasswordUpdate),
            ZEL_STMT(AppList),             ZEL_STMT(AppIds),            ZEL_STMT(EmployeeList),
            ZEL_STMT(EmployeeRow),         ZEL_STMT(EmployeeListRow),   ZEL_STMT(EmployeeDelete),    ZEL_STMT(LoginCount),
            ZEL_STMT(EmployeeInsert),      TStatement{QStringLiteral("EmployeeUpdate"), EmployeeUpdate(false)},
            TStatement{QStringLiteral("EmployeeUpdatePhoto"), EmployeeUpdate(true)},
            ZEL_STMT(StatusList),          ZEL_STMT(EmployeeRoles),     ZEL_STMT(EmployeeRoleGrant),
            ZEL_STMT(EmployeeRoleRevoke),  ZEL_STMT(RoleList),          ZEL_STMT(RoleLock),
            ZEL_STMT(RoleCount),           ZEL_STMT(RoleRename),        ZEL_STMT(RoleInsert),
            ZEL_STMT(RoleDelete),          ZEL_STMT(RoleRights),        ZEL_STMT(RoleRightsClear),
            ZEL_STMT(RoleRightsGrantAll),  ZEL_STMT(RoleRightGrant),    ZEL_STMT(RoleRightRevoke),
            ZEL_STMT(CategoryList),        ZEL_STMT(CategoryIds),       ZEL_STMT(CategoryRow),
            ZEL_STMT(CategoryCount),       ZEL_STMT(CategoryRenameCheck), ZEL_STMT(CategoryRename),
            ZEL_STMT(CategoryCreateCheck), ZEL_STMT(CategoryInsert),    ZEL_STMT(CategoryDelete),
            ZEL_STMT(CategoryActions),     ZEL_STMT(ActionCategory),    ZEL_STMT(ActionLock),
            ZEL_STMT(ActionCount),         TStatement{QStringLiteral("ShortcutCount"), ShortcutCount(false)},
            TStatement{QStringLiteral("ShortcutCountOld"), ShortcutCount(true)},
            ZEL_STMT(ActionUpdate),        ZEL_STMT(ActionInsert),      ZEL_STMT(ActionDelete),
            ZEL_STMT(TransformSchemes)};
#undef ZEL_STMT
}

} // namespace ZelKernelSql
