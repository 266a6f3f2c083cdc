/*
 * Computes MD5 digests of text, files and streams, and implements update batching. FileMD5 opens
 * the file and leaves the reading to StreamMD5; each digest is formatted by hexDigest, so results
 * compare directly.
 */
#include "foundation/ZelClasses.h"

#include "foundation/ZelCodePage.h"
#include "foundation/ZelException.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {
constexpr qint64 kBlockSize = 4096;

QString hexDigest(QCryptographicHash &hash)
{
    // toHex gives lower-case digits; without toUpper the digests would no longer match upper-case
    // ones in a case-sensitive comparison.
    return QString::fromLatin1(hash.result().toHex().toUpper());
}
}

QString StringMD5(const QString &text)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(ZelToWin1251(text));
    return hexDigest(hash);
}

QString FileMD5(const QString &fileName)
{
    // A missing file gives the same digest as an empty one, so the result alone cannot tell them
    // apart.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return StringMD5(QString());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TZelException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return StreamMD5(file);
}

QString StreamMD5(QIODevice &stream, const QString &encoding)
{
    Q_UNUSED(encoding);
    QCryptographicHash hash(QCryptographicHash::Md5);
    const bool sequential = stream.isSequential();
    // A sequential device has no position to return to, so what is read from it stays consumed.
    const qint64 start = sequential ? 0 : stream.pos();
    QByteArray block(kBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = stream.read(block.data(), kBlockSize);
        if (read <= 0)
            break;
        hash.addData(QByteArrayView(block.constData(), read));
    }
    if (!sequential)
        stream.seek(start);
    return hexDigest(hash);
}

void TZelPersistent::BeginUpdate()
{
    ++FUpdateCount;
}

void TZelPersistent::EndUpdate()
{
    // After two BeginUpdate calls the first EndUpdate leaves 1 and stays silent; the second
    // reaches 0 and calls Changed once.
    FUpdateCount = FUpdateCount > 0 ? FUpdateCount - 1 : 0;
    if (FUpdateCount == 0)
        Changed();
}

// The earlier state is taken before painting goes off. A nested batch records false and restores
// false, so painting resumes only when the outer one ends.
TZelTreeBatch::TZelTreeBatch(QWidget *tree) : m_tree(tree), m_was(tree && tree->updatesEnabled())
{
    if (m_tree)
        m_tree->setUpdatesEnabled(false);
}

TZelTreeBatch::~TZelTreeBatch()
{
    if (m_tree)
        m_tree->setUpdatesEnabled(m_was);
}
