// A sample plug-in library; ZEL_SAMPLE selects its behaviour:
// 1 accepts with registrations, 2 registers and refuses, 3 has no "INITLIB".
#include "plugins/ZelOrvaPlugins.h"

// Exports hook functions under unmangled names and, where ZEL_SAMPLE allows it, an INITLIB that
// passes a batch of registrations to the host through Register, each value wrapped in a variant.
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TZelVariant Int(int32_t value)
{
    TZelVariant v{};
    v.Type = zvInt32;
    v.Int32 = value;
    return v;
}

TZelVariant Text(const char16_t *text)
{
    TZelVariant v{};
    v.Type = zvText;
    v.Text.Data = const_cast<char16_t *>(text);
    // Counted in UTF-16 units without the terminator: u"DOC_A" gives 5. The text itself is not
    // copied.
    v.Text.Length = int32_t(std::char_traits<char16_t>::length(text));
    v.Text.Dispose = nullptr;
    return v;
}

void Register(IZelOrvaPluginParam *param, int32_t kind, int32_t objectKind, const char16_t *typeId,
              const char16_t *proc)
{
    const TZelVariant k = Int(kind), o = Int(objectKind), t = Text(typeId), p = Text(proc), a = Text(u""),
                      g = Text(u"");
    param->RegisterItem(&k, &o, &t, &p, &a, &g);
}

} // namespace

ZEL_EXPORT void ZEL_STDCALL DOCHELPDATA() {}
ZEL_EXPORT void ZEL_STDCALL DOCCHECK() {}

#if ZEL_SAMPLE != 3
ZEL_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *param)
{
#if ZEL_SAMPLE == 1
    Register(param, zpkFieldHelpHook, zokDocument, u"DOC_A", u"DOCHELPDATA");
    // An exact repeat of the item above; the next two vary only the type id, by letter case and
    // then by leaving it empty.
    Register(param, zpkFieldHelpHook, zokDocument, u"DOC_A", u"DOCHELPDATA");
    Register(param, zpkFieldHelpHook, zokDocument, u"doc_a", u"DOCHELPDATA");
    Register(param, zpkFieldHelpHook, zokDocument, u"", u"DOCHELPDATA");
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCCHECK");
    // No function of this name is defined here.
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCMISSING");
    return 1;
#elif ZEL_SAMPLE == 2
    // The host already holds three equal items when the 0 below refuses.
    for (int i = 0; i < 3; ++i)
        Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCCHECK");
    return 0;
#endif
}
#endif

