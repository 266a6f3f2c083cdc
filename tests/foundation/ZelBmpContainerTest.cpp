/*
 * Runs the bitmap container against real files in a temporary folder, and its size parser and
 * placeholder drawing without any. The fixture writes good, misplaced and unreadable files, then
 * hands the folder to SetDir, so its tests start from the same content. Lookups go by group name
 * and picture name: FindImage returns a single picture, GetImageList builds a list and keeps it,
 * while IndexOfImage and FindImageList consult only what is already kept.
 */
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void saveBmp(const QString &path, int w, int h, QColor colour)
{
    // QImage::save does not create folders, so the parent path has to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path, "BMP")) << path.toStdString();
}

class ImagesFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The upper-case extension must not keep this file out of the group.
        saveBmp(path("24x24/ActDocumentLock.BMP"), 24, 24, Qt::red);
        // This 16x16 picture in the 24x24 folder can be found by name but must stay out of that
        // group's image list.
        saveBmp(path("24x24/ActSmall.bmp"), 16, 16, Qt::green);
        saveBmp(path("24x24/deeper/ActDeep.bmp"), 24, 24, Qt::blue);
        saveBmp(path("16x16/ActSave.bmp"), 16, 16, Qt::blue);
        saveBmp(path("Root.bmp"), 8, 8, Qt::yellow);
        QFile png(path("24x24/ActPng.png"));
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write("not read");
        png.close();
        QFile broken(path("24x24/ActBroken.bmp"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a bitmap");
        broken.close();
        QDir().mkpath(path("#recycle"));
        saveBmp(path("#recycle/ActGone.bmp"), 24, 24, Qt::black);
        // Set last, when the files are written and closed, so the container meets the finished
        // folder.
        container.SetDir(dir.path());
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Declared before the container and so destroyed after it: the folder outlives the object that
    // refers to it.
    QTemporaryDir dir;
    TZelBitmapContainer container;
};

} // namespace

TEST_F(ImagesFolder, GroupsAreTheFolderAndItsDirectSubfolders)
{
    QStringList names;
    for (const auto *g : container.Groups())
        names << g->Name();
    // The folder itself is the group with the empty name, and subfolder names keep a trailing
    // slash, though lookups work without it.
    EXPECT_EQ(names, QStringList({"", "16x16/", "24x24/"}));
    EXPECT_TRUE(container.Dir().endsWith(u'/'));
    ASSERT_NE(container.FindGroup("24X24"), nullptr);
    EXPECT_EQ(container.FindGroup("24X24")->Items().size(), 3u) << "two bitmaps and the broken one";
    EXPECT_EQ(container.FindGroup("#recycle"), nullptr);
    EXPECT_EQ(container.FindGroup("24x24/deeper"), nullptr);
}

TEST_F(ImagesFolder, FindImageIgnoresCaseOfGroupAndName)
{
    const QImage *found = container.FindImage("24X24", "actdocumentlock");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pixelColor(3, 3), QColor(Qt::red));
    EXPECT_NE(container.FindImage("24x24", "ActSmall"), nullptr);
    EXPECT_EQ(container.FindImage("24x24", "ActDeep"), nullptr);
    EXPECT_EQ(container.FindImage("24x24", "ActPng"), nullptr);
    // The damaged file counts as an item of its group, but there is no picture to return for it.
    EXPECT_EQ(container.FindImage("24x24", "ActBroken"), nullptr);
    EXPECT_EQ(container.FindImage("32x32", "ActDocumentLock"), nullptr);
    EXPECT_NE(container.FindImage("", "root"), nullptr);
}

TEST_F(ImagesFolder, ImageListTakesOnlyPicturesOfTheGroupsSize)
{
    // Asking for an index does not build the list, so the answer is -1 until GetImageList has run
    // for the group.
    EXPECT_EQ(container.IndexOfImage("24x24", "ActDocumentLock"), -1) << "nothing cached yet";
    const TZelImageList *list = container.GetImageList("24x24");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0).size(), QSize(24, 24));
    EXPECT_EQ(container.IndexOfImage("24x24", "ACTDOCUMENTLOCK"), 0);
    EXPECT_EQ(container.IndexOfImage("24x24", "ActSmall"), -1);
    EXPECT_EQ(container.IndexOfImage("24X24", "ActDocumentLock"), -1) << "the cache matches the name exactly";
    // A second request returns the same pointer, so the list is built once and then reused.
    EXPECT_EQ(container.GetImageList("24x24"), list);
    EXPECT_EQ(container.FindImageList("24x24"), list);
    // The 16x16 group exists and holds a fitting picture, but nobody has asked for its list, and
    // FindImageList does not build one.
    EXPECT_EQ(container.FindImageList("16x16"), nullptr);
    EXPECT_EQ(container.GetImageList("missing"), nullptr);
    EXPECT_EQ(container.FindImageList("missing"), nullptr);
    const TZelImageList *root = container.GetImageList("");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isEmpty()) << "no square size";
}

TEST_F(ImagesFolder, AssignCopiesGroupsButNotTheFolder)
{
    TZelBitmapContainer copy;
    copy.Assign(container);
    EXPECT_TRUE(copy.Dir().isEmpty());
    ASSERT_NE(copy.FindImage("24x24", "ActDocumentLock"), nullptr);
    // Different addresses show that the copy holds picture objects of its own.
    EXPECT_NE(copy.FindImage("24x24", "ActDocumentLock"), container.FindImage("24x24", "ActDocumentLock"));
}

TEST(ZelBitmapContainer, MissingFolderGivesPlaceholders)
{
    TZelBitmapContainer container;
    container.SetDir("/nonexistent/Images");
    EXPECT_TRUE(container.Groups().empty());
    QImage glyph;
    // With no group to search, LoadGlyph draws a placeholder and takes its size from the group
    // name, here 24 by 24.
    LoadGlyph(container, glyph, "24x24", "ActDocumentLock");
    ASSERT_EQ(glyph.size(), QSize(24, 24));
    const QColor magenta(255, 0, 255), grey(0x80, 0x80, 0x80), white(Qt::white);
    struct Probe { int x, y; QColor colour; };
    // The probes trace the drawing: magenta on the outer edge (0 and 23), a grey frame one pixel
    // inside (1 and 22), grey on the diagonal at (10, 10) and white at (5, 10), which lies on
    // neither diagonal.
    for (const Probe &p : {Probe{0, 0, magenta}, Probe{23, 23, magenta}, Probe{1, 1, grey}, Probe{22, 12, grey},
                           Probe{12, 22, grey}, Probe{5, 10, white}, Probe{10, 10, grey}, Probe{22, 22, grey},
                           Probe{1, 22, grey}, Probe{22, 1, grey}, Probe{23, 12, magenta}})
        EXPECT_EQ(glyph.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
    const QImage transparent = ZelTransparentGlyph(glyph);
    EXPECT_EQ(qAlpha(transparent.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(transparent.pixel(5, 10)), 255);

    QImage untouched(3, 3, QImage::Format_RGB32);
    untouched.fill(Qt::cyan);
    // An empty group name gives no size to draw, so the caller's image keeps its size and pixels.
    LoadGlyph(container, untouched, "", "Anything");
    EXPECT_EQ(untouched.size(), QSize(3, 3));
    EXPECT_EQ(untouched.pixelColor(1, 1), QColor(Qt::cyan));
}

TEST(ZelBitmapContainer, ParseSizeReadsBothParts)
{
    struct Case { const char *name; int w, h; };
    for (const Case &c : {Case{"24x24", 24, 24}, Case{"07x24", 7, 24}, Case{"16X32", 16, 32}, Case{"", 0, 0},
                          Case{"icons", 0, 0}}) {
        // Starting from -1 proves that ParseSize writes both values, even the zeros for names that
        // hold no size.
        int w = -1, h = -1;
        ParseSize(c.name, w, h);
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
    }
    int w = 0, h = 0;
    // This name has the separator but no numbers around it, which is an error, unlike "icons",
    // which has no separator and yields 0 by 0.
    EXPECT_THROW(ParseSize("axb", w, h), TZelException);
}

TEST(ZelBitmapContainer, ItemsMoveBetweenGroups)
{
    TZelBitmapContainer container;
    auto *a = new TZelBitmapContainerGroup(&container);
    auto *b = new TZelBitmapContainerGroup(&container);
    auto *item = new TZelBitmapContainerItem(a);
    EXPECT_EQ(a->Items().size(), 1u);
    // Moving must take the item out of the old group as well as add it to the new one, or two
    // groups would list it.
    item->SetGroup(b);
    EXPECT_TRUE(a->Items().empty());
    ASSERT_EQ(b->Items().size(), 1u);
    EXPECT_EQ(item->Group(), b);
    // Deleting a group also takes it off the container's list, which leaves just the first group.
    delete b;
    EXPECT_EQ(container.Groups().size(), 1u);
}
