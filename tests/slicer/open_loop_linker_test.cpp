/*
 * Builds small layers of open and closed point chains, runs LinkOpenLoops or CloseOpenLoops on
 * them, and checks which pieces were joined, closed, dropped or left open. Linking takes a
 * distance and leaves wider gaps open; closing takes none, and every loop left in the closing
 * tests with fixed pieces must be closed. Both change the layer in place, so results are read from
 * the layer after the call. The last test feeds equal random layers to both search methods and
 * demands identical results.
 */
#include "geometry/open_loop_linker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "geometry/layer.h"
#include "geometry/loop.h"

namespace {

// Points are stored just as given: a closed piece must repeat its first point itself, as the
// callers do. Direction is 1 for a closed piece and 2 for an open one.
CLoop* Piece(std::initializer_list<std::pair<double, double>> pts, int closed = 0) {
    auto* loop = new CLoop(0);
    for (const auto& [x, y] : pts) loop->EnsurePoints().AddTail(CPoint2D(x, y));
    loop->Closed = closed;
    loop->direction = closed ? 1 : 2;
    return loop;
}

// Both end angles are included, so n steps give n + 1 points. With to below from the arc runs
// clockwise.
CLoop* Arc(double from, double to, int n, double r = 1.0) {
    auto* loop = new CLoop(0);
    for (int i = 0; i <= n; ++i) {
        const double a = from + (to - from) * i / n;
        loop->EnsurePoints().AddTail(CPoint2D(r * std::cos(a), r * std::sin(a)));
    }
    return loop;
}

// The loop must already have a point list, since it is dereferenced unchecked. Pairs compare
// exactly, without any point tolerance.
std::vector<std::pair<double, double>> PointsOf(const CLoop& loop) {
    std::vector<std::pair<double, double>> out;
    for (const CPoint2D& p : *loop.points) out.emplace_back(p.x, p.y);
    return out;
}

// Gives the loops an index in layer order. Take it after linking, because joining can remove loops
// from the layer.
std::vector<CLoop*> Loops(CLayer& layer) {
    return std::vector<CLoop*>(layer.loops.begin(), layer.loops.end());
}

TEST(OpenLoopLinker, EndsWithinPointToleranceAreClosedInTheFirstPass) {
    CLayer layer;
    layer.AddLoop(Piece({{0, 0}, {1, 0}, {1, 1}, {5e-5, 5e-5}}));
    LinkOpenLoops(layer, 0.2);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.Closed, 1);
    // The end lies about 7e-5 from the start. The count stays at 4, so the end becomes the start
    // point exactly instead of a fifth point being added.
    ASSERT_EQ(loop.GetPointCount(), 4);
    EXPECT_EQ(loop.points->GetTail().x, 0.0);
    EXPECT_EQ(loop.points->GetTail().y, 0.0);
}

TEST(OpenLoopLinker, DegeneratePiecesAreDeleted) {
    CLayer layer;
    layer.AddLoop(Piece({{0, 0}}));
    layer.AddLoop(Piece({{3, 3}, {3, 3}}));
    // Its last point repeats the first although it is flagged open, so it must survive as a closed
    // loop; the single point and the zero-length pair above must go.
    layer.AddLoop(Piece({{7, 7}, {8, 7}, {9, 8}, {7, 7}}));
    CloseOpenLoops(layer);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    EXPECT_EQ(layer.loops.GetHead()->Closed, 1);
    ASSERT_GT(layer.loops.GetHead()->GetPointCount(), 0);
    EXPECT_EQ(layer.loops.GetHead()->points->GetHead().x, 7.0);
}

TEST(OpenLoopLinker, CloseJoinsTwoHalvesRunningAgainstEachOther) {
    CLayer layer;
    layer.AddLoop(Arc(0, std::numbers::pi, 8));
    // The lower half, also from angle 0 to pi, so it runs backwards relative to the first.
    layer.AddLoop(Arc(0, -std::numbers::pi, 8));
    // Both halves run from (1, 0) to (-1, 0), so start meets start and end meets end, while each
    // end is 2 away from any start. Linking joins only end to start and must leave them alone;
    // closing has to turn one half round. A second layer is needed because each call changes its
    // input.
    CLayer copy;
    copy.AddLoop(Arc(0, std::numbers::pi, 8));
    copy.AddLoop(Arc(0, -std::numbers::pi, 8));
    LinkOpenLoops(copy, 0.2);
    EXPECT_EQ(copy.loops.GetCount(), 2);
    for (const CLoop* loop : copy.loops) EXPECT_EQ(loop->Closed, 0);

    CloseOpenLoops(layer);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.Closed, 1);
    EXPECT_EQ(loop.tolerance, 0.005);
    EXPECT_TRUE(loop.points->GetHead().IsEqual(loop.points->GetTail()));
    // The joined ring passes through both halves.
    bool top = false, bottom = false;
    for (const CPoint2D& p : *loop.points) {
        top |= p.y > 0.9;
        bottom |= p.y < -0.9;
    }
    EXPECT_TRUE(top && bottom);
}

struct GapCase {
    const char* name;
    double gap;
    int closed;
};

class LinkLimit : public ::testing::TestWithParam<GapCase> {};

// The distance passed is 0.2, yet a gap of 0.4 is joined and 0.5 is not, so the argument is not
// itself the largest gap allowed. A gap this wide keeps the old end and appends the start: 5
// points become 6.
TEST_P(LinkLimit, GapBelowTheLimitIsJoinedEndToStart) {
    const GapCase& c = GetParam();
    CLayer layer;
    // A square broken at (0,0): the end stops c.gap short of the start.
    layer.AddLoop(Piece({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, c.gap}}));
    LinkOpenLoops(layer, 0.2);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    EXPECT_EQ(layer.loops.GetHead()->Closed, c.closed);
    EXPECT_EQ(layer.loops.GetHead()->GetPointCount(), 5 + c.closed);
}

// GoogleTest allows only letters, digits and underscores in these names, hence 0_4 for 0.4.
INSTANTIATE_TEST_SUITE_P(Gaps, LinkLimit,
                         ::testing::Values(GapCase{"joined_0_4", 0.4, 1}, GapCase{"kept_0_5", 0.5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenLoopLinker, LinkJoinsChainedPiecesInOrderAndKeepsTheRestOpen) {
    CLayer layer;
    layer.AddLoop(Piece({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1));
    layer.AddLoop(Piece({{10, 0}, {12, 0}}));                 // 0: its end leads to 1's start
    layer.AddLoop(Piece({{12.1, 0}, {12, 2}, {10.1, 0.1}}));  // 1: its end leads back to 0's start
    layer.AddLoop(Piece({{30, 0}, {31, 0}}));                 // 2: far away
    LinkOpenLoops(layer, 0.2);
    const std::vector<CLoop*> loops = Loops(layer);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0]->Closed, 1);
    EXPECT_EQ(loops[1]->Closed, 1);
    // The gaps are 0.1 from piece 0 to 1 and about 0.14 back again. 2 + 3 points plus the repeated
    // start make 6.
    EXPECT_EQ(loops[1]->GetPointCount(), 6);
    EXPECT_EQ(loops[1]->points->GetHead().x, 10.0);
    EXPECT_EQ(loops[1]->points->GetTail().x, 10.0);
    EXPECT_EQ(loops[2]->Closed, 0);
    EXPECT_EQ(loops[2]->points->GetHead().x, 30.0);
}

TEST(OpenLoopLinker, SinglePieceWithLargeGapIsClosedOnItsOwn) {
    CLayer layer;
    // The gap is about 141, the diagonal of the square; closing has no limit for a piece's own
    // ends and appends the start as a fourth point.
    layer.AddLoop(Piece({{0, 0}, {100, 0}, {100, 100}}));
    CloseOpenLoops(layer);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.Closed, 1);
    ASSERT_EQ(loop.GetPointCount(), 4);
    EXPECT_EQ(loop.points->GetTail().x, 0.0);
    EXPECT_EQ(loop.points->GetTail().y, 0.0);
}

// No pair of ends is closer than 1e10: no gap lies below 1e20. The pieces are still closed,
// each on its own, and nothing else is touched.
TEST(OpenLoopLinker, CloseEndsCleanlyWhenNoGapIsBelowTheLimit) {
    for (LinkSearch search : {LinkSearch::kIndexed, LinkSearch::kTable}) {
        CLayer layer;
        layer.AddLoop(Piece({{0, 0}, {1e11, 0}, {1e11, 1e11}}));
        layer.AddLoop(Piece({{3e11, 5e11}, {-4e11, 9e11}, {-4e11, 5e11}}));
        layer.AddLoop(Piece({{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 1));
        CloseOpenLoops(layer, search);
        ASSERT_EQ(layer.loops.GetCount(), 3);
        for (const CLoop* loop : layer.loops) EXPECT_EQ(loop->Closed, 1);
        const std::vector<CLoop*> loops = Loops(layer);
        // The triangle was added last but now comes first, so index 1 is the first open piece: its
        // 3 points plus the repeated start.
        ASSERT_EQ(loops[1]->GetPointCount(), 4);
        EXPECT_EQ(loops[1]->points->GetTail().x, 0.0);
        EXPECT_EQ(loops[2]->points->GetHead().x, 3e11);
    }
}

// Ties go to the lower loop number, then the lower partner, then the lower end kind.
TEST(OpenLoopLinker, EqualGapsFollowTheLoopOrder) {
    CLayer layer;
    layer.AddLoop(Piece({{0, 0}, {5, 0}}));
    layer.AddLoop(Piece({{5, 1}, {9, 9}}));    // start 1 from loop 0's end
    layer.AddLoop(Piece({{5, -1}, {8, -8}}));  // start also 1 from loop 0's end
    // Loop 0 ends at (5, 0), exactly 1 from both other starts. Taking loop 1 moves its end to (9,
    // 9), out of reach of loop 2, so the choice shows in the tail.
    LinkOpenLoops(layer, 2.0);
    const std::vector<CLoop*> loops = Loops(layer);
    ASSERT_EQ(loops.size(), 2u);
    // Loop 0 took loop 1 first; loop 2 stays open.
    EXPECT_EQ(loops[0]->GetPointCount(), 4);
    EXPECT_EQ(loops[0]->points->GetTail().x, 9.0);
}

// Equal generator states give equal pieces: the draws happen in a fixed order, and snapping rounds
// only after drawing. Each piece has 2 to 5 points, and a snapped one may have coinciding ends.
std::vector<CLoop*> RandomPieces(std::mt19937& rng, int n, double spread, bool snap) {
    std::uniform_real_distribution<double> coord(0.0, spread);
    std::vector<CLoop*> out;
    for (int i = 0; i < n; ++i) {
        auto* loop = new CLoop(0);
        const int count = 2 + static_cast<int>(rng() % 4);
        for (int k = 0; k < count; ++k) {
            double x = coord(rng), y = coord(rng);
            // Snapped coordinates give many exactly equal gaps, so the tie order matters.
            if (snap) x = std::round(x), y = std::round(y);
            loop->EnsurePoints().AddTail(CPoint2D(x, y));
        }
        out.push_back(loop);
    }
    return out;
}

// With close set the case runs CloseOpenLoops, otherwise LinkOpenLoops with distance 2.
struct RandomCase {
    const char* name;
    int pieces;
    double spread;
    bool snap;
    bool close;
};

class IndexAgainstTable : public ::testing::TestWithParam<RandomCase> {};

TEST_P(IndexAgainstTable, SameLayerEitherWay) {
    const RandomCase& c = GetParam();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Two generators with the same seed build separate but equal loops, as each layer is
        // changed by its own run.
        std::mt19937 a(seed), b(seed);
        CLayer table, indexed;
        for (CLoop* loop : RandomPieces(a, c.pieces, c.spread, c.snap)) table.AddLoop(loop);
        for (CLoop* loop : RandomPieces(b, c.pieces, c.spread, c.snap)) indexed.AddLoop(loop);
        if (c.close) {
            CloseOpenLoops(table, LinkSearch::kTable);
            CloseOpenLoops(indexed, LinkSearch::kIndexed);
        } else {
            LinkOpenLoops(table, 2.0, LinkSearch::kTable);
            LinkOpenLoops(indexed, 2.0, LinkSearch::kIndexed);
        }
        const std::vector<CLoop*> x = Loops(table), y = Loops(indexed);
        // Must stop the test on a mismatch, because the loop below indexes y by the size of x.
        ASSERT_EQ(x.size(), y.size()) << "seed " << seed;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i]->Closed, y[i]->Closed) << "seed " << seed;
            EXPECT_EQ(PointsOf(*x[i]), PointsOf(*y[i])) << "seed " << seed << " loop " << i;
        }
    }
}

// The snapped cases are crowded on purpose: spread 6 leaves 7 x 7 = 49 grid points for the 120
// ends of 60 pieces, so some ends must coincide and ties are certain.
INSTANTIATE_TEST_SUITE_P(Pieces, IndexAgainstTable,
                         ::testing::Values(RandomCase{"close_scattered", 60, 100.0, false, true},
                                           RandomCase{"close_snapped", 60, 6.0, true, true},
                                           RandomCase{"link_scattered", 80, 30.0, false, false},
                                           RandomCase{"link_snapped", 80, 5.0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
