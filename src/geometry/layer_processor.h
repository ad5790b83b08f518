#pragma once
// CLayerProcessor: a scan-line sweep over the contour edges of a layer. The contour
// offsetter turns layers into scan-line intervals with it, the part slicer and the path
// builder read their scan lines from it, the mesh inspector counts loop crossings with it.
//
// Conventions:
// - Every loop vertex becomes a node of the public point tree (CPointTree), linked to its
//   contour neighbours through prev / next: a closed loop (first point repeated last)
//   becomes a ring, any other loop a chain. Loading snaps the loops' own points in place
//   (a y within 1e-6 of an existing vertex takes that y; a point then also within 1e-6 in x
//   moves by +1e-5), so edges between vertices of equal y are exactly horizontal and never
//   cross a sweep line.
// - After SweepTo(y) `activeEdges` holds exactly the edges with one vertex passed by the
//   sweep and the other not, each with its x at `sweepY`, in increasing x (stable: equal x
//   keep their order, newly found edges go after existing ones). Consecutive pairs are the
//   inside intervals (even-odd rule). A flat processor holds the same edges in `flatEdges`.
// - A sweep exactly to a vertex's height does not pass it; moves shorter than 0.001 are
//   ignored. Callers move monotonically in steps of their scan spacing.
// - Millimetres; one thread at a time.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/hatch.h"
#include "geometry/layer.h"
#include "geometry/loop.h"
#include "geometry/point_tree.h"
#include "geometry/sort_by_x.h"
#include "geometry/vh_list.h"

// A contour edge crossing the sweep line.
struct CActiveEdge {
    tagPointNode* from = nullptr;  // the contour runs from `from` to `to`
    tagPointNode* to = nullptr;
    double x = 0.0;     // where the edge crosses the sweep line
    double dxdy = 0.0;  // (to.x - from.x) / (to.y - from.y)
};

// The inside interval between two active edges at one height, linked to the intervals of
// the previous height that its bounding contour chains continue from.
struct CScanSegment {
    CPoint2D left;
    CPoint2D right;
    tagPointNode* leftFrom = nullptr;
    tagPointNode* leftTo = nullptr;
    tagPointNode* rightFrom = nullptr;
    tagPointNode* rightTo = nullptr;
    void* region = nullptr;
    CScanSegment* belowLeft = nullptr;
    CScanSegment* belowRight = nullptr;
    CScanSegment* aboveLeft = nullptr;
    CScanSegment* aboveRight = nullptr;
};

using CActiveEdgeList = VH_CList<CActiveEdge*, CActiveEdge*>;
using CScanSegmentList = VH_CList<CScanSegment*, CScanSegment*>;

class CLayerProcessor {
public:
    CLayerProcessor();
    virtual ~CLayerProcessor();
    CLayerProcessor(const CLayerProcessor&) = delete;
    CLayerProcessor& operator=(const CLayerProcessor&) = delete;

    // Back to the state of a new processor (no points, no edges, no hatches or segments),
    // keeping its blocks for the next loops.
    void Reset();
    // AddLoop for every top-level loop of the layer (holes come through their parents).
    void AddLayerLoops(CLayer& layer);
    // Inserts the loop's vertices, its children first.
    void AddLoop(CLoop& loop);
    // Moves the sweep line to y and updates `activeEdges` (`flatEdges` when `flat`).
    void SweepTo(double y);
    // SweepTo for a flat processor; the lines that pass no vertex (most of them) are done
    // here, without a call.
    inline void SweepFlatTo(double y);
    // SweepFlatTo(y) for the heights y0, y0 + s, (that sum) + s, ... of `lines` lines, with
    // visit(line, edges, count) on the flat edges after each. The sweep's state stays in locals
    // while the lines pass no vertex (a visitor's stores would make it be read again per line):
    // the visitor reads the edges it is given, not this processor, and never changes it.
    template <class Visit>
    [[gnu::always_inline]] inline void SweepFlatLines(double y0, double s, int lines, Visit&& visit);

    // Sweeps to y and appends the intervals of at least 0.2 between active edge pairs to
    // `segments`, linked to those of the previous height.
    void AddScanSegments(double y);
    // One hatch per height from `segments`, every other one running right to left.
    void HatchAlternating();
    // One hatch per stack of segments between the same two contour chains, walked upwards.
    void HatchRegions();

    CPointTree tree;

private:
    // The edge lists share one node pool; edges come from blocks of the processor and are
    // reused once they leave the sweep (a sweep finds and drops edges on every line).
    CActiveEdgeList::CNodePool m_edgeNodes{64};
    std::vector<std::unique_ptr<CActiveEdge[]>> m_edgeBlocks;
    std::vector<CActiveEdge*> m_spareEdges;
    int m_edgeBlockUsed = 0;

public:
    CActiveEdgeList activeEdges{&m_edgeNodes};
    CActiveEdgeList newEdges{&m_edgeNodes};
    CHatchList hatches{10};
    CScanSegmentList segments{10};
    CScanSegmentList::CNode* segmentMark = nullptr;
    double sweepY = -1e10;
    double prevSweepY = -1e10;
    double sweepStep = 1.0;
    int chainLimit = 10;
    // Upward sweeps pass the vertices from a list of the tree in key order instead of walking
    // the tree; set, the tree is walked every time (the plain way the list is checked against).
    bool walkTree = false;
    // A flat processor loads a layer into its empty tree at once (CPointTree::LoadApart: the
    // points sorted, near heights snapped by a replay) where the tree's shape does not change
    // the outcome; set, every point goes through the tree's Insert (the plain way it is
    // checked against).
    bool insertEach = false;
    // Set before the first sweep (kept by Reset): the active edges are held by value in
    // `flatEdges`, in the order `activeEdges` would hold them, and `activeEdges` stays empty.
    // For callers that read every line's crossings: no list nodes to walk on every line.
    bool flat = false;
    std::vector<CActiveEdge> flatEdges;

private:
    // The tree's nodes in key order, the first m_passed of them passed. Made after a few
    // upward sweeps (a processor asked for a few lines only walks the tree); used while the
    // heights rise along it and every passed node lies before every other one (then both
    // ways pass the same nodes in the same order). 0 not made, 1 in use, -1 the tree is walked.
    std::vector<tagPointNode*> m_order;
    std::vector<tagPointNode*> m_orderStack;
    int m_upSweeps = 0;
    int m_passed = 0;
    int m_orderState = 0;
    int m_orderRebuilds = 0;
    int m_orderCount = 0;
    // m_order holds the key order of the loaded layer (no sweep yet has made the list): the
    // list is made from it while the tree has neither grown nor been rebuilt since.
    bool m_orderLoaded = false;
    // A walk of the tree has passed or unpassed nodes since the loading.
    bool m_walkedSinceLoad = false;
    int m_loadRebuilds = 0;
    int m_loadCount = 0;
    // The loading's scratch: the points in the order of insertion, each loop's first point
    // there, its count and whether it is a ring, the nodes.
    struct CLoadedLoop {
        int first;
        int count;
        bool ring;
    };
    std::vector<CPoint2D*> m_loadPoints;
    std::vector<CLoadedLoop> m_loadLoops;
    std::vector<tagPointNode*> m_loadNodes;
    CPointTree::CLoadScratch m_loadScratch;
    // m_order[m_passed], or past the last node one that no line passes (an infinite height).
    tagPointNode m_pastLast{CPoint2D(0.0, HUGE_VAL)};
    const tagPointNode* m_next = &m_pastLast;
    // Edges found by the current sweep of a flat processor, in the order they were found.
    std::vector<CActiveEdge> m_newFlat;
    // The next flat sweep must check the ends of its edges: a mark moved since the last check,
    // or an edge just found has both ends on one side (it leaves on that sweep). Otherwise no
    // flat edge can leave before a mark moves, and a sweep only moves them.
    bool m_marksMoved = false;
    // The last sweep left the list in use and no edge to check: a line that passes no vertex
    // only moves the flat edges.
    bool m_flatQuick = false;

    // AddLayerLoops through CPointTree::LoadApart; false, with nothing loaded, where it cannot.
    bool LoadLayerApart(CLayer& layer);
    void GatherLoadedLoop(CLoop& loop);
    void MoveFlatEdges();
    void SortFlatEdges();
    void MakeOrder();
    void PassUpInOrder();
    void PassNodeUp(tagPointNode* node);
    void PassUp(tagPointNode* node);
    void PassDown(tagPointNode* node);
    void AddNewEdge(tagPointNode* from, tagPointNode* to);
    CActiveEdge* NewEdge();
    void LinkSegments(CScanSegment* newer, CScanSegment* older);
    bool EdgesChained(tagPointNode* a1, tagPointNode* a2, tagPointNode* b1, tagPointNode* b2);
};

inline void CLayerProcessor::SortFlatEdges() { SortByX(flatEdges.data(), static_cast<int>(flatEdges.size())); }

inline void CLayerProcessor::SweepFlatTo(double y) {
    const double step = y - sweepY;
    // As SweepTo for an upward move of at least 0.001 that passes no vertex of the ordered
    // list (a NaN step or height takes SweepTo's way).
    if (!(step >= 0.001) || !m_flatQuick || walkTree || tree.m_nRebuilds != m_orderRebuilds ||
        tree.m_nCount != m_orderCount || y > m_next->y) {
        SweepTo(y);
        return;
    }
    prevSweepY = sweepY;
    sweepStep = step;
    sweepY = y;
    CActiveEdge* const e = flatEdges.data();
    if (flatEdges.size() == 2) {
        // The usual line: the insertion sort of two is one swap.
        e[0].x += e[0].dxdy * step;
        e[1].x += e[1].dxdy * step;
        if (e[0].x > e[1].x) std::swap(e[0], e[1]);
        return;
    }
    for (CActiveEdge& edge : flatEdges) edge.x += edge.dxdy * step;
    SortFlatEdges();
}

template <class Visit>
inline void CLayerProcessor::SweepFlatLines(double y, double s, int lines, Visit&& visit) {
    int line = 0;
    while (line < lines) {
        if (m_flatQuick && !walkTree && tree.m_nRebuilds == m_orderRebuilds && tree.m_nCount == m_orderCount) {
            // SweepFlatTo's quick way on every line up to the next vertex; only SweepTo
            // changes the edges' storage, the next vertex or these tests.
            const double nextY = m_next->y;
            CActiveEdge* const e = flatEdges.data();
            const int count = static_cast<int>(flatEdges.size());
            double at = sweepY;
            double prev = prevSweepY;
            // The last move is at - prev (the same subtraction), worked out after the run.
            const int first = line;
            if (count == 2) {
                // The usual run: the two edges in locals too (the visitor's stores could
                // reach the processor's copies), written back at the end.
                CActiveEdge pair[2] = {e[0], e[1]};
                for (; line < lines; ++line, y += s) {
                    const double step = y - at;
                    if (!(step >= 0.001) || y > nextY) break;
                    prev = at;
                    at = y;
                    pair[0].x += pair[0].dxdy * step;
                    pair[1].x += pair[1].dxdy * step;
                    if (pair[0].x > pair[1].x) std::swap(pair[0], pair[1]);
                    visit(line, static_cast<const CActiveEdge*>(pair), 2);
                }
                e[0] = pair[0];
                e[1] = pair[1];
            } else {
                for (; line < lines; ++line, y += s) {
                    const double step = y - at;
                    if (!(step >= 0.001) || y > nextY) break;
                    prev = at;
                    at = y;
                    for (int k = 0; k < count; ++k) e[k].x += e[k].dxdy * step;
                    SortByX(e, count);
                    visit(line, static_cast<const CActiveEdge*>(e), count);
                }
            }
            if (line != first) {
                sweepY = at;
                prevSweepY = prev;
                sweepStep = at - prev;
            }
            if (line == lines) return;
        }
        SweepTo(y);
        visit(line, static_cast<const CActiveEdge*>(flatEdges.data()), static_cast<int>(flatEdges.size()));
        ++line;
        y += s;
    }
}
