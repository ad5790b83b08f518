#pragma once
// Vector offset of a layer's loops: every vertex moves along its angle bisector, with no
// scan raster. The contour offsetter (slicer/hatch_offseter.h) takes this way for coarse
// grids (scan spacing 1 mm or more).
//
// Conventions: for a counter-clockwise outer loop and clockwise holes, shrink 1 moves the
// contour into the material. A mitre is at most five times the distance long. Offset
// points carry 0 in both attribute words.

#include "geometry/plane_geometry.h"

class CLayer;

// A new layer (the caller's) with flat copies of src's loops offset by d at height z,
// without hatches; loops of fewer than three points pass unchanged, loops that fall below
// three points in the point reduction are dropped.
CLayer* OffsetLayerLoops(const CLayer& src, int shrink, double d, double z);
// A new list with every vertex of the closed list offset, the first point repeated last;
// null below three points.
CPoint2DList* OffsetPointList(const CPoint2DList& list, int shrink, double d);
CPoint2D BisectorOffsetPoint(const CPoint2D& P, const CPoint2D& V, const CPoint2D& N, int shrink, double d);
