/*
 * Turns downward-facing facets, feature edges or lowest points of a mesh into regions, each with a
 * cutter bound to a support mesh. Overhangs take three steps in order: FindOverhangRegions groups
 * facets, CollectRegionEdges finds their outlines, BuildRegionSlabs builds the slabs and skips
 * regions without an outline. The other region builders bind their cutters at once. A cutter may
 * be bound to a mesh that its region does not own, so regions must be cleared while that mesh
 * still exists.
 */
#include "slicer/support_generator.h"

#include <cstdio>
#include <vector>

#include "geometry/facet_region.h"

namespace {

constexpr double kReleaseHeight = -1e20;

}  // namespace

void AddClosedBox(CSTLModel& mesh, const CPoint3D& lo, const CPoint3D& hi) {
    // Corners 0 to 3 run counter-clockwise round the bottom seen from above, 4 to 7 lie directly
    // over them. lo must be below hi on every axis: one swapped axis turns the facets inside out.
    const CPoint3D p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    static const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : f) mesh.AddFacet(p[t[0]], p[t[1]], p[t[2]]);
}

void SupportRegion::ReleaseCutter() {
    if (cutter.model == nullptr) return;
    // The region's own slab is cleared or destroyed next; a model's support mesh stays.
    if (cutter.model == &slab) {
        cutter.DropMesh();
        return;
    }
    double h = kReleaseHeight;
    cutter.SliceAt(&h);
    cutter.model = nullptr;
}

SupportRegion::~SupportRegion() {
    ReleaseCutter();
    surface.SetSize(0);
}

CSupportGenerator::~CSupportGenerator() {
    ClearRegions();
}

void CSupportGenerator::ClearRegions() {
    while (!regions.IsEmpty()) delete regions.RemoveHead();
}

int CSupportGenerator::FindOverhangRegions() {
    if (model == nullptr) return 0;
    const double limit = normalLimit;
    auto overhang = [limit](const CFacet* f) { return limit > static_cast<double>(f->m_Normal.z); };
    std::vector<CFacet*> queue;
    for (CFeatureSurface* s : model->m_Surfaces) {
        for (CFacet* f : *s) {
            if (overhang(f)) {
                f->m_nMark = 1;
                f->m_nFlags |= kFacetDownFacing;
                queue.push_back(f);
            } else {
                f->m_nMark = 0;
                f->m_nFlags &= ~kFacetDownFacing;
            }
        }
    }
    // Marks are complete before growth starts. If A and B share an edge and C stands apart, A
    // takes B, B is skipped here, and C seeds a second region.
    for (CFacet* seed : queue) {
        if (seed->m_nMark == 0) continue;
        auto* region = new SupportRegion;
        CFeatureSurface& surface = region->surface;
        surface.Add(seed);
        seed->m_nMark = 0;
        GrowFacetRegion(
            seed, kFacetEdgeConnected,
            [&overhang](CFacet* g) {
                if (g->m_nMark != 1 || !overhang(g)) return false;
                // Cleared on acceptance, so a facet reached again from another neighbour is
                // refused and not listed twice.
                g->m_nMark = 0;
                return true;
            },
            [&surface](CFacet* g) { surface.Add(g); });
        surface.GetBoundBox();
        const double area = surface.m_dArea > 0 ? surface.m_dArea : surface.GetArea();
        // At the default minArea an area of exactly 5.0 still depends on the edge check, which
        // larger regions skip.
        if (area > minArea || surface.CheckNeighbourEdges() != 0) {
            regions.AddTail(region);
        } else {
            for (CFacet* f : surface) f->m_nFlags &= ~kFacetDownFacing;
            delete region;
        }
    }
    return 1;
}

void CSupportGenerator::CollectRegionEdges() {
    for (SupportRegion* region : regions) region->surface.CollectBoundaryEdges();
}

void CSupportGenerator::BuildRegionSlabs() {
    for (SupportRegion* region : regions) BuildRegionSlab(*region);
}

void CSupportGenerator::BuildRegionSlab(SupportRegion& region) const {
    if (region.surface.m_BoundaryEdges.IsEmpty()) return;
    // The cutter's sweep state lives in the slab's facets: release it before they go.
    region.ReleaseCutter();
    CSTLModel& slab = region.slab;
    slab.Clear();
    if (supportDistance > 0) {
        region.surface.BuildExtrudedSupport(&slab, supportDistance);
        region.surface.BuildSupportCaps(&slab, supportDistance);
    }
    // Bound even when supportDistance left the slab empty, so the region still has a cutter.
    region.cutter.model = &slab;
}

int CSupportGenerator::UseModelSupports(CSTLModel* mesh) {
    // Old regions go first: their cutters may be bound to this mesh's support models, and
    // releasing such a cutter slices its model.
    ClearRegions();
    mesh->ClearSupportModels();
    mesh->BuildSurfaceSupports(supportDistance);
    mesh->BuildEdgeSupports(supportDistance);
    for (CSTLModel* support : mesh->m_SupportModels) {
        auto* region = new SupportRegion;
        region->cutter.model = support;
        regions.AddTail(region);
    }
    return mesh->m_SupportModels.GetCount();
}

int CSupportGenerator::AddEdgeSupports() {
    model->FindFeatureEdges(-1, supportAngle, supportAngle, 5.0);
    for (int k = 0; k < model->m_FeatureEdges.GetSize(); ++k) {
        auto* region = new SupportRegion;
        model->m_FeatureEdges[k]->BuildSupportWall(&region->slab, 0, 1.0, supportDistance, supportDistance);
        char name[64];
        std::snprintf(name, sizeof(name), "SuspendEdge Support: %d th", k);
        region->slab.SetPath(name);
        region->cutter.model = &region->slab;
        regions.AddTail(region);
    }
    return 1;
}

int CSupportGenerator::AddPointSupports() {
    CVertexList lowest{10};
    model->m_VertexTree.CollectVertices(lowest, 1);
    for (const tagVertexNode* v : lowest) {
        auto* region = new SupportRegion;
        // The box also reaches 1 above the point, into the part: for a point at (10, 10, 0) and
        // distance 0.6 it spans 9 to 11 in x and y, and -0.6 to 1 in z.
        AddClosedBox(region->slab, CPoint3D(v->x - 1, v->y - 1, v->z - supportDistance),
                     CPoint3D(v->x + 1, v->y + 1, v->z + 1));
        region->cutter.model = &region->slab;
        regions.AddTail(region);
    }
    return 1;
}

CSTLModel* CSupportGenerator::MakeProjectedSupport(CFeatureSurface& surface, double base) {
    surface.CollectBoundaryEdges();
    CSTLModel* mesh = surface.BuildProjectedSupport(nullptr, base);
    for (const CFacet* f : surface) {
        const auto* v = f->m_pVertex;
        // The surface faces down, so its copy is wound in reverse to face up as the top cap; the
        // shadow at base keeps the original order and faces down.
        mesh->AddFacet(*v[0], *v[2], *v[1]);
        mesh->AddFacet(CPoint3D(v[0]->x, v[0]->y, base), CPoint3D(v[1]->x, v[1]->y, base),
                       CPoint3D(v[2]->x, v[2]->y, base));
    }
    mesh->UpdateNormals();
    return mesh;
}

int CSupportGenerator::CollectSurfaceEdges(CFeatureSurface& surface) {
    return surface.CollectBoundaryEdges();
}

bool CSupportGenerator::BoxesOverlap(const CBoundBox3D& a, const CBoundBox3D& b) {
    // Strict comparisons make touching boxes overlap: one ending at x = 5 meets one starting at 5.
    return !(b.m_ptMin.z > a.m_ptMax.z || b.m_ptMin.y > a.m_ptMax.y || b.m_ptMin.x > a.m_ptMax.x ||
             a.m_ptMin.z > b.m_ptMax.z || a.m_ptMin.y > b.m_ptMax.y || a.m_ptMin.x > b.m_ptMax.x);
}
