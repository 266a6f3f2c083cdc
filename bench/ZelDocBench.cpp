// The document core on a long list: a list section of N records whose texts wrap into
// continuation records (4,000 records fill about 200 pages). Loading from the container, a full
// pagination, one edit with its incremental reflow, saving and the undo of that edit. The edit
// and its undo must cost the same whatever N is: they reflow the pages they touch only.
#include "document/ZelDocCore.h"
#include "document/ZelDocHistory.h"

#include "ZelBenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TZelSectionItem *addSection(TZelBlank &blank, const QString &name, TZelSectionMode mode, int height)
{
    TZelSectionItem *section = blank.Sections().Add();
    section->SetName(name);
    section->SetMode(mode);
    section->SetHeight(height);
    section->SetFixedHeight(height);
    return section;
}

void fillBlank(TZelBlank &blank)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("BENCH"));
    addSection(blank, QStringLiteral("Head"), smDocHeader, 3000)->Fields().Add()->SetWidth(10000);
    addSection(blank, QStringLiteral("Foot"), smPageFooter, 2000)->Fields().Add()->SetWidth(10000);
    TZelSectionItem *op = addSection(blank, QStringLiteral("Op"), smPageBodyList, 650);
    TZelFieldItem *num = op->Fields().Add();
    num->SetName(QStringLiteral("Num"));
    num->SetWidth(1500);
    num->SetHeight(650);
    TZelFieldItem *text = op->Fields().Add();
    text->SetName(QStringLiteral("Text"));
    text->SetLeft(1500);
    text->SetWidth(10000);
    text->SetHeight(650);
    text->SetStyle(fsList);
}

QString recordText(int i)
{
    return QStringLiteral("Операция %1: точить поверхность по чертежу, снять фаски и проверить размеры").arg(i);
}

std::unique_ptr<TZelDocCore> makeDocument(int records)
{
    static TZelBlank blank;
    if (blank.Sections().Count() == 0)
        fillBlank(blank);
    auto doc = std::make_unique<TZelDocCore>();
    doc->AssignBlank(&blank);
    TZelDocUpdateScope batch(*doc);
    TZelHistoryLock lock(doc->History());
    for (int i = 0; i < records; ++i) {
        doc->AddRecord(QStringLiteral("Op"));
        TZelVirtualRecord *record = doc->Records().last();
        doc->ReflowField(record->Fields[0], QString::number(i + 1));
        doc->ReflowField(record->Fields[1], recordText(i));
    }
    return doc;
}

void report(benchmark::State &state, const TZelDocCore &doc)
{
    state.counters["pages"] = double(doc.Pages().size());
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

} // namespace

BENCHMARK(BM_LoadFromContainer)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FullPagination)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_EditWithReflow)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditKeepingLines)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveToContainer)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UndoEdit)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
