/*
 * Paints a coloured strip with a padlock, a caption and an edge line. ZelLockCaptionPicture draws
 * the picture for a type, and m_picture keeps it until the type changes. paintEvent stretches
 * parts of it over the current width and writes the caption on top. The setters change the stored
 * state and ask for a repaint.
 */
#include "foundation/ZelLockCaption.h"

#include "foundation/ZelButtonPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHeight = 32;

QString pictureName(TZelLockCaptionType type)
{
    switch (type) {
    case lcGreen: return QStringLiteral("zellockcaption_green");
    case lcRed: return QStringLiteral("zellockcaption_red");
    case lcYellow: return QStringLiteral("zellockcaption_yellow");
    default: return QStringLiteral("zellockcaption_white");
    }
}

// Copies a picture piece with stretching; rectangles right/bottom exclusive (x1, y1, x2, y2).
void blit(QPainter &p, const QImage &img, int sx1, int sy1, int sx2, int sy2, int dx1, int dy1, int dx2, int dy2)
{
    if (sx2 <= sx1 || sy2 <= sy1 || dx2 <= dx1 || dy2 <= dy1)
        return;
    p.drawImage(QRectF(dx1, dy1, dx2 - dx1, dy2 - dy1), img, QRectF(sx1, sy1, sx2 - sx1, sy2 - sy1));
}

} // namespace

// The name's ending picks the three colours; any other name keeps the white and grey set first.
QImage ZelLockCaptionPicture(const QString &name)
{
    QColor fill(255, 255, 255);
    QColor edge(190, 190, 190);
    QColor mark(128, 128, 128);
    if (name.endsWith(QLatin1String("_green"))) {
        fill = QColor(204, 240, 204);
        edge = QColor(90, 170, 90);
        mark = QColor(40, 120, 40);
    } else if (name.endsWith(QLatin1String("_red"))) {
        fill = QColor(250, 200, 200);
        edge = QColor(200, 80, 80);
        mark = QColor(160, 30, 30);
    } else if (name.endsWith(QLatin1String("_yellow"))) {
        fill = QColor(255, 244, 190);
        edge = QColor(210, 180, 70);
        mark = QColor(150, 120, 20);
    }
    QImage img(64, kHeight, QImage::Format_RGB32);
    img.fill(fill);
    QPainter p(&img);
    p.fillRect(0, kHeight - 1, 64, 1, edge);
    p.fillRect(63, 0, 1, kHeight, edge);
    // A padlock in the start piece.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mark, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(11, 15);
    shackle.lineTo(11, 11);
    // From (11, 11) the arc sweeps clockwise over the top to (21, 11). The body drawn next starts
    // at y = 14 and covers the ends of both legs at 15.
    shackle.arcTo(11, 6, 10, 10, 180, -180);
    shackle.lineTo(21, 15);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawRoundedRect(QRectF(8, 14, 16, 11), 2, 2);
    return img;
}

TZelLockCaption::TZelLockCaption(QWidget *parent) : QWidget(parent)
{
    // SetCaptionType loads nothing when the type is unchanged, so the initial lcYellow needs its
    // picture here.
    m_picture = ZelLockCaptionPicture(pictureName(m_type));
    setFixedHeight(kHeight);
    if (parent) {
        AnchorControl(this, akTop, 0, parent, asrTop);
        AnchorControl(this, akLeft, 0, parent, asrLeft);
        AnchorControl(this, akRight, 0, parent, asrRight);
    }
}

TZelLockCaption::~TZelLockCaption() = default;

void TZelLockCaption::SetCaptionType(TZelLockCaptionType type)
{
    if (m_type != type) {
        m_type = type;
        m_picture = ZelLockCaptionPicture(pictureName(type));
    }
    update();
}

void TZelLockCaption::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TZelLockCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = m_picture.width();
    const int h = m_picture.height();
    const int cw = width();
    const int ch = height();
    if (cw < 33) {
        p.drawImage(QPoint(0, 0), m_picture, QRect(0, 0, cw, ch));
    } else {
        blit(p, m_picture, 0, 0, 33, 32, 0, 0, 32, ch);
        // Source columns 31 to 62 are plain apart from the bottom line, so stretching them does
        // not show. Column 63 is left out to keep the right edge one pixel wide.
        blit(p, m_picture, w - 33, 0, w - 1, h, 32, 0, cw, ch);
    }
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        // drawText takes a baseline: with ch = 32, a font height of 16 and an ascent of 13 it is 8
        // + 13 = 21.
        p.drawText(32, (ch - fm.height()) / 2 + fm.ascent(), m_caption);
    }
    // Drawn last, so that a long caption does not cover the right edge.
    blit(p, m_picture, w - 1, 0, w, h, cw - 1, 0, cw, ch);
}
