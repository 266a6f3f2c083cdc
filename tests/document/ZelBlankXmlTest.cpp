/*
 * Checks how a blank is written to XML, hashed and read back. The helpers wrap short fragments
 * into a whole Blank element, read it, or pull one attribute out of the written text, so that a
 * case need state only what it is about. Writing is tested down to the byte, because the hash is
 * computed from those bytes. Reading is tested for its fallbacks on odd values and for leaving the
 * blank unchanged when a file is refused. The fixture blank serves as the full example, and chains
 * of 40,000 fields as the large one.
 */
#include "document/ZelBlank.h"
#include "document/ZelXml.h"
#include "foundation/ZelClasses.h"
#include "foundation/ZelException.h"

#include "ZelBlankFixture.h"
#include "ZelTestImages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

// A blank read from a Blank element made of the given Properties and Sections text.
QByteArray blankXml(const char *properties, const char *sections = "")
{
    return QByteArray("<?xml version=\"1.0\"?><Blank><Properties>") + properties + "</Properties><Sections>"
           + sections + "</Sections></Blank>";
}

// One section with one field around the given elements, meant as the second argument of blankXml
// and read back through onlyField.
QByteArray fieldXml(const char *children)
{
    return QByteArray("<Section><Fields><Field>") + children + "</Field></Fields></Section>";
}

std::unique_ptr<TZelBlank> readBlank(const QByteArray &xml)
{
    auto blank = std::make_unique<TZelBlank>();
    blank->LoadFromXml(xml);
    return blank;
}

// Expects at least one section with one field and does not check for them, so it fits only blanks
// built that way.
const TZelFieldItem &onlyField(const TZelBlank &blank)
{
    return *blank.Sections().Items(0)->Fields().Items(0);
}

// The Value attribute of the first element of that name in the written XML.
QString writtenValue(const TZelCustomBlank &blank, const char *element, const char *attribute = "Value")
{
    pugi::xml_document xml;
    ZelParseXml(xml, blank.SaveToXml());
    // The search takes the first match anywhere in the document. Where a name occurs at several
    // levels the caller passes a longer path: "Style" finds the blank's own, "Field/Style" that of
    // a field. An element that is absent gives an empty string.
    const pugi::xpath_node node = xml.select_node((QByteArray("//") + element).constData());
    return QString::fromUtf8(node.node().attribute(attribute).value());
}

} // namespace

TEST(ZelBlankXml, RoundTripKeepsEveryFieldAndSection)
{
    TZelBlank source;
    FillFixtureBlank(source);
    TZelBlank copy;
    copy.LoadFromXml(source.SaveToXml());
    ExpectSameBlank(source, copy);
    // The hash is made from the written XML, so equality here also means that the copy writes the
    // same bytes as its source.
    EXPECT_EQ(copy.Hash(), source.Hash());
    // The anchored field is written after its anchor, so the read list is in writing order.
    const TZelFields &fields = copy.Sections().Items(1)->Fields();
    ASSERT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields.Items(1)->Name(), "Note");
    EXPECT_EQ(fields.Items(2)->Name(), QString::fromUtf8("Ед"));
    EXPECT_EQ(fields.Items(2)->AbsoluteLeft(), -300);
    EXPECT_EQ(fields.Items(2)->AbsoluteTop(), 50);
}

TEST(ZelBlankXml, StoredSizeBecomesThePageTableSize)
{
    TZelBlank source;
    source.SetFormat(pfA3);
    source.SetOrientation(poLandscape);
    // The size of the format is written, not the stored one: landscape A3 gives 42000 by 29700,
    // although the stored width is still the default 21000. After reading, this becomes the stored
    // size, so a round trip can change StoredWidth().
    EXPECT_EQ(writtenValue(source, "Width"), "42000");
    EXPECT_EQ(writtenValue(source, "Height"), "29700");
    TZelBlank copy;
    copy.LoadFromXml(source.SaveToXml());
    EXPECT_EQ(copy.StoredWidth(), 42000);
    EXPECT_EQ(copy.StoredHeight(), 29700);
}

TEST(ZelBlankXml, HashIsTheDigestOfTheMarkAndTheXml)
{
    TZelBlank blank;
    // Line ends, the two-space indent and the blank before each closing slash are part of the
    // expected bytes. The numbers are the defaults as codes: format 4 is pfA4, and colour 16777215
    // is 0xFFFFFF.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<Blank>\r\n"
        "  <Properties>\r\n"
        "    <ID Value=\"\" />\r\n"
        "    <Caption Value=\"\" />\r\n"
        "    <Version Value=\"0\" />\r\n"
        "    <Width Value=\"21000\" />\r\n"
        "    <Height Value=\"29700\" />\r\n"
        "    <Orientation Value=\"0\" />\r\n"
        "    <Format Value=\"4\" />\r\n"
        "    <Padding Left=\"0\" Top=\"0\" Right=\"0\" Bottom=\"0\" />\r\n"
        "    <Color Value=\"16777215\" />\r\n"
        "    <Style Value=\"0\" />\r\n"
        "    <BackgroundMode Value=\"1\" />\r\n"
        "    <Background />\r\n"
        "  </Properties>\r\n"
        "  <Sections />\r\n"
        "</Blank>\r\n";
    EXPECT_EQ(blank.SaveToXml(), expected);
    // SaveToXml leaves out the three-byte UTF-8 mark, but the hash counts it in front, so a digest
    // of the saved XML alone would differ. The result is upper-case hexadecimal.
    const QByteArray digest =
        QCryptographicHash::hash("\xEF\xBB\xBF" + expected, QCryptographicHash::Md5).toHex().toUpper();
    EXPECT_EQ(blank.Hash(), QString::fromLatin1(digest));
}

TEST(ZelBlankXml, HashIsTheSameInEveryRun)
{
    // Recorded once: any change of the writer's bytes would break stored hashes.
    TZelBlank blank;
    FillFixtureBlank(blank);
    // The digest depends on the fixture's contents as well, so editing FillFixtureBlank changes it
    // even when the writer is untouched.
    EXPECT_EQ(blank.Hash(), "0AF59ABA0B5026D90D061A93E5317788");
    // A second blank, filled the same way, shows that the hash depends on content alone and not on
    // the particular objects.
    TZelBlank again;
    FillFixtureBlank(again);
    EXPECT_EQ(again.Hash(), blank.Hash());
    again.SetCaption(QStringLiteral("другая"));
    EXPECT_NE(again.Hash(), blank.Hash());
}

TEST(ZelBlankXml, AttributeValuesAreEscapedAndSurvive)
{
    TZelBlank blank;
    // Tab, line feed and carriage return have to be written as character references, because an
    // XML reader turns the bare characters inside an attribute into spaces.
    const QString caption = QStringLiteral("a\"b&c<d>e\tf\ng\rh");
    blank.SetCaption(caption);
    const QByteArray xml = blank.SaveToXml();
    EXPECT_TRUE(xml.contains("<Caption Value=\"a&quot;b&amp;c&lt;d&gt;e&#x9;f&#xA;g&#xD;h\" />")) << xml.constData();
    EXPECT_EQ(readBlank(xml)->Caption(), caption);

    TZelFieldItem *field = blank.Sections().Add()->Fields().Add();
    field->SetLines({QStringLiteral("a"), QStringLiteral("b")});
    // A line break follows each line, the last one included. Reading must not take that final
    // break for a third, empty line.
    EXPECT_EQ(writtenValue(blank, "Text"), "a\r\nb\r\n");
    EXPECT_EQ(onlyField(*readBlank(blank.SaveToXml())).Lines(), (QStringList{"a", "b"}));
}

// One property set on a blank and the code expected for it in the XML. The element is a search
// path as writtenValue takes it.
struct CodeCase
{
    const char *element;
    const char *written; // the property set, written as this code
    std::function<void(TZelBlank &)> set;
};

TEST(ZelBlankXml, ValueCodesWritten)
{
    // The codes belong to the file format and have gaps: a custom page is 1000, the body modes are
    // 10, 20 and 30, and space filling is 40. Reverse landscape comes before reverse portrait, 2
    // and 3. The last case shows a colour with its top bit set, which is written as a negative
    // number.
    const std::vector<CodeCase> cases = {
        {"Format", "1000", [](TZelBlank &b) { b.SetFormat(pfCustom); }},
        {"Format", "0", [](TZelBlank &b) { b.SetFormat(pfA0); }},
        {"Format", "8", [](TZelBlank &b) { b.SetFormat(pfA8); }},
        {"Orientation", "3", [](TZelBlank &b) { b.SetOrientation(poReversePortrait); }},
        {"Orientation", "2", [](TZelBlank &b) { b.SetOrientation(poReverseLandscape); }},
        {"Style", "5", [](TZelBlank &b) { b.SetStyle(psLineSchool); }},
        {"BackgroundMode", "0", [](TZelBlank &b) { b.SetBackgroundMode(pbmStretch); }},
        {"Mode", "1", [](TZelBlank &b) { b.Sections().Add()->SetMode(smDocHeader); }},
        {"Mode", "2", [](TZelBlank &b) { b.Sections().Add()->SetMode(smPageHeader); }},
        {"Mode", "3", [](TZelBlank &b) { b.Sections().Add()->SetMode(smPageFooter); }},
        {"Mode", "4", [](TZelBlank &b) { b.Sections().Add()->SetMode(smPageFooterFirst); }},
        {"Mode", "10", [](TZelBlank &b) { b.Sections().Add(); }},
        {"Mode", "20", [](TZelBlank &b) { b.Sections().Add()->SetMode(smPageBodyList); }},
        {"Mode", "30", [](TZelBlank &b) { b.Sections().Add()->SetMode(smPageBodyStretch); }},
        {"Mode", "40", [](TZelBlank &b) { b.Sections().Add()->SetMode(smSpaceFilling); }},
        {"Align", "1", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetAlign(TZelAlignment::Center); }},
        {"Align", "2", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetAlign(TZelAlignment::Right); }},
        {"Layout", "1", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetLayout(TZelLayout::Center); }},
        {"Layout", "2", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetLayout(TZelLayout::Bottom); }},
        {"Field/Style", "2", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetStyle(fsDate); }},
        {"Field/Style", "1", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetStyle(fsList); }},
        {"Extension", "1", [](TZelBlank &b) { b.Sections().Add()->SetExtension(true); }},
        {"Editable", "0", [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetEditable(false); }},
        {"Field/Color", "-2147483648",
         [](TZelBlank &b) { b.Sections().Add()->Fields().Add()->SetColor(int(0x80000000u)); }},
    };
    for (const CodeCase &c : cases) {
        // A fresh blank for each case keeps earlier settings out, which matters because the first
        // matching element is the one read.
        TZelBlank blank;
        c.set(blank);
        EXPECT_EQ(writtenValue(blank, c.element), QString::fromLatin1(c.written)) << c.element << " " << c.written;
    }
}

// A document, a condition the blank read from it must meet, and a label for the failure message.
struct ReadCase
{
    QByteArray xml;
    std::function<bool(const TZelBlank &)> holds;
    const char *what;
};

TEST(ZelBlankXml, ValueCodesRead)
{
    auto field = [](const TZelBlank &b) -> const TZelFieldItem & { return onlyField(b); };
    auto section = [](const TZelBlank &b) -> const TZelSectionItem & { return *b.Sections().Items(0); };
    // Puts one mode code into an otherwise bare section, so the section's remaining values are
    // those of an empty entry.
    auto modeOf = [](const char *code) {
        return blankXml("", (QByteArray("<Section><Properties><Mode Value=\"") + code + "\"/></Properties></Section>")
                                .constData());
    };
    auto fieldWith = [](const char *children) { return blankXml("", fieldXml(children).constData()); };
    // An unknown code and a missing element can lead to different values. Format 9 or -1 becomes
    // custom, but no format means A4; background mode 7 becomes stretch, but none means
    // proportional. Unknown orientation, style and mode fall back to portrait, none and fixed
    // body. Text that is no number reads as 0, and "$FF" is accepted as hexadecimal 255.
    const std::vector<ReadCase> cases = {
        {blankXml("<Format Value=\"1000\"/>"), [](const TZelBlank &b) { return b.Format() == pfCustom; }, "1000"},
        {blankXml("<Format Value=\"9\"/>"), [](const TZelBlank &b) { return b.Format() == pfCustom; }, "9"},
        {blankXml("<Format Value=\"-1\"/>"), [](const TZelBlank &b) { return b.Format() == pfCustom; }, "-1"},
        {blankXml("<Format Value=\"2\"/>"), [](const TZelBlank &b) { return b.Format() == pfA2; }, "2"},
        {blankXml(""), [](const TZelBlank &b) { return b.Format() == pfA4; }, "no format"},
        {blankXml("<Orientation Value=\"4\"/>"), [](const TZelBlank &b) { return b.Orientation() == poPortrait; },
         "orientation 4"},
        {blankXml("<Orientation Value=\"2\"/>"),
         [](const TZelBlank &b) { return b.Orientation() == poReverseLandscape; }, "orientation 2"},
        {blankXml("<Style Value=\"6\"/>"), [](const TZelBlank &b) { return b.Style() == psNone; }, "style 6"},
        {blankXml("<Style Value=\"4\"/>"), [](const TZelBlank &b) { return b.Style() == psLine; }, "style 4"},
        {blankXml("<BackgroundMode Value=\"7\"/>"),
         [](const TZelBlank &b) { return b.BackgroundMode() == pbmStretch; }, "bg 7"},
        {blankXml(""), [](const TZelBlank &b) { return b.BackgroundMode() == pbmProportional; }, "no bg mode"},
        {blankXml("<Padding Left=\"5\"/>"),
         [](const TZelBlank &b) {
             // With the element present, each side it does not name becomes 0. Leaving out the
             // whole Padding element keeps the old values instead.
             return b.Padding().Left() == 5 && b.Padding().Top() == 0 && b.Padding().Right() == 0
                    && b.Padding().Bottom() == 0;
         },
         "padding"},
        {blankXml("<Version Value=\"-4\"/><Width Value=\"x\"/>"),
         [](const TZelBlank &b) { return b.Version() == 0 && b.StoredWidth() == 0; }, "version, width"},
        {blankXml("<Color Value=\"$FF\"/>"), [](const TZelBlank &b) { return b.Color() == 255; }, "hex colour"},
        {modeOf("10"), [=](const TZelBlank &b) { return section(b).Mode() == smPageBodyFixed; }, "mode 10"},
        {modeOf("99"), [=](const TZelBlank &b) { return section(b).Mode() == smPageBodyFixed; }, "mode 99"},
        {modeOf("40"), [=](const TZelBlank &b) { return section(b).Mode() == smSpaceFilling; }, "mode 40"},
        {modeOf("4"), [=](const TZelBlank &b) { return section(b).Mode() == smPageFooterFirst; }, "mode 4"},
        {blankXml("", "<Section><Properties><Extension Value=\"True\"/></Properties></Section>"),
         [=](const TZelBlank &b) { return section(b).Extension(); }, "extension True"},
        {fieldWith("<Editable Value=\"True\"/>"), [=](const TZelBlank &b) { return !field(b).Editable(); },
         "editable True"},
        {fieldWith("<Editable Value=\"2\"/>"), [=](const TZelBlank &b) { return field(b).Editable(); }, "editable 2"},
        {fieldWith("<Visible Value=\"256\"/>"), [=](const TZelBlank &b) { return !field(b).Visible(); },
         "visible 256"},
        {fieldWith("<Align Value=\"3\"/><Layout Value=\"1\"/><Style Value=\"4\"/>"),
         [=](const TZelBlank &b) {
             // Codes 3 and 4 are past the last alignment and field style, so these fall back to
             // left and string, while the valid layout between them is still applied.
             return field(b).Align() == TZelAlignment::Left && field(b).Layout() == TZelLayout::Center
                    && field(b).Style() == fsString;
         },
         "align 3"},
        {fieldWith("<Rect Left=\"-7\" Top=\"8\" Width=\"-50\"/>"),
         [=](const TZelBlank &b) {
             // The two sizes differ in how they fail: the negative width is refused and leaves the
             // default 100, whereas the missing height reads as 0, which is accepted.
             return field(b).Left() == -7 && field(b).Top() == 8 && field(b).Width() == 100 && field(b).Height() == 0;
         },
         "rect"},
        {fieldWith("<Margin Left=\"-1\" Top=\"3\" Color=\"5\"/>"),
         [=](const TZelBlank &b) {
             // The negative side ends at 0, the same bound as in the setter, and its neighbours
             // are read normally.
             return field(b).Margin().Left() == 0 && field(b).Margin().Top() == 3 && field(b).Margin().Color() == 5;
         },
         "margin"},
        {fieldWith("<TextSeparator Value=\"124\"/>"), [=](const TZelBlank &b) { return field(b).TextSeparator() == '|'; },
         "separator 124"},
        {fieldWith("<TextSeparator Value=\"380\"/>"), [=](const TZelBlank &b) { return field(b).TextSeparator() == '|'; },
         "separator 380"},
        {fieldWith("<Text Value=\"a&#xD;&#xA;b&#xD;c&#xA;\"/>"),
         [=](const TZelBlank &b) { return field(b).Lines() == QStringList{"a", "b", "c"}; }, "text lines"},
        {fieldWith("<Font Name=\"Nowhere Sans\" Size=\"9\" Bold=\"1\" Italic=\"True\" StrikeOut=\"257\"/>"),
         [=](const TZelBlank &b) {
             const TZelFieldFont &f = field(b).Font();
             // Flags here are numbers judged by their lowest byte: 257 leaves 1 and sets
             // StrikeOut, just as 256 leaves 0 and hides a field, and 380 leaves 124 as a
             // separator. The word "True" is no number and leaves Italic off, though the section's
             // Extension does accept it. The unknown font name is kept as written.
             return f.Name == "Nowhere Sans" && f.Size == 9 && f.Style == TZelFontStyles(TZelFontStyle::Bold | TZelFontStyle::StrikeOut);
         },
         "font"},
    };
    for (const ReadCase &c : cases) {
        auto blank = readBlank(c.xml);
        EXPECT_TRUE(c.holds(*blank)) << c.what;
    }
}

// An anchor is looked up while reading, among the fields already read, so A cannot find the later
// B, while B finds A despite the small letter. This also keeps the pair from forming a loop.
TEST(ZelBlankXml, AnchorNamingALaterFieldReadsUnanchored)
{
    auto blank = readBlank(blankXml("", "<Section><Fields>"
                                        "<Field><Name Value=\"A\"/><AnchorField Value=\"b\"/></Field>"
                                        "<Field><Name Value=\"B\"/><AnchorField Value=\"a\"/></Field>"
                                        "</Fields></Section>"));
    const TZelFields &fields = blank->Sections().Items(0)->Fields();
    EXPECT_EQ(fields.Items(0)->AnchorField(), nullptr);
    EXPECT_EQ(fields.Items(1)->AnchorField(), fields.Items(0));
}

// A field comes after its anchor in the file, so that reading finds the anchor; otherwise
// the fields keep their order, also where an anchored field does not follow its anchor.
TEST(ZelBlankXml, SavedFieldsKeepTheirOrderAndComeAfterTheirAnchor)
{
    struct Case
    {
        const char *What;
        QStringList Names;
        QList<QPair<int, int>> Anchors; // field, its anchor (indexes of Names)
        QStringList Written;
    };
    // In the last row D hangs on F, so F is moved ahead of it and the order becomes F, D, E. In
    // the others the anchor already comes first, and B stays where it is between the linked
    // fields.
    const Case cases[] = {
        {"another field between a field and its anchor", {"A", "B", "C"}, {{2, 0}}, {"A", "B", "C"}},
        {"a chain with other fields between", {"A", "B", "C", "D"}, {{2, 0}, {3, 2}}, {"A", "B", "C", "D"}},
        {"an anchor after the field", {"D", "E", "F"}, {{0, 2}}, {"F", "D", "E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TZelBlank source;
        TZelFields &made = source.Sections().Add()->Fields();
        for (const QString &name : c.Names)
            made.Add()->SetName(name);
        // Anchors are set in a second pass because a field may hang on one that is created after
        // it.
        for (const auto &[field, anchor] : c.Anchors)
            made.Items(field)->SetAnchorField(made.Items(anchor));
        TZelBlank loaded;
        loaded.LoadFromXml(source.SaveToXml());
        const TZelFields &fields = loaded.Sections().Items(0)->Fields();
        QStringList written;
        for (int i = 0; i < fields.Count(); ++i)
            written << fields.Items(i)->Name();
        EXPECT_EQ(written, c.Written);
        // Compared by name, since the positions may have changed during writing.
        for (const auto &[field, anchor] : c.Anchors)
            EXPECT_EQ(fields.FindByName(c.Names[field])->AnchorField(), fields.FindByName(c.Names[anchor]));
    }
}

// Repeated blocks are read in order. The second Properties changes only what it names, so version
// 2 stays, whereas the second Sections replaces the two sections with its one. An unknown element
// is passed over.
TEST(ZelBlankXml, SecondPropertiesApplyOverAndSecondSectionsReplace)
{
    auto blank = readBlank("<Blank><Properties><ID Value=\"a\"/><Version Value=\"2\"/></Properties>"
                           "<Sections><Section/><Section/></Sections>"
                           "<Properties><ID Value=\"b\"/></Properties>"
                           "<Sections><Section/></Sections><Unknown/></Blank>");
    EXPECT_EQ(blank->ID(), "b");
    EXPECT_EQ(blank->Version(), 2);
    EXPECT_EQ(blank->Sections().Count(), 1);
}

TEST(ZelBlankXml, WrongRootLeavesTheBlankUnchanged)
{
    // A foreign root, no text at all, and a lone declaration are treated as holding no blank:
    // nothing is raised, changed or reported. Malformed XML, in contrast, raises.
    for (const QByteArray &xml : {QByteArray("<Blanks><Properties/></Blanks>"), QByteArray(""),
                                  QByteArray("<?xml version=\"1.0\"?>")}) {
        TZelBlank blank;
        FillFixtureBlank(blank);
        const QString before = blank.Hash();
        int changes = 0;
        blank.OnChange = [&](TZelCustomBlank *) { ++changes; };
        EXPECT_NO_THROW(blank.LoadFromXml(xml));
        EXPECT_EQ(blank.Hash(), before);
        EXPECT_EQ(changes, 0);
    }
}

TEST(ZelBlankXml, MalformedXmlRaisesAndLeavesTheBlankUnchanged)
{
    TZelBlank blank;
    FillFixtureBlank(blank);
    const QString before = blank.Hash();
    // The closing tag does not match the open Properties, so the text is not well-formed and
    // cannot be read at all.
    EXPECT_THROW(blank.LoadFromXml("<Blank><Properties></Blank>"), TZelException);
    EXPECT_EQ(blank.Hash(), before);
}

// The documents are well-formed but break a rule of the model partway through. In contrast to
// Assign, which leaves a partial copy behind, loading must then restore the whole blank and report
// nothing.
TEST(ZelBlankXml, RefusalWhileReadingLeavesTheBlankAsItWas)
{
    QByteArray deep;
    for (int i = 0; i < 1200; ++i)
        deep += "SUM(";
    const QByteArray deepField = "<Section><Fields><Field><Formula Value=\"" + deep + "\"/></Field></Fields></Section>";
    // The refusals are a second page header, a field name repeated in other case, an unknown
    // function inside a valid one, and a formula nested 1200 deep. In the first three, at least
    // one section or field has been read before the fault appears.
    const struct
    {
        QByteArray sections;
        QString error;
    } cases[] = {
        {"<Section><Properties><Name Value=\"H1\"/><Mode Value=\"2\"/></Properties></Section>"
         "<Section><Properties><Name Value=\"H2\"/><Mode Value=\"2\"/></Properties></Section>",
         QStringLiteral("Invalid mode!")},
        {"<Section><Fields><Field><Name Value=\"Q\"/></Field><Field><Name Value=\"q\"/></Field></Fields></Section>",
         QStringLiteral("Invalid name!")},
        {"<Section><Fields><Field><Name Value=\"A\"/></Field><Field><Formula Value=\"SUM(&quot;1&quot;;BAR)\"/>"
         "</Field></Fields></Section>",
         QStringLiteral("Invalid formula: BAR")},
        {deepField, QStringLiteral("Invalid formula: SUM")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        TZelBlank blank;
        FillFixtureBlank(blank);
        // Differs from the fixture's padding, so the check below proves that the state just before
        // loading comes back.
        blank.Padding().SetLeft(7);
        const QByteArray before = blank.SaveToXml();
        int changes = 0;
        blank.OnChange = [&](TZelCustomBlank *) { ++changes; };
        try {
            // ID and format stand ahead of the sections, so they are read before the refusal and
            // have to be undone as well.
            blank.LoadFromXml(blankXml("<ID Value=\"Other\"/><Format Value=\"3\"/>", c.sections.constData()));
            ADD_FAILURE() << "no exception";
        } catch (const TZelException &e) {
            EXPECT_TRUE(e.Message().startsWith(c.error)) << e.Message().toStdString();
        }
        EXPECT_EQ(changes, 0);
        // The batch must be closed on failure too, or later changes would go unreported.
        EXPECT_EQ(blank.UpdateCount(), 0);
        EXPECT_EQ(blank.Sections().UpdateCount(), 0);
        EXPECT_EQ(blank.SaveToXml(), before);
        // What it writes reads back.
        TZelBlank back;
        EXPECT_NO_THROW(back.LoadFromXml(blank.SaveToXml()));
        EXPECT_EQ(back.Hash(), blank.Hash());
    }
}

// Padding outlasts a load just as it outlasts Clear: a file without the element leaves the 7. The
// whole load makes one report, however much it sets.
TEST(ZelBlankXml, ReadingKeepsThePaddingAFileLeavesOutAndChangesOnce)
{
    TZelBlank blank;
    blank.Padding().SetLeft(7);
    int changes = 0;
    blank.OnChange = [&](TZelCustomBlank *) { ++changes; };
    blank.LoadFromXml(blankXml("<ID Value=\"B\"/>", "<Section><Properties><Name Value=\"S\"/></Properties></Section>"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(blank.ID(), QStringLiteral("B"));
    EXPECT_EQ(blank.Padding().Left(), 7);
    ASSERT_EQ(blank.Sections().Count(), 1);
    EXPECT_EQ(blank.Sections().Items(0)->Name(), QStringLiteral("S"));
}

// Writing, hashing, reading and copying all have to follow the anchors here. A step that recursed
// once per link, or searched the whole list for each name, would exhaust the stack or become very
// slow at this length.
TEST(ZelBlankXml, LongAnchorChainSavesHashesLoadsAndCopies)
{
    constexpr int count = 40000;
    TZelBlank source;
    {
        // Holds back the reports while the fields are built; the inner braces end the batch before
        // the blank is saved.
        TZelUpdateScope batch(source);
        TZelFields &fields = source.Sections().Add()->Fields();
        TZelFieldItem *previous = nullptr;
        for (int i = 0; i < count; ++i) {
            TZelFieldItem *field = fields.Add();
            field->SetTop(2);
            field->SetAnchorField(previous);
            previous = field;
        }
    }
    const QByteArray xml = source.SaveToXml();
    EXPECT_FALSE(source.Hash().isEmpty());

    TZelBlank loaded;
    loaded.LoadFromXml(xml);
    const TZelFields &fields = loaded.Sections().Items(0)->Fields();
    ASSERT_EQ(fields.Count(), count);
    EXPECT_EQ(fields.Items(count - 1)->AnchorField(), fields.Items(count - 2));
    // Each of the 40,000 fields adds its top of 2, so the last one stands at 80,000 only if no
    // link was lost.
    EXPECT_EQ(fields.Items(count - 1)->AbsoluteTop(), 2 * count);
    EXPECT_EQ(loaded.Hash(), source.Hash());

    TZelBlank copy;
    copy.Assign(loaded);
    EXPECT_EQ(copy.Hash(), source.Hash());
}

TEST(ZelBlankXml, FormulaNestedTooDeeplyIsRefusedWhileLoading)
{
    // 64 KB of "SUM(" (as long as a formula may be): loading refuses it instead of running out
    // of stack.
    QByteArray formula;
    // Each round adds four characters, which makes 64,000 characters with 16,000 open brackets.
    for (int i = 0; i < 16000; ++i)
        formula += "SUM(";
    TZelBlank blank;
    try {
        blank.LoadFromXml(blankXml("", fieldXml(("<Formula Value=\"" + formula + "\"/>").constData())));
        FAIL() << "no exception";
    } catch (const TZelException &e) {
        // Only the start of the message is compared, so the test does not depend on what may
        // follow it.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid formula: SUM"))) << e.Message().toStdString();
    }
}

// Extreme integers are drawn in to 10,000,000 either way, which is 100 metres. Some two hundred
// such lengths can be added before a 32-bit integer overflows, whereas two of the original values
// could not. The custom format is needed so that Width() and Height() show the stored size.
TEST(ZelBlankXml, LengthsBeyondAnyPageAreBoundedWhenRead)
{
    auto blank = readBlank(blankXml("<Format Value=\"1000\"/><Width Value=\"2147483647\"/>"
                                    "<Height Value=\"2147483647\"/>",
                                    "<Section><Properties><Height Value=\"2147483647\"/>"
                                    "<FixedHeight Value=\"-2147483648\"/></Properties><Fields><Field>"
                                    "<Rect Left=\"-2147483648\" Top=\"2147483647\" Width=\"2147483647\" "
                                    "Height=\"2147483647\"/></Field></Fields></Section>"));
    EXPECT_EQ(blank->Width(), 10'000'000);
    EXPECT_EQ(blank->Height(), 10'000'000);
    const TZelSectionItem *section = blank->Sections().Items(0);
    EXPECT_EQ(section->Height(), 10'000'000);
    // A fixed height may be negative, so it is bounded from below and not raised to 0 or refused,
    // as a field's width would be.
    EXPECT_EQ(section->FixedHeight(), -10'000'000);
    const TZelFieldItem &field = onlyField(*blank);
    EXPECT_EQ(field.Left(), -10'000'000);
    EXPECT_EQ(field.Top(), 10'000'000);
    EXPECT_EQ(field.Width(), 10'000'000);
    EXPECT_EQ(field.Height(), 10'000'000);
}

// The blank keeps the picture's own bytes next to the decoded image and writes those bytes, so a
// JPEG is not compressed again on its way through XML.
TEST(ZelBlankXml, BackgroundPictureTravelsAsBase64)
{
    TZelBlank blank;
    const QByteArray jpeg = JpegBytes(40, 30, Qt::darkCyan);
    blank.SetBackground(jpeg);
    EXPECT_EQ(blank.BackgroundImage().size(), QSize(40, 30));
    const QByteArray xml = blank.SaveToXml();
    EXPECT_TRUE(xml.contains(jpeg.toBase64()));
    auto copy = readBlank(xml);
    EXPECT_EQ(copy->Background(), jpeg);
    EXPECT_EQ(copy->BackgroundImage().size(), QSize(40, 30));

    // Line breaks and missing padding inside the text are tolerated.
    QByteArray wrapped = jpeg.toBase64(QByteArray::OmitTrailingEquals);
    wrapped.insert(10, "\r\n");
    auto read = readBlank(blankXml(("<Background>" + wrapped + "</Background>").constData()));
    EXPECT_EQ(read->Background(), jpeg);

    EXPECT_TRUE(readBlank(blankXml("<Background></Background>"))->Background().isEmpty());
    // Base64 that yields no picture is refused on reading, just as plain bytes are by the setter,
    // while an empty element simply means no background.
    EXPECT_THROW(readBlank(blankXml("<Background>bm90IGEganBlZw==</Background>")), TZelException);
    EXPECT_THROW(blank.SetBackground("not a picture"), TZelException);
    // The refused call leaves the earlier picture in place.
    EXPECT_EQ(blank.Background(), jpeg);
}

TEST(ZelBlankXml, BlankInsideAnotherElementReadsTheSame)
{
    TZelBlank source;
    FillFixtureBlank(source);
    pugi::xml_document container;
    pugi::xml_node document = container.append_child("Document");
    document.append_child("Pages");
    // WriteXml adds the Blank element below the node it is given, so a blank can sit in a larger
    // document next to other elements such as Pages.
    source.WriteXml(container, document);

    TZelBlank fromContainer;
    fromContainer.ReadXml(container, document.child("Blank"));
    TZelBlank fromFile;
    fromFile.LoadFromXml(source.SaveToXml());
    EXPECT_EQ(fromContainer.Hash(), fromFile.Hash());
    ExpectSameBlank(fromContainer, fromFile);

    TZelBlank untouched;
    // ReadXml expects the Blank element itself. Given its parent it does not search below, and the
    // blank stays empty.
    untouched.ReadXml(container, document);
    EXPECT_EQ(untouched.Sections().Count(), 0);
}

TEST(ZelBlankXml, StreamsAndFiles)
{
    TZelBlank source;
    FillFixtureBlank(source);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("blank.xml"));
    {
        // The inner scope closes the file, so its contents are written out before LoadFromFile
        // opens it.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        source.SaveToStream(file);
    }
    TZelBlank read;
    read.LoadFromFile(name);
    ExpectSameBlank(source, read);
    // A file that cannot be opened raises the same exception type as bad content, so a caller
    // needs one handler for both.
    EXPECT_THROW(read.LoadFromFile(dir.filePath(QStringLiteral("missing.xml"))), TZelException);

    // A file with the byte-order mark reads the same.
    QByteArray marked("\xEF\xBB\xBF");
    marked += source.SaveToXml();
    QBuffer buffer(&marked);
    buffer.open(QIODevice::ReadOnly);
    TZelBlank fromMarked;
    fromMarked.LoadFromStream(buffer);
    EXPECT_EQ(fromMarked.Hash(), source.Hash());
}
