/*
 * Shows the stored blanks in a list and lets the user reload it, save a blank's file to disk, add
 * or replace a blank from an XML file, and delete one. The list nodes own TZelOrvaBlankRec records
 * that hold the descriptive columns and whether a file exists, but not its bytes, which are
 * fetched on saving. The actions test the user's right first. The changing ones work in one
 * writing operation and touch the list only after Commit, so an action that stops early leaves the
 * stored blanks as they were. Reload and Save let exceptions out to their caller, while Add,
 * Replace and Delete report database failures through runGuarded.
 */
#include "data/ZelOrvaAdmin.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBStatements.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbonBar.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

// The "%s" places of a text, filled in order (a value is never scanned again).
QString fillPlaces(const QString &text, const QStringList &values)
{
    // Splitting first is what keeps a value from being scanned: "a %s b %s" with "x%s" and "y"
    // gives "a x%s b y". A place without a value becomes empty, and surplus values are ignored.
    const QStringList parts = text.split(QStringLiteral("%s"));
    QString out = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i)
        out += values.value(i - 1) + parts[i];
    return out;
}

// Reads five columns by name, so the open result must contain them all. FileText is left alone,
// because its meaning depends on the caller: ReloadBlanks derives it from the file column,
// updateBlankFile clears it.
void fillFromRow(TZelOrvaBlankRec &rec, TZelQuery &q)
{
    const auto &b = BLANK;
    rec.BnkId = q.FieldByName(p(b.BNK_ID)).AsString();
    rec.BnkName = q.FieldByName(p(b.BNK_NAME)).AsString();
    rec.Version = q.FieldByName(p(b.BNK_VERSION)).AsInteger();
    rec.Updated = q.FieldByName(p(b.DT_UPDATE)).AsDateTime();
    rec.Hash = q.FieldByName(p(b.BNK_HSH)).AsString();
}

// Counts ids without regard to letter case, as FindBlankNode does in the list. It reuses the
// caller's query, closing it before and after, so the previous statement's result is lost and the
// next SetSQL can follow directly.
int countBlanks(TZelQuery &q, const QString &blankId)
{
    const auto &b = BLANK;
    q.Close();
    q.SetSQL(ZelSql("select count(*) from %s where (upper(%s) = upper(:%s))", {b.Name, b.BNK_ID, b.BNK_ID}));
    q.ParamByName(p(b.BNK_ID)).SetAsString(blankId);
    q.Open();
    const int count = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return count;
}

// Puts the blank into the row of that stored id, which takes the blank's id; False when no
// row had it (the engine still returns a row then, of nulls, which must not reach the list).
bool updateBlankFile(TZelQuery &q, const QString &storedId, const TZelBlankFile &blank, TZelOrvaBlankRec &rec)
{
    TZelDBBlank::OpenUpdate(q, storedId, blank);
    const bool written = !q.Eof() && q.RowsAffected() > 0;
    if (written) {
        fillFromRow(rec, q);
        // The row now has a file, so a former "Null" must go; the empty text makes the list draw
        // the glyph instead.
        rec.FileText.clear();
    }
    q.Close();
    return written;
}

// The document types that use the blank, as "id (name)", in the types' order.
QStringList typesUsingBlank(TZelQuery &q, const QString &blankId)
{
    const auto &u = DOC_TYPES_BLANKS;
    const auto &t = DOC_TYPES;
    q.Close();
    q.SetSQL(ZelSql("select t.%s, t.%s from %s u join %s t on t.%s = u.%s where u.%s = :%s order by t.%s, t.%s",
                    {t.DT_ID, t.DT_NAME, u.Name, t.Name, t.DT_ID, u.DT_ID, u.BNK_ID, u.BNK_ID, t.ORDER_, t.DT_ID}));
    q.ParamByName(p(u.BNK_ID)).SetAsString(blankId);
    q.Open();
    QStringList types;
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields(1).AsString();
        // A type without a name is listed by its id alone, which avoids a dangling "()".
        types << (name.isEmpty() ? q.Fields(0).AsString() : q.Fields(0).AsString() + QStringLiteral(" (") + name + QLatin1Char(')'));
    }
    q.Close();
    return types;
}

// The first place takes the blank's id, the second the list from typesUsingBlank joined by commas.
const QString kBlankInUse =
    QStringLiteral("Бланк \"%s\" используется типами документов: %s.\r\nДействие отменено!");

// FindBlankNode and ReplaceBlank both compare ids through this one function, so they agree on
// which ids are the same.
QString upper(const QString &text)
{
    return TZelDBStatements::UpperLikeDatabase(text);
}

// The temporary statements object is gone once this returns; only the connection pointer it gave
// is used afterwards.
TZelConnection *connection()
{
    return TZelDBStatements().Connection();
}

const QString kFilter = QStringLiteral("XML document (*.xml)");

} // namespace

TZelOrvaBlanksForm::TZelOrvaBlanksForm(QWidget *owner)
    : TZelRibbonForm(owner), m_toolBar(new TZelRibbonPanelToolBar(this)), m_list(new TZelCustomTreeList(this))
{
    setWindowTitle(rsblanks);
    setObjectName(QStringLiteral("TZelOrvaBlanksForm"));
    resize(800, 500);

    const QString glyphs = QStringLiteral("24x24");
    // Each control is handed the one created before it, so these calls must stay in this order,
    // and inserting a button means passing the new one on to its successor.
    m_reload = AddToolButton(m_toolBar, glyphs, QStringLiteral("ActOrvaBlanksReload"), nullptr);
    TZelRibbonSeparator *first = AddToolSeparator(m_toolBar, m_reload);
    m_save = AddToolButton(m_toolBar, glyphs, QStringLiteral("ActOrvaBlanksSave"), first);
    TZelRibbonSeparator *second = AddToolSeparator(m_toolBar, m_save);
    m_add = AddToolButton(m_toolBar, glyphs, QStringLiteral("ActOrvaBlanksAdd"), second);
    m_replace = AddToolButton(m_toolBar, glyphs, QStringLiteral("ActOrvaBlanksReplace"), m_add);
    m_delete = AddToolButton(m_toolBar, glyphs, QStringLiteral("ActOrvaBlanksDelete"), m_replace);
    // Reload and Save raise to the platform's handler; the slot still must not let them out.
    connect(m_reload, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { ReloadBlanks(); }); });
    connect(m_save, &QToolButton::clicked, this, [this] { ZelRunGuarded(this, [this] { SaveBlankFile(); }); });
    // These three need no outer guard for their file and database work, since they run it inside
    // runGuarded and show the failure themselves.
    connect(m_add, &QToolButton::clicked, this, [this] { AddBlank(); });
    connect(m_replace, &QToolButton::clicked, this, [this] { ReplaceBlank(); });
    connect(m_delete, &QToolButton::clicked, this, [this] { DeleteBlank(); });

    AnchorControl(m_list, akTop, 0, m_toolBar, asrBottom);
    AnchorControl(m_list, akLeft, 0, this, asrLeft);
    AnchorControl(m_list, akRight, 0, this, asrRight);
    AnchorControl(m_list, akBottom, 0, this, asrBottom);
    m_list->setObjectName(QStringLiteral("Blank"));
    m_list->SetOptions(m_list->Options() | tloFullRowSelect | tloHorzLine | tloVertLine);
    m_list->Header().SetOptions(m_list->Header().Options() | hoFullWidth);
    m_list->SetRootColumnTag(0);
    m_list->SetImages(ZelBitmapContainer().GetImageList(QStringLiteral("16x16")));
    // The last number of each entry is the column's tag. CellText, OnGetImageIndex and the
    // FindByTag calls below all go by it, so a changed tag must be changed there as well.
    m_list->GetColumns().SetColumns({{QStringLiteral("Обозначение"), QStringLiteral("BNK_ID"), 150, 0},
                                     {QStringLiteral("Наименование"), QStringLiteral("BNK_NAME"), 250, 1},
                                     {QStringLiteral("Бланк"), QStringLiteral("BNK_FILE"), 50, 2},
                                     {QStringLiteral("Версия"), QStringLiteral("BNK_VERSION"), 100, 3},
                                     {QStringLiteral("Дата изменения"), QStringLiteral("DT_UPDATE"), 100, 4},
                                     {QStringLiteral("Hash"), QStringLiteral("BNK_HSH"), 100, 5}});
    m_list->GetColumns().FindByTag(3)->SetTextAlignment(TZelAlignment::Right);
    m_list->GetColumns().FindByTag(4)->SetTextAlignment(TZelAlignment::Center);
    // The node owns its record: it is allocated here and deleted in OnFreeNodeData. Both handlers
    // must be in place before the first AddNode, because Rec and the code filling the rows count
    // on Data being set.
    m_list->OnInitNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { node->Data = new TZelOrvaBlankRec; };
    m_list->OnFreeNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) {
        delete Rec(node);
        node->Data = nullptr;
    };
    m_list->OnGetText = [](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, QString &text) {
        if (const TZelOrvaBlankRec *rec = Rec(node); rec && column)
            text = CellText(*rec, column->Tag());
    };
    const int glyph = ZelBitmapContainer().IndexOfImage(QStringLiteral("16x16"), QStringLiteral("Blank"));
    m_list->OnGetImageIndex = [glyph](TZelCustomTreeList *, TZelBaseNode *node, TZelHeaderColumnItem *column, int &index) {
        const TZelOrvaBlankRec *rec = Rec(node);
        if (!rec || !column)
            return;
        // The id column shows the glyph on every row, the file column only where a file exists. A
        // row without one shows the text "Null" from CellText there instead.
        if (column->Tag() == 0 || (column->Tag() == 2 && rec->FileText.isEmpty()))
            index = glyph;
    };
    // Comes last because the saved widths can only be applied to columns that already exist.
    // Without a kernel or a configuration the sizes set above remain.
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config()) {
        kernel->Config()->ReadForm(this);
        kernel->Config()->ReadColumnWidths(this, m_list);
    }
}

TZelOrvaBlanksForm::~TZelOrvaBlanksForm()
{
    if (TZelAppKernel *kernel = AppKernel(); kernel && kernel->Config()) {
        kernel->Config()->WriteForm(this);
        kernel->Config()->WriteColumnWidths(this, m_list);
    }
    // Frees the records through OnFreeNodeData while the form is still whole; the list itself, a
    // child of the form, is destroyed later. The widths were written above, before the list is
    // emptied.
    m_list->Clear();
}

// The cast relies on OnInitNodeData being the one place that sets Data. A null node gives null, so
// callers can pass FocusedNode directly and test only the result.
TZelOrvaBlankRec *TZelOrvaBlanksForm::Rec(const TZelBaseNode *node)
{
    return node ? static_cast<TZelOrvaBlankRec *>(node->Data) : nullptr;
}

QString TZelOrvaBlanksForm::CellText(const TZelOrvaBlankRec &rec, int tag)
{
    switch (tag) {
    case 0: return rec.BnkId;
    case 1: return rec.BnkName;
    case 2: return rec.FileText;
    case 3: return QString::number(rec.Version);
    // An unset date gives an empty cell.
    case 4: return rec.Updated.isValid() ? rec.Updated.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
    case 5: return rec.Hash;
    default: return QString();
    }
}

// Searches only the rows loaded in the list, so null does not prove that the database lacks the
// blank; AddBlank reloads and searches again for that reason.
TZelBaseNode *TZelOrvaBlanksForm::FindBlankNode(const QString &blankId) const
{
    const QString wanted = upper(blankId);
    for (int i = 0; i < m_list->GetCount(); ++i) {
        TZelBaseNode *node = m_list->GetNode(i);
        if (const TZelOrvaBlankRec *rec = Rec(node); rec && upper(rec->BnkId) == wanted)
            return node;
    }
    return nullptr;
}

// Unwinding has already destroyed the work's operation and update scope when the message appears,
// so no transaction of that work waits for the user. Only exceptions derived from std::exception
// are caught.
void TZelOrvaBlanksForm::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ZelUi().MessageBox(this, TZelAppKernel::GetCaption(), QString::fromUtf8(e.what()), QMessageBox::Critical,
                           QMessageBox::Ok, QMessageBox::Ok);
    }
}

void TZelOrvaBlanksForm::ReloadBlanks()
{
    // A button without its command still runs: the right is tested here.
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanksReload")))
        return;
    const auto &b = BLANK;
    TZelUpdateScope batch(*m_list);
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // Node and record pointers taken before this are dead afterwards, so callers must look their
    // row up again. As the list is emptied before the query opens, a failing select leaves it
    // empty.
    m_list->Clear();
    q.SetSQL(ZelSql("select * from %s order by %s", {b.Name, b.BNK_NAME}));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TZelOrvaBlankRec *rec = Rec(m_list->AddNode());
        fillFromRow(*rec, q);
        // Only the presence of a file is remembered; SaveBlankFile reads the content when it is
        // wanted.
        rec->FileText = q.FieldByName(p(b.BNK_FILE)).IsNull() ? QStringLiteral("Null") : QString();
    }
    op.Commit();
}

void TZelOrvaBlanksForm::SaveBlankFile()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanksSave")))
        return;
    const TZelOrvaBlankRec *rec = Rec(m_list->FocusedNode());
    // A row known to have no file offers nothing to save.
    if (!rec || rec->FileText == QLatin1String("Null"))
        return;
    const auto &b = BLANK;
    TZelDbOperation op(connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select %s from %s where %s = :%s", {b.BNK_FILE, b.Name, b.BNK_ID, b.BNK_ID}));
    q.ParamByName(p(b.BNK_ID)).SetAsString(rec->BnkId);
    q.Open();
    // The list may be older than the database: the blank may have been deleted, or its file
    // removed, since the last reload. Nothing is saved then.
    if (q.Eof() || q.Fields(0).IsNull())
        return;
    const QByteArray bytes = q.Fields(0).AsBytes();
    // Ends the read before the dialog opens, so the transaction does not stay open while the user
    // chooses a name. The bytes are already held locally.
    op.Commit();
    QString selected = kFilter;
    const QString fileName = ZelUi().SaveFileNameFiltered(this, rsblanks, rec->BnkId + QStringLiteral(".xml"), kFilter, &selected);
    if (fileName.isEmpty())
        return;
    ZelWriteFileSafely(fileName, bytes);
}

void TZelOrvaBlanksForm::AddBlank()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanksAdd")))
        return;
    QString selected = kFilter;
    const QString fileName = ZelUi().OpenFileNameFiltered(this, rsblanks, QString(), kFilter, &selected);
    if (fileName.isEmpty())
        return;
    runGuarded([&] {
        // The file is read before the operation starts, so an unreadable one raises with the
        // database and the list untouched.
        const TZelBlankFile blank = TZelDBBlank::ReadBlankFile(fileName);
        TZelUpdateScope batch(*m_list);
        TZelDbOperation op(connection(), TZelTransaction::Writing);
        TZelQuery &q = op.Query();
        // Zero means a new blank, which is inserted; otherwise the user is asked whether to update
        // the stored one.
        if (countBlanks(q, blank.Id) == 0) {
            TZelDBBlank::OpenInsert(q, blank);
            // Without a returned row there is nothing to show, and leaving here skips Commit.
            if (q.Eof())
                return;
            TZelOrvaBlankRec rec;
            fillFromRow(rec, q);
            q.Close();
            op.Commit();
            // AddNode gives the node its empty record through OnInitNodeData, and the values are
            // then copied into it. Doing this after Commit keeps a blank that was not stored out
            // of the list.
            TZelBaseNode *node = m_list->AddNode();
            *Rec(node) = rec;
            m_list->SetFocusedNode(node);
            m_list->ScrollIntoView();
            return;
        }
        if (!ZelAskYesNo(this, TZelAppKernel::GetCaption(), rsblankexists))
            return;
        TZelBaseNode *node = FindBlankNode(blank.Id);
        if (!node) {
            // The blank is in the database but not in the list, which may be stale or not loaded
            // yet. ReloadBlanks tests its own right and may do nothing, so the node can still be
            // missing and is tested again below.
            ReloadBlanks();
            node = FindBlankNode(blank.Id);
        }
        // The stored id of the row found, which may differ from the file's in letter case.
        const QString storedId = node ? Rec(node)->BnkId : blank.Id;
        // Works on a copy, so the visible row changes only after Commit.
        TZelOrvaBlankRec rec = node ? *Rec(node) : TZelOrvaBlankRec();
        // Without a node the update is not even tried. Both failures end in the same message and
        // leave without Commit.
        if (!node || !updateBlankFile(q, storedId, blank, rec)) {
            ZelShowError(this, TZelAppKernel::GetCaption(), fillPlaces(rsblanknotfound, {blank.Id}));
            return;
        }
        op.Commit();
        *Rec(node) = rec;
        m_list->SetFocusedNode(node);
        m_list->ScrollIntoView();
    });
}

void TZelOrvaBlanksForm::ReplaceBlank()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanksReplace")))
        return;
    TZelBaseNode *node = m_list->FocusedNode();
    if (!Rec(node))
        return;
    QString selected = kFilter;
    const QString fileName = ZelUi().OpenFileNameFiltered(this, rsblanks, QString(), kFilter, &selected);
    if (fileName.isEmpty())
        return;
    runGuarded([&] {
        const TZelBlankFile blank = TZelDBBlank::ReadBlankFile(fileName);
        TZelUpdateScope batch(*m_list);
        TZelDbOperation op(connection(), TZelTransaction::Writing);
        TZelQuery &q = op.Query();
        // A copy of the values, because the message and the update need the old id, name and
        // version next to the new ones.
        const TZelOrvaBlankRec old = *Rec(node);
        // The same blank in any letter case, or an id that no other blank has.
        const bool allowed = upper(blank.Id) == upper(old.BnkId) || countBlanks(q, blank.Id) == 0;
        // A file "ab-1" may replace the selected "AB-1", and "CD-2" may too while no stored blank
        // has that id. If another blank has it, two rows would end up claiming one id, so the
        // replacement is refused.
        if (!allowed) {
            ZelShowError(this, TZelAppKernel::GetCaption(), rsblankdiffers);
            return;
        }
        const QString crlf = QStringLiteral("\r\n");
        // Sets the old id, name and version against those in the file. It is shown only after the
        // commit below, as a report and not as a question.
        const QString message =
            fillPlaces(rsblankidischanged, {old.BnkId + crlf + old.BnkName + crlf + QString::number(old.Version),
                                            blank.Id + crlf + blank.Caption + crlf + QString::number(blank.Version)});
        TZelOrvaBlankRec rec = old;
        // The row is sought by its old id, since the update itself may give it the file's id. No
        // match means the blank vanished after the list was loaded.
        if (!updateBlankFile(q, old.BnkId, blank, rec)) {
            ZelShowError(this, TZelAppKernel::GetCaption(), fillPlaces(rsblanknotfound, {old.BnkId}));
            return;
        }
        op.Commit();
        *Rec(node) = rec;
        ZelShowInfo(this, TZelAppKernel::GetCaption(), message);
    });
}

void TZelOrvaBlanksForm::DeleteBlank()
{
    if (!TZelOrva::IsActionAllowed(QStringLiteral("ActOrvaBlanksDelete")))
        return;
    TZelBaseNode *node = m_list->FocusedNode();
    const TZelOrvaBlankRec *rec = Rec(node);
    // The pointer leads into the node's own record, so it may be used only until DeleteNode below.
    if (!rec)
        return;
    if (!ZelAskYesNo(this, TZelAppKernel::GetCaption(), fillPlaces(rsqudeleterecord, {rec->BnkName})))
        return;
    runGuarded([&] {
        const auto &b = BLANK;
        TZelDbOperation op(connection(), TZelTransaction::Writing);
        TZelQuery &q = op.Query();
        // Deleting would leave those types without the blank; the database refuses it too.
        if (const QStringList types = typesUsingBlank(q, rec->BnkId); !types.isEmpty()) {
            ZelShowError(this, TZelAppKernel::GetCaption(),
                         fillPlaces(kBlankInUse, {rec->BnkId, types.join(QStringLiteral(", "))}));
            return;
        }
        q.SetSQL(ZelSql("delete from %s where %s = :%s", {b.Name, b.BNK_ID, b.BNK_ID}));
        q.ParamByName(p(b.BNK_ID)).SetAsString(rec->BnkId);
        q.ExecSQL();
        // The row leaves the list only after this, so a delete the database refuses raises first
        // and the row stays visible.
        op.Commit();
        // The neighbour is found while the node still exists: the following row, or the preceding
        // one when the last row is deleted. For a single row it is null and the focus is cleared.
        TZelBaseNode *next = m_list->GetNextSibling(node);
        if (!next)
            next = m_list->GetPrevSibling(node);
        // Focus moves away before the node is freed, so the list does not keep a focused node that
        // no longer exists.
        m_list->SetFocusedNode(next);
        m_list->DeleteNode(m_list->IndexOfNode(node));
        if (next)
            m_list->ScrollIntoView();
    });
}

// Deleting the form right after the modal run, rather than leaving it to its owner, makes the
// destructor write the bounds and column widths when the window closes. The constructor does not
// load the blanks; that is the work of ReloadBlanks.
void ZelOrvaShowBlanksForm()
{
    auto *form = TZelRibbonForm::Create<TZelOrvaBlanksForm>(ZelApplicationMainForm());
    form->ShowModal();
    delete form;
}
