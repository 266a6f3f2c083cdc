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

void write(const QString &root, const char *target, const char *name, const QByteArray &data)
{
    const QString folder = root + u'/' + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + u'/' + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void fillDocument(TZelDocCore &doc, const TZelBlank &blank)
{
    doc.AssignBlank(&blank);
    TZelDocUpdateScope batch(doc);
    doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Заголовок & <тег>"));
    for (int i = 0; i < 6; ++i) {
        doc.AddRecord(i % 3 == 1 ? QStringLiteral("Master") : QStringLiteral("Op"));
        doc.ReflowField(doc.Records().last()->Fields[0], QStringLiteral("№ %1").arg(i));
    }
    doc.AddRecord(QStringLiteral("Note"));
    TZelVirtualField *text = doc.FindField(doc.Records()[0], QStringLiteral("Text"));
    doc.ReflowField(text, QStringLiteral("hard\r\nbreak and a line long enough to be wrapped over the records "
                                         "of a list section, again and again and again"));
    doc.SetFieldFontStyle(text, TZelFontStyle::Italic);
    doc.SetFieldAlign(text, TZelAlignment::Center);
    // Formats away from the blank's, so that a round trip that loses one is seen.
    doc.SetFieldFontColor(text, 0x0000FF);
    doc.SetFieldFontSize(text, 14);
    doc.SetFieldLayout(text, TZelLayout::Bottom);
    doc.SetFieldPicture(doc.Records()[2]->Fields[0], QStringLiteral("field.png"), PngBytes(2, 2));
    TZelVirtualSketch *sketch = doc.NewSketch(doc.Records()[3]);
    TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(3, 3));
    doc.SetSketchBounds(sketch, 4, 20, 20, 6);
}

} // namespace

TEST(ZelFuzzSeeds, WrittenWhenAsked)
{
    const QString root = qEnvironmentVariable("ZEL_FUZZ_WRITE_SEEDS");
    if (root.isEmpty())
        GTEST_SKIP() << "ZEL_FUZZ_WRITE_SEEDS names no folder to write the seeds to";
    TZelDocTestEnv env;
    QTemporaryDir dir;
    TZelBlank blank;
    FillDocBlank(blank);
    blank.Sections().Items(0)->Fields().Items(0)->SetFormula(QStringLiteral("SUM(UPCASE(NAME);\" \";PAGENUM)"));
    TZelDocCore doc;
    fillDocument(doc, blank);

    // The container, in one page file and in a page file per page.
    for (const int limit : {200, 1}) {
        const QString file = dir.filePath(QStringLiteral("F.zip"));
        doc.SaveToFile(file, limit);
        write(root, "doc_container", limit == 1 ? "paged.zip" : "whole.zip", fileBytes(file));
    }
    // The same entries as the target's own "==> name" form (ZelFuzzDocument.cpp).
    QByteArray named;
    for (const TZelZipEntry &entry : doc.ContainerEntries(QStringLiteral("F"), 1))
        named += "==> " + entry.Name.toUtf8() + '\n' + entry.Data + '\n';
    named.chop(1);
    write(root, "doc_container", "entries.txt", named);
    pugi::xml_document xml;
    ZelAddXmlDeclaration(xml);
    doc.WriteDocumentXml(xml, pugi::xml_node());
    write(root, "doc_xml", "document.xml", ZelXmlToBytes(xml));
    write(root, "blank", "blank.xml", blank.SaveToXml());

    // The document's clipboard payloads of every mode, and a tree list's.
    doc.SelectedRecords = {doc.Records()[1], doc.Records()[3]};
    doc.SelectedSketches = {doc.Sketches().first()};
    const std::pair<TZelDocClipboardMode, const char *> modes[] = {
        {cmDocument, "document.xml"}, {cmBlank, "blank.xml"}, {cmPages, "pages.xml"},
        {cmRecords, "records.xml"}, {cmSketches, "sketches.xml"}};
    for (const auto &[mode, name] : modes)
        write(root, "clipboard", name, ZelBuildClipboardPayload(doc, mode));
    TZelTreeList tree;
    tree.GetColumns().Add();
    tree.AddChildNode(tree.AddChildNode(nullptr));
    tree.CopyToClipboard();
    write(root, "clipboard", "tree.xml", QGuiApplication::clipboard()->mimeData()->data(tree.GetClipboardFormat()));

    // A filter as the settings keep it and as the clipboard carries it.
    const QByteArray filter =
        "<Tree><Columns><Column Tag=\"0\" Width=\"200\"/></Columns><Nodes>"
        "<Node Index=\"0\" ParentIndex=\"-1\" Checked=\"1\" Expanded=\"1\"/>"
        "<Node Index=\"1\" ParentIndex=\"0\" Checked=\"0\" Expanded=\"1\"/>"
        "<Node Index=\"2\" ParentIndex=\"-1\" Checked=\"1\" Expanded=\"1\" ItemType=\"1\" ATTR_ID=\"OBJ_NAME\" "
        "Condition=\"Содержит\" Value=\"вал\"/></Nodes></Tree>";
    write(root, "filter_xml", "saved.xml", filter);
    write(root, "filter_xml", "pasted.xml", "<CF_ZELFILTERTREE>" + filter + "</CF_ZELFILTERTREE>");

    write(root, "style", "blue.xml",
          "<?xml version=\"1.0\"?><Style><ID Value=\"Blue\"/><Version Value=\"7\"/>"
          "<Application><Color Value=\"16711680\"/><Font Name=\"DejaVu Sans\" Size=\"14\" Color=\"255\" "
          "Bold=\"True\"/></Application><Bar><Background>" + PngBytes(2, 2).toBase64() + "</Background>"
          "<Font Size=\"11\" Color=\"0x00FF00\" Underline=\"True\" StrikeOut=\"1\"/>"
          "<Separator Color=\"$0000FF\"/></Bar></Style>");

    TZelConfigFile config;
    config.WriteString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("SYSDBA"));
    config.WriteInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), 64);
    config.WriteFloat(QStringLiteral("Updates"), QStringLiteral("Date"), 45000.5);
    config.WriteBool(QStringLiteral("Форма"), QStringLiteral("Развёрнута"), true);
    config.SaveToFile(dir.filePath(QStringLiteral("settings.cfg")));
    write(root, "settings", "settings.cfg", fileBytes(dir.filePath(QStringLiteral("settings.cfg"))));

    write(root, "update_description", "updates.txt",
          QString::fromUtf8("a.zip\r\nобн.zip -aORVA\r\nc.zip -aOTHER\nd.zip -aorva\n\ne.zip\n").toUtf8());

    write(root, "sql_script", "script.sql",
          "SET TERM ^ ;\r\nCREATE PROCEDURE P AS BEGIN /* a ; b */ EXIT; END^\r\nSET TERM ; ^\r\n"
          "-- a comment ; here\r\nINSERT INTO T VALUES ('it''s; #updname#', \"Q;\");\r\nCOMMIT;\r\n");

    // An archive signed with the fuzz targets' own key (ZelFuzzSupport.cpp).
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    ZelWriteZipFile(archive, {{QStringLiteral("orva.txt"), "program"}, {QStringLiteral("Images"), ""},
                              {QStringLiteral("ORVA.SQL"), "SELECT 1 FROM RDB$DATABASE;"}});
    ZelSignUpdateArchive(archive, ZelFuzzUpdateKeyPair().second);
    write(root, "update_archive", "signed.zip", fileBytes(archive));
}
