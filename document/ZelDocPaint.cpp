// Painting of pages, records, fields and sketches.
#include "document/ZelDocPaint.h"

#include "document/ZelDisplayInfo.h"
#include "document/ZelDocHitTest.h"
#include "foundation/ZelColor.h"
#include "foundation/ZelMath.h"

#include <QPainter>

#include <algorithm>

namespace {

// These colours are shared by the whole painter: navy for the selection's frames and margin bands,
// grey for page styles and the box of a sketch without picture, selectedBackground for the inside
// of a selected field.
const QColor navy = ZelColorToQColor(0x800000);
const QColor grey = ZelColorToQColor(0x808080);
const QColor selectedBackground(168, 205, 241);

// TZelRect is right-exclusive; an outline drawn with a one-pixel pen stays inside it.
QRect outline(const TZelRect &r)
{
    // QPainter::drawRect with a one-pixel pen covers one pixel more than the width it is given. A
    // rectangle from Left 5 to Right 15 covers pixels 5 to 14, so width 9 is passed. The max keeps
    // an empty or inverted rectangle from giving a negative size.
    return QRect(r.Left, r.Top, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1));
}

// An invalid colour means "leave what is there": PaintField passes a default QColor for a
// transparent field and relies on nothing being painted. Empty rectangles are skipped too, so
// margins of zero width need no test at the call.
void fill(QPainter &canvas, const TZelRect &r, const QColor &color)
{
    if (!r.IsEmpty() && color.isValid())
        canvas.fillRect(r.ToQRect(), color);
}

// Pen and brush are restored at the end, so a caller can draw a frame in the middle of its own
// work. The miter join keeps the corners square for pens wider than one pixel.
void frame(QPainter &canvas, const TZelRect &r, const QColor &color, int width = 1, Qt::PenStyle style = Qt::SolidLine)
{
    canvas.save();
    QPen pen(color, width, style);
    pen.setJoinStyle(Qt::MiterJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(outline(r));
    canvas.restore();
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet: a Right of 10
// against a Left of 10 gives false.
bool intersects(const TZelRect &a, const TZelRect &b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TZelRect intersected(const TZelRect &a, const TZelRect &b)
{
    TZelRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet would give a negative size. A Left of 20 with a Right of 10
    // becomes Right 20, an empty rectangle that still works as a clip and lets nothing through.
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

// The reserved top and bottom heights of a page (0.01 mm), as pagination reserves them.
void reservedHeights(const TZelBlank &blank, bool first, int &top, int &bottom)
{
    // A missing section is told from one of height 0 by the -1. On the first page a document
    // header of height 0 therefore replaces a page header of 1500 with 0, while a missing document
    // header leaves the 1500 in force. The first page's footer follows the same rule.
    const TZelSections &sections = blank.Sections();
    auto fixedOf = [&](TZelSectionMode mode) {
        const TZelSectionItem *s = sections.FindByMode(mode);
        return s ? s->FixedHeight() : -1;
    };
    const int pageTop = std::max(0, fixedOf(smPageHeader));
    const int pageBottom = std::max(0, fixedOf(smPageFooter));
    top = first && fixedOf(smDocHeader) >= 0 ? fixedOf(smDocHeader) : pageTop;
    bottom = first && fixedOf(smPageFooterFirst) >= 0 ? fixedOf(smPageFooterFirst) : pageBottom;
}

} // namespace

int ZelPaintStep(int pixels)
{
    return std::max(1, pixels);
}

TZelRect ZelFitProportional(int pictureWidth, int pictureHeight, const TZelRect &target)
{
    TZelRect r = target;
    const int tw = target.Width();
    const int th = target.Height();
    // Sizes of zero or less would divide by zero below. The answer is an empty rectangle at the
    // target's corner, which callers find with IsEmpty before they draw.
    if (pictureWidth <= 0 || pictureHeight <= 0 || tw <= 0 || th <= 0)
        return {target.Left, target.Top, target.Left, target.Top};
    // The side with the larger ratio fills the target and the other is centred. A picture of 200 x
    // 100 in a target of 100 x 100 compares 2 with 1, so the width fills it, the height becomes 50
    // and 25 pixels stay free above and below.
    if (double(pictureWidth) / tw > double(pictureHeight) / th) {
        // The product is taken in 64 bits, as large pictures could overflow an int. Since margin
        // is halved downwards, an odd remainder goes to the picture: 300 x 100 in 100 x 100 gives
        // h 33 and margin 33, and a result 34 high.
        const int h = int(qint64(pictureHeight) * tw / pictureWidth);
        const int margin = (th - h) / 2;
        r.Top += margin;
        r.Bottom -= margin;
    } else {
        const int w = int(qint64(pictureWidth) * th / pictureHeight);
        const int margin = (tw - w) / 2;
        r.Left += margin;
        r.Right -= margin;
    }
    return r;
}

int TZelDocPainter::SpaceFillingCount(int freeHeight, int rowHeight)
{
    // The free height is negative when the body already reaches past the room for it. The division
    // below rounds down, so 1000 free with rows of 300 gives 3 rows and leaves 100 blank.
    if (rowHeight <= 0 || freeHeight <= 0)
        return 0;
    return freeHeight / rowHeight;
}

bool TZelDocPainter::visible(const TZelRect &rect) const
{
    return m_options.Clip.isEmpty() || rect.ToQRect().intersects(m_options.Clip);
}

QFont TZelDocPainter::DrawFont(const TZelVirtualField *field) const
{
    QFont font = m_doc.MeasureFont(field);
    const int ppi = std::max(1, ZelDisplayInfo().ScreenPixelsPerInch());
    // There are 72 points to the inch: 12 points at 96 pixels per inch become 16 pixels. The pixel
    // size keeps a printer's own resolution from scaling the font again. The measuring font must
    // carry a point size, because pointSizeF gives -1 for a font set in pixels and the result
    // would be 1 pixel.
    font.setPixelSize(std::max(1, RoundHalfEven(font.pointSizeF() * ppi / 72.0)));
    return font;
}

void TZelDocPainter::DrawPictureFitted(QPainter &canvas, const TZelRect &rect, int transparentColor, bool transparent,
                                       const TZelVirtualData *data)
{
    if (!data || data->Bitmap.isNull() || data->Bitmap.width() <= 0 || data->Bitmap.height() <= 0)
        return;
    const TZelRect target = ZelFitProportional(data->Bitmap.width(), data->Bitmap.height(), rect);
    if (target.IsEmpty())
        return;
    if (!transparent) {
        canvas.drawImage(target.ToQRect(), data->Bitmap);
        return;
    }
    // In this format each pixel is one QRgb, which the loop below needs. The document's own bitmap
    // stays unchanged: even when no conversion is needed, scanLine detaches the copy before it is
    // written.
    QImage copy = data->Bitmap.convertToFormat(QImage::Format_ARGB32);
    const QColor key = ZelColorToQColor(transparentColor);
    // Alpha is masked off on both sides, so only red, green and blue decide. Just the pixels of
    // exactly this colour become transparent; near shades stay. This is done before drawImage
    // scales the picture, since scaling could blend the key colour with its neighbours.
    const QRgb keyRgb = key.rgb() & 0xFFFFFF;
    for (int y = 0; y < copy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            if ((line[x] & 0xFFFFFF) == keyRgb)
                line[x] = 0;
    }
    canvas.drawImage(target.ToQRect(), copy);
}

void TZelDocPainter::PaintPageBackground(QPainter &canvas, const TZelRect &pageRect)
{
    const TZelBlank &blank = m_doc.Blank();
    const int left = pageRect.Left, top = pageRect.Top, right = pageRect.Right, bottom = pageRect.Bottom;
    canvas.save();
    canvas.setPen(QPen(grey, 1));
    switch (blank.Style()) {
    case psBackground:
    case psDataBackground: {
        const QImage &picture = blank.BackgroundImage();
        // Without a usable picture only the page colour shows, which PaintPage has filled in
        // before.
        if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
            break;
        // One style keeps the picture inside the content area, the other spreads it over the whole
        // page, under the page's padding too.
        const TZelRect target = blank.Style() == psBackground ? m_doc.ContentRect(pageRect) : pageRect;
        if (target.IsEmpty())
            break;
        switch (blank.BackgroundMode()) {
        case pbmStretch:
            canvas.drawImage(target.ToQRect(), picture);
            break;
        case pbmProportional: {
            const TZelRect fitted = ZelFitProportional(picture.width(), picture.height(), target);
            if (!fitted.IsEmpty())
                canvas.drawImage(fitted.ToQRect(), picture);
            break;
        }
        case pbmTexture: {
            const double pixel = m_doc.ScaleInForce().Pixel();
            // The factor brings the picture's pixels to hundredths of a millimetre, the unit
            // ToPixels takes, so that the tiles grow and shrink with the page's scale.
            const int tileWidth = m_doc.ToPixels(RoundHalfEven(picture.width() * pixel * 100));
            const int tileHeight = m_doc.ToPixels(RoundHalfEven(picture.height() * pixel * 100));
            // A tile without size covers nothing and would never end the tiling.
            if (tileWidth <= 0 || tileHeight <= 0)
                break;
            // The tiles are put together in an image of exactly the target's size, which cuts off
            // those reaching past the edge without a clip on the canvas. The transparent start
            // lets the page colour show through clear parts of the picture.
            QImage tiles(target.Width(), target.Height(), QImage::Format_ARGB32_Premultiplied);
            tiles.fill(Qt::transparent);
            {
                // The block ends this painter before the image is drawn on the canvas.
                QPainter p(&tiles);
                // Both loops include their upper bound, so the last tile reaches over the edge.
                // For a target 250 high and tiles 100 high, rows is 2 and three tiles cover 300
                // pixels.
                const int columns = RoundHalfEven(double(tiles.width()) / tileWidth) + 1;
                const int rows = tiles.height() / tileHeight;
                for (int i = 0; i <= columns; ++i)
                    for (int j = 0; j <= rows; ++j)
                        p.drawImage(QRect(i * tileWidth, j * tileHeight, tileWidth, tileHeight), picture);
            }
            canvas.drawImage(QPoint(target.Left, target.Top), tiles);
            break;
        }
        }
        break;
    }
    case psGrid: {
        const int g = ZelPaintStep(m_doc.ToPixels(500));
        for (int x = left; x <= right; x += g)
            canvas.drawLine(x, top, x, bottom);
        for (int y = top; y <= bottom; y += g)
            canvas.drawLine(left, y, right, y);
        break;
    }
    case psLine: {
        const int step = ZelPaintStep(m_doc.ToPixels(800));
        for (int y = top; y <= bottom; y += step)
            canvas.drawLine(left, y, right, y);
        break;
    }
    case psLineSchool: {
        const int narrow = ZelPaintStep(m_doc.ToPixels(400));
        const int wide = ZelPaintStep(m_doc.ToPixels(800));
        bool useNarrow = true;
        // The gaps alternate, with the toggle run after each step. With narrow 15, wide 30 and top
        // 0 the lines lie at 8, 23, 53 and 68. The first offset is in pixels and does not follow
        // the scale.
        for (int y = top + 8; y <= bottom; y += useNarrow ? narrow : wide, useNarrow = !useNarrow)
            canvas.drawLine(left, y, right, y);
        const int step = ZelPaintStep(m_doc.ToPixels(2700));
        const int drop = ZelPaintStep(m_doc.ToPixels(6000));
        // The slanting lines run from a point on the top edge to one on the left edge. Each round
        // moves the first right by step and the second down by drop, so the lines stay parallel.
        int x1 = left, y1 = top, x2 = left, y2 = top;
        const int width = right - left;
        for (int counter = left; counter < left + 2 * width; counter += step) {
            x1 += step;
            y2 += drop;
            if (x1 >= right) {
                // A point past the right edge continues down that edge, by the overshoot turned
                // into height at the line's slope. With step 27, drop 60 and right at 50, an x1 of
                // 54 is 4 too far, so y1 grows by 9. The lower end turns along the bottom edge in
                // the same way.
                y1 += RoundHalfEven(double(x1 - right) * drop / step);
                x1 = right;
            }
            if (y2 >= bottom) {
                x2 += RoundHalfEven(double(y2 - bottom) * step / drop);
                y2 = bottom;
            }
            // Once the upper end has come to the bottom right corner, further lines would lie
            // outside the page.
            if (x1 >= right && y1 >= bottom)
                break;
            canvas.drawLine(x1, y1, x2, y2);
        }
        break;
    }
    case psNone:
        break;
    }
    canvas.restore();
}

void TZelDocPainter::PaintPage(QPainter &canvas, const TZelRect &pageRect, int pageIndex)
{
    const TZelVirtualPage *page = m_doc.Pages().value(pageIndex);
    if (!page)
        return;
    const bool printing = m_options.Printing;
    const TZelBlank &blank = m_doc.Blank();
    int sketchScale = 100;
    // Sketch places and sizes are kept in screen pixels and need enlarging on a printer, here in
    // percent: 600 pixels per inch against a screen of 96 gives 625. On screen the value stays
    // 100.
    if (printing)
        sketchScale = m_doc.OwnScale().Resolution() * 100 / std::max(1, ZelDisplayInfo().ScreenPixelsPerInch());

    fill(canvas, pageRect, ZelColorToQColor(blank.Color(), Qt::white));
    PaintPageBackground(canvas, pageRect);

    const TZelRect content = m_doc.ContentRect(pageRect);
    // The filling row is made for this page only and belongs to no part of it. The deleter hands
    // it back to the document on every way out, an exception included.
    std::unique_ptr<TZelVirtualRecord, std::function<void(TZelVirtualRecord *)>> filler(
        nullptr, [this](TZelVirtualRecord *r) { m_doc.FreeRecord(r); });
    if (printing) {
        // FindByMode answers only for the top and bottom modes: the filling rows are looked up here.
        const TZelSections &sections = blank.Sections();
        for (int i = 0; i < sections.Count() && !filler; ++i)
            if (sections.Items(i)->Mode() == smSpaceFilling)
                filler.reset(m_doc.NewRecord(sections.Items(i)));
    }

    struct Noted
    {
        TZelVirtualSketch *Sketch;
        TZelRect RecordRect;
    };
    // Sketches are gathered here and drawn after all three parts, since one may reach over later
    // records that would otherwise cover it.
    QList<Noted> noted;
    for (int part = 0; part < 3; ++part) {
        const TZelRect p = m_doc.PartRect(pageIndex, part, content);
        int offset = 0;
        auto rectAt = [&](int height, bool stretch) {
            // Both edges are converted from the running sum, not from single heights. A record's
            // bottom is thus the next one's top, and rounding does not add up down the page.
            TZelRect r{p.Left, p.Top + m_doc.ToPixels(offset), p.Right, p.Top + m_doc.ToPixels(offset + height)};
            if (stretch)
                r.Bottom = std::min(r.Bottom, p.Bottom);
            return r;
        };
        for (TZelVirtualRecord *record : page->Parts[part]) {
            const TZelRect r = rectAt(record->Height, record->Section->Mode() == smPageBodyStretch);
            if (visible(r))
                PaintRecord(canvas, record, r);
            // This stands outside the visibility test on purpose: a sketch can reach into the
            // clip, or be dragged there, while its record lies outside. paintSketch tests the
            // sketch's own rectangle.
            if (part == 1)
                for (TZelVirtualSketch *sketch : std::as_const(record->Sketches))
                    noted.append({sketch, r});
            offset += record->Height;
        }
        if (part == 1 && filler) {
            int reservedTop = 0, reservedBottom = 0;
            reservedHeights(blank, pageIndex == 0, reservedTop, reservedBottom);
            // At this point offset is the height of all body records. A page of 29700 with 1500
            // and 1000 reserved, paddings of 500 each and a body of 20000 leaves 6200, room for 7
            // rows of 800.
            const int freeHeight = blank.Height() - reservedTop - reservedBottom - blank.Padding().Top()
                                   - blank.Padding().Bottom() - offset;
            const int count = SpaceFillingCount(freeHeight, filler->Height);
            for (int i = 0; i < count; ++i) {
                PaintRecord(canvas, filler.get(), rectAt(filler->Height, false));
                offset += filler->Height;
            }
        }
    }

    if (noted.size() > 1) {
        const QList<TZelVirtualSketch *> &order = m_doc.Sketches();
        // The list was gathered record by record, but overlaps must follow the document's own
        // order of sketches, in which later ones lie on top.
        std::stable_sort(noted.begin(), noted.end(), [&](const Noted &a, const Noted &b) {
            return order.indexOf(a.Sketch) < order.indexOf(b.Sketch);
        });
    }
    for (const Noted &n : std::as_const(noted))
        paintSketch(canvas, n.Sketch, n.RecordRect, content, sketchScale);

    if (!m_doc.Designer.isEmpty()) {
        canvas.save();
        canvas.setClipRect(pageRect.ToQRect(), Qt::IntersectClip);
        QFont font = QFont();
        const int ppi = std::max(1, ZelDisplayInfo().ScreenPixelsPerInch());
        font.setPixelSize(printing ? std::max(1, RoundHalfEven(m_doc.ScaledFontSize(8) * ppi / 72.0))
                                   : std::max(1, m_doc.ScaledFontSize(8)));
        canvas.setFont(font);
        canvas.setPen(Qt::black);
        const QFontMetrics metrics(font);
        // drawText with a point takes the baseline, so the ascent is added to keep the letters
        // below the page's top edge.
        canvas.drawText(QPoint(pageRect.Left + m_doc.ToPixels(800), pageRect.Top + metrics.ascent()), m_doc.Designer);
        canvas.restore();
    }
}

void TZelDocPainter::paintSketch(QPainter &canvas, TZelVirtualSketch *sketch, const TZelRect &recordRect,
                                 const TZelRect &content, int sketchScale)
{
    const double pixel = m_doc.ScaleInForce().Pixel();
    // The factor sketchScale holds both the enlargement for print and the 100 that leads to
    // hundredths of a millimetre, so it must be 100, not 1, on screen.
    auto toPixels = [&](int value) { return m_doc.ToPixels(RoundHalfEven(pixel * value * sketchScale)); };
    TZelRect r{recordRect.Left + toPixels(sketch->Left), recordRect.Top + toPixels(sketch->Top), 0, 0};
    r.Right = r.Left + toPixels(sketch->Width);
    r.Bottom = r.Top + toPixels(sketch->Height);
    const bool active = sketch == m_doc.ActiveSketch && !m_options.Printing;
    // While the mouse drags the sketch, this rectangle replaces the stored one for drawing and for
    // the visibility test; the sketch itself is not changed.
    if (active && m_options.DragRect)
        r = *m_options.DragRect;
    if (!visible(r))
        return;

    canvas.save();
    // The clip is the page's content, not the record, so a sketch may hang over its record's
    // edges.
    canvas.setClipRect(content.ToQRect(), Qt::IntersectClip);
    if (sketch->Picture && !sketch->Picture->Bitmap.isNull()) {
        DrawPictureFitted(canvas, r, sketch->TransparentColor, sketch->Transparent, sketch->Picture.get());
    } else {
        canvas.setPen(QPen(grey, 1, Qt::DashLine));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(outline(r));
        canvas.drawLine(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        canvas.drawLine(r.Left, r.Bottom - 1, r.Right - 1, r.Top);
    }
    canvas.restore();
    if (m_options.Printing)
        return;
    // The marks are drawn after the restore and so are not cut at the content's edge. The dotted
    // frame of the active sketch lies one pixel further out, which keeps both frames visible when
    // the sketch is also selected.
    if (m_doc.SelectedSketches.contains(sketch))
        frame(canvas, r, navy);
    if (active) {
        TZelRect grown = r;
        grown.Left -= 1;
        grown.Top -= 1;
        grown.Right += 1;
        grown.Bottom += 1;
        frame(canvas, grown, Qt::black, 1, Qt::DotLine);
        canvas.save();
        canvas.setPen(QPen(Qt::black, 2));
        // The corner mark is 10 pixels long at most; a sketch 6 pixels wide gets one of 6.
        canvas.drawLine(r.Right - std::min(10, r.Width()), r.Bottom, r.Right, r.Bottom);
        canvas.drawLine(r.Right, r.Bottom - std::min(10, r.Height()), r.Right, r.Bottom);
        canvas.restore();
    }
}

void TZelDocPainter::PaintRecord(QPainter &canvas, TZelVirtualRecord *record, const TZelRect &recordRect)
{
    for (TZelVirtualField *field : std::as_const(record->Fields))
        PaintField(canvas, field, recordRect);
}

void TZelDocPainter::PaintField(QPainter &canvas, TZelVirtualField *field, const TZelRect &recordRect)
{
    const TZelFieldItem *blankField = field->BlankField;
    if (!blankField->Visible())
        return;
    const TZelRect f = m_doc.FieldRect(field, recordRect);
    if (!intersects(f, recordRect) || !visible(f))
        return;
    const bool printing = m_options.Printing;
    const bool selected = !printing && m_doc.SelectedFields.contains(field);
    const bool active = field == m_doc.ActiveField;

    canvas.save();
    canvas.setClipRect(recordRect.ToQRect(), Qt::IntersectClip);
    // The boxes are nested: f is the whole field, m lies inside its margin, and c inside the
    // padding holds text and picture.
    const TZelRect m = m_doc.InsetMargin(field, f);
    const QColor band = selected && !active ? navy : ZelColorToQColor(blankField->Margin().Color());
    // The top and bottom bands take the full width and the side bands only the height between
    // them, so no pixel is filled twice.
    fill(canvas, {f.Left, f.Top, f.Right, m.Top}, band);
    fill(canvas, {f.Left, m.Top, m.Left, m.Bottom}, band);
    fill(canvas, {m.Right, m.Top, f.Right, m.Bottom}, band);
    fill(canvas, {f.Left, m.Bottom, f.Right, f.Bottom}, band);

    const TZelRect c = m_doc.InsetPadding(field, m);
    const QColor own = blankField->Transparent() ? QColor() : ZelColorToQColor(field->Color);
    if (printing) {
        fill(canvas, m, own);
    } else if (field->Record->Section->Mode() != smSpaceFilling) {
        // Selection goes before the highlight of editable fields, and that before the field's own
        // colour. A printed page gets the own colour alone.
        if (selected)
            fill(canvas, m, selectedBackground);
        else if (m_doc.ShowEditable && blankField->Editable())
            fill(canvas, {c.Left + 1, c.Top + 1, c.Right - 1, c.Bottom - 1}, ZelColorToQColor(m_doc.FocusedColor));
        else
            fill(canvas, m, own);
    }
    canvas.restore();

    // A field may continue another one. Picture, text colour and the test for the open editor come
    // from the head, while place, margins and orientation come from the field being painted. All
    // pieces of an edited field thus stay empty under the editor.
    TZelVirtualField *head = TZelDocCore::HeadField(field);
    const bool underEditor = !printing && m_options.EditedField && head == m_options.EditedField;
    if (intersects(m, recordRect) && !underEditor) {
        const TZelRect clip = intersected(c, recordRect);
        canvas.save();
        canvas.setClipRect(clip.ToQRect(), Qt::IntersectClip);
        if (head->Picture) {
            bool drawn = false;
            if (m_options.OnDrawData && c.Width() > 0 && c.Height() > 0) {
                // The owner draws in a bitmap with its origin at 0, 0 and cannot disturb the
                // canvas's clip or pen. The bitmap reaches the page only when drawn was set.
                QImage bitmap(c.Width(), c.Height(), QImage::Format_ARGB32_Premultiplied);
                bitmap.fill(Qt::transparent);
                {
                    QPainter p(&bitmap);
                    m_options.OnDrawData(p, {0, 0, c.Width(), c.Height()}, drawn);
                }
                if (drawn)
                    canvas.drawImage(QPoint(c.Left, c.Top), bitmap);
            } else {
                DrawPictureFitted(canvas, c, 0xFFFFFF, false, head->Picture.get());
            }
        }
        const QStringList texts = ZelFieldDisplayLines(m_doc, field);
        if (!texts.isEmpty()) {
            canvas.setFont(DrawFont(field));
            canvas.setPen(ZelColorToQColor(head->Font.Color, Qt::black));
            const int orientation = blankField->Font().Orientation;
            for (const TZelPlacedLine &line : ZelPlaceLines(m_doc, field, texts, c)) {
                canvas.save();
                // The origin moves to the line's place first, so that the rotation turns about
                // that point. Orientation counts tenths of a degree anticlockwise and QPainter
                // turns clockwise, hence the minus: 900 becomes -90 and the text runs upwards.
                canvas.translate(line.X, line.Y);
                if (orientation != 0)
                    canvas.rotate(-orientation / 10.0);
                canvas.drawText(QRect(0, 0, std::max(1, line.Width) + line.Height, line.Height),
                                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, line.Text);
                canvas.restore();
            }
        }
        canvas.restore();
    }
    // This comes after the clip to the record was dropped, so the frame is complete even where the
    // field reaches past its record.
    if (selected && !active)
        frame(canvas, f, navy);
}
