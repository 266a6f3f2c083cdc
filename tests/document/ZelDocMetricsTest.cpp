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

namespace {

// Uneven widths, so that ties and wide characters come up: "W" 3, "-" and " " 1, others 2, in
// 1/64 pixel with half a pixel taken off after each "aW", so that rounding the sum of the runs
// matters; one pixel of lean.
class TUnevenMetrics : public TZelTextMetrics
{
public:
    int TextWidth(const QFont &font, const QString &text) const override
    {
        return int((RunAdvance(font, text) + 32) >> 6) + Lean(font);
    }
    int LineHeight(const QFont &) const override { return 1; }
    qint64 RunAdvance(const QFont &, const QString &text) const override
    {
        ++Measured;
        qint64 w = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            w += 64 * (c == u'W' ? 3 : (c == u' ' || c == u'-') ? 1 : c.isLowSurrogate() ? 0 : 2);
            if (c == u'W' && i > 0 && text.at(i - 1) == u'a')
                w -= 32;
        }
        return w;
    }
    int Lean(const QFont &) const override { return 1; }
    mutable int Measured = 0;
};

} // namespace

TEST(ZelDocMetrics, TheRunWrapCutsWhereTheSearchOverEveryPrefixCuts)
{
    // The wrap over runs measures each run once; the plain wrap measures prefixes of every
    // length with the same width: both must cut at the same places.
    const TUnevenMetrics metrics;
    TZelWrapMeasure measure(metrics, QFont());
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("W"), QStringLiteral(" "), QStringLiteral("-"),
                               QString::fromUcs4(U"\U0001F600", 1)};
    std::mt19937 random(5);
    int wrapped = 0;
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // Some words longer than the first-run search's threshold.
        const int length = 1 + int(random() % (round % 10 == 0 ? 300 : 40));
        for (int n = length; n > 0; --n)
            text += alphabet.at(random() % (round % 5 == 0 ? 2 : alphabet.size()));
        const int limit = 1 + int(random() % 20);
        QList<TZelWrapLine> byRuns{{text, true}};
        ZelWrapLines(byRuns, limit, measure);
        QList<TZelWrapLine> byPrefixes{{text, true}};
        ZelWrapLines(byPrefixes, limit, [&](const QString &t) { return measure.Width(t); });
        ASSERT_EQ(TextsOf(byRuns, &TZelWrapLine::Text), TextsOf(byPrefixes, &TZelWrapLine::Text))
            << text.toStdString() << " / " << limit;
        wrapped += byRuns.size() > 1;
    }
    EXPECT_GT(wrapped, 2000);
}

TEST(ZelDocMetrics, EachRunIsMeasuredOncePerFont)
{
    const TUnevenMetrics metrics;
    QList<TZelWrapLine> lines;
    for (int i = 0; i < 200; ++i)
        lines.append({QStringLiteral("aaa WWW-aa aW aaaa"), true});
    TZelWrapMeasure measure(metrics, QFont());
    ZelWrapLines(lines, 20, measure);
    // "aaa ", "WWW-", "aa ", "aW ", "aaaa": five runs, however many lines hold them.
    EXPECT_EQ(metrics.Measured, 5);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_EQ(lines[0].Text, QStringLiteral("aaa WWW-"));
    // 5 + 5.5 + 8 rounds to 19, with the lean 20: as wide as the limit, so it stays whole.
    EXPECT_EQ(lines[1].Text, QStringLiteral("aa aW aaaa"));
    // Widths: the runs' advances summed, rounded once, and the lean added once.
    EXPECT_EQ(measure.Width(QStringLiteral("aW aW ")), 11 + 1);
    EXPECT_EQ(measure.Width(QString()), 0);
}

TEST(ZelDocMetrics, ARunIsMeasuredAsTheScreenMeasuresTheText)
{
    // Without a blank or hyphen a text is one run: its width is the screen's width of it.
    const TZelScreenTextMetrics screen;
    for (const QString family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Serif")}) {
        QFont font(family);
        font.setPointSize(11);
        TZelWrapMeasure measure(screen, font);
        for (const QString &text : {QStringLiteral("Wavy"), QStringLiteral("Тъкань"), QStringLiteral("fifl,AV."),
                                    QString::fromUcs4(U"x\U0001F600y", 3)})
            EXPECT_EQ(measure.Width(text), screen.TextWidth(font, text)) << text.toStdString();
    }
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

TEST(ZelDocMetrics, TheRunTableGivesEachRunItsOwnAdvance)
{
    // Runs that share their first units, differ only in their length, in one unit of a
    // surrogate pair or in a trailing zero unit, and many more to make the table grow.
    QStringList runs{QStringLiteral("a"),
                     QStringLiteral("a "),
                     QStringLiteral("a-"),
                     QStringLiteral(" a"),
                     QStringLiteral("abcd"),
                     QStringLiteral("abcde"),
                     QStringLiteral("abcdf"),
                     QString(QStringLiteral("abcd")) + QChar(0),
                     QString::fromUcs4(U"x\U0001F600", 2),
                     QString::fromUcs4(U"x\U0001F601", 2),
                     QString::fromUcs4(U"\U0001F600x", 2),
                     QString(QChar(0xD83D)),
                     QString(64, u'w')};
    std::mt19937 random(11);
    const QStringList alphabet{QStringLiteral("a"), QStringLiteral("Я"), QStringLiteral(" "),
                               QString::fromUcs4(U"\U0001F600", 1)};
    while (runs.size() < 20000) {
        QString run;
        for (int n = 1 + int(random() % 12); n > 0; --n)
            run += alphabet.at(random() % alphabet.size());
        if (!runs.contains(run))
            runs << run;
    }
    TZelRunAdvances table;
    for (qsizetype i = 0; i < runs.size(); ++i)
        table.Insert(runs.at(i), TZelRunAdvances::Hash(runs.at(i)), qint64(i) * 7);
    ASSERT_EQ(table.size(), size_t(runs.size()));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qint64 *found = table.Find(runs.at(i), TZelRunAdvances::Hash(runs.at(i)));
        ASSERT_NE(found, nullptr) << i;
        ASSERT_EQ(*found, qint64(i) * 7) << i;
        const QString other = runs.at(i) + u'!';
        EXPECT_EQ(table.Find(other, TZelRunAdvances::Hash(other)), nullptr) << i;
    }
    table.clear();
    EXPECT_EQ(table.Find(runs.front(), TZelRunAdvances::Hash(runs.front())), nullptr);
    table.Insert(runs.front(), TZelRunAdvances::Hash(runs.front()), 5);
    EXPECT_EQ(*table.Find(runs.front(), TZelRunAdvances::Hash(runs.front())), 5);
}

TEST(ZelDocMetrics, EachFontKeepsItsOwnRuns)
{
    // One metrics for two sizes, asked in turn: a run measured in one size must not answer
    // for the other.
    const TZelFixedTextMetrics metrics;
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSize(10);
    QFont large = small;
    large.setPointSize(20);
    for (int round = 0; round < 3; ++round) {
        TZelWrapMeasure inSmall(metrics, small);
        EXPECT_EQ(inSmall.Width(QStringLiteral("ab cd")), 25);
        TZelWrapMeasure inLarge(metrics, large);
        EXPECT_EQ(inLarge.Width(QStringLiteral("ab cd")), 50);
        EXPECT_EQ(inLarge.Width(QString::fromUcs4(U"\U0001F600x", 2)), 20);
    }
}

TEST(ZelDocMetrics, ALongTextKeptMeasuresAsItsOwnText)
{
    TZelScreenTextMetrics metrics;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(12);
    QString text;
    while (text.size() < TZelScreenTextMetrics::KeptTextLength + 10)
        text += QStringLiteral("Сталь 45 ГОСТ 1050-88 ");
    const int first = metrics.TextWidth(font, text);
    EXPECT_EQ(first, QFontMetrics(font).horizontalAdvance(text));
    EXPECT_EQ(metrics.TextWidth(font, text), first);
    // The same length with other letters, the text changed in place, and another font: each is
    // measured for itself.
    QString other = text;
    other[5] = u'W';
    other[6] = u'W';
    EXPECT_EQ(metrics.TextWidth(font, other), QFontMetrics(font).horizontalAdvance(other));
    EXPECT_NE(metrics.TextWidth(font, other), first);
    QString changed = text;
    EXPECT_EQ(metrics.TextWidth(font, changed), first);
    changed[7] = u'W';
    EXPECT_EQ(metrics.TextWidth(font, changed), QFontMetrics(font).horizontalAdvance(changed));
    QFont bold = font;
    bold.setBold(true);
    EXPECT_EQ(metrics.TextWidth(bold, text), QFontMetrics(bold).horizontalAdvance(text));
    // Many texts later the first is measured again, as it was.
    for (int i = 0; i < int(TZelScreenTextMetrics::KeptTexts) + 2; ++i)
        metrics.TextWidth(font, text.left(text.size() - i - 1));
    EXPECT_EQ(metrics.TextWidth(font, text), first);
}
