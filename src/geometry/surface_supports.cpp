// The overhang half of the support pass: down-facing facets grown into overhang surfaces,
// filtered by area, and given prism-shaped support meshes.

#include <cmath>
#include <cstdio>
#include <numbers>

#include "geometry/facet_region.h"
#include "geometry/feature_surface.h"
#include "geometry/stl_model.h"

namespace {

constexpr const char* kSurfaceSupportPath = "extend.stl";
constexpr const char* kSurfaceSupportHeader = "EXTEND SUPPORT STRUCT";

CPoint3D Lowered(const CPoint3D& p, double d) {
    return CPoint3D(p.x, p.y, p.z - d);
}

CPoint3D AtHeight(const CPoint3D& p, double z) {
    return CPoint3D(p.x, p.y, z);
}

// A null mesh is replaced by a new one, so the caller must use the returned pointer; it is the
// only reference to that mesh.
CSTLModel* SupportMesh(CSTLModel* mesh) {
    if (mesh == nullptr) mesh = new CSTLModel;
    mesh->SetPath(kSurfaceSupportPath);
    std::snprintf(mesh->m_szHeader, sizeof(mesh->m_szHeader), "%s", kSurfaceSupportHeader);
    return mesh;
}

}  // namespace

// Hangs two triangles from each boundary edge down to z = base, whatever the edge's own height.
// m_BoundaryEdges is read as it stands, so CollectBoundaryEdges must run first.
CSTLModel* CFeatureSurface::BuildProjectedSupport(CSTLModel* mesh, double base) {
    mesh = SupportMesh(mesh);
    for (const CEdge3D& edge : m_BoundaryEdges) {
        const CPoint3D& s = edge.m_ptStart;
        const CPoint3D& e = edge.m_ptEnd;
        mesh->AddFacet(s, e, AtHeight(s, base));
        mesh->AddFacet(AtHeight(s, base), e, AtHeight(e, base));
    }
    return mesh;
}

CSTLModel* CFeatureSurface::BuildExtrudedSupport(CSTLModel* mesh, double d) {
    mesh = SupportMesh(mesh);
    // Corners: start, end, and the two lowered.
    static constexpr int kDown[2][3] = {{0, 1, 2}, {3, 2, 1}};
    static constexpr int kUp[2][3] = {{1, 0, 2}, {2, 3, 1}};
    // With a negative d, Lowered raises the corners (z = 5 and d = -2 give 7), which would turn
    // the walls inside out; the mirrored corner order keeps them facing the same way.
    const auto& facets = d > 0 ? kDown : kUp;
    for (const CEdge3D& edge : m_BoundaryEdges) {
        const CPoint3D& s = edge.m_ptStart;
        const CPoint3D& e = edge.m_ptEnd;
        const CPoint3D corners[4] = {s, e, Lowered(s, d), Lowered(e, d)};
        mesh->AddFacetPair(corners, facets[0], facets[1]);
    }
    return mesh;
}

void CFeatureSurface::BuildSupportCaps(CSTLModel* mesh, double d) {
    for (const CFacet* f : *this) {
        const auto* v = f->m_pVertex;
        // Swapping two corners turns the copy of a down-facing facet upwards, as the top of the
        // solid.
        mesh->AddFacet(*v[0], *v[2], *v[1]);
        if (d > 0) mesh->AddFacet(Lowered(*v[0], d), Lowered(*v[1], d), Lowered(*v[2], d));
    }
}

void CFeatureSurface::BuildOffsetSurface(CSTLModel* mesh, double d) {
    // Must come first: the loop reads the moved points through OffsetNode.
    OffsetVertices(d);
    for (const CFacet* f : *this) {
        mesh->AddFacet(OffsetNode(f->m_pVertex[0])->data, OffsetNode(f->m_pVertex[1])->data,
                       OffsetNode(f->m_pVertex[2])->data);
    }
}

// Joins the surface's rim to its offset copy. The offset points are read here, not made, so
// OffsetVertices (or BuildOffsetSurface, which calls it) has to run before.
void CFeatureSurface::BuildOffsetWalls(CSTLModel* mesh, double d) {
    CollectBoundaryPairs();
    // The list is flat, two entries to an edge, hence the double step; an odd last entry is
    // ignored.
    for (auto* node = m_BoundaryPairs.m_pNodeHead; node != nullptr && node->pNext != nullptr;
         node = node->pNext->pNext) {
        const tagVertexNode* a = node->data;
        const tagVertexNode* b = node->pNext->data;
        const CPoint3D& a1 = OffsetNode(a)->data;
        const CPoint3D& b1 = OffsetNode(b)->data;
        if (d > 0) {
            mesh->AddFacet(*a, *b, a1);
            mesh->AddFacet(a1, *b, b1);
        } else {
            mesh->AddFacet(*a, a1, *b);
            mesh->AddFacet(*b, a1, b1);
        }
    }
}

int CSTLModel::FindOverhangSurfaces(int mode, double angle) {
    ClearOverhangSurfaces();
    const double c = std::cos(angle * std::numbers::pi / 180.0);
    ForEachFacet([c](CFacet* f) {
        // Unit normals less than `angle` degrees from straight down qualify: 45 gives c = 0.707,
        // so z = -0.8 is in and z = -0.6 is out.
        if (f->m_Normal.z < -c) {
            f->m_nMark = 1;
            f->m_nFlags |= kFacetDownFacing;
        } else {
            f->m_nMark = 0;
            f->m_nFlags &= ~kFacetDownFacing;
        }
    });
    // A second pass, since growth reads the neighbours' marks and these must all be set by then.
    // Mark 1 means waiting; clearing it on entry puts each facet in exactly one surface, while
    // kFacetDownFacing stays set.
    ForEachFacet([this, mode](CFacet* f) {
        if (f->m_nMark != 1) return;
        auto* surface = new CFeatureSurface;
        surface->m_nKind = kSurfaceOverhang;
        surface->m_nState = kSurfaceEnabled;
        m_OverhangSurfaces.Add(surface);
        surface->Add(f);
        f->m_nMark = 0;
        GrowFacetRegion(
            f, mode == 0 ? kFacetVertexConnected : kFacetEdgeConnected,
            [](CFacet* g) {
                if (g->m_nMark != 1) return false;
                g->m_nMark = 0;
                return true;
            },
            [surface](CFacet* g) { surface->Add(g); });
        surface->GetBoundBox();
    });
    return m_OverhangSurfaces.GetSize();
}

int CSTLModel::FilterOverhangSurfaces(double minArea) {
    int enabled = m_OverhangSurfaces.GetSize();
    for (CFeatureSurface* surface : m_OverhangSurfaces) {
        surface->m_nState |= kSurfaceEnabled;
        const double area =
            surface->m_dProjectedArea > 0.0 ? surface->m_dProjectedArea : surface->GetProjectedArea();
        // An area equal to minArea passes. Smaller surfaces stay enabled, and counted, only if
        // IsIsolatedAtBottom holds.
        if (!(minArea > area)) continue;
        if (surface->IsIsolatedAtBottom()) {
            surface->m_nKind += kSurfaceSmallEnabled;
        } else {
            surface->m_nState &= ~kSurfaceEnabled;
            --enabled;
        }
    }
    return enabled;
}

void CSTLModel::BuildSurfaceSupports(double d) {
    const double zmin = m_VertexTree.m_Box.m_ptMin.z;
    for (CFeatureSurface* surface : m_OverhangSurfaces) {
        // With d <= 0 the enabled state is not looked at and each surface gets a support.
        if (d > 0 && (surface->m_nState & kSurfaceEnabled) == 0) continue;
        auto* support = new CSTLModel;
        m_SupportModels.AddTail(support);
        // Fills the edge list that both wall builders walk.
        surface->CollectBoundaryEdges();
        if (d > 0)
            surface->BuildExtrudedSupport(support, d);
        else
            surface->BuildProjectedSupport(support, zmin + d);
        surface->BuildSupportCaps(support, d);
    }
}
