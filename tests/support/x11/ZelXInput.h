#pragma once
// Input as a user gives it and what the X server shows, for tests and the programs they run on
// a display of their own (TZelXDisplay), whose faults can lie in how the window system delivers
// input and places windows (menus, popups, grabs, focus, frames): the pointer and the keys go
// through the XTEST extension, as from real devices, and the state and place of a window are
// asked of the server, not of the toolkit.
//
// Built without the X client libraries (package libxtst-dev) the class is still there, but
// connects to nothing: Unavailable() says why, for a skip.
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class TZelXInput
{
public:
    // Why input through the X server cannot be had in this build; empty when it can.
    static QString Unavailable();

    // Connects to the display (":N"; $DISPLAY when empty); Connected() tells whether it worked
    // and XTEST is there.
    explicit TZelXInput(const QString &display = QString());
    ~TZelXInput();
    TZelXInput(const TZelXInput &) = delete;
    TZelXInput &operator=(const TZelXInput &) = delete;
    bool Connected() const;

    // Pointer and buttons (1 left, 3 right); nothing happens without a connection.
    void MoveTo(int x, int y);
    void MoveTo(QPoint global) { MoveTo(global.x(), global.y()); }
    void Press(int button = 1);
    void Release(int button = 1);
    // Press and release of a button where the pointer is.
    void Click(int button);
    void ClickAt(int x, int y, int button);
    // One key by its keysym name ("Escape", "Up", "Return", "F10", "Menu"), with modifiers held
    // by their keysym names ("Shift_L").
    void Tap(const char *key, std::initializer_list<const char *> held = {});

    // The server's view of a window: mapped and viewable (false for 0 or an unknown window).
    bool OnScreen(uint32_t window) const;
    // The client area of a window in root coordinates; null when the server does not know it.
    QRect ClientRect(uint32_t window) const;
    // The window manager's frame around it: its top-level ancestor below the root.
    QRect FrameRect(uint32_t window) const;

    // Polls the condition, with the events flushed, until it holds or the time is up.
    static bool WaitFor(const std::function<bool()> &condition, int milliseconds);

private:
    struct TState;
    std::unique_ptr<TState> d;
};
