/*
 * Answers a plug-in's questions about one item by copying fields of the inherited item reference
 * into the caller's result; each write goes through ZelGuardedCall, since an exception leaving one
 * of these noexcept getters would end the program.
 */
#include "data/ZelOrvaItem.h"

TZelOrvaItem::TZelOrvaItem(const TZelItemRef &item) : TZelItemRef(item)
{
}

TZelOrvaItem::~TZelOrvaItem()
{
    static_cast<TZelItemRef &>(*this) = TZelItemRef();
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetUK(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt64(result, Key); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetTypeId(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutText(result, TypeId); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetKind(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt(result, int(Kind)); }); // the plug-ins' value of the kind
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetFileUK(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt64(result, FileKey); });
}
