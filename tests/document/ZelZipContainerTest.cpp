/*
 * Checks that zip archives keep their entries through writing and reading, that unwanted names are
 * dropped, and that size limits and damage end in a TZelException. The archives come from three
 * sources: the writer under test, libzip called directly by rawZip, and the writer's own bytes
 * edited in place before a reader sees them. ZelZipFromBytes takes a whole archive at once, while
 * TZelZipReader inflates entry by entry and keeps a running total.
 */
#include "document/ZelZipContainer.h"

#include "foundation/ZelException.h"

#include "ZelTestTexts.h"
#include "ZelZipBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// A zip written by libzip itself, with names and links our writer would never make.
QByteArray rawZip(const QList<std::pair<QByteArray, QByteArray>> &entries, const QByteArray &linkName = {})
{
    // The directory is removed when the function ends, so the archive is read into memory before
    // that.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("raw.zip")));
    int error = 0;
    zip_t *zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto &[name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it as late as
        // zip_close, so entries must live until then.
        zip_source_t *source = zip_source_buffer(zip, data.constData(), data.size(), 0);
        // Once added, a source belongs to the archive; after a failed add it is still ours to
        // free.
        if (zip_file_add(zip, name.constData(), source, 0) < 0)
            zip_source_free(source); // a repeated name: libzip keeps the first
    }
    if (!linkName.isEmpty()) {
        // Static, so that it outlives the source that points to it; the size passed below leaves
        // out the closing zero.
        static const char target[] = "/etc/passwd";
        const zip_int64_t index =
            zip_file_add(zip, linkName.constData(), zip_source_buffer(zip, target, sizeof target - 1, 0), 0);
        // Unix archives keep the file mode in the upper 16 bits of the attributes, hence the shift
        // that marks the entry as a symbolic link.
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    // The file is written only here, so it must come before the reading.
    zip_close(zip);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(ZelZipContainer, RoundTripKeepsOrderAndBytes)
{
    // The entries cover a byte order mark, long data that packs well, and a name outside ASCII
    // with no data at all.
    const QList<TZelZipEntry> entries{{QStringLiteral("Doc.xml"), "\xEF\xBB\xBF<Container/>"},
                                      {QStringLiteral("Doc_0000.xml"), QByteArray(100000, 'x')},
                                      {QStringLiteral("Документ_0001.xml"), QByteArray()}};
    const QByteArray bytes = ZelZipToBytes(entries);
    EXPECT_TRUE(ZelIsZipData(bytes));
    const QList<TZelZipEntry> back = ZelZipFromBytes(bytes);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].Name, entries[i].Name);
        EXPECT_EQ(back[i].Data, entries[i].Data);
    }
    // Equal content gives equal bytes, whenever it is written.
    EXPECT_EQ(ZelZipToBytes(back), bytes);
}

TEST(ZelZipContainer, HostileEntriesAreLeftOut)
{
    // One name for each reason to be left out: a step to the parent, a subfolder, an absolute
    // path, a backslash, a drive prefix, a folder entry and, last, a link.
    const QByteArray bytes = rawZip({{"../evil.xml", "a"},
                                     {"sub/inner.xml", "b"},
                                     {"/abs.xml", "c"},
                                     {"back\\slash.xml", "d"},
                                     {"C:drive.xml", "e"},
                                     {"folder/", ""},
                                     {"good.xml", "f"},
                                     {"good.xml", "second"}},
                                    "link.xml");
    const QList<TZelZipEntry> entries = ZelZipFromBytes(bytes);
    EXPECT_EQ(TextsOf(entries, &TZelZipEntry::Name), QStringList{QStringLiteral("good.xml")});
    EXPECT_EQ(entries.at(0).Data, QByteArray("f"));
}

TEST(ZelZipContainer, ReaderInflatesOnlyWhatItIsAskedForAndNoMoreThanTheCap)
{
    QByteArray bytes = ZelZipToBytes({{QStringLiteral("small.xml"), QByteArray(1000, 'a')},
                                      {QStringLiteral("big.bin"), QByteArray(2 << 20, 'b')},
                                      {QStringLiteral("broken.bin"), QByteArray(5000, 'c')},
                                      {QStringLiteral("claims.bin"), QByteArray(5000, 'd')}});
    // Both edits keep the length of the archive, so the offsets in its directory still fit and the
    // other entries stay readable.
    DamageEntryData(bytes, "broken.bin");
    // 0xC0000000 is 3 GiB, claimed for an entry of 5000 bytes.
    ClaimEntrySize(bytes, "claims.bin", 0xC0000000u);
    const TZelZipReader reader(bytes);
    EXPECT_EQ(reader.Names(), (QStringList{QStringLiteral("small.xml"), QStringLiteral("big.bin"),
                                           QStringLiteral("broken.bin"), QStringLiteral("claims.bin")}));
    // An entry never asked for is never inflated, damaged or not.
    EXPECT_EQ(reader.Read(QStringLiteral("small.xml")), QByteArray(1000, 'a'));
    EXPECT_EQ(reader.Read(QStringLiteral("big.bin")).size(), 2 << 20);
    // The same entry was just read in full: its 2 MiB fail here only against the 1 MiB cap of this
    // call.
    EXPECT_THROW(reader.Read(QStringLiteral("big.bin"), 1 << 20), TZelException);
    EXPECT_THROW(reader.Read(QStringLiteral("broken.bin")), TZelException);
    // A claim beyond the cap is refused before anything is inflated.
    EXPECT_THROW(reader.Read(QStringLiteral("claims.bin")), TZelException);
    EXPECT_THROW(reader.Read(QStringLiteral("missing.xml")), TZelException);
    EXPECT_FALSE(reader.Contains(QStringLiteral("missing.xml")));
}

TEST(ZelZipContainer, DamagedArchiveRaises)
{
    QByteArray bytes = ZelZipToBytes({{QStringLiteral("a.xml"), QByteArray(5000, 'a')}});
    // A zip ends with the record that leads to its directory, and the first half of the bytes
    // lacks it.
    EXPECT_THROW(ZelZipFromBytes(bytes.left(bytes.size() / 2)), TZelException);
    // The signature is right but nothing usable follows. The length 11 counts 4 signature bytes
    // and 7 letters.
    EXPECT_THROW(ZelZipFromBytes(QByteArray("PK\x03\x04garbage", 11)), TZelException);
    EXPECT_FALSE(ZelIsZipData("<?xml"));
}

TEST(ZelZipContainer, WriteReplacesTargetOrRaisesLeavingItIntact)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("doc.zip"));
    {
        // The inner scope closes the file, so the old content is on disk before it is replaced.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    ZelWriteZipFile(target, {{QStringLiteral("doc.xml"), "new"}});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ZelZipFromBytes(file.readAll()).at(0).Data, QByteArray("new"));
    // The target is the only file left, so no temporary file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("doc.zip")});

    EXPECT_THROW(ZelWriteZipFile(dir.filePath(QStringLiteral("missing/doc.zip")), {{QStringLiteral("a"), "b"}}),
                 TZelException);
}

TEST(ZelZipContainer, BareFileNames)
{
    struct Case { const char *name; bool bare; };
    // "." and ".." are refused as whole names only; "..a" merely begins with dots and is accepted.
    const Case cases[] = {{"a.xml", true}, {"Документ.xml", true}, {"", false}, {".", false}, {"..", false},
                          {"a/b", false}, {"a\\b", false}, {"c:x", false}, {"..a", true}};
    for (const Case &c : cases)
        EXPECT_EQ(ZelIsBareFileName(QString::fromUtf8(c.name)), c.bare) << c.name;
}

TEST(ZelZipContainer, ReadsOfOneReaderStayWithinItsTotal)
{
    const QByteArray bytes = ZelZipToBytes({{QStringLiteral("big.bin"), QByteArray(2 << 20, 'b')},
                                            {QStringLiteral("small.xml"), QByteArray(1000, 'a')}});
    // Of 3145728 bytes the first read takes 2097152 and leaves 1048576: too little for big.bin
    // again, enough for small.xml.
    const TZelZipReader reader(bytes, 3 << 20);
    EXPECT_EQ(reader.Read(QStringLiteral("big.bin")).size(), 2 << 20);
    // Read again, the same entry counts again: a second time it would pass the total.
    EXPECT_THROW(reader.Read(QStringLiteral("big.bin")), TZelException);
    EXPECT_EQ(reader.Read(QStringLiteral("small.xml")).size(), 1000);
    // The refused read added nothing: 2097152 + 1000 = 2098152.
    EXPECT_EQ(reader.Inflated(), (2 << 20) + 1000);
    // Nothing is left for an entry as large as what remains plus one byte.
    const TZelZipReader exact(bytes, (2 << 20) + 999);
    // This leaves 999 bytes, one short of small.xml.
    EXPECT_EQ(exact.Read(QStringLiteral("big.bin")).size(), 2 << 20);
    EXPECT_THROW(exact.Read(QStringLiteral("small.xml")), TZelException);
}
