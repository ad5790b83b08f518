/*
 * Runs flat point lists through CPathGen::SetPath and checks two results: the linked nodes with
 * their corner and speed values, and the step segments. Each generator goes through Configure
 * first, since the plan depends on those fields. Nodes makes the linked list indexable, while
 * SumSteps checks each segment's bounds as it adds up the steps, which tests compare with path
 * length times axis scale.
 */
#include "toolpath/path_gen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toolpath/step_series.h"

namespace {

PointList2D Points(std::initializer_list<std::pair<double, double>> pts) {
    PointList2D list(10);
    for (const auto& [x, y] : pts) list.AddTail(CPoint2D(x, y));
    return list;
}

// These values fix the totals expected below: 10 mm along x or y is 10 * 100 = 1000 steps, and 1
// mm of path extrudes 0.05 * 100 = 5 steps.
void Configure(CPathGen& g, double speed = 50, double accel = 1000) {
    g.speed = speed;
    g.acceleration = accel;
    g.cornerTolerance = 0.2;
    g.extrusionPerMm = 0.05;
    g.axisScale[0] = 100;
    g.axisScale[1] = 100;
    g.axisScale[2] = 400;
    g.axisScale[3] = 100;
}

// The pointers are borrowed from the generator, which must outlive the vector. Without nodes the
// vector is empty, so callers assert its size before indexing.
std::vector<const PathNode*> Nodes(const CPathGen& g) {
    std::vector<const PathNode*> out;
    for (const PathNode* n = g.nodes; n != nullptr; n = n->next) out.push_back(n);
    return out;
}

struct Totals {
    long long x = 0, y = 0, e = 0;
};

// Uses EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
// value.
Totals SumSteps(const CPathGen& g) {
    Totals t;
    for (const StepSegment* s : g.segments) {
        EXPECT_GE(s->periods, 1);
        EXPECT_LE(s->periods, 500);
        EXPECT_EQ(0, s->ticks % 50);
        // The first increment follows the step-series rule for the segment's steps.
        EXPECT_EQ(StepSeriesFirstIncrement(s->periods, s->stepsX, s->deltaX), s->firstX);
        t.x += s->stepsX;
        t.y += s->stepsY;
        t.e += s->stepsE;
    }
    return t;
}

TEST(CPathGen, CollinearMiddlePointKeepsFullSpeed) {
    CPathGen g;
    Configure(g);
    g.SetPath(Points({{0, 0}, {10, 0}, {20, 0}}));
    const auto n = Nodes(g);
    ASSERT_EQ(3u, n.size());
    EXPECT_EQ(0.0, n[1]->k);
    EXPECT_EQ(0.0, n[1]->d);
    EXPECT_EQ(50.0, n[1]->v);
    EXPECT_EQ(0.0, n[0]->v);
    EXPECT_EQ(0.0, n[2]->v);
}

TEST(CPathGen, RightAngleCornerSpeedLimit) {
    CPathGen g;
    Configure(g, 100, 1000);
    g.SetPath(Points({{0, 0}, {20, 0}, {20, 20}}));
    const auto n = Nodes(g);
    ASSERT_EQ(3u, n.size());
    EXPECT_DOUBLE_EQ(1.0, n[1]->k);
    EXPECT_DOUBLE_EQ(40.0, g.cornerSpeedLimit);  // sqrt(8 * 0.2 * 1000)
    EXPECT_LE(n[1]->v, 40.0 + 1e-9);
    // The 2000 is twice the acceleration; at the full limit of 40, d would be 1600 / 2000 = 0.8.
    EXPECT_NEAR(n[1]->k * n[1]->v * n[1]->v / 2000, n[1]->d, 1e-12);
}

TEST(CPathGen, NearPointsAreMerged) {
    CPathGen g;
    Configure(g, 100);  // merge distance min(0.1, 0.0005 * 100 * 0.5) = 0.025
    // 0.02 is closer than 0.025 to the start and is dropped, while 5.03 is 0.03 past its neighbour
    // and stays.
    g.SetPath(Points({{0, 0}, {0.02, 0}, {5, 0}, {5.03, 0}, {10, 0}, {10.01, 0}}));
    const auto n = Nodes(g);
    ASSERT_EQ(4u, n.size());
    EXPECT_EQ(5.0, n[1]->x);
    EXPECT_EQ(5.03, n[2]->x);
    EXPECT_EQ(10.01, n[3]->x);  // the last point moves the last kept node

    CPathGen one;
    Configure(one, 100);
    one.SetPath(Points({{0, 0}, {0.01, 0}}));
    EXPECT_EQ(nullptr, one.nodes);
    EXPECT_EQ(0, one.segments.GetCount());
}

TEST(CPathGen, StepsAddUpToThePathAndItsExtrusion) {
    CPathGen g;
    Configure(g, 60, 1500);
    g.SetPath(Points({{1, 1}, {21, 1}, {21, 11}, {6, 16}}));
    ASSERT_GT(g.segments.GetCount(), 4);
    const Totals t = SumSteps(g);
    // Steps are signed, so x nets 5 mm, from 1 to 6, although the path reaches 21 on the way.
    EXPECT_EQ(600 - 100, t.x);
    EXPECT_EQ(1600 - 100, t.y);
    // Corners are cut, so the travel (and extrusion) is a little less than the polyline.
    const double polyline = 20 + 10 + std::hypot(15.0, 5.0);
    // The polyline is about 45.81 mm, or 229 steps, so the total must lie between 218 and 230.
    EXPECT_LE(t.e, static_cast<long long>(polyline * 0.05 * 100) + 1);
    EXPECT_GT(t.e, static_cast<long long>(polyline * 0.05 * 100 * 0.95));
    EXPECT_GT(g.totalTime, polyline / 60);
    EXPECT_LT(g.totalTime, polyline / 60 * 2);
}

TEST(CPathGen, ClosingPieceRunsItsLastLineWithoutExtrusion) {
    CPathGen open;
    Configure(open);
    open.SetPath(Points({{0, 0}, {10, 0}, {10, 10}}));
    CPathGen closing;
    Configure(closing);
    closing.closingPiece = 1;
    closing.SetPath(Points({{0, 0}, {10, 0}, {10, 10}}));
    const Totals a = SumSteps(open);
    const Totals b = SumSteps(closing);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // Half of the 20 mm path runs without extrusion; 0.6 instead of 0.5 leaves room for the cut
    // corner.
    EXPECT_LT(b.e, a.e * 0.6);
    EXPECT_EQ(1, closing.noExtrusion);
    EXPECT_EQ(0.0, closing.segments.GetTail()->changeE);
}

TEST(CPathGen, LongSlowLineIsCutInto500PeriodSegments) {
    CPathGen g;
    Configure(g, 2, 1000);
    g.SetPath(Points({{0, 0}, {10, 0}}));
    EXPECT_GT(g.segments.GetCount(), 15);  // about 5 s at 0.25 s per segment
    EXPECT_EQ(1000, SumSteps(g).x);
}

TEST(CPathGen, FewerThanTwoPointsKeepThePreviousResult) {
    CPathGen g;
    Configure(g);
    g.SetPath(Points({{0, 0}, {10, 0}}));
    const int count = g.segments.GetCount();
    ASSERT_GT(count, 0);
    // A single point leaves the old segments in place, but the next valid path replaces them, so x
    // sums to 0 and not 1000.
    g.SetPath(Points({{5, 5}}));
    EXPECT_EQ(count, g.segments.GetCount());
    g.SetPath(Points({{0, 0}, {0, 30}}));
    EXPECT_EQ(3000, SumSteps(g).y);
    EXPECT_EQ(0, SumSteps(g).x);
}

TEST(CPathGen, DuplicatePointsAtZeroSpeedDoNotBreakThePlan) {
    CPathGen g;
    // Speed 0 also brings the merge distance down to 0, so the repeated start point is not below
    // it.
    Configure(g, 0, 1000);
    g.SetPath(Points({{0, 0}, {0, 0}, {3, 0}}));
    for (const StepSegment* s : g.segments) EXPECT_GE(s->periods, 1);
}

}  // namespace
