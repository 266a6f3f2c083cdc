#pragma once
// What the file replacer tells the program it starts again after a swap that failed: without
// it, the restarted program would find its new image still waiting and hand over again, without
// end. The notice travels in the environment of that one start (the program is started without
// arguments) and names the program, so that no other program takes it for its own.
// Depends on Qt's core only: the file replacer builds it in as well.
#include <QString>
#include <optional>

enum class TZelReplaceCause
{
    Other,
    NoSpace,  // the disk (or the user's quota) is full
    NoAccess, // the folder takes no new file, or the file cannot be changed
};

struct TZelReplaceFailure
{
    QString Target;       // the program whose file was to be replaced
    TZelReplaceCause Cause = TZelReplaceCause::Other;
    QString Detail;       // the system's own text of the cause
};

// The cause of a system error number.
TZelReplaceCause ZelReplaceCauseOf(int error);

// The replacer: puts the notice into its own environment, so that the program it starts next
// inherits it.
void ZelSetReplaceFailure(const TZelReplaceFailure &failure);
// The restarted program, first thing in main: takes the notice out of the environment, so that
// no program it starts inherits it, and keeps it for ZelReplaceFailureFor.
void ZelTakeReplaceFailure();
// The notice taken, when it names this program file; none otherwise.
std::optional<TZelReplaceFailure> ZelReplaceFailureFor(const QString &programFile);
// Tests: the notice as taken from the environment (none when empty).
void ZelSetTakenReplaceFailure(const QString &notice);

// The cause in the user's words: "недостаточно места на диске" ...
QString ZelReplaceCauseText(const TZelReplaceFailure &failure);
