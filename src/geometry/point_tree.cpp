#include "geometry/point_tree.h"

#include <vector>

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

// The lower side of q grew too tall: single or double rotation; returns the new root.
tagPointNode* RotateLowerHeavy(tagPointNode* q) {
    tagPointNode* r = q->m_pLower;
    if (r->m_nBalance == -1) {
        q->m_pLower = r->m_pHigher;
        r->m_pHigher = q;
        q->m_nBalance = 0;
        r->m_nBalance = 0;
        return r;
    }
    tagPointNode* s = r->m_pHigher;
    r->m_pHigher = s->m_pLower;
    q->m_pLower = s->m_pHigher;
    s->m_pLower = r;
    s->m_pHigher = q;
    q->m_nBalance = s->m_nBalance == -1 ? 1 : 0;
    r->m_nBalance = s->m_nBalance == 1 ? -1 : 0;
    s->m_nBalance = 0;
    return s;
}

// Mirror image of RotateLowerHeavy.
tagPointNode* RotateHigherHeavy(tagPointNode* q) {
    tagPointNode* r = q->m_pHigher;
    if (r->m_nBalance == 1) {
        q->m_pHigher = r->m_pLower;
        r->m_pLower = q;
        q->m_nBalance = 0;
        r->m_nBalance = 0;
        return r;
    }
    tagPointNode* s = r->m_pLower;
    r->m_pLower = s->m_pHigher;
    q->m_pHigher = s->m_pLower;
    s->m_pHigher = r;
    s->m_pLower = q;
    q->m_nBalance = s->m_nBalance == 1 ? -1 : 0;
    r->m_nBalance = s->m_nBalance == -1 ? 1 : 0;
    s->m_nBalance = 0;
    return s;
}

}  // namespace

CPointTree::~CPointTree() {
    DeleteAll(m_pRoot);
}

void CPointTree::DeleteAll(tagPointNode* node) {
    if (node == nullptr) return;
    DeleteAll(node->m_pHigher);
    DeleteAll(node->m_pLower);
    delete node;
}

void CPointTree::Clear() {
    DeleteAll(m_pRoot);
    m_pRoot = nullptr;
}

int CPointTree::Compare(const CPoint2D& N, CPoint2D& P) {
    return CompareKeys(N, P, true);
}

int CPointTree::CompareForRebuild(const CPoint2D& N, CPoint2D& P) {
    return CompareKeys(N, P, false);
}

bool CPointTree::InsertNode(tagPointNode*& slot, tagPointNode* node, bool rebuild) {
    if (slot == nullptr) {
        slot = node;
        ++m_nCount;
        GrowBoundBox(m_Box, node->x, node->y);
        return true;
    }
    tagPointNode* q = slot;
    const int side = rebuild ? CompareForRebuild(*q, *node) : Compare(*q, *node);
    if (side == 1) {
        if (!InsertNode(q->m_pLower, node, rebuild)) return false;
        if (q->m_nBalance == 1) {
            q->m_nBalance = 0;
            return false;
        }
        if (q->m_nBalance == 0) {
            q->m_nBalance = -1;
            return true;
        }
        slot = RotateLowerHeavy(q);
        return false;
    }
    if (!InsertNode(q->m_pHigher, node, rebuild)) return false;
    if (q->m_nBalance == -1) {
        q->m_nBalance = 0;
        return false;
    }
    if (q->m_nBalance == 0) {
        q->m_nBalance = 1;
        return true;
    }
    slot = RotateHigherHeavy(q);
    return false;
}

tagPointNode* CPointTree::Insert(CPoint2D& P) {
    auto* node = new tagPointNode(P);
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
