/*
 * Builds loops and hatches from plain coordinates and reads them back as vectors that tests can
 * compare with ==. The builders return objects made with new and keep no pointer to them, so the
 * caller must hand them on or delete them.
 */
#pragma once
// Small hand-made loops, hatches and layers for the slicer tests.

#include <initializer_list>
#include <utility>
#include <vector>

#include "geometry/hatch.h"
#include "geometry/layer.h"
#include "geometry/loop.h"

namespace slicer_test {

using Pt = std::pair<double, double>;

// A loop through the points; closed loops get the closing duplicate appended.
inline CLoop* MakeLoop(const std::vector<Pt>& pts, bool closed) {
    auto* loop = new CLoop(0);
    loop->Closed = closed ? 1 : 0;
    CPoint2DList& list = loop->EnsurePoints();
    for (const Pt& p : pts) list.AddTail(CPoint2D(p.first, p.second));
    // front() needs at least one point, so an empty closed loop gets no duplicate.
    if (closed && !pts.empty()) list.AddTail(CPoint2D(pts.front().first, pts.front().second));
    loop->CalcBoundBox();
    return loop;
}

// Axis-aligned square, counter-clockwise unless cw.
inline CLoop* Square(double x0, double y0, double x1, double y1, bool cw = false) {
    if (cw) return MakeLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
    return MakeLoop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// Keeps the closing duplicate, so a closed square gives five pairs; a loop without a point list
// gives none.
inline std::vector<Pt> Points(const CLoop& loop) {
    std::vector<Pt> out;
    if (loop.points == nullptr) return out;
    for (const CPoint2D& p : *loop.points) out.emplace_back(p.x, p.y);
    return out;
}

struct Seg {
    double x1, y1, x2, y2;
};

inline CHatch* MakeHatch(std::initializer_list<Seg> segs, int type = 1) {
    auto* hatch = new CHatch;
    hatch->type = type;
    for (const Seg& s : segs) hatch->AddTail(CEdge2D(CPoint2D(s.x1, s.y1), CPoint2D(s.x2, s.y2)));
    return hatch;
}

// One row {x1, y1, x2, y2} per edge in list order, so a reversed edge compares unequal.
inline std::vector<std::vector<double>> Edges(const CHatch& hatch) {
    std::vector<std::vector<double>> out;
    for (const CEdge2D& e : hatch) out.push_back({e.m_ptStart.x, e.m_ptStart.y, e.m_ptEnd.x, e.m_ptEnd.y});
    return out;
}

}  // namespace slicer_test
