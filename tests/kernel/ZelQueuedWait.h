#pragma once
// Lets the main thread's queued calls (the engine's deliveries handed over) run until the
// condition holds; bounded, so that what never comes fails the test instead of hanging it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <typename F> bool ZelWaitWithQueuedCalls(F condition, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return condition();
}
