#pragma once
// CLoop: one polyline of a sliced layer, the contours the section cutter produces and the
// offsetter shrinks, and the open strokes the travel ordering joins hatch lines into. The
// layer (geometry/layer.h) nests and orders loops; the task export turns them into paths.
//
// Conventions:
// - Coordinates are doubles in the layer plane, in the model's unit (mm); y axis up.
// - A closed loop stores its first point again as its last one (at least four points: three
//   corners and the closing duplicate). Point-in-loop tests, lengths and seam handling rely
//   on the duplicate.
// - Orientation: `direction` 1 is a counter-clockwise outer boundary, 0 a clockwise hole,
//   2 an open path. GetSignedArea2 > 0 means counter-clockwise.
// - Points compare equal within 1e-4 per axis (CPoint2D::IsEqual). The first attribute word
//   of a point holds a float32 bit pattern, the second a bit set; both travel with every copy.
// - A loop owns its point list and its children; `level` and `children` belong to the
//   layer's nesting and are never copied.

#include <cstdio>

#include "geometry/geometry_types.h"
#include "geometry/plane_geometry.h"
#include "geometry/vh_list.h"

class CHatch;
class CLoop;

using CLoopList = VH_CList<CLoop*, CLoop*>;
using CPointNode = CPoint2DList::CNode;

// Markers FromHatch writes into the first attribute word (as float32) of the start and end
// point of every hatch segment.
inline constexpr float kHatchStartMark = -12301.0f;
inline constexpr float kHatchEndMark = -12302.0f;
// Loop and hatch flag: already placed by the travel ordering.
inline constexpr int kTravelPlacedFlag = 0x1000;

// Squared and plain distance between two points.
double PointDistance2(const CPoint2D& a, const CPoint2D& b);
double PointDistance(const CPoint2D& a, const CPoint2D& b);

// The first attribute word read and written as the float32 it holds.
float GetPointValue(const CPoint2D& point);
void SetPointValue(CPoint2D& point, float value);

// Difference of two directions in degrees, folded into [0, 180].
double DirectionDifferenceDeg(double a, double b);

class CLoop {
public:
    explicit CLoop(int nLevel = 0);
    ~CLoop();
    CLoop(const CLoop&) = delete;
    CLoop& operator=(const CLoop&) = delete;

    // Every field but `level` and `children`; the points are copied into a new list (empty
    // when the other has none) and the box is recomputed when the other had a list.
    void CopyFrom(const CLoop& other);
    // Resets `box` and grows it over all points; returns a copy.
    CBoundBox2D CalcBoundBox();
    // Sum of the distances between consecutive stored points.
    double GetLength() const;
    // Twice the signed area, fanned from the first point; positive when counter-clockwise.
    double GetSignedArea2() const;
    int IsCounterClockwise() const;
    // Reverses the point order; direction 0 and 1 swap, 2 stays. Box, level, flags kept.
    void Reverse();
    // Even-odd point test against the closed polyline; needs a current `box` (the point must
    // lie strictly inside it). Open loops contain nothing.
    int Contains(const CPoint2D& p) const;
    // One level deeper, for this loop and its whole subtree.
    void IncrementLevel();

    // kFast skips the angle and distance tests that bounds on directions already decide;
    // kPlain tests every point each time (the tests compare the two).
    enum class ReduceTest { kFast, kPlain };
    // Point reduction: drops points within `tolerance` of runs that turn by 10 degrees or
    // less, and a seam point in the middle of a straight side (closed loops).
    void RemoveRedundantPoints(ReduceTest test = ReduceTest::kFast);
    // Drops middle points wherever the direction changes by no more than maxAngle degrees.
    void MergeCollinear(double maxAngle, ReduceTest test = ReduceTest::kFast);
    // Chord simplification: keeps a point only where a chord would leave tol.
    void Simplify(double tol);

    // Re-seating a closed loop (no effect on open loops or loops without points).
    void StartAtNearest(const CPoint2D& p);
    int StartAtNode(CPointNode* node);
    int StartAtPoint(const CPoint2D& p);

    // Trims min(cut, length - keep) off the head (fromHead != 0) or the tail; nothing when
    // that is below 0.01. Returns the cut-off piece (in the loop's path order, its inner end
    // equal to the new end of the loop) when wantPiece != 0, else null; the caller owns it.
    CLoop* ExtractPiece(int fromHead, int wantPiece, double cut, double keep);
    // Adds the other loop's points before the head (or after the tail) in the other's own
    // order, skipping the junction point; ORs `bits` into the second attribute word of each
    // point taken, in the other loop as well.
    void PrependPointsOf(CLoop& other, int bits);
    void AppendPointsOf(CLoop& other, int bits);
    // An open loop through the hatch's segments in order (shared junctions once), segment
    // starts marked kHatchStartMark, ends kHatchEndMark; the caller owns it.
    static CLoop* FromHatch(const CHatch& hatch, int nFlags, double dHeight);
    // Layer-file output of the loop and its subtree (text records only; slicer/layer_file.cpp).
    int WritePolyline(FILE* file, int format) const;

    int GetPointCount() const { return points == nullptr ? 0 : points->m_nCount; }
    // The point list, created (node block size 10) when there is none yet.
    CPoint2DList& EnsurePoints();

    CPoint2DList* points = nullptr;
    int type = 1;
    int level = 0;
    int direction = 2;
    double height = 0.0;
    int Closed = 0;
    CBoundBox2D box;
    CLoopList children{10};
    double tolerance = 0.01;
    // kTravelPlacedFlag while a travel order is built; bits 4 and 8 select the parameter set
    // of the task export; AppendLoopCopy stores 1 or 2.
    int flags = 0;
    int exportTag = -1;
    int exportFlag = -1;
    double exportValue1 = -1.0;
    double exportValue2 = -1.0;
    double exportValue3 = -1.0;
};

// MergeCollinear and RemoveRedundantPoints (of a loop with the given tolerance, closed or
// not) on the first n points of an array: the points kept move to its front, in order, and
// their count is returned. Point for point what the loop's own would keep; a loop built from
// the kept points skips the list nodes the loop's would make and drop.
int MergeCollinearRun(CPoint2D* points, int n, double maxAngle, CLoop::ReduceTest test = CLoop::ReduceTest::kFast);
// MergeCollinearRun of the first n points taken in reverse order (of std::reverse'd ones),
// without turning all of them round first.
int MergeCollinearRunReversed(CPoint2D* points, int n, double maxAngle,
                              CLoop::ReduceTest test = CLoop::ReduceTest::kFast);
int RemoveRedundantRun(CPoint2D* points, int n, double tolerance, bool closed,
                       CLoop::ReduceTest test = CLoop::ReduceTest::kFast);
