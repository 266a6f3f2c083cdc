// Growth of the tree-list control with the node count: bulk adds through the control (with the
// window's node-data event), painting one screen and scrolling, and the XML round trip.
#include "foundation/ZelTrees.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <pugixml.hpp>

namespace {

struct TRecord
{
    int id;
};

void Prepare(TZelTreeList &tree)
{
    tree.resize(800, 600);
    tree.GetColumns().SetColumns({{"Имя", "Name", 300, 0}, {"Код", "Code", 200, 1}, {"Тип", "Kind", 200, 2}});
    tree.SetRootColumnTag(0);
    tree.SetOptions(tloHorzLine | tloVertLine);
    tree.OnInitNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { node->Data = new TRecord{0}; };
    tree.OnFreeNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { delete static_cast<TRecord *>(node->Data); };
    tree.OnGetText = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *column, QString &text) {
        text = QStringLiteral("Деталь %1").arg(column->Tag());
    };
}

// Flat, or four levels deep with four children per node, added level by level.
void Fill(TZelTreeList &tree, int count, bool nested)
{
    TZelUpdateScope update(tree);
    if (!nested) {
        for (int i = 0; i < count; ++i)
            tree.AddNode();
        return;
    }
    std::vector<TZelBaseNode *> level;
    for (int i = 0, roots = std::max(1, count / 85); i < roots; ++i)
        level.push_back(tree.AddNode());
    while (tree.GetCount() < count) {
        std::vector<TZelBaseNode *> next;
        for (TZelBaseNode *parent : level)
            for (int c = 0; c < 4 && tree.GetCount() < count; ++c)
                next.push_back(tree.AddChildNode(parent));
        level.swap(next);
    }
}

void BM_TreeListAddNested(benchmark::State &state)
{
    for (auto _ : state) {
        TZelTreeList tree;
        Prepare(tree);
        Fill(tree, int(state.range(0)), true);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_TreeListExpandAll(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    Fill(tree, int(state.range(0)), true);
    for (auto _ : state) {
        tree.ExpandAll();
        benchmark::DoNotOptimize(tree.GetVisibleCount());
    }
    state.SetComplexityN(state.range(0));
}

// One screen painted at a scroll position that walks through the whole list.
void BM_PaintOneScreenWhileScrolling(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    Fill(tree, int(state.range(0)), true);
    tree.ExpandAll();
    QImage image(tree.size(), QImage::Format_ARGB32);
    QScrollBar *bar = tree.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        position = (position + 7919) % std::max(1, bar->maximum());
        bar->setValue(position);
        tree.viewport()->render(&image);
    }
}

void BM_XmlRoundTrip(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    Fill(tree, int(state.range(0)), true);
    for (auto _ : state) {
        pugi::xml_document document;
        tree.SaveToXML(document, nullptr);
        tree.LoadFromXML(document, document.document_element());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_TreeListAddNested)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TreeListExpandAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PaintOneScreenWhileScrolling)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlRoundTrip)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
