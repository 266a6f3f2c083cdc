#pragma once
// Windows-1251 is the single-byte code page of every stored hash and of old settings files; it is
// always used by name, never through the locale, so that hashes match on every system.
#include <QByteArray>
#include <QString>

// Characters the code page lacks become "?".
QByteArray ZelToWin1251(const QString &text);
QString ZelFromWin1251(const QByteArray &bytes);
bool ZelIsValidUtf8(const QByteArray &bytes);
// Valid UTF-8 is taken as UTF-8, anything else as Windows-1251.
QString ZelDecodeGuessed(const QByteArray &bytes);
