/*
 * Drives the flow panel and its buttons as real Qt widgets and checks where they land, when they
 * hide, what they report and how they draw. Panel tests fix the size first and then call
 * addButtons, which lays out once after the last button, so geometry can be read straight away
 * without an event loop. Where SetSpace is not called, the expected positions assume no gap
 * between the 24 by 24 buttons. Clicks are synthetic release events delivered synchronously.
 */
#include "foundation/ZelFlowPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// Sends a release without a press before it, so the toggle expected by the tests has to come from
// the release alone. The held-buttons argument is NoButton because a released button no longer
// counts as held.
void clickLeft(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

std::vector<TZelFlowButton *> addButtons(TZelFlowPanel &panel, int count)
{
    std::vector<TZelFlowButton *> result;
    for (int i = 0; i < count; ++i) {
        // The panel is the parent and owns the button; the raw pointers handed back stay valid
        // while the panel lives.
        auto *b = new TZelFlowButton(&panel);
        b->SetHint(QStringLiteral("B%1").arg(i));
        result.push_back(b);
    }
    panel.LayoutButtons();
    return result;
}

} // namespace

TEST(ZelFlowPanel, RowsWrapAtTheClientWidth)
{
    TZelFlowPanel panel;
    panel.resize(60, 200);
    panel.SetSpace(4);
    const auto b = addButtons(panel, 3);
    EXPECT_EQ(b[0]->geometry(), QRect(0, 0, 24, 24));
    EXPECT_EQ(b[1]->geometry(), QRect(28, 0, 24, 24));
    // A third button in the first row would span 56 to 80, past the width of 60, so it starts a
    // new row at y = 24 + 4.
    EXPECT_EQ(b[2]->geometry(), QRect(0, 28, 24, 24));
    for (auto *x : b)
        EXPECT_FALSE(x->isHidden());
    EXPECT_TRUE(panel.OverflowButton()->isHidden());
}

TEST(ZelFlowPanel, ColumnsWrapAtTheClientHeight)
{
    TZelFlowPanel panel;
    panel.resize(200, 60);
    panel.SetMode(fmTopToBottom);
    panel.SetSpace(2);
    const auto b = addButtons(panel, 3);
    EXPECT_EQ(b[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(b[1]->pos(), QPoint(0, 26));
    // Below the second button it would span 52 to 76, past the height of 60, so a new column
    // starts at x = 24 + 2.
    EXPECT_EQ(b[2]->pos(), QPoint(26, 0));
}

TEST(ZelFlowPanel, NarrowerThanAButtonStacksThem)
{
    TZelFlowPanel panel;
    panel.resize(20, 200);
    const auto b = addButtons(panel, 2);
    // Not even one button fits into 20 pixels, yet the first stays at the origin: no empty row is
    // left before it.
    EXPECT_EQ(b[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(b[1]->pos(), QPoint(0, 24));
}

TEST(ZelFlowPanel, ButtonsThatDoNotFitGoToTheOverflowMenu)
{
    TZelFlowPanel panel;
    panel.resize(100, 24); // exactly one button high: no bottom lies above the client height
    const auto b = addButtons(panel, 3);
    for (auto *x : b)
        EXPECT_TRUE(x->isHidden());
    EXPECT_FALSE(panel.OverflowButton()->isHidden());
    // The overflow button sits in the bottom right corner: x = 100 - 24, y = 24 - 24.
    EXPECT_EQ(panel.OverflowButton()->geometry(), QRect(76, 0, 24, 24));

    b[1]->SetDown(true);
    panel.OverflowMenuPopup();
    const auto items = panel.OverflowMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), "B1");
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    int clicks = 0;
    // Set before the trigger, so that a click event raised by the menu item would be counted.
    panel.OnAfterButtonClick = [&](QObject *) { ++clicks; };
    items[0]->trigger();
    EXPECT_TRUE(b[0]->Down());
    EXPECT_EQ(clicks, 0) << "a menu item flips the button without the click event";
}

TEST(ZelFlowPanel, ButtonTouchingTheOverflowCellIsHidden)
{
    TZelFlowPanel panel;
    panel.resize(72, 48);
    // Three buttons fill the 72 pixels of the first row exactly, at x = 0, 24 and 48. The first
    // ends at (24, 24), clear of the overflow cell.
    const auto b = addButtons(panel, 3);
    // The overflow cell is (48, 24)-(72, 48): the third button's bottom edge touches its top,
    // the second one touches its corner.
    EXPECT_FALSE(b[0]->isHidden());
    EXPECT_TRUE(b[1]->isHidden());
    EXPECT_TRUE(b[2]->isHidden());
    EXPECT_FALSE(panel.OverflowButton()->isHidden());
}

TEST(ZelFlowPanel, SettingsAndSizeChangesLayOutAgain)
{
    TZelFlowPanel panel;
    panel.resize(60, 200);
    const auto b = addButtons(panel, 3);
    EXPECT_EQ(b[2]->pos(), QPoint(0, 24));
    panel.SetButtonWidth(16);
    // Three buttons of 16 need 48 pixels, which fit into 60, so the third returns from the second
    // row to x = 32.
    EXPECT_EQ(b[2]->geometry(), QRect(32, 0, 16, 24));
    panel.SetButtonHeight(10);
    EXPECT_EQ(b[2]->size(), QSize(16, 10));
    panel.SetButtonWidth(16);
}

TEST(ZelFlowPanel, ClicksToggleAndReport)
{
    TZelFlowPanel panel;
    panel.resize(100, 100);
    const auto b = addButtons(panel, 1);
    QList<QObject *> senders;
    panel.OnAfterButtonClick = [&](QObject *s) { senders.append(s); };
    clickLeft(b[0]);
    EXPECT_TRUE(b[0]->Down());
    clickLeft(b[0]);
    EXPECT_FALSE(b[0]->Down());
    ASSERT_EQ(senders.size(), 2);
    EXPECT_EQ(senders[0], b[0]);
}

TEST(ZelFlowPanel, BeforeDestroyIsCalledOnceWhenAButtonLeavesOrGoes)
{
    QList<QObject *> gone; // outlives the panel, whose buttons report as they go
    TZelFlowPanel panel;
    panel.resize(100, 100);
    panel.OnBeforeButtonDestroy = [&](QObject *s) { gone.append(s); };
    const auto b = addButtons(panel, 3);
    delete b[0];
    ASSERT_EQ(gone.size(), 1);
    // Only the address is compared; the button itself no longer exists.
    EXPECT_EQ(gone[0], b[0]);
    EXPECT_EQ(b[1]->pos(), QPoint(0, 0)) << "the rest moves up";

    QWidget elsewhere;
    // A change of parent counts as leaving, so the report comes now and must not be repeated by
    // the delete below.
    b[1]->setParent(&elsewhere);
    EXPECT_EQ(gone.size(), 2);
    delete b[1];
    EXPECT_EQ(gone.size(), 2) << "once only";
}

TEST(ZelFlowButton, GreyGlyphFollowsTheGlyph)
{
    TZelFlowButton button;
    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(QColor(10, 20, 31));
    button.SetGlyph(glyph);
    EXPECT_EQ(button.Glyph(), glyph);
    // The mean of 10, 20 and 31 is 20.33, rounded to 20 in all three channels.
    EXPECT_EQ(button.GrayGlyph().pixelColor(1, 1), QColor(20, 20, 20));
    button.SetGlyph(QImage());
    EXPECT_TRUE(button.Glyph().isNull());
    EXPECT_TRUE(button.GrayGlyph().isNull());
}

TEST(ZelFlowButton, WithoutAGlyphTheCaptionIsDrawnCutToTheButton)
{
    // Counts the pixels that differ. It walks the size of the first image, so both must be equally
    // large, as grabs of one button are.
    const auto differing = [](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    };
    TZelFlowButton button;
    button.resize(24, 24);
    const QImage empty = button.grab().toImage();
    button.SetCaption(QStringLiteral("Сборочная единица"));
    const QImage named = button.grab().toImage();
    // A loose lower bound, since the exact number of pixels depends on the font in use.
    EXPECT_GT(differing(empty, named), 10);

    // With a glyph only the glyph is drawn; its pixel (0, 0) is the transparent colour.
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(Qt::red);
    glyph.setPixel(0, 0, qRgb(255, 255, 255));
    button.SetGlyph(glyph);
    const QImage withCaption = button.grab().toImage();
    EXPECT_EQ(QColor(withCaption.pixel(12, 12)), QColor(Qt::red));
    button.SetCaption(QString());
    // Removing the caption changes no pixel, which proves that it was not drawn beside the glyph.
    EXPECT_EQ(differing(withCaption, button.grab().toImage()), 0);
}
