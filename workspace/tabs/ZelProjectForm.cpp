/*
 * Runs the workspace window in which documents open as tabs, are viewed, locked for editing, saved
 * and closed, and owns the project manager window that feeds it. A tab carries a TZelTabData
 * record whose FileKey names the revision shown, and the document's ReadOnly flag tells viewing
 * from editing. A pick in the project manager reaches OpenItem, which takes an open mark, makes
 * the tab, then reads its database state and its file. Database events refresh only tabs in view
 * mode. Editing starts with LockTab, and CloseTab unlocks before it gives the open mark back.
 */
#include "workspace/tabs/ZelProjectForm.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "data/ZelOrvaMain.h"
#include "data/ZelOrvaSchema.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "document/ZelDocIntf.h"
#include "document/ZelScale.h"
#include "foundation/ZelException.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelEvents.h"
#include "kernel/ZelOrvaKernel.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/prjmgr/ZelProjectManagerDialogs.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace ZelDB;

namespace {

QString p(const char *name) { return QString::fromLatin1(name); }

QString caption() { return TZelAppKernel::GetCaption(); }

[[noreturn]] void fail(const QString &message) { throw TZelException(message); }

// A null column becomes an invalid QDateTime, so an absent date stays distinguishable from a real
// one.
QDateTime dateOf(const TZelField &field) { return field.IsNull() ? QDateTime() : field.AsDateTime(); }

} // namespace

TZelProjectForm::TZelProjectForm(QWidget *owner, TZelConnection *connection, const QString &localDataDir)
    : TZelOrvaForm(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("ProjectForm"));
    if (TZelAppKernel *kernel = AppKernel())
        setWindowTitle(kernel->CaptionFull);
    m_documents = std::make_unique<TZelDBDocument>(connection, localDataDir);
    m_blanks = std::make_unique<TZelDBBlank>(connection, localDataDir);

    // With a connection given, rights are asked on that connection. Without one, ZelTypeRights()
    // is fetched anew at each question, so the function in force at that moment answers, not the
    // one in force when the form was built.
    if (connection)
        TypeRights = [connection](const QString &typeId, TZelItemKind mode, TZelTypeRight right) {
            return ZelAskTypeRight(connection, typeId, mode, right);
        };
    else
        TypeRights = [](const QString &typeId, TZelItemKind mode, TZelTypeRight right) {
            return ZelTypeRights()(typeId, mode, right);
        };
    // The fallback to the kernel's connection reaches m_connection only, which serves the event
    // monitor and the field name display. The document and blank objects and TypeRights above were
    // set up with the argument as passed.
    if (!m_connection)
        if (TZelORVAKernel *kernel = OrvaKernel())
            m_connection = kernel->Connection();
    // Without a connected database EventMonitor is not created here, and tabs are then not
    // refreshed by events. The signal is connected before Register, so an alert cannot arrive with
    // nobody listening.
    if (m_connection && m_connection->Connected()) {
        EventMonitor = new TZelEventMonitor(m_connection, {QStringLiteral("DOC_EDIT"), QStringLiteral("DOC_AU")}, this);
        connect(EventMonitor, &TZelEventMonitor::EventAlert, this, &TZelProjectForm::EventAlert);
        EventMonitor->Register();
    }
    RecordInsertMode = 0;

    PageControl = new TZelPageControl(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);
    // These hooks must be in place before the first tab is added: NewTab uses the record that
    // TabInserted creates as soon as AddTabSheet returns.
    PageControl->OnInitData = [this](TZelPageControl *sender, QWidget *page) { TabInserted(sender, page); };
    PageControl->OnFreeData = [this](TZelPageControl *sender, QWidget *page) { TabRemoved(sender, page); };
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChange(); });
    // Hidden while it has no pages; UpdateVisibility shows it again once there is a tab.
    PageControl->hide();

    CommandMenu = new QMenu(this);
    DocumentMenu = new QMenu(this);

    ProjectManagerForm = new TZelProjectManagerForm(this);
    ProjectManagerForm->Manager->OnOpen = [this](QObject *sender, const TZelItemRef &item) { OpenItem(sender, item); };
    // Keeps the first showEvent from opening the project manager by itself; from then on hideEvent
    // sets the value.
    ManagerWasVisible = false;
}

// The project manager and the event monitor go first, so neither a pick nor an alert can reach the
// tabs while they are taken down.
TZelProjectForm::~TZelProjectForm()
{
    delete ProjectManagerForm;
    delete DocumentMenu;
    delete CommandMenu;
    delete EventMonitor;
    // The tabs' records are released while the form's members still live.
    PageControl->OnInitData = nullptr;
    // OnFreeData stays attached on purpose: TabRemoved, called through it, is what frees the
    // record of a page. Pages go from the last to the first, so the remaining indexes do not
    // shift.
    while (PageControl->count() > 0)
        PageControl->RemovePage(PageControl->count() - 1);
}

void TZelProjectForm::ApplyStyle()
{
    TZelOrvaForm::ApplyStyle();
    if (PageControl) {
        // Works on a copy of the current palette and changes the window role alone, so the other
        // colours of the page control stay as they are.
        QPalette palette = PageControl->palette();
        palette.setColor(QPalette::Window, ZelColorToQColor(ZelRibbonStyleManager().GetAppColor()));
        PageControl->setPalette(palette);
    }
}

// ---------------------------------------------------------------------------------------------
// Tabs

void TZelProjectForm::TabInserted(TZelPageControl *, QWidget *page)
{
    // The sheet holds the record as an untyped pointer. It is created here and deleted in
    // TabRemoved, and TabData casts it back, so nothing else may be stored in Data.
    if (auto *sheet = qobject_cast<TZelTabSheet *>(page))
        sheet->Data = new TZelTabData;
}

void TZelProjectForm::TabRemoved(TZelPageControl *, QWidget *page)
{
    if (auto *sheet = qobject_cast<TZelTabSheet *>(page)) {
        delete static_cast<TZelTabData *>(sheet->Data);
        // The tab object outlives its record, since CloseTab and DiscardTab delete the tab after
        // RemovePage. With the pointer cleared, TabData gives null in between instead of a freed
        // record.
        sheet->Data = nullptr;
    }
}

void TZelProjectForm::PageChange()
{
    DoNotify(0);
}

TZelTabSheet *TZelProjectForm::ActiveTab() const
{
    return qobject_cast<TZelTabSheet *>(PageControl->currentWidget());
}

TZelTabData *TZelProjectForm::TabData(TZelTabSheet *tab)
{
    // Null for a null tab as well, which lets callers pass the result of ActiveTab or of a
    // qobject_cast unchecked. TabKind builds on this: a result of Document proves that both the
    // tab and its record exist.
    return tab ? static_cast<TZelTabData *>(tab->Data) : nullptr;
}

TZelItemKind TZelProjectForm::TabKind(TZelTabSheet *tab)
{
    TZelTabData *data = TabData(tab);
    return data ? data->Kind : TZelItemKind::None;
}

// Compares kind and document key but not FileKey. A document therefore has one tab whatever
// revision it shows, and OpenItem switches the revision inside that tab.
TZelTabSheet *TZelProjectForm::FindTab(TZelItemKind kind, qint64 key) const
{
    for (int i = 0; i < PageControl->count(); ++i) {
        auto *tab = qobject_cast<TZelTabSheet *>(PageControl->widget(i));
        if (TZelTabData *data = TabData(tab); data && data->Kind == kind && data->Key == key)
            return tab;
    }
    return nullptr;
}

TZelTabSheet *TZelProjectForm::TabOfDoc(TZelDoc *doc)
{
    // Relies on the document being a direct child of its tab, as NewTab creates it. Wrapping it in
    // another widget would make this return null.
    return doc ? qobject_cast<TZelTabSheet *>(doc->parentWidget()) : nullptr;
}

bool TZelProjectForm::CanEditTab(TZelTabSheet *tab)
{
    TZelTabData *data = TabData(tab);
    // A tab without a record, or a form without a TypeRights function, counts as not editable.
    return data && TypeRights && TypeRights(data->TypeId, data->Kind, trEdit);
}

bool TZelProjectForm::RemoveOpenMark(TZelTabSheet *tab)
{
    // The result is true in either case, also for a tab that is no document; a failing delete
    // shows up as an exception and not as false.
    if (TabKind(tab) == TZelItemKind::Document)
        m_documents->DeleteOpenMark(TabData(tab)->Key);
    return true;
}

bool TZelProjectForm::LoadTabFile(TZelTabSheet *tab)
{
    if (TabKind(tab) != TZelItemKind::Document)
        return false;
    TZelTabData *data = TabData(tab);
    // Stale until a load succeeds: a load that raises is retried at the next event.
    data->Stale = true;
    // Cleared before the attempt, so a load that raises or returns false leaves the tab marked as
    // not holding its file. SaveTab refuses to store such a tab.
    data->Loaded = false;
    const bool loaded = m_documents->LoadDocument(data->TypeId, *data->Doc, data->FileKey);
    data->Stale = !loaded;
    data->Loaded = loaded;
    return loaded;
}

TZelTabSheet *TZelProjectForm::NewTab(TZelItemKind kind)
{
    // Only documents have a tab; the null result stands for any other kind.
    if (kind != TZelItemKind::Document)
        return nullptr;
    // TabInserted has already run by the time AddTabSheet returns, so the record exists. It is
    // still blank here: OpenItem fills in the keys afterwards, and OnTabCreated therefore sees a
    // tab without its document's identity.
    TZelTabSheet *tab = AddTabSheet(PageControl);
    TZelTabData *data = TabData(tab);
    data->Kind = TZelItemKind::Document;
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scale = new TZelScale(tab);
    auto *doc = new TZelDoc(tab);
    doc->SetScale(scale);
    doc->SetShowEditable(true);
    doc->Color = 0xC0C0C0;
    doc->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(doc, &QWidget::customContextMenuRequested, this, [this, doc](const QPoint &at) {
        // Filled before it opens, and opened only with something in it: an empty menu is a
        // window of no size that X never maps, while Qt keeps it as the open popup holding the
        // pointer, so the next click went to it, and the widget stayed unmapped at later shows.
        if (OnDocumentPopup)
            OnDocumentPopup(at);
        if (!DocumentMenu->isEmpty())
            DocumentMenu->popup(doc->mapToGlobal(at));
    });
    doc->OnGetTransformScheme = [](const QString &from, const QString &to, TZelBlankTransformScheme *&scheme) {
        // Without a kernel object or its transform list the scheme is set to null explicitly, so
        // the caller's variable is not left with an old value.
        scheme = OrvaRoot && OrvaRoot->BlankTransforms() ? OrvaRoot->BlankTransforms()->FindScheme(from, to) : nullptr;
    };
    doc->OnSelectedChanged = [this](TZelDocCore *sender) {
        if (dynamic_cast<TZelDoc *>(sender))
            DoNotify(0);
    };
    doc->OnRightDrop = [](TZelDoc *, const QString &extension, bool &allowed) {
        // Accepts either a bare extension or a file name. ".BMP" is lowered to ".bmp" and compared
        // directly; "logo.PNG" becomes "logo.png", whose suffix "png" gets a dot in front and
        // passes as ".png". A name with no dot has no suffix, ends as "." and is refused.
        QString ext = extension.toLower();
        if (!ext.startsWith(QLatin1Char('.')))
            ext = QFileInfo(ext).suffix().prepend(QLatin1Char('.'));
        allowed = ext == QStringLiteral(".bmp") || ext == QStringLiteral(".png") || ext == QStringLiteral(".jpg");
    };
    doc->ShowFieldName = m_connection && m_connection->IsZeroEmployee();
    data->Doc = doc;
    data->LockCaption = new TZelLockCaption(tab);
    layout->addWidget(data->LockCaption);
    layout->addWidget(doc, 1);
    if (OnTabCreated)
        OnTabCreated(tab);
    return tab;
}

void TZelProjectForm::DescribeActiveObject(TZelOrvaActiveObject &object)
{
    TZelOrvaForm::DescribeActiveObject(object);
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document)
        return;
    const TZelTabData &data = *TabData(tab);
    // Assigns the TZelItemRef part alone, the keys and kind that the record shares with the active
    // object; the document pointer is added separately.
    static_cast<TZelItemRef &>(object) = data;
    object.Doc = data.Doc;
}

void TZelProjectForm::DropFiles(QObject *, const QStringList &fileNames)
{
    TZelTabSheet *tab = ActiveTab();
    // Files are taken only by a document that is being edited; in view mode the drop is ignored
    // without a message.
    if (TabKind(tab) != TZelItemKind::Document || TabData(tab)->Doc->ReadOnly)
        return;
    for (const QString &name : fileNames)
        TabData(tab)->Doc->DropFile(name);
}

void TZelProjectForm::UpdateVisibility()
{
    PageControl->setVisible(PageControl->count() > 0);
}

// ---------------------------------------------------------------------------------------------
// State read from the database

bool TZelProjectForm::ReadTabState(TZelTabSheet *tab)
{
    // Reads names, revision data, lock holder and actual version into the record, then updates the
    // tab text and the strip. False means no row matched the key and type, and the record keeps
    // its earlier values. The file itself is not read here: a changed hash only sets Stale, and
    // LoadTabFile must follow.
    TZelTabData *data = TabData(tab);
    if (!data)
        return false;
    bool found = false;
    // Runs on success and on failure alike, so the captions match whatever the record holds, even
    // when a query stopped half way.
    auto refresh = [&] {
        const int index = PageControl->indexOf(tab);
        if (index >= 0)
            PageControl->setTabText(index, ZelTabCaption(*data));
        if (data->LockCaption) {
            data->LockCaption->SetCaption(ZelTabStripText(*data));
            QFont font = data->LockCaption->font();
            // LockEmpUK of -1 stands for nobody; with any other value the document is locked and
            // the strip is shown in bold.
            font.setBold(data->LockEmpUK != -1);
            data->LockCaption->setFont(font);
            data->LockCaption->SetCaptionType(ZelTabStripType(*data));
        }
    };
    try {
        const auto &d = DOC;
        const auto &de = DOC_EDIT;
        const auto &e = EMPLOYEES;
        const auto &df = DOC_FILES;
        TZelDbOperation op(m_documents->Connection(), TZelTransaction::Reading);
        TZelQuery &q = op.Query();
        // Only the document row is required. The lock, employee and file tables are left joined,
        // so an unlocked document, or one whose FileKey matches no file, still gives a row with
        // nulls in those columns. Fields are read by position below: 0-1 document, 2-4 lock and
        // its holder, 5-12 file. A column added to the list must go at the end, or the indexes
        // must be changed too.
        q.SetSQL(ZelSql("select d.%s, d.%s, de.%s, de.%s, e.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, df.%s, "
                        "df.%s from %s d left join %s de on (de.%s = d.%s and de.%s = d.%s) left join %s e on "
                        "(e.%s = de.%s) left join %s df on (df.%s = :%s) where ((d.%s = :%s) and (d.%s = :%s))",
                        {d.DOC_ID, d.DOC_NAME, de.EMP_UK, de.DT_LOCK, e.EMP_FULL, df.FILE_UUID, df.VERSION,
                         df.REVISION, df.REV_DESC, df.ACTIVE_DT_BEG, df.ACTIVE_DT_END, df.REPLACED, df.HASH, d.Name,
                         de.Name, de.DOC_UK, d.DOC_UK, de.DT_ID, d.DT_ID, e.Name, e.EMP_UK, de.EMP_UK, df.Name,
                         df.FILE_UK, df.FILE_UK, d.DOC_UK, d.DOC_UK, d.DT_ID, d.DT_ID}));
        // The parameters are named after the columns they are compared with, so the names must be
        // the same constants that were put into the statement above.
        q.ParamByName(p(d.DOC_UK)).SetAsLargeInt(data->Key);
        q.ParamByName(p(d.DT_ID)).SetAsString(data->TypeId);
        q.ParamByName(p(df.FILE_UK)).SetAsLargeInt(data->FileKey);
        q.Open();
        if (!q.Eof()) {
            data->DocID = q.Fields(0).AsString();
            data->DocName = q.Fields(1).AsString();
            // A null FILE_UUID is taken as no file row. The revision fields are emptied, and Stale
            // is cleared because there is nothing to reload.
            if (q.Fields(5).IsNull()) {
                data->FileUUID.clear();
                data->Version = data->Revision = 0;
                data->RevDesc.clear();
                data->ActiveBeg = data->ActiveEnd = QDateTime();
                data->Replaced = 0;
                data->Hash.clear();
                data->Stale = false;
            } else {
                data->FileUUID = q.Fields(5).AsString();
                data->Version = q.Fields(6).AsInteger();
                data->Revision = q.Fields(7).AsInteger();
                data->RevDesc = q.Fields(8).AsString();
                data->ActiveBeg = dateOf(q.Fields(9));
                data->ActiveEnd = dateOf(q.Fields(10));
                data->Replaced = q.Fields(11).AsInteger();
                const QString hash = q.Fields(12).AsString();
                // A stale mark stays until a load succeeds.
                data->Stale = data->Stale || data->Hash != hash;
                data->Hash = hash;
            }
            // A null EMP_UK from the join means there is no lock row, which is recorded as -1 with
            // an empty name and time.
            if (q.Fields(2).IsNull()) {
                data->LockEmpUK = -1;
                data->LockEmpFull.clear();
                data->LockTime = QDateTime();
            } else {
                data->LockEmpUK = q.Fields(2).AsLargeInt();
                data->LockEmpFull = q.Fields(4).AsString();
                data->LockTime = dateOf(q.Fields(3));
            }
            q.Close();
            // The status and the actual version depend on the document alone, not on the open
            // revision. Without a row the earlier values stay.
            const auto &s = DOC_STAT_ID;
            q.SetSQL(ZelSql("select * from %s(:%s)", {s.Name, s.DOC_UK}));
            q.ParamByName(p(s.DOC_UK)).SetAsLargeInt(data->Key);
            q.Open();
            if (!q.Eof()) {
                data->StatID = q.FieldByName(p(s.STAT_ID)).AsString();
                data->ActualVersion = q.FieldByName(p(s.VERSION)).AsInteger();
                data->ActualRevision = q.FieldByName(p(s.REVISION)).AsInteger();
            }
            found = true;
        }
        op.Commit();
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
    return found;
}

void TZelProjectForm::RefreshViewTabs()
{
    QString firstError;
    for (int i = 0; i < PageControl->count(); ++i) {
        auto *tab = qobject_cast<TZelTabSheet *>(PageControl->widget(i));
        TZelTabData *data = TabData(tab);
        // Tabs being edited are skipped: reloading one would replace the user's unsaved changes
        // with the stored file.
        if (!data || data->Kind != TZelItemKind::Document || !data->Doc->ReadOnly)
            continue;
        try {
            // The state must be read first, because it decides whether the tab is stale. A tab
            // whose hash is unchanged is not loaded again, unless an earlier load failed.
            ReadTabState(tab);
            if (data->Stale)
                LoadTabFile(tab);
        } catch (const std::exception &e) {
            // One failing tab does not stop the others. The first message alone is kept and shown
            // after the loop, so a lost connection with ten tabs open gives one dialog and not
            // ten.
            if (firstError.isEmpty())
                firstError = QString::fromUtf8(e.what());
        }
        if (tab == ActiveTab())
            data->Doc->viewport()->update();
    }
    if (!firstError.isEmpty())
        ZelShowError(this, caption(), firstError);
}

void TZelProjectForm::EventAlert(const QString &name, int count)
{
    // Alerts with no occurrences, and events other than the two registered names, are ignored.
    if (count <= 0 || (name != QStringLiteral("DOC_EDIT") && name != QStringLiteral("DOC_AU")))
        return;
    // An event never ends the program: whatever escapes is shown once.
    try {
        RefreshViewTabs();
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
    } catch (...) {
        ZelShowError(this, caption(), rserrdocloaded);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void TZelProjectForm::OpenItem(QObject *, const TZelItemRef &item)
{
    try {
        if (item.Kind == TZelItemKind::Object)
            return;
        if (item.Kind == TZelItemKind::Document) {
            // The document already has its mark here, so its tab is reused. The project manager is
            // hidden only if the revision was switched; when the user cancels the question about
            // unsaved changes it stays open for another pick.
            if (m_documents->IsOpenHere(item.Key)) {
                if (TZelTabSheet *tab = FindTab(item.Kind, item.Key)) {
                    PageControl->setCurrentWidget(tab);
                    if (OpenRevisionInTab(tab, item.FileKey))
                        ProjectManagerForm->hide();
                }
            } else {
                bool marked = false;
                try {
                    // The mark is taken before any tab exists, so a refusal leaves nothing to
                    // undo. An exception and a plain false end in the same message.
                    marked = m_documents->AddOpenMark(item.TypeId, item.Key);
                } catch (const std::exception &) {
                    marked = false;
                }
                if (!marked)
                    fail(rserrdocnotopen);
                TZelTabSheet *tab = NewTab(item.Kind);
                // Copies only the identity part of the picked item into the record; the document,
                // the lock strip and the load flags set up by NewTab stay untouched. It must come
                // before ReadTabState, which queries by these keys.
                static_cast<TZelItemRef &>(*TabData(tab)) = item;
                PageControl->setCurrentWidget(tab);
                UpdateVisibility();
                try {
                    ReadTabState(tab);
                    LoadTabFile(tab);
                } catch (...) {
                    // A document that could not be loaded opens no tab: it would show empty,
                    // and a save from it would replace the revision.
                    DiscardTab(tab);
                    throw;
                }
                ProjectManagerForm->hide();
            }
        }
        if (PageControl->count() > 0 && PageControl->isHidden())
            PageControl->show();
        DoNotify(0);
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
        UpdateVisibility();
    }
}

// Drops a tab without asking about changes. RemovePage must come before the delete, as it finds
// the page by index and has the record freed.
void TZelProjectForm::DiscardTab(TZelTabSheet *tab)
{
    try {
        RemoveOpenMark(tab);
    } catch (const std::exception &) {
        // The mark goes with the attachment at the latest; the tab must go now.
    }
    PageControl->RemovePage(PageControl->indexOf(tab));
    delete tab;
    UpdateVisibility();
}

// Lets callers treat every outcome of SaveTab as a plain yes or no. An exception is shown with its
// own text and then followed by the general save error; a cancel in the description dialog is
// silent, since m_saveCancelled is set.
bool TZelProjectForm::SaveOrTell(TZelTabSheet *tab)
{
    bool saved = false;
    try {
        saved = SaveTab(tab);
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
    }
    if (!saved && !m_saveCancelled)
        ZelShowError(this, caption(), rserrdocsave);
    return saved;
}

// Switches the tab to another revision of the same document. False means the tab was left on its
// current revision, because the user cancelled or the save did not succeed. A failing read or load
// is raised to the caller.
bool TZelProjectForm::OpenRevisionInTab(TZelTabSheet *tab, qint64 fileKey)
{
    if (TabKind(tab) != TZelItemKind::Document)
        return false;
    TZelTabData *data = TabData(tab);
    if (!data->Doc->ReadOnly) {
        // Typed text is committed first, so that the question sees it.
        data->Doc->CloseEditor();
        if (data->Doc->Modified()) {
            const auto answer =
                ZelUi().MessageBox(this, caption(), ZelFormatText(rsqusavechangesindoc, {ZelTabTitle(*data)}),
                                   QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                   QMessageBox::Yes);
            if (answer == QMessageBox::Cancel)
                return false;
            if (answer == QMessageBox::Yes) {
                if (!SaveOrTell(tab))
                    return false;
            } else {
                data->Doc->ChangeModified(false);
            }
        }
        UnlockTab(tab);
    }
    // Set before both calls: ReadTabState selects the file row by this key, and LoadTabFile loads
    // the file it names.
    data->FileKey = fileKey;
    ReadTabState(tab);
    LoadTabFile(tab);
    return true;
}

void TZelProjectForm::ShowRevisionMenu()
{
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document)
        return;
    // The callback runs when an entry is clicked, after this method has returned, and applies the
    // revision to the tab that is active at that time.
    if (m_documents->BuildRevisionMenu(CommandMenu, [this](TZelRevisionMenuItem *item) { RevisionItemClick(item); },
                                       TabData(tab)->Key))
        CommandMenu->popup(QCursor::pos());
}

void TZelProjectForm::RevisionItemClick(TZelRevisionMenuItem *item)
{
    try {
        if (item && item->Kind == TZelItemKind::Document)
            OpenRevisionInTab(ActiveTab(), item->FileKey);
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
    }
    DoNotify(0);
}

// ---------------------------------------------------------------------------------------------
// Locking, saving and unlocking

bool TZelProjectForm::LockTab(TZelTabSheet *tab)
{
    if (!tab)
        return false;
    if (!CanEditTab(tab))
        fail(rserrright_edit);
    TZelTabData *data = TabData(tab);
    if (!data || data->Kind != TZelItemKind::Document)
        return false;
    if (!data->Doc->ReadOnly)
        return true;
    // Gives the clearer message that someone is already editing. It does not replace the result of
    // Lock below, as the lock may be taken between the two calls.
    if (m_documents->IsLocked(data->TypeId, data->Key))
        fail(rserrdocisedit);
    bool locked = false;
    try {
        locked = m_documents->Lock(data->Key);
    } catch (const std::exception &) {
        locked = false;
    }
    if (!locked)
        fail(rserrdoclock);
    // Editing starts from the stored file; without it the lock is given back before the error.
    try {
        if (!LoadTabFile(tab))
            fail(rserrdocloaded);
    } catch (...) {
        try {
            m_documents->Unlock(data->Key);
        } catch (const std::exception &) {
        }
        throw;
    }
    // From here on the tab counts as edited: RefreshViewTabs passes it by, and closing it goes
    // through UnlockTab. A later error in the blank check does not take the lock back.
    data->Doc->ReadOnly = false;
    data->LockCaption->hide();

    const TZelBlank &blank = data->Doc->Blank();
    const QString blankId = blank.ID();
    const int stored = m_blanks->GetBlankVersion(blankId);
    // Version and hash must both agree. A document on version 3 with a stored version 3 of another
    // hash is still offered the update.
    if (stored == blank.Version()) {
        QString hash;
        m_blanks->GetBlankHash(blankId, hash);
        if (hash == blank.Hash())
            return true;
    }
    // Declining the newer blank still returns true, because the lock is held and the document can
    // be edited on its present blank.
    if (ZelUi().MessageBox(this, caption(), rsqublankisoldneedupd, QMessageBox::Information,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return true;
    TZelBlank newer;
    if (!m_blanks->LoadBlankFile(blankId, newer))
        fail(rsexblankloaded);
    // Taken before ChangeBlank, which replaces the blank that this reference was obtained from;
    // afterwards the old number could no longer be told to the user.
    const int oldVersion = blank.Version();
    data->Doc->ChangeBlank(&newer);
    ZelShowInfo(this, caption(),
                ZelFormatText(rsblankversionischanged, {QString::number(oldVersion), QString::number(newer.Version())}));
    return true;
}

void TZelProjectForm::LockTabAction()
{
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document)
        return;
    if (!LockTab(tab))
        fail(rserrdoclock);
}

// Stores the tab's document, either into the open file or as a new revision. True also for a tab
// in view mode, which has nothing to store. False with m_saveCancelled set is the user's own
// cancel, which callers do not report as an error.
bool TZelProjectForm::SaveTab(TZelTabSheet *tab)
{
    m_saveCancelled = false;
    if (!tab)
        return false;
    if (!CanEditTab(tab)) {
        // CanEditTab is false for a tab without a record too, so the record can be used below
        // without a null check.
        ZelShowWarning(this, caption(), rserrright_edit);
        return false;
    }
    TZelTabData *data = TabData(tab);
    if (data->Kind != TZelItemKind::Document)
        return false;
    if (data->Doc->ReadOnly)
        return true;
    // What the document holds is not the open file (its load failed): stored, it would replace
    // the revision.
    if (!data->Loaded)
        fail(rserrdocloaded);
    // Commits text still being typed, which would otherwise be missing from what is stored.
    data->Doc->CloseEditor();
    QString description = data->RevDesc;
    // Put back whenever the save does not happen, so that a later reload finds the open file.
    const qint64 keptFile = data->FileKey;
    const QString keptDesc = data->RevDesc;
    bool saved = false;
    try {
        const qint64 lastFile = m_documents->GetLastFile(data->Key);
        // The choice is made from the open, the last and the activated file of the document. For a
        // new revision the key becomes 0, so that SaveRevision is not given the open file; for any
        // other decision it keeps the open one.
        if (ZelSaveDecision(data->FileKey, lastFile, m_documents->GetActivatedFile(data->Key)) == stNewRevision) {
            data->FileKey = 0;
            data->RevDesc.clear();
            // The first stored revision is numbered 0.0 too: only a document without any stored
            // file has never been saved.
            if (lastFile != 0) {
                // Answering No still saves, with the description of the revision the tab was
                // opened on. Answering Yes starts the dialog from that same text, and only leaving
                // the dialog without OK gives up the save.
                if (ZelAskYesNo(this, caption(), rsquaddrevdesc)) {
                    std::unique_ptr<TZelProjectManagerDescriptionForm> dialog(
                        TZelRibbonForm::Create<TZelProjectManagerDescriptionForm>(this));
                    dialog->SetDescription(description);
                    if (dialog->ShowModal() != mrOk) {
                        data->FileKey = keptFile;
                        data->RevDesc = keptDesc;
                        m_saveCancelled = true;
                        return false;
                    }
                    description = dialog->GetDescription();
                }
            } else {
                description = rsdefault;
            }
        }
        saved = m_documents->SaveRevision(data->FileKey, *data->Doc, description, data->Key);
    } catch (...) {
        data->FileKey = keptFile;
        data->RevDesc = keptDesc;
        throw;
    }
    if (!saved) {
        data->FileKey = keptFile;
        data->RevDesc = keptDesc;
    }
    // A save that returned false marks the document as modified, so a later close still asks about
    // the changes.
    data->Doc->ChangeModified(!saved);
    return saved;
}

void TZelProjectForm::SaveTabAction()
{
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document || TabData(tab)->Doc->ReadOnly)
        return;
    // SaveTab also returns true for a view tab, but that case has been filtered out above, so
    // reaching the next step means the document was stored.
    if (!SaveTab(tab)) {
        // The user's own cancel is no failure to report.
        if (m_saveCancelled)
            return;
        fail(rserrdocsave);
    }
    // Brings the caption and the revision fields in line with what has just been stored.
    ReadTabState(tab);
    TabData(tab)->Doc->viewport()->update();
}

void TZelProjectForm::SaveTabAs()
{
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document || TabData(tab)->Doc->ReadOnly)
        return;
    TZelTabData *data = TabData(tab);
    const qint64 keptFile = data->FileKey;
    const QString keptDesc = data->RevDesc;
    // SaveTab reads these fields as its starting point, so it decides with key 0 instead of the
    // open file, and a description dialog starts empty.
    data->FileKey = 0;
    data->RevDesc.clear();
    try {
        SaveTabAction();
    } catch (...) {
        // Nothing saved: the tab keeps its open file.
        if (data->FileKey == 0) {
            data->FileKey = keptFile;
            data->RevDesc = keptDesc;
        }
        throw;
    }
}

// Asks nothing about unsaved changes; callers must have saved or dropped them first. False for a
// tab that is not being edited.
bool TZelProjectForm::UnlockTab(TZelTabSheet *tab)
{
    if (TabKind(tab) != TZelItemKind::Document || TabData(tab)->Doc->ReadOnly)
        return false;
    TZelTabData *data = TabData(tab);
    bool unlocked = false;
    try {
        unlocked = m_documents->Unlock(data->Key);
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
        unlocked = false;
    }
    // ReadOnly follows the result: if the lock could not be released the tab stays editable and
    // its strip stays hidden, so the screen never shows a still locked document as merely viewed.
    data->Doc->ReadOnly = unlocked;
    data->LockCaption->setVisible(unlocked);
    return unlocked;
}

void TZelProjectForm::UnlockTabAction()
{
    TZelTabSheet *tab = ActiveTab();
    if (TabKind(tab) != TZelItemKind::Document || TabData(tab)->Doc->ReadOnly)
        return;
    TZelTabData *data = TabData(tab);
    data->Doc->CloseEditor();
    if (data->Doc->Modified()) {
        const auto answer = ZelAskYesNoCancel(this, caption(), rsqusavechanges);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            // The lock is kept until the changes are stored.
            if (!SaveOrTell(tab))
                return;
            ReadTabState(tab);
            data->Doc->viewport()->update();
        } else {
            // The changes are dropped even when the stored file cannot be read again: the lock
            // goes back, and the tab, stale, reloads at the next event.
            try {
                // Reloading the stored file is what discards the edits, because the tab stays open
                // and must show the saved state again.
                LoadTabFile(tab);
            } catch (...) {
                data->Doc->ChangeModified(false);
                UnlockTab(tab);
                throw;
            }
        }
    }
    if (!UnlockTab(tab))
        fail(rserrdocunlock);
}

// ---------------------------------------------------------------------------------------------
// Closing

// Run from the event loop, where nothing may escape.
void TZelProjectForm::runDeferred(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ZelShowError(this, caption(), QString::fromUtf8(e.what()));
    }
}

void TZelProjectForm::CloseTab()
{
    TZelTabSheet *tab = ActiveTab();
    // A plug-in that holds the document (waiting, and processing events meanwhile) would find
    // it freed: the tab closes once the call has returned.
    if (TZelTabData *data = TabData(tab); data && data->Doc &&
        ZelDocAfterLends(data->Doc, tab, [this, tab] {
            // CloseTab works on the active tab, and the user may have moved to another one while
            // the call was waiting. The postponed tab is therefore made current first.
            PageControl->setCurrentWidget(tab);
            runDeferred([this] { CloseTab(); });
        }))
        return;
    // Without a tab the steps below fall through to the notification.
    bool cancelled = false;
    if (TZelTabData *data = TabData(tab); data && data->Doc && !data->Doc->ReadOnly) {
        data->Doc->CloseEditor();
        if (data->Doc->Modified()) {
            const auto answer =
                ZelUi().MessageBox(this, caption(), ZelFormatText(rsqusavechangesindoc, {ZelTabTitle(*data)}),
                                   QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                   QMessageBox::Yes);
            if (answer == QMessageBox::Cancel)
                cancelled = true;
            else if (answer == QMessageBox::Yes)
                cancelled = !SaveOrTell(tab);
            else
                data->Doc->ChangeModified(false);
        }
        if (!cancelled)
            UnlockTab(tab);
    }
    // ReadOnly is tested again because a failed UnlockTab leaves it false: such a tab stays open
    // instead of vanishing with its lock still held. The open mark is given back last, just before
    // the page goes; if that raises, the tab remains.
    if (tab && !cancelled && TabData(tab) && TabData(tab)->Doc->ReadOnly && RemoveOpenMark(tab)) {
        PageControl->RemovePage(PageControl->indexOf(tab));
        delete tab;
        UpdateVisibility();
    }
    DoNotify(0);
}

void TZelProjectForm::ShowCloseMenu()
{
    // CommandMenu is shared with the revision menu, so the entries of its last use are cleared
    // first.
    CommandMenu->clear();
    if (PageControl->count() == 0)
        return;
    connect(CommandMenu->addAction(rsclosecurrent), &QAction::triggered, this, [this] { CloseTab(); });
    CommandMenu->addSeparator();
    connect(CommandMenu->addAction(rscloseall), &QAction::triggered, this, [this] { CloseAllTabsAction(); });
    CommandMenu->popup(QCursor::pos());
}

void TZelProjectForm::CloseAllTabsAction()
{
    // Postponed here as a whole. If only CloseTab postponed itself, its tab would still be there
    // on return, and CloseAllTabs would take that for a refusal and stop.
    if (ZelDocAfterLends(nullptr, this, [this] { runDeferred([this] { CloseAllTabsAction(); }); }))
        return;
    CloseAllTabs();
    DoNotify(0);
}

bool TZelProjectForm::CloseAllTabs()
{
    bool all = true;
    // Goes from the last tab to the first, making each one current because CloseTab acts on the
    // active tab. The page count tells whether it closed: with 3 tabs a successful close leaves 2
    // and the loop goes on, while a cancel leaves 3, ends the loop and returns false. Tabs closed
    // before that stay closed.
    for (int i = PageControl->count() - 1; i >= 0; --i) {
        const int count = PageControl->count();
        PageControl->setCurrentIndex(i);
        CloseTab();
        if (PageControl->count() >= count) {
            all = false;
            break;
        }
    }
    UpdateVisibility();
    return all;
}

bool TZelProjectForm::CloseQuery()
{
    // The base class is asked only after all tabs are gone, so one cancelled tab is enough to keep
    // the window open.
    return CloseAllTabs() && TZelOrvaForm::CloseQuery();
}

// ---------------------------------------------------------------------------------------------
// Commands, and the project manager following the workspace

bool TZelProjectForm::ExecuteAction(QAction *action)
{
    if (!action)
        return false;
    // Commands are matched by the action's object name, so renaming an action without changing
    // this table silently passes it on to OnCommand and the base class. Note that
    // ActDocumentCloseAll opens the close menu and does not close anything by itself.
    const QString name = action->objectName();
    const std::pair<const char *, void (TZelProjectForm::*)()> commands[] = {
        {"ActDocumentClose", &TZelProjectForm::CloseTab},
        {"ActDocumentCloseAll", &TZelProjectForm::ShowCloseMenu},
        {"ActDocumentLock", &TZelProjectForm::LockTabAction},
        {"ActDocumentUnLock", &TZelProjectForm::UnlockTabAction},
        {"ActDocumentSave", &TZelProjectForm::SaveTabAction},
        {"ActDocumentSaveAs", &TZelProjectForm::SaveTabAs},
        {"ActDocumentOpenRevision", &TZelProjectForm::ShowRevisionMenu},
    };
    for (const auto &[command, handler] : commands) {
        if (name != QLatin1String(command))
            continue;
        try {
            (this->*handler)();
        } catch (const std::exception &e) {
            // A command that failed still counts as handled: its error is shown here and true is
            // returned, so neither OnCommand nor the base class tries the same action again.
            ZelShowError(this, caption(), QString::fromUtf8(e.what()));
        }
        return true;
    }
    if (OnCommand && OnCommand(action))
        return true;
    return TZelOrvaForm::ExecuteAction(action);
}

void TZelProjectForm::showEvent(QShowEvent *event)
{
    TZelOrvaForm::showEvent(event);
    if (ManagerWasVisible)
        ProjectManagerForm->show();
}

void TZelProjectForm::hideEvent(QHideEvent *event)
{
    // Remembered before hiding, since afterwards isVisible would be false. The project manager
    // then disappears and returns together with this form, but one the user had closed is not
    // brought back.
    ManagerWasVisible = ProjectManagerForm->isVisible();
    if (ManagerWasVisible)
        ProjectManagerForm->hide();
    TZelOrvaForm::hideEvent(event);
}
