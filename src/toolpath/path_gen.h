#pragma once
// The path generator of the direct print: one extruding polyline of a layer becomes step
// segments, timed pieces in which X, Y and E run with linearly changing step rates (the
// motion of a code-4 record). Each corner is cut by a short transition in which the
// velocity turns at constant acceleration; its length follows from how sharply the
// direction changes, so no axis is accelerated harder than the given limit.
//
// Units: mm, mm/s, mm/s², seconds, in double precision. Every piece starts and ends at
// rest (the first and last nodes have speed 0).

#include <cstdint>
#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/vh_list.h"

// Printer timer ticks per second used by every generator; the direct print sets it from
// the printer record.
extern int PathGenTimerFrequency;

struct PathNode {
    double x = 0.0;
    double y = 0.0;
    double v = 0.0;  // planned speed at the node
    double d = 0.0;  // length of the corner transition on each side
    double k = 0.0;  // corner factor, 0 to 2
    double lenPrev = 0.0;
    double lenNext = 0.0;
    PathNode* prev = nullptr;
    PathNode* next = nullptr;
};

struct StepSegment {
    std::int32_t periods = 0;  // n, 1 to 500
    std::int32_t ticks = 0;    // q, a multiple of 50
    std::int32_t stepsX = 0;
    std::int32_t stepsY = 0;
    std::int32_t stepsE = 0;
    double changeX = 0.0;  // change of the step increment per period, in steps
    double changeY = 0.0;
    double changeE = 0.0;
    std::int32_t firstX = 0;  // first increment, 1/512 step
    std::int32_t firstY = 0;
    std::int32_t firstE = 0;
    std::int32_t deltaX = 0;  // change of the increment per period, 1/512 step
    std::int32_t deltaY = 0;
    std::int32_t deltaE = 0;
};

using PointList2D = VH_CList<CPoint2D, CPoint2D&>;

class CPathGen {
public:
    CPathGen();
    virtual ~CPathGen();
    CPathGen(const CPathGen&) = delete;
    CPathGen& operator=(const CPathGen&) = delete;

    // Plans the polyline and replaces `segments` by its step segments. Fewer than two
    // points leave the previous result in place.
    void SetPath(const PointList2D& points);

    PathNode* nodes = nullptr;
    double speed = 0.0;
    double acceleration = 0.0;
    double cornerTolerance = 0.0;
    double cornerSpeedLimit = 0.0;
    double extrusionPerMm = 0.0;
    double axisScale[4] = {333.0, 666.0, 1015.0, 35.0};
    double minPeriod = 0.0005;
    VH_CList<StepSegment*, StepSegment*> segments;
    CPoint3D lastPosition;
    CPoint3D lastVelocity;
    double pendingTime = 0.0;
    double eSteps = 0.0;
    std::int32_t noExtrusion = 0;
    std::int32_t closingPiece = 0;
    double totalTime = 0.0;

private:
    void ClearSegments();
    void Generate();
    // Target x, y; end velocity x, y, e.
    void EmitPiece(double tx, double ty, const double vb[3], double t);

    std::vector<PathNode> m_NodeStore;
};
