/* The binary base every plug-in interface of orva is built on: GUIDs, texts, variants, result
 * codes, the calling convention and the reference-counted interface base.
 *
 * - The types are plain C structs; a C plug-in can use them, a C++ one also the interfaces.
 * - An interface is a struct of pure virtual methods with the calling convention ZEL_STDCALL,
 *   led by QueryInterface, AddRef and Release; methods keep their slot order forever, and every
 *   interface names itself by a GUID (its IID).
 * - Methods return a TZelResult (ZEL_S_OK or a failure) and hand results out through their last
 *   arguments. A failure means the host refused or could not do the call; nothing was changed
 *   by a failing getter, and out values stay empty.
 * - In arguments are borrowed for the call. An out text or variant comes with the function that
 *   frees it: free it with ZelSdkTextClear or ZelSdkVariantClear, so memory always goes back to
 *   the library that allocated it.
 * - An out interface carries one reference for the caller, who releases it.
 * - Interface arguments of the exports are borrowed for the call: the host holds them, and a
 *   plug-in adds a reference only when it keeps one after returning.
 */
#ifndef ZEL_ORVA_BASE_H
#define ZEL_ORVA_BASE_H

#if defined(_WIN32)
#define ZEL_STDCALL __stdcall
#define ZEL_ORVA_EXPORT_ATTR __declspec(dllexport)
#else
#define ZEL_STDCALL
#define ZEL_ORVA_EXPORT_ATTR __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define ZEL_ORVA_EXPORT extern "C" ZEL_ORVA_EXPORT_ATTR
#else
#define ZEL_ORVA_EXPORT ZEL_ORVA_EXPORT_ATTR
#endif

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TZelGUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} TZelGUID;

typedef int32_t TZelResult;

typedef struct TZelText TZelText;
struct TZelText
{
    char16_t *Data;  /* UTF-16 code units followed by a 0; null for the empty text */
    int32_t Length;  /* code units, without the closing 0 */
    /* Frees Data and zeroes the text; null for a borrowed text. */
    void(ZEL_STDCALL *Dispose)(TZelText *text);
};

typedef struct TZelBytes TZelBytes;
struct TZelBytes
{
    uint8_t *Data;  /* null for no bytes */
    int32_t Length;
    /* Frees Data and zeroes the bytes; null for borrowed bytes. */
    void(ZEL_STDCALL *Dispose)(TZelBytes *bytes);
};

/* Values of TZelVariant.Type. */
enum {
    zvEmpty = 0,
    zvBoolean = 1,
    zvInt32 = 2,
    zvInt64 = 3,
    zvDouble = 4,
    zvText = 5,
    zvDate = 6, /* days since 1899-12-30, the time of day as the fraction */
    zvBytes = 7 /* raw bytes, such as the content of a picture file */
};

typedef struct TZelVariant
{
    int32_t Type; /* one of the zv values */
    int32_t Reserved;
    union {
        int32_t Boolean; /* 0 or 1 */
        int32_t Int32;
        int64_t Int64;
        double Double;
        double Date;
        TZelText Text;
        TZelBytes Bytes;
    };
} TZelVariant;

#define ZEL_S_OK ((TZelResult)0)
#define ZEL_E_NOTIMPL ((TZelResult)0x80004001u)
#define ZEL_E_NOINTERFACE ((TZelResult)0x80004002u)
#define ZEL_E_POINTER ((TZelResult)0x80004003u)
#define ZEL_E_FAIL ((TZelResult)0x80004005u)

/* Helpers for plug-ins. */

static inline TZelText ZelSdkTextEmpty(void)
{
    TZelText t;
    t.Data = 0;
    t.Length = 0;
    t.Dispose = 0;
    return t;
}

/* Borrows a 0-terminated UTF-16 text for the length of a call. */
static inline TZelText ZelSdkTextBorrow(const char16_t *text)
{
    TZelText t = ZelSdkTextEmpty();
    if (text) {
        int32_t n = 0;
        while (text[n])
            ++n;
        if (n > 0) {
            t.Data = (char16_t *)text;
            t.Length = n;
        }
    }
    return t;
}

/* Frees a text the host handed out and leaves it empty. */
static inline void ZelSdkTextClear(TZelText *text)
{
    if (!text)
        return;
    if (text->Dispose)
        text->Dispose(text);
    *text = ZelSdkTextEmpty();
}

static inline TZelVariant ZelSdkVariantEmpty(void)
{
    TZelVariant v;
    v.Type = zvEmpty;
    v.Reserved = 0;
    v.Int64 = 0;
    v.Text = ZelSdkTextEmpty();
    return v;
}

static inline TZelVariant ZelSdkVariantBool(int value)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvBoolean;
    v.Boolean = value ? 1 : 0;
    return v;
}

static inline TZelVariant ZelSdkVariantInt32(int32_t value)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvInt32;
    v.Int32 = value;
    return v;
}

static inline TZelVariant ZelSdkVariantInt64(int64_t value)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvInt64;
    v.Int64 = value;
    return v;
}

static inline TZelVariant ZelSdkVariantDouble(double value)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvDouble;
    v.Double = value;
    return v;
}

/* A borrowed text: valid while the characters are. */
static inline TZelVariant ZelSdkVariantText(const char16_t *text)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvText;
    v.Text = ZelSdkTextBorrow(text);
    return v;
}

/* Borrowed bytes: valid while the data is. */
static inline TZelVariant ZelSdkVariantBytes(const void *data, int32_t length)
{
    TZelVariant v = ZelSdkVariantEmpty();
    v.Type = zvBytes;
    v.Bytes.Data = (data && length > 0) ? (uint8_t *)data : 0;
    v.Bytes.Length = (data && length > 0) ? length : 0;
    v.Bytes.Dispose = 0;
    return v;
}

/* Frees what the host put into an out variant and leaves it empty. */
static inline void ZelSdkVariantClear(TZelVariant *value)
{
    if (!value)
        return;
    if (value->Type == zvText)
        ZelSdkTextClear(&value->Text);
    else if (value->Type == zvBytes && value->Bytes.Dispose)
        value->Bytes.Dispose(&value->Bytes);
    *value = ZelSdkVariantEmpty();
}

#ifdef __cplusplus
} /* extern "C" */

/* A GUID from its registry text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; meant for constants,
   so a malformed text fails the build. */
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
            throw "invalid GUID text"; /* only reachable at compile time from ZelGuid */
        value = value * 16 + static_cast<uint64_t>(d);
    }
    return value;
}
} // namespace ZelGuidDetail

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

/* The base of every interface; its IID is the one the platform's component model uses for the
   same three methods, so that the interfaces stay usable from there too. */
struct IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{00000000-0000-0000-C000-000000000046}");

    /* Gives the object's interface of that IID with a reference added, or ZEL_E_NOINTERFACE. */
    virtual TZelResult ZEL_STDCALL QueryInterface(const TZelGUID &iid, void **object) noexcept = 0;
    /* Both return the new reference count. */
    virtual uint32_t ZEL_STDCALL AddRef() noexcept = 0;
    virtual uint32_t ZEL_STDCALL Release() noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_BASE_H */
