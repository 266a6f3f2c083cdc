#pragma once
// Lets the database's events arrive until the condition holds, bounded so that a fault fails
// instead of hanging: the milliseconds it took, or -1.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

inline qint64 ZelWaitUntil(const std::function<bool()> &done, qint64 limitMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return clock.elapsed();
}
