#pragma once
// Helpers for the relief tests: a delegate that records what the engine hands over,
// synthetic pictures, and checks on the emitted triangles.

#include <opencv2/core/types_c.h>

#include <array>
#include <functional>
#include <vector>

#include "glyptor/image_process.h"

namespace glyptor_test {

// Collects triangles the way the application's delegates do, counting the calls.
class RecordingDelegate : public IVSufaceDelegate {
public:
    void ClearSurfaces(std::vector<Surface>& surfaces) override;
    void AddSurface(std::vector<Surface>& surfaces, const Surface& surface) override;

    int clearCalls = 0;
    int addCalls = 0;
    int addsBeforeFirstClear = -1;  // adds seen when ClearSurfaces was first called
};

// 8-bit picture made from a function of (row, col); one or three channels (same value).
IplImage* MakePicture(int width, int height, int channels, const std::function<int(int, int)>& value);

struct Box {
    std::array<double, 3> lo;
    std::array<double, 3> hi;
};
Box BoundingBox(const std::vector<Surface>& surfaces);

// Every directed edge is matched by an opposite one (closed, consistently wound).
bool EdgesBalanced(const std::vector<Surface>& surfaces);
// Sum of the right-hand area vectors: zero for a closed surface, T-junctions allowed.
std::array<double, 3> AreaVectorSum(const std::vector<Surface>& surfaces);
double TotalArea(const std::vector<Surface>& surfaces);
// Volume enclosed, positive when faces wind counter-clockwise seen from outside.
double SignedVolume(const std::vector<Surface>& surfaces);
// Every stored normal is minus the unit right-hand normal, or (0,0,0) when degenerate.
// Returns the number of triangles that break it.
int NormalConventionViolations(const std::vector<Surface>& surfaces);

// Runs the first three pipeline steps and returns whether all succeeded.
bool RunToHeights(CImageProcess& engine);

}  // namespace glyptor_test
