// Loading, saving and hashing a blank of many fields; the field count doubles between runs
// so that the times show whether the work grows linearly.
#include "document/ZelBlank.h"

#include <benchmark/benchmark.h>

namespace {

// Times reading, writing, copying and hashing of TZelBlank over two generated shapes: 50 sections
// of fields with texts, formulas and short anchors, and one section whose fields form a single
// long chain of anchors. The source blank, and its XML where one is read, is built before the
// timed loop, so building it is not counted. Loading and copying start from an empty blank in each
// round, while saving and hashing repeat on one blank that the loop leaves alone. The field count
// goes to the library as N, from which it fits the growth.
constexpr int SectionCount = 50;

void fillBlank(TZelBlank &blank, int fieldCount)
{
    TZelUpdateScope batch(blank);
    blank.SetID(QStringLiteral("BENCH"));
    // Whole division: 1000 fields give 20 per section and 8000 give 160. A count that is not a
    // multiple of 50 would build fewer fields than the N reported.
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
            // Fields 1, 4, 7 and so on get a formula naming the number before theirs: field 4
            // refers to Field3. The numbers start again in every section.
            if (f % 3 == 1)
                field->SetFormula(QStringLiteral("SUM(VALUE(\"Field%1\");\"1\")").arg(f - 1));
            // Even fields from 2 on are anchored to their odd neighbour, which has no anchor
            // itself, so these chains are one link long: 2 to 1, 4 to 3.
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

// One section whose fields form a single chain of anchors, each field anchored to the one
// before: reading, copying and saving must stay linear in the length of the chain.
void fillChain(TZelBlank &blank, int fieldCount)
{
    TZelUpdateScope batch(blank);
    TZelFields &fields = blank.Sections().Add()->Fields();
    TZelFieldItem *previous = nullptr;
    for (int f = 0; f < fieldCount; ++f) {
        TZelFieldItem *field = fields.Add();
        field->SetTop(10);
        // Null for the first field, which starts the chain; 100000 fields make 99999 links.
        field->SetAnchorField(previous);
        previous = field;
    }
}

void AnchorChainLoad(benchmark::State &state)
{
    TZelBlank source;
    fillChain(source, int(state.range(0)));
    const QByteArray xml = source.SaveToXml();
    for (auto _ : state) {
        TZelBlank blank;
        blank.LoadFromXml(xml);
        benchmark::DoNotOptimize(blank.Sections().Count());
    }
    state.SetComplexityN(state.range(0));
}

void AnchorChainCopy(benchmark::State &state)
{
    TZelBlank source;
    fillChain(source, int(state.range(0)));
    for (auto _ : state) {
        TZelBlank copy;
        copy.Assign(source);
        benchmark::DoNotOptimize(copy.Sections().Count());
    }
    state.SetComplexityN(state.range(0));
}

void AnchorChainHash(benchmark::State &state)
{
    TZelBlank blank;
    fillChain(blank, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(blank.Hash());
    state.SetComplexityN(state.range(0));
}

} // namespace

// From 10000 to 100000 fields linear work takes about ten times as long, quadratic work about a
// hundred times.
BENCHMARK(AnchorChainLoad)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(AnchorChainCopy)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(AnchorChainHash)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BlankLoad)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BlankSave)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BlankHash)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
