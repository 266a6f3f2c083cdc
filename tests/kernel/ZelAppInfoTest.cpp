/*
 * Checks how the version entries of a program are read, which defaults apply when they are
 * missing, and how plug-ins get them through a reference-counted interface. The registry key is
 * put together from company, product and product version, so it is checked in every case.
 */
#include "kernel/ZelAppInfo.h"
#include "kernel/ZelVersion.h"

#include <gtest/gtest.h>

// Reads the block of the running test program, which is why the internal name is kernel_tests.
TEST(ZelAppInfo, ReadsTheProgramsVersionBlock)
{
    const auto info = TZelAppInfo::New();
    EXPECT_EQ(info->GetFileVersion(), QStringLiteral(ZEL_VERSION_STRING));
    EXPECT_EQ(info->GetProductVersion(), QStringLiteral(ZEL_VERSION_STRING));
    EXPECT_EQ(info->GetProductName(), QStringLiteral(ZEL_VERSION_PRODUCT));
    EXPECT_EQ(info->GetInternalName(), QStringLiteral("kernel_tests"));
    EXPECT_EQ(info->GetRegistryKey(), QStringLiteral("Software\\" ZEL_VERSION_COMPANY "\\" ZEL_VERSION_PRODUCT
                                                    "\\" ZEL_VERSION_STRING));
}

TEST(ZelAppInfo, ProgramWithoutVersionBlockGivesEmptyStringsAndDefaultKey)
{
    const auto info = TZelAppInfo::New(TZelVersionBlock{});
    for (const QString &value : {info->GetCompanyName(), info->GetFileDescription(), info->GetFileVersion(),
                                 info->GetInternalName(), info->GetLegalCopyright(), info->GetOriginalFilename(),
                                 info->GetProductName(), info->GetProductVersion()})
        EXPECT_TRUE(value.isEmpty());
    // Each part of the key has its own default, so it never contains an empty section.
    EXPECT_EQ(info->GetRegistryKey(), QStringLiteral("Software\\%1\\Application\\0.0.0.0").arg(ZelMakerName()));
}

TEST(ZelAppInfo, MissingEntriesReadEmptyOthersAsGiven)
{
    const auto info = TZelAppInfo::New(TZelVersionBlock{{QStringLiteral("CompanyName"), QStringLiteral("Werk")},
                                                         {QStringLiteral("ProductVersion"), QStringLiteral("2.1.0.7")}});
    EXPECT_EQ(info->GetCompanyName(), QStringLiteral("Werk"));
    EXPECT_TRUE(info->GetFileVersion().isEmpty());
    // Company and version come from the block, while the missing product name becomes Application.
    EXPECT_EQ(info->GetRegistryKey(), QStringLiteral("Software\\Werk\\Application\\2.1.0.7"));
}

TEST(ZelAppInfo, PlugInsReachTheStringsThroughTheInterfaceInItsOrder)
{
    // Plug-ins ask for the interface by this identifier, so changing it would cut off those
    // already built.
    EXPECT_EQ(ZelGuidToString(IZelAppInfo::IID), QStringLiteral("{BA0D8D22-A71C-49D1-B0BE-2312C2801494}"));
    TZelVersionBlock block;
    const QStringList names{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                            "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};
    // Every value contains the name of its entry, so a getter that returns its neighbour's text is
    // noticed. The Cyrillic ending tests the text conversion.
    for (const QString &name : names)
        block[name] = name + QStringLiteral("-значение");
    const auto info = TZelAppInfo::New(block);
    EXPECT_EQ(info->RefCount(), 1u);
    const auto plugin = TZelInterfacePtr<IZelUnknown>(info.get()).Query<IZelAppInfo>();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(info->RefCount(), 2u); // ours and the plug-in's
    using TGetter = TZelResult (ZEL_STDCALL IZelAppInfo::*)(TZelText *) noexcept;
    // Must stay in step with names, because the loop uses one index for both.
    const TGetter getters[] = {&IZelAppInfo::GetCompanyName,    &IZelAppInfo::GetFileDescription,
                               &IZelAppInfo::GetFileVersion,    &IZelAppInfo::GetInternalName,
                               &IZelAppInfo::GetLegalCopyright, &IZelAppInfo::GetOriginalFilename,
                               &IZelAppInfo::GetProductName,    &IZelAppInfo::GetProductVersion};
    for (int i = 0; i < names.size(); ++i) {
        TZelText text = ZelTextEmpty();
        ASSERT_EQ((plugin.get()->*getters[i])(&text), ZEL_S_OK);
        EXPECT_EQ(ZelTextToQString(text), names[i] + QStringLiteral("-значение"));
        // The returned text belongs to the caller, who has to release it.
        ZelTextClear(text);
    }
    TZelText key = ZelTextEmpty();
    ASSERT_EQ(plugin->GetRegistryKey(&key), ZEL_S_OK);
    EXPECT_EQ(ZelTextToQString(key), info->GetRegistryKey());
    ZelTextClear(key);
    // A missing output pointer is answered with an error code.
    EXPECT_EQ(plugin->GetFileVersion(nullptr), ZEL_E_POINTER);
}
