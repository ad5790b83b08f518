#pragma once
// Feature surfaces: the groups of facets a mesh is divided into, with their areas, lowest
// point, box, outline, neighbour and bottom tests and offset points.
//
// Ownership: a surface of the mesh's own surface array owns its facets and deletes them
// when destroyed. Overhang surfaces and the slicer's surfaces only list facets owned
// elsewhere: empty them (SetSize(0)) before they are destroyed.
//
// Conventions: outline edges run in the facets' winding order; the membership tests
// borrow the facets' work marks (1 inside the surface, 0 elsewhere) and leave them at 0.

#include <unordered_map>

#include "geometry/facet.h"
#include "geometry/geometry_types.h"
#include "geometry/vh_array.h"
#include "geometry/vh_list.h"

class CSTLModel;

using CEdge3DList = VH_CList<CEdge3D, CEdge3D&>;
// Elements are record references (geometry/record_ref.h): half the size of pointers.
using CFacetArray = VH_CArray<CRecordRef<CFacet>, CFacet*>;

inline constexpr int kSurfaceOverhang = 0x100;       // kind of an overhang surface
inline constexpr int kSurfaceSmallEnabled = 0x1000;  // kind bit: small overhang kept enabled
inline constexpr int kSurfaceEnabled = 0x100;        // state bit: support will be built

class CFeatureSurface : public CFacetArray {
public:
    // Takes the next palette colour (process-wide counter of constructed surfaces).
    CFeatureSurface();
    // Deletes the facets, empties the lists and releases the facet array.
    virtual ~CFeatureSurface();
    // A copy would leave its facets with two owners.
    CFeatureSurface(const CFeatureSurface&) = delete;
    CFeatureSurface& operator=(const CFeatureSurface&) = delete;

    // Sum of the facet areas, kept in m_dArea.
    double GetArea() {
        return SumArea([](const CFacet*, float) {});
    }
    // GetArea, handing each facet and its area to `each` on the way: one sweep for a sum
    // that needs the areas too.
    template <class Each>
    double SumArea(Each each);
    // Sum of the facet shadows on the xy plane, kept in m_dProjectedArea.
    double GetProjectedArea();
    // Lowest corner z (1e10 when empty), kept in m_dMinZ.
    double GetMinZ();
    // Box of all corners (empty box when empty), kept in m_Box.
    CBoundBox3D GetBoundBox();
    // Refills m_BoundaryEdges with the outline edges; returns 1.
    int CollectBoundaryEdges();
    // Refills m_BoundaryPairs with the outline as vertex pairs; returns 1.
    int CollectBoundaryPairs();
    // 0 when a facet has, across one of its edges, a neighbour that is not down-facing and
    // passes CFacet::TestEdgeSide on that edge; else 1.
    int CheckNeighbourEdges();
    // 0 when a low edge (a corner within 0.1 of the lowest z) borders an outside facet that
    // rises on the surface's normal side (that edge is put at the head of m_BoundaryEdges);
    // else 1.
    int IsIsolatedAtBottom();
    // Refills m_OffsetPoints with every corner moved by d along its vertex normal, once per
    // vertex, linking each vertex to its point (OffsetNode).
    void OffsetVertices(double d);
    // The node of `v`'s point in m_OffsetPoints since the last OffsetVertices; null for a
    // vertex that is not a corner of this surface.
    CPoint3DList::CNode* OffsetNode(const tagVertexNode* v) const;

    // Support bodies under the surface (surface_supports.cpp). Each goes through
    // CSTLModel::AddFacet with windings whose normals point out of the support; the two
    // wall builders use m_BoundaryEdges as CollectBoundaryEdges left it, create the mesh
    // when given none, name it "extend.stl" / "EXTEND SUPPORT STRUCT" and return it.
    // Walls from every outline edge straight down to z = base.
    CSTLModel* BuildProjectedSupport(CSTLModel* mesh, double base);
    // Walls from every outline edge down by d.
    CSTLModel* BuildExtrudedSupport(CSTLModel* mesh, double d);
    // The surface's facets with reversed winding as a support's top and, when d > 0, in
    // their own winding lowered by d as its bottom.
    void BuildSupportCaps(CSTLModel* mesh, double d);
    // The surface's facets rebuilt on its corners moved by d along their vertex normals.
    void BuildOffsetSurface(CSTLModel* mesh, double d);
    // Walls joining the outline to the offset points of OffsetVertices(d).
    void BuildOffsetWalls(CSTLModel* mesh, double d);

    static const unsigned int kPalette[8];

    unsigned int m_nColor;  // 0x00BBGGRR
    CEdge3DList m_BoundaryEdges{10};
    CVertexList m_BoundaryPairs{10};
    int m_nKind = 0;   // 0x100 overhang (+0x1000 small kept); the slicer sets 16, 32
    int m_nState = 0;  // 0x100 enabled
    double m_dArea = -1.0;
    double m_dProjectedArea = -1.0;
    double m_dMinZ = 1e10;
    CPoint3DList m_OffsetPoints{10};
    // Every corner's node in m_OffsetPoints (the vertex records do not carry it).
    std::unordered_map<const tagVertexNode*, CPoint3DList::CNode*> m_OffsetNodes;
    CBoundBox3D m_Box;

private:
    template <class Emit>
    void WalkOutline(Emit emit);
};

template <class Each>
double CFeatureSurface::SumArea(Each each) {
    double area = 0.0;
    const int count = GetSize();
    for (int i = 0; i < count; ++i) {
        PrefetchFacetSweep(GetData(), i, count);
        const CFacet* f = (*this)[i];
        const float facetArea = f->GetArea();
        each(f, facetArea);
        area += facetArea;
    }
    m_dArea = area;
    return area;
}

class CSurfaceArray : public VH_CArray<CFeatureSurface*, CFeatureSurface*> {
public:
    CSurfaceArray() = default;
    virtual ~CSurfaceArray();
    CSurfaceArray(const CSurfaceArray&) = delete;
    CSurfaceArray& operator=(const CSurfaceArray&) = delete;

    // Deletes every surface and releases the array.
    void RemoveAll();
};
