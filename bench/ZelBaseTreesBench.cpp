// Growth of the tree core with the node count: bulk adds (flat, and four levels deep added level
// by level, which inserts in the middle of the rows), index and visible-row lookups.
#include "foundation/ZelBaseTrees.h"

#include <benchmark/benchmark.h>

namespace {

void AddFlat(TZelBaseTree &tree, int count)
{
    TZelUpdateScope update(tree);
    for (int i = 0; i < count; ++i)
        tree.AddNode();
}

// Four levels, four children per node, added one level at a time.
void AddNested(TZelBaseTree &tree, int count)
{
    TZelUpdateScope update(tree);
    std::vector<TZelBaseNode *> level;
    int roots = std::max(1, count / 85);
    for (int i = 0; i < roots; ++i)
        level.push_back(tree.AddNode());
    while (tree.GetCount() < count) {
        std::vector<TZelBaseNode *> next;
        for (TZelBaseNode *parent : level)
            for (int c = 0; c < 4 && tree.GetCount() < count; ++c)
                next.push_back(tree.AddChildNode(parent));
        level.swap(next);
    }
}

void BM_AddFlat(benchmark::State &state)
{
    for (auto _ : state) {
        TZelBaseTree tree;
        AddFlat(tree, int(state.range(0)));
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_AddNestedFourDeep(benchmark::State &state)
{
    for (auto _ : state) {
        TZelBaseTree tree;
        AddNested(tree, int(state.range(0)));
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_IndexOfEveryNode(benchmark::State &state)
{
    TZelBaseTree tree;
    AddNested(tree, int(state.range(0)));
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
    AddNested(tree, int(state.range(0)));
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
