/*
 * Finds the crease edges of a model, joins them into chains and builds a wall of facets along a
 * chain. FindFeatureEdges flags the facets, collects single segments in m_FeatureEdges and has
 * them joined; it must run before BuildEdgeSupports, which turns those chains into new models in
 * m_SupportModels. Ends are compared by node address, so segments join only where they share the
 * same vertex node. The join deletes absorbed segments, so pointers to single segments do not stay
 * valid across it.
 */
#include "geometry/edge_supports.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace {

// Puts segment k = (S, T) onto the ends (H, L) of `chain`; true when any end matched.
bool Absorb(CFeatureEdge& chain, const CFeatureEdge& segment) {
    // The ends are taken before anything is added, so all four tests see the chain as it was. A
    // segment that closes a ring matches twice: chain 1-2-3 with segment (3, 1) becomes 3-1-2-3-1.
    tagVertexNode* h = chain.m_pNodeHead->data;
    tagVertexNode* l = chain.m_pNodeTail->data;
    tagVertexNode* s = segment.m_pNodeHead->data;
    tagVertexNode* t = segment.m_pNodeTail->data;
    bool held = false;
    if (s == h) {
        chain.AddHead(t);
        held = true;
    }
    if (s == l) {
        chain.AddTail(t);
        held = true;
    }
    if (t == h) {
        chain.AddHead(s);
        held = true;
    }
    if (t == l) {
        chain.AddTail(s);
        held = true;
    }
    return held;
}

void JoinPlain(CFeatureEdgeArray& edges) {
    for (int j = 0; j < edges.GetSize(); ++j) {
        for (int k = j + 1; k < edges.GetSize();) {
            if (Absorb(*edges[j], *edges[k])) {
                delete edges[k];
                edges.RemoveAt(k, 1);
                // The chain has a new end now, so segments passed over earlier may fit; the scan
                // restarts right behind the chain.
                k = j + 1;
            } else {
                ++k;
            }
        }
    }
}

// Later segments by end vertex, in ascending index; entries of absorbed segments are
// skipped once, so the whole join is linear.
class EndIndex {
public:
    EndIndex(const CFeatureEdgeArray& edges) : m_alive(edges.GetSize(), true) {
        m_ends.reserve(static_cast<std::size_t>(edges.GetSize()) * 2);
        for (int k = 0; k < edges.GetSize(); ++k) {
            m_ends[edges[k]->m_pNodeHead->data].segments.push_back(k);
            m_ends[edges[k]->m_pNodeTail->data].segments.push_back(k);
        }
    }
    // Retiring is final, which is what lets First move a bucket's head forward for good.
    void Retire(int k) { m_alive[k] = false; }
    // Earliest live segment ending at v; -1 when none.
    int First(const tagVertexNode* v) {
        auto found = m_ends.find(v);
        if (found == m_ends.end()) return -1;
        Bucket& b = found->second;
        while (b.head < b.segments.size() && !m_alive[b.segments[b.head]]) ++b.head;
        return b.head < b.segments.size() ? b.segments[b.head] : -1;
    }

private:
    struct Bucket {
        std::vector<int> segments;
        std::size_t head = 0;
    };
    std::unordered_map<const tagVertexNode*, Bucket> m_ends;
    std::vector<bool> m_alive;
};

// Works only while the segments behind the current chain are single, because the index knows just
// the ends they had when it was built.
void JoinIndexed(CFeatureEdgeArray& edges) {
    const int n = edges.GetSize();
    EndIndex index(edges);
    std::vector<bool> absorbed(n, false);
    for (int j = 0; j < n; ++j) {
        if (absorbed[j]) continue;
        // Without this the chain would find itself at its own ends. All lower indices are retired
        // by now, so First can only return later segments.
        index.Retire(j);
        CFeatureEdge& chain = *edges[j];
        for (;;) {
            const int a = index.First(chain.m_pNodeHead->data);
            const int b = index.First(chain.m_pNodeTail->data);
            // The lower index wins, as in the plain scan: 5 at the head and 3 at the tail take 3.
            // A -1 on one side leaves the other side's choice.
            const int k = a < 0 ? b : (b < 0 ? a : std::min(a, b));
            if (k < 0) break;
            Absorb(chain, *edges[k]);
            index.Retire(k);
            absorbed[k] = true;
            delete edges[k];
            // The null marks a gap for the closing pass, which moves the remaining chains down in
            // their old order.
            edges[k] = nullptr;
        }
    }
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        if (edges[k] != nullptr) edges[kept++] = edges[k];
    }
    edges.SetSize(kept);
}

}  // namespace

void JoinFeatureEdgeChains(CFeatureEdgeArray& edges, EdgeChainJoin how) {
    if (how == EdgeChainJoin::kPlain)
        JoinPlain(edges);
    else
        JoinIndexed(edges);
}

// Returns how many chains are longer than minLength. Angles are in degrees, and `side` is the
// class an edge must have to be collected.
int CSTLModel::FindFeatureEdges(int side, double upAngle, double downAngle, double minLength) {
    ClearFeatureEdges();
    const double cu = std::cos(upAngle * std::numbers::pi / 180.0);
    const double cd = std::cos(downAngle * std::numbers::pi / 180.0);
    ForEachFacet([cu, cd](CFacet* f) {
        f->m_nMark = 1;
        // The angle lies between the normal and the vertical: upAngle 60 gives cu = 0.5, so a
        // normal z of 0.7 counts as up-facing. The bit is also cleared, so nothing of an earlier
        // run with other angles remains.
        if (cu < f->m_Normal.z)
            f->m_nFlags |= kFacetUpFacing;
        else
            f->m_nFlags &= ~kFacetUpFacing;
        if (f->m_Normal.z < -cd)
            f->m_nFlags |= kFacetDownFacing;
        else
            f->m_nFlags &= ~kFacetDownFacing;
    });
    const double a = side == 1 ? upAngle : downAngle;
    const double slope = std::tan((a - 1.0) * std::numbers::pi / 180.0);
    // A separate walk, so that every facet has its flags for these angles before the first edge is
    // classified.
    ForEachFacet([&](CFacet* f) {
        if (f->m_nMark == 0) return;
        f->m_nMark = 0;
        for (int e = 0; e < 3; ++e) {
            tagVertexNode* start = f->m_pVertex[e];
            tagVertexNode* end = f->m_pVertex[(e + 1) % 3];
            if (ClassifyFeatureEdge(start, end, f, slope) != side) continue;
            auto* chain = new CFeatureEdge;
            chain->AddTail(start);
            chain->AddTail(end);
            m_FeatureEdges.Add(chain);
        }
    });
    JoinFeatureEdgeChains(m_FeatureEdges);
    int enabled = 0;
    for (CFeatureEdge* chain : m_FeatureEdges) {
        // Shorter chains stay in the array, just without the flag.
        if (chain->GetLength(0) > minLength) {
            chain->m_nFlags |= kFeatureEdgeEnabled;
            ++enabled;
        }
    }
    return enabled;
}

// With d > 0 only enabled chains get a wall, reaching d below each of their points. Otherwise
// every chain gets one, and all end at the same level: zmin 0 and d = -2 put the bottom at -2.
void CSTLModel::BuildEdgeSupports(double d) {
    const double zmin = m_VertexTree.m_Box.m_ptMin.z;
    for (CFeatureEdge* chain : m_FeatureEdges) {
        if (d > 0 && (chain->m_nFlags & kFeatureEdgeEnabled) == 0) continue;
        auto* support = new CSTLModel;
        m_SupportModels.AddTail(support);
        if (d > 0)
            chain->BuildSupportWall(support, 0, chain->m_dHalfWidth, chain->m_dHeight, d);
        else
            chain->BuildSupportWall(support, 1, chain->m_dHalfWidth, chain->m_dHeight, zmin + d);
    }
}

// The wall is a closed tube of rectangular sections: two facets at each end and eight per segment,
// so 3 points give 20. A chain of fewer than two points adds nothing.
void CFeatureEdge::BuildSupportWall(CSTLModel* mesh, int mode, double w, double h, double z0) {
    if (m_nCount < 2) return;
    struct Section {
        CPoint3D at, ab, bt, bb;  // left and right side, top and bottom
    };
    auto section = [&](const tagVertexNode& p, const tagVertexNode& from, const tagVertexNode& to) {
        const double vx = to.x - from.x, vy = to.y - from.y;
        const double len = std::sqrt(vx * vx + vy * vy);
        // The direction in XY scaled to w; turned by 90 degrees it is the offset to either side.
        // Direction (3, 4) with w = 1 gives (0.6, 0.8), so the left side is at p + (-0.8, 0.6) and
        // the wall is 2w wide.
        const double ux = w * vx / len, uy = w * vy / len;
        const double top = p.z + h;
        const double bottom = mode != 0 ? z0 : p.z - z0;
        return Section{CPoint3D(p.x - uy, p.y + ux, top), CPoint3D(p.x - uy, p.y + ux, bottom),
                       CPoint3D(p.x + uy, p.y - ux, top), CPoint3D(p.x + uy, p.y - ux, bottom)};
    };
    const CNode* node = m_pNodeHead;
    // The first point has no predecessor and takes the direction of the segment ahead; later
    // points take that of the segment arriving at them.
    Section prev = section(*node->data, *node->data, *node->pNext->data);
    mesh->AddFacet(prev.at, prev.ab, prev.bt);
    mesh->AddFacet(prev.ab, prev.bb, prev.bt);
    for (node = node->pNext; node != nullptr; node = node->pNext) {
        const Section next = section(*node->data, *node->pPrev->data, *node->data);
        mesh->AddFacet(prev.at, prev.bt, next.at);
        mesh->AddFacet(prev.bt, next.bt, next.at);
        mesh->AddFacet(prev.ab, next.ab, prev.bb);
        mesh->AddFacet(next.ab, next.bb, prev.bb);
        mesh->AddFacet(prev.at, next.at, prev.ab);
        mesh->AddFacet(next.at, next.ab, prev.ab);
        mesh->AddFacet(prev.bt, prev.bb, next.bb);
        mesh->AddFacet(next.bt, prev.bt, next.bb);
        // Both pieces at a bend use this same section, so no gap opens between them.
        prev = next;
    }
    mesh->AddFacet(prev.at, prev.bt, prev.bb);
    mesh->AddFacet(prev.ab, prev.at, prev.bb);
}
