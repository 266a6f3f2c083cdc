// The document control on a long list (4,000 records fill about 200 pages, 40,000 about
// 2,000): painting one screen while scrolling, scrolling from the first page to the last,
// committing an edit that adds a line to a wrapped list field on the middle page (reflow plus
// repaint), the memo growing while typing, and opening and closing an editor. Painting and
// the edits must cost the same at any length: only visible pages are drawn and only changed
// pages reflowed. QTextDocument on comparable text runs beside them for scale.
#include "document/ZelDoc.h"
#include "document/ZelDocHistory.h"

#include "ZelBenchMain.h"
#include "ZelDocBenchBlank.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

using namespace ZelDocBench;

// Times a shown document control by rendering its viewport into an off-screen image, so a frame is
// complete when the call returns. Most control benchmarks take their document from documentOf by
// record count. The editing ones choose a field with middleText, open and close its editor through
// EditField, and call settle for the deletions left behind. The totals benchmark builds a document
// of its own, and the QTextDocument ones share a text kept per record count by textDocumentOf.
TZelDoc &documentOf(int records)
{
    return longDocument(records, recordText, [](TZelDoc &doc) {
        doc.show();
        QCoreApplication::processEvents();
    });
}

// The benchmark loops do not return to an event loop, so objects given to deleteLater would pile
// up from one iteration to the next. The null receiver delivers the pending deletions of all
// objects in this thread.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void report(benchmark::State &state, TZelDoc &doc)
{
    state.counters["pages"] = double(doc.PageCount());
}

// Halves the page count, then the row count of Parts[1] on that page: of 200 pages it takes index
// 100, and of 20 rows index 10. Parts[1] of that page must not be empty, and its rows need at
// least two fields.
TZelVirtualField *middleText(TZelDoc &doc)
{
    const TZelVirtualPage *page = doc.Pages().at(doc.PageCount() / 2);
    return TZelDocCore::HeadField(page->Parts[1].at(page->Parts[1].size() / 2)->Fields[1]);
}

void renderScreen(TZelDoc &doc, QImage &screen)
{
    // The image is reused from frame to frame, so the old pixels are wiped first. The fill is part
    // of the measured time here and in the QTextDocument benchmarks alike.
    screen.fill(Qt::white);
    doc.viewport()->render(&screen);
}

void BM_PaintScreenWhileScrolling(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    QImage screen(doc.viewport()->size(), QImage::Format_RGB32);
    const int middle = doc.verticalScrollBar()->maximum() / 2;
    int step = 0;
    for (auto _ : state) {
        // Cycles through 20 positions, from middle to middle + 2850 pixels, so successive frames
        // show different content however many iterations the library runs.
        doc.ScrollTo(Qt::Vertical, middle + (step++ % 20) * 150);
        renderScreen(doc, screen);
    }
    report(state, doc);
}

void BM_ScrollFirstToLastPage(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    QImage screen(doc.viewport()->size(), QImage::Format_RGB32);
    // Page n starts at n * pitch, because a gap of Space() pixels goes with each page height.
    const int pitch = doc.PageHeightPixels() + doc.Space();
    for (auto _ : state) {
        for (int page = 0; page < doc.PageCount(); ++page) {
            doc.ScrollTo(Qt::Vertical, page * pitch);
            renderScreen(doc, screen);
        }
    }
    // The inverted rate is time divided by pages drawn, in seconds: one pass over 200 pages in 0.1
    // s gives 0.0005, which the console prints as 500u.
    state.counters["per_page_us"] =
        benchmark::Counter(double(doc.PageCount()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    report(state, doc);
}

void BM_CommitLineOnTheMiddlePage(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    QImage screen(doc.viewport()->size(), QImage::Format_RGB32);
    TZelVirtualField *text = middleText(doc);
    const QString before = doc.FieldText(text);
    // Long and original text alternate, so the field stays within one added line of its start and
    // the average covers both growing and shrinking.
    bool longer = true;
    for (auto _ : state) {
        // The editor has to be open before Editor() is used, and EditField(nullptr) then closes
        // it, which commits the new text.
        doc.EditField(text);
        doc.Editor()->SetFieldText(longer ? before + QStringLiteral("добавленная строка") : before);
        doc.EditField(nullptr);
        doc.EnsureVisible();
        renderScreen(doc, screen);
        longer = !longer;
        settle();
    }
    // Whatever undo history the commits have left is dropped after the loop, outside the measured
    // time.
    doc.History().Clear();
    report(state, doc);
}

void BM_MemoGrowsWhileTyping(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    TZelVirtualField *text = middleText(doc);
    doc.EditField(text);
    TZelFieldEditor *memo = doc.Editor();
    const QString start = memo->PlainText();
    int lines = 0;
    for (auto _ : state) {
        // The end is recomputed on each pass because the text has grown, and the reset below
        // passes 0 along with the starting text.
        memo->SetCaret(int(memo->PlainText().size()));
        memo->InsertText(QStringLiteral("\r\nслово"));
        // After 20 added lines the memo goes back to its starting text with the clock stopped. The
        // result is therefore an average over 1 to 20 extra lines and does not depend on the
        // iteration count.
        if (++lines == 20) {
            state.PauseTiming();
            memo->ReplaceText(start, 0);
            lines = 0;
            state.ResumeTiming();
        }
    }
    // The starting text is put back before closing, so the typed lines are not committed to the
    // document.
    memo->ReplaceText(start, 0);
    doc.EditField(nullptr);
    settle();
    report(state, doc);
}

void BM_OpenAndCloseEditor(benchmark::State &state)
{
    TZelDoc &doc = documentOf(int(state.range(0)));
    TZelVirtualField *text = middleText(doc);
    for (auto _ : state) {
        doc.EditField(text);
        doc.EditField(nullptr);
        settle();
    }
    report(state, doc);
}

// A screen of column totals at the end of a long table: every total sums the rows above it.
void BM_RepaintColumnTotalsAtTheEnd(benchmark::State &state)
{
    // The library may call this function several times while it settles on an iteration count. The
    // static blank is filled only on the first call, and it outlives each doc that is given its
    // address.
    static TZelBlank blank;
    if (blank.Sections().Count() == 0)
        fillTotalsBlank(blank);
    TZelDoc doc;
    doc.resize(900, 700);
    doc.AssignBlank(&blank);
    {
        // Both scopes end with this block, so the batch is closed and the history unlocked before
        // the document is shown.
        TZelDocUpdateScope batch(doc);
        TZelHistoryLock lock(doc.History());
        for (int i = 0; i < state.range(0); ++i) {
            doc.AddRecord(QStringLiteral("Row"));
            // The values run from 0.25 to 16.25 and then repeat, so 17 consecutive rows add 140.25
            // to a total.
            doc.ReflowField(doc.Records().last()->Fields[0], QString::number(i % 17) + QStringLiteral(".25"));
        }
    }
    doc.show();
    QCoreApplication::processEvents();
    // The body of the last page in view.
    doc.ScrollTo(Qt::Vertical, (doc.PageHeightPixels() + doc.Space()) * (doc.PageCount() - 1) + doc.Space());
    QImage screen(doc.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state)
        renderScreen(doc, screen);
    state.counters["pages"] = double(doc.PageCount());

}

// The same records as text of one QTextDocument laid out at the list field's width.
QTextDocument &textDocumentOf(int records)
{
    // Keyed by record count, so repeated calls with the same count get the text already built and
    // laid out.
    static std::map<int, std::unique_ptr<QTextDocument>> built;
    auto &text = built[records];
    if (text)
        return *text;
    QStringList lines;
    lines.reserve(records);
    for (int i = 0; i < records; ++i)
        lines << QString::number(i + 1) + u'\t' + recordText(i);
    text = std::make_unique<QTextDocument>();
    text->setPlainText(lines.join(u'\n'));
    text->setTextWidth(720);
    // QTextDocument lays out lazily. Asking for the full size finishes the layout here, so that no
    // measured loop pays for it.
    text->documentLayout()->documentSize();
    return *text;
}

void BM_TextDocumentPaintScreen(benchmark::State &state)
{
    QTextDocument &text = textDocumentOf(int(state.range(0)));
    QImage screen(900, 700, QImage::Format_RGB32);
    const qreal middle = text.documentLayout()->documentSize().height() / 2;
    int step = 0;
    for (auto _ : state) {
        screen.fill(Qt::white);
        QPainter p(&screen);
        const qreal top = middle + (step++ % 20) * 150;
        p.translate(0, -top);
        // The rectangle is in document coordinates, and the translation above brings its top edge
        // to row 0 of the image.
        text.drawContents(&p, QRectF(0, top, 900, 700));
    }
}

void BM_TextDocumentCommitLine(benchmark::State &state)
{
    QTextDocument &text = textDocumentOf(int(state.range(0)));
    QImage screen(900, 700, QImage::Format_RGB32);
    // The inserted text has no line break, so the block count stays the same and this handle keeps
    // naming the same paragraph.
    const QTextBlock block = text.findBlockByNumber(text.blockCount() / 2);
    bool longer = true;
    for (auto _ : state) {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        if (longer) {
            cursor.insertText(QStringLiteral(" добавленная строка"));
        } else {
            // 19 is the length of the inserted string with its leading space (1 + 11 + 1 + 6). The
            // two must change together, or the removal would leave letters behind or eat into the
            // record.
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 19);
            cursor.removeSelectedText();
        }
        longer = !longer;
        const QRectF r = text.documentLayout()->blockBoundingRect(block);
        screen.fill(Qt::white);
        QPainter p(&screen);
        p.translate(0, -r.top());
        text.drawContents(&p, QRectF(0, r.top(), 900, 700));
    }
}

} // namespace

BENCHMARK(BM_PaintScreenWhileScrolling)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextDocumentPaintScreen)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
// One iteration already visits all pages, so the library is kept from repeating it.
BENCHMARK(BM_ScrollFirstToLastPage)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommitLineOnTheMiddlePage)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextDocumentCommitLine)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintColumnTotalsAtTheEnd)->Arg(28600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoGrowsWhileTyping)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndCloseEditor)->Arg(4000)->Arg(40000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
