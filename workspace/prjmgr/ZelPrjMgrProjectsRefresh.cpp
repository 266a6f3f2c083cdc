#include "workspace/prjmgr/ZelPrjMgrProjectsTab.h"

#include "workspace/prjmgr/ZelPrjMgrHost.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelException.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <utility>

namespace {

using namespace ZelDB;

TZelProjectNode *asNode(QTreeWidgetItem *item)
{
    return static_cast<TZelProjectNode *>(item);
}

// The reading transaction of one routine with its query and, for statements run inside a loop
// over another's rows, a second query on the same transaction. Rolled back unless committed.
class TZelRefreshFrame
{
public:
    TZelRefreshFrame(TZelConnection *connection, bool twoQueries) : m_op(connection, TZelTransaction::Reading)
    {
        if (twoQueries)
            m_second = connection->NewQuery(&m_op.Transaction());
        m_connection = connection;
    }
    ~TZelRefreshFrame()
    {
        if (m_second)
            m_connection->FreeQuery(m_second);
    }
    TZelRefreshFrame(const TZelRefreshFrame &) = delete;
    TZelRefreshFrame &operator=(const TZelRefreshFrame &) = delete;
    TZelQuery &Query() { return m_op.Query(); }
    TZelQuery &Second() { return m_second ? *m_second : m_op.Query(); }
    void Commit() { m_op.Commit(); }

private:
    TZelDbOperation m_op;
    TZelConnection *m_connection = nullptr;
    TZelQuery *m_second = nullptr;
};

// Visits the nodes in display order; a node for which visit answers False keeps its subtree
// unvisited. No recursion: the depth of a tree the user expanded is not bounded.
template <typename F> void walk(QTreeWidget *tree, F visit)
{
    if (!tree)
        return;
    QList<QTreeWidgetItem *> stack;
    for (int i = tree->topLevelItemCount(); i-- > 0;)
        stack.append(tree->topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *item = stack.takeLast();
        if (!visit(asNode(item)))
            continue;
        for (int i = item->childCount(); i-- > 0;)
            stack.append(item->child(i));
    }
}

// The matching nodes that lie in no other match's subtree, in display order: removing or
// rebuilding each of them never touches another.
template <typename F> QList<TZelProjectNode *> outermost(QTreeWidget *tree, F matches)
{
    QList<TZelProjectNode *> found;
    walk(tree, [&](TZelProjectNode *node) {
        if (!matches(node))
            return true;
        found.append(node);
        return false;
    });
    return found;
}

// Every matching node, in display order.
template <typename F> QList<TZelProjectNode *> every(QTreeWidget *tree, F matches)
{
    QList<TZelProjectNode *> found;
    walk(tree, [&](TZelProjectNode *node) {
        if (matches(node))
            found.append(node);
        return true;
    });
    return found;
}

template <typename F> void removeOutermost(QTreeWidget *tree, F matches)
{
    const QList<TZelProjectNode *> gone = outermost(tree, matches);
    for (TZelProjectNode *node : gone)
        delete node;
}

bool hasDocumentChild(const TZelProjectNode *node)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (asNode(node->child(i))->Item.Kind == TZelItemKind::Document)
            return true;
    return false;
}

TZelProjectNode *appendNode(TZelProjectNode *parent, TZelItemKind kind, qint64 key, const QString &typeId)
{
    auto *node = new TZelProjectNode;
    node->Item.Kind = kind;
    node->Item.Key = key;
    node->Item.TypeId = typeId;
    parent->addChild(node);
    return node;
}

QSet<qint64> readKeys(TZelQuery &query)
{
    QSet<qint64> keys;
    for (query.Open(); !query.Eof(); query.Next())
        keys.insert(query.Fields(0).AsLargeInt());
    query.Close();
    return keys;
}

// A mark never set stands for the very beginning, so that everything counts as changed.
QDateTime markValue(const QDateTime &mark)
{
    return mark.isValid() ? mark : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// The keys of the last count live documents updated, most recent first.
QSet<qint64> recentDocuments(TZelQuery &query, int count)
{
    query.Close();
    query.SetSQL(ZelSql("select first (:N) %s from %s where %s = 0 order by %s desc",
                        {DOC.DOC_UK, DOC.Name, DOC.IS_DELETED, DOC.DT_UPDATE}));
    query.ParamByName(QStringLiteral("N")).SetAsInteger(count);
    return readKeys(query);
}

// The first column of "select ... where COLUMN in (keys)" over every key, a few hundred keys
// a statement; the keys are numbers the program formats.
QSet<qint64> keysNaming(TZelQuery &query, const QString &selectWhereIn, const QSet<qint64> &keys)
{
    QSet<qint64> found;
    const QList<qint64> all(keys.cbegin(), keys.cend());
    constexpr qsizetype chunk = 500;
    for (qsizetype from = 0; from < all.size(); from += chunk) {
        QStringList list;
        for (qsizetype i = from; i < std::min(all.size(), from + chunk); ++i)
            list << QString::number(all[i]);
        query.Close();
        query.SetSQL(selectWhereIn + QStringLiteral(" in (") + list.join(QLatin1Char(',')) + QLatin1Char(')'));
        found.unite(readKeys(query));
    }
    return found;
}

// The items whose children a change of the items of that kind among keys can have touched:
// those items, every shown parent of one, and the parents each statement of naming (a kind
// and a "select ... where COLUMN" of parent keys by changed key) gives.
QSet<QPair<TZelItemKind, qint64>> touchedParents(TZelQuery &query, QTreeWidget *tree, TZelItemKind kind, const QSet<qint64> &keys,
                                                const QList<QPair<TZelItemKind, QString>> &naming)
{
    QSet<QPair<TZelItemKind, qint64>> parents;
    for (qint64 key : keys)
        parents.insert({kind, key});
    walk(tree, [&](TZelProjectNode *node) {
        if (node->Item.Kind == kind && keys.contains(node->Item.Key))
            if (auto *parent = asNode(node->parent()))
                parents.insert({parent->Item.Kind, parent->Item.Key});
        return true;
    });
    for (const auto &[parentKind, select] : naming)
        for (qint64 key : keysNaming(query, select, keys))
            parents.insert({parentKind, key});
    return parents;
}

struct TZelLockRow
{
    QDateTime LockedAt;
    qint64 HolderKey = 0;
    QString HolderName;
};

// Copies the lock rows (the first per key) into the nodes of that kind; the others are unlocked.
void applyLocks(QTreeWidget *tree, TZelItemKind kind, TZelQuery &query)
{
    QHash<qint64, TZelLockRow> locks;
    for (query.Open(); !query.Eof(); query.Next()) {
        const qint64 key = query.Fields(0).AsLargeInt();
        if (locks.contains(key))
            continue;
        const TZelField at = query.Fields(1);
        locks.insert(key, {at.IsNull() ? QDateTime() : at.AsDateTime(), query.Fields(2).AsLargeInt(),
                           query.Fields(3).AsString()});
    }
    query.Close();
    TZelTreeBatch batch(tree);
    walk(tree, [&](TZelProjectNode *node) {
        if (node->Item.Kind == kind) {
            const TZelLockRow row = locks.value(node->Item.Key);
            TZelOrvaProjectItem &item = node->Item;
            if (item.LockedAt != row.LockedAt || item.LockHolderKey != row.HolderKey
                || item.LockHolderName != row.HolderName) {
                item.LockedAt = row.LockedAt;
                item.LockHolderKey = row.HolderKey;
                item.LockHolderName = row.HolderName;
                TZelPrjMgrProjectsTab::ShowRow(node, true, nullptr);
            }
        }
        return true;
    });
}

} // namespace

QDateTime TZelChangeMark::Value() const
{
    return markValue(m_value);
}

void TZelChangeMark::Take(TZelQuery &query)
{
    m_taken = false;
    query.Close();
    // This attachment always sees its own transactions and the database's counters.
    query.SetSQL(QStringLiteral("select t.MON$TIMESTAMP, t.MON$TRANSACTION_ID, d.MON$OLDEST_ACTIVE "
                                "from MON$TRANSACTIONS t cross join MON$DATABASE d "
                                "where t.MON$TRANSACTION_ID = current_transaction"));
    query.Open();
    if (!query.Eof()) {
        // A millisecond earlier: the stamps are cut to milliseconds, this time may be rounded.
        m_pending = {query.Fields(0).AsDateTime().addMSecs(-1), query.Fields(1).AsLargeInt()};
        m_oldestActive = query.Fields(2).AsLargeInt();
        m_taken = true;
    }
    query.Close();
}

void TZelChangeMark::Advance()
{
    if (!std::exchange(m_taken, false))
        return;
    m_samples.append(m_pending);
    // The latest start after which every transaction still active began, the reading ones
    // (which write nothing) aside.
    qsizetype passed = -1;
    for (qsizetype i = 0; i < m_samples.size(); ++i)
        if (m_samples[i].Number <= m_oldestActive)
            passed = i;
    if (passed >= 0) {
        if (!m_value.isValid() || m_samples[passed].Start > m_value)
            m_value = m_samples[passed].Start;
        m_samples.remove(0, passed + 1);
    }
    // A transaction left open for long keeps the mark; fewer samples only make it move later.
    constexpr qsizetype kept = 64;
    if (m_samples.size() > kept)
        for (qsizetype i = m_samples.size() - 2; i > 0; i -= 2)
            m_samples.removeAt(i);
}

void TZelChangeMark::Reset(const TZelChangeMark &taken)
{
    // The whole reading saw everything before its own mark; where that could not move past an
    // open transaction, the older mark still holds.
    if (!m_value.isValid() || (taken.m_value.isValid() && taken.m_value > m_value))
        m_value = taken.m_value;
    m_samples = taken.m_samples;
    m_taken = false;
}

bool TZelPrjMgrProjectsTab::RefreshChangedDocs(int count)
{
    const bool ok = m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), false);
        TZelTreeBatch batch(m_projectTree);
        TZelQuery &q = frame.Query();
        ChangedDocsMark.Take(q);
        // Before the list's first load there is no row to bring up to date (and no mark yet).
        if (m_projectTree->topLevelItemCount() > 0)
            refreshDocuments(q, changedDocuments(q, count, ChangedDocsMark));
        frame.Commit();
    });
    return m_host->GuardedRefresh([this] { m_host->RefreshDetails(); }) && ok;
}

QSet<qint64> TZelPrjMgrProjectsTab::changedDocuments(TZelQuery &q, int count, const TZelChangeMark &mark)
{
    // The newest count alone misses a change whenever another document's stamp moved after it
    // (a later change, a restore, a commit out of the order its statements ran): every live
    // document stamped since the mark is read as well.
    QSet<qint64> changed = recentDocuments(q, count);
    q.SetSQL(ZelSql("select %s from %s where %s >= :%s and %s = 0", {DOC.DOC_UK, DOC.Name, DOC.DT_UPDATE, DOC.DT_UPDATE, DOC.IS_DELETED}));
    q.ParamByName(QLatin1String(DOC.DT_UPDATE)).SetAsDateTime(mark.Value());
    changed.unite(readKeys(q));
    return changed;
}

void TZelPrjMgrProjectsTab::refreshDocuments(TZelQuery &q, const QSet<qint64> &changed)
{
    if (changed.isEmpty())
        return;
    // Only the changed documents are read again; every other node comes back with the details
    // it showed, which no change announced here can have touched. Likewise only the children
    // that a changed document can have changed are read: its own, and those of every parent
    // that shows it or lists it now (its order among them, or its place there, may have changed).
    const QSet<QPair<TZelItemKind, qint64>> touched = touchedParents(
        q, m_projectTree, TZelItemKind::Document, changed,
        {{TZelItemKind::Object, ZelSql("select %s from %s where %s < 0 and %s", {DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.Name,
                                                             DOC_RECS_ITEMS_OBJ.REC_ID, DOC_RECS_ITEMS_OBJ.DOC_UK})},
         {TZelItemKind::Document, ZelSql("select %s from %s where %s", {DOC_RECS_ITEMS_DOC.DOC_UK, DOC_RECS_ITEMS_DOC.Name,
                                                  DOC_RECS_ITEMS_DOC.DOC_UK_SUB})}});
    // A changed root document is rebuilt; every other document node comes back through the
    // children of its parent, and so does one a parent lists now without showing it yet. A
    // parent is reloaded once, and only when no ancestor of it is, since that ancestor's reload
    // makes it anew.
    QList<TZelProjectNode *> roots;
    QList<TZelProjectNode *> parents;
    walk(m_projectTree, [&](TZelProjectNode *node) {
        if (!node->parent() && node->Item.Kind == TZelItemKind::Document && changed.contains(node->Item.Key)) {
            roots.append(node);
            return false;
        }
        if (!hasDocumentChild(node) && !(node->ChildrenLoaded && touched.contains({node->Item.Kind, node->Item.Key})))
            return true;
        parents.append(node);
        return false;
    });
    TZelShownDetails shown(m_projectTree, TZelItemKind::Document, changed);
    shown.LimitChildren(touched);
    LoadDetailsMany(roots, q);
    const QList<TZelProjectNode *> all = roots + parents;
    // A root carries its grandchildren as the list's load gives them, so that a document that
    // comes back under it shows whether it can expand.
    QList<bool> recurse = openStates(all);
    for (qsizetype i = 0; i < all.size(); ++i)
        recurse[i] = recurse[i] || !all[i]->parent();
    LoadChildrenMany(all, recurse, q, &shown);
}

bool TZelPrjMgrProjectsTab::RemoveDeletedDocs(TZelPrjMgrBinTab &bin)
{
    return m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), false);
        TZelQuery &q = frame.Query();
        q.SetSQL(ZelSql("select %s, %s from %s where %s = 1", {DOC.DOC_UK, DOC.DT_ID, DOC.Name, DOC.IS_DELETED}));
        QSet<qint64> deleted;
        QList<QPair<qint64, QString>> rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            const qint64 key = q.Fields(0).AsLargeInt();
            if (!deleted.contains(key)) {
                deleted.insert(key);
                rows.append({key, q.Fields(1).AsString()});
            }
        }
        q.Close();
        {
            TZelTreeBatch projectBatch(m_projectTree);
            removeOutermost(m_projectTree, [&](TZelProjectNode *node) {
                return node->Item.Kind == TZelItemKind::Document && deleted.contains(node->Item.Key);
            });
        }
        bin.AddDeletedDocuments(rows, q);
        frame.Commit();
    });
}

bool TZelPrjMgrProjectsTab::refreshOnce(const QString &sql, const std::function<void(TZelQuery &)> &apply)
{
    return m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), false);
        TZelQuery &q = frame.Query();
        q.SetSQL(sql);
        apply(q);
        frame.Commit();
    });
}

bool TZelPrjMgrProjectsTab::RefreshDocLocks()
{
    return refreshOnce(ZelSql("select de.%s, de.%s, de.%s, e.%s from %s de inner join %s e on (e.%s = de.%s)",
                              {DOC_EDIT.DOC_UK, DOC_EDIT.DT_LOCK, DOC_EDIT.EMP_UK, EMPLOYEES.EMP_FULL, DOC_EDIT.Name,
                               EMPLOYEES.Name, EMPLOYEES.EMP_UK, DOC_EDIT.EMP_UK}),
                       [this](TZelQuery &q) { applyLocks(m_projectTree, TZelItemKind::Document, q); });
}

bool TZelPrjMgrProjectsTab::RefreshRestoredDocs(int count, TZelPrjMgrBinTab &bin)
{
    const bool ok = m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), false);
        TZelQuery &q = frame.Query();
        RestoredDocsMark.Take(q);
        TZelTreeBatch projectBatch(m_projectTree);
        // The bin gives up exactly the documents that are no longer deleted: restores that
        // commit one by one reach this alert with counts that no "newest N" can match.
        q.SetSQL(ZelSql("select %s from %s where %s = 1", {DOC.DOC_UK, DOC.Name, DOC.IS_DELETED}));
        bin.DropRestored(TZelItemKind::Document, q);
        // A restored document comes back wherever a fresh reading would show it: under the
        // objects it is attached to and the documents that list it, in its place there.
        if (m_projectTree->topLevelItemCount() > 0)
            refreshDocuments(q, changedDocuments(q, count, RestoredDocsMark));
        frame.Commit();
    });
    return m_host->GuardedRefresh([this] { m_host->RefreshDetails(); }) && ok;
}

bool TZelPrjMgrProjectsTab::RefreshObjDocs()
{
    return m_host->GuardedRefresh([&] {
        TZelFocusPath path;
        const int column = m_projectTree->currentColumn();
        if (column >= 0)
            SaveFocusPath(path);
        // After the batch has ended, also when a statement failed.
        const auto restore = qScopeGuard([&] { RestoreFocusPath(path, column); });
        TZelRefreshFrame frame(connection(), false);
        TZelTreeBatch batch(m_projectTree);
        TZelQuery &q = frame.Query();
        ObjDocsMark.Take(q);
        q.SetSQL(ZelSql("select d.%s, o.%s from %s o inner join %s d on (d.%s = o.%s and d.%s = o.%s) "
                        "where ((o.%s >= :%s) and (o.%s = 0))",
                        {DOC_RECS_ITEMS_OBJ.DOC_UK, OBJ.OBJ_UK, OBJ.Name, DOC_RECS_ITEMS_OBJ.Name, DOC_RECS_ITEMS_OBJ.OBJ_UK,
                         OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OT_ID, OBJ.OT_ID, OBJ.DT_UPDATE, OBJ.DT_UPDATE,
                         OBJ.IS_DELETED}));
        q.ParamByName(QLatin1String(OBJ.DT_UPDATE)).SetAsDateTime(ObjDocsMark.Value());
        QSet<qint64> documents, objects;
        for (q.Open(); !q.Eof(); q.Next()) {
            documents.insert(q.Fields(0).AsLargeInt());
            objects.insert(q.Fields(1).AsLargeInt());
        }
        q.Close();
        if (!documents.isEmpty()) {
            // A listed document inside another one's subtree is made anew with that one.
            const QList<TZelProjectNode *> nodes = outermost(m_projectTree, [&](TZelProjectNode *node) {
                return node->Item.Kind == TZelItemKind::Document && documents.contains(node->Item.Key);
            });
            const TZelShownDetails shown(m_projectTree, TZelItemKind::Object, objects);
            LoadChildrenMany(nodes, openStates(nodes), q, &shown);
        }
        frame.Commit();
    });
}

bool TZelPrjMgrProjectsTab::RefreshChangedObjs(TZelPrjMgrBinTab &bin, TZelWorkcenterTree *workcenters)
{
    return m_host->GuardedRefresh([&] {
        TZelFocusPath path;
        const int column = m_projectTree->currentColumn();
        if (column >= 0)
            SaveFocusPath(path);
        const auto restore = qScopeGuard([&] { RestoreFocusPath(path, column); });
        TZelRefreshFrame frame(connection(), false);
        TZelTreeBatch projectBatch(m_projectTree);
        TZelTreeBatch binBatch(bin.Tree());
        TZelQuery &q = frame.Query();
        ChangedObjsMark.Take(q);
        q.SetSQL(ZelSql("select o.%s from %s o where ((o.%s >= :%s) and (o.%s = 0))",
                        {OBJ.OBJ_UK, OBJ.Name, OBJ.DT_UPDATE, OBJ.DT_UPDATE, OBJ.IS_DELETED}));
        q.ParamByName(QLatin1String(OBJ.DT_UPDATE)).SetAsDateTime(ChangedObjsMark.Value());
        const QSet<qint64> changed = readKeys(q);
        // Every document's children are made anew (the inner documents come back with their
        // outer one); only the changed objects are read again, the rest keep what they showed.
        // Only the children a changed object can have changed are read: its own (the
        // documents it carries), and those of every document that shows it or lists it now.
        TZelShownDetails shown(m_projectTree, TZelItemKind::Object, changed);
        shown.LimitChildren(touchedParents(
            q, m_projectTree, TZelItemKind::Object, changed,
            {{TZelItemKind::Document, ZelSql("select %s from %s where %s >= 0 and %s", {DOC_RECS_ITEMS_OBJ.DOC_UK, DOC_RECS_ITEMS_OBJ.Name,
                                                                  DOC_RECS_ITEMS_OBJ.REC_ID, DOC_RECS_ITEMS_OBJ.OBJ_UK})}}));
        auto isChanged = [&](TZelProjectNode *node) { return node->Item.Kind == TZelItemKind::Object && changed.contains(node->Item.Key); };
        // The rows under the documents come back with their details read where they changed;
        // the changed objects outside every document are read here.
        QList<TZelProjectNode *> documents, stale;
        walk(m_projectTree, [&](TZelProjectNode *node) {
            if (node->Item.Kind == TZelItemKind::Document) {
                documents.append(node);
                return false;
            }
            if (isChanged(node))
                stale.append(node);
            return true;
        });
        LoadChildrenMany(documents, openStates(documents), q, &shown);
        if (!changed.isEmpty()) {
            stale += bin.Nodes(TZelItemKind::Object, changed);
            LoadDetailsMany(stale, q);
            if (workcenters)
                workcenters->RefreshObjects();
        }
        frame.Commit();
    });
}

bool TZelPrjMgrProjectsTab::RemoveDeletedObjs(TZelWorkcenterTree *workcenters)
{
    return m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), false);
        TZelQuery &q = frame.Query();
        DeletedObjsMark.Take(q);
        q.SetSQL(ZelSql("select %s from %s where %s >= :%s and %s = 1",
                        {OBJ.OBJ_UK, OBJ.Name, OBJ.DT_UPDATE, OBJ.DT_UPDATE, OBJ.IS_DELETED}));
        q.ParamByName(QLatin1String(OBJ.DT_UPDATE)).SetAsDateTime(DeletedObjsMark.Value());
        const QSet<qint64> deleted = readKeys(q);
        if (!deleted.isEmpty()) {
            TZelTreeBatch batch(m_projectTree);
            removeOutermost(m_projectTree, [&](TZelProjectNode *node) {
                return node->Item.Kind == TZelItemKind::Object && deleted.contains(node->Item.Key);
            });
            if (workcenters)
                workcenters->RefreshObjects();
        }
        frame.Commit();
    });
}

bool TZelPrjMgrProjectsTab::RefreshObjDocLinks()
{
    const bool ok = m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), true);
        TZelTreeBatch batch(m_projectTree);
        TZelQuery &q = frame.Query();
        // From the last node to the first: what a node removes lies after it and is done already.
        // A node that has not read its children reads them all when its parent expands.
        const QList<TZelProjectNode *> objects =
            every(m_projectTree, [](TZelProjectNode *node) { return node->Item.Kind == TZelItemKind::Object && node->ChildrenLoaded; });
        QList<qint64> keys;
        keys.reserve(objects.size());
        for (TZelProjectNode *object : objects)
            keys << object->Item.Key;
        // The attached documents of every object at once, each list as its own statement gives it.
        const QList<QList<TZelProjectChildRow>> lists = ZelReadObjectDocumentsMany(q, keys);
        QList<QPair<TZelProjectNode *, TZelProjectNode *>> added; // object, new document
        for (auto i = objects.size(); i-- > 0;) {
            TZelProjectNode *object = objects[i];
            QList<QPair<qint64, QString>> attached;
            QSet<qint64> attachedKeys;
            for (const TZelProjectChildRow &row : lists[i])
                if (!attachedKeys.contains(row.Key)) {
                    attachedKeys.insert(row.Key);
                    attached.append({row.Key, row.TypeId});
                }
            QSet<qint64> shown;
            for (int c = object->childCount(); c-- > 0;) {
                TZelProjectNode *child = asNode(object->child(c));
                if (child->Item.Kind != TZelItemKind::Document)
                    continue;
                if (attachedKeys.contains(child->Item.Key))
                    shown.insert(child->Item.Key);
                else
                    delete child;
            }
            for (const auto &[key, typeId] : std::as_const(attached))
                if (!shown.contains(key)) {
                    // Built off the tree, with its details, then appended.
                    auto *node = new TZelProjectNode;
                    node->Item.Kind = TZelItemKind::Document;
                    node->Item.Key = key;
                    node->Item.TypeId = typeId;
                    added.append(qMakePair(object, node));
                }
        }
        QList<TZelProjectNode *> nodes;
        for (const auto &[object, node] : std::as_const(added))
            nodes << node;
        try {
            LoadDetailsMany(nodes, frame.Second());
        } catch (...) {
            qDeleteAll(nodes);
            throw;
        }
        for (const auto &[object, node] : std::as_const(added))
            object->addChild(node);
        frame.Commit();
    });
    return m_host->GuardedRefresh([this] { m_host->RefreshDetails(); }) && ok;
}

bool TZelPrjMgrProjectsTab::RefreshObjLocks()
{
    return refreshOnce(ZelSql("select oe.%s, oe.%s, oe.%s, e.%s from %s oe inner join %s e on (e.%s = oe.%s)",
                              {OBJ_EDIT.OBJ_UK, OBJ_EDIT.DT_LOCK, OBJ_EDIT.EMP_UK, EMPLOYEES.EMP_FULL, OBJ_EDIT.Name,
                               EMPLOYEES.Name, EMPLOYEES.EMP_UK, OBJ_EDIT.EMP_UK}),
                       [this](TZelQuery &q) { applyLocks(m_projectTree, TZelItemKind::Object, q); });
}

bool TZelPrjMgrProjectsTab::RefreshRestoredObjs(TZelPrjMgrBinTab &bin, TZelWorkcenterTree *workcenters)
{
    return m_host->GuardedRefresh([&] {
        TZelRefreshFrame frame(connection(), true);
        TZelQuery &q = frame.Query();
        RestoredObjsMark.Take(q);
        q.SetSQL(ZelSql("select o.%s, e.%s from %s o left join %s e on (e.%s = o.%s and e.%s = o.%s) "
                        "where o.%s >= :%s and o.%s = 0",
                        {OBJ.OBJ_UK, EQUIPMENT.WCR_UK, OBJ.Name, EQUIPMENT.Name, EQUIPMENT.OBJ_UK, OBJ.OBJ_UK,
                         EQUIPMENT.OT_ID, OBJ.OT_ID, OBJ.DT_UPDATE, OBJ.DT_UPDATE, OBJ.IS_DELETED}));
        q.ParamByName(QLatin1String(OBJ.DT_UPDATE)).SetAsDateTime(RestoredObjsMark.Value());
        QList<qint64> objects;
        QSet<qint64> objectSet;
        QSet<qint64> workCentres;
        for (q.Open(); !q.Eof(); q.Next()) {
            const qint64 key = q.Fields(0).AsLargeInt();
            if (!objectSet.contains(key)) {
                objectSet.insert(key);
                objects.append(key);
            }
            if (!q.Fields(1).IsNull())
                workCentres.insert(q.Fields(1).AsLargeInt());
        }
        q.Close();
        TZelTreeBatch projectBatch(m_projectTree);
        bin.RemoveItems(TZelItemKind::Object, objectSet);

        q.SetSQL(ZelSql("select d.%s, d.%s from %s d inner join %s o on (o.%s = d.%s and o.%s = d.%s and o.%s = 0) "
                        "where d.%s = :%s",
                        {DOC_RECS_ITEMS_OBJ.DOC_UK, DOC_RECS_ITEMS_OBJ.DT_ID, DOC_RECS_ITEMS_OBJ.Name, OBJ.Name,
                         OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OBJ_UK, OBJ.OT_ID, DOC_RECS_ITEMS_OBJ.OT_ID, OBJ.IS_DELETED,
                         DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OBJ_UK}));
        QSet<QPair<qint64, QString>> listing;
        for (qint64 key : std::as_const(objects)) {
            q.ParamByName(QLatin1String(DOC_RECS_ITEMS_OBJ.OBJ_UK)).SetAsLargeInt(key);
            for (q.Open(); !q.Eof(); q.Next())
                listing.insert({q.Fields(0).AsLargeInt(), q.Fields(1).AsString()});
            q.Close();
        }
        if (!listing.isEmpty()) {
            // Each listing document once, and not inside another one rebuilt here.
            const QList<TZelProjectNode *> nodes = outermost(m_projectTree, [&](TZelProjectNode *node) {
                return node->Item.Kind == TZelItemKind::Document && listing.contains({node->Item.Key, node->Item.TypeId});
            });
            const TZelShownDetails shown(m_projectTree, TZelItemKind::Object, objectSet);
            LoadChildrenMany(nodes, openStates(nodes), frame.Second(), &shown);
        }
        if (workcenters && !workCentres.isEmpty())
            workcenters->RefreshObjects();
        frame.Commit();
    });
}

void TZelPrjMgrProjectsTab::SaveFocusPath(TZelFocusPath &path) const
{
    path = TZelFocusPath();
    TZelProjectNode *focused = FocusedNode();
    if (!focused)
        return;
    for (QTreeWidgetItem *item = focused; item; item = item->parent())
        path.Steps.append({asNode(item)->Item.Key, asNode(item)->Item.Kind});
    std::reverse(path.Steps.begin(), path.Steps.end());
    path.Focused = QPersistentModelIndex(m_projectTree->indexFromItem(focused));
}

void TZelPrjMgrProjectsTab::RestoreFocusPath(TZelFocusPath &path, int column)
{
    const TZelFocusPath saved = std::exchange(path, TZelFocusPath());
    // The node is still there, or the user has focused another: nothing was lost.
    if (saved.Steps.isEmpty() || column < 0 || !m_projectTree || saved.Focused.isValid())
        return;
    // Depth first in display order, entering only the nodes that match the path so far.
    QList<QPair<QTreeWidgetItem *, int>> stack; // node, its level
    for (int i = m_projectTree->topLevelItemCount(); i-- > 0;)
        stack.append({m_projectTree->topLevelItem(i), 0});
    while (!stack.isEmpty()) {
        const auto [item, level] = stack.takeLast();
        const TZelOrvaProjectItem &record = asNode(item)->Item;
        if (record.Key != saved.Steps[level].first || record.Kind != saved.Steps[level].second)
            continue;
        if (level + 1 == saved.Steps.size()) {
            m_projectTree->setCurrentItem(item, column);
            m_projectTree->scrollToItem(item);
            return;
        }
        for (int i = item->childCount(); i-- > 0;)
            stack.append({item->child(i), level + 1});
    }
}
