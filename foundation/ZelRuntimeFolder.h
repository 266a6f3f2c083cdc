#pragma once
// Without a desktop session XDG_RUNTIME_DIR is not set, and Qt warns about it on its first use
// (a user reads that as an error). The user's own runtime folder is then made here: the one Qt
// would fall back to, the temporary folder + "runtime-" + the user's name, mode 0700. Every
// copy of one user takes the same folder, so they still find each other's single-instance
// channel. Depends on Qt Core only.
#include <QString>

// In main, before the application object and before any thread that reads the environment
// (the signal watcher reads none).
// Leaves the variable unset when the folder cannot be made the user's own (Qt then warns).
void ZelEnsureRuntimeFolder();
// The folder taken when none is set: QDir::tempPath() + "/runtime-" + the user's name.
QString ZelDefaultRuntimeFolder();
