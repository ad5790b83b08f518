#include "geometry/vertex_tree.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/avl_rotation.h"
#include "geometry/facet.h"
#include "geometry/record_bits.h"
#include "geometry/slot_block.h"
#include "platform/zq_assert.h"

namespace {

constexpr std::size_t kFirstExactSlots = 1024;

std::uint64_t HashCoordinates(double x, double y, double z) {
    return CVertexTree::CornerHash(x, y, z);
}

// A table of 2^b slots keeps in each the node's ordinal plus one in its low b bits (the
// table is never smaller than the nodes made, so it fits) and the top 32 - b bits of its
// hash above them, so most probes are settled without touching the node. The table's
// position takes the hash's low bits, the tag its top ones.
struct SlotCode {
    explicit SlotCode(std::size_t size)
        : bits(__builtin_ctzll(size)), mask(static_cast<std::uint32_t>(size - 1)) {}
    std::uint32_t Tag(std::uint64_t hash) const { return static_cast<std::uint32_t>(hash >> (32 + bits)); }
    std::uint32_t Of(std::uint32_t ordinal, std::uint64_t hash) const {
        return Tag(hash) << bits | (ordinal + 1);
    }
    std::uint32_t TagOf(std::uint32_t slot) const { return slot >> bits; }
    std::uint32_t OrdinalOf(std::uint32_t slot) const { return (slot & mask) - 1; }
    int bits;
    std::uint32_t mask;
};

// Slots a table may have at most: tags keep at least one bit.
constexpr std::size_t kMaxExactSlots = std::size_t{1} << 31;

bool SameCoordinates(const CPoint3D& a, const CPoint3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// What `found` gives for the first slot, of those `hash` probes from its place on, whose tag
// matches and for which it gives a record; null at the first free slot.
template <class Found>
auto ProbeSlots(const std::vector<std::uint32_t>& slots, std::uint64_t hash, Found found) {
    using Record = decltype(found(std::uint32_t{0}));
    if (slots.empty()) return Record{nullptr};
    const SlotCode code(slots.size());
    const std::uint32_t tag = code.Tag(hash);
    for (std::size_t i = hash & code.mask;; i = (i + 1) & code.mask) {
        const std::uint32_t slot = slots[i];
        if (slot == 0) return Record{nullptr};
        if (code.TagOf(slot) != tag) continue;
        if (const Record record = found(code.OrdinalOf(slot))) return record;
    }
}

// Puts the ordinal into the first free slot that `hash` probes.
void PutSlot(std::vector<std::uint32_t>& slots, const SlotCode& code, std::uint32_t ordinal, std::uint64_t hash) {
    std::size_t i = hash & code.mask;
    while (slots[i] != 0) i = (i + 1) & code.mask;
    slots[i] = code.Of(ordinal, hash);
}

}  // namespace


struct CVertexTree::NodeLinks {
    using Link = std::uint32_t;
    const CVertexTree* tree;
    tagVertexNode* Get(Link link) const { return tree->Node(link); }
    static Link& Higher(tagVertexNode* n) { return n->m_nHigher; }
    static Link& Lower(tagVertexNode* n) { return n->m_nLower; }
};

tagVertexNode* CVertexTree::FindExact(const CPoint3D& p, std::uint64_t hash) const {
    return ProbeSlots(m_ExactSlots, hash, [&](std::uint32_t ordinal) -> tagVertexNode* {
        tagVertexNode* node = NodeAt(ordinal);
        return SameCoordinates(*node, p) ? node : nullptr;
    });
}

tagVertexNode* CVertexTree::FindExactOrFree(const CPoint3D& p, std::uint64_t hash, std::size_t& free) const {
    free = kNoFreeSlot;
    if (m_ExactSlots.empty()) return nullptr;
    const SlotCode code(m_ExactSlots.size());
    const std::uint32_t tag = code.Tag(hash);
    for (std::size_t i = hash & code.mask;; i = (i + 1) & code.mask) {
        const std::uint32_t slot = m_ExactSlots[i];
        if (slot == 0) {
            free = i;
            return nullptr;
        }
        if (code.TagOf(slot) != tag) continue;
        tagVertexNode* node = NodeAt(code.OrdinalOf(slot));
        if (SameCoordinates(*node, p)) return node;
    }
}

void CVertexTree::AddExactAt(std::size_t free, std::uint32_t ordinal, std::uint64_t hash) {
    // The slot AddExact would probe its way to, unless the table must grow first.
    if (free == kNoFreeSlot || (static_cast<std::size_t>(m_nExactCount) + 1) * 10 > m_ExactSlots.size() * 7 ||
        static_cast<std::size_t>(ordinal) + 1 >= m_ExactSlots.size()) {
        AddExact(ordinal, hash);
        return;
    }
    m_ExactSlots[free] = SlotCode(m_ExactSlots.size()).Of(ordinal, hash);
    ++m_nExactCount;
}

void CVertexTree::ReserveExactIndex(long long vertices) {
    if (vertices <= 0) return;
    const auto want = static_cast<std::size_t>((m_nExactCount + vertices) * 10 / 7 + 1);
    std::size_t size = m_ExactSlots.empty() ? kFirstExactSlots : m_ExactSlots.size();
    while (size < want && size < kMaxExactSlots) size *= 2;
    if (size > m_ExactSlots.size()) GrowExactIndex(size);
}

void CVertexTree::AddExact(std::uint32_t ordinal, std::uint64_t hash) {
    // Room for one more at a load of 0.7, and for the ordinal in the slot's low bits.
    if ((static_cast<std::size_t>(m_nExactCount) + 1) * 10 > m_ExactSlots.size() * 7 ||
        static_cast<std::size_t>(ordinal) + 1 >= m_ExactSlots.size()) {
        std::size_t size = m_ExactSlots.empty() ? kFirstExactSlots : 2 * m_ExactSlots.size();
        while (static_cast<std::size_t>(ordinal) + 1 >= size) size *= 2;
        ZQ_ASSERT_NAMED("CVertexTree::AddExact", size <= kMaxExactSlots);
        GrowExactIndex(size);
    }
    PutSlot(m_ExactSlots, SlotCode(m_ExactSlots.size()), ordinal, hash);
    ++m_nExactCount;
}

// Puts every vertex of the index into a table of `size` slots.
void CVertexTree::GrowExactIndex(std::size_t size) {
    std::vector<std::uint32_t> old;
    old.swap(m_ExactSlots);
    m_ExactSlots.reserve(size);
    AdviseHugePages(m_ExactSlots.data(), size * sizeof(std::uint32_t));
    m_ExactSlots.assign(size, 0);
    // The recent corners grow with the index, made anew (empty): the table only answers what
    // the index would, so dropping what it held changes no answer.
    if (m_Recent && m_nRecentMask + 1 < std::min(size / 4, kMostRecentSlots)) MakeRecentTable();
    if (old.empty()) return;
    const SlotCode from(old.size());
    const SlotCode to(size);
    for (const std::uint32_t slot : old) {
        if (slot == 0) continue;
        const std::uint32_t ordinal = from.OrdinalOf(slot);
        const tagVertexNode* node = NodeAt(ordinal);
        PutSlot(m_ExactSlots, to, ordinal, HashCoordinates(node->x, node->y, node->z));
    }
}

void CVertexTree::RebuildExactIndex() {
    m_ExactSlots.clear();
    m_nExactCount = 0;
    m_bExactStale = false;
    const std::uint32_t made =
        m_Blocks.empty()
            ? 0
            : static_cast<std::uint32_t>((m_Blocks.size() - 1) * kNodesPerBlock + m_nUsedInBlock);
    // Vertices that coincide after a move keep the first of them in the index.
    for (std::uint32_t o = 0; o < made; ++o) {
        const tagVertexNode* node = NodeAt(o);
        const std::uint64_t hash = HashCoordinates(node->x, node->y, node->z);
        if (FindExact(*node, hash) == nullptr) AddExact(o, hash);
    }
}

void CVertexTree::MarkExactIndexStale() {
    m_bExactStale = true;
    ClearMerged();
    m_Recent.reset();
}

tagVertexNode* CVertexTree::FindMerged(const CPoint3D& p, std::uint64_t hash) const {
    return ProbeSlots(m_MergedSlots, hash, [&](std::uint32_t ordinal) -> tagVertexNode* {
        const MergedCorner& corner = m_MergedCorners[ordinal];
        return corner.x == p.x && corner.y == p.y && corner.z == p.z ? corner.node : nullptr;
    });
}

void CVertexTree::AddMerged(const MergedCorner& corner) {
    const std::size_t count = m_MergedCorners.size();
    // At most half full, which also leaves room for the place in the slot's low bits.
    if ((count + 1) * 2 > m_MergedSlots.size()) {
        const std::size_t size = m_MergedSlots.empty() ? kFirstExactSlots : 2 * m_MergedSlots.size();
        ZQ_ASSERT_NAMED("CVertexTree::AddMerged", size <= kMaxExactSlots);
        m_MergedSlots.assign(size, 0);
        const SlotCode code(size);
        for (std::uint32_t o = 0; o < count; ++o) PutSlot(m_MergedSlots, code, o, m_MergedCorners[o].hash);
    }
    PutSlot(m_MergedSlots, SlotCode(m_MergedSlots.size()), static_cast<std::uint32_t>(count), corner.hash);
    m_MergedCorners.push_back(corner);
}

void CVertexTree::ClearMerged() {
    std::vector<MergedCorner>().swap(m_MergedCorners);
    std::vector<std::uint32_t>().swap(m_MergedSlots);
}

void CVertexTree::AddNodeBlock() {
    m_Blocks.reserve(m_Blocks.size() + 1);
    // The first blocks' pages come as they are used: a scene of many small models (or a
    // mesh's small region slabs) must not hold a huge page's share for each. Large meshes
    // take the rest from the huge-page blocks.
    m_Blocks.emplace_back(m_Blocks.size() < kPlainSlotBlocks ? TakePlainSlotBlock() : TakeSlotBlock());
    m_nUsedInBlock = 0;
}

// Inlined into Place, its one caller; a block is taken once in thousands of nodes.
[[gnu::always_inline]] inline tagVertexNode* CVertexTree::NewNode(const CPoint3D& p) {
    if (m_Blocks.empty() || m_nUsedInBlock == kNodesPerBlock) [[unlikely]]
        AddNodeBlock();
    ZQ_ASSERT_NAMED("CVertexTree::Insert", m_nCount < kMaxVertexNumber);
    void* slot = static_cast<tagVertexNode*>(m_Blocks.back().get()) + m_nUsedInBlock++;
    return ::new (slot) tagVertexNode(p, m_nCount);
}

CVertexTree::~CVertexTree() {
    RemoveAll();
}

void CVertexTree::MakeRecentTable() {
    const std::size_t slots = std::clamp(m_ExactSlots.size() / 4, kLeastRecentSlots, kMostRecentSlots);
    m_Recent = std::make_unique<RecentCorner[]>(slots);
    m_nRecentMask = slots - 1;
}

tagVertexNode* CVertexTree::InsertCorner(CPoint3D& point, std::uint64_t hash) {
    if (m_bExactStale) RebuildExactIndex();
    if (!m_Recent) MakeRecentTable();
    // Insert has looked at this slot already: a stale index has dropped the recent corners,
    // and a table just made is empty, so a second look could only miss again. (Taken again
    // after the index grows, which may make the table anew.)
    RecentCorner& recent = m_Recent[hash & m_nRecentMask];
    // Where the probe ended, a free slot: the new vertex's, when it keeps the point's
    // coordinates (nothing below writes the index before).
    std::size_t free;
    if (tagVertexNode* same = FindExactOrFree(point, hash, free)) {
        recent = {point.x, point.y, point.z, same};
        return same;
    }
    // The corner as given: Place may snap `point`.
    MergedCorner corner{point.x, point.y, point.z, hash, nullptr};
    // A merged corner comes again with every facet around it: the recent corners answer it
    // from then on. The table's answer holds until a vertex takes the corner's exact
    // coordinates (the index then answers first), which only a new vertex can, and that
    // drops the entry (below); whatever else moves vertices drops them all.
    if (tagVertexNode* merged = FindMerged(point, hash)) {
        recent = {point.x, point.y, point.z, merged};
        return merged;
    }
    const int before = m_nCount;
    tagVertexNode* node = Place(0, point, false);
    const bool moved = node->x != corner.x || node->y != corner.y || node->z != corner.z;
    if (m_nCount != before) {
        // A snapped point is indexed by the coordinates it took.
        const std::uint64_t taken = moved ? HashCoordinates(node->x, node->y, node->z) : hash;
        const auto ordinal = static_cast<std::uint32_t>((m_Blocks.size() - 1) * kNodesPerBlock + m_nUsedInBlock - 1);
        if (moved)
            AddExact(ordinal, taken);
        else
            AddExactAt(free, ordinal, taken);
        if (moved) {
            // A merged corner of the coordinates it took is the index's from now on. (Only
            // a merged corner's entry names a vertex of other coordinates.)
            RecentCorner& same = m_Recent[taken & m_nRecentMask];
            if (same.node != nullptr && same.x == node->x && same.y == node->y && same.z == node->z &&
                !(same.node->x == same.x && same.node->y == same.y && same.node->z == same.z))
                same.node = nullptr;
        }
        m_Recent[hash & m_nRecentMask] = {node->x, node->y, node->z, node};
    }
    if (moved) {
        corner.node = node;
        AddMerged(corner);
    }
    return node;
}

tagVertexNode* CVertexTree::Place(std::uint32_t link, CPoint3D& p, bool rebuild) {
    const double t = m_dTolerance;
    // The links met on the way down; the side taken at each is read back from its links
    // (the one that leads to the next), which nothing changes before the first rotation.
    std::uint32_t path[kVertexTreeMaxDepth];
    int depth = 0;
    // The point in locals, snapped on the way and written back: `p` may be the node's own
    // point (Rebuild), which is in no subtree met.
    double px = p.x, py = p.y, pz = p.z;
    bool lower = false;
    std::uint32_t at = m_nRoot;
    // An AVL tree of n nodes is below 1.45 log2(n + 2) deep, and NewNode keeps n below
    // kMaxVertexNumber: the path never fills, so the walk does not test it at every step.
    static_assert(1.45 * (std::bit_width(static_cast<unsigned>(kMaxVertexNumber)) + 1) < kVertexTreeMaxDepth);
    // The tolerance's negation once, outside the loop.
    const double negT = -t;
    std::uint32_t* top = path;
    // In a local: the barrier below would have the range's start read again at every step.
    char* const range = RecordRange();
    while (at != 0) {
        tagVertexNode* cur = NodeIn(range, at);
        *top++ = at;
        double d = cur->z - pz;
        // Nearly every step is settled by z alone: each side goes on from its own branch and
        // leaves where its link ends, without a side flag carried through the loop.
        if (d > t) {
            at = cur->m_nLower;
            if (at != 0) [[likely]]
                continue;
            lower = true;
            break;
        }
        if (d < negT) {
            at = cur->m_nHigher;
            if (at != 0) [[likely]]
                continue;
            lower = false;
            break;
        }
        // z read again, not kept from above: kept, it would cost every step a register copy
        // for the few that tie. (Nothing writes it: the barrier only stops the reuse.)
        __asm__ volatile("" ::: "memory");
        pz = cur->z;
        const double cy = cur->y;
        d = cy - py;
        if (d > t) {
            lower = true;
        } else if (d < -t) {
            lower = false;
        } else {
            py = cy;
            d = cur->x - px;
            if (d > t) {
                lower = true;
            } else if (d < -t) {
                lower = false;
            } else if (!rebuild) {
                p.x = px;
                p.y = py;
                p.z = pz;
                return cur;
            } else {
                px = cur->x + 3.0 * t;
                lower = true;
            }
        }
        at = lower ? cur->m_nLower : cur->m_nHigher;
    }
    depth = static_cast<int>(top - path);
    p.x = px;
    p.y = py;
    p.z = pz;

    tagVertexNode* node;
    if (link == 0) {
        node = NewNode(p);
        link = LinkOf(node, static_cast<std::uint32_t>((m_Blocks.size() - 1) * kNodesPerBlock + m_nUsedInBlock - 1));
    } else {
        node = Node(link);
        // Re-inserted nodes are their own point; copy back in case `p` is another object.
        static_cast<CPoint3D&>(*node) = p;
    }
    node->m_nLower = node->m_nHigher = 0;
    node->m_nBalance = 0;
    ++m_nCount;
    GrowBoundBox(m_Box, *node);

    const NodeLinks links{this};
    if (depth == 0) {
        m_nRoot = link;
        m_pRoot = node;
        return node;
    }
    {
        tagVertexNode* parent = links.Get(path[depth - 1]);
        (lower ? parent->m_nLower : parent->m_nHigher) = link;
    }

    // The child each path node leads to: the next path node, the new one below the last.
    std::uint32_t below = link;
    for (int i = depth - 1; i >= 0; --i) {
        tagVertexNode* n = links.Get(path[i]);
        // The balance is a bit-field: read once and stored once. A node that turns heavy
        // keeps its old balance, of the same sign, which is all the rotation reads.
        const int balance = n->m_nBalance + (n->m_nLower == below ? -1 : 1);
        if (balance == 0) {
            n->m_nBalance = 0;
            break;
        }
        if (balance == 1 || balance == -1) {
            n->m_nBalance = balance;
            below = path[i];
            continue;
        }
        const std::uint32_t sub = RotateAvlHeavyLinked(path[i], links);
        if (i == 0) {
            m_nRoot = sub;
            m_pRoot = links.Get(sub);
        } else {
            tagVertexNode* parent = links.Get(path[i - 1]);
            (parent->m_nLower == path[i] ? parent->m_nLower : parent->m_nHigher) = sub;
        }
        break;
    }
    return node;
}

void CVertexTree::ReleaseLookups() {
    std::vector<std::uint32_t>().swap(m_ExactSlots);
    m_nExactCount = 0;
    m_bExactStale = true;
    m_Recent.reset();
}

void CVertexTree::RemoveAll() {
    // Every node of the blocks is in the tree: sweeping the blocks in memory order reaches
    // the same nodes as the tree walk, without its cache misses.
    ForEachStored([](tagVertexNode* node) { node->~tagVertexNode(); });
    m_pRoot = nullptr;
    m_nRoot = 0;
    // The plain blocks go back through the deleter, the others are huge-page blocks.
    for (std::size_t b = kPlainSlotBlocks; b < m_Blocks.size(); ++b) GiveSlotBlock(m_Blocks[b].release());
    m_Blocks.clear();
    m_nUsedInBlock = 0;
    m_ExactSlots.clear();
    m_ExactSlots.shrink_to_fit();
    m_nExactCount = 0;
    m_bExactStale = false;
    ClearMerged();
    m_Recent.reset();
    m_Lifts.clear();
    m_Lifts.shrink_to_fit();
    m_LiftedShape = LiftedShape();
    m_WrittenIndices.clear();
    m_WrittenIndices.shrink_to_fit();
}

void CVertexTree::Rebuild() {
    RebuildNoting(nullptr);
}

void CVertexTree::RebuildNoting(std::vector<MovedCorner>* moved) {
    if (m_nRoot == 0) return;
    MarkExactIndexStale();
    // Post-order (lower, higher, node) is the reverse of a node-higher-lower walk.
    std::vector<std::uint32_t> order;
    order.reserve(static_cast<std::size_t>(m_nCount));
    std::vector<std::uint32_t> stack{m_nRoot};
    while (!stack.empty()) {
        const std::uint32_t link = stack.back();
        stack.pop_back();
        order.push_back(link);
        const tagVertexNode* n = Node(link);
        if (n->m_nLower != 0) stack.push_back(n->m_nLower);
        if (n->m_nHigher != 0) stack.push_back(n->m_nHigher);
    }
    m_pRoot = nullptr;
    m_nRoot = 0;
    m_nCount = 0;
    m_Box.Reset();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        tagVertexNode* n = Node(*it);
        n->m_nLower = n->m_nHigher = 0;
        n->m_nBalance = 0;
        if (moved == nullptr) {
            Place(*it, *n, true);
            continue;
        }
        const double x = n->x, y = n->y;
        Place(*it, *n, true);
        // By bits: a snap may turn -0 into +0.
        if (std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(n->x) ||
            std::bit_cast<std::uint64_t>(y) != std::bit_cast<std::uint64_t>(n->y))
            moved->push_back({n, x, y});
    }
}

void CVertexTree::Transform(const double m[16]) {
    ForEach([m](tagVertexNode* v) {
        const double x = v->x, y = v->y, z = v->z;
        v->x = m[0] * x + m[4] * y + m[8] * z + m[12];
        v->y = m[1] * x + m[5] * y + m[9] * z + m[13];
        v->z = m[2] * x + m[6] * y + m[10] * z + m[14];
    });
    Rebuild();
}

void CVertexTree::Translate(double dx, double dy, double dz) {
    MarkExactIndexStale();
    ForEach([=](tagVertexNode* v) {
        v->x += dx;
        v->y += dy;
        v->z += dz;
    });
    m_Box.m_ptMin.x += dx;
    m_Box.m_ptMin.y += dy;
    m_Box.m_ptMin.z += dz;
    m_Box.m_ptMax.x += dx;
    m_Box.m_ptMax.y += dy;
    m_Box.m_ptMax.z += dz;
}

void CVertexTree::SwapAxes(int which) {
    ForEach([which](tagVertexNode* v) {
        switch (which) {
            case 1:
                std::swap(v->x, v->z);
                break;
            case 2:
                std::swap(v->y, v->z);
                break;
            case 3:
                std::swap(v->x, v->y);
                break;
            default:
                break;
        }
    });
    Rebuild();
}

CBoundBox3D CVertexTree::GetTransformedBox(const double* m) const {
    // Min and max do not depend on the order: the node blocks are swept, not the tree.
    CBoundBox3D box;
    if (m == nullptr) {
        ForEachStored([&box](const tagVertexNode* v) { GrowBoundBox(box, *v); });
        return box;
    }
    ForEachStored([&box, m](const tagVertexNode* v) {
        const CPoint3D p(m[0] * v->x + m[4] * v->y + m[8] * v->z + m[12],
                         m[1] * v->x + m[5] * v->y + m[9] * v->z + m[13],
                         m[2] * v->x + m[6] * v->y + m[10] * v->z + m[14]);
        GrowBoundBox(box, p);
    });
    return box;
}

void CVertexTree::CollectVertices(CVertexList& out, int mode) const {
    ForEach([&](tagVertexNode* v) {
        if (IsVertexLowestOfFacets(v, mode)) out.AddTail(v);
    });
}

void CVertexTree::SetWrittenIndex(const tagVertexNode* v, int index) {
    const auto at = static_cast<std::size_t>(v->m_nNumber);
    ZQ_ASSERT_NAMED("CVertexTree::SetWrittenIndex", at < m_WrittenIndices.size());
    m_WrittenIndices[at] = index;
}

void CVertexTree::ClearWrittenIndices() {
    // By the largest creation number, not the count: a caller may have set the count.
    int top = -1;
    ForEachStored([&top](const tagVertexNode* v) { top = v->m_nNumber > top ? v->m_nNumber : top; });
    m_WrittenIndices.assign(static_cast<std::size_t>(top + 1), 0);
}

void CVertexTree::NumberVertices(int first) {
    ClearWrittenIndices();
    ForEach([this, &first](tagVertexNode* v) {
        m_WrittenIndices[static_cast<std::size_t>(v->m_nNumber)] = first++;
    });
}

void CVertexTree::WriteVertices(std::FILE* file, int& counter) {
    ClearWrittenIndices();
    ForEach([&](tagVertexNode* v) {
        const float xyz[3] = {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)};
        std::fwrite(xyz, sizeof(float), 3, file);
        m_WrittenIndices[static_cast<std::size_t>(v->m_nNumber)] = counter++;
    });
}

// A vertex's lift depends only on its own facets' normals and flags, never on another
// vertex's lift, so the blocks are swept in place of the tree.
void CVertexTree::LiftVertices(double thickness, MovedVertexFn moved) {
    MarkExactIndexStale();
    LiftedShape& shape = m_LiftedShape;
    const std::size_t made = MadeCount();
    m_Lifts.clear();
    m_Lifts.reserve(made);
    shape.links.clear();
    shape.links.reserve(2 * made);
    shape.balances.clear();
    shape.balances.reserve(made);
    shape.moved.clear();
    shape.root = m_nRoot;
    shape.count = m_nCount;
    shape.box = m_Box;
    ForEachStored([this, thickness, &shape](tagVertexNode* v) {
        const double z = v->z;
        LiftVertex(v, thickness);
        m_Lifts.push_back(z);
        shape.links.push_back(v->m_nLower);
        shape.links.push_back(v->m_nHigher);
        shape.balances.push_back(static_cast<std::int8_t>(v->m_nBalance));
    });
    RebuildNoting(&shape.moved);
    if (moved == nullptr) return;
    std::size_t i = 0;
    // By bits, as the rebuild notes the corners it moved.
    ForEachStored([this, &i, moved](tagVertexNode* v) {
        if (std::bit_cast<std::uint64_t>(v->z) != std::bit_cast<std::uint64_t>(m_Lifts[i++])) moved(v);
    });
    for (const MovedCorner& c : shape.moved) moved(c.node);
}

bool CVertexTree::DropVertices(MovedVertexFn moved, bool* all) {
    if (m_Lifts.empty()) return false;
    MarkExactIndexStale();
    LiftedShape& shape = m_LiftedShape;
    // Nodes made while lifted are in no kept shape: then only the heights and corners go
    // back, and the tree is built again.
    const bool same = MadeCount() == m_Lifts.size() && m_nCount == shape.count;
    std::size_t i = 0;
    // The height before the lift, not z minus the lift: the difference rounds, and a mesh
    // sliced again would slice a little differently. The links go back with it, so the tree
    // needs no second rebuild, which would push coincident corners aside once more.
    ForEachStored([this, &i, &shape, same, moved](tagVertexNode* v) {
        if (i >= m_Lifts.size()) return;
        // By bits, as the kept corners below.
        if (moved != nullptr && std::bit_cast<std::uint64_t>(v->z) != std::bit_cast<std::uint64_t>(m_Lifts[i]))
            moved(v);
        v->z = m_Lifts[i];
        if (same) {
            v->m_nLower = shape.links[2 * i];
            v->m_nHigher = shape.links[2 * i + 1];
            v->m_nBalance = shape.balances[i];
        }
        ++i;
    });
    for (const MovedCorner& c : shape.moved) {
        c.node->x = c.x;
        c.node->y = c.y;
        if (moved != nullptr) moved(c.node);
    }
    if (all != nullptr) *all = !same;
    if (same) {
        m_nRoot = shape.root;
        m_pRoot = Linked(shape.root);
        m_Box = shape.box;
    }
    std::vector<double>().swap(m_Lifts);
    shape = LiftedShape();
    if (!same) Rebuild();
    return true;
}
