#include "data/ZelOrvaItem.h"

TZelOrvaItem::TZelOrvaItem(const QString &typeId, int64_t uk, int64_t fileUk, int32_t kind)
    : FileUK(fileUk), Kind(kind), TypeId(typeId), UK(uk)
{
}

TZelOrvaItem::~TZelOrvaItem()
{
    FileUK = 0;
    Kind = 0;
    TypeId.clear();
    UK = 0;
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetUK(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt64(result, UK); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetTypeId(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutText(result, TypeId); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetKind(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt(result, Kind); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetFileUK(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { ZelPutInt64(result, FileUK); });
}
