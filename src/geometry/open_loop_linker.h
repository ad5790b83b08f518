#pragma once
// Open-loop linker: the section cutter (geometry/stl_slicer.h) leaves a section piece open
// where the mesh has a hole, an over-shared edge or a facet facing the wrong way. These
// two operations close such pieces by joining loop ends that lie close together, greedily,
// shortest gap first; they only touch the layer's top-level loop list and its CLoop
// objects.
//
// Conventions:
// - Gaps are squared Euclidean distances in the layer plane; no square root is taken.
// - The layer's open loops are numbered in layer order. Among equal gaps the join with the
//   lower loop number wins, then the lower partner number, then the lower end kind: 0 last
//   to first, 1 last to last, 2 first to first, 3 first to last. The lower-numbered loop
//   survives a join; nothing is dropped at a joint.
// - The plain form keeps the full table of 4 n^2 gaps and scans it per join (n^3); the
//   indexed form finds the same joins through a grid of loop ends and a queue of each
//   end's best partner, so it costs about n log n for scattered pieces. Both give the same
//   layer bit for bit; the tests compare them.

class CLayer;

enum class LinkSearch {
    kIndexed,
    kTable,
};

// Closes every open loop of the layer (no distance limit, pieces may be reversed); then
// every loop gets tolerance 0.005 and RemoveRedundantPoints. Pieces whose ends are all
// 1e10 or more from any other end (no gap below 1e20) are closed on their own.
void CloseOpenLoops(CLayer& layer, LinkSearch search = LinkSearch::kIndexed);

// Joins open loops end to start across squared gaps below maxSquaredGap. The layer then
// holds its closed loops, the loops closed here in the order they closed, then the loops
// still open, in their original order.
void LinkOpenLoops(CLayer& layer, double maxSquaredGap, LinkSearch search = LinkSearch::kIndexed);
