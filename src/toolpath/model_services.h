#pragma once
// Services of the slicing interface on whole meshes, run on the caller's thread: automatic
// arrangement on the plate, orientation repair, division of a mesh at a height and the cut
// of one height. No state is kept between calls.

#include "geometry/geometry_types.h"

class CLayer;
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
