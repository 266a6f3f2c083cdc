#pragma once
// Database events: a monitor registers a list of event names on a connection and emits
// EventAlert on the main thread for every event that was posted since the last alert.
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

class TZelConnection;

class TZelEventMonitor : public QObject
{
    Q_OBJECT
public:
    TZelEventMonitor(TZelConnection *connection, QStringList names, QObject *parent = nullptr);
    ~TZelEventMonitor() override;

    const QStringList &Names() const { return m_names; }
    // Raises the engine's error when the connection is not open.
    void Register();
    // Cancels the registration; also done by the connection before it detaches.
    void Unregister();
    bool Registered() const { return !m_blocks.empty(); }
    // True once the engine has reported the starting counts of every name: an event posted before
    // that may be counted in them and so never alerted.
    bool Armed() const;

signals:
    // count: how many times the event was posted since the last alert (at least 1).
    void EventAlert(const QString &name, int count);

private:
    struct TBlock;
    friend class TZelConnection;
    void delivered(quint64 serial, quint64 registration, QByteArray counts, std::chrono::steady_clock::time_point at);
    // Registers the block's names with the given counts: the engine answers once any of them
    // is passed.
    void queue(TBlock &block, const QByteArray &counts);
    // queue, a failure logged; false then.
    bool tryQueue(TBlock &block, const QByteArray &counts);
    // Registers the block again on a timer, later after each failure, while connected.
    void retryLater(quint64 serial);
    void probeUnanswered(quint64 serial, quint64 probe);
    TBlock *blockOf(quint64 serial) const;
    // The counts become the block's; gives what moved since the last ones.
    using TAlerts = QList<QPair<QString, int>>;
    TAlerts take(TBlock &block, const QByteArray &counts);
    void alert(const TAlerts &alerts);

    TZelConnection *m_connection;
    QStringList m_names;
    std::vector<std::unique_ptr<TBlock>> m_blocks;
};
