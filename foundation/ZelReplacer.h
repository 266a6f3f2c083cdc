#pragma once
// The file replacer: a program cannot overwrite its own running file, so a new image waits
// beside it (its file name + "_") and the replacer swaps the two and starts the program again.
// The replacer travels inside the program as the zipped resource "EXESWAP".
#include <QString>

// "exeswap" with the platform's executable suffix.
QString ZelReplacerFileName();
// The program's full file name + "_"; the running program by default.
QString GetPendingExeName(const QString &program = {});
// A new image waits to be put in place: a regular file (no link) whose bytes are not the
// program's own (a copy already in place is none).
bool ZelIsWaitingImage(const QString &image, const QString &program);
// Unpacks the replacer into the folder (default: the program folder) when it is missing there.
// resource defaults to the program's "EXESWAP"; raises when it is missing or cannot be written.
void ExtractReplacer(const QString &folder = {}, const QString &resource = {});
// Starts the replacer, not waited for, with "-i" + target and "-s" + new image, then asks the
// application to quit. Empty arguments take the defaults (the pending image, the running program,
// the replacer in the program folder). True only when the replacer really started; nothing is
// started when the replacer or the new image is missing, or after a termination signal.
bool RunReplacer(const QString &newImage = {}, const QString &target = {}, const QString &replacer = {});
