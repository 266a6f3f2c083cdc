#include "foundation/ZelBaseTrees.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A set of node addresses kept as one bit per 8 bytes of memory, in bitmaps that each cover
// 64 KiB of address space. Nodes made one after another share a bitmap and its cache lines, so
// the registry, touched at every node's birth and death, costs no cache miss of its own per node
// and no allocation per entry.
class TZelAddressSet
{
public:
    size_t size() const { return m_count; }
    bool contains(const void *p) const
    {
        const uintptr_t key = uintptr_t(p);
        if (key % kGrain != 0)
            return false;
        const TPage *page = find(key >> kPageShift);
        return page && page->test(bitOf(key));
    }
    void insert(const void *p)
    {
        const uintptr_t key = uintptr_t(p);
        if (key % kGrain != 0)
            return; // no object of a node's alignment lies there
        TPage *page = find(key >> kPageShift);
        if (!page) {
            auto made = std::make_unique<TPage>();
            page = made.get();
            m_pages.emplace(key >> kPageShift, std::move(made));
            m_lastKey = key >> kPageShift;
            m_lastPage = page;
        }
        const size_t bit = bitOf(key);
        if (page->test(bit))
            return;
        page->bits[bit / 64] |= uint64_t(1) << (bit % 64);
        ++page->count;
        ++m_count;
    }
    void erase(const void *p)
    {
        const uintptr_t key = uintptr_t(p);
        if (key % kGrain != 0)
            return;
        TPage *page = find(key >> kPageShift);
        const size_t bit = bitOf(key);
        if (!page || !page->test(bit))
            return;
        page->bits[bit / 64] &= ~(uint64_t(1) << (bit % 64));
        --m_count;
        if (--page->count == 0) {
            m_lastPage = nullptr;
            m_pages.erase(key >> kPageShift);
        }
    }
    std::vector<void *> entries() const
    {
        std::vector<void *> all;
        all.reserve(m_count);
        for (const auto &[pageKey, page] : m_pages)
            for (size_t word = 0; word < kWords; ++word)
                for (uint64_t bits = page->bits[word]; bits; bits &= bits - 1) {
                    const size_t bit = word * 64 + size_t(std::countr_zero(bits));
                    all.push_back(reinterpret_cast<void *>((pageKey << kPageShift) | (bit * kGrain)));
                }
        return all;
    }

private:
    static constexpr uintptr_t kGrain = alignof(TZelBaseNode);
    static constexpr int kPageShift = 16;
    static constexpr size_t kWords = (size_t(1) << kPageShift) / kGrain / 64;
    struct TPage
    {
        uint64_t bits[kWords] = {};
        size_t count = 0;
        bool test(size_t bit) const { return (bits[bit / 64] >> (bit % 64)) & 1; }
    };
    static size_t bitOf(uintptr_t key) { return size_t(key & ((uintptr_t(1) << kPageShift) - 1)) / kGrain; }
    // The page last used is kept at hand: neighbouring nodes nearly always share it.
    TPage *find(uintptr_t pageKey) const
    {
        if (m_lastPage && m_lastKey == pageKey)
            return m_lastPage;
        auto it = m_pages.find(pageKey);
        if (it == m_pages.end())
            return nullptr;
        m_lastKey = pageKey;
        m_lastPage = it->second.get();
        return m_lastPage;
    }

    std::unordered_map<uintptr_t, std::unique_ptr<TPage>> m_pages;
    mutable uintptr_t m_lastKey = 0;
    mutable TPage *m_lastPage = nullptr;
    size_t m_count = 0;
};

// Every node in existence. When the program ends, the nodes still alive (never attached, or
// left behind by their tree) are freed, each with its root.
struct TZelNodeRegistry
{
    TZelAddressSet nodes;
    bool closing = false;
    ~TZelNodeRegistry()
    {
        closing = true;
        for (void *entry : nodes.entries()) {
            if (!nodes.contains(entry))
                continue; // went with the root of an earlier one
            auto *node = static_cast<TZelBaseNode *>(entry);
            // A child goes with its root; free from the top so no node is freed twice.
            while (node->Parent())
                node = node->Parent();
            delete node;
        }
    }
};

TZelNodeRegistry &Registry()
{
    static TZelNodeRegistry registry;
    return registry;
}

// Blocks of node slots, aligned to their size so a slot finds its block by its address. A block
// keeps its freed slots in a list of its own and goes back to the heap once it is empty, so a
// freed tree leaves no memory held for nodes (one empty block is kept for the next node).
class TZelNodePool
{
public:
    void *Allocate()
    {
        TBlock *block = m_open;
        if (!block) {
            block = m_spare ? m_spare : NewBlock();
            m_spare = nullptr;
            Link(block);
        }
        void *slot;
        if (block->free) {
            slot = block->free;
            block->free = *static_cast<void **>(slot);
        } else {
            slot = reinterpret_cast<char *>(block) + kFirstSlot + block->carved * kSlot;
            ++block->carved;
        }
        ++block->used;
        if (!block->free && block->carved == kSlots)
            Unlink(block); // full
        return slot;
    }

    void Release(void *slot)
    {
        auto *block = reinterpret_cast<TBlock *>(uintptr_t(slot) & ~(uintptr_t(kBlockBytes) - 1));
        *static_cast<void **>(slot) = block->free;
        block->free = slot;
        if (!block->open)
            Link(block);
        if (--block->used > 0)
            return;
        Unlink(block);
        if (m_spare) {
            std::free(block);
        } else {
            // Handed out afresh: its slots are carved from the start again.
            block->free = nullptr;
            block->carved = 0;
            m_spare = block;
        }
    }

private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    struct TBlock
    {
        TBlock *prev = nullptr;
        TBlock *next = nullptr; // among the blocks with room
        void *free = nullptr;   // freed slots, linked through their first word
        size_t used = 0;
        size_t carved = 0; // slots handed out at least once
        bool open = false;
    };
    static constexpr size_t kSlot = (sizeof(TZelBaseNode) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    static constexpr size_t kFirstSlot = (sizeof(TBlock) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    static constexpr size_t kSlots = (kBlockBytes - kFirstSlot) / kSlot;

    static TBlock *NewBlock()
    {
        void *memory = std::aligned_alloc(kBlockBytes, kBlockBytes);
        if (!memory)
            throw std::bad_alloc();
        return new (memory) TBlock;
    }
    void Link(TBlock *block)
    {
        block->prev = nullptr;
        block->next = m_open;
        if (m_open)
            m_open->prev = block;
        m_open = block;
        block->open = true;
    }
    void Unlink(TBlock *block)
    {
        if (!block->open)
            return;
        (block->prev ? block->prev->next : m_open) = block->next;
        if (block->next)
            block->next->prev = block->prev;
        block->prev = block->next = nullptr;
        block->open = false;
    }

    TBlock *m_open = nullptr;
    TBlock *m_spare = nullptr;
};

// Never destroyed: nodes still alive when the program ends are freed into it after every other
// static has gone.
TZelNodePool &Pool()
{
    static TZelNodePool *pool = new TZelNodePool;
    return *pool;
}

using Node = TZelBaseNode;

} // namespace

void *TZelBaseNode::operator new(size_t size)
{
    // A derived node of another size takes the heap.
    return size == sizeof(TZelBaseNode) ? Pool().Allocate() : ::operator new(size);
}

void TZelBaseNode::operator delete(void *memory, size_t size)
{
    if (!memory)
        return;
    if (size == sizeof(TZelBaseNode))
        Pool().Release(memory);
    else
        ::operator delete(memory);
}

// ---------------------------------------------------------------------------------------------
// The flat list: a treap keyed by position, threaded through the nodes themselves. Each entry
// carries the size, the number of visible entries and the visible height of its subtree.

// Inline, so that the build's position-independent code still inlines them into every walk.
inline int TZelFlatList::SizeOf(const Node *n) { return n ? n->m_size : 0; }
inline int TZelFlatList::VisibleOf(const Node *n) { return n ? n->m_visibleCount : 0; }
inline int64_t TZelFlatList::HeightOf(const Node *n) { return n ? n->m_visibleHeight : 0; }

// Recomputes the sums of one entry from its two subtrees.
inline void TZelFlatList::Pull(Node *n)
{
    n->m_size = 1 + SizeOf(n->m_left) + SizeOf(n->m_right);
    n->m_visibleCount = (n->Visible() ? 1 : 0) + VisibleOf(n->m_left) + VisibleOf(n->m_right);
    n->m_visibleHeight = (n->Visible() ? n->Height() : 0) + HeightOf(n->m_left) + HeightOf(n->m_right);
    if (n->m_left)
        n->m_left->m_up = n;
    if (n->m_right)
        n->m_right->m_up = n;
}

TZelBaseNode *TZelFlatList::Merge(Node *a, Node *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->m_priority > b->m_priority) {
        a->m_right = Merge(a->m_right, b);
        Pull(a);
        return a;
    }
    b->m_left = Merge(a, b->m_left);
    Pull(b);
    return b;
}

// Splits t into its first k entries and the rest.
std::pair<TZelBaseNode *, TZelBaseNode *> TZelFlatList::Split(Node *t, int k)
{
    if (!t)
        return {nullptr, nullptr};
    if (SizeOf(t->m_left) >= k) {
        auto [l, r] = Split(t->m_left, k);
        t->m_left = r;
        Pull(t);
        if (l)
            l->m_up = nullptr;
        return {l, t};
    }
    auto [l, r] = Split(t->m_right, k - SizeOf(t->m_left) - 1);
    t->m_right = l;
    Pull(t);
    if (r)
        r->m_up = nullptr;
    return {t, r};
}

int TZelFlatList::Count() const { return SizeOf(m_root); }

TZelBaseNode *TZelFlatList::At(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    Node *n = m_root;
    while (n) {
        int left = SizeOf(n->m_left);
        if (index < left)
            n = n->m_left;
        else if (index == left)
            return n;
        else {
            index -= left + 1;
            n = n->m_right;
        }
    }
    return nullptr;
}

int TZelFlatList::IndexOf(const TZelBaseNode *node) const
{
    if (!node || !node->m_listed)
        return -1;
    int index = SizeOf(node->m_left);
    const Node *n = node;
    while (n->m_up) {
        if (n->m_up->m_right == n)
            index += SizeOf(n->m_up->m_left) + 1;
        n = n->m_up;
    }
    return n == m_root ? index : -1;
}

void TZelFlatList::Prime(TZelBaseNode *node)
{
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    node->m_priority = m_seed;
    node->m_left = node->m_right = node->m_up = nullptr;
    node->m_listed = true;
    Pull(node);
}

void TZelFlatList::Insert(int index, TZelBaseNode *node)
{
    index = std::clamp(index, 0, Count());
    Prime(node);
    // Down from the root while the entries outrank the new one, counting it into each on the way;
    // where it outranks the entry, the subtree there is split around it. One path, not a split
    // and two merges of the whole list.
    const int visible = node->m_visibleCount;
    const int64_t height = node->m_visibleHeight;
    Node **link = &m_root;
    Node *up = nullptr;
    while (*link && (*link)->m_priority >= node->m_priority) {
        Node *t = *link;
        ++t->m_size;
        t->m_visibleCount += visible;
        t->m_visibleHeight += height;
        const int left = SizeOf(t->m_left);
        up = t;
        if (index <= left) {
            link = &t->m_left;
        } else {
            index -= left + 1;
            link = &t->m_right;
        }
    }
    auto [l, r] = Split(*link, index);
    node->m_left = l;
    node->m_right = r;
    Pull(node);
    node->m_up = up;
    *link = node;
}

void TZelFlatList::InsertAfter(TZelBaseNode *anchor, TZelBaseNode *node)
{
    // Hung in as the anchor's successor, counted into the entries above, then rotated up while
    // it outranks its parent: no walk down from the top and no split of the subtree below.
    Prime(node);
    Node *up = anchor->m_right;
    if (!up) {
        anchor->m_right = node;
        up = anchor;
    } else {
        while (up->m_left)
            up = up->m_left;
        up->m_left = node;
    }
    node->m_up = up;
    const int visible = node->m_visibleCount;
    const int64_t height = node->m_visibleHeight;
    for (Node *t = up; t; t = t->m_up) {
        ++t->m_size;
        t->m_visibleCount += visible;
        t->m_visibleHeight += height;
    }
    while (node->m_up && node->m_up->m_priority < node->m_priority) {
        Node *parent = node->m_up;
        Node *grand = parent->m_up;
        if (parent->m_left == node) {
            parent->m_left = node->m_right;
            node->m_right = parent;
        } else {
            parent->m_right = node->m_left;
            node->m_left = parent;
        }
        Pull(parent);
        Pull(node); // also points the parent up to the node
        node->m_up = grand;
        if (!grand)
            m_root = node;
        else if (grand->m_left == parent)
            grand->m_left = node;
        else
            grand->m_right = node;
    }
}

void TZelFlatList::Remove(TZelBaseNode *node)
{
    if (!node || !node->m_listed)
        return;
    // The entries above lose the entry from their sums on the way up, which also finds whether
    // it is in this list at all (if not, the sums are put back and nothing changes).
    const int visible = node->m_visibleCount - VisibleOf(node->m_left) - VisibleOf(node->m_right);
    const int64_t height = node->m_visibleHeight - HeightOf(node->m_left) - HeightOf(node->m_right);
    Node *top = node;
    for (Node *t = node->m_up; t; t = t->m_up) {
        --t->m_size;
        t->m_visibleCount -= visible;
        t->m_visibleHeight -= height;
        top = t;
    }
    if (top != m_root) {
        for (Node *t = node->m_up; t; t = t->m_up) {
            ++t->m_size;
            t->m_visibleCount += visible;
            t->m_visibleHeight += height;
        }
        return;
    }
    // The entry's two subtrees take its place.
    Node *up = node->m_up;
    Node *replacement = Merge(node->m_left, node->m_right);
    if (replacement)
        replacement->m_up = up;
    if (!up)
        m_root = replacement;
    else if (up->m_left == node)
        up->m_left = replacement;
    else
        up->m_right = replacement;
    node->m_left = node->m_right = node->m_up = nullptr;
    node->m_listed = false;
}

void TZelFlatList::MoveRange(int from, int count, int to)
{
    if (count <= 0)
        return;
    auto [a, rest] = Split(m_root, from);
    auto [m, b] = Split(rest, count);
    Node *without = Merge(a, b);
    auto [c, d] = Split(without, std::clamp(to, 0, SizeOf(without)));
    m_root = Merge(Merge(c, m), d);
    if (m_root)
        m_root->m_up = nullptr;
}

void TZelFlatList::Refresh(TZelBaseNode *node)
{
    if (!node || !node->m_listed)
        return;
    for (Node *n = node; n; n = n->m_up)
        Pull(n);
}

int TZelFlatList::VisibleCount() const { return VisibleOf(m_root); }

int64_t TZelFlatList::VisibleHeight() const { return HeightOf(m_root); }

TZelBaseNode *TZelFlatList::VisibleAt(int row) const
{
    if (row < 0 || row >= VisibleCount())
        return nullptr;
    Node *n = m_root;
    while (n) {
        int left = VisibleOf(n->m_left);
        int self = n->Visible() ? 1 : 0;
        if (row < left)
            n = n->m_left;
        else if (row < left + self)
            return n;
        else {
            row -= left + self;
            n = n->m_right;
        }
    }
    return nullptr;
}

int TZelFlatList::VisibleRowOf(const TZelBaseNode *node) const
{
    if (!node || !node->m_listed || !node->Visible())
        return -1;
    int row = VisibleOf(node->m_left);
    const Node *n = node;
    while (n->m_up) {
        const Node *up = n->m_up;
        if (up->m_right == n)
            row += VisibleOf(up->m_left) + (up->Visible() ? 1 : 0);
        n = up;
    }
    return n == m_root ? row : -1;
}

int64_t TZelFlatList::VisibleHeightBefore(const TZelBaseNode *node) const
{
    if (!node || !node->m_listed)
        return 0;
    int64_t sum = HeightOf(node->m_left);
    const Node *n = node;
    while (n->m_up) {
        const Node *up = n->m_up;
        if (up->m_right == n)
            sum += HeightOf(up->m_left) + (up->Visible() ? up->Height() : 0);
        n = up;
    }
    return sum;
}

TZelBaseNode *TZelFlatList::VisibleAtOffset(int64_t y, int64_t *top) const
{
    if (y < 0 || y >= VisibleHeight())
        return nullptr;
    int64_t base = 0;
    Node *n = m_root;
    while (n) {
        int64_t left = HeightOf(n->m_left);
        int64_t self = n->Visible() ? n->Height() : 0;
        if (y < left)
            n = n->m_left;
        else if (y < left + self) {
            if (top)
                *top = base + left;
            return n;
        } else {
            y -= left + self;
            base += left + self;
            n = n->m_right;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Nodes

int ZelLiveNodeCount() { return int(Registry().nodes.size()); }

bool ZelNodeAlive(const TZelBaseNode *node)
{
    return node && Registry().nodes.contains(node);
}

TZelBaseNode::TZelBaseNode()
{
    static std::uint64_t lastSerial = 0;
    m_serial = ++lastSerial;
    Registry().nodes.insert(this);
}

TZelNodeRef::TZelNodeRef(TZelBaseNode *node)
    : m_node(ZelNodeAlive(node) ? node : nullptr), m_serial(m_node ? m_node->Serial() : 0)
{
}

TZelBaseNode *TZelNodeRef::Get() const
{
    // The registry says whether the address holds a node at all before it is read.
    return ZelNodeAlive(m_node) && m_node->Serial() == m_serial ? m_node : nullptr;
}

TZelBaseNode::~TZelBaseNode()
{
    // Children go first, the last one first, so that the tree hears of every node after its
    // descendants.
    FreeDescendants();
    if (m_tree)
        DetachFromTree();
    if (m_parent)
        DetachFromParent();
    Registry().nodes.erase(this);
}

int TZelBaseNode::GetLevel() const
{
    int level = 0;
    for (const TZelBaseNode *p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

TZelBaseNode *TZelBaseNode::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[size_t(index)];
}

int TZelBaseNode::IndexOfChild(const TZelBaseNode *node) const
{
    if (!node || node->m_parent != this)
        return -1;
    return int(node->m_indexInParent);
}

void TZelBaseNode::RenumberChildren(size_t from)
{
    for (size_t i = from; i < m_children.size(); ++i)
        m_children[i]->m_indexInParent = i;
}

void TZelBaseNode::FreeDescendants()
{
    // Reverse pre-order is what freeing the last child first, recursively, gives; walked here
    // with a cursor, so a chain of any depth needs no stack and each node is reached once.
    TZelBaseNode *cursor = this;
    while (!m_children.empty()) {
        while (!cursor->m_children.empty())
            cursor = cursor->m_children.back();
        TZelBaseNode *parent = cursor->m_parent;
        delete cursor; // a leaf: its destructor frees nothing below it
        cursor = parent;
    }
}

int TZelBaseNode::GetIndex() const { return m_tree ? m_tree->IndexOfNode(this) : -1; }

void TZelBaseNode::SetExpanded(bool value)
{
    if (m_expanded == value)
        return;
    m_expanded = value;
    UpdateVisible();
    if (m_tree)
        m_tree->NodeChanged(this);
}

void TZelBaseNode::SetText(const QString &value)
{
    if (m_text == value)
        return;
    m_text = value;
    if (m_tree)
        m_tree->Changed();
}

TZelBaseNode *TZelBaseNode::AddChild()
{
    auto *node = new TZelBaseNode;
    node->SetTree(m_tree);
    node->SetParent(this);
    return node;
}

void TZelBaseNode::DeleteChild(int index)
{
    delete GetChild(index);
}

void TZelBaseNode::DeleteChildren()
{
    FreeDescendants();
}

void TZelBaseNode::ExchangeChildren(int a, int b)
{
    TZelBaseNode *moved = GetChild(a);
    TZelBaseNode *target = GetChild(b);
    if (moved && target && a != b) {
        int targetIndex = m_tree ? m_tree->IndexOfNode(target) : -1;
        m_children.erase(m_children.begin() + a);
        m_children.insert(m_children.begin() + b, moved);
        RenumberChildren(size_t(std::min(a, b)));
        int from = m_tree ? m_tree->IndexOfNode(moved) : -1;
        if (from >= 0 && targetIndex >= 0) {
            if (b < a) {
                m_tree->MoveSubtree(from, targetIndex);
            } else {
                // Moving down: the child lands after the subtree of the one that was at b,
                // so that the rows stay in the order of the children.
                int count = m_tree->IndexOfNode(moved->LastDescendant()) - from + 1;
                int afterTarget = m_tree->IndexOfNode(target->LastDescendant()) + 1;
                m_tree->m_nodes.MoveRange(from, count, afterTarget - count);
            }
        }
    }
    if (m_tree)
        m_tree->Changed();
}

bool TZelBaseNode::IsAncestorOf(const TZelBaseNode *node) const
{
    for (const TZelBaseNode *p = node; p; p = p->m_parent)
        if (p == this)
            return true;
    return false;
}

TZelBaseNode *TZelBaseNode::LastDescendant()
{
    TZelBaseNode *n = this;
    while (!n->m_children.empty())
        n = n->m_children.back();
    return n;
}

void TZelBaseNode::SetParent(TZelBaseNode *newParent)
{
    if (newParent == m_parent)
        return;
    if (newParent && newParent->m_tree != m_tree)
        return;
    // A node cannot move below itself: that would make a cycle. Only a node with children can
    // be the ancestor of another, which spares the walk up when a leaf is added to a deep node.
    if (newParent && (newParent == this || (!m_children.empty() && IsAncestorOf(newParent))))
        return;
    if (m_parent)
        DetachFromParent();
    if (newParent)
        AttachToParent(newParent);
    UpdateVisible();
    if (m_tree)
        m_tree->NodeChanged(this);
}

void TZelBaseNode::SetTree(TZelBaseTree *newTree)
{
    if (newTree == m_tree)
        return;
    if (m_parent && m_parent->m_tree != newTree)
        return;
    if (m_children.empty()) {
        // A leaf (every new node): the walk below for one node, without its stack.
        if (m_tree)
            DetachFromTree();
        if (newTree)
            AttachToTree(newTree);
        UpdateVisible();
        if (m_tree)
            m_tree->NodeChanged(this);
        return;
    }
    // Each node of the subtree, in pre-order, leaves its tree and enters the new one; once its
    // whole subtree has moved it updates its visibility and tells its tree. Walked with an
    // explicit stack, so a deep subtree cannot overflow the call stack.
    struct TStep
    {
        TZelBaseNode *node;
        size_t next; // the child to visit next
    };
    std::vector<TStep> stack;
    auto enter = [&](TZelBaseNode *node) {
        if (node->m_tree == newTree)
            return false;
        if (node->m_tree)
            node->DetachFromTree();
        if (newTree)
            node->AttachToTree(newTree);
        stack.push_back({node, 0});
        return true;
    };
    enter(this);
    while (!stack.empty()) {
        TStep &top = stack.back();
        if (top.next < top.node->m_children.size()) {
            TZelBaseNode *child = top.node->m_children[top.next++];
            enter(child);
            continue;
        }
        TZelBaseNode *node = top.node;
        stack.pop_back();
        node->UpdateVisible();
        if (node->m_tree)
            node->m_tree->NodeChanged(node);
    }
}

void TZelBaseNode::AttachToTree(TZelBaseTree *tree)
{
    if (m_tree)
        return;
    m_tree = tree;
    int position = tree->GetCount();
    if (m_parent) {
        // After the parent and the subtrees of the earlier siblings, which are already in place.
        int mine = m_parent->IndexOfChild(this);
        TZelBaseNode *anchor = mine > 0 ? m_parent->m_children[size_t(mine - 1)]->LastDescendant() : m_parent;
        if (mine > 0 && !anchor->m_listed)
            anchor = m_parent;
        position = tree->IndexOfNode(anchor) + 1;
    }
    tree->m_nodes.Insert(position, this);
    tree->NodeAdded(this);
}

void TZelBaseNode::DetachFromTree()
{
    TZelBaseTree *tree = m_tree;
    tree->NodeRemoving(this);
    tree->m_nodes.Remove(this);
    tree->NodeChanged(this);
    m_tree = nullptr;
}

void TZelBaseNode::AttachToParent(TZelBaseNode *parent)
{
    m_parent = parent;
    m_indexInParent = parent->m_children.size();
    parent->m_children.push_back(this);
    if (!m_tree || !m_listed)
        return;
    TZelBaseNode *anchor = parent->m_children.size() == 1
                               ? parent
                               : parent->m_children[parent->m_children.size() - 2]->LastDescendant();
    if (m_children.empty() && m_tree->Contains(anchor)) {
        // A leaf (every new child): out of the rows and back in right after the anchor, already
        // with the visibility it takes below this parent, instead of a move of a range.
        m_tree->m_nodes.Remove(this);
        m_visible = parent->m_visible && parent->m_expanded;
        m_tree->m_nodes.InsertAfter(anchor, this);
        return;
    }
    int from = m_tree->IndexOfNode(this);
    int count = m_tree->IndexOfNode(LastDescendant()) - from + 1;
    int anchorIndex = m_tree->IndexOfNode(anchor);
    // The anchor's index in the list without the moving rows.
    int to = anchorIndex < from ? anchorIndex + 1 : anchorIndex + 1 - count;
    m_tree->m_nodes.MoveRange(from, count, to);
}

void TZelBaseNode::DetachFromParent()
{
    TZelBaseNode *parent = m_parent;
    int mine = parent->IndexOfChild(this);
    if (mine >= 0) {
        parent->m_children.erase(parent->m_children.begin() + mine);
        parent->RenumberChildren(size_t(mine));
    }
    m_parent = nullptr;
    m_indexInParent = 0;
    if (!m_tree || !m_listed)
        return;
    int from = m_tree->IndexOfNode(this);
    int count = m_tree->IndexOfNode(LastDescendant()) - from + 1;
    m_tree->m_nodes.MoveRange(from, count, m_tree->GetCount() - count);
}

void TZelBaseNode::UpdateVisible()
{
    // The node's own visibility, then its children's; below a child whose visibility stayed
    // the same nothing can change, so an expansion costs its children, not its whole subtree.
    // Without recursion: a chain of any depth needs no stack.
    auto refresh = [](TZelBaseNode *node) {
        const bool visible = !node->m_parent || (node->m_parent->m_visible && node->m_parent->m_expanded);
        if (visible == node->m_visible)
            return false;
        node->m_visible = visible;
        if (node->m_tree)
            node->m_tree->m_nodes.Refresh(node);
        return true;
    };
    refresh(this);
    std::vector<TZelBaseNode *> pending(m_children.begin(), m_children.end());
    while (!pending.empty()) {
        TZelBaseNode *node = pending.back();
        pending.pop_back();
        if (refresh(node))
            pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    }
}

// ---------------------------------------------------------------------------------------------
// The tree

TZelBaseTree::TZelBaseTree() = default;

TZelBaseTree::~TZelBaseTree()
{
    // Never closed: nothing fires while the tree goes.
    BeginUpdate();
    Clear();
}

TZelBaseNode *TZelBaseTree::GetNode(int index) const { return m_nodes.At(index); }

int TZelBaseTree::IndexOfNode(const TZelBaseNode *node) const
{
    if (!Contains(node))
        return -1;
    return m_nodes.IndexOf(node);
}

TZelBaseNode *TZelBaseTree::AddChildNode(TZelBaseNode *parent)
{
    if (parent && !Contains(parent))
        return nullptr;
    TZelUpdateScope update(*this);
    auto *node = new TZelBaseNode;
    node->SetTree(this);
    if (parent)
        node->SetParent(parent);
    return node;
}

TZelBaseNode *TZelBaseTree::GetFirstNodeOfLevel(int level) const
{
    for (int i = 0, n = GetCount(); i < n; ++i) {
        TZelBaseNode *node = GetNode(i);
        if (node->GetLevel() == level)
            return node;
    }
    return nullptr;
}

TZelBaseNode *TZelBaseTree::GetNextNode(const TZelBaseNode *node) const
{
    return GetNode(IndexOfNode(node) + 1);
}

TZelBaseNode *TZelBaseTree::GetPrevNode(const TZelBaseNode *node) const
{
    int index = IndexOfNode(node);
    return index < 0 ? nullptr : GetNode(index - 1);
}

// Siblings of a child come from its parent's children by the child's own index; the roots are
// found through the rows (the next root follows the node's subtree, the previous one is the
// root of the row above).
TZelBaseNode *TZelBaseTree::GetNextSibling(const TZelBaseNode *node) const
{
    if (!Contains(node))
        return nullptr;
    if (!node->m_parent)
        return GetNextSameLevel(node);
    return node->m_parent->GetChild(int(node->m_indexInParent) + 1);
}

TZelBaseNode *TZelBaseTree::GetPrevSibling(const TZelBaseNode *node) const
{
    if (!Contains(node))
        return nullptr;
    if (!node->m_parent)
        return GetPrevSameLevel(node);
    return node->m_parent->GetChild(int(node->m_indexInParent) - 1);
}

TZelBaseNode *TZelBaseTree::GetNextSameLevel(const TZelBaseNode *node) const
{
    if (!Contains(node))
        return nullptr;
    if (!node->m_parent) // the next root follows the node's subtree at once
        return GetNode(IndexOfNode(const_cast<TZelBaseNode *>(node)->LastDescendant()) + 1);
    int level = node->GetLevel();
    for (int i = IndexOfNode(node) + 1, n = GetCount(); i < n; ++i) {
        TZelBaseNode *next = GetNode(i);
        if (next->GetLevel() == level)
            return next;
    }
    return nullptr;
}

TZelBaseNode *TZelBaseTree::GetPrevSameLevel(const TZelBaseNode *node) const
{
    if (!Contains(node))
        return nullptr;
    int index = IndexOfNode(node);
    if (!node->m_parent) { // the previous root is the root of the row just above
        TZelBaseNode *prev = GetNode(index - 1);
        while (prev && prev->m_parent)
            prev = prev->m_parent;
        return prev;
    }
    int level = node->GetLevel();
    for (int i = index - 1; i >= 0; --i) {
        TZelBaseNode *prev = GetNode(i);
        if (prev->GetLevel() == level)
            return prev;
    }
    return nullptr;
}

void TZelBaseTree::DeleteNode(int index)
{
    delete GetNode(index);
}

void TZelBaseTree::MoveSubtree(int from, int to)
{
    TZelBaseNode *node = GetNode(from);
    if (!node || to < 0 || to >= from)
        return;
    int count = IndexOfNode(node->LastDescendant()) - from + 1;
    m_nodes.MoveRange(from, count, to);
}

void TZelBaseTree::ExchangeNodes(int index1, int index2)
{
    int count = GetCount();
    if (index1 < 0 || index1 >= count || index2 < 0 || index2 >= count || index1 == index2)
        return;
    TZelBaseNode *later = GetNode(std::max(index1, index2));
    TZelBaseNode *earlier = GetNode(std::min(index1, index2));
    TZelUpdateScope update(*this);
    if (later->m_parent != earlier->m_parent)
        return;
    if (TZelBaseNode *parent = later->m_parent)
        parent->ExchangeChildren(parent->IndexOfChild(later), parent->IndexOfChild(earlier));
    else
        MoveSubtree(std::max(index1, index2), std::min(index1, index2));
}

void TZelBaseTree::Clear()
{
    TZelUpdateScope update(*this);
    while (TZelBaseNode *node = GetNode(0))
        delete node;
}

void *TZelBaseTree::GetNodeData(const TZelBaseNode *node) const
{
    return Contains(node) ? node->Data : nullptr;
}

void TZelBaseTree::Changed()
{
    if (FUpdateCount > 0)
        return;
    InvalidateControl();
    if (OnChange)
        OnChange(this);
}

void TZelBaseTree::NodeChanged(TZelBaseNode *) { Changed(); }

void TZelBaseTree::NodeRemoving(TZelBaseNode *) {}

void TZelBaseTree::NodeAdded(TZelBaseNode *) {}

void TZelBaseTree::SetNodeHeight(TZelBaseNode *node, int value)
{
    if (!node || node->m_height == value || value < 0)
        return;
    node->m_height = value;
    if (node->m_tree)
        node->m_tree->m_nodes.Refresh(node);
}
