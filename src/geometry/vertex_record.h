#pragma once
// The mesh's merged vertex record and the feature-edge chain, held by reference by facets,
// feature surfaces, the support pass and the render fills.
//
// - tagVertexNode is owned by the mesh's vertex tree, which creates, orders and deletes it;
//   its facet array lists references only (the facets belong to the mesh's surfaces) and is
//   released with the node.
// - CFeatureEdge is a chain of vertex references along a crease, from one end to the other;
//   it never owns the vertices. Lengths are in model units (mm).

#include <cstddef>
#include <cstdint>

#include "geometry/geometry_types.h"
#include "geometry/record_ref.h"
#include "geometry/slot_pool.h"
#include "geometry/vh_list.h"

class CFacet;
class CSTLModel;

using CPoint3DList = VH_CList<CPoint3D, CPoint3D&>;

struct tagVertexNode : public CPoint3D {
    tagVertexNode() = default;
    explicit tagVertexNode(const CPoint3D& p, int number = 0) : CPoint3D(p), m_nNumber(number) {}
    ~tagVertexNode();
    tagVertexNode(const tagVertexNode&) = delete;
    tagVertexNode& operator=(const tagVertexNode&) = delete;
    // A vertex made on its own (not by a vertex tree) takes a slot, so that facets can
    // refer to it (geometry/record_ref.h).
    static void* operator new(std::size_t size) { return TakeSlot(size); }
    static void operator delete(void* slot, std::size_t size) noexcept { GiveSlot(slot, size); }

    // Appends a facet reference; the array grows geometrically. Inline, since a mesh's
    // loading appends three per facet and most find room.
    // Takes the reference, so that a new facet, which goes into three lists, is converted once.
    void AppendFacet(CRecordRef<CFacet> facet) {
        if (FacetArrayFull(m_nFacets)) {
            // A new vertex's first array, the one nearly every vertex takes, straight from the
            // pool: the slot GrowFacetArray would take, without its steps for the others.
            if (kSlotPoolActive && m_ppFacets == nullptr)
                m_ppFacets = static_cast<CRecordRef<CFacet>*>(TakeSlot(kFirstFacetArraySize * sizeof(CRecordRef<CFacet>)));
            else
                GrowFacetArray();
        }
        m_ppFacets[m_nFacets++] = facet;
    }

    CRecordRef<CFacet>* m_ppFacets = nullptr;  // facets using this vertex, in the order they were added
    // Tree links (key order: the vertex tree): the vertex tree's references to its nodes, 0
    // for none; CVertexTree::Higher and Lower give the vertices.
    std::uint32_t m_nHigher = 0;  // greater keys
    std::uint32_t m_nLower = 0;   // smaller keys
    int m_nFacets = 0;
    // Creation number (tree count at creation), below kMaxVertexNumber.
    int m_nNumber : 29 = 0;
    // AVL balance -1, 0, +1; +2 or -2 only inside an insertion, before the rotation.
    int m_nBalance : 3 = 0;

    // The facet array's first size.
    static constexpr int kFirstFacetArraySize = 6;

private:
    // The sizes the facet array takes: 6, 8, 12, 16, 24, 32... (2^k and 3 x 2^(k-1)), so
    // the common six facets around a vertex fill the first array exactly and most vertices
    // of a closed mesh never grow theirs. The array grows when the count reaches one of
    // them (or is 0); removals only lower the count, leaving at least that much room.
    static bool FacetArrayFull(int n) {
        if (n < 6) return n == 0;
        const int odd = n >> __builtin_ctz(static_cast<unsigned>(n));
        return odd == 1 || odd == 3;
    }
    // Room for one more facet past a full array.
    void GrowFacetArray();

public:
    // Not kept here, so that a million vertices do not carry them: the render normal (the
    // render fill's normal list, at the creation number), the number the file writers give
    // (CVertexTree::WrittenIndex), the overhang thickening's lift (the vertex tree's side
    // table) and the node in a surface's offset point list (the surface's own map,
    // CFeatureSurface::OffsetNode).
};

inline constexpr int kMaxVertexNumber = 1 << 28;

using CVertexList = VH_CList<tagVertexNode*, tagVertexNode*>;

// Cache value meaning "not computed" of CFeatureEdge's length and lowest z.
inline constexpr double kFeatureEdgeUncached = 1e10;

class CFeatureEdge : public CVertexList {
public:
    CFeatureEdge();
    // Empties the chain; the vertices are not touched.
    virtual ~CFeatureEdge();
    CFeatureEdge(const CFeatureEdge&) = delete;
    CFeatureEdge& operator=(const CFeatureEdge&) = delete;

    // Sum of the 3D distances along the chain, cached; 0 for fewer than two vertices
    // (without touching the cache). recompute 0 returns a cached value.
    double GetLength(int recompute);
    // Lowest vertex z of the chain, cached the same way; 1e10 for an empty chain.
    double GetMinZ(int recompute);
    // Adds to `mesh` a closed wall of box sections along the chain (edge_supports.cpp):
    // sides w either side of the chain (each section square to the segment that ends at
    // its vertex), top h above each vertex, bottom at z = z0 when mode is not 0, else z0
    // below each vertex. Nothing for fewer than two vertices.
    void BuildSupportWall(CSTLModel* mesh, int mode, double w, double h, double z0);

    int m_nFlags = 0;           // 0x100: enabled (longer than the minimum length)
    double m_dHalfWidth = 3.0;  // distance of each wall side from the chain
    double m_dHeight = 1.0;     // how far the wall's top lies above the chain
    double m_dMinZ = kFeatureEdgeUncached;
    double m_dLength = kFeatureEdgeUncached;
};

inline constexpr int kFeatureEdgeEnabled = 0x100;
