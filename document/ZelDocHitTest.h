#pragma once
// Where things of a document lie under a point of the view, and where the lines of a field are
// drawn inside its content box. Points are client pixels; a point on a rectangle's edge counts
// as inside. Plain functions over the core, so that they work without a widget.
#include "document/ZelDocCore.h"

#include <QList>
#include <QString>

struct TZelRecordHit
{
    TZelVirtualRecord *Record = nullptr;
    // The point's offsets inside the record's rectangle.
    int X = 0;
    int Y = 0;
};

struct TZelSketchHit
{
    TZelVirtualSketch *Sketch = nullptr;
    int X = 0;
    int Y = 0;
};

struct TZelFieldHit
{
    TZelVirtualField *Field = nullptr;
    // Characters before the caret, and the line counted through the whole continuation group.
    int CaretColumn = 0;
    int CaretLine = 0;
};

// One line of a field as painting places it: the text drawn and the top-left corner of its
// unrotated text cell (the rotation turns round that corner).
struct TZelPlacedLine
{
    QString Text;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

// The rectangle a placed line covers on the view, turned by the orientation (tenths of a degree).
TZelRect ZelPlacedLineRect(const TZelPlacedLine &line, int orientation);

// The caret for a point in a placed line, in UTF-16 units: after the prefix of whole code points
// whose end (the prefix measured alone in font) lies nearest to the point along the text's
// direction; the shorter prefix on a tie; 0 when the line's start is nearest. line.Width must
// be the width of the whole text in font.
int ZelCaretInLine(const TZelPlacedLine &line, const QFont &font, int orientation, int x, int y);

// Places texts (one per line, trailing line breaks dropped) inside content as the head field's
// alignment, layout and the blank field's font orientation say.
QList<TZelPlacedLine> ZelPlaceLines(const TZelDocCore &doc, const TZelVirtualField *field, const QStringList &texts,
                                    const TZelRect &content);
// The texts painting draws for a field: its own lines, or for a non-editable field with a
// formula the formula's value (wrapped for list fields); each formatted by the blank's format.
QStringList ZelFieldDisplayLines(TZelDocCore &doc, TZelVirtualField *field);

int ZelPageAtY(const TZelDocCore &doc, int y);
TZelRecordHit ZelBodyRecordAt(const TZelDocCore &doc, int x, int y);
TZelSketchHit ZelSketchAtPoint(const TZelDocCore &doc, int x, int y);
// Null while ReadOnly; the last visible editable field under the point, with the caret.
TZelFieldHit ZelEditableFieldAt(TZelDocCore &doc, int x, int y);
// Null while ReadOnly; of several visible fields under the point the first one.
TZelVirtualField *ZelFieldAtPoint(const TZelDocCore &doc, int x, int y);
// The body record a sketch dragged to the point goes to.
TZelRecordHit ZelDropRecordAt(const TZelDocCore &doc, int x, int y);
// The 10 x 10 pixel square at the bottom-right corner of rect, cut to rect.
bool ZelInGrip(const TZelRect &rect, int x, int y);
