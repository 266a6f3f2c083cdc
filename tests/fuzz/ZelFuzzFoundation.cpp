// The style files and the settings file.
#include "ZelFuzzTarget.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"

ZEL_FUZZ_TARGET(style)
{
    TZelRibbonStyleItem style;
    try {
        style.LoadFromXml(data);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    return QStringLiteral("loaded");
}

ZEL_FUZZ_TARGET(settings)
{
    const QString file = ZelFuzzWrite(QStringLiteral("settings.cfg"), data);
    TZelConfigFile config;
    try {
        config.LoadFromFile(file);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    // What loaded is saved and loads again.
    const QString again = ZelFuzzWrite(QStringLiteral("again.cfg"), QByteArray());
    config.SaveToFile(again);
    TZelConfigFile back;
    try {
        back.LoadFromFile(again);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("saved settings do not load: ") + e.Message());
    }
    return QStringLiteral("loaded");
}
