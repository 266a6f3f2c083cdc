#pragma once
// The file replacer: a program cannot overwrite its own running file, so a new image waits
// beside it (its file name + "_") and the replacer swaps the two and starts the program again.
// The replacer travels inside the program as the zipped resource "EXESWAP".
#include <QString>

// "exeswap" with the platform's executable suffix.
QString ZelReplacerFileName();
// The program's full file name + "_"; the running program by default.
QString GetPendingExeName(const QString &program = {});
// The record an update leaves beside a program image it unpacked: the image's path + ".sha256",
// holding the image's SHA-256 (hexadecimal) and its size in bytes on one line.
QString ZelWaitingImageRecordName(const QString &image);
// Records what an update unpacks as the image (written safely, before the image itself).
void ZelRecordWaitingImage(const QString &image, qint64 size, const QByteArray &sha256);
// The image is whole: a regular file (no link) whose size and SHA-256 are those its update
// recorded. Anything else at its place (a cut or empty file, another program's image, one without
// a record or with a damaged record) is removed with its record, the reason logged.
bool ZelIsWholeImage(const QString &image);
// A new image waits to be put in place: a whole one (above) whose bytes are not the program's own
// (a copy already in place is none).
bool ZelIsWaitingImage(const QString &image, const QString &program);
// Unpacks the replacer into the folder (default: the program folder) when it is missing there.
// resource defaults to the program's "EXESWAP"; raises when it is missing or cannot be written.
void ExtractReplacer(const QString &folder = {}, const QString &resource = {});
// Starts the replacer, not waited for, with "-i" + target and "-s" + new image, then asks the
// application to quit. Empty arguments take the defaults (the pending image, the running program,
// the replacer in the program folder). True only when the replacer really started; nothing is
// started when the replacer is missing, the new image is not whole (ZelIsWholeImage), or after a
// termination signal.
bool RunReplacer(const QString &newImage = {}, const QString &target = {}, const QString &replacer = {});
