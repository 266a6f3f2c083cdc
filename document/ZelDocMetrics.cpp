#include "document/ZelDocMetrics.h"

#include "foundation/ZelMath.h"
#include "foundation/ZelTextUtils.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

const QFontMetricsF &TZelScreenTextMetrics::metricsFOf(const QFont &font) const
{
    if (!m_fontF || !(*m_fontF == font)) {
        m_fontF = font;
        m_metricsF.emplace(font);
    }
    return *m_metricsF;
}

qint64 TZelScreenTextMetrics::RunAdvance(const QFont &font, const QString &text) const
{
    // The advance is a whole number of 1/64 pixel, so it is kept exactly.
    return text.isEmpty() ? 0 : std::llround(metricsFOf(font).horizontalAdvance(text) * 64.0);
}

int TZelScreenTextMetrics::Lean(const QFont &font) const
{
    // Only italic fonts lean; the rule itself stays with TextWidthGost.
    if (!font.italic())
        return 0;
    const QString blank = QStringLiteral(" ");
    return TextWidthGost(font, metricsOf(font), blank) - metricsOf(font).horizontalAdvance(blank);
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

qint64 TZelFixedTextMetrics::RunAdvance(const QFont &font, const QString &text) const
{
    return qint64(TextWidth(font, text)) * 64;
}

int TZelFixedTextMetrics::LineHeight(const QFont &font) const
{
    return std::max(1, RoundHalfEven(pointSize(font) * m_height));
}

TZelRunAdvances &TZelTextMetrics::RunsOf(const QFont &font) const
{
    if (m_lastRuns && *m_lastFont == font)
        return *m_lastRuns;
    const QString key = font.key();
    // Every zoom is a font of its own: past a few dozen, what was kept for them all is let go.
    // The tables themselves stay where they are, since a measure may still refer to one.
    if (m_runs.size() >= 64 && m_runs.find(key) == m_runs.end())
        for (auto &[name, kept] : m_runs)
            kept->Release();
    std::unique_ptr<TZelRunAdvances> &runs = m_runs[key];
    if (!runs)
        runs = std::make_unique<TZelRunAdvances>();
    m_lastFont = font;
    m_lastRuns = runs.get();
    return *runs;
}

quint64 TZelRunAdvances::Hash(QStringView run) noexcept
{
    // Four units at a time, each step mixed by a multiply; the length goes in last, so that
    // runs that differ only by trailing zero units still differ.
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    quint64 h = 0;
    const char16_t *p = run.utf16();
    qsizetype n = run.size();
    for (; n >= 4; p += 4, n -= 4) {
        quint64 chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        h = (h ^ chunk) * k;
        h ^= h >> 29;
    }
    quint64 tail = 0;
    if (n > 0)
        std::memcpy(&tail, p, size_t(n) * sizeof(char16_t));
    h = (h ^ tail ^ (quint64(run.size()) << 48)) * k;
    return h ^ (h >> 32);
}

const qint64 *TZelRunAdvances::Find(QStringView run, quint64 hash) const noexcept
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const TSlot &slot = m_slots[i];
        if (slot.Length < 0)
            return nullptr;
        if (slot.Hash == hash && slot.Length == run.size()
            && std::memcmp(m_units.data() + slot.Offset, run.utf16(), size_t(run.size()) * sizeof(char16_t)) == 0)
            return &slot.Advance;
    }
}

void TZelRunAdvances::grow()
{
    std::vector<TSlot> old(std::max<size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const TSlot &slot : old) {
        if (slot.Length < 0)
            continue;
        size_t i = size_t(slot.Hash) & mask;
        while (m_slots[i].Length >= 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void TZelRunAdvances::Insert(QStringView run, quint64 hash, qint64 advance)
{
    // At most half full, so that a probe stays short.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_slots[i].Length >= 0)
        i = (i + 1) & mask;
    m_slots[i] = {hash, qsizetype(m_units.size()), run.size(), advance};
    m_units.insert(m_units.end(), run.utf16(), run.utf16() + run.size());
    ++m_count;
}

void TZelRunAdvances::clear() noexcept
{
    std::fill(m_slots.begin(), m_slots.end(), TSlot());
    m_units.clear();
    m_count = 0;
}

void TZelRunAdvances::Release() noexcept
{
    std::vector<TSlot>().swap(m_slots);
    std::vector<char16_t>().swap(m_units);
    m_count = 0;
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

// Runs longer than this are measured each time: they are rare, and keeping them would let one
// long text fill the memory.
constexpr qsizetype keptRunLength = 64;
// A font's kept runs are dropped when they grow beyond this many.
constexpr size_t keptRuns = 1 << 17;

bool isBreak(QChar c)
{
    return c == u' ' || c == u'-';
}

qsizetype nextPoint(QStringView text, qsizetype i)
{
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    return i + (pair ? 2 : 1);
}

} // namespace

TZelWrapMeasure::TZelWrapMeasure(const TZelTextMetrics &metrics, const QFont &font)
    : m_metrics(metrics), m_font(font), m_lean(metrics.Lean(font)), m_runs(metrics.RunsOf(font))
{
}

qint64 TZelWrapMeasure::Advance(QStringView run)
{
    if (run.isEmpty())
        return 0;
    if (run.size() > keptRunLength)
        return m_metrics.RunAdvance(m_font, run.toString());
    const quint64 hash = TZelRunAdvances::Hash(run);
    if (const qint64 *found = m_runs.Find(run, hash))
        return *found;
    if (m_runs.size() >= keptRuns)
        m_runs.clear();
    const qint64 advance = m_metrics.RunAdvance(m_font, run.toString());
    m_runs.Insert(run, hash, advance);
    return advance;
}

int TZelWrapMeasure::Width(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qint64 sum = 0;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isBreak(text[i])) {
            sum += Advance(text.sliced(begin, i + 1 - begin));
            begin = i + 1;
        }
    sum += Advance(text.sliced(begin));
    return Pixels(sum) + m_lean;
}

void ZelWrapCuts(QStringView text, int limit, TZelWrapMeasure &measure, std::vector<qsizetype> &cuts)
{
    cuts.clear();
    const qsizetype n = text.size();
    if (limit <= 0 || n == 0)
        return;
    // Room kept from line to line and field to field (one wrap runs at a time on a thread);
    // what one very long line took is given back on the next.
    thread_local std::vector<qsizetype> runEnds;
    thread_local std::vector<qint64> advances;
    thread_local std::vector<qsizetype> points;
    constexpr size_t keptRoom = 1 << 16;
    if (points.capacity() > keptRoom || runEnds.capacity() > keptRoom) {
        std::vector<qsizetype>().swap(runEnds);
        std::vector<qint64>().swap(advances);
        std::vector<qsizetype>().swap(points);
    }
    // Runs end after each blank or hyphen; their advances are found once for the whole line.
    runEnds.clear();
    for (qsizetype i = 0; i < n; ++i)
        if (isBreak(text[i]))
            runEnds.push_back(i + 1);
    if (runEnds.empty() || runEnds.back() != n)
        runEnds.push_back(n);
    constexpr qint64 unknown = std::numeric_limits<qint64>::min();
    advances.assign(runEnds.size(), unknown);
    auto runBegin = [&](size_t r) { return r == 0 ? qsizetype(0) : runEnds[r - 1]; };
    auto runAdvance = [&](size_t r) {
        if (advances[r] == unknown)
            advances[r] = measure.Advance(text.sliced(runBegin(r), runEnds[r] - runBegin(r)));
        return advances[r];
    };
    const int lean = measure.Lean();
    auto width = [&](qint64 advance) { return TZelWrapMeasure::Pixels(advance) + lean; };
    // Code point ends of the line, found only when a word has to be cut.
    points.clear();
    auto pointIndex = [&](qsizetype offset) {
        if (points.empty())
            for (qsizetype i = 0; i < n; i = nextPoint(text, i))
                points.push_back(nextPoint(text, i));
        // The number of code points before offset.
        return qsizetype(std::upper_bound(points.begin(), points.end(), offset) - points.begin());
    };

    // The whole rest fits when its width, summed on from sum after run from, is not wider.
    auto restFits = [&](qint64 sum, size_t from) {
        for (size_t j = from + 1; j < runEnds.size() && width(sum) <= limit; ++j)
            sum += runAdvance(j);
        return width(sum) <= limit;
    };

    qsizetype start = 0;
    size_t r = 0;
    for (;;) {
        // A single character is never cut.
        if (nextPoint(text, start) >= n)
            return;
        const qsizetype firstEnd = runEnds[r];
        const bool wholeRun = start == runBegin(r);
        auto prefixAdvance = [&](qsizetype end) {
            return wholeRun && end == firstEnd ? runAdvance(r) : measure.Advance(text.sliced(start, end - start));
        };
        // The first run: a long one is searched by doubling its prefix, so that a line without
        // a break is not measured whole for every segment cut from it.
        qsizetype below = start; // the end of a prefix narrower than the limit
        qsizetype reach = 0;     // the end of one at least as wide, inside the first run
        qint64 reachAdvance = 0;
        qint64 firstAdvance = 0;
        if (firstEnd - start > keptRunLength) {
            const qsizetype base = pointIndex(start);
            for (qsizetype k = 1;; k *= 2) {
                const qsizetype index = base + k - 1;
                const qsizetype end = index < qsizetype(points.size()) ? std::min(points[index], firstEnd) : firstEnd;
                const qint64 advance = prefixAdvance(end);
                if (end == firstEnd)
                    firstAdvance = advance;
                if (width(advance) >= limit) {
                    reach = end;
                    reachAdvance = advance;
                    break;
                }
                below = end;
                if (end == firstEnd)
                    break;
            }
        } else {
            firstAdvance = prefixAdvance(firstEnd);
            if (width(firstAdvance) >= limit) {
                reach = firstEnd;
                reachAdvance = firstAdvance;
            }
        }
        if (reach != 0) {
            // Only a tie leaves a doubt whether the rest is wider than the limit at all.
            if (width(reachAdvance) == limit
                && restFits(reach == firstEnd ? firstAdvance : prefixAdvance(firstEnd), r))
                return;
            // The first prefix of the first run that reaches the limit, by halving.
            const qsizetype base = pointIndex(start);
            qsizetype lo = pointIndex(below);
            qsizetype hi = pointIndex(reach);
            while (hi - lo > 1) {
                const qsizetype middle = lo + (hi - lo) / 2;
                if (width(prefixAdvance(points[middle - 1])) >= limit)
                    hi = middle;
                else
                    lo = middle;
            }
            // No blank before it: cut after the last character that fits, at least one.
            const qsizetype end = points[std::max(base + 1, hi - 1) - 1];
            if (end >= n)
                return;
            cuts.push_back(end);
            start = end;
            if (start == firstEnd)
                ++r;
            continue;
        }
        // Later runs are whole: the line breaks after the last one that stays narrower.
        qint64 sum = firstAdvance;
        size_t j = r + 1;
        for (; j < runEnds.size(); ++j) {
            const qint64 next = sum + runAdvance(j);
            if (width(next) >= limit) {
                if (width(next) == limit && restFits(next, j))
                    return;
                break;
            }
            sum = next;
        }
        if (j == runEnds.size())
            return;
        start = runEnds[j - 1];
        r = j;
        cuts.push_back(start);
    }
}

void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, TZelWrapMeasure &measure)
{
    if (limit <= 0)
        return;
    QList<TZelWrapLine> out;
    out.reserve(lines.size());
    std::vector<qsizetype> cuts;
    for (const TZelWrapLine &line : std::as_const(lines)) {
        ZelWrapCuts(line.Text, limit, measure, cuts);
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            out.append({line.Text.mid(from, cut - from), false});
            from = cut;
        }
        out.append({from == 0 ? line.Text : line.Text.mid(from), line.UseCF});
    }
    lines = std::move(out);
}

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
        ends.clear();
        for (qsizetype i = 0; i < text.size(); i = nextPoint(text, i))
            ends.push_back(nextPoint(text, i));
        const size_t count = ends.size();
        size_t first = 0;    // first code point of the rest
        qsizetype start = 0; // its UTF-16 offset
        for (;;) {
            const size_t rest = count - first;
            // The width of the first k code points of the rest.
            auto prefix = [&](size_t k) { return width(text.mid(start, ends[first + k - 1] - start)); };
            // The first prefix that is at least as wide as the limit; the rest stays whole when
            // it is not wider than the limit.
            size_t below = 0;
            size_t reach = 0;
            for (size_t k = 1;; k *= 2) {
                if (k >= rest) {
                    if (prefix(rest) <= limit)
                        break;
                    reach = rest;
                    break;
                }
                const int w = prefix(k);
                if (w >= limit) {
                    if (w > limit || prefix(rest) > limit)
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
                if (isBreak(text.at(ends[first + j - 1] - 1))) {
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
