// The document XML and its zip container: round trips and hostile containers.
#include "ZelDocFixture.h"
#include "ZelZipBytes.h"

#include "foundation/ZelException.h"
#include "foundation/ZelTextUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ranges>

namespace {

class DocXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
        // Holds the layout work back until SetUp returns, so a test starts with a document that is
        // fully laid out.
        TZelDocUpdateScope batch(doc);
        // Cyrillic letters, an ampersand and angle brackets: the text has to pass through UTF-8
        // and XML escaping unharmed.
        doc.ReflowField(doc.Pages()[0]->Parts[0][0]->Fields[0], QStringLiteral("Заголовок & <тег>"));
        for (int i = 0; i < 30; ++i) {
            // Remainder 3 comes up for i = 3, 10, 17 and 24, which gives four Master records among
            // the Op ones. Tests that pick a Master or an Ext by number rely on this.
            doc.AddRecord(i % 7 == 3 ? QStringLiteral("Master") : QStringLiteral("Op"));
            TZelVirtualRecord *r = doc.Records().last();
            doc.ReflowField(r->Fields[0], QStringLiteral("№ %1").arg(i));
        }
        TZelVirtualField *text = doc.FindField(doc.Records()[0], QStringLiteral("Text"));
        // One hard break and one line too long for the field, so the stored lines contain both
        // kinds of line end.
        doc.ReflowField(text, QStringLiteral("hard\r\nbreak and a line long enough to be wrapped once"));
        // The check for installed fonts is off, so the name must survive a save and reload as it
        // is.
        doc.SetFieldFontName(text, QStringLiteral("Not Installed"), false);
        doc.SetFieldFontStyle(text, TZelFontStyle::Italic | TZelFontStyle::Underline);
        doc.SetFieldAlign(text, TZelAlignment::Center);
        doc.SetFieldLayout(text, TZelLayout::Bottom);
        doc.SetFieldFontColor(text, 0x00FF00);
        doc.SetFieldPicture(doc.Records()[1]->Fields[0], QStringLiteral("field.png"), PngBytes(6, 3));
        // Two sketches on one record, differing in picture size, place and transparency, so that
        // swapping or merging them would show in a snapshot.
        for (int i = 0; i < 2; ++i) {
            TZelVirtualSketch *s = doc.NewSketch(doc.Records()[5]);
            TZelDocCore::LoadPictureData(s->Picture, QStringLiteral("s.png"), PngBytes(20 + i, 20));
            doc.SetSketchBounds(s, 4 + i, 20, 20 + i, 6);
            s->Transparent = i == 1;
            s->TransparentColor = 0x0000FF;
        }
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    static QByteArray fileBytes(const QString &name)
    {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The QFile closes at the end of the function, so the bytes are on disk before the caller
    // opens the file again.
    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // An empty result means that nothing was raised. Only TZelException is caught here; other
    // exceptions leave the function and fail the test.
    static QString messageOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const TZelException &e) {
            return ZelExceptionMessage(e);
        }
        return {};
    }

    TZelDocTestEnv env;
    QTemporaryDir dir;
    TZelBlank blank;
    TZelDocCore doc;
};

// The message a loader raises for a file it refuses as a whole. Tests compare against it to tell
// such a refusal from other errors.
const QString invalid = QStringLiteral("Invalid document format!");

} // namespace

TEST_F(DocXml, ZipRoundTripIsRecordByRecordAndByteStable)
{
    doc.SaveToFile(path(QStringLiteral("X.zip")), 200);
    const QByteArray saved = fileBytes(path(QStringLiteral("X.zip")));
    // These four bytes open the first entry of a zip file.
    EXPECT_TRUE(saved.startsWith("PK\x03\x04"));

    TZelDocCore back;
    back.LoadFromFile(path(QStringLiteral("X.zip")));
    EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));
    // Loading is not an edit: the document comes back unmodified and with nothing to undo.
    EXPECT_FALSE(back.Modified());
    EXPECT_EQ(back.History().StepCount(), 0);
    TZelVirtualField *text = back.FindField(back.Records()[0], QStringLiteral("Text"));
    EXPECT_EQ(text->Font.Name, QStringLiteral("Not Installed"));
    EXPECT_EQ(back.FieldText(text), doc.FieldText(doc.FindField(doc.Records()[0], QStringLiteral("Text"))));
    ASSERT_TRUE(back.Records()[1]->Fields[0]->Picture);
    EXPECT_EQ(back.Records()[1]->Fields[0]->Picture->Data, PngBytes(6, 3));
    EXPECT_EQ(back.Records()[5]->Sketches.size(), 2);

    // Saved under the same name on purpose: the names of the entries come from the file name, so
    // another name would give other bytes.
    back.SaveToFile(path(QStringLiteral("X.zip")), 200);
    EXPECT_EQ(fileBytes(path(QStringLiteral("X.zip"))), saved);
}

TEST_F(DocXml, PageFilesFollowThePageLimit)
{
    {
        // The inner block ends the batch before Pages() is read below; the page count would
        // otherwise be taken before the new layout.
        TZelDocUpdateScope batch(doc);
        for (int i = 0; i < 450; ++i)
            doc.AddRecord(QStringLiteral("Op"));
        // Height is written directly, past the methods that would note the change, so the
        // repagination has to be asked for by hand. The tall records push the document past 200
        // pages.
        for (TZelVirtualRecord *r : doc.Records())
            r->Height = 26700;
        doc.AddPending(upRepaginate);
    }
    // 30 records of the fixture stand on the first pages together with the tall ones.
    const int pages = int(doc.Pages().size());
    const QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("N"), 200);
    QStringList names;
    for (const TZelZipEntry &e : entries)
        names << e.Name;
    // Rounds up: 200 pages need one file and 201 need two. Two more entries come on top, the list
    // of files and the one holding the blank.
    const int pageFiles = (pages + 199) / 200;
    ASSERT_EQ(names.size(), pageFiles + 2);
    // The unnumbered file is the list, _0000 holds the blank, and the pages start at _0001. This
    // expects at least one page file, so the order matters more than the count.
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("N.xml"), QStringLiteral("N_0000.xml"),
                                             QStringLiteral("N_0001.xml")}));
    // The XML of an entry begins with a UTF-8 byte order mark, which is why entries built by hand
    // in other tests start with it too.
    EXPECT_TRUE(entries[0].Data.startsWith("\xEF\xBB\xBF"));
    pugi::xml_document xml;
    ASSERT_TRUE(ZelParseXml(xml, entries[0].Data));
    const pugi::xml_node container = xml.child("Container");
    EXPECT_EQ(GetAttrInt(container.child("Properties").child("PageLimit"), "Value"), 200);
    QStringList types;
    for (pugi::xml_node file : container.child("Files").children("File"))
        types << GetAttrStr(file, "Type");
    // The blank is listed ahead of the pages, whose records refer to its sections by name.
    EXPECT_EQ(types.first(), QStringLiteral("Blank"));
    EXPECT_EQ(types.count(QStringLiteral("Pages")), pageFiles);

    doc.SaveToFile(path(QStringLiteral("N.zip")), 200);
    // Heights are the blank's again after loading; every record comes back.
    TZelDocCore back;
    back.LoadFromFile(path(QStringLiteral("N.zip")));
    EXPECT_EQ(back.Records().size(), doc.Records().size());
}

TEST_F(DocXml, ListTextOverAPageFileBoundaryReloadsAsOneRecord)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("l%1").arg(i);
    TZelVirtualField *text = doc.FindField(doc.Records().last(), QStringLiteral("Text"));
    // Forty lines make forty records in one group, far more than one page has room for.
    doc.ReflowField(text, lines.join(QStringLiteral("\r\n")));
    ASSERT_GT(doc.Pages().size(), 2);
    // A limit of one page per file puts the parts of the group into different files. The loader
    // must join them again instead of making a new record at the start of a file.
    doc.SaveToFile(path(QStringLiteral("B.zip")), 1);
    TZelDocCore back;
    back.LoadFromFile(path(QStringLiteral("B.zip")));
    EXPECT_EQ(back.Records().size(), doc.Records().size());
    EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));
}

TEST_F(DocXml, RenamedContainerStillLoads)
{
    doc.SaveToFile(path(QStringLiteral("X.zip")), 200);
    // The entries inside are still called X.xml, X_0000.xml and so on, so the loader cannot rely
    // on the name of the zip file to find the list.
    QFile::rename(path(QStringLiteral("X.zip")), path(QStringLiteral("Y.zip")));
    TZelDocCore back;
    back.LoadFromFile(path(QStringLiteral("Y.zip")));
    EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));
}

TEST_F(DocXml, ContainerSavedUnderANameEndingInDigitsLoadsRenamed)
{
    doc.SaveToFile(path(QStringLiteral("report_2024.zip")), 200);
    // The list inside is report_2024.xml, which itself looks like a numbered page file of
    // "report". With the zip renamed, the loader has only the entries to tell the two apart.
    QFile::rename(path(QStringLiteral("report_2024.zip")), path(QStringLiteral("copy.zip")));
    TZelDocCore back;
    back.LoadFromFile(path(QStringLiteral("copy.zip")));
    EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));
}

TEST_F(DocXml, PageFileNamesAreAppendedToTheBaseName)
{
    // The percent signs would be taken for place markers if the name went through QString::arg,
    // and "x_0001" already ends like a page file: its list is x_0001.xml and its first numbered
    // file x_0001_0000.xml.
    for (const QString &base : {QStringLiteral("a%2b"), QStringLiteral("%1%%"), QStringLiteral("x_0001")}) {
        SCOPED_TRACE(base.toStdString());
        const QList<TZelZipEntry> entries = doc.ContainerEntries(base, 1);
        // The list, the blank and at least one page must be there before the entries are indexed.
        ASSERT_GE(entries.size(), 3);
        EXPECT_EQ(entries[0].Name, base + QLatin1String(".xml"));
        EXPECT_EQ(entries[1].Name, base + QLatin1String("_0000.xml"));
        EXPECT_EQ(entries[2].Name, base + QLatin1String("_0001.xml"));
        doc.SaveToFile(path(base + QLatin1String(".zip")), 1);
        TZelDocCore back;
        back.LoadFromFile(path(base + QLatin1String(".zip")));
        EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));
    }
}

TEST_F(DocXml, OnlyTheEntriesTheDocumentNeedsAreInflated)
{
    QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("U"), 200);
    entries.append({QStringLiteral("unused.bin"), QByteArray(100000, 'z')});
    QByteArray bytes = ZelZipToBytes(entries);
    // An unused entry claiming 3 GiB whose data would not even inflate.
    ClaimEntrySize(bytes, "unused.bin", 0xC0000000u);
    DamageEntryData(bytes, "unused.bin");
    writeFile(path(QStringLiteral("U.zip")), bytes);
    TZelDocCore back;
    // Loading succeeds only if the loader takes sizes and data from listed entries and leaves the
    // others alone.
    back.LoadFromFile(path(QStringLiteral("U.zip")));
    EXPECT_EQ(DocSnapshot(back), DocSnapshot(doc));

    // The same claim on a listed page file refuses the container and changes nothing.
    bytes = ZelZipToBytes(doc.ContainerEntries(QStringLiteral("U"), 200));
    // U_0001.xml holds the pages, so its claimed size counts, and the container must be refused
    // before the target is touched.
    ClaimEntrySize(bytes, "U_0001.xml", 0xC0000000u);
    writeFile(path(QStringLiteral("U.zip")), bytes);
    TZelDocCore target;
    // The target gets a blank so that it has pages of its own; on an empty document a lost state
    // would be hard to notice.
    target.AssignBlank(&blank);
    const QByteArray before = DocSnapshot(target);
    EXPECT_EQ(messageOf([&] { target.LoadFromFile(path(QStringLiteral("U.zip"))); }), invalid);
    EXPECT_EQ(DocSnapshot(target), before);
}

TEST_F(DocXml, ABlankThatCannotBeReadLeavesTheDocumentAsItWas)
{
    // A second document header in the blank: reading it raises "Invalid mode!".
    QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("M"), 200);
    // Entry 1 is the file with the blank; entry 0 is only the list.
    pugi::xml_document xml;
    ASSERT_TRUE(ZelParseXml(xml, entries[1].Data));
    pugi::xml_node sections = xml.child("Document").child("Blank").child("Sections");
    // The copy gets another name, so a clash of names cannot be the reason for the error; what
    // remains is the second section with the same mode.
    sections.append_copy(sections.first_child()).child("Properties").child("Name").attribute("Value").set_value("Other");
    entries[1].Data = "\xEF\xBB\xBF" + ZelXmlToBytes(xml);
    writeFile(path(QStringLiteral("M.zip")), ZelZipToBytes(entries));

    const QByteArray before = DocSnapshot(doc);
    // Loaded into the filled document itself. The blank has to be read completely before anything
    // of the old document is given up.
    EXPECT_EQ(messageOf([&] { doc.LoadFromFile(path(QStringLiteral("M.zip"))); }), QStringLiteral("Invalid mode!"));
    EXPECT_EQ(DocSnapshot(doc), before);

    // The same rule for a document in a single XML file, where blank and pages share one tree.
    pugi::xml_document whole;
    doc.WriteDocumentXml(whole, pugi::xml_node());
    pugi::xml_node wholeSections = whole.child("Document").child("Blank").child("Sections");
    wholeSections.append_copy(wholeSections.first_child()).child("Properties").child("Name").attribute("Value").set_value(
        "Other");
    EXPECT_EQ(messageOf([&] { doc.LoadFromXml(whole, pugi::xml_node()); }), QStringLiteral("Invalid mode!"));
    EXPECT_EQ(DocSnapshot(doc), before);
}

TEST_F(DocXml, StoredLineBreaksAreKeptOnlyWhenThisMachineWrapsTheSame)
{
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("слово%1 и-ещё").arg(i);
    {
        TZelDocUpdateScope batch(doc);
        for (int i = 0; i < 40; ++i)
            doc.ReflowField(doc.FindField(doc.Records()[i % doc.Records().size()], QStringLiteral("Text")),
                            words.mid(0, 3 + i % 7).join(u' '));
    }
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    // The same file read where characters are wider: every line is wrapped again.
    TZelDocCore wider;
    {
        // The metrics are global. The former ones are kept and put back only after the
        // comparisons, because ReflowField below must measure with the same wide characters as the
        // load did.
        std::unique_ptr<TZelTextMetrics> kept = SetZelTextMetrics(std::make_unique<TZelFixedTextMetrics>(0.7));
        wider.LoadFromXml(xml, pugi::xml_node());
        // Wrapping every text again changes nothing: no stored break was kept.
        const QByteArray loaded = DocSnapshot(wider);
        // FieldText joins the pieces of a line, and ReflowField cuts them again. A stored break
        // that had been kept would move here and change the snapshot.
        for (TZelVirtualRecord *record : wider.Records())
            for (TZelVirtualField *field : record->Fields)
                wider.ReflowField(field, wider.FieldText(field));
        EXPECT_EQ(DocSnapshot(wider), loaded);
        // Without this the check could pass on texts that break alike at both widths.
        EXPECT_NE(DocSnapshot(wider), DocSnapshot(doc));
        SetZelTextMetrics(std::move(kept));
    }
    // Read back where it was made, breaks stay as they were.
    TZelDocCore same;
    same.LoadFromXml(xml, pugi::xml_node());
    EXPECT_EQ(DocSnapshot(same), DocSnapshot(doc));

    // A cut piece longer than the width could ever hold is never kept.
    pugi::xml_document hostile;
    hostile.reset(xml);
    // The last one, read when the stored breaks are trusted already.
    const pugi::xpath_node_set all = hostile.select_nodes("//Record[@Name='Op']/Fields/Field[@Name='Text']/Lines");
    ASSERT_FALSE(all.empty());
    // The last match may belong to a continuation record, since each record of a group has its own
    // Lines.
    pugi::xml_node lines = all[all.size() - 1].node();
    // Climbs from Lines over Field and Fields to Record. The GroupIndex is used below as the
    // position in Records().
    const QString name = GetAttrStr(lines.parent().parent().parent(), "GroupIndex");
    lines.remove_children();
    pugi::xml_node first = lines.append_child("Line");
    // 600 characters marked as a cut piece, then "y" with a hard end: together one line of 601
    // characters. Taken alone it needs 22 lines, 21 of 28 characters and one of 13.
    first.append_attribute("Value") = QString(600, u'x').toUtf8().constData();
    first.append_attribute("UseCF") = 0;
    pugi::xml_node second = lines.append_child("Line");
    second.append_attribute("Value") = "y";
    second.append_attribute("UseCF") = 1;
    TZelDocCore back;
    back.LoadFromXml(hostile, pugi::xml_node());
    const TZelVirtualField *text = back.FindField(back.Records()[name.toInt()], QStringLiteral("Text"));
    // Only the end is compared, because pieces of the old text may stand in earlier records of the
    // same group.
    EXPECT_TRUE(back.FieldText(text).endsWith(QString(600, u'x') + QStringLiteral("y\r\n")));
    for (const TZelVirtualField *f = text; f; f = f->Next)
        for (const TZelVirtualLine &line : f->Lines)
            EXPECT_LE(line.Text.size(), 28);
}

TEST_F(DocXml, HostileContainers)
{
    // One page per file: entry 0 is the list, 1 the blank and 2 the first page.
    const QList<TZelZipEntry> good = doc.ContainerEntries(QStringLiteral("H"), 1);
    struct Case
    {
        const char *name;
        QList<TZelZipEntry> entries;
        QString error; // empty: loads
    };
    // Only the entry is renamed while the list still asks for H_0001.xml, so this case has to end
    // exactly like the missing page file.
    QList<TZelZipEntry> slip = good;
    for (TZelZipEntry &e : slip)
        if (e.Name == QLatin1String("H_0001.xml"))
            e.Name = QStringLiteral("../H_0001.xml");
    QList<TZelZipEntry> missing = good;
    missing.removeAt(2);
    QList<TZelZipEntry> damaged = good;
    // The elements are never closed, so this is a parse error and not merely a page without
    // content.
    damaged[2].Data = "\xEF\xBB\xBF<Document><Pages><Page>";
    QList<TZelZipEntry> noBlank = good;
    noBlank.removeAt(1);
    const QList<TZelZipEntry> nothing{{QStringLiteral("readme.txt"), "hello"},
                                      {QStringLiteral("../../evil.xml"), "<Document/>"}};
    // A page file that is absent is tolerated, but one that is present and unreadable is not.
    // Without a blank there is nothing to build the pages from.
    const QList<Case> cases{
        {"zip-slip page file is left out", slip, {}},
        {"missing page file", missing, {}},
        {"damaged page XML", damaged, QStringLiteral("xml")},
        {"no blank", noBlank, invalid},
        {"nothing usable", nothing, invalid},
    };
    const QByteArray before = DocSnapshot(doc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(QStringLiteral("H.zip")), ZelZipToBytes(c.entries));
        TZelDocCore target;
        target.AssignBlank(&blank);
        const QByteArray empty = DocSnapshot(target);
        const QString error = messageOf([&] { target.LoadFromFile(path(QStringLiteral("H.zip"))); });
        // An empty error text marks the cases that must load.
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(target.Blank().ID(), QStringLiteral("DOC"));
            // The first page's file is gone with what it held; the rest is there.
            EXPECT_EQ(target.Pages().size(), doc.Pages().size() - 1);
            // The title was typed on the first page, so it went with that file. The last record
            // shows that the later pages kept their content.
            EXPECT_EQ(target.FieldText(target.Pages()[0]->Parts[0][0]->Fields[0]), QString());
            EXPECT_EQ(target.Records().last()->Fields[0]->Lines, doc.Records().last()->Fields[0]->Lines);
        } else {
            // The exact wording is compared only for the common message; for damaged XML it is
            // enough that some error is raised.
            EXPECT_FALSE(error.isEmpty());
            if (c.error == invalid)
                EXPECT_EQ(error, invalid);
            // Nothing is changed by a refused container.
            EXPECT_EQ(DocSnapshot(target), empty);
        }
    }
    EXPECT_EQ(DocSnapshot(doc), before);
    // Starts like a zip file but has no valid structure after the signature, so recognising the
    // first bytes is not enough.
    writeFile(path(QStringLiteral("H.zip")), "PK\x03\x04 broken");
    EXPECT_EQ(messageOf([&] { doc.LoadFromFile(path(QStringLiteral("H.zip"))); }), invalid);
}

TEST_F(DocXml, PlainXmlFilesLoadToo)
{
    const QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("P"), 10);
    // Unpacks the container into the folder. Loading P.xml must then find the other files beside
    // it by the names in the list.
    for (const TZelZipEntry &e : entries)
        writeFile(path(e.Name), e.Data);
    TZelDocCore fromContainer;
    fromContainer.LoadFromFile(path(QStringLiteral("P.xml")));
    EXPECT_EQ(DocSnapshot(fromContainer), DocSnapshot(doc));

    pugi::xml_document xml;
    ZelAddXmlDeclaration(xml);
    // The other plain form: one file with Document at its root, holding blank and pages together.
    doc.WriteDocumentXml(xml, pugi::xml_node());
    writeFile(path(QStringLiteral("D.xml")), ZelXmlToBytes(xml));
    TZelDocCore fromDocument;
    fromDocument.LoadFromFile(path(QStringLiteral("D.xml")));
    EXPECT_EQ(DocSnapshot(fromDocument), DocSnapshot(doc));

    // A missing file changes nothing; a document without a blank is left empty.
    fromDocument.LoadFromFile(path(QStringLiteral("missing.zip")));
    EXPECT_EQ(DocSnapshot(fromDocument), DocSnapshot(doc));
    pugi::xml_document bare;
    bare.append_child("Document");
    // Unlike the refused containers, this does change the document: the error is raised and the
    // pages are gone, but the result does not count as modified.
    EXPECT_EQ(messageOf([&] { fromDocument.LoadFromXml(bare, pugi::xml_node()); }), invalid);
    EXPECT_TRUE(fromDocument.Pages().isEmpty());
    EXPECT_FALSE(fromDocument.Modified());
    pugi::xml_document other;
    // A root element with another name gives the same error as a document without a blank.
    other.append_child("Other");
    EXPECT_EQ(messageOf([&] { fromDocument.LoadFromXml(other, pugi::xml_node()); }), invalid);
}

TEST_F(DocXml, PicturesComeOnlyFromTheBytesTheyCarry)
{
    // A real picture at a real path, so a loader that followed the file name would find something
    // to show.
    writeFile(path(QStringLiteral("on-disk.png")), PngBytes(9, 9));
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    pugi::xml_node field = xml.child("Document").child("Pages").child("Page").child("Sections");
    // Point the first field picture at a file and drop its bytes.
    for (pugi::xml_node data : xml.select_nodes("//Data") | std::views::transform([](auto n) { return n.node(); })) {
        // Every Data element is changed, so the sketches lose their bytes along with the field
        // picture.
        data.attribute("Filename").set_value(QFile::encodeName(path(QStringLiteral("on-disk.png"))).constData());
        data.text().set("");
    }
    (void)field;
    TZelDocCore back;
    back.LoadFromXml(xml, pugi::xml_node());
    EXPECT_FALSE(back.Records()[1]->Fields[0]->Picture);
    // A field stays without its picture, whereas a sketch has nothing left to show and is dropped.
    EXPECT_TRUE(back.Sketches().isEmpty());
}

TEST_F(DocXml, ExtremeHeightsAndSketchSizesLayOutWithoutOverflow)
{
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    // The largest and the smallest 32-bit integer. Adding to the first or negating the second does
    // not fit in an int.
    const char *extremes[] = {"2147483647", "-2147483648"};
    for (const char *extreme : extremes) {
        SCOPED_TRACE(extreme);
        pugi::xml_document copy;
        copy.reset(xml);
        // Changes the heights in the blank, from which the records take theirs on loading.
        for (const pugi::xpath_node &n : copy.select_nodes("//Section/Properties/Height | //Section/Properties/FixedHeight"))
            n.node().attribute("Value").set_value(extreme);
        for (const pugi::xpath_node &n : copy.select_nodes("//Sketch")) {
            // All four numbers go to the same extreme, so the far edge, left plus width, would
            // overflow if it were added up as int.
            for (const char *name : {"Left", "Top", "Width", "Height"})
                n.node().attribute(name).set_value(extreme);
        }
        TZelDocCore back;
        back.LoadFromXml(copy, pugi::xml_node());
        ASSERT_FALSE(back.Pages().isEmpty());
        // Each record starts where the one above it ends and is as tall as its height says,
        // whatever the file said: no sum wrapped around.
        for (int p = 0; p < back.Pages().size(); ++p)
            for (int part = 0; part < 3; ++part) {
                const QList<TZelVirtualRecord *> &records = back.Pages()[p]->Parts[part];
                for (int k = 0; k < records.size(); ++k) {
                    const TZelRect r = back.RecordRect(records[k]);
                    // The test subtracts in 64 bits so that it cannot overflow itself when Top and
                    // Bottom lie far apart.
                    EXPECT_EQ(qint64(r.Bottom) - r.Top, back.ToPixels(records[k]->Height));
                    if (k > 0)
                        EXPECT_EQ(r.Top, back.RecordRect(records[k - 1]).Bottom);
                }
            }
        for (const TZelVirtualSketch *sketch : back.Sketches()) {
            const TZelRect r = back.SketchRect(sketch);
            // Both ways of getting a sketch rectangle must give ordered edges, including for
            // negative sizes.
            EXPECT_LE(r.Left, r.Right);
            EXPECT_LE(r.Top, r.Bottom);
            const TZelRect b = TZelDocCore::SketchBounds(sketch);
            EXPECT_LE(b.Left, b.Right);
            EXPECT_LE(b.Top, b.Bottom);
        }
        EXPECT_GT(back.DocumentHeight(), 0);
    }
}

TEST_F(DocXml, AFileListedMoreThanOnceIsRefusedAsAWhole)
{
    // One page file made large by a comment of 8 MB that deflates to a few KB.
    QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("L"), 200);
    ASSERT_EQ(entries.size(), 3);
    // 8 << 20 is 8388608 spaces. A comment leaves the content of the pages as it was, so one
    // listing must still load as the same document.
    entries[2].Data += "<!--" + QByteArray(8 << 20, ' ') + "-->";
    const QByteArray before = DocSnapshot(doc);
    // With 48 listings the loader would have to parse some 384 MB from this one small container if
    // it took the list at its word.
    for (const int times : {1, 8, 48}) {
        SCOPED_TRACE(times);
        QByteArray files = "<File ID=\"L_0000.xml\" Type=\"Blank\"/>";
        for (int i = 0; i < times; ++i)
            files += "<File ID=\"L_0001.xml\" Type=\"Pages\"/>";
        entries[0].Data = "\xEF\xBB\xBF<Container><Properties><PageLimit Value=\"200\"/></Properties><Files>" + files
                          + "</Files></Container>";
        const QByteArray bytes = ZelZipToBytes(entries);
        // 512 << 10 is 524288 bytes, so the size of the container gives no hint of how much it
        // unpacks to.
        EXPECT_LT(bytes.size(), 512 << 10);
        writeFile(path(QStringLiteral("L.zip")), bytes);
        TZelDocCore target;
        target.AssignBlank(&blank);
        const QByteArray empty = DocSnapshot(target);
        const QString error = messageOf([&] { target.LoadFromFile(path(QStringLiteral("L.zip"))); });
        // Listed once, the large page file is fine; its size is not the reason for the refusal in
        // the other rounds.
        if (times == 1) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(DocSnapshot(target), before);
        } else {
            EXPECT_EQ(error, invalid);
            EXPECT_EQ(DocSnapshot(target), empty);
        }
        // Listed twice in a container of plain files beside it: refused the same way.
        for (const TZelZipEntry &e : entries)
            writeFile(path(e.Name), e.Data);
        TZelDocCore plain;
        const QString plainError = messageOf([&] { plain.LoadFromFile(path(QStringLiteral("L.xml"))); });
        EXPECT_EQ(plainError, times == 1 ? QString() : invalid);
    }
}

TEST_F(DocXml, NumbersBeyondTheIntRangeReadAsMissing)
{
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    // The Text field of the first record, which has a colour, alignment and layout of its own.
    const char *field = "(//Record)[2]/Fields/Field[@Name='Text']";
    const struct
    {
        std::string element;
        const char *attribute;
        const char *value;
    } cases[] = {
        // Each wraps to a small value that would be taken: 9, 0xFF, 2 and 1.
        {field, "FontSize", "4294967305"},
        {field, "FontColor", "4294967551"},
        {field, "Align", "4294967298"},
        {field, "Layout", "4294967297"},
        {"(//Page/Sections/Section[@ID='0'])[1]", "ID", "4294967297"},
        {field, "FontSize", "99999999999999999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        pugi::xml_document overflowing;
        overflowing.reset(xml);
        pugi::xml_node element = overflowing.select_node(c.element.c_str()).node();
        // With a missing attribute set_value would do nothing, both copies would be equal, and the
        // case would pass without testing anything.
        ASSERT_TRUE(element.attribute(c.attribute));
        element.attribute(c.attribute).set_value(c.value);
        pugi::xml_document missing;
        missing.reset(xml);
        // The copy without the attribute is the yardstick, so the test needs no knowledge of the
        // defaults that take the place of the value.
        missing.select_node(c.element.c_str()).node().remove_attribute(c.attribute);

        TZelDocCore fromOverflow;
        fromOverflow.LoadFromXml(overflowing, pugi::xml_node());
        TZelDocCore fromMissing;
        fromMissing.LoadFromXml(missing, pugi::xml_node());
        EXPECT_EQ(DocSnapshot(fromOverflow), DocSnapshot(fromMissing));
    }
    // Ten digits within the range still read as written.
    pugi::xml_document large;
    large.reset(xml);
    // Just below the limit of 2147483647: a check that merely counted digits could refuse it.
    large.select_node(field).node().attribute("FontColor").set_value("1000000000");
    TZelDocCore back;
    back.LoadFromXml(large, pugi::xml_node());
    EXPECT_EQ(back.FindField(back.Records()[0], QStringLiteral("Text"))->Font.Color, 1000000000);
}

TEST_F(DocXml, AMasterRecordWithoutItsExtensionIsADamagedFile)
{
    pugi::xml_document xml;
    doc.WriteDocumentXml(xml, pugi::xml_node());
    // Section 1 is the body of a page. The matches come in document order, across all pages.
    const auto bodyRecords = [](pugi::xml_document &d) {
        std::vector<pugi::xml_node> list;
        for (const pugi::xpath_node &n : d.select_nodes("//Section[@ID='1']/Records/Record"))
            list.push_back(n.node());
        return list;
    };
    const auto named = [&](pugi::xml_document &d, const char *name, int which) {
        int seen = 0;
        // which counts from 0. The name is compared first, so seen goes up only for records of
        // that name. When there is no match the result is an empty node.
        for (pugi::xml_node r : bodyRecords(d))
            if (std::string_view(r.attribute("Name").value()) == name && seen++ == which)
                return r;
        return pugi::xml_node();
    };
    const struct
    {
        const char *name;
        std::function<void(pugi::xml_document &)> edit;
        bool loads;
    } cases[] = {
        {"the first extension is gone",
         [&](pugi::xml_document &d) {
             pugi::xml_node ext = named(d, "Ext", 0);
             ext.parent().remove_child(ext);
         },
         false},
        {"the last extension is gone",
         [&](pugi::xml_document &d) {
             // Number 3 is the last one, as the fixture has four Master records with one Ext each.
             // A master left open at the very end has no later record to reveal it, so the check
             // must also run when the pages are finished.
             pugi::xml_node ext = named(d, "Ext", 3);
             ext.parent().remove_child(ext);
         },
         false},
        {"a record between master and extension",
         [&](pugi::xml_document &d) {
             pugi::xml_node master = named(d, "Master", 1);
             pugi::xml_node other = named(d, "Op", 0);
             pugi::xml_node copy = master.parent().insert_copy_after(other, master);
             // The copy gets a group number of its own, so it counts as a separate record and not
             // as a continuation of the Op record it was copied from.
             copy.attribute("GroupIndex").set_value("100000");
         },
         false},
        {"an extension without its master", [&](pugi::xml_document &d) {
             // The reverse case is accepted: the extension stays as a record, and only the master
             // is missing from the count.
             pugi::xml_node master = named(d, "Master", 0);
             master.parent().remove_child(master);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document edited;
        edited.reset(xml);
        c.edit(edited);
        // The target holds a blank before the load, so the snapshot shows whether a refused file
        // left it untouched.
        TZelDocCore target;
        target.AssignBlank(&blank);
        const QByteArray empty = DocSnapshot(target);
        const QString error = messageOf([&] { target.LoadFromXml(edited, pugi::xml_node()); });
        if (c.loads) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(target.Records().size(), doc.Records().size() - 1);
        } else {
            EXPECT_EQ(error, invalid);
            EXPECT_EQ(DocSnapshot(target), empty);
        }
        // The same pages as the page file of a container.
        QList<TZelZipEntry> entries = doc.ContainerEntries(QStringLiteral("E"), 200);
        pugi::xml_document pages;
        ZelAddXmlDeclaration(pages);
        pages.append_child("Document").append_copy(edited.child("Document").child("Pages"));
        // With 200 pages per file all pages share entry 2. The container path must reach the same
        // verdict as the single XML file.
        entries[2].Data = "\xEF\xBB\xBF" + ZelXmlToBytes(pages);
        writeFile(path(QStringLiteral("E.zip")), ZelZipToBytes(entries));
        TZelDocCore fromZip;
        EXPECT_EQ(messageOf([&] { fromZip.LoadFromFile(path(QStringLiteral("E.zip"))); }), c.loads ? QString() : invalid);
    }
}

TEST_F(DocXml, SaveThatCannotWriteRaises)
{
    EXPECT_FALSE(messageOf([&] { doc.SaveToFile(path(QStringLiteral("no/such/folder/X.zip")), 200); }).isEmpty());
    // The missing folders are not created on the way either.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("no/such/folder/X.zip"))));
}

namespace {

// 30 short records that fit in any metrics, then 40 long ones that wrap.
void fillShortThenLong(TZelDocCore &doc)
{
    // The batch ends with the function, so the caller gets a finished layout.
    TZelDocUpdateScope batch(doc);
    for (int i = 0; i < 70; ++i) {
        doc.AddRecord(QStringLiteral("Op"));
        // The order matters: the first 30 texts break alike under all metrics used here, so a
        // loader cannot judge the stored breaks by the first records alone. Other tests also rely
        // on the first records having one line and no continuation.
        const QString text = i < 30 ? QStringLiteral("коротко %1").arg(i)
                                    : QStringLiteral("строка %1 длинная, её перенос зависит от ширины букв "
                                                     "шрифта: где-то раньше, где-то позже")
                                          .arg(i);
        doc.ReflowField(doc.FindField(doc.Records().last(), QStringLiteral("Text")), text);
    }
}

std::unique_ptr<TZelTextMetrics> metricsNamed(double advance)
{
    // 0 is a marker for the screen fonts and not a width, so it must not reach the fixed metrics.
    if (advance == 0)
        return std::make_unique<TZelScreenTextMetrics>();
    return std::make_unique<TZelFixedTextMetrics>(advance);
}

// The document of fillShortThenLong laid out afresh under the metrics in force, and its XML.
QByteArray freshLayout(const TZelBlank &blank, pugi::xml_document *xml = nullptr)
{
    // The document lives only in this function; the snapshot and the optional XML are all that
    // remains of it.
    TZelDocCore doc;
    doc.AssignBlank(&blank);
    fillShortThenLong(doc);
    if (xml)
        doc.WriteDocumentXml(*xml, pugi::xml_node());
    return DocSnapshot(doc);
}

} // namespace

TEST(DocXmlLayout, ALoadedDocumentLaysOutAsAFreshLayoutWould)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    // Advance per point of the fixed metrics; 0 for the screen's own fonts.
    const std::pair<double, double> pairs[] = {{0.5, 0.7}, {0.7, 0.5}, {0.5, 0.55}, {0.6, 0}, {0, 0.6}};
    for (const auto &[saved, loaded] : pairs) {
        pugi::xml_document xml;
        std::unique_ptr<TZelTextMetrics> kept = SetZelTextMetrics(metricsNamed(saved));
        const QByteArray savedLayout = freshLayout(blank, &xml);
        // The value returned here is the metrics for saving, which may go; kept already holds the
        // ones to restore.
        SetZelTextMetrics(metricsNamed(loaded));
        const QByteArray fresh = freshLayout(blank);
        TZelDocCore doc;
        // Loaded while the same metrics as for fresh are in force. They are put back before the
        // checks, which compare finished layouts.
        doc.LoadFromXml(xml, pugi::xml_node());
        SetZelTextMetrics(std::move(kept));
        EXPECT_NE(fresh, savedLayout) << saved << " -> " << loaded; // the metrics do differ
        EXPECT_EQ(DocSnapshot(doc), fresh) << saved << " -> " << loaded;
    }
}

TEST(DocXmlLayout, AHandEditedWrapIsWrappedAgain)
{
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    // Matches come in document order. Number 2 is the third record because the short ones in front
    // have no continuations that would add matches.
    const auto textLines = [](pugi::xml_document &xml) {
        return xml.select_nodes("//Record[@Name='Op']/Fields/Field[@Name='Text']/Lines");
    };
    // A short line cut in two.
    const auto cutShort = [&](pugi::xml_document &xml) {
        pugi::xml_node lines = textLines(xml)[2].node();
        // An ASSERT in a lambda leaves only the lambda, so the test goes on with the XML
        // unchanged, though already marked as failed.
        ASSERT_STREQ(lines.child("Line").attribute("Value").value(), "коротко 2");
        // The pieces still join to the same text, "корот" + "ко 2"; only the break is one that no
        // wrap would make.
        lines.child("Line").attribute("Value").set_value("корот");
        lines.child("Line").attribute("UseCF").set_value(0);
        pugi::xml_node rest = lines.append_child("Line");
        rest.append_attribute("Value") = "ко 2";
        rest.append_attribute("UseCF") = 1;
    };
    // A long line near the end stored whole, its continuation records taken away.
    const auto joinLong = [&](pugi::xml_document &xml) {
        const pugi::xpath_node_set all = textLines(xml);
        // The last match is the end of the last text, so the one before it must still have a piece
        // to follow. The assertion checks this by its UseCF of 0.
        pugi::xml_node lines = all[all.size() - 2].node();
        ASSERT_EQ(GetAttrInt(lines.child("Line"), "UseCF"), 0); // wrapped in the saved layout
        QString whole = GetAttrStr(lines.child("Line"), "Value");
        pugi::xml_node record = lines.parent().parent().parent();
        const int group = GetAttrInt(record, "GroupIndex");
        for (pugi::xml_node next = record.next_sibling("Record"); next && GetAttrInt(next, "GroupIndex") == group;) {
            // The next sibling is fetched before the removal, since a removed node no longer leads
            // to its neighbours.
            const pugi::xml_node after = next.next_sibling("Record");
            const pugi::xml_node field = next.child("Fields").find_child_by_attribute("Field", "Name", "Text");
            for (pugi::xml_node line : field.child("Lines").children("Line"))
                whole += GetAttrStr(line, "Value");
            record.parent().remove_child(next);
            next = after;
        }
        lines.remove_children();
        pugi::xml_node one = lines.append_child("Line");
        one.append_attribute("Value") = whole.toUtf8().constData();
        // With the pieces joined, the line has to carry the hard end that the last removed piece
        // carried.
        one.append_attribute("UseCF") = 1;
    };
    // The two lambdas have different types; std::function gives the list one element type.
    for (const auto &edit : {std::function<void(pugi::xml_document &)>(cutShort), std::function<void(pugi::xml_document &)>(joinLong)}) {
        pugi::xml_document xml;
        const QByteArray fresh = freshLayout(blank, &xml);
        edit(xml);
        TZelDocCore doc;
        doc.LoadFromXml(xml, pugi::xml_node());
        // Neither edit changes the text, so loading must arrive at the very layout that a fresh
        // document gets.
        EXPECT_EQ(DocSnapshot(doc), fresh);
    }
}

TEST(DocXmlLayout, StoredLinesDecodeEachAsItsOwnText)
{
    // A field's stored lines are decoded as one text only where that gives what decoding each
    // line apart gives: a character cut between two lines and a malformed byte decode line by
    // line. A U+FEFF that begins a line is a character of its text, kept either way.
    TZelDocTestEnv env;
    TZelBlank blank;
    FillDocBlank(blank);
    struct Case
    {
        // The bytes of a stored line with its UseCF flag: 0 joins it to the next line, 1 ends it.
        std::vector<std::pair<const char *, int>> Lines;
    };
    // D0 9E is one Cyrillic letter and F0 9F 98 80 one emoji; some cases cut them between lines,
    // one with an empty line in the gap. Decoded as one text they would be whole, decoded line by
    // line the halves are malformed. C0 80 is never valid UTF-8. The literal "\x9E" "b" is split
    // because the b would otherwise be read as part of the hex number.
    const Case cases[] = {
        {{{"Опер", 0}, {"ация 1", 1}}},
        {{{"a\xD0", 0}, {"\x9E" "b", 1}}},
        {{{"a\xD0", 0}, {"", 0}, {"\x9E" "b", 1}}},
        {{{"x", 0}, {"\xEF\xBB\xBF" "c", 1}}},
        {{{"\xEF\xBB\xBF" "c", 0}, {"d", 1}}},
        {{{"bad \xC0\x80 byte", 1}}},
        {{{"smile \xF0\x9F\x98", 0}, {"\x80 done", 1}}},
        {{{"smile \xF0\x9F\x98\x80", 0}, {" done", 1}}},
    };
    pugi::xml_document xml;
    freshLayout(blank, &xml);
    const pugi::xpath_node_set all = xml.select_nodes("//Record[@Name='Op']/Fields/Field[@Name='Text']/Lines");
    std::vector<QString> expected;
    for (size_t k = 0; k < std::size(cases); ++k) {
        // The first records hold one short line each.
        pugi::xml_node lines = all[k].node();
        lines.remove_children();
        QString text;
        for (const auto &[value, cf] : cases[k].Lines) {
            pugi::xml_node line = lines.append_child("Line");
            line.append_attribute("Value") = value;
            line.append_attribute("UseCF") = cf;
            // Each line is decoded apart and then joined, which is the result the loader must
            // match however it reads the lines.
            text += ZelFromUtf8(value) + (cf ? QStringLiteral("\r\n") : QString());
        }
        expected.push_back(text);
    }
    // Checks the expected texts themselves: if ZelFromUtf8 dropped a leading U+FEFF, expected and
    // loaded text could agree on the loss.
    ASSERT_EQ(expected[3], QStringLiteral("x\uFEFFc\r\n"));
    ASSERT_EQ(expected[4], QStringLiteral("\uFEFFcd\r\n"));
    TZelDocCore doc;
    doc.LoadFromXml(xml, pugi::xml_node());
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(doc.FieldText(doc.FindField(doc.Records().at(qsizetype(k)), QStringLiteral("Text"))), expected[k])
            << k;
}
