// The style files and the settings file.
#include "ZelFuzzTarget.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"

#include <QCryptographicHash>

namespace {

// The colour comes in apart from the font because a QFont carries none. A font sized in pixels
// gives -1 as its point size, so such a font still gets a line of its own.
QString fontText(const QFont &font, int color)
{
    return QStringLiteral("%1 %2 pt color %3 bold %4 italic %5 underline %6 strikeout %7")
        .arg(font.family())
        .arg(font.pointSize())
        .arg(color)
        .arg(int(font.bold()))
        .arg(int(font.italic()))
        .arg(int(font.underline()))
        .arg(int(font.strikeOut()));
}

// Every property a style file sets, one a line.
QStringList styleText(const TZelRibbonStyleItem &style)
{
    const QImage &bitmap = style.Bar().Bitmap();
    // The hash below runs over the whole pixel buffer, row padding included, so two backgrounds of
    // one size but other pixels give different lines. A null image has zero bytes and gives "0x0"
    // with the hash of empty data.
    const QByteArray pixels(reinterpret_cast<const char *>(bitmap.constBits()), bitmap.sizeInBytes());
    return {QStringLiteral("ID=") + style.ID(),
            QStringLiteral("Version=%1").arg(style.Version()),
            QStringLiteral("Application.Color=%1").arg(style.App().Color()),
            QStringLiteral("Application.Font=") + fontText(style.App().Font(), style.App().FontColor()),
            QStringLiteral("Bar.Background=%1x%2 %3")
                .arg(bitmap.width())
                .arg(bitmap.height())
                .arg(QString::fromLatin1(QCryptographicHash::hash(pixels, QCryptographicHash::Md5).toHex())),
            QStringLiteral("Bar.Font=") + fontText(style.Bar().Font(), style.Bar().FontColor()),
            QStringLiteral("Bar.Separator=%1").arg(style.Bar().SeparatorColor())};
}

} // namespace

ZEL_FUZZ_TARGET(style)
{
    TZelRibbonStyleItem style;
    try {
        // Only a TZelException counts as a refusal here; another exception type leaves the target
        // and shows as a failure.
        style.LoadFromXml(data);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    return ZelFuzzLoaded(QStringLiteral("style \"%1\"").arg(style.ID()), styleText(style));
}

ZEL_FUZZ_TARGET(settings)
{
    // The settings loader takes a path, so the input goes through a file first.
    const QString file = ZelFuzzWrite(QStringLiteral("settings.cfg"), data);
    TZelConfigFile config;
    try {
        config.LoadFromFile(file);
    } catch (const TZelException &e) {
        return ZelFuzzRefused(e.Message());
    }
    // What loaded is saved and loads again.
    const QString again = ZelFuzzWrite(QStringLiteral("again.cfg"), QByteArray());
    // This save stands outside the try blocks on purpose: settings that loaded have to be
    // writable, and an exception here is not a refusal of the input.
    config.SaveToFile(again);
    TZelConfigFile back;
    try {
        back.LoadFromFile(again);
    } catch (const TZelException &e) {
        ZelFuzzFail(QStringLiteral("saved settings do not load: ") + e.Message());
    }
    // To the same records, in the same order.
    const QList<TZelConfigRecord> &loaded = config.Records();
    if (back.Records() != loaded) {
        // Counts the equal records at the front, which is also the zero-based index of the first
        // difference. With A, B, C loaded and A, B read back, the loop stops at the shorter list
        // and reports record 2.
        qsizetype same = 0;
        while (same < loaded.size() && same < back.Records().size() && loaded[same] == back.Records()[same])
            ++same;
        ZelFuzzFail(QStringLiteral("saved settings load to others from record %1 on").arg(same));
    }
    QStringList records;
    // The texts are built only when the account is kept; the record count in the summary is given
    // either way.
    if (ZelFuzzKeepsAccount())
        for (const TZelConfigRecord &record : loaded)
            records << QStringLiteral("[%1] %2=%3").arg(record.Section, record.Key, record.Value);
    return ZelFuzzLoaded(QStringLiteral("%1 records").arg(config.Records().size()), records);
}
