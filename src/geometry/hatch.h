#pragma once
// CHatch: an ordered set of independent straight segments of a sliced layer (the hatch
// lines that fill a region, support lines). The hatcher produces them, the layer keeps and
// orders them, the travel ordering joins them into strokes (CLoop::FromHatch).
//
// Conventions:
// - Edges are stored in travel order; each runs from m_ptStart to m_ptEnd.
// - `type` is the hatch kind: below 1000 the model's own hatching, 1000 and above support
//   material; kind % 100 == 1 marks segments joined end to end into a ring, kind % 100 == 2
//   marks hatches the travel ordering never enters from a loop.

#include "geometry/geometry_types.h"
#include "geometry/vh_list.h"

using CEdge2DList = VH_CList<CEdge2D, CEdge2D&>;

class CHatch : public CEdge2DList {
public:
    CHatch() : CEdge2DList(10) {}
    // Edges from a pool shared with other lists (which must outlive the hatch).
    explicit CHatch(CEdge2DList::CNodePool* pool) : CEdge2DList(pool) {}
    virtual ~CHatch() = default;
    CHatch(const CHatch&) = delete;
    CHatch& operator=(const CHatch&) = delete;

    // Copies `type` and `flags` and appends copies of the other's edges after the own ones.
    void CopyFrom(const CHatch& other);
    // Reverses the edge order and every edge, so the set is travelled backwards.
    void Reverse();
    // Splits every edge longer than maxLen into equal pieces no longer than maxLen.
    void SplitLongEdges(double maxLen);

    int type = 1;
    // kTravelPlacedFlag (0x1000) once placed by the travel ordering.
    int flags = 0;
};

using CHatchList = VH_CList<CHatch*, CHatch*>;
