/*
 * Works out planar measures in double from two building blocks, a scalar cross product for side
 * and area and a squared length for distance, so square roots are taken only where a true length
 * is needed. The direction helpers feed the point-moving and arc functions. In 3D, the line
 * distance and the segment angle both rest on the triangle area, which like the plane distance
 * passes through float vectors and carries their rounding. Nothing is kept between calls, so order
 * does not matter.
 */
#include "geometry/plane_geometry.h"

#include <algorithm>
#include <cmath>

#include "geometry/math3d.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Cut slightly short of 180 / pi, so an angle of pi converts to just under 180 degrees.
constexpr double kRadToDeg = 57.295779513082;

double Cross(double ux, double uy, double vx, double vy) {
    return ux * vy - uy * vx;
}

double Dist2(double dx, double dy) {
    return dx * dx + dy * dy;
}

double Dist3(const CPoint3D& a, const CPoint3D& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Dist3Sq(const CPoint3D& a, const CPoint3D& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

double PointLineDistance2(const CPoint2D& P, const CPoint2D& A, const CPoint2D& B) {
    const double dx = P.x - A.x, dy = P.y - A.y;
    const double rx = B.x - A.x, ry = B.y - A.y;
    const double r2 = Dist2(rx, ry);
    const double d2 = Dist2(dx, dy);
    if (r2 <= 1e-8) return d2;
    const double dr = dx * rx + dy * ry;
    // Pythagoras: dr * dr / r2 is the squared projection on AB. P (3,4), A (0,0), B (10,0): 25 -
    // 900 / 100 = 16.
    return d2 - dr * dr / r2;
}

double PointSegmentDistance2(const CPoint2D& P, const CPoint2D& A, const CPoint2D& B) {
    const double pa = Dist2(P.x - A.x, P.y - A.y);
    const double pb = Dist2(P.x - B.x, P.y - B.y);
    const double ab = Dist2(B.x - A.x, B.y - A.y);
    // By the law of cosines the angle at A is 90 degrees or more, so A is the nearest point. P
    // (-3,4), A (0,0), B (10,0): 185 >= 25 + 100 gives 25. When A equals B this test already
    // returns.
    if (pb >= pa + ab) return pa;
    if (pa >= pb + ab) return pb;
    return PointLineDistance2(P, A, B);
}

double PointAngle(const CPoint2D& P) {
    return std::atan2(P.y, P.x);
}

double PointAngleDeg(const CPoint2D& P) {
    return PointAngle(P) * kRadToDeg;
}

double LineAngle(const CPoint2D& A, const CPoint2D& B) {
    return std::atan2(B.y - A.y, B.x - A.x);
}

double LineAngleDeg(const CPoint2D& A, const CPoint2D& B) {
    return LineAngle(A, B) * kRadToDeg;
}

double NormalizeAngleDiff(double a, double b) {
    double d = b - a;
    // From a = -3 to b = 3, d = 6 becomes about -0.283. The uneven comparisons send -pi to +pi, so
    // a half turn has one value.
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

CPoint2D PointAlongLine(const CPoint2D& A, const CPoint2D& B, int mode, double dist) {
    return PointAlongLineRotated(A, B, mode, dist, 0.0);
}

CPoint2D PointAlongLineRotated(const CPoint2D& A, const CPoint2D& B, int mode, double dist, double turn) {
    // Coincident A and B give angle 0, so the move then runs along +x.
    const double angle = LineAngle(A, B) + turn;
    CPoint2D result = mode == 1 ? A : B;
    result.x += dist * std::cos(angle);
    result.y += dist * std::sin(angle);
    return result;
}

CPoint2D ArcPoint(const CPoint2D& A, const CPoint2D& B, double r, double s) {
    const double g = Dist2(B.x - A.x, B.y - A.y);
    // r = 0 would walk s / 0 around a point circle: stay at A.
    if (g > 4 * r * r || r == 0.0) return A;
    // The centre lies h from the chord's midpoint, square to the chord. Walking clockwise, r > 0
    // reaches B by the shorter arc and r < 0 by the longer one.
    const double theta = LineAngle(A, B) + (r > 0 ? -kPi / 2 : kPi / 2);
    const double h = std::sqrt(r * r - g / 4);
    const CPoint2D centre((A.x + B.x) / 2 + h * std::cos(theta), (A.y + B.y) / 2 + h * std::sin(theta));
    const double radius = std::fabs(r);
    // Clockwise lowers the angle. A (0,0), B (2,0), r = 1, s = pi / 2: centre (1,0), phi from pi
    // to pi / 2, result (1,1).
    const double phi = LineAngle(centre, A) - s / radius;
    return CPoint2D(centre.x + radius * std::cos(phi), centre.y + radius * std::sin(phi));
}

bool IsLoopCounterClockwise(const CPoint2DList& loop) {
    if (loop.m_nCount < 4) return false;
    const CPoint2DList::CNode* best = loop.m_pNodeHead;
    for (const CPoint2DList::CNode* n = best->pNext; n != nullptr; n = n->pNext) {
        // Strict comparison keeps the first of equal x, so the closing repeat of the head is not
        // picked.
        if (n->data.x < best->data.x) best = n;
    }
    // The first and last points coincide, so the ring skips them at the ends.
    const CPoint2D& p = best->data;
    const CPoint2D& next = best->pNext != nullptr ? best->pNext->data : loop.m_pNodeHead->pNext->data;
    const CPoint2D& prev = best->pPrev != nullptr ? best->pPrev->data : loop.m_pNodeTail->pPrev->data;
    auto slope = [&p](const CPoint2D& n) {
        const double dx = n.x - p.x;
        // No neighbour lies left of p, so dx is not negative and slopes order the directions from
        // down to up. A vertical edge gets a huge slope with the sign of its y step.
        return dx < 1e-12 ? (n.y - p.y) * 1e20 : (n.y - p.y) / dx;
    };
    return slope(next) < slope(prev);
}

double TriangleCircumradius(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C) {
    const double ab = std::sqrt(Dist2(B.x - A.x, B.y - A.y));
    const double bc = std::sqrt(Dist2(C.x - B.x, C.y - B.y));
    const double ca = std::sqrt(Dist2(A.x - C.x, A.y - C.y));
    const double c = Cross(B.x - A.x, B.y - A.y, C.x - A.x, C.y - A.y);
    // The divisor is four times the area: sides 3, 4, 5 give 60 / 24 = 2.5.
    return ab * bc * ca / std::fabs(2 * c);
}

bool SegmentsCross(const CPoint2D& P1, const CPoint2D& P2, const CPoint2D& P3, const CPoint2D& P4) {
    const double a = Cross(P1.x - P3.x, P1.y - P3.y, P2.x - P3.x, P2.y - P3.y);
    const double b = Cross(P1.x - P4.x, P1.y - P4.y, P2.x - P4.x, P2.y - P4.y);
    const double c = Cross(P1.x - P3.x, P1.y - P3.y, P1.x - P4.x, P1.y - P4.y);
    const double d = Cross(P2.x - P3.x, P2.y - P3.y, P2.x - P4.x, P2.y - P4.y);
    // a and b place P3 and P4 against line P1P2; c and d place P1 and P2 against line P3P4. The
    // margin is absolute and does not scale: segments of length 0.4 crossing squarely at their
    // middles give -0.0064 and do not count.
    return a * b < -0.01 && c * d < -0.01;
}

bool PointInTriangle(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& P) {
    if (P.IsEqual(A) || P.IsEqual(B) || P.IsEqual(C)) return false;
    // Each product is zero or less when P is on or left of the edge. The slack bounds a cross
    // product, not a distance, so longer edges admit a thinner strip.
    return Cross(P.x - A.x, P.y - A.y, B.x - A.x, B.y - A.y) <= 1e-6 &&
           Cross(P.x - B.x, P.y - B.y, C.x - B.x, C.y - B.y) <= 1e-6 &&
           Cross(P.x - C.x, P.y - C.y, A.x - C.x, A.y - C.y) <= 1e-6;
}

bool IntersectSegments2D(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& D,
                         CPoint2D& out) {
    const double rx = B.x - A.x, ry = B.y - A.y;
    const double sx = D.x - C.x, sy = D.y - C.y;
    const double qx = C.x - A.x, qy = C.y - A.y;
    const double den = Cross(rx, ry, sx, sy);
    if (den == 0.0) return false;
    // Solves A + t * r = C + u * s; crossing with s removes u. A (0,0), B (4,0), C (1,-1), D
    // (1,1): den = 8, t = 0.25, u = 0.5, out = (1,0).
    const double t = Cross(qx, qy, sx, sy) / den;
    out = CPoint2D(A.x + t * rx, A.y + t * ry);
    if (t < 0 || t > 1) return false;
    const double u = Cross(qx, qy, rx, ry) / den;
    return u >= 0 && u <= 1;
}

double TriangleArea3D(const CPoint3D& P, const CPoint3D& Q, const CPoint3D& R) {
    const double ux = Q.x - P.x, uy = Q.y - P.y, uz = Q.z - P.z;
    const double wx = R.x - P.x, wy = R.y - P.y, wz = R.z - P.z;
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len < 1e-8) return 0.0;
    const vec3f n(static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len));
    const vec3f p(P), q(Q), r(R);
    // The cross products are taken about the origin, so float error grows with the triangle's
    // distance from it.
    return std::fabs(dot(n, cross(p, q) + cross(q, r) + cross(r, p))) / 2.0;
}

double PointLineDistance3D(const CPoint3D& P, const CPoint3D& Q, const CPoint3D& R) {
    return 2.0 * TriangleArea3D(P, Q, R) / Dist3(Q, R);
}

double SegmentAngleDeg3D(const CPoint3D& A, const CPoint3D& B, const CPoint3D& C, const CPoint3D& D) {
    const CPoint3D E(C.x + (B.x - A.x), C.y + (B.y - A.y), C.z + (B.z - A.z));
    const double ab = Dist3(A, B), cd = Dist3(C, D);
    const double v = ab * cd;
    if (v < 1e-8) return 0.0;
    // E is C moved by B - A, so twice the area of CDE over v is the sine. Rounding can push it
    // past 1, where asin would give NaN.
    const double k = std::min(std::fabs(2.0 * TriangleArea3D(C, D, E) / v), 1.0);
    const double alpha = std::asin(k) * kRadToDeg;
    // asin stops at 90 degrees; the squared side ED tells the obtuse case. Directions (1,0,0) and
    // (-1,1,0): 1 + 2 < 5, so 45 becomes 135.
    return ab * ab + cd * cd >= Dist3Sq(E, D) ? alpha : 180.0 - alpha;
}

double SignedPointPlaneDistance(const CPoint3D& P, const CPoint3D& A, const CPoint3D& B, const CPoint3D& C) {
    const vec3f a(A), b(B), c(C), p(P);
    // The distance is negative on the side n points to, and swapping two corners flips the sign.
    const vec3f n = cross(a - c, b - c);
    const float len = n.length();
    if (len < 1e-8f) return 0.0;
    // Divided component by component (not by a rounded 1 / len); not normalized(), whose
    // guard is stricter than the 1e-8 above.
    return dot(a - p, vec3f(n.x / len, n.y / len, n.z / len));
}

double PointPlaneDistance(const CPoint3D& P, const CPoint3D& A, const CPoint3D& B, const CPoint3D& C) {
    // A degenerate plane also yields 0, so 0 alone does not prove that P lies on the plane.
    return std::fabs(SignedPointPlaneDistance(P, A, B, C));
}

double TriangleCircumdiameter3D(const CPoint3D& A, const CPoint3D& B, const CPoint3D& C) {
    const double c = Dist3(A, B), a = Dist3(B, C), b = Dist3(A, C);
    // Coincident corners leave the angle at B undefined: no finite circle either.
    if (c * a == 0.0) return 1e10;
    const double k = (c * c + a * a - b * b) / (2 * c * a);
    // Keeps 1 - k * k away from zero below. Only the angle at B is tested, so for thin triangles
    // the corner order can matter.
    if (std::fabs(1 - std::fabs(k)) < 1e-4) return 1e10;
    const double t = c - a * k;
    // Equals b / sin(B). With c = 3, a = 4, b = 5: k = 0, t = 3, result 5, twice what
    // TriangleCircumradius gives.
    return std::sqrt(a * a + t * t / (1 - k * k));
}

void Multiply3x3(double P[9], const double M[9]) {
    // P is read until the last product, so results wait here. With points as row vectors, as
    // CPointTree::Transform applies them, the old P acts first and M second.
    double r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[3 * i + j] = P[3 * i] * M[j] + P[3 * i + 1] * M[3 + j] + P[3 * i + 2] * M[6 + j];
        }
    }
    std::copy(r, r + 9, P);
}
