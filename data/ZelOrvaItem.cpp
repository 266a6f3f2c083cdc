#include "data/ZelOrvaItem.h"

#include "foundation/ZelException.h"

namespace {

void put(TZelVariant *result, const TZelVariant &value)
{
    if (!result)
        throw TZelException(QStringLiteral("Invalid pointer"));
    *result = value;
}

} // namespace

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
    return ZelGuardedCall([&] { put(result, ZelVariantInt64(UK)); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetTypeId(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { put(result, ZelVariantText(TypeId)); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetKind(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { put(result, ZelVariantInt32(Kind)); });
}

TZelResult ZEL_STDCALL TZelOrvaItem::GetFileUK(TZelVariant *result) noexcept
{
    return ZelGuardedCall([&] { put(result, ZelVariantInt64(FileUK)); });
}
