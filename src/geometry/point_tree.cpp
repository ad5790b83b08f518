#include "geometry/point_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/avl_rotation.h"
#include "geometry/block_pool.h"
#include "geometry/point_snap_replay.h"

struct CPointTree::CNodeBlock {
    CNodeBlock* pNext;
    int nCapacity;
    int nUsed;
    // The nodes follow the header in the same allocation.
    tagPointNode* Nodes() { return reinterpret_cast<tagPointNode*>(this + 1); }
    // Blocks come from the thread's pool: a layer's trees are built and dropped by the thousand.
    static std::size_t Bytes(int capacity) {
        return sizeof(CNodeBlock) + sizeof(tagPointNode) * static_cast<std::size_t>(capacity);
    }
};

namespace {
constexpr int kFirstBlockNodes = 32;
constexpr int kMaxBlockNodes = 4096;

// The nodes s[0..n) (in key order) as a tree of least height; `height` gets its height.
tagPointNode* LinkBalanced(tagPointNode* const* s, int n, int& height) {
    if (n == 0) {
        height = 0;
        return nullptr;
    }
    const int mid = n / 2;
    int lower = 0, higher = 0;
    tagPointNode* node = s[mid];
    node->m_pLower = LinkBalanced(s, mid, lower);
    node->m_pHigher = LinkBalanced(s + mid + 1, n - mid - 1, higher);
    node->m_nBalance = higher - lower;
    height = 1 + std::max(lower, higher);
    return node;
}
// The tree's decision for P's coordinate p against a node's n: -1 higher, 1 lower, 0 within
// the tolerance.
int KeySide(double p, double n) {
    if (p > n + kPointTreeTolerance) return -1;
    if (p < n - kPointTreeTolerance) return 1;
    return 0;
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Insert's outcome for the group g[0..m) of near heights (in the order of insertion; the
// group apart from every other point) where it does not hang on the tree's shape: each
// point's snapped height and nudged x, and `inOrder` the group's members in the tree's order.
// A point takes the height of the earlier members within the tolerance if they have one
// (the descent meets one of them first), lying apart from those of other heights; among
// those of its height it meets the one it coincides with in x, if any (moved by the nudge to
// its lower side: at most one, and every other one on one side whatever the nudge). Its place
// is where every member before it sends it higher and every one after it lower: the descent
// then ends there on every shape. False where this does not hold.
bool ReplayGroupInserts(CPointTree::CLoadKey* g, int m, std::vector<int>& inOrder) {
    inOrder.clear();
    for (int q = 0; q < m; ++q) {
        CPointTree::CLoadKey& p = g[q];
        bool within = false;
        double h = p.y;
        for (int e = 0; e < q; ++e) {
            if (KeySide(p.y, g[e].y) != 0) continue;
            if (within && !SameBits(g[e].y, h)) return false;
            within = true;
            h = g[e].y;
        }
        if (within) {
            for (int e = 0; e < q; ++e) {
                if (!SameBits(g[e].y, h) && KeySide(h, g[e].y) == 0) return false;
            }
        }
        // Which member it coincides with, then its side of every member in the tree's order.
        int coincident = -1;
        for (int e = 0; e < q; ++e) {
            if (!SameBits(g[e].y, h) || KeySide(p.x, g[e].x) != 0) continue;
            if (coincident >= 0) return false;
            coincident = e;
        }
        const double nudged = p.x + kPointTreeNudge;
        std::size_t place = inOrder.size();
        bool lower = false;
        for (std::size_t at = 0; at < inOrder.size(); ++at) {
            const CPointTree::CLoadKey& n = g[inOrder[at]];
            int side;
            if (inOrder[at] == coincident) {
                side = 1;
            } else if (SameBits(n.y, h)) {
                side = KeySide(p.x, n.x);
                if (side == 0 || (coincident >= 0 && KeySide(nudged, n.x) != side)) return false;
            } else {
                side = KeySide(h, n.y);
            }
            if (side == 1 && !lower) {
                lower = true;
                place = at;
            } else if (side == -1 && lower) {
                return false;
            }
        }
        p.y = h;
        if (coincident >= 0) p.x = nudged;
        inOrder.insert(inOrder.begin() + static_cast<std::ptrdiff_t>(place), q);
    }
    return true;
}
// The group g[0..m) all of one height (to the bit) with its x apart: Insert moves none of
// them and orders them by x, left so; false (the group in another order) otherwise. The
// commonest group: points of a mesh's ring of equal heights.
bool OneHeightApart(CPointTree::CLoadKey* g, int m) {
    for (int r = 1; r < m; ++r) {
        if (!SameBits(g[r].y, g[0].y)) return false;
    }
    std::sort(g, g + m,
              [](const CPointTree::CLoadKey& a, const CPointTree::CLoadKey& b) { return a.x < b.x; });
    for (int r = 1; r < m; ++r) {
        if (!SurelyAbove(g[r - 1].x, g[r].x)) return false;
    }
    return true;
}
}  // namespace

CPointTree::~CPointTree() {
    ReleaseNodes();
}

void CPointTree::Clear() {
    ReleaseNodes();
    m_pRoot = nullptr;
    m_bLoadedShape = false;
    m_bChained = false;
}

CPointTree::CNodeBlock* CPointTree::RoomForNodes() {
    static_assert(sizeof(CNodeBlock) % alignof(tagPointNode) == 0);
    CNodeBlock* block = m_pNodeBlocks;
    if (block == nullptr || block->nUsed == block->nCapacity) {
        // Small trees (a few contours) stay small; large ones take few allocations. A block
        // fills its size class: past 4 KiB the classes double, and a doubled count of nodes
        // plus the header would leave nearly half of one empty.
        const int wanted =
            block == nullptr ? kFirstBlockNodes : std::min(2 * block->nCapacity, kMaxBlockNodes);
        const std::size_t bytes = PoolBlockBytes(CNodeBlock::Bytes(wanted));
        const int capacity = static_cast<int>((bytes - sizeof(CNodeBlock)) / sizeof(tagPointNode));
        void* raw = TakePoolBlock(CNodeBlock::Bytes(capacity));
        block = ::new (raw) CNodeBlock{m_pNodeBlocks, capacity, 0};
        m_pNodeBlocks = block;
    }
    return block;
}

tagPointNode* CPointTree::NewNode(const CPoint2D& p) {
    CNodeBlock* block = RoomForNodes();
    return ::new (static_cast<void*>(block->Nodes() + block->nUsed++)) tagPointNode(p);
}

void CPointTree::ReleaseNodes() {
    CNodeBlock* block = m_pNodeBlocks;
    while (block != nullptr) {
        CNodeBlock* next = block->pNext;
        tagPointNode* nodes = block->Nodes();
        for (int i = 0; i < block->nUsed; ++i) nodes[i].~tagPointNode();
        GivePoolBlock(block, CNodeBlock::Bytes(block->nCapacity));
        block = next;
    }
    m_pNodeBlocks = nullptr;
}

int CPointTree::Compare(const CPoint2D& N, CPoint2D& P) {
    return ComparePointKeys(N, P, true);
}

int CPointTree::CompareForRebuild(const CPoint2D& N, CPoint2D& P) {
    return ComparePointKeys(N, P, false);
}

void CPointTree::InsertNode(tagPointNode* node, bool rebuild) {
    if (rebuild) {
        InsertAvlNode(m_pRoot, node, [](const tagPointNode* q, tagPointNode* p) {
            return ComparePointKeys(*q, *p, false) == 1;
        });
    } else {
        InsertAvlNode(m_pRoot, node, [](const tagPointNode* q, tagPointNode* p) {
            return ComparePointKeys(*q, *p, true) == 1;
        });
    }
    ++m_nCount;
    GrowBoundBox(m_Box, node->x, node->y);
}

tagPointNode* CPointTree::Insert(CPoint2D& P) {
    // The descent meets the nodes Insert's shape puts on its way.
    if (m_bLoadedShape) RestoreInsertShape();
    tagPointNode* node = NewNode(P);
    InsertNode(node, false);
    // The key adjustments made on the way down belong to the caller's point as well.
    P.x = node->x;
    P.y = node->y;
    return node;
}

bool CPointTree::LoadApart(CPoint2D* const* points, int n, std::vector<tagPointNode*>& nodes,
                           std::vector<tagPointNode*>& sorted, CLoadScratch& scratch) {
    nodes.clear();
    sorted.clear();
    if (m_pRoot != nullptr || m_pNodeBlocks != nullptr) return false;
    if (n <= 0) return true;
    // The nodes first, in the points' order (the blocks keep the order of insertion for
    // RestoreInsertShape); a load given up releases them, the tree being empty before.
    // Finite coordinates only (a NaN has no order, an infinity no bucket): their sum is finite
    // (sums too large for it are refused as well). Summed as the nodes are made: one pass
    // over the points.
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0.0;
    nodes.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n;) {
        // A block's free run at a time, as NewNode would fill it.
        CNodeBlock* block = RoomForNodes();
        const int run = std::min(n - i, block->nCapacity - block->nUsed);
        tagPointNode* at = block->Nodes() + block->nUsed;
        block->nUsed += run;
        for (const int last = i + run; i < last; ++i, ++at) {
            const CPoint2D& p = *points[i];
            sum += p.x + p.y;
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
            nodes[static_cast<std::size_t>(i)] = ::new (static_cast<void*>(at)) tagPointNode(p);
        }
    }
    if (!(sum - sum == 0.0)) {
        ReleaseNodes();
        return false;
    }
    // By height alone: points of one height, or near ones, form the groups below, whose
    // order comes from their replay. About one point a bucket, each bucket put in order.
    double scale = hi > lo ? n / (hi - lo) : 0.0;
    if (!(scale < HUGE_VAL)) scale = 0.0;
    std::vector<int>& starts = scratch.starts;
    std::vector<CLoadKey>& keys = scratch.keys;
    starts.assign(static_cast<std::size_t>(n) + 2, 0);
    // The scratch arrays only grow: a resize up would first fill what it adds, every time a
    // layer has more points than the group copied last.
    if (keys.size() < static_cast<std::size_t>(n)) keys.resize(static_cast<std::size_t>(n));
    tagPointNode* const* const made = nodes.data();
    CLoadKey* const ks = keys.data();
    // The bucket in the key's place for the while.
    for (int i = 0; i < n; ++i) {
        const double y = made[i]->y;
        const int b = std::min(n, static_cast<int>((y - lo) * scale));
        ks[i].i = b;
        ++starts[static_cast<std::size_t>(b) + 1];
    }
    for (int b = 1; b <= n + 1; ++b)
        starts[static_cast<std::size_t>(b)] += starts[static_cast<std::size_t>(b) - 1];
    std::vector<CLoadKey>& placed = scratch.group;
    if (placed.size() < static_cast<std::size_t>(n)) placed.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const tagPointNode* node = made[i];
        placed[static_cast<std::size_t>(starts[static_cast<std::size_t>(ks[i].i)]++)] =
            CLoadKey{node->y, node->x, i};
    }
    keys.swap(placed);
    {
        // Insertion keeps every key within its bucket; buckets of many keys out of order
        // (heights far from even) are sorted as a whole instead.
        CLoadKey* const k = keys.data();
        const long long most = 8LL * n + 64;
        long long moves = 0;
        for (int at = 1; at < n && moves <= most; ++at) {
            // Mostly in order already: nothing moves.
            if (!(k[at - 1].y > k[at].y)) continue;
            const CLoadKey key = k[at];
            int hole = at;
            for (; hole > 0 && k[hole - 1].y > key.y; --hole) k[hole] = k[hole - 1];
            k[hole] = key;
            moves += at - hole;
        }
        if (moves > most)
            std::sort(k, k + n,
                      [](const CLoadKey& a, const CLoadKey& b) { return a.y < b.y; });
    }
    // Heights the tree may snap together: their insertions replayed, then in the tree's order.
    CLoadKey* const k0 = keys.data();
    scratch.snapped.clear();
    const bool replayed = ForEachNearGroup(
        n, [k0](int r) { return k0[r].y; },
        [k0, made, &scratch](int start, int end) {
            if (end - start > kReplayedGroup) return false;
            CLoadKey* const g = k0 + start;
            const int m = end - start;
            if (OneHeightApart(g, m)) return true;
            std::sort(g, g + m, [](const CLoadKey& a, const CLoadKey& b) { return a.i < b.i; });
            if (!ReplayGroupInserts(g, m, scratch.inOrder)) return false;
            if (scratch.group.size() < static_cast<std::size_t>(m)) scratch.group.resize(static_cast<std::size_t>(m));
            std::copy(g, g + m, scratch.group.begin());
            for (int r = 0; r < m; ++r) {
                const CLoadKey& key =
                    scratch.group[static_cast<std::size_t>(scratch.inOrder[static_cast<std::size_t>(r)])];
                g[r] = key;
                made[key.i]->x = key.x;
                made[key.i]->y = key.y;
            }
            scratch.snapped.emplace_back(start, end);
            return true;
        });
    if (!replayed) {
        ReleaseNodes();
        return false;
    }
    // As Insert: the points take their nodes' coordinates, the box grows in their order.
    for (const auto& [start, end] : scratch.snapped) {
        for (int r = start; r < end; ++r) {
            const int i = k0[r].i;
            points[i]->x = made[i]->x;
            points[i]->y = made[i]->y;
        }
    }
    {
        // GrowBoundBox point by point, the corners kept in registers, x and y at once: the
        // first of equal values (zeros of either sign) stays, as there.
        using CCoordPair = double __attribute__((vector_size(16)));
        static_assert(offsetof(CPoint2D, y) == offsetof(CPoint2D, x) + sizeof(double));
        CCoordPair low = {m_Box.m_ptMin.x, m_Box.m_ptMin.y};
        CCoordPair high = {m_Box.m_ptMax.x, m_Box.m_ptMax.y};
        for (int i = 0; i < n; ++i) {
            CCoordPair q;
            const CPoint2D& p = *made[i];
            std::memcpy(&q, &p.x, sizeof q);
            low = q < low ? q : low;
            high = q > high ? q : high;
        }
        m_Box.m_ptMin.x = low[0];
        m_Box.m_ptMin.y = low[1];
        m_Box.m_ptMax.x = high[0];
        m_Box.m_ptMax.y = high[1];
    }
    m_nCount += n;
    // Linked as a chain through the lower sides, the highest key at the root: a tree in the
    // right order at once; balanced when it is walked (Root) or re-linked by Insert's shape.
    sorted.resize(static_cast<std::size_t>(n));
    tagPointNode* below = nullptr;
    for (int r = 0; r < n; ++r) {
        tagPointNode* node = made[k0[r].i];
        sorted[static_cast<std::size_t>(r)] = node;
        node->m_pLower = below;
        below = node;
    }
    m_pRoot = below;
    m_bLoadedShape = true;
    m_bChained = true;
    return true;
}

tagPointNode* CPointTree::Root() {
    if (m_bChained) {
        m_bChained = false;
        std::vector<tagPointNode*> inOrder, stack;
        AppendInKeyOrder(inOrder, stack);
        int height = 0;
        m_pRoot = LinkBalanced(inOrder.data(), static_cast<int>(inOrder.size()), height);
    }
    return m_pRoot;
}

void CPointTree::RestoreInsertShape() {
    m_bLoadedShape = false;
    m_bChained = false;
    // A node went to another's lower side exactly when it comes before it in the tree's order
    // (rotations keep the order): the nodes re-inserted in the order they were made, by their
    // places in it, take Insert's shape whatever their coordinates (a nudged point lies
    // before the one it met). The places go into the owner's marks for the while.
    std::vector<tagPointNode*> inOrder, stack;
    AppendInKeyOrder(inOrder, stack);
    std::vector<int> marks;
    marks.reserve(inOrder.size());
    for (tagPointNode* node : inOrder) marks.push_back(node->m_nMark);
    for (std::size_t r = 0; r < inOrder.size(); ++r) inOrder[r]->m_nMark = static_cast<int>(r);
    // The blocks hold the nodes in the order they were made, the newest block first.
    std::vector<CNodeBlock*> blocks;
    for (CNodeBlock* block = m_pNodeBlocks; block != nullptr; block = block->pNext) blocks.push_back(block);
    m_pRoot = nullptr;
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
        tagPointNode* nodes = (*b)->Nodes();
        for (int i = 0; i < (*b)->nUsed; ++i) {
            tagPointNode* node = &nodes[i];
            node->m_pHigher = nullptr;
            node->m_pLower = nullptr;
            node->m_nBalance = 0;
            InsertAvlNode(m_pRoot, node, [](const tagPointNode* q, const tagPointNode* p) {
                return p->m_nMark < q->m_nMark;
            });
        }
    }
    for (std::size_t r = 0; r < inOrder.size(); ++r) inOrder[r]->m_nMark = marks[r];
}

void CPointTree::Transform(const double M[9]) {
    // The rebuild re-inserts in an order Insert's shape gives.
    if (m_bLoadedShape) RestoreInsertShape();
    ++m_nRebuilds;
    // Map every point first, then re-insert the nodes in post-order.
    std::vector<tagPointNode*> stack;
    if (m_pRoot != nullptr) stack.push_back(m_pRoot);
    while (!stack.empty()) {
        tagPointNode* n = stack.back();
        stack.pop_back();
        const double x = n->x, y = n->y;
        n->x = x * M[0] + y * M[3] + M[6];
        n->y = x * M[1] + y * M[4] + M[7];
        if (n->m_pHigher != nullptr) stack.push_back(n->m_pHigher);
        if (n->m_pLower != nullptr) stack.push_back(n->m_pLower);
    }
    tagPointNode* old = m_pRoot;
    m_pRoot = nullptr;
    m_nCount = 0;
    m_Box.Reset();
    Rebuild(old);
}

void CPointTree::Rebuild(tagPointNode* node) {
    if (node == nullptr) return;
    tagPointNode* higher = node->m_pHigher;
    tagPointNode* lower = node->m_pLower;
    Rebuild(higher);
    Rebuild(lower);
    node->m_pHigher = nullptr;
    node->m_pLower = nullptr;
    node->m_nBalance = 0;
    InsertNode(node, true);
}

void CPointTree::Translate(const double d[2]) {
    std::vector<tagPointNode*> stack;
    if (m_pRoot != nullptr) stack.push_back(m_pRoot);
    while (!stack.empty()) {
        tagPointNode* n = stack.back();
        stack.pop_back();
        n->x += d[0];
        n->y += d[1];
        if (n->m_pHigher != nullptr) stack.push_back(n->m_pHigher);
        if (n->m_pLower != nullptr) stack.push_back(n->m_pLower);
    }
    m_Box.m_ptMin.x += d[0];
    m_Box.m_ptMin.y += d[1];
    m_Box.m_ptMax.x += d[0];
    m_Box.m_ptMax.y += d[1];
}

void CPointTree::AppendInKeyOrder(std::vector<tagPointNode*>& out, std::vector<tagPointNode*>& stack) const {
    stack.clear();
    for (tagPointNode* node = m_pRoot; node != nullptr || !stack.empty();) {
        if (node != nullptr) {
            stack.push_back(node);
            node = node->m_pLower;
            continue;
        }
        node = stack.back();
        stack.pop_back();
        out.push_back(node);
        node = node->m_pHigher;
    }
}
