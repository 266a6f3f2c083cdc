/*
 * Checks both directions of the conversion between Zel colour numbers and QColor. Plain numbers
 * are unpacked byte by byte, while system colours are looked up in the application palette, so the
 * expected values are read from that same palette and not written as constants.
 */
#include "foundation/ZelColor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

TEST(ZelColor, PlainColoursAreBlueGreenRed)
{
    EXPECT_EQ(ZelColorToQColor(0x800000), QColor(0, 0, 0x80));  // navy
    EXPECT_EQ(ZelColorToQColor(0x0000FF), QColor(0xFF, 0, 0));  // red
    EXPECT_EQ(ZelColorToQColor(ZelRGB(10, 20, 30)), QColor(10, 20, 30));
    // Red sits in the lowest byte: 10 is 0x0A, 20 is 0x14 and 30 is 0x1E, giving 0x1E140A.
    EXPECT_EQ(QColorToZelColor(QColor(10, 20, 30)), 0x1E140A);
    EXPECT_EQ(ZelColorToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(ZelColorToQColor(clDefault).isValid());
    EXPECT_EQ(ZelColorToQColor(clDefault, Qt::green), QColor(Qt::green));
}

TEST(ZelColor, SystemColoursComeFromThePalette)
{
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(ZelColorToQColor(clBtnFace), palette.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ZelColorToQColor(clWindow), palette.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ZelColorToQColor(clHighlightText), palette.color(QPalette::Active, QPalette::HighlightedText));
    // Grey text alone comes from the Disabled group; the others above use Active.
    EXPECT_EQ(ZelColorToQColor(clGrayText), palette.color(QPalette::Disabled, QPalette::Text));
}
