/*
 * Loads a layer's contours into a height-ordered tree of linked point nodes, moves a horizontal
 * line through them and keeps the edges that cross the line sorted by x. A node's mark tells its
 * side of the line: 1 while still ahead of an upward sweep, 0 once passed; an edge is live while
 * the marks of its ends differ. Loops are added first, then each height is swept, then one of the
 * hatching methods turns the collected scan segments into hatches and uses them up. Live edges are
 * kept either as pooled objects in a linked list or, with `flat`, as plain values in a vector.
 * Scan segments are built from the linked list only.
 */
#include "geometry/layer_processor.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// A stack of scan segments bounded on both sides by the same two contour chains.
struct CScanRegion {
    // In sweep order. The region holds the only reference to them once they have left the
    // processor's list, until they are written into a hatch and deleted.
    std::vector<CScanSegment*> segments;
    // Neighbours along the left or right contour chain, null where the chain leads to no other
    // region. HatchRegions sets both directions when it makes the later of the two.
    CScanRegion* belowLeft = nullptr;
    CScanRegion* belowRight = nullptr;
    CScanRegion* aboveLeft = nullptr;
    CScanRegion* aboveRight = nullptr;
    bool visited = false;
};

// Gives null both for a missing segment and for one that no region has taken yet.
CScanRegion* RegionOf(const CScanSegment* segment) {
    return segment == nullptr ? nullptr : static_cast<CScanRegion*>(segment->region);
}

}  // namespace

CLayerProcessor::CLayerProcessor() = default;

// The edges are not deleted one by one: the lists only point into m_edgeBlocks, which owns them.
// Hatches and segments still in the lists are owned here.
CLayerProcessor::~CLayerProcessor() {
    for (CHatch* hatch : hatches) delete hatch;
    for (CScanSegment* segment : segments) delete segment;
    activeEdges.RemoveAll();
    newEdges.RemoveAll();
    hatches.RemoveAll();
    segments.RemoveAll();
    tree.Clear();
}

// Makes the processor ready for another layer. The modes `flat`, `insertEach` and `walkTree` keep
// their values.
void CLayerProcessor::Reset() {
    // Edge slots go back to the spare stack before the lists are emptied, otherwise they would
    // stay unused in their blocks.
    for (CActiveEdge* edge : activeEdges) m_spareEdges.push_back(edge);
    for (CActiveEdge* edge : newEdges) m_spareEdges.push_back(edge);
    for (CHatch* hatch : hatches) delete hatch;
    for (CScanSegment* segment : segments) delete segment;
    activeEdges.RemoveAll();
    newEdges.RemoveAll();
    hatches.RemoveAll();
    segments.RemoveAll();
    tree.Clear();
    tree.m_nCount = 0;
    tree.m_Box = CBoundBox2D();
    segmentMark = nullptr;
    m_order.clear();
    m_orderLoaded = false;
    flatEdges.clear();
    m_newFlat.clear();
    m_marksMoved = false;
    m_flatQuick = false;
    m_upSweeps = 0;
    m_passed = 0;
    m_orderState = 0;
    // The line starts far below the model, so the first sweep goes upward. The huge first step
    // does no harm to x values, because new edges get their x from their end points and not from
    // the step.
    sweepY = -1e10;
    prevSweepY = -1e10;
    sweepStep = 1.0;
    chainLimit = 10;
}

void CLayerProcessor::AddLayerLoops(CLayer& layer) {
    // The source scans load a layer into a new tree and read every line: most of the loading
    // is the tree's descent, which points apart do not need.
    if (flat && !insertEach && tree.m_pRoot == nullptr && LoadLayerApart(layer)) return;
    for (CLoop* loop : layer.loops) AddLoop(*loop);
}

// Children come before the loop's own points, the same order in which AddLoop inserts them. The
// pointers gathered point into the loops, which must stay unchanged until the tree is loaded.
void CLayerProcessor::GatherLoadedLoop(CLoop& loop) {
    for (CLoop* child : loop.children) GatherLoadedLoop(*child);
    if (loop.GetPointCount() == 0) return;
    CPointNode* head = loop.points->m_pNodeHead;
    CPointNode* tail = loop.points->m_pNodeTail;
    // As AddLoop: a ring's last point is its first node (and is not inserted).
    const bool ring = head->data.IsEqual(tail->data);
    const int first = static_cast<int>(m_loadPoints.size());
    // A ring stored as A, B, C, A gives three points. A loop of one node has head equal to tail
    // and needs the null stop, or its only point would be left out.
    const CPointNode* const stop = ring && tail != head ? tail : nullptr;
    for (CPointNode* point = head; point != stop; point = point->pNext) m_loadPoints.push_back(&point->data);
    m_loadLoops.push_back(CLoadedLoop{first, static_cast<int>(m_loadPoints.size()) - first, ring});
}

// Hands all points of the layer to the tree at once and links the nodes afterwards. False, as for
// a layer without points, makes AddLayerLoops insert the loops one by one.
bool CLayerProcessor::LoadLayerApart(CLayer& layer) {
    m_loadPoints.clear();
    m_loadLoops.clear();
    for (CLoop* loop : layer.loops) GatherLoadedLoop(*loop);
    const int n = static_cast<int>(m_loadPoints.size());
    if (n == 0) return false;
    if (!tree.LoadApart(m_loadPoints.data(), n, m_loadNodes, m_order, m_loadScratch)) {
        m_order.clear();
        return false;
    }
    // AddLoop's links: a chain through the points, a ring closed through its first node.
    for (const CLoadedLoop& loop : m_loadLoops) {
        // m_loadNodes runs parallel to m_loadPoints, so a loop's first index and count select its
        // nodes as well.
        tagPointNode* const* nodes = m_loadNodes.data() + loop.first;
        for (int k = 1; k < loop.count; ++k) {
            nodes[k - 1]->next = nodes[k];
            nodes[k]->prev = nodes[k - 1];
        }
        // A ring of one point stays unlinked, so that no node becomes its own neighbour.
        if (loop.ring && loop.count > 1) {
            nodes[loop.count - 1]->next = nodes[0];
            nodes[0]->prev = nodes[loop.count - 1];
        }
    }
    // AddLoop's state after the loops, with the key order at hand for the list.
    m_orderState = 0;
    m_flatQuick = false;
    m_orderLoaded = true;
    m_walkedSinceLoad = false;
    // The rebuild and node counts are remembered so that MakeOrder can tell whether the tree has
    // changed since and the loaded order is out of date.
    m_loadRebuilds = tree.m_nRebuilds;
    m_loadCount = tree.m_nCount;
    return true;
}

void CLayerProcessor::AddLoop(CLoop& loop) {
    // New nodes go anywhere in the key order: the list is made again.
    m_orderState = 0;
    m_orderLoaded = false;
    m_flatQuick = false;
    for (CLoop* child : loop.children) AddLoop(*child);
    if (loop.GetPointCount() == 0) return;
    CPointNode* head = loop.points->m_pNodeHead;
    CPointNode* tail = loop.points->m_pNodeTail;
    const bool closedRing = head->data.IsEqual(tail->data);
    tagPointNode* first = tree.Insert(head->data);
    tagPointNode* previous = first;
    for (CPointNode* point = head->pNext; point != nullptr; point = point->pNext) {
        // The closing point of a ring reuses the first node, so the last link joins the chain's
        // end to its start.
        tagPointNode* node = (closedRing && point == tail) ? first : tree.Insert(point->data);
        // Two equal points forming a ring give the same node twice; linking it would make the node
        // its own neighbour.
        if (node != previous) {
            previous->next = node;
            node->prev = previous;
            previous = node;
        }
    }
}

namespace {
constexpr int kEdgeBlockSize = 64;
}  // namespace

// Takes a returned edge first, then the next slot of the newest block. Blocks are never resized,
// so edge pointers stay valid while the lists hold them. A reused edge still has its old contents;
// the caller must set every field.
CActiveEdge* CLayerProcessor::NewEdge() {
    if (!m_spareEdges.empty()) {
        CActiveEdge* edge = m_spareEdges.back();
        m_spareEdges.pop_back();
        return edge;
    }
    // m_edgeBlockUsed counts slots of the last block only: after 64 edges the next request opens a
    // new block and starts again at 0.
    if (m_edgeBlocks.empty() || m_edgeBlockUsed == kEdgeBlockSize) {
        m_edgeBlocks.push_back(std::make_unique<CActiveEdge[]>(kEdgeBlockSize));
        m_edgeBlockUsed = 0;
    }
    return &m_edgeBlocks.back()[m_edgeBlockUsed++];
}

namespace {
// The edge from `from` to `to` crossing the line at height y.
inline CActiveEdge EdgeAt(tagPointNode* from, tagPointNode* to, double y) {
    // The ends must differ in height. The callers see to this: one end lies strictly beyond the
    // line and the other on it or on its far side, so horizontal edges never get here. For (0, 0)
    // to (10, 5) at y = 2, dxdy is 2 and x is 4.
    const double dxdy = (to->x - from->x) / (to->y - from->y);
    return CActiveEdge{from, to, (y - from->y) * dxdy + from->x, dxdy};
}
}  // namespace

// New edges wait in a store of their own until the old ones have moved, because their x already
// belongs to sweepY and must not get the step added. `from` and `to` follow the chain and not the
// height; EdgesChained relies on that.
void CLayerProcessor::AddNewEdge(tagPointNode* from, tagPointNode* to) {
    // The callers have set m_marksMoved with the mark they moved.
    if (flat) {
        m_newFlat.push_back(EdgeAt(from, to, sweepY));
        return;
    }
    CActiveEdge* edge = NewEdge();
    *edge = EdgeAt(from, to, sweepY);
    newEdges.AddTail(edge);
}

// Expects an unpassed node strictly below the line. A neighbour on the line counts as ahead: with
// the line at 2.0 and the node at 1.5, a neighbour at 2.0 gives an edge, while one at 1.8 gives
// none, since the line goes past both ends in the same move.
void CLayerProcessor::PassNodeUp(tagPointNode* node) {
    node->m_nMark = 0;
    m_marksMoved = true;
    if (node->prev != nullptr && node->prev->y >= sweepY) AddNewEdge(node->prev, node);
    if (node->next != nullptr && node->next->y >= sweepY) AddNewEdge(node, node->next);
}

namespace {
// Upward sweeps that walk the tree before the list is made.
constexpr int kWalkedSweeps = 8;
}  // namespace

// Decides whether upward sweeps can step through a sorted list instead of descending the tree.
// m_orderState is 0 while undecided, 1 with the list in use and -1 when the tree is walked.
void CLayerProcessor::MakeOrder() {
    const bool loaded = m_orderLoaded && tree.m_nRebuilds == m_loadRebuilds && tree.m_nCount == m_loadCount;
    m_orderLoaded = false;
    m_passed = 0;
    // Set before the checks, so that every early return below leaves the tree walk in force.
    m_orderState = -1;
    m_orderRebuilds = tree.m_nRebuilds;
    m_orderCount = tree.m_nCount;
    if (!loaded) {
        m_order.clear();
        tree.AppendInKeyOrder(m_order, m_orderStack);
    } else if (!m_walkedSinceLoad) {
        // As the check below finds: the loading's order rises in height and no node has been
        // passed yet.
        m_orderState = 1;
        // m_next is the next node to be passed; m_pastLast stands in when there is none.
        m_next = m_order.empty() ? &m_pastLast : m_order[0];
        return;
    }
    // The walk passes exactly the unpassed nodes below the line, last key first, where the
    // heights never fall along the key order (the snapping keeps them so; a NaN would not)
    // and the passed nodes come first (not so after loops are added mid-sweep).
    bool passing = true;
    // Heights 1, 2, 2, 5 with marks 0, 0, 1, 1 are accepted with m_passed = 2. Marks 0, 1, 0 are
    // refused, because a single index could not separate passed from unpassed nodes.
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        const tagPointNode* node = m_order[k];
        if (!(node->y == node->y)) return;
        if (k > 0 && node->y < m_order[k - 1]->y) return;
        if (node->m_nMark == 0) {
            if (!passing) return;
            ++m_passed;
        } else if (node->m_nMark == 1) {
            passing = false;
        } else {
            return;
        }
    }
    m_orderState = 1;
    m_next = m_passed < static_cast<int>(m_order.size()) ? m_order[m_passed] : &m_pastLast;
}

// Nodes are passed from the highest down, as PassUp does, so new edges arrive in the same order
// and those with equal x end up in the same places. With two nodes of heights 1, 2, 3, 4, 6 passed
// and the line at 5, `end` becomes 4 and the node at 4 goes before the one at 3.
void CLayerProcessor::PassUpInOrder() {
    const int n = static_cast<int>(m_order.size());
    int end = m_passed;
    while (end < n && sweepY > m_order[end]->y) ++end;
    if (flat && end > m_passed) {
        // PassNodeUp and AddNewEdge in one loop: a node gives at most two edges, so the room is
        // made once.
        m_marksMoved = true;
        m_newFlat.reserve(m_newFlat.size() + 2 * static_cast<std::size_t>(end - m_passed));
        const double y = sweepY;
        for (int k = end - 1; k >= m_passed; --k) {
            tagPointNode* node = m_order[k];
            node->m_nMark = 0;
            if (node->prev != nullptr && node->prev->y >= y) m_newFlat.push_back(EdgeAt(node->prev, node, y));
            if (node->next != nullptr && node->next->y >= y) m_newFlat.push_back(EdgeAt(node, node->next, y));
        }
    } else {
        for (int k = end - 1; k >= m_passed; --k) PassNodeUp(m_order[k]);
    }
    m_passed = end;
    m_next = end < n ? m_order[end] : &m_pastLast;
}

// Recurses into the higher subtree and loops down the lower one. A node on or above the line has
// nothing to pass in its higher subtree, which is therefore skipped.
void CLayerProcessor::PassUp(tagPointNode* node) {
    while (node != nullptr) {
        // Read before the node is passed, since PassNodeUp changes the mark that decides whether
        // to go on below.
        const int before = node->m_nMark;
        if (sweepY > node->y) {
            PassUp(node->m_pHigher);
            if (node->m_nMark == 1) PassNodeUp(node);
        }
        // A vertex passed before has had its lower subtree passed as well.
        if (before != 1) return;
        node = node->m_pLower;
    }
}

// The mirror of PassUp for a falling line: nodes now strictly above it become unpassed again,
// lower subtree first. A node exactly on the line keeps its mark in both directions.
void CLayerProcessor::PassDown(tagPointNode* node) {
    while (node != nullptr) {
        const int before = node->m_nMark;
        if (node->y > sweepY) {
            PassDown(node->m_pLower);
            if (node->m_nMark == 0) {
                node->m_nMark = 1;
                m_marksMoved = true;
                if (node->prev != nullptr && sweepY >= node->prev->y) AddNewEdge(node->prev, node);
                if (node->next != nullptr && sweepY >= node->next->y) AddNewEdge(node, node->next);
            }
        }
        // A node that was already unpassed has only unpassed nodes in its higher subtree, so the
        // walk can end here.
        if (before != 0) return;
        node = node->m_pHigher;
    }
}

// Moves the line to y and brings the live edges up to date: marks first, then the old edges are
// dropped or shifted and sorted, and the new ones are put in last.
void CLayerProcessor::SweepTo(double y) {
    prevSweepY = sweepY;
    sweepStep = y - sweepY;
    sweepY = y;
    // Moves shorter than 0.001 are ignored and the line stays put: from 5, a call with 5.0005
    // leaves sweepY at 5, and the next step is measured from 5 again.
    if (std::fabs(sweepStep) < 0.001) {
        sweepY = prevSweepY;
        return;
    }
    if (sweepStep > 0) {
        // A flat processor is asked for every line: it takes the list at once.
        if (m_orderState == 0 && !walkTree && (++m_upSweeps > kWalkedSweeps || flat)) MakeOrder();
        // A tree rebuilt since (Transform) is walked from then on.
        if (m_orderState == 1 &&
            (walkTree || tree.m_nRebuilds != m_orderRebuilds || tree.m_nCount != m_orderCount))
            m_orderState = -1;
        if (m_orderState != 1) {
            // The walk moves marks without touching m_order, so MakeOrder must then check the
            // marks of a loaded order instead of taking all nodes as unpassed.
            m_walkedSinceLoad = true;
            PassUp(tree.Root());
        } else if (m_passed < static_cast<int>(m_order.size()) && sweepY > m_order[m_passed]->y) {
            // Most lines pass no vertex.
            PassUpInOrder();
        }
    } else {
        // Downward moves unpass nodes: the list no longer tells which are passed.
        m_orderState = -1;
        m_walkedSinceLoad = true;
        PassDown(tree.Root());
    }
    if (flat) {
        MoveFlatEdges();
        return;
    }

    CActiveEdgeList::CNode* node = activeEdges.m_pNodeHead;
    while (node != nullptr) {
        // Fetched first because RemoveAt takes the node out of the list.
        CActiveEdgeList::CNode* next = node->pNext;
        CActiveEdge* edge = node->data;
        if (edge->from->m_nMark == edge->to->m_nMark) {
            m_spareEdges.push_back(edge);
            activeEdges.RemoveAt(node);
        } else {
            // x is carried along by slope instead of computed afresh: with dxdy 2 and a step of
            // 0.5 it grows by 1.
            edge->x += edge->dxdy * sweepStep;
        }
        node = next;
    }

    // Stable insertion sort in place; the list stays nearly sorted between neighbouring
    // heights.
    if (activeEdges.m_nCount >= 2) {
        for (CActiveEdgeList::CNode* at = activeEdges.m_pNodeHead->pNext; at != nullptr; at = at->pNext) {
            CActiveEdge* edge = at->data;
            // Only the edge pointers move between list nodes. The strict comparison leaves edges
            // with equal x in their order.
            CActiveEdgeList::CNode* hole = at;
            while (hole->pPrev != nullptr && hole->pPrev->data->x > edge->x) {
                hole->data = hole->pPrev->data;
                hole = hole->pPrev;
            }
            hole->data = edge;
        }
    }

    // Each new edge goes in front of the first edge lying further right, so after any with the
    // same x. This needs the list sorted already.
    for (CActiveEdge* edge : newEdges) {
        CActiveEdgeList::CNode* after = activeEdges.m_pNodeHead;
        while (after != nullptr && !(after->data->x > edge->x)) after = after->pNext;
        if (after != nullptr) {
            activeEdges.InsertBefore(after, edge);
        } else {
            activeEdges.AddTail(edge);
        }
    }
    newEdges.RemoveAll();
}

// The flat counterpart of SweepTo's list handling, with the same order of steps: drop, shift,
// sort, insert.
void CLayerProcessor::MoveFlatEdges() {
    const double step = sweepStep;
    if (m_marksMoved && flatEdges.size() == 2 && m_newFlat.size() == 1) {
        // The usual passing: one of two edges ends and a vertex starts one, which goes after
        // the kept one unless that lies right of it (as the general way below places it).
        CActiveEdge* const e = flatEdges.data();
        const bool keeps0 = e[0].from->m_nMark != e[0].to->m_nMark;
        const bool keeps1 = e[1].from->m_nMark != e[1].to->m_nMark;
        if (keeps0 != keeps1) {
            CActiveEdge kept = keeps0 ? e[0] : e[1];
            kept.x += kept.dxdy * step;
            const CActiveEdge& edge = m_newFlat.front();
            const bool after = !(kept.x > edge.x);
            e[after ? 0 : 1] = kept;
            e[after ? 1 : 0] = edge;
            // `edge` refers into m_newFlat, so its marks must be read before that vector is
            // cleared.
            m_marksMoved = edge.from->m_nMark == edge.to->m_nMark;
            m_newFlat.clear();
            m_flatQuick = m_orderState == 1 && !m_marksMoved;
            return;
        }
    }
    // While no mark has moved no edge can have ended, and the edges are shifted without looking at
    // their nodes.
    if (m_marksMoved) {
        std::size_t kept = 0;
        for (const CActiveEdge& edge : flatEdges) {
            if (edge.from->m_nMark == edge.to->m_nMark) continue;
            // Closes the gaps in place. `kept` never runs ahead of the edge being read, so nothing
            // is overwritten before it is used.
            CActiveEdge& to = flatEdges[kept++];
            to = edge;
            to.x += to.dxdy * step;
        }
        flatEdges.resize(kept);
    } else {
        for (CActiveEdge& edge : flatEdges) edge.x += edge.dxdy * step;
    }
    // Must come before the insertions, whose search stops at the first edge further right.
    SortFlatEdges();
    // The edges just found are checked on the next sweep; until a mark moves that check can
    // only drop one found with both ends on one side already.
    m_marksMoved = false;
    for (const CActiveEdge& edge : m_newFlat) {
        auto after = flatEdges.begin();
        while (after != flatEdges.end() && !(after->x > edge.x)) ++after;
        flatEdges.insert(after, edge);
        if (edge.from->m_nMark == edge.to->m_nMark) m_marksMoved = true;
    }
    m_newFlat.clear();
    // True only while the ordered list is in use and no edge is waiting to be dropped.
    m_flatQuick = m_orderState == 1 && !m_marksMoved;
}

// Sweeps to y, pairs the crossings from left to right into segments and links them to those of the
// line before.
void CLayerProcessor::AddScanSegments(double y) {
    // Taken before segments are added, so that linking walks back from the last older segment and
    // never meets one of the same line.
    segmentMark = segments.m_pNodeTail;
    SweepTo(y);
    CActiveEdgeList::CNode* node = activeEdges.m_pNodeHead;
    // Even-odd pairing: crossings at 0, 4, 6, 9 give 0 to 4 and 6 to 9. A last crossing without a
    // partner is left out.
    while (node != nullptr && node->pNext != nullptr) {
        const CActiveEdge* a = node->data;
        const CActiveEdge* b = node->pNext->data;
        // The pair is used up before the width test, so a gap under 0.2 loses its segment without
        // shifting the pairing of the rest.
        node = node->pNext->pNext;
        if (std::fabs(b->x - a->x) < 0.2) continue;
        auto* segment = new CScanSegment;
        segment->left = CPoint2D(a->x, y);
        segment->right = CPoint2D(b->x, y);
        segment->leftFrom = a->from;
        segment->leftTo = a->to;
        segment->rightFrom = b->from;
        segment->rightTo = b->to;
        segments.AddTail(segment);
        // Exact comparison works because a segment's y and sweepY were set from the same value.
        // The walk ends at the first segment of an earlier line.
        for (CScanSegmentList::CNode* old = segmentMark; old != nullptr && old->data->left.y == prevSweepY;
             old = old->pPrev) {
            LinkSegments(segment, old->data);
        }
    }
}

// Left and right sides are linked separately. Where an area splits in two, the older segment gets
// different segments as aboveLeft and aboveRight, which is what ends a region in HatchRegions.
void CLayerProcessor::LinkSegments(CScanSegment* newer, CScanSegment* older) {
    if (EdgesChained(newer->leftFrom, newer->leftTo, older->leftFrom, older->leftTo)) {
        older->aboveLeft = newer;
        newer->belowLeft = older;
    }
    if (EdgesChained(newer->rightFrom, newer->rightTo, older->rightFrom, older->rightTo)) {
        older->aboveRight = newer;
        newer->belowRight = older;
    }
}

// True when the contour leads from the newer edge a to the older edge b without turning back
// between the two lines. Falling heights 10, 6, 2 with lines at 5 and then 7: a is 10 to 6, b is 6
// to 2; one move brings a1 to the 6, which is b1, and the result is true.
bool CLayerProcessor::EdgesChained(tagPointNode* a1, tagPointNode* a2, tagPointNode* b1, tagPointNode* b2) {
    const double dA = a1->y - a2->y;
    const double dB = b1->y - b2->y;
    const double s = sweepStep;
    // Chains running in opposite directions are opposite sides of an area, or separate contours,
    // and cannot match.
    if (dA * dB < 0) return false;
    int moves = 0;
    // Here the chain runs from the new line back towards the old one, so the walk follows `next`;
    // otherwise it follows `prev` from a2.
    if (dA * s > 0) {
        if ((a1->y - prevSweepY) * s <= 0) return false;
        for (;;) {
            if (a1 == b1 && b1->next == b2) return true;
            a1 = a1->next;
            if (a1 == nullptr || a1->next == nullptr) return false;
            if ((a1->y - sweepY) * s > 0) return false;
            if ((a1->y - a1->next->y) * dA < 0) return false;
            // With a limit of 10 the eleventh move gives up. The segments then stay unlinked on
            // that side, which ends the region there.
            if (++moves > chainLimit) return false;
            if ((a1->y - prevSweepY) * s <= 0) return false;
        }
    }
    if ((a2->y - prevSweepY) * s <= 0) return false;
    for (;;) {
        if (a2 == b2 && b2->prev == b1) return true;
        a2 = a2->prev;
        if (a2 == nullptr || a2->prev == nullptr) return false;
        if ((a2->y - a2->prev->y) * dA > 0) return false;
        if ((a2->y - sweepY) * s > 0) return false;
        if (++moves > chainLimit) return false;
        if ((a2->y - prevSweepY) * s <= 0) return false;
    }
}

// Makes one hatch per scan line, with every other line reversed, and empties `segments`. It relies
// on the segments lying in the list line by line.
void CLayerProcessor::HatchAlternating() {
    bool flip = true;
    while (segments.m_nCount > 0) {
        std::vector<CScanSegment*> group;
        group.push_back(segments.RemoveHead());
        while (segments.m_nCount > 0 &&
               std::fabs(segments.GetHead()->left.y - group.front()->left.y) < 0.01) {
            group.push_back(segments.RemoveHead());
        }
        if (flip) {
            // Both the ends and the order are reversed: 0 to 4 and 6 to 9 become 9 to 6 and 4 to
            // 0. The first line is the one that starts reversed.
            for (CScanSegment* segment : group) std::swap(segment->left, segment->right);
            std::reverse(group.begin(), group.end());
        }
        flip = !flip;
        auto* hatch = new CHatch;
        for (CScanSegment* segment : group) {
            hatch->AddTail(CEdge2D(segment->left, segment->right));
            delete segment;
        }
        hatches.AddTail(hatch);
    }
    segmentMark = nullptr;
}

// Groups the segments into regions that can be filled in one zigzag, then joins regions along the
// contours into hatches. The segments must be in sweep order, so that the regions below exist when
// a new one looks for them.
void CLayerProcessor::HatchRegions() {
    std::vector<CScanRegion*> regions;
    while (segments.m_nCount > 0) {
        CScanSegment* segment = segments.RemoveHead();
        // Already taken by an earlier region, which still holds it and deletes it later.
        if (segment->region != nullptr) continue;
        auto* region = new CScanRegion;
        regions.push_back(region);
        region->segments.push_back(segment);
        segment->region = region;
        region->belowLeft = RegionOf(segment->belowLeft);
        if (region->belowLeft != nullptr) region->belowLeft->aboveLeft = region;
        region->belowRight = RegionOf(segment->belowRight);
        if (region->belowRight != nullptr) region->belowRight->aboveRight = region;
        // The region grows while both contours lead to the same next segment. A split or a merge,
        // or a chain that ends, stops it.
        while (segment->aboveLeft != nullptr && segment->aboveLeft == segment->aboveRight) {
            segment = segment->aboveLeft;
            region->segments.push_back(segment);
            segment->region = region;
        }
    }
    // The list is empty now, and the old mark would point to a removed node.
    segmentMark = nullptr;

    // The contour the path stands at, 0 left and 1 right. It lives across hatches: a start region
    // with no neighbour above takes over the side left by the previous one.
    int side = 0;
    for (CScanRegion* start : regions) {
        if (start->visited) continue;
        auto* hatch = new CHatch;
        hatches.AddTail(hatch);
        const int count = static_cast<int>(start->segments.size());
        if (start->aboveLeft != nullptr) {
            // Each line normally changes the side, so the start is chosen to finish next to the
            // region above. Three segments with aboveLeft start at 1 and go 0, 1, 0, ending left;
            // with aboveRight they start at 0 and end right.
            side = count % 2;
        } else if (start->aboveRight != nullptr) {
            side = (count + 1) % 2;
        }
        double current = side == 0 ? start->segments.front()->left.x : start->segments.front()->right.x;
        CScanRegion* region = start;
        while (region != nullptr && !region->visited && !region->segments.empty()) {
            region->visited = true;
            for (CScanSegment* segment : region->segments) {
                const double x1 = segment->left.x;
                const double x2 = segment->right.x;
                const double h1 = std::fabs(current - x1);
                const double h2 = std::fabs(current - x2);
                const bool outside = current < x1 || current > x2;
                bool rightToLeft;
                if (side == 0) {
                    // Starts at the left unless the right end is clearly closer. From 10, the
                    // segment 0 to 3 is run right to left, as 10 lies outside and 7 < 10. Inside 0
                    // to 10, a path at 8 also starts right (2 * 2 < 8), but one at 6 starts left
                    // (2 * 4 > 6). A line run against the habit leaves the side as it is.
                    rightToLeft = (outside && h2 < h1) || 2 * h2 < h1;
                    if (!rightToLeft) side = 1;
                } else {
                    rightToLeft = !((outside && h1 < h2) || 2 * h1 < h2);
                    if (rightToLeft) side = 0;
                }
                const CEdge2D edge = rightToLeft ? CEdge2D(segment->right, segment->left)
                                                 : CEdge2D(segment->left, segment->right);
                hatch->AddTail(edge);
                current = edge.m_ptEnd.x;
                delete segment;
            }
            region->segments.clear();
            // Goes on along the contour where the path ended. If no region is there, or it has
            // been filled, the hatch ends and the next unvisited region starts another.
            region = side == 0 ? region->aboveLeft : region->aboveRight;
        }
    }
    for (CScanRegion* region : regions) delete region;
}
