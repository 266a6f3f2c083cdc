/*
 * Lets the user mark one revision of a document and either save it as a new version or close the
 * active one. LoadRevisions has to run first: it sets Kind, decides which action buttons show and
 * fills one record for each tree node. The tree handlers read and change those records, and their
 * Marked flag carries the selection. ActivateRevision and CancelVersion take the marked record,
 * treat a hidden button as a missing permission, change the database, run the plugin hooks and end
 * the window with mrOk. Answering no to their question leaves the window open and the database as
 * it was.
 */
#include "workspace/cards/ZelRevisionForm.h"

#include "data/ZelDBDocument.h"
#include "data/ZelOrvaItem.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "data/ZelOrvaTypes.h"
#include "document/ZelDoc.h"
#include "document/ZelDocCore.h"
#include "document/ZelDocIntf.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelLockCaption.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "plugins/ZelOrvaPlugins.h"
#include "plugins/ZelOrva_.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

// Throws instead of returning null, so callers can use the reference at once. LoadRevisions also
// relies on this call for its later unchecked use of OrvaRoot.
TZelDBDocument &docs()
{
    if (!OrvaRoot)
        throw TZelException(QStringLiteral("Слой данных не создан"));
    return *OrvaRoot->DB()->Document();
}

QString caption() { return TZelAppKernel::GetCaption(); }

// An invalid time gives an empty string, so a revision that was never activated or is not yet
// cancelled shows a blank cell.
QString dateText(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(); }

// Null when there is no application kernel; the constructor and destructor then skip the stored
// layout.
TZelConfigFile *settings() { return AppKernel() ? AppKernel()->Config() : nullptr; }

} // namespace

TZelRevisionForm::TZelRevisionForm(QWidget *owner) : TZelRibbonForm(owner)
{
    setObjectName(QStringLiteral("REVISION_FORM"));
    setWindowTitle(QStringLiteral("Выберите редакцию"));
    resize(800, 600);

    StatusCaption = new TZelLockCaption(this);
    RevTree = new TZelTreeList(this);
    RevTree->setObjectName(QStringLiteral("REV_TREE"));
    // The last number of each column is its tag. CellText and the check handlers choose by that
    // tag, so a column added or renumbered here needs the matching case there.
    RevTree->GetColumns().SetColumns({{QStringLiteral("Редакция"), QStringLiteral("Main"), 150, 0},
                         {QStringLiteral("Описание"), QStringLiteral("Description"), 100, 1},
                         {QStringLiteral("Создан"), QStringLiteral("Created"), 100, 2},
                         {QStringLiteral("Дата создания"), QStringLiteral("Date_CREATE"), 110, 3},
                         {QStringLiteral("Дата изменения"), QStringLiteral("Date_UPDATE"), 110, 4},
                         {QStringLiteral("Введен"), QStringLiteral("Date_ACTIVATED"), 75, 5},
                         {QStringLiteral("Отменен"), QStringLiteral("Date_CANCELLED"), 75, 6},
                         {QStringLiteral("Заменено на"), QStringLiteral("Replace"), 80, 7}});
    for (int i = 0; i < RevTree->GetColumns().Count(); ++i) {
        TZelHeaderColumnItem *column = RevTree->GetColumns().GetItem(i);
        column->SetAlignment(TZelAlignment::Center);
        column->SetLayout(TZelLayout::Center);
    }
    RevTree->SetRootColumn(QStringLiteral("Main"));

    DeactivateButton = new QPushButton(QStringLiteral("Деактивировать"), this);
    ActivateButton = new QPushButton(QStringLiteral("Активировать"), this);
    CancelButton = new QPushButton(rscancel, this);
    // Both actions start hidden and are shown by LoadRevisions once the document's state and type
    // allow them.
    DeactivateButton->hide();
    ActivateButton->hide();
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->addStretch(1);
    buttons->addWidget(DeactivateButton);
    buttons->addWidget(ActivateButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The strip ties itself to the top of the window; the tree starts below it.
    layout->addSpacing(32);
    layout->addWidget(RevTree, 1);
    layout->addWidget(bevel);
    layout->addLayout(buttons);

    connect(ActivateButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ActivateRevision(); }); });
    connect(DeactivateButton, &QPushButton::clicked, this, [this] { ZelRunGuarded(this, [this] { CancelVersion(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    // Each node gets its own record as it is initialised and gives it up in OnFreeNodeData.
    // LoadRevisions writes to the record right after adding a node, so this handler must be set
    // before the tree is filled.
    RevTree->OnInitNodeData = [](TZelCustomTreeList *, Node *node) { node->Data = new TZelRevisionNodeData; };
    RevTree->OnFreeNodeData = [](TZelCustomTreeList *, Node *node) {
        delete NodeData(node);
        node->Data = nullptr;
    };
    // Radio buttons appear in the first column of revision rows; version rows are headings and
    // cannot be marked.
    RevTree->OnGetCheckType = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, TZelTLCheckType &type) {
        const auto *d = NodeData(node);
        type = d && d->IsRevision && column && column->Tag() == 0 ? ctRadioButton : ctNone;
    };
    RevTree->OnGetCheckState = [](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, bool &checked) {
        const auto *d = NodeData(node);
        if (d && d->IsRevision && column && column->Tag() == 0)
            checked = d->Marked;
    };
    RevTree->OnSetCheckState = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, bool checked) {
        if (checked && column && column->Tag() == 0)
            SetMarked(node);
    };
    RevTree->OnGetText = [this](TZelCustomTreeList *, Node *node, TZelHeaderColumnItem *column, QString &text) {
        text = column ? CellText(node, column->Tag()) : QString();
    };
    // A double click goes through the button, so it obeys the same permission and error handling.
    // isVisibleTo looks at the button's own hidden state relative to this window.
    RevTree->OnDblClick = [this](TZelCustomTreeList *) {
        if (ActivateButton->isVisibleTo(this))
            ActivateButton->click();
    };

    // Stored widths are applied after the columns exist, and before LoadRevisions, which may widen
    // them further but does not narrow them.
    if (TZelConfigFile *config = settings()) {
        config->ReadForm(this);
        config->ReadColumnWidths(this, RevTree);
    }
}

TZelRevisionForm::~TZelRevisionForm()
{
    if (TZelConfigFile *config = settings()) {
        config->WriteColumnWidths(this, RevTree);
        config->WriteForm(this);
    }
    // The node records are dropped here, while the form and the handlers that refer to it are
    // still whole; the tree itself is a child widget and is destroyed later.
    RevTree->Clear();
}

// Reads the status strip first, then the permissions, then the rows. False means there is nothing
// to choose from: the item is not a document, or the query found no row, which the user is told.
bool TZelRevisionForm::LoadRevisions(TZelItemKind kind, qint64 key)
{
    Kind = kind;
    // A repeated load must not inherit the buttons of the previous document, and an object leaves
    // here with both hidden.
    ActivateButton->hide();
    DeactivateButton->hide();
    if (kind != TZelItemKind::Document)
        return false;
    TZelDBDocument &d = docs();

    // White stays for a status that matches none of the three names below. Bold is reset for the
    // same reason, as the strip may still carry it from an earlier load.
    StatusCaption->SetCaptionType(lcWhite);
    QString status;
    d.GetStatus(key, status);
    QFont font = StatusCaption->font();
    font.setBold(false);
    if (status == QStringLiteral("В разработке")) {
        StatusCaption->SetCaptionType(lcYellow);
    } else if (status == QStringLiteral("Действует")) {
        font.setBold(true);
        StatusCaption->SetCaptionType(lcGreen);
    } else if (status == QStringLiteral("Архив")) {
        StatusCaption->SetCaptionType(lcRed);
    }
    StatusCaption->setFont(font);

    QString typeId, designation, name;
    d.GetTypeId(key, typeId);
    d.GetIdAndName(typeId, key, designation, name);
    const qint64 current = d.GetCurrentFile(key);
    int version = 0, revision = 0;
    d.GetFileVersion(current, version, revision);
    StatusCaption->SetCaption(QStringLiteral("%1, Статус документа = \"%2\", Актуальная версия: %3.%4")
                                  .arg((designation + QLatin1Char(' ') + name).trimmed(), status)
                                  .arg(version)
                                  .arg(revision));
    const TZelOrvaTypes *types = OrvaRoot->GetTypes();
    // With no active file the document can be activated whatever its type says; once one is
    // active, the type must permit it.
    if (d.GetActiveFile(key) == 0 || (types && types->GetCanActivated(typeId, TZelItemKind::Document)))
        ActivateButton->show();
    // The type's permission alone does not show the deactivate button; the row loop below also
    // needs to meet an active revision.
    const bool canCancel = types && types->GetCanCancelled(typeId, TZelItemKind::Document);

    const auto &f = DOC_FILES;
    const auto &e = EMPLOYEES;
    TZelDbOperation op(d.Connection(), TZelTransaction::Reading);
    // The fields are read by position below, so the select list and the Fields indexes must change
    // together. The inner join leaves out a revision whose employee row does not exist. Ordering
    // by FILE_UK sets the order in which versions and revisions appear.
    op.Query().SetSQL(ZelSql("select df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, "
                             "df.%s, e.%s from %s df inner join %s e on (e.%s = df.%s) where df.%s = :%s order by %s",
                             {f.FILE_UK, f.DOC_UK, f.DT_ID, f.VERSION, f.REVISION, f.FILE_UUID, f.REV_DESC, f.EMP_UK,
                              f.DT_CREATE, f.DT_UPDATE, f.ACTIVE_DT_BEG, f.ACTIVE_DT_END, f.REPLACED, e.EMP_FULL, f.Name,
                              e.Name, e.EMP_UK, f.EMP_UK, f.DOC_UK, f.DOC_UK, f.FILE_UK}));
    op.Query().ParamByName(p(f.DOC_UK)).SetAsLargeInt(key);
    op.Query().Open();
    if (op.Query().Eof()) {
        // Commits before the message, so the reading transaction does not wait for the user to
        // close it.
        op.Commit();
        ZelShowInfo(this, caption(), QStringLiteral("Для документа не создано ни одной редакции!"));
        return false;
    }
    {
        TZelUpdateScope update(*RevTree);
        RevTree->Clear();
        Node *versionNode = nullptr;
        for (TZelQuery &q = op.Query(); !q.Eof(); q.Next()) {
            const int rowVersion = q.Fields(3).AsInteger();
            // A version node is opened when VERSION differs from the previous row. Rows 1.0, 1.1,
            // 2.0 give node 1 with two children and node 2 with one. This depends on the rows of a
            // version following one another.
            if (!versionNode || NodeData(versionNode)->Version != rowVersion) {
                versionNode = RevTree->AddNode();
                NodeData(versionNode)->Version = rowVersion;
                versionNode->SetExpanded(true);
            }
            Node *node = RevTree->AddChildNode(versionNode);
            TZelRevisionNodeData &r = *NodeData(node);
            r.IsRevision = true;
            r.FileUK = q.Fields(0).AsLargeInt();
            r.DocUK = q.Fields(1).AsLargeInt();
            r.TypeId = q.Fields(2).AsString();
            r.Version = rowVersion;
            r.Revision = q.Fields(4).AsInteger();
            r.FileUUID = q.Fields(5).AsString();
            r.RevDesc = q.Fields(6).AsString();
            r.EmpUK = q.Fields(7).AsLargeInt();
            r.DtCreate = q.Fields(8).AsDateTime();
            r.DtUpdate = q.Fields(9).AsDateTime();
            // A database null becomes an invalid QDateTime, which is what IsActive tests: a valid
            // start with an invalid end counts as active.
            r.ActiveDtBeg = q.Fields(10).IsNull() ? QDateTime() : q.Fields(10).AsDateTime();
            r.ActiveDtEnd = q.Fields(11).IsNull() ? QDateTime() : q.Fields(11).AsDateTime();
            r.Replaced = q.Fields(12).IsNull() ? 0 : q.Fields(12).AsLargeInt();
            r.EmpFull = q.Fields(13).AsString();
            // The document's current file starts out marked; if it is not among the rows, nothing
            // is marked and both actions do nothing until the user picks a row.
            r.Marked = r.FileUK == current;
            if (r.IsActive() && canCancel)
                DeactivateButton->show();
        }
    }
    op.Commit();
    // Descriptions, names, dates and replacements read whole: a column grows to its widest text
    // (up to half the window, beyond which the user widens it), never below its own width.
    TZelHeaderColumns &columns = RevTree->GetColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TZelHeaderColumnItem *column = columns.GetItem(i);
        // In a window 800 wide, a column of 100 with text 600 wide becomes min(600, 400) = 400,
        // while text 80 wide leaves it at 100.
        column->SetWidth(std::max(column->Width(), std::min(RevTree->ContentWidth(column), width() / 2)));
    }
    return true;
}

TZelRevisionForm::Node *TZelRevisionForm::GetMarkedNode() const
{
    for (Node *node = RevTree->GetFirstNode(); node; node = RevTree->GetNextNode(node))
        if (NodeData(node)->IsRevision && NodeData(node)->Marked)
            return node;
    return nullptr;
}

TZelRevisionForm::Node *TZelRevisionForm::FindRevisionNode(qint64 fileKey) const
{
    for (Node *node = RevTree->GetFirstNode(); node; node = RevTree->GetNextNode(node))
        if (NodeData(node)->IsRevision && NodeData(node)->FileUK == fileKey)
            return node;
    return nullptr;
}

// Clears the flag on every node before setting it on one, which keeps at most one revision marked.
// Version rows and an already marked revision are ignored. The flag lives in the record, so the
// tree has to be told to repaint.
void TZelRevisionForm::SetMarked(Node *node)
{
    TZelRevisionNodeData *d = NodeData(node);
    if (!d || !d->IsRevision || d->Marked)
        return;
    for (Node *n = RevTree->GetFirstNode(); n; n = RevTree->GetNextNode(n))
        NodeData(n)->Marked = false;
    d->Marked = true;
    RevTree->viewport()->update();
}

QString TZelRevisionForm::CellText(const Node *node, int tag) const
{
    const TZelRevisionNodeData *d = NodeData(node);
    if (!d)
        return {};
    if (!d->IsRevision)
        return tag == 0 ? QStringLiteral("Версия: %1").arg(d->Version) : QString();
    switch (tag) {
    case 0:
        return QStringLiteral("Редакция: %1.%2").arg(d->Version).arg(d->Revision);
    case 1:
        return d->RevDesc;
    case 2:
        return d->EmpFull;
    case 3:
        return dateText(d->DtCreate);
    case 4:
        return dateText(d->DtUpdate);
    case 5:
        return dateText(d->ActiveDtBeg);
    case 6:
        return dateText(d->ActiveDtEnd);
    case 7:
        // The replacement column stays blank until the revision has an end date. After that,
        // Replaced 0 means a cancellation by the user; otherwise the successor is looked up in
        // this tree, and its version 3, revision 0 reads as 3.0. A successor that is not listed
        // leaves the cell blank.
        if (!d->ActiveDtEnd.isValid())
            return {};
        if (d->Replaced == 0)
            return rscanceledbyuser;
        if (const TZelRevisionNodeData *r = NodeData(FindRevisionNode(d->Replaced)))
            return QStringLiteral("Заменено на %1.%2").arg(r->Version).arg(r->Revision);
        return {};
    default:
        return {};
    }
}

// Loads the marked revision, lets the check hooks refuse, asks the user, saves the new version and
// then runs the DOCACTIVE hooks. The check comes before the question, so the user is not asked to
// confirm something a hook refuses.
void TZelRevisionForm::ActivateRevision()
{
    const TZelRevisionNodeData *marked = NodeData(GetMarkedNode());
    // isHidden reports the button's own state, so the test holds even when the window itself is
    // not on screen.
    if (!marked || Kind != TZelItemKind::Document || ActivateButton->isHidden())
        return;
    // A copy, so the hooks and messages that follow do not depend on the tree node staying alive.
    const TZelRevisionNodeData r = *marked;
    TZelDBDocument &d = docs();
    TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
    // The hooks get a document control holding the chosen revision; it is never shown.
    TZelDoc doc;
    if (!d.LoadDocument(r.TypeId, doc, r.FileUK))
        return;
    IZelDoc *lent = ZelDocInterface(&doc);
    // Declared after doc, so it is destroyed first and the lending ends while the document still
    // exists.
    TZelDocLendScope lend(lent);
    // A check hook that fails vetoes the activation: its error reaches the handler, nothing changes.
    TZelInterfacePtr<IZelOrvaItem> checked(new TZelOrvaItem({TZelItemKind::Document, r.DocUK, r.FileUK, r.TypeId}));
    if (!ZelOrvaDocCheck(*app.get(), r.TypeId, checked.get(), lent))
        return;
    if (!ZelAskYesNo(this, caption(),
                     QStringLiteral("Внимание! Будет создана новая версия с редакцией 0!\nПродолжить?")))
        return;
    qint64 newFile = 0;
    if (!d.SaveNewVersion(doc, r.DocUK, newFile))
        return;
    int version = 0, revision = 0;
    d.GetFileVersion(newFile, version, revision);
    // The hooks now get the key of the newly saved file, where the check above was given the
    // chosen one.
    TZelInterfacePtr<IZelOrvaItem> activated(new TZelOrvaItem({TZelItemKind::Document, r.DocUK, newFile, r.TypeId}));
    ZelOrvaDocHooks(*app.get(), QStringLiteral("DOCACTIVE"), r.TypeId, activated.get(), lent);
    ZelShowInfo(this, caption(), QStringLiteral("Активирована версия: %1.%2").arg(version).arg(revision));
    SetModalResult(mrOk);
}

void TZelRevisionForm::CancelVersion()
{
    const TZelRevisionNodeData *marked = NodeData(GetMarkedNode());
    // The button shows when some revision is active, but the marked one may be another: with 2.0
    // active and 1.0 marked, nothing happens.
    if (!marked || Kind != TZelItemKind::Document || !marked->IsActive() || DeactivateButton->isHidden())
        return;
    const TZelRevisionNodeData r = *marked;
    TZelDBDocument &d = docs();
    if (!ZelAskYesNo(this, caption(), QStringLiteral("Перевести состояние в \"Архив\"?")))
        return;
    // The closing must succeed before the DOCCANCEL hooks run. If the document then fails to load,
    // just the hooks are skipped; the revision is already closed, so the message and mrOk still
    // follow.
    if (!d.CloseActiveRevision(r.FileUK))
        return;
    TZelDoc doc;
    if (d.LoadDocument(r.TypeId, doc, r.FileUK)) {
        TZelInterfacePtr<ZelOrva_::TZelApp> app(new ZelOrva_::TZelApp);
        TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem({TZelItemKind::Document, r.DocUK, r.FileUK, r.TypeId}));
        IZelDoc *lent = ZelDocInterface(&doc);
        TZelDocLendScope lend(lent);
        ZelOrvaDocHooks(*app.get(), QStringLiteral("DOCCANCEL"), r.TypeId, item.get(), lent);
    }
    ZelShowInfo(this, caption(), QStringLiteral("Актуальная версия: %1.%2 отменена!").arg(r.Version).arg(r.Revision));
    SetModalResult(mrOk);
}
