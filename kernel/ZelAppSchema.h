#pragma once
// The kernel's schema identifier records and its statement templates. Every table, column
// and procedure name of the kernel's part of the database is spelled here once; statements
// are templates whose "%s" places are filled from these records, values are always bound.
#include <QList>
#include <QString>

namespace ZelDB {

#define ZEL_ID(n) const char *n = #n

inline constexpr struct { const char *Name = "APP"; ZEL_ID(APP_ID); ZEL_ID(APP_NAME); } APP{};
inline constexpr struct {
    const char *Name = "ACTIONS";
    ZEL_ID(ACT_ID); ZEL_ID(CATEGORY_ID); ZEL_ID(HINT); ZEL_ID(CTRL_RIGHT); ZEL_ID(SHORTCUT); ZEL_ID(APP_ID);
} ACTIONS{};
inline constexpr struct { const char *Name = "ACTIONS_CATEGORIES"; ZEL_ID(CATEGORY_ID); } ACTIONS_CATEGORIES{};
inline constexpr struct { const char *Name = "ACTIONS_RIGHTS"; ZEL_ID(ROLE_ID); ZEL_ID(ACT_ID); } ACTIONS_RIGHTS{};
inline constexpr struct { const char *Name = "ROLES"; ZEL_ID(ROLE_ID); ZEL_ID(ROLE_NAM); } ROLES{};
inline constexpr struct {
    const char *Name = "EMPLOYEES";
    ZEL_ID(EMP_UK); ZEL_ID(EMP_ID); ZEL_ID(EMP_IND); ZEL_ID(EMP_FULL); ZEL_ID(EMP_FAM); ZEL_ID(EMP_NAM);
    ZEL_ID(EMP_MID); ZEL_ID(DT_BEG); ZEL_ID(DT_END); ZEL_ID(EMP_HSH); ZEL_ID(STAT_ID); ZEL_ID(EMP_UUID);
    ZEL_ID(EMP_PHOTO);
} EMPLOYEES{};
inline constexpr struct { const char *Name = "EMPLOYEES_STATUS"; ZEL_ID(STAT_ID); ZEL_ID(IS_DEFAULT); } EMPLOYEES_STATUS{};
inline constexpr struct { const char *Name = "EMPLOYEES_ROLES"; ZEL_ID(EMP_UK); ZEL_ID(ROLE_ID); } EMPLOYEES_ROLES{};
inline constexpr struct { const char *Name = "EMPLOYEES_LOGIN"; ZEL_ID(MON_ATTACH); ZEL_ID(EMP_UK); } EMPLOYEES_LOGIN{};
inline constexpr struct {
    const char *Name = "UPDATES";
    ZEL_ID(UPD_UK); ZEL_ID(UPD_ID); ZEL_ID(UPD_USR); ZEL_ID(APP_ID); ZEL_ID(UPD_SRC); ZEL_ID(UPD_CORP);
    ZEL_ID(UPD_UUID);
} UPDATES{};
inline constexpr struct { const char *Name = "EMP_ROLES"; } EMP_ROLES{};

// Procedures: inputs, then outputs.
inline constexpr struct {
    const char *Name = "GET_ACTIONS_RIGHTS";
    ZEL_ID(EMP_UK); ZEL_ID(APP_ID);
    ZEL_ID(ACT_ID); ZEL_ID(CATEGORY_ID); ZEL_ID(HINT); ZEL_ID(SHORTCUT); ZEL_ID(RIGHT_EXEC);
} GET_ACTIONS_RIGHTS{};
inline constexpr struct {
    const char *Name = "GET_UPDATES";
    ZEL_ID(UPD_UK_LAST); ZEL_ID(APP_ID);
    ZEL_ID(UPD_ID); ZEL_ID(UPD_FILE); ZEL_ID(UPD_UK); ZEL_ID(UPD_SRC); ZEL_ID(UPD_FILE_CORP);
} GET_UPDATES{};
inline constexpr struct { const char *Name = "GET_AUTO_DOC_ID"; ZEL_ID(DT_ID); ZEL_ID(DOC_ID); } GET_AUTO_DOC_ID{};
inline constexpr struct { const char *Name = "GET_AUTO_OBJ_ID"; ZEL_ID(OT_ID); ZEL_ID(OBJ_ID); } GET_AUTO_OBJ_ID{};
// The clean-up of what attachments that are gone left: the login rows, and a product's rows.
inline constexpr struct { const char *Name = "CLEAN_GONE_LOGINS"; } CLEAN_GONE_LOGINS{};
inline constexpr struct { const char *Name = "CLEAN_GONE_ATTACHMENTS"; } CLEAN_GONE_ATTACHMENTS{};

// Blank transform schemes (read after the reference caches).
inline constexpr struct { const char *Name = "TRANSFORM_SCHEMES"; ZEL_ID(SCHEME_ID); ZEL_ID(SCHEME_FILE); } TRANSFORM_SCHEMES{};

#undef ZEL_ID

} // namespace ZelDB

// The kernel's statements. A colon marks a bound parameter named after its column; an old
// and a new value of one column are NAME_OLD and NAME_NEW.
namespace ZelKernelSql {

// Login and logout.
QString LoginCheck();           // :EMP_ID -> EMP_UK, STAT_ID, EMP_HSH
QString LoginInsert();          // :EMP_UK -> MON_ATTACH
QString EmployeeFullName();     // :EMP_UK -> EMP_FULL
QString LoginDelete();          // :MON_ATTACH, :EMP_UK
QString ActionsRights();        // :EMP_UK, :APP_ID
QString PendingUpdates();       // :UPD_UK_LAST, :APP_ID
QString NewestUpdate();         // :APP_ID -> UPD_ID
QString AppCodes();             // -> APP_ID
QString PasswordUpdate();       // :EMP_HSH, :EMP_UK
QString CleanGoneLogins();
QString CleanGoneAttachments();

// Programs.
QString AppList();
QString AppIds();

// Employees.
// Lists and cards never read EMP_HSH; lists never read EMP_PHOTO.
QString EmployeeList();
QString EmployeeRow();          // :EMP_UK (with the photo: the card)
QString EmployeeListRow();      // :EMP_UK (without the photo: one list row)
QString EmployeeDelete();       // :EMP_UK
QString LoginCount();           // :EMP_ID
QString EmployeeInsert();       // -> EMP_UK
QString EmployeeUpdate(bool photoChanged);
QString StatusList();
QString EmployeeRoles();        // :EMP_UK -> ROLE_ID, ROLE_NAM, COUNT
QString EmployeeRoleGrant();    // :EMP_UK, :ROLE_ID
QString EmployeeRoleRevoke();   // :EMP_UK, :ROLE_ID

// Roles and their rights.
QString RoleList();
QString RoleLock();             // :ROLE_ID
QString RoleCount();            // :ROLE_ID
QString RoleRename();           // :ROLE_ID_NEW, :ROLE_NAM, :ROLE_ID_OLD -> ROLE_ID
QString RoleInsert();           // :ROLE_ID, :ROLE_NAM -> ROLE_ID, ROLE_NAM
QString RoleDelete();           // :ROLE_ID
QString RoleRights();           // :ROLE_ID
QString RoleRightsClear();      // :ROLE_ID
QString RoleRightsGrantAll();   // :ROLE_ID
QString RoleRightGrant();       // :ROLE_ID, :ACT_ID
QString RoleRightRevoke();      // :ROLE_ID, :ACT_ID

// Commands and their categories.
QString CategoryList();
QString CategoryIds();
QString CategoryRow();          // :CATEGORY_ID
QString CategoryCount();        // :CATEGORY_ID
QString CategoryRenameCheck();  // :CATEGORY_ID_NEW, :CATEGORY_ID_OLD
QString CategoryRename();       // :CATEGORY_ID_NEW, :CATEGORY_ID_OLD
QString CategoryCreateCheck();  // :CATEGORY_ID
QString CategoryInsert();       // :CATEGORY_ID
QString CategoryDelete();       // :CATEGORY_ID
QString CategoryActions();      // :CATEGORY_ID
QString ActionCategory();       // :ACT_ID
QString ActionLock();           // :ACT_ID
QString ActionCount();          // :ACT_ID
QString ShortcutCount(bool withOldName); // :SHORTCUT [, :ACT_ID_OLD]
QString ActionUpdate();         // :ACT_ID_NEW, ..., :ACT_ID_OLD
QString ActionInsert();
QString ActionDelete();         // :ACT_ID

// Blank transform schemes with a file, in their order.
QString TransformSchemes();

struct TStatement
{
    QString Name;
    QString Text;
};
// Every statement above, each variant once (the tests prepare them all).
QList<TStatement> All();

} // namespace ZelKernelSql
