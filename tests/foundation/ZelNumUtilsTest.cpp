/*
 * Tests how typed numbers are read leniently and how numbers are written with a point whatever the
 * locale. The tables start with NormalizeNumber, which rewrites its argument, go on to IsNumber
 * and StrToFloatDef, which judge or convert such text, and hold IsInteger to a stricter form. The
 * last test repeats the conversions under a decimal comma and passes one value through
 * TZelConfigFile.
 */
#include "foundation/ZelNumUtils.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelTextUtils.h"
#include "support/ZelLocaleScope.h"

#include <cstdio>

#include <gtest/gtest.h>

TEST(ZelNumUtils, NormalizeNumberTable)
{
    // The text is trimmed, then a single character other than a digit or minus becomes the point,
    // so "a" gives ".". Two of them fail and leave the trimmed text, as the space and comma in " 1
    // 000,5 " do. A true result does not promise a number: "1-2" passes.
    struct Case
    {
        const char *in;
        const char *out;
        bool ok;
    } cases[] = {
        {"  3.14 ", "3.14", true},
        {"1,5", "1.5", true},
        {"12", "12", true},
        {"", "0", true},
        {"   ", "0", true},
        {"-", "0", true},
        {"a", ".", true},
        {"1-2", "1-2", true},
        {"1.2.3", "1.2.3", false},
        {"abc", "abc", false},
        {" 1 000,5 ", "1 000,5", false},
        {"\t7\n", "7", true},
        {"1😀5", "1.5", true},       // a character outside the basic plane is one character
        {"😀😀", "😀😀", false},
    };
    for (const Case &c : cases) {
        QString text = QString::fromUtf8(c.in);
        EXPECT_EQ(NormalizeNumber(text), c.ok) << c.in;
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(ZelNumUtils, IsNumberTrimsAndNormalisesACopy)
{
    EXPECT_TRUE(IsNumber(" 1,5 "));
    EXPECT_TRUE(IsNumber("1e5"));  // lenient on purpose: one stray character is the separator
    EXPECT_FALSE(IsNumber("1.2.3"));
    EXPECT_FALSE(IsNumber("abc"));
}

TEST(ZelNumUtils, IsIntegerTable)
{
    struct Case
    {
        const char *text;
        bool expected;
    } cases[] = {
        {"", false}, {"-", false}, {"0", true}, {"-0", true}, {"123", true}, {"-42", true},
        {"+1", false}, {" 1", false}, {"1 ", false}, {"1.0", false}, {"1-", false}, {"--1", false},
        {"١", false},  // other scripts' digits are not digits here
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsInteger(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ZelNumUtils, StrToFloatDefTable)
{
    // The default also covers text that normalises but does not convert: "1-2" gives 5. Empty text
    // and a lone minus become "0" first, so they give 0 and not the 9 offered.
    struct Case
    {
        const char *text;
        double def;
        double expected;
    } cases[] = {
        {"1,5", 0, 1.5},   {"x", 7, 7},       {" -2.25 ", 0, -2.25}, {"", 9, 0},
        {"-", 9, 0},       {"1-2", 5, 5},     {"1.2.3", 4, 4},       {".", 3, 3},
        {"1000000", 0, 1e6},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDef(QString::fromUtf8(c.text), c.def), c.expected) << c.text;
}

// Under a locale with a decimal comma every conversion still reads and writes ".".
TEST(ZelNumUtils, NumberTextsIgnoreTheProcessLocale)
{
    TZelGermanLocaleScope german;
    ZEL_SKIP_WITHOUT_GERMAN_LOCALE(german);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    EXPECT_STREQ(printed, "1,5"); // the locale is in force
    EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", 0), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatDef("1.25", 0), 1.25);
    EXPECT_DOUBLE_EQ(StrToFloatDef("-0.5", 0), -0.5);
    // Exponents carry a capital E with no plus sign or padding: 1.5E20, not 1.5E+20.
    const struct
    {
        double value;
        const char *text;
    } cases[] = {{1.5, "1.5"}, {-1234.5, "-1234.5"}, {0.1, "0.1"}, {1e-5, "1E-5"}, {1.5e20, "1.5E20"}, {100, "100"}};
    for (const auto &c : cases)
        EXPECT_EQ(FloatToStrDot(c.value), c.text) << c.text;
    TZelConfigFile conf;
    conf.WriteFloat("Updates", "Date", 45000.25);
    // Reading the raw text catches a comma that WriteFloat and ReadFloat would otherwise agree on.
    EXPECT_EQ(conf.ReadString("Updates", "Date", ""), "45000.25");
    EXPECT_DOUBLE_EQ(conf.ReadFloat("Updates", "Date", 0), 45000.25);
}
