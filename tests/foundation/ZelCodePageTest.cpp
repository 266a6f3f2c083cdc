#include "foundation/ZelCodePage.h"

#include <gtest/gtest.h>

TEST(ZelCodePage, RoundTripsCyrillicThroughWindows1251)
{
    const QString text = QStringLiteral("Ёлка №5 — «ОРВА»");
    const QByteArray bytes = ZelToWin1251(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xA8);  // Ё
    EXPECT_EQ(ZelFromWin1251(bytes), text);
}

TEST(ZelCodePage, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(ZelToWin1251(QStringLiteral("a中\U0001F600b")), QByteArray("a??b"));
    EXPECT_EQ(ZelToWin1251(QString(QChar(0x1A))), QByteArray("\x1A"));
}

// Invisible characters the converter would drop must still take one byte each, so that the
// bytes after them stay where they belong.
TEST(ZelCodePage, EveryCharacterTakesExactlyOneByte)
{
    EXPECT_EQ(ZelToWin1251(QStringLiteral("\u200B\u001A\u4E2D")), QByteArray("?\x1A?"));
    EXPECT_EQ(ZelToWin1251(QStringLiteral("a\uFEFFb\u00ADc\u2060d")), QByteArray("a?b\xAD" "c?d"));
    EXPECT_EQ(ZelToWin1251(QString(QChar(0xD800)) + "x"), QByteArray("?x")); // a lone surrogate
    for (char32_t code = 1; code < 0x30000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        // Built by hand: fromUcs4 would take U+FEFF for a byte-order mark.
        const QString one = code < 0x10000 ? QString(QChar(char16_t(code)))
                                           : QString(QChar::highSurrogate(code)) + QChar::lowSurrogate(code);
        ASSERT_EQ(ZelToWin1251(one + "|").size(), 2) << std::hex << quint32(code);
    }
    // Every byte the code page defines comes back as itself.
    for (int b = 1; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = ZelFromWin1251(byte);
        if (text != QString(QChar(0xFFFD)))
            EXPECT_EQ(ZelToWin1251(text), byte) << b;
    }
}

TEST(ZelCodePage, GuessTakesValidUtf8AsUtf8AndAnythingElseAsWindows1251)
{
    EXPECT_EQ(ZelDecodeGuessed(QStringLiteral("Привет").toUtf8()), QStringLiteral("Привет"));
    EXPECT_EQ(ZelDecodeGuessed(ZelToWin1251(QStringLiteral("Привет"))), QStringLiteral("Привет"));
    EXPECT_EQ(ZelDecodeGuessed(QByteArray("plain")), QStringLiteral("plain"));
    EXPECT_TRUE(ZelIsValidUtf8(QByteArray()));
    EXPECT_FALSE(ZelIsValidUtf8(QByteArray("\xC0\xC1", 2)));
}
