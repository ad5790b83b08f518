#include "geometry/point_tree.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/avl_rotation.h"
#include "geometry/block_pool.h"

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
    tagPointNode* node = NewNode(P);
    InsertNode(node, false);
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
