#include "kernel/ZelFbApi.h"

#include "kernel/ZelConnect.h"

#include "foundation/ZelTextUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

using namespace Firebird;

namespace {
std::atomic<bool> engineStarted{false};

// Message buffers carry no alignment promise, so values are copied out.
template <typename T> T fromBuffer(const unsigned char *data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}
}

void ZelFirebirdSetRoot(const QString &rootDir, const QString &lockDir)
{
    if (engineStarted)
        return;
    qputenv("FIREBIRD", QDir::toNativeSeparators(rootDir).toLocal8Bit());
    // Without a folder of the caller's, FIREBIRD_LOCK stays as the user set it, or unset so that
    // the engine takes its machine-wide default: every process that opens a file must share one
    // lock folder, or committed rows are lost without an error.
    if (!lockDir.isEmpty()) {
        QDir().mkpath(lockDir);
        qputenv("FIREBIRD_LOCK", QDir::toNativeSeparators(lockDir).toLocal8Bit());
    }
}

namespace ZelFb {
void shutdown();
}

void ZelFirebirdShutdown() { ZelFb::shutdown(); }

namespace ZelFb {

IMaster *Master()
{
    static IMaster *master = [] {
        engineStarted = true;
        // A program that does not shut the engine down itself has it done with its
        // application object.
        if (QCoreApplication::instance())
            qAddPostRoutine(ZelFirebirdShutdown);
        return fb_get_master_interface();
    }();
    return master;
}

IUtil *Util()
{
    static IUtil *util = Master()->getUtilInterface();
    return util;
}

IProvider *Provider()
{
    static IProvider *provider = Master()->getDispatcher();
    return provider;
}

TStatus::TStatus() : m_status(Master()->getStatus()), m_wrapper(m_status) {}

TStatus::~TStatus() { m_status->dispose(); }

bool TStatus::failed() const { return (m_status->getState() & IStatus::STATE_ERRORS) != 0; }

void TStatus::check()
{
    if (!failed())
        return;
    char text[4096];
    Util()->formatStatus(text, sizeof text, &m_wrapper);
    char state[6] = {0};
    const intptr_t *errors = m_status->getErrors();
    fb_sqlstate(state, errors);
    QList<qint64> codes;
    // A raised exception of the schema: its name, then the text it was raised with.
    QStringList raised;
    bool inException = false;
    for (const intptr_t *p = errors; p && *p != isc_arg_end;) {
        if (p[0] == isc_arg_gds) {
            codes.append(qint64(p[1]));
            if (p[1] == isc_except)
                inException = true;
            else if (p[1] != isc_random)
                inException = false; // the stack trace and what follows
        } else if (inException && !codes.isEmpty() && codes.last() == isc_random) {
            if (p[0] == isc_arg_string)
                raised << QString::fromUtf8(reinterpret_cast<const char *>(p[1]));
            else if (p[0] == isc_arg_cstring)
                raised << QString::fromUtf8(reinterpret_cast<const char *>(p[2]), int(p[1]));
        }
        p += p[0] == isc_arg_cstring ? 3 : 2;
    }
    QString message = QString::fromUtf8(text).trimmed();
    m_status->init();
    throw TZelDatabaseError(message, QString::fromLatin1(state, 5), codes, raised.size() >= 2 ? raised.last() : QString());
}

// ---------------------------------------------------------------------------------------------
// Attachments and what the engine may still call

namespace {

std::mutex retiredLock;
// An object handed to the engine through an attachment, and the proof that the engine has gone
// past every call of it that could still come.
struct TRetiredEntry
{
    std::unique_ptr<TRetired> object;
    IAttachment *attachment;
    std::shared_ptr<std::atomic<bool>> passed;
    bool Gone() const { return object->Idle() || (passed && passed->load(std::memory_order_acquire)); }
};
std::vector<TRetiredEntry> retired;
std::atomic<int> attachments{0}; // made or being made
std::atomic<bool> shutDown{false};

void freeRetired(bool all)
{
    std::vector<TRetiredEntry> gone;
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        for (auto it = retired.begin(); it != retired.end();) {
            if (all || it->Gone()) {
                gone.push_back(std::move(*it));
                it = retired.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// A registration made after the objects it vouches for were done with, which the engine answers
// at once (a count of 0 is behind every count it keeps). The engine delivers the events of the
// process one after the other, so its answer comes after any delivery to them that was already
// under way: from then on they are neither called nor still to be. The mark itself lives until
// it was answered.
class TPassMark : public IEventCallbackImpl<TPassMark, CheckStatusWrapper>, public TRetired
{
public:
    explicit TPassMark(std::shared_ptr<std::atomic<bool>> passed) : m_passed(std::move(passed)) {}
    ~TPassMark() override
    {
        EndOrRelease(m_handle, [](auto *events, auto *status) { events->cancel(status); });
    }
    bool Queue(IAttachment *attachment)
    {
        static const QByteArray name("ZEL_PASS_MARK");
        QByteArray block(1, char(1)); // EPB_version1
        block.append(char(name.size()));
        block.append(name);
        block.append(4, '\0');
        TStatus st;
        m_handle = attachment->queEvents(st.get(), this, unsigned(block.size()),
                                         reinterpret_cast<const unsigned char *>(block.constData()));
        if (st.failed())
            m_handle = nullptr;
        return m_handle != nullptr;
    }
    void addRef() override {}
    int release() override { return 1; }
    void eventCallbackFunction(unsigned, const unsigned char *) override
    {
        m_passed->store(true, std::memory_order_release);
        QCoreApplication *app = QCoreApplication::instance();
        m_answered.store(true, std::memory_order_release); // the last touch: it may be freed now
        // The main thread frees what became idle: the objects vouched for and this mark.
        if (app)
            QMetaObject::invokeMethod(app, [] { FreeIdleRetired(); }, Qt::QueuedConnection);
    }
    bool Idle() const override { return m_answered.load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> m_passed;
    std::atomic<bool> m_answered{false};
    IEvents *m_handle = nullptr;
};

void retire(std::unique_ptr<TRetired> owned, IAttachment *attachment, std::shared_ptr<std::atomic<bool>> passed)
{
    if (!owned || attachments == 0 || owned->Idle())
        return; // freed here
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        retired.push_back({std::move(owned), attachment, std::move(passed)});
    }
    freeRetired(false);
}

void attachmentEnded()
{
    // With no attachment left the engine has joined its event threads: nothing can call back.
    if (--attachments == 0)
        freeRetired(true);
}

IAttachment *attachRaw(TStatus &status, const QByteArray &path, const QByteArray &dpb, bool create)
{
    ++attachments; // before the call, so that no attachment on its way in is missed
    const auto *buffer = reinterpret_cast<const unsigned char *>(dpb.constData());
    IAttachment *attachment =
        create ? Provider()->createDatabase(status.get(), path.constData(), unsigned(dpb.size()), buffer)
               : Provider()->attachDatabase(status.get(), path.constData(), unsigned(dpb.size()), buffer);
    if (status.failed() || !attachment) {
        if (attachment)
            attachment->release();
        attachment = nullptr;
        attachmentEnded();
    }
    return attachment;
}

void detachRaw(IAttachment *&attachment)
{
    if (!attachment)
        return;
    TStatus st;
    attachment->detach(st.get());
    const bool ended = !st.failed();
    if (!ended)
        attachment->release();
    attachment = nullptr;
    if (ended)
        attachmentEnded();
}

// What the process does with each database file. A probe's attachment, from its attach to the
// end of its detach, never overlaps a connection's attach or detach of the same file: the last
// detach of a file in the process takes the file down inside the engine, which an attachment
// made meanwhile would meet; and a probe that hangs in the engine (the file's shared lock table
// held by a copy killed inside it) must not take a detach, and so a window's close, along.
struct TFileUse
{
    int changing = 0;     // connections' attaches and detaches under way
    bool probing = false; // a probe's attachment is made, used or detached
    // Detaches that gave up waiting for a probe past its limit: the probe does them at its end.
    std::vector<IAttachment *> deferred;
};

std::mutex filesLock;
std::condition_variable probeEnded;
std::map<QByteArray, TFileUse> files;
std::map<IAttachment *, QByteArray> fileOf; // the connections' attachments

// One name for a file however it is spelled; a server's database keeps its name.
QByteArray fileKey(const QByteArray &path)
{
    if (!IsLocalDatabase(path))
        return path;
    const QFileInfo info(QString::fromUtf8(path));
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? path : (folder + u'/' + info.fileName()).toUtf8();
}

void forgetIfUnused(const QByteArray &key)
{
    const auto it = files.find(key);
    if (it != files.end() && it->second.changing == 0 && !it->second.probing && it->second.deferred.empty())
        files.erase(it);
}

// Waits, at most ProbeLimitMs, until no probe of the file is under way; then the caller's attach
// or detach is under way. False when the probe still is.
bool beginChange(std::unique_lock<std::mutex> &lock, const QByteArray &key)
{
    if (!probeEnded.wait_for(lock, std::chrono::milliseconds(ProbeLimitMs), [&] { return !files[key].probing; }))
        return false;
    ++files[key].changing;
    return true;
}

void endChange(const QByteArray &key)
{
    std::lock_guard<std::mutex> lock(filesLock);
    --files[key].changing;
    forgetIfUnused(key);
}

// A probe's claim on its file; false when the file is attached or detached now, or probed.
bool beginProbe(const QByteArray &key)
{
    std::lock_guard<std::mutex> lock(filesLock);
    TFileUse &use = files[key];
    if (use.probing || use.changing > 0) {
        forgetIfUnused(key);
        return false;
    }
    use.probing = true;
    return true;
}

// Ends the probe's claim, after the detaches that waited for it.
void endProbe(const QByteArray &key)
{
    for (;;) {
        std::vector<IAttachment *> deferred;
        {
            std::lock_guard<std::mutex> lock(filesLock);
            TFileUse &use = files[key];
            if (use.deferred.empty()) {
                use.probing = false;
                forgetIfUnused(key);
                break;
            }
            deferred.swap(use.deferred);
        }
        for (IAttachment *attachment : deferred)
            detachRaw(attachment);
    }
    probeEnded.notify_all();
}

// The objects handed to the engine through an attachment that is detached now. A delivery to one
// may still be under way, so the engine is asked again through another attachment of the
// process, one to the same file if there is one; with none left they go with the process's last
// detach (or when the mark cannot be made).
void vouchAgain(IAttachment *gone, const QByteArray &key)
{
    std::vector<const TRetired *> orphans;
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        for (TRetiredEntry &e : retired)
            if (e.attachment == gone) {
                e.attachment = nullptr;
                if (!e.Gone())
                    orphans.push_back(e.object.get());
            }
    }
    if (orphans.empty())
        return;
    IAttachment *other = nullptr;
    {
        std::lock_guard<std::mutex> lock(filesLock);
        for (const auto &[attachment, file] : fileOf)
            if (!other || file == key)
                other = attachment;
    }
    const std::shared_ptr<std::atomic<bool>> passed = PassMark(other);
    if (!passed)
        return;
    std::lock_guard<std::mutex> lock(retiredLock);
    for (TRetiredEntry &e : retired)
        if (std::find(orphans.begin(), orphans.end(), e.object.get()) != orphans.end()) {
            e.attachment = other;
            e.passed = passed;
        }
}

} // namespace

IAttachment *Attach(TStatus &status, const QByteArray &path, const QByteArray &dpb, bool create)
{
    const QByteArray key = fileKey(path);
    {
        std::unique_lock<std::mutex> lock(filesLock);
        if (!beginChange(lock, key)) {
            forgetIfUnused(key);
            throw TZelException(QStringLiteral("The database %1 is not attached: an attachment that notices copies "
                                               "that ended has not returned within %2 ms")
                                    .arg(QString::fromUtf8(path))
                                    .arg(ProbeLimitMs));
        }
    }
    IAttachment *attachment = attachRaw(status, path, dpb, create);
    if (attachment) {
        std::lock_guard<std::mutex> lock(filesLock);
        fileOf[attachment] = key;
    }
    endChange(key);
    return attachment;
}

void Detach(IAttachment *&attachment)
{
    if (!attachment)
        return;
    QByteArray key;
    {
        std::unique_lock<std::mutex> lock(filesLock);
        const auto it = fileOf.find(attachment);
        if (it != fileOf.end()) {
            key = it->second;
            fileOf.erase(it);
            if (!beginChange(lock, key)) {
                // Detaching now could hang for good; the probe detaches it once it ends.
                qWarning("The detach from %s waits for an attachment that notices copies that ended",
                         key.constData());
                files[key].deferred.push_back(attachment);
                attachment = nullptr;
                return;
            }
        }
    }
    IAttachment *const gone = attachment;
    detachRaw(attachment);
    if (!key.isEmpty())
        endChange(key);
    vouchAgain(gone, key);
}

bool ProbingFile(const QByteArray &path)
{
    std::lock_guard<std::mutex> lock(filesLock);
    const auto it = files.find(fileKey(path));
    return it != files.end() && it->second.probing;
}

std::shared_ptr<std::atomic<bool>> PassMark(IAttachment *attachment)
{
    if (!attachment)
        return nullptr;
    auto passed = std::make_shared<std::atomic<bool>>(false);
    auto mark = std::make_unique<TPassMark>(passed);
    if (!mark->Queue(attachment))
        return nullptr;
    retire(std::move(mark), attachment, nullptr);
    return passed;
}

void Retire(TRetired *object, IAttachment *attachment, std::shared_ptr<std::atomic<bool>> passed)
{
    retire(std::unique_ptr<TRetired>(object), attachment, std::move(passed));
}

void FreeIdleRetired()
{
    freeRetired(false);
}

int RetiredCount()
{
    std::lock_guard<std::mutex> lock(retiredLock);
    return int(retired.size());
}

bool IsLocalDatabase(const QByteArray &name)
{
    for (const char *protocol : {"inet://", "inet4://", "inet6://", "wnet://"})
        if (name.startsWith(protocol))
            return false;
    if (name.startsWith("xnet://"))
        return true;
    if (name.startsWith("\\\\"))
        return false;
    const qsizetype colon = name.indexOf(':');
    if (colon <= 0)
        return true;
    // "C:\..." is a drive; a prefix with a folder in it is a path that holds a colon.
    if (colon == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
    const QByteArray prefix = name.left(colon);
    return prefix.startsWith('/') || prefix.contains('\\') || prefix.startsWith('.');
}

// ---------------------------------------------------------------------------------------------
// Calls that wait on a dead process's lock

namespace {

// One probe's attachment, on a thread of its own so that its caller waits at most the limit.
struct TProbe
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool attached = false;
    std::thread thread;
};

std::mutex overdueLock;
std::vector<std::shared_ptr<TProbe>> overdue; // probes that went past the limit, still running

// Joins the overdue probes that have ended.
void reapOverdue()
{
    std::lock_guard<std::mutex> lock(overdueLock);
    for (auto it = overdue.begin(); it != overdue.end();) {
        bool done;
        {
            std::lock_guard<std::mutex> probeLock((*it)->mutex);
            done = (*it)->done;
        }
        if (done) {
            (*it)->thread.join();
            it = overdue.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

bool ProbeAttach(const TAttachTarget &target)
{
    if (shutDown)
        return false;
    reapOverdue();
    const QByteArray key = fileKey(target.Path);
    if (!beginProbe(key))
        return false;
    auto probe = std::make_shared<TProbe>();
    // The claim ends with the probe's thread, or here when none could be started.
    try {
        probe->thread = std::thread([probe, key, path = target.Path, dpb = target.Dpb] {
#ifdef Q_OS_LINUX
            pthread_setname_np(pthread_self(), "zel-probe");
#endif
            TStatus st;
            IAttachment *attachment = attachRaw(st, path, dpb, false);
            const bool attached = attachment != nullptr;
            detachRaw(attachment);
            endProbe(key);
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->done = true;
            probe->attached = attached;
            probe->ended.notify_all();
        });
    } catch (...) {
        endProbe(key);
        throw;
    }
    std::unique_lock<std::mutex> lock(probe->mutex);
    if (probe->ended.wait_for(lock, std::chrono::milliseconds(ProbeLimitMs), [&] { return probe->done; })) {
        lock.unlock();
        probe->thread.join();
        return probe->attached;
    }
    lock.unlock();
    qWarning("An attachment to %s to notice copies that ended has not returned within %d ms",
             target.Path.constData(), ProbeLimitMs);
    std::lock_guard<std::mutex> overdueGuard(overdueLock);
    overdue.push_back(std::move(probe));
    return false;
}

struct TStallWatcher
{
    using Clock = std::chrono::steady_clock;
    static constexpr auto Tick = std::chrono::milliseconds(25);
    static constexpr auto FirstReprobe = std::chrono::milliseconds(1000);
    static constexpr auto LongestReprobe = std::chrono::milliseconds(8000);
    static constexpr auto Idle = std::chrono::seconds(2);

    std::mutex mutex;
    std::condition_variable wake;
    TStallWatch *first = nullptr;
    std::thread thread;
    bool stopping = false;
    bool ticking = false; // looks at the calls every Tick; otherwise sleeps until one comes
    Clock::time_point lastCall;

    // Never destroyed: a program that ends without Shutdown leaves the thread running.
    static TStallWatcher &instance()
    {
        static TStallWatcher *watcher = new TStallWatcher;
        return *watcher;
    }

    void run()
    {
#ifdef Q_OS_LINUX
        pthread_setname_np(pthread_self(), "zel-stallwatch");
#endif
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (!first && Clock::now() - lastCall > Idle) {
                ticking = false;
                wake.wait(lock, [this] { return first != nullptr || stopping; });
                ticking = true;
                if (stopping)
                    break;
            }
            wake.wait_for(lock, Tick, [this] { return stopping; });
            const auto now = Clock::now();
            std::vector<std::shared_ptr<const TAttachTarget>> due;
            for (TStallWatch *w = first; w; w = w->m_next) {
                if (now < w->m_nextProbe)
                    continue;
                w->m_reprobe = w->m_reprobe.count() == 0 ? FirstReprobe : std::min(2 * w->m_reprobe, LongestReprobe);
                w->m_nextProbe = now + w->m_reprobe;
                bool known = false;
                for (const auto &t : due)
                    known = known || (t->Path == w->m_target->Path && t->Dpb == w->m_target->Dpb);
                if (!known)
                    due.push_back(w->m_target);
            }
            if (due.empty() || stopping)
                continue;
            lock.unlock();
            for (const auto &target : due)
                ProbeAttach(*target);
            lock.lock();
        }
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

TStallWatch::TStallWatch(std::shared_ptr<const TAttachTarget> target) : m_target(std::move(target))
{
    if (!m_target)
        return;
    TStallWatcher &w = TStallWatcher::instance();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.stopping) {
        m_target.reset();
        return;
    }
    m_nextProbe = TStallWatcher::Clock::now() + std::chrono::milliseconds(StallMs);
    m_next = w.first;
    if (m_next)
        m_next->m_prev = this;
    w.first = this;
    if (!w.thread.joinable()) {
        w.ticking = true;
        w.thread = std::thread([&w] { w.run(); });
    } else if (!w.ticking) {
        w.wake.notify_one();
    }
}

TStallWatch::~TStallWatch()
{
    if (!m_target)
        return;
    TStallWatcher &w = TStallWatcher::instance();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (m_prev)
        m_prev->m_next = m_next;
    else
        w.first = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    w.lastCall = TStallWatcher::Clock::now();
}

void shutdown()
{
    if (shutDown.exchange(true))
        return;
    TStallWatcher::instance().stop();
    // A probe past its limit is waited for once more; one still inside the engine is left to the
    // engine's shutdown.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ProbeLimitMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(overdueLock);
            if (overdue.empty())
                break;
        }
        reapOverdue();
        if (std::chrono::steady_clock::now() >= until) {
            std::lock_guard<std::mutex> lock(overdueLock);
            for (auto &probe : overdue)
                probe->thread.detach();
            overdue.clear();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (engineStarted) {
        TStatus st;
        Provider()->shutdown(st.get(), 2000, fb_shutrsn_app_stopped);
    }
    freeRetired(true);
}

// ---------------------------------------------------------------------------------------------

TInputMessage::TInputMessage(IAttachment *attachment, ITransaction *transaction)
    : m_attachment(attachment), m_transaction(transaction)
{
}

TInputMessage::~TInputMessage()
{
    if (m_meta)
        m_meta->release();
}

void TInputMessage::Add(const QVariant &value, IMessageMetadata *statementMeta, unsigned index)
{
    TStatus st;
    TItem item;
    item.value = value;
    const unsigned stmtType = statementMeta->getType(st.get(), index) & ~1u;
    const int stmtSub = statementMeta->getSubType(st.get(), index);
    const unsigned stmtLen = statementMeta->getLength(st.get(), index);
    const unsigned stmtCs = statementMeta->getCharSet(st.get(), index);
    const int stmtScale = statementMeta->getScale(st.get(), index);
    st.check();
    item.subType = 0;
    item.charSet = 0;
    item.scale = 0;
    if (value.isNull() || !value.isValid()) {
        item.type = stmtType;
        item.subType = stmtSub;
        item.length = stmtLen;
        item.charSet = stmtCs;
        item.scale = stmtScale;
    } else if (stmtType == SQL_BLOB) {
        item.type = SQL_BLOB;
        item.subType = stmtSub;
        item.charSet = stmtCs;
        item.length = sizeof(ISC_QUAD);
        item.bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            if (stmtType == SQL_BOOLEAN) {
                item.type = SQL_BOOLEAN;
                item.length = 1;
            } else {
                item.type = SQL_INT64;
                item.length = 8;
            }
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            item.type = SQL_INT64;
            item.length = 8;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            item.type = SQL_DOUBLE;
            item.length = 8;
            break;
        case QMetaType::QDateTime:
            item.type = SQL_TIMESTAMP;
            item.length = sizeof(ISC_TIMESTAMP);
            break;
        case QMetaType::QDate:
            item.type = SQL_TYPE_DATE;
            item.length = sizeof(ISC_DATE);
            break;
        case QMetaType::QTime:
            item.type = SQL_TYPE_TIME;
            item.length = sizeof(ISC_TIME);
            break;
        case QMetaType::QByteArray:
            item.type = SQL_VARYING;
            item.bytes = value.toByteArray();
            item.charSet = 1; // octets
            item.length = std::max<unsigned>(1, unsigned(item.bytes.size()));
            break;
        default:
            item.type = SQL_VARYING;
            item.bytes = value.toString().toUtf8();
            item.charSet = 4; // UTF8
            item.length = std::max<unsigned>(1, unsigned(item.bytes.size()));
            break;
        }
        if (item.type == SQL_VARYING && item.bytes.size() > 32765)
            throw TZelException(QStringLiteral("A text parameter is longer than 32765 bytes"));
    }
    m_items.push_back(std::move(item));
}

void TInputMessage::Build()
{
    if (m_items.empty())
        return;
    TStatus st;
    IMetadataBuilder *builder = Master()->getMetadataBuilder(st.get(), unsigned(m_items.size()));
    st.check();
    for (unsigned i = 0; i < m_items.size(); ++i) {
        const TItem &it = m_items[i];
        builder->setType(st.get(), i, it.type | 1u);
        builder->setSubType(st.get(), i, it.subType);
        builder->setLength(st.get(), i, it.length);
        builder->setCharSet(st.get(), i, it.charSet);
        builder->setScale(st.get(), i, it.scale);
    }
    m_meta = builder->getMetadata(st.get());
    builder->release();
    st.check();
    m_buffer.assign(m_meta->getMessageLength(st.get()), 0);
    for (unsigned i = 0; i < m_items.size(); ++i) {
        const TItem &it = m_items[i];
        unsigned char *data = m_buffer.data() + m_meta->getOffset(st.get(), i);
        auto *nullFlag = reinterpret_cast<short *>(m_buffer.data() + m_meta->getNullOffset(st.get(), i));
        st.check();
        if (it.value.isNull() || !it.value.isValid()) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        switch (it.type) {
        case SQL_BLOB: {
            ISC_QUAD id;
            IBlob *blob = m_attachment->createBlob(st.get(), m_transaction, &id, 0, nullptr);
            st.check();
            const QByteArray &b = it.bytes;
            for (qsizetype pos = 0; pos < b.size(); pos += 32768) {
                const unsigned n = unsigned(std::min<qsizetype>(32768, b.size() - pos));
                blob->putSegment(st.get(), n, b.constData() + pos);
                if (st.failed()) {
                    TStatus ignored;
                    blob->cancel(ignored.get());
                    st.check();
                }
            }
            blob->close(st.get());
            st.check();
            std::memcpy(data, &id, sizeof id);
            break;
        }
        case SQL_BOOLEAN:
            *data = it.value.toBool() ? FB_TRUE : FB_FALSE;
            break;
        case SQL_INT64: {
            const qint64 v = it.value.typeId() == QMetaType::Bool ? (it.value.toBool() ? 1 : 0) : it.value.toLongLong();
            std::memcpy(data, &v, sizeof v);
            break;
        }
        case SQL_DOUBLE: {
            const double v = it.value.toDouble();
            std::memcpy(data, &v, sizeof v);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = it.value.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = Util()->encodeDate(dt.date().year(), dt.date().month(), dt.date().day());
            const QTime t = dt.time();
            ts.timestamp_time = Util()->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE: {
            const QDate d = it.value.toDate();
            const ISC_DATE v = Util()->encodeDate(d.year(), d.month(), d.day());
            std::memcpy(data, &v, sizeof v);
            break;
        }
        case SQL_TYPE_TIME: {
            const QTime t = it.value.toTime();
            const ISC_TIME v = Util()->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
            std::memcpy(data, &v, sizeof v);
            break;
        }
        case SQL_VARYING: {
            const ISC_USHORT len = ISC_USHORT(it.bytes.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, it.bytes.constData(), len);
            break;
        }
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

QByteArray ReadBlob(IAttachment *attachment, ITransaction *transaction, ISC_QUAD id)
{
    TStatus st;
    IBlob *blob = attachment->openBlob(st.get(), transaction, &id, 0, nullptr);
    st.check();
    QByteArray out;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(st.get(), sizeof chunk, chunk, &got);
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
            out.append(chunk, got);
            continue;
        }
        if (r == IStatus::RESULT_NO_DATA)
            break;
        TStatus ignored;
        blob->close(ignored.get());
        st.check();
        break;
    }
    blob->close(st.get());
    if (st.failed())
        blob->release();
    return out;
}

std::vector<TColumn> DescribeColumns(IMessageMetadata *meta)
{
    std::vector<TColumn> columns;
    if (!meta)
        return columns;
    TStatus st;
    const unsigned count = meta->getCount(st.get());
    st.check();
    columns.resize(count);
    for (unsigned index = 0; index < count; ++index) {
        TColumn &c = columns[index];
        c.Type = meta->getType(st.get(), index) & ~1u;
        c.Offset = meta->getOffset(st.get(), index);
        c.NullOffset = meta->getNullOffset(st.get(), index);
        c.Length = meta->getLength(st.get(), index);
        c.CharSet = meta->getCharSet(st.get(), index);
        c.Scale = meta->getScale(st.get(), index);
        c.SubType = meta->getSubType(st.get(), index);
        st.check();
    }
    return columns;
}

bool ReadsLater(const TColumn &column)
{
    switch (column.Type) {
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_BOOLEAN:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_NULL:
        return true;
    default:
        // Blobs are read through the attachment; other types raise.
        return false;
    }
}

QVariant ReadValue(const TColumn &column, const unsigned char *buffer, IAttachment *attachment, ITransaction *transaction)
{
    const unsigned type = column.Type;
    const unsigned offset = column.Offset;
    const unsigned length = column.Length;
    const unsigned charSet = column.CharSet;
    const int scale = column.Scale;
    const int subType = column.SubType;
    if (*reinterpret_cast<const short *>(buffer + column.NullOffset))
        return QVariant();
    const unsigned char *data = buffer + offset;
    auto scaled = [scale](qint64 v) -> QVariant {
        if (scale < 0)
            return double(v) / std::pow(10.0, -scale);
        if (scale > 0)
            return QVariant::fromValue<qint64>(v * qint64(std::pow(10.0, scale)));
        return QVariant::fromValue<qint64>(v);
    };
    switch (type) {
    case SQL_VARYING: {
        const ISC_USHORT len = fromBuffer<ISC_USHORT>(data);
        const char *s = reinterpret_cast<const char *>(data + sizeof len);
        if (charSet == 1)
            return QByteArray(s, len);
        return ZelFromUtf8(QByteArrayView(s, qsizetype(len)));
    }
    case SQL_TEXT: {
        const char *s = reinterpret_cast<const char *>(data);
        if (charSet == 1)
            return QByteArray(s, length);
        unsigned len = length;
        while (len > 0 && s[len - 1] == ' ')
            --len;
        return ZelFromUtf8(QByteArrayView(s, qsizetype(len)));
    }
    case SQL_SHORT:
        return scaled(fromBuffer<ISC_SHORT>(data));
    case SQL_LONG:
        return scaled(fromBuffer<ISC_LONG>(data));
    case SQL_INT64:
        return scaled(fromBuffer<ISC_INT64>(data));
    case SQL_FLOAT:
        return double(fromBuffer<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return fromBuffer<double>(data);
    case SQL_BOOLEAN:
        return *data != FB_FALSE;
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = fromBuffer<ISC_TIMESTAMP>(data);
        unsigned y, m, d, h, mi, s, f;
        Util()->decodeDate(ts.timestamp_date, &y, &m, &d);
        Util()->decodeTime(ts.timestamp_time, &h, &mi, &s, &f);
        return QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(f / 10)));
    }
    case SQL_TYPE_DATE: {
        const ISC_DATE v = fromBuffer<ISC_DATE>(data);
        unsigned y, m, d;
        Util()->decodeDate(v, &y, &m, &d);
        return QDate(int(y), int(m), int(d));
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME v = fromBuffer<ISC_TIME>(data);
        unsigned h, mi, s, f;
        Util()->decodeTime(v, &h, &mi, &s, &f);
        return QTime(int(h), int(mi), int(s), int(f / 10));
    }
    case SQL_BLOB: {
        const ISC_QUAD id = fromBuffer<ISC_QUAD>(data);
        const QByteArray bytes = ReadBlob(attachment, transaction, id);
        if (subType == 1)
            return ZelFromUtf8(bytes);
        return bytes;
    }
    case SQL_NULL:
        return QVariant();
    default:
        throw TZelException(QStringLiteral("Unsupported column type %1").arg(type));
    }
}

} // namespace ZelFb
