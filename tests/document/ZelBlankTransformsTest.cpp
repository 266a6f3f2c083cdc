/*
 * Checks the schemes that translate section and field names from one blank to another. A scheme is
 * filled from XML with the blank IDs it leads from and to and with its section and field mappings;
 * a list then picks the scheme for a pair of IDs. Schemes attached to a list through addScheme are
 * reached again with FindScheme, which compares without regard to case. Standalone schemes are
 * used where only reading or mapping matters.
 */
#include "document/ZelBlank.h"
#include "foundation/ZelException.h"

#include "support/ZelTestPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// Packs the odd cases into one scheme: an empty ID, an ID repeated in other case, paths of two and
// three parts, an element that is neither ID nor Field, and a second Sections block.
const char *const SchemeXml = R"(<?xml version="1.0" encoding="utf-8"?>
<TransformScheme>
  <Blank>
    <From><ID Value="bl1"/><ID Value=""/><ID Value="BL1"/><ID Value="bl2"/></From>
    <To><ID Value="bl3"/></To>
    <Sections>
      <Section From="Head/Body" To="Top">
        <Field From="Head/Qty" To="Main/Count"/>
        <Field From="Body/Qty" To="Count"/>
        <Other From="Body/X" To="Y"/>
      </Section>
      <Section From="Head/Mid/Body" To="Never"/>
    </Sections>
    <Sections>
      <Section From="Операция" To="Переход">
        <Field From="операция/Кол" To="Количество"/>
      </Section>
    </Sections>
  </Blank>
</TransformScheme>)";

TZelBlankTransformScheme *addScheme(TZelBlankTransforms &list, const QByteArray &xml)
{
    // Passing the list makes the scheme one of its items, so no separate add call follows; the
    // pointer is returned for comparing and further calls.
    auto *scheme = new TZelBlankTransformScheme(&list);
    scheme->LoadFromXml(xml);
    return scheme;
}

// Builds the smallest useful scheme: one ID on each side and no mappings.
QByteArray schemeFor(const char *from, const char *to)
{
    return QByteArray("<TransformScheme><Blank><From><ID Value=\"") + from + "\"/></From><To><ID Value=\"" + to
           + "\"/></To></Blank></TransformScheme>";
}

} // namespace

TEST(ZelBlankTransforms, ReadsIdentifiersOnceAndSkipsEmptyOnes)
{
    TZelBlankTransformScheme scheme;
    scheme.LoadFromXml(SchemeXml);
    // The empty ID is dropped, and "BL1" counts as a repeat of "bl1", whose first spelling is
    // kept.
    EXPECT_EQ(scheme.From(), (QStringList{"bl1", "bl2"}));
    EXPECT_EQ(scheme.To(), QStringList{"bl3"});
    // Both Sections blocks run into one flat list, and the section with the three-part path is
    // still counted.
    ASSERT_EQ(scheme.Sections().size(), 3u);
    // The Other element is skipped, leaving two of its three children.
    EXPECT_EQ(scheme.Sections()[0].Fields.size(), 2u);
    EXPECT_EQ(scheme.Sections()[2].To, QString::fromUtf8("Переход"));
}

TEST(ZelBlankTransforms, FindSchemeFirstMatchWins)
{
    TZelBlankTransforms list;
    TZelBlankTransformScheme *first = addScheme(list, SchemeXml);
    addScheme(list, schemeFor("bl2", "bl3"));
    EXPECT_EQ(list.Count(), 2);
    // Both schemes lead from bl2 to bl3, so the one added first is returned. The direction
    // matters: asking from bl3 to bl1 finds nothing.
    EXPECT_EQ(list.FindScheme(QStringLiteral("BL2"), QStringLiteral("bl3")), first);
    EXPECT_EQ(list.FindScheme(QStringLiteral("bl3"), QStringLiteral("bl1")), nullptr);
    EXPECT_EQ(TZelBlankTransforms().FindScheme(QStringLiteral("a"), QStringLiteral("b")), nullptr);
}

TEST(ZelBlankTransforms, SectionMapping)
{
    TZelBlankTransformScheme scheme;
    scheme.LoadFromXml(SchemeXml);
    // "Head/Body" names two source sections, and either one maps to the target. Only whole names
    // match, so "Hea" gives an empty result, and so does "Mid" from the three-part path. The
    // answer comes in capitals, Cyrillic included.
    const std::pair<const char *, const char *> cases[] = {
        {"body", "TOP"}, {"Head", "TOP"}, {"Mid", ""}, {"Foot", ""}, {"операция", "ПЕРЕХОД"}, {"Hea", ""},
    };
    for (const auto &[from, to] : cases)
        EXPECT_EQ(scheme.MapSection(QString::fromUtf8(from)), QString::fromUtf8(to)) << from;
}

TEST(ZelBlankTransforms, FieldMapping)
{
    TZelBlankTransformScheme scheme;
    scheme.LoadFromXml(SchemeXml);
    struct Case
    {
        const char *section, *field;
        bool mapped;
        const char *toSection, *toField;
    };
    // A source path names section and field. The target may name both, as in "Main/Count"; a bare
    // "Count" goes to the target of the enclosing Section, here Top. These results keep the
    // spelling of the XML, unlike those of MapSection.
    const Case cases[] = {
        {"head", "qty", true, "Main", "Count"}, {"Body", "Qty", true, "Top", "Count"},
        {"Body", "X", false, "", ""},           {"Mid", "Qty", false, "", ""},
        {"Head", "Other", false, "", ""},       {"ОПЕРАЦИЯ", "кол", true, "Переход", "Количество"},
    };
    for (const Case &c : cases) {
        // Filled beforehand to prove that a failed mapping empties both results instead of leaving
        // what the caller had.
        QString toField = QStringLiteral("stale");
        QString toSection = QStringLiteral("stale");
        EXPECT_EQ(scheme.MapField(QString::fromUtf8(c.section), QString::fromUtf8(c.field), toField, toSection),
                  c.mapped)
            << c.section << "/" << c.field;
        EXPECT_EQ(toSection, QString::fromUtf8(c.toSection));
        EXPECT_EQ(toField, QString::fromUtf8(c.toField));
    }
}

TEST(ZelBlankTransforms, WrongRootOrFirstChildGivesAnEmptyScheme)
{
    TZelBlankTransforms list;
    TZelBlankTransformScheme *wrongRoot = addScheme(list, "<Scheme><Blank><From><ID Value=\"a\"/></From></Blank></Scheme>");
    TZelBlankTransformScheme *wrongChild =
        addScheme(list, "<TransformScheme><Other/><Blank><From><ID Value=\"a\"/></From></Blank></TransformScheme>");
    // An unsuitable document raises nothing: the schemes stay in the list but are empty, and so
    // match no pair of IDs.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(wrongRoot->From().isEmpty());
    EXPECT_TRUE(wrongChild->From().isEmpty());
    EXPECT_EQ(list.FindScheme(QStringLiteral("a"), QString()), nullptr);

    // A scheme read again from a wrong root keeps what it had.
    TZelBlankTransformScheme scheme;
    scheme.LoadFromXml(SchemeXml);
    scheme.LoadFromXml("<Other/>");
    EXPECT_EQ(scheme.From().size(), 2);
}

TEST(ZelBlankTransforms, AFailedLoadLeavesTheListAndClearRefills)
{
    TZelBlankTransforms list;
    addScheme(list, schemeFor("a", "b"));
    auto *broken = new TZelBlankTransformScheme(&list);
    QByteArray bad("<TransformScheme><Blank>");
    QBuffer buffer(&bad);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(broken->LoadFromStream(buffer), TZelException);
    // Deleting a scheme takes it out of its list, so the count returns to the one good entry.
    delete broken;
    EXPECT_EQ(list.Count(), 1);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    TZelBlankTransformScheme *fresh = addScheme(list, schemeFor("c", "d"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindScheme(QStringLiteral("c"), QStringLiteral("D")), fresh);
    EXPECT_EQ(list.FindScheme(QStringLiteral("a"), QStringLiteral("b")), nullptr);
}

TEST(ZelBlankTransforms, MovingASchemeToAnotherList)
{
    TZelBlankTransforms first;
    TZelBlankTransforms second;
    TZelBlankTransformScheme *scheme = addScheme(first, schemeFor("a", "b"));
    scheme->SetOwner(&second);
    // Giving the same owner again must not enter the scheme a second time.
    scheme->SetOwner(&second);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.Count(), 1);
    EXPECT_EQ(second.Items(0), scheme);
    EXPECT_EQ(scheme->Owner(), &second);
}
