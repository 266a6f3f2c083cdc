/*
 * Checks the MD5 helpers for strings, files and streams, and the nested update counter of
 * TZelPersistent. The digests are upper-case hex, and missing input gives the digest of no bytes
 * instead of an error. BeginUpdate and EndUpdate must pair up: Changed runs when the count is back
 * at zero, and TZelUpdateScope closes its pair even when an exception leaves the block.
 */
#include "foundation/ZelClasses.h"
#include "foundation/ZelException.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {
const QString kEmptyDigest = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
}

TEST(ZelClasses, StringMD5HashesWindows1251BytesInUpperCaseHex)
{
    struct Case
    {
        QString text;
        QString digest;
    } cases[] = {
        {QString(), kEmptyDigest},
        {QStringLiteral("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72")},
        // The Cyrillic letter A hashes as its single code-page byte C0, not as UTF-8 D0 90.
        {QStringLiteral("А"), QStringLiteral("4843A4868714FA7589E8EF87756BCACF")},
        {QStringLiteral("Пароль1"), QStringLiteral("36C0A954EF35CE99ECC3626A739157EE")},
        // A character the code page lacks hashes as "?".
        {QStringLiteral("a中b"), QStringLiteral("0166D849F21A9D699D896EA2A79A375F")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringMD5(c.text), c.digest) << c.text.toStdString();
}

TEST(ZelClasses, FileMD5OfMissingOrUnnamedFileIsTheEmptyDigest)
{
    QTemporaryDir dir;
    EXPECT_EQ(FileMD5(QString()), kEmptyDigest);
    EXPECT_EQ(FileMD5(dir.filePath("absent.bin")), StringMD5(QString()));
}

TEST(ZelClasses, FileMD5HashesTheWholeFileAcrossBlocks)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("data.bin");
    QByteArray content;
    // A period of 251 does not line up with power-of-two block sizes, so a block skipped or read
    // twice would change the digest.
    for (int i = 0; i < 10000; ++i)
        content.append(char(i % 251));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes, so FileMD5 sees all 10000.
    file.close();
    EXPECT_EQ(FileMD5(name),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()));
}

TEST(ZelClasses, FileMD5OfAnUnreadableNameRaises)
{
    QTemporaryDir dir;
    // A folder exists but cannot be read as a file.
    EXPECT_THROW(FileMD5(dir.path()), TZelException);
}

TEST(ZelClasses, StreamMD5HashesFromThePositionAndRestoresIt)
{
    QByteArray data("hello world");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Skips "hello ", so the digest covers just "world", and the position must be back at 6
    // afterwards.
    buffer.seek(6);
    EXPECT_EQ(StreamMD5(buffer, QStringLiteral("utf8")), QStringLiteral("7D793037A0760186574B0282F2F435E7"));
    EXPECT_EQ(buffer.pos(), 6);

    QByteArray empty;
    QBuffer emptyBuffer(&empty);
    ASSERT_TRUE(emptyBuffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(StreamMD5(emptyBuffer), kEmptyDigest);
}

namespace {
// Counts the notifications by overriding the hook that EndUpdate calls.
struct TCountingPersistent : TZelPersistent
{
    int changes = 0;
    void Changed() override { ++changes; }
};
}

TEST(ZelClasses, EndUpdateCallsChangedOnlyWhenTheOutermostPairCloses)
{
    TCountingPersistent p;
    p.BeginUpdate();
    p.BeginUpdate();
    p.EndUpdate();
    // One of two levels is closed, so the count is 1 and nothing has been notified yet.
    EXPECT_EQ(p.changes, 0);
    EXPECT_EQ(p.UpdateCount(), 1);
    p.EndUpdate();
    EXPECT_EQ(p.changes, 1);
    // An unmatched EndUpdate stays at 0 and still notifies.
    p.EndUpdate();
    EXPECT_EQ(p.UpdateCount(), 0);
    EXPECT_EQ(p.changes, 2);
}

TEST(ZelClasses, UpdateScopeClosesThePairWhenAnExceptionLeaves)
{
    TCountingPersistent p;
    try {
        TZelUpdateScope scope(p);
        EXPECT_EQ(p.UpdateCount(), 1);
        throw TZelException("x");
    } catch (const TZelException &) {
    }
    // Unwinding destroys the scope before the handler is entered, so the count is already 0 and
    // one notification has gone out.
    EXPECT_EQ(p.UpdateCount(), 0);
    EXPECT_EQ(p.changes, 1);
}
