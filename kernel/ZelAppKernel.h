#pragma once
// The application kernel: one object per process holding the identity, folders, settings,
// start-up sequence, plug-in libraries, error list, tray icon, start and log windows.
#include "foundation/ZelInterfaces.h"

#include <QDateTime>
#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLibrary;
class QSystemTrayIcon;
class TZelConfigFile;
class TZelLogForm;
class TZelProgressBarForm;
class TZelStartForm;
class TZelAppKernel;

// What the local update hook receives: it may read and replace the update description address.
struct IZelUpdateSource : IZelUnknown
{
    static constexpr TZelGUID IID = ZelGuid("{422F84B8-3845-4FBF-9ACF-04A7430AC125}");
    // Out text: freed by the caller with ZelTextClear.
    virtual TZelResult ZEL_STDCALL GetSiteUpdates(TZelText *value) noexcept = 0;
    virtual TZelResult ZEL_STDCALL SetSiteUpdates(const TZelText *value) noexcept = 0;
};

// A kernel's update description address as the local update hook sees it; it lives as long as
// the kernel that owns it, not as long as the reference count says.
class TZelSiteUpdatesSource : public TZelInterfacedObject<IZelUpdateSource>
{
public:
    explicit TZelSiteUpdatesSource(QString &siteUpdates) : m_siteUpdates(siteUpdates) { AddRef(); }
    TZelResult ZEL_STDCALL GetSiteUpdates(TZelText *value) noexcept override;
    TZelResult ZEL_STDCALL SetSiteUpdates(const TZelText *value) noexcept override;

protected:
    void LastReleased() noexcept override {}

private:
    QString &m_siteUpdates;
};

// Runs the local update hook of the program folder (Repository/localupd, the exported
// ONKERNELLOADUPDINIT) with the source, when that library is there; unloads it afterwards.
void ZelLoadLocalUpdateHook(const QString &programDir, IZelUpdateSource *source);

// What Init decides.
using TZelStartResult = int;
enum : TZelStartResult {
    zsrStop = 0,
    zsrContinue = 1,   // main window when the error list is empty
    zsrRestart = 2,    // a new program image arrived: hand over to the file replacer
    zsrRunUpdater = 3, // the user accepted the offered update: hand over to the update utility
};

struct TZelErrorRecord
{
    QDateTime Time;
    QString Proc; // tag of the failed step, "Kernel.InitSettings"
    QString Msg;
};

// What a product attaches to an accepted library (the plug-in host's registration).
class TZelLibraryInfo
{
public:
    virtual ~TZelLibraryInfo() = default;
};

struct TZelLibraryRecord
{
    TZelLibraryRecord();
    ~TZelLibraryRecord();
    std::unique_ptr<QLibrary> Handle;     // null: not loaded
    std::unique_ptr<TZelLibraryInfo> Info; // absent until accepted
};

// The command line: item 0 is the program file, then every argument in order.
class TZelAppKernelParam : public QStringList
{
public:
    using QStringList::QStringList;
    TZelAppKernelParam(const QStringList &items) : QStringList(items) {}
    // Index of the first item that begins with option, both upper-cased; -1 when none, or when
    // option does not begin with "-".
    int IndexOf(const QString &option) const;
};

// Makes the main window handed to Run (its construction registers the commands).
using TZelMainFormClass = std::function<QWidget *()>;

class TZelAppKernel : public QObject
{
    Q_OBJECT
public:
    // One kernel per process: constructing a second one while the first lives is refused.
    explicit TZelAppKernel(QObject *owner = nullptr);
    ~TZelAppKernel() override;

    // Identity
    QString AppID() const { return m_appID; }
    void SetAppID(const QString &id);
    QString GetAppName() const;
    void SetAppName(const QString &name) { m_appName = name; }
    static QString GetCaption();
    void SetCaption(const QString &caption);
    QString Site() const { return m_site; }
    void SetSite(const QString &site);

    QString CaptionFull;
    QString DateTimeFormat;
    QString Email;
    QString ErrorFile;
    QStringList RequiredFonts;
    bool MultiCopy = false;
    QString RegInfo;
    QString SiteUpdateExe;
    QString SiteUpdates;
    QString TelegramChannel;
    bool UseLibrary = false;
    QString UserManual;
    QString YouTubeChannel;
    QPixmap AboutPicture;
    QPixmap StartPicture;
    TZelAppKernelParam Params;

    // The folder of the program file, ending in "/"; every path of the installation lies below it.
    QString ProgramDir() const;
    void SetProgramDir(const QString &dir);
    QString GetRoamingDataDir() const;
    QString GetLocalDataDir() const;
    // The settings file of a program folder (ending in "/") and an application name, before
    // the kernel exists.
    static QString SettingsFileNameOf(const QString &programDir, const QString &appName);
    // The folder of the running program file as ProgramDir gives it, also before the
    // application object exists; empty where the system does not tell.
    static QString RunningProgramDir();
    QString GetSettingsFileName() const;
    // The running program's full file name, in the program folder.
    QString ProgramFile() const;
    // The replacer started this copy after it failed to put the new image in place: this start
    // hands over to it no more.
    bool ReplaceFailed() const;
    // Applied-updates file: program folder + lower-cased AppID + ".upd"; empty without AppID.
    QString GetUpdateFileName() const;

    // The settings store; owned.
    TZelConfigFile *Config() const { return m_config.get(); }

    // Errors of the start-up
    void AddError(const QString &proc, const QString &msg);
    void ClearErrors() { m_errors.clear(); }
    int GetErrorCount() const { return int(m_errors.size()); }
    const std::vector<TZelErrorRecord> &Errors() const { return m_errors; }

    const std::vector<std::unique_ptr<TZelLibraryRecord>> &GetLibraries() const { return m_libraries; }

    TZelStartForm *StartForm() const { return m_startForm.get(); }
    // The message window; its information page is GetInfo.
    TZelLogForm *LogForm() const { return m_logForm.get(); }
    void ToggleLogForm();
    // A new progress window; it lives until the program ends.
    TZelProgressBarForm *CreateProgressBar();
    // The about window, modal over the main window.
    void ShowAbout();
    QSystemTrayIcon *TrayIcon() const { return m_trayIcon; }
    QWidget *MainForm() const { return m_mainForm.data(); }

    QString BuildCaption() const;
    virtual void UpdateTitle();
    virtual QStringList GetInfo() const;

    // The whole start-up; returns when the message loop ended or the start-up stopped. The
    // result is the program's exit code: 0 after the main window closed, a hand-over, or a
    // termination signal (at any stage), non-zero when the start-up failed.
    int Run(const TZelMainFormClass &mainFormClass);
    // What SIGTERM, SIGINT and SIGHUP do while the main window runs: the open modal windows are
    // cancelled and the main window is closed, as the user would; a close question stays up for
    // two seconds, then it is cancelled and the message loop ends anyway. Before the main window
    // the signals cancel the boxes and stop the start-up.
    void EndBySignal();
    TZelStartResult Init();

    // Steps of the start-up
    virtual void InitDirectories();
    virtual void InitSettings();
    bool CheckFonts();
    virtual void InitStyles();
    virtual void LoadLocalUpdateHook();
    virtual TZelStartResult CheckSiteUpdates();
    void LoadLibraries();
    void FreeLibraries();
    virtual void SaveSettings();
    void PrepareStartForm();
    // Hiding it waits until the start window's last second is over; elapsedMs, when not
    // negative, of that second have passed, and the status "Запуск" stands already.
    void ShowStartForm(bool shown, int elapsedMs = -1);
    // The start window's last second begins once only loading is left of the start-up: what
    // is still loaded and built for the main window takes its share of that second.
    void StartLastSecond();
    virtual void RunFileReplacer();
    virtual void RunUpdater();
    void WriteErrorFile();
    // Sets the start window's status line.
    void SetStatus(const QString &text);

    // What the site update check asks of the kernel.
    virtual QString GetLastUpdateName();
    virtual bool CanInstallUpdates() { return true; }
    virtual void GetUpdateProductCodes(QStringList &codes);
    virtual void AddUpdateName(const QString &name);
    // The key update archives must be signed with ("Updates"/"PublicKey", the release key by default).
    QByteArray UpdatePublicKey() const;

    virtual void BeforeStart(TZelStartResult &result);
    virtual void AfterInit(TZelStartResult &result);
    virtual void InitLibrary(TZelLibraryRecord &record, bool &accepted);
    virtual void FreeLibraryHook(TZelLibraryRecord &record);

    // Font family names installed on the system (tests replace them).
    virtual QStringList InstalledFonts() const;

protected:
    // Frees the main window; derived kernels free what must go before the settings are saved.
    void FreeMainForm();

private:
    void LoadLibrariesFrom(const QString &folder);
    void EndStep();

    QString m_appID;
    QString m_appName;
    QString m_site;
    QString m_programDir;
    std::vector<TZelErrorRecord> m_errors;
    std::vector<std::unique_ptr<TZelLibraryRecord>> m_libraries;
    std::unique_ptr<TZelConfigFile> m_config;
    std::unique_ptr<TZelLogForm> m_logForm;
    std::vector<std::unique_ptr<TZelProgressBarForm>> m_progressBars;
    QElapsedTimer m_lastSecond; // the start window's last second

    std::unique_ptr<TZelStartForm> m_startForm;
    std::unique_ptr<TZelSiteUpdatesSource> m_updateSource;
    QSystemTrayIcon *m_trayIcon = nullptr; // owned by the application object
    QPointer<QWidget> m_mainForm;
    // Saving is for settings that were read: a copy that never read them (the second copy)
    // or failed to must not overwrite the file with an empty store.
    bool m_settingsRead = false;
    QDateTime m_endDeadline; // set once a termination signal arrived
    bool m_closeAsked = false;
};

// The drawing standard's family that documents name, and the installed family of the same
// lettering drawn in its place when it is missing.
inline constexpr const char *ZelDrawingFontFamily = "Gost Type AU";
inline constexpr const char *ZelDrawingFontStandIn = "osifont";
// Makes the system's stand-in draw for the drawing standard's family when that is not installed.
// The required-font check is satisfied only by the family itself, which the program folder's
// stand-in file provides (ZelFontStandIn.h).
void ZelSubstituteDrawingFont();

// The one kernel, or null before its construction and after its destruction.
TZelAppKernel *AppKernel();
