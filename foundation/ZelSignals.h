#pragma once
// SIGTERM, SIGINT and SIGHUP end every program of the system within a few seconds, whatever it
// is doing: a box of the start-up, a download or a script included. The signals are held in
// every thread and taken by one thread of ours, which hands them to the main thread's loops
// and, should the program still run shortly before the limit, ends it at once.
// Depends on Qt only: the file replacer builds it in as well.
#include <QString>
#include <QStringList>
#include <functional>

// First thing in main, before the application object and before any other thread starts.
void ZelWatchTerminationSignals();
// Once the application object exists: from then on a signal reaches its thread through the
// event loops (one that came earlier arrives at once).
void ZelAttachTerminationSignals();
// True once a termination signal arrived.
bool ZelQuitRequested();
// Every start of another program goes through here: after a termination signal nothing is
// started (the session is ending). Starts the program without waiting for it; false when it was
// not started, for that reason or another. why, when given, then holds the platform's cause (empty
// after a signal: the session ending is no failure to report). Quiet, the program's input and
// output are the null device: what it prints never reaches this program's terminal.
bool ZelStartDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                      QString *why = nullptr, bool quiet = false);
// What the main thread does on the first signal; without a handler, ZelEndAllLoops. Returns the
// handler it replaces.
std::function<void()> ZelSetQuitHandler(std::function<void()> handler);
// Cancels every modal window and ends every running event loop; loops started afterwards return
// at once (until a new message loop of the application starts).
void ZelEndAllLoops();
// A file that must not outlive a forced end (a database still being made); empty for none.
void ZelSetAbandonedFile(const QString &fileName);

// From the first signal to the end of the program, whatever it was doing.
inline constexpr int ZelSignalEndLimitMs = 3000;
// From the first signal to the forced end; the orderly end must be done by then.
inline constexpr int ZelForcedEndMs = 2800;
