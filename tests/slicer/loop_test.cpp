/*
 * Checks CLoop, CHatch and the reductions on plain point arrays against hand-written tables and
 * generated shapes. Fixture helpers build loops and hatches as raw pointers, which a unique_ptr
 * takes over, and turn results back into coordinate lists for comparison. Hand-written cases
 * compare within a tolerance; generated shapes are reduced in two ways and must agree exactly. The
 * reductions change their input in place, so each side of such a comparison starts from its own
 * copy of the points. A closed loop stores its first point again at the end, which is why a square
 * is expected as five points.
 */
#include "geometry/loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/hatch.h"
#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

// Takes ownership of the raw pointer that a factory or ExtractPiece hands out. A null pointer
// gives an empty unique_ptr, so a test can still compare the result with nullptr.
std::unique_ptr<CLoop> Own(CLoop* loop) {
    return std::unique_ptr<CLoop>(loop);
}

// The fatal size check leaves this helper before the loop could index past the shorter list. It
// returns from the helper only: the calling test records the failure and goes on with its next
// statement.
void ExpectPoints(const CLoop& loop, const std::vector<Pt>& expected, double tol = 1e-9) {
    const std::vector<Pt> got = Points(loop);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, expected[i].first, tol) << "point " << i;
        EXPECT_NEAR(got[i].second, expected[i].second, tol) << "point " << i;
    }
}

TEST(Loop, EmptyLoopMeasuresNothing) {
    CLoop loop(0);
    EXPECT_EQ(loop.GetLength(), 0.0);
    EXPECT_EQ(loop.GetSignedArea2(), 0.0);
    const CBoundBox2D box = loop.CalcBoundBox();
    // A box of no points holds the constant as its minimum and the negated constant as its
    // maximum, rather than zeros that would read as a box at the origin.
    EXPECT_EQ(box.m_ptMin.x, kEmptyBoxValue);
    EXPECT_EQ(box.m_ptMax.y, -kEmptyBoxValue);
    // An open loop contains nothing anyway, so the loop has to be closed for the zero below to say
    // something about missing points.
    loop.Closed = 1;
    EXPECT_EQ(loop.Contains(CPoint2D(0, 0)), 0);
    // Defaults of a new loop.
    EXPECT_EQ(loop.type, 1);
    EXPECT_EQ(loop.direction, 2);
    EXPECT_EQ(loop.tolerance, 0.01);
    EXPECT_EQ(loop.exportTag, -1);
    EXPECT_EQ(loop.exportValue3, -1.0);
}

struct ContainsCase {
    const char* name;
    double x, y;
    int square;   // in the square (0,0)-(10,10)
    int lShape;   // in the L (0,0),(10,0),(10,4),(4,4),(4,10),(0,10)
    int diamond;  // in the diamond (5,0),(10,5),(5,10),(0,5)
};

class LoopContains : public ::testing::TestWithParam<ContainsCase> {};

// Points on the bounding box count as outside, so (0,5) on the left side of the square gives 0.
// Inside the box the crossings decide: (7,7) lies in the box of the L but in its notch, and gives
// 0 there while the square gives 1.
TEST_P(LoopContains, EvenOddWithStrictBox) {
    const ContainsCase& c = GetParam();
    auto square = Own(Square(0, 0, 10, 10));
    auto lShape = Own(MakeLoop({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, true));
    auto diamond = Own(MakeLoop({{5, 0}, {10, 5}, {5, 10}, {0, 5}}, true));
    const CPoint2D p(c.x, c.y);
    EXPECT_EQ(square->Contains(p), c.square);
    EXPECT_EQ(lShape->Contains(p), c.lShape);
    EXPECT_EQ(diamond->Contains(p), c.diamond);
    // Orientation does not matter.
    square->Reverse();
    EXPECT_EQ(square->Contains(p), c.square);
}

// The two cases at vertex height have y = 5, level with the diamond's corners (0,5) and (10,5). A
// horizontal ray from them runs through a corner where two sides meet, and counting both or
// neither would turn the expected 1 into 0.
INSTANTIATE_TEST_SUITE_P(Cases, LoopContains,
                         ::testing::Values(ContainsCase{"centre", 5, 5, 1, 0, 1},
                                           ContainsCase{"on left side", 0, 5, 0, 0, 0},
                                           ContainsCase{"on top side", 5, 10, 0, 0, 0},
                                           ContainsCase{"outside", 11, 5, 0, 0, 0},
                                           ContainsCase{"near corner", 9.99, 0.01, 1, 1, 0},
                                           ContainsCase{"notch of the L", 7, 7, 1, 0, 1},
                                           ContainsCase{"upper arm of the L", 2, 6, 1, 1, 1},
                                           ContainsCase{"at vertex height", 2, 5, 1, 1, 1},
                                           ContainsCase{"at vertex height right", 8, 5, 1, 0, 1}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so spaces in the readable name become underscores.
                             // Two names that differ only in punctuation would collide. The cast
                             // to unsigned char is needed because isalnum is undefined for
                             // negative char values.
                             std::string s = info.param.name;
                             for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return s;
                         });

TEST(Loop, OpenLoopContainsNothing) {
    auto loop = Own(Square(0, 0, 10, 10));
    // The same point gives 1 in the table above while the square is closed, so the flag alone
    // makes the difference.
    loop->Closed = 0;
    EXPECT_EQ(loop->Contains(CPoint2D(5, 5)), 0);
}

TEST(Loop, LengthAndSignedArea) {
    auto ccw = Own(Square(0, 0, 10, 10));
    auto cw = Own(Square(0, 0, 10, 10, true));
    auto open = Own(MakeLoop({{0, 0}, {3, 4}}, false));
    EXPECT_DOUBLE_EQ(ccw->GetLength(), 40.0);
    // The method returns twice the area with the sign of the winding: 10 x 10 gives 200
    // counterclockwise and -200 clockwise. An open path encloses nothing and gives 0.
    EXPECT_DOUBLE_EQ(ccw->GetSignedArea2(), 200.0);
    EXPECT_DOUBLE_EQ(cw->GetSignedArea2(), -200.0);
    EXPECT_EQ(ccw->IsCounterClockwise(), 1);
    EXPECT_EQ(cw->IsCounterClockwise(), 0);
    EXPECT_DOUBLE_EQ(open->GetLength(), 5.0);
    EXPECT_EQ(open->GetSignedArea2(), 0.0);
}

TEST(Loop, ReverseFlipsDirectionAndOrientation) {
    auto loop = Own(Square(0, 0, 10, 10));
    // Directions 1 and 0 swap on each reversal, whereas 2 stays as it is, as the open path below
    // shows. Level and flags are not touched.
    loop->direction = 1;
    loop->level = 2;
    loop->flags = 8;
    loop->Reverse();
    EXPECT_EQ(loop->direction, 0);
    EXPECT_EQ(loop->IsCounterClockwise(), 0);
    // The square still starts at (0,0) after the reversal because its stored duplicate at the tail
    // becomes the new head.
    ExpectPoints(*loop, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
    EXPECT_EQ(loop->level, 2);
    EXPECT_EQ(loop->flags, 8);
    loop->Reverse();
    EXPECT_EQ(loop->direction, 1);
    EXPECT_EQ(loop->IsCounterClockwise(), 1);

    auto open = Own(MakeLoop({{0, 0}, {1, 0}, {2, 1}}, false));
    open->Reverse();
    EXPECT_EQ(open->direction, 2);
    ExpectPoints(*open, {{2, 1}, {1, 0}, {0, 0}});

    // Without a point list Reverse does nothing at all: the direction keeps its 1 instead of
    // becoming 0, and no list is created.
    CLoop noList(0);
    noList.direction = 1;
    noList.Reverse();
    EXPECT_EQ(noList.direction, 1);
    EXPECT_EQ(noList.points, nullptr);
}

struct ReduceCase {
    const char* name;
    // Both expected lists start from these points; the second is not a further reduction of the
    // first.
    std::vector<Pt> points;  // as stored (closed loops include the duplicate)
    bool closed;
    double tolerance;
    std::vector<Pt> redundant;  // after RemoveRedundantPoints
    double mergeAngle;
    std::vector<Pt> merged;  // after MergeCollinear(mergeAngle) on the original
};

// Fixture for the table cases, which run as the suite Cases/LoopReduce. The plain TESTs named
// LoopReduce form a separate suite and do not use this class.
class LoopReduce : public ::testing::TestWithParam<ReduceCase> {};

// Stores the points exactly as given and adds no closing duplicate, so a case decides for itself
// where the seam lies and whether the duplicate is present. For an empty list EnsurePoints is not
// called, so this function requests no point list.
CLoop* Stored(const std::vector<Pt>& pts, bool closed) {
    auto* loop = new CLoop(0);
    loop->Closed = closed ? 1 : 0;
    for (const Pt& p : pts) loop->EnsurePoints().AddTail(CPoint2D(p.first, p.second));
    return loop;
}

TEST_P(LoopReduce, RedundantAndCollinear) {
    const ReduceCase& c = GetParam();
    auto a = Own(Stored(c.points, c.closed));
    // RemoveRedundantPoints reads its distance from this field, while MergeCollinear takes its
    // angle in degrees as an argument.
    a->tolerance = c.tolerance;
    a->RemoveRedundantPoints();
    ExpectPoints(*a, c.redundant, 1e-9);
    auto b = Own(Stored(c.points, c.closed));
    b->MergeCollinear(c.mergeAngle);
    ExpectPoints(*b, c.merged, 1e-9);
}

// The bounds on directions only skip tests they have decided; every loop must come out
// point for point as with the test of every point. Grid staircases put many points exactly
// at the tolerance, as the traced contours do.
std::vector<std::vector<Pt>> ReductionShapes() {
    // The fixed seed gives the same shapes on each call within one build, so a shape number in a
    // failure message can be looked up again. The standard does not fix the algorithm of
    // uniform_real_distribution, so another standard library may produce other shapes.
    std::mt19937 rng(22);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<Pt>> shapes;
    for (int k = 0; k < 40; ++k) {
        std::vector<Pt> circle, stairs, walk;
        const double r = 0.5 + 60 * unit(rng), noise = 0.01 * unit(rng);
        const int n = 20 + static_cast<int>(2000 * unit(rng));
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.141592653589793 * i / n;
            circle.emplace_back(r * std::cos(a) + noise * (unit(rng) - 0.5),
                                r * std::sin(a) + noise * (unit(rng) - 0.5));
        }
        // Steps of 0.1 and 0.02 match two of the tolerances used by the tests. Rounding puts y on
        // the same grid as x: with slope 0.4 and step 0.1, i = 1 gives round(0.4) = 0 and y = 0,
        // while i = 2 gives round(0.8) = 1 and y = 0.1.
        const double slope = 4 * unit(rng) - 2, step = k % 2 == 0 ? 0.1 : 0.02;
        for (int i = 0; i < n; ++i) stairs.emplace_back(i * step, std::round(slope * i) * step);
        double x = 0, y = 0, heading = unit(rng) * 6.28;
        for (int i = 0; i < n; ++i) {
            heading += (unit(rng) - 0.5) * 0.3;
            // About one step in twenty is only 1e-4 long, which mixes nearly coincident points
            // into segments of 0.05 to 1.05.
            const double len = unit(rng) < 0.05 ? 1e-4 : 0.05 + unit(rng);
            x += len * std::cos(heading), y += len * std::sin(heading);
            walk.emplace_back(x, y);
        }
        // Closes the circle with its stored duplicate; stairs and walk stay open. The three are
        // pushed in this order on each pass, so index modulo 3 tells the kind of shape, and
        // callers rely on that.
        circle.push_back(circle.front());
        shapes.push_back(circle);
        shapes.push_back(stairs);
        shapes.push_back(walk);
    }
    return shapes;
}

TEST(LoopReduce, DirectionBoundsGiveThePlainResult) {
    const std::vector<std::vector<Pt>> shapes = ReductionShapes();
    int reduced = 0;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        for (const double tol : {0.005, 0.02, 0.1, 1.0}) {
            // Index 0, 3, 6 and so on are the circles, the shapes that end with their first point.
            const bool closed = k % 3 == 0;
            auto fast = Own(Stored(shapes[k], closed)), plain = Own(Stored(shapes[k], closed));
            fast->tolerance = plain->tolerance = tol;
            fast->RemoveRedundantPoints(CLoop::ReduceTest::kFast);
            plain->RemoveRedundantPoints(CLoop::ReduceTest::kPlain);
            const std::vector<Pt> a = Points(*fast), b = Points(*plain);
            // Compares the coordinates exactly, without a tolerance. A reduction keeps or drops
            // stored points, so a single different decision shows up as a different list.
            ASSERT_EQ(a, b) << "shape " << k << " tolerance " << tol;
            reduced += a.size() < shapes[k].size() ? 1 : 0;
        }
        for (const double angle : {0.1, 2.0, 10.0, 45.0}) {
            auto fast = Own(Stored(shapes[k], false)), plain = Own(Stored(shapes[k], false));
            fast->MergeCollinear(angle, CLoop::ReduceTest::kFast);
            plain->MergeCollinear(angle, CLoop::ReduceTest::kPlain);
            ASSERT_EQ(Points(*fast), Points(*plain)) << "shape " << k << " angle " << angle;
            reduced += fast->GetPointCount() < static_cast<int>(shapes[k].size()) ? 1 : 0;
        }
    }
    // Two reductions that both did nothing would also agree. There are 120 shapes with four
    // tolerances and four angles each, 960 comparisons, and more than 120 of them must have lost
    // points.
    EXPECT_GT(reduced, static_cast<int>(shapes.size()));
}

// Reads only the first n entries: the array reductions pack the kept points at the front and
// return their number, while the vector keeps its old size and leftovers behind n.
std::vector<Pt> RunPoints(const std::vector<CPoint2D>& run, int n) {
    std::vector<Pt> out;
    for (int k = 0; k < n; ++k) out.emplace_back(run[k].x, run[k].y);
    return out;
}

// Makes a new array for each call, since a reduction overwrites the one it is given.
std::vector<CPoint2D> PointRun(const std::vector<Pt>& pts) {
    std::vector<CPoint2D> run;
    for (const Pt& p : pts) run.emplace_back(p.first, p.second);
    return run;
}

// The reductions on an array keep what the loop's own keep, point for point, in both test
// modes, alone and one after the other as the offsetter's trace runs them.
TEST(LoopReduce, ArrayRunsKeepWhatTheLoopKeeps) {
    const std::vector<std::vector<Pt>> shapes = ReductionShapes();
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        for (const CLoop::ReduceTest test : {CLoop::ReduceTest::kFast, CLoop::ReduceTest::kPlain}) {
            for (const double tol : {0.005, 0.02, 0.1, 1.0}) {
                // Each shape runs both ways, so the closed reduction also meets stairs and walks
                // whose last point does not repeat the first.
                for (const bool closed : {false, true}) {
                    auto loop = Own(Stored(shapes[k], closed));
                    loop->tolerance = tol;
                    loop->RemoveRedundantPoints(test);
                    std::vector<CPoint2D> run = PointRun(shapes[k]);
                    const int n = RemoveRedundantRun(run.data(), static_cast<int>(run.size()), tol, closed, test);
                    ASSERT_EQ(RunPoints(run, n), Points(*loop)) << "shape " << k << " tolerance " << tol;
                }
            }
            for (const double angle : {0.1, 2.0, 10.0, 45.0}) {
                auto loop = Own(Stored(shapes[k], false));
                loop->MergeCollinear(angle, test);
                std::vector<CPoint2D> run = PointRun(shapes[k]);
                const int n = MergeCollinearRun(run.data(), static_cast<int>(run.size()), angle, test);
                ASSERT_EQ(RunPoints(run, n), Points(*loop)) << "shape " << k << " angle " << angle;
                // The same points the other way round, merged without turning them first.
                std::vector<Pt> back(shapes[k].rbegin(), shapes[k].rend());
                auto backLoop = Own(Stored(back, false));
                backLoop->MergeCollinear(angle, test);
                // The array holds the points in forward order while the loop above stores them
                // already reversed. The function must therefore hand back its result in reversed
                // order too.
                std::vector<CPoint2D> backRun = PointRun(shapes[k]);
                const int m = MergeCollinearRunReversed(backRun.data(), static_cast<int>(backRun.size()), angle, test);
                ASSERT_EQ(RunPoints(backRun, m), Points(*backLoop)) << "shape " << k << " angle " << angle << " reversed";
            }
            auto loop = Own(Stored(shapes[k], true));
            loop->tolerance = 0.1;
            loop->MergeCollinear(0.1, test);
            loop->RemoveRedundantPoints(test);
            std::vector<CPoint2D> run = PointRun(shapes[k]);
            // The merge comes first, and its count becomes the length for the second call. Passing
            // run.size() there would bring back the leftovers behind the merged points. The merge
            // takes no closed flag; only the second step needs it.
            int n = MergeCollinearRun(run.data(), static_cast<int>(run.size()), 0.1, test);
            n = RemoveRedundantRun(run.data(), n, 0.1, true, test);
            ASSERT_EQ(RunPoints(run, n), Points(*loop)) << "shape " << k << " both";
        }
    }
    // Runs too short to reduce and closed runs reduced to nothing.
    for (const std::vector<Pt>& pts : std::vector<std::vector<Pt>>{
             {}, {{0, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}, {0, 0}}}) {
        for (const bool closed : {false, true}) {
            auto loop = Own(Stored(pts, closed));
            loop->RemoveRedundantPoints();
            // For the empty list data() may be null and the count is 0, so the function has to
            // return without reading a point.
            std::vector<CPoint2D> run = PointRun(pts);
            const int n = RemoveRedundantRun(run.data(), static_cast<int>(run.size()), loop->tolerance, closed);
            EXPECT_EQ(RunPoints(run, n), Points(*loop)) << pts.size() << " points";
        }
        // Runs too short to merge are still turned round.
        auto backLoop = Own(Stored(std::vector<Pt>(pts.rbegin(), pts.rend()), false));
        // The loop gets the points reversed beforehand, so even for one or two points the array
        // function must return them turned round rather than leave early with the input order.
        backLoop->MergeCollinear(0.1);
        std::vector<CPoint2D> run = PointRun(pts);
        const int n = MergeCollinearRunReversed(run.data(), static_cast<int>(run.size()), 0.1);
        EXPECT_EQ(RunPoints(run, n), Points(*backLoop)) << pts.size() << " points reversed";
    }
}

// Traced walls: a point on every scan line, long straight runs whose segments the merge
// passes several at a time, with bends just within and just beyond the angle at every place
// of such a block, repeated points and steps back. The array merges keep what the loop's does.
TEST(LoopReduce, LongTracedRunsMergeAsTheLoopMerges) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double step = 0.01;
    int kept = 0, total = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Pt> wall;
        double x = 10 * unit(rng), heading = 1.0 + unit(rng);
        // Gives 3 to 302 points, so walls shorter and longer than the blocks the merge handles are
        // both covered.
        const int n = 3 + static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i) {
            // Values 0 to 6 each trigger one irregularity and the other 33 of 40 continue
            // straight, which leaves long runs between the bends.
            const int kind = static_cast<int>(rng() % 40);
            // These three change the heading for the rest of the wall. Against the merge angle of
            // 0.1 degrees the first turn is just inside and the second just outside, by 0.0001
            // degrees each; 0.5 radians is about 29 degrees, beyond both angles tested.
            if (kind == 0) heading += 0.0999 * 3.141592653589793 / 180.0;
            if (kind == 1) heading -= 0.1001 * 3.141592653589793 / 180.0;
            if (kind == 2) heading += 0.5;
            // The check for an empty wall guards back(). The repeated point uses up scan line i,
            // so the next point lies two steps higher.
            if (kind == 3 && !wall.empty()) {
                wall.push_back(wall.back());
                continue;
            }
            // Steps back by one step on the same height. The running x is not changed, so the wall
            // continues from where it was before this point.
            if (kind == 4 && !wall.empty()) {
                wall.emplace_back(wall.back().first - step, wall.back().second);
                continue;
            }
            // One segment turned from the run by the limit give or take what the turn bound
            // leaves to the angles: the bound's margin decides it.
            double turn = 0.0;
            if (kind == 5 || kind == 6) {
                const double limit = (kind == 5 ? 0.1 : 1.0) * 3.141592653589793 / 180.0;
                // The turn lies within 2e-6 radians of the limit on either side, where 0.1 degrees
                // is about 0.001745 radians. It applies to this segment alone, because heading
                // itself is not changed.
                turn = (rng() % 2 == 0 ? 1 : -1) * (limit + (unit(rng) - 0.5) * 4e-6);
            }
            // Height rises by one step per scan line, so x moves by step divided by the tangent.
            // At heading 1.0 that is 0.01 / 1.557, about 0.0064; near a right angle x hardly
            // moves.
            x += step / std::tan(heading + turn);
            wall.emplace_back(x, 2.0 + step * i);
        }
        for (const double angle : {0.1, 1.0}) {
            auto loop = Own(Stored(wall, false));
            loop->MergeCollinear(angle);
            std::vector<CPoint2D> run = PointRun(wall);
            const int m = MergeCollinearRun(run.data(), static_cast<int>(run.size()), angle);
            ASSERT_EQ(RunPoints(run, m), Points(*loop)) << "round " << round << " angle " << angle;
            auto backLoop = Own(Stored(std::vector<Pt>(wall.rbegin(), wall.rend()), false));
            backLoop->MergeCollinear(angle);
            std::vector<CPoint2D> backRun = PointRun(wall);
            const int b = MergeCollinearRunReversed(backRun.data(), static_cast<int>(backRun.size()), angle);
            ASSERT_EQ(RunPoints(backRun, b), Points(*backLoop)) << "round " << round << " angle " << angle;
            // Counts the forward run only, so kept and total refer to the same walls and angles.
            kept += m;
            total += static_cast<int>(wall.size());
        }
    }
    // Long runs indeed merged, and not to nothing.
    EXPECT_LT(kept, total / 4);
    EXPECT_GT(kept, total / 100);
}

// The second run turns by 8 degrees; its middle point lies about 0.7 from the chord.
const double kBend8 = 10.0 * std::tan(8.0 * 3.141592653589793 / 180.0);

// The 8 degree cases separate the two criteria. The middle point is about 0.7 off the chord, so it
// stays at tolerance 0.01 and goes at 1.0, while the merge drops it at 10 degrees and keeps it at
// 5. In the seam case the redundant start (5,0) goes and the loop restarts at (10,0); the merge
// keeps both ends. A gap of 0.00001 counts as a repeat for the first method only, whereas the
// exact duplicate (5,5) goes in both.
INSTANTIATE_TEST_SUITE_P(Cases, LoopReduce,
                         ::testing::Values(ReduceCase{"seam in the middle of a side",
                                                      {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}},
                                                      true,
                                                      0.01,
                                                      {{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}},
                                                      5.0,
                                                      {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 0}}},
                                           ReduceCase{"collinear triangle shrinks to nothing",
                                                      {{0, 0}, {5, 0}, {10, 0}, {0, 0}},
                                                      true,
                                                      0.01,
                                                      {},
                                                      5.0,
                                                      {{0, 0}, {10, 0}, {0, 0}}},
                                           ReduceCase{"8 degree bend far from the chord stays",
                                                      {{0, 0}, {10, 0}, {20, kBend8}},
                                                      false,
                                                      0.01,
                                                      {{0, 0}, {10, 0}, {20, kBend8}},
                                                      10.0,
                                                      {{0, 0}, {20, kBend8}}},
                                           ReduceCase{"8 degree bend within the tolerance goes",
                                                      {{0, 0}, {10, 0}, {20, kBend8}},
                                                      false,
                                                      1.0,
                                                      {{0, 0}, {20, kBend8}},
                                                      5.0,
                                                      {{0, 0}, {10, 0}, {20, kBend8}}},
                                           ReduceCase{"repeated points are dropped",
                                                      {{0, 0}, {0, 0.00001}, {5, 5}, {5, 5}, {9, 1}},
                                                      false,
                                                      0.01,
                                                      {{0, 0}, {5, 5}, {9, 1}},
                                                      1.0,
                                                      {{0, 0}, {0, 0.00001}, {5, 5}, {9, 1}}}),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return s;
                         });

TEST(Loop, SimplifyKeepsPointsWhereTheChordLeavesTheTolerance) {
    auto loop = Own(MakeLoop({{0, 0}, {1, 0.005}, {2, 0}, {3, 1}}, false));
    // The limit comes from the argument. The point (1, 0.005) is within 0.01 of the chord to (2,0)
    // and goes; (2,0) is about 0.63 from the chord between the ends and stays.
    loop->Simplify(0.01);
    ExpectPoints(*loop, {{0, 0}, {2, 0}, {3, 1}});
    auto flat = Own(MakeLoop({{0, 0}, {1, 0.001}, {2, -0.001}, {3, 0}}, false));
    flat->Simplify(0.02);
    ExpectPoints(*flat, {{0, 0}, {3, 0}});
}

TEST(Loop, StartAtPointAndNearestReseatClosedLoops) {
    auto loop = Own(Square(0, 0, 10, 10));
    // The new start must coincide with a stored corner. The closing duplicate moves along with the
    // seam, so (10,10) now stands at both ends and (0,0) appears once. A point that is no corner,
    // such as (3,3), returns 0 and leaves the order alone.
    EXPECT_EQ(loop->StartAtPoint(CPoint2D(10, 10)), 1);
    ExpectPoints(*loop, {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(loop->StartAtPoint(CPoint2D(3, 3)), 0);
    ExpectPoints(*loop, {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}});

    // The corner (0,0) is about 1.1 away and the next nearest, (0,10), about 9.6, so the loop
    // returns to its first order.
    loop->StartAtNearest(CPoint2D(-1, 0.5));
    ExpectPoints(*loop, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});

    auto open = Own(MakeLoop({{0, 0}, {1, 0}, {2, 0}}, false));
    // The point is a vertex, yet an open path has no free choice of start and is left unchanged.
    EXPECT_EQ(open->StartAtPoint(CPoint2D(1, 0)), 0);
    ExpectPoints(*open, {{0, 0}, {1, 0}, {2, 0}});
}

TEST(Loop, StartAtNodeWithAForeignNodeKeepsTheOrder) {
    auto loop = Own(Square(0, 0, 10, 10));
    auto other = Own(Square(0, 0, 10, 10));
    // The foreign node has the same coordinates as the second node of this loop, so the refusal
    // shows that the search goes by node and not by position.
    EXPECT_EQ(loop->StartAtNode(other->points->m_pNodeHead->pNext), 0);
    ExpectPoints(*loop, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(loop->StartAtNode(loop->points->m_pNodeHead->pNext->pNext), 1);
    ExpectPoints(*loop, {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}});
}

struct ExtractCase {
    const char* name;
    std::vector<Pt> path;
    int fromHead;
    // Length to cut off and the least length that must remain; the remainder wins when the path is
    // too short for both.
    double cut, keep;
    std::vector<Pt> remaining;
    std::vector<Pt> piece;
};

class LoopExtract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(LoopExtract, TrimsOneEnd) {
    const ExtractCase& c = GetParam();
    auto loop = Own(MakeLoop(c.path, false));
    // The second argument asks for the piece to be returned. It comes back as an open path in the
    // order of the original, also when it is cut from the tail.
    auto piece = Own(loop->ExtractPiece(c.fromHead, 1, c.cut, c.keep));
    ASSERT_NE(piece, nullptr);
    ExpectPoints(*loop, c.remaining, 1e-9);
    ExpectPoints(*piece, c.piece, 1e-9);
    EXPECT_EQ(piece->direction, 2);
    EXPECT_EQ(piece->Closed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopExtract,
    ::testing::Values(
        ExtractCase{"head cut interpolates",
                    {{0, 0}, {4, 0}, {10, 0}},
                    1,
                    3,
                    2,
                    {{3, 0}, {4, 0}, {10, 0}},
                    {{0, 0}, {3, 0}}},
        ExtractCase{"tail cut interpolates",
                    {{0, 0}, {4, 0}, {10, 0}},
                    0,
                    3,
                    2,
                    {{0, 0}, {4, 0}, {7, 0}},
                    {{7, 0}, {10, 0}}},
        ExtractCase{"vertex within 0.01 of the cut is kept",
                    {{0, 0}, {3.005, 0}, {10, 0}},
                    1,
                    3,
                    2,
                    {{3.005, 0}, {10, 0}},
                    {{0, 0}, {3.005, 0}}},
        ExtractCase{"several vertices inside the cut",
                    {{0, 0}, {1, 0}, {2, 0}, {10, 0}},
                    1,
                    3,
                    2,
                    {{3, 0}, {10, 0}},
                    {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        ExtractCase{"keep limits the cut", {{0, 0}, {10, 0}}, 1, 9, 2, {{8, 0}, {10, 0}}, {{0, 0}, {8, 0}}},
        ExtractCase{"too short to cut", {{0, 0}, {2.005, 0}}, 1, 3, 2, {{0, 0}, {2.005, 0}}, {}},
        ExtractCase{"round a corner from the tail",
                    {{0, 0}, {0, 5}, {5, 5}},
                    0,
                    7,
                    1,
                    {{0, 0}, {0, 3}},
                    {{0, 3}, {0, 5}, {5, 5}}}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    });

TEST(Loop, ExtractPieceWithoutWantingThePieceReturnsNull) {
    auto loop = Own(MakeLoop({{0, 0}, {10, 0}}, false));
    // The path is shortened all the same, from 10 to 7; only the cut-off part is not returned.
    EXPECT_EQ(loop->ExtractPiece(0, 0, 3, 1), nullptr);
    ExpectPoints(*loop, {{0, 0}, {7, 0}});
    CLoop single(0);
    single.EnsurePoints().AddTail(CPoint2D(1, 1));
    // Asking for the piece gives an object even when nothing can be cut, so null means it was not
    // requested.
    auto piece = Own(single.ExtractPiece(1, 1, 3, 1));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetPointCount(), 0);
}

TEST(Loop, PrependAndAppendSkipTheJunctionAndMarkTakenPoints) {
    auto own = Own(MakeLoop({{5, 0}, {10, 0}}, false));
    auto before = Own(MakeLoop({{0, 0}, {5, 0}}, false));
    // The points are copied, not moved, since the other loop still has its own afterwards. Its
    // tail (5,0) equals the head here and is left out, otherwise the joint would be stored twice.
    own->PrependPointsOf(*before, 2);
    ExpectPoints(*own, {{0, 0}, {5, 0}, {10, 0}});
    EXPECT_EQ(own->points->GetHead().m_nAttr2, 2);
    EXPECT_EQ(before->points->GetHead().m_nAttr2, 2);  // marked in the other loop too
    EXPECT_EQ(before->points->GetTail().m_nAttr2, 0);  // skipped junction stays unmarked

    auto after = Own(MakeLoop({{10, 0}, {12, 3}, {14, 0}}, false));
    own->AppendPointsOf(*after, 4);
    ExpectPoints(*own, {{0, 0}, {5, 0}, {10, 0}, {12, 3}, {14, 0}});
    EXPECT_EQ(own->points->GetTail().m_nAttr2, 4);
    EXPECT_EQ(after->points->GetHead().m_nAttr2, 0);
}

TEST(Loop, FromHatchJoinsSharedEndsAndMarksSegmentEnds) {
    std::unique_ptr<CHatch> joined(MakeHatch({{0, 0, 10, 0}, {10, 0, 10, 1}}, 7));
    joined->GetHead().m_ptStart.m_nAttr2 = 5;
    // Type comes from the hatch, flags and height from the arguments, and the box is already
    // computed on return.
    auto path = Own(CLoop::FromHatch(*joined, 4, 2.5));
    ExpectPoints(*path, {{0, 0}, {10, 0}, {10, 1}});
    EXPECT_EQ(path->type, 7);
    EXPECT_EQ(path->flags, 4);
    EXPECT_EQ(path->height, 2.5);
    EXPECT_EQ(path->direction, 2);
    EXPECT_EQ(path->Closed, 0);
    EXPECT_EQ(path->box.m_ptMax.x, 10.0);
    std::vector<float> marks;
    for (const CPoint2D& p : *path->points) marks.push_back(GetPointValue(p));
    // The very first point gets one value and each segment end the other. The start of the second
    // edge is not stored because it equals the previous end, so four edge ends give three marks.
    EXPECT_EQ(marks, (std::vector<float>{-12301.0f, -12302.0f, -12302.0f}));
    EXPECT_EQ(path->points->GetHead().m_nAttr2, 5);

    // A start that differs from the last point is added, which links the edges. The third edge has
    // no length: its start is stored and its end, equal to it, is skipped, so six ends give five
    // points.
    std::unique_ptr<CHatch> apart(MakeHatch({{0, 0, 10, 0}, {10, 1, 0, 1}, {0, 2, 0, 2}}));
    auto zigzag = Own(CLoop::FromHatch(*apart, 0, 0));
    ExpectPoints(*zigzag, {{0, 0}, {10, 0}, {10, 1}, {0, 1}, {0, 2}});
}

TEST(Loop, CopyFromTakesNeitherLevelNorChildren) {
    auto source = Own(Square(0, 0, 4, 4));
    source->type = 12;
    source->level = 3;
    source->direction = 1;
    source->height = 1.5;
    source->flags = 8;
    source->exportValue2 = 7.0;
    source->children.AddTail(Square(1, 1, 2, 2));
    CLoop copy(0);
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.level, 0);
    EXPECT_EQ(copy.children.m_nCount, 0);
    EXPECT_EQ(copy.type, 12);
    EXPECT_EQ(copy.direction, 1);
    EXPECT_EQ(copy.height, 1.5);
    EXPECT_EQ(copy.flags, 8);
    EXPECT_EQ(copy.exportValue2, 7.0);
    EXPECT_EQ(copy.Closed, 1);
    EXPECT_EQ(copy.box.m_ptMax.x, 4.0);
    ExpectPoints(copy, Points(*source));
    // The copy has its own list, so later changes to one loop's points do not reach the other.
    EXPECT_NE(copy.points, source->points);

    // Copying from a loop without a list empties the points but leaves an existing, empty list.
    CLoop empty(0);
    copy.CopyFrom(empty);
    ASSERT_NE(copy.points, nullptr);
    EXPECT_EQ(copy.GetPointCount(), 0);
    EXPECT_EQ(copy.box.m_ptMax.x, 4.0);  // box kept when the other has no list
}

TEST(Loop, IncrementLevelReachesTheWholeSubtree) {
    auto root = Own(Square(0, 0, 10, 10));
    CLoop* child = Square(1, 1, 9, 9);
    CLoop* grandchild = Square(2, 2, 8, 8);
    child->children.AddTail(grandchild);
    root->children.AddTail(child);
    // Linking loops as children does not set their levels. The call adds one throughout the
    // subtree, so all three stand at 1 whatever their depth, and a call on the child then raises
    // the grandchild to 2.
    root->IncrementLevel();
    EXPECT_EQ(root->level, 1);
    EXPECT_EQ(child->level, 1);
    EXPECT_EQ(grandchild->level, 1);
    child->IncrementLevel();
    EXPECT_EQ(grandchild->level, 2);
}

TEST(Hatch, ReverseTurnsOrderAndEveryEdge) {
    std::unique_ptr<CHatch> hatch(MakeHatch({{0, 0, 1, 0}, {1, 1, 0, 1}, {0, 2, 1, 2}}));
    hatch->GetHead().m_ptStart.m_nAttr1 = 9;
    hatch->Reverse();
    // Each row is start x, start y, end x, end y. The last edge comes first with its ends swapped,
    // and attributes travel with their point: the 9 set on the first start is found on the last
    // end.
    EXPECT_EQ(Edges(*hatch), (std::vector<std::vector<double>>{{1, 2, 0, 2}, {0, 1, 1, 1}, {1, 0, 0, 0}}));
    EXPECT_EQ(hatch->GetTail().m_ptEnd.m_nAttr1, 9);

    CHatch empty;
    empty.Reverse();
    EXPECT_EQ(empty.m_nCount, 0);
    std::unique_ptr<CHatch> one(MakeHatch({{0, 0, 1, 0}}));
    one->Reverse();
    EXPECT_EQ(Edges(*one), (std::vector<std::vector<double>>{{1, 0, 0, 0}}));
}

TEST(Hatch, CopyFromAppendsAfterOwnEdges) {
    std::unique_ptr<CHatch> source(MakeHatch({{0, 0, 1, 0}}, 1005));
    source->flags = 3;
    std::unique_ptr<CHatch> target(MakeHatch({{5, 5, 6, 5}}));
    // Type and flags are overwritten, but the edges are added behind the existing ones, unlike the
    // loop's CopyFrom, which replaces its points.
    target->CopyFrom(*source);
    EXPECT_EQ(target->type, 1005);
    EXPECT_EQ(target->flags, 3);
    EXPECT_EQ(Edges(*target), (std::vector<std::vector<double>>{{5, 5, 6, 5}, {0, 0, 1, 0}}));
}

TEST(Hatch, SplitLongEdgesIntoEqualPieces) {
    std::unique_ptr<CHatch> hatch(MakeHatch({{0, 0, 10, 0}, {0, 1, 4, 1}, {0, 2, 0, 10}}));
    hatch->GetHead().m_ptStart.m_nAttr2 = 3;
    hatch->GetHead().m_ptEnd.m_nAttr2 = 6;
    hatch->SplitLongEdges(4.0);
    const auto edges = Edges(*hatch);
    // 10 -> 3 pieces; 4 is not longer than 4; 8 -> floor(8 / 4 + 1) = 3 pieces.
    ASSERT_EQ(edges.size(), 7u);
    // Entries 0 to 2 come from the edge of length 10, entry 3 is the unsplit one and 4 to 6 come
    // from the edge of length 8. That last one is an exact multiple of 4 and is still cut into
    // three pieces of 2.667, not two of 4.
    EXPECT_NEAR(edges[0][2], 10.0 / 3, 1e-12);
    EXPECT_NEAR(edges[1][0], 10.0 / 3, 1e-12);
    EXPECT_NEAR(edges[1][2], 20.0 / 3, 1e-12);
    EXPECT_NEAR(edges[2][2], 10.0, 1e-12);
    EXPECT_EQ(edges[3], (std::vector<double>{0, 1, 4, 1}));
    EXPECT_NEAR(edges[4][3], 2.0 + 8.0 / 3, 1e-12);
    EXPECT_NEAR(edges[6][3], 10.0, 1e-12);
    auto node = hatch->m_pNodeHead;
    EXPECT_EQ(node->data.m_ptEnd.m_nAttr2, 3);  // division points take the start's words
    // The third piece ends at the original end point, which keeps its own attribute.
    EXPECT_EQ(node->pNext->pNext->data.m_ptEnd.m_nAttr2, 6);
}

}  // namespace
