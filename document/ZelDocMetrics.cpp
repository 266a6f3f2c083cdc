#include "document/ZelDocMetrics.h"

#include "foundation/ZelMath.h"
#include "foundation/ZelTextUtils.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <vector>

namespace {

std::unique_ptr<TZelTextMetrics> &metricsSlot()
{
    static std::unique_ptr<TZelTextMetrics> slot = std::make_unique<TZelScreenTextMetrics>();
    return slot;
}

std::unique_ptr<TZelFontCatalog> &catalogSlot()
{
    static std::unique_ptr<TZelFontCatalog> slot = std::make_unique<TZelFontCatalog>();
    return slot;
}

double pointSize(const QFont &font)
{
    const double size = font.pointSizeF();
    return size > 0 ? size : 12.0;
}

} // namespace

const QFontMetrics &TZelScreenTextMetrics::metricsOf(const QFont &font) const
{
    if (!m_font || !(*m_font == font)) {
        m_font = font;
        m_metrics.emplace(font);
    }
    return *m_metrics;
}

int TZelScreenTextMetrics::TextWidth(const QFont &font, const QString &text) const
{
    return TextWidthGost(font, metricsOf(font), text);
}

int TZelScreenTextMetrics::LineHeight(const QFont &font) const
{
    return metricsOf(font).height();
}

int TZelFixedTextMetrics::Advance(const QFont &font) const
{
    return std::max(1, RoundHalfEven(pointSize(font) * m_advance));
}

int TZelFixedTextMetrics::TextWidth(const QFont &font, const QString &text) const
{
    // One advance a character, a character outside the basic plane included.
    qsizetype characters = 0;
    for (const QChar c : text)
        characters += c.isLowSurrogate() ? 0 : 1;
    return Advance(font) * int(characters);
}

int TZelFixedTextMetrics::LineHeight(const QFont &font) const
{
    return std::max(1, RoundHalfEven(pointSize(font) * m_height));
}

bool TZelFontCatalog::IsInstalled(const QString &family) const
{
    static const QStringList families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

bool TZelFixedFontCatalog::IsInstalled(const QString &family) const
{
    return m_families.contains(family, Qt::CaseInsensitive);
}

const TZelTextMetrics &ZelTextMetrics()
{
    return *metricsSlot();
}

std::unique_ptr<TZelTextMetrics> SetZelTextMetrics(std::unique_ptr<TZelTextMetrics> metrics)
{
    std::unique_ptr<TZelTextMetrics> previous = std::move(metricsSlot());
    metricsSlot() = metrics ? std::move(metrics) : std::make_unique<TZelScreenTextMetrics>();
    return previous;
}

const TZelFontCatalog &ZelFontCatalog()
{
    return *catalogSlot();
}

std::unique_ptr<TZelFontCatalog> SetZelFontCatalog(std::unique_ptr<TZelFontCatalog> catalog)
{
    std::unique_ptr<TZelFontCatalog> previous = std::move(catalogSlot());
    catalogSlot() = catalog ? std::move(catalog) : std::make_unique<TZelFontCatalog>();
    return previous;
}

namespace {

// UTF-16 offsets after each code point of text: breaks fall only there, so no character outside
// the basic plane is ever cut in half.
void codePointEnds(const QString &text, std::vector<qsizetype> &ends)
{
    ends.clear();
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
        ends.push_back(i);
    }
}

bool isBreakAfter(const QString &text, qsizetype end)
{
    const QChar c = text.at(end - 1);
    return c == u' ' || c == u'-';
}

} // namespace

void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, const std::function<int(const QString &)> &width)
{
    if (limit <= 0)
        return;
    // The result is built anew, and each cut is found by doubling and halving the measured
    // prefix: a long line costs its length times a logarithm, not its length squared.
    QList<TZelWrapLine> out;
    out.reserve(lines.size());
    std::vector<qsizetype> ends;
    for (const TZelWrapLine &line : std::as_const(lines)) {
        const QString &text = line.Text;
        if (text.isEmpty()) {
            out.append(line);
            continue;
        }
        codePointEnds(text, ends);
        const size_t count = ends.size();
        size_t first = 0;    // first code point of the rest
        qsizetype start = 0; // its UTF-16 offset
        for (;;) {
            const size_t rest = count - first;
            // The width of the first k code points of the rest.
            auto prefix = [&](size_t k) { return width(text.mid(start, ends[first + k - 1] - start)); };
            // The first prefix that is at least as wide as the limit; the rest fits when even
            // the whole of it is not wider than the limit.
            size_t below = 0;
            size_t reach = 0;
            for (size_t k = 1;; k *= 2) {
                if (k >= rest) {
                    if (prefix(rest) <= limit)
                        break;
                    reach = rest;
                    break;
                }
                if (prefix(k) >= limit) {
                    reach = k;
                    break;
                }
                below = k;
            }
            if (reach == 0) {
                out.append({text.mid(start), line.UseCF});
                break;
            }
            while (reach - below > 1) {
                const size_t middle = below + (reach - below) / 2;
                if (prefix(middle) >= limit)
                    reach = middle;
                else
                    below = middle;
            }
            // Every shorter prefix is narrower than the limit: cut after the last blank or
            // hyphen among them, else after the last of them, else after the first character.
            size_t cut = 0;
            for (size_t j = reach - 1; j >= 1; --j)
                if (isBreakAfter(text, ends[first + j - 1])) {
                    cut = j;
                    break;
                }
            if (cut == 0)
                cut = std::max<size_t>(1, reach - 1);
            if (cut >= rest) {
                out.append({text.mid(start), line.UseCF});
                break;
            }
            const qsizetype end = ends[first + cut - 1];
            out.append({text.mid(start, end - start), false});
            first += cut;
            start = end;
        }
    }
    lines = std::move(out);
}

bool ZelWrapMatches(const QStringList &pieces, int limit, const std::function<int(const QString &)> &width)
{
    if (pieces.isEmpty())
        return false;
    if (limit <= 0)
        return pieces.size() == 1;
    std::vector<qsizetype> ends;
    // What is left at the end stays whole when it fits, or when it is one character.
    auto lastStays = [&](const QString &last) {
        if (last.isEmpty() || width(last) <= limit)
            return true;
        codePointEnds(last, ends);
        return ends.size() == 1;
    };
    if (pieces.size() == 1)
        return lastStays(pieces.front());
    for (qsizetype j = 0; j + 1 < pieces.size(); ++j) {
        const QString &piece = pieces.at(j);
        if (piece.isEmpty())
            return false;
        // The rest is wrapped at all only when it is wider than the limit; a tie on the way
        // is settled by measuring the whole rest.
        auto restIsWider = [&] { return width(QStringList(pieces.mid(j)).join(QString())) > limit; };
        const int pieceWidth = width(piece);
        codePointEnds(piece, ends);
        if (pieceWidth >= limit) {
            // Only a single character may be as wide as the limit.
            if (ends.size() != 1 || (pieceWidth == limit && !restIsWider()))
                return false;
            continue;
        }
        // The prefix of the rest up to the next possible cut must reach the limit.
        const bool atBreak = isBreakAfter(piece, piece.size());
        if (!atBreak)
            for (qsizetype i = 0; i < piece.size(); ++i)
                if (piece.at(i) == u' ' || piece.at(i) == u'-')
                    return false;
        QString reach = piece;
        bool found = false;
        bool whole = true;
        for (qsizetype k = j + 1; k < pieces.size() && !found; ++k) {
            const QString &next = pieces.at(k);
            if (!atBreak) {
                // One character more.
                const bool pair = next.size() > 1 && next.at(0).isHighSurrogate() && next.at(1).isLowSurrogate();
                const qsizetype take = next.isEmpty() ? 0 : (pair ? 2 : 1);
                reach += next.left(take);
                found = take > 0;
                whole = k + 1 == pieces.size() && take == next.size();
                continue;
            }
            for (qsizetype i = 0; i < next.size(); ++i)
                if (next.at(i) == u' ' || next.at(i) == u'-') {
                    reach += next.left(i + 1);
                    found = true;
                    whole = k + 1 == pieces.size() && i + 1 == next.size();
                    break;
                }
            if (!found)
                reach += next;
        }
        if (!found && !atBreak)
            return false;
        // Without a later break the whole rest is measured: that happens once a line, since
        // every later piece then has no break of its own.
        const int reachWidth = width(reach);
        if (reachWidth < limit || (reachWidth == limit && (whole || !restIsWider())))
            return false;
    }
    return !pieces.last().isEmpty() && lastStays(pieces.last());
}
