/*
 * Cleans and formats text, places the lines of rotated text and reads typed values from XML,
 * keeping no state between calls. CalcTextLinePos folds the angle into one of eight sectors of 45
 * degrees, gathers measures, sines and cosines in a TZelLinePlacement and lets that sector's
 * method calculate the point. The attribute readers build on one another: GetAttrStr decodes,
 * GetAttrInt parses that text, and the alignment, layout and font readers map the outcome, falling
 * back to defaults for missing or unknown values.
 */
#include "foundation/ZelTextUtils.h"

#include "foundation/ZelMath.h"
#include "foundation/ZelNumUtils.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStringDecoder>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool isTrimmed(QChar c)
{
    return c.unicode() <= u' ';
}

// Fifteen significant digits, as the stored numbers were written.
constexpr int kPrecision = 15;
}

QString ZelFromUtf8(QByteArrayView bytes)
{
    // Only text with a leading mark needs the decoder: ConvertInitialBom makes it deliver the mark
    // as U+FEFF instead of swallowing it.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    // Stateless: a sequence cut at the end becomes a replacement character, as fromUtf8 makes it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QString Trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QString NormalizeSpaces(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        // Code 0 is left as it is. The change comes before the test for runs, so "a", tab, line
        // feed, "b" gives "a b".
        if (c.unicode() >= 1 && c.unicode() <= 31)
            c = u' ';
        if (c == u' ' && result.endsWith(u' '))
            continue;
        result.append(c);
    }
    // Trim is no substitute here: it would also take characters of code 0 off the ends, which this
    // function keeps.
    qsizetype first = 0;
    qsizetype last = result.size();
    while (first < last && result[first] == u' ')
        ++first;
    while (last > first && result[last - 1] == u' ')
        --last;
    return result.mid(first, last - first);
}

QString QuoteApostrophes(const QString &text)
{
    QString result = text;
    return result.replace(u'\'', QStringLiteral("''"));
}

// Works on the digits and the power of ten that printf delivers and sets the separator itself. For
// 1234.5 the buffer holds "1.23450000000000e+03", the digits shrink to "12345", exponent becomes
// 4, and the point goes after the fourth digit.
QString FloatToStrDot(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Catches negative zero too, which would otherwise come out as "-0".
    if (value == 0)
        return QStringLiteral("0");

    // d.dddddddddddddde[+-]x: the digits and the power of ten of the first one.
    char buffer[64];
    // One digit stands before the separator, so kPrecision - 1 after it make fifteen in all.
    std::snprintf(buffer, sizeof buffer, "%.*e", kPrecision - 1, value);
    const char *p = buffer;
    QString sign;
    if (*p == '-') {
        sign = QStringLiteral("-");
        ++p;
    }
    // The separator printf writes is the C locale's ("," under a German one): keep digits only.
    QString digits;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits.append(QLatin1Char(*p));
    }
    const int power = *p == 'e' ? std::atoi(p + 1) : 0;
    // The last digit left is never removed, since the branches below need at least one.
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    // The general format: fixed while the integral digits fit the precision and the number is
    // not below 0.0001, else scientific with a bare exponent ("1E-5", "1.5E20").
    const int exponent = power + 1;
    // exponent is the number of integral digits. 1E14 has 15 and is written out, 1E15 has 16 and
    // turns scientific; 0.0001 gives -3 and stays fixed, 0.00001 gives -4 and becomes "1E-5".
    if (exponent > kPrecision || exponent < -3) {
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += u'.' + digits.mid(1);
        return sign + mantissa + u'E' + QString::number(power);
    }
    // For 0.05 the power is -2 and exponent -1, so one zero goes between "0." and the digit 5.
    if (exponent <= 0)
        return sign + QStringLiteral("0.") + QString(-exponent, u'0') + digits;
    // Puts back the zeros chopped above: 1200 has the digits "12" and exponent 4, so two zeros
    // follow.
    if (exponent >= digits.size())
        return sign + digits + QString(exponent - digits.size(), u'0');
    return sign + digits.left(exponent) + u'.' + digits.mid(exponent);
}

// Works on bytes, not characters, so the result can be longer than the text: "1,5" becomes "1.5",
// but a letter of two UTF-8 bytes becomes two dots. Whether char is signed does not matter, as
// bytes above 127 fall outside the digits either way.
QString DotDecimalText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    for (char &b : bytes) {
        if (b != '-' && (b < '0' || b > '9'))
            b = '.';
    }
    return QString::fromLatin1(bytes);
}

int TextWidthGost(const QFont &font, const QFontMetrics &metrics, const QString &text)
{
    if (text.isEmpty())
        return 0;
    int width = metrics.horizontalAdvance(text);
    // The constant is 75 degrees in radians. At a height of 20 the lean is about 5.18 before
    // rounding. It is added once for the whole text, not for each character, so widths of pieces
    // must not be summed.
    if (font.italic() && font.family().toUpper().startsWith(QStringLiteral("GOST TYPE")))
        width += RoundHalfEven(metrics.height() * std::cos(1.3089969389957472));
    return width;
}

int TextWidthGost(const QPainter &canvas, const QString &text)
{
    return TextWidthGost(canvas.font(), canvas.fontMetrics(), text);
}

QString CutText(const QString &text, int maxLength, bool trim)
{
    // Trimmed before counting, so leading blanks do not use up the length.
    QString result = trim ? Trim(text) : text;
    // Counted by code points, so a character outside the basic plane is never cut in half.
    const qsizetype limit = std::max(0, maxLength);
    qsizetype units = 0;
    // points counts characters and units the UTF-16 units they take: a surrogate pair advances by
    // two, a lone surrogate by one. A negative maxLength was raised to 0, so nothing is kept.
    for (qsizetype points = 0; points < limit && units < result.size(); ++points)
        units += result[units].isHighSurrogate() && units + 1 < result.size() && result[units + 1].isLowSurrogate() ? 2 : 1;
    if (units < result.size()) {
        result.truncate(units);
        // The cut can bare a blank: "ab cd" cut to 3 is "ab " and ends as "ab".
        if (trim)
            result = Trim(result);
    }
    return result;
}

namespace {

// Where a line of a turned text block starts, by the sector of 45 degrees the angle falls in:
// the box, the line and the widest line with the sines and cosines every sector uses.
struct TZelLinePlacement
{
    // W and H are the box, w and h the line, M the widest line, i the line's index from 0 and n
    // the number of lines; doubles, so that the formulas round only once at their end.
    double W, H, w, h, M, i, n;
    // Integer copies for edges that need no rounding; hi is the line height times the index.
    int boxWidth, boxHeight, hi;
    // In radians: a is the whole angle, b the part of it beyond the start of the sector, q what b
    // lacks to 45 degrees.
    double a, b, q;
    // The second letter names the angle, with d = a - 90 degrees. Hence sd is -cos a and cd is sin
    // a, which lets differently written formulas be compared.
    double sa, ca, sb, cb, sd, cd, sq;
    // With neither left nor right the line is centred across, with neither top nor bottom it is
    // centred down the box.
    bool left, right, top, bottom;
    double mid; // (M - w) * k + w: where the line stands inside the widest one

    static constexpr double deg = M_PI / 180.0;
    static int R(double v) { return RoundHalfEven(v); }
    QPoint sector0() const;
    QPoint sector45() const;
    QPoint sector90() const;
    QPoint sector135() const;
    QPoint sector180() const;
    QPoint sector225() const;
    QPoint sector270() const;
    QPoint sector315() const;
};

// From 0 to below 45 degrees: lines stack downwards by h, and as the text rises to the right, the
// start is moved down by sa * M to keep the widest line's end inside. At angle 0, with W 200, H
// 100, w 60, h 20 and the second of two lines, right and bottom give X = 200 - 60 = 140 and Y =
// 100 - 20 = 80.
QPoint TZelLinePlacement::sector0() const
{
    int X = 0, Y = 0;
    if (left) {
        X = 0;
        Y = top ? R(sa * M + h * i)
            : bottom ? R(h - ca * h + (i - n) * h + H)
                     : R((H - sa * M - h * n) * 0.5 + sa * M + h * i);
    } else if (right) {
        X = R(W - ca * w - cd * h);
        Y = top ? R(sa * w + h * i)
            : bottom ? R(sd * h + h + H - (n - i) * h - (M - w) * sa)
                     : R((H - h * n - sa * M) * 0.5 + h * i + sa * w);
    } else {
        X = top ? R((W - (ca * w + sa * h)) * 0.5) : R((W - ca * M - cd * h) * 0.5 + (M - w) * 0.5 * ca);
        Y = top ? R(sa * M + h * i - (M - w) * 0.5 * sa)
            : bottom ? R(H - (n - i) * h - (M - w) * sa * 0.5 + sd * h + h)
                     : R((H - h * n - sa * M) * 0.5 + h * i + mid * sa);
    }
    return QPoint(X, Y);
}

// From 45 to below 90 degrees: the text climbs steeply, so the lines now stack to the right by h.
// Top layout lines up the ends of the lines, bottom layout their starts. At 60 degrees with M 100,
// w 60, h 20 and index 1, left and top give X = 40 * 0.5 + 20 = 40 and Y = 0.866 * 60, rounded to
// 52.
QPoint TZelLinePlacement::sector45() const
{
    int X = 0, Y = 0;
    if (left) {
        X = top ? R((M - w) * ca + h * i) : bottom ? hi : R((M - w) * 0.5 * ca + h * i);
        Y = top ? R(sa * w) : bottom ? boxHeight - R(ca * h) : R((H - (sa * M + sq * h)) * 0.5 + mid * sa);
    } else if (right) {
        X = top ? R(W - (n - i) * h - ca * w)
            : bottom ? R(W - (n - i) * h - ca * M)
                     : R(W - (n - i) * h - mid * ca);
        Y = top ? R(sa * w) : bottom ? R(sd * h + H) : R((H - sa * M + sd * h) * 0.5 + mid * sa);
    } else {
        X = top ? R((W - (ca * M + h * n)) * 0.5 + h * i + (M - w) * ca)
            : bottom ? R((W - h * n - ca * M) * 0.5 + h * i)
                     : R((W - (ca * M + h * n)) * 0.5 + h * i + (M - w) * 0.5 * ca);
        Y = top ? R(sa * w) : bottom ? R(sd * h + H) : R((H - (sa * M + sq * h)) * 0.5 + mid * sa);
    }
    return QPoint(X, Y);
}

// From 90 to below 135 degrees: ca is zero or negative and the text climbs to the left, so adding
// -ca * M makes room for the widest line at the left edge. sb and sd are both -ca here, so sb * h
// and sd * h are the same offset for the line's own height.
QPoint TZelLinePlacement::sector90() const
{
    int X = 0, Y = 0;
    if (left) {
        X = top ? R(std::abs(ca * M) + h * i + (M - w) * ca)
            : bottom ? R(h * i - ca * M)
                     : R((M - w) * 0.5 * ca + h * i + sb * M);
        Y = top ? R(sa * w + sb * h) : bottom ? boxHeight : R((H - (sa * M + sb * h)) * 0.5 + mid * sa + sb * h);
    } else if (right) {
        X = top ? R(ca * M + W - (n - i) * h - ca * w)
            : bottom ? R(h - cd * h + W - (n - i) * h)
                     : R((M - w) * 0.5 * ca + W - (n - i) * h);
        Y = top ? R(sd * h + sa * w) : bottom ? R(H) : R((H - sa * M - sd * h) * 0.5 + mid * sa + sd * h);
    } else {
        X = top ? R((W - (ca * M + h * n)) * 0.5 + (M - w) * ca + h * i)
            : bottom ? R((ca * M + W - h * n) * 0.5 - ca * M + h * i)
                     : R((W - (ca * M + h * n)) * 0.5 + h * i + (M - w) * 0.5 * ca);
        Y = top ? R(sa * w + sb * h) : bottom ? boxHeight : R((H - sa * M - sd * h) * 0.5 + sd * h + mid * sa);
    }
    return QPoint(X, Y);
}

// From 135 to below 180 degrees: the text is upside down, so the stacking runs the other way, by n
// - i, and the first line stands lowest. At 150 degrees with w 60, h 20 and two lines, left and
// top give Y = 30 + 40 = 70 for the first line and 50 for the second.
QPoint TZelLinePlacement::sector135() const
{
    int X = 0, Y = 0;
    if (left) {
        X = std::abs(R(ca * w));
        Y = top ? R(std::abs(sa * w) + (n - i) * h)
            : bottom ? R(H - h * i - (M - w) * sa)
                     : R((H - (sa * M + h * n)) * 0.5 + std::abs(sa * w) + (n - i) * h);
    } else if (right) {
        X = R(W - cd * h);
        Y = top ? R(sa * M + (n - i) * h)
            : bottom ? boxHeight - hi
                     : R((H - h * n - sa * M) * 0.5 + (n - i) * h + sa * M);
    } else {
        // Both formulas give the same X: b is a - 135 degrees in this sector, so 90 degrees - q is
        // a - 90 degrees and its cosine is cd.
        X = top ? R((ca * M + W - std::cos(90 * deg - q) * h) * 0.5 - mid * ca)
                : R((ca * M + W - cd * h) * 0.5 - mid * ca);
        Y = top ? R(sa * M + (n - i) * h - (M - w) * 0.5 * sa)
            : bottom ? R(H - h * i - (M - w) * 0.5 * sa)
                     : R((H - h * n - sa * M) * 0.5 + (n - i) * h + mid * sa);
    }
    return QPoint(X, Y);
}

// From 180 to below 225 degrees: the text runs to the left and down, so sa and ca are zero or
// negative and sb and cb are their positive counterparts. The first line stays lowest.
QPoint TZelLinePlacement::sector180() const
{
    int X = 0, Y = 0;
    if (left) {
        X = bottom ? R(std::abs(ca * w) + std::abs(sb * h)) : std::abs(R(ca * w - sb * h));
        Y = top ? R((n - i) * h - (h - std::abs(cb * h)) + (M - w) * sb)
            : bottom ? R(H - h * i - sb * M + (M - w) * sb)
                     : R((H - (h * n - sa * M)) * 0.5 + (n - i) * h - (h - std::abs(cb * h)) + (M - w) * sb);
    } else if (right) {
        // The text runs leftwards from its start, so a right-aligned line starts on the box's
        // right edge whatever its width.
        X = boxWidth;
        Y = top ? R((n - i) * h - (h - sd * h))
            : bottom ? R(sa * M + H - h * i)
                     : R((sa * M + H - h * n) * 0.5 + (n - i) * h - (h - sd * h));
    } else {
        X = top ? R((W - cb * M - sb * h) * 0.5 - (mid + sb * h) * ca)
            : bottom ? R((ca * M + W + cd * h) * 0.5 - cd * h - mid * ca)
                     : R((ca * M + W + cd * h) * 0.5 - mid * ca - cd * h);
        Y = top ? R((n - i) * h - (h - cb * h) + (M - w) * 0.5 * sb)
            : bottom ? R(mid * sa + H - h * i)
                     : R((sa * M + H - h * n) * 0.5 + (n - i) * h - (M - w) * 0.5 * sa);
    }
    return QPoint(X, Y);
}

// From 225 to below 270 degrees: the text falls steeply to the left and the lines stack sideways,
// the first one rightmost. sa is negative, so adding sa * w to H lifts the start by the height the
// line covers.
QPoint TZelLinePlacement::sector225() const
{
    int X = 0, Y = 0;
    if (left) {
        X = top ? R(sq * M + (n - i) * h)
            : bottom ? R(std::abs(ca * M) + (n - i) * h - std::abs((M - w) * ca))
                     : R(mid * sq + (n - i) * h);
        // b + 45 degrees is a - 180 degrees here, so this cosine equals sd and the offset agrees
        // with the other alignments. Likewise sq equals -ca above.
        Y = top ? R(std::cos(b + 45 * deg) * h)
            : bottom ? R(H - std::abs(sa * M) + std::abs((M - w) * sa))
                     : R((H - (sd * h + std::abs(sa * M))) * 0.5 + sd * h - (M - w) * 0.5 * sa);
    } else if (right) {
        X = top ? boxWidth - hi : bottom ? R((M - w) * ca + W - h * i) : R((M - w) * 0.5 * ca + W - h * i);
        Y = top ? R(sd * h) : bottom ? R(sa * w + H) : R((sa * M + H - sd * h) * 0.5 + sd * h - (M - w) * 0.5 * sa);
    } else {
        X = top ? R((ca * M + W - h * n) * 0.5 + (n - i) * h - ca * M)
            : bottom ? R((ca * M + W - h * n + ca * h) * 0.5 - ca * h - ca * w + (n - i) * h)
                     : R((ca * M + W - h * n) * 0.5 + (n - i) * h - mid * ca);
        Y = top ? R(sd * h) : bottom ? R(sa * w + H) : R((sa * M + H - sd * h) * 0.5 + sd * h - (M - w) * sa * 0.5);
    }
    return QPoint(X, Y);
}

// From 270 to below 315 degrees: the text falls to the right and the first line is still
// rightmost. Top layout can start at 0, as nothing of the line rises above its start. At 270
// degrees, left and top with h 20 and two lines give X = 40 for the first line and 20 for the
// second.
QPoint TZelLinePlacement::sector270() const
{
    int X = 0, Y = 0;
    if (left) {
        X = top ? R((n - i) * h - (h - std::abs(cb * h)))
            : bottom ? R((n - i) * h - (h - cb * h) + (M - w) * sb)
                     : R((n - i) * h - (h - std::abs(cb * h)) + (M - w) * 0.5 * ca);
        Y = top ? 0
            : bottom ? R(H - std::abs(sa * w) - sb * h)
                     : R((H - (sd * h + std::abs(sa * M))) * 0.5 + sd * h - (M - w) * 0.5 * sa);
    } else if (right) {
        X = top ? R(W - h * i - ca * M) : bottom ? R(W - h * i - ca * w) : R(W - h * i - mid * ca);
        Y = top ? 0 : bottom ? R(sa * w + H + sd * h) : R((sa * M + H + sd * h) * 0.5 - (M - w) * sa * 0.5);
    } else {
        X = top ? R((W - h * n - ca * M) * 0.5 + (n - i) * h)
            : bottom ? R((W - h * n - ca * M) * 0.5 + (n - i) * h + (M - w) * ca)
                     : R((W - h * n - ca * M) * 0.5 + (n - i) * h + (M - w) * 0.5 * ca);
        // The sine of 90 degrees + a is cos a, which is -sd, so the centred formula matches the
        // one for right alignment.
        Y = top ? 0
            : bottom ? R(sa * w + H + sd * h)
                     : R((sa * M + H - std::sin(90 * deg + a) * h) * 0.5 - (M - w) * sa * 0.5);
    }
    return QPoint(X, Y);
}

// From 315 to below 360 degrees: the text falls gently to the right and the lines stack downwards
// by i again, as in sector0. sa is negative, so -(M - w) * sa moves a shorter right-aligned line
// down to where the widest line has sunk by then.
QPoint TZelLinePlacement::sector315() const
{
    int X = 0, Y = 0;
    if (left) {
        // The three forms have one value, the sine of the angle without its sign times h: cd
        // equals sa, and sq equals -sa in this sector.
        X = top ? std::abs(R(sa * h)) : bottom ? R(std::abs(sq * h)) : std::abs(R(cd * h));
        Y = top ? hi
            : bottom ? R(H - (n - i) * h - std::abs(sa * M))
                     : R((H - (sa * M + h * n)) * 0.5 + sa * M + h * i);
    } else if (right) {
        X = R(W - ca * w);
        Y = top ? R(h * i - (M - w) * sa)
            : bottom ? R(H - (n - i) * h - (M - w) * sa + sa * M)
                     : R((sa * M + H - h * n) * 0.5 - (M - w) * sa + h * i);
    } else {
        X = top ? R((W - ca * M) * 0.5 + (M - w) * 0.5 * ca)
                : R((W - ca * M + cd * h) * 0.5 - cd * h + (M - w) * 0.5 * ca);
        Y = top ? R(h * i - (M - w) * 0.5 * sa)
            : bottom ? R(mid * sa + H - (n - i) * h)
                     : R((sa * M + H - h * n) * 0.5 + h * i - (M - w) * 0.5 * sa);
    }
    return QPoint(X, Y);
}

} // namespace

QPoint CalcTextLinePos(int boxWidth, int boxHeight, int lineWidth, int lineHeight, int maxLineWidth,
                       int lineIndex, int lineCount, TZelAlignment alignment, TZelLayout layout, int angle)
{
    constexpr double deg = TZelLinePlacement::deg;
    // The remainder keeps the sign of the angle, so negative ones are raised by a full turn: -450
    // becomes 3150, which is sector 7, and 3600 becomes 0.
    int tenths = angle % 3600;
    if (tenths < 0)
        tenths += 3600;
    const double a = tenths / 10.0 * deg;
    const int sector = tenths / 450;
    // For 1200 tenths the sector is 2, b is 30 degrees, q 15 and d 30. The sector methods rely on
    // this split, so its bounds and their formulas must change together.
    const double b = (tenths % 450) / 10.0 * deg;
    const double q = 45 * deg - b;
    const double d = a - 90 * deg;
    const double W = boxWidth, H = boxHeight, w = lineWidth, h = lineHeight, M = maxLineWidth;
    // Filled by position: the values must stand in the order in which the struct declares its
    // members. The last one is mid, for example 80 for a widest line of 100 and a line of 60.
    const TZelLinePlacement place{W, H, w, h, M, double(lineIndex), double(lineCount), boxWidth, boxHeight,
                                  lineHeight * lineIndex, a, b, q, std::sin(a), std::cos(a), std::sin(b), std::cos(b),
                                  std::sin(d), std::cos(d), std::sin(q), alignment == TZelAlignment::Left,
                                  alignment == TZelAlignment::Right, layout == TZelLayout::Top,
                                  layout == TZelLayout::Bottom, (M - w) * 0.5 + w};
    switch (sector) {
    case 0: return place.sector0();
    case 1: return place.sector45();
    case 2: return place.sector90();
    case 3: return place.sector135();
    case 4: return place.sector180();
    case 5: return place.sector225();
    case 6: return place.sector270();
    default: return place.sector315();
    }
}

bool FindChildElement(const pugi::xml_node &document, const pugi::xml_node &parent, const char *name,
                      pugi::xml_node &element)
{
    // Emptied first, so a failed search never leaves an old node behind. parent is read only
    // afterwards, so parent and element must be different variables.
    element = pugi::xml_node();
    const pugi::xml_node owner = parent ? parent : document;
    for (pugi::xml_node child = owner.first_child(); child; child = child.next_sibling()) {
        if (std::strcmp(child.name(), name) == 0) {
            element = child;
            return true;
        }
    }
    return false;
}

// The search includes the node itself: to go on to the next match, pass the next sibling of the
// one found, or the same node comes back.
pugi::xml_node FindSiblingElement(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node n = node; n; n = n.next_sibling()) {
        if (std::strcmp(n.name(), name) == 0)
            return n;
    }
    return pugi::xml_node();
}

bool FindElement(const pugi::xml_node &document, const pugi::xml_node &element, const char *name,
                 pugi::xml_node &found)
{
    if (element) {
        found = std::strcmp(element.name(), name) == 0 ? element : pugi::xml_node();
        return bool(found);
    }
    // The null parent makes the search fall back to the document's own children.
    return FindChildElement(document, pugi::xml_node(), name, found);
}

// pugixml returns an empty string for a missing attribute and for a null node, so neither needs a
// test here.
QString GetAttrStr(const pugi::xml_node &element, const char *name)
{
    return ZelFromUtf8(element.attribute(name).value());
}

int GetAttrInt(const pugi::xml_node &element, const char *name)
{
    int value = 0;
    // The explicit 0 does not depend on what a failed conversion leaves in value. Callers cannot
    // tell a stored 0 from a missing attribute.
    return TryStrToInt(GetAttrStr(element, name), value) ? value : 0;
}

bool GetAttrBool(const pugi::xml_node &element, const char *name)
{
    const char *value = element.attribute(name).value();
    return std::strcmp(value, "True") == 0 || std::strcmp(value, "1") == 0;
}

TZelAlignment GetAttrAlignment(const pugi::xml_node &element, const char *name)
{
    // The stored numbers differ from the enum's order, where Right comes before Center, so a cast
    // would swap the two.
    switch (GetAttrInt(element, name)) {
    case 1: return TZelAlignment::Center;
    case 2: return TZelAlignment::Right;
    default: return TZelAlignment::Left;
    }
}

TZelLayout GetAttrLayout(const pugi::xml_node &element, const char *name)
{
    switch (GetAttrInt(element, name)) {
    case 1: return TZelLayout::Center;
    case 2: return TZelLayout::Bottom;
    default: return TZelLayout::Top;
    }
}

// A missing attribute reads as false, so its style is off rather than unchanged.
TZelFontStyles GetAttrFontStyles(const pugi::xml_node &element)
{
    TZelFontStyles styles;
    styles.setFlag(TZelFontStyle::Bold, GetAttrBool(element, "FontBold"));
    styles.setFlag(TZelFontStyle::Italic, GetAttrBool(element, "FontItalic"));
    styles.setFlag(TZelFontStyle::Underline, GetAttrBool(element, "FontUnderline"));
    styles.setFlag(TZelFontStyle::StrikeOut, GetAttrBool(element, "FontStrikeOut"));
    return styles;
}

// Sets all four styles on or off, so those the font had before do not survive; family and size
// stay.
void SetFontStyles(QFont &font, TZelFontStyles styles)
{
    font.setBold(styles.testFlag(TZelFontStyle::Bold));
    font.setItalic(styles.testFlag(TZelFontStyle::Italic));
    font.setUnderline(styles.testFlag(TZelFontStyle::Underline));
    font.setStrikeOut(styles.testFlag(TZelFontStyle::StrikeOut));
}

void ReadFont(const pugi::xml_node &element, QFont &font, int &color)
{
    font = QFont();
    const QString name = GetAttrStr(element, "Name");
    // The name is compared without regard to case. An unknown one is skipped, which leaves the
    // application's default family.
    if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        font.setFamily(name);
    color = GetAttrInt(element, "Color");
    const int size = GetAttrInt(element, "Size");
    // QFont accepts only point sizes above zero, and a missing size arrives here as 0.
    if (size > 0)
        font.setPointSize(size);
    // Stricter than GetAttrBool, which also takes "1"; using that one here would turn on styles
    // that now stay off.
    const auto isTrue = [&](const char *attribute) {
        return std::strcmp(element.attribute(attribute).value(), "True") == 0;
    };
    TZelFontStyles styles;
    styles.setFlag(TZelFontStyle::Bold, isTrue("Bold"));
    styles.setFlag(TZelFontStyle::Italic, isTrue("Italic"));
    styles.setFlag(TZelFontStyle::StrikeOut, isTrue("StrikeOut"));
    styles.setFlag(TZelFontStyle::Underline, isTrue("Underline"));
    SetFontStyles(font, styles);
}
