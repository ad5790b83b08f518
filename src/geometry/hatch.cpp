#include "geometry/hatch.h"

#include <cmath>

#include "geometry/loop.h"
#include "geometry/plane_geometry.h"

void CHatch::CopyFrom(const CHatch& other) {
    type = other.type;
    flags = other.flags;
    ReserveExact(other.m_nCount);
    for (const CEdge2D& edge : other) AddTail(edge);
}

void CHatch::Reverse() {
    if (m_nCount == 0) return;
    // The old last edge stays in place; every edge before it is moved behind it in turn.
    CNode* last = m_pNodeTail;
    const int moves = m_nCount - 1;
    for (int i = 0; i < moves; ++i) {
        CEdge2D edge = RemoveHead();
        edge.SwapEnds();
        InsertAfter(last, edge);
    }
    m_pNodeHead->data.SwapEnds();
}

void CHatch::SplitLongEdges(double maxLen) {
    CNode* node = m_pNodeHead;
    while (node != nullptr) {
        CNode* next = node->pNext;
        CEdge2D& edge = node->data;
        const double length = PointDistance(edge.m_ptStart, edge.m_ptEnd);
        if (length > maxLen) {
            const int pieces = static_cast<int>(std::floor(length / maxLen + 1.0));
            const double step = length / pieces;
            const CPoint2D start = edge.m_ptStart;
            const CPoint2D end = edge.m_ptEnd;
            edge.m_ptEnd = PointAlongLine(start, end, 1, step);
            CNode* after = node;
            CPoint2D from = edge.m_ptEnd;
            for (int i = 2; i <= pieces; ++i) {
                const CPoint2D to = i < pieces ? PointAlongLine(start, end, 1, step * i) : end;
                after = InsertAfter(after, CEdge2D(from, to));
                from = to;
            }
        }
        node = next;
    }
}
