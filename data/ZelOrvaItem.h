#pragma once
// The item descriptor of one plug-in call: the document or object the call is about, as the
// calling window showed it. A snapshot: filled once, never changed, reads nothing. Keys are
// 64-bit all the way to the plug-in.
#include "foundation/ZelInterfaces.h"

#include "sdk/ZelOrvaPlugin.h"

#include <QString>

class TZelOrvaItem : public TZelInterfacedObject<IZelOrvaItem>
{
public:
    TZelOrvaItem(const QString &typeId, int64_t uk, int64_t fileUk, int32_t kind);
    ~TZelOrvaItem() override;

    TZelResult ZEL_STDCALL GetUK(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetTypeId(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetKind(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetFileUK(TZelVariant *result) noexcept override;

    int64_t FileUK = 0; // FILE_UK of the open revision file; 0 without one
    int32_t Kind = 0;   // zokObject or zokDocument
    QString TypeId;     // DT_ID or OT_ID
    int64_t UK = 0;     // DOC_UK or OBJ_UK
};
