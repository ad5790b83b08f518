#pragma once
// Section chains of the mesh section cutter (geometry/stl_slicer.h): a run of facets crossed
// by the cutting plane, in section order, each with its exit point at the plane.
//
// Conventions:
// - A facet's work count (CFacet::m_nMark) is the number of its corners below the plane.
//   Corners are V0 = A (a lowest corner), B = V1, C = V2 in the facet's own winding; side
//   bit 2 means C.z >= B.z, side bit 1 that B is the higher one.
// - A crossing facet (count 1 or 2) has an upward edge (below -> above in winding order):
//   B->C for side bit 2 with count 2, else A->B; and a downward edge: B->C for side bit 1
//   with count 2, else C->A. Its section segment runs from the downward edge (entry) to
//   the upward edge (exit), so outer contours run counter-clockwise seen from above and
//   holes clockwise when the facets wind counter-clockwise seen from outside.
// - A node's successor is the facet across its facet's upward edge. Neighbours are found
//   through the shared vertex records alone (pointer comparison, no tolerance).
// - A chain is closed when its tail's upward edge is its head's downward edge; it is still
//   stored as a linear list.

#include <cstddef>

#include "geometry/facet.h"
#include "geometry/record_bits.h"
#include "geometry/slot_pool.h"
#include "geometry/vh_list.h"

// Cutter bits of the facet flag word.
inline constexpr int kFacetSweepChanged = 0x4;  // work count changed in the current move
inline constexpr int kFacetSweepNew = 0x8;      // began to cross in the current move

struct tagSectionXY {
    double x = 0.0;
    double y = 0.0;
};

// A facet edge crossing the plane: lower and upper end.
struct tagSectionEdge {
    tagVertexNode* lower = nullptr;
    tagVertexNode* upper = nullptr;
    bool operator==(const tagSectionEdge& other) const {
        return lower == other.lower && upper == other.upper;
    }
};

// The corner at which the facet's upward edge starts (it ends at the next one): 1 for B->C,
// 0 for A->B.
inline int UpwardStart(const CFacet* f) {
    return (f->m_nFlags & 2) != 0 && f->m_nMark == 2 ? 1 : 0;
}
// The corner at which the downward edge starts (upper end): 2 for C->A, 1 for B->C.
inline int DownwardStart(const CFacet* f) {
    return (f->m_nFlags & 1) != 0 && f->m_nMark == 2 ? 1 : 2;
}
inline tagSectionEdge UpwardEdge(const CFacet* f) {
    const int k = UpwardStart(f);
    return {KnownRecord(f->m_pVertex[k]), KnownRecord(f->m_pVertex[k + 1])};
}
inline tagSectionEdge DownwardEdge(const CFacet* f) {
    // In winding order the edge runs upper -> lower: B->C or C->A.
    const int k = DownwardStart(f);
    return {KnownRecord(f->m_pVertex[k == 2 ? 0 : 2]), KnownRecord(f->m_pVertex[k])};
}
// The point of the edge at height h.
tagSectionXY EdgePointAt(const tagSectionEdge& edge, double h);

struct tagSectionNode {
    // Every move of a cutter makes and drops thousands of them: slots of the pool
    // (geometry/slot_pool.h) cost a fraction of the general allocator's.
    static void* operator new(std::size_t size) { return TakeSlot(size); }
    static void operator delete(void* slot, std::size_t size) noexcept { GiveSlot(slot, size); }

    // Takes the facet's exit point and slope at height h and clears its bits 4 and 8.
    // Inline, as the walks across new facets call it for each.
    void Set(CFacet* f, double h) {
        facet = f;
        f->m_nFlags &= ~(kFacetSweepChanged | kFacetSweepNew);
        const tagSectionEdge e = UpwardEdge(f);
        const double dz = e.upper->z - e.lower->z;
        const double t = (h - e.lower->z) / dz;
        point = {e.lower->x + t * (e.upper->x - e.lower->x), e.lower->y + t * (e.upper->y - e.lower->y)};
        slope = {(e.upper->x - e.lower->x) / dz, (e.upper->y - e.lower->y) / dz};
        next = nullptr;
        prev = nullptr;
    }

    CFacet* facet = nullptr;
    tagSectionXY point;  // exit point at the current height
    tagSectionXY slope;  // change of `point` per unit of height
    tagSectionNode* next = nullptr;
    tagSectionNode* prev = nullptr;
};

class CLoop;

class CSectionChain {
public:
    CSectionChain() = default;
    ~CSectionChain() { Clear(); }
    CSectionChain(const CSectionChain&) = delete;
    CSectionChain& operator=(const CSectionChain&) = delete;

    // The neighbour across the facet's upward (NextFacet) or downward (PrevFacet) edge:
    // 1 when it is new this move and faces the same side (the walk may continue), 2 when it
    // is not new but its work count changed, else 0. `neighbour` gets the facet found, or
    // null when none shares the edge.
    // Inline: the walks ask it for every facet that begins to cross.
    static int NextFacet(const CFacet* facet, CFacet*& neighbour) {
        const int k = UpwardStart(facet);
        const CRecordRef<tagVertexNode> lower = facet->m_pVertex[k];
        const CRecordRef<tagVertexNode> upper = facet->m_pVertex[k + 1];
        neighbour = FacetAcross(facet, KnownRecord(lower), RecordBits(upper));
        // A consistent neighbour runs the edge upper -> lower.
        return Classify(neighbour, RecordBits(upper), RecordBits(lower));
    }
    static int PrevFacet(const CFacet* facet, CFacet*& neighbour) {
        const int k = DownwardStart(facet);
        const CRecordRef<tagVertexNode> upper = facet->m_pVertex[k];
        const CRecordRef<tagVertexNode> lower = facet->m_pVertex[k == 2 ? 0 : 2];
        neighbour = FacetAcross(facet, KnownRecord(lower), RecordBits(upper));
        return Classify(neighbour, RecordBits(lower), RecordBits(upper));
    }
    // a's tail leads into b's head.
    static bool LeadsInto(const CSectionChain& a, const CSectionChain& b);
    bool IsClosed() const { return LeadsInto(*this, *this); }

    // Deletes head nodes whose facet no longer crosses; true when nodes remain.
    bool TrimHead();
    // The same, the nodes put onto `spare` (linked by next) for the caller to use again or
    // delete: the cutter's walks take them for the facets that begin to cross.
    bool TrimHead(tagSectionNode*& spare) {
        while (head != nullptr && (head->facet->m_nMark == 0 || head->facet->m_nMark == 3)) {
            tagSectionNode* dead = head;
            head = head->next;
            if (head != nullptr) {
                head->prev = nullptr;
            } else {
                tail = nullptr;
            }
            dead->next = spare;
            spare = dead;
            --length;
        }
        return head != nullptr;
    }
    // Unlinks and deletes a node other than the head; returns its successor.
    tagSectionNode* RemoveNode(tagSectionNode* node);
    // The same, the node put onto `spare` as by TrimHead.
    tagSectionNode* RemoveNode(tagSectionNode* node, tagSectionNode*& spare) {
        tagSectionNode* after = node->next;
        node->prev->next = after;
        if (after != nullptr) {
            after->prev = node->prev;
        } else {
            tail = node->prev;
        }
        node->next = spare;
        spare = node;
        --length;
        return after;
    }
    // This chain ends before m; the returned new chain runs from m to the old tail.
    CSectionChain* SplitAt(tagSectionNode* m);
    // Moves the other's nodes after the tail / before the head; the other is left empty.
    void Append(CSectionChain& other);
    void Prepend(CSectionChain& other);
    void InsertAfter(tagSectionNode* at, tagSectionNode* node) {
        if (at == nullptr) {
            AddHead(node);
            return;
        }
        node->prev = at;
        node->next = at->next;
        if (at->next != nullptr) {
            at->next->prev = node;
        } else {
            tail = node;
        }
        at->next = node;
        ++length;
    }
    void AddTail(tagSectionNode* node) { InsertAfter(tail, node); }
    void AddHead(tagSectionNode* node) {
        node->prev = nullptr;
        node->next = head;
        if (head != nullptr) {
            head->prev = node;
        } else {
            tail = node;
        }
        head = node;
        ++length;
    }
    // A new loop (level 0) through the chain's points at height h; the caller owns it.
    // Without `measured` its box and direction are left to MeasureCutLoop.
    CLoop* MakeLoop(double h, bool measured = true) const;
    // First segment of the chain met by the line y = Y (x written out), or null; mode 1
    // skips a chain whose ends lie on one side of the line.
    CFacet* CrossLine(double Y, int mode, double h, double& x) const;
    void Clear();
    // Deletes the nodes linked by next from `spare` on (TrimHead's and RemoveNode's).
    static void FreeNodes(tagSectionNode* spare);

    tagSectionNode* head = nullptr;
    tagSectionNode* tail = nullptr;
    // Nodes from head to tail, kept by every edit above: a loop is made without a walk to
    // count them first (a section's nodes lie far apart, each hop a wait).
    int length = 0;

private:
    using RefWord = RecordWord<tagVertexNode>;
    // The first facet of the lower end's list, other than `self`, whose second or third
    // corner is the upper end.
    static CFacet* FacetAcross(const CFacet* self, const tagVertexNode* lower, RefWord upper) {
        const CRecordRef<CFacet>* const facets = lower->m_ppFacets;
        const int n = lower->m_nFacets;
        for (int i = 0; i < n; ++i) {
            CFacet* g = KnownRecord(facets[i]);
            if (g == self) continue;
            if (RecordBits(g->m_pVertex[1]) == upper || RecordBits(g->m_pVertex[2]) == upper) return g;
        }
        return nullptr;
    }
    // True when the facet's winding passes from `from` straight to `to` (from the first
    // corner that is `from`).
    static bool RunsFromTo(const CFacet* f, RefWord from, RefWord to) {
        const RefWord a = RecordBits(f->m_pVertex[0]);
        const RefWord b = RecordBits(f->m_pVertex[1]);
        const RefWord c = RecordBits(f->m_pVertex[2]);
        if (a == from) return b == to;
        if (b == from) return c == to;
        if (c == from) return a == to;
        return false;
    }
    // The result of a neighbour search, the consistent neighbour running from -> to.
    static int Classify(const CFacet* g, RefWord from, RefWord to) {
        if (g == nullptr) return 0;
        if ((g->m_nFlags & kFacetSweepNew) == 0) return (g->m_nFlags & kFacetSweepChanged) != 0 ? 2 : 0;
        return RunsFromTo(g, from, to) ? 1 : 0;
    }
};

// The box and direction MakeLoop gives a loop it made unmeasured, from its points alone.
void MeasureCutLoop(CLoop& loop);

using CSectionChainList = VH_CList<CSectionChain*, CSectionChain*>;
using CFacetPtrList = VH_CList<CFacet*, CFacet*>;
