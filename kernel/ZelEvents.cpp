#include "kernel/ZelEvents.h"

#include "kernel/ZelConnect.h"
#include "kernel/ZelFbApi.h"

#include <QMutex>
#include <QPointer>

#include <atomic>

using namespace Firebird;

namespace {

// The engine allows at most 15 names in one event block.
constexpr int namesPerBlock = 15;

// The engine calls this on its own thread; it only hands the counts to the main thread. The
// engine holds a raw pointer and may call after a cancel returned, so the monitor never frees it:
// it is retired (ZelFb::Retire) and lives until no delivery is under way or still to come.
class TCallback : public IEventCallbackImpl<TCallback, CheckStatusWrapper>, public ZelFb::TRetired
{
public:
    std::function<void(const QByteArray &)> onEvent;
    QMutex mutex;
    // Registrations whose one delivery has not ended; raised before each one is made.
    std::atomic<int> pending{0};

    // Owned by the monitor, then by the retired objects; the engine takes no reference.
    void addRef() override {}
    int release() override { return 1; }
    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        {
            QMutexLocker lock(&mutex);
            if (onEvent && length > 0)
                onEvent(QByteArray(reinterpret_cast<const char *>(events), int(length)));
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
    bool baseline = true;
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
            block->callback->onEvent = [self, serial](const QByteArray &counts) {
                QMetaObject::invokeMethod(
                    self.data(), [self, serial, counts] { if (self) self->delivered(serial, counts); },
                    Qt::QueuedConnection);
            };
            m_blocks.push_back(std::move(block));
            queue(*m_blocks.back());
        }
    } catch (...) {
        Unregister();
        throw;
    }
}

void TZelEventMonitor::queue(TBlock &block)
{
    ZelFb::TStatus st;
    block.callback->pending.fetch_add(1, std::memory_order_relaxed);
    block.handle = m_connection->Attachment()->queEvents(st.get(), block.callback, unsigned(block.buffer.size()),
                                                         reinterpret_cast<const unsigned char *>(block.buffer.constData()));
    if (st.failed()) {
        block.handle = nullptr;
        block.callback->pending.fetch_sub(1, std::memory_order_release);
    }
    st.check();
}

void TZelEventMonitor::delivered(quint64 serial, const QByteArray &counts)
{
    // A late delivery for a block that is gone.
    TBlock *block = nullptr;
    for (const auto &b : m_blocks)
        if (b->serial == serial)
            block = b.get();
    if (!block || counts.size() != block->buffer.size())
        return;
    QList<QPair<QString, int>> alerts;
    int pos = 1;
    for (const QString &name : block->names) {
        pos += 1 + int(quint8(block->buffer[pos]));
        auto read = [pos](const QByteArray &b) {
            return quint32(quint8(b[pos])) | quint32(quint8(b[pos + 1])) << 8 | quint32(quint8(b[pos + 2])) << 16 |
                   quint32(quint8(b[pos + 3])) << 24;
        };
        const quint32 diff = read(counts) - read(block->buffer);
        if (diff > 0)
            alerts.append({name, int(diff)});
        pos += 4;
    }
    block->buffer = counts;
    // The first call only reports the counts as they stand.
    const bool baseline = block->baseline;
    block->baseline = false;
    if (block->handle) {
        block->handle->release();
        block->handle = nullptr;
    }
    if (m_connection && m_connection->Connected()) {
        try {
            queue(*block);
        } catch (const std::exception &) {
        }
    }
    if (!baseline)
        for (const auto &a : alerts)
            emit EventAlert(a.first, a.second);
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
        ZelFb::Retire(block->callback);
        block->callback = nullptr;
    }
    m_blocks.clear();
}
