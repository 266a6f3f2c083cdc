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

namespace {

int codePoints(const QString &text)
{
    return int(text.toUcs4().size());
}

} // namespace

TEST(ZelDocMetrics, WrapBreaksOnlyBetweenCodePoints)
{
    // "x" and 30 characters outside the basic plane, each one wide.
    QString text = QStringLiteral("x");
    for (int i = 0; i < 30; ++i)
        text += QString::fromUcs4(U"\U0001F600", 1);
    for (int limit : {1, 2, 3, 4, 7, 10}) {
        QList<TZelWrapLine> lines{{text, true}};
        ZelWrapLines(lines, limit, codePoints);
        QString joined;
        for (const TZelWrapLine &line : lines) {
            EXPECT_FALSE(line.Text.front().isLowSurrogate()) << limit;
            EXPECT_FALSE(line.Text.back().isHighSurrogate()) << limit;
            EXPECT_LE(codePoints(line.Text), std::max(1, limit)) << limit;
            joined += line.Text;
        }
        EXPECT_EQ(joined, text);
    }
    QList<TZelWrapLine> lines{{QString::fromUcs4(U"a\U0001F600\U0001F600\U0001F600", 4), true}};
    ZelWrapLines(lines, 3, codePoints);
    EXPECT_EQ(TextsOf(lines, &TZelWrapLine::Text),
              (QStringList{QString::fromUcs4(U"a\U0001F600", 2), QString::fromUcs4(U"\U0001F600\U0001F600", 2)}));
}

TEST(ZelDocMetrics, WrappingALongLineMeasuresLittleMoreThanItsLength)
{
    // 50,000 characters without a break, wrapped at 80: the text measured in all stays within
    // a small multiple of the line, where measuring every prefix again would be quadratic.
    const QString text(50000, u'w');
    qint64 measured = 0;
    QList<TZelWrapLine> lines{{text, true}, {QStringLiteral("short"), true}};
    ZelWrapLines(lines, 80, [&](const QString &t) {
        measured += t.size();
        return int(t.size());
    });
    ASSERT_EQ(lines.size(), 50000 / 79 + 1 + 1);
    EXPECT_EQ(lines[0].Text.size(), 79);
    EXPECT_EQ(lines.last().Text, QStringLiteral("short"));
    EXPECT_LT(measured, 20 * qint64(text.size()));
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
