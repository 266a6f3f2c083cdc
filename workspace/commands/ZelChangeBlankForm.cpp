/*
 * Lets the user pick one of the blanks allowed for a document type. The caller fills the list with
 * LoadBlanks, runs the dialog and, once it is accepted, reads the choice with GetSelectedBlankId.
 * The choice is simply the focused tree node, with no separate field for it. Window placement and
 * column widths are read in the constructor and written back in the destructor.
 */
#include "workspace/commands/ZelChangeBlankForm.h"

#include "data/ZelOrvaSchema.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"
#include "kernel/ZelAppClientForms.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelOrvaKernel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ZelDB;

namespace {

TZelConfigFile *config()
{
    TZelAppKernel *kernel = AppKernel();
    return kernel ? kernel->Config() : nullptr;
}

// Used both as the initial widths and as the defaults when no stored width is found. The index is
// the column's position, so the loops over two columns must match this array.
const int kWidths[] = {500, 80};

} // namespace

TZelOrvaFormChangeBlank::TZelOrvaFormChangeBlank(QWidget *owner, TZelConnection *connection)
    : QDialog(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("FrmChangeBlank"));
    setWindowTitle(rsselecttheblank);
    resize(600, 390);
    // A connection given by the caller wins; the kernel's is the fallback. LoadBlanks runs its
    // query on whichever was set here.
    if (!m_connection)
        if (TZelORVAKernel *kernel = OrvaKernel())
            m_connection = kernel->Connection();

    BlankTree = new TZelTreeList(this);
    BlankTree->setObjectName(QStringLiteral("TreeBlankList"));
    ZelSetAdminColumns(BlankTree, {{rsname, QStringLiteral("NameColumn"), kWidths[0], 0},
                                   {rsversion, QStringLiteral("VersionColumn"), kWidths[1], 1}});
    // Ties a TBlankItem to each node, which lets LoadBlanks fill the record straight after
    // AddNode.
    ZelBindRecords<TBlankItem>(BlankTree);
    BlankTree->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const auto *item = ZelNodeItem<TBlankItem>(node); item && column)
            text = column->Tag() == 0 ? item->BNK_NAME : QString::number(item->BNK_VERSION);
    };
    BlankTree->OnDblClick = [this](TZelCustomTreeList *) { TreeDblClick(); };

    OkButton = new QPushButton(rsok, this);
    CancelButton = new QPushButton(rscancel, this);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *strip = new QFrame(this);
    strip->setFrameShape(QFrame::StyledPanel);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 8, 8, 8);
    stripLayout->setSpacing(8);
    stripLayout->addStretch();
    stripLayout->addWidget(OkButton);
    stripLayout->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BlankTree, 1);
    layout->addWidget(strip);

    // Without a kernel or its configuration the dialog keeps the size and widths set above.
    if (TZelConfigFile *c = config()) {
        c->ReadForm(this);
        for (int i = 0; i < 2; ++i)
            if (TZelHeaderColumnItem *column = BlankTree->GetColumns().GetItem(i))
                column->SetWidth(c->ReadInteger(objectName(), columnKey(i), kWidths[i]));
    }
}

TZelOrvaFormChangeBlank::~TZelOrvaFormChangeBlank()
{
    if (TZelConfigFile *c = config()) {
        c->WriteForm(this);
        for (int i = 0; i < 2; ++i)
            if (TZelHeaderColumnItem *column = BlankTree->GetColumns().GetItem(i))
                c->WriteInteger(objectName(), columnKey(i), column->Width());
    }
}

// "TreeBlankList.Column[0].Width": this window's own key form.
QString TZelOrvaFormChangeBlank::columnKey(int index) const
{
    return QStringLiteral("%1.Column[%2].Width").arg(BlankTree->objectName()).arg(index);
}

// Replaces the list with the blanks linked to typeId, in the order kept in the link table, and
// focuses the one now in use. A type with no blanks gives an empty list and still returns true.
bool TZelOrvaFormChangeBlank::LoadBlanks(const QString &typeId, const QString &currentBlankId)
{
    TZelBaseNode *current = nullptr;
    const QString wanted = currentBlankId.toUpper();
    {
        TZelDbOperation op(m_connection, TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        TZelUpdateScope update(*BlankTree);
        BlankTree->Clear();
        const auto &d = DOC_TYPES_BLANKS;
        const auto &b = BLANK;
        q.SetSQL(ZelSql("select b.%s, b.%s, b.%s from %s d inner join %s b on (b.%s = d.%s) where (d.%s = :%s) "
                        "order by d.%s ",
                        {b.BNK_ID, b.BNK_NAME, b.BNK_VERSION, d.Name, b.Name, b.BNK_ID, d.BNK_ID, d.DT_ID, d.DT_ID,
                         d.ORDER_}));
        q.ParamByName(QString::fromLatin1(d.DT_ID)).SetAsString(typeId);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            TZelBaseNode *node = BlankTree->AddNode();
            auto *item = ZelNodeItem<TBlankItem>(node);
            item->BNK_ID = q.Fields(0).AsString();
            item->BNK_NAME = q.Fields(1).AsString();
            item->BNK_VERSION = q.Fields(2).AsInteger();
            // Both sides are upper-cased, so an identifier that differs just in letter case still
            // finds its row.
            if (item->BNK_ID.toUpper() == wanted)
                current = node;
        }
        op.Commit();
    }
    // Focus is set after the block, when the update scope has ended and the rows are complete. If
    // the current blank is not in the list, no row is focused here.
    if (current)
        BlankTree->FocusCell(current, BlankTree->GetColumns().GetItem(0), true);
    return true;
}

// An empty string means that no row has the focus.
QString TZelOrvaFormChangeBlank::GetSelectedBlankId() const
{
    const auto *item = ZelNodeItem<TBlankItem>(BlankTree->FocusedNode());
    return item ? item->BNK_ID : QString();
}

// Without a focused row the dialog stays open, so accepting it implies that a blank was chosen. A
// double click takes the same path.
void TZelOrvaFormChangeBlank::OkClick()
{
    if (BlankTree->FocusedNode())
        accept();
}

void TZelOrvaFormChangeBlank::TreeDblClick()
{
    OkClick();
}
