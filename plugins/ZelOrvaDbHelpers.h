#pragma once
// The document and object helpers of plug-ins: the statements the program's own tables need.
// The document helper runs on the query the plug-in passes (its transaction, its commit); the
// object helper uses transactions of its own.
#include "plugins/ZelOrva_.h"

namespace ZelOrva_ {

// Keys are read as 64-bit integers (a 32-bit or text variant converts too); record and item
// numbers as 32-bit ones. Every failure is logged and answered with False, 0 or nothing; the
// plug-in's transaction stays as the failed statement left it.
class TZelDbDoc : public TZelInterfacedObject<IZelDbDoc>
{
public:
    explicit TZelDbDoc(TZelDB *db);

    // Record attribute values keep this many code points.
    static constexpr int MaxRecordAttrLength = 150;

    TZelResult ZEL_STDCALL FindRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                          const TZelVariant *recId, const TZelVariant *itemId,
                                          TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL AddRecord(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                     const TZelVariant *recId, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL DeleteRecords(IZelQuery *query, const TZelVariant *docUk, TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL SetRecordAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                         const TZelVariant *recId, const TZelVariant *attrId, const TZelVariant *value,
                                         TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL AddRecordItem(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                         const TZelVariant *recId, const TZelVariant *itemId, const TZelVariant *xId,
                                         const TZelVariant *xName, const TZelVariant *xType, const TZelVariant *xKind,
                                         uint8_t *result) noexcept override;
    TZelResult ZEL_STDCALL SetDocAttr(IZelQuery *query, const TZelVariant *docUk, const TZelVariant *dtId,
                                      const TZelVariant *attrId, const TZelVariant *value) noexcept override;
    TZelResult ZEL_STDCALL SelectDocAttrs(IZelQuery *query, const TZelVariant *docUk) noexcept override;

private:
    TZelDB *m_db;
    TZelInterfacePtr<IZelDB> m_dbRef;
};

class TZelDbObj : public TZelInterfacedObject<IZelDbObj>
{
public:
    explicit TZelDbObj(TZelDB *db);

    TZelResult ZEL_STDCALL GetOkeiRatio(const TZelVariant *objId, const TZelVariant *objName, const TZelVariant *okeiId,
                                        TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL AddObject(const TZelVariant *otId, const TZelVariant *objId, const TZelVariant *objName,
                                     const TZelVariant *okeiId, const TZelVariant *purId, const TZelVariant *okpdIIId,
                                     TZelVariant *result) noexcept override;

    // The object insert in a write transaction of its own: the new OBJ_UK, 0 when the statement
    // returns no row. An empty classifier code is stored as null. Errors raise after rollback.
    static qint64 InsertObject(const QString &otId, const QString &objId, const QString &objName, const QString &okeiId,
                               int purId, const QString &okpdIIId);

private:
    TZelDB *m_db;
    TZelInterfacePtr<IZelDB> m_dbRef;
};

} // namespace ZelOrva_
