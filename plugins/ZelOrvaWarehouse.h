#pragma once
// The warehouse of plug-ins: storage cells of the departments and stock movements of objects.
// Movements of one object are serialised across every running copy by its WAREHOUSE_LOCK row,
// taken before the movement row is inserted and removed afterwards.
#include "plugins/ZelOrva_.h"

#include <utility>
#include <vector>

namespace ZelOrva_ {

class TZelWarehouse : public TZelInterfacedObject<IZelWarehouse>
{
public:
    explicit TZelWarehouse(TZelDB *db);

    // How long a movement waits for another copy's lock row: a setting in seconds.
    static constexpr const char *LockWaitSection = "Warehouse";
    static constexpr const char *LockWaitKey = "LockWaitSeconds";
    static constexpr int DefaultLockWaitSeconds = 30;
    static constexpr int LockPollMs = 100;
    // The bound in force, in milliseconds: the kernel's setting, else the default.
    static int LockWaitMs();

    // Cell checks and lookups run in a read-only transaction of their own and fail the call
    // on a database error.
    TZelResult ZEL_STDCALL HasCell(const TZelVariant *depId, const TZelVariant *depPcs, const TZelVariant *areaId,
                                   const TZelVariant *cellId, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL DepartmentHasCells(const TZelVariant *depId, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL PieceHasCells(const TZelVariant *depId, const TZelVariant *depPcs,
                                         TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetCellUK(const TZelVariant *depId, const TZelVariant *depPcs, const TZelVariant *areaId,
                                     const TZelVariant *cellId, TZelVariant *result) noexcept override;
    // Movements run on the plug-in's transaction and query, never fail the call and log every
    // error; the result is True only when the movement row was inserted and committed.
    TZelResult ZEL_STDCALL AddMovement(IZelTransaction *transaction, IZelQuery *query, const TZelVariant *objUk,
                                       const TZelVariant *otId, const TZelVariant *cellUk, const TZelVariant *recItemUk,
                                       const TZelVariant *okeiId, const TZelVariant *moveMode,
                                       const TZelVariant *moveType, const TZelVariant *countIn,
                                       const TZelVariant *price, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL AddMovementEx(IZelTransaction *transaction, IZelQuery *query, const TZelVariant *objUk,
                                         const TZelVariant *otId, const TZelVariant *cellUk,
                                         const TZelVariant *recItemUk, const TZelVariant *okeiId,
                                         const TZelVariant *moveMode, const TZelVariant *moveType,
                                         const TZelVariant *countIn, const TZelVariant *price,
                                         const TZelVariant *ordId, const TZelVariant *accId, const TZelVariant *invNo,
                                         const TZelVariant *declRegNo, TZelVariant *result) noexcept override;

    // One attempt at the object's lock row. Held: another copy has it (a row counted, or the
    // key refused ours), try again later. Failed: logged; nothing of the plug-in's work is
    // rolled back.
    enum class TLockState { Taken, Held, Failed };
    static TLockState LockObject(::TZelTransaction &transaction, ::TZelQuery &query, const QString &objUk,
                                 const QString &otId);
    // Removes the lock row and commits; logs instead of raising.
    static void UnlockObject(::TZelTransaction &transaction, ::TZelQuery &query, const QString &objUk,
                             const QString &otId);

private:
    // Column name and the text bound to it.
    using TMoveValues = std::vector<std::pair<const char *, QString>>;
    // Both movements; the plain one has no order, account, inventory and declaration values.
    static TZelResult Movement(bool extended, IZelTransaction *transaction, IZelQuery *query, const TZelVariant *objUk,
                               const TZelVariant *otId, const TZelVariant *cellUk, const TZelVariant *recItemUk,
                               const TZelVariant *okeiId, const TZelVariant *moveMode, const TZelVariant *moveType,
                               const TZelVariant *countIn, const TZelVariant *price, const TZelVariant *ordId,
                               const TZelVariant *accId, const TZelVariant *invNo, const TZelVariant *declRegNo,
                               TZelVariant *result) noexcept;
    // Lock (bounded wait), insert and commit, unlock; False when the row was not committed.
    static bool Move(IZelTransaction *transaction, IZelQuery *query, const TMoveValues &values, const QString &insertSql);
    static bool WaitForLock(::TZelTransaction &transaction, ::TZelQuery &query, const QString &objUk, const QString &otId);

    TZelDB *m_db;
    TZelInterfacePtr<IZelDB> m_dbRef;
};

} // namespace ZelOrva_
