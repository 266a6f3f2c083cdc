#pragma once
// The zip archive that carries a document: written whole from memory and read whole into
// memory, so that no entry name ever becomes a path on disk.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct TZelZipEntry
{
    QString Name;
    QByteArray Data;
};

// True when the bytes begin with the zip local-header signature 0x04034B50.
bool ZelIsZipData(const QByteArray &head);

// The archive's bytes: the entries in the given order, deflated, with a fixed time stamp so
// that equal documents give equal bytes (their MD5 is kept with every revision).
QByteArray ZelZipToBytes(const QList<TZelZipEntry> &entries);

// Writes the archive to fileName through a temporary file in the same folder, so that a
// failed save leaves the old file as it was. Raises TZelException when it cannot be written.
void ZelWriteZipFile(const QString &fileName, const QList<TZelZipEntry> &entries);

// An archive in memory whose entries are inflated one at a time, only when asked for. Only
// entries whose name is a bare file name count; directories, links, names with a folder part,
// "." and ".." are left out, and a repeated name is taken once (the first).
class TZelZipReader
{
public:
    // Far beyond any document, and refused beyond it: a small archive may claim gigabytes.
    static constexpr qint64 MaxEntrySize = qint64(512) << 20;
    // What all reads of one reader may inflate together: a document of 2,000 pages takes a
    // small part of it, and a small archive must not make a reader inflate one entry again and
    // again.
    static constexpr qint64 MaxTotalSize = qint64(1) << 30;

    // Raises TZelException when the bytes are no readable archive. The bytes must outlive
    // the reader. totalSize bounds the sum of what its reads inflate, an entry read twice
    // counted twice.
    explicit TZelZipReader(const QByteArray &bytes, qint64 totalSize = MaxTotalSize);
    ~TZelZipReader();
    TZelZipReader(const TZelZipReader &) = delete;
    TZelZipReader &operator=(const TZelZipReader &) = delete;

    // The names of the entries that count, in archive order.
    const QStringList &Names() const;
    bool Contains(const QString &name) const;
    // The inflated bytes of an entry; raises TZelException for a damaged entry or one that
    // inflates beyond maxSize or beyond what the reader's total has left, and for a name that
    // is not in Names.
    QByteArray Read(const QString &name, qint64 maxSize = MaxEntrySize) const;
    // What the reads so far inflated.
    qint64 Inflated() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// Every entry of an archive in memory that TZelZipReader counts, each inflated (within
// MaxEntrySize). Raises TZelException when the bytes are no readable archive.
QList<TZelZipEntry> ZelZipFromBytes(const QByteArray &bytes);

// A bare file name: not empty, no separator, no drive, no NUL, not "." or "..".
bool ZelIsBareFileName(const QString &name);
