#pragma once
// Records and enumerations that cross libglyptor's interface.
//
// Coordinates of a Surface are in model units (millimetres for the image shapes, pixels
// for text). The stored normal is GraphicBasicAlgorithm's: for vertices that run
// counter-clockwise seen from outside it points inward, i.e. it is minus the right-hand
// normal of (v1, v2, v3). Shapes wind their faces counter-clockwise seen from outside.

#include <opencv2/core/types_c.h>

#include <vector>

#include "glyptor/glyptor_export.h"

// One relief triangle: facet normal, then three vertices (x, y, z each).
struct GLYPTOR_API Surface {
    double normal[3];
    double p1[3];
    double p2[3];
    double p3[3];
};
static_assert(sizeof(Surface) == 12 * sizeof(double), "Surface is twelve doubles");

// Implemented by the caller to collect the triangles; the library keeps neither it nor
// the vector beyond the call that received them.
class GLYPTOR_API IVSufaceDelegate {
public:
    virtual void ClearSurfaces(std::vector<Surface>& surfaces) = 0;
    virtual void AddSurface(std::vector<Surface>& surfaces, const Surface& surface) = 0;
};

// One undo snapshot: copies of the working image and of its hole mask.
struct BackMatrix {
    IplImage* image = nullptr;
    IplImage* mask = nullptr;
};

// Per-cell shape parameters: a direction (x, y, z) along which the height is applied and
// the base z the cell stands on.
struct ShapeParameter {
    float dirX;
    float dirY;
    float dirZ;
    float baseZ;
};

enum SHAPE {
    SHAPE_NONE = 0,
    SHAPE_CYLINDER = 1,
    SHAPE_OTHER = 2,
    SHAPE_CONE = 3,
    SHAPE_SQUARE = 4,
    SHAPE_SQUARE_LIGHT = 5,
    SHAPE_BOARD = 6,
    SHAPE_SQUARE_SOLID = 7,
    SHAPE_SPHERE = 8,
    SHAPE_TEXT = 9,
};

enum STYLE {
    STYLE_GRAY = 0,
    STYLE_SCULPTURE = 2,
};

// The engine keeps nothing of this value.
enum IMAGEFROM {
    IMAGEFROM_FILE = 0,
    IMAGEFROM_CELLS = 1,
    IMAGEFROM_CANVAS = 2,
};
