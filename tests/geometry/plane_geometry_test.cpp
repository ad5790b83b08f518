/*
 * Checks the plane and space geometry helpers against values worked out by hand: distances,
 * angles, points on lines and arcs, loop orientation, intersections, triangles and a matrix
 * product. Functions with many edge cases run from tables of named cases, the rest from single
 * tests with their inputs written out. Much of the weight lies on degenerate input, where the
 * helpers differ: some return 0, one a huge finite number, one a value that isn't finite. No state
 * is shared between the tests.
 */
#include "geometry/plane_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "case_name.h"
#include "geometry/math3d.h"

namespace {

using zq::test::PrintTo;

constexpr double kPi = 3.141592653589793;

// Keeps the order of the points and adds no closing point, so a caller that wants a closed loop
// repeats the first point itself.
CPoint2DList Loop(const std::vector<CPoint2D>& pts) {
    CPoint2DList l;
    for (const CPoint2D& p : pts) l.AddTail(p);
    return l;
}

// Both expected values are squared. Beyond an end they part: from (5, 1) to (0, 0)-(2, 0) the line
// gives 1, the segment 3 * 3 + 1 = 10. With ends only 5e-5 apart the line function measures to A
// as if the ends were one point, while the segment function still measures to the nearer end.
struct DistanceCase {
    const char* name;
    CPoint2D P, A, B;
    double line2, segment2;
};

class Distances : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(Distances, LineAndSegment) {
    const DistanceCase& c = GetParam();
    EXPECT_NEAR(PointLineDistance2(c.P, c.A, c.B), c.line2, 1e-12);
    EXPECT_NEAR(PointSegmentDistance2(c.P, c.A, c.B), c.segment2, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Distances,
    ::testing::Values(
        DistanceCase{"above middle", {1, 2}, {0, 0}, {2, 0}, 4, 4},
        DistanceCase{"beyond end B", {5, 1}, {0, 0}, {2, 0}, 1, 10},
        DistanceCase{"beyond end A", {-3, 4}, {0, 0}, {2, 0}, 16, 25},
        DistanceCase{"degenerate line", {3, 4}, {0, 0}, {0, 0}, 25, 25},
        DistanceCase{"nearly degenerate line", {3, 4}, {0, 0}, {5e-5, 0}, 25, (3 - 5e-5) * (3 - 5e-5) + 16},
        DistanceCase{"on segment", {1, 1}, {0, 0}, {2, 2}, 0, 0}),
    zq::test::CaseName());

TEST(PlaneGeometry, AnglesAndDirections) {
    EXPECT_DOUBLE_EQ(PointAngle(CPoint2D(0, 1)), kPi / 2);
    EXPECT_NEAR(PointAngleDeg(CPoint2D(-1, 0)), 180.0, 1e-9);
    // The direction runs from the first point to the second, here (0, -1), so swapping the
    // arguments would turn the angle by half a circle.
    EXPECT_DOUBLE_EQ(LineAngle(CPoint2D(1, 1), CPoint2D(1, 0)), -kPi / 2);
    EXPECT_NEAR(LineAngleDeg(CPoint2D(0, 0), CPoint2D(1, 1)), 45.0, 1e-9);
    EXPECT_NEAR(LineAngleDeg(CPoint2D(0, 0), CPoint2D(-1, 0)), 180.0, 1e-9);
}

// The result is b - a, moved by at most one full turn towards the range above -pi up to and
// including pi. A difference of exactly -pi therefore comes out as +pi, and 3 pi / 2 as -pi / 2.
struct AngleDiffCase {
    double a, b, expected;
};

class AngleDiff : public ::testing::TestWithParam<AngleDiffCase> {};

TEST_P(AngleDiff, WrapsOnce) {
    EXPECT_NEAR(NormalizeAngleDiff(GetParam().a, GetParam().b), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleDiff,
                         ::testing::Values(AngleDiffCase{0, 3 * kPi / 2, -kPi / 2},
                                           AngleDiffCase{0, -kPi, kPi}, AngleDiffCase{0, kPi, kPi},
                                           AngleDiffCase{1, 2, 1}, AngleDiffCase{kPi, -kPi / 2, kPi / 2},
                                           AngleDiffCase{0, -3 * kPi / 2, kPi / 2},
                                           // one wrap only: beyond 3 pi stays out of range
                                           AngleDiffCase{0, 3.5 * kPi, 1.5 * kPi}));

TEST(PlaneGeometry, PointsAlongLineKeepStartAttributes) {
    const CPoint2D A(0, 0, 11, 12), B(10, 0, 21, 22);
    const CPoint2D fromA = PointAlongLine(A, B, 1, 3);
    EXPECT_NEAR(fromA.x, 3, 1e-12);
    EXPECT_NEAR(fromA.y, 0, 1e-12);
    EXPECT_EQ(fromA.m_nAttr1, 11);
    // The flag 0 starts at B but the direction stays A to B, so a negative distance goes back
    // towards A: 10 - 4 = 6. The attributes come from B, the point started from.
    const CPoint2D fromB = PointAlongLine(A, B, 0, -4);
    EXPECT_NEAR(fromB.x, 6, 1e-12);
    EXPECT_EQ(fromB.m_nAttr2, 22);
    // The direction is turned counterclockwise about the start: (1, 0) becomes (0, 1), and two
    // units along it give (0, 2).
    const CPoint2D turned = PointAlongLineRotated(A, B, 1, 2, kPi / 2);
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 2, 1e-12);
    EXPECT_EQ(turned.m_nAttr1, 11);
}

TEST(PlaneGeometry, ArcPoint) {
    const CPoint2D A(0, 0, 5, 6), B(2, 0);
    // s = 0 is A itself (attributes 0).
    const CPoint2D start = ArcPoint(A, B, 1, 0);
    EXPECT_NEAR(start.x, 0, 1e-12);
    EXPECT_NEAR(start.y, 0, 1e-12);
    EXPECT_EQ(start.m_nAttr1, 0);
    // Radius 1 through (0,0) and (2,0): centre (1, 0). Clockwise a quarter turn from A
    // (angle pi) reaches angle pi/2: (1, 1).
    const CPoint2D quarter = ArcPoint(A, B, 1, kPi / 2);
    EXPECT_NEAR(quarter.x, 1, 1e-12);
    EXPECT_NEAR(quarter.y, 1, 1e-12);
    // Radius sqrt(2) with r > 0 puts the centre right of A->B: (1, -1).
    const CPoint2D right = ArcPoint(A, B, std::sqrt(2.0), 0.1);
    EXPECT_NEAR(std::hypot(right.x - 1, right.y + 1), std::sqrt(2.0), 1e-12);
    // The sign of the radius picks the side of the centre. The half chord is 1, so the centre lies
    // sqrt(2 - 1) = 1 off the chord's middle, at (1, 1) for the negative radius. The distance to
    // it would be the same for any arc length.
    const CPoint2D left = ArcPoint(A, B, -std::sqrt(2.0), 0.1);
    EXPECT_NEAR(std::hypot(left.x - 1, left.y - 1), std::sqrt(2.0), 1e-12);
    // Too far apart for the radius: a copy of A with its attributes, for any s.
    for (double s : {0.0, 1.0, -3.0}) {
        // The chord of 3 exceeds the diameter of 2, so no such circle exists. The kept attributes
        // tell this result from a real arc point, which has attributes 0.
        const CPoint2D far = ArcPoint(A, CPoint2D(3, 0), 1, s);
        EXPECT_EQ(far.x, 0);
        EXPECT_EQ(far.m_nAttr1, 5);
        EXPECT_EQ(far.m_nAttr2, 6);
    }
    // Radius 0 on a point stays at that point instead of dividing by zero.
    const CPoint2D none = ArcPoint(A, A, 0, 1);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

// Each list ends with a repeat of its first point. When the leftmost point comes first, its true
// predecessor is therefore the last but one entry, and the cases place that point at the start, in
// the middle and just before the repeat. A loop without area gives false, so false alone does not
// prove a clockwise loop.
struct OrientationCase {
    const char* name;
    std::vector<CPoint2D> points;
    bool ccw;
};

class LoopOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(LoopOrientation, FromLeftmostPoint) {
    const CPoint2DList loop = Loop(GetParam().points);
    EXPECT_EQ(IsLoopCounterClockwise(loop), GetParam().ccw);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopOrientation,
    ::testing::Values(
        OrientationCase{"ccw square starts leftmost", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
        OrientationCase{"cw square starts leftmost", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, false},
        OrientationCase{"ccw triangle leftmost in middle", {{2, 0}, {1, 2}, {-1, 1}, {0, -1}, {2, 0}}, true},
        OrientationCase{"cw triangle leftmost in middle", {{2, 0}, {0, -1}, {-1, 1}, {1, 2}, {2, 0}}, false},
        OrientationCase{"ccw leftmost last before repeat", {{1, -1}, {2, 1}, {-1, 0}, {1, -1}}, true},
        OrientationCase{"ccw vertical left side", {{0, 1}, {0, 0}, {2, 0}, {2, 1}, {0, 1}}, true},
        OrientationCase{"three points", {{0, 0}, {1, 0}, {0, 0}}, false}),
    zq::test::CaseName());

TEST(PlaneGeometry, Circumradius) {
    EXPECT_NEAR(TriangleCircumradius(CPoint2D(0, 0), CPoint2D(2, 0), CPoint2D(0, 2)), std::sqrt(2.0), 1e-12);
    // Collinear points have no circumcircle, and a caller has to test the result with isfinite
    // before using it.
    EXPECT_FALSE(std::isfinite(TriangleCircumradius(CPoint2D(0, 0), CPoint2D(1, 0), CPoint2D(2, 0))));
}

// SegmentsCross wants a crossing inside both segments, while IntersectSegments2D also accepts
// touching ends. The latter writes the point where the two lines meet even when it returns false,
// so a changed out does not mean that the segments meet.
struct CrossCase {
    const char* name;
    CPoint2D a, b, c, d;
    bool cross;      // SegmentsCross
    bool intersect;  // IntersectSegments2D result
    bool writes;     // whether `out` is written
    double ox, oy;   // expected out when written
};

class SegmentPairs : public ::testing::TestWithParam<CrossCase> {};

TEST_P(SegmentPairs, CrossAndIntersect) {
    const CrossCase& c = GetParam();
    EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.cross);
    // Start values no case expects, so that an untouched out can be told from a written one;
    // writing also resets the attributes to 0.
    CPoint2D out(-99, -99, 7, 7);
    EXPECT_EQ(IntersectSegments2D(c.a, c.b, c.c, c.d, out), c.intersect);
    if (c.writes) {
        EXPECT_NEAR(out.x, c.ox, 1e-12);
        EXPECT_NEAR(out.y, c.oy, 1e-12);
        EXPECT_EQ(out.m_nAttr1, 0);
    } else {
        EXPECT_EQ(out.x, -99);
        EXPECT_EQ(out.m_nAttr1, 7);
    }
}

// For lines crossing outside, out becomes (3, 0) though the first segment ends at x = 1. Parallel
// and collinear pairs leave out alone, even when they overlap. In the tiny case the segments do
// meet in their middles, yet SegmentsCross reports nothing because of its margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentPairs,
    ::testing::Values(
        CrossCase{"proper crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, true, 1, 1},
        CrossCase{"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false, true, true, 1, 1},
        CrossCase{"T junction", {0, 0}, {2, 0}, {1, 0}, {1, 2}, false, true, true, 1, 0},
        CrossCase{"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, false, false, 0, 0},
        CrossCase{"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, false, false, 0, 0},
        CrossCase{"lines cross outside", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, false, true, 3, 0},
        CrossCase{"outside the second only", {0, 0}, {4, 0}, {1, 1}, {1, 3}, false, false, true, 1, 0},
        CrossCase{"tiny crossing below margin",
                  {0, 0},
                  {0.1, 0.1},
                  {0, 0.1},
                  {0.1, 0},
                  false,
                  true,
                  true,
                  0.05,
                  0.05}),
    zq::test::CaseName());

struct TriangleCase {
    const char* name;
    CPoint2D p;
    bool inside;
};

class InTriangle : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(InTriangle, CounterClockwiseOnly) {
    const CPoint2D A(0, 0), B(4, 0), C(0, 4);
    EXPECT_EQ(PointInTriangle(A, B, C, GetParam().p), GetParam().inside);
    // The clockwise triangle contains nothing.
    EXPECT_FALSE(PointInTriangle(A, C, B, GetParam().p));
}

// Edges count as inside, corners and points very close to them do not: (2, 2) lies on the
// hypotenuse and passes, (0.00005, 0.00005) lies within the triangle and is still refused.
INSTANTIATE_TEST_SUITE_P(Cases, InTriangle,
                         ::testing::Values(TriangleCase{"inside", {1, 1}, true},
                                           TriangleCase{"on edge", {2, 0}, true},
                                           TriangleCase{"on hypotenuse", {2, 2}, true},
                                           TriangleCase{"corner", {4, 0}, false},
                                           TriangleCase{"near corner", {0.00005, 0.00005}, false},
                                           TriangleCase{"outside", {3, 3}, false},
                                           TriangleCase{"outside below", {1, -0.1}, false}),
                         zq::test::CaseName());

TEST(PlaneGeometry, TriangleAreaAndLineDistance3D) {
    const CPoint3D P(0, 0, 0), Q(4, 0, 0), R(0, 3, 0);
    EXPECT_NEAR(TriangleArea3D(P, Q, R), 6, 1e-5);
    EXPECT_NEAR(TriangleArea3D(CPoint3D(1, 1, 1), CPoint3D(1, 3, 1), CPoint3D(1, 1, 5)), 4, 1e-5);
    EXPECT_EQ(TriangleArea3D(P, Q, CPoint3D(8, 0, 0)), 0.0);
    // The line through the last two points is the x axis and has no ends: the foot of the
    // perpendicular, (0, 0, 0), lies outside the stretch from 4 to 8.
    EXPECT_NEAR(PointLineDistance3D(CPoint3D(0, 5, 0), Q, CPoint3D(8, 0, 0)), 5, 1e-5);
}

// The angle lies between the directions a to b and c to d, so the segments need not touch. It
// covers 0 to 180 without folding, which keeps opposite directions apart from equal ones; a
// segment without length gives 0.
struct AngleCase {
    const char* name;
    CPoint3D a, b, c, d;
    double degrees;
};

class SegmentAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(SegmentAngle, Degrees) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(SegmentAngleDeg3D(c.a, c.b, c.c, c.d), c.degrees, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentAngle,
    ::testing::Values(AngleCase{"right angle", {0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {5, 7, 5}, 90},
                      AngleCase{"same direction", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 1, 0}, 0},
                      AngleCase{"opposite", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-3, 1, 0}, 180},
                      AngleCase{"45 degrees", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 1}, 45},
                      AngleCase{"135 degrees", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {-1, 0, 1}, 135},
                      AngleCase{"degenerate", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0}),
    zq::test::CaseName());

TEST(PlaneGeometry, PlaneDistances) {
    const CPoint3D A(0, 0, 1), B(1, 0, 1), C(0, 1, 1);
    // (A - C) x (B - C) = (0, -1, 0) x (1, -1, 0) = (0, 0, 1): n up; A - P is negative for P above.
    EXPECT_NEAR(SignedPointPlaneDistance(CPoint3D(3, 3, 4), A, B, C), -3, 1e-6);
    EXPECT_NEAR(SignedPointPlaneDistance(CPoint3D(3, 3, -1), A, B, C), 2, 1e-6);
    EXPECT_NEAR(PointPlaneDistance(CPoint3D(3, 3, 4), A, B, C), 3, 1e-6);
    // The third point lies on the line through A and B, so there is no normal. The 0 returned is
    // the same as for a point on the plane.
    EXPECT_EQ(SignedPointPlaneDistance(CPoint3D(3, 3, 4), A, B, CPoint3D(2, 0, 1)), 0.0);
}

// The unit normal is the cross product divided by its length, component by component, in
// float32; multiplying by a rounded 1 / length moves the result by several float steps.
TEST(PlaneGeometry, PlaneDistanceUsesTheQuotientNormal) {
    const CPoint3D P(18.9, 73.4, 89.6), A(59.5, 71.9, 49), B(64, 43.5, 25.1), C(79.2, 95.3, 55);
    // The points become vec3f before any subtraction. The comparison below is exact, so each
    // rounding has to happen at the same step as in the tested function.
    const vec3f a(A), b(B), c(C), p(P);
    const vec3f n = cross(a - c, b - c);
    const float len = n.length();
    const float expected = dot(a - p, vec3f(n.x / len, n.y / len, n.z / len));
    EXPECT_EQ(SignedPointPlaneDistance(P, A, B, C), static_cast<double>(expected));
    EXPECT_EQ(PointPlaneDistance(P, A, B, C), std::fabs(static_cast<double>(expected)));
}

TEST(PlaneGeometry, Circumdiameter3D) {
    // Right angle at B: the diameter is the hypotenuse.
    EXPECT_NEAR(TriangleCircumdiameter3D(CPoint3D(1, 0, 0), CPoint3D(0, 0, 0), CPoint3D(0, 1, 0)),
                std::sqrt(2.0), 1e-12);
    // Equilateral with side 1: diameter 2 / sqrt(3).
    EXPECT_NEAR(
        TriangleCircumdiameter3D(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0.5, std::sqrt(3.0) / 2, 0)),
        2 / std::sqrt(3.0), 1e-9);
    // Triangles without area, including those with two equal corners, give 1e10: a finite value
    // that compares as larger than ordinary diameters.
    EXPECT_EQ(TriangleCircumdiameter3D(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(2, 0, 0)), 1e10);
    EXPECT_EQ(TriangleCircumdiameter3D(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 0, 0)), 1e10);
    EXPECT_EQ(TriangleCircumdiameter3D(CPoint3D(1, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 0, 0)), 1e10);
}

// The product is P times M, stored by rows, and replaces P. Row one gives 2 * -1 = -2, then 1 * 1
// = 1, then 3. The second entry still needs the old 1 after the first has become -2, so a row's
// old values must be kept until its three results are done.
TEST(PlaneGeometry, Multiply3x3InPlace) {
    double P[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double M[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    Multiply3x3(P, M);
    const double expected[9] = {-2, 1, 3, -5, 4, 6, -8, 7, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(P[i], expected[i]) << i;
}

}  // namespace
