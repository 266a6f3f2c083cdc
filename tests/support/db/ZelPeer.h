#pragma once
// What the peer programs share: the other running copies the tests start on a test database.
// They answer one line at a time on stdout and move on at each line on stdin.
#include "kernel/ZelConnect.h"

#include <QString>
#include <exception>
#include <memory>
#include <string>

// One answer line, flushed at once: the test waits for it.
void ZelPeerSay(const QString &line);
// The next line on stdin; empty at its end.
std::string ZelPeerWaitForLine();
// An exception's message on one line, for an answer.
QString ZelPeerOneLine(const std::exception &e);
// The peer's attachment to the database file (the engine already pointed at its root). With a
// login name, the attachment then holds that employee's login row, as a running copy does.
std::unique_ptr<TZelConnection> ZelPeerConnect(const QString &path, const QString &login = QString());
