#include "workspace/prjmgr/ZelPrjMgrProjectsTab.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBStatements.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/cards/ZelItemStatus.h"
#include "workspace/cards/ZelPrjMgrObjForm.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/filter/ZelProjectQuery.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"
#include "workspace/prjmgr/ZelPrjMgrTab.h"

#include <QClipboard>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kSection = QStringLiteral("PrjMgr");

// A type button shows the type's picture; a type without one shows its name, cut to the
// button's width, which follows the panel's.
class TypeButton : public QToolButton
{
public:
    TypeButton(const QString &name, const QIcon &icon, QWidget *parent) : QToolButton(parent), m_name(name)
    {
        setToolTip(name);
        if (icon.isNull()) {
            setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            setIcon(icon);
            setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QToolButton::resizeEvent(event);
        if (icon().isNull())
            setText(fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(0, width() - 8)));
    }
    // A listed type reads as pressed: sunk and tinted with the selection colour. The style's own
    // down look is a light grey hardly apart from the raised look under the pointer.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isChecked()) {
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlpha(110);
            painter.fillRect(rect().adjusted(1, 1, -1, -1), tint);
            qDrawShadePanel(&painter, rect(), palette(), true, 1);
            option.state &= ~(QStyle::State_On | QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_MouseOver);
        }
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    QString m_name;
};
const QString kNoEditRight = QStringLiteral("У Вас нет прав на редактирование!");

TZelConfigFile *settings()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

const TZelOrvaTypes *typesCache()
{
    return OrvaRoot ? OrvaRoot->GetTypes() : nullptr;
}

// The focused column, else the first visible one.
int focusColumn(QTreeWidget *tree)
{
    if (tree->currentColumn() >= 0)
        return tree->currentColumn();
    for (int visual = 0; visual < tree->header()->count(); ++visual) {
        const int logical = tree->header()->logicalIndex(visual);
        if (!tree->header()->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

} // namespace

TZelPrjMgrProjectsTab::TZelPrjMgrProjectsTab(TZelPrjMgrHost *host, TZelConnection *connection)
    : m_host(host), m_connection(connection)
{
}

TZelPrjMgrProjectsTab::~TZelPrjMgrProjectsTab()
{
    freeReplacedRows();
}

QWidget *TZelPrjMgrProjectsTab::owner() const
{
    return m_host->HostWidget();
}

bool TZelPrjMgrProjectsTab::commandAllowed(const QString &action, const QString &refusal, bool asWarning)
{
    return ZelPrjMgrCommandAllowed(owner(), action, refusal, asWarning);
}

void TZelPrjMgrProjectsTab::Shown()
{
    if (IsActionEnabled(QStringLiteral("ActPrjMgrProjectReload")) && m_projectTree->topLevelItemCount() == 0)
        LoadProjects();
}

namespace {

int positive(int value, int fallback) { return value > 0 ? value : fallback; }

} // namespace

void TZelPrjMgrProjectsTab::ReadLayout(const QSize &manager, int rightWidth)
{
    ZelPrjMgrReadColumnWidths(QStringLiteral("ProjectTree"), m_projectTree);
    const TZelConfigFile *config = settings();
    auto readInteger = [config](const QString &key, int fallback) {
        return config ? config->ReadInteger(kSection, key, fallback) : fallback;
    };
    m_typeWidth = positive(readInteger(QStringLiteral("Filter.Left"), 56), 56);
    // The list is what the window is for: without a saved height the filter takes at most 3/10
    // of the window (280 once it is 930 high), never less than it needs for its tool bar, header
    // and paging rows, so that a short window still shows a screenful of the list.
    QWidget *filter = m_filterSplitter->widget(1);
    const int filterDefault =
        std::clamp(manager.height() * 3 / 10, std::min(filter ? filter->minimumSizeHint().height() : 0, 280), 280);
    m_filterHeight = positive(readInteger(QStringLiteral("Filter.Height"), filterDefault), filterDefault);
    // The stretch factors keep these sizes when the window grows: the extra goes to the tree.
    m_typeSplitter->setSizes({m_typeWidth, qMax(100, manager.width() - rightWidth - m_typeWidth)});
    m_filterSplitter->setSizes({qMax(100, manager.height() - m_filterHeight), m_filterHeight});
}

void TZelPrjMgrProjectsTab::SaveColumnWidths()
{
    ZelPrjMgrSaveColumnWidths(QStringLiteral("ProjectTree"), m_projectTree);
}

void TZelPrjMgrProjectsTab::SaveLayout(bool shown)
{
    if (TZelConfigFile *config = settings()) {
        config->WriteInteger(kSection, QStringLiteral("Filter.Left"), shown ? m_typePanel->width() : m_typeWidth);
        config->WriteInteger(kSection, QStringLiteral("Filter.Height"),
                             shown && m_filterSplitter->count() > 1 ? m_filterSplitter->widget(1)->height() : m_filterHeight);
        for (QToolButton *button : m_typeButtons)
            config->WriteBool(kSection, QStringLiteral("Type.%1").arg(button->property("typeIndex").toInt()), button->isChecked());
    }
    SaveFilterLayout();
}

void TZelPrjMgrProjectsTab::freeReplacedShare()
{
    // Never inside a load: its busy ticks let timers run.
    if (m_loading || m_replaced.isEmpty())
        return;
    constexpr qsizetype kShare = 2000; // rows with their subtrees: a few milliseconds
    const qsizetype from = std::max<qsizetype>(0, m_replaced.size() - kShare);
    for (qsizetype i = from; i < m_replaced.size(); ++i)
        delete m_replaced[i];
    m_replaced.resize(from);
    if (!m_replaced.isEmpty())
        scheduleFreeing();
}

void TZelPrjMgrProjectsTab::scheduleFreeing()
{
    if (!m_freeTimer) {
        m_freeTimer = new QTimer(this);
        m_freeTimer->setSingleShot(true);
        m_freeTimer->setInterval(0);
        connect(m_freeTimer, &QTimer::timeout, this, &TZelPrjMgrProjectsTab::freeReplacedShare);
    }
    m_freeTimer->start();
}

void TZelPrjMgrProjectsTab::freeReplacedRows()
{
    qDeleteAll(m_replaced);
    m_replaced.clear();
}

TZelConnection *TZelPrjMgrProjectsTab::connection() const
{
    return TZelDBStatements(m_connection).Connection();
}

bool TZelPrjMgrProjectsTab::typeRight(const QString &typeId, TZelItemKind kind, int right) const
{
    // The types cache answers once the data layer is loaded; before that the workspace's lookup.
    if (const TZelOrvaTypes *types = typesCache()) {
        const int index = types->IndexOfType(typeId, kind);
        if (index < 0)
            return false;
        const TZelOrvaTypeItem *t = types->Type(index);
        switch (right) {
        case trView: return t->RightView;
        case trEdit: return t->RightEdit;
        case trChangeStatus: return t->RightChStatus;
        case trPrint: return t->RightPrint;
        case trExport: return t->RightExport;
        default: return false;
        }
    }
    return ZelTypeRights()(typeId, kind, static_cast<TZelTypeRight>(right));
}

void TZelPrjMgrProjectsTab::loadTypes()
{
    m_types.clear();
    // The types cache in its order, so that a button's index is its place in the cache.
    if (const TZelOrvaTypes *types = typesCache()) {
        for (int i = 0; i < types->Count(); ++i) {
            const TZelOrvaTypeItem *t = types->Type(i);
            m_types << TZelProjectType{t->Mode, t->TypeId, t->Name};
        }
        return;
    }
    using namespace ZelDB;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    auto read = [&](TZelItemKind mode, const QString &sql) {
        op.Query().SetSQL(sql);
        op.Query().Open();
        for (; !op.Query().Eof(); op.Query().Next()) {
            TZelProjectType t;
            t.Mode = mode;
            t.TypeId = op.Query().Fields(0).AsString();
            t.Name = op.Query().Fields(1).AsString();
            m_types << t;
        }
        op.Query().Close();
    };
    read(TZelItemKind::Object, ZelSql("select %s, %s from %s order by %s, %s", {OBJ_TYPES.OT_ID, OBJ_TYPES.OT_NAME, OBJ_TYPES.Name, OBJ_TYPES.ORDER_, OBJ_TYPES.OT_ID}));
    read(TZelItemKind::Document, ZelSql("select %s, %s from %s order by %s, %s", {DOC_TYPES.DT_ID, DOC_TYPES.DT_NAME, DOC_TYPES.Name, DOC_TYPES.ORDER_, DOC_TYPES.DT_ID}));
    op.Commit();
}

QToolButton *TZelPrjMgrProjectsTab::addToolButton(TZelRibbonPanelToolBar *bar, const QString &actionName, QWidget *previous,
                                               void (TZelPrjMgrProjectsTab::*handler)())
{
    QToolButton *button = ZelPrjMgrAddToolButton(bar, actionName, previous, owner(), [this, handler] { (this->*handler)(); });
    m_toolButtons << button;
    return button;
}

QToolButton *TZelPrjMgrProjectsTab::ToolButton(const QString &actionName) const
{
    for (QToolButton *button : m_toolButtons)
        if (button->objectName() == actionName)
            return button;
    return nullptr;
}

void TZelPrjMgrProjectsTab::Build()
{
    QWidget *tab = this;
    loadTypes();
    m_revisionMenu = new QMenu(this);
    m_projectMenu = new QMenu(this);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *bar = new TZelRibbonPanelToolBar;
    bar->setFixedHeight(36);
    box->addWidget(bar);
    QWidget *b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectReload"), nullptr, &TZelPrjMgrProjectsTab::reloadProjectsCommand);
    static_cast<QToolButton *>(b)->setEnabled(true);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectOpen"), b, &TZelPrjMgrProjectsTab::OpenItem);
    b = AddToolSeparator(bar, b);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectAdd"), b, &TZelPrjMgrProjectsTab::AddProjectItem);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectEdit"), b, &TZelPrjMgrProjectsTab::EditFocusedItem);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectDelete"), b, &TZelPrjMgrProjectsTab::DeleteItem);
    b = AddToolSeparator(bar, b);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectExpandAll"), b, &TZelPrjMgrProjectsTab::ExpandProjectTree);
    b = addToolButton(bar, QStringLiteral("ActPrjMgrProjectCollapseAll"), b, &TZelPrjMgrProjectsTab::CollapseProjectTree);
    addToolButton(bar, QStringLiteral("ActPrjMgrProjectSetStatus"), b, &TZelPrjMgrProjectsTab::SetItemStatus);

    m_typeSplitter = new QSplitter(Qt::Horizontal, tab);
    m_typeSplitter->setChildrenCollapsible(false);
    box->addWidget(m_typeSplitter, 1);
    // Type buttons: only for the types the employee may view, each keyed by its place in the list.
    m_typePanel = new QFrame(m_typeSplitter);
    m_typePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *typesBox = new QVBoxLayout(m_typePanel);
    typesBox->setContentsMargins(2, 2, 2, 2);
    typesBox->setSpacing(1);
    const TZelOrvaTypes *cache = typesCache();
    for (int i = 0; i < m_types.size(); ++i) {
        if (!typeRight(m_types[i].TypeId, m_types[i].Mode, trView))
            continue;
        QIcon icon;
        if (cache) {
            const int image = cache->GetImageIndex(m_types[i].TypeId, m_types[i].Mode);
            if (image >= 0 && image < cache->Images.size())
                icon = QIcon(cache->Images[image]);
        }
        auto *button = new TypeButton(m_types[i].Name, icon, m_typePanel);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setProperty("typeIndex", i);
        button->setProperty("typeId", m_types[i].TypeId);
        // The button follows the panel's saved width, never widens it.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        const TZelConfigFile *config = settings();
        button->setChecked(config && config->ReadBool(kSection, QStringLiteral("Type.%1").arg(i), false));
        typesBox->addWidget(button);
        m_typeButtons << button;
    }
    typesBox->addStretch(1);

    m_filterSplitter = new QSplitter(Qt::Vertical, m_typeSplitter);
    m_filterSplitter->setChildrenCollapsible(false);
    m_typeSplitter->setStretchFactor(0, 0);
    m_typeSplitter->setStretchFactor(1, 1);
    m_projectTree = new QTreeWidget(m_filterSplitter);
    m_projectTree->setObjectName(QStringLiteral("ProjectTree"));
    ZelSetupProjectColumns(m_projectTree);
    m_projectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_projectTree->setIconSize(QSize(16, 16));
    m_projectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_projectTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        m_opened.insert(item, QPersistentModelIndex(m_projectTree->indexFromItem(item)));
        ZelRunGuarded(owner(), [this, item] { expanded(item); });
    });
    connect(m_projectTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { m_opened.remove(item); });
    connect(m_projectTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        QToolButton *open = ToolButton(QStringLiteral("ActPrjMgrProjectOpen"));
        if (open && open->isEnabled())
            open->click();
    });
    connect(m_projectTree, &QTreeWidget::currentItemChanged, this,
            [this] { ZelRunGuarded(owner(), [this] { m_host->RefreshDetails(); }); });
    connect(m_projectTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ZelRunGuarded(owner(), [this, at] {
            BuildProjectMenu();
            if (!m_projectMenu->isEmpty())
                m_projectMenu->popup(m_projectTree->viewport()->mapToGlobal(at));
        });
    });

    buildFilterBox(m_filterSplitter);
    m_filterSplitter->setStretchFactor(0, 1);
    m_filterSplitter->setStretchFactor(1, 0);
}

TZelProjectNode *TZelPrjMgrProjectsTab::FocusedNode() const
{
    return m_projectTree ? static_cast<TZelProjectNode *>(m_projectTree->currentItem()) : nullptr;
}

void TZelPrjMgrProjectsTab::LoadProjects()
{
    m_filterTree->EndEdit(); // the value being typed counts
    const TZelProjectQuery query(m_filterTree->Items(), JoinText);
    QList<TZelSqlText> statements;
    QList<TZelItemKind> modes;
    for (QToolButton *button : m_typeButtons) {
        if (!button->isChecked())
            continue;
        const TZelProjectType &type = m_types[button->property("typeIndex").toInt()];
        if (type.Mode == TZelItemKind::Object)
            statements << query.ObjectsStatement(type.TypeId, /*withDetails*/ true);
        else if (type.Mode == TZelItemKind::Document)
            statements << query.DocumentsStatement(type.TypeId, /*withDetails*/ true);
        else
            continue;
        modes << type.Mode;
    }
    const TZelBusyScope busy;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    // Before the reading: what it cannot see yet is stamped no earlier than the mark it gives.
    TZelChangeMark readFrom;
    readFrom.Take(op.Query());
    const TZelTreeBatch batch(m_projectTree);
    m_opened.clear(); // before the rows go: each noted row's place would follow the removal
    m_openedKept = 0;
    m_openedUnknown = false;
    m_projectTree->selectionModel()->clear();
    const int listed = m_projectTree->topLevelItemCount(); // most reloads list about as many
    freeReplacedRows(); // of the reload before, when no idle time came since
    m_replaced = m_projectTree->invisibleRootItem()->takeChildren();
    m_loading = true;
    const auto loaded = qScopeGuard([this] {
        m_loading = false;
        if (!m_replaced.isEmpty())
            scheduleFreeing();
    });
    // The whole list is built off the tree and shown at once (see LoadChildrenMany). After a
    // failure the rows read so far are shown, without what was not read for them.
    QList<TZelProjectNode *> roots;
    roots.reserve(listed);
    bool rootsRead = false;
    try {
        for (int s = 0; s < statements.size(); ++s) {
            op.Query().SetSQL(statements[s].Text);
            statements[s].Bind(op.Query());
            op.Query().Open();
            // Each root with its details, read with its row.
            ZelReadProjectRows(op.Query(), modes[s], [&](const TZelQuery &q) {
                auto *node = new TZelProjectNode;
                node->Item.Kind = modes[s];
                node->Item.Key = q.LargeIntAt(0);
                node->Item.TypeId = q.StringAt(1);
                if (modes[s] == TZelItemKind::Document)
                    node->Item.Id = q.StringAt(2);
                roots << node;
                return &node->Item;
            });
            ZelBusyTick();
        }
        rootsRead = true;
        // The roots' children and grandchildren, a level at a time, with their details.
        LoadChildrenMany(roots, QList<bool>(roots.size(), true), op.Query());
        showDetails(roots, {});
        m_projectTree->addTopLevelItems(QList<QTreeWidgetItem *>(roots.cbegin(), roots.cend()));
        // A shown tree lays its rows out now, with painting off: left to its timer, the first
        // paint shows the list before its scroll bar comes back, and a second paint follows.
        if (m_projectTree->isVisible())
            m_projectTree->doItemsLayout();
        op.Commit();
    } catch (...) {
        if (rootsRead || !roots.isEmpty()) {
            for (TZelProjectNode *root : std::as_const(roots)) {
                if (root->treeWidget())
                    continue;
                qDeleteAll(root->takeChildren());
                root->ChildrenLoaded = false;
                const TZelOrvaProjectItem listed = root->Item;
                root->Item = TZelOrvaProjectItem();
                root->Item.Kind = listed.Kind;
                root->Item.Key = listed.Key;
                root->Item.TypeId = listed.TypeId;
                root->Item.Id = root->Item.Kind == TZelItemKind::Document ? listed.Id : QString();
                for (int c = 0; c < root->columnCount(); ++c)
                    root->setText(c, QString());
            }
            if (m_projectTree->topLevelItemCount() == 0)
                m_projectTree->addTopLevelItems(QList<QTreeWidgetItem *>(roots.cbegin(), roots.cend()));
        }
        throw;
    }
    readFrom.Advance();
    for (TZelChangeMark *mark : {&ChangedDocsMark, &RestoredDocsMark, &ObjDocsMark, &ChangedObjsMark, &DeletedObjsMark, &RestoredObjsMark})
        mark->Reset(readFrom);
    m_host->RefreshDetails();
}

QIcon TZelPrjMgrProjectsTab::typeIcon(const TZelOrvaProjectItem &item)
{
    const TZelOrvaTypes *types = typesCache();
    const int image = types ? types->GetImageIndex(item.TypeId, item.Kind) : -1;
    if (image < 0 || image >= types->Images.size())
        return QIcon();
    const QPixmap &picture = types->Images[image];
    auto icon = m_typeIcons.find(picture.cacheKey());
    if (icon == m_typeIcons.end())
        icon = m_typeIcons.insert(picture.cacheKey(), QIcon(picture));
    return *icon;
}

void TZelPrjMgrProjectsTab::LoadDetails(TZelProjectNode *node, TZelQuery &query)
{
    if (!node)
        return;
    ZelReadProjectDetails(query, node->Item);
    const QIcon icon = typeIcon(node->Item);
    ShowRow(node, true, &icon);
}

namespace {

// The place of a row in its tree's display order: the row numbers from the root down.
QList<int> displayPath(const QTreeWidget *tree, QTreeWidgetItem *item)
{
    QList<int> rows;
    for (QModelIndex index = tree->indexFromItem(item); index.isValid(); index = index.parent())
        rows.prepend(index.row());
    return rows;
}

// The row lies within the part of the tree the viewport shows.
bool rowOnScreen(QTreeWidget *tree, QTreeWidgetItem *item)
{
    if (item->isHidden())
        return false;
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent())
        if (!parent->isExpanded())
            return false;
    QTreeWidgetItem *top = tree->itemAt(0, 0);
    if (!top)
        return false;
    QTreeWidgetItem *bottom = tree->itemAt(0, tree->viewport()->height() - 1); // none below the last row
    const QList<int> at = displayPath(tree, item);
    return displayPath(tree, top) <= at && (!bottom || at <= displayPath(tree, bottom));
}

// A text of the record breaks its line: the row takes more than one line's height.
bool breaksLine(const TZelOrvaProjectItem &item)
{
    for (const QString *text : {&item.Id, &item.Name, &item.UnitOrTypeName, &item.StatusId, &item.CreatorName,
                                &item.UpdaterName, &item.LockHolderName, &item.OkpdId, &item.TypeId})
        for (const QChar c : *text)
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return true;
    return false;
}

} // namespace

void TZelPrjMgrProjectsTab::ShowRow(TZelProjectNode *node, bool texts, const QIcon *icon)
{
    QTreeWidget *tree = node->treeWidget();
    // Rows share one icon per picture: the same key is the same picture.
    const bool newIcon = icon && (!tree || node->icon(0).cacheKey() != icon->cacheKey());
    if (!texts && !newIcon)
        return;
    auto change = [&] {
        if (texts)
            node->UpdateTexts();
        if (newIcon)
            node->SetTypeIcon(*icon);
    };
    // A row on screen is found at once among the few rows above it there; a view that is
    // not shown measures nothing; a row that may change its height is measured again.
    if (!tree || !tree->isVisible() || newIcon || breaksLine(node->Item) || rowOnScreen(tree, node)) {
        change();
        return;
    }
    // Any other row keeps its one line's height and is painted with its new values when it
    // comes on screen.
    {
        const QSignalBlocker quiet(tree->model());
        change();
    }
    tree->viewport()->update();
}

const TZelOrvaProjectItem *TZelPrjMgrProjectsTab::TZelShownDetails::Find(TZelItemKind kind, qint64 key) const
{
    if (!Unchanged(kind, key))
        return nullptr;
    if (!m_built) {
        m_built = true;
        QList<QTreeWidgetItem *> stack;
        for (int i = 0; m_tree && i < m_tree->topLevelItemCount(); ++i)
            stack << m_tree->topLevelItem(i);
        while (!stack.isEmpty()) {
            auto *node = static_cast<TZelProjectNode *>(stack.takeLast());
            if (Unchanged(node->Item.Kind, node->Item.Key))
                m_items.insert({node->Item.Kind, node->Item.Key}, &node->Item);
            for (int i = 0; i < node->childCount(); ++i)
                stack << node->child(i);
        }
    }
    return m_items.value({kind, key}, nullptr);
}

bool TZelPrjMgrProjectsTab::TZelShownDetails::ChildrenStand(const TZelProjectNode *node) const
{
    return m_limited && node->ChildrenLoaded && !m_parents.contains({node->Item.Kind, node->Item.Key});
}

bool TZelPrjMgrProjectsTab::TZelShownDetails::ChildrenWait(const TZelProjectNode *node)
{
    return !node->ChildrenLoaded && node->childCount() == 0 && node->parent() && !node->parent()->isExpanded();
}

void TZelPrjMgrProjectsTab::LoadDetailsMany(const QList<TZelProjectNode *> &nodes, TZelQuery &query, const TZelShownDetails *reuse)
{
    // What the rows a tree shows held: only a change is told to the view, which looks for the
    // row each time, across every row it shows.
    QList<TZelOrvaProjectItem> before;
    for (TZelProjectNode *node : nodes)
        if (node->treeWidget())
            before << node->Item;
    QList<TZelOrvaProjectItem *> toRead;
    toRead.reserve(nodes.size());
    for (TZelProjectNode *node : nodes) {
        const TZelOrvaProjectItem *shown = reuse ? reuse->Find(node->Item.Kind, node->Item.Key) : nullptr;
        if (shown) {
            // The details of the same item as another node showed them; the place stays this node's.
            const int recId = node->Item.RecId, itemId = node->Item.ItemId;
            node->Item = *shown;
            node->Item.RecId = recId;
            node->Item.ItemId = itemId;
        } else {
            toRead << &node->Item;
        }
    }
    ZelReadProjectDetailsMany(query, toRead);
    showDetails(nodes, before);
}

void TZelPrjMgrProjectsTab::showDetails(const QList<TZelProjectNode *> &nodes, const QList<TZelOrvaProjectItem> &before)
{
    // The icon cache holds one icon per type: thousands of rows share a few pictures.
    QHash<QPair<TZelItemKind, QString>, QIcon> icons;
    qsizetype shownAt = 0;
    for (TZelProjectNode *node : nodes) {
        const bool texts = !node->treeWidget() || node->Item != before[shownAt++] || node->HasOwnTexts();
        const QPair<TZelItemKind, QString> type{node->Item.Kind, node->Item.TypeId};
        auto icon = icons.find(type);
        if (icon == icons.end())
            icon = icons.insert(type, typeIcon(node->Item));
        ShowRow(node, texts, &*icon);
    }
}

namespace {

// The shown children are the rows read, in the same order.
bool sameRows(const QTreeWidgetItem *shown, const QList<TZelOrvaProjectItem> &rows)
{
    if (shown->childCount() != rows.size())
        return false;
    for (int i = 0; i < rows.size(); ++i) {
        const TZelOrvaProjectItem &c = static_cast<const TZelProjectNode *>(shown->child(i))->Item;
        const TZelOrvaProjectItem &r = rows[i];
        if (c.Kind != r.Kind || c.Key != r.Key || c.TypeId != r.TypeId || c.RecId != r.RecId || c.ItemId != r.ItemId)
            return false;
    }
    return true;
}

QList<TZelProjectNode *> makeNodes(QList<TZelOrvaProjectItem> &rows)
{
    QList<TZelProjectNode *> nodes;
    nodes.reserve(rows.size());
    for (TZelOrvaProjectItem &row : rows) {
        auto *child = new TZelProjectNode;
        child->Item = std::move(row);
        nodes << child;
    }
    return nodes;
}

// The rows as the children read lists them, without their details.
QList<QList<TZelOrvaProjectItem>> listedItems(const QList<QList<TZelProjectChildRow>> &lists)
{
    QList<QList<TZelOrvaProjectItem>> out;
    out.reserve(lists.size());
    for (const QList<TZelProjectChildRow> &rows : lists) {
        QList<TZelOrvaProjectItem> items;
        items.reserve(rows.size());
        for (const TZelProjectChildRow &row : rows) {
            TZelOrvaProjectItem &item = items.emplace_back();
            item.Kind = row.Kind;
            item.Key = row.Key;
            item.TypeId = row.TypeId;
            item.RecId = row.RecId;
            item.ItemId = row.ItemId;
        }
        out << std::move(items);
    }
    return out;
}

QList<TZelProjectNode *> childNodes(QTreeWidgetItem *node)
{
    QList<TZelProjectNode *> list;
    list.reserve(node->childCount());
    for (int i = 0; i < node->childCount(); ++i)
        list << static_cast<TZelProjectNode *>(node->child(i));
    return list;
}

void collapse(TZelProjectNode *node, bool open)
{
    if (open)
        node->setExpanded(false); // read anew, a row comes back collapsed
}

// A row whose own children are not kept: collapsed, childless, to be read when its parent opens.
void trim(TZelProjectNode *node, bool open)
{
    collapse(node, open);
    if (node->childCount() > 0)
        qDeleteAll(node->takeChildren());
    node->ChildrenLoaded = false;
}

} // namespace

void TZelPrjMgrProjectsTab::LoadChildrenMany(const QList<TZelProjectNode *> &parents, const QList<bool> &recurse,
                                          TZelQuery &query, const TZelShownDetails *reuse)
{
    // Everything is read first and the tree changed only then, so that a failure leaves it as
    // it was. Where the rows read are the rows shown, the shown rows stay and take what was
    // read: taking rows out of a view and putting others in costs it work for every expanded
    // row, and a row changed inside a shown tree costs it a search of its rows, so a refresh
    // of thousands of parents would take minutes. New rows are built off the tree, with their
    // texts, and each parent takes its list at once.
    QList<TZelChildLevel> first, second;
    QList<TZelOrvaProjectItem> read; // details read for the rows that stay
    QList<TZelProjectNode *> readFor;
    QList<TZelProjectNode *> made; // the first-level nodes made here own the rest
    QList<TZelProjectNode *> madeLoose;
    try {
        first = readChildLevel(parents, QList<bool>(parents.size(), true), query, reuse, made);
        QList<TZelProjectNode *> next;
        QList<bool> nextShown;
        for (int i = 0; i < first.size(); ++i)
            if (recurse.value(i))
                for (TZelProjectNode *child : std::as_const(first[i].Children)) {
                    next << child;
                    nextShown << first[i].Kept;
                }
        if (!next.isEmpty())
            second = readChildLevel(next, nextShown, query, reuse, madeLoose);
        readChildDetails({&first, &second}, query, reuse, read, readFor);
    } catch (...) {
        qDeleteAll(made);
        qDeleteAll(madeLoose);
        throw;
    }
    showReadDetails(read, readFor);
    settleChildLevels(first, second, recurse, reuse);
}

// The children of one level of parents, read in one go. A shown parent whose children the
// change cannot have touched keeps them unread, and so does one whose children wait to be read
// when its parent opens. With nothing shown to take details from, the children come with them.
QList<TZelPrjMgrProjectsTab::TZelChildLevel> TZelPrjMgrProjectsTab::readChildLevel(const QList<TZelProjectNode *> &level,
                                                                                 const QList<bool> &shown, TZelQuery &query,
                                                                                 const TZelShownDetails *reuse,
                                                                                 QList<TZelProjectNode *> &owner)
{
    const bool withDetails = !reuse;
    QList<bool> stand(level.size(), false);
    QList<bool> waits(level.size(), false);
    QList<const TZelOrvaProjectItem *> items;
    items.reserve(level.size());
    for (int i = 0; i < level.size(); ++i) {
        waits[i] = shown[i] && reuse && TZelShownDetails::ChildrenWait(level[i]);
        stand[i] = waits[i] || (shown[i] && reuse && reuse->ChildrenStand(level[i]));
        if (!stand[i])
            items << &level[i]->Item;
    }
    QList<QList<TZelOrvaProjectItem>> read = withDetails ? ZelReadProjectChildrenDetailsMany(query, items)
                                                         : listedItems(ZelReadProjectChildrenMany(query, items));
    QList<TZelChildLevel> out;
    out.reserve(level.size());
    for (int i = 0, r = 0; i < level.size(); ++i) {
        TZelChildLevel l;
        l.Parent = level[i];
        l.Waits = waits[i];
        l.Kept = stand[i] || (shown[i] && sameRows(level[i], read[r]));
        if (l.Kept) {
            l.Children = childNodes(level[i]);
            if (withDetails)
                l.Read = std::move(read[r]);
        } else {
            l.Children = makeNodes(read[r]);
            owner += l.Children;
        }
        if (!stand[i])
            ++r;
        out << l;
    }
    return out;
}

// Details: made rows from what the tree shows where it may, else read; rows that stay are read
// only where the tree's details may be stale (into read, for the rows of readFor).
void TZelPrjMgrProjectsTab::readChildDetails(const QList<QList<TZelChildLevel> *> &levels, TZelQuery &query,
                                             const TZelShownDetails *reuse, QList<TZelOrvaProjectItem> &read,
                                             QList<TZelProjectNode *> &readFor)
{
    const bool withDetails = !reuse;
    QList<TZelProjectNode *> fresh;
    for (const QList<TZelChildLevel> *level : levels)
        for (const TZelChildLevel &l : *level) {
            if (l.Kept && withDetails) {
                readFor += l.Children;
                read += l.Read;
            } else if (l.Kept) {
                for (TZelProjectNode *child : l.Children)
                    if (!reuse || !reuse->Unchanged(child->Item.Kind, child->Item.Key)) {
                        readFor << child;
                        read << child->Item;
                    }
            } else {
                fresh += l.Children;
            }
        }
    if (withDetails) {
        showDetails(fresh, {});
        return;
    }
    LoadDetailsMany(fresh, query, reuse);
    QList<TZelOrvaProjectItem *> items;
    items.reserve(read.size());
    for (TZelOrvaProjectItem &item : read)
        items << &item;
    ZelReadProjectDetailsMany(query, items);
}

// The rows that stay take what was read for them, repainted only where it differs.
void TZelPrjMgrProjectsTab::showReadDetails(const QList<TZelOrvaProjectItem> &read, const QList<TZelProjectNode *> &readFor)
{
    for (int i = 0; i < read.size(); ++i) {
        TZelProjectNode *node = readFor[i];
        if (node->Item != read[i]) {
            node->Item = read[i];
            const QIcon icon = typeIcon(node->Item);
            ShowRow(node, true, &icon);
        }
    }
}

// The levels read go into the tree. A kept row one level below what was read keeps its own
// children where the change cannot have touched them (nor, then, their details: the parent of a
// changed row is touched), and they lose theirs; any other such row loses its children, to be
// read when it opens.
void TZelPrjMgrProjectsTab::settleChildLevels(const QList<TZelChildLevel> &first, const QList<TZelChildLevel> &second,
                                              const QList<bool> &recurse, const TZelShownDetails *reuse)
{
    const TZelOpenRows open = openRows();
    auto settle = [&](TZelProjectNode *node) {
        if (!reuse || !reuse->ChildrenStand(node)) {
            trim(node, open.IsOpen(node));
            return;
        }
        collapse(node, open.IsOpen(node));
        for (int c = 0; c < node->childCount(); ++c) {
            auto *child = static_cast<TZelProjectNode *>(node->child(c));
            trim(child, open.IsOpen(child));
        }
    };
    // The second level first: its parents may still be off the tree.
    for (const TZelChildLevel &l : second) {
        if (l.Kept) {
            for (TZelProjectNode *g : l.Children)
                settle(g);
        } else if (!l.Children.isEmpty() || l.Parent->childCount() > 0) {
            qDeleteAll(l.Parent->takeChildren());
            l.Parent->addChildren(QList<QTreeWidgetItem *>(l.Children.cbegin(), l.Children.cend()));
        }
        if (!l.Waits)
            l.Parent->ChildrenLoaded = true;
    }
    for (int i = 0; i < first.size(); ++i) {
        const TZelChildLevel &l = first[i];
        if (l.Kept) {
            for (TZelProjectNode *child : l.Children) {
                if (recurse.value(i))
                    collapse(child, open.IsOpen(child));
                else
                    settle(child);
            }
        } else {
            if (l.Parent->childCount() > 0)
                qDeleteAll(l.Parent->takeChildren());
            l.Parent->addChildren(QList<QTreeWidgetItem *>(l.Children.cbegin(), l.Children.cend()));
        }
        if (!l.Waits)
            l.Parent->ChildrenLoaded = true;
    }
}

TZelPrjMgrProjectsTab::TZelOpenRows TZelPrjMgrProjectsTab::openRows()
{
    // The rows gone are swept out once they are as many as the rest.
    if (m_opened.size() > 2 * m_openedKept + 64) {
        m_opened.removeIf([](decltype(m_opened)::iterator row) { return !row.value().isValid(); });
        m_openedKept = m_opened.size();
    }
    TZelOpenRows open;
    open.Rows = &m_opened;
    open.Tree = m_projectTree;
    open.Ask = m_openedUnknown;
    return open;
}

QList<bool> TZelPrjMgrProjectsTab::openStates(const QList<TZelProjectNode *> &nodes)
{
    const TZelOpenRows open = openRows();
    QList<bool> states;
    states.reserve(nodes.size());
    for (const TZelProjectNode *node : nodes)
        states << open.IsOpen(node);
    return states;
}

void TZelPrjMgrProjectsTab::LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse)
{
    if (!node)
        return;
    LoadChildrenMany({node}, {recurse}, query);
}

void TZelPrjMgrProjectsTab::expanded(QTreeWidgetItem *item)
{
    // Children are kept one level ahead, so the tree knows which nodes can expand.
    auto *node = static_cast<TZelProjectNode *>(item);
    QList<TZelProjectNode *> pending;
    for (int i = 0; i < node->childCount(); ++i) {
        auto *child = static_cast<TZelProjectNode *>(node->child(i));
        if (!child->ChildrenLoaded)
            pending << child;
    }
    if (pending.isEmpty())
        return; // read before: nothing to do
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    LoadChildrenMany(pending, QList<bool>(pending.size(), false), op.Query());
    op.Commit();
}

void TZelPrjMgrProjectsTab::OpenFocused()
{
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind != TZelItemKind::Document || !m_host->CanOpen())
        return;
    // The latest revision; a document without a file opens as a new one.
    TZelItemRef item = node->Item;
    item.FileKey = TZelDBDocument(connection()).GetLastFile(item.Key);
    m_host->OpenItemRef(item);
}

void TZelPrjMgrProjectsTab::checkNotInUse(const TZelOrvaProjectItem &item, bool orLocked)
{
    // An edit lock held by another copy counts too, even when that copy has closed the item.
    if (item.Kind == TZelItemKind::Object) {
        const TZelDBObject objects(connection());
        if (objects.IsOpen(item.Key) || (orLocked && objects.IsLocked(item.Key)))
            throw TZelException(QStringLiteral("Объект открыт для просмотра/редактирования!"));
    } else if (item.Kind == TZelItemKind::Document) {
        const TZelDBDocument documents(connection());
        if (documents.IsOpen(item.Key) || (orLocked && documents.IsLocked(item.TypeId, item.Key)))
            throw TZelException(QStringLiteral("Документ открыт для просмотра/редактирования!"));
    }
}

void TZelPrjMgrProjectsTab::EditFocusedItem()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectEdit"), kNoEditRight, true))
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == TZelItemKind::None)
        return;
    try {
        const TZelOrvaProjectItem item = node->Item;
        if (const TZelOrvaTypes *types = typesCache(); types && types->IndexOfType(item.TypeId, item.Kind) < 0)
            return; // a type the cache does not know: nothing to edit
        if (!typeRight(item.TypeId, item.Kind, trEdit)) {
            ZelShowWarning(owner(), ZelAppCaption(), kNoEditRight);
            return;
        }
        checkNotInUse(item, false);
        if (item.Key != 0)
            EditItem(item.Kind, true, item.Key);
    } catch (const std::exception &e) {
        ZelShowError(owner(), ZelAppCaption(), ZelExceptionMessage(e));
    }
}

void TZelPrjMgrProjectsTab::DeleteItem()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectDelete"), kNoEditRight, false))
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == TZelItemKind::None)
        return;
    try {
        const TZelOrvaProjectItem item = node->Item;
        const int column = focusColumn(m_projectTree);
        QTreeWidgetItem *above = m_projectTree->itemAbove(node);
        if (!typeRight(item.TypeId, item.Kind, trEdit))
            throw TZelException(kNoEditRight);
        checkNotInUse(item, true);
        if (!ZelAskYesNo(owner(), ZelAppCaption(), QStringLiteral("Удалить в корзину?")))
            return;
        if (item.Kind == TZelItemKind::Document)
            TZelDBDocument(connection()).MarkDeleted(item.Key);
        else
            TZelDBObject(connection()).MarkDeleted(item.Key);
        // The node itself leaves through the deletion refresh of the database events.
        if (above)
            m_projectTree->setCurrentItem(above, qMax(0, column));
    } catch (const std::exception &e) {
        ZelShowError(owner(), ZelAppCaption(), ZelExceptionMessage(e));
    }
}

void TZelPrjMgrProjectsTab::ExpandProjectTree()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectExpandAll"), rserrright_action, false))
        return;
    ZelRunGuarded(owner(), [this] {
        const TZelTreeBatch batch(m_projectTree);
        m_openedUnknown = true; // opens rows without telling which
        m_projectTree->expandAll();
    });
}

void TZelPrjMgrProjectsTab::CollapseProjectTree()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectCollapseAll"), rserrright_action, false))
        return;
    m_projectTree->collapseAll(); // closes every row without telling which
    m_opened.clear();
    m_openedKept = 0;
    m_openedUnknown = false;
}

void TZelPrjMgrProjectsTab::reloadProjectsCommand()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectReload"), rserrright_action, false))
        return;
    ZelRunGuarded(owner(), [this] { LoadProjects(); });
}

bool TZelPrjMgrProjectsTab::FillRevisionMenu(TZelProjectNode *node, QMenu *menu)
{
    if (!menu)
        return false;
    menu->clear();
    if (!node || node->Item.Kind != TZelItemKind::Document)
        return false;
    // Without any revision file the menu holds the one entry "Открыть" (file key 0).
    return TZelDBDocument(connection()).BuildRevisionMenu(
        menu, [this](TZelRevisionMenuItem *item) { ZelRunGuarded(owner(), [this, item] { RevisionItemClick(item); }); },
        node->Item.Key);
}

void TZelPrjMgrProjectsTab::RevisionItemClick(TZelRevisionMenuItem *item)
{
    if (item && m_host->CanOpen())
        m_host->OpenItemRef(*item);
}

void TZelPrjMgrProjectsTab::OpenItem()
{
    if (!m_host->CanOpen())
        return;
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectOpen"), rserrright_action, false))
        return;
    ZelRunGuarded(owner(), [this] {
        TZelProjectNode *node = FocusedNode();
        if (node && node->Item.Kind == TZelItemKind::Document && FillRevisionMenu(node, m_revisionMenu))
            m_revisionMenu->popup(QCursor::pos());
    });
}

void TZelPrjMgrProjectsTab::focusRoot(TZelProjectNode *node, int column)
{
    m_projectTree->setCurrentItem(node, qMax(0, column));
    m_projectTree->scrollToItem(node);
}

int TZelPrjMgrProjectsTab::sortedRootPlace(const TZelOrvaProjectItem &item) const
{
    // The rank of each listed type: its statement's place among those of the load.
    QHash<QPair<TZelItemKind, QString>, int> ranks;
    for (QToolButton *button : m_typeButtons) {
        const TZelProjectType &type = m_types[button->property("typeIndex").toInt()];
        if (button->isChecked() && (type.Mode == TZelItemKind::Object || type.Mode == TZelItemKind::Document))
            ranks.insert({type.Mode, type.TypeId}, int(ranks.size()));
    }
    const int count = m_projectTree->topLevelItemCount();
    const auto own = ranks.constFind({item.Kind, item.TypeId});
    if (own == ranks.cend())
        return count;
    auto after = [&](const TZelOrvaProjectItem &row) {
        const int rank = ranks.value({row.Kind, row.TypeId}, int(ranks.size()));
        if (rank != *own)
            return rank > *own;
        // By the designation as the statement orders it, nulls first; after the equal ones.
        if (row.Id.isNull() || item.Id.isNull())
            return item.Id.isNull() && !row.Id.isNull();
        return ZelCompareAsStored(row.Id, item.Id) > 0;
    };
    for (int i = 0; i < count; ++i)
        if (after(static_cast<const TZelProjectNode *>(m_projectTree->topLevelItem(i))->Item))
            return i;
    return count;
}

void TZelPrjMgrProjectsTab::AddProjectItem()
{
    if (!commandAllowed(QStringLiteral("ActPrjMgrProjectAdd"), kNoEditRight, true))
        return;
    TZelProjectNode *node = FocusedNode();
    const TZelItemKind kind = node ? node->Item.Kind : TZelItemKind::None;
    const qint64 key = node && node->Item.Kind == TZelItemKind::Object ? node->Item.Key : 0;
    EditItem(kind, false, key);
}

void TZelPrjMgrProjectsTab::EditItem(TZelItemKind kind, bool editing, qint64 key)
{
    const int column = focusColumn(m_projectTree);
    TZelItemKind newKind = TZelItemKind::None;
    qint64 newKey = 0;
    {
        std::unique_ptr<TZelPrjMgrObjForm> card(TZelRibbonForm::Create<TZelPrjMgrObjForm>(owner()));
        card->setObjectName(QStringLiteral("frmPMObjectForm"));
        card->setWindowTitle(QStringLiteral("Создание/редактирование"));
        if (TZelConfigFile *config = settings())
            config->ReadForm(card.get());
        try {
            if (card->OpenItem(kind, editing ? 1 : 0, key) && card->ShowModal() == mrOk && !editing) {
                newKind = card->GetKind();
                newKey = card->GetKey();
            }
        } catch (const std::exception &e) {
            ZelShowError(owner(), ZelAppCaption(), ZelExceptionMessage(e));
        }
        if (TZelConfigFile *config = settings())
            config->WriteForm(card.get());
    }
    // After an edit the database events refresh the nodes; a new item becomes a root here.
    if (editing || newKey == 0 || newKind == TZelItemKind::None)
        return;
    ZelRunGuarded(owner(), [&] {
        TZelDbOperation op(connection(), TZelTransaction::Reading);
        const TZelTreeBatch batch(m_projectTree);
        // Read off the tree, then put where a reload would list it.
        auto node = std::make_unique<TZelProjectNode>();
        node->Item.Key = newKey;
        node->Item.Kind = newKind;
        LoadDetails(node.get(), op.Query());
        LoadChildren(node.get(), op.Query(), true);
        op.Commit();
        m_projectTree->insertTopLevelItem(sortedRootPlace(node->Item), node.get());
        TZelProjectNode *shown = node.release();
        if (column >= 0)
            focusRoot(shown, column);
    });
}

void TZelPrjMgrProjectsTab::SetItemStatus()
{
    if (!commandAllowed(ZelItemStatus::ActSetStatus, QStringLiteral("У Вас нет прав на изменение состояния!"), false))
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == TZelItemKind::None)
        return;
    const TZelOrvaProjectItem item = node->Item;
    // Only the lock row taken here is removed afterwards, never the workspace's open mark.
    ZelRunGuarded(owner(), [&] { ZelItemStatus::SetItemStatus(owner(), item); });
    // This copy's own lock and unlock: its tree shows them at once, whatever its alerts do.
    if (item.Kind == TZelItemKind::Document)
        RefreshDocLocks();
    else
        RefreshObjLocks();
    m_host->ShowRefreshError();
}

void TZelPrjMgrProjectsTab::BuildProjectMenu()
{
    if (!m_projectMenu)
        return;
    m_projectMenu->clear();
    if (!m_host->IsTabShown(this))
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == TZelItemKind::None)
        return;
    if (node->Item.Kind == TZelItemKind::Document && FillRevisionMenu(node, m_projectMenu))
        m_projectMenu->addSeparator();
    m_projectMenu->addAction(QStringLiteral("Копировать ячейку"), this, [this] { CopyCellText(); });
    m_projectMenu->addAction(QStringLiteral("Копировать строку"), this, [this] { CopyRowText(); });
    m_projectMenu->addSeparator();
    m_projectMenu->addAction(QStringLiteral("Удалить"), this, [this] { DeleteItem(); });
}

void TZelPrjMgrProjectsTab::CopyCellText()
{
    TZelProjectNode *node = FocusedNode();
    if (!node || !m_projectTree || m_projectTree->currentColumn() < 0)
        return;
    const QString text = node->text(m_projectTree->currentColumn());
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TZelPrjMgrProjectsTab::CopyRowText()
{
    TZelProjectNode *node = FocusedNode();
    if (!node)
        return;
    // Columns in the order the header shows them; empty cells before the first text add no tab.
    QString text;
    QHeaderView *header = m_projectTree->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\t');
        text += node->text(logical);
    }
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

