#include "document/ZelDocMetrics.h"

#include "foundation/ZelMath.h"
#include "foundation/ZelTextUtils.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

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
    return Advance(font) * int(text.size());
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

void ZelWrapLines(QList<TZelWrapLine> &lines, int limit, const std::function<int(const QString &)> &width)
{
    if (limit <= 0)
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i).Text;
        if (text.isEmpty() || width(text) <= limit)
            continue;
        const qsizetype length = text.size();
        qsizetype cut = 0;
        for (qsizetype j = 1; j <= length; ++j) {
            const QChar c = text.at(j - 1);
            if (c != u' ' && c != u'-')
                continue;
            if (width(text.left(j)) >= limit)
                break;
            cut = j;
        }
        if (cut == 0)
            for (qsizetype j = 1; j <= length; ++j) {
                if (width(text.left(j)) >= limit)
                    break;
                cut = j;
            }
        if (cut == 0)
            cut = 1;
        if (cut < length) {
            lines.insert(i, TZelWrapLine{text.left(cut), false});
            lines[i + 1].Text = text.mid(cut);
        }
    }
}
