#pragma once
// Files and small zip archives for tests.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct TZelTestZipEntry
{
    QByteArray name;
    QByteArray data;
};

// The file's bytes; empty when it cannot be read.
QByteArray ZelReadTestFile(const QString &path);
// Writes (or replaces) a file; fails the test when it cannot.
void ZelWriteTestFile(const QString &path, const QByteArray &bytes, bool executable = false);

// The message of the TZelException the work throws; empty when it throws none.
QString ZelCaughtMessage(const std::function<void()> &work);

// Writes (or replaces) a zip holding the entries; fails the test when libzip does.
void ZelWriteTestZip(const QString &path, const QList<TZelTestZipEntry> &entries);
