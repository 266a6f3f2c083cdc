#pragma once
// The node-holding core of every tree list: a tree of nodes kept, whatever their level, in one
// flat pre-order list whose entries are the rows of the grid. Widget-free: the tree-list control
// derives from it and a widget, and overrides the hooks.
//
// The flat list is an order-statistic tree (a treap threaded through the nodes), so that index
// lookups, inserts, subtree moves and visible-row lookups cost O(log n) instead of a walk.
#include "foundation/ZelClasses.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TZelBaseTree;

class TZelBaseNode
{
public:
    TZelBaseNode();
    virtual ~TZelBaseNode();
    TZelBaseNode(const TZelBaseNode &) = delete;
    TZelBaseNode &operator=(const TZelBaseNode &) = delete;
    // Nodes come from blocks of their own, not one heap allocation each.
    static void *operator new(size_t size);
    static void operator delete(void *memory, size_t size);

    void *Data = nullptr; // the user's record; the tree never allocates, reads or frees it

    // A number no other node of the process has had or will have.
    std::uint64_t Serial() const { return m_serial; }

    bool Expanded() const { return m_expanded; }
    int Height() const { return m_height; }
    TZelBaseNode *Parent() const { return m_parent; }
    const QString &Text() const { return m_text; }
    TZelBaseTree *Tree() const { return m_tree; }
    // True for a root, or when the parent is visible and expanded.
    bool Visible() const { return m_visible; }
    const std::vector<TZelBaseNode *> &Children() const { return m_children; }

    int GetLevel() const;
    int GetChildCount() const { return int(m_children.size()); }
    TZelBaseNode *GetChild(int index) const;
    int IndexOfChild(const TZelBaseNode *node) const;
    int GetIndex() const;

    void SetExpanded(bool value);
    void SetText(const QString &value);
    TZelBaseNode *AddChild();
    void DeleteChild(int index);
    void DeleteChildren();
    // Moves the child at a to position b of the children and its rows along with it.
    void ExchangeChildren(int a, int b);
    void SetParent(TZelBaseNode *newParent);
    void SetTree(TZelBaseTree *newTree);

private:
    friend class TZelBaseTree;
    friend class TZelFlatList;

    void AttachToTree(TZelBaseTree *tree);
    void DetachFromTree();
    void AttachToParent(TZelBaseNode *parent);
    void DetachFromParent();
    void UpdateVisible();
    bool IsAncestorOf(const TZelBaseNode *node) const;
    TZelBaseNode *LastDescendant();
    // Renumbers the children from the index on, after an insert or a removal.
    void RenumberChildren(size_t from);
    // Frees the descendants, the last one in pre-order first, without recursion.
    void FreeDescendants();

    std::uint64_t m_serial;
    bool m_expanded = false;
    int m_height = 25;
    std::vector<TZelBaseNode *> m_children;
    TZelBaseNode *m_parent = nullptr;
    size_t m_indexInParent = 0; // position in the parent's children, so sibling steps cost O(1)
    QString m_text;
    TZelBaseTree *m_tree = nullptr;
    bool m_visible = true;

    // Links of the flat list (see TZelFlatList).
    bool m_listed = false;
    TZelBaseNode *m_left = nullptr;
    TZelBaseNode *m_right = nullptr;
    TZelBaseNode *m_up = nullptr;
    uint32_t m_priority = 0;
    int m_size = 1;
    int m_visibleCount = 1;
    int64_t m_visibleHeight = 0;
};

// The flat display-order list of a tree. Positions are from 0.
class TZelFlatList
{
public:
    int Count() const;
    TZelBaseNode *At(int index) const;
    // Index of a listed node; -1 for one that is not in this list.
    int IndexOf(const TZelBaseNode *node) const;
    void Insert(int index, TZelBaseNode *node);
    // Puts the node into the list right after the anchor, which must be listed here.
    void InsertAfter(TZelBaseNode *anchor, TZelBaseNode *node);
    void Remove(TZelBaseNode *node);
    // Takes the count entries from `from` out and puts them back so that the first lands at `to`
    // (an index into the list without them).
    void MoveRange(int from, int count, int to);
    // Call after a listed node's Visible or Height changed.
    void Refresh(TZelBaseNode *node);

    int VisibleCount() const;
    // The visible node of the given visible-row number, nil out of range.
    TZelBaseNode *VisibleAt(int row) const;
    // The visible-row number of a visible listed node, -1 otherwise.
    int VisibleRowOf(const TZelBaseNode *node) const;
    // Sum of the heights of all visible nodes.
    int64_t VisibleHeight() const;
    // Sum of the heights of the visible nodes before the node (which must be listed).
    int64_t VisibleHeightBefore(const TZelBaseNode *node) const;
    // The visible node whose span [top, top + height) holds y (measured from the first row);
    // nil beyond the last; *top receives the span's start.
    TZelBaseNode *VisibleAtOffset(int64_t y, int64_t *top) const;

private:
    static int SizeOf(const TZelBaseNode *n);
    static int VisibleOf(const TZelBaseNode *n);
    static int64_t HeightOf(const TZelBaseNode *n);
    static void Pull(TZelBaseNode *n);
    static TZelBaseNode *Merge(TZelBaseNode *a, TZelBaseNode *b);
    static std::pair<TZelBaseNode *, TZelBaseNode *> Split(TZelBaseNode *t, int k);
    // Readies a node to enter the list: a fresh priority, no links, its own sums.
    void Prime(TZelBaseNode *node);

    TZelBaseNode *m_root = nullptr;
    uint32_t m_seed = 0x9E3779B9u;
};

class TZelBaseTree : public TZelPersistent
{
public:
    TZelBaseTree();
    virtual ~TZelBaseTree();
    TZelBaseTree(const TZelBaseTree &) = delete;
    TZelBaseTree &operator=(const TZelBaseTree &) = delete;

    std::function<void(TZelBaseTree *sender)> OnChange;

    int GetCount() const { return m_nodes.Count(); }
    TZelBaseNode *GetNode(int index) const;
    int IndexOfNode(const TZelBaseNode *node) const;
    int GetNodeHeight(const TZelBaseNode *node) const { return node ? node->Height() : 0; }
    int GetVisibleCount() const { return m_nodes.VisibleCount(); }
    TZelBaseNode *AddNode() { return AddChildNode(nullptr); }
    // Nil when the parent is given but not in this tree.
    TZelBaseNode *AddChildNode(TZelBaseNode *parent);
    TZelBaseNode *GetFirstNode() const { return GetNode(0); }
    TZelBaseNode *GetFirstNodeOfLevel(int level) const;
    TZelBaseNode *GetNextNode(const TZelBaseNode *node) const;
    TZelBaseNode *GetPrevNode(const TZelBaseNode *node) const;
    TZelBaseNode *GetNextSibling(const TZelBaseNode *node) const;
    TZelBaseNode *GetPrevSibling(const TZelBaseNode *node) const;
    TZelBaseNode *GetNextSameLevel(const TZelBaseNode *node) const;
    TZelBaseNode *GetPrevSameLevel(const TZelBaseNode *node) const;
    void DeleteNode(int index);
    // The later node moves, with its subtree, to just before the earlier one when both share
    // a parent (or are both roots); adjacent siblings are so swapped.
    void ExchangeNodes(int index1, int index2);
    void Clear();
    bool Contains(const TZelBaseNode *node) const { return node && node->m_tree == this && node->m_listed; }

    // Visible-row access for the grid.
    const TZelFlatList &Nodes() const { return m_nodes; }

    virtual void *GetNodeData(const TZelBaseNode *node) const;
    void Changed() override;
    // A node's expansion, parent or tree changed.
    virtual void NodeChanged(TZelBaseNode *node);
    // Called while the node is still listed, just before it leaves.
    virtual void NodeRemoving(TZelBaseNode *node);
    // Called right after the node entered the list.
    virtual void NodeAdded(TZelBaseNode *node);
    virtual void SetNodeHeight(TZelBaseNode *node, int value);

protected:
    // The control's change notification and repaint; nothing in the widget-free core.
    virtual void InvalidateControl() {}

private:
    friend class TZelBaseNode;
    // Moves the node at `from` with its subtree so that it starts at `to`.
    void MoveSubtree(int from, int to);

    TZelFlatList m_nodes;
};

// Every node in existence; the ones still alive when the program ends are freed then.
int ZelLiveNodeCount();
// Whether the pointer is a node still in existence; never reads through it.
bool ZelNodeAlive(const TZelBaseNode *node);

// A weak reference to a node: it answers nil once the node is freed, also when a new node has
// been given the freed node's address since.
class TZelNodeRef
{
public:
    TZelNodeRef() = default;
    explicit TZelNodeRef(TZelBaseNode *node);
    TZelBaseNode *Get() const;
    // The pointer as taken, alive or not; never read through it.
    const TZelBaseNode *Address() const { return m_node; }

private:
    TZelBaseNode *m_node = nullptr;
    std::uint64_t m_serial = 0;
};
