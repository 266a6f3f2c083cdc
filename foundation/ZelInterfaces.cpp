/*
 * Converts between Qt values and the plain structs that cross the library boundary. Outgoing texts
 * and bytes are either copied, with a dispose function stored beside the data, or borrowed with
 * none, which lets the clearing functions treat both alike. Incoming arguments pass a null check
 * and then a switch on their type tag; a value that has no conversion raises TZelException, for
 * the caller's guard to turn into a result code. Whole numbers and Booleans share one 64-bit
 * conversion, whose result is then narrowed or compared with zero.
 */
#include "foundation/ZelInterfaces.h"

#include "foundation/ZelDateTime.h"
#include "foundation/ZelException.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

QString ZelGuidToString(const TZelGUID &guid)
{
    QString text = QStringLiteral("{%1-%2-%3-").arg(guid.Data1, 8, 16, QLatin1Char('0'))
                       .arg(guid.Data2, 4, 16, QLatin1Char('0'))
                       .arg(guid.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // The first two bytes of Data4 form the fourth group and the other six the fifth, so the
        // dash goes before byte 2.
        if (i == 2)
            text += u'-';
        text += QStringLiteral("%1").arg(guid.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return (text + u'}').toUpper();
}

bool ZelGuidFromString(const QString &text, TZelGUID &guid)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\{([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\\}$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    // Groups four and five joined give 16 hex digits, two for each byte of Data4: byte 2 is read
    // from position 4, the start of the fifth group. The guid is written only after a match, so a
    // refused text leaves it as it was.
    const QString tail = m.captured(4) + m.captured(5);
    guid.Data1 = m.captured(1).toUInt(nullptr, 16);
    guid.Data2 = static_cast<uint16_t>(m.captured(2).toUInt(nullptr, 16));
    guid.Data3 = static_cast<uint16_t>(m.captured(3).toUInt(nullptr, 16));
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(tail.mid(2 * i, 2).toUInt(nullptr, 16));
    return true;
}

namespace {
// Frees what ZelTextFrom allocated, hence the array form of delete. Resetting the struct also
// drops its Dispose pointer, so clearing the same struct twice frees once.
void ZEL_STDCALL disposeText(TZelText *text)
{
    if (!text)
        return;
    delete[] text->Data;
    *text = ZelTextEmpty();
}
}

TZelText ZelTextEmpty() noexcept
{
    return TZelText{nullptr, 0, nullptr};
}

TZelText ZelTextFrom(const QString &text)
{
    if (text.isEmpty())
        return ZelTextEmpty();
    // One unit more than the length holds the closing zero; Length doesn't count it, so "abc"
    // takes four units and reports 3.
    auto *data = new char16_t[text.size() + 1];
    std::memcpy(data, text.utf16(), sizeof(char16_t) * text.size());
    data[text.size()] = 0;
    return TZelText{data, static_cast<int32_t>(text.size()), disposeText};
}

TZelText ZelTextBorrow(const QString &text) noexcept
{
    if (text.isEmpty())
        return ZelTextEmpty();
    // The cast only satisfies the struct's field type; the characters still belong to the QString
    // and must not be written. Without a Dispose function, ZelTextClear just forgets the pointer.
    return TZelText{const_cast<char16_t *>(reinterpret_cast<const char16_t *>(text.utf16())),
                    static_cast<int32_t>(text.size()), nullptr};
}

QString ZelTextToQString(const TZelText &text)
{
    if (!text.Data || text.Length <= 0)
        return QString();
    return QString::fromUtf16(text.Data, text.Length);
}

void ZelTextClear(TZelText &text) noexcept
{
    // The text may come from another library with its own heap, so it is freed through the
    // function it carries, never by a delete here. The reset below doesn't rely on that function
    // having emptied the struct.
    if (text.Dispose)
        text.Dispose(&text);
    text = ZelTextEmpty();
}

namespace {
TZelVariant typed(int32_t type) noexcept
{
    TZelVariant v;
    // Zeroing the whole struct leaves null pointers and a null Dispose in text and bytes, so a
    // variant given only a type can be read and cleared.
    std::memset(&v, 0, sizeof v);
    v.Type = type;
    return v;
}

// T is deduced from the member pointer alone: type_identity_t keeps value out of the deduction, so
// the plain int from ZelVariantBool converts to the field's type instead of competing with it.
template <typename T> TZelVariant typedWith(int32_t type, T TZelVariant::*field, std::type_identity_t<T> value) noexcept
{
    TZelVariant v = typed(type);
    v.*field = value;
    return v;
}
}

TZelVariant ZelVariantEmpty() noexcept
{
    return typed(zvEmpty);
}

TZelVariant ZelVariantBool(bool value) noexcept
{
    return typedWith(zvBoolean, &TZelVariant::Boolean, value ? 1 : 0);
}

TZelVariant ZelVariantInt32(int32_t value) noexcept
{
    return typedWith(zvInt32, &TZelVariant::Int32, value);
}

TZelVariant ZelVariantInt64(int64_t value) noexcept
{
    return typedWith(zvInt64, &TZelVariant::Int64, value);
}

TZelVariant ZelVariantDouble(double value) noexcept
{
    return typedWith(zvDouble, &TZelVariant::Double, value);
}

TZelVariant ZelVariantDate(double value) noexcept
{
    return typedWith(zvDate, &TZelVariant::Date, value);
}

// The variant owns the copy, but assigning variants copies just the pointers. Clear one of such
// copies only, or the same memory is freed twice.
TZelVariant ZelVariantText(const QString &value)
{
    return typedWith(zvText, &TZelVariant::Text, ZelTextFrom(value));
}

namespace {
void ZEL_STDCALL disposeBytes(TZelBytes *bytes)
{
    if (!bytes)
        return;
    delete[] bytes->Data;
    *bytes = TZelBytes{nullptr, 0, nullptr};
}
}

TZelVariant ZelVariantBytes(const QByteArray &value)
{
    TZelVariant v = typed(zvBytes);
    // An empty array stays of type zvBytes with null data and length 0, so a receiver can still
    // tell it from an empty variant.
    if (!value.isEmpty()) {
        auto *data = new uint8_t[value.size()];
        std::memcpy(data, value.constData(), value.size());
        v.Bytes = TZelBytes{data, static_cast<int32_t>(value.size()), disposeBytes};
    }
    return v;
}

TZelVariant ZelVariantBytesBorrow(const QByteArray &value) noexcept
{
    TZelVariant v = typed(zvBytes);
    if (!value.isEmpty())
        v.Bytes = TZelBytes{reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())),
                            static_cast<int32_t>(value.size()), nullptr};
    return v;
}

QByteArray ZelBytesToQByteArray(const TZelBytes &bytes)
{
    if (!bytes.Data || bytes.Length <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(bytes.Data), bytes.Length);
}

void ZelVariantClear(TZelVariant &value) noexcept
{
    // The type tag decides which field owns memory, so it must not be changed before clearing.
    // Borrowed bytes have no Dispose and are simply dropped.
    if (value.Type == zvText)
        ZelTextClear(value.Text);
    else if (value.Type == zvBytes && value.Bytes.Dispose)
        value.Bytes.Dispose(&value.Bytes);
    value = ZelVariantEmpty();
}

QVariant ZelVariantToQVariant(const TZelVariant &value)
{
    switch (value.Type) {
    case zvBoolean: return QVariant(value.Boolean != 0);
    case zvInt32: return QVariant(value.Int32);
    case zvInt64: return QVariant(static_cast<qlonglong>(value.Int64));
    case zvDouble: return QVariant(value.Double);
    case zvText: return QVariant(ZelTextToQString(value.Text));
    case zvDate: return QVariant(ZelDateTimeToQDateTime(value.Date));
    case zvBytes: return QVariant(ZelBytesToQByteArray(value.Bytes));
    default: return QVariant();
    }
}

TZelVariant ZelVariantFromQVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return ZelVariantEmpty();
    switch (value.typeId()) {
    case QMetaType::Bool: return ZelVariantBool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return ZelVariantInt32(value.toInt());
    // Unsigned 32-bit values go to Int64 because those above 2147483647 don't fit Int32.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long: return ZelVariantInt64(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // Values above INT64_MAX would turn negative as Int64, so they become a Double, at the
        // cost of exact digits: 18446744073709551615 is then about 1.8446744073709552E19.
        return u <= qulonglong(INT64_MAX) ? ZelVariantInt64(static_cast<int64_t>(u)) : ZelVariantDouble(double(u));
    }
    case QMetaType::Double:
    case QMetaType::Float: return ZelVariantDouble(value.toDouble());
    case QMetaType::QDateTime: return ZelVariantDate(ZelQDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QDate: return ZelVariantDate(ZelQDateTimeToDateTime(value.toDate().startOfDay()));
    default:
        // A QByteArray also converts to QString and so leaves here as text; bytes that must stay
        // bytes go through ZelVariantBytes.
        if (value.canConvert<QString>())
            return ZelVariantText(value.toString());
        return ZelVariantEmpty();
    }
}

// Rethrowing is the way to get back the type of a stored exception. The pointer must hold one, as
// it does inside a catch block.
QString ZelGuardMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return ZelExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ZelThrowInvalidPointer()
{
    throw TZelException(QStringLiteral("Invalid pointer"));
}

namespace {

// Marked noreturn so that the conversions below can end in this call without returning a value.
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
    case zvBytes: return QStringLiteral("Bytes");
    default: return QStringLiteral("Unknown");
    }
}

const TZelVariant &checked(const TZelVariant *value)
{
    if (!value)
        ZelThrowInvalidPointer();
    return *value;
}

// Numbers are read and written with "." whatever the user's settings.
int64_t textToInt64(const QString &text, const char *to)
{
    bool ok = false;
    // The integer reading comes first because a double can't hold every 64-bit value:
    // "9007199254740993" would lose its last digit. Texts such as "2.6" or "1E3" fail here and are
    // read as doubles below.
    const qlonglong n = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (ok)
        return n;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    // The bound lies just under 2^63, about 9.223e18, so the cast can't overflow. With the default
    // rounding mode halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4. An empty
    // text fails both readings and raises, unlike an empty variant, which counts as 0.
    if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
        return static_cast<int64_t>(std::nearbyint(d));
    conversionError(QStringLiteral("String"), to);
}

// The argument "to" serves only the error message, naming the type the caller asked for. Bytes,
// unknown types and numbers that are not finite or too large reach the final error.
int64_t toInt64(const TZelVariant &v, const char *to)
{
    switch (v.Type) {
    case zvEmpty: return 0;
    case zvBoolean: return v.Boolean ? 1 : 0;
    case zvInt32: return v.Int32;
    case zvInt64: return v.Int64;
    case zvDouble:
    case zvDate:
        if (std::isfinite(v.Double) && std::fabs(v.Double) < 9.2e18)
            return static_cast<int64_t>(std::nearbyint(v.Double));
        break;
    case zvText: return textToInt64(ZelTextToQString(v.Text), to);
    default: break;
    }
    conversionError(typeName(v), to);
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
    // Bytes and unknown types have no text form and raise.
    default: conversionError(typeName(v), "String");
    }
}

int32_t ZelArgInt(const TZelVariant *value)
{
    const int64_t n = toInt64(checked(value), "Integer");
    // The conversion runs in 64 bits so that an excess is noticed rather than cut off: 3000000000
    // raises with that number in the message.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw TZelException(QStringLiteral("Integer overflow: %1").arg(n));
    return static_cast<int32_t>(n);
}

int64_t ZelArgInt64(const TZelVariant *value)
{
    return toInt64(checked(value), "Int64");
}

double ZelArgDouble(const TZelVariant *value)
{
    const TZelVariant &v = checked(value);
    switch (v.Type) {
    case zvEmpty: return 0.0;
    case zvBoolean: return v.Boolean ? 1.0 : 0.0;
    case zvInt32: return v.Int32;
    case zvInt64: return double(v.Int64);
    case zvDouble:
        // Infinity and NaN leave the switch and raise, so callers can count on a finite result;
        // the text case below keeps the same rule.
        if (std::isfinite(v.Double))
            return v.Double;
        break;
    case zvText: {
        bool ok = false;
        const double d = QLocale::c().toDouble(ZelTextToQString(v.Text).trimmed(), &ok);
        if (ok && std::isfinite(d))
            return d;
        conversionError(QStringLiteral("String"), "Double");
    }
    default: break;
    }
    conversionError(typeName(v), "Double");
}

bool ZelArgBool(const TZelVariant *value)
{
    const TZelVariant &v = checked(value);
    // The words are tried first, in any letter case, because the number reading would refuse them.
    // Other texts count as whole numbers after rounding: "2" is true, while "0" and "0.4" are
    // false.
    if (v.Type == zvText) {
        const QString text = ZelTextToQString(v.Text).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return textToInt64(text, "Boolean") != 0;
    }
    return toInt64(v, "Boolean") != 0;
}

// Returns a deep copy, so the result stays valid after the caller frees its variant. Texts are
// refused rather than encoded.
QByteArray ZelArgBytes(const TZelVariant *value)
{
    const TZelVariant &v = checked(value);
    if (v.Type == zvEmpty)
        return QByteArray();
    if (v.Type == zvBytes)
        return ZelBytesToQByteArray(v.Bytes);
    conversionError(typeName(v), "Bytes");
}

QString ZelFloatText(double value)
{
    // Fifteen significant digits in the general form; an exponent as "E", its sign only when
    // negative, without leading zeros ("1E-7", "1.5E20").
    QString text = QLocale::c().toString(value, 'g', 15);
    // Plain numbers have no exponent and return unchanged, as do "inf" and "nan".
    const int e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    QString exponent = text.mid(e + 1);
    QString sign;
    if (exponent.startsWith(u'-'))
        sign = QStringLiteral("-");
    if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
        exponent.remove(0, 1);
    // The last digit is kept even if it is zero. For 1e-07 the sign is set aside, "07" shrinks to
    // "7" and the result is "1E-7"; for 1.5e+20 the plus is dropped, giving "1.5E20".
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return text.left(e) + u'E' + sign + exponent;
}

// Overwrites the target without freeing what it held, so a caller that reuses a variant must clear
// it first. The new text is an owned copy that the receiver releases with ZelVariantClear.
void ZelPutText(TZelVariant *result, const QString &value)
{
    *ZelCheckedOut(result) = ZelVariantText(value);
}

void ZelPutInt(TZelVariant *result, int32_t value)
{
    *ZelCheckedOut(result) = ZelVariantInt32(value);
}

void ZelPutInt64(TZelVariant *result, int64_t value)
{
    *ZelCheckedOut(result) = ZelVariantInt64(value);
}

void ZelPutDouble(TZelVariant *result, double value)
{
    *ZelCheckedOut(result) = ZelVariantDouble(value);
}

void ZelPutBool(TZelVariant *result, bool value)
{
    *ZelCheckedOut(result) = ZelVariantBool(value);
}

// As with texts, the receiver owns the copy. An empty array is handed out as zvBytes without data,
// which ZelArgBytes reads back as an empty array.
void ZelPutBytes(TZelVariant *result, const QByteArray &value)
{
    *ZelCheckedOut(result) = ZelVariantBytes(value);
}
