#pragma once
// A display of a test's own: Xvfb picks a free display number itself (-displayfd), so tests
// running at the same time never share one, and openbox manages its windows as a user's
// desktop would. Programs started with Environment() show their windows there.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class TZelXServer
{
public:
    TZelXServer() = default;
    TZelXServer(const TZelXServer &) = delete;
    TZelXServer &operator=(const TZelXServer &) = delete;
    ~TZelXServer();

    // Starts the server and the window manager; empty on success, else why not (for a skip
    // when the programs are missing, for a failure otherwise). MissingPrograms() tells which.
    QString Start(const QString &screen = QStringLiteral("1280x1024x24"));
    bool MissingPrograms() const { return m_missing; }
    // ":N" once started.
    QString Display() const { return m_display; }
    // The system's environment with DISPLAY set and the xcb platform asked for.
    QProcessEnvironment Environment() const;

private:
    QProcess m_server, m_manager;
    QString m_display;
    bool m_missing = false;
};
