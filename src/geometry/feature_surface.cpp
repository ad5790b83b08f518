/*
 * Measures and outlines a group of facets and tests how its neighbours lie against it. The outline
 * walk and the bottom test first set the work mark of the whole group to 1, so a neighbour from
 * CFacet::GetAdjacentFacet still at 0 lies outside. Measurements are recomputed on every call and
 * kept in members, while OffsetNode answers from what the last OffsetVertices built.
 */
#include "geometry/feature_surface.h"

#include <atomic>
#include <cmath>

namespace {

// Red goes in the low byte: Rgb(20, 150, 80) gives 0x00509614. A part above 255 would spill into
// the next colour.
constexpr unsigned int Rgb(unsigned int r, unsigned int g, unsigned int b) {
    return r | (g << 8) | (b << 16);
}

std::atomic<unsigned int> g_surfacesConstructed{0};

const int kEdgeStart[3] = {0, 1, 2};
const int kEdgeEnd[3] = {1, 2, 0};

bool OnEdge(const tagVertexNode* v, const tagVertexNode* a, const tagVertexNode* b) {
    return v == a || v == b;
}

// Which side of F the neighbour N rises to across the edge a-b: the unit vector from N's
// first corner on the edge to its corner off the edge, against F's normal; 0 within t.
int NeighbourSide(const CFacet& F, const CFacet& N, const tagVertexNode* a, const tagVertexNode* b,
                  double t) {
    const tagVertexNode* from;
    const tagVertexNode* to;
    if (OnEdge(N.m_pVertex[0], a, b)) {
        from = N.m_pVertex[0];
        to = OnEdge(N.m_pVertex[1], a, b) ? N.m_pVertex[2] : N.m_pVertex[1];
    } else {
        // V0 is off the edge here, so V1 is the first corner on it.
        from = N.m_pVertex[1];
        to = N.m_pVertex[0];
    }
    double dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= len;
    dy /= len;
    dz /= len;
    const double f = dx * F.m_Normal.x + dy * F.m_Normal.y + dz * F.m_Normal.z;
    // f is the sine of the angle between that side of N and F's plane: 3 up and 4 out gives 0.6,
    // hence 1. A t of 0.01 treats about 0.57 degrees either way as flat.
    if (std::fabs(f) < t) return 0;
    return f > 0 ? 1 : -1;
}

double LowestZ(const CFacetArray& facets) {
    double minZ = 1e10;
    for (const CFacet* f : facets) {
        for (const tagVertexNode* v : f->m_pVertex) {
            if (v->z < minZ) minZ = v->z;
        }
    }
    return minZ;
}

}  // namespace

const unsigned int CFeatureSurface::kPalette[8] = {Rgb(20, 150, 80),  Rgb(100, 150, 200), Rgb(20, 80, 200),
                                                   Rgb(200, 200, 50), Rgb(50, 200, 200),  Rgb(255, 120, 0),
                                                   Rgb(150, 40, 100), Rgb(200, 100, 100)};

// fetch_add returns the count before this surface, so the first takes entry 0 and the ninth entry
// 0 again.
CFeatureSurface::CFeatureSurface() : m_nColor(kPalette[g_surfacesConstructed.fetch_add(1) % 8]) {}

CFeatureSurface::~CFeatureSurface() {
    for (CFacet* f : *this) delete f;
    m_BoundaryEdges.RemoveAll();
    m_BoundaryPairs.RemoveAll();
    m_OffsetPoints.RemoveAll();
    SetSize(0);
}

double CFeatureSurface::GetProjectedArea() {
    double area = 0.0;
    for (const CFacet* f : *this) area += f->GetProjectedArea();
    m_dProjectedArea = area;
    return area;
}

double CFeatureSurface::GetMinZ() {
    m_dMinZ = LowestZ(*this);
    return m_dMinZ;
}

CBoundBox3D CFeatureSurface::GetBoundBox() {
    CBoundBox3D box;
    for (const CFacet* f : *this) {
        for (const tagVertexNode* v : f->m_pVertex) GrowBoundBox(box, *v);
    }
    m_Box = box;
    return box;
}

template <class Emit>
void CFeatureSurface::WalkOutline(Emit emit) {
    // The whole group is marked before any neighbour is looked at, or facets not yet reached would
    // pass for outsiders. In a lone square of two triangles the diagonal finds a marked neighbour
    // from both sides, so four of six edges are emitted.
    for (CFacet* f : *this) f->m_nMark = 1;
    for (CFacet* f : *this) {
        for (int e = 0; e < 3; ++e) {
            tagVertexNode* a = f->m_pVertex[kEdgeStart[e]];
            tagVertexNode* b = f->m_pVertex[kEdgeEnd[e]];
            const CFacet* n = f->GetAdjacentFacet(a, b);
            if (n == nullptr || n->m_nMark == 0) emit(a, b);
        }
    }
    for (CFacet* f : *this) f->m_nMark = 0;
}

int CFeatureSurface::CollectBoundaryEdges() {
    m_BoundaryEdges.RemoveAll();
    WalkOutline([this](tagVertexNode* a, tagVertexNode* b) { m_BoundaryEdges.AddTail(CEdge3D(*a, *b)); });
    return 1;
}

int CFeatureSurface::CollectBoundaryPairs() {
    m_BoundaryPairs.RemoveAll();
    WalkOutline([this](tagVertexNode* a, tagVertexNode* b) {
        m_BoundaryPairs.AddTail(a);
        m_BoundaryPairs.AddTail(b);
    });
    return 1;
}

int CFeatureSurface::CheckNeighbourEdges() {
    for (const CFacet* f : *this) {
        for (int e = 0; e < 3; ++e) {
            const tagVertexNode* a = f->m_pVertex[kEdgeStart[e]];
            const tagVertexNode* b = f->m_pVertex[kEdgeEnd[e]];
            const CFacet* n = f->GetAdjacentFacet(a, b);
            // TestEdgeSide returns 1 for an up-facing neighbour, which therefore ends the search
            // with 0. The facing flags must be set beforehand.
            if (n != nullptr && (n->m_nFlags & kFacetDownFacing) == 0 && n->TestEdgeSide(a, b) == 1) return 0;
        }
    }
    return 1;
}

int CFeatureSurface::IsIsolatedAtBottom() {
    const double level = LowestZ(*this) + 0.1;
    for (CFacet* f : *this) f->m_nMark = 1;
    int result = 1;
    for (CFacet* f : *this) {
        for (int e = 0; e < 3 && result == 1; ++e) {
            tagVertexNode* a = f->m_pVertex[kEdgeStart[e]];
            tagVertexNode* b = f->m_pVertex[kEdgeEnd[e]];
            // One low end is enough: with the lowest corner at 2.0, an edge from 2.05 to 7 is
            // tested, one from 2.5 to 7 skipped.
            if (!(a->z < level || b->z < level)) continue;
            const CFacet* n = f->GetAdjacentFacet(a, b);
            if (n != nullptr && n->m_nMark == 0 && NeighbourSide(*f, *n, a, b, 0.01) == 1) {
                m_BoundaryEdges.AddHead(CEdge3D(*a, *b));
                result = 0;
            }
        }
        // Leaves the loop instead of returning, so that the marks are still cleared below.
        if (result == 0) break;
    }
    for (CFacet* f : *this) f->m_nMark = 0;
    return result;
}

void CFeatureSurface::OffsetVertices(double d) {
    m_OffsetPoints.RemoveAll();
    // Emptied together with the list, because the map holds pointers to its nodes.
    m_OffsetNodes.clear();
    for (CFacet* f : *this) {
        for (const tagVertexNode* v : f->m_pVertex) {
            // Only the first visit to a vertex adds a point: a cube of 12 triangles has 36 corner
            // visits but gives 8 points.
            auto [it, added] = m_OffsetNodes.try_emplace(v, nullptr);
            if (added) it->second = m_OffsetPoints.AddTail(OffsetVertexAlongNormal(v, d));
        }
    }
}

CPoint3DList::CNode* CFeatureSurface::OffsetNode(const tagVertexNode* v) const {
    const auto it = m_OffsetNodes.find(v);
    return it == m_OffsetNodes.end() ? nullptr : it->second;
}

CSurfaceArray::~CSurfaceArray() {
    RemoveAll();
}

void CSurfaceArray::RemoveAll() {
    // Each surface's destructor also deletes the facets it still lists.
    for (CFeatureSurface* s : *this) delete s;
    SetSize(0);
}
