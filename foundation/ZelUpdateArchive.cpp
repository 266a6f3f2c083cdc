#include "foundation/ZelUpdateArchive.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"
#include "foundation/ZelPlatform.h"
#include "foundation/ZelReplacer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

const char *const builtInKey = "buIAJMjlizrl7Co8+TOZtterSWEvMnxF/oBl0Q+VkNw=";

struct ZipDiscard
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    bool dir = false;
    bool execMode = false; // the archive's own mode has an execute bit
    zip_uint64_t size = 0; // as the archive's directory declares it
};

// A manifest lists a line per entry; more than this is no manifest of ours, and is refused
// before it is inflated.
constexpr zip_uint64_t kMaxManifestBytes = 8 * 1024 * 1024;

// What an entry's bytes are checked against: the hash, and the size the manifest lists (-1 for
// a manifest written before sizes were listed: then the archive's declared size bounds it).
struct Listed
{
    QByteArray hash;
    qint64 size = -1;
};

void initSodium()
{
    if (sodium_init() < 0)
        throw TZelException(QStringLiteral("Не удалось инициализировать библиотеку шифрования!"));
}

// Messages name an archive by its label (the caller's name for it), not by its path.
QString labelOf(const QString &archive, const QString &shownName)
{
    return shownName.isEmpty() ? QFileInfo(archive).fileName() : shownName;
}

ZipPtr openZip(const QString &archive, int flags, const QString &label)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), flags, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw TZelException(QStringLiteral("Не удалось открыть архив \"%1\": %2").arg(label, reason));
    }
    return ZipPtr(zip);
}

[[noreturn]] void badName(const QString &label, const QString &name)
{
    throw TZelException(QStringLiteral("Недопустимое имя \"%1\" в архиве \"%2\"!").arg(name, label));
}

// A name may only lead below the folder it is unpacked into.
void checkName(const QString &label, const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0))
        || (name.size() > 1 && name.at(1) == u':'))
        badName(label, name);
    const QStringList parts = name.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // Only a directory entry's trailing slash may leave an empty part.
        if (part == QLatin1String("..") || part == QLatin1String(".") || (part.isEmpty() && i != parts.size() - 1))
            badName(label, name);
    }
}

QList<Entry> listEntries(zip_t *zip, const QString &label)
{
    QList<Entry> entries;
    QSet<QString> seen;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            continue; // deleted in this session
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        Entry e;
        e.index = zip_uint64_t(i);
        e.name = utf8(QByteArray(raw));
        if (utf8.hasError())
            badName(label, QString::fromLatin1(raw));
        checkName(label, e.name);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, e.index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = attributes >> 16;
            if (S_ISLNK(mode))
                throw TZelException(
                    QStringLiteral("Архив \"%1\" содержит ссылку \"%2\"!").arg(label, e.name));
            e.execMode = (mode & 0111) != 0;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, e.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            e.size = stat.size;
        e.dir = e.name.endsWith(u'/');
        if (e.dir)
            e.name.chop(1);
        if (seen.contains(e.name))
            throw TZelException(
                QStringLiteral("Файл \"%1\" встречается в архиве \"%2\" дважды!").arg(e.name, label));
        seen.insert(e.name);
        entries.append(e);
    }
    return entries;
}

[[noreturn]] void tooLarge(const QString &label, const QString &name)
{
    throw TZelException(QStringLiteral("Файл \"%1\" архива обновления \"%2\" больше указанного!").arg(name, label));
}

// Streams an entry's bytes to the sink; no entry is held in memory whole. Inflating stops as soon
// as more than limit bytes came out (a bomb is refused after limit bytes, not after all of it).
void readEntry(zip_t *zip, const Entry &e, const QString &label, const std::function<void(const char *, qint64)> &sink,
               zip_uint64_t limit)
{
    if (e.dir)
        return;
    zip_file_t *file = zip_fopen_index(zip, e.index, 0);
    if (!file)
        throw TZelException(QStringLiteral("Не удалось прочитать \"%1\" из архива \"%2\": %3")
                                .arg(e.name, label, QString::fromUtf8(zip_strerror(zip))));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> guard(file, zip_fclose);
    char buffer[64 * 1024];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0)
            throw TZelException(QStringLiteral("Не удалось прочитать \"%1\" из архива \"%2\": %3")
                                    .arg(e.name, label, QString::fromUtf8(zip_file_strerror(file))));
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > limit)
            tooLarge(label, e.name);
        sink(buffer, n);
    }
}

QByteArray entryHash(zip_t *zip, const Entry &e, const QString &label, zip_uint64_t limit)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    readEntry(zip, e, label, [&](const char *data, qint64 n) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(data), quint64(n));
    }, limit);
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

QByteArray wholeEntry(zip_t *zip, const Entry &e, const QString &label, zip_uint64_t limit)
{
    if (e.size > limit)
        tooLarge(label, e.name);
    QByteArray data;
    readEntry(zip, e, label, [&](const char *bytes, qint64 n) { data.append(bytes, n); }, limit);
    return data;
}

bool isSignatureEntry(const QString &name)
{
    return name == QLatin1String(ZelUpdateManifestName) || name == QLatin1String(ZelUpdateSignatureName);
}

// One line per entry: 64 hexadecimal digits, a blank, the size in bytes, two blanks, the name
// (directories end with "/"). Lines without the size (hash, two blanks, name) are read too.
QByteArray manifestLine(const Entry &e, const QByteArray &hash, qint64 size)
{
    return hash.toHex() + " " + QByteArray::number(size) + "  " + e.name.toUtf8() + (e.dir ? "/" : "") + "\n";
}

// Checks signature, listing, sizes and hashes; returns what was listed of every entry by name.
QHash<QString, Listed> verify(zip_t *zip, const QList<Entry> &entries, const QString &label,
                              const QByteArray &publicKey, qint64 maxEntryBytes)
{
    initSodium();
    const Entry *manifestEntry = nullptr;
    const Entry *signatureEntry = nullptr;
    for (const Entry &e : entries) {
        if (e.name == QLatin1String(ZelUpdateManifestName) && !e.dir)
            manifestEntry = &e;
        else if (e.name == QLatin1String(ZelUpdateSignatureName) && !e.dir)
            signatureEntry = &e;
    }
    if (!manifestEntry || !signatureEntry)
        throw TZelException(QStringLiteral("Архив обновления \"%1\" не подписан!").arg(label));
    if (manifestEntry->size > kMaxManifestBytes)
        throw TZelException(QStringLiteral("Опись архива обновления \"%1\" повреждена!").arg(label));
    const QByteArray manifest = wholeEntry(zip, *manifestEntry, label, kMaxManifestBytes);
    const QByteArray signature = wholeEntry(zip, *signatureEntry, label, crypto_sign_BYTES);
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        throw TZelException(QStringLiteral("Неверный открытый ключ обновлений!"));
    if (signature.size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(manifest.constData()),
                                       quint64(manifest.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
               != 0)
        throw TZelException(QStringLiteral("Подпись архива обновления \"%1\" неверна!").arg(label));

    const auto damaged = [&] {
        return TZelException(QStringLiteral("Опись архива обновления \"%1\" повреждена!").arg(label));
    };
    QHash<QString, Listed> listed;
    for (const QByteArray &line : manifest.split('\n')) {
        if (line.isEmpty())
            continue;
        Listed item;
        item.hash = QByteArray::fromHex(line.left(64));
        if (line.size() < 67 || line.at(64) != ' ' || item.hash.size() != crypto_hash_sha256_BYTES)
            throw damaged();
        qsizetype nameAt = 66;
        if (line.at(65) != ' ') {
            const qsizetype gap = line.indexOf("  ", 65);
            bool ok = false;
            item.size = gap < 0 ? -1 : line.mid(65, gap - 65).toLongLong(&ok);
            if (!ok || item.size < 0)
                throw damaged();
            nameAt = gap + 2;
        }
        listed.insert(QString::fromUtf8(line.mid(nameAt)), item);
    }
    // Sizes first, without inflating anything: a swapped entry is refused at once.
    for (const Entry &e : entries) {
        if (isSignatureEntry(e.name))
            continue;
        const auto it = listed.constFind(e.dir ? e.name + u'/' : e.name);
        if (it == listed.constEnd())
            throw TZelException(
                QStringLiteral("Файл \"%1\" архива обновления \"%2\" не указан в описи!").arg(e.name, label));
        if (it->size >= 0 && zip_uint64_t(it->size) != e.size)
            tooLarge(label, e.name);
        // Without a listed size only the archive's own declaration bounds the entry: it must
        // not declare more than an archive may hold.
        if (it->size < 0 && (maxEntryBytes < 0 || e.size > zip_uint64_t(maxEntryBytes)))
            tooLarge(label, e.name);
    }
    for (const Entry &e : entries) {
        if (isSignatureEntry(e.name))
            continue;
        const Listed &item = listed[e.dir ? e.name + u'/' : e.name];
        if (entryHash(zip, e, label, item.size >= 0 ? zip_uint64_t(item.size) : e.size) != item.hash)
            throw TZelException(
                QStringLiteral("Файл \"%1\" архива обновления \"%2\" повреждён!").arg(e.name, label));
    }
    if (listed.size() != entries.size() - 2)
        throw TZelException(
            QStringLiteral("В архиве обновления \"%1\" нет файлов, указанных в описи!").arg(label));
    return listed;
}

bool isLibraryName(const QString &name)
{
    const QString file = name.section(u'/', -1);
    const QLatin1String suffix(ZelLibrarySuffix);
    return file.endsWith(suffix) || file.contains(suffix + u'.'); // also "libx.so.1"
}

// The folder of a path to be written, created when missing; it must lie below the root
// also after links on the way are followed.
void makeParent(const QString &root, const QString &path, const QString &label, const QString &name)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw TZelException(QStringLiteral("Не удалось создать папку \"%1\"!").arg(parent));
    const QString real = QFileInfo(parent).canonicalFilePath();
    if (real != root && !real.startsWith(root + u'/'))
        badName(label, name);
}

bool below(const QString &root, const QString &real)
{
    return real == root || real.startsWith(root + u'/');
}

// Every path the entries would write, checked against the folder as it is on disk before
// anything is written: a folder on the way that is a link must lead to a folder below the root,
// and nothing in the way may be a file where a folder is needed, or the reverse. Each folder is
// looked at once, however many entries lie below it.
void checkPaths(const QString &folder, const QList<Entry> &entries, const QString &label, bool skipSignature)
{
    const QFileInfo target(folder);
    if (!target.exists())
        return; // made fresh: nothing below it exists yet
    if (!target.isDir())
        throw TZelException(QStringLiteral("Не удалось создать папку \"%1\"!").arg(folder));
    const QString root = target.canonicalFilePath();
    QSet<QString> folders; // relative folders found to be fine
    for (const Entry &e : entries) {
        if (skipSignature && isSignatureEntry(e.name))
            continue;
        const QStringList parts = e.name.split(u'/');
        QString relative;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            relative = relative.isEmpty() ? parts.at(i) : relative + u'/' + parts.at(i);
            const bool last = i == parts.size() - 1;
            const bool wantFolder = !last || e.dir;
            if (wantFolder && folders.contains(relative))
                continue;
            const QFileInfo info(root + u'/' + relative);
            if (!info.exists() && !info.isSymLink())
                break; // made fresh from here on
            if (!wantFolder) {
                // A file replaces a link of that name itself; a folder cannot be replaced.
                if (!info.isSymLink() && info.isDir())
                    badName(label, e.name);
                break;
            }
            if (!info.isDir() || (info.isSymLink() && !below(root, info.canonicalFilePath())))
                badName(label, e.name);
            folders.insert(relative);
        }
    }
}

// listed: what the manifest lists of each entry by name, or null for an unsigned zip of our own.
void unpack(zip_t *zip, const QList<Entry> &entries, const QString &label, const QString &folder,
            const QHash<QString, Listed> *listed)
{
    checkPaths(folder, entries, label, listed != nullptr);
    if (!QDir().mkpath(folder))
        throw TZelException(QStringLiteral("Не удалось создать папку \"%1\"!").arg(folder));
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const Entry &e : entries) {
        if (listed && isSignatureEntry(e.name))
            continue;
        const QString path = root + u'/' + e.name;
        if (e.dir) {
            makeParent(root, path + QLatin1String("/."), label, e.name);
            continue;
        }
        makeParent(root, path, label, e.name);
        // A link in the way would send the bytes elsewhere: replace the link itself.
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        TZelFileWriter out(path);
        out.Open();
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        QByteArray head;
        const Listed item = listed ? listed->value(e.name) : Listed{};
        readEntry(zip, e, label, [&](const char *data, qint64 n) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(data), quint64(n));
            if (head.size() < 4)
                head.append(data, qMin<qint64>(n, 4 - head.size()));
            out.Write(data, n);
        }, item.size >= 0 ? zip_uint64_t(item.size) : e.size);
        if (listed) {
            // The archive is read a second time here; it must still be what was verified.
            QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
            crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
            if (digest != item.hash) {
                out.Cancel();
                throw TZelException(
                    QStringLiteral("Файл \"%1\" архива обновления \"%2\" повреждён!").arg(e.name, label));
            }
        }
        out.Commit();
        const bool program = head.startsWith("\x7f" "ELF") || head.startsWith("#!");
        if (program || e.execMode || isLibraryName(e.name))
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                            | QFileDevice::ExeOther);
    }
}

} // namespace

QString ZelBuiltInUpdateKey() { return QString::fromLatin1(builtInKey); }

QByteArray ZelUpdatePublicKey(const QString &setting)
{
    const QString text = setting.trimmed().isEmpty() ? ZelBuiltInUpdateKey() : setting.trimmed();
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        throw TZelException(QStringLiteral("Неверный открытый ключ обновлений: \"%1\"!").arg(text));
    return decoded.decoded;
}

void ZelVerifyUpdateArchive(const QString &archive, const QByteArray &publicKey, const QString &shownName,
                            qint64 maxEntryBytes)
{
    const QString label = labelOf(archive, shownName);
    ZipPtr zip = openZip(archive, ZIP_RDONLY, label);
    verify(zip.get(), listEntries(zip.get(), label), label, publicKey, maxEntryBytes);
}

void ZelUnpackUpdateArchive(const QString &archive, const QString &folder, const QByteArray &publicKey,
                            const QString &shownName, qint64 maxEntryBytes, const QString &waitingImage)
{
    const QString label = labelOf(archive, shownName);
    ZipPtr zip = openZip(archive, ZIP_RDONLY, label);
    const QList<Entry> entries = listEntries(zip.get(), label);
    const QHash<QString, Listed> listed = verify(zip.get(), entries, label, publicKey, maxEntryBytes);
    // The record comes before the image: a copy starting meanwhile finds the old image refused or
    // the new one matching, never a whole new image without its record.
    for (const Entry &e : entries)
        if (!waitingImage.isEmpty() && !e.dir && e.name == waitingImage) {
            const Listed &item = listed[e.name];
            QDir().mkpath(folder);
            ZelRecordWaitingImage(QDir(folder).filePath(e.name), item.size >= 0 ? item.size : qint64(e.size), item.hash);
        }
    unpack(zip.get(), entries, label, folder, &listed);
}

void ZelUnzipAll(const QString &archive, const QString &folder)
{
    const QString label = labelOf(archive, {});
    ZipPtr zip = openZip(archive, ZIP_RDONLY, label);
    unpack(zip.get(), listEntries(zip.get(), label), label, folder, nullptr);
}

void ZelSignUpdateArchive(const QString &archive, const QByteArray &secretKey)
{
    initSodium();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw TZelException(QStringLiteral("Неверный закрытый ключ подписи!"));
    const QString label = labelOf(archive, {});
    ZipPtr zip = openZip(archive, 0, label);
    QByteArray manifest;
    for (const Entry &e : listEntries(zip.get(), label)) {
        if (isSignatureEntry(e.name))
            continue;
        qint64 size = 0;
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        readEntry(zip.get(), e, label, [&](const char *data, qint64 n) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(data), quint64(n));
            size += n;
        }, std::numeric_limits<zip_uint64_t>::max());
        QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char *>(digest.data()));
        manifest += manifestLine(e, digest, size);
    }
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(manifest.constData()), quint64(manifest.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // The buffers are read at zip_close, so they live until then.
    for (const auto &[name, data] : {std::pair{ZelUpdateManifestName, &manifest},
                                     std::pair{ZelUpdateSignatureName, &signature}}) {
        zip_source_t *source = zip_source_buffer(zip.get(), data->constData(), zip_uint64_t(data->size()), 0);
        if (!source || zip_file_add(zip.get(), name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            throw TZelException(QStringLiteral("Не удалось подписать архив \"%1\": %2")
                                    .arg(label, QString::fromUtf8(zip_strerror(zip.get()))));
        }
    }
    if (zip_close(zip.get()) != 0)
        throw TZelException(QStringLiteral("Не удалось подписать архив \"%1\": %2")
                                .arg(label, QString::fromUtf8(zip_strerror(zip.get()))));
    (void)zip.release();
}

std::pair<QByteArray, QByteArray> ZelNewUpdateKeyPair()
{
    initSodium();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()));
    return {pk, sk};
}
