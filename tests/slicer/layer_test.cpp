/*
 * Tests CLayer's handling of loops and hatches: nesting and orienting loops, copying, clipping,
 * transforming, measuring, and packing hatch edges into a compact store. Nesting is checked twice,
 * against hand-written tables and against PlainSortLoops, a direct list walk whose trees are
 * compared with SortLoops as text on random layers. The packing tests share one table of awkward
 * edges, load it with FillHatches and compare the result bit by bit with ExpectHatches. In these
 * tests loops and hatches are created on the heap and handed to a layer, and the raw pointers kept
 * beside it serve to identify loops after sorting.
 */
#include "geometry/layer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

// Turns a readable case name into a test name gtest accepts, so "through backwards" becomes
// "through_backwards". Names within one suite must still differ after this mapping, because gtest
// rejects duplicates. The cast to unsigned char matters, since isalnum is undefined for negative
// char values.
std::string CaseName(const char* name) {
    std::string s = name;
    for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

struct LoopSpec {
    std::vector<Pt> pts;
    bool closed = true;
};

// Gives the corners once each, without repeating the first. The cw flag holds only if x0 < x1 and
// y0 < y1: Sq(0, 0, 1, 1) runs (0,0), (1,0), (1,1), (0,1), which is counter-clockwise, and
// swapping one pair of coordinates would turn it round.
LoopSpec Sq(double x0, double y0, double x1, double y1, bool cw = false) {
    if (cw) return {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true};
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true};
}

// What one loop must look like after sorting with orientation on. Level counts the enclosing
// loops; direction and ccw are both 1 on even levels (outlines, islands) and 0 on odd levels
// (holes), whatever the winding of the input.
struct Expected {
    int level;
    int parent;  // input index of the parent, -1 for a top-level loop
    int direction;
    int ccw;
};

// One layer and its sorted form. Loops are named by their position in the input, so the expected
// values stay readable when sorting moves loops. allLoops lists a parent before its children.
struct NestingCase {
    const char* name;
    std::vector<LoopSpec> loops;
    std::vector<Expected> expected;  // per input loop
    std::vector<int> allLoops;       // input indices in allLoops order
};

class LayerNesting : public ::testing::TestWithParam<NestingCase> {};

// Rebuilds the parent relation from the finished trees, by inverting the children lists and adding
// the top-level list, then compares it with the table.
TEST_P(LayerNesting, SortLoopsNestsAndOrients) {
    const NestingCase& c = GetParam();
    CLayer layer;
    std::vector<CLoop*> input;
    // The pointers in input are read again after SortLoops, so the test relies on sorting to
    // relink and reverse these same objects, not to replace them by copies.
    for (const LoopSpec& shape : c.loops) {
        input.push_back(MakeLoop(shape.pts, shape.closed));
        layer.AddLoop(input.back());
    }
    layer.SortLoops(1);

    std::map<const CLoop*, int> index;
    for (std::size_t i = 0; i < input.size(); ++i) index[input[i]] = static_cast<int>(i);
    std::map<int, int> parent;
    for (std::size_t i = 0; i < input.size(); ++i) {
        for (const CLoop* child : input[i]->children) parent[index[child]] = static_cast<int>(i);
    }
    // Top-level loops get an explicit -1, so they can be told from a loop that appears in no list
    // at all and has no entry.
    for (const CLoop* top : layer.loops) parent[index[top]] = -1;

    ASSERT_EQ(c.expected.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        SCOPED_TRACE("loop " + std::to_string(i));
        // Must come before the lookup of parent below: operator[] would create a missing entry
        // with the value 0, and a lost loop would then pass as a child of loop 0.
        ASSERT_TRUE(parent.count(static_cast<int>(i)));
        EXPECT_EQ(input[i]->level, c.expected[i].level);
        EXPECT_EQ(parent[static_cast<int>(i)], c.expected[i].parent);
        EXPECT_EQ(input[i]->direction, c.expected[i].direction);
        EXPECT_EQ(input[i]->IsCounterClockwise(), c.expected[i].ccw);
    }
    std::vector<int> order;
    for (const CLoop* loop : layer.allLoops) order.push_back(index[loop]);
    EXPECT_EQ(order, c.allLoops);
}

// The bounding box is the full 10 by 10 square, but the corner with x > 4 and y > 4 is cut out. A
// square from (6,6) to (8,8) is therefore inside the box and outside the outline, which a test on
// boxes alone would get wrong.
const std::vector<Pt> kLShape = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

// Each row lists input loops, then {level, parent, direction, ccw} per loop, then the depth-first
// order. In "three nested" the inputs are middle, inner, outer: the outer loop 2 is the root, loop
// 0 is its hole and loop 1 an island in that hole, so the parents are 2, 0, -1 and the order is 2,
// 0, 1. In "islands in a hole" the two islands stay siblings under loop 3, in input order.
INSTANTIATE_TEST_SUITE_P(Cases, LayerNesting,
                         ::testing::Values(NestingCase{"concentric outer first",
                                                       {Sq(0, 0, 10, 10, true), Sq(2, 2, 8, 8)},
                                                       {{0, -1, 1, 1}, {1, 0, 0, 0}},
                                                       {0, 1}},
                                           NestingCase{"concentric inner first",
                                                       {Sq(2, 2, 8, 8), Sq(0, 0, 10, 10)},
                                                       {{1, 1, 0, 0}, {0, -1, 1, 1}},
                                                       {1, 0}},
                                           NestingCase{"three nested",
                                                       {Sq(2, 2, 8, 8), Sq(4, 4, 6, 6), Sq(0, 0, 10, 10)},
                                                       {{1, 2, 0, 0}, {2, 0, 1, 1}, {0, -1, 1, 1}},
                                                       {2, 0, 1}},
                                           NestingCase{"side by side sharing an edge",
                                                       {Sq(0, 0, 5, 5), Sq(5, 0, 10, 5, true)},
                                                       {{0, -1, 1, 1}, {0, -1, 1, 1}},
                                                       {0, 1}},
                                           NestingCase{"square in the box of an L but outside it",
                                                       {{kLShape, true}, Sq(6, 6, 8, 8, true)},
                                                       {{0, -1, 1, 1}, {0, -1, 1, 1}},
                                                       {0, 1}},
                                           NestingCase{
                                               "islands in a hole",
                                               {Sq(4, 4, 8, 8, true), Sq(0, 0, 20, 20), Sq(10, 10, 16, 16),
                                                Sq(2, 2, 18, 18)},
                                               {{2, 3, 1, 1}, {0, -1, 1, 1}, {2, 3, 1, 1}, {1, 1, 0, 0}},
                                               {1, 3, 0, 2}},
                                           NestingCase{"open path inside a square never nests",
                                                       {{{{3, 3}, {5, 3}, {5, 5}}, false}, Sq(0, 0, 10, 10)},
                                                       {{0, -1, 1, 1}, {0, -1, 1, 1}},
                                                       {0, 1}},
                                           NestingCase{"equal boxes never nest",
                                                       {Sq(0, 0, 10, 10), Sq(0, 0, 10, 10)},
                                                       {{0, -1, 1, 1}, {0, -1, 1, 1}},
                                                       {0, 1}}),
                         [](const auto& info) { return CaseName(info.param.name); });

// The nesting walk exactly as it reads on the list: every closed loop against every later
// closed loop. SortLoops must give the same trees.
void PlainSortLoops(CLayer& layer, int bOrient) {
    // allLoops is walked just below, so it is rebuilt from the trees first. With bOrient zero the
    // boxes are not refreshed, and the walk relies on those the loops already carry.
    layer.BuildNesting();
    if (bOrient) {
        for (CLoop* loop : layer.allLoops) loop->CalcBoundBox();
    }
    CLoopList::CNode* a = layer.loops.m_pNodeHead;
    while (a != nullptr) {
        CLoop* loopA = a->data;
        // Holds the successor of a, read before a is taken off the list; the outer loop continues
        // from it when a has been moved under another loop.
        CLoopList::CNode* resume = nullptr;
        bool moved = false;
        if (loopA->Closed) {
            CLoopList::CNode* b = a->pNext;
            while (b != nullptr) {
                // Read before the body runs, because RemoveAt(b) may take this node away and its
                // pNext must not be used afterwards.
                CLoopList::CNode* nextB = b->pNext;
                CLoop* loopB = b->data;
                if (loopB->Closed) {
                    // The boxes decide which loop could hold the other: 1 lets loopA lie in loopB,
                    // 0 lets loopB lie in loopA, and other values leave the pair alone. The
                    // outline then has to contain the first point of the inner candidate. For
                    // outlines that cross, the result hangs on that single point, so SortLoops
                    // must test the same one to give equal trees.
                    const int relation = loopA->box.Relation(loopB->box);
                    if (relation == 1 && loopB->Contains(loopA->points->GetHead())) {
                        resume = a->pNext;
                        moved = true;
                        layer.loops.RemoveAt(a);
                        layer.InsertLoop(loopB, loopA);
                        // loopA has left the top level, so it is compared with no further loops.
                        // It carries along whatever it had already collected as children.
                        break;
                    }
                    // Here loopA stays at the top level and the inner walk goes on, so it can take
                    // in several later loops in one pass.
                    if (relation == 0 && loopA->Contains(loopB->points->GetHead())) {
                        layer.loops.RemoveAt(b);
                        layer.InsertLoop(loopA, loopB);
                    }
                }
                b = nextB;
            }
        }
        a = moved ? resume : a->pNext;
    }
    // The moves above changed the trees, so the list is rebuilt before the final walk reads levels
    // from it.
    layer.BuildNesting();
    if (bOrient) {
        for (CLoop* loop : layer.allLoops) {
            // Even levels must run counter-clockwise and odd levels clockwise. At level 0 a
            // clockwise loop gives 0 == 0 and is reversed; at level 1 a counter-clockwise loop
            // gives 1 == 1 and is reversed. This needs IsCounterClockwise to return exactly 0 or
            // 1. Open loops are turned as well, as they too are in allLoops.
            if (loop->level % 2 == loop->IsCounterClockwise()) loop->Reverse();
            loop->direction = loop->level % 2 == 0 ? 1 : 0;
        }
    }
}

// Loops by creation index: their top-level order, depth-first order, levels, parents,
// directions and points.
std::string Signature(const CLayer& layer, const std::map<const CLoop*, int>& index) {
    std::string s;
    for (const CLoop* loop : layer.loops) s += std::to_string(index.at(loop)) + " ";
    s += "|";
    for (const CLoop* loop : layer.allLoops) {
        s += std::to_string(index.at(loop)) + ":" + std::to_string(loop->level) + ":" +
             std::to_string(loop->direction) + ":[";
        for (const CLoop* child : loop->children) s += std::to_string(index.at(child)) + ",";
        s += "]";
        for (const CPoint2D& p : *loop->points) s += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
        s += " ";
    }
    return s;
}

// Builds each random layer twice from equal shapes, sorts one copy with SortLoops and the other
// with PlainSortLoops, and demands identical signatures.
TEST(LayerNestingIndex, SameTreesAsThePlainWalkOnRandomLayers) {
    // A fixed seed makes a failing round come up again on the next run with the same standard
    // library.
    std::mt19937 rng(20240611);
    int nested = 0;
    for (int round = 0; round < 150; ++round) {
        std::uniform_int_distribution<int> count(1, 60);
        std::uniform_int_distribution<int> coord(0, 40);
        std::uniform_int_distribution<int> kind(0, 9);
        const int n = count(rng);
        CLayer fast;
        CLayer plain;
        // Loops are identified by address, and the two layers hold different objects, so each
        // needs its own map to the common creation index.
        std::map<const CLoop*, int> fastIndex;
        std::map<const CLoop*, int> plainIndex;
        for (int i = 0; i < n; ++i) {
            // Coarse coordinates give shared sides, equal boxes and touching boxes.
            int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
            if (x0 > x1) std::swap(x0, x1);
            if (y0 > y1) std::swap(y0, y1);
            // A box without width or height is widened by one, so no shape collapses to a line.
            // Coordinates can therefore reach 41.
            if (x0 == x1) ++x1;
            if (y0 == y1) ++y1;
            const int k = kind(rng);
            LoopSpec shape;
            // Of ten equally likely kinds, 0 to 5 are squares with the odd ones clockwise, 6 and 7
            // diamonds, 8 an open path and 9 a closed triangle.
            if (k < 6) {
                shape = Sq(x0, y0, x1, y1, k % 2 == 1);
            } else if (k < 8) {
                // A diamond: its box nests while its outline may miss the other loop.
                const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
                shape = {{{cx, double(y0)}, {double(x1), cy}, {cx, double(y1)}, {double(x0), cy}}, true};
            } else if (k == 8) {
                shape = {{{double(x0), double(y0)}, {double(x1), double(y0)}, {double(x1), double(y1)}},
                         false};
            } else {
                shape = {{{double(x0), double(y0)}, {double(x1), double(y0)}, {double(x0), double(y1)}},
                         true};
            }
            // Sorting relinks and reverses loops in place, so the layers cannot share them.
            CLoop* a = MakeLoop(shape.pts, shape.closed);
            CLoop* b = MakeLoop(shape.pts, shape.closed);
            fast.AddLoop(a);
            plain.AddLoop(b);
            fastIndex[a] = i;
            plainIndex[b] = i;
        }
        fast.SortLoops(1);
        PlainSortLoops(plain, 1);
        ASSERT_EQ(Signature(fast, fastIndex), Signature(plain, plainIndex)) << "round " << round;
        // Counts loops at level 2 or deeper. Without the check on this total after the rounds, the
        // comparison could pass on layers that hardly nest and prove little.
        for (const CLoop* loop : fast.allLoops) nested += loop->level > 1 ? 1 : 0;
    }
    EXPECT_GT(nested, 100);  // the inputs do nest, several levels deep
}

// Clear empties the three lists but leaves the scalars and the bounding box: the height stays 3
// and the box still ends at x = 1, although nothing is left inside it. A caller that reuses a
// cleared layer has to reset or recompute these itself.
TEST(Layer, DefaultsAndClearKeepsScalars) {
    CLayer layer;
    EXPECT_EQ(layer.height, -1000.0);
    EXPECT_EQ(layer.units, 1.0);
    EXPECT_EQ(layer.areaSum, -1);
    EXPECT_EQ(layer.lengthSum, -1);
    EXPECT_EQ(layer.LoopWidth, 0.1);
    layer.height = 3;
    layer.AddLoop(Square(0, 0, 1, 1));
    layer.hatches.AddTail(MakeHatch({{0, 0, 1, 1}}));
    layer.CalcBoundBox();
    layer.Clear();
    EXPECT_EQ(layer.loops.m_nCount, 0);
    EXPECT_EQ(layer.allLoops.m_nCount, 0);
    EXPECT_EQ(layer.hatches.m_nCount, 0);
    EXPECT_EQ(layer.height, 3.0);
    EXPECT_EQ(layer.box.m_ptMax.x, 1.0);
}

// what is a bit mask: 1 selects loops, 2 model hatches, 4 support hatches, and 0xFF includes all
// three. loops and hatchKinds give what must arrive in the target.
struct AppendCase {
    const char* name;
    int what;
    int loops;
    std::vector<int> hatchKinds;
};

class LayerAppend : public ::testing::TestWithParam<AppendCase> {};

// The source is sorted first, so its second loop hangs below the first. The target must
// nevertheless receive flat copies: level 0, no children, and its own height of 5 in place of the
// source's 1.
TEST_P(LayerAppend, CopiesTheSelectedParts) {
    const AppendCase& c = GetParam();
    CLayer source;
    source.height = 1.0;
    source.AddLoop(Square(0, 0, 10, 10));
    source.AddLoop(Square(2, 2, 8, 8, true));
    source.SortLoops(1);
    source.hatches.AddTail(MakeHatch({{3, 3, 7, 3}}, 1));
    source.hatches.AddTail(MakeHatch({{11, 0, 12, 0}}, 1001));
    source.hatches.AddTail(new CHatch);  // empty: never copied

    CLayer target;
    target.height = 5.0;
    // The shift of 100 in x tells copies from originals: the hatch starts at 3 and 11 must arrive
    // at 103 and 111, and no loop may begin left of 100.
    target.AppendFrom(source, c.what, 100, 0);
    EXPECT_EQ(target.loops.m_nCount, c.loops);
    for (const CLoop* loop : target.loops) {
        EXPECT_EQ(loop->level, 0);
        EXPECT_EQ(loop->children.m_nCount, 0);
        EXPECT_EQ(loop->height, 5.0);
        EXPECT_GE(loop->box.m_ptMin.x, 100.0);
    }
    std::vector<int> kinds;
    for (const CHatch* hatch : target.hatches) {
        kinds.push_back(hatch->type);
        EXPECT_GE(hatch->GetHead().m_ptStart.x, 100.0);
        EXPECT_EQ(hatch->flags, 0);
    }
    EXPECT_EQ(kinds, c.hatchKinds);
    // The source keeps its nesting.
    EXPECT_EQ(source.loops.m_nCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerAppend,
                         ::testing::Values(AppendCase{"loops only", 1, 2, {}},
                                           AppendCase{"model hatches only", 2, 0, {1}},
                                           AppendCase{"support hatches only", 4, 0, {1001}},
                                           AppendCase{"everything", 0xFF, 2, {1, 1001}}),
                         [](const auto& info) { return CaseName(info.param.name); });

// Copying puts nested loops side by side at the top level, so a copy needs SortLoops before its
// levels mean anything. Scalars such as areaSum come along unchanged, even where they do not match
// the loops.
TEST(Layer, CopyConstructorFlattensAndSortingNestsAgain) {
    CLayer source;
    source.height = 2.0;
    source.areaSum = 17;
    source.HatchWidth = 0.4;
    source.AddLoop(Square(0, 0, 10, 10));
    source.AddLoop(Square(2, 2, 8, 8));
    source.SortLoops(1);
    CLayer copy(source);
    EXPECT_EQ(copy.height, 2.0);
    EXPECT_EQ(copy.areaSum, 17);
    EXPECT_EQ(copy.HatchWidth, 0.4);
    EXPECT_EQ(copy.loops.m_nCount, 2);
    copy.SortLoops(1);
    EXPECT_EQ(copy.loops.m_nCount, 1);
    EXPECT_EQ(copy.allLoops.GetTail()->level, 1);

    CLayer shifted;
    // The shift is given as x, y, z, and z is added to the height: 2 + 3 = 5. The box follows the
    // moved loops, from x = 0 + 1 up to y = 10 + 2.
    shifted.CopyFrom(source, 1, 2, 3);
    EXPECT_EQ(shifted.height, 5.0);
    EXPECT_EQ(shifted.box.m_ptMin.x, 1.0);
    EXPECT_EQ(shifted.box.m_ptMax.y, 12.0);
}

// For result 0, out holds the value the output edge had before the call, as a rejected edge must
// leave it alone.
struct ClipEdgeCase {
    const char* name;
    Seg edge;
    int result;
    Seg out;
};

class ClipEdge : public ::testing::TestWithParam<ClipEdgeCase> {};

TEST_P(ClipEdge, PartInsideTheBox) {
    const ClipEdgeCase& c = GetParam();
    const CBoundBox2D box(CPoint2D(0, 0), CPoint2D(10, 10));
    // A recognisable start value outside the box. The "outside" case expects it back, which shows
    // that nothing is written when no part of the edge remains.
    CEdge2D out(CPoint2D(-7, -7), CPoint2D(-7, -7));
    const CEdge2D edge(CPoint2D(c.edge.x1, c.edge.y1), CPoint2D(c.edge.x2, c.edge.y2));
    EXPECT_EQ(ClipEdgeToBox(edge, box, out), c.result);
    EXPECT_NEAR(out.m_ptStart.x, c.out.x1, 1e-9);
    EXPECT_NEAR(out.m_ptStart.y, c.out.y1, 1e-9);
    EXPECT_NEAR(out.m_ptEnd.x, c.out.x2, 1e-9);
    EXPECT_NEAR(out.m_ptEnd.y, c.out.y2, 1e-9);
}

// Clipping keeps the direction of travel, as "through backwards" shows. The "diagonal" edge
// follows y = x + 10 and meets the box at the corner (0,10) alone; that counts as inside and gives
// an edge of zero length.
INSTANTIATE_TEST_SUITE_P(Cases, ClipEdge,
                         ::testing::Values(ClipEdgeCase{"inside", {1, 1, 9, 2}, 1, {1, 1, 9, 2}},
                                           ClipEdgeCase{"through", {-5, 5, 15, 5}, 1, {0, 5, 10, 5}},
                                           ClipEdgeCase{
                                               "through backwards", {15, 5, -5, 5}, 1, {10, 5, 0, 5}},
                                           ClipEdgeCase{"start inside", {5, 5, 5, 20}, 1, {5, 5, 5, 10}},
                                           ClipEdgeCase{"end inside", {5, -20, 5, 5}, 1, {5, 0, 5, 5}},
                                           ClipEdgeCase{"outside", {-5, -5, -1, 20}, 0, {-7, -7, -7, -7}},
                                           ClipEdgeCase{"diagonal", {-5, 5, 5, 15}, 1, {0, 10, 0, 10}}),
                         [](const auto& info) { return CaseName(info.param.name); });

// Each hatch loses its middle line at y = 20. What decides between one hatch and two is whether
// the line after the gap continues from the line before it.
TEST(Layer, ClipToBoxSplitsHatchesWhereLinesDisappear) {
    const CBoundBox2D box(CPoint2D(2, 0), CPoint2D(8, 10));
    CLayer layer;
    // The third line starts where the first ended (same x): it joins the first's hatch.
    layer.hatches.AddTail(MakeHatch({{0, 1, 10, 1}, {0, 20, 10, 20}, {10, 3, 0, 3}}, 5));
    // Here the line after the gap starts elsewhere: a new hatch of the same kind.
    layer.hatches.AddTail(MakeHatch({{0, 5, 10, 5}, {0, 20, 10, 20}, {0, 6.5, 10, 6.5}}, 6));
    layer.AddLoop(Square(0, 0, 12, 4));
    layer.ClipToBox(box, 1, 1);
    // Two hatches go in and three come out: the first stays whole with two lines, the second is
    // split into one line each. The pieces stand where the original stood, and the new one keeps
    // type 6.
    ASSERT_EQ(layer.hatches.m_nCount, 3);
    auto node = layer.hatches.m_pNodeHead;
    EXPECT_EQ(Edges(*node->data), (std::vector<std::vector<double>>{{2, 1, 8, 1}, {8, 3, 2, 3}}));
    EXPECT_EQ(Edges(*node->pNext->data), (std::vector<std::vector<double>>{{2, 5, 8, 5}}));
    EXPECT_EQ(Edges(*node->pNext->pNext->data), (std::vector<std::vector<double>>{{2, 6.5, 8, 6.5}}));
    EXPECT_EQ(node->pNext->pNext->data->type, 6);
    // The 12 by 4 square is cut at x = 2 and x = 8. The clipped loop repeats its first point at
    // the end.
    EXPECT_EQ(Points(*layer.loops.GetHead()), (std::vector<Pt>{{2, 0}, {8, 0}, {8, 4}, {2, 4}, {2, 0}}));
    EXPECT_EQ(layer.box.m_ptMin.x, 2.0);
    EXPECT_EQ(layer.box.m_ptMax.x, 8.0);
}

// Points are multiplied as rows from the left, so the last row of the matrix holds the
// translation. For (2,3) this gives x = 5 - 3 = 2 and y = 2. A nonzero second argument leaves the
// hatches where they were.
TEST(Layer, TransformMapsRowVectorsAndCanLeaveHatches) {
    const double turn[3][3] = {{0, 1, 0}, {-1, 0, 0}, {5, 0, 1}};  // (x, y) -> (5 - y, x)
    CLayer layer;
    layer.AddLoop(MakeLoop({{1, 0}, {2, 3}}, false));
    layer.hatches.AddTail(MakeHatch({{1, 1, 2, 2}}));
    layer.Transform(turn, 1);
    EXPECT_EQ(Points(*layer.loops.GetHead()), (std::vector<Pt>{{5, 1}, {2, 2}}));
    EXPECT_EQ(Edges(*layer.hatches.GetHead()), (std::vector<std::vector<double>>{{1, 1, 2, 2}}));
    // This turns the loop a second time, while the hatch moves for the first time. The loop points
    // become (4,5) and (3,2), the hatch points (4,1) and (3,2), hence the box limits 3 in x and 5
    // in y below.
    layer.Transform(turn, 0);
    EXPECT_EQ(Edges(*layer.hatches.GetHead()), (std::vector<std::vector<double>>{{4, 1, 3, 2}}));
    EXPECT_EQ(layer.box.m_ptMin.x, 3.0);
    EXPECT_EQ(layer.box.m_ptMax.y, 5.0);
}

// The inner square is added first, so SortLoops has to make it a hole before the sums and the
// inside test can give these results.
TEST(Layer, AreaLengthInsideAndHatchLayer) {
    CLayer layer;
    layer.height = 0.6;
    layer.AddLoop(Square(2, 2, 8, 8));
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.SortLoops(1);
    double length = -1;
    // The sum is twice the enclosed area, with holes subtracted: 2 * 100 - 2 * 36 = 128. The
    // length adds holes instead: 40 + 24 = 64.
    EXPECT_DOUBLE_EQ(layer.SumAreaAndLength(length), 200.0 - 72.0);
    EXPECT_DOUBLE_EQ(length, 64.0);
    layer.CalcBoundBox();
    // The three points lie in the ring between the squares, in the hole, and beyond the outer
    // square.
    EXPECT_EQ(layer.IsInside(CPoint2D(1, 1)), 1);
    EXPECT_EQ(layer.IsInside(CPoint2D(5, 5)), 0);
    EXPECT_EQ(layer.IsInside(CPoint2D(11, 5)), 0);

    // The returned layer belongs to the caller, hence the unique_ptr. Each loop becomes one hatch
    // of the given type, outer loop first, with an edge that closes the outline back to its start.
    std::unique_ptr<CLayer> lines(layer.LoopsToHatchLayer(1003));
    EXPECT_EQ(lines->height, 0.6);
    EXPECT_EQ(lines->loops.m_nCount, 0);
    ASSERT_EQ(lines->hatches.m_nCount, 2);
    EXPECT_EQ(lines->hatches.GetHead()->type, 1003);
    EXPECT_EQ(
        Edges(*lines->hatches.GetHead()),
        (std::vector<std::vector<double>>{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}}));
}

// AddRectLoop nests and orients without a separate SortLoops call, and takes its corners in either
// order: (8,8) to (2,2) becomes a clockwise hole. CloneLoops carries the loops over side by side
// but not the height, which stays at the default -1000.
TEST(Layer, AddRectLoopNestsAndCloneFlattens) {
    CLayer layer;
    layer.height = 4;
    layer.AddRectLoop(CPoint2D(0, 0), CPoint2D(10, 10));
    layer.AddRectLoop(CPoint2D(8, 8), CPoint2D(2, 2));
    ASSERT_EQ(layer.loops.m_nCount, 1);
    const CLoop* outer = layer.loops.GetHead();
    EXPECT_EQ(outer->height, 4.0);
    EXPECT_EQ(outer->IsCounterClockwise(), 1);
    ASSERT_EQ(outer->children.m_nCount, 1);
    EXPECT_EQ(outer->children.GetHead()->IsCounterClockwise(), 0);

    std::unique_ptr<CLayer> clone(layer.CloneLoops());
    EXPECT_EQ(clone->loops.m_nCount, 2);
    EXPECT_EQ(clone->hatches.m_nCount, 0);
    EXPECT_EQ(clone->height, -1000.0);
}

// The centres are at x = 21, 1, 11 and y = 1, 11, 6. Sorting by x gives exactly the reverse of the
// order by y, so the second sort cannot pass by leaving the list as it is.
TEST(Layer, SortLoopsByCentre) {
    CLayer layer;
    layer.AddLoop(Square(20, 0, 22, 2));
    layer.AddLoop(Square(0, 10, 2, 12));
    layer.AddLoop(Square(10, 5, 12, 7));
    layer.BuildNesting();
    layer.SortLoopsByCentreX();
    std::vector<double> xs;
    for (const CLoop* loop : layer.allLoops) xs.push_back(loop->box.m_ptMin.x);
    EXPECT_EQ(xs, (std::vector<double>{0, 10, 20}));
    layer.SortLoopsByCentreY();
    std::vector<double> ys;
    for (const CLoop* loop : layer.allLoops) ys.push_back(loop->box.m_ptMin.y);
    EXPECT_EQ(ys, (std::vector<double>{0, 5, 10}));
}


// Packed hatches: every edge comes back bit for bit (coordinates and both attribute words),
// in order, with each hatch's kind and flags, whichever of the ends' fields the store can
// leave out.
CPoint2D Pt4(double x, double y, int a1 = 0, int a2 = 0) {
    return CPoint2D(x, y, a1, a2);
}

// Compares coordinates as bytes, because == would accept a lost sign on zero and would reject a
// NaN that came back intact.
bool SameEdgeBits(const CEdge2D& a, const CEdge2D& b) {
    const auto same = [](const CPoint2D& p, const CPoint2D& q) {
        return std::memcmp(&p.x, &q.x, sizeof p.x) == 0 && std::memcmp(&p.y, &q.y, sizeof p.y) == 0 &&
               p.m_nAttr1 == q.m_nAttr1 && p.m_nAttr2 == q.m_nAttr2;
    };
    return same(a.m_ptStart, b.m_ptStart) && same(a.m_ptEnd, b.m_ptEnd);
}

struct PackedHatchShape {
    int type;
    int flags;
    std::vector<CEdge2D> edges;
};

// Hatches covering every field the store may leave out or must keep: a fill line (same y),
// a point (same x and y), a vertical edge (same x), marks on either end, signed zeros and a
// NaN (equal as numbers or never equal, yet different bits), an empty hatch between others.
std::vector<PackedHatchShape> PackedHatchShapes() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Other tests depend on positions in this list: entry 2 has no edges, and entry 4 holds the
    // negative zero and the NaN. The expected hatch counts of 4 and 9 further down also follow
    // from five entries of which one is empty.
    return {
        {300, 0, {CEdge2D(Pt4(1.5, 2.25), Pt4(7.125, 2.25)), CEdge2D(Pt4(7.125, 2.65), Pt4(1.5, 2.65))}},
        {1, 0x1000, {CEdge2D(Pt4(3, 4), Pt4(3, 4)), CEdge2D(Pt4(3, 4), Pt4(3, 9))}},
        {2, 0, {}},
        {101, 3,
         {CEdge2D(Pt4(0, 0, 7, 0), Pt4(1, 0)), CEdge2D(Pt4(0, 1), Pt4(1, 1, 0, -5)),
          CEdge2D(Pt4(2, 2, -1, 2), Pt4(3, 3, 4, 1 << 30))}},
        {1001, 0,
         {CEdge2D(Pt4(0.0, 0.0), Pt4(-0.0, -0.0)), CEdge2D(Pt4(nan, 1), Pt4(nan, 1)),
          CEdge2D(Pt4(1e300, -1e-300), Pt4(-1e300, 1e-300))}},
    };
}

// Appends new hatches, so a layer that already has some keeps them in front. The hatches are made
// without a node pool, which packing requires.
void FillHatches(CLayer& layer, const std::vector<PackedHatchShape>& shapes) {
    for (const PackedHatchShape& shape : shapes) {
        auto* hatch = new CHatch;
        hatch->type = shape.type;
        hatch->flags = shape.flags;
        for (const CEdge2D& e : shape.edges) hatch->AddTail(e);
        layer.hatches.AddTail(hatch);
    }
}

// The failed assertions end this helper but not the calling test. Both counters are raised before
// the messages print them, so hatches and edges are numbered from 1 in the output.
void ExpectHatches(const CLayer& layer, const std::vector<PackedHatchShape>& shapes, bool flags = true) {
    ASSERT_EQ(layer.hatches.GetCount(), static_cast<int>(shapes.size()));
    std::size_t i = 0;
    for (const CHatch* hatch : layer.hatches) {
        const PackedHatchShape& shape = shapes[i++];
        EXPECT_EQ(hatch->type, shape.type) << i;
        if (flags) EXPECT_EQ(hatch->flags, shape.flags) << i;
        ASSERT_EQ(hatch->GetCount(), static_cast<int>(shape.edges.size())) << i;
        std::size_t k = 0;
        for (const CEdge2D& e : *hatch) EXPECT_TRUE(SameEdgeBits(e, shape.edges[k++])) << "hatch " << i << " edge " << k;
    }
}

TEST(LayerPackedHatches, UnpackGivesBackEveryEdgeBitForBit) {
    const std::vector<PackedHatchShape> shapes = PackedHatchShapes();
    CLayer layer;
    layer.AddLoop(Square(0, 0, 10, 10));
    FillHatches(layer, shapes);
    layer.CalcBoundBox();
    const CBoundBox2D box = layer.box;
    layer.PackHatches();
    ASSERT_TRUE(layer.HatchesPacked());
    // The hatches stay, without edges; the loops are not touched.
    EXPECT_EQ(layer.hatches.GetCount(), static_cast<int>(shapes.size()));
    for (const CHatch* hatch : layer.hatches) {
        EXPECT_EQ(hatch->GetCount(), 0);
        // An empty count alone would not show that memory was given back; the block pointer must
        // be null as well.
        EXPECT_EQ(hatch->m_pBlocks, nullptr);
    }
    EXPECT_EQ(layer.loops.GetCount(), 1);
    // Packing twice keeps the first store.
    const std::size_t bytes = layer.PackedHatchBytes();
    layer.PackHatches();
    EXPECT_EQ(layer.PackedHatchBytes(), bytes);

    layer.UnpackHatches();
    EXPECT_FALSE(layer.HatchesPacked());
    EXPECT_EQ(layer.PackedHatchBytes(), 0u);
    ExpectHatches(layer, shapes);
    layer.CalcBoundBox();
    EXPECT_EQ(layer.box.m_ptMin.x, box.m_ptMin.x);
    EXPECT_EQ(layer.box.m_ptMax.y, box.m_ptMax.y);
    // Unpacked hatches grow as any other.
    layer.hatches.GetHead()->AddTail(CEdge2D(Pt4(0, 5), Pt4(1, 5)));
    // The first shape has two edges, and the one added after unpacking makes three.
    EXPECT_EQ(layer.hatches.GetHead()->GetCount(), 3);
}

// What the store holds per edge: the fields an edge cannot leave out.
TEST(LayerPackedHatches, StoreSizeFollowsTheFieldsLeftOut) {
    struct Case {
        const char* name;
        CEdge2D edge;
        std::size_t bytes;  // of the edge alone
    };
    // The sizes add up from 17 bytes for a point: two 8-byte coordinates and one byte more. An end
    // x or y that differs in its bits from the start adds 8, and so does each end with a nonzero
    // attribute. "marked start" is 17 + 8 + 8 = 33, "marked ends" 17 + 16 + 8 + 8 = 49. The end at
    // -0 equals the start as a number but not in bits, so its x is kept: 25.
    const Case cases[] = {
        {"fill line", CEdge2D(Pt4(1, 2), Pt4(5, 2)), 25},
        {"point", CEdge2D(Pt4(1, 2), Pt4(1, 2)), 17},
        {"slanted", CEdge2D(Pt4(1, 2), Pt4(5, 3)), 33},
        {"marked start", CEdge2D(Pt4(1, 2, 1, 0), Pt4(5, 2)), 33},
        {"marked ends", CEdge2D(Pt4(1, 2, 0, 1), Pt4(5, 3, 1, 0)), 49},
        {"negative zero end", CEdge2D(Pt4(0.0, 2), Pt4(-0.0, 2)), 25},
    };
    for (const Case& c : cases) {
        CLayer layer;
        // The same edge twice shows that the cost is per edge: for the fill line the store takes 8
        // + 2 * 25 = 58 bytes. No bytes are left in that sum for type and flags, which stay on the
        // hatch itself.
        FillHatches(layer, {{1, 0, {c.edge, c.edge}}});
        layer.PackHatches();
        // The hatch count and the hatch's edge count come first.
        EXPECT_EQ(layer.PackedHatchBytes(), 8 + 2 * c.bytes) << c.name;
        layer.UnpackHatches();
        ExpectHatches(layer, {{1, 0, {c.edge, c.edge}}});
    }
}

TEST(LayerPackedHatches, CopiesOfAPackedLayerEqualCopiesOfTheUnpackedOne) {
    const std::vector<PackedHatchShape> shapes = PackedHatchShapes();
    // Each selection runs with and without a shift in x, so both untouched and moved x values are
    // covered; y is shifted by -1 in every run.
    for (int what : {kAppendAll, kAppendModelHatches, kAppendSupportHatches, kAppendLoops}) {
        for (double dx : {0.0, 2.5}) {
            CLayer plain;
            plain.AddLoop(Square(0, 0, 10, 10));
            FillHatches(plain, shapes);
            CLayer packed;
            packed.AddLoop(Square(0, 0, 10, 10));
            FillHatches(packed, shapes);
            packed.PackHatches();
            CLayer want, got;
            want.AppendFrom(plain, what, dx, -1.0);
            got.AppendFrom(packed, what, dx, -1.0);
            EXPECT_FALSE(got.HatchesPacked());
            // The expected hatches come from the copy of the unpacked layer, not from shapes,
            // since copying filters by kind, drops the empty hatch and moves the coordinates.
            std::vector<PackedHatchShape> wanted;
            for (const CHatch* hatch : want.hatches) {
                wanted.push_back({hatch->type, hatch->flags, {}});
                for (const CEdge2D& e : *hatch) wanted.back().edges.push_back(e);
            }
            ExpectHatches(got, wanted);
            EXPECT_EQ(got.loops.GetCount(), want.loops.GetCount());
            EXPECT_EQ(got.box.m_ptMax.x, want.box.m_ptMax.x);
            // The source stays packed, and still unpacks to what it held.
            EXPECT_TRUE(packed.HatchesPacked());
            packed.UnpackHatches();
            ExpectHatches(packed, shapes);
        }
    }
    // A whole copy (the copy constructor) and a copy into itself, against the same of the
    // unpacked layer (a copy adds its shift, which turns -0 into 0).
    const auto hatchesOf = [](const CLayer& layer) {
        std::vector<PackedHatchShape> out;
        for (const CHatch* hatch : layer.hatches) {
            out.push_back({hatch->type, hatch->flags, {}});
            for (const CEdge2D& e : *hatch) out.back().edges.push_back(e);
        }
        return out;
    };
    CLayer plain, packed;
    FillHatches(plain, shapes);
    FillHatches(packed, shapes);
    packed.PackHatches();
    const CLayer plainCopy(plain);
    const CLayer copy(packed);
    ExpectHatches(copy, hatchesOf(plainCopy));
    EXPECT_EQ(copy.hatches.GetCount(), 4);  // the empty hatch is not copied
    plain.AppendFrom(plain, kAppendAll, 0.0, 0.0);
    // Source and target are the same layer here. The append must copy just the hatches present at
    // the start: the five there stay and four copies join them, which makes nine.
    packed.AppendFrom(packed, kAppendAll, 0.0, 0.0);
    packed.UnpackHatches();
    ExpectHatches(packed, hatchesOf(plain));
    EXPECT_EQ(packed.hatches.GetCount(), 9);
}

// A packed layer's store copied as it is gives the layer that CopyFrom and PackHatches give,
// bit for bit: its scalars and box, loops, hatches and store; where it would not (a hatch
// unpacked or without edges, an end at -0 or not finite, nothing packed) it is refused and
// leaves the layer as it was.
TEST(LayerPackedHatches, APackedCopyIsTheCopyPackedAgain) {
    using Shapes = std::vector<PackedHatchShape>;
    const CEdge2D line(Pt4(1.5, 2.25), Pt4(7.125, 2.25));
    // taken says whether CopyPackedFrom should accept the source. pack false leaves the source
    // with its edges in the hatches, so there is no store to copy.
    struct Case {
        const char* name;
        bool loops;
        Shapes shapes;
        bool pack;
        bool taken;
    };
    const Shapes shapes = PackedHatchShapes();
    // The refused rows are those where copying the store as it stands would differ from a normal
    // copy: CopyFrom drops a hatch without edges and turns -0 into 0, while raw bytes would keep
    // both.
    const Case cases[] = {
        {"fill and marks", true, {shapes[0], shapes[1], shapes[3]}, true, true},
        {"hatches alone, beyond the loops' box", false, {{300, 0, {CEdge2D(Pt4(-40, 3), Pt4(50, -60))}}}, true, true},
        {"a hatch without edges", true, {shapes[0], shapes[2]}, true, false},
        {"an end at -0", true, {{300, 0, {line, CEdge2D(Pt4(-0.0, 1), Pt4(2, 1))}}}, true, false},
        {"an end not finite", true, {{300, 0, {line, CEdge2D(Pt4(1, 1), Pt4(std::nan(""), 1))}}}, true, false},
        {"not packed", true, {shapes[0]}, false, false},
    };
    for (const Case& c : cases) {
        CLayer source;
        source.height = 1.25;
        source.areaSum = 7;
        source.flags = 0x10;
        source.LoopWidth = 0.45;
        if (c.loops) {
            source.AddLoop(Square(0, 0, 10, 10));
            source.AddLoop(Square(2, 2, 8, 8, true));
        }
        FillHatches(source, c.shapes);
        source.CalcBoundBox();
        if (c.pack) source.PackHatches();
        // The reference result, made the long way through unpacked edges and packed afterwards.
        CLayer want;
        want.CopyFrom(source);
        want.PackHatches();
        CLayer got;
        // A value the source does not have: it must survive a refusal, and must give way to 1.25
        // when the copy is accepted.
        got.height = 9.0;
        // Returns the number of edges copied, or -1 for a refusal. The first row gives 2 + 2 + 3 =
        // 7.
        const int edges = got.CopyPackedFrom(source);
        if (!c.taken) {
            EXPECT_EQ(edges, -1) << c.name;
            EXPECT_EQ(got.height, 9.0) << c.name;
            EXPECT_TRUE(got.loops.IsEmpty() && got.hatches.IsEmpty()) << c.name;
            continue;
        }
        int total = 0;
        for (const PackedHatchShape& shape : c.shapes) total += static_cast<int>(shape.edges.size());
        EXPECT_EQ(edges, total) << c.name;
        // Doubles are compared through their 64-bit patterns, so a zero with the wrong sign counts
        // as a difference.
        for (const auto& [a, b] : {std::pair{got.height, want.height}, {got.units, want.units},
                                   {got.LoopWidth, want.LoopWidth}, {got.box.m_ptMin.x, want.box.m_ptMin.x},
                                   {got.box.m_ptMin.y, want.box.m_ptMin.y}, {got.box.m_ptMax.x, want.box.m_ptMax.x},
                                   {got.box.m_ptMax.y, want.box.m_ptMax.y}})
            EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << c.name;
        EXPECT_EQ(got.areaSum, want.areaSum) << c.name;
        EXPECT_EQ(got.flags, want.flags) << c.name;
        EXPECT_EQ(got.PackedHatchBytes(), want.PackedHatchBytes()) << c.name;
        // Fills allLoops on both sides, which the walk over the loops below reads.
        got.BuildNesting();
        want.BuildNesting();
        ASSERT_EQ(got.allLoops.GetCount(), want.allLoops.GetCount()) << c.name;
        // The loop checks the end of got alone. The equal counts asserted above keep b within its
        // list, and the point counts asserted inside do the same for q.
        for (auto a = got.allLoops.begin(), b = want.allLoops.begin(); a != got.allLoops.end(); ++a, ++b) {
            ASSERT_EQ((*a)->GetPointCount(), (*b)->GetPointCount()) << c.name;
            auto q = (*b)->points->begin();
            for (const CPoint2D& p : *(*a)->points) {
                EXPECT_TRUE(std::bit_cast<std::uint64_t>(p.x) == std::bit_cast<std::uint64_t>(q->x) &&
                            std::bit_cast<std::uint64_t>(p.y) == std::bit_cast<std::uint64_t>(q->y))
                    << c.name;
                ++q;
            }
        }
        // Equal store sizes do not prove equal contents, so both stores are unpacked and compared
        // edge by edge.
        got.UnpackHatches();
        want.UnpackHatches();
        Shapes wanted;
        for (const CHatch* hatch : want.hatches) {
            wanted.push_back({hatch->type, hatch->flags, {}});
            for (const CEdge2D& e : *hatch) wanted.back().edges.push_back(e);
        }
        ExpectHatches(got, wanted);
    }
}

TEST(LayerPackedHatches, ClearDropsTheStoreAndPooledHatchesStayUnpacked) {
    CLayer layer;
    FillHatches(layer, PackedHatchShapes());
    layer.PackHatches();
    layer.Clear();
    EXPECT_FALSE(layer.HatchesPacked());
    EXPECT_EQ(layer.hatches.GetCount(), 0);
    // Nothing to pack: no store.
    layer.PackHatches();
    EXPECT_FALSE(layer.HatchesPacked());

    // Declared before the layer, so it is destroyed after it; the shared hatch draws its nodes
    // from this pool and must not outlive it.
    CEdge2DList::CNodePool pool;
    CLayer pooled;
    FillHatches(pooled, PackedHatchShapes());
    auto* shared = new CHatch(&pool);
    shared->AddTail(CEdge2D(Pt4(0, 0), Pt4(1, 0)));
    pooled.hatches.AddTail(shared);
    // One pooled hatch is enough to keep the whole layer unpacked: the first hatch, which has no
    // pool, still holds its two edges.
    pooled.PackHatches();
    EXPECT_FALSE(pooled.HatchesPacked());
    EXPECT_EQ(pooled.hatches.GetHead()->GetCount(), 2);
    // Releases the pooled hatch while its pool still exists.
    pooled.Clear();
}

}  // namespace
