#pragma once
// The shapes the tree benchmarks fill: flat, or four levels deep with four children per node,
// added one level at a time (which inserts rows in the middle of the list).
#include "foundation/ZelBaseTrees.h"

#include <algorithm>
#include <vector>

// The same shape through any tree: add(parent) adds a child of parent, or a root for nil, and
// returns it; count() tells how many nodes there are.
template <class TNode, class TAdd, class TCount>
void ZelFillShape(int count, bool nested, TAdd add, TCount counted)
{
    if (!nested) {
        for (int i = 0; i < count; ++i)
            add(nullptr);
        return;
    }
    std::vector<TNode *> level;
    for (int i = 0, roots = std::max(1, count / 85); i < roots; ++i)
        level.push_back(add(nullptr));
    while (counted() < count) {
        std::vector<TNode *> next;
        for (TNode *parent : level)
            for (int c = 0; c < 4 && counted() < count; ++c)
                next.push_back(add(parent));
        level.swap(next);
    }
}

inline void ZelFillTree(TZelBaseTree &tree, int count, bool nested)
{
    TZelUpdateScope update(tree);
    ZelFillShape<TZelBaseNode>(
        count, nested, [&tree](TZelBaseNode *parent) { return tree.AddChildNode(parent); },
        [&tree] { return tree.GetCount(); });
}
