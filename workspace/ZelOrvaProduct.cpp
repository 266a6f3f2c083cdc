#include "workspace/ZelOrvaProduct.h"

#include "data/ZelOrvaAdmin.h"
#include "data/ZelOrvaMain.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelResStrings.h"
#include "kernel/ZelOrvaKernel.h"
#include "plugins/ZelOrvaPlugins.h"

namespace {
const QString kAppName = QStringLiteral("ZelORVA");
}

// The addresses below are the defaults: an installation's settings file gives its own
// (ZelReadAddressSettings, read with the settings at the start).
void ZelOrvaSetIdentity(TZelORVAKernel &kernel)
{
    kernel.SetAppID(QStringLiteral("ORVA"));
    kernel.SetAppName(kAppName);
    kernel.SetCaption(QStringLiteral("ОРВА"));
    kernel.CaptionFull = rsorva;
    kernel.DatabaseFileName = QStringLiteral("ORVA.FDB");
    kernel.Email = QStringLiteral("support@zel-orva.example");
    kernel.RequiredFonts << QStringLiteral("Gost Type AU");
    kernel.MultiCopy = false;
    kernel.RegInfo = QStringLiteral("Демонстрационная установка");
    kernel.SetSite(QStringLiteral("https://zel-orva.example"));
    kernel.SiteUpdateExe = QStringLiteral("orvaupd") + QLatin1String(ZelExeSuffix);
    // A file path by default: an installation that publishes its updates sets its own address.
    kernel.SiteUpdates = kernel.ProgramDir() + QStringLiteral("Repository/updates.txt");
    kernel.UserManual = QStringLiteral("https://zel-orva.example/manual");
    kernel.TelegramChannel = QStringLiteral("https://zel-orva.example/channel");
    kernel.UseLibrary = true;
}

void ZelOrvaBindKernel(TZelORVAKernel &kernel)
{
    kernel.Hooks.InitLibrary = ZelOrvaInitLibrary;
    kernel.Hooks.FindProcs = ZelOrvaFindPluginProcs;
    kernel.Hooks.CreateDataLayer = ZelOrvaCreateRoot;
    kernel.Hooks.FreeDataLayer = ZelOrvaFreeRoot;
    kernel.Hooks.ShowBlanksForm = ZelOrvaShowBlanksForm;
}

void ZelOrvaStartPasswordPrecheck(TZelPasswordPrecheck &precheck)
{
    TZelORVAKernel::StartPasswordPrecheck(precheck, TZelORVAKernel::RunningProgramDir(), kAppName);
}
