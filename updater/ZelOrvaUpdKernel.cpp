#include "updater/ZelOrvaUpdKernel.h"

#include "foundation/ZelConf.h"
#include "foundation/ZelDirUtils.h"
#include "foundation/ZelException.h"
#include "foundation/ZelInterfaces.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "foundation/ZelUpdateArchive.h"
#include "kernel/ZelAddressSettings.h"
#include "kernel/ZelAppSchema.h"
#include "kernel/ZelConnect.h"
#include "kernel/ZelSecrets.h"
#include "kernel/ZelSiteUpdates.h"
#include "kernel/ZelSqlScript.h"
#include "kernel/ZelStartFrm.h"
#include "updater/ZelOrvaUpdForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TZelOrvaUpdKernel *UpdaterKernel = nullptr;

namespace {

// The main program's settings folder and file name: the utility opens the same database with
// the same account.
const QString kMainAppName = QStringLiteral("ZelORVA");
QString settingsFileOf(const QString &programDir)
{
    return programDir + QStringLiteral("AppData/Roaming/%1/%1.cfg").arg(kMainAppName);
}
const QString kChannel = QStringLiteral("ZelOrvaUpd");
const QString kRunFile = QStringLiteral("upd.run");
// Names the package whose script runs, until the script has ended one way or the other.
const QString kJournalFile = QStringLiteral("upd.inst");
const QString kScriptFile = QStringLiteral("upd.sql");
// Files we read whole are bounded: a hostile or broken file must not exhaust memory.
constexpr qint64 kMaxScriptBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxRunFileBytes = 4096;

QString folderOf(const QString &path)
{
    const qsizetype split = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    return path.left(split);
}

QByteArray readBounded(const QString &fileName, qint64 limit)
{
    if (!QFileInfo(fileName).isFile())
        throw TZelException(QStringLiteral("\"%1\" не является файлом!").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > limit)
        throw TZelException(QStringLiteral("Файл \"%1\" слишком велик!").arg(fileName));
    return file.read(limit);
}

} // namespace

TZelOrvaUpdSetup ZelOrvaUpdRunningSetup()
{
    return {QCoreApplication::applicationDirPath() + u'/', QCoreApplication::applicationFilePath(),
            QCoreApplication::arguments(), ZelReplaceFailureFor(QCoreApplication::applicationFilePath())};
}

QString ZelOrvaUpdFileName()
{
    return QStringLiteral("orvaupd") + QLatin1String(ZelExeSuffix);
}

QString ZelOrvaUpdRunValue(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).startsWith(QLatin1String("-a")))
            return arguments.at(i).mid(2);
    return {};
}

bool ZelIsBarePackageName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const char32_t c : name.toUcs4())
        if (!QChar::isLetterOrNumber(c) && c != U'.' && c != U'_' && c != U'-')
            return false;
    return true;
}

QString ZelProgramOfFolder(const QString &programDir, const QString &name)
{
    // A path that leaves the folder is refused even where it comes back.
    if (name.isEmpty() || programDir.isEmpty() || QDir::fromNativeSeparators(name).split(u'/').contains(QStringLiteral("..")))
        return {};
    const QFileInfo given(QDir::isAbsolutePath(name) ? name : programDir + name);
    const QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
    const QString bare = given.fileName();
    if (folder.isEmpty() || folder != QFileInfo(programDir).canonicalFilePath() || !ZelIsBarePackageName(bare))
        return {};
    const QFileInfo program(programDir + bare);
    return program.isFile() && program.isExecutable() ? bare : QString();
}

QString ZelProgramRefusal(const QString &name)
{
    return QStringLiteral("Программа \"%1\" не найдена в папке утилиты!").arg(name);
}

QString ZelFillUpdateScript(const QString &script, const QString &updatePath, const QString &packageName)
{
    static const QString path = QStringLiteral("#updpath#");
    static const QString name = QStringLiteral("#updname#");
    QString result;
    result.reserve(script.size());
    qsizetype done = 0;
    for (qsizetype at = script.indexOf(u'#'); at >= 0; at = script.indexOf(u'#', at)) {
        const QStringView rest = QStringView(script).mid(at);
        const QString *value = rest.startsWith(path) ? &updatePath : rest.startsWith(name) ? &packageName : nullptr;
        if (!value) {
            ++at;
            continue;
        }
        result += QStringView(script).mid(done, at - done);
        result += *value;
        at += path.size(); // both placeholders are nine characters
        done = at;
    }
    result += QStringView(script).mid(done);
    return result;
}

QString ZelScriptWaitStatus(const TZelSqlScriptWait &wait)
{
    return QStringLiteral("Ожидание (%1 из %2): %3").arg(wait.Try).arg(wait.Tries).arg(ZelHeldText(wait));
}

TZelOrvaUpdKernel::TZelOrvaUpdKernel(QObject *owner, TZelOrvaUpdSetup setup)
    : QObject(owner), m_setup(std::move(setup)), m_source(std::make_unique<TZelSiteUpdatesSource>(SiteUpdates))
{
    if (!m_setup.ProgramDir.endsWith(u'/'))
        m_setup.ProgramDir += u'/';
    m_publicKey = ZelUpdatePublicKey({});
    DownloadLimits = ZelArchiveHttpLimits(ZelDefaultMaxArchiveBytes);
    Form = TZelRibbonForm::Create<TZelOrvaUpdForm>();
    Form->setAttribute(Qt::WA_QuitOnClose, false);
    Form->show();
    Form->repaint();
    QCoreApplication::processEvents();
    // The same description as the main program's check reads (the installation's setting, or
    // the same default), so that what it offered is what gets installed.
    SiteUpdates = m_setup.ProgramDir + QStringLiteral("Repository/updates.txt");
    try {
        TZelConfigFile config;
        if (QFileInfo(settingsFileOf(m_setup.ProgramDir)).isFile())
            config.LoadFromFile(settingsFileOf(m_setup.ProgramDir));
        SiteUpdates = ZelSiteUpdatesSetting(config, SiteUpdates);
    } catch (const std::exception &) {
        // The default stands; ReadSettings reads the same file and reports why it cannot.
    }
    LoadLocalUpdateHook();
    SiteFile = std::make_unique<TZelSiteUpdateFile>();
    LoadSiteFile();
}

void TZelOrvaUpdKernel::LoadSiteFile()
{
    m_siteError.clear();
    VersionIndex = -1;
    DBVersion.clear();
    try {
        SiteFile->Load(SiteUpdates);
    } catch (const std::exception &e) {
        SiteFile->Clear();
        m_siteError = ZelExceptionMessage(e);
    }
}

TZelOrvaUpdKernel::~TZelOrvaUpdKernel()
{
    Connection.reset();
    SiteFile.reset();
    delete Form;
    Form = nullptr;
    Apps.clear();
}

IZelUpdateSource *TZelOrvaUpdKernel::UpdateSource() const
{
    return m_source.get();
}

QString TZelOrvaUpdKernel::GetUpdatesDir() const
{
    return m_setup.ProgramDir + QStringLiteral("Updates/");
}

QString TZelOrvaUpdKernel::GetDatabaseFile() const
{
    return m_setup.ProgramDir + QStringLiteral("Database/ORVA.FDB");
}

void TZelOrvaUpdKernel::ReadSettings()
{
    const QString settings = settingsFileOf(m_setup.ProgramDir);
    TZelConfigFile config;
    if (QFileInfo(settings).isFile())
        config.LoadFromFile(settings);
    m_userName = config.ReadString(QStringLiteral("Connection"), QStringLiteral("UserName"), QStringLiteral("ZelUsr"));
    m_publicKey = ZelUpdatePublicKey(
        config.ReadString(QLatin1String(ZelUpdateKeySection), QLatin1String(ZelUpdateKeyName), QString()));
    DownloadLimits.MaxBytes = ZelMaxArchiveBytesOf(
        config.ReadInteger(QStringLiteral("Updates"), QStringLiteral("MaxArchiveSize"), 0));
    TZelSecrets secrets(TZelSecrets::FileNameFor(settings));
    secrets.Load();
    m_password = secrets.DatabasePassword();
}

bool TZelOrvaUpdKernel::IsApplicable(int index) const
{
    const TZelSiteUpdateFileItem *item = SiteFile->Items(index);
    return item && (item->Code.isEmpty() || Apps.contains(item->Code, Qt::CaseInsensitive));
}

void TZelOrvaUpdKernel::ShowStep(const QString &step)
{
    m_step = step;
    Form->SetStatus(step);
}

bool TZelOrvaUpdKernel::HasNewCopy() const
{
    // A copy the replacer put in place but could not remove must not be handed over again and again.
    return ZelIsWaitingImage(GetUpdatesDir() + ZelOrvaUpdFileName(), m_setup.ProgramFile);
}

int TZelOrvaUpdKernel::Prepare()
{
    // Its package is recorded already: emptying the folder would lose the only new copy.
    if (HasNewCopy()) {
        m_step = QStringLiteral("Перезапуск");
        ExtractReplacer(m_setup.ProgramDir);
        return 0;
    }
    m_step = QStringLiteral("Загрузка описания обновлений");
    if (!m_siteError.isEmpty())
        throw TZelException(m_siteError);
    if (SiteFile->Count() == 0)
        return 1;
    // The connection lives only as long as the preparation, whatever happens in it.
    struct ConnectionScope
    {
        std::unique_ptr<TZelConnection> &connection;
        ~ConnectionScope() { connection.reset(); }
    } scope{Connection};

    ShowStep(QStringLiteral("Подключение"));
    ReadSettings();
    ZelFirebirdSetRoot(m_setup.ProgramDir + QStringLiteral("firebird"));
    Connection = std::make_unique<TZelConnection>();
    Connection->SetDatabaseName(GetDatabaseFile());
    Connection->SetUserName(m_userName);
    Connection->SetPassword(m_password);
    Connection->SetCharSet(QStringLiteral("UTF8"));
    m_password.clear(); // the connection keeps its own copy
    Connection->Open();

    ExtractReplacer(m_setup.ProgramDir);

    ShowStep(QStringLiteral("Проверка директории"));
    QDir().mkpath(GetUpdatesDir());
    ClearDirectory(GetUpdatesDir());

    ShowStep(QStringLiteral("Определение параметров БД"));
    // A package whose script did not finish last time (a kill) counts as not installed.
    ZelUndoUnfinishedPackage(Connection.get(), m_setup.ProgramDir + kJournalFile);
    DBVersion = GetDBVersion();

    ShowStep(QStringLiteral("Поиск обновлений"));
    VersionIndex = SiteFile->IndexOfFile(DBVersion);
    LoadApps();
    for (int i = VersionIndex + 1; i < SiteFile->Count(); ++i)
        if (IsApplicable(i))
            return InstallUpdates();
    return 1;
}

int TZelOrvaUpdKernel::InstallUpdates()
{
    int result = 1;
    for (int i = VersionIndex + 1; i < SiteFile->Count(); ++i) {
        const QString name = SiteFile->Items(i)->FileName;
        const bool cleared = ClearDirectory(GetUpdatesDir());
        Form->SetStatus(name);
        if (!IsApplicable(i)) {
            QCoreApplication::processEvents();
            continue;
        }
        try {
            // A script or a new copy left from before must not pass for this package's own.
            if (!cleared)
                throw TZelException(QStringLiteral("Не удалось очистить каталог \"%1\"!").arg(GetUpdatesDir()));
            InstallItem(i);
        } catch (const std::exception &e) {
            qWarning("%s: %s", qUtf8Printable(name), qUtf8Printable(ZelExceptionMessage(e)));
            // What another copy held is for the user to know: that copy can let go of it.
            const auto *held = dynamic_cast<const TZelScriptHeldError *>(&e);
            Form->SetStatus(name + QStringLiteral(" - ошибка установки!") + (held ? u' ' + held->Summary() : QString()));
            // The next status would replace the failure at once.
            ZelUi().Sleep(2000);
            break;
        }
        if (QFileInfo(GetUpdatesDir() + ZelOrvaUpdFileName()).isFile()) {
            result = 0;
            break;
        }
        QCoreApplication::processEvents();
    }
    // A new copy of the utility stays for the replacer.
    if (result != 0)
        ClearDirectory(GetUpdatesDir());
    return result;
}

void TZelOrvaUpdKernel::InstallItem(int index)
{
    const QString name = SiteFile->Items(index)->FileName;
    // The name comes from the description file: it may only name a file beside it.
    if (!ZelIsBarePackageName(name))
        throw TZelException(QStringLiteral("Недопустимое имя файла обновления \"%1\"!").arg(name));
    const QString target = GetUpdatesDir() + name;
    Fetch(folderOf(SiteUpdates) + name, target);
    UnzipPackage(target);
    RunUpdateScript(name);
}

void TZelOrvaUpdKernel::Fetch(const QString &source, const QString &target)
{
    if (source.toLower().startsWith(QLatin1String("http"))) {
        // Refused as it arrives: no byte over the bound is written, and a failed download
        // leaves no file.
        ZelHttpDownload(source, target, DownloadLimits);
        return;
    }
    // A package that is not there fails like one that cannot be downloaded: the packages after
    // it must not be applied without it.
    if (!QFileInfo(source).isFile())
        throw TZelException(QStringLiteral("Файл обновления \"%1\" не найден!").arg(source));
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw TZelException(QStringLiteral("Не удалось скопировать файл \"%1\"!").arg(source));
}

void TZelOrvaUpdKernel::UnzipPackage(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        return;
    try {
        ZelUnpackUpdateArchive(archive, GetUpdatesDir(), m_publicKey, QFileInfo(archive).fileName(),
                               DownloadLimits.MaxBytes, ZelOrvaUpdFileName());
    } catch (...) {
        QFile::remove(archive);
        throw;
    }
    QFile::remove(archive);
}

void TZelOrvaUpdKernel::RunUpdateScript(const QString &packageName)
{
    const QString file = GetUpdatesDir() + kScriptFile;
    if (!QFileInfo::exists(file))
        return;
    if (!Connection || !Connection->Connected())
        throw TZelException(QStringLiteral("Нет подключения к базе данных!"));
    const QString script = QString::fromUtf8(readBounded(file, kMaxScriptBytes));
    // Other copies of the program work on: what they hold (a row, an object their statements
    // use) is waited for, saying so, and the statements since the script's last commit run again.
    ZelRunPackageScript(Connection.get(),
                        ZelFillUpdateScript(script, QDir::toNativeSeparators(GetUpdatesDir()), packageName),
                        packageName, m_setup.ProgramDir + kJournalFile, ScriptLockWait,
                        [this](const TZelSqlScriptWait &wait) {
                            Form->SetStatus(ZelScriptWaitStatus(wait));
                            // A conflict the engine reports at once is not tried again at once.
                            ZelUi().Sleep(500);
                        });
}

QString TZelOrvaUpdKernel::GetDBVersion()
{
    if (!Connection)
        return {};
    const auto &u = ZelDB::UPDATES;
    TZelDbOperation op(Connection.get(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select first 1 u.%s from %s u where (u.%s = 0) order by u.%s desc",
                             {u.UPD_ID, u.Name, u.UPD_USR, u.UPD_UK}));
    op.Query().Open();
    const QString version = op.Query().Eof() ? QString() : op.Query().Fields(0).AsString();
    op.Commit();
    return version;
}

void TZelOrvaUpdKernel::LoadApps()
{
    Apps.clear();
    if (!Connection)
        return;
    const auto &a = ZelDB::APP;
    TZelDbOperation op(Connection.get(), TZelTransaction::Reading);
    op.Query().SetSQL(ZelSql("select a.%s from %s a order by a.%s", {a.APP_ID, a.Name, a.APP_ID}));
    for (op.Query().Open(); !op.Query().Eof(); op.Query().Next())
        Apps << op.Query().Fields(0).AsString();
    op.Commit();
}

bool TZelOrvaUpdKernel::RestartSelf()
{
    if (ZelQuitRequested())
        return false;
    const QString value = ZelOrvaUpdRunValue(m_setup.Arguments);
    if (!value.isEmpty())
        WriteRunFile(value);
    if (RunReplacer(GetUpdatesDir() + ZelOrvaUpdFileName(), m_setup.ProgramFile,
                    m_setup.ProgramDir + ZelReplacerFileName()))
        return true;
    // No new copy will read it: a later run without "-a" must not start this program.
    if (!value.isEmpty())
        QFile::remove(m_setup.ProgramDir + kRunFile);
    return false;
}

bool TZelOrvaUpdKernel::RunProgram()
{
    QString name = ZelOrvaUpdRunValue(m_setup.Arguments);
    if (name.isEmpty())
        name = ReadRunFile();
    if (name.isEmpty()) {
        Form->SetStatus(QStringLiteral("Готово!"));
        ZelUi().Sleep(2000);
        return true;
    }
    // Only a program of this folder is started, whoever wrote the name.
    const QString program = ZelProgramOfFolder(m_setup.ProgramDir, name);
    if (program.isEmpty()) {
        const QString refusal = ZelProgramRefusal(name);
        qWarning("%s (%s)", qUtf8Printable(refusal), qUtf8Printable(QDir::toNativeSeparators(m_setup.ProgramDir)));
        Form->SetStatus(refusal);
        ZelUi().Sleep(2000);
        return false;
    }
    Form->SetStatus(QStringLiteral("Запуск: ") + program);
    ZelUi().Sleep(2000);
    StartProgram(program);
    return true;
}

void TZelOrvaUpdKernel::StartProgram(const QString &name)
{
    QString why;
    // The update is done either way; a program that did not start says why in the status line
    // for the user to read before the utility ends (after a signal nothing is said: the session
    // is ending).
    if (!ZelStartDetached(m_setup.ProgramDir + name, {}, m_setup.ProgramDir, &why) && !ZelQuitRequested()) {
        Form->SetStatus(rsexnotstarted.arg(name, why));
        ZelUi().Sleep(2000);
    }
    QCoreApplication::quit();
}

QString TZelOrvaUpdKernel::ReadRunFile()
{
    const QString file = m_setup.ProgramDir + kRunFile;
    if (!QFileInfo::exists(file))
        return {};
    QString text;
    try {
        text = QString::fromUtf8(readBounded(file, kMaxRunFileBytes));
    } catch (const std::exception &e) {
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
    }
    QCoreApplication::processEvents();
    ZelUi().Sleep(1000);
    QFile::remove(file);
    return text;
}

void TZelOrvaUpdKernel::WriteRunFile(const QString &text)
{
    const QString file = m_setup.ProgramDir + kRunFile;
    QFile::remove(file);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(text.toUtf8()) < 0 || !out.flush())
        throw TZelException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(file, out.errorString()));
}

void TZelOrvaUpdKernel::LoadLocalUpdateHook()
{
    ZelLoadLocalUpdateHook(m_setup.ProgramDir, m_source.get());
}

int ZelOrvaUpdRun(TZelOrvaUpdKernel &kernel, const std::function<void()> &releaseChannel)
{
    if (const std::optional<TZelReplaceFailure> &failure = kernel.Setup().ReplaceFailure) {
        // The replacer could not put the new copy in place. Handing over again would fail
        // again, without end: the user learns why, the new copy waits in "Updates" for the next
        // start (which tries once more), and the program asked for is started now. Nothing is
        // installed by this old copy, lest the work folder with the new copy be emptied.
        qWarning("The new copy of the utility was not put in place: %s", qUtf8Printable(failure->Detail));
        kernel.Form->SetStatus(QStringLiteral("Не удалось обновить утилиту: ") + ZelReplaceCauseText(*failure)
                               + u'!');
        ZelUi().Sleep(4000);
        return ZelQuitRequested() || kernel.RunProgram() ? 0 : 1;
    }
    int result = 1;
    try {
        result = kernel.Prepare();
    } catch (const std::exception &e) {
        // Nothing was installed; the user sees which step failed, and still gets a program.
        // The engine's own message is long and not for the user's eyes: it goes to stderr.
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        kernel.Form->SetStatus(kernel.PreparationStep() + QStringLiteral(" - ошибка!"));
        ZelUi().Sleep(2000);
    }
    if (ZelQuitRequested())
        return 0; // asked to end: neither a hand-over nor a program start
    if (result == 0) {
        // The new copy must be able to take the channel.
        releaseChannel();
        kernel.Form->SetStatus(QStringLiteral("Перезапуск..."));
        QCoreApplication::processEvents();
        ZelUi().Sleep(1500);
        if (ZelQuitRequested())
            return 0;
        bool restarted = false;
        try {
            restarted = kernel.RestartSelf();
        } catch (const std::exception &e) {
            qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
        }
        if (restarted || ZelQuitRequested())
            return 0;
        // The user still gets a program; the new copy waits for the next run.
        kernel.Form->SetStatus(QStringLiteral("Перезапуск - ошибка!"));
        ZelUi().Sleep(2000);
    }
    return kernel.RunProgram() ? 0 : 1;
}

int UpdaterMain()
{
    if (!CheckSingleInstance(kChannel))
        return 0; // the running copy has been told; this one ends silently
    bool released = false;
    int status = 0;
    try {
        auto kernel = std::make_unique<TZelOrvaUpdKernel>(qApp);
        UpdaterKernel = kernel.get();
        status = ZelOrvaUpdRun(*kernel, [&released] {
            ReleaseSingleInstance();
            released = true;
        });
    } catch (const std::exception &e) {
        qWarning("%s", qUtf8Printable(ZelExceptionMessage(e)));
    }
    UpdaterKernel = nullptr;
    if (!released)
        ReleaseSingleInstance();
    return status;
}
