#pragma once
// What names one object or document wherever the program hands it on: the rows of the project
// tree and the recycle bin, the tabs, the revision menu, the insertion pick and the item
// descriptor of plug-in calls.
#include "sdk/ZelOrvaPlugin.h"

#include <QHashFunctions>
#include <QString>

// The kind of an item, with the values plug-ins see (the plug-in host converts at its edge); None
// for a row that names nothing.
enum class TZelItemKind : int { None = 0, Object = zokObject, Document = zokDocument };

inline size_t qHash(TZelItemKind kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind), seed);
}

struct TZelItemRef
{
    TZelItemKind Kind = TZelItemKind::None;
    qint64 Key = 0;     // OBJ_UK or DOC_UK
    qint64 FileKey = 0; // FILE_UK of a document's revision file; 0 for none in particular
    QString TypeId;     // OT_ID or DT_ID

    bool operator==(const TZelItemRef &) const = default;
};
