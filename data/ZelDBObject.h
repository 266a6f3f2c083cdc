#pragma once
// Object statements. The designation key is what the database stores in OBJ_MDV and what the
// programs look objects up by: both sides must compute it byte for byte alike.
#include "data/ZelDBStatements.h"

#include <QString>

class TZelDBObject : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // The designation, or the name when the designation is empty (tested before trimming);
    // trimmed of codes 0 to 32, 127, no-break spaces, the byte-order mark and the direction
    // marks; upper-cased one code point at a time; the MD5 of its Windows-1251 bytes. Empty
    // when both texts are empty (there is no key).
    static QString DesignationKey(const QString &designation, const QString &name);
};
