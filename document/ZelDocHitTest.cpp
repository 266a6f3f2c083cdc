// Hit tests over the document's layout, and the placement of a field's lines.
#include "document/ZelDocHitTest.h"

#include "document/ZelDocMetrics.h"
#include "foundation/ZelGraphics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The pages whose vertical band may hold y: pages are stacked at a fixed pitch, so only the
// page the pitch names and its neighbours need a look, whatever the document's length.
template <class F>
bool forCandidatePages(const TZelDocCore &doc, int y, F &&visit)
{
    const int count = int(doc.Pages().size());
    if (count == 0)
        return false;
    const int pitch = doc.PageHeightPixels() + doc.Space();
    const int top = doc.PageRect(0).Top;
    int guess = pitch > 0 ? (y - top) / pitch : 0;
    if (y < top)
        guess = 0;
    for (int i = std::max(0, guess - 1); i <= std::min(count - 1, guess + 1); ++i)
        if (visit(i))
            return true;
    return false;
}

bool inside(const TZelRect &r, int x, int y)
{
    return PointInRect(x, y, r);
}

bool inBand(const TZelRect &r, int y)
{
    return y >= r.Top && y <= r.Bottom;
}

// Record rectangles of one part of a page, stacked as RecordRect stacks them.
template <class F>
bool forPartRecords(const TZelDocCore &doc, const TZelVirtualPage *page, int part, const TZelRect &partRect,
                    F &&visit)
{
    int top = partRect.Top;
    for (TZelVirtualRecord *record : page->Parts[part]) {
        const int height = doc.ToPixels(record->Height);
        const TZelRect rect{partRect.Left, top, partRect.Right, top + height};
        if (visit(record, rect))
            return true;
        top += height;
    }
    return false;
}

// The advances of single code points in one font, 1/64 pixel, each measured once: an open table,
// since a text uses few distinct ones.
class TZelPointAdvances
{
public:
    TZelPointAdvances(const TZelTextMetrics &metrics, const QFont &font) : m_metrics(metrics), m_font(font) {}

    qint64 Of(QStringView point)
    {
        const char32_t code = point.size() == 2 ? QChar::surrogateToUcs4(point[0], point[1]) : point[0].unicode();
        if (2 * (m_count + 1) > m_kept.size())
            grow();
        const size_t mask = m_kept.size() - 1;
        for (size_t i = slotOf(code, mask);; i = (i + 1) & mask) {
            TSlot &slot = m_kept[i];
            if (slot.Advance >= 0 && slot.Point == code)
                return slot.Advance;
            if (slot.Advance < 0) {
                slot = {code, std::max<qint64>(0, m_metrics.RunAdvance(m_font, point.toString()))};
                ++m_count;
                return slot.Advance;
            }
        }
    }

private:
    struct TSlot
    {
        char32_t Point = 0;
        qint64 Advance = -1; // -1: empty
    };
    static size_t slotOf(char32_t code, size_t mask) { return size_t((quint64(code) * 0x9E3779B97F4A7C15ull) >> 40) & mask; }
    void grow()
    {
        std::vector<TSlot> old(std::max<size_t>(256, m_kept.size() * 2));
        old.swap(m_kept);
        const size_t mask = m_kept.size() - 1;
        for (const TSlot &slot : old)
            if (slot.Advance >= 0) {
                size_t i = slotOf(slot.Point, mask);
                while (m_kept[i].Advance >= 0)
                    i = (i + 1) & mask;
                m_kept[i] = slot;
            }
    }

    const TZelTextMetrics &m_metrics;
    const QFont &m_font;
    std::vector<TSlot> m_kept;
    size_t m_count = 0;
};

// Where the caret goes in a line: after the prefix of whole code points whose end lies nearest to
// the point along the text, the shorter prefix on a tie, none when the line's start is nearest.
// A prefix is measured as a text of its own, as it always was. Its width does not shrink as it
// grows, so the nearest end lies beside the first prefix that reaches the point: that one is
// bracketed from an estimate by a few exact measures, instead of measuring every prefix, which
// made a click into a long field cost the square of its length. (In a joining script a letter at
// a word's end is drawn wider than inside it, so there a longer prefix may be narrower: the caret
// then goes beside the first prefix found to reach the point, within a letter of it.)
class TZelCaretSearch
{
public:
    TZelCaretSearch(const QString &text, int width, const QFont &font)
        : m_text(text), m_whole(width), m_font(font), m_metrics(ZelTextMetrics())
    {
        m_ends.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size();) {
            i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            m_ends.push_back(i);
        }
    }

    // The caret, in UTF-16 units, for a point reach pixels along the text from its start.
    int Caret(int reach)
    {
        const qsizetype n = qsizetype(m_ends.size());
        if (reach <= 0 || n == 0)
            return 0;
        if (m_whole < reach)
            return end(plateauStart(n));
        // below: a prefix narrower than reach; above: the first one that reaches it.
        qsizetype below = 0;
        qsizetype above = n;
        bracket(reach, below, above);
        const int narrower = width(below);
        if (reach - narrower > width(above) - reach)
            return end(above);
        return end(plateauStart(below));
    }

private:
    // UTF-16 end of the first k code points.
    qsizetype end(qsizetype k) const { return k == 0 ? 0 : m_ends[size_t(k - 1)]; }

    int width(qsizetype k)
    {
        if (k == 0)
            return 0;
        if (k == qsizetype(m_ends.size()))
            return m_whole;
        for (const auto &[at, w] : m_measured)
            if (at == k)
                return w;
        const int w = m_metrics.TextWidth(m_font, m_text.left(end(k)));
        m_measured.emplace_back(k, w);
        return w;
    }

    // The code points' own advances one after another, 1/64 pixel: where a prefix ends roughly.
    // Each distinct code point is measured once.
    void estimateAdvances()
    {
        TZelPointAdvances advances(m_metrics, m_font);
        m_sums.reserve(m_ends.size() + 1);
        m_sums.push_back(0);
        qsizetype from = 0;
        for (const qsizetype to : m_ends) {
            m_sums.push_back(m_sums.back() + advances.Of(QStringView(m_text.constData() + from, to - from)));
            from = to;
        }
    }

    // The first prefix the estimate puts at or beyond reach, its advances moved by offset pixels
    // and stretched by scale.
    qsizetype estimate(double reach, double offset, double scale) const
    {
        const double target = (reach - offset) * 64.0 / scale;
        return qsizetype(std::lower_bound(m_sums.begin(), m_sums.end(), target,
                                          [](qint64 sum, double t) { return double(sum) < t; })
                         - m_sums.begin());
    }

    // Narrows below < above (width(below) < reach <= width(above)) until they are neighbours.
    void bracket(int reach, qsizetype &below, qsizetype &above)
    {
        estimateAdvances();
        auto test = [&](qsizetype k) {
            if (width(k) >= reach)
                above = k;
            else
                below = k;
        };
        auto inside = [&](qsizetype k) { return std::clamp(k, below + 1, above - 1); };
        if (above - below <= 1)
            return;
        // A first guess with the estimate stretched to the whole line's width, then one corrected
        // by what the estimate missed there: the drift the estimate gathers over a long text (by
        // kerning, say) is nearly the same a few characters on.
        const double total = double(m_sums.back()) / 64.0;
        const double scale = total > 0 && m_whole > 0 ? m_whole / total : 1.0;
        qsizetype guess = inside(estimate(reach, 0, scale));
        test(guess);
        if (above - below > 1) {
            const qsizetype first = guess;
            guess = inside(estimate(reach, width(first) - double(m_sums[size_t(first)]) / 64.0, 1.0));
            if (guess != first)
                test(guess);
        }
        // Gallop away from the guess towards the side that holds the answer, then halve.
        for (qsizetype step = 1; above - below > 1; step *= 2) {
            const bool down = guess == above;
            const qsizetype next = down ? guess - step : guess + step;
            if (next <= below || next >= above)
                break;
            test(next);
            if ((next == above) != down)
                break;
            guess = next;
        }
        while (above - below > 1)
            test(below + (above - below) / 2);
    }

    // The shortest prefix as wide as the first k code points.
    qsizetype plateauStart(qsizetype k)
    {
        const int w = width(k);
        qsizetype narrower = -1; // a shorter prefix known to be narrower; -1: none
        qsizetype same = k;
        for (qsizetype step = 1; same > 0; step *= 2) {
            const qsizetype next = std::max<qsizetype>(0, same - step);
            if (width(next) < w) {
                narrower = next;
                break;
            }
            same = next;
        }
        if (narrower < 0)
            return same;
        while (same - narrower > 1) {
            const qsizetype middle = narrower + (same - narrower) / 2;
            if (width(middle) < w)
                narrower = middle;
            else
                same = middle;
        }
        return same;
    }

    const QString &m_text;
    const int m_whole;
    const QFont &m_font;
    const TZelTextMetrics &m_metrics;
    std::vector<qsizetype> m_ends;  // code point ends
    std::vector<qint64> m_sums;     // estimated advance of the first k code points
    std::vector<std::pair<qsizetype, int>> m_measured;
};

// The field of a record under the point: the last qualifying one, or the first with firstWins.
template <class Accept>
TZelVirtualField *fieldUnder(const TZelDocCore &doc, const TZelVirtualRecord *record, const TZelRect &recordRect, int x,
                             int y, bool firstWins, Accept &&accept)
{
    TZelVirtualField *found = nullptr;
    const int n = int(record->Fields.size());
    for (int k = 0; k < n; ++k) {
        const int i = firstWins ? k : n - 1 - k;
        TZelVirtualField *field = record->Fields.at(i);
        if (!field->BlankField->Visible() || !inside(doc.FieldRect(field, recordRect), x, y) || !accept(field))
            continue;
        found = field;
        break;
    }
    return found;
}

// The record and its rectangle under the point, searching the part of the page that holds it.
bool recordUnder(const TZelDocCore &doc, int x, int y, TZelVirtualRecord *&record, TZelRect &rect)
{
    return forCandidatePages(doc, y, [&](int pageIndex) {
        const TZelRect content = doc.ContentRect(doc.PageRect(pageIndex));
        if (!inside(content, x, y))
            return false;
        const TZelVirtualPage *page = doc.Pages().at(pageIndex);
        for (int part = 0; part < 3; ++part) {
            const TZelRect partRect = doc.PartRect(pageIndex, part, content);
            if (!inside(partRect, x, y))
                continue;
            if (forPartRecords(doc, page, part, partRect, [&](TZelVirtualRecord *r, const TZelRect &rr) {
                    if (!inside(rr, x, y))
                        return false;
                    record = r;
                    rect = rr;
                    return true;
                }))
                return true;
        }
        // The first page whose content holds the point decides, even when nothing is found.
        return true;
    }) && record;
}

} // namespace

int ZelCaretInLine(const TZelPlacedLine &line, const QFont &font, int orientation, int x, int y)
{
    const TZelRect rect = ZelPlacedLineRect(line, orientation);
    // How far the point lies along the text from the line's start.
    int reach = 0;
    switch (orientation) {
    case 900:
        reach = rect.Bottom - y;
        break;
    case 1800:
        reach = rect.Right - x;
        break;
    case 2700:
        reach = y - rect.Top;
        break;
    default:
        reach = x - rect.Left;
        break;
    }
    return TZelCaretSearch(line.Text, line.Width, font).Caret(reach);
}

TZelRect ZelPlacedLineRect(const TZelPlacedLine &line, int orientation)
{
    switch (orientation) {
    case 900:
        return {line.X, line.Y - line.Width, line.X + line.Height, line.Y};
    case 1800:
        return {line.X - line.Width, line.Y - line.Height, line.X, line.Y};
    case 2700:
        return {line.X - line.Height, line.Y, line.X, line.Y + line.Width};
    default:
        return {line.X, line.Y, line.X + line.Width, line.Y + line.Height};
    }
}

QList<TZelPlacedLine> ZelPlaceLines(const TZelDocCore &doc, const TZelVirtualField *field, const QStringList &texts,
                                    const TZelRect &content)
{
    QList<TZelPlacedLine> placed;
    if (texts.isEmpty())
        return placed;
    const TZelVirtualField *head = TZelDocCore::HeadField(const_cast<TZelVirtualField *>(field));
    const QFont font = doc.MeasureFont(field);
    const TZelTextMetrics &metrics = ZelTextMetrics();
    const int height = metrics.LineHeight(font);
    int widest = 0;
    placed.reserve(texts.size());
    for (const QString &text : texts) {
        const int width = metrics.TextWidth(font, text);
        widest = std::max(widest, width);
        placed.append({text, 0, 0, width, height});
    }
    const int orientation = field->BlankField->Font().Orientation;
    const int n = int(placed.size());
    for (int i = 0; i < n; ++i) {
        TZelPlacedLine &line = placed[i];
        const QPoint p = CalcTextLinePos(content.Width(), content.Height(), line.Width, line.Height, widest, i, n,
                                         head->Align, head->Layout, orientation);
        line.X = content.Left + p.x();
        line.Y = content.Top + p.y();
    }
    return placed;
}

QStringList ZelFieldDisplayLines(TZelDocCore &doc, TZelVirtualField *field)
{
    const TZelFieldItem *blankField = field->BlankField;
    QStringList texts;
    if (blankField->Editable() || blankField->Formula().isEmpty()) {
        texts.reserve(field->Lines.size());
        for (const TZelVirtualLine &line : std::as_const(field->Lines)) {
            QString text = line.Text;
            if (text.endsWith(QLatin1String("\r\n")))
                text.chop(2);
            texts.append(TZelDocCore::FormatFieldValue(blankField, text));
        }
        return texts;
    }
    const QString value = doc.FormulaValue(field);
    if (value.isEmpty())
        return texts;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QStringList pieces = value.split(breaks);
    if (blankField->Style() == fsList) {
        QList<TZelWrapLine> lines;
        for (const QString &piece : pieces)
            lines.append({piece, true});
        TZelVirtualField *head = TZelDocCore::HeadField(field);
        const QFont font = doc.MeasureFont(head);
        TZelWrapMeasure measure(ZelTextMetrics(), font);
        ZelWrapLines(lines, doc.WrapWidth(head), measure);
        for (const TZelWrapLine &line : std::as_const(lines))
            texts.append(TZelDocCore::FormatFieldValue(blankField, line.Text));
        return texts;
    }
    texts.append(TZelDocCore::FormatFieldValue(blankField, pieces.join(QString())));
    return texts;
}

int ZelPageAtY(const TZelDocCore &doc, int y)
{
    int found = -1;
    forCandidatePages(doc, y, [&](int i) {
        if (!inBand(doc.PageRect(i), y))
            return false;
        found = i;
        return true;
    });
    return found;
}

TZelRecordHit ZelBodyRecordAt(const TZelDocCore &doc, int x, int y)
{
    TZelRecordHit hit;
    forCandidatePages(doc, y, [&](int pageIndex) {
        const TZelRect content = doc.ContentRect(doc.PageRect(pageIndex));
        if (!inside(content, x, y))
            return false;
        const TZelRect body = doc.PartRect(pageIndex, 1, content);
        if (inside(body, x, y))
            forPartRecords(doc, doc.Pages().at(pageIndex), 1, body, [&](TZelVirtualRecord *r, const TZelRect &rr) {
                if (!inside(rr, x, y))
                    return false;
                hit = {r, x - rr.Left, y - rr.Top};
                return true;
            });
        return true;
    });
    return hit;
}

TZelSketchHit ZelSketchAtPoint(const TZelDocCore &doc, int x, int y)
{
    TZelSketchHit hit;
    forCandidatePages(doc, y, [&](int pageIndex) {
        if (!inBand(doc.PageRect(pageIndex), y))
            return false;
        for (const TZelVirtualRecord *record : doc.Pages().at(pageIndex)->Parts[1])
            for (qsizetype i = record->Sketches.size() - 1; i >= 0; --i) {
                TZelVirtualSketch *sketch = record->Sketches.at(i);
                const TZelRect rect = doc.SketchRect(sketch);
                if (inside(rect, x, y)) {
                    hit = {sketch, x - rect.Left, y - rect.Top};
                    return true;
                }
            }
        return true;
    });
    return hit;
}

TZelFieldHit ZelEditableFieldAt(TZelDocCore &doc, int x, int y)
{
    TZelFieldHit hit;
    if (doc.ReadOnly)
        return hit;
    TZelVirtualRecord *record = nullptr;
    TZelRect recordRect;
    if (!recordUnder(doc, x, y, record, recordRect))
        return hit;
    TZelVirtualField *field = fieldUnder(doc, record, recordRect, x, y, false,
                                         [&](TZelVirtualField *f) { return doc.CheckFieldRight(f, false); });
    if (!field)
        return hit;
    hit.Field = field;
    const TZelRect content = doc.InsetPadding(field, doc.InsetMargin(field, doc.FieldRect(field, recordRect)));
    if (!inside(content, x, y))
        return hit;
    const QList<TZelPlacedLine> lines = ZelPlaceLines(doc, field, ZelFieldDisplayLines(doc, field), content);
    const int orientation = field->BlankField->Font().Orientation;
    int previous = 0;
    for (const TZelVirtualField *f = field->Prev; f; f = f->Prev)
        ++previous;
    for (int i = 0; i < lines.size(); ++i) {
        if (!inside(ZelPlacedLineRect(lines.at(i), orientation), x, y))
            continue;
        const int column = ZelCaretInLine(lines.at(i), doc.MeasureFont(field), orientation, x, y);
        hit.CaretColumn = std::min(column, int(field->Lines.value(i).Text.size()));
        hit.CaretLine = i + previous;
        break;
    }
    return hit;
}

TZelVirtualField *ZelFieldAtPoint(const TZelDocCore &doc, int x, int y)
{
    if (doc.ReadOnly)
        return nullptr;
    TZelVirtualRecord *record = nullptr;
    TZelRect recordRect;
    if (!recordUnder(doc, x, y, record, recordRect))
        return nullptr;
    return fieldUnder(doc, record, recordRect, x, y, true, [](TZelVirtualField *) { return true; });
}

TZelRecordHit ZelDropRecordAt(const TZelDocCore &doc, int x, int y)
{
    TZelRecordHit hit;
    if (doc.Pages().isEmpty() || doc.Records().isEmpty())
        return hit;
    auto offsets = [&](TZelVirtualRecord *record) {
        const TZelRect rect = doc.RecordRect(record);
        return TZelRecordHit{record, x - rect.Left, y - rect.Top};
    };
    forCandidatePages(doc, y, [&](int pageIndex) {
        const TZelRect content = doc.ContentRect(doc.PageRect(pageIndex));
        if (!inBand(content, y))
            return false;
        const TZelRect body = doc.PartRect(pageIndex, 1, content);
        if (inBand(body, y))
            forPartRecords(doc, doc.Pages().at(pageIndex), 1, body, [&](TZelVirtualRecord *r, const TZelRect &rr) {
                if (y < rr.Top || y >= rr.Bottom)
                    return false;
                hit = {r, x - rr.Left, y - rr.Top};
                return true;
            });
        return true;
    });
    if (hit.Record)
        return hit;
    const QList<TZelVirtualRecord *> &firstBody = doc.Pages().first()->Parts[1];
    if (firstBody.isEmpty())
        return hit;
    const TZelRect content = doc.ContentRect(doc.PageRect(0));
    if (inside(content, x, y)) {
        const TZelRect body = doc.PartRect(0, 1, content);
        return offsets(y >= body.Top ? firstBody.last() : firstBody.first());
    }
    if (doc.ScrollPositionY() == 0)
        return offsets(firstBody.first());
    return hit;
}

bool ZelInGrip(const TZelRect &rect, int x, int y)
{
    const TZelRect grip{std::max(rect.Left, rect.Right - 10), std::max(rect.Top, rect.Bottom - 10), rect.Right,
                        rect.Bottom};
    return inside(grip, x, y);
}
