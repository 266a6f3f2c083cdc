#include "replacer/ZelXswapKernel.h"
#include "foundation/ZelReplaceFailure.h"
#include "support/ZelTestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

struct ParamCase
{
    QStringList arguments;
    QString target;
    QString source;
};

TEST(XswapParams, ParseParamTakesThePrefixesInEitherCaseAndTheLastOneWins)
{
    const QList<ParamCase> cases = {
        {{"/opt/orva/exeswap", "-i/opt/orva/orva", "-s/opt/orva/orva_"}, "/opt/orva/orva", "/opt/orva/orva_"},
        {{"exeswap", "-I/Opt/Orva/ORVA", "-S/Opt/Upd/ORVA"}, "/Opt/Orva/ORVA", "/Opt/Upd/ORVA"},
        {{"exeswap", "-i/a/first", "-i/a/second", "-s/b"}, "/a/second", "/b"},
        {{"exeswap", "-x/ignored", "plain", "-s/only source"}, "", "/only source"},
        {{"exeswap"}, "", ""},
    };
    for (const ParamCase &c : cases) {
        TZelXswapKernel kernel(nullptr, c.arguments);
        EXPECT_EQ(kernel.Params().Target, c.target) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(kernel.Params().Source, c.source) << c.arguments.join(' ').toStdString();
    }
}

TEST(XswapParams, AssignCopiesAndClearEmpties)
{
    TZelXswapKernelParams params;
    params.ParseParam("-i/t");
    params.ParseParam("-s/s");
    TZelXswapKernel kernel;
    kernel.SetParams(params);
    EXPECT_EQ(kernel.Params().Target, "/t");
    EXPECT_EQ(kernel.Params().Source, "/s");
    params.Clear();
    EXPECT_TRUE(params.Target.isEmpty() && params.Source.isEmpty());
    EXPECT_EQ(kernel.Params().Target, "/t");
}

// A kernel that records the starts and pauses instead of making them; the copy can be made to fail.
class TestKernel : public TZelXswapKernel
{
public:
    TestKernel(const QString &target, const QString &source)
        : TZelXswapKernel(nullptr, {"exeswap", "-i" + target, "-s" + source})
    {
        Sleep = [this](int ms) { slept += ms; };
    }
    ~TestKernel() override { qunsetenv("ZEL_REPLACE_FAILED"); }
    QStringList started;
    // What the started program would find in its environment.
    QStringList notices;
    int slept = 0;
    bool copyFails = false;

protected:
    bool CopyFile(const QString &source, const QString &target) override
    {
        if (!copyFails)
            return TZelXswapKernel::CopyFile(source, target);
        QFile partial(target); // half written, as after a full disk
        partial.open(QIODevice::WriteOnly);
        partial.write("par");
        Error = ENOSPC;
        return false;
    }
    bool StartProgram(const QString &program) override
    {
        started << program;
        notices << QString::fromUtf8(qgetenv("ZEL_REPLACE_FAILED"));
        return true;
    }
};

class XswapRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir("Updates"));
        ZelWriteTestFile(target(), "old image", true);
    }
    QString target() const { return dir.filePath("orva"); }
    QString old() const { return dir.filePath("old_orva"); }
    QString entries() const { return QDir(dir.path()).entryList(QDir::Files).join(','); }

    QTemporaryDir dir;
};

struct PlaceCase
{
    const char *name;
    const char *source; // relative to the program folder
};

// The program's own "_" image is renamed into place, one from another folder is copied and then
// removed; a folder written differently counts as another folder. The outcome is the same.
TEST_F(XswapRun, NewImageTakesThePlaceAndTheRightsOfTheTargetAndTheTargetRestarts)
{
    const PlaceCase cases[] = {
        {"same folder", "orva_"},
        {"other folder", "Updates/orva"},
        {"same folder written differently", "Updates/../orva_"},
    };
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        ZelWriteTestFile(target(), "old image", true);
        const QString source = dir.path() + '/' + QString::fromLatin1(c.source);
        ZelWriteTestFile(source, "new image"); // without the execute bit
        TestKernel kernel(target(), source);
        kernel.Run();
        EXPECT_EQ(ZelReadTestFile(target()), "new image");
        EXPECT_TRUE(QFileInfo(target()).isExecutable());
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_FALSE(QFileInfo::exists(old()));
        EXPECT_EQ(kernel.started, QStringList{target()});
        EXPECT_EQ(kernel.slept, 1000);
    }
}

TEST_F(XswapRun, LeftoverOldCopyIsRemovedFirst)
{
    ZelWriteTestFile(old(), "from an earlier run");
    ZelWriteTestFile(dir.filePath("orva_"), "new image");
    TestKernel kernel(target(), dir.filePath("orva_"));
    kernel.Run();
    EXPECT_EQ(ZelReadTestFile(target()), "new image");
    EXPECT_FALSE(QFileInfo::exists(old()));
}

TEST_F(XswapRun, MissingFileOrParameterDoesNothingAndStartsNothing)
{
    ZelWriteTestFile(dir.filePath("orva_"), "new image");
    const QList<QPair<QString, QString>> cases = {
        {target(), dir.filePath("absent")},
        {dir.filePath("absent"), dir.filePath("orva_")},
        {QString(), dir.filePath("orva_")},
        {target(), QString()},
        {target(), dir.filePath("Updates")}, // a folder is no image
    };
    for (const auto &[t, s] : cases) {
        TestKernel kernel(t, s);
        kernel.Run();
        EXPECT_TRUE(kernel.started.isEmpty()) << t.toStdString() << " " << s.toStdString();
        EXPECT_EQ(kernel.slept, 0);
    }
    EXPECT_EQ(entries(), "orva,orva_");
    EXPECT_EQ(ZelReadTestFile(target()), "old image");
}

// The program is never renamed aside here, so an old copy that cannot go (here a folder in its
// place) is in nobody's way: the swap is made, and the restart is no failure's.
TEST_F(XswapRun, UndeletableLeftoverOldCopyDoesNotStopTheSwap)
{
    for (const char *source : {"orva_", "Updates/orva"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(QDir(dir.path()).mkpath("old_orva/busy"));
        ZelWriteTestFile(target(), "old image", true);
        ZelWriteTestFile(dir.filePath(source), "new image");
        TestKernel kernel(target(), dir.filePath(source));
        EXPECT_NO_THROW(kernel.Run());
        EXPECT_EQ(ZelReadTestFile(target()), "new image");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(source)));
        EXPECT_EQ(kernel.started, QStringList{target()});
        EXPECT_EQ(kernel.notices, QStringList{QString()});
        EXPECT_EQ(kernel.slept, 1000); // no attempts at the leftover after the swap
    }
}

// A copy that fails (the disk is full) keeps the only new image and the old program; the error
// names its cause, and the restarted program is told, so that it does not hand over again.
TEST_F(XswapRun, FailedCopyKeepsTheSourceAndTellsTheRestartedProgramWhy)
{
    const QString source = dir.filePath("Updates/orva");
    ZelWriteTestFile(source, "new image");
    TestKernel kernel(target(), source);
    kernel.copyFails = true;
    try {
        kernel.Run();
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Can't replace " + target() + ": " + QString::fromLocal8Bit(strerror(ENOSPC)));
    }
    EXPECT_EQ(ZelReadTestFile(target()), "old image");
    EXPECT_TRUE(QFileInfo(target()).isExecutable());
    EXPECT_EQ(ZelReadTestFile(source), "new image");
    EXPECT_EQ(entries(), "orva"); // no partial copy stays
    EXPECT_EQ(kernel.started, QStringList{target()});
    ASSERT_EQ(kernel.notices.size(), 1);
    ZelSetTakenReplaceFailure(kernel.notices.first());
    const auto failure = ZelReplaceFailureFor(target());
    ZelSetTakenReplaceFailure({});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Cause, TZelReplaceCause::NoSpace);
    EXPECT_EQ(ZelReplaceCauseText(*failure), QString::fromUtf8("недостаточно места на диске"));
}

TEST(XswapNotice, NamesItsProgramAndItsCause)
{
    struct Case
    {
        int error;
        TZelReplaceCause cause;
        const char *text;
    };
    const Case cases[] = {
        {ENOSPC, TZelReplaceCause::NoSpace, "недостаточно места на диске"},
        {EDQUOT, TZelReplaceCause::NoSpace, "недостаточно места на диске"},
        {EROFS, TZelReplaceCause::NoAccess, "нет прав на запись в папку программы"},
        {EPERM, TZelReplaceCause::NoAccess, "нет прав на запись в папку программы"},
        {EACCES, TZelReplaceCause::NoAccess, "нет прав на запись в папку программы"},
        {EIO, TZelReplaceCause::Other, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        const QString detail = QString::fromLocal8Bit(strerror(c.error));
        ZelSetReplaceFailure({"/opt/orva/orvaupd", ZelReplaceCauseOf(c.error), detail});
        ZelTakeReplaceFailure();
        EXPECT_TRUE(qgetenv("ZEL_REPLACE_FAILED").isEmpty()); // no program started later inherits it
        const auto failure = ZelReplaceFailureFor("/opt/orva/orvaupd");
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Cause, c.cause);
        EXPECT_EQ(ZelReplaceCauseText(*failure), c.text ? QString::fromUtf8(c.text) : detail);
        EXPECT_FALSE(ZelReplaceFailureFor("/opt/orva/orva").has_value()); // another program's
        EXPECT_FALSE(ZelReplaceFailureFor("/opt/other/orvaupd").has_value());
    }
    ZelSetTakenReplaceFailure("broken");
    EXPECT_FALSE(ZelReplaceFailureFor("/opt/orva/orvaupd").has_value());
    ZelSetTakenReplaceFailure({});
}

// --- the built program ---

bool waitFor(const QString &path, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!QFileInfo::exists(path) || ZelReadTestFile(path).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray markerScript(const QString &marker, const char *word)
{
    return "#!/bin/sh\necho \"" + QByteArray(word) + " $#\" > \"" + marker.toUtf8() + ".part\"; mv \"" + marker.toUtf8()
           + ".part\" \"" + marker.toUtf8() + "\"\n";
}

// The replacer swaps the file of a program that is still running and starts the new one.
TEST(XswapProgram, ReplacesARunningProgramAndStartsTheNewOneWithoutArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Updates"));
    const QString target = dir.filePath("prog");
    const QString marker = dir.filePath("started.txt");
    ASSERT_TRUE(QFile::copy("/bin/sleep", target));
    QProcess running;
    running.start(target, {"30"});
    ASSERT_TRUE(running.waitForStarted(10000));
    ZelWriteTestFile(dir.filePath("Updates/prog"), markerScript(marker, "new"));

    QProcess exeswap;
    exeswap.start(ZEL_EXESWAP, {"-i" + target, "-s" + dir.filePath("Updates/prog")});
    ASSERT_TRUE(exeswap.waitForFinished(30000));
    EXPECT_EQ(exeswap.exitCode(), 0) << exeswap.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(ZelReadTestFile(marker), "new 0\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Updates/prog")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("old_prog")));
    EXPECT_EQ(running.state(), QProcess::Running); // the old one ran on undisturbed
    running.kill();
    running.waitForFinished();
}

// The temporary name of the copy is taken by a folder that cannot go: the swap fails with its
// cause on stderr, and the old program is started again with the notice of the failure.
TEST(XswapProgram, ErrorGoesToStderrWithItsCauseAndTheOldProgramRestartsTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Updates"));
    const QString target = dir.filePath("prog");
    const QString marker = dir.filePath("started.txt");
    ZelWriteTestFile(target,
                     "#!/bin/sh\nprintf 'old %s\\n%s' \"$#\" \"$ZEL_REPLACE_FAILED\" > \"" + marker.toUtf8()
                         + ".part\"; mv \"" + marker.toUtf8() + ".part\" \"" + marker.toUtf8() + "\"\n",
                     true);
    ZelWriteTestFile(dir.filePath("Updates/prog"), "new image");
    ASSERT_TRUE(QDir(dir.path()).mkpath("new_prog/busy"));

    QProcess exeswap;
    exeswap.start(ZEL_EXESWAP, {"-i" + target, "-s" + dir.filePath("Updates/prog")});
    ASSERT_TRUE(exeswap.waitForFinished(30000));
    EXPECT_NE(exeswap.exitCode(), 0);
    const QByteArray cause = QString::fromLocal8Bit(strerror(EISDIR)).toUtf8();
    EXPECT_EQ(exeswap.readAllStandardError(),
              "Can't delete temp file " + dir.filePath("new_prog").toUtf8() + ": " + cause + "\n");
    ASSERT_TRUE(waitFor(marker));
    EXPECT_EQ(ZelReadTestFile(marker), "old 0\n" + target.toUtf8() + "\nother\n" + cause);
    EXPECT_EQ(ZelReadTestFile(dir.filePath("Updates/prog")), "new image");
}

// A termination signal while the replacer waits for its caller to end: the swap is kept, the
// replacer ends in order at once, and the program is not started again (the session is ending).
TEST(XswapProgram, SignalAfterTheSwapEndsTheReplacerWithoutARestart)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("prog");
    const QString marker = dir.filePath("started.txt");
    ZelWriteTestFile(target, markerScript(marker, "old"), true);
    const QByteArray image = markerScript(marker, "new");
    ZelWriteTestFile(dir.filePath("prog_"), image);

    QProcess exeswap;
    exeswap.start(ZEL_EXESWAP, {"-i" + target, "-s" + dir.filePath("prog_")});
    ASSERT_TRUE(exeswap.waitForStarted(10000));
    QDeadlineTimer swapped(10000);
    while (ZelReadTestFile(target) != image && !swapped.hasExpired())
        QThread::msleep(2);
    ASSERT_EQ(ZelReadTestFile(target), image);
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(::kill(pid_t(exeswap.processId()), SIGTERM), 0);
    ASSERT_TRUE(exeswap.waitForFinished(10000));
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(exeswap.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exeswap.exitCode(), 0) << exeswap.readAllStandardError().toStdString();
    QThread::msleep(500);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// A new file that is a link is refused: neither the link nor the rights reach the file outside it
// points at, and the unchanged program is started again.
TEST(XswapProgram, NewFileThatIsALinkIsRefusedAndTheFileItPointsAtIsLeftAlone)
{
    for (const char *source : {"prog_", "Updates/prog"}) {
        SCOPED_TRACE(source);
        QTemporaryDir dir, outside;
        ASSERT_TRUE(QDir(dir.path()).mkdir("Updates"));
        const QString target = dir.filePath("prog");
        const QString marker = dir.filePath("started.txt");
        ZelWriteTestFile(target, markerScript(marker, "old"), true);
        const QString secret = outside.filePath("secret");
        ZelWriteTestFile(secret, "#!/bin/sh\n");
        ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::link(secret, dir.filePath(source)));

        QProcess exeswap;
        exeswap.start(ZEL_EXESWAP, {"-i" + target, "-s" + dir.filePath(source)});
        ASSERT_TRUE(exeswap.waitForFinished(30000));
        EXPECT_NE(exeswap.exitCode(), 0);
        EXPECT_TRUE(exeswap.readAllStandardError().contains("link"));
        ASSERT_TRUE(waitFor(marker));
        EXPECT_EQ(ZelReadTestFile(marker), "old 0\n");
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(ZelReadTestFile(target), markerScript(marker, "old"));
        EXPECT_EQ(QFile::permissions(secret), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(ZelReadTestFile(secret), "#!/bin/sh\n");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("old_prog")));
    }
}

} // namespace


namespace {

// A large program image that runs: "check" makes it say which one it is, a start without
// arguments (the replacer's restart) leaves a mark. The rest is filler that differs between the
// two images throughout, so that a mixed or cut file cannot pass for either.
QByteArray largeImage(const char *word, const QString &marker, quint32 seed)
{
    QByteArray image = "#!/bin/sh\nif [ \"$1\" = check ]; then echo " + QByteArray(word) + "; else : > \""
                       + marker.toUtf8() + "\"; fi\nexit 0\n";
    const qsizetype size = 48 << 20;
    const qsizetype head = image.size();
    image.resize(size);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(image.data() + head), (size - head) / 4);
    return image;
}

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

struct TZelKillCase
{
    const char *name;
    int signal;
    const char *source; // relative to the program folder
};

void PrintTo(const TZelKillCase &c, std::ostream *os)
{
    *os << c.name;
}

class XswapKilled : public ::testing::TestWithParam<TZelKillCase>
{
};

} // namespace

// Killed or signalled at a random moment of the swap (up to shortly after the new image is in
// place), the replacer leaves under the program's name either the old or the new image, whole
// and runnable; the new image is never lost. After a termination signal nothing is started and
// no temporary file stays.
TEST_P(XswapKilled, TheProgramsNameAlwaysHoldsAWholeRunnableImage)
{
    const TZelKillCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Updates"));
    const QString target = dir.filePath("prog");
    const QString source = dir.filePath(QString::fromLatin1(c.source));
    const QString marker = dir.filePath("started");
    const QByteArray oldImage = largeImage("old", marker, 1);
    const QByteArray newImage = largeImage("new", marker, 2);
    auto prepare = [&] {
        if (ZelReadTestFile(target) != oldImage)
            ZelWriteTestFile(target, oldImage, true);
        if (ZelReadTestFile(source) != newImage)
            ZelWriteTestFile(source, newImage); // as unpacked: without the execute bit
        QFile::remove(marker);
    };
    auto start = [&](QProcess &exeswap) {
        exeswap.start(ZEL_EXESWAP, {"-i" + target, "-s" + source});
        return exeswap.waitForStarted(10000);
    };

    // How long the swap takes here: from the start to the new image under the program's name.
    prepare();
    qint64 placedAfter = 0;
    {
        const ino_t before = inodeOf(target);
        QProcess exeswap;
        QElapsedTimer t;
        ASSERT_TRUE(start(exeswap));
        t.start();
        while (inodeOf(target) == before && t.elapsed() < 60000)
            QThread::usleep(200);
        placedAfter = t.elapsed();
        ASSERT_TRUE(exeswap.waitForFinished(30000));
        ASSERT_EQ(ZelReadTestFile(target), newImage);
    }

    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int trial = 0; trial < 30; ++trial) {
        prepare();
        const qint64 moment = random.bounded(placedAfter + 300);
        SCOPED_TRACE(QStringLiteral("trial %1 at %2 ms of %3").arg(trial).arg(moment).arg(placedAfter).toStdString());
        QProcess exeswap;
        ASSERT_TRUE(start(exeswap));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < moment)
            QThread::usleep(200);
        ::kill(pid_t(exeswap.processId()), c.signal);
        ASSERT_TRUE(exeswap.waitForFinished(10000));

        const QByteArray now = ZelReadTestFile(target);
        const bool isNew = now == newImage;
        ASSERT_TRUE(isNew || now == oldImage) << "the program's file holds " << now.size() << " bytes of neither";
        QProcess check;
        check.start(target, {"check"});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0);
        EXPECT_EQ(check.readAllStandardOutput(), isNew ? "new\n" : "old\n");
        if (!isNew)
            EXPECT_EQ(ZelReadTestFile(source), newImage) << "the new image is lost";
        if (c.signal == SIGTERM) {
            QThread::msleep(300);
            EXPECT_FALSE(QFileInfo::exists(marker)) << "started after the signal";
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("new_prog")));
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("old_prog")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, XswapKilled,
                         ::testing::Values(TZelKillCase{"KillFromUpdates", SIGKILL, "Updates/prog"},
                                           TZelKillCase{"TermFromUpdates", SIGTERM, "Updates/prog"},
                                           TZelKillCase{"KillBeside", SIGKILL, "prog_"},
                                           TZelKillCase{"TermBeside", SIGTERM, "prog_"}),
                         [](const auto &info) { return std::string(info.param.name); });
