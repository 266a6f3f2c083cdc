#include "foundation/ZelReplacer.h"

#include "foundation/ZelException.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelSignals.h"
#include "foundation/ZelUpdateArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString programDir() { return QCoreApplication::applicationDirPath(); }

// The resource is matched regardless of letter case, as its name always was.
QString findReplacerResource()
{
    const QString name = QStringLiteral("exeswap");
    for (const QString &entry : QDir(QStringLiteral(":/")).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/") + entry;
    return {};
}

} // namespace

QString ZelReplacerFileName() { return QStringLiteral("exeswap") + QLatin1String(ZelExeSuffix); }

QString GetPendingExeName(const QString &program)
{
    return (program.isEmpty() ? QCoreApplication::applicationFilePath() : program) + u'_';
}

bool ZelIsWaitingImage(const QString &image, const QString &program)
{
    const QFileInfo info(image);
    if (!info.isFile() || info.isSymLink())
        return false;
    QFile a(image);
    QFile b(program);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return true;
    while (!a.atEnd())
        if (a.read(1 << 16) != b.read(1 << 16))
            return true;
    return false;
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
    const QString image = newImage.isEmpty() ? GetPendingExeName() : newImage;
    const QString program = target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
    const QString exeswap = replacer.isEmpty() ? QDir(programDir()).filePath(ZelReplacerFileName()) : replacer;
    if (!QFileInfo(exeswap).isFile() || !QFileInfo(image).isFile())
        return false;
    const QStringList arguments = {QStringLiteral("-i") + program, QStringLiteral("-s") + image};
    if (!ZelStartDetached(exeswap, arguments, QFileInfo(exeswap).absolutePath()))
        return false;
    QCoreApplication::quit();
    return true;
}
