/*
 * Fills an image with one colour and saves it into memory, the PNG and JPEG functions handing on
 * just a different format name.
 */
#pragma once
// Small one-colour pictures, encoded as the tests need them.
#include <QBuffer>
#include <QColor>
#include <QImage>

inline QByteArray ImageBytes(int width, int height, const QColor &color, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file suffix, so the format must be named.
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray PngBytes(int width, int height, const QColor &color = QColor(200, 10, 10))
{
    return ImageBytes(width, height, color, "PNG");
}

inline QByteArray JpegBytes(int width, int height, const QColor &color)
{
    return ImageBytes(width, height, color, "JPEG");
}
