#pragma once
// CFacet: the triangle of the indexed mesh. It refers to three shared vertex records,
// stores its unit normal in float32 and carries a work mark and flag bits through which the
// grouping, overhang, feature-edge, support and inspection passes and the slicer talk.
// Adjacency is not stored: each vertex lists the facets using it, and neighbours are found
// through those lists.
//
// Conventions:
// - Corners V0, V1, V2 in winding order; the normal is the unit vector of
//   (V1 - V0) x (V2 - V0), i.e. counter-clockwise seen from outside. After Update, V0 is
//   the lowest corner (the earliest of equal lowest z).
// - A degenerate facet (|cross| <= 1e-10) gets the normal (1, 1, 1).
// - The work mark is scratch of one pass at a time; passes leave it at 0.
// - The 2D clip routines take counter-clockwise triangles, y axis up; a side value is
//   taken as 0 within 1e-5 of the line.

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "geometry/facet_pool.h"
#include "geometry/geometry_types.h"
#include "geometry/math3d.h"
#include "geometry/record_ref.h"
#include "geometry/vertex_record.h"

// Flag bits.
inline constexpr int kFacetSideMask = 0x3;  // 1 or 2, written as a whole value
inline constexpr int kFacetDownFacing = 0x10;
inline constexpr int kFacetUpFacing = 0x20;
inline constexpr int kFacetReversedDuplicate = 0x100;  // same vertices, reverse order
inline constexpr int kFacetSameDuplicate = 0x200;      // same vertices, same cyclic order
// The flags from this bit up are a pass's own (the surface preparation's), 0 outside it.
inline constexpr int kFacetWorkShift = 10;

class CFacet {
public:
    CFacet() = default;
    CFacet(tagVertexNode* v0, tagVertexNode* v1, tagVertexNode* v2) : m_pVertex{v0, v1, v2} {}
    // Copies take the vertex references and the normal; work mark and flags start at 0.
    CFacet(const CFacet& other)
        : m_pVertex{other.m_pVertex[0], other.m_pVertex[1], other.m_pVertex[2]}, m_Normal(other.m_Normal) {}
    CFacet& operator=(const CFacet& other);
    // Not virtual: nothing derives from a facet, and a million facets would carry a table
    // pointer each.
    ~CFacet() = default;
    // Facet records come from blocks (geometry/facet_pool.h).
    // A facet's own slot straight from the pool, in line: a mesh's loading makes millions.
    // Classes made from CFacet are larger and go through the pool's functions.
    static void* operator new(std::size_t size) {
        return kSlotPoolActive && size == sizeof(CFacet) ? TakeSlot(size) : AllocateFacetSlot(size);
    }
    static void operator delete(void* slot, std::size_t size) noexcept {
        if (kSlotPoolActive && size == sizeof(CFacet) && slot != nullptr)
            GiveSlot(slot, size);
        else
            ReleaseFacetSlot(slot, size);
    }

    void UpdateNormal();
    // The same from its corners as given (those it refers to, in its order): a facet just
    // made has them in hand.
    void UpdateNormalFrom(const tagVertexNode& a, const tagVertexNode& b, const tagVertexNode& c);
    // UpdateNormal, lowest corner first (winding kept), mark 0, flags = side value only
    // (2 when V2.z >= V1.z, else 1). True when the corners were turned: the normal was
    // computed from them as they were, so a second Update may differ in its last bits.
    bool Update();
    // What Update does to a facet whose corners have not moved since its last Update: the
    // normal and the turn it gave stay; mark 0 and the side value again.
    void UpdateUnmoved() {
        m_nMark = 0;
        m_nFlags = KnownRecord(m_pVertex[2])->z >= KnownRecord(m_pVertex[1])->z ? 2 : 1;
    }
    // Area in float32 from the corners and the stored normal; inline, since the mesh's area
    // and volume sum it over every facet. The corners are set (no null test for them).
    // Forced: left to itself the compiler calls it, once a facet, from the surface growth.
    [[gnu::always_inline]] float GetArea() const {
        const vec3f a(*KnownRecord(m_pVertex[0])), b(*KnownRecord(m_pVertex[1])), c(*KnownRecord(m_pVertex[2]));
        return std::fabs(dot(m_Normal, cross(a, b) + cross(b, c) + cross(c, a))) / 2.0f;
    }
    // Area of the facet's shadow on the xy plane.
    double GetProjectedArea() const;

    bool HasVertex(const tagVertexNode* v) const {
        // Only a null v can match an unset corner; the neighbour searches ask millions of
        // times with a real vertex, which then needs no null test per corner.
        if (v == nullptr) return m_pVertex[0] == nullptr || m_pVertex[1] == nullptr || m_pVertex[2] == nullptr;
        return KnownRecord(m_pVertex[0]) == v || KnownRecord(m_pVertex[1]) == v || KnownRecord(m_pVertex[2]) == v;
    }
    // First facet in A's list, other than this, that uses B; null when none. Inline: the
    // regroupings ask it three times a facet.
    CFacet* GetAdjacentFacet(const tagVertexNode* A, const tagVertexNode* B) const {
        for (int i = 0; i < A->m_nFacets; ++i) {
            CFacet* f = KnownRecord(A->m_ppFacets[i]);
            if (f != this && f->HasVertex(B)) return f;
        }
        return nullptr;
    }
    // First facet in A's list, other than this, whose winding runs B -> A (the consistently
    // oriented neighbour across this facet's edge A -> B); null when none.
    CFacet* GetOrientedAdjacentFacet(const tagVertexNode* A, const tagVertexNode* B) const;
    // Every facet in A's list, other than this, that uses B, at most max; returns the count.
    int GetAdjacentFacets(const tagVertexNode* A, const tagVertexNode* B, CFacet** out, int max) const;
    // Among the facets across A-B: the first with a non-zero work mark, else the last one.
    CFacet* FindMarkedFacetAround(const tagVertexNode* A, const tagVertexNode* B) const;
    // 0 when t > |normal.z|; else 2, 4, 6 or 8 by the signs of normal.z and normal.y > t,
    // minus 1 when normal.x > t.
    int ClassifyNormal(double t) const;
    // 1 for up- or down-facing facets; 0 when A-B is not an edge of this facet; otherwise
    // 1 when the z of (edge in winding direction) x normal is >= 0.
    int TestEdgeSide(const tagVertexNode* A, const tagVertexNode* B) const;

    CRecordRef<tagVertexNode> m_pVertex[3] = {nullptr, nullptr, nullptr};
    vec3f m_Normal;
    int m_nMark = 0;
    int m_nFlags = 0;
};

// For a sweep over a list of facets that reads each one's corners: fetches the record of the
// facet kFacetSweepAhead places on from `at` and the corners of the one half as far on, whose
// record the previous steps fetched; changes nothing. After a regrouping the records and their
// corners lie anywhere in memory, and the sweep would wait on each in turn.
// Always inlined: a call of it on its own would be found free of effects (a prefetch counts
// as none) and dropped whole.
inline constexpr int kFacetSweepAhead = 8;
template <class Ref>
[[gnu::always_inline]] inline void PrefetchFacetSweep(const Ref* facets, int at, int count) {
    const auto facet = [facets](int i) -> const CFacet* {
        if constexpr (std::is_pointer_v<Ref>)
            return facets[i];
        else
            return KnownRecord(facets[i]);
    };
    if (at + kFacetSweepAhead < count) __builtin_prefetch(facet(at + kFacetSweepAhead));
    if (at + kFacetSweepAhead / 2 < count) {
        const CFacet* ahead = facet(at + kFacetSweepAhead / 2);
        for (int k = 0; k < 3; ++k) __builtin_prefetch(KnownRecord(ahead->m_pVertex[k]));
    }
}

// A moved by d along the angle-weighted normal of the facets around it.
CPoint3D OffsetVertexAlongNormal(const tagVertexNode* A, double d);
// The overhang thickening's lift of A (0 up to 45 degrees of overhang, d from about 63.4
// degrees): raises A's z by it and returns it.
double LiftVertex(tagVertexNode* A, double d);
// A is the first corner of each of its facets and, mode 0: none is up-facing and none has
// normal.z < 0; other modes: none is down-facing and none has normal.z > 0. True without
// facets.
bool IsVertexLowestOfFacets(const tagVertexNode* A, int mode);

// Sets P.z to the height at (P.x, P.y) of the plane through T0, T1, T2 (undefined for a
// plane standing vertically).
void PlaneZAt(CPoint3D& P, const CPoint3D& T0, const CPoint3D& T1, const CPoint3D& T2);
// Overlap of two segments on one line, compared along AB (by x, or y when A.x = B.x); 0 when
// CD runs against AB, when they only touch or are apart, or when A = B.
int OverlapCollinearSegments(const CPoint2D& A, const CPoint2D& B, const CPoint2D& C, const CPoint2D& D,
                             CEdge2D& out);
// The part of segment AB inside the counter-clockwise triangle T; 0 when it misses the
// triangle or only touches it. Crossing points carry attributes 0; an end point inside the
// triangle keeps its own.
int ClipSegmentToTriangle2D(const CPoint2D& A, const CPoint2D& B, const CPoint2D T[3], CEdge2D& out);
// AB clipped to the facet's outline seen from above, with P and Q lifted onto the facet's
// plane. A facet whose shadow on the xy plane has no area gives 0.
int ClipSegmentToFacet(const CPoint2D& A, const CPoint2D& B, const CFacet& facet, CPoint3D& P, CPoint3D& Q);
