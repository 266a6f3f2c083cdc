// Painting of the document control, probed by pixels of the offscreen view.
#include "ZelDocViewFixture.h"

#include "document/ZelDocPaint.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Counts the pixels that match within the rectangle, right and bottom edges excluded. The
// rectangle is first cut to the image, so a box partly outside is counted in part, and an empty or
// fully outside one gives 0.
int countPixels(const QImage &image, const TZelRect &r, const std::function<bool(const QColor &)> &match)
{
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(image.height(), r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(image.width(), r.Right); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// All three channels must be below 110. Black text passes, while the grey of 128 used for the page
// frame and the box of an empty sketch does not, so those lines are not taken for text.
bool dark(const QColor &c)
{
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

// Moves each side inwards, to leave lines drawn along the edge of a box out of a count.
TZelRect shrunk(const TZelRect &r, int by)
{
    return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by};
}

class DocPaint : public ::testing::Test
{
protected:
    TZelDocWindow w;
};

} // namespace

TEST_F(DocPaint, PageFrameBackgroundAndFieldTextAtTheirPlaces)
{
    w.records({"Op", "Over"});
    w.doc->ReflowField(w.title(), QStringLiteral("TITLE TEXT"));
    const QImage image = w.shot();
    const TZelRect page = w.doc->PageRect(0);
    // The next checks read a pixel left of the page, so the page must not start at the very edge
    // of the view.
    ASSERT_GT(page.Left, 1);
    EXPECT_EQ(image.pixelColor(2, 2), ZelColorToQColor(0xEFE0CF));
    // The frame lies one pixel outside the page rectangle, hence the column just before its left
    // side.
    EXPECT_EQ(image.pixelColor(page.Left - 1, page.Top + 200), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(page.Left + 400, page.Top + 600), QColor(Qt::white));
    // The title's text is drawn inside its box; the empty field beside it stays blank.
    const TZelRect title = w.fieldRect(w.title());
    // The number of dark pixels depends on the font and its smoothing, so only a low bound is
    // asked for.
    EXPECT_GT(countPixels(image, title, dark), 10);
    EXPECT_EQ(countPixels(image, shrunk(w.fieldRect(w.field(0, "Num")), 2), dark), 0);
    // Only the first line of the title's box holds text: it is top-aligned.
    EXPECT_EQ(countPixels(image, {title.Left, title.Top + 20, title.Right, title.Bottom}, dark), 0);
}

TEST_F(DocPaint, SelectedFieldAndEditableMarks)
{
    w.records({"Over", "Calc"});
    TZelVirtualField *wide = w.field(0, "Wide");
    // The selection is put straight into the two lists, without the mouse, so this test depends on
    // painting alone.
    w.doc->SelectedFields.append(wide);
    w.doc->SelectedRecords.append(wide->Record);
    QImage image = w.shot();
    const TZelRect r = w.fieldRect(wide);
    // Inside the box the selection fill is expected, and on its leftmost column the frame. Both
    // points lie 20 pixels down.
    EXPECT_EQ(image.pixelColor(r.Left + 200, r.Top + 20), QColor(168, 205, 241));
    EXPECT_EQ(image.pixelColor(r.Left, r.Top + 20), ZelColorToQColor(0x800000));

    // The list of records is left as it is: the field must lose its selected look once it is out
    // of the list of fields.
    w.doc->SelectedFields.clear();
    w.doc->SetShowEditable(true);
    image = w.shot();
    EXPECT_EQ(image.pixelColor(r.Left + 200, r.Top + 20), ZelColorToQColor(0xEFEFEF));
    // The edge of the content box keeps the field's own colour.
    EXPECT_EQ(image.pixelColor(r.Left, r.Top + 20), QColor(Qt::white));
    // The label keeps its white ground although the marks are on, so the marking is not laid over
    // all fields.
    const TZelRect label = w.fieldRect(w.field(1, "Label"));
    EXPECT_EQ(image.pixelColor(label.Right - 5, label.Top + 20), QColor(Qt::white));
}

TEST_F(DocPaint, FieldPictureAndSketches)
{
    w.records({"Over", "Op"});
    TZelVirtualField *wide = w.field(0, "Wide");
    // A picture of 40 by 10 need not cover the whole box when its proportions are kept, so the
    // centre of the box is the point to probe.
    w.doc->SetFieldPicture(wide, QStringLiteral("red.png"), PngBytes(40, 10, QColor(250, 0, 0)));
    TZelVirtualSketch *green = w.doc->NewSketch(w.record(1));
    TZelDocCore::LoadPictureData(green->Picture, QStringLiteral("g.png"), PngBytes(30, 30, QColor(0, 250, 0)));
    // The sketch and its picture are both 30 by 30, so the point 15 pixels in from the left and
    // the top is the middle of the picture.
    w.doc->SetSketchBounds(green, 400, 30, 30, 2);
    TZelVirtualSketch *broken = w.doc->NewSketch(w.record(1));
    w.doc->SetSketchBounds(broken, 600, 30, 30, 2);
    const QImage image = w.shot();
    const TZelRect f = w.fieldRect(wide);
    EXPECT_EQ(image.pixelColor((f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2), QColor(250, 0, 0));
    const TZelRect s = w.doc->SketchRect(green);
    EXPECT_EQ(image.pixelColor(s.Left + 15, s.Top + 15), QColor(0, 250, 0));
    // A sketch without a picture is a grey dashed box with its diagonals.
    const TZelRect b = w.doc->SketchRect(broken);
    // The rectangle is a single row of pixels, the top side of the box. The line is dashed, so
    // more than 5 grey pixels are asked for and not the whole width.
    EXPECT_GT(countPixels(image, {b.Left, b.Top, b.Right, b.Top + 1}, [](const QColor &c) {
                  return c == QColor(128, 128, 128);
              }),
              5);
    // The two diagonals of a box of 30 by 30 cross near this point, which would stay unpainted if
    // only the outline were drawn.
    EXPECT_EQ(image.pixelColor(b.Left + 15, b.Top + 15), QColor(128, 128, 128));
}

TEST_F(DocPaint, TexturesOfNoSizeAreSkipped)
{
    TZelBlank textured;
    FillViewBlank(textured);
    textured.SetStyle(psBackground);
    textured.SetBackgroundMode(pbmTexture);
    // JPEG is lossy, so pure blue may come back slightly changed. The tiled pixel is therefore
    // checked against bounds below and not for an exact colour.
    textured.SetBackground(JpegBytes(4, 4, QColor(0, 0, 255)));
    w.doc->AssignBlank(&textured);
    QImage image = w.shot();
    const TZelRect page = w.doc->PageRect(0);
    const QColor tiled = image.pixelColor(page.Left + 300, page.Top + 500);
    EXPECT_LT(tiled.red(), 60);
    EXPECT_GT(tiled.blue(), 180);
    // At 10 % a tile of 4 pixels has no size at all: nothing is tiled, nothing hangs.
    TZelScale scale;
    // At 5 percent a tile of 4 pixels would measure 0.2 of a pixel and at 10 percent 0.4. Either
    // way the whole number is 0, and a tiling loop stepping by it would never end.
    scale.SetValue(5);
    w.doc->SetScale(&scale);
    image = w.shot();
    const TZelRect small = w.doc->PageRect(0);
    EXPECT_EQ(image.pixelColor((small.Left + small.Right) / 2, (small.Top + small.Bottom) / 2), QColor(Qt::white));
    // Grid steps below one pixel are drawn one pixel apart.
    textured.SetStyle(psGrid);
    // The document returns to its own scale for the change of blank, and the small one is set
    // again before the next shot.
    w.doc->SetScale(nullptr);
    w.doc->AssignBlank(&textured);
    w.doc->SetScale(&scale);
    // No pixel is checked here: the test is that painting the grid comes to an end.
    image = w.shot();
    // The window belongs to the fixture and outlives the local scale, so the document is detached
    // from it before it is destroyed.
    w.doc->SetScale(nullptr);
}

TEST_F(DocPaint, FormulaErrorIsReportedOnceAndTheFieldDrawnWithoutIt)
{
    QStringList errors;
    w.doc->OnErrorEvent = [&](TZelDocCore *, const QString &error) { errors << error; };
    w.records({"Op", "Calc"});
    QImage image;
    // Three paints run the failing formula's field through painting again and again, yet a single
    // report is expected after them.
    for (int i = 0; i < 3; ++i) {
        image = w.shot();
        TZelDocWindow::settle();
    }
    // An assertion that stops the test, because the next line reads the first element of the list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("invalid integer"))) << errors[0].toStdString();
    EXPECT_GT(countPixels(image, w.fieldRect(w.field(1, "Label")), dark), 10);
    EXPECT_EQ(countPixels(image, shrunk(w.fieldRect(w.field(1, "Broken")), 1), dark), 0);
    // Outside painting the error reaches the caller.
    EXPECT_THROW(w.doc->GetFieldText(w.field(1, "Broken"), false), TZelException);
    // The sound formula of the same record still gives its value, so one failing field does not
    // spoil its neighbours.
    EXPECT_EQ(w.doc->GetFieldText(w.field(1, "Label"), false), QStringLiteral("NR2"));
}

TEST_F(DocPaint, DocumentWithoutPagesPaintsOnlyTheBackground)
{
    TZelDocTestEnv env;
    // The fixture's document has a page even before records are added, so a second control with no
    // blank assigned is used here.
    TZelDoc empty;
    empty.resize(300, 200);
    const QImage image = empty.viewport()->grab().toImage();
    // The match is inverted: it counts pixels that differ from the background, and there must be
    // none.
    EXPECT_EQ(countPixels(image, {0, 0, image.width(), image.height()},
                          [](const QColor &c) { return c != ZelColorToQColor(0xEFE0CF); }),
              0);
}

TEST_F(DocPaint, TheFieldUnderTheEditorShowsNoTextAndPrintingNoMarks)
{
    w.records({"Over"});
    w.doc->ReflowField(w.title(), QStringLiteral("TITLE TEXT"));
    TZelVirtualField *wide = w.field(0, "Wide");
    w.doc->ReflowField(wide, QStringLiteral("WIDE TEXT"));
    w.doc->EditField(w.title());
    ASSERT_TRUE(w.doc->IsEditing());
    w.doc->SelectedFields.append(wide);
    const TZelRect page = w.doc->PageRect(0);
    // The page is painted into an image of the view's size instead of being grabbed, so the editor
    // widget itself does not cover the title and the result shows what the painting leaves out.
    QImage image(w.doc->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is read or filled again.
        QPainter p(&image);
        w.doc->PaintPage(p, page, 0);
    }
    EXPECT_EQ(countPixels(image, w.fieldRect(w.title()), dark), 0);
    EXPECT_EQ(image.pixelColor(w.fieldRect(wide).Left, w.fieldRect(wide).Top + 10), ZelColorToQColor(0x800000));
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The last argument switches to printing. Field, page and selection are the same as in the
        // first pass, so the differences come from it alone.
        w.doc->PaintPage(p, page, 0, true);
    }
    // Printing draws the text under the editor and leaves the selection out.
    EXPECT_GT(countPixels(image, w.fieldRect(w.title()), dark), 10);
    EXPECT_EQ(image.pixelColor(w.fieldRect(wide).Left, w.fieldRect(wide).Top + 10), QColor(Qt::white));
}

TEST(DocPaintRules, SpaceFillingRowsAndFitting)
{
    // Only whole rows count: 5000 / 1000 gives 5, and 5999 / 1000 gives 5 as well. A row height of
    // 0 must give 0 rows instead of a division by zero, and a negative free height gives none.
    EXPECT_EQ(TZelDocPainter::SpaceFillingCount(5000, 1000), 5);
    EXPECT_EQ(TZelDocPainter::SpaceFillingCount(5999, 1000), 5);
    EXPECT_EQ(TZelDocPainter::SpaceFillingCount(5000, 0), 0);
    EXPECT_EQ(TZelDocPainter::SpaceFillingCount(-10, 1000), 0);
    // 200 by 100 is halved to 100 by 50 to fit the width, and the 50 left over are split above and
    // below: top 25, bottom 75. The next case is the same turned on its side.
    EXPECT_EQ(ZelFitProportional(200, 100, {0, 0, 100, 100}), (TZelRect{0, 25, 100, 75}));
    EXPECT_EQ(ZelFitProportional(100, 200, {0, 0, 100, 100}), (TZelRect{25, 0, 75, 100}));
    EXPECT_TRUE(ZelFitProportional(100, 200, {0, 0, 0, 100}).IsEmpty());
    // Steps of 0 or less become 1, so that a loop advancing by the step always moves on.
    EXPECT_EQ(ZelPaintStep(0), 1);
    EXPECT_EQ(ZelPaintStep(-3), 1);
    EXPECT_EQ(ZelPaintStep(7), 7);
}

TEST_F(DocPaint, SelectedSketchIsFramedAndTheOwnerMayDrawFieldPictures)
{
    w.records({"Over"});
    TZelVirtualSketch *sketch = w.doc->NewSketch(w.record(0));
    TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("g.png"), PngBytes(30, 30, QColor(0, 250, 0)));
    w.doc->SetSketchBounds(sketch, 400, 30, 30, 2);
    w.doc->SelectSketch(sketch);
    TZelVirtualField *wide = w.field(0, "Wide");
    w.doc->SetFieldPicture(wide, QStringLiteral("red.png"), PngBytes(40, 10, QColor(250, 0, 0)));
    int asked = 0;
    w.doc->OnDrawData = [&](TZelDoc *, QPainter &canvas, const TZelRect &rect, bool &drawn) {
        ++asked;
        canvas.fillRect(rect.ToQRect(), QColor(0, 0, 250));
        // Setting this flag tells the control that the picture has been drawn. The blue fill must
        // then remain at the centre, where the field's own picture would be red.
        drawn = true;
    };
    const QImage image = w.shot();
    const TZelRect s = w.doc->SketchRect(sketch);
    // The frame replaces the leftmost column of the sketch only, as 15 pixels further in the
    // picture is still green.
    EXPECT_EQ(image.pixelColor(s.Left, s.Top + 15), ZelColorToQColor(0x800000));
    EXPECT_EQ(image.pixelColor(s.Left + 15, s.Top + 15), QColor(0, 250, 0));
    // The view may be painted more than once for a shot, so the number of calls is not fixed.
    EXPECT_GT(asked, 0);
    const TZelRect f = w.fieldRect(wide);
    EXPECT_EQ(image.pixelColor((f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2), QColor(0, 0, 250));
}

TEST_F(DocPaint, PrintingFillsTheFreeBodyWithSpaceFillingRows)
{
    // Prints the first page with filling rows of the given height and returns how many of them
    // were drawn, found by counting their dark lower margins.
    auto rowsBelow = [&](int rowHeight) {
        TZelBlank filled;
        FillViewBlank(filled);
        TZelSectionItem *rows = AddDocSection(filled, QStringLiteral("Rows"), smSpaceFilling, rowHeight);
        // The section may have a height of 0, but its field is kept at 1 or more.
        TZelFieldItem *row = AddDocField(rows, QStringLiteral("Row"), 10000, fsString, std::max(1, rowHeight));
        // The black bottom margin gives each row one dark band with a lighter gap above it, which
        // is what makes the rows countable.
        row->Margin().SetBottom(200);
        row->Margin().SetColor(0);
        w.doc->AssignBlank(&filled);
        w.doc->AddRecord(QStringLiteral("Op"));
        w.doc->EditField(nullptr);
        const TZelRect page = w.doc->PageRect(0);
        // The image is sized by the page and not by the view, so the lower part of the page is
        // there to be scanned.
        QImage image(page.Right + 10, page.Bottom + 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            w.doc->PaintPage(p, page, 0, true);
        }
        // Dark runs down one column below the body record: one per row. The column passes
        // beside the footer's field, which would paint over a row reaching into the footer.
        const int x = w.doc->ContentRect(page).Left + w.doc->ToPixels(7500);
        int runs = 0;
        bool inRun = false;
        for (int y = w.doc->RecordRect(w.doc->Records()[0]).Bottom + 1; y < page.Bottom; ++y) {
            const bool d = dark(image.pixelColor(x, y));
            // A band is counted where it begins, on a dark pixel that follows a lighter one.
            // Light, dark, dark, light, dark gives 2, whatever the thickness of the bands.
            runs += d && !inRun ? 1 : 0;
            inRun = d;
        }
        return runs;
    };
    // First page body: 29700 - 3000 - 2000 = 24700 units, one record of 1000: 23 rows of 1000,
    // the last ending above the footer.
    EXPECT_EQ(rowsBelow(1000), 23);
    // With a height of 0 no row is drawn, the same rule as SpaceFillingCount giving 0.
    EXPECT_EQ(rowsBelow(0), 0);
}

TEST_F(DocPaint, DesignerLabelStandsAtThePagesTopEdge)
{
    const TZelRect page = w.doc->PageRect(0);
    const TZelRect label{page.Left + 30, page.Top, page.Left + 200, page.Top + 12};
    // The place is first shown to be free of dark pixels, so those found later come from the
    // label.
    EXPECT_EQ(countPixels(w.shot(), label, dark), 0);
    w.doc->Designer = QStringLiteral("Разработал");
    w.doc->Invalidate();
    const QImage image = w.shot();
    EXPECT_GT(countPixels(image, label, dark), 5);
    // The strip to the left of the label stays free, which ties the text to its place as well as
    // to the top edge.
    EXPECT_EQ(countPixels(image, {page.Left + 1, page.Top, page.Left + 28, page.Top + 12}, dark), 0);
}
