/*
 * Overlays the addresses already held by the kernel with those from the settings file, so the
 * kernel must have its defaults before ZelReadAddressSettings runs.
 */
#include "kernel/ZelAddressSettings.h"

#include "foundation/ZelConf.h"
#include "kernel/ZelAppKernel.h"

namespace {
const QString kMain = QStringLiteral("Main");
}

QString ZelSiteUpdatesSetting(const TZelConfigFile &config, const QString &byDefault)
{
    return config.ReadString(QStringLiteral("Updates"), QStringLiteral("SiteUpdates"), byDefault);
}

void ZelReadAddressSettings(const TZelConfigFile &config, TZelAppKernel &kernel)
{
    // The present value goes in as the default, so a missing setting assigns the kernel what it
    // already had.
    kernel.SetSite(config.ReadString(kMain, QStringLiteral("Site"), kernel.Site()));
    kernel.Email = config.ReadString(kMain, QStringLiteral("Email"), kernel.Email);
    kernel.UserManual = config.ReadString(kMain, QStringLiteral("UserManual"), kernel.UserManual);
    kernel.TelegramChannel = config.ReadString(kMain, QStringLiteral("TelegramChannel"), kernel.TelegramChannel);
    kernel.SiteUpdates = ZelSiteUpdatesSetting(config, kernel.SiteUpdates);
}
