#pragma once
// Drawing of a document's pages: page background and style, records, fields with their borders,
// background, picture and text, sketches in drawing order, and on screen the selection marks.
// The same page routine draws on a printer, without marks and with the space-filling rows.
#include "document/ZelDocCore.h"

#include <QRect>

#include <functional>
#include <optional>

class QPainter;

struct TZelPaintOptions
{
    bool Printing = false;
    // Only what meets it is drawn; empty: everything.
    QRect Clip;
    // The field the open in-place editor covers: its text is not drawn.
    const TZelVirtualField *EditedField = nullptr;
    // Where the active sketch is drawn while the mouse drags it.
    std::optional<TZelRect> DragRect;
    // Lets the owner draw a field's picture itself into a bitmap of the content box's size;
    // set drawn when it did.
    std::function<void(QPainter &canvas, const TZelRect &rect, bool &drawn)> OnDrawData;
};

class TZelDocPainter
{
public:
    TZelDocPainter(TZelDocCore &doc, TZelPaintOptions options) : m_doc(doc), m_options(std::move(options)) {}

    void PaintPage(QPainter &canvas, const TZelRect &pageRect, int pageIndex);
    void PaintPageBackground(QPainter &canvas, const TZelRect &pageRect);
    void PaintRecord(QPainter &canvas, TZelVirtualRecord *record, const TZelRect &recordRect);
    void PaintField(QPainter &canvas, TZelVirtualField *field, const TZelRect &recordRect);
    // The picture fitted proportionally and centred into rect; nothing without a picture.
    static void DrawPictureFitted(QPainter &canvas, const TZelRect &rect, int transparentColor, bool transparent,
                                  const TZelVirtualData *data);
    // The font a field's text is drawn in: the measuring font in pixels, so that screen and
    // printer draw the size the layout measured.
    QFont DrawFont(const TZelVirtualField *field) const;

    // How many space-filling rows fit below the body of a printed page; 0 for rows without height.
    static int SpaceFillingCount(int freeHeight, int rowHeight);

private:
    void paintSketch(QPainter &canvas, TZelVirtualSketch *sketch, const TZelRect &recordRect, const TZelRect &content,
                     int sketchScale);
    bool visible(const TZelRect &rect) const;

    TZelDocCore &m_doc;
    TZelPaintOptions m_options;
};

// The proportional fit of a picture of the given size into target, centred.
TZelRect ZelFitProportional(int pictureWidth, int pictureHeight, const TZelRect &target);
// A step of the page styles in pixels: never below one, so that no loop stalls.
int ZelPaintStep(int pixels);
