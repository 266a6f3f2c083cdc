#pragma once
// Small zip archives for tests.
#include <QByteArray>
#include <QList>
#include <QString>

struct TZelTestZipEntry
{
    QByteArray name;
    QByteArray data;
};

// Writes (or replaces) a zip holding the entries; fails the test when libzip does.
void ZelWriteTestZip(const QString &path, const QList<TZelTestZipEntry> &entries);
