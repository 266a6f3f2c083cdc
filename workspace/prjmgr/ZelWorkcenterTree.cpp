/*
 * Shows departments, sections, work centres and equipment as a four-level tree and runs the
 * commands that change them. The top two levels load at once; expanding a row reads the level
 * below its children. Database events only raise two counters, and a work centre whose stamps
 * differ from them is read again once it is on screen, expanded to, or holds the focus. Editing an
 * equipment cell locks its object until the editor closes and stores against the values seen at
 * the start. Commands check the right, then the database is changed before the nodes are.
 */
#include "workspace/prjmgr/ZelWorkcenterTree.h"

#include "data/ZelDBDepartment.h"
#include "data/ZelDBObject.h"
#include "data/ZelDBWorkcenter.h"
#include "data/ZelItemRef.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/cards/ZelPrjMgrObjForm.h"
#include "workspace/prjmgr/ZelPrjMgrHost.h"
#include "workspace/prjmgr/ZelPrjMgrTab.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"
#include "workspace/search/ZelSearchForm.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace ZelDB;

namespace {

// Each name serves twice: as the action whose right is checked, and as the object name by which
// Button finds the tool button.
const QString actReload = QStringLiteral("ActPrjMgrWorkCenterReload");
const QString actAdd = QStringLiteral("ActPrjMgrWorkCenterAdd");
const QString actEdit = QStringLiteral("ActPrjMgrWorkCenterEdit");
const QString actDelete = QStringLiteral("ActPrjMgrWorkCenterDelete");
const QString actMoveUp = QStringLiteral("ActPrjMgrWorkCenterMoveUp");
const QString actMoveDown = QStringLiteral("ActPrjMgrWorkCenterMoveDown");
const QString actExpandAll = QStringLiteral("ActPrjMgrWorkCenterExpandAll");
const QString actCollapseAll = QStringLiteral("ActPrjMgrWorkCenterCollapseAll");

const QString settingsSection = QStringLiteral("PrjMgr");
const QString treeSettingName = QStringLiteral("WorkCenterTree");

// Column tags the cell rules test.
enum { tagId = 0, tagName = 1, tagFlag = 2, tagInvNo = 3, tagWorkplace = 4 };

QString p(const char *name) { return QString::fromLatin1(name); }

// The third column gives WorkCenterTree.Column[2].Width. The key goes by position, so a column
// inserted in buildTree would take over the stored width of the one it displaces.
QString widthKey(int index)
{
    return QStringLiteral("%1.%2[%3].%4").arg(treeSettingName, QStringLiteral("Column")).arg(index).arg(QStringLiteral("Width"));
}

TZelConfigFile *config()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

// Keeps the statement prepared when the query runs the same text again.
void useSql(TZelQuery &query, const QString &sql)
{
    if (query.SQL() == sql)
        query.Close();
    else
        query.SetSQL(sql);
}

// A null node gets -1, which matches none of the levels tested here, so callers can compare
// without a null test.
int levelOf(const TZelBaseNode *node) { return node ? node->GetLevel() : -1; }

QString flagText(bool flag) { return flag ? rsyes : rsno; }

// The columns of an equipment row, joined to its object, in the order fillEquipment reads them.
QString equipmentColumns()
{
    // Read by number: fields 0 to 5 are the placement, 6 and 7 the object's designation and name,
    // 8 the work centre's key, which RefreshEquipmentRow and readCentres test. A column put in
    // before these would shift all the reads.
    const auto &e = EQUIPMENT;
    const auto &o = OBJ;
    return ZelSql("w.%s, w.%s, w.%s, w.%s, o.%s, o.%s, o.%s, o.%s, w.%s",
                  {e.INV_NO, e.IS_USED, e.WP_ID, e.EQP_UK, o.OBJ_UK, o.OT_ID, o.OBJ_ID, o.OBJ_NAME, e.WCR_UK});
}

// The live equipment of one work centre (:WCR_UK) with its objects, in the stored order.
const QString &centreEquipmentSql()
{
    const auto &e = EQUIPMENT;
    const auto &o = OBJ;
    static const QString sql = QStringLiteral("select ") + equipmentColumns()
                               + ZelSql(" from %s w inner join %s o on (o.%s = w.%s and o.%s = w.%s and o.%s = 0) "
                                        "where (w.%s = :%s) order by w.%s",
                                        {e.Name, o.Name, o.OBJ_UK, e.OBJ_UK, o.OT_ID, e.OT_ID, o.IS_DELETED, e.WCR_UK,
                                         e.WCR_UK, e.ORDER_});
    return sql;
}

// The placement's own columns, the first six of equipmentColumns.
void fillPlacement(TZelMrpWcrItem *item, TZelQuery &q)
{
    // Fields 4 and 5 come from the object in the joined statements and from the placement in the
    // plain one; the join makes them equal, so one reader serves both.
    item->InvNo = q.Fields(0).AsString();
    item->Flag = q.Fields(1).AsBoolean();
    item->Workplace = q.Fields(2).AsString();
    item->RowKey = q.Fields(3).AsLargeInt();
    item->Key = q.Fields(4).AsLargeInt();
    item->TypeId = q.Fields(5).AsString();
}

void fillEquipment(TZelMrpWcrItem *item, TZelQuery &q)
{
    fillPlacement(item, q);
    item->Id = q.Fields(6).AsString();
    item->Name = q.Fields(7).AsString();
    item->Kind = TZelItemKind::Object;
}

// The equipment of the work centres from :LO to :HI, unordered: with the objects, the
// columns of equipmentColumns then ORDER_; without, the placement's six, WCR_UK and ORDER_.
const QString &rangeEquipmentSql(bool withObjects)
{
    // The work centre's key is field 8 with the objects and field 6 without, and ORDER_ follows
    // it. The plain statement does not look at IS_DELETED, so it also returns placements of
    // deleted objects; where such a row has no node, mergeEquipment asks for the joined read,
    // which leaves it out.
    const auto &e = EQUIPMENT;
    const auto &o = OBJ;
    static const QString objects =
        QStringLiteral("select ") + equipmentColumns()
        + ZelSql(", w.%s from %s w inner join %s o on (o.%s = w.%s and o.%s = w.%s and o.%s = 0) "
                 "where w.%s between :LO and :HI",
                 {e.ORDER_, e.Name, o.Name, o.OBJ_UK, e.OBJ_UK, o.OT_ID, e.OT_ID, o.IS_DELETED, e.WCR_UK});
    static const QString placements =
        ZelSql("select w.%s, w.%s, w.%s, w.%s, w.%s, w.%s, w.%s, w.%s from %s w where w.%s between :LO and :HI",
               {e.INV_NO, e.IS_USED, e.WP_ID, e.EQP_UK, e.OBJ_UK, e.OT_ID, e.WCR_UK, e.ORDER_, e.Name, e.WCR_UK});
    return withObjects ? objects : placements;
}

// The server marks a number it made up to be replaced by one of the user's with these two
// characters; such a number is shown empty.
bool isPlaceholderInvNo(const QString &invNo)
{
    // The length is tested first, so an empty or one-character number is never indexed out of
    // range. An ordinary number such as -12 fails the second test and is shown.
    return invNo.size() >= 2 && invNo[0] == QLatin1Char('-') && invNo[1] == QChar(0x1E);
}

// The glyph put in place of a missing picture.
QPixmap placeholderGlyph()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0xFF, 0x00, 0xFF));
    {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.setBrush(Qt::black);
        painter.drawRect(2, 2, 11, 11); // (2,2) to (14,14), right and bottom exclusive
    }
    return QPixmap::fromImage(ZelTransparentGlyph(image));
}

} // namespace

TZelWorkcenterTree::TZelWorkcenterTree(TZelPrjMgrHost *host, TZelConnection *connection)
    : QWidget(host ? host->HostWidget() : nullptr), m_host(host), m_connection(connection)
{
    // The order matters: buildTree hands m_images to the tree and anchors the tree below the tool
    // bar, so both must be there. The menu can come last because the handlers that use it run only
    // on later events.
    loadImages();
    buildToolBar();
    buildTree();
    m_menu = new QMenu(this);
}

TZelWorkcenterTree::~TZelWorkcenterTree()
{
    // An editor still open holds its object's lock.
    if (m_tree)
        m_tree->OnBeforeDestroyEditor = nullptr;
    if (m_editLockKey) {
        try {
            beforeDestroyEditor();
        } catch (...) {
            // A destructor cannot report; the database drops the lock with the connection.
        }
    }
    if (m_tree) {
        // The tree frees its nodes after this object is gone; the records go now.
        m_tree->OnFocusedChanged = nullptr;
        // Clear stands between the two resets on purpose. OnFocusedChanged goes before it, so that
        // losing the focused row does not call the host from a destructor; OnFreeNodeData goes
        // after it, because that callback is what deletes the items.
        m_tree->Clear();
        m_tree->OnFreeNodeData = nullptr;
    }
}

TZelConnection *TZelWorkcenterTree::connection() const
{
    return TZelDBStatements(m_connection).Connection();
}

// All three must hold: the reload action and the right to view both assemblies and parts. With
// only one of the two types viewable the answer is no.
bool TZelWorkcenterTree::Allowed(TZelConnection *)
{
    return TZelOrva::IsActionAllowed(actReload) && ZelTypeRights()(QStringLiteral("ASSEMBLY"), TZelItemKind::Object, trView)
           && ZelTypeRights()(QStringLiteral("PART"), TZelItemKind::Object, trView);
}

bool TZelWorkcenterTree::allowed(const QString &actionName) const
{
    return TZelOrva::IsActionAllowed(actionName);
}

// The commands call this inside ZelRunGuarded before they open a dialog or write, so a refusal
// ends the command by its exception with nothing changed.
void TZelWorkcenterTree::requireRight(const QString &actionName) const
{
    if (!allowed(actionName))
        throw TZelException(rserrright_edit);
}

// ---------------------------------------------------------------------------------------------
// Building

void TZelWorkcenterTree::loadImages()
{
    const QString kernelDir = AppKernel() ? AppKernel()->ProgramDir() : QString();
    const QString folder = QDir(kernelDir).filePath(QStringLiteral("Images/16x16"));
    m_images.clear();
    // The position in this list is the picture's index: the first four follow the tree's levels,
    // the fifth is for equipment not in use. A file that is missing or cannot be read still takes
    // its place with the placeholder, otherwise every later picture would move up by one.
    for (const char *file : {"wcr_department.bmp", "wcr_department_piece.bmp", "wcr_worcenter.bmp", "wcr_equipment.bmp",
                             "wcr_equipment_not_used.bmp"}) {
        const QString path = QDir(folder).filePath(QLatin1String(file));
        QImage picture;
        if (QFileInfo(path).isFile())
            picture.load(path);
        m_images.append(picture.isNull() ? placeholderGlyph() : QPixmap::fromImage(ZelTransparentGlyph(picture)));
    }
}

void TZelWorkcenterTree::buildToolBar()
{
    m_toolBar = new TZelRibbonPanelToolBar(this);
    const QString glyphs = QStringLiteral("24x24");
    QWidget *previous = nullptr;
    // Each control is placed after `previous`, so the order of the calls below is the order on the
    // bar; separators take part in the same chain.
    auto add = [&](const QString &action, void (TZelWorkcenterTree::*handler)()) {
        QToolButton *button = AddToolButton(m_toolBar, glyphs, action, previous);
        button->setObjectName(action);
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        m_buttons << button;
        previous = button;
    };
    auto separator = [&] { previous = AddToolSeparator(m_toolBar, previous); };
    add(actReload, &TZelWorkcenterTree::ReloadClick);
    separator();
    add(actAdd, &TZelWorkcenterTree::AddClick);
    add(actEdit, &TZelWorkcenterTree::EditWorkCenterItem);
    add(actDelete, &TZelWorkcenterTree::DeleteWorkCenterItem);
    separator();
    add(actMoveUp, &TZelWorkcenterTree::MoveUpClick);
    add(actMoveDown, &TZelWorkcenterTree::MoveDownClick);
    add(actExpandAll, &TZelWorkcenterTree::ExpandAllClick);
    add(actCollapseAll, &TZelWorkcenterTree::CollapseAllClick);
    // This is the reload button, the first one added. The others keep the state AddToolButton gave
    // them.
    m_buttons.first()->setEnabled(true);
}

QToolButton *TZelWorkcenterTree::Button(const QString &actionName) const
{
    for (QToolButton *button : m_buttons)
        if (button->objectName() == actionName)
            return button;
    return nullptr;
}

void TZelWorkcenterTree::buildTree()
{
    m_tree = new TZelTreeList(this);
    m_tree->GetColumns().SetColumns({{QStringLiteral("Обозначение"), QStringLiteral("OBJ_ID"), 150, tagId},
                                     {QStringLiteral("Наименование"), QStringLiteral("OBJ_NAME"), 250, tagName},
                                     {QStringLiteral("РМ"), QStringLiteral("WP_ID"), 50, tagWorkplace},
                                     {QStringLiteral("Авто/Исп."), QStringLiteral("IS_AUTO"), 100, tagFlag},
                                     {QStringLiteral("Инв. №"), QStringLiteral("INV_NO"), 100, tagInvNo}});
    // The widths set above are the defaults for columns that have no stored value, so the columns
    // must be defined before this runs.
    if (TZelConfigFile *settings = config()) {
        TZelHeaderColumns &columns = m_tree->GetColumns();
        for (int i = 0; i < columns.Count(); ++i)
            columns.GetItem(i)->SetWidth(settings->ReadInteger(settingsSection, widthKey(i), columns.GetItem(i)->Width()));
    }
    m_tree->SetRootColumnTag(tagId);
    m_tree->Header().SetOptions(m_tree->Header().Options() | hoFullWidth);
    m_tree->SetOptions(tloFullRowSelect | tloVertLine);
    m_tree->SetImages(&m_images);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this] {
        // The menu is rebuilt for every request, since its entries depend on the level of the
        // focused row.
        if (BuildWorkCenterMenu())
            m_menu->popup(QCursor::pos());
    });

    AnchorControl(m_tree, akTop, 0, m_toolBar, asrBottom);
    AnchorControl(m_tree, akLeft, 0, this, asrLeft);
    AnchorControl(m_tree, akRight, 0, this, asrRight);
    AnchorControl(m_tree, akBottom, 0, this, asrBottom);

    bindCellTexts();
    bindNavigation();
    bindCellEditors();
    // Rows that come on screen are brought up to date before they are painted: by a scroll
    // or a resize at once; otherwise (rows above that went, a tab shown) right after the
    // paint that found them.
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshShownGuarded(); });
    m_tree->viewport()->installEventFilter(this);
}

// What each cell shows: text, picture and font by the row's level.
void TZelWorkcenterTree::bindCellTexts()
{
    // Every node owns one item from its creation to its removal, which is why code that has just
    // called addNode fills Item(node) without a test.
    m_tree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = new TZelMrpWcrItem; };
    m_tree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) {
        delete Item(node);
        node->Data = nullptr;
    };
    m_tree->OnGetText = [](TZelCustomTreeList *, Node *node, Column *column, QString &text) {
        const TZelMrpWcrItem *item = Item(node);
        if (!item || !column)
            return;
        const int level = levelOf(node);
        switch (column->Tag()) {
        case tagId:
            text = item->Id;
            break;
        case tagName:
            text = item->Name;
            break;
        case tagFlag:
            if (level == lvWorkCenter || level == lvEquipment)
                text = flagText(item->Flag);
            break;
        case tagInvNo:
            if (level == lvEquipment && !isPlaceholderInvNo(item->InvNo))
                text = item->InvNo;
            break;
        case tagWorkplace:
            if (level == lvEquipment)
                text = item->Workplace;
            break;
        default:
            break;
        }
    };
    m_tree->OnGetImageIndex = [](TZelCustomTreeList *, Node *node, Column *column, int &image) {
        const TZelMrpWcrItem *item = Item(node);
        if (!item || !column || column->Tag() != tagId)
            return;
        const int level = levelOf(node);
        // A section, at level 1, takes the second picture. Equipment takes the fourth while its
        // flag is set and the fifth, index 4, when it is not.
        image = level == lvEquipment && !item->Flag ? 4 : level;
    };
    m_tree->OnBeforeCellDraw = [](TZelCustomTreeList *, Node *node, Column *column, QPainter *canvas,
                                  TZelTLCellParam &param) {
        QFont font = canvas->font();
        switch (levelOf(node)) {
        case lvDepartment:
            font.setBold(true);
            font.setUnderline(true);
            break;
        case lvSection:
            font.setBold(true);
            break;
        case lvEquipment:
            font.setItalic(true);
            if (column && (column->Tag() == tagFlag || column->Tag() == tagInvNo || column->Tag() == tagWorkplace))
                param.Alignment = TZelAlignment::Center;
            break;
        default:
            break;
        }
        canvas->setFont(font);
    };
}

// Expanding reads the level below; the focus reaches the details, a double click the edit command.
void TZelWorkcenterTree::bindNavigation()
{
    m_tree->OnExpand = [this](TZelCustomTreeList *, Node *node) {
        ZelRunGuarded(this, [&] {
            const int level = levelOf(node);
            if (level != lvDepartment && level != lvSection)
                return;
            // The level below the children, so that each child shows whether it can expand; one
            // transaction and one prepared statement for all of them.
            TZelDbOperation op(connection(), TZelTransaction::Reading);
            TZelUpdateScope update(*m_tree);
            std::vector<Node *> stale;
            // Walks a copy of the child list, so the loop does not depend on the container while
            // nodes are added below the children.
            for (Node *child : std::vector<Node *>(node->Children()))
                if (child->GetChildCount() == 0) {
                    // A child without children is queried on every expansion, whether or not it
                    // was read before; this is how an empty section or work centre picks up rows
                    // added since.
                    if (level == lvDepartment)
                        loadSectionWorkCenters(child, op.Query());
                    else
                        loadEquipment(child, op.Query());
                } else if (level == lvDepartment && child->Expanded()) {
                    // Only sections that are open show their work centres at once. A closed one is
                    // checked when it is expanded itself, by the branch for lvSection below.
                    refreshStaleCentres(child, stale);
                }
            if (level == lvSection)
                refreshStaleCentres(node, stale);
            // The stale work centres of all the sections go in one call, which can then read
            // neighbouring keys with one statement.
            refreshCentres(stale, op.Query());
            op.Commit();
        });
    };
    m_tree->OnFocusedChanged = [this](TZelCustomTreeList *) {
        if (m_host && m_host->HostWidget())
            ZelRunGuarded(this, [this] { m_host->RefreshDetails(); });
    };
    m_tree->OnDblClick = [this](TZelCustomTreeList *) {
        // Only the designation and the name open the edit command, because the other columns have
        // editors in place. Going through the button means that a disabled command stays refused
        // here too.
        Column *column = m_tree->FocusedColumn();
        QToolButton *edit = Button(actEdit);
        if (column && (column->Tag() == tagId || column->Tag() == tagName) && edit && edit->isEnabled())
            edit->click();
    };
}

// The in-place editors: a yes/no list for the flag, a line for the inventory number and workplace.
void TZelWorkcenterTree::bindCellEditors()
{
    // The custom kind is for the yes/no list that OnCreateCellEditor builds; the text cells use
    // the tree's own line editor. A work centre can be edited in place in its flag only.
    m_tree->OnGetEditType = [](TZelCustomTreeList *, Node *node, Column *column, TZelEditType &kind) {
        kind = edtpNone;
        if (!Item(node) || !column)
            return;
        const int level = levelOf(node);
        if (column->Tag() == tagFlag && (level == lvWorkCenter || level == lvEquipment))
            kind = edtpCustom;
        else if (level == lvEquipment && (column->Tag() == tagInvNo || column->Tag() == tagWorkplace))
            kind = edtpEdit;
    };
    m_tree->OnBeforeCreateEditor = [this](TZelCustomTreeList *, Node *node, Column *column, bool &accept) {
        // Cleared outside the guarded call, so the cell stays closed if anything in there throws.
        accept = false;
        ZelRunGuarded(this, [&] { beforeCreateEditor(node, column, accept); });
    };
    m_tree->OnBeforeDestroyEditor = [this](TZelCustomTreeList *, Node *, Column *) {
        ZelRunGuarded(this, [this] { beforeDestroyEditor(); });
    };
    m_tree->OnCreateCellEditor = [this](TZelCustomTreeList *tree, Node *, Column *, QObject *&editor) {
        // Yes is entry 0 and no is entry 1, which OnSetCellEditorText relies on. The event filter
        // gives the list its Enter and Escape handling.
        auto *list = new QComboBox(tree->viewport());
        list->addItems({rsyes, rsno});
        list->installEventFilter(this);
        list->show();
        list->raise();
        list->setFocus();
        editor = list;
    };
    m_tree->OnDestroyCellEditor = [this](TZelCustomTreeList *, Node *, Column *, QObject *&editor) {
        if (auto *list = qobject_cast<QComboBox *>(editor)) {
            // It may be inside its own key event: hidden now, freed once that is over.
            list->removeEventFilter(this);
            list->hide();
            list->deleteLater();
        }
        editor = nullptr;
    };
    m_tree->OnGetCellEditorText = [](TZelCustomTreeList *, Node *, Column *, QObject *editor, QString &text) {
        if (auto *list = qobject_cast<QComboBox *>(editor))
            text = list->currentText();
    };
    m_tree->OnSetCellEditorText = [](TZelCustomTreeList *, Node *, Column *, QObject *editor, const QString &text) {
        if (auto *list = qobject_cast<QComboBox *>(editor))
            list->setCurrentIndex(text == rsyes ? 0 : 1);
    };
    m_tree->OnSetText = [this](TZelCustomTreeList *, Node *node, Column *column, const QString &text) {
        // A value the database refuses leaves the node as it was.
        ZelRunGuarded(this, [&] { storeCell(node, column, text); });
    };
}

std::vector<TZelWorkcenterTree::Node *> TZelWorkcenterTree::centresShown() const
{
    std::vector<Node *> centres;
    // A hidden tab shows nothing: it reads when it is shown again.
    if (!m_tree->isVisible())
        return centres;
    // The work centres with a row of their own or of their equipment on screen.
    const TZelFlatList &rows = m_tree->Nodes();
    Node *first = m_tree->GetNavNode(2);
    Node *last = m_tree->GetNavNode(6);
    if (first && last && first->Visible() && last->Visible())
        for (int row = rows.VisibleRowOf(first), end = rows.VisibleRowOf(last); row >= 0 && row <= end; ++row) {
            Node *node = rows.VisibleAt(row);
            // Rows A, A's two machines, then B give the list A, B. Comparing with the last entry
            // is enough, because a work centre's rows stand together.
            Node *centre = levelOf(node) == lvEquipment ? node->Parent() : levelOf(node) == lvWorkCenter ? node : nullptr;
            if (centre && Item(centre) && (centres.empty() || centres.back() != centre))
                centres.push_back(centre);
        }
    // The focused equipment, wherever it is scrolled to, is the current item of the details
    // and their commands: its work centre is read with the ones on screen.
    Node *focused = m_tree->FocusedNode();
    // Searched through the whole list, since the focused row's work centre may be any of those
    // already found and must not be read twice.
    if (levelOf(focused) == lvEquipment && Item(focused->Parent())
        && std::find(centres.begin(), centres.end(), focused->Parent()) == centres.end())
        centres.push_back(focused->Parent());
    return centres;
}

// Run on paint events, so it only compares counters: it stops at the first stale work centre and
// reads nothing from the database.
bool TZelWorkcenterTree::staleShown() const
{
    for (Node *centre : centresShown())
        if (stale(centre))
            return true;
    return false;
}

// The stamps are compared for inequality with the current counters. A work centre stamped 4 turns
// stale when RefreshEquipment raises its counter to 5, and stays so until loadEquipment or
// refreshCentres stamps it with 5. The node must have an item; the callers see to that.
bool TZelWorkcenterTree::stale(const Node *centre) const
{
    const TZelMrpWcrItem *item = Item(centre);
    return item->EquipmentRead != m_equipmentRefreshes || item->ObjectsRead != m_objectRefreshes;
}

void TZelWorkcenterTree::refreshShown()
{
    if (m_refreshingShown)
        return;
    std::vector<Node *> stale;
    for (Node *centre : centresShown())
        if (this->stale(centre))
            stale.push_back(centre);
    if (stale.empty())
        return;
    // Rows the merge adds or removes move the scroll bar, which asks again.
    m_refreshingShown = true;
    // The guard clears the flag on an exception too; left set, it would stop every later refresh.
    const auto done = qScopeGuard([this] { m_refreshingShown = false; });
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    {
        TZelUpdateScope update(*m_tree);
        refreshCentres(stale, op.Query());
    }
    op.Commit();
    // The merge writes new values into existing items, which need not move a row, so the repaint
    // is asked for here.
    m_tree->viewport()->update();
}

void TZelWorkcenterTree::refreshShownGuarded()
{
    // One failure shows once; the next event's refresh tries again.
    if (m_shownRefreshFailed || m_refreshingShown || !m_tree->isVisible())
        return;
    ZelRunGuarded(this, [this] {
        // Set before the work and cleared only if it ends without an exception. After a failure it
        // stays set, so scrolling and painting stop asking, also while the error is on screen,
        // until RefreshObjects or RefreshEquipment clears it.
        m_shownRefreshFailed = true;
        refreshShown();
        m_shownRefreshFailed = false;
    });
}

void TZelWorkcenterTree::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Nothing is read before the tab is first shown to someone who may reload it; after that,
    // what equipment refreshes passed over while it was hidden is read before it is painted.
    if (m_tree && m_tree->GetCount() == 0 && allowed(actReload))
        ZelRunGuarded(this, [this] { LoadWorkCenters(); });
    else
        refreshShownGuarded();
}

// The flag is set before the load, so a load that throws or finds no departments is not repeated
// by the next call. Unlike showEvent this does not guard the load: an exception reaches the
// caller.
void TZelWorkcenterTree::Shown()
{
    if (IsActionEnabled(actReload) && !m_shownOnce && m_tree->GetCount() == 0) {
        m_shownOnce = true;
        LoadWorkCenters();
    }
}

bool TZelWorkcenterTree::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tree && watched == m_tree->viewport()) {
        if (event->type() == QEvent::Resize) {
            refreshShownGuarded();
        } else if (event->type() == QEvent::Paint && !m_shownRefreshQueued && !m_refreshingShown && staleShown()) {
            // Not while painting: right after.
            m_shownRefreshQueued = true;
            // The queued flag keeps a run of paints down to one pending refresh. With this object
            // as the timer's context, the call is dropped if the tab is destroyed first.
            QTimer::singleShot(0, this, [this] {
                m_shownRefreshQueued = false;
                refreshShownGuarded();
            });
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && m_tree && watched == m_tree->Editor().Editor()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Ending the edit can take the list away while it is still handling this key;
            // OnDestroyCellEditor therefore defers its deletion. Returning true keeps the key from
            // reaching the list afterwards.
            ZelRunGuarded(this, [this] { m_tree->EndEdit(); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            ZelRunGuarded(this, [this] { m_tree->CancelEdit(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Writes under the keys buildTree reads. The destructor does not call it, so widths last only if
// this is called while the tab exists.
void TZelWorkcenterTree::SaveLayout()
{
    TZelConfigFile *settings = config();
    if (!settings || !m_tree)
        return;
    const TZelHeaderColumns &columns = m_tree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i)
        settings->WriteInteger(settingsSection, widthKey(i), columns.GetItem(i)->Width());
}

// ---------------------------------------------------------------------------------------------
// Loading

TZelWorkcenterTree::Node *TZelWorkcenterTree::addNode(Node *parent)
{
    return parent ? m_tree->AddChildNode(parent) : m_tree->AddNode();
}

// Rebuilds the tree with departments and sections only; work centres and equipment follow when
// rows are expanded. All nodes are replaced, so the focus, the expansion and any node pointer held
// by a caller are lost. Code that has to return to a row goes by its keys, as reloadAndFind does.
void TZelWorkcenterTree::LoadWorkCenters()
{
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    {
        TZelUpdateScope update(*m_tree);
        m_tree->Clear();
        q.SetSQL(ZelSql("select %s, %s from %s order by %s", {REF_DEP.DEP_ID, REF_DEP.DEP_NAME, REF_DEP.Name, REF_DEP.ORDER_}));
        q.Open();
        // Looked up by designation while the sections are placed, instead of a scan per section.
        QHash<QString, Node *> departments;
        for (; !q.Eof(); q.Next()) {
            Node *node = addNode(nullptr);
            TZelMrpWcrItem *item = Item(node);
            item->Id = q.Fields(0).AsString();
            item->Name = q.Fields(1).AsString();
            // If two departments share a designation, the first keeps the entry and receives the
            // sections; the second stays without any.
            if (!departments.contains(item->Id))
                departments.insert(item->Id, node);
        }
        q.Close();
        q.SetSQL(ZelSql("select %s, %s, %s from %s order by %s, %s, %s",
                        {REF_DEP_PIECE.DEP_ID, REF_DEP_PIECE.DEP_PCS, REF_DEP_PIECE.DEP_PCS_NAME, REF_DEP_PIECE.Name,
                         REF_DEP_PIECE.DEP_ID, REF_DEP_PIECE.DEP_PCS, REF_DEP_PIECE.ORDER_}));
        q.Open();
        QString lastDepId;
        Node *department = nullptr;
        bool first = true;
        for (; !q.Eof(); q.Next()) {
            const QString depId = q.Fields(0).AsString();
            // The sections come sorted by department, so the lookup is needed only when the
            // designation changes. `first` covers an empty designation on the first row, which
            // would otherwise equal the initial lastDepId and never be looked up.
            if (first || depId != lastDepId) {
                department = departments.value(depId, nullptr);
                lastDepId = depId;
                first = false;
            }
            if (!department)
                continue; // a section of a department that is not there
            TZelMrpWcrItem *item = Item(addNode(department));
            item->Id = q.Fields(1).AsString();
            item->Name = q.Fields(2).AsString();
        }
        q.Close();
    }
    op.Commit();
    if (m_host && m_host->HostWidget())
        m_host->RefreshDetails();
}

void TZelWorkcenterTree::LoadSectionWorkCenters(Node *section)
{
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    loadSectionWorkCenters(section, op.Query());
    op.Commit();
}

// Appends without clearing, so it must be given a section without children, as OnExpand does; a
// second call would show every work centre twice. The section is found by its department's
// designation together with its own, both taken from the nodes, so these must match the database.
void TZelWorkcenterTree::loadSectionWorkCenters(Node *section, TZelQuery &q)
{
    if (levelOf(section) != lvSection || !Item(section) || !Item(section->Parent()))
        return;
    const auto &w = WORKCENTER;
    // The details come with the keys: one statement per section, not one more per work centre.
    static const QString sql = ZelSql("select %s, %s, %s, %s from %s where ((%s=:%s) and (%s=:%s)) order by %s",
                                      {w.WCR_UK, w.WCR_ID, w.WCR_NAME, w.IS_AUTO, w.Name, w.DEP_ID, w.DEP_ID,
                                       w.DEP_PCS, w.DEP_PCS, w.ORDER_});
    TZelUpdateScope update(*m_tree);
    useSql(q, sql);
    q.ParamByName(p(w.DEP_ID)).SetAsString(Item(section->Parent())->Id);
    q.ParamByName(p(w.DEP_PCS)).SetAsString(Item(section)->Id);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TZelMrpWcrItem *item = Item(addNode(section));
        item->Key = q.Fields(0).AsLargeInt();
        item->Id = q.Fields(1).AsString();
        item->Name = q.Fields(2).AsString();
        item->Flag = q.Fields(3).AsBoolean();
    }
    q.Close();
}

// Reads one work centre's own values into its node. ConfirmWorkCenterAdd uses it to fetch the flag
// that the database gave a new row. If the row is not found, the item keeps what it had.
void TZelWorkcenterTree::LoadWorkCenterDetails(Node *workCentre)
{
    TZelMrpWcrItem *item = Item(workCentre);
    if (levelOf(workCentre) != lvWorkCenter || !item)
        return;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select * from %s where (%s=:%s)", {WORKCENTER.Name, WORKCENTER.WCR_UK, WORKCENTER.WCR_UK}));
    q.ParamByName(p(WORKCENTER.WCR_UK)).SetAsLargeInt(item->Key);
    q.Open();
    if (!q.Eof()) {
        item->Id = q.FieldByName(p(WORKCENTER.WCR_ID)).AsString();
        item->Name = q.FieldByName(p(WORKCENTER.WCR_NAME)).AsString();
        item->Flag = q.FieldByName(p(WORKCENTER.IS_AUTO)).AsBoolean();
    }
    q.Close();
    op.Commit();
}

void TZelWorkcenterTree::LoadEquipment(Node *workCentre)
{
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    loadEquipment(workCentre, op.Query());
    op.Commit();
}

// Replaces all the equipment rows, so unlike mergeEquipment it does not keep a focus or selection
// among them. The stamps are set last, after a complete read, and make the work centre count as
// fresh.
void TZelWorkcenterTree::loadEquipment(Node *workCentre, TZelQuery &q)
{
    const TZelMrpWcrItem *centre = Item(workCentre);
    if (levelOf(workCentre) != lvWorkCenter || !centre)
        return;
    TZelUpdateScope update(*m_tree);
    workCentre->DeleteChildren();
    useSql(q, centreEquipmentSql());
    q.ParamByName(p(EQUIPMENT.WCR_UK)).SetAsLargeInt(centre->Key);
    q.Open();
    for (; !q.Eof(); q.Next())
        fillEquipment(Item(addNode(workCentre)), q);
    q.Close();
    Item(workCentre)->EquipmentRead = m_equipmentRefreshes;
    Item(workCentre)->ObjectsRead = m_objectRefreshes;
}

// Returns false when the placement is gone or now belongs to another work centre, which tells
// rereadRow to remove the node. A node that is not equipment returns true: there is nothing to
// remove. Deleted objects are not filtered here, so a row whose object is in the recycle bin still
// counts as found.
bool TZelWorkcenterTree::RefreshEquipmentRow(Node *node, TZelQuery &q)
{
    TZelMrpWcrItem *item = Item(node);
    if (levelOf(node) != lvEquipment || !item)
        return true;
    const auto &e = EQUIPMENT;
    const auto &o = OBJ;
    // By the row's key: its inventory number is what another user may just have changed.
    static const QString sql = QStringLiteral("select ") + equipmentColumns()
                               + ZelSql(" from %s w inner join %s o on (o.%s = w.%s and o.%s = w.%s) where (w.%s = :%s)",
                                        {e.Name, o.Name, o.OBJ_UK, e.OBJ_UK, o.OT_ID, e.OT_ID, e.EQP_UK, e.EQP_UK});
    useSql(q, sql);
    q.ParamByName(p(e.EQP_UK)).SetAsLargeInt(item->RowKey);
    q.Open();
    const TZelMrpWcrItem *centre = Item(node->Parent());
    // Field 8 is the work centre stored now. A placement moved elsewhere still has its row, but no
    // longer belongs under this parent.
    const bool found = !q.Eof() && centre && q.Fields(8).AsLargeInt() == centre->Key;
    if (found)
        fillEquipment(item, q);
    q.Close();
    return found;
}

TZelWorkcenterTree::Node *TZelWorkcenterTree::FindDepartmentNode(const QString &depId) const
{
    for (Node *node = m_tree->GetFirstNode(); node; node = m_tree->GetNextSibling(node))
        if (Item(node) && Item(node)->Id == depId)
            return node;
    return nullptr;
}

// Walks all the nodes, but finds only work centres already loaded: null can also mean that the
// section has not been read yet.
TZelWorkcenterTree::Node *TZelWorkcenterTree::FindWorkCenterNode(qint64 key) const
{
    for (Node *node = m_tree->GetFirstNode(); node; node = m_tree->GetNextNode(node))
        if (levelOf(node) == lvWorkCenter && Item(node) && Item(node)->Key == key)
            return node;
    return nullptr;
}

// The reference is reset first, so a false result never leaves an old item in it. The key returned
// is the object's, not the placement's: the same machine in two work centres gives the same
// reference.
bool TZelWorkcenterTree::GetCurrentItem(TZelItemRef &item) const
{
    item = TZelItemRef();
    Node *node = m_tree ? m_tree->FocusedNode() : nullptr;
    const TZelMrpWcrItem *equipment = Item(node);
    if (levelOf(node) != lvEquipment || !equipment)
        return false;
    item.Kind = TZelItemKind::Object;
    item.Key = equipment->Key;
    item.TypeId = equipment->TypeId;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Refresh on database events

void TZelWorkcenterTree::RefreshObjects()
{
    // An object shows in each of its placements, anywhere in the tree: rather than look for
    // them, every work centre is marked, and read with its objects when it is on screen.
    ++m_objectRefreshes;
    m_shownRefreshFailed = false;
    refreshShown();
}

void TZelWorkcenterTree::EquipmentAlert()
{
    // The work is handed to the host's GuardedRefresh and not to ZelRunGuarded, as it belongs to
    // the handling of an alert. Without a host the alert has no effect.
    if (m_host)
        m_host->GuardedRefresh([this] { RefreshEquipment(); });
}

void TZelWorkcenterTree::RefreshEquipment()
{
    // The rows on screen and the focused one are brought up to date now; every other work
    // centre's, which may be stale from now on, when it comes on screen (refreshShown,
    // refreshStaleCentres). A hidden tab reads nothing until it is shown.
    ++m_equipmentRefreshes;
    m_shownRefreshFailed = false;
    refreshShown();
}

// Only collects, adding to what the list already holds, so OnExpand can gather several sections
// before it reads them together.
void TZelWorkcenterTree::refreshStaleCentres(Node *section, std::vector<Node *> &stale) const
{
    for (Node *centre : section->Children())
        if (levelOf(centre) == lvWorkCenter && Item(centre) && this->stale(centre))
            stale.push_back(centre);
}

void TZelWorkcenterTree::refreshCentres(const std::vector<Node *> &centres, TZelQuery &q)
{
    // Without the objects where only placements may have changed: what an object shows comes
    // with the object's own events. A work centre with a row it does not show yet, or a row
    // that now is another object, is read whole afterwards, objects and recycle bin included,
    // as is every one whose objects may have changed.
    std::vector<Node *> placements, whole;
    for (Node *centre : centres) {
        // The list is chosen before the stamps are written, since it is the old ObjectsRead that
        // tells whether the objects must be read too.
        TZelMrpWcrItem *item = Item(centre);
        (item->ObjectsRead != m_objectRefreshes ? whole : placements).push_back(centre);
        item->EquipmentRead = m_equipmentRefreshes;
        item->ObjectsRead = m_objectRefreshes;
    }
    if (!placements.empty()) {
        // Say a work centre shows placements 11 and 12 and the read brings 11, 12 and 13. The
        // merge finds no node for 13 and returns false, so the work centre joins `whole` and is
        // read again with its objects, which gives 13 its designation and name.
        const QHash<qint64, std::vector<TZelMrpWcrItem>> rows = readCentres(placements, false, q);
        for (Node *centre : placements)
            if (!mergeEquipment(centre, rows.value(Item(centre)->Key), false))
                whole.push_back(centre);
    }
    if (!whole.empty()) {
        const QHash<qint64, std::vector<TZelMrpWcrItem>> rows = readCentres(whole, true, q);
        for (Node *centre : whole)
            mergeEquipment(centre, rows.value(Item(centre)->Key), true);
    }
}

// Returns the equipment of each given work centre, sorted, under the centre's key. The rows are
// collected with their ORDER_ value, which decides the sequence and is then dropped. The query is
// left closed, ready for the next statement.
QHash<qint64, std::vector<TZelMrpWcrItem>> TZelWorkcenterTree::readCentres(const std::vector<Node *> &centres,
                                                                           bool withObjects, TZelQuery &q)
{
    QHash<qint64, std::vector<std::pair<qint64, TZelMrpWcrItem>>> ordered; // ORDER_ with the row
    std::vector<qint64> keys;
    keys.reserve(centres.size());
    for (Node *centre : centres)
        if (!ordered.contains(Item(centre)->Key)) {
            // Every key gets an entry, also when no row follows. Its empty list makes
            // mergeEquipment remove all the children of a work centre that has been emptied.
            ordered.insert(Item(centre)->Key, {});
            keys.push_back(Item(centre)->Key);
        }
    std::sort(keys.begin(), keys.end());
    // Keys a few apart share a statement (whatever lies between is passed over); the rows are
    // put in their stored order here, where the engine would sort every row of an all-open tree.
    useSql(q, rangeEquipmentSql(withObjects));
    const int centreField = withObjects ? 8 : 6;
    constexpr qint64 kJoinGap = 8;
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        // Keys 3, 5, 12 and 40 lie 2, 7 and 28 apart, so they make two reads: 3 to 12, and 40
        // alone. The keys are sorted, so the unsigned difference is the true distance and cannot
        // overflow as a signed one could.
        while (j + 1 < keys.size() && quint64(keys[j + 1]) - quint64(keys[j]) <= quint64(kJoinGap))
            ++j;
        q.ParamByName(QStringLiteral("LO")).SetAsLargeInt(keys[i]);
        q.ParamByName(QStringLiteral("HI")).SetAsLargeInt(keys[j]);
        for (q.Open(); !q.Eof(); q.Next()) {
            // A range can cover work centres nobody asked for: 3 to 12 also returns the rows of 7.
            // They have no entry and are passed over.
            const auto list = ordered.find(q.Fields(centreField).AsLargeInt());
            if (list == ordered.end())
                continue;
            TZelMrpWcrItem row;
            if (withObjects)
                fillEquipment(&row, q);
            else
                fillPlacement(&row, q);
            const TZelField order = q.Fields(centreField + 1);
            // A row without an order gets the smallest value and so comes first.
            list->emplace_back(order.IsNull() ? std::numeric_limits<qint64>::min() : order.AsLargeInt(), std::move(row));
        }
        q.Close();
        i = j + 1;
    }
    QHash<qint64, std::vector<TZelMrpWcrItem>> rows;
    for (auto it = ordered.begin(); it != ordered.end(); ++it) {
        auto &list = it.value();
        // Stable, so rows with equal order values keep the sequence in which they were read.
        std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<TZelMrpWcrItem> &out = rows[it.key()];
        out.reserve(list.size());
        for (auto &entry : list)
            out.push_back(std::move(entry.second));
    }
    return rows;
}

// False comes only from a read without objects, when a row has no node or its node shows another
// object. The rows before it have their new values by then, and no node has been removed;
// refreshCentres follows up with the full read, which goes over all of them again.
bool TZelWorkcenterTree::mergeEquipment(Node *centre, const std::vector<TZelMrpWcrItem> &fresh, bool withObjects)
{
    // The node of each row keeps its place in the tree (its focus, its selection) and takes the
    // row's values; the rows come in the stored order, the vanished ones go. The nodes placed so
    // far stand before `position`, so a row's node is looked for from there on: at once where the
    // order is unchanged, else through the keys.
    QHash<qint64, Node *> byKey;
    auto find = [&](qint64 key, int from) -> Node * {
        if (from < centre->GetChildCount() && Item(centre->GetChild(from))->RowKey == key)
            return centre->GetChild(from);
        // Filled at the first miss only, so an unchanged order needs no map. A node that stands
        // before `from` has already been given to an earlier row, and null is returned rather than
        // using it twice.
        if (byKey.isEmpty())
            for (Node *child : centre->Children())
                byKey.insert(Item(child)->RowKey, child);
        Node *node = byKey.value(key);
        return node && centre->IndexOfChild(node) >= from ? node : nullptr;
    };
    int position = 0;
    for (const TZelMrpWcrItem &row : fresh) {
        Node *node = find(row.RowKey, position);
        TZelMrpWcrItem *item = node ? Item(node) : nullptr;
        if (withObjects) {
            if (!node)
                item = Item(node = addNode(centre));
            *item = row;
        } else {
            if (!node || item->Key != row.Key || item->TypeId != row.TypeId)
                return false; // the objects are to be read first
            item->InvNo = row.InvNo;
            item->Flag = row.Flag;
            item->Workplace = row.Workplace;
        }
        const int at = centre->IndexOfChild(node);
        // Children 11, 12, 13 with fresh rows 12, 13: row 12 is found at 1 and changes places with
        // 11, giving 12, 11, 13; row 13 is found at 2 and changes places with 11 again, giving 12,
        // 13, 11. Two rows are then placed and 11 is left at the end.
        if (at != position)
            centre->ExchangeChildren(at, position);
        ++position;
    }
    // Whatever stands behind the placed rows had no fresh row. Removing from the end leaves the
    // positions of the others alone.
    while (centre->GetChildCount() > position)
        m_tree->DeleteNode(m_tree->IndexOfNode(centre->GetChild(centre->GetChildCount() - 1)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Focus helpers

TZelWorkcenterTree::Node *TZelWorkcenterTree::focusedWorkCenter() const
{
    // An equipment row stands for the work centre above it, so adding equipment works from either.
    // On a department or section the result is null.
    Node *node = m_tree->FocusedNode();
    if (levelOf(node) == lvEquipment)
        node = node->Parent();
    return levelOf(node) == lvWorkCenter && Item(node) ? node : nullptr;
}

TZelWorkcenterTree::Column *TZelWorkcenterTree::focusColumn() const
{
    // With no focused column yet, the first visible one is used, so that focusNode has a cell to
    // go to.
    return m_tree->FocusedColumn() ? m_tree->FocusedColumn() : m_tree->GetColumns().FirstVisible();
}

void TZelWorkcenterTree::focusNode(Node *node, Column *column)
{
    if (!node || !column)
        return;
    // Every closed ancestor is opened first, as a row below a closed one cannot be scrolled to.
    // Opening a department or section runs OnExpand, so this may read from the database.
    for (Node *parent = node->Parent(); parent; parent = parent->Parent())
        if (!parent->Expanded())
            parent->SetExpanded(true);
    m_tree->FocusCell(node, column, true);
    m_tree->ScrollIntoView();
}

// ---------------------------------------------------------------------------------------------
// In-place editing

void TZelWorkcenterTree::beforeCreateEditor(Node *node, Column *column, bool &accept)
{
    accept = false;
    const TZelMrpWcrItem *item = Item(node);
    if (!item || !column)
        return;
    // A change of the structure is an edit of the work centres: it takes that command's right.
    if (!allowed(actEdit)) {
        ZelShowWarning(this, ZelAppCaption(), rserrright_edit);
        return;
    }
    const int level = levelOf(node);
    if (level == lvWorkCenter) {
        // A work centre has no object to lock, so its flag is opened at once and any other column
        // is refused.
        accept = column->Tag() == tagFlag;
        return;
    }
    if (level != lvEquipment)
        return;
    TZelDBObject objects(m_connection);
    // The two tests give the user a reason. Lock is what decides: if another user takes the object
    // between the tests and the call, it returns false and the cell stays closed.
    if (objects.IsOpen(item->Key)) {
        ZelShowWarning(this, ZelAppCaption(), rserrobjisopen);
        return;
    }
    if (objects.IsLocked(item->Key)) {
        ZelShowWarning(this, ZelAppCaption(), rserrobjisedit);
        return;
    }
    if (!objects.Lock(item->Key))
        return;
    // The key tells beforeDestroyEditor what to release. The row is copied because a refresh can
    // change the node's item while the editor is open, and storeCell has to compare with what the
    // user saw.
    m_editLockKey = item->Key;
    m_editSeen = *item;
    accept = true;
}

// The key is taken out before anything is released, so a second call, such as the destructor's
// after a normal close, finds 0 and does nothing. Zero also stands for the flag of a work centre,
// which is edited without a lock.
void TZelWorkcenterTree::beforeDestroyEditor()
{
    const qint64 key = std::exchange(m_editLockKey, 0);
    if (!key)
        return;
    TZelDBObject objects(m_connection);
    objects.Unlock(key);
    objects.DeleteOpenMark(key);
}

void TZelWorkcenterTree::storeCell(Node *node, Column *column, const QString &text)
{
    TZelMrpWcrItem *item = Item(node);
    if (!item || !column)
        return;
    const int level = levelOf(node);
    // Only what an editor was opened for, which is also what holds the object's lock.
    if (level == lvWorkCenter && column->Tag() == tagFlag) {
        requireRight(actEdit);
        // Any text other than the word for yes is stored as no.
        bool flag = text == rsyes;
        if (TZelDBWorkcenter(m_connection).SetWorkcenterAuto(item->Key, flag))
            item->Flag = flag;
        return;
    }
    // The row's key is compared as well as the object's, since one object can be placed in several
    // work centres and the values seen belong to one placement only.
    if (level != lvEquipment || !m_editLockKey || m_editLockKey != item->Key || m_editSeen.RowKey != item->RowKey)
        return;
    // Each statement checks the value the user saw when the editor opened; a row another user
    // changed or removed meanwhile stores nothing and is read again.
    const TZelMrpWcrItem &seen = m_editSeen;
    TZelDBWorkcenter workcentres(m_connection);
    bool stored = true;
    switch (column->Tag()) {
    case tagFlag: {
        bool flag = text == rsyes;
        // The value seen goes along with the new one. If the user saw yes and another user has
        // stored no meanwhile, nothing is written, `stored` turns false and the row is read again
        // below.
        stored = workcentres.SetEquipmentUsed(seen.RowKey, seen.Flag, flag);
        if (stored)
            item->Flag = flag;
        break;
    }
    case tagInvNo: {
        QString invNo = text;
        TZelDBWorkcenter::CheckInvNo(invNo);
        // An empty number would be stored but could not be told from a rename that found no
        // row, so it is taken as no change.
        if (invNo.isEmpty() || invNo == seen.InvNo)
            break;
        stored = workcentres.RenameEquipment(seen.RowKey, seen.InvNo, invNo);
        if (stored)
            item->InvNo = invNo;
        break;
    }
    case tagWorkplace: {
        // Trimmed before it is cut, so blanks typed in front do not use up the four characters:
        // two blanks and AB123 store AB12.
        QString workplace = TZelDBStatements::LeftCodePoints(TZelDBStatements::TrimInput(text), 4);
        stored = workcentres.SetEquipmentWorkplace(seen.RowKey, seen.Workplace, workplace);
        if (stored)
            item->Workplace = workplace;
        break;
    }
    default:
        break;
    }
    if (!stored) {
        // The row is read before the exception leaves, so the message comes up over the current
        // values. The exception also tells the guarded caller that the edit was not stored.
        rereadRow(node);
        throw TZelException(ZelPrjMgrRowChangedText());
    }
}

// Brings one row in line with the database after a refused edit. The transaction ends with the
// inner block, before the tree is touched again.
void TZelWorkcenterTree::rereadRow(Node *node)
{
    bool found = false;
    {
        TZelDbOperation op(connection(), TZelTransaction::Reading);
        found = RefreshEquipmentRow(node, op.Query());
        op.Commit();
    }
    m_tree->viewport()->update();
    if (found)
        return;
    // The editor of the row may still be closing: the node goes after that.
    QMetaObject::invokeMethod(
        this,
        [this, ref = TZelNodeRef(node)] {
            // By the time this runs a reload may have replaced the nodes, so both the reference
            // and its membership in this tree are tested.
            if (Node *gone = ref.Get(); gone && m_tree->Contains(gone))
                m_tree->DeleteNode(m_tree->IndexOfNode(gone));
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TZelWorkcenterTree::ReloadClick()
{
    ZelRunGuarded(this, [this] {
        requireRight(actReload);
        LoadWorkCenters();
    });
}

void TZelWorkcenterTree::AddClick()
{
    // The button only opens the menu; its entries do the adding, by the level of the focused row.
    ZelRunGuarded(this, [this] {
        requireRight(actAdd);
        if (BuildWorkCenterMenu())
            m_menu->popup(QCursor::pos());
    });
}

void TZelWorkcenterTree::ExpandAllClick()
{
    ZelRunGuarded(this, [this] {
        requireRight(actExpandAll);
        TZelUpdateScope update(*m_tree);
        // Row by row to the end: every expansion reads the level below, which the walk reaches too.
        for (Node *node = m_tree->GetFirstNode(); node; node = m_tree->GetNextNode(node))
            if (levelOf(node) < lvEquipment && !node->Expanded())
                node->SetExpanded(true);
    });
}

void TZelWorkcenterTree::CollapseAllClick()
{
    ZelRunGuarded(this, [this] {
        requireRight(actCollapseAll);
        m_tree->CollapseAll();
    });
}

void TZelWorkcenterTree::MoveUpClick() { MoveWorkCenterItem(false); }
void TZelWorkcenterTree::MoveDownClick() { MoveWorkCenterItem(true); }

// Returns false only when the right to add is missing, and then shows no menu at all. A department
// can be added from anywhere; the second entry is one level below the focused row, so a focused
// section offers a work centre. A work centre and its equipment both offer equipment, new or
// linked, and edit and delete need a focused row.
bool TZelWorkcenterTree::BuildWorkCenterMenu()
{
    m_menu->clear();
    if (!allowed(actAdd)) {
        ZelShowError(this, ZelAppCaption(), rserrright_edit);
        return false;
    }
    auto addItem = [this](const QString &caption, int level) {
        connect(m_menu->addAction(caption), &QAction::triggered, this,
                [this, caption, level] { AddWorkCenterItem(level, caption); });
    };
    addItem(rsadddep, lvDepartment);
    Node *node = m_tree->FocusedNode();
    switch (levelOf(node)) {
    case lvDepartment:
        addItem(rsadddeppiece, lvSection);
        break;
    case lvSection:
        addItem(rsaddworkcenter, lvWorkCenter);
        break;
    case lvWorkCenter:
    case lvEquipment:
        addItem(rsaddequimpment, lvEquipment);
        connect(m_menu->addAction(rsaddlinktoequipment), &QAction::triggered, this, [this] { AddEquipmentLink(); });
        break;
    default:
        break;
    }
    if (node) {
        m_menu->addSeparator();
        connect(m_menu->addAction(rsedit), &QAction::triggered, this, [this] { EditWorkCenterItem(); });
        m_menu->addSeparator();
        connect(m_menu->addAction(rsdelete), &QAction::triggered, this, [this] { DeleteWorkCenterItem(); });
    }
    return true;
}

// Equipment is a full object and is created in the object card; the other levels have only a
// designation and a name, for which the small dialog is enough.
void TZelWorkcenterTree::AddWorkCenterItem(int level, const QString &caption)
{
    ZelRunGuarded(this, [&] {
        requireRight(actAdd);
        if (level == lvEquipment)
            editObject(false, 0);
        else
            runItemDialog(caption, level, QString(), QString(), true);
    });
}

// Serves adding and editing for the upper three levels. The dialog hands its level back through
// OnConfirm, and `adding` decides which of the two confirm methods gets the input. `ok` is cleared
// before the guarded call, so an exception in either of them counts as a refusal.
void TZelWorkcenterTree::runItemDialog(const QString &caption, int level, const QString &id, const QString &name,
                                       bool adding)
{
    std::unique_ptr<TZelProjectManagerWcrItemForm> dialog(TZelRibbonForm::Create<TZelProjectManagerWcrItemForm>(this));
    dialog->setWindowTitle(caption);
    dialog->Level = level;
    dialog->IdEdit->setText(id);
    dialog->NameEdit->setText(name);
    // A refusal is shown and leaves the dialog open with what was typed.
    dialog->OnConfirm = [this, adding](TZelProjectManagerWcrItemForm *sender, const QString &id, const QString &name,
                                       int level, bool &ok) {
        ok = false;
        ZelRunGuarded(sender, [&] {
            if (adding)
                ConfirmWorkCenterAdd(sender, id, name, level, ok);
            else
                ConfirmWorkCenterEdit(sender, id, name, level, ok);
        });
    };
    dialog->ShowModal();
}

// Runs while the dialog is still open. The new row's parent is the focused node, and the level has
// to fit it: a section needs a focused department, a work centre a focused section. The database
// is written first and the node is made only if that succeeded.
void TZelWorkcenterTree::ConfirmWorkCenterAdd(TZelProjectManagerWcrItemForm *, const QString &id, const QString &name,
                                              int level, bool &ok)
{
    ok = false;
    QString newId = id;
    QString newName = name;
    Node *focused = m_tree->FocusedNode();
    Column *column = focusColumn();
    Node *added = nullptr;
    {
        TZelUpdateScope update(*m_tree);
        if (level == lvDepartment) {
            TZelDBDepartment departments(m_connection);
            TZelDBDepartment::CheckDepartmentInput(newId, newName);
            if (newId.isEmpty())
                throw TZelException(rsexprjmgrdepisnull);
            // Tested before the insert, so that a designation already taken gets its own message
            // instead of the general one below.
            if (departments.DepartmentExists(newId))
                throw TZelException(rsexprjmgrobjerr);
            if (departments.AddDepartment(newId, newName))
                added = addNode(nullptr);
        } else if (level == lvSection && levelOf(focused) == lvDepartment && Item(focused)) {
            TZelDBDepartment departments(m_connection);
            TZelDBDepartment::CheckPieceInput(newId, newName);
            const QString depId = Item(focused)->Id;
            if (departments.PieceExists(depId, newId))
                throw TZelException(rsexprjmgrobjerr);
            if (departments.AddPiece(depId, newId, newName))
                added = addNode(focused);
        } else if (level == lvWorkCenter && levelOf(focused) == lvSection && Item(focused)
                   && Item(focused->Parent())) {
            TZelDBWorkcenter::CheckWorkcenterInput(newId, newName);
            const qint64 key = TZelDBWorkcenter(m_connection)
                                   .AddWorkcenter(Item(focused->Parent())->Id, Item(focused)->Id, newId, newName);
            // The key goes into the node at once: LoadWorkCenterDetails below and later equipment
            // reads look the work centre up by it.
            if (key > 0) {
                added = addNode(focused);
                Item(added)->Key = key;
            }
        }
        // Reached with null when the focused row does not fit the level, or when the database
        // added nothing; both end in the same error.
        if (!added)
            throw TZelException(rsexinvalidparam);
        Item(added)->Id = newId;
        Item(added)->Name = newName;
        if (level == lvWorkCenter)
            LoadWorkCenterDetails(added);
    }
    ok = true;
    // After the update scope has closed, as focusing scrolls the tree to the new row.
    focusNode(added, column);
}

void TZelWorkcenterTree::EditWorkCenterItem()
{
    ZelRunGuarded(this, [this] {
        Node *node = m_tree->FocusedNode();
        const TZelMrpWcrItem *item = Item(node);
        if (!item)
            return;
        requireRight(actEdit);
        if (levelOf(node) == lvEquipment)
            editObject(true, item->Key);
        else
            runItemDialog(rsedit, levelOf(node), item->Id, item->Name, false);
    });
}

// Checks the input first, then writes, and changes the node only after the database accepted it.
// The old designation in the node is the key by which a department or section is updated, so it
// must not be overwritten earlier.
void TZelWorkcenterTree::ConfirmWorkCenterEdit(TZelProjectManagerWcrItemForm *, const QString &id,
                                               const QString &name, int level, bool &ok)
{
    ok = false;
    Node *node = m_tree->FocusedNode();
    TZelMrpWcrItem *item = Item(node);
    // The row is taken from the focus again at confirmation. If the focus has moved to another
    // level meanwhile, nothing is stored and `ok` stays false.
    if (!item || levelOf(node) != level)
        return;
    QString newId = id;
    QString newName = name;
    switch (level) {
    case lvDepartment:
        TZelDBDepartment::CheckDepartmentInput(newId, newName);
        // As when adding: a department cannot lose its designation.
        if (newId.isEmpty())
            throw TZelException(rsexprjmgrdepisnull);
        // Unchanged input skips the write and still counts as success, so confirming without a
        // change closes like any other.
        if ((newId != item->Id || newName != item->Name)
            && !TZelDBDepartment(m_connection).UpdateDepartment(item->Id, newId, newName))
            throw TZelException(rsexupdating);
        break;
    case lvSection:
        TZelDBDepartment::CheckPieceInput(newId, newName);
        if ((newId != item->Id || newName != item->Name)
            && !TZelDBDepartment(m_connection).UpdatePiece(Item(node->Parent())->Id, item->Id, newId, newName))
            throw TZelException(rsexupdating);
        break;
    case lvWorkCenter:
        TZelDBWorkcenter::CheckWorkcenterInput(newId, newName);
        if ((newId != item->Id || newName != item->Name)
            && !TZelDBWorkcenter(m_connection).UpdateWorkcenter(newId, newName, item->Key))
            throw TZelException(rsexupdating);
        break;
    default:
        return;
    }
    item->Id = newId;
    item->Name = newName;
    ok = true;
    m_tree->viewport()->update();
}

// Asks first, deletes in the database, then removes the node. Departments, sections and work
// centres throw when the database refuses, which leaves the node in place. Equipment has two ways
// out: yes removes only the placement in this work centre, no marks the object itself as deleted.
void TZelWorkcenterTree::DeleteWorkCenterItem()
{
    ZelRunGuarded(this, [this] {
        Node *node = m_tree->FocusedNode();
        const TZelMrpWcrItem *item = Item(node);
        if (!item)
            return;
        requireRight(actDelete);
        Column *column = focusColumn();
        const int row = m_tree->Nodes().VisibleRowOf(node);
        // The row above takes the focus afterwards. It is held by reference because a refresh can
        // remove it while the question is open; the first row has none above it, and then the
        // focus is not moved.
        const TZelNodeRef above(row > 0 ? m_tree->Nodes().VisibleAt(row - 1) : nullptr);
        const QString caption = ZelAppCaption();
        auto question = [&](const QString &format, const QString &text) {
            // QString::asprintf reads %s as UTF-8, hence the conversions. The designation is
            // passed as an argument, so a percent sign in it stays plain text.
            return ZelAskYesNo(this, caption, QString::asprintf(qUtf8Printable(format), qUtf8Printable(text)));
        };
        auto idAndName = [&] { return (item->Id + QLatin1Char(' ') + item->Name).trimmed(); };
        const int level = levelOf(node);
        bool gone = false;
        switch (level) {
        case lvDepartment:
            if (!question(rsqudeletedep, item->Id))
                return;
            if (!TZelDBDepartment(m_connection).DeleteDepartment(item->Id))
                throw TZelException(rsexprjmgrdepdelete);
            m_tree->DeleteNode(m_tree->IndexOfNode(node));
            break;
        case lvSection:
            if (!question(rsqudeletedeppcs, idAndName()))
                return;
            if (!TZelDBDepartment(m_connection).DeletePiece(Item(node->Parent())->Id, item->Id))
                throw TZelException(rsexprjmgrdepdelete);
            m_tree->DeleteNode(m_tree->IndexOfNode(node));
            break;
        case lvWorkCenter:
            if (!question(rsqudeletewcr, idAndName()))
                return;
            if (!TZelDBWorkcenter(m_connection).DeleteWorkcenter(item->Key))
                throw TZelException(rsexprjmgrwcrdelete);
            m_tree->DeleteNode(m_tree->IndexOfNode(node));
            break;
        case lvEquipment: {
            const QString text = QString::asprintf(
                "%s%s\"%s\" - %s%s\"%s\" - %s", qUtf8Printable(rsqudeletelinkwithwcr), "\r\n", qUtf8Printable(rsyes),
                qUtf8Printable(rsdeletelinkonly), "\r\n", qUtf8Printable(rsno), qUtf8Printable(rsdeletetorbinfromallwcr));
            const QMessageBox::StandardButton answer = ZelAskYesNoCancel(this, caption, text);
            if (answer == QMessageBox::Yes) {
                // By the row's key: its number may have changed since it was read.
                const bool deleted = TZelDBWorkcenter(m_connection).DeleteEquipment(item->RowKey);
                // The node goes in either case, since the placement no longer exists. Its item
                // goes with it, so `item` must not be used from here on.
                m_tree->DeleteNode(m_tree->IndexOfNode(node));
                if (!deleted)
                    gone = true; // another user removed it first
            } else if (answer == QMessageBox::No) {
                // Into the recycle bin as every other delete: it takes the type's edit right.
                if (!ZelTypeRights()(item->TypeId, TZelItemKind::Object, trEdit))
                    throw TZelException(rserrright_edit);
                // Here the node is left standing: the object may be placed in other work centres
                // too, and all of its rows go with the same event.
                TZelDBObject objects(m_connection);
                if (objects.IsOpen(item->Key))
                    throw TZelException(rserrobjisview);
                // The rows leave through the deletion refresh of the database events.
                objects.MarkDeleted(item->Key);
            } else {
                return;
            }
            break;
        }
        default:
            return;
        }
        if (Node *target = above.Get(); target && m_tree->Contains(target))
            focusNode(target, column);
        // Thrown last, so that the focus is already on a remaining row when the message appears.
        if (gone)
            throw TZelException(ZelPrjMgrRowChangedText());
    });
}

// Swaps the focused row with its next or previous sibling, so a row never leaves its parent, and
// at either end nothing happens. A result of false leaves the tree as it is; a database error
// leads to a reload and a search for the row that was to be moved.
void TZelWorkcenterTree::MoveWorkCenterItem(bool down)
{
    // Set when the database refused the move: the tree no longer matches it (another user
    // removed a row of it), so it is read again after the error is shown.
    std::vector<TZelMrpWcrItem> movedPath;
    Column *movedColumn = nullptr;
    ZelRunGuarded(this, [&] {
        Node *node = m_tree->FocusedNode();
        const TZelMrpWcrItem *item = Item(node);
        if (!item)
            return;
        // Both rights are asked for in either direction, as moving one row down moves its
        // neighbour up.
        if (!allowed(actMoveUp) || !allowed(actMoveDown))
            throw TZelException(rserrright_edit);
        Node *target = down ? m_tree->GetNextSibling(node) : m_tree->GetPrevSibling(node);
        const TZelMrpWcrItem *other = Item(target);
        if (!other)
            return;
        bool moved = false;
        try {
            switch (levelOf(node)) {
            case lvDepartment:
                moved = TZelDBDepartment(m_connection).MoveDepartment(item->Id, other->Id);
                break;
            case lvSection:
                moved = TZelDBDepartment(m_connection).MovePiece(Item(node->Parent())->Id, item->Id, other->Id);
                break;
            case lvWorkCenter:
                moved = TZelDBWorkcenter(m_connection).MoveWorkcenter(item->Key, other->Key);
                break;
            case lvEquipment:
                moved = TZelDBWorkcenter(m_connection).MoveEquipment(item->RowKey, item->InvNo, other->RowKey,
                                                                     other->InvNo);
                break;
            default:
                break;
            }
        } catch (const TZelDatabaseError &) {
            // Copies of the items from the department down, because the reload frees the nodes.
            // For a piece of equipment that is department, section, work centre, equipment, so the
            // index in the path is the level.
            for (Node *n = node; n; n = n->Parent())
                movedPath.insert(movedPath.begin(), Item(n) ? *Item(n) : TZelMrpWcrItem());
            movedColumn = focusColumn();
            throw;
        }
        if (!moved)
            return;
        // Read before the exchange. If the focus then rests on another node it is put back, so
        // pressing the button again goes on moving the same row.
        Column *column = m_tree->FocusedColumn();
        m_tree->ExchangeNodes(m_tree->IndexOfNode(node), m_tree->IndexOfNode(target));
        if (column && m_tree->FocusedNode() != node)
            m_tree->FocusCell(node, column, true);
        m_tree->ScrollIntoView();
    });
    // Outside the first guarded call, which has shown its error by now, and guarded on its own
    // because the reload can fail as well.
    if (!movedPath.empty())
        ZelRunGuarded(this, [&] { reloadAndFind(movedPath, movedColumn); });
}

void TZelWorkcenterTree::reloadAndFind(const std::vector<TZelMrpWcrItem> &path, Column *column)
{
    LoadWorkCenters();
    // Down the levels as the user would expand them, each expansion reading the level below.
    Node *found = nullptr;
    for (size_t level = 0; level < path.size(); ++level) {
        // Opening a row gives its children their own children, so the level searched next is
        // always loaded by the time it is needed.
        if (found && !found->Expanded())
            found->SetExpanded(true);
        const TZelMrpWcrItem &wanted = path[level];
        std::vector<Node *> candidates;
        if (found)
            candidates = found->Children();
        else
            for (Node *top = m_tree->GetFirstNode(); top; top = m_tree->GetNextSibling(top))
                candidates.push_back(top);
        Node *match = nullptr;
        for (Node *child : candidates) {
            const TZelMrpWcrItem *item = Item(child);
            // Work centres are compared by their key and equipment by the placement's key, since
            // the object may be placed more than once. Departments and sections are known here
            // only by designation, which is enough within the parent already matched.
            const bool same = item && (level == lvWorkCenter ? item->Key == wanted.Key
                                       : level == lvEquipment ? item->RowKey == wanted.RowKey
                                                              : item->Id == wanted.Id);
            if (same) {
                match = child;
                break;
            }
        }
        if (!match)
            return; // the moved item is gone
        found = match;
    }
    focusNode(found, column);
}

void TZelWorkcenterTree::AddEquipmentLink()
{
    ZelRunGuarded(this, [this] {
        if (!m_tree->FocusedNode())
            return;
        requireRight(actAdd);
        Node *centre = focusedWorkCenter();
        if (!centre)
            return;
        Column *column = focusColumn();
        // The search window is modal and events go on being handled under it, so the work centre
        // may be gone when it closes; the reference then gives null.
        const TZelNodeRef centreRef(centre);
        bool chosen = false;
        {
            TZelUpdateScope update(*m_tree);
            // A failing link is shown inside the search window, which then stays open.
            chosen = ZelRunSearch(this, m_connection, false, ZelSearchKindBit(TZelItemKind::Object),
                                  [this](QObject *sender, const TZelItemRef &item, bool &accept) {
                                      accept = false;
                                      ZelRunGuarded(qobject_cast<QWidget *>(sender), [&] {
                                          EquipmentLinkChosen(sender, item, accept);
                                      });
                                  });
        }
        Node *current = centreRef.Get();
        if (!chosen || !current)
            return;
        // Reads all the placements again, which brings the new one in with its number and stored
        // order. The focus goes to the last row in that order.
        LoadEquipment(current);
        if (current->GetChildCount())
            focusNode(current->GetChild(current->GetChildCount() - 1), column);
    });
}

// Decides whether the search window may close: `accept` stays false unless a placement was really
// added. The work centre is taken from the focus at the moment of choosing, not from the time the
// window was opened.
void TZelWorkcenterTree::EquipmentLinkChosen(QObject *, const TZelItemRef &item, bool &accept)
{
    accept = false;
    Node *centre = focusedWorkCenter();
    // Only an object can be equipment; a document leaves the search window open.
    if (!centre || item.Kind != TZelItemKind::Object)
        return;
    // AddEquipment reports through this number. If it comes back empty there is no placement, and
    // the exception is shown in the search window by the guard in AddEquipmentLink.
    QString invNo;
    TZelDBWorkcenter(m_connection).AddEquipment(item.TypeId, item.Key, Item(centre)->Key, invNo);
    if (invNo.isEmpty())
        throw TZelException(rserraddeqtowcr);
    accept = true;
}

// Opens the object card for an existing object, or for a new one that is then placed in the
// focused work centre. Editing ends with the card: what it changed is not written into the tree
// here.
void TZelWorkcenterTree::editObject(bool editing, qint64 key)
{
    std::unique_ptr<TZelPrjMgrObjForm> card(TZelRibbonForm::Create<TZelPrjMgrObjForm>(this));
    card->setObjectName(QStringLiteral("frmPMObjectForm"));
    card->setWindowTitle(QStringLiteral("Создание/редактирование"));
    TZelConfigFile *settings = config();
    if (settings)
        settings->ReadForm(card.get());
    TZelItemKind newKind = TZelItemKind::None;
    qint64 newKey = 0;
    QString newType;
    try {
        // The new object's kind, key and type are taken only if a card for creation was closed
        // with OK. In every other case newKey stays 0 and the method stops after saving the
        // layout.
        if (card->OpenItem(TZelItemKind::Object, editing ? 1 : 0, key) && card->ShowModal() == mrOk && !editing) {
            newKind = card->GetKind();
            newKey = card->GetKey();
            newType = card->ObjData.OT_ID;
        }
    } catch (const std::exception &e) {
        // Caught here and not left to the caller's guard, so that the form's layout is still saved
        // below.
        ZelShowError(this, ZelAppCaption(), ZelExceptionMessage(e));
    }
    if (settings)
        settings->WriteForm(card.get());
    // The values needed were copied out above, so the card can be destroyed before the tree is
    // changed.
    card.reset();
    // Only an object becomes equipment, and only of the work centre focused on this tab.
    if (editing || newKind != TZelItemKind::Object || newKey == 0)
        return;
    if (m_host && !m_host->IsTabShown(this))
        return;
    Node *centre = focusedWorkCenter();
    if (!centre)
        return;
    Column *column = focusColumn();
    QString invNo;
    TZelDBWorkcenter(m_connection).AddEquipment(newType, newKey, Item(centre)->Key, invNo);
    // No number means no placement. The object stays as the card created it, and the tree is left
    // alone.
    if (invNo.isEmpty())
        return;
    LoadEquipment(centre);
    if (centre->GetChildCount())
        focusNode(centre->GetChild(centre->GetChildCount() - 1), column);
}
