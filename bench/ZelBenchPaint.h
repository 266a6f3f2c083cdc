#pragma once
// Waiting in a benchmark as the program's event loop waits, and watching a widget's paints.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <functional>

// Processes events until done answers true or the time is up; true when it did.
template <typename F> bool ZelBenchWaitFor(F done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Calls painted after every paint of the widget.
class TZelPaintWatch : public QObject
{
public:
    TZelPaintWatch(QWidget *widget, std::function<void()> painted) : m_widget(widget), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    ~TZelPaintWatch() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The paint runs on once this returns; a waiter looks only after the events are done.
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_painted;
};
