/*
 * Checks the in-memory blank: page size from format and orientation, naming and mode rules of
 * sections and fields, change reports, anchors between fields, and formula parsing. A test that
 * needs a blank builds its own, reaches sections through Sections() and fields through a section's
 * Fields(). Refusals come in two kinds that the tests keep apart: a TZelException, whose text
 * messageOf hands back, and a setter that quietly leaves or bounds the value. ChangeCounter takes
 * over OnChange, so steps taken before it is constructed are not counted. Two parameterized suites
 * run one body over a table of page sizes and a table of names.
 */
#include "document/ZelBlank.h"
#include "foundation/ZelException.h"

#include "ZelBlankFixture.h"

#include <gtest/gtest.h>

namespace {

// Gives the text of a TZelException thrown by the action, or an empty string when it returns
// normally, so comparing with "" asserts that nothing was refused. An exception of another type
// passes through and fails the test.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QString();
}

// Counts the blank's OnChange.
struct ChangeCounter
{
    explicit ChangeCounter(TZelCustomBlank &blank)
    {
        blank.OnChange = [this](TZelCustomBlank *) { ++count; };
    }
    int count = 0;
};

// One row of the page table: the format and orientation to set, and the size then expected.
// Lengths are in hundredths of a millimetre, so A4 with its 210 mm by 297 mm is 21000 by 29700.
struct PageCase
{
    TZelPageFormat format;
    TZelPrinterOrientation orientation;
    int width;
    int height;
};

class PageSizes : public ::testing::TestWithParam<PageCase>
{
};

} // namespace

TEST_P(PageSizes, WidthAndHeightFollowFormatAndOrientation)
{
    // The size is computed from both properties when asked for, so the expected values hold only
    // after both setters have run.
    TZelBlank blank;
    blank.SetFormat(GetParam().format);
    blank.SetOrientation(GetParam().orientation);
    EXPECT_EQ(blank.Width(), GetParam().width);
    EXPECT_EQ(blank.Height(), GetParam().height);
}

// Landscape swaps the sides: A1 is 59400 by 84100 upright, so its landscape row expects 84100 by
// 59400. The reverse orientations give the same size as the plain ones. The pfCustom row is
// landscape too, yet stays 21000 by 29700, because a custom size is taken as stored and is not
// turned.
INSTANTIATE_TEST_SUITE_P(
    Table, PageSizes,
    ::testing::Values(PageCase{pfA0, poPortrait, 84100, 118900}, PageCase{pfA1, poLandscape, 84100, 59400},
                      PageCase{pfA2, poReversePortrait, 42000, 59400},
                      PageCase{pfA3, poReverseLandscape, 42000, 29700}, PageCase{pfA4, poPortrait, 21000, 29700},
                      PageCase{pfA4, poLandscape, 29700, 21000}, PageCase{pfA5, poPortrait, 14800, 21000},
                      PageCase{pfA6, poLandscape, 14800, 10500}, PageCase{pfA7, poPortrait, 7400, 10500},
                      PageCase{pfA8, poReverseLandscape, 7400, 5200},
                      PageCase{pfCustom, poLandscape, 21000, 29700}));

TEST(ZelBlank, PageFormatTableCaptions)
{
    // The letter in these two captions is the Cyrillic А, not the Latin one of the enum names; a
    // Latin letter typed here would not compare equal.
    EXPECT_STREQ(ZelPageSize(pfA0).Caption, "А0");
    EXPECT_STREQ(ZelPageSize(pfA8).Caption, "А8");
    EXPECT_STREQ(ZelPageSize(pfCustom).Caption, "Пользовательский");
    // The custom entry has no size of its own in the table, which is why Width() and Height() fall
    // back on the stored size for it.
    EXPECT_EQ(ZelPageSize(pfCustom).LongSide, 0);
}

// Other tests lean on these defaults: a refused width falls back to 21000, and the expected XML of
// an empty blank in the XML tests spells the same values out.
TEST(ZelBlank, NewBlankHasTheDefaults)
{
    TZelBlank blank;
    EXPECT_EQ(blank.Format(), pfA4);
    EXPECT_EQ(blank.Orientation(), poPortrait);
    EXPECT_EQ(blank.Width(), 21000);
    EXPECT_EQ(blank.Height(), 29700);
    EXPECT_EQ(blank.Color(), 0xFFFFFF);
    EXPECT_EQ(blank.BackgroundMode(), pbmProportional);
    EXPECT_EQ(blank.Style(), psNone);
    EXPECT_EQ(blank.Version(), 0);
    EXPECT_TRUE(blank.ID().isEmpty());
    EXPECT_TRUE(blank.Caption().isEmpty());
    EXPECT_EQ(blank.Sections().Count(), 0);
    EXPECT_TRUE(blank.Background().isEmpty());
}

// A blank carries a stored size beside its format. Width() and Height() return the stored size
// only for pfCustom and take the table's for a named format, while StoredWidth() shows the stored
// one in either case.
TEST(ZelBlank, CustomFormatUsesTheStoredSize)
{
    TZelBlank blank;
    blank.SetFormat(pfA3);
    // Clear drops A3, and the custom format set next shows the default A4 size, so nothing of A3
    // is left in the stored size.
    blank.Clear();
    blank.SetFormat(pfCustom);
    blank.SetOrientation(poLandscape);
    EXPECT_EQ(blank.Width(), 21000);
    EXPECT_EQ(blank.Height(), 29700);
    // The setter writes the stored width, which shows at once because the format is custom.
    blank.SetWidth(12345);
    EXPECT_EQ(blank.Width(), 12345);
    blank.SetFormat(pfA5);
    // This 21000 is the long side of A5, turned by the landscape set above, and not the default
    // stored width. The 12345 stays behind the format and would show again with pfCustom.
    EXPECT_EQ(blank.Width(), 21000);
    EXPECT_EQ(blank.StoredWidth(), 12345);
}

// Values out of range raise nothing. A negative width or height leaves the old one, a negative
// version ends at 0, and texts that are too long are cut.
TEST(ZelBlank, LimitsAreKeptSilently)
{
    TZelBlank blank;
    blank.SetWidth(-5);
    blank.SetHeight(-1);
    blank.SetVersion(-1);
    EXPECT_EQ(blank.StoredWidth(), 21000);
    EXPECT_EQ(blank.StoredHeight(), 29700);
    EXPECT_EQ(blank.Version(), 0);
    // The limit of 32 counts characters, not bytes: 40 letters are cut to 32, and these take 64
    // bytes in UTF-8 because each Cyrillic letter needs two.
    const QString forty = QString(40, QChar(u'Ж'));
    blank.SetID(forty);
    EXPECT_EQ(blank.ID(), QString(32, QChar(u'Ж')));
    EXPECT_EQ(blank.ID().toUtf8().size(), 64);
    blank.SetCaption(QString(200, QChar(u'я')));
    EXPECT_EQ(blank.Caption().size(), 150);

    // A field treats negative numbers by property: its size keeps the default 100, a margin ends
    // at 0, but padding takes -3 as it is. Giving them one common rule would change how existing
    // blanks are laid out.
    TZelFieldItem *field = blank.Sections().Add()->Fields().Add();
    field->SetWidth(-1);
    field->SetHeight(-1);
    field->Margin().SetLeft(-3);
    field->Padding().SetLeft(-3);
    EXPECT_EQ(field->Width(), 100);
    EXPECT_EQ(field->Height(), 100);
    EXPECT_EQ(field->Margin().Left(), 0);
    EXPECT_EQ(field->Padding().Left(), -3);
}

// A default name is a prefix with a running number, and a suffix is added when that name is
// already taken. Sections count for the whole blank and fields within their list.
TEST(ZelBlankNames, DefaultNamesCountOnAndAvoidTakenNames)
{
    TZelBlank blank;
    TZelSections &sections = blank.Sections();
    EXPECT_EQ(sections.Add()->Name(), "Section0");
    EXPECT_EQ(sections.Add()->Name(), "Section1");
    // A new section's caption starts out equal to its default name.
    EXPECT_EQ(sections.Items(1)->Caption(), "Section1");
    EXPECT_EQ(sections.Add()->Name(), "Section2");
    // Clear empties the section list but keeps the list object, so the reference taken above stays
    // valid. The number is not reset either: after Section2 comes Section3, not Section0.
    blank.Clear();
    EXPECT_EQ(sections.Add()->Name(), "Section3");
    // The next number is 4 and "section4" is taken when case is ignored, so the new section
    // becomes Section4_1. The fields below run into the same rule: FIELD1 turns Field1 into
    // Field1_1.
    sections.Items(0)->SetName(QStringLiteral("section4"));
    EXPECT_EQ(sections.Add()->Name(), "Section4_1");

    TZelFields &fields = sections.Items(0)->Fields();
    EXPECT_EQ(fields.Add()->Name(), "Field0");
    fields.Items(0)->SetName(QStringLiteral("FIELD1"));
    EXPECT_EQ(fields.Add()->Name(), "Field1_1");
}

// One pair of names: first goes to one item and second to its neighbour. The flag fields chooses
// two fields of one section instead of two sections, and refused tells whether the second name
// must raise.
struct NameCase
{
    bool fields;
    const char *first;
    const char *second;
    bool refused;
};

class NameRules : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NameRules, SecondNameIsAcceptedOrRefused)
{
    const NameCase &c = GetParam();
    TZelBlank blank;
    // These wrappers hide whether the pair is sections or fields, so the checks below are written
    // once for both kinds.
    std::function<void(const QString &)> setFirst, setSecond;
    std::function<QString()> secondName;
    TZelSectionItem *a = blank.Sections().Add();
    TZelSectionItem *b = blank.Sections().Add();
    if (c.fields) {
        TZelFieldItem *x = a->Fields().Add();
        TZelFieldItem *y = a->Fields().Add();
        setFirst = [x](const QString &n) { x->SetName(n); };
        setSecond = [y](const QString &n) { y->SetName(n); };
        secondName = [y] { return y->Name(); };
    } else {
        setFirst = [a](const QString &n) { a->SetName(n); };
        setSecond = [b](const QString &n) { b->SetName(n); };
        secondName = [b] { return b->Name(); };
    }
    setFirst(QString::fromUtf8(c.first));
    // Read after the first name is set and before the second is tried: a refused name must leave
    // the item with exactly this default name.
    const QString before = secondName();
    const QString message = messageOf([&] { setSecond(QString::fromUtf8(c.second)); });
    if (c.refused) {
        EXPECT_EQ(message, "Invalid name!");
        EXPECT_EQ(secondName(), before);
    } else {
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(secondName(), QString::fromUtf8(c.second));
    }
}

// Sections and fields compare names differently. For sections only Latin letters match across
// case, so "Шапка" and "ШАПКА" may stand side by side; for fields Cyrillic case is ignored too,
// and the same pair is refused, as is the one with ё.
INSTANTIATE_TEST_SUITE_P(
    SectionsAndFields, NameRules,
    ::testing::Values(NameCase{false, "Head", "HEAD", true}, NameCase{false, "Шапка", "ШАПКА", false},
                      NameCase{false, "Head", "Body", false}, NameCase{true, "Qty", "qty", true},
                      NameCase{true, "Шапка", "ШАПКА", true}, NameCase{true, "ёлка", "ЁЛКА", true},
                      NameCase{true, "A", "B", false}));

// Setting a field name that equals the present one apart from case counts as no change, so "Qty"
// stays. A section stores the new spelling, so "Head" becomes "HEAD".
TEST(ZelBlankNames, FieldCaseChangeAloneIsNotStoredButSectionsIs)
{
    TZelBlank blank;
    TZelSectionItem *section = blank.Sections().Add();
    TZelFieldItem *field = section->Fields().Add();
    field->SetName(QStringLiteral("Qty"));
    field->SetName(QStringLiteral("QTY"));
    EXPECT_EQ(field->Name(), "Qty");
    section->SetName(QStringLiteral("Head"));
    section->SetName(QStringLiteral("HEAD"));
    EXPECT_EQ(section->Name(), "HEAD");
}

// Both lookups fold Latin letters only, even for fields, whose uniqueness check folds Cyrillic as
// well. A field name can therefore be refused as taken although FindByName does not find it in
// that spelling.
TEST(ZelBlankNames, LookupsIgnoreOnlyLatinCase)
{
    TZelBlank blank;
    TZelSectionItem *body = blank.Sections().Add();
    body->SetName(QStringLiteral("Операция Op"));
    body->SetMode(smPageBodyStretch);
    TZelSectionItem *header = blank.Sections().Add();
    header->SetName(QStringLiteral("Head"));
    header->SetMode(smPageHeader);
    EXPECT_EQ(blank.Sections().FindBodyByName(QStringLiteral("Операция OP")), body);
    EXPECT_EQ(blank.Sections().FindBodyByName(QStringLiteral("ОПЕРАЦИЯ Op")), nullptr);
    // The name matches the header section apart from case, but FindBodyByName considers body
    // sections only, so a page header is passed over.
    EXPECT_EQ(blank.Sections().FindBodyByName(QStringLiteral("head")), nullptr);
    TZelFieldItem *field = body->Fields().Add();
    field->SetName(QStringLiteral("Кол Qty"));
    EXPECT_EQ(body->Fields().FindByName(QStringLiteral("Кол QTY")), field);
    EXPECT_EQ(body->Fields().FindByName(QStringLiteral("КОЛ Qty")), nullptr);
}

// A blank may hold one page header and one space-filling section, whereas body modes such as
// smPageBodyList may repeat.
TEST(ZelBlankModes, TopBottomAndFillingModesOccurOnce)
{
    TZelBlank blank;
    TZelSections &sections = blank.Sections();
    sections.Add()->SetMode(smPageHeader);
    TZelSectionItem *second = sections.Add();
    EXPECT_EQ(messageOf([&] { second->SetMode(smPageHeader); }), "Invalid mode!");
    // The refusal leaves the section with the mode it had, here the default of a new section.
    EXPECT_EQ(second->Mode(), smPageBodyFixed);
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(sections.Add()->SetMode(smPageBodyList));
    second->SetMode(smSpaceFilling);
    // Add itself succeeds inside the lambda; it is SetMode that raises, because second has just
    // taken the filling mode.
    EXPECT_EQ(messageOf([&] { sections.Add()->SetMode(smSpaceFilling); }), "Invalid mode!");
}

TEST(ZelBlankModes, ModeToPartAndFindByMode)
{
    // The part is 0 for headers, 1 for bodies and 2 for footers.
    const std::pair<TZelSectionMode, int> parts[] = {
        {smDocHeader, 0},     {smPageHeader, 0}, {smPageBodyFixed, 1},  {smPageBodyList, 1},
        {smPageBodyStretch, 1}, {smPageFooter, 2}, {smPageFooterFirst, 2},
    };
    for (const auto &[mode, part] : parts)
        EXPECT_EQ(TZelSections::ModeToPart(mode), part) << mode;
    // Space filling is a valid mode for a section but belongs to none of the three parts, so it
    // raises just as the number 77 does, which is no mode at all. Callers have to sort it out
    // before asking.
    EXPECT_EQ(messageOf([] { TZelSections::ModeToPart(smSpaceFilling); }), "Unknown mode!");
    EXPECT_EQ(messageOf([] { TZelSections::ModeToPart(static_cast<TZelSectionMode>(77)); }), "Unknown mode!");

    TZelBlank blank;
    TZelSectionItem *body = blank.Sections().Add();
    TZelSectionItem *footer = blank.Sections().Add();
    footer->SetMode(smPageFooter);
    EXPECT_EQ(blank.Sections().FindByMode(smPageFooter), footer);
    EXPECT_EQ(blank.Sections().FindByMode(smPageFooterFirst), nullptr);
    // The blank does hold a section of this mode, the untouched body, and the lookup still gives
    // null: a body mode can occur many times, so it does not identify a section.
    EXPECT_EQ(blank.Sections().FindByMode(smPageBodyFixed), nullptr);
    EXPECT_NE(body, nullptr);
}

// Assign has to respect the rules of the blank it copies into, so the same source can be accepted
// in one blank and refused in another.
TEST(ZelBlankModes, CopyingASectionWithinTheBlank)
{
    TZelBlank blank;
    TZelSectionItem *header = blank.Sections().Add();
    header->SetMode(smPageHeader);
    TZelSectionItem *copy = blank.Sections().Add();
    // A copy inside the same blank would give it a second page header, so the mode rule refuses
    // it.
    EXPECT_EQ(messageOf([&] { copy->Assign(*header); }), "Invalid mode!");

    TZelSectionItem *body = blank.Sections().Add();
    body->SetName(QStringLiteral("Body"));
    body->SetMode(smPageBodyList);
    body->SetFatIndex(3);
    body->Fields().Add()->SetName(QStringLiteral("Qty"));
    // Within one blank the source's name is taken by the source itself, so the copy keeps its own
    // name and takes over mode, index and fields. The field name "Qty" is copied, since field
    // names need to differ only within their section.
    const QString ownName = copy->Name();
    copy->Assign(*body);
    EXPECT_EQ(copy->Name(), ownName);
    EXPECT_EQ(copy->Mode(), smPageBodyList);
    EXPECT_EQ(copy->FatIndex(), 3);
    ASSERT_EQ(copy->Fields().Count(), 1);
    EXPECT_EQ(copy->Fields().Items(0)->Name(), "Qty");

    TZelBlank other;
    TZelSectionItem *foreign = other.Sections().Add();
    foreign->SetName(QStringLiteral("BODY"));
    // In another blank there is no header yet and the name is free, so mode and name are both
    // taken over. This also replaces "BODY", which would otherwise collide with the "Body"
    // assigned next.
    EXPECT_EQ(messageOf([&] { foreign->Assign(*header); }), "");
    EXPECT_EQ(foreign->Name(), header->Name());
    TZelSectionItem *clash = other.Sections().Add();
    EXPECT_EQ(messageOf([&] { clash->Assign(*body); }), "");
    TZelSectionItem *clash2 = other.Sections().Add();
    // The clash section already brought "Body" into this blank. Unlike a copy within one blank, a
    // copy from outside brings its name along, so the second one is refused.
    EXPECT_EQ(messageOf([&] { clash2->Assign(*body); }), "Invalid name!");
}

TEST(ZelBlankChanges, OneOnChangePerOutermostBatch)
{
    TZelBlank blank;
    ChangeCounter changes(blank);
    // Five setters, one of them on the padding object, all report to the blank, which holds the
    // reports back while its update count is above zero.
    blank.BeginUpdate();
    blank.SetCaption(QStringLiteral("a"));
    blank.SetVersion(2);
    blank.SetColor(1);
    blank.SetStyle(psLine);
    blank.Padding().SetTop(7);
    EXPECT_EQ(changes.count, 0);
    blank.EndUpdate();
    EXPECT_EQ(changes.count, 1);

    // The inner EndUpdate only lowers the count from 2 to 1 and reports nothing; the outer one
    // brings it to 0 and fires. The section and field created in between belong to the same batch.
    blank.BeginUpdate();
    blank.BeginUpdate();
    TZelFieldItem *field = blank.Sections().Add()->Fields().Add();
    field->SetLeft(5);
    blank.EndUpdate();
    EXPECT_EQ(changes.count, 1);
    blank.EndUpdate();
    EXPECT_EQ(changes.count, 2);

    // An outermost EndUpdate reports even when nothing changed.
    blank.BeginUpdate();
    blank.EndUpdate();
    EXPECT_EQ(changes.count, 3);
}

TEST(ZelBlankChanges, EveryReportingChangeFiresOnceAndSilentPropertiesNever)
{
    TZelBlank blank;
    TZelSectionItem *section = blank.Sections().Add();
    TZelFieldItem *field = section->Fields().Add();
    // The counter is attached after the section and field exist, so adding them does not count.
    ChangeCounter changes(blank);
    // Each action must set a value different from the current one, since an unchanged value
    // reports nothing. The section height, for example, goes from 100 to 1.
    const std::function<void()> reporting[] = {
        [&] { blank.SetVersion(5); },          [&] { blank.Padding().SetLeft(3); },
        [&] { section->SetHeight(1); },        [&] { section->SetMode(smPageBodyList); },
        [&] { field->SetTop(9); },             [&] { field->Margin().SetColor(4); },
        [&] { field->Padding().SetBottom(2); }, [&] { field->SetLines({QStringLiteral("x")}); },
        [&] { field->SetName(QStringLiteral("N")); },
    };
    for (const auto &action : reporting) {
        const int before = changes.count;
        action();
        EXPECT_EQ(changes.count, before + 1);
    }
    const int before = changes.count;
    // These section and field properties are stored without any report, so code that needs to know
    // of them cannot rely on OnChange.
    section->SetCaption(QStringLiteral("c"));
    section->SetExtension(true);
    section->SetExtensionName(QStringLiteral("e"));
    section->SetFatIndex(4);
    field->SetFormula(QStringLiteral("SUM"));
    field->SetHint(QStringLiteral("h"));
    field->SetTextFormat(QStringLiteral("0"));
    field->SetTextSeparator('|');
    // Version does report, but it was set to 5 in the first action above, so this call changes
    // nothing and stays silent.
    blank.SetVersion(5);
    EXPECT_EQ(changes.count, before);
}

// Padding is the exception to Clear: the fixture's 500 survives while format, ID and sections go
// back to the state of a new blank. Removing all the sections still makes a single report.
TEST(ZelBlankChanges, ClearKeepsPaddingAndFiresOnce)
{
    TZelBlank blank;
    FillFixtureBlank(blank);
    ChangeCounter changes(blank);
    blank.Clear();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(blank.Padding().Left(), 500);
    EXPECT_EQ(blank.Sections().Count(), 0);
    EXPECT_EQ(blank.Format(), pfA4);
    EXPECT_TRUE(blank.ID().isEmpty());
}

TEST(ZelBlankChanges, AFailureInsideABatchStillEndsIt)
{
    TZelBlank source;
    TZelFieldItem *bad = source.Sections().Add()->Fields().Add();
    // The setter raises but keeps the text, which is how the source comes to hold a formula that
    // will be refused again when it is copied.
    EXPECT_THROW(bad->SetFormula(QStringLiteral("FOO")), TZelException);
    TZelBlank blank;
    ChangeCounter changes(blank);
    // Assign fails midway, with batches open on the blank, its section list and the field list.
    // Each must be closed on the way out, or the blank would stay silent from then on. The part
    // copied so far remains: the section is there.
    EXPECT_THROW(blank.Assign(source), TZelException);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(blank.UpdateCount(), 0);
    EXPECT_EQ(blank.Sections().UpdateCount(), 0);
    ASSERT_EQ(blank.Sections().Count(), 1);
    EXPECT_EQ(blank.Sections().Items(0)->Fields().UpdateCount(), 0);
    // With no batch left open, one setter reports at once, taking the count from 1 to 2.
    blank.SetVersion(1);
    EXPECT_EQ(changes.count, 2);
}

TEST(ZelBlankChanges, AssignCopiesEverythingWithOneOnChange)
{
    TZelBlank source;
    FillFixtureBlank(source);
    TZelBlank copy;
    // The target starts with a section of its own, to show that Assign replaces the old contents
    // and does not add to them.
    copy.Sections().Add()->SetName(QStringLiteral("Old"));
    ChangeCounter changes(copy);
    copy.Assign(source);
    EXPECT_EQ(changes.count, 1);
    ExpectSameBlank(source, copy);
    EXPECT_EQ(copy.Hash(), source.Hash());
}

TEST(ZelBlankChanges, DestroyingTheBlankFiresOnce)
{
    int count = 0;
    {
        TZelBlank blank;
        FillFixtureBlank(blank);
        // Attached after filling, so the one report comes from the destructor at the end of this
        // scope. The counter lives outside the scope because it is written to while the blank is
        // being destroyed.
        blank.OnChange = [&](TZelCustomBlank *) { ++count; };
    }
    EXPECT_EQ(count, 1);
}

TEST(ZelBlankAnchors, AbsolutePositionsFollowTheChain)
{
    TZelBlank blank;
    TZelFields &fields = blank.Sections().Add()->Fields();
    // The fields are created in reverse, so the chain a to b to c runs against the list order and
    // the sums cannot depend on that order.
    TZelFieldItem *c = fields.Add();
    TZelFieldItem *b = fields.Add();
    TZelFieldItem *a = fields.Add();
    c->SetLeft(1000);
    c->SetTop(100);
    b->SetLeft(200);
    b->SetTop(20);
    a->SetLeft(30);
    a->SetTop(3);
    b->SetAnchorField(c);
    a->SetAnchorField(b);
    // Offsets add up along the anchors: 3 + 20 + 100 = 123 from the top and 30 + 200 + 1000 = 1230
    // from the left.
    EXPECT_EQ(a->AbsoluteTop(), 123);
    EXPECT_EQ(a->AbsoluteLeft(), 1230);
    // Dependents lists direct followers only, so a, which hangs on b, is not among those of c.
    EXPECT_EQ(c->Dependents(), std::vector<TZelFieldItem *>{b});

    // Deleting the middle field frees its follower instead of hanging it on the next anchor: a is
    // left with its own 3, no longer 103.
    fields.Delete(b->Index());
    EXPECT_EQ(a->AnchorField(), nullptr);
    EXPECT_EQ(a->AbsoluteTop(), 3);
    EXPECT_TRUE(c->Dependents().empty());
}

// An anchor that would close a loop is ignored without an exception, because a loop would give the
// absolute positions no end.
TEST(ZelBlankAnchors, SelfAndCyclesAreRefused)
{
    TZelBlank blank;
    TZelFields &fields = blank.Sections().Add()->Fields();
    TZelFieldItem *a = fields.Add();
    TZelFieldItem *b = fields.Add();
    TZelFieldItem *c = fields.Add();
    a->SetAnchorField(a);
    EXPECT_EQ(a->AnchorField(), nullptr);
    b->SetAnchorField(a);
    c->SetAnchorField(b);
    a->SetAnchorField(c);
    EXPECT_EQ(a->AnchorField(), nullptr);
    EXPECT_EQ(c->AbsoluteTop(), 0);
    // Re-anchoring moves the field from one anchor's dependents to the other's.
    c->SetAnchorField(a);
    EXPECT_TRUE(b->Dependents().empty());
    // The followers stand in the order in which they were attached: b first, then c after its
    // move.
    EXPECT_EQ(a->Dependents(), (std::vector<TZelFieldItem *>{b, c}));
}

TEST(ZelBlankAnchors, CyclesThroughABranchAreRefusedAndSideLinksAllowed)
{
    TZelBlank blank;
    TZelFields &fields = blank.Sections().Add()->Fields();
    TZelFieldItem *a = fields.Add();
    TZelFieldItem *b = fields.Add();
    TZelFieldItem *c = fields.Add();
    TZelFieldItem *d = fields.Add();
    TZelFieldItem *e = fields.Add();
    b->SetAnchorField(a);
    c->SetAnchorField(a);
    d->SetAnchorField(c);
    // d hangs below a through c: anchoring a to it would close a cycle.
    a->SetAnchorField(d);
    EXPECT_EQ(a->AnchorField(), nullptr);
    // Here the loop would be c to d to c, and the refusal leaves the earlier anchor a in place
    // instead of clearing it.
    c->SetAnchorField(d);
    EXPECT_EQ(c->AnchorField(), a);
    // d is no dependent of b: b may hang below it.
    b->SetAnchorField(d);
    EXPECT_EQ(b->AnchorField(), d);
    e->SetAnchorField(b);
    // The chain is now e to b to d to c to a, so d may not hang on e; it keeps c.
    d->SetAnchorField(e);
    EXPECT_EQ(d->AnchorField(), c);
}

TEST(ZelBlankAnchors, LongChainsAndWideFansBuildAndFree)
{
    // Each link and each unlink must cost little whatever the length: a chain of 40,000.
    constexpr int count = 40000;
    auto blank = std::make_unique<TZelBlank>();
    TZelFields &chain = blank->Sections().Add()->Fields();
    TZelFields &fan = blank->Sections().Add()->Fields();
    TZelFieldItem *previous = nullptr;
    TZelFieldItem *centre = fan.Add();
    for (int i = 0; i < count; ++i) {
        TZelFieldItem *field = chain.Add();
        field->SetTop(1);
        // The first pass hands over null, which is accepted and leaves the field unanchored as the
        // head of the chain.
        field->SetAnchorField(previous);
        previous = field;
        fan.Add()->SetAnchorField(centre);
    }
    // Each field adds its own 1, so the last one's position equals the length of the chain,
    // 40,000.
    EXPECT_EQ(previous->AbsoluteTop(), count);
    EXPECT_EQ(centre->Dependents().size(), size_t(count));
    // The first of the chain may not hang below its last.
    chain.Items(0)->SetAnchorField(previous);
    EXPECT_EQ(chain.Items(0)->AnchorField(), nullptr);
    // Freed here so that taking apart the long chain and the wide fan is part of what the test
    // exercises.
    blank.reset();
}

// An anchor may stand in another section. When its section goes, the follower must be cut loose,
// or it would keep a pointer to a freed field.
TEST(ZelBlankAnchors, FreeingASectionUnanchorsFieldsOfOtherSections)
{
    TZelBlank blank;
    TZelFieldItem *anchor = blank.Sections().Add()->Fields().Add();
    TZelFieldItem *other = blank.Sections().Add()->Fields().Add();
    other->SetAnchorField(anchor);
    blank.Sections().Delete(0);
    EXPECT_EQ(other->AnchorField(), nullptr);
}

TEST(ZelBlankAnchors, CopiedFieldsFindEarlierAnchorsByName)
{
    TZelBlank source;
    TZelFields &fields = source.Sections().Add()->Fields();
    TZelFieldItem *a = fields.Add();
    TZelFieldItem *b = fields.Add();
    TZelFieldItem *c = fields.Add();
    b->SetAnchorField(a);
    a->SetAnchorField(c); // c comes after a in the list

    TZelBlank copy;
    TZelFields &copied = copy.Sections().Add()->Fields();
    // Assigning a whole list links the copies to each other by name, not to the source's fields.
    // It works in both directions: the second copy finds the first, and the first finds the third,
    // which comes later.
    copied.Assign(fields);
    ASSERT_EQ(copied.Count(), 3);
    EXPECT_EQ(copied.Items(1)->AnchorField(), copied.Items(0));
    EXPECT_EQ(copied.Items(0)->AnchorField(), copied.Items(2));

    // A single field copied alone finds its anchor only when one of that name exists.
    TZelFieldItem *lone = copy.Sections().Add()->Fields().Add();
    lone->Assign(*b);
    // The first section of this blank has copies of those fields, but the lone one sits in another
    // section and does not pick its anchor from there.
    EXPECT_EQ(lone->AnchorField(), nullptr);
}

// Setting a formula parses it at once. The result is kept beside the text and is null for an empty
// formula as well as for one that was refused.
TEST(ZelBlankFields, FormulaIsParsedWhenSet)
{
    TZelBlank blank;
    TZelFieldItem *field = blank.Sections().Add()->Fields().Add();
    field->SetFormula(QStringLiteral("SUM(\"1\";\"2\")"));
    ASSERT_TRUE(field->ParsedFormula());
    EXPECT_EQ(field->ParsedFormula()->Text, "SUM");
    EXPECT_EQ(messageOf([&] { field->SetFormula(QStringLiteral("FOO(\"1\")")); }), "Invalid formula: FOO");
    // The refused text is stored even though the setter raised, while the earlier SUM result is
    // dropped, so text and parsed form do not contradict each other.
    EXPECT_EQ(field->Formula(), "FOO(\"1\")");
    EXPECT_EQ(field->ParsedFormula(), nullptr);
    field->SetFormula(QString());
    EXPECT_EQ(field->ParsedFormula(), nullptr);
}

// The size of 100 by 100 is what remains when a negative width or height is refused, both through
// the setters and when a Rect is read from XML.
TEST(ZelBlankFields, NewFieldDefaults)
{
    TZelBlank blank;
    const TZelFieldItem *field = blank.Sections().Add()->Fields().Add();
    EXPECT_EQ(field->Align(), TZelAlignment::Left);
    EXPECT_EQ(field->Layout(), TZelLayout::Top);
    EXPECT_EQ(field->Color(), 0xFFFFFF);
    EXPECT_TRUE(field->Editable());
    EXPECT_TRUE(field->Visible());
    EXPECT_FALSE(field->Transparent());
    EXPECT_EQ(field->Width(), 100);
    EXPECT_EQ(field->Height(), 100);
    EXPECT_EQ(field->Font().Name, "Arial");
    EXPECT_EQ(field->Font().Size, 12);
    EXPECT_EQ(field->Font().Color, 0);
    EXPECT_EQ(field->Style(), fsString);
    EXPECT_EQ(field->TextSeparator(), 0);
    const TZelSectionItem *section = blank.Sections().Items(0);
    EXPECT_EQ(section->Mode(), smPageBodyFixed);
    EXPECT_EQ(section->FatIndex(), 1);
    EXPECT_EQ(section->FixedHeight(), 100);
    EXPECT_EQ(section->Height(), 100);
}
