// Growth of the plug-in's tree with the node count: filling it through its interface (a root
// with four children at a time, two cells each) and reading every cell back by column name.
#include "plugins/ZelInterfacedTrees.h"

#include "ZelBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Fills a tree through its plug-in interface and times that, then times reading one named column
// for all nodes. Fill keeps the shared arguments in a TArgs, whose destructor releases the text.
// Variants with text and the column pointers returned by AddColumn belong to the caller, which
// clears or releases them.
struct TArgs
{
    ~TArgs() { ZelVariantClear(text); }
    TZelVariant index{}, tag1 = ZelVariantInt32(1), tag2 = ZelVariantInt32(2), text = ZelVariantText(QStringLiteral("АБВГ.001"));
};

void Fill(IZelInterfacedTree *tree, int count)
{
    TArgs a;
    IZelInterfacedTreeColumn *c = nullptr;
    // The column comes back as a counted reference, so it is released before c is reused for the
    // second one.
    tree->AddColumn(&a.tag1, &c);
    c->Release();
    tree->AddColumn(&a.tag2, &c);
    TZelVariant name = ZelVariantText(QStringLiteral("NAME"));
    c->SetName(&name);
    ZelVariantClear(name);
    c->Release();
    tree->BeginUpdate();
    for (int added = 0; added < count;) {
        TZelVariant root{};
        tree->AddNode(&root);
        ++added;
        tree->SetCellTextByTag(&root, &a.tag1, &a.text);
        // Both loops advance added, so the total is exact even when the last group is cut short: a
        // count of 7 gives a root with four children and a root with one.
        for (int i = 0; i < 4 && added < count; ++i, ++added) {
            TZelVariant child{};
            tree->AddChildNode(&root, &child);
            tree->SetCellTextByTag(&child, &a.tag1, &a.text);
            tree->SetCellTextByTag(&child, &a.tag2, &a.text);
        }
    }
    tree->EndUpdate();
}

void BM_InterfacedTreeFill(benchmark::State &state)
{
    for (auto _ : state) {
        // The tree is created and destroyed inside the iteration, so its teardown counts too.
        TZelInterfacedTree tree;
        Fill(tree.TreeInterface(), int(state.range(0)));
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InterfacedTreeFill)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_InterfacedTreeReadByName(benchmark::State &state)
{
    TZelInterfacedTree tree;
    Fill(tree.TreeInterface(), int(state.range(0)));
    TZelVariant name = ZelVariantText(QStringLiteral("name"));
    for (auto _ : state) {
        for (int i = 0, n = tree.GetCount(); i < n; ++i) {
            // Fill sets the NAME cell on children only, so the reads include roots whose cell was
            // not set.
            TZelVariant index = ZelVariantInt32(i), text{};
            tree.TreeInterface()->GetCellTextByName(&index, &name, &text);
            // Each read hands back a text of its own, which would leak if it were not cleared
            // before the next one.
            ZelVariantClear(text);
        }
    }
    ZelVariantClear(name);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InterfacedTreeReadByName)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
