#include "kernel/ZelEvents.h"

#include "foundation/ZelException.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelFbApi.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>

using namespace Firebird;

namespace {

using Clock = std::chrono::steady_clock;

// The engine allows at most 15 names in one event block.
constexpr int namesPerBlock = 15;

// A delivery that waited this long for the main thread may be behind the engine's counts.
constexpr auto lateDelivery = std::chrono::milliseconds(2);
// How long the main thread waits for the engine to tell the counts as they stand; it answers
// at once, so this bounds only a stalled engine.
constexpr auto probeAnswer = std::chrono::milliseconds(200);
// After a registration failed, the next try waits this long, twice as long after each failure.
constexpr int firstRetryMs = 250;
constexpr int lastRetryMs = 8000;

// The engine calls this on its own thread; it only hands the counts to the main thread. The
// engine holds a raw pointer and may call after a cancel returned, so the monitor never frees it:
// it is retired (ZelFb::Retire) and lives until no delivery is under way or still to come.
class TCallback : public IEventCallbackImpl<TCallback, CheckStatusWrapper>, public ZelFb::TRetired
{
public:
    // Gets the counts, the registration they answer and when the engine called.
    std::function<void(const QByteArray &, quint64, Clock::time_point)> onEvent;
    QMutex mutex;
    // Registrations whose one delivery has not ended; raised before each one is made.
    std::atomic<int> pending{0};
    // The registration under way, numbered by the monitor before it is made.
    std::atomic<quint64> registration{0};
    QByteArray last; // the counts of the last delivery, under the mutex

    // Owned by the monitor, then by the retired objects; the engine takes no reference.
    void addRef() override {}
    int release() override { return 1; }
    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        {
            QMutexLocker lock(&mutex);
            if (length > 0) {
                last = QByteArray(reinterpret_cast<const char *>(events), int(length));
                if (onEvent)
                    onEvent(last, registration.load(std::memory_order_relaxed), Clock::now());
            }
        }
        pending.fetch_sub(1, std::memory_order_release); // the last touch: it may be freed now
    }
    bool Idle() const override { return pending.load(std::memory_order_acquire) == 0; }
};

// Tells a block's deliveries from those of a block that was freed and whose memory came back.
quint64 nextSerial = 0;

} // namespace

struct TZelEventMonitor::TBlock
{
    QStringList names;
    QByteArray buffer; // the counts last seen
    IEvents *handle = nullptr;
    TCallback *callback = nullptr;
    quint64 serial = 0;
    quint64 registration = 0; // the one whose delivery counts
    bool baseline = true;
    bool probing = false; // the registration asks for the counts as they stand
    QByteArray held; // the counts of the late delivery that started the probe
    int retryMs = 0; // the wait before the next try, after a registration failed
};

TZelEventMonitor::TZelEventMonitor(TZelConnection *connection, QStringList names, QObject *parent)
    : QObject(parent), m_connection(connection), m_names(std::move(names))
{
    m_connection->m_eventMonitors.append(this);
}

TZelEventMonitor::~TZelEventMonitor()
{
    Unregister();
    if (m_connection)
        m_connection->m_eventMonitors.removeAll(this);
}

void TZelEventMonitor::Register()
{
    if (Registered())
        return;
    if (!m_connection || !m_connection->Connected())
        throw TZelException(QStringLiteral("The database connection is not open"));
    try {
        for (int i = 0; i < m_names.size(); i += namesPerBlock) {
            auto block = std::make_unique<TBlock>();
            block->names = m_names.mid(i, namesPerBlock);
            block->buffer.append(char(1)); // EPB_version1
            for (const QString &name : block->names) {
                const QByteArray n = name.toUtf8();
                if (n.isEmpty() || n.size() > 255)
                    throw TZelException(QStringLiteral("Invalid event name \"%1\"").arg(name));
                block->buffer.append(char(n.size()));
                block->buffer.append(n);
                block->buffer.append(4, '\0');
            }
            block->callback = new TCallback;
            block->serial = ++nextSerial;
            QPointer<TZelEventMonitor> self(this);
            const quint64 serial = block->serial;
            block->callback->onEvent = [self, serial](const QByteArray &counts, quint64 registration, Clock::time_point at) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, serial, counts, registration, at] {
                        if (self)
                            self->delivered(serial, registration, counts, at);
                    },
                    Qt::QueuedConnection);
            };
            m_blocks.push_back(std::move(block));
            queue(*m_blocks.back(), m_blocks.back()->buffer);
        }
    } catch (...) {
        Unregister();
        throw;
    }
}

void TZelEventMonitor::queue(TBlock &block, const QByteArray &counts)
{
    ZelFb::TStatus st;
    block.callback->registration.store(++block.registration, std::memory_order_relaxed);
    block.callback->pending.fetch_add(1, std::memory_order_relaxed);
    block.handle = m_connection->Attachment()->queEvents(st.get(), block.callback, unsigned(counts.size()),
                                                         reinterpret_cast<const unsigned char *>(counts.constData()));
    if (st.failed()) {
        block.handle = nullptr;
        block.callback->pending.fetch_sub(1, std::memory_order_release);
    }
    st.check();
}

namespace {

// The places of the counts in an event block, one per name.
QList<int> countPlaces(const QByteArray &buffer, int names)
{
    QList<int> places;
    int pos = 1;
    for (int i = 0; i < names; ++i) {
        pos += 1 + int(quint8(buffer[pos]));
        places << pos;
        pos += 4;
    }
    return places;
}

quint32 countAt(const QByteArray &b, int pos)
{
    return quint32(quint8(b[pos])) | quint32(quint8(b[pos + 1])) << 8 | quint32(quint8(b[pos + 2])) << 16 |
           quint32(quint8(b[pos + 3])) << 24;
}

void setCountAt(QByteArray &b, int pos, quint32 count)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((count >> (8 * i)) & 0xFF);
}

} // namespace

void TZelEventMonitor::delivered(quint64 serial, quint64 registration, QByteArray counts, std::chrono::steady_clock::time_point at)
{
    // A late delivery for a block that is gone, or for a registration answered already.
    TBlock *block = blockOf(serial);
    if (!block || registration != block->registration || counts.size() != block->buffer.size())
        return;
    if (block->handle) {
        block->handle->release();
        block->handle = nullptr;
    }
    const bool connected = m_connection && m_connection->Connected();
    // The first call only reports the counts as they stand.
    const bool baseline = block->baseline;
    block->baseline = false;
    // A delivery that waited behind other work (a burst of commits elsewhere while this copy
    // was busy) may be behind: what was posted meanwhile comes only with the next registration,
    // which would be a second alert and a second refresh. A registration that is one behind
    // in a count the engine has reached is answered at once with every count as it stands;
    // its answer, not this delivery, gives the alert. The answer to such a probe is not probed
    // again.
    const bool probed = block->probing;
    block->probing = false;
    if (!baseline && !probed && connected && Clock::now() - at > lateDelivery) {
        const QList<int> places = countPlaces(block->buffer, int(block->names.size()));
        for (int pos : places)
            if (countAt(counts, pos) != countAt(block->buffer, pos) && countAt(counts, pos) > 0) {
                QByteArray behind = counts;
                setCountAt(behind, pos, countAt(counts, pos) - 1);
                if (tryQueue(*block, behind)) {
                    block->probing = true;
                    block->held = counts;
                    const quint64 probe = block->registration;
                    QTimer::singleShot(probeAnswer, this, [this, serial, probe] { probeUnanswered(serial, probe); });
                    return;
                }
                break;
            }
    }
    const TAlerts moved = take(*block, counts);
    if (connected && !tryQueue(*block, block->buffer))
        retryLater(serial);
    // Last: a handler may end the monitor.
    if (!baseline)
        alert(moved);
}

void TZelEventMonitor::probeUnanswered(quint64 serial, quint64 probe)
{
    // A stalled engine: the counts the late delivery brought are alerted now, and the probe
    // stays registered: its answer is the next delivery.
    TBlock *block = blockOf(serial);
    if (!block || !block->probing || block->registration != probe)
        return;
    block->probing = false;
    alert(take(*block, block->held));
}

TZelEventMonitor::TBlock *TZelEventMonitor::blockOf(quint64 serial) const
{
    for (const auto &b : m_blocks)
        if (b->serial == serial)
            return b.get();
    return nullptr;
}

TZelEventMonitor::TAlerts TZelEventMonitor::take(TBlock &block, const QByteArray &counts)
{
    const QList<int> places = countPlaces(block.buffer, int(block.names.size()));
    TAlerts alerts;
    for (int i = 0; i < places.size(); ++i) {
        const quint32 diff = countAt(counts, places[i]) - countAt(block.buffer, places[i]);
        if (diff > 0)
            alerts.append({block.names[i], int(diff)});
    }
    block.buffer = counts;
    return alerts;
}

void TZelEventMonitor::alert(const TAlerts &alerts)
{
    // A handler may end the monitor; what is left then goes to nobody.
    const QPointer<TZelEventMonitor> self(this);
    for (const auto &a : alerts) {
        if (!self)
            return;
        emit EventAlert(a.first, a.second);
    }
}

bool TZelEventMonitor::tryQueue(TBlock &block, const QByteArray &counts)
{
    try {
        queue(block, counts);
        block.retryMs = 0;
        return true;
    } catch (const std::exception &e) {
        qWarning("Database events %s are not registered again: %s", qUtf8Printable(block.names.join(u',')),
                 qUtf8Printable(ZelExceptionMessage(e)));
        return false;
    }
}

void TZelEventMonitor::retryLater(quint64 serial)
{
    // Nothing posted meanwhile is lost: a registration with the counts last seen is answered
    // at once when any of them has moved on.
    TBlock *block = blockOf(serial);
    if (!block)
        return;
    block->retryMs = block->retryMs == 0 ? firstRetryMs : std::min(block->retryMs * 2, lastRetryMs);
    QTimer::singleShot(block->retryMs, this, [this, serial] {
        TBlock *b = blockOf(serial);
        if (!b || b->handle || !m_connection || !m_connection->Connected())
            return;
        if (!tryQueue(*b, b->buffer))
            retryLater(serial);
    });
}

bool TZelEventMonitor::Armed() const
{
    if (m_blocks.empty())
        return false;
    for (const auto &b : m_blocks)
        if (b->baseline)
            return false;
    return true;
}

void TZelEventMonitor::Unregister()
{
    for (auto &block : m_blocks) {
        {
            QMutexLocker lock(&block->callback->mutex);
            block->callback->onEvent = nullptr;
        }
        ZelFb::EndOrRelease(block->handle, [](auto *events, auto *status) { events->cancel(status); });
        // The engine's answer to a pass mark made now shows that the cancelled request is neither
        // under way nor still to come, and its callback may go: it would otherwise wait for the
        // detach of its attachment.
        IAttachment *attachment = m_connection ? m_connection->Attachment() : nullptr;
        std::shared_ptr<std::atomic<bool>> passed;
        if (!block->callback->Idle())
            passed = ZelFb::PassMark(attachment);
        ZelFb::Retire(block->callback, attachment, std::move(passed));
        block->callback = nullptr;
    }
    m_blocks.clear();
}
