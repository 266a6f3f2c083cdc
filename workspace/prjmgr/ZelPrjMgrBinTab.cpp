/*
 * Fills the recycle bin tree with one root row for each deleted item and keeps those rows in step
 * with the database. A full load takes the item references from ZelItemStatus, makes the nodes and
 * has the host fill in their details within one reading transaction. Restore and destroy pass the
 * item to ZelItemStatus and leave the tree alone; rows come and go later, through a reload or the
 * refresh methods. The partial refreshes compare keys of one kind, so objects and documents with
 * equal keys are not mixed up.
 */
#include "workspace/prjmgr/ZelPrjMgrBinTab.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"
#include "kernel/ZelConnect.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/cards/ZelItemStatus.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"
#include "workspace/prjmgr/ZelPrjMgrTab.h"

#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kReload = QStringLiteral("ActPrjMgrRecycleBinReload");
const QString kNoEditRight = QStringLiteral("У Вас нет прав на редактирование!");
const QString kTreeName = QStringLiteral("RecycleBinTree");

// The cast holds because this tab puts nothing but TZelProjectNode rows at the top level. The row
// must lie between 0 and topLevelItemCount() - 1, as callers use the result without a null check.
TZelProjectNode *nodeAt(QTreeWidget *tree, int row)
{
    return static_cast<TZelProjectNode *>(tree->topLevelItem(row));
}

} // namespace

TZelPrjMgrBinTab::TZelPrjMgrBinTab(TZelPrjMgrHost *host, TZelConnection *connection)
    : m_host(host), m_connection(connection)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *bar = new TZelRibbonPanelToolBar;
    bar->setFixedHeight(36);
    box->addWidget(bar);
    QWidget *owner = m_host->HostWidget();
    QWidget *b = nullptr;
    // Each button is handed the one made before it through b, which is null for the first. The
    // list m_buttons is what ToolButton searches by object name.
    auto add = [&](const QString &action, void (TZelPrjMgrBinTab::*handler)()) {
        QToolButton *button = ZelPrjMgrAddToolButton(bar, action, b, owner, [this, handler] { (this->*handler)(); });
        m_buttons << button;
        b = button;
        return button;
    };
    add(kReload, &TZelPrjMgrBinTab::reloadCommand)->setEnabled(true);
    add(ZelItemStatus::ActRestore, &TZelPrjMgrBinTab::RestoreItem);
    add(ZelItemStatus::ActRestoreAll, &TZelPrjMgrBinTab::RestoreAllItems);
    add(ZelItemStatus::ActDestroy, &TZelPrjMgrBinTab::DestroyItem);
    add(ZelItemStatus::ActDestroyAll, &TZelPrjMgrBinTab::DestroyAllItems);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(kTreeName);
    ZelSetupProjectColumns(m_tree);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setRootIsDecorated(false); // every row is a root and expands to nothing
    // The work runs guarded because Qt does not support an exception leaving a slot.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this, owner] { ZelRunGuarded(owner, [this] { m_host->RefreshDetails(); }); });
    box->addWidget(m_tree, 1);
}

TZelConnection *TZelPrjMgrBinTab::connection() const
{
    return TZelDBStatements(m_connection).Connection();
}

QToolButton *TZelPrjMgrBinTab::ToolButton(const QString &actionName) const
{
    for (QToolButton *button : m_buttons)
        if (button->objectName() == actionName)
            return button;
    return nullptr;
}

// Null while the tree has no current row; runOnFocused checks for that.
TZelProjectNode *TZelPrjMgrBinTab::FocusedNode() const
{
    return static_cast<TZelProjectNode *>(m_tree->currentItem());
}

void TZelPrjMgrBinTab::ReadLayout()
{
    ZelPrjMgrReadColumnWidths(kTreeName, m_tree);
}

void TZelPrjMgrBinTab::SaveLayout()
{
    ZelPrjMgrSaveColumnWidths(kTreeName, m_tree);
}

// The references are read before the tree is cleared, so a failure in that first reading leaves
// the old rows standing. The new time waits in a local variable until the commit, so a load that
// throws later leaves RestoreMark where it was.
void TZelPrjMgrBinTab::LoadRecycleBin()
{
    QDateTime mark;
    const QList<TZelItemRef> items = ZelItemStatus::LoadRecycleBinItems(&mark);
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    const TZelTreeBatch batch(m_tree);
    m_tree->clear();
    QList<TZelProjectNode *> nodes;
    nodes.reserve(items.size());
    for (const TZelItemRef &row : items) {
        auto *node = new TZelProjectNode;
        m_tree->addTopLevelItem(node);
        node->Item.Kind = row.Kind;
        node->Item.Key = row.Key;
        node->Item.TypeId = row.TypeId;
        node->ChildrenLoaded = true; // a bin row expands to nothing
        nodes << node;
    }
    // One query object serves all rows in turn, which keeps the details of the whole bin in the
    // same transaction.
    for (TZelProjectNode *node : nodes)
        m_host->LoadDetails(node, op.Query());
    op.Commit();
    RestoreMark = mark;
    // Clearing the tree took away the row whose details were on show, so they are brought up to
    // date here.
    m_host->RefreshDetails();
}

// A bin that already has rows is not read again on a visit, while an empty one is tried anew each
// time.
void TZelPrjMgrBinTab::Shown()
{
    if (IsActionEnabled(kReload) && m_tree->topLevelItemCount() == 0)
        LoadRecycleBin();
}

void TZelPrjMgrBinTab::reloadCommand()
{
    if (!ZelPrjMgrCommandAllowed(m_host->HostWidget(), kReload, rserrright_action, false))
        return;
    ZelRunGuarded(m_host->HostWidget(), [this] { LoadRecycleBin(); });
}

namespace {

using TZelBinOperation = bool (*)(QWidget *owner, const TZelItemRef &item);

// Restore or destroy of the focused row; the trees follow through the database events.
void runOnFocused(QWidget *owner, TZelProjectNode *node, TZelBinOperation operation)
{
    if (!node || node->Item.Kind == TZelItemKind::None)
        return;
    // A copy, so that the item outlives its row if a database event removes the node while the
    // operation is still running.
    const TZelOrvaProjectItem item = node->Item;
    ZelRunGuarded(owner, [&] { operation(owner, item); });
}

} // namespace

void TZelPrjMgrBinTab::RestoreItem()
{
    if (ZelPrjMgrCommandAllowed(m_host->HostWidget(), ZelItemStatus::ActRestore, kNoEditRight, false))
        runOnFocused(m_host->HostWidget(), FocusedNode(), &ZelItemStatus::RestoreItem);
}

void TZelPrjMgrBinTab::DestroyItem()
{
    if (ZelPrjMgrCommandAllowed(m_host->HostWidget(), ZelItemStatus::ActDestroy, kNoEditRight, false))
        runOnFocused(m_host->HostWidget(), FocusedNode(), &ZelItemStatus::DestroyItem);
}

void TZelPrjMgrBinTab::RestoreAllItems()
{
    QWidget *owner = m_host->HostWidget();
    if (ZelPrjMgrCommandAllowed(owner, ZelItemStatus::ActRestoreAll, rserrright_action, false))
        ZelRunGuarded(owner, [owner] { ZelItemStatus::RestoreAllItems(owner); });
}

void TZelPrjMgrBinTab::DestroyAllItems()
{
    QWidget *owner = m_host->HostWidget();
    if (ZelPrjMgrCommandAllowed(owner, ZelItemStatus::ActDestroyAll, rserrright_action, false))
        ZelRunGuarded(owner, [owner] { ZelItemStatus::DestroyAllItems(owner); });
}

void TZelPrjMgrBinTab::ReloadOnAlert()
{
    // What the Reload button does, but an event never shows a refusal: for a user who may not
    // reload the bin it stays as it is. The mark moves only after the reading succeeded, so
    // that the next alert re-reads what a failed one missed.
    const bool read = m_host->GuardedRefresh([this] {
        if (IsActionEnabled(kReload))
            LoadRecycleBin();
    });
    // The load has already set RestoreMark from its own reading; this replaces it with the time
    // asked from the server afterwards.
    if (read)
        m_host->GuardedRefresh([this] { RestoreMark = ZelPrjMgrServerTime(connection()); });
}

// The statement must return the item key as its first column, since DropRestored reads Fields(0).
bool TZelPrjMgrBinTab::refreshDeleted(TZelItemKind kind, const QString &sql)
{
    return m_host->GuardedRefresh([&] {
        TZelDbOperation op(connection(), TZelTransaction::Reading);
        op.Query().SetSQL(sql);
        DropRestored(kind, op.Query());
        op.Commit();
    });
}

bool TZelPrjMgrBinTab::RefreshRecycleBinDocs()
{
    using namespace ZelDB;
    return refreshDeleted(TZelItemKind::Document, ZelSql("select %s from %s where %s = 1", {DOC.DOC_UK, DOC.Name, DOC.IS_DELETED}));
}

bool TZelPrjMgrBinTab::RefreshRecycleBinObjs()
{
    using namespace ZelDB;
    return refreshDeleted(TZelItemKind::Object, ZelSql("select %s from %s where %s = 1", {OBJ.OBJ_UK, OBJ.Name, OBJ.IS_DELETED}));
}

// Every bin row is a root: the bin's own load and the refresh make no others.

QList<TZelProjectNode *> TZelPrjMgrBinTab::Nodes(TZelItemKind kind, const QSet<qint64> &keys) const
{
    QList<TZelProjectNode *> found;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (TZelProjectNode *node = nodeAt(m_tree, i); node->Item.Kind == kind && keys.contains(node->Item.Key))
            found << node;
    return found;
}

// Works by elimination: the set starts with the shown keys of the kind, and each key the query
// still lists as deleted is struck out. With rows 5, 8 and 9 shown and 5, 9 and 12 listed, 8
// remains and its row leaves, while 12 is ignored. The query must come with its SQL and parameters
// set; it is not opened when no row of the kind is shown.
void TZelPrjMgrBinTab::DropRestored(TZelItemKind kind, TZelQuery &query)
{
    QSet<qint64> noted;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (nodeAt(m_tree, i)->Item.Kind == kind)
            noted.insert(nodeAt(m_tree, i)->Item.Key);
    if (noted.isEmpty())
        return;
    // Reading stops early once every shown key has been found, as nothing is left to remove.
    for (query.Open(); !query.Eof() && !noted.isEmpty(); query.Next())
        noted.remove(query.Fields(0).AsLargeInt());
    query.Close();
    RemoveItems(kind, noted);
}

void TZelPrjMgrBinTab::RemoveItems(TZelItemKind kind, const QSet<qint64> &keys)
{
    if (keys.isEmpty())
        return;
    const TZelTreeBatch batch(m_tree);
    // Deleting a tree item also takes it out of its tree. Nodes has collected the rows beforehand,
    // so the shifting positions do not disturb the search.
    qDeleteAll(Nodes(kind, keys));
}

// The rows must already be read into the list, because LoadDetails uses the same query for each
// new row.
void TZelPrjMgrBinTab::AddDeletedDocuments(const QList<QPair<qint64, QString>> &rows, TZelQuery &query)
{
    const TZelTreeBatch batch(m_tree);
    QSet<qint64> shown;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (nodeAt(m_tree, i)->Item.Kind == TZelItemKind::Document)
            shown.insert(nodeAt(m_tree, i)->Item.Key);
    for (const auto &[key, typeId] : rows) {
        // Only the types the user may view, as the bin's own load does.
        if (shown.contains(key) || !ZelTypeRights()(typeId, TZelItemKind::Document, trView))
            continue;
        auto *node = new TZelProjectNode;
        node->Item.Kind = TZelItemKind::Document;
        node->Item.Key = key;
        node->Item.TypeId = typeId;
        m_tree->addTopLevelItem(node);
        m_host->LoadDetails(node, query);
        // Noting the key at once keeps a document that occurs twice in the list down to one row.
        shown.insert(key);
    }
}
