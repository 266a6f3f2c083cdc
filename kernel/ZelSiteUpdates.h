#pragma once
// The update description file (one archive per line, in the order they are applied) and the
// start-up check that compares it with what this installation applied last.
#include "foundation/ZelUpdateArchive.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;
class TZelSiteUpdateFile;

class TZelSiteUpdateFileItem
{
public:
    // Registers itself in the owner's items; leaves them when destroyed.
    explicit TZelSiteUpdateFileItem(TZelSiteUpdateFile *owner);
    ~TZelSiteUpdateFileItem();
    TZelSiteUpdateFileItem(const TZelSiteUpdateFileItem &) = delete;
    TZelSiteUpdateFileItem &operator=(const TZelSiteUpdateFileItem &) = delete;

    void Parse(const QString &line);
    // Fetches the archive (BasePath of the owner + FileName), verifies it with the owner's
    // PublicKey and unpacks it into the folder. A download goes to a temporary file of ours.
    // waitingImage: the program image's name in the folder, recorded when the archive brings it.
    void Download(const QString &targetFolder, const QString &waitingImage = {});

    QString Code;
    bool Corp = false;
    QString FileName;
    TZelSiteUpdateFile *Owner = nullptr;
    bool Src = false;
};

class TZelSiteUpdateFile : public QObject
{
    Q_OBJECT
public:
    explicit TZelSiteUpdateFile(QObject *owner = nullptr);
    ~TZelSiteUpdateFile() override;

    // An address beginning with "HTTP" (any case) is fetched, else an existing file is read;
    // otherwise the file is empty. Raises when a fetch or read fails.
    void Load(const QString &address);
    // Empty lines make no item.
    void LoadFromText(const QString &text);
    TZelSiteUpdateFileItem *AddLine(const QString &line);
    void Clear();
    int Count() const { return int(m_items.size()); }
    // Null when out of range.
    TZelSiteUpdateFileItem *Items(int index) const;
    // Compared in upper case; -1 for an empty name or none.
    int IndexOfFile(const QString &name) const;
    // Items after the index whose code is one of the codes (letter case ignored).
    int CountApplicable(int index, const QStringList &codes) const;

    QString FileName;
    QString BasePath;
    // The key the archives must be signed with (32 bytes); the built-in release key by default.
    QByteArray PublicKey;
    // A downloaded archive larger than this is refused as it arrives.
    qint64 MaxArchiveBytes;

private:
    friend class TZelSiteUpdateFileItem;
    QList<TZelSiteUpdateFileItem *> m_items;
};

// A description file larger than this is no description of ours.
inline constexpr qint64 ZelMaxDescriptionBytes = 1024 * 1024;
// The default bound of a downloaded archive ("Updates"/"MaxArchiveSize", in MiB).
inline constexpr qint64 ZelDefaultMaxArchiveBytes = ZelDefaultMaxUpdateArchiveBytes;

struct TZelHttpLimits
{
    qint64 MaxBytes = -1; // the body's bound; -1: none
    // A transfer makes progress when at least MinBytesPerStall arrive in every StallTimeoutMs;
    // one that does not is ended.
    int StallTimeoutMs = 60000;
    qint64 MinBytesPerStall = 1024;
    int TotalTimeoutMs = -1; // the whole transfer; -1: none
};

// The bound of a downloaded archive from the setting "Updates"/"MaxArchiveSize" (MiB); a value of
// 0 or less gives the default.
qint64 ZelMaxArchiveBytesOf(qint64 mebibytes);
// The whole time an archive download may take, and the least it must bring in every stall
// window (about 1 KiB a second): a server that dribbles a few bytes at a time must not hold the
// program for long.
inline constexpr int ZelArchiveDownloadTimeoutMs = 20 * 60 * 1000;
inline constexpr qint64 ZelArchiveMinBytesPerStall = 64 * 1024;
// What an archive download may take: the bound, the stall limit and the whole time.
TZelHttpLimits ZelArchiveHttpLimits(qint64 maxBytes);

// HTTP GET of the address into the sink, streamed as it arrives; raises on a network error, an
// error status, a body over the bound, a transfer without progress or one over its time.
void ZelHttpGet(const QString &address, QIODevice &sink);
void ZelHttpGet(const QString &address, QIODevice &sink, const TZelHttpLimits &limits);
// The same into a file (created or replaced); a failed download leaves no file.
void ZelHttpDownload(const QString &address, const QString &fileName, const TZelHttpLimits &limits);

// Whether the site check runs: the last refusal ("Updates"/"Date", a date-time number) is
// unset or more than three hours before now.
bool ZelIsUpdateCheckDue(double lastRefusal, double now);

// What the site check needs of the kernel; the kernel's virtual operations keep their names.
class TZelSiteUpdateHost
{
public:
    virtual ~TZelSiteUpdateHost() = default;

    virtual QString GetLastUpdateName() = 0;
    virtual bool CanInstallUpdates() = 0;
    virtual void GetUpdateProductCodes(QStringList &codes) = 0;
    virtual void AddUpdateName(const QString &name) = 0;

    virtual QString SiteUpdates() = 0;
    virtual QString SiteUpdateExe() = 0;
    virtual QString AppID() = 0;
    virtual QString Caption() = 0;
    // The folder of the running program and its full file name.
    virtual QString ProgramDir() = 0;
    virtual QString ProgramFile() = 0;
    // The command-line lookup (prefix match, either case) of the kernel.
    virtual bool HasOption(const QString &option) = 0;
    virtual QByteArray UpdatePublicKey() = 0;
    // "Updates"/"Date" of the settings.
    virtual double UpdateRefusalDate() = 0;
    virtual void SetUpdateRefusalDate(double value) = 0;
    virtual void ShowBalloon(const QString &text) = 0;
    virtual void SetStatus(const QString &text) = 0;
    // The bound of a downloaded archive.
    virtual qint64 MaxArchiveBytes() { return ZelDefaultMaxArchiveBytes; }
};

// Start result: 1 continue, 2 restart through the replacer (a new image arrived), 3 hand over
// to the update utility. Errors are shown in a box and leave the result reached so far.
int ZelCheckSiteUpdates(TZelSiteUpdateHost &host);
