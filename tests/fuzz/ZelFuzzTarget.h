#pragma once
// A fuzz target: one loader of outside input fed with whatever bytes. Every target registers
// itself by name. A libFuzzer program (the "fuzz" preset) is the harness file with
// ZEL_FUZZ_NAME naming the target it runs; in the normal suite ZelFuzzRegressionTest feeds
// every target its seeds and every input that ever failed.
//
// A target catches only the refusals the loader promises (TZelException); anything else, a
// crash or what the sanitizers see, is a finding. It answers with its verdict on the input:
// "refused: " and the loader's message, or "loaded: " and a summary of what it loaded, followed
// by what was loaded, one property a line. Every input kept in regressions/<target>/ has the
// verdict it must get in regressions/<target>.txt: a line "file name<TAB>verdict" (the first
// line of the answer), and any number of lines "file name<TAB>holds: property", each a line the
// answer must hold, so that a kept input holds the texts and properties its fix is about. The
// feed holds the target to them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

using TZelFuzzFunction = QString (*)(const QByteArray &data);

// The registered targets by name.
std::map<std::string, TZelFuzzFunction> &ZelFuzzTargets();

struct TZelFuzzRegistration
{
    TZelFuzzRegistration(const char *name, TZelFuzzFunction function) { ZelFuzzTargets()[name] = function; }
};

// The offscreen application every target runs in, made once; no display and no network.
void ZelFuzzApplication();
// A folder of this process for the files a target writes; emptied before each input.
QString ZelFuzzFolder();
void ZelFuzzEmptyFolder();
// Writes the bytes to the file (in ZelFuzzFolder when the name has no folder) and gives its path.
QString ZelFuzzWrite(const QString &name, const QByteArray &data);
// The fixed key pair the update archive seeds are signed with: {public 32 bytes, secret 64 bytes}.
std::pair<QByteArray, QByteArray> ZelFuzzUpdateKeyPair();
// Ends the program with the message: a property of the loader that does not hold.
[[noreturn]] void ZelFuzzFail(const QString &message);
// The verdict of a refusal.
QString ZelFuzzRefused(const QString &message);
// The verdict of a load: "loaded: " and the summary, then each property as its own line.
QString ZelFuzzLoaded(const QString &summary, const QStringList &properties = {});
// False while fuzzing, where no one reads the answer: a target then makes no list of properties
// it needs for nothing else (ZelFuzzLoaded drops them anyway).
bool ZelFuzzKeepsAccount();
// A property as a verdict line holds it: a backslash, and every character that does not print
// (U+FEFF, controls, line breaks), written as \u{hex}.
QString ZelFuzzEscape(const QString &line);

// The forms the targets read, for the tests of their seeds. The bytes of the zip container an
// input of the container target stands for (ZelFuzzDocument.cpp).
QByteArray ZelFuzzContainerOf(const QByteArray &data);
// The document the clipboard target pastes every input into (ZelFuzzClipboard.cpp).
class TZelDoc;
void ZelFuzzClipboardStart(TZelDoc &doc, int position);
// The parameters the filter target's trees know before they load (ZelFuzzFilter.cpp), and every
// property of a filter tree its stored form keeps, one a line.
class TZelFilterTreeList;
void ZelFuzzFilterStart(TZelFilterTreeList &tree);
QStringList ZelFuzzFilterText(TZelFilterTreeList &tree);

// The answers of the target to the inputs in order. Each input is then run again, in reverse
// order, so that it follows another input than the first time: every input starts from the same
// state, so the answer is the same. Where it is not, changed (when given) says so for that input.
QStringList ZelFuzzAnswers(TZelFuzzFunction target, const QList<QByteArray> &inputs, QStringList *changed);

// Runs the target over every input of regressions/<target>/ under root and holds each to the
// verdict listed for it; the mismatches, each a line (an input without a verdict is one).
QStringList ZelFuzzCheckVerdicts(const QString &root, const std::string &name, TZelFuzzFunction target);

#define ZEL_FUZZ_TARGET(name)                                                                                      \
    static QString zelFuzz_##name(const QByteArray &data);                                                         \
    static const TZelFuzzRegistration zelFuzzRegistration_##name(#name, zelFuzz_##name);                           \
    static QString zelFuzz_##name(const QByteArray &data)
