/*
 * Checks how a layer's loops and hatches are put in travel order: the search for the nearest loop
 * or hatch, the joining of a contour with its hatch into one stroke, and the search for the
 * contour segment that a hatch entry joins. The ordering works by marks: what has been placed gets
 * kTravelPlacedFlag, the searches pass over it, and a cursor handed on by reference says where the
 * next search begins. Two searches are also compared with plain ones on random data, where they
 * must return the very same pointer, ties included. The expected paths are worked out by hand from
 * small squares and lines.
 */
#include "slicer/layer_travel.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "geometry/plane_geometry.h"
#include "slicer/nearest_loop_index.h"

#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

// The size check has to be an ASSERT, since the loop below indexes both vectors. It leaves only
// this helper when it fails, so the calling test still runs on.
void ExpectPoints(const CLoop& loop, const std::vector<Pt>& expected) {
    const std::vector<Pt> got = Points(loop);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].second, expected[i].second, 1e-9) << "point " << i;
    }
}

// Walks i nodes from the head with no bounds check, so a test asserts the loop count before it
// asks for an index.
const CLoop* LoopAt(const CLayer& layer, int i) {
    const CLoopList::CNode* node = layer.loops.m_pNodeHead;
    while (i-- > 0) node = node->pNext;
    return node->data;
}

TEST(NearestLoop, NearestUnmarkedFirstOnTies) {
    CLoopList list(10);
    std::unique_ptr<CLoop> far(Square(50, 50, 60, 60));
    std::unique_ptr<CLoop> tieA(Square(10, 0, 12, 2));
    std::unique_ptr<CLoop> tieB(Square(-12, 0, -10, 2));
    list.AddTail(far.get());
    list.AddTail(tieA.get());
    list.AddTail(tieB.get());
    // The two tie squares mirror each other across x = 0, so (0, 1) is equally far from both, and
    // the one added to the list earlier must win. Marking a loop is all that takes it out of the
    // search; the list itself does not change.
    EXPECT_EQ(NearestLoopInList(list, CPoint2D(0, 1)), tieA.get());
    tieA->flags |= kTravelPlacedFlag;
    EXPECT_EQ(NearestLoopInList(list, CPoint2D(0, 1)), tieB.get());
    tieB->flags |= kTravelPlacedFlag;
    EXPECT_EQ(NearestLoopInList(list, CPoint2D(0, 1)), far.get());
    far->flags |= kTravelPlacedFlag;
    // With every loop marked the answer is null, which ordering loops take as their end.
    EXPECT_EQ(NearestLoopInList(list, CPoint2D(0, 1)), nullptr);
}

TEST(NearestLoop, IndexAnswersAsThePlainSearchOnRandomLoops) {
    // The seed is fixed, but another standard library may draw other numbers: the distributions
    // are not pinned by the standard, nor is the order in which the two coordinate arguments are
    // evaluated.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> loopCount(0, 40);
    std::uniform_int_distribution<int> pointCount(0, 12);
    std::uniform_real_distribution<double> coord(-30.0, 30.0);
    std::uniform_int_distribution<int> grid(-6, 6);  // coarse points give exact ties
    std::uniform_int_distribution<int> coin(0, 3);
    int answered = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::unique_ptr<CLoop>> owned;
        CLoopList list(10);
        const bool coarse = round % 2 == 0;
        const int n = loopCount(rng);
        for (int i = 0; i < n; ++i) {
            owned.emplace_back(new CLoop(0));
            CLoop* loop = owned.back().get();
            const int k = pointCount(rng);
            // A loop drawn with no points comes in two forms: three times in four it has an empty
            // point list, otherwise EnsurePoints is never called on it. Neither form may be
            // chosen, because the next cursor is read from the chosen loop's last point.
            if (k > 0 || coin(rng) != 0) loop->EnsurePoints();
            for (int j = 0; j < k; ++j) {
                loop->points->AddTail(coarse ? CPoint2D(grid(rng), grid(rng))
                                             : CPoint2D(coord(rng), coord(rng)));
            }
            if (coin(rng) == 0) loop->flags |= kTravelPlacedFlag;
            list.AddTail(loop);
        }
        // Built once per round, while the marks go on changing below. The index must therefore
        // heed the flags as they stand at each question, not as they stood when it was built.
        const CNearestLoopIndex index(list);
        // In the fine rounds the cursor is drawn from -90 to 90 while the points stay within 30,
        // so many searches start well outside all the loops.
        CPoint2D cursor = coarse ? CPoint2D(grid(rng), grid(rng)) : CPoint2D(coord(rng) * 3, coord(rng) * 3);
        for (;;) {
            CLoop* plain = NearestLoopInList(list, cursor);
            // Pointers are compared, not distances, so the index must also settle a tie in favour
            // of the same loop as the plain search.
            ASSERT_EQ(index.Nearest(cursor), plain) << "round " << round;
            if (plain == nullptr) break;
            ++answered;
            // Each pass marks one more loop, which is what brings the search to null and ends the
            // round.
            plain->flags |= kTravelPlacedFlag;
            cursor = plain->points->GetTail();
        }
    }
    // Keeps the comparison from passing on empty answers. About 20 loops a round, less the quarter
    // marked beforehand and the one in thirteen without points, make roughly 2,800 answers in 200
    // rounds.
    EXPECT_GT(answered, 1000);
}

TEST(NearestLoop, FindNearestLoopOffersOnlyUnmarkedOuterLoops) {
    CLayer layer;
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.AddLoop(Square(4, 4, 6, 6));
    layer.AddLoop(Square(30, 0, 40, 10));
    layer.SortLoops(1);
    // The hole is nearest but has direction 0.
    const CLoop* first = layer.FindNearestLoop(CPoint2D(5, 5));
    ASSERT_NE(first, nullptr);
    // The left edge of the box tells the three squares apart: 0 and 30 for the outer ones, 4 for
    // the hole.
    EXPECT_EQ(first->box.m_ptMin.x, 0.0);
    layer.allLoops.GetHead()->flags |= kTravelPlacedFlag;
    EXPECT_EQ(layer.FindNearestLoop(CPoint2D(5, 5))->box.m_ptMin.x, 30.0);
    layer.ResetLoopMarks();
    EXPECT_EQ(layer.FindNearestLoop(CPoint2D(5, 5))->box.m_ptMin.x, 0.0);
}

// The cursor is (px, py), and each edge is given as start x, start y, end x, end y.
struct NearestHatchCase {
    const char* name;
    double px, py;
    std::vector<std::vector<double>> edges;  // of the chosen hatch afterwards
};

class NearestHatch : public ::testing::TestWithParam<NearestHatchCase> {};

TEST_P(NearestHatch, ChoosesAndReseats) {
    const NearestHatchCase& c = GetParam();
    CHatchList list(10);
    std::unique_ptr<CHatch> empty(new CHatch);
    // Starts at (0, 0) just as the open hatch does and stands before it in the list, so only its
    // mark keeps it from being picked for the cursor (-1, 0).
    std::unique_ptr<CHatch> marked(MakeHatch({{0, 0, 1, 0}}));
    marked->flags = kTravelPlacedFlag;
    std::unique_ptr<CHatch> open(MakeHatch({{0, 0, 10, 0}, {10, 1, 0, 1}, {0, 2, 10, 2}}));
    std::unique_ptr<CHatch> ring(
        MakeHatch({{20, 0, 30, 0}, {30, 0, 30, 10}, {30, 10, 20, 10}, {20, 10, 20, 0}}, 101));
    list.AddTail(empty.get());
    list.AddTail(marked.get());
    list.AddTail(open.get());
    list.AddTail(ring.get());
    // The search also rearranges the hatch it picks, so that its first edge starts at the end or
    // corner nearest the cursor. That is why the edges are compared afterwards, and why every case
    // builds its hatches anew.
    CHatch* chosen = FindNearestHatch(list, CPoint2D(c.px, c.py));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Edges(*chosen), c.edges);
}

// From (11, 2.5) the open hatch's end (10, 2) is at squared distance 1.25 and its start at 127.25,
// so the edge order is reversed and each edge turned. From (5, 1) both ends are at 26, and the tie
// leaves the hatch as it was. From (31, 11) the ring's corner (30, 10) is at 2: the ring keeps its
// direction and merely begins two edges later.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestHatch,
    ::testing::Values(
        NearestHatchCase{"start nearest", -1, 0, {{0, 0, 10, 0}, {10, 1, 0, 1}, {0, 2, 10, 2}}},
        NearestHatchCase{
            "end nearest runs backwards", 11, 2.5, {{10, 2, 0, 2}, {0, 1, 10, 1}, {10, 0, 0, 0}}},
        NearestHatchCase{
            "both ends equally far keeps forwards", 5, 1, {{0, 0, 10, 0}, {10, 1, 0, 1}, {0, 2, 10, 2}}},
        NearestHatchCase{"ring starts at its nearest corner",
                         31,
                         11,
                         {{30, 10, 20, 10}, {20, 10, 20, 0}, {20, 0, 30, 0}, {30, 0, 30, 10}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "start
        // nearest" becomes "start_nearest". The cast is needed because isalnum is undefined for a
        // negative char.
        std::string s = info.param.name;
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    });

TEST(NearestHatch, NoneLeft) {
    CHatchList list(10);
    std::unique_ptr<CHatch> marked(MakeHatch({{0, 0, 1, 0}}));
    marked->flags = kTravelPlacedFlag;
    list.AddTail(marked.get());
    EXPECT_EQ(FindNearestHatch(list, CPoint2D(0, 0)), nullptr);
}

TEST(TravelOrder, RootWithoutHatchesThenHolesNearestFirst) {
    CLayer source;
    source.height = 0.3;
    source.AddLoop(Square(0, 0, 20, 20));
    source.AddLoop(Square(2, 2, 6, 6));
    source.AddLoop(Square(12, 12, 18, 18));
    source.SortLoops(1);
    CLoop* root = source.loops.GetHead();
    root->flags |= kTravelPlacedFlag;
    CLayer dest;
    CPoint2D cursor(21, 21);
    OptimizeLoopAndChildLoopHatch(source, root, cursor, dest, 0.5, 0.4);

    EXPECT_EQ(dest.height, 0.3);
    ASSERT_EQ(dest.loops.m_nCount, 3);
    // The cursor (21, 21) is nearest the corner (20, 20), so the path starts there, and it stops
    // 0.4, the last argument, short of closing: 20 - 0.4 = 19.6. From (20, 19.6) the hole corner
    // (18, 18) is nearer than (6, 6), so the hole added last comes first.
    ExpectPoints(*LoopAt(dest, 0), {{20, 20}, {0, 20}, {0, 0}, {20, 0}, {20, 19.6}});
    // Holes are turned counter-clockwise and start nearest to where the last path ended.
    ExpectPoints(*LoopAt(dest, 1), {{18, 18}, {12, 18}, {12, 12}, {18, 12}, {18, 17.6}});
    ExpectPoints(*LoopAt(dest, 2), {{6, 6}, {2, 6}, {2, 2}, {6, 2}, {6, 5.6}});
    EXPECT_EQ(LoopAt(dest, 0)->flags, 1);
    EXPECT_EQ(LoopAt(dest, 1)->flags, 1);
    // The cursor is left where the last path ended, ready for the next contour. Its y is compared
    // with a tolerance because it comes from subtracting 0.4.
    EXPECT_EQ(cursor.x, 6.0);
    EXPECT_NEAR(cursor.y, 5.6, 1e-12);
    for (const CLoop* hole : root->children) EXPECT_TRUE(hole->flags & kTravelPlacedFlag);
}

TEST(TravelOrder, ContourJoinsTheZigzagHatchAtItsFirstTurn) {
    CLayer source;
    source.height = 1.2;
    source.AddLoop(Square(0, 0, 10, 10));
    source.SortLoops(1);
    source.hatches.AddTail(MakeHatch(
        {{0.2, 1, 9.8, 1}, {9.8, 2, 0.2, 2}, {0.2, 3, 9.8, 3}, {9.8, 4, 0.2, 4}, {0.2, 5, 9.8, 5}}, 3));
    source.hatches.AddTail(MakeHatch({{20, 1, 30, 1}}, 3));       // outside the contour
    source.hatches.AddTail(MakeHatch({{0.5, 9, 9.5, 9}}, 1003));  // support: left alone
    CLoop* root = source.loops.GetHead();
    CLayer dest;
    CPoint2D cursor(-1, 0);
    OptimizeLoopAndChildLoopHatch(source, root, cursor, dest, 0.5, 0.4);

    ASSERT_EQ(dest.loops.m_nCount, 2);
    // The stroke: second hatch line, into the contour beside the first line's end, round the
    // contour, then back along the first line.
    const CLoop* stroke = LoopAt(dest, 0);
    // The way in and the way out lie 0.4 apart: the stroke leaves the hatch at y = 1.4, rounds the
    // contour, and comes back off it at y = 1, level with the first line.
    ExpectPoints(*stroke, {{0.2, 2},
                           {9.8, 2},
                           {9.8, 1.4},
                           {10, 1.4},
                           {10, 10},
                           {0, 10},
                           {0, 0},
                           {10, 0},
                           {10, 1},
                           {9.8, 1},
                           {0.2, 1}});
    EXPECT_EQ(stroke->Closed, 0);
    EXPECT_EQ(stroke->flags, 1);
    std::vector<int> bits;
    for (const CPoint2D& p : *stroke->points) bits.push_back(p.m_nAttr2);
    // Read beside the points above: hatch points carry 2 and the contour's 0, while 1 sits on (10,
    // 1.4), where the stroke steps onto the contour, and 3 on (9.8, 1), where it steps back to the
    // hatch.
    EXPECT_EQ(bits, (std::vector<int>{2, 2, 2, 1, 0, 0, 0, 0, 0, 3, 2}));
    // The rest of the hatch follows as one path from the cursor's end.
    const CLoop* rest = LoopAt(dest, 1);
    ExpectPoints(*rest, {{0.2, 3}, {9.8, 3}, {9.8, 4}, {0.2, 4}, {0.2, 5}, {9.8, 5}});
    EXPECT_EQ(rest->flags, 4);
    EXPECT_EQ(cursor.x, 9.8);
    EXPECT_EQ(cursor.y, 5.0);

    auto hatch = source.hatches.m_pNodeHead;
    // Only the hatch that was joined is marked. The one outside and the support hatch keep 0, so
    // they remain available to a later search.
    EXPECT_EQ(hatch->data->flags, kTravelPlacedFlag);
    EXPECT_EQ(hatch->pNext->data->flags, 0);
    EXPECT_EQ(hatch->pNext->pNext->data->flags, 0);
    EXPECT_EQ(hatch->data->m_nCount, 5);  // the source hatch itself is not consumed
    EXPECT_EQ(root->Closed, 0);           // the source contour is edited in place
}

TEST(TravelOrder, RingHatchIsEnteredAtItsNearestJunction) {
    CLayer source;
    source.AddLoop(Square(0, 0, 10, 10));
    source.SortLoops(1);
    source.hatches.AddTail(MakeHatch({{1, 1, 9, 1}, {9, 1, 9, 9}, {9, 9, 1, 9}, {1, 9, 1, 1}}, 101));
    CLayer dest;
    CPoint2D cursor(20, 0);
    OptimizeLoopAndChildLoopHatch(source, source.loops.GetHead(), cursor, dest, 1.5, 0.4);

    ASSERT_EQ(dest.loops.m_nCount, 2);
    // The ring is left at (9, 1.2) and rejoined from (10, 0.8), 0.2 to either side of its corner
    // at y = 1, which makes the 0.4 gap. The stroke takes a piece 3 long from each ring side at
    // that corner: 4.2 - 1.2 and 8.8 - 5.8.
    ExpectPoints(
        *LoopAt(dest, 0),
        {{9, 4.2}, {9, 1.2}, {10, 1.2}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 0.8}, {8.8, 1}, {5.8, 1}});
    // Picks up where the stroke ended and runs round the remainder of the ring, stopping 0.4 short
    // of the stroke's start: 4.2 + 0.4 = 4.6.
    ExpectPoints(*LoopAt(dest, 1), {{5.8, 1}, {1, 1}, {1, 9}, {9, 9}, {9, 4.6}});
    EXPECT_EQ(LoopAt(dest, 1)->flags, 4);
    EXPECT_NEAR(cursor.y, 4.6, 1e-12);
    EXPECT_EQ(source.hatches.GetHead()->flags, kTravelPlacedFlag);
}

// Source layers whose hatches a contour takes: zigzag lines, a ring, lines beside a hole
// (and lines inside the hole, which its root leaves), a ring and lines in one contour.
struct TakenHatches {
    const char* name;
    void (*build)(CLayer&);
};

class HatchUse : public ::testing::TestWithParam<TakenHatches> {
protected:
    // Orders every contour of a freshly built source, as the export does.
    static void Order(CLayer& source, CLayer& dest, SourceHatches use) {
        GetParam().build(source);
        source.SortLoops(1);
        source.BuildNesting();
        // The marks must be cleared before the search below, which offers unmarked outer loops
        // only.
        source.ResetLoopMarks();
        CPoint2D cursor(-1, -1);
        while (CLoop* root = source.FindNearestLoop(cursor)) {
            // Without this mark the same root would be found again and the loop would not end. The
            // cursor and dest carry over from one contour to the next.
            root->flags |= kTravelPlacedFlag;
            OptimizeLoopAndChildLoopHatch(source, root, cursor, dest, 1.5, 0.4, use);
        }
    }
};

// Working on the source's own hatches gives the paths of working on copies, point for point.
TEST_P(HatchUse, OwnHatchesGiveThePathsOfCopies) {
    // Two sources are built from the same recipe, because ordering marks the loops and edits the
    // contours in place; one source could not serve both runs.
    CLayer keptSource, usedSource, fromCopies, fromOwn;
    Order(keptSource, fromCopies, SourceHatches::kKeep);
    Order(usedSource, fromOwn, SourceHatches::kUse);

    ASSERT_GT(fromCopies.loops.m_nCount, 1);
    ASSERT_EQ(fromOwn.loops.m_nCount, fromCopies.loops.m_nCount);
    for (int i = 0; i < fromCopies.loops.m_nCount; ++i) {
        const CLoop& a = *LoopAt(fromCopies, i);
        const CLoop& b = *LoopAt(fromOwn, i);
        EXPECT_EQ(a.flags, b.flags) << "path " << i;
        EXPECT_EQ(a.Closed, b.Closed) << "path " << i;
        // The loop below steps through both point lists together, so unequal counts must stop the
        // test here.
        ASSERT_EQ(a.GetPointCount(), b.GetPointCount()) << "path " << i;
        auto p = b.points->begin();
        for (const CPoint2D& q : *a.points) {
            // Exact equality is meant: both ways must do the same arithmetic in the same order, so
            // not even a rounding difference is let through.
            EXPECT_EQ(q.x, p->x) << "path " << i;
            EXPECT_EQ(q.y, p->y) << "path " << i;
            EXPECT_EQ(q.m_nAttr1, p->m_nAttr1) << "path " << i;
            EXPECT_EQ(q.m_nAttr2, p->m_nAttr2) << "path " << i;
            ++p;
        }
    }
    // Every hatch ends marked alike; only the kept source still has all its edges.
    int used = 0;
    auto kept = keptSource.hatches.begin();
    for (const CHatch* hatch : usedSource.hatches) {
        // The two hatch lists are walked in step, which works because both were filled by the same
        // function and ordering leaves the hatches in their list.
        const CHatch* copy = *kept++;
        EXPECT_EQ(hatch->flags, copy->flags);
        if (hatch->flags == kTravelPlacedFlag) ++used;
        // With kUse a hatch may lose edges to the paths, but only one that was taken, so any
        // difference in count must come with the mark.
        if (hatch->m_nCount != copy->m_nCount) {
            EXPECT_EQ(hatch->flags, kTravelPlacedFlag);
        }
    }
    EXPECT_GT(used, 0);
}

void ZigzagSquare(CLayer& s) {
    s.AddLoop(Square(0, 0, 10, 10));
    s.hatches.AddTail(MakeHatch(
        {{0.2, 1, 9.8, 1}, {9.8, 2, 0.2, 2}, {0.2, 3, 9.8, 3}, {9.8, 4, 0.2, 4}, {0.2, 5, 9.8, 5}}, 3));
    s.hatches.AddTail(MakeHatch({{20, 1, 30, 1}}, 3));
    s.hatches.AddTail(MakeHatch({{0.5, 9, 9.5, 9}}, 1003));
}
void RingSquare(CLayer& s) {
    s.AddLoop(Square(0, 0, 10, 10));
    s.hatches.AddTail(MakeHatch({{1, 1, 9, 1}, {9, 1, 9, 9}, {9, 9, 1, 9}, {1, 9, 1, 1}}, 101));
}
// The lines pass below and above the hole, and one hatch lies wholly inside it. The second square
// with its own lines gives the ordering a second root, so the cursor left by the first contour
// matters too.
void LinesBesideAHole(CLayer& s) {
    s.AddLoop(Square(0, 0, 20, 20));
    s.AddLoop(Square(8, 8, 12, 12, true));
    s.hatches.AddTail(MakeHatch({{0.5, 2, 19.5, 2}, {19.5, 3, 0.5, 3}, {0.5, 4, 19.5, 4}}, 300));
    s.hatches.AddTail(MakeHatch({{0.5, 15, 19.5, 15}, {19.5, 16, 0.5, 16}}, 300));
    s.hatches.AddTail(MakeHatch({{9, 10, 11, 10}}, 300));
    s.AddLoop(Square(30, 0, 40, 10));
    s.hatches.AddTail(MakeHatch({{31, 5, 39, 5}, {39, 6, 31, 6}}, 300));
}
// The ring runs 1 inside the contour and encloses all the lines, so one contour has to deal with
// hatches of both shapes and of three types.
void RingAndLines(CLayer& s) {
    s.AddLoop(Square(0, 0, 20, 20));
    s.hatches.AddTail(MakeHatch({{1, 1, 19, 1}, {19, 1, 19, 19}, {19, 19, 1, 19}, {1, 19, 1, 1}}, 301));
    s.hatches.AddTail(MakeHatch({{2, 5, 18, 5}, {18, 6, 2, 6}, {2, 7, 18, 7}}, 300));
    s.hatches.AddTail(MakeHatch({{2, 12, 18, 12}}, 302));
}

INSTANTIATE_TEST_SUITE_P(Sources, HatchUse,
                         ::testing::Values(TakenHatches{"Zigzag", ZigzagSquare},
                                           TakenHatches{"Ring", RingSquare},
                                           TakenHatches{"BesideAHole", LinesBesideAHole},
                                           TakenHatches{"RingAndLines", RingAndLines}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TravelOrder, OpenRootIsEmittedAsItIs) {
    CLayer source;
    source.AddLoop(MakeLoop({{0, 0}, {10, 0}, {10, 10}}, false));
    source.SortLoops(1);
    CLayer dest;
    CPoint2D cursor(0, 0);
    OptimizeLoopAndChildLoopHatch(source, source.loops.GetHead(), cursor, dest, 0.5, 0.4);
    ASSERT_EQ(dest.loops.m_nCount, 1);
    // An open root keeps its points and direction; only its end is drawn back by the 0.4, from y =
    // 10 to 9.6.
    ExpectPoints(*LoopAt(dest, 0), {{0, 0}, {10, 0}, {10, 9.6}});
}

TEST(TravelOrder, OrderLoopsNearestFirstAndFlattens) {
    CLayer layer;
    layer.AddLoop(Square(20, 0, 30, 10));
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.AddLoop(Square(2, 2, 8, 8));
    layer.AddLoop(MakeLoop({{40, 0}, {50, 0}}, false));
    CPoint2D cursor(11, 11);
    // With 0 as the second argument nothing is cut from the ends, so each closed loop comes back
    // to the point it started from and has five points.
    layer.OrderLoops(cursor, 0);
    ASSERT_EQ(layer.loops.m_nCount, 4);
    // Outer square at (10, 10), its hole from its corner (8, 8), the right square at
    // (20, 10), then the open path entered at its start (so reversed).
    ExpectPoints(*LoopAt(layer, 0), {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}});
    ExpectPoints(*LoopAt(layer, 1), {{8, 8}, {2, 8}, {2, 2}, {8, 2}, {8, 8}});
    ExpectPoints(*LoopAt(layer, 2), {{20, 10}, {20, 0}, {30, 0}, {30, 10}, {20, 10}});
    ExpectPoints(*LoopAt(layer, 3), {{50, 0}, {40, 0}});
    // The holes are now entries of the layer's own list, so none may still hang below its outer
    // loop as well.
    for (const CLoop* loop : layer.loops) EXPECT_EQ(loop->children.m_nCount, 0);
    EXPECT_EQ(cursor.x, 50.0);
}

TEST(TravelOrder, OrderHatchesNearestFirst) {
    CLayer layer;
    layer.hatches.AddTail(MakeHatch({{0, 5, 10, 5}}, 2));
    layer.hatches.AddTail(new CHatch);
    layer.hatches.AddTail(MakeHatch({{10, 2, 5, 2}, {5, 0, 0, 0}}, 3));
    CPoint2D cursor(-1, 0);
    layer.OrderHatches(cursor, 0);
    // The hatch without edges is dropped from the list, not ordered.
    ASSERT_EQ(layer.hatches.m_nCount, 2);
    // Chosen at its last point: same edge order, every edge turned; the cursor goes to the
    // hatch's old first point.
    EXPECT_EQ(Edges(*layer.hatches.GetHead()),
              (std::vector<std::vector<double>>{{5, 2, 10, 2}, {0, 0, 5, 0}}));
    EXPECT_EQ(layer.hatches.GetHead()->type, 3);
    EXPECT_EQ(Edges(*layer.hatches.GetTail()), (std::vector<std::vector<double>>{{10, 5, 0, 5}}));
    EXPECT_EQ(layer.hatches.GetTail()->type, 2);
    // From (-1, 0) the second hatch is chosen at its last point (0, 0), which sends the cursor to
    // (10, 2). From there (10, 5) is nearer than (0, 5), so the other hatch is turned too, and the
    // cursor ends at its old first point, (0, 5).
    EXPECT_EQ(cursor.x, 0.0);
    EXPECT_EQ(cursor.y, 5.0);
}

// --- The segment a hatch entry joins -----------------------------------------------------

// Every segment's distance, in the loop's order.
const CPointNode* PlainJoinSegment(const CLoop& loop, const CPoint2D& h, double limit2, double& nearest2) {
    const CPointNode* nearest = nullptr;
    // Stays at 1e300 when no segment is within the limit. The test compares this value as well, so
    // the search must report the same one along with null.
    nearest2 = 1e300;
    // The last point starts no segment. The loop needs at least one point, since the head is read
    // without a check.
    for (const CPointNode* node = loop.points->m_pNodeHead; node->pNext != nullptr; node = node->pNext) {
        const double d2 = PointSegmentDistance2(h, node->data, node->pNext->data);
        // The limit is strict: a segment exactly on it does not join. The 0.0001 lets a later
        // segment win when it is equally near or a hair farther: after 0.25, one at 0.25005 takes
        // over and becomes the new nearest. The result thus depends on the order of the segments,
        // and a faster search has to reproduce that.
        if (d2 < limit2 && d2 < nearest2 + 0.0001) {
            nearest = node;
            nearest2 = d2;
        }
    }
    return nearest;
}

// Loops of short and long segments, axis-parallel ones and ones on a coarse grid (exact ties
// and distances on the limit), entries near their points and just beyond the limit on either
// axis; and loops too far out for the box test.
TEST(JoinSegment, SearchAnswersAsEverySegmentsDistance) {
    std::mt19937 rng(8181);
    std::uniform_real_distribution<double> coord(-60.0, 60.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> grid(-40, 40);
    std::uniform_int_distribution<int> pointCount(2, 60);
    std::uniform_int_distribution<int> kind(0, 4);
    // The width 0.0 makes the limit zero, and as no squared distance is below zero, nothing may
    // join in those rounds.
    const double widths[] = {0.25, 0.4, 0.45, 0.8, 0.0};
    int joined = 0, compared = 0;
    for (int round = 0; round < 400; ++round) {
        const int k = kind(rng);
        // True in eight of the 400 rounds (7, 57, and so on up to 357); it moves the whole loop
        // 20,000 along x.
        const double far = round % 50 == 7 ? 2e4 : 0.0;
        std::vector<Pt> pts;
        const int n = pointCount(rng);
        for (int i = 0; i < n; ++i) {
            if (k == 0) {
                pts.emplace_back(grid(rng) * 0.1 + far, grid(rng) * 0.1);
            } else if (k == 1 && i > 0) {
                // Long axis-parallel runs.
                const Pt& last = pts.back();
                // Even steps keep x and odd steps keep y, so vertical and horizontal runs
                // alternate.
                pts.emplace_back(i % 2 == 0 ? last.first : coord(rng) + far, i % 2 == 0 ? coord(rng) : last.second);
            } else if (k == 2 && i > 0) {
                // Steps far below the limit.
                const Pt& last = pts.back();
                pts.emplace_back(last.first + unit(rng) * 1e-3, last.second + unit(rng) * 1e-3);
            } else {
                pts.emplace_back(coord(rng) + far, coord(rng));
            }
        }
        // Repeating the first point adds the closing segment, so the plain search, which only
        // looks at neighbouring points, covers it too.
        pts.push_back(pts.front());
        std::unique_ptr<CLoop> loop(MakeLoop(pts, true));
        const double w = widths[round % 5];
        const double limit = 1.8 * w;
        const double limit2 = limit * limit;
        // Built once for a loop and a limit, then asked forty times.
        const CJoinSegmentSearch search(*loop, limit2);
        for (int q = 0; q < 40; ++q) {
            const Pt& at = pts[static_cast<std::size_t>(q) % pts.size()];
            // The offset reaches twice the limit on each axis, so entries fall both within reach
            // of the point and beyond it.
            CPoint2D h(at.first + unit(rng) * 2.0 * limit, at.second + unit(rng) * 2.0 * limit);
            // Puts the entry one limit away from the point, where the strict comparison decides,
            // give or take rounding. The next line moves it up to 0.01 to either side of the limit
            // along y.
            if (q % 4 == 1) h = CPoint2D(at.first + limit, at.second);
            if (q % 4 == 2) h = CPoint2D(at.first, at.second - limit - 0.01 * unit(rng));
            if (q % 4 == 3 && k == 0) h = CPoint2D(grid(rng) * 0.1 + far, grid(rng) * 0.1);
            double plain2 = 0.0, got2 = 0.0;
            const CPointNode* plain = PlainJoinSegment(*loop, h, limit2, plain2);
            ASSERT_EQ(plain, search.Nearest(h, got2)) << "round " << round << " entry " << q;
            ASSERT_EQ(plain2, got2);
            ++compared;
            if (plain != nullptr) ++joined;
        }
    }
    // A failed ASSERT leaves the test early, so reaching 16,000 shows that every entry was
    // compared. The count of joins below shows that over a quarter of the answers were real
    // segments, not null on both sides.
    EXPECT_EQ(compared, 400 * 40);
    EXPECT_GT(joined, 4000);
}

}  // namespace
