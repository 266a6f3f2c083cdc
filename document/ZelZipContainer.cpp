/*
 * Builds flat zip archives in memory and reads them back under a size limit. Writing turns a list
 * of entries into bytes through a libzip buffer source, and the file writer stores only those
 * finished bytes. Reading first indexes the entries with bare names, then inflates one by name per
 * call and charges its real length to a total shared by all reads of that reader. Failures to
 * open, close or inflate raise TZelException. The reader borrows the caller's bytes, which must
 * stay alive and unchanged as long as it does.
 */
#include "document/ZelZipContainer.h"

#include "foundation/ZelException.h"
#include "foundation/ZelFileWrite.h"

#include <QFileInfo>
#include <QHash>

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace {

// Drops an archive without writing it, which suits both the reader and a build that throws midway.
struct ZipDiscard
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct SourceFree
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// 2000-01-01 12:00 local time: noon keeps the DOS date the same in every time zone offset.
time_t fixedStamp()
{
    std::tm t{};
    t.tm_year = 100;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12;
    // Lets mktime decide whether daylight saving applies, so the hour stays at noon local time.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

[[noreturn]] void zipFailed(const QString &what, zip_error_t *error)
{
    throw TZelException(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(zip_error_strerror(error))));
}

bool isLink(zip_t *zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, whose type
    // bits 0xA000 mean a symbolic link.
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

} // namespace

bool ZelIsZipData(const QByteArray &head)
{
    // Matches the header of a first entry, so an archive without entries, which starts with its
    // end record, gives false.
    return head.size() >= 4 && head.startsWith(QByteArray("PK\x03\x04", 4));
}

bool ZelIsBareFileName(const QString &name)
{
    if (name.isEmpty() || name == u'.' || name == QLatin1String(".."))
        return false;
    // Separators of both kinds, a drive colon and an embedded NUL are refused on every platform,
    // so the name cannot lead to another directory.
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() == 0)
            return false;
    return true;
}

QByteArray ZelZipToBytes(const QList<TZelZipEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        zipFailed(QStringLiteral("Zip"), &error);
    ZipPtr zip(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!zip)
        zipFailed(QStringLiteral("Zip"), &error);
    // zip_close hands the archive to the source; keep it alive to read the bytes back.
    zip_source_keep(target.get());

    const time_t stamp = fixedStamp();
    for (const TZelZipEntry &entry : entries) {
        // The source only points at the entry's bytes. They are read and compressed in zip_close,
        // so entries must stay unchanged until then.
        zip_source_t *data = zip_source_buffer(zip.get(), entry.Data.constData(), zip_uint64_t(entry.Data.size()), 0);
        if (!data)
            zipFailed(entry.Name, zip_get_error(zip.get()));
        // A later entry of the same name replaces the earlier one. On success the archive owns
        // data; after a failure it is still ours to free.
        const zip_int64_t index = zip_file_add(zip.get(), entry.Name.toUtf8().constData(), data,
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            zipFailed(entry.Name, zip_get_error(zip.get()));
        }
        zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        // A constant time keeps the clock out of the archive, so equal entries do not differ by
        // when they were written.
        zip_file_set_mtime(zip.get(), zip_uint64_t(index), stamp, 0);
    }
    // A failed close leaves the archive open, so the smart pointer must still hold it here and may
    // let go only after success.
    if (zip_close(zip.get()) != 0)
        zipFailed(QStringLiteral("Zip"), zip_get_error(zip.get()));
    zip.release(); // closed: zip_close freed it

    QByteArray bytes;
    if (zip_source_open(target.get()) != 0)
        zipFailed(QStringLiteral("Zip"), zip_source_error(target.get()));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(target.get(), buffer, sizeof buffer);
        if (n < 0) {
            zip_source_close(target.get());
            zipFailed(QStringLiteral("Zip"), zip_source_error(target.get()));
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    zip_source_close(target.get());
    return bytes;
}

void ZelWriteZipFile(const QString &fileName, const QList<TZelZipEntry> &entries)
{
    // The archive is complete before the file is touched, so a failed build leaves an existing
    // file as it was.
    const QByteArray bytes = ZelZipToBytes(entries);
    ZelWriteFileSafely(fileName, bytes);
}

// Names keeps the archive's order, while Index maps a name to its libzip index, which differs from
// its place in Names once an entry was skipped.
struct TZelZipReader::TImpl
{
    ZipPtr Zip;
    QStringList Names;
    QHash<QString, zip_uint64_t> Index;
    qint64 TotalSize = 0;
    qint64 Inflated = 0;
};

TZelZipReader::TZelZipReader(const QByteArray &bytes, qint64 totalSize) : d(std::make_unique<TImpl>())
{
    d->TotalSize = std::max<qint64>(0, totalSize);
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr source(zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error));
    if (!source)
        zipFailed(QStringLiteral("Zip"), &error);
    d->Zip.reset(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!d->Zip)
        zipFailed(QStringLiteral("Zip"), &error);
    // The archive owns the source now; it goes with zip_discard.
    source.release();

    const zip_int64_t count = zip_get_num_entries(d->Zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(d->Zip.get(), zip_uint64_t(i), 0);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        // Entries skipped here cannot be listed or read. Of several with one name, the first wins.
        if (!ZelIsBareFileName(name) || isLink(d->Zip.get(), zip_uint64_t(i)) || d->Index.contains(name))
            continue;
        d->Index.insert(name, zip_uint64_t(i));
        d->Names.append(name);
    }
}

TZelZipReader::~TZelZipReader() = default;

qint64 TZelZipReader::Inflated() const
{
    return d->Inflated;
}

const QStringList &TZelZipReader::Names() const
{
    return d->Names;
}

bool TZelZipReader::Contains(const QString &name) const
{
    return d->Index.contains(name);
}

QByteArray TZelZipReader::Read(const QString &name, qint64 maxSize) const
{
    const auto found = d->Index.constFind(name);
    if (found == d->Index.constEnd())
        throw TZelException(QStringLiteral("%1: no such entry").arg(name));
    const zip_uint64_t index = found.value();
    // With a total of 100 and 70 already inflated, a limit of 50 becomes 30. Inflated never passes
    // TotalSize, so the upper bound cannot go negative.
    maxSize = std::clamp<qint64>(maxSize, 0, d->TotalSize - d->Inflated);
    auto tooLarge = [&] { return TZelException(QStringLiteral("%1: the entry is too large").arg(name)); };
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Refuses an entry by its claimed size before anything is inflated.
    if (zip_stat_index(d->Zip.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
        && stat.size > zip_uint64_t(maxSize))
        throw tooLarge();
    zip_file_t *file = zip_fopen_index(d->Zip.get(), index, 0);
    if (!file)
        zipFailed(name, zip_get_error(d->Zip.get()));
    // The stored size is only a claim: the count below is what holds. It sizes the buffer up
    // front (one byte more, to see an entry that runs past it), within what the deflated bytes
    // can give (deflate packs at most 1032 to 1) and within 64 MB; beyond, the buffer grows
    // with what arrives.
    qint64 room = 65536;
    if (stat.valid & ZIP_STAT_SIZE) {
        room = qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(maxSize))) + 1;
        // An entry claiming 50 MB from 1,000 deflated bytes starts with 1000 * 1032 + 65536 =
        // 1,097,536 bytes, if maxSize allows that much.
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            room = std::min<qint64>(room, qint64(std::min<zip_uint64_t>(stat.comp_size, zip_uint64_t(maxSize))) * 1032 + 65536);
        room = std::min<qint64>(room, qint64(64) << 20);
    }
    QByteArray data;
    data.resize(qsizetype(std::max<qint64>(room, 1)));
    qint64 used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > maxSize) {
                zip_fclose(file);
                throw tooLarge();
            }
            // Doubles up to one byte past the limit: with maxSize 100,000, 65,536 grows to
            // 100,001. There must be room left for each read, since a read of zero bytes would
            // look like the end of the entry.
            data.resize(qsizetype(std::min<qint64>(2 * used, maxSize + 1)));
        }
        const zip_int64_t n = zip_fread(file, data.data() + used, zip_uint64_t(data.size() - used));
        if (n < 0) {
            // The text belongs to the open entry, so it is copied before the close.
            const QString message = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw TZelException(QStringLiteral("%1: %2").arg(name, message));
        }
        if (n == 0)
            break;
        used += n;
        // With maxSize 10, the eleventh byte arriving proves the entry too long, whatever its
        // header claims.
        if (used > maxSize) {
            zip_fclose(file);
            throw tooLarge();
        }
    }
    zip_fclose(file);
    data.resize(qsizetype(used));
    // Only a completed read is charged, and reading the same entry again charges it again.
    d->Inflated += used;
    return data;
}

QList<TZelZipEntry> ZelZipFromBytes(const QByteArray &bytes)
{
    // The reader lives only within this call, so its borrowed bytes outlast it, and the result
    // holds its entries in archive order.
    const TZelZipReader reader(bytes);
    QList<TZelZipEntry> result;
    for (const QString &name : reader.Names())
        result.append({name, reader.Read(name)});
    return result;
}
