/*
 * Places child widgets by ties between their sides instead of Qt layouts, and builds the row of
 * dialog buttons on top of that. The setters store spacings and ties in a helper object owned by
 * the control, then ask the layouter owned by its parent to place the children. The layouter
 * follows ties from control to control, and its event filters on the parent and on tied siblings
 * repeat the layout when sizes change. The button panel chains its buttons this way and turns
 * clicks into handler calls or modal results.
 */
#include "foundation/ZelButtonPanel.h"

#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <algorithm>

namespace {

// findChild looks the helpers up by these names. Neither helper class has Q_OBJECT, so the type
// filters nothing out and no other direct child of a widget may carry one of these names.
const char *const kDataName = "zel_anchor_data";
const char *const kLayouterName = "zel_anchor_layouter";

// The QPointer turns null when the referenced widget is destroyed, and the side then counts as
// untied.
struct TTie
{
    QPointer<QWidget> control;
    TZelAnchorSideReference reference = asrTop;
};

// Anchoring of one control, kept as a child object of the control.
class TAnchorData : public QObject
{
public:
    explicit TAnchorData(QWidget *control) : QObject(control) { setObjectName(kDataName); }
    int spacing[4] = {0, 0, 0, 0};
    TTie ties[4];
    bool autoSize = false;
};

// The layout of one parent's anchored children, kept as a child object of the parent.
class TAnchorLayouter : public QObject
{
public:
    explicit TAnchorLayouter(QWidget *parent) : QObject(parent), m_parent(parent)
    {
        setObjectName(kLayouterName);
        parent->installEventFilter(this);
    }

    int margins[4] = {0, 0, 0, 0};

    void Align();
    void AutoSize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_parent) {
            switch (event->type()) {
            case QEvent::Resize:
                if (!m_running)
                    Align();
                break;
            case QEvent::Show:
            case QEvent::LayoutRequest:
                Align();
                break;
            default:
                break;
            }
        } else if (event->type() == QEvent::Resize && !m_running) {
            // A sibling that others are tied to changed its size.
            Align();
        }
        return false;
    }

private:
    struct TAxis
    {
        TZelAnchorKind low;
        TZelAnchorKind high;
        bool horizontal;
    };

    QRect compute(QWidget *c);
    void resolveAxis(QWidget *c, const TAnchorData &d, const TAxis &axis, QRect &g, const QSize &wanted);
    QRect referenceRect(QWidget *r);
    int farNeed(QWidget *c, const TAxis &axis);

    QWidget *m_parent;
    // True while Align places children. A setGeometry can send a resize event back into
    // eventFilter, which would otherwise start a new pass and clear m_done under the running one.
    bool m_running = false;
    // Results of the current pass, so a control is computed once however many siblings are tied to
    // it. m_inProgress marks those still on the recursion path, which is how a cycle is noticed.
    QHash<QWidget *, QRect> m_done;
    QSet<QWidget *> m_inProgress;
};

TAnchorData *dataOf(const QWidget *control)
{
    return control ? control->findChild<TAnchorData *>(kDataName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAnchorData *ensureData(QWidget *control)
{
    TAnchorData *d = dataOf(control);
    return d ? d : new TAnchorData(control);
}

TAnchorLayouter *layouterOf(QWidget *parent)
{
    return parent ? parent->findChild<TAnchorLayouter *>(kLayouterName, Qt::FindDirectChildrenOnly) : nullptr;
}

TAnchorLayouter *ensureLayouter(QWidget *parent)
{
    TAnchorLayouter *l = layouterOf(parent);
    return l ? l : new TAnchorLayouter(parent);
}

int low(const QRect &r, bool horizontal)
{
    return horizontal ? r.x() : r.y();
}
int extent(const QRect &r, bool horizontal)
{
    return horizontal ? r.width() : r.height();
}
// One past the last pixel, unlike QRect::right(), so that high minus low is the size: x 10 with
// width 75 gives 85.
int high(const QRect &r, bool horizontal)
{
    return low(r, horizontal) + extent(r, horizontal);
}
void place(QRect &r, bool horizontal, int pos, int size)
{
    if (horizontal)
        r = QRect(pos, r.y(), std::max(0, size), r.height());
    else
        r = QRect(r.x(), pos, r.width(), std::max(0, size));
}

QRect TAnchorLayouter::referenceRect(QWidget *r)
{
    if (dataOf(r))
        return compute(r);
    return r->geometry();
}

// Sets position and size of c on one axis of g. A centre tie wins over an edge tie, two edge ties
// stretch, one edge tie places the wanted size against it, and without a usable tie the position
// stays.
void TAnchorLayouter::resolveAxis(QWidget *c, const TAnchorData &d, const TAxis &axis, QRect &g, const QSize &wanted)
{
    const bool h = axis.horizontal;
    const int parentSize = h ? m_parent->width() : m_parent->height();
    const int size = h ? wanted.width() : wanted.height();
    const TTie &lowTie = d.ties[axis.low];
    const TTie &highTie = d.ties[axis.high];
    // A tie counts only when it leads to the parent or to another child of the same parent, since
    // the coordinates must share one origin.
    const auto usable = [&](const TTie &t) {
        return t.control && (t.control == m_parent || (t.control->parentWidget() == m_parent && t.control != c));
    };
    const bool hasLow = usable(lowTie);
    const bool hasHigh = usable(highTie);

    // Centred on the reference when either side is tied to a centre.
    for (const TTie *t : {&lowTie, &highTie}) {
        if (!usable(*t) || t->reference != asrCenter)
            continue;
        int refLow = 0;
        int refSize = parentSize;
        if (t->control != m_parent) {
            const QRect r = referenceRect(t->control);
            refLow = low(r, h);
            refSize = extent(r, h);
        }
        place(g, h, refLow + (refSize - size) / 2, size);
        return;
    }

    // Gives the coordinate where one side of c comes to lie. Facing sides keep the larger of the
    // two spacings: a left side tied to the right side of a sibling that ends at 100, with
    // spacings 6 and 10, lies at 110. Sides aligned with each other, such as left to left, use
    // only the control's own spacing.
    const auto edge = [&](const TTie &t, TZelAnchorKind side, bool lowSide) {
        const int sp = d.spacing[side];
        if (t.control == m_parent) {
            const int gapLow = std::max(sp, margins[axis.low]);
            const int gapHigh = std::max(sp, margins[axis.high]);
            return t.reference == asrTop ? gapLow : parentSize - gapHigh;
        }
        const QRect r = referenceRect(t.control);
        const TAnchorData *rd = dataOf(t.control);
        const int refLowSpacing = rd ? rd->spacing[axis.low] : 0;
        const int refHighSpacing = rd ? rd->spacing[axis.high] : 0;
        if (lowSide)
            return t.reference == asrTop ? low(r, h) + sp : high(r, h) + std::max(sp, refHighSpacing);
        return t.reference == asrTop ? low(r, h) - std::max(sp, refLowSpacing) : high(r, h) - sp;
    };

    if (hasLow && hasHigh) {
        const int a = edge(lowTie, axis.low, true);
        const int b = edge(highTie, axis.high, false);
        place(g, h, a, b - a);
    } else if (hasLow) {
        place(g, h, edge(lowTie, axis.low, true), size);
    } else if (hasHigh) {
        place(g, h, edge(highTie, axis.high, false) - size, size);
    } else {
        place(g, h, low(g, h), size);
    }
}

// Applies the place of c and returns it. Anchored siblings it is tied to are computed first,
// through referenceRect, so the order of the children does not matter.
QRect TAnchorLayouter::compute(QWidget *c)
{
    if (auto it = m_done.constFind(c); it != m_done.constEnd())
        return *it;
    if (m_inProgress.contains(c))
        return c->geometry(); // a cycle of ties: take the control where it is
    m_inProgress.insert(c);
    const TAnchorData *d = dataOf(c);
    QRect g = c->geometry();
    if (d) {
        QSize wanted = g.size();
        if (d->autoSize)
            wanted = c->sizeHint().expandedTo(c->minimumSize()).boundedTo(c->maximumSize());
        resolveAxis(c, *d, {akLeft, akRight, true}, g, wanted);
        resolveAxis(c, *d, {akTop, akBottom, false}, g, wanted);
        // The limits are applied with the top-left corner fixed, so a control stretched to less
        // than its minimum reaches past its far tie.
        g.setSize(g.size().expandedTo(c->minimumSize()).boundedTo(c->maximumSize()));
        if (g != c->geometry()) {
            const QSize old = c->size();
            c->setGeometry(g);
            // Qt holds resize events of hidden widgets back until they are shown; containers
            // laid out by their own size must hear of it now.
            if (!c->isVisible() && old != g.size()) {
                QResizeEvent resize(g.size(), old);
                QCoreApplication::sendEvent(c, &resize);
            }
        }
        // Siblings this control is tied to are watched, so that a change of their size starts a
        // new pass. Installing the same filter again in a later pass does not double it.
        for (const TTie &t : d->ties)
            if (t.control && t.control != m_parent && t.control->parentWidget() == m_parent)
                t.control->installEventFilter(this);
    }
    m_inProgress.remove(c);
    m_done.insert(c, g);
    return g;
}

// Runs one pass over the direct children that have anchor data. Child windows are left out, as
// their position is not relative to the parent. A call during a pass returns at once.
void TAnchorLayouter::Align()
{
    if (m_running)
        return;
    m_running = true;
    m_done.clear();
    m_inProgress.clear();
    const auto children = m_parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *c : children)
        if (!c->isWindow() && dataOf(c))
            compute(c);
    m_done.clear();
    m_running = false;
}

int TAnchorLayouter::farNeed(QWidget *c, const TAxis &axis)
{
    const TAnchorData *d = dataOf(c);
    const bool h = axis.horizontal;
    const QRect g = c->geometry();
    const int spHigh = d ? d->spacing[axis.high] : 0;
    const int gapHigh = std::max(spHigh, margins[axis.high]);
    if (!d)
        return high(g, h);
    const TTie &lowTie = d->ties[axis.low];
    const TTie &highTie = d->ties[axis.high];
    // Stands in for the size of a stretched child. Its current size follows from the parent's, so
    // counting that would only return the size the parent already has, and the parent could never
    // shrink.
    const int least = d->autoSize ? extent(QRect(QPoint(), c->sizeHint()), h)
                                  : (h ? c->minimumWidth() : c->minimumHeight());
    const bool centredOnParent = (lowTie.control == m_parent && lowTie.reference == asrCenter) ||
                                 (highTie.control == m_parent && highTie.reference == asrCenter);
    if (centredOnParent)
        return extent(g, h) + margins[axis.low] + margins[axis.high];
    if (highTie.control == m_parent && highTie.reference == asrBottom) {
        const int lowEdge = lowTie.control == m_parent ? std::max(d->spacing[axis.low], margins[axis.low])
                                                       : low(g, h);
        const int size = lowTie.control ? least : extent(g, h);
        // A child with left and right spacing 10, no margins and a minimum width of 200 needs 10 +
        // 200 + 10 = 220.
        return lowEdge + size + gapHigh;
    }
    return high(g, h) + gapHigh;
}

// Aligns first because farNeed reads the children's positions, then gives the parent the largest
// need found on each axis.
void TAnchorLayouter::AutoSize()
{
    Align();
    int width = 0;
    int height = 0;
    const auto children = m_parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *c : children) {
        // isHidden is used rather than !isVisible, because children of a window not yet shown are
        // not visible but must still count.
        if (c->isWindow() || c->isHidden() || !dataOf(c))
            continue;
        width = std::max(width, farNeed(c, {akLeft, akRight, true}));
        height = std::max(height, farNeed(c, {akTop, akBottom, false}));
    }
    if (m_parent->isWindow()) {
        // A window sized to its content is not resized by the user; its constraints are ours.
        m_parent->setFixedSize(width, height);
    } else {
        m_parent->resize(QSize(width, height).expandedTo(m_parent->minimumSize()).boundedTo(m_parent->maximumSize()));
    }
    // The resize event of a hidden parent is held back until it is shown, so the children are
    // placed here without waiting for it.
    Align();
}

} // namespace

// Runs a pass after each call, so between two calls a control is laid out with the ties set so
// far. A null sibling unties the side; a control without a parent only stores the tie.
void AnchorControl(QWidget *control, TZelAnchorKind side, int spacing, QWidget *sibling,
                   TZelAnchorSideReference reference)
{
    if (!control)
        return;
    TAnchorData *d = ensureData(control);
    d->spacing[side] = spacing;
    d->ties[side].control = sibling;
    d->ties[side].reference = reference;
    ZelAlignControls(control->parentWidget());
}

void ZelUnanchorControl(QWidget *control, TZelAnchorKind side)
{
    if (TAnchorData *d = dataOf(control)) {
        d->ties[side].control = nullptr;
        ZelAlignControls(control->parentWidget());
    }
}

void ZelSetBorderSpacing(QWidget *control, TZelAnchorKind side, int spacing)
{
    if (!control)
        return;
    ensureData(control)->spacing[side] = spacing;
    ZelAlignControls(control->parentWidget());
}

int ZelBorderSpacing(const QWidget *control, TZelAnchorKind side)
{
    const TAnchorData *d = dataOf(control);
    return d ? d->spacing[side] : 0;
}

void ZelSetInnerMargins(QWidget *parent, int left, int top, int right, int bottom)
{
    if (!parent)
        return;
    TAnchorLayouter *l = ensureLayouter(parent);
    l->margins[akLeft] = left;
    l->margins[akTop] = top;
    l->margins[akRight] = right;
    l->margins[akBottom] = bottom;
    l->Align();
}

void ZelSetAutoSize(QWidget *control, bool autoSize)
{
    if (!control)
        return;
    ensureData(control)->autoSize = autoSize;
    ZelAlignControls(control->parentWidget());
}

// Links neighbours in forward order: A, B, C gives A to B, then B to C. Null entries are skipped,
// so the first control that exists takes the focus.
void ZelFocusFirst(std::initializer_list<QWidget *> chain)
{
    QWidget *previous = nullptr;
    for (QWidget *control : chain) {
        if (!control)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        else
            control->setFocus(Qt::OtherFocusReason);
        previous = control;
    }
}

void ZelAlignControls(QWidget *parent)
{
    if (parent)
        ensureLayouter(parent)->Align();
}

void ZelAutoSizeToContent(QWidget *parent)
{
    if (parent)
        ensureLayouter(parent)->AutoSize();
}

// ---------------------------------------------------------------------------------------------
// Button panel

namespace {

struct TButtonKind
{
    TZelButtonPanelItemStyle style;
    // A pointer, so the text is read when a button is created and not while the table is
    // initialised.
    const QString *caption;
    void (TZelButtonPanel::*click)();
};

const QString kDots = QStringLiteral("...");
const QString kEmpty;

// The order here is the order of the buttons from left to right and the index order of GetButton,
// whatever order a caller lists the styles in.
const TButtonKind kKinds[] = {
    {bpiOk, &rsok, &TZelButtonPanel::ButtonOkClick},
    {bpiYes, &rsyes, &TZelButtonPanel::ButtonYesClick},
    {bpiFind, &rsfind, &TZelButtonPanel::ButtonFindClick},
    {bpiFindReplace, &rsfindandreplace, &TZelButtonPanel::ButtonFindReplaceClick},
    {bpiFindNext, &rsfindnext, &TZelButtonPanel::ButtonFindNextClick},
    {bpiCancel, &rscancel, &TZelButtonPanel::ButtonCancelClick},
    {bpiNo, &rsno, &TZelButtonPanel::ButtonNoClick},
    {bpiHelp, &rshelp, &TZelButtonPanel::ButtonHelpClick},
    {bpiDots, &kDots, &TZelButtonPanel::ButtonDotsClick},
    {bpiCustom, &kEmpty, &TZelButtonPanel::ButtonCustomClick},
};

// The platform's standard button size.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

} // namespace

TZelButtonPanel::TZelButtonPanel(QWidget *parent) : QWidget(parent)
{
    m_topLine = new QFrame(this);
    m_topLine->setFrameShape(QFrame::HLine);
    m_topLine->setFrameShadow(QFrame::Sunken);
    m_topLine->setFixedHeight(3);
    AnchorControl(m_topLine, akTop, 0, this, asrTop);
    AnchorControl(m_topLine, akLeft, 10, this, asrLeft);
    AnchorControl(m_topLine, akRight, 10, this, asrRight);
    m_styles = {bpiOk};
    createButtons();
}

TZelButtonPanel::~TZelButtonPanel() = default;

void TZelButtonPanel::SetStyles(TZelButtonPanelItemStyles styles)
{
    if (styles == m_styles)
        return;
    // The buttons are deleted at once, so pointers from GetButton end here; their anchor data goes
    // with them.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_styles = styles;
    createButtons();
}

QPushButton *TZelButtonPanel::GetButton(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void TZelButtonPanel::createButtons()
{
    for (const TButtonKind &kind : kKinds) {
        if (!m_styles.Contains(kind.style))
            continue;
        auto *button = new QPushButton(*kind.caption, this);
        // In a dialog, an auto-default button would take the Enter key while it has the focus.
        button->setAutoDefault(false);
        // The dots button is sized to its caption (the style's size hint would give any caption
        // a word's width); the others keep their width where the caption fits and grow to it
        // where it does not ("Найти и заменить").
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                           button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int caption = button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin;
        // With a margin of 8, a caption 20 wide needs 36 and gets 75, one 90 wide gets 106, and
        // dots 12 wide get 28.
        button->resize(kind.style == bpiDots ? std::max(caption, kButtonHeight) : std::max(caption, kButtonWidth),
                       kButtonHeight);
        if (kind.style == bpiCustom)
            button->setProperty("Tag", 1);
        const auto click = kind.click;
        connect(button, &QPushButton::clicked, this, [this, click] { ZelRunGuarded(window(), [&] { (this->*click)(); }); });
        // A child added to a visible parent stays hidden until shown, which matters when SetStyles
        // runs on an open dialog.
        button->show();
        m_buttons.append(button);
    }
    // Each button takes its width plus 10, after 10 at the left: two of 75 need 10 + 85 + 85 =
    // 180. A height of 25 needs 45.
    int leastWidth = 10;
    int leastHeight = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *b = m_buttons[i];
        leastWidth += b->width() + 10;
        leastHeight = std::max(leastHeight, b->height() + 20);
        if (m_buttons.size() == 1) {
            AnchorControl(b, akTop, 0, this, asrCenter);
            AnchorControl(b, akLeft, 0, this, asrCenter);
        } else if (i == m_buttons.size() - 1) {
            // The last button holds the row at the right edge and the others chain to its left: in
            // a panel 300 wide, two buttons of 75 cover 215 to 290 and 130 to 205.
            AnchorControl(b, akTop, 0, this, asrCenter);
            AnchorControl(b, akRight, 10, this, asrRight);
        } else {
            AnchorControl(b, akTop, 0, m_buttons[i + 1], asrCenter);
            AnchorControl(b, akRight, 10, m_buttons[i + 1], asrLeft);
        }
    }
    setMinimumSize(leastWidth, leastHeight);
    if (height() < leastHeight || width() < leastWidth)
        resize(std::max(width(), leastWidth), std::max(height(), leastHeight));
    ZelAlignControls(this);
}

// An assigned handler replaces the default completely, so closing the window is then up to it.
// Without one, the result goes to the nearest enclosing ribbon form or dialog; with neither,
// nothing happens.
void TZelButtonPanel::click(const TNotifyEvent &event, int modalResult)
{
    if (event) {
        event(this);
        return;
    }
    if (modalResult == mrNone)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<TZelRibbonForm *>(w)) {
            form->SetModalResult(modalResult);
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->done(modalResult);
            return;
        }
    }
}

// Custom, dots, find next and help pass mrNone, so without a handler they leave the window open.
// Find, find and replace and OK end it with mrOk.
void TZelButtonPanel::ButtonCancelClick() { click(OnButtonCancelClick, mrCancel); }
void TZelButtonPanel::ButtonCustomClick() { click(OnButtonCustomClick, mrNone); }
void TZelButtonPanel::ButtonDotsClick() { click(OnButtonDotsClick, mrNone); }
void TZelButtonPanel::ButtonFindReplaceClick() { click(OnButtonFindAndReplaceClick, mrOk); }
void TZelButtonPanel::ButtonFindClick() { click(OnButtonFindClick, mrOk); }
void TZelButtonPanel::ButtonFindNextClick() { click(OnButtonFindNextClick, mrNone); }
void TZelButtonPanel::ButtonHelpClick() { click(OnButtonHelpClick, mrNone); }
void TZelButtonPanel::ButtonNoClick() { click(OnButtonNoClick, mrNo); }
void TZelButtonPanel::ButtonOkClick() { click(OnButtonOkClick, mrOk); }
void TZelButtonPanel::ButtonYesClick() { click(OnButtonYesClick, mrYes); }
