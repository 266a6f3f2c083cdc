#include "document/ZelDocMetrics.h"

#include "ZelTestTexts.h"

#include <gtest/gtest.h>

#include <random>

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

TEST(ZelDocMetrics, AStoredWrapMatchesOnlyWhenItIsTheWrapMadeNow)
{
    // Uneven widths, so that ties and wide characters come up: "W" 3, "-" and " " 1, others 2.
    const auto width = [](const QString &text) {
        int w = 0;
        for (const QChar c : text)
            w += c == u'W' ? 3 : (c == u' ' || c == u'-') ? 1 : c.isLowSurrogate() ? 0 : 2;
        return w;
    };
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("W"), QStringLiteral(" "), QStringLiteral("-"),
                               QString::fromUcs4(U"\U0001F600", 1)};
    std::mt19937 random(5);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int n = 1 + int(random() % 40); n > 0; --n)
            text += alphabet.at(random() % alphabet.size());
        const int limit = 1 + int(random() % 20);
        QList<TZelWrapLine> lines{{text, true}};
        ZelWrapLines(lines, limit, width);
        const QStringList pieces = TextsOf(lines, &TZelWrapLine::Text);
        ASSERT_TRUE(ZelWrapMatches(pieces, limit, width)) << text.toStdString() << " / " << limit;
        if (pieces.size() < 2)
            continue;
        // Any other cut between two pieces does not match.
        for (int shift : {-1, 1}) {
            QStringList other = pieces;
            const qsizetype k = qsizetype(random() % (other.size() - 1));
            QString &left = other[k];
            QString &right = other[k + 1];
            const bool pair = [&](const QString &t, qsizetype at) {
                return at > 0 && at < t.size() && t.at(at).isLowSurrogate();
            }(shift < 0 ? left : right, shift < 0 ? left.size() - 1 : 1);
            const int units = pair ? 2 : 1;
            if (shift < 0 && left.size() > units) {
                right.prepend(left.right(units));
                left.chop(units);
            } else if (shift > 0 && right.size() > units) {
                left.append(right.left(units));
                right.remove(0, units);
            } else {
                continue;
            }
            QList<TZelWrapLine> again{{other.join(QString()), true}};
            ZelWrapLines(again, limit, width);
            if (TextsOf(again, &TZelWrapLine::Text) != other) {
                EXPECT_FALSE(ZelWrapMatches(other, limit, width)) << other.join(u'|').toStdString() << " / " << limit;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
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
