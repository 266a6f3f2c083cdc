#pragma once
// The shapes the tree benchmarks fill: flat, or four levels deep with four children per node,
// added one level at a time (which inserts rows in the middle of the list).
#include "foundation/ZelBaseTrees.h"

#include <algorithm>
#include <vector>

inline void ZelFillTree(TZelBaseTree &tree, int count, bool nested)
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
