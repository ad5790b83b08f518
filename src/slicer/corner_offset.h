#pragma once
// Corner rules of the contour offsetter (slicer/hatch_offseter.h): where the band of width
// d along a loop's edges gets its offset points at a vertex, and how the distance is bent
// by the local curvature of the loop.
//
// Conventions:
// - The band lies on the left of the direction in which the loop's point list is walked
//   (y axis up). For a counter-clockwise outer loop that is the inside.
// - The working list W is a loop's point list without consecutive duplicates; for a closed
//   W (last point repeats the first) the first and the last vertex get the same corner.
// - Offset points carry 0 in both attribute words.

#include "geometry/plane_geometry.h"

// Corner kinds.
inline constexpr int kCornerMitreInside = 1;   // turns towards the band, one mitre point
inline constexpr int kCornerSquareInside = 2;  // turns towards the band too sharply: two ends
inline constexpr int kCornerMitreOutside = 3;  // turns away (or straight), one mitre point
inline constexpr int kCornerArcOutside = 4;    // turns away sharply: two points of an arc

struct CCornerOffset {
    int kind = 0;
    CPoint2D A;
    CPoint2D B;
};

// The distance d at vertex V of W bent by the loop's curvature within 1 mm along the path;
// d itself when curveFactor < 0.01.
double AdjustDistance(const CPoint2DList& W, const CPoint2DList::CNode* V, double d, double curveFactor);
// The same, always by the walks' ends as the angles give them: the way AdjustDistance, which
// settles most vertices without a bend from nearby ends, is checked against.
double AdjustDistancePlainly(const CPoint2DList& W, const CPoint2DList::CNode* V, double d, double curveFactor);
// Kind and offset points of vertex V of W.
CCornerOffset CornerOffset(const CPoint2DList& W, const CPoint2DList::CNode* V, double d, double cosLimit,
                           double curveFactor);
// The same rules with the plain distance; at open outer mitres of vertices on tight curves
// (circumradius below radiusLimit) the distance is boosted by RadiusBoost.
CCornerOffset CornerOffsetByRadius(const CPoint2DList& W, const CPoint2DList::CNode* V, double d,
                                   double cosLimit, double radiusLimit, double curveFactor);
// Whether an inside turn takes one mitre point: t > 2 atan2(d, minLength / 2), for t = pi - phi
// (phi the turn, 0 to pi). sinHalf and cosHalf are sin(t / 2) and cos(t / 2) to a few ulps;
// they settle all but the nearest cases without the arc tangent.
bool InsideMitreFits(double t, double sinHalf, double cosHalf, double d, double minLength);
// x (1 + (radiusLimit - R) f / radiusLimit) when R < radiusLimit, else x.
double RadiusBoost(double R, double x, double radiusLimit, double curveFactor);
