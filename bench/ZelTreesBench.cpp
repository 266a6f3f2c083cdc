// Growth of the tree-list control with the node count: bulk adds through the control (with the
// window's node-data event), painting one screen and scrolling, deep chains of single children,
// and the XML round trip.
#include "foundation/ZelTrees.h"

#include "ZelBenchMain.h"
#include "ZelTreeFill.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <pugixml.hpp>

namespace {

struct TRecord
{
    int id;
};

QString CellText(int tag) { return QStringLiteral("Деталь %1").arg(tag); }

void Prepare(TZelTreeList &tree)
{
    tree.resize(800, 600);
    tree.GetColumns().SetColumns({{"Имя", "Name", 300, 0}, {"Код", "Code", 200, 1}, {"Тип", "Kind", 200, 2}});
    tree.SetRootColumnTag(0);
    tree.SetOptions(tloHorzLine | tloVertLine);
    tree.OnInitNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { node->Data = new TRecord{0}; };
    tree.OnFreeNodeData = [](TZelCustomTreeList *, TZelBaseNode *node) { delete static_cast<TRecord *>(node->Data); };
    tree.OnGetText = [](TZelCustomTreeList *, TZelBaseNode *, TZelHeaderColumnItem *column, QString &text) {
        text = CellText(column->Tag());
    };
}

void BM_TreeListAddNested(benchmark::State &state)
{
    for (auto _ : state) {
        TZelTreeList tree;
        Prepare(tree);
        tree.show();
        ZelFillTree(tree, int(state.range(0)), true);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_TreeListAddFlat(benchmark::State &state)
{
    for (auto _ : state) {
        TZelTreeList tree;
        Prepare(tree);
        tree.show();
        ZelFillTree(tree, int(state.range(0)), false);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

// The reference: what a user of Qt's standard item model does for the same content. Each node is a
// row of three items holding the cell texts our window answers (set through the public API: one
// appendRow with the row's items, under the parent's first item); the view has the model set before
// the fill, the same size and header captions, and is shown as ours is; both are freed likewise.
void ReferenceFill(benchmark::State &state, bool nested)
{
    for (auto _ : state) {
        QTreeView view;
        view.resize(800, 600);
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({"Имя", "Код", "Тип"});
        view.setModel(&model);
        view.show();
        int count = 0;
        ZelFillShape<QStandardItem>(
            int(state.range(0)), nested,
            [&](QStandardItem *parent) {
                QList<QStandardItem *> row;
                row.reserve(3);
                for (int tag = 0; tag < 3; ++tag)
                    row.append(new QStandardItem(CellText(tag)));
                (parent ? parent : model.invisibleRootItem())->appendRow(row);
                ++count;
                return row.front();
            },
            [&count] { return count; });
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ReferenceAddNested(benchmark::State &state) { ReferenceFill(state, true); }
void BM_ReferenceAddFlat(benchmark::State &state) { ReferenceFill(state, false); }

void BM_TreeListExpandAll(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    ZelFillTree(tree, int(state.range(0)), true);
    for (auto _ : state) {
        tree.ExpandAll();
        benchmark::DoNotOptimize(tree.GetVisibleCount());
    }
    state.SetComplexityN(state.range(0));
}

// Paints one screen at a scroll position that walks through the whole list.
void PaintWhileScrolling(benchmark::State &state, TZelTreeList &tree)
{
    QImage image(tree.size(), QImage::Format_ARGB32);
    QScrollBar *bar = tree.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        position = (position + 7919) % std::max(1, bar->maximum());
        bar->setValue(position);
        tree.viewport()->render(&image);
    }
}

// One screen painted at a scroll position that walks through the whole list.
void BM_PaintOneScreenWhileScrolling(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    ZelFillTree(tree, int(state.range(0)), true);
    tree.ExpandAll();
    PaintWhileScrolling(state, tree);
}

// The same with every node a child of one root: sibling lookups of the tree lines stay cheap.
void BM_PaintOneScreenUnderOneParent(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    {
        TZelUpdateScope update(tree);
        TZelBaseNode *root = tree.AddNode();
        for (int i = 1; i < state.range(0); ++i)
            tree.AddChildNode(root);
        root->SetExpanded(true);
    }
    PaintWhileScrolling(state, tree);
}

// A chain where each node is the only child of the one before: the shape whose cost once grew
// with the depth squared.
void FillChain(TZelTreeList &tree, int depth)
{
    TZelUpdateScope update(tree);
    TZelBaseNode *node = tree.AddNode();
    for (int i = 1; i < depth; ++i)
        node = tree.AddChildNode(node);
}

void BM_ChainExpandAll(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    FillChain(tree, int(state.range(0)));
    for (auto _ : state) {
        tree.ExpandAll();
        benchmark::DoNotOptimize(tree.GetVisibleCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ChainCollapseAll(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    FillChain(tree, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        tree.ExpandAll();
        state.ResumeTiming();
        tree.CollapseAll();
        benchmark::DoNotOptimize(tree.GetVisibleCount());
    }
    state.SetComplexityN(state.range(0));
}

// One screen at the bottom of the chain: every row has thousands of ancestors.
void BM_ChainPaintOneScreenAtTheBottom(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    FillChain(tree, int(state.range(0)));
    tree.ExpandAll();
    tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    QImage image(tree.size(), QImage::Format_ARGB32);
    for (auto _ : state)
        tree.viewport()->render(&image);
}

void BM_ChainBuildAndFree(benchmark::State &state)
{
    for (auto _ : state) {
        TZelTreeList tree;
        Prepare(tree);
        FillChain(tree, int(state.range(0)));
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetComplexityN(state.range(0));
}

void BM_XmlRoundTrip(benchmark::State &state)
{
    TZelTreeList tree;
    Prepare(tree);
    ZelFillTree(tree, int(state.range(0)), true);
    for (auto _ : state) {
        pugi::xml_document document;
        tree.SaveToXML(document, nullptr);
        tree.LoadFromXML(document, document.document_element());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Fills side by side with the reference, up to a million nodes.
BENCHMARK(BM_TreeListAddNested)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReferenceAddNested)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TreeListAddFlat)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReferenceAddFlat)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TreeListExpandAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PaintOneScreenWhileScrolling)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneScreenUnderOneParent)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainExpandAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ChainCollapseAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ChainPaintOneScreenAtTheBottom)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainBuildAndFree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_XmlRoundTrip)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char **argv)
{
    return ZelRunWidgetBenchmarks(argc, argv);
}
