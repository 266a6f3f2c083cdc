#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

void TZelProjectManager::EventAlert(const QString &name, int count)
{
    if (count <= 0 || !m_built)
        return;
    try {
        if (name == QLatin1String("OBJ_AD") || name == QLatin1String("DOC_AD")) {
            RestoreMark = serverTime();
        } else if (name == QLatin1String("OBJ_AU")) {
            refreshChanged(1, false);
        } else if (name == QLatin1String("DOC_AU")) {
            refreshChanged(2, false);
        } else if (name == QLatin1String("OBJ_AI")) {
            refreshObjectDocs();
            ObjectsMark = serverTime();
        } else if (name == QLatin1String("OBJ_DEL")) {
            removeDeleted(1);
            ObjectsMark = serverTime();
            RestoreMark = ObjectsMark;
        } else if (name == QLatin1String("DOC_DEL")) {
            removeDeleted(2);
        } else if (name == QLatin1String("OBJ_RESTORE")) {
            RestoreMark = serverTime();
        } else if (name == QLatin1String("DOC_EDIT")) {
            refreshChanged(2, true);
        } else if (name == QLatin1String("OBJ_EDIT")) {
            refreshChanged(1, true);
        } else if (name == QLatin1String("OBJ_DOC")) {
            refreshObjectDocs();
        }
        RefreshDetails();
    } catch (const std::exception &e) {
        ZelShowError(this, ZelAppCaption(), QString::fromUtf8(e.what()));
    }
}

QSet<qint64> TZelProjectManager::changedKeys(int kind, bool deleted)
{
    using namespace ZelDB;
    QSet<qint64> keys;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    if (kind == 1)
        op.Query().SetSQL(ZelSql("select %s from %s where %s = :DELETED and %s >= :MARK", {OBJ.OBJ_UK, OBJ.Name, OBJ.IS_DELETED, OBJ.DT_UPDATE}));
    else
        op.Query().SetSQL(ZelSql("select %s from %s where %s = :DELETED and %s >= :MARK", {DOC.DOC_UK, DOC.Name, DOC.IS_DELETED, DOC.DT_UPDATE}));
    op.Query().ParamByName(QStringLiteral("DELETED")).SetAsInteger(deleted ? 1 : 0);
    op.Query().ParamByName(QStringLiteral("MARK")).SetAsDateTime(ObjectsMark.isValid() ? ObjectsMark : QDateTime::fromSecsSinceEpoch(0));
    op.Query().Open();
    for (; !op.Query().Eof(); op.Query().Next())
        keys.insert(op.Query().Fields(0).AsLargeInt());
    op.Commit();
    return keys;
}

void TZelProjectManager::removeDeleted(int kind)
{
    const QSet<qint64> keys = changedKeys(kind, true);
    if (keys.isEmpty())
        return;
    QList<QTreeWidgetItem *> gone;
    for (QTreeWidgetItemIterator it(m_projectTree); *it; ++it) {
        auto *node = static_cast<TZelProjectNode *>(*it);
        if (node->Item.Kind == kind && keys.contains(node->Item.Key))
            gone << node;
    }
    // Deepest first, so that no node is deleted after its parent took it along.
    for (auto i = gone.size(); i-- > 0;)
        delete gone[i];
}

void TZelProjectManager::refreshChanged(int kind, bool all)
{
    const QSet<qint64> keys = all ? QSet<qint64>() : changedKeys(kind, false);
    if (!all && keys.isEmpty())
        return;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    for (QTreeWidgetItemIterator it(m_projectTree); *it; ++it) {
        auto *node = static_cast<TZelProjectNode *>(*it);
        if (node->Item.Kind == kind && (all || keys.contains(node->Item.Key)))
            LoadDetails(node, op.Query());
    }
    op.Commit();
}

void TZelProjectManager::refreshObjectDocs()
{
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    QList<TZelProjectNode *> objects;
    for (QTreeWidgetItemIterator it(m_projectTree); *it; ++it) {
        auto *node = static_cast<TZelProjectNode *>(*it);
        if (node->Item.Kind == 1 && node->ChildrenLoaded)
            objects << node;
    }
    // Descendants before their ancestors: a node reloaded later deletes only nodes already done.
    for (auto i = objects.size(); i-- > 0;)
        LoadChildren(objects[i], op.Query(), !objects[i]->parent());
    op.Commit();
}
