/*
 * Covers rectangle arithmetic, pixel operations on small images, text width, and the dialogs that
 * open and save pictures. The images are tiny and their pixels distinct, so each expected result
 * can be worked out by hand. The dialog tests put a fake interface in place of the real one: the
 * test queues a file name, the dialog call takes it, and an empty queue acts as a cancelled
 * dialog. Files live in temporary directories that vanish with the test.
 */
#include "foundation/ZelGraphics.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <sys/stat.h>

// A source that fits is only moved; a larger one is first scaled in proportion, then moved. For
// {90, 90, 290, 190} in 100 by 100, the size 200 by 100 is halved to 100 by 50, then left goes
// from 90 to 0 and top from 90 to 50, so that both far edges end at 100.
TEST(ZelGraphics, FitRectTable)
{
    struct Case
    {
        TZelRect source;
        TZelRect bounds;
        TZelRect expected;
    } cases[] = {
        {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},      // inside: kept
        {{50, 50, 70, 70}, {0, 0, 60, 60}, {40, 40, 60, 60}},        // fits: moved back in
        {{-5, -8, 15, 2}, {0, 0, 60, 60}, {0, 0, 20, 10}},           // moved from the other side
        {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 0, 100, 50}},       // too wide: scaled to the width
        {{0, 0, 100, 300}, {0, 0, 100, 100}, {0, 0, 33, 100}},       // too high: scaled to the height
        {{90, 90, 290, 190}, {0, 0, 100, 100}, {0, 50, 100, 100}},   // scaled and pulled in
        {{-50, 10, 150, 60}, {0, 0, 100, 100}, {0, 10, 100, 35}},
        {{0, 0, 30, 30}, {5, 5, 5, 50}, {5, 5, 5, 5}},               // bounds without width
    };
    for (const Case &c : cases) {
        const TZelRect r = FitRect(c.source, c.bounds);
        EXPECT_EQ(r, c.expected) << c.source.Left << "," << c.source.Top << "," << c.source.Right << ","
                                 << c.source.Bottom;
    }
}

// Edges belong to the rectangle: a coordinate of 10 still touches one that ends at 10, while 11
// does not. In RectInRect the first argument is the inner rectangle, and equal rectangles contain
// each other.
TEST(ZelGraphics, RectTestsIncludeEdges)
{
    EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));   // shared edge
    EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {5, 5, 15, 15}));
    EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {11, 0, 20, 10}));
    EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {0, 11, 10, 20}));
    EXPECT_TRUE(PointInRect(10, 5, {0, 0, 10, 10}));              // right edge
    EXPECT_TRUE(PointInRect(0, 0, {0, 0, 10, 10}));
    EXPECT_FALSE(PointInRect(11, 5, {0, 0, 10, 10}));
    EXPECT_TRUE(RectInRect({0, 0, 10, 10}, {0, 0, 10, 10}));
    EXPECT_FALSE(RectInRect({0, 0, 11, 10}, {0, 0, 10, 10}));
}

namespace {
// Red on the left, blue on the right: enough to tell the two directions of rotation apart.
QImage twoByOne()
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    return image;
}

// A 3 x 2 image whose pixels are numbered 0..5 by their blue value, row by row.
QImage numbered()
{
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(0, 0, y * 3 + x));
    return image;
}

// Reads row by row, the order in which numbered() counts. A 3 by 2 and a 2 by 3 image both give
// six values, so callers check the size as well.
QList<int> blues(const QImage &image)
{
    QList<int> result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result.append(qBlue(image.pixel(x, y)));
    return result;
}
}

TEST(ZelGraphics, RotationsAndFlipsMovePixelsInPlace)
{
    QImage left = twoByOne();
    const QImage *identity = &left;
    // Counter-clockwise: the right end comes to the top, and width and height change places.
    RotateLeft(&left);
    EXPECT_EQ(identity, &left);
    ASSERT_EQ(left.size(), QSize(1, 2));
    EXPECT_EQ(left.pixel(0, 0), qRgb(0, 0, 255));  // blue on top
    EXPECT_EQ(left.pixel(0, 1), qRgb(255, 0, 0));

    QImage right = twoByOne();
    RotateRight(&right);
    EXPECT_EQ(right.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(right.pixel(0, 1), qRgb(0, 0, 255));

    // The source rows are 0 1 2 and 3 4 5. RotateLeft makes the right column the first row, giving
    // 2 5; RotateRight makes the left column, read from the bottom, the first row, giving 3 0.
    struct Case
    {
        void (*op)(QImage *);
        QSize size;
        QList<int> order;
    } cases[] = {
        {FlipHorizontal, {3, 2}, {2, 1, 0, 5, 4, 3}},
        {FlipVertical, {3, 2}, {3, 4, 5, 0, 1, 2}},
        {Rotate180, {3, 2}, {5, 4, 3, 2, 1, 0}},
        {RotateLeft, {2, 3}, {2, 5, 1, 4, 0, 3}},
        {RotateRight, {2, 3}, {3, 0, 4, 1, 5, 2}},
    };
    for (const Case &c : cases) {
        QImage image = numbered();
        c.op(&image);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(blues(image), c.order);
    }
    // A null pointer and a null image are both accepted and left alone.
    FlipHorizontal(nullptr);
    QImage empty;
    RotateLeft(&empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(ZelGraphics, GrayBitmapAveragesWithHalvesToEven)
{
    // The mean of three whole numbers is never an exact half, so the nearest value decides: 61 / 3
    // gives 20 and 764 / 3 gives 255.
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 31));    // 20.33
    image.setPixel(1, 0, qRgb(255, 255, 254)); // 254.67
    image.setPixel(2, 0, qRgb(0, 0, 0));
    GrayBitmap(&image);
    EXPECT_EQ(image.pixel(0, 0), qRgb(20, 20, 20));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
    GrayBitmap(nullptr);
}

TEST(ZelGraphics, TextWidthInFontMeasuresWithACopyOfTheFont)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    // The expected width is measured with the same font object, so the test also holds where this
    // font is not installed and another replaces it.
    EXPECT_EQ(TextWidthInFont(font, "Деталь"), QFontMetrics(font, nullptr).horizontalAdvance("Деталь"));
    EXPECT_GT(TextWidthInFont(font, "WWW"), TextWidthInFont(font, "W"));
    EXPECT_EQ(TextWidthInFont(font, QString()), 0);
}

TEST(ZelGraphics, PictureFilterAndFormatFollowTheLowerCasedExtension)
{
    // The indexes are 0 for bmp, 1 for jpg, 2 for png and 3 for all files. The save dialog has no
    // entry for all files, so there an unknown extension gives 0.
    EXPECT_EQ(OpenPictureFilterIndex("a.PNG"), 2);
    EXPECT_EQ(OpenPictureFilterIndex("a.jpg"), 1);
    EXPECT_EQ(OpenPictureFilterIndex("a.Bmp"), 0);
    EXPECT_EQ(OpenPictureFilterIndex("a.gif"), 3);
    EXPECT_EQ(OpenPictureFilterIndex(""), 3);
    EXPECT_EQ(SavePictureFilterIndex("a.png"), 2);
    EXPECT_EQ(SavePictureFilterIndex("a.JPG"), 1);
    EXPECT_EQ(SavePictureFilterIndex("a.gif"), 0);
    EXPECT_STREQ(PictureFormatForFile("a.PNG"), "PNG");
    EXPECT_STREQ(PictureFormatForFile("a.jpg"), "JPEG");
    // Only "jpg" selects JPEG; "jpeg" is treated like an unknown extension and gives BMP.
    EXPECT_STREQ(PictureFormatForFile("a.jpeg"), "BMP");
    EXPECT_STREQ(PictureFormatForFile("a"), "BMP");
}

TEST(ZelGraphics, OpenPictureDialogLoadsTheChosenFileOrLeavesThePicture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pic.png");
    ASSERT_TRUE(twoByOne().save(file, "PNG"));

    TZelFakeUiScope ui;
    QImage image = numbered();
    // No file is queued yet, so the dialog counts as cancelled. The old name serves only to
    // preselect the filter.
    EXPECT_EQ(OpenPictureDialog(image, "old.PNG"), QString());  // cancelled
    EXPECT_EQ(ui->lastSelectedFilter, QString("Portable network graphics (*.png)"));
    EXPECT_EQ(ui->lastFilter, QStringLiteral("Bitmap Picture (*.bmp);;Joint Photographic Experts Group (*.jpg);;"
                                             "Portable network graphics (*.png);;Все файлы (*.*)"));
    EXPECT_EQ(image.size(), QSize(3, 2));

    ui->files = {file};
    EXPECT_EQ(OpenPictureDialog(image, "x.txt"), file);
    EXPECT_EQ(ui->lastSelectedFilter, QStringLiteral("Все файлы (*.*)"));
    EXPECT_EQ(image.size(), QSize(2, 1));

    // The extension promises a PNG, but the content cannot be decoded, so the refusal has to come
    // from reading the file.
    const QString junk = dir.filePath("junk.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    ui->files = {junk};
    try {
        OpenPictureDialog(image, file);
        ADD_FAILURE() << "a file that is no picture was loaded";
    } catch (const TZelException &e) {
        EXPECT_EQ(ZelExceptionMessage(e), rsexinvalidfileformat + "\r\n" + junk); // not Qt's English reason
    }
    // Still the picture loaded before: a failed load must not clear or replace it.
    EXPECT_EQ(image.size(), QSize(2, 1));
}

// A pipe or a device chosen as a picture would block in open() or never end: refused at once,
// as is a file above the size cap; the picture stays as it was.
TEST(ZelGraphics, OpenPictureDialogReadsOnlyRegularFilesBelowTheCap)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("photo.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.png");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(twoByOne().save(&f, "PNG"));
        // The file starts with a valid PNG and is a single byte above 64 MiB, so its size is the
        // reason for refusing it, not its content.
        ASSERT_TRUE(f.resize(64 * 1024 * 1024 + 1));  // sparse: nothing is written
    }
    TZelFakeUiScope ui;
    for (const QString &chosen : {fifo, QStringLiteral("/dev/zero"), dir.path(), huge}) {
        // A fresh 3 by 2 picture for each case, so a change made by one refusal cannot hide behind
        // another.
        QImage image = numbered();
        ui->files = {chosen};
        EXPECT_THROW(OpenPictureDialog(image, "x.png"), TZelException) << chosen.toStdString();
        EXPECT_EQ(image.size(), QSize(3, 2)) << chosen.toStdString();
    }
}

TEST(ZelGraphics, SavePictureDialogWritesTheFormatOfTheChosenExtension)
{
    QTemporaryDir dir;
    TZelFakeUiScope ui;
    struct Case
    {
        const char *name;
        const char *format;
    } cases[] = {{"a.png", "png"}, {"b.JPG", "jpeg"}, {"c.jpeg", "bmp"}, {"d.bmp", "bmp"}};
    for (const Case &c : cases) {
        const QString file = dir.filePath(c.name);
        ui->files = {file};
        EXPECT_EQ(SavePictureDialog(twoByOne(), "start.jpg"), file);
        // The filter follows the starting name, while the written format follows the chosen name:
        // "a.png" becomes a PNG although the JPEG filter was preselected.
        EXPECT_EQ(ui->lastSelectedFilter, QString("Joint Photographic Experts Group (*.jpg)"));
        QImageReader reader(file);
        // Makes the reader look at the bytes. The extension would mislead it for "c.jpeg", which
        // holds a BMP.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
    }
    // The queued name was used up by the last pass of the loop, so this dialog is cancelled and
    // returns an empty string.
    EXPECT_EQ(SavePictureDialog(twoByOne(), "x.png"), QString());
    EXPECT_EQ(ui->lastSelectedFilter, QString("Portable network graphics (*.png)"));
}
