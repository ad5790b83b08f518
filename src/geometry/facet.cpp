/*
 * Measures facets, finds their neighbours, moves vertices and clips segments to facets. Neighbour
 * searches go through a vertex's own facet list, so they find only what is entered there. Update
 * puts the lowest corner first, which IsVertexLowestOfFacets relies on, and sets the normal that
 * the classifying functions read. ClipSegmentToFacet works on the facet's shadow in XY:
 * ClipSegmentToTriangle2D cuts the segment, passing a line along an edge to
 * OverlapCollinearSegments, and PlaneZAt then adds the heights.
 */
#include "geometry/facet.h"

#include <algorithm>
#include <cmath>

#include "geometry/plane_geometry.h"

namespace {

int IndexOf(const CFacet& f, const tagVertexNode* v) {
    for (int i = 0; i < 3; ++i) {
        if (f.m_pVertex[i] == v) return i;
    }
    return -1;
}

// Side of P against the directed line U -> V: positive to the right; 0 within 1e-5.
double Side(const CPoint2D& P, const CPoint2D& U, const CPoint2D& V) {
    const double vx = V.x - U.x, vy = V.y - U.y;
    // This is the distance times the length of UV; the callers here use only its sign. U (0, 0), V
    // (0, 2) and P (1, 1) give 1 * 2 - 1 * 0 = 2, so P is on the right.
    const double s = (P.x - U.x) * vy - (P.y - U.y) * vx;
    const double len2 = vx * vx + vy * vy;
    // The quotient as such: multiplying through by len2 rounds differently at the limit.
    // (U = V gives 0 / 0, which is no "less", and s is 0 then anyway.)
    if (s * s / len2 < 1e-10) return 0.0;
    return s;
}

}  // namespace

// Copies corners and normal only; the target keeps its own mark and flags.
CFacet& CFacet::operator=(const CFacet& other) {
    if (this != &other) {
        for (int i = 0; i < 3; ++i) m_pVertex[i] = other.m_pVertex[i];
        m_Normal = other.m_Normal;
    }
    return *this;
}

void CFacet::UpdateNormal() {
    // The corners of a facet being measured are set.
    UpdateNormalFrom(*KnownRecord(m_pVertex[0]), *KnownRecord(m_pVertex[1]), *KnownRecord(m_pVertex[2]));
}

void CFacet::UpdateNormalFrom(const tagVertexNode& a, const tagVertexNode& b, const tagVertexNode& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 1e-10) {
        m_Normal =
            vec3f(static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len));
    } else {
        m_Normal = vec3f(1.0f, 1.0f, 1.0f);
    }
}

// Turns the corners until the lowest comes first and returns whether that changed anything.
// Turning keeps the winding, so the normal computed before it stays valid.
bool CFacet::Update() {
    UpdateNormal();
    const double z0 = KnownRecord(m_pVertex[0])->z, z1 = KnownRecord(m_pVertex[1])->z, z2 = KnownRecord(m_pVertex[2])->z;
    int k = 0;
    // The strict comparisons leave a tie to the lower index, so a level facet is not turned.
    if (z1 < z0) k = 1;
    if (z2 < (k == 0 ? z0 : z1)) k = 2;
    if (k != 0) {
        const CRecordRef<tagVertexNode> old[3] = {m_pVertex[0], m_pVertex[1], m_pVertex[2]};
        for (int i = 0; i < 3; ++i) m_pVertex[i] = old[(k + i) % 3];
    }
    m_nMark = 0;
    // The side value of the turned corners: V2.z against V1.z after the turn.
    const double zs[3] = {z0, z1, z2};
    // Heights 5, 2, 3 give k = 1 and the order 2, 3, 5; the last is not below the middle one, so
    // the value is 2. The assignment replaces the whole word, including flags set earlier.
    m_nFlags = zs[(k + 2) % 3] >= zs[(k + 1) % 3] ? 2 : 1;
    return k != 0;
}

double CFacet::GetProjectedArea() const {
    const tagVertexNode &a = *m_pVertex[0], &b = *m_pVertex[1], &c = *m_pVertex[2];
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
}

// Neighbours wound alike run through their common edge in opposite directions, so B followed by A
// is wanted. Null at an open border, and also when the neighbour is wound the other way.
CFacet* CFacet::GetOrientedAdjacentFacet(const tagVertexNode* A, const tagVertexNode* B) const {
    for (int i = 0; i < A->m_nFacets; ++i) {
        CFacet* f = A->m_ppFacets[i];
        if (f == this) continue;
        for (int k = 0; k < 3; ++k) {
            if (f->m_pVertex[k] == B && f->m_pVertex[(k + 1) % 3] == A) return f;
        }
    }
    return nullptr;
}

// Takes neighbours of either winding; `out` needs room for `max` entries.
int CFacet::GetAdjacentFacets(const tagVertexNode* A, const tagVertexNode* B, CFacet** out, int max) const {
    int n = 0;
    for (int i = 0; i < A->m_nFacets && n < max; ++i) {
        CFacet* f = A->m_ppFacets[i];
        if (f != this && f->HasVertex(B)) out[n++] = f;
    }
    return n;
}

// The first marked neighbour wins; failing that, the last unmarked one in A's list is returned, or
// null.
CFacet* CFacet::FindMarkedFacetAround(const tagVertexNode* A, const tagVertexNode* B) const {
    CFacet* last = nullptr;
    for (int i = 0; i < A->m_nFacets; ++i) {
        CFacet* f = A->m_ppFacets[i];
        if (f == this || !f->HasVertex(B)) continue;
        if (f->m_nMark != 0) return f;
        last = f;
    }
    return last;
}

// 0 is too steep for t, 1 to 4 point up and 5 to 8 down. Normal (0.5, -0.5, 0.7) with t = 0.2 gets
// 4 as y is not above t, then 3 as x is.
int CFacet::ClassifyNormal(double t) const {
    if (t > std::fabs(m_Normal.z)) return 0;
    int code;
    if (m_Normal.z > 0) {
        code = m_Normal.y > t ? 2 : 4;
    } else {
        code = m_Normal.y > t ? 6 : 8;
    }
    if (m_Normal.x > t) code -= 1;
    return code;
}

int CFacet::TestEdgeSide(const tagVertexNode* A, const tagVertexNode* B) const {
    if ((m_nFlags & (kFacetDownFacing | kFacetUpFacing)) != 0) return 1;
    const int ia = IndexOf(*this, A), ib = IndexOf(*this, B);
    if (ia < 0 || ib < 0) return 0;
    const vec3f a(*A), b(*B);
    // The edge is taken in the facet's own direction, so swapping A and B changes nothing. The
    // cross product points out of the facet across the edge; z >= 0 means the facet descends from
    // the edge or runs level. A vertical wall gives 1 at its top edge and 0 at its bottom edge.
    const vec3f e = (ia + 1) % 3 == ib ? b - a : a - b;
    return cross(e, m_Normal).z >= 0.0f ? 1 : 0;
}

CPoint3D OffsetVertexAlongNormal(const tagVertexNode* A, double d) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int i = 0; i < A->m_nFacets; ++i) {
        const CFacet* f = A->m_ppFacets[i];
        const int k = IndexOf(*f, A);
        if (k < 0) continue;
        // Weighting by the corner angle makes the result independent of how a flat face is split:
        // one corner of 90 degrees counts as much as two of 45.
        const double w = SegmentAngleDeg3D(*A, *f->m_pVertex[(k + 1) % 3], *A, *f->m_pVertex[(k + 2) % 3]);
        sx += w * f->m_Normal.x;
        sy += w * f->m_Normal.y;
        sz += w * f->m_Normal.z;
    }
    double h = std::sqrt(sx * sx + sy * sy + sz * sz);
    // Normals that cancel out leave no direction; dividing by 1 then leaves the point practically
    // in place.
    if (h < 1e-4) h = 1.0;
    return CPoint3D(A->x + d * sx / h, A->y + d * sy / h, A->z + d * sz / h);
}

double LiftVertex(tagVertexNode* A, double d) {
    double m = 100000.0;
    for (int i = 0; i < A->m_nFacets; ++i) {
        const CFacet* f = KnownRecord(A->m_ppFacets[i]);
        if ((f->m_nFlags & kFacetDownFacing) != 0 && f->m_Normal.z < m) m = f->m_Normal.z;
    }
    if (m >= 0) return 0.0;
    // A rounded float normal may slightly exceed 1, where asin would give NaN. The cap on alpha
    // keeps tan off its pole at 90 degrees.
    const double alpha = std::asin(std::min(1.0, -m));
    const double t = std::tan(std::min(alpha, 1.5393804002589986));
    double lift;
    if (t > 2) {
        lift = d;
    } else if (t < 1) {
        lift = 0.0;
    } else {
        // The lift grows evenly from 0 at t = 1 to d at t = 2, without a jump at either limit. m =
        // -0.8 gives t = 0.8 / 0.6 = 1.333, a third of d.
        lift = (t - 1) * d;
    }
    // Moves the node itself; the normals of its facets are not recomputed here.
    A->z += lift;
    return lift;
}

// Holds for a vertex without facets too. Of corners at equal height only the one at index 0
// qualifies.
bool IsVertexLowestOfFacets(const tagVertexNode* A, int mode) {
    for (int i = 0; i < A->m_nFacets; ++i) {
        const CFacet* f = A->m_ppFacets[i];
        if (f->m_pVertex[0] != A) return false;
        if (mode == 0) {
            if ((f->m_nFlags & kFacetUpFacing) != 0 || f->m_Normal.z < 0) return false;
        } else {
            if ((f->m_nFlags & kFacetDownFacing) != 0 || f->m_Normal.z > 0) return false;
        }
    }
    return true;
}

void PlaneZAt(CPoint3D& P, const CPoint3D& T0, const CPoint3D& T1, const CPoint3D& T2) {
    const double ux = T1.x - T0.x, uy = T1.y - T0.y, uz = T1.z - T0.z;
    const double wx = T2.x - T0.x, wy = T2.y - T0.y, wz = T2.z - T0.z;
    const double dx = P.x - T0.x, dy = P.y - T0.y;
    // Zero when the triangle's shadow has no area, which ClipSegmentToFacet rules out before
    // calling.
    const double den = uy * wx - ux * wy;
    P.z = T0.z + (dy * uz * wx + dx * uy * wz - wy * uz * dx - wz * ux * dy) / den;
}

int OverlapCollinearSegments(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& D,
                             CEdge2D& out) {
    if (A.x == B.x && A.y == B.y) return 0;
    const bool byY = A.x == B.x;
    auto key = [byY](const CPoint2D& p) { return byY ? p.y : p.x; };
    // Positions along AB's direction.
    const double dir = key(B) > key(A) ? 1.0 : -1.0;
    // The factor makes AB ascend. For AB from x = 4 to 0 and CD from 3 to -2 this gives a = -4, b
    // = 0, c = -3, d = 2, so the overlap runs from C to B.
    const double a = dir * key(A), b = dir * key(B), c = dir * key(C), d = dir * key(D);
    if (d <= c) return 0;  // CD runs against AB (or has no length along it)
    if (!(c < b) || !(d > a)) return 0;
    out.m_ptStart = a > c ? A : C;  // the later start, C on a tie
    out.m_ptEnd = b < d ? B : D;    // the earlier end, D on a tie
    return 1;
}

// T must be counterclockwise, with the inside to the left of each edge. `out` is written only when
// 1 is returned.
int ClipSegmentToTriangle2D(const CPoint2D& A, const CPoint2D& B, const CPoint2D T[3], CEdge2D& out) {
    double s[3];
    for (int i = 0; i < 3; ++i) s[i] = Side(T[i], A, B);
    const bool anyRight = s[0] > 0 || s[1] > 0 || s[2] > 0;
    const bool anyLeft = s[0] < 0 || s[1] < 0 || s[2] < 0;
    if (!(anyRight && anyLeft)) {
        // An edge lies along the line: overlap only when the triangle is to its left.
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            // A segment along the edge between two triangles on opposite sides is thus reported
            // for one of them, not both.
            if (s[i] == 0 && s[j] == 0 && s[k] < 0) return OverlapCollinearSegments(A, B, T[i], T[j], out);
        }
        return 0;
    }
    // With corners on both sides, the sign changes once each way round the triangle, so both edges
    // are found.
    int exitEdge = -1, entryEdge = -1;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (exitEdge < 0 && s[i] > 0 && s[j] <= 0) exitEdge = i;
        if (entryEdge < 0 && s[i] <= 0 && s[j] > 0) entryEdge = i;
    }
    if (s[0] == 0) {
        // The line runs through T0: the other edge through T0 stands in.
        if (s[1] > 0) entryEdge = 2;
        if (s[1] < 0) exitEdge = 0;
    }
    const CPoint2D& x0 = T[exitEdge];
    const CPoint2D& x1 = T[(exitEdge + 1) % 3];
    const CPoint2D& n0 = T[entryEdge];
    const CPoint2D& n1 = T[(entryEdge + 1) % 3];
    // Nothing remains if A is already past the exit edge or B not yet past the entry edge. For
    // triangle (-1, 0), (1, 0), (1, 2) the segment (0, -1) to (0, 3) enters over edge 0 at (0, 0)
    // and leaves over edge 2 at (0, 1).
    if (Side(A, x0, x1) >= 0 || Side(B, n0, n1) >= 0) return 0;

    // An end beyond its edge is replaced by the crossing with that edge (attributes 0).
    auto clipEnd = [&A, &B](const CPoint2D& end, const CPoint2D& e0, const CPoint2D& e1) {
        if (Side(end, e0, e1) <= 0) return end;
        CPoint2D crossing;
        IntersectSegments2D(A, B, e0, e1, crossing);
        return crossing;
    };
    out.m_ptEnd = clipEnd(B, x0, x1);
    out.m_ptStart = clipEnd(A, n0, n1);
    return 1;
}

int ClipSegmentToFacet(const CPoint2D& A, const CPoint2D& B, const CFacet& facet, CPoint3D& P, CPoint3D& Q) {
    const tagVertexNode &v0 = *facet.m_pVertex[0], &v1 = *facet.m_pVertex[1], &v2 = *facet.m_pVertex[2];
    // A shadow without area has no inside, and no plane height either.
    if ((v1.y - v0.y) * (v2.x - v0.x) - (v1.x - v0.x) * (v2.y - v0.y) == 0.0) return 0;
    CPoint2D T[3];
    // Seen from above, a facet facing down is clockwise; swapping two corners gives the order the
    // clipping needs. The heights can use the unswapped corners, as the plane is the same.
    if (facet.m_Normal.z < 0) {
        T[0] = CPoint2D(v0.x, v0.y);
        T[1] = CPoint2D(v2.x, v2.y);
        T[2] = CPoint2D(v1.x, v1.y);
    } else {
        T[0] = CPoint2D(v0.x, v0.y);
        T[1] = CPoint2D(v1.x, v1.y);
        T[2] = CPoint2D(v2.x, v2.y);
    }
    CEdge2D clipped;
    if (ClipSegmentToTriangle2D(A, B, T, clipped) == 0) return 0;
    P = CPoint3D(clipped.m_ptStart.x, clipped.m_ptStart.y, 0.0);
    Q = CPoint3D(clipped.m_ptEnd.x, clipped.m_ptEnd.y, 0.0);
    PlaneZAt(P, v0, v1, v2);
    PlaneZAt(Q, v0, v1, v2);
    return 1;
}
