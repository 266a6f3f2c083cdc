/*
 * Fits and tests rectangles, loads and saves pictures through file dialogs, and greys, flips or
 * turns images in place. Both dialogs pick their filter and format from the file name's
 * lower-cased extension. The flips and turns share remap, which copies the image pixel by pixel to
 * the place a small function gives it. A null image pointer makes the bitmap functions do nothing.
 */
#include "foundation/ZelGraphics.h"

#include "foundation/ZelDirUtils.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelMath.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {
// The order matters: OpenPictureFilterIndex and SavePictureFilterIndex return positions in this
// list, and the save dialog takes the first three entries, which leaves out the one for all files.
const QStringList &pictureFilters()
{
    static const QStringList filters = {
        QStringLiteral("Bitmap Picture (*.bmp)"),
        QStringLiteral("Joint Photographic Experts Group (*.jpg)"),
        QStringLiteral("Portable network graphics (*.png)"),
        QStringLiteral("Все файлы (*.*)"),
    };
    return filters;
}

// The result carries its dot, so "Photo.PNG" gives ".png". A name without a suffix gives an empty
// string, which matches none of the known extensions.
QString extensionOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// Writes every pixel of the result from a copy, so the caller's QImage object stays the same.
template <typename Map>
void remap(QImage *bitmap, int width, int height, Map target)
{
    if (!bitmap || bitmap->isNull())
        return;
    const QImage source = bitmap->copy();
    // The new image starts with undefined pixels, so target has to reach each position of the
    // width by height area exactly once.
    QImage result(width, height, source.format());
    result.setColorTable(source.colorTable());
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    // In an image with a colour table setPixel expects a table index, not a colour, so the index
    // is carried over and the table is copied as it is.
    const bool indexed = source.colorCount() > 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPoint to = target(x, y, source.width(), source.height());
            result.setPixel(to, indexed ? uint(source.pixelIndex(x, y)) : source.pixel(x, y));
        }
    }
    *bitmap = result;
}
}

// For bounds {0, 0, 100, 100}, a source {90, 10, 130, 50} fits in size and is moved by -30 to {60,
// 10, 100, 50}. A source {0, 0, 200, 100} is too wide and is scaled down to {0, 0, 100, 50}.
TZelRect FitRect(const TZelRect &source, const TZelRect &bounds)
{
    if (RectInRect(source, bounds))
        return source;
    const int sw = source.Width(), sh = source.Height();
    const int bw = bounds.Width(), bh = bounds.Height();
    if (bw <= 0 || bh <= 0)
        return {bounds.Left, bounds.Top, bounds.Left, bounds.Top};
    if (sw <= bw && sh <= bh) {
        // The source is no larger than the bounds here, so it can stick out on one side at most
        // per axis, and one shift per axis is enough.
        const int dx = source.Right > bounds.Right ? bounds.Right - source.Right
                     : source.Left < bounds.Left   ? bounds.Left - source.Left
                                                   : 0;
        const int dy = source.Bottom > bounds.Bottom ? bounds.Bottom - source.Bottom
                     : source.Top < bounds.Top       ? bounds.Top - source.Top
                                                     : 0;
        TZelRect moved = source;
        moved.Offset(dx, dy);
        return moved;
    }
    int width = 0, height = 0;
    // The axis with the larger ratio fills the bounds and the other follows in proportion. At
    // least one side exceeds the bounds here, so the larger ratio is above 1 and the side divided
    // by cannot be zero.
    if (double(sw) / bw > double(sh) / bh) {
        width = bw;
        height = RoundHalfEven(double(bw) / sw * sh);
    } else {
        height = bh;
        width = RoundHalfEven(double(bh) / sh * sw);
    }
    // The scaled rectangle keeps the source's corner where it can and is pushed back only as far
    // as the bounds require.
    int left = source.Left;
    if (left < bounds.Left)
        left = bounds.Left;
    else if (left > bounds.Right - width)
        left = bounds.Right - width;
    int top = source.Top;
    if (top < bounds.Top)
        top = bounds.Top;
    else if (top > bounds.Bottom - height)
        top = bounds.Bottom - height;
    return {left, top, left + width, top + height};
}

bool RectsOverlap(const TZelRect &a, const TZelRect &b)
{
    // Two ranges meet when the span around both is no longer than their lengths added. 0..10 and
    // 10..20 span 20 of 20 and touch; 0..10 and 11..20 span 20 of 19 and do not.
    const int spanX = std::max(a.Right, b.Right) - std::min(a.Left, b.Left);
    const int spanY = std::max(a.Bottom, b.Bottom) - std::min(a.Top, b.Top);
    return spanX <= a.Width() + b.Width() && spanY <= a.Height() + b.Height();
}

bool PointInRect(int x, int y, const TZelRect &rect)
{
    return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

bool RectInRect(const TZelRect &inner, const TZelRect &outer)
{
    return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
           inner.Bottom <= outer.Bottom;
}

// An extension outside the three known ones, or none at all, preselects the entry for all files.
int OpenPictureFilterIndex(const QString &fileName)
{
    const QString ext = extensionOf(fileName);
    return ext == u".png" ? 2 : ext == u".jpg" ? 1 : ext == u".bmp" ? 0 : 3;
}

int SavePictureFilterIndex(const QString &fileName)
{
    const QString ext = extensionOf(fileName);
    return ext == u".png" ? 2 : ext == u".jpg" ? 1 : 0;
}

const char *PictureFormatForFile(const QString &fileName)
{
    const QString ext = extensionOf(fileName);
    return ext == u".png" ? "PNG" : ext == u".jpg" ? "JPEG" : "BMP";
}

namespace {
// Far above any photo or sketch a user picks.
constexpr qint64 kMaxPictureFileSize = 64 * 1024 * 1024;
} // namespace

QString OpenPictureDialog(QImage &image, const QString &fileName)
{
    const QStringList &filters = pictureFilters();
    QString selected = filters[OpenPictureFilterIndex(fileName)];
    const QString chosen = ZelUi().OpenFileNameFiltered(QApplication::activeWindow(), QString(), fileName,
                                                        filters.join(QStringLiteral(";;")), &selected);
    if (chosen.isEmpty())
        return QString();
    QByteArray data;
    if (!ZelReadRegularFile(chosen, kMaxPictureFileSize, data))
        throw TZelException(QString(rsfilebad).replace(QStringLiteral("%s"), chosen));
    // The reader gets the bytes without a file name, so the format is found from the content and
    // not from the extension.
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QImage loaded = reader.read();
    if (loaded.isNull())
        // Qt's reason is no text for the user: the file is not a picture we can read.
        throw TZelException(rsexinvalidfileformat + QStringLiteral("\r\n") + chosen);
    // Assigned only after the picture has been decoded, so a cancel or an exception leaves the
    // caller's image as it was.
    image = loaded;
    return chosen;
}

QString SavePictureDialog(const QImage &image, const QString &fileName)
{
    const QStringList filters = pictureFilters().mid(0, 3);
    QString selected = filters[SavePictureFilterIndex(fileName)];
    const QString chosen = ZelUi().SaveFileNameFiltered(QApplication::activeWindow(), QString(), fileName,
                                                        filters.join(QStringLiteral(";;")), &selected);
    if (chosen.isEmpty())
        return QString();
    // The format follows the name finally chosen, not the filter selected in the dialog.
    ZelWriteImageSafely(chosen, image, PictureFormatForFile(chosen));
    return chosen;
}

int TextWidthInFont(const QFont &font, const QString &text)
{
    // The painter needs a device to give font metrics; nothing is drawn on this one.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font);
    return painter.fontMetrics().horizontalAdvance(text);
}

void GrayBitmap(QImage *bitmap)
{
    if (!bitmap || bitmap->isNull())
        return;
    // The loop writes colours, which setPixel accepts only in an image without a colour table, so
    // other depths become 32 bit first. The caller's image keeps that new format.
    if (bitmap->depth() != 32)
        *bitmap = bitmap->convertToFormat(bitmap->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            const QRgb p = bitmap->pixel(x, y);
            // A pixel of 10, 20, 31 adds up to 61 and becomes 20 in all three channels; its alpha
            // is kept.
            const int v = std::min(255, RoundHalfEven((qRed(p) + qGreen(p) + qBlue(p)) / 3.0));
            bitmap->setPixel(x, y, qRgba(v, v, v, qAlpha(p)));
        }
    }
}

// The pointer is tested here as well as in remap, because the width and height are read from it
// before the call.
void FlipHorizontal(QImage *bitmap)
{
    if (bitmap)
        remap(bitmap, bitmap->width(), bitmap->height(), [](int x, int y, int w, int) { return QPoint(w - 1 - x, y); });
}

void FlipVertical(QImage *bitmap)
{
    if (bitmap)
        remap(bitmap, bitmap->width(), bitmap->height(), [](int x, int y, int, int h) { return QPoint(x, h - 1 - y); });
}

void Rotate180(QImage *bitmap)
{
    if (bitmap)
        remap(bitmap, bitmap->width(), bitmap->height(),
              [](int x, int y, int w, int h) { return QPoint(w - 1 - x, h - 1 - y); });
}

// Width and height change places. In an image 3 wide and 2 high the top right pixel (2, 0) goes to
// (0, 0), the top left.
void RotateLeft(QImage *bitmap)
{
    if (bitmap)
        remap(bitmap, bitmap->height(), bitmap->width(), [](int x, int y, int w, int) { return QPoint(y, w - 1 - x); });
}

// In an image 3 wide and 2 high the top left pixel (0, 0) goes to (1, 0), the top right of the 2
// wide result.
void RotateRight(QImage *bitmap)
{
    if (bitmap)
        remap(bitmap, bitmap->height(), bitmap->width(), [](int x, int y, int, int h) { return QPoint(h - 1 - y, x); });
}
