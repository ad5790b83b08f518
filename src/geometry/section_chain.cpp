/*
 * Keeps the section of a mesh at one height as doubly linked chains of nodes, each holding a facet
 * and the point where the section leaves it. Chains are cut and joined by relinking nodes, so
 * head, tail and length must change together. A finished chain becomes a loop of points, or is
 * searched for its crossing with a line of constant y.
 */
#include "geometry/section_chain.h"

#include <cmath>

#include "geometry/loop.h"

// Linear interpolation by height, so the edge's ends must differ in z. With ends at z 1 and 3 and
// h 1.5, t is 0.25.
tagSectionXY EdgePointAt(const tagSectionEdge& e, double h) {
    const tagVertexNode* P = e.lower;
    const tagVertexNode* Q = e.upper;
    const double t = (h - P->z) / (Q->z - P->z);
    return {P->x + t * (Q->x - P->x), P->y + t * (Q->y - P->y)};
}

bool CSectionChain::LeadsInto(const CSectionChain& a, const CSectionChain& b) {
    if (a.tail == nullptr || b.head == nullptr) return false;
    return UpwardEdge(a.tail->facet) == DownwardEdge(b.head->facet);
}

bool CSectionChain::TrimHead() {
    tagSectionNode* spare = nullptr;
    const bool left = TrimHead(spare);
    FreeNodes(spare);
    return left;
}

// Deletes just the one node unlinked here; the returned successor lets a walk go on.
tagSectionNode* CSectionChain::RemoveNode(tagSectionNode* node) {
    tagSectionNode* spare = nullptr;
    tagSectionNode* after = RemoveNode(node, spare);
    delete spare;
    return after;
}

void CSectionChain::FreeNodes(tagSectionNode* spare) {
    while (spare != nullptr) {
        tagSectionNode* next = spare->next;
        delete spare;
        spare = next;
    }
}

// m must be a node of this chain. The caller owns the returned chain, which takes m and all after
// it: split at the third of five nodes, 3 go and 2 stay. Splitting at the head leaves this chain
// empty.
CSectionChain* CSectionChain::SplitAt(tagSectionNode* m) {
    auto* rest = new CSectionChain;
    rest->head = m;
    rest->tail = tail;
    for (const tagSectionNode* n = m; n != nullptr; n = n->next) ++rest->length;
    length -= rest->length;
    if (m->prev != nullptr) {
        tail = m->prev;
        tail->next = nullptr;
    } else {
        head = tail = nullptr;
    }
    m->prev = nullptr;
    return rest;
}

// Moves the nodes rather than copying them; other ends empty but is not deleted.
void CSectionChain::Append(CSectionChain& other) {
    if (other.head == nullptr) return;
    if (tail == nullptr) {
        head = other.head;
    } else {
        tail->next = other.head;
        other.head->prev = tail;
    }
    tail = other.tail;
    length += other.length;
    other.head = other.tail = nullptr;
    other.length = 0;
}

void CSectionChain::Prepend(CSectionChain& other) {
    if (other.head == nullptr) return;
    if (head == nullptr) {
        tail = other.tail;
    } else {
        head->prev = other.tail;
        other.tail->next = head;
    }
    head = other.head;
    length += other.length;
    other.head = other.tail = nullptr;
    other.length = 0;
}

CLoop* CSectionChain::MakeLoop(double h, bool measured) const {
    auto* loop = new CLoop(0);
    CPoint2DList& points = loop->EnsurePoints();
    const bool closed = IsClosed();
    if (head != nullptr) {
        // One node block for the whole loop: sections have hundreds of points.
        points.m_nBlockSize = length + 1;
        // The box grows as the points go in (as CalcBoundBox would, in the same order): the
        // list is too long to walk twice cheaply.
        loop->box.Reset();
        // A node holds only its exit point, so the entry of the first facet is added here. In a
        // closed chain that is the last node's point, making the loop's first and last points
        // equal.
        const tagSectionXY first = closed ? tail->point : EdgePointAt(DownwardEdge(head->facet), h);
        points.AddTail(CPoint2D(first.x, first.y));
        if (measured) GrowBoundBox(loop->box, first.x, first.y);
        for (const tagSectionNode* n = head; n != nullptr; n = n->next) {
            points.AddTail(CPoint2D(n->point.x, n->point.y));
            if (measured) GrowBoundBox(loop->box, n->point.x, n->point.y);
        }
    } else {
        loop->CalcBoundBox();
    }
    loop->Closed = closed ? 1 : 0;
    // Direction is 1 for counterclockwise, 0 for clockwise, 2 for open. Unmeasured loops need
    // MeasureCutLoop for this and their box.
    if (measured) loop->direction = closed ? (IsLoopCounterClockwise(points) ? 1 : 0) : 2;
    return loop;
}

void MeasureCutLoop(CLoop& loop) {
    loop.CalcBoundBox();
    loop.direction = loop.Closed != 0 ? (IsLoopCounterClockwise(loop.EnsurePoints()) ? 1 : 0) : 2;
}

CFacet* CSectionChain::CrossLine(double Y, int mode, double h, double& x) const {
    if (head == nullptr) return nullptr;
    const tagSectionXY entry = EdgePointAt(DownwardEdge(head->facet), h);
    // Mode 1 rejects by the chain's two ends alone: ends at y 2 and 3 with Y 5 give 6, even if the
    // middle rises past 5.
    if (mode == 1 && (Y - entry.y) * (Y - tail->point.y) > 0) return nullptr;
    tagSectionXY before = entry;
    for (const tagSectionNode* n = head; n != nullptr; n = n->next) {
        const tagSectionXY at = n->point;
        if ((Y - at.y) * (Y - before.y) <= 0) {
            const double dy = at.y - before.y;
            // A nearly level segment takes its starting x, avoiding division by almost zero. From
            // (0, 0) to (10, 4), Y 1 gives 2.5.
            x = std::fabs(dy) < 1e-6 ? before.x : before.x + (at.x - before.x) * (Y - before.y) / dy;
            return n->facet;
        }
        before = at;
    }
    return nullptr;
}

void CSectionChain::Clear() {
    tagSectionNode* n = head;
    while (n != nullptr) {
        tagSectionNode* next = n->next;
        delete n;
        n = next;
    }
    head = tail = nullptr;
    length = 0;
}
