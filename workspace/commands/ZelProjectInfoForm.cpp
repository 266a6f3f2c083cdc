/*
 * Shows what is known about one workspace tab as a two-column tree of attribute and value. The
 * constructor builds the tree, its drawing hooks and the button strip and restores the saved
 * geometry, but adds no rows, so Fill has to run before the window is shown. Fill mixes what the
 * tab record already holds with two queries on one reading operation and puts each row in through
 * AddInfo. The destructor stores the geometry and column widths again for the next opening.
 */
#include "workspace/commands/ZelProjectInfoForm.h"

#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"
#include "kernel/ZelAppClientForms.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/tabs/ZelTabState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ZelDB;

namespace {

// A null date becomes an empty text, so its row still appears in the tree with a blank value.
QString stamp(const TZelField &field)
{
    return field.IsNull() ? QString() : field.AsDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

TZelProjectInfoForm::TZelProjectInfoForm(QWidget *owner, TZelConnection *connection)
    : TZelRibbonForm(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("PROJECT_INFO"));
    setWindowTitle(QStringLiteral("%1 - %2").arg(TZelAppKernel::GetCaption(), rsinfo));
    resize(550, 600);
    // Without a connection from the caller and without a kernel the member stays null.
    if (!m_connection)
        if (TZelORVAKernel *kernel = OrvaKernel())
            m_connection = kernel->Connection();

    InfoTree = new TZelTreeList(this);
    InfoTree->setObjectName(QStringLiteral("InfoTree"));
    // The last number of each column is its tag: the hooks below tell the name column (0) from the
    // value column (1) by it, not by position.
    ZelSetAdminColumns(InfoTree, {{rsattrs, QStringLiteral("Main"), 200, 0}, {rsvalue, QStringLiteral("Value"), 300, 1}});
    ZelBindRecords<TInfoTreeItem>(InfoTree);
    InfoTree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TInfoTreeItem>(node); item && column)
            text = column->Tag() == 0 ? item->Name : column->Tag() == 1 ? item->Value : QString();
    };
    // The font is changed on the painter just before the cell is drawn. Roots without children,
    // such as the UUID row, keep the plain font.
    InfoTree->OnBeforeCellDraw = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column,
                                    QPainter *canvas, TZelTLCellParam &) {
        // Only a heading (a root with rows below it) stands out.
        if (column && column->Tag() == 0 && node && node->GetLevel() == 0 && node->GetChildCount() > 0) {
            QFont font = canvas->font();
            font.setBold(true);
            font.setUnderline(true);
            canvas->setFont(font);
        }
    };

    CloseButton = new QPushButton(rsclose, this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *strip = new QFrame(this);
    strip->setFrameShape(QFrame::StyledPanel);
    strip->setFixedHeight(CloseButton->sizeHint().height() + 20);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->addStretch();
    stripLayout->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(InfoTree, 1);
    layout->addWidget(strip);

    // Restored last, because the column widths can be applied only to a tree that already has its
    // columns.
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config()) {
        kernel->Config()->ReadForm(this);
        kernel->Config()->ReadColumnWidths(this, InfoTree);
    }
}

TZelProjectInfoForm::~TZelProjectInfoForm()
{
    // The tree is still alive here: Qt deletes child widgets in the base destructor, which runs
    // after this body.
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config()) {
        kernel->Config()->WriteForm(this);
        kernel->Config()->WriteColumnWidths(this, InfoTree);
    }
}

// The texts go into the record bound to the new node, from which OnGetText reads them. The node is
// returned so that the caller can hang further rows under it.
TZelBaseNode *TZelProjectInfoForm::AddInfo(TZelBaseNode *parent, const QString &name, const QString &value)
{
    TZelBaseNode *node = parent ? InfoTree->AddChildNode(parent) : InfoTree->AddNode();
    if (auto *item = ZelNodeItem<TInfoTreeItem>(node)) {
        item->Name = name;
        item->Value = value;
    }
    return node;
}

// The tree is cleared first, so the form can be filled again. A tab that is neither an object nor
// a document gives an empty tree and still True.
bool TZelProjectInfoForm::Fill(const TZelTabData *tab)
{
    if (!tab)
        return false;
    InfoTree->Clear();
    TZelDbOperation op(m_connection, TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    if (tab->Kind == TZelItemKind::Object) {
        AddInfo(nullptr, rstype, rsobject);
        AddInfo(nullptr, rsdesignation, tab->DocID);
        AddInfo(nullptr, rsname, tab->DocName);
    } else if (tab->Kind == TZelItemKind::Document) {
        AddInfo(nullptr, rstype, rsdocument);
        AddInfo(nullptr, rsdesignation, tab->DocID);
        AddInfo(nullptr, rsname, tab->DocName);
        // Version 2, revision 1 with the description "draft" reads "2.1 (draft)". The description
        // is put in last, so a "%1" inside it is not taken for a placeholder.
        AddInfo(nullptr, rscurrentversion,
                QStringLiteral("%1.%2 (%3)").arg(tab->Version).arg(tab->Revision).arg(tab->RevDesc));
        AddInfo(nullptr, rsactualityversion, QStringLiteral("%1.%2").arg(tab->ActualVersion).arg(tab->ActualRevision));
        AddInfo(nullptr, QStringLiteral("UUID"), tab->FileUUID);

        const auto &df = DOC_FILES;
        const auto &e = EMPLOYEES;
        // The names fill the placeholders strictly by position, and the order of the selected
        // fields fixes the indexes below: 0 is the employee key, 1 to 4 the dates, 5 the full
        // name. The inner join gives no row when the employee is absent; the author and date rows
        // are then left out.
        q.SetSQL(ZelSql("select df.%s, df.%s, df.%s, df.%s, df.%s, e.%s from %s df inner join %s e on (e.%s = df.%s) "
                        "where df.%s = :%s ",
                        {df.EMP_UK, df.DT_CREATE, df.DT_UPDATE, df.ACTIVE_DT_BEG, df.ACTIVE_DT_END, e.EMP_FULL, df.Name,
                         e.Name, e.EMP_UK, df.EMP_UK, df.FILE_UK, df.FILE_UK}));
        q.ParamByName(QString::fromLatin1(df.FILE_UK)).SetAsLargeInt(tab->FileKey);
        q.Open();
        if (!q.Eof()) {
            AddInfo(nullptr, rscreated, q.Fields(5).AsString());
            AddInfo(nullptr, rsdate_create, stamp(q.Fields(1)));
            AddInfo(nullptr, rsdate_update, stamp(q.Fields(2)));
            AddInfo(nullptr, rsdate_activated, stamp(q.Fields(3)));
            AddInfo(nullptr, rsdate_cancelled, stamp(q.Fields(4)));
        }
        // The same query object runs the next statement, so it is closed first.
        q.Close();

        // The heading is added even without a loaded document; having no rows below it, it is then
        // drawn plain.
        TZelBaseNode *current = AddInfo(nullptr, rsblankcurrent, QString());
        if (tab->Doc) {
            const TZelBlank &blank = tab->Doc->Blank();
            AddInfo(current, rsblank, blank.ID());
            AddInfo(current, rsblankname, blank.Caption());
            AddInfo(current, rsblankversion, QString::number(blank.Version()));
        }
        current->SetExpanded(true);

        TZelBaseNode *offered = AddInfo(nullptr, rsblankstypeavailable, QString());
        const auto &d = DOC_TYPES_BLANKS;
        const auto &b = BLANK;
        // The blanks come in the order set for the type, the id as the row's name and the blank's
        // name as its value.
        q.SetSQL(ZelSql("select b.%s, b.%s from %s d inner join %s b on (b.%s = d.%s) where (d.%s = :%s) order by d.%s",
                        {b.BNK_ID, b.BNK_NAME, d.Name, b.Name, b.BNK_ID, d.BNK_ID, d.DT_ID, d.DT_ID, d.ORDER_}));
        q.ParamByName(QString::fromLatin1(d.DT_ID)).SetAsString(tab->TypeId);
        q.Open();
        for (; !q.Eof(); q.Next())
            AddInfo(offered, q.Fields(0).AsString(), q.Fields(1).AsString());
        offered->SetExpanded(true);
    }
    op.Commit();
    return true;
}
