// Filling the placeholders of an update package's script; the size doubles between runs so that
// the times show whether the work grows linearly (also for a text dense with "#").
#include "updater/ZelOrvaUpdKernel.h"

#include <benchmark/benchmark.h>

namespace {

QString script(int lines, const QString &line)
{
    QString text;
    text.reserve(qsizetype(lines) * line.size());
    for (int i = 0; i < lines; ++i)
        text += line;
    return text;
}

void FillPlaceholders(benchmark::State &state)
{
    const QString text = script(int(state.range(0)),
                                QStringLiteral("insert into T (P, N) values ('#updpath#x', '#updname#');\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelFillUpdateScript(text, QStringLiteral("/opt/orva/Updates/"),
                                                     QStringLiteral("orva-2026.01.zip")));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(FillPlaceholders)->RangeMultiplier(4)->Range(1 << 10, 1 << 18);

void FillHashDenseText(benchmark::State &state)
{
    const QString text = script(int(state.range(0)), QStringLiteral("#updpat##updnam#####\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZelFillUpdateScript(text, QStringLiteral("P"), QStringLiteral("N")));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(FillHashDenseText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18);

} // namespace

BENCHMARK_MAIN();
