// TZelDocCore: units, rectangles, pagination and the fitting of sketches.
#include "document/ZelDocCore.h"

#include "document/ZelDisplayInfo.h"
#include "document/ZelDocHistory.h"
#include "foundation/ZelMath.h"

#include <algorithm>
#include <deque>

// Null is a valid value and puts the control back on its own scale, see ScaleInForce. Layout must
// be redone in every case, because the new scale may differ in zoom and resolution.
void TZelDocCore::SetScale(TZelScale *value)
{
    if (value == m_scale)
        return;
    // The old scale has to be let go before the new one is stored. Otherwise its later zoom
    // changes would still trigger updates here, and its end would drop the new scale.
    for (const QMetaObject::Connection &c : std::as_const(m_scaleConnections))
        QObject::disconnect(c);
    m_scaleConnections.clear();
    m_scale = value;
    if (m_scale) {
        m_scaleConnections << QObject::connect(m_scale, &TZelCustomScale::ScaleChanged, m_scaleWatch.get(), [this] {
            // A changed zoom asks for no new pagination: page breaks are worked out from unscaled
            // heights, so only sizes in pixels and the editor are affected.
            m_pending |= upHeight | upWidth | upEditorZoom;
            ApplyPendingUpdates();
        });
        // Once the scale announces its end, the pointer is dropped, so that ScaleInForce cannot
        // hand out a reference to a freed object.
        m_scaleConnections << QObject::connect(m_scale, &TZelCustomScale::ScaleFreeing, m_scaleWatch.get(),
                                               [this] { SetScale(nullptr); });
    }
    m_pending |= upRepaginate | upHeight | upWidth | upEditorZoom;
    ApplyPendingUpdates();
}

const TZelCustomScale &TZelDocCore::ScaleInForce() const
{
    // The shared scale carries the zoom of the screen. While upPrinting is set, all conversions
    // here go through the control's own scale instead, without the shared one being detached.
    if (m_scale && !(m_pending & upPrinting))
        return *m_scale;
    return *m_ownScale;
}

// The gap is in pixels and does not follow the zoom. Inside an update batch only the flags are
// set, and the work waits for the batch to end.
void TZelDocCore::SetSpace(int value)
{
    if (value == m_space)
        return;
    m_space = value;
    m_pending |= upHeight | upWidth;
    if (m_updateCount == 0)
        ApplyPendingUpdates();
}

// Each value is converted on its own, so converted parts need not add up to the converted sum.
// With a factor of 0.4, five heights of 3 give 1 pixel each, 5 in all, while 15 converted at once
// gives 6.
int TZelDocCore::ToPixels(int value) const
{
    return ZelBoundPixels(value * ScaleInForce().MmFactor(2));
}

int TZelDocCore::LineWidthToPixels(int value) const
{
    const int pixels = ZelBoundPixels(value * ScaleInForce().PtFactor(2));
    // A line that has a width must not vanish at a small zoom, so it gets at least one pixel; a
    // width of 0 stays 0.
    return value > 0 ? std::max(1, pixels) : pixels;
}

// Sketch coordinates are pixels at zoom 100: 50 becomes 100 at zoom 200.
int TZelDocCore::SketchToPixels(int value) const
{
    const int zoom = ScaleInForce().Value();
    return ZelBoundPixels(zoom == 100 ? double(value) : double(value) * zoom / 100.0);
}

// The way back is exact only up to whole pixels. At zoom 50 a sketch value of 15 is 7.5 pixels, so
// it cannot come back as 15; convert back only what really changed.
int TZelDocCore::PixelsToSketch(int value) const
{
    const int zoom = ScaleInForce().Value();
    return ZelBoundPixels(zoom == 100 ? double(value) : double(value) * 100.0 / zoom);
}

int TZelDocCore::ScaledFontSize(int size) const
{
    if (m_scale && !(m_pending & upPrinting)) {
        const int zoom = m_scale->Value();
        // The fraction is cut off, not rounded: size 9 at zoom 125 is 11.25 and gives 11.
        return zoom == 100 ? size : int(double(size) * zoom / 100.0);
    }
    // Without the shared scale the size follows the ratio of the two resolutions: size 10 at 600
    // against a screen of 96 gives 62. The lower bound of 1 keeps the division valid.
    const int screen = std::max(1, ZelDisplayInfo().ScreenPixelsPerInch());
    return int(double(size) * m_ownScale->Resolution() / screen);
}

int TZelDocCore::PageWidthPixels() const
{
    return ToPixels(m_blank->Width());
}

int TZelDocCore::PageHeightPixels() const
{
    return ToPixels(m_blank->Height());
}

int TZelDocCore::DocumentWidth() const
{
    return ZelBoundPixels(qint64(PageWidthPixels()) + 2 * qint64(m_space));
}

int TZelDocCore::DocumentHeight() const
{
    // There is one gap more than there are pages. Three pages of 1000 pixels with a gap of 10 give
    // 3 * 1010 + 10 = 3040.
    qint64 height = (qint64(PageHeightPixels()) + m_space) * m_pages.size() + m_space;
    // An open editor may reach below the last page; the document then grows with it, so that its
    // end can be scrolled into view.
    if (EditorOpen()) {
        const int bottom = EditorBottom();
        if (bottom > height)
            height = qint64(bottom) + m_space;
    }
    return ZelBoundPixels(height);
}

namespace {

TZelRect clamped(int left, int top, int right, int bottom)
{
    // Insets larger than the rectangle collapse it to zero size at its left or top edge instead of
    // turning it inside out.
    return {left, top, std::max(left, right), std::max(top, bottom)};
}

bool contains(const TZelRect &outer, const TZelRect &inner)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right
           && inner.Bottom <= outer.Bottom;
}

} // namespace

// The result is in view coordinates, with scrolling and centring already applied, and everything
// placed on the page builds on it. An index outside the list gives an empty rectangle.
TZelRect TZelDocCore::PageRect(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return {};
    const int documentWidth = DocumentWidth();
    int offsetX = 0;
    int offsetY = 0;
    if (HasParentView()) {
        // A scroll position counts only in a direction where the content is larger than the view.
        if (m_horizontalExtent > ClientWidth())
            offsetX = -ScrollPositionX();
        if (m_verticalExtent > ClientHeight())
            offsetY = -ScrollPositionY();
    }
    qint64 left = qint64(m_space) + offsetX;
    // A document narrower than the view is centred: with a view of 1000, a document of 800 and a
    // gap of 10, the page starts at 10 + 100 = 110.
    if (documentWidth < ClientWidth())
        left += (qint64(ClientWidth()) - documentWidth) / 2;
    const qint64 top = qint64(offsetY) + m_space + pageIndex * (qint64(PageHeightPixels()) + m_space);
    return clamped(ZelBoundPixels(left), ZelBoundPixels(top), ZelBoundPixels(left + PageWidthPixels()),
                   ZelBoundPixels(top + PageHeightPixels()));
}

TZelRect TZelDocCore::ContentRect(const TZelRect &page) const
{
    const TZelPadding &p = m_blank->Padding();
    return clamped(ZelBoundPixels(qint64(page.Left) + ToPixels(p.Left())),
                   ZelBoundPixels(qint64(page.Top) + ToPixels(p.Top())),
                   ZelBoundPixels(qint64(page.Right) - ToPixels(p.Right())),
                   ZelBoundPixels(qint64(page.Bottom) - ToPixels(p.Bottom())));
}

// Part 0 is the header, 1 the body and anything else the footer; the numbers match the indexes of
// Parts in a page.
TZelRect TZelDocCore::PartRect(int pageIndex, int part, const TZelRect &content) const
{
    const TZelSections &sections = m_blank->Sections();
    const TZelSectionItem *header = sections.FindByMode(pageIndex == 0 ? smDocHeader : smPageHeader);
    // The first page may have a footer of its own; without one it shares the footer of the later
    // pages.
    const TZelSectionItem *footer = pageIndex == 0 ? sections.FindByMode(smPageFooterFirst) : nullptr;
    if (!footer)
        footer = sections.FindByMode(smPageFooter);
    const int headerFixed = header ? header->FixedHeight() : 0;
    const double factor = ScaleInForce().MmFactor(2);

    const qint64 bodyTop = ZelBoundPixels(qint64(content.Top) + ToPixels(headerFixed));
    const qint64 bodyHeight =
        footer ? ZelBoundPixels((qint64(m_blank->Height()) - footer->Height() - headerFixed) * factor) : 0;
    const qint64 bodyBottom = footer ? ZelBoundPixels(bodyTop + bodyHeight) : content.Bottom;
    TZelRect rect{content.Left, 0, content.Right, 0};
    switch (part) {
    case 0:
        rect.Top = content.Top;
        rect.Bottom = ZelBoundPixels(qint64(rect.Top) + (header ? ToPixels(header->Height()) : 0));
        break;
    case 1:
        rect.Top = int(bodyTop);
        rect.Bottom = int(bodyBottom);
        break;
    default:
        rect.Top = int(bodyBottom);
        rect.Bottom = ZelBoundPixels(qint64(rect.Top) + (footer ? ToPixels(footer->Height()) : 0));
        break;
    }
    return rect;
}

// The position is not stored but found by adding up the records before this one in its part. A
// record that has no page, or is not in its page's list, gives an empty rectangle, which FitSketch
// relies on.
TZelRect TZelDocCore::RecordRect(const TZelVirtualRecord *record) const
{
    if (!record || !record->Page)
        return {};
    const int pageIndex = PageIndex(record->Page);
    if (pageIndex < 0)
        return {};
    const TZelRect content = ContentRect(PageRect(pageIndex));
    const int part = PartOf(record);
    const TZelRect partRect = PartRect(pageIndex, part, content);
    qint64 top = partRect.Top;
    for (const TZelVirtualRecord *r : record->Page->Parts[part]) {
        // Heights are converted one by one before they are added, so each record starts exactly
        // where the one above ends, with no gap or overlap from rounding.
        const int height = ToPixels(r->Height);
        if (r == record)
            return {partRect.Left, ZelBoundPixels(top), partRect.Right, ZelBoundPixels(top + height)};
        top += height;
    }
    return {};
}

// The horizontal place comes from the blank's field, the vertical one from the virtual field,
// whose top and height can differ from record to record.
TZelRect TZelDocCore::FieldRect(const TZelVirtualField *field, const TZelRect &recordRect) const
{
    const int left = ZelBoundPixels(qint64(recordRect.Left) + ToPixels(field->BlankField->AbsoluteLeft()));
    const int top = ZelBoundPixels(qint64(recordRect.Top) + ToPixels(field->Top));
    return {left, top, ZelBoundPixels(qint64(left) + ToPixels(field->BlankField->Width())),
            ZelBoundPixels(qint64(top) + ToPixels(field->Height))};
}

TZelRect TZelDocCore::InsetMargin(const TZelVirtualField *field, const TZelRect &rect) const
{
    const TZelMargin &m = field->BlankField->Margin();
    // Margins are converted like line widths, so a margin above 0 always takes at least one pixel,
    // whereas a small padding may come to nothing.
    return clamped(rect.Left + LineWidthToPixels(m.Left()), rect.Top + LineWidthToPixels(m.Top()),
                   rect.Right - LineWidthToPixels(m.Right()), rect.Bottom - LineWidthToPixels(m.Bottom()));
}

TZelRect TZelDocCore::InsetPadding(const TZelVirtualField *field, const TZelRect &rect) const
{
    const TZelPadding &p = field->BlankField->Padding();
    return clamped(rect.Left + ToPixels(p.Left()), rect.Top + ToPixels(p.Top()), rect.Right - ToPixels(p.Right()),
                   rect.Bottom - ToPixels(p.Bottom()));
}

// These are stored units relative to the record, free of zoom and scrolling, which makes them fit
// for comparing and for the history.
TZelRect TZelDocCore::SketchBounds(const TZelVirtualSketch *sketch)
{
    return {sketch->Left, sketch->Top, ZelBoundPixels(qint64(sketch->Left) + sketch->Width),
            ZelBoundPixels(qint64(sketch->Top) + sketch->Height)};
}

TZelRect TZelDocCore::SketchRect(const TZelVirtualSketch *sketch) const
{
    const TZelRect record = RecordRect(sketch->Record);
    const int left = ZelBoundPixels(qint64(record.Left) + SketchToPixels(sketch->Left));
    const int top = ZelBoundPixels(qint64(record.Top) + SketchToPixels(sketch->Top));
    return {left, top, ZelBoundPixels(qint64(left) + SketchToPixels(sketch->Width)),
            ZelBoundPixels(qint64(top) + SketchToPixels(sketch->Height))};
}

TZelVirtualPage *TZelDocCore::NextPage(const TZelVirtualPage *page) const
{
    const int index = PageIndex(page);
    // Past the last page the list's value() returns null, so a caller can walk forward until null.
    return index < 0 ? nullptr : m_pages.value(index + 1);
}

TZelVirtualPage *TZelDocCore::PreviousPage(const TZelVirtualPage *page) const
{
    const int index = PageIndex(page);
    return index <= 0 ? nullptr : m_pages.value(index - 1);
}

TZelVirtualPage *TZelDocCore::PageAt(int index) const
{
    return m_pages.value(index);
}

TZelVirtualRecord *TZelDocCore::PartRecordAt(const TZelVirtualPage *page, int part, int index) const
{
    if (!page || part < 0 || part > 2)
        return nullptr;
    return page->Parts[part].value(index);
}

void TZelDocCore::UpdateScrollRanges()
{
    ScrollExtentsChanged();
}

void TZelDocCore::markDirty(const TZelVirtualPage *page, const TZelVirtualRecord *record)
{
    // Every change is counted, but only a change in the body widens the dirty range, as headers
    // and footers take no part in pagination.
    ++m_changeCount;
    if (!page || (record && !IsBodyRecord(record)))
        return;
    const int index = PageIndex(page);
    if (index < 0)
        return;
    m_dirtyLastPage = std::max(m_dirtyLastPage, index);
    // A first page of -1 means that nothing is dirty yet and must not win the minimum. Changes on
    // page 4 and then on page 2 leave the range 2 to 4.
    m_dirtyFirstPage = m_dirtyFirstPage < 0 ? index : std::min(m_dirtyFirstPage, index);
}

// The run starts one page before the first page that changed: a record that went away, or
// one put in front of a page, may let the next record move up into the page before.
void TZelDocCore::Repaginate(TZelVirtualPage *startPage)
{
    // Null and a page no longer in the list both start at the first page.
    int start = startPage ? std::max(0, PageIndex(startPage)) : 0;
    // The page asked for is always laid out again, whatever changed on it.
    m_dirtyLastPage = std::max(m_dirtyLastPage, start);
    if (m_dirtyFirstPage >= 0)
        start = std::min(start, m_dirtyFirstPage);
    repaginateFrom(std::max(0, start - 1));
}

// Every page takes its available height from its own role (the first page, or any later page),
// so a run may stop as soon as an untouched page would start with the record it starts with
// already: the pages after it cannot change. startIndex -1 runs over the whole document
// without stopping early.
void TZelDocCore::repaginateFrom(int startIndex)
{
    if (m_pages.isEmpty())
        return;
    const bool mayStop = startIndex >= 0;
    int page = std::max(0, startIndex);

    const TZelSections &sections = m_blank->Sections();
    // A missing section gives -1, to tell it from one with a fixed height of 0: a first page
    // header of height 0 is still used in place of the ordinary one.
    auto fixedOf = [&](TZelSectionMode mode) {
        const TZelSectionItem *s = sections.FindByMode(mode);
        return s ? s->FixedHeight() : -1;
    };
    const int pageTop = std::max(0, fixedOf(smPageHeader));
    const int firstTop = fixedOf(smDocHeader) >= 0 ? fixedOf(smDocHeader) : pageTop;
    const int pageBottom = std::max(0, fixedOf(smPageFooter));
    const int firstBottom = fixedOf(smPageFooterFirst) >= 0 ? fixedOf(smPageFooterFirst) : pageBottom;
    // Heights from a file may be anything an int holds: the sums are taken in 64 bits.
    const qint64 height = m_blank->Height();
    const TZelPadding &padding = m_blank->Padding();
    const qint64 firstAvailable = height - firstTop - firstBottom - padding.Top() - padding.Bottom();
    const qint64 laterAvailable = height - pageTop - pageBottom;

    std::deque<TZelVirtualRecord *> queue;
    int next = page; // the next old page whose body list is still untouched
    // Takes the old body lists off their pages in reading order. A page must be emptied this way
    // before records are appended to it, or its old records would end up in front of those that
    // flow in.
    auto consumeUpTo = [&](int last) {
        while (next <= last && next < m_pages.size()) {
            QList<TZelVirtualRecord *> &body = m_pages.at(next)->Parts[1];
            queue.insert(queue.end(), body.begin(), body.end());
            body.clear();
            ++next;
        }
    };
    consumeUpTo(page);
    qint64 available = page == 0 ? firstAvailable : laterAvailable;
    QList<TZelVirtualRecord *> placed;

    for (;;) {
        if (queue.empty()) {
            while (next < m_pages.size() && m_pages.at(next)->Parts[1].isEmpty())
                ++next;
            if (next >= m_pages.size())
                break;
        }
        // With an empty queue the next record is only looked at and stays on its old page, because
        // the run may still stop and leave that page as it is.
        const bool fromUntouched = queue.empty();
        TZelVirtualRecord *record = fromUntouched ? m_pages.at(next)->Parts[1].first() : queue.front();
        const int h = record->Height;
        // An empty page accepts its first record whatever the height; otherwise a record taller
        // than a page would add pages without end. Such a record makes the available height
        // negative, which sends the next one to a new page.
        if (!m_pages.at(page)->Parts[1].isEmpty() && available < h) {
            ++page;
            if (page >= m_pages.size())
                AddPage();
            available = laterAvailable;
            // The new page would begin with the very record that opens an old page, and no page
            // from there on is dirty, so the old breaks still hold.
            if (fromUntouched && mayStop && next > m_dirtyLastPage && next >= page) {
                // The rest keeps its breaks; only its pages may move up.
                if (next > page) {
                    // With page 2 to be filled and page 3 untouched, the list of page 3 moves to
                    // page 2, that of page 4 to page 3, and so on. The pages emptied at the end
                    // are deleted below.
                    const int shift = next - page;
                    for (int k = next; k < m_pages.size(); ++k) {
                        QList<TZelVirtualRecord *> &to = m_pages.at(k - shift)->Parts[1];
                        to = std::move(m_pages.at(k)->Parts[1]);
                        m_pages.at(k)->Parts[1].clear();
                        // The records' back pointers must follow the lists, since RecordRect looks
                        // for a record on the page it names.
                        for (TZelVirtualRecord *r : std::as_const(to))
                            r->Page = m_pages.at(k - shift);
                    }
                }
                break;
            }
            consumeUpTo(page);
            continue;
        }
        if (fromUntouched) {
            // The record fits, so its whole old page joins the queue, and the next round takes it
            // from the front.
            consumeUpTo(next);
            continue;
        }
        queue.pop_front();
        TZelVirtualPage *target = m_pages.at(page);
        target->Parts[1].append(record);
        record->Page = target;
        available -= h;
        placed.append(record);
    }

    // During a replay sketches are neither fitted nor recorded, so the geometry the history sets
    // is left alone.
    if (m_replaying)
        placed.clear();
    // Fitting waits until all records are placed, because it needs the final page and position of
    // each record.
    for (TZelVirtualRecord *record : std::as_const(placed))
        for (TZelVirtualSketch *sketch : std::as_const(record->Sketches)) {
            const TZelRect before = SketchBounds(sketch);
            FitSketch(sketch);
            // A change made by fitting goes into the history like any other, so that undoing can
            // restore the former bounds; an unchanged sketch leaves no entry.
            if (!m_history->Locked() && SketchBounds(sketch) != before) {
                TZelHistoryValues values;
                values.OldRect = before;
                values.NewRect = SketchBounds(sketch);
                m_history->RecordSketchAction(haSketchRect, sketch, std::move(values));
            }
        }

    // Pages without body records are dropped from the end, but the first page stays even in an
    // empty document.
    while (m_pages.size() > 1 && m_pages.last()->Parts[1].isEmpty())
        DeleteLastPage();
    m_dirtyLastPage = -1;
    m_dirtyFirstPage = -1;
}

void TZelDocCore::setSketchGeometry(TZelVirtualSketch *sketch, const TZelRect &bounds)
{
    sketch->Left = bounds.Left;
    sketch->Top = bounds.Top;
    sketch->Width = bounds.Width();
    sketch->Height = bounds.Height();
}

void TZelDocCore::FitSketch(TZelVirtualSketch *sketch)
{
    if (!sketch)
        return;
    // The least size first, then the picture's proportions: fitted again, a fitted sketch stays
    // as it is (a sketch saved with the least size would grow at the next load otherwise).
    sketch->Width = std::max(10, sketch->Width);
    sketch->Height = std::max(10, sketch->Height);
    if (sketch->Picture && !sketch->Picture->Bitmap.isNull()) {
        const int wb = sketch->Picture->Bitmap.width();
        const int hb = sketch->Picture->Bitmap.height();
        // The side that is too short grows and neither side shrinks: a picture of 200 by 100 in a
        // sketch of 100 by 100 gives 200 by 100.
        if (double(wb) / sketch->Width > double(hb) / sketch->Height)
            sketch->Width = ZelBoundPixels(double(wb) * sketch->Height / hb);
        else
            sketch->Height = ZelBoundPixels(double(hb) * sketch->Width / wb);
    }
    const TZelRect record = RecordRect(sketch->Record);
    // A record not laid out has an empty rectangle; cutting against it would destroy the sketch's
    // position and size, so only the least size and the proportions apply then.
    if (sketch->Record && sketch->Record->Page && !(record.Left == 0 && record.Right == 0 && record.Top == 0
                                                    && record.Bottom == 0)) {
        const TZelRect page = PageRect(PageIndex(sketch->Record->Page));
        // A sketch may use the full width of the page and hang down to its bottom edge, but not
        // rise above its record.
        const TZelRect allowed{page.Left, record.Top, page.Right, page.Bottom};
        // Turns view pixels back into stored units relative to the record. It runs only when
        // something moved or was cut, as the conversion can lose fractions.
        auto takeBack = [&](const TZelRect &s) {
            sketch->Left = PixelsToSketch(s.Left - record.Left);
            sketch->Top = PixelsToSketch(s.Top - record.Top);
            sketch->Width = PixelsToSketch(std::max(0, s.Width()));
            sketch->Height = PixelsToSketch(std::max(0, s.Height()));
        };
        const auto cut = [&](TZelRect r) {
            if (!contains(allowed, r)) {
                r = {std::max(r.Left, allowed.Left), std::max(r.Top, allowed.Top), std::min(r.Right, allowed.Right),
                     std::min(r.Bottom, allowed.Bottom)};
                // A sketch wholly outside would come out of the cut with its edges crossed; it
                // gets zero size instead.
                r.Right = std::max(r.Right, r.Left);
                r.Bottom = std::max(r.Bottom, r.Top);
                takeBack(r);
            }
            return r;
        };
        const TZelRect whole = SketchRect(sketch);
        const TZelRect s = cut(whole);
        const bool cornerInside =
            s.Left >= record.Left && s.Left < record.Right && s.Top >= record.Top && s.Top < record.Bottom;
        if (!cornerInside) {
            // Moved with its whole size and cut again where it stands now: a size cut where the
            // sketch was would grow at the next fit.
            const int w = whole.Width();
            const int h = whole.Height();
            // At least 10 pixels are kept free to the right edge: with a page from 0 to 800, a
            // left of 900 becomes 790. The left edge is applied last and wins on a very narrow
            // page.
            int left = std::min(s.Left, allowed.Right - 10);
            left = std::max(left, allowed.Left);
            int top = std::min(s.Top, record.Bottom);
            top = std::min(top, allowed.Bottom - 10);
            top = std::max(top, record.Top);
            takeBack({left, top, left + w, top + h});
            cut(SketchRect(sketch));
        }
    }
    // Cutting may have left less than the least size, even 0. The minimum comes last and so takes
    // precedence over the page's edges.
    sketch->Width = std::max(10, sketch->Width);
    sketch->Height = std::max(10, sketch->Height);
}
