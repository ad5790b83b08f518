#pragma once
// Travel ordering of a sliced layer: the task export walks the outer contours nearest
// first and, for each, emits the contour, its holes and the hatch lines inside it as open
// paths into a destination layer, entering each hatch from its contour so that contour and
// hatch print as one stroke with a short seam gap.
//
// Conventions:
// - The cursor is the nozzle position; every emitted path moves it to the path's last point.
// - kTravelPlacedFlag (0x1000) in `flags` marks loops and hatches already placed; callers
//   clear it (CLayer::ResetLoopMarks) before a run.
// - Emitted paths are new loops owned by the destination layer; the source layer's loops are
//   edited in place (inserted entry point, new start, trims, `Closed` cleared).
// - Directions are radians; distances mm.

#include "geometry/geometry_types.h"
#include "geometry/hatch.h"
#include "geometry/layer.h"
#include "geometry/loop.h"

// The unmarked loop of the list owning the point nearest to p (the first loop reaching the
// minimum wins ties), or null.
CLoop* NearestLoopInList(const CLoopList& list, const CPoint2D& p);
// The unmarked, non-empty hatch whose end (any edge start for a ring) is nearest to p,
// re-seated or reversed so that it starts there; null when none qualifies. The caller marks
// it.
CHatch* FindNearestHatch(CHatchList& list, const CPoint2D& p);
// What becomes of the source layer's hatches that a contour takes: kKeep works on copies and
// leaves their edges as they were; kUse works on the hatches themselves (edges taken off,
// re-seated, reversed), for a source layer that is thrown away after the ordering. Either
// way the paths are the same and each taken hatch ends with `flags` exactly 0x1000.
enum class SourceHatches { kKeep, kUse };
// Appends to dest's `loops` the travel paths for the root contour, its holes and the hatches
// of kind below 1000 inside it. connectWidth bounds how far a hatch end may lie from the
// contour to be joined; gapWidth is the seam gap.
void OptimizeLoopAndChildLoopHatch(CLayer& source, CLoop* pRootLoop, CPoint2D& cursor, CLayer& dest,
                                   double connectWidth, double gapWidth,
                                   SourceHatches hatches = SourceHatches::kKeep);
// A copy of the loop (flags 1 for direction 1, else 2), re-seated near the cursor when
// closed and with its tail trimmed by `trim`, appended to dest; the cursor moves to its end.
void AppendLoopCopy(const CLoop& loop, CLayer& dest, CPoint2D& cursor, double trim);
// The angle between two undirected lines of directions a and b, in [0, pi/2].
double AcuteAngleBetween(double a, double b);

// The segment of a loop (its first point A of A-B) that a hatch entry h joins: of the
// segments whose PointSegmentDistance2 from h is below `limit2`, the last one below the
// nearest before it plus 0.0001, taken in the loop's order; null when none is that near,
// `nearest2` its squared distance. Segments whose box lies plainly beyond the limit are
// left without the distance, which cannot be below the limit for them.
class CJoinSegmentSearch {
public:
    CJoinSegmentSearch(const CLoop& loop, double limit2);
    const CPointNode* Nearest(const CPoint2D& h, double& nearest2) const;

private:
    const CLoop& m_loop;
    double m_limit2;
    double m_reach;
    bool m_boxes;  // the loop is small enough for the box test's margin
};
