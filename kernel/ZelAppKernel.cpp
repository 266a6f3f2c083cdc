#include "kernel/ZelAppKernel.h"

#include "foundation/ZelException.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelUiServices.h"
#include "kernel/ZelStartFrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibrary>
#include <QProcess>
#include <QSaveFile>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

TZelAppKernel *g_kernel = nullptr;
QString g_caption;

QString WithSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

TZelAppKernel *AppKernel()
{
    return g_kernel;
}

TZelLibraryRecord::TZelLibraryRecord() = default;
TZelLibraryRecord::~TZelLibraryRecord() = default;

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
    if (g_kernel)
        throw TZelException(QStringLiteral("The application kernel exists already."));
    g_kernel = this;
    DateTimeFormat = QStringLiteral("DD.MM.YYYY HH:MM:SS");
    AboutPicture = QPixmap(QStringLiteral(":/Pictures/AboutScreen"));
    StartPicture = QPixmap(QStringLiteral(":/Pictures/StartScreen"));
    Params = TZelAppKernelParam(QCoreApplication::arguments());
    SetProgramDir(QCoreApplication::applicationDirPath());
    m_startForm = std::make_unique<TZelStartForm>();
    m_startForm->setAttribute(Qt::WA_QuitOnClose, false);
    m_trayIcon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
}

TZelAppKernel::~TZelAppKernel()
{
    FreeMainForm();
    SaveSettings();
    FreeLibraries();
    m_errors.clear();
    m_startForm.reset();
    delete m_trayIcon;
    MultiCopy = false;
    m_appName.clear();
    g_kernel = nullptr;
}

void TZelAppKernel::FreeMainForm()
{
    delete m_mainForm.data();
}

void TZelAppKernel::SetAppID(const QString &id)
{
    m_appID = id.left(23);
}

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
    m_programDir = WithSlash(QDir::cleanPath(QDir(dir).absolutePath()));
}

QString TZelAppKernel::GetRoamingDataDir() const
{
    return ProgramDir() + QStringLiteral("AppData/Roaming/") + GetAppName() + QLatin1Char('/');
}

QString TZelAppKernel::GetLocalDataDir() const
{
    return ProgramDir() + QStringLiteral("AppData/Local/") + GetAppName() + QLatin1Char('/');
}

QString TZelAppKernel::GetSettingsFileName() const
{
    return GetRoamingDataDir() + GetAppName() + QStringLiteral(".cfg");
}

QString TZelAppKernel::GetUpdateFileName() const
{
    if (m_appID.isEmpty())
        return {};
    return ProgramDir() + m_appID.toLower() + QStringLiteral(".upd");
}

void TZelAppKernel::AddError(const QString &proc, const QString &msg)
{
    m_errors.push_back({ZelUi().Now(), proc, msg});
}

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

void TZelAppKernel::Run(const TZelMainFormClass &mainFormClass)
{
    if (!MultiCopy && !CheckSingleInstance(GetAppName())) {
        ZelShowWarning(nullptr, GetCaption(), QString(rsappisalreadyrunning));
        return;
    }
    m_trayIcon->setToolTip(CaptionFull);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
    try {
        PrepareStartForm();
        ShowStartForm(true);
        const TZelStartResult result = Init();
        switch (result) {
        case zsrContinue:
            if (GetErrorCount() != 0)
                break; // the start window stays until the kernel goes
            m_mainForm = mainFormClass();
            UpdateTitle();
            ShowStartForm(false);
            m_mainForm->show();
            QApplication::exec();
            break;
        case zsrRestart:
            ShowStartForm(false);
            if (!MultiCopy)
                ReleaseSingleInstance();
            RunFileReplacer();
            break;
        case zsrRunUpdater:
            ShowStartForm(false);
            if (!MultiCopy)
                ReleaseSingleInstance();
            RunUpdater();
            break;
        default:
            ShowStartForm(false);
            break;
        }
    } catch (const std::exception &e) {
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        WriteErrorFile();
    } catch (...) {
        WriteErrorFile();
    }
    for (const TZelErrorRecord &error : m_errors)
        qWarning("%s: %s", qUtf8Printable(error.Proc), qUtf8Printable(error.Msg));
}

TZelStartResult TZelAppKernel::Init()
{
    SetStatus(QString(rsinitpaths));
    InitDirectories();
    SetStatus(QString(rsinitsettings));
    InitSettings();
    TZelStartResult result = zsrContinue;
    if (!RequiredFonts.isEmpty()) {
        SetStatus(QString(rsinitfont));
        CheckFonts();
    }
    BeforeStart(result);
    if (result != zsrContinue)
        return result;
    InitStyles();
    LoadLocalUpdateHook();
    result = CheckSiteUpdates();
    if (result != zsrContinue)
        return result;
    if (UseLibrary) {
        SetStatus(QString(rsinitlibrary));
        LoadLibraries();
    }
    AfterInit(result);
    return result;
}

void TZelAppKernel::BeforeStart(TZelStartResult &result)
{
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
        for (const QString &dir : {GetRoamingDataDir(), GetLocalDataDir()})
            if (!QDir().mkpath(dir))
                AddError(QStringLiteral("Kernel.ForceDirectoriesUTF8"), dir);
    } catch (const std::exception &e) {
        AddError(QStringLiteral("Kernel.InitDirectories"), ZelExceptionMessage(e));
    }
}

void TZelAppKernel::InitSettings()
{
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
        if (installed.contains(font.toUpper()))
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
}

void TZelAppKernel::LoadLocalUpdateHook()
{
}

TZelStartResult TZelAppKernel::CheckSiteUpdates()
{
    return zsrContinue;
}

void TZelAppKernel::LoadLibraries()
{
    LoadLibrariesFrom(ProgramDir() + QStringLiteral("Bin"));
    LoadLibrariesFrom(ProgramDir() + QStringLiteral("Plugins"));
}

void TZelAppKernel::LoadLibrariesFrom(const QString &folder)
{
    const QString mask = QStringLiteral("*") + QLatin1String(ZelLibrarySuffix);
    const QFileInfoList files =
        QDir(folder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        auto record = std::make_unique<TZelLibraryRecord>();
        record->Handle = std::make_unique<QLibrary>(file.absoluteFilePath());
        if (!record->Handle->load())
            record->Handle.reset();
        bool accepted = false;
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
    accepted = false;
}

void TZelAppKernel::FreeLibraryHook(TZelLibraryRecord &record)
{
    record.Info.reset();
}

void TZelAppKernel::FreeLibraries()
{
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
}

void TZelAppKernel::PrepareStartForm()
{
    m_startForm->SetPicture(StartPicture);
    m_startForm->SetSite(m_site);
    m_startForm->SetEmail(Email);
    m_startForm->FitToPicture();
}

void TZelAppKernel::ShowStartForm(bool shown)
{
    if (shown) {
        m_startForm->show();
        QCoreApplication::processEvents();
        return;
    }
    SetStatus(QString(rsrunning));
    ZelUi().Sleep(1000);
    m_startForm->hide();
}

void TZelAppKernel::RunFileReplacer()
{
}

void TZelAppKernel::RunUpdater()
{
    const QString program = ProgramDir() + SiteUpdateExe;
    if (QFileInfo::exists(program)) {
        QProcess::startDetached(program, {QStringLiteral("-a") + QFileInfo(Params.value(0)).fileName()}, ProgramDir());
        return;
    }
    ZelShowError(nullptr, GetCaption(), QString(rsexfilenotfound).replace(QStringLiteral("%s"), program));
}

void TZelAppKernel::WriteErrorFile()
{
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
    QSaveFile file(GetLocalDataDir() + ErrorFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        file.commit();
    }
}
