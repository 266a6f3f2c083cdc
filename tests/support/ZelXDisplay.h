#pragma once
// A real X display of a test's own, for the tests where the window manager decides: Xvfb picks
// a free display number itself (-displayfd), so tests running at the same time never share one,
// and openbox manages its windows as a user's desktop would. Programs started with
// Environment() show their windows there.
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

class TZelXDisplay
{
public:
    // Why a display cannot be had here (Xvfb or openbox missing); empty when it can.
    static QString Unavailable();

    TZelXDisplay() = default;
    ~TZelXDisplay();
    TZelXDisplay(const TZelXDisplay &) = delete;
    TZelXDisplay &operator=(const TZelXDisplay &) = delete;

    // Starts the server with one screen of that size and the window manager on it; empty on
    // success, else why not (for a skip when the programs are missing, for a failure otherwise).
    // MissingPrograms() tells which.
    QString Start(QSize screen = QSize(1280, 1024));
    bool MissingPrograms() const { return m_missing; }
    // ":N" once started.
    const QString &Display() const { return m_display; }
    // The system's environment with DISPLAY set to this display and Qt on its X platform.
    QProcessEnvironment Environment() const;

    // Runs a program on the display to its end (at most timeoutMs) and gives what it printed on
    // stdout; its stderr goes to the test's.
    QString Run(const QString &program, const QStringList &arguments, int timeoutMs = 60000) const;

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    bool m_missing = false;
};
