/*
 * Shows where an object is stored: LoadItem reads the object's warehouse row as the total, then
 * all storage cells, and builds a tree of total, departments, sections and cells. Each node owns a
 * TZelWhsNodeData, which the tree's callbacks create, free and turn into text through
 * ZelWhsCellText. The cells arrive sorted, so departments and sections are opened as their names
 * change and summed on the way. Level is shared by the level buttons and the drawing callback: a
 * load resets it to -1, a button sets it to the depth to highlight.
 */
#include "workspace/prjmgr/ZelWarehouseTab.h"

#include "data/ZelDBStatements.h"
#include "data/ZelItemRef.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelRibbonBar.h"
#include "kernel/ZelConnect.h"

#include <QPainter>
#include <QToolButton>

namespace {

// The index of an action becomes its button's tag and so the tree depth it opens: the third entry
// carries tag 2, the sections being at depth 2 below total and department.
const char *const levelActions[] = {"ActPrjMgrWarehouseLevel01", "ActPrjMgrWarehouseLevel02",
                                    "ActPrjMgrWarehouseLevel03", "ActPrjMgrWarehouseLevel04"};

// The eight figures in the order the statements select them, from the first column given.
void readFigures(const TZelQuery &q, int first, TZelWhsNodeData &data)
{
    // A cell without a row for the object comes back with nulls: they read as 0.
    double *figures[] = {&data.WH_ORD, &data.WH_BLC, &data.WH_NOW, &data.WH_LCK,
                         &data.WH_BUY, &data.WH_MNF, &data.WH_OUT, &data.WH_PRICE};
    // Both select lists name the figures in this order, starting at field 0 for the total and at
    // field 5 for a cell, whose first five fields are its key and designations.
    for (int i = 0; i < 8; ++i)
        *figures[i] = q.Fields(first + i).AsFloat();
}

} // namespace

TZelPrjMgrRightTab::TZelPrjMgrRightTab(QWidget *owner) : QWidget(owner)
{
    ToolBar = new TZelRibbonPanelToolBar(this);
    Panel = new QWidget(this);
    AnchorControl(Panel, akTop, 0, ToolBar, asrBottom);
    AnchorControl(Panel, akLeft, 0, this, asrLeft);
    AnchorControl(Panel, akRight, 0, this, asrRight);
    AnchorControl(Panel, akBottom, 0, this, asrBottom);
}

// Name is left alone, so a section keeps its own designation while the cells are added to it.
void TZelWhsNodeData::Add(const TZelWhsNodeData &other)
{
    WH_ORD += other.WH_ORD;
    WH_BLC += other.WH_BLC;
    WH_NOW += other.WH_NOW;
    WH_LCK += other.WH_LCK;
    WH_BUY += other.WH_BUY;
    WH_MNF += other.WH_MNF;
    WH_OUT += other.WH_OUT;
    WH_PRICE += other.WH_PRICE;
}

// A figure of 2.5 reads 2.5000 at tags 1 to 7 and 2.50 at tag 8; an unknown tag gives an empty
// text.
QString ZelWhsCellText(const TZelWhsNodeData &data, int tag)
{
    // QString::number formats in the C locale: the full stop whatever the user's settings.
    switch (tag) {
    case 0:
        return data.Name;
    case 1:
        return QString::number(data.WH_ORD, 'f', 4);
    case 2:
        return QString::number(data.WH_BLC, 'f', 4);
    case 3:
        return QString::number(data.WH_NOW, 'f', 4);
    case 4:
        return QString::number(data.WH_LCK, 'f', 4);
    case 5:
        return QString::number(data.WH_BUY, 'f', 4);
    case 6:
        return QString::number(data.WH_MNF, 'f', 4);
    case 7:
        return QString::number(data.WH_OUT, 'f', 4);
    case 8:
        return QString::number(data.WH_PRICE, 'f', 2);
    default:
        return {};
    }
}

TZelPrjMgrWhsTab::TZelPrjMgrWhsTab(QWidget *owner, TZelConnection *connection)
    : TZelPrjMgrRightTab(owner), m_connection(connection)
{
    // Pointers to the members, in the order of levelActions, so that one loop can fill all four.
    QToolButton **buttons[] = {&Level01Button, &Level02Button, &Level03Button, &Level04Button};
    QWidget *previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        QToolButton *button = AddToolButton(ToolBar, QStringLiteral("24x24"), QLatin1String(levelActions[i]), previous);
        button->setObjectName(QLatin1String(levelActions[i]));
        button->setEnabled(true);
        button->setProperty("tag", i);
        connect(button, &QToolButton::clicked, this, [this, button] { LevelButtonClick(button); });
        *buttons[i] = button;
        previous = button;
    }

    WhsTree = new TZelTreeList(Panel);
    WhsTree->setObjectName(QStringLiteral("WhsTree"));
    AnchorControl(WhsTree, akTop, 0, Panel, asrTop);
    AnchorControl(WhsTree, akLeft, 0, Panel, asrLeft);
    AnchorControl(WhsTree, akRight, 0, Panel, asrRight);
    AnchorControl(WhsTree, akBottom, 0, Panel, asrBottom);
    WhsTree->GetColumns().SetColumns({{QStringLiteral("Склад"), QStringLiteral("ID"), 120, 0},
                                      {QStringLiteral("Заказано"), QStringLiteral("ORD"), 70, 1},
                                      {QStringLiteral("Баланс"), QStringLiteral("BLC"), 70, 2},
                                      {QStringLiteral("Остаток"), QStringLiteral("NOW"), 70, 3},
                                      {QStringLiteral("Зарезерв."), QStringLiteral("LCK"), 70, 4},
                                      {QStringLiteral("В закупке"), QStringLiteral("BUY"), 70, 5},
                                      {QStringLiteral("В произ-\nводстве"), QStringLiteral("MNF"), 70, 6},
                                      {QStringLiteral("Передано\n(с возвр.)"), QStringLiteral("OUT"), 70, 7},
                                      {QStringLiteral("Стоимость\nс НДС"), QStringLiteral("PRICE"), 80, 8}});
    WhsTree->SetRootColumnTag(0);
    WhsTree->SetOptions(tloVertLine | tloHorzLine);
    WhsTree->Header().SetOptions(WhsTree->Header().Options() | hoMultiline | hoVariableHeight | hoFullWidth);

    // Set before the first node is added: LoadItem writes into NodeData of a new node without
    // testing it, and OnFreeNodeData is the matching delete.
    WhsTree->OnInitNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { node->Data = new TZelWhsNodeData; };
    WhsTree->OnFreeNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) {
        delete NodeData(node);
        node->Data = nullptr;
    };
    WhsTree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const TZelWhsNodeData *d = NodeData(node); d && column)
            text = ZelWhsCellText(*d, column->Tag());
    };
    WhsTree->OnGetImageIndex = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *, int &index) { index = -1; };
    WhsTree->OnBeforeCellDraw = [this](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                       QPainter *canvas, TZelTLCellParam &param) {
        const TZelWhsNodeData *d = NodeData(node);
        if (!d || !column)
            return;
        if (column->Tag() > 0)
            param.Alignment = TZelAlignment::Right;
        // With no level chosen only a negative balance is marked, in its own column: WH_BLC of -1
        // changes the pen at tag 2. Once a level is chosen, that marking gives way to bold rows at
        // the level and another pen for all the others.
        if (Level == -1) {
            if (column->Tag() == 2 && d->WH_BLC < 0)
                canvas->setPen(ZelColorToQColor(0x0000FF));
        } else if (node->GetLevel() == Level) {
            QFont font = canvas->font();
            font.setBold(true);
            canvas->setFont(font);
        } else {
            canvas->setPen(ZelColorToQColor(0x808080));
        }
    };
}

void TZelPrjMgrWhsTab::Clear()
{
    TZelUpdateScope update(*WhsTree);
    WhsTree->Clear();
}

// Both statements run in one reading transaction. An item that is not an object leaves the tree
// cleared, and so does an object without a warehouse row, for which the cells are not read at all.
void TZelPrjMgrWhsTab::LoadItem(const TZelItemRef &item)
{
    using namespace ZelDB;
    Level = -1;
    TZelDbOperation op(TZelDBStatements(m_connection).Connection(), TZelTransaction::Reading);
    TZelUpdateScope update(*WhsTree);
    WhsTree->Clear();
    if (item.Kind != TZelItemKind::Object)
        return;
    TZelQuery &q = op.Query();
    const auto &w = WAREHOUSE;
    q.SetSQL(ZelSql("select %s, %s, %s, %s, %s, %s, %s, %s from %s where (%s = :%s) and (%s = :%s)",
                    {w.WH_ORD, w.WH_BLC, w.WH_NOW, w.WH_LCK, w.WH_BUY, w.WH_MNF, w.WH_OUT, w.WH_PRICE, w.Name,
                     w.OBJ_UK, w.OBJ_UK, w.OT_ID, w.OT_ID}));
    q.ParamByName(QLatin1String(w.OBJ_UK)).SetAsLargeInt(item.Key);
    q.ParamByName(QLatin1String(w.OT_ID)).SetAsString(item.TypeId);
    q.Open();
    if (q.Eof()) {
        op.Commit();
        return;
    }
    // The total is the warehouse row itself, not the sum of the cells below it.
    TZelBaseNode *total = WhsTree->AddNode();
    NodeData(total)->Name = QStringLiteral("Итого");
    readFigures(q, 0, *NodeData(total));
    total->SetExpanded(true);
    // The query is reused for the cells, so the first result is closed before the new statement is
    // set.
    q.Close();

    const auto &r = REF_DEP_PIECE_CELLS;
    const auto &c = WAREHOUSE_CELLS;
    // The object's conditions stand in the join and not in a where clause, which would drop the
    // cells that hold nothing of it. The order by is what the grouping loop below relies on: rows
    // of one department, and of one section in it, must come together.
    q.SetSQL(ZelSql("select r.%s, r.%s, r.%s, r.%s, r.%s, c.%s, c.%s, c.%s, c.%s, c.%s, c.%s, c.%s, c.%s from %s r "
                    "left join %s c on (c.%s = r.%s and c.%s = :%s and c.%s = :%s) order by r.%s, r.%s, r.%s, r.%s ",
                    {r.CELL_UK, r.DEP_ID, r.DEP_PCS, r.AREA_ID, r.CELL_ID, c.WH_ORD, c.WH_BLC, c.WH_NOW, c.WH_LCK,
                     c.WH_BUY, c.WH_MNF, c.WH_OUT, c.WH_PRICE, r.Name, c.Name, c.CELL_UK, r.CELL_UK, c.OBJ_UK,
                     c.OBJ_UK, c.OT_ID, c.OT_ID, r.DEP_ID, r.DEP_PCS, r.AREA_ID, r.CELL_ID}));
    q.ParamByName(QLatin1String(c.OBJ_UK)).SetAsLargeInt(item.Key);
    q.ParamByName(QLatin1String(c.OT_ID)).SetAsString(item.TypeId);
    q.Open();
    TZelBaseNode *department = nullptr;
    TZelBaseNode *section = nullptr;
    // Rows A/1, A/2, B/2 give department A with sections 1 and 2, then department B with a section
    // 2 of its own. Had the section not been reset at the change to B, the last cell would have
    // been added under A.
    for (; !q.Eof(); q.Next()) {
        const QString depId = q.Fields(1).AsString();
        const QString sectionId = q.Fields(2).AsString();
        if (!department || NodeData(department)->Name != depId) {
            department = WhsTree->AddChildNode(total);
            NodeData(department)->Name = depId;
            section = nullptr; // a new department starts its own sections
        }
        if (!section || NodeData(section)->Name != sectionId) {
            section = WhsTree->AddChildNode(department);
            NodeData(section)->Name = sectionId;
        }
        TZelBaseNode *cell = WhsTree->AddChildNode(section);
        TZelWhsNodeData *data = NodeData(cell);
        // Area 02 and cell 15 are shown as 02-15.
        data->Name = q.Fields(3).AsString() + QLatin1Char('-') + q.Fields(4).AsString();
        readFigures(q, 5, *data);
        // The sums grow cell by cell; the total node is not touched, as it has its figures from
        // the warehouse row.
        NodeData(section)->Add(*data);
        NodeData(department)->Add(*data);
    }
    q.Close();
    op.Commit();
    // Each column as wide as its caption and its widest name or figure: all the figures and the
    // price then fit beside the cells in the room the tab is given.
    TZelHeaderColumns &columns = WhsTree->GetColumns();
    // Measured only now, because the width depends on the names and figures just filled in.
    for (int i = 0; i < columns.Count(); ++i)
        columns.GetItem(i)->SetWidth(WhsTree->ContentWidth(columns.GetItem(i)));
}

// Hidden columns do not count. The result follows the last load, or a later resize of a column by
// other means.
int TZelPrjMgrWhsTab::ColumnsWidth() const
{
    int width = 0;
    const TZelHeaderColumns &columns = WhsTree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns.GetItem(i)->Visible())
            width += columns.GetItem(i)->Width();
    return width;
}

void TZelPrjMgrWhsTab::LevelButtonClick(QToolButton *sender)
{
    if (!sender)
        return;
    // OnBeforeCellDraw compares Level with each node's depth. The repaint is asked for explicitly,
    // since the expansion may leave every row where it was and only the highlight changes.
    Level = sender->property("tag").toInt();
    WhsTree->ExpandToLevel(Level);
    WhsTree->viewport()->update();
}
