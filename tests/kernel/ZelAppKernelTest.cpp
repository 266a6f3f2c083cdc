/*
 * Takes the application kernel from construction to the end of a run: identity and title, the
 * ordered start-up steps, the single-copy check, the hand-over to an updater, the settings file
 * and the about window. A typical test builds a TTestKernel, steers it through its fields, calls
 * Init, Run or a smaller method, and then compares the recorded steps and statuses with the
 * message boxes the fake UI caught. Where a TZelFakeUiScope is used it is declared before the
 * kernel, so that it still catches what the kernel's destructor shows. A process can hold one
 * kernel at a time, so a kernel has to be destroyed before the next is built. The tree search text
 * is reached through a free function and outlives the kernel, which is why the tests that set it
 * clear it again.
 */
#include "kernel/ZelAppKernel.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelException.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelTrees.h"
#include "kernel/ZelAppInfo.h"
#include "kernel/ZelStartFrm.h"
#include "support/ZelFakeUi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// A base kernel on a temporary program folder whose steps can be steered and recorded.
class TTestKernel : public TZelAppKernel
{
public:
    // The folder and the name are set before a test can start anything, because the profile paths,
    // the settings file name and the single-instance channel name are built from them.
    TTestKernel()
    {
        SetProgramDir(programDir.path());
        // The process id keeps test programs running side by side apart: process 4711 works as
        // ZelTestBase4711 and so does not take another's channel for a first copy of itself.
        SetAppName(QStringLiteral("ZelTestBase%1").arg(QCoreApplication::applicationPid()));
        // Connected here so that the very first status is caught too. The lambda holds this
        // without a context object, so the start window must not show a status once the statuses
        // list is destroyed.
        QObject::connect(StartForm(), &TZelStartForm::StatusShown, [this](const QString &s) { statuses << s; });
    }

    // The channel a run opened goes with the kernel, so that the next test starts afresh.
    ~TTestKernel() override { ReleaseSingleInstance(); }

    // Answers with the test's own list, so the font check gives the same result whatever fonts the
    // machine has.
    QStringList InstalledFonts() const override { return fonts; }
    // Logs the call and hands back siteResult without asking any site. A value other than
    // zsrContinue makes Init return it before AfterInit.
    TZelStartResult CheckSiteUpdates() override
    {
        steps << QStringLiteral("CheckSiteUpdates");
        return siteResult;
    }
    // The step is logged before anything can throw, so the log shows it even when it fails. The
    // base step runs first and the forced result is assigned after it, which lets the test's value
    // win.
    void BeforeStart(TZelStartResult &result) override
    {
        steps << QStringLiteral("BeforeStart");
        TZelAppKernel::BeforeStart(result);
        // -1 means no override. It has to be a value below zero because 0 is a real result,
        // zsrStop.
        if (beforeStartResult >= 0)
            result = beforeStartResult;
        // Thrown after the result is set, so what ends the start is the exception and not a
        // returned value.
        if (failIn == QLatin1String("BeforeStart"))
            throw TZelException(QStringLiteral("broken step"));
    }
    // Its entry in the log is the proof that the start was not cut short by an earlier result.
    void AfterInit(TZelStartResult &result) override
    {
        steps << QStringLiteral("AfterInit");
        TZelAppKernel::AfterInit(result);
    }
    // Does not call the base method: the step leaves its mark in the log and changes no style of
    // the test process.
    void InitStyles() override { steps << QStringLiteral("InitStyles"); }

    // Removed together with the kernel. A test that reads files after the kernel is gone needs a
    // folder of its own or must switch the automatic removal off.
    QTemporaryDir programDir;
    QStringList statuses;
    QStringList steps;
    QStringList fonts;
    TZelStartResult siteResult = zsrContinue;
    // An int and not a TZelStartResult, so that -1 can stand for leaving the base result as it is.
    int beforeStartResult = -1;
    // Name of the step that shall throw. BeforeStart is the one step that looks at it; empty means
    // no failure.
    QString failIn;
};

} // namespace

// The accessor follows the life of the one kernel: null before it, its address while it lives,
// null again after its destructor.
TEST(ZelAppKernel, OneKernelPerProcessWithAccessor)
{
    EXPECT_EQ(AppKernel(), nullptr);
    {
        TTestKernel kernel;
        EXPECT_EQ(AppKernel(), &kernel);
        EXPECT_THROW(TZelAppKernel second, TZelException);
        // The constructor that threw must neither take over the accessor nor clear it, or the
        // living kernel could no longer be found.
        EXPECT_EQ(AppKernel(), &kernel);
        EXPECT_EQ(kernel.DateTimeFormat, QStringLiteral("DD.MM.YYYY HH:MM:SS"));
    }
    EXPECT_EQ(AppKernel(), nullptr);
}

// Tries both sides of the limit: 30 characters are cut to 23, while exactly 23 stay whole.
TEST(ZelAppKernel, AppIdKeepsItsFirst23Characters)
{
    TTestKernel kernel;
    kernel.SetAppID(QString(30, QLatin1Char('A')));
    EXPECT_EQ(kernel.AppID(), QString(23, QLatin1Char('A')));
    kernel.SetAppID(QString(23, QLatin1Char('B')));
    EXPECT_EQ(kernel.AppID(), QString(23, QLatin1Char('B')));
}

// With an empty name the kernel uses the program's file name without folder and extension, so
// /opt/prog/orva.exe gives orva. A name that was set takes precedence over it.
TEST(ZelAppKernel, AppNameFallsBackToTheProgramFileName)
{
    TTestKernel kernel;
    kernel.SetAppName(QString());
    kernel.Params = TZelAppKernelParam{QStringLiteral("/opt/prog/orva.exe"), QStringLiteral("-dbg")};
    EXPECT_EQ(kernel.GetAppName(), QStringLiteral("orva"));
    kernel.SetAppName(QStringLiteral("ZelORVA"));
    EXPECT_EQ(kernel.GetAppName(), QStringLiteral("ZelORVA"));
    // The profile folders lie below the program folder here, so the tests leave the user's real
    // profile alone. The paths are joined without a separator, which means ProgramDir has to end
    // with a slash.
    EXPECT_EQ(kernel.GetRoamingDataDir(), kernel.ProgramDir() + QStringLiteral("AppData/Roaming/ZelORVA/"));
    EXPECT_EQ(kernel.GetLocalDataDir(), kernel.ProgramDir() + QStringLiteral("AppData/Local/ZelORVA/"));
    EXPECT_EQ(kernel.GetSettingsFileName(), kernel.GetRoamingDataDir() + QStringLiteral("ZelORVA.cfg"));
}

// An option matches when a parameter begins with it, whatever the letter case, and the answer is
// the parameter's position. Position 0 is the program path, so the first real option has index 1;
// -1 means not found.
TEST(ZelAppKernel, CommandLineOptionLookup)
{
    const TZelAppKernelParam params{QStringLiteral("/p/orva"), QStringLiteral("-DBG"), QStringLiteral("-Restart")};
    struct Case { const char *option; int index; };
    // Traced: -r is found at 2 because -Restart begins with it. -dbgx is longer than -DBG and so
    // finds nothing, dbg lacks the dash, and the empty option gives -1 although any text begins
    // with an empty one.
    for (const Case &c : {Case{"-dbg", 1}, Case{"dbg", -1}, Case{"-r", 2}, Case{"-R", 2}, Case{"-dbgx", -1},
                          Case{"-x", -1}, Case{"", -1}})
        EXPECT_EQ(params.IndexOf(QString::fromLatin1(c.option)), c.index) << c.option;
    // The other side of the prefix rule: asking for -dbg also finds -dbgx, so an option whose name
    // begins with another's answers for both.
    const TZelAppKernelParam extended{QStringLiteral("/p/orva"), QStringLiteral("-dbgx")};
    EXPECT_EQ(extended.IndexOf(QStringLiteral("-dbg")), 1);
}

// The two captions are joined by a dash only if both are there, and the site follows in brackets
// if it is not empty. An empty caption with a site keeps the space before the bracket, as in the
// second row.
TEST(ZelAppKernel, TitleFromCaptionsAndSite)
{
    TTestKernel kernel;
    struct Case { const char *caption, *full, *site, *title; };
    for (const Case &c : {Case{"A", "", "s", "A (s)"}, Case{"", "", "s", " (s)"}, Case{"A", "B", "", "A - B"},
                          Case{"", "B", "", "B"}, Case{"", "", "", ""}, Case{"A", "B", "s", "A - B (s)"}}) {
        kernel.SetCaption(QString::fromUtf8(c.caption));
        kernel.CaptionFull = QString::fromUtf8(c.full);
        kernel.SetSite(QString::fromUtf8(c.site));
        EXPECT_EQ(kernel.BuildCaption(), QString::fromUtf8(c.title)) << c.caption << "|" << c.full << "|" << c.site;
    }
    kernel.SetCaption(QString());
}

TEST(ZelAppKernel, InfoPageListsTheIdentity)
{
    TTestKernel kernel;
    kernel.SetAppID(QStringLiteral("ORVA"));
    // Switched on so that the page shows one Yes next to the No of MultiCopy, which is left at its
    // default.
    kernel.UseLibrary = true;
    const QStringList info = kernel.GetInfo();
    // An assertion and not an expectation, because the fixed positions read below would lie
    // outside a shorter list.
    ASSERT_GE(info.size(), 21);
    EXPECT_EQ(info[0], QStringLiteral("Kernel"));
    EXPECT_EQ(info[1], QString(32, QLatin1Char('-')));
    // These lines are looked up by content, so their order on the page may change; the heading and
    // its rule are tied to the first two places.
    EXPECT_TRUE(info.contains(QStringLiteral("APP_ID=ORVA")));
    EXPECT_TRUE(info.contains(QStringLiteral("MultiCopy=No")));
    EXPECT_TRUE(info.contains(QStringLiteral("UseLibrary=Yes")));
    EXPECT_TRUE(info.contains(QStringLiteral("UpdateFile=orva.upd")));
    EXPECT_TRUE(info.contains(QStringLiteral("UpdateFileName=") + kernel.ProgramDir() + QStringLiteral("orva.upd")));
}

// Without required fonts and without a library two statuses appear. The order of the steps matters
// to derived kernels: BeforeStart may still stop the start before any style is set, and AfterInit
// comes last.
TEST(ZelAppKernel, InitShowsEachStepAndCreatesTheProfileFolders)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    EXPECT_EQ(kernel.Init(), zsrContinue);
    EXPECT_EQ(kernel.statuses, (QStringList{rsinitpaths, rsinitsettings}));
    EXPECT_EQ(kernel.steps,
              (QStringList{QStringLiteral("BeforeStart"), QStringLiteral("InitStyles"),
                           QStringLiteral("CheckSiteUpdates"), QStringLiteral("AfterInit")}));
    // The temporary program folder starts out empty, so both profile folders can only have come
    // from Init.
    EXPECT_TRUE(QDir(kernel.GetRoamingDataDir()).exists());
    EXPECT_TRUE(QDir(kernel.GetLocalDataDir()).exists());
    EXPECT_EQ(kernel.GetErrorCount(), 0);
}

// The font and library statuses appear just when there are required fonts or UseLibrary is set,
// and they come after the settings status.
TEST(ZelAppKernel, InitShowsFontAndLibrarySteps)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    kernel.RequiredFonts << QStringLiteral("Gost Type AU");
    kernel.fonts << QStringLiteral("GOST type au");
    kernel.UseLibrary = true;
    EXPECT_EQ(kernel.Init(), zsrContinue);
    EXPECT_EQ(kernel.statuses, (QStringList{rsinitpaths, rsinitsettings, rsinitfont, rsinitlibrary}));
    EXPECT_TRUE(ui->boxes.isEmpty()); // installed under another letter case
}

// The names that are not installed are gathered into one message in the order of RequiredFonts.
// DejaVu Sans is installed, so two of the three names are listed, and Init still returns
// zsrContinue.
TEST(ZelAppKernel, MissingFontsAreListedInOneErrorBoxAndTheStartGoesOn)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    kernel.SetCaption(QStringLiteral("ОРВА"));
    kernel.RequiredFonts << QStringLiteral("Gost Type AU") << QStringLiteral("DejaVu Sans") << QStringLiteral("Gost B");
    kernel.fonts << QStringLiteral("DejaVu Sans");
    EXPECT_EQ(kernel.Init(), zsrContinue);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].caption, QStringLiteral("ОРВА"));
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    // A line break precedes each name, so the text does not end with an empty line.
    EXPECT_EQ(ui->boxes[0].text, rssetthefontsforcorrectuse + QStringLiteral("\r\nGost Type AU\r\nGost B"));
    kernel.SetCaption(QString());
}

// The first result other than zsrContinue becomes the result of Init, and the steps behind it do
// not run.
TEST(ZelAppKernel, ResultOtherThanContinueEndsInitEarly)
{
    struct Case { int before; TZelStartResult site; TZelStartResult result; QStringList steps; };
    const QString B = QStringLiteral("BeforeStart"), S = QStringLiteral("InitStyles"),
                  C = QStringLiteral("CheckSiteUpdates"), A = QStringLiteral("AfterInit");
    // 0 and 2 are forced in BeforeStart and end the start there as zsrStop and zsrRestart. In the
    // third row the site check ends it, so the styles are set but AfterInit is missing.
    for (const Case &c : {Case{0, zsrContinue, zsrStop, {B}}, Case{2, zsrContinue, zsrRestart, {B}},
                          Case{-1, zsrRunUpdater, zsrRunUpdater, {B, S, C}},
                          Case{-1, zsrContinue, zsrContinue, {B, S, C, A}}}) {
        TZelFakeUiScope ui;
        // Built anew for each row: the logs start empty, and the kernel of the row before has been
        // destroyed, without which this constructor would throw.
        TTestKernel kernel;
        kernel.UseLibrary = true;
        kernel.beforeStartResult = c.before;
        kernel.siteResult = c.site;
        EXPECT_EQ(kernel.Init(), c.result);
        EXPECT_EQ(kernel.steps, c.steps);
        // The library is on in each row, yet its status shows up only in the full pass, which
        // places that step after the site check.
        EXPECT_EQ(kernel.statuses.contains(rsinitlibrary), c.result == zsrContinue);
    }
}

// A file where the AppData folder must go.
static bool blockProfileFolder(const TTestKernel &kernel)
{
    // A plain file of that name keeps folders from being created below it. It is closed when the
    // function returns but stays on disk; false means that it could not be created, so callers
    // assert the answer.
    QFile blocker(kernel.ProgramDir() + QStringLiteral("AppData"));
    return blocker.open(QIODevice::WriteOnly);
}

// A folder that cannot be made is recorded with AddError's kind of entry and not thrown, so Init
// goes on to its last step.
TEST(ZelAppKernel, UnwritableProfileFolderIsAnErrorAndTheStartGoesOn)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    ASSERT_TRUE(blockProfileFolder(kernel));
    EXPECT_EQ(kernel.Init(), zsrContinue);
    // Two entries, since the roaming and the local folder both lie below the blocked AppData. The
    // roaming one is tried first.
    ASSERT_EQ(kernel.GetErrorCount(), 2);
    EXPECT_EQ(kernel.Errors()[0].Proc, QStringLiteral("Kernel.ForceDirectoriesUTF8"));
    EXPECT_EQ(kernel.Errors()[0].Msg, kernel.GetRoamingDataDir());
    EXPECT_EQ(kernel.steps.last(), QStringLiteral("AfterInit"));
}

// The test itself plays the first copy by listening on the channel. Run must notice this before
// Init begins, which is why no status is recorded and the start window stays hidden.
TEST(ZelAppKernel, SecondCopyOnlyWarnsAndShowsNoStartWindow)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    kernel.SetCaption(QStringLiteral("ОРВА"));
    QLocalServer first;
    // A socket left behind by a crashed process would make listen fail, so it is removed first.
    QLocalServer::removeServer(SingleInstanceChannelName(kernel.GetAppName(), kernel.ProgramDir()));
    ASSERT_TRUE(first.listen(SingleInstanceChannelName(kernel.GetAppName(), kernel.ProgramDir())));
    bool created = false;
    // The function passed to Run builds the main window. The flag tells whether Run ever asked for
    // it.
    kernel.Run([&] { created = true; return new QWidget; });
    EXPECT_FALSE(created);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Приложение уже запущено!"));
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(kernel.statuses.isEmpty());
    EXPECT_FALSE(kernel.StartForm()->isVisible());
    kernel.SetCaption(QString());
}

// Follows a whole run: Init, the running status, the building of the main window, the rest of the
// start window's second, and the message loop until the main window is closed.
TEST(ZelAppKernel, CleanStartShowsTheMainWindowAndReturnsWhenItCloses)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    kernel.CaptionFull = QStringLiteral("Full title");
    // Kept outside the lambda to be compared after Run. A plain QWidget is not deleted by being
    // closed, so the pointer still holds then.
    QWidget *shown = nullptr;
    QString statusWhileBuilt;
    kernel.Run([&] {
        // The start window's last second runs while the main window is built.
        statusWhileBuilt = kernel.statuses.value(kernel.statuses.size() - 1);
        // Real time is spent here, so that the kernel has something to subtract from the second it
        // owes the start window.
        QThread::msleep(30);
        shown = new QWidget;
        // Pending events also run during the start-up: wait for the message loop to show it.
        auto *poll = new QTimer(shown);
        // The window is both parent of the timer and context of the connection, so nothing fires
        // once it is gone. The captured references belong to the test body, which outlives the
        // loop inside Run.
        QObject::connect(poll, &QTimer::timeout, shown, [&] {
            if (!shown->isVisible())
                return;
            EXPECT_FALSE(kernel.StartForm()->isVisible());
            // Closing the last visible window ends Qt's message loop, and that lets Run return.
            shown->close();
        });
        poll->start(5);
        QTimer::singleShot(5000, shown, &QCoreApplication::quit); // never hang the test
        return shown;
    });
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(kernel.MainForm(), shown);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Full title"));
    EXPECT_EQ(kernel.statuses.last(), rsrunning);
    EXPECT_EQ(statusWhileBuilt, rsrunning);
    // What is left of the second once the window was built.
    EXPECT_LE(ui->slept, 970);
    // The fake UI counts the wait: at least 30 of 1000 milliseconds went into building, so at most
    // 970 are left, and more than 0 shows that the kernel did wait for the rest.
    EXPECT_GT(ui->slept, 0);
}

// Init returns zsrContinue in spite of the blocked folder, so it is the recorded errors that keep
// Run from building the main window. The start window stays visible.
TEST(ZelAppKernel, ErrorsAfterInitLeaveNoMainWindowAndTheStartWindowUp)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    ASSERT_TRUE(blockProfileFolder(kernel));
    bool created = false;
    kernel.Run([&] { created = true; return new QWidget; });
    EXPECT_FALSE(created);
    EXPECT_TRUE(kernel.StartForm()->isVisible());
    EXPECT_FALSE(kernel.statuses.contains(rsrunning));
}

TEST(ZelAppKernel, HandOverToAMissingUpdaterReportsItsPath)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    // The updater's name is taken relative to the program folder, where no such file exists in
    // this test.
    kernel.SiteUpdateExe = QStringLiteral("orvaupd");
    kernel.siteResult = zsrRunUpdater;
    // The site check ends Init with zsrRunUpdater, so Run turns to the updater and the main window
    // function is not called.
    kernel.Run([] { return new QWidget; });
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, QStringLiteral("Файл \"%1orvaupd\" не найден!").arg(kernel.ProgramDir()));
    EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(kernel.MainForm(), nullptr);
    // The single-instance channel was released before the hand-over.
    EXPECT_FALSE(QFile::exists(SingleInstanceChannelName(kernel.GetAppName(), kernel.ProgramDir())));
}

// Run catches the exception itself, so control comes back here in both rounds. With an empty
// ErrorFile nothing is written; otherwise the file goes to the local data folder.
TEST(ZelAppKernel, EscapedExceptionWritesTheErrorFileOnlyWhenConfigured)
{
    for (const bool configured : {false, true}) {
        TZelFakeUiScope ui;
        // A fixed clock makes the time stamps in the file predictable, so its text can be compared
        // as a whole.
        ui->now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        TTestKernel kernel;
        kernel.failIn = QStringLiteral("BeforeStart");
        if (configured)
            kernel.ErrorFile = QStringLiteral("errors.log");
        // Recorded before the run, so that the file has an error to list ahead of its closing
        // line.
        kernel.AddError(QStringLiteral("Kernel.InitSettings"), QStringLiteral("bad file"));
        kernel.Run([] { return new QWidget; });
        const QString path = kernel.GetLocalDataDir() + QStringLiteral("errors.log");
        EXPECT_EQ(QFile::exists(path), configured);
        QDir local(kernel.GetLocalDataDir());
        // Counts the files as well, so that a log written under another name would not go
        // unnoticed in the round without a configured file.
        EXPECT_EQ(local.entryList(QDir::Files).size(), configured ? 1 : 0);
        if (!configured)
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Each recorded error takes a line with time, procedure and message; an empty line then
        // sets off the closing entry.
        EXPECT_EQ(QString::fromUtf8(file.readAll()),
                  QStringLiteral("2024-03-05 07:08:09 at proc Kernel.InitSettings: bad file\n\n"
                                 "2024-03-05 07:08:09 - Application finished!\n"));
    }
}

TEST(ZelAppKernelPictures, StartWindowTakesTheStartPicture)
{
    TTestKernel kernel;
    // A null picture has no size worth comparing, so both pictures must be loaded before the
    // window's size says anything.
    ASSERT_FALSE(kernel.StartPicture.isNull());
    ASSERT_FALSE(kernel.AboutPicture.isNull());
    kernel.PrepareStartForm();
    EXPECT_EQ(kernel.StartForm()->size(), kernel.StartPicture.size());
}

// The file is written by hand, read by InitSettings, and written back when the kernel's scope
// ends.
TEST(ZelAppKernelSettings, SearchTextAndLogBoundsComeFromAndGoBackToTheSettingsFile)
{
    // Declared outside the kernel's block because the saved file is read after the kernel, and
    // with it programDir, is gone.
    QTemporaryDir folder;
    QString file;
    {
        TTestKernel kernel;
        kernel.SetProgramDir(folder.path());
        file = kernel.GetSettingsFileName();
        // Init is not called here, so the profile folder has to be made by hand before a file can
        // be saved in it.
        QDir().mkpath(kernel.GetRoamingDataDir());
        TZelConfigFile config;
        config.WriteString(QStringLiteral("Main"), QStringLiteral("Find"), QStringLiteral("вал"));
        config.SaveToFile(file);
        kernel.InitSettings();
        EXPECT_EQ(ZelTreeSearchText(), QStringLiteral("вал"));
        EXPECT_EQ(kernel.GetErrorCount(), 0);
        // Changed after loading, so that the value found later can only come from the save at the
        // end and not from the file prepared above.
        ZelTreeSearchText() = QStringLiteral("втулка");
    }
    TZelConfigFile saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Main"), QStringLiteral("Find"), QString()), QStringLiteral("втулка"));
    // -1 is the default for a missing key, so any other value shows that the log window's bounds
    // were written.
    EXPECT_NE(saved.ReadInteger(QStringLiteral("LOGFORM"), QStringLiteral("Width"), -1), -1);
    ZelTreeSearchText().clear();
}

// The settings are written when the program ends; a write that fails there is the user's last
// chance to learn that the settings are lost, so it is shown as any failed write, not only logged.
TEST(ZelAppKernelSettings, ASettingsFileThatCannotBeWrittenAtTheEndIsShownInABox)
{
    // Two ways to make the write fail: a folder bearing the file's own name, or a file where its
    // folder must go. kNothing is the control round, which has to end without a box.
    enum TObstacle { kNothing, kFolderInPlaceOfTheFile, kFileInPlaceOfTheFolder };
    for (const TObstacle obstacle : {kNothing, kFolderInPlaceOfTheFile, kFileInPlaceOfTheFolder}) {
        SCOPED_TRACE(int(obstacle));
        TZelFakeUiScope ui;
        QTemporaryDir folder;
        QString file;
        {
            TTestKernel kernel;
            kernel.SetProgramDir(folder.path());
            file = kernel.GetSettingsFileName();
            kernel.InitSettings(); // no file yet: the defaults, written back at the end
            // cleanPath drops the trailing slash. With it QFileInfo would take the last folder for
            // the path itself, and the blocker could not be given that folder's name.
            const QString roaming = QDir::cleanPath(kernel.GetRoamingDataDir());
            if (obstacle == kFolderInPlaceOfTheFile)
                ASSERT_TRUE(QDir().mkpath(file));
            if (obstacle == kFileInPlaceOfTheFolder) {
                // Makes the parent folders only, so that the profile folder's own name is still
                // free for the blocking file.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(roaming).path()));
                QFile blocker(roaming);
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            }
            ZelTreeSearchText() = QStringLiteral("втулка");
        }
        // The kernel was destroyed at the end of the block above, so the write has been tried by
        // now, and clearing the text no longer affects it.
        ZelTreeSearchText().clear();
        if (obstacle == kNothing) {
            EXPECT_TRUE(ui->boxes.isEmpty());
            EXPECT_TRUE(QFileInfo(file).isFile());
            continue;
        }
        ASSERT_EQ(ui->boxes.size(), 1);
        EXPECT_EQ(ui->boxes[0].icon, QMessageBox::Critical);
        // The beginning alone is compared, so the message may go on after the file name.
        EXPECT_TRUE(ui->boxes[0].text.startsWith(
            QStringLiteral("Не удалось записать файл \"%1\"").arg(QDir::toNativeSeparators(file))))
            << qPrintable(ui->boxes[0].text);
    }
}

// A copy that found another one running must not save at its end, or it would overwrite the
// settings of the first copy.
TEST(ZelAppKernelSettings, ASecondCopyLeavesTheSettingsFileAlone)
{
    TZelFakeUiScope ui;
    // Held by pointer so that the test can destroy it in the middle and look at the file
    // afterwards.
    auto kernel = std::make_unique<TTestKernel>();
    const QString file = kernel->GetSettingsFileName();
    QDir().mkpath(kernel->GetRoamingDataDir());
    TZelConfigFile config;
    config.WriteString(QStringLiteral("MainForm"), QStringLiteral("Width"), QStringLiteral("1234"));
    config.SaveToFile(file);
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The raw bytes are kept, since even a save with equal values could change the order or the
    // layout of the file.
    const QByteArray bytes = before.readAll();
    before.close();

    QLocalServer first;
    QLocalServer::removeServer(SingleInstanceChannelName(kernel->GetAppName(), kernel->ProgramDir()));
    ASSERT_TRUE(first.listen(SingleInstanceChannelName(kernel->GetAppName(), kernel->ProgramDir())));
    kernel->Run([] { return new QWidget; });
    // The test kernel's program folder goes with it: keep it until the file is read.
    kernel->programDir.setAutoRemove(false);
    const QString folder = kernel->programDir.path();
    // The destructor is where the settings would be written, so the file can be judged only after
    // this.
    kernel.reset();
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    // Automatic removal was switched off above, so the folder has to be deleted by hand.
    QDir(folder).removeRecursively();
}

// The hook is a shared library looked up as Repository/localupd.so below the program folder. Its
// absence is no error and leaves the address as it was.
TEST(ZelAppKernel, LocalUpdateHookMayReplaceTheUpdateAddress)
{
    TTestKernel kernel;
    kernel.SiteUpdates = QStringLiteral("https://updates.example");
    kernel.LoadLocalUpdateHook(); // no hook: nothing changes
    EXPECT_EQ(kernel.SiteUpdates, QStringLiteral("https://updates.example"));
    QDir(kernel.ProgramDir()).mkpath(QStringLiteral("Repository"));
    // The path of the sample library comes from the build as a macro. The sample appends /hooked
    // to the address, which the last line checks.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_SAMPLE_HOOK), kernel.ProgramDir() + QStringLiteral("Repository/localupd.so")));
    kernel.LoadLocalUpdateHook();
    EXPECT_EQ(kernel.SiteUpdates, QStringLiteral("https://updates.example/hooked"));
}

TEST(ZelAppKernel, AboutWindowTakesThePicturesSizeAndNamesTheBuild)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    kernel.CaptionFull = QStringLiteral("Полное название");
    kernel.Email = QStringLiteral("help@example.org");
    QString title;
    QSize size;
    QStringList texts;
    // Stands in for running the dialog. The values are copied out here, while the dialog is sure
    // to exist, and compared after ShowAbout has returned.
    ui->onExec = [&](QDialog *dialog) {
        title = dialog->windowTitle();
        size = dialog->size();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        return 2;
    };
    kernel.ShowAbout();
    EXPECT_EQ(title, rsaboutproject);
    EXPECT_EQ(size, kernel.AboutPicture.size());
    // The labels are joined into one text, so the test does not depend on which label carries
    // which line.
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Полное название")));
    EXPECT_TRUE(all.contains(rsbuild + QStringLiteral(": ") + TZelAppInfo::New()->GetFileVersion()));
    EXPECT_TRUE(all.contains(QStringLiteral("Email: help@example.org")));
}

TEST(ZelAppKernel, AboutWindowClosesOnEscapeWithCancel)
{
    TZelFakeUiScope ui;
    TTestKernel kernel;
    // The starting values are the opposite of what is expected, so the test also fails if the
    // dialog is never run.
    int result = -1;
    bool visible = true;
    ui->onExec = [&](QDialog *dialog) {
        dialog->show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Delivered straight to the dialog, which needs neither the keyboard focus nor a running
        // message loop.
        QApplication::sendEvent(dialog, &escape);
        result = dialog->result();
        visible = dialog->isVisible();
        return result;
    };
    kernel.ShowAbout();
    EXPECT_EQ(result, int(mrCancel));
    EXPECT_FALSE(visible);
}

TEST(ZelAppKernel, TheDrawingStandardsLetteringStandsInForItsMissingFamily)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("osifont")))
        GTEST_SKIP() << "the stand-in lettering (Debian's fonts-osifont) is not installed";
    if (QFontDatabase::hasFamily(QStringLiteral("Gost Type AU")))
        GTEST_SKIP() << "the drawing standard's own family is installed: nothing stands in";
    TZelFakeUiScope ui;
    TTestKernel kernel;
    QFont font(QStringLiteral("Gost Type AU"));
    // QFont keeps the name that was asked for; QFontInfo tells the family Qt really uses, and that
    // is how the replacement becomes visible.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("osifont"));
    // The check still names the family as missing.
    kernel.RequiredFonts = {QStringLiteral("Gost Type AU")};
    // The real list of families is used here, because the point is that a replaced font does not
    // count as installed.
    kernel.fonts = QFontDatabase::families();
    EXPECT_FALSE(kernel.CheckFonts());
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_TRUE(ui->boxes[0].text.endsWith(QStringLiteral("\r\nGost Type AU")));
}
