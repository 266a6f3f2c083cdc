/* The shared database as plug-ins reach it: the entry point IZelDB, transactions and queries on
 * the program's one connection, the document and object helpers and the warehouse.
 *
 * A plug-in runs any statement it likes, with named parameters (":NAME", values always bound),
 * and commits or rolls back itself; a transaction released without a commit loses its changes.
 * Keys (document, object, cell and record-item keys) travel as 64-bit integers; a 32-bit or a
 * text variant holding a key converts too.
 */
#ifndef ZEL_ORVA_DATABASE_H
#define ZEL_ORVA_DATABASE_H

#include "ZelOrvaBase.h"

#ifdef __cplusplus

struct IZelDbDoc;
struct IZelDbObj;
struct IZelQuery;
struct IZelTransaction;
struct IZelWarehouse;

struct IZelDB : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{F2EB7E12-6C2E-4BC3-974A-D0002469B4A5}");
    /* Text: every apostrophe doubled. */
    virtual TZelResult ZEL_STDCALL EscapeQuotes(const TZelVariant *text, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetDbDoc(IZelDbDoc **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetDbObj(IZelDbObj **result) noexcept = 0;
    /* Text: the OKEI_ID of the unit of measure with that numeric code; empty when the argument
       is no integer text or no unit has the code. */
    virtual TZelResult ZEL_STDCALL GetOkeiId(const TZelVariant *okeiCode, TZelVariant *result) noexcept = 0;
    /* ReadWrite (Boolean) False: read-only, read committed, record versions; True: read-write,
       no wait, read committed, record versions. */
    virtual TZelResult ZEL_STDCALL StartTransaction(const TZelVariant *readWrite, IZelTransaction **result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetWarehouse(IZelWarehouse **result) noexcept = 0;
};

/* Commit and rollback never fail the call: a failure is written to the log window and the
   Boolean result is False. The transaction starts by itself with its first statement. */
struct IZelTransaction : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{FD4C87EA-6EDF-4491-8AA4-211CC9EB6DAB}");
    virtual TZelResult ZEL_STDCALL Commit(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL CommitRetaining(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetActive(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Rollback(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL RollbackRetaining(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL NewQuery(IZelQuery **result) noexcept = 0;
    /* Appends a transaction parameter by its name ("isc_tpb_nowait", "isc_tpb_wait",
       "isc_tpb_concurrency", ...); an unknown name fails the call. The list takes effect when
       the transaction next starts. */
    virtual TZelResult ZEL_STDCALL AddParam(const TZelVariant *text) noexcept = 0;
    virtual TZelResult ZEL_STDCALL ClearParams() noexcept = 0;
};

/* The field readers never fail the call: an error (a field the result does not have, say) is
   written to the log window and the text is empty. */
struct IZelQuery : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{ED085493-DC19-4043-94C2-2F99E3639124}");
    virtual TZelResult ZEL_STDCALL GetEof(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL FieldAsString(const TZelVariant *fieldName, TZelVariant *result) noexcept = 0;
    /* Empty for NULL; with an empty format the default "DD.MM.YYYY HH:MM:SS" form, else the
       format's letters: D, DD, M, MM, MMM, MMMM, YY, YYYY, H, HH, N, NN, S, SS, Z, ZZZ, with "M"
       or "MM" right after an "H" or "HH" (and a separator) meaning minutes. */
    virtual TZelResult ZEL_STDCALL FieldAsDateTimeText(const TZelVariant *fieldName, const TZelVariant *format,
                                                       TZelVariant *result) noexcept = 0;
    /* The shortest general text of the number, "." as the decimal separator. */
    virtual TZelResult ZEL_STDCALL FieldAsFloatText(const TZelVariant *fieldName, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetSQL(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Close() noexcept = 0;
    virtual TZelResult ZEL_STDCALL ExecSQL() noexcept = 0;
    virtual TZelResult ZEL_STDCALL Next() noexcept = 0;
    virtual TZelResult ZEL_STDCALL Open() noexcept = 0;
    /* Binds the value as text; the server converts it to the column's type. */
    virtual TZelResult ZEL_STDCALL SetParam(const TZelVariant *name, const TZelVariant *value) noexcept = 0;
    /* Closes the query and replaces the statement. */
    virtual TZelResult ZEL_STDCALL SetSQL(const TZelVariant *text) noexcept = 0;
};

/* Writes and reads a document's records, their attributes and listed items, and the document's
   own attributes, on the plug-in's query and transaction. Failures are logged: False, 0 or
   nothing. */
struct IZelDbDoc : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{98AACAE2-6D9A-4B25-99BF-8AF39A761F5C}");
    /* 64-bit integer: REC_ITEM_UK, 0 when none. */
    virtual TZelResult ZEL_STDCALL FindRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                  const TZelVariant *recId, const TZelVariant *itemId,
                                                  TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL AddRecord(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                             const TZelVariant *recId, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL DeleteRecords(IZelQuery *query, const TZelVariant *docUk,
                                                 TZelVariant *result) noexcept = 0;
    /* An empty value deletes the attribute; a longer one keeps its first 150 characters. */
    virtual TZelResult ZEL_STDCALL SetRecordAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                 const TZelVariant *recId, const TZelVariant *attrId,
                                                 const TZelVariant *value, TZelVariant *result) noexcept = 0;
    /* XKind 1 object, 2 document; the plain result is 0 or 1. */
    virtual TZelResult ZEL_STDCALL AddRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                                 const TZelVariant *recId, const TZelVariant *itemId,
                                                 const TZelVariant *xId, const TZelVariant *xName,
                                                 const TZelVariant *xType, const TZelVariant *xKind,
                                                 uint8_t *result) noexcept = 0;
    /* Stored as given, never cut, an empty value kept. */
    virtual TZelResult ZEL_STDCALL SetDocAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                              const TZelVariant *attrId, const TZelVariant *value) noexcept = 0;
    /* Sets the query to the document's values of the attributes its type defines as not
       custom; the plug-in opens it. */
    virtual TZelResult ZEL_STDCALL SelectDocAttrs(IZelQuery *query, const TZelVariant *docUk) noexcept = 0;
};

struct IZelDbObj : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{6B2D7A48-D039-4A43-AE7E-EF83FDC90238}");
    /* Text: the conversion ratio of the object's unit, "0" when none. */
    virtual TZelResult ZEL_STDCALL GetOkeiRatio(const TZelVariant *objId, const TZelVariant *objName,
                                                const TZelVariant *okeiId, TZelVariant *result) noexcept = 0;
    /* 64-bit integer: OBJ_UK of the new object; a database error fails the call. */
    virtual TZelResult ZEL_STDCALL AddObject(const TZelVariant *otId, const TZelVariant *objId, const TZelVariant *objName,
                                             const TZelVariant *okeiId, const TZelVariant *purId,
                                             const TZelVariant *okpdIIId, TZelVariant *result) noexcept = 0;
};

/* Storage cells and stock movements. A movement takes the object's lock row first, waiting a
   bounded time for another copy of the program to release it (the setting "LockWaitSeconds" of
   the section "Warehouse", 30 s by default); the plug-in's earlier uncommitted work in the
   transaction is committed with the lock, and kept when the lock is not taken. A movement never
   fails the call: its errors go to the log window and the result is False. */
struct IZelWarehouse : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{96EBE57E-328B-4B57-B86E-7BBC0AF669E1}");
    virtual TZelResult ZEL_STDCALL HasCell(const TZelVariant *depId, const TZelVariant *depPcs, const TZelVariant *areaId,
                                           const TZelVariant *cellId, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL DepartmentHasCells(const TZelVariant *depId, TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL PieceHasCells(const TZelVariant *depId, const TZelVariant *depPcs,
                                                 TZelVariant *result) noexcept = 0;
    /* 64-bit integer: CELL_UK, 0 when none. */
    virtual TZelResult ZEL_STDCALL GetCellUK(const TZelVariant *depId, const TZelVariant *depPcs, const TZelVariant *areaId,
                                             const TZelVariant *cellId, TZelVariant *result) noexcept = 0;
    /* Boolean: the movement row was inserted and committed. Transaction must be a read-write
       one and Query made on it. */
    virtual TZelResult ZEL_STDCALL AddMovement(IZelTransaction *transaction, IZelQuery *query, const TZelVariant *objUk,
                                               const TZelVariant *otId, const TZelVariant *cellUk,
                                               const TZelVariant *recItemUk, const TZelVariant *okeiId,
                                               const TZelVariant *moveMode, const TZelVariant *moveType,
                                               const TZelVariant *countIn, const TZelVariant *price,
                                               TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL AddMovementEx(IZelTransaction *transaction, IZelQuery *query, const TZelVariant *objUk,
                                                 const TZelVariant *otId, const TZelVariant *cellUk,
                                                 const TZelVariant *recItemUk, const TZelVariant *okeiId,
                                                 const TZelVariant *moveMode, const TZelVariant *moveType,
                                                 const TZelVariant *countIn, const TZelVariant *price,
                                                 const TZelVariant *ordId, const TZelVariant *accId,
                                                 const TZelVariant *invNo, const TZelVariant *declRegNo,
                                                 TZelVariant *result) noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_DATABASE_H */
