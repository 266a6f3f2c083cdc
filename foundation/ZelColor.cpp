/*
 * Converts between stored integer colours and QColor. ZelColorToQColor sorts out the special
 * values first, then the system colours, which systemRole maps to a palette entry, and unpacks the
 * rest as bytes. The way back yields plain colours only: a system colour becomes the fixed RGB it
 * had at that moment, and clNone comes back as 0, which is black.
 */
#include "foundation/ZelColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
struct SystemRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

SystemRole systemRole(int index)
{
    using P = QPalette;
    // Index 25 has no case and, like anything above 30, gets the window background from the
    // default branch.
    switch (index) {
    case 0: return {P::Active, P::Button};              // scroll bar
    case 1: return {P::Active, P::Window};              // desktop
    case 2: return {P::Active, P::Highlight};           // active caption
    case 3: return {P::Inactive, P::Highlight};         // inactive caption
    case 4: return {P::Active, P::Window};              // menu
    case 5: return {P::Active, P::Base};                // window
    case 6: return {P::Active, P::Shadow};              // window frame
    case 7: return {P::Active, P::WindowText};          // menu text
    case 8: return {P::Active, P::Text};                // window text
    case 9: return {P::Active, P::HighlightedText};     // caption text
    case 10: return {P::Active, P::Window};             // active border
    case 11: return {P::Inactive, P::Window};           // inactive border
    case 12: return {P::Active, P::Dark};               // application work space
    case 13: return {P::Active, P::Highlight};
    case 14: return {P::Active, P::HighlightedText};
    case 15: return {P::Active, P::Button};             // button face
    case 16: return {P::Active, P::Mid};                // button shadow
    case 17: return {P::Disabled, P::Text};             // grey text
    case 18: return {P::Active, P::ButtonText};
    case 19: return {P::Inactive, P::HighlightedText};  // inactive caption text
    case 20: return {P::Active, P::Light};              // button highlight
    case 21: return {P::Active, P::Shadow};             // 3D dark shadow
    case 22: return {P::Active, P::Midlight};           // 3D light
    case 23: return {P::Active, P::ToolTipText};
    case 24: return {P::Active, P::ToolTipBase};
    case 26: return {P::Active, P::Link};               // hot light
    case 27: return {P::Active, P::Highlight};          // caption gradients
    case 28: return {P::Inactive, P::Highlight};
    case 29: return {P::Active, P::Highlight};          // menu highlight
    case 30: return {P::Active, P::Window};             // menu bar
    default: return {P::Active, P::Window};
    }
}
}

QColor ZelColorToQColor(int color, const QColor &defaultColor)
{
    // clDefault and clNone are positive numbers, so they must be caught before the unpacking
    // below, which would turn them into black and white.
    if (color == clDefault)
        return defaultColor;
    if (color == clNone)
        return QColor(Qt::transparent);
    // ZelSysColor sets the top bit, which makes the int negative. clBtnFace is 0x8000000F: the
    // mask leaves 15, the active Button role.
    if (color < 0) {
        const SystemRole r = systemRole(color & 0xFF);
        // The palette is asked on each call, so a colour kept by the caller does not follow a
        // later palette change.
        return QGuiApplication::palette().color(r.group, r.role);
    }
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int QColorToZelColor(const QColor &color)
{
    return ZelRGB(color.red(), color.green(), color.blue());
}
