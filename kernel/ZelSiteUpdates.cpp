/*
 * Reads a list of update archives from a web address or a local file, then fetches and unpacks the
 * ones listed after the last installed. ZelCheckSiteUpdates drives this: it loads the list into a
 * TZelSiteUpdateFile, looks up the last installed name and calls Download on the later items in
 * list order. The list object owns its items, which enter themselves in it and read its BasePath,
 * PublicKey and MaxArchiveBytes while downloading, so these must be set first. Web transfers go
 * through ZelHttpGet, which waits in a local event loop, enforces the size and time limits and
 * raises on failure.
 */
#include "kernel/ZelSiteUpdates.h"

#include "foundation/ZelDateTime.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelReplacer.h"
#include "foundation/ZelResStrings.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUiServices.h"
#include "foundation/ZelUpdateArchive.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The four letters match in either case and cover https as well.
bool isHttp(const QString &address) { return address.left(4).toUpper() == QLatin1String("HTTP"); }

// The archive name comes from the network: it may name a file beside the description, nothing else.
void checkArchiveName(const QString &name)
{
    // The name is appended to BasePath, so "../x.zip" would otherwise reach outside the
    // description's folder. Both slashes are refused on every platform.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".")
        || name == QLatin1String("..") || name.contains(QChar(0)))
        throw TZelException(QStringLiteral("Недопустимое имя файла обновления \"%1\"!").arg(name));
}

} // namespace

// Items join the list in order of construction, which is the order of the lines; the index
// arithmetic in CountApplicable and ZelCheckSiteUpdates depends on that.
TZelSiteUpdateFileItem::TZelSiteUpdateFileItem(TZelSiteUpdateFile *owner) : Owner(owner)
{
    if (Owner)
        Owner->m_items.append(this);
}

TZelSiteUpdateFileItem::~TZelSiteUpdateFileItem()
{
    // Runs only for an item deleted on its own: Clear resets Owner before it deletes.
    if (Owner)
        Owner->m_items.removeOne(this);
}

// Splits a line into a file name and its options, resetting the earlier values first. "a.zip -aORD
// -c" gives FileName "a.zip", Code "ORD", Corp true and Src false. Unknown options are ignored,
// and a repeated -a overwrites the earlier Code.
void TZelSiteUpdateFileItem::Parse(const QString &line)
{
    Code.clear();
    Corp = false;
    Src = false;
    // Blanks before the name are no part of it. One pass over the line, however many options.
    qsizetype at = 0;
    while (at < line.size() && line.at(at) == u' ')
        ++at;
    const qsizetype blank = line.indexOf(u' ', at);
    FileName = blank < 0 ? line.mid(at) : line.mid(at, blank - at);
    if (blank < 0)
        return;
    // The next search starts where the last option ended, so a dash inside an option belongs to
    // it: "-aX-c" is the code "X-c" and does not set Corp.
    for (qsizetype dash = line.indexOf(u'-', blank); dash >= 0; dash = line.indexOf(u'-', at)) {
        const qsizetype end = line.indexOf(u' ', dash);
        at = end < 0 ? line.size() : end;
        const QStringView option = QStringView(line).mid(dash, at - dash);
        if (option.startsWith(QLatin1String("-a"), Qt::CaseInsensitive))
            Code = option.mid(2).toString();
        else if (option.startsWith(QLatin1String("-c"), Qt::CaseInsensitive))
            Corp = true;
        else if (option.startsWith(QLatin1String("-s"), Qt::CaseInsensitive))
            Src = true;
    }
}

// Returns quietly when the target folder cannot be made or a local source is no file, so a normal
// return does not prove that something was unpacked. A bad name, a failed transfer or a temporary
// file that cannot be written raises.
void TZelSiteUpdateFileItem::Download(const QString &targetFolder, const QString &waitingImage)
{
    QDir().mkpath(targetFolder);
    if (!QFileInfo(targetFolder).isDir())
        return;
    checkArchiveName(FileName);
    const QString source = (Owner ? Owner->BasePath : QString()) + FileName;
    // An item without an owner, or whose owner has an empty key, uses the same default key the
    // list's constructor sets.
    const QByteArray key = Owner && !Owner->PublicKey.isEmpty() ? Owner->PublicKey : ZelUpdatePublicKey({});
    const qint64 maxBytes = Owner ? Owner->MaxArchiveBytes : ZelDefaultMaxArchiveBytes;
    if (isHttp(source)) {
        // Removed when it goes out of scope, also when unpacking fails.
        QTemporaryFile download(QDir::temp().filePath(QStringLiteral("zelupd-XXXXXX.zip")));
        if (!download.open())
            throw TZelException(
                QStringLiteral("Не удалось создать временный файл: %1").arg(download.errorString()));
        ZelHttpGet(source, download, ZelArchiveHttpLimits(maxBytes));
        // Unpacking opens the file by name, so buffered bytes must be on disk first; a write error
        // held back until now also shows here.
        if (!download.flush())
            throw TZelException(
                QStringLiteral("Не удалось записать временный файл: %1").arg(download.errorString()));
        // The temporary file has a random name, so the item's own FileName is passed along with
        // it.
        ZelUnpackUpdateArchive(download.fileName(), targetFolder, key, FileName, maxBytes, waitingImage);
    } else if (QFileInfo(source).isFile()) {
        ZelUnpackUpdateArchive(source, targetFolder, key, FileName, maxBytes, waitingImage);
    }
}

TZelSiteUpdateFile::TZelSiteUpdateFile(QObject *owner)
    : QObject(owner), PublicKey(ZelUpdatePublicKey({})), MaxArchiveBytes(ZelDefaultMaxArchiveBytes)
{
}

TZelSiteUpdateFile::~TZelSiteUpdateFile() { Clear(); }

// Replaces the list with the one at the address. An address that is neither a web address nor an
// existing file gives an empty list and no error; a failed read or transfer raises before the old
// items are cleared.
void TZelSiteUpdateFile::Load(const QString &address)
{
    QByteArray bytes;
    if (isHttp(address)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TZelHttpLimits limits;
        limits.MaxBytes = ZelMaxDescriptionBytes;
        limits.TotalTimeoutMs = 5 * 60 * 1000;
        ZelHttpGet(address, buffer, limits);
    } else if (QFileInfo(address).isFile()) {
        QFile file(address);
        if (!file.open(QIODevice::ReadOnly))
            throw TZelException(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(address, file.errorString()));
        // One byte more than allowed is requested, so a file exactly at the limit passes and a
        // longer one is noticed without reading all of it.
        bytes = file.read(ZelMaxDescriptionBytes + 1);
        if (bytes.size() > ZelMaxDescriptionBytes)
            throw TZelException(QStringLiteral("Файл \"%1\" слишком велик!").arg(address));
    }
    LoadFromText(QStringDecoder(QStringDecoder::Utf8)(bytes));
    // Set after LoadFromText, whose Clear blanks both fields. For "upd/list.txt" the slash is at
    // 3, so split is 4, BasePath "upd/" and FileName "list.txt"; with no slash, split is 0 and
    // BasePath stays empty.
    const qsizetype split = std::max(address.lastIndexOf(u'/'), address.lastIndexOf(u'\\')) + 1;
    BasePath = address.left(split);
    FileName = address.mid(split);
}

void TZelSiteUpdateFile::LoadFromText(const QString &text)
{
    Clear();
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Blank lines make no items, so the last entry is at Count() - 1 even when the text ends with
    // a line break.
    for (const QString &line : text.split(lineBreak))
        if (!line.trimmed().isEmpty())
            AddLine(line);
}

// The constructor has already put the item in the list, which owns it; the returned pointer is
// valid until Clear or the next load.
TZelSiteUpdateFileItem *TZelSiteUpdateFile::AddLine(const QString &line)
{
    auto *item = new TZelSiteUpdateFileItem(this);
    item->Parse(line);
    return item;
}

void TZelSiteUpdateFile::Clear()
{
    // Detached first, so that no item searches the list as it goes.
    const QList<TZelSiteUpdateFileItem *> items = std::exchange(m_items, {});
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        (*it)->Owner = nullptr;
        delete *it;
    }
    BasePath.clear();
    FileName.clear();
}

TZelSiteUpdateFileItem *TZelSiteUpdateFile::Items(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Compares without regard to case, and the first of equal names wins. An empty or unknown name
// gives -1, which callers turn into a start at index 0, so every entry counts as new.
int TZelSiteUpdateFile::IndexOfFile(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    const QString upper = name.toUpper();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->FileName.toUpper() == upper)
            return i;
    return -1;
}

// Counts the items after index whose whole Code is among codes, in any case. With four items and
// index 1 it looks at 2 and 3; with index -1 it looks at all of them.
int TZelSiteUpdateFile::CountApplicable(int index, const QStringList &codes) const
{
    int count = 0;
    for (int i = std::max(index + 1, 0); i < m_items.size(); ++i)
        if (codes.contains(m_items.at(i)->Code, Qt::CaseInsensitive))
            ++count;
    return count;
}

// Converts to bytes: 3 gives 3145728, and zero or less gives the default. Anything above
// 8796093022207 would overflow the multiplication, so it becomes the largest qint64 instead.
qint64 ZelMaxArchiveBytesOf(qint64 mebibytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (mebibytes <= 0)
        return ZelDefaultMaxArchiveBytes;
    return mebibytes > std::numeric_limits<qint64>::max() / mib ? std::numeric_limits<qint64>::max() : mebibytes * mib;
}

// StallTimeoutMs is not set here and keeps its default.
TZelHttpLimits ZelArchiveHttpLimits(qint64 maxBytes)
{
    TZelHttpLimits limits;
    limits.MaxBytes = maxBytes;
    limits.MinBytesPerStall = ZelArchiveMinBytesPerStall;
    limits.TotalTimeoutMs = ZelArchiveDownloadTimeoutMs;
    return limits;
}

void ZelHttpGet(const QString &address, QIODevice &sink)
{
    ZelHttpGet(address, sink, TZelHttpLimits{});
}

// Blocks the caller, yet other events of the thread are still handled while the loop runs. The
// body goes to the sink piece by piece, so after an exception the sink may hold part of it and the
// caller must discard that.
void ZelHttpGet(const QString &address, QIODevice &sink, const TZelHttpLimits &limits)
{
    QNetworkAccessManager manager;
    manager.setTransferTimeout(limits.StallTimeoutMs); // nothing at all for that long
    QNetworkRequest request{QUrl(address)};
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared after the manager, so the reply is destroyed before it; the manager would otherwise
    // delete its child a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // What is not read yet waits in the reply: bound it, so the body never gathers in memory.
    reply->setReadBufferSize(256 * 1024);
    QEventLoop loop;
    QString failure;
    qint64 total = 0;
    qint64 inWindow = 0;
    // Keeps the first reason only, since aborting can lead to further errors. The abort also makes
    // the reply finish, which ends the loop.
    const auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    const auto tooLarge = [&] { fail(QStringLiteral("Файл \"%1\" слишком велик!").arg(address)); };
    const auto drain = [&] {
        // Stops as soon as a failure is set. A negative MaxBytes means no limit; otherwise the
        // bytes are counted here, because the announced length may be missing.
        while (failure.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            total += chunk.size();
            inWindow += chunk.size();
            if (limits.MaxBytes >= 0 && total > limits.MaxBytes)
                return tooLarge();
            if (sink.write(chunk) != chunk.size())
                return fail(QStringLiteral("Не удалось сохранить \"%1\": %2").arg(address, sink.errorString()));
        }
    };
    // Refuses an oversized file by its announced length, before its body is stored.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (limits.MaxBytes >= 0 && length.isValid() && length.toLongLong() > limits.MaxBytes)
            tooLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stall;
    // A thin trickle of bytes keeps resetting the manager's transfer timeout, so each window must
    // also bring a minimum. With MinBytesPerStall at 1000, a window of 999 bytes fails, while 1000
    // passes and counting starts again from zero.
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        if (inWindow < limits.MinBytesPerStall)
            fail(QStringLiteral("Не удалось загрузить \"%1\": передача остановилась").arg(address));
        inWindow = 0;
    });
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop,
                     [&] { fail(QStringLiteral("Не удалось загрузить \"%1\": время истекло").arg(address)); });
    // A reply that has already finished will not signal again, and the loop would wait forever.
    if (!reply->isFinished()) {
        if (limits.StallTimeoutMs > 0)
            stall.start(limits.StallTimeoutMs);
        if (limits.TotalTimeoutMs > 0)
            whole.start(limits.TotalTimeoutMs);
        loop.exec();
    }
    // The loop also ends when the program is asked to end: what came so far is no file.
    if (!reply->isFinished())
        fail(QStringLiteral("Не удалось загрузить \"%1\": загрузка прервана").arg(address));
    // Takes the bytes still waiting in the reply when the loop ended; after a failure it does
    // nothing.
    drain();
    // Comes before the reply's own error, because an aborted reply reports only that it was
    // cancelled.
    if (!failure.isEmpty())
        throw TZelException(failure);
    // An error page is no description file and no archive.
    if (reply->error() != QNetworkReply::NoError)
        throw TZelException(QStringLiteral("Не удалось загрузить \"%1\": %2").arg(address, reply->errorString()));
}

namespace {
// The download's sink: the bytes go to a checked writer; its failure is kept for the caller.
class TFileSink : public QIODevice
{
public:
    // The device must be open before QIODevice accepts a write. The writer is only borrowed and
    // has to outlive the sink.
    explicit TFileSink(TZelFileWriter &writer) : m_writer(writer) { open(QIODevice::WriteOnly); }
    QString Failure;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // This can run inside a signal handler, and an exception must not pass through Qt's event
        // loop. The -1 makes the write come up short, so the transfer ends through fail.
        try {
            m_writer.Write(data, size);
            return size;
        } catch (const TZelException &e) {
            Failure = e.Message();
            setErrorString(Failure);
            return -1;
        }
    }

private:
    TZelFileWriter &m_writer;
};
} // namespace

void ZelHttpDownload(const QString &address, const QString &fileName, const TZelHttpLimits &limits)
{
    TZelFileWriter writer(fileName);
    writer.Open();
    TFileSink sink(writer);
    try {
        ZelHttpGet(address, sink, limits); // a failure drops the unfinished file
    } catch (const TZelException &) {
        // The writer's own message is raised in place of the one ZelHttpGet wrapped around it.
        if (!sink.Failure.isEmpty())
            throw TZelException(sink.Failure);
        throw;
    }
    // Reached only when the whole body has arrived and been written.
    writer.Commit();
}

// A last refusal whose whole part is 0 counts as none, so the check is due at once. The limit
// itself is not enough: after a refusal at 100.0, 100.125 is too early and 100.25 is due.
bool ZelIsUpdateCheckDue(double lastRefusal, double now)
{
    return std::trunc(lastRefusal) == 0 || now - lastRefusal > 0.125;
}

// Returns 2 when the pending program file exists after an archive was handled, 3 when the user
// agreed to the separate update utility, which is not started here, and 1 otherwise, also after an
// error has been shown.
int ZelCheckSiteUpdates(TZelSiteUpdateHost &host)
{
    int result = 1;
    const QString address = host.SiteUpdates();
    // Settled before any network traffic: no address, or a refusal too recent, ends the check.
    if (address.isEmpty() || !ZelIsUpdateCheckDue(host.UpdateRefusalDate(), ZelQDateTimeToDateTime(ZelUi().Now())))
        return result;
    const QString question = rsnewupdatesisaccepted + QStringLiteral("\r\n") + rsquinstall;
    try {
        TZelSiteUpdateFile file;
        QStringList codes;
        try {
            file.Load(address);
        } catch (const std::exception &) {
            file.Clear(); // an unreachable description file means no updates
        }
        if (file.Count() == 0)
            return result;
        const QString last = host.GetLastUpdateName();
        host.GetUpdateProductCodes(codes);
        const int index = file.IndexOfFile(last);
        // With five entries and the last installed at index 2, entries 3 and 4 are candidates; at
        // index 4 nothing is newer. An unknown name gives -1 and makes all five candidates.
        if (index == file.Count() - 1 || file.CountApplicable(index, codes) == 0)
            return result;
        if (host.CanInstallUpdates()) {
            // With this option the installation goes ahead without a balloon or a question.
            if (!host.HasOption(QStringLiteral("-r"))) {
                host.ShowBalloon(rsnewupdatesisaccepted);
                if (!ZelAskYesNo(nullptr, host.Caption(), question))
                    return result;
            }
            // Only an archive to check needs the key: a broken setting troubles nothing else.
            file.PublicKey = host.UpdatePublicKey();
            file.MaxArchiveBytes = host.MaxArchiveBytes();
            const QString appId = host.AppID();
            const QString pending = GetPendingExeName(host.ProgramFile());
            for (int i = index + 1; i < file.Count(); ++i) {
                TZelSiteUpdateFileItem *item = file.Items(i);
                host.SetStatus(item->FileName);
                // An item without a code suits every product; otherwise its code must occur
                // somewhere in appId, with the same case.
                if (!item->Code.isEmpty() && !appId.contains(item->Code))
                    continue;
                item->Download(host.ProgramDir(), QFileInfo(pending).fileName());
                // Reached only if Download did not raise, so a failed archive is not recorded,
                // while the names before it stay recorded.
                host.AddUpdateName(item->FileName);
                // Once the pending program file exists the loop ends, and later entries are
                // neither downloaded nor recorded in this run.
                if (QFileInfo::exists(pending)) {
                    result = 2;
                    break;
                }
            }
        } else {
            host.ShowBalloon(rsnewupdatesisaccepted);
            const QString utility = host.SiteUpdateExe();
            // The question is asked only if the utility is there to be run; without it the user
            // sees just the balloon and the result stays 1.
            if (!utility.isEmpty() && QFileInfo(QDir(host.ProgramDir()).filePath(utility)).isFile()) {
                const bool yes = ZelAskYesNo(nullptr, host.Caption(), question);
                // A box ended by a termination signal has no answer: nothing is recorded.
                if (ZelQuitRequested())
                    return result;
                // A "no" stores the current time, which holds back further checks until
                // ZelIsUpdateCheckDue allows one.
                if (yes)
                    result = 3;
                else
                    host.SetUpdateRefusalDate(ZelQDateTimeToDateTime(ZelUi().Now()));
            }
        }
    } catch (const std::exception &e) {
        // Errors from downloading, unpacking or the host end here as a message box and do not
        // reach the caller.
        ZelShowError(nullptr, host.Caption(), ZelExceptionMessage(e));
    }
    return result;
}
