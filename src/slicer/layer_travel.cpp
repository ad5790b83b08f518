/*
 * Turns a layer's loops and hatches into a travel path in which a closed loop can be entered from
 * a hatch stroke and left along the next. OptimizeLoopAndChildLoopHatch gathers the hatches inside
 * a root loop, places the root, then its holes nearest first, and last the hatches left over.
 * PlaceLoopWithHatch picks the cheapest entry point and hands over to ConnectRing or ConnectLines.
 * The cursor holds the end of the path so far, so the order of the steps shapes the result;
 * kTravelPlacedFlag keeps loops and hatches from being taken twice. OrderLoops and OrderHatches
 * separately reorder a layer's own lists.
 */
#include "slicer/layer_travel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/plane_geometry.h"
#include "slicer/nearest_loop_index.h"

namespace {

constexpr double kPi = 3.141592653589793;

bool SamePosition(const CPoint2D& a, const CPoint2D& b) {
    return a.x == b.x && a.y == b.y;
}

// Counter-clockwise angle from direction `from` to direction `to`, in [0, 2 pi).
double CounterClockwiseAngle(double from, double to) {
    // The result of fmod keeps the sign of the difference, so a negative one is lifted by a full
    // turn: from 3 to 1 gives -2, then about 4.28.
    double a = std::fmod(to - from, 2.0 * kPi);
    if (a < 0.0) a += 2.0 * kPi;
    return a;
}

// A hatch entry point near one end of a hatch: the path from P (the hatch end the travel
// arrives at) runs to H, where the stroke leaves the hatch line Q1-H-Q2 for the loop.
struct HatchCandidate {
    CHatch* hatch;
    CPoint2D P;
    CPoint2D H;
    CPoint2D Q1;
    CPoint2D Q2;
    bool fromHead;
};

// Filled in two passes. EvaluateHatchConnection sets hatch, segment, H, the costs and candidate
// while it compares; CompleteHatchConnection adds X, atVertex and the turn and parallel marks for
// the winner alone.
struct HatchConnection {
    CHatch* hatch = nullptr;
    CPointNode* segment = nullptr;  // A of the loop segment A-B
    bool atVertex = false;
    CPoint2D X;
    CPoint2D H;
    double cost = 1e20;
    double cost2 = 1e40;
    bool fromHead = true;
    bool turn = false;
    bool beforeParallel = false;
    bool afterParallel = false;
    // The cheapest candidate so far; where it joins the loop is worked out once it is chosen.
    const HatchCandidate* candidate = nullptr;
};

struct SegmentProjection {
    CPoint2D X;
    bool atVertex = false;
    double arriving = 0.0;
    double leaving = 0.0;
};

// Direction of the loop segment that arrives at `node` (wrapping past the seam of the
// closed loop) and of the one that leaves it.
double ArrivingDirection(const CPoint2DList& points, const CPointNode* node) {
    if (node->pPrev != nullptr) return LineAngle(node->pPrev->data, node->data);
    // A closed loop stores its first point again at the tail, so what comes before the head is the
    // tail's predecessor: in A, B, C, A the segment arriving at the head is C-A. A list of one
    // point has no direction and yields 0.
    const CPointNode* beforeSeam = points.m_pNodeTail->pPrev;
    return beforeSeam != nullptr ? LineAngle(beforeSeam->data, node->data) : 0.0;
}

double LeavingDirection(const CPoint2DList& points, const CPointNode* node) {
    if (node->pNext != nullptr) return LineAngle(node->data, node->pNext->data);
    const CPointNode* second = points.m_pNodeHead->pNext;
    return second != nullptr ? LineAngle(node->data, second->data) : 0.0;
}

SegmentProjection ProjectOnLoopSegment(const CLoop& loop, const CPointNode* a, const CPoint2D& h,
                                       double connectWidth) {
    const CPointNode* b = a->pNext;
    const CPoint2D& A = a->data;
    const CPoint2D& B = b->data;
    const double ha2 = PointDistance2(h, A);
    const double hb2 = PointDistance2(h, B);
    const double ab2 = PointDistance2(A, B);
    const double segment = LineAngle(A, B);
    SegmentProjection out;
    // By the law of cosines this holds when the angle at A is 90 degrees or more, so A is the
    // nearest point. With A (0,0), B (4,0) and h (-1,1) the squares are 26 against 2 + 16. A
    // segment of zero length also ends up here.
    if (hb2 >= ha2 + ab2) {
        out.X = A;
        out.atVertex = true;
        out.arriving = ArrivingDirection(*loop.points, a);
        out.leaving = segment;
    } else if (ha2 >= hb2 + ab2) {
        out.X = B;
        out.atVertex = true;
        out.arriving = segment;
        out.leaving = LeavingDirection(*loop.points, b);
    } else {
        const double d2 = PointLineDistance2(h, A, B);
        // Pythagoras gives the way from A to the foot of h; for h (1,1) over the segment
        // (0,0)-(4,0) it is sqrt(2 - 1) = 1. Rounding can push the difference just below zero,
        // which max catches before the root.
        const double along = std::sqrt(std::max(0.0, ha2 - d2));
        out.X = PointAlongLine(A, B, 1, along);
        out.arriving = along < connectWidth ? ArrivingDirection(*loop.points, a) : segment;
        out.leaving = PointDistance(out.X, B) < connectWidth ? LeavingDirection(*loop.points, b) : segment;
    }
    return out;
}

void EvaluateHatchConnection(const CJoinSegmentSearch& joins, const HatchCandidate& c, const CPoint2D& cursor,
                             double connectWidth, HatchConnection& best) {
    const double e2 = PointDistance2(cursor, c.P);
    // The cost is never less than the distance from the cursor to P, so a candidate farther off
    // than the best cost cannot win and is spared the search along the loop.
    if (e2 > best.cost2) return;
    double nearest2 = 1e300;
    const CPointNode* nearest = joins.Nearest(c.H, nearest2);
    if (nearest == nullptr) return;
    // A gap to the loop counts three times as much as travel, but only the part beyond
    // connectWidth. With connectWidth 0.5, a gap of 0.7 and 2 of travel the cost is 3 * 0.2 + 2 =
    // 2.6.
    const double cost = 3.0 * std::max(0.0, std::sqrt(nearest2) - connectWidth) + std::sqrt(e2);
    if (!(cost < best.cost)) return;

    best.hatch = c.hatch;
    best.segment = const_cast<CPointNode*>(nearest);
    best.H = c.H;
    best.cost = cost;
    best.cost2 = cost * cost;
    best.fromHead = c.fromHead;
    best.candidate = &c;
}

// The chosen candidate's join: the point on the loop segment, and the turns there.
void CompleteHatchConnection(const CLoop& loop, double connectWidth, HatchConnection& best) {
    const HatchCandidate& c = *best.candidate;
    const SegmentProjection projection = ProjectOnLoopSegment(loop, best.segment, c.H, connectWidth);
    best.atVertex = projection.atVertex;
    best.X = projection.X;
    const double toX = LineAngle(c.H, projection.X);
    // Both angles are measured counter-clockwise from the direction H to X. With Q1 at 90 and Q2
    // at 270 degrees the stroke keeps its way; with the two exchanged it is turned.
    best.turn =
        CounterClockwiseAngle(toX, LineAngle(c.H, c.Q1)) > CounterClockwiseAngle(toX, LineAngle(c.H, c.Q2));
    // The re-seated loop ends by arriving at X and starts by leaving it, so its end is compared
    // with the stroke that follows and its start with the stroke before. Which way a direction
    // points does not matter, because AcuteAngleBetween folds opposites together.
    const double arrivingHatch = best.turn ? LineAngle(c.Q1, c.H) : LineAngle(c.H, c.Q2);
    const double leavingHatch = best.turn ? LineAngle(c.H, c.Q2) : LineAngle(c.Q1, c.H);
    best.beforeParallel = AcuteAngleBetween(projection.arriving, arrivingHatch) < kPi / 6.0;
    best.afterParallel = AcuteAngleBetween(projection.leaving, leavingHatch) < kPi / 6.0;
}

// Entry points of one hatch: every junction of a ring; for line sets, the first few turns of
// the zigzag from either end past 1 + gapWidth of path.
void CollectHatchCandidates(CHatch* hatch, double gapWidth, std::vector<HatchCandidate>& out) {
    const double reach = 1.0 + gapWidth;
    if (hatch->type % 100 == 1) {
        // A ring can be entered at a junction between two stored edges, so P and H are the same
        // point. The join of the last edge with the first is not offered. The hatch must not be
        // empty, which PlaceLoopWithHatch sees to.
        for (const CHatch::CNode* e = hatch->m_pNodeHead; e->pNext != nullptr; e = e->pNext) {
            const CEdge2D& edge = e->data;
            out.push_back({hatch, edge.m_ptEnd, edge.m_ptEnd, edge.m_ptStart, e->pNext->data.m_ptEnd, true});
        }
        return;
    }
    const CPoint2D head = hatch->m_pNodeHead->data.m_ptStart;
    double total = 0.0;
    const CHatch::CNode* e = hatch->m_pNodeHead;
    for (int step = 0; step < 3 && e != nullptr && e->pNext != nullptr; ++step, e = e->pNext) {
        const CEdge2D& E = e->data;
        const CEdge2D& N = e->pNext->data;
        // The total is the path length from the head to the entry point about to be offered. With
        // gapWidth 0.5 the reach is 1.5: after a stroke of 1.0 nothing is offered, after a link of
        // 0.6 more the start of the next stroke is.
        total += PointDistance(E.m_ptStart, E.m_ptEnd);
        if (total > reach) out.push_back({hatch, head, E.m_ptEnd, E.m_ptStart, N.m_ptStart, true});
        total += PointDistance(E.m_ptEnd, N.m_ptStart);
        if (total > reach) out.push_back({hatch, head, N.m_ptStart, E.m_ptEnd, N.m_ptEnd, true});
    }
    const CPoint2D tail = hatch->m_pNodeTail->data.m_ptEnd;
    total = 0.0;
    e = hatch->m_pNodeTail;
    for (int step = 0; step < 3 && e != nullptr && e->pPrev != nullptr; ++step, e = e->pPrev) {
        const CEdge2D& E = e->data;
        const CEdge2D& N = e->pPrev->data;
        total += PointDistance(E.m_ptStart, E.m_ptEnd);
        if (total > reach) {
            out.push_back({hatch, tail, E.m_ptStart, E.m_ptEnd, N.m_ptEnd, false});
            out.push_back({hatch, tail, N.m_ptEnd, E.m_ptStart, N.m_ptStart, false});
        }
        total += PointDistance(E.m_ptStart, N.m_ptEnd);
    }
}

void OrPointBits(CLoop& loop, int bits) {
    if (loop.GetPointCount() > 0) loop.points->m_pNodeHead->data.m_nAttr2 |= bits;
}

// Joins the stroke pieces T (ending at the hatch exit) before and F (leaving the hatch
// entry) after the re-seated loop.
void JoinPieces(CLoop& loop, CLoop* t, CLoop* f) {
    if (t != nullptr && t->GetPointCount() > 0) {
        // The bit belongs on the loop's own first point, so it is set before the points of t are
        // put in front of it.
        OrPointBits(loop, 1);
        loop.PrependPointsOf(*t, 2);
    }
    if (f != nullptr && f->GetPointCount() > 0) {
        OrPointBits(*f, 1);
        loop.AppendPointsOf(*f, 2);
    }
}

// Takes the next edge off the end of the hatch copy the connection came from, turned so it
// runs away from that end.
bool TakeEdge(CHatch& hatch, bool fromHead, CEdge2D& edge) {
    if (hatch.m_nCount == 0) return false;
    if (fromHead) {
        edge = hatch.RemoveHead();
    } else {
        edge = hatch.RemoveTail();
        edge.SwapEnds();
    }
    return true;
}

void ConnectRing(CLoop& loop, const HatchConnection& c, CLayer& dest, CPoint2D& cursor, double gapWidth,
                 double headGap, double tailGap) {
    CLoop* g = CLoop::FromHatch(*c.hatch, 4, dest.height);
    if (c.turn) g->Reverse();
    g->Closed = 1;
    // When the ring cannot be re-seated at H, the loop goes out alone and the ring, still
    // unmarked, stays available.
    if (!g->StartAtPoint(c.H)) {
        AppendLoopCopy(loop, dest, cursor, gapWidth);
        delete g;
        return;
    }
    const double overlap = 3.0 * gapWidth + 2.0;
    CLoop* t = g->ExtractPiece(0, 1, overlap, 0.5);
    CLoop* f = g->ExtractPiece(1, 1, overlap, 0.5);
    t->ExtractPiece(0, 0, headGap, 1.0);
    f->ExtractPiece(1, 0, tailGap, 1.0);
    JoinPieces(loop, t, f);
    // AppendLoopCopy re-seats a closed loop at the point nearest to the cursor, which would tear
    // the sequence t, loop, f apart. So the loop is opened first, and for the same reason the ring
    // below. The gaps at the join are cut already, hence no trim.
    loop.Closed = 0;
    AppendLoopCopy(loop, dest, cursor, 0.0);
    g->Closed = 0;
    AppendLoopCopy(*g, dest, cursor, gapWidth);
    if (dest.loops.m_nCount > 0) dest.loops.GetTail()->flags = 4;
    c.hatch->flags |= kTravelPlacedFlag;
    delete t;
    delete f;
    delete g;
}

void ConnectLines(CLoop& loop, const HatchConnection& c, CLayer& dest, CPoint2D& cursor, double gapWidth,
                  double headGap, double tailGap) {
    CLoop t(0);
    CLoop f(0);
    CPoint2DList& tp = t.EnsurePoints();
    CPoint2DList& fp = f.EnsurePoints();
    CEdge2D edge;
    bool reached = false;
    while (!reached) {
        if (!TakeEdge(*c.hatch, c.fromHead, edge)) {
            AppendLoopCopy(loop, dest, cursor, gapWidth);
            return;
        }
        // H at the start of an edge means that the link from the edge before ends there. For
        // strokes (0,0)-(4,0) and (4,1)-(0,1) with H (4,1), tp gets (0,0), (4,0), (4,1) and fp
        // gets (4,1), (0,1). With H (4,0) the next branch splits after the first stroke instead. H
        // ends up in both pieces.
        if (edge.m_ptStart.IsEqual(c.H)) {
            tp.AddTail(edge.m_ptStart);
            fp.AddTail(edge.m_ptStart);
            fp.AddTail(edge.m_ptEnd);
            reached = true;
        } else if (edge.m_ptEnd.IsEqual(c.H)) {
            tp.AddTail(edge.m_ptStart);
            tp.AddTail(edge.m_ptEnd);
            fp.AddTail(edge.m_ptEnd);
            reached = true;
        } else {
            tp.AddTail(edge.m_ptStart);
            tp.AddTail(edge.m_ptEnd);
        }
    }
    // One more stroke lengthens f. The rest of the hatch stays unmarked and can become a path of
    // its own later; an emptied hatch is passed over by its count.
    if (TakeEdge(*c.hatch, c.fromHead, edge)) {
        fp.AddTail(edge.m_ptStart);
        fp.AddTail(edge.m_ptEnd);
    }
    CLoop* before = &t;
    CLoop* after = &f;
    // Turned round, f ends at H and t starts there, so the two change places.
    if (c.turn) {
        t.Reverse();
        f.Reverse();
        before = &f;
        after = &t;
    }
    before->ExtractPiece(0, 0, headGap, 0.5);
    after->ExtractPiece(1, 0, tailGap, 0.5);
    JoinPieces(loop, before, after);
    loop.Closed = 0;
    AppendLoopCopy(loop, dest, cursor, 0.0);
}

// Emits one closed loop, joined to the hatch whose entry lies cheapest from the cursor and
// closest to the loop, or alone when no hatch end comes near it.
void PlaceLoopWithHatch(CLoop& loop, CHatchList& hatches, CLayer& dest, CPoint2D& cursor, double connectWidth,
                        double gapWidth) {
    // The chosen connection keeps a pointer into this vector, so it must be complete before the
    // first candidate is evaluated.
    std::vector<HatchCandidate> candidates;
    for (CHatch* hatch : hatches) {
        if ((hatch->flags & kTravelPlacedFlag) || hatch->m_nCount == 0 || hatch->type % 100 == 2) continue;
        CollectHatchCandidates(hatch, gapWidth, candidates);
    }
    HatchConnection best;
    if (loop.GetPointCount() >= 2) {
        // Segments at 1.8 * connectWidth or more from an entry point are out of the question: 0.9
        // for a width of 0.5. The search lives just in this block, before the loop is cut or gains
        // a point.
        const CJoinSegmentSearch joins(loop, (1.8 * connectWidth) * (1.8 * connectWidth));
        for (const HatchCandidate& c : candidates)
            EvaluateHatchConnection(joins, c, cursor, connectWidth, best);
        if (best.hatch != nullptr) CompleteHatchConnection(loop, connectWidth, best);
    }
    if (best.hatch == nullptr) {
        if (loop.direction == 0) loop.Reverse();
        AppendLoopCopy(loop, dest, cursor, gapWidth);
        return;
    }

    const int before = best.beforeParallel ? 1 : 0;
    const int after = best.afterParallel ? 1 : 0;
    // The two gaps add up to gapWidth. With neither or both sides parallel each gets half; if only
    // the loop's end runs along the stroke that follows, the tail loses the whole gapWidth and the
    // head nothing, and the other way round if only its start is parallel.
    const double tailGap = (before + 1 - after) * 0.5 * gapWidth;
    const double headGap = (after + 1 - before) * 0.5 * gapWidth;
    // An X inside a segment is not yet a point of the loop; it is inserted so that StartAtPoint
    // can find it.
    if (!best.atVertex) loop.points->InsertAfter(best.segment, best.X);
    if (!loop.StartAtPoint(best.X)) {
        AppendLoopCopy(loop, dest, cursor, gapWidth);
        return;
    }
    loop.ExtractPiece(0, 0, tailGap, 1.0);
    loop.ExtractPiece(1, 0, headGap, 1.0);
    if (best.hatch->type % 100 == 1) {
        ConnectRing(loop, best, dest, cursor, gapWidth, headGap, tailGap);
    } else {
        ConnectLines(loop, best, dest, cursor, gapWidth, headGap, tailGap);
    }
}

// The unmarked loop (of the wanted direction, any when -1) owning the point nearest to p.
CLoop* NearestLoop(const CLoopList& list, const CPoint2D& p, int wantDirection) {
    CLoop* result = nullptr;
    double best = 1e40;
    double radius = 1e20;
    for (CLoop* loop : list) {
        if (loop->flags & kTravelPlacedFlag) continue;
        if (wantDirection >= 0 && loop->direction != wantDirection) continue;
        if (loop->points == nullptr) continue;
        for (const CPoint2D& q : *loop->points) {
            // A point farther off than radius along one axis cannot be nearer than the best, so
            // its squared distance is not computed. Equal distances keep the loop found first.
            if (std::fabs(q.x - p.x) > radius || std::fabs(q.y - p.y) > radius) continue;
            const double d2 = PointDistance2(q, p);
            if (d2 < best) {
                result = loop;
                best = d2;
                radius = std::sqrt(d2);
            }
        }
    }
    return result;
}

// Better in the greedy orders: nearer for mode 0, else greater (distance or random key).
bool Better(int mode, double value, double best) {
    return mode == 0 ? value < best : value > best;
}

double OrderKey(int mode, const CPoint2D& a, const CPoint2D& b) {
    if (mode == 0 || mode == 1) return PointDistance2(a, b);
    return static_cast<double>(std::rand());
}

}  // namespace

// Treats a direction and its opposite as one line: 0.1 and 3.1 radians differ by 3.0 and yield
// about 0.14. The result is at most a quarter turn.
double AcuteAngleBetween(double a, double b) {
    const double d = std::fabs(NormalizeAngleDiff(a, b));
    return d < kPi - d ? d : kPi - d;
}

namespace {

// Coordinates within this of the origin keep the rounding of a segment's distance far
// below the box test's margin.
constexpr double kBoxedCoordinate = 1e4;
constexpr double kBoxMargin = 0.01;

}  // namespace

CJoinSegmentSearch::CJoinSegmentSearch(const CLoop& loop, double limit2)
    : m_loop(loop), m_limit2(limit2), m_reach(std::sqrt(limit2) + kBoxMargin), m_boxes(limit2 >= 0.0) {
    // A single point far out, or a NaN, which fails the comparison, switches the box test off for
    // the whole loop.
    for (const CPoint2D& p : *loop.points)
        if (!(std::fabs(p.x) < kBoxedCoordinate && std::fabs(p.y) < kBoxedCoordinate)) m_boxes = false;
}

const CPointNode* CJoinSegmentSearch::Nearest(const CPoint2D& h, double& nearest2) const {
    const CPointNode* nearest = nullptr;
    nearest2 = 1e300;
    // Beyond the reach along x or y from h, a segment's distance (an end's, or one along
    // the segment within its rounding) is at least the reach less far under a millimetre's
    // hundredth: its square is not below the limit.
    const bool boxes = m_boxes && std::fabs(h.x) < kBoxedCoordinate && std::fabs(h.y) < kBoxedCoordinate;
    const double r = m_reach;
    for (const CPointNode* node = m_loop.points->m_pNodeHead; node->pNext != nullptr; node = node->pNext) {
        const CPoint2D& a = node->data;
        const CPoint2D& b = node->pNext->data;
        // A segment is passed over when both its ends lie beyond the reach on the same side. With
        // a reach of 0.91 and h.x at 0, ends at x 1 and 2 are skipped, while ends at x -1 and 2
        // pass the test along x.
        if (boxes && ((a.x - h.x > r && b.x - h.x > r) || (h.x - a.x > r && h.x - b.x > r) ||
                      (a.y - h.y > r && b.y - h.y > r) || (h.y - a.y > r && h.y - b.y > r)))
            continue;
        const double d2 = PointSegmentDistance2(h, a, b);
        // The small allowance lets a later segment win a near tie: at a corner shared by two
        // successive segments the second is returned. So nearest2 can lie slightly above the
        // smallest squared distance.
        if (d2 < m_limit2 && d2 < nearest2 + 0.0001) {
            nearest = node;
            nearest2 = d2;
        }
    }
    return nearest;
}

CLoop* NearestLoopInList(const CLoopList& list, const CPoint2D& p) {
    return NearestLoop(list, p, -1);
}

CHatch* FindNearestHatch(CHatchList& list, const CPoint2D& p) {
    CHatch* result = nullptr;
    bool ring = false;
    bool backwards = false;
    CPoint2D ringStart;
    double best = 1e40;
    for (CHatch* hatch : list) {
        if (hatch->m_nCount == 0 || (hatch->flags & kTravelPlacedFlag)) continue;
        const CPoint2D& s = hatch->m_pNodeHead->data.m_ptStart;
        const CPoint2D& e = hatch->m_pNodeTail->data.m_ptEnd;
        // A hatch whose ends meet is a ring that can start at any edge, so all its edge starts
        // compete; an open one competes with its two ends.
        if (s.IsEqual(e)) {
            for (const CEdge2D& edge : *hatch) {
                const double d2 = PointDistance2(edge.m_ptStart, p);
                if (d2 < best) {
                    best = d2;
                    result = hatch;
                    ring = true;
                    backwards = false;
                    ringStart = edge.m_ptStart;
                }
            }
            continue;
        }
        const double ds = PointDistance2(s, p);
        const double de = PointDistance2(e, p);
        if (ds < best && ds <= de) {
            best = ds;
            result = hatch;
            ring = false;
            backwards = false;
        } else if (de < ds && de < best) {
            best = de;
            result = hatch;
            ring = false;
            backwards = true;
        }
    }
    if (result == nullptr) return nullptr;
    if (ring) {
        const int count = result->m_nCount;
        // Edges move from head to tail until the chosen one leads: AB, BC, CA with C nearest
        // becomes CA, AB, BC. The start was copied from an edge unaltered, so exact comparison can
        // find it; count still bounds the loop.
        for (int i = 0; i < count && !SamePosition(result->m_pNodeHead->data.m_ptStart, ringStart); ++i) {
            result->AddTail(result->m_pNodeHead->data);
            result->RemoveHead();
        }
    } else if (backwards) {
        result->Reverse();
    }
    return result;
}

void AppendLoopCopy(const CLoop& loop, CLayer& dest, CPoint2D& cursor, double trim) {
    auto* copy = new CLoop(0);
    copy->CopyFrom(loop);
    copy->flags = loop.direction == 1 ? 1 : 2;
    if (copy->Closed) copy->StartAtNearest(cursor);
    if (trim > 0.0) copy->ExtractPiece(0, 0, trim, 1.0);
    if (copy->GetPointCount() == 0) {
        delete copy;
        return;
    }
    dest.loops.AddTail(copy);
    cursor = copy->points->GetTail();
}

void OptimizeLoopAndChildLoopHatch(CLayer& source, CLoop* pRootLoop, CPoint2D& cursor, CLayer& dest,
                                   double connectWidth, double gapWidth, SourceHatches hatches) {
    dest.height = source.height;

    // Without copies the source hatches themselves are turned and lose edges, so the caller gets
    // them back used up.
    const bool copies = hatches == SourceHatches::kKeep;
    CHatchList own(10);
    for (CHatch* hatch : source.hatches) {
        if (hatch->m_nCount == 0 || hatch->type >= kSupportHatchKind || (hatch->flags & kTravelPlacedFlag))
            continue;
        const CPoint2D& first = hatch->m_pNodeHead->data.m_ptStart;
        // The start of the first edge alone decides whether a hatch belongs to this root.
        if (!pRootLoop->Contains(first)) continue;
        bool inHole = false;
        for (const CLoop* child : pRootLoop->children) inHole = inHole || child->Contains(first) == 1;
        if (inHole) continue;
        if (copies) {
            auto* copy = new CHatch;
            copy->CopyFrom(*hatch);
            own.AddTail(copy);
            // The source is marked at once, so that a call for another root of the same layer
            // passes it over.
            hatch->flags = kTravelPlacedFlag;
        } else {
            // Marked at the end: until then its flags are what a copy's would be.
            own.AddTail(hatch);
        }
    }

    // An open path (the layer file and the section cutter can hand over open contours) has
    // no inside to connect hatches to: it is emitted as it is.
    if (pRootLoop->Closed) {
        PlaceLoopWithHatch(*pRootLoop, own, dest, cursor, connectWidth, gapWidth);
    } else {
        AppendLoopCopy(*pRootLoop, dest, cursor, gapWidth);
    }
    // Holes are taken nearest first; the index answers as NearestLoopInList would.
    const CNearestLoopIndex holes(pRootLoop->children);
    while (CLoop* nextLoop = holes.Nearest(cursor)) {
        if (nextLoop->Closed) {
            PlaceLoopWithHatch(*nextLoop, own, dest, cursor, connectWidth, gapWidth);
        } else {
            AppendLoopCopy(*nextLoop, dest, cursor, gapWidth);
        }
        // The mark takes the hole out of the next search, and the loop ends when no unmarked one
        // is found.
        nextLoop->flags |= kTravelPlacedFlag;
    }

    while (CHatch* hatch = FindNearestHatch(own, cursor)) {
        // Marked before the path is made, because a path that is too short is skipped and would
        // otherwise be found again without end.
        hatch->flags |= kTravelPlacedFlag;
        CLoop* path = CLoop::FromHatch(*hatch, 4, source.height);
        if (hatch->type % 100 == 1) path->ExtractPiece(0, 0, gapWidth, 1.0);
        if (path->GetPointCount() < 2) {
            delete path;
            continue;
        }
        dest.loops.AddTail(path);
        cursor = path->points->GetTail();
    }
    for (CHatch* hatch : own) {
        if (copies) {
            delete hatch;
        } else {
            hatch->flags = kTravelPlacedFlag;
        }
    }
}

void CLayer::ResetLoopMarks() {
    for (CLoop* loop : allLoops) loop->flags &= ~kTravelPlacedFlag;
}

CLoop* CLayer::FindNearestLoop(const CPoint2D& p) {
    return NearestLoop(allLoops, p, 1);
}

void CLayer::OrderLoops(CPoint2D& cursor, int mode) {
    if (loops.m_nCount == 0) return;
    BuildNesting();
    std::vector<CLoop*> candidates(allLoops.begin(), allLoops.end());
    CLoopList ordered(10);
    while (!candidates.empty()) {
        std::size_t bestIndex = 0;
        CPointNode* bestNode = nullptr;
        // If nothing beats this start, as when the remaining loops have no points, bestNode stays
        // null and the first remaining loop is taken as it stands, so the outer loop still ends.
        double best = mode == 0 ? 1e10 : 0.0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            CLoop* loop = candidates[i];
            if (loop->points == nullptr) continue;
            auto consider = [&](CPointNode* node) {
                const double key = OrderKey(mode, node->data, cursor);
                if (Better(mode, key, best)) {
                    best = key;
                    bestIndex = i;
                    bestNode = node;
                }
            };
            if (loop->Closed) {
                for (CPointNode* node = loop->points->m_pNodeHead; node != nullptr; node = node->pNext)
                    consider(node);
            } else if (loop->points->m_nCount > 0) {
                consider(loop->points->m_pNodeHead);
                if (loop->points->m_pNodeTail != loop->points->m_pNodeHead)
                    consider(loop->points->m_pNodeTail);
            }
        }
        CLoop* chosen = candidates[bestIndex];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(bestIndex));
        if (bestNode != nullptr) {
            const bool atEnd =
                bestNode == chosen->points->m_pNodeHead || bestNode == chosen->points->m_pNodeTail;
            if (chosen->Closed) {
                if (chosen->points->m_nCount >= 2 && !atEnd) chosen->StartAtNode(bestNode);
            } else if (bestNode != chosen->points->m_pNodeTail) {
                chosen->Reverse();
            }
        }
        // The children are candidates themselves and enter ordered on their own; emptying the list
        // here only unlinks them from this loop, and BuildNesting runs again over the flat list.
        chosen->children.RemoveAll();
        ordered.AddTail(chosen);
        if (chosen->GetPointCount() > 0) cursor = chosen->points->GetHead();
    }
    loops = std::move(ordered);
    BuildNesting();
}

void CLayer::OrderHatches(CPoint2D& cursor, int mode) {
    std::vector<CHatch*> candidates;
    for (CHatch* hatch : hatches) {
        if (hatch->m_nCount > 0) {
            candidates.push_back(hatch);
        } else {
            // The list is replaced at the end, so a hatch left out of the candidates must be
            // deleted here.
            delete hatch;
        }
    }
    CHatchList ordered(10);
    // A start of -1 lies below a distance or random key of 0, so in those modes the first
    // candidate beats it.
    const double start = mode == 0 ? 1e30 : -1.0;
    while (!candidates.empty()) {
        std::size_t bestIndex = 0;
        bool atLast = false;
        double best = start;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const CHatch* hatch = candidates[i];
            const double first = OrderKey(mode, hatch->m_pNodeHead->data.m_ptStart, cursor);
            if (Better(mode, first, best)) {
                best = first;
                bestIndex = i;
                atLast = false;
            }
            const double last = OrderKey(mode, hatch->m_pNodeTail->data.m_ptEnd, cursor);
            if (Better(mode, last, best)) {
                best = last;
                bestIndex = i;
                atLast = true;
            }
        }
        CHatch* chosen = candidates[bestIndex];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(bestIndex));
        if (!atLast) {
            cursor = chosen->m_pNodeTail->data.m_ptEnd;
            ordered.AddTail(chosen);
            continue;
        }
        cursor = chosen->m_pNodeHead->data.m_ptStart;
        auto* turned = new CHatch;
        turned->type = chosen->type;
        for (CEdge2D edge : *chosen) {
            edge.SwapEnds();
            turned->AddTail(edge);
        }
        delete chosen;
        ordered.AddTail(turned);
    }
    hatches = std::move(ordered);
}
