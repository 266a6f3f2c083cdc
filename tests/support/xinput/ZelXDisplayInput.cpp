/*
 * Sends pointer input and asks for window places over one Xlib connection, opened in the
 * constructor and closed in the destructor. Because both share it, the server handles a query
 * after the input sent before it, so flushing is enough here. Input needs XTEST as well, while the
 * queries need only the open display.
 */
#include "support/xinput/ZelXDisplayInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// The class holds the display as void *, so its header needs no Xlib types; this turns it back.
Display *dpy(void *display) { return static_cast<Display *>(display); }

QRect rootRect(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // Attribute positions are relative to the parent, hence the translation of the window's origin
    // to the root. The child output is required by the call but not used.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

} // namespace

TZelXDisplayInput::TZelXDisplayInput()
{
    Display *display = XOpenDisplay(nullptr);
    m_display = display;
    if (!display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
}

TZelXDisplayInput::~TZelXDisplayInput()
{
    if (m_display)
        XCloseDisplay(dpy(m_display));
}

void TZelXDisplayInput::MoveTo(QPoint global)
{
    if (!Ok())
        return;
    XTestFakeMotionEvent(dpy(m_display), -1, global.x(), global.y(), CurrentTime);
    // Without the flush the event could stay in Xlib's output buffer until a later call sends it.
    XFlush(dpy(m_display));
}

void TZelXDisplayInput::Press(int button)
{
    if (!Ok())
        return;
    XTestFakeButtonEvent(dpy(m_display), unsigned(button), True, CurrentTime);
    XFlush(dpy(m_display));
}

void TZelXDisplayInput::Release(int button)
{
    if (!Ok())
        return;
    XTestFakeButtonEvent(dpy(m_display), unsigned(button), False, CurrentTime);
    XFlush(dpy(m_display));
}

QRect TZelXDisplayInput::ClientRect(quint64 window) const
{
    return m_display ? rootRect(dpy(m_display), Window(window)) : QRect();
}

QRect TZelXDisplayInput::FrameRect(quint64 window) const
{
    if (!m_display)
        return {};
    Display *display = dpy(m_display);
    Window current = Window(window);
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return {};
        // Xlib allocates the child list at each level, though only the parent is wanted; it is
        // null for a window without children.
        if (children)
            XFree(children);
        // A parent equal to the root marks the top-level window, and 0 means the climb began at
        // the root itself.
        if (parent == root || parent == 0)
            return rootRect(display, current);
        current = parent;
    }
    return {};
}

bool TZelXDisplayInput::IsShown(quint64 window) const
{
    XWindowAttributes attributes;
    // The attributes are filled only when the call succeeds, so the order of these tests matters.
    return m_display && XGetWindowAttributes(dpy(m_display), Window(window), &attributes)
           && attributes.map_state == IsViewable;
}
