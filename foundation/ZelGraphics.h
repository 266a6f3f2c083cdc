#pragma once
// Rectangle tests, fitting a picture into a box, the picture file dialogs, and in-place flips,
// rotations and grey of bitmaps.
#include "foundation/ZelRect.h"

#include <QString>

class QFont;
class QImage;

// A rectangle of Source's proportions inside Bounds, moving Source as little as possible: kept
// when inside, moved when it fits, else scaled down. Bounds without width or height give an
// empty rectangle at their top-left corner.
TZelRect FitRect(const TZelRect &source, const TZelRect &bounds);
// Overlapping or touching.
bool RectsOverlap(const TZelRect &a, const TZelRect &b);
// Edges included on all four sides.
bool PointInRect(int x, int y, const TZelRect &rect);
bool RectInRect(const TZelRect &inner, const TZelRect &outer);

// The filter entry preselected for a file name: 0 bitmap, 1 JPEG, 2 PNG, 3 all files (open only).
int OpenPictureFilterIndex(const QString &fileName);
int SavePictureFilterIndex(const QString &fileName);
// The format a picture is saved in, by the lower-cased extension: "PNG", "JPEG" or "BMP".
const char *PictureFormatForFile(const QString &fileName);
// Asks for a picture file and loads it into image; the chosen name, or empty when cancelled
// (the image is then unchanged). Raises TZelException when the file cannot be read as a picture.
QString OpenPictureDialog(QImage &image, const QString &fileName);
// Asks for a file name and writes image there in the format of its extension; the chosen name,
// or empty when cancelled. Raises TZelException when the file cannot be written.
QString SavePictureDialog(const QImage &image, const QString &fileName);

int TextWidthInFont(const QFont &font, const QString &text);

// Each pixel becomes the rounded average of its red, green and blue; null or empty: nothing.
void GrayBitmap(QImage *bitmap);
void FlipHorizontal(QImage *bitmap);
void FlipVertical(QImage *bitmap);
void Rotate180(QImage *bitmap);
// A quarter turn counter-clockwise.
void RotateLeft(QImage *bitmap);
// A quarter turn clockwise.
void RotateRight(QImage *bitmap);
