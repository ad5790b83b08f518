#include "geometry/vertex_record.h"

#include <cmath>
#include <cstdlib>
#include <new>

tagVertexNode::~tagVertexNode() {
    std::free(m_ppFacets);
}

void tagVertexNode::AppendFacet(CFacet* facet) {
    // The array holds max(4, the power of two at or above m_nFacets) references, so it
    // grows only when the count reaches 0, 4, 8, 16... (removals only lower the count,
    // leaving at least that much room).
    const int n = m_nFacets;
    if (n == 0 || (n >= 4 && (n & (n - 1)) == 0)) {
        const std::size_t room = n == 0 ? 4 : 2 * static_cast<std::size_t>(n);
        void* grown = std::realloc(m_ppFacets, sizeof(CFacet*) * room);
        if (grown == nullptr) throw std::bad_alloc();
        m_ppFacets = static_cast<CFacet**>(grown);
    }
    m_ppFacets[m_nFacets++] = facet;
}

CFeatureEdge::CFeatureEdge() : CVertexList(10) {}

CFeatureEdge::~CFeatureEdge() {
    RemoveAll();
}

double CFeatureEdge::GetLength(int recompute) {
    if (recompute == 0 && m_dLength < kFeatureEdgeUncached) return m_dLength;
    if (m_nCount < 2) return 0.0;
    double length = 0.0;
    for (CNode* n = m_pNodeHead; n->pNext != nullptr; n = n->pNext) {
        const tagVertexNode* a = n->data;
        const tagVertexNode* b = n->pNext->data;
        const double dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    m_dLength = length;
    return length;
}

double CFeatureEdge::GetMinZ(int recompute) {
    if (recompute == 0 && m_dMinZ < kFeatureEdgeUncached) return m_dMinZ;
    double minZ = kFeatureEdgeUncached;
    for (const tagVertexNode* v : *this) {
        if (v->z < minZ) minZ = v->z;
    }
    m_dMinZ = minZ;
    return minZ;
}
