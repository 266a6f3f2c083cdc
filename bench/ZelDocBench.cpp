// The document core on a long list: a list section of N records whose texts wrap into
// continuation records (4,000 records fill about 200 pages, 40,000 about 2,000). Loading from the
// container, side by side with QTextDocument laying out the same texts, with the memory it takes;
// a full pagination, one edit with its incremental reflow, saving, the undo of that edit, and
// emptying and freeing a document. The edit and its undo must cost the same whatever N is: they
// reflow the pages they touch only.
#include "document/ZelDocCore.h"
#include "document/ZelDocHistory.h"
#include "document/ZelDocMetrics.h"

#include "ZelBenchMain.h"
#include "ZelBenchMemory.h"
#include "ZelDocBenchBlank.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <memory>

namespace {

using namespace ZelDocBench;

std::unique_ptr<TZelDocCore> makeDocument(int records)
{
    static TZelBlank blank;
    if (blank.Sections().Count() == 0)
        fillBlank(blank);
    auto doc = std::make_unique<TZelDocCore>();
    doc->AssignBlank(&blank);
    addRecords(*doc, records, recordText);
    return doc;
}

void report(benchmark::State &state, const TZelDocCore &doc)
{
    state.counters["pages"] = double(doc.Pages().size());
    state.SetComplexityN(state.range(0));
}

// The texts of a document as QTextDocument lays them out: one paragraph a record, in the font
// and at the width the document wraps them in.
struct TTextLayoutInput
{
    QString Text;
    QFont Font;
    int Width = 0;
};

TTextLayoutInput textLayoutInput(const TZelDocCore &doc)
{
    TTextLayoutInput input;
    QStringList paragraphs;
    for (const TZelVirtualRecord *record : doc.Records()) {
        QString text = doc.FieldText(record->Fields[1]);
        text.chop(2);
        paragraphs << text;
    }
    input.Text = paragraphs.join(u'\n');
    input.Font = doc.MeasureFont(doc.Records().front()->Fields[1]);
    input.Width = doc.WrapWidth(doc.Records().front()->Fields[1]);
    return input;
}

double layOutWithTextDocument(const TTextLayoutInput &input)
{
    QTextDocument text;
    text.setDefaultFont(input.Font);
    text.setDocumentMargin(0);
    text.setTextWidth(input.Width);
    text.setPlainText(input.Text);
    return text.size().height();
}

// Loading against QTextDocument's layout of the same texts, in the same run: "ratio" is the
// time of loading over the time of the layout (below 1: loading is faster); no text is
// measured before a run starts ("warm_ratio": the same file loaded again right after). The peak is the
// growth of the resident memory while loading; "loaded" what the document keeps afterwards.
void BM_LoadAgainstTextDocument(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bench.zip"));
    TTextLayoutInput input;
    {
        auto source = makeDocument(int(state.range(0)));
        source->SaveToFile(file, 200);
        input = textLayoutInput(*source);
    }
    // Memory first, in a pass of its own: the heap handed back to the system before, so that
    // the growth of the resident set is what loading takes.
    double peak = 0;
    double loaded = 0;
    {
        malloc_trim(0);
        ZelResetPeakResident();
        const double base = ZelResidentMegabytes("VmRSS:");
        TZelDocCore doc;
        doc.LoadFromFile(file);
        peak = ZelResidentMegabytes("VmHWM:") - base;
        malloc_trim(0);
        loaded = ZelResidentMegabytes("VmRSS:") - base;
        state.counters["pages"] = double(doc.Pages().size());
    }
    double loadSeconds = 0;
    double warmSeconds = 0;
    double layoutSeconds = 0;
    for (auto _ : state) {
        // Every run starts with no run measured yet, as a program just started does.
        SetZelTextMetrics(std::make_unique<TZelScreenTextMetrics>());
        const auto start = Clock::now();
        {
            TZelDocCore doc;
            doc.LoadFromFile(file);
            loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        }
        // The same file again, its runs measured already.
        const auto warmStart = Clock::now();
        {
            TZelDocCore doc;
            doc.LoadFromFile(file);
            warmSeconds += std::chrono::duration<double>(Clock::now() - warmStart).count();
        }
        const auto layoutStart = Clock::now();
        benchmark::DoNotOptimize(layOutWithTextDocument(input));
        layoutSeconds += std::chrono::duration<double>(Clock::now() - layoutStart).count();
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = 1000 * loadSeconds / n;
    state.counters["qtextdocument_ms"] = 1000 * layoutSeconds / n;
    state.counters["ratio"] = loadSeconds / layoutSeconds;
    state.counters["warm_load_ms"] = 1000 * warmSeconds / n;
    state.counters["warm_ratio"] = warmSeconds / layoutSeconds;
    state.counters["peak_MB"] = peak;
    state.counters["loaded_MB"] = loaded;
}

// Laying out every text of the document afresh (each list text wrapped again, every page
// placed again), against QTextDocument's layout of the same texts in the same run.
void BM_FullLayoutAgainstTextDocument(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    auto doc = makeDocument(int(state.range(0)));
    const TTextLayoutInput input = textLayoutInput(*doc);
    QList<QPair<TZelVirtualField *, QString>> texts;
    for (TZelVirtualRecord *record : doc->Records())
        texts.append({record->Fields[1], doc->FieldText(record->Fields[1])});
    double layoutSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        SetZelTextMetrics(std::make_unique<TZelScreenTextMetrics>());
        const auto start = Clock::now();
        {
            TZelDocUpdateScope batch(*doc);
            TZelHistoryLock lock(doc->History());
            doc->AddPending(upRepaginate);
            for (const auto &[field, text] : std::as_const(texts))
                doc->ReflowField(field, text);
        }
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(layOutWithTextDocument(input));
        referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
        layoutSeconds += std::chrono::duration<double>(middle - start).count();
    }
    const double n = double(state.iterations());
    state.counters["layout_ms"] = 1000 * layoutSeconds / n;
    state.counters["qtextdocument_ms"] = 1000 * referenceSeconds / n;
    state.counters["ratio"] = layoutSeconds / referenceSeconds;
    report(state, *doc);
}

// N short lines, one a record when given to a list field.
QString shortLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("строка %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// One list field given a text of N short lines: each line a record of its own.
void BM_LongListField(benchmark::State &state)
{
    const QString text = shortLines(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = makeDocument(1);
        TZelVirtualField *field = doc->Records().front()->Fields[1];
        state.ResumeTiming();
        doc->ReflowField(field, text);
        state.PauseTiming();
        state.counters["pages"] = double(doc->Pages().size());
        doc.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// The same field given one line again: the continuation records go.
void BM_LongListFieldCutToOneLine(benchmark::State &state)
{
    const QString text = shortLines(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = makeDocument(1);
        TZelVirtualField *field = doc->Records().front()->Fields[1];
        doc->ReflowField(field, text);
        state.ResumeTiming();
        doc->ReflowField(field, QStringLiteral("одна строка"));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_LoadFromContainer(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bench.zip"));
    makeDocument(int(state.range(0)))->SaveToFile(file, 200);
    for (auto _ : state) {
        TZelDocCore doc;
        doc.LoadFromFile(file);
        benchmark::DoNotOptimize(doc.Pages().size());
        state.PauseTiming();
        report(state, doc);
        state.ResumeTiming();
    }
}

void BM_FullPagination(benchmark::State &state)
{
    auto doc = makeDocument(int(state.range(0)));
    for (auto _ : state) {
        doc->AddPending(upRepaginate);
        doc->ApplyPendingUpdates();
    }
    report(state, *doc);
}

// The text field of the record in the middle of the document.
TZelVirtualField *middleField(const TZelDocCore &doc)
{
    return doc.Records().at(doc.Records().size() / 2)->Fields[1];
}

// Alternates the text of the middle record between changed and its own; undo steps are
// dropped outside the timing.
void alternateMiddleText(benchmark::State &state, const QString &changed)
{
    auto doc = makeDocument(int(state.range(0)));
    TZelVirtualField *field = middleField(*doc);
    bool flip = false;
    for (auto _ : state) {
        doc->ReflowField(field, (flip = !flip) ? changed : recordText(0));
        state.PauseTiming();
        doc->History().Clear();
        state.ResumeTiming();
    }
    report(state, *doc);
}

const QString oneLineMore = QStringLiteral("\r\nи ещё одна строка");

// A text that needs a line more, so that every edit moves the page breaks behind it.
void BM_EditWithReflow(benchmark::State &state)
{
    alternateMiddleText(state, recordText(0) + oneLineMore);
}

// A correction that keeps the number of lines: the page breaks stay, so only the record's own
// page is looked at.
void BM_EditKeepingLines(benchmark::State &state)
{
    alternateMiddleText(state, recordText(0).replace(QStringLiteral("точить"), QStringLiteral("фрезеровать")));
}

void BM_SaveToContainer(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bench.zip"));
    auto doc = makeDocument(int(state.range(0)));
    for (auto _ : state)
        doc->SaveToFile(file, 200);
    report(state, *doc);
}

void BM_UndoEdit(benchmark::State &state)
{
    auto doc = makeDocument(int(state.range(0)));
    TZelVirtualField *field = middleField(*doc);
    const QString longer = recordText(0) + oneLineMore;
    for (auto _ : state) {
        state.PauseTiming();
        doc->History().Clear();
        doc->ReflowField(field, longer);
        state.ResumeTiming();
        doc->Undo();
    }
    report(state, *doc);
}

// Emptying a document of all its records, and freeing a whole document: both walk the records
// from the back.
void BM_ResetDocument(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = makeDocument(int(state.range(0)));
        state.ResumeTiming();
        doc->Reset();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_FreeDocument(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = makeDocument(int(state.range(0)));
        state.counters["pages"] = double(doc->Pages().size());
        state.ResumeTiming();
        doc.reset();
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_LoadAgainstTextDocument)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullLayoutAgainstTextDocument)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongListField)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_LongListFieldCutToOneLine)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_LoadFromContainer)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FullPagination)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EditWithReflow)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditKeepingLines)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToContainer)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UndoEdit)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetDocument)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity();
BENCHMARK(BM_FreeDocument)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity();

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
