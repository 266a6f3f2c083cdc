// The seed corpora of the fuzz targets, made from the fixtures of the suite. Run with
// ZEL_FUZZ_WRITE_SEEDS set to a folder to write them again (tests/fuzz/corpus is that folder).
#include "ZelFuzzTarget.h"

#include "document/ZelDocFixture.h"
#include "document/ZelDocClipboard.h"
#include "foundation/ZelConf.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUpdateArchive.h"
#include "document/ZelZipContainer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// Returns void because ASSERT_TRUE needs it. A file that can't be opened fails the test and leaves
// this helper only, so the caller goes on with the next seed. An existing seed of the same name is
// replaced.
void write(const QString &root, const char *target, const char *name, const QByteArray &data)
{
    const QString folder = root + u'/' + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + u'/' + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that can't be opened gives an empty array, the same as an empty file, so the caller can't
// tell the two apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every property of the blank format away from its default somewhere, and each kind of value
// taking two values or more over the seeds, so that a writer that drops a property or writes
// it as one value fails a round trip on the seeds themselves. The second blank differs from
// the first in every page property.
void varyBlank(TZelBlank &blank, int variant)
{
    TZelUpdateScope batch(blank);
    // Variant 0 gives the first set of values and any other number the second. A setting that must
    // vary between the blanks needs two different values in its conditional.
    const bool first = variant == 0;
    blank.SetCaption(first ? QStringLiteral("Маршрутная карта") : QStringLiteral("Операционная карта"));
    blank.SetVersion(first ? 3 : 11);
    blank.SetFormat(first ? pfA3 : pfCustom);
    blank.SetOrientation(first ? poLandscape : poReversePortrait);
    blank.SetWidth(first ? 21000 : 25000);
    blank.SetHeight(first ? 29700 : 36000);
    // The four sides differ from each other as well as between the variants (100, 200, 300, 400
    // against 150, 250, 350, 450), so sides swapped by a writer show up too.
    blank.Padding().SetLeft(first ? 100 : 150);
    blank.Padding().SetTop(first ? 200 : 250);
    blank.Padding().SetRight(first ? 300 : 350);
    blank.Padding().SetBottom(first ? 400 : 450);
    blank.SetColor(first ? 0xF0F0F0 : 0xE0FFE0);
    blank.SetStyle(first ? psGrid : psLineSchool);
    blank.SetBackgroundMode(first ? pbmTexture : pbmStretch);
    blank.SetBackground(JpegBytes(first ? 4 : 5, 3, first ? QColor(250, 240, 200) : QColor(20, 40, 200)));

    TZelSections &sections = blank.Sections();
    // The sections are taken by position: the blank must already hold three of them, the first
    // with at least one field. FillDocBlank therefore has to run before this function.
    TZelSectionItem *head = sections.Items(0);
    head->SetCaption(QStringLiteral("Шапка документа"));
    head->SetFatIndex(2);
    head->SetFixedHeight(2500);
    TZelFieldItem *title = head->Fields().Items(0);
    // Everything of a field away from its default, on a field of its own anchored to the title.
    TZelFieldItem *stamp = head->Fields().Add();
    stamp->SetName(QStringLiteral("Stamp"));
    stamp->SetAnchorField(title);
    stamp->SetLeft(first ? 700 : 900);
    stamp->SetTop(first ? 1100 : 1200);
    stamp->SetWidth(first ? 4000 : 4200);
    stamp->SetHeight(first ? 800 : 900);
    // Eight different numbers from 10 to 80 over margin and padding, so that a side swapped, or a
    // margin written as a padding, is seen. They are the same in both variants; the second value
    // comes from the fields that keep the default, such as Hidden below.
    stamp->Margin().SetLeft(10);
    stamp->Margin().SetTop(20);
    stamp->Margin().SetRight(30);
    stamp->Margin().SetBottom(40);
    stamp->Margin().SetColor(0x800000);
    stamp->Padding().SetLeft(50);
    stamp->Padding().SetTop(60);
    stamp->Padding().SetRight(70);
    stamp->Padding().SetBottom(80);
    stamp->SetAlign(first ? TZelAlignment::Right : TZelAlignment::Center);
    stamp->SetColor(0xC0C0FF);
    stamp->SetEditable(false);
    TZelFieldFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Size = 10;
    font.Color = 0x008000;
    font.Orientation = 900;
    // The four style flags are set together here, so the loss of one of them changes what is read
    // back.
    font.Style = TZelFontStyle::Bold | TZelFontStyle::Italic | TZelFontStyle::Underline | TZelFontStyle::StrikeOut;
    stamp->SetFont(font);
    stamp->SetFormula(QStringLiteral("SUM(\"Лист \";PAGENUM)"));
    stamp->SetHint(QStringLiteral("Номер листа"));
    stamp->SetLayout(first ? TZelLayout::Center : TZelLayout::Bottom);
    // The style and the text format are chosen as a pair: a number with "0.00" in the first
    // variant, a date with "dd.mm.yyyy" in the second. Change them together.
    stamp->SetStyle(first ? fsNum : fsDate);
    stamp->SetTextFormat(first ? QStringLiteral("0.00") : QStringLiteral("dd.mm.yyyy"));
    stamp->SetTextSeparator(first ? '|' : '#');
    stamp->SetTransparent(true);
    stamp->SetLines({QStringLiteral("первая"), QStringLiteral("вторая")});
    // Invisibility gets a field of its own, so Stamp keeps its visible state while its other
    // properties vary. This field also brings in a third style beside the two that Stamp takes.
    TZelFieldItem *hidden = head->Fields().Add();
    hidden->SetName(QStringLiteral("Hidden"));
    hidden->SetVisible(false);
    hidden->SetStyle(fsList);
    sections.Items(1)->SetCaption(QStringLiteral("Шапка листа"));
    sections.Items(2)->SetFixedHeight(1200);
    // The modes no other seed section has.
    AddDocField(AddDocSection(blank, QStringLiteral("FirstFoot"), smPageFooterFirst, 1500), QStringLiteral("Sign1"), 5000,
                fsString);
    AddDocField(AddDocSection(blank, QStringLiteral("Filler"), smSpaceFilling, 500), QStringLiteral("Line"), 5000,
                fsString);
}

// Fills a document from a blank that varyBlank has already extended. The section and field names
// used here (Master, Op, Note, Text, Name) must match those of the blank, so a rename in the
// fixture has to be repeated here.
void fillDocument(TZelDocCore &doc, const TZelBlank &blank, int variant)
{
    const bool first = variant == 0;
    // The blank has to be assigned first: the page, its parts and the fields reached by index just
    // below come from it.
    doc.AssignBlank(&blank);
    TZelDocUpdateScope batch(doc);
    // The ampersand and angle brackets make the writer escape the text; written raw, they would
    // break the XML or read back as an element.
    doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Заголовок & <тег>"));
    // The remainder picks the section: i = 1 and 4 add a Master record, i = 0, 2, 3 and 5 an Op
    // record, so the two kinds alternate unevenly. Each text carries its own number, which makes
    // records put in the wrong order visible.
    for (int i = 0; i < 6; ++i) {
        doc.AddRecord(i % 3 == 1 ? QStringLiteral("Master") : QStringLiteral("Op"));
        doc.ReflowField(doc.Records().last()->Fields[0], QStringLiteral("№ %1").arg(i));
    }
    doc.AddRecord(QStringLiteral("Note"));
    TZelVirtualField *text = doc.FindField(doc.Records()[0], QStringLiteral("Text"));
    // The text has both a hard line break and a run long enough to wrap, so the two kinds of break
    // must be told apart when it loads. Records picked by index further down are counted after
    // this wrapping.
    doc.ReflowField(text, QStringLiteral("hard\r\nbreak and a line long enough to be wrapped over the records "
                                         "of a list section, again and again and again"));
    // Formats away from the blank's, so that a round trip that loses one is seen; each of them
    // takes two values or more over the fields.
    doc.SetFieldFontStyle(text, TZelFontStyle::Italic);
    doc.SetFieldAlign(text, first ? TZelAlignment::Center : TZelAlignment::Right);
    doc.SetFieldFontColor(text, first ? 0x0000FF : 0x00A0A0);
    doc.SetFieldFontSize(text, first ? 14 : 9);
    doc.SetFieldLayout(text, first ? TZelLayout::Bottom : TZelLayout::Center);
    TZelVirtualField *name = doc.FindField(doc.Records()[1], QStringLiteral("Name"));
    doc.ReflowField(name, QStringLiteral("Деталь"));
    doc.SetFieldFontName(name, QStringLiteral("DejaVu Sans"), false);
    // Text has only italic and Name has the other three flags, so between them each flag is seen
    // both set and clear.
    doc.SetFieldFontStyle(name, TZelFontStyle::Bold | TZelFontStyle::Underline | TZelFontStyle::StrikeOut);
    doc.SetFieldPicture(doc.Records()[2]->Fields[0], QStringLiteral("field.png"), PngBytes(2, 2));
    // The second picture differs from the first in name, size and colour, so pictures exchanged
    // between fields or stored once for both are noticed.
    doc.SetFieldPicture(doc.Records()[4]->Fields[0], QStringLiteral("other.png"), PngBytes(3, 2, QColor(10, 200, 10)));
    TZelVirtualSketch *sketch = doc.NewSketch(doc.Records()[3]);
    TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(3, 3));
    // The four bounds are different numbers within a variant, and each changes with the variant,
    // so neither a swapped pair nor a constant passes unseen.
    doc.SetSketchBounds(sketch, first ? 400 : 500, first ? 2000 : 1500, first ? 2500 : 1800, first ? 100 : 150);
    TZelVirtualSketch *clear = doc.NewSketch(doc.Records()[5]);
    TZelDocCore::LoadPictureData(clear->Picture, QStringLiteral("t.png"), PngBytes(4, 3, QColor(255, 255, 255)));
    doc.SetSketchBounds(clear, first ? 3000 : 2600, first ? 900 : 700, first ? 1200 : 1400, first ? 50 : 20);
    // Only this sketch is made transparent. The first keeps its default, which gives the flag its
    // second value within one document.
    doc.SetSketchTransparent(clear, true);
    doc.SetSketchTransparentColor(clear, first ? 0x0000FF : 0x00FF00);
}

} // namespace

// Builds two varied documents once and derives the document, blank and clipboard seeds from them;
// the other targets get seeds of their own further down. Without the environment variable the test
// is skipped, so an ordinary run leaves the corpus as it is.
TEST(ZelFuzzSeeds, WrittenWhenAsked)
{
    const QString root = qEnvironmentVariable("ZEL_FUZZ_WRITE_SEEDS");
    if (root.isEmpty())
        GTEST_SKIP() << "ZEL_FUZZ_WRITE_SEEDS names no folder to write the seeds to";
    TZelDocTestEnv env;
    // Holds the files of those savers that write only to a path; their bytes are read back and
    // stored as seeds. The folder goes away when the test ends.
    QTemporaryDir dir;
    TZelBlank blank;
    FillDocBlank(blank);
    // Gives the title a nested formula with quoted text and a page number. It is the same field to
    // which varyBlank then anchors Stamp, and only the first blank gets it.
    blank.Sections().Items(0)->Fields().Items(0)->SetFormula(QStringLiteral("SUM(UPCASE(NAME);\" \";PAGENUM)"));
    // The blank must be varied before fillDocument assigns it, so that the document is laid out
    // with the added fields and sections.
    varyBlank(blank, 0);
    TZelDocCore doc;
    fillDocument(doc, blank, 0);
    TZelBlank other;
    FillDocBlank(other, QStringLiteral("DOC2"));
    varyBlank(other, 1);
    TZelDocCore second;
    fillDocument(second, other, 1);

    // The container, in one page file and in a page file per page.
    for (const int limit : {200, 1}) {
        // Both rounds save to the same path, so each result must be copied out by write before the
        // next save replaces it. A limit of 200 gives whole.zip and a limit of 1 gives paged.zip.
        const QString file = dir.filePath(QStringLiteral("F.zip"));
        doc.SaveToFile(file, limit);
        write(root, "doc_container", limit == 1 ? "paged.zip" : "whole.zip", fileBytes(file));
    }
    // The same entries as the target's own "==> name" form (ZelFuzzDocument.cpp), of each document.
    for (const auto &[source, name] : {std::pair<const TZelDocCore *, const char *>{&doc, "entries.txt"},
                                       {&second, "other-entries.txt"}}) {
        QByteArray named;
        for (const TZelZipEntry &entry : source->ContainerEntries(QStringLiteral("F"), 1))
            named += "==> " + entry.Name.toUtf8() + '\n' + entry.Data + '\n';
        // Drops the line feed added after the last entry, which belongs to the joining and not to
        // the data. Entries a and b holding "x" and "y" become "==> a", "x", "==> b", "y" on four
        // lines, with no line feed at the end.
        named.chop(1);
        write(root, "doc_container", name, named);
    }
    for (const auto &[source, name] : {std::pair<const TZelDocCore *, const char *>{&doc, "document.xml"},
                                       {&second, "other.xml"}}) {
        // A new XML document in each round keeps the first source out of the second file. The
        // declaration is added before the content because XML allows it only at the very start.
        pugi::xml_document xml;
        ZelAddXmlDeclaration(xml);
        source->WriteDocumentXml(xml, pugi::xml_node());
        write(root, "doc_xml", name, ZelXmlToBytes(xml));
    }
    write(root, "blank", "blank.xml", blank.SaveToXml());
    write(root, "blank", "other.xml", other.SaveToXml());

    // The document's clipboard payloads of every mode, and a tree list's.
    doc.SelectedRecords = {doc.Records()[1], doc.Records()[3]};
    // The selection must be in place before the payload loop, because each payload is built from
    // the document as it stands at that moment.
    doc.SelectedSketches = {doc.Sketches().first()};
    const std::pair<TZelDocClipboardMode, const char *> modes[] = {
        {cmDocument, "document.xml"}, {cmBlank, "blank.xml"}, {cmPages, "pages.xml"},
        {cmRecords, "records.xml"}, {cmSketches, "sketches.xml"}};
    // Names such as document.xml and blank.xml are used by other targets too. They don't collide,
    // since write puts each target's seeds in a folder of its own.
    for (const auto &[mode, name] : modes)
        write(root, "clipboard", name, ZelBuildClipboardPayload(doc, mode));
    write(root, "clipboard", "other-document.xml", ZelBuildClipboardPayload(second, cmDocument));
    write(root, "clipboard", "other-blank.xml", ZelBuildClipboardPayload(second, cmBlank));
    TZelTreeList tree;
    tree.GetColumns().Add();
    // The inner call adds a top-level node and the outer one puts a child under it, so the seed
    // holds two levels of nesting.
    tree.AddChildNode(tree.AddChildNode(nullptr));
    tree.CopyToClipboard();
    // The payload is read back from the clipboard, so the seed is exactly what a real copy offers.
    // It must be fetched before something else replaces the clipboard.
    write(root, "clipboard", "tree.xml", QGuiApplication::clipboard()->mimeData()->data(tree.GetClipboardFormat()));

    // A filter as the settings keep it and as the clipboard carries it, the two different in
    // every value the stored form holds.
    const QByteArray saved =
        "<Tree><Columns><Column Tag=\"0\" Width=\"210\"/><Column Tag=\"1\" Width=\"90\"/>"
        "<Column Tag=\"2\" Width=\"250\"/></Columns><Nodes>"
        "<Node Index=\"0\" ParentIndex=\"-1\" Checked=\"1\" Expanded=\"1\" Value=\"100\"/>"
        "<Node Index=\"1\" ParentIndex=\"0\" Checked=\"0\" Expanded=\"0\" Value=\"20\"/>"
        "<Node Index=\"2\" ParentIndex=\"-1\" Checked=\"1\" Expanded=\"1\" ItemType=\"1\" ATTR_ID=\"OBJ_NAME\" "
        "Name=\"Наименование\" Condition=\"Содержит\" Value=\"вал\"/>"
        "<Node Index=\"3\" ParentIndex=\"2\" Checked=\"0\" Expanded=\"0\" ItemType=\"1\" ATTR_ID=\"OBJ_NAME\" "
        "Name=\"Или\" Condition=\"Равно\" Value=\"ось\"/>"
        "<Node Index=\"4\" ParentIndex=\"-1\" Checked=\"0\" Expanded=\"0\" ItemType=\"2\" ATTR_ID=\"17\" "
        "Name=\"Масса\" Condition=\"Больше\" Value=\"2,5\"/></Nodes>"
        "<Form FullScreen=\"0\" Height=\"300\" Left=\"40\" Top=\"30\" Width=\"400\" Checked=\"1\" Filter=\"вал\"/></Tree>";
    // Both trees keep parents ahead of their children, with -1 for the top level, and use only
    // parameter ids that ZelFuzzFilterStart adds. FullScreen is 0 in one and 1 in the other, so
    // both ways in which ZelFuzzFilterText takes the chooser's bounds come into use.
    const QByteArray pasted =
        "<Tree><Columns><Column Tag=\"0\" Width=\"180\"/><Column Tag=\"1\" Width=\"120\"/>"
        "<Column Tag=\"2\" Width=\"160\"/></Columns><Nodes>"
        "<Node Index=\"0\" ParentIndex=\"-1\" Checked=\"0\" Expanded=\"0\" Value=\"50\"/>"
        "<Node Index=\"1\" ParentIndex=\"0\" Checked=\"1\" Expanded=\"1\" Value=\"5\"/>"
        "<Node Index=\"2\" ParentIndex=\"-1\" Checked=\"0\" Expanded=\"1\" ItemType=\"2\" ATTR_ID=\"5\" "
        "Name=\"Цвет\" Condition=\"Не равно\" Value=\"синий\"/>"
        "<Node Index=\"3\" ParentIndex=\"2\" Checked=\"1\" Expanded=\"1\" ItemType=\"2\" ATTR_ID=\"5\" "
        "Name=\"И\" Condition=\"Меньше\" Value=\"зелёный\"/></Nodes>"
        "<Form FullScreen=\"1\" Height=\"250\" Left=\"70\" Top=\"60\" Width=\"350\" Checked=\"0\" Filter=\"цвет\"/></Tree>";
    write(root, "filter_xml", "saved.xml", saved);
    // The wrapping element is what loadFilter in the properties test looks for to choose pasting
    // over loading. The saved seed must stay without it, or it would be sent down the wrong path.
    write(root, "filter_xml", "pasted.xml", "<CF_ZELFILTERTREE>" + pasted + "</CF_ZELFILTERTREE>");

    // A style with every value it reads, its background a bitmap as the loader takes it.
    write(root, "style", "blue.xml",
          "<?xml version=\"1.0\"?><Style><ID Value=\"Blue\"/><Version Value=\"7\"/>"
          "<Application><Color Value=\"16711680\"/><Font Name=\"DejaVu Serif\" Size=\"14\" Color=\"255\" "
          "Bold=\"True\" Italic=\"True\"/></Application><Bar><Background>" +
              ImageBytes(3, 2, QColor(30, 60, 200), "BMP").toBase64() + "</Background>"
          "<Font Name=\"Liberation Mono\" Size=\"11\" Color=\"0x00FF00\" Underline=\"True\" StrikeOut=\"True\"/>"
          "<Separator Color=\"$0000FF\"/></Bar></Style>");
    // The one that used to be the only seed: a PNG background, which the loader refuses.
    write(root, "style", "png-background.xml",
          "<?xml version=\"1.0\"?><Style><ID Value=\"Blue\"/><Bar><Background>" + PngBytes(2, 2).toBase64() +
              "</Background></Bar></Style>");

    // One record through each typed writer: string, integer, float and boolean. The Cyrillic
    // section and key also put the encoding of names to the test, not just that of values.
    TZelConfigFile config;
    config.WriteString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("SYSDBA"));
    config.WriteInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), 64);
    // The half is exact in binary, so no rounding of the number gets into the seed.
    config.WriteFloat(QStringLiteral("Updates"), QStringLiteral("Date"), 45000.5);
    config.WriteBool(QStringLiteral("Форма"), QStringLiteral("Развёрнута"), true);
    config.SaveToFile(dir.filePath(QStringLiteral("settings.cfg")));
    write(root, "settings", "settings.cfg", fileBytes(dir.filePath(QStringLiteral("settings.cfg"))));

    // The lines mix both kinds of line end, an empty line, a Cyrillic file name, entries with and
    // without switches, and one switch in upper and in lower case (-aORVA, -aorva), to give the
    // fuzzer each of these forms to start from.
    write(root, "update_description", "updates.txt",
          QString::fromUtf8("a.zip\r\nобн.zip -aORVA\r\nc.zip -aOTHER -c\nd.zip -aorva -s\n\ne.zip\n").toUtf8());

    // Semicolons stand where they end no statement: in the procedure body while the terminator is
    // ^, in both kinds of comment, in a string with a doubled quote and in a quoted name. A
    // splitter that cut at each semicolon would break these statements apart.
    write(root, "sql_script", "script.sql",
          "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN /* a ; b */ EXIT; END^\r\nSET TERM ; ^\r\n"
          "-- a comment ; here\r\nINSERT INTO T VALUES ('it''s; #updname#', \"Q;\");\r\nCOMMIT;\r\n");

    // An archive signed with the fuzz targets' own key (ZelFuzzSupport.cpp).
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    // The entries include one without data and names in mixed case, so the archive seed covers
    // more than plain files with content.
    ZelWriteZipFile(archive, {{QStringLiteral("orva.txt"), "program"}, {QStringLiteral("Images"), ""},
                              {QStringLiteral("ORVA.SQL"), "SELECT 1 FROM RDB$DATABASE;"}});
    // The archive is signed in place, so this must come after the zip is written and before its
    // bytes are read for the seed. Changing the entries later would call for signing again.
    ZelSignUpdateArchive(archive, ZelFuzzUpdateKeyPair().second);
    write(root, "update_archive", "signed.zip", fileBytes(archive));
}
