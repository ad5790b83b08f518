/*
 * Turns nested plane loops into flat triangles by cutting one triangle at a time off a front of
 * directed edges. AddLoop fills m_Edges in scaled units, Decompose consumes them and AddTriangle
 * scales back, so m_nScale must not change between the two calls. Loops that belong together have
 * to be added before Decompose, as a hole affects the result only through its edges on the front.
 * The triangles pile up in m_Triangles until ClearTriangles, which the destructor also calls,
 * deletes them.
 */
#include "geometry/triangle_decompose.h"

#include <algorithm>
#include <cmath>

#include "geometry/loop.h"
#include "geometry/plane_geometry.h"

namespace {

using EdgeNode = CEdge2DFront::CNode;

CPoint2D ToUnits(const CPoint2D& p, int scale) {
    return CPoint2D(static_cast<double>(static_cast<long long>(p.x * scale)),
                    static_cast<double>(static_cast<long long>(p.y * scale)), p.m_nAttr1, p.m_nAttr2);
}

bool Same(const CPoint2D& a, const CPoint2D& b) {
    return a.IsEqual(b);
}

EdgeNode* FindEdge(CEdge2DFront& front, const CPoint2D& a, const CPoint2D& b) {
    for (EdgeNode* n = front.m_pNodeHead; n != nullptr; n = n->pNext) {
        const CEdge2D& e = n->data;
        if ((Same(e.m_ptStart, a) && Same(e.m_ptEnd, b)) || (Same(e.m_ptStart, b) && Same(e.m_ptEnd, a)))
            return n;
    }
    return nullptr;
}

// An edge whose box lies apart from the triangle's (widened by 0.001) cannot conflict.
bool Conflicts(const CEdge2D& x, const CPoint2D& P, const CPoint2D& Q, const CPoint2D& R) {
    const double minX = std::min({P.x, Q.x, R.x}) - 0.001, maxX = std::max({P.x, Q.x, R.x}) + 0.001;
    const double minY = std::min({P.y, Q.y, R.y}) - 0.001, maxY = std::max({P.y, Q.y, R.y}) + 0.001;
    const CPoint2D& a = x.m_ptStart;
    const CPoint2D& b = x.m_ptEnd;
    if (std::max(a.x, b.x) < minX || std::min(a.x, b.x) > maxX || std::max(a.y, b.y) < minY ||
        std::min(a.y, b.y) > maxY) {
        return false;
    }
    // Contact at a corner must not count as a conflict: the edges tested include PQ itself, so no
    // apex could ever pass otherwise.
    if (PointInTriangle(P, Q, R, a) || PointInTriangle(P, Q, R, b)) return true;
    return SegmentsCross(a, b, R, P) || SegmentsCross(a, b, R, Q);
}

}  // namespace

CTriangleDecompose::~CTriangleDecompose() {
    ClearTriangles();
    ClearEdges();
}

void CTriangleDecompose::ClearTriangles() {
    for (STLTriangle* t : m_Triangles) delete t;
    m_Triangles.RemoveAll();
}

void CTriangleDecompose::ClearEdges() {
    m_Edges.RemoveAll();
}

void CTriangleDecompose::AddLoop(CLoop& loop) {
    if (loop.GetPointCount() > 0) {
        const bool wantCounterClockwise = loop.level % 2 == 0;
        // Reverse works on the caller's loop, which stays reversed afterwards.
        if ((loop.IsCounterClockwise() != 0) != wantCounterClockwise) loop.Reverse();
        const CPoint2D first = ToUnits(loop.points->GetHead(), m_nScale);
        CPoint2D current = first;
        EdgeNode* lastEdge = nullptr;
        for (const CPoint2DList::CNode* n = loop.points->m_pNodeHead->pNext; n != nullptr; n = n->pNext) {
            const CPoint2D p = ToUnits(n->data, m_nScale);
            // The distance is taken from the last point kept, so a run of tiny steps still adds
            // up: from (100, 100), the point (101, 101) is dropped (2) and (102, 101) is kept (3).
            if (std::fabs(p.x - current.x) + std::fabs(p.y - current.y) < 3.0) continue;
            lastEdge = m_Edges.AddTail(CEdge2D(current, p));
            current = p;
        }
        // The closing point fell within 3 units of the last one kept: end the chain at the
        // start anyway, so the loop's edges stay a closed chain.
        if (lastEdge != nullptr && !Same(current, first)) {
            if (loop.Closed && loop.points->GetHead().IsEqual(loop.points->GetTail())) {
                lastEdge->data.m_ptEnd = first;
            }
        }
    }
    for (CLoop* child : loop.children) AddLoop(*child);
}

// The last three edges of a front enclose a triangle on their left, so it runs
// counter-clockwise; taken in list order their end points may run the other way.
void CTriangleDecompose::AddLastTriangle() {
    // Relies on three nodes being present. Ends at (0, 0), (0, 100) and (100, 0) give -10000
    // below, so the last two are swapped.
    EdgeNode* e = m_Edges.m_pNodeHead;
    const CPoint2D& a = e->data.m_ptEnd;
    const CPoint2D& b = e->pNext->data.m_ptEnd;
    const CPoint2D& c = e->pNext->pNext->data.m_ptEnd;
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0.0) {
        AddTriangle(a, c, b);
    } else {
        AddTriangle(a, b, c);
    }
}

void CTriangleDecompose::AddTriangle(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c) {
    auto* t = new STLTriangle;
    const CPoint2D* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        t->m_Corner[k] = CPoint3D(corners[k]->x / m_nScale, corners[k]->y / m_nScale, m_dHeight);
    }
    t->m_Normal[0] = 0.0f;
    t->m_Normal[1] = 0.0f;
    t->m_Normal[2] = 1.0f;
    m_Triangles.AddTail(t);
}

int CTriangleDecompose::Decompose() {
    const int n = m_Edges.m_nCount;
    if (n < 3) return 1;
    if (n == 3) {
        AddLastTriangle();
        m_Edges.RemoveAll();
        return 1;
    }
    int count = n;
    // A rotation uses up a step just as a cut does, which ends the loop when no edge can be cut
    // any more.
    for (int steps = 0; steps < n + 10 && m_Edges.m_nCount >= 4 && count >= 0; ++steps) {
        const CPoint2D P = m_Edges.GetHead().m_ptStart;
        const CPoint2D Q = m_Edges.GetHead().m_ptEnd;
        const CPoint2D* R = nullptr;
        for (EdgeNode* candidate = m_Edges.m_pNodeHead->pNext; candidate != nullptr;
             candidate = candidate->pNext) {
            const CPoint2D& r = candidate->data.m_ptEnd;
            if (Same(r, P) || Same(r, Q)) continue;
            // Twice the signed area of P, Q, r, positive when r lies left of PQ: P = (0, 0), Q =
            // (100, 0), r = (0, 100) gives 10000. Points on the line give 0 and are skipped.
            if ((P.x - r.x) * (Q.y - r.y) - (P.y - r.y) * (Q.x - r.x) < 1e-5) continue;
            bool conflict = false;
            for (EdgeNode* x = m_Edges.m_pNodeHead; x != nullptr && !conflict; x = x->pNext) {
                conflict = Conflicts(x->data, P, Q, r);
            }
            if (!conflict) {
                R = &r;
                break;
            }
        }
        if (R == nullptr) {
            // No apex fits this edge yet; it goes to the back and may find one after other cuts
            // have changed the front.
            m_Edges.AddTail(m_Edges.RemoveHead());
            continue;
        }
        // Copied because R points into a list node that the removals below may free.
        const CPoint2D r = *R;
        AddTriangle(P, Q, r);
        m_Edges.RemoveHead();
        // A side already on the front is used up by the triangle; a new side is added with the
        // rest of the region on its left. A square A, B, C, D cut at A, B, C loses AB and BC and
        // gains AC, so count goes 4, 2, 3.
        if (EdgeNode* qr = FindEdge(m_Edges, Q, r)) {
            m_Edges.RemoveAt(qr);
            count -= 2;
        } else {
            m_Edges.AddHead(CEdge2D(r, Q));
        }
        if (EdgeNode* rp = FindEdge(m_Edges, r, P)) {
            m_Edges.RemoveAt(rp);
            count -= 1;
        } else {
            m_Edges.AddHead(CEdge2D(P, r));
            count += 1;
        }
    }
    if (m_Edges.m_nCount == 3) AddLastTriangle();
    m_Edges.RemoveAll();
    return 1;
}
