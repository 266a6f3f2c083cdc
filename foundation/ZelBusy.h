#pragma once
// The busy cursor for long work, with repaints while the work goes on.
#include <functional>

class QObject;

// While a scope lives, long reads let the window repaint now and then (user input waits) and
// the busy cursor is shown.
class TZelBusyScope
{
public:
    TZelBusyScope();
    ~TZelBusyScope();
    TZelBusyScope(const TZelBusyScope &) = delete;
    TZelBusyScope &operator=(const TZelBusyScope &) = delete;
    static bool Active();
};
// Repaints the windows when a busy scope is active and the last repaint was a while ago.
void ZelBusyTick();
// Runs work from the event loop once no busy scope is active (soon, when none is), unless
// context is gone by then.
void ZelWhenNotBusy(QObject *context, std::function<void()> work);
