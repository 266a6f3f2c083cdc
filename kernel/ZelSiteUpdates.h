#pragma once
// The update description file (one archive per line, in the order they are applied) and the
// start-up check that compares it with what this installation applied last.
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
    void Download(const QString &targetFolder);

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

private:
    friend class TZelSiteUpdateFileItem;
    QList<TZelSiteUpdateFileItem *> m_items;
};

// HTTP GET of the address into the sink; raises on a network error or an error status.
void ZelHttpGet(const QString &address, QIODevice &sink);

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
};

// Start result: 1 continue, 2 restart through the replacer (a new image arrived), 3 hand over
// to the update utility. Errors are shown in a box and leave the result reached so far.
int ZelCheckSiteUpdates(TZelSiteUpdateHost &host);
