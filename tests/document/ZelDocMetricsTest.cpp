#include "document/ZelDocMetrics.h"

#include "ZelTestTexts.h"

#include <gtest/gtest.h>

namespace {

QList<TZelWrapLine> wrap(const QString &text, int limit, int advance = 1)
{
    QList<TZelWrapLine> lines{{text, true}};
    ZelWrapLines(lines, limit, [advance](const QString &t) { return int(t.size()) * advance; });
    return lines;
}

} // namespace

TEST(ZelDocMetrics, WrapCases)
{
    struct Case
    {
        QString text;
        int limit;
        QStringList lines;
    };
    const Case cases[] = {
        // Fits: untouched (equality fits).
        {QStringLiteral("abc def"), 7, {QStringLiteral("abc def")}},
        // Cut after the last blank whose prefix is narrower than the limit; the blank stays.
        {QStringLiteral("abc def ghi"), 9, {QStringLiteral("abc def "), QStringLiteral("ghi")}},
        // A hyphen is a break too.
        {QStringLiteral("один-два"), 6, {QStringLiteral("один-"), QStringLiteral("два")}},
        // A word longer than the width: cut at the last character that fits.
        {QStringLiteral("abcdefgh"), 3, {QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef"),
                                         QStringLiteral("gh")}},
        // A single character wider than the width still makes a line of one character.
        {QStringLiteral("xyz"), 1, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
        // No width: nothing wraps.
        {QStringLiteral("abc def"), 0, {QStringLiteral("abc def")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextsOf(wrap(c.text, c.limit), &TZelWrapLine::Text), c.lines) << c.text.toStdString() << " / " << c.limit;
}

TEST(ZelDocMetrics, WrappedPiecesAreSoftAndTheRestKeepsItsBreak)
{
    const QList<TZelWrapLine> lines = wrap(QStringLiteral("aa bb cc"), 4);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[0].UseCF);
    EXPECT_FALSE(lines[1].UseCF);
    EXPECT_TRUE(lines[2].UseCF);
}

TEST(ZelDocMetrics, FixedMetricsFollowThePointSize)
{
    const TZelFixedTextMetrics metrics;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    EXPECT_EQ(metrics.TextWidth(font, QStringLiteral("abcd")), 24);
    EXPECT_EQ(metrics.LineHeight(font), 12);
    font.setPointSize(1);
    EXPECT_EQ(metrics.TextWidth(font, QStringLiteral("ab")), 2); // never below one pixel
}

TEST(ZelDocMetrics, FixedCatalogIgnoresCase)
{
    const TZelFixedFontCatalog catalog({QStringLiteral("Arial")});
    EXPECT_TRUE(catalog.IsInstalled(QStringLiteral("ARIAL")));
    EXPECT_FALSE(catalog.IsInstalled(QStringLiteral("Nope")));
}
