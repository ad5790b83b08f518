// The point marks and lead-outs of a loop's point list, and the slowing of short fill pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/loop.h"
#include "toolpath/scan_layer.h"
#include "toolpath/task_export.h"

namespace {

// The values a marked point must carry. Both are whole numbers that a float holds exactly, so
// ExpectPoints can compare them with plain equality.
constexpr float kRetract = -12303.0f;
constexpr float kPrime = -12304.0f;

struct Seen {
    double x, y;
    float value;
};

// The square (0,0) (10,0) (10,10) (0,10), every value 1.
void Square(CPoint2DList& points) {
    // The list stays open: there is no segment from (0,10) back to (0,0). It has three segments of
    // 10, and the distances in the tests are walked along these.
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const auto& c : corners) {
        CPoint2D p(c[0], c[1]);
        SetPointValue(p, 1.0f);
        points.AddTail(p);
    }
}

std::vector<Seen> Read(const CPoint2DList& points) {
    std::vector<Seen> out;
    for (CPointNode* n = points.GetHeadPosition(); n != nullptr; n = n->pNext)
        out.push_back({n->data.x, n->data.y, GetPointValue(n->data)});
    return out;
}

void ExpectPoints(const CPoint2DList& points, const std::vector<Seen>& want) {
    const std::vector<Seen> got = Read(points);
    // Stops this helper on a count mismatch, since the loop below indexes both vectors up to the
    // size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
        EXPECT_EQ(got[i].value, want[i].value) << i;
    }
}

}  // namespace

TEST(MarkTailRetract, MarksBackAndInsertsWhereTheDistanceEnds) {
    CPoint2DList points;
    Square(points);
    // Going back from (0,10), 10 is used up at (10,10) and the other 5 ends at (10,5). The point
    // inserted there gets 0, not the mark; only the points after it are marked.
    MarkTailRetract(points, 15.0);
    ExpectPoints(points, {{0, 0, 1}, {10, 0, 1}, {10, 5, 0}, {10, 10, kRetract}, {0, 10, kRetract}});
}

TEST(MarkTailRetract, StopsBeforeAPointNearTheEnd) {
    CPoint2DList points;
    Square(points);
    // After 10 the walk is at (10,10) with 0.03 left. That is too little for a point of its own,
    // so nothing is inserted and (10,10) keeps its value.
    MarkTailRetract(points, 10.03);
    ExpectPoints(points, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, kRetract}});
}

TEST(MarkHeadPrime, MarksForwardAndInsertsAMarkedPoint) {
    CPoint2DList points;
    Square(points);
    // The head itself stays unmarked. The distance covers (10,0) and ends at (10,5), and here the
    // inserted point does carry the mark, unlike in the tail case.
    MarkHeadPrime(points, 15.0);
    ExpectPoints(points, {{0, 0, 1}, {10, 0, kPrime}, {10, 5, kPrime}, {10, 10, 1}, {0, 10, 1}});
}

TEST(MarkHeadPrime, MarksAPointNearTheEndAndStops) {
    CPoint2DList points;
    Square(points);
    // The distance ends 0.03 before (10,0), so that existing point takes the mark in place of an
    // inserted one.
    MarkHeadPrime(points, 9.97);
    ExpectPoints(points, {{0, 0, 1}, {10, 0, kPrime}, {10, 10, 1}, {0, 10, 1}});
}

TEST(PointMarks, NothingForNoDistanceOrShortLoops) {
    for (double distance : {0.0, -3.0}) {
        CPoint2DList points;
        Square(points);
        MarkTailRetract(points, distance);
        MarkHeadPrime(points, distance);
        ExpectPoints(points, {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}});
    }
    // The single segment of 10 is longer than the distance of 5, so it is the count of two points
    // that keeps the list unchanged. The values were not set and read as 0.
    CPoint2DList two;
    CPoint2D a(0, 0), b(10, 0);
    two.AddTail(a);
    two.AddTail(b);
    MarkTailRetract(two, 5.0);
    MarkHeadPrime(two, 5.0);
    ExpectPoints(two, {{0, 0, 0}, {10, 0, 0}});
}

TEST(LeadOut, AtHeadTurnsBy126DegreesAndTakesTheAttribute) {
    CPoint2DList points;
    Square(points);
    const int firstWord = points.GetHeadPosition()->data.m_nAttr1;
    // The first segment runs towards +x, so the new head lies at 126 degrees from (0,0), near
    // (-1.18, 1.62). The attribute word moves to it, and the old head must read 0 afterwards.
    AddLeadOutAtHead(points, 2.0);
    ASSERT_EQ(points.GetCount(), 5);
    const CPoint2D& lead = points.GetHeadPosition()->data;
    EXPECT_NEAR(lead.x, 2.0 * std::cos(0.7 * M_PI), 1e-9);
    EXPECT_NEAR(lead.y, 2.0 * std::sin(0.7 * M_PI), 1e-9);
    EXPECT_EQ(lead.m_nAttr1, firstWord);
    EXPECT_EQ(points.GetHeadPosition()->pNext->data.m_nAttr1, 0);
}

TEST(LeadOut, AtTailTurnsBy54DegreesFromTheLastSegment) {
    CPoint2DList points;
    Square(points);
    // The last segment points at 180 degrees; 54 more gives 234, or 1.3 pi, which puts the new
    // tail near (-1.18, 8.38).
    AddLeadOutAtTail(points, 2.0);
    ASSERT_EQ(points.GetCount(), 5);
    const CPoint2D& lead = points.GetTailPosition()->data;
    // The last segment runs towards -x.
    EXPECT_NEAR(lead.x, 2.0 * std::cos(1.3 * M_PI), 1e-9);
    EXPECT_NEAR(lead.y, 10.0 + 2.0 * std::sin(1.3 * M_PI), 1e-9);
    EXPECT_EQ(lead.m_nAttr1, 0);
}

namespace {

TaskPath FillPath(int kind, int flags) {
    TaskPath path;
    path.m_nKind = kind;
    path.m_nFlags = flags;
    // Two pieces of length 1 in line, one of length 1 at a right angle, then a longer one of about
    // 3.16.
    const float xy[5][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {5, 0}};
    for (const auto& p : xy) {
        TaskPoint point;
        point.x = p[0];
        point.y = p[1];
        point.v = 10.0f;
        path.m_Points.push_back(point);
    }
    return path;
}

}  // namespace

TEST(SlowShortFillSegments, SlowsShortPiecesOfFillPaths) {
    TaskPath path = FillPath(1, 0x4);
    SlowShortFillSegments(path);
    // With the speed of 10 this is 0.5 / 9 * 10 + 0.5, about 1.056.
    const float straight = static_cast<float>(0.5 * (1.0 / 9.0) * 10.0 + 0.5);
    EXPECT_FLOAT_EQ(path.m_Points[0].v, 10.0f);
    EXPECT_FLOAT_EQ(path.m_Points[1].v, 10.0f);
    EXPECT_FLOAT_EQ(path.m_Points[2].v, straight);  // continues the first segment
    EXPECT_FLOAT_EQ(path.m_Points[3].v, straight);  // turns: the reference point's speed
    EXPECT_FLOAT_EQ(path.m_Points[4].v, 10.0f);     // too far from the reference point
}

TEST(SlowShortFillSegments, LeavesOtherPathsAlone) {
    // Each path differs from the slowed one in one argument, first the flags and then the kind, so
    // both have to fit before speeds change.
    for (const TaskPath& original : {FillPath(1, 0x8), FillPath(101, 0x4)}) {
        TaskPath path = original;
        SlowShortFillSegments(path);
        EXPECT_EQ(path, original);
    }
}
