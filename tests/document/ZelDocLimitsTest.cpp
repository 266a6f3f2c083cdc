// The limits of a document hold wherever it grows: an edit that would pass one is refused with
// the user's message and leaves the document and its history as they were, a save past one
// writes nothing, and every document within them, of the densest kinds, loads back as saved.
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelDocCore.h"
#include "document/ZelDocHistory.h"
#include "document/ZelDocIntf.h"
#include "foundation/ZelException.h"
#include "tests/support/ZelDocTableFill.h"

#include "ZelDocFixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>

namespace {

QString refusalOf(const std::function<void()> &edit)
{
    return DocRefusalOf(edit);
}

// What refusalOf gives for a step that raised nothing.
const QString noRefusal = QStringLiteral("loaded");

const QString tooManyRecords = QStringLiteral("Документ слишком велик: в нём может быть не больше 250 000 записей!");
const QString tooManyPages = QStringLiteral("Документ слишком велик: в нём может быть не больше 20 000 страниц!");
const QString fieldTooLong = QStringLiteral("Документ слишком велик: текст одного поля может занимать не больше 1 МБ!");
const QString recordTooLong = QStringLiteral("Документ слишком велик: тексты одной записи могут занимать не больше 1 МБ!");
const QString textTooLong = QStringLiteral("Документ слишком велик: тексты его полей могут занимать не больше 128 МБ!");
const QString picturesTooLarge = QStringLiteral("Документ слишком велик: его рисунки могут занимать не больше 128 МБ!");

// What an edit may change, cheap to compare on a large document: its size, its history and
// a digest of its content.
struct TState
{
    TZelDocSize Size;
    int Steps = 0;
    int Current = 0;
    size_t Digest = 0;
    friend bool operator==(const TState &a, const TState &b)
    {
        return a.Size.Pages == b.Size.Pages && a.Size.Records == b.Size.Records && a.Size.Fields == b.Size.Fields
               && a.Size.TextBytes == b.Size.TextBytes && a.Size.PictureBytes == b.Size.PictureBytes
               && a.Steps == b.Steps && a.Current == b.Current && a.Digest == b.Digest;
    }
};

// The first difference of the content of two documents: pages, records, fields, lines, pictures
// and sketches; "" when they hold the same.
QString contentDifference(const TZelDocCore &a, const TZelDocCore &b)
{
    if (a.Pages().size() != b.Pages().size())
        return QStringLiteral("pages %1 against %2").arg(a.Pages().size()).arg(b.Pages().size());
    if (a.Records().size() != b.Records().size())
        return QStringLiteral("records %1 against %2").arg(a.Records().size()).arg(b.Records().size());
    auto picture = [](const TZelVirtualData *p) { return p ? p->FileName + QString::number(qHash(p->Data)) : QString(); };
    for (int p = 0; p < a.Pages().size(); ++p)
        for (int part = 0; part < 3; ++part) {
            const QList<TZelVirtualRecord *> &ra = a.Pages()[p]->Parts[part];
            const QList<TZelVirtualRecord *> &rb = b.Pages()[p]->Parts[part];
            const QString where = QStringLiteral("page %1 part %2").arg(p).arg(part);
            if (ra.size() != rb.size())
                return where + QStringLiteral(": %1 records against %2").arg(ra.size()).arg(rb.size());
            for (int r = 0; r < ra.size(); ++r) {
                if (ra[r]->Fields.size() != rb[r]->Fields.size() || ra[r]->Sketches.size() != rb[r]->Sketches.size())
                    return where + QStringLiteral(" record %1: fields or sketches differ").arg(r);
                for (int f = 0; f < ra[r]->Fields.size(); ++f) {
                    const TZelVirtualField *fa = ra[r]->Fields[f];
                    const TZelVirtualField *fb = rb[r]->Fields[f];
                    if (fa->Lines != fb->Lines || picture(fa->Picture.get()) != picture(fb->Picture.get()))
                        return where + QStringLiteral(" record %1 field %2 differs").arg(r).arg(f);
                }
                for (int s = 0; s < ra[r]->Sketches.size(); ++s)
                    if (picture(ra[r]->Sketches[s]->Picture.get()) != picture(rb[r]->Sketches[s]->Picture.get())
                        || TZelDocCore::SketchBounds(ra[r]->Sketches[s]) != TZelDocCore::SketchBounds(rb[r]->Sketches[s]))
                        return where + QStringLiteral(" record %1 sketch %2 differs").arg(r).arg(s);
            }
        }
    return {};
}

TState stateOf(TZelDocCore &doc)
{
    size_t digest = 0;
    for (const TZelVirtualPage *page : doc.Pages())
        for (const QList<TZelVirtualRecord *> &part : page->Parts)
            for (const TZelVirtualRecord *record : part)
                for (const TZelVirtualField *field : record->Fields)
                    for (const TZelVirtualLine &line : field->Lines)
                        digest = digest * 31 + qHash(line.Text) + (line.UseCF ? 1 : 0);
    return {doc.Size(), doc.History().StepCount(), doc.History().Current(), digest};
}

QString lines(qint64 count, const QString &line = QStringLiteral("a"))
{
    QString text;
    text.reserve(qsizetype(count * (line.size() + 2)));
    for (qint64 i = 0; i < count; ++i)
        text += line + QLatin1String("\r\n");
    return text;
}

// A document of FillDocBlank open for editing, with one "Op" record.
void openDocument(TZelDoc &doc, const TZelBlank &blank)
{
    doc.ReadOnly = false;
    doc.AssignBlank(&blank);
    doc.AddRecord(QStringLiteral("Op"));
    doc.History().Clear();
}

TZelVirtualField *textOf(TZelDocCore &doc, int record)
{
    return doc.FindField(doc.Records().at(record), QStringLiteral("Text"));
}

// Puts the records of the copy on the clipboard in the document's own format.
void copyRecords(TZelDoc &from)
{
    from.SelectedRecords = from.Records();
    from.CopyToClipboard(cmRecords);
}

} // namespace

// Each edit would pass a limit: it is refused with the limit's message, and the document, its
// size and its history are as before it (nothing half done, no step recorded).
TEST(ZelDocLimits, EditsPastALimitAreRefusedAndChangeNothing)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    struct Case
    {
        const char *What;
        std::function<void(TZelDoc &)> Setup;
        std::function<void(TZelDoc &)> Edit;
        QString Refusal;
    };
    const QString megabyte(qsizetype(TZelDocLimits::MaxValueBytes) / 2 + 1, QChar(0x0416));
    const Case cases[] = {
        {"a text that wraps into more records than a document has", [](TZelDoc &) {},
         [](TZelDoc &doc) { doc.ReflowField(textOf(doc, 0), lines(TZelDocLimits::MaxRecords)); }, tooManyRecords},
        {"a field's text beyond a megabyte", [](TZelDoc &) {},
         [&](TZelDoc &doc) { doc.ReflowField(doc.Records()[0]->Fields[0], megabyte); }, fieldTooLong},
        {"a record's texts beyond a megabyte together",
         [&](TZelDoc &doc) { doc.ReflowField(doc.Records()[0]->Fields[0], megabyte.left(megabyte.size() / 2)); },
         [&](TZelDoc &doc) { doc.ReflowField(textOf(doc, 0), megabyte.left(megabyte.size() / 2 + 2)); },
         recordTooLong},
        {"a fill of two fields whose second passes the text limit",
         [&](TZelDoc &doc) {
             // 127 records hold 1 MB less 2 bytes each: 2 MB are left.
             const QString full(qsizetype(TZelDocLimits::MaxValueBytes) / 2 - 1, QChar(0x0416));
             TZelDocUpdateScope batch(doc);
             for (int i = 1; i < 128; ++i) {
                 doc.AddRecord(QStringLiteral("Op"));
                 doc.ReflowField(doc.Records().last()->Fields[0], full);
             }
             doc.SelectedFields = {doc.Records()[0]->Fields[0], textOf(doc, 0)};
         },
         [&](TZelDoc &doc) { doc.SetSelectionText(QString(qsizetype(TZelDocLimits::MaxValueBytes) / 3, QChar(0x0416))); },
         textTooLong},
        {"a picture beyond the pictures' limit", [](TZelDoc &) {},
         [](TZelDoc &doc) {
             // A picture with more bytes after its image than the limit leaves room for.
             doc.SetFieldPicture(doc.Records()[0]->Fields[0], QStringLiteral("big.png"),
                                 PngBytes(2, 2) + QByteArray(qsizetype(TZelDocLimits::MaxPictureBytes), '\0'));
         },
         picturesTooLarge},
        {"a sketch's picture replaced by one beyond the pictures' limit",
         [](TZelDoc &doc) {
             doc.AddSketch(doc.Records()[0], 0, PngBytes(4, 4), QStringLiteral("s.png"), 0);
             doc.History().Clear();
         },
         [](TZelDoc &doc) {
             TZelVirtualSketch *sketch = doc.Sketches().front();
             doc.ReplaceSketchPicture(sketch, QStringLiteral("big.png"),
                                      PngBytes(2, 2) + QByteArray(qsizetype(TZelDocLimits::MaxPictureBytes), '\0'));
         },
         picturesTooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TZelDoc doc;
        openDocument(doc, blank);
        c.Setup(doc);
        const TState before = stateOf(doc);
        EXPECT_EQ(refusalOf([&] { c.Edit(doc); }), c.Refusal);
        EXPECT_TRUE(stateOf(doc) == before);
    }
}

// Records are added up to the record limit and the first one past it is refused, as an insert,
// as a paste of records and as a plug-in's call; the document keeps loading as saved.
TEST(ZelDocLimits, RecordsStopAtTheLimitAndTheDocumentLoadsAgain)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    TZelDoc doc;
    openDocument(doc, blank);
    // Near the limit by the continuations of one list text, then record by record.
    doc.ReflowField(textOf(doc, 0), lines(TZelDocLimits::MaxRecords * 9 / 10));
    const qint64 room = TZelDocLimits::MaxRecords - doc.Size().Records;
    doc.AddRecord(QStringLiteral("Op"));
    doc.ReflowField(textOf(doc, 1), lines(room * 25 / 27 - 40));
    QString refusal = noRefusal;
    for (int i = 0; i < 400 && refusal == noRefusal; ++i)
        refusal = refusalOf([&] { doc.AddRecord(QStringLiteral("Master")); });
    EXPECT_EQ(refusal, tooManyRecords);
    // Refused again, exactly, and nothing of it stays.
    const TState before = stateOf(doc);
    EXPECT_EQ(refusalOf([&] { doc.AddRecord(QStringLiteral("Master")); }), tooManyRecords);
    EXPECT_TRUE(stateOf(doc) == before);
    EXPECT_LE(doc.Size().Records, TZelDocLimits::MaxRecords);
    EXPECT_GT(doc.Size().Records, TZelDocLimits::MaxRecords - 60);

    // A plug-in's call fails with the refusal as its error.
    {
        IZelDoc *intf = ZelDocInterface(&doc);
        TZelVariant section = ZelVariantText(QStringLiteral("Master"));
        TZelVariant result{};
        EXPECT_NE(intf->AddRecord(&section, &result), ZEL_S_OK);
        EXPECT_EQ(ZelDocLastError(), tooManyRecords);
        ZelVariantClear(section);
        ZelVariantClear(result);
        EXPECT_TRUE(stateOf(doc) == before);
    }

    // A paste of two records is refused whole.
    {
        TZelDoc source;
        openDocument(source, blank);
        source.AddRecord(QStringLiteral("Op"));
        copyRecords(source);
    }
    doc.SelectedRecords = {doc.Records().last()};
    doc.OnInsertDialog = [](TZelDocCore *, TZelDocInsertPlan &plan, const QString &) {
        plan.CheckAll(true);
        return true;
    };
    EXPECT_EQ(refusalOf([&] { doc.PasteFromClipboard(); }), tooManyRecords);
    EXPECT_EQ(refusalOf([&] { doc.CheckLimits(); }), noRefusal);
    EXPECT_TRUE(stateOf(doc) == before);
    QGuiApplication::clipboard()->clear();

    // What was made within the limit is saved and loads back the same.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Records.zip"));
    doc.SaveToFile(file, 200);
    TZelDocCore loaded;
    EXPECT_EQ(refusalOf([&] { loaded.LoadFromFile(file); }), noRefusal);
    EXPECT_EQ(contentDifference(doc, loaded), QString());
}

// A document past a limit (here one the load takes, whose records paginate into more pages than
// a document has) is never written, and an edit that keeps it past is undone and refused.
TEST(ZelDocLimits, SaveAndEditPastThePageLimitAreRefused)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    {
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("TALL"));
        // Each record fills a page of its own.
        AddDocField(AddDocSection(blank, QStringLiteral("Tall"), smPageBodyFixed, 25000), QStringLiteral("A"), 1000,
                    fsString, 25000);
    }
    pugi::xml_document xml;
    pugi::xml_node document = xml.append_child("Document");
    blank.WriteXml(xml, document);
    pugi::xml_node records =
        document.append_child("Pages").append_child("Page").append_child("Sections").append_child("Section");
    records.append_attribute("ID") = 1;
    records = records.append_child("Records");
    for (int i = 0; i <= TZelDocLimits::MaxPages; ++i) {
        pugi::xml_node record = records.append_child("Record");
        record.append_attribute("Name") = "Tall";
        record.append_attribute("GroupIndex") = i;
    }
    TZelDoc doc;
    doc.ReadOnly = false;
    doc.LoadFromXml(xml, pugi::xml_node());
    ASSERT_GT(doc.Pages().size(), TZelDocLimits::MaxPages);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tall.zip"));
    EXPECT_EQ(refusalOf([&] { doc.SaveToFile(file, 200); }), tooManyPages);
    EXPECT_FALSE(QFile::exists(file));

    const TState before = stateOf(doc);
    EXPECT_EQ(refusalOf([&] { doc.AddRecord(QStringLiteral("Tall")); }), tooManyPages);
    EXPECT_TRUE(stateOf(doc) == before);
    EXPECT_FALSE(doc.History().CanUndo());

    // Back within the limit it saves.
    doc.DeleteRecord(0);
    doc.DeleteRecord(0);
    ASSERT_LE(doc.Pages().size(), TZelDocLimits::MaxPages);
    doc.SaveToFile(file, 200);
    EXPECT_TRUE(QFile::exists(file));
}

namespace {

// A table of columns fields in one fixed body section of rows 480 high (55 a page), with a
// header and a footer.
void tableBlank(TZelBlank &blank, int columns, TZelSectionMode mode = smPageBodyFixed)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("TABLE"));
    AddDocField(AddDocSection(blank, QStringLiteral("Head"), smDocHeader, 1000), QStringLiteral("Title"), 10000,
                fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 1000), QStringLiteral("Sign"), 10000,
                fsString);
    TZelSectionItem *row = AddDocSection(blank, QStringLiteral("Row"), mode, 480);
    const int width = 20000 / columns;
    for (int c = 0; c < columns; ++c)
        AddDocField(row, QStringLiteral("C%1").arg(c), width, mode == smPageBodyList ? fsList : fsString, 480)
            ->SetLeft(width * c);
}

struct TDenseKind
{
    const char *Name;
    // Makes the document as an editor makes it, record by record.
    std::function<void(TZelBlank &, TZelDocCore &)> Make;
};

const TDenseKind denseKinds[] = {
    {"WideTableOfShortValues",
     [](TZelBlank &blank, TZelDocCore &doc) {
         tableBlank(blank, 25);
         doc.AssignBlank(&blank);
         const QString values[] = {QStringLiteral("1"), QStringLiteral("шт"), QStringLiteral("12.5"),
                                   QStringLiteral("Сталь 45")};
         ZelFillTable(doc, 60000, [&](int r, int c) { return values[(r + c) % 4]; });
     }},
    {"WideTableOfFullCyrillicCells",
     [](TZelBlank &blank, TZelDocCore &doc) {
         tableBlank(blank, 25);
         doc.AssignBlank(&blank);
         const QString text = QStringLiteral("Труба стальная бесшовная 57х3,5 ГОСТ");
         ZelFillTable(doc, 28500, [&](int r, int c) { return text.left(30) + QString::number(r * 25 + c); });
     }},
    {"ListTextsWrappedUpToTheRecordLimit",
     [](TZelBlank &blank, TZelDocCore &doc) {
         tableBlank(blank, 1, smPageBodyList);
         doc.AssignBlank(&blank);
         // Each text wraps into some 8 continuations; records are added until the limit refuses.
         QString text;
         for (int w = 0; w < 120; ++w)
             text += QStringLiteral("операция%1 ").arg(w);
         // Outside a batch, as the user adds them: each is paginated and checked at once.
         TZelHistoryLock lock(doc.History());
         QString refusal;
         // Far more than the limit lets in (some 27,000).
         while (refusal.isEmpty() && doc.Records().size() < 40000) {
             refusal = refusalOf([&] {
                 doc.AddRecord(QStringLiteral("Row"));
                 doc.ReflowField(doc.Records().last()->Fields[0], text);
             });
             if (refusal == noRefusal)
                 refusal.clear();
         }
         EXPECT_EQ(refusal, tooManyRecords);
         // The last record, refused its text, stays empty: taken away, as the user would.
         doc.DeleteRecord(int(doc.Records().size()) - 1);
     }},
    {"SketchPerRecord",
     [](TZelBlank &blank, TZelDocCore &doc) {
         tableBlank(blank, 5);
         doc.AssignBlank(&blank);
         ZelFillTable(doc, 40000, [](int r, int c) { return QString::number(r * 5 + c); });
         TZelDocUpdateScope batch(doc);
         TZelHistoryLock lock(doc.History());
         for (int r = 0; r < doc.Records().size(); ++r)
             doc.AddSketch(doc.Records()[r], 100, PngBytes(4 + r % 7, 4, QColor(r % 255, 20, 30)),
                           QStringLiteral("s.png"), 0);
     }},
    {"PicturesInFieldsUpToThePictureLimit",
     [](TZelBlank &blank, TZelDocCore &doc) {
         tableBlank(blank, 4);
         doc.AssignBlank(&blank);
         ZelFillTable(doc, 600, [](int r, int c) { return QString::number(r * 4 + c); });
         TZelDocUpdateScope batch(doc);
         TZelHistoryLock lock(doc.History());
         // 2,040 pictures of 64 KB: 127.5 MB, and the next one refused.
         const QByteArray padding(64 * 1024 - 100, '\0');
         int pictures = 0;
         for (TZelVirtualRecord *record : doc.Records())
             for (TZelVirtualField *field : record->Fields)
                 if (pictures++ < 2040)
                     doc.SetFieldPicture(field, QStringLiteral("p.png"), PngBytes(2, 2, QColor(pictures % 255, 0, 0)) + padding);
         EXPECT_EQ(refusalOf([&] {
                       doc.SetFieldPicture(doc.Records().last()->Fields[3], QStringLiteral("p.png"),
                                           PngBytes(2, 2) + padding.repeated(12));
                   }),
                   picturesTooLarge);
     }},
};

class ZelDocDenseKinds : public testing::TestWithParam<TDenseKind>
{
};

} // namespace

// Each document of the densest kinds, at or near a limit, made as an editor makes it and saved
// as a revision is stored, loads again as it was saved.
TEST_P(ZelDocDenseKinds, LoadsAgainAsSaved)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore source;
    GetParam().Make(blank, source);
    EXPECT_EQ(refusalOf([&] { source.CheckLimits(); }), noRefusal);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Dense.zip"));
    source.SaveToFile(file, 200);
    TZelDocCore loaded;
    EXPECT_EQ(refusalOf([&] { loaded.LoadFromFile(file); }), noRefusal);
    EXPECT_EQ(contentDifference(source, loaded), QString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZelDocDenseKinds, testing::ValuesIn(denseKinds),
                         [](const testing::TestParamInfo<TDenseKind> &info) { return std::string(info.param.Name); });
