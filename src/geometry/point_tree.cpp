#include "geometry/point_tree.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "geometry/avl_rotation.h"
#include "geometry/block_pool.h"

namespace {

int CompareKeys(const CPoint2D& N, CPoint2D& P, bool nudge) {
    if (P.y > N.y + kPointTreeTolerance) return -1;
    if (P.y < N.y - kPointTreeTolerance) return 1;
    P.y = N.y;
    if (P.x > N.x + kPointTreeTolerance) return -1;
    if (P.x < N.x - kPointTreeTolerance) return 1;
    if (nudge) P.x += kPointTreeNudge;
    return 1;
}

}  // namespace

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
}  // namespace

CPointTree::~CPointTree() {
    ReleaseNodes();
}

void CPointTree::Clear() {
    ReleaseNodes();
    m_pRoot = nullptr;
}

tagPointNode* CPointTree::NewNode(const CPoint2D& p) {
    static_assert(sizeof(CNodeBlock) % alignof(tagPointNode) == 0);
    CNodeBlock* block = m_pNodeBlocks;
    if (block == nullptr || block->nUsed == block->nCapacity) {
        // Small trees (a few contours) stay small; large ones take few allocations.
        const int capacity =
            block == nullptr ? kFirstBlockNodes : std::min(2 * block->nCapacity, kMaxBlockNodes);
        void* raw = TakePoolBlock(CNodeBlock::Bytes(capacity));
        block = ::new (raw) CNodeBlock{m_pNodeBlocks, capacity, 0};
        m_pNodeBlocks = block;
    }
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
    return CompareKeys(N, P, true);
}

int CPointTree::CompareForRebuild(const CPoint2D& N, CPoint2D& P) {
    return CompareKeys(N, P, false);
}

// Top-down insertion with one pass back over the path below the deepest unbalanced node:
// the same tree as the recursive insertion, which unwinds through every level.
bool CPointTree::InsertNode(tagPointNode*& root, tagPointNode* node, bool rebuild) {
    const bool nudge = !rebuild;
    tagPointNode** slot = &root;
    // The deepest node on the way down whose balance is not 0 (the root when there is
    // none): the growth stops there, by a balance of 0 or a rotation.
    tagPointNode** pivotSlot = &root;
    // The sides taken from the pivot on, bit i for the i-th step (1: lower). An AVL tree
    // of 2^31 nodes is less than 46 levels high.
    std::uint64_t lowerSteps = 0;
    int steps = 0;
    while (*slot != nullptr) {
        tagPointNode* q = *slot;
        if (q->m_nBalance != 0) {
            pivotSlot = slot;
            lowerSteps = 0;
            steps = 0;
        }
        if (CompareKeys(*q, *node, nudge) == 1) {
            lowerSteps |= std::uint64_t{1} << steps;
            slot = &q->m_pLower;
        } else {
            slot = &q->m_pHigher;
        }
        ++steps;
    }
    *slot = node;
    ++m_nCount;
    GrowBoundBox(m_Box, node->x, node->y);

    tagPointNode* pivot = *pivotSlot;
    if (pivot == node) return true;
    // Every node below the pivot on the path had balance 0 and leans towards the new node.
    const int side = (lowerSteps & 1) != 0 ? -1 : 1;
    tagPointNode* p = side < 0 ? pivot->m_pLower : pivot->m_pHigher;
    for (int i = 1; p != node; ++i) {
        if ((lowerSteps >> i) & 1) {
            p->m_nBalance = -1;
            p = p->m_pLower;
        } else {
            p->m_nBalance = 1;
            p = p->m_pHigher;
        }
    }
    if (pivot->m_nBalance == 0) {
        // Only the root: the whole tree grew.
        pivot->m_nBalance = side;
        return true;
    }
    if (pivot->m_nBalance != side) {
        pivot->m_nBalance = 0;
        return false;
    }
    *pivotSlot = RotateAvlHeavy(pivot);
    return false;
}

tagPointNode* CPointTree::Insert(CPoint2D& P) {
    tagPointNode* node = NewNode(P);
    InsertNode(m_pRoot, node, false);
    // The key adjustments made on the way down belong to the caller's point as well.
    P.x = node->x;
    P.y = node->y;
    return node;
}

void CPointTree::Transform(const double M[9]) {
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
    InsertNode(m_pRoot, node, true);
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
