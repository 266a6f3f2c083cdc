#pragma once
// The binary interface between the program and its plug-in libraries.
//
// - An interface is a struct of pure virtual methods with the calling convention ZEL_STDCALL,
//   led by QueryInterface, AddRef and Release in that order; methods keep their slot order
//   forever, and each interface names itself by a 128-bit GUID (its IID).
// - Methods return a TZelResult and give their results through out parameters. No exception
//   ever crosses the boundary: an implementation runs its body through ZelGuardedCall.
// - Scalars travel as TZelVariant; texts as TZelText (UTF-16). An in text is borrowed for the
//   call only. An out text or variant is filled by the callee together with the function that
//   frees it, and the caller frees it with ZelTextClear or ZelVariantClear, so memory always
//   returns to the library that allocated it.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <type_traits>

#if defined(_WIN32)
#define ZEL_STDCALL __stdcall
#else
#define ZEL_STDCALL
#endif

extern "C" {

struct TZelGUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

typedef int32_t TZelResult;

struct TZelText
{
    char16_t *Data;  // UTF-16 code units followed by a 0; null for the empty text
    int32_t Length;  // code units, without the closing 0
    // Frees Data and zeroes the text; null for a borrowed text.
    void(ZEL_STDCALL *Dispose)(TZelText *text);
};

// Raw bytes (the content of a picture file).
struct TZelBytes
{
    uint8_t *Data;   // null for no bytes
    int32_t Length;
    // Frees Data and zeroes the bytes; null for borrowed bytes.
    void(ZEL_STDCALL *Dispose)(TZelBytes *bytes);
};

enum TZelVarType : int32_t {
    zvEmpty = 0,
    zvBoolean = 1,
    zvInt32 = 2,
    zvInt64 = 3,
    zvDouble = 4,
    zvText = 5,
    zvDate = 6,  // days since 1899-12-30, the time of day as the fraction
    zvBytes = 7,
};

struct TZelVariant
{
    int32_t Type;  // a TZelVarType
    int32_t Reserved;
    union {
        int32_t Boolean;  // 0 or 1
        int32_t Int32;
        int64_t Int64;
        double Double;
        double Date;
        TZelText Text;
        TZelBytes Bytes;
    };
};

} // extern "C"

static_assert(std::is_standard_layout_v<TZelGUID> && sizeof(TZelGUID) == 16);
static_assert(std::is_standard_layout_v<TZelVariant> && std::is_trivially_copyable_v<TZelVariant>);

inline constexpr TZelResult ZEL_S_OK = 0;
inline constexpr TZelResult ZEL_E_NOTIMPL = static_cast<TZelResult>(0x80004001u);
inline constexpr TZelResult ZEL_E_NOINTERFACE = static_cast<TZelResult>(0x80004002u);
inline constexpr TZelResult ZEL_E_POINTER = static_cast<TZelResult>(0x80004003u);
inline constexpr TZelResult ZEL_E_FAIL = static_cast<TZelResult>(0x80004005u);

constexpr bool operator==(const TZelGUID &a, const TZelGUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}

namespace ZelGuidDetail {
constexpr int hexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
constexpr uint64_t hexField(const char *text, int first, int digits)
{
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexValue(text[first + i]);
        if (d < 0)
            throw "invalid GUID text";  // only reachable at compile time from ZelGuid
        value = value * 16 + static_cast<uint64_t>(d);
    }
    return value;
}
} // namespace ZelGuidDetail

// A GUID from its registry text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; meant for constants,
// so a malformed text fails the build.
consteval TZelGUID ZelGuid(const char (&text)[39])
{
    using namespace ZelGuidDetail;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
        throw "invalid GUID text";
    TZelGUID g{static_cast<uint32_t>(hexField(text, 1, 8)), static_cast<uint16_t>(hexField(text, 10, 4)),
               static_cast<uint16_t>(hexField(text, 15, 4)), {}};
    g.Data4[0] = static_cast<uint8_t>(hexField(text, 20, 2));
    g.Data4[1] = static_cast<uint8_t>(hexField(text, 22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(hexField(text, 25 + 2 * i, 2));
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString ZelGuidToString(const TZelGUID &guid);
// False for text that is not a GUID in that form (either letter case).
bool ZelGuidFromString(const QString &text, TZelGUID &guid);

// The base of every interface; its IID is the one the platform's component model uses for the
// same three methods, so that the interfaces stay usable from there too.
struct IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{00000000-0000-0000-C000-000000000046}");

    // Gives the object's interface of that IID with a reference added, or ZEL_E_NOINTERFACE.
    virtual TZelResult ZEL_STDCALL QueryInterface(const TZelGUID &iid, void **object) noexcept = 0;
    // Both return the new reference count.
    virtual uint32_t ZEL_STDCALL AddRef() noexcept = 0;
    virtual uint32_t ZEL_STDCALL Release() noexcept = 0;
};

// Texts.
TZelText ZelTextEmpty() noexcept;
// An owned copy, to be freed with ZelTextClear by whoever receives it.
TZelText ZelTextFrom(const QString &text);
// Borrows text's characters for the length of a call; text must outlive it.
TZelText ZelTextBorrow(const QString &text) noexcept;
QString ZelTextToQString(const TZelText &text);
void ZelTextClear(TZelText &text) noexcept;

// Variants.
TZelVariant ZelVariantEmpty() noexcept;
TZelVariant ZelVariantBool(bool value) noexcept;
TZelVariant ZelVariantInt32(int32_t value) noexcept;
TZelVariant ZelVariantInt64(int64_t value) noexcept;
TZelVariant ZelVariantDouble(double value) noexcept;
TZelVariant ZelVariantDate(double value) noexcept;
// An owned copy of the text.
TZelVariant ZelVariantText(const QString &value);
// An owned copy of the bytes.
TZelVariant ZelVariantBytes(const QByteArray &value);
// Borrows value's bytes for the length of a call.
TZelVariant ZelVariantBytesBorrow(const QByteArray &value) noexcept;
QByteArray ZelBytesToQByteArray(const TZelBytes &bytes);
// Frees an owned text or owned bytes and leaves the variant empty.
void ZelVariantClear(TZelVariant &value) noexcept;
// Empty gives an invalid QVariant, a date a QDateTime, bytes a QByteArray.
QVariant ZelVariantToQVariant(const TZelVariant &value);
// Integers, numbers, texts, Booleans and dates; anything else becomes its text, or empty.
TZelVariant ZelVariantFromQVariant(const QVariant &value);

// Runs body and turns any exception into ZEL_E_FAIL (with its message in *errorText when
// given), so that nothing thrown crosses the boundary. body returns nothing or a TZelResult.
QString ZelGuardMessage(const std::exception_ptr &error);
template <typename Body>
TZelResult ZelGuardedCall(Body &&body, TZelText *errorText = nullptr) noexcept
{
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return ZEL_S_OK;
        } else {
            return body();
        }
    } catch (...) {
        if (errorText) {
            try {
                *errorText = ZelTextFrom(ZelGuardMessage(std::current_exception()));
            } catch (...) {
                *errorText = ZelTextEmpty();
            }
        }
        return ZEL_E_FAIL;
    }
}

// The implementation side of one or more interfaces: reference counting and QueryInterface
// for IZelUnknown and each listed interface. The object frees itself at the last Release
// unless LastReleased is overridden (windows that belong to their owner).
template <typename First, typename... Rest>
class TZelInterfacedObject : public First, public Rest...
{
public:
    TZelResult ZEL_STDCALL QueryInterface(const TZelGUID &iid, void **object) noexcept override
    {
        if (!object)
            return ZEL_E_POINTER;
        *object = nullptr;
        if (iid == IZelUnknown::IID)
            *object = static_cast<IZelUnknown *>(static_cast<First *>(this));
        else if (!(match<First>(iid, object) || (match<Rest>(iid, object) || ...)))
            *object = QueryOther(iid);
        if (!*object)
            return ZEL_E_NOINTERFACE;
        AddRef();
        return ZEL_S_OK;
    }
    uint32_t ZEL_STDCALL AddRef() noexcept override { return ++m_refCount; }
    uint32_t ZEL_STDCALL Release() noexcept override
    {
        const uint32_t count = --m_refCount;
        if (count == 0)
            LastReleased();
        return count;
    }
    uint32_t RefCount() const noexcept { return m_refCount; }

protected:
    TZelInterfacedObject() = default;
    TZelInterfacedObject(const TZelInterfacedObject &) = delete;
    TZelInterfacedObject &operator=(const TZelInterfacedObject &) = delete;
    virtual ~TZelInterfacedObject() = default;
    virtual void LastReleased() noexcept { delete this; }
    // Further IIDs answered by a descendant (an interface's base interface); null when none.
    virtual void *QueryOther(const TZelGUID &) noexcept { return nullptr; }

private:
    template <typename I>
    bool match(const TZelGUID &iid, void **object) noexcept
    {
        if (!(iid == I::IID))
            return false;
        *object = static_cast<I *>(this);
        return true;
    }

    std::atomic<uint32_t> m_refCount{0};
};

// Holds one reference to an interface and releases it when it goes.
template <typename I>
class TZelInterfacePtr
{
public:
    TZelInterfacePtr() = default;
    // Adds a reference of its own.
    explicit TZelInterfacePtr(I *object) noexcept : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    // Takes over a reference the caller already holds (an out parameter's).
    static TZelInterfacePtr Adopt(I *object) noexcept
    {
        TZelInterfacePtr p;
        p.m_object = object;
        return p;
    }
    TZelInterfacePtr(const TZelInterfacePtr &other) noexcept : TZelInterfacePtr(other.m_object) {}
    TZelInterfacePtr(TZelInterfacePtr &&other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    TZelInterfacePtr &operator=(TZelInterfacePtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~TZelInterfacePtr() { reset(); }

    void reset() noexcept
    {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }
    I *get() const noexcept { return m_object; }
    I *operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // The object's interface J, or null when it has none.
    template <typename J>
    TZelInterfacePtr<J> Query() const noexcept
    {
        void *found = nullptr;
        if (!m_object || m_object->QueryInterface(J::IID, &found) != ZEL_S_OK)
            return {};
        return TZelInterfacePtr<J>::Adopt(static_cast<J *>(found));
    }

private:
    I *m_object = nullptr;
};
