// exeswap: replaces a program's file by its new image and starts the program again.
//   exeswap -i<file to replace> -s<new file>
// The file to replace is first moved aside to "old_" + its name, so that it can be put back
// when the new file cannot be put in place.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

void pause()
{
    QCoreApplication::processEvents();
    QThread::msleep(1000);
}

QString folderOf(const QString &path)
{
    const qsizetype split = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    return path.left(split);
}

// 0 when replaced; otherwise the error that stopped it (the target is restarted regardless).
int replace(const QString &target, const QString &source)
{
    const QString old = folderOf(target) + QStringLiteral("old_") + QFileInfo(target).fileName();
    if (QFileInfo::exists(old) && !QFile::remove(old)) {
        std::fprintf(stderr, "Can't delete temp file %s\n", qUtf8Printable(old));
        return 1;
    }
    if (!QFile::rename(target, old)) {
        std::fprintf(stderr, "Can't rename %s\n", qUtf8Printable(target));
        return 1;
    }
    bool placed = false;
    if (folderOf(source) != folderOf(target)) {
        placed = QFile::copy(source, target);
        QFile::remove(source);
    } else {
        placed = QFile::rename(source, target);
    }
    pause(); // gives the caller time to end
    if (!placed) {
        QFile::rename(old, target);
        return 0;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!QFileInfo::exists(old) || QFile::remove(old))
            break;
        pause();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString target;
    QString source;
    for (const QString &argument : app.arguments()) {
        const QString lower = argument.toLower();
        if (lower.startsWith(QLatin1String("-i")))
            target = argument.mid(2);
        else if (lower.startsWith(QLatin1String("-s")))
            source = argument.mid(2);
    }
    if (target.isEmpty() || source.isEmpty() || !QFileInfo::exists(target) || !QFileInfo::exists(source))
        return 0;
    const int result = replace(target, source);
    if (QFileInfo::exists(target))
        QProcess::startDetached(target, {}, QFileInfo(target).absolutePath());
    return result;
}
