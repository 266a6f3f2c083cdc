/*
 * Runs an X server and a window manager as child processes and starts further programs against
 * them. Start finds both programs, launches Xvfb, reads the display number from its stdout and
 * launches openbox with that number in DISPLAY. Environment() and Run() use the stored display
 * name, so they need a Start that returned an empty text.
 */
#include "support/ZelXDisplay.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>

namespace {

QString program(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Asks the process to end and kills it after three seconds without success. A process that is not
// running is left alone, so a display that never started can be destroyed too.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    // Waits for a killed process to be gone, so that its QProcess is not destroyed while it runs.
    process.waitForFinished(3000);
}

} // namespace

QString TZelXDisplay::Unavailable()
{
    if (program("Xvfb").isEmpty())
        return QStringLiteral("needs Xvfb (package xvfb)");
    if (program("openbox").isEmpty())
        return QStringLiteral("needs openbox (package openbox)");
    return {};
}

TZelXDisplay::~TZelXDisplay()
{
    // The window manager ends first, while the display it is connected to still exists.
    stop(m_manager);
    stop(m_server);
}

QString TZelXDisplay::Start(QSize screen)
{
    if (const QString why = Unavailable(); !why.isEmpty()) {
        m_missing = true;
        return why;
    }
    // "-displayfd 1" makes Xvfb write the number it took to its stdout, where the loop below waits
    // for it. A 1280 by 1024 screen becomes "1280x1024x24".
    m_server.start(program("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                     QStringLiteral("0"),
                                     QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                     QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp")});
    if (!m_server.waitForStarted(5000))
        return QStringLiteral("Xvfb did not start");
    QElapsedTimer timer;
    timer.start();
    // Stops at a whole line, after ten seconds or when Xvfb ends; with nothing to read, the
    // conversion below fails and Start reports it.
    while (!m_server.canReadLine() && timer.elapsed() < 10000 && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(100);
    bool number = false;
    const int display = QString::fromLatin1(m_server.readLine()).trimmed().toInt(&number);
    if (!number)
        return QStringLiteral("Xvfb named no display");
    const QString name = QStringLiteral(":%1").arg(display);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    m_manager.setProcessEnvironment(env);
    m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_manager.start(program("openbox"), {});
    if (!m_manager.waitForStarted(5000))
        return QStringLiteral("openbox did not start");
    // openbox takes the screen before the first window maps: a window mapped earlier is placed
    // by nobody.
    QThread::msleep(500);
    if (m_manager.state() != QProcess::Running)
        return QStringLiteral("openbox ended at its start");
    // Stored last, so Display() stays empty after a failed start.
    m_display = name;
    return {};
}

QProcessEnvironment TZelXDisplay::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Overrides a platform inherited from the test's own environment, such as offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QString TZelXDisplay::Run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess peer;
    peer.setProcessEnvironment(Environment());
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(program, arguments);
    if (!peer.waitForFinished(timeoutMs)) {
        peer.kill();
        peer.waitForFinished(3000);
        std::fprintf(stderr, "%s did not end within %d ms\n", qUtf8Printable(program), timeoutMs);
    }
    // After a timeout this still gives what the program printed before it was killed.
    return QString::fromUtf8(peer.readAllStandardOutput());
}
