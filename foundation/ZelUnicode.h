#pragma once
// The character names of the Unicode Character Database, read once from "UnicodeData.txt" in
// the program folder's "Unicode" folder.
#include "foundation/ZelSingleton.h"

#include <QList>
#include <QString>

struct TZelUnicodeItem
{
    char32_t Code;
    QString Name;  // as the file has it, range markers in angle brackets included
};

class TZelUnicodeData : public TZelSingleton
{
public:
    // Reads the program folder's file; without it the list stays empty.
    TZelUnicodeData();

    // "<program folder>/Unicode/UnicodeData.txt".
    static QString DefaultFileName();
    // Replaces the list with the file's names in file order. Of each line only the code (the
    // hexadecimal text before the first ";") and the name (up to the next ";") are used; a line
    // without two ";" or whose code is not hexadecimal is skipped. A missing file gives an empty list.
    void LoadFromFile(const QString &fileName);
    // The name of the last entry with the code; empty when there is none.
    QString GetCharName(char32_t code) const;
    const QList<TZelUnicodeItem> &Items() const { return FItems; }

private:
    QList<TZelUnicodeItem> FItems;
};

// The one instance, constructed at the first call and kept until the program ends.
TZelUnicodeData *UnicodeData();
