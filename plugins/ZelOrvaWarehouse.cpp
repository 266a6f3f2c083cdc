/*
 * Answers plug-ins' questions about storage cells and records stock movements under a lock row per
 * object. Cell queries open a reading operation of their own, while a movement runs on the
 * transaction and query the plug-in passes in. Movement collects the values and the insert
 * statement, Move takes the lock through WaitForLock and LockObject, inserts and commits, and
 * UnlockObject removes the lock row. Taking the lock already commits, so work the plug-in left
 * pending on that transaction is committed before the movement is written and cannot be rolled
 * back with it.
 */
#include "plugins/ZelOrvaWarehouse.h"

#include "data/ZelOrvaSchema.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"

#include <QElapsedTimer>
#include <limits>

namespace ZelOrva_ {

namespace {

using namespace ZelDB;

// The column name doubles as the parameter name, which is why the statements below list each
// column a second time after the colon. Values go as text, numbers included.
void bind(::TZelQuery &q, const char *name, const QString &text)
{
    q.ParamByName(QLatin1String(name)).SetAsString(text);
}

// The other copy's row stands in the way: counted, refused by the key, or not yet committed.
bool isHeld(const TZelDatabaseError &e)
{
    return e.IsLockConflict() || e.IsUniqueViolation();
}

// A count of cells in a read-only transaction of its own; True when above 0.
bool hasCells(const QString &sql, const std::vector<std::pair<const char *, QString>> &params)
{
    // The operation lives until the function returns, so the query stays valid while its first
    // field is read.
    TZelDbOperation op(&TZelDB::Connection(), ::TZelTransaction::Reading);
    ::TZelQuery &q = op.Query();
    q.SetSQL(sql);
    for (const auto &[name, value] : params)
        bind(q, name, value);
    q.Open();
    return !q.Eof() && q.Fields(0).AsLargeInt() > 0;
}

} // namespace

TZelWarehouse::TZelWarehouse(TZelDB *db) : m_db(db), m_dbRef(db) {}

// The default serves twice: when there is no kernel or configuration, and as the fallback passed
// to ReadInteger. The setting is read again for every movement.
int TZelWarehouse::LockWaitMs()
{
    int seconds = DefaultLockWaitSeconds;
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config())
        seconds = kernel->Config()->ReadInteger(QLatin1String(LockWaitSection), QLatin1String(LockWaitKey),
                                                DefaultLockWaitSeconds);
    // Clamped before the multiplication so that it cannot overflow: with a 32-bit int the limit is
    // 2147483 s, giving 2147483000 ms. A negative setting becomes 0, which means one attempt and
    // no waiting.
    constexpr int maxSeconds = std::numeric_limits<int>::max() / 1000;
    return std::clamp(seconds, 0, maxSeconds) * 1000;
}

// ---------------------------------------------------------------------------------------------
// Cells

TZelResult ZEL_STDCALL TZelWarehouse::HasCell(const TZelVariant *depId, const TZelVariant *depPcs,
                                              const TZelVariant *areaId, const TZelVariant *cellId,
                                              TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        const auto &c = REF_DEP_PIECE_CELLS;
        const QString dep = ZelArgText(depId), pcs = ZelArgText(depPcs), area = ZelArgText(areaId), cell = ZelArgText(cellId);
        // Stored after the arguments are read and before the query runs: a database error then
        // leaves False in the result, not the caller's old value. The other cell methods keep the
        // same order.
        ZelPutBool(result, false);
        ZelPutBool(result, hasCells(ZelSql("select count(*) from %s where (%s = :%s) and (%s = :%s) and (%s = :%s) and "
                                           "(%s = :%s)",
                                           {c.Name, c.DEP_ID, c.DEP_ID, c.DEP_PCS, c.DEP_PCS, c.AREA_ID, c.AREA_ID,
                                            c.CELL_ID, c.CELL_ID}),
                                    {{c.DEP_ID, dep}, {c.DEP_PCS, pcs}, {c.AREA_ID, area}, {c.CELL_ID, cell}}));
    });
}

TZelResult ZEL_STDCALL TZelWarehouse::DepartmentHasCells(const TZelVariant *depId, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        const auto &c = REF_DEP_PIECE_CELLS;
        const QString dep = ZelArgText(depId);
        ZelPutBool(result, false);
        ZelPutBool(result, hasCells(ZelSql("select count(*) from %s where (%s = :%s)", {c.Name, c.DEP_ID, c.DEP_ID}),
                                    {{c.DEP_ID, dep}}));
    });
}

TZelResult ZEL_STDCALL TZelWarehouse::PieceHasCells(const TZelVariant *depId, const TZelVariant *depPcs,
                                                    TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        const auto &c = REF_DEP_PIECE_CELLS;
        const QString dep = ZelArgText(depId), pcs = ZelArgText(depPcs);
        ZelPutBool(result, false);
        ZelPutBool(result, hasCells(ZelSql("select count(*) from %s where (%s = :%s) and (%s = :%s)",
                                           {c.Name, c.DEP_ID, c.DEP_ID, c.DEP_PCS, c.DEP_PCS}),
                                    {{c.DEP_ID, dep}, {c.DEP_PCS, pcs}}));
    });
}

TZelResult ZEL_STDCALL TZelWarehouse::GetCellUK(const TZelVariant *depId, const TZelVariant *depPcs,
                                                const TZelVariant *areaId, const TZelVariant *cellId,
                                                TZelVariant *result) noexcept
{
    // The answer is 0 when no cell matches, so a caller must treat 0 as "not found". Only the
    // first row is read.
    return ZelGuardedCall([&] {
        const auto &c = REF_DEP_PIECE_CELLS;
        const QString dep = ZelArgText(depId), pcs = ZelArgText(depPcs), area = ZelArgText(areaId), cell = ZelArgText(cellId);
        ZelPutInt64(result, 0);
        TZelDbOperation op(&TZelDB::Connection(), ::TZelTransaction::Reading);
        ::TZelQuery &q = op.Query();
        q.SetSQL(ZelSql("select %s from %s where (%s = :%s) and (%s = :%s) and (%s = :%s) and (%s = :%s)",
                        {c.CELL_UK, c.Name, c.DEP_ID, c.DEP_ID, c.DEP_PCS, c.DEP_PCS, c.AREA_ID, c.AREA_ID, c.CELL_ID,
                         c.CELL_ID}));
        bind(q, c.DEP_ID, dep);
        bind(q, c.DEP_PCS, pcs);
        bind(q, c.AREA_ID, area);
        bind(q, c.CELL_ID, cell);
        q.Open();
        // Keys are 64-bit.
        if (!q.Eof())
            ZelPutInt64(result, q.FieldByName(QLatin1String(c.CELL_UK)).AsLargeInt());
    });
}

// ---------------------------------------------------------------------------------------------
// Movements

TZelResult ZEL_STDCALL TZelWarehouse::AddMovement(IZelTransaction *transaction, IZelQuery *query,
                                                  const TZelVariant *objUk, const TZelVariant *otId,
                                                  const TZelVariant *cellUk, const TZelVariant *recItemUk,
                                                  const TZelVariant *okeiId, const TZelVariant *moveMode,
                                                  const TZelVariant *moveType, const TZelVariant *countIn,
                                                  const TZelVariant *price, TZelVariant *result) noexcept
{
    // The four nulls are never read: Movement touches those arguments only when extended is true.
    return Movement(false, transaction, query, objUk, otId, cellUk, recItemUk, okeiId, moveMode, moveType, countIn, price,
                    nullptr, nullptr, nullptr, nullptr, result);
}

TZelResult ZEL_STDCALL TZelWarehouse::AddMovementEx(IZelTransaction *transaction, IZelQuery *query,
                                                    const TZelVariant *objUk, const TZelVariant *otId,
                                                    const TZelVariant *cellUk, const TZelVariant *recItemUk,
                                                    const TZelVariant *okeiId, const TZelVariant *moveMode,
                                                    const TZelVariant *moveType, const TZelVariant *countIn,
                                                    const TZelVariant *price, const TZelVariant *ordId,
                                                    const TZelVariant *accId, const TZelVariant *invNo,
                                                    const TZelVariant *declRegNo, TZelVariant *result) noexcept
{
    return Movement(true, transaction, query, objUk, otId, cellUk, recItemUk, okeiId, moveMode, moveType, countIn, price,
                    ordId, accId, invNo, declRegNo, result);
}

// Errors are handled in two layers. The inner try logs a failure and leaves the result at False
// while the call itself succeeds; the outer guard covers what the inner one does not, such as
// storing that first False.
TZelResult TZelWarehouse::Movement(bool extended, IZelTransaction *transaction, IZelQuery *query,
                                   const TZelVariant *objUk, const TZelVariant *otId, const TZelVariant *cellUk,
                                   const TZelVariant *recItemUk, const TZelVariant *okeiId, const TZelVariant *moveMode,
                                   const TZelVariant *moveType, const TZelVariant *countIn, const TZelVariant *price,
                                   const TZelVariant *ordId, const TZelVariant *accId, const TZelVariant *invNo,
                                   const TZelVariant *declRegNo, TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] {
        ZelPutBool(result, false);
        try {
            // The object key and OT_ID must stay the first two entries, because Move takes the
            // lock's key from values[0] and values[1]. The others may be in any order, as they are
            // bound by name.
            const auto &w = WAREHOUSE_DOCS;
            // Every argument is read before anything is written; numbers go as texts with ".".
            TMoveValues values{{w.OBJ_UK, QString::number(ZelArgInt64(objUk))},
                               {w.OT_ID, ZelArgText(otId)},
                               {w.CELL_UK, QString::number(ZelArgInt64(cellUk))},
                               {w.REC_ITEM_UK, QString::number(ZelArgInt64(recItemUk))},
                               {w.OKEI_ID, ZelArgText(okeiId)},
                               {w.WH_MOVE_MODE, QString::number(ZelArgInt(moveMode))},
                               {w.WH_MOVE_TYPE, ZelArgText(moveType)},
                               {w.WH_MOVE_CNT_IN, ZelArgText(countIn)},
                               {w.WH_MOVE_PRICE, ZelArgText(price)}};
            QString sql;
            if (extended) {
                values.insert(values.end(), {{w.ORD_ID, ZelArgText(ordId)},
                                             {w.ACC_ID, ZelArgText(accId)},
                                             {w.INV_NO, ZelArgText(invNo)},
                                             {w.DECL_REG_NO, ZelArgText(declRegNo)}});
                // The arguments fill the placeholders strictly in order: the table, 13 columns,
                // then the same 13 as parameters, 27 in all. A new column has to be added in both
                // halves, in both placeholder lists and in values, or the texts shift.
                sql = ZelSql("insert into %s (%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s) values "
                             "(:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s)",
                             {w.Name, w.OBJ_UK, w.OT_ID, w.CELL_UK, w.REC_ITEM_UK, w.OKEI_ID, w.WH_MOVE_MODE,
                              w.WH_MOVE_TYPE, w.WH_MOVE_CNT_IN, w.WH_MOVE_PRICE, w.ORD_ID, w.ACC_ID, w.INV_NO,
                              w.DECL_REG_NO, w.OBJ_UK, w.OT_ID, w.CELL_UK, w.REC_ITEM_UK, w.OKEI_ID, w.WH_MOVE_MODE,
                              w.WH_MOVE_TYPE, w.WH_MOVE_CNT_IN, w.WH_MOVE_PRICE, w.ORD_ID, w.ACC_ID, w.INV_NO,
                              w.DECL_REG_NO});
            } else {
                // The same layout with 9 columns, so 19 arguments.
                sql = ZelSql("insert into %s (%s,%s,%s,%s,%s,%s,%s,%s,%s) values (:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s,:%s)",
                             {w.Name, w.OBJ_UK, w.OT_ID, w.CELL_UK, w.REC_ITEM_UK, w.OKEI_ID, w.WH_MOVE_MODE,
                              w.WH_MOVE_TYPE, w.WH_MOVE_CNT_IN, w.WH_MOVE_PRICE, w.OBJ_UK, w.OT_ID, w.CELL_UK,
                              w.REC_ITEM_UK, w.OKEI_ID, w.WH_MOVE_MODE, w.WH_MOVE_TYPE, w.WH_MOVE_CNT_IN,
                              w.WH_MOVE_PRICE});
            }
            ZelPutBool(result, Move(transaction, query, values, sql));
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    });
}

bool TZelWarehouse::Move(IZelTransaction *transaction, IZelQuery *query, const TMoveValues &values,
                         const QString &insertSql)
{
    ::TZelTransaction &t = HostTransaction(transaction).Checked();
    ::TZelQuery &q = HostQuery(query).Checked();
    // The lock row and the movement must be committed by the transaction that is committed.
    if (q.Transaction() != &t)
        throw TZelException(QStringLiteral("The query does not run on the movement's transaction"));
    const QString &objUk = values[0].second, &otId = values[1].second;
    // Returns without unlocking, because the lock was not obtained. UnlockObject deletes by object
    // key and does not ask whose row it is, so calling it here would remove another copy's lock.
    if (!WaitForLock(t, q, objUk, otId))
        return false;
    bool committed = false;
    // Caught here and not left to Movement, so that the unlock below is reached after a failed
    // insert or commit too.
    try {
        q.SetSQL(insertSql);
        for (const auto &[column, text] : values)
            bind(q, column, text);
        q.ExecSQL();
        // Committed while the lock row still stands, so the next copy to get the lock finds this
        // movement in place. The retaining commit keeps the plug-in's transaction open for further
        // use.
        t.CommitRetaining();
        committed = true;
    } catch (const std::exception &e) {
        TZelApp::AddLog(ZelExceptionMessage(e));
    }
    UnlockObject(t, q, objUk, otId);
    return committed;
}

// The limit is tested after an attempt, so at least one is always made. Only Held is retried;
// Failed ends the wait at once.
bool TZelWarehouse::WaitForLock(::TZelTransaction &transaction, ::TZelQuery &query, const QString &objUk,
                                const QString &otId)
{
    const int bound = LockWaitMs();
    QElapsedTimer clock;
    clock.start();
    int slept = 0;
    for (;;) {
        switch (LockObject(transaction, query, objUk, otId)) {
        case TLockState::Taken: return true;
        case TLockState::Failed: return false;
        case TLockState::Held: break;
        }
        // Two measures, and whichever reaches the bound first ends the wait. The clock includes
        // the time spent in the attempts, and the sum of the sleeps limits their number even if
        // the sleeps return early. With 30 s and 100 ms polls that is at most 300 sleeps and 301
        // attempts; with a bound of 0 the first Held already gives up.
        if (slept >= bound || clock.elapsed() >= bound) {
            TZelApp::AddLog(QStringLiteral("Движение по складу не записано: объект %1 занят другим пользователем дольше %2 с")
                                .arg(objUk)
                                .arg(bound / 1000));
            return false;
        }
        ZelUi().Sleep(LockPollMs);
        slept += LockPollMs;
    }
}

// The count is a shortcut that spares an insert bound to fail; the key decides between copies that
// insert at the same time. On Held nothing is committed, so the plug-in's pending work is as it
// was.
TZelWarehouse::TLockState TZelWarehouse::LockObject(::TZelTransaction &transaction, ::TZelQuery &query,
                                                    const QString &objUk, const QString &otId)
{
    const auto &l = WAREHOUSE_LOCK;
    // Separates the two stages for the handlers below. Until the insert has run, a conflict means
    // another copy holds the row; afterwards an error comes from the commit, and our own row has
    // to be taken back.
    bool inserted = false;
    try {
        query.SetSQL(ZelSql("select count(*) from %s where (%s = :%s) and (%s = :%s)",
                            {l.Name, l.OBJ_UK, l.OBJ_UK, l.OT_ID, l.OT_ID}));
        bind(query, l.OBJ_UK, objUk);
        bind(query, l.OT_ID, otId);
        query.Open();
        const qint64 count = query.Eof() ? 0 : query.Fields(0).AsLargeInt();
        // The same query object runs the insert next, so the cursor is closed first, also when the
        // answer is Held.
        query.Close();
        if (count != 0)
            return TLockState::Held;
        query.SetSQL(ZelSql("insert into %s (%s,%s) values (:%s,:%s)", {l.Name, l.OBJ_UK, l.OT_ID, l.OBJ_UK, l.OT_ID}));
        bind(query, l.OBJ_UK, objUk);
        bind(query, l.OT_ID, otId);
        query.ExecSQL();
        inserted = true;
        // Makes the lock row visible to every other copy, and commits the plug-in's earlier work.
        transaction.CommitRetaining();
        return TLockState::Taken;
    } catch (const TZelDatabaseError &e) {
        // Two copies that both counted 0: the key refuses the second row.
        if (!inserted && isHeld(e))
            return TLockState::Held;
        TZelApp::AddLog(ZelExceptionMessage(e));
    } catch (const std::exception &e) {
        TZelApp::AddLog(ZelExceptionMessage(e));
    }
    // A failed statement undoes only itself, so the plug-in's uncommitted work stays; a lock row
    // inserted but not committed must not be committed later with that work.
    if (inserted) {
        try {
            // Not committed here: the delete cancels the insert within the same transaction, and
            // the plug-in still decides whether its own work is committed or rolled back.
            query.SetSQL(ZelSql("delete from %s where (%s = :%s) and (%s = :%s)",
                                {l.Name, l.OBJ_UK, l.OBJ_UK, l.OT_ID, l.OT_ID}));
            bind(query, l.OBJ_UK, objUk);
            bind(query, l.OT_ID, otId);
            query.ExecSQL();
        } catch (const std::exception &e) {
            TZelApp::AddLog(ZelExceptionMessage(e));
        }
    }
    return TLockState::Failed;
}

// Must be called only by the copy that got Taken for this object, since the delete matches on the
// key alone. It reports nothing to the caller, so the outcome of the movement stays as Move
// determined it.
void TZelWarehouse::UnlockObject(::TZelTransaction &transaction, ::TZelQuery &query, const QString &objUk,
                                 const QString &otId)
{
    const auto &l = WAREHOUSE_LOCK;
    try {
        query.SetSQL(ZelSql("delete from %s where (%s = :%s) and (%s = :%s)", {l.Name, l.OBJ_UK, l.OBJ_UK, l.OT_ID, l.OT_ID}));
        bind(query, l.OBJ_UK, objUk);
        bind(query, l.OT_ID, otId);
        query.ExecSQL();
        // Other copies can take the lock only once this commit has made the removal visible to
        // them.
        transaction.CommitRetaining();
    } catch (const std::exception &e) {
        try {
            // Drops whatever the transaction holds since its last commit, which after a committed
            // movement is just the delete. Retaining leaves the transaction open, as the plug-in
            // still owns it.
            transaction.RollbackRetaining();
        } catch (const std::exception &) {
            // The first error is the one worth reading.
        }
        TZelApp::AddLog(ZelExceptionMessage(e));
    }
}

} // namespace ZelOrva_
