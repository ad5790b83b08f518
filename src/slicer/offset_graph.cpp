/*
 * Turns the closed loops of a layer into offset chains on an integer grid, cuts the chains where
 * they touch or cross, and traces the faces of the resulting graph back into loops. Build runs the
 * steps in a fixed order: BuildChains makes linked edges, PrepareGraph gives each edge two
 * vertices of its own and a fresh index, and SplitAtIntersections merges and splits until contacts
 * are shared vertices. MakeLayer then walks that graph through NextEdge and uses up the visited
 * flags. The graph owns its edges and vertices, while the lists inside a vertex only point to
 * edges. From PrepareGraph on, an edge's index must equal its place in m_byIndex, because the
 * contact search addresses edges by that number.
 */
#include "slicer/offset_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/plane_geometry.h"
#include "slicer/hatch_offseter.h"

namespace {

constexpr double kGridScale = 10000.0;
constexpr double kPi = 3.141592653589793;
// Dead band of the side test: grid cross products are integers, so this is exact.
constexpr double kSideBand = 0.1;

// Truncates toward zero and holds out-of-range values at the ends, since converting a double that
// does not fit is undefined in C++. The negated comparison also sends a NaN to the lowest value.
std::int32_t ToGridInt(double v) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (!(v > lo)) return std::numeric_limits<std::int32_t>::min();
    if (!(v < hi)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(v));
}

CGridPoint GridPointOf(double gx, double gy) {
    return CGridPoint{ToGridInt(gx), ToGridInt(gy)};
}

double Cross(double ux, double uy, double vx, double vy) {
    return ux * vy - uy * vx;
}

// Sign of (b - a) x (p - a) with the dead band.
int Side(const CGridPoint& p, const CGridPoint& a, const CGridPoint& b) {
    // Positive means p lies to the left of a->b: for a (0,0), b (10,0) and p (5,3) the product is
    // 10 * 3 - 0 * 5 = 30, so the result is 1. The differences are taken as doubles because they
    // can exceed 32 bits.
    const double c = Cross(double(b.x) - a.x, double(b.y) - a.y, double(p.x) - a.x, double(p.y) - a.y);
    if (c > kSideBand) return 1;
    if (c < -kSideBand) return -1;
    return 0;
}

// Replaces a coordinate strictly outside [min(e0, e1), max(e0, e1)] by the nearer end.
std::int32_t ClampInto(std::int32_t v, std::int32_t e0, std::int32_t e1) {
    return std::clamp(v, std::min(e0, e1), std::max(e0, e1));
}

// Unlinks the first entry for the edge and leaves the edge itself alive; a list without it stays
// unchanged.
void RemoveEdgeFrom(COffsetEdgeList& list, const COffsetEdge* edge) {
    for (COffsetEdgeList::CNode* node = list.m_pNodeHead; node != nullptr; node = node->pNext) {
        if (node->data == edge) {
            list.RemoveAt(node);
            return;
        }
    }
}

struct GridBox {
    double minX, minY, maxX, maxY;
};

GridBox BoxOf(const COffsetEdge& e) {
    return GridBox{double(std::min(e.start.x, e.end.x)), double(std::min(e.start.y, e.end.y)),
                   double(std::max(e.start.x, e.end.x)), double(std::max(e.start.y, e.end.y))};
}

// Closed comparisons: boxes that share only a border or a corner meet, and the flat box of a
// horizontal or vertical edge works like any other.
bool BoxesMeet(const GridBox& a, const GridBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

}  // namespace

// Takes millimetres; 1.23456 becomes 12345.6 and is cut to 12345.
CGridPoint ToGridPoint(double x, double y) {
    return GridPointOf(x * kGridScale, y * kGridScale);
}

// Uniform grid of cells over the edges' extent; every edge is listed in each cell its box
// meets, so two edges whose boxes meet share a cell.
class COffsetGraph::CContactIndex {
public:
    explicit CContactIndex(const std::vector<COffsetEdge*>& edges) {
        GridBox all{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        double sumExtent = 0.0;
        for (const COffsetEdge* e : edges) {
            const GridBox b = BoxOf(*e);
            all.minX = std::min(all.minX, b.minX);
            all.minY = std::min(all.minY, b.minY);
            all.maxX = std::max(all.maxX, b.maxX);
            all.maxY = std::max(all.maxY, b.maxY);
            sumExtent += std::max(b.maxX - b.minX, b.maxY - b.minY);
        }
        m_box = all;
        const double n = std::max<double>(1.0, double(edges.size()));
        // At least one unit, so that a flat extent, or the inverted box left by an empty edge
        // list, still gives a usable grid.
        const double w = std::max(1.0, all.maxX - all.minX);
        const double h = std::max(1.0, all.maxY - all.minY);
        // Cells about as large as an edge, but never more than about four per edge.
        double cell = std::max(1.0, sumExtent / n);
        // Bounds the cell count by the area: 100 edges over 100000 x 100000 units need cells of at
        // least sqrt(1e10 / 416), about 4903, which gives 21 x 21 cells however short the edges
        // are.
        cell = std::max(cell, std::sqrt(w * h / (4.0 * n + 16.0)));
        m_cell = cell;
        // The cap limits long thin extents. Positions past the last column then fall into it
        // through the clamp in CellX, which costs time but loses no pair.
        m_nx = static_cast<int>(std::min(w / cell + 1.0, 65536.0));
        m_ny = static_cast<int>(std::min(h / cell + 1.0, 65536.0));
        m_cells.resize(static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny));
        for (const COffsetEdge* e : edges) Add(*e);
    }

    // Stores the index rather than the pointer, so e.index must already be final.
    // SplitAtIntersections builds the grid after PrepareGraph has renumbered, and SplitEdgeAt adds
    // later pieces.
    void Add(const COffsetEdge& e) {
        const GridBox b = BoxOf(e);
        const int x0 = CellX(b.minX), x1 = CellX(b.maxX), y0 = CellY(b.minY), y1 = CellY(b.maxY);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) m_cells[Cell(x, y)].push_back(e.index);
        }
    }

    // Indices above `after` of the edges listed in the cells that the box meets, ascending.
    void Query(const GridBox& b, int after, std::vector<int>& out) const {
        out.clear();
        const int x0 = CellX(b.minX), x1 = CellX(b.maxX), y0 = CellY(b.minY), y1 = CellY(b.maxY);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                for (int i : m_cells[Cell(x, y)]) {
                    // Keeping only later edges means that a pair is met once, from its lower
                    // index.
                    if (i > after) out.push_back(i);
                }
            }
        }
        // An edge listed in several cells was collected several times; sorting brings the repeats
        // together for unique and gives the order in which the full comparison visits the pairs.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    // Never decreases as x grows, and Add and Query share it; that is why overlapping ranges of x
    // always have a column in common, even after clamping.
    int CellX(double x) const { return std::clamp(static_cast<int>((x - m_box.minX) / m_cell), 0, m_nx - 1); }
    int CellY(double y) const { return std::clamp(static_cast<int>((y - m_box.minY) / m_cell), 0, m_ny - 1); }
    std::size_t Cell(int x, int y) const { return static_cast<std::size_t>(y) * m_nx + x; }

    GridBox m_box{};
    double m_cell = 1.0;
    int m_nx = 1;
    int m_ny = 1;
    std::vector<std::vector<int>> m_cells;
};

COffsetGraph::COffsetGraph() = default;

COffsetGraph::~COffsetGraph() {
    FreeGraph();
}

void COffsetGraph::FreeGraph() {
    // Still set here only if SplitAtIntersections was left before its end.
    delete m_pIndex;
    m_pIndex = nullptr;
    for (COffsetEdge* e : edges) delete e;
    edges.RemoveAll();
    for (COffsetVertex* v : vertices) delete v;
    vertices.RemoveAll();
    m_byIndex.clear();
    m_nNextIndex = 0;
}

// The number is the running count. Once m_byIndex is in use, the caller must append the edge there
// before making another, as SplitEdgeAt does.
COffsetEdge* COffsetGraph::NewEdge(const CGridPoint& start, const CGridPoint& end) {
    auto* e = new COffsetEdge;
    e->start = start;
    e->end = end;
    e->index = m_nNextIndex++;
    edges.AddTail(e);
    return e;
}

COffsetVertex* COffsetGraph::NewVertex(const CGridPoint& point) {
    auto* v = new COffsetVertex;
    v->point = point;
    // Remembering the list node lets MergeVertices unlink a vertex without searching for it.
    v->node = vertices.AddTail(v);
    return v;
}

void COffsetGraph::Build(double tol) {
    // Set first because AddLoopChain hands it to its copies of the loops.
    tolerance = tol;
    FreeGraph();
    BuildChains();
    PrepareGraph();
    SplitAtIntersections();
}

void COffsetGraph::BuildChains() {
    FreeGraph();
    if (source == nullptr) return;
    // Refreshes allLoops, which the loop below reads; open loops are passed over and add no chain.
    source->BuildNesting();
    for (const CLoop* loop : source->allLoops) {
        if (loop->Closed) AddLoopChain(*loop);
    }
}

void COffsetGraph::AddLoopChain(const CLoop& loop) {
    // The redundant points are removed from a copy, so the source loop keeps its own.
    CLoop copy(0);
    copy.CopyFrom(loop);
    copy.level = 0;
    copy.tolerance = tolerance;
    copy.RemoveRedundantPoints();
    if (copy.points == nullptr) return;

    std::vector<CGridPoint> g;
    g.reserve(copy.points->m_nCount);
    for (const CPoint2D& p : *copy.points) {
        const CGridPoint q = ToGridPoint(p.x, p.y);
        if (!g.empty() && g.back() == q) continue;
        g.push_back(q);
    }
    if (shrink == 0) std::reverse(g.begin(), g.end());
    // The count includes the closing repeat: a triangle a, b, c, a has four points and goes on,
    // while a, b, a has three and encloses nothing.
    if (g.size() <= 3) return;
    // The walk relies on the closing repeat of the first point.
    if (!(g.back() == g.front())) g.push_back(g.front());
    const std::size_t m = g.size();

    // Its start is not known until the corner at the first point is worked out, which happens
    // last; the closing call fills it in.
    COffsetEdge* first = NewEdge(CGridPoint{}, CGridPoint{});
    COffsetEdge* current = first;
    auto link = [&](COffsetEdge* e) {
        e->prev = current;
        current->next = e;
        current = e;
    };
    // Applies a corner's result: the current edge ends there, the pieces follow, and a new
    // current edge starts (or, at the closing corner, the first edge starts there).
    auto corner = [&](const CGridPoint& P, const CGridPoint& V, const CGridPoint& N, bool closing) {
        CGridPoint x1, x2;
        const int code = CornerPoints(P, V, N, x1, x2);
        // For a mitre this is all: the current edge ends at x1 and the next one starts there. The
        // other two codes put one or two edges between x1 and x2.
        current->end = x1;
        CGridPoint resume = x1;
        if (code == kGraphCornerArc) {
            link(NewEdge(x1, x2));
            resume = x2;
        } else if (code == kGraphCornerThroughVertex) {
            link(NewEdge(x1, V));
            link(NewEdge(V, x2));
            resume = x2;
        }
        if (closing) {
            first->start = resume;
            current->next = first;
            first->prev = current;
        } else {
            // The end is a placeholder that the next corner overwrites.
            link(NewEdge(resume, resume));
        }
    };

    CGridPoint P = g[0];
    CGridPoint V = g[1];
    // For a, b, c, a this handles the corners at b and c; the corner at a follows after the loop.
    for (std::size_t k = 2; k < m; ++k) {
        const CGridPoint& N = g[k];
        if (N == V) continue;
        corner(P, V, N, false);
        P = V;
        V = N;
    }
    // V is now the closing repeat of the first point; its next point is the second one.
    corner(P, V, g[1], true);
}

// Offsets to the left of the direction of travel. P, V and N must be such that neither side has
// zero length, since both lengths are divisors.
int COffsetGraph::CornerPoints(const CGridPoint& P, const CGridPoint& V, const CGridPoint& N, CGridPoint& x1,
                               CGridPoint& x2) const {
    const double D = distance;
    const double ux = double(V.x) - P.x, uy = double(V.y) - P.y;
    const double wx = double(N.x) - V.x, wy = double(N.y) - V.y;
    const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
    const double cross = uy * wx - ux * wy;
    // A negative value is a left turn, where the two offset sides overlap. With distance 100 and
    // sides (0,0)->(1000,0)->(1000,1000), x1 is (1000,100) and x2 is (900,0); the real corner near
    // (900,100) only appears when SplitAtIntersections cuts the two offset sides.
    if (cross < 0) {
        x1 = GridPointOf(V.x + D * -uy / lu, V.y + D * ux / lu);
        x2 = GridPointOf(V.x + D * -wy / lw, V.y + D * wx / lw);
        return kGraphCornerThroughVertex;
    }
    // Rounding can push the quotient just past 1 or -1, where acos would give a NaN.
    const double c = std::clamp((ux * wx + uy * wy) / (lu * lw), -1.0, 1.0);
    // The angle between the two sides: pi when the path runs straight on, 0 when it turns back on
    // itself.
    const double t = kPi - std::acos(c);
    auto rotated = [](double vx, double vy, double a, double len, double& ox, double& oy) {
        ox = (vx * std::cos(a) - vy * std::sin(a)) * len;
        oy = (vx * std::sin(a) + vy * std::cos(a)) * len;
    };
    double ox, oy;
    if (c < cosLimit) {
        // A quarter of the turn. Each point still lies at the full distance from its own side, and
        // the edge between them is tangent to the circle around V. For a full reversal b is 45
        // degrees and both points lie 1.414 D from V.
        const double b = (kPi - t) / 4.0;
        const double len = D / std::cos(b);
        rotated(ux / lu, uy / lu, kPi / 2 - b, len, ox, oy);
        x1 = GridPointOf(V.x + ox, V.y + oy);
        rotated(wx / lw, wy / lw, kPi / 2 + b, len, ox, oy);
        x2 = GridPointOf(V.x + ox, V.y + oy);
        return kGraphCornerArc;
    }
    // The mitre point lies on the bisector: a right-angle turn gives D / sin(45 degrees) = 1.414
    // D, and straight on gives D. With cosLimit at -0.5 the length stays within 2 D; a limit of -1
    // or less would let a reversal through to a division by sin(0).
    rotated(ux / lu, uy / lu, t / 2, D / std::sin(t / 2), ox, oy);
    x1 = GridPointOf(V.x + ox, V.y + oy);
    x2 = x1;
    return kGraphCornerMitre;
}

void COffsetGraph::PrepareGraph() {
    m_byIndex.clear();
    m_nNextIndex = 0;
    for (COffsetEdgeList::CNode* node = edges.m_pNodeHead; node != nullptr;) {
        // Read before the node may be removed.
        COffsetEdgeList::CNode* next = node->pNext;
        COffsetEdge* e = node->data;
        if (e->start == e->end) {
            edges.RemoveAt(node);
            delete e;
        } else {
            // The chain links are dropped because a neighbour may be one of the zero-length edges
            // freed here.
            e->prev = e->next = nullptr;
            e->visited = 0;
            // Neighbours in a chain do not share a vertex yet, although their points are equal;
            // ResolveContact finds such pairs as contacts and merges them.
            e->from = NewVertex(e->start);
            e->from->outgoing.AddTail(e);
            e->to = NewVertex(e->end);
            e->to->incoming.AddTail(e);
            e->index = m_nNextIndex++;
            m_byIndex.push_back(e);
        }
        node = next;
    }
}

int COffsetGraph::ClassifyIntersection(const COffsetEdge& E, const COffsetEdge& F, CGridPoint& point) {
    const CGridPoint &a = E.start, &b = E.end, &c = F.start, &d = F.end;
    const std::int32_t eMinX = std::min(a.x, b.x), eMaxX = std::max(a.x, b.x);
    const std::int32_t eMinY = std::min(a.y, b.y), eMaxY = std::max(a.y, b.y);
    // Strict comparisons, so edges whose boxes merely touch go on to the side tests.
    if ((c.x < eMinX && d.x < eMinX) || (c.x > eMaxX && d.x > eMaxX) || (c.y < eMinY && d.y < eMinY) ||
        (c.y > eMaxY && d.y > eMaxY)) {
        return kGraphApart;
    }
    const int mc = Side(c, a, b), md = Side(d, a, b);
    // Both ends of F lie strictly on one side of E's line. A zero makes the product 0 and lets a
    // touching end pass.
    if (mc * md > 0) return kGraphApart;
    const int ma = Side(a, c, d), mb = Side(b, c, d);
    if (ma * mb > 0) return kGraphApart;
    // Tested before the single touches, which would otherwise report just one end of an overlap.
    // No point is set in this case.
    if (mc == 0 && md == 0) return kGraphCollinear;
    if (mc == 0) {
        point = c;
        return kGraphTouching;
    }
    if (md == 0) {
        point = d;
        return kGraphTouching;
    }
    if (ma == 0) {
        point = a;
        return kGraphTouching;
    }
    if (mb == 0) {
        point = b;
        return kGraphTouching;
    }
    const double den = (double(b.x) - a.x) * (double(d.y) - c.y) - (double(b.y) - a.y) * (double(d.x) - c.x);
    if (den == 0.0) return kGraphApart;
    // The fraction of the way along E: for E (0,0)->(10,0) and F (4,-5)->(4,5) it is 40 / 100 =
    // 0.4, which gives the point (4,0).
    const double s =
        ((double(a.y) - c.y) * (double(d.x) - c.x) - (double(a.x) - c.x) * (double(d.y) - c.y)) / den;
    CGridPoint X = GridPointOf(a.x + s * (double(b.x) - a.x), a.y + s * (double(b.y) - a.y));
    // The point was computed along E and truncated, so it can miss a box slightly. Holding it
    // inside the boxes of both edges keeps the pieces within the old edges' boxes, on which the
    // contact index relies.
    X.x = ClampInto(X.x, a.x, b.x);
    X.y = ClampInto(X.y, a.y, b.y);
    X.x = ClampInto(X.x, c.x, d.x);
    X.y = ClampInto(X.y, c.y, d.y);
    point = X;
    return kGraphCrossing;
}

// The edge keeps its start, its index and its address, so callers can go on using it as the
// shortened first part. The vertex must not lie at either end, or one part would have no length.
COffsetEdge* COffsetGraph::SplitEdgeAt(COffsetEdge* edge, COffsetVertex* vertex) {
    COffsetVertex* oldTo = edge->to;
    // Must come before `to` changes, or the old end would keep listing an edge that no longer
    // arrives there.
    RemoveEdgeFrom(oldTo->incoming, edge);
    edge->to = vertex;
    edge->end = vertex->point;
    vertex->incoming.AddTail(edge);

    COffsetEdge* piece = NewEdge(vertex->point, oldTo->point);
    piece->from = vertex;
    piece->to = oldTo;
    vertex->outgoing.AddTail(piece);
    oldTo->incoming.AddTail(piece);
    m_byIndex.push_back(piece);
    // Lets the queries of later edges find the piece; the shortened edge keeps its old, now
    // generous, cells.
    if (m_pIndex != nullptr) m_pIndex->Add(*piece);
    return piece;
}

void COffsetGraph::MergeVertices(COffsetVertex* first, COffsetVertex* second) {
    // Merging a vertex with itself would append to the lists being walked and then free it.
    if (first == second) return;
    // Only the vertex pointers change. The edges' start and end stay right because the callers
    // merge only vertices with equal points.
    for (COffsetEdge* e : second->outgoing) {
        e->from = first;
        first->outgoing.AddTail(e);
    }
    for (COffsetEdge* e : second->incoming) {
        e->to = first;
        first->incoming.AddTail(e);
    }
    vertices.RemoveAt(second->node);
    delete second;
}

// Steps along x and y summed in E's direction, which avoids a root and a division: for E
// (0,0)->(10,-5) the point (4,-2) is at 6 and the end at 15. It gives a true order only for points
// on E's line.
double COffsetGraph::OrderAlong(const COffsetEdge& E, const CGridPoint& p) {
    const double sx = E.end.x >= E.start.x ? 1.0 : -1.0;
    const double sy = E.end.y >= E.start.y ? 1.0 : -1.0;
    return (double(p.x) - E.start.x) * sx + (double(p.y) - E.start.y) * sy;
}

bool COffsetGraph::ResolveCollinear(COffsetEdge* E, COffsetEdge* F) {
    bool changed = false;
    // Each round settles one shared point and shortens E or F; four ends bound the rounds.
    for (int round = 0; round < 8; ++round) {
        // Worked out anew each round, because a split has shortened E or F.
        const double kb = OrderAlong(*E, E->end);
        const double kc = OrderAlong(*E, F->start), kd = OrderAlong(*E, F->end);
        const double fLo = std::min(kc, kd), fHi = std::max(kc, kd);
        // No common stretch is left; a single common point still passes, so that its vertices get
        // merged.
        if (std::max(0.0, fLo) > std::min(kb, fHi)) break;
        auto insideE = [&](double k) { return k > 0.0 && k < kb; };
        auto insideF = [&](double k) { return k > fLo && k < fHi; };
        // With E from 0 to 10 and F from 4 to 14 on one line, E is cut to 0..4 and a piece 4..10
        // is appended. That piece overlaps F and is settled later, when F has its turn as the
        // first edge.
        if (insideE(kc)) {
            SplitEdgeAt(E, F->from);
        } else if (insideE(kd)) {
            SplitEdgeAt(E, F->to);
        } else if (insideF(0.0)) {
            SplitEdgeAt(F, E->from);
        } else if (insideF(kb)) {
            SplitEdgeAt(F, E->to);
        } else {
            bool merged = false;
            for (COffsetVertex* ve : {E->from, E->to}) {
                for (COffsetVertex* vf : {F->from, F->to}) {
                    // Only one merge a round: it frees vf, which the remaining passes of these
                    // loops could otherwise still read.
                    if (!merged && ve != vf && ve->point == vf->point) {
                        MergeVertices(ve, vf);
                        merged = true;
                    }
                }
            }
            if (!merged) break;
        }
        changed = true;
    }
    return changed;
}

bool COffsetGraph::ResolveContact(COffsetEdge* E, COffsetEdge* F) {
    CGridPoint X;
    const int code = ClassifyIntersection(*E, *F, X);
    if (code == kGraphApart) return false;
    if (code == kGraphCollinear) return ResolveCollinear(E, F);
    // Compares points rather than trusting the code, as truncation can move a crossing onto an
    // end. (0,0)->(3,3) and (0,1)->(1,0) cross at (0.5,0.5), which becomes (0,0), the first edge's
    // start; so only the second edge is split.
    COffsetVertex* vE = E->from->point == X ? E->from : (E->to->point == X ? E->to : nullptr);
    COffsetVertex* vF = F->from->point == X ? F->from : (F->to->point == X ? F->to : nullptr);
    if (vE != nullptr && vF != nullptr) {
        // The ends were joined by an earlier contact, so nothing is left to do.
        if (vE == vF) return false;
        MergeVertices(vE, vF);
    } else if (vE != nullptr) {
        SplitEdgeAt(F, vE);
    } else if (vF != nullptr) {
        SplitEdgeAt(E, vF);
    } else {
        COffsetVertex* v = NewVertex(X);
        SplitEdgeAt(E, v);
        SplitEdgeAt(F, v);
    }
    return true;
}

void COffsetGraph::SplitAtIntersections() {
    if (!useIndex) {
        // Counts by index and reads the size every time, because splits append pieces to this
        // array during the walk.
        for (std::size_t i = 0; i < m_byIndex.size(); ++i) {
            COffsetEdge* E = m_byIndex[i];
            for (std::size_t j = i + 1; j < m_byIndex.size(); ++j) ResolveContact(E, m_byIndex[j]);
        }
        return;
    }
    // The same pairs in the same order, leaving out those whose boxes never meet: an edge
    // only shrinks when it is split, and a new piece lies inside the edge it came from.
    m_pIndex = new CContactIndex(m_byIndex);
    std::vector<int> candidates;
    for (std::size_t i = 0; i < m_byIndex.size(); ++i) {
        COffsetEdge* E = m_byIndex[i];
        // Taken before any split of E; it still covers E afterwards, so pieces are tested against
        // at least the room they need.
        const GridBox box = BoxOf(*E);
        m_pIndex->Query(box, static_cast<int>(i), candidates);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::size_t before = m_byIndex.size();
            ResolveContact(E, m_byIndex[candidates[k]]);
            // Pieces made by this contact were not in the query's answer. Their indices exceed all
            // earlier ones, so appending them keeps the candidates ascending.
            for (std::size_t n = before; n < m_byIndex.size(); ++n) {
                if (BoxesMeet(box, BoxOf(*m_byIndex[n]))) candidates.push_back(static_cast<int>(n));
            }
        }
    }
    delete m_pIndex;
    m_pIndex = nullptr;
}

COffsetEdge* COffsetGraph::NextEdge(const COffsetEdge& E, int& flag) {
    const COffsetVertex* V = E.to;
    const double ex = double(V->point.x) - E.from->point.x, ey = double(V->point.y) - E.from->point.y;
    // The search starts from the way back along E and turns counter-clockwise from there: first
    // through the right-hand directions, then through the left-hand ones.
    double bx = -ex, by = -ey;
    int side = -1;
    COffsetEdge* result = nullptr;
    flag = 0;
    auto consider = [&](COffsetEdge* G, const CGridPoint& other, bool strictLeft, int chosenFlag) {
        const double gx = double(other.x) - V->point.x, gy = double(other.y) - V->point.y;
        const double eg = Cross(ex, ey, gx, gy);
        // Straight on or straight back counts as left for a leaving edge but as right for an
        // arriving one, so a leaving edge is preferred there.
        const int h = (strictLeft ? eg > 0 : eg >= 0) ? 1 : -1;
        // Any left turn beats any right turn; on the same side the direction further
        // counter-clockwise wins. For E heading along (1,0), a candidate (0,1) gives way to
        // (-1,1), as their cross product is 1. Equal directions keep the earlier candidate.
        if (side < h || (h == side && Cross(bx, by, gx, gy) > 0)) {
            result = G;
            flag = chosenFlag;
            bx = gx;
            by = gy;
            side = h;
        }
    };
    for (COffsetEdge* G : V->outgoing) {
        if (G != &E) consider(G, G->to->point, false, 1);
    }
    for (COffsetEdge* G : V->incoming) {
        if (G != &E) consider(G, G->from->point, true, -1);
    }
    return result;
}

CLayer* COffsetGraph::MakeLayer(int mode, double z) {
    if (mode == 1) {
        CHatchOffseter offseter;
        offseter.step = 0.2;
        offseter.source = source;
        // Back to millimetres, the unit in which the other offsetter takes it here.
        offseter.distance = distance / kGridScale;
        offseter.shrink = shrink;
        offseter.cosLimit = -0.5;
        return offseter.MakeLayer(3, z, 0.02);
    }
    auto* layer = new CLayer;
    layer->height = z;
    auto mm = [](const CGridPoint& p) { return CPoint2D(p.x / kGridScale, p.y / kGridScale); };
    for (COffsetEdge* Q : edges) {
        if (Q->visited) continue;
        Q->visited = 1;
        int flag = 0;
        COffsetEdge* R = NextEdge(*Q, flag);
        // Q stays marked although it gives no loop, so it can no longer serve a later trace.
        if (R == nullptr || flag == -1) continue;
        auto* loop = new CLoop(0);
        loop->Closed = 1;
        loop->height = z;
        CPoint2DList& points = loop->EnsurePoints();
        auto add = [&](const CGridPoint& g) {
            const CPoint2D p = mm(g);
            points.AddTail(p);
            GrowBoundBox(loop->box, p.x, p.y);
        };
        add(Q->from->point);
        add(Q->to->point);
        // Stops at an edge already used. That is a closed face only if the edge is Q itself;
        // reaching one used by another trace drops the loop below. The last edge ends at Q's
        // start, so a finished loop repeats its first point.
        while (R != nullptr && !R->visited) {
            R->visited = 1;
            add(R->to->point);
            R = NextEdge(*R, flag);
            if (R == nullptr || R == Q || flag == -1) break;
        }
        if (R == Q && flag != -1 && points.m_nCount >= 3) {
            layer->AddLoop(loop);
        } else {
            delete loop;
        }
    }
    layer->SortLoops(0);
    for (CLoop* loop : layer->allLoops) {
        const bool ccw = loop->points != nullptr && IsLoopCounterClockwise(*loop->points);
        loop->direction = ccw ? 1 : 0;
        const int parity = loop->level % 2;
        // With shrink 1 this empties counter-clockwise loops at odd levels and clockwise ones at
        // even levels; with shrink 0 it is the reverse. The direction above is set first, while
        // the points are still there.
        if ((ccw && parity == shrink) || (!ccw && (parity == 0 ? 1 : 0) == shrink)) {
            if (loop->points != nullptr) loop->points->RemoveAll();
        }
    }
    return layer;
}
