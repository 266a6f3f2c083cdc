#pragma once
// A required font that the system lacks can ship in the program folder as a stand-in: the file
// "Fonts/<family>.ttf" (another lettering of the same standard, its licence beside it) is
// registered for this process under the family the documents name, so that they draw and print
// with it and the required-font check finds the family installed.
#include <QByteArray>
#include <QString>

// The TrueType or OpenType font with its family, full and PostScript names replaced; its other
// names (copyright, licence, style) are kept. Empty when the data is not a single sound font.
QByteArray ZelFontWithFamily(const QByteArray &font, const QString &family);

// The stand-in's path in the program folder (ending in "/"), or empty when the family cannot
// name a file there.
QString ZelFontStandInFile(const QString &programDir, const QString &family);

// Registers the program folder's stand-in for the family; true when the family is installed
// for this process afterwards. A missing, oversized or broken file registers nothing.
bool ZelRegisterFontStandIn(const QString &programDir, const QString &family);
