/*
 * Checks CPointTree, a height-balanced tree of points keyed by y and then x, by building trees and
 * inspecting their nodes from outside. One helper recomputes heights from the links and holds them
 * against the stored balances, another lists the nodes in order, and most tests end in these two.
 * Stronger claims are settled by comparison: Insert and Transform against PlainTree, a simple
 * model with the same rules, and LoadApart against a second tree filled by Insert. Insert may
 * change the point it is given, so compared trees get their own copies of the input. Random input
 * comes from fixed seeds, so a failing round comes back on the next run.
 */
#include "geometry/point_tree.h"

#include <gtest/gtest.h>

#include "geometry/block_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Height of the subtree; fails the test when a balance value is wrong.
int CheckedHeight(const tagPointNode* n) {
    if (n == nullptr) return 0;
    const int lower = CheckedHeight(n->m_pLower);
    const int higher = CheckedHeight(n->m_pHigher);
    // Balance is higher minus lower, so -1 leans lower and 1 leans higher. The height returned
    // comes from the links alone, so one wrong balance is reported at its own node and does not
    // spread to its ancestors.
    EXPECT_EQ(n->m_nBalance, higher - lower) << "at (" << n->x << ", " << n->y << ")";
    return 1 + std::max(lower, higher);
}

// Appends without clearing, so a caller that reuses a vector must empty it first.
void InOrder(const tagPointNode* n, std::vector<const tagPointNode*>& out) {
    if (n == nullptr) return;
    InOrder(n->m_pLower, out);
    out.push_back(n);
    InOrder(n->m_pHigher, out);
}

// AVL shape, node count and (y, x) order of distinct points.
void ExpectValidTree(const CPointTree& tree, bool distinct = true) {
    const int h = CheckedHeight(tree.m_pRoot);
    // An AVL tree of n nodes is never higher than about 1.44 * log2(n + 2); 1.45 leaves a little
    // room. The bound uses the tree's count, which means something only while the count equals the
    // nodes reachable from the root, as the size check below demands.
    EXPECT_LE(h, 1.45 * std::log2(tree.m_nCount + 2.0)) << "height " << h;
    std::vector<const tagPointNode*> nodes;
    InOrder(tree.m_pRoot, nodes);
    EXPECT_EQ(static_cast<int>(nodes.size()), tree.m_nCount);
    // Coincident points break the strict order by design: a copy nudged to a larger x still goes
    // to the lower side of the node it met.
    if (!distinct) return;
    for (size_t i = 1; i < nodes.size(); ++i) {
        const auto* a = nodes[i - 1];
        const auto* b = nodes[i];
        EXPECT_TRUE(a->y < b->y || (a->y == b->y && a->x < b->x)) << i;
    }
}

TEST(PointTree, NewTreeAndInsertedNodeDefaults) {
    CPointTree tree;
    EXPECT_EQ(tree.m_pRoot, nullptr);
    EXPECT_EQ(tree.m_nCount, 0);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, kEmptyBoxValue);
    CPoint2D p(1, 2, 3, 4);
    tagPointNode* n = tree.Insert(p);
    EXPECT_EQ(tree.m_pRoot, n);
    EXPECT_EQ(n->m_nAttr1, 3);
    EXPECT_EQ(n->m_nAttr2, 4);
    EXPECT_EQ(n->m_nMark, 1);
    EXPECT_EQ(n->prev, nullptr);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->m_nBalance, 0);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, 1);
    EXPECT_EQ(tree.m_Box.m_ptMax.y, 2);
}

TEST(PointTree, CoincidentPointsStaySeparate) {
    CPointTree tree;
    CPoint2D a(1, 1), b(1, 1);
    tagPointNode* first = tree.Insert(a);
    tagPointNode* second = tree.Insert(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(tree.m_nCount, 2);
    // A tie goes to the lower side although the nudge has just made the second x the larger one.
    EXPECT_EQ(first->m_pLower, second);
    EXPECT_DOUBLE_EQ(second->x, 1 + 1e-5);
    EXPECT_DOUBLE_EQ(b.x, 1 + 1e-5);  // written back to the caller's point
    // A third copy is nudged once per coincident node on its way down.
    CPoint2D c(1, 1);
    tree.Insert(c);
    EXPECT_DOUBLE_EQ(c.x, 1 + 2e-5);
    // The third node makes the first lean lower twice, so a single rotation lifts the second to
    // the root. In order the x values then run 1 + 2e-5, 1 + 1e-5, 1, which is why the order check
    // is switched off.
    ExpectValidTree(tree, false);
}

TEST(PointTree, NearlyEqualHeightSnaps) {
    CPointTree tree;
    CPoint2D a(0, 5);
    tree.Insert(a);
    CPoint2D b(3, 5 + 5e-7, 1, 1);
    tagPointNode* n = tree.Insert(b);
    // Compared exactly: a height within 1e-6 of a node's is replaced by that node's height, not
    // merely brought nearer.
    EXPECT_EQ(n->y, 5.0);
    EXPECT_EQ(b.y, 5.0);
    EXPECT_EQ(b.x, 3.0);  // not coincident in x: no nudge
    // Has to be checked before the next insert: a third node in a row on the higher side rotates
    // this one up to the root.
    EXPECT_EQ(tree.m_pRoot->m_pHigher, n);
    CPoint2D c(3, 5 + 2e-6);
    EXPECT_EQ(tree.Insert(c)->y, 5 + 2e-6);
}

TEST(PointTree, CompareRules) {
    const CPoint2D n(1, 1);
    struct Case {
        CPoint2D p;
        int result;
        double x, y;
    };
    // A result of -1 sends the point to the higher side, 1 to the lower. Height decides first and,
    // within 1e-6, is overwritten with the node's, so (2, 1 + 5e-7) becomes (2, 1) and x then
    // gives -1. When x is within the tolerance too, 1e-5 is added to the point's own x, not to the
    // node's: 1 + 5e-7 ends as 1 + 5e-7 + 1e-5.
    const Case cases[] = {{{0, 2}, -1, 0, 2},
                          {{5, 0}, 1, 5, 0},
                          {{2, 1 + 5e-7}, -1, 2, 1},
                          {{0, 1 - 5e-7}, 1, 0, 1},
                          {{1 + 5e-7, 1}, 1, 1 + 5e-7 + 1e-5, 1},
                          {{1 + 2e-6, 1}, -1, 1 + 2e-6, 1}};
    for (const Case& c : cases) {
        // Compare writes to the point, so each case works on a copy.
        CPoint2D p = c.p;
        EXPECT_EQ(CPointTree::Compare(n, p), c.result);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
    }
    // The comparison used for rebuilding breaks the same tie the same way but leaves x alone, so
    // coincident points do not drift further with each rebuild.
    CPoint2D q(1, 1);
    EXPECT_EQ(CPointTree::CompareForRebuild(n, q), 1);
    EXPECT_EQ(q.x, 1);
}

// Heights are inserted in the order given, all at x = 0, so that y alone decides the path; rootY
// is the height expected at the top afterwards.
struct ShapeCase {
    const char* name;
    std::vector<double> ys;
    double rootY;
};

class PointTreeRotations : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PointTreeRotations, RootAfterRebalance) {
    CPointTree tree;
    for (double y : GetParam().ys) {
        CPoint2D p(0, y);
        tree.Insert(p);
    }
    EXPECT_EQ(tree.m_pRoot->y, GetParam().rootY);
    ExpectValidTree(tree);
}

// In {0, 2, 1} the root leans higher and its higher child leans lower, so one rotation would only
// move the imbalance; the inner node 1 has to rise two levels. In {5, 2, 8, 1, 4, 3} the last
// point goes below 4, which makes 2 lean higher and 5 lean lower twice. Then 4 becomes the root,
// with 2 over 1 and 3 on its lower side and 5 over 8 on its higher side.
INSTANTIATE_TEST_SUITE_P(Cases, PointTreeRotations,
                         ::testing::Values(ShapeCase{"single higher", {0, 1, 2}, 1},
                                           ShapeCase{"single lower", {2, 1, 0}, 1},
                                           ShapeCase{"double higher lower", {0, 2, 1}, 1},
                                           ShapeCase{"double lower higher", {2, 0, 1}, 1},
                                           // Double rotations whose middle node had each balance value.
                                           ShapeCase{"double, pivot leaning lower", {5, 2, 8, 1, 4, 3}, 4},
                                           ShapeCase{"double, pivot leaning higher", {5, 2, 8, 1, 3, 4}, 3},
                                           ShapeCase{"mirror, pivot leaning higher", {4, 2, 7, 9, 5, 6}, 5},
                                           ShapeCase{"mirror, pivot leaning lower", {4, 2, 7, 9, 6, 5}, 6}),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             // Googletest accepts only letters, digits and underscores in a test
                             // name, so "single higher" becomes "single_higher". The cast matters
                             // because isalnum is undefined for negative char values.
                             std::string s;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

TEST(PointTree, SequentialAndZigZagInsertStayLogarithmic) {
    CPointTree rising;
    for (int i = 0; i < 1000; ++i) {
        CPoint2D p(0, i);
        rising.Insert(p);
    }
    ExpectValidTree(rising);
    // 1000 nodes need at least 10 levels, so 11 allows just one more than the best possible.
    // Without balancing, rising input would give a chain of 1000.
    EXPECT_LE(CheckedHeight(rising.m_pRoot), 11);

    CPointTree zigzag;
    // The points close in from both ends (0, 1000, 1, 999, ...), so each new one lands between the
    // two before it. That bends the insertion path and calls for double rotations, where the
    // rising run needs single ones.
    for (int i = 0; i < 500; ++i) {
        CPoint2D a(0, i), b(0, 1000 - i);
        zigzag.Insert(a);
        zigzag.Insert(b);
    }
    ExpectValidTree(zigzag);

    CPointTree scattered;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        CPoint2D p((seed >> 8) % 97, (seed >> 16) % 53);
        scattered.Insert(p);
    }
    // The coordinates fall on a grid of 97 by 53, so repeats are to be expected and only shape and
    // count are checked.
    ExpectValidTree(scattered, false);
    EXPECT_EQ(scattered.m_nCount, 2000);
}

// The walk without recursion appends the nodes as the recursive in-order walk visits them,
// after what the list held, on an empty tree too; its heights never fall, snapped or not.
TEST(PointTree, KeyOrderListIsTheInOrderWalk) {
    std::uint32_t seed = 60;
    for (const int n : {0, 1, 2, 7, 500}) {
        CPointTree tree;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Coincident points and heights a hair apart.
            CPoint2D p((seed >> 8) % 13, (seed >> 16) % 11 + ((seed >> 4) % 3 == 0 ? 5e-7 : 0.0));
            tree.Insert(p);
        }
        std::vector<const tagPointNode*> walked;
        InOrder(tree.m_pRoot, walked);
        tagPointNode marker;
        // Both vectors come in with an entry already there. A walk that ran until the stack was
        // empty, instead of stopping at the depth it started from, would take the marker for a
        // node of the tree.
        std::vector<tagPointNode*> listed{&marker}, stack{&marker};
        tree.AppendInKeyOrder(listed, stack);
        // Fatal on purpose: the loop below indexes the list by the length of the recursive walk.
        ASSERT_EQ(listed.size(), walked.size() + 1) << n;
        EXPECT_EQ(listed[0], &marker);
        for (std::size_t k = 0; k < walked.size(); ++k) {
            EXPECT_EQ(listed[k + 1], walked[k]) << n << " node " << k;
            if (k > 0) {
                EXPECT_LE(walked[k - 1]->y, walked[k]->y) << n << " node " << k;
            }
        }
    }
}

TEST(PointTree, TransformRotatesRebuildsAndKeepsLinks) {
    CPointTree tree;
    std::vector<tagPointNode*> nodes;
    for (int i = 0; i < 50; ++i) {
        // Some of these coincide: i = 2 and i = 9 both give (2, 1), so the later one is stored
        // with a nudged x.
        CPoint2D p(i % 7, i / 7 + 0.5 * (i % 3), i, 0);
        nodes.push_back(tree.Insert(p));
    }
    for (size_t i = 1; i < nodes.size(); ++i) {
        nodes[i]->prev = nodes[i - 1];
        nodes[i - 1]->next = nodes[i];
    }
    // Inserted nodes start with mark 1, so a 0 shows whether the rebuild resets the field.
    nodes[10]->m_nMark = 0;
    const double s = std::sin(3.141592653589793 / 2), c = std::cos(3.141592653589793 / 2);
    // Points are row vectors: x' = x * M[0] + y * M[3] + M[6] and y' = x * M[1] + y * M[4] + M[7].
    const double M[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    tree.Transform(M);
    EXPECT_EQ(tree.m_nCount, 50);
    // Points once nudged apart by 1e-5 in x now differ by that much in y, above the 1e-6
    // tolerance, so the strict order holds here.
    ExpectValidTree(tree);
    // Reads through pointers taken before the transform, so the rebuild has to relink the existing
    // nodes and may not replace them.
    for (size_t i = 1; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->prev, nodes[i - 1]);
    EXPECT_EQ(nodes[10]->m_nMark, 0);
    EXPECT_EQ(nodes[11]->m_nMark, 1);
    // (x, y) -> (-y, x)
    for (const tagPointNode* n : nodes) {
        EXPECT_GE(n->x, tree.m_Box.m_ptMin.x);
        EXPECT_LE(n->x, tree.m_Box.m_ptMax.x);
        EXPECT_GE(n->y, tree.m_Box.m_ptMin.y);
        EXPECT_LE(n->y, tree.m_Box.m_ptMax.y);
    }
    EXPECT_NEAR(tree.m_Box.m_ptMin.y, 0, 1e-12);
    EXPECT_NEAR(tree.m_Box.m_ptMax.y, 6, 1e-4);  // coincident inputs were nudged by 1e-5

    CPointTree one;
    CPoint2D p(1, 0);
    tagPointNode* n = one.Insert(p);
    one.Transform(M);
    EXPECT_NEAR(n->x, 0, 1e-12);
    EXPECT_NEAR(n->y, 1, 1e-12);
    EXPECT_NEAR(one.m_Box.m_ptMax.y, 1, 1e-12);
}

TEST(PointTree, TransformWithTranslationShiftsBox) {
    CPointTree tree;
    for (double x : {0.0, 1.0, 2.0}) {
        CPoint2D p(x, x);
        tree.Insert(p);
    }
    // Doubling and then shifting by (10, -5) takes (0, 0) to (10, -5) and (2, 2) to (14, -1).
    // Small whole numbers are exact in a double, so no tolerance is needed.
    const double M[9] = {2, 0, 0, 0, 2, 0, 10, -5, 1};
    tree.Transform(M);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, 10);
    EXPECT_EQ(tree.m_Box.m_ptMin.y, -5);
    EXPECT_EQ(tree.m_Box.m_ptMax.x, 14);
    EXPECT_EQ(tree.m_Box.m_ptMax.y, -1);
    ExpectValidTree(tree);
}

TEST(PointTree, TranslateMovesPointsAndBoxWithoutRebuild) {
    CPointTree tree;
    for (int i = 0; i < 5; ++i) {
        CPoint2D p(i, -i);
        tree.Insert(p);
    }
    const tagPointNode* root = tree.m_pRoot;
    const double rootX = root->x;
    const double d[2] = {1.5, -2};
    tree.Translate(d);
    // A shift keeps the order of the points, so the root must stay the same node. The box moves
    // along: y from -4 to 0 becomes -6 to -2.
    EXPECT_EQ(tree.m_pRoot, root);
    EXPECT_EQ(root->x, rootX + 1.5);
    EXPECT_EQ(tree.m_Box.m_ptMin.x, 1.5);
    EXPECT_EQ(tree.m_Box.m_ptMin.y, -6);
    EXPECT_EQ(tree.m_Box.m_ptMax.y, -2);
    ExpectValidTree(tree);
}

TEST(PointTree, ClearKeepsCountAndBox) {
    CPointTree tree;
    for (int i = 0; i < 3; ++i) {
        CPoint2D p(i, i);
        tree.Insert(p);
    }
    tree.Clear();
    EXPECT_EQ(tree.m_pRoot, nullptr);
    // After Clear the count is no longer the number of nodes in the tree. It runs on, so the next
    // insert makes it 4, and the box goes on growing from its old extent.
    EXPECT_EQ(tree.m_nCount, 3);
    EXPECT_EQ(tree.m_Box.m_ptMax.x, 2);
    CPoint2D p(7, 7);
    tree.Insert(p);
    EXPECT_EQ(tree.m_nCount, 4);
    EXPECT_EQ(tree.m_Box.m_ptMax.x, 7);
}

// The tree written the plain way, straight from the algorithm: one heap node per point,
// recursive insert, nodes deleted one by one. The tree under test takes its nodes from
// blocks; both must build the same tree from the same points.
struct PlainNode {
    double x, y;
    int attr1;
    PlainNode* higher = nullptr;
    PlainNode* lower = nullptr;
    int balance = 0;
};

// The nodes belong to the tree through its links. Every insertion goes through Add, which calls
// Side on the way down and the rotations on the way up; Transform moves all points and then puts
// the nodes back one by one through Rebuild.
class PlainTree {
public:
    ~PlainTree() { Delete(root); }
    // Returns the (snapped, nudged) coordinates the inserted point ended with.
    std::pair<double, double> Insert(double x, double y, int attr1) {
        auto* n = new PlainNode{x, y, attr1};
        Add(root, n, true);
        // Read only after Add, because Side changes the node's coordinates on its way down.
        return {n->x, n->y};
    }
    // All coordinates are moved before any node is put back, as Rebuild compares nodes with each
    // other and must not mix old and new positions.
    void Transform(const double M[9]) {
        std::vector<PlainNode*> all;
        Collect(root, all);
        for (PlainNode* n : all) {
            // Both old values are saved first, since the new y still needs the old x.
            const double x = n->x, y = n->y;
            n->x = x * M[0] + y * M[3] + M[6];
            n->y = x * M[1] + y * M[4] + M[7];
        }
        PlainNode* old = root;
        root = nullptr;
        Rebuild(old);
    }
    PlainNode* root = nullptr;

private:
    // Returns where p belongs under q: 1 for lower, -1 for higher. It changes p as it goes, so the
    // comparisons further down see the snapped and nudged point, and the final coordinates can
    // depend on which nodes lie on the path.
    static int Side(const PlainNode* q, PlainNode* p, bool nudge) {
        if (p->y > q->y + 1e-6) return -1;
        if (p->y < q->y - 1e-6) return 1;
        p->y = q->y;
        if (p->x > q->x + 1e-6) return -1;
        if (p->x < q->x - 1e-6) return 1;
        if (nudge) p->x += 1e-5;
        return 1;
    }
    // Called when q already leaned lower and that side has grown once more. The child r has then
    // just changed from level to leaning, so its balance is -1 or 1 and never 0, and the second
    // half may assume 1.
    static PlainNode* RotateLower(PlainNode* q) {
        PlainNode* r = q->lower;
        if (r->balance == -1) {
            q->lower = r->higher;
            r->higher = q;
            q->balance = r->balance = 0;
            return r;
        }
        PlainNode* s = r->higher;
        r->higher = s->lower;
        q->lower = s->higher;
        s->lower = r;
        s->higher = q;
        // q takes over the higher subtree of s and r the lower one. If s leaned lower, q gets the
        // shorter part and leans higher; if s leaned higher, r is left leaning lower. The balance
        // of s must be read before it is cleared. With {5, 2, 8, 1, 4, 3}, s is 4 leaning lower,
        // so 5 keeps only 8 and ends at 1.
        q->balance = s->balance == -1 ? 1 : 0;
        r->balance = s->balance == 1 ? -1 : 0;
        s->balance = 0;
        return s;
    }
    // Mirror image of RotateLower, with sides and signs exchanged.
    static PlainNode* RotateHigher(PlainNode* q) {
        PlainNode* r = q->higher;
        if (r->balance == 1) {
            q->higher = r->lower;
            r->lower = q;
            q->balance = r->balance = 0;
            return r;
        }
        PlainNode* s = r->lower;
        r->lower = s->higher;
        q->higher = s->lower;
        s->higher = r;
        s->lower = q;
        q->balance = s->balance == 1 ? -1 : 0;
        r->balance = s->balance == -1 ? 1 : 0;
        s->balance = 0;
        return s;
    }
    // Returns whether the subtree under slot has grown in height, which tells the caller whether
    // its own balance changes. The slot is a reference, so a new leaf or a rotated subtree is
    // hooked into its parent, or into root, directly.
    static bool Add(PlainNode*& slot, PlainNode* n, bool nudge) {
        if (slot == nullptr) {
            slot = n;
            return true;
        }
        PlainNode* q = slot;
        if (Side(q, n, nudge) == 1) {
            if (!Add(q->lower, n, nudge)) return false;
            if (q->balance == 1) return (q->balance = 0), false;
            if (q->balance == 0) return (q->balance = -1), true;
            // A rotation brings the subtree back to the height it had before the insertion, so the
            // ancestors need no change.
            slot = RotateLower(q);
            return false;
        }
        if (!Add(q->higher, n, nudge)) return false;
        if (q->balance == -1) return (q->balance = 0), false;
        if (q->balance == 0) return (q->balance = 1), true;
        slot = RotateHigher(q);
        return false;
    }
    // Puts the old higher subtree back first, then the lower one, then the node itself. This order
    // is part of what is compared, as the shape of an AVL tree depends on the order of insertion.
    void Rebuild(PlainNode* n) {
        if (n == nullptr) return;
        PlainNode* higher = n->higher;
        PlainNode* lower = n->lower;
        Rebuild(higher);
        Rebuild(lower);
        // The node enters as a leaf, so its old links must go; they are cleared only after both
        // subtrees have been put back through the saved pointers.
        n->higher = n->lower = nullptr;
        n->balance = 0;
        Add(root, n, false);
    }
    static void Collect(PlainNode* n, std::vector<PlainNode*>& out) {
        if (n == nullptr) return;
        out.push_back(n);
        Collect(n->lower, out);
        Collect(n->higher, out);
    }
    static void Delete(PlainNode* n) {
        if (n == nullptr) return;
        Delete(n->higher);
        Delete(n->lower);
        delete n;
    }
};

// The null check has to be fatal, as the lines below dereference both nodes. Coordinates are
// compared by value, exactly, but 0 and -0 count as equal here.
void ExpectSameShape(const tagPointNode* a, const PlainNode* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) return;
    ASSERT_EQ(a->x, b->x);
    ASSERT_EQ(a->y, b->y);
    ASSERT_EQ(a->m_nAttr1, b->attr1);
    ASSERT_EQ(a->m_nBalance, b->balance);
    ExpectSameShape(a->m_pLower, b->lower);
    ExpectSameShape(a->m_pHigher, b->higher);
}

TEST(PointTree, BuildsTheSameTreeAsThePlainWay) {
    // A coarse grid, so that many points coincide or snap, plus scattered ones.
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    CPointTree tree;
    PlainTree plain;
    for (int i = 0; i < 20000; ++i) {
        const bool grid = i % 3 != 0;
        const double x = grid ? (next() % 40) * 0.5 : (next() % 100000) * 1e-3;
        // The offsets 0, 4e-7 and 8e-7 stay within the 1e-6 tolerance of each other, so grid
        // points of one row snap together.
        const double y = grid ? (next() % 40) * 0.5 + (next() % 3) * 4e-7 : (next() % 100000) * 1e-3;
        CPoint2D p(x, y, i, 0);
        // The model gets x and y rather than p, since the tree's Insert rewrites p.
        const auto expected = plain.Insert(x, y, i);
        tree.Insert(p);
        ASSERT_EQ(p.x, expected.first) << i;
        ASSERT_EQ(p.y, expected.second) << i;
        // Comparing whole trees after every insert would cost quadratic time; these two stops show
        // early whether the shapes part in a small or in a larger tree.
        if (i == 100 || i == 5000) ExpectSameShape(tree.m_pRoot, plain.root);
    }
    EXPECT_EQ(tree.m_nCount, 20000);
    ExpectSameShape(tree.m_pRoot, plain.root);

    const double s = std::sin(0.3), c = std::cos(0.3);
    const double M[9] = {c, s, 0, -s, c, 0, 3, -2, 1};
    tree.Transform(M);
    plain.Transform(M);
    ExpectSameShape(tree.m_pRoot, plain.root);
}

// Comparing bits tells 0 from -0 and lets a NaN equal itself, neither of which == does.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Same nodes to the bit in the same places, balances and all.
void ExpectSameTree(const tagPointNode* a, const tagPointNode* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) return;
    ASSERT_EQ(Bits(a->x), Bits(b->x));
    ASSERT_EQ(Bits(a->y), Bits(b->y));
    ASSERT_EQ(a->m_nAttr1, b->m_nAttr1);
    ASSERT_EQ(a->m_nBalance, b->m_nBalance);
    ExpectSameTree(a->m_pLower, b->m_pLower);
    ExpectSameTree(a->m_pHigher, b->m_pHigher);
}

// Points for the loading, by kind: apart from each other, heights on a grid with offsets
// within the tolerance (chains of snaps), points repeated within the tolerance in both
// coordinates (nudges), both zeros, a coordinate that is no finite number, a group too big
// for the replay.
enum class LoadKind { kApart, kNearHeights, kCoincident, kZeros, kNotFinite, kHugeGroup };

std::vector<CPoint2D> LoadPoints(LoadKind kind, std::mt19937& rng) {
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    const int n = 1 + static_cast<int>(rng() % 60);
    std::vector<CPoint2D> points;
    for (int i = 0; i < n; ++i) {
        double x = coord(rng), y = coord(rng);
        switch (kind) {
            case LoadKind::kApart:
                break;
            case LoadKind::kNearHeights:
                y = static_cast<double>(rng() % 30) + static_cast<double>(rng() % 2) * 4e-7;
                if (rng() % 8 == 0) x = static_cast<double>(rng() % 6);
                break;
            case LoadKind::kCoincident:
                // The first point has none before it to copy, and the modulo by an empty size
                // would be undefined.
                if (i > 0 && rng() % 8 == 0) {
                    const CPoint2D& at = points[rng() % points.size()];
                    // Offsets of up to 6e-7 are within the tolerance, but a copy of a copy can lie
                    // 1.2e-6 from the first, just beyond it.
                    x = at.x + static_cast<double>(rng() % 3) * 3e-7;
                    y = at.y + static_cast<double>(rng() % 3) * 3e-7;
                }
                break;
            case LoadKind::kZeros:
                if (rng() % 3 == 0) y = rng() % 2 == 0 ? 0.0 : -0.0;
                if (rng() % 3 == 0) x = rng() % 2 == 0 ? 0.0 : -0.0;
                break;
            case LoadKind::kNotFinite:
                // n is at least 1, so n / 2 is a valid index and exactly one point per list is not
                // finite.
                if (i == n / 2) y = rng() % 2 == 0 ? std::nan("") : HUGE_VAL;
                break;
            case LoadKind::kHugeGroup:
                if (i < 70) y = 3.0 + static_cast<double>(i % 2) * 5e-7;
                break;
        }
        points.emplace_back(x, y, i, 0);
    }
    // At most 60 points came from the loop, all at 3 or 3 + 5e-7. Filling up to 70 makes every
    // list one single group of near heights.
    if (kind == LoadKind::kHugeGroup) {
        while (points.size() < 70) points.emplace_back(coord(rng), 3.0, static_cast<int>(points.size()), 0);
    }
    return points;
}

// LoadApart leaves what one Insert after another leaves: the points snapped and nudged alike,
// the nodes' coordinates, the key order, count and box; after a further Insert or a Transform
// the very tree Insert's shape gives. Where it refuses, nothing has changed.
TEST(PointTree, LoadApartIsInsertOneAfterAnother) {
    std::mt19937 rng(91);
    struct Kind {
        LoadKind kind;
        bool mayLoad;
    };
    const Kind kinds[] = {{LoadKind::kApart, true},      {LoadKind::kNearHeights, true},
                          {LoadKind::kCoincident, true}, {LoadKind::kZeros, true},
                          {LoadKind::kNotFinite, false}, {LoadKind::kHugeGroup, false}};
    // Every other round the scratch of the rounds before, as a layer processor keeps it: its
    // arrays then hold more than the round's points.
    CPointTree::CLoadScratch kept;
    for (const Kind& kind : kinds) {
        int loaded = 0, moved = 0;
        for (int round = 0; round < 300; ++round) {
            const std::vector<CPoint2D> given = LoadPoints(kind.kind, rng);
            const int n = static_cast<int>(given.size());
            // Both ways of loading write back to their points, so each gets its own copy and given
            // stays as the reference.
            std::vector<CPoint2D> fast = given, plain = given;
            std::vector<CPoint2D*> pointers;
            for (CPoint2D& p : fast) pointers.push_back(&p);
            CPointTree tree, inserted;
            std::vector<tagPointNode*> nodes, sorted;
            CPointTree::CLoadScratch fresh;
            // Even rounds use new scratch and later insert one more point; odd rounds use the kept
            // scratch and later transform.
            CPointTree::CLoadScratch& scratch = round % 2 == 0 ? fresh : kept;
            const bool ok = tree.LoadApart(pointers.data(), n, nodes, sorted, scratch);
            if (!ok) {
                // A refusal must leave the tree as if newly made and the points unchanged to the
                // bit, so that a caller can still insert them one by one.
                EXPECT_EQ(tree.m_pRoot, nullptr);
                EXPECT_EQ(tree.m_nCount, 0);
                EXPECT_EQ(tree.m_Box.m_ptMin.x, kEmptyBoxValue);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(Bits(fast[i].x), Bits(given[i].x));
                    ASSERT_EQ(Bits(fast[i].y), Bits(given[i].y));
                }
                continue;
            }
            ++loaded;
            std::vector<tagPointNode*> insertedNodes;
            for (CPoint2D& p : plain) insertedNodes.push_back(inserted.Insert(p));
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(Bits(fast[i].x), Bits(plain[i].x)) << i;
                ASSERT_EQ(Bits(fast[i].y), Bits(plain[i].y)) << i;
                ASSERT_EQ(Bits(nodes[i]->x), Bits(insertedNodes[i]->x)) << i;
                ASSERT_EQ(Bits(nodes[i]->y), Bits(insertedNodes[i]->y)) << i;
                ASSERT_EQ(nodes[i]->m_nAttr1, i);
                if (Bits(plain[i].x) != Bits(given[i].x) || Bits(plain[i].y) != Bits(given[i].y)) ++moved;
            }
            std::vector<tagPointNode*> order, stack;
            inserted.AppendInKeyOrder(order, stack);
            ASSERT_EQ(sorted.size(), order.size());
            // The nodes belong to different trees, so they are matched by attribute, which holds
            // the point's index.
            for (std::size_t r = 0; r < order.size(); ++r)
                ASSERT_EQ(sorted[r]->m_nAttr1, order[r]->m_nAttr1) << r;
            std::vector<tagPointNode*> walked;
            tree.AppendInKeyOrder(walked, stack);
            ASSERT_EQ(walked, sorted);
            EXPECT_EQ(tree.m_nCount, inserted.m_nCount);
            EXPECT_EQ(Bits(tree.m_Box.m_ptMin.x), Bits(inserted.m_Box.m_ptMin.x));
            EXPECT_EQ(Bits(tree.m_Box.m_ptMin.y), Bits(inserted.m_Box.m_ptMin.y));
            EXPECT_EQ(Bits(tree.m_Box.m_ptMax.x), Bits(inserted.m_Box.m_ptMax.x));
            EXPECT_EQ(Bits(tree.m_Box.m_ptMax.y), Bits(inserted.m_Box.m_ptMax.y));
            // Balanced for walks: a valid tree in the same order.
            if (round % 3 == 0) {
                // Root is asked for in every third round only. As the step below alternates by
                // even and odd rounds, Insert and Transform are each tried both with and without
                // this call before them.
                ASSERT_NE(tree.Root(), nullptr);
                ExpectValidTree(tree, false);
                walked.clear();
                tree.AppendInKeyOrder(walked, stack);
                ASSERT_EQ(walked, sorted);
            }
            if (round % 2 == 0) {
                // A point near the others, inserted into both.
                CPoint2D a = given[rng() % given.size()], b = a;
                // The point is one of the originals before any nudge, so it may well coincide with
                // a stored node; n is an attribute no other node has.
                a.m_nAttr1 = b.m_nAttr1 = n;
                tree.Insert(a);
                inserted.Insert(b);
                ASSERT_EQ(Bits(a.x), Bits(b.x));
                ASSERT_EQ(Bits(a.y), Bits(b.y));
            } else {
                const double s = std::sin(0.2 + round * 0.01), c = std::cos(0.2 + round * 0.01);
                const double M[9] = {c, s, 0, -s, c, 0, 1, -1, 1};
                tree.Transform(M);
                inserted.Transform(M);
            }
            // Balances are compared too, so it is not enough for a loaded tree to be valid: from
            // here on it must have the shape that single inserts give.
            ExpectSameTree(tree.m_pRoot, inserted.m_pRoot);
        }
        if (kind.mayLoad) {
            // Enough loads, and moved points among them, for the comparison to mean something.
            EXPECT_GT(loaded, 100) << static_cast<int>(kind.kind);
            // Random points 100 wide apart hardly ever come within the tolerance, so no moves are
            // asked of that kind.
            if (kind.kind != LoadKind::kApart) {
                EXPECT_GT(moved, 50) << static_cast<int>(kind.kind);
            }
        } else {
            EXPECT_EQ(loaded, 0) << static_cast<int>(kind.kind);
        }
    }
}

// Cases by hand: a point within the tolerance of two heights, one coinciding in x with two
// points, a nudge that lands within the tolerance of a third are refused; one height, one
// coincidence and the zeros (the later one takes the earlier's sign) load as Insert goes.
TEST(PointTree, LoadApartRefusesWhatTheShapeDecides) {
    struct Case {
        const char* name;
        std::vector<CPoint2D> points;
        bool loads;
    };
    // In the first case the third point is within 1e-6 of both stored heights, 1 and 1 + 1.8e-6,
    // and takes whichever it meets first on its path. In the second case the heights all snap to
    // 1, whatever the path. In "nudged onto a third" the last point moves to 5 + 1e-5, within 5e-7
    // of the second, and only the shape tells whether the two ever meet.
    const Case cases[] = {
        {"between two heights", {{0, 1}, {5, 1 + 1.8e-6}, {9, 1 + 0.9e-6}}, false},
        {"on one height", {{0, 1}, {5, 1 + 0.9e-6}, {9, 1 + 0.5e-6}}, true},
        {"coincident once", {{0, 1}, {5, 1}, {5 + 3e-7, 1 + 3e-7}}, true},
        {"coincident with two", {{5, 1}, {5 + 9e-7, 1}, {5 + 5e-7, 1}}, false},
        {"nudged onto a third", {{5, 1}, {5 + 1.05e-5, 1}, {5, 1}}, false},
        {"both zeros", {{1, 0.0}, {2, -0.0}}, true},
        {"one zero", {{1, -0.0}, {2, -0.0}, {3, -0.0}}, true},
    };
    for (const Case& c : cases) {
        std::vector<CPoint2D> fast = c.points, plain = c.points;
        std::vector<CPoint2D*> pointers;
        for (CPoint2D& p : fast) pointers.push_back(&p);
        CPointTree tree, inserted;
        std::vector<tagPointNode*> nodes, sorted;
        CPointTree::CLoadScratch scratch;
        ASSERT_EQ(tree.LoadApart(pointers.data(), static_cast<int>(fast.size()), nodes, sorted, scratch),
                  c.loads)
            << c.name;
        if (!c.loads) continue;
        for (CPoint2D& p : plain) inserted.Insert(p);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(Bits(fast[i].x), Bits(plain[i].x)) << c.name << " " << i;
            EXPECT_EQ(Bits(fast[i].y), Bits(plain[i].y)) << c.name << " " << i;
        }
    }
}

// Clear hands every block back; the next inserts start from fresh blocks.
TEST(PointTree, ClearThenRefillAcrossManyBlocks) {
    CPointTree tree;
    for (int round = 0; round < 3; ++round) {
        std::vector<tagPointNode*> nodes;
        for (int i = 0; i < 10000; ++i) {
            CPoint2D p(i % 100, i / 100, i, round);
            nodes.push_back(tree.Insert(p));
        }
        // Read back only after all inserts, so a node overwritten by a later one would show. The
        // second attribute carries the round, which tells fresh values from those of the round
        // before.
        for (int i = 0; i < 10000; ++i) {
            ASSERT_EQ(nodes[i]->m_nAttr1, i);
            ASSERT_EQ(nodes[i]->m_nAttr2, round);
            ASSERT_EQ(nodes[i]->m_nMark, 1);
        }
        // The count goes on from before the Clear, so check the shape without it.
        std::vector<const tagPointNode*> inOrder;
        InOrder(tree.m_pRoot, inOrder);
        EXPECT_EQ(inOrder.size(), 10000u);
        EXPECT_LE(CheckedHeight(tree.m_pRoot), 1.45 * std::log2(10002.0));
        tree.Clear();
        EXPECT_EQ(tree.m_pRoot, nullptr);
    }
    EXPECT_EQ(tree.m_nCount, 30000);
}

// A large tree's blocks are filled: the pool's bytes they take come to little more than the
// nodes' own, the newest block's unused rest aside.
TEST(PointTree, LargeTreeBlocksFillTheirSizeClasses) {
    // Both pools are emptied first, so that the bytes counted below come from this tree alone.
    ReleaseThreadBlockPool();
    ReleaseSharedBlockPool();
    constexpr int kNodes = 100000;
    {
        CPointTree tree;
        for (int i = 0; i < kNodes; ++i) {
            CPoint2D p(i % 300, i / 300);
            tree.Insert(p);
        }
        ExpectValidTree(tree);
    }
    // The tree's scope has ended by now, so its blocks are back in the pools, where the two
    // counters see them.
    const double taken = static_cast<double>(ThreadPoolKeptBytes() + SharedPoolKeptBytes());
    const double nodes = static_cast<double>(kNodes) * sizeof(tagPointNode);
    // Without the lower bound the test would also pass if the blocks never reached the pools and
    // the sum were zero.
    EXPECT_GE(taken, nodes);
    EXPECT_LE(taken, 1.1 * nodes + static_cast<double>(PoolBlockBytes(4096 * sizeof(tagPointNode))));
    ReleaseThreadBlockPool();
    ReleaseSharedBlockPool();
}

}  // namespace
