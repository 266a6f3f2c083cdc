#pragma once
// Blank statements: the hash, the version and the file of a stored blank, found by its id
// regardless of letter case.
#include "data/ZelDBStatements.h"

#include <QString>

class TZelCustomBlank;

class TZelDBBlank : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // The MD5 of the empty text when no blank has the id.
    void GetBlankHash(const QString &blankId, QString &hash) const;
    // 0 when no blank has the id.
    int GetBlankVersion(const QString &blankId) const;
    // False, with the blank left as it was, when there is no such blank or it has no file.
    bool LoadBlankFile(const QString &blankId, TZelCustomBlank &blank) const;
};
