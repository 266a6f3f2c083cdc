// What the sample plug-ins share: built against the public plug-in headers alone (no Qt, no
// program headers), as a plug-in of another team would be.
#pragma once
#include "ZelOrva.h"

#include <string>
#include <utility>

namespace sample {

// One reference to an interface, released when it goes.
template <typename I>
class Ref
{
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    // The place an out interface is written to.
    I **out()
    {
        reset();
        return &p;
    }
    I *operator->() const { return p; }
    I *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    I *p = nullptr;
};

// An out variant, freed when it goes.
struct Var
{
    TZelVariant v = ZelSdkVariantEmpty();
    ~Var() { ZelSdkVariantClear(&v); }
    TZelVariant *out()
    {
        ZelSdkVariantClear(&v);
        return &v;
    }
    std::u16string text() const
    {
        if (v.Type == zvText)
            return v.Text.Data ? std::u16string(v.Text.Data, size_t(v.Text.Length)) : std::u16string();
        if (v.Type == zvInt32)
            return number(v.Int32);
        if (v.Type == zvInt64)
            return number(v.Int64);
        if (v.Type == zvBoolean)
            return v.Boolean ? u"True" : u"False";
        return u"";
    }
    static std::u16string number(long long n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
};

// An in variant holding its own text.
struct Text
{
    explicit Text(std::u16string s) : s(std::move(s)) { v = ZelSdkVariantText(this->s.c_str()); }
    Text(const Text &) = delete;
    const TZelVariant *in() const { return &v; }
    std::u16string s;
    TZelVariant v;
};

inline TZelVariant Int(int32_t n) { return ZelSdkVariantInt32(n); }
inline TZelVariant Int64(int64_t n) { return ZelSdkVariantInt64(n); }
inline TZelVariant Bool(bool b) { return ZelSdkVariantBool(b ? 1 : 0); }

// One line to the program's log window.
inline void Log(IZelApp *app, const std::u16string &line)
{
    Text t(line);
    app->AddLogMessage(t.in());
}

// The failure of a call as the text the sample logs ("ok" or "fail").
inline std::u16string Status(TZelResult r)
{
    return r == ZEL_S_OK ? u"ok" : u"fail";
}

inline std::u16string ActionName(IZelOrvaAction *action)
{
    Var name;
    action->GetName(name.out());
    return name.text();
}

} // namespace sample
