#pragma once
// The program's side of the binary interface to its plug-in libraries. The base types, the
// GUIDs and IZelUnknown are the public ones (sdk/ZelOrvaBase.h), declared once for both sides;
// this module adds the Qt helpers the program builds its interfaces with.
//
// - No exception ever crosses the boundary: an implementation runs its body through
//   ZelGuardedCall.
// - An out text or variant is filled by the callee together with the function that frees it,
//   and the caller frees it with ZelTextClear or ZelVariantClear, so memory always returns to
//   the library that allocated it.
#include "sdk/ZelOrvaBase.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <type_traits>

static_assert(std::is_standard_layout_v<TZelGUID> && sizeof(TZelGUID) == 16);
static_assert(std::is_standard_layout_v<TZelVariant> && std::is_trivially_copyable_v<TZelVariant>);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString ZelGuidToString(const TZelGUID &guid);
// False for text that is not a GUID in that form (either letter case).
bool ZelGuidFromString(const QString &text, TZelGUID &guid);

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

// Variant arguments as an interface method reads them, by the standard variant conversions.
// A null argument or a value that does not convert raises (the call then fails); numbers in
// texts use ".".
QString ZelArgText(const TZelVariant *value);
int32_t ZelArgInt(const TZelVariant *value);
int64_t ZelArgInt64(const TZelVariant *value);
double ZelArgDouble(const TZelVariant *value);
bool ZelArgBool(const TZelVariant *value);
// Picture content: bytes, or nothing for an empty argument.
QByteArray ZelArgBytes(const TZelVariant *value);

// The general text of a number with "." as the decimal separator, whatever the user's settings:
// fifteen significant digits, an exponent as "E" with its sign only when negative ("1E-7").
QString ZelFloatText(double value);

// Out values: the previous content is not read; a null target raises.
void ZelPutText(TZelVariant *result, const QString &value);
void ZelPutInt(TZelVariant *result, int32_t value);
void ZelPutInt64(TZelVariant *result, int64_t value);
void ZelPutDouble(TZelVariant *result, double value);
void ZelPutBool(TZelVariant *result, bool value);
void ZelPutBytes(TZelVariant *result, const QByteArray &value);
[[noreturn]] void ZelThrowInvalidPointer();
// The out target itself, or raises when it is null.
template <typename T>
T *ZelCheckedOut(T *result)
{
    if (!result)
        ZelThrowInvalidPointer();
    return result;
}
// Hands out an interface with one reference for the caller (null stays null).
template <typename I>
void ZelPutInterface(I **result, I *object)
{
    ZelCheckedOut(result);
    if (object)
        object->AddRef();
    *result = object;
}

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
