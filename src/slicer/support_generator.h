#pragma once
// CSupportGenerator: the part of a mesh that needs support, as small closed meshes of its
// own. On the road from mesh to printer program it sits beside the part's own cutter: the
// part slicer cuts every region's slab at every height, and the sections, grown and carried
// downward, become the support structure.
//
// Regions: connected (across edges) facets whose normal z lies below normalLimit, kept
// when larger than minArea or when CFeatureSurface::CheckNeighbourEdges accepts them. A
// region's slab is its facets (as top), the same facets lowered by supportDistance (as
// bottom) and the outline walls between: closed, normals outward. Millimetres.
//
// Facet marks: the work mark (1 free to join a region, 0 taken or no overhang) is left at
// 0; flag 0x10 marks the facets of kept regions and stays on the mesh after slicing.
// Runs on the caller's thread; one generator per mesh at a time.

#include "geometry/feature_surface.h"
#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"

// Closed axis-aligned box of twelve facets, normals outward.
void AddClosedBox(CSTLModel& mesh, const CPoint3D& lo, const CPoint3D& hi);

struct SupportRegion {
    SupportRegion() = default;
    // Releases the cutter's section (its state lives in the facets it cuts) and empties the
    // surface, whose facets belong to the mesh.
    ~SupportRegion();
    SupportRegion(const SupportRegion&) = delete;
    SupportRegion& operator=(const SupportRegion&) = delete;

    // Cuts at -1e20 so that the bound mesh keeps no sweep state, then unbinds; from the
    // region's own slab, which is cleared or destroyed right after, it unbinds only
    // (CSTLSlicer::DropMesh).
    void ReleaseCutter();

    CFeatureSurface surface;  // lists facets of the mesh
    CSTLModel slab;
    CSTLSlicer cutter;  // bound to slab, or to a support model that the mesh owns
};

using SupportRegionList = VH_CList<SupportRegion*, SupportRegion*>;

class CSupportGenerator {
public:
    CSupportGenerator() = default;
    virtual ~CSupportGenerator();
    CSupportGenerator(const CSupportGenerator&) = delete;
    CSupportGenerator& operator=(const CSupportGenerator&) = delete;

    void ClearRegions();
    // 1, or 0 without a model.
    int FindOverhangRegions();
    void CollectRegionEdges();
    // Every region with an outline gets its slab rebuilt and its cutter bound to it; a
    // supportDistance of 0 or less leaves the slabs empty.
    void BuildRegionSlabs();
    // The same for one region; it touches that region alone, so several may run at once.
    void BuildRegionSlab(SupportRegion& region) const;
    // Replaces the regions by the support meshes that `mesh` builds from its own overhang
    // surfaces and feature edges (depth supportDistance); returns their number.
    int UseModelSupports(CSTLModel* mesh);
    // One region per feature edge of the model, its slab the edge's wall; returns 1.
    int AddEdgeSupports();
    // One region per lowest point of the model, its slab a small box under it; returns 1.
    int AddPointSupports();
    // Walls from the surface's outline down to z = base, closed by the surface on top and
    // its shadow at the base; the caller owns the result.
    CSTLModel* MakeProjectedSupport(CFeatureSurface& surface, double base);
    int CollectSurfaceEdges(CFeatureSurface& surface);
    static bool BoxesOverlap(const CBoundBox3D& a, const CBoundBox3D& b);

    CSTLModel* model = nullptr;
    SupportRegionList regions{10};
    double minArea = 5.0;
    double supportAngle = 50.0;
    double normalLimit = -0.6427876096865393;  // -cos(supportAngle)
    double supportDistance = 0.6;
    double lineWidth = 0.5;
};
