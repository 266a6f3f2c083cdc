// The filter tree on big shapes: a dictionary of thousands of attributes, each with a row and
// conditions, loaded from its saved text, sorted, and listed for the menu.
#include "foundation/ZelResStrings.h"
#include "workspace/filter/ZelFilterTree.h"

#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

#include <QMenu>

namespace {

// Builds a filter with two nodes per attribute, a row and a condition under it, and times how a
// tree loads, sorts and lists it. BigFilter makes it in a tree of its own and passes it on as
// Base64 text. The benchmarks call Register on their tree first, so the dictionary is in place
// when that text is loaded.
void Register(TZelFilterTreeList &tree, int attributes)
{
    for (const char *id : {"OBJ_ID", "OBJ_NAME", "STAT_ID", "OKPD_II_ID", "OKEI_ID", "EMP_FULL_CREATE", "DT_CREATE",
                           "EMP_FULL_UPDATE", "DT_UPDATE", "EMP_FULL_EDIT", "DT_EDIT"})
        tree.AddReference(QLatin1String(id), QLatin1String(id), QString(), true);
    for (int i = 0; i < attributes; ++i)
        tree.AddReference(QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Атрибут %1").arg(i),
                          QString(), false);
}

// Every attribute's row, added in reverse order (the worst for the sort), with one condition.
QString BigFilter(int attributes)
{
    TZelFilterTreeList tree;
    Register(tree, attributes);
    {
        TZelUpdateScope update(tree);
        for (int i = attributes - 1; i >= 0; --i) {
            // Must be formatted exactly as in Register, or the row would name an attribute that is
            // not in the dictionary. Padding to five digits, as in A00042, makes text order agree
            // with numeric order.
            const QString id = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
            TZelBaseNode *row = tree.AddNode();
            *tree.Item(row) = TZelFilterItem{true, 2, id, id, rsconditionlike, QStringLiteral("x"), -1};
            TZelBaseNode *more = tree.AddChildNode(row);
            *tree.Item(more) = TZelFilterItem{true, 2, id, rselse, rsconditionequal, QStringLiteral("y"), -1};
        }
    }
    return tree.SaveToBase64();
}

void BM_LoadSavedFilter(benchmark::State &state)
{
    const int attributes = int(state.range(0));
    const QString saved = BigFilter(attributes);
    TZelFilterTreeList tree;
    Register(tree, attributes);
    for (auto _ : state) {
        tree.LoadFromBase64(saved);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(attributes);
}
// Runs with 256, 1024 and 4096 attributes. The complexity fit counts attributes, so the largest
// run loads 8192 nodes.
BENCHMARK(BM_LoadSavedFilter)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SortReversedConditions(benchmark::State &state)
{
    const int attributes = int(state.range(0));
    const QString saved = BigFilter(attributes);
    TZelFilterTreeList tree;
    Register(tree, attributes);
    for (auto _ : state) {
        // Sorting leaves the tree in order, so the reversed filter is loaded again before each
        // sort, with the clock stopped.
        state.PauseTiming();
        tree.LoadFromBase64(saved); // reversed again
        state.ResumeTiming();
        tree.SortConditions();
    }
    state.SetComplexityN(attributes);
}
BENCHMARK(BM_SortReversedConditions)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MenuOverABigDictionary(benchmark::State &state)
{
    const int attributes = int(state.range(0));
    TZelFilterTreeList tree;
    Register(tree, attributes);
    // With 4096 attributes, A00000 to A02047 have rows and the other 2048 exist only in the
    // dictionary.
    tree.LoadFromBase64(BigFilter(attributes / 2)); // half of them have rows
    for (auto _ : state) {
        tree.BuildMenu();
        benchmark::DoNotOptimize(tree.Menu()->actions().size());
    }
    state.SetComplexityN(attributes);
}
BENCHMARK(BM_MenuOverABigDictionary)->RangeMultiplier(4)->Range(256, 4096)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char **argv) { return ZelRunWidgetBenchmarks(argc, argv); }
