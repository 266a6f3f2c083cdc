#pragma once
// The item descriptor of one plug-in call: the document or object the call is about, as the
// calling window showed it. A snapshot: filled once, never changed, reads nothing. Keys are
// 64-bit all the way to the plug-in.
#include "data/ZelItemRef.h"
#include "foundation/ZelInterfaces.h"

#include "sdk/ZelOrvaPlugin.h"

#include <QString>

class TZelOrvaItem : public TZelInterfacedObject<IZelOrvaItem>, public TZelItemRef
{
public:
    explicit TZelOrvaItem(const TZelItemRef &item);
    ~TZelOrvaItem() override;

    TZelResult ZEL_STDCALL GetUK(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetTypeId(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetKind(TZelVariant *result) noexcept override;
    TZelResult ZEL_STDCALL GetFileUK(TZelVariant *result) noexcept override;
};
