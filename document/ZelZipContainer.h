#pragma once
// The zip archive that carries a document: written whole from memory and read whole into
// memory, so that no entry name ever becomes a path on disk.
#include <QByteArray>
#include <QList>
#include <QString>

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

// Every entry of an archive in memory whose name is a bare file name; directories, links,
// names with a folder part, "." and ".." are left out, and a repeated name is taken once
// (the first). Raises TZelException when the bytes are no readable archive.
QList<TZelZipEntry> ZelZipFromBytes(const QByteArray &bytes);

// A bare file name: not empty, no separator, no drive, no NUL, not "." or "..".
bool ZelIsBareFileName(const QString &name);
