/*
 * Checks a tree whose nodes also stand in one flat list of rows, parents before their children.
 * Most tests edit a small sample tree and compare its rows, its visible rows or the log of its
 * hooks with strings. A long run of random edits is compared with rows worked out afresh from
 * parents and children. The last tests cover the registry of live nodes, which all trees and loose
 * nodes share; tests that share a process therefore compare its count with one taken beforehand.
 */
#include "foundation/ZelBaseTrees.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

// Records every hook, with the node's text and what it saw at that moment.
class TRecordingTree : public TZelBaseTree
{
public:
    // Clears here, while the hooks of this class still answer; in the base destructor virtual
    // calls no longer reach them. The update opened first and never closed keeps "changed" out of
    // the log.
    ~TRecordingTree() override
    {
        BeginUpdate();
        Clear();
    }
    void Changed() override
    {
        // Calls during an open update are not logged, so an entry stands for a change outside of
        // one.
        if (UpdateCount() == 0)
            log << "changed";
        TZelBaseTree::Changed();
    }
    void NodeChanged(TZelBaseNode *node) override
    {
        log << "nodechanged " + node->Text();
        TZelBaseTree::NodeChanged(node);
    }
    void NodeAdded(TZelBaseNode *node) override
    {
        // Logs the place instead of the text, to show where a new node stands when the hook runs.
        log << QStringLiteral("added parent=%1 index=%2 of %3")
                   .arg(node->Parent() ? QStringLiteral("yes") : QStringLiteral("no"))
                   .arg(IndexOfNode(node))
                   .arg(GetCount());
    }
    void NodeRemoving(TZelBaseNode *node) override
    {
        // The suffix would show a hook that runs after the node has left the list.
        log << "removing " + node->Text() + (Contains(node) ? "" : " (unlisted)");
    }
    QStringList log;
};

// A null parent makes a root.
TZelBaseNode *Add(TZelBaseTree &tree, TZelBaseNode *parent, const QString &text)
{
    TZelBaseNode *node = tree.AddChildNode(parent);
    node->SetText(text);
    return node;
}

QString Flat(const TZelBaseTree &tree)
{
    QStringList texts;
    for (int i = 0; i < tree.GetCount(); ++i)
        texts << tree.GetNode(i)->Text();
    return texts.join(',');
}

QString Visible(const TZelBaseTree &tree)
{
    QStringList texts;
    for (int i = 0; i < tree.GetVisibleCount(); ++i)
        texts << tree.Nodes().VisibleAt(i)->Text();
    return texts.join(',');
}

// R with children A (A1) and B, C; a second root S with S1.
struct TSample
{
    // The tree owns the nodes; the pointers are only names for them. The rows start as
    // R,A,A1,B,C,S,S1, numbered 0 to 6, and tests use these numbers as indexes.
    TRecordingTree tree;
    TZelBaseNode *R, *A, *A1, *B, *C, *S, *S1;
    TSample()
    {
        R = Add(tree, nullptr, "R");
        A = Add(tree, R, "A");
        B = Add(tree, R, "B");
        C = Add(tree, R, "C");
        // Added after B and C, yet its row comes right behind A.
        A1 = Add(tree, A, "A1");
        S = Add(tree, nullptr, "S");
        S1 = Add(tree, S, "S1");
        // Drops the entries of the building, so a test sees only those of its own edits.
        tree.log.clear();
    }
};

} // namespace

TEST(ZelBaseTrees, IndexLookupsOutOfRangeGiveNothing)
{
    TSample s;
    EXPECT_EQ(s.tree.GetNode(-1), nullptr);
    EXPECT_EQ(s.tree.GetNode(s.tree.GetCount()), nullptr);
    EXPECT_EQ(s.tree.IndexOfNode(nullptr), -1);
    TRecordingTree other;
    // A real node, but of another tree, so the lookups must go by membership and not just by null.
    TZelBaseNode *foreign = other.AddNode();
    EXPECT_EQ(s.tree.IndexOfNode(foreign), -1);
    EXPECT_EQ(s.tree.GetNodeHeight(nullptr), 0);
    EXPECT_EQ(s.tree.GetNextNode(foreign), s.R); // a foreign node gives entry 0
    EXPECT_EQ(s.tree.GetPrevNode(foreign), nullptr);
    EXPECT_EQ(s.tree.AddChildNode(foreign), nullptr);
    // The refused AddChildNode left no node behind.
    EXPECT_EQ(s.tree.GetCount(), 7);
}

TEST(ZelBaseTrees, ChildrenFollowTheirParentInPreOrder)
{
    TRecordingTree tree;
    TZelBaseNode *R = Add(tree, nullptr, "R");
    TZelBaseNode *A = Add(tree, R, "A");
    Add(tree, R, "B");
    Add(tree, R, "C");
    Add(tree, A, "A1");
    EXPECT_EQ(Flat(tree), "R,A,A1,B,C");
    Add(tree, A, "A2");
    EXPECT_EQ(Flat(tree), "R,A,A1,A2,B,C");
    EXPECT_EQ(A->GetChild(1)->GetLevel(), 2);
    // The rows are R 0, A 1, A1 2 and A2 3.
    EXPECT_EQ(A->GetChild(1)->GetIndex(), 3);
    // Adding through the node itself must give the same place as adding through the tree.
    TZelBaseNode *A3 = A->AddChild();
    A3->SetText("A3");
    EXPECT_EQ(Flat(tree), "R,A,A1,A2,A3,B,C");
}

TEST(ZelBaseTrees, NodeAddedSeesTheNewNodeAsTheLastRootAndChangedRunsOnce)
{
    TSample s;
    s.tree.AddChildNode(s.A)->SetText("A2");
    // The node is the last of 8 rows and has no parent when NodeAdded runs; it moves under A only
    // later. No entry shows "A2", so each NodeChanged logged here saw an empty text.
    EXPECT_EQ(s.tree.log.join('|'), "added parent=no index=7 of 8|nodechanged |nodechanged |changed|changed");
    EXPECT_EQ(Flat(s.tree), "R,A,A1,A2,B,C,S,S1");
}

TEST(ZelBaseTrees, FreeingANodeRemovesDescendantsFirst)
{
    TSample s;
    s.tree.DeleteNode(0);
    QStringList removing = s.tree.log.filter("removing");
    // The order is the rows of the subtree backwards, so a parent goes after all its descendants.
    // No entry says "(unlisted)": each node was still in the list when its hook ran.
    EXPECT_EQ(removing.join('|'), "removing C|removing B|removing A1|removing A|removing R");
    EXPECT_EQ(Flat(s.tree), "S,S1");
    EXPECT_EQ(s.tree.IndexOfNode(s.S1), 1);
    s.tree.DeleteNode(5); // out of range
    EXPECT_EQ(s.tree.GetCount(), 2);
}

TEST(ZelBaseTrees, CollapsingHidesTheSubtreeButKeepsItsRows)
{
    TSample s;
    // New nodes are collapsed, so only the roots show.
    EXPECT_EQ(Visible(s.tree), "R,S");
    s.R->SetExpanded(true);
    EXPECT_EQ(Visible(s.tree), "R,A,B,C,S");
    s.A->SetExpanded(true);
    EXPECT_EQ(Visible(s.tree), "R,A,A1,B,C,S");
    // A stays expanded itself. A1 is hidden because R, further up, is closed.
    s.R->SetExpanded(false);
    EXPECT_EQ(Visible(s.tree), "R,S");
    EXPECT_FALSE(s.A1->Visible());
    EXPECT_EQ(s.tree.GetCount(), 7);
    EXPECT_EQ(s.tree.GetVisibleCount(), 2);
    EXPECT_EQ(s.tree.log.join('|'), "nodechanged R|changed|nodechanged A|changed|nodechanged R|changed");
}

TEST(ZelBaseTrees, ExchangeMovesTheLaterNodeBeforeTheEarlier)
{
    struct Case
    {
        const char *name;
        int index1, index2;
        QString flat;
    };
    // Indexes are rows of the whole list, hidden ones included: 1 and 3 are A and B. With 1 and 4,
    // C goes before A and B stays behind A, so this is a move and not a swap of two places.
    const Case cases[] = {
        {"adjacent siblings swap with subtrees", 1, 3, "R,B,A,A1,C,S,S1"},
        {"order of the arguments does not matter", 3, 1, "R,B,A,A1,C,S,S1"},
        {"the later sibling lands before the earlier", 1, 4, "R,C,A,A1,B,S,S1"},
        {"roots move with their subtrees", 0, 5, "S,S1,R,A,A1,B,C"},
        {"different parents move nothing", 2, 3, "R,A,A1,B,C,S,S1"},
        {"equal indexes move nothing", 3, 3, "R,A,A1,B,C,S,S1"},
        {"out of range moves nothing", -1, 3, "R,A,A1,B,C,S,S1"},
    };
    for (const Case &c : cases) {
        // A fresh sample for each case, as the indexes rest on the starting order.
        TSample s;
        s.tree.ExchangeNodes(c.index1, c.index2);
        EXPECT_EQ(Flat(s.tree), c.flat) << c.name;
    }
    TSample s;
    // Rows 2 and 3 are A1 and B, which have different parents, so nothing moves.
    s.tree.ExchangeNodes(2, 3);
    EXPECT_EQ(s.tree.log.join('|'), "changed"); // still runs Changed
}

TEST(ZelBaseTrees, ExchangeChildrenDownwardsKeepsRowsInChildOrder)
{
    TSample s;
    // B and C keep their order and A1 follows A; a plain swap of places would give C,B,A.
    s.R->ExchangeChildren(0, 2); // A moves to the end of R's children
    EXPECT_EQ(Flat(s.tree), "R,B,C,A,A1,S,S1");
    EXPECT_EQ(s.R->GetChild(2), s.A);
}

TEST(ZelBaseTrees, MovingANodeCarriesItsSubtree)
{
    TSample s;
    // A moved node becomes the last child of its new parent, so A comes behind S1.
    s.A->SetParent(s.S);
    EXPECT_EQ(Flat(s.tree), "R,B,C,S,S1,A,A1");
    // As the last root A keeps the rows it had as the last child of S; only the level tells the
    // difference.
    s.A->SetParent(nullptr);
    EXPECT_EQ(Flat(s.tree), "R,B,C,S,S1,A,A1");
    EXPECT_EQ(s.A->GetLevel(), 0);
    // Back under R it comes last, behind C, and not in its first place.
    s.A->SetParent(s.R);
    EXPECT_EQ(Flat(s.tree), "R,B,C,A,A1,S,S1");
    // A node cannot become a child of its own descendant.
    s.R->SetParent(s.A1);
    // The refused move leaves R a root and the rows as they were.
    EXPECT_EQ(s.R->Parent(), nullptr);
    EXPECT_EQ(Flat(s.tree), "R,B,C,A,A1,S,S1");
    // Nor of a node of another tree.
    TRecordingTree other;
    s.A->SetParent(other.AddNode());
    EXPECT_EQ(s.A->Parent(), s.R);
}

TEST(ZelBaseTrees, AttachingASubtreeToATreeListsItInPreOrder)
{
    TRecordingTree tree;
    TZelBaseTree none;
    // Until SetTree is called the nodes hang only on root, and no row exists for them.
    auto *root = new TZelBaseNode;
    root->SetText("X");
    TZelBaseNode *x1 = root->AddChild(); // no tree yet
    x1->SetText("X1");
    x1->AddChild()->SetText("X11");
    root->AddChild()->SetText("X2");
    EXPECT_EQ(root->GetIndex(), -1);
    root->SetTree(&tree);
    EXPECT_EQ(Flat(tree), "X,X1,X11,X2");
    // The hook runs once for each node of the subtree, not just for its top.
    EXPECT_EQ(tree.log.filter("added").size(), 4);
    // The nodes change trees without being freed. They end in the second tree, which frees them
    // with itself, so there is no delete here.
    root->SetTree(&none);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(Flat(none), "X,X1,X11,X2");
}

TEST(ZelBaseTrees, SiblingsAndSameLevelNavigation)
{
    TSample s;
    EXPECT_EQ(s.tree.GetNextSibling(s.A), s.B);
    EXPECT_EQ(s.tree.GetPrevSibling(s.A), nullptr);
    EXPECT_EQ(s.tree.GetNextSibling(s.C), nullptr);
    // Roots count as siblings of each other.
    EXPECT_EQ(s.tree.GetNextSibling(s.R), s.S);
    EXPECT_EQ(s.tree.GetPrevSibling(s.S), s.R);
    EXPECT_EQ(s.tree.GetNextSameLevel(s.C), s.S1); // under another parent
    EXPECT_EQ(s.tree.GetPrevSameLevel(s.S1), s.C);
    // A1 is the only node of level 2.
    EXPECT_EQ(s.tree.GetNextSameLevel(s.A1), nullptr);
    EXPECT_EQ(s.tree.GetPrevSameLevel(s.R), nullptr);
    EXPECT_EQ(s.tree.GetNextSibling(nullptr), nullptr);
    EXPECT_EQ(s.tree.GetFirstNodeOfLevel(2), s.A1);
    EXPECT_EQ(s.tree.GetFirstNodeOfLevel(3), nullptr);
}

TEST(ZelBaseTrees, UpdateCounterNeverFallsBelowZero)
{
    TSample s;
    // An end without a begin leaves the counter at 0 but still runs Changed.
    s.tree.EndUpdate();
    EXPECT_EQ(s.tree.UpdateCount(), 0);
    EXPECT_EQ(s.tree.log.join('|'), "changed");
    s.tree.BeginUpdate();
    s.tree.BeginUpdate();
    s.A->SetText("A!");
    // The inner end brings the counter from 2 to 1 and logs nothing; only the outer one adds an
    // entry.
    s.tree.EndUpdate();
    s.tree.EndUpdate();
    EXPECT_EQ(s.tree.log.join('|'), "changed|changed");
}

TEST(ZelBaseTrees, NodeHeightRefusesNegativeValues)
{
    TSample s;
    s.tree.SetNodeHeight(s.A, -1);
    // 25 is the height a new node has; the refused -1 left it alone.
    EXPECT_EQ(s.A->Height(), 25);
    // Zero is allowed and gives a row without height.
    s.tree.SetNodeHeight(s.A, 0);
    EXPECT_EQ(s.A->Height(), 0);
    s.tree.SetNodeHeight(nullptr, 5);
    EXPECT_TRUE(s.tree.log.isEmpty()); // no notification
}

TEST(ZelBaseTrees, NodesOutsideATreeStayRegisteredUntilFreed)
{
    int before = ZelLiveNodeCount();
    auto *loose = new TZelBaseNode;
    // The child belongs to loose and is freed with it, which is why one delete brings the count
    // back.
    loose->AddChild();
    EXPECT_EQ(ZelLiveNodeCount(), before + 2);
    delete loose;
    EXPECT_EQ(ZelLiveNodeCount(), before);
}

// Random edits checked against the plain definitions: rows in pre-order of the children,
// visible rows and their heights.
TEST(ZelBaseTrees, RandomEditsKeepTheFlatListConsistent)
{
    // The fixed seed gives the same edits in every run, so a failure can be repeated.
    std::mt19937 random(7);
    TRecordingTree tree;
    for (int step = 0; step < 3000; ++step) {
        int count = tree.GetCount();
        int op = int(random() % 9);
        TZelBaseNode *any = count ? tree.GetNode(int(random() % count)) : nullptr;
        // May be the same node as any, or one below it, so the edits also meet moves they have to
        // refuse.
        TZelBaseNode *other = count ? tree.GetNode(int(random() % count)) : nullptr;
        // An empty tree always gets a node. Three of nine operations add one, while deleting needs
        // more than 20 nodes, as it takes a whole subtree along. With fewer, operation 3 ends in
        // the last branch and exchanges children like operation 8.
        if (op <= 2 || !any)
            tree.AddChildNode(op == 0 ? nullptr : any);
        else if (op == 3 && count > 20)
            delete any;
        else if (op == 4)
            any->SetExpanded(!any->Expanded());
        else if (op == 5)
            any->SetParent(random() % 4 == 0 ? nullptr : other);
        else if (op == 6)
            tree.ExchangeNodes(int(random() % count), int(random() % count));
        else if (op == 7)
            tree.SetNodeHeight(any, int(random() % 40));
        else if (any->GetChildCount() > 1)
            any->ExchangeChildren(int(random() % any->GetChildCount()), int(random() % any->GetChildCount()));

        // Checking walks the whole tree, so it is done on every 50th step, 60 times in all.
        if (step % 50 != 0)
            continue;
        std::vector<TZelBaseNode *> expected;
        // Lists a node and then its children, the order the rows must have. A std::function,
        // because the lambda has to call itself.
        std::function<void(TZelBaseNode *)> walk = [&](TZelBaseNode *n) {
            expected.push_back(n);
            for (TZelBaseNode *c : n->Children())
                walk(c);
        };
        // Roots have no parent to give their order, so it is taken from the rows.
        for (int i = 0; i < tree.GetCount(); ++i)
            if (!tree.GetNode(i)->Parent())
                walk(tree.GetNode(i));
        // Stops the test on a mismatch, since the loop below would otherwise read past the end of
        // expected.
        ASSERT_EQ(int(expected.size()), tree.GetCount());
        int row = 0;
        int64_t height = 0;
        for (int i = 0; i < tree.GetCount(); ++i) {
            TZelBaseNode *n = expected[size_t(i)];
            ASSERT_EQ(tree.GetNode(i), n);
            ASSERT_EQ(tree.IndexOfNode(n), i);
            if (TZelBaseNode *p = n->Parent()) {
                int mine = p->IndexOfChild(n);
                const auto &siblings = p->Children();
                ASSERT_EQ(mine, int(std::find(siblings.begin(), siblings.end(), n) - siblings.begin()));
                // At the last child, and below at the first, GetChild is asked for an index out of
                // range and must give null, just as a missing sibling does.
                ASSERT_EQ(tree.GetNextSibling(n), p->GetChild(mine + 1));
                ASSERT_EQ(tree.GetPrevSibling(n), p->GetChild(mine - 1));
            }
            // Worked out from the parent alone: a root always shows, another node only if its
            // parent shows and is expanded.
            bool visible = !n->Parent() || (n->Parent()->Visible() && n->Parent()->Expanded());
            ASSERT_EQ(n->Visible(), visible);
            if (visible) {
                ASSERT_EQ(tree.Nodes().VisibleRowOf(n), row);
                // The height summed so far is the top of this row: after rows of 25 and 10 the
                // next begins at 35.
                ASSERT_EQ(tree.Nodes().VisibleHeightBefore(n), height);
                int64_t top = -1;
                // A row without height covers no offset, so a search by offset cannot find it.
                if (n->Height() > 0)
                    ASSERT_EQ(tree.Nodes().VisibleAtOffset(height, &top), n);
                ++row;
                height += n->Height();
            }
        }
        // After the last row the running sums are the totals.
        ASSERT_EQ(tree.GetVisibleCount(), row);
        ASSERT_EQ(tree.Nodes().VisibleHeight(), height);
    }
}

// A chain of single children far deeper than the call stack could follow, as a pasted or
// loaded tree may hold: building, expanding, collapsing and freeing it must not recurse.
TEST(ZelBaseTreesDeathTest, ChainsDeeperThanTheStackAreBuiltAndFreed)
{
    // In this style the child process starts the test program anew, so no nodes of other tests are
    // alive in it and its count can be compared with 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that failed: 2 for wrong visible rows, 3 for nodes lost while
    // detaching and attaching again, 4 for nodes alive after the tree is gone. A stack overflow
    // ends the process without code 0. The inner braces destroy the tree first, because std::exit
    // does not destroy locals.
    EXPECT_EXIT(
        {
            {
                TZelBaseTree tree;
                TZelBaseNode *node = tree.AddNode();
                for (int i = 1; i < 400000; ++i)
                    node = tree.AddChildNode(node);
                for (int i = 0; i < tree.GetCount(); ++i)
                    tree.GetNode(i)->SetExpanded(true);
                tree.GetNode(0)->SetExpanded(false); // hides the whole chain at once
                tree.GetNode(0)->SetExpanded(true);
                if (tree.GetVisibleCount() != 400000)
                    std::exit(2);
                TZelBaseNode *detached = tree.GetNode(1);
                detached->SetParent(nullptr);
                detached->SetTree(nullptr);
                detached->SetTree(&tree);
                detached->SetParent(tree.GetNode(0));
                if (tree.GetCount() != 400000)
                    std::exit(3);
            }
            std::exit(ZelLiveNodeCount() == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The registry answers for every node through growth and removals in any order, also for
// addresses that once held a node.
TEST(ZelBaseTrees, RegistryKnowsEveryLiveNodeThroughGrowthAndRandomFrees)
{
    const int before = ZelLiveNodeCount();
    std::vector<TZelBaseNode *> nodes;
    for (int i = 0; i < 20000; ++i)
        nodes.push_back(new TZelBaseNode);
    EXPECT_EQ(ZelLiveNodeCount(), before + 20000);
    std::mt19937 random(7);
    // Shuffling makes the order of freeing independent of the order of creation.
    std::shuffle(nodes.begin(), nodes.end(), random);
    std::vector<const TZelBaseNode *> freed;
    // Frees the even places, 10000 nodes; the odd ones stay alive until the end.
    for (size_t i = 0; i < nodes.size(); i += 2) {
        // Kept only as an address to ask the registry about; the node behind it is gone.
        freed.push_back(nodes[i]);
        delete nodes[i];
    }
    int alive = 0;
    for (size_t i = 1; i < nodes.size(); i += 2)
        alive += ZelNodeAlive(nodes[i]);
    EXPECT_EQ(alive, 10000);
    int stale = 0;
    for (const TZelBaseNode *gone : freed)
        stale += ZelNodeAlive(gone); // no node was made since, so none took the address
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(ZelLiveNodeCount(), before + 10000);
    // These nodes belong to no tree, so the test must free them itself.
    for (size_t i = 1; i < nodes.size(); i += 2)
        delete nodes[i];
    EXPECT_EQ(ZelLiveNodeCount(), before);
}

// Freed nodes hand their memory to the next ones: a weak reference to a freed node stays nil
// when a new node takes its address, an address inside a node is none, and memory emptied by a
// freed tree serves a new one whole.
TEST(ZelBaseTrees, ReusedNodeMemoryIsNeverTakenForTheFreedNode)
{
    auto *first = new TZelBaseNode;
    const TZelNodeRef ref(first);
    const void *address = first;
    delete first;
    auto *second = new TZelBaseNode;
    EXPECT_EQ(static_cast<const void *>(second), address); // the slot just freed is the next one given
    EXPECT_TRUE(ZelNodeAlive(second));
    // The address is alive again, yet the older reference gives null, so it must tell nodes apart
    // by more than their address.
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(TZelNodeRef(second).Get(), second);
    EXPECT_FALSE(ZelNodeAlive(reinterpret_cast<const TZelBaseNode *>(reinterpret_cast<const char *>(second) + 8)));
    delete second;

    const int before = ZelLiveNodeCount();
    // The tree dies at the end of each round, so the second one starts after 5001 nodes were given
    // back.
    for (int round = 0; round < 2; ++round) {
        TRecordingTree tree;
        TZelBaseNode *root = tree.AddNode();
        // Odd steps add a child to root, even ones add below the last row: the node of step 2
        // hangs under that of step 1. With root that makes 5001 nodes.
        for (int i = 0; i < 5000; ++i)
            tree.AddChildNode(i % 2 ? root : tree.GetNode(tree.GetCount() - 1));
        EXPECT_EQ(ZelLiveNodeCount(), before + 5001);
        for (int i = 0; i < tree.GetCount(); i += 97)
            EXPECT_TRUE(ZelNodeAlive(tree.GetNode(i)));
    }
    EXPECT_EQ(ZelLiveNodeCount(), before);
}
