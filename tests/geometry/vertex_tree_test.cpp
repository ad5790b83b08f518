#include "geometry/vertex_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {

// Height of the subtree; checks the stored balances and the AVL bound on the way.
int CheckedHeight(const CVertexTree& tree, const tagVertexNode* n) {
    if (n == nullptr) return 0;
    const int lower = CheckedHeight(tree, tree.Lower(n));
    const int higher = CheckedHeight(tree, tree.Higher(n));
    EXPECT_EQ(n->m_nBalance, higher - lower);
    EXPECT_LE(std::abs(higher - lower), 1);
    return 1 + std::max(lower, higher);
}

// In-order keys (z, y, x) must increase.
void InOrder(const CVertexTree& tree, const tagVertexNode* n,
             std::vector<std::tuple<double, double, double>>& out) {
    if (n == nullptr) return;
    InOrder(tree, tree.Lower(n), out);
    out.emplace_back(n->z, n->y, n->x);
    InOrder(tree, tree.Higher(n), out);
}

void ExpectValidTree(const CVertexTree& tree) {
    const int height = CheckedHeight(tree, tree.m_pRoot);
    EXPECT_LE(height, 1.45 * std::log2(tree.m_nCount + 2.0));
    std::vector<std::tuple<double, double, double>> keys;
    InOrder(tree, tree.m_pRoot, keys);
    EXPECT_EQ(static_cast<int>(keys.size()), tree.m_nCount);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(VertexTree, MergesWithinToleranceAndNumbersNewVertices) {
    CVertexTree tree;
    CPoint3D a(1, 2, 3), b(1 + 5e-5, 2 - 5e-5, 3 + 5e-5), c(1 + 2e-4, 2, 3);
    tagVertexNode* na = tree.Insert(a);
    EXPECT_EQ(tree.Insert(b), na);
    tagVertexNode* nc = tree.Insert(c);
    EXPECT_NE(nc, na);
    EXPECT_EQ(tree.m_nCount, 2);
    EXPECT_EQ(na->m_nNumber, 0);
    EXPECT_EQ(nc->m_nNumber, 1);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, 1);
    EXPECT_EQ(tree.m_Box.m_ptMax.x, 1 + 2e-4);
}

TEST(VertexTree, SnapsZToANodeMetOnTheWayEvenWhenYDiffers) {
    CVertexTree tree;
    CPoint3D a(0, 0, 1);
    tree.Insert(a);
    CPoint3D p(0, 5, 1 + 5e-5);
    tagVertexNode* n = tree.Insert(p);
    EXPECT_EQ(tree.m_nCount, 2);
    EXPECT_EQ(n->z, 1.0);
    EXPECT_EQ(p.z, 1.0);
}

TEST(VertexTree, StaysBalancedForSortedAndZigZagInsertions) {
    CVertexTree sorted, zigzag;
    for (int i = 0; i < 2000; ++i) {
        CPoint3D p(0, 0, i);
        sorted.Insert(p);
        CPoint3D q(0, 0, (i % 2 == 0) ? i : 4000 - i);
        zigzag.Insert(q);
    }
    ExpectValidTree(sorted);
    ExpectValidTree(zigzag);
}

TEST(VertexTree, RebuildKeepsCoincidentVerticesApart) {
    CVertexTree tree;
    CPoint3D a(0, 0, 0), b(1, 0, 0);
    tagVertexNode* na = tree.Insert(a);
    tagVertexNode* nb = tree.Insert(b);
    // Map both onto x = 0.
    const double m[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tree.Transform(m);
    EXPECT_EQ(tree.m_nCount, 2);
    // Post-order re-insertion: the later one is shifted by 3 x tolerance.
    const double xs[2] = {na->x, nb->x};
    EXPECT_DOUBLE_EQ(std::max(xs[0], xs[1]), 3e-4);
    EXPECT_EQ(std::min(xs[0], xs[1]), 0.0);
    EXPECT_EQ(na->m_nNumber, 0);
    EXPECT_EQ(nb->m_nNumber, 1);
    // The moved one sits on the lower side of the one it met, so only balance is checked.
    CheckedHeight(tree, tree.m_pRoot);
}

TEST(VertexTree, TranslateSwapAndTransformedBox) {
    CVertexTree tree;
    for (CPoint3D p : {CPoint3D(0, 0, 0), CPoint3D(1, 2, 3)}) tree.Insert(p);
    tree.Translate(10, 20, 30);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, 10);
    EXPECT_EQ(tree.m_Box.m_ptMax.z, 33);
    tree.SwapAxes(1);
    const CBoundBox3D box = tree.GetTransformedBox(nullptr);
    EXPECT_EQ(box.m_ptMax.x, 33);
    EXPECT_EQ(box.m_ptMax.z, 11);
    const double scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1};
    const CBoundBox3D scaled = tree.GetTransformedBox(scale2);
    EXPECT_EQ(scaled.m_ptMax.x, 67);
    EXPECT_EQ(scaled.m_ptMin.y, 40);
    ExpectValidTree(tree);
}

TEST(VertexTree, NumberVerticesWalksNodeThenLowerThenHigher) {
    CVertexTree tree;
    for (double z : {2.0, 1.0, 3.0}) {
        CPoint3D p(0, 0, z);
        tree.Insert(p);
    }
    tree.NumberVertices(5);
    EXPECT_EQ(tree.m_pRoot->z, 2.0);
    EXPECT_EQ(tree.WrittenIndex(tree.m_pRoot), 5);
    EXPECT_EQ(tree.WrittenIndex(tree.Lower(tree.m_pRoot)), 6);
    EXPECT_EQ(tree.WrittenIndex(tree.Higher(tree.m_pRoot)), 7);
}

// More vertices than one node block holds, inserted in shuffled order and then rebuilt
// after a rotation: the sweep of the blocks still meets every vertex of the tree once, in
// creation order, and the boxes from it match those of the tree walk.
TEST(VertexTree, StoredOrderMeetsEveryVertexOnceByCreationNumber) {
    CVertexTree tree;
    std::vector<CPoint3D> points;
    for (int i = 0; i < 9000; ++i)
        points.emplace_back((i * 7919) % 9001 * 0.01, (i % 97) * 0.5, (i % 13) * 0.25);
    for (CPoint3D p : points) tree.Insert(p);
    const double turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -2, 1, 1};
    tree.Transform(turn);
    std::vector<const tagVertexNode*> walked, stored;
    tree.ForEach([&](const tagVertexNode* v) { walked.push_back(v); });
    tree.ForEachStored([&](const tagVertexNode* v) { stored.push_back(v); });
    ASSERT_EQ(static_cast<int>(stored.size()), tree.m_nCount);
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i]->m_nNumber, static_cast<int>(i));
    std::sort(walked.begin(), walked.end());
    std::vector<const tagVertexNode*> sorted = stored;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, walked);

    const double skew[16] = {1, 0.5, -0.25, 0, 0.3, 1, 0.7, 0, -0.2, 0.1, 1, 0, 5, 6, 7, 1};
    for (const double* m : {static_cast<const double*>(nullptr), skew}) {
        CBoundBox3D expected;
        tree.ForEach([&](const tagVertexNode* v) {
            const CPoint3D p = m == nullptr ? CPoint3D(v->x, v->y, v->z)
                                            : CPoint3D(m[0] * v->x + m[4] * v->y + m[8] * v->z + m[12],
                                                       m[1] * v->x + m[5] * v->y + m[9] * v->z + m[13],
                                                       m[2] * v->x + m[6] * v->y + m[10] * v->z + m[14]);
            GrowBoundBox(expected, p);
        });
        const CBoundBox3D box = tree.GetTransformedBox(m);
        EXPECT_EQ(box.m_ptMin.x, expected.m_ptMin.x);
        EXPECT_EQ(box.m_ptMin.y, expected.m_ptMin.y);
        EXPECT_EQ(box.m_ptMin.z, expected.m_ptMin.z);
        EXPECT_EQ(box.m_ptMax.x, expected.m_ptMax.x);
        EXPECT_EQ(box.m_ptMax.y, expected.m_ptMax.y);
        EXPECT_EQ(box.m_ptMax.z, expected.m_ptMax.z);
    }
}

}  // namespace

// The exact-coordinate index against a plain search: every corner given again, exactly,
// gets the vertex of those coordinates, whether the index was sized ahead or grew through
// several sizes, and again after a move made it stale.
class VertexTreeExactIndex : public ::testing::TestWithParam<long long> {};

TEST_P(VertexTreeExactIndex, ARepeatedCornerGetsTheVertexOfItsCoordinates) {
    CVertexTree tree;
    tree.ReserveExactIndex(GetParam());
    std::vector<CPoint3D> points;
    for (int i = 0; i < 6000; ++i)
        points.emplace_back((i * 7919) % 6007 * 0.01f, (i % 89) * 0.5f, (i % 11) * 0.25f);
    std::vector<tagVertexNode*> first;
    for (CPoint3D p : points) first.push_back(tree.Insert(p));
    const int count = tree.m_nCount;
    ASSERT_EQ(count, 6000);
    auto plainSearch = [&tree](const CPoint3D& p) {
        tagVertexNode* found = nullptr;
        tree.ForEachStored([&](tagVertexNode* v) {
            if (found == nullptr && v->x == p.x && v->y == p.y && v->z == p.z) found = v;
        });
        return found;
    };
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < points.size(); i += 7) {
            CPoint3D p = points[i];
            tagVertexNode* got = tree.Insert(p);
            EXPECT_EQ(got, first[i]) << i;
            EXPECT_EQ(got, plainSearch(points[i])) << i;
        }
        EXPECT_EQ(tree.m_nCount, count);
        tree.Translate(0.5, -0.25, 2.0);
        for (CPoint3D& p : points) {
            p.x += 0.5;
            p.y -= 0.25;
            p.z += 2.0;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reserved, VertexTreeExactIndex, ::testing::Values(0LL, 100LL, 3000LL, 100000LL));

// A tree whose lookups were released answers every later corner as one that kept them:
// corners met before (exactly, or within the tolerance of a vertex) get the same vertex, new
// ones the same new vertices, and the tree stays the same.
TEST(VertexTree, ReleasedLookupsAnswerAsTheKeptOnes) {
    std::vector<CPoint3D> first, later;
    for (int i = 0; i < 4000; ++i)
        first.emplace_back((i * 7919) % 4001 * 0.01, (i % 83) * 0.5, (i % 13) * 0.25);
    for (int i = 0; i < 4000; i += 3) later.push_back(first[static_cast<std::size_t>(i)]);
    // Within the tolerance of a vertex, off it.
    for (int i = 1; i < 4000; i += 5) {
        CPoint3D p = first[static_cast<std::size_t>(i)];
        p.x += 4e-5;
        p.z -= 3e-5;
        later.push_back(p);
    }
    for (int i = 0; i < 1500; ++i) later.emplace_back(i * 0.013 + 100.0, (i % 7) * 0.3, (i % 5) * 0.2);
    // Those new ones again, the merged ones again.
    const std::size_t made = later.size();
    for (std::size_t i = 0; i < made; i += 2) later.push_back(later[i]);

    CVertexTree kept, released;
    std::vector<int> keptNumbers, releasedNumbers;
    for (CVertexTree* tree : {&kept, &released}) {
        for (CPoint3D p : first) tree->Insert(p);
    }
    released.ReleaseLookups();
    for (CPoint3D p : later) {
        CPoint3D q = p;
        keptNumbers.push_back(kept.Insert(p)->m_nNumber);
        releasedNumbers.push_back(released.Insert(q)->m_nNumber);
    }
    EXPECT_EQ(keptNumbers, releasedNumbers);
    EXPECT_EQ(kept.m_nCount, released.m_nCount);
    EXPECT_GT(kept.m_nCount, 4000 + 1000);
    std::vector<std::tuple<double, double, double>> a, b;
    InOrder(kept, kept.m_pRoot, a);
    InOrder(released, released.m_pRoot, b);
    EXPECT_EQ(a, b);
    ExpectValidTree(released);
    // Released twice, and with nothing in it.
    released.ReleaseLookups();
    released.ReleaseLookups();
    CPoint3D again = first[17], keptAgain = first[17];
    EXPECT_EQ(released.Insert(again)->m_nNumber, kept.Insert(keptAgain)->m_nNumber);
    CVertexTree empty;
    empty.ReleaseLookups();
    CPoint3D p(1, 2, 3);
    EXPECT_EQ(empty.Insert(p)->m_nNumber, 0);
    EXPECT_EQ(empty.m_nCount, 1);
}

// The recent corners only answer what the index and the merged corners would: trees whose
// tables take other sizes (no reservation, so they grow; small and large ones), and a plain
// tree whose lookups are dropped before every corner (so no recent corner ever answers and the
// index is built anew each time), give every corner the same vertex and the same snapped
// point, and end as the same tree. The corners come as a float mesh brings them: repeated
// exactly, jittered within the tolerance (merged, or snapped in z alone), near-coincident
// pairs apart by just over it, and far more than the smallest table holds.
TEST(VertexTree, RecentCornersOfAnySizeAnswerAsThePlainLookups) {
    std::vector<CPoint3D> corners;
    const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    for (int i = 0; i < 3000; ++i) {
        const CPoint3D p(f((i * 7919) % 3001 * 0.011), f((i % 71) * 0.37), f((i % 17) * 0.2));
        corners.push_back(p);
        if (i % 3 == 0) corners.emplace_back(p.x + 4e-5, p.y - 3e-5, p.z + 2e-5);
        if (i % 5 == 0) corners.emplace_back(p.x + 0.5, p.y, p.z + 6e-5);
        if (i % 7 == 0) corners.emplace_back(p.x - 1.2e-4, p.y, p.z);
        // Neighbouring facets bring a corner back soon, and again much later.
        if (i >= 4) corners.push_back(corners[corners.size() - 4]);
        if (i % 11 == 0) corners.push_back(corners[static_cast<std::size_t>(i) / 2]);
    }
    struct Run {
        std::vector<int> numbers;
        std::vector<CPoint3D> points;
        std::vector<std::tuple<double, double, double>> keys;
        std::vector<int> balances;
        int count = 0;
    };
    const auto run = [&corners](long long reserve, bool plain) {
        CVertexTree tree;
        tree.ReserveExactIndex(reserve);
        Run r;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            // Halfway, a move that leaves every vertex where it was still drops the lookups.
            if (i == corners.size() / 2) tree.Translate(0.0, 0.0, 0.0);
            if (plain) tree.ReleaseLookups();
            CPoint3D p = corners[i];
            r.numbers.push_back(tree.Insert(p)->m_nNumber);
            r.points.push_back(p);
        }
        InOrder(tree, tree.m_pRoot, r.keys);
        tree.ForEach([&r](const tagVertexNode* v) { r.balances.push_back(v->m_nBalance); });
        r.count = tree.m_nCount;
        ExpectValidTree(tree);
        return r;
    };
    const Run plain = run(0, true);
    ASSERT_GT(plain.count, 4000);
    ASSERT_LT(plain.count, static_cast<int>(corners.size()) - 1000);
    for (const long long reserve : {0LL, 10LL, 2000LL, 20000LL, 200000LL}) {
        SCOPED_TRACE(reserve);
        const Run fast = run(reserve, false);
        EXPECT_EQ(fast.numbers, plain.numbers);
        ASSERT_EQ(fast.points.size(), plain.points.size());
        for (std::size_t i = 0; i < fast.points.size(); ++i) {
            EXPECT_EQ(fast.points[i].x, plain.points[i].x) << i;
            EXPECT_EQ(fast.points[i].y, plain.points[i].y) << i;
            EXPECT_EQ(fast.points[i].z, plain.points[i].z) << i;
        }
        EXPECT_EQ(fast.keys, plain.keys);
        EXPECT_EQ(fast.balances, plain.balances);
        EXPECT_EQ(fast.count, plain.count);
    }
}

namespace {

// Corner sets as meshes bring them: float coordinates (the low 29 mantissa bits zero) on a
// grid, the same grid mirrored in each axis (points that differ in a sign bit only), and a
// fine one at a large offset (long runs of equal high bits).
struct CornerSet {
    const char* name;
    std::vector<CPoint3D> points;
};

std::vector<CornerSet> HashedCornerSets() {
    std::vector<CornerSet> sets;
    const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    CornerSet grid{"float grid", {}};
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            for (int k = 0; k < 40; ++k) grid.points.emplace_back(f(0.1 * i), f(0.1 * j), f(0.2 * k));
    sets.push_back(grid);
    CornerSet mirrored{"mirrored float grid", {}};
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 20; ++j)
            for (int k = 1; k <= 20; ++k)
                for (int s = 0; s < 8; ++s)
                    mirrored.points.emplace_back((s & 1) != 0 ? -f(0.5 * i) : f(0.5 * i), (s & 2) != 0 ? -f(0.5 * j) : f(0.5 * j),
                                                 (s & 4) != 0 ? -f(0.5 * k) : f(0.5 * k));
    sets.push_back(mirrored);
    CornerSet offset{"fine grid far out", {}};
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k) offset.points.emplace_back(1000.0 + 0.001 * i, 2000.0 + 0.001 * j, 0.01 * k);
    sets.push_back(offset);
    return sets;
}

// The fullest of 2^bits buckets, taking `bits` of each hash from bit `shift` up.
std::size_t FullestBucket(const std::vector<std::uint64_t>& hashes, int bits, int shift) {
    std::vector<std::size_t> counts(std::size_t{1} << bits, 0);
    for (const std::uint64_t h : hashes) ++counts[(h >> shift) & ((std::uint64_t{1} << bits) - 1)];
    return *std::max_element(counts.begin(), counts.end());
}

}  // namespace

// The exact index and the recent corners take their places from a hash's low bits and the
// index's tags from its high ones: a hash that leaves them clustered for usual corner sets
// makes every lookup walk long runs (the answers stay right, only slow).
TEST(VertexTree, CornerHashSpreadsUsualCornersOverLowAndHighBits) {
    for (const CornerSet& set : HashedCornerSets()) {
        SCOPED_TRACE(set.name);
        std::vector<std::uint64_t> hashes;
        for (const CPoint3D& p : set.points) hashes.push_back(CVertexTree::CornerHash(p.x, p.y, p.z));
        std::vector<std::uint64_t> sorted = hashes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two corners share a hash";
        for (const int bits : {10, 13, 16}) {
            const double mean = static_cast<double>(hashes.size()) / static_cast<double>(std::size_t{1} << bits);
            const double limit = 3.0 * mean + 12.0;
            EXPECT_LE(static_cast<double>(FullestBucket(hashes, bits, 0)), limit) << bits << " low bits";
            EXPECT_LE(static_cast<double>(FullestBucket(hashes, bits, 64 - bits)), limit) << bits << " high bits";
        }
    }
}

TEST(VertexTree, CornerHashIsTheSameForMinusAndPlusZero) {
    EXPECT_EQ(CVertexTree::CornerHash(-0.0, 1.5, 2.0), CVertexTree::CornerHash(0.0, 1.5, 2.0));
    EXPECT_EQ(CVertexTree::CornerHash(1.5, -0.0, 2.0), CVertexTree::CornerHash(1.5, 0.0, 2.0));
    EXPECT_EQ(CVertexTree::CornerHash(1.5, 2.0, -0.0), CVertexTree::CornerHash(1.5, 2.0, 0.0));
    // Swapped coordinates are other corners.
    EXPECT_NE(CVertexTree::CornerHash(1.5, 2.0, 3.0), CVertexTree::CornerHash(2.0, 1.5, 3.0));
    EXPECT_NE(CVertexTree::CornerHash(1.5, 2.0, 3.0), CVertexTree::CornerHash(1.5, 3.0, 2.0));
}
