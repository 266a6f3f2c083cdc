/*
 * A tabbed ribbon strip and the helpers that fill it. A tab page registers with the bar when that
 * bar becomes its parent and leaves it on reparenting or destruction. Which tab is selected is not
 * stored: it is the page that is not hidden, so showing one page must hide the others. LayoutTabs
 * computes the header rectangles, and painting, mouse hits and the overflow menu read them. The
 * free functions at the end create groups, buttons and separators, link buttons to registered
 * actions by name, and place controls through anchors relative to their neighbours.
 */
#include "foundation/ZelRibbonBar.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelButtonPanel.h"
#include "foundation/ZelFlowPanel.h"
#include "foundation/ZelGraphics.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

using SM = TZelRibbonStyleManager;

// Right and bottom are exclusive, as the paint methods expect, so a 200 x 87 widget gives {0, 0,
// 200, 87}.
TZelRect clientRect(const QWidget *w)
{
    return {0, 0, w->width(), w->height()};
}

QColor barColor()
{
    return ZelColorToQColor(ZelRibbonStyleManager().GetBarColor(), QGuiApplication::palette().color(QPalette::Button));
}

QImage glyphFor(const QString &groupName, const QString &actionName)
{
    QImage glyph;
    LoadGlyph(ZelBitmapContainer(), glyph, groupName, actionName);
    return glyph;
}

void setGlyph(QToolButton *button, const QImage &glyph)
{
    // Without a glyph the button keeps the icon it has.
    if (glyph.isNull())
        return;
    button->setIcon(QIcon(QPixmap::fromImage(ZelTransparentGlyph(glyph))));
    // The icon size follows the image; at the style's default size a larger glyph would be shrunk.
    button->setIconSize(glyph.size());
}

// The registered action of that name when the main form is the main-window base.
QAction *registeredAction(const QString &name)
{
    return qobject_cast<TZelRibbonMainForm *>(ZelApplicationMainForm()) ? FindAction(name) : nullptr;
}

// A linked button follows the action's caption, hint, enabled and visible state; its glyph
// stays the container's (a default action would replace it with the action's icon).
void followAction(QWidget *button, QAction *action, const std::function<void(const QString &)> &setCaption)
{
    // Captures the pointers and the caption setter by value, because the connection below outlives
    // this call.
    const auto sync = [button, action, setCaption] {
        setCaption(action->text());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    // The signal reports later changes only, so the present state is copied once by hand.
    sync();
    // The button is the context object: the connection ends when either the button or the action
    // is destroyed, and sync never runs on a dead button.
    QObject::connect(action, &QAction::changed, button, sync);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bar

TZelRibbonBar::TZelRibbonBar(QWidget *parent) : QWidget(parent)
{
    m_menu = new QMenu(this);
    setFixedHeight(SM::BarHeight);
    if (parent) {
        AnchorControl(this, akTop, 0, parent, asrTop);
        AnchorControl(this, akLeft, 0, parent, asrLeft);
        AnchorControl(this, akRight, 0, parent, asrRight);
    }
    ZelRibbonStyleManager().Attach(this);
}

TZelRibbonBar::~TZelRibbonBar()
{
    // QWidget's destructor deletes the pages after this body has run. The flag turns LayoutTabs,
    // paintEvent and the reselection in leave into no-ops, and clearing m_bar keeps the tab
    // destructors from calling leave.
    ++m_destroying;
    // The tabs go with the widget afterwards; they must not come back to a bar that is going.
    for (TZelRibbonTab *tab : m_tabs)
        tab->m_bar = nullptr;
    m_tabs.clear();
    // The manager may already be gone with the application object; then there is nothing to detach
    // from.
    if (auto *m = ZelRibbonStyleManagerIfAlive())
        m->Detach(this);
}

void TZelRibbonBar::ObserverUpdate(void *observed, TZelObserverChange kind, void *)
{
    // Repainting is enough: the header rectangles are measured with the platform's font, so a new
    // style does not move them.
    if (observed == ZelRibbonStyleManagerIfAlive() && kind == TZelObserverChange::Changed)
        update();
}

void TZelRibbonBar::placeTab(TZelRibbonTab *tab)
{
    // With the bar's fixed height of 112 the page starts at y 23 and is 87 high, which leaves 2
    // pixels below it.
    const QRect page(0, SM::TabStripHeight, width(), height() - 25);
    // An unchanged page is skipped, so repeated layouts do not realign its children.
    if (tab->geometry() != page) {
        tab->setGeometry(page);
        ZelAlignControls(tab);
    }
}

void TZelRibbonBar::LayoutTabs()
{
    if (m_destroying)
        return;
    // Measured with the platform's font, not the ribbon font used for painting.
    QFont font = QGuiApplication::font();
    font.setPointSize(SM::TabFontSize);
    const QFontMetrics fm(font);
    int left = SM::TabLeft;
    for (TZelRibbonTab *tab : m_tabs) {
        // A caption 40 pixels wide in the first tab gives left 3 and right 3 + 30 + 40 = 73, and
        // the next tab starts at 75. An empty caption still gets 30 pixels. The rectangles are not
        // clipped and may run past the bar's edge.
        const int right = left + SM::TabExtraWidth + (tab->Caption().isEmpty() ? 0 : fm.horizontalAdvance(tab->Caption()));
        tab->m_tabRect = {left, 0, right, SM::TabStripHeight};
        left = right + SM::TabSpace;
        placeTab(tab);
    }
}

bool TZelRibbonBar::HasOverflow() const
{
    for (const TZelRibbonTab *tab : m_tabs)
        if (tab->m_tabRect.Right > width())
            return true;
    return false;
}

int TZelRibbonBar::StripWidth() const
{
    // On overflow the menu button takes 14 pixels: a bar 300 wide leaves 286 for the headers.
    return HasOverflow() ? width() - SM::TabMenuWidth : width();
}

// Tells whether the header is drawn and clickable. Headers run from left to right, so once one
// reaches the end of the strip the later ones do not fit either. An index outside the list, such
// as the -1 of a tab without a bar, gives false.
bool TZelRibbonBar::TabFits(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return false;
    const int strip = StripWidth();
    for (int i = 0; i <= index; ++i)
        if (m_tabs[i]->m_tabRect.Right >= strip)
            return false;
    return true;
}

// Refills the menu with the tabs whose headers do not fit and returns their number, so zero means
// there is nothing to pop up.
int TZelRibbonBar::BuildTabMenu()
{
    m_menu->clear();
    int count = 0;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (TabFits(i))
            continue;
        QAction *item = m_menu->addAction(m_tabs[i]->Caption());
        // The entry keeps the tab's index rather than a pointer, so a tab deleted while the menu
        // is open leaves no dangling reference.
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, item] { TabMenuItemClick(item); });
        ++count;
    }
    return count;
}

void TZelRibbonBar::TabMenuItemClick(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        return;
    const int index = item->data().toInt();
    // The list may have shrunk since the menu was built, so the index is checked again.
    if (index >= 0 && index < m_tabs.size())
        select(m_tabs[index]);
}

void TZelRibbonBar::select(TZelRibbonTab *tab)
{
    // Goes through the tab's own setVisible, which also hides the other pages.
    tab->setVisible(true);
}

// A tab that joins becomes the selected one. The calls are qualified with QWidget:: to bypass the
// tab's override, which applies its own selection rules and may refuse to hide a page.
void TZelRibbonBar::join(TZelRibbonTab *tab)
{
    if (!m_tabs.contains(tab))
        m_tabs.append(tab);
    for (TZelRibbonTab *other : m_tabs)
        if (other != tab)
            other->QWidget::setVisible(false);
    tab->QWidget::setVisible(true);
    tab->raise();
    LayoutTabs();
    update();
}

// Also runs from the tab's destructor, so the tab is taken off the list first and not touched
// afterwards. The first remaining tab is then selected, whichever tab was selected before.
void TZelRibbonBar::leave(TZelRibbonTab *tab)
{
    m_tabs.removeAll(tab);
    if (m_destroying)
        return;
    if (!m_tabs.isEmpty()) {
        select(m_tabs.first());
        LayoutTabs();
    }
    update();
}

void TZelRibbonBar::paintEvent(QPaintEvent *)
{
    if (m_destroying)
        return;
    const TZelRibbonStyleManager &m = ZelRibbonStyleManager();
    QPainter p(this);
    p.fillRect(rect(), barColor());
    QFont font = m.GetBarFont();
    // The size must match the one LayoutTabs measures with, whatever size the style's font has.
    font.setPointSize(SM::TabFontSize);
    p.setFont(font);
    // Stops at the first header that does not fit; the rest are reached through the menu. isHidden
    // marks the selection because isVisible would also be false while the window itself is not
    // shown.
    for (int i = 0; i < m_tabs.size() && TabFits(i); ++i)
        m.PaintTab(p, m_tabs[i]->Caption(), m_tabs[i]->m_tabRect, !m_tabs[i]->isHidden());
    if (HasOverflow())
        m.PaintTabMenuButton(p, clientRect(this));
}

void TZelRibbonBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutTabs();
}

void TZelRibbonBar::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < m_tabs.size(); ++i) {
        TZelRibbonTab *tab = m_tabs[i];
        // Headers that do not fit are not painted, so a press on their rectangle is ignored, as is
        // one on the tab already selected.
        if (PointInRect(at.x(), at.y(), tab->m_tabRect) && TabFits(i) && tab->isHidden()) {
            select(tab);
            return;
        }
    }
}

void TZelRibbonBar::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int cw = width();
    // The hot zone is the last 15 columns: x 285 to 299 in a bar 300 wide. BuildTabMenu stands
    // last so that the menu is rebuilt only for a release inside the zone, and an empty menu is
    // not opened.
    if (at.x() >= cw - 15 && at.x() <= cw - 1 && at.y() >= 0 && at.y() <= 24 && BuildTabMenu() > 0)
        m_menu->popup(event->globalPosition().toPoint());
}

// ---------------------------------------------------------------------------------------------
// Tab

TZelRibbonTab::TZelRibbonTab(QWidget *parent) : QWidget(parent)
{
    ZelSetInnerMargins(this, 2, 3, 2, 3);
    ZelRibbonStyleManager().Attach(this);
    // While QWidget's constructor runs, the event override below is not yet reached, so the
    // initial parent must be handled here.
    parentChanged();
}

TZelRibbonTab::~TZelRibbonTab()
{
    if (auto *m = ZelRibbonStyleManagerIfAlive())
        m->Detach(this);
    if (TZelRibbonBar *bar = m_bar) {
        // Cleared before leave, so this half-destroyed tab no longer counts as belonging to the
        // bar while another one is selected.
        m_bar = nullptr;
        bar->leave(this);
    }
}

// Brings m_bar in line with the actual parent. Moving from one bar to another leaves the old one
// before joining the new; a parent that is not a bar just ends the membership. An unchanged bar
// returns early, so the tab is not reselected.
void TZelRibbonTab::parentChanged()
{
    auto *bar = qobject_cast<TZelRibbonBar *>(parentWidget());
    if (bar == m_bar)
        return;
    if (TZelRibbonBar *old = m_bar) {
        m_bar = nullptr;
        old->leave(this);
    }
    if (bar) {
        m_bar = bar;
        bar->join(this);
    }
}

bool TZelRibbonTab::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        parentChanged();
    return QWidget::event(event);
}

void TZelRibbonTab::SetCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    // The caption's width shifts the headers after it, so the whole strip is laid out again.
    if (m_bar) {
        m_bar->LayoutTabs();
        m_bar->update();
    }
}

int TZelRibbonTab::TabIndex() const
{
    // The list holds non-const pointers, hence the cast; nothing is modified.
    return m_bar ? static_cast<int>(m_bar->m_tabs.indexOf(const_cast<TZelRibbonTab *>(this))) : -1;
}

void TZelRibbonTab::SetTabIndex(int index)
{
    const int current = TabIndex();
    if (!m_bar || index == current || index < 0 || index >= m_bar->m_tabs.size())
        return;
    // The tab ends up at the given index: with A, B, C, moving A to 2 gives B, C, A. The shown
    // page stays selected.
    m_bar->m_tabs.move(current, index);
    m_bar->LayoutTabs();
    m_bar->update();
}

// Makes visibility work as selection; show() and hide() come through here too. Showing a page
// hides its siblings. Without a bar, or while the bar is being destroyed, it behaves as a plain
// widget.
void TZelRibbonTab::setVisible(bool visible)
{
    if (!m_bar || m_bar->m_destroying) {
        QWidget::setVisible(visible);
        return;
    }
    QList<TZelRibbonTab *> &tabs = m_bar->m_tabs;
    if (visible) {
        QWidget::setVisible(true);
        raise();
        for (TZelRibbonTab *other : tabs)
            if (other != this)
                other->QWidget::setVisible(false);
        m_bar->update();
        return;
    }
    // A lone tab cannot be hidden, so the bar does not lose its selected page.
    if (tabs.size() < 2)
        return;
    for (TZelRibbonTab *other : tabs) {
        if (other != this && !other->isHidden()) {
            QWidget::setVisible(false);
            other->raise();
            m_bar->update();
            return;
        }
    }
    // No other tab is shown: the selected tab cannot be hidden directly.
}

void TZelRibbonTab::StyleChanged() {}

void TZelRibbonTab::ObserverUpdate(void *observed, TZelObserverChange, void *)
{
    if (observed != ZelRibbonStyleManagerIfAlive())
        return;
    StyleChanged();
    update();
}

void TZelRibbonTab::paintEvent(QPaintEvent *)
{
    if (!m_bar)
        return;
    // The content fits when the tab's header and its groups end within the width less 3: on a page
    // 300 wide, a group ending at 298 makes it false.
    bool fits = !(width() - 3 < m_tabRect.Right);
    for (const QObject *child : children())
        if (auto *group = qobject_cast<const TZelRibbonGroup *>(child))
            if (width() - 3 < group->x() + group->width())
                fits = false;
    // Body and header are joined only when this page's header is actually drawn in the strip, not
    // when it sits in the overflow menu.
    const bool joined = !isHidden() && m_bar->TabFits(TabIndex());
    QPainter p(this);
    ZelRibbonStyleManager().PaintTabBody(p, clientRect(this), fits, m_tabRect, joined);
}

// ---------------------------------------------------------------------------------------------
// Group, separator, tool bar

TZelRibbonGroup::TZelRibbonGroup(QWidget *parent) : QWidget(parent)
{
    resize(50, height());
}

void TZelRibbonGroup::SetCaption(const QString &caption)
{
    m_caption = caption;
    fitCaption();
    update();
}

// A new style may bring another bar font, so the minimum width is measured again.
void TZelRibbonGroup::StyleChanged()
{
    fitCaption();
    update();
}

// The group is never narrower than its caption in the bar's font (the strip leaves 6 pixels on
// each side): sized to its buttons alone, a one-button group cut its caption at both ends.
void TZelRibbonGroup::fitCaption()
{
    QFont font = ZelRibbonStyleManager().GetBarFont();
    font.setPointSize(ZelRibbonStyleManager().TabFontSize);
    // A caption 60 pixels wide needs 60 + 12 + 4 = 76. An empty one gives 0, which lifts the
    // limit.
    const int needed = m_caption.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(m_caption) + 2 * 6 + 4;
    setMinimumWidth(needed);
}

void TZelRibbonGroup::ObserverUpdate(void *observed, TZelObserverChange, void *)
{
    if (observed == ZelRibbonStyleManagerIfAlive())
        StyleChanged();
}

void TZelRibbonGroup::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    ZelRibbonStyleManager().PaintGroup(p, clientRect(this), m_caption);
}

TZelRibbonSeparator::TZelRibbonSeparator(QWidget *parent) : QWidget(parent)
{
    resize(1, 55);
}

void TZelRibbonSeparator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZelColorToQColor(ZelRibbonStyleManager().GetSeparatorColor(),
                                        QGuiApplication::palette().color(QPalette::Mid)));
}

TZelRibbonPanelToolBar::TZelRibbonPanelToolBar(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setMidLineWidth(0);
    // AddToolButton derives the button width from this height, so it has to be set before buttons
    // are added.
    resize(width(), 36);
    // The bevels take the frame; buttons stand inside it.
    ZelSetInnerMargins(this, 2, 2, 2, 2);
    if (parent) {
        AnchorControl(this, akTop, 0, parent, asrTop);
        AnchorControl(this, akLeft, 0, parent, asrLeft);
        AnchorControl(this, akRight, 0, parent, asrRight);
    }
}

// ---------------------------------------------------------------------------------------------
// Building helpers

TZelRibbonGroup *AddGroup(TZelRibbonTab *tab)
{
    // Finds the last group in the tab's child list before the new one is created; searched
    // afterwards, it would find the new group itself. The first group is anchored to the tab's
    // left edge, later ones to the right edge of their predecessor.
    TZelRibbonGroup *last = nullptr;
    for (QObject *child : tab->children())
        if (auto *g = qobject_cast<TZelRibbonGroup *>(child))
            last = g;
    auto *group = new TZelRibbonGroup(tab);
    ZelSetInnerMargins(group, 10, 4, 10, 4);
    if (last)
        AnchorControl(group, akLeft, 0, last, asrRight);
    else
        AnchorControl(group, akLeft, 0, tab, asrLeft);
    AnchorControl(group, akTop, 0, tab, asrTop);
    AnchorControl(group, akBottom, 0, tab, asrBottom);
    // A child added to a parent that is already visible stays hidden until it is shown.
    group->show();
    return group;
}

QToolButton *AddButton(TZelRibbonGroup *group, int width, int height, const QString &actionName,
                       const QString &glyphGroupName)
{
    auto *button = new QToolButton(group);
    button->setGeometry(0, 0, width, height);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Shown before followAction, which hides the button again if the action is invisible; the
    // other order would undo that.
    button->show();
    // Without a registered action the button is still created and gets its glyph, but has no
    // caption, hint or click from an action.
    if (QAction *action = registeredAction(actionName)) {
        followAction(button, action, [button](const QString &text) { button->setText(text); });
        QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    }
    setGlyph(button, glyphFor(glyphGroupName, actionName));
    return button;
}

TZelFlowButton *AddFlowButton(TZelRibbonGroup *group, int width, int height, const QString &actionName,
                              const QString &glyphGroupName)
{
    auto *button = new TZelFlowButton(group);
    button->setGeometry(0, 0, width, height);
    button->SetFlat(true);
    // As in AddButton, showing must come before the action's visibility is applied.
    button->show();
    if (QAction *action = registeredAction(actionName)) {
        followAction(button, action, [button](const QString &text) { button->SetCaption(text); });
        QObject::connect(button, &TZelFlowButton::Clicked, action, &QAction::trigger);
    }
    button->SetGlyph(glyphFor(glyphGroupName, actionName));
    return button;
}

// A separator spanning its parent's height between the given margins, after the previous control.
static TZelRibbonSeparator *newSeparator(QWidget *parent, QWidget *previous, int top, int bottom, int left)
{
    auto *separator = new TZelRibbonSeparator(parent);
    separator->show();
    AnchorControl(separator, akTop, top, parent, asrTop);
    AnchorControl(separator, akBottom, bottom, parent, asrBottom);
    // The left distance counts only with a previous control; otherwise the separator gets no left
    // anchor here.
    if (previous)
        AnchorControl(separator, akLeft, left, previous, asrRight);
    return separator;
}

TZelRibbonSeparator *AddSeparator(TZelRibbonGroup *group, QWidget *previous)
{
    return newSeparator(group, previous, 5, 20, 10);
}

void PlaceFirst(TZelRibbonGroup *group, QWidget *control)
{
    AnchorControl(control, akLeft, 7, group, asrLeft);
    AnchorControl(control, akTop, group->TopSpace(), group, asrTop);
}

// Stacks a control in the column of the one above: same left edge, one row space lower. Moving the
// upper control moves the lower one with it.
void PlaceBelow(TZelRibbonGroup *group, QWidget *above, QWidget *control)
{
    AnchorControl(control, akLeft, 0, above, asrLeft);
    AnchorControl(control, akTop, group->RowSpace(), above, asrBottom);
}

void PlaceAfter(TZelRibbonGroup *group, QWidget *previous, QWidget *control)
{
    AnchorControl(control, akLeft, 10, previous, asrRight);
    // A separator has its own top margin, so its top is no guide for a row; the control is aligned
    // to the group instead. After other controls it takes over their top and stays in their row.
    if (qobject_cast<TZelRibbonSeparator *>(previous))
        AnchorControl(control, akTop, 4, group, asrTop);
    else
        AnchorControl(control, akTop, 0, previous, asrTop);
}

// Puts the control directly against the previous one in the same row, without the gap of 10 that
// PlaceAfter leaves.
void PlaceBeside(QWidget *previous, QWidget *control)
{
    AnchorControl(control, akLeft, 0, previous, asrRight);
    AnchorControl(control, akTop, 0, previous, asrTop);
}

QToolButton *AddToolButton(TZelRibbonPanelToolBar *panel, const QString &glyphGroupName, const QString &actionName,
                           QWidget *previous)
{
    auto *button = new QToolButton(panel);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Makes the button square inside the margins of 2 above and below: a panel 36 high gives a
    // width of 32. The width is not adjusted if the panel's height changes later.
    button->resize(panel->height() - 4, button->height());
    button->show();
    if (QAction *action = FindAction(actionName)) {
        // Copied once: later changes of the action are not followed.
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
    }
    setGlyph(button, glyphFor(glyphGroupName, actionName));
    if (previous)
        AnchorControl(button, akLeft, 0, previous, asrRight);
    else
        AnchorControl(button, akLeft, 0, panel, asrLeft);
    AnchorControl(button, akTop, 0, panel, asrTop);
    AnchorControl(button, akBottom, 0, panel, asrBottom);
    return button;
}

TZelRibbonSeparator *AddToolSeparator(TZelRibbonPanelToolBar *panel, QWidget *previous)
{
    TZelRibbonSeparator *separator = newSeparator(panel, previous, 3, 3, 5);
    // Matches the 5 pixels on the left, so the next button keeps the same distance on the other
    // side.
    ZelSetBorderSpacing(separator, akRight, 5);
    return separator;
}
