/*
 * Keeps a small set of named values in a text file beside the settings file, and a one-line digest
 * in another file beside that. Load fills the map from disk and Save writes the whole map back, so
 * a setter changes nothing on disk until Save runs. A name the class has no accessor for stays in
 * the map and survives a Load followed by a Save. Trouble with the secrets file raises, while the
 * digest functions are static, touch no object and carry on without a digest when reading or
 * writing fails.
 */
#include "kernel/ZelSecrets.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A stored password form is far shorter; a longer file is not one.
constexpr qint64 kMaxDigestBytes = 256;
}

QString TZelSecrets::FileNameFor(const QString &settingsFileName)
{
    // Only the last extension is replaced: "conf/app.v2.ini" gives "conf/app.v2.secrets".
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
        // The first '=' splits the line, because Base64 padding may put more of them at the end:
        // "Name=YWI=" gives "Name" and "ab". A line with no '=' or no name before it is skipped,
        // and of two equal names the later wins.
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
    QByteArray text;
    // Base64 keeps a line break inside a value from splitting its line.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value().toUtf8().toBase64() + '\n';
    // Owner-only from the moment the file exists, so the values are never readable by others.
    ZelWriteFileSafely(m_fileName, text, TZelFileAccess::OwnerOnly);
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
    // Trimming drops the line end RememberDigest adds, so its comparison with the bare form can
    // match.
    return QString::fromLatin1(f.read(kMaxDigestBytes).trimmed());
}

void TZelSecrets::RememberDigest(const QString &digestFileName, const QString &stored)
{
    if (stored.isEmpty() || ReadDigest(digestFileName) == stored
        || !QDir().mkpath(QFileInfo(digestFileName).absolutePath()))
        return;
    // A digest not written is written at the next start; the secrets themselves are safe.
    QString ignored;
    ZelTryWriteFileSafely(digestFileName, stored.toLatin1() + '\n', ignored, TZelFileAccess::OwnerOnly);
}
