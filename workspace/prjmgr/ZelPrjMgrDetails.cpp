/*
 * Shows the current item's attributes, links and stock figures on three tabs and writes changes to
 * attributes, units and links back. Refresh empties all three and loads just the tab in front,
 * asking the host for the item each time. A write starts from a snapshot of the item as shown,
 * locks its database row and gives up if the row no longer matches; the user is then told of the
 * change and the details are read again. Refreshes may be held back by a nesting counter or put
 * off while a cell editor is open.
 */
#include "workspace/prjmgr/ZelPrjMgrDetails.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaAttrs.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelNumUtils.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTextUtils.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/filter/ZelProjectItem.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"
#include "workspace/prjmgr/ZelPrjMgrTab.h"
#include "workspace/prjmgr/ZelUnitsForm.h"
#include "workspace/prjmgr/ZelWarehouseTab.h"
#include "workspace/search/ZelSearchForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// These are the AttrKey values of the three group rows. The handlers learn what a value row stands
// for by climbing to its topmost row with GroupOf and comparing that key.
const QString groupAttr = QStringLiteral("Attr");
const QString groupAttrLink = QStringLiteral("AttrLink");
const QString groupUnits = QStringLiteral("Units");
const QString section = QStringLiteral("PrjMgr");
const QString actOkeiAdd = QStringLiteral("ActPrjMgrAttrOkeiAdd");
const QString actOkeiDelete = QStringLiteral("ActPrjMgrAttrOkeiDelete");
const QString actGoTo = QStringLiteral("ActPrjMgrLinksGoTo");
const QString actLinkAdd = QStringLiteral("ActPrjMgrLinksAdd");
const QString actLinkDelete = QStringLiteral("ActPrjMgrLinksDelete");

// Turns the schema's C strings into the names that ParamByName and FieldByName take. The
// statements name most parameters after their columns, so one constant serves for both.
QString p(const char *name) { return QLatin1String(name); }

// Null when there is no kernel; column widths are then neither read nor saved.
TZelConfigFile *config() { return OrvaKernel() ? OrvaKernel()->Config() : nullptr; }

QString programDir()
{
    return OrvaKernel() ? OrvaKernel()->ProgramDir() : QCoreApplication::applicationDirPath();
}

// The 16x16 pictures of a list, by position: a missing file gets a placeholder, so that the
// indexes stay fixed.
TZelImageList loadImages(const QStringList &files)
{
    TZelImageList images;
    const QDir dir(QDir(programDir()).filePath(QStringLiteral("Images/16x16")));
    for (const QString &file : files) {
        const QString path = dir.filePath(file);
        QImage image;
        if (QFileInfo(path).isFile())
            image.load(path);
        // The test covers a missing file as well as one that could not be decoded, since both
        // leave the image null.
        if (!image.isNull()) {
            QPixmap picture = QPixmap::fromImage(image);
            // The colour of the top left pixel counts as the background, and all pixels of that
            // colour become transparent.
            picture.setMask(picture.createMaskFromColor(image.pixelColor(0, 0)));
            images << picture;
            continue;
        }
        QPixmap placeholder(16, 16);
        placeholder.fill(QColor(0xFF, 0x00, 0xFF));
        {
            // The painter lives in its own block because Qt refuses setMask on a pixmap that is
            // still being painted.
            QPainter painter(&placeholder);
            painter.setPen(Qt::white);
            painter.setBrush(Qt::black);
            painter.drawRect(2, 2, 12, 12);
        }
        // Masking out the fill colour leaves just the white-framed black square visible.
        placeholder.setMask(placeholder.createMaskFromColor(QColor(0xFF, 0x00, 0xFF)));
        images << placeholder;
    }
    return images;
}

QFont boldUnderlined(QFont font)
{
    font.setBold(true);
    font.setUnderline(true);
    return font;
}

// Runs a command's work, showing what it raised instead of letting it leave the handler.
void guarded(QWidget *owner, const std::function<void()> &work) { ZelRunGuarded(owner, work); }

// What a unit ratio, the query's first column, looks like in its row.
QString ratioText(TZelQuery &q) { return QString::number(q.Fields(0).AsFloat(), 'g', 15); }

// Another transaction holds the row, or added it first: a change by another user.
bool isRivalWrite(const TZelDatabaseError &e) { return e.IsLockConflict() || e.IsUniqueViolation(); }

// The item of a change is no longer as the details showed it.
class TItemGone : public std::exception
{
public:
    // Thrown by the guard in writeLink and caught there, so this text is not shown to the user.
    const char *what() const noexcept override { return "item gone"; }
};

// Holds the item's row to the end of the transaction and tells whether it is still as shown:
// there, of its type, and in the bin or out of it. A row another transaction holds raises a
// lock conflict.
bool holdShownItem(TZelQuery &q, const TZelItemRef &item, bool inBin)
{
    using namespace ZelDB;
    if (item.Kind != TZelItemKind::Object && item.Kind != TZelItemKind::Document)
        return false;
    const bool object = item.Kind == TZelItemKind::Object;
    const char *key = object ? OBJ.OBJ_UK : DOC.DOC_UK;
    q.Close();
    // The lock belongs to the transaction and not to the cursor, so it outlasts the Close below
    // and holds until the commit or rollback.
    q.SetSQL(ZelSql("select %s, %s from %s where (%s = :%s) with lock",
                    {object ? OBJ.IS_DELETED : DOC.IS_DELETED, object ? OBJ.OT_ID : DOC.DT_ID, object ? OBJ.Name : DOC.Name,
                     key, key}));
    q.ParamByName(p(key)).SetAsLargeInt(item.Key);
    q.Open();
    // All three conditions must hold. An item shown in the normal list (inBin false) that someone
    // has since deleted reads 1, which gives true == false, and the change is refused.
    const bool asShown = !q.Eof() && (q.Fields(0).AsInteger() == 1) == inBin && q.Fields(1).AsString() == item.TypeId;
    q.Close();
    return asShown;
}

// The link rows of objects and of documents, written under a guard of the caller's.
class TGuardedLinks : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;
    // The kind selects the table together with both pairs of key and type columns. Any kind but
    // Object falls to the document table, so it is the guard in writeLink that turns away kinds
    // which are neither.
    bool Write(bool add, TZelItemKind kind, const QString &linkId, qint64 key, qint64 linkedKey, const TLinkGuard &guard) const
    {
        using namespace ZelDB;
        const auto &o = OBJ_LINKS;
        const auto &d = DOC_LINKS;
        const TLinkTable table = kind == TZelItemKind::Object ? TLinkTable{o.Name, o.OBJ_UK, o.OT_ID, o.OBJ_UK_S, o.OT_ID_S}
                                                              : TLinkTable{d.Name, d.DOC_UK, d.DT_ID, d.DOC_UK_SUB, d.DT_ID_SUB};
        return add ? AddLinkRows(table, linkId, key, linkedKey, guard) : RemoveLinkRows(table, linkId, key, linkedKey, guard);
    }
};

} // namespace

// The host's widget is the QObject parent, so this object is destroyed along with it. The trees
// and tabs do not exist until Build has run.
TZelPrjMgrDetails::TZelPrjMgrDetails(TZelPrjMgrHost *host, TZelConnection *connection)
    : QObject(host->HostWidget()), m_host(host), m_connection(connection)
{
}

TZelPrjMgrDetails::~TZelPrjMgrDetails() = default;

// The connection is looked up on each call, so a null m_connection is resolved by TZelDBStatements
// at the time of use.
TZelConnection *TZelPrjMgrDetails::connection() const { return TZelDBStatements(m_connection).Connection(); }

std::optional<TZelItemRef> TZelPrjMgrDetails::currentItem() const
{
    TZelItemRef item;
    if (!m_host->GetCurrentItem(item))
        return std::nullopt;
    return item;
}

// Pairs the item with whether it was shown in the bin. Commands take this snapshot before they
// open a dialog or write, and holdShownItem later compares the database row with it.
std::optional<TZelPrjMgrDetails::TShownItem> TZelPrjMgrDetails::shownItem() const
{
    const std::optional<TZelItemRef> item = currentItem();
    if (!item)
        return std::nullopt;
    return TShownItem{*item, m_host->CurrentItemInBin()};
}

// Never returns normally. The details are read again before the throw, so the user already sees
// the stored state when the message appears.
void TZelPrjMgrDetails::refuseChange()
{
    m_host->RefreshDetails();
    throw TZelException(ZelPrjMgrRowChangedText());
}

// Returns true only after the commit. A false result means that the item no longer matches, that
// the work gave up, or that another transaction got in first; other database errors pass through
// to the caller.
bool TZelPrjMgrDetails::writeToShownItem(const TShownItem &item, const std::function<bool(TZelQuery &)> &work) const
{
    try {
        TZelDbOperation op(connection(), TZelTransaction::Writing);
        if (!holdShownItem(op.Query(), item.Item, item.InBin) || !work(op.Query()))
            return false;
        // The commit stands inside the try block so that a conflict raised at this late point is
        // also reported as a rival write.
        op.Commit();
    } catch (const TZelDatabaseError &e) {
        if (isRivalWrite(e))
            return false;
        throw;
    }
    return true;
}

bool TZelPrjMgrDetails::writeLink(bool add, const TShownItem &item, const QString &linkId, qint64 linkedKey)
{
    // The guard is called by the link statements, so the row lock is taken in the same transaction
    // as the link rows. Throwing is how it stops them before they write.
    const auto guard = [&item](TZelQuery &q) {
        if (!holdShownItem(q, item.Item, item.InBin))
            throw TItemGone();
    };
    try {
        return TGuardedLinks(m_connection).Write(add, item.Item.Kind, linkId, item.Item.Key, linkedKey, guard);
    } catch (const TItemGone &) {
    } catch (const TZelDatabaseError &e) {
        if (!isRivalWrite(e))
            throw;
    }
    // Both the vanished item and the rival write arrive here, and refuseChange ends the call with
    // an exception, which is why no return follows.
    refuseChange();
}

// Does nothing on an empty tree, so loaders may call it even when they added no rows.
void TZelPrjMgrDetails::focusFirstRow(TZelTreeList *tree)
{
    if (Node *first = tree->GetFirstNode())
        tree->FocusCell(first, tree->GetNavColumn(1), true);
}

// A group row is its own group and null gives null, so callers can pass the focused node without
// checking it first.
TZelBaseNode *TZelPrjMgrDetails::GroupOf(Node *node)
{
    while (node && node->Parent())
        node = node->Parent();
    return node;
}

void TZelPrjMgrDetails::Build(QTabWidget *tabs)
{
    m_tabs = tabs;
    // The order matters: position 0 is the lock and position 1 the clip, and OnGetImageIndex
    // returns these numbers.
    m_attrImages = loadImages({QStringLiteral("ATTR_LOCK.bmp"), QStringLiteral("ATTR_CLIP.bmp")});
    // Must come before the first Refresh, because the groups of the links tree are made from
    // m_linkTypes.
    LoadLinkTypes();
    m_attrsTab = new QWidget;
    m_linksTab = new QWidget;
    m_whs = new TZelPrjMgrWhsTab(nullptr, m_connection);
    tabs->addTab(m_attrsTab, QStringLiteral("Атрибуты"));
    tabs->addTab(m_linksTab, QStringLiteral("Связи"));
    tabs->addTab(m_whs, QStringLiteral("Склад"));
    buildAttrsTab(m_attrsTab);
    buildLinksTab(m_linksTab);
    tabs->setCurrentIndex(0);
    // Connected last on purpose: adding the first page to an empty tab widget already emits
    // currentChanged, which would start a refresh while the trees are half built.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { guarded(m_host->HostWidget(), [this] { m_host->RefreshDetails(); }); });
}

void TZelPrjMgrDetails::readWidths(TZelTreeList *tree, const QString &name)
{
    TZelConfigFile *c = config();
    if (!c)
        return;
    TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TZelHeaderColumnItem *column = columns.GetItem(i);
        // The width the column has now is the default for a missing setting. The key goes by
        // position, for example AttrsTree.Column[1].Width for the value column, so inserting a
        // column would shift the saved widths to its neighbours.
        column->SetWidth(c->ReadInteger(section, QStringLiteral("%1.Column[%2].Width").arg(name).arg(i), column->Width()));
    }
}

void TZelPrjMgrDetails::writeWidths(TZelTreeList *tree, const QString &name)
{
    TZelConfigFile *c = config();
    // The tree may still be null when the layout is saved before Build has run.
    if (!c || !tree)
        return;
    TZelHeaderColumns &columns = tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i)
        c->WriteInteger(section, QStringLiteral("%1.Column[%2].Width").arg(name).arg(i), columns.GetItem(i)->Width());
}

void TZelPrjMgrDetails::SaveLayout()
{
    // The width kept is the one of the attributes and links, not the warehouse's.
    fitRightWidth(false);
    writeWidths(m_attrs, QStringLiteral("AttrsTree"));
    writeWidths(m_links, QStringLiteral("LinksTree"));
}

void TZelPrjMgrDetails::buildAttrsTab(QWidget *tab)
{
    // The strip above the tree holds no buttons; the unit commands are in the popup menu.
    auto *strip = new TZelRibbonPanelToolBar(tab);
    m_attrs = new TZelTreeList(tab);
    m_attrs->setObjectName(QStringLiteral("AttrsTree"));
    AnchorControl(m_attrs, akTop, 0, strip, asrBottom);
    AnchorControl(m_attrs, akLeft, 0, tab, asrLeft);
    AnchorControl(m_attrs, akRight, 0, tab, asrRight);
    AnchorControl(m_attrs, akBottom, 0, tab, asrBottom);
    // Text and drawing handlers tell the columns apart by tag, 0 for the caption and 1 for the
    // value, while editing looks for the name ATTR_VALUE. A change to either has to be made in the
    // handlers as well.
    m_attrs->GetColumns().SetColumns({{QStringLiteral("Свойство"), QStringLiteral("ATTR_NAM"), 120, 0},
                                      {QStringLiteral("Значение"), QStringLiteral("ATTR_VALUE"), 120, 1}});
    // Has to follow SetColumns, since the saved widths are applied to columns that already exist.
    readWidths(m_attrs, QStringLiteral("AttrsTree"));
    m_attrs->SetRootColumnTag(0);
    m_attrs->Header().SetOptions(m_attrs->Header().Options() | hoFullWidth);
    m_attrs->SetOptions(tloVertLine);
    m_attrs->SetImages(&m_attrImages);
    m_attrMenu = new QMenu(m_attrs);
    connect(m_attrMenu, &QMenu::aboutToShow, this, [this] { BuildAttrMenu(); });
    m_attrs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_attrs, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The menu is built before popup because its content decides whether it appears at all;
        // aboutToShow then builds it once more.
        BuildAttrMenu();
        if (!m_attrMenu->isEmpty())
            m_attrMenu->popup(m_attrs->mapToGlobal(at));
    });
    // The handlers must be in place before the first node is added, as OnInitNodeData is what
    // gives a node its data record.
    initAttrEvents();
}

void TZelPrjMgrDetails::buildLinksTab(QWidget *tab)
{
    auto *bar = new TZelRibbonPanelToolBar(tab);
    QWidget *previous = nullptr;
    // The handler runs guarded, so a refusal thrown by a command such as DeleteLink ends up as a
    // message instead of leaving the slot.
    auto addButton = [&](const QString &action, void (TZelPrjMgrDetails::*handler)()) {
        QToolButton *button = AddToolButton(bar, QStringLiteral("24x24"), action, previous);
        button->setObjectName(action);
        connect(button, &QToolButton::clicked, this, [this, handler] { guarded(m_host->HostWidget(), [this, handler] { (this->*handler)(); }); });
        previous = button;
        return button;
    };
    m_goToButton = addButton(actGoTo, &TZelPrjMgrDetails::GoToLink);
    m_addLinkButton = addButton(actLinkAdd, &TZelPrjMgrDetails::AddLink);
    m_deleteLinkButton = addButton(actLinkDelete, &TZelPrjMgrDetails::DeleteLink);

    m_links = new TZelTreeList(tab);
    m_links->setObjectName(QStringLiteral("LinksTree"));
    AnchorControl(m_links, akTop, 0, bar, asrBottom);
    AnchorControl(m_links, akLeft, 0, tab, asrLeft);
    AnchorControl(m_links, akRight, 0, tab, asrRight);
    AnchorControl(m_links, akBottom, 0, tab, asrBottom);
    m_links->GetColumns().SetColumns({{QString(), QStringLiteral("LINK_NAM"), 120, 0}});
    readWidths(m_links, QStringLiteral("LinksTree"));
    m_links->SetRootColumnTag(0);
    m_links->Header().SetOptions(m_links->Header().Options() | hoFullWidth);
    m_links->SetOptions(tloVertLine);
    // The tree borrows the type pictures by pointer and does not own them. Without the kernel's
    // type list it simply has no pictures.
    if (OrvaRoot && OrvaRoot->GetTypes())
        m_links->SetImages(&OrvaRoot->GetTypes()->Images);

    // The positions 0, 1 and 2 are the image numbers that BuildLinksMenu passes for go to, add and
    // delete.
    m_linkMenuImages = loadImages(
        {QStringLiteral("Link_GoTo.bmp"), QStringLiteral("Link_Add.bmp"), QStringLiteral("Link_Delete.bmp")});
    m_linksMenu = new QMenu(m_links);
    connect(m_linksMenu, &QMenu::aboutToShow, this, [this] { BuildLinksMenu(); });
    m_links->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_links, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        BuildLinksMenu();
        if (!m_linksMenu->isEmpty())
            m_linksMenu->popup(m_links->mapToGlobal(at));
    });
    initLinkEvents();
}

// ---------------------------------------------------------------------------------------------
// Loading

void TZelPrjMgrDetails::LoadLinkTypes()
{
    using namespace ZelDB;
    // The two fixed groups have kinds 1 and 2 and no link id; every LINKS row adds one of kind 3.
    // The position in this list is also the position of the group in the tree, and Refresh relies
    // on that when it saves which groups are expanded.
    m_linkTypes.clear();
    m_linkTypes << TZelLinkItem{1, QString(), QStringLiteral("Входит в документ"), false, true}
                << TZelLinkItem{2, QString(), QStringLiteral("Входит в объект"), false, true};
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select * from %s order by %s", {LINKS.Name, LINKS.LINK_NAME}));
    q.Open();
    for (; !q.Eof(); q.Next())
        m_linkTypes << TZelLinkItem{3, q.FieldByName(p(LINKS.LINK_ID)).AsString(), q.FieldByName(p(LINKS.LINK_NAME)).AsString(),
                                    q.FieldByName(p(LINKS.IS_TWOWAY)).AsBoolean(), true};
    op.Commit();
}

// Holds nest, so every call with true needs one with false. Letting go does not refresh by itself;
// RefreshHeld does that afterwards.
void TZelPrjMgrDetails::HoldRefresh(bool hold)
{
    m_holdDepth += hold ? 1 : -1;
}

void TZelPrjMgrDetails::RefreshHeld()
{
    // While a hold remains, the first test ends the condition before exchange runs, so the pending
    // request is kept. After two holds and one release the depth is 1, and nothing is lost or run
    // yet.
    if (m_holdDepth > 0 || !std::exchange(m_refreshHeld, false))
        return;
    // Refresh would cancel an open editor and lose what the user has typed, so in that case it
    // waits for the edit to end.
    if (m_attrs && m_attrs->IsEditing())
        refreshAfterEdit();
    else
        Refresh();
}

// With an editor open only the flag is set, and OnBeforeDestroyEditor queues the run. Without one
// the run is queued here.
void TZelPrjMgrDetails::refreshAfterEdit()
{
    m_refreshAfterEdit = true;
    // Not inside the editor's own end: once it is over.
    if (!m_attrs->IsEditing())
        QTimer::singleShot(0, this, [this] { runRefreshAfterEdit(); });
}

// Several runs may be queued for one request. The first that gets through Refresh clears the flag,
// and those after it return at once.
void TZelPrjMgrDetails::runRefreshAfterEdit()
{
    // An editor opened again meanwhile asks once it closes.
    if (!m_refreshAfterEdit || !m_attrs || m_attrs->IsEditing())
        return;
    // The host keeps a failure of the guarded refresh, and the next call shows it, since no alert
    // is in progress here to report it.
    m_host->GuardedRefresh([this] { Refresh(); });
    m_host->ShowRefreshError();
}

// Does nothing before Build. During a hold it only records that a refresh was asked for, however
// many times that happens.
void TZelPrjMgrDetails::Refresh()
{
    if (!m_attrs || !m_links)
        return;
    if (m_holdDepth > 0) {
        m_refreshHeld = true;
        return;
    }
    // This run answers both kinds of postponed request, so both flags are dropped before the
    // loading starts.
    m_refreshHeld = m_refreshAfterEdit = false;
    {
        TZelUpdateScope attrsUpdate(*m_attrs);
        TZelUpdateScope linksUpdate(*m_links);
        // The editor has to go before Clear, because the node it belongs to is about to be freed.
        if (m_attrs->IsEditing())
            m_attrs->CancelEdit();
        m_attrs->Clear();
        m_whs->Clear();
        int index = 0;
        // Open and closed groups are remembered by position before the tree is emptied, and
        // LoadLinksTab applies them again. An empty tree skips the loop, so the states survive
        // visits to the other tabs.
        for (Node *root = m_links->GetFirstNode(); root && index < m_linkTypes.size(); root = m_links->GetNextSibling(root))
            m_linkTypes[index++].Expanded = root->Expanded();
        m_links->Clear();
    }
    // The tabs that are not in front stay empty; choosing one fires currentChanged, which comes
    // back here.
    QWidget *shown = m_tabs ? m_tabs->currentWidget() : nullptr;
    if (shown == m_attrsTab)
        LoadAttributes();
    else if (shown == m_linksTab)
        LoadLinksTab();
    else if (shown == m_whs)
        LoadWarehouseTab();
    // Comes after the loading because the width calculation looks at whether the warehouse list
    // now shows a scroll bar.
    fitRightWidth(shown == m_whs);
}

void TZelPrjMgrDetails::fitRightWidth(bool warehouse)
{
    // The warehouse figures need far more room than the attributes and links: while that tab is
    // shown the right side widens to show all its columns (the list keeps a quarter of the
    // width), and it gives the room back when another tab is chosen.
    auto *splitter = m_tabs ? qobject_cast<QSplitter *>(m_tabs->parentWidget()) : nullptr;
    // Acts only when the tabs are the right half of a splitter with two parts; in any other layout
    // the widths are left alone.
    if (!splitter || splitter->count() != 2 || splitter->widget(1) != m_tabs)
        return;
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (warehouse) {
        // The frame is the part of the tab's width that the columns cannot use. A scroll bar that
        // is hidden now gets its room added in advance, so that its appearance later does not
        // cover a column.
        const int frame = m_tabs->width() - m_whs->WhsTree->viewport()->width()
                          + (m_whs->WhsTree->verticalScrollBar()->isVisible()
                                 ? 0
                                 : m_whs->WhsTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        // The cap leaves the list a quarter of the width. With a total of 1200, columns of 1000
        // and a frame of 40, the wish is 1040, the limit 900, and the list keeps 300.
        const int wanted = std::min(m_whs->ColumnsWidth() + frame, total * 3 / 4);
        if (wanted <= sizes.value(1))
            return;
        // Remembered at the first widening only; a repeated refresh would otherwise save the
        // widened size as the one to return to. The value -1 means that nothing has been widened.
        if (m_narrowWidth < 0)
            m_narrowWidth = sizes.value(1);
        splitter->setSizes({total - wanted, wanted});
    } else if (m_narrowWidth >= 0) {
        // The old width is restored within the present total, so if the window grew meanwhile, the
        // list gets the gain. With a total of 1400 and a kept width of 350 the sizes become 1050
        // and 350.
        splitter->setSizes({total - m_narrowWidth, m_narrowWidth});
        m_narrowWidth = -1;
    }
}

void TZelPrjMgrDetails::LoadAttributes()
{
    using namespace ZelDB;
    TZelUpdateScope update(*m_attrs);
    // AddObjectUnit calls this method directly, without the clearing that Refresh does.
    if (m_attrs->GetCount() > 0)
        m_attrs->Clear();
    const std::optional<TZelItemRef> current = currentItem();
    if (current && (current->Kind == TZelItemKind::Object || current->Kind == TZelItemKind::Document)) {
        const TZelOrvaProjectItem *parent = nullptr;
        // The parent stays null for a root row of the list, and the query for link attributes is
        // then skipped.
        if (TZelProjectNode *focused = m_host->FocusedListNode())
            if (auto *up = dynamic_cast<TZelProjectNode *>(focused->parent()))
                parent = &up->Item;
        auto addRow = [this](Node *group, const QString &rowKey, const QString &caption, const QString &value) {
            Node *node = group ? m_attrs->AddChildNode(group) : m_attrs->AddNode();
            *AttrData(node) = {rowKey, caption, value};
            return node;
        };
        // The three groups are added even if they stay empty. Units must come last, because
        // FocusUnitRow searches backwards from the end of the tree.
        Node *attrs = addRow(nullptr, groupAttr, QStringLiteral("Атрибуты"), QString());
        Node *linkAttrs = addRow(nullptr, groupAttrLink, QStringLiteral("Атрибуты связи"), QString());
        Node *units = addRow(nullptr, groupUnits, QStringLiteral("Единицы измерения"), QString());
        for (Node *group : {attrs, linkAttrs, units})
            group->SetExpanded(true);

        TZelDbOperation op(connection(), TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        // Expects the columns in the order key, value, caption. The attribute and listing
        // statements both select them that way, so their order must not change alone.
        auto readRows = [&](Node *group) {
            q.Open();
            for (; !q.Eof(); q.Next())
                addRow(group, q.Fields(0).AsString(), q.Fields(2).AsString(), q.Fields(1).AsString());
            q.Close();
        };
        // The type's attributes, each with the item's value or empty.
        const char *attrTemplate = "select t1.%s, t3.%s, t2.%s from %s t1 inner join %s t2 on (t2.%s = t1.%s) "
                                   "left join %s t3 on (t3.%s = t1.%s and t3.%s = :%s and t3.%s = t1.%s) "
                                   "where t1.%s = :%s order by t1.%s";
        // Objects and documents share one template, filled with the names of their own tables. The
        // left join keeps attributes without a stored row, and those appear with an empty value.
        if (current->Kind == TZelItemKind::Object) {
            q.SetSQL(ZelSql(attrTemplate, {OBJ_TYPES_ATTRS.ATTR_ID, OBJ_ATTRS.ATTR_VALUE, ATTRS.ATTR_NAME, OBJ_TYPES_ATTRS.Name,
                                           ATTRS.Name, ATTRS.ATTR_ID, OBJ_TYPES_ATTRS.ATTR_ID, OBJ_ATTRS.Name, OBJ_ATTRS.OT_ID,
                                           OBJ_TYPES_ATTRS.OT_ID, OBJ_ATTRS.OBJ_UK, OBJ_ATTRS.OBJ_UK, OBJ_ATTRS.ATTR_ID,
                                           OBJ_TYPES_ATTRS.ATTR_ID, OBJ_TYPES_ATTRS.OT_ID, OBJ_TYPES_ATTRS.OT_ID,
                                           OBJ_TYPES_ATTRS.ORDER_}));
            // The parameters were named after columns of OBJ_ATTRS and OBJ_TYPES_ATTRS, so binding
            // them by the names in OBJ relies on these columns being spelled alike.
            q.ParamByName(p(OBJ.OBJ_UK)).SetAsLargeInt(current->Key);
            q.ParamByName(p(OBJ.OT_ID)).SetAsString(current->TypeId);
        } else {
            q.SetSQL(ZelSql(attrTemplate, {DOC_TYPES_ATTRS.ATTR_ID, DOC_ATTRS.ATTR_VALUE, ATTRS.ATTR_NAME, DOC_TYPES_ATTRS.Name,
                                           ATTRS.Name, ATTRS.ATTR_ID, DOC_TYPES_ATTRS.ATTR_ID, DOC_ATTRS.Name, DOC_ATTRS.DT_ID,
                                           DOC_TYPES_ATTRS.DT_ID, DOC_ATTRS.DOC_UK, DOC_ATTRS.DOC_UK, DOC_ATTRS.ATTR_ID,
                                           DOC_TYPES_ATTRS.ATTR_ID, DOC_TYPES_ATTRS.DT_ID, DOC_TYPES_ATTRS.DT_ID,
                                           DOC_TYPES_ATTRS.ORDER_}));
            q.ParamByName(p(DOC.DOC_UK)).SetAsLargeInt(current->Key);
            q.ParamByName(p(DOC.DT_ID)).SetAsString(current->TypeId);
        }
        readRows(attrs);

        // The attributes of the listing that joins the item to its parent row.
        if (parent) {
            const char *listed = "select ra.%s, ra.%s, a.%s from %s o inner join %s ra on (ra.%s = o.%s and ra.%s = o.%s "
                                 "and ra.%s = o.%s) inner join %s a on (a.%s = ra.%s) where ((o.%s = :%s) and (o.%s = :%s) "
                                 "and (o.%s=:%s) and (o.%s = :%s) and (o.%s = :%s)) order by a.%s";
            const auto &ra = DOC_RECS_ATTRS;
            bool run = true;
            // The document lists the object: the parent gives the owner's key and type, and the
            // current item gives the listed side.
            if (current->Kind == TZelItemKind::Object && parent->Kind == TZelItemKind::Document) {
                const auto &o = DOC_RECS_ITEMS_OBJ;
                q.SetSQL(ZelSql(listed, {ra.ATTR_ID, ra.ATTR_VALUE, ATTRS.ATTR_NAME, o.Name, ra.Name, ra.DOC_UK, o.DOC_UK, ra.DT_ID,
                                         o.DT_ID, ra.REC_ID, o.REC_ID, ATTRS.Name, ATTRS.ATTR_ID, ra.ATTR_ID, o.DOC_UK, o.DOC_UK,
                                         o.DT_ID, o.DT_ID, o.REC_ID, o.REC_ID, o.OBJ_UK, o.OBJ_UK, o.OT_ID, o.OT_ID,
                                         ATTRS.ATTR_NAME}));
                q.ParamByName(p(o.DOC_UK)).SetAsLargeInt(parent->Key);
                q.ParamByName(p(o.DT_ID)).SetAsString(parent->TypeId);
                // The record number of the focused row picks that very record when the document
                // lists the object more than once.
                q.ParamByName(p(o.REC_ID)).SetAsInteger(m_host->FocusedListNode()->Item.RecId);
                q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(current->Key);
                q.ParamByName(p(o.OT_ID)).SetAsString(current->TypeId);
            } else if (current->Kind == TZelItemKind::Document && parent->Kind == TZelItemKind::Document) {
                // Here both sides are documents. The parent fills DOC_UK and DT_ID, and the
                // current item fills the columns ending in _SUB.
                const auto &o = DOC_RECS_ITEMS_DOC;
                q.SetSQL(ZelSql(listed, {ra.ATTR_ID, ra.ATTR_VALUE, ATTRS.ATTR_NAME, o.Name, ra.Name, ra.DOC_UK, o.DOC_UK, ra.DT_ID,
                                         o.DT_ID, ra.REC_ID, o.REC_ID, ATTRS.Name, ATTRS.ATTR_ID, ra.ATTR_ID, o.DOC_UK, o.DOC_UK,
                                         o.DT_ID, o.DT_ID, o.REC_ID, o.REC_ID, o.DOC_UK_SUB, o.DOC_UK_SUB, o.DT_ID_SUB,
                                         o.DT_ID_SUB, ATTRS.ATTR_NAME}));
                q.ParamByName(p(o.DOC_UK)).SetAsLargeInt(parent->Key);
                q.ParamByName(p(o.DT_ID)).SetAsString(parent->TypeId);
                q.ParamByName(p(o.REC_ID)).SetAsInteger(m_host->FocusedListNode()->Item.RecId);
                q.ParamByName(p(o.DOC_UK_SUB)).SetAsLargeInt(current->Key);
                q.ParamByName(p(o.DT_ID_SUB)).SetAsString(current->TypeId);
            } else if (current->Kind == TZelItemKind::Document && parent->Kind == TZelItemKind::Object) {
                // The roles are reversed: the current document owns the listing and the parent
                // object is the listed item. The record number is not a parameter but must be
                // below zero, so REC_ID has one name fewer in the list than in the two statements
                // above.
                const auto &o = DOC_RECS_ITEMS_OBJ;
                q.SetSQL(ZelSql("select ra.%s, ra.%s, a.%s from %s o inner join %s ra on (ra.%s = o.%s and ra.%s = o.%s "
                                "and ra.%s = o.%s) inner join %s a on (a.%s = ra.%s) where ((o.%s = :%s) and (o.%s = :%s) "
                                "and (o.%s<0) and (o.%s = :%s) and (o.%s = :%s)) order by a.%s",
                                {ra.ATTR_ID, ra.ATTR_VALUE, ATTRS.ATTR_NAME, o.Name, ra.Name, ra.DOC_UK, o.DOC_UK, ra.DT_ID,
                                 o.DT_ID, ra.REC_ID, o.REC_ID, ATTRS.Name, ATTRS.ATTR_ID, ra.ATTR_ID, o.DOC_UK, o.DOC_UK,
                                 o.DT_ID, o.DT_ID, o.REC_ID, o.OBJ_UK, o.OBJ_UK, o.OT_ID, o.OT_ID, ATTRS.ATTR_NAME}));
                q.ParamByName(p(o.DOC_UK)).SetAsLargeInt(current->Key);
                q.ParamByName(p(o.DT_ID)).SetAsString(current->TypeId);
                q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(parent->Key);
                q.ParamByName(p(o.OT_ID)).SetAsString(parent->TypeId);
            } else {
                run = false; // an object under an object has no listing
            }
            if (run)
                readRows(linkAttrs);
        }

        // An object's further units with their ratios.
        if (current->Kind == TZelItemKind::Object) {
            const auto &o = OBJ_OKEI;
            const auto &r = REF_OKEI;
            // The ratio has to stay the first column, as ratioText reads Fields(0).
            q.SetSQL(ZelSql("select o.%s, r.%s, r.%s from %s o inner join %s r on (r.%s = o.%s) "
                            "where (o.%s = :%s and o.%s = :%s) order by r.%s",
                            {o.OKEI_RATIO, r.OKEI_ID, r.OKEI_CODE, o.Name, r.Name, r.OKEI_ID, o.OKEI_ID, o.OBJ_UK, o.OBJ_UK,
                             o.OT_ID, o.OT_ID, r.OKEI_ID}));
            q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(current->Key);
            q.ParamByName(p(o.OT_ID)).SetAsString(current->TypeId);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                // The id becomes the row's key, which editing, deleting and FocusUnitRow use
                // later; the caption is for display. An id X with code 166 is shown as "X (166)".
                const QString okeiId = q.Fields(1).AsString();
                // Formatted here with the full stop; the process-wide number format is left alone.
                addRow(units, okeiId, QStringLiteral("%1 (%2)").arg(okeiId).arg(q.Fields(2).AsInteger()), ratioText(q));
            }
            q.Close();
        }
        op.Commit();
    }
    // Stands outside the condition: without a suitable item the tree is empty and the call has no
    // effect.
    focusFirstRow(m_attrs);
}

void TZelPrjMgrDetails::LoadLinksTab()
{
    const std::optional<TZelItemRef> current = currentItem();
    if (!current)
        return;
    QList<Node *> groups;
    {
        TZelUpdateScope update(*m_links);
        // One root row is made for each link type, in the order of m_linkTypes, before any links
        // are read. Each row carries the kind and link id that LoadLinks needs.
        for (const TZelLinkItem &type : m_linkTypes) {
            Node *group = m_links->AddNode();
            TZelOrvaLinkItem *d = LinkData(group);
            d->GroupKind = type.Kind;
            d->ItemName = type.LinkName;
            d->LinkId = type.LinkId;
            group->SetExpanded(type.Expanded);
            groups << group;
        }
    }
    // The groups are filled from the last to the first. They already stand in their final order,
    // so this does not affect where they appear.
    for (int i = int(groups.size()) - 1; i >= 0; --i)
        LoadLinks(groups[i]);
}

void TZelPrjMgrDetails::LoadLinks(Node *group)
{
    using namespace ZelDB;
    // Only a group row can be filled; a link row or null is ignored.
    if (!group || group->GetLevel() != 0 || !LinkData(group))
        return;
    TZelUpdateScope update(*m_links);
    // The old links go first, so a group can be loaded again without doubling its rows. With no
    // current item it is left empty.
    group->DeleteChildren();
    const std::optional<TZelItemRef> current = currentItem();
    if (!current)
        return;
    const TZelOrvaLinkItem groupData = *LinkData(group);
    // The aliases UK, TYPE_ID, ID and NAME_ give all five sources the same column names, so a
    // single loop can read any of them. The second form takes the link id as a further argument.
    const char *one = "select %s UK, %s TYPE_ID, %s ID, %s NAME_, %s from %s(:%s) order by %s, %s";
    const char *two = "select %s UK, %s TYPE_ID, %s ID, %s NAME_, %s from %s(:%s,:%s) order by %s, %s";
    QString sql;
    QString keyParam;
    bool withLink = false;
    TZelItemKind itemKind = TZelItemKind::None;
    // The current item's kind and the group's kind together choose the source. Kind 1 lists owning
    // documents, kind 2 owning objects and kind 3 linked items of the same kind. An object has no
    // source for kind 2, so the statement stays empty and so does that group.
    if (current->Kind == TZelItemKind::Object && groupData.GroupKind == 1) {
        const auto &s = GET_OBJ_OWNER_DOC;
        sql = ZelSql(one, {s.DOC_UK, s.DT_ID, s.DOC_ID, s.DOC_NAME, s.IS_DELETED, s.Name, s.OBJ_UK_IN, s.DOC_ID, s.DOC_NAME});
        keyParam = p(s.OBJ_UK_IN);
        itemKind = TZelItemKind::Document;
    } else if (current->Kind == TZelItemKind::Object && groupData.GroupKind == 3) {
        const auto &s = GET_OBJ_LINKS;
        sql = ZelSql(two, {s.OBJ_UK, s.OT_ID, s.OBJ_ID, s.OBJ_NAME, s.IS_DELETED, s.Name, s.OBJ_UK_IN, s.LINK_ID, s.OBJ_ID,
                           s.OBJ_NAME});
        keyParam = p(s.OBJ_UK_IN);
        withLink = true;
        itemKind = TZelItemKind::Object;
    } else if (current->Kind == TZelItemKind::Document && groupData.GroupKind == 1) {
        const auto &s = GET_DOC_OWNER_DOC;
        sql = ZelSql(one, {s.DOC_UK, s.DT_ID, s.DOC_ID, s.DOC_NAME, s.IS_DELETED, s.Name, s.DOC_UK_IN, s.DOC_ID, s.DOC_NAME});
        keyParam = p(s.DOC_UK_IN);
        itemKind = TZelItemKind::Document;
    } else if (current->Kind == TZelItemKind::Document && groupData.GroupKind == 2) {
        const auto &s = GET_DOC_OWNER_OBJ;
        sql = ZelSql(one, {s.OBJ_UK, s.OT_ID, s.OBJ_ID, s.OBJ_NAME, s.IS_DELETED, s.Name, s.DOC_UK_IN, s.OBJ_ID, s.OBJ_NAME});
        keyParam = p(s.DOC_UK_IN);
        itemKind = TZelItemKind::Object;
    } else if (current->Kind == TZelItemKind::Document && groupData.GroupKind == 3) {
        const auto &s = GET_DOC_LINKS;
        sql = ZelSql(two, {s.DOC_UK, s.DT_ID, s.DOC_ID, s.DOC_NAME, s.IS_DELETED, s.Name, s.DOC_UK_IN, s.LINK_ID, s.DOC_ID,
                           s.DOC_NAME});
        keyParam = p(s.DOC_UK_IN);
        withLink = true;
        itemKind = TZelItemKind::Document;
    }
    if (!sql.isEmpty()) {
        TZelDbOperation op(connection(), TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        q.SetSQL(sql);
        q.ParamByName(keyParam).SetAsLargeInt(current->Key);
        // The statement names this parameter after the LINK_ID constant of its source, so the
        // literal has to match that spelling.
        if (withLink)
            q.ParamByName(QStringLiteral("LINK_ID")).SetAsString(groupData.LinkId);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            Node *node = m_links->AddChildNode(group);
            TZelOrvaLinkItem *d = LinkData(node);
            d->GroupKind = groupData.GroupKind;
            d->Item.Kind = itemKind;
            d->Item.Key = q.FieldByName(QStringLiteral("UK")).AsLargeInt();
            d->Item.TypeId = q.FieldByName(QStringLiteral("TYPE_ID")).AsString();
            d->ItemId = q.FieldByName(QStringLiteral("ID")).AsString();
            d->ItemName = q.FieldByName(QStringLiteral("NAME_")).AsString();
            // Copied down from the group so that DeleteLink can take everything it needs from the
            // row itself.
            d->LinkId = groupData.LinkId;
        }
        q.Close();
        op.Commit();
    }
    focusFirstRow(m_links);
}

void TZelPrjMgrDetails::LoadWarehouseTab()
{
    const std::optional<TZelItemRef> current = currentItem();
    // Without a current item the tab keeps the empty state that Refresh gave it.
    if (current)
        m_whs->LoadItem(*current);
}

// ---------------------------------------------------------------------------------------------
// The attributes tree

bool TZelPrjMgrDetails::attrEditable(const Node *node) const
{
    const std::optional<TZelItemRef> current = currentItem();
    return current && attrEditable(node, *current);
}

// Group rows and link attributes cannot be edited. An attribute needs the right for its kind, type
// and key, and is refused when no rights list is available. A unit's ratio needs an object and the
// same permission as adding a unit.
bool TZelPrjMgrDetails::attrEditable(const Node *node, const TZelItemRef &item) const
{
    if (!node || !node->Parent())
        return false;
    // The cast is needed because GroupOf takes a non-const node; it only climbs to the parents and
    // changes nothing.
    const TZelOrvaAttrItem *group = AttrData(GroupOf(const_cast<Node *>(node)));
    if (!group)
        return false;
    if (group->AttrKey == groupAttr) {
        TZelOrvaAttrsRights *rights = OrvaRoot ? OrvaRoot->GetAttrsRights() : nullptr;
        return rights && rights->HasRight(item.Kind, item.TypeId, AttrData(node)->AttrKey);
    }
    if (group->AttrKey == groupUnits)
        return item.Kind == TZelItemKind::Object && TZelOrva::IsActionAllowed(actOkeiAdd);
    return false;
}

// Offers an editor on the value column alone. The custom type leads to the combo box made in
// OnCreateCellEditor, and the plain type to a text field.
TZelEditType TZelPrjMgrDetails::attrEditType(Node *node, TZelHeaderColumnItem *column) const
{
    if (!column || column->Name() != QLatin1String("ATTR_VALUE") || !attrEditable(node))
        return edtpNone;
    if (AttrData(GroupOf(node))->AttrKey == groupAttr) {
        TZelOrvaAttrs *attrs = OrvaRoot ? OrvaRoot->GetAttrs() : nullptr;
        // A value list is chosen from, never typed.
        if (attrs && attrs->HasValues(AttrData(node)->AttrKey))
            return edtpCustom;
    }
    return edtpEdit;
}

void TZelPrjMgrDetails::storeAttrValue(Node *node, TZelHeaderColumnItem *column, const QString &text)
{
    if (!column || column->Name() != QLatin1String("ATTR_VALUE") || !node || !node->Parent())
        return;
    TZelOrvaAttrItem *d = AttrData(node);
    const TZelOrvaAttrItem *group = AttrData(GroupOf(node));
    // While an editor is open, the item noted when it opened takes precedence over the current
    // one. An alert may have moved the focus since, and the text must not be stored for another
    // item.
    const std::optional<TShownItem> item = m_attrs->IsEditing() && m_editItem ? m_editItem : shownItem();
    // The text in the row is also what storeIfUnchanged compares with the database. An edit that
    // ends with the same text writes nothing.
    if (!d || !group || !item || text == d->AttrValue)
        return;
    // The editor only opens with the right; the store checks it again, being the command.
    if (!attrEditable(node, item->Item))
        return;
    // Starts as true so that a group which stores nothing does not raise the message about a
    // changed row.
    bool unchanged = true;
    if (group->AttrKey == groupAttr) {
        if (item->Item.Kind != TZelItemKind::Object && item->Item.Kind != TZelItemKind::Document)
            return;
        // The copy goes in as the wanted value and comes back as the database stored it, and that
        // is what the row then shows.
        QString value = text;
        unchanged = storeIfUnchanged(*item, false, d->AttrKey, d->AttrValue, value);
        if (unchanged)
            d->AttrValue = value;
    } else if (group->AttrKey == groupUnits && item->Item.Kind == TZelItemKind::Object) {
        // A character outside ASCII is no digit nor separator of a number.
        QString ratio = Trim(text);
        // A text that is not a number ends the edit without a message, and the row keeps its old
        // ratio.
        if (std::any_of(ratio.cbegin(), ratio.cend(), [](QChar c) { return c.unicode() > 0x7F; }) || !NormalizeNumber(ratio))
            return;
        unchanged = storeIfUnchanged(*item, true, d->AttrKey, d->AttrValue, ratio);
        if (unchanged && !ratio.isEmpty())
            d->AttrValue = ratio;
    }
    if (!unchanged) {
        // The rows show what is stored now once the editor is gone.
        refreshAfterEdit();
        throw TZelException(ZelPrjMgrRowChangedText());
    }
}

bool TZelPrjMgrDetails::storeIfUnchanged(const TShownItem &shown, bool unit, const QString &rowId, const QString &seen,
                                         QString &value) const
{
    using namespace ZelDB;
    // The table of the value with its columns.
    struct TRows
    {
        const char *Name, *Key, *Type, *Id, *Value;
    };
    const TZelItemRef &item = shown.Item;
    // Picking the names once lets the statements below serve unit ratios, object attributes and
    // document attributes alike.
    const TRows t = unit ? TRows{OBJ_OKEI.Name, OBJ_OKEI.OBJ_UK, OBJ_OKEI.OT_ID, OBJ_OKEI.OKEI_ID, OBJ_OKEI.OKEI_RATIO}
                    : item.Kind == TZelItemKind::Object
                        ? TRows{OBJ_ATTRS.Name, OBJ_ATTRS.OBJ_UK, OBJ_ATTRS.OT_ID, OBJ_ATTRS.ATTR_ID, OBJ_ATTRS.ATTR_VALUE}
                        : TRows{DOC_ATTRS.Name, DOC_ATTRS.DOC_UK, DOC_ATTRS.DT_ID, DOC_ATTRS.ATTR_ID, DOC_ATTRS.ATTR_VALUE};
    // A value as its row shows it.
    auto shownValue = [unit](TZelQuery &q) { return unit ? ratioText(q) : q.Fields(0).AsString(); };
    // The item's row is held first: while the value is written it can neither go into the bin
    // nor away; a row another user adds meanwhile makes the insert fail.
    return writeToShownItem(shown, [&](TZelQuery &q) {
        // Binds the two parameters that every statement below has in common; the type and the
        // value are bound separately where they occur.
        auto bindRow = [&] {
            q.ParamByName(p(t.Key)).SetAsLargeInt(item.Key);
            q.ParamByName(p(t.Id)).SetAsString(rowId);
        };
        // Held from here to the commit: no other transaction changes the row in between.
        q.SetSQL(ZelSql("select %s from %s where ((%s = :%s) and (%s = :%s)) with lock", {t.Value, t.Name, t.Key, t.Key, t.Id, t.Id}));
        bindRow();
        q.Open();
        const bool present = !q.Eof();
        // A missing row counts as an empty text, which is how the attribute was displayed. If the
        // user saw nothing and another user has since stored 5, then "5" differs from "" and the
        // change is refused.
        const QString stored = present ? shownValue(q) : QString();
        q.Close();
        // A unit is a row of its own: gone, it was removed.
        if (stored != seen || (unit && !present))
            return false;
        // An attribute with no value has no row, so clearing the text deletes the row instead of
        // storing an empty one. If there was none to begin with, the delete finds nothing and
        // still counts as done.
        if (value.isEmpty()) {
            q.SetSQL(ZelSql("delete from %s where ((%s = :%s) and (%s = :%s))", {t.Name, t.Key, t.Key, t.Id, t.Id}));
            bindRow();
            q.ExecSQL();
            return true;
        }
        if (present)
            q.SetSQL(ZelSql("update %s set %s = :%s where ((%s = :%s) and (%s = :%s)) returning %s",
                            {t.Name, t.Value, t.Value, t.Key, t.Key, t.Id, t.Id, t.Value}));
        else
            q.SetSQL(ZelSql("insert into %s (%s, %s, %s, %s) values (:%s, :%s, :%s, :%s) returning %s",
                            {t.Name, t.Key, t.Type, t.Id, t.Value, t.Key, t.Type, t.Id, t.Value, t.Value}));
        bindRow();
        // Only the insert has a type parameter; the update finds its row by key and id.
        if (!present)
            q.ParamByName(p(t.Type)).SetAsString(item.TypeId);
        q.ParamByName(p(t.Value)).SetAsString(value);
        // Opened and not merely executed, because the returning clause hands back the stored
        // value, which may be formatted differently from the text that was sent.
        q.Open();
        if (!q.Eof())
            value = shownValue(q);
        q.Close();
        return true;
    });
}

void TZelPrjMgrDetails::initAttrEvents()
{
    TZelTreeList *tree = m_attrs;
    // Each node owns its record: this handler creates it and OnFreeNodeData deletes it, so a
    // pointer from AttrData is valid only as long as the node.
    tree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = new TZelOrvaAttrItem; };
    tree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) {
        delete AttrData(node);
        node->Data = nullptr;
    };
    tree->OnGetText = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QString &text) {
        const TZelOrvaAttrItem *d = AttrData(node);
        if (!d || !column)
            return;
        if (column->Tag() == 0)
            text = d->AttrCaption;
        else if (column->Tag() == 1)
            text = d->AttrValue;
    };
    tree->OnBeforeCellDraw = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QPainter *canvas,
                                    TZelTLCellParam &param) {
        param.Alignment = TZelAlignment::Left;
        const TZelOrvaAttrItem *d = AttrData(node);
        if (!d || !column)
            return;
        // Only the caption of a group row gets the heading font; group rows need no further
        // treatment.
        if (!node->Parent()) {
            if (column->Tag() == 0)
                canvas->setFont(boldUnderlined(canvas->font()));
            return;
        }
        if (AttrData(GroupOf(node))->AttrKey != groupUnits)
            return;
        // The object's own unit, as its list row shows it, is no further unit.
        const std::optional<TZelItemRef> current = currentItem();
        const TZelProjectNode *item = m_host->FocusedListNode();
        if (item && current && current->Kind == TZelItemKind::Object && item->Item.Kind == TZelItemKind::Object
            && item->Item.UnitOrTypeName == d->AttrKey) {
            canvas->setPen(ZelColorToQColor(0x0000FF));
            QFont font = canvas->font();
            font.setStrikeOut(true);
            canvas->setFont(font);
        }
    };
    tree->OnGetEditType = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, TZelEditType &type) {
        type = attrEditType(node, column);
    };
    // Takes the snapshot that storeAttrValue will write to. With no current item the editor is not
    // allowed to open.
    tree->OnBeforeCreateEditor = [this](TZelCustomTreeList *, Node *, TZelHeaderColumnItem *, bool &accept) {
        m_editItem = shownItem();
        accept = m_editItem.has_value();
    };
    // The edit is over, so the snapshot is dropped. A refresh put off meanwhile is queued instead
    // of called, because it would clear the nodes while the editor is still being taken down.
    tree->OnBeforeDestroyEditor = [this](TZelCustomTreeList *, Node *, TZelHeaderColumnItem *) {
        m_editItem.reset();
        if (m_refreshAfterEdit)
            QTimer::singleShot(0, this, [this] { runRefreshAfterEdit(); });
    };
    // Called for cells of the custom type. It leaves the editor null for anything but a value cell
    // below a group.
    tree->OnCreateCellEditor = [this](TZelCustomTreeList *t, Node *node, TZelHeaderColumnItem *column, QObject *&editor) {
        editor = nullptr;
        if (!node || !node->Parent() || !column || column->Name() != QLatin1String("ATTR_VALUE"))
            return;
        QStringList values;
        if (OrvaRoot && OrvaRoot->GetAttrs())
            OrvaRoot->GetAttrs()->GetValues(AttrData(node)->AttrKey, values);
        auto *combo = new QComboBox(t->viewport());
        combo->setEditable(false);
        combo->addItems(values);
        // A choice ends the edit once the combo's own signal is over.
        connect(combo, &QComboBox::activated, t, [t] {
            QTimer::singleShot(0, t, [t] { ZelRunGuarded(t, [t] { t->EndEdit(); }); });
        });
        combo->show();
        combo->setFocus();
        editor = combo;
    };
    // Works together with OnSetCellEditorText, which leaves the starting text in the property
    // "original".
    tree->OnGetCellEditorText = [](TZelCustomTreeList *, Node *, TZelHeaderColumnItem *, QObject *editor, QString &text) {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo)
            return;
        // Nothing chosen (a stored value outside the list) keeps the value: no empty text,
        // which would delete it.
        text = combo->currentIndex() >= 0 ? combo->currentText() : combo->property("original").toString();
    };
    // A stored value that is not in the list gives findText -1 and nothing is selected. The getter
    // then returns the original text, storeAttrValue finds it equal to the row's value, and
    // nothing is written.
    tree->OnSetCellEditorText = [](TZelCustomTreeList *, Node *, TZelHeaderColumnItem *, QObject *editor, const QString &text) {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setProperty("original", text);
            combo->setCurrentIndex(combo->findText(text));
        }
    };
    // Hidden at once, because the deferred deletion happens only when control is back in the event
    // loop.
    tree->OnDestroyCellEditor = [](TZelCustomTreeList *, Node *, TZelHeaderColumnItem *, QObject *&editor) {
        if (auto *control = qobject_cast<QWidget *>(editor))
            control->hide();
        if (editor)
            editor->deleteLater(); // it may be inside its own signal
        editor = nullptr;
    };
    tree->OnSetText = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, const QString &text) {
        // A refused value leaves the row as it was; the reason is shown once here.
        try {
            storeAttrValue(node, column, text);
        } catch (const std::exception &e) {
            ZelShowError(m_host->HostWidget(), ZelAppCaption(), QString::fromUtf8(e.what()));
        }
    };
    tree->OnGetImageIndex = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, int &index) {
        if (!column || column->Tag() != 0 || !node || !node->Parent())
            return;
        const QString &group = AttrData(GroupOf(node))->AttrKey;
        // Shows the clip for an attribute the user may edit and the lock for the others. Link
        // attributes have the lock throughout and units the clip.
        if (group == groupAttr)
            index = attrEditable(node) ? 1 : 0;
        else if (group == groupAttrLink)
            index = 0;
        else if (group == groupUnits)
            index = 1;
    };
}

// The menu has entries only when the focus is in the units group of an object. In all other cases
// it stays empty, and the context menu handler does not open it.
void TZelPrjMgrDetails::BuildAttrMenu()
{
    m_attrMenu->clear();
    const std::optional<TZelItemRef> current = currentItem();
    Node *group = GroupOf(m_attrs->FocusedNode());
    if (!current || current->Kind != TZelItemKind::Object || !group || AttrData(group)->AttrKey != groupUnits)
        return;
    auto add = [this](const QString &name, void (TZelPrjMgrDetails::*handler)()) {
        // An action that is not registered gets no entry, while one that is registered but not
        // permitted appears disabled.
        QAction *registered = FindAction(name);
        if (!registered)
            return;
        QAction *item = m_attrMenu->addAction(registered->text());
        item->setObjectName(name);
        item->setEnabled(TZelOrva::IsActionAllowed(name));
        connect(item, &QAction::triggered, this, [this, handler] { guarded(m_host->HostWidget(), [this, handler] { (this->*handler)(); }); });
    };
    add(actOkeiAdd, &TZelPrjMgrDetails::AddObjectUnit);
    add(actOkeiDelete, &TZelPrjMgrDetails::DeleteObjectUnit);
}

void TZelPrjMgrDetails::AddObjectUnit()
{
    using namespace ZelDB;
    if (!TZelOrva::IsActionAllowed(actOkeiAdd))
        return;
    // Taken before the chooser: an alert while it is open may move the focus.
    const std::optional<TShownItem> current = shownItem();
    // Any row of the units group will do, its heading included, so a unit can be added even when
    // the group is still empty.
    Node *group = GroupOf(m_attrs->FocusedNode());
    if (!current || current->Item.Kind != TZelItemKind::Object || !group || AttrData(group)->AttrKey != groupUnits)
        return;
    QString okeiId;
    {
        // The block destroys the chooser before the writing begins. Cancelling, or a list that
        // could not be loaded, ends the command without a change.
        std::unique_ptr<TZelRefOkeiForm> form(TZelRibbonForm::Create<TZelRefOkeiForm>(m_host->HostWidget()));
        if (!form->LoadUnits() || form->ShowModal() != mrOk)
            return;
        okeiId = form->GetSelectedId();
    }
    if (okeiId.isEmpty())
        return;
    const auto &o = OBJ_OKEI;
    bool inserted = false;
    // A unit the object already has is not an error: nothing is inserted, the work still returns
    // true, and the existing row is just focused.
    const bool written = writeToShownItem(*current, [&](TZelQuery &q) {
        auto bind = [&] {
            q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(current->Item.Key);
            q.ParamByName(p(o.OT_ID)).SetAsString(current->Item.TypeId);
            q.ParamByName(p(o.OKEI_ID)).SetAsString(okeiId);
        };
        q.SetSQL(ZelSql("select %s from %s where ((%s = :%s) and (%s = :%s) and (%s = :%s))",
                        {o.OKEI_RATIO, o.Name, o.OBJ_UK, o.OBJ_UK, o.OT_ID, o.OT_ID, o.OKEI_ID, o.OKEI_ID}));
        bind();
        q.Open();
        const bool present = !q.Eof();
        q.Close();
        if (!present) {
            // The insert names no ratio, so the column takes the database's default, and the user
            // can edit it afterwards.
            q.SetSQL(ZelSql("INSERT INTO %s (%s, %s, %s) VALUES (:%s, :%s, :%s)",
                            {o.Name, o.OBJ_UK, o.OT_ID, o.OKEI_ID, o.OBJ_UK, o.OT_ID, o.OKEI_ID}));
            bind();
            q.ExecSQL();
            inserted = true;
        }
        return true;
    });
    if (!written)
        refuseChange();
    // A new unit needs a full reading to get its ratio and its place in the order. An existing one
    // is already in the tree unless it was added elsewhere.
    if (inserted)
        LoadAttributes();
    FocusUnitRow(okeiId);
}

void TZelPrjMgrDetails::DeleteObjectUnit()
{
    using namespace ZelDB;
    if (!TZelOrva::IsActionAllowed(actOkeiDelete))
        return;
    const std::optional<TShownItem> current = shownItem();
    Node *row = m_attrs->FocusedNode();
    // Unlike adding, deleting needs a unit row itself and not the heading of the group.
    if (!current || current->Item.Kind != TZelItemKind::Object || !row || !row->Parent()
        || AttrData(row->Parent())->AttrKey != groupUnits)
        return;
    const auto &o = OBJ_OKEI;
    const bool written = writeToShownItem(*current, [&](TZelQuery &q) {
        q.SetSQL(ZelSql("delete from %s where ((%s = :%s) and (%s = :%s) and (%s = :%s))",
                        {o.Name, o.OBJ_UK, o.OBJ_UK, o.OT_ID, o.OT_ID, o.OKEI_ID, o.OKEI_ID}));
        q.ParamByName(p(o.OBJ_UK)).SetAsLargeInt(current->Item.Key);
        q.ParamByName(p(o.OT_ID)).SetAsString(current->Item.TypeId);
        q.ParamByName(p(o.OKEI_ID)).SetAsString(AttrData(row)->AttrKey);
        q.ExecSQL();
        // A delete that finds no row counts as success too, since the unit is gone as the user
        // wished.
        return true;
    });
    if (!written)
        refuseChange();
    // The refusal above frees the rows, but it also throws, so the row is still in the tree when
    // this line runs.
    m_attrs->DeleteNode(row->GetIndex());
}

// Searches backwards from the last row and stops at the first one outside the units group, so the
// attributes are not walked through. If the id is not found, the focus stays where it was.
void TZelPrjMgrDetails::FocusUnitRow(const QString &okeiId)
{
    for (Node *node = m_attrs->GetNode(m_attrs->GetCount() - 1); node; node = m_attrs->GetPrevNode(node)) {
        const TZelOrvaAttrItem *group = AttrData(GroupOf(node));
        if (!group || group->AttrKey != groupUnits)
            break;
        if (node->Parent() && AttrData(node)->AttrKey == okeiId) {
            m_attrs->FocusCell(node, m_attrs->GetColumns().FindByName(QStringLiteral("ATTR_VALUE")), true);
            m_attrs->ScrollIntoView();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The links tree

void TZelPrjMgrDetails::initLinkEvents()
{
    // The column of this tree is recognised by its name LINK_NAM, and the level tells a group (0)
    // from a linked item (1).
    TZelTreeList *tree = m_links;
    tree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = new TZelOrvaLinkItem; };
    tree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) {
        delete LinkData(node);
        node->Data = nullptr;
    };
    tree->OnGetText = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QString &text) {
        const TZelOrvaLinkItem *d = LinkData(node);
        if (!d || !column || column->Name() != QLatin1String("LINK_NAM"))
            return;
        // A group shows its name alone, an item its id and name. Trimming removes the space left
        // over when one is empty: "A-12" and "Bracket" give "A-12 Bracket", and without an id just
        // "Bracket".
        if (node->GetLevel() % 2 == 0)
            text = d->ItemName;
        else
            text = (d->ItemId + QLatin1Char(' ') + d->ItemName).trimmed();
    };
    tree->OnGetImageIndex = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, int &index) {
        const TZelOrvaLinkItem *d = LinkData(node);
        // Only linked items have a type picture; a group row leaves the index untouched.
        if (!d || !column || column->Name() != QLatin1String("LINK_NAM") || node->GetLevel() != 1)
            return;
        if (OrvaRoot && OrvaRoot->GetTypes())
            index = OrvaRoot->GetTypes()->GetImageIndex(d->Item.TypeId, d->Item.Kind);
    };
    tree->OnBeforeCellDraw = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QPainter *canvas,
                                TZelTLCellParam &param) {
        param.Alignment = TZelAlignment::Left;
        if (node && column && column->Tag() == 0 && node->GetLevel() == 0)
            canvas->setFont(boldUnderlined(canvas->font()));
    };
}

void TZelPrjMgrDetails::BuildLinksMenu()
{
    m_linksMenu->clear();
    const std::optional<TZelItemRef> current = currentItem();
    Node *row = m_links->FocusedNode();
    if (!current || !row || !LinkData(row))
        return;
    // The tree has two levels, so the parent of an item is its group, and a row without a parent
    // is a group itself.
    Node *group = row->Parent() ? row->Parent() : row;
    const bool item = row->GetLevel() == 1;
    const TZelImageList &images = m_linkMenuImages;
    auto add = [&](const QString &caption, int image, const QString &action, void (TZelPrjMgrDetails::*handler)()) {
        QAction *entry = m_linksMenu->addAction(caption);
        entry->setObjectName(action);
        // Leaves the entry without an icon if the picture list is shorter than expected.
        if (image < images.size())
            entry->setIcon(QIcon(images[image]));
        entry->setEnabled(IsActionEnabled(action));
        connect(entry, &QAction::triggered, this, [this, handler] { guarded(m_host->HostWidget(), [this, handler] { (this->*handler)(); }); });
    };
    if (item)
        add(QStringLiteral("Перейти к..."), 0, actGoTo, &TZelPrjMgrDetails::GoToLink);
    // Links can be added or removed only in groups of kind 3. A heading there offers adding, an
    // item adding and deleting, and items of the two fixed groups can only be gone to.
    if (LinkData(group)->GroupKind == 3) {
        add(QStringLiteral("Добавить"), 1, actLinkAdd, &TZelPrjMgrDetails::AddLink);
        if (item)
            add(QStringLiteral("Удалить"), 2, actLinkDelete, &TZelPrjMgrDetails::DeleteLink);
    }
}

void TZelPrjMgrDetails::AddLink()
{
    if (!IsActionEnabled(actLinkAdd))
        return;
    const std::optional<TShownItem> current = shownItem();
    Node *group = GroupOf(m_links->FocusedNode());
    if (!current || (current->Item.Kind != TZelItemKind::Object && current->Item.Kind != TZelItemKind::Document) || !group
        || LinkData(group)->GroupKind != 3)
        return;
    // The choices link to this item and type, whatever an alert meanwhile does to the focus.
    m_linkItem = current;
    m_linkId = LinkData(group)->LinkId;
    // Runs on every way out, including an exception from the search. LinkChosen takes an empty
    // m_linkItem to mean that it should go by the focused group, so an old snapshot must not
    // remain.
    const auto done = qScopeGuard([this] { m_linkItem.reset(); });
    // Objects link to objects, documents to documents.
    ZelRunSearch(m_host->HostWidget(), m_connection, false, ZelSearchKindBit(current->Item.Kind),
                 [this](QObject *sender, const TZelItemRef &chosen, bool &accept) { LinkChosen(sender, chosen, accept); });
}

// Reports acceptance only after the link is written. Errors are shown here and not passed on,
// because the caller is the search window's callback.
void TZelPrjMgrDetails::LinkChosen(QObject *, const TZelItemRef &chosen, bool &accept)
{
    accept = false;
    try {
        // The right is tested again for each choice, not just when the search was opened.
        if (!IsActionEnabled(actLinkAdd))
            return;
        std::optional<TShownItem> item = m_linkItem;
        QString linkId = m_linkId;
        if (!item) {
            Node *group = GroupOf(m_links->FocusedNode());
            // Only a group of a LINKS row takes links: the two fixed groups have no link id.
            if (!group || group == m_links->GetFirstNode() || LinkData(group)->GroupKind != 3)
                return;
            item = shownItem();
            linkId = LinkData(group)->LinkId;
        }
        // A link joins items of the same kind, so a document chosen for an object is turned down
        // without a message, as is a choice with no type.
        if (!item || chosen.TypeId.isEmpty() || chosen.Kind != item->Item.Kind)
            return;
        accept = writeLink(true, *item, linkId, chosen.Key);
    } catch (const std::exception &e) {
        accept = false;
        ZelShowError(m_host->HostWidget(), ZelAppCaption(), QString::fromUtf8(e.what()));
    }
}

void TZelPrjMgrDetails::DeleteLink()
{
    if (!IsActionEnabled(actLinkDelete))
        return;
    // Taken before the question is asked, so the deletion applies to the item the user was looking
    // at when giving the command.
    const std::optional<TShownItem> current = shownItem();
    Node *row = m_links->FocusedNode();
    if (!current || !row || row->GetLevel() != 1)
        return;
    // A copy, because the question runs an event loop in which a refresh may free the row.
    const TZelOrvaLinkItem link = *LinkData(row);
    // Ownership rows of kinds 1 and 2 come from document listings and are not link records, so
    // they cannot be deleted here.
    if (LinkData(row->Parent())->GroupKind != 3 || link.Item.Kind != current->Item.Kind)
        return;
    if (!ZelAskYesNo(m_host->HostWidget(), ZelAppCaption(), QStringLiteral("Удалить связь?")))
        return;
    writeLink(false, *current, link.LinkId, link.Item.Key);
}

void TZelPrjMgrDetails::GoToLink()
{
    using namespace ZelDB;
    if (!IsActionEnabled(actGoTo))
        return;
    Node *row = m_links->FocusedNode();
    if (!row || row->GetLevel() != 1 || !LinkData(row))
        return;
    // A copy: focusing the item refreshes the details, which frees the row.
    const TZelOrvaLinkItem link = *LinkData(row);
    if (link.Item.Kind != TZelItemKind::Object && link.Item.Kind != TZelItemKind::Document)
        return;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    if (link.Item.Kind == TZelItemKind::Object)
        q.SetSQL(ZelSql("select %s ISDEL from %s where (%s = :%s)", {OBJ.IS_DELETED, OBJ.Name, OBJ.OBJ_UK, OBJ.OBJ_UK}));
    else
        q.SetSQL(ZelSql("select %s ISDEL from %s where (%s = :%s)", {DOC.IS_DELETED, DOC.Name, DOC.DOC_UK, DOC.DOC_UK}));
    q.ParamByName(p(link.Item.Kind == TZelItemKind::Object ? OBJ.OBJ_UK : DOC.DOC_UK)).SetAsLargeInt(link.Item.Key);
    q.Open();
    // Leaves before ShowListItem, so the focus does not move.
    if (q.Eof()) // the item is gone for good
        return;
    const bool deleted = q.FieldByName(QStringLiteral("ISDEL")).AsInteger() == 1;
    // Closed before it is handed on, because ShowListItem receives the same query to work with
    // inside this transaction.
    q.Close();
    m_host->ShowListItem(link.Item, deleted, q);
    op.Commit();
}
