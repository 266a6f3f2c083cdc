/*
 * Finds page counts, page sizes and text in a PDF by searching its bytes, without following the
 * object tree. The streams are cut out and inflated first, then told apart as character maps or
 * page content by the keywords in them. The glyph codes of all content streams are joined into one
 * run, and only after that is the run decoded, once through each map. No code remembers its font,
 * so a font's text reads properly in the line of its own map, while other lines may hold stray
 * characters.
 */
#pragma once
// Reads back what a test printed to PDF: the pages with their sizes and the text drawn, decoded
// through the fonts' ToUnicode maps. Enough for the files Qt's PDF writer makes.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <algorithm>

struct TZelPdfContent
{
    int Pages = 0;
    // In points.
    QList<QSizeF> MediaBoxes;
    // The glyphs of all content streams decoded through each font's map, one line per map, with
    // white space and control characters left out.
    QString Text;
};

// A zlib stream inflated; empty when it is none.
inline QByteArray ZelInflate(const QByteArray &data)
{
    // qUncompress wants the expected size in front; it grows its buffer when the guess is short.
    const quint32 guess = quint32(std::min<qsizetype>(data.size() * 8, 64 * 1024 * 1024));
    QByteArray framed(4, '\0');
    // The size goes in front with the high byte first, as qUncompress reads it: 512 bytes give the
    // guess 4096, written as 00 00 10 00.
    framed[0] = char(guess >> 24);
    framed[1] = char(guess >> 16);
    framed[2] = char(guess >> 8);
    framed[3] = char(guess);
    framed += data;
    return qUncompress(framed);
}

inline TZelPdfContent ZelReadPdf(const QString &fileName)
{
    TZelPdfContent content;
    QFile file(fileName);
    // A file that cannot be opened gives the empty result: no pages, no boxes, no text.
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QByteArray pdf = file.readAll();
    // Latin-1 turns each byte into one character, so the expressions can run over binary data too.
    const QString latin = QString::fromLatin1(pdf);
    // The lookahead keeps /Type /Pages, the node that groups pages, out of the count.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    content.Pages = int(latin.count(page));
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    for (auto it = box.globalMatch(latin); it.hasNext();) {
        const auto m = it.next();
        content.MediaBoxes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }

    QList<QByteArray> streams;
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at + 1)) {
        // The word also ends "endstream", which must not open a stream of its own.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end")
            continue;
        // Steps over the 6 letters of the keyword and its line break; a break left in would hide
        // the first data byte from the zlib test below.
        qsizetype start = at + 6;
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.mid(start, 1) == "\n")
            ++start;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const QByteArray raw = pdf.mid(start, end - start);
        // Qt's writer deflates with a zlib header; the maps it writes stay plain.
        const QByteArray inflated = raw.startsWith('\x78') ? ZelInflate(raw) : QByteArray();
        streams << (inflated.isEmpty() ? raw : inflated);
        // Goes on behind the data, so that no keyword is looked for inside it.
        at = end;
    }

    QList<QHash<uint, QString>> maps;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    // Cuts hex digits into 16-bit codes: "00480069" gives 0x48 and 0x69. Fewer than four digits at
    // the end are dropped.
    auto codes = [](const QString &h) {
        QList<uint> list;
        for (qsizetype i = 0; i + 4 <= h.size(); i += 4)
            list << h.mid(i, 4).toUInt(nullptr, 16);
        return list;
    };
    // Each code becomes one UTF-16 unit, so a character outside the basic plane arrives as two
    // codes and is whole again in the string.
    auto unicode = [&](const QString &h) {
        QString s;
        for (uint c : codes(h))
            s += QChar(char16_t(c));
        return s;
    };
    // Hex digits, not yet decoded, because a map may stand behind the content that uses it.
    QByteArray glyphs;
    for (const QByteArray &s : std::as_const(streams)) {
        const QString text = QString::fromLatin1(s);
        if (text.contains(QLatin1String("beginbfrange")) || text.contains(QLatin1String("beginbfchar"))) {
            QHash<uint, QString> map;
            static const QRegularExpression range(QStringLiteral(
                "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]+>)"));
            const qsizetype rangesAt = text.indexOf(QLatin1String("beginbfrange"));
            const qsizetype rangesEnd = text.indexOf(QLatin1String("endbfrange"));
            if (rangesAt >= 0 && rangesEnd > rangesAt)
                for (auto it = range.globalMatch(text.mid(rangesAt, rangesEnd - rangesAt)); it.hasNext();) {
                    const auto m = it.next();
                    const uint from = m.captured(1).toUInt(nullptr, 16);
                    const uint to = m.captured(2).toUInt(nullptr, 16);
                    const QString dst = m.captured(3);
                    // An array names one string per code, a single value counts upwards. <0003>
                    // <0005> [<0041> <0042> <0043>] and <0003> <0005> <0041> both map 3 to A, 4 to
                    // B and 5 to C.
                    if (dst.startsWith(u'[')) {
                        uint c = from;
                        for (auto h = hex.globalMatch(dst); h.hasNext() && c <= to; ++c)
                            map.insert(c, unicode(h.next().captured(1)));
                    } else {
                        const uint base = dst.mid(1, dst.size() - 2).toUInt(nullptr, 16);
                        // The second condition ends the loop even when the range runs up to
                        // 0xFFFFFFFF, where c <= to would hold for every c.
                        for (uint c = from; c <= to && c - from < 65536; ++c)
                            map.insert(c, QString(QChar(char16_t(base + (c - from)))));
                    }
                }
            static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
            const qsizetype charsAt = text.indexOf(QLatin1String("beginbfchar"));
            const qsizetype charsEnd = text.indexOf(QLatin1String("endbfchar"));
            if (charsAt >= 0 && charsEnd > charsAt)
                for (auto it = single.globalMatch(text.mid(charsAt, charsEnd - charsAt)); it.hasNext();) {
                    const auto m = it.next();
                    map.insert(m.captured(1).toUInt(nullptr, 16), unicode(m.captured(2)));
                }
            maps << map;
        } else if (text.contains(QLatin1String(" Tj")) || text.contains(QLatin1String(" TJ"))) {
            static const QRegularExpression shown(QStringLiteral("<([0-9A-Fa-f]+)>\\s*Tj"));
            for (auto it = shown.globalMatch(text); it.hasNext();)
                glyphs += it.next().captured(1).toLatin1();
        }
    }
    const QList<uint> all = codes(QString::fromLatin1(glyphs));
    for (const QHash<uint, QString> &map : std::as_const(maps)) {
        QString line;
        for (uint c : all) {
            // A code the map does not know gives an empty string and adds nothing.
            const QString u = map.value(c);
            for (QChar ch : u)
                if (!ch.isSpace() && ch.unicode() >= 0x20)
                    line += ch;
        }
        content.Text += line + u'\n';
    }
    return content;
}
