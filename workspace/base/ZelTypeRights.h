#pragma once
// The employee's rights per object or document type, as the windows of the workspace ask them.
// The lookup is a seam: by default it asks the database's rights procedure of the connection,
// and the reference cache of types replaces it once it is loaded.
#include "data/ZelItemRef.h"

#include <QString>
#include <functional>

class TZelConnection;

enum TZelTypeRight { trView, trEdit, trChangeStatus, trPrint, trExport };

// mode: the kind of the type's items. A type the employee holds no row of grants nothing.
using TZelTypeRightLookup = std::function<bool(const QString &typeId, TZelItemKind mode, TZelTypeRight right)>;

// Asks GET_OBJ_RIGHTS or GET_DOC_RIGHTS on the connection (the kernel's when null); type ids
// compare case-sensitively.
bool ZelAskTypeRight(TZelConnection *connection, const QString &typeId, TZelItemKind mode, TZelTypeRight right);

// The lookup in force; never empty.
const TZelTypeRightLookup &ZelTypeRights();
// Replaces the lookup; an empty one restores the default.
void ZelSetTypeRights(TZelTypeRightLookup lookup);
