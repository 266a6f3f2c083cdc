// Loading, saving and hashing a blank of many fields; the field count doubles between runs
// so that the times show whether the work grows linearly.
#include "document/ZelBlank.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int SectionCount = 50;

void fillBlank(TZelBlank &blank, int fieldCount)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("BENCH"));
    const int perSection = fieldCount / SectionCount;
    for (int s = 0; s < SectionCount; ++s) {
        TZelSectionItem *section = blank.Sections().Add();
        section->SetMode(smPageBodyList);
        TZelFieldItem *previous = nullptr;
        for (int f = 0; f < perSection; ++f) {
            TZelFieldItem *field = section->Fields().Add();
            field->SetLeft(f * 100);
            field->SetTop(s * 10);
            field->SetLines({QStringLiteral("Строка %1").arg(f), QStringLiteral("вторая")});
            if (f % 3 == 1)
                field->SetFormula(QStringLiteral("SUM(VALUE(\"Field%1\");\"1\")").arg(f - 1));
            if (previous && f % 2 == 0)
                field->SetAnchorField(previous);
            previous = field;
        }
    }
}

void BlankLoad(benchmark::State &state)
{
    TZelBlank source;
    fillBlank(source, int(state.range(0)));
    const QByteArray xml = source.SaveToXml();
    for (auto _ : state) {
        TZelBlank blank;
        blank.LoadFromXml(xml);
        benchmark::DoNotOptimize(blank.Sections().Count());
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = double(xml.size());
}

void BlankSave(benchmark::State &state)
{
    TZelBlank blank;
    fillBlank(blank, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(blank.SaveToXml());
    state.SetComplexityN(state.range(0));
}

void BlankHash(benchmark::State &state)
{
    TZelBlank blank;
    fillBlank(blank, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(blank.Hash());
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BlankLoad)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BlankSave)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BlankHash)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
