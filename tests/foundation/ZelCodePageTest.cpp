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

TEST(ZelCodePage, GuessTakesValidUtf8AsUtf8AndAnythingElseAsWindows1251)
{
    EXPECT_EQ(ZelDecodeGuessed(QStringLiteral("Привет").toUtf8()), QStringLiteral("Привет"));
    EXPECT_EQ(ZelDecodeGuessed(ZelToWin1251(QStringLiteral("Привет"))), QStringLiteral("Привет"));
    EXPECT_EQ(ZelDecodeGuessed(QByteArray("plain")), QStringLiteral("plain"));
    EXPECT_TRUE(ZelIsValidUtf8(QByteArray()));
    EXPECT_FALSE(ZelIsValidUtf8(QByteArray("\xC0\xC1", 2)));
}
