#include "foundation/ZelCodePage.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr char kCodePage[] = "windows-1251";
constexpr char kConverterSubstitute = '\x1A';
}

QByteArray ZelToWin1251(const QString &text)
{
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // The converter writes one substitute byte per code point it lacks; the stored hashes were
    // made with "?" in its place, so put that back, keeping a genuine U+001A.
    if (bytes.contains(kConverterSubstitute)) {
        qsizetype i = 0;
        for (char32_t codePoint : text.toUcs4()) {
            if (i >= bytes.size())
                break;
            if (bytes[i] == kConverterSubstitute && codePoint != 0x1A)
                bytes[i] = '?';
            ++i;
        }
    }
    return bytes;
}

QString ZelFromWin1251(const QByteArray &bytes)
{
    QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

namespace {
QString decodeUtf8(const QByteArray &bytes, bool *valid)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    return text;
}
}

bool ZelIsValidUtf8(const QByteArray &bytes)
{
    bool valid = false;
    decodeUtf8(bytes, &valid);
    return valid;
}

QString ZelDecodeGuessed(const QByteArray &bytes)
{
    bool valid = false;
    QString text = decodeUtf8(bytes, &valid);
    return valid ? text : ZelFromWin1251(bytes);
}
