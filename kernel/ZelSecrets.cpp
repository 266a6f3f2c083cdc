#include "kernel/ZelSecrets.h"

#include "foundation/ZelException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// A stored password form is far shorter; a longer file is not one.
constexpr qint64 kMaxDigestBytes = 256;
}

QString TZelSecrets::FileNameFor(const QString &settingsFileName)
{
    const QFileInfo info(settingsFileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".secrets"));
}

void TZelSecrets::Load()
{
    m_values.clear();
    QFile f(m_fileName);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot read %1: %2").arg(m_fileName, f.errorString()));
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        m_values.insert(QString::fromUtf8(line.left(eq).trimmed()),
                        QString::fromUtf8(QByteArray::fromBase64(line.mid(eq + 1).trimmed())));
    }
}

void TZelSecrets::Save() const
{
    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw TZelException(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw TZelException(QStringLiteral("Cannot write %1: %2").arg(m_fileName, f.errorString()));
    // Before any byte is written, so the values are never readable by others.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw TZelException(QStringLiteral("Cannot protect %1").arg(m_fileName));
    QByteArray text;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value().toUtf8().toBase64() + '\n';
    f.write(text);
    if (!f.commit())
        throw TZelException(QStringLiteral("Cannot write %1: %2").arg(m_fileName, f.errorString()));
}

QString TZelSecrets::DigestFileNameFor(const QString &secretsFileName)
{
    const QFileInfo info(secretsFileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".digest"));
}

QString TZelSecrets::ReadDigest(const QString &digestFileName)
{
    const QFileInfo info(digestFileName);
    if (!info.isFile() || info.size() > kMaxDigestBytes)
        return {};
    QFile f(digestFileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(kMaxDigestBytes).trimmed());
}

void TZelSecrets::RememberDigest(const QString &digestFileName, const QString &stored)
{
    if (stored.isEmpty() || ReadDigest(digestFileName) == stored
        || !QDir().mkpath(QFileInfo(digestFileName).absolutePath()))
        return;
    QSaveFile f(digestFileName);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    f.write(stored.toLatin1() + '\n');
    f.commit();
}
