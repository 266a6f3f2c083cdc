#pragma once
// The engine's C++ API as the connection's module uses it: entry points, a status that
// raises TZelDatabaseError with the engine's message, and the conversions between our
// values and the engine's messages. Nothing outside the connection includes this.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace ZelFb {

Firebird::IMaster *Master();
Firebird::IUtil *Util();
Firebird::IProvider *Provider();

class TStatus
{
public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus &) = delete;
    TStatus &operator=(const TStatus &) = delete;
    Firebird::CheckStatusWrapper *get() { return &m_wrapper; }
    bool failed() const;
    // Raises TZelDatabaseError when the last call failed, and clears the status.
    void check();

private:
    Firebird::IStatus *m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

// Ends an engine object by its own call (rollback, free, close, detach, cancel) and forgets it;
// when that call fails (a lost connection) the object is only released.
template <typename T, typename End> void EndOrRelease(T *&object, End end)
{
    if (!object)
        return;
    TStatus st;
    end(object, st.get());
    if (st.failed())
        object->release();
    object = nullptr;
}

// Every attachment of the process is made and ended through these two, so that the layer knows
// when none is left. A detach that fails leaves the attachment counted: the engine may still
// run it. Neither overlaps a probe's attachment to the same file (ProbeAttach): each waits for
// one under way, at most ProbeLimitMs. Then an attach raises, and a detach is left to the probe,
// which does it when it ends.
Firebird::IAttachment *Attach(TStatus &status, const QByteArray &path, const QByteArray &dpb, bool create = false);
void Detach(Firebird::IAttachment *&attachment);

// An object handed to the engine that its owner is done with. The engine keeps only a raw
// pointer to an event callback and calls it after dropping its own record of the request, so a
// cancel can return while a delivery is under way. Retired objects are freed once they are idle,
// once the engine has answered a pass mark made after them (PassMark), once the process has no
// attachment left (a detach ends the engine's threads of it), or when the engine is shut down.
class TRetired
{
public:
    virtual ~TRetired() = default;
    // No call of the engine is under way or still to come.
    virtual bool Idle() const = 0;
};
// Takes ownership of an object handed to the engine through the attachment; passed, when given,
// is the answer of a pass mark made after it. When the attachment is detached before either
// frees it, another attachment of the process is asked for a pass mark for it.
void Retire(TRetired *object, Firebird::IAttachment *attachment, std::shared_ptr<std::atomic<bool>> passed = nullptr);
// Registers on the attachment a request that the engine answers at once, after every delivery
// to the process that is under way now: the flag it gives is set then. Null when the engine
// refused it.
std::shared_ptr<std::atomic<bool>> PassMark(Firebird::IAttachment *attachment);
// Frees the retired objects that are idle by now (from the main thread, told by the engine's
// thread that something became idle).
void FreeIdleRetired();
// Retired objects not freed yet.
int RetiredCount();

// False for a server's database ("host:path", "inet://", "\\host\"): only a local file
// shares its lock table with every copy of the machine.
bool IsLocalDatabase(const QByteArray &name);

// How to reach a database with an attachment of its own: its name and attachment parameters
// (the owner's name and no database triggers, so that it costs the database no work).
struct TAttachTarget
{
    QByteArray Path;
    QByteArray Dpb;
};

// Attaches to the target and detaches again at once; false when the engine refused, or when
// nothing was tried: the file is being attached or detached by a connection, or probed already.
// Making an attachment purges from the shared lock table the owners of processes that died. The
// caller waits at most ProbeLimitMs: a probe that takes longer goes on alone and is reported.
bool ProbeAttach(const TAttachTarget &target);
inline constexpr int ProbeLimitMs = 5000;
// A probe's attachment to the file is made, used or detached now.
bool ProbingFile(const QByteArray &path);

// Watches one engine call that may wait for a lock. In SuperClassic every process runs its own
// engine over one shared lock table, and a killed process's lock owner stays in that table with
// its locks (the header page's among them, so any statement may meet it): a request that
// conflicts with one waits until its deadlock scan, after the configured deadlock timeout, finds
// the owner dead. A new attachment purges dead owners at once and so frees the waiting request.
// A watcher thread makes that attachment when a watched call has waited StallMs, and again after
// 1, 2, 4 and then every 8 seconds while it still waits. A call without a target (no attachment,
// or a server's database) is not watched.
class TStallWatch
{
public:
    static constexpr int StallMs = 50;
    explicit TStallWatch(std::shared_ptr<const TAttachTarget> target);
    ~TStallWatch();
    TStallWatch(const TStallWatch &) = delete;
    TStallWatch &operator=(const TStallWatch &) = delete;

private:
    friend struct TStallWatcher;
    std::shared_ptr<const TAttachTarget> m_target;
    std::chrono::steady_clock::time_point m_nextProbe;
    std::chrono::milliseconds m_reprobe{0};
    TStallWatch *m_prev = nullptr;
    TStallWatch *m_next = nullptr;
};

// The input message of one execution: every value in its own type, the engine converts it.
class TInputMessage
{
public:
    TInputMessage(Firebird::IAttachment *attachment, Firebird::ITransaction *transaction);
    ~TInputMessage();
    // Takes the statement's own description of the place for NULL and blob values.
    void Add(const QVariant &value, Firebird::IMessageMetadata *statementMeta, unsigned index);
    void Build();
    Firebird::IMessageMetadata *Metadata() const { return m_meta; }
    unsigned char *Buffer() { return m_buffer.empty() ? nullptr : m_buffer.data(); }

private:
    struct TItem
    {
        QVariant value;
        unsigned type;
        int subType;
        unsigned length;
        unsigned charSet;
        int scale;
        QByteArray bytes;
    };
    Firebird::IAttachment *m_attachment;
    Firebird::ITransaction *m_transaction;
    std::vector<TItem> m_items;
    Firebird::IMessageMetadata *m_meta = nullptr;
    std::vector<unsigned char> m_buffer;
};

// What reading one output column takes from the metadata, asked once per statement rather
// than once per value.
struct TColumn
{
    unsigned Type = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    int Scale = 0;
    int SubType = 0;
};
std::vector<TColumn> DescribeColumns(Firebird::IMessageMetadata *meta);
// A value that ReadValue converts from the message alone, with no call to the engine and no
// failure: it may be read after the row was fetched, as long as the message is kept.
bool ReadsLater(const TColumn &column);
// One value of an output message; blobs are read whole.
QVariant ReadValue(const TColumn &column, const unsigned char *buffer, Firebird::IAttachment *attachment,
                   Firebird::ITransaction *transaction);
// The bytes of a blob.
QByteArray ReadBlob(Firebird::IAttachment *attachment, Firebird::ITransaction *transaction, ISC_QUAD id);

} // namespace ZelFb
