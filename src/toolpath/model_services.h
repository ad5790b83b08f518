#pragma once
// Services of the slicing interface on whole meshes, run on the caller's thread: automatic
// arrangement on the plate, orientation repair, division of a mesh at a height and the cut
// of one height. No state is kept between calls.

#include "geometry/geometry_types.h"

class CLayer;
class CLayoutRandom;
class CSTLModel;

// What the scene controller's automatic arrangement asks for.
struct LayoutRequest {
    int count = 0;
    // Per part: width, depth and height of its box, each already enlarged by the caller's gap.
    const CPoint3D* sizes = nullptr;
    // Per part, written by AutoLayout: x, y and the orientation code.
    CPoint3D* results = nullptr;
    double largestSide = 0.0;  // the caller's own measure; not read
    double plateX = 0.0;
    double plateY = 0.0;
    double plateZ = 0.0;
};
// The scene's name for the same record.
using AutoLayoutJob = LayoutRequest;

// How hard the layout searches. Zero population and generations take the defaults: three
// candidates per part, 20 generations per part within 30..200.
struct AutoLayoutOptions {
    int population = 0;
    int generations = 0;
    double crossoverRate = 0.9;
    double mutationRate = 0.9;

    static constexpr int kMaxPopulation = 30000;
    static constexpr int kMaxGenerations = 10000;
    // Population and generations 0 or 1..their maximum, rates finite within 0..1.
    bool IsValid() const;
};

// Largest part count, part size and plate size (millimetres) a layout takes.
inline constexpr int kMaxLayoutParts = 10000;
inline constexpr double kMaxLayoutExtent = 1e6;

// Generations the layout runs for n parts: 20 n within 30..200.
int LayoutGenerationCount(int count);

// Lays the parts out in a strip of the plate's width with the layout genetic algorithm and
// writes each part's centre (whole millimetres) and rotation flag (1: turned by 90 degrees
// about z) into `results`. 1 on success (nothing is written without parts); 0, with nothing
// written, when the record or the options are out of range (a part count beyond
// kMaxLayoutParts, a missing array, a size or plate extent that is not a finite number
// within 0..kMaxLayoutExtent, a plate extent of 0). Draws come from `random`, or from a
// generator with the default seed.
int AutoLayout(LayoutRequest& request, const AutoLayoutOptions& options = {},
               CLayoutRandom* random = nullptr);
// The second family's free placement: `sizes` holds width and depth per part, `results`
// gets each part's centre x and y. 1 on success; 0, with nothing written, for a count beyond
// kMaxLayoutParts, a missing array, a plate of no extent or a part not smaller than the
// plate on both axes.
int AutoLayoutGenome(int count, int plateWidth, int plateDepth, const int* sizes, int* results,
                     CLayoutRandom* random = nullptr);

// The two halves of a divided mesh; the caller owns them after a successful division.
struct MeshHalves {
    CSTLModel* first = nullptr;
    CSTLModel* second = nullptr;
};

// Turns wrongly oriented shells of the mesh over (progress 0..100, stopped by the mesh's
// abort flag), then regroups its facets into feature surfaces.
void RepairModel(CSTLModel& mesh, int* progress);
// 1 when the mesh was divided at the height (strictly inside its z range), else 0 (halves
// untouched).
int DivideModel(CSTLModel& mesh, MeshHalves& halves, double height);
// The section of the mesh at the height into `layer`; 1.
int SliceAtHeight(CSTLModel& mesh, CLayer& layer, double height);

int GetInterfaceCode();
void InterfaceInit();
void InterfaceExit();
