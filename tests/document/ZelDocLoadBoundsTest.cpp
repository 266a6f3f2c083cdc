// What a load accepts: files that would make more than a load may hold are refused with
// "Invalid document format!" and leave the document as it was; a real document of 2,000 pages
// loads whole.
#include "document/ZelDoc.h"
#include "document/ZelDocClipboard.h"
#include "document/ZelZipContainer.h"
#include "foundation/ZelException.h"

#include "ZelDocFixture.h"
#include "ZelDocModelText.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString invalidFormat = QStringLiteral("Invalid document format!");

QByteArray blankElement(const TZelBlank &blank)
{
    pugi::xml_document xml;
    blank.WriteXml(xml, pugi::xml_node());
    return ZelXmlToBytes(xml);
}

QByteArray documentXml(const TZelBlank &blank, const QByteArray &pages)
{
    return "\xEF\xBB\xBF<Document>" + blankElement(blank) + "<Pages>" + pages + "</Pages></Document>";
}

QByteArray repeated(const QByteArray &unit, qint64 count)
{
    QByteArray text;
    text.reserve(qsizetype(unit.size() * count));
    for (qint64 i = 0; i < count; ++i)
        text += unit;
    return text;
}

// One page whose body holds the records given.
QByteArray bodyPage(const QByteArray &records)
{
    return "<Page><Sections><Section ID=\"1\"><Records>" + records + "</Records></Section></Sections></Page>";
}

QByteArray headRecords(const char *section, int count)
{
    QByteArray records;
    for (int i = 0; i < count; ++i)
        records += QByteArray("<Record Name=\"") + section + "\" GroupIndex=\"" + QByteArray::number(i) + "\"/>";
    return records;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A document with content of its own, to see that a refused load leaves it as it was.
void fillDocument(TZelDocCore &doc, const TZelBlank &blank)
{
    doc.AssignBlank(&blank);
    TZelDocUpdateScope batch(doc);
    doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Заголовок"));
    for (int i = 0; i < 3; ++i) {
        doc.AddRecord(QStringLiteral("Op"));
        doc.ReflowField(doc.FindField(doc.Records().last(), QStringLiteral("Text")), QStringLiteral("строка %1").arg(i));
    }
}

QString refusalOf(const std::function<void()> &load)
{
    return DocRefusalOf(load);
}

// A blank of one header and one list section "Op" whose records hold fieldsPerRecord fields.
void wideBlank(TZelBlank &blank, int fieldsPerRecord)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("WIDE"));
    AddDocField(AddDocSection(blank, QStringLiteral("Head"), smDocHeader, 1000), QStringLiteral("Title"), 5000, fsString);
    TZelSectionItem *op = AddDocSection(blank, QStringLiteral("Op"), smPageBodyList, 100);
    AddDocField(op, QStringLiteral("Text"), 5000, fsList, 100);
    for (int i = 1; i < fieldsPerRecord; ++i)
        AddDocField(op, QStringLiteral("F%1").arg(i), 10, fsString, 100)->SetLeft(5000);
}

} // namespace

// Each shape makes far more than it yields or than a load may make; each is refused before the
// document changes, from a plain XML file and from a container alike.
TEST(ZelDocLoadBounds, FilesBeyondTheBoundsAreRefusedAndChangeNothing)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    TZelBlank wide;
    wideBlank(wide, 5000);
    struct Case
    {
        const char *What;
        std::function<QByteArray()> Make;
    };
    const Case cases[] = {
        {"more elements than a load holds",
         [&] { return documentXml(blank, repeated("<Page/>", TZelXmlBudget::MinBytes / 64 + 1)); }},
        {"more pages than a document has", [&] { return documentXml(blank, repeated("<Page/>", TZelDocLimits::MaxPages + 1)); }},
        {"more records than a document has",
         [&] { return documentXml(blank, bodyPage(headRecords("Op", int(TZelDocLimits::MaxRecords)))); }},
        {"more fields than a document has",
         [&] { return documentXml(wide, bodyPage(headRecords("Op", int(TZelDocLimits::MaxFields / 5000) + 1))); }},
        {"a blank of more fields than a blank has", [&] {
             TZelBlank big;
             wideBlank(big, TZelBlank::MaxFields + 1);
             return documentXml(big, QByteArray());
         }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray xml = c.Make();
        const QString plain = dir.filePath(QStringLiteral("D.xml"));
        writeFile(plain, xml);
        const QString zipped = dir.filePath(QStringLiteral("Z.zip"));
        writeFile(zipped, ZelZipToBytes({{QStringLiteral("Z.xml"), xml}}));
        for (const QString &file : {plain, zipped}) {
            TZelDocCore doc;
            fillDocument(doc, blank);
            const QStringList before = ZelDocModel::documentText(doc);
            EXPECT_EQ(refusalOf([&] { doc.LoadFromFile(file); }), invalidFormat) << file.toStdString();
            EXPECT_EQ(ZelDocModel::firstDifference(before, ZelDocModel::documentText(doc)), QString());
        }
    }
}

// The continuation records of flowing text are only known by wrapping it: a text that would
// wrap into more records than a load may make stops the load, which leaves the document empty.
TEST(ZelDocLoadBounds, TextThatWrapsIntoTooManyRecordsStopsTheLoad)
{
    TZelDocTestEnv env;
    TZelBlank wide;
    wideBlank(wide, 1);
    const int lines = int(TZelDocLimits::MaxRecords) + 1;
    const QByteArray xml = documentXml(wide, bodyPage("<Record Name=\"Op\" GroupIndex=\"0\"><Fields><Field Name=\"Text\">"
                                                      "<Lines>" + repeated("<Line Value=\"a\" UseCF=\"1\"/>", lines)
                                                      + "</Lines></Field></Fields></Record>"));
    pugi::xml_document parsed;
    ASSERT_TRUE(ZelParseXml(parsed, xml));
    TZelDocCore doc;
    fillDocument(doc, wide);
    EXPECT_EQ(refusalOf([&] { doc.LoadFromXml(parsed, pugi::xml_node()); }), invalidFormat);
    EXPECT_TRUE(doc.Pages().isEmpty());
    EXPECT_TRUE(doc.Records().isEmpty());
    EXPECT_FALSE(doc.Modified());

    // Fewer lines load: the bound is on what is made, not on the shape.
    const QByteArray fewer = documentXml(wide, bodyPage("<Record Name=\"Op\" GroupIndex=\"0\"><Fields><Field Name=\"Text\">"
                                                       "<Lines>" + repeated("<Line Value=\"a\" UseCF=\"1\"/>", 1000)
                                                       + "</Lines></Field></Fields></Record>"));
    ASSERT_TRUE(ZelParseXml(parsed, fewer));
    doc.LoadFromXml(parsed, pugi::xml_node());
    ASSERT_EQ(doc.Records().size(), 1);
    EXPECT_EQ(doc.FieldText(doc.Records().front()->Fields[0]).count(QStringLiteral("\r\n")), 1000);
}

// A document of 2,000 pages of dense tables, saved as the data layer saves it, loads whole.
TEST(ZelDocLoadBounds, RealDocumentOfTwoThousandPagesLoads)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    {
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("TABLE"));
        TZelSectionItem *head = AddDocSection(blank, QStringLiteral("Head"), smDocHeader, 1000);
        TZelSectionItem *foot = AddDocSection(blank, QStringLiteral("Foot"), smPageFooter, 1000);
        for (int i = 0; i < 40; ++i) {
            AddDocField(head, QStringLiteral("H%1").arg(i), 500, fsString)->SetLeft(500 * i);
            AddDocField(foot, QStringLiteral("F%1").arg(i), 500, fsString)->SetLeft(500 * i);
        }
        // 22 rows of 20 columns fill a page.
        TZelSectionItem *row = AddDocSection(blank, QStringLiteral("Row"), smPageBodyFixed, 1300);
        for (int i = 0; i < 20; ++i)
            AddDocField(row, QStringLiteral("C%1").arg(i), 1000, fsString, 1300)->SetLeft(1000 * i);
    }
    TZelDocCore source;
    source.AssignBlank(&blank);
    {
        TZelDocUpdateScope batch(source);
        TZelHistoryLock lock(source.History());
        for (int r = 0; r < 44000; ++r) {
            source.AddRecord(QStringLiteral("Row"));
            TZelVirtualRecord *record = source.Records().last();
            for (int c = 0; c < 20; ++c)
                source.ReflowField(record->Fields[c], QString::number(r * 20 + c));
        }
    }
    ASSERT_GE(source.Pages().size(), 2000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Table.zip"));
    source.SaveToFile(file, 200);
    TZelDocCore loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.Pages().size(), source.Pages().size());
    EXPECT_EQ(loaded.Records().size(), 44000);
    EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::documentText(source), ZelDocModel::documentText(loaded)),
              QString());
}

// Only the elements of the format make fields: comments, texts and other elements make none.
TEST(ZelDocLoadBounds, OnlyFieldElementsOfABlankMakeFields)
{
    TZelBlank blank;
    blank.LoadFromXml("<Blank><Sections><Section><Fields><Field><Name Value=\"A\"/></Field><!-- note -->text"
                      "<Other/><Field><Name Value=\"B\"/></Field>" + repeated("<!-- x -->", 10000)
                      + "</Fields></Section></Sections></Blank>");
    ASSERT_EQ(blank.Sections().Count(), 1);
    const TZelFields &fields = blank.Sections().Items(0)->Fields();
    ASSERT_EQ(fields.Count(), 2);
    EXPECT_EQ(fields.Items(0)->Name(), "A");
    EXPECT_EQ(fields.Items(1)->Name(), "B");
}

// A blank of more sections or fields than a blank has is refused and the blank stays as it was;
// one at the bound loads.
TEST(ZelDocLoadBounds, BlankBeyondItsBoundsIsRefused)
{
    auto blankOf = [](int sections, int fields) {
        QByteArray xml = "<Blank><Sections>";
        for (int s = 0; s < sections; ++s) {
            xml += "<Section><Properties><Name Value=\"S" + QByteArray::number(s) + "\"/></Properties><Fields>";
            if (s == 0)
                for (int f = 0; f < fields; ++f)
                    xml += "<Field><Name Value=\"F" + QByteArray::number(f) + "\"/></Field>";
            xml += "</Fields></Section>";
        }
        return xml + "</Sections></Blank>";
    };
    struct Case
    {
        int Sections;
        int Fields;
        bool Refused;
    };
    for (const Case &c : {Case{TZelBlank::MaxSections + 1, 0, true}, Case{1, TZelBlank::MaxFields + 1, true},
                          Case{TZelBlank::MaxSections, TZelBlank::MaxFields, false}}) {
        SCOPED_TRACE(testing::Message() << c.Sections << " sections, " << c.Fields << " fields");
        TZelBlank blank;
        blank.SetID(QStringLiteral("KEPT"));
        const QString outcome = refusalOf([&] { blank.LoadFromXml(blankOf(c.Sections, c.Fields)); });
        if (c.Refused) {
            EXPECT_EQ(outcome, QStringLiteral("Invalid blank format!"));
            EXPECT_EQ(blank.ID(), "KEPT");
            EXPECT_EQ(blank.Sections().Count(), 0);
        } else {
            EXPECT_EQ(outcome, QStringLiteral("loaded"));
            EXPECT_EQ(blank.Sections().Count(), c.Sections);
            EXPECT_EQ(blank.Sections().Items(0)->Fields().Count(), c.Fields);
        }
    }
    // A text beyond what a load parses is refused unparsed.
    TZelBlank blank;
    EXPECT_EQ(refusalOf([&] { blank.LoadFromXml("<Blank>" + repeated("<x/>", TZelXmlBudget::MinBytes / 64 + 1) + "</Blank>"); }),
              QStringLiteral("Invalid blank format!"));
}

// A payload of the document's own clipboard format is bounded as a file is: a paste beyond the
// bounds is refused and the document keeps what it had.
TEST(ZelDocLoadBounds, ClipboardPayloadBeyondTheBoundsIsRefused)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    const QByteArray document = documentXml(blank, repeated("<Page/>", TZelDocLimits::MaxPages + 1)).mid(3);
    for (const QByteArray &payload :
         {"<CF_ZELDOC><Type Value=\"1\"/><Data>" + document + "</Data></CF_ZELDOC>",
          "<CF_ZELDOC><Type Value=\"5\"/><Data>" + document + "</Data></CF_ZELDOC>",
          "<CF_ZELDOC><Type Value=\"7\"/><Data><Sketch><Data Filename=\"" + repeated("x", ZelMaxXmlTextBytes + 1)
              + "\">AAAA</Data></Sketch></Data></CF_ZELDOC>"}) {
        TZelDoc doc;
        doc.ReadOnly = false;
        fillDocument(doc, blank);
        doc.SelectedRecords = {doc.Records().first()};
        const QStringList before = ZelDocModel::documentText(doc);
        auto *mime = new QMimeData;
        mime->setData(ZelDocClipboardMimeType(), payload);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(refusalOf([&] { doc.PasteFromClipboard(); }), invalidFormat);
        EXPECT_EQ(ZelDocModel::firstDifference(before, ZelDocModel::documentText(doc)), QString());
        QGuiApplication::clipboard()->clear();
    }
    // A blank whose formula is longer than a formula may be is refused as a blank file is.
    TZelBlank longFormula;
    longFormula.Assign(blank);
    QByteArray blankText = blankElement(longFormula);
    const QByteArray at = "<Formula Value=\"";
    blankText.insert(blankText.indexOf(at) + at.size(), repeated("x", TZelBlank::MaxFormulaBytes + 1));
    TZelDoc doc;
    doc.ReadOnly = false;
    fillDocument(doc, blank);
    const QStringList before = ZelDocModel::documentText(doc);
    auto *mime = new QMimeData;
    mime->setData(ZelDocClipboardMimeType(), "<CF_ZELDOC><Type Value=\"2\"/><Data>" + blankText + "</Data></CF_ZELDOC>");
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(refusalOf([&] { doc.PasteFromClipboard(); }), QStringLiteral("Invalid blank format!"));
    EXPECT_EQ(ZelDocModel::firstDifference(before, ZelDocModel::documentText(doc)), QString());
    EXPECT_EQ(doc.Blank().ID(), blank.ID());
    QGuiApplication::clipboard()->clear();
}

namespace {

// A record element of section with one field holding the lines given.
QByteArray recordOf(const char *section, int group, const char *field, const QByteArray &lines,
                    const QByteArray &fieldAttrs = QByteArray())
{
    return QByteArray("<Record Name=\"") + section + "\" GroupIndex=\"" + QByteArray::number(group)
           + "\"><Fields><Field Name=\"" + field + "\"" + fieldAttrs + "><Lines>" + lines
           + "</Lines></Field></Fields></Record>";
}

QByteArray lineOf(const QByteArray &value, bool cf = false)
{
    return "<Line Value=\"" + value + "\" UseCF=\"" + (cf ? "1" : "0") + "\"/>";
}

// Words of text, bytes long.
QByteArray words(qint64 bytes)
{
    return repeated("word ", bytes / 5 + 1).left(qsizetype(bytes));
}

// A page whose top part holds the document header's one record.
QByteArray headerPage(const QByteArray &record)
{
    return "<Page><Sections><Section ID=\"0\"><Records>" + record + "</Records></Section></Sections></Page>";
}

// The container the program writes, "C", whose one page file holds the pages given.
QByteArray containerOf(const TZelBlank &blank, const QByteArray &pages)
{
    const QByteArray description = "\xEF\xBB\xBF<Container><Properties><PageLimit Value=\"200\"/></Properties><Files>"
                                   "<File ID=\"C_0000.xml\" Type=\"Blank\"/><File ID=\"C_0001.xml\" Type=\"Pages\"/>"
                                   "</Files></Container>";
    return ZelZipToBytes({{QStringLiteral("C.xml"), description},
                          {QStringLiteral("C_0000.xml"), documentXml(blank, QByteArray()).replace("<Pages></Pages>", "")},
                          {QStringLiteral("C_0001.xml"), "\xEF\xBB\xBF<Document><Pages>" + pages + "</Pages></Document>"}});
}

} // namespace

// A record element or a blank holding one value beyond what a value may hold is refused before
// any of it is wrapped: from a container, a plain file and the clipboard alike, the document
// keeps what it had.
TEST(ZelDocLoadBounds, TextsBeyondTheBoundsAreRefusedAndChangeNothing)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    const qint64 max = ZelMaxXmlTextBytes;
    struct Case
    {
        const char *What;
        std::function<QByteArray()> Pages;
        std::function<void(TZelBlank &)> Blank;
    };
    const Case cases[] = {
        {"one line of a list field", [&] { return bodyPage(recordOf("Op", 0, "Text", lineOf(words(max + 1)))); }, {}},
        {"one line of a header field",
         [&] { return headerPage(recordOf("DocHead", 0, "Title", lineOf(words(max + 1)))); }, {}},
        {"the lines of one field together",
         [&] { return bodyPage(recordOf("Op", 0, "Text", repeated(lineOf(words(1022), true), max / 1024 + 1))); }, {}},
        {"a font name", [&] { return bodyPage(recordOf("Op", 0, "Text", lineOf("a"), " FontName=\"" + words(max + 1) + "\"")); },
         {}},
        {"a record's section name", [&] { return bodyPage(headRecords(words(max + 1).constData(), 1)); }, {}},
        {"a blank field's text", [&] { return QByteArray(); },
         [&](TZelBlank &b) { b.Sections().FindBodyByName(QStringLiteral("Op"))->Fields().Items(1)->SetLines({words(max + 1)}); }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TZelBlank own;
        own.Assign(blank);
        if (c.Blank)
            c.Blank(own);
        const QByteArray pages = c.Pages();
        const QString zipped = dir.filePath(QStringLiteral("C.zip"));
        writeFile(zipped, containerOf(own, pages));
        const QString plain = dir.filePath(QStringLiteral("D.xml"));
        writeFile(plain, documentXml(own, pages));
        const QByteArray payload = "<CF_ZELDOC><Type Value=\"1\"/><Data>" + documentXml(own, pages).mid(3)
                                   + "</Data></CF_ZELDOC>";
        for (const QString &file : {zipped, plain, QString()}) {
            TZelDoc doc;
            doc.ReadOnly = false;
            fillDocument(doc, blank);
            const QStringList before = ZelDocModel::documentText(doc);
            if (file.isEmpty()) {
                auto *mime = new QMimeData;
                mime->setData(ZelDocClipboardMimeType(), payload);
                QGuiApplication::clipboard()->setMimeData(mime);
                EXPECT_EQ(refusalOf([&] { doc.PasteFromClipboard(); }), invalidFormat) << "pasted";
                QGuiApplication::clipboard()->clear();
            } else {
                EXPECT_EQ(refusalOf([&] { doc.LoadFromFile(file); }), invalidFormat) << file.toStdString();
            }
            EXPECT_EQ(ZelDocModel::firstDifference(before, ZelDocModel::documentText(doc)), QString());
        }
    }
}

// A list text joined over its continuations, and the texts of a load together, are only known
// while reading: beyond the bounds the load stops there, before the text is wrapped, and leaves
// the document empty.
TEST(ZelDocLoadBounds, TextsJoinedBeyondTheBoundsStopTheLoad)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    const qint64 max = ZelMaxXmlTextBytes;
    struct Case
    {
        const char *What;
        std::function<QByteArray()> Pages;
    };
    const Case cases[] = {
        {"a list text over its continuation",
         [&] {
             return bodyPage(recordOf("Op", 0, "Text", lineOf(words(max / 2 + 1)))
                             + recordOf("Op", 0, "Text", lineOf(words(max / 2 + 1))));
         }},
        {"the texts of all records, each within its own bound",
         [&] {
             // Header fields, which make no continuation records.
             QByteArray pages = headerPage(recordOf("DocHead", 0, "Title", lineOf(words(max - 2))));
             for (int i = 1; i <= TZelDocLimits::MaxTextBytes / max; ++i)
                 pages += headerPage(recordOf("PageHead", 0, "Sheet", lineOf(words(max - 2))));
             return pages;
         }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString zipped = dir.filePath(QStringLiteral("C.zip"));
        writeFile(zipped, containerOf(blank, c.Pages()));
        TZelDocCore doc;
        fillDocument(doc, blank);
        EXPECT_EQ(refusalOf([&] { doc.LoadFromFile(zipped); }), invalidFormat);
        EXPECT_TRUE(doc.Pages().isEmpty());
        EXPECT_TRUE(doc.Records().isEmpty());
        EXPECT_FALSE(doc.Modified());
    }
}

// A text at the bound loads whole, in a header field and in a list field.
TEST(ZelDocLoadBounds, TextAtTheBoundLoads)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    const QByteArray text = words(ZelMaxXmlTextBytes - 2);
    const QByteArray pages = headerPage(recordOf("DocHead", 0, "Title", lineOf(text, true)))
                             .replace("</Sections>", "<Section ID=\"1\"><Records>"
                                                         + recordOf("Op", 0, "Text", lineOf(text, true))
                                                         + "</Records></Section></Sections>");
    QTemporaryDir dir;
    const QString zipped = dir.filePath(QStringLiteral("C.zip"));
    writeFile(zipped, containerOf(blank, pages));
    TZelDocCore doc;
    doc.LoadFromFile(zipped);
    ASSERT_FALSE(doc.Pages().isEmpty());
    const QString expected = QString::fromLatin1(text) + QStringLiteral("\r\n");
    EXPECT_EQ(doc.FieldText(doc.Pages().front()->Parts[0].front()->Fields[0]), expected);
    ASSERT_EQ(doc.Records().size(), 1);
    EXPECT_EQ(doc.FieldText(doc.FindField(doc.Records().front(), QStringLiteral("Text"))), expected);
}

// A blank value beyond what a value may hold, a formula beyond its own bound and formulas beyond
// theirs together are refused before the blank is read; it stays as it was.
TEST(ZelDocLoadBounds, BlankValuesBeyondTheBoundsAreRefused)
{
    const qint64 max = ZelMaxXmlTextBytes;
    auto fieldOf = [](const QByteArray &children) {
        return "<Blank><Properties><ID Value=\"NEW\"/></Properties><Sections><Section><Properties><Name Value=\"S\"/>"
               "</Properties><Fields><Field>" + children + "</Field></Fields></Section></Sections></Blank>";
    };
    auto formulas = [&](qint64 bytes, int count) {
        QByteArray fields;
        const QByteArray formula = "<Formula Value=\"SUM(" + repeated("&quot;1&quot;;", (bytes - 5) / 4) + ")\"/>";
        for (int i = 0; i < count; ++i)
            fields += "<Field><Name Value=\"F" + QByteArray::number(i) + "\"/>" + formula + "</Field>";
        return "<Blank><Sections><Section><Properties><Name Value=\"S\"/></Properties><Fields>" + fields
               + "</Fields></Section></Sections></Blank>";
    };
    struct Case
    {
        const char *What;
        QByteArray Xml;
    };
    const Case cases[] = {
        {"a field's text", fieldOf("<Text Value=\"" + words(max + 1) + "\"/>")},
        {"a field's hint", fieldOf("<Hint Value=\"" + words(max + 1) + "\"/>")},
        {"an integer", fieldOf("<Color Value=\"" + repeated("1", max + 1) + "\"/>")},
        {"an attribute nobody reads", fieldOf("<Rect Other=\"" + words(max + 1) + "\"/>")},
        {"one formula", fieldOf("<Formula Value=\"&quot;" + words(TZelBlank::MaxFormulaBytes) + "&quot;\"/>")},
        {"all formulas", formulas(TZelBlank::MaxFormulaBytes / 2, int(TZelBlank::MaxFormulasBytes * 2 / TZelBlank::MaxFormulaBytes) + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TZelBlank blank;
        blank.SetID(QStringLiteral("KEPT"));
        EXPECT_EQ(refusalOf([&] { blank.LoadFromXml(c.Xml); }), QStringLiteral("Invalid blank format!"));
        EXPECT_EQ(blank.ID(), "KEPT");
        EXPECT_EQ(blank.Sections().Count(), 0);
    }
    // Formulas at their bounds load.
    TZelBlank blank;
    blank.LoadFromXml(formulas(TZelBlank::MaxFormulaBytes / 2, int(TZelBlank::MaxFormulasBytes * 2 / TZelBlank::MaxFormulaBytes)));
    ASSERT_EQ(blank.Sections().Count(), 1);
    ASSERT_GT(blank.Sections().Items(0)->Fields().Count(), 0);
    EXPECT_TRUE(blank.Sections().Items(0)->Fields().Items(0)->ParsedFormula());
}

// What a small archive may hold when parsed is bounded by its size: shapes whose text inflates
// into a tree far beyond a real document's are refused before anything of them is read.
TEST(ZelDocLoadBounds, TreesBeyondWhatASmallArchiveHoldsAreRefused)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    const qint64 nodes = TZelXmlBudget::MinBytes / 64 + 1;
    struct Case
    {
        const char *What;
        std::function<QByteArray()> Pages;
    };
    const Case cases[] = {
        {"attributes of one element", [&] { return "<Page" + repeated(" a=\"\"", TZelXmlBudget::MinBytes / 40 + 1) + "/>"; }},
        {"nested elements", [&] { return "<Page>" + repeated("<a>", nodes) + repeated("</a>", nodes) + "</Page>"; }},
        {"text nodes", [&] { return "<Page>" + repeated("x<!---->", nodes / 2 + 1) + "</Page>"; }},
        {"empty pages", [&] { return repeated("<Page/>", nodes); }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString zipped = dir.filePath(QStringLiteral("C.zip"));
        writeFile(zipped, containerOf(blank, c.Pages()));
        ASSERT_LT(QFileInfo(zipped).size(), TZelXmlBudget::MinBytes / TZelXmlBudget::BytesPerStoredByte);
        TZelDocCore doc;
        fillDocument(doc, blank);
        const QStringList before = ZelDocModel::documentText(doc);
        EXPECT_EQ(refusalOf([&] { doc.LoadFromFile(zipped); }), invalidFormat);
        EXPECT_EQ(ZelDocModel::firstDifference(before, ZelDocModel::documentText(doc)), QString());
    }
}

// Page files after the first are parsed a few pages at a time when they have the plain form a
// save writes, and whole when they have any other: either way a list text that runs over page
// files and over those parts loads as saved, and a later page file damaged at its end stops the
// load and leaves the document empty.
TEST(ZelDocLoadBounds, LaterPageFilesLoadAsSavedInEveryForm)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    TZelDocCore source;
    source.AssignBlank(&blank);
    {
        TZelDocUpdateScope batch(source);
        TZelHistoryLock lock(source.History());
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("строка %1 ").arg(i);
        for (int r = 0; r < 120; ++r) {
            source.AddRecord(QStringLiteral("Op"));
            source.ReflowField(source.FindField(source.Records().last(), QStringLiteral("Text")),
                               r % 40 == 0 ? text : QStringLiteral("операция %1").arg(r));
        }
    }
    const QList<TZelZipEntry> entries = source.ContainerEntries(QStringLiteral("Doc"), 30);
    ASSERT_GE(entries.size(), 5);
    struct Case
    {
        const char *Name;
        std::function<void(QByteArray &)> Change;
        bool Loads;
    };
    const Case cases[] = {
        {"as saved", [](QByteArray &) {}, true},
        {"a comment between pages", [](QByteArray &xml) { xml.replace("</Page>", "</Page><!-- x -->"); }, true},
        {"single quotes", [](QByteArray &xml) { xml.replace("GroupIndex=\"1\"", "GroupIndex='1'"); }, true},
        {"no declaration", [](QByteArray &xml) { xml.replace("<?xml version=\"1.0\" encoding=\"utf-8\"?>", ""); }, true},
        {"cut at its end", [](QByteArray &xml) { xml.chop(20); }, false},
        {"an end tag that does not match",
         [](QByteArray &xml) { xml.replace(xml.lastIndexOf("</Page>"), 7, "</Pagx>"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TZelZipEntry> changed = entries;
        // The third entry is the second page file: the description, the blank, then the pages.
        c.Change(changed[3].Data);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Doc.zip"));
        writeFile(file, ZelZipToBytes(changed));
        TZelDocCore loaded;
        const QString refusal = refusalOf([&] { loaded.LoadFromFile(file); });
        if (c.Loads) {
            EXPECT_EQ(refusal, QStringLiteral("loaded"));
            EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::documentText(source),
                                                   ZelDocModel::documentText(loaded)),
                      QString());
        } else {
            // The parse's own refusal, as for a damaged file before.
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("Invalid XML"))) << refusal.toStdString();
            EXPECT_TRUE(loaded.Records().isEmpty());
        }
    }
}
