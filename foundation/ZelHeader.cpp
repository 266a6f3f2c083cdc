/*
 * Keeps a list of header columns, draws them side by side from a horizontal offset, and lets the
 * user drag column edges or the header's bottom edge. A changed column tells the collection's
 * Update, which repaints the owner and calls OnItemChanged; the header hooks that to UpdateLayout,
 * which fires OnChange and repaints. Collection and header each have an update counter of their
 * own that holds these notices back while it is above zero. A drag lives in m_mouseState and
 * m_dragColumn from the press until EndDrag.
 */
#include "foundation/ZelHeader.h"

#include "foundation/ZelClasses.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelException.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include <optional>

// ---------------------------------------------------------------------------------------------
// Column items

TZelHeaderColumnItem::TZelHeaderColumnItem(TZelHeaderColumns *collection) : m_collection(collection)
{
    // The font is copied once, at creation; a later change of the header's font does not pass
    // through here.
    if (collection && collection->Owner())
        m_font = collection->Owner()->font();
}

int TZelHeaderColumnItem::Index() const { return m_collection ? m_collection->IndexOfColumn(this) : -1; }

void TZelHeaderColumnItem::Changed()
{
    if (m_collection)
        m_collection->Update(this);
}

void TZelHeaderColumnItem::SetAlignment(TZelAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Changed();
}

void TZelHeaderColumnItem::SetFont(const QFont &value)
{
    if (m_font == value)
        return;
    m_font = value;
    Changed();
}

void TZelHeaderColumnItem::SetLayout(TZelLayout value)
{
    if (m_layout == value)
        return;
    m_layout = value;
    Changed();
}

void TZelHeaderColumnItem::SetLines(const QStringList &value)
{
    if (m_lines == value)
        return;
    m_lines = value;
    Changed();
}

// Names are stored trimmed and must be unique in the collection without regard to case: with a
// column "Price" present, " PRICE " on another one raises. The check runs before the assignment,
// so a refused name leaves the old one in place. A blank name is ignored. The column itself is
// skipped in the check, so it can change the case of its own name.
void TZelHeaderColumnItem::SetName(const QString &value)
{
    if (value == m_name)
        return;
    QString name = value.trimmed();
    if (name.isEmpty())
        return;
    if (m_collection) {
        for (int i = 0; i < m_collection->Count(); ++i) {
            TZelHeaderColumnItem *other = m_collection->GetItem(i);
            if (other != this && other->m_name.toUpper() == name.toUpper())
                throw TZelException(QStringLiteral("Invalid column name!"));
        }
    }
    m_name = name;
    Changed();
}

void TZelHeaderColumnItem::SetTag(int value)
{
    if (m_tag == value)
        return;
    m_tag = value;
    Changed();
}

void TZelHeaderColumnItem::SetTextAlignment(TZelAlignment value)
{
    if (m_textAlignment == value)
        return;
    m_textAlignment = value;
    Changed();
}

void TZelHeaderColumnItem::SetTextLayout(TZelLayout value)
{
    if (m_textLayout == value)
        return;
    m_textLayout = value;
    Changed();
}

void TZelHeaderColumnItem::SetVisible(bool value)
{
    if (m_visible == value)
        return;
    m_visible = value;
    Changed();
}

void TZelHeaderColumnItem::SetWidth(int value)
{
    // Widths of 4 and less are ignored, not clamped, so a column dragged too narrow keeps its last
    // accepted width.
    if (value <= 4 || m_width == value)
        return;
    m_width = value;
    Changed();
}

void TZelHeaderColumnItem::Assign(const TZelHeaderColumnItem &source)
{
    // The fields are written directly, past the setters, so the end of this scope is what sends
    // the one notice for all of them. Without a collection there is nobody to tell. The name is
    // not copied, as it has to stay unique within a collection.
    std::optional<TZelBatchScope<TZelHeaderColumns>> batch;
    if (m_collection)
        batch.emplace(*m_collection);
    m_alignment = source.m_alignment;
    m_font = source.m_font;
    m_layout = source.m_layout;
    m_lines = source.m_lines;
    m_tag = source.m_tag;
    m_textAlignment = source.m_textAlignment;
    m_textLayout = source.m_textLayout;
    m_width = source.m_width;
}

// ---------------------------------------------------------------------------------------------
// The collection

TZelHeaderColumns::TZelHeaderColumns(TZelHeader *owner) : m_owner(owner) {}

TZelHeaderColumns::~TZelHeaderColumns() = default;

TZelHeaderColumnItem *TZelHeaderColumns::Add()
{
    auto item = std::make_unique<TZelHeaderColumnItem>(this);
    // The counter goes up with each column and does not go back on a deletion, so ids are not
    // handed out twice. The default name is built from the id, not from the position.
    item->m_id = m_nextId++;
    item->m_name = QStringLiteral("Column%1").arg(item->m_id);
    m_items.push_back(std::move(item));
    Update(nullptr);
    // The list holds its items by owning pointer, so this address stays valid when the list grows,
    // until the column is deleted.
    return m_items.back().get();
}

TZelHeaderColumnItem *TZelHeaderColumns::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

void TZelHeaderColumns::Delete(int index)
{
    TZelHeaderColumnItem *item = GetItem(index);
    if (!item)
        return;
    // Both hooks run while the column still exists, so they can read it; after the erase below the
    // pointer is dead.
    if (OnObserveDeleting)
        OnObserveDeleting(item);
    if (OnItemDeleting)
        OnItemDeleting(item);
    // A drag in progress would otherwise keep a pointer to the deleted column, which the next
    // mouse move would use.
    if (m_owner && m_owner->m_dragColumn == item)
        m_owner->EndDrag();
    m_items.erase(m_items.begin() + index);
    Update(nullptr);
}

// Columns go one by one through Delete so that the hooks run for each of them. Taking the last one
// first means no remaining column changes its index.
void TZelHeaderColumns::Clear()
{
    TZelBatchScope batch(*this);
    while (Count() > 0)
        Delete(Count() - 1);
}

void TZelHeaderColumns::BeginUpdate() { ++m_updateCount; }

void TZelHeaderColumns::EndUpdate()
{
    // The count stops at zero, so an extra EndUpdate cannot make it negative and upset the next
    // pair. With nested calls only the outermost one sends the notice.
    m_updateCount = std::max(0, m_updateCount - 1);
    if (m_updateCount == 0)
        Update(nullptr);
}

void TZelHeaderColumns::SetColumns(const std::vector<TZelColumnsArrayItem> &columns)
{
    // A refused name raises in the middle: the scope still ends the update.
    TZelBatchScope batch(*this);
    Clear();
    for (const TZelColumnsArrayItem &record : columns) {
        TZelHeaderColumnItem *item = Add();
        QString caption = record.Caption;
        // Both kinds of line break become one, so "Date\r\nTime" gives the two lines "Date" and
        // "Time" without a stray carriage return.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        item->SetLines(caption.split('\n'));
        // A blank name leaves the one Add gave the column, and a width of 4 or less leaves its
        // initial width.
        item->SetName(record.Name);
        item->SetWidth(record.Width);
        item->SetTag(record.Tag);
        item->SetAlignment(TZelAlignment::Center);
        item->SetLayout(TZelLayout::Center);
    }
}

// Compares as SetName does, trimmed and without regard to case, so "price " finds "Price".
TZelHeaderColumnItem *TZelHeaderColumns::FindByName(const QString &name) const
{
    QString wanted = name.trimmed().toUpper();
    if (wanted.isEmpty())
        return nullptr;
    for (const auto &item : m_items)
        if (item->Name().toUpper() == wanted)
            return item.get();
    return nullptr;
}

// A negative tag is never looked up. Where several columns share a tag, the first in list order is
// returned.
TZelHeaderColumnItem *TZelHeaderColumns::FindByTag(int tag) const
{
    if (tag < 0)
        return nullptr;
    for (const auto &item : m_items)
        if (item->Tag() == tag)
            return item.get();
    return nullptr;
}

TZelHeaderColumnItem *TZelHeaderColumns::FirstVisible() const
{
    for (const auto &item : m_items)
        if (item->Visible())
            return item.get();
    return nullptr;
}

int TZelHeaderColumns::IndexOfColumn(const TZelHeaderColumnItem *column) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == column)
            return int(i);
    return -1;
}

void TZelHeaderColumns::Assign(const TZelHeaderColumns &source)
{
    // Clear would empty the source before it is read if both were the same collection.
    if (&source == this)
        return;
    TZelBatchScope batch(*this);
    Clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
}

// A null item means the list as a whole may have changed: columns added or deleted, or a batch
// ended. Handlers must not expect a column each time.
void TZelHeaderColumns::Update(TZelHeaderColumnItem *item)
{
    if (m_updateCount > 0)
        return;
    if (m_owner)
        m_owner->update();
    if (OnItemChanged)
        OnItemChanged(item);
}

// ---------------------------------------------------------------------------------------------
// The header control

TZelHeader::TZelHeader(QWidget *parent) : QWidget(parent), m_columns(std::make_unique<TZelHeaderColumns>(this))
{
    resize(150, 25);
    // Moves must arrive with no button held too, because mouseMoveEvent sets the cursor shape that
    // mousePressEvent later decides by.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The hook holds a single handler, so assigning another one from outside would cut the header
    // off from changes to its columns.
    m_columns->OnItemChanged = [this](TZelHeaderColumnItem *) { UpdateLayout(); };
}

TZelHeader::~TZelHeader()
{
    // The count is never taken back, so UpdateLayout stays silent and OnChange no longer fires
    // while the header is torn down.
    BeginUpdate();
    m_columns->OnItemChanged = nullptr;
    m_columns->OnObserveDeleting = nullptr;
}

void TZelHeader::SetColumns(const TZelHeaderColumns &columns)
{
    m_columns->Assign(columns);
    UpdateLayout();
}

// The offset is the x of the first visible column's left edge; a negative value scrolls the
// columns to the left.
void TZelHeader::SetOffset(int x)
{
    if (m_offset == x)
        return;
    m_offset = x;
    UpdateLayout();
}

int TZelHeader::GetTotalWidth() const
{
    int total = 0;
    for (int i = 0; i < m_columns->Count(); ++i)
        if (m_columns->GetItem(i)->Visible())
            total += m_columns->GetItem(i)->Width();
    return total;
}

// Each column owns its left edge but not its right one. With offset -20 and widths 50 and 30, the
// first covers -20 to 29 and the second 30 to 59, so x = 30 gives the second. Hidden columns take
// no space.
TZelHeaderColumnItem *TZelHeader::ColumnAt(int x, int y) const
{
    if (y < 0 || y >= height())
        return nullptr;
    int left = m_offset;
    for (int i = 0; i < m_columns->Count(); ++i) {
        TZelHeaderColumnItem *column = m_columns->GetItem(i);
        if (!column->Visible())
            continue;
        if (x >= left && x < left + column->Width())
            return column;
        left += column->Width();
    }
    return nullptr;
}

// Walks the columns as ColumnAt and paintEvent do, so the three must agree on offset and hidden
// columns. A hidden column, or one from another collection, gives a default rectangle.
TZelRect TZelHeader::GetColumnRect(const TZelHeaderColumnItem *column) const
{
    int left = m_offset;
    for (int i = 0; i < m_columns->Count(); ++i) {
        TZelHeaderColumnItem *item = m_columns->GetItem(i);
        if (!item->Visible())
            continue;
        if (item == column)
            return {left, 0, left + item->Width(), height()};
        left += item->Width();
    }
    return {};
}

void TZelHeader::BeginUpdate() { ++m_updateCount; }

void TZelHeader::EndUpdate()
{
    m_updateCount = std::max(0, m_updateCount - 1);
    if (m_updateCount == 0)
        UpdateLayout();
}

void TZelHeader::UpdateLayout()
{
    if (m_updateCount > 0)
        return;
    if (OnChange)
        OnChange(this);
    update();
}

void TZelHeader::Assign(const TZelHeader &source)
{
    if (&source == this)
        return;
    // The copy ends a batch of the collection and the resize can trigger resizeEvent, and both
    // lead to UpdateLayout. The header's own count holds them back until the options are set as
    // well.
    TZelBatchScope batch(*this);
    m_columns->Assign(*source.m_columns);
    resize(width(), source.height());
    m_options = source.m_options;
}

void TZelHeader::paintEvent(QPaintEvent *)
{
    // Nothing is drawn in the middle of a batch; the UpdateLayout at its end asks for the repaint.
    if (m_updateCount > 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ZelColorToQColor(clScrollBar));
    auto drawSection = [&](const TZelRect &r) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = r.ToQRect();
        option.state |= QStyle::State_Raised | QStyle::State_Enabled;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    };
    int x = m_offset;
    for (int i = 0; i < m_columns->Count(); ++i) {
        TZelHeaderColumnItem *column = m_columns->GetItem(i);
        if (!column->Visible())
            continue;
        TZelRect r{x, 0, x + column->Width(), height()};
        drawSection(r);
        // Text stays one pixel inside the section on each side, so it does not cover the drawn
        // border.
        TZelRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        QString caption = column->Lines().join(QStringLiteral("\r\n"));
        if (inner.Height() > 0 && !caption.isEmpty()) {
            painter.save();
            painter.setClipRect(inner.ToQRect());
            painter.setFont(column->Font());
            QFontMetrics metrics(column->Font());
            int lineHeight = metrics.height();
            auto drawLine = [&](const QString &text, QPoint pos) {
                // Text that would start right at the edge gets a gap of two pixels. drawText takes
                // the baseline, so the ascent is added to the line's top.
                if (pos.x() == 0)
                    pos.setX(2);
                painter.drawText(inner.Left + pos.x(), inner.Top + pos.y() + metrics.ascent(), text);
            };
            if (m_options & hoMultiline) {
                QStringList lines = column->Lines();
                // The widest line has to be known before the first is placed, as each position is
                // worked out from it.
                int widest = 0;
                for (QString &line : lines) {
                    if (line.endsWith(QStringLiteral("\r\n")))
                        line.chop(2);
                    widest = std::max(widest, metrics.horizontalAdvance(line));
                }
                for (int l = 0; l < lines.size(); ++l)
                    drawLine(lines[l], CalcTextLinePos(inner.Width(), inner.Height(), metrics.horizontalAdvance(lines[l]),
                                                  lineHeight, widest, l, int(lines.size()), column->Alignment(),
                                                  column->Layout(), 0));
            } else {
                int w = metrics.horizontalAdvance(caption);
                QPoint pos = CalcTextLinePos(inner.Width(), inner.Height(), w, lineHeight, w, 0, 1, column->Alignment(),
                                        column->Layout(), 0);
                // A centred caption too wide for its column would lose its beginning on the left.
                // Moved to 0, which drawLine turns into 2, it is cut on the right only.
                if (column->Alignment() == TZelAlignment::Center && pos.x() < 0)
                    pos.setX(0);
                drawLine(caption, pos);
            }
            painter.restore();
        }
        x += column->Width();
    }
    if ((m_options & hoFullWidth) && x < width())
        drawSection({x, 0, width(), height()});
}

// During a drag only the size changes and the method returns early; otherwise it picks the cursor
// shape, which also tells mousePressEvent what a press would start.
void TZelHeader::mouseMoveEvent(QMouseEvent *event)
{
    int x = int(event->position().x());
    int y = int(event->position().y());
    if (m_mouseState & msSizingColumn) {
        setCursor(Qt::SplitHCursor);
        if (m_dragColumn) {
            // The new width is the distance from the column's left edge to the mouse: left edge
            // 100 and x = 160 give 60. At x = 103 the width would be 3, which SetWidth ignores.
            m_dragColumn->SetWidth(x - GetColumnRect(m_dragColumn).Left);
            UpdateLayout();
        }
        return;
    }
    if (m_mouseState & msSizingHeight) {
        setCursor(Qt::SplitVCursor);
        if (y >= 2) {
            resize(width(), y);
            UpdateLayout();
        }
        return;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    TZelHeaderColumnItem *column = ColumnAt(x, y);
    if (column) {
        TZelRect r = GetColumnRect(column);
        // The grip is the last three pixels inside the column: for one from 0 to 100, x from 97 to
        // 99.
        if (r.Right - 3 <= x && x < r.Right)
            shape = Qt::SplitHCursor;
    }
    // The header's own right edge is a grip as well, even where a column reaches past it and is
    // cut off.
    if (x >= width() - 3 && x < width())
        shape = Qt::SplitHCursor;
    if (shape == Qt::ArrowCursor && (m_options & hoVariableHeight)) {
        bool nearBottom = height() - 4 <= y && y < height();
        if (QWidget *owner = parentWidget()) {
            // Converts y to the parent's coordinates, so the last four pixels of the parent also
            // count as the bottom edge when the header reaches down to them.
            int ownerY = y + this->y();
            if (owner->height() - 4 <= ownerY && ownerY < owner->height())
                nearBottom = true;
        }
        if (nearBottom)
            shape = Qt::SplitVCursor;
    }
    setCursor(shape);
}

void TZelHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int x = int(event->position().x());
    int y = int(event->position().y());
    if (cursor().shape() == Qt::SplitHCursor && !(m_mouseState & msSizingColumn)) {
        // Qt holds the mouse for the pressed widget until the release.
        m_mouseState |= msSizingColumn;
        // Can be null when the press is at the header's right edge beyond the last column. The
        // drag then runs until the release without changing a width.
        m_dragColumn = ColumnAt(x, y);
    } else if (cursor().shape() == Qt::SplitVCursor && !(m_mouseState & msSizingHeight)) {
        m_mouseState |= msSizingHeight;
    }
}

void TZelHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        EndDrag();
}

// Only resets the two drag fields, so it does no harm when a release and the loss of the mouse
// both call it, or when no drag is running.
void TZelHeader::EndDrag()
{
    m_mouseState = 0;
    m_dragColumn = nullptr;
}

void TZelHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
}

bool TZelHeader::event(QEvent *event)
{
    // Losing the mouse ends a drag as the button's release does.
    if (event->type() == QEvent::UngrabMouse)
        EndDrag();
    return QWidget::event(event);
}
