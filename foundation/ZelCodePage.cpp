#include "foundation/ZelCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {
constexpr char kCodePage[] = "windows-1251";

// The code page's byte of each character of the basic plane, 0 where it has none (U+0000 is
// the only character of byte 0). Built from the decoder so that both directions agree; the
// encoder is not used because it drops invisible characters instead of substituting them.
const std::array<unsigned char, 0x10000> &CodePageBytes()
{
    static const std::array<unsigned char, 0x10000> table = [] {
        std::array<unsigned char, 0x10000> bytes{};
        QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
        for (int b = 1; b < 256; ++b) {
            const QString text = decoder.decode(QByteArray(1, char(b)));
            if (text.size() == 1 && text[0] != QChar::ReplacementCharacter && bytes[text[0].unicode()] == 0)
                bytes[text[0].unicode()] = static_cast<unsigned char>(b);
        }
        return bytes;
    }();
    return table;
}
} // namespace

QByteArray ZelToWin1251(const QString &text)
{
    // One byte per code point; what the code page lacks becomes "?", as the stored hashes were made.
    const auto &table = CodePageBytes();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            bytes.append('?');
        } else if (c == 0) {
            bytes.append('\0');
        } else {
            const unsigned char b = table[c];
            bytes.append(b ? char(b) : '?');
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
