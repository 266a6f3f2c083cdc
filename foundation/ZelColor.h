#pragma once
// Colours are kept in the models as ints in the stored form: 0x00BBGGRR for plain colours
// (blue in the high byte, red in the low one), 0x800000NN for system colour NN, and two
// special values. Convert to QColor only where painting needs one.
#include <QColor>

inline constexpr int clNone = 0x1FFFFFFF;
inline constexpr int clDefault = 0x20000000;

inline constexpr int ZelSysColor(int index)
{
    return static_cast<int>(0x80000000u | static_cast<unsigned>(index));
}
inline constexpr int clScrollBar = ZelSysColor(0);
inline constexpr int clBackground = ZelSysColor(1);
inline constexpr int clActiveCaption = ZelSysColor(2);
inline constexpr int clInactiveCaption = ZelSysColor(3);
inline constexpr int clMenu = ZelSysColor(4);
inline constexpr int clWindow = ZelSysColor(5);
inline constexpr int clWindowFrame = ZelSysColor(6);
inline constexpr int clMenuText = ZelSysColor(7);
inline constexpr int clWindowText = ZelSysColor(8);
inline constexpr int clCaptionText = ZelSysColor(9);
inline constexpr int clActiveBorder = ZelSysColor(10);
inline constexpr int clInactiveBorder = ZelSysColor(11);
inline constexpr int clAppWorkSpace = ZelSysColor(12);
inline constexpr int clHighlight = ZelSysColor(13);
inline constexpr int clHighlightText = ZelSysColor(14);
inline constexpr int clBtnFace = ZelSysColor(15);
inline constexpr int clBtnShadow = ZelSysColor(16);
inline constexpr int clGrayText = ZelSysColor(17);
inline constexpr int clBtnText = ZelSysColor(18);
inline constexpr int clInactiveCaptionText = ZelSysColor(19);
inline constexpr int clBtnHighlight = ZelSysColor(20);
inline constexpr int cl3DDkShadow = ZelSysColor(21);
inline constexpr int cl3DLight = ZelSysColor(22);
inline constexpr int clInfoText = ZelSysColor(23);
inline constexpr int clInfoBk = ZelSysColor(24);
inline constexpr int clHotLight = ZelSysColor(26);
inline constexpr int clGradientActiveCaption = ZelSysColor(27);
inline constexpr int clGradientInactiveCaption = ZelSysColor(28);
inline constexpr int clMenuHighlight = ZelSysColor(29);
inline constexpr int clMenuBar = ZelSysColor(30);

inline constexpr int ZelRGB(int r, int g, int b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

// System colours come from the application's palette; clNone is transparent; clDefault gives
// defaultColor (invalid unless given), since only the caller knows what "default" means there.
QColor ZelColorToQColor(int color, const QColor &defaultColor = QColor());
// An opaque colour as 0x00BBGGRR; the alpha channel is dropped.
int QColorToZelColor(const QColor &color);
