#pragma once
// Mouse and key input as the platform delivers it: to the top-level window, which finds the
// widget under the point, and for a right button also sends the context-menu event the way
// the platform's window does. Sending to a widget itself skips both.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

inline QWindow *ZelTopWindowOf(QWidget *widget)
{
    QWidget *top = widget->window();
    return top ? top->windowHandle() : nullptr;
}

// Press and release of one button at a point of the widget. False when the widget has no
// window on screen yet.
inline bool ZelClickAt(QWidget *widget, const QPoint &local, Qt::MouseButton button = Qt::LeftButton,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *window = ZelTopWindowOf(widget);
    if (!window)
        return false;
    const QPointF at = widget->mapTo(widget->window(), local);
    const QPointF global = widget->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, modifiers);
    QApplication::sendEvent(window, &press);
    // The press may have closed or replaced the window (a popup that hid itself).
    if (ZelTopWindowOf(widget) != window)
        return true;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, modifiers);
    QApplication::sendEvent(window, &release);
    return true;
}

// One key event to the window that has the keyboard (a popup when one is open).
inline void ZelSendKey(QWidget *widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       const QString &text = QString(), bool autoRepeat = false)
{
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    if (QWindow *window = ZelTopWindowOf(widget))
        QApplication::sendEvent(window, &event);
}

inline void ZelTapKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString &text = QString())
{
    ZelSendKey(widget, QEvent::KeyPress, key, modifiers, text);
    ZelSendKey(widget, QEvent::KeyRelease, key, modifiers, text);
}

// Types the text key by key into whatever has the keyboard, as a keyboard would: a space is
// the space key, so that a focused button takes it as its own.
inline void ZelTypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        ZelTapKey(widget, c == u' ' ? int(Qt::Key_Space) : int(Qt::Key_unknown), Qt::NoModifier, QString(c));
}

// Shows the window, makes it the active one and lets it settle, as a user opening it sees it.
inline void ZelShowActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}
