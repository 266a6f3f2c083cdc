// Hit tests over the document's layout, and the placement of a field's lines.
#include "document/ZelDocHitTest.h"

#include "document/ZelDocMetrics.h"
#include "foundation/ZelGraphics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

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

// Code-point boundaries of a text, in UTF-16 positions, the end included.
QList<int> codePointEnds(const QString &text)
{
    QList<int> ends;
    for (int i = 0; i < text.size();) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ends.append(i);
    }
    return ends;
}

int caretInLine(const TZelPlacedLine &line, const QFont &font, int orientation, int x, int y)
{
    const TZelRect rect = ZelPlacedLineRect(line, orientation);
    const TZelTextMetrics &metrics = ZelTextMetrics();
    // The empty prefix competes too, so that a point on the first character's near half puts
    // the caret before it.
    auto distanceTo = [&](int w) {
        switch (orientation) {
        case 900:
            return std::abs(y - (rect.Bottom - w));
        case 1800:
            return std::abs(x - (rect.Right - w));
        case 2700:
            return std::abs(y - (rect.Top + w));
        default:
            return std::abs(x - (rect.Left + w));
        }
    };
    int best = distanceTo(0);
    int caret = 0;
    for (int end : codePointEnds(line.Text)) {
        const int distance = distanceTo(metrics.TextWidth(font, line.Text.left(end)));
        if (distance < best) {
            best = distance;
            caret = end;
        }
    }
    return caret;
}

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
        const int column = caretInLine(lines.at(i), doc.MeasureFont(field), orientation, x, y);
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
