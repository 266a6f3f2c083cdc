/*
 * Checks the helpers that clean, cut and measure text, place lines of rotated text in a box, and
 * read values out of XML. Many tests are tables of inputs and expected results walked by one loop.
 * Line placement is checked by short formulas at the right angles, by fixed results at angles
 * between them, and by a rule of 72 formula pairs evaluated beside the code. Angles are passed in
 * tenths of a degree, and rounding takes halves to the even number. The XML tests keep the parsed
 * document in a local variable, because the nodes they pass around are only handles into it.
 */
#include "foundation/ZelTextUtils.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>

#include <cmath>

TEST(ZelTextUtils, NormalizeSpacesTable)
{
    struct Case
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("\t  \nabc\r\n "), QStringLiteral("abc")},
        {QStringLiteral("\x01\x02\x1F"), QString()},
        {QStringLiteral("a \t b\n\nc"), QStringLiteral("a b c")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
    };
    // Control characters count as spaces: a run of them shrinks to one space inside the text and
    // vanishes at either end. Text made of nothing else, such as the second row, becomes empty.
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeSpaces(c.in), c.out) << c.in.toStdString();
}

TEST(ZelTextUtils, QuoteApostrophesDoublesEachOne)
{
    // Only the apostrophes inside are doubled; no quotes are put around the text, so a caller that
    // builds a quoted literal adds the outer pair itself.
    EXPECT_EQ(QuoteApostrophes("O'Brien"), QString("O''Brien"));
    EXPECT_EQ(QuoteApostrophes("''"), QString("''''"));
    EXPECT_EQ(QuoteApostrophes("none"), QString("none"));
}

TEST(ZelTextUtils, DotDecimalTextReplacesEveryOtherByte)
{
    EXPECT_EQ(DotDecimalText("-12,75"), QString("-12.75"));
    // The text is not read as a number. Digits and the minus sign stay and the E becomes a dot, so
    // this turns 100000 into 1.5; text with an exponent does not keep its value here.
    EXPECT_EQ(DotDecimalText("1E5"), QString("1.5"));
    // A Cyrillic letter is two bytes in UTF-8.
    EXPECT_EQ(DotDecimalText(QStringLiteral("1Ж")), QString("1.."));
}

TEST(ZelTextUtils, FloatToStrDotGivesTextThatReadsBack)
{
    struct Case
    {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},           {1.5, "1.5"},         {-12.75, "-12.75"},  {100, "100"},
        {0.1, "0.1"},       {0.0001, "0.0001"},   {0.00001, "1E-5"},   {-0.000015, "-1.5E-5"},
        {1e15, "1E15"},     {123456789012345.0, "123456789012345"},    {2.5e20, "2.5E20"},
        {1.0 / 3, "0.333333333333333"},           {12345.678, "12345.678"},
    };
    // The text carries at most 15 significant digits, so 1/3 ends after fifteen threes. Plain
    // notation holds from 0.0001 up to the 15 digits of 123456789012345; 0.00001 and 1e15 lie just
    // outside and switch to an exponent, written without a plus sign or leading zeros.
    for (const Case &c : cases) {
        const QString text = FloatToStrDot(c.value);
        EXPECT_EQ(text, QString(c.text)) << c.value;
        bool ok = false;
        // The C locale reads a dot as the decimal separator whatever the machine's own settings
        // are.
        const double back = QLocale::c().toDouble(text, &ok);
        EXPECT_TRUE(ok) << c.text;
        // The tolerance grows with the value because the digits kept are significant ones: 1/3
        // loses about 3.3E-16 against an allowance of 3.3E-15. For 0 the allowance is 0, so it
        // must read back exactly.
        EXPECT_NEAR(back, c.value, std::abs(c.value) * 1e-14) << c.text;
    }
}

TEST(ZelTextUtils, CutTextTable)
{
    EXPECT_EQ(CutText("abcdef", 3, false), QString("abc"));
    EXPECT_EQ(CutText("abc   ", 3, true), QString("abc"));
    // Leading spaces count towards the limit and are kept: two spaces and one letter make up the
    // three characters.
    EXPECT_EQ(CutText("  abcdef", 3, false), QString("  a"));
    // The cut comes first and the trim second: three characters give "ab" with a space, and the
    // flag then drops that space.
    EXPECT_EQ(CutText("ab cd", 3, true), QString("ab"));
    EXPECT_EQ(CutText("ab", 5, false), QString("ab"));
    // A negative limit gives an empty text and does not mean "no limit".
    EXPECT_EQ(CutText("ab", -1, false), QString());
    EXPECT_EQ(CutText(QStringLiteral("Привет"), 3, false), QStringLiteral("При"));
    // Characters outside the basic plane count as one and are never cut in half.
    EXPECT_EQ(CutText(QStringLiteral("a😀b"), 2, false), QStringLiteral("a😀"));
    EXPECT_EQ(CutText(QStringLiteral("😀😀😀"), 1, false), QStringLiteral("😀"));
    // Each emoji takes two QChars but counts as one character. The limit of 2 therefore covers the
    // first emoji and the space, and the trim removes the space.
    EXPECT_EQ(CutText(QStringLiteral("😀 😀 "), 2, true), QStringLiteral("😀"));
    EXPECT_EQ(CutText(QStringLiteral("𝔸𝔹"), 2, false), QStringLiteral("𝔸𝔹"));
}

TEST(ZelTextUtils, TextWidthGostAddsTheLeanOfItalicStandardFonts)
{
    // The expected widths are built from the metrics of the same font object that is passed in, so
    // the checks do not depend on which face the system puts in for a font name. The range of
    // sizes gives the lean several values to round.
    for (int pixelSize = 10; pixelSize <= 30; ++pixelSize) {
        QFont gost(QStringLiteral("GOST type A"));
        gost.setPixelSize(pixelSize);
        QFont other(QStringLiteral("DejaVu Sans"));
        other.setPixelSize(pixelSize);
        const QString text = QStringLiteral("Деталь 12");
        const QFontMetrics gm(gost);
        EXPECT_EQ(TextWidthGost(gost, gm, text), gm.horizontalAdvance(text));  // upright
        other.setItalic(true);
        const QFontMetrics om(other);
        EXPECT_EQ(TextWidthGost(other, om, text), om.horizontalAdvance(text));  // another name
        gost.setItalic(true);
        const QFontMetrics im(gost);
        const int lean = TextWidthGost(gost, im, text) - im.horizontalAdvance(text);
        // The lean depends on the font's height and not on the length of the text, and is added
        // once. For a height of 20 it is 20 * 0.2588 = 5.18, rounded to 5.
        EXPECT_EQ(lean, static_cast<int>(std::nearbyint(im.height() * 0.25881904510252074)));
        if (im.height() == 20)
            EXPECT_EQ(lean, 5);
        // Empty text gets no lean although the font is italic; otherwise an empty line would seem
        // to take up room.
        EXPECT_EQ(TextWidthGost(gost, im, QString()), 0);
    }
}

namespace {
// One expected position at a right angle. The angle is kept in whole degrees and multiplied by 10
// for the call.
struct TLineCase
{
    int degrees;
    TZelAlignment alignment;
    TZelLayout layout;
    // The reduced formulas at the right angles.
    double x;
    double y;
};
}

TEST(ZelTextUtils, CalcTextLinePosAtTheRightAngles)
{
    // These values keep the expected coordinates whole. With Center and Center at 0 degrees, x =
    // 100 - 30 = 70 and y = 50 + (1 - 1.5) * 20 = 40.
    const double W = 200, H = 100, w = 60, h = 20, i = 1, n = 3;
    using A = TZelAlignment;
    using L = TZelLayout;
    // Four angles with nine pairs of alignment and layout each. The text turns counter-clockwise
    // while y grows downwards: at 90 degrees it runs up, so Left with Top starts at x = 1 * 20 and
    // y = 60, and successive lines step to the right. At 180 degrees the lines step upwards and at
    // 270 degrees to the left, which is why (n - i) takes the place of i there.
    const TLineCase cases[] = {
        {0, A::Left, L::Top, 0, i * h},
        {0, A::Left, L::Center, 0, 0.5 * H + (i - 0.5 * n) * h},
        {0, A::Left, L::Bottom, 0, H - (n - i) * h},
        {0, A::Right, L::Top, W - w, i * h},
        {0, A::Right, L::Center, W - w, 0.5 * H + (i - 0.5 * n) * h},
        {0, A::Right, L::Bottom, W - w, H - (n - i) * h},
        {0, A::Center, L::Top, 0.5 * W - 0.5 * w, i * h},
        {0, A::Center, L::Center, 0.5 * W - 0.5 * w, 0.5 * H + (i - 0.5 * n) * h},
        {0, A::Center, L::Bottom, 0.5 * W - 0.5 * w, H - (n - i) * h},
        {90, A::Left, L::Top, i * h, w},
        {90, A::Left, L::Center, i * h, 0.5 * H + 0.5 * w},
        {90, A::Left, L::Bottom, i * h, H},
        {90, A::Right, L::Top, W - (n - i) * h, w},
        {90, A::Right, L::Center, W - (n - i) * h, 0.5 * H + 0.5 * w},
        {90, A::Right, L::Bottom, W - (n - i) * h, H},
        {90, A::Center, L::Top, 0.5 * W + (i - 0.5 * n) * h, w},
        {90, A::Center, L::Center, 0.5 * W + (i - 0.5 * n) * h, 0.5 * H + 0.5 * w},
        {90, A::Center, L::Bottom, 0.5 * W + (i - 0.5 * n) * h, H},
        {180, A::Left, L::Top, w, (n - i) * h},
        {180, A::Left, L::Center, w, 0.5 * H + (0.5 * n - i) * h},
        {180, A::Left, L::Bottom, w, H - i * h},
        {180, A::Right, L::Top, W, (n - i) * h},
        {180, A::Right, L::Center, W, 0.5 * H + (0.5 * n - i) * h},
        {180, A::Right, L::Bottom, W, H - i * h},
        {180, A::Center, L::Top, 0.5 * W + 0.5 * w, (n - i) * h},
        {180, A::Center, L::Center, 0.5 * W + 0.5 * w, 0.5 * H + (0.5 * n - i) * h},
        {180, A::Center, L::Bottom, 0.5 * W + 0.5 * w, H - i * h},
        {270, A::Left, L::Top, (n - i) * h, 0},
        {270, A::Left, L::Center, (n - i) * h, 0.5 * H - 0.5 * w},
        {270, A::Left, L::Bottom, (n - i) * h, H - w},
        {270, A::Right, L::Top, W - i * h, 0},
        {270, A::Right, L::Center, W - i * h, 0.5 * H - 0.5 * w},
        {270, A::Right, L::Bottom, W - i * h, H - w},
        {270, A::Center, L::Top, 0.5 * W + (0.5 * n - i) * h, 0},
        {270, A::Center, L::Center, 0.5 * W + (0.5 * n - i) * h, 0.5 * H - 0.5 * w},
        {270, A::Center, L::Bottom, 0.5 * W + (0.5 * n - i) * h, H - w},
    };
    // The widest line is the one placed, as for a single line or the longest of a block.
    for (const TLineCase &c : cases) {
        const QPoint p = CalcTextLinePos(W, H, w, h, w, i, n, c.alignment, c.layout, c.degrees * 10);
        EXPECT_EQ(p, QPoint(std::nearbyint(c.x), std::nearbyint(c.y)))
            << c.degrees << " " << int(c.alignment) << " " << int(c.layout);
    }
}

TEST(ZelTextUtils, CalcTextLinePosBetweenTheRightAngles)
{
    using A = TZelAlignment;
    using L = TZelLayout;
    struct Case
    {
        // In these rows w stays below M, and i counts from 0 and stays below n.
        int W, H, w, h, M, i, n;
        TZelAlignment alignment;
        TZelLayout layout;
        // Tenths of a degree, also negative or past a full turn: 3821 is 22.1 degrees, and -2681
        // becomes 919, or 91.9 degrees.
        int angle;
        // For the row with angle 3821, Left and Top give x = 0 and y = sin 22.1 * 94 + 21 * 0 =
        // 35.4, rounded to 35. Negative coordinates are valid results, since a start point outside
        // the box is not pulled back to its edge.
        QPoint expected;
    } cases[] = {
        // Three per 45-degree sector, computed apart from this code from the placement formulas.
        {211, 97, 44, 19, 108, 0, 1, A::Center, L::Bottom, 203, {82, 68}},
        {95, 91, 66, 15, 133, 2, 3, A::Center, L::Center, 3849, {14, 67}},
        {291, 102, 24, 21, 94, 0, 1, A::Left, L::Top, 3821, {0, 35}},
        {58, 259, 8, 32, 57, 0, 5, A::Center, L::Center, 763, {-52, 130}},
        {91, 62, 112, 39, 160, 2, 3, A::Right, L::Bottom, 4215, {-24, 43}},
        {47, 147, 142, 9, 151, 0, 1, A::Right, L::Center, 4481, {33, 144}},
        {245, 158, 6, 40, 59, 0, 1, A::Center, L::Bottom, 1256, {120, 158}},
        {12, 206, 190, 13, 255, 4, 5, A::Left, L::Center, -2681, {59, 198}},
        {17, 153, 64, 12, 98, 1, 5, A::Right, L::Center, -2462, {-38, 108}},
        {98, 197, 141, 28, 230, 0, 1, A::Center, L::Bottom, -1832, {119, 195}},
        {79, 183, 110, 22, 137, 0, 1, A::Center, L::Center, 5154, {85, 125}},
        {245, 97, 200, 37, 290, 0, 1, A::Left, L::Center, -1978, {190, 84}},
        {91, 223, 145, 13, 177, 0, 1, A::Center, L::Top, 5743, {108, 20}},
        {18, 176, 157, 23, 208, 0, 1, A::Left, L::Center, 5629, {154, 77}},
        {119, 147, 195, 37, 237, 1, 3, A::Right, L::Center, -1734, {119, 78}},
        {171, 61, 54, 25, 137, 0, 1, A::Left, L::Center, 6174, {46, 7}},
        {250, 88, 26, 25, 90, 0, 1, A::Left, L::Top, -1282, {81, 15}},
        {71, 180, 185, 37, 276, 1, 4, A::Right, L::Center, 6026, {13, 16}},
        {217, 273, 89, 27, 162, 2, 4, A::Center, L::Bottom, 6376, {107, 181}},
        {187, 10, 138, 26, 207, 0, 4, A::Left, L::Bottom, -697, {126, -128}},
        {93, 276, 101, 36, 148, 0, 1, A::Left, L::Center, 6473, {41, 84}},
        {78, 42, 66, 36, 81, 3, 4, A::Center, L::Center, -161, {12, 48}},
        {127, 62, 82, 6, 85, 0, 1, A::Right, L::Bottom, -52, {45, 49}},
        {226, 24, 136, 33, 164, 1, 4, A::Right, L::Top, -16, {90, 34}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CalcTextLinePos(c.W, c.H, c.w, c.h, c.M, c.i, c.n, c.alignment, c.layout, c.angle), c.expected)
            << c.angle;
    }
}

namespace {

// The inputs of one placement, with the angles of the rule: a the angle, b the part of it past
// the start of its 45-degree sector, q = 45 degrees - b, d = a - 90 degrees (radians).
struct TPlaceInput
{
    // The sizes and counts are doubles as well, so that a formula such as (H - h*n)*0.5 or i - n
    // is worked out without integer division or wrap-around. They come from whole numbers, which
    // keeps products such as h*i exact.
    double W, H, w, h, M, i, n, a, b, q, d;
};

using TPlaceFormula = double (*)(const TPlaceInput &);

// One row of the placement rule, written out as the rule states it; R rounds halves to even.
#define ZEL_PLACE(expression)                                                                                  \
    [](const TPlaceInput &in) -> double {                                                                      \
        [[maybe_unused]] const double W = in.W, H = in.H, w = in.w, h = in.h, M = in.M, i = in.i, n = in.n;    \
        [[maybe_unused]] const double a = in.a, b = in.b, q = in.q, d = in.d;                                  \
        [[maybe_unused]] const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b); \
        [[maybe_unused]] const double sd = std::sin(d), cd = std::cos(d), sq = std::sin(q);                   \
        [[maybe_unused]] constexpr double deg = M_PI / 180.0;                                                  \
        [[maybe_unused]] const auto R = [](double v) { return std::nearbyint(v); };                            \
        return double(expression);                                                                             \
    }

// One row of the rule: the sector, the alignment and the layout select the pair of formulas for x
// and y.
struct TPlaceRow
{
    int sector; // 45-degree sectors from 0
    TZelAlignment alignment;
    TZelLayout layout;
    // Plain function pointers, which the ZEL_PLACE lambdas convert to because they capture
    // nothing; whatever a formula needs has to arrive through TPlaceInput.
    TPlaceFormula x, y;
};

} // namespace

// Every row of the placement rule, at several angles inside each sector and for several boxes,
// lines and blocks.
TEST(ZelTextUtils, CalcTextLinePosFollowsEveryRowOfThePlacementRule)
{
    using A = TZelAlignment;
    using L = TZelLayout;
    // The formulas differ in where they round: H - R(ca*h) rounds one term, while others round the
    // whole sum. Halves go to the even number, so moving a term in or out of R can shift a result
    // by one. As an example, sector 0 with Left and Top at 7.7 degrees, M = 108 and i = 0 gives y
    // = 0.13399 * 108 = 14.47, so 14.
    const TPlaceRow rows[] = {
        {0, A::Left, L::Top, ZEL_PLACE(0), ZEL_PLACE(R(sa*M + h*i))},
        {0, A::Left, L::Center, ZEL_PLACE(0), ZEL_PLACE(R((H - sa*M - h*n)*0.5 + sa*M + h*i))},
        {0, A::Left, L::Bottom, ZEL_PLACE(0), ZEL_PLACE(R(h - ca*h + (i - n)*h + H))},
        {0, A::Right, L::Top, ZEL_PLACE(R(W - ca*w - cd*h)), ZEL_PLACE(R(sa*w + h*i))},
        {0, A::Right, L::Center, ZEL_PLACE(R(W - ca*w - cd*h)), ZEL_PLACE(R((H - h*n - sa*M)*0.5 + h*i + sa*w))},
        {0, A::Right, L::Bottom, ZEL_PLACE(R(W - ca*w - cd*h)), ZEL_PLACE(R(sd*h + h + H - (n - i)*h - (M - w)*sa))},
        {0, A::Center, L::Top, ZEL_PLACE(R((W - (ca*w + sa*h))*0.5)), ZEL_PLACE(R(sa*M + h*i - (M - w)*0.5*sa))},
        {0, A::Center, L::Center, ZEL_PLACE(R((W - ca*M - cd*h)*0.5 + (M - w)*0.5*ca)), ZEL_PLACE(R((H - h*n - sa*M)*0.5 + h*i + ((M - w)*0.5 + w)*sa))},
        {0, A::Center, L::Bottom, ZEL_PLACE(R((W - ca*M - cd*h)*0.5 + (M - w)*0.5*ca)), ZEL_PLACE(R(H - (n - i)*h - (M - w)*sa*0.5 + sd*h + h))},
        {1, A::Left, L::Top, ZEL_PLACE(R((M - w)*ca + h*i)), ZEL_PLACE(R(sa*w))},
        {1, A::Left, L::Center, ZEL_PLACE(R((M - w)*0.5*ca + h*i)), ZEL_PLACE(R((H - (sa*M + sq*h))*0.5 + ((M - w)*0.5 + w)*sa))},
        {1, A::Left, L::Bottom, ZEL_PLACE(h*i), ZEL_PLACE(H - R(ca*h))},
        {1, A::Right, L::Top, ZEL_PLACE(R(W - (n - i)*h - ca*w)), ZEL_PLACE(R(sa*w))},
        {1, A::Right, L::Center, ZEL_PLACE(R(W - (n - i)*h - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R((H - sa*M + sd*h)*0.5 + ((M - w)*0.5 + w)*sa))},
        {1, A::Right, L::Bottom, ZEL_PLACE(R(W - (n - i)*h - ca*M)), ZEL_PLACE(R(sd*h + H))},
        {1, A::Center, L::Top, ZEL_PLACE(R((W - (ca*M + h*n))*0.5 + h*i + (M - w)*ca)), ZEL_PLACE(R(sa*w))},
        {1, A::Center, L::Center, ZEL_PLACE(R((W - (ca*M + h*n))*0.5 + h*i + (M - w)*0.5*ca)), ZEL_PLACE(R((H - (sa*M + sq*h))*0.5 + ((M - w)*0.5 + w)*sa))},
        {1, A::Center, L::Bottom, ZEL_PLACE(R((W - h*n - ca*M)*0.5 + h*i)), ZEL_PLACE(R(sd*h + H))},
        {2, A::Left, L::Top, ZEL_PLACE(R(std::abs(ca*M) + h*i + (M - w)*ca)), ZEL_PLACE(R(sa*w + sb*h))},
        {2, A::Left, L::Center, ZEL_PLACE(R((M - w)*0.5*ca + h*i + sb*M)), ZEL_PLACE(R((H - (sa*M + sb*h))*0.5 + ((M - w)*0.5 + w)*sa + sb*h))},
        {2, A::Left, L::Bottom, ZEL_PLACE(R(h*i - ca*M)), ZEL_PLACE(H)},
        {2, A::Right, L::Top, ZEL_PLACE(R(ca*M + W - (n - i)*h - ca*w)), ZEL_PLACE(R(sd*h + sa*w))},
        {2, A::Right, L::Center, ZEL_PLACE(R((M - w)*0.5*ca + W - (n - i)*h)), ZEL_PLACE(R((H - sa*M - sd*h)*0.5 + ((M - w)*0.5 + w)*sa + sd*h))},
        {2, A::Right, L::Bottom, ZEL_PLACE(R(h - cd*h + W - (n - i)*h)), ZEL_PLACE(R(H))},
        {2, A::Center, L::Top, ZEL_PLACE(R((W - (ca*M + h*n))*0.5 + (M - w)*ca + h*i)), ZEL_PLACE(R(sa*w + sb*h))},
        {2, A::Center, L::Center, ZEL_PLACE(R((W - (ca*M + h*n))*0.5 + h*i + (M - w)*0.5*ca)), ZEL_PLACE(R((H - sa*M - sd*h)*0.5 + sd*h + ((M - w)*0.5 + w)*sa))},
        {2, A::Center, L::Bottom, ZEL_PLACE(R((ca*M + W - h*n)*0.5 - ca*M + h*i)), ZEL_PLACE(H)},
        {3, A::Left, L::Top, ZEL_PLACE(std::abs(R(ca*w))), ZEL_PLACE(R(std::abs(sa*w) + (n - i)*h))},
        {3, A::Left, L::Center, ZEL_PLACE(std::abs(R(ca*w))), ZEL_PLACE(R((H - (sa*M + h*n))*0.5 + std::abs(sa*w) + (n - i)*h))},
        {3, A::Left, L::Bottom, ZEL_PLACE(std::abs(R(ca*w))), ZEL_PLACE(R(H - h*i - (M - w)*sa))},
        {3, A::Right, L::Top, ZEL_PLACE(R(W - cd*h)), ZEL_PLACE(R(sa*M + (n - i)*h))},
        {3, A::Right, L::Center, ZEL_PLACE(R(W - cd*h)), ZEL_PLACE(R((H - h*n - sa*M)*0.5 + (n - i)*h + sa*M))},
        {3, A::Right, L::Bottom, ZEL_PLACE(R(W - cd*h)), ZEL_PLACE(H - h*i)},
        {3, A::Center, L::Top, ZEL_PLACE(R((ca*M + W - std::cos(90 * deg - q)*h)*0.5 - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R(sa*M + (n - i)*h - (M - w)*0.5*sa))},
        {3, A::Center, L::Center, ZEL_PLACE(R((ca*M + W - cd*h)*0.5 - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R((H - h*n - sa*M)*0.5 + (n - i)*h + ((M - w)*0.5 + w)*sa))},
        {3, A::Center, L::Bottom, ZEL_PLACE(R((ca*M + W - cd*h)*0.5 - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R(H - h*i - (M - w)*0.5*sa))},
        {4, A::Left, L::Top, ZEL_PLACE(std::abs(R(ca*w - sb*h))), ZEL_PLACE(R((n - i)*h - (h - std::abs(cb*h)) + (M - w)*sb))},
        {4, A::Left, L::Center, ZEL_PLACE(std::abs(R(ca*w - sb*h))), ZEL_PLACE(R((H - (h*n - sa*M))*0.5 + (n - i)*h - (h - std::abs(cb*h)) + (M - w)*sb))},
        {4, A::Left, L::Bottom, ZEL_PLACE(R(std::abs(ca*w) + std::abs(sb*h))), ZEL_PLACE(R(H - h*i - sb*M + (M - w)*sb))},
        {4, A::Right, L::Top, ZEL_PLACE(W), ZEL_PLACE(R((n - i)*h - (h - sd*h)))},
        {4, A::Right, L::Center, ZEL_PLACE(W), ZEL_PLACE(R((sa*M + H - h*n)*0.5 + (n - i)*h - (h - sd*h)))},
        {4, A::Right, L::Bottom, ZEL_PLACE(W), ZEL_PLACE(R(sa*M + H - h*i))},
        {4, A::Center, L::Top, ZEL_PLACE(R((W - cb*M - sb*h)*0.5 - ((M - w)*0.5 + w + sb*h)*ca)), ZEL_PLACE(R((n - i)*h - (h - cb*h) + (M - w)*0.5*sb))},
        {4, A::Center, L::Center, ZEL_PLACE(R((ca*M + W + cd*h)*0.5 - ((M - w)*0.5 + w)*ca - cd*h)), ZEL_PLACE(R((sa*M + H - h*n)*0.5 + (n - i)*h - (M - w)*0.5*sa))},
        {4, A::Center, L::Bottom, ZEL_PLACE(R((ca*M + W + cd*h)*0.5 - cd*h - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R(((M - w)*0.5 + w)*sa + H - h*i))},
        {5, A::Left, L::Top, ZEL_PLACE(R(sq*M + (n - i)*h)), ZEL_PLACE(R(std::cos(b + 45 * deg)*h))},
        {5, A::Left, L::Center, ZEL_PLACE(R(((M - w)*0.5 + w)*sq + (n - i)*h)), ZEL_PLACE(R((H - (sd*h + std::abs(sa*M)))*0.5 + sd*h - (M - w)*0.5*sa))},
        {5, A::Left, L::Bottom, ZEL_PLACE(R(std::abs(ca*M) + (n - i)*h - std::abs((M - w)*ca))), ZEL_PLACE(R(H - std::abs(sa*M) + std::abs((M - w)*sa)))},
        {5, A::Right, L::Top, ZEL_PLACE(W - h*i), ZEL_PLACE(R(sd*h))},
        {5, A::Right, L::Center, ZEL_PLACE(R((M - w)*0.5*ca + W - h*i)), ZEL_PLACE(R((sa*M + H - sd*h)*0.5 + sd*h - (M - w)*0.5*sa))},
        {5, A::Right, L::Bottom, ZEL_PLACE(R((M - w)*ca + W - h*i)), ZEL_PLACE(R(sa*w + H))},
        {5, A::Center, L::Top, ZEL_PLACE(R((ca*M + W - h*n)*0.5 + (n - i)*h - ca*M)), ZEL_PLACE(R(sd*h))},
        {5, A::Center, L::Center, ZEL_PLACE(R((ca*M + W - h*n)*0.5 + (n - i)*h - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R((sa*M + H - sd*h)*0.5 + sd*h - (M - w)*sa*0.5))},
        {5, A::Center, L::Bottom, ZEL_PLACE(R((ca*M + W - h*n + ca*h)*0.5 - ca*h - ca*w + (n - i)*h)), ZEL_PLACE(R(sa*w + H))},
        {6, A::Left, L::Top, ZEL_PLACE(R((n - i)*h - (h - std::abs(cb*h)))), ZEL_PLACE(0)},
        {6, A::Left, L::Center, ZEL_PLACE(R((n - i)*h - (h - std::abs(cb*h)) + (M - w)*0.5*ca)), ZEL_PLACE(R((H - (sd*h + std::abs(sa*M)))*0.5 + sd*h - (M - w)*0.5*sa))},
        {6, A::Left, L::Bottom, ZEL_PLACE(R((n - i)*h - (h - cb*h) + (M - w)*sb)), ZEL_PLACE(R(H - std::abs(sa*w) - sb*h))},
        {6, A::Right, L::Top, ZEL_PLACE(R(W - h*i - ca*M)), ZEL_PLACE(0)},
        {6, A::Right, L::Center, ZEL_PLACE(R(W - h*i - ((M - w)*0.5 + w)*ca)), ZEL_PLACE(R((sa*M + H + sd*h)*0.5 - (M - w)*sa*0.5))},
        {6, A::Right, L::Bottom, ZEL_PLACE(R(W - h*i - ca*w)), ZEL_PLACE(R(sa*w + H + sd*h))},
        {6, A::Center, L::Top, ZEL_PLACE(R((W - h*n - ca*M)*0.5 + (n - i)*h)), ZEL_PLACE(0)},
        {6, A::Center, L::Center, ZEL_PLACE(R((W - h*n - ca*M)*0.5 + (n - i)*h + (M - w)*0.5*ca)), ZEL_PLACE(R((sa*M + H - std::sin(90 * deg + a)*h)*0.5 - (M - w)*sa*0.5))},
        {6, A::Center, L::Bottom, ZEL_PLACE(R((W - h*n - ca*M)*0.5 + (n - i)*h + (M - w)*ca)), ZEL_PLACE(R(sa*w + H + sd*h))},
        {7, A::Left, L::Top, ZEL_PLACE(std::abs(R(sa*h))), ZEL_PLACE(h*i)},
        {7, A::Left, L::Center, ZEL_PLACE(std::abs(R(cd*h))), ZEL_PLACE(R((H - (sa*M + h*n))*0.5 + sa*M + h*i))},
        {7, A::Left, L::Bottom, ZEL_PLACE(R(std::abs(sq*h))), ZEL_PLACE(R(H - (n - i)*h - std::abs(sa*M)))},
        {7, A::Right, L::Top, ZEL_PLACE(R(W - ca*w)), ZEL_PLACE(R(h*i - (M - w)*sa))},
        {7, A::Right, L::Center, ZEL_PLACE(R(W - ca*w)), ZEL_PLACE(R((sa*M + H - h*n)*0.5 - (M - w)*sa + h*i))},
        {7, A::Right, L::Bottom, ZEL_PLACE(R(W - ca*w)), ZEL_PLACE(R(H - (n - i)*h - (M - w)*sa + sa*M))},
        {7, A::Center, L::Top, ZEL_PLACE(R((W - ca*M)*0.5 + (M - w)*0.5*ca)), ZEL_PLACE(R(h*i - (M - w)*0.5*sa))},
        {7, A::Center, L::Center, ZEL_PLACE(R((W - ca*M + cd*h)*0.5 - cd*h + (M - w)*ca*0.5)), ZEL_PLACE(R((sa*M + H - h*n)*0.5 + h*i - (M - w)*0.5*sa))},
        {7, A::Center, L::Bottom, ZEL_PLACE(R((W - ca*M + cd*h)*0.5 - cd*h + (M - w)*0.5*ca)), ZEL_PLACE(R(((M - w)*0.5 + w)*sa + H - (n - i)*h))},
    };
    // 8 sectors times 3 alignments times 3 layouts. The count catches a dropped or added row, but
    // not one entered twice in place of another, so check the keys by eye when editing the table.
    ASSERT_EQ(std::size(rows), 72u);
    struct Shape
    {
        int W, H, w, h, M, i, n;
    } shapes[] = {
        {211, 97, 44, 19, 108, 0, 1}, {95, 91, 66, 15, 133, 2, 3}, {300, 200, 60, 20, 90, 1, 3},
        {57, 259, 8, 32, 57, 0, 5},   {150, 90, 50, 15, 70, 4, 5}, {40, 30, 120, 11, 150, 1, 2},
    };
    constexpr double deg = M_PI / 180.0;
    for (const TPlaceRow &row : rows) {
        // Offsets in tenths of a degree within the 450 of a sector: its start, just past the
        // start, 7.7 degrees, the middle, and the last tenth before the next sector. The two ends
        // show whether an angle is given to the right sector. With 27 combinations skipped below,
        // the loops make 333 * 6 * 3 = 5994 calls.
        for (int offset : {0, 1, 77, 225, 449}) {
            // Sector 3 with offset 77 gives 1427, which is 142.7 degrees.
            const int tenths = row.sector * 450 + offset;
            // The right angles 90, 180 and 270 degrees have a table of their own; the rounding of
            // cos 90 degrees (not quite 0) makes their halves fall either way.
            if (offset == 0 && row.sector % 2 == 0 && row.sector != 0)
                continue;
            const double a = tenths / 10.0 * deg;
            // The remainder restarts at 0 in each sector. For 142.7 degrees b is 7.7 degrees, and
            // the values built from it below are q = 37.3 and d = 52.7 degrees.
            const double b = (tenths % 450) / 10.0 * deg;
            for (const Shape &s : shapes) {
                // The order must match the fields of TPlaceInput. They are all doubles, so two
                // values swapped here would still compile.
                const TPlaceInput in{double(s.W), double(s.H), double(s.w), double(s.h), double(s.M), double(s.i),
                                     double(s.n), a, b, 45 * deg - b, a - 90 * deg};
                // The cast to int drops no fraction: each formula either rounds its result or is
                // built from whole numbers, such as W - h*i.
                const QPoint expected(int(row.x(in)), int(row.y(in)));
                // The expected point is worked out once for the angle within 0 to 3599, and the
                // same angle one turn back and two turns on must give it as well: 1427, -2173 and
                // 8627.
                for (int angle : {tenths, tenths - 3600, tenths + 7200})
                    EXPECT_EQ(CalcTextLinePos(s.W, s.H, s.w, s.h, s.M, s.i, s.n, row.alignment, row.layout, angle),
                              expected)
                        << "angle " << angle << " alignment " << int(row.alignment) << " layout " << int(row.layout)
                        << " box " << s.W << "x" << s.H;
            }
        }
    }
}

#undef ZEL_PLACE

// The lines here are half as wide as the widest one, 40 against 80, so a mix-up of the two widths
// shows. With the widest width in its place, the first check would give x = 100 - 40 = 60 instead
// of 80.
TEST(ZelTextUtils, CalcTextLinePosShiftsNarrowerLinesWithinTheWidest)
{
    using A = TZelAlignment;
    using L = TZelLayout;
    // At 0 degrees a narrower line of a centred block is centred on its own width.
    EXPECT_EQ(CalcTextLinePos(200, 100, 40, 20, 80, 0, 1, A::Center, L::Top, 0), QPoint(80, 0));
    // At 90 degrees a top-laid line ends its own width below the top, a bottom-laid one on H.
    EXPECT_EQ(CalcTextLinePos(200, 100, 40, 20, 80, 0, 2, A::Left, L::Top, 900), QPoint(0, 40));
    // The second line moves one line height to the right, x = 1 * 20, while y stays at H, so lines
    // of different widths all start on the bottom edge.
    EXPECT_EQ(CalcTextLinePos(200, 100, 40, 20, 80, 1, 2, A::Left, L::Bottom, 900), QPoint(20, 100));
}

TEST(ZelTextUtils, CalcTextLinePosTakesTheAngleModuloAFullTurn)
{
    for (auto alignment : {TZelAlignment::Left, TZelAlignment::Right, TZelAlignment::Center}) {
        for (auto layout : {TZelLayout::Top, TZelLayout::Center, TZelLayout::Bottom}) {
            // The list mixes right angles with angles between them, because the two kinds are
            // placed by different formulas and both must reduce the angle first. Taking a turn
            // away makes each of these angles negative.
            for (int angle : {0, 450, 900, 1234, 2700, 3333}) {
                const QPoint base = CalcTextLinePos(150, 90, 50, 15, 70, 1, 3, alignment, layout, angle);
                EXPECT_EQ(CalcTextLinePos(150, 90, 50, 15, 70, 1, 3, alignment, layout, angle + 3600), base);
                EXPECT_EQ(CalcTextLinePos(150, 90, 50, 15, 70, 1, 3, alignment, layout, angle - 3600), base);
            }
        }
    }
    // A quarter turn back equals three quarters forward: with these numbers both come to x = 200
    // and y = 50 - 30 = 20.
    EXPECT_EQ(CalcTextLinePos(200, 100, 60, 20, 60, 0, 1, TZelAlignment::Right, TZelLayout::Center, -900),
              CalcTextLinePos(200, 100, 60, 20, 60, 0, 1, TZelAlignment::Right, TZelLayout::Center, 2700));
}

namespace {
// Parses the text and hands the document over by value. Nodes taken from it point into its memory,
// so the caller has to store the document before asking for a child. A parse error fails the test
// but does not end it.
pugi::xml_document parse(const char *xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml));
    return doc;
}
}

TEST(ZelTextUtils, GetAttrIntTable)
{
    // The values cover the edges of the number format. Leading spaces are skipped, but a trailing
    // space or letter voids the whole value. Both $ and 0x introduce hexadecimal, with the sign in
    // front of the prefix.
    auto doc = parse(R"(<E a="42" b="" c="12x" d="2147483648" e=" 7" f="-2147483648" g="$1F" h="0x10"
                          i="-$10" j="+5" k="7 " l="-" m="$FFFFFFFF" n="Привет"/>)");
    const pugi::xml_node e = doc.child("E");
    struct Case
    {
        const char *name;
        int expected;
    } cases[] = {{"missing", 0}, {"a", 42}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 7}, {"f", -2147483647 - 1},
                 {"g", 31}, {"h", 16}, {"i", -16}, {"j", 5}, {"k", 0}, {"l", 0}, {"m", -1}, {"n", 0}};
    // A decimal value outside the 32-bit range gives 0, as 2147483648 does, while hexadecimal
    // fills the 32 bits as a pattern, so $FFFFFFFF is -1. The smallest int is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit an int. A result of 0 can thus
    // mean zero, an absent attribute or unreadable text.
    for (const Case &c : cases)
        EXPECT_EQ(GetAttrInt(e, c.name), c.expected) << c.name;
}

TEST(ZelTextUtils, GetAttrStrBoolAlignmentLayoutAndStyles)
{
    auto doc = parse(R"(<E s="Текст" t="True" l="true" one="1" two="2" three="3"
                          FontBold="1" FontItalic="True" FontUnderline="false"/>)");
    const pugi::xml_node e = doc.child("E");
    EXPECT_EQ(GetAttrStr(e, "s"), QStringLiteral("Текст"));
    EXPECT_EQ(GetAttrStr(e, "missing"), QString());
    EXPECT_TRUE(GetAttrBool(e, "t"));
    // The word is compared with its case: "True" and "1" count as true, while "true" and other
    // numbers such as "2" do not.
    EXPECT_FALSE(GetAttrBool(e, "l"));
    EXPECT_TRUE(GetAttrBool(e, "one"));
    EXPECT_FALSE(GetAttrBool(e, "two"));
    EXPECT_FALSE(GetAttrBool(e, "missing"));
    EXPECT_EQ(GetAttrAlignment(e, "one"), TZelAlignment::Center);
    EXPECT_EQ(GetAttrAlignment(e, "two"), TZelAlignment::Right);
    // Alignment and layout share the numbering 1 for the centre and 2 for the far side. The value
    // 3 here and an absent layout below fall back to the near side, Left or Top.
    EXPECT_EQ(GetAttrAlignment(e, "three"), TZelAlignment::Left);
    EXPECT_EQ(GetAttrLayout(e, "one"), TZelLayout::Center);
    EXPECT_EQ(GetAttrLayout(e, "two"), TZelLayout::Bottom);
    EXPECT_EQ(GetAttrLayout(e, "missing"), TZelLayout::Top);
    // The styles follow the rule of GetAttrBool, so the digit 1 switches bold on here, unlike in
    // ReadFont.
    EXPECT_EQ(GetAttrFontStyles(e), TZelFontStyles(TZelFontStyle::Bold | TZelFontStyle::Italic));
}

TEST(ZelTextUtils, ReadFontTakesOnlyExactTrueAndInstalledNames)
{
    auto doc = parse(R"(<Font Name="DejaVu Serif" Color="255" Size="14" Bold="1" Italic="True"
                             Underline="true" StrikeOut="True"/>)");
    QFont font(QStringLiteral("Liberation Sans"));
    // Bold is set beforehand so that the later check proves it was cleared; with a font that
    // started upright, ignoring the attribute would pass as well. The colour starts at -1 for the
    // same reason.
    font.setBold(true);
    int color = -1;
    ReadFont(doc.child("Font"), font, color);
    // The family is checked only where the font is installed, since another name leads to the
    // default family.
    if (QFontDatabase::families().contains(QStringLiteral("DejaVu Serif")))
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(color, 255);
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_FALSE(font.bold());  // the digit 1 does not count here
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    auto unknown = parse(R"(<Font Name="No Such Font 123"/>)");
    // The font still carries size 14 and italic from the first call. The checks show that
    // attributes absent from the element go back to the application's default size, colour 0 and
    // no italic, and do not keep their old values.
    ReadFont(unknown.child("Font"), font, color);
    EXPECT_EQ(font.family(), QFont().family());
    EXPECT_EQ(font.pointSize(), QFont().pointSize());
    EXPECT_EQ(color, 0);
    EXPECT_FALSE(font.italic());
}

TEST(ZelTextUtils, FindElementDoesNotSearchChildren)
{
    auto doc = parse("<Blank><Page/><Section Name='a'/><Section Name='b'/></Blank>");
    pugi::xml_node found;
    const pugi::xml_node blank = doc.child("Blank");
    // A null start node makes the search begin with the document's own children.
    EXPECT_TRUE(FindElement(doc, pugi::xml_node(), "Blank", found));
    EXPECT_EQ(found, blank);
    // The search takes in the start node itself and goes on to its siblings. It does not go down a
    // level, which is why Page is not found from the same start.
    EXPECT_TRUE(FindElement(doc, blank, "Blank", found));
    EXPECT_FALSE(FindElement(doc, blank, "Page", found));
    // A failed search also clears the output node, so a handle from an earlier success cannot be
    // mistaken for a new one.
    EXPECT_FALSE(found);
    EXPECT_FALSE(FindElement(doc, pugi::xml_node(), "Page", found));

    pugi::xml_node child;
    EXPECT_TRUE(FindChildElement(doc, blank, "Section", child));
    // Two children carry the name Section, and the first in document order is returned.
    EXPECT_STREQ(child.attribute("Name").value(), "a");
    EXPECT_FALSE(FindChildElement(doc, blank, "section", child));  // case matters
    EXPECT_FALSE(child);
    // A null parent stands for the document, so its top element can be looked up the same way.
    EXPECT_TRUE(FindChildElement(doc, pugi::xml_node(), "Blank", child));

    // The given node is tested before its siblings, so a loop over equal names has to pass the
    // next sibling or it would find the same node again.
    EXPECT_EQ(FindSiblingElement(blank.first_child(), "Page"), blank.first_child());
    EXPECT_STREQ(FindSiblingElement(blank.first_child(), "Section").attribute("Name").value(), "a");
    EXPECT_FALSE(FindSiblingElement(blank.first_child(), "Field"));
}
