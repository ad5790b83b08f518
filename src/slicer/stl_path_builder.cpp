#include "slicer/stl_path_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/facet_region.h"

namespace {

constexpr double kReleaseHeight = -1e20;

double LineY(const CEdge2D& edge) {
    const double y = edge.m_ptStart.y;
    return y > kHatchMarkLimit ? y - kHatchMarkOffset : y;
}

CPoint3D Raised(const tagVertexNode& v, double d) {
    return CPoint3D(v.x, v.y, v.z - d);
}

// The corner hashes of a surface vertex and of its copy moved by the slab's depth, for the
// vertices met lately: a vertex comes again with each facet around it, and the patch's
// facets come in the order they were grown, neighbours close together.
class CSlabCornerHashes {
public:
    explicit CSlabCornerHashes(double depth) : m_dDepth(depth) {}
    const std::uint64_t* Of(const tagVertexNode* v) {
        Entry& e = m_Entries[(reinterpret_cast<std::uintptr_t>(v) >> 4) % kEntries];
        if (e.vertex != v) {
            e.vertex = v;
            e.hashes[0] = CVertexTree::CornerHash(v->x, v->y, v->z);
            e.hashes[1] = CVertexTree::CornerHash(v->x, v->y, v->z - m_dDepth);
        }
        return e.hashes;
    }

private:
    struct Entry {
        const tagVertexNode* vertex = nullptr;
        std::uint64_t hashes[2] = {0, 0};
    };
    static constexpr std::size_t kEntries = 256;
    double m_dDepth;
    Entry m_Entries[kEntries];
};

}  // namespace

CSTLPathBuilder::CSTLPathBuilder() = default;

CSTLPathBuilder::~CSTLPathBuilder() {
    model = nullptr;
    outputLayers = nullptr;
    FreeSurfaceRegions();
}

void CSTLPathBuilder::FreeSurfaceRegions() {
    while (!surfaceRegions.IsEmpty()) delete surfaceRegions.RemoveHead();
}

int CSTLPathBuilder::GetLayerIndex(double z, double* quotient) const {
    const double lowest = model != nullptr ? model->m_VertexTree.m_Box.m_ptMin.z : 0.0;
    const double q = (z - lowest) / layerThickness;
    if (quotient != nullptr) *quotient = q;
    if (!(std::fabs(q) < 2e9)) return q > 0 ? 2000000000 : -2000000000;
    return static_cast<int>(q);
}

int CSTLPathBuilder::BuildSurfaceRegions(int extraLayers) {
    if (CollectSurfaceRegions() == 0) return 0;
    for (tagSurfaceRegion* region : surfaceRegions) BuildRegionSlab(*region, extraLayers);
    return 1;
}

int CSTLPathBuilder::CollectSurfaceRegions() {
    if (model == nullptr) return 0;
    const double c = std::cos(surfaceAngle / 180.0 * 3.141592653589793);
    // 1 up-facing, -1 down-facing, 0 neither: what the marking below gives each facet.
    const auto kindOf = [c](const CFacet* f) {
        const double nz = f->m_Normal.z;
        return nz > c && !(nz < -c) ? 1 : nz < -c ? -1 : 0;
    };

    std::vector<CFacet*> queue;
    for (CFeatureSurface* s : model->m_Surfaces) {
        for (CFacet* f : *s) {
            const int kind = kindOf(f);
            if (kind > 0) {
                f->m_nMark = 1;
                f->m_nFlags |= kFacetUpFacing;
                queue.push_back(f);
            } else if (kind < 0) {
                f->m_nMark = 1;
                f->m_nFlags &= ~kFacetUpFacing;
                queue.push_back(f);
            } else {
                f->m_nMark = 0;
                f->m_nFlags &= ~kFacetUpFacing;
            }
        }
    }

    // Regions appended before keep their outlines taken again, as they always were.
    const CSurfaceRegionList::CNode* earlier = surfaceRegions.GetTailPosition();
    // Once a region has taken from a corner's list, every facet of its kind there is taken,
    // so no later region of that kind takes from it again: each list is searched for
    // neighbours only from then on. By creation number: the vertex whose list was taken
    // from (the vertex itself, since a corner made outside the tree can carry any number),
    // with bit 0 set once an up-facing region took from it and bit 1 once a down-facing one
    // did (the records are 8-byte aligned).
    std::vector<std::uintptr_t> takenFrom(static_cast<std::size_t>(std::max(model->m_VertexTree.m_nCount, 0)), 0);
    std::vector<CFacet*> grown;
    for (CFacet* seed : queue) {
        if (seed->m_nMark == 0) continue;
        auto* region = new tagSurfaceRegion;
        CFeatureSurface& surface = region->surface;
        const int up = seed->m_nFlags & kFacetUpFacing;
        const int kind = kindOf(seed);
        const std::uintptr_t kindBit = up != 0 ? 1 : 2;
        surface.m_nKind = up != 0 ? kSurfaceRegionUp : kSurfaceRegionDown;
        seed->m_nMark = 0;
        grown.assign(1, seed);
        // Grown over the corners in the order GetBoundBox meets them.
        CBoundBox3D box;
        // The vertex-connected growth reads every corner's facet list anyway; the facet
        // across V_k V_k+1 is the first other one in V_k's list that uses V_k+1. A facet
        // across an edge shares a corner, so it is in this region exactly when it has the
        // region's kind: the outline comes out of the same walk, facet by facet in the
        // region's order, as CollectBoundaryEdges would give it.
        for (std::size_t head = 0; head < grown.size(); ++head) {
            CFacet* f = grown[head];
            for (int k = 0; k < 3; ++k) {
                tagVertexNode* a = KnownRecord(f->m_pVertex[k]);
                tagVertexNode* b = KnownRecord(f->m_pVertex[k == 2 ? 0 : k + 1]);
                GrowBoundBox(box, *a);
                const CFacet* across = nullptr;
                const auto number = static_cast<std::size_t>(a->m_nNumber);
                if (number >= takenFrom.size()) takenFrom.resize(number + 1, 0);
                std::uintptr_t& taken = takenFrom[number];
                const auto self = reinterpret_cast<std::uintptr_t>(a);
                if ((taken & ~std::uintptr_t{3}) == self && (taken & kindBit) != 0) {
                    across = f->GetAdjacentFacet(a, b);
                } else {
                    taken = ((taken & ~std::uintptr_t{3}) == self ? taken : self) | kindBit;
                    for (int i = 0; i < a->m_nFacets; ++i) {
                        CFacet* g = KnownRecord(a->m_ppFacets[i]);
                        if (across == nullptr && g != f && g->HasVertex(b)) across = g;
                        if (g->m_nMark != 0 && (g->m_nFlags & kFacetUpFacing) == up) {
                            g->m_nMark = 0;
                            grown.push_back(g);
                        }
                    }
                }
                if (across == nullptr || kindOf(across) != kind) surface.m_BoundaryEdges.AddTail(CEdge3D(*a, *b));
            }
        }
        // Sized once: added facet by facet, a large region's array would move many times.
        surface.SetSize(static_cast<int>(grown.size()));
        for (std::size_t i = 0; i < grown.size(); ++i) surface[static_cast<int>(i)] = grown[i];
        surface.m_Box = box;
        surfaceRegions.AddTail(region);
    }

    if (earlier != nullptr) {
        for (const CSurfaceRegionList::CNode* at = surfaceRegions.GetHeadPosition();; at = at->pNext) {
            at->data->surface.CollectBoundaryEdges();
            if (at == earlier) break;
        }
    }
    return 1;
}

void CSTLPathBuilder::BuildRegionSlab(tagSurfaceRegion& region, int extraLayers) const {
    CFeatureSurface& surface = region.surface;
    const double d = surface.m_nKind == kSurfaceRegionDown ? -(layerThickness * surfaceLayers)
                                                           : layerThickness * (surfaceLayers + extraLayers);
    // A patch has about half as many corners as facets, and the slab two layers of them:
    // the exact-corner index then takes them all without growing on the way.
    region.slab.m_VertexTree.ReserveExactIndex(surface.GetSize() + surface.m_BoundaryEdges.GetCount() + 16);
    if (surface.m_nKind == kSurfaceRegionDown) {
        surface.BuildExtrudedSupport(&region.slab, d);
    } else {
        // The walls of the kernel's extrusion face outward under a down-facing surface;
        // under an up-facing one they are wound the other way round.
        static constexpr int kFirst[3] = {1, 0, 2};
        static constexpr int kSecond[3] = {2, 3, 1};
        for (const CEdge3D& edge : surface.m_BoundaryEdges) {
            const CPoint3D& a = edge.m_ptStart;
            const CPoint3D& b = edge.m_ptEnd;
            const CPoint3D corners[4] = {a, b, CPoint3D(a.x, a.y, a.z - d), CPoint3D(b.x, b.y, b.z - d)};
            region.slab.AddFacetPair(corners, kFirst, kSecond);
        }
    }
    CSlabCornerHashes known(d);
    for (const CFacet* f : surface) {
        const auto* v = f->m_pVertex;
        const std::uint64_t* h0 = known.Of(v[0]);
        const std::uint64_t* h1 = known.Of(v[1]);
        const std::uint64_t* h2 = known.Of(v[2]);
        const std::uint64_t top[3] = {h0[0], h1[0], h2[0]};
        const std::uint64_t raised[3] = {h1[1], h0[1], h2[1]};
        region.slab.AddFacet(*v[0], *v[1], *v[2], top);
        region.slab.AddFacet(Raised(*v[1], d), Raised(*v[0], d), Raised(*v[2], d), raised);
    }
    region.cutter.model = &region.slab;
    double h = kReleaseHeight;
    region.cutter.SliceAt(&h);
}

namespace {

using EdgeNode = CHatch::CNode;

// The link search over the candidates that `visit` hands out in list order; `remove`
// takes an edge off the line.
template <class Visit, class Remove>
bool FindLinkIn(const CEdge2D& current, CHatch& line, CEdge2D& found, double linkLimit, double pitch,
                Visit visit, Remove remove) {
    if (line.IsEmpty()) return false;
    const double yc = LineY(line.GetHead());
    const double ys = LineY(current);
    if (std::fabs(yc - ys) > 1.5 * pitch) return false;

    const double xmin = std::fmin(current.m_ptStart.x, current.m_ptEnd.x);
    const double xmax = std::fmax(current.m_ptStart.x, current.m_ptEnd.x);
    const double exit = current.m_ptEnd.x;
    EdgeNode* choice = nullptr;
    bool atLeft = false;
    double best = 1e10;
    visit(xmin - linkLimit, xmax + linkLimit, [&](EdgeNode* n) {
        const CEdge2D& e = n->data;
        if (e.m_ptStart.x > xmax + linkLimit || e.m_ptEnd.x < xmin - linkLimit) return;
        const double d1 = std::fabs(e.m_ptStart.x - exit);
        const double d2 = std::fabs(e.m_ptEnd.x - exit);
        const double dmin = std::fmin(d1, d2);
        if (dmin > 10 * pitch) return;
        const double score = dmin + (IsMarkedEdge(e) ? linkLimit : 0.0);
        if (score <= best) {
            best = score;
            choice = n;
            atLeft = d1 < d2;
        }
    });
    if (choice == nullptr) return false;

    const CEdge2D& chosen = choice->data;
    found = atLeft ? CEdge2D(chosen.m_ptStart, chosen.m_ptEnd) : CEdge2D(chosen.m_ptEnd, chosen.m_ptStart);
    if (IsMarkedEdge(chosen) && std::fabs(chosen.m_ptEnd.x - chosen.m_ptStart.x) < 20 * pitch) {
        EdgeNode* before = choice->pPrev;
        EdgeNode* after = choice->pNext;
        const bool prevQualifies = before != nullptr && !IsMarkedEdge(before->data) &&
                                   found.m_ptEnd.x - before->data.m_ptEnd.x < 0.1;
        const double gap = prevQualifies ? found.m_ptStart.x - before->data.m_ptEnd.x : 1e4;
        const bool nextQualifies = after != nullptr && !IsMarkedEdge(after->data) &&
                                   after->data.m_ptStart.x - found.m_ptEnd.x < 0.1 &&
                                   gap > found.m_ptStart.x - after->data.m_ptStart.x;
        if (nextQualifies) {
            found.m_ptEnd = after->data.m_ptEnd;
            found.m_ptStart.y = after->data.m_ptStart.y;
            remove(after);
        } else if (prevQualifies) {
            found.m_ptEnd = before->data.m_ptStart;
            found.m_ptStart.y = before->data.m_ptStart.y;
            remove(before);
        }
    }
    remove(choice);
    return true;
}

}  // namespace

bool FindHatchLink(const CEdge2D& current, CHatch& line, CEdge2D& found, double linkLimit, double pitch) {
    return FindLinkIn(
        current, line, found, linkLimit, pitch,
        [&line](double, double, auto score) {
            for (EdgeNode* n = line.m_pNodeHead; n != nullptr; n = n->pNext) score(n);
        },
        [&line](EdgeNode* n) { line.RemoveAt(n); });
}

CHatchLineIndex::CHatchLineIndex(CHatch& hatchLine) : line(hatchLine) {
    for (EdgeNode* n = line.m_pNodeHead; n != nullptr; n = n->pNext)
        byEnd.emplace_hint(byEnd.end(), n->data.m_ptEnd.x, n);
}

bool CHatchLineIndex::FindLink(const CEdge2D& current, CEdge2D& found, double linkLimit, double pitch) {
    // The edges of a scan line are disjoint and ordered, so their right ends rise along the
    // line and the window [lo, hi] is one run of it.
    return FindLinkIn(
        current, line, found, linkLimit, pitch,
        [this](double lo, double hi, auto score) {
            for (auto it = byEnd.lower_bound(lo); it != byEnd.end() && !(it->second->data.m_ptStart.x > hi);
                 ++it)
                score(it->second);
        },
        [this](EdgeNode* n) { Remove(n); });
}

CEdge2D CHatchLineIndex::RemoveHead() {
    const CEdge2D head = line.GetHead();
    Remove(line.m_pNodeHead);
    return head;
}

void CHatchLineIndex::Remove(EdgeNode* node) {
    auto [from, to] = byEnd.equal_range(node->data.m_ptEnd.x);
    for (auto it = from; it != to; ++it) {
        if (it->second == node) {
            byEnd.erase(it);
            break;
        }
    }
    line.RemoveAt(node);
}
