/*
 * Converts between the tagged variants that plug-ins exchange with the program and plain C++ and
 * Qt values. A ZelArg function reads an argument: checked refuses a null pointer, then the type
 * tag selects the conversion, with toInt64 as the common route to whole numbers and booleans. A
 * ZelPut function writes an answer once checkOut has refused a null result. Failures are raised as
 * TZelException, so callers need a guard around these calls; nothing is kept between calls.
 */
#include "plugins/ZelOrvaAbi.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void conversionError(const QString &from, const char *to)
{
    throw TZelException(QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(from, QLatin1String(to)));
}

QString typeName(const TZelVariant &v)
{
    switch (v.Type) {
    case zvEmpty: return QStringLiteral("Empty");
    case zvBoolean: return QStringLiteral("Boolean");
    case zvInt32: return QStringLiteral("Integer");
    case zvInt64: return QStringLiteral("Int64");
    case zvDouble: return QStringLiteral("Double");
    case zvText: return QStringLiteral("String");
    case zvDate: return QStringLiteral("Date");
    default: return QStringLiteral("Unknown");
    }
}

const TZelVariant &checked(const TZelVariant *value)
{
    if (!value)
        throw TZelException(QStringLiteral("Invalid pointer"));
    return *value;
}

// Numbers are read and written with "." whatever the user's settings.
int64_t textToInt64(const QString &text, const char *to)
{
    // The whole-number reading comes first so that long integers keep every digit:
    // "9007199254740993" would end in 2 if it went through a double.
    bool ok = false;
    const qlonglong n = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (ok)
        return n;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    // The limit lies just under 2^63 (about 9.22e18), so the cast cannot overflow. Halves go to
    // the even neighbour in the default rounding mode: "2.5" gives 2, "3.5" gives 4. Blank text
    // fails both readings and raises, while an empty variant counts as 0.
    if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
        return static_cast<int64_t>(std::nearbyint(d));
    conversionError(QStringLiteral("String"), to);
}

int64_t toInt64(const TZelVariant &v, const char *to)
{
    switch (v.Type) {
    case zvEmpty: return 0;
    case zvBoolean: return v.Boolean ? 1 : 0;
    case zvInt32: return v.Int32;
    case zvInt64: return v.Int64;
    case zvDouble:
    // A date keeps its value in the Double field too, so it is rounded like any other fraction.
    case zvDate:
        if (std::isfinite(v.Double) && std::fabs(v.Double) < 9.2e18)
            return static_cast<int64_t>(std::nearbyint(v.Double));
        break;
    case zvText: return textToInt64(ZelTextToQString(v.Text), to);
    default: break;
    }
    conversionError(typeName(v), to);
}

void checkOut(const void *result)
{
    if (!result)
        throw TZelException(QStringLiteral("Invalid pointer"));
}

} // namespace

QString ZelArgText(const TZelVariant *value)
{
    const TZelVariant &v = checked(value);
    switch (v.Type) {
    case zvEmpty: return QString();
    case zvBoolean: return v.Boolean ? QStringLiteral("True") : QStringLiteral("False");
    case zvInt32: return QString::number(v.Int32);
    case zvInt64: return QString::number(v.Int64);
    case zvDouble: return ZelFloatText(v.Double);
    case zvText: return ZelTextToQString(v.Text);
    case zvDate: return ZelVariantToQVariant(v).toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default: conversionError(typeName(v), "String");
    }
}

int32_t ZelArgInt(const TZelVariant *value)
{
    const int64_t n = toInt64(checked(value), "Integer");
    // Compared in 64 bits before narrowing: 2147483648 raises here instead of wrapping to a
    // negative number.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw TZelException(QStringLiteral("Integer overflow: %1").arg(n));
    return static_cast<int32_t>(n);
}

int64_t ZelArgInt64(const TZelVariant *value)
{
    return toInt64(checked(value), "Int64");
}

bool ZelArgBool(const TZelVariant *value)
{
    const TZelVariant &v = checked(value);
    if (v.Type == zvText) {
        const QString text = ZelTextToQString(v.Text).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Other text must be a number and is rounded first: "2" is true, "0.4" becomes 0 and so
        // false, "yes" raises.
        return textToInt64(text, "Boolean") != 0;
    }
    return toInt64(v, "Boolean") != 0;
}

void ZelPutText(TZelVariant *result, const QString &value)
{
    // Checked before the assignment, which would otherwise write through a null pointer.
    checkOut(result);
    *result = ZelVariantText(value);
}

void ZelPutInt(TZelVariant *result, int32_t value)
{
    checkOut(result);
    *result = ZelVariantInt32(value);
}

void ZelPutInt64(TZelVariant *result, int64_t value)
{
    checkOut(result);
    *result = ZelVariantInt64(value);
}

void ZelPutBool(TZelVariant *result, bool value)
{
    checkOut(result);
    *result = ZelVariantBool(value);
}

QString ZelFloatText(double value)
{
    // Fifteen significant digits in the general form; an exponent as "E", its sign only when
    // negative, without leading zeros ("1E-7", "1.5E20").
    QString text = QLocale::c().toString(value, 'g', 15);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    QString exponent = text.mid(e + 1);
    QString sign;
    if (exponent.startsWith(u'-'))
        sign = QStringLiteral("-");
    if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
        exponent.remove(0, 1);
    // The last digit is kept even if it is a zero. For 2.5e-9 the exponent "-09" has lost its sign
    // by now, "09" shrinks to "9", and the result is "2.5E-9".
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return text.left(e) + u'E' + sign + exponent;
}
