// Reading and freeing update description files, and the options of one long line; the count
// doubles between runs so that the times show whether the work grows linearly.
#include "kernel/ZelSiteUpdates.h"

#include <benchmark/benchmark.h>

namespace {

QString descriptionOf(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("upd%1.zip -aORVA -c\n").arg(i);
    return text;
}

void LoadAndFreeDescription(benchmark::State &state)
{
    const QString text = descriptionOf(int(state.range(0)));
    for (auto _ : state) {
        TZelSiteUpdateFile file;
        file.LoadFromText(text);
        benchmark::DoNotOptimize(file.Count());
        file.Clear();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadAndFreeDescription)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Complexity();

void ParseManyOptions(benchmark::State &state)
{
    QString line = QStringLiteral("upd.zip");
    for (int i = 0; i < state.range(0); ++i)
        line += QStringLiteral(" -x%1").arg(i);
    line += QStringLiteral(" -aORVA");
    TZelSiteUpdateFile file;
    TZelSiteUpdateFileItem item(&file);
    for (auto _ : state) {
        item.Parse(line);
        benchmark::DoNotOptimize(item.Code);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseManyOptions)->RangeMultiplier(2)->Range(50000, 400000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
