/*
 * Tests the binary interface layer: identifiers, reference counting, and texts, variants and
 * errors passed through interface methods. TSample implements two interfaces in C++, while
 * TCObject offers one of them as a plain C table, so a changed slot order or calling convention
 * would show. Callers own what they receive: each successful query adds a reference to release,
 * and owned texts and variants are cleared after use. The last tests check conversion between
 * variants and Qt or scalar values.
 */
#include "foundation/ZelException.h"
#include "foundation/ZelInterfaces.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstring>
#include <limits>
#include <optional>

// Interfaces with external linkage, as real ones are: the compiler must not assume it knows
// every implementation.
struct IZelSample : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{085DA0AD-5495-4F80-9756-D38DA126660F}");
    // The declaration order fixes the slot: these two follow the three methods inherited from
    // IZelUnknown, and TCTable repeats that order. Moving or inserting a method breaks callers
    // built against the old table.
    virtual TZelResult ZEL_STDCALL GetValue(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetName(const TZelText *name) noexcept = 0;
};

struct IZelOther : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{F883D614-E6D2-4147-BE42-49579E7C5D79}");
    virtual TZelResult ZEL_STDCALL Fail(TZelText *error) noexcept = 0;
};

namespace {

class TSample : public TZelInterfacedObject<IZelSample, IZelOther>
{
public:
    // The flag belongs to the test and must outlive the object, whose destructor writes to it.
    explicit TSample(bool *destroyed) : m_destroyed(destroyed) {}
    ~TSample() override { *m_destroyed = true; }

    TZelResult ZEL_STDCALL GetValue(TZelVariant *value) noexcept override
    {
        // This lambda returns nothing, which the guard reports as ZEL_S_OK. The text placed in the
        // variant is owned, so the receiver has to clear it.
        return ZelGuardedCall([&] { *value = ZelVariantText(name); });
    }
    TZelResult ZEL_STDCALL SetName(const TZelText *text) noexcept override
    {
        // Here the lambda returns a result code, and the guard passes it on unchanged.
        return ZelGuardedCall([&] {
            if (!text)
                return ZEL_E_POINTER;
            name = ZelTextToQString(*text);
            return ZEL_S_OK;
        });
    }
    TZelResult ZEL_STDCALL Fail(TZelText *error) noexcept override
    {
        // The guard turns the exception into ZEL_E_FAIL and, if error is not null, stores the
        // message there for the caller to clear.
        return ZelGuardedCall([&] { throw TZelException(QStringLiteral("Ошибка модуля")); }, error);
    }

    QString name;

private:
    bool *m_destroyed;
};

// The same object as a library written in plain C lays it out: a pointer to a table of
// function pointers in slot order.
struct TCObject;
// The first three entries are those of IZelUnknown. All have the same size, so a swapped pair
// would still load and only call the wrong function.
struct TCTable
{
    TZelResult(ZEL_STDCALL *QueryInterface)(TCObject *, const TZelGUID *, void **);
    uint32_t(ZEL_STDCALL *AddRef)(TCObject *);
    uint32_t(ZEL_STDCALL *Release)(TCObject *);
    TZelResult(ZEL_STDCALL *GetValue)(TCObject *, TZelVariant *);
    TZelResult(ZEL_STDCALL *SetName)(TCObject *, const TZelText *);
};
struct TCObject
{
    // Has to be the first member: a C++ caller expects the pointer to the method table at the
    // start of the object.
    const TCTable *table;
    uint32_t refs;
    int32_t lastNameLength;
};

// The identifier arrives as a pointer because a C++ reference parameter is passed as an address.
// Success adds a reference for the caller; failure clears the result.
TZelResult ZEL_STDCALL cQuery(TCObject *self, const TZelGUID *iid, void **object)
{
    if (*iid == IZelSample::IID || *iid == IZelUnknown::IID) {
        *object = self;
        ++self->refs;
        return ZEL_S_OK;
    }
    *object = nullptr;
    return ZEL_E_NOINTERFACE;
}
uint32_t ZEL_STDCALL cAddRef(TCObject *self) { return ++self->refs; }
// Only counts: the object is a local variable of the test and must not be freed here.
uint32_t ZEL_STDCALL cRelease(TCObject *self) { return --self->refs; }
TZelResult ZEL_STDCALL cGetValue(TCObject *, TZelVariant *value)
{
    *value = ZelVariantInt64(1LL << 40);
    return ZEL_S_OK;
}
TZelResult ZEL_STDCALL cSetName(TCObject *self, const TZelText *name)
{
    self->lastNameLength = name->Length;
    return ZEL_S_OK;
}
const TCTable cTable = {cQuery, cAddRef, cRelease, cGetValue, cSetName};

// Implemented by no class here, so that a query for it has to fail.
struct IZelMissing : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{11111111-2222-3333-4444-555555555555}");
};
}

TEST(ZelInterfaces, GuidConstantsParseAndPrint)
{
    // Parsed at compile time, which the static_assert below depends on.
    constexpr TZelGUID g = ZelGuid("{085DA0AD-5495-4F80-9756-D38DA126660F}");
    static_assert(g.Data1 == 0x085DA0AD && g.Data2 == 0x5495 && g.Data3 == 0x4F80);
    EXPECT_EQ(g.Data4[0], 0x97);
    EXPECT_EQ(g.Data4[7], 0x0F);
    EXPECT_EQ(ZelGuidToString(g), QString("{085DA0AD-5495-4F80-9756-D38DA126660F}"));
    TZelGUID parsed{};
    // Lower-case digits are accepted when parsing; printing gives upper case.
    ASSERT_TRUE(ZelGuidFromString("{085da0ad-5495-4f80-9756-d38da126660f}", parsed));
    EXPECT_TRUE(parsed == g);
    // Refused in turn: no braces, one digit short, and letters that are not hexadecimal.
    EXPECT_FALSE(ZelGuidFromString("085DA0AD-5495-4F80-9756-D38DA126660F", parsed));
    EXPECT_FALSE(ZelGuidFromString("{085DA0AD-5495-4F80-9756-D38DA126660}", parsed));
    EXPECT_FALSE(ZelGuidFromString("{085DA0AD-5495-4F80-9756-D38DA12666ZZ}", parsed));
    EXPECT_FALSE(g == IZelUnknown::IID);
    // The 16 bytes in memory are the platform's component-model layout.
    unsigned char bytes[16];
    std::memcpy(bytes, &g, 16);
    // The first field is stored with its low byte first, so 0x085DA0AD begins with AD and ends
    // with 08. The eight bytes of Data4 start at offset 8 in written order.
    EXPECT_EQ(bytes[0], 0xAD);
    EXPECT_EQ(bytes[3], 0x08);
    EXPECT_EQ(bytes[8], 0x97);
}

TEST(ZelInterfaces, ObjectCountsReferencesAndFreesItselfAtTheLast)
{
    bool destroyed = false;
    auto *object = new TSample(&destroyed);
    IZelSample *sample = object;
    // A new object starts with a count of 0; this first reference makes it 1.
    EXPECT_EQ(sample->AddRef(), 1u);

    void *found = nullptr;
    EXPECT_EQ(sample->QueryInterface(IZelOther::IID, &found), ZEL_S_OK);
    // Each base has its own address inside the object, so the cast is needed to get the pointer
    // the query returns.
    EXPECT_EQ(found, static_cast<IZelOther *>(object));
    EXPECT_EQ(object->RefCount(), 2u);
    EXPECT_EQ(sample->QueryInterface(IZelUnknown::IID, &found), ZEL_S_OK);
    EXPECT_EQ(object->RefCount(), 3u);
    EXPECT_EQ(sample->QueryInterface(ZelGuid("{7DDD3480-DC8F-48BF-ACBA-F872F5E20FFA}"), &found), ZEL_E_NOINTERFACE);
    // A failed query clears the result, which still held the pointer from the query before, and
    // adds no reference.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(sample->QueryInterface(IZelOther::IID, nullptr), ZEL_E_POINTER);

    // Releasing through another interface of the same object counts on the same counter.
    static_cast<IZelOther *>(object)->Release();
    // The two references gained by queries are given back, 3 to 1, so the object still lives.
    static_cast<IZelOther *>(object)->Release();
    EXPECT_FALSE(destroyed);
    // The object deletes itself in this call; its pointers must not be used afterwards.
    EXPECT_EQ(sample->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(ZelInterfaces, InterfacePtrHoldsAndQueries)
{
    bool destroyed = false;
    {
        TZelInterfacePtr<IZelSample> sample(new TSample(&destroyed));
        {
            TZelInterfacePtr<IZelOther> other = sample.Query<IZelOther>();
            ASSERT_TRUE(other);
            TZelInterfacePtr<IZelSample> copy = sample;
            // One reference each for sample, other and copy. The inner block gives two of them
            // back when it ends.
            EXPECT_EQ(static_cast<TSample *>(sample.get())->RefCount(), 3u);
        }
        EXPECT_EQ(static_cast<TSample *>(sample.get())->RefCount(), 1u);
        EXPECT_FALSE(sample.Query<IZelMissing>());
    }
    EXPECT_TRUE(destroyed);
}

TEST(ZelInterfaces, MethodsKeepTheirSlotsForAPlainCObject)
{
    TCObject c{&cTable, 1, -1};
    // Works only because an interface has no data and a single base, so its object is just the
    // pointer to the method table.
    auto *sample = reinterpret_cast<IZelSample *>(&c);
    EXPECT_EQ(sample->AddRef(), 2u);
    void *found = nullptr;
    EXPECT_EQ(sample->QueryInterface(IZelSample::IID, &found), ZEL_S_OK);
    EXPECT_EQ(found, &c);
    // The count goes from 1 to 2 by AddRef and to 3 by the query, then back to 2.
    EXPECT_EQ(sample->Release(), 2u);
    TZelVariant v = ZelVariantEmpty();
    EXPECT_EQ(sample->GetValue(&v), ZEL_S_OK);
    EXPECT_EQ(v.Type, zvInt64);
    // The value does not fit into 32 bits, so a cut-off result would be noticed.
    EXPECT_EQ(v.Int64, 1LL << 40);
    const QString name = QStringLiteral("Втулка");
    // Borrowing copies nothing: name has to live at least as long as the borrowed text.
    const TZelText borrowed = ZelTextBorrow(name);
    EXPECT_EQ(sample->SetName(&borrowed), ZEL_S_OK);
    EXPECT_EQ(c.lastNameLength, 6);
}

TEST(ZelInterfaces, TextsCrossAsOwnedOrBorrowedUtf16)
{
    bool destroyed = false;
    TZelInterfacePtr<IZelSample> sample(new TSample(&destroyed));
    const QString name = QStringLiteral("Деталь №1 ✓");
    const TZelText in = ZelTextBorrow(name);
    // A null Dispose marks a borrowed text, which the receiver must not free; an owned text
    // carries its own function for that.
    EXPECT_EQ(in.Dispose, nullptr);
    EXPECT_EQ(sample->SetName(&in), ZEL_S_OK);
    EXPECT_EQ(sample->SetName(nullptr), ZEL_E_POINTER);

    TZelVariant out = ZelVariantEmpty();
    EXPECT_EQ(sample->GetValue(&out), ZEL_S_OK);
    ASSERT_EQ(out.Type, zvText);
    EXPECT_NE(out.Text.Dispose, nullptr);
    // A terminating zero follows the characters but is not counted in Length.
    EXPECT_EQ(out.Text.Data[out.Text.Length], 0);
    EXPECT_EQ(ZelTextToQString(out.Text), name);
    ZelVariantClear(out);
    EXPECT_EQ(out.Type, zvEmpty);

    TZelText empty = ZelTextFrom(QString());
    // An empty text has no buffer at all, so Data must not be read; clearing it is still allowed.
    EXPECT_EQ(empty.Data, nullptr);
    EXPECT_EQ(ZelTextToQString(empty), QString());
    ZelTextClear(empty);
}

TEST(ZelInterfaces, NoExceptionCrossesAGuardedCall)
{
    bool destroyed = false;
    TZelInterfacePtr<IZelSample> sample(new TSample(&destroyed));
    TZelInterfacePtr<IZelOther> other = sample.Query<IZelOther>();
    TZelText error = ZelTextEmpty();
    EXPECT_EQ(other->Fail(&error), ZEL_E_FAIL);
    EXPECT_EQ(ZelTextToQString(error), QStringLiteral("Ошибка модуля"));
    ZelTextClear(error);
    EXPECT_EQ(other->Fail(nullptr), ZEL_E_FAIL);
    // Exceptions of other types are caught too, here a plain int.
    EXPECT_EQ(ZelGuardedCall([] { throw 42; }), ZEL_E_FAIL);
    EXPECT_EQ(ZelGuardedCall([] { return ZEL_E_NOTIMPL; }), ZEL_E_NOTIMPL);
}

TEST(ZelInterfaces, VariantsCarryEveryScalarKind)
{
    const QDateTime moment(QDate(2024, 5, 17), QTime(18, 0));
    // The two arrays run in parallel: types[i] is the kind expected for values[i].
    const QVariant values[] = {QVariant(), QVariant(true), QVariant(-7), QVariant(qlonglong(1) << 40),
                               QVariant(2.5), QVariant(QStringLiteral("Текст")), QVariant(moment)};
    const int32_t types[] = {zvEmpty, zvBoolean, zvInt32, zvInt64, zvDouble, zvText, zvDate};
    for (size_t i = 0; i < std::size(values); ++i) {
        TZelVariant v = ZelVariantFromQVariant(values[i]);
        EXPECT_EQ(v.Type, types[i]) << i;
        EXPECT_EQ(ZelVariantToQVariant(v), values[i]) << i;
        ZelVariantClear(v);
    }
    TZelVariant date = ZelVariantFromQVariant(moment);
    // The date counts days from 30 December 1899, and the time is a fraction of a day: 18:00 is 18
    // / 24 = 0.75.
    EXPECT_DOUBLE_EQ(date.Date, 45429.75);
    TZelVariant b = ZelVariantBool(true);
    EXPECT_EQ(b.Boolean, 1);
    TZelVariant fromUInt = ZelVariantFromQVariant(QVariant(4000000000u));
    // Four thousand million exceeds the 32-bit signed maximum of 2147483647, so the wider kind is
    // chosen.
    EXPECT_EQ(fromUInt.Type, zvInt64);
    EXPECT_EQ(fromUInt.Int64, 4000000000LL);
}

namespace {

// A variant of the test, freed when it goes.
struct TArg
{
    // Takes over what the variant owns, so the value passed in must not be cleared a second time.
    explicit TArg(TZelVariant value) : v(value) {}
    ~TArg() { ZelVariantClear(v); }
    TZelVariant v;
};

// Turns a refused conversion into nullopt, so that a result and a refusal can be compared in one
// expression. Other exceptions pass through and fail the test.
template <typename Read>
auto Try(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const TZelException &) {
        return std::nullopt;
    }
}

} // namespace

TEST(ZelInterfaces, ArgumentsConvertAsVariantsDoOrRaise)
{
    // An empty optional means that the conversion has to raise. There is none for the text, which
    // every case can supply.
    struct Case
    {
        TZelVariant value;
        std::optional<int32_t> asInt;
        std::optional<int64_t> asInt64;
        std::optional<bool> asBool;
        const char *asText;
    };
    const int64_t big = int64_t(1) << 33;
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Blanks around a number
    // are ignored for numbers but kept in the text. An empty variant converts to 0 and false,
    // whereas an empty text raises for all but the text. The word "false" reads as a boolean only,
    // and 2 to the power 33 is refused for 32 bits.
    for (const Case &c : {
             Case{ZelVariantEmpty(), 0, 0, false, ""},
             Case{ZelVariantInt32(-7), -7, -7, true, "-7"},
             Case{ZelVariantInt64(big), std::nullopt, big, true, "8589934592"},
             Case{ZelVariantBool(true), 1, 1, true, "True"},
             Case{ZelVariantDouble(2.5), 2, 2, true, "2.5"},
             Case{ZelVariantDouble(3.5), 4, 4, true, "3.5"},
             Case{ZelVariantText(QStringLiteral(" 42 ")), 42, 42, true, " 42 "},
             Case{ZelVariantText(QStringLiteral("8589934592")), std::nullopt, big, true, "8589934592"},
             Case{ZelVariantText(QStringLiteral("1.5")), 2, 2, true, "1.5"},
             Case{ZelVariantText(QStringLiteral("false")), std::nullopt, std::nullopt, false, "false"},
             Case{ZelVariantText(QStringLiteral("две")), std::nullopt, std::nullopt, std::nullopt, "две"},
             Case{ZelVariantText(QString()), std::nullopt, std::nullopt, std::nullopt, ""},
         }) {
        TArg arg(c.value);
        // Read first because it also labels the messages of the checks below.
        const QString text = ZelArgText(&arg.v);
        EXPECT_EQ(Try([&] { return ZelArgInt(&arg.v); }), c.asInt) << qPrintable(text);
        EXPECT_EQ(Try([&] { return ZelArgInt64(&arg.v); }), c.asInt64) << qPrintable(text);
        EXPECT_EQ(Try([&] { return ZelArgBool(&arg.v); }), c.asBool) << qPrintable(text);
        EXPECT_EQ(text, QString::fromUtf8(c.asText));
    }
    // A null argument and a null destination both raise rather than being ignored.
    EXPECT_THROW(ZelArgText(nullptr), TZelException);
    EXPECT_THROW(ZelPutInt(nullptr, 1), TZelException);
}
