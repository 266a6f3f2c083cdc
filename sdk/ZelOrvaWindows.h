/* The program's own windows as plug-ins see them: a window (caption, position, size, modal
 * showing) and the progress window. A view never keeps its window alive: once the window is
 * gone, calls fail.
 */
#ifndef ZEL_ORVA_WINDOWS_H
#define ZEL_ORVA_WINDOWS_H

#include "ZelOrvaBase.h"

/* Position modes of IZelRibbonForm.SetPosition. */
enum { ZEL_PO_DESIGNED = 0, ZEL_PO_DEFAULT = 1, ZEL_PO_SCREEN_CENTER = 4, ZEL_PO_MAINFORM_CENTER = 6 };

#ifdef __cplusplus

struct IZelRibbonForm : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{7DDD3480-DC8F-48BF-ACBA-F872F5E20FFA}");
    virtual TZelResult ZEL_STDCALL GetCaption(TZelText *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetHeight(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetLeft(TZelVariant *value) noexcept = 0;
    /* One of the ZEL_PO values, or another of the window's stored position modes. */
    virtual TZelResult ZEL_STDCALL GetPosition(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetTop(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetWidth(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetModalResult(TZelVariant *value) noexcept = 0;
    /* Shows the window modally; the result is the modal result (ZEL_MR values). */
    virtual TZelResult ZEL_STDCALL ShowModal(TZelVariant *result) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetCaption(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetHeight(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetLeft(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetPosition(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTop(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetWidth(const TZelVariant &value) noexcept = 0;
};

struct IZelProgressBar : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{F883D614-E6D2-4147-BE42-49579E7C5D79}");
    virtual TZelResult ZEL_STDCALL GetText(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetPosition(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetTextVisible(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCancelVisible(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL GetCancelled(TZelVariant *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Hide() noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetText(const TZelVariant &value) noexcept = 0;
    /* 0 to 100. */
    virtual TZelResult ZEL_STDCALL SetPosition(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetTextVisible(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetCancelVisible(const TZelVariant &value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL Show() noexcept = 0;
};

#endif /* __cplusplus */

#endif /* ZEL_ORVA_WINDOWS_H */
