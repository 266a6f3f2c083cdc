/*
 * Brings up an X server with openbox on it and takes both down on destruction. Start launches
 * Xvfb, learns the display number from its stdout, stores the name and then launches openbox
 * through Environment(), which reads that stored name. Storing it must therefore come before
 * openbox starts.
 */
#include "ZelXServer.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

TZelXServer::~TZelXServer()
{
    // The manager comes first in the list, so it ends while its server is still there.
    for (QProcess *p : {&m_manager, &m_server}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(3000))
            p->kill();
        p->waitForFinished(3000);
    }
}

QString TZelXServer::Start(const QString &screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty()) {
        m_missing = true;
        return QStringLiteral("needs Xvfb and openbox");
    }
    // The screen text goes to Xvfb unchanged, so it must have the form width, height and depth, as
    // in "1280x1024x24".
    m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    if (!m_server.waitForStarted(5000))
        return QStringLiteral("Xvfb did not start");
    QElapsedTimer timer;
    timer.start();
    // Ends early when Xvfb quits, so a server that fails at once does not cost the full ten
    // seconds.
    while (!m_server.canReadLine() && timer.elapsed() < 10000 && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(100);
    bool number = false;
    const int display = QString::fromLatin1(m_server.readLine()).trimmed().toInt(&number);
    if (!number)
        return QStringLiteral("Xvfb named no display");
    // A line "99" becomes ":99".
    m_display = QStringLiteral(":%1").arg(display);
    m_manager.setProcessEnvironment(Environment());
    m_manager.start(openbox, {});
    if (!m_manager.waitForStarted(5000))
        return QStringLiteral("openbox did not start");
    QThread::msleep(500); // openbox takes the screen before the first window maps
    return QString();
}

QProcessEnvironment TZelXServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}
