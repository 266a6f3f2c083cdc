// The document model and its page layout.
#include "ZelDocFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Builds documents from a blank, fills them with records and checks how these break over pages,
// where parts, records and fields land in pixels, and what lookups and edits leave behind. A page
// has three parts, indexed 0 for the header, 1 for the body and 2 for the footer. The breaks
// follow from heights: the body gets what the header and footer leave of the page. Tests that
// write a record's Height directly call Repaginate themselves before they read the page sizes.
class DocCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDocBlank(blank);
        doc.AssignBlank(&blank);
    }
    void addOps(int count)
    {
        // Leaving the function closes the batch, which is when the pending layout is applied, so
        // callers can read the pages at once.
        TZelDocUpdateScope batch(doc);
        for (int i = 0; i < count; ++i)
            doc.AddRecord(QStringLiteral("Op"));
    }

    // Members are destroyed in reverse order: doc goes first, while the blank it was given by
    // pointer and the environment still exist.
    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
};

// Gives the section name of the part's first record, or a null string for an empty part, so a
// missing header fails the comparison instead of reading from an empty list.
QString sectionOf(const TZelVirtualPage *page, int part)
{
    return page->Parts[part].isEmpty() ? QString() : page->Parts[part].first()->Section->Name();
}

} // namespace

TEST_F(DocCore, PagesTakeTheirHeaderAndFooterByRole)
{
    addOps(60);
    // 60 rows break as 24 + 26 + 10. The assertion must stop the test here, since the checks below
    // index page 2.
    ASSERT_EQ(doc.Pages().size(), 3);
    EXPECT_EQ(sectionOf(doc.Pages()[0], 0), QStringLiteral("DocHead"));
    EXPECT_EQ(sectionOf(doc.Pages()[1], 0), QStringLiteral("PageHead"));
    EXPECT_EQ(sectionOf(doc.Pages()[2], 2), QStringLiteral("Foot"));

    // A first-page footer wins on the first page only; no document header leaves its top empty.
    TZelBlank other;
    FillDocBlank(other);
    other.Sections().Delete(0);
    AddDocSection(other, QStringLiteral("First"), smPageFooterFirst, 2000);
    TZelDocCore second;
    second.AssignBlank(&other);
    TZelDocUpdateScope batch(second);
    for (int i = 0; i < 40; ++i)
        second.AddRecord(QStringLiteral("Op"));
    // The scope is still open, so the rows are not laid out yet. Ending the update by hand applies
    // the layout, and beginning it again gives the scope's own closing call its match.
    second.EndUpdate();
    second.BeginUpdate();
    ASSERT_EQ(second.Pages().size(), 2);
    EXPECT_TRUE(second.Pages()[0]->Parts[0].isEmpty());
    EXPECT_EQ(sectionOf(second.Pages()[0], 2), QStringLiteral("First"));
    EXPECT_EQ(sectionOf(second.Pages()[1], 2), QStringLiteral("Foot"));
}

TEST_F(DocCore, PaginationFillsEachPageByItsRole)
{
    struct Case
    {
        int records;
        QList<int> sizes;
    };
    // The first body has 29700 - 3000 - 2000 = 24700 units, room for 24 rows of about 1000; later
    // pages take 26. The counts sit on both sides of each break: 24 fills page one, 25 spills one
    // row, 51 spills again. No rows still means one page.
    const Case cases[] = {{0, {0}}, {24, {24}}, {25, {24, 1}}, {50, {24, 26}}, {51, {24, 26, 1}}};
    for (const Case &c : cases) {
        doc.DeleteAllRecords();
        addOps(c.records);
        EXPECT_EQ(BodySizes(doc), c.sizes) << c.records;
        EXPECT_EQ(doc.Records().size(), c.records);
    }
}

TEST_F(DocCore, SpaceFillingSectionOfNoHeightTakesNoPart)
{
    TZelBlank filled;
    FillDocBlank(filled);
    AddDocSection(filled, QStringLiteral("Fill"), smSpaceFilling, 0);
    doc.AssignBlank(&filled);
    addOps(30);
    // The same 24 rows on page one as without the filling section, so it takes no room. It cannot
    // be added as a record either.
    EXPECT_EQ(BodySizes(doc), (QList<int>{24, 6}));
    EXPECT_FALSE(doc.AddRecord(QStringLiteral("Fill")));
}

TEST_F(DocCore, PageBreaksDoNotDependOnWhereRepaginationStarts)
{
    // The padding is taken from the first page only, wherever a run starts.
    TZelBlank padded;
    FillDocBlank(padded);
    padded.Padding().SetTop(1000);
    padded.Padding().SetBottom(1000);
    doc.AssignBlank(&padded);
    addOps(80);
    const QList<int> full = BodySizes(doc);
    // Both paddings come off the first body: 24700 - 2000 = 22700, hence 22 rows, while the next
    // pages keep 26. A run started on page 2 must not subtract them again.
    EXPECT_EQ(full, (QList<int>{22, 26, 26, 6}));
    doc.Repaginate(doc.Pages()[2]);
    EXPECT_EQ(BodySizes(doc), full);
    doc.Records()[60]->Height = 1701;
    doc.Repaginate(doc.Records()[60]->Page);
    // 26 rows on that page would now need 25 * 1000 + 1701 = 26701 units, which no longer fits, so
    // one row moves on and the last page grows from 6 to 7.
    EXPECT_EQ(BodySizes(doc), (QList<int>{22, 26, 25, 7}));
    // Growing a record on page 2 moves the breaks behind it only.
    TZelVirtualRecord *record = doc.Records()[30];
    record->Height = 5000;
    doc.Repaginate(record->Page);
    const QList<int> partial = BodySizes(doc);
    // Asks for a whole repagination as the reference for the run that began at the record's page.
    doc.AddPending(upRepaginate);
    doc.ApplyPendingUpdates();
    EXPECT_EQ(BodySizes(doc), partial);
    EXPECT_EQ(partial, (QList<int>{22, 22, 25, 11}));
}

TEST_F(DocCore, TallRecordStandsAloneAndTrailingPagesGo)
{
    addOps(3);
    // Taller than the whole page of 29700, so it can share a page with neither neighbour.
    doc.Records()[1]->Height = 40000;
    doc.Repaginate(nullptr);
    EXPECT_EQ(BodySizes(doc), (QList<int>{1, 1, 1}));
    // Deleting from the back keeps the remaining indexes valid.
    doc.DeleteRecord(2);
    doc.DeleteRecord(1);
    doc.DeleteRecord(0);
    // The first page always stays.
    EXPECT_EQ(BodySizes(doc), QList<int>{0});
}

TEST_F(DocCore, RectanglesFollowThePartsOfThePage)
{
    addOps(2);
    const TZelRect page = doc.PageRect(0);
    // The page starts 10 pixels in from the left and top. Pixel sizes agree with 96 pixels to 2540
    // units: 29700 * 96 / 2540 = 1122.5, rounded to 1123.
    EXPECT_EQ(page, (TZelRect{10, 10, 10 + 794, 10 + 1123}));
    const TZelRect content = doc.ContentRect(page);
    // Top part 3000 (113 px), body from the header's fixed height, footer 2000 (76 px) at the end.
    EXPECT_EQ(doc.PartRect(0, 0, content).Bottom - content.Top, 113);
    const TZelRect body = doc.PartRect(0, 1, content);
    EXPECT_EQ(body.Top, content.Top + 113);
    EXPECT_EQ(body.Height(), doc.ToPixels(29700 - 2000 - 3000));
    EXPECT_EQ(doc.PartRect(0, 2, content).Height(), 76);
    const TZelRect second = doc.RecordRect(doc.Records()[1]);
    EXPECT_EQ(second.Top, body.Top + 38);
    EXPECT_EQ(doc.FieldRect(doc.Records()[1]->Fields[1], second).Left, second.Left + 38);
    EXPECT_EQ(doc.DocumentHeight(), 10 + 1123 + 10);
}

TEST_F(DocCore, UnitConversions)
{
    TZelScale scale;
    scale.SetValue(200);
    doc.SetScale(&scale);
    // A width of 1 stays one pixel even at scale 200, where the other conversions double, and 0
    // stays 0.
    EXPECT_EQ(doc.LineWidthToPixels(1), 1);
    EXPECT_EQ(doc.LineWidthToPixels(0), 0);
    EXPECT_EQ(doc.SketchToPixels(15), 30);
    EXPECT_EQ(doc.PixelsToSketch(31), 16); // 15.5 rounds to even
    EXPECT_EQ(doc.ScaledFontSize(11), 22);
    doc.SetScale(nullptr);
    EXPECT_EQ(doc.ScaledFontSize(11), 11);

    // A scale that goes away is let go of.
    auto shared = std::make_unique<TZelScale>();
    doc.SetScale(shared.get());
    shared.reset();
    EXPECT_EQ(doc.Scale(), nullptr);
}

TEST_F(DocCore, LookupsAndPositions)
{
    addOps(30);
    // With -1 for page and part the index counts through the whole document. Page 0 holds records
    // 0 to 23, so record 25 is position 1 on page 1. Parts or pages out of range give null.
    EXPECT_EQ(doc.RecordAt(-1, -1, 25), doc.Records()[25]);
    EXPECT_EQ(doc.RecordAt(1, 1, 1), doc.Records()[25]);
    EXPECT_EQ(doc.RecordAt(0, 3, 0), nullptr);
    EXPECT_EQ(doc.RecordAt(9, 1, 0), nullptr);
    int page = -1, position = -1;
    ASSERT_TRUE(doc.RecordPlace(25, page, position));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(doc.RecordIndexAt(1, 1, 1), 25);
    // Header records are not among the document's Records(), so a place in part 0 has no index.
    EXPECT_EQ(doc.RecordIndexAt(1, 0, 0), -1);
    TZelVirtualField *title = doc.Pages()[0]->Parts[0][0]->Fields[0];
    const TZelFieldPlace place = doc.FieldPosition(title);
    EXPECT_EQ((QList<int>{place.Page, place.Part, place.Record}), (QList<int>{0, 0, 0}));
    // Latin letters match in any case, Cyrillic ones exactly.
    EXPECT_EQ(doc.FindField(doc.Records()[0], QStringLiteral("tExT")), doc.Records()[0]->Fields[1]);
}

TEST_F(DocCore, BatchingAppliesOnceAndClearKeepsOnePage)
{
    int changes = 0;
    doc.OnChange = [&](TZelDocCore *) { ++changes; };
    {
        TZelDocUpdateScope batch(doc);
        for (int i = 0; i < 30; ++i)
            doc.AddRecord(QStringLiteral("Op"));
        EXPECT_EQ(changes, 0);
    }
    EXPECT_EQ(changes, 1);
    doc.EndUpdate(); // unmatched: stays at 0 and still applies
    EXPECT_EQ(doc.UpdateCount(), 0);
    EXPECT_EQ(changes, 2);

    // Cleared first, so that the flag found set below can only come from Clear.
    doc.ChangeModified(false);
    doc.Clear();
    EXPECT_EQ(doc.Pages().size(), 1);
    EXPECT_TRUE(doc.Records().isEmpty());
    EXPECT_EQ(doc.Pages()[0]->Parts[0].size(), 1);
    EXPECT_EQ(doc.Pages()[0]->Parts[2].size(), 1);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.History().StepCount(), 0);
}

TEST_F(DocCore, FitSketchKeepsItOnItsPage)
{
    addOps(2);
    TZelVirtualRecord *record = doc.Records()[0];
    // The bounds are passed as left, height, width, top. In the first call, left 700 and width 300
    // would end at 1000, so the width is cut to 94 to end at 794.
    TZelVirtualSketch *sketch = doc.NewSketch(record);
    // Past the right edge: cut there.
    doc.SetSketchBounds(sketch, 700, 50, 300, 5);
    EXPECT_EQ(sketch->Left + sketch->Width, 794);
    // Above its record: what lies above the record's top is cut away.
    doc.SetSketchBounds(sketch, 5, 40, 40, -30);
    EXPECT_EQ(sketch->Top, 0);
    // A height of 40 starting at -30 leaves 10 below the record's top.
    EXPECT_EQ(sketch->Height, 10);
    // Reaching left of the page: cut at its edge.
    doc.SetSketchBounds(sketch, -20, 40, 40, 5);
    EXPECT_EQ(sketch->Left, 0);
    EXPECT_EQ(sketch->Width, 20);
    // Never below 10 x 10.
    doc.SetSketchBounds(sketch, 5, 0, 0, 5);
    EXPECT_EQ(sketch->Width, 10);
    EXPECT_EQ(sketch->Height, 10);
}

TEST_F(DocCore, IncrementalPaginationMatchesAFullRunAfterAnyEdit)
{
    addOps(120);
    // The fixed seed repeats the same edits on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    // Collects the record pointers page by page, not just counts, so a swapped or misplaced record
    // shows up too.
    auto layout = [&] {
        QList<QList<const TZelVirtualRecord *>> pages;
        for (const TZelVirtualPage *page : doc.Pages())
            pages.append(QList<const TZelVirtualRecord *>(page->Parts[1].begin(), page->Parts[1].end()));
        return pages;
    };
    for (int step = 0; step < 600; ++step) {
        const int count = int(doc.Records().size());
        // The lower bound of 1 avoids a modulo by zero if no records are left.
        const int index = int(random() % std::max(1, count));
        switch (random() % 4) {
        case 0:
            doc.InsertRecord(QStringLiteral("Op"), index);
            break;
        case 1:
            if (count > 10)
                doc.DeleteRecord(index);
            break;
        case 2: {
            QStringList lines;
            // Counting down from 0..3 to 0 inclusive gives one to four lines, never an empty text.
            for (int i = int(random() % 4); i >= 0; --i)
                lines << QStringLiteral("line");
            doc.ReflowField(doc.FindField(doc.Records()[index], QStringLiteral("Text")),
                            lines.join(QStringLiteral("\r\n")));
            break;
        }
        default:
            doc.AddRecord(QStringLiteral("Note"));
            doc.ReflowField(doc.Records().last()->Fields[0], QString(int(random() % 200), u'n'));
            break;
        }
        // Must be taken before the full run, which overwrites the layout left by the edit.
        const auto incremental = layout();
        doc.AddPending(upRepaginate);
        doc.ApplyPendingUpdates();
        ASSERT_EQ(layout(), incremental) << "step " << step;
    }
}
