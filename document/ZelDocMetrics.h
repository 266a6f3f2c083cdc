#pragma once
// What the document core asks of the platform's fonts: the width and height of text, and
// which font families are installed. Tests put a fixed-advance measure and a fixed font list
// in place, so that layouts come out the same on every machine.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TZelTextMetrics
{
public:
    virtual ~TZelTextMetrics() = default;
    // Pixels; the lean of the italic drawing-standard fonts is included.
    virtual int TextWidth(const QFont &font, const QString &text) const = 0;
    // Pixels of one line in the font.
    virtual int LineHeight(const QFont &font) const = 0;
};

// The screen's font metrics. Layout measures many texts in one font in a row, so the metrics
// of the last font are kept.
class TZelScreenTextMetrics : public TZelTextMetrics
{
public:
    int TextWidth(const QFont &font, const QString &text) const override;
    int LineHeight(const QFont &font) const override;

private:
    const QFontMetrics &metricsOf(const QFont &font) const;

    mutable std::optional<QFont> m_font;
    mutable std::optional<QFontMetrics> m_metrics;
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

// Word wrap of the lines of a list field, in place: a line wider than limit is cut at the last
// blank or hyphen whose prefix stays narrower than limit (the blank or hyphen ends the first
// piece), else at the last character that fits, else after its first character. The first
// piece is a wrapped line (UseCF False); the rest keeps the line's own UseCF and is wrapped in
// turn. A limit of 0 or below wraps nothing: there is no width to fill.
void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, const std::function<int(const QString &)> &width);
// The same wrap of one line given a wrap of it kept from before (its pieces, in order): True
// when those pieces are the ones ZelWrapLines would make, found with two measures a piece
// instead of a search for every cut.
bool ZelWrapMatches(const QStringList &pieces, int limit, const std::function<int(const QString &)> &width);
