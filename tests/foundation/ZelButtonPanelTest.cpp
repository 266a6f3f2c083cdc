/*
 * Covers two layers: anchoring, which places a control by ties to its parent or siblings, and the
 * button panel, whose buttons are arranged by ZelAlignControls. The anchoring tests compare exact
 * rectangles after AnchorControl, after a resize of the parent and after fitting the parent to its
 * children. The panel tests go from SetStyles, which decides the buttons, to their order and
 * widths, and then to clicks. A click runs the assigned event if there is one; otherwise it may
 * set the modal result of the form that holds the panel.
 */
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleOptionButton>

#include <QPushButton>

namespace {

// The arguments of one AnchorControl call, kept as data so that a case can list several ties.
struct TTieSpec
{
    TZelAnchorKind side;
    int spacing;
    int sibling; // -1: the parent, otherwise the index of an earlier control
    TZelAnchorSideReference reference;
};

struct TAnchorCase
{
    const char *name;
    QRect reference;             // the sibling control 0 (placed, not anchored)
    int borderSpacing[4];        // of control 0, by side (top, left, right, bottom)
    QRect start;                 // control 1 before anchoring
    std::vector<TTieSpec> ties;  // of control 1
    // The order here differs from borderSpacing above, which starts with top.
    int margins[4];              // parent's inner margins: left, top, right, bottom
    QRect expected;
};

} // namespace

TEST(ZelAnchorControl, PlacesBySidesSpacingsAndMargins)
{
    // Expected values follow from the 300 by 200 parent. At a facing edge the larger spacing
    // counts, not the sum: after a sibling whose right edge is 20 + 40 = 60, spacings 10 and 15
    // give x = 75. A far edge subtracts the size too: 300 - 10 - 30 = 260. Tying two opposite
    // sides changes the size: from 2 down to 150 - 10 = 140 gives a height of 138. Centring
    // ignores the spacing: 30 + (60 - 20) / 2 = 50, although the tie asks for 10.
    const TAnchorCase cases[] = {
        {"left to parent", {}, {}, {50, 50, 30, 20}, {{akLeft, 10, -1, asrLeft}}, {}, {10, 50, 30, 20}},
        {"margin wins over a smaller spacing", {}, {}, {50, 50, 30, 20}, {{akLeft, 4, -1, asrLeft}}, {12, 0, 0, 0},
         {12, 50, 30, 20}},
        {"spacing wins over a smaller margin", {}, {}, {50, 50, 30, 20}, {{akTop, 9, -1, asrTop}}, {0, 5, 0, 0},
         {50, 9, 30, 20}},
        {"right to parent keeps the width", {}, {}, {50, 50, 30, 20}, {{akRight, 10, -1, asrRight}}, {},
         {260, 50, 30, 20}},
        {"bottom to parent", {}, {}, {50, 50, 30, 20}, {{akBottom, 8, -1, asrBottom}}, {0, 0, 0, 3},
         {50, 172, 30, 20}},
        {"both sides stretch", {}, {}, {50, 50, 30, 20},
         {{akLeft, 10, -1, asrLeft}, {akRight, 10, -1, asrRight}}, {}, {10, 50, 280, 20}},
        {"centred on the parent", {}, {}, {0, 0, 30, 20},
         {{akLeft, 0, -1, asrCenter}, {akTop, 0, -1, asrCenter}}, {}, {135, 90, 30, 20}},
        {"after a sibling: larger facing spacing", {20, 30, 40, 25}, {0, 0, 15, 0}, {0, 0, 30, 20},
         {{akLeft, 10, 0, asrRight}, {akTop, 0, 0, asrTop}}, {}, {75, 30, 30, 20}},
        {"below a sibling", {20, 30, 40, 25}, {0, 0, 0, 0}, {0, 0, 30, 20},
         {{akTop, 3, 0, asrBottom}, {akLeft, 0, 0, asrLeft}}, {}, {20, 58, 30, 20}},
        {"left of a sibling", {200, 30, 40, 25}, {0, 6, 0, 0}, {0, 0, 30, 20},
         {{akRight, 4, 0, asrLeft}}, {}, {164, 0, 30, 20}},
        {"above a sibling", {200, 100, 40, 25}, {0, 0, 0, 0}, {0, 0, 30, 20},
         {{akBottom, 5, 0, asrTop}}, {}, {0, 75, 30, 20}},
        {"centred on a sibling", {20, 30, 40, 60}, {}, {0, 0, 30, 20},
         {{akTop, 10, 0, asrCenter}, {akLeft, 0, 0, asrRight}}, {}, {60, 50, 30, 20}},
        {"stretched between parent and sibling", {20, 150, 40, 25}, {10, 0, 0, 0}, {0, 0, 30, 20},
         {{akTop, 0, -1, asrTop}, {akBottom, 8, 0, asrTop}}, {0, 2, 0, 0}, {0, 2, 30, 138}},
        {"same side of a sibling aligns", {20, 30, 40, 25}, {}, {0, 0, 30, 20},
         {{akLeft, 0, 0, asrLeft}, {akRight, 0, 0, asrRight}}, {}, {20, 0, 40, 20}},
    };
    for (const TAnchorCase &c : cases) {
        QWidget parent;
        parent.resize(300, 200);
        ZelSetInnerMargins(&parent, c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        QWidget *reference = new QWidget(&parent);
        reference->setGeometry(c.reference);
        // The loop index is cast to the side, so borderSpacing must follow the order of the
        // enumerators.
        for (int side = 0; side < 4; ++side)
            ZelSetBorderSpacing(reference, static_cast<TZelAnchorKind>(side), c.borderSpacing[side]);
        QWidget *control = new QWidget(&parent);
        // The start rectangle matters in the result: an axis without a tie keeps its position, and
        // a single tie keeps the size.
        control->setGeometry(c.start);
        for (const TTieSpec &t : c.ties)
            AnchorControl(control, t.side, t.spacing, t.sibling < 0 ? &parent : reference, t.reference);
        EXPECT_EQ(control->geometry(), c.expected) << c.name;
    }
}

TEST(ZelAnchorControl, FollowsTheParentAndChainsThroughSiblings)
{
    QWidget parent;
    parent.resize(300, 200);
    auto *last = new QWidget(&parent);
    auto *first = new QWidget(&parent);
    first->resize(50, 20);
    last->resize(40, 20);
    // Tied before the control it depends on is placed: the order of children must not matter.
    AnchorControl(last, akRight, 10, &parent, asrRight);
    // The right edge of this control ends 10 before its sibling's left edge: 250 - 10 - 50 = 190.
    AnchorControl(first, akRight, 10, last, asrLeft);
    AnchorControl(last, akBottom, 5, &parent, asrBottom);
    AnchorControl(first, akTop, 0, last, asrCenter);
    EXPECT_EQ(last->geometry(), QRect(250, 175, 40, 20));
    EXPECT_EQ(first->geometry(), QRect(190, 175, 50, 20));

    parent.resize(400, 100);
    // The parent is never shown, and Qt holds back resize events for hidden widgets, so the
    // alignment is run by hand.
    ZelAlignControls(&parent);
    EXPECT_EQ(last->geometry(), QRect(350, 75, 40, 20));
    EXPECT_EQ(first->geometry(), QRect(290, 75, 50, 20));
}

TEST(ZelAnchorControl, AutoSizeToContentFitsTheChildren)
{
    QWidget parent;
    auto *a = new QWidget(&parent);
    a->resize(100, 20);
    a->setMinimumWidth(100);
    auto *b = new QWidget(&parent);
    b->resize(30, 30);
    AnchorControl(a, akLeft, 10, &parent, asrLeft);
    AnchorControl(a, akTop, 10, &parent, asrTop);
    ZelSetBorderSpacing(a, akRight, 10);
    // The gap is 10, not 5, because the spacing set on the right side of the first control is
    // larger: 10 + 100 + 10 = 120.
    AnchorControl(b, akLeft, 5, a, asrRight);
    AnchorControl(b, akTop, 0, a, asrBottom);
    ZelSetBorderSpacing(b, akRight, 7);
    ZelSetBorderSpacing(b, akBottom, 4);
    ZelAutoSizeToContent(&parent);
    EXPECT_EQ(b->geometry(), QRect(120, 30, 30, 30));
    // The farthest child edges plus their own spacings: 120 + 30 + 7 = 157 wide and 30 + 30 + 4 =
    // 64 high.
    EXPECT_EQ(parent.size(), QSize(157, 64));
    // An explicitly hidden child no longer counts, which leaves 10 + 100 + 10 = 120 by 10 + 20 =
    // 30. The other child still counts although its parent was never shown, so plain visibility on
    // screen cannot be the criterion.
    b->hide();
    ZelAutoSizeToContent(&parent);
    EXPECT_EQ(parent.size(), QSize(120, 30));
}

TEST(ZelButtonPanel, ButtonsStandRightAlignedInTableOrder)
{
    QWidget form;
    form.resize(400, 60);
    auto *panel = new TZelButtonPanel(&form);
    panel->setGeometry(0, 0, 400, 60);
    // Cancel is named first on purpose: the buttons must come out in the panel's own order, with
    // Find at index 0.
    panel->SetStyles({bpiCancel, bpiFind});
    ASSERT_NE(panel->GetButton(1), nullptr);
    EXPECT_EQ(panel->GetButton(2), nullptr);
    QPushButton *find = panel->GetButton(0);
    QPushButton *cancel = panel->GetButton(1);
    EXPECT_EQ(find->text(), "Найти");
    EXPECT_EQ(cancel->text(), "Отмена");
    // QRect::right() is x + width - 1, hence the + 1 to get the true edge.
    EXPECT_EQ(cancel->geometry().right() + 1, 400 - 10);
    EXPECT_EQ(find->geometry().right() + 1, cancel->x() - 10);
    EXPECT_EQ(find->y(), cancel->y());
    EXPECT_EQ(cancel->y(), (60 - cancel->height()) / 2);
    // The minimum size leaves 10 above, below, beside and between the buttons.
    EXPECT_EQ(panel->minimumHeight(), cancel->height() + 20);
    EXPECT_EQ(panel->minimumWidth(), 10 + find->width() + 10 + cancel->width() + 10);
    EXPECT_TRUE(panel->ShowTopLine());

    panel->resize(500, 60);
    ZelAlignControls(panel);
    EXPECT_EQ(cancel->geometry().right() + 1, 490);
}

TEST(ZelButtonPanel, OneButtonIsCentredAndSameStylesKeepTheButtons)
{
    TZelButtonPanel panel;
    panel.resize(200, 50);
    ZelAlignControls(&panel);
    // No styles have been set, so a new panel starts with a single OK button.
    QPushButton *ok = panel.GetButton(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "ОК");
    EXPECT_EQ(ok->x(), (200 - ok->width()) / 2);
    EXPECT_EQ(ok->y(), (50 - ok->height()) / 2);
    panel.SetStyles({bpiOk});
    // Setting an equal set must not rebuild anything, so the pointer stays the same.
    EXPECT_EQ(panel.GetButton(0), ok);
    panel.SetStyles({bpiOk, bpiCancel});
    // A changed set makes the buttons anew, so they are fetched again rather than reached through
    // the old pointer.
    EXPECT_EQ(panel.GetButton(0)->text(), "ОК");
    EXPECT_EQ(panel.GetButton(1)->text(), "Отмена");
}

// The "..." button is as wide as its caption needs (and never narrower than it is high), not as
// wide as a button with a word on it.
TEST(ZelButtonPanel, DotsButtonIsSizedToItsCaption)
{
    TZelButtonPanel panel;
    panel.SetStyles({bpiOk, bpiDots});
    QPushButton *ok = panel.GetButton(0);
    QPushButton *dots = panel.GetButton(1);
    ASSERT_EQ(dots->text(), "...");
    const int caption = dots->fontMetrics().horizontalAdvance(dots->text());
    EXPECT_LT(dots->width(), ok->width());
    EXPECT_GE(dots->width(), caption);
    EXPECT_GE(dots->width(), dots->height());
    // The upper bound allows 16 pixels around the caption, or the button's height if that is
    // larger.
    EXPECT_LE(dots->width(), std::max(dots->height(), caption + 16));
    EXPECT_EQ(dots->height(), ok->height());
    EXPECT_EQ(panel.minimumWidth(), 10 + ok->width() + 10 + dots->width() + 10);
}

// Each caption is shown whole: the given width where it fits, the caption's where it does not.
TEST(ZelButtonPanel, ButtonsKeepTheirWidthOrGrowToTheirCaption)
{
    TZelButtonPanel panel;
    panel.SetStyles({bpiOk, bpiFindReplace, bpiFindNext, bpiCancel});
    for (int i = 0; i < 4; ++i) {
        QPushButton *b = panel.GetButton(i);
        QStyleOptionButton option;
        option.initFrom(b);
        option.rect = b->rect();
        // The style reports how much of the button is left for its caption once frame and padding
        // are taken off; comparing the full width would miss a clipped text.
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        EXPECT_GE(contents.width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
        EXPECT_GE(b->width(), 75);
    }
    EXPECT_EQ(panel.GetButton(0)->width(), 75); // "ОК" fits
    EXPECT_GT(panel.GetButton(1)->width(), 75); // "Найти и заменить" does not
}

TEST(ZelButtonPanel, UnassignedEventsSetTheFormsModalResult)
{
    struct Case { TZelButtonPanelItemStyle style; const char *caption; int result; };
    // Styles with mrNone have no default result: clicking them without an event must leave the
    // form as it was.
    const Case cases[] = {
        {bpiOk, "ОК", mrOk},           {bpiYes, "Да", mrYes},
        {bpiFind, "Найти", mrOk},      {bpiFindReplace, "Найти и заменить", mrOk},
        {bpiFindNext, "Найти далее", mrNone}, {bpiCancel, "Отмена", mrCancel},
        {bpiNo, "Нет", mrNo},          {bpiHelp, "Помощь", mrNone},
        {bpiDots, "...", mrNone},      {bpiCustom, "", mrNone},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
        // The extra widget between form and panel makes the panel search upwards beyond its direct
        // parent.
        auto *inner = new QWidget(form.get());
        auto *panel = new TZelButtonPanel(inner);
        panel->SetStyles({c.style});
        QPushButton *button = panel->GetButton(0);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        // Reset first, so that the value checked below can only come from the click.
        form->setResult(mrNone);
        button->click();
        EXPECT_EQ(form->ModalResult(), c.result) << c.caption;
    }
}

TEST(ZelButtonPanel, AssignedEventGetsThePanelAndKeepsTheResult)
{
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
    auto *panel = new TZelButtonPanel(form.get());
    TZelButtonPanel *sender = nullptr;
    // Assigned before SetStyles replaces the buttons, so the event has to belong to the panel and
    // not to a button.
    panel->OnButtonOkClick = [&](TZelButtonPanel *s) { sender = s; };
    panel->SetStyles({bpiOk, bpiNo});
    panel->GetButton(0)->click();
    EXPECT_EQ(sender, panel);
    // An assigned event replaces the default: OK would otherwise have set mrOk.
    EXPECT_EQ(form->ModalResult(), mrNone);
    panel->GetButton(1)->click();
    EXPECT_EQ(form->ModalResult(), mrNo) << "events stay assigned when the buttons are made anew";
}

TEST(ZelButtonPanel, PanelOutsideAFormDoesNothing)
{
    TZelButtonPanel panel;
    EXPECT_NO_THROW(panel.GetButton(0)->click());
}

TEST(ZelButtonPanel, FailingEventIsShownNotThrown)
{
    // Must be in place before the click, because it records the message box that the failing event
    // leads to.
    TZelFakeUiScope ui;
    TZelButtonPanel panel;
    panel.OnButtonOkClick = [](TZelButtonPanel *) { throw TZelException(QStringLiteral("Ошибка")); };
    panel.GetButton(0)->click();
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, "Ошибка");
}
