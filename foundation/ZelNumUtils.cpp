/*
 * Checks and converts number texts. NormalizeNumber is the lenient base: IsNumber reports its
 * verdict, and StrToFloatDef passes its result on to the stricter TryStrToFloatDot. TryStrToInt
 * and IsInteger parse by themselves. The two Try functions write their output only on success.
 */
#include "foundation/ZelNumUtils.h"

#include "foundation/ZelTextUtils.h"

#include <QLocale>

namespace {
// QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
}

bool NormalizeNumber(QString &text)
{
    text = Trim(text);
    if (text.isEmpty() || text == u"-")
        text = QStringLiteral("0");
    // Counted by code points: a character outside the basic plane is one character, one ".".
    QString copy;
    copy.reserve(text.size());
    int replaced = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'-' || isDigit(c)) {
            copy.append(c);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        copy.append(u'.');
        ++replaced;
    }
    // "1,5" needs one replacement and becomes "1.5"; "1 000,5" needs two and is refused.
    if (replaced >= 2)
        return false;
    text = copy;
    return true;
}

bool IsNumber(const QString &text)
{
    // Works on a copy, so the caller's text stays as typed. An empty text passes, since it becomes
    // "0".
    QString copy = Trim(text.toUpper());
    return NormalizeNumber(copy);
}

// There is no range check: "99999999999" passes here, but TryStrToInt refuses it.
bool IsInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (start == text.size())
        return false;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    return true;
}

double StrToFloatDef(const QString &text, double defaultValue)
{
    QString copy = text;
    if (!NormalizeNumber(copy))
        return defaultValue;
    double value = 0;
    // A normalised text may still be no number: "1-2" passes NormalizeNumber and gives the default
    // here.
    return TryStrToFloatDot(copy, value) ? value : defaultValue;
}

bool TryStrToFloatDot(const QString &text, double &value)
{
    QLocale c = QLocale::c();
    // Without this option "1,234" would be read as 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = c.toDouble(text, &ok);
    if (ok)
        value = parsed;
    return ok;
}

bool TryStrToInt(const QString &text, int &value)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return false;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so magnitude stays within 32 bits and the next step cannot
        // overflow its 64.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 16) {
        const auto bits = static_cast<quint32>(magnitude);
        // Hexadecimal digits are taken as a bit pattern, and a sign negates it modulo 4294967296:
        // "$FFFFFFFF" and "-$1" both give -1.
        value = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    // The negative range reaches one further: "-2147483648" fits, "2147483648" does not.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return false;
    value = negative ? static_cast<int>(-static_cast<qint64>(magnitude)) : static_cast<int>(magnitude);
    return true;
}
