/*
 * Moves bytes between a test and the disk, packs them into zip archives, and turns a thrown
 * TZelException into its text. The writers check with gtest's fatal assertions, which return from
 * the helper alone, so the calling test runs on unless it looks for the failure itself.
 */
#include "support/ZelTestFiles.h"

#include "foundation/ZelException.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

QByteArray ZelReadTestFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ZelCaughtMessage(const std::function<void()> &work)
{
    // An exception of another type passes through to the caller.
    try {
        work();
    } catch (const TZelException &e) {
        return e.Message();
    }
    return QString();
}

void ZelWriteTestFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

void ZelWriteTestZip(const QString &path, const QList<TZelTestZipEntry> &entries)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << path.toStdString();
    for (const TZelTestZipEntry &e : entries) {
        // libzip reads the buffer at zip_close, so it gets a copy it frees itself.
        void *copy = malloc(size_t(e.data.size()) + 1);
        // The spare byte allocated above keeps an empty entry from asking malloc for zero bytes,
        // which may give null.
        memcpy(copy, e.data.constData(), size_t(e.data.size()));
        zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(e.data.size()), 1);
        // A name given twice replaces its earlier entry, so the last data wins.
        ASSERT_GE(zip_file_add(zip, e.name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}
