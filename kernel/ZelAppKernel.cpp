/*
 * Runs the program's life: it refuses a second copy, shows the start window, takes the start-up
 * steps in order, builds the main window, runs the message loop and at the end saves the settings.
 * The steps share the configuration, the program folder and a list of errors; a step that records
 * an error there keeps the main window from being built. A step can also answer with a restart or
 * an updater run, which ends this process after the hand-over. A quit request is tested between
 * the steps, and once the loop runs it becomes a timed close of the open windows. Derived kernels
 * hook in through the virtual steps.
 */
#include "kernel/ZelAppKernel.h"
#include "kernel/ZelAddressSettings.h"
#include "kernel/ZelFontStandIn.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelDateTime.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelLogFrm.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelProgressBar.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelReplaceFailure.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelRibbon.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelTrees.h"
#include "foundation/ZelUiServices.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelDbUpdates.h"
#include "kernel/ZelSiteUpdates.h"
#include "kernel/ZelAppInfo.h"
#include "kernel/ZelStartFrm.h"

#include "foundation/ZelButtonPanel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QLibrary>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Set by the constructor and cleared as the last act of the destructor, so AppKernel() gives null
// outside that span.
TZelAppKernel *g_kernel = nullptr;
// Kept outside the object because GetCaption is static and can be called without a kernel.
QString g_caption;

// The folder must already end with a slash: "/opt/desk/" and "Desk" give
// "/opt/desk/AppData/Roaming/Desk/". It takes its parts as arguments so that SettingsFileNameOf
// can use it without a kernel.
QString roamingDataDirOf(const QString &programDir, const QString &appName)
{
    return programDir + QStringLiteral("AppData/Roaming/") + appName + QLatin1Char('/');
}

// "/opt/desk" gets a slash while "/" stays as it is, which matters because cleanPath strips the
// trailing slash except from the root.
QString WithSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// What the site update check sees of the kernel.
class TZelKernelUpdateHost : public TZelSiteUpdateHost
{
public:
    explicit TZelKernelUpdateHost(TZelAppKernel &kernel) : k(kernel) {}
    QString GetLastUpdateName() override { return k.GetLastUpdateName(); }
    bool CanInstallUpdates() override { return k.CanInstallUpdates(); }
    void GetUpdateProductCodes(QStringList &codes) override { k.GetUpdateProductCodes(codes); }
    void AddUpdateName(const QString &name) override { k.AddUpdateName(name); }
    QString SiteUpdates() override { return k.SiteUpdates; }
    QString SiteUpdateExe() override { return k.SiteUpdateExe; }
    QString AppID() override { return k.AppID(); }
    QString Caption() override { return TZelAppKernel::GetCaption(); }
    QString ProgramDir() override { return k.ProgramDir(); }
    QString ProgramFile() override { return k.ProgramFile(); }
    bool HasOption(const QString &option) override { return k.Params.IndexOf(option) >= 0; }
    QByteArray UpdatePublicKey() override { return k.UpdatePublicKey(); }
    double UpdateRefusalDate() override
    {
        // Gives 0 when no refusal has been stored.
        return k.Config()->ReadFloat(QStringLiteral("Updates"), QStringLiteral("Date"), 0);
    }
    void SetUpdateRefusalDate(double value) override
    {
        k.Config()->WriteFloat(QStringLiteral("Updates"), QStringLiteral("Date"), value);
    }
    void ShowBalloon(const QString &text) override
    {
        // Offscreen and on desktops without a tray there is no balloon; the question still comes.
        if (QSystemTrayIcon::isSystemTrayAvailable() && k.TrayIcon()->isVisible())
            k.TrayIcon()->showMessage(TZelAppKernel::GetCaption(), text, QSystemTrayIcon::Information, 10000);
    }
    void SetStatus(const QString &text) override { k.SetStatus(text); }
    qint64 MaxArchiveBytes() override
    {
        // The setting is in mebibytes: 50 gives 52428800 bytes. A missing, zero or negative value
        // selects the built-in limit. The variable is 64 bits wide so that the product does not
        // overflow for large settings.
        const qint64 mib = k.Config()->ReadInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), 0);
        return mib > 0 ? mib * 1024 * 1024 : ZelDefaultMaxArchiveBytes;
    }

private:
    TZelAppKernel &k;
};

// The about window closes on Escape (the base window has no key handling of its own).
class TZelAboutForm : public TZelRibbonForm
{
public:
    using TZelRibbonForm::TZelRibbonForm;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Only a bare Escape closes the window; together with Shift or Ctrl it goes on to the base
        // class like other keys.
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            reject(); // modal result cancel
            return;
        }
        TZelRibbonForm::keyPressEvent(e);
    }
};

// How long the close by a signal may wait for the close question before the message loop is
// ended anyway; the logout and the settings still have to fit before the forced end.
constexpr int kSignalEndMs = 2000;

// Every symbol is bound at load: a library calling what nothing defines fails here, is passed
// over with the reason in the log, and cannot end the program at its first call.
bool loadLibraryNow(QLibrary &library, TZelLogForm *log)
{
    library.setLoadHints(library.loadHints() | QLibrary::ResolveAllSymbolsHint);
    if (library.load())
        return true;
    const QString line = QStringLiteral("Библиотека \"%1\" не загружена: %2")
                             .arg(QDir::toNativeSeparators(library.fileName()), library.errorString());
    qWarning("%s", qUtf8Printable(line));
    // The update hook passes no log window, and its reason then goes to the warning output alone.
    if (log)
        log->AddLines({line});
    return false;
}

} // namespace

TZelResult TZelSiteUpdatesSource::GetSiteUpdates(TZelText *value) noexcept
{
    if (!value)
        return ZEL_E_POINTER;
    return ZelGuardedCall([&] { *value = ZelTextFrom(m_siteUpdates); });
}

TZelResult TZelSiteUpdatesSource::SetSiteUpdates(const TZelText *value) noexcept
{
    if (!value)
        return ZEL_E_POINTER;
    return ZelGuardedCall([&] { m_siteUpdates = ZelTextToQString(*value); });
}

TZelAppKernel *AppKernel()
{
    return g_kernel;
}

void ZelSubstituteDrawingFont()
{
    const QString family = QLatin1String(ZelDrawingFontFamily);
    const QString standIn = QLatin1String(ZelDrawingFontStandIn);
    if (QFontDatabase::hasFamily(family) || !QFontDatabase::hasFamily(standIn))
        return;
    if (!QFont::substitutes(family).contains(standIn))
        QFont::insertSubstitution(family, standIn);
}

// Both are defined here, where QLibrary is a complete type, as unique_ptr needs for deleting the
// handle.
TZelLibraryRecord::TZelLibraryRecord() = default;
TZelLibraryRecord::~TZelLibraryRecord() = default;

// Matches the beginning of an argument without regard to case, so an option may carry its value:
// "-server" finds "-SERVER=1". For the same reason it also finds a longer option that begins
// alike. A wanted text without the leading dash gives -1.
int TZelAppKernelParam::IndexOf(const QString &option) const
{
    const QString wanted = option.toUpper();
    if (!wanted.startsWith(QLatin1Char('-')))
        return -1;
    for (int i = 0; i < size(); ++i)
        if (at(i).toUpper().startsWith(wanted))
            return i;
    return -1;
}

TZelAppKernel::TZelAppKernel(QObject *owner) : QObject(owner)
{
    // Tested before g_kernel is touched, so the refused second kernel leaves the first one in
    // place.
    if (g_kernel)
        throw TZelException(QStringLiteral("The application kernel exists already."));
    g_kernel = this;
    // The pictures live in this static library: make the linker keep them.
    Q_INIT_RESOURCE(kernel);
    DateTimeFormat = QStringLiteral("DD.MM.YYYY HH:MM:SS");
    AboutPicture = QPixmap(QStringLiteral(":/Pictures/AboutScreen"));
    StartPicture = QPixmap(QStringLiteral(":/Pictures/StartScreen"));
    Params = TZelAppKernelParam(QCoreApplication::arguments());
    // Comes before the methods that build paths are of use, since they glue names straight onto
    // this folder.
    SetProgramDir(QCoreApplication::applicationDirPath());
    m_config = std::make_unique<TZelConfigFile>();
    m_logForm.reset(TZelRibbonForm::Create<TZelLogForm>());
    // Qt ends the message loop when the last window with this attribute closes. Without it the log
    // and start windows neither keep the program running nor end it.
    m_logForm->setAttribute(Qt::WA_QuitOnClose, false);
    // GetInfo is called when the log asks and not now, so by then a derived kernel's override
    // answers.
    m_logForm->OnInformation = [this](QObject *, QStringList &lines) { lines << GetInfo(); };
    m_updateSource = std::make_unique<TZelSiteUpdatesSource>(SiteUpdates);
    m_startForm = std::make_unique<TZelStartForm>();
    m_startForm->setAttribute(Qt::WA_QuitOnClose, false);
    // The application is the parent, but the kernel's destructor deletes the icon earlier; Qt then
    // takes it off the parent's list, so it is not deleted twice.
    m_trayIcon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
    ZelSubstituteDrawingFont();
}

TZelAppKernel::~TZelAppKernel()
{
    // The order matters. The main window goes while the configuration and the libraries still
    // exist; the settings are saved while both the configuration and the log window they are read
    // from are there; g_kernel is cleared last, so the parts being torn down can still reach the
    // kernel.
    FreeMainForm();
    SaveSettings();
    FreeLibraries();
    m_errors.clear();
    m_config.reset();
    m_startForm.reset();
    m_progressBars.clear();
    m_logForm.reset();
    delete m_trayIcon;
    MultiCopy = false;
    m_appName.clear();
    g_kernel = nullptr;
}

void TZelAppKernel::FreeMainForm()
{
    // Deleting null is allowed, so a start that never built a main window passes here as well.
    delete m_mainForm.data();
}

void TZelAppKernel::SetAppID(const QString &id)
{
    // Keeps the first 23 characters: of an ID of 30 the last 7 are dropped, and the update file
    // name is built from the shortened one.
    m_appID = id.left(23);
}

// An explicitly set name wins; otherwise "/opt/desk/Desk.exe" gives "Desk". The result enters the
// data folders, the settings file and the check for a second copy, so it has to be settled before
// Run.
QString TZelAppKernel::GetAppName() const
{
    if (!m_appName.isEmpty())
        return m_appName;
    return QFileInfo(Params.value(0)).completeBaseName();
}

QString TZelAppKernel::GetCaption()
{
    return g_caption;
}

void TZelAppKernel::SetCaption(const QString &caption)
{
    g_caption = caption;
    ZelSetAppCaption(caption);
    UpdateTitle();
}

void TZelAppKernel::SetSite(const QString &site)
{
    if (site == m_site)
        return;
    m_site = site;
    UpdateTitle();
}

QString TZelAppKernel::ProgramDir() const
{
    return m_programDir;
}

void TZelAppKernel::SetProgramDir(const QString &dir)
{
    // "/opt/x/../desk" becomes "/opt/desk/". The other path methods rely on the closing slash and
    // add none of their own.
    m_programDir = WithSlash(QDir::cleanPath(QDir(dir).absolutePath()));
}

QString TZelAppKernel::GetRoamingDataDir() const
{
    return roamingDataDirOf(ProgramDir(), GetAppName());
}

QString TZelAppKernel::GetLocalDataDir() const
{
    return ProgramDir() + QStringLiteral("AppData/Local/") + GetAppName() + QLatin1Char('/');
}

// Works without a kernel. "/opt/desk/" and "Desk" give "/opt/desk/AppData/Roaming/Desk/Desk.cfg".
QString TZelAppKernel::SettingsFileNameOf(const QString &programDir, const QString &appName)
{
    return roamingDataDirOf(programDir, appName) + appName + QStringLiteral(".cfg");
}

// Can be called before the application object exists, when applicationFilePath is not yet
// available. On Linux the link of the running process is then followed; elsewhere the result is
// empty and the caller has to cope with it.
QString TZelAppKernel::RunningProgramDir()
{
    QString file;
    if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    else // where Qt takes it from too
        file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
    if (file.isEmpty())
        return {};
    return WithSlash(QDir::cleanPath(QFileInfo(file).absolutePath()));
}

QString TZelAppKernel::GetSettingsFileName() const
{
    return SettingsFileNameOf(ProgramDir(), GetAppName());
}

// Takes only the file name from the first argument, which may be a relative path or a bare
// command, and puts the known folder before it.
QString TZelAppKernel::ProgramFile() const
{
    return ProgramDir() + QFileInfo(Params.value(0)).fileName();
}

bool TZelAppKernel::ReplaceFailed() const
{
    return ZelReplaceFailureFor(ProgramFile()).has_value();
}

QString TZelAppKernel::GetUpdateFileName() const
{
    return ZelUpdateFileName(ProgramDir(), m_appID);
}

QString TZelAppKernel::GetLastUpdateName()
{
    return ZelLastAppliedUpdateName(GetUpdateFileName());
}

void TZelAppKernel::GetUpdateProductCodes(QStringList &codes)
{
    ZelBaseUpdateProductCodes(codes, m_appID);
}

void TZelAppKernel::AddUpdateName(const QString &name)
{
    ZelAddAppliedUpdateName(GetUpdateFileName(), name);
}

// Read from the configuration at each call, so a configured key counts only after InitSettings has
// loaded the file.
QByteArray TZelAppKernel::UpdatePublicKey() const
{
    return ZelUpdatePublicKey(
        m_config->ReadString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName), QString()));
}

// Recording an error does not interrupt the step, but Run looks at the count after Init and then
// ends with code 1 instead of building the main window.
void TZelAppKernel::AddError(const QString &proc, const QString &msg)
{
    m_errors.push_back({ZelUi().Now(), proc, msg});
}

// With caption "Desk", full caption "Office Desk" and site "intranet" the title is "Desk - Office
// Desk (intranet)". With only one of the captions set, that one stands alone and the dash is left
// out.
QString TZelAppKernel::BuildCaption() const
{
    const QString caption = GetCaption();
    QString title;
    if (!caption.isEmpty() && !CaptionFull.isEmpty())
        title = QStringLiteral("%1 - %2").arg(caption, CaptionFull);
    else
        title = CaptionFull.isEmpty() ? caption : CaptionFull;
    if (!m_site.isEmpty())
        title = QStringLiteral("%1 (%2)").arg(title, m_site);
    return title;
}

void TZelAppKernel::UpdateTitle()
{
    // Before the main window exists there is nothing to set; Run calls this again once it is
    // built, so a caption or site set earlier still reaches it.
    if (m_mainForm)
        m_mainForm->setWindowTitle(BuildCaption());
}

QStringList TZelAppKernel::GetInfo() const
{
    return {
        QStringLiteral("Kernel"),
        QString(32, QLatin1Char('-')),
        QStringLiteral("APP_ID=") + m_appID,
        QStringLiteral("AppData\\Local=") + GetLocalDataDir(),
        QStringLiteral("AppData\\Roaming=") + GetRoamingDataDir(),
        QStringLiteral("AppName=") + GetAppName(),
        QStringLiteral("Caption=") + GetCaption(),
        QStringLiteral("CaptionFull=") + CaptionFull,
        QStringLiteral("Email=") + Email,
        QStringLiteral("ErrorFile=") + ErrorFile,
        QStringLiteral("MultiCopy=") + YesNo(MultiCopy),
        QStringLiteral("RegInfo=") + RegInfo,
        QStringLiteral("Site=") + m_site,
        QStringLiteral("SiteUpdates=") + SiteUpdates,
        QStringLiteral("SiteUpdateExe=") + SiteUpdateExe,
        QStringLiteral("Title=") + BuildCaption(),
        QStringLiteral("UpdateFile=") + QFileInfo(GetUpdateFileName()).fileName(),
        QStringLiteral("UpdateFileName=") + GetUpdateFileName(),
        QStringLiteral("UseLibrary=") + YesNo(UseLibrary),
        QStringLiteral("UserManual=") + UserManual,
        QStringLiteral("YouTubeChannel=") + YouTubeChannel,
    };
}

void TZelAppKernel::SetStatus(const QString &text)
{
    m_startForm->SetStatus(text);
}

int TZelAppKernel::Run(const TZelMainFormClass &mainFormClass)
{
    try {
        // MultiCopy is tested first, so a program that allows several copies never takes the lock.
        // A second copy is no failure and ends with 0; a check that throws ends with 1.
        if (!MultiCopy && !CheckSingleInstance(GetAppName(), ProgramDir())) {
            ZelShowWarning(nullptr, GetCaption(), QString(rsappisalreadyrunning));
            return 0;
        }
    } catch (const std::exception &e) {
        ZelShowError(nullptr, GetCaption(), ZelExceptionMessage(e));
        return 1;
    }
    m_trayIcon->setToolTip(CaptionFull);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
    int exitCode = 0;
    try {
        PrepareStartForm();
        ShowStartForm(true);
        // A signal may have come while the start window was being drawn. It is then treated like a
        // stop, and no start-up step runs.
        const TZelStartResult result = ZelQuitRequested() ? zsrStop : Init();
        switch (result) {
        case zsrContinue: {
            if (GetErrorCount() != 0) {
                exitCode = 1;
                break; // the start window stays until the kernel goes
            }
            // The start window's last second began when nothing but loading was left (at the
            // latest now); "Запуск" stands while the main window is built, which takes its
            // share of that second, not time after it.
            StartLastSecond();
            SetStatus(QString(rsrunning));
            m_mainForm = mainFormClass();
            UpdateTitle();
            // What showing it does before it is mapped, done within the second too: the polish,
            // the layout and the native window.
            m_mainForm->ensurePolished();
            if (QLayout *layout = m_mainForm->layout())
                layout->activate();
            m_mainForm->winId();
            ShowStartForm(false, int(m_lastSecond.elapsed()));
            if (ZelQuitRequested())
                break; // asked to end before the main window ran: no window to close
            m_mainForm->show();
            // From inside the message loop, so that the close by a signal has a loop to end (a
            // signal that came during the start window's last second is taken here).
            QTimer::singleShot(0, this, [this] {
                ZelSetQuitHandler([this] { EndBySignal(); });
                if (ZelQuitRequested())
                    EndBySignal();
            });
            QApplication::exec();
            // The handler captures this kernel, so it is taken away as soon as the loop has ended.
            ZelSetQuitHandler(nullptr);
            break;
        }
        case zsrRestart:
        case zsrRunUpdater:
            ShowStartForm(false);
            // Given up before the hand-over, so that a copy started by it does not meet this one's
            // lock.
            if (!MultiCopy)
                ReleaseSingleInstance();
            // A signal during the last second ends the program here: no hand-over follows.
            if (ZelQuitRequested())
                break;
            if (result == zsrRestart)
                RunFileReplacer();
            else
                RunUpdater();
            break;
        default:
            // A stop on request is a normal end; another refusal to start is reported with code 1.
            exitCode = ZelQuitRequested() ? 0 : 1;
            ShowStartForm(false);
            break;
        }
    } catch (const std::exception &e) {
        // The start-up ended by a failure (a refused update, a broken step): the user is told.
        exitCode = 1;
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        // Written before the box is shown, so the file exists while the message waits for the
        // user.
        WriteErrorFile();
        ZelShowError(nullptr, GetCaption(), ZelExceptionMessage(e));
    } catch (...) {
        exitCode = 1;
        WriteErrorFile();
        ZelShowError(nullptr, GetCaption(), QString(rserrunknown));
    }
    for (const TZelErrorRecord &error : m_errors)
        qWarning("%s: %s", qUtf8Printable(error.Proc), qUtf8Printable(error.Msg));
    return exitCode;
}

void TZelAppKernel::EndBySignal()
{
    // Only the first signal sets the limit; later ones neither extend it nor start a second chain
    // of steps.
    if (!m_endDeadline.isValid()) {
        m_endDeadline = QDateTime::currentDateTimeUtc().addMSecs(kSignalEndMs);
        EndStep();
    }
}

// One tick of the close by signal. It does a single thing, arms a 20 ms timer for the next tick
// and returns, so that the loops in between can unwind. With two dialogs open, the first tick
// rejects the inner one, the second the outer one, and the third asks the main window to close.
// The ticks then wait until that window is gone or the limit has passed.
void TZelAppKernel::EndStep()
{
    if (QDateTime::currentDateTimeUtc() >= m_endDeadline || !m_mainForm || !m_mainForm->isVisible()) {
        // An unanswered close question is cancelled: what it asked about is not saved.
        ZelEndAllLoops();
        return;
    }
    if (!m_closeAsked) {
        // The windows the user had open first, innermost first; each loop must unwind before
        // the next window is asked.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_mainForm.data()) {
            // A dialog is rejected, so its caller sees a cancel; another kind of modal window can
            // only be closed.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            QTimer::singleShot(20, this, &TZelAppKernel::EndStep);
            return;
        }
        // The close query as for the user's close; its question stays up until the limit.
        m_closeAsked = true;
        // Armed before close(), which may put up a question with a loop of its own and not return
        // until it is answered. The tick has to fire inside that loop to end it at the limit. The
        // flag is set earlier still, so such a tick does not ask a second time.
        QTimer::singleShot(20, this, &TZelAppKernel::EndStep);
        m_mainForm->close();
        return;
    }
    QTimer::singleShot(20, this, &TZelAppKernel::EndStep);
}

TZelStartResult TZelAppKernel::Init()
{
    // A termination signal stops the start-up between its steps: nothing more is opened,
    // updated or logged in, and what was done is undone by the kernel's end as usual.
    SetStatus(QString(rsinitpaths));
    // The folders come first. The settings follow before the steps that read the configuration:
    // the styles, the update key, the archive limit and the stored refusal date.
    InitDirectories();
    SetStatus(QString(rsinitsettings));
    InitSettings();
    TZelStartResult result = zsrContinue;
    if (!RequiredFonts.isEmpty()) {
        SetStatus(QString(rsinitfont));
        // The result is not used: missing fonts are reported to the user, but the start goes on.
        CheckFonts();
    }
    if (ZelQuitRequested())
        return zsrStop;
    // The user learns why the new image is not in place; the start goes on with this one, and
    // the next start tries again.
    if (const auto failure = ZelReplaceFailureFor(ProgramFile())) {
        const QString text = QStringLiteral("Не удалось установить новую версию программы: %1.\n"
                                            "Она будет установлена при следующем запуске.")
                                 .arg(ZelReplaceCauseText(*failure));
        qWarning("%s", qUtf8Printable(text));
        ZelShowError(nullptr, GetCaption(), text);
        if (ZelQuitRequested())
            return zsrStop;
    }
    // The result goes in as zsrContinue, and an override may change it. Anything else ends Init
    // here, before the styles, the update check and the libraries.
    BeforeStart(result);
    if (ZelQuitRequested())
        return zsrStop;
    if (result != zsrContinue)
        return result;
    InitStyles();
    LoadLocalUpdateHook();
    result = CheckSiteUpdates();
    if (ZelQuitRequested())
        return zsrStop;
    if (result != zsrContinue)
        return result;
    // Libraries are loaded only when the update check lets the start go on, so none of them is
    // held by this process during a restart or an updater run.
    if (UseLibrary) {
        SetStatus(QString(rsinitlibrary));
        LoadLibraries();
    }
    if (ZelQuitRequested())
        return zsrStop;
    AfterInit(result);
    return ZelQuitRequested() ? zsrStop : result;
}

void TZelAppKernel::BeforeStart(TZelStartResult &result)
{
    // With errors recorded the result stays as it was passed in. That does not let the start
    // through, because Run tests the error count itself.
    if (GetErrorCount() == 0)
        result = zsrContinue;
}

void TZelAppKernel::AfterInit(TZelStartResult &result)
{
    if (GetErrorCount() == 0)
        result = zsrContinue;
}

void TZelAppKernel::InitDirectories()
{
    try {
        // mkpath also creates missing parents and succeeds when the folder exists. A failure is
        // recorded and the other folder is still tried, so one start can report both.
        for (const QString &dir : {GetRoamingDataDir(), GetLocalDataDir()})
            if (!QDir().mkpath(dir))
                AddError(QStringLiteral("Kernel.ForceDirectoriesUTF8"), dir);
    } catch (const std::exception &e) {
        AddError(QStringLiteral("Kernel.InitDirectories"), ZelExceptionMessage(e));
    }
}

void TZelAppKernel::InitSettings()
{
    try {
        const QString file = GetSettingsFileName();
        if (!QFileInfo::exists(file)) {
            // No file is the normal state of a first start: the defaults stand, and saving at the
            // end is allowed.
            m_settingsRead = true;
            return;
        }
        m_config->LoadFromFile(file);
        // Set only once the load has succeeded. If it throws, the flag stays false and
        // SaveSettings writes nothing, so a file that could not be read is not replaced by
        // defaults.
        m_settingsRead = true;
        ZelReadAddressSettings(*m_config, *this);
        // The start window was filled before Init ran, so it is told the site and the address
        // again now that the settings may have changed them.
        m_startForm->SetSite(m_site);
        m_startForm->SetEmail(Email);
        ZelTreeSearchText() = m_config->ReadString(QStringLiteral("Main"), QStringLiteral("Find"), QString());
        m_config->ReadForm(m_logForm.get());
    } catch (const std::exception &e) {
        AddError(QStringLiteral("Kernel.InitSettings"), ZelExceptionMessage(e));
    }
}

QStringList TZelAppKernel::InstalledFonts() const
{
    return QFontDatabase::families();
}

bool TZelAppKernel::CheckFonts()
{
    QSet<QString> installed;
    for (const QString &family : InstalledFonts())
        installed.insert(family.toUpper());
    QString text = QString(rssetthefontsforcorrectuse);
    bool missing = false;
    for (const QString &font : RequiredFonts) {
        // A stand-in the program folder ships is registered under the family it stands for.
        if (installed.contains(font.toUpper()) || ZelRegisterFontStandIn(ProgramDir(), font))
            continue;
        missing = true;
        text += QStringLiteral("\r\n") + font;
    }
    if (missing)
        ZelShowError(nullptr, GetCaption(), text);
    return !missing;
}

void TZelAppKernel::InitStyles()
{
    TZelRibbonStyleManager &styles = ZelRibbonStyleManager();
    const QString section = QStringLiteral("Styles");
    styles.SetHelpFormDefaultHeight(m_config->ReadInteger(section, QStringLiteral("DefaultHelpHeight"), 0));
    styles.SetHelpFormDefaultWidth(m_config->ReadInteger(section, QStringLiteral("DefaultHelpWidth"), 0));
    // An unknown style name gives a negative index and the first style is taken instead; without
    // any styles the active one is left alone.
    const int index =
        styles.IndexOfStyle(m_config->ReadString(section, QStringLiteral("ActiveStyle"), QStringLiteral("Default")));
    if (index >= 0)
        styles.SetActiveStyle(index);
    else if (styles.Styles().Count() > 0)
        styles.SetActiveStyle(0);
}

// Calls the optional hook library once with the update source. A missing file, a failed load or a
// library without the entry point is passed over, and the start goes on.
void ZelLoadLocalUpdateHook(const QString &programDir, IZelUpdateSource *source)
{
    const QString file = programDir + QStringLiteral("Repository/localupd") + QLatin1String(ZelLibrarySuffix);
    if (!QFileInfo(file).isFile())
        return;
    QLibrary library(file);
    if (!loadLibraryNow(library, nullptr))
        return;
    using THook = void(ZEL_STDCALL *)(IZelUpdateSource *);
    if (auto hook = reinterpret_cast<THook>(library.resolve("ONKERNELLOADUPDINIT")))
        hook(source);
    // The library goes right after the call, so the source must keep no pointer to its code or
    // data.
    library.unload();
}

void TZelAppKernel::LoadLocalUpdateHook()
{
    ZelLoadLocalUpdateHook(ProgramDir(), m_updateSource.get());
}

TZelStartResult TZelAppKernel::CheckSiteUpdates()
{
    TZelKernelUpdateHost host(*this);
    return ZelCheckSiteUpdates(host);
}

void TZelAppKernel::LoadLibraries()
{
    // The order counts: FreeLibraries unloads from the end of the list, so the ones from "Plugins"
    // go before the ones from "Bin".
    LoadLibrariesFrom(ProgramDir() + QStringLiteral("Bin"));
    LoadLibrariesFrom(ProgramDir() + QStringLiteral("Plugins"));
}

void TZelAppKernel::LoadLibrariesFrom(const QString &folder)
{
    const QString mask = QStringLiteral("*") + QLatin1String(ZelLibrarySuffix);
    // Sorting by name without regard to case gives the same load order whatever order the file
    // system lists them in. Links are left out.
    const QFileInfoList files =
        QDir(folder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                 QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        auto record = std::make_unique<TZelLibraryRecord>();
        record->Handle = std::make_unique<QLibrary>(file.absoluteFilePath());
        // A library that did not load is not skipped: InitLibrary still gets its record, with an
        // empty handle, so an override has to test the handle before using it.
        if (!loadLibraryNow(*record->Handle, m_logForm.get()))
            record->Handle.reset();
        bool accepted = false;
        // Undoes one record: the library is unloaded first, and FreeLibraryHook then sees a record
        // without a handle. FreeLibraries keeps the same order.
        auto finish = [this, &record] {
            if (record->Handle)
                record->Handle->unload();
            record->Handle.reset();
            FreeLibraryHook(*record);
            record.reset();
        };
        try {
            InitLibrary(*record, accepted);
        } catch (...) {
            // The failed library is released here, then the exception goes on and ends the
            // start-up. The ones accepted before it stay in the list until the kernel goes.
            finish();
            throw;
        }
        if (accepted)
            m_libraries.push_back(std::move(record));
        else
            finish();
    }
}

void TZelAppKernel::InitLibrary(TZelLibraryRecord &record, bool &accepted)
{
    record.Info.reset();
    // The base kernel accepts nothing, so LoadLibrariesFrom unloads each library again unless an
    // override sets this to true.
    accepted = false;
}

void TZelAppKernel::FreeLibraryHook(TZelLibraryRecord &record)
{
    record.Info.reset();
}

void TZelAppKernel::FreeLibraries()
{
    // Goes from the last loaded to the first. The record leaves the list before it is unloaded, so
    // an exception is only logged and the loop carries on with the next one.
    while (!m_libraries.empty()) {
        std::unique_ptr<TZelLibraryRecord> record = std::move(m_libraries.back());
        m_libraries.pop_back();
        try {
            if (record->Handle)
                record->Handle->unload();
            record->Handle.reset();
            FreeLibraryHook(*record);
        } catch (const std::exception &e) {
            qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        }
    }
}

void TZelAppKernel::SaveSettings()
{
    // False when the settings were never reached or could not be read; the file on disk is then
    // left as it is.
    if (!m_settingsRead)
        return;
    m_config->WriteForm(m_logForm.get());
    m_config->WriteString(QStringLiteral("Main"), QStringLiteral("Find"), ZelTreeSearchText());
    // A folder that cannot be made fails the write below, which says why.
    QDir().mkpath(GetRoamingDataDir());
    try {
        m_config->SaveToFile(GetSettingsFileName());
    } catch (const std::exception &e) {
        // The user's settings are lost with this end: say so before it, as any failed write does
        // (on the terminal when a signal ends the session, which no box would outlast).
        if (ZelQuitRequested())
            qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        else
            ZelShowError(nullptr, GetCaption(), ZelExceptionMessage(e));
    }
}

void TZelAppKernel::PrepareStartForm()
{
    m_startForm->SetPicture(StartPicture);
    m_startForm->SetSite(m_site);
    m_startForm->SetEmail(Email);
    m_startForm->FitToPicture();
}

void TZelAppKernel::StartLastSecond()
{
    // Only the first call starts the clock. A step that calls this early lets the rest of the
    // loading count towards the second, and the call in Run then changes nothing.
    if (!m_lastSecond.isValid())
        m_lastSecond.start();
}

void TZelAppKernel::ShowStartForm(bool shown, int elapsedMs)
{
    if (shown) {
        m_startForm->show();
        // There is no message loop yet, so the pending events are handled here to get the window
        // drawn before the long steps.
        QCoreApplication::processEvents();
        return;
    }
    // A negative value means that no part of the second has passed yet, so the status has not been
    // set by the caller either.
    if (elapsedMs < 0)
        SetStatus(QString(rsrunning));
    // With 300 ms elapsed the pause is 700; with 1500 the bound gives 1000 and the pause is 0; a
    // negative value counts as 0 and gives the full second.
    const int pause = 1000 - qBound(0, elapsedMs, 1000);
    if (pause > 0)
        ZelUi().Sleep(pause);
    m_startForm->hide();
}

void TZelAppKernel::RunFileReplacer()
{
    // The utility is unpacked first, because the next call starts it from the program folder.
    ExtractReplacer(ProgramDir());
    RunReplacer(GetPendingExeName(ProgramFile()), ProgramFile(), ProgramDir() + ZelReplacerFileName());
}

void TZelAppKernel::RunUpdater()
{
    if (ZelQuitRequested())
        return; // the session is ending: no utility, and no box about it
    const QString program = ProgramDir() + SiteUpdateExe;
    if (QFileInfo::exists(program)) {
        // The file name is joined to "-a" without a blank, as in "-aDesk.exe", so the two form one
        // argument. If the start fails, the reason comes back here for the message.
        QString why;
        // A signal that came meanwhile ends the session without a box, as above.
        if (!ZelStartDetached(program, {QStringLiteral("-a") + QFileInfo(ProgramFile()).fileName()}, ProgramDir(), &why)
            && !ZelQuitRequested())
            ZelShowError(nullptr, GetCaption(), rsexnotstarted.arg(program, why));
        return;
    }
    ZelShowError(nullptr, GetCaption(), QString(rsexfilenotfound).replace(QStringLiteral("%s"), program));
}

void TZelAppKernel::WriteErrorFile()
{
    // An empty file name switches the error file off.
    if (ErrorFile.isEmpty())
        return;
    QStringList lines;
    for (const TZelErrorRecord &error : m_errors) {
        lines << QStringLiteral("%1 at proc %2: %3")
                     .arg(error.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), error.Proc, error.Msg);
        lines << QString();
    }
    lines << ZelUi().Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" - Application finished!");
    QDir().mkpath(GetLocalDataDir());
    // At the end of the program there is no one left to tell but the log.
    QString message;
    if (!ZelTryWriteFileSafely(GetLocalDataDir() + ErrorFile, lines.join(QLatin1Char('\n')).toUtf8() + '\n', message))
        qWarning("%s", qUtf8Printable(message));
}

void TZelAppKernel::ToggleLogForm()
{
    m_logForm->setVisible(!m_logForm->isVisible());
}

// The kernel owns the form and frees it in its destructor. The caller gets a plain pointer and
// must not delete it.
TZelProgressBarForm *TZelAppKernel::CreateProgressBar()
{
    m_progressBars.emplace_back(TZelRibbonForm::Create<TZelProgressBarForm>());
    m_progressBars.back()->setAttribute(Qt::WA_QuitOnClose, false);
    return m_progressBars.back().get();
}

void TZelAppKernel::ShowAbout()
{
    std::unique_ptr<TZelRibbonForm> form(TZelRibbonForm::Create<TZelAboutForm>(ZelApplicationMainForm()));
    form->setWindowTitle(rsaboutproject);
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    form->SetWindowPosition(poScreenCenter);
    // The picture is made first because Qt stacks later children above earlier ones; the two texts
    // therefore lie over it.
    auto *picture = new QLabel(form.get());
    picture->setPixmap(AboutPicture);
    picture->setGeometry(0, 0, AboutPicture.width(), AboutPicture.height());
    // Without a picture the size is null, and fixing the window to it would leave nothing to see.
    if (!AboutPicture.isNull())
        form->setFixedSize(AboutPicture.size());

    auto *notice = new QLabel(RegInfo, form.get());
    notice->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    ZelSetAutoSize(notice, true);
    AnchorControl(notice, akLeft, 10, form.get(), asrLeft);
    AnchorControl(notice, akTop, 10, form.get(), asrTop);
    ZelSetBorderSpacing(notice, akBottom, 10);

    const QStringList lines{CaptionFull,
                            GetCaption() + QLatin1Char(' ') + rsbuild + QStringLiteral(": ") +
                                TZelAppInfo::New()->GetFileVersion(),
                            rssite + QStringLiteral(": ") + m_site, rsemail + QStringLiteral(": ") + Email,
                            ZelMakerName()};
    auto *text = new QLabel(lines.join(QLatin1Char('\n')), form.get());
    text->setStyleSheet(QStringLiteral("color: rgb(21,65,139); background: transparent;"));
    ZelSetAutoSize(text, true);
    AnchorControl(text, akLeft, 175, form.get(), asrLeft);
    AnchorControl(text, akRight, 5, form.get(), asrRight);
    AnchorControl(text, akBottom, 10, form.get(), asrBottom);
    // Follows the last anchor and spacing, since it places the labels by them. The form and its
    // labels are freed when the modal call below has returned.
    ZelAlignControls(form.get());
    form->ShowModal();
}
