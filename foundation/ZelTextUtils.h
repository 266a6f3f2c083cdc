#pragma once
// Small text clean-ups, the width correction of the italic drawing-standard fonts, the placement
// of the lines of a rotated text in a box, and typed readers of XML attributes. Lengths and
// positions count characters.
#include <QFlags>
#include <QFont>
#include <QPoint>
#include <QString>

#include <pugixml.hpp>

class QFontMetrics;
class QPainter;

enum class TZelAlignment { Left, Right, Center };
enum class TZelLayout { Top, Center, Bottom };

enum class TZelFontStyle { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(TZelFontStyles, TZelFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZelFontStyles)

// The UTF-8 text as it stands. QString::fromUtf8 drops a leading U+FEFF as a byte order mark;
// in a stored value it is a character of the text, and dropping it would change the text.
QString ZelFromUtf8(QByteArrayView bytes);
// Removes the characters up to the blank (codes 0 to 32) at both ends.
QString Trim(const QString &text);
// Control characters (1 to 31) become blanks, runs of blanks become one, blanks at the ends go.
QString NormalizeSpaces(const QString &text);
// Doubles every apostrophe, as inside an apostrophe-delimited literal.
QString QuoteApostrophes(const QString &text);
// Shortest general text with "." as separator (15 significant digits); a number that needs an
// exponent keeps it ("1E-5"), so the text always reads back.
QString FloatToStrDot(double value);
// Every byte of the UTF-8 text that is neither "-" nor a digit becomes ".".
QString DotDecimalText(const QString &text);
// The text's width; italic fonts whose name begins with "GOST TYPE" lean out of their box, so
// the lean (height x cos 75 degrees) is added.
int TextWidthGost(const QFont &font, const QFontMetrics &metrics, const QString &text);
int TextWidthGost(const QPainter &canvas, const QString &text);
// Cuts the text to maxLength characters; with trim, blanks at the ends go before and after.
QString CutText(const QString &text, int maxLength, bool trim);
// Where line lineIndex of lineCount lines is drawn, relative to the box's top-left corner, when
// each line is drawn rotated counter-clockwise by angle (tenths of a degree).
QPoint CalcTextLinePos(int boxWidth, int boxHeight, int lineWidth, int lineHeight, int maxLineWidth,
                       int lineIndex, int lineCount, TZelAlignment alignment, TZelLayout layout, int angle);

// XML helpers over pugixml; names are compared exactly (UTF-8, case-sensitive).

// The first child of parent (of the document when parent is null) named name.
bool FindChildElement(const pugi::xml_node &document, const pugi::xml_node &parent, const char *name,
                      pugi::xml_node &element);
// The node itself when it has the name, else its first following sibling with it; null when none.
pugi::xml_node FindSiblingElement(const pugi::xml_node &node, const char *name);
// With an element: that element when it has the name (its children are not searched); without
// one: the first top-level node of the document with the name.
bool FindElement(const pugi::xml_node &document, const pugi::xml_node &element, const char *name,
                 pugi::xml_node &found);
// Empty when the attribute is missing.
QString GetAttrStr(const pugi::xml_node &element, const char *name);
// The integer syntax of the stored files (leading blanks, a sign, "$" or "0x" for hexadecimal);
// 0 when missing, empty, no number or out of the 32-bit range.
int GetAttrInt(const pugi::xml_node &element, const char *name);
// True only for "True" and "1".
bool GetAttrBool(const pugi::xml_node &element, const char *name);
// 1 centre, 2 right, anything else left.
TZelAlignment GetAttrAlignment(const pugi::xml_node &element, const char *name);
// 1 centre, 2 bottom, anything else top.
TZelLayout GetAttrLayout(const pugi::xml_node &element, const char *name);
// From "FontBold", "FontItalic", "FontUnderline", "FontStrikeOut" read by GetAttrBool.
TZelFontStyles GetAttrFontStyles(const pugi::xml_node &element);
void SetFontStyles(QFont &font, TZelFontStyles styles);
// Resets font and colour, then reads "Name" (only when that font is installed), "Color",
// "Size" (points; 0 or less keeps the default) and "Bold", "Italic", "StrikeOut", "Underline"
// (each only for the exact text "True"). QFont has no colour, so it comes back apart.
void ReadFont(const pugi::xml_node &element, QFont &font, int &color);
