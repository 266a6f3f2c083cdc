/*
 * Carries a program update from a recorded image to the swap made by a helper process. An update
 * records the image's hash and size, and the checks later compare the file on disk with that
 * record before it is used. These checks are not read-only: an image that fails is deleted along
 * with its record, so even asking whether one is waiting can change the folder. The helper has to
 * be unpacked before it is started, since starting it returns false when its file is missing.
 */
#include "foundation/ZelReplacer.h"

#include "foundation/ZelDirUtils.h"
#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUpdateArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString programDir() { return QCoreApplication::applicationDirPath(); }

// The resource is matched regardless of letter case, as its name always was.
QString findReplacerResource()
{
    const QString name = QStringLiteral("exeswap");
    // Looks at the resource root without descending, and returns the entry's own spelling because
    // resource paths are case-sensitive: "EXESWAP" gives ":/EXESWAP".
    for (const QString &entry : QDir(QStringLiteral(":/")).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/") + entry;
    return {};
}

} // namespace

QString ZelReplacerFileName() { return QStringLiteral("exeswap") + QLatin1String(ZelExeSuffix); }

QString GetPendingExeName(const QString &program)
{
    // The mark goes after the extension, so "app.exe" gives "app.exe_", and its record is
    // "app.exe_.sha256".
    return (program.isEmpty() ? QCoreApplication::applicationFilePath() : program) + u'_';
}

QString ZelWaitingImageRecordName(const QString &image) { return image + QStringLiteral(".sha256"); }

void ZelRecordWaitingImage(const QString &image, qint64 size, const QByteArray &sha256)
{
    // imageFault parses exactly this form: 64 lowercase hex digits, one space, the decimal size, a
    // newline. Change both together.
    ZelWriteFileSafely(ZelWaitingImageRecordName(image), sha256.toHex() + ' ' + QByteArray::number(size) + '\n');
}

namespace {

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileHash(const QString &fileName)
{
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// Why the image is not the one its update recorded; empty when it is.
QString imageFault(const QString &image)
{
    // isFile() follows links, so the link test has to be separate.
    const QFileInfo info(image);
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("это не обычный файл");
    const QString recordName = ZelWaitingImageRecordName(image);
    if (!QFileInfo::exists(recordName))
        return QStringLiteral("обновление не оставило записи о нём");
    QByteArray record;
    // The longest valid record is 64 + 1 + 18 + 1 = 84 bytes.
    constexpr qint64 kMaxRecordBytes = 256;
    if (!ZelReadRegularFile(recordName, kMaxRecordBytes, record))
        return QStringLiteral("запись о нём не читается");
    // Eighteen digits at most keep the size within qint64, so toLongLong cannot overflow.
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64}) ([0-9]{1,18})\n$"));
    const auto m = line.match(QString::fromLatin1(record));
    if (!m.hasMatch())
        return QStringLiteral("запись о нём повреждена");
    const qint64 size = m.captured(2).toLongLong();
    // The cheap size test comes first and spares hashing a cut file.
    if (info.size() != size)
        return QStringLiteral("в нём %1 байт, а обновление записало %2").arg(info.size()).arg(size);
    // An unreadable image hashes to an empty array, which never equals the 32 recorded bytes, so
    // it counts as a fault.
    if (fileHash(image) != QByteArray::fromHex(m.captured(1).toLatin1()))
        return QStringLiteral("его содержимое не то, что записало обновление");
    return {};
}

} // namespace

bool ZelIsWholeImage(const QString &image)
{
    const QFileInfo info(image);
    // exists() is false for a dangling link; the second test sends such a link on to be removed.
    if (!info.exists() && !info.isSymLink())
        return false;
    const QString fault = imageFault(image);
    if (fault.isEmpty())
        return true;
    // Installed, it would leave a program that starts nothing or the wrong one: it goes, and the
    // program starts as it is. A folder in its place is left alone.
    const bool removed = !info.isDir() || info.isSymLink() ? QFile::remove(image) : false;
    QFile::remove(ZelWaitingImageRecordName(image));
    qWarning("%s", qUtf8Printable(QStringLiteral("Новый образ программы \"%1\" не установлен%2: %3")
                                      .arg(image, removed ? QStringLiteral(" и удалён") : QString(), fault)));
    return false;
}

bool ZelIsWaitingImage(const QString &image, const QString &program)
{
    if (!ZelIsWholeImage(image))
        return false;
    const QFileInfo a(image);
    const QFileInfo b(program);
    // Different sizes settle the answer without reading either file.
    return a.size() != b.size() || fileHash(image) != fileHash(program);
}

void ExtractReplacer(const QString &folder, const QString &resource)
{
    const QDir dir(folder.isEmpty() ? programDir() : folder);
    if (QFileInfo::exists(dir.filePath(ZelReplacerFileName())))
        return;
    const QString source = resource.isEmpty() ? findReplacerResource() : resource;
    QFile in(source);
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Ресурс \"EXESWAP\" не найден!"));
    const QString archive = dir.filePath(QStringLiteral("exeswap.zip"));
    QFile out(archive);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(in.readAll()) < 0 || !out.flush())
        throw TZelException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(archive, out.errorString()));
    // Closed before unpacking, so that the archive is complete on disk and no longer held open
    // here.
    out.close();
    try {
        ZelUnzipAll(archive, dir.path());
    } catch (...) {
        QFile::remove(archive);
        throw;
    }
    QFile::remove(archive);
}

bool RunReplacer(const QString &newImage, const QString &target, const QString &replacer)
{
    // The default image belongs to the running program, not to target; a caller naming another
    // target should pass its image too.
    const QString image = newImage.isEmpty() ? GetPendingExeName() : newImage;
    const QString program = target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
    const QString exeswap = replacer.isEmpty() ? QDir(programDir()).filePath(ZelReplacerFileName()) : replacer;
    // The helper is tested first, so when it is missing the image is neither checked nor removed.
    if (!QFileInfo(exeswap).isFile() || !ZelIsWholeImage(image))
        return false;
    // Option and path form one argument, so spaces in a path need no quoting.
    const QStringList arguments = {QStringLiteral("-i") + program, QStringLiteral("-s") + image};
    if (!ZelStartDetached(exeswap, arguments, QFileInfo(exeswap).absolutePath()))
        return false;
    // Has no effect unless an event loop is running; control still returns to the caller.
    QCoreApplication::quit();
    return true;
}
