#include "slicer/stl_path_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/facet_region.h"
#include "geometry/record_bits.h"
#include "geometry/section_chain.h"

namespace {

constexpr double kReleaseHeight = -1e20;

double LineY(const CEdge2D& edge) {
    const double y = edge.m_ptStart.y;
    return y > kHatchMarkLimit ? y - kHatchMarkOffset : y;
}

using CornerBits = RecordWord<tagVertexNode>;

// CFacet::HasVertex for a corner that is set, by the references' bits: no vertex is reached.
bool UsesCorner(const CFacet* g, CornerBits b) {
    return RecordBits(g->m_pVertex[0]) == b || RecordBits(g->m_pVertex[1]) == b || RecordBits(g->m_pVertex[2]) == b;
}

// CFacet::GetAdjacentFacet of f across a -> (the corner of bits) b.
const CFacet* AcrossFrom(char* range, const CFacet* f, const tagVertexNode* a, CornerBits b) {
    for (int i = 0; i < a->m_nFacets; ++i) {
        const CFacet* g = KnownRecordIn(range, a->m_ppFacets[i]);
        if (g != f && UsesCorner(g, b)) return g;
    }
    return nullptr;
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
    // Room for every facet: grown by doubling, the queue of a mesh of mostly flat facets
    // would be copied a dozen times.
    queue.reserve(static_cast<std::size_t>(std::max(model->GetFacetCount(), 0)));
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
    // Read once: the loop's stores and calls would have it read again at every record.
    char* const range = RecordRange();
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
        // Grown over the corners in the order GetBoundBox meets them; a corner met again
        // changes nothing, so each grows it once, where the region first takes from its list.
        CBoundBox3D box;
        // The vertex-connected growth reads every corner's facet list anyway; the facet
        // across V_k V_k+1 is the first other one in V_k's list that uses V_k+1. A facet
        // across an edge shares a corner, so it is in this region exactly when it has the
        // region's kind: the outline comes out of the same walk, facet by facet in the
        // region's order, as CollectBoundaryEdges would give it.
        for (std::size_t head = 0; head < grown.size(); ++head) {
            CFacet* f = grown[head];
            for (int k = 0; k < 3; ++k) {
                tagVertexNode* a = KnownRecordIn(range, f->m_pVertex[k]);
                const CRecordRef<tagVertexNode>& bRef = f->m_pVertex[k == 2 ? 0 : k + 1];
                const CornerBits bBits = RecordBits(bRef);
                const CFacet* across = nullptr;
                const auto number = static_cast<std::size_t>(a->m_nNumber);
                if (number >= takenFrom.size()) takenFrom.resize(number + 1, 0);
                std::uintptr_t& taken = takenFrom[number];
                const auto self = reinterpret_cast<std::uintptr_t>(a);
                if ((taken & ~std::uintptr_t{3}) == self && (taken & kindBit) != 0) {
                    across = AcrossFrom(range, f, a, bBits);
                } else {
                    taken = ((taken & ~std::uintptr_t{3}) == self ? taken : self) | kindBit;
                    GrowBoundBox(box, *a);
                    for (int i = 0; i < a->m_nFacets; ++i) {
                        CFacet* g = KnownRecordIn(range, a->m_ppFacets[i]);
                        if (across == nullptr && g != f && UsesCorner(g, bBits)) across = g;
                        if (g->m_nMark != 0 && (g->m_nFlags & kFacetUpFacing) == up) {
                            g->m_nMark = 0;
                            grown.push_back(g);
                        }
                    }
                }
                if (across == nullptr || kindOf(across) != kind)
                    region->boundaryEnds.emplace_back(a, KnownRecordIn(range, bRef));
            }
        }
        // The edges from their ends once the region is grown: one block of nodes, linked as
        // they are written.
        const CBoundaryEnds& ends = region->boundaryEnds;
        surface.m_BoundaryEdges.AddTailRun(static_cast<int>(ends.size()), [&ends](auto put) {
            for (const auto& [a, b] : ends) put(CEdge3D(*a, *b));
        });
        // Sized once: added facet by facet, a large region's array would move many times.
        surface.SetSize(static_cast<int>(grown.size()));
        for (std::size_t i = 0; i < grown.size(); ++i) surface[static_cast<int>(i)] = grown[i];
        surface.m_Box = box;
        surfaceRegions.AddTail(region);
    }

    if (earlier != nullptr) {
        for (const CSurfaceRegionList::CNode* at = surfaceRegions.GetHeadPosition();; at = at->pNext) {
            at->data->surface.CollectBoundaryEdges();
            at->data->boundaryEnds.clear();
            if (at == earlier) break;
        }
    }
    return 1;
}

double CSTLPathBuilder::SlabDepth(const tagSurfaceRegion& region, int extraLayers) const {
    return region.surface.m_nKind == kSurfaceRegionDown ? -(layerThickness * surfaceLayers)
                                                        : layerThickness * (surfaceLayers + extraLayers);
}

bool CSTLPathBuilder::PrepareSlabWindow(tagSurfaceRegion& region, int extraLayers, double leastHeight) const {
    const double depth = SlabDepth(region, extraLayers);
    const CBoundBox3D& box = region.surface.m_Box;
    if (!(box.m_ptMax.z - box.m_ptMin.z >= leastHeight * std::fabs(depth))) return false;
    auto window = std::make_unique<CSlabWindow>();
    if (!window->Prepare(region.surface, depth, region.slab.m_VertexTree.m_dTolerance, &region.boundaryEnds))
        return false;
    CBoundaryEnds().swap(region.boundaryEnds);
    region.slab.m_VertexTree.m_Box = window->box;
    region.window = std::move(window);
    region.cutter.model = &region.slab;
    region.cutter.heldOrder = &region.window->order;
    double h = kReleaseHeight;
    region.cutter.SliceAt(&h);
    return true;
}

void CSTLPathBuilder::BuildRegionSlab(tagSurfaceRegion& region, int extraLayers) const {
    CFeatureSurface& surface = region.surface;
    const double d = SlabDepth(region, extraLayers);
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

// Asked for every corner and facet made: inlined.
[[gnu::always_inline]] inline CPoint3D CSlabWindow::PointOf(std::uint32_t corner) const {
    const tagVertexNode& v = *KnownRecord(m_Mesh[corner / 2]);
    return corner % 2 == 0 ? CPoint3D(v.x, v.y, v.z) : Raised(v, m_dDepth);
}

[[gnu::always_inline]] inline CPoint3D CSlabWindow::VertexPoint(std::uint32_t corner) const {
    const std::uint32_t id = m_VertexOf[corner];
    return m_SnappedVertices[id] ? m_Snapped.at(id) : PointOf(corner);
}

[[gnu::always_inline]] inline void CSlabWindow::CornersOf(std::uint32_t seq, std::uint32_t (&c)[3]) const {
    const std::size_t walls = m_Edges.size();
    if (seq < walls) {
        // The two walls of an edge: corners a, b, a moved, b moved, as BuildRegionSlab
        // pairs them.
        const std::uint32_t a = m_Edges[seq & ~1u];
        const std::uint32_t b = m_Edges[seq | 1u];
        if (seq % 2 == 0) {
            c[0] = b, c[1] = a, c[2] = a + 1;
        } else {
            c[0] = a + 1, c[1] = b + 1, c[2] = b;
        }
        return;
    }
    const std::array<std::uint32_t, 3>& top = m_FacetCorners[(seq - walls) / 2];
    if ((seq - walls) % 2 == 0) {
        c[0] = top[0], c[1] = top[1], c[2] = top[2];
    } else {
        c[0] = top[1] + 1, c[1] = top[0] + 1, c[2] = top[2] + 1;
    }
}

[[gnu::always_inline]] inline std::size_t CSlabWindow::BandOf(double z) const {
    const double b = m_dBandWidth > 0.0 ? (m_dHighest - z) / m_dBandWidth : 0.0;
    return b >= 0.0 && b < kBuckets ? static_cast<std::size_t>(b) : b >= kBuckets ? kBuckets - 1 : 0;
}

[[gnu::always_inline]] inline tagVertexNode* CSlabWindow::Hold(std::uint32_t corner) {
    const std::uint32_t id = m_VertexOf[corner];
    CRecordRef<tagVertexNode>& held = m_HeldVertices[id];
    if (held == nullptr) {
        // Numbered by its place in the key order.
        tagVertexNode* node = new tagVertexNode(VertexPoint(corner), static_cast<int>(id));
        held = node;
        m_NewVertices.push_back(node);
    }
    return KnownRecord(held);
}

[[gnu::always_inline]] inline void CSlabWindow::Drop(CFacet* f) {
    // Its corners lie above the plane, where no list is read again: they keep the facet
    // listed and only count it gone.
    for (int k = 0; k < 3; ++k) {
        tagVertexNode* v = KnownRecord(f->m_pVertex[k]);
        if (--v->m_nHigher == 0) m_Emptied.push_back(v);
    }
    delete f;
}

CSlabWindow::~CSlabWindow() {
    Free();
}

void CSlabWindow::Free() {
    for (HeldBand& band : m_Held)
        for (CFacet* f : band.facets) delete f;
    m_nHeld = 0;
    for (const CRecordRef<tagVertexNode>& v : order) delete KnownRecord(v);
    order.clear();
    order.shrink_to_fit();
    std::vector<CRecordRef<tagVertexNode>>().swap(m_Merged);
    std::vector<CRecordRef<tagVertexNode>>().swap(m_NewVertices);
    std::vector<std::uint32_t>().swap(m_Batch);
    std::vector<tagVertexNode*>().swap(m_Emptied);
    std::vector<HeldBand>().swap(m_Held);
    std::vector<CRecordRef<tagVertexNode>>().swap(m_Mesh);
    std::vector<std::uint32_t>().swap(m_VertexOf);
    std::vector<CRecordRef<tagVertexNode>>().swap(m_HeldVertices);
    std::vector<bool>().swap(m_SnappedVertices);
    std::unordered_map<std::uint32_t, CPoint3D>().swap(m_Snapped);
    std::vector<std::array<std::uint32_t, 3>>().swap(m_FacetCorners);
    std::vector<std::uint32_t>().swap(m_Edges);
    std::vector<std::uint32_t>().swap(m_ByTop);
    std::vector<Bucket>().swap(m_Buckets);
    m_nNext = 0;
    m_nBucket = 0;
}

bool CSlabWindow::Prepare(const CFeatureSurface& surface, double depth, double tolerance, const CBoundaryEnds* ends) {
    m_dDepth = depth;
    const int n = surface.GetSize();
    // The surface's vertices in the order its facets meet them, found again by creation
    // number (checked: a vertex made outside a tree may carry any).
    std::vector<std::uint32_t> cornerOf;
    {
        int most = 0;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) most = std::max(most, static_cast<int>(KnownRecord(surface[i]->m_pVertex[k])->m_nNumber));
        cornerOf.assign(static_cast<std::size_t>(most) + 1, kNoCorner);
        m_Mesh.clear();
        m_FacetCorners.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                const tagVertexNode* v = KnownRecord(surface[i]->m_pVertex[k]);
                std::uint32_t& corner = cornerOf[static_cast<std::size_t>(v->m_nNumber)];
                if (corner == kNoCorner) {
                    corner = static_cast<std::uint32_t>(m_Mesh.size() * 2);
                    m_Mesh.push_back(const_cast<tagVertexNode*>(v));
                } else if (KnownRecord(m_Mesh[corner / 2]) != v) {
                    return false;
                }
                m_FacetCorners[static_cast<std::size_t>(i)][k] = corner;
            }
        }
        m_Mesh.shrink_to_fit();
    }
    // The walls' corners are copies of the surface's: each end is its vertex's corner, or is
    // found by its coordinates.
    m_Edges.clear();
    if (ends != nullptr && ends->size() == static_cast<std::size_t>(surface.m_BoundaryEdges.GetCount())) {
        const auto cornerAt = [&](const tagVertexNode* v, const CPoint3D& p) {
            const auto number = static_cast<std::size_t>(v->m_nNumber);
            const std::uint32_t corner = number < cornerOf.size() ? cornerOf[number] : kNoCorner;
            const bool same = corner != kNoCorner && KnownRecord(m_Mesh[corner / 2]) == v && v->x == p.x &&
                              v->y == p.y && v->z == p.z;
            return same ? corner : kNoCorner;
        };
        auto end = ends->begin();
        for (const CEdge3D& edge : surface.m_BoundaryEdges) {
            const std::uint32_t a = cornerAt(end->first, edge.m_ptStart);
            const std::uint32_t b = cornerAt(end->second, edge.m_ptEnd);
            if (a == kNoCorner || b == kNoCorner) break;
            m_Edges.push_back(a);
            m_Edges.push_back(b);
            ++end;
        }
        if (end != ends->end()) m_Edges.clear();
    }
    if (m_Edges.empty() && !surface.m_BoundaryEdges.IsEmpty()) {
        std::vector<std::uint32_t> byPoint(m_Mesh.size());
        for (std::uint32_t i = 0; i < byPoint.size(); ++i) byPoint[i] = i;
        const auto before = [this](const CPoint3D& a, const CPoint3D& b) {
            if (a.z != b.z) return a.z < b.z;
            if (a.y != b.y) return a.y < b.y;
            return a.x < b.x;
        };
        std::sort(byPoint.begin(), byPoint.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return before(*KnownRecord(m_Mesh[a]), *KnownRecord(m_Mesh[b])); });
        for (std::size_t i = 1; i < byPoint.size(); ++i)
            if (!before(*KnownRecord(m_Mesh[byPoint[i - 1]]), *KnownRecord(m_Mesh[byPoint[i]]))) return false;
        for (const CEdge3D& edge : surface.m_BoundaryEdges) {
            for (const CPoint3D* end : {&edge.m_ptStart, &edge.m_ptEnd}) {
                const auto at = std::lower_bound(byPoint.begin(), byPoint.end(), *end,
                                                 [&](std::uint32_t a, const CPoint3D& p) { return before(*KnownRecord(m_Mesh[a]), p); });
                if (at == byPoint.end() || before(*end, *KnownRecord(m_Mesh[*at]))) return false;
                m_Edges.push_back(*at * 2);
            }
        }
    }
    wholeFacets = static_cast<int>(m_Edges.size() + 2 * m_FacetCorners.size());
    // Every number must fit in the work bits.
    if (m_Edges.size() + 2 * m_FacetCorners.size() >= (std::size_t{1} << (31 - kFacetWorkShift))) return false;

    // The whole slab's tree, corners alone, fed as BuildRegionSlab feeds it: which corners
    // become one vertex, where it lies and its place in the key order.
    CVertexTree tree;
    tree.m_dTolerance = tolerance;
    tree.ReserveExactIndex(static_cast<long long>(m_FacetCorners.size() + m_Edges.size() / 2 + 16));
    m_VertexOf.assign(m_Mesh.size() * 2, kNoCorner);
    std::vector<tagVertexNode*> nodes;
    std::vector<double> tops(static_cast<std::size_t>(wholeFacets));
    for (std::uint32_t seq = 0; seq < static_cast<std::uint32_t>(wholeFacets); ++seq) {
        std::uint32_t c[3];
        CornersOf(seq, c);
        double top = -std::numeric_limits<double>::infinity();
        for (const std::uint32_t corner : c) {
            // A corner met again finds the vertex it found the first time, by its exact
            // coordinates and without a change to the tree.
            if (m_VertexOf[corner] != kNoCorner) {
                top = std::max(top, nodes[m_VertexOf[corner]]->z);
                continue;
            }
            CPoint3D p = PointOf(corner);
            if (!(std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit &&
                  std::fabs(p.z) <= kCoordinateLimit))
                return false;
            tagVertexNode* node = tree.Insert(p);
            const auto id = static_cast<std::uint32_t>(node->m_nNumber);
            if (id == nodes.size()) nodes.push_back(node);
            m_VertexOf[corner] = id;
            top = std::max(top, node->z);
        }
        tops[seq] = top;
    }
    // Distinct corners and distinct edges make distinct facets: a repeated one needs two
    // corners that became one vertex or an edge met twice.
    m_bMayRepeat = nodes.size() != m_VertexOf.size();
    if (!m_bMayRepeat) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
        edges.reserve(m_Edges.size() / 2);
        for (std::size_t i = 0; i + 1 < m_Edges.size(); i += 2) edges.emplace_back(m_Edges[i], m_Edges[i + 1]);
        std::sort(edges.begin(), edges.end());
        m_bMayRepeat = std::adjacent_find(edges.begin(), edges.end()) != edges.end();
    }
    // The key order, by which the vertices are numbered from here on; where z falls along
    // it the cutter walks the tree, whose shape the window does not keep.
    std::vector<std::uint32_t> rankOf(nodes.size());
    std::vector<const tagVertexNode*> byRank;
    byRank.reserve(nodes.size());
    double lastZ = -std::numeric_limits<double>::infinity();
    bool sorted = true;
    tree.ForEachInKeyOrder([&](const tagVertexNode* node) {
        sorted = sorted && node->z >= lastZ;
        lastZ = node->z;
        rankOf[static_cast<std::size_t>(node->m_nNumber)] = static_cast<std::uint32_t>(byRank.size());
        byRank.push_back(node);
    });
    if (!sorted) return false;
    m_HeldVertices.assign(nodes.size(), nullptr);
    m_SnappedVertices.assign(nodes.size(), false);
    m_Snapped.clear();
    for (std::uint32_t c = 0; c < m_VertexOf.size(); ++c) {
        std::uint32_t& id = m_VertexOf[c];
        if (id == kNoCorner) continue;
        id = rankOf[id];
        // Where a corner is not its vertex's point, each corner of it reads the vertex's.
        const CPoint3D p = PointOf(c);
        const tagVertexNode& v = *byRank[id];
        if (v.x != p.x || v.y != p.y || v.z != p.z) {
            m_Snapped.emplace(id, v);
            m_SnappedVertices[id] = true;
        }
    }
    box = tree.m_Box;

    // The facets in bands of their tops, highest first, each band in the facets' order.
    const double highest = box.m_ptMax.z;
    const double width = (highest - box.m_ptMin.z) / kBuckets;
    m_dHighest = highest;
    m_dBandWidth = width;
    m_Buckets.assign(kBuckets, Bucket{});
    static_assert(kBuckets <= 256);
    std::vector<std::uint8_t> bands(tops.size());
    for (std::size_t seq = 0; seq < tops.size(); ++seq) {
        const double top = tops[seq];
        bands[seq] = static_cast<std::uint8_t>(BandOf(top));
        Bucket& bucket = m_Buckets[bands[seq]];
        ++bucket.end;
        bucket.low = std::min(bucket.low, top);
        bucket.high = std::max(bucket.high, top);
    }
    std::uint32_t end = 0;
    for (Bucket& bucket : m_Buckets) end = bucket.end += end;
    m_ByTop.resize(tops.size());
    std::vector<std::uint32_t> next(kBuckets, 0);
    for (std::size_t b = 1; b < kBuckets; ++b) next[b] = m_Buckets[b - 1].end;
    for (std::uint32_t seq = 0; seq < tops.size(); ++seq) m_ByTop[next[bands[seq]]++] = seq;
    m_nNext = 0;
    m_nBucket = 0;
    m_Held.assign(kBuckets, HeldBand{});
    return true;
}

double CSlabWindow::TopOf(std::uint32_t seq) const {
    std::uint32_t c[3];
    CornersOf(seq, c);
    return std::max({VertexPoint(c[0]).z, VertexPoint(c[1]).z, VertexPoint(c[2]).z});
}

void CSlabWindow::Make(std::uint32_t seq, double plane) {
    std::uint32_t corners[3];
    CornersOf(seq, corners);
    // As CSTLModel::AddHashedFacet makes it in the whole slab, past the tree.
    tagVertexNode* a = Hold(corners[0]);
    tagVertexNode* b = Hold(corners[1]);
    tagVertexNode* c = Hold(corners[2]);
    if (a == c || a == b || b == c) return;
    if (m_bMayRepeat && CSTLModel::FlagRepeatedFacet(a, b, c)) return;
    CFacet* facet = CSTLModel::NewFacet(a, b, c);
    if (facet == nullptr) return;
    // The whole slab's facets lying below the plane were counted by its sweep.
    facet->m_nMark = (a->z < plane) + (b->z < plane) + (c->z < plane);
    // Its number in the work bits, which no cutter reads.
    facet->m_nFlags |= static_cast<int>(seq << kFacetWorkShift);
    tagVertexNode* const v[3] = {a, b, c};
    HeldBand& band = m_Held[BandOf(facet->m_pVertex[0]->z)];
    band.facets.push_back(facet);
    band.low = std::min(band.low, facet->m_pVertex[0]->z);
    band.high = std::max(band.high, facet->m_pVertex[0]->z);
    ++m_nHeld;
    const CRecordRef<CFacet> ref(facet);
    for (tagVertexNode* corner : v) {
        corner->AppendFacet(ref);
        ++corner->m_nHigher;
        // Each list in the whole slab's order of the facets.
        for (int i = corner->m_nFacets - 1; i > 0 && NumberOf(KnownRecord(corner->m_ppFacets[i - 1])) > seq; --i)
            std::swap(corner->m_ppFacets[i], corner->m_ppFacets[i - 1]);
    }
}

void CSlabWindow::Reach(double z, double plane) {
    const double reach = z - kSlabReach;
    m_Batch.clear();
    for (; m_nBucket < m_Buckets.size(); ++m_nBucket) {
        const Bucket& bucket = m_Buckets[m_nBucket];
        if (m_nNext == bucket.end) continue;
        if (!(bucket.high >= reach)) break;
        const auto from = m_ByTop.begin() + static_cast<std::ptrdiff_t>(m_nNext);
        const auto to = m_ByTop.begin() + bucket.end;
        // A band reached in part keeps the rest behind the facets taken.
        const auto taken = bucket.low >= reach
                               ? to
                               : std::partition(from, to, [&](std::uint32_t seq) { return TopOf(seq) >= reach; });
        m_Batch.insert(m_Batch.end(), from, taken);
        m_nNext = static_cast<std::size_t>(taken - m_ByTop.begin());
        if (taken != to) {
            Bucket& rest = m_Buckets[m_nBucket];
            rest.high = -std::numeric_limits<double>::infinity();
            for (auto at = taken; at != to; ++at) rest.high = std::max(rest.high, TopOf(*at));
            break;
        }
    }
    if (m_Batch.empty()) return;
    // The bands' facets come in runs: a repeated facet must come after the one it repeats,
    // as in the whole slab; else each vertex's list is put in order as its facets come.
    if (m_bMayRepeat) std::sort(m_Batch.begin(), m_Batch.end());
    m_NewVertices.clear();
    for (std::uint32_t seq : m_Batch) Make(seq, plane);
    if (m_NewVertices.empty()) return;
    const auto byRank = [this](const CRecordRef<tagVertexNode>& a, const CRecordRef<tagVertexNode>& b) {
        return KnownRecord(a)->m_nNumber < KnownRecord(b)->m_nNumber;
    };
    std::sort(m_NewVertices.begin(), m_NewVertices.end(), byRank);
    m_Merged.resize(order.size() + m_NewVertices.size());
    std::merge(order.begin(), order.end(), m_NewVertices.begin(), m_NewVertices.end(), m_Merged.begin(), byRank);
    order.swap(m_Merged);
}

int CSlabWindow::SliceAt(CSTLSlicer& cutter, double* h) {
    Reach(*h, cutter.height);
    const int cut = cutter.SliceAt(h);
    Pass(cutter.height);
    return cut;
}

void CSlabWindow::Pass(double plane) {
    // A facet with no corner below the plane is never crossed again (the plane only goes
    // down), and no search across a crossed edge can meet it: it holds neither end below.
    // Keeping one longer changes no cut: a band is only searched while its highest lowest
    // corner lies above the plane.
    m_Emptied.clear();
    const auto passed = [plane](const CFacet* f) { return KnownRecord(f->m_pVertex[0])->z > plane; };
    for (HeldBand& band : m_Held) {
        if (band.facets.empty()) continue;
        if (!(band.high > plane)) break;
        const auto from = band.low > plane ? band.facets.begin()
                                           : std::partition(band.facets.begin(), band.facets.end(),
                                                            [&](const CFacet* f) { return !passed(f); });
        // What stays lies at the plane or below: the next pass looks at it again only once
        // the plane is below its highest.
        band.high = -std::numeric_limits<double>::infinity();
        for (auto at = band.facets.begin(); at != from; ++at)
            band.high = std::max(band.high, KnownRecord((*at)->m_pVertex[0])->z);
        for (auto at = from; at != band.facets.end(); ++at) Drop(*at);
        m_nHeld -= static_cast<int>(band.facets.end() - from);
        band.facets.erase(from, band.facets.end());
        // A band the plane has left is never filled again.
        if (band.facets.empty()) std::vector<CFacet*>().swap(band.facets);
    }
    if (m_Emptied.empty()) return;
    // Above the plane with the facets: never passed again.
    std::erase_if(order, [&](const CRecordRef<tagVertexNode>& ref) {
        tagVertexNode* v = KnownRecord(ref);
        if (v->m_nHigher != 0 || !(v->z > plane)) return false;
        m_HeldVertices[static_cast<std::size_t>(v->m_nNumber)] = nullptr;
        delete v;
        return true;
    });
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
