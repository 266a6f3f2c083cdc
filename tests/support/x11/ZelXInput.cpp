#include "ZelXInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

struct TZelXInput::TState
{
    Display *display = nullptr;
    xcb_connection_t *connection = nullptr;
    bool xtest = false;
};

TZelXInput::TZelXInput(const QString &display) : d(std::make_unique<TState>())
{
    const QByteArray name = display.toLocal8Bit();
    d->display = XOpenDisplay(name.constData());
    if (d->display) {
        int event = 0, error = 0, major = 0, minor = 0;
        d->xtest = XTestQueryExtension(d->display, &event, &error, &major, &minor);
    }
    d->connection = xcb_connect(name.constData(), nullptr);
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
    return d->display && d->xtest && d->connection && !xcb_connection_has_error(d->connection);
}

void TZelXInput::MoveTo(int x, int y)
{
    XTestFakeMotionEvent(d->display, -1, x, y, CurrentTime);
    XSync(d->display, False);
}

void TZelXInput::Click(int button)
{
    XTestFakeButtonEvent(d->display, unsigned(button), True, CurrentTime);
    XSync(d->display, False);
    QThread::msleep(30); // a finger's press, not a simultaneous pair
    XTestFakeButtonEvent(d->display, unsigned(button), False, CurrentTime);
    XSync(d->display, False);
}

void TZelXInput::ClickAt(int x, int y, int button)
{
    MoveTo(x, y);
    QThread::msleep(50);
    Click(button);
}

void TZelXInput::Tap(const char *key, std::initializer_list<const char *> held)
{
    auto code = [this](const char *name) { return XKeysymToKeycode(d->display, XStringToKeysym(name)); };
    for (const char *modifier : held)
        XTestFakeKeyEvent(d->display, code(modifier), True, CurrentTime);
    XTestFakeKeyEvent(d->display, code(key), True, CurrentTime);
    XSync(d->display, False);
    QThread::msleep(20);
    XTestFakeKeyEvent(d->display, code(key), False, CurrentTime);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        XTestFakeKeyEvent(d->display, code(*it), False, CurrentTime);
    XSync(d->display, False);
}

bool TZelXInput::OnScreen(uint32_t window)
{
    if (!window)
        return false;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(d->connection, xcb_get_window_attributes(d->connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

bool TZelXInput::WaitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}
