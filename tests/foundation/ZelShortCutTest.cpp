#include "foundation/ZelShortCut.h"

#include <gtest/gtest.h>

TEST(ZelShortCutText, RoundTripsTheStoredForms)
{
    struct Case { TZelShortCut value; const char *text; };
    const Case cases[] = {
        {0, ""},
        {0x4053, "Ctrl+S"},
        {0xC041, "Ctrl+Alt+A"},
        {0x0070, "F1"},
        {0x407B, "Ctrl+F12"},
        {0x6070, "Shift+Ctrl+F1"},
        {0x002D, "Ins"},
        {0x202E, "Shift+Del"},
        {0x8008, "Alt+BkSp"},
        {0xA008, "Shift+Alt+BkSp"},
        {0x001B, "Esc"},
        {0x000D, "Enter"},
        {0x0020, "Space"},
        {0x0021, "PgUp"},
        {0x0022, "PgDn"},
        {0x0028, "Down"},
        {0x0009, "Tab"},
        {0x0035, "5"},
        {0x0087, "F24"},
        {0x0007, "Word('7')"},
        {0x40FF, "Ctrl+Word('255')"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortCutToText(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

TEST(ZelShortCutText, ParsesModifiersInAnyOrderAndCase)
{
    EXPECT_EQ(TextToShortCut("alt+ctrl+a"), 0xC041);
    EXPECT_EQ(TextToShortCut("CTRL+SHIFT+f1"), 0x6070);
    EXPECT_EQ(TextToShortCut("del"), 0x002E);
}

TEST(ZelShortCutText, UnknownTextIsNoShortcut)
{
    for (const char *text : {"Bogus", "Ctrl+", "Ctrl+Bogus", "Shift", "+", "F25"})
        EXPECT_EQ(TextToShortCut(text), 0) << text;
}

TEST(ZelShortCutText, KeySequencesMatchTheShortcut)
{
    EXPECT_EQ(ZelShortCutToKeySequence(0x4053), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(ZelShortCutToKeySequence(0x6070), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F1));
    EXPECT_EQ(ZelShortCutToKeySequence(0x8008), QKeySequence(Qt::ALT | Qt::Key_Backspace));
    EXPECT_EQ(ZelShortCutToKeySequence(0x002E), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(ZelShortCutToKeySequence(0).isEmpty());
    EXPECT_TRUE(ZelShortCutToKeySequence(0x0007).isEmpty());
}

TEST(ZelShortCutText, QtKeysMapToVirtualKeys)
{
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_S), 0x53);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_F5), 0x74);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Escape), 0x1B);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Control), 17);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Shift), 16);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_5, Qt::KeypadModifier), 0x65);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Minus), 0xBD);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_Minus, Qt::KeypadModifier), 0x6D);
    EXPECT_EQ(ZelQtKeyToVirtualKey(Qt::Key_unknown), 0);
    EXPECT_EQ(ZelShiftStateOf(Qt::ControlModifier | Qt::AltModifier), ssCtrl | ssAlt);
}
