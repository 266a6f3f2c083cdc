#pragma once
// The update utility's kernel: brings the shared database up to the newest package of the update
// description file. The database's UPDATES table is the record of what is installed: the newest
// row with UPD_USR = 0 names the last package, and each package's script records itself there.
#include "kernel/ZelAppKernel.h"
#include "foundation/ZelReplaceFailure.h"
#include "kernel/ZelSiteUpdates.h"
#include "kernel/ZelSqlScript.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TZelConnection;
class TZelOrvaUpdForm;
class TZelSiteUpdateFile;

// Where the utility runs and with what; the running process's by default.
struct TZelOrvaUpdSetup
{
    QString ProgramDir;    // ends with "/"
    QString ProgramFile;   // the utility's full path
    QStringList Arguments; // item 0 is the program
    // Set when the replacer started this copy after it failed to put the new copy in place.
    std::optional<TZelReplaceFailure> ReplaceFailure;
};
TZelOrvaUpdSetup ZelOrvaUpdRunningSetup();

// The file name of the utility and of its new copy in "Updates".
QString ZelOrvaUpdFileName();

// The "-a" value: the first argument after the program that begins with "-a" (case counts).
QString ZelOrvaUpdRunValue(const QStringList &arguments);
// Letters, digits, ".", "_" and "-", and not "." or "..": a name that can only mean a file of
// the folder it is looked up in.
bool ZelIsBarePackageName(const QString &name);
// The file name of the program that name gives, when it is an executable file of the program
// folder itself: a bare name, or a path (relative to the folder or absolute, with no "..") whose
// folder resolves to the program folder; empty for anything else.
QString ZelProgramOfFolder(const QString &programDir, const QString &name);
// The status when the name given for the program to start names none of the folder.
QString ZelProgramRefusal(const QString &name);
// "#updpath#" and "#updname#" replaced in one pass over the script, so that a value holding a
// placeholder is never replaced again.
QString ZelFillUpdateScript(const QString &script, const QString &updatePath, const QString &packageName);
// The status while a package's script waits for what other copies of the program hold.
QString ZelScriptWaitStatus(const TZelSqlScriptWait &wait);

class TZelOrvaUpdKernel : public QObject
{
    Q_OBJECT
public:
    explicit TZelOrvaUpdKernel(QObject *owner = nullptr, TZelOrvaUpdSetup setup = ZelOrvaUpdRunningSetup());
    ~TZelOrvaUpdKernel() override;

    // 0 when a new copy of the utility arrived, else 1. Raises when the work before the
    // installation loop fails (the description, the settings, the connection, the queries).
    // A new copy that an earlier run could not hand over is handed over first (result 0).
    int Prepare();
    // The same result; a package that fails stops the loop and leaves the result 1.
    int InstallUpdates();
    void RunUpdateScript(const QString &packageName);
    void UnzipPackage(const QString &archive);
    QString GetDBVersion();
    void LoadApps();
    // Hands over to the replacer with the new copy in "Updates"; false when the replacer could
    // not be started (the new copy stays for the next run).
    bool RestartSelf();
    // A new copy of the utility waits in "Updates" (one that is not the running file itself).
    bool HasNewCopy() const;
    // Starts the program named by "-a" (or "upd.run") when it is one of the program folder;
    // false when a name was given that names none (the status line says so).
    bool RunProgram();
    QString ReadRunFile();
    void WriteRunFile(const QString &text);
    void LoadLocalUpdateHook();
    QString GetUpdatesDir() const;
    QString GetDatabaseFile() const;
    // Reads the description from SiteUpdates; one that cannot be read leaves it empty and says
    // why in SiteError.
    void LoadSiteFile();

    // The pending item at index is installed: it has no application code or one of Apps.
    bool IsApplicable(int index) const;
    const TZelOrvaUpdSetup &Setup() const { return m_setup; }
    // Why the description could not be read; empty when it could (or there was none).
    const QString &SiteError() const { return m_siteError; }
    // The step the preparation reached ("Подключение" ...): where it failed when it raised.
    const QString &PreparationStep() const { return m_step; }
    IZelUpdateSource *UpdateSource() const;

    QStringList Apps;
    std::unique_ptr<TZelConnection> Connection; // only while Prepare runs
    TZelOrvaUpdForm *Form = nullptr;            // owned
    QString SiteUpdates;
    std::unique_ptr<TZelSiteUpdateFile> SiteFile;
    int VersionIndex = -1;
    QString DBVersion;
    // What a package download may take; the bound comes from "Updates"/"MaxArchiveSize" of the
    // main program's settings when the preparation reads them.
    TZelHttpLimits DownloadLimits;
    // How long a package's script waits for what other running copies hold: short tries, so
    // that the status says what it waits for, within about a minute in all.
    TZelSqlScriptLockWait ScriptLockWait{2, 30};

private:
    void ReadSettings();
    void ShowStep(const QString &step);
    void InstallItem(int index);
    void Fetch(const QString &source, const QString &target);
    void StartProgram(const QString &name);

    TZelOrvaUpdSetup m_setup;
    QString m_siteError;
    QString m_step;
    QString m_userName;
    QString m_password;
    QByteArray m_publicKey;
    std::unique_ptr<TZelSiteUpdatesSource> m_source;
};

// The kernel while a run lasts; null otherwise.
extern TZelOrvaUpdKernel *UpdaterKernel;

// One run after the single-instance check: preparation and installation, then the hand-over to
// the replacer (releaseChannel is called just before it) or the start of the program.
// Its exit status: 1 when the program to start named no program of the folder, else 0.
int ZelOrvaUpdRun(TZelOrvaUpdKernel &kernel, const std::function<void()> &releaseChannel);
// The whole run of the utility, single instance through the channel "ZelOrvaUpd"; the exit status.
int UpdaterMain();
