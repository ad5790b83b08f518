#include "geometry/vh_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/geometry_types.h"

namespace {

using PointList = VH_CList<CPoint2D, CPoint2D&>;
using IntPtrList = VH_CList<int*, int*>;

template <class L>
int BlockCount(const L& list) {
    int n = 0;
    for (auto* b = list.m_pBlocks; b != nullptr; b = b->pNext) ++n;
    return n;
}

template <class L>
int PoolCount(const L& list) {
    int n = 0;
    for (auto* node = list.m_pNodeFree; node != nullptr; node = node->pNext) ++n;
    return n;
}

std::vector<double> Xs(const PointList& list) {
    std::vector<double> xs;
    for (const CPoint2D& p : list) xs.push_back(p.x);
    // The backward links must agree with the forward ones.
    std::vector<double> back;
    for (auto* n = list.m_pNodeTail; n != nullptr; n = n->pPrev) back.insert(back.begin(), n->data.x);
    EXPECT_EQ(xs, back);
    EXPECT_EQ(static_cast<int>(xs.size()), list.m_nCount);
    return xs;
}

TEST(VHList, BlocksAreTakenPerTenNodesAndReleasedWhenEmptied) {
    PointList list;
    EXPECT_EQ(BlockCount(list), 0);
    std::vector<PointList::CNode*> nodes;
    nodes.push_back(list.AddTail(CPoint2D(0, 0)));
    EXPECT_EQ(BlockCount(list), 1);
    EXPECT_EQ(PoolCount(list), 9);
    for (int i = 1; i < 10; ++i) nodes.push_back(list.AddTail(CPoint2D(i, 0)));
    EXPECT_EQ(BlockCount(list), 1);
    nodes.push_back(list.AddTail(CPoint2D(10, 0)));
    EXPECT_EQ(BlockCount(list), 2);

    for (int i = 0; i < 10; ++i) {
        list.RemoveAt(nodes[i]);
        EXPECT_EQ(BlockCount(list), 2);
    }
    list.RemoveAt(nodes[10]);
    EXPECT_EQ(BlockCount(list), 0);
    EXPECT_EQ(list.m_pNodeHead, nullptr);
    EXPECT_EQ(list.m_pNodeTail, nullptr);
    EXPECT_EQ(list.m_pNodeFree, nullptr);
    EXPECT_EQ(list.m_nCount, 0);
}

// A list reserved for its length fills one block with no node to spare, for any length
// (more and fewer than a block of ten), nodes side by side in order; what is added after
// grows by tens, and the list still empties to nothing.
TEST(VHList, ReservedListFillsOneExactBlockAndGrowsOnByTens) {
    for (int n : {1, 3, 10, 27}) {
        SCOPED_TRACE(n);
        PointList list;
        list.ReserveExact(n);
        EXPECT_EQ(BlockCount(list), 1);
        EXPECT_EQ(PoolCount(list), n);
        std::vector<double> want;
        PointList::CNode* last = nullptr;
        for (int i = 0; i < n; ++i) {
            PointList::CNode* node = list.AddTail(CPoint2D(i, 0));
            if (last != nullptr) EXPECT_EQ(node, last + 1);
            last = node;
            want.push_back(i);
        }
        EXPECT_EQ(BlockCount(list), 1);
        EXPECT_EQ(PoolCount(list), 0);
        list.AddHead(CPoint2D(-1, 0));
        want.insert(want.begin(), -1);
        EXPECT_EQ(BlockCount(list), 2);
        EXPECT_EQ(PoolCount(list), 9);
        EXPECT_EQ(Xs(list), want);
        list.ReserveExact(0);
        EXPECT_EQ(BlockCount(list), 2);
        while (!list.IsEmpty()) list.RemoveTail();
        EXPECT_EQ(BlockCount(list), 0);
        EXPECT_EQ(list.m_pNodeFree, nullptr);
    }
}

TEST(VHList, PoolHandsOutBlockStartFirstAndReusesFreedNodes) {
    IntPtrList list(4);
    auto* a = list.AddTail(nullptr);
    auto* b = list.AddTail(nullptr);
    EXPECT_EQ(b, a + 1);
    auto* c = list.AddTail(nullptr);
    list.RemoveAt(b);
    auto* d = list.AddHead(nullptr);
    EXPECT_EQ(d, b);  // the freed node comes back first
    EXPECT_EQ(BlockCount(list), 1);
    list.RemoveAt(c);
    EXPECT_EQ(list.m_nCount, 2);
}

TEST(VHList, InsertWithNullPositionAddsAtTheEnds) {
    PointList list;
    list.AddTail(CPoint2D(2, 0));
    list.InsertBefore(nullptr, CPoint2D(1, 0));
    list.InsertAfter(nullptr, CPoint2D(3, 0));
    EXPECT_EQ(Xs(list), (std::vector<double>{1, 2, 3}));
    auto* mid = list.m_pNodeHead->pNext;
    list.InsertBefore(mid, CPoint2D(1.5, 0));
    list.InsertAfter(mid, CPoint2D(2.5, 0));
    list.InsertAfter(list.m_pNodeTail, CPoint2D(4, 0));
    list.InsertBefore(list.m_pNodeHead, CPoint2D(0, 0));
    EXPECT_EQ(Xs(list), (std::vector<double>{0, 1, 1.5, 2, 2.5, 3, 4}));
}

TEST(VHList, RemoveHeadTailAndAtKeepLinks) {
    PointList list;
    for (int i = 0; i < 5; ++i) list.AddTail(CPoint2D(i, 0, i * 10, -i));
    CPoint2D head = list.RemoveHead();
    EXPECT_EQ(head.x, 0);
    CPoint2D tail = list.RemoveTail();
    EXPECT_EQ(tail.x, 4);
    EXPECT_EQ(tail.m_nAttr1, 40);
    EXPECT_EQ(tail.m_nAttr2, -4);
    list.RemoveAt(list.m_pNodeHead->pNext);
    EXPECT_EQ(Xs(list), (std::vector<double>{1, 3}));
    list.RemoveAt(list.m_pNodeTail);
    list.RemoveAt(list.m_pNodeHead);
    EXPECT_EQ(list.m_pNodeHead, nullptr);
    EXPECT_EQ(list.m_pBlocks, nullptr);
}

TEST(VHList, NewNodeElementIsZeroAndLinksAreGiven) {
    PointList list;
    auto* node = list.NewNode(nullptr, nullptr);
    EXPECT_EQ(list.m_nCount, 1);
    EXPECT_EQ(node->data.x, 0);
    EXPECT_EQ(node->data.m_nAttr2, 0);
    EXPECT_EQ(list.m_pNodeHead, nullptr);  // links nothing itself
    list.FreeNode(node);
    EXPECT_EQ(list.m_nCount, 0);
    EXPECT_EQ(list.m_pBlocks, nullptr);

    IntPtrList ptrs;
    auto* p = ptrs.NewNode(nullptr, nullptr);
    EXPECT_EQ(p->data, nullptr);
    ptrs.FreeNode(p);
}

TEST(VHList, AppendListCopiesInOrderAndEmptyAppendChangesNothing) {
    PointList a, b, empty;
    a.AddTail(CPoint2D(1, 0));
    b.AddTail(CPoint2D(2, 0, 5, 6));
    b.AddTail(CPoint2D(3, 0));
    a.AppendList(b);
    EXPECT_EQ(Xs(a), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(a.m_pNodeHead->pNext->data.m_nAttr1, 5);
    EXPECT_EQ(b.m_nCount, 2);
    a.AppendList(empty);
    EXPECT_EQ(a.m_nCount, 3);
    EXPECT_EQ(empty.m_pBlocks, nullptr);
}

// Counts live instances so that the list's construction and destruction can be checked.
struct Tracked {
    static inline int live = 0;
    Tracked() { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    int value = 0;
};

TEST(VHList, ObjectElementsAreConstructedAndDestroyedInPlace) {
    {
        VH_CList<Tracked, Tracked&> list;
        Tracked t;
        t.value = 7;
        list.AddTail(t);
        list.AddTail(t);
        list.AddHead(t);
        EXPECT_EQ(Tracked::live, 4);
        Tracked r = list.RemoveHead();
        EXPECT_EQ(r.value, 7);
        EXPECT_EQ(Tracked::live, 4);  // t, r and two elements
        list.RemoveAll();
        EXPECT_EQ(Tracked::live, 2);
        list.AddTail(t);
        list.AddTail(t);
        EXPECT_EQ(Tracked::live, 4);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(VHList, MoveTakesTheNodes) {
    PointList a;
    a.AddTail(CPoint2D(1, 0));
    a.AddTail(CPoint2D(2, 0));
    PointList b(std::move(a));
    EXPECT_EQ(a.m_nCount, 0);
    EXPECT_EQ(a.m_pBlocks, nullptr);
    EXPECT_EQ(Xs(b), (std::vector<double>{1, 2}));
    PointList c;
    c.AddTail(CPoint2D(9, 0));
    c = std::move(b);
    EXPECT_EQ(Xs(c), (std::vector<double>{1, 2}));
}

TEST(VHList, PooledListsShareBlocksAndHoldNoneOfTheirOwn) {
    PointList::CNodePool pool(4);
    PointList a(&pool), b(&pool);
    auto* a0 = a.AddTail(CPoint2D(1, 0));
    auto* b0 = b.AddTail(CPoint2D(2, 0));
    auto* a1 = a.AddTail(CPoint2D(3, 0));
    // Taken one after another, the nodes lie side by side whichever list takes them.
    EXPECT_EQ(b0, a0 + 1);
    EXPECT_EQ(a1, a0 + 2);
    EXPECT_EQ(a.m_pBlocks, nullptr);
    EXPECT_EQ(a.m_pNodeFree, nullptr);
    b.AddTail(CPoint2D(4, 0));
    b.AddTail(CPoint2D(5, 0));
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetTakenCount(), 5);
    EXPECT_EQ(Xs(a), (std::vector<double>{1, 3}));
    EXPECT_EQ(Xs(b), (std::vector<double>{2, 4, 5}));

    // A freed node is reused first.
    a.RemoveAt(a0);
    EXPECT_EQ(b.AddHead(CPoint2D(0, 0)), a0);
    EXPECT_EQ(Xs(b), (std::vector<double>{0, 2, 4, 5}));
    b.RemoveAll();
    EXPECT_EQ(b.m_nCount, 0);
    EXPECT_EQ(b.m_pNodeHead, nullptr);
    EXPECT_EQ(pool.GetTakenCount(), 1);
    a.RemoveAt(a1);
    EXPECT_EQ(a.m_pNodeHead, nullptr);
    EXPECT_EQ(a.m_pNodeTail, nullptr);

    // With every node back the blocks are handed out again from the first, in order.
    EXPECT_EQ(pool.GetTakenCount(), 0);
    EXPECT_EQ(b.AddTail(CPoint2D(7, 0)), a0);
    EXPECT_EQ(a.AddTail(CPoint2D(8, 0)), a0 + 1);
    EXPECT_EQ(pool.GetBlockCount(), 2);
}

// A pair appended at once takes the very nodes, in the same order and with the same
// elements and links, that two AddTail calls take: a freed node first, across a block's
// end (blocks of eight), into an empty list and among another list's nodes; and without
// a pool.
TEST(VHList, APairAtTheTailIsTwoAddTails) {
    struct Run {
        std::vector<const void*> nodes;  // of both lists, head to tail
        std::vector<double> xs, others;
        int blocks = 0;
        int taken = 0;
    };
    auto run = [](bool pairs, PointList::CNodePool* pool) {
        PointList line = pool != nullptr ? PointList(pool) : PointList(3);
        PointList other = pool != nullptr ? PointList(pool) : PointList(3);
        auto add = [&](double x) {
            if (pairs) {
                line.AddTailPair(CPoint2D(x, 1), CPoint2D(x + 0.5, 2));
            } else {
                line.AddTail(CPoint2D(x, 1));
                line.AddTail(CPoint2D(x + 0.5, 2));
            }
        };
        add(0);
        other.AddTail(CPoint2D(-1, 0));
        other.RemoveAt(other.AddTail(CPoint2D(-2, 0)));
        add(1);  // a freed node first, with room left in the block
        add(2);
        add(3);  // across the block's end
        other.AddTail(CPoint2D(-3, 0));
        add(4);
        Run r;
        const PointList::CNode* previous = nullptr;
        for (auto* n = line.m_pNodeHead; n != nullptr; previous = n, n = n->pNext) {
            EXPECT_EQ(n->pPrev, previous);
            r.nodes.push_back(n);
            r.xs.push_back(n->data.x + 10 * n->data.y);
        }
        EXPECT_EQ(line.m_pNodeTail, previous);
        EXPECT_EQ(line.GetCount(), static_cast<int>(r.nodes.size()));
        for (auto* n = other.m_pNodeHead; n != nullptr; n = n->pNext) {
            r.nodes.push_back(n);
            r.others.push_back(n->data.x);
        }
        if (pool != nullptr) {
            r.blocks = pool->GetBlockCount();
            r.taken = pool->GetTakenCount();
        }
        return r;
    };
    // The pool hands out its blocks again from the first once every node is back, so both
    // runs on one pool meet the same addresses.
    PointList::CNodePool pool(8);
    const Run plain = run(false, &pool);
    const Run paired = run(true, &pool);
    EXPECT_EQ(paired.nodes, plain.nodes);
    EXPECT_EQ(paired.xs, plain.xs);
    EXPECT_EQ(paired.others, plain.others);
    EXPECT_EQ(paired.blocks, plain.blocks);
    EXPECT_EQ(paired.taken, plain.taken);
    EXPECT_EQ(plain.xs, (std::vector<double>{10, 20.5, 11, 21.5, 12, 22.5, 13, 23.5, 14, 24.5}));

    const Run ownPlain = run(false, nullptr);
    const Run ownPaired = run(true, nullptr);
    EXPECT_EQ(ownPaired.xs, ownPlain.xs);
    EXPECT_EQ(ownPaired.others, ownPlain.others);
}

// A run at either end gives the list that one AddTail (AddHead) per element gives: the
// elements with their attributes, both links, the count; onto an empty list or one with
// elements; with every node of the block used, some left over or none. Its nodes lie side
// by side in list order, the unused ones serve the next additions before a new block, and
// the list still empties to nothing. A pooled list gets the same elements.
TEST(VHList, ARunAtAnEndIsOneAddPerElement) {
    struct Case {
        bool atHead;
        int before;  // elements already in the list
        int room;    // nodes of the run's block
        int put;     // elements the fill puts (at most room)
    };
    const Case cases[] = {{false, 0, 5, 5}, {false, 3, 5, 5}, {false, 0, 6, 2}, {false, 2, 4, 0},
                          {false, 0, 0, 0}, {true, 0, 5, 5},  {true, 3, 5, 5},  {true, 0, 6, 2},
                          {true, 2, 4, 0},  {true, 1, 1, 1}};
    auto element = [](int i) { return CPoint2D(i, -i, 100 + i, 200 + i); };
    auto contents = [](const PointList& list) {
        std::vector<CPoint2D> out;
        const PointList::CNode* previous = nullptr;
        for (auto* n = list.m_pNodeHead; n != nullptr; previous = n, n = n->pNext) {
            EXPECT_EQ(n->pPrev, previous);
            out.push_back(n->data);
        }
        EXPECT_EQ(list.m_pNodeTail, previous);
        EXPECT_EQ(list.GetCount(), static_cast<int>(out.size()));
        return out;
    };
    auto same = [](const std::vector<CPoint2D>& a, const std::vector<CPoint2D>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].x, b[k].x);
            EXPECT_EQ(a[k].y, b[k].y);
            EXPECT_EQ(a[k].m_nAttr1, b[k].m_nAttr1);
            EXPECT_EQ(a[k].m_nAttr2, b[k].m_nAttr2);
        }
    };
    PointList::CNodePool pool(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atHead << " " << c.before << " " << c.room << " " << c.put);
        const auto fill = [&](auto put) {
            for (int i = 0; i < c.put; ++i) put(element(10 + i));
        };
        PointList plain(3), run(3), pooled(&pool);
        for (PointList* list : {&plain, &run, &pooled}) {
            for (int i = 0; i < c.before; ++i) list->AddTail(element(i));
        }
        for (int i = 0; i < c.put; ++i) {
            if (c.atHead) {
                plain.AddHead(element(10 + i));
            } else {
                plain.AddTail(element(10 + i));
            }
        }
        const int blocks = BlockCount(run);
        const int free = PoolCount(run);
        for (PointList* list : {&run, &pooled}) {
            if (c.atHead) {
                list->AddHeadRun(c.room, fill);
            } else {
                list->AddTailRun(c.room, fill);
            }
        }
        const std::vector<CPoint2D> want = contents(plain);
        same(contents(run), want);
        same(contents(pooled), want);
        EXPECT_EQ(BlockCount(run), blocks + (c.room > 0 ? 1 : 0));
        EXPECT_EQ(PoolCount(run), free + c.room - c.put);
        // The run's nodes in list order, one after the other.
        auto* n = c.atHead ? run.m_pNodeHead : run.m_pNodeTail;
        for (int i = 1; i < c.put; ++i) {
            auto* next = c.atHead ? n->pNext : n->pPrev;
            EXPECT_EQ(next, c.atHead ? n + 1 : n - 1);
            n = next;
        }
        // A left-over node goes to the next addition.
        if (c.put < c.room) {
            PointList::CNode* spare = run.m_pNodeFree;
            EXPECT_EQ(run.AddTail(element(99)), spare);
            EXPECT_EQ(BlockCount(run), blocks + 1);
        }
        while (!run.IsEmpty()) run.RemoveHead();
        EXPECT_EQ(BlockCount(run), 0);
        EXPECT_EQ(run.m_pNodeFree, nullptr);
    }
}

TEST(VHList, APoolKeepsTheBlocksItsUsesSinceTheLastReleaseReached) {
    PointList::CNodePool pool(2);
    PointList list(&pool);
    // Each round takes `nodes` nodes, gives them all back, then releases the blocks no node
    // was taken from since the release before: what stays is the most a round reached.
    struct Round {
        int nodes;
        int blocksAfter;
    };
    const Round rounds[] = {
        {0, 0},  // a pool that never had a block
        {7, 4},  // reached 4 blocks of 2
        {3, 2},  // the last two went unused
        {1, 1},  // the first block always stays
        {0, 1},
        {9, 5},  // grows again as before
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.nodes);
        auto* first = round.nodes > 0 ? list.AddTail(CPoint2D(0, 0)) : nullptr;
        for (int i = 1; i < round.nodes; ++i) list.AddTail(CPoint2D(i, 0));
        list.RemoveAll();
        pool.ReleaseUnreachedBlocks();
        EXPECT_EQ(pool.GetBlockCount(), round.blocksAfter);
        // The pool hands out its kept first block again after the release.
        if (first != nullptr) EXPECT_EQ(list.AddTail(CPoint2D(1, 0)), first);
        list.RemoveAll();
    }
    // Two uses before one release: the larger one counts.
    for (int nodes : {6, 2}) {
        for (int i = 0; i < nodes; ++i) list.AddTail(CPoint2D(i, 0));
        list.RemoveAll();
    }
    pool.ReleaseUnreachedBlocks();
    EXPECT_EQ(pool.GetBlockCount(), 3);
}

TEST(VHList, PooledObjectElementsAreDestroyedAndMovesKeepThePool) {
    {
        VH_CList<Tracked, Tracked&>::CNodePool pool;
        Tracked t;
        {
            VH_CList<Tracked, Tracked&> list(&pool);
            list.AddTail(t);
            list.AddTail(t);
            list.RemoveHead();
            EXPECT_EQ(Tracked::live, 2);
            VH_CList<Tracked, Tracked&> moved(std::move(list));
            EXPECT_EQ(moved.m_pPool, &pool);
            moved.AddTail(t);
            EXPECT_EQ(pool.GetTakenCount(), 2);
        }
        EXPECT_EQ(pool.GetTakenCount(), 0);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(VHListDeathTest, RemovingFromAnEmptyListAborts) {
    EXPECT_DEATH(
        {
            PointList list;
            list.RemoveHead();
        },
        "RemoveHead");
    EXPECT_DEATH(
        {
            PointList list;
            list.RemoveTail();
        },
        "RemoveTail");
}

}  // namespace

// A run taken from the current block hands out, in order, the nodes Take would have, and what
// is given back comes out of the next Take; the taken count follows both.
TEST(VHList, ARestOfBlockRunIsTheNodesTakeWouldGive) {
    struct Case {
        int blockSize;
        int takenBefore;  // plain takes before the run
        int used;         // nodes of the run handed out before the rest goes back
    };
    for (const Case c : {Case{5, 1, 0}, Case{5, 1, 2}, Case{5, 1, 4}, Case{8, 3, 3}, Case{4, 4, 0}, Case{6, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.blockSize << " " << c.takenBefore << " " << c.used);
        IntPtrList::CNodePool plain(c.blockSize);
        IntPtrList::CNodePool runs(c.blockSize);
        std::vector<IntPtrList::CNode*> want, got;
        for (int k = 0; k < c.takenBefore; ++k) {
            want.push_back(plain.Take());
            got.push_back(runs.Take());
        }
        for (int k = 0; k < c.used + 3; ++k) want.push_back(plain.Take());
        int n = -1;
        IntPtrList::CNode* run = runs.TakeRestOfBlock(n);
        const int inBlock = c.blockSize - c.takenBefore % c.blockSize;
        // A block just filled has none left (its run is empty, not the next block's).
        EXPECT_EQ(n, c.takenBefore % c.blockSize == 0 ? 0 : inBlock);
        EXPECT_EQ(runs.GetTakenCount(), c.takenBefore + n);
        ASSERT_LE(c.used, n);
        for (int k = 0; k < c.used; ++k) got.push_back(run + k);
        runs.GiveBackRest(n - c.used);
        EXPECT_EQ(runs.GetTakenCount(), c.takenBefore + c.used);
        for (int k = 0; k < 3; ++k) got.push_back(runs.Take());
        ASSERT_EQ(got.size(), want.size());
        // Take k lies at place k % size of the block its first node started, in both pools.
        const std::size_t size = static_cast<std::size_t>(c.blockSize);
        for (std::size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(want[k], want[k / size * size] + k % size);
            EXPECT_EQ(got[k], got[k / size * size] + k % size);
        }
        EXPECT_EQ(plain.GetBlockCount(), runs.GetBlockCount());
        for (IntPtrList::CNode* node : want) plain.Give(node);
        for (IntPtrList::CNode* node : got) runs.Give(node);
    }
}

// No run while freed nodes wait (they come first) or before the pool has a block.
TEST(VHList, NoRestOfBlockRunBeforeABlockOrWhileFreedNodesWait) {
    IntPtrList::CNodePool pool(4);
    int n = -1;
    EXPECT_EQ(pool.TakeRestOfBlock(n), nullptr);
    EXPECT_EQ(n, 0);
    IntPtrList::CNode* a = pool.Take();
    IntPtrList::CNode* b = pool.Take();
    pool.Give(a);
    EXPECT_EQ(pool.TakeRestOfBlock(n), nullptr);
    EXPECT_EQ(n, 0);
    pool.GiveBackRest(n);
    EXPECT_EQ(pool.Take(), a);
    EXPECT_EQ(pool.GetTakenCount(), 2);
    pool.Give(a);
    pool.Give(b);
}
