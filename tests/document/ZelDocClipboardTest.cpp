// The document clipboard: payloads, and copy, cut and paste between two documents through the
// system clipboard.
#include "ZelDocFixture.h"

#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "foundation/ZelException.h"
#include "support/ZelFakeUi.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// These names must match the sections FillDocBlank puts into the blank, because both AddRecord in
// SetUp and the expected lists in the tests use them.
const QString op = QStringLiteral("Op");
const QString master = QStringLiteral("Master");
const QString ext = QStringLiteral("Ext");
const QString note = QStringLiteral("Note");

// Follows the order of Records(), so one list comparison checks which records are there and in
// what order. The page header is reached through Pages() instead and does not show up here.
QStringList sectionsOf(const TZelDocCore &doc)
{
    QStringList names;
    for (const TZelVirtualRecord *r : doc.Records())
        names << r->Section->Name();
    return names;
}

// An index past the end gives a null record from value() rather than an assertion in the list, so
// tests check the record count or the section list where the index matters.
QString textOf(const TZelDocCore &doc, int record, const char *field)
{
    return doc.FieldText(doc.FindField(doc.Records().value(record), QString::fromLatin1(field)));
}

// Returns an empty array both when the clipboard holds nothing and when it holds another format;
// offered() is the check for the presence of the format itself.
QByteArray clipboardPayload()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(ZelDocClipboardMimeType()) : QByteArray();
}

bool offered()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(ZelDocClipboardMimeType());
}

// Places raw bytes under the document format without going through a document, so malformed
// payloads and marker values can be tested. The clipboard takes ownership of the QMimeData, so it
// must not be deleted here.
void putPayload(const QByteArray &bytes)
{
    auto *mime = new QMimeData;
    mime->setData(ZelDocClipboardMimeType(), bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Gives the sketch a real PNG of the stated size plus a transparency flag and colour, which a copy
// and paste has to carry over. A sketch made by NewSketch alone has no picture, and the sketch
// test uses one like that for contrast.
TZelVirtualSketch *addSketch(TZelDocCore &doc, TZelVirtualRecord *record, int width, int height)
{
    TZelVirtualSketch *sketch = doc.NewSketch(record);
    TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(width, height));
    sketch->Left = 5;
    sketch->Top = 2;
    sketch->Width = width;
    sketch->Height = height;
    sketch->Transparent = true;
    sketch->TransparentColor = 0x00FF00;
    return sketch;
}

// Two editable documents on the same blank in one window: a is the filled source, b the target
// with a single note record. Tests copy from a and paste into b, and every test starts with an
// empty clipboard.
class DocClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        // Raw pointers are enough because the window is passed as the parent and deletes its
        // children. The documents sit side by side, a at 0 to 490 and b at 500 to 990.
        a = new TZelDoc(window.get());
        b = new TZelDoc(window.get());
        a->setGeometry(0, 0, 490, 700);
        b->setGeometry(500, 0, 490, 700);
        for (TZelDoc *d : {a, b}) {
            d->AssignBlank(&blank);
            d->ReadOnly = false;
        }
        window->show();
        QGuiApplication::clipboard()->clear();

        // Five calls give seven records, since each master brings its extension along: 0 op, 1
        // master, 2 ext, 3 op, 4 master, 5 ext, 6 note. The indices used throughout the tests rest
        // on this order.
        for (const QString &s : {op, master, op, master, note})
            a->AddRecord(s);
        a->ReflowField(a->FindField(a->Records()[0], QStringLiteral("Num")), QStringLiteral("1"));
        a->ReflowField(a->FindField(a->Records()[1], QStringLiteral("Name")), QStringLiteral("M1"));
        a->ReflowField(a->FindField(a->Records()[2], QStringLiteral("More")), QStringLiteral("E1"));
        a->ReflowField(a->FindField(a->Records()[3], QStringLiteral("Num")), QStringLiteral("3"));
        a->ReflowField(a->FindField(a->Records()[4], QStringLiteral("Name")), QStringLiteral("M2"));
        a->ReflowField(a->FindField(a->Records()[5], QStringLiteral("More")), QStringLiteral("E2"));
        // Closing the editor comes before clearing the history, so that nothing still open in the
        // editor can add a step afterwards. Tests then count undo steps from zero.
        a->EditField(nullptr);
        a->History().Clear();
        b->AddRecord(note);
        b->EditField(nullptr);
        b->History().Clear();
        // Only b starts as unmodified, because the tests read Modified() on the paste target to
        // tell whether a paste changed anything.
        b->ChangeModified(false);
    }
    // The system clipboard is shared by the whole process, so a payload left behind would leak
    // into the next test.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    // The insert dialog takes every record at the end.
    void takeAll(TZelDoc *d)
    {
        // Replaces the dialog with a handler that confirms at once, and counts the call in
        // dialogs. The handler stays installed until a test sets another.
        d->OnInsertDialog = [this](TZelDocCore *, TZelDocInsertPlan &plan, const QString &) {
            ++dialogs;
            plan.CheckAll(true);
            plan.Position = 4;
            return true;
        };
    }
    // Records are selected in the order given, so a test can select against document order. Tests
    // count on each call starting a new selection: after {5, 1}, a later {3} must copy record 3
    // alone.
    void select(TZelDoc *d, std::initializer_list<int> records)
    {
        d->EditField(nullptr);
        for (int r : records)
            d->SelectRecord(d->Records()[r]);
    }

    // Members are destroyed in reverse order, so the window and both documents go first, while the
    // blank, the fake user interface and the environment they were set up with still exist.
    TZelDocTestEnv env;
    TZelFakeUiScope ui;
    TZelBlank blank;
    std::unique_ptr<QWidget> window;
    TZelDoc *a = nullptr;
    TZelDoc *b = nullptr;
    int dialogs = 0;
};

} // namespace

// The codes are written into payloads as the Type value, so they have to stay fixed whatever the
// order of the enum. Codes 4 and 6 are gaps between valid ones and must be rejected like 0, 8 and
// -1.
TEST(DocClipboardCodes, ModesHaveCodesOfTheirOwn)
{
    const std::pair<TZelDocClipboardMode, int> table[] = {
        {cmDocument, 1}, {cmBlank, 2}, {cmPages, 3}, {cmRecords, 5}, {cmSketches, 7}};
    for (const auto &[mode, code] : table) {
        EXPECT_EQ(ZelClipboardModeCode(mode), code);
        EXPECT_EQ(ZelClipboardModeOfCode(code), mode);
    }
    // A field is copied as plain text and has no payload, so it gets -1, a value the reverse
    // lookup below refuses.
    EXPECT_EQ(ZelClipboardModeCode(cmField), -1);
    for (int code : {0, 4, 6, 8, -1})
        try {
            ZelClipboardModeOfCode(code);
            // Reached only when the call above did not throw.
            ADD_FAILURE() << code;
        } catch (const TZelException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Unknown clipboard format!"));
        }
}

TEST_F(DocClipboard, RecordsTravelWithTheirExtensionsInSourceOrder)
{
    // The second pair selected first, by its extension; the first pair by its master.
    select(a, {5, 1});
    // Selecting 5 and 1 names one half of each pair, in reverse order. The payload must still hold
    // both pairs complete and in document order: records 1, 2, 4 and 5, which makes E2 the text of
    // copied record 3.
    a->CopyToClipboard(cmRecords);
    const QByteArray payload = clipboardPayload();
    ASSERT_FALSE(payload.isEmpty());
    EXPECT_TRUE(payload.startsWith("<CF_ZELDOC>")) << "no declaration, no byte-order mark";
    TZelClipboardPayload parsed;
    ASSERT_TRUE(ZelParseClipboardPayload(payload, parsed));
    EXPECT_EQ(parsed.Mode, cmRecords);
    TZelDocCore copy;
    copy.LoadFromXml(parsed.Xml, parsed.Data);
    EXPECT_EQ(sectionsOf(copy), (QStringList{master, ext, master, ext}));
    EXPECT_EQ(textOf(copy, 3, "More"), QStringLiteral("E2"));
    // Copying leaves the selection as it was.
    EXPECT_EQ(a->SelectedRecords.size(), 2);

    // A flowing text comes whole, and the header with it.
    QStringList lines;
    // Forty lines are more than the record can show in one place, so the text runs on into a
    // continuation record.
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("строка %1").arg(i);
    const QString flowing = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    a->ReflowField(a->FindField(a->Records()[3], QStringLiteral("Text")), flowing);
    a->ReflowField(a->Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Шапка"));
    // Without a continuation the check below would pass even if only the first piece of a flowing
    // text were copied.
    ASSERT_TRUE(a->Records()[3]->Next);
    select(a, {3});
    a->CopyToClipboard(cmRecords);
    ASSERT_TRUE(ZelParseClipboardPayload(clipboardPayload(), parsed));
    TZelDocCore one;
    one.LoadFromXml(parsed.Xml, parsed.Data);
    EXPECT_EQ(sectionsOf(one), QStringList{op});
    EXPECT_EQ(textOf(one, 0, "Text"), flowing);
    EXPECT_EQ(one.FieldText(one.Pages()[0]->Parts[0][0]->Fields[0]), QStringLiteral("Шапка"));
}

TEST_F(DocClipboard, PastingRecordsGoesThroughTheInsertDialog)
{
    select(a, {0, 1});
    a->CopyToClipboard(cmRecords);

    struct Case
    {
        const char *name;
        bool confirm;
        bool allowPaste;
        QStringList result;
    };
    // The cases share b and run in order, so the one that really pastes has to be last; the first
    // two must leave the single note record for the next.
    const Case cases[] = {
        {"cancelled", false, true, {note}},
        {"refused", true, false, {note}},
        {"confirmed", true, true, {note, op, master, ext}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = 0;
        b->OnInsertDialog = [&](TZelDocCore *, TZelDocInsertPlan &plan, const QString &) {
            ++dialogs;
            plan.CheckAll(true);
            return c.confirm;
        };
        // The permission is asked before the dialog opens. That is why the refused case expects no
        // dialog, while the cancelled one expects exactly one.
        b->OnRightPaste = [&](TZelDoc *, TZelDocClipboardMode mode, bool &allowed) {
            EXPECT_EQ(mode, cmRecords);
            allowed = c.allowPaste;
        };
        b->PasteFromClipboard();
        EXPECT_EQ(sectionsOf(*b), c.result);
        EXPECT_EQ(b->Modified(), c.result.size() > 1) << "nothing pasted, nothing modified";
        EXPECT_EQ(dialogs, c.allowPaste ? 1 : 0);
    }
    EXPECT_EQ(textOf(*b, 1, "Num"), QStringLiteral("1"));
    EXPECT_EQ(textOf(*b, 3, "More"), QStringLiteral("E1"));
    // Three records came in, the op, the master and its extension, but they form one step, so a
    // single Undo takes all of them out.
    EXPECT_EQ(b->History().StepCount(), 1);
    b->Undo();
    EXPECT_EQ(sectionsOf(*b), QStringList{note});
}

// Pages or records pasted, or a document file dropped to be inserted, name no source: the
// insert window shows its own title, not the program's name.
TEST_F(DocClipboard, TheInsertWindowOfAPasteOrADropHasItsOwnTitle)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("source.xml"));
    a->SaveToFile(file, 0);
    // The handler answers false for the drop, and the file is still expected to reach the insert
    // window.
    b->OnRightDrop = [](TZelDoc *, const QString &, bool &allowed) { allowed = false; };
    b->OnRightPaste = [](TZelDoc *, TZelDocClipboardMode, bool &allowed) { allowed = true; };
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"pages pasted", [&] { select(a, {0}); a->CopyToClipboard(cmPages); b->PasteFromClipboard(); }},
        {"records pasted", [&] { select(a, {0, 1}); a->CopyToClipboard(cmRecords); b->PasteFromClipboard(); }},
        {"a document dropped", [&] { b->DropFile(file); }},
    };
    // No OnInsertDialog handler is set in this test, so the real window is executed and the fake
    // user interface can read its title.
    for (const auto &[name, insert] : cases) {
        SCOPED_TRACE(name);
        QStringList titles;
        ui->onExec = [&](QDialog *dialog) {
            titles << dialog->windowTitle();
            // Zero is the rejected result of a QDialog, so b stays as it was and each case starts
            // from the same document.
            return 0;
        };
        insert();
        EXPECT_EQ(titles, QStringList{QStringLiteral("Параметры вставки")});
        EXPECT_EQ(sectionsOf(*b), QStringList{note}) << "the window was cancelled";
    }
}

TEST_F(DocClipboard, RecordsPastedOntoAnotherBlankKeepWhatItHas)
{
    TZelBlank other;
    {
        // The inner block ends the batch of changes before the blank is assigned to b.
        TZelUpdateScope batch(other);
        other.SetID(QStringLiteral("OTHER"));
        AddDocField(AddDocSection(other, op, smPageBodyFixed, 1000), QStringLiteral("Num"), 1000, fsString);
    }
    b->AssignBlank(&other);
    takeAll(b);
    // The selection covers op, master with its extension, and op again. The other blank has only
    // the op section, so two records arrive, with Num 1 and 3; b's own note record has no section
    // there either and is gone.
    select(a, {0, 1, 3});
    a->CopyToClipboard(cmRecords);
    b->PasteFromClipboard();
    // Only the section the blank knows comes over.
    EXPECT_EQ(sectionsOf(*b), (QStringList{op, op}));
    EXPECT_EQ(textOf(*b, 1, "Num"), QStringLiteral("3"));
}

TEST_F(DocClipboard, NothingIsCopiedWithoutBodyRecordsOrWhenRefused)
{
    // A marker payload is put in first, so its absence afterwards proves that the copy emptied the
    // clipboard rather than leaving it alone.
    putPayload("<CF_ZELDOC/>");
    a->EditField(nullptr);
    // This is the header record of the page, which is not a body record, so the selection has
    // nothing that a record copy could take.
    a->SelectRecord(a->Pages()[0]->Parts[0][0]);
    a->CopyToClipboard(cmRecords);
    EXPECT_FALSE(offered())
        << "the clipboard is emptied";
    a->CopyToClipboard(cmSketches);
    EXPECT_FALSE(offered());

    // A refusal behaves differently from an empty copy: the clipboard keeps its old content, and a
    // refused cut deletes nothing either. The marker has to be put back because the copies above
    // removed it.
    putPayload("<CF_ZELDOC/>");
    a->OnRightCopy = [](TZelDoc *, TZelDocClipboardMode, bool &allowed) { allowed = false; };
    select(a, {0});
    a->CopyToClipboard(cmRecords);
    a->CutToClipboard(cmRecords);
    EXPECT_EQ(clipboardPayload(), QByteArray("<CF_ZELDOC/>"));
    EXPECT_EQ(a->Records().size(), 7);
}

TEST_F(DocClipboard, CutDeletesWhatWasCopiedUnlessReadOnly)
{
    int asked = 0;
    // Leaves the permission at its default and only counts the questions. A cut both copies and
    // deletes, yet must ask just once.
    a->OnRightCopy = [&](TZelDoc *, TZelDocClipboardMode, bool &) { ++asked; };
    a->ReadOnly = true;
    select(a, {0});
    // On a read-only document a cut still fills the clipboard but leaves all seven records in
    // place.
    a->CutToClipboard(cmRecords);
    EXPECT_EQ(a->Records().size(), 7);
    EXPECT_FALSE(clipboardPayload().isEmpty());
    a->ReadOnly = false;
    // Only the master is selected, and its extension is deleted with it, so seven records become
    // five.
    select(a, {1});
    a->CutToClipboard(cmRecords);
    EXPECT_EQ(sectionsOf(*a), (QStringList{op, op, master, ext, note}));
    EXPECT_EQ(asked, 2) << "once per cut";

    // With nothing selected after the last cut, the page cut takes all five remaining records, and
    // b then receives them after its own note.
    a->CutToClipboard(cmPages);
    EXPECT_TRUE(a->Records().isEmpty());
    takeAll(b);
    b->PasteFromClipboard();
    EXPECT_EQ(sectionsOf(*b), (QStringList{note, op, op, master, ext, note}));
}

TEST_F(DocClipboard, ADocumentPasteReplacesTheDocumentAndItsHistory)
{
    a->CopyToClipboard(cmDocument);
    // Gives b a change and an undo step of its own, so the test can show that the paste discards
    // both. The history ends empty, so a document paste cannot be undone, but b counts as
    // modified.
    b->ReflowField(b->FindField(b->Records()[0], QStringLiteral("Body")), QStringLiteral("gone"));
    ASSERT_EQ(b->History().StepCount(), 1);
    b->PasteFromClipboard();
    EXPECT_EQ(DocSnapshot(*b), DocSnapshot(*a));
    EXPECT_EQ(b->History().StepCount(), 0);
    EXPECT_TRUE(b->Modified());
}

TEST_F(DocClipboard, ABlankPasteChangesTheBlank)
{
    TZelBlank other;
    FillDocBlank(other, QStringLiteral("NEXT"));
    TZelDocCore source;
    source.AssignBlank(&other);
    // The payload is built straight from a document that has a blank and no records, without a
    // copy from a widget.
    putPayload(ZelBuildClipboardPayload(source, cmBlank));
    b->PasteFromClipboard();
    EXPECT_EQ(b->Blank().ID(), QStringLiteral("NEXT"));
    EXPECT_EQ(sectionsOf(*b), QStringList{note}) << "the records are mapped onto the new blank";
    EXPECT_TRUE(b->Modified());
}

TEST_F(DocClipboard, PayloadsFromOutsideAreCheckedBeforeAnythingChanges)
{
    const QByteArray before = DocSnapshot(*b);
    struct Case
    {
        const char *name;
        QByteArray payload;
        QString error; // empty: ignored silently
    };
    // A wrong root, a missing Type or a missing Data means the payload is not ours and is ignored.
    // Once those are in place, an unknown code or content that does not fit the mode raises an
    // error. Code 4, for example, is well formed but belongs to no mode.
    const Case cases[] = {
        {"not xml", "<CF_ZELDOC><Type", QStringLiteral("Invalid XML")},
        {"unknown code", R"(<CF_ZELDOC><Type Value="4"/><Data/></CF_ZELDOC>)",
         QStringLiteral("Unknown clipboard format!")},
        {"other root", R"(<Other><Type Value="5"/><Data/></Other>)", QString()},
        {"no type", R"(<CF_ZELDOC><Data><Document/></Data></CF_ZELDOC>)", QString()},
        {"no data", R"(<CF_ZELDOC><Type Value="1"/></CF_ZELDOC>)", QString()},
        {"document without a document", R"(<CF_ZELDOC><Type Value="1"/><Data/></CF_ZELDOC>)",
         QStringLiteral("Invalid document format!")},
        {"document without a blank", R"(<CF_ZELDOC><Type Value="1"/><Data><Document/></Data></CF_ZELDOC>)",
         QStringLiteral("Invalid document format!")},
        {"blank without a blank", R"(<CF_ZELDOC><Type Value="2"/><Data/></CF_ZELDOC>)",
         QStringLiteral("Invalid document format!")},
        {"records without a document", R"(<CF_ZELDOC><Type Value="5"/><Data/></CF_ZELDOC>)",
         QStringLiteral("Invalid document format!")},
        {"entity declarations", R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><CF_ZELDOC><Type Value="7"/><Data><Sketch><Data Filename="a.png">&e;</Data></Sketch></Data></CF_ZELDOC>)",
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putPayload(c.payload);
        // Gives a sketch payload a record to land on; otherwise the case with code 7 would change
        // nothing for lack of a target.
        b->SelectRecord(b->Records()[0]);
        QString error;
        try {
            b->PasteFromClipboard();
        } catch (const TZelException &e) {
            error = e.Message();
        }
        if (c.error.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        EXPECT_EQ(DocSnapshot(*b), before);
        EXPECT_FALSE(b->Modified());
    }
}

TEST_F(DocClipboard, SketchesGoOntoTheEditedOrSelectedRecord)
{
    TZelVirtualSketch *first = addSketch(*a, a->Records()[0], 40, 20);
    addSketch(*a, a->Records()[1], 30, 30);
    // Three sketches exist, but only first and bare are selected. The 30 by 30 one is left out as
    // unselected and bare for its missing picture, so the payload holds one.
    TZelVirtualSketch *bare = a->NewSketch(a->Records()[1]);
    a->EditField(nullptr);
    a->SelectSketch(first);
    a->SelectSketch(bare);
    a->CopyToClipboard(cmSketches);
    TZelClipboardPayload parsed;
    ASSERT_TRUE(ZelParseClipboardPayload(clipboardPayload(), parsed));
    EXPECT_EQ(parsed.Mode, cmSketches);
    EXPECT_EQ(std::distance(parsed.Data.children("Sketch").begin(), parsed.Data.children("Sketch").end()), 1)
        << "sketches without a picture are not copied";

    // Nothing selected, nothing edited: nothing pasted, nothing modified.
    b->EditField(nullptr);
    b->PasteFromClipboard();
    EXPECT_TRUE(b->Sketches().isEmpty());
    EXPECT_FALSE(b->Modified());

    b->AddRecord(op);
    b->EditField(nullptr);
    // Adding the record left a step behind; clearing it makes the count below cover the paste
    // alone.
    b->History().Clear();
    b->EditField(b->FindField(b->Records()[1], QStringLiteral("Num")));
    ASSERT_TRUE(b->IsEditing());
    b->PasteFromClipboard();
    EXPECT_FALSE(b->IsEditing()) << "a document payload closes the editor";
    ASSERT_EQ(b->Records()[1]->Sketches.size(), 1);
    const TZelVirtualSketch *pasted = b->Records()[1]->Sketches[0];
    EXPECT_EQ(pasted->Picture->Data, first->Picture->Data);
    EXPECT_TRUE(pasted->Transparent);
    EXPECT_EQ(pasted->TransparentColor, 0x00FF00);
    EXPECT_TRUE(b->Modified());
    ASSERT_EQ(b->History().StepCount(), 1);
    // The paste records three changes in one step, so one Undo reverts them together.
    EXPECT_EQ(b->History().Step(0).size(), 3u);
    b->Undo();
    EXPECT_TRUE(b->Sketches().isEmpty());
}

TEST_F(DocClipboard, SketchesThatCannotBeReadAreNamedAndTheRestPasted)
{
    // Builds a sketch element by hand, so that file name and bytes can disagree, which addSketch
    // cannot produce.
    auto sketch = [](const char *fileName, const QByteArray &bytes) {
        return "<Sketch Left=\"1\" Top=\"1\" Width=\"10\" Height=\"10\"><Data Filename=\"" + QByteArray(fileName)
               + "\">" + bytes.toBase64() + "</Data></Sketch>";
    };
    auto payload = [](const QByteArray &sketches) {
        return "<CF_ZELDOC><Type Value=\"7\"/><Data>" + sketches + "</Data></CF_ZELDOC>";
    };
    // Pastes with the note record selected and returns the error message, or an empty string when
    // nothing was thrown.
    auto paste = [this] {
        b->EditField(nullptr);
        b->SelectRecord(b->Records()[0]);
        try {
            b->PasteFromClipboard();
        } catch (const TZelException &e) {
            return e.Message();
        }
        return QString();
    };
    // Only damaged pictures: nothing changes, and the user is told.
    const QByteArray before = DocSnapshot(*b);
    // Three ways to be refused: bytes that are no image, PNG bytes under a .bmp name, and a
    // picture without a file name. The message takes the refused count first and the total second.
    putPayload(payload(sketch("a.png", "not a picture") + sketch("b.bmp", PngBytes(4, 4)) + sketch("", PngBytes(4, 4))));
    EXPECT_EQ(paste(), ZelRefusedSketchesMessage(3, 3));
    EXPECT_EQ(DocSnapshot(*b), before);
    EXPECT_FALSE(b->Modified());

    // A picture beyond what the image reader takes is refused like a damaged one; the good one
    // goes in as one undo step.
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes. The big picture has 1,440,000 pixels, over 1 MB even at one byte
    // each, while the small one has 64.
    QImageReader::setAllocationLimit(1);
    putPayload(payload(sketch("small.png", PngBytes(8, 8)) + sketch("big.png", PngBytes(1200, 1200))));
    const QString message = paste();
    // The limit applies to the whole process, so it is restored before any assertion can leave the
    // test early.
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(message, ZelRefusedSketchesMessage(1, 2));
    ASSERT_EQ(b->Records()[0]->Sketches.size(), 1);
    EXPECT_EQ(b->Records()[0]->Sketches[0]->Picture->FileName, QStringLiteral("small.png"));
    EXPECT_TRUE(b->Modified());
    EXPECT_EQ(b->History().StepCount(), 1);

    // A sketch without a picture is no refusal.
    putPayload(payload("<Sketch Left=\"1\"><Data Filename=\"c.png\"></Data></Sketch>"));
    EXPECT_EQ(paste(), QString());
}

TEST_F(DocClipboard, TextFromOutsideGoesIntoTheOpenEditor)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("из буфера \U0001F600"));
    // Plain text goes into the editor and leaves it open, whereas a document payload closes it.
    b->EditField(b->FindField(b->Records()[0], QStringLiteral("Body")));
    ASSERT_TRUE(b->IsEditing());
    b->PasteFromClipboard();
    EXPECT_TRUE(b->IsEditing());
    b->EditField(nullptr);
    // The text is read after the editor has closed, and comes back with a line end added. The
    // emoji takes two QString units and must not be split.
    EXPECT_EQ(textOf(*b, 0, "Body"), QStringLiteral("из буфера \U0001F600\r\n"));
    // Without an editor plain text pastes nothing.
    b->PasteFromClipboard();
    EXPECT_EQ(b->Records().size(), 1);

    // Field text copies through the editor's text clipboard.
    b->EditField(b->FindField(b->Records()[0], QStringLiteral("Body")));
    b->Editor()->SelectAllText();
    b->CopyToClipboard(cmField);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("из буфера")));
    // A field copy puts plain text on the clipboard and no document format, so pasting it takes
    // the text route.
    EXPECT_FALSE(offered());
}
