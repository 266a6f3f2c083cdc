#pragma once
// Tests and conversions of number texts typed by users or read from documents. Deliberately
// lenient: one stray separator of any kind counts as the decimal point.
#include <QString>

// Trims the text and stores it back; an empty text or "-" becomes "0". When at most one
// character is neither "-" nor a digit, that character becomes "." and the result is True;
// otherwise the text stays trimmed and the result is False. "-" is accepted anywhere.
bool NormalizeNumber(QString &text);
bool IsNumber(const QString &text);
// An optional leading "-" and one or more digits, nothing else.
bool IsInteger(const QString &text);
// Reads a normalised number with "." as separator; the default when it is none.
double StrToFloatDef(const QString &text, double defaultValue);

// The integer syntax of the stored settings and XML files: leading blanks, an optional sign,
// then decimal digits, or hexadecimal ones after "$" or "0x" (up to 8, so "$FFFFFFFF" is -1).
// False for anything else or a decimal value outside the 32-bit range.
bool TryStrToInt(const QString &text, int &value);
// A number with "." as decimal separator and no group separators; blanks around it allowed.
bool TryStrToFloatDot(const QString &text, double &value);
