/*
 * Builds zip archives, signs or alters them, and checks what the update module accepts, refuses
 * and leaves on disk. writeZip makes an archive with its own manifest of hashes and a signature
 * over it, while ZelSignUpdateArchive makes the module's form, which lists sizes too; editZip then
 * changes an archive that is already signed. The fixture supplies a key pair, an archive path and
 * a target folder inside one temporary directory. refused() turns a rejected unpacking into its
 * message, and filesBelow shows whether anything was written.
 */
#include "foundation/ZelException.h"
#include "foundation/ZelUpdateArchive.h"
#include "support/ZelTestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

namespace {

struct ZipItem
{
    // A trailing "/" makes the entry a folder; its data is then not stored.
    QByteArray name;
    QByteArray data;
    quint32 mode = 0100644; // regular file
};

// Writes a zip; with a secret key, adds a manifest and signature made here independently of
// the module, so the test pins the format instead of repeating the code.
void writeZip(const QString &path, const QList<ZipItem> &items, const QByteArray &secret = {},
              const QList<ZipItem> &unlisted = {})
{
    int error = 0;
    // ZIP_TRUNCATE discards an archive left at the same path, which the loops below rely on when
    // they rebuild it for the next case.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // The last argument 0 of zip_source_buffer leaves ownership here. When the list grows it moves
    // only the QByteArray handles, so pointers already given to libzip stay valid.
    QList<QByteArray> keep; // zip_close reads the buffers
    auto add = [&](const ZipItem &item) {
        keep.append(item.data);
        zip_source_t *src = zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t index = item.name.endsWith('/') ? zip_dir_add(zip, item.name.constData(), ZIP_FL_ENC_RAW)
                                                          : zip_file_add(zip, item.name.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << item.name.constData();
        // zip_file_add takes over the source when it succeeds, but zip_dir_add never receives it,
        // so for a folder it has to be released by hand.
        if (item.name.endsWith('/'))
            zip_source_free(src);
        // The Unix mode sits in the upper 16 bits of the external attributes, file type included:
        // 0120777 marks a symbolic link there.
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, item.mode << 16);
    };
    QByteArray manifest;
    for (const ZipItem &item : items) {
        add(item);
        unsigned char hash[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(hash, reinterpret_cast<const unsigned char *>(item.data.constData()), quint64(item.data.size()));
        // One line is 64 hex digits, two spaces and the name, with no size: the older manifest
        // form. The tests that need listed sizes sign with ZelSignUpdateArchive instead.
        manifest += QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex() + "  " + item.name + "\n";
    }
    // These go in without a manifest line, so the signature stays valid and only a comparison of
    // the entries with the list can notice them.
    for (const ZipItem &item : unlisted)
        add(item);
    // Without a key neither entry is added, which lets a caller pass a manifest and signature of
    // its own among the items.
    if (!secret.isEmpty()) {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The signature covers the manifest bytes alone; the contents are bound to it through
        // their hashes.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(manifest.constData()), quint64(manifest.size()),
                             reinterpret_cast<const unsigned char *>(secret.constData()));
        add({ZelUpdateManifestName, manifest});
        add({ZelUpdateSignatureName, signature});
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Changes a signed archive after the fact, as a tamperer would.
void editZip(const QString &path, const std::function<void(zip_t *)> &edit)
{
    int error = 0;
    // Flags 0 open an existing archive and create none. The changes are carried out by zip_close,
    // after edit has returned, so a buffer that edit hands to libzip must outlive the callback;
    // the callers use static ones.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    edit(zip);
    ASSERT_EQ(zip_close(zip), 0);
}

QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // System also lists links whose target is gone. Without FollowSymlinks a linked folder is
    // listed as one entry and not entered, so files outside do not show up as files below the
    // folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // Directory order is not defined, so the list is sorted to compare with literals; upper case
    // comes before lower case, as in "Styles", "orva_".
    found.sort();
    return found;
}

// Each test gets a new object, hence an empty directory and a new key pair. The target is not
// created here: tests that need it to exist make it themselves.
class UpdateArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // sodium_init returns 1 when the library was already initialised by an earlier test, so
        // only a negative result is a failure.
        ASSERT_GE(sodium_init(), 0);
        std::tie(publicKey, secretKey) = ZelNewUpdateKeyPair();
        archive = dir.filePath("upd.zip");
        target = dir.filePath("program");
    }

    // Runs the unpacking that must fail; returns its message.
    QString refused()
    {
        // Success returns a marker instead of failing at once, so the caller's check fails and
        // prints it beside the case. Exceptions of other types pass through.
        try {
            ZelUnpackUpdateArchive(archive, target, publicKey);
        } catch (const TZelException &e) {
            return e.Message();
        }
        return QStringLiteral("<accepted>");
    }

    QTemporaryDir dir;
    QString archive;
    QString target;
    QByteArray publicKey, secretKey;
};

TEST_F(UpdateArchive, SignedArchiveUnpacksWithExecuteBitOnProgramsAndLibraries)
{
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. The files keep the default mode 0644, so the execute bits checked below cannot
    // come from the archive.
    writeZip(archive, {{"orva_", QByteArray("\x7f" "ELF binary", 10)},
                       {"Bin/", {}, 040755},
                       {"Bin/libplug.so", "library"},
                       {"Styles/Default.xml", "<style/>"}},
             secretKey);
    QDir().mkpath(target);
    // An older copy is put in place first, to show that unpacking replaces existing files.
    QFile old(target + "/Styles/Default.xml");
    QDir().mkpath(target + "/Styles");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    ZelUnpackUpdateArchive(archive, target, publicKey);

    EXPECT_EQ(filesBelow(target), QStringList({"Bin", "Bin/libplug.so", "Styles", "Styles/Default.xml", "orva_"}));
    EXPECT_EQ(ZelReadTestFile(target + "/Styles/Default.xml"), "<style/>");
    EXPECT_TRUE(QFileInfo(target + "/orva_").isExecutable());
    EXPECT_TRUE(QFileInfo(target + "/Bin/libplug.so").isExecutable());
    EXPECT_FALSE(QFileInfo(target + "/Styles/Default.xml").isExecutable());
}

TEST_F(UpdateArchive, ModuleSignatureIsAcceptedAndResigningReplacesIt)
{
    writeZip(archive, {{"a.txt", "one"}, {"sub/b.txt", "two"}});
    ZelSignUpdateArchive(archive, secretKey);
    ZelSignUpdateArchive(archive, secretKey); // signing twice must not list the signature itself
    ZelUnpackUpdateArchive(archive, target, publicKey);
    EXPECT_EQ(filesBelow(target), QStringList({"a.txt", "sub", "sub/b.txt"}));
    EXPECT_EQ(ZelReadTestFile(target + "/sub/b.txt"), "two");
}

TEST_F(UpdateArchive, UnsignedTamperedOrForeignArchivesAreRefusedAndNothingIsWritten)
{
    const auto [otherPublic, otherSecret] = ZelNewUpdateKeyPair();
    struct Case
    {
        const char *what;
        std::function<void()> make;
        const char *message;
    };
    // Each message is a fragment that tells the reasons for refusal apart, so a case cannot pass
    // by being refused for something else. The archives are made only when the loop calls make.
    const QList<Case> cases = {
        {"unsigned", [&] { writeZip(archive, {{"a.txt", "one"}}); }, "не подписан"},
        {"other key", [&] { writeZip(archive, {{"a.txt", "one"}}, otherSecret); }, "неверна"},
        {"unlisted entry",
         [&] { writeZip(archive, {{"a.txt", "one"}}, secretKey, {{"extra.so", "evil"}}); },
         "не указан в описи"},
        {"changed content",
         [&] {
             // This manifest holds no sizes, so the change from "two" to "evil" is found by the
             // hash.
             writeZip(archive, {{"a.txt", "one"}, {"b.txt", "two"}}, secretKey);
             editZip(archive, [](zip_t *zip) {
                 static const char evil[] = "evil";
                 zip_file_add(zip, "b.txt", zip_source_buffer(zip, evil, 4, 0), ZIP_FL_OVERWRITE);
             });
         },
         "повреждён"},
        {"listed entry removed",
         [&] {
             writeZip(archive, {{"a.txt", "one"}, {"b.txt", "two"}}, secretKey);
             editZip(archive, [](zip_t *zip) { zip_delete(zip, zip_uint64_t(zip_name_locate(zip, "b.txt", 0))); });
         },
         "нет файлов"},
        {"not a zip",
         [&] {
             QFile f(archive);
             f.open(QIODevice::WriteOnly);
             f.write("<html>not found</html>");
         },
         "Не удалось открыть архив"},
    };
    for (const Case &c : cases) {
        // Removes what an earlier case might have left, so the emptiness check speaks for this
        // case alone; filesBelow also gives an empty list for a missing folder.
        QDir(target).removeRecursively();
        c.make();
        EXPECT_TRUE(refused().contains(QString::fromUtf8(c.message))) << c.what << ": " << refused().toStdString();
        EXPECT_TRUE(filesBelow(target).isEmpty()) << c.what;
        // Verification without unpacking has to refuse the same archives.
        EXPECT_THROW(ZelVerifyUpdateArchive(archive, publicKey), TZelException) << c.what;
    }
}

TEST_F(UpdateArchive, NamesLeavingTheFolderAndLinksAreRefusedEvenWhenSigned)
{
    const QList<ZipItem> bad = {
        {"../evil.txt", "x"},     {"sub/../../evil.txt", "x"}, {"/tmp/evil.txt", "x"},
        {"sub\\evil.txt", "x"},   {"C:/evil.txt", "x"},        {"sub//evil.txt", "x"},
        {"link", "/etc", 0120777}, // a symbolic link entry
    };
    for (const ZipItem &item : bad) {
        // The archive lies in this directory too, so it goes as well; the directory is made again
        // because writeZip creates no folders.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        // The bad item is listed and signed like the good one, so only the check of names and
        // types can refuse it. Coming second, it would leave good.txt behind if entries were
        // written as they were met.
        writeZip(archive, {{"good.txt", "fine"}, item}, secretKey);
        EXPECT_FALSE(refused() == "<accepted>") << item.name.constData();
        // Lists the parent of the target, where "../evil.txt" would land; even the target folder
        // must not have been created.
        EXPECT_EQ(filesBelow(dir.path()), QStringList({"upd.zip"})) << item.name.constData();
        // ZelUnzipAll takes no key, so the name rules must hold there without help from a
        // signature.
        EXPECT_THROW(ZelUnzipAll(archive, target), TZelException) << item.name.constData();
        EXPECT_EQ(filesBelow(dir.path()), QStringList({"upd.zip"})) << item.name.constData();
    }
}

TEST_F(UpdateArchive, LinkedFolderInsideTheTargetDoesNotLeadOutside)
{
    QTemporaryDir outside;
    QDir().mkpath(target);
    // The entry name is harmless as text; only a look at the disk shows that "firebird" leads out
    // of the target.
    ASSERT_TRUE(QFile::link(outside.path(), target + "/firebird"));
    writeZip(archive, {{"firebird/plugins.conf", "evil"}}, secretKey);
    EXPECT_TRUE(refused().contains("Недопустимое имя"));
    EXPECT_TRUE(filesBelow(outside.path()).isEmpty());
}

TEST_F(UpdateArchive, PathsAreCheckedAgainstTheTargetOnDiskBeforeAnythingIsWritten)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/plugins"));
    ZelWriteTestFile(outside.path() + "/plugins.conf", "system");
    struct Case
    {
        const char *what;
        QByteArray entry;
    };
    // The first three go through the link to a folder outside, the fourth through a link to a
    // file, and the last two collide with what the target already holds: a file where a folder is
    // needed, and the reverse.
    const QList<Case> cases = {
        {"new folder below a link leading out", "firebird/plugins/new/x.so"},
        {"file below a link leading out", "firebird/plugins/x.so"},
        {"folder entry below a link leading out", "firebird/plugins/new/"},
        {"file below a linked file", "conf/x"},
        {"file below a file", "notes.txt/x"},
        {"file in place of a folder", "Styles"},
    };
    for (const Case &c : cases) {
        // removeRecursively deletes links without following them, so the outside folder keeps its
        // contents from case to case.
        QDir(target).removeRecursively();
        QDir().mkpath(target + "/Styles");
        ZelWriteTestFile(target + "/notes.txt", "notes");
        ASSERT_TRUE(QFile::link(outside.path(), target + "/firebird"));
        ASSERT_TRUE(QFile::link(outside.path() + "/plugins.conf", target + "/conf"));
        // The target is not empty here, so an untouched target means the same listing before and
        // after.
        const QStringList before = filesBelow(target);
        // Entries that come first would have been written before the bad one was met.
        const ZipItem bad = c.entry.endsWith('/') ? ZipItem{c.entry, {}, 040755} : ZipItem{c.entry, "evil"};
        writeZip(archive, {{"a.txt", "one"}, {"Bin/", {}, 040755}, {"Bin/b.txt", "two"}, bad}, secretKey);
        EXPECT_TRUE(refused().contains("Недопустимое имя")) << c.what << ": " << refused().toStdString();
        EXPECT_EQ(filesBelow(target), before) << c.what;
        EXPECT_EQ(filesBelow(outside.path()), QStringList({"plugins", "plugins.conf"})) << c.what;
        EXPECT_EQ(ZelReadTestFile(outside.path() + "/plugins.conf"), "system") << c.what;
        EXPECT_THROW(ZelUnzipAll(archive, target), TZelException) << c.what;
        EXPECT_EQ(filesBelow(target), before) << c.what;
    }
}

TEST_F(UpdateArchive, ALinkThatStaysInsideTheTargetIsFollowed)
{
    QDir().mkpath(target + "/Styles.real");
    ASSERT_TRUE(QFile::link(target + "/Styles.real", target + "/Styles"));
    writeZip(archive, {{"Styles/Default.xml", "<style/>"}}, secretKey);
    ZelUnpackUpdateArchive(archive, target, publicKey);
    // Read through the real folder, which proves the file went through the link and did not
    // replace it.
    EXPECT_EQ(ZelReadTestFile(target + "/Styles.real/Default.xml"), "<style/>");
}

TEST_F(UpdateArchive, OversizedManifestsAndSwappedEntriesAreRefusedBeforeTheyAreInflated)
{
    // An unsigned archive whose manifest is far larger than any listing of ours.
    writeZip(archive, {{ZelUpdateManifestName, QByteArray(9 * 1024 * 1024, '0')}, {ZelUpdateSignatureName, "x"}});
    // The one-byte signature could not be valid, yet the message is about the manifest: its size
    // is judged before the signature.
    EXPECT_TRUE(refused().contains("Опись архива обновления")) << refused().toStdString();

    // A signed archive lists each entry's size; an entry swapped for a larger one is refused by
    // that size, not after its bytes were hashed.
    writeZip(archive, {{"a.txt", "one"}, {"b.txt", "two"}});
    // Signed by the module because the manifest of writeZip has no sizes; this one records 3 for
    // b.txt, which is then replaced by 4 MiB.
    ZelSignUpdateArchive(archive, secretKey);
    editZip(archive, [](zip_t *zip) {
        static const QByteArray zeros(4 * 1024 * 1024, '\0');
        zip_file_add(zip, "b.txt", zip_source_buffer(zip, zeros.constData(), zeros.size(), 0), ZIP_FL_OVERWRITE);
    });
    EXPECT_TRUE(refused().contains("больше указанного")) << refused().toStdString();
    EXPECT_TRUE(filesBelow(target).isEmpty());
}

// Archives signed before sizes were listed ("hash  name"): each entry is bounded by the size its
// zip header declares and by the archive bound, and one declared over the bound is refused before
// a byte of it is inflated.
TEST_F(UpdateArchive, EntriesOfAnOldManifestAreBoundByTheArchiveBound)
{
    constexpr qint64 bound = 1024 * 1024;
    struct Case
    {
        const char *name;
        qint64 swappedSize; // b.txt replaced after the signing by this many zeros; 0: kept
        qint64 listedSize;  // what b.txt holds when signed
        const char *refusal; // nullptr: accepted
    };
    // With a bound of 1048576, 4194304 zeros are refused by size, while 524288 pass the size check
    // and fail on the hash. A correctly signed entry of 1048577 bytes is refused and one of
    // 1048576 accepted, so the bound is inclusive. It applies per entry: in the accepted case
    // a.txt adds 3 bytes and takes the sum past it.
    const Case cases[] = {
        {"swapped for an entry over the bound", 4 * bound, 3, "больше указанного"},
        {"swapped for an entry within the bound", bound / 2, 3, "повреждён"},
        {"signed entry over the bound", 0, bound + 1, "больше указанного"},
        {"signed entry at the bound", 0, bound, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target).removeRecursively();
        writeZip(archive, {{"a.txt", "one"}, {"b.txt", QByteArray(c.listedSize, 'b')}}, secretKey);
        if (c.swappedSize > 0)
            editZip(archive, [&c](zip_t *zip) {
                // Static so that the bytes last until zip_close, but assigned separately: a static
                // initialiser runs once, and the second case would get the 4 MiB of the first.
                static QByteArray zeros;
                zeros = QByteArray(c.swappedSize, '\0');
                zip_file_add(zip, "b.txt", zip_source_buffer(zip, zeros.constData(), zeros.size(), 0), ZIP_FL_OVERWRITE);
            });
        // refused() does not pass a bound, so its work is repeated here with the extra arguments.
        QString message = QStringLiteral("<accepted>");
        try {
            ZelUnpackUpdateArchive(archive, target, publicKey, {}, bound);
        } catch (const TZelException &e) {
            message = e.Message();
        }
        if (c.refusal) {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << message.toStdString();
            EXPECT_TRUE(filesBelow(target).isEmpty());
        } else {
            EXPECT_EQ(message, "<accepted>");
            EXPECT_EQ(QFileInfo(target + "/b.txt").size(), c.listedSize);
        }
    }
}

TEST_F(UpdateArchive, TheSigningListsEachEntrysHashAndSize)
{
    // A folder entry is included because it is listed too, with size 0 and the hash of empty
    // input.
    writeZip(archive, {{"a.txt", "one"}, {"sub/", {}, 040755}});
    ZelSignUpdateArchive(archive, secretKey);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    zip_file_t *file = zip_fopen(zip, ZelUpdateManifestName, 0);
    ASSERT_NE(file, nullptr);
    // The two expected lines take 74 and 73 bytes, so one read gets the whole manifest.
    char buffer[1024];
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    zip_fclose(file);
    // Closes the archive without writing anything back.
    zip_discard(zip);
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char *>("one"), 3);
    unsigned char empty[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(empty, nullptr, 0);
    // Comparing the whole text also shows that the manifest and signature do not list themselves
    // and that the lines follow the archive's order.
    EXPECT_EQ(QByteArray(buffer, int(n)),
              QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex() + " 3  a.txt\n"
                  + QByteArray(reinterpret_cast<const char *>(empty), sizeof empty).toHex() + " 0  sub/\n");
}

TEST(UpdateArchiveKey, SettingDefaultsToTheBuiltInKeyAndRejectsGarbage)
{
    // An empty setting must give the same key as the built-in text passed explicitly.
    EXPECT_EQ(ZelUpdatePublicKey(QString()), ZelUpdatePublicKey(ZelBuiltInUpdateKey()));
    EXPECT_EQ(ZelUpdatePublicKey(QString()).size(), 32);
    const auto [pk, sk] = ZelNewUpdateKeyPair();
    EXPECT_EQ(ZelUpdatePublicKey(QString::fromLatin1(pk.toBase64())), pk);
    // "AAAA" is valid base64 but decodes to 3 bytes instead of 32, so the length must be checked
    // as well as the alphabet.
    for (const char *bad : {"not base64!", "AAAA", "buIAJMjlizrl7Co8+TOZtterSWEvMnxF/oBl0Q+Vk"})
        EXPECT_THROW(ZelUpdatePublicKey(QString::fromLatin1(bad)), TZelException) << bad;
}

} // namespace
