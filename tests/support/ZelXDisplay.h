#pragma once
// A real X display for the tests where the window manager decides: an Xvfb server of its own
// (it picks a free display number itself, so tests running at the same time never share one)
// with openbox managing it. The programs a test starts there get Env().
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

class TZelXDisplay
{
public:
    // Why a display cannot be had here (Xvfb or openbox missing); empty when it can.
    static QString Unavailable();

    // Starts the server with one screen of that size and the window manager on it; Started()
    // tells whether both run.
    explicit TZelXDisplay(QSize screen = QSize(1280, 1024));
    ~TZelXDisplay();
    TZelXDisplay(const TZelXDisplay &) = delete;
    TZelXDisplay &operator=(const TZelXDisplay &) = delete;

    bool Started() const { return !m_name.isEmpty(); }
    // ":<n>"; empty when the server did not start.
    const QString &Name() const { return m_name; }
    // The test's environment with DISPLAY set to this display and Qt on its X platform.
    QProcessEnvironment Env() const;

    // Runs a program on the display to its end (at most timeoutMs) and gives what it printed on
    // stdout; its stderr goes to the test's.
    QString Run(const QString &program, const QStringList &arguments, int timeoutMs = 60000) const;

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_name;
};
