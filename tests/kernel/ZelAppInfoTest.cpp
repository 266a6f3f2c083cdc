#include "kernel/ZelAppInfo.h"
#include "kernel/ZelVersion.h"

#include <gtest/gtest.h>

TEST(ZelAppInfo, ReadsTheProgramsVersionBlock)
{
    const TZelAppInfo info;
    EXPECT_EQ(info.GetFileVersion(), QStringLiteral(ZEL_VERSION_STRING));
    EXPECT_EQ(info.GetProductVersion(), QStringLiteral(ZEL_VERSION_STRING));
    EXPECT_EQ(info.GetProductName(), QStringLiteral(ZEL_VERSION_PRODUCT));
    EXPECT_EQ(info.GetInternalName(), QStringLiteral("kernel_tests"));
    EXPECT_EQ(info.GetRegistryKey(), QStringLiteral("Software\\" ZEL_VERSION_COMPANY "\\" ZEL_VERSION_PRODUCT
                                                    "\\" ZEL_VERSION_STRING));
}

TEST(ZelAppInfo, ProgramWithoutVersionBlockGivesEmptyStringsAndDefaultKey)
{
    const TZelAppInfo info{TZelVersionBlock{}};
    for (const QString &value : {info.GetCompanyName(), info.GetFileDescription(), info.GetFileVersion(),
                                 info.GetInternalName(), info.GetLegalCopyright(), info.GetOriginalFilename(),
                                 info.GetProductName(), info.GetProductVersion()})
        EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(info.GetRegistryKey(), QStringLiteral("Software\\%1\\Application\\0.0.0.0").arg(ZelMakerName()));
}

TEST(ZelAppInfo, MissingEntriesReadEmptyOthersAsGiven)
{
    const TZelAppInfo info{TZelVersionBlock{{QStringLiteral("CompanyName"), QStringLiteral("Werk")},
                                            {QStringLiteral("ProductVersion"), QStringLiteral("2.1.0.7")}}};
    EXPECT_EQ(info.GetCompanyName(), QStringLiteral("Werk"));
    EXPECT_TRUE(info.GetFileVersion().isEmpty());
    EXPECT_EQ(info.GetRegistryKey(), QStringLiteral("Software\\Werk\\Application\\2.1.0.7"));
}
