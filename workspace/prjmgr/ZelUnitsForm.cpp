/*
 * Builds a modal chooser over the units cache: LoadUnits hangs each cached item on a root node,
 * the tree fetches cell texts through callbacks, and GetSelectedId reads the focused row back. The
 * OK button, a double click and Enter in the tree all end in a click on OkButton, so OkClick alone
 * decides whether there is a row to accept. The nodes only borrow their items, so the cache must
 * outlive the rows. Bounds, column widths and the search text are read from the configuration at
 * construction and written back at destruction.
 */
#include "workspace/prjmgr/ZelUnitsForm.h"

#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaRefOKEI.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelTreesExt.h"
#include "kernel/ZelOrvaKernel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Null without a kernel; the constructor and the destructor then skip the stored layout.
TZelConfigFile *config() { return OrvaKernel() ? OrvaKernel()->Config() : nullptr; }

QString yesNo(bool value) { return value ? QStringLiteral("Да") : QStringLiteral("Нет"); }

} // namespace

TZelRefOkeiForm::TZelRefOkeiForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setObjectName(QStringLiteral("OKEIFORM"));
    setWindowTitle(QStringLiteral("Справочник единиц измерения"));
    resize(640, 420);

    Pages = new QTabWidget(this);
    UnitsPage = new QWidget;
    Pages->addTab(UnitsPage, QStringLiteral("Единицы измерения"));
    OkeiTree = new TZelTreeList(UnitsPage);
    OkeiTree->setObjectName(QStringLiteral("TREEOKEI"));
    auto *pageLayout = new QVBoxLayout(UnitsPage);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->addWidget(OkeiTree);

    FindButton = new QPushButton(QStringLiteral("Найти"), this);
    FindNextButton = new QPushButton(QStringLiteral("Найти далее"), this);
    OkButton = new QPushButton(QStringLiteral("ОК"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    for (QPushButton *b : {FindButton, FindNextButton, OkButton, CancelButton})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    // Estimates the button row as four Cancel buttons; the 50 covers three gaps of 10 and the side
    // margins of 8 and 10, which make 48.
    setMinimumWidth(CancelButton->sizeHint().width() * 4 + 50);

    Finder = new TZelTreeListFind(this);
    // The tree is asked for at search time through the virtual GetFindTree, so a derived form can
    // point the search at another one.
    Finder->OnGetTreeList = [this](TZelTreeListFind *, TZelCustomTreeList *&tree) { tree = GetFindTree(); };

    connect(FindButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { FindClick(); }); });
    connect(FindNextButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { FindNextClick(); }); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    CancelButton->installEventFilter(this);

    // Virtual, but a call from the constructor runs this class's version even for a derived form.
    // It has to precede ReadColumnWidths, which needs the columns.
    InitTree(OkeiTree);

    if (TZelConfigFile *c = config()) {
        c->ReadForm(this);
        c->ReadColumnWidths(this, OkeiTree);
        Finder->FindText = c->ReadString(objectName(), QStringLiteral("Find"), QString());
    }
}

TZelRefOkeiForm::~TZelRefOkeiForm()
{
    // Child widgets live until the QWidget destructor runs, so the tree still has its columns to
    // save here.
    if (TZelConfigFile *c = config()) {
        c->WriteColumnWidths(this, OkeiTree);
        c->WriteForm(this);
        c->WriteString(objectName(), QStringLiteral("Find"), Finder->FindText);
    }
    // The rows point into the cache: clear them before the tree's own teardown runs.
    OkeiTree->Clear();
}

void TZelRefOkeiForm::InitTree(TZelTreeList *tree)
{
    // The last number of each column is its tag, and OnGetText picks the unit's field by that tag,
    // not by the column's position.
    tree->GetColumns().SetColumns({{QStringLiteral("Обозначение"), QStringLiteral("OKEI_ID"), 100, 0},
                                   {QStringLiteral("Наименование"), QStringLiteral("OKEI_NAM"), 200, 1},
                                   {QStringLiteral("Код"), QStringLiteral("OKEI_CODE"), 70, 2},
                                   {QStringLiteral("Обозначение (EN)"), QStringLiteral("OKEI_EN"), 100, 3},
                                   {QStringLiteral("Группа"), QStringLiteral("GR_ID"), 200, 4},
                                   {QStringLiteral("Используется"), QStringLiteral("IS_USED"), 100, 5},
                                   {QStringLiteral("По-умолчанию"), QStringLiteral("IS_DEFAULT"), 100, 6}});
    tree->SetRootColumnTag(0);
    tree->Header().SetOptions(tree->Header().Options() | hoFullWidth);
    tree->SetOptions(tloFullRowSelect | tloHorzLine | tloVertLine);
    tree->OnDblClick = [this](TZelCustomTreeList *) { TreeDblClick(); };
    // The data pointer is the cache's item: set and cleared, never freed here.
    tree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = nullptr; };
    tree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = nullptr; };
    // A node has no item between AddNode and the assignment in LoadUnits; the text then stays as
    // it came in.
    tree->OnGetText = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QString &text) {
        const TZelOrva_REF_OKEI_Item *unit = NodeData(node);
        if (!unit || !column)
            return;
        switch (column->Tag()) {
        case 0: text = unit->OkeiId; break;
        case 1: text = unit->OkeiName; break;
        case 2: text = QString::number(unit->OkeiCode); break;
        case 3: text = unit->OkeiEn; break;
        case 4: text = unit->GrId; break;
        case 5: text = yesNo(unit->IsUsed); break;
        case 6: text = yesNo(unit->IsDefault); break;
        default: break;
        }
    };
    tree->OnKeyPress = [this](TZelCustomTreeList *, QKeyEvent *e) { treeKeyPress(e); };
}

bool TZelRefOkeiForm::eventFilter(QObject *watched, QEvent *event)
{
    // The window itself leaves Escape alone; on the Cancel button it cancels.
    if (watched == CancelButton && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        CancelButton->click();
        return true;
    }
    return TZelRibbonForm::eventFilter(watched, event);
}

// Works by clicking the buttons, so a disabled button refuses its key as well.
void TZelRefOkeiForm::treeKeyPress(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        OkButton->click();
    else if (e->key() == Qt::Key_Escape)
        CancelButton->click();
}

// Rebuilds the rows inside one update scope. Without OrvaRoot or its units the tree ends up empty
// and the result is false.
bool TZelRefOkeiForm::LoadUnits()
{
    TZelUpdateScope update(*OkeiTree);
    OkeiTree->Clear();
    TZelOrvaRefOKEI *units = OrvaRoot ? OrvaRoot->GetRefOKEI() : nullptr;
    if (units)
        for (int i = 0; i < units->Count(); ++i)
            OkeiTree->AddNode()->Data = units->Unit(i);
    return OkeiTree->GetCount() > 0;
}

QString TZelRefOkeiForm::GetSelectedId() const
{
    // NodeData passes a null node on as a null unit, so an empty tree needs no test of its own.
    const TZelOrva_REF_OKEI_Item *unit = NodeData(OkeiTree->FocusedNode());
    return unit ? unit->OkeiId : QString();
}

void TZelRefOkeiForm::FindClick() { Finder->Find(); }

void TZelRefOkeiForm::FindNextClick() { Finder->FindNext(); }

void TZelRefOkeiForm::OkClick()
{
    // Without a focused row the click does nothing and the form stays open, so after mrOk there
    // was a row for GetSelectedId to read.
    if (OkeiTree->FocusedNode())
        SetModalResult(mrOk);
}

TZelCustomTreeList *TZelRefOkeiForm::GetFindTree() { return OkeiTree; }

void TZelRefOkeiForm::TreeDblClick() { OkButton->click(); }
