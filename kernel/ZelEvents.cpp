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

// The engine calls this on its own thread; it only hands the counts to the main thread.
class TCallback : public IEventCallbackImpl<TCallback, CheckStatusWrapper>
{
public:
    std::function<void(const QByteArray &)> onEvent;
    QMutex mutex;

    void addRef() override { ++m_refs; }
    int release() override
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        QMutexLocker lock(&mutex);
        if (onEvent && length > 0)
            onEvent(QByteArray(reinterpret_cast<const char *>(events), int(length)));
    }

private:
    std::atomic<int> m_refs{1};
};

} // namespace

struct TZelEventMonitor::TBlock
{
    QStringList names;
    QByteArray buffer; // the counts last seen
    IEvents *handle = nullptr;
    TCallback *callback = nullptr;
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
            QPointer<TZelEventMonitor> self(this);
            TBlock *raw = block.get();
            block->callback->onEvent = [self, raw](const QByteArray &counts) {
                QMetaObject::invokeMethod(
                    self.data(), [self, raw, counts] { if (self) self->delivered(raw, counts); },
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
    block.handle = m_connection->Attachment()->queEvents(st.get(), block.callback, unsigned(block.buffer.size()),
                                                         reinterpret_cast<const unsigned char *>(block.buffer.constData()));
    if (st.failed())
        block.handle = nullptr;
    st.check();
}

void TZelEventMonitor::delivered(TBlock *block, const QByteArray &counts)
{
    // A late delivery for a block that is gone.
    bool known = false;
    for (const auto &b : m_blocks)
        known = known || b.get() == block;
    if (!known || counts.size() != block->buffer.size())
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
        block->callback->release();
    }
    m_blocks.clear();
}
