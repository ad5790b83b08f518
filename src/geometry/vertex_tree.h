#pragma once
// CVertexTree: the merged vertices of one mesh in a height-balanced (AVL) search tree.
// Every corner a mesh producer hands to the mesh passes through Insert, which either finds
// the vertex within tolerance or creates it; this is where coincident corners become one
// shared vertex.
//
// Conventions:
// - Key order: z, then y, then x, each compared with m_dTolerance (default 1e-4, the scene
//   models use 1e-6). A point within tolerance in z of a node met on the way down takes
//   that node's z, even when y or x then differ (the point is "snapped").
// - A corner exactly equal to an earlier corner, or to a vertex, gets that vertex without
//   walking the tree: rotations may have moved the nodes on which the earlier corner was
//   snapped, so the walk could miss it. An exact-coordinate hash sits in front of the tree.
// - Tree order of every walk: a vertex, its lower subtree, its higher subtree.
// - m_nBalance is height(higher subtree) - height(lower subtree).
// - The links are 32-bit references to the nodes (m_nLower, m_nHigher; 0 for none); Lower
//   and Higher give the vertices.
// - The tree owns its nodes (and with them each node's facet array), never the facets.
// - Matrices are 16 doubles, column-major, without perspective division.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/slot_block.h"
#include "geometry/vertex_record.h"
#include "geometry/vh_list.h"

class CVertexTree {
public:
    CVertexTree() = default;
    virtual ~CVertexTree();
    CVertexTree(const CVertexTree&) = delete;
    CVertexTree& operator=(const CVertexTree&) = delete;

    // The vertex within tolerance of `point`, or a new one made from it (after snapping);
    // never null. `point` may come back with snapped coordinates.
    tagVertexNode* Insert(CPoint3D& point) { return Insert(point, CornerHash(point.x, point.y, point.z)); }
    // The same for a caller that already has CornerHash of the point as given. A corner met
    // shortly before, as most are (neighbouring facets share them), is answered here
    // without a call. (The recent corners are dropped whenever the index goes stale.)
    tagVertexNode* Insert(CPoint3D& point, std::uint64_t hash) {
        if (m_Recent) {
            const RecentCorner& recent = m_Recent[hash & m_nRecentMask];
            if (recent.node != nullptr && recent.x == point.x && recent.y == point.y && recent.z == point.z)
                return recent.node;
        }
        return InsertCorner(point, hash);
    }
    // The hash by which the exact-coordinate index and the recent corners find a corner.
    static std::uint64_t CornerHash(double x, double y, double z);
    // Room in the exact-coordinate index for `vertices` more vertices, so a reader that
    // knows its size fills it without growing it.
    void ReserveExactIndex(long long vertices);
    // Starts loading what Insert of this corner will look at first, for a reader that
    // knows its next corners a few facets ahead; changes nothing. Always inlined: called for
    // every corner read, and a call of it on its own would be found free of effects and dropped.
    [[gnu::always_inline]] void PrefetchCorner(std::uint64_t hash) const {
        if (m_ExactSlots.empty() || m_bExactStale) return;
        __builtin_prefetch(&m_ExactSlots[hash & (m_ExactSlots.size() - 1)]);
        if (m_Recent) __builtin_prefetch(&m_Recent[hash & m_nRecentMask]);
    }
    // Deletes every node; the count and the box are left to the caller.
    void RemoveAll();
    // Transforms every vertex in place, then Rebuild.
    void Transform(const double matrix[16]);
    // Adds the vector to every vertex and to both corners of the box; the order is kept.
    void Translate(double dx, double dy, double dz);
    // 1: x and z, 2: y and z, 3: x and y are swapped in every vertex; then Rebuild.
    void SwapAxes(int which);
    // Re-inserts every node into an empty tree. Coincident vertices stay separate: a node
    // that fully matches one met on the way is moved by 3 x tolerance in x and goes lower.
    void Rebuild();
    // Box of every vertex, each transformed by `matrix` when one is given.
    CBoundBox3D GetTransformedBox(const double* matrix) const;
    // Appends every vertex that passes IsVertexLowestOfFacets(vertex, mode), in tree order.
    void CollectVertices(CVertexList& out, int mode) const;
    // The number the file writers give a vertex of this tree: 0 until written (and for
    // vertices made after the last ClearWrittenIndices).
    int WrittenIndex(const tagVertexNode* v) const {
        const auto at = static_cast<std::size_t>(v->m_nNumber);
        return at < m_WrittenIndices.size() ? m_WrittenIndices[at] : 0;
    }
    // Sets it; only for vertices made before the last ClearWrittenIndices.
    void SetWrittenIndex(const tagVertexNode* v, int index);
    // Every vertex's written number back to 0.
    void ClearWrittenIndices();
    // The written number of every vertex in tree order, counting up from `first`.
    void NumberVertices(int first);
    // Writes every vertex in tree order as three float32, giving it the counter's value as
    // its written number and incrementing the counter.
    void WriteVertices(std::FILE* file, int& counter);
    // Overhang thickening: LiftVertex on every vertex, then Rebuild. Each height, the tree's
    // links, balances, root, count and box, and the corners the rebuild moved are kept.
    // With `moved`, it is called for every vertex whose coordinates the lift or the rebuild
    // changed (some more than once).
    using MovedVertexFn = void (*)(tagVertexNode* vertex);
    void LiftVertices(double thickness, MovedVertexFn moved = nullptr);
    // Puts the kept heights and corners back and the tree as it was before LiftVertices, with
    // no rebuild: the mesh comes back bit for bit. False, and nothing changed, when not lifted.
    // With `moved`, it is called for every vertex whose coordinates this changed; when
    // vertices were made while lifted the tree is built again, which may move any, and
    // `*all` is set.
    bool DropVertices(MovedVertexFn moved = nullptr, bool* all = nullptr);
    // Frees the lookups that serve Insert (the exact-coordinate index and the recent
    // corners) for a tree that is only read from now on; the next Insert builds the index
    // again and finds what it would have found.
    void ReleaseLookups();

    // The roots of a vertex's subtrees of smaller and of greater keys; null for none.
    tagVertexNode* Lower(const tagVertexNode* v) const { return Linked(v->m_nLower); }
    tagVertexNode* Higher(const tagVertexNode* v) const { return Linked(v->m_nHigher); }

    // Calls fn(node) for every vertex in tree order.
    template <class Fn>
    void ForEach(Fn fn) const;
    // Calls fn(node) for every vertex in key order (lower subtree, vertex, higher subtree).
    template <class Fn>
    void ForEachInKeyOrder(Fn fn) const;
    // Calls fn(node) for every vertex in creation order (m_nNumber ascending): a sequential
    // sweep of the node blocks, far cheaper than the tree walk on a large mesh, for passes
    // whose result does not depend on the order.
    template <class Fn>
    void ForEachStored(Fn fn) const;

    tagVertexNode* m_pRoot = nullptr;
    int m_nCount = 0;
    CBoundBox3D m_Box;
    double m_dTolerance = 1e-4;
    // Kept for layout; no operation consults it.
    double m_dTolerance2 = 1e-4;

private:
    // Nodes live in blocks owned by the tree: one allocation per block instead of one per
    // vertex, and vertices made one after another lie close together for the descents.
    tagVertexNode* NewNode(const CPoint3D& p);
    [[gnu::noinline]] void AddNodeBlock();
    // Insert past the recent corners.
    tagVertexNode* InsertCorner(CPoint3D& point, std::uint64_t hash);

    // As many as fill one slot block (geometry/slot_block.h), rounded down to a multiple of
    // 4: every step of a descent divides a link by it, and then the division is a multiply
    // and a shift (5461, the full count of 48-byte nodes, takes a longer sequence).
    static constexpr int kNodesPerBlock = static_cast<int>(kSlotBlockBytes / sizeof(tagVertexNode)) / 4 * 4;
    struct BlockDeleter {
        void operator()(void* block) const { GivePlainSlotBlock(block); }
    };
    std::vector<std::unique_ptr<void, BlockDeleter>> m_Blocks;
    int m_nUsedInBlock = 0;

    // The exact-coordinate index: open addressing over node ordinals (position in the
    // blocks, plus one, beside part of the hash; 0 marks a free slot), keyed by each
    // vertex's coordinates, and the corners that merged into a vertex of other coordinates,
    // keyed by their own. Whatever moves vertices marks the index stale; the next Insert
    // builds it again.
    // A merged corner keeps the CornerHash that Insert was given, so its table does not
    // hash it again when it grows; equal coordinates have equal hashes.
    struct MergedCorner {
        double x, y, z;
        std::uint64_t hash;
        tagVertexNode* node;
    };
    tagVertexNode* NodeAt(std::uint32_t ordinal) const {
        return static_cast<tagVertexNode*>(m_Blocks[ordinal / kNodesPerBlock].get()) +
               ordinal % kNodesPerBlock;
    }
    // A link is the node's record reference (geometry/record_ref.h), so a descent's step is
    // a shift and an add; builds without the slot pool link by position in the blocks plus
    // one.
#if ZQ_SLOT_POOL
    static tagVertexNode* Node(std::uint32_t link) {
        return reinterpret_cast<tagVertexNode*>(g_pRecordRange + (std::uintptr_t{link} << kRecordRefShift));
    }
    static std::uint32_t LinkOf(const tagVertexNode* node, std::uint32_t /*ordinal*/) {
        return static_cast<std::uint32_t>((reinterpret_cast<const char*>(node) - g_pRecordRange) >> kRecordRefShift);
    }
    // Node with the range's start read once by the caller (RecordRange()).
    static tagVertexNode* NodeIn(char* range, std::uint32_t link) {
        return reinterpret_cast<tagVertexNode*>(range + (std::uintptr_t{link} << kRecordRefShift));
    }
#else
    tagVertexNode* Node(std::uint32_t link) const { return NodeAt(link - 1); }
    tagVertexNode* NodeIn(char* /*range*/, std::uint32_t link) const { return Node(link); }
    static std::uint32_t LinkOf(const tagVertexNode* /*node*/, std::uint32_t ordinal) { return ordinal + 1; }
#endif
    tagVertexNode* Linked(std::uint32_t link) const { return link == 0 ? nullptr : Node(link); }
    // m_pRoot as a link.
    std::uint32_t m_nRoot = 0;
    struct NodeLinks;
    tagVertexNode* FindExact(const CPoint3D& p) const { return FindExact(p, CornerHash(p.x, p.y, p.z)); }
    tagVertexNode* FindExact(const CPoint3D& p, std::uint64_t hash) const;
    // `hash` is CornerHash of the node's coordinates.
    void AddExact(std::uint32_t ordinal, std::uint64_t hash);
    // FindExact that also gives, on a miss, the free slot its probe ended on (kNoFreeSlot
    // for none); AddExactAt puts a vertex of that hash there while nothing else was added.
    static constexpr std::size_t kNoFreeSlot = ~std::size_t{0};
    tagVertexNode* FindExactOrFree(const CPoint3D& p, std::uint64_t hash, std::size_t& free) const;
    void AddExactAt(std::size_t free, std::uint32_t ordinal, std::uint64_t hash);
    void RebuildExactIndex();
    void MarkExactIndexStale();
    void GrowExactIndex(std::size_t size);
    std::vector<std::uint32_t> m_ExactSlots;
    // Recently found or made vertices by hash: corners of neighbouring facets come close
    // together in a file, and this small table stays in the cache where the index cannot.
    // Each entry keeps the coordinates too, so a hit does not touch the node.
    struct RecentCorner {
        double x, y, z;
        tagVertexNode* node;
    };
    // A quarter as many slots as the exact index has, within these bounds: a small tree (a
    // region's slab of a few dozen corners) would otherwise clear and fault in the whole
    // table, and a mesh of a few thousand vertices finds nearly as many of its corners in a
    // table of half the pages.
    static constexpr std::size_t kLeastRecentSlots = 1024;
    static constexpr std::size_t kMostRecentSlots = 8192;
    std::unique_ptr<RecentCorner[]> m_Recent;
    std::size_t m_nRecentMask = 0;  // slots - 1
    // An empty table for the index's size.
    void MakeRecentTable();
    std::uint32_t m_nExactCount = 0;
    bool m_bExactStale = false;
    // The merged corners in the order they came, and an open-addressing table over their
    // places in that list, coded as the exact index's slots: a lookup, made for every corner
    // that is new to the tree, is a mask and mostly one load, never a division or a
    // walk of a bucket's nodes.
    std::vector<MergedCorner> m_MergedCorners;
    std::vector<std::uint32_t> m_MergedSlots;
    tagVertexNode* FindMerged(const CPoint3D& p, std::uint64_t hash) const;
    void AddMerged(const MergedCorner& corner);
    void ClearMerged();
    // The height of every vertex before LiftVertices, by position in the node blocks; empty
    // when not thickened.
    std::vector<double> m_Lifts;
    // What else LiftVertices keeps for DropVertices: each node's links (lower, higher) and
    // balance by position in the node blocks, and the x and y of the nodes that its rebuild
    // snapped or pushed aside.
    struct MovedCorner {
        tagVertexNode* node;
        double x, y;
    };
    struct LiftedShape {
        std::vector<std::uint32_t> links;
        std::vector<std::int8_t> balances;
        std::vector<MovedCorner> moved;
        std::uint32_t root = 0;
        int count = 0;
        CBoundBox3D box;
    };
    LiftedShape m_LiftedShape;
    // The nodes made, in the blocks.
    std::size_t MadeCount() const {
        return m_Blocks.empty() ? 0 : (m_Blocks.size() - 1) * static_cast<std::size_t>(kNodesPerBlock) + m_nUsedInBlock;
    }
    // Rebuild; with `moved`, each node whose x or y the re-insertion changed, as it was.
    void RebuildNoting(std::vector<MovedCorner>* moved);
    // The written numbers, by creation number; empty until a writer numbers the vertices.
    std::vector<int> m_WrittenIndices;

    // Puts the node of `link` (children cleared), or with link 0 a new node, into the tree.
    // With `rebuild`, a full match moves it by 3 x tolerance in x and continues lower;
    // otherwise a full match is returned.
    tagVertexNode* Place(std::uint32_t link, CPoint3D& point, bool rebuild);
};

namespace vertex_tree_detail {

// Equal doubles give equal bits once -0 is folded into +0.
inline std::uint64_t CoordinateBits(double v) {
    v += 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
}

}  // namespace vertex_tree_detail

// Coordinates read from float files leave the low 29 mantissa bits zero, and mirrored
// points differ only in the sign bit: every bit is mixed into every other. Each coordinate
// is spread by a multiply of its own, turned apart from the others so that equal bits do
// not cancel, and the sum mixed once: one finishing mix in place of one per coordinate.
inline std::uint64_t CVertexTree::CornerHash(double x, double y, double z) {
    using vertex_tree_detail::CoordinateBits;
    using vertex_tree_detail::Mix;
    const std::uint64_t h = CoordinateBits(x) * 0x9E3779B97F4A7C15ULL ^
                            std::rotl(CoordinateBits(y) * 0xC2B2AE3D27D4EB4FULL, 21) ^
                            std::rotl(CoordinateBits(z) * 0x165667B19E3779F9ULL, 42);
    return Mix(h);
}

// Deepest path an AVL tree of 2^31 nodes can have is below this.
inline constexpr int kVertexTreeMaxDepth = 96;

template <class Fn>
void CVertexTree::ForEachStored(Fn fn) const {
    for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
        auto* nodes = static_cast<tagVertexNode*>(m_Blocks[b].get());
        const int used = b + 1 == m_Blocks.size() ? m_nUsedInBlock : kNodesPerBlock;
        for (int i = 0; i < used; ++i) fn(nodes + i);
    }
}

template <class Fn>
void CVertexTree::ForEachInKeyOrder(Fn fn) const {
    tagVertexNode* stack[kVertexTreeMaxDepth];
    int top = 0;
    tagVertexNode* node = m_pRoot;
    while (node != nullptr || top > 0) {
        while (node != nullptr) {
            stack[top++] = node;
            node = Lower(node);
        }
        node = stack[--top];
        fn(node);
        node = Higher(node);
    }
}

template <class Fn>
void CVertexTree::ForEach(Fn fn) const {
    tagVertexNode* stack[kVertexTreeMaxDepth];
    int top = 0;
    if (m_pRoot != nullptr) stack[top++] = m_pRoot;
    while (top > 0) {
        tagVertexNode* node = stack[--top];
        if (node->m_nHigher != 0) stack[top++] = Higher(node);
        if (node->m_nLower != 0) stack[top++] = Lower(node);
        fn(node);
    }
}
