// A registering plug-in; ZEL_SAMPLE selects its behaviour: 1 accepts with registrations and
// offers every export, 2 registers and refuses, 3 has no "INITLIB", 4 throws out of "INITLIB".
#include "SampleSupport.h"

#include <cstddef>
#include <stdexcept>

using namespace sample;

// Registers a varied set of items in INITLIB, then answers the host's calls by writing a line to
// its log, so that the log shows which item and which arguments arrived. The handlers describe
// their item through Describe and pick special behaviour by its key or by the action name. In
// build 1 INITLIB also keeps the registration object in g_kept, which SAMPLE_LATE uses afterwards
// and SAMPLE_RELEASE gives back.
extern "C" int32_t SampleCVariants(void);

namespace {

// Holds one counted reference from INITLIB of build 1 until SAMPLE_RELEASE; null otherwise.
IZelOrvaPluginParam *g_kept = nullptr;

// The texts live in locals, so the pointers handed to RegisterItem last only for the call. An
// omitted action or group goes over as an empty text, not as a null pointer.
void Register(IZelOrvaPluginParam *param, int32_t kind, int32_t objectKind, const char16_t *typeId,
              const char16_t *proc, const char16_t *action = u"", const char16_t *group = u"")
{
    const TZelVariant k = Int(kind), o = Int(objectKind);
    const Text t(typeId), p(proc), a(action), g(group);
    param->RegisterItem(&k, &o, t.in(), p.in(), a.in(), g.in());
}

// Builds "type key file kind" and a suffix. The suffix is needed because text() prints a 32-bit
// and a 64-bit 7 alike; " int64" appears only when both the key and the file key came as zvInt64.
std::u16string Describe(IZelOrvaItem *item)
{
    Var uk, type, kind, file;
    item->GetUK(uk.out());
    item->GetTypeId(type.out());
    item->GetKind(kind.out());
    item->GetFileUK(file.out());
    return type.text() + u" " + uk.text() + u" " + file.text() + u" " + kind.text() +
           (uk.v.Type == zvInt64 && file.v.Type == zvInt64 ? u" int64" : u" other");
}

// Reads the 64-bit member without looking at Type, so the result means something only for a
// zvInt64 key.
int64_t Key(IZelOrvaItem *item)
{
    Var uk;
    item->GetUK(uk.out());
    return uk.v.Int64;
}

} // namespace

#if ZEL_SAMPLE != 3
ZEL_ORVA_EXPORT uint8_t ZEL_STDCALL INITLIB(IZelOrvaPluginParam *param)
{
#if ZEL_SAMPLE == 1
    Register(param, zpkFieldHelpHook, zokDocument, u"DOC_A", u"DOCHELPDATA");
    Register(param, zpkFieldHelpHook, zokDocument, u"DOC_A", u"DOCHELPDATA");
    Register(param, zpkFieldHelpHook, zokDocument, u"doc_a", u"DOCHELPDATA");
    Register(param, zpkFieldHelpHook, zokDocument, u"", u"DOCHELPDATA");
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCCHECK");
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCMISSING");
    Register(param, zpkRibbonCommand, zokObject, u"PART", u"ONACTION", u"ActSample", u"Образцы");
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCACTIVE");
    // Ribbon commands the add-ins tab leaves out.
    Register(param, zpkRibbonCommand, zokObject, u"PART", u"ONACTION", u"ActNoGroup", u"");
    Register(param, zpkRibbonCommand, zokObject, u"PART", u"ONACTION", u"", u"Образцы");
    // Differs from the first ribbon command only in its action name.
    Register(param, zpkRibbonCommand, zokObject, u"PART", u"ONACTION", u"ActDenied", u"Образцы");
    // Here only the case of the function name differs from the export ONACTION.
    Register(param, zpkRibbonCommand, zokObject, u"PART", u"OnAction", u"ActSample", u"Образцы");
    Register(param, zpkRibbonCommand, zokDocument, u"PART", u"ONACTION", u"ActSample", u"Документы");
    // Kept to register later on.
    param->AddRef();
    // The pointer is raw, so the AddRef above is what keeps the object alive after INITLIB
    // returns; SAMPLE_RELEASE has to balance it.
    g_kept = param;
    return 1;
#elif ZEL_SAMPLE == 2
    for (int i = 0; i < 3; ++i)
        Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCCHECK");
    return 0;
#elif ZEL_SAMPLE == 4
    // Registered before the throw, so the host has one item from a library whose initialisation
    // then fails.
    Register(param, zpkDocumentHook, zokDocument, u"DOC_A", u"DOCCHECK");
    throw std::runtime_error("Сбой инициализации библиотеки");
#endif
}
#endif

ZEL_ORVA_EXPORT void ZEL_STDCALL ONACTION(IZelApp *app, IZelOrvaItem *item, IZelDoc *doc, IZelOrvaAction *action)
{
    const std::u16string name = ActionName(action);
    // Thrown before Log, so this action leaves no ONACTION line.
    if (name == u"ActThrow")
        throw std::runtime_error("Сбой команды");
    Log(app, u"ONACTION " + name + u" " + Describe(item) + (doc ? u" doc" : u" nodoc"));
}

ZEL_ORVA_EXPORT void ZEL_STDCALL DOCHELPDATA(IZelApp *app, IZelOrvaItem *item, IZelDocHelpData *)
{
    if (Key(item) == 13)
        throw std::runtime_error("Сбой подсказки");
    Log(app, u"DOCHELPDATA " + Describe(item));
}

ZEL_ORVA_EXPORT void ZEL_STDCALL DOCCHECK(IZelApp *app, IZelOrvaItem *item, IZelDoc *doc)
{
    if (Key(item) == 13)
        throw std::runtime_error("Сбой проверки");
    // Key 7 reports one error, at page 1, part 1, row 2, field "F", and still goes on to the log
    // line; key 13 never gets that far.
    if (Key(item) == 7) {
        Ref<IZelCheckForm> check;
        app->GetCheckForm(check.out());
        const TZelVariant page = Int(1), part = Int(1), row = Int(2);
        const Text field(u"F"), message(u"Пусто");
        check->AddError(&page, &part, &row, field.in(), message.in());
    }
    Log(app, u"DOCCHECK " + Describe(item) + (doc ? u" doc" : u""));
}

ZEL_ORVA_EXPORT void ZEL_STDCALL DOCACTIVE(IZelApp *app, IZelOrvaItem *item, IZelDoc *doc)
{
    Log(app, u"DOCACTIVE " + Describe(item) + (doc ? u" doc" : u""));
}

// Test hooks of the sample itself.

// Registers one more item through the kept registration object; its status.
ZEL_ORVA_EXPORT int32_t ZEL_STDCALL SAMPLE_LATE()
{
    if (!g_kept)
        return -1;
    // Register returns nothing, so the 0 below says only that the call was made.
    Register(g_kept, zpkDocumentHook, zokDocument, u"DOC_LATE", u"DOCCHECK");
    return 0;
}

// Drops the kept registration object.
ZEL_ORVA_EXPORT void ZEL_STDCALL SAMPLE_RELEASE()
{
    if (g_kept)
        g_kept->Release();
    // Cleared so that a second call releases nothing and SAMPLE_LATE answers -1 again.
    g_kept = nullptr;
}

// The layout of the base types as this library sees them, for the program to compare.
ZEL_ORVA_EXPORT int32_t ZEL_STDCALL SAMPLE_LAYOUT(int64_t *out, int32_t count)
{
    // The caller can tell the values apart only by position, so their order has to match on both
    // sides.
    const int64_t values[] = {
        int64_t(sizeof(TZelGUID)), int64_t(sizeof(TZelText)), int64_t(offsetof(TZelText, Dispose)),
        int64_t(sizeof(TZelVariant)), int64_t(offsetof(TZelVariant, Int64)), int64_t(offsetof(TZelVariant, Text)),
        int64_t(IZelRibbonForm::IID.Data1), int64_t(IZelProgressBar::IID.Data1), int64_t(IZelApp::IID.Data1),
        int64_t(IZelInterfacedTree::IID.Data4[7]), int64_t(zvText), int64_t(ZEL_E_FAIL), SampleCVariants(),
    };
    const int32_t n = int32_t(sizeof values / sizeof values[0]);
    // Writes at most count values but returns the full number: with count 5, five slots are filled
    // and 13 is returned, which shows the caller that its array was short.
    for (int32_t i = 0; i < n && i < count; ++i)
        out[i] = values[i];
    return n;
}
