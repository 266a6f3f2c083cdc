/*
 * Runs the commands that change an item's state or empty and restore the recycle bin. A command
 * first checks its action right, then, where one item is concerned, the right on that item's type,
 * then asks the user or takes the lock, and only after that touches the database. Refusals leave
 * as exceptions, while a plain False means that the user declined. The data layer is reached
 * through OrvaRoot at each call, so it has to exist before any command runs.
 */
#include "workspace/cards/ZelItemStatus.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBRecyclebin.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "workspace/cards/ZelRevisionForm.h"

#include <QMenu>

#include <memory>

namespace ZelItemStatus {

namespace {

TZelDB &db()
{
    if (!OrvaRoot)
        throw TZelException(QStringLiteral("Слой данных не создан"));
    return *OrvaRoot->DB();
}

const TZelOrvaTypes &types()
{
    if (!OrvaRoot || !OrvaRoot->GetTypes())
        throw TZelException(QStringLiteral("Слой данных не создан"));
    return *OrvaRoot->GetTypes();
}

void requireCommand(const QString &action)
{
    if (!IsActionEnabled(action))
        throw TZelException(rserrright_action);
}

bool ask(QWidget *owner, const QString &question) { return ZelAskYesNo(owner, TZelAppKernel::GetCaption(), question); }

// Removes the lock row it was given, whatever happened while it was held. The open mark of a
// workspace tab the user has open is not this operation's to remove.
class TZelLockGuard
{
public:
    // Takes no lock itself: it must be built only after Lock has succeeded, or its destructor
    // would remove a row that somebody else holds.
    TZelLockGuard(TZelItemKind kind, qint64 key) : m_kind(kind), m_key(key) {}
    ~TZelLockGuard()
    {
        try {
            if (m_kind == TZelItemKind::Object)
                db().Object()->Unlock(m_key);
            else
                db().Document()->Unlock(m_key);
        } catch (...) {
            // Unlocking must not mask the error that is already leaving; the database drops the
            // row with the connection.
        }
    }

private:
    TZelItemKind m_kind;
    qint64 m_key;
};

// A type that the cache does not list is refused just like one without the edit right.
void requireEdit(const TZelItemRef &item)
{
    const TZelOrvaTypes &t = types();
    const int index = t.IndexOfType(item.TypeId, item.Kind);
    if (index < 0 || !t.Type(index)->RightEdit)
        throw TZelException(QStringLiteral("У Вас нет прав на редактирование!"));
}

} // namespace

bool FillRevisionMenu(const TZelItemRef &item, QMenu *menu, const std::function<void(TZelRevisionMenuItem *)> &onOpen)
{
    if (!menu)
        return false;
    // Cleared before the kind is looked at, so entries of a previously chosen document do not stay
    // for an object.
    menu->clear();
    if (item.Kind != TZelItemKind::Document)
        return false;
    return db().Document()->BuildRevisionMenu(menu, onOpen, item.Key);
}

void SetItemStatus(QWidget *owner, const TZelItemRef &item)
{
    requireCommand(ActSetStatus);
    if (item.Kind != TZelItemKind::Object && item.Kind != TZelItemKind::Document)
        return;
    if (!types().CanChangeStatus(item.TypeId, item.Kind))
        throw TZelException(QStringLiteral("У Вас нет прав на изменение состояния!"));
    if (item.Kind == TZelItemKind::Document) {
        // Asked before Lock so that the user gets a reason; when Lock itself then returns false,
        // the command ends without a message.
        if (db().Document()->IsLocked(item.TypeId, item.Key))
            throw TZelException(QStringLiteral("Документ редактируется!"));
        if (!db().Document()->Lock(item.Key))
            return;
    } else {
        if (db().Object()->IsLocked(item.Key))
            throw TZelException(QStringLiteral("Объект уже редактируется!"));
        if (!db().Object()->Lock(item.Key))
            return;
    }
    // Declared before the form, so on leaving the form is destroyed first and the lock goes last.
    // It also covers LoadRevisions returning false or throwing.
    TZelLockGuard lock(item.Kind, item.Key);
    std::unique_ptr<TZelRevisionForm> form(TZelRibbonForm::Create<TZelRevisionForm>(owner));
    if (form->LoadRevisions(item.Kind, item.Key))
        form->ShowModal();
}

bool RestoreItem(QWidget *owner, const TZelItemRef &item)
{
    requireCommand(ActRestore);
    requireEdit(item);
    if (!ask(owner, QStringLiteral("Восстановить объект?")))
        return false;
    if (item.Kind == TZelItemKind::Object)
        db().Object()->Restore(item.Key);
    else if (item.Kind == TZelItemKind::Document)
        db().Document()->Restore(item.Key);
    return true;
}

bool DestroyItem(QWidget *owner, const TZelItemRef &item)
{
    requireCommand(ActDestroy);
    // Checked before the question, so the user is not asked to confirm something that would be
    // refused afterwards.
    requireEdit(item);
    if (!ask(owner, QStringLiteral("Удалить текущий объект?")))
        return false;
    if (item.Kind == TZelItemKind::Object)
        db().Object()->DeleteObject(item.Key);
    else if (item.Kind == TZelItemKind::Document)
        db().Document()->DeleteDocument(item.Key); // the revision files first, then the row
    return true;
}

bool RestoreAllItems(QWidget *owner)
{
    requireCommand(ActRestoreAll);
    if (!ask(owner, QStringLiteral("Восстановить все из корзины?")))
        return false;
    // The types go along because one call covers items of many types; no single type's edit right
    // is checked here.
    db().Recyclebin()->RestoreAll(types());
    return true;
}

bool DestroyAllItems(QWidget *owner)
{
    requireCommand(ActDestroyAll);
    if (!ask(owner, QStringLiteral("Удалить все?")))
        return false;
    db().Recyclebin()->EmptyRecycleBin(types());
    return true;
}

QList<TZelItemRef> LoadRecycleBinItems(QDateTime *restoreMark)
{
    const TZelOrvaTypes &t = types();
    QList<TZelItemRef> items;
    {
        // The inner block ends the reading operation before the server time is asked for below.
        TZelDbOperation op(db().Document()->Connection(), TZelTransaction::Reading);
        // Both reads go through the one query of the operation, hence the Close before new SQL is
        // set. Rows of types that the user may not view are dropped here and not in the SQL, since
        // that right is known to the types cache.
        auto read = [&](const char *key, const char *type, const char *table, const char *deleted, TZelItemKind kind) {
            TZelQuery &q = op.Query();
            q.Close();
            q.SetSQL(ZelSql("select %s, %s from %s where %s = 1", {key, type, table, deleted}));
            for (q.Open(); !q.Eof(); q.Next()) {
                const QString typeId = q.Fields(1).AsString();
                // The 0 is the file key: a recycle bin row names no revision.
                if (t.CanView(typeId, kind))
                    items.append({kind, q.Fields(0).AsLargeInt(), 0, typeId});
            }
        };
        read(ZelDB::OBJ.OBJ_UK, ZelDB::OBJ.OT_ID, ZelDB::OBJ.Name, ZelDB::OBJ.IS_DELETED, TZelItemKind::Object);
        read(ZelDB::DOC.DOC_UK, ZelDB::DOC.DT_ID, ZelDB::DOC.Name, ZelDB::DOC.IS_DELETED, TZelItemKind::Document);
        op.Commit();
    }
    if (restoreMark)
        *restoreMark = TZelDB::GetServerTime();
    return items;
}

} // namespace ZelItemStatus
