/*
 * Answers whether the employee holds a given right on a type, through one replaceable function
 * shared by the whole process. While no replacement is set, a question goes to the kernel's
 * connection and runs a query each time, so repeated questions cost a database read each until a
 * cached lookup is installed.
 */
#include "workspace/base/ZelTypeRights.h"

#include "data/ZelItemRef.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"

using namespace ZelDB;

namespace {

TZelTypeRightLookup &lookupInForce()
{
    // Starts empty, and emptiness is what ZelTypeRights takes as the sign to use the default.
    static TZelTypeRightLookup lookup;
    return lookup;
}

const TZelTypeRightLookup &defaultLookup()
{
    static const TZelTypeRightLookup lookup = [](const QString &typeId, TZelItemKind mode, TZelTypeRight right) {
        return ZelAskTypeRight(nullptr, typeId, mode, right);
    };
    return lookup;
}

} // namespace

bool ZelAskTypeRight(TZelConnection *connection, const QString &typeId, TZelItemKind mode, TZelTypeRight right)
{
    if (mode != TZelItemKind::Object && mode != TZelItemKind::Document)
        return false;
    if (!connection) {
        TZelORVAKernel *kernel = OrvaKernel();
        connection = kernel ? kernel->Connection() : nullptr;
        if (!connection)
            return false;
    }
    const auto &d = GET_DOC_RIGHTS;
    // Indexed by TZelTypeRight, so the order must follow the enum: trPrint is 3 and picks
    // RIGHT_PRINT. Both procedures are read with these column names.
    const char *columns[] = {d.RIGHT_VIEW, d.RIGHT_EDIT, d.RIGHT_CH_STATUS, d.RIGHT_PRINT, d.RIGHT_EXPORT};
    const char *procedure = mode == TZelItemKind::Document ? GET_DOC_RIGHTS.Name : GET_OBJ_RIGHTS.Name;
    const char *idColumn = mode == TZelItemKind::Document ? GET_DOC_RIGHTS.DT_ID : GET_OBJ_RIGHTS.OT_ID;
    TZelDbOperation op(connection, TZelTransaction::Reading);
    // The procedure has no input; every row is read and the id compared here, case-sensitively.
    op.Query().SetSQL(ZelSql("select %s, %s from %s", {idColumn, columns[right], procedure}));
    op.Query().Open();
    bool granted = false;
    for (; !op.Query().Eof(); op.Query().Next())
        if (op.Query().Fields(0).AsString() == typeId) {
            // The first row of the type decides; without one, granted stays false.
            granted = op.Query().Fields(1).AsInteger() != 0;
            break;
        }
    op.Commit();
    return granted;
}

const TZelTypeRightLookup &ZelTypeRights()
{
    const TZelTypeRightLookup &lookup = lookupInForce();
    return lookup ? lookup : defaultLookup();
}

void ZelSetTypeRights(TZelTypeRightLookup lookup)
{
    lookupInForce() = std::move(lookup);
}
