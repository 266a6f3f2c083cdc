/*
 * Injects pointer and key events through XTEST on an Xlib connection and reads window state
 * through a separate xcb connection to the same display. The constructor opens both, and the input
 * calls and window queries do nothing or return false or a null rectangle unless Connected()
 * holds. Input calls end with XSync, so the server has processed the events before a later query
 * goes out on the other connection. How programs and the window manager react is not awaited,
 * which is what WaitFor polls for. A build without XTEST gets inert versions of the same methods.
 */
#include "support/x11/ZelXInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#if ZEL_HAVE_XTEST

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>

struct TZelXInput::TState
{
    Display *display = nullptr;
    xcb_connection_t *connection = nullptr;
    bool xtest = false;
};

namespace {

// Where the window's client area lies on the root window; null for an unknown window.
QRect rootRect(xcb_connection_t *connection, xcb_window_t window)
{
    // The null error argument makes xcb drop the error, so an unknown or already destroyed window
    // shows up only as a null reply. Replies are allocated for the caller, who has to free them.
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return {};
    QRect rect;
    // A window's own x and y are relative to its parent, so its origin is translated to the root
    // instead. A borderless client at (4, 24) in a borderless frame at (100, 50) gives (104, 74).
    if (xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr)) {
        rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        std::free(at);
    }
    std::free(geometry);
    return rect;
}

} // namespace

// Speaks for the build only; whether a server answers and has XTEST is known after construction,
// from Connected().
QString TZelXInput::Unavailable() { return {}; }

TZelXInput::TZelXInput(const QString &display) : d(std::make_unique<TState>())
{
    const QByteArray name = display.toLocal8Bit();
    // Points into name's buffer, so name has to live until both connections are opened. Null makes
    // both libraries fall back to $DISPLAY.
    const char *named = name.isEmpty() ? nullptr : name.constData();
    d->display = XOpenDisplay(named);
    if (d->display) {
        int event = 0, error = 0, major = 0, minor = 0;
        d->xtest = XTestQueryExtension(d->display, &event, &error, &major, &minor);
    }
    d->connection = xcb_connect(named, nullptr);
}

TZelXInput::~TZelXInput()
{
    if (d->display)
        XCloseDisplay(d->display);
    if (d->connection)
        xcb_disconnect(d->connection);
}

bool TZelXInput::Connected() const
{
    // xcb_connect returns an object even when it fails, so the pointer alone proves nothing and
    // the error state is asked too.
    return d->display && d->xtest && d->connection && !xcb_connection_has_error(d->connection);
}

void TZelXInput::MoveTo(int x, int y)
{
    if (!Connected())
        return;
    // Screen -1 means the screen the pointer is on. The last argument is a delay in milliseconds,
    // and CurrentTime is 0, so the event is not delayed.
    XTestFakeMotionEvent(d->display, -1, x, y, CurrentTime);
    XSync(d->display, False);
}

void TZelXInput::Press(int button)
{
    if (!Connected())
        return;
    XTestFakeButtonEvent(d->display, unsigned(button), True, CurrentTime);
    XSync(d->display, False);
}

void TZelXInput::Release(int button)
{
    if (!Connected())
        return;
    XTestFakeButtonEvent(d->display, unsigned(button), False, CurrentTime);
    XSync(d->display, False);
}

void TZelXInput::Tap(const char *key, std::initializer_list<const char *> held)
{
    if (!Connected())
        return;
    // The keycode ignores the shift level: a symbol that needs Shift comes out right only with
    // "Shift_L" among the held keys.
    auto code = [this](const char *name) { return XKeysymToKeycode(d->display, XStringToKeysym(name)); };
    for (const char *modifier : held)
        XTestFakeKeyEvent(d->display, code(modifier), True, CurrentTime);
    XTestFakeKeyEvent(d->display, code(key), True, CurrentTime);
    XSync(d->display, False);
    QThread::msleep(20);
    XTestFakeKeyEvent(d->display, code(key), False, CurrentTime);
    // Modifiers go up in reverse order, after the key: held {"Control_L", "Shift_L"} with "Up"
    // presses Control, Shift, Up and releases Up, Shift, Control.
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        XTestFakeKeyEvent(d->display, code(*it), False, CurrentTime);
    XSync(d->display, False);
}

bool TZelXInput::OnScreen(uint32_t window) const
{
    if (!window || !Connected())
        return false;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(d->connection, xcb_get_window_attributes(d->connection, window), nullptr);
    // Viewable also requires every ancestor to be mapped, so a mapped client inside an unmapped
    // frame counts as not on screen.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

QRect TZelXInput::ClientRect(uint32_t window) const
{
    return window && Connected() ? rootRect(d->connection, window) : QRect();
}

QRect TZelXInput::FrameRect(uint32_t window) const
{
    if (!window || !Connected())
        return {};
    xcb_window_t current = window;
    // Climbs until the parent is the root. For a client in a single frame, the first pass moves to
    // the frame and the second returns its rectangle; a window without a frame yields its own. The
    // bound ends the climb with a null rectangle after 16 levels.
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(d->connection, xcb_query_tree(d->connection, current), nullptr);
        if (!tree)
            return {};
        const xcb_window_t root = tree->root, parent = tree->parent;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return rootRect(d->connection, current);
        current = parent;
    }
    return {};
}

#else

// Empty, yet it must be complete here because the unique_ptr creates and deletes it.
struct TZelXInput::TState
{
};

QString TZelXInput::Unavailable()
{
    return QStringLiteral("built without XTEST and the X client libraries (package libxtst-dev)");
}

TZelXInput::TZelXInput(const QString &) : d(std::make_unique<TState>()) {}
TZelXInput::~TZelXInput() = default;
bool TZelXInput::Connected() const { return false; }
void TZelXInput::MoveTo(int, int) {}
void TZelXInput::Press(int) {}
void TZelXInput::Release(int) {}
void TZelXInput::Tap(const char *, std::initializer_list<const char *>) {}
bool TZelXInput::OnScreen(uint32_t) const { return false; }
QRect TZelXInput::ClientRect(uint32_t) const { return {}; }
QRect TZelXInput::FrameRect(uint32_t) const { return {}; }

#endif

void TZelXInput::Click(int button)
{
    Press(button);
    QThread::msleep(30); // a finger's press, not a simultaneous pair
    Release(button);
}

void TZelXInput::ClickAt(int x, int y, int button)
{
    MoveTo(x, y);
    // Gives the program under the pointer time to handle the motion before the button goes down.
    QThread::msleep(50);
    Click(button);
}

bool TZelXInput::WaitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Tested before the clock, so the condition is tried at least once even with 0
        // milliseconds, and once more after the last sleep.
        if (condition())
            return true;
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}
