// Growth of the tree core with the node count: bulk adds (flat, and four levels deep added level
// by level, which inserts in the middle of the rows), index and visible-row lookups.
#include "foundation/ZelBaseTrees.h"

#include "ZelTreeFill.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AddFlat(benchmark::State &state)
{
    for (auto _ : state) {
        TZelBaseTree tree;
        ZelFillTree(tree, int(state.range(0)), false);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_AddNestedFourDeep(benchmark::State &state)
{
    for (auto _ : state) {
        TZelBaseTree tree;
        ZelFillTree(tree, int(state.range(0)), true);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_IndexOfEveryNode(benchmark::State &state)
{
    TZelBaseTree tree;
    ZelFillTree(tree, int(state.range(0)), true);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < tree.GetCount(); ++i)
            sum += tree.IndexOfNode(tree.GetNode(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

// One screen of rows (40) looked up by scroll offset, as painting does.
void BM_VisibleScreenLookup(benchmark::State &state)
{
    TZelBaseTree tree;
    ZelFillTree(tree, int(state.range(0)), true);
    for (int i = 0; i < tree.GetCount(); ++i)
        tree.GetNode(i)->SetExpanded(true);
    int64_t total = tree.Nodes().VisibleHeight();
    int64_t y = 0;
    for (auto _ : state) {
        int64_t top = 0;
        TZelBaseNode *node = tree.Nodes().VisibleAtOffset(y, &top);
        int row = tree.Nodes().VisibleRowOf(node);
        for (int i = 0; i < 40; ++i)
            benchmark::DoNotOptimize(tree.Nodes().VisibleAt(row + i));
        benchmark::DoNotOptimize(tree.GetVisibleCount());
        y = (y + 7919 * 25) % total;
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_AddFlat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AddNestedFourDeep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_IndexOfEveryNode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_VisibleScreenLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
