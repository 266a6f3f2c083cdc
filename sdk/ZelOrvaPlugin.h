/* The contract between orva and a plug-in library: what a library exports, what it registers
 * and the small interfaces of the registration, the clicked command and the item a call is
 * about.
 *
 * Exports (plain functions of the calling convention ZEL_STDCALL, found by these names):
 *   "INITLIB"      called once right after loading; registers items; non-zero accepts the
 *                  library, zero has it unloaded together with what it registered.
 *   "ONACTION"     a ribbon command of the add-ins tab was clicked.
 *   "DOCHELPDATA"  a document field asks for its value-help list.
 *   "DOCCHECK"     before a revision is activated as a new version; problems go to the check
 *                  window (IZelApp.GetCheckForm), and any line there stops the activation.
 *   "DOCACTIVE"    after the new version was made.
 *   "DOCCANCEL"    after the actual version of a document was cancelled.
 * Every export runs on the program's main thread, synchronously. A C++ exception that leaves
 * an export is caught by the program: for ONACTION its message is shown in a warning box, for
 * DOCHELPDATA it is written to the log window, for the document hooks it ends the activation
 * or cancellation, and out of INITLIB it ends the start-up.
 */
#ifndef ZEL_ORVA_PLUGIN_H
#define ZEL_ORVA_PLUGIN_H

#include "ZelOrvaBase.h"

/* What a registration is (its Kind). */
enum {
    zpkDocumentHook = 0,  /* DOCCHECK, DOCACTIVE, DOCCANCEL */
    zpkFieldHelpHook = 1, /* DOCHELPDATA */
    zpkRibbonCommand = 2  /* ONACTION */
};

/* What it applies to (its ObjectKind), also the kind of an item. */
enum { zokObject = 1, zokDocument = 2 };

#ifdef __cplusplus

struct IZelApp;
struct IZelDoc;         /* the document control (document interfaces) */
struct IZelDocHelpData; /* a field's value-help request (document interfaces) */

/* The registration handed to INITLIB. A library may keep it (AddRef) and register later; once
   the program dropped the library's registration, a call does nothing. */
struct IZelOrvaPluginParam : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{085DA0AD-5495-4F80-9756-D38DA126660F}");
    /* Kind and ObjectKind as integers, the others as texts; appends one item as given: nothing
       is checked, repeated items are kept (and called as often). TypeId is compared exactly,
       letter case included; ActionName and GroupName serve ribbon commands: the program's
       command that guards the button, and the caption of its group on the add-ins tab. */
    virtual TZelResult ZEL_STDCALL RegisterItem(const TZelVariant *kind, const TZelVariant *objectKind,
                                                const TZelVariant *typeId, const TZelVariant *procName,
                                                const TZelVariant *actionName,
                                                const TZelVariant *groupName) noexcept = 0;
};

/* The command whose button was clicked. */
struct IZelOrvaAction : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{4500393D-7C91-404D-88D7-25BE708D57F3}");
    /* Text. */
    virtual TZelResult ZEL_STDCALL GetName(TZelVariant *result) noexcept = 0;
};

/* The database item a call is about: a snapshot made for the call. */
struct IZelOrvaItem : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{434ED907-54CC-4B33-B57B-FBB6AAAEBFC0}");
    /* 64-bit integer: DOC_UK of a document, OBJ_UK of an object. */
    virtual TZelResult ZEL_STDCALL GetUK(TZelVariant *result) noexcept = 0;
    /* Text: DT_ID or OT_ID. */
    virtual TZelResult ZEL_STDCALL GetTypeId(TZelVariant *result) noexcept = 0;
    /* 32-bit integer: zokObject or zokDocument. */
    virtual TZelResult ZEL_STDCALL GetKind(TZelVariant *result) noexcept = 0;
    /* 64-bit integer: FILE_UK of the open revision file, 0 without one. */
    virtual TZelResult ZEL_STDCALL GetFileUK(TZelVariant *result) noexcept = 0;
};

/* The exports. */
typedef uint8_t(ZEL_STDCALL *TZelInitLibProc)(IZelOrvaPluginParam *param);
typedef void(ZEL_STDCALL *TZelOnActionProc)(IZelApp *app, IZelOrvaItem *item, IZelDoc *doc, IZelOrvaAction *action);
typedef void(ZEL_STDCALL *TZelDocHelpDataProc)(IZelApp *app, IZelOrvaItem *item, IZelDocHelpData *request);
typedef void(ZEL_STDCALL *TZelDocHookProc)(IZelApp *app, IZelOrvaItem *item, IZelDoc *doc);

#endif /* __cplusplus */

#endif /* ZEL_ORVA_PLUGIN_H */
