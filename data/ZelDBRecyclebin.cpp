/*
 * Empties or restores the whole recycle bin by collecting candidate keys and handing them one by
 * one to TZelDBDocument and TZelDBObject on the same connection. All the public methods end in
 * walk, whose destroy flag chooses between the two actions. Documents are handled before the
 * object keys are even read.
 */
#include "data/ZelDBRecyclebin.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "kernel/ZelConnect.h"

#include <QList>

using namespace ZelDB;

namespace {

// The keys of the deleted rows whose type the employee may edit.
QList<qint64> editableDeleted(TZelQuery &q, const TZelOrvaTypes &types, const char *key, const char *type,
                              const char *table, const char *deleted, TZelItemKind mode)
{
    // Both passes of walk share this query, so the previous statement is closed first.
    q.Close();
    q.SetSQL(ZelSql("select %s, %s from %s where %s = 1", {key, type, table, deleted}));
    q.Open();
    QList<qint64> keys;
    // The right to edit is tested here, not in the SQL. Field 0 is the key and field 1 the type,
    // as selected above.
    for (; !q.Eof(); q.Next())
        if (types.CanEdit(q.Fields(1).AsString(), mode))
            keys.append(q.Fields(0).AsLargeInt());
    q.Close();
    return keys;
}

} // namespace

bool TZelDBRecyclebin::EmptyRecycleBin() const
{
    const TZelOrvaTypes *types = OrvaRoot ? OrvaRoot->GetTypes() : nullptr;
    // The null test short-circuits, so types is dereferenced only when it exists.
    return types && walk(*types, true);
}

bool TZelDBRecyclebin::RestoreAll() const
{
    const TZelOrvaTypes *types = OrvaRoot ? OrvaRoot->GetTypes() : nullptr;
    return types && walk(*types, false);
}

bool TZelDBRecyclebin::EmptyRecycleBin(const TZelOrvaTypes &types) const
{
    return walk(types, true);
}

bool TZelDBRecyclebin::RestoreAll(const TZelOrvaTypes &types) const
{
    return walk(types, false);
}

bool TZelDBRecyclebin::walk(const TZelOrvaTypes &types, bool destroy) const
{
    TZelDbOperation op(Connection(), TZelTransaction::Writing);
    const TZelDBDocument documents(Connection());
    const TZelDBObject objects(Connection());
    const QList<qint64> docKeys =
        editableDeleted(op.Query(), types, DOC.DOC_UK, DOC.DT_ID, DOC.Name, DOC.IS_DELETED, TZelItemKind::Document);
    // Last first, each in its own transaction; a document that cannot be destroyed stays, and
    // so does one that another copy restored since the candidates were read.
    for (auto it = docKeys.crbegin(); it != docKeys.crend(); ++it) {
        // The try sits inside the loop so that a refused item is skipped and the rest still run.
        // Any other exception that arrives here ends the walk, and items already committed stay as
        // they are.
        try {
            if (destroy)
                documents.DeleteDocument(*it);
            else
                documents.Restore(*it);
        } catch (const TZelNotInBinError &) {
        }
    }
    const QList<qint64> objKeys =
        editableDeleted(op.Query(), types, OBJ.OBJ_UK, OBJ.OT_ID, OBJ.Name, OBJ.IS_DELETED, TZelItemKind::Object);
    for (auto it = objKeys.crbegin(); it != objKeys.crend(); ++it) {
        try {
            if (destroy)
                objects.DeleteObject(*it);
            else
                objects.Restore(*it);
        } catch (const TZelNotInBinError &) {
        }
    }
    // Ends only the transaction the candidates were read in.
    op.Commit();
    return true;
}
