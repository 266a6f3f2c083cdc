#pragma once
// What names one object or document wherever the program hands it on: the rows of the project
// tree and the recycle bin, the tabs, the revision menu, the insertion pick and the item
// descriptor of plug-in calls.
#include "sdk/ZelOrvaPlugin.h"

#include <QString>

// The kind of an item, with the values plug-ins see; zikNone for a row that names nothing.
enum TZelItemKind : int { zikNone = 0, zikObject = zokObject, zikDocument = zokDocument };

struct TZelItemRef
{
    TZelItemKind Kind = zikNone;
    qint64 Key = 0;     // OBJ_UK or DOC_UK
    qint64 FileKey = 0; // FILE_UK of a document's revision file; 0 for none in particular
    QString TypeId;     // OT_ID or DT_ID

    bool operator==(const TZelItemRef &) const = default;
};
