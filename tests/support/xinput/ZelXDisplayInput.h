#pragma once
// The pointer and the windows as the X server has them, for programs that a test runs on a real
// display (TZelXDisplay): input goes in through XTEST, as a user's would, and window places are
// asked of the server, not of Qt.
#include <QPoint>
#include <QRect>

class TZelXDisplayInput
{
public:
    // Opens a connection of its own to $DISPLAY; Ok() is false without one or without XTEST.
    TZelXDisplayInput();
    ~TZelXDisplayInput();
    TZelXDisplayInput(const TZelXDisplayInput &) = delete;
    TZelXDisplayInput &operator=(const TZelXDisplayInput &) = delete;

    bool Ok() const { return m_display && m_xtest; }
    void MoveTo(QPoint global);
    void Press(int button = 1);
    void Release(int button = 1);

    // The client area of a window in root coordinates; null when the server does not know it.
    QRect ClientRect(quint64 window) const;
    // The window manager's frame around it: its top-level ancestor below the root.
    QRect FrameRect(quint64 window) const;
    bool IsShown(quint64 window) const;

private:
    void *m_display = nullptr;
    bool m_xtest = false;
};
