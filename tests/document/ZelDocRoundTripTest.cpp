// Round trips held against the model, not against the writer: what a document or a blank loads
// from what was saved of it must equal the model saved, property by property; and the writers'
// text is held against files written by hand.
#include "document/ZelDocClipboard.h"
#include "document/ZelZipContainer.h"

#include "ZelBlankFixture.h"
#include "ZelDocFixture.h"
#include "ZelDocModelText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A PNG of one pixel.
const QByteArray pixelPng("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

// The document blank with every page, section and field property away from its default; a text
// that begins with U+FEFF keeps it, as a character of the text.
void fillRichBlank(TZelBlank &blank)
{
    // The stock sections go in first because the loops below walk whatever sections and fields the
    // blank already holds, and the Note lookup after them needs its section to exist.
    FillDocBlank(blank, QStringLiteral("RICH"));
    TZelUpdateScope batch(blank);
    // Besides the leading U+FEFF, the caption holds an ampersand and angle brackets, which must be
    // escaped in XML; unescaped, the text would not parse back to the same caption.
    blank.SetCaption(QStringLiteral("\uFEFFКарта & <лист>"));
    blank.SetVersion(7);
    blank.SetFormat(pfCustom);
    blank.SetWidth(25000);
    blank.SetHeight(32000);
    blank.SetOrientation(poReversePortrait);
    blank.SetColor(0x00E0F0D0);
    blank.SetStyle(psLineSchool);
    blank.SetBackgroundMode(pbmTexture);
    blank.SetBackground(JpegBytes(4, 3, QColor(10, 200, 30)));
    blank.Padding().SetLeft(300);
    blank.Padding().SetTop(200);
    blank.Padding().SetRight(100);
    blank.Padding().SetBottom(400);
    // Captions, table indices and tops depend on the loop counters, so that two sections or fields
    // swapped on the way would differ from the model saved. Section 0 gets index 2, section 1 gets
    // 3.
    for (int s = 0; s < blank.Sections().Count(); ++s) {
        TZelSectionItem *section = blank.Sections().Items(s);
        section->SetCaption(QStringLiteral("Раздел %1").arg(s));
        section->SetFatIndex(s + 2);
        for (int f = 0; f < section->Fields().Count(); ++f) {
            TZelFieldItem *field = section->Fields().Items(f);
            field->SetTop(10 + f);
            // The four sides have four different values here, and the padding four others, so a
            // side stored under another's name cannot pass unnoticed.
            field->Margin().SetLeft(5);
            field->Margin().SetTop(6);
            field->Margin().SetRight(7);
            field->Margin().SetBottom(8);
            field->Margin().SetColor(0x123456);
            field->Padding().SetLeft(11);
            field->Padding().SetTop(12);
            field->Padding().SetRight(13);
            field->Padding().SetBottom(14);
            field->SetAlign(TZelAlignment::Right);
            field->SetLayout(TZelLayout::Center);
            field->SetColor(0x00ABCDEF);
            field->SetHint(QStringLiteral("подсказка %1").arg(f));
            field->SetTextFormat(QStringLiteral("0.0"));
            field->SetTextSeparator('|');
            field->SetTransparent(true);
            TZelFieldFont font;
            font.Name = QStringLiteral("DejaVu Sans");
            font.Size = 11;
            font.Color = 0x00102030;
            font.Style = TZelFontStyle::Italic | TZelFontStyle::Underline;
            font.Orientation = 0;
            field->SetFont(font);
        }
    }
    TZelSectionItem *note = blank.Sections().FindBodyByName(QStringLiteral("Note"));
    // Added after the loops, so this field keeps values of its own instead of the common ones. It
    // carries what the loops leave alone: flags, lines, a formula and an anchor.
    TZelFieldItem *fixed = note->Fields().Add();
    fixed->SetName(QStringLiteral("Fixed"));
    fixed->SetEditable(false);
    fixed->SetVisible(false);
    fixed->SetStyle(fsDate);
    // The empty line in the middle has to survive: a reader that skips empty lines would return
    // two lines instead of three.
    fixed->SetLines({QStringLiteral("первая"), QString(), QStringLiteral("третья")});
    fixed->SetFormula(QStringLiteral("UPCASE(\"a\")"));
    // The anchor is the section's first field and this one is its last, so saving has no reason to
    // reorder them. The negative left checks that the sign is kept.
    fixed->SetAnchorField(note->Fields().Items(0));
    fixed->SetLeft(-20);
}

// A document on it with every record and field property away from the blank's.
void fillRichDocument(TZelDocCore &doc, const TZelBlank &blank)
{
    // Assigning the blank already gives the document a page with its header record, so the title
    // can be reached below before any body record is added.
    doc.AssignBlank(&blank);
    TZelDocUpdateScope batch(doc);
    TZelVirtualField *title = doc.Pages()[0]->Parts[0][0]->Fields[0];
    doc.ReflowField(title, QStringLiteral("Заголовок"));
    // Each override differs from what fillRichBlank gave the field, such as size 15 against 11 and
    // Arial against DejaVu Sans. A lost override would therefore show up as the blank's value.
    doc.SetFieldFontColor(title, 0x000080);
    doc.SetFieldFontName(title, QStringLiteral("Arial"));
    doc.SetFieldFontSize(title, 15);
    doc.SetFieldFontStyle(title, TZelFontStyle::Bold | TZelFontStyle::StrikeOut);
    doc.SetFieldAlign(title, TZelAlignment::Center);
    doc.SetFieldLayout(title, TZelLayout::Bottom);
    doc.SetFieldPicture(title, QStringLiteral("title.png"), PngBytes(3, 2));
    for (int i = 0; i < 30; ++i) {
        // Of the 30 passes, those with i = 1, 4, ... 28 add a Master, ten in all, and the other
        // twenty add an Op.
        doc.AddRecord(i % 3 == 1 ? QStringLiteral("Master") : QStringLiteral("Op"));
        // A Master brings its extension along, so after one is added the last record is the Ext,
        // and it is the Ext that gets the text, colour and alignment.
        TZelVirtualRecord *record = doc.Records().last();
        doc.ReflowField(record->Fields[0], QStringLiteral("№ %1").arg(i));
        doc.SetFieldFontColor(record->Fields[0], 0x00FF00 + i);
        doc.SetFieldAlign(record->Fields[0], TZelAlignment::Left);
    }
    doc.AddRecord(QStringLiteral("Note"));
    // U+FEFF stands both at the start of the text and at the start of a later line, since a reader
    // may take a leading one for a byte order mark and drop it.
    doc.ReflowField(doc.Records().last()->Fields[0], QStringLiteral("\uFEFFрастянутый\r\n\uFEFFтекст\r\nв три строки"));
    TZelVirtualField *text = doc.FindField(doc.Records()[0], QStringLiteral("Text"));
    // The text has one hard line end and is long enough to wrap by itself, so the stored form must
    // tell the breaks of the text from those of the layout.
    doc.ReflowField(text, QStringLiteral("жёсткий\r\nперенос и строка, которая переносится по записям раздела "
                                         "списка снова и снова и снова, пока не займёт несколько записей"));
    doc.SetFieldFontStyle(text, TZelFontStyle::Italic);
    TZelVirtualSketch *sketch = doc.NewSketch(doc.Records()[3]);
    TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(5, 4));
    doc.SetSketchBounds(sketch, 4, 20, 30, 6);
    doc.SetSketchTransparent(sketch, true);
    doc.SetSketchTransparentColor(sketch, 0x00FEDCBA);
}

QByteArray fileBytes(const QString &path)
{
    // A file that cannot be opened gives an empty array, so a missing expected file appears as a
    // failed text comparison and not as an error of its own.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray expectedText(const char *name)
{
    // The directory must be a macro that expands to a string literal, because it is joined to the
    // subfolder at compile time.
    return fileBytes(QStringLiteral(ZEL_TEST_DATA_DIR "/written/") + QLatin1String(name));
}

} // namespace

// Every way a document is stored reads back to the model that was stored: the container with
// one page file and with a page file a page, the "Document" text and the clipboard's payload.
TEST(ZelDocRoundTrip, EveryWayOfStoringKeepsEveryProperty)
{
    // Declared first, so it is set up before the blanks and documents and outlives them.
    TZelDocTestEnv env;
    TZelBlank blank;
    fillRichBlank(blank);
    TZelDocCore source;
    fillRichDocument(source, blank);
    // With a single page both limits below would give one page file, and the split into several
    // would go untested.
    ASSERT_GT(source.Pages().size(), 1);
    // Taken once, before anything is saved, so all the ways of storing are held against the same
    // text.
    const QStringList expected = ZelDocModel::documentText(source);

    QTemporaryDir dir;
    // A limit of 200 keeps the pages in one file, a limit of 1 gives each page its own. Both
    // passes write to the same name, so the second save must fully replace the first.
    for (const int limit : {200, 1}) {
        SCOPED_TRACE(testing::Message() << "page limit " << limit);
        const QString file = dir.filePath(QStringLiteral("Rich.zip"));
        source.SaveToFile(file, limit);
        TZelDocCore loaded;
        loaded.LoadFromFile(file);
        // Equal texts give an empty string; otherwise the returned difference is printed by the
        // failed check.
        EXPECT_EQ(ZelDocModel::firstDifference(expected, ZelDocModel::documentText(loaded)), QString());
    }
    {
        SCOPED_TRACE("document text");
        pugi::xml_document xml;
        source.WriteDocumentXml(xml, pugi::xml_node());
        pugi::xml_document parsed;
        // Going through bytes, and not loading the tree just built, brings escaping, encoding and
        // the handling of white space into the trip.
        ASSERT_TRUE(ZelParseXml(parsed, ZelXmlToBytes(xml)));
        TZelDocCore loaded;
        loaded.LoadFromXml(parsed, pugi::xml_node());
        EXPECT_EQ(ZelDocModel::firstDifference(expected, ZelDocModel::documentText(loaded)), QString());
    }
    {
        SCOPED_TRACE("clipboard payload");
        TZelClipboardPayload payload;
        ASSERT_TRUE(ZelParseClipboardPayload(ZelBuildClipboardPayload(source, cmDocument), payload));
        TZelDocCore loaded;
        // The payload hands over a data node next to its XML, while the plain document text above
        // is loaded with a null node in that place.
        loaded.LoadFromXml(payload.Xml, payload.Data);
        EXPECT_EQ(ZelDocModel::firstDifference(expected, ZelDocModel::documentText(loaded)), QString());
    }
}

// A blank reads back to every property it was saved with, the fixture's and the rich one's
// (whose anchored field comes after its anchor, so the order stays).
TEST(ZelDocRoundTrip, BlankKeepsEveryProperty)
{
    TZelBlank rich;
    fillRichBlank(rich);
    TZelBlank fixture;
    FillFixtureBlank(fixture);
    // Pointers avoid copying the blanks and let the check below recognise the rich one by its
    // address.
    for (const TZelBlank *source : {&rich, &fixture}) {
        SCOPED_TRACE(source->ID().toStdString());
        TZelBlank loaded;
        loaded.LoadFromXml(source->SaveToXml());
        // The fixture's field anchored to a later one is written after its anchor.
        TZelBlank again;
        again.LoadFromXml(loaded.SaveToXml());
        // Only the rich blank must equal its source after one trip. The fixture's field order may
        // change on that first save, so it is held from the first loaded copy to the second, by
        // which time the order must have settled.
        if (source == &rich)
            EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::blankText(*source), ZelDocModel::blankText(loaded)),
                      QString());
        EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::blankText(loaded), ZelDocModel::blankText(again)), QString());
    }
}

// The writers' text, held against files written by hand from the format's tables: a small
// blank, and a document of one page with a head record, a body record with a picture and a
// sketch.
TEST(ZelDocRoundTrip, WritersWriteWhatTheFormatSays)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    {
        TZelUpdateScope batch(blank);
        blank.SetID(QStringLiteral("B"));
        blank.SetCaption(QStringLiteral("Бланк"));
        blank.SetVersion(2);
        blank.SetFormat(pfA5);
        blank.SetOrientation(poLandscape);
        blank.SetColor(255);
        blank.SetStyle(psGrid);
        blank.SetBackgroundMode(pbmStretch);
        blank.Padding().SetLeft(1);
        blank.Padding().SetTop(2);
        blank.Padding().SetRight(3);
        blank.Padding().SetBottom(4);
        TZelSectionItem *head = AddDocSection(blank, QStringLiteral("H"), smDocHeader, 1000);
        head->SetCaption(QStringLiteral("Шапка"));
        TZelFieldItem *t = AddDocField(head, QStringLiteral("T"), 3000, fsString, 500);
        t->SetLeft(100);
        t->Margin().SetLeft(10);
        t->Margin().SetColor(0x800000);
        t->Padding().SetTop(5);
        t->SetAlign(TZelAlignment::Center);
        t->SetColor(0xEEEEEE);
        t->SetEditable(false);
        TZelFieldFont font;
        font.Name = QStringLiteral("Arial");
        font.Size = 10;
        font.Color = 0x0000FF;
        font.Style = TZelFontStyle::Bold;
        font.Orientation = 900;
        t->SetFont(font);
        t->SetFormula(QStringLiteral("PAGENUM"));
        t->SetHint(QStringLiteral("Лист"));
        t->SetLayout(TZelLayout::Bottom);
        t->SetTextFormat(QStringLiteral("0"));
        t->SetTextSeparator('|');
        t->SetTransparent(true);
        t->SetLines({QStringLiteral("a"), QStringLiteral("б")});
        TZelSectionItem *row = AddDocSection(blank, QStringLiteral("R"), smPageBodyFixed, 1000);
        row->SetExtensionName(QString());
        row->SetFatIndex(2);
        TZelFieldItem *v = AddDocField(row, QStringLiteral("V"), 2000, fsNum, 1000);
        // V is added before W, which is anchored to it, so the fields are expected in the order
        // they were made.
        TZelFieldItem *w = AddDocField(row, QStringLiteral("W"), 2000, fsString, 1000);
        w->SetAnchorField(v);
        w->SetLeft(2000);
    }
    pugi::xml_document blankXml;
    // The declaration is added by a separate call and before the blank, because XML allows it only
    // at the very start of the text.
    ZelAddXmlDeclaration(blankXml);
    blank.WriteXml(blankXml, pugi::xml_node());
    EXPECT_EQ(QString::fromUtf8(ZelXmlToBytes(blankXml)), QString::fromUtf8(expectedText("blank.xml")));

    TZelDocCore doc;
    doc.AssignBlank(&blank);
    {
        TZelDocUpdateScope batch(doc);
        doc.AddRecord(QStringLiteral("R"));
        // Header records are not listed in Records(), so the first entry is the R just added,
        // although the page also carries H.
        TZelVirtualRecord *record = doc.Records().front();
        doc.ReflowField(record->Fields[0], QStringLiteral("12\r\n3"));
        doc.SetFieldFontColor(record->Fields[0], 0x00AA00);
        doc.SetFieldFontStyle(record->Fields[0], TZelFontStyle::Italic | TZelFontStyle::Underline);
        doc.SetFieldPicture(record->Fields[1], QStringLiteral("p.png"), QByteArray::fromBase64(pixelPng));
        TZelVirtualSketch *sketch = doc.NewSketch(record);
        TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), QByteArray::fromBase64(pixelPng));
        doc.SetSketchBounds(sketch, 1, 2, 3, 4);
        doc.SetSketchTransparent(sketch, true);
        doc.SetSketchTransparentColor(sketch, 7);
    }
    const QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("N"), 200);
    // The count is asserted, not just expected, because the entries are then read by index up to
    // 2. The container and the page file are compared as text, the entry between them by name.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0).Name, "N.xml");
    EXPECT_EQ(QString::fromUtf8(entries.at(0).Data), QString::fromUtf8(expectedText("container.xml")));
    EXPECT_EQ(entries.at(1).Name, "N_0000.xml");
    EXPECT_EQ(entries.at(2).Name, "N_0001.xml");
    EXPECT_EQ(QString::fromUtf8(entries.at(2).Data), QString::fromUtf8(expectedText("pages.xml")));
}

// A sketch stored without a width gets the least size and the picture's proportions when it is
// placed; saved so and loaded again, it stays as it was placed.
TEST(ZelDocRoundTrip, SketchWithoutWidthKeepsTheSizeItWasPlacedWith)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    pugi::xml_document written;
    {
        // The document is gone before the XML is edited; the written tree stands on its own.
        TZelDocCore doc;
        doc.AssignBlank(&blank);
        doc.AddRecord(QStringLiteral("Op"));
        doc.WriteDocumentXml(written, pugi::xml_node());
    }
    pugi::xml_node record = written.select_node("//Section[@ID='1']/Records/Record").node();
    // When the query matches nothing the node is null, and appending to a null node does nothing
    // without complaint, so the test has to stop here.
    ASSERT_TRUE(record);
    pugi::xml_node sketch = record.append_child("Sketches").append_child("Sketch");
    sketch.append_attribute("Top") = 6;
    sketch.append_attribute("Left") = 4;
    // Height is given but Width is left out on purpose: that absence is the case under test.
    sketch.append_attribute("Height") = 20;
    pugi::xml_node data = sketch.append_child("Data");
    data.append_attribute("Filename") = "s.png";
    // The node copies the string it is given, so the temporary base64 array may end with this
    // statement.
    data.append_child(pugi::node_pcdata).set_value(PngBytes(3, 3).toBase64().constData());
    pugi::xml_document parsed;
    ASSERT_TRUE(ZelParseXml(parsed, ZelXmlToBytes(written)));
    TZelDocCore loaded;
    loaded.LoadFromXml(parsed, pugi::xml_node());
    // Without this check two documents that both dropped the sketch would compare equal below.
    ASSERT_EQ(loaded.Sketches().size(), 1);
    pugi::xml_document again;
    loaded.WriteDocumentXml(again, pugi::xml_node());
    ASSERT_TRUE(ZelParseXml(parsed, ZelXmlToBytes(again)));
    TZelDocCore back;
    back.LoadFromXml(parsed, pugi::xml_node());
    // The comparison starts from the first loaded document, where the sketch has already been
    // placed, and not from the edited XML, which has no width to compare.
    EXPECT_EQ(ZelDocModel::firstDifference(ZelDocModel::documentText(loaded), ZelDocModel::documentText(back)), QString());
}
