#pragma once
// The models' rectangle: right and bottom are exclusive, so Width is Right - Left. QRect's
// right() is inclusive; convert only where painting needs a QRect.
#include <QRect>

struct TZelRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    void Offset(int dx, int dy)
    {
        Left += dx;
        Right += dx;
        Top += dy;
        Bottom += dy;
    }

    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    static TZelRect FromQRect(const QRect &rect)
    {
        return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
    }

    friend bool operator==(const TZelRect &, const TZelRect &) = default;
};
