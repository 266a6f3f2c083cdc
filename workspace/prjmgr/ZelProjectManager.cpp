#include "workspace/prjmgr/ZelProjectManager.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBStatements.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrDetails.h"
#include "workspace/prjmgr/ZelWorkcenterTree.h"
#include "workspace/filter/ZelProjectQuery.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QButtonGroup>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TZelProjectNode *newNode(QTreeWidget *tree, TZelProjectNode *parent)
{
    auto *node = new TZelProjectNode;
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
    return node;
}

} // namespace

TZelProjectManager::TZelProjectManager(QWidget *owner, TZelConnection *connection)
    : QWidget(owner), m_connection(connection)
{
}

TZelConnection *TZelProjectManager::connection() const
{
    return TZelDBStatements(m_connection).Connection();
}

void TZelProjectManager::InitControls()
{
    if (m_built)
        return;
    TZelConnection *c = m_connection;
    if (!c && OrvaKernel())
        c = OrvaKernel()->Connection();
    if (!c || !c->Connected())
        return;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(this);
    layout->addWidget(splitter);
    m_left = new QTabWidget(splitter);
    auto *projects = new QWidget;
    m_left->addTab(projects, QStringLiteral("Проекты"));
    // The bin's tree is filled by its own loader.
    m_binTree = new QTreeWidget;
    ZelSetupProjectColumns(m_binTree);
    m_left->addTab(m_binTree, QStringLiteral("Корзина"));
    if (TZelWorkcenterTree::Allowed(c)) {
        m_workcenters = new TZelWorkcenterTree(this, c);
        m_left->insertTab(1, m_workcenters, QStringLiteral("Рабочие центры"));
    }
    m_right = new QTabWidget(splitter);
    m_details = new TZelPrjMgrDetails(this, c);
    m_details->Build(m_right);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({590, 210});
    loadTypes();
    buildProjectsTab(projects);
    m_monitor = new TZelEventMonitor(c,
                                     {QStringLiteral("OBJ_AD"), QStringLiteral("OBJ_AI"), QStringLiteral("OBJ_AU"),
                                      QStringLiteral("OBJ_DEL"), QStringLiteral("OBJ_DOC"), QStringLiteral("OBJ_EDIT"),
                                      QStringLiteral("OBJ_RESTORE"), QStringLiteral("LINKS"), QStringLiteral("DOC_AD"),
                                      QStringLiteral("DOC_AU"), QStringLiteral("DOC_DEL"), QStringLiteral("DOC_EDIT"),
                                      QStringLiteral("DOC_RESTORE")},
                                     this);
    connect(m_monitor, &TZelEventMonitor::EventAlert, this, &TZelProjectManager::EventAlert);
    m_monitor->Register();
    m_built = true;
}

void TZelProjectManager::loadTypes()
{
    using namespace ZelDB;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    auto read = [&](int mode, const QString &sql) {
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
    read(1, ZelSql("select %s, %s from %s order by %s, %s", {OBJ_TYPES.OT_ID, OBJ_TYPES.OT_NAME, OBJ_TYPES.Name, OBJ_TYPES.ORDER_, OBJ_TYPES.OT_ID}));
    read(2, ZelSql("select %s, %s from %s order by %s, %s", {DOC_TYPES.DT_ID, DOC_TYPES.DT_NAME, DOC_TYPES.Name, DOC_TYPES.ORDER_, DOC_TYPES.DT_ID}));
    op.Commit();
}

void TZelProjectManager::buildProjectsTab(QWidget *tab)
{
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(tab);
    bar->addAction(QStringLiteral("Обновить"), this, [this] { LoadProjects(); })->setObjectName(QStringLiteral("ActPrjMgrProjectReload"));
    bar->addAction(QStringLiteral("Открыть"), this, [this] { OpenFocused(); })->setObjectName(QStringLiteral("ActPrjMgrProjectOpen"));
    bar->addSeparator();
    bar->addAction(QStringLiteral("Изменить"), this, [this] { EditFocusedItem(); })->setObjectName(QStringLiteral("ActPrjMgrProjectEdit"));
    bar->addAction(QStringLiteral("Удалить"), this, [this] { DeleteItem(); })->setObjectName(QStringLiteral("ActPrjMgrProjectDelete"));
    bar->addSeparator();
    bar->addAction(QStringLiteral("Развернуть"), this, [this] { ExpandProjectTree(); })->setObjectName(QStringLiteral("ActPrjMgrProjectExpandAll"));
    bar->addAction(QStringLiteral("Свернуть"), this, [this] { CollapseProjectTree(); })->setObjectName(QStringLiteral("ActPrjMgrProjectCollapseAll"));
    box->addWidget(bar);

    auto *body = new QHBoxLayout;
    box->addLayout(body, 1);
    // Type buttons: only for the types the employee may view.
    auto *typesPanel = new QVBoxLayout;
    for (int i = 0; i < m_types.size(); ++i) {
        if (!ZelTypeRights()(m_types[i].TypeId, m_types[i].Mode, trView))
            continue;
        auto *button = new QToolButton(tab);
        button->setCheckable(true);
        button->setText(m_types[i].TypeId);
        button->setToolTip(m_types[i].Name);
        button->setProperty("typeIndex", i);
        button->setMinimumWidth(48);
        typesPanel->addWidget(button);
        m_typeButtons << button;
    }
    typesPanel->addStretch(1);
    body->addLayout(typesPanel);

    auto *vsplit = new QSplitter(Qt::Vertical, tab);
    body->addWidget(vsplit, 1);
    m_projectTree = new QTreeWidget(vsplit);
    ZelSetupProjectColumns(m_projectTree);
    m_projectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_projectTree, &QTreeWidget::itemExpanded, this, &TZelProjectManager::expanded);
    connect(m_projectTree, &QTreeWidget::itemDoubleClicked, this, [this] { OpenFocused(); });

    buildFilterBox(vsplit);
    vsplit->setSizes({320, 280});
}

TZelProjectNode *TZelProjectManager::FocusedNode() const
{
    return m_projectTree ? static_cast<TZelProjectNode *>(m_projectTree->currentItem()) : nullptr;
}

void TZelProjectManager::LoadProjects()
{
    if (!m_built)
        return;
    m_filterTree->EndEdit(); // the value being typed counts
    const TZelProjectQuery query(m_filterTree->Items(), JoinText);
    QList<TZelSqlText> statements;
    QList<int> modes;
    for (QToolButton *button : m_typeButtons) {
        if (!button->isChecked())
            continue;
        const TZelProjectType &type = m_types[button->property("typeIndex").toInt()];
        if (type.Mode == 1)
            statements << query.ObjectsStatement(type.TypeId);
        else if (type.Mode == 2)
            statements << query.DocumentsStatement(type.TypeId);
        else
            continue;
        modes << type.Mode;
    }
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    m_projectTree->setUpdatesEnabled(false);
    m_projectTree->clear();
    try {
        for (int s = 0; s < statements.size(); ++s) {
            op.Query().SetSQL(statements[s].Text);
            statements[s].Bind(op.Query());
            op.Query().Open();
            for (; !op.Query().Eof(); op.Query().Next()) {
                TZelProjectNode *node = newNode(m_projectTree, nullptr);
                node->Item.Kind = modes[s];
                node->Item.Key = op.Query().Fields(0).AsLargeInt();
                node->Item.TypeId = op.Query().Fields(1).AsString();
                if (modes[s] == 2)
                    node->Item.Id = op.Query().Fields(2).AsString();
            }
            op.Query().Close();
        }
        for (int i = 0; i < m_projectTree->topLevelItemCount(); ++i)
            LoadChildren(static_cast<TZelProjectNode *>(m_projectTree->topLevelItem(i)), op.Query(), true);
        for (QTreeWidgetItemIterator it(m_projectTree); *it; ++it)
            LoadDetails(static_cast<TZelProjectNode *>(*it), op.Query());
        op.Commit();
    } catch (...) {
        m_projectTree->setUpdatesEnabled(true);
        throw;
    }
    m_projectTree->setUpdatesEnabled(true);
    ObjectsMark = serverTime();
    RefreshDetails();
}

QDateTime TZelProjectManager::serverTime()
{
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    op.Query().SetSQL(QStringLiteral("select current_timestamp from rdb$database"));
    op.Query().Open();
    const QDateTime time = op.Query().Fields(0).AsDateTime();
    op.Commit();
    return time;
}

void TZelProjectManager::SaveLayout()
{
    if (m_workcenters)
        m_workcenters->SaveLayout();
    SaveFilterLayout();
    if (m_details)
        m_details->SaveLayout();
}

void TZelProjectManager::RefreshDetails()
{
    if (m_details)
        m_details->Refresh();
}

bool TZelProjectManager::GetCurrentItem(int &kind, qint64 &key, QString &typeId) const
{
    kind = 0;
    key = 0;
    typeId.clear();
    if (!m_left)
        return false;
    QWidget *shown = m_left->currentWidget();
    if (m_workcenters && shown == m_workcenters)
        return m_workcenters->GetCurrentItem(kind, key, typeId);
    // The bin tab shows its own tree; until it is loaded only the projects tab names an item.
    if (m_left->currentIndex() != 0)
        return false;
    TZelProjectNode *node = FocusedNode();
    if (!node)
        return false;
    kind = node->Item.Kind;
    key = node->Item.Key;
    typeId = node->Item.TypeId;
    return true;
}

void TZelProjectManager::LoadDetails(TZelProjectNode *node, TZelQuery &query)
{
    if (!node)
        return;
    ZelReadProjectDetails(query, node->Item);
    node->UpdateTexts();
}

void TZelProjectManager::LoadChildren(TZelProjectNode *node, TZelQuery &query, bool recurse)
{
    using namespace ZelDB;
    if (!node)
        return;
    qDeleteAll(node->takeChildren());
    node->ChildrenLoaded = true;
    QList<TZelProjectNode *> added;
    auto read = [&](int kind, bool listing) {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            TZelProjectNode *child = newNode(nullptr, node);
            child->Item.Kind = kind;
            child->Item.Key = query.Fields(0).AsLargeInt();
            child->Item.TypeId = query.Fields(1).AsString();
            if (listing) {
                child->Item.RecId = query.Fields(2).AsInteger();
                child->Item.ItemId = query.Fields(3).AsInteger();
            }
            added << child;
        }
        query.Close();
    };
    query.Close();
    if (node->Item.Kind == 1) {
        // The documents attached to the object as a whole.
        query.SetSQL(ZelSql("select d.%s, d.%s from %s od inner join %s d on (d.%s = od.%s and d.%s = od.%s and d.%s = 0) "
                            "inner join %s l on (l.%s = od.%s) where (od.%s = :OBJ_UK) and (od.%s < 0) order by l.%s, d.%s",
                            {DOC.DOC_UK, DOC.DT_ID, DOC_RECS_ITEMS_OBJ.Name, DOC.Name, DOC.DOC_UK, DOC_RECS_ITEMS_OBJ.DOC_UK,
                             DOC.DT_ID, DOC_RECS_ITEMS_OBJ.DT_ID, DOC.IS_DELETED, DOC_TYPES.Name, DOC_TYPES.DT_ID,
                             DOC_RECS_ITEMS_OBJ.DT_ID, DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.REC_ID,
                             DOC_TYPES.ORDER_, DOC.DOC_ID}));
        query.ParamByName(QStringLiteral("OBJ_UK")).SetAsLargeInt(node->Item.Key);
        read(2, false);
    } else if (node->Item.Kind == 2) {
        query.SetSQL(ZelSql("select d.%s, d.%s, d.%s, d.%s from %s d inner join %s o on (o.%s = d.%s and o.%s = d.%s and o.%s = 0) "
                            "where ((d.%s = :DOC_UK) and (d.%s = :DT_ID) and (d.%s >= 0)) order by d.%s, d.%s",
                            {DOC_RECS_ITEMS_DOC.DOC_UK_SUB, DOC_RECS_ITEMS_DOC.DT_ID_SUB, DOC_RECS_ITEMS_DOC.REC_ID,
                             DOC_RECS_ITEMS_DOC.ITEM_ID, DOC_RECS_ITEMS_DOC.Name, DOC.Name, DOC.DOC_UK,
                             DOC_RECS_ITEMS_DOC.DOC_UK_SUB, DOC.DT_ID, DOC_RECS_ITEMS_DOC.DT_ID_SUB, DOC.IS_DELETED,
                             DOC_RECS_ITEMS_DOC.DOC_UK, DOC_RECS_ITEMS_DOC.DT_ID, DOC_RECS_ITEMS_DOC.REC_ID,
                             DOC_RECS_ITEMS_DOC.REC_ID, DOC_RECS_ITEMS_DOC.ITEM_ID}));
        query.ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(node->Item.Key);
        query.ParamByName(QStringLiteral("DT_ID")).SetAsString(node->Item.TypeId);
        read(2, true);
        query.SetSQL(ZelSql("select d.%s, d.%s, d.%s, d.%s from %s d inner join %s o on (o.%s = d.%s and o.%s = d.%s and o.%s = 0) "
                            "where ((d.%s = :DOC_UK) and (d.%s = :DT_ID) and (d.%s >= 0)) order by d.%s, d.%s",
                            {DOC_RECS_ITEMS_OBJ.OBJ_UK, DOC_RECS_ITEMS_OBJ.OT_ID, DOC_RECS_ITEMS_OBJ.REC_ID,
                             DOC_RECS_ITEMS_OBJ.ITEM_ID, DOC_RECS_ITEMS_OBJ.Name, OBJ.Name, OBJ.OBJ_UK,
                             DOC_RECS_ITEMS_OBJ.OBJ_UK, OBJ.OT_ID, DOC_RECS_ITEMS_OBJ.OT_ID, OBJ.IS_DELETED,
                             DOC_RECS_ITEMS_OBJ.DOC_UK, DOC_RECS_ITEMS_OBJ.DT_ID, DOC_RECS_ITEMS_OBJ.REC_ID,
                             DOC_RECS_ITEMS_OBJ.REC_ID, DOC_RECS_ITEMS_OBJ.ITEM_ID}));
        query.ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(node->Item.Key);
        query.ParamByName(QStringLiteral("DT_ID")).SetAsString(node->Item.TypeId);
        read(1, true);
    }
    for (TZelProjectNode *child : added)
        LoadDetails(child, query);
    if (recurse)
        for (TZelProjectNode *child : added)
            LoadChildren(child, query, false);
}

void TZelProjectManager::expanded(QTreeWidgetItem *item)
{
    // Children are kept one level ahead, so the tree knows which nodes can expand.
    auto *node = static_cast<TZelProjectNode *>(item);
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    for (int i = 0; i < node->childCount(); ++i) {
        auto *child = static_cast<TZelProjectNode *>(node->child(i));
        if (!child->ChildrenLoaded)
            LoadChildren(child, op.Query(), false);
    }
    op.Commit();
}

void TZelProjectManager::OpenFocused()
{
    using namespace ZelDB;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind != 2 || !OnOpen)
        return;
    // The latest revision; a document without a file opens as a new one.
    qint64 fileKey = 0;
    {
        TZelDbOperation op(connection(), TZelTransaction::Reading);
        op.Query().SetSQL(ZelSql("select first 1 %s from %s where %s = :DOC_UK order by %s desc",
                                 {DOC_FILES.FILE_UK, DOC_FILES.Name, DOC_FILES.DOC_UK, DOC_FILES.FILE_UK}));
        op.Query().ParamByName(QStringLiteral("DOC_UK")).SetAsLargeInt(node->Item.Key);
        op.Query().Open();
        if (!op.Query().Eof())
            fileKey = op.Query().Fields(0).AsLargeInt();
        op.Commit();
    }
    OnOpen(this, node->Item.Kind, node->Item.Key, fileKey, node->Item.TypeId);
}

void TZelProjectManager::checkNotInUse(const TZelOrvaProjectItem &item, bool orLocked)
{
    using namespace ZelDB;
    const bool object = item.Kind == 1;
    const QString busy = object ? QStringLiteral("Объект открыт для просмотра/редактирования!")
                                : QStringLiteral("Документ открыт для просмотра/редактирования!");
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    auto exists = [&](const QString &sql) {
        op.Query().SetSQL(sql);
        op.Query().ParamByName(QStringLiteral("UK")).SetAsLargeInt(item.Key);
        op.Query().Open();
        const bool found = !op.Query().Eof();
        op.Query().Close();
        return found;
    };
    const bool open = object ? exists(ZelSql("select first 1 1 from %s where %s = :UK", {OBJ_OPEN.Name, OBJ_OPEN.OBJ_UK}))
                             : exists(ZelSql("select first 1 1 from %s where %s = :UK", {DOC_OPEN.Name, DOC_OPEN.DOC_UK}));
    // An edit lock held by another copy counts too, even when that copy has closed the item.
    const bool locked = orLocked
                        && (object ? exists(ZelSql("select first 1 1 from %s where %s = :UK", {OBJ_EDIT.Name, OBJ_EDIT.OBJ_UK}))
                                   : exists(ZelSql("select first 1 1 from %s where %s = :UK", {DOC_EDIT.Name, DOC_EDIT.DOC_UK})));
    op.Commit();
    if (open || locked)
        throw TZelException(busy);
}

void TZelProjectManager::EditFocusedItem()
{
    if (!m_built)
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == 0)
        return;
    try {
        if (!ZelTypeRights()(node->Item.TypeId, node->Item.Kind, trEdit)) {
            ZelShowWarning(this, ZelAppCaption(), QStringLiteral("У Вас нет прав на редактирование!"));
            return;
        }
        checkNotInUse(node->Item, false);
        // The item card opens here once it is part of the workspace.
    } catch (const std::exception &e) {
        ZelShowError(this, ZelAppCaption(), QString::fromUtf8(e.what()));
    }
}

void TZelProjectManager::DeleteItem()
{
    using namespace ZelDB;
    if (!m_built)
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || node->Item.Kind == 0)
        return;
    try {
        const TZelOrvaProjectItem item = node->Item;
        if (!ZelTypeRights()(item.TypeId, item.Kind, trEdit))
            throw TZelException(QStringLiteral("У Вас нет прав на редактирование!"));
        checkNotInUse(item, true);
        if (!ZelAskYesNo(this, ZelAppCaption(), QStringLiteral("Удалить в корзину?")))
            return;
        QTreeWidgetItem *above = m_projectTree->itemAbove(node);
        const int column = qMax(0, m_projectTree->currentColumn());
        if (item.Kind == 2) {
            TZelDBDocument(connection()).MarkDeleted(item.Key);
        } else {
            TZelDbOperation op(connection(), TZelTransaction::Writing);
            op.Query().SetSQL(ZelSql("update %s set %s = 1 where %s = :OBJ_UK", {OBJ.Name, OBJ.IS_DELETED, OBJ.OBJ_UK}));
            op.Query().ParamByName(QStringLiteral("OBJ_UK")).SetAsLargeInt(item.Key);
            op.Query().ExecSQL();
            op.Commit();
        }
        // The node itself leaves through the deletion refresh of the database events.
        if (above)
            m_projectTree->setCurrentItem(above, column);
    } catch (const std::exception &e) {
        ZelShowError(this, ZelAppCaption(), QString::fromUtf8(e.what()));
    }
}

void TZelProjectManager::ExpandProjectTree()
{
    if (!m_built)
        return;
    m_projectTree->setUpdatesEnabled(false);
    m_projectTree->expandAll();
    m_projectTree->setUpdatesEnabled(true);
}

void TZelProjectManager::CollapseProjectTree()
{
    if (!m_built)
        return;
    m_projectTree->collapseAll();
}

TZelProjectManagerForm::TZelProjectManagerForm(QWidget *owner, TZelConnection *connection) : TZelRibbonForm(owner)
{
    setObjectName(QStringLiteral("PRJMGRFORM"));
    setWindowFlag(Qt::Window);
    const QString shortCaption = OrvaKernel() ? OrvaKernel()->BuildCaption() : QString();
    setWindowTitle(QStringLiteral("%1 - %2").arg(shortCaption, QStringLiteral("Менеджер проектов")));
    resize(800, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Manager = new TZelProjectManager(this, connection);
    layout->addWidget(Manager);
    Manager->OnOpen = [this](QObject *, int kind, qint64 key, qint64 fileKey, const QString &typeId) {
        OpenItem(kind, key, fileKey, typeId);
    };
    Manager->InitControls();
}

void TZelProjectManagerForm::OpenItem(int kind, qint64 key, qint64 fileKey, const QString &typeId)
{
    if (OnOpen)
        OnOpen(this, kind, key, fileKey, typeId);
}
