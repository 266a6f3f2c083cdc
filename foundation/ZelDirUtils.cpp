/*
 * Deletes folder trees and reads size-limited files, reporting failure by a bool. Both deletion
 * functions share one recursive helper that works depth first, since a folder can be removed only
 * once it is empty. Links are tested before folders, so recursion enters real folders only.
 */
#include "foundation/ZelDirUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool isLink(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

bool deleteTree(const QString &folder)
{
    const QFileInfo self(folder);
    // Tested before exists(), which follows the link and would report a dangling one as already
    // gone.
    if (isLink(self))
        return QFile::remove(folder);
    if (!self.exists())
        return true;
    QDir dir(folder);
    // Hidden and system entries must be listed too: one left behind would make the final rmdir
    // fail.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const bool ok = (entry.isDir() && !isLink(entry)) ? deleteTree(path) : QFile::remove(path);
        if (!ok)
            return false;
    }
    return QDir().rmdir(folder);
}
}

bool DeleteDirectory(const QString &folder)
{
    try {
        return deleteTree(folder);
    } catch (...) {
        return false;
    }
}

bool ClearDirectory(const QString &folder)
{
    try {
        // A trailing separator would make the link test look through a link.
        const QFileInfo self(QDir::cleanPath(folder));
        // A folder name that is itself a link is not cleared: the result is False while its target
        // exists.
        if (!self.exists() || isLink(self))
            return !self.exists();
        const QFileInfoList entries =
            QDir(self.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.absoluteFilePath();
            const bool ok = (entry.isDir() && !isLink(entry)) ? deleteTree(path) : QFile::remove(path);
            if (!ok)
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool ZelReadRegularFile(const QString &fileName, qint64 maxBytes, QByteArray &data)
{
    data.clear();
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > maxBytes)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size may have grown since it was looked at: read one byte past the cap to see it.
    data = file.read(maxBytes + 1);
    // A read that fails midway may still return some bytes, so they are dropped too.
    if (data.size() > maxBytes || file.error() != QFileDevice::NoError) {
        data.clear();
        return false;
    }
    return true;
}
