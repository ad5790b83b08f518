#include "geometry/vertex_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "geometry/slot_pool.h"

namespace {

// The array sizes: tagVertexNode::FacetArrayFull.
constexpr int kFirstArraySize = tagVertexNode::kFirstFacetArraySize;

int NextArraySize(int n) {
    if (n == 0) return kFirstArraySize;
    const bool power = (n & (n - 1)) == 0;
    return power ? n / 2 * 3 : n / 3 * 4;
}

// Arrays of up to this many facets are slots of the slot pool (no allocator header beside
// each: most vertices have six facets), longer ones plain allocations.
using FacetRef = CRecordRef<CFacet>;
constexpr int kSlotArrayLimit = sizeof(FacetRef) == 4 ? 64 : 32;
static_assert(sizeof(FacetRef) * kSlotArrayLimit <= kSlotPoolLimit);

// The smallest array size that holds `count` facets: never more than the array really
// holds, since removals only lower the count. An array released by this size serves its
// class or a lower one, which is safe either way.
int HeldArraySize(int count) {
    int size = kFirstArraySize;
    while (size < count) size = NextArraySize(size);
    return size;
}

FacetRef* TakeArray(int size) {
    if (size <= kSlotArrayLimit) return static_cast<FacetRef*>(TakeSlot(sizeof(FacetRef) * size));
    void* block = std::malloc(sizeof(FacetRef) * static_cast<std::size_t>(size));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<FacetRef*>(block);
}

void GiveArray(FacetRef* array, int size) {
    if (size <= kSlotArrayLimit)
        GiveSlot(array, sizeof(FacetRef) * size);
    else
        std::free(array);
}

}  // namespace

tagVertexNode::~tagVertexNode() {
    if (!kSlotPoolActive)
        std::free(m_ppFacets);
    else if (m_ppFacets != nullptr)
        GiveArray(m_ppFacets, HeldArraySize(m_nFacets));
}

void tagVertexNode::GrowFacetArray() {
    const int n = m_nFacets;
    const int size = NextArraySize(n);
    const int held = HeldArraySize(n);
    if (!kSlotPoolActive || (m_ppFacets != nullptr && held > kSlotArrayLimit)) {
        void* grown = std::realloc(m_ppFacets, sizeof(FacetRef) * static_cast<std::size_t>(size));
        if (grown == nullptr) throw std::bad_alloc();
        m_ppFacets = static_cast<FacetRef*>(grown);
    } else {
        FacetRef* grown = TakeArray(size);
        if (m_ppFacets != nullptr) {
            std::memcpy(grown, m_ppFacets, sizeof(FacetRef) * static_cast<std::size_t>(n));
            GiveArray(m_ppFacets, held);
        }
        m_ppFacets = grown;
    }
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
