#pragma once
// Waiting in a benchmark as the program's event loop waits, and watching a widget's paints.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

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

// Notes the first paint of the widget that shows what shows says it must, given the rectangle
// painted: a round ends at the paint that shows its last change, not at any paint before it.
class TZelShownPaint : public QObject
{
public:
    TZelShownPaint(QWidget *widget, std::function<bool(const QRect &)> shows) : m_widget(widget), m_shows(std::move(shows))
    {
        widget->installEventFilter(this);
    }
    ~TZelShownPaint() override { m_widget->removeEventFilter(this); }
    void Arm() { m_seen = false; }
    bool Seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The paint runs on once this returns: what the widget holds now is what it paints.
        if (watched == m_widget && event->type() == QEvent::Paint && !m_seen)
            m_seen = m_shows(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }

private:
    QWidget *m_widget;
    std::function<bool(const QRect &)> m_shows;
    bool m_seen = false;
};

// The times of rounds from another copy's commits to the paint that shows them: each round's
// own is that of its last commit to the paint; "burst_ms" is from its first commit, on average.
// The rounds' own times are given as their least, median and greatest, the bursts' greatest too.
class TZelRepaintTimes
{
public:
    using Time = std::chrono::steady_clock::time_point;
    void Add(benchmark::State &state, Time first, Time last, Time painted)
    {
        const double seconds = std::chrono::duration<double>(painted - last).count();
        state.SetIterationTime(seconds);
        m_rounds.push_back(seconds);
        const double burst = std::chrono::duration<double>(painted - first).count();
        m_burst += burst;
        m_slowestBurst = std::max(m_slowestBurst, burst);
    }
    void Report(benchmark::State &state) const
    {
        state.counters["burst_ms"] = 1000 * m_burst / double(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters["burst_slowest_ms"] = 1000 * m_slowestBurst;
        if (m_rounds.empty())
            return;
        std::vector<double> rounds = m_rounds;
        std::sort(rounds.begin(), rounds.end());
        const size_t n = rounds.size();
        state.counters["min_ms"] = 1000 * rounds.front();
        state.counters["median_ms"] = 1000 * (n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2);
        state.counters["slowest_ms"] = 1000 * rounds.back();
    }

private:
    double m_burst = 0;
    double m_slowestBurst = 0;
    std::vector<double> m_rounds;
};
