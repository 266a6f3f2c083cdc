// Hit tests over the layout of a document, without a widget: the view starts at (0, 0), the
// first page at (10, 10); its body at y = 10 + 113, one record 38 pixels high.
#include "ZelDocViewFixture.h"

#include "document/ZelDocHitTest.h"

#include <gtest/gtest.h>

namespace {

class DocHitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillViewBlank(blank);
        doc.AssignBlank(&blank);
        doc.ReadOnly = false;
        for (const char *section : {"Op", "Over", "Op"})
            doc.AddRecord(QString::fromLatin1(section));
    }
    TZelVirtualRecord *record(int index) const { return doc.Records().at(index); }
    TZelVirtualField *field(int index, const char *name) const
    {
        return doc.FindField(record(index), QString::fromLatin1(name));
    }
    TZelVirtualSketch *addSketch(TZelVirtualRecord *r, int left, int top, int size)
    {
        TZelVirtualSketch *sketch = doc.NewSketch(r);
        TZelDocCore::LoadPictureData(sketch->Picture, QStringLiteral("s.png"), PngBytes(size, size));
        doc.SetSketchBounds(sketch, left, size, size, top);
        return sketch;
    }

    TZelDocTestEnv env;
    TZelBlank blank;
    TZelDocCore doc;
    static constexpr int bodyTop = 123;
    static constexpr int pageLeft = 10;
};

} // namespace

TEST_F(DocHitTest, PagesAndRecordsUnderAPoint)
{
    ASSERT_EQ(doc.PageRect(0), (TZelRect{10, 10, 804, 1133}));
    ASSERT_EQ(doc.RecordRect(record(0)), (TZelRect{10, bodyTop, 804, bodyTop + 38}));
    struct Case
    {
        int x, y;
        int page;
        int record; // absolute index, -1 none
        int dx, dy;
    };
    const Case cases[] = {
        {pageLeft + 5, bodyTop + 5, 0, 0, 5, 5},
        // The shared edge of two stacked records belongs to the upper one.
        {pageLeft, bodyTop + 38, 0, 0, 0, 38},
        {pageLeft + 1, bodyTop + 39, 0, 1, 1, 1},
        {803, bodyTop + 76 + 37, 0, 2, 793, 37},
        // The page's top part, the space between pages, left of the page.
        {pageLeft + 5, 50, 0, -1, 0, 0},
        {pageLeft + 5, 1138, -1, -1, 0, 0},
        {5, bodyTop + 5, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(ZelPageAtY(doc, c.y), c.page);
        const TZelRecordHit hit = ZelBodyRecordAt(doc, c.x, c.y);
        EXPECT_EQ(hit.Record ? doc.RecordIndex(hit.Record) : -1, c.record);
        if (hit.Record) {
            EXPECT_EQ(hit.X, c.dx);
            EXPECT_EQ(hit.Y, c.dy);
        }
    }
}

TEST_F(DocHitTest, PagesFarDownAreFoundAtOnce)
{
    for (int i = 0; i < 200; ++i)
        doc.AddRecord(QStringLiteral("Op"));
    ASSERT_GT(doc.Pages().size(), 5);
    const int last = int(doc.Pages().size()) - 1;
    const TZelRect page = doc.PageRect(last);
    EXPECT_EQ(ZelPageAtY(doc, page.Top), last);
    EXPECT_EQ(ZelPageAtY(doc, page.Bottom), last);
    EXPECT_EQ(ZelPageAtY(doc, page.Bottom + 1), -1);
    TZelVirtualRecord *lastRecord = doc.Records().last();
    const TZelRect r = doc.RecordRect(lastRecord);
    EXPECT_EQ(ZelBodyRecordAt(doc, r.Left + 2, r.Top + 2).Record, lastRecord);
}

TEST_F(DocHitTest, FieldsUnderAPoint)
{
    const TZelRect over = doc.RecordRect(record(1));
    // Wide spans 0..302, Narrow 38..113 on top of it, Up from 340.
    struct Case
    {
        int dx;
        const char *editable;
        const char *first;
    };
    const Case cases[] = {
        {5, "Wide", "Wide"},
        {50, "Narrow", "Wide"},
        {200, "Wide", "Wide"},
        {320, "", ""},
        {350, "Up", "Up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        const TZelFieldHit hit = ZelEditableFieldAt(doc, over.Left + c.dx, over.Top + 5);
        EXPECT_EQ(hit.Field ? hit.Field->BlankField->Name() : QString(), QString::fromLatin1(c.editable));
        const TZelVirtualField *first = ZelFieldAtPoint(doc, over.Left + c.dx, over.Top + 5);
        EXPECT_EQ(first ? first->BlankField->Name() : QString(), QString::fromLatin1(c.first));
    }
    // A field the owner refuses is passed over for the one below it.
    doc.OnRightField = [](TZelDocCore *, const QString &, const QString &name, QString &error) {
        if (name == QLatin1String("Narrow"))
            error = QStringLiteral("no");
    };
    EXPECT_EQ(ZelEditableFieldAt(doc, over.Left + 50, over.Top + 5).Field, field(1, "Wide"));
    doc.ReadOnly = true;
    EXPECT_EQ(ZelEditableFieldAt(doc, over.Left + 5, over.Top + 5).Field, nullptr);
    EXPECT_EQ(ZelFieldAtPoint(doc, over.Left + 5, over.Top + 5), nullptr);
}

TEST_F(DocHitTest, CaretGoesToTheNearestCharacterEnd)
{
    doc.ReflowField(field(1, "Wide"), QStringLiteral("abcdef"));
    const TZelRect over = doc.RecordRect(record(1));
    struct Case
    {
        int dx;
        int column;
    };
    // 6 pixels a character from the field's left edge; a tie keeps the shorter prefix; a point
    // before the middle of the first character puts the caret before it.
    const Case cases[] = {{1, 0}, {3, 0}, {4, 1}, {15, 2}, {16, 3}, {35, 6}, {200, 0}};
    for (const Case &c : cases) {
        const TZelFieldHit hit = ZelEditableFieldAt(doc, over.Left + c.dx, over.Top + 5);
        EXPECT_EQ(hit.Field, field(1, "Wide"));
        EXPECT_EQ(hit.CaretColumn, c.column) << c.dx;
        EXPECT_EQ(hit.CaretLine, 0);
    }
}

TEST_F(DocHitTest, CaretCountsCodePointsAndLinesOfTheGroup)
{
    TZelVirtualField *text = field(0, "Text");
    // Two characters beyond the Basic Multilingual Plane: the caret never splits one.
    doc.ReflowField(text, QStringLiteral("ab\r\n") + QString::fromUcs4(U"\U0001D400\U0001D401c"));
    ASSERT_TRUE(text->Next);
    const TZelRect second = doc.RecordRect(text->Next->Record);
    const TZelRect box = doc.FieldRect(text->Next, second);
    const TZelFieldHit hit = ZelEditableFieldAt(doc, box.Left + 13, box.Top + 3);
    EXPECT_EQ(hit.Field, text->Next);
    EXPECT_EQ(hit.CaretLine, 1);
    EXPECT_EQ(hit.CaretColumn % 2, 0);
    EXPECT_GT(hit.CaretColumn, 0);
}

TEST_F(DocHitTest, CaretFollowsTheTextDirectionInEveryOrientation)
{
    TZelVirtualField *up = field(1, "Up");
    doc.ReflowField(up, QStringLiteral("1234"));
    TZelFieldItem *blankField = doc.Blank().Sections().FindBodyByName(QStringLiteral("Over"))->Fields().FindByName(
        QStringLiteral("Up"));
    ASSERT_EQ(up->BlankField, blankField);
    for (int orientation : {0, 900, 1800, 2700}) {
        SCOPED_TRACE(orientation);
        TZelFieldFont font = blankField->Font();
        font.Orientation = orientation;
        blankField->SetFont(font);
        const TZelRect recordRect = doc.RecordRect(record(1));
        const TZelRect content = doc.InsetPadding(up, doc.InsetMargin(up, doc.FieldRect(up, recordRect)));
        const QList<TZelPlacedLine> lines = ZelPlaceLines(doc, up, {QStringLiteral("1234")}, content);
        ASSERT_EQ(lines.size(), 1);
        const TZelRect line = ZelPlacedLineRect(lines[0], orientation);
        const bool vertical = orientation == 900 || orientation == 2700;
        EXPECT_EQ(vertical ? line.Height() : line.Width(), 24);
        // One pixel past the end of the second character, along the text's direction.
        QPoint at;
        switch (orientation) {
        case 900:
            at = {line.Left + 2, line.Bottom - 13};
            break;
        case 1800:
            at = {line.Right - 13, line.Top + 2};
            break;
        case 2700:
            at = {line.Left + 2, line.Top + 13};
            break;
        default:
            at = {line.Left + 13, line.Top + 2};
            break;
        }
        const TZelFieldHit hit = ZelEditableFieldAt(doc, at.x(), at.y());
        EXPECT_EQ(hit.Field, up);
        EXPECT_EQ(hit.CaretColumn, 2);
    }
}

TEST_F(DocHitTest, SketchesUnderAPoint)
{
    TZelVirtualSketch *first = addSketch(record(0), 50, 5, 60);
    TZelVirtualSketch *onTop = addSketch(record(0), 70, 5, 20);
    // The first sketch reaches down over a sketch of the next record.
    TZelVirtualSketch *later = addSketch(record(1), 50, 0, 30);
    TZelVirtualSketch *apart = addSketch(record(1), 200, 0, 30);
    const TZelRect r0 = doc.RecordRect(record(0));
    // Sketches of a record are searched from the last; records in order.
    EXPECT_EQ(ZelSketchAtPoint(doc, r0.Left + 75, r0.Top + 10).Sketch, onTop);
    EXPECT_EQ(ZelSketchAtPoint(doc, r0.Left + 55, r0.Top + 10).Sketch, first);
    const TZelRect l = doc.SketchRect(later);
    EXPECT_EQ(ZelSketchAtPoint(doc, l.Left + 2, l.Top + 2).Sketch, first);
    const TZelRect a = doc.SketchRect(apart);
    EXPECT_EQ(ZelSketchAtPoint(doc, a.Left + 2, a.Top + 2).Sketch, apart);
    const TZelSketchHit hit = ZelSketchAtPoint(doc, r0.Left + 55, r0.Top + 10);
    EXPECT_EQ(hit.X, 5);
    EXPECT_EQ(hit.Y, 5);
    EXPECT_EQ(ZelSketchAtPoint(doc, r0.Left + 5, r0.Top + 5).Sketch, nullptr);
    const TZelRect s = doc.SketchRect(first);
    EXPECT_TRUE(ZelInGrip(s, s.Right, s.Bottom));
    EXPECT_TRUE(ZelInGrip(s, s.Right - 10, s.Bottom - 10));
    EXPECT_FALSE(ZelInGrip(s, s.Right - 11, s.Bottom));
    EXPECT_TRUE(ZelInGrip({0, 0, 4, 4}, 0, 0));
}

TEST_F(DocHitTest, DropPlacesFallBackToTheFirstPage)
{
    const TZelRect r0 = doc.RecordRect(record(0));
    const TZelRect r2 = doc.RecordRect(record(2));
    struct Case
    {
        int x, y;
        int record;
        int dy;
    };
    const Case cases[] = {
        {r0.Left + 5, r0.Top, 0, 0},
        // The bottom edge belongs to the record below.
        {r0.Left + 5, r0.Bottom, 1, 0},
        // Below the last record of the first page, in its content: the last record.
        {r0.Left + 5, r2.Bottom + 100, 2, 100 + 38},
        // In the top part: the first record.
        {r0.Left + 5, 40, 0, 40 - r0.Top},
        // Above every page while the view is at the top: the first record too.
        {r0.Left + 5, 2, 0, 2 - r0.Top},
    };
    for (const Case &c : cases) {
        const TZelRecordHit hit = ZelDropRecordAt(doc, c.x, c.y);
        EXPECT_EQ(hit.Record ? doc.RecordIndex(hit.Record) : -1, c.record) << c.y;
        EXPECT_EQ(hit.Y, c.dy) << c.y;
    }
    doc.DeleteAllRecords();
    EXPECT_EQ(ZelDropRecordAt(doc, r0.Left + 5, r0.Top).Record, nullptr);
}

namespace {

// The caret as it was found by measuring every prefix: the lookup must give the same for every
// point, whatever the font does with kerning, ligatures, marks or right-to-left scripts.
int caretByEveryPrefix(const QString &text, const QFont &font, int reach)
{
    int best = std::abs(reach);
    int caret = 0;
    for (qsizetype i = 0; i < text.size();) {
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const int distance = std::abs(reach - ZelTextMetrics().TextWidth(font, text.left(i)));
        if (distance < best) {
            best = distance;
            caret = int(i);
        }
    }
    return caret;
}

QFont testFont(const char *family, int size, bool italic, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSize(size);
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

// The screen's own measures in place of the fixed ones.
class ScreenMetrics
{
public:
    ScreenMetrics() : m_previous(SetZelTextMetrics(std::make_unique<TZelScreenTextMetrics>())) {}
    ~ScreenMetrics() { SetZelTextMetrics(std::move(m_previous)); }

private:
    std::unique_ptr<TZelTextMetrics> m_previous;
};

} // namespace

const QFont caretFonts[] = {
    testFont("Liberation Sans", 12, false),
    testFont("DejaVu Sans", 10, true),
    testFont("DejaVu Serif", 14, false, true),
    // Narrow letters at a small size: prefixes of the same width in whole pixels.
    testFont("Liberation Sans Narrow", 5, false),
    // The drawing standard's italic leans: every text but the empty one is wider.
    testFont("GOST type A", 12, true),
};

TEST(DocCaretLookup, PlacesTheCaretAsMeasuringEveryPrefixDoesOnTheScreensFonts)
{
    ScreenMetrics screen;
    const QString texts[] = {
        QStringLiteral("Сталь 45 ГОСТ 1050-88, круг 40-В"),
        // Kerning pairs and ligatures.
        QStringLiteral("AVATAR To Ty Vo LT office ffi fl"),
        // Outside the Basic Multilingual Plane.
        QString::fromUcs4(U"\U0001D400\U0001D401c\U0001F600d\U00020000e"),
        // Combining marks: several code points drawn as one letter.
        QString::fromUcs4(U"e\u0301a\u0308o\u0323\u0302и\u0306 x\u0336\u0336y"),
        // Right to left, alone and among left-to-right text.
        QStringLiteral("שלום עולם"),
        QStringLiteral("abc שלום 123 def"),
        // Zero-width characters, a soft hyphen, a tab and a joined emoji.
        QString::fromUcs4(U"a\u200Bb\u200Dc\u00ADd\te\U0001F468\u200D\U0001F469\u200D\U0001F467f"),
        QStringLiteral("1"),
    };
    for (const QFont &font : caretFonts)
        for (const QString &text : texts) {
            SCOPED_TRACE(font.family().toStdString() + " " + text.toStdString());
            const int width = ZelTextMetrics().TextWidth(font, text);
            const TZelPlacedLine line{text, 100, 50, width, ZelTextMetrics().LineHeight(font)};
            for (int reach = -2; reach <= width + 2; ++reach) {
                const int expected = caretByEveryPrefix(text, font, reach);
                ASSERT_EQ(ZelCaretInLine(line, font, 0, 100 + reach, 51), expected) << "reach " << reach;
                // Turned text is measured along its own direction.
                ASSERT_EQ(ZelCaretInLine(line, font, 900, 51, 50 - reach), expected) << "reach " << reach;
                ASSERT_EQ(ZelCaretInLine(line, font, 1800, 100 - reach, 49), expected) << "reach " << reach;
                ASSERT_EQ(ZelCaretInLine(line, font, 2700, 99, 50 + reach), expected) << "reach " << reach;
            }
        }
}

// In a joining script a letter drawn at a word's end is wider than the same letter inside it, so
// a longer prefix may be narrower than a shorter one: the caret goes beside the first prefix
// that reaches the point, within a letter of it, never inside a pair.
TEST(DocCaretLookup, InAJoiningScriptTheCaretStaysWithinALetterOfThePoint)
{
    ScreenMetrics screen;
    for (const QFont &font : caretFonts)
        for (const QString &text : {QStringLiteral("مرحبا بالعالم"), QStringLiteral("abc مرحبا ") + QString::fromUcs4(U"\U0001D400 def")}) {
            SCOPED_TRACE(font.family().toStdString() + " " + text.toStdString());
            const TZelTextMetrics &metrics = ZelTextMetrics();
            int letter = 0;
            for (const char32_t point : text.toUcs4())
                letter = std::max(letter, metrics.TextWidth(font, QString::fromUcs4(&point, 1)));
            const int width = metrics.TextWidth(font, text);
            const TZelPlacedLine line{text, 0, 0, width, metrics.LineHeight(font)};
            for (int reach = 0; reach <= width; ++reach) {
                const int caret = ZelCaretInLine(line, font, 0, reach, 1);
                ASSERT_TRUE(caret >= 0 && caret <= text.size() && (caret == text.size() || !text.at(caret).isLowSurrogate()));
                ASSERT_LE(std::abs(metrics.TextWidth(font, text.left(caret)) - reach), letter) << "reach " << reach;
            }
        }
}

TEST(DocCaretLookup, FindsTheCaretAnywhereInALongLine)
{
    ScreenMetrics screen;
    // Kerning pairs add up over a long text: where a prefix ends drifts from the sum of its
    // letters' advances.
    QString text;
    while (text.size() < 700)
        text += QStringLiteral("AVAWAY Ty Сталь 45 e\u0301 ") + QString::fromUcs4(U"\U0001D400 ");
    for (const QFont &font : {testFont("Liberation Sans", 12, false), testFont("GOST type A", 9, true)}) {
        const int width = ZelTextMetrics().TextWidth(font, text);
        const TZelPlacedLine line{text, 0, 0, width, ZelTextMetrics().LineHeight(font)};
        for (int reach : {1, 7, 100, width / 3, width / 2 + 1, width - 90, width - 3, width}) {
            SCOPED_TRACE(reach);
            EXPECT_EQ(ZelCaretInLine(line, font, 0, reach, 1), caretByEveryPrefix(text, font, reach));
        }
    }
}
