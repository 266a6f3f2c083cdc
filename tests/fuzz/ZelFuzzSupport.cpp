/*
 * Gives fuzz targets a common setting (offscreen application, temporary folder, fixed key pair)
 * and judges what they answer. A target is looked up by name in a map, and the folder is emptied
 * before the target gets its bytes. The answer then goes one of two ways: the verdict check
 * compares it with the lists under regressions, while the libFuzzer entry drops it. A broken
 * property aborts the process instead of becoming an answer.
 */
#include "ZelFuzzTarget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sodium.h>

std::map<std::string, TZelFuzzFunction> &ZelFuzzTargets()
{
    // Made on the first call, because registrations in other source files run during static
    // initialisation, in an order the language does not fix between files.
    static std::map<std::string, TZelFuzzFunction> targets;
    return targets;
}

void ZelFuzzApplication()
{
    // An application made by the host program is kept as it is, without the platform and font set
    // below.
    if (QCoreApplication::instance())
        return;
    // Must come before the QApplication constructor, where Qt picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "zel_fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

namespace {

QTemporaryDir &folder()
{
    // Deleted with its contents at a normal exit; std::abort skips that, so after ZelFuzzFail the
    // folder stays on disk.
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString ZelFuzzFolder()
{
    return folder().path();
}

void ZelFuzzEmptyFolder()
{
    QDir dir(ZelFuzzFolder());
    // Hidden and System bring in dot files and broken links, which the next input would otherwise
    // find.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // isDir follows links, so a link to a folder is sorted out here and removed as a link,
        // leaving the folder it points to alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString ZelFuzzWrite(const QString &name, const QByteArray &data)
{
    const QString path = QDir(ZelFuzzFolder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ZelFuzzFail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

std::pair<QByteArray, QByteArray> ZelFuzzUpdateKeyPair()
{
    // Computed from the index, so each run gets the same pair: 1, 8, 15 and so on up to 31 * 7 + 1
    // = 218, which still fits a byte.
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (size_t i = 0; i < sizeof seed; ++i)
        seed[i] = static_cast<unsigned char>(i * 7 + 1);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, 0);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                             reinterpret_cast<unsigned char *>(secretKey.data()), seed);
    return {publicKey, secretKey};
}

void ZelFuzzFail(const QString &message)
{
    std::fprintf(stderr, "fuzz property failed: %s\n", message.toUtf8().constData());
    std::abort();
}

QString ZelFuzzRefused(const QString &message)
{
    return QStringLiteral("refused: ") + message;
}

QString ZelFuzzEscape(const QString &line)
{
    QString out;
    out.reserve(line.size());
    // By code points: a character outside the BMP that prints stays as it is.
    for (const char32_t c : line.toUcs4()) {
        if (c == U'\\' || !QChar::isPrint(c))
            out += QStringLiteral("\\u{%1}").arg(quint32(c), 0, 16);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

namespace {
// Cleared by the libFuzzer entry and not set again; the check in LLVMFuzzerInitialize runs earlier
// and still gets the property lines.
bool keepsAccount = true;
} // namespace

bool ZelFuzzKeepsAccount()
{
    return keepsAccount;
}

QString ZelFuzzLoaded(const QString &summary, const QStringList &properties)
{
    QString verdict = QStringLiteral("loaded: ") + summary;
    if (!keepsAccount)
        return verdict;
    for (const QString &property : properties)
        verdict += u'\n' + ZelFuzzEscape(property);
    return verdict;
}

QStringList ZelFuzzAnswers(TZelFuzzFunction target, const QList<QByteArray> &inputs, QStringList *changed)
{
    QStringList answers;
    for (const QByteArray &input : inputs) {
        ZelFuzzApplication();
        ZelFuzzEmptyFolder();
        answers << target(input);
    }
    if (changed)
        *changed = QStringList(inputs.size(), QString());
    // For inputs A, B, C the runs go A, B, C, C, B, A: B first follows A and then C, which brings
    // out state left behind by a neighbour. The second run happens even without changed, so a
    // crash in it still shows.
    for (qsizetype i = inputs.size() - 1; i >= 0; --i) {
        ZelFuzzEmptyFolder();
        const QString again = target(inputs.at(i));
        if (again == answers.at(i) || !changed)
            continue;
        const QStringList first = answers.at(i).split(u'\n');
        const QStringList second = again.split(u'\n');
        // Finds the first line that differs. When one answer is the beginning of the other, this
        // stops at the shorter one's end and the missing line is shown as empty.
        qsizetype line = 0;
        while (line < first.size() && line < second.size() && first.at(line) == second.at(line))
            ++line;
        (*changed)[i] = QStringLiteral("answers otherwise after other inputs: \"%1\" before, \"%2\" after")
                            .arg(line < first.size() ? first.at(line) : QString(),
                                 line < second.size() ? second.at(line) : QString());
    }
    return answers;
}

QStringList ZelFuzzCheckVerdicts(const QString &root, const std::string &name, TZelFuzzFunction target)
{
    const QString targetName = QString::fromStdString(name);
    QMap<QString, QString> verdicts;
    QMap<QString, QStringList> holds;
    QStringList problems;
    const QString holdsMark = QStringLiteral("holds: ");
    QFile list(root + QStringLiteral("/regressions/") + targetName + QStringLiteral(".txt"));
    // A list that does not open leaves both maps empty, so each input read below is reported as
    // having no verdict.
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : list.readAll().split('\n')) {
            // Only the line end goes: a held property may end in a blank.
            QString line = QString::fromUtf8(raw);
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            const qsizetype tab = line.indexOf(u'\t');
            // -1 is a line with no tab, 0 one with no file name. Only the first tab splits, so a
            // verdict may hold tabs itself.
            if (tab <= 0) {
                problems << QStringLiteral("%1.txt: a line without a verdict: %2").arg(targetName, line);
                continue;
            }
            const QString input = line.left(tab);
            const QString verdict = line.mid(tab + 1);
            // Property lines gather per input and may come before its verdict. Of two plain
            // verdicts the first stands and the second is reported.
            if (verdict.startsWith(holdsMark))
                holds[input] << verdict.mid(holdsMark.size());
            else if (verdicts.contains(input))
                problems << QStringLiteral("%1.txt: two verdicts for %2").arg(targetName, input);
            else
                verdicts.insert(input, verdict);
        }
    }
    const QDir dir(root + QStringLiteral("/regressions/") + targetName);
    const QStringList inputs = dir.exists() ? dir.entryList(QDir::Files, QDir::Name) : QStringList();
    // names and kept grow together and leave out unreadable files, so names.at(i) belongs to
    // answers.at(i).
    QStringList names;
    QList<QByteArray> kept;
    for (const QString &input : inputs) {
        QFile file(dir.filePath(input));
        if (!file.open(QIODevice::ReadOnly)) {
            problems << QStringLiteral("%1/%2: cannot be read").arg(targetName, input);
            continue;
        }
        names << input;
        kept << file.readAll();
    }
    QStringList changed;
    const QStringList answers = ZelFuzzAnswers(target, kept, &changed);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &input = names.at(i);
        const QStringList outcome = answers.at(i).split(u'\n');
        if (!verdicts.contains(input)) {
            // The answer in full, to be taken into the list with what the input is about.
            problems << QStringLiteral("%1/%2: no verdict listed; its answer:\n%3").arg(targetName, input, answers.at(i));
            continue;
        }
        const QString verdict = verdicts.value(input);
        if (outcome.first() != verdict)
            problems << QStringLiteral("%1/%2: must be \"%3\", is \"%4\"").arg(targetName, input, verdict, outcome.first());
        // A property must equal a whole line of the answer, in its escaped form; the order of the
        // lines does not matter.
        for (const QString &property : holds.value(input))
            if (!outcome.contains(property))
                problems << QStringLiteral("%1/%2: does not hold \"%3\"").arg(targetName, input, property);
        if (!changed.at(i).isEmpty())
            problems << QStringLiteral("%1/%2: %3").arg(targetName, input, changed.at(i));
    }
    for (auto it = holds.cbegin(); it != holds.cend(); ++it)
        if (!verdicts.contains(it.key()))
            problems << QStringLiteral("%1.txt: properties held for %2, which has no verdict").arg(targetName, it.key());
    // Compared with inputs, not names, so a file that could not be read is not reported a second
    // time here.
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it)
        if (!inputs.contains(it.key()))
            problems << QStringLiteral("%1.txt: a verdict for %2, which is not kept").arg(targetName, it.key());
    return problems;
}

#ifdef ZEL_FUZZ_NAME
// With ZEL_FUZZ_VERDICTS naming the tests/fuzz folder, the program only holds the kept inputs
// of its target to their verdicts (scripts/fuzz does so before it fuzzes) and exits: 0 when
// every verdict holds.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString root = qEnvironmentVariable("ZEL_FUZZ_VERDICTS");
    if (root.isEmpty())
        return 0;
    const auto found = ZelFuzzTargets().find(ZEL_FUZZ_NAME);
    if (found == ZelFuzzTargets().end())
        ZelFuzzFail(QStringLiteral("no target ") + QLatin1String(ZEL_FUZZ_NAME));
    const QStringList problems = ZelFuzzCheckVerdicts(root, found->first, found->second);
    for (const QString &problem : problems)
        std::fprintf(stderr, "verdict failed: %s\n", problem.toUtf8().constData());
    // Leaving through std::exit keeps libFuzzer from starting its own runs and still lets the
    // temporary folder be deleted.
    std::exit(problems.isEmpty() ? 0 : 1);
}

// The bytes are wrapped without a copy and need not end in a zero byte, so a target must not keep
// them past the call or read them as a C string.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    static const TZelFuzzFunction target = [] {
        const auto found = ZelFuzzTargets().find(ZEL_FUZZ_NAME);
        if (found == ZelFuzzTargets().end())
            ZelFuzzFail(QStringLiteral("no target ") + QLatin1String(ZEL_FUZZ_NAME));
        return found->second;
    }();
    keepsAccount = false;
    ZelFuzzApplication();
    ZelFuzzEmptyFolder();
    (void)target(QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    return 0;
}
#endif
