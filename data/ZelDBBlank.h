#pragma once
// Blank statements: the hash, the version and the file of a stored blank, found by its id
// regardless of letter case.
#include "data/ZelDBStatements.h"

#include <QString>

class TZelCustomBlank;
class TZelQuery;

// A blank file as the program's reader took it, in the form the program writes it: the bytes
// stored, and the id, caption, version and hash stored beside them.
struct TZelBlankFile
{
    QByteArray Bytes;
    QString Id;
    QString Caption;
    int Version = 0;
    QString Hash;
};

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

    // Reads a regular file of bounded size once; raises for another kind of file, for text
    // the reader refuses and for a blank without an id.
    static TZelBlankFile ReadBlankFile(const QString &fileName);
    // The same for a blank's XML text (a file's bytes, or what TZelBlank::SaveToXml wrote).
    static TZelBlankFile FromXml(QByteArray bytes);
    // Inserts the blank in a writing transaction of its own and commits.
    void StoreBlank(const TZelBlankFile &blank) const;
    // Open the query on the insert, or on the update of the row of storedId (which takes the
    // blank's id), returning BNK_ID, BNK_NAME, BNK_VERSION, DT_UPDATE and BNK_HSH.
    static void OpenInsert(TZelQuery &q, const TZelBlankFile &blank);
    static void OpenUpdate(TZelQuery &q, const QString &storedId, const TZelBlankFile &blank);
};
