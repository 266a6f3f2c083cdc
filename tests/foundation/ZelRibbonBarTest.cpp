/*
 * Drives a ribbon bar with its tabs, groups and buttons and checks geometry, selection, overflow,
 * painting and the link from buttons to actions. TBarWindow sets up a window with a bar; a tab
 * joins the bar by being created as its child, groups go on a tab and buttons into a group. The
 * windows are not shown: ZelAlignControls is called for the layout, clicks are sent as events, and
 * pixels are read from a rendered image. The style manager is shared, so a test that adds a style
 * removes it again.
 */
#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelRibbonBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>

namespace {

// Measures a caption in the application font at 9 points, the size the expected header edges are
// built on. If the bar drew its headers at another size, those expectations would no longer hold.
int captionWidth(const QString &caption)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(9);
    return QFontMetrics(font).horizontalAdvance(caption);
}

// Delivers the event at once, so its effect can be checked on the next line. Qt wants the button
// that changed and, apart from it, the buttons held afterwards: the left one after a press, none
// after a release.
void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TZelRibbonTab *addTab(TZelRibbonBar *bar, const QString &caption)
{
    auto *tab = new TZelRibbonTab(bar);
    tab->SetCaption(caption);
    return tab;
}

QImage render(QWidget *w)
{
    QImage img(w->size(), QImage::Format_RGB32);
    // A new QImage has undefined contents; filling it gives places the widget leaves unpainted a
    // known colour.
    img.fill(Qt::black);
    w->render(&img);
    return img;
}

// A window holding a ribbon bar of the given width.
struct TBarWindow
{
    explicit TBarWindow(int width)
    {
        window.resize(width, 300);
        bar = new TZelRibbonBar(&window);
        ZelAlignControls(&window);
    }
    QWidget window;
    // A child of the window, which deletes it.
    TZelRibbonBar *bar;
};

} // namespace

TEST(ZelRibbonBar, KeepsItsHeightAndForcesThePageBounds)
{
    TBarWindow w(800);
    EXPECT_EQ(w.bar->geometry(), QRect(0, 0, 800, 112));
    // The height asked for is ignored and the bar stays 112 high.
    w.bar->resize(800, 300);
    EXPECT_EQ(w.bar->height(), 112);
    TZelRibbonTab *tab = addTab(w.bar, "Главная");
    // The headers take the upper 23 rows and the page the next 87, which leaves 2 of the 112 rows
    // below it.
    EXPECT_EQ(tab->geometry(), QRect(0, 23, 800, 87));
    tab->setGeometry(5, 5, 10, 10);
    w.bar->LayoutTabs();
    EXPECT_EQ(tab->geometry(), QRect(0, 23, 800, 87));
    w.window.resize(600, 300);
    ZelAlignControls(&w.window);
    EXPECT_EQ(tab->geometry(), QRect(0, 23, 600, 87));
}

TEST(ZelRibbonBar, TabHeadersFollowTheirCaptions)
{
    TBarWindow w(800);
    TZelRibbonTab *a = addTab(w.bar, "Главная");
    TZelRibbonTab *b = addTab(w.bar, "");
    TZelRibbonTab *c = addTab(w.bar, "Справка");
    // A header is its caption plus 30 pixels wide. The first one starts at 3 and each next one 2
    // pixels after the last, so the empty header runs from aRight + 2 to aRight + 32 and the third
    // starts at aRight + 34.
    const int aRight = 3 + 30 + captionWidth("Главная");
    EXPECT_EQ(a->TabRect(), (TZelRect{3, 0, aRight, 23}));
    EXPECT_EQ(b->TabRect(), (TZelRect{aRight + 2, 0, aRight + 32, 23})) << "an empty caption gives 30 pixels";
    EXPECT_EQ(c->TabRect().Left, aRight + 34);
    c->SetCaption("Помощь");
    EXPECT_EQ(c->TabRect().Right, aRight + 34 + 30 + captionWidth("Помощь"));
    EXPECT_EQ(w.bar->StripWidth(), 800);
    EXPECT_FALSE(w.bar->HasOverflow());
}

TEST(ZelRibbonBar, TabsBeyondTheWidthGoToTheOverflowMenu)
{
    TBarWindow w(800);
    TZelRibbonTab *a = addTab(w.bar, "Главная");
    TZelRibbonTab *b = addTab(w.bar, "Администрирование");
    TZelRibbonTab *c = addTab(w.bar, "Справка");
    // The bar 10 pixels narrower than the second header's right edge.
    w.window.resize(b->TabRect().Right - 10, 300);
    ZelAlignControls(&w.window);
    // The overflow button takes 14 pixels from the strip. The first header must end before that
    // point, or TabFits(0) below could not hold.
    ASSERT_LT(a->TabRect().Right, w.bar->width() - 14);
    EXPECT_TRUE(w.bar->HasOverflow());
    EXPECT_EQ(w.bar->StripWidth(), w.bar->width() - 14);
    EXPECT_TRUE(w.bar->TabFits(0));
    EXPECT_FALSE(w.bar->TabFits(1));
    EXPECT_FALSE(w.bar->TabFits(2));
    ASSERT_EQ(w.bar->BuildTabMenu(), 2);
    const auto items = w.bar->TabMenu()->actions();
    EXPECT_EQ(items[0]->text(), "Администрирование");
    EXPECT_EQ(items[1]->text(), "Справка");
    // An entry's place in the menu is not its tab's index: the second entry carries 2, the index
    // of the third tab.
    EXPECT_EQ(items[1]->data().toInt(), 2);

    // The last tab added is the selected one, so the first is selected here to show that the menu
    // entry changes the selection.
    a->setVisible(true);
    items[0]->trigger();
    EXPECT_FALSE(b->isHidden());
    EXPECT_TRUE(a->isHidden());
    w.bar->TabMenuItemClick(w.bar); // another sender does nothing
    EXPECT_FALSE(b->isHidden());
    (void)c;
}

TEST(ZelRibbonBar, ExactlyOneTabIsSelected)
{
    TBarWindow w(800);
    TZelRibbonTab *a = addTab(w.bar, "A");
    TZelRibbonTab *b = addTab(w.bar, "B");
    TZelRibbonTab *c = addTab(w.bar, "C");
    EXPECT_TRUE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(c->isHidden()) << "a tab joining the bar is selected";
    // Hiding the selected tab would leave the bar without a page, so it has to stay visible;
    // selection moves only by showing another tab.
    c->setVisible(false);
    EXPECT_FALSE(c->isHidden()) << "the selected tab cannot be hidden directly";
    b->show();
    EXPECT_FALSE(b->isHidden());
    EXPECT_TRUE(c->isHidden());
    delete b;
    EXPECT_EQ(w.bar->Tabs(), (QList<TZelRibbonTab *>{a, c}));
    EXPECT_FALSE(a->isHidden()) << "the first tab is selected when the selected one goes";
    EXPECT_TRUE(c->isHidden());
}

TEST(ZelRibbonBar, TabIndexMovesOnlyToValidPositions)
{
    TBarWindow w(800);
    TZelRibbonTab *a = addTab(w.bar, "A");
    TZelRibbonTab *b = addTab(w.bar, "B");
    TZelRibbonTab *c = addTab(w.bar, "C");
    EXPECT_EQ(c->TabIndex(), 2);
    // With three tabs the valid positions are 0 to 2; both -1 and 3 are ignored and the order
    // stays as it was.
    c->SetTabIndex(-1);
    c->SetTabIndex(3);
    EXPECT_EQ(c->TabIndex(), 2);
    c->SetTabIndex(0);
    EXPECT_EQ(w.bar->Tabs(), (QList<TZelRibbonTab *>{c, a, b}));
    // The headers are laid out anew after the move, so the tab now in front starts at 3.
    EXPECT_EQ(c->TabRect().Left, 3);
    TZelRibbonTab loose;
    EXPECT_EQ(loose.TabIndex(), -1);

    QWidget elsewhere;
    // Taking a tab to another parent removes it from the bar's list as deleting it does, and its
    // index becomes -1.
    a->setParent(&elsewhere);
    EXPECT_EQ(w.bar->Tabs(), (QList<TZelRibbonTab *>{c, b}));
    EXPECT_EQ(a->TabIndex(), -1);
}

TEST(ZelRibbonBar, ClickingAHeaderSelectsItsTab)
{
    TBarWindow w(800);
    TZelRibbonTab *a = addTab(w.bar, "Главная");
    TZelRibbonTab *b = addTab(w.bar, "Справка");
    // The second tab is selected at this point, so the press has something to change. No release
    // is sent: the press alone selects.
    mouse(w.bar, QEvent::MouseButtonPress, QPoint(a->TabRect().Left + 5, 10));
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    // The header's right and bottom bounds lie just outside its pixels, yet the hit test still
    // accepts a point on them.
    mouse(w.bar, QEvent::MouseButtonPress, QPoint(b->TabRect().Right, 23)); // edges count
    EXPECT_FALSE(b->isHidden());
}

TEST(ZelRibbonBar, DestroyingTheBarLeavesNoDanglingTab)
{
    auto *window = new QWidget;
    window->resize(400, 200);
    auto *bar = new TZelRibbonBar(window);
    addTab(bar, "A");
    addTab(bar, "B");
    // Takes the bar and its tabs along. The selected tab goes too, and no tab may reach for a bar
    // that is already gone; coming through without a crash is the whole check.
    delete window;
    SUCCEED();
}

TEST(ZelRibbonBar, PaintsTheStripTheSelectedTabAndItsPage)
{
    TBarWindow w(400);
    TZelRibbonTab *a = addTab(w.bar, "Главная");
    TZelRibbonTab *b = addTab(w.bar, "Справка");
    TZelRibbonGroup *group = AddGroup(b);
    group->SetCaption("Группа");
    group->resize(120, group->height());
    const TZelRibbonStyleManager &m = ZelRibbonStyleManager();
    // Expected colours are read from the atlas in use, so the test checks which part is drawn
    // where and does not depend on the colours of a style.
    const QImage atlas = m.GetBarBitmap();
    const QImage img = render(w.bar);
    const QColor strip = ZelColorToQColor(m.GetBarColor());
    EXPECT_EQ(img.pixelColor(1, 1), strip);
    EXPECT_EQ(img.pixelColor(w.bar->width() - 1, 5), strip);
    // The unselected tab is the strip colour; the selected one is cut from the atlas.
    EXPECT_EQ(img.pixelColor(a->TabRect().Left + 1, 1), strip);
    const TZelRect t = b->TabRect();
    // The header's ends keep their distance from its edges whatever the caption's width: atlas
    // column 19 lands 1 pixel inside the left edge and column 34 lands 2 before the right one.
    EXPECT_EQ(img.pixelColor(t.Left + 1, 10), atlas.pixelColor(19, 10)) << "left end";
    EXPECT_EQ(img.pixelColor(t.Right - 2, 10), atlas.pixelColor(34, 10)) << "right end";
    EXPECT_EQ(img.pixelColor(t.Left + 1, 2), atlas.pixelColor(19, 2));
    // The page below: the body's left end, and the joint under the selected header.
    EXPECT_EQ(img.pixelColor(1, 23 + 40), atlas.pixelColor(1, 24 + 40));
    // The page starts at row 23 of the bar but at row 24 of the atlas, so the rows differ by one
    // from here down.
    EXPECT_EQ(img.pixelColor(t.Left + 5, 23), atlas.pixelColor(20, 24));
    EXPECT_EQ(img.pixelColor(t.Left + 1, 23), atlas.pixelColor(19, 24));
    // The group stands 2 from the page's left and 3 from its top, and is 81 high.
    EXPECT_EQ(group->geometry(), QRect(2, 3, 120, 81));
    EXPECT_EQ(img.pixelColor(2 + 2, 23 + 3 + 40), atlas.pixelColor(37, 27 + 40)) << "group left end";
    int captionPixels = 0;
    const QColor text = ZelColorToQColor(m.GetBarFontColor());
    // The group's bottom is at 23 + 3 + 81 = 107, so the scan covers rows 90 to 105 and columns 8
    // to 115, inside the caption strip. Only pixels of exactly the text colour count; smoothed
    // letter edges do not, hence the low limit.
    for (int y = 23 + 3 + 81 - 17; y < 23 + 3 + 81 - 1; ++y)
        for (int x = 8; x < 2 + 120 - 6; ++x)
            if (img.pixelColor(x, y) == text)
                ++captionPixels;
    EXPECT_GT(captionPixels, 5) << "the group's caption in its strip";
}

TEST(ZelRibbonBar, OverflowButtonIsPaintedAtTheRight)
{
    TBarWindow w(120);
    addTab(w.bar, "Главная");
    addTab(w.bar, "Администрирование");
    ASSERT_TRUE(w.bar->HasOverflow());
    const QImage atlas = ZelRibbonStyleManager().GetBarBitmap();
    const QImage img = render(w.bar);
    // Atlas (39, 0)-(53, 24) into (width - 15, 0)-(width - 1, 24).
    EXPECT_EQ(img.pixelColor(120 - 15, 3), atlas.pixelColor(39, 3));
    EXPECT_EQ(img.pixelColor(120 - 2, 20), atlas.pixelColor(52, 20));
}

TEST(ZelRibbonBar, StyleSwitchRepaintsWithTheNewAtlas)
{
    TBarWindow w(300);
    addTab(w.bar, "A");
    TZelRibbonStyleManager &m = ZelRibbonStyleManager();
    TZelRibbonStyleItem *item = m.Styles().Add();
    QImage atlas(54, 112, QImage::Format_RGB32);
    atlas.fill(QColor(0, 128, 0));
    // Only the bitmap of the new style is set, yet the strip at row 5 is expected in green as well
    // as the page at row 60. Column 250 lies well to the right of the single short header.
    item->Bar().SetBitmap(atlas);
    m.SetActiveStyle(m.Styles().Count() - 1);
    const QImage img = render(w.bar);
    EXPECT_EQ(img.pixelColor(250, 5), QColor(0, 128, 0));
    EXPECT_EQ(img.pixelColor(250, 60), QColor(0, 128, 0));
    // The first style is made active before the added one is deleted, so the manager does not lose
    // its active style, and later tests find it as it was.
    m.SetActiveStyle(0);
    m.Styles().Delete(m.Styles().Count() - 1);
}

namespace {

// A main form with one named action. Buttons are given only the action's name, so the form must
// exist before they are created.
struct TMainWithActions
{
    TMainWithActions()
    {
        main.reset(TZelRibbonForm::Create<TZelRibbonMainForm>());
        employees = main->AddAction("ActEmployees", "Сотрудники", "", "");
    }
    std::unique_ptr<TZelRibbonMainForm> main;
    QAction *employees;
};

} // namespace

TEST(ZelRibbonGroup, GroupButtonFollowsItsActionAndKeepsItsGlyph)
{
    // Declared before the bar's window and so destroyed after it: the buttons go before the action
    // they follow.
    TMainWithActions m;
    int runs = 0;
    QObject::connect(m.employees, &QAction::triggered, [&] { ++runs; });
    TBarWindow w(800);
    TZelRibbonTab *tab = addTab(w.bar, "Администрирование");
    TZelRibbonGroup *group = AddGroup(tab);
    QToolButton *button = AddButton(group, 40, 50, "ActEmployees", "24x24");
    EXPECT_EQ(button->geometry(), QRect(0, 0, 40, 50));
    EXPECT_EQ(button->toolTip(), "Сотрудники");
    EXPECT_TRUE(button->isEnabled());
    const QImage glyph = button->icon().pixmap(24, 24).toImage();
    EXPECT_EQ(glyph.size(), QSize(24, 24)) << "the placeholder of the group's size";
    m.employees->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    // Text and tool tip are set alike, so the hints checked below come out the same whichever of
    // the two a button uses.
    m.employees->setText("Люди");
    m.employees->setToolTip("Люди");
    EXPECT_EQ(button->toolTip(), "Люди");
    EXPECT_FALSE(button->icon().isNull()) << "the action has no icon; the button keeps its glyph";
    m.employees->setEnabled(true);
    button->click();
    EXPECT_EQ(runs, 1);

    // A name without an action still gives a usable button, enabled, with a glyph and an empty
    // tool tip.
    QToolButton *unbound = AddButton(group, 40, 50, "ActMissing", "24x24");
    EXPECT_TRUE(unbound->isEnabled());
    EXPECT_TRUE(unbound->toolTip().isEmpty());
    EXPECT_FALSE(unbound->icon().isNull());

    TZelFlowButton *flow = AddFlowButton(group, 30, 30, "ActEmployees", "24x24");
    EXPECT_EQ(flow->Hint(), "Люди");
    m.employees->setEnabled(false);
    EXPECT_FALSE(flow->isEnabled());
    EXPECT_EQ(flow->Glyph().size(), QSize(24, 24));
}

TEST(ZelRibbonGroup, ToolBarButtonCopiesTheActionOnce)
{
    TMainWithActions m;
    QWidget window;
    window.resize(500, 300);
    auto *panel = new TZelRibbonPanelToolBar(&window);
    ZelAlignControls(&window);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 500, 36));
    m.employees->setEnabled(false);
    QToolButton *first = AddToolButton(panel, "24x24", "ActEmployees", nullptr);
    // The button was created while the action was disabled and stays so; a button in a group would
    // follow the change.
    m.employees->setEnabled(true);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(first->toolTip(), "Сотрудники");
    EXPECT_EQ(first->geometry(), QRect(2, 2, 32, 32));
    TZelRibbonSeparator *sep = AddToolSeparator(panel, first);
    // The first button covers columns 2 to 33, so the separator stands at 33 + 1 + 5 = 39 and the
    // next button at 39 + 1 + 5 = 45.
    EXPECT_EQ(sep->geometry(), QRect(first->geometry().right() + 1 + 5, 3, 1, 30));
    QToolButton *second = AddToolButton(panel, "24x24", "ActMissing", sep);
    EXPECT_EQ(second->x(), sep->x() + 1 + 5);
    EXPECT_TRUE(second->isEnabled());
}

TEST(ZelRibbonGroup, GroupsAndPlacementsFollowTheirSpacings)
{
    TBarWindow w(800);
    TZelRibbonTab *tab = addTab(w.bar, "Главная");
    TZelRibbonGroup *first = AddGroup(tab);
    first->resize(200, first->height());
    TZelRibbonGroup *second = AddGroup(tab);
    // Groups stand side by side without a gap: the first starts at 2 and is 200 wide, so the
    // second starts at 202 with its initial width of 50.
    ZelAlignControls(tab);
    EXPECT_EQ(first->geometry(), QRect(2, 3, 200, 81));
    EXPECT_EQ(second->geometry(), QRect(202, 3, 50, 81));
    EXPECT_EQ(first->RowSpace(), 3);
    EXPECT_EQ(first->TopSpace(), 4);

    QToolButton *a = AddButton(first, 30, 20, "ActA", "16x16");
    QToolButton *b = AddButton(first, 30, 20, "ActB", "16x16");
    QToolButton *c = AddButton(first, 30, 20, "ActC", "16x16");
    QToolButton *d = AddButton(first, 30, 20, "ActD", "16x16");
    PlaceFirst(first, a); // 7 asked, the group's margin of 10 is the least
    EXPECT_EQ(a->pos(), QPoint(10, 4));
    // Below means the height of the upper button plus the row space: 4 + 20 + 3 = 27.
    PlaceBelow(first, a, b);
    EXPECT_EQ(b->pos(), QPoint(10, 27));
    // After leaves a gap of 10, giving 10 + 30 + 10 = 50, while beside leaves none, giving 50 + 30
    // = 80.
    PlaceAfter(first, a, c);
    EXPECT_EQ(c->pos(), QPoint(50, 4));
    PlaceBeside(c, d);
    EXPECT_EQ(d->pos(), QPoint(80, 4));
    TZelRibbonSeparator *sep = AddSeparator(first, d);
    // Placed 10 after the last button, 80 + 30 + 10 = 120. Its height of 56 leaves 5 rows free
    // above and 20 below, where the caption strip is.
    EXPECT_EQ(sep->geometry(), QRect(120, 5, 1, 81 - 5 - 20));
    QToolButton *e = AddButton(first, 30, 20, "ActE", "16x16");
    PlaceAfter(first, sep, e);
    EXPECT_EQ(e->pos(), QPoint(131, 4));
}

TEST(ZelRibbonBar, PageShowsAnOpenRightEndWhenItsGroupsOverflow)
{
    TZelRibbonStyleManager &m = ZelRibbonStyleManager();
    TZelRibbonStyleItem *item = m.Styles().Add();
    QImage atlas(54, 112, QImage::Format_RGB32);
    atlas.fill(QColor(100, 100, 100));
    // Only these columns are blue and the rest of the atlas is grey, so a blue pixel near the
    // page's right edge can have come from the closed end alone.
    for (int y = 24; y < 111; ++y)
        for (int x = 12; x < 18; ++x)
            atlas.setPixelColor(x, y, QColor(0, 0, 255)); // the closed right end
    item->Bar().SetBitmap(atlas);
    m.SetActiveStyle(m.Styles().Count() - 1);

    TBarWindow w(300);
    TZelRibbonTab *tab = addTab(w.bar, "A");
    TZelRibbonGroup *group = AddGroup(tab);
    group->resize(100, group->height());
    QImage page(tab->size(), QImage::Format_RGB32);
    tab->render(&page);
    // The group ends at 2 + 100 = 102 on a page 300 wide. Once it is 400 wide it reaches 402, and
    // the same pixel must no longer be blue.
    EXPECT_EQ(page.pixelColor(298, 40), QColor(0, 0, 255)) << "the content fits";
    group->resize(400, group->height());
    tab->render(&page);
    EXPECT_NE(page.pixelColor(298, 40), QColor(0, 0, 255)) << "the content overflows";

    m.SetActiveStyle(0);
    m.Styles().Delete(m.Styles().Count() - 1);
}

TEST(ZelRibbonBar, HintsUseTheRibbonFontInBlack)
{
    // The form is created first because the hint font and palette belong to the whole application
    // and are read back here through static calls.
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelRibbonForm>());
    EXPECT_EQ(QToolTip::font(), ZelRibbonStyleManager().GetBarFont());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor(Qt::black));
}

// A group sized to one button still shows its whole caption; wider content keeps its width.
TEST(ZelRibbonGroup, AGroupIsNeverNarrowerThanItsCaption)
{
    TBarWindow w(800);
    TZelRibbonTab *tab = addTab(w.bar, "Расширения");
    QFont font = ZelRibbonStyleManager().GetBarFont();
    // The caption has to be measured at the size it is drawn in, so the ribbon font gets the style
    // manager's tab size.
    font.setPointSize(ZelRibbonStyleManager().TabFontSize);
    const QFontMetrics metrics(font);
    struct Case
    {
        QString caption;
        int buttons;
    };
    // The first two captions are long for their few buttons, while the third is one letter over
    // three buttons, where the content should decide the width. With the gaps of 10 used above,
    // those buttons end at 38, 76 and 114.
    for (const Case &c : {Case{"Аудит ИИ", 1}, Case{"Очень длинная подпись группы расширений", 2}, Case{"И", 3}}) {
        TZelRibbonGroup *group = AddGroup(tab);
        group->SetCaption(c.caption);
        QWidget *previous = nullptr;
        for (int i = 0; i < c.buttons; ++i) {
            QToolButton *b = AddButton(group, 28, 28, QString(), "24x24");
            if (previous)
                PlaceAfter(group, previous, b);
            else
                PlaceFirst(group, b);
            previous = b;
        }
        // Sizing comes last, when the caption is set and every button is in its place, since both
        // count towards the width.
        ZelAutoSizeToContent(group);
        // The caption strip leaves 6 pixels on each side.
        EXPECT_GE(group->width() - 12, metrics.horizontalAdvance(c.caption)) << c.caption.toStdString();
        // The right() of a QRect is its last column, so 1 is added to get the width the last
        // button needs.
        EXPECT_GE(group->width(), previous->geometry().right() + 1) << c.caption.toStdString();
    }
}
