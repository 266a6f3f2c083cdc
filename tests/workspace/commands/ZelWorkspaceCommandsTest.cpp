/*
 * Tests the workspace commands: first the rule functions that need no window, then the commands
 * themselves, run by name on a project form with a demo document open. The fixture creates a
 * database in a temporary folder, opens the form on it and replaces printing by a list of titles.
 * Questions and file dialogs go through the scripted ui, so a test queues answers and file names
 * before it runs a command and reads the recorded boxes afterwards. One group of tests compares
 * snapshots of everything a user could see before and after each command.
 */
#include "workspace/commands/ZelWorkspaceCommands.h"

#include "data/ZelDBDocument.h"
#include "database/ZelDbScripts.h"
#include "document/ZelBlank.h"
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocHitTest.h"
#include "document/ZelScale.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelTrees.h"
#include "kernel/ZelConnect.h"
#include "support/ZelFakeUi.h"
#include "support/ZelSmallFileSystem.h"
#include "support/ZelTestFiles.h"
#include "support/ZelWindowInput.h"
#include "support/db/ZelTestDatabase.h"
#include "workspace/base/ZelTypeRights.h"
#include "workspace/commands/ZelChangeBlankForm.h"
#include "workspace/commands/ZelProjectInfoForm.h"
#include "workspace/commands/ZelWorkbookExport.h"
#include "workspace/prjmgr/ZelProjectManager.h"
#include "workspace/ribbon/ZelOrvaToolBar.h"
#include "workspace/tabs/ZelProjectForm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <ostream>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QTimer>
#include <QPushButton>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <zip.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Rules without a window

TEST(WorkspaceRules, ZoomRunsFrom25To500InStepsOf25)
{
    int value = 100;
    int steps = 0;
    // A step that returns its own argument marks the limit. From 100 to 500 there are 400 / 25 =
    // 16 steps.
    while (ZelZoomInStep(value) != value) {
        value = ZelZoomInStep(value);
        ++steps;
    }
    EXPECT_EQ(value, 500);
    EXPECT_EQ(steps, 16);
    // Goes on from 500, so the whole range is walked down until 25 returns itself.
    while (ZelZoomOutStep(value) != value)
        value = ZelZoomOutStep(value);
    EXPECT_EQ(value, 25);
}

TEST(WorkspaceRules, GroupCaptionsShareAGroupOnlyWhenTheyDifferInLatinCase)
{
    // Captions are compared after this conversion, which changes Latin letters only. "Tools" and
    // "TOOLS" therefore meet in one group, while the two Cyrillic spellings stay apart.
    EXPECT_EQ(ZelAsciiUpper(QStringLiteral("Tools")), ZelAsciiUpper(QStringLiteral("TOOLS")));
    EXPECT_NE(ZelAsciiUpper(QStringLiteral("Сервис")), ZelAsciiUpper(QStringLiteral("СЕРВИС")));
    EXPECT_EQ(ZelAsciiUpper(QStringLiteral("Сервис x")), QStringLiteral("Сервис X"));
}

TEST(WorkspaceRules, ExtractedSketchesGetNumberedNamesAndNeverOverwriteOne)
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("X.png"));
    // The first sketch takes the chosen name unchanged; the number, starting at 1, goes in front
    // of the suffix of the following ones.
    EXPECT_EQ(ZelSketchFileNames(chosen, 2), (QStringList{chosen, dir.filePath(QStringLiteral("X1.png"))}));
    QFile taken(dir.filePath(QStringLiteral("X1.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // X1.png is now taken, so the numbering skips it and goes on with 2 and 3.
    EXPECT_EQ(ZelSketchFileNames(chosen, 3), (QStringList{chosen, dir.filePath(QStringLiteral("X2.png")),
                                                         dir.filePath(QStringLiteral("X3.png"))}));
    // Without a chosen name there is nothing to number, and the list is empty whatever the count.
    EXPECT_TRUE(ZelSketchFileNames(QString(), 2).isEmpty());
}

TEST(WorkspaceRules, DocumentVariablesComeFromTheTab)
{
    TZelTabData tab;
    tab.DocID = QStringLiteral("АБВГ.001");
    tab.DocName = QStringLiteral("Вал");
    tab.Version = 1;
    tab.Revision = 3;
    // Names are matched with their case, so "id" is as unknown as "OTHER" and gives an empty text.
    // VERSION joins both numbers with a point: 1 and 3 give "1.3".
    const std::pair<const char *, QString> cases[] = {
        {"ID", tab.DocID}, {"NAME", tab.DocName}, {"VERSION", QStringLiteral("1.3")},
        {"FILENAME", QString()}, {"id", QString()}, {"OTHER", QString()},
    };
    for (const auto &[name, value] : cases)
        EXPECT_EQ(ZelDocumentVariable(tab, QString::fromUtf8(name)), value) << name;
}

TEST(WorkspaceRules, OnlyADocumentWithKeyAndTypeCanBePickedForInsertion)
{
    // The accepted item comes first; each of the following differs from it in one field, so each
    // refusal has one cause.
    EXPECT_TRUE(ZelRevisionPickable({TZelItemKind::Document, 5, 0, QStringLiteral("ТП")}));
    EXPECT_FALSE(ZelRevisionPickable({TZelItemKind::Object, 5, 0, QStringLiteral("ТП")}));
    EXPECT_FALSE(ZelRevisionPickable({TZelItemKind::Document, -1, 0, QStringLiteral("ТП")}));
    EXPECT_FALSE(ZelRevisionPickable({TZelItemKind::Document, 5, 0, QString()}));
}

TEST(WorkspaceRules, WorkbookCellsAreNumbersOnlyForPlainDecimals)
{
    // Either a comma or a point may separate the decimals, and spaces around the number are
    // dropped.
    const std::pair<const char *, double> numbers[] = {
        {"12", 12}, {"-0.5", -0.5}, {"3,25", 3.25}, {" 7 ", 7}, {"0", 0}, {"0,125", 0.125}};
    for (const auto &[text, expected] : numbers) {
        // Starts at a value none of the cases expects, so a function that returns true without
        // setting it is noticed.
        double value = -1;
        EXPECT_TRUE(ZelWorkbookNumber(QString::fromUtf8(text), value)) << text;
        EXPECT_DOUBLE_EQ(value, expected) << text;
    }
    // Designations, dates, codes with leading zeros and the like stay as typed.
    for (const char *text : {"007", "+1", "1e5", "12.03.2024", "1 000", "", "-", "5.", ".5", "Ø20", "1234567890123456"}) {
        // As a number "007" would lose its zeros and "12.03.2024" its meaning. The last text has
        // sixteen digits, one more than the fifteen Excel keeps in a number.
        double value = 0;
        EXPECT_FALSE(ZelWorkbookNumber(QString::fromUtf8(text), value)) << text;
    }
    // The caption is the first line of the hint without the spaces around it; the lines after it
    // are dropped. An empty hint falls back to the field name.
    EXPECT_EQ(ZelWorkbookColumnCaption(QStringLiteral(" Номер операции \r\nподсказка"), QStringLiteral("Num")),
              QStringLiteral("Номер операции"));
    EXPECT_EQ(ZelWorkbookColumnCaption(QString(), QStringLiteral("Num")), QStringLiteral("Num"));
}

// The entries of a zip archive, read with libzip.
QByteArray ZipEntry(const QString &archive, const char *name)
{
    // An archive that does not open, an absent entry and a short read all give an empty array, so
    // the caller finds no cells instead of half of them.
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    // libzip fills only the fields named in valid, so the size may be used only when its flag is
    // set.
    if (zip_stat(zip, name, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *file = zip_fopen(zip, name, 0)) {
            bytes.resize(qsizetype(stat.size));
            // zip_fread returns the bytes read, or -1 on failure. Both a short count and -1 differ
            // from the size and empty the result.
            if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size))
                bytes.clear();
            zip_fclose(file);
        }
    }
    // Closes the archive without writing anything back, which suits one opened for reading.
    zip_discard(zip);
    return bytes;
}

// The cells of the first sheet as "A1=text" or "B6=#12.5" (numbers marked), in sheet order.
QStringList SheetCells(const QString &archive)
{
    pugi::xml_document strings, sheet;
    // An xlsx file keeps its texts in a shared table and the cells hold indexes into it, so both
    // entries are needed to read one sheet.
    const QByteArray shared = ZipEntry(archive, "xl/sharedStrings.xml");
    const QByteArray cells = ZipEntry(archive, "xl/worksheets/sheet1.xml");
    strings.load_buffer(shared.constData(), size_t(shared.size()));
    sheet.load_buffer(cells.constData(), size_t(cells.size()));
    QStringList table;
    // The order must be kept, because a cell refers to its text by position.
    for (pugi::xml_node si : strings.child("sst").children("si"))
        table << QString::fromUtf8(si.child("t").text().get());
    QStringList result;
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            const QString v = QString::fromUtf8(c.child("v").text().get());
            // Type "s" marks an index into the table: A1 with the value 0 becomes "A1=" and the
            // first text. A cell without it holds the number itself, so B6 with 12.5 becomes
            // "B6=#12.5".
            if (QLatin1String(c.attribute("t").value()) == QLatin1String("s"))
                result << ref + QLatin1Char('=') + table.value(v.toInt());
            else
                result << ref + QStringLiteral("=#") + v;
        }
    return result;
}

// ---------------------------------------------------------------------------------------------
// A workspace with one demo document open

class Printing : public TZelWorkspaceCommands
{
public:
    using TZelWorkspaceCommands::TZelWorkspaceCommands;
    // The titles in the order they were printed. A command that was refused or answered No adds
    // nothing.
    QStringList printed;

protected:
    // Replaces only the last step of printing; the rights check and the question about saving
    // still run in the command.
    void RunPrint(TZelDoc *, const QString &title) override { printed.append(title); }
};

// Gives every test its own folder, database, form and command object, so no test sees what another
// one changed.
class WorkspaceCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TZelTestDatabase::InitEngine();
        // The engine has to be initialised first. The database and the file of secrets both lie in
        // the temporary folder and go away with it.
        ZelCreateDemoDatabase(&conn, dir.filePath(QStringLiteral("Database/ORVA.FDB")), TZelTestDatabase::UserName(),
                              dir.filePath(QStringLiteral("ZelORVA.secrets")));
        // The callback reads the rights member at each call, so a test that removes a right
        // changes the outcome of the very next command.
        ZelSetTypeRights([this](const QString &, TZelItemKind, TZelTypeRight right) { return rights.contains(right); });
        form = std::make_unique<TZelProjectForm>(nullptr, &conn, dir.filePath(QStringLiteral("Local")));
        commands = new Printing(form.get());
    }
    // The form goes first, while its connection still exists. The callback captures this fixture
    // and is installed globally, so it has to be taken out before the fixture ends.
    void TearDown() override
    {
        form.reset();
        ZelSetTypeRights(nullptr);
    }

    // The first demo document of the type, opened in view mode.
    TZelDoc *Open(const QString &type = QStringLiteral("ТП"))
    {
        // The reading operation is committed before the item is opened, so the lookup does not
        // stay open beside the form's own work.
        TZelDbOperation op(&conn, TZelTransaction::Reading);
        // Ordering by key makes "first" mean the same document in every run.
        op.Query().SetSQL(QStringLiteral("select first 1 DOC_UK from DOC where DT_ID = :DT_ID order by DOC_UK"));
        op.Query().ParamByName(QStringLiteral("DT_ID")).SetAsString(type);
        op.Query().Open();
        const qint64 key = op.Query().Fields(0).AsLargeInt();
        op.Commit();
        form->OpenItem(nullptr, {TZelItemKind::Document, key, form->Documents().GetCurrentFile(key), type});
        // One record of every body section, so that every command has something to act on.
        if (TZelDoc *doc = Doc(); doc && doc->Records().isEmpty()) {
            // Done only for a document without records, so the demo content of the others is left
            // as it is.
            for (const TZelSectionItem *section : ZelBodySections(*doc))
                doc->AddRecord(section->Name());
            // The added records are test data, not an edit: the tests of Modified() need to start
            // from an unmodified document.
            doc->ChangeModified(false);
        }
        return Doc();
    }
    // Looks the document up through the active tab at every call, so it follows a tab change and
    // gives null when no tab is open.
    TZelDoc *Doc() const
    {
        TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
        return data ? data->Doc : nullptr;
    }
    // Returns null when nothing opened, so the tests assert on the result before they use it.
    TZelDoc *OpenForEditing()
    {
        TZelDoc *doc = Open();
        if (doc)
            doc->ReadOnly = false; // edit mode without the lock the workspace's own tests cover
        return doc;
    }
    // Execute finds the command by the object name of its sender, so a bare action with the right
    // name stands in for the ribbon button. The form owns the action.
    QAction *Action(const char *name)
    {
        auto *action = new QAction(form.get());
        action->setObjectName(QLatin1String(name));
        return action;
    }
    bool Run(const char *name) { return commands->Execute(Action(name)); }
    // Separators come out as "-", so that the grouping of a menu is compared together with its
    // texts.
    QStringList MenuTexts(QMenu *menu) const
    {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts.append(a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    // One plain colour fills the picture, so a single pixel is enough to tell later which picture
    // a file holds.
    QString Picture(const QString &name, Qt::GlobalColor color)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    // Declared before the connection and the form, and so destroyed after them: the folder must
    // outlive whatever uses files in it.
    QTemporaryDir dir;
    TZelConnection conn;
    // Everything is allowed at the start. A test about a refusal removes the one right it is
    // about.
    QSet<TZelTypeRight> rights{trView, trEdit, trPrint, trExport};
    TZelFakeUiScope ui;
    std::unique_ptr<TZelProjectForm> form;
    Printing *commands = nullptr;
};

// The object names that Execute goes by. "NoSuchCommand" checks that an unknown name is silent
// too, and the command that closes the tab stands last because those after it would find no
// document.
const char *const kAllCommands[] = {
    "ActDocumentLock", "ActDocumentUnLock", "ActDocumentClear", "ActDocumentPrint", "ActDocumentInfo",
    "ActDocumentRecAdd", "ActDocumentDelSelected", "ActDocumentRecInsAfter", "ActDocumentRecInsBefore",
    "ActDocumentRecsClear", "ActDocumentSave", "ActDocumentSaveAs", "ActDocumentZoomIn", "ActDocumentZoomOut",
    "ActDocumentFontBold", "ActDocumentFontItalic", "ActDocumentFontUnderLine", "ActDocumentFontStrikeOut",
    "ActDocumentFontCase", "ActDocumentFontColor", "ActDocumentFontTaLeft", "ActDocumentFontTaCenter",
    "ActDocumentFontTaRight", "ActDocumentFontTlTop", "ActDocumentFontTlCenter", "ActDocumentFontTlBottom",
    "ActDocumentBlankChange", "ActDocumentBlankReload", "ActDocumentClearFields", "ActDocumentClearFieldsByName",
    "ActDocumentInsertFrom", "ActDocumentRedo", "ActDocumentUndo", "ActDocumentExportToExcel",
    "ActDocumentExportToImages", "ActDocumentExportToXML", "ActDocumentImportFromXML", "ActMainFormEditCopy",
    "ActMainFormEditCut", "ActMainFormEditPaste", "ActMainFormEditSelectAll", "ActMainFormEditFind",
    "ActMainFormEditFindNext", "ActMainFormEditReplace", "ActMainFormCharmap", "ActMainFormPasteSketchAdd",
    "ActMainFormPasteSketchReplace", "ActMainFormPasteFieldBgAdd", "ActMainFormPasteFieldBgDelete",
    "ActDocumentCloseAll", "ActDocumentOpenRevision", "NoSuchCommand", "ActDocumentClose"};

// What a user could see change: the document, the windows and boxes shown, the clipboard.
struct TSeen
{
    // The defaults describe a workspace without a document, so two snapshots taken without a tab
    // compare equal.
    int tabs = 0;
    // -1 tells "no document" from an open document with 0 records.
    int records = -1;
    bool modified = false;
    bool readOnly = true;
    int zoom = 0;
    // Records, fields and sketches added together: enough to see that a command selected something
    // or dropped a selection.
    int selected = 0;
    QString blank;
    int printed = 0;
    QStringList boxes;
    QString filter;
    QStringList dialogs;
    QStringList menu;
    QStringList clipboard;
    // The default comparison covers every member, so a field added to the snapshot is compared
    // without further work.
    bool operator==(const TSeen &) const = default;
};

// GoogleTest picks this up by its name and prints both snapshots in words when a comparison fails.
void PrintTo(const TSeen &s, std::ostream *os)
{
    *os << "tabs " << s.tabs << " records " << s.records << " modified " << s.modified << " zoom " << s.zoom
        << " selected " << s.selected << " printed " << s.printed << " boxes [" << s.boxes.join(u'|').toStdString()
        << "] filter [" << s.filter.toStdString() << "] dialogs [" << s.dialogs.join(u'|').toStdString() << "] menu ["
        << s.menu.join(u'|').toStdString() << "] clipboard [" << s.clipboard.join(u'|').toStdString() << "]";
}

// Adds snapshots to the fixture. Dialogs are cancelled at once, so a command shows what it opens
// without carrying it out.
class WorkspaceCommandsSeen : public WorkspaceCommands
{
protected:
    void SetUp() override
    {
        WorkspaceCommands::SetUp();
        // Keeps the class name of each dialog in opening order, which tells the tests which window
        // a command wanted.
        ui->onExec = [this](QDialog *dialog) {
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            return 0; // every dialog cancelled
        };
        // Text from elsewhere lies on the clipboard, so a command that copies or clears without
        // being asked changes the snapshot.
        QGuiApplication::clipboard()->setText(QStringLiteral("из другой программы"));
    }
    TSeen Seen()
    {
        TSeen s;
        s.tabs = form->PageControl->count();
        // Without a document the defaults stay, and the remaining parts of the snapshot are still
        // filled.
        if (TZelDoc *doc = Doc()) {
            s.records = int(doc->Records().size());
            s.modified = doc->Modified();
            s.readOnly = doc->ReadOnly;
            s.zoom = doc->Scale()->Value();
            s.selected = int(doc->SelectedRecords.size() + doc->SelectedFields.size() + doc->SelectedSketches.size());
            s.blank = doc->Blank().ID();
        }
        s.printed = int(commands->printed.size());
        for (const TZelShownBox &box : ui->boxes)
            s.boxes << box.text;
        s.filter = ui->lastFilter;
        s.dialogs = dialogs;
        s.menu = MenuTexts(form->CommandMenu);
        // The formats are kept beside the text, because the clipboard could change its kind of
        // content and still offer the same text.
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        s.clipboard = mime ? mime->formats() : QStringList();
        if (mime && mime->hasText())
            s.clipboard << mime->text();
        return s;
    }
    // Runs the command from a fresh state; what it found, and what it left.
    std::pair<TSeen, TSeen> Changes(const char *name)
    {
        // Boxes, filter, dialogs and menu keep what earlier commands left, so they are emptied
        // before the first snapshot.
        ui->boxes.clear();
        ui->lastFilter.clear();
        // More answers than one command is expected to need, so a second question is also answered
        // No.
        ui->answers.assign(5, QMessageBox::No);
        dialogs.clear();
        form->CommandMenu->clear();
        if (TZelDoc *doc = Doc()) {
            // Selection, zoom and the modified flag go back to fixed values, which makes the
            // outcome independent of the commands run before.
            doc->ClearSelection();
            doc->Scale()->SetValue(100);
            doc->ChangeModified(false);
        }
        // Taken after the reset, so that the reset itself does not count as a change made by the
        // command.
        const TSeen before = Seen();
        Run(name);
        const TSeen after = Seen();
        // Hidden only after the second snapshot. A popup left open would take the mouse and keys
        // from whatever runs next.
        form->CommandMenu->hide();
        return {before, after};
    }

    QStringList dialogs;
};

TEST_F(WorkspaceCommandsSeen, WithoutATabEveryDocumentCommandIsSilentAndTheManagerStillShows)
{
    // Closing and saving are included: without a tab they have nothing to act on and must not ask
    // anything either.
    for (const char *name : kAllCommands) {
        const auto [before, after] = Changes(name);
        EXPECT_EQ(after, before) << name;
    }
    EXPECT_EQ(form->PageControl->count(), 0);
    // The project manager does not depend on an open document, so it is run apart from the list
    // and does change what is shown.
    Run("ActDocumentPrjMgr");
    EXPECT_TRUE(form->ProjectManagerForm->isVisible());
    form->ProjectManagerForm->hide();
}

TEST_F(WorkspaceCommandsSeen, EveryCommandInEditModeDoesItsOwnPartAndNothingElse)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    const QString pictures = QStringLiteral("Bitmap Picture (*.bmp);;Joint Photographic Experts Group (*.jpg);;"
                                            "Portable network graphics (*.png)");
    // What each command changes from an empty selection at 100 %, every question answered No
    // and every dialog cancelled; every other command changes nothing.
    const auto groups = [doc](TSeen &s) {
        // The three commands that add records share one menu: a line for each body section, a
        // separator, and the entry for the whole group.
        for (const TZelSectionItem *section : ZelBodySections(*doc))
            s.menu << section->Caption();
        s.menu << QStringLiteral("-") << rsrecordsgroup;
    };
    // Each function edits the snapshot taken before the command into the one expected after it. A
    // command without an entry must leave the snapshot exactly as it was.
    const std::map<std::string, std::function<void(TSeen &)>> effects = {
        // The tab's own rights come from the database, where this connection's employee has none.
        {"ActDocumentLock", [](TSeen &s) { s.boxes = {rserrright_edit}; }},
        {"ActDocumentClear", [](TSeen &s) { s.boxes = {rsqucleardoc}; }},
        // A deletion with nothing selected changes nothing, so the document stays unmodified.
        {"ActDocumentRecsClear", [](TSeen &s) { s.boxes = {rsqudeleteallrecs}; }},
        {"ActDocumentPrint", [](TSeen &s) { ++s.printed; }},
        {"ActDocumentInfo", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelProjectInfoForm")}; }},
        {"ActDocumentRecAdd", groups},
        {"ActDocumentRecInsAfter", groups},
        {"ActDocumentRecInsBefore", groups},
        {"ActDocumentZoomIn", [](TSeen &s) { s.zoom = 125; }},
        {"ActDocumentZoomOut", [](TSeen &s) { s.zoom = 75; }},
        {"ActDocumentFontCase", [](TSeen &s) { s.menu = {rsfontcaseupper, rsfontcaselower}; }},
        {"ActDocumentBlankChange", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelOrvaFormChangeBlank")}; }},
        {"ActDocumentBlankReload", [](TSeen &s) { s.boxes = {rsdocumentblankversion}; }},
        {"ActDocumentInsertFrom", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelSearchForm")}; }},
        {"ActDocumentExportToExcel", [](TSeen &s) { s.filter = QStringLiteral("Книга Excel (*.xlsx)"); }},
        {"ActDocumentExportToImages", [](TSeen &s) { s.filter = QStringLiteral("Рисунки PNG (*.png)"); }},
        {"ActDocumentExportToXML", [](TSeen &s) { s.filter = QStringLiteral("Zip archive file format (*.zip)"); }},
        {"ActDocumentImportFromXML",
         [](TSeen &s) { s.filter = QStringLiteral("XML document (*.xml);;Zip archive file format (*.zip)"); }},
        // Find next without a text asks for one first.
        {"ActMainFormEditFind", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelDocFindForm")}; }},
        {"ActMainFormEditFindNext", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelDocFindForm")}; }},
        {"ActMainFormEditReplace", [](TSeen &s) { s.dialogs = {QStringLiteral("TZelDocFindForm")}; }},
        {"ActMainFormPasteSketchAdd", [pictures](TSeen &s) { s.filter = pictures; }},
        {"ActMainFormPasteFieldBgAdd", [pictures](TSeen &s) { s.filter = pictures; }},
        {"ActDocumentCloseAll", [](TSeen &s) { s.menu = {rsclosecurrent, QStringLiteral("-"), rscloseall}; }},
    };
    for (const char *name : kAllCommands) {
        const QLatin1String command(name);
        // These would close the tab, release or save it, or open another one, which would upset
        // the commands that follow in the loop.
        if (command == QLatin1String("ActDocumentClose") || command == QLatin1String("ActDocumentUnLock") ||
            command == QLatin1String("ActDocumentSave") || command == QLatin1String("ActDocumentSaveAs") ||
            command == QLatin1String("ActDocumentOpenRevision"))
            continue; // the workspace tabs' own commands, tested with them
        // expected begins as the state before the command, so what an effect does not touch is
        // required to stay the same.
        auto [expected, after] = Changes(name);
        if (auto it = effects.find(name); it != effects.end())
            it->second(expected);
        // How many items get selected depends on the demo document. The count is checked to be
        // above zero and then copied, so the rest of the snapshot is still compared.
        if (command == QLatin1String("ActMainFormEditSelectAll")) {
            EXPECT_TRUE(doc->AllRecordsSelected());
            EXPECT_GT(after.selected, 0);
            expected.selected = after.selected;
        }
        EXPECT_EQ(after, expected) << name;
    }
    // After all the commands the active tab still holds the same document object.
    EXPECT_EQ(Doc(), doc);
}

TEST_F(WorkspaceCommands, InViewModeEditingCommandsChangeNothing)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->ReadOnly);
    const int records = int(doc->Records().size());
    // With an empty document the clearing commands would have nothing to remove and the test would
    // show nothing.
    ASSERT_GT(records, 0);
    for (const char *name : {"ActDocumentClear", "ActDocumentRecsClear", "ActDocumentDelSelected", "ActMainFormEditCut",
                             "ActMainFormEditPaste", "ActDocumentUndo", "ActDocumentRedo", "ActDocumentFontBold",
                             "ActDocumentFontTaRight", "ActDocumentClearFields", "ActMainFormPasteFieldBgDelete"})
        Run(name);
    EXPECT_EQ(int(doc->Records().size()), records);
    EXPECT_FALSE(doc->Modified());
    // In view mode the commands stop before they ask: even clearing the document shows no
    // question.
    EXPECT_TRUE(ui->boxes.isEmpty());
    // Copy works in view mode: every record selected copies the pages, and the clipboard then
    // holds the whole document.
    QGuiApplication::clipboard()->clear();
    Run("ActMainFormEditSelectAll");
    // The copy mode follows from the selection, and with every record selected whole pages are
    // copied.
    EXPECT_EQ(ZelCopyMode(*doc), cmPages);
    Run("ActMainFormEditCopy");
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    TZelClipboardPayload payload;
    // Reads the payload back through the document's own clipboard format and loads it into a
    // second document, so that the content is compared and not just the presence of data.
    ASSERT_TRUE(ZelParseClipboardPayload(mime->data(ZelDocClipboardMimeType()), payload));
    EXPECT_EQ(payload.Mode, cmPages);
    TZelDocCore copied;
    copied.LoadFromXml(payload.Xml, payload.Data);
    EXPECT_EQ(copied.Records().size(), doc->Records().size());
    EXPECT_EQ(copied.Pages().size(), doc->Pages().size());
    EXPECT_EQ(copied.Blank().ID(), doc->Blank().ID());
    EXPECT_FALSE(doc->Modified());
}

TEST_F(WorkspaceCommands, ZoomStepsStopAt500And25)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    doc->Scale()->SetValue(100);
    // Sixteen of the twenty steps lead from 100 to 500; the last four must leave the zoom there.
    for (int i = 0; i < 20; ++i)
        Run("ActDocumentZoomIn");
    EXPECT_EQ(doc->Scale()->Value(), 500);
    // From 500 down to 25 it takes 475 / 25 = 19 steps, so eleven of the thirty run against the
    // lower limit.
    for (int i = 0; i < 30; ++i)
        Run("ActDocumentZoomOut");
    EXPECT_EQ(doc->Scale()->Value(), 25);
}

TEST_F(WorkspaceCommands, ClearingTheDocumentAsksAndOnlyYesEmptiesIt)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    const int records = int(doc->Records().size());
    // Exactly one answer is queued for each run, because the command asks one question.
    ui->answers = {QMessageBox::No};
    Run("ActDocumentClear");
    EXPECT_EQ(int(doc->Records().size()), records);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.last().text, rsqucleardoc);
    ui->answers = {QMessageBox::Yes};
    Run("ActDocumentClear");
    EXPECT_TRUE(doc->Records().isEmpty());
    // An emptied document still has one page; it does not drop to zero pages.
    EXPECT_EQ(doc->PageCount(), 1);
}

TEST_F(WorkspaceCommands, PrintingAModifiedDocumentNeedsASuccessfulSave)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
    // The title is the designation, a space and the name. Trimming removes the space when one of
    // the two is empty.
    const QString title = (data->DocID + QLatin1Char(' ') + data->DocName).trimmed();

    Run("ActDocumentPrint");
    EXPECT_EQ(commands->printed, QStringList{title}) << "an unmodified document prints at once";

    // From here on the document counts as modified, so each print has to get past the question
    // about saving.
    doc->ChangeModified(true);
    ui->answers = {QMessageBox::No};
    Run("ActDocumentPrint");
    EXPECT_EQ(commands->printed.size(), 1) << "No prints nothing";
    EXPECT_EQ(ui->boxes.last().text, rsneedsavedocforcontinue + QStringLiteral("\r\n") + rsresume);

    // Without the edit lock the save fails: nothing is printed.
    ui->answers = {QMessageBox::Yes};
    Run("ActDocumentPrint");
    EXPECT_EQ(commands->printed.size(), 1);

    // The document is still modified, yet one box appears and it is the refusal: the right is
    // checked before the question about saving.
    rights.remove(trPrint);
    ui->boxes.clear();
    Run("ActDocumentPrint");
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.first().text, rserrright_print);
    EXPECT_EQ(ui->boxes.first().icon, QMessageBox::Critical);
}

TEST_F(WorkspaceCommands, ExportAppendsZipAndImportOfTheSameBlankAsksNoQuestion)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    // The name has no suffix, so the file checked below shows that the export adds ".zip" itself.
    ui->files = {dir.filePath(QStringLiteral("copy"))};
    Run("ActDocumentExportToXML");
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("copy.zip"))));
    EXPECT_FALSE(doc->Modified());

    QString insertedCaption;
    // Records the caption and returns false, which declines the insertion. Being called at all
    // shows that the import got as far as the insert window.
    doc->OnInsertDialog = [&](TZelDocCore *, TZelDocInsertPlan &, const QString &caption) {
        insertedCaption = caption;
        return false;
    };
    ui->boxes.clear();
    ui->files = {dir.filePath(QStringLiteral("copy.zip"))};
    Run("ActDocumentImportFromXML");
    EXPECT_TRUE(ui->boxes.isEmpty());
    // The caption is the bare file name, without its folder.
    EXPECT_EQ(insertedCaption, QStringLiteral("copy.zip"));

    // Import depends on the same right as export but has a refusal text of its own.
    rights.remove(trExport);
    Run("ActDocumentImportFromXML");
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes.last().text, rserrright_import);
}

// The save dialogs are the real ones (Qt's own, not the desktop's); the boxes of the export stay
// scripted.
class TZelRealSaveDialogUi : public TZelFakeUi
{
public:
    // The scripted version is called first for what it records, and the name it returns is
    // dropped. The qualified call then goes past it to the implementation that shows a dialog.
    QString SaveFileName(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                         const QString &defaultSuffix, bool confirmOverwrite) override
    {
        TZelFakeUi::SaveFileName(owner, caption, dir, filter, defaultSuffix, confirmOverwrite);
        return TZelUiServices::SaveFileName(owner, caption, dir, filter, defaultSuffix, confirmOverwrite);
    }
};

// Ties a command to the file it would replace and to whichever side is expected to ask about it.
struct TZelReplaceCase
{
    const char *action;
    const char *existing; // the file the export would write over
    bool dialogAsks;      // the dialog's own question, else the export's
};

void PrintTo(const TZelReplaceCase &c, std::ostream *os)
{
    *os << c.action;
}

// A name typed without its suffix, a file of that name with the suffix in the folder: the export
// asks before it writes over it, and No leaves it as it was; Yes writes it.
TEST_F(WorkspaceCommands, ExportsAskBeforeTheyWriteOverAFileTypedWithoutItsSuffix)
{
    ASSERT_NE(Open(), nullptr);
    SetZelUi(std::make_unique<TZelRealSaveDialogUi>());
    // The dialog can ask only about the name it returns. The image export puts a page number into
    // the name, so the dialog sees "книга.png" while "книга_1.png" is in danger, and the export
    // has to ask.
    const TZelReplaceCase cases[] = {
        {"ActDocumentExportToExcel", "книга.xlsx", true},
        {"ActDocumentExportToXML", "книга.zip", true},
        {"ActDocumentExportToImages", "книга_1.png", false},
    };
    // Every command runs twice, first with No and then with Yes, each time in a new folder with
    // the old file in place.
    for (const TZelReplaceCase &c : cases)
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.action) + (replace ? " yes" : " no"));
            QTemporaryDir folder;
            const QString existing = folder.filePath(QString::fromUtf8(c.existing));
            ZelWriteTestFile(existing, "old");
            QStringList questions;
            // Set once the name has been typed. It tells the first sight of the dialog from its
            // return after No.
            bool typed = false;
            QTimer poll;
            // Run does not come back while a dialog is open, so the test cannot act after it. The
            // timer fires inside the dialog's own loop and plays the user.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                // Only the topmost modal window is looked at. While the question stands over the
                // file dialog, this branch takes it.
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    questions << box->text();
                    box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
                } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                    // Qt's own file dialog gives its name field this object name. A dialog without
                    // it is rejected below, so that the test does not hang.
                    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    if (typed || !name) {
                        dialog->reject(); // back after No: the user cancels
                        return;
                    }
                    typed = true;
                    // The folder is set before the name is typed, so the bare name resolves
                    // against the folder that holds the old file.
                    dialog->setDirectory(folder.path());
                    name->setFocus();
                    name->setText(QStringLiteral("книга"));
                    // Posted: the question it brings runs a loop of its own, in which this timer
                    // must fire again.
                    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                        QCoreApplication::postEvent(name, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier));
                }
            });
            poll.start(20);
            ui->boxes.clear();
            // Used only where the export asks by itself, since that question goes through the
            // scripted boxes; the dialog's question is answered by the timer.
            ui->answers = {replace ? QMessageBox::Yes : QMessageBox::No};
            Run(c.action);
            poll.stop();
            EXPECT_TRUE(typed);
            if (c.dialogAsks) {
                // One question in total: the export must not ask again after the dialog has.
                ASSERT_EQ(questions.size(), 1);
                EXPECT_TRUE(questions.first().contains(QString::fromUtf8(c.existing))) << questions.first().toStdString();
                EXPECT_TRUE(ui->boxes.isEmpty()) << ui->boxes.value(0).text.toStdString();
            } else {
                EXPECT_TRUE(questions.isEmpty());
                ASSERT_EQ(ui->boxes.size(), 1);
                EXPECT_EQ(ui->boxes.first().icon, QMessageBox::Warning);
                EXPECT_TRUE(ui->boxes.first().text.contains(QString::fromUtf8(c.existing)))
                    << ui->boxes.first().text.toStdString();
            }
            // The file still reads "old" exactly when the answer was No, so one line checks both
            // runs.
            EXPECT_EQ(ZelReadTestFile(existing) == "old", !replace);
            // After No the folder holds the old file and nothing else, so no partly written or
            // temporary file was left beside it.
            if (!replace)
                EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.existing)});
        }
}

// An export over a file that cannot be written: the file the user agreed to replace stays byte
// for byte, and the box names it and says why in Russian.
TEST_F(WorkspaceCommands, ExportsThatCannotWriteKeepTheOldFileAndSayWhy)
{
    ASSERT_NE(Open(), nullptr);
    // Three ways for a write to fail: no room left, a file system that takes no writes, and a
    // folder that has the name of the file.
    enum TTarget { FullDisk, ReadOnly, FolderInTheWay };
    // The image export writes to another name than the chosen one, "книга_1.png" for "книга.png";
    // the other two write to the chosen name.
    const struct
    {
        const char *action;
        const char *chosen;  // the name given in the dialog
        const char *written; // the file the export writes
    } exports[] = {
        {"ActDocumentExportToImages", "книга.png", "книга_1.png"},
        {"ActDocumentExportToXML", "книга.zip", "книга.zip"},
        {"ActDocumentExportToExcel", "книга.xlsx", "книга.xlsx"},
    };
    const struct
    {
        TTarget target;
        const char *cause;
    } targets[] = {
        {FullDisk, "на диске нет места"},
        {ReadOnly, "файловая система доступна только для чтения"},
        {FolderInTheWay, "на месте файла находится папка"},
    };
    // Eighteen bytes repeated fifty times give 900 bytes, so a file that was cut short or only
    // partly overwritten is told from an untouched one.
    const QByteArray old = QByteArray("old picture bytes\n").repeated(50);
    for (const auto &e : exports)
        for (const auto &t : targets) {
            SCOPED_TRACE(std::string(e.action) + ' ' + t.cause);
            // Each pairing gets a new file system, because filling it or making it read-only would
            // spoil it for the next one.
            TZelSmallFileSystem fs;
            QTemporaryDir plain;
            QString folder = plain.path();
            // A folder in the way needs no special file system; the plain temporary folder will
            // do.
            if (t.target != FolderInTheWay) {
                QString reason;
                // Mounting may not be possible on the machine that runs the tests. The test is
                // then skipped with the reason instead of failing.
                if (!fs.Mount(1024, reason))
                    GTEST_SKIP() << reason.toStdString();
                folder = fs.Path();
            }
            const QString written = folder + u'/' + QString::fromUtf8(e.written);
            // The folder is given something inside it, so the check at the end can tell that its
            // content was kept.
            if (t.target == FolderInTheWay)
                ASSERT_TRUE(QDir().mkpath(written + "/inside"));
            else
                ZelWriteTestFile(written, old);
            // The old file has to be written before the disk is filled or made read-only, since
            // neither state would let it be created afterwards.
            if (t.target == FullDisk)
                ASSERT_TRUE(fs.Fill());
            if (t.target == ReadOnly)
                ASSERT_TRUE(fs.MakeReadOnly());
            ui->boxes.clear();
            // Agrees to the replacement for the export that asks by itself, so that it goes on to
            // the write that fails.
            ui->answers = {QMessageBox::Yes};
            ui->files = {folder + u'/' + QString::fromUtf8(e.chosen)};
            Run(e.action);
            ASSERT_FALSE(ui->boxes.isEmpty());
            // The last box is compared, because a question about replacing may come before it. It
            // names the file actually written, not the name chosen.
            EXPECT_EQ(ui->boxes.last().text, QStringLiteral("Не удалось записать файл \"%1\": %2!")
                                                 .arg(written, QString::fromUtf8(t.cause)));
            if (t.target == FolderInTheWay)
                EXPECT_EQ(QDir(written).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inside"});
            else
                EXPECT_EQ(ZelReadTestFile(written), old);
        }
}

TEST_F(WorkspaceCommands, ExcelExportWritesAWorkbookWithTheHeadAndOneRowPerRecord)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
    // Takes the first two visible fields of the first record: the first one found gets the number
    // and the second the text.
    TZelVirtualField *number = nullptr, *text = nullptr;
    for (TZelVirtualField *field : doc->Records().first()->Fields)
        if (field->BlankField->Visible() && !text) {
            if (number)
                text = field;
            else
                number = field;
        }
    ASSERT_NE(text, nullptr);
    // "12,5" must reach the sheet as the number 12.5. The other value starts with zeros and holds
    // quotes and angle brackets, which have to survive the XML of the workbook as text.
    doc->ReflowField(number, QStringLiteral("12,5"));
    doc->ReflowField(text, QStringLiteral("007 \"Вал\" <Ø20>"));
    doc->EditField(nullptr);
    const TZelWorkbookTable table = ZelWorkbookTable(*data);
    ASSERT_EQ(table.Rows.size(), size_t(doc->Records().size()));
    // The column is looked up by the caption the table itself would build from hint and name, so
    // the test does not depend on the order of the fields.
    const int numberColumn = int(table.Columns.indexOf(ZelWorkbookColumnCaption(number->BlankField->Hint(),
                                                                                number->BlankField->Name())));
    const int textColumn = int(table.Columns.indexOf(ZelWorkbookColumnCaption(text->BlankField->Hint(),
                                                                              text->BlankField->Name())));
    ASSERT_GE(numberColumn, 0);
    ASSERT_GE(textColumn, 0);

    doc->ChangeModified(false);
    ui->files = {dir.filePath(QStringLiteral("book"))};
    Run("ActDocumentExportToExcel");
    EXPECT_TRUE(ui->lastFilter.contains(QStringLiteral("*.xlsx"))) << ui->lastFilter.toStdString();
    EXPECT_TRUE(ui->boxes.isEmpty()) << ui->boxes.value(0).text.toStdString();
    const QString book = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(QFile::exists(book));
    const QStringList cells = SheetCells(book);
    // Column 0 and row 6 give "A6". One letter is used, so this holds for columns 0 to 25.
    auto ref = [](int column, int row) { return QString(QChar(u'A' + column)) + QString::number(row); };
    // The head fills rows 1 to 3 with a label in A and its value in B. The captions follow in row
    // 5 and the first record in row 6.
    EXPECT_EQ(cells.mid(0, 6), (QStringList{QStringLiteral("A1=Обозначение"), QStringLiteral("B1=") + data->DocID,
                                            QStringLiteral("A2=Наименование"), QStringLiteral("B2=") + data->DocName,
                                            QStringLiteral("A3=Версия"),
                                            QStringLiteral("B3=%1.%2").arg(data->Version).arg(data->Revision)}));
    for (int c = 0; c < table.Columns.size(); ++c)
        EXPECT_TRUE(cells.contains(ref(c, 5) + QLatin1Char('=') + table.Columns.at(c))) << c;
    // The "#" that SheetCells puts in front of numbers shows that this cell was stored as a number
    // and not as the text "12,5".
    EXPECT_TRUE(cells.contains(ref(numberColumn, 6) + QStringLiteral("=#12.5")));
    EXPECT_TRUE(cells.contains(ref(textColumn, 6) + QStringLiteral("=007 \"Вал\" <Ø20>")));
    EXPECT_FALSE(doc->Modified());

    // Without the right nothing is asked or written.
    rights.remove(trExport);
    // The name is queued although it must not be used: a file "second.xlsx" would show that the
    // export ran without the right.
    ui->files = {dir.filePath(QStringLiteral("second"))};
    Run("ActDocumentExportToExcel");
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.first().text, rserrright_export);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("second.xlsx"))));
}

// The demo route card's operation names wrap over lines: their cells hold the text without the
// line end of its last line. The workbook gets the mode every file the user saves gets.
TEST_F(WorkspaceCommands, ExcelCellsHoldTheFieldTextAndTheFileTheUsersMode)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
    const TZelWorkbookTable table = ZelWorkbookTable(*data);
    // Found by its caption; the index serves below as the letter of the column in the sheet.
    const int names = int(table.Columns.indexOf(QStringLiteral("Наименование операции")));
    ASSERT_GE(names, 0);
    int named = 0;
    for (const TZelVirtualRecord *record : doc->Records())
        for (const TZelVirtualField *field : record->Fields)
            if (field->BlankField && field->BlankField->Name() == QStringLiteral("NAME") && !doc->FieldText(field).isEmpty()) {
                // Counts the filled name fields and makes sure that each really ends with a line
                // break. Otherwise the check that no cell ends with one would prove nothing.
                ++named;
                EXPECT_TRUE(doc->FieldText(field).endsWith(QStringLiteral("\r\n"))); // the fixture shows the fault
            }
    ASSERT_GT(named, 0);
    // Two masks, so that a mode fixed in the code could match one of them at most.
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        // The mask belongs to the whole process, so it is put back straight after the export and
        // before anything is checked.
        const mode_t old = ::umask(mask);
        const QString book = dir.filePath(QStringLiteral("modes.xlsx"));
        ui->files = {book};
        Run("ActDocumentExportToExcel"); // written new, then over the one before
        ::umask(old);
        EXPECT_TRUE(ui->boxes.isEmpty()) << ui->boxes.value(0).text.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(book).constData(), &info), 0);
        // The mask is taken out of 0666: 022 gives 0644 and 027 gives 0640. The second run
        // replaces the file of the first, so the mode must follow the current mask and not the old
        // file.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        int cells = 0;
        for (const QString &cell : SheetCells(book)) {
            EXPECT_FALSE(cell.endsWith(QLatin1Char('\n')) || cell.endsWith(QLatin1Char('\r'))) << cell.toStdString();
            // Counts the cells in the column of operation names and leaves out the caption in row
            // 5.
            if (cell.startsWith(QString(QChar(u'A' + names))) && !cell.contains(QLatin1String("5=")))
                ++cells;
        }
        EXPECT_GE(cells, named);
    }
}

TEST_F(WorkspaceCommands, ImportFromAnotherBlankAsksTheQuestionWithBothBlanks)
{
    TZelDoc *target = OpenForEditing();
    ASSERT_NE(target, nullptr);
    // A document with a blank of its own and nothing else: the differing blank is all the import
    // needs to ask about.
    TZelDoc other;
    TZelBlank blank;
    blank.SetID(QStringLiteral("ДРУГОЙ"));
    blank.SetCaption(QStringLiteral("Другой бланк"));
    other.AssignBlank(&blank);
    // Also serves as the expected text of the box at the end, so its lines are checked one by one
    // first.
    const QString question = ZelImportQuestion(other, *target);
    const QStringList lines = question.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.at(0), rsdifferenttypesofblank);
    EXPECT_EQ(lines.at(1), rsdocumentsource + QLatin1Char(':'));
    EXPECT_EQ(lines.at(2), QStringLiteral("ДРУГОЙ"));
    EXPECT_EQ(lines.at(3), QStringLiteral("Другой бланк"));
    EXPECT_EQ(lines.at(6), rsdocumenttarget + QLatin1Char(':'));
    EXPECT_EQ(lines.at(7), target->Blank().ID());
    EXPECT_EQ(lines.at(5), QString());
    EXPECT_EQ(lines.at(11), rsresume);

    other.SaveToFile(dir.filePath(QStringLiteral("other.zip")), 200);
    bool inserted = false;
    // The comma sets the flag and then returns false, so the hook would both report the call and
    // decline the insertion.
    target->OnInsertDialog = [&](TZelDocCore *, TZelDocInsertPlan &, const QString &) { return inserted = true, false; };
    ui->files = {dir.filePath(QStringLiteral("other.zip"))};
    ui->answers = {QMessageBox::No};
    Run("ActDocumentImportFromXML");
    EXPECT_FALSE(inserted) << "No ends the import";
    EXPECT_EQ(ui->boxes.last().text, question);
}

TEST_F(WorkspaceCommands, AlignmentAndStyleCommandsReachTheSelectionAndTheRibbonToggles)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    // The first field of the first record that has any; one selected field is enough for the font
    // and alignment commands.
    TZelVirtualField *field = nullptr;
    for (TZelVirtualRecord *record : doc->Records())
        if (!record->Fields.isEmpty()) {
            field = record->Fields.first();
            break;
        }
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(doc->SelectField(field));
    // A ribbon tab that stands alone. It learns the state of the document only through
    // UpdateActiveObject, which therefore has to follow each command.
    TZelDocumentTab tab;
    TZelOrvaActiveObject object;
    object.Doc = doc;
    object.Kind = TZelItemKind::Document;
    const std::tuple<const char *, TZelAlignment, const char *> cases[] = {
        {"ActDocumentFontTaRight", TZelAlignment::Right, "ActDocumentFontTaRight"},
        {"ActDocumentFontTaCenter", TZelAlignment::Center, "ActDocumentFontTaCenter"},
        {"ActDocumentFontTaLeft", TZelAlignment::Left, "ActDocumentFontTaLeft"},
    };
    // Each command must set the alignment of the selection and press its own toggle, with the
    // other two released.
    for (const auto &[command, align, toggle] : cases) {
        Run(command);
        EXPECT_EQ(doc->GetAlign(), align) << command;
        tab.UpdateActiveObject(&object);
        for (const char *other : {"ActDocumentFontTaLeft", "ActDocumentFontTaCenter", "ActDocumentFontTaRight"})
            EXPECT_EQ(tab.Toggle(QLatin1String(other))->Down(), QLatin1String(other) == QLatin1String(toggle))
                << command << " " << other;
    }
    // Bold is bit 0 of the style, and the command flips it: 0 becomes 1 and 1 becomes 0, with the
    // other bits kept.
    const int style = doc->GetFontStyle();
    Run("ActDocumentFontBold");
    EXPECT_EQ(doc->GetFontStyle(), style ^ 1);
    tab.UpdateActiveObject(&object);
    EXPECT_EQ(tab.Toggle(QStringLiteral("ActDocumentFontBold"))->Down(), ((style ^ 1) & 1) != 0);

    // The size box changes the size only for an integer.
    QComboBox size;
    // Execute goes by the object name here as well, so a combo box named like the one on the
    // ribbon acts as the sender and its text is the value.
    size.setObjectName(QStringLiteral("cbFontSize"));
    size.setEditable(true);
    size.setEditText(QStringLiteral("abc"));
    // Taken before the text "abc" is sent; that text is no integer and must leave the size as it
    // is.
    const int before = doc->GetFontSize();
    commands->Execute(&size);
    EXPECT_EQ(doc->GetFontSize(), before);
    size.setEditText(QStringLiteral("20"));
    commands->Execute(&size);
    EXPECT_EQ(doc->GetFontSize(), 20);

    // Without an active object the font box falls back to the font of the application.
    tab.UpdateActiveObject(nullptr);
    EXPECT_EQ(tab.FontNameBox()->currentText(), QApplication::font().family());
}

TEST_F(WorkspaceCommands, ContextMenuFollowsTheModeAndTheSelection)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    // Called directly with a position, so the content of the menu is tested without a mouse click.
    commands->DocumentPopup(QPoint(10, 10));
    EXPECT_TRUE(form->DocumentMenu->actions().isEmpty()) << "view mode";

    doc->ReadOnly = false;
    doc->ClearSelection();
    commands->DocumentPopup(QPoint(10, 10));
    const QStringList none = MenuTexts(form->DocumentMenu);
    EXPECT_EQ(none, (QStringList{rsadd, QStringLiteral("-"), rscopy, rscut, rspaste, QStringLiteral("-"), rsselectall,
                                 QStringLiteral("-"), rsdelete}));
    // Position 2 is the copy entry, after "add" and the separator. It stays in the menu but is
    // disabled while nothing is selected.
    EXPECT_FALSE(form->DocumentMenu->actions().at(2)->isEnabled()) << "nothing to copy";
    // The "add" entry carries a submenu with one line for each body section of the blank.
    EXPECT_EQ(MenuTexts(form->DocumentMenu->actions().first()->menu()).size(), ZelBodySections(*doc).size());

    TZelVirtualRecord *body = nullptr;
    // Looks for a record of the body, since the entries checked below place new records before or
    // after the selected one.
    for (TZelVirtualRecord *record : doc->Records())
        if (TZelDocCore::IsBodyRecord(record)) {
            body = record;
            break;
        }
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(doc->SelectRecord(body));
    commands->DocumentPopup(QPoint(10, 10));
    const QStringList records = MenuTexts(form->DocumentMenu);
    // A selected record brings the entries that need a position. A sketch can be added to it, but
    // there is none selected to replace.
    EXPECT_TRUE(records.contains(rsaddbeforeselected));
    EXPECT_TRUE(records.contains(rsaddafterselected));
    EXPECT_TRUE(records.contains(rssketchadd));
    EXPECT_FALSE(records.contains(rssketchreplace));
    EXPECT_TRUE(form->DocumentMenu->actions().at(records.indexOf(rscopy))->isEnabled());

    // Two sketches: extract is offered, change is not.
    doc->ClearSelection();
    doc->AddSketchAt(Picture(QStringLiteral("a.png"), Qt::red), body, -1, -1);
    doc->AddSketchAt(Picture(QStringLiteral("b.png"), Qt::blue), body, -1, -1);
    ASSERT_GE(doc->Sketches().size(), 2);
    doc->ClearSelection();
    // Both sketches are put into the selection directly. Replacing applies to a single one, so
    // that entry has to disappear.
    doc->SelectedSketches = {doc->Sketches().at(0), doc->Sketches().at(1)};
    commands->DocumentPopup(QPoint(10, 10));
    const QStringList sketches = MenuTexts(form->DocumentMenu);
    EXPECT_FALSE(sketches.contains(rssketchreplace));
    EXPECT_TRUE(sketches.contains(rssketchextractto));
    EXPECT_TRUE(sketches.contains(rssketchsettransparent));
    EXPECT_TRUE(sketches.contains(rssketchsettransparentcolor));

    // One chosen name serves both sketches: the first is written to X.png and the second to
    // X1.png.
    ui->files = {dir.filePath(QStringLiteral("X.png"))};
    commands->SketchExtract();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("X.png"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("X1.png"))));
    // The colours show that the files follow the order of the selection and that each holds its
    // own sketch.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("X.png"))).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("X1.png"))).pixelColor(1, 1), QColor(Qt::blue));
}

// The first visible field of the first page that is (or is not) editable, in client pixels.
QPoint FieldPoint(TZelDoc &doc, bool editable)
{
    // Searches the first page only. The field's own flag and the right to edit it must both agree
    // with what is asked for, so a field that is editable but blocked matches neither.
    for (const QList<TZelVirtualRecord *> &part : doc.Pages().first()->Parts)
        for (TZelVirtualRecord *record : part)
            for (TZelVirtualField *field : record->Fields)
                if (field->BlankField->Visible() && field->BlankField->Editable() == editable &&
                    doc.CheckFieldRight(field, false) == editable) {
                    const TZelRect r = doc.FieldRect(field, doc.RecordRect(record));
                    // Fields of 6 pixels or less either way are passed over, so that the middle of
                    // the one returned lies clearly inside it.
                    if (r.Width() > 6 && r.Height() > 6)
                        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                }
    // Nothing suitable was found. Callers recognise this by the negative x and must not click
    // there.
    return QPoint(-1, -1);
}

TEST_F(WorkspaceCommands, ARightClickAnywhereOnTheDocumentOpensItsMenuAndAddAddsARecord)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    // Clicks need a window that is shown and laid out, so the form gets a fixed size and the
    // pending events are handled before any point is computed.
    form->resize(1000, 800);
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    int requests = 0;
    QObject::connect(doc, &QWidget::customContextMenuRequested, [&] { ++requests; });
    QMenu *menu = form->DocumentMenu;
    // Starts every click with a closed and empty menu, so that what it holds afterwards comes from
    // this click.
    auto rightClick = [&](const QPoint &at) {
        menu->hide();
        menu->clear();
        // A mouse event goes to the topmost widget, which is the editor when one covers the field.
        // The click is therefore sent to that child, in its own coordinates.
        QWidget *under = doc->viewport()->childAt(at);
        QWidget *target = under ? under : doc->viewport();
        ZelClickAt(target, target->mapFrom(doc->viewport(), at), Qt::RightButton);
        QApplication::processEvents();
    };

    // View mode: the request arrives, the menu stays empty and does not open: an empty popup
    // is never mapped, yet it would hold the pointer. (Whether the menus are on screen is the
    // X server's to say: the screen test of the tabs asks it.)
    const QPoint field = FieldPoint(*doc, true);
    // In view mode any point will do, so 40 stands in where no editable field was found.
    rightClick(QPoint(field.x() >= 0 ? field.x() : 40, field.y() >= 0 ? field.y() : 40));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    doc->ReadOnly = false;
    const QPoint editable = FieldPoint(*doc, true);
    const QPoint label = FieldPoint(*doc, false);
    const TZelRect page = doc->PageRect(0);
    const TZelRect content = doc->ContentRect(page);
    ASSERT_GE(editable.x(), 0);
    ASSERT_GE(label.x(), 0);
    // Inside the page beside its content, or the grey space around the page.
    const QPoint margin = content.Top - page.Top > 4   ? QPoint(content.Left + 5, page.Top + (content.Top - page.Top) / 2)
                          : content.Left - page.Left > 4 ? QPoint(page.Left + (content.Left - page.Left) / 2, content.Top + 5)
                                                         : QPoint(page.Left / 2, page.Top + 5);
    // Makes sure that the computed point really misses the fields; otherwise the "margin" case
    // would only repeat another one.
    ASSERT_EQ(ZelFieldAtPoint(*doc, margin.x(), margin.y()), nullptr);
    // The case with the open editor comes last, because from then on the editor covers the field.
    const std::pair<const char *, QPoint> places[] = {
        {"field", editable}, {"label", label}, {"margin", margin}, {"open editor", editable}};
    for (const auto &[name, at] : places) {
        // A left click opens the editor. The right click that follows must reach the document's
        // menu through the editor instead of opening a menu of the editor's own.
        if (QLatin1String(name) == QLatin1String("open editor")) {
            menu->hide();
            ZelClickAt(doc->viewport(), at);
            ASSERT_NE(doc->Editor(), nullptr);
            ASSERT_EQ(doc->viewport()->childAt(at), doc->Editor()->Widget()) << "the editor covers the field";
        }
        const int before = requests;
        rightClick(at);
        EXPECT_EQ(requests, before + 1) << name;
        EXPECT_TRUE(menu->isVisible()) << name;
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << name;
        ASSERT_FALSE(menu->actions().isEmpty()) << name;
        EXPECT_EQ(menu->actions().first()->text(), rsadd) << name;
    }
    menu->hide();
    // Closes the editor, so that the keys and the click below go to the menu and the page.
    doc->EditField(nullptr);

    // "Добавить" and the first body section, chosen in the menus with the keys, append one
    // record of it.
    rightClick(margin);
    ASSERT_TRUE(menu->isVisible());
    QAction *add = menu->actions().first();
    ASSERT_NE(add->menu(), nullptr);
    const int records = int(doc->Records().size());
    // Down activates the first entry, Right opens its submenu with the first section active, and
    // Return triggers that section.
    ZelTapKey(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), add);
    ZelTapKey(menu, Qt::Key_Right);
    QMenu *sections = add->menu();
    ASSERT_TRUE(sections->isVisible());
    ASSERT_FALSE(sections->actions().isEmpty());
    EXPECT_EQ(sections->activeAction(), sections->actions().first());
    ZelTapKey(sections, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    // Exactly one record more, at the end, and of the section that was active in the submenu.
    ASSERT_EQ(int(doc->Records().size()), records + 1);
    EXPECT_EQ(doc->Records().last()->Section, ZelBodySections(*doc).first());
    EXPECT_TRUE(doc->Modified());
}

TEST_F(WorkspaceCommands, DataCommandsThatFindNothingToTakeAwayLeaveTheDocumentUnmodified)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    const QString section = ZelBodySections(*doc).first()->Name();
    doc->AddRecord(section);
    doc->EditField(nullptr);
    // AddRecord appends, so the new and still empty record is the last one.
    TZelVirtualRecord *empty = doc->Records().last();
    // Each command on a fresh empty record; then the one that clears by name twice, the
    // second time over fields it emptied itself.
    for (const char *command : {"ActDocumentClearFields", "ActMainFormPasteFieldBgDelete", "ActDocumentDelSelected"}) {
        // Each command starts from the same selection and a cleared flag, so a change is blamed on
        // the command that made it.
        doc->ClearSelection();
        ASSERT_TRUE(doc->SelectRecord(empty));
        doc->SelectedRecords.clear(); // the fields alone: deleting them empties, it removes nothing
        doc->ChangeModified(false);
        Run(command);
        EXPECT_FALSE(doc->Modified()) << command;
    }
    doc->ClearSelection();
    // Finds the first body field that has text and may be edited. Once filled is set the condition
    // fails for the fields that follow, so the first match is kept.
    TZelVirtualRecord *filled = nullptr;
    for (TZelVirtualRecord *record : doc->Records())
        for (TZelVirtualField *field : record->Fields)
            if (!filled && TZelDocCore::IsBodyRecord(record) && !doc->FieldText(field).isEmpty() &&
                doc->CheckFieldRight(field, false)) {
                filled = record;
                doc->SelectedFields = {field};
            }
    ASSERT_NE(filled, nullptr);
    doc->ChangeModified(false);
    Run("ActDocumentClearFieldsByName");
    EXPECT_TRUE(doc->Modified());
    doc->ChangeModified(false);
    // The selection has not changed, but the first run has already emptied the fields of that
    // name, so there is nothing left to modify.
    Run("ActDocumentClearFieldsByName");
    EXPECT_FALSE(doc->Modified()) << "the second time finds every such field empty";
}

TEST_F(WorkspaceCommands, RecordGroupMenuAddsOneRecordOfEveryBodySection)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    const QList<const TZelSectionItem *> sections = ZelBodySections(*doc);
    ASSERT_FALSE(sections.isEmpty());
    // Run only fills the menu; the records are added by the click on one of its entries further
    // down.
    Run("ActDocumentRecAdd");
    QStringList expected;
    for (const TZelSectionItem *section : sections)
        expected.append(section->Caption());
    expected << QStringLiteral("-") << rsrecordsgroup;
    EXPECT_EQ(MenuTexts(form->CommandMenu), expected);
    const int before = int(doc->Records().size());
    // -1 stands for the entry of the whole group and not for a single section.
    commands->RecordGroupItemClick(-1);
    // At least one new record per section; their order is checked from the old count onwards.
    ASSERT_GE(int(doc->Records().size()), before + int(sections.size()));
    // Appended in blank order.
    for (int i = 0; i < sections.size(); ++i)
        EXPECT_EQ(doc->Records().at(before + i)->Section, sections.at(i));
}

TEST_F(WorkspaceCommands, InformationWindowListsTheDocumentItsAuthorAndItsBlanks)
{
    ASSERT_NE(Open(), nullptr);
    TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
    TZelProjectInfoForm info(nullptr, &conn);
    // Without a tab there is nothing to list, and Fill reports this by false.
    EXPECT_FALSE(info.Fill(nullptr));
    ASSERT_TRUE(info.Fill(data));
    QStringList roots;
    QHash<QString, QStringList> children;
    // The tree is walked from top to bottom, so a node below level 0 belongs to the root met last.
    // That is why roots.last() can serve as the key.
    for (TZelBaseNode *node = info.InfoTree->GetFirstNode(); node; node = info.InfoTree->GetNextNode(node)) {
        const auto *item = static_cast<TInfoTreeItem *>(node->Data);
        if (node->GetLevel() == 0)
            roots.append(item->Name);
        else
            children[roots.last()].append(item->Name + QLatin1Char('=') + item->Value);
    }
    EXPECT_EQ(roots, (QStringList{rstype, rsdesignation, rsname, rscurrentversion, rsactualityversion,
                                  QStringLiteral("UUID"), rscreated, rsdate_create, rsdate_update, rsdate_activated,
                                  rsdate_cancelled, rsblankcurrent, rsblankstypeavailable}));
    EXPECT_EQ(children.value(rsblankstypeavailable).size(), 2) << "the demo type offers two blanks";
    EXPECT_TRUE(children.value(rsblankcurrent).first().startsWith(rsblank + QLatin1Char('=')));

    // A file without its row shows no author and dates.
    TZelTabData missing = *data;
    // A copy of the tab data with a file key and a type that the database does not hold. The list
    // is still filled, with fewer rows.
    missing.FileKey = -12345;
    missing.TypeId = QStringLiteral("НЕТ");
    ASSERT_TRUE(info.Fill(&missing));
    int rows = 0;
    bool author = false;
    for (TZelBaseNode *node = info.InfoTree->GetFirstNode(); node; node = info.InfoTree->GetNextNode(node)) {
        ++rows;
        author = author || static_cast<TInfoTreeItem *>(node->Data)->Name == rscreated;
    }
    EXPECT_FALSE(author);
    // Root and child rows are counted alike, eleven in all.
    EXPECT_EQ(rows, 6 + 1 + 3 + 1);
}

TEST_F(WorkspaceCommands, BlankChooserFocusesTheCurrentBlankWhateverItsCase)
{
    TZelOrvaFormChangeBlank chooser(nullptr, &conn);
    // The identifier is passed in lower case and the one read back is in the case of the database,
    // so the match ignores case, for Cyrillic letters too.
    ASSERT_TRUE(chooser.LoadBlanks(QStringLiteral("ТП"), QStringLiteral("тл-демо")));
    EXPECT_EQ(chooser.GetSelectedBlankId(), QStringLiteral("ТЛ-ДЕМО"));
    int count = 0;
    for (TZelBaseNode *node = chooser.BlankTree->GetFirstNode(); node; node = chooser.BlankTree->GetNextNode(node))
        ++count;
    EXPECT_EQ(count, 2);

    // An unknown type is not a failure: the load returns true and leaves an empty tree without a
    // selected blank.
    ASSERT_TRUE(chooser.LoadBlanks(QStringLiteral("НЕТ ТАКОГО"), QString()));
    EXPECT_EQ(chooser.BlankTree->GetFirstNode(), nullptr);
    EXPECT_TRUE(chooser.GetSelectedBlankId().isEmpty());
    chooser.OkClick();
    EXPECT_EQ(chooser.result(), QDialog::Rejected) << "OK does nothing without a blank";
}

TEST_F(WorkspaceCommands, ChangingToAnotherBlankOfTheTypeTellsTheUser)
{
    TZelDoc *doc = OpenForEditing();
    ASSERT_NE(doc, nullptr);
    // Kept before the change, since the message names the blank the document was on.
    const QString oldCaption = doc->Blank().Caption();
    // Plays the user in the chooser. Any other dialog is cancelled with 0.
    ui->onExec = [](QDialog *dialog) {
        auto *chooser = qobject_cast<TZelOrvaFormChangeBlank *>(dialog);
        if (!chooser)
            return 0;
        // Focus the blank the document is not on.
        for (TZelBaseNode *node = chooser->BlankTree->GetFirstNode(); node; node = chooser->BlankTree->GetNextNode(node))
            if (static_cast<TBlankItem *>(node->Data)->BNK_ID != chooser->GetSelectedBlankId()) {
                chooser->BlankTree->FocusCell(node, chooser->BlankTree->GetColumns().GetItem(0), true);
                // The loop has to end here. Focusing a node changes the selected blank, so going
                // on would find the former blank different and could focus it again.
                break;
            }
        return int(QDialog::Accepted);
    };
    const QString before = doc->Blank().ID();
    Run("ActDocumentBlankChange");
    EXPECT_NE(doc->Blank().ID(), before);
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_TRUE(ui->boxes.last().text.startsWith(QStringLiteral("Тип бланка изменен:\r\n\"") + oldCaption))
        << ui->boxes.last().text.toStdString();

    ui->boxes.clear();
    // The document is now on a current blank, and the reload answers with its one box about the
    // blank version.
    Run("ActDocumentBlankReload");
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.first().text, rsdocumentblankversion);
}

TEST_F(WorkspaceCommands, FormulasAskTheTabForTheDocumentVariables)
{
    TZelDoc *doc = Open();
    ASSERT_NE(doc, nullptr);
    TZelTabData *data = TZelProjectForm::TabData(form->ActiveTab());
    // Starts with a text of its own, so that a handler that sets nothing would be noticed.
    QString value = QStringLiteral("stale");
    ASSERT_TRUE(doc->OnFormulaEvent);
    doc->OnFormulaEvent(doc, QStringLiteral("VERSION"), {}, value);
    EXPECT_EQ(value, QStringLiteral("%1.%2").arg(data->Version).arg(data->Revision));
    // value still holds the version from the call before. An unknown name has to clear it and not
    // leave the old result standing.
    doc->OnFormulaEvent(doc, QStringLiteral("UNKNOWN"), {}, value);
    EXPECT_TRUE(value.isEmpty());
}

} // namespace
