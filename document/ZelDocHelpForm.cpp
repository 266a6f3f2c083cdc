/*
 * Shows a filtered pick list under the editor of a document field and writes the chosen value
 * back. Open builds a popup for the active field, lets the OnFieldHelpData handler fill it through
 * a TZelDocHelpData object inside one batch, and shows it if at least one item matches the filter.
 * The popup then holds the keyboard focus: typed keys go back to the document or the editor, and
 * Refresh filters the items again by the changed text. All items stay in m_items, while m_visible
 * holds the matching ones, and the highlight and scroll position count in m_visible. Popup has to
 * run before rows have a height.
 */
#include "document/ZelDocHelpForm.h"

#include "document/ZelDoc.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"
#include "foundation/ZelRibbon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

const char *const kFieldHelpName = "zelDocFieldHelp";

// The first match of upperFilter in text, as positions of text itself: upper-casing can
// change a text's length (ß becomes SS), so the match is mapped back code point by code point.
std::pair<int, int> matchSpan(const QString &text, const QString &upperFilter)
{
    // Each upper-cased character records in origin where its source character starts. Text "aß"
    // with filter "S" gives upper "ASS" and origin 0, 1, 1; the match at 1 is widened from one S
    // to both, and the result is start 1, length 1, the whole ß.
    QString upper;
    QList<int> origin;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is upper-cased as one unit, since neither half alone is a character
        // with a case mapping.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString u = text.mid(i, n).toUpper();
        for (int k = 0; k < u.size(); ++k)
            origin.append(i);
        upper += u;
        i += n;
    }
    const int at = int(upper.indexOf(upperFilter));
    // An empty filter would be found at position 0, so it is ruled out here and the caller draws
    // the text in one piece.
    if (at < 0 || upperFilter.isEmpty())
        return {-1, 0};
    const int start = origin.at(at);
    int endUpper = at + int(upperFilter.size());
    // A match ending inside one character's expansion takes the whole character.
    while (endUpper < origin.size() && endUpper > 0 && origin.at(endUpper) == origin.at(endUpper - 1))
        ++endUpper;
    // The end is exclusive: the start of the character after the match, or the end of the text
    // when the match reaches it.
    const int end = endUpper < origin.size() ? origin.at(endUpper) : int(text.size());
    return {start, end - start};
}

// The largest popup size is half the screen each way, but not below the minimum size. That keeps
// the lower bound of the callers' std::clamp from exceeding the upper one, which would be
// undefined. Without a screen, 1024 x 768 gives 512 x 384 before the minimums apply.
QSize popupLimit(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    return {std::max(TZelHelpForm::MinWidth, size.width() / 2), std::max(TZelHelpForm::MinHeight, size.height() / 2)};
}

} // namespace

// Cuts each run of spaces to a single space by dropping a space when the result already ends with
// one: "a   b" becomes "a b". A leading or trailing run also leaves one space, and tabs are kept
// as they are.
QString ZelHelpNormalizeFilter(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!(c == u' ' && result.endsWith(u' ')))
            result += c;
    return result;
}

// --- The popup ---

TZelHelpForm::TZelHelpForm(QWidget *editor)
    : QWidget(editor, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_editor(editor)
{
    // The popup takes the keyboard focus itself, and keyPressEvent passes typed text on.
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held, or the cursor could not change over the resize grip.
    setMouseTracking(true);
    // paintEvent fills the whole client area, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    // Clicking the scroll bar must not take the keyboard focus from the popup.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] {
        // The highlight follows the rows the user scrolled to.
        const int top = TopIndex();
        // With 4 rows and a new top of 5, a highlight at 2 moves to 5 and one at 12 moves to 8.
        const int rows = std::max(1, VisibleRows());
        if (m_itemIndex < top)
            m_itemIndex = top;
        else if (m_itemIndex > top + rows - 1)
            m_itemIndex = std::min(top + rows - 1, VisibleCount() - 1);
        update();
    });
    const TZelRibbonStyleManager &style = ZelRibbonStyleManager();
    const QSize limit = popupLimit(this);
    resize(std::clamp(style.HelpFormDefaultWidth(), MinWidth, limit.width()),
           std::clamp(style.HelpFormDefaultHeight(), MinHeight, limit.height()));
}

TZelHelpForm::~TZelHelpForm()
{
    // The width is remembered for the next popup; the height is not.
    ZelRibbonStyleManager().SetHelpFormDefaultWidth(width());
}

void TZelHelpForm::BeginUpdate()
{
    // Batches nest. While the count is above zero, AddItem stores items without filtering again,
    // so each call needs its EndUpdate before the list shows the new items.
    ++m_updateCount;
}

void TZelHelpForm::EndUpdate()
{
    // A surplus EndUpdate leaves the count at zero and still refreshes.
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0)
        Refresh();
}

void TZelHelpForm::AddItem(const QString &value, const QString &text)
{
    // m_items owns the items and m_visible points at them. Each item is allocated separately, so
    // those pointers stay valid when the vector grows. The upper-case text is stored once, for
    // both the filter and IndexOf.
    auto item = std::make_unique<TZelHelpItem>();
    item->Value = value;
    item->Text = text;
    item->UpperText = text.toUpper();
    m_items.push_back(std::move(item));
    if (m_updateCount == 0)
        Refresh();
}

int TZelHelpForm::IndexOf(const QString &text) const
{
    // Compares whole texts without regard to case and searches from the end, so of several equal
    // texts the last added is found. The index counts all items, including those the filter hides.
    if (text.isEmpty())
        return -1;
    const QString upper = text.toUpper();
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (m_items[size_t(i)]->UpperText == upper)
            return i;
    return -1;
}

void TZelHelpForm::Clear()
{
    // The plain pointers go first, before the items they point at are freed.
    m_visible.clear();
    m_items.clear();
    m_itemIndex = 0;
    updateScrollBar();
    update();
}

const TZelHelpItem *TZelHelpForm::VisibleItem(int index) const
{
    // An index out of range, such as -1 or any index in an empty list, gives null; painting and
    // selecting rely on this.
    return m_visible.value(index);
}

QString TZelHelpForm::FilterText() const
{
    // The text is asked for anew at each call, so it follows the editing. With no callback the
    // filter is empty and every item matches.
    return OnGetFilterText ? ZelHelpNormalizeFilter(OnGetFilterText()) : QString();
}

void TZelHelpForm::Refresh()
{
    // Rebuilds the visible list in the order the items were added. The highlight keeps its index,
    // not its item, and is clamped to the new length, or to 0 when nothing matches.
    m_filterUpper = FilterText().toUpper();
    m_visible.clear();
    for (const auto &item : m_items)
        if (m_filterUpper.isEmpty() || item->UpperText.contains(m_filterUpper))
            m_visible.append(item.get());
    m_itemIndex = std::clamp(m_itemIndex, 0, std::max(0, VisibleCount() - 1));
    updateScrollBar();
    // A popup not yet shown is left alone, so it can be filled before Popup. A shown one
    // disappears as soon as no item matches.
    if (isVisible()) {
        update();
        if (m_visible.isEmpty())
            hide();
    }
}

int TZelHelpForm::TopIndex() const
{
    // A scroll bar counts as not visible while its popup is hidden, so a range above zero is also
    // taken as a sign that it is in use.
    return m_scroll->isVisible() || m_scroll->maximum() > 0 ? m_scroll->value() : 0;
}

int TZelHelpForm::VisibleRows() const
{
    // Counts whole rows, and gives 0 until Popup has set the row height. Callers that divide the
    // list into pages raise that to 1.
    return m_rowHeight > 0 ? (height() - 2 * BorderWidth) / m_rowHeight : 0;
}

void TZelHelpForm::updateScrollBar()
{
    const int rows = VisibleRows();
    // Changing the range can change the value, and the valueChanged handler would then move the
    // highlight. Here the highlight stays and the view follows it, in keepHighlightInView below.
    const QSignalBlocker block(m_scroll);
    if (rows > 0 && rows < VisibleCount()) {
        // With 20 items and 8 rows the range is 0 to 12; a top of 12 shows items 12 to 19.
        m_scroll->setRange(0, VisibleCount() - rows);
        m_scroll->setPageStep(rows);
        m_scroll->setSingleStep(1);
        m_scroll->show();
    } else {
        // An empty range also brings the value back to 0, so the list starts at its first row.
        m_scroll->setRange(0, 0);
        m_scroll->hide();
    }
    const int extent = m_scroll->sizeHint().width();
    // The bar ends above the lower right corner to leave room for the resize grip.
    m_scroll->setGeometry(width() - BorderWidth - extent, BorderWidth, extent,
                          std::max(0, height() - 2 * BorderWidth - GripSize - 3));
    keepHighlightInView();
}

void TZelHelpForm::scrollTo(int top)
{
    // Signals are blocked so that the handler for the user's scrolling does not move the
    // highlight. That handler also repaints, hence the update here. The scroll bar itself limits
    // top to its range.
    const QSignalBlocker block(m_scroll);
    m_scroll->setValue(top);
    update();
}

void TZelHelpForm::keepHighlightInView()
{
    // Scrolls no further than needed. With 4 rows and a top of 0, a highlight at 6 gives a top of
    // 3, so rows 3 to 6 are shown.
    const int rows = std::max(1, VisibleRows());
    const int top = TopIndex();
    if (m_itemIndex < top)
        scrollTo(m_itemIndex);
    else if (m_itemIndex > top + rows - 1)
        scrollTo(m_itemIndex - rows + 1);
}

QRect TZelHelpForm::clientRect() const
{
    return rect();
}

QRect TZelHelpForm::gripRect() const
{
    return {width() - GripSize, height() - GripSize, GripSize, GripSize};
}

int TZelHelpForm::cutHeight(int h) const
{
    // Cuts the height to whole rows plus both borders, with at least one row. With rows of 18 and
    // 100 pixels between the borders, 5 rows remain, which is 90 pixels. Before the row height is
    // known, h is returned unchanged.
    if (m_rowHeight <= 0)
        return h;
    const int rows = std::max(1, (h - 2 * BorderWidth) / m_rowHeight);
    return rows * m_rowHeight + 2 * BorderWidth;
}

int TZelHelpForm::rowAt(const QPoint &point) const
{
    // Gives an index into the visible items, or -1 above the first row and below the last item.
    if (m_rowHeight <= 0 || point.y() < BorderWidth)
        return -1;
    const int row = TopIndex() + (point.y() - BorderWidth) / m_rowHeight;
    return row < VisibleCount() ? row : -1;
}

void TZelHelpForm::Popup(const QPoint &at, const QFont &font)
{
    setFont(font);
    m_itemIndex = 0;
    // The row height has to be set before the height is cut and the scroll bar laid out, as both
    // count in rows.
    m_rowHeight = QFontMetrics(font).height() + 2;
    resize(width(), cutHeight(height()));
    scrollTo(0);
    // A hidden widget gets its resize event only when it is shown, so the scroll bar is brought up
    // to date here.
    updateScrollBar();
    move(at);
    show();
    raise();
    activateWindow();
    setFocus();
}

void TZelHelpForm::MoveDown()
{
    // Stops at the last item without wrapping round, and scrolls just far enough to show the
    // highlight as the bottom row.
    if (m_visible.isEmpty())
        return;
    m_itemIndex = std::min(VisibleCount() - 1, m_itemIndex + 1);
    const int rows = std::max(1, VisibleRows());
    if (m_itemIndex > TopIndex() + rows - 1)
        scrollTo(m_itemIndex - rows + 1);
    update();
}

void TZelHelpForm::MoveUp()
{
    // Stops at the first item. In an empty list the highlight becomes -1, for which VisibleItem
    // gives null; the next Refresh brings it back to 0.
    m_itemIndex -= 1;
    if (m_itemIndex < 0)
        m_itemIndex = m_visible.isEmpty() ? -1 : 0;
    if (m_itemIndex >= 0 && m_itemIndex < TopIndex())
        scrollTo(m_itemIndex);
    update();
}

void TZelHelpForm::SelectHighlighted()
{
    // With no item highlighted, nothing is selected but the popup still closes and the editor gets
    // the focus. An exception from OnSelectItem skips the rest and reaches the caller; the key and
    // double-click handlers catch it and hide the popup themselves.
    const TZelHelpItem *item = VisibleItem(m_itemIndex);
    const QPointer<QWidget> editor = m_editor;
    if (item && OnSelectItem)
        OnSelectItem(item->Value, item->Text);
    hide();
    if (editor)
        editor->setFocus();
}

bool TZelHelpForm::event(QEvent *e)
{
    // Leaving the popup for another window closes it, unless the focus went to its own editor.
    if (e->type() == QEvent::WindowDeactivate) {
        if (!m_editor || !m_editor->hasFocus())
            hide();
    } else if (e->type() == QEvent::WindowActivate && m_visible.isEmpty()) {
        // An empty popup has nothing to choose, so it hands the focus straight back.
        if (m_editor)
            m_editor->setFocus();
        hide();
    }
    return QWidget::event(e);
}

void TZelHelpForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    updateScrollBar();
}

void TZelHelpForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = ZelColorToQColor(Color);
    const QRect client = clientRect();
    painter.fillRect(client, background);
    const int textRight = (m_scroll->isVisible() ? m_scroll->x() : width() - BorderWidth);
    if (m_rowHeight > 0) {
        const int rows = VisibleRows();
        for (int row = 0; row < rows; ++row) {
            const int index = TopIndex() + row;
            const TZelHelpItem *item = VisibleItem(index);
            if (!item)
                break;
            const bool highlighted = index == m_itemIndex;
            QFont font = this->font();
            font.setBold(highlighted);
            const QColor textColor = highlighted ? QColor(Qt::white) : QColor(Qt::black);
            const QRect rowRect(BorderWidth, BorderWidth + row * m_rowHeight, textRight - BorderWidth, m_rowHeight);
            painter.fillRect(rowRect, highlighted ? QColor(121, 177, 234) : background);
            // Long texts are cut at the row's right edge instead of running under the scroll bar.
            painter.setClipRect(rowRect);
            const QPoint origin(rowRect.left() + TextInset, rowRect.top() + TextInset);
            const auto [start, length] = matchSpan(item->Text, m_filterUpper);
            // Returns the x position after the drawn text, so the parts before, inside and after
            // the match join up even though their fonts differ in width.
            auto draw = [&](const QString &text, const QFont &f, const QColor &color, int x) {
                painter.setFont(f);
                painter.setPen(color);
                const QFontMetrics metrics(f);
                painter.drawText(QPoint(x, origin.y() + metrics.ascent()), text);
                return x + metrics.horizontalAdvance(text);
            };
            if (start < 0) {
                draw(item->Text, font, textColor, origin.x());
            } else {
                QFont bold = font;
                // The highlighted row is bold throughout, so there the match stands out by its
                // color alone.
                bold.setBold(true);
                int x = draw(item->Text.left(start), font, textColor, origin.x());
                x = draw(item->Text.mid(start, length), bold, ZelColorToQColor(0x008080), x);
                draw(item->Text.mid(start + length), font, textColor, x);
            }
            painter.setClipping(false);
        }
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk to keep the right and bottom edges inside the popup.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    const QColor grip = ZelColorToQColor(0x808080);
    // Distances from the lower right corner: six dots of 2 x 2 pixels in rows of three, two and
    // one, forming the grip's triangle.
    static const int offsets[6][2] = {{3, 3}, {6, 3}, {9, 3}, {3, 6}, {6, 6}, {3, 9}};
    for (const auto &d : offsets)
        painter.fillRect(width() - d[0] - 1, height() - d[1] - 1, 2, 2, grip);
}

void TZelHelpForm::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // One row a press: a tap moves one, a held key moves on with the system's repeated
        // presses, after the system's repeat delay and at its rate.
        if (key == Qt::Key_Up)
            MoveUp();
        else
            MoveDown();
        return;
    }
    // The callbacks may throw, and an exception must not pass through Qt's event loop.
    try {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SelectHighlighted();
            return;
        }
        // Shift, the paging keys and others without text end here; the paging keys act in
        // keyReleaseEvent.
        const QString text = e->text();
        if (text.isEmpty())
            return;
        const QChar first = text.at(0);
        if (first.unicode() >= 0x20 && first.unicode() != 0x7F) {
            if (OnInputText)
                OnInputText(text);
        } else if (m_editor) {
            // Backspace and the other control keys edit the field itself.
            QKeyEvent copy(e->type(), key, e->modifiers(), text, e->isAutoRepeat(), ushort(e->count()));
            // sendEvent returns after the editor has handled the key, so the Refresh below already
            // filters by the edited text. It does not take ownership, so a local event is enough.
            QApplication::sendEvent(m_editor, &copy);
        }
        Refresh();
    } catch (const std::exception &error) {
        // The popup is gone and the editor has the focus before the error is reported.
        hide();
        if (m_editor)
            m_editor->setFocus();
        if (OnError)
            OnError(ZelExceptionMessage(error));
    }
}

void TZelHelpForm::keyReleaseEvent(QKeyEvent *e)
{
    // Releases produced by a held key are skipped, so paging happens once, when the key is really
    // let go.
    if (e->isAutoRepeat())
        return;
    const int rows = std::max(1, VisibleRows());
    const int last = VisibleCount() - 1;
    switch (e->key()) {
    case Qt::Key_PageUp:
        if (m_itemIndex >= 1) {
            // With 4 rows, a highlight at 10 moves to 6 and one at 3 moves to 0.
            m_itemIndex = std::max(0, m_itemIndex - rows);
            keepHighlightInView();
        }
        break;
    case Qt::Key_PageDown:
        if (m_itemIndex < last) {
            m_itemIndex = std::min(last, m_itemIndex + rows);
            keepHighlightInView();
        }
        break;
    case Qt::Key_Home:
        if (m_itemIndex >= 1) {
            m_itemIndex = 0;
            scrollTo(0);
        }
        break;
    case Qt::Key_End:
        if (last >= 0) {
            m_itemIndex = last;
            keepHighlightInView();
        }
        break;
    case Qt::Key_Escape:
        hide();
        if (m_editor)
            m_editor->setFocus();
        break;
    default:
        break;
    }
    update();
}

void TZelHelpForm::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && gripRect().contains(e->position().toPoint())) {
        m_resizing = true;
        // The pointer's distance from the lower right corner is kept, so the corner does not jump
        // to the pointer when the drag starts.
        m_resizeOffsetX = width() - e->position().toPoint().x();
        m_resizeOffsetY = height() - e->position().toPoint().y();
    }
}

void TZelHelpForm::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    setCursor(m_resizing || gripRect().contains(p) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    if (!m_resizing)
        return;
    const QSize limit = popupLimit(this);
    const int w = std::clamp(p.x() + m_resizeOffsetX, MinWidth, limit.width());
    int h = height();
    if (m_rowHeight > 0) {
        // The height snaps to the nearest whole row: with rows of 18, a wanted 100 gives (100 + 9)
        // / 18 = 6 rows, 108 pixels plus borders. A height outside the limits leaves the current
        // one unchanged, whereas the width is clamped.
        const int wanted = p.y() + m_resizeOffsetY - 2 * BorderWidth;
        const int rows = std::max(1, (wanted + m_rowHeight / 2) / m_rowHeight);
        const int rounded = rows * m_rowHeight + 2 * BorderWidth;
        if (rounded >= MinHeight && rounded <= limit.height())
            h = rounded;
    }
    resize(w, h);
}

void TZelHelpForm::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The release that ends a resize must not also move the highlight to the row under the
    // pointer. A plain click highlights a row, and a double click selects it.
    if (m_resizing) {
        m_resizing = false;
        return;
    }
    const int row = rowAt(e->position().toPoint());
    if (row >= 0) {
        m_itemIndex = row;
        update();
    }
}

void TZelHelpForm::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    try {
        SelectHighlighted();
    } catch (const std::exception &error) {
        hide();
        if (OnError)
            OnError(ZelExceptionMessage(error));
    }
}

void TZelHelpForm::wheelEvent(QWheelEvent *e)
{
    // Each wheel event moves the highlight by one row, whatever the size of its delta; the view
    // scrolls when the highlight leaves it.
    if (e->angleDelta().y() < 0)
        MoveDown();
    else
        MoveUp();
}

// --- The request handed to plug-ins ---

TZelDocHelpData::TZelDocHelpData(TZelDoc *doc, TZelHelpForm *form, int page, int part, int record,
                                 const QString &fieldName)
    : m_doc(doc), m_form(form), m_page(page), m_part(part), m_record(record), m_fieldName(fieldName)
{
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetDocument(IZelDoc **result) noexcept
{
    // These methods are noexcept, so an exception leaving one would end the program. Each
    // therefore runs its body through ZelDocGuard and returns the result code it gives.
    return ZelDocGuard([&] { *ZelCheckedOut(result) = m_doc ? ZelDocInterface(m_doc.data()) : nullptr; });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetFieldName(TZelVariant *result) noexcept
{
    return ZelDocGuard([&] { *ZelCheckedOut(result) = ZelVariantText(m_fieldName); });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetValue(TZelVariant *result) noexcept
{
    // Gives the current filter text with its runs of spaces reduced, or the empty text once the
    // popup or the document is gone.
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        *result = ZelVariantText(m_form && m_doc ? m_form->FilterText() : QString());
    });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetPage(TZelVariant *result) noexcept
{
    return ZelDocGuard([&] { *ZelCheckedOut(result) = ZelVariantInt32(m_page); });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetRecordIndex(TZelVariant *result) noexcept
{
    // Gives -1 outside part 1, where the position counts within one page's part and not within the
    // document's records. GetRecord gives the position in either case.
    return ZelDocGuard([&] { *ZelCheckedOut(result) = ZelVariantInt32(m_part == 1 ? m_record : -1); });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetRecord(TZelVariant *result) noexcept
{
    return ZelDocGuard([&] { *ZelCheckedOut(result) = ZelVariantInt32(m_record); });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetSectionName(TZelVariant *result) noexcept
{
    return ZelDocGuard([&] {
        ZelCheckedOut(result);
        const TZelVirtualRecord *record = nullptr;
        // The record is looked up at the time of the call: part 1 by its position in the document,
        // the others by page and position. If nothing is found there, the name is empty.
        if (m_doc) {
            if (m_part == 1) {
                record = m_doc->Records().value(m_record);
            } else if (const TZelVirtualPage *page = m_doc->PageAt(m_page)) {
                record = page->Parts[m_part == 0 ? 0 : 2].value(m_record);
            }
        }
        *result = ZelVariantText(record ? record->Section->Name() : QString());
    });
}

TZelResult ZEL_STDCALL TZelDocHelpData::GetPart(TZelVariant *result) noexcept
{
    return ZelDocGuard([&] { *ZelCheckedOut(result) = ZelVariantInt32(m_part); });
}

TZelResult ZEL_STDCALL TZelDocHelpData::IndexOf(const TZelVariant *text, TZelVariant *result) noexcept
{
    return ZelDocGuard([&] {
        const QString wanted = ZelArgText(text);
        ZelCheckedOut(result);
        *result = ZelVariantInt32(m_form ? m_form->IndexOf(wanted) : -1);
    });
}

TZelResult ZEL_STDCALL TZelDocHelpData::AddItem(const TZelVariant *value, const TZelVariant *text) noexcept
{
    // Once the popup is gone, the item is dropped without an error.
    return ZelDocGuard([&] {
        const QString v = ZelArgText(value);
        const QString t = ZelArgText(text);
        if (m_form)
            m_form->AddItem(v, t);
    });
}

// --- The control's value help ---

TZelDocFieldHelp *TZelDocFieldHelp::Of(TZelDoc *doc)
{
    // Keeps one helper for each document, found by its object name among the document's direct
    // children and created at the first request. The document is its parent and deletes it.
    if (!doc)
        return nullptr;
    QObject *found = doc->findChild<QObject *>(QLatin1String(kFieldHelpName), Qt::FindDirectChildrenOnly);
    // The name alone does not prove the type, so the found object is cast with a check.
    if (auto *help = dynamic_cast<TZelDocFieldHelp *>(found))
        return help;
    return new TZelDocFieldHelp(doc);
}

TZelDocFieldHelp::TZelDocFieldHelp(TZelDoc *doc) : QObject(doc), m_doc(doc)
{
    // Of finds the helper by this name; without it, each call would create another one and replace
    // the document's handlers.
    setObjectName(QLatin1String(kFieldHelpName));
    doc->OnValueHelp = [this](TZelDoc *, QWidget *editor) { Open(editor); };
    doc->OnCloseHelpForm = [this](TZelDoc *) { Close(); };
}

void TZelDocFieldHelp::Close()
{
    if (m_form)
        m_form->hide();
}

void TZelDocFieldHelp::Open(QWidget *editor)
{
    // The previous popup goes first, even if no new one follows, so there is at most one. Deleting
    // null does nothing.
    delete m_form.data();
    TZelVirtualField *field = m_doc->ActiveField;
    if (!editor || !field || !OnFieldHelpData)
        return;
    const TZelVirtualRecord *record = field->Record;
    const int mode = TZelDocCore::PartOf(record);
    const int part = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    const int page = m_doc->PageIndex(record->Page);
    // In part 1 the position is that of the head record among the document's records. In the other
    // parts it is the position within the page's part, or -1 for a record that is on no page.
    const int position = part == 1 ? m_doc->RecordIndex(TZelDocCore::HeadRecord(const_cast<TZelVirtualRecord *>(record)))
                         : record->Page ? int(record->Page->Parts[part].indexOf(record))
                                        : -1;

    auto *form = new TZelHelpForm(editor);
    m_form = form;
    // The callbacks hold a guarded pointer, so a popup that outlives the document gives an empty
    // filter and ignores input.
    const QPointer<TZelDoc> doc(m_doc);
    form->OnGetFilterText = [doc] { return doc ? doc->OnHelpFormGetFilterText() : QString(); };
    form->OnInputText = [doc](const QString &text) {
        if (doc)
            doc->OnHelpFormInputText(text);
    };
    form->OnSelectItem = [doc](const QString &value, const QString &text) {
        if (doc)
            doc->OnHelpFormSetValue(value, text);
    };
    form->OnError = [doc](const QString &message) {
        if (doc)
            doc->DoError(message);
    };

    {
        // This block ends before the items are counted. The batch is destroyed before data, the
        // reverse of their declaration, which closes the batches and filters the list.
        TZelInterfacePtr<IZelDocHelpData> data(
            new TZelDocHelpData(m_doc, form, page, part, position, field->BlankField->Name()));
        // The popup's batch and any batch the handler opened on the document are closed
        // even when the handler throws.
        struct TBatch
        {
            // Guarded pointers, since the handler may cause the popup or the document to be
            // destroyed while it runs.
            QPointer<TZelHelpForm> Form;
            QPointer<TZelDoc> Doc;
            ~TBatch()
            {
                ZelDocCloseLeftoverBatches(ZelDocInterface(Doc));
                try {
                    if (Form)
                        Form->EndUpdate();
                } catch (...) {
                    // The list stays as it was; the handler's own error, if any, is the one to report.
                }
            }
        } batch{form, m_doc};
        // Inside the batch the handler's items are filtered once at the end, not after each
        // AddItem.
        form->BeginUpdate();
        OnFieldHelpData(m_doc, data.get());
    }

    // The popup is a child of the editor, so it is gone if the handler made the editor close.
    if (!m_form)
        return;
    // Counts the items that match the field's current text, so a filled list can still give no
    // popup.
    if (m_form->VisibleCount() == 0) {
        delete m_form.data();
        return;
    }
    // The popup is a window of its own and needs screen coordinates: the editor's lower left
    // corner.
    const QPoint at = editor->mapToGlobal(QPoint(0, editor->height()));
    m_form->Popup(at, m_doc->MeasureFont(field));
}
