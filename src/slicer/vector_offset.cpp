/*
 * Offsets a layer by moving loop vertices: OffsetLayerLoops copies the layer and thins each loop's
 * points, OffsetPointList walks the closed list, and BisectorOffsetPoint places each vertex from
 * its two neighbours.
 */
#include "slicer/vector_offset.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/layer.h"
#include "geometry/loop.h"

CPoint2D BisectorOffsetPoint(const CPoint2D& P, const CPoint2D& V, const CPoint2D& N, int shrink, double d) {
    const double a = LineAngle(V, P);
    double b = LineAngle(V, N);
    // Keeps the bisector on the same side of the path. For P (0,10), V (0,0), N (10,0), the angles
    // 90 and 0 become 90 and 360, the bisector 225 degrees; d = 1 gives (-1,-1), or (1,1) with
    // shrink 1.
    if (b < a) b += 2.0 * std::numbers::pi;
    const double m = std::max(0.2, std::fabs(std::sin((b - a) / 2.0)));
    double r = d / m;
    if (shrink == 1) r = -r;
    const double mid = (a + b) / 2.0;
    return CPoint2D(V.x + r * std::cos(mid), V.y + r * std::sin(mid));
}

CPoint2DList* OffsetPointList(const CPoint2DList& list, int shrink, double d) {
    if (list.m_nCount < 3) return nullptr;
    auto* out = new CPoint2DList(10);
    for (const CPoint2DList::CNode* v = list.m_pNodeHead; v->pNext != nullptr; v = v->pNext) {
        // The tail repeats the head, so the head's predecessor is the node before the tail.
        const CPoint2D& P = v->pPrev != nullptr ? v->pPrev->data : list.m_pNodeTail->pPrev->data;
        out->AddTail(BisectorOffsetPoint(P, v->data, v->pNext->data, shrink, d));
    }
    out->AddTail(CPoint2D(out->GetHead()));
    return out;
}

CLayer* OffsetLayerLoops(const CLayer& src, int shrink, double d, double z) {
    auto* layer = new CLayer;
    layer->CopyFrom(src);
    layer->height = z;
    for (CHatch* hatch : layer->hatches) delete hatch;
    layer->hatches.RemoveAll();
    CLoopList::CNode* node = layer->loops.m_pNodeHead;
    while (node != nullptr) {
        // Read first, because RemoveAt may take this node out of the list.
        CLoopList::CNode* next = node->pNext;
        CLoop* loop = node->data;
        if (loop->GetPointCount() >= 3) {
            loop->tolerance = 0.05;
            loop->RemoveRedundantPoints();
            CPoint2DList* offset = OffsetPointList(*loop->points, shrink, d);
            if (offset != nullptr) {
                delete loop->points;
                loop->points = offset;
            } else {
                delete loop;
                layer->loops.RemoveAt(node);
            }
        }
        node = next;
    }
    // Nesting is rebuilt last, from the moved and remaining loops.
    layer->BuildNesting();
    return layer;
}
