/*
 * Tests the page control's data events and the lock caption strip. TEventLog hooks both events of
 * a TZelPageControl, gives each sheet a heap value on insert and frees it in the matching event,
 * so the order and number of entries show when the control fires. The caption tests lay the strip
 * out with ZelAlignControls and compare rendered pixels with the source picture.
 */
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelLockCaption.h"
#include "foundation/ZelPageCtrl.h"

#include <gtest/gtest.h>

namespace {

struct TEventLog
{
    QStringList entries;
    // The number stored in Data is the count of entries before this one, 0 for the first sheet.
    // The handlers keep the addresses of the log and the control, so the log has to outlive the
    // control. The casts hold because plain pages fire neither event.
    void attach(TZelPageControl &pc)
    {
        pc.OnInitData = [this](TZelPageControl *, QWidget *page) {
            auto *sheet = static_cast<TZelTabSheet *>(page);
            sheet->Data = new int(static_cast<int>(entries.size()));
            entries << QStringLiteral("init");
        };
        pc.OnFreeData = [this, &pc](TZelPageControl *sender, QWidget *page) {
            EXPECT_EQ(sender, &pc);
            EXPECT_GE(pc.indexOf(page), 0) << "the page is still there";
            auto *sheet = static_cast<TZelTabSheet *>(page);
            delete static_cast<int *>(sheet->Data);
            sheet->Data = nullptr;
            entries << QStringLiteral("free");
        };
    }
};

} // namespace

TEST(ZelPageControl, SheetsGetTheirDataOnInsertAndLoseItBeforeTheyGo)
{
    // Declared before the control, so it is destroyed after it and the handlers never reach a dead
    // log.
    TEventLog log;
    TZelPageControl pc;
    log.attach(pc);
    TZelTabSheet *a = AddTabSheet(&pc);
    TZelTabSheet *b = AddTabSheet(&pc);
    EXPECT_EQ(log.entries, QStringList({"init", "init"}));
    ASSERT_NE(a->Data, nullptr);
    EXPECT_EQ(pc.count(), 2);

    // RemovePage frees the sheet's data but not the sheet, which the test still holds and deletes
    // itself.
    pc.RemovePage(0);
    EXPECT_EQ(log.entries.last(), "free");
    EXPECT_EQ(a->Data, nullptr);
    EXPECT_EQ(pc.count(), 1);
    delete a; // already removed: no second event
    EXPECT_EQ(log.entries.size(), 3);

    delete b; // freed directly: the event still comes first
    EXPECT_EQ(log.entries.size(), 4);
    EXPECT_EQ(pc.count(), 0);
}

TEST(ZelPageControl, PlainPagesFireNeitherEvent)
{
    TEventLog log;
    TZelPageControl pc;
    log.attach(pc);
    auto *plain = new QWidget;
    pc.addTab(plain, "x");
    pc.RemovePage(0);
    delete plain;
    EXPECT_TRUE(log.entries.isEmpty());
    // An index past the end, here on an empty control, must simply return.
    pc.RemovePage(5);
}

TEST(ZelLockCaption, StaysAThirtyTwoPixelStripAtTheTop)
{
    QWidget page;
    page.resize(300, 200);
    auto *caption = new TZelLockCaption(&page);
    ZelAlignControls(&page);
    EXPECT_EQ(caption->geometry(), QRect(0, 0, 300, 32));
    // The height is held at 32 by the strip itself, with no layout call in between; the position
    // is only restored by the next ZelAlignControls.
    caption->resize(300, 100);
    EXPECT_EQ(caption->height(), 32);
    caption->move(0, 150);
    ZelAlignControls(&page);
    EXPECT_EQ(caption->geometry(), QRect(0, 0, 300, 32));
    EXPECT_EQ(caption->CaptionType(), lcYellow);
    EXPECT_TRUE(caption->Caption().isEmpty());
}

TEST(ZelLockCaption, SameTypeKeepsThePicture)
{
    TZelLockCaption caption;
    // The cache key changes when a picture is replaced, so an equal key shows that setting the
    // same type did not load it again.
    const qint64 yellow = caption.Picture().cacheKey();
    caption.SetCaptionType(lcYellow);
    EXPECT_EQ(caption.Picture().cacheKey(), yellow);
    caption.SetCaptionType(lcRed);
    EXPECT_NE(caption.Picture().cacheKey(), yellow);
    EXPECT_EQ(caption.Picture(), ZelLockCaptionPicture("zellockcaption_red"));
    EXPECT_EQ(caption.Picture().size(), QSize(64, 32));
    // A value outside the enumeration falls back to the white picture.
    caption.SetCaptionType(static_cast<TZelLockCaptionType>(9));
    EXPECT_EQ(caption.Picture(), ZelLockCaptionPicture("zellockcaption_white"));
}

TEST(ZelLockCaption, PaintsStartMiddleEndAndCaption)
{
    QWidget page;
    page.resize(300, 100);
    auto *caption = new TZelLockCaption(&page);
    ZelAlignControls(&page);
    caption->SetCaptionType(lcGreen);
    QImage picture(64, 32, QImage::Format_RGB32);
    picture = ZelLockCaptionPicture("zellockcaption_green");
    QImage img(300, 32, QImage::Format_RGB32);
    img.fill(Qt::black);
    caption->render(&img);
    // The strip is 300 wide and the picture 64: the left piece is copied one to one, a middle
    // column such as 150 shows the colour of picture column 40, and column 299 shows the picture's
    // last, 63.
    EXPECT_EQ(img.pixelColor(15, 20), picture.pixelColor(15, 20)) << "start piece";
    EXPECT_EQ(img.pixelColor(150, 5), picture.pixelColor(40, 5)) << "stretched middle";
    EXPECT_EQ(img.pixelColor(299, 5), picture.pixelColor(63, 5)) << "last column";
    EXPECT_EQ(img.pixelColor(150, 31), picture.pixelColor(40, 31));

    caption->SetCaption(QStringLiteral("Редактируется пользователем \"Иванов\""));
    QImage withText(300, 32, QImage::Format_RGB32);
    caption->render(&withText);
    int changed = 0;
    int changedLeft = 0;
    // Both images share the same background, so a differing pixel belongs to the text.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 300; ++x)
            if (withText.pixel(x, y) != img.pixel(x, y)) {
                ++changed;
                if (x < 32)
                    ++changedLeft;
            }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(changedLeft, 0) << "the text starts at x = 32";

    caption->resize(20, 32);
    QImage narrow(20, 32, QImage::Format_RGB32);
    caption->render(&narrow);
    EXPECT_EQ(narrow.pixelColor(10, 20), picture.pixelColor(10, 20)) << "unscaled when narrower than 33";
}
