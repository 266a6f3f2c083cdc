/*
 * Gives a font another family name in memory and registers the result with Qt for the running
 * process. Registration finds the file by family, passes its bytes to ZelFontWithFamily and
 * accepts the font only if Qt then reports the wanted family. The rewrite swaps the name entries
 * and recomputes offsets and checksums, because a name table of another length shifts what follows
 * it. Failure travels as an empty result or false, so callers must test for that.
 */
#include "kernel/ZelFontStandIn.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

// A font of the program folder is read whole; none of the drawing standard's is near this.
constexpr qint64 MaxFontFile = 32 * 1024 * 1024;

// Neither reader checks its bounds; callers first make sure that the header and the whole record
// array lie inside the data.
quint16 u16(const QByteArray &d, qsizetype at) { return qFromBigEndian<quint16>(d.constData() + at); }
quint32 u32(const QByteArray &d, qsizetype at) { return qFromBigEndian<quint32>(d.constData() + at); }

void put16(QByteArray &d, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    d.append(b, 2);
}

void put32(QByteArray &d, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    d.append(b, 4);
}

// Adds up the data as big-endian 32-bit words, wrapping on overflow, with a short last word filled
// up with zeros: the bytes 00 00 00 01 02 give 0x00000001 + 0x02000000 = 0x02000001.
quint32 checksum(const QByteArray &d, qsizetype from, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < length; i += 4) {
        quint32 word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | (i + b < length ? quint8(d[from + i + b]) : 0);
        sum += word;
    }
    return sum;
}

struct TNameRecord
{
    quint16 Platform, Encoding, Language, NameId;
    // Raw bytes in the record's own encoding, so kept names are written back unchanged.
    QByteArray Text;
};

bool isFamilyName(quint16 id)
{
    // Family, unique id, full name, PostScript name, the typographic and WWS families and the
    // variations' PostScript prefix: every name a font list could show as the family.
    return id == 1 || id == 3 || id == 4 || id == 6 || id == 16 || id == 17 || id == 18 || id == 21 || id == 22 ||
           id == 25;
}

QByteArray utf16be(const QString &text)
{
    QByteArray out;
    for (QChar c : text)
        put16(out, c.unicode());
    return out;
}

// The original's names without its family names, and the family's names in their place.
bool renamedNameTable(const QByteArray &table, const QString &family, QByteArray &out)
{
    if (table.size() < 6)
        return false;
    const quint16 count = u16(table, 2), strings = u16(table, 4);
    if (6 + qsizetype(count) * 12 > table.size() || strings > table.size())
        return false;
    std::vector<TNameRecord> records;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + qsizetype(i) * 12;
        TNameRecord r{u16(table, at), u16(table, at + 2), u16(table, at + 4), u16(table, at + 6), {}};
        const qsizetype length = u16(table, at + 8), offset = qsizetype(strings) + u16(table, at + 10);
        if (offset + length > table.size())
            return false;
        // Languages from 0x8000 point into a language-tag list this table does not keep.
        if (isFamilyName(r.NameId) || r.Language >= 0x8000)
            continue;
        r.Text = table.mid(offset, length);
        records.push_back(std::move(r));
    }
    QString postScript;
    // Spaces, non-ASCII characters and the listed delimiters are dropped: "My Font (A)" becomes
    // "MyFontA".
    for (QChar c : family)
        if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("[](){}<>/%").contains(c))
            postScript += c;
    postScript.truncate(63);
    // Platform 3, encoding 1, language 0x0409 is Windows, Unicode, US English, whose texts are
    // UTF-16BE.
    for (quint16 id : {quint16(1), quint16(3), quint16(4), quint16(6)})
        records.push_back({3, 1, 0x0409, id, utf16be(id == 6 ? postScript : family)});
    // The format wants its records in this order, and the new ones were appended at the end.
    std::sort(records.begin(), records.end(), [](const TNameRecord &a, const TNameRecord &b) {
        return std::tie(a.Platform, a.Encoding, a.Language, a.NameId) <
               std::tie(b.Platform, b.Encoding, b.Language, b.NameId);
    });
    if (records.size() > 0xFFFF)
        return false;
    out.clear();
    // Format 0 has no language-tag list, which is why records needing one were dropped above.
    put16(out, 0);
    put16(out, quint16(records.size()));
    put16(out, quint16(6 + records.size() * 12));
    QByteArray texts;
    for (const TNameRecord &r : records) {
        // Lengths and offsets are 16-bit fields, so the texts together must stay within 65535
        // bytes.
        if (texts.size() + r.Text.size() > 0xFFFF)
            return false;
        put16(out, r.Platform);
        put16(out, r.Encoding);
        put16(out, r.Language);
        put16(out, r.NameId);
        put16(out, quint16(r.Text.size()));
        put16(out, quint16(texts.size()));
        texts += r.Text;
    }
    out += texts;
    return true;
}

} // namespace

QByteArray ZelFontWithFamily(const QByteArray &font, const QString &family)
{
    if (family.isEmpty() || font.size() < 12)
        return {};
    const quint32 version = u32(font, 0);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
        return {};
    const quint16 tables = u16(font, 4);
    if (tables == 0 || 12 + qsizetype(tables) * 16 > font.size())
        return {};
    struct TTable
    {
        quint32 Tag;
        QByteArray Data;
    };
    std::vector<TTable> list;
    bool named = false;
    for (int i = 0; i < tables; ++i) {
        const qsizetype at = 12 + qsizetype(i) * 16;
        const quint32 tag = u32(font, at);
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap and slip past the size
        // check.
        const qint64 offset = u32(font, at + 8), length = u32(font, at + 12);
        if (offset + length > font.size())
            return {};
        TTable table{tag, font.mid(offset, length)};
        if (tag == 0x6E616D65 /* name */) {
            QByteArray renamed;
            if (!renamedNameTable(table.Data, family, renamed))
                return {};
            table.Data = renamed;
            named = true;
        } else if (tag == 0x68656164 /* head */) {
            if (table.Data.size() < 12)
                return {};
            table.Data.replace(8, 4, QByteArray(4, '\0')); // the whole file's adjustment, set below
        }
        list.push_back(std::move(table));
    }
    if (!named)
        return {};
    // The table count is unchanged, so the original header with its search fields still holds;
    // with 3 tables the data begins at 12 + 3 * 16 = 60.
    QByteArray out = font.left(12);
    qsizetype offset = 12 + qsizetype(tables) * 16;
    QByteArray body;
    qsizetype headAt = -1;
    for (const TTable &t : list) {
        put32(out, t.Tag);
        put32(out, checksum(t.Data, 0, t.Data.size()));
        put32(out, quint32(offset + body.size()));
        put32(out, quint32(t.Data.size()));
        if (t.Tag == 0x68656164)
            headAt = offset + body.size();
        body += t.Data;
        // Pads to the next multiple of four and adds nothing when already there: 10 bytes gain 2,
        // 12 gain 0. The directory keeps the unpadded length.
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    out += body;
    if (headAt >= 0) {
        // The field is still zero here and starts on a word boundary, so writing the difference
        // makes the whole file sum to 0xB1B0AFBA.
        const quint32 adjustment = 0xB1B0AFBA - checksum(out, 0, out.size());
        char b[4];
        qToBigEndian(adjustment, b);
        out.replace(headAt + 8, 4, QByteArray(b, 4));
    }
    return out;
}

QString ZelFontStandInFile(const QString &programDir, const QString &family)
{
    // A family names a file of the folder, never a path.
    if (family.isEmpty() || family.contains(QLatin1Char('/')) || family.contains(QLatin1Char('\\')) ||
        family.startsWith(QLatin1Char('.')))
        return {};
    return programDir + QStringLiteral("Fonts/") + family + QStringLiteral(".ttf");
}

bool ZelRegisterFontStandIn(const QString &programDir, const QString &family)
{
    static QSet<QString> registered; // by path and family: once a run is enough
    // Upper case lets spellings that differ only in case share one entry; failures are not
    // entered, so a later call tries again.
    const QString key = programDir + QLatin1Char('\n') + family.toUpper();
    if (registered.contains(key))
        return true;
    const QString path = ZelFontStandInFile(programDir, family);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > MaxFontFile)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray renamed = ZelFontWithFamily(file.read(MaxFontFile), family);
    if (renamed.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFontFromData(renamed);
    if (id < 0)
        return false;
    // Qt may accept the data yet list it under another family; such a font is taken out again
    // below.
    for (const QString &name : QFontDatabase::applicationFontFamilies(id))
        if (name.compare(family, Qt::CaseInsensitive) == 0) {
            registered.insert(key);
            return true;
        }
    QFontDatabase::removeApplicationFont(id);
    return false;
}
