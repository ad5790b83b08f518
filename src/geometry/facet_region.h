#pragma once
// Breadth-first growth of a connected facet region, shared by the overhang finders of the
// mesh and of the slicer's support generator.
//
// Connectivity: kFacetEdgeConnected takes the facets across V0V1, V1V2 and V2V0 (in that
// order, CFacet::GetAdjacentFacet); kFacetVertexConnected takes every facet in the facet
// lists of V0, V1 and V2 (in that order), so regions that only touch at a corner join.
// The queue order is the order in which facets join the region.

#include <vector>

#include "geometry/facet.h"

inline constexpr int kFacetVertexConnected = 0;
inline constexpr int kFacetEdgeConnected = 1;

// Grows from `seed` (already added by the caller) over candidates for which take(candidate)
// is true; take also marks the candidate as taken, so each facet joins once. add(facet) is
// called for each facet taken, in queue order.
template <class Take, class Add>
void GrowFacetRegion(CFacet* seed, int connectivity, Take take, Add add) {
    std::vector<CFacet*> queue{seed};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        CFacet* f = queue[head];
        auto visit = [&](CFacet* candidate) {
            if (candidate != nullptr && take(candidate)) {
                queue.push_back(candidate);
                add(candidate);
            }
        };
        if (connectivity == kFacetVertexConnected) {
            for (const tagVertexNode* v : f->m_pVertex) {
                for (int i = 0; i < v->m_nFacets; ++i) visit(v->m_ppFacets[i]);
            }
        } else {
            for (int e = 0; e < 3; ++e)
                visit(f->GetAdjacentFacet(f->m_pVertex[e], f->m_pVertex[(e + 1) % 3]));
        }
    }
}
