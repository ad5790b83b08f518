#pragma once
// Small stateless geometric questions of the slicer, the path planner, the loop
// triangulation and the facet code: distances, directions, points along lines and arcs,
// segment intersection, point in triangle, loop orientation, a few 3D measures.
//
// Conventions:
// - Angles are radians unless the name ends in Deg (degrees, factor 57.295779513082).
// - cross(u, v) below means the 2D cross product u.x * v.y - u.y * v.x; positive when v
//   turns counter-clockwise from u (y axis up).
// - Loops are closed point lists whose last point repeats the first; outer contours run
//   counter-clockwise, holes clockwise.
// - Computed points carry attributes 0 unless a function says it copies them.
// - Tolerances are stated per function; most squared-distance results are returned squared.

#include "geometry/geometry_types.h"
#include "geometry/vh_list.h"

using CPoint2DList = VH_CList<CPoint2D, CPoint2D&>;

// Squared distance from P to the infinite line AB; |PA|^2 when |AB|^2 <= 1e-8.
double PointLineDistance2(const CPoint2D& P, const CPoint2D& A, const CPoint2D& B);
// Squared distance from P to the segment AB (to the nearer end beyond either end).
double PointSegmentDistance2(const CPoint2D& P, const CPoint2D& A, const CPoint2D& B);
// atan2(P.y, P.x).
double PointAngle(const CPoint2D& P);
double PointAngleDeg(const CPoint2D& P);
// Direction of A->B in (-pi, pi].
double LineAngle(const CPoint2D& A, const CPoint2D& B);
double LineAngleDeg(const CPoint2D& A, const CPoint2D& B);
// b - a wrapped once into (-pi, pi] (valid for differences within (-3 pi, 3 pi)).
double NormalizeAngleDiff(double a, double b);
// Start (A when mode is 1, else B, attributes copied) moved by dist along A->B.
CPoint2D PointAlongLine(const CPoint2D& A, const CPoint2D& B, int mode, double dist);
// As PointAlongLine with the direction turned by `turn` radians.
CPoint2D PointAlongLineRotated(const CPoint2D& A, const CPoint2D& B, int mode, double dist, double turn);
// The point reached by walking arc length s clockwise from A on the circle of radius |r|
// through A and B (centre to the right of A->B for r > 0, to the left otherwise). A copy of
// A when no such circle exists (|AB| > 2|r|, or r = 0).
CPoint2D ArcPoint(const CPoint2D& A, const CPoint2D& B, double r, double s);
// Orientation of a closed loop from the slopes at its leftmost point; false below 4 points.
bool IsLoopCounterClockwise(const CPoint2DList& loop);
// |AB| |BC| |CA| / |2 cross(B - A, C - A)|; collinear points give inf or NaN.
double TriangleCircumradius(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C);
// Proper crossing with a margin: both cross-product products must be below -0.01, so
// touching, collinear and nearly parallel segments do not cross.
bool SegmentsCross(const CPoint2D& P1, const CPoint2D& P2, const CPoint2D& P3, const CPoint2D& P4);
// Inside or on the counter-clockwise triangle ABC (1e-6 margin), but not at a corner
// (CPoint2D::IsEqual). A clockwise triangle contains nothing.
bool PointInTriangle(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& P);
// Segments AB and CD, end points included. For non-parallel lines `out` receives the
// crossing of the lines (attributes 0) even when the result is false; parallel lines leave
// it untouched.
bool IntersectSegments2D(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& D,
                         CPoint2D& out);

// Area of PQR; 0 when |(Q - P) x (R - P)| < 1e-8. Evaluated in float32 (as the mesh does).
double TriangleArea3D(const CPoint3D& P, const CPoint3D& Q, const CPoint3D& R);
// 2 TriangleArea3D(P, Q, R) / |R - Q|; Q = R is not guarded.
double PointLineDistance3D(const CPoint3D& P, const CPoint3D& Q, const CPoint3D& R);
// Angle between the directions A->B and C->D, 0 to 180 degrees; 0 when either is shorter
// than the 1e-8 product guard.
double SegmentAngleDeg3D(const CPoint3D& A, const CPoint3D& B, const CPoint3D& C, const CPoint3D& D);
// (A - P) . n with n the unit normal of (A - C) x (B - C), in float32; 0 for a degenerate
// plane (|cross| < 1e-8).
double SignedPointPlaneDistance(const CPoint3D& P, const CPoint3D& A, const CPoint3D& B, const CPoint3D& C);
double PointPlaneDistance(const CPoint3D& P, const CPoint3D& A, const CPoint3D& B, const CPoint3D& C);
// Diameter of the circle through A, B, C; 1e10 when the angle at B is within 1e-4 (in
// cosine) of 0 or 180 degrees, or when B coincides with A or C.
double TriangleCircumdiameter3D(const CPoint3D& A, const CPoint3D& B, const CPoint3D& C);
// P = P * M for 3x3 matrices stored row by row.
void Multiply3x3(double P[9], const double M[9]);
