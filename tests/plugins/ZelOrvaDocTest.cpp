// The document interfaces driven by a real plug-in library (samples/SampleDoc.cpp, built
// against the public headers alone), and by the host directly for the rules at the edges.
#include "document/ZelDocHelpForm.h"
#include "document/ZelDocHistory.h"
#include "document/ZelDocIntf.h"
#include "document/ZelDocViewFixture.h"
#include "plugins/ZelOrvaPlugins.h"

#include "ZelPluginFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// resolve hands back an untyped address, so the signature and calling convention here must agree
// with what the library exports. The transcript is UTF-16 text, which Lines splits into rows.
typedef const char16_t *(ZEL_STDCALL *TTranscriptProc)();
typedef void(ZEL_STDCALL *TResetProc)();

// Takes over the variant: the value is converted first and then cleared, since clearing would
// release the text being read. The caller must fill its variable again before reading it. Booleans
// come out as "true" or "false".
QString Out(TZelVariant v)
{
    const QVariant q = ZelVariantToQVariant(v);
    ZelVariantClear(v);
    return q.toString();
}

// Clears the variant like Out does. A result that is not a 32-bit integer gives -99999, which
// stays apart from -1, the valid answer for "no such record" or "no such part".
int OutInt(TZelVariant v)
{
    const int n = v.Type == zvInt32 ? v.Int32 : -99999;
    ZelVariantClear(v);
    return n;
}

// Owns one input argument for as long as the calls need it. keep is declared before v, so it is
// built earlier and destroyed later than the variant made from the same text. Copying is forbidden
// because two copies would both clear the same variant.
struct TArg
{
    explicit TArg(const QString &text) : keep(text), v(ZelVariantText(text)) {}
    explicit TArg(int n) : v(ZelVariantInt32(n)) {}
    explicit TArg(double d) : v(ZelVariantDouble(d)) {}
    explicit TArg(const QByteArray &bytes) : v(ZelVariantBytes(bytes)) {}
    ~TArg() { ZelVariantClear(v); }
    TArg(const TArg &) = delete;
    // The argument as the interfaces take it.
    const TZelVariant *operator&() const { return &v; }
    QString keep;
    TZelVariant v;
};

template <typename I>
TZelInterfacePtr<I> Take(I *object)
{
    return TZelInterfacePtr<I>::Adopt(object);
}

// Loads the sample library for a test and opens a document window beside it. Run calls the
// library's ONACTION entry the way the host does and reads back the transcript the library writes,
// so a test can compare both what the plug-in saw and what the document became. Tests of edge
// rules skip the library and call the interface from Doc directly.
class TZelDocPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library.setFileName(ZelSamplePath(QStringLiteral("sampledoc")));
        ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
        onAction = reinterpret_cast<TZelOnActionProc>(library.resolve("ONACTION"));
        helpData = reinterpret_cast<TZelDocHelpDataProc>(library.resolve("DOCHELPDATA"));
        transcript = reinterpret_cast<TTranscriptProc>(library.resolve("SAMPLETRANSCRIPT"));
        reset = reinterpret_cast<TResetProc>(library.resolve("SAMPLERESET"));
        ASSERT_TRUE(onAction && helpData && transcript && reset);
        // Destroying a QLibrary does not unload the library, so its transcript can outlast the
        // test that filled it. The reset gives the test an empty start.
        reset();
        w = std::make_unique<TZelDocWindow>();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed load, and then the pointer is still
        // null. The library is reset while the document still exists, before the window goes.
        if (reset)
            reset();
        w.reset();
    }
    // Null once a test has dropped the window. Run passes that on, so a command can be run with no
    // document at all.
    IZelDoc *Doc() const { return w ? ZelDocInterface(w->doc) : nullptr; }
    // Runs a command of the sample the way the host does, and gives what it wrote.
    QStringList Run(const char *action)
    {
        reset_transcript();
        TZelInterfacePtr<IZelOrvaAction> act(new TZelOrvaAction(QString::fromLatin1(action)));
        IZelDoc *doc = Doc();
        // Marks the document as in use by the plug-in until this function is left, also when the
        // command throws. The end of the scope closes the batches the plug-in left open.
        const TZelDocLendScope lent(doc);
        onAction(nullptr, nullptr, doc, act.get());
        // This is the whole transcript since the last reset, not just the rows of this command.
        // After an earlier command in the same test, the caller skips the first keptLines rows.
        return Lines();
    }
    // Empty rows are dropped, so the newline at the end of the text does not count as a line.
    QStringList Lines() const
    {
        QStringList lines = QString::fromUtf16(transcript()).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }
    // Leaves the library's text as it is and notes how many lines it holds. Fresh, and callers
    // that cut with mid(keptLines), use that number to find where the next command's rows begin.
    void reset_transcript()
    {
        // The kept views survive; only the text goes.
        keptLines = Lines().size();
    }
    QStringList Fresh() const { return Lines().mid(keptLines); }

    QLibrary library;
    TZelOnActionProc onAction = nullptr;
    TZelDocHelpDataProc helpData = nullptr;
    TTranscriptProc transcript = nullptr;
    TResetProc reset = nullptr;
    int keptLines = 0;
    std::unique_ptr<TZelDocWindow> w;
};

// A document with a sketch on its first body record.
TZelVirtualSketch *AddSketch(TZelDocWindow &w, int record = 0, int width = 20, int height = 10)
{
    TZelVirtualRecord *r = w.record(record);
    w.doc->AddSketch(r, 0, PngBytes(width, height), QStringLiteral("s.png"), 0);
    // A new sketch goes to the end of the list, so the last entry is the one just made.
    return r->Sketches.last();
}

TEST_F(TZelDocPluginTest, TheEndOfACallOutlivesADocumentFreedDuringIt)
{
    // Freed under a running call anyway (by a window the workspace does not guard): the end of
    // the call touches nothing of it, and a close put off for it runs at once afterwards.
    auto *doc = new TZelDoc;
    QObject context;
    int ran = 0;
    {
        // The interface pointer is taken before the delete and serves both the scope and the call.
        // The scope ends after the document is gone, so its end must not reach through this
        // pointer.
        IZelDoc *lentDoc = ZelDocInterface(doc);
        const TZelDocLendScope lent(lentDoc);
        EXPECT_TRUE(ZelDocIsLent(doc));
        // With null the question is whether some document is lent, not a particular one.
        EXPECT_TRUE(ZelDocIsLent(nullptr));
        TZelInterfacePtr<IZelOrvaAction> act(new TZelOrvaAction(QStringLiteral("ActLeaveBatch")));
        onAction(nullptr, nullptr, lentDoc, act.get()); // leaves a batch open
        // True means the callback was put off and will run later. The last check of this test
        // shows the other answer, false, when no call is running and there is nothing to wait for.
        EXPECT_TRUE(ZelDocAfterLends(doc, &context, [&] { ++ran; }));
        delete doc;
    }
    EXPECT_FALSE(ZelDocIsLent(nullptr));
    EXPECT_EQ(ran, 0); // never inside the call's own return
    // The callback is delivered through the event loop, so it cannot run while the plug-in call is
    // still on the stack.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(ZelDocAfterLends(nullptr, &context, [&] { ++ran; }));
}

TEST_F(TZelDocPluginTest, APutOffCloseWaitsForTheLastLendAndForgetsAGoneContext)
{
    auto context = std::make_unique<QObject>();
    QStringList ran;
    {
        const TZelDocLendScope outer(Doc());
        {
            // The same document is lent twice. Both callbacks are registered while the inner scope
            // is open, yet the end of that scope must not release them.
            const TZelDocLendScope inner(Doc());
            EXPECT_TRUE(ZelDocAfterLends(w->doc, context.get(), [&] { ran << QStringLiteral("doc"); }));
            EXPECT_TRUE(ZelDocAfterLends(nullptr, context.get(), [&] { ran << QStringLiteral("any"); }));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran.isEmpty()); // the outer call still holds the document
        // Declared after the outer scope, so it is destroyed before that scope ends. Its callback
        // therefore has no context left when the lend is over and is dropped, while the two others
        // run in the order they were registered.
        QObject gone;
        EXPECT_TRUE(ZelDocAfterLends(w->doc, &gone, [&] { ran << QStringLiteral("gone"); }));
    }
    // Another document is not lent: its closing needs no waiting.
    TZelDoc other;
    EXPECT_FALSE(ZelDocIsLent(&other));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("doc"), QStringLiteral("any")}));
}

TEST_F(TZelDocPluginTest, PluginWalksEveryPagePartRecordAndField)
{
    w->records({"Op", "Over", "Calc"});
    w->doc->SetRecordFieldText(0, QStringLiteral("Num"), QStringLiteral("1"));
    // The last letter lies outside the basic plane and takes two UTF-16 units, so the transcript
    // also shows that such a pair crosses the interface unharmed in both directions.
    w->doc->SetRecordFieldText(1, QStringLiteral("Wide"), QStringLiteral("Вал 𝔸"));
    // The parts of a page appear as s0 for the head, s1 for the body and s2 for the foot. The
    // final count is 3 because head and foot are not body records.
    EXPECT_EQ(Run("ActNavigate"), (QStringList{
                                      QStringLiteral("blank VIEW insertable Op Over Calc"),
                                      QStringLiteral("p0 s0 r0 DocHead Title="),
                                      QStringLiteral("p0 s1 r0 Op Num=1 Text="),
                                      QStringLiteral("p0 s1 r1 Over Wide=Вал 𝔸 Narrow= Up="),
                                      QStringLiteral("p0 s1 r2 Calc Label=NR3 Broken="),
                                      QStringLiteral("p0 s2 r0 Foot Sign="),
                                      QStringLiteral("records 3"),
                                  }));
}

TEST_F(TZelDocPluginTest, PluginChangesInOneBatchMakeOneUndoStep)
{
    EXPECT_EQ(Run("ActWrite"), (QStringList{QStringLiteral("added 0 inserted 0"),
                                            QStringLiteral("wide=Вал 𝔸 title=Маршрутная карта")}));
    // The record object made by Add addresses what stands at its index after the insertion.
    ASSERT_EQ(w->doc->Records().size(), 2);
    EXPECT_EQ(w->record(0)->Section->Name(), QStringLiteral("Over"));
    EXPECT_EQ(w->doc->GetRecordFieldValue(1, QStringLiteral("Num")), QString());
    EXPECT_TRUE(w->doc->Modified());
    // A single Undo takes back two records and the title text, which is possible only if the batch
    // was stored as one step.
    w->doc->Undo();
    EXPECT_EQ(w->doc->Records().size(), 0);
    EXPECT_EQ(w->doc->FieldText(w->title()), QString());
}

TEST_F(TZelDocPluginTest, PluginDeletesThroughTheDocumentList)
{
    w->records({"Op", "Over"});
    EXPECT_EQ(Run("ActDelete"), QStringList{QStringLiteral("after delete 1")});
    EXPECT_EQ(w->record(0)->Section->Name(), QStringLiteral("Over"));
}

TEST_F(TZelDocPluginTest, PluginAddsSketchesFromBytesWithoutAFileOfThatName)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PngBytes(30, 12));
    file.close();
    w->records({"Op"});
    // Run hands over nothing but the action name and the document, so the path of the temporary
    // picture travels in the title field. The file is closed before that, so its bytes are on disk
    // when the plug-in reads them.
    w->doc->ReflowField(w->title(), png);
    // The working folder holds no "nowhere" folder, whatever it is.
    EXPECT_EQ(Run("ActSketches"), (QStringList{QStringLiteral("added yes missing no"),
                                               QStringLiteral("left 254 file drawing.png same yes count 1"),
                                               QStringLiteral("load missing fail Неизвестный формат файла!"),
                                               QStringLiteral("junk no count 1")}));
    ASSERT_EQ(w->record(0)->Sketches.size(), 1);
    // The transcript gives 254 for the left edge, in tenths of a millimetre, while the document
    // keeps pixels: 25.4 mm at 96 pixels per inch is 96. The width stays the 30 pixels of the
    // picture.
    const TZelVirtualSketch *sketch = w->record(0)->Sketches.at(0);
    EXPECT_EQ(sketch->Width, 30);
    // 25.4 mm at 96 pixels per inch and zoom 100 %.
    EXPECT_EQ(sketch->Left, 96);
}

TEST_F(TZelDocPluginTest, PluginSetsTheFormatOfEverySelectedField)
{
    w->records({"Op", "Over"});
    // Op has two fields and Over has three, as the transcript of ActNavigate lists them, hence 2 +
    // 3 = 5.
    EXPECT_EQ(Run("ActSelection"), (QStringList{QStringLiteral("selected 2 body 2 fields 5"), QStringLiteral("align 1")}));
    for (const TZelVirtualField *field : std::as_const(w->doc->SelectedFields))
        EXPECT_EQ(field->Align, TZelAlignment::Right) << qPrintable(field->BlankField->Name());
}

TEST_F(TZelDocPluginTest, ViewsKeptPastTheirItemsAndTheDocumentGiveEmptyAnswers)
{
    w->records({"Op"});
    AddSketch(*w);
    EXPECT_EQ(Run("ActKeep"), QStringList{QStringLiteral("kept with sketch")});
    // Run sets keptLines before calling the plug-in and is evaluated before the argument of mid,
    // so the cut removes the row ActKeep wrote. The kept views are still live here: they read the
    // record and change its text.
    EXPECT_EQ(Run("ActUseKept").mid(keptLines),
              QStringList{QStringLiteral("recs 1 section Op fields 2 field Num= blank VIEW selected 0 sketch 0 16777215")});
    EXPECT_EQ(w->doc->FieldText(w->field(0, "Num")), QStringLiteral("changed"));

    // The views now point at a record that no longer exists. They must answer with empty text and
    // zero counts, while the blank still answers with its name because the document is there.
    w->doc->DeleteAllRecords();
    EXPECT_EQ(Run("ActUseKept").mid(keptLines),
              QStringList{QStringLiteral("recs 0 section  fields 0 field = blank VIEW selected 0 sketch 0 16777215")});

    // With the window gone the document is gone too, and Doc gives null. The library still holds
    // its views, and now the blank's name is empty as well.
    w.reset();
    EXPECT_EQ(Run("ActUseKept").mid(keptLines),
              QStringList{QStringLiteral("recs 0 section  fields 0 field = blank  selected 0 sketch 0 16777215")});
}

TEST_F(TZelDocPluginTest, BatchesAPluginLeavesOpenAreClosed)
{
    w->records({"Op"});
    Run("ActLeaveBatch");
    EXPECT_EQ(w->doc->UpdateCount(), 0);
    bool thrown = false;
    // The exception passes from the library through Run to the test. The flag is needed because a
    // command that did not throw would otherwise pass unnoticed.
    try {
        Run("ActThrowInBatch");
    } catch (const std::exception &e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "sample failed inside a batch");
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(w->doc->UpdateCount(), 0);
    // A plug-in closes only the batches it opened.
    w->doc->BeginUpdate();
    // The call succeeds but does nothing: the open batch belongs to the host, so the count stays 1
    // until the host ends it.
    EXPECT_EQ(Doc()->EndUpdate(), ZEL_S_OK);
    EXPECT_EQ(w->doc->UpdateCount(), 1);
    w->doc->EndUpdate();
}

// --- The rules at the edges, through the interfaces directly ---

TEST_F(TZelDocPluginTest, DocumentIsNotCountedAndEveryCallMakesANewObject)
{
    IZelDoc *doc = Doc();
    // The document's lifetime belongs to its window, so both counting calls answer a constant.
    // That is why the pointer obtained from QueryInterface below is not released.
    EXPECT_EQ(doc->AddRef(), 0xFFFFFFFFu);
    EXPECT_EQ(doc->Release(), 0xFFFFFFFFu);
    void *same = nullptr;
    ASSERT_EQ(doc->QueryInterface(IZelDoc::IID, &same), ZEL_S_OK);
    EXPECT_EQ(same, doc);
    EXPECT_EQ(ZelDocInterface(w->doc), doc);
    EXPECT_EQ(ZelDocFromInterface(doc), w->doc);
    IZelDocBlank *a = nullptr, *b = nullptr;
    doc->GetBlank(&a);
    doc->GetBlank(&b);
    // Both objects are held while they are compared. Had the first been released already, the
    // second could have received the same address.
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
}

TEST_F(TZelDocPluginTest, PagePartsAreThreeAndTheirListsChangeNothing)
{
    w->records({"Op"});
    IZelDocPages *pagesRaw = nullptr;
    Doc()->GetPages(&pagesRaw);
    auto pages = Take(pagesRaw);
    IZelDocPage *pageRaw = nullptr;
    TArg zero(0), three(3), minus(-1), one(1);
    pages->GetItem(&zero, &pageRaw);
    auto page = Take(pageRaw);
    IZelDocSecs *secsRaw = nullptr;
    page->GetSecs(&secsRaw);
    auto secs = Take(secsRaw);
    for (const TZelVariant *bad : {&three, &minus}) {
        // The pointer starts as a value that is neither null nor usable, so the check proves that
        // the call itself wrote null. Indexes 3 and -1 lie just outside the parts 0 to 2.
        IZelDocSec *sec = reinterpret_cast<IZelDocSec *>(1);
        EXPECT_EQ(secs->GetItem(bad, &sec), ZEL_S_OK);
        EXPECT_EQ(sec, nullptr);
    }
    IZelDocSec *bodyRaw = nullptr;
    secs->GetItem(&one, &bodyRaw);
    auto body = Take(bodyRaw);
    IZelDocRecs *recsRaw = nullptr;
    body->GetRecs(&recsRaw);
    auto recs = Take(recsRaw);
    // The list keeps working with its parents released.
    pages.reset();
    page.reset();
    body.reset();
    TZelVariant count = ZelVariantEmpty();
    recs->GetCount(&count);
    EXPECT_EQ(OutInt(count), 1);

    // The snapshot covers the document's content, so adding, inserting and deleting through a page
    // part's list can be shown to change nothing, beyond the null results.
    const QByteArray before = DocSnapshot(*w->doc);
    TArg op(QStringLiteral("Op"));
    IZelDocRec *rec = reinterpret_cast<IZelDocRec *>(1);
    recs->Add(&op, &rec);
    EXPECT_EQ(rec, nullptr);
    rec = reinterpret_cast<IZelDocRec *>(1);
    recs->Insert(&op, &zero, &rec);
    EXPECT_EQ(rec, nullptr);
    recs->Delete(&zero);
    EXPECT_EQ(DocSnapshot(*w->doc), before);

    // Once the page is gone, the part lists are empty and there are still three parts.
    w->doc->Clear();
    // Clear leaves one page, so this makes two. The count is read now and compared with 2 at the
    // end of the test.
    w->doc->AddPage();
    pages.reset();
    Doc()->GetPages(&pagesRaw);
    TZelVariant pageCount = ZelVariantEmpty();
    pagesRaw->GetCount(&pageCount);
    pagesRaw->Release();
    TZelInterfacePtr<IZelDocPage> stale;
    {
        // A page object for index 1 made while two pages exist.
        IZelDocPages *p = nullptr;
        Doc()->GetPages(&p);
        IZelDocPage *pg = nullptr;
        p->GetItem(&one, &pg);
        p->Release();
        ASSERT_NE(pg, nullptr);
        stale = Take(pg);
    }
    // Page index 1 is gone while its object is still held. From here that object must still give a
    // list of three parts, whose body holds no records.
    w->doc->DeleteLastPage();
    IZelDocSecs *staleSecs = nullptr;
    stale->GetSecs(&staleSecs);
    ASSERT_NE(staleSecs, nullptr);
    TZelVariant three3 = ZelVariantEmpty();
    staleSecs->GetCount(&three3);
    EXPECT_EQ(OutInt(three3), 3);
    IZelDocSec *staleBody = nullptr;
    staleSecs->GetItem(&one, &staleBody);
    IZelDocRecs *staleRecs = nullptr;
    staleBody->GetRecs(&staleRecs);
    TZelVariant none = ZelVariantEmpty();
    staleRecs->GetCount(&none);
    EXPECT_EQ(OutInt(none), 0);
    staleRecs->Release();
    staleBody->Release();
    staleSecs->Release();
    EXPECT_EQ(OutInt(pageCount), 2);
}

TEST_F(TZelDocPluginTest, RecordIndexesAtTheEdges)
{
    w->records({"Op", "Over"});
    IZelDocRecs *recsRaw = nullptr;
    Doc()->GetRecs(&recsRaw);
    auto recs = Take(recsRaw);
    TArg over(QStringLiteral("Over")), far(99), minus(-1), textOne(QStringLiteral("1"));

    IZelDocRec *rec = nullptr;
    // An index beyond the end appends: 99 with two records present gives the new record index 2.
    ASSERT_EQ(recs->Insert(&over, &far, &rec), ZEL_S_OK);
    ASSERT_NE(rec, nullptr);
    TZelVariant index = ZelVariantEmpty();
    rec->GetIndex(&index);
    EXPECT_EQ(OutInt(index), 2);
    rec->Release();

    // A negative index gives nothing and changes nothing.
    const QByteArray before = DocSnapshot(*w->doc);
    rec = reinterpret_cast<IZelDocRec *>(1);
    EXPECT_EQ(recs->Insert(&over, &minus, &rec), ZEL_S_OK);
    EXPECT_EQ(rec, nullptr);
    TZelVariant inserted = ZelVariantEmpty();
    Doc()->InsertRecord(&over, &minus, &inserted);
    EXPECT_EQ(Out(inserted), QStringLiteral("false"));
    recs->Delete(&minus);
    Doc()->DeleteRecord(&minus);
    EXPECT_EQ(DocSnapshot(*w->doc), before);

    // A text holding a number is an index.
    recs->GetItem(&textOne, &rec);
    ASSERT_NE(rec, nullptr);
    TZelVariant section = ZelVariantEmpty();
    rec->GetSectionName(&section);
    EXPECT_EQ(Out(section), QStringLiteral("Over"));
    rec->Release();

    // Just the body, part 1, holds records with an absolute index. Head and foot, page -1, the
    // missing page 1 and record 9 all answer -1, and record 1 of the body on page 0 is record 1 of
    // the document.
    struct Case
    {
        int page, part, record, expected;
    } cases[] = {{0, 1, 1, 1}, {0, 0, 0, -1}, {0, 2, 0, -1}, {-1, 1, 0, -1}, {1, 1, 0, -1}, {0, 1, 9, -1}};
    for (const Case &c : cases) {
        TArg page(c.page), part(c.part), record(c.record);
        TZelVariant result = ZelVariantEmpty();
        Doc()->GetRecordIndex(&page, &part, &record, &result);
        EXPECT_EQ(OutInt(result), c.expected) << c.page << " " << c.part << " " << c.record;
    }

    // Record 5 does not exist among three, so the call must answer false and leave the outputs
    // alone: 7 + 7 + 7 = 21.
    int32_t page = 7, part = 7, record = 7;
    TZelVariant found = ZelVariantEmpty();
    Doc()->GetRecordPosition(5, &page, &part, &record, &found);
    EXPECT_EQ(Out(found), QStringLiteral("false"));
    EXPECT_EQ(page + part + record, 21);
    Doc()->GetRecordPosition(1, &page, &part, &record, &found);
    EXPECT_EQ(Out(found), QStringLiteral("true"));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(record, 1);

    // A page outside the document never reads its record number as an absolute index.
    TArg noPage(-1), body(1), first(0), wide(QStringLiteral("Wide")), text(QStringLiteral("x"));
    // Record 1 is an Over with a Wide field. If the number were taken as an absolute index in
    // spite of the bad page, "x" would land there and the snapshot would differ.
    Doc()->SetFieldText(&noPage, &body, &textOne, &wide, &text);
    EXPECT_EQ(DocSnapshot(*w->doc), before);
}

TEST_F(TZelDocPluginTest, FieldNamesFoldOnlyLatinLetters)
{
    AddDocField(w->blank.Sections().FindBodyByName(QStringLiteral("Over")), QStringLiteral("Марка"), 1000, fsString)
        ->SetLeft(12000);
    // The document takes the blank again after the field was added to it, before records are made,
    // so that the new record has the field.
    w->doc->AssignBlank(&w->blank);
    w->records({"Over"});
    w->doc->SetRecordFieldText(0, QStringLiteral("Wide"), QStringLiteral("w"));
    w->doc->SetRecordFieldText(0, QStringLiteral("Марка"), QStringLiteral("m"));
    // Both spellings of Wide find the field, but "марка" does not find "Марка": outside Latin
    // letters the name must match exactly, and an unknown name answers empty text.
    struct Case
    {
        const char *name;
        const char *expected;
    } cases[] = {{"wide", "w"}, {"WIDE", "w"}, {"Марка", "m"}, {"марка", ""}, {"МАРКА", ""}};
    TArg zero(0);
    for (const Case &c : cases) {
        TArg name(QString::fromUtf8(c.name));
        TZelVariant result = ZelVariantEmpty();
        Doc()->GetRecordFieldValue(&zero, &name, &result);
        EXPECT_EQ(Out(result), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(TZelDocPluginTest, FieldsThatMayNotBeEditedStayAsTheyAre)
{
    w->records({"Over", "Calc"});
    // A text in error refuses the change. Only Wide is refused, so Narrow in the same record
    // serves as the field that can still be filled.
    w->doc->OnRightField = [](TZelDocCore *, const QString &, const QString &field, QString &error) {
        if (field == QLatin1String("Wide"))
            error = QStringLiteral("Нет прав");
    };
    TArg zero(0), one(1), wide(QStringLiteral("Wide")), narrow(QStringLiteral("Narrow")),
        label(QStringLiteral("Label")), text(QStringLiteral("x"));
    // Label already holds computed text, so the check compares with the earlier value and not with
    // an empty one.
    const QString labelBefore = w->doc->GetRecordFieldValue(1, QStringLiteral("Label"));
    Doc()->SetRecordFieldText(&zero, &wide, &text);
    Doc()->SetRecordFieldText(&one, &label, &text);
    EXPECT_EQ(w->doc->GetRecordFieldValue(0, QStringLiteral("Wide")), QString());
    EXPECT_EQ(w->doc->GetRecordFieldValue(1, QStringLiteral("Label")), labelBefore);
    // The control's read-only state does not bind plug-ins: they may fill unlocked documents.
    w->doc->ReadOnly = true;
    EXPECT_TRUE(Doc()->GetReadOnly());
    Doc()->SetRecordFieldText(&zero, &narrow, &text);
    EXPECT_EQ(w->doc->GetRecordFieldValue(0, QStringLiteral("Narrow")), QStringLiteral("x"));
    // The refusals were silent: a plug-in's blocked change shows the user no message box.
    EXPECT_TRUE(w->ui->boxes.isEmpty());

    // The same through a field object; reading still works.
    IZelDocRecs *recs = nullptr;
    Doc()->GetRecs(&recs);
    IZelDocRec *rec = nullptr;
    recs->GetItem(&zero, &rec);
    IZelDocFields *fields = nullptr;
    rec->GetFields(&fields);
    IZelDocField *field = nullptr;
    fields->GetItemByName(&wide, &field);
    ASSERT_NE(field, nullptr);
    field->SetText(&text);
    TZelVariant editable = ZelVariantEmpty(), value = ZelVariantEmpty();
    field->GetEditable(&editable);
    field->GetText(&value);
    // Editable still answers true although the rights check refuses the text. It does not tell
    // whether SetText will take effect.
    EXPECT_EQ(Out(editable), QStringLiteral("true"));
    EXPECT_EQ(Out(value), QString());
    for (IZelUnknown *object : std::initializer_list<IZelUnknown *>{field, fields, rec, recs})
        object->Release();
}

TEST_F(TZelDocPluginTest, FieldPastTheEndAnswersEmptyAndIgnoresSetters)
{
    w->records({"Over"});
    IZelDocRecs *recs = nullptr;
    Doc()->GetRecs(&recs);
    TArg zero(0), far(10), text(QStringLiteral("x")), right(1);
    IZelDocRec *rec = nullptr;
    recs->GetItem(&zero, &rec);
    IZelDocFields *fields = nullptr;
    rec->GetFields(&fields);
    IZelDocField *field = nullptr;
    fields->GetItem(&far, &field);
    // Unlike the list of page parts, this list returns an object even for index 10, where the
    // record has three fields. The object carries the index and answers for a field that does not
    // exist.
    ASSERT_NE(field, nullptr);
    const QByteArray before = DocSnapshot(*w->doc);
    field->SetText(&text);
    field->SetAlign(&right);
    field->LoadPicture(&text);
    EXPECT_EQ(DocSnapshot(*w->doc), before);
    TZelVariant v[6];
    for (TZelVariant &x : v)
        x = ZelVariantEmpty();
    field->GetName(&v[0]);
    field->GetSectionPart(&v[1]);
    field->GetEditable(&v[2]);
    field->GetFontName(&v[3]);
    field->GetIndex(&v[4]);
    field->GetPictureData(&v[5]);
    EXPECT_EQ(Out(v[0]), QString());
    EXPECT_EQ(OutInt(v[1]), -1);
    EXPECT_EQ(Out(v[2]), QStringLiteral("false"));
    EXPECT_EQ(Out(v[3]), QString());
    EXPECT_EQ(OutInt(v[4]), 10);
    // Without a picture the result is still of the bytes type, so a caller can read it without a
    // special case.
    EXPECT_EQ(v[5].Type, zvBytes);
    ZelVariantClear(v[5]);
    // The reserved slot leaves the result as the caller passed it.
    TZelVariant reserved = ZelVariantInt32(42);
    field->Reserved(&reserved);
    EXPECT_EQ(OutInt(reserved), 42);

    // The selection without a field answers the system font.
    IZelDocSelection *selection = nullptr;
    Doc()->GetSelection(&selection);
    w->doc->ClearSelection();
    TZelVariant fontName = ZelVariantEmpty();
    selection->GetFontName(&fontName);
    EXPECT_EQ(Out(fontName), QApplication::font().family());
    for (IZelUnknown *object : std::initializer_list<IZelUnknown *>{selection, field, fields, rec, recs})
        object->Release();
}

TEST_F(TZelDocPluginTest, SketchOrderSizeAndSelection)
{
    w->records({"Op"});
    TZelVirtualSketch *first = AddSketch(*w);
    TZelVirtualSketch *second = AddSketch(*w);
    IZelDocRecs *recs = nullptr;
    Doc()->GetRecs(&recs);
    TArg zero(0), one(1);
    IZelDocRec *rec = nullptr;
    recs->GetItem(&zero, &rec);
    IZelDocSketches *sketches = nullptr;
    rec->GetSketches(&sketches);
    IZelDocSketch *a = nullptr, *b = nullptr;
    sketches->GetItem(&zero, &a);
    sketches->GetItem(&one, &b);
    ASSERT_TRUE(a && b);

    // The last one ignores moves forward, the first one moves back.
    b->BringForward();
    // second is at the end of the list and first at its beginning, so these moves have nowhere to
    // go and the order must stay as it was.
    b->BringToFront();
    a->SendBackward();
    a->SendToBack();
    EXPECT_EQ(w->doc->Sketches(), (QList<TZelVirtualSketch *>{first, second}));
    // The order becomes second, first. The view a keeps following first to its new place: the
    // resizing below changes that same sketch.
    a->BringForward();
    EXPECT_EQ(w->doc->Sketches(), (QList<TZelVirtualSketch *>{second, first}));

    // The same rectangle records nothing.
    const int steps = w->doc->History().StepCount();
    TZelVariant width = ZelVariantEmpty(), height = ZelVariantEmpty();
    a->GetPictureFileName(&width);
    EXPECT_EQ(Out(width), QStringLiteral("s.png"));
    // The interface takes sizes in its own unit while the sketch stores pixels, so the factor
    // turns the stored 20 and 10 into arguments that mean the same rectangle. Twice the width then
    // comes back as 40 pixels.
    const double pixel = w->doc->ScaleInForce().Pixel();
    TArg sameW(first->Width * pixel), sameH(first->Height * pixel);
    a->SetSize(&sameW, &sameH);
    EXPECT_EQ(w->doc->History().StepCount(), steps);
    TArg wider(first->Width * 2 * pixel);
    a->SetSize(&wider, &sameH);
    EXPECT_EQ(first->Width, 40);
    // Exactly one step was added since the count was taken, so the repeated size left no trace and
    // the real change left one.
    EXPECT_EQ(w->doc->History().StepCount(), steps + 1);
    (void)height;

    // Clearing the picture of a selection of sketches deletes them.
    w->doc->ClearSelection();
    w->doc->SelectSketch(second);
    IZelDocSelection *selection = nullptr;
    Doc()->GetSelection(&selection);
    TZelVariant count = ZelVariantEmpty();
    selection->GetSketchCount(&count);
    EXPECT_EQ(OutInt(count), 1);
    // The selection holds a sketch and no field, so the call removes the sketch from its record.
    // The pointer second must not be used after this.
    selection->ClearPicture();
    EXPECT_EQ(w->record(0)->Sketches, QList<TZelVirtualSketch *>{first});
    // The view of the deleted sketch now addresses nothing.
    TZelVariant left = ZelVariantEmpty();
    b->GetTransparentColor(&left);
    EXPECT_EQ(OutInt(left), 16777215);
    for (IZelUnknown *object : std::initializer_list<IZelUnknown *>{selection, a, b, sketches, rec, recs})
        object->Release();
}

TEST_F(TZelDocPluginTest, PictureContentIsBytesAndUnreadableContentFails)
{
    w->records({"Op"});
    TZelVirtualField *num = w->field(0, "Num");
    IZelDocRecs *recs = nullptr;
    Doc()->GetRecs(&recs);
    TArg zero(0), name(QStringLiteral("pic.png")), bytes(PngBytes(4, 4)), text(QStringLiteral("PNG as text"));
    IZelDocRec *rec = nullptr;
    recs->GetItem(&zero, &rec);
    IZelDocFields *fields = nullptr;
    rec->GetFields(&fields);
    IZelDocField *field = nullptr;
    fields->GetItem(&zero, &field);
    EXPECT_EQ(field->LoadPictureData(&name, &bytes), ZEL_S_OK);
    ASSERT_TRUE(num->Picture);
    EXPECT_EQ(num->Picture->Data, PngBytes(4, 4));
    TZelVariant data = ZelVariantEmpty();
    field->GetPictureData(&data);
    // The type is checked before the content, because the bytes member may be read only when the
    // variant really holds bytes.
    ASSERT_EQ(data.Type, zvBytes);
    EXPECT_EQ(ZelBytesToQByteArray(data.Bytes), PngBytes(4, 4));
    ZelVariantClear(data);
    // Content as text is refused with the conversion's message, and nothing changes.
    EXPECT_EQ(field->LoadPictureData(&name, &text), ZEL_E_FAIL);
    TZelVariant error = ZelVariantEmpty();
    Doc()->GetLastError(&error);
    EXPECT_EQ(Out(error), QStringLiteral("Could not convert variant of type (String) into type (Bytes)"));
    // The refused call leaves the picture loaded before it. The conversion fails before the field
    // is touched.
    EXPECT_EQ(num->Picture->Data, PngBytes(4, 4));
    for (IZelUnknown *object : std::initializer_list<IZelUnknown *>{field, fields, rec, recs})
        object->Release();
}

TEST_F(TZelDocPluginTest, ActiveFieldObjectFollowsTheActiveField)
{
    w->records({"Over"});
    // The starting value is not null, so the check shows that the call writes null when no field
    // is active.
    IZelDocField *field = reinterpret_cast<IZelDocField *>(1);
    ASSERT_EQ(Doc()->GetActiveField(&field), ZEL_S_OK);
    EXPECT_EQ(field, nullptr);
    w->doc->EditField(w->field(0, "Wide"));
    ASSERT_EQ(Doc()->GetActiveField(&field), ZEL_S_OK);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(Doc()->IsEditing());
    TZelVariant name = ZelVariantEmpty(), part = ZelVariantEmpty(), section = ZelVariantEmpty();
    field->GetName(&name);
    field->GetSectionPart(&part);
    field->GetSectionName(&section);
    EXPECT_EQ(Out(name), QStringLiteral("Wide"));
    EXPECT_EQ(OutInt(part), 1);
    EXPECT_EQ(Out(section), QStringLiteral("Over"));
    // The object obtained for Wide is kept and not fetched again. It must now answer for Narrow,
    // since it looks up the active field at each question.
    w->doc->EditField(w->field(0, "Narrow"));
    field->GetName(&name);
    EXPECT_EQ(Out(name), QStringLiteral("Narrow"));
    w->doc->EditField(nullptr);
    // Leaving the editor is followed by clearing the active field itself, so the object has
    // nothing to follow and its name is empty.
    w->doc->ActiveField = nullptr;
    field->GetName(&name);
    EXPECT_EQ(Out(name), QString());
    field->Release();
}

TEST_F(TZelDocPluginTest, UnreadableSketchContentLeavesNoTraceInTheHistory)
{
    w->records({"Op"});
    IZelDocRecs *recs = nullptr;
    Doc()->GetRecs(&recs);
    TArg zero(0), name(QStringLiteral("junk.png")), junk(QByteArray("not a picture"));
    IZelDocRec *rec = nullptr;
    recs->GetItem(&zero, &rec);
    IZelDocSketches *sketches = nullptr;
    rec->GetSketches(&sketches);
    const int steps = w->doc->History().StepCount();
    IZelDocSketch *sketch = reinterpret_cast<IZelDocSketch *>(1);
    // Content that is not a picture is not reported as an error code: the call answers ZEL_S_OK,
    // and the null sketch is the sign of failure. A caller has to test the pointer.
    EXPECT_EQ(sketches->AddData(&name, &junk, &sketch), ZEL_S_OK);
    EXPECT_EQ(sketch, nullptr);
    // A step left here, even an empty one, would make the user's next Undo appear to do nothing.
    EXPECT_EQ(w->doc->History().StepCount(), steps);
    w->doc->Undo();
    EXPECT_TRUE(w->doc->Sketches().isEmpty());
    for (IZelUnknown *object : std::initializer_list<IZelUnknown *>{sketches, rec, recs})
        object->Release();
}

// --- Value help ---

class TZelDocHelpTest : public TZelDocPluginTest
{
protected:
    // Opens the popup on the Wide field of the first record, the sample answering.
    TZelHelpForm *Open(int record = 0)
    {
        TZelDocFieldHelp *help = TZelDocFieldHelp::Of(w->doc);
        // The library's DOCHELPDATA entry answers the request in place of the host's own handler.
        // It stays set on the document, so later key presses in the same test use it without
        // another Open.
        help->OnFieldHelpData = [this](TZelDoc *, IZelDocHelpData *data) { helpData(nullptr, nullptr, data); };
        // The field has to be in editing before Ctrl+Space, since the request is made for the
        // field being edited. The result is null if no popup came up.
        w->doc->EditField(w->field(record, "Wide"));
        w->key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        return help->HelpForm();
    }
    // Keys to the popup, which has the focus on a desktop (the offscreen platform does not
    // move it between windows).
    static void Key(QWidget *form, int code, const QString &text = QString())
    {
        // A key is sent as a press and a release, as a keyboard does, because the popup treats a
        // held key differently from a single stroke.
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(form, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(form, &release);
    }
    // Sends the text one UTF-16 unit at a time with key code 0, so the popup has just the text of
    // the event to go by.
    static void Type(QWidget *form, const QString &text)
    {
        for (QChar c : text)
            Key(form, 0, QString(c));
    }
};

TEST_F(TZelDocHelpTest, PluginValuesAreShownFilteredAndPicked)
{
    w->records({"Over", "Over"});
    TZelHelpForm *form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("help Wide value  page 0 part 1 record 0 index 0 section Over"),
                                    QStringLiteral("index 3")}));
    EXPECT_EQ(form->VisibleCount(), 4);
    EXPECT_EQ(form->ItemIndex(), 0);
    // The filter works on the shown text: "20" leaves "Сталь 20" as the single entry. Picking it
    // puts its value, "ST20", into the editor in place of the typed characters.
    Type(form, QStringLiteral("20"));
    EXPECT_EQ(w->doc->Editor()->PlainText(), QStringLiteral("20"));
    ASSERT_EQ(form->VisibleCount(), 1);
    EXPECT_EQ(form->VisibleItem(0)->Text, QStringLiteral("Сталь 20"));
    Key(form, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(w->doc->Editor()->PlainText(), QStringLiteral("ST20"));

    // Backspace reaches the editor and widens the list again; an empty value puts the text in.
    form = Open(1);
    ASSERT_NE(form, nullptr);
    Type(form, QStringLiteral("20"));
    EXPECT_EQ(form->VisibleCount(), 1);
    Key(form, Qt::Key_Backspace, QStringLiteral("\b"));
    Key(form, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(w->doc->Editor()->PlainText(), QString());
    EXPECT_EQ(form->VisibleCount(), 4);
    // The press moves one entry at once, the held key one more per repeated press.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form, &down);
    EXPECT_EQ(form->ItemIndex(), 1);
    // The last argument marks the press as an automatic repeat. The selection goes from 0 to 1 on
    // the first press and to 2 on the repeat, and the release does not move it further.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form, &again);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form, &up);
    EXPECT_EQ(form->ItemIndex(), 2);
    // Entry 2 has an empty value, so its shown text is what goes into the field.
    Key(form, Qt::Key_Return);
    EXPECT_EQ(w->doc->Editor()->PlainText(), QStringLiteral("Алюминий АД31"));
    EXPECT_EQ(w->doc->Editor()->PlainText(), QStringLiteral("Алюминий АД31"));
}

TEST_F(TZelDocHelpTest, RequestNamesTheRecordByPartPlaceOrAbsoluteIndex)
{
    for (int i = 0; i < 30; ++i)
        w->doc->AddRecord(QStringLiteral("Over"));
    w->doc->EditField(nullptr);
    ASSERT_GT(w->doc->PageCount(), 1);
    int page = 0, part = 0, position = 0;
    // The test relies on record 29 having flowed to the second page, so this is confirmed before
    // the popup is opened. Should the blank's row height change, the failure shows here.
    ASSERT_TRUE(w->doc->GetRecordPosition(29, page, part, position));
    ASSERT_EQ(page, 1);
    ASSERT_NE(Open(29), nullptr);
    EXPECT_EQ(Lines().value(0), QStringLiteral("help Wide value  page 1 part 1 record 29 index 29 section Over"));

    reset();
    TZelDocFieldHelp *help = TZelDocFieldHelp::Of(w->doc);
    w->doc->EditField(w->title());
    w->key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    ASSERT_NE(help->HelpForm(), nullptr);
    EXPECT_EQ(Lines().value(0), QStringLiteral("help Title value  page 0 part 0 record 0 index -1 section DocHead"));
}

TEST_F(TZelDocHelpTest, TypingWhatNothingMatchesClosesThePopup)
{
    w->records({"Over"});
    TZelHelpForm *form = Open();
    ASSERT_NE(form, nullptr);
    // The typed letter stays in the editor even though no entry matches it. The popup closes
    // instead of holding the input back.
    Type(form, QStringLiteral("ж"));
    EXPECT_EQ(form->VisibleCount(), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(w->doc->Editor()->PlainText(), QStringLiteral("ж"));
}

TEST_F(TZelDocHelpTest, RequestKeptPastThePopupAnswersEmpty)
{
    w->records({"Op", "Over"});
    ASSERT_NE(Open(1), nullptr);
    EXPECT_EQ(Lines().value(0), QStringLiteral("help Wide value  page 0 part 1 record 1 index 1 section Over"));
    w->doc->EditField(nullptr); // the editor goes, and the popup with it
    // The popup is removed through pending events, so they have to be processed before its absence
    // can be checked.
    TZelDocWindow::settle();
    EXPECT_EQ(TZelDocFieldHelp::Of(w->doc)->HelpForm(), nullptr);
    // Gives the library kept views besides the kept help request, since ActUseKept reports on both
    // in one row.
    Run("ActKeep");
    // The row is cut at " help " to compare only what the request answers. It still knows the
    // field name and its document, but no record any more, so the index is -1. After the window is
    // dropped, the document is missing too.
    EXPECT_EQ(Run("ActUseKept").mid(keptLines).value(0).section(QStringLiteral(" help "), 1),
              QStringLiteral("Wide value  doc yes index -1"));
    w.reset();
    EXPECT_EQ(Run("ActUseKept").mid(keptLines).value(0).section(QStringLiteral(" help "), 1),
              QStringLiteral("Wide value  doc no index -1"));
}

TEST_F(TZelDocHelpTest, AFailingHandlerStillEndsTheBatchAndOpensNothing)
{
    w->records({"Over"});
    TZelDocFieldHelp *help = TZelDocFieldHelp::Of(w->doc);
    // This pointer turns null if the popup is deleted, so the later ASSERT_TRUE tells both that
    // the handler ran with a popup in place and that the popup still exists.
    QPointer<TZelHelpForm> seen;
    help->OnFieldHelpData = [&](TZelDoc *, IZelDocHelpData *data) {
        seen = help->HelpForm();
        TArg v(QStringLiteral("a")), t(QStringLiteral("Сталь"));
        data->AddItem(&v, &t);
        // Opened and deliberately not closed before the throw. The count of 0 checked below shows
        // that the host closed this batch after the failure.
        ZelDocInterface(w->doc)->BeginUpdate();
        throw TZelException(QStringLiteral("Справочник недоступен"));
    };
    w->doc->EditField(w->field(0, "Wide"));
    w->key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->isVisible());
    // The popup refreshed at the end of its batch although the handler threw.
    EXPECT_EQ(seen->VisibleCount(), 1);
    EXPECT_EQ(w->doc->UpdateCount(), 0);
    // The exception does not leave the key press. Its text reaches the user in one message box.
    ASSERT_EQ(w->ui->boxes.size(), 1);
    EXPECT_EQ(w->ui->boxes.at(0).text, QStringLiteral("Справочник недоступен"));
}

} // namespace
