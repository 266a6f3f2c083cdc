#pragma once
// Edits of archive bytes that no writer would make: sizes that lie, data that does not inflate.
#include <QByteArray>
#include <QtEndian>

// Sets the uncompressed size that the local and the central header of entry name claim.
inline void ClaimEntrySize(QByteArray &zip, const QByteArray &name, quint32 size)
{
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, name.size()) == name)
            qToLittleEndian(size, zip.data() + at + 22);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, name.size()) == name)
            qToLittleEndian(size, zip.data() + at + 24);
}

// Overwrites the first bytes of the compressed data of entry name, so that it no longer inflates.
inline void DamageEntryData(QByteArray &zip, const QByteArray &name)
{
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        if (zip.mid(at + 30, name.size()) != name)
            continue;
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 26);
        const quint16 extraLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        const qsizetype data = at + 30 + nameLength + extraLength;
        for (qsizetype i = 0; i < 8; ++i)
            zip[data + i] = char(0xFF);
    }
}
