/*
 * Carries out the workspace's commands on the document of the active tab. The constructor hooks
 * the dispatcher into the project form: ribbon actions and font boxes arrive in Execute, which
 * finds the method by the action's object name, and a right click arrives in DocumentPopup, whose
 * menu items call the same methods. The methods reach the document through tab, data and doc anew
 * each time, and those that change it first ask editing. Failures are raised with fail, and
 * Execute turns them into a message box. The free functions at the top hold the rules that need no
 * dispatcher, such as zoom steps, copy mode and file names.
 */
#include "workspace/commands/ZelWorkspaceCommands.h"

#include "data/ZelDBBlank.h"
#include "data/ZelDBDocument.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocHelpForm.h"
#include "document/ZelDocIntf.h"
#include "document/ZelScale.h"
#include "foundation/ZelCharMap.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelAppKernel.h"
#include "plugins/ZelOrvaItem.h"
#include "plugins/ZelOrvaPlugins.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/commands/ZelChangeBlankForm.h"
#include "workspace/commands/ZelProjectInfoForm.h"
#include "workspace/commands/ZelWorkbookExport.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/search/ZelSearchForm.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <memory>

namespace {

QString caption() { return TZelAppKernel::GetCaption(); }

[[noreturn]] void fail(const QString &message) { throw TZelException(message); }

// One picker shared by all dispatchers. As a local static it is built on first use, so the order
// in which static objects are initialised does not matter.
TZelRevisionPicker &picker()
{
    static TZelRevisionPicker value = ZelSearchRevisionPicker;
    return value;
}

// Pairs of label and pattern parted by bars; qtFilter turns them into the form Qt's dialogs
// expect.
const QString kPictureFilter = QStringLiteral("Bitmap Picture (*.bmp)|*.bmp|Joint Photographic Experts Group (*.jpg)|"
                                              "*.jpg|Portable network graphics (*.png)|*.png");

// "Name (*.x)|*.x|..." as Qt's file dialogs take it.
QString qtFilter(const QString &filter)
{
    // "A (*.a)|*.a|B (*.b)|*.b" becomes "A (*.a);;B (*.b)": Qt reads the pattern from the brackets
    // of the label, so the second half of each pair is dropped. A last label without a pattern is
    // left out.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries.append(parts.at(i));
    return entries.join(QStringLiteral(";;"));
}

// Asked before an export writes over files that exist; the dialog's own question in its words
// where it is one file.
bool mayReplace(QWidget *owner, const QStringList &files)
{
    if (files.isEmpty())
        return true;
    QString text;
    if (files.size() == 1) {
        // Looked up in the context of Qt's own dialog, so an installed Qt translation applies to
        // it too.
        text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                   .arg(QFileInfo(files.first()).fileName());
    } else {
        QStringList names;
        // Ten names at most keep the box on the screen: twelve files show ten names and an
        // ellipsis.
        for (const QString &file : files.mid(0, 10))
            names.append(QFileInfo(file).fileName());
        if (files.size() > 10)
            names.append(QStringLiteral("…"));
        text = QStringLiteral("Файлы уже существуют:\n%1\nЗаменить их?").arg(names.join(u'\n'));
    }
    // No is the default button, so pressing Enter by habit does not overwrite anything.
    return ZelUi().MessageBox(owner, caption(), text, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

// The selection can also hold records outside the body; they do not count, since the commands that
// ask here work on body records.
bool hasSelectedBody(const TZelDocCore &doc)
{
    for (const TZelVirtualRecord *record : doc.SelectedRecords)
        if (TZelDocCore::IsBodyRecord(record))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules without a window

void ZelSetRevisionPicker(TZelRevisionPicker value)
{
    // An empty function brings the search window back, so the shared picker is not left empty by a
    // reset.
    picker() = value ? std::move(value) : TZelRevisionPicker(ZelSearchRevisionPicker);
}

// Lets the search run over documents only, with ZelRevisionPickable deciding which found item may
// be accepted. The result is written only after a choice; on cancel picked keeps what the caller
// put in.
bool ZelSearchRevisionPicker(QWidget *owner, TZelItemRef &picked)
{
    const auto check = [](QObject *, const TZelItemRef &item, bool &accept) { accept = ZelRevisionPickable(item); };
    TZelItemRef chosen;
    if (!ZelRunSearch(owner, nullptr, true, ZelSearchKindBit(TZelItemKind::Document), check, &chosen))
        return false;
    picked.Kind = TZelItemKind::Document;
    picked.Key = chosen.Key;
    picked.FileKey = chosen.FileKey;
    picked.TypeId = chosen.TypeId;
    return true;
}

// A key of -1 stands for no revision, and without a type the document could not be loaded.
bool ZelRevisionPickable(const TZelItemRef &item)
{
    return item.Kind == TZelItemKind::Document && item.Key != -1 && !item.TypeId.isEmpty();
}

// The position in this list is the number that menu items carry and addRecordOf resolves again, so
// both sides must use this same filter and order. Extension sections are left out and get no
// number.
QList<const TZelSectionItem *> ZelBodySections(const TZelDocCore &doc)
{
    QList<const TZelSectionItem *> sections;
    const TZelSections &all = doc.Blank().Sections();
    for (int i = 0; i < all.Count(); ++i) {
        const TZelSectionItem *section = all.Items(i);
        const TZelSectionMode mode = section->Mode();
        if ((mode == smPageBodyFixed || mode == smPageBodyList || mode == smPageBodyStretch) && !section->Extension())
            sections.append(section);
    }
    return sections;
}

// 475 steps to 500, and from 500 on the value stays.
int ZelZoomInStep(int value)
{
    return value > 499 ? value : value + 25;
}

int ZelZoomOutStep(int value)
{
    // 50 steps to 25, and 25 stays. The smallest value that still steps is 26, which gives 1, so a
    // positive zoom never reaches zero.
    return value < 26 ? value : value - 25;
}

// The order decides when several things are selected: a field being edited wins over records, and
// records over sketches. -1 means there is nothing to copy.
int ZelCopyMode(const TZelDocCore &doc)
{
    if (doc.ActiveField)
        return cmField;
    // The check for records comes first, so an empty document is not copied as pages.
    if (!doc.Records().isEmpty() && doc.AllRecordsSelected())
        return cmPages;
    if (hasSelectedBody(doc))
        return cmRecords;
    if (!doc.SelectedSketches.isEmpty())
        return cmSketches;
    return -1;
}

QString ZelImportQuestion(const TZelDocCore &source, const TZelDocCore &target)
{
    const QString crlf = QStringLiteral("\r\n");
    const TZelBlank &s = source.Blank();
    const TZelBlank &t = target.Blank();
    return rsdifferenttypesofblank + crlf + rsdocumentsource + QLatin1Char(':') + crlf + s.ID() + crlf + s.Caption() +
           crlf + rsblankversion + QStringLiteral(": ") + QString::number(s.Version()) + crlf + crlf +
           rsdocumenttarget + QLatin1Char(':') + crlf + t.ID() + crlf + t.Caption() + crlf + rsblankversion +
           QStringLiteral(": ") + QString::number(t.Version()) + crlf + crlf + rsresume;
}

// The chosen name goes to the first sketch, numbered ones to the rest. For three sketches and
// "pic.png", with "pic1.png" already on disk, the result is "pic.png", "pic2.png", "pic3.png". The
// chosen name itself is not tested here.
QStringList ZelSketchFileNames(const QString &chosen, int count)
{
    QStringList names;
    if (count <= 0 || chosen.isEmpty())
        return names;
    names.append(chosen);
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // completeBaseName keeps inner dots, so "plan.v2.png" is numbered as "plan.v21.png".
    const QString base = QDir(info.path()).filePath(info.completeBaseName());
    // A numbered name already on disk is never overwritten: the next free number is taken.
    for (int index = 1; names.size() < count; ++index) {
        const QString name = base + QString::number(index) + suffix;
        if (!QFileInfo::exists(name))
            names.append(name);
    }
    return names;
}

// Names are compared with regard to case. Version 2, revision 1 gives "2.1"; an unknown name gives
// an empty text.
QString ZelDocumentVariable(const TZelTabData &tab, const QString &name)
{
    if (name == QLatin1String("ID"))
        return tab.DocID;
    if (name == QLatin1String("NAME"))
        return tab.DocName;
    if (name == QLatin1String("VERSION"))
        return QStringLiteral("%1.%2").arg(tab.Version).arg(tab.Revision);
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The dispatcher

TZelWorkspaceCommands::TZelWorkspaceCommands(TZelProjectForm *form) : QObject(form), m_form(form)
{
    // The callbacks capture this, which is why the destructor has to take them back.
    form->OnCommand = [this](QObject *sender) { return Execute(sender); };
    form->OnTabCreated = [this](TZelTabSheet *tab) { tabCreated(tab); };
    form->OnDocumentPopup = [this](const QPoint &at) { DocumentPopup(at); };
}

TZelWorkspaceCommands::~TZelWorkspaceCommands()
{
    // Cleared so that the form cannot call into a dispatcher that no longer exists.
    if (m_form) {
        m_form->OnCommand = nullptr;
        m_form->OnTabCreated = nullptr;
        m_form->OnDocumentPopup = nullptr;
    }
}

// An active tab of another kind, such as an object, counts as no tab at all, and so data, doc and
// editing need not look at the kind again.
TZelTabSheet *TZelWorkspaceCommands::tab() const
{
    TZelTabSheet *active = m_form->ActiveTab();
    return TZelProjectForm::TabKind(active) == TZelItemKind::Document ? active : nullptr;
}

TZelTabData *TZelWorkspaceCommands::data() const
{
    return TZelProjectForm::TabData(tab());
}

TZelDoc *TZelWorkspaceCommands::doc() const
{
    TZelTabData *d = data();
    return d ? d->Doc : nullptr;
}

// True also guarantees that doc() is not null, so methods may use it without a further test once
// this has passed.
bool TZelWorkspaceCommands::editing() const
{
    TZelDoc *d = doc();
    return d && !d->ReadOnly;
}

// Sets the document's two questions to the workspace: values for formulas and data for field help.
// A tab without a document needs neither.
void TZelWorkspaceCommands::tabCreated(TZelTabSheet *sheet)
{
    TZelTabData *d = TZelProjectForm::TabData(sheet);
    if (!d || !d->Doc)
        return;
    d->Doc->OnFormulaEvent = [this](TZelDocCore *document, const QString &name, const QStringList &params,
                                    QString &value) { GetDocumentVariable(document, name, params, value); };
    TZelDocFieldHelp::Of(d->Doc)->OnFieldHelpData = [this](TZelDoc *sender, IZelDocHelpData *request) {
        FieldHelpData(sender, request);
    };
}

// Each return gives True, also for an unknown name or a missing document tab, so the result does
// not tell whether anything was done.
bool TZelWorkspaceCommands::Execute(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    const QString name = action ? action->objectName() : QString();
    // These three commands work without a document, so they come before the test for a document
    // tab.
    if (name == QLatin1String("ActDocumentPrjMgr")) {
        ShowProjectManager();
        return true;
    }
    if (name == QLatin1String("ActDocumentOpenRevision")) {
        m_form->ShowRevisionMenu();
        return true;
    }
    if (name == QLatin1String("ActDocumentCloseAll")) {
        m_form->ShowCloseMenu();
        return true;
    }
    if (!tab())
        return true;
    try {
        // The font boxes send themselves instead of an action, so they are told apart by type
        // first. A size with too many digits passes the pattern, but toInt then gives 0, which
        // FontSize ignores just as it does negative numbers.
        if (auto *combo = qobject_cast<QComboBox *>(sender)) {
            static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
            if (combo->objectName() == QLatin1String("cbFontName"))
                FontName(combo->currentText());
            else if (combo->objectName() == QLatin1String("cbFontSize") &&
                     integer.match(combo->currentText()).hasMatch())
                FontSize(combo->currentText().toInt());
            return true;
        }
        using TZ = TZelWorkspaceCommands;
        // Built once and shared: the entries capture nothing and are handed the dispatcher to work
        // on. The key must equal the action's object name exactly; a renamed action silently stops
        // working. The numbers passed along are the arguments explained at the methods.
        static const std::pair<const char *, std::function<void(TZ *)>> table[] = {
            {"ActDocumentLock", [](TZ *c) { c->m_form->LockTabAction(); }},
            {"ActDocumentUnLock", [](TZ *c) { c->m_form->UnlockTabAction(); }},
            {"ActDocumentClear", &TZ::ClearDocument},
            {"ActDocumentClose", [](TZ *c) { c->m_form->CloseTab(); }},
            {"ActDocumentPrint", &TZ::PrintDocument},
            {"ActDocumentInfo", &TZ::ShowDocumentInfo},
            {"ActDocumentRecAdd", [](TZ *c) { c->ShowRecordGroupMenu(0); }},
            {"ActDocumentDelSelected", &TZ::DeleteSelected},
            {"ActDocumentRecInsAfter", [](TZ *c) { c->ShowRecordGroupMenu(2); }},
            {"ActDocumentRecInsBefore", [](TZ *c) { c->ShowRecordGroupMenu(1); }},
            {"ActDocumentRecsClear", &TZ::ClearRecords},
            {"ActDocumentSave", [](TZ *c) { c->m_form->SaveTabAction(); }},
            {"ActDocumentSaveAs", [](TZ *c) { c->m_form->SaveTabAs(); }},
            {"ActDocumentZoomIn", &TZ::ZoomIn},
            {"ActDocumentZoomOut", &TZ::ZoomOut},
            {"ActDocumentFontBold", [](TZ *c) { c->ToggleFontStyle(0); }},
            {"ActDocumentFontItalic", [](TZ *c) { c->ToggleFontStyle(1); }},
            {"ActDocumentFontUnderLine", [](TZ *c) { c->ToggleFontStyle(2); }},
            {"ActDocumentFontStrikeOut", [](TZ *c) { c->ToggleFontStyle(3); }},
            {"ActDocumentFontCase", &TZ::ShowFontCaseMenu},
            {"ActDocumentFontColor", &TZ::ChooseFontColor},
            {"ActDocumentFontTaLeft", [](TZ *c) { c->SetAlign(0); }},
            {"ActDocumentFontTaCenter", [](TZ *c) { c->SetAlign(2); }},
            {"ActDocumentFontTaRight", [](TZ *c) { c->SetAlign(1); }},
            {"ActDocumentFontTlTop", [](TZ *c) { c->SetLayout(0); }},
            {"ActDocumentFontTlCenter", [](TZ *c) { c->SetLayout(1); }},
            {"ActDocumentFontTlBottom", [](TZ *c) { c->SetLayout(2); }},
            {"ActDocumentBlankChange", &TZ::ChangeBlank},
            {"ActDocumentBlankReload", &TZ::ReloadBlank},
            {"ActDocumentClearFields", &TZ::ClearFields},
            {"ActDocumentClearFieldsByName", &TZ::ClearFieldsByName},
            {"ActDocumentInsertFrom", &TZ::InsertFromDocument},
            {"ActDocumentRedo", &TZ::Redo},
            {"ActDocumentUndo", &TZ::Undo},
            {"ActDocumentExportToExcel", &TZ::ExportToTable},
            {"ActDocumentExportToImages", &TZ::ExportToImages},
            {"ActDocumentExportToXML", &TZ::ExportToXml},
            {"ActDocumentImportFromXML", &TZ::ImportFromXml},
            {"ActMainFormEditCopy", &TZ::EditCopy},
            {"ActMainFormEditCut", &TZ::EditCut},
            {"ActMainFormEditPaste", &TZ::EditPaste},
            {"ActMainFormEditSelectAll", &TZ::EditSelectAll},
            {"ActMainFormEditFind", &TZ::EditFind},
            {"ActMainFormEditFindNext", &TZ::EditFindNext},
            {"ActMainFormEditReplace", &TZ::EditReplace},
            {"ActMainFormCharmap", &TZ::ShowCharMap},
            {"ActMainFormPasteSketchAdd", [](TZ *c) { c->SketchAdd(); }},
            {"ActMainFormPasteSketchReplace", &TZ::SketchReplace},
            {"ActMainFormPasteFieldBgAdd", &TZ::FieldBackgroundAdd},
            {"ActMainFormPasteFieldBgDelete", &TZ::FieldBackgroundDelete},
        };
        for (const auto &[command, handler] : table)
            if (name == QLatin1String(command)) {
                handler(this);
                break;
            }
    } catch (const std::exception &e) {
        // The one place where commands started from here report a failure, so a method can simply
        // throw and leave the rest undone.
        ZelShowError(m_form, caption(), QString::fromUtf8(e.what()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Document commands

void TZelWorkspaceCommands::ClearDocument()
{
    if (!editing())
        return;
    if (ZelAskYesNo(m_form, caption(), rsqucleardoc))
        doc()->Clear();
}

void TZelWorkspaceCommands::ClearRecords()
{
    // editing() has to stand first, since doc() may be null when it is False.
    if (!editing() || doc()->Records().isEmpty())
        return;
    if (ZelAskYesNo(m_form, caption(), rsqudeleteallrecs))
        doc()->DeleteAllRecords();
}

void TZelWorkspaceCommands::DeleteSelected()
{
    if (editing())
        doc()->DeleteSelected();
}

// True means the caller may go on: there was nothing to save or the save succeeded. A refusal or a
// failed save gives False, and the caller stops without a further message.
bool TZelWorkspaceCommands::SaveBeforeContinuing()
{
    TZelDoc *d = doc();
    if (!d || d->ReadOnly || !d->Modified())
        return true;
    if (!ZelAskYesNo(m_form, caption(), rsneedsavedocforcontinue + QStringLiteral("\r\n") + rsresume))
        return false;
    if (!m_form->SaveTab(tab()))
        return false;
    // Saving can change what the tab record holds, so it is read again before the view is
    // repainted.
    m_form->ReadTabState(tab());
    d->viewport()->update();
    return true;
}

void TZelWorkspaceCommands::RunPrint(TZelDoc *d, const QString &title)
{
    d->Print(title);
}

void TZelWorkspaceCommands::PrintDocument()
{
    TZelTabData *d = data();
    if (!d)
        return;
    // The right is checked before the offer to save, so a user who may not print is not asked to
    // save for nothing.
    if (!ZelTypeRights()(d->TypeId, d->Kind, trPrint))
        fail(rserrright_print);
    if (!SaveBeforeContinuing())
        return;
    // Trimming removes the joining blank when the designation or the name is empty.
    RunPrint(d->Doc, (d->DocID + QLatin1Char(' ') + d->DocName).trimmed());
}

void TZelWorkspaceCommands::ShowDocumentInfo()
{
    TZelTabData *d = data();
    if (!d)
        return;
    // Held by the pointer although it has a parent, so it is destroyed on leaving, and its
    // destructor stores the geometry, instead of living on until the main form closes.
    auto form = std::make_unique<TZelProjectInfoForm>(m_form, m_form->Documents().Connection());
    if (form->Fill(d))
        ZelUi().ExecModal(form.get());
}

void TZelWorkspaceCommands::ShowProjectManager()
{
    TZelProjectManagerForm *manager = m_form->ProjectManagerForm;
    if (!manager)
        return;
    // A hidden window is shown first; one that is open already is only brought to the front.
    if (manager->isHidden())
        manager->show();
    manager->raise();
    manager->activateWindow();
}

// Zooming changes the view, not the document, so it works in a read-only one too.
void TZelWorkspaceCommands::ZoomIn()
{
    if (TZelDoc *d = doc(); d && d->Scale())
        d->Scale()->SetValue(ZelZoomInStep(d->Scale()->Value()));
}

void TZelWorkspaceCommands::ZoomOut()
{
    if (TZelDoc *d = doc(); d && d->Scale())
        d->Scale()->SetValue(ZelZoomOutStep(d->Scale()->Value()));
}

void TZelWorkspaceCommands::selectionFollowed()
{
    // The ribbon's toggles follow the changed format.
    m_form->DoNotify(0);
}

// The bit is 0 for bold, 1 for italic, 2 for underline and 3 for strikeout. XOR flips that one and
// keeps the others: bold italic (3) with bit 0 becomes italic (2).
void TZelWorkspaceCommands::ToggleFontStyle(int bit)
{
    if (!editing())
        return;
    const int style = doc()->GetFontStyle() ^ (1 << bit);
    doc()->SetSelectionFontStyle(TZelFontStyles::fromInt(style));
    selectionFollowed();
}

// The value is cast straight to TZelAlignment, where 0 is left, 1 right and 2 centre. The order is
// not the one on the ribbon, so the command table must pass 2 for the centre button.
void TZelWorkspaceCommands::SetAlign(int value)
{
    if (!editing())
        return;
    doc()->SetSelectionAlign(TZelAlignment(value));
    selectionFollowed();
}

// Cast straight to TZelLayout: 0 top, 1 centre, 2 bottom.
void TZelWorkspaceCommands::SetLayout(int value)
{
    if (!editing())
        return;
    doc()->SetSelectionLayout(TZelLayout(value));
    selectionFollowed();
}

// Only the name of an installed family is applied, so a half-typed name in the box changes
// nothing.
void TZelWorkspaceCommands::FontName(const QString &name)
{
    if (editing() && QFontDatabase::families().contains(name))
        doc()->SetSelectionFontName(name);
}

void TZelWorkspaceCommands::FontSize(int size)
{
    if (editing() && size > 0)
        doc()->SetSelectionFontSize(size);
}

void TZelWorkspaceCommands::ChooseFontColor()
{
    if (!editing())
        return;
    const QColor chosen = ZelUi().ChooseColor(m_form, ZelColorToQColor(doc()->GetFontColor()));
    // An invalid colour is how a cancelled dialog answers; the selection then keeps its colour.
    if (chosen.isValid())
        doc()->SetSelectionFontColor(QColorToZelColor(chosen));
}

// The menu is shared with the other drop-down commands, so the old items go even when nothing is
// added. popup returns at once, and the click comes later; that is why FontCaseItemClick asks
// editing again.
void TZelWorkspaceCommands::ShowFontCaseMenu()
{
    m_form->CommandMenu->clear();
    if (!editing())
        return;
    connect(m_form->CommandMenu->addAction(rsfontcaseupper), &QAction::triggered, this, [this] { FontCaseItemClick(0); });
    connect(m_form->CommandMenu->addAction(rsfontcaselower), &QAction::triggered, this, [this] { FontCaseItemClick(1); });
    m_form->CommandMenu->popup(QCursor::pos());
}

void TZelWorkspaceCommands::FontCaseItemClick(int tag)
{
    if (!editing())
        return;
    if (tag == 0)
        doc()->UpperCaseSelection();
    else if (tag == 1)
        doc()->LowerCaseSelection();
}

// Lets the user choose among the blanks of the type and lays the document on the chosen one. An
// exception while the list loads counts as a failed load, so both end in the same message.
void TZelWorkspaceCommands::ChangeBlank()
{
    if (!editing())
        return;
    TZelTabData *d = data();
    TZelDoc *document = d->Doc;
    auto chooser = std::make_unique<TZelOrvaFormChangeBlank>(m_form, m_form->Documents().Connection());
    bool loaded = false;
    try {
        loaded = chooser->LoadBlanks(d->TypeId, document->Blank().ID());
    } catch (const std::exception &) {
        loaded = false;
    }
    if (!loaded)
        fail(rsexblankinit);
    if (ZelUi().ExecModal(chooser.get()) != QDialog::Accepted)
        return;
    // Read before the dialog is destroyed on the next line.
    const QString chosen = chooser->GetSelectedBlankId();
    chooser.reset();
    TZelDBBlank blanks(m_form->Documents().Connection());
    TZelBlank newer;
    if (!blanks.LoadBlankFile(chosen, newer))
        fail(rsexblankloaded);
    // A reference into the document, so the message is composed from it before ChangeBlank
    // replaces the blank. Another id leads to a change whatever its version; with the same id only
    // a higher version does. From 3 to 5 the blank is changed, from 5 to 5 or to 3 nothing
    // happens.
    const TZelBlank &old = document->Blank();
    QString message;
    if (newer.ID() != old.ID())
        message = ZelFormatText(rsblankidischanged, {old.Caption(), newer.Caption()});
    else if (newer.Version() > old.Version())
        message = ZelFormatText(rsblankversionischanged,
                                {QString::number(old.Version()), QString::number(newer.Version())});
    else
        return;
    document->ChangeBlank(&newer);
    ZelShowInfo(m_form, caption(), message);
}

void TZelWorkspaceCommands::ReloadBlank()
{
    if (!editing())
        return;
    TZelDoc *document = doc();
    TZelDBBlank blanks(m_form->Documents().Connection());
    const QString blankId = document->Blank().ID();
    // The hash is fetched only when the versions agree. A blank edited without a new version
    // number differs in its hash and is still loaded again.
    if (blanks.GetBlankVersion(blankId) == document->Blank().Version()) {
        QString hash;
        blanks.GetBlankHash(blankId, hash);
        if (hash == document->Blank().Hash()) {
            ZelShowInfo(m_form, caption(), rsdocumentblankversion);
            return;
        }
    }
    TZelBlank newer;
    if (!blanks.LoadBlankFile(blankId, newer))
        fail(rsexblankloaded);
    // Copied now, since after ChangeBlank the document answers with the new version.
    const int oldVersion = document->Blank().Version();
    document->ChangeBlank(&newer);
    ZelShowInfo(m_form, caption(),
                ZelFormatText(rsblankversionischanged, {QString::number(oldVersion), QString::number(newer.Version())}));
}

void TZelWorkspaceCommands::ClearFields()
{
    if (!editing())
        return;
    // Fields that are empty already are left alone, so that clearing them changes nothing.
    TZelDoc *d = doc();
    // One field with text, or an open editor, is enough to clear the text of the whole selection.
    // The test reads the text of the head field, not of the selected field itself. The background
    // pictures are cleared in either case.
    bool text = d->Editor() != nullptr;
    for (TZelVirtualField *field : std::as_const(d->SelectedFields))
        text = text || !d->FieldText(d->HeadField(field)).isEmpty();
    if (text)
        d->SetSelectionText(QString());
    d->ClearSelectedFieldsPicture();
}

void TZelWorkspaceCommands::ClearFieldsByName()
{
    if (editing())
        doc()->ClearFieldsByName();
}

void TZelWorkspaceCommands::InsertFromDocument()
{
    if (!editing() || !picker())
        return;
    TZelItemRef picked;
    // Preset to no revision, so a picker that returns True without filling anything in is refused
    // by the test below.
    picked.Key = -1;
    if (!picker()(m_form, picked) || !ZelRevisionPickable({TZelItemKind::Document, picked.Key, 0, picked.TypeId}))
        return;
    TZelDoc source;
    bool loaded = false;
    // An exception and a False answer mean the same to the user and end in one message.
    try {
        loaded = m_form->Documents().LoadDocument(picked.TypeId, source, picked.FileKey);
    } catch (const std::exception &) {
        loaded = false;
    }
    if (!loaded)
        fail(rserrdocloaded);
    QString designation, name;
    // The designation and name are read to label the inserted content with its source.
    if (!m_form->Documents().GetIdAndName(picked.TypeId, picked.Key, designation, name))
        fail(rsexdataloaded);
    doc()->InsertFromDocument(&source, (designation + QLatin1Char(' ') + name).trimmed(), false);
}

void TZelWorkspaceCommands::Undo()
{
    if (editing())
        doc()->Undo();
}

void TZelWorkspaceCommands::Redo()
{
    if (editing())
        doc()->Redo();
}

void TZelWorkspaceCommands::ExportToXml()
{
    TZelTabData *d = data();
    if (!d)
        return;
    if (!ZelTypeRights()(d->TypeId, d->Kind, trExport))
        fail(rserrright_export);
    // Empty both when the dialog is cancelled and when the user declines to replace a file.
    const QString fileName =
        ExportFileName(qtFilter(QStringLiteral("Zip archive file format (*.zip)|*.zip")), QStringLiteral("zip"));
    if (fileName.isEmpty())
        return;
    d->Doc->SaveToFile(fileName, 200);
}

void TZelWorkspaceCommands::ExportToImages()
{
    TZelTabData *d = data();
    if (!d)
        return;
    if (!ZelTypeRights()(d->TypeId, d->Kind, trExport))
        fail(rserrright_export);
    // The pictures bear other names than the one chosen: they are asked about here, not there.
    const QString fileName = ZelUi().SaveFileName(m_form, caption(), QString(), QStringLiteral("Рисунки PNG (*.png)"),
                                                  QStringLiteral("png"), false);
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    // "out.png" gives the base "out" and the files "out_1.png", "out_2.png" and so on. A name
    // without a suffix is used whole.
    const QString base = QDir(info.path()).filePath(info.suffix().isEmpty() ? info.fileName() : info.completeBaseName());
    TZelDoc *document = d->Doc;
    // Closed before the pages are counted, so the count, the question and the painting all go by
    // the same state.
    document->CloseEditor();
    // The existing targets of all pages are gathered first, so there is a single question, and a
    // No leaves nothing written.
    QStringList existing;
    for (int page = 0; page < document->PageCount(); ++page)
        if (const QString target = base + QLatin1Char('_') + QString::number(page + 1) + QStringLiteral(".png");
            QFileInfo::exists(target))
            existing.append(target);
    if (!mayReplace(m_form, existing))
        return;
    const int width = document->PageWidthPixels();
    const int height = document->PageHeightPixels();
    // One picture per page, painted as printing paints it.
    for (int page = 0; page < document->PageCount(); ++page) {
        // At least one pixel each way, as QImage gives a null image for a zero size.
        QImage image(qMax(1, width), qMax(1, height), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is written; an image must not be
            // saved while a painter is still active on it.
            QPainter painter(&image);
            document->PaintPage(painter, TZelRect{0, 0, width, height}, page, true);
        }
        // Has to be formed exactly as in the loop above, or the question would name other files
        // than the ones replaced.
        const QString target = base + QLatin1Char('_') + QString::number(page + 1) + QStringLiteral(".png");
        ZelWriteImageSafely(target, image, "PNG");
    }
}

void TZelWorkspaceCommands::ExportToTable()
{
    TZelTabData *d = data();
    if (!d)
        return;
    if (!ZelTypeRights()(d->TypeId, d->Kind, trExport))
        fail(rserrright_export);
    const QString fileName = ExportFileName(QStringLiteral("Книга Excel (*.xlsx)"), QStringLiteral("xlsx"));
    if (fileName.isEmpty())
        return;
    // The editor is closed before the table reads the field texts.
    d->Doc->CloseEditor();
    ZelWriteWorkbook(ZelWorkbookTable(*d), fileName);
}

QString TZelWorkspaceCommands::ExportFileName(const QString &filter, const QString &suffix)
{
    // The dialog adds the suffix itself, so that its question about an existing file names the
    // file that is written.
    const QString chosen = ZelUi().SaveFileName(m_form, caption(), QString(), filter, suffix);
    if (chosen.isEmpty())
        return {};
    // "plan" with the suffix "zip" becomes "plan.zip" and is asked about here if it exists. A name
    // that already has a suffix, even another one, is kept as typed and not asked about a second
    // time.
    QString fileName = chosen;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + suffix;
    // A name completed here was not the dialog's to ask about.
    if (fileName != chosen && QFileInfo::exists(fileName) && !mayReplace(m_form, {fileName}))
        return {};
    return fileName;
}

void TZelWorkspaceCommands::ImportFromXml()
{
    TZelTabData *d = data();
    if (!d)
        return;
    if (!ZelTypeRights()(d->TypeId, d->Kind, trExport))
        fail(rserrright_import);
    // Here a read-only document is reported, where most other commands just do nothing.
    if (d->Doc->ReadOnly)
        fail(rsdocinviewmode);
    // Saved before the import, so the state before it is in the database whatever the insertion
    // brings.
    if (!SaveBeforeContinuing())
        return;
    const QString fileName = ZelUi().OpenFileName(
        m_form, caption(), QString(),
        qtFilter(QStringLiteral("XML document (*.xml)|*.xml|Zip archive file format (*.zip)|*.zip")));
    if (fileName.isEmpty())
        return;
    TZelDoc source;
    source.LoadFromFile(fileName);
    // Ids are compared without regard to case. The same id with another version passes without a
    // question; a different id needs a Yes.
    if (source.Blank().ID().toUpper() != d->Doc->Blank().ID().toUpper() &&
        !ZelAskYesNo(m_form, caption(), ZelImportQuestion(source, *d->Doc)))
        return;
    d->Doc->InsertFromDocument(&source, QFileInfo(fileName).fileName(), false);
}

// Asks doc() and not editing(), since copying is allowed from a read-only document as well.
void TZelWorkspaceCommands::EditCopy()
{
    TZelDoc *d = doc();
    if (!d)
        return;
    const int mode = ZelCopyMode(*d);
    if (mode >= 0)
        d->CopyToClipboard(TZelDocClipboardMode(mode));
}

void TZelWorkspaceCommands::EditCut()
{
    if (!editing())
        return;
    // The same rule as for copying, so cut takes exactly what copy would.
    const int mode = ZelCopyMode(*doc());
    if (mode >= 0)
        doc()->CutToClipboard(TZelDocClipboardMode(mode));
}

void TZelWorkspaceCommands::EditPaste()
{
    if (editing())
        doc()->PasteFromClipboard();
}

void TZelWorkspaceCommands::EditSelectAll()
{
    // Works in a read-only document too; the editor is closed before the whole document is
    // selected.
    if (TZelDoc *d = doc()) {
        d->CloseEditor();
        d->SelectAll();
    }
}

void TZelWorkspaceCommands::EditFind()
{
    if (TZelDoc *d = doc())
        d->ShowFindDialog();
}

void TZelWorkspaceCommands::EditFindNext()
{
    if (TZelDoc *d = doc())
        d->FindNext();
}

void TZelWorkspaceCommands::EditReplace()
{
    if (editing())
        doc()->ShowReplaceDialog();
}

void TZelWorkspaceCommands::ShowCharMap()
{
    // A symbol needs an open field to go into; without one the window is not shown.
    if (!editing() || !doc()->ActiveField)
        return;
    TZelCharmapForm dialog(m_form);
    dialog.setObjectName(QStringLiteral("CharMapDlg"));
    // Called while the window is still open, possibly several times, so the state is asked anew
    // for each symbol.
    dialog.OnInsertUnicodeSymbol = [this](TZelCharmapForm *, const QString &symbol) {
        if (editing())
            doc()->InsertTextInEditor(symbol);
    };
    dialog.SetRightFontSelect(false);
    dialog.SelectFont(doc()->GetFontName());
    TZelAppKernel *kernel = AppKernel();
    // Read after the object name is set and before the window is shown; the matching write follows
    // once it has closed.
    if (kernel && kernel->Config())
        kernel->Config()->ReadForm(&dialog);
    ZelUi().ExecModal(&dialog);
    if (kernel && kernel->Config())
        kernel->Config()->WriteForm(&dialog);
}

// ---------------------------------------------------------------------------------------------
// Menus

void TZelWorkspaceCommands::fillGroupMenu(QMenu *menu, void (TZelWorkspaceCommands::*click)(int))
{
    // Adds one item for each body section and ties it to the given method. The index is captured
    // by value and means the position in ZelBodySections, not in the menu.
    const QList<const TZelSectionItem *> sections = ZelBodySections(*doc());
    for (int i = 0; i < sections.size(); ++i) {
        QAction *item = menu->addAction(sections.at(i)->Caption());
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, click, i] { (this->*click)(i); });
    }
}

void TZelWorkspaceCommands::DocumentPopup(const QPoint &at)
{
    QMenu *menu = m_form->DocumentMenu;
    // The group lists of the last time go with their items.
    qDeleteAll(menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    menu->clear();
    // For a read-only document the menu stays empty. Nothing here opens it; this method only fills
    // it.
    if (!editing())
        return;
    TZelDoc *d = doc();
    // These describe the selection at this moment and decide which items appear. The handlers run
    // later and check for themselves again.
    const bool body = hasSelectedBody(*d);
    const int sketches = int(d->SelectedSketches.size());
    const bool fields = !d->SelectedFields.isEmpty();

    fillGroupMenu(menu->addMenu(rsadd), &TZelWorkspaceCommands::AddRecordItemClick);
    if (body) {
        fillGroupMenu(menu->addMenu(rsaddbeforeselected), &TZelWorkspaceCommands::InsertBeforeItemClick);
        fillGroupMenu(menu->addMenu(rsaddafterselected), &TZelWorkspaceCommands::InsertAfterItemClick);
    }
    menu->addSeparator();
    // The click position is captured so that the sketch lands where the menu was opened.
    if (body)
        connect(menu->addAction(rssketchadd), &QAction::triggered, this, [this, at] { SketchAdd(at); });
    // Replacing needs one clear target, so the item is missing when several sketches are selected.
    if (sketches == 1)
        connect(menu->addAction(rssketchreplace), &QAction::triggered, this, [this] { SketchReplace(); });
    if (sketches > 0) {
        connect(menu->addAction(rssketchextractto), &QAction::triggered, this, [this] { SketchExtract(); });
        QMenu *transparent = menu->addMenu(rssketchsettransparent);
        connect(transparent->addAction(rsyes), &QAction::triggered, this, [this] { SketchTransparentClick(1); });
        connect(transparent->addAction(rsno), &QAction::triggered, this, [this] { SketchTransparentClick(0); });
        // 1 picks the colour in the document, 0 chooses it in a dialog.
        QMenu *color = menu->addMenu(rssketchsettransparentcolor);
        connect(color->addAction(rsselecttransparentcolor), &QAction::triggered, this,
                [this] { SketchTransparentColorClick(1); });
        connect(color->addAction(rssettransparentcolor), &QAction::triggered, this,
                [this] { SketchTransparentColorClick(0); });
    }
    if (fields) {
        connect(menu->addAction(rsfieldaddbackground), &QAction::triggered, this, [this] { FieldBackgroundAdd(); });
        connect(menu->addAction(rsfielddelbackground), &QAction::triggered, this, [this] { FieldBackgroundDelete(); });
        menu->addSeparator();
    }
    // Copy, cut and paste are greyed out rather than left out, so they are always in the menu.
    const bool copyable = sketches > 0 || !d->SelectedRecords.isEmpty();
    QAction *copy = menu->addAction(rscopy);
    copy->setEnabled(copyable);
    connect(copy, &QAction::triggered, this, [this] { EditCopy(); });
    QAction *cut = menu->addAction(rscut);
    cut->setEnabled(copyable);
    connect(cut, &QAction::triggered, this, [this] { EditCut(); });
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // The document's own format can be pasted at any time; plain text only while a field is active
    // to receive it.
    const bool pasteable = mime && (mime->hasFormat(ZelDocClipboardMimeType()) ||
                                    (mime->hasText() && !mime->text().isEmpty() && d->ActiveField));
    QAction *paste = menu->addAction(rspaste);
    paste->setEnabled(pasteable);
    connect(paste, &QAction::triggered, this, [this] { EditPaste(); });
    menu->addSeparator();
    connect(menu->addAction(rsselectall), &QAction::triggered, this, [this] { EditSelectAll(); });
    menu->addSeparator();
    connect(menu->addAction(rsdelete), &QAction::triggered, this, [this] { DeleteSelected(); });
}

// The mode is 0 to add at the end of the list of commands' choice, 1 to insert before the
// selection and 2 after it. It is kept in the form because the later click reports only which
// section was chosen.
void TZelWorkspaceCommands::ShowRecordGroupMenu(int mode)
{
    if (!editing())
        return;
    m_form->RecordInsertMode = mode;
    QMenu *menu = m_form->CommandMenu;
    menu->clear();
    fillGroupMenu(menu, &TZelWorkspaceCommands::RecordGroupItemClick);
    // The item for the whole group makes sense only when there are sections; its tag of -1 cannot
    // clash with a section's index.
    if (!menu->actions().isEmpty()) {
        menu->addSeparator()->setData(-1);
        QAction *group = menu->addAction(rsrecordsgroup);
        group->setData(-1);
        connect(group, &QAction::triggered, this, [this] { RecordGroupItemClick(-1); });
    }
    if (!menu->isEmpty())
        menu->popup(QCursor::pos());
}

// The list is built anew and the index checked against it, as the document may have changed since
// the menu was filled; an index that no longer fits is ignored. A mode other than 1 or 2 adds the
// record.
void TZelWorkspaceCommands::addRecordOf(int sectionIndex, int mode)
{
    const QList<const TZelSectionItem *> sections = ZelBodySections(*doc());
    if (sectionIndex < 0 || sectionIndex >= sections.size())
        return;
    const QString name = sections.at(sectionIndex)->Name();
    if (mode == 1)
        doc()->InsertRecordBeforeSelected(name);
    else if (mode == 2)
        doc()->InsertRecordAfterSelected(name);
    else
        doc()->AddRecord(name);
}

void TZelWorkspaceCommands::RecordGroupItemClick(int tag)
{
    if (!editing())
        return;
    const int mode = m_form->RecordInsertMode;
    if (tag >= 0) {
        addRecordOf(tag, mode);
        return;
    }
    if (tag != -1)
        return;
    // Counted once before the loop; adding records does not change the blank's sections.
    const int count = int(ZelBodySections(*doc()).size());
    // Lives to the end of the method, so the whole group falls within one update scope.
    TZelDocUpdateScope batch(*doc());
    // Inserted before the selection one by one, the group keeps its order only when built backwards.
    if (mode == 1)
        for (int i = count - 1; i >= 0; --i)
            addRecordOf(i, mode);
    else
        for (int i = 0; i < count; ++i)
            addRecordOf(i, mode);
}

// The context menu's three handlers bring their mode with them and leave RecordInsertMode, which
// belongs to the ribbon's menu, alone.
void TZelWorkspaceCommands::AddRecordItemClick(int tag)
{
    if (editing())
        addRecordOf(tag, 0);
}

void TZelWorkspaceCommands::InsertBeforeItemClick(int tag)
{
    if (editing())
        addRecordOf(tag, 1);
}

void TZelWorkspaceCommands::InsertAfterItemClick(int tag)
{
    if (editing())
        addRecordOf(tag, 2);
}

// ---------------------------------------------------------------------------------------------
// Sketches and backgrounds

QString TZelWorkspaceCommands::pictureToOpen()
{
    // Empty when the user cancels; the callers then stop without a message.
    return ZelUi().OpenFileName(m_form, caption(), QString(), qtFilter(kPictureFilter));
}

void TZelWorkspaceCommands::SketchAdd(const QPoint &at)
{
    if (!editing())
        return;
    const QString fileName = pictureToOpen();
    if (fileName.isEmpty())
        return;
    TZelDoc *d = doc();
    // Both coordinates negative means no place was given, as when the command comes from the
    // ribbon, and -1, -1 is passed on. Otherwise the point in the view is moved by the scroll
    // position: 40, 60 with the view scrolled down by 500 becomes 40, 560.
    if (at.x() < 0 && at.y() < 0)
        d->AddSketchAt(fileName, nullptr, -1, -1);
    else
        d->AddSketchAt(fileName, nullptr, at.x() + d->ScrollPositionX(), at.y() + d->ScrollPositionY());
}

void TZelWorkspaceCommands::SketchReplace()
{
    // Tested again although the menu offers the item for one sketch only: the ribbon calls this
    // method directly, and first() needs a list that is not empty.
    if (!editing() || doc()->SelectedSketches.size() != 1)
        return;
    const QString fileName = pictureToOpen();
    if (fileName.isEmpty())
        return;
    TZelVirtualSketch *sketch = doc()->SelectedSketches.first();
    doc()->ReplaceSketchPicture(sketch, fileName, QByteArray());
}

void TZelWorkspaceCommands::SketchExtract()
{
    if (!editing() || doc()->SelectedSketches.isEmpty())
        return;
    const QString chosen = ZelUi().SaveFileName(m_form, caption(), QString(), qtFilter(kPictureFilter));
    if (chosen.isEmpty())
        return;
    // A copy of the list, so names and sketches stay paired by index while the pictures are
    // written.
    const QList<TZelVirtualSketch *> sketches = doc()->SelectedSketches;
    const QStringList names = ZelSketchFileNames(chosen, int(sketches.size()));
    for (int i = 0; i < sketches.size() && i < names.size(); ++i)
        doc()->SaveSketchPicture(sketches.at(i), names.at(i));
}

void TZelWorkspaceCommands::SketchTransparentClick(int tag)
{
    if (editing())
        doc()->SetSelectionSketchTransparent(tag == 1);
}

void TZelWorkspaceCommands::SketchTransparentColorClick(int tag)
{
    if (!editing())
        return;
    // Picking goes on in the document after this method has returned, so there is no colour to
    // apply here.
    if (tag != 0) {
        doc()->StartColorPick();
        return;
    }
    const QColor chosen = ZelUi().ChooseColor(m_form, QColor(Qt::white));
    if (chosen.isValid())
        doc()->SetSelectionSketchTransparentColor(QColorToZelColor(chosen));
}

void TZelWorkspaceCommands::FieldBackgroundAdd()
{
    if (!editing())
        return;
    // The file is asked for once and its picture goes to all selected fields.
    const QString fileName = pictureToOpen();
    if (!fileName.isEmpty())
        doc()->LoadSelectedFieldsPicture(fileName);
}

void TZelWorkspaceCommands::FieldBackgroundDelete()
{
    if (editing())
        doc()->ClearSelectedFieldsPicture();
}

// ---------------------------------------------------------------------------------------------
// Hooks

void TZelWorkspaceCommands::FieldHelpData(TZelDoc *sender, IZelDocHelpData *request)
{
    // The tab is found from the asking document, not from the active tab, which may be another
    // one. The comparison makes sure that the tab still shows this document.
    TZelTabData *d = TZelProjectForm::TabData(TZelProjectForm::TabOfDoc(sender));
    if (!d || d->Doc != sender || !request)
        return;
    // Made from the tab's data for this one request; the pointer holds it until the call below has
    // returned.
    TZelInterfacePtr<IZelOrvaItem> item(new TZelOrvaItem(*d));
    // The request hands out the document: it is lent for the call like the command's.
    const TZelDocLendScope lent(ZelDocInterface(sender));
    ZelOrvaDocHelpData(d->TypeId, item.get(), request);
}

// Answers a formula that asks for a value of its document. The parameters are not used.
void TZelWorkspaceCommands::GetDocumentVariable(TZelDocCore *document, const QString &name, const QStringList &,
                                                QString &value)
{
    // Cleared first, so a document without a tab gives an empty text and not what the caller
    // passed in.
    value.clear();
    // The event hands over the core type; a document that is not a TZelDoc becomes null here and
    // finds no value.
    auto *control = dynamic_cast<TZelDoc *>(document);
    TZelTabSheet *sheet = TZelProjectForm::TabOfDoc(control);
    TZelTabData *d = TZelProjectForm::TabData(sheet);
    if (d && d->Doc == control)
        value = ZelDocumentVariable(*d, name);
}
