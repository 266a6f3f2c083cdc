#include "document/ZelDocMetrics.h"

#include "foundation/ZelMath.h"
#include "foundation/ZelTextUtils.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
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
    if (text.size() < KeptTextLength)
        return TextWidthGost(font, metricsOf(font), text);
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept)
        if (kept->Text.size() == text.size() && kept->Font == font
            && (kept->Text.isSharedWith(text) || kept->Text == text)) {
            const TKeptWidth found = *kept;
            m_kept.erase(kept);
            m_kept.push_back(found);
            return found.Width;
        }
    const int width = TextWidthGost(font, metricsOf(font), text);
    if (m_kept.size() >= KeptTexts)
        m_kept.erase(m_kept.begin());
    m_kept.push_back({font, text, width});
    return width;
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

namespace {

// The room a wrap works in, kept from line to line and field to field (one wrap runs at a time
// on a thread); what one very long line took is given back on the next.
struct TZelWrapRoom
{
    std::vector<qsizetype> RunEnds;
    std::vector<qint64> Advances;
    std::vector<qsizetype> Points;

    static TZelWrapRoom &OfThisThread()
    {
        thread_local TZelWrapRoom room;
        constexpr size_t keptRoom = 1 << 16;
        if (room.Points.capacity() > keptRoom || room.RunEnds.capacity() > keptRoom)
            room = TZelWrapRoom();
        return room;
    }
};

// The cuts of one line. Runs end after each blank or hyphen; their advances are found once for
// the whole line, and its code point ends only when a word has to be cut. A segment starts at
// m_start, inside or at the beginning of run m_run (its first run).
class TZelWrapCutter
{
public:
    TZelWrapCutter(TZelWrapRoom &room, QStringView text, int limit, TZelWrapMeasure &measure);
    void Cut(std::vector<qsizetype> &cuts);

private:
    // What the first run of a segment measures from the segment's start.
    struct TFirstRun
    {
        qsizetype Below = 0;     // the end of a prefix narrower than the limit
        qsizetype Reach = 0;     // the end of one at least as wide, inside the first run; 0: none
        qint64 ReachAdvance = 0;
        qint64 Advance = 0;      // of the whole first run, once its end was measured
    };

    qsizetype runBegin(size_t r) const { return r == 0 ? qsizetype(0) : m_runEnds[r - 1]; }
    qint64 runAdvance(size_t r);
    int width(qint64 advance) const { return TZelWrapMeasure::Pixels(advance) + m_lean; }
    qsizetype pointIndex(qsizetype offset);
    qint64 prefixAdvance(qsizetype end);
    bool restFits(qint64 sum, size_t from);
    TFirstRun measureFirstRun();
    qsizetype firstReaching(qsizetype below, qsizetype reach);
    std::optional<qsizetype> cutInFirstRun(const TFirstRun &first);
    std::optional<size_t> runAfterLastFitting(qint64 firstAdvance);

    static constexpr qint64 unknown = std::numeric_limits<qint64>::min();

    QStringView m_text;
    qsizetype m_n;
    int m_limit;
    TZelWrapMeasure &m_measure;
    int m_lean;
    std::vector<qsizetype> &m_runEnds;
    std::vector<qint64> &m_advances;
    std::vector<qsizetype> &m_points; // code point ends of the line
    qsizetype m_start = 0;
    size_t m_run = 0;
};

TZelWrapCutter::TZelWrapCutter(TZelWrapRoom &room, QStringView text, int limit, TZelWrapMeasure &measure)
    : m_text(text), m_n(text.size()), m_limit(limit), m_measure(measure), m_lean(measure.Lean()),
      m_runEnds(room.RunEnds), m_advances(room.Advances), m_points(room.Points)
{
    m_runEnds.clear();
    for (qsizetype i = 0; i < m_n; ++i)
        if (isBreak(m_text[i]))
            m_runEnds.push_back(i + 1);
    if (m_runEnds.empty() || m_runEnds.back() != m_n)
        m_runEnds.push_back(m_n);
    m_advances.assign(m_runEnds.size(), unknown);
    m_points.clear();
}

qint64 TZelWrapCutter::runAdvance(size_t r)
{
    if (m_advances[r] == unknown)
        m_advances[r] = m_measure.Advance(m_text.sliced(runBegin(r), m_runEnds[r] - runBegin(r)));
    return m_advances[r];
}

// The number of code points before offset.
qsizetype TZelWrapCutter::pointIndex(qsizetype offset)
{
    if (m_points.empty())
        for (qsizetype i = 0; i < m_n; i = nextPoint(m_text, i))
            m_points.push_back(nextPoint(m_text, i));
    return qsizetype(std::upper_bound(m_points.begin(), m_points.end(), offset) - m_points.begin());
}

// The advance from the segment's start to end, inside the first run; the whole run's is kept.
qint64 TZelWrapCutter::prefixAdvance(qsizetype end)
{
    const qsizetype firstEnd = m_runEnds[m_run];
    return m_start == runBegin(m_run) && end == firstEnd ? runAdvance(m_run)
                                                          : m_measure.Advance(m_text.sliced(m_start, end - m_start));
}

// The whole rest fits when its width, summed on from sum after run from, is not wider.
bool TZelWrapCutter::restFits(qint64 sum, size_t from)
{
    for (size_t j = from + 1; j < m_runEnds.size() && width(sum) <= m_limit; ++j)
        sum += runAdvance(j);
    return width(sum) <= m_limit;
}

// A long first run is searched by doubling its prefix, so that a line without a break is not
// measured whole for every segment cut from it.
TZelWrapCutter::TFirstRun TZelWrapCutter::measureFirstRun()
{
    const qsizetype firstEnd = m_runEnds[m_run];
    TFirstRun first;
    first.Below = m_start;
    if (firstEnd - m_start <= keptRunLength) {
        first.Advance = prefixAdvance(firstEnd);
        if (width(first.Advance) >= m_limit) {
            first.Reach = firstEnd;
            first.ReachAdvance = first.Advance;
        }
        return first;
    }
    const qsizetype base = pointIndex(m_start);
    for (qsizetype k = 1;; k *= 2) {
        const qsizetype index = base + k - 1;
        const qsizetype end = index < qsizetype(m_points.size()) ? std::min(m_points[index], firstEnd) : firstEnd;
        const qint64 advance = prefixAdvance(end);
        if (end == firstEnd)
            first.Advance = advance;
        if (width(advance) >= m_limit) {
            first.Reach = end;
            first.ReachAdvance = advance;
            return first;
        }
        first.Below = end;
        if (end == firstEnd)
            return first;
    }
}

// The code point index of the first prefix of the first run that reaches the limit, by halving
// between a prefix narrower than it and one that reaches it.
qsizetype TZelWrapCutter::firstReaching(qsizetype below, qsizetype reach)
{
    qsizetype lo = pointIndex(below);
    qsizetype hi = pointIndex(reach);
    while (hi - lo > 1) {
        const qsizetype middle = lo + (hi - lo) / 2;
        if (width(prefixAdvance(m_points[middle - 1])) >= m_limit)
            hi = middle;
        else
            lo = middle;
    }
    return hi;
}

// The first run reaches the limit: no blank before it, so the cut falls after the last
// character that fits, at least one. None when the rest stays whole.
std::optional<qsizetype> TZelWrapCutter::cutInFirstRun(const TFirstRun &first)
{
    const qsizetype firstEnd = m_runEnds[m_run];
    // Only a tie leaves a doubt whether the rest is wider than the limit at all.
    if (width(first.ReachAdvance) == m_limit
        && restFits(first.Reach == firstEnd ? first.Advance : prefixAdvance(firstEnd), m_run))
        return std::nullopt;
    const qsizetype base = pointIndex(m_start);
    const qsizetype end = m_points[std::max(base + 1, firstReaching(first.Below, first.Reach) - 1) - 1];
    if (end >= m_n)
        return std::nullopt;
    return end;
}

// Later runs are whole: the line breaks after the last one that stays narrower. The run the
// next segment starts with; none when the rest stays whole.
std::optional<size_t> TZelWrapCutter::runAfterLastFitting(qint64 firstAdvance)
{
    qint64 sum = firstAdvance;
    size_t j = m_run + 1;
    for (; j < m_runEnds.size(); ++j) {
        const qint64 next = sum + runAdvance(j);
        if (width(next) >= m_limit) {
            if (width(next) == m_limit && restFits(next, j))
                return std::nullopt;
            break;
        }
        sum = next;
    }
    if (j == m_runEnds.size())
        return std::nullopt;
    return j;
}

void TZelWrapCutter::Cut(std::vector<qsizetype> &cuts)
{
    for (;;) {
        // A single character is never cut.
        if (nextPoint(m_text, m_start) >= m_n)
            return;
        const TFirstRun first = measureFirstRun();
        if (first.Reach != 0) {
            const std::optional<qsizetype> end = cutInFirstRun(first);
            if (!end)
                return;
            cuts.push_back(*end);
            if (*end == m_runEnds[m_run])
                ++m_run;
            m_start = *end;
            continue;
        }
        const std::optional<size_t> next = runAfterLastFitting(first.Advance);
        if (!next)
            return;
        m_run = *next;
        m_start = m_runEnds[m_run - 1];
        cuts.push_back(m_start);
    }
}

} // namespace

void ZelWrapCuts(QStringView text, int limit, TZelWrapMeasure &measure, std::vector<qsizetype> &cuts)
{
    cuts.clear();
    if (limit <= 0 || text.isEmpty())
        return;
    TZelWrapCutter(TZelWrapRoom::OfThisThread(), text, limit, measure).Cut(cuts);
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
