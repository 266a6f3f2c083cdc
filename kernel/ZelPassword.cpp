#include "kernel/ZelPassword.h"

#include "foundation/ZelException.h"
#include "foundation/ZelSignals.h"

#include <QDeadlineTimer>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
void initSodium()
{
    static const int ok = sodium_init();
    if (ok < 0)
        throw TZelException(QStringLiteral("The cryptography library cannot be initialised"));
}
}

QString ZelPasswordDigest(const QString &password)
{
    if (password.isEmpty())
        return QString();
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, utf8.constData(), quint64(utf8.size()),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
        throw TZelException(QStringLiteral("Not enough memory to protect the password"));
    return QString::fromLatin1(out);
}

bool ZelPasswordMatches(const QString &stored, const QString &password)
{
    if (stored.isEmpty())
        return false;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    if (hash.size() >= qsizetype(crypto_pwhash_argon2id_STRBYTES))
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_argon2id_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

TZelPasswordPrecheck::~TZelPasswordPrecheck()
{
    End();
}

void TZelPasswordPrecheck::Start(const QString &stored, const QString &password)
{
#ifdef Q_OS_UNIX
    if (m_child > 0 || stored.isEmpty() || ZelQuitRequested())
        return;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    if (hash.size() >= qsizetype(crypto_pwhash_argon2id_STRBYTES)
        || crypto_pwhash_argon2id_str_needs_rehash(hash.constData(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE)
               != 0)
        return;
    const QByteArray utf8 = password.toUtf8();
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return;
    // A process, not a thread: the check maps and fills its 64 MiB holding the address space's
    // lock, which would stall every library, plug-in and file the start maps meanwhile.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the check and the answer: nothing that another thread may have held at the fork.
        const char result = crypto_pwhash_argon2id_str_verify(hash.constData(), utf8.constData(),
                                                              quint64(utf8.size())) == 0 ? '1' : '0';
        [[maybe_unused]] const ssize_t written = ::write(answer[1], &result, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    if (child < 0) {
        ::close(answer[0]);
        return;
    }
    m_child = child;
    m_answer = answer[0];
    m_stored = stored;
    m_password = password;
#else
    Q_UNUSED(stored);
    Q_UNUSED(password);
#endif
}

bool TZelPasswordPrecheck::Matches(const QString &stored, const QString &password)
{
#ifdef Q_OS_UNIX
    if (m_answer >= 0 && stored == m_stored && password == m_password) {
        // The check takes a fraction of a second; one that takes seconds is given up and done here.
        QDeadlineTimer limit(3000);
        char result = 0;
        for (;;) {
            pollfd ready{m_answer, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(limit.remainingTime()));
            if (polled < 0 && errno == EINTR && !limit.hasExpired())
                continue;
            if (polled != 1 || ::read(m_answer, &result, 1) != 1)
                result = 0;
            break;
        }
        finish();
        if (result == '1' || result == '0')
            return result == '1';
        return ZelPasswordMatches(stored, password);
    }
#endif
    // Not what was begun: checked here while the begun check ends.
    const bool matches = ZelPasswordMatches(stored, password);
    finish();
    return matches;
}

void TZelPasswordPrecheck::End()
{
    finish();
}

void TZelPasswordPrecheck::finish()
{
#ifdef Q_OS_UNIX
    if (m_answer >= 0) {
        ::close(m_answer);
        m_answer = -1;
    }
    // Its answer is taken or no longer wanted: one that has not ended yet (still ours to signal,
    // as it is not reaped) is ended, and either way it is reaped now, not left for the session.
    if (m_child > 0) {
        const pid_t child = pid_t(m_child);
        m_child = -1;
        if (::waitpid(child, nullptr, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
#endif
    // The password is not needed once checked.
    m_password.fill(u' ');
    m_password.clear();
}
