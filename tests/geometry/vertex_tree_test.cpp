#include "geometry/vertex_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Height of the subtree; checks the stored balances and the AVL bound on the way.
int CheckedHeight(const tagVertexNode* n) {
    if (n == nullptr) return 0;
    const int lower = CheckedHeight(n->m_pLower);
    const int higher = CheckedHeight(n->m_pHigher);
    EXPECT_EQ(n->m_nBalance, higher - lower);
    EXPECT_LE(std::abs(higher - lower), 1);
    return 1 + std::max(lower, higher);
}

// In-order keys (z, y, x) must increase.
void InOrder(const tagVertexNode* n, std::vector<std::tuple<double, double, double>>& out) {
    if (n == nullptr) return;
    InOrder(n->m_pLower, out);
    out.emplace_back(n->z, n->y, n->x);
    InOrder(n->m_pHigher, out);
}

void ExpectValidTree(const CVertexTree& tree) {
    const int height = CheckedHeight(tree.m_pRoot);
    EXPECT_LE(height, 1.45 * std::log2(tree.m_nCount + 2.0));
    std::vector<std::tuple<double, double, double>> keys;
    InOrder(tree.m_pRoot, keys);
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
    CheckedHeight(tree.m_pRoot);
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
    EXPECT_EQ(tree.m_pRoot->m_nIndex, 5);
    EXPECT_EQ(tree.m_pRoot->m_pLower->m_nIndex, 6);
    EXPECT_EQ(tree.m_pRoot->m_pHigher->m_nIndex, 7);
}

}  // namespace
