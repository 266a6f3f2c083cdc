/*
 * Tests the header widget together with its column collection: defaults, lookups, names, geometry,
 * dragging, copying and painting. Most tests start from THeaderFixture, whose two columns cover x
 * = 0 to 99 and 100 to 149. Changes to a column travel through the collection to the header, which
 * reports them by OnChange, and the fixture counts these reports. Dragging is a sequence of move,
 * press, moves with the button held, and release, whose state lives in the header between the
 * events.
 */
#include "foundation/ZelHeader.h"

#include "foundation/ZelException.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QApplication>

namespace {

// A move has no button that caused it, while a press or release names the left one. During a drag
// the caller has to pass LeftButton as held, since the default describes a pointer moving freely.
void Mouse(QWidget &w, QEvent::Type type, int x, int y, Qt::MouseButtons buttons = Qt::NoButton)
{
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

struct THeaderFixture
{
    TZelHeader header;
    int changes = 0;
    THeaderFixture()
    {
        header.resize(300, 25);
        header.Columns().SetColumns({{"Имя", "Name", 100, 1}, {"Код\nтипа", "Code", 50, 2}});
        // Connected after the columns are set, so the count starts at 0 for the test. The handler
        // captures this, so a fixture must not be copied or moved.
        header.OnChange = [this](TZelHeader *) { ++changes; };
    }
};

} // namespace

TEST(ZelHeader, NewColumnsHaveTheirDefaults)
{
    TZelHeader header;
    TZelHeaderColumnItem *a = header.Columns().Add();
    TZelHeaderColumnItem *b = header.Columns().Add();
    EXPECT_EQ(a->Name(), "Column0");
    EXPECT_EQ(b->Name(), "Column1");
    // The value of a column without a tag; FindByTag does not find it.
    EXPECT_EQ(a->Tag(), -1);
    EXPECT_EQ(a->Width(), 30);
    EXPECT_EQ(a->Alignment(), TZelAlignment::Left);
    EXPECT_EQ(a->Layout(), TZelLayout::Top);
    EXPECT_EQ(a->TextLayout(), TZelLayout::Center);
    EXPECT_TRUE(a->Visible());
    EXPECT_EQ(header.height(), 25);
}

TEST(ZelHeader, SetColumnsBuildsCentredItemsWithCaptionLines)
{
    THeaderFixture f;
    TZelHeaderColumns &columns = f.header.Columns();
    ASSERT_EQ(columns.Count(), 2);
    EXPECT_EQ(columns.GetItem(1)->Lines(), QStringList({"Код", "типа"}));
    // Columns from a list are centred, unlike those made by Add, which start at the left and top.
    EXPECT_EQ(columns.GetItem(1)->Alignment(), TZelAlignment::Center);
    EXPECT_EQ(columns.GetItem(1)->Layout(), TZelLayout::Center);
    EXPECT_EQ(columns.GetItem(0)->Width(), 100);
    columns.SetColumns({});
    EXPECT_EQ(columns.Count(), 0);
}

TEST(ZelHeader, LookupsByNameAndTag)
{
    THeaderFixture f;
    TZelHeaderColumns &columns = f.header.Columns();
    // Lookup ignores letter case and surrounding blanks; a name of blanks alone matches nothing.
    EXPECT_EQ(columns.FindByName("  cODE "), columns.GetItem(1));
    EXPECT_EQ(columns.FindByName("   "), nullptr);
    EXPECT_EQ(columns.FindByTag(2), columns.GetItem(1));
    columns.Add(); // tag -1
    EXPECT_EQ(columns.FindByTag(-1), nullptr);
    EXPECT_EQ(columns.IndexOfColumn(nullptr), -1);
    columns.GetItem(0)->SetVisible(false);
    EXPECT_EQ(columns.FirstVisible(), columns.GetItem(1));
}

TEST(ZelHeader, DuplicateNamesAreRefused)
{
    THeaderFixture f;
    TZelHeaderColumnItem *code = f.header.Columns().GetItem(1);
    // Trimmed and compared without case, this equals "Name" of the first column. The refusal
    // leaves the old name in place.
    EXPECT_THROW(code->SetName(" NAME"), TZelException);
    EXPECT_EQ(code->Name(), "Code");
    // A blank name is ignored without an exception.
    code->SetName("   ");
    EXPECT_EQ(code->Name(), "Code");
    code->SetName(" Kind ");
    EXPECT_EQ(code->Name(), "Kind");
}

// A refused column list must not leave the collection inside its update: later changes still
// reach the header.
TEST(ZelHeader, RefusedColumnListStillEndsItsUpdate)
{
    THeaderFixture f;
    EXPECT_THROW(f.header.Columns().SetColumns({{"A", "Same", 40, 1}, {"B", "same", 40, 2}}), TZelException);
    // Taken after the refusal, so only the change of width below can raise the count.
    const int before = f.changes;
    ASSERT_GT(f.header.Columns().Count(), 0);
    f.header.Columns().GetItem(0)->SetWidth(77);
    EXPECT_GT(f.changes, before);
    TZelHeader other;
    // The same rule for a single rename: after the exception, one change still gives exactly one
    // report.
    other.Columns().Add()->SetName("Same");
    TZelHeaderColumnItem *second = other.Columns().Add();
    EXPECT_THROW(second->SetName("same"), TZelException);
    int changes = 0;
    other.OnChange = [&](TZelHeader *) { ++changes; };
    second->SetWidth(50);
    EXPECT_EQ(changes, 1);
}

TEST(ZelHeader, ColumnGeometryFollowsTheOffsetAndSkipsHiddenColumns)
{
    THeaderFixture f;
    TZelHeaderColumns &columns = f.header.Columns();
    EXPECT_EQ(f.header.GetTotalWidth(), 150);
    EXPECT_EQ(f.header.ColumnAt(99, 0), columns.GetItem(0));
    // The right edge is exclusive: 99 belongs to the first column, 100 to the second and 150 to
    // none. The height works alike, so y = 25 misses.
    EXPECT_EQ(f.header.ColumnAt(100, 24), columns.GetItem(1));
    EXPECT_EQ(f.header.ColumnAt(150, 0), nullptr);
    EXPECT_EQ(f.header.ColumnAt(10, 25), nullptr);
    f.header.SetOffset(-40);
    // The offset shifts both edges: 100 - 40 = 60 and 150 - 40 = 110.
    EXPECT_EQ(f.header.GetColumnRect(columns.GetItem(1)), (TZelRect{60, 0, 110, 25}));
    EXPECT_EQ(f.changes, 1);
    columns.GetItem(0)->SetVisible(false);
    EXPECT_EQ(f.header.GetColumnRect(columns.GetItem(0)), TZelRect{});
    // A hidden column takes no room, so the second now starts at the offset itself.
    EXPECT_EQ(f.header.GetColumnRect(columns.GetItem(1)), (TZelRect{-40, 0, 10, 25}));
    EXPECT_EQ(f.header.GetTotalWidth(), 50);
}

TEST(ZelHeader, DraggingAColumnEdgeResizesItButNotToFourOrLess)
{
    THeaderFixture f;
    TZelHeaderColumnItem *name = f.header.Columns().GetItem(0);
    // Two pixels before the edge at 100 is near enough to grab it.
    Mouse(f.header, QEvent::MouseMove, 98, 10);
    EXPECT_EQ(f.header.cursor().shape(), Qt::SplitHCursor);
    Mouse(f.header, QEvent::MouseButtonPress, 98, 10, Qt::LeftButton);
    EXPECT_EQ(f.header.DragColumn(), name);
    Mouse(f.header, QEvent::MouseMove, 120, 10, Qt::LeftButton);
    // The width is the pointer's distance from the column's left edge. Adding the distance moved
    // since the press at 98 would give 122.
    EXPECT_EQ(name->Width(), 120);
    Mouse(f.header, QEvent::MouseMove, 4, 10, Qt::LeftButton);
    // A width of 4 is refused and the last accepted one stays; it is not clamped to the minimum.
    EXPECT_EQ(name->Width(), 120);
    Mouse(f.header, QEvent::MouseMove, 5, 10, Qt::LeftButton);
    EXPECT_EQ(name->Width(), 5);
    Mouse(f.header, QEvent::MouseButtonRelease, 5, 10);
    EXPECT_EQ(f.header.DragColumn(), nullptr);
    EXPECT_EQ(f.header.MouseState(), 0);
    // The second column now ends at 55, so x = 50 is out of reach of both edges.
    Mouse(f.header, QEvent::MouseMove, 50, 10);
    EXPECT_EQ(f.header.cursor().shape(), Qt::ArrowCursor);
}

TEST(ZelHeader, HeightIsDraggedOnlyWithVariableHeight)
{
    THeaderFixture f;
    Mouse(f.header, QEvent::MouseMove, 50, 23);
    EXPECT_EQ(f.header.cursor().shape(), Qt::ArrowCursor);
    f.header.SetOptions(hoVariableHeight);
    Mouse(f.header, QEvent::MouseMove, 50, 23);
    EXPECT_EQ(f.header.cursor().shape(), Qt::SplitVCursor);
    Mouse(f.header, QEvent::MouseButtonPress, 50, 23, Qt::LeftButton);
    Mouse(f.header, QEvent::MouseMove, 50, 40, Qt::LeftButton);
    // The new height is the pointer's y. A later y of 1 is refused and the height stays at 40.
    EXPECT_EQ(f.header.height(), 40);
    Mouse(f.header, QEvent::MouseMove, 50, 1, Qt::LeftButton);
    EXPECT_EQ(f.header.height(), 40);
    Mouse(f.header, QEvent::MouseButtonRelease, 50, 1);
}

TEST(ZelHeader, AssignCopiesColumnsHeightAndOptions)
{
    THeaderFixture f;
    f.header.SetOptions(hoMultiline);
    f.header.resize(300, 40);
    TZelHeader copy;
    copy.Assign(f.header);
    ASSERT_EQ(copy.Columns().Count(), 2);
    EXPECT_EQ(copy.Columns().GetItem(1)->Tag(), 2);
    EXPECT_EQ(copy.Columns().GetItem(1)->Width(), 50);
    EXPECT_EQ(copy.height(), 40);
    EXPECT_EQ(copy.Options(), TZelHeaderOptions(hoMultiline));
}

TEST(ZelHeader, PaintsWithoutColumnsAndWithMultilineCaptions)
{
    THeaderFixture f;
    f.header.SetOptions(hoMultiline | hoFullWidth);
    QImage image(300, 25, QImage::Format_ARGB32);
    // Nothing is compared here: the test only shows that painting gets through, with a caption of
    // two lines and then without columns.
    f.header.render(&image);
    f.header.Columns().Clear();
    f.header.render(&image);
    SUCCEED();
}
