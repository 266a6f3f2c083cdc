/* The application object every plug-in call receives first, and the two windows it owns for
 * the whole event: the check window and the select window.
 */
#ifndef ZEL_ORVA_APP_H
#define ZEL_ORVA_APP_H

#include "ZelOrvaBase.h"

/* Flags of IZelApp.MessageBox: one button set, one icon and one default button, added. */
enum {
    ZEL_MB_OK = 0x0,
    ZEL_MB_OKCANCEL = 0x1,
    ZEL_MB_ABORTRETRYIGNORE = 0x2,
    ZEL_MB_YESNOCANCEL = 0x3,
    ZEL_MB_YESNO = 0x4,
    ZEL_MB_RETRYCANCEL = 0x5,
    ZEL_MB_ICONERROR = 0x10,
    ZEL_MB_ICONQUESTION = 0x20,
    ZEL_MB_ICONWARNING = 0x30,
    ZEL_MB_ICONINFORMATION = 0x40,
    ZEL_MB_DEFBUTTON1 = 0x000,
    ZEL_MB_DEFBUTTON2 = 0x100,
    ZEL_MB_DEFBUTTON3 = 0x200
};

/* The answers of IZelApp.MessageBox. */
enum { ZEL_IDOK = 1, ZEL_IDCANCEL = 2, ZEL_IDABORT = 3, ZEL_IDRETRY = 4, ZEL_IDIGNORE = 5, ZEL_IDYES = 6, ZEL_IDNO = 7 };

/* Modal results of IZelRibbonForm.ShowModal and GetModalResult. */
enum { ZEL_MR_NONE = 0, ZEL_MR_OK = 1, ZEL_MR_CANCEL = 2 };

#ifdef __cplusplus

struct IZelCheckForm;
struct IZelDB;
struct IZelInterfacedTree;
struct IZelProgressBar; /* ZelOrvaWindows.h */
struct IZelRibbonForm;  /* ZelOrvaWindows.h */
struct IZelSelectForm;

struct IZelApp : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{25393574-7F55-43D2-9B05-814C0018BCA0}");
    /* A new view of this object's one check window. */
    virtual TZelResult ZEL_STDCALL GetCheckForm(IZelCheckForm **result) noexcept = 0;
    /* A new database interface (ZelOrvaDatabase.h). */
    virtual TZelResult ZEL_STDCALL GetDB(IZelDB **result) noexcept = 0;
    /* 64-bit integer: the platform's handle of the main window, 0 without one. */
    virtual TZelResult ZEL_STDCALL GetMainWindowHandle(TZelVariant *result) noexcept = 0;
    /* A message box over the main window with the program's caption; Flags (integer) as the
       ZEL_MB values, the result (integer) one of the ZEL_ID values. */
    virtual TZelResult ZEL_STDCALL MessageBox(const TZelVariant *text, const TZelVariant *flags,
                                              TZelVariant *result) noexcept = 0;
    /* A new progress window; it stays until the program ends, hidden once the plug-in hides it. */
    virtual TZelResult ZEL_STDCALL GetProgressBar(IZelProgressBar **result) noexcept = 0;
    /* This object's one select window. */
    virtual TZelResult ZEL_STDCALL GetSelectForm(IZelSelectForm **result) noexcept = 0;
    /* One line in the log window, only while the log window is visible; empty texts are dropped. */
    virtual TZelResult ZEL_STDCALL AddLogMessage(const TZelVariant *text) noexcept = 0;
};

/* The error list that document hooks fill and the program shows. */
struct IZelCheckForm : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{B3E7069E-D7C6-4790-A313-63D283765C8B}");
    /* Page, Part and Row as integers (Part: 0 header, 1 table, 2 footer), Field and Message as
       texts. */
    virtual TZelResult ZEL_STDCALL AddError(const TZelVariant *page, const TZelVariant *part, const TZelVariant *row,
                                            const TZelVariant *field, const TZelVariant *message) noexcept = 0;
    /* Integer: the number of lines. */
    virtual TZelResult ZEL_STDCALL GetCount(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Clear() noexcept = 0;
    virtual TZelResult ZEL_STDCALL ShowModal() noexcept = 0;
};

/* A tool bar (OK, find, find next) over a tree the plug-in fills. The views stay safe to call
   after the event ended: they then do nothing. */
struct IZelSelectForm : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{0F8762F5-2EDD-4A56-872A-B79D01B6387B}");
    /* The window: caption, size, modal showing and result. */
    virtual TZelResult ZEL_STDCALL GetForm(IZelRibbonForm **result) noexcept = 0;
    /* The window's tree (ZelOrvaTree.h). */
    virtual TZelResult ZEL_STDCALL GetTree(IZelInterfacedTree **result) noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_APP_H */
