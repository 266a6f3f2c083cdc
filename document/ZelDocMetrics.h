#pragma once
// What the document core asks of the platform's fonts: the width and height of text, and
// which font families are installed. Tests put a fixed-advance measure and a fixed font list
// in place, so that layouts come out the same on every machine.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// Advances of runs in one font, 1/64 pixel. An open table: each slot keeps its run's hash, and
// the runs' units lie end to end in one buffer, so that a lookup compares units only where the
// hashes agree and a new run costs no allocation of its own.
class TZelRunAdvances
{
public:
    static quint64 Hash(QStringView run) noexcept;
    // Null when the run was not kept.
    const qint64 *Find(QStringView run, quint64 hash) const noexcept;
    // The run must not be kept already.
    void Insert(QStringView run, quint64 hash, qint64 advance);
    size_t size() const noexcept { return m_count; }
    // Forgets every run; the room stays for the next ones.
    void clear() noexcept;
    // Forgets every run and gives the room back.
    void Release() noexcept;

private:
    struct TSlot
    {
        quint64 Hash = 0;
        qsizetype Offset = 0;
        qsizetype Length = -1; // -1: empty
        qint64 Advance = 0;
    };
    void grow();

    std::vector<TSlot> m_slots;
    std::vector<char16_t> m_units;
    size_t m_count = 0;
};

class TZelTextMetrics
{
public:
    virtual ~TZelTextMetrics() = default;
    // Pixels; the lean of the italic drawing-standard fonts is included.
    virtual int TextWidth(const QFont &font, const QString &text) const = 0;
    // Pixels of one line in the font.
    virtual int LineHeight(const QFont &font) const = 0;
    // The advance of text drawn alone, in 1/64 pixel, without the lean.
    virtual qint64 RunAdvance(const QFont &font, const QString &text) const = 0;
    // What TextWidth adds to every text that is not empty.
    virtual int Lean(const QFont &) const { return 0; }

    // The advances kept for a font, for TZelWrapMeasure.
    TZelRunAdvances &RunsOf(const QFont &font) const;

private:
    mutable std::unordered_map<QString, std::unique_ptr<TZelRunAdvances>> m_runs;
    mutable std::optional<QFont> m_lastFont;
    mutable TZelRunAdvances *m_lastRuns = nullptr;
};

// The screen's font metrics. Layout measures many texts in one font in a row, so the metrics
// of the last font are kept. A long line is measured by every paint of its field, by a click
// into it and by the editor opened there: the widths of the last few long texts are kept too.
class TZelScreenTextMetrics : public TZelTextMetrics
{
public:
    int TextWidth(const QFont &font, const QString &text) const override;
    int LineHeight(const QFont &font) const override;
    qint64 RunAdvance(const QFont &font, const QString &text) const override;
    int Lean(const QFont &font) const override;

    // Texts shorter than this are measured each time.
    static constexpr qsizetype KeptTextLength = 4096;
    static constexpr size_t KeptTexts = 8;

private:
    const QFontMetrics &metricsOf(const QFont &font) const;
    const QFontMetricsF &metricsFOf(const QFont &font) const;

    struct TKeptWidth
    {
        QFont Font;
        QString Text; // shares the measured text's data, copies nothing
        int Width = 0;
    };
    mutable std::vector<TKeptWidth> m_kept; // the latest last

    mutable std::optional<QFont> m_font;
    mutable std::optional<QFontMetrics> m_metrics;
    mutable std::optional<QFont> m_fontF;
    mutable std::optional<QFontMetricsF> m_metricsF;
};

// Every character is AdvancePerPoint x the point size wide (at least 1 pixel), every line
// HeightPerPoint x the point size high (at least 1 pixel).
class TZelFixedTextMetrics : public TZelTextMetrics
{
public:
    explicit TZelFixedTextMetrics(double advancePerPoint = 0.5, double heightPerPoint = 1.0)
        : m_advance(advancePerPoint), m_height(heightPerPoint)
    {
    }
    int TextWidth(const QFont &font, const QString &text) const override;
    int LineHeight(const QFont &font) const override;
    qint64 RunAdvance(const QFont &font, const QString &text) const override;
    int Advance(const QFont &font) const;

private:
    double m_advance;
    double m_height;
};

class TZelFontCatalog
{
public:
    virtual ~TZelFontCatalog() = default;
    // True when a font family of that name (any letter case) is installed.
    virtual bool IsInstalled(const QString &family) const;
};

class TZelFixedFontCatalog : public TZelFontCatalog
{
public:
    explicit TZelFixedFontCatalog(QStringList families) : m_families(std::move(families)) {}
    bool IsInstalled(const QString &family) const override;

private:
    QStringList m_families;
};

// The measures in force; never null.
const TZelTextMetrics &ZelTextMetrics();
std::unique_ptr<TZelTextMetrics> SetZelTextMetrics(std::unique_ptr<TZelTextMetrics> metrics);
const TZelFontCatalog &ZelFontCatalog();
std::unique_ptr<TZelFontCatalog> SetZelFontCatalog(std::unique_ptr<TZelFontCatalog> catalog);

struct TZelWrapLine
{
    QString Text;
    bool UseCF = false;
};

// The width that word wrap measures with: a text is cut into runs, each ending after a blank or
// hyphen (the places a line may break), and its width is the sum of the runs' advances, rounded
// once, plus the font's lean. Each run is measured once per font and kept, so that a document
// of many similar lines is measured by its distinct words. The same function serves every
// layout, so a wrap made now and one made on load are the same.
class TZelWrapMeasure
{
public:
    TZelWrapMeasure(const TZelTextMetrics &metrics, const QFont &font);
    // 1/64 pixel; runs longer than a word are measured but not kept.
    qint64 Advance(QStringView run);
    // Pixels; 0 for the empty text.
    int Width(QStringView text);
    int Lean() const { return m_lean; }
    static int Pixels(qint64 advance) { return int((advance + 32) >> 6); }


private:
    const TZelTextMetrics &m_metrics;
    QFont m_font;
    int m_lean = 0;
    TZelRunAdvances &m_runs;
};

// Word wrap of one line of a list field: a line wider than limit is cut at the last blank or
// hyphen whose prefix stays narrower than limit (the blank or hyphen ends the first piece),
// else at the last character that fits, else after its first character; the rest is wrapped in
// turn. Cuts fall between code points only. A limit of 0 or below wraps nothing. Gives the
// UTF-16 end of every piece but the last; none when the line stays whole.
void ZelWrapCuts(QStringView text, int limit, TZelWrapMeasure &measure, std::vector<qsizetype> &cuts);

// The same wrap over lines, in place, with any width function (widths must not shrink as a
// text grows); the first piece is a wrapped line (UseCF False), the rest keeps the line's own
// UseCF.
void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, const std::function<int(const QString &)> &width);
void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, TZelWrapMeasure &measure);
