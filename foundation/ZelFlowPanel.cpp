/*
 * Draws toggle buttons and arranges them in rows or columns on a panel, with a menu for toggling
 * those the layout hides. A button lays out its panel when it is constructed or moved to it, and
 * the panel repeats the layout when it is resized, loses a child or sees a button's geometry
 * change. One flag keeps a layout from triggering itself. The overflow menu is rebuilt from the
 * hidden buttons each time it opens. Each button keeps its own copy of the panel's destroy hook,
 * which runs when the button leaves that panel or dies.
 */
#include "foundation/ZelFlowPanel.h"

#include "foundation/ZelBmpContainer.h"
#include "foundation/ZelGraphics.h"
#include "foundation/ZelRect.h"

#include <QChildEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QToolButton>


TZelFlowButton::TZelFlowButton(QWidget *parent) : QWidget(parent)
{
    resize(24, 24);
    setMouseTracking(true);
    m_hookPanel = qobject_cast<TZelFlowPanel *>(parent);
    if (auto *panel = m_hookPanel.data()) {
        // Copied because child widgets are deleted after the panel's own destructor has run, when
        // its members are gone. A hook set on the panel later does not reach this button until it
        // is given a new parent.
        BeforeDestroy = panel->OnBeforeButtonDestroy;
        panel->LayoutButtons();
    }
}

TZelFlowButton::~TZelFlowButton()
{
    callBeforeDestroy();
}

void TZelFlowButton::callBeforeDestroy()
{
    if (!BeforeDestroy)
        return;
    // Moved out and cleared before the call, so the hook runs once even if it leads back here; a
    // later destructor call finds it empty.
    const TNotifyEvent hook = std::move(BeforeDestroy);
    BeforeDestroy = nullptr;
    hook(this);
}

void TZelFlowButton::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TZelFlowButton::SetDown(bool down)
{
    if (m_down == down)
        return;
    m_down = down;
    update();
}

void TZelFlowButton::SetFlat(bool flat)
{
    if (m_flat == flat)
        return;
    m_flat = flat;
    update();
}

void TZelFlowButton::SetGlyph(const QImage &glyph)
{
    // The deep copy detaches the button from the caller's pixel buffer. The gray version is
    // prepared here once, so painting a disabled button only has to choose an image.
    m_glyph = glyph.isNull() ? QImage() : glyph.copy();
    m_grayGlyph = m_glyph.copy();
    GrayBitmap(&m_grayGlyph);
    update();
}

void TZelFlowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    if (m_flat) {
        QStyleOptionToolButton opt;
        opt.initFrom(this);
        opt.state = QStyle::State_AutoRaise;
        if (enabled)
            opt.state |= QStyle::State_Enabled;
        if (m_down)
            opt.state |= QStyle::State_Sunken | QStyle::State_On;
        else if (m_hover && enabled)
            opt.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        // A flat button has no frame at rest; it appears only when the button is down or, while
        // enabled, under the mouse.
        if (m_down || (m_hover && enabled))
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    } else {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        opt.state |= m_down ? (QStyle::State_Sunken | QStyle::State_On) : QStyle::State_Raised;
        if (m_hover && enabled)
            opt.state |= QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    }
    const QImage glyph = ZelTransparentGlyph(enabled ? m_glyph : m_grayGlyph);
    if (!glyph.isNull()) {
        p.drawImage((width() - glyph.width()) / 2, (height() - glyph.height()) / 2, glyph);
    } else if (!m_caption.isEmpty()) {
        // Without a picture the caption names the button, cut to fit.
        const QRect box = rect().adjusted(2, 2, -2, -2);
        p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_caption, Qt::ElideRight, box.width()));
    }
}

void TZelFlowButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!isEnabled())
        return;
    m_hover = true;
    update();
}

void TZelFlowButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

void TZelFlowButton::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the button leaves its state unchanged, so a press can be abandoned by
    // dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    SetDown(!m_down); // a toggle
    // The panel's handler may delete this button, so the signal is sent only if the guard still
    // holds.
    QPointer<TZelFlowButton> alive(this);
    if (auto *panel = qobject_cast<TZelFlowPanel *>(parentWidget()))
        if (panel->OnAfterButtonClick)
            panel->OnAfterButtonClick(this);
    if (alive)
        emit Clicked();
}

bool TZelFlowButton::event(QEvent *event)
{
    switch (event->type()) {
    // When Qt announces the change beforehand, the hook runs while the old panel is still the
    // parent. The later ParentChange then finds BeforeDestroy empty, so the hook is not run twice.
    case QEvent::ParentAboutToChange:
        callBeforeDestroy();
        break;
    case QEvent::ParentChange:
        // Qt tells a widget without a native window only after the change.
        if (m_hookPanel != parentWidget())
            callBeforeDestroy();
        // From here the button belongs to the new parent: a panel supplies its own hook and lays
        // the button out, while another kind of parent leaves the pointer null.
        m_hookPanel = qobject_cast<TZelFlowPanel *>(parentWidget());
        if (auto *panel = m_hookPanel.data()) {
            BeforeDestroy = panel->OnBeforeButtonDestroy;
            panel->LayoutButtons();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------

TZelFlowPanel::TZelFlowPanel(QWidget *parent) : QWidget(parent)
{
    m_menu = new QMenu(this);
    // The menu is filled just before it shows, so its check marks match the buttons' states at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { OverflowMenuPopup(); });
    m_overflowButton = new QToolButton(this);
    m_overflowButton->setText(QStringLiteral(">>"));
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->hide();
    connect(m_overflowButton, &QToolButton::clicked, this, [this] { OverflowButtonClick(); });
    resize(50, 50);
}

TZelFlowPanel::~TZelFlowPanel()
{
    // Children go after this destructor; they must not lay out a panel that is going.
    m_layingOut = true;
}

void TZelFlowPanel::SetButtonHeight(int value)
{
    if (m_buttonHeight == value)
        return;
    m_buttonHeight = value;
    LayoutButtons();
}

void TZelFlowPanel::SetButtonWidth(int value)
{
    if (m_buttonWidth == value)
        return;
    m_buttonWidth = value;
    LayoutButtons();
}

void TZelFlowPanel::SetMode(TZelFlowMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    LayoutButtons();
}

void TZelFlowPanel::SetSpace(int value)
{
    if (m_space == value)
        return;
    m_space = value;
    LayoutButtons();
}

QList<TZelFlowButton *> TZelFlowPanel::Buttons() const
{
    QList<TZelFlowButton *> result;
    for (QObject *child : children())
        if (auto *b = qobject_cast<TZelFlowButton *>(child))
            result.append(b);
    return result;
}

void TZelFlowPanel::LayoutButtons()
{
    if (m_layingOut)
        return;
    // setGeometry and setVisible below send move and resize events, which eventFilter would
    // otherwise answer with a nested layout.
    m_layingOut = true;
    const int cw = width();
    const int ch = height();
    // The bottom right cell, one button in size, is reserved for the overflow button.
    const TZelRect overflowCell{cw - m_buttonWidth, ch - m_buttonHeight, cw, ch};
    int x = 0;
    int y = 0;
    bool lastHidden = false;
    for (TZelFlowButton *b : Buttons()) {
        // Repeating this on each layout is harmless: Qt keeps one entry per filter object.
        b->installEventFilter(this);
        const int bw = m_buttonWidth;
        const int bh = m_buttonHeight;
        QPoint pos;
        // With a width of 100, buttons 30 wide and a space of 5, buttons land at x 0, 35 and 70.
        // The third fits exactly, since 100 - 70 is not below 30; x is then 105, and the fourth
        // starts the next row.
        if (m_mode == fmLeftToRight) {
            // A panel narrower than one button puts one on each row, cut off at the right.
            if (cw < bw) {
                pos = {0, y};
                y += m_space + bh;
                x = 0;
            } else if (cw - x < bw) {
                y += m_space + m_buttonHeight;
                pos = {0, y};
                x = m_space + bw;
            } else {
                pos = {x, y};
                x += m_space + bw;
            }
        } else {
            if (ch < bh) {
                pos = {x, 0};
                y = 0;
                x += m_space + bw;
            } else {
                // With a height of 100, buttons 40 high and a space of 5, y runs 0, 45, 90. Only
                // 10 pixels remain at 90, so the third button starts a new column.
                if (ch - y < bh) {
                    x += m_space + m_buttonWidth;
                    y = 0;
                }
                pos = {x, y};
                y += m_space + bh;
            }
        }
        b->setGeometry(pos.x(), pos.y(), bw, bh);
        const TZelRect bounds{pos.x(), pos.y(), pos.x() + bw, pos.y() + bh};
        // The comparison is strict: a button whose bottom edge equals the panel's height is
        // hidden, so in a panel 50 high a button from 25 to 50 does not show.
        const bool visible = !RectsOverlap(bounds, overflowCell) && bounds.Bottom < ch;
        b->setVisible(visible);
        lastHidden = !visible;
    }
    m_overflowButton->setGeometry(overflowCell.ToQRect());
    // A panel without buttons leaves lastHidden false, so the overflow button is hidden there.
    m_overflowButton->setVisible(lastHidden);
    if (lastHidden)
        m_overflowButton->raise();
    m_layingOut = false;
}

void TZelFlowPanel::OverflowButtonClick()
{
    m_menu->popup(m_overflowButton->mapToGlobal(QPoint(0, m_overflowButton->height())));
}

void TZelFlowPanel::OverflowMenuItemClick(int childIndex)
{
    // The index is a position in children(), as recorded by OverflowMenuPopup, and not in
    // Buttons(); it holds only while the child list keeps its order. The range check and the cast
    // reject an index that no longer names a button.
    const QObjectList &list = children();
    if (childIndex < 0 || childIndex >= list.size())
        return;
    if (auto *b = qobject_cast<TZelFlowButton *>(list[childIndex]))
        b->SetDown(!b->Down());
}

void TZelFlowPanel::OverflowMenuPopup()
{
    m_menu->clear();
    const QObjectList &list = children();
    for (int i = 0; i < list.size(); ++i) {
        auto *b = qobject_cast<TZelFlowButton *>(list[i]);
        // isHidden() tells whether the button itself was hidden, whereas isVisible() would also be
        // false when just the panel or its window is not shown.
        if (!b || !b->isHidden())
            continue;
        QAction *item = m_menu->addAction(b->Hint());
        item->setCheckable(true);
        item->setChecked(b->Down());
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { OverflowMenuItemClick(i); });
    }
}

void TZelFlowPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutButtons();
}

void TZelFlowPanel::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // Additions are not handled here: Qt reports them while the child is still being constructed
    // and not yet recognisable as a TZelFlowButton, so the button's constructor asks for the
    // layout.
    if (event->removed())
        LayoutButtons();
}

bool TZelFlowPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A button moved or resized from outside is put back in its place; the flag excludes the
    // changes that LayoutButtons makes itself.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && !m_layingOut &&
        qobject_cast<TZelFlowButton *>(watched) && watched->parent() == this)
        LayoutButtons();
    return QWidget::eventFilter(watched, event);
}
