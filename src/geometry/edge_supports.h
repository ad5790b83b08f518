#pragma once
// The crease half of the support pass: joining the crease segments that
// CSTLModel::FindFeatureEdges finds into chains. The finder, the wall builder
// (CFeatureEdge::BuildSupportWall) and CSTLModel::BuildEdgeSupports live in
// edge_supports.cpp.
//
// Joining rule: chains are taken in array order; a chain absorbs, one after another, the
// earliest later single segment that shares a vertex with one of its current ends (start
// matching the head is put in front of it, start matching the tail goes after it, end
// matching likewise, every match that holds applied); absorbed segments leave the array.

#include "geometry/stl_model.h"

enum class EdgeChainJoin {
    kIndexed,  // an end-vertex index: linear in the number of segments
    kPlain,    // rescans the later chains after every join (quadratic; kept for tests)
};

// `edges` holds chains, those after any chain still being joined are single segments
// (as the finder leaves them). Absorbed chains are deleted.
void JoinFeatureEdgeChains(CFeatureEdgeArray& edges, EdgeChainJoin how = EdgeChainJoin::kIndexed);
