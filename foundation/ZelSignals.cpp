#include "foundation/ZelSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> g_quit{false};
// Held while a process is being started and while the quit request is set: a start either comes
// before the request or not at all.
std::mutex g_startLock;
std::function<void()> g_handler;
QSocketNotifier *g_notifier = nullptr;
std::mutex g_abandonedLock;
std::string g_abandoned;

#ifdef Q_OS_UNIX
int g_wake[2] = {-1, -1}; // the watcher writes, the main thread's notifier reads

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The only thread that takes the signals: the others, the engine's included, keep them held,
// so no call is interrupted and no handler of a library runs.
void watch(sigset_t set)
{
    int number = -1;
    while (number < 0)
        number = sigwaitinfo(&set, nullptr);
    {
        std::lock_guard<std::mutex> lock(g_startLock);
        g_quit = true;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
    // Further signals change nothing; the limit holds from the first one.
    const qint64 deadline = monotonicMs() + ZelForcedEndMs;
    for (qint64 left = ZelForcedEndMs; left > 0; left = deadline - monotonicMs()) {
        const timespec wait{time_t(left / 1000), long(left % 1000) * 1000000};
        sigtimedwait(&set, nullptr, &wait);
    }
    {
        std::lock_guard<std::mutex> lock(g_abandonedLock);
        if (!g_abandoned.empty())
            ::unlink(g_abandoned.c_str());
    }
    static const char message[] = "Ended by a signal before the orderly end was done\n";
    [[maybe_unused]] const ssize_t logged = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + number);
}
#endif

void deliver()
{
    if (g_handler)
        g_handler();
    else
        ZelEndAllLoops();
}

} // namespace

void ZelWatchTerminationSignals()
{
#ifdef Q_OS_UNIX
    if (g_wake[0] >= 0)
        return;
    const sigset_t set = terminationSignals();
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0 || ::pipe(g_wake) != 0)
        return;
    for (const int fd : g_wake)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_wake[0], F_SETFL, ::fcntl(g_wake[0], F_GETFL) | O_NONBLOCK);
    std::thread(watch, set).detach();
#endif
}

void ZelAttachTerminationSignals()
{
#ifdef Q_OS_UNIX
    if (g_wake[0] < 0 || g_notifier || !QCoreApplication::instance())
        return;
    g_notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] {
        char buffer[16];
        [[maybe_unused]] const ssize_t got = ::read(g_wake[0], buffer, sizeof buffer);
        g_notifier->setEnabled(false); // the first signal decides; the watcher keeps the limit
        deliver();
    });
    QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
#endif
}

bool ZelQuitRequested()
{
    return g_quit;
}

bool ZelStartDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                      QString *why, bool quiet)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (why)
        why->clear();
    if (g_quit)
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (quiet) {
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (process.startDetached())
        return true;
    if (why)
        *why = process.errorString();
    return false;
}

std::function<void()> ZelSetQuitHandler(std::function<void()> handler)
{
    std::swap(g_handler, handler);
    return handler;
}

void ZelEndAllLoops()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Innermost first; a window that will not close is hidden, which ends its modality.
        for (int guard = 0; guard < 64; ++guard) {
            QWidget *window = QApplication::activePopupWidget();
            if (!window)
                window = QApplication::activeModalWidget();
            if (!window)
                break;
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->reject();
            else
                window->close();
            if (window->isVisible())
                window->hide();
        }
    }
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

void ZelSetAbandonedFile(const QString &fileName)
{
    std::lock_guard<std::mutex> lock(g_abandonedLock);
    g_abandoned = QFile::encodeName(fileName).toStdString();
}
