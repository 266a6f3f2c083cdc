/*
 * Runs the search: it builds type buttons, a parameter filter and a result list, turns the pressed
 * types and the filter into database statements, and reports the row or revision the user picks.
 * SetKinds is the entry point and has to succeed before the commands do anything, since it creates
 * the controls and sets m_built. Layout, filter, join mode and type buttons are written to the
 * configuration when the controls go and read back when they are built. The pick leaves through
 * OnChoose, whose owner decides what happens next.
 */
#include "workspace/search/ZelSearchManager.h"

#include "data/ZelDBDocument.h"
#include "data/ZelDBObject.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaTypes.h"
#include "foundation/ZelBusy.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/filter/ZelFilterTree.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/filter/ZelProjectQuery.h"

#include <QButtonGroup>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *const kGlyphs = "24x24";
// One name serves as the action name, the button's object name and the key of the permission
// check; kJoinAnd is also the configuration key of the join mode.
const QString kOpen = QStringLiteral("ActSearchFormProjectOpen");
const QString kReload = QStringLiteral("ActSearchFormProjectReload");
const QString kParam = QStringLiteral("ActSearchFormFilterParam");
const QString kDelete = QStringLiteral("ActSearchFormFilterDelete");
const QString kExpand = QStringLiteral("ActSearchFormFilterExpandAll");
const QString kCollapse = QStringLiteral("ActSearchFormFilterCollapseAll");
const QString kJoinAnd = QStringLiteral("ActSearchFormFilterJoinAsAnd");
const QString kJoinOr = QStringLiteral("ActSearchFormFilterJoinAsOr");

TZelConfigFile *config()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

int readInteger(const QString &key, int defaultValue)
{
    TZelConfigFile *c = config();
    // Without a kernel or configuration the default is returned, and the write helpers below do
    // nothing.
    return c ? c->ReadInteger(TZelSearchManager::Section(), key, defaultValue) : defaultValue;
}

bool readBool(const QString &key, bool defaultValue)
{
    TZelConfigFile *c = config();
    return c ? c->ReadBool(TZelSearchManager::Section(), key, defaultValue) : defaultValue;
}

QString readString(const QString &key)
{
    TZelConfigFile *c = config();
    return c ? c->ReadString(TZelSearchManager::Section(), key, QString()) : QString();
}

void writeInteger(const QString &key, int value)
{
    if (TZelConfigFile *c = config())
        c->WriteInteger(TZelSearchManager::Section(), key, value);
}

void writeBool(const QString &key, bool value)
{
    if (TZelConfigFile *c = config())
        c->WriteBool(TZelSearchManager::Section(), key, value);
}

QString columnKey(int index)
{
    // Index 2 gives "ProjectTree.Column[2].Width".
    return QStringLiteral("%1.%2[%3].%4").arg(QStringLiteral("ProjectTree"), QStringLiteral("Column")).arg(index).arg(
        QStringLiteral("Width"));
}

QString typeKey(int tag)
{
    // The tag is the type's index in the type cache, so index 3 gives "Type.3".
    return QStringLiteral("%1.%2").arg(QStringLiteral("Type")).arg(tag);
}

TZelOrvaTypes *types()
{
    // Null until the data root exists. SetKinds tests this once, and the building code relies on
    // it afterwards.
    return OrvaRoot ? OrvaRoot->GetTypes() : nullptr;
}

// A type whose mode's bit is set in kinds and which the employee may view.
bool offered(const TZelOrvaTypeItem &type, int kinds)
{
    // The range test comes before the shift, so the bit always fits into an int. With kinds 6
    // (binary 110), modes 1 and 2 pass; with kinds 2 just mode 1 does.
    return type.RightView && int(type.Mode) > 0 && int(type.Mode) < 31 && (kinds & ZelSearchKindBit(type.Mode));
}

QFrame *newPanel(QWidget *parent, bool bevelled)
{
    auto *panel = new QFrame(parent);
    if (bevelled)
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

// The stored sizes of the two panels are applied once their splitter has its real size, since a
// splitter that was never shown shares its space by weights only.
class TPendingSizes : public QObject
{
public:
    // Being a child of the splitter, the object needs no owner of its own and is destroyed with
    // it.
    TPendingSizes(QSplitter *splitter, int firstOrLast, bool first) : QObject(splitter), m_size(firstOrLast), m_first(first)
    {
        splitter->installEventFilter(this);
    }
    bool Applied() const { return m_applied; }
    int Size() const { return m_size; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Acts on the first resize only; a later one must not undo what the user has dragged.
        if (!m_applied && event->type() == QEvent::Resize) {
            auto *splitter = static_cast<QSplitter *>(watched);
            const int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
            // With a total of 800, a stored size of 200 and a handle of 4, the other panel gets
            // 596. A splitter smaller than the stored size gives 0 instead of a negative number.
            const int rest = qMax(0, total - m_size - splitter->handleWidth());
            splitter->setSizes(m_first ? QList<int>{m_size, rest} : QList<int>{rest, m_size});
            m_applied = true;
        }
        // The event is only observed, so the splitter still handles its own resize.
        return false;
    }

private:
    int m_size;
    bool m_first;
    bool m_applied = false;
};

} // namespace

TZelSearchManager::TZelSearchManager(QWidget *owner, TZelConnection *connection)
    : QWidget(owner), m_connection(connection)
{
    // Only an empty layout is made here; until SetKinds succeeds, paintEvent draws a placeholder.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TZelSearchManager::~TZelSearchManager()
{
    // The layout and the type buttons' states are written while the controls still exist.
    DestroyControls();
}

TZelConnection *TZelSearchManager::connection() const
{
    // Looked up on each call, so the kernel's connection is the current one when none was given.
    if (m_connection)
        return m_connection;
    TZelORVAKernel *kernel = OrvaKernel();
    return kernel ? kernel->Connection() : nullptr;
}

bool TZelSearchManager::viewable(int index) const
{
    // Depends on m_kinds, which therefore has to be set before the controls are built.
    return offered(*types()->Type(index), m_kinds);
}

bool TZelSearchManager::SetKinds(int kinds)
{
    TZelConnection *c = connection();
    // The checks come before the tear-down, so a refused call leaves the present controls and
    // their contents alone.
    if (!config() || !c || !c->Connected() || !types())
        return false;
    const TZelOrvaTypes *cache = types();
    bool any = false;
    for (int i = 0; i < cache->Count() && !any; ++i)
        any = offered(*cache->Type(i), kinds);
    if (!any)
        return false;
    // Saves the old layout, which BuildControls then reads back, so the user's settings survive a
    // change of kinds. It also resets m_kinds to 0, so the new value can only be assigned
    // afterwards.
    DestroyControls();
    m_kinds = kinds;
    try {
        // m_built is still false during the build, and DestroyControls would do nothing then; that
        // is why the handler calls freeControls directly.
        BuildControls();
    } catch (...) {
        // Nothing half-built stays behind for the next call to stack upon.
        freeControls();
        throw;
    }
    m_built = true;
    // Repaints, so the placeholder disappears.
    update();
    return true;
}

QToolButton *TZelSearchManager::addButton(QWidget *bar, const QString &actionName, QWidget *previous)
{
    // The bar has to be a TZelRibbonPanelToolBar, as the cast is unchecked. A null previous makes
    // this the first button of the bar.
    QToolButton *button = AddToolButton(static_cast<TZelRibbonPanelToolBar *>(bar), QLatin1String(kGlyphs), actionName,
                                        previous);
    button->setObjectName(actionName);
    // Button() searches this list, so a tool button made by other means would not be found.
    m_buttons << button;
    return button;
}

void TZelSearchManager::BuildControls()
{
    m_mainPanel = newPanel(this, false);
    layout()->addWidget(m_mainPanel);
    auto *main = new QVBoxLayout(m_mainPanel);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // The list tool bar: Reload and Open only.
    auto *bar = new TZelRibbonPanelToolBar;
    bar->setFixedHeight(36);
    main->addWidget(bar);
    QToolButton *reload = addButton(bar, kReload, nullptr);
    reload->setEnabled(true);
    QToolButton *open = addButton(bar, kOpen, reload);
    // LoadProjects rethrows database errors, so the click goes through ZelRunGuarded instead of
    // calling it directly.
    connect(reload, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { LoadProjects(); }); });
    connect(open, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { OpenItem(); }); });

    m_typeSplitter = new QSplitter(Qt::Horizontal, m_mainPanel);
    m_typeSplitter->setChildrenCollapsible(false);
    main->addWidget(m_typeSplitter, 1);

    m_typePanel = newPanel(m_typeSplitter, true);
    auto *typeLayout = new QVBoxLayout(m_typePanel);
    typeLayout->setContentsMargins(2, 2, 2, 2);
    m_flowPanel = new TZelFlowPanel(m_typePanel);
    m_flowPanel->SetMode(fmLeftToRight);
    // Set before any button is made: each button takes the hook at its construction.
    m_flowPanel->OnBeforeButtonDestroy = [](QObject *sender) {
        // Called while a button is being destroyed, which makes this the place where the pressed
        // types are stored; SaveLayout does not write them.
        if (auto *button = qobject_cast<TZelFlowButton *>(sender))
            writeBool(typeKey(button->Tag()), button->Down());
    };
    typeLayout->addWidget(m_flowPanel);
    // With no stored width there is room for two columns of buttons: a button width of 80 gives 80
    // * 2 + 8 = 168. The value is used again for the splitter below.
    const int filterLeft = readInteger(QStringLiteral("Filter.Left"), m_flowPanel->ButtonWidth() * 2 + 8);
    m_typePanel->resize(filterLeft, m_typePanel->height());
    // Has to follow the hook set above, or these buttons would vanish without storing their state.
    buildTypeButtons();

    auto *right = newPanel(m_typeSplitter, true);
    m_typeSplitter->addWidget(right);
    // Extra width goes to the right-hand side, and the type panel keeps its size.
    m_typeSplitter->setStretchFactor(0, 0);
    m_typeSplitter->setStretchFactor(1, 1);
    new TPendingSizes(m_typeSplitter, filterLeft, true);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_filterSplitter = new QSplitter(Qt::Vertical, right);
    m_filterSplitter->setChildrenCollapsible(false);
    rightLayout->addWidget(m_filterSplitter);
    // The tree has to enter the splitter before the filter box, because buildFilterBox sets the
    // stretch factors by position: 0 for the tree, 1 for the box.
    buildProjectTree(m_filterSplitter);
    buildFilterBox(m_filterSplitter);

    // Belongs to this widget and not to the main panel, so freeControls deletes it separately.
    m_revisionMenu = new QMenu(this);
}

void TZelSearchManager::buildTypeButtons()
{
    const TZelOrvaTypes *cache = types();
    for (int i = 0; i < cache->Count(); ++i) {
        // Skipped types still count in i, so a tag is a cache index and not the position of the
        // button.
        if (!viewable(i))
            continue;
        const TZelOrvaTypeItem *type = cache->Type(i);
        auto *button = new TZelFlowButton(m_flowPanel);
        button->SetCaption(type->Name);
        button->SetHint(type->Name);
        // An index outside the picture list leaves the button without a glyph.
        if (type->ImageIndex >= 0 && type->ImageIndex < cache->Images.size()) {
            const QPixmap &picture = cache->Images.at(type->ImageIndex);
            QImage glyph(picture.size(), QImage::Format_ARGB32);
            // A new QImage holds undefined pixels, so it is cleared before the picture is painted
            // over it. The temporary painter ends with its statement, before the image is passed
            // on.
            glyph.fill(Qt::transparent);
            QPainter(&glyph).drawPixmap(0, 0, picture);
            button->SetGlyph(glyph);
        }
        // The tag ties the button to its type: LoadProjects uses it as the index and typeKey
        // builds the configuration key from it. It is set before the stored state is read.
        button->SetTag(i);
        button->SetDown(readBool(typeKey(i), false));
        button->show();
    }
    m_flowPanel->LayoutButtons();
}

void TZelSearchManager::buildProjectTree(QWidget *parent)
{
    m_projectTree = new QTreeWidget(parent);
    m_projectTree->setObjectName(QStringLiteral("ProjectTree"));
    ZelSetupProjectColumns(m_projectTree);
    // The columns must exist by now. A column without a stored width keeps the one it was set up
    // with.
    for (int i = 0; i < m_projectTree->columnCount(); ++i)
        m_projectTree->header()->resizeSection(i, readInteger(columnKey(i), m_projectTree->header()->sectionSize(i)));
    m_projectTree->setRootIsDecorated(false); // root rows only
    m_projectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_projectTree->setAllColumnsShowFocus(true);
    m_projectTree->setIconSize(QSize(16, 16));
    connect(m_projectTree, &QTreeWidget::itemDoubleClicked, this, &TZelSearchManager::doubleClicked);
}

void TZelSearchManager::buildFilterBox(QSplitter *parent)
{
    m_filterBox = new QGroupBox(QStringLiteral("Фильтр по параметрам"), parent);
    const int filterHeight = readInteger(QStringLiteral("Filter.Height"), 280);
    m_filterBox->resize(m_filterBox->width(), filterHeight);
    // The tree takes the extra height, and the filter box keeps its own.
    parent->setStretchFactor(0, 1);
    parent->setStretchFactor(1, 0);
    new TPendingSizes(parent, filterHeight, false);
    auto *box = new QVBoxLayout(m_filterBox);
    box->setContentsMargins(2, 2, 2, 2);
    auto *bar = new TZelRibbonPanelToolBar;
    bar->setFixedHeight(36);
    box->addWidget(bar);
    QToolButton *param = addButton(bar, kParam, nullptr);
    QToolButton *del = addButton(bar, kDelete, param);
    TZelRibbonSeparator *first = AddToolSeparator(bar, del);
    QToolButton *expand = addButton(bar, kExpand, first);
    QToolButton *collapse = addButton(bar, kCollapse, expand);
    TZelRibbonSeparator *second = AddToolSeparator(bar, collapse);
    m_joinAnd = addButton(bar, kJoinAnd, second);
    m_joinOr = addButton(bar, kJoinOr, m_joinAnd);
    connect(param, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ShowFilterMenu(); }); });
    connect(del, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { DeleteFilterItem(); }); });
    connect(expand, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ExpandFilter(); }); });
    connect(collapse, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { CollapseFilter(); }); });
    // A QButtonGroup is exclusive by default, so pressing one join button releases the other.
    auto *joins = new QButtonGroup(bar);
    for (QToolButton *b : {m_joinAnd, m_joinOr}) {
        b->setCheckable(true);
        joins->addButton(b);
    }
    connect(m_joinAnd, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { JoinFilterAsAnd(); }); });
    connect(m_joinOr, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { JoinFilterAsOr(); }); });
    // The text includes its surrounding spaces and is later passed to the query as it is. With
    // nothing stored, the conditions are joined by "and".
    JoinText = readBool(kJoinAnd, true) ? QStringLiteral(" and ") : QStringLiteral(" or ");
    syncJoinButtons();

    m_filterTree = new TZelFilterTreeList(m_filterBox);
    box->addWidget(m_filterTree, 1);
    // Restores the text that SaveLayout took from SaveToBase64; SetKinds has already made sure
    // there is a connection.
    ZelLoadFilterFields(m_filterTree, connection(), readString(QStringLiteral("FilterTree")));
}

void TZelSearchManager::syncJoinButtons()
{
    // The join commands can be called with no controls built. JoinText then changes alone, and
    // there are no buttons to set.
    if (!m_joinAnd)
        return;
    const bool byAnd = JoinText == QLatin1String(" and ");
    // In an exclusive group the checked button cannot be unchecked directly. When the mode is
    // "or", this call may have no effect, and checking the other button on the next line is what
    // releases this one.
    m_joinAnd->setChecked(byAnd);
    m_joinOr->setChecked(!byAnd);
}

void TZelSearchManager::DestroyControls()
{
    if (!m_built)
        return;
    // Reads sizes and filter from the live controls, so it has to come before they are freed.
    SaveLayout();
    freeControls();
}

void TZelSearchManager::freeControls()
{
    // Also used on a half-built set of controls: deleting a null pointer does nothing.
    delete m_revisionMenu;
    // The flow panel goes with the main panel; its buttons write their states as they go.
    delete m_mainPanel;
    // The accessors and commands test these pointers or m_built, so they are reset in one go and
    // none is left pointing at a deleted widget.
    m_revisionMenu = nullptr;
    m_mainPanel = nullptr;
    m_typePanel = nullptr;
    m_flowPanel = nullptr;
    m_typeSplitter = nullptr;
    m_filterSplitter = nullptr;
    m_filterBox = nullptr;
    m_projectTree = nullptr;
    m_filterTree = nullptr;
    m_buttons.clear();
    m_joinAnd = nullptr;
    m_joinOr = nullptr;
    m_kinds = 0;
    m_built = false;
    update();
}

void TZelSearchManager::SaveLayout()
{
    // Both conditions matter: the code below uses the controls and the configuration without
    // testing them again.
    if (!m_built || !config())
        return;
    for (int i = 0; i < m_projectTree->columnCount(); ++i)
        writeInteger(columnKey(i), m_projectTree->header()->sectionSize(i));
    // Sizes never laid out on screen are the ones read.
    auto size = [](QSplitter *splitter, int actual) {
        auto *pending = splitter->findChild<TPendingSizes *>(QString(), Qt::FindDirectChildrenOnly);
        return pending && !pending->Applied() ? pending->Size() : actual;
    };
    writeInteger(QStringLiteral("Filter.Left"), size(m_typeSplitter, m_typePanel->width()));
    writeInteger(QStringLiteral("Filter.Height"), size(m_filterSplitter, m_filterBox->height()));
    config()->WriteString(Section(), QStringLiteral("FilterTree"), m_filterTree->SaveToBase64());
    // One flag is enough for the pair, since the two buttons exclude each other.
    writeBool(kJoinAnd, m_joinAnd->isChecked());
}

QList<TZelFlowButton *> TZelSearchManager::TypeButtons() const
{
    return m_flowPanel ? m_flowPanel->Buttons() : QList<TZelFlowButton *>();
}

QToolButton *TZelSearchManager::Button(const QString &actionName) const
{
    // Null when nothing is built or the name is unknown.
    for (QToolButton *button : m_buttons)
        if (button->objectName() == actionName)
            return button;
    return nullptr;
}

TZelProjectNode *TZelSearchManager::FocusedNode() const
{
    // The unchecked cast holds because LoadProjects is what fills this tree, and it adds only
    // TZelProjectNode rows.
    return m_projectTree ? static_cast<TZelProjectNode *>(m_projectTree->currentItem()) : nullptr;
}

void TZelSearchManager::LoadProjects()
{
    if (!TZelOrva::IsActionAllowed(kReload) || !m_built)
        return;
    if (m_filterTree->IsEditing())
        m_filterTree->EndEdit(); // the value being typed counts
    // Created after the edit has ended, so the filter items include the value just typed.
    const TZelProjectQuery query(m_filterTree->Items(), JoinText);
    QList<TZelSqlText> statements;
    QList<TZelItemKind> modes;
    const TZelOrvaTypes *cache = types();
    for (TZelFlowButton *button : TypeButtons()) {
        // The tag is checked against the current type cache before it is used as an index.
        if (!button->Down() || button->Tag() < 0 || button->Tag() >= cache->Count())
            continue;
        const TZelOrvaTypeItem *type = cache->Type(button->Tag());
        if (type->Mode == TZelItemKind::Object)
            statements << query.ObjectsStatement(type->TypeId);
        else if (type->Mode == TZelItemKind::Document)
            statements << query.DocumentsStatement(type->TypeId);
        else
            continue;
        // Statements and modes run in parallel, with modes[s] giving the kind of the rows of
        // statements[s]. A type of another kind is skipped before either list grows.
        modes << type->Mode;
    }
    const TZelBusyScope busy;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    const TZelTreeBatch batch(m_projectTree);
    // Cleared even when no type is pressed, so such a reload ends with an empty list.
    m_projectTree->clear();
    // The rows are built off the tree, with their details, and shown at once: a row changed
    // inside a shown tree costs the view a search of its rows.
    QList<TZelProjectNode *> rows;
    // Hands the rows to the tree, which owns them from then on. Until that moment only the list
    // holds them, so both the normal path and the error path have to call it, and only once.
    auto show = [&] { m_projectTree->addTopLevelItems(QList<QTreeWidgetItem *>(rows.cbegin(), rows.cend())); };
    try {
        for (int s = 0; s < statements.size(); ++s) {
            q.SetSQL(statements[s].Text);
            statements[s].Bind(q);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                auto *node = new TZelProjectNode;
                node->Item.Kind = modes[s];
                node->Item.Key = q.Fields(0).AsLargeInt();
                node->Item.TypeId = q.Fields(1).AsString();
                // Only document statements have their third field read here.
                if (modes[s] == TZelItemKind::Document)
                    node->Item.Id = q.Fields(2).AsString();
                node->ChildrenLoaded = true; // the list holds no children
                rows << node;
            }
            // The same query object runs the next statement and then the details, so it is closed
            // first.
            q.Close();
            ZelBusyTick();
        }
        // Every row's details in a few statements; the type id stays the list row's.
        QList<TZelOrvaProjectItem *> items;
        items.reserve(rows.size());
        for (TZelProjectNode *node : rows)
            items << &node->Item;
        // Writes through pointers into the nodes. These stay valid because each node is allocated
        // on its own and does not move when the list grows.
        ZelReadProjectDetailsMany(q, items, /*withDocType*/ false);
        // One lookup per kind and type: 500 rows of 3 types need 3 calls of GetImageIndex. An
        // empty icon is kept as well, so a type without a picture is not looked up again.
        QHash<QPair<TZelItemKind, QString>, QIcon> icons;
        for (TZelProjectNode *node : rows) {
            // The texts are made from the item's details, so this has to follow the reading above.
            node->UpdateTexts();
            const QPair<TZelItemKind, QString> type{node->Item.Kind, node->Item.TypeId};
            auto icon = icons.find(type);
            if (icon == icons.end()) {
                const int image = cache->GetImageIndex(node->Item.TypeId, node->Item.Kind);
                icon = icons.insert(type, image >= 0 && image < cache->Images.size() ? QIcon(cache->Images.at(image)) : QIcon());
            }
            node->setIcon(0, *icon);
        }
        op.Commit();
    } catch (...) {
        // The rows read so far stay, with the details read before the failure.
        for (TZelProjectNode *node : std::as_const(rows))
            node->UpdateTexts();
        show();
        throw;
    }
    show();
}

void TZelSearchManager::doubleClicked(QTreeWidgetItem *)
{
    // Goes through the Open button, so a double click obeys the button's enabled state and takes
    // the same guarded path. OpenItem works on the tree's current row, not on the one passed here.
    QToolButton *open = Button(kOpen);
    if (open && open->isEnabled())
        open->click();
}

void TZelSearchManager::OpenItem()
{
    if (!TZelOrva::IsActionAllowed(kOpen) || !m_built || !OnChoose)
        return;
    TZelProjectNode *node = FocusedNode();
    if (!node || (node->Item.Kind != TZelItemKind::Object && node->Item.Kind != TZelItemKind::Document))
        return;
    // A copy, so the pick does not depend on the row staying in the tree while the callback runs.
    const TZelOrvaProjectItem item = node->Item;
    if (ShowRevisions) {
        auto click = [this](TZelRevisionMenuItem *menuItem) { RevisionItemClick(menuItem); };
        const bool made = item.Kind == TZelItemKind::Document ? TZelDBDocument(m_connection).BuildRevisionMenu(m_revisionMenu, click, item.Key)
                                         : TZelDBObject(m_connection).BuildRevisionMenu(m_revisionMenu, click, item.Key);
        // The popup returns at once, and the pick arrives later in RevisionItemClick. When no menu
        // was made, the row itself is offered below.
        if (made) {
            m_revisionMenu->popup(QCursor::pos());
            return;
        }
    }
    // A row starts as not accepted and carries file key 0, so the callback has to agree
    // explicitly. Closing the window is left to the receiver of OnChoose.
    bool accept = false;
    OnChoose(this, {item.Kind, item.Key, 0, item.TypeId}, accept);
}

void TZelSearchManager::RevisionItemClick(QObject *sender)
{
    auto *item = qobject_cast<TZelRevisionMenuItem *>(sender);
    if (!item || !OnChoose)
        return;
    // A revision starts as accepted, so the callback only has to act to refuse it. The menu item
    // itself is passed as the picked item.
    bool accept = true;
    OnChoose(this, *item, accept);
}

void TZelSearchManager::ShowFilterMenu()
{
    // The permission is tested in the command itself, so it also holds for callers that do not
    // come through the button. The three commands below follow the same pattern.
    if (TZelOrva::IsActionAllowed(kParam) && m_built)
        m_filterTree->ShowMenu();
}

void TZelSearchManager::DeleteFilterItem()
{
    if (TZelOrva::IsActionAllowed(kDelete) && m_built)
        m_filterTree->DeleteFocused();
}

void TZelSearchManager::ExpandFilter()
{
    if (TZelOrva::IsActionAllowed(kExpand) && m_built)
        m_filterTree->ExpandAll();
}

void TZelSearchManager::CollapseFilter()
{
    if (TZelOrva::IsActionAllowed(kCollapse) && m_built)
        m_filterTree->CollapseAll();
}

void TZelSearchManager::JoinFilterAsAnd()
{
    // Changes only the mode; the list stays as it is until the next reload, which passes JoinText
    // to its query.
    if (TZelOrva::IsActionAllowed(kJoinAnd))
        JoinText = QStringLiteral(" and ");
    // A refused click must not leave the button down.
    syncJoinButtons();
}

void TZelSearchManager::JoinFilterAsOr()
{
    if (TZelOrva::IsActionAllowed(kJoinOr))
        JoinText = QStringLiteral(" or ");
    // Runs whether or not the change was allowed, because the click has already switched the
    // buttons.
    syncJoinButtons();
}

void TZelSearchManager::paintEvent(QPaintEvent *event)
{
    if (!m_built) {
        // The placeholder of a control with nothing built.
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        p.setPen(QPen(Qt::black, 1));
        // drawRect with a pen one pixel wide paints one pixel beyond right() and bottom(), hence
        // -3 against +2. In a width of 100 the frame covers pixels 2 to 97, leaving a margin of 2
        // on both sides.
        const QRect r = rect().adjusted(2, 2, -3, -3);
        p.drawRect(r);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    }
    QWidget::paintEvent(event);
}
