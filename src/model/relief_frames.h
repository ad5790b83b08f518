#pragma once
// The built-in frames of the framed relief shapes (template and photo frame) and the relief
// triangle helpers the scene uses to place a relief with its frame.
//
// Frame tables: vertices are x, y, z floats in millimetres; triangles are three vertex
// indices, counter-clockwise seen from outside. Each frame is one closed shell.

#include <functional>
#include <vector>

#include "glyptor/relief_types.h"

struct ReliefFrameMesh {
    const float (*vertices)[3];
    int vertexCount;
    const int (*triangles)[3];
    int triangleCount;
    // Added to every vertex when the frame is used.
    float shift[3];
    // The frame's name as a scene model.
    const wchar_t* name;
};

// 562 vertices, 1136 triangles; used shifted by x + 70 and z - 70; "T001.zq3".
const ReliefFrameMesh& TemplateReliefFrame();
// 373 vertices, 742 triangles; used as stored; "PhotoFrame.zq3".
const ReliefFrameMesh& PhotoReliefFrame();

// Appends one surface per frame triangle in table order, the vertices shifted. withNormals:
// the unit normal of (B - A) x (C - A), else a zero normal. `cancelled` is asked before each
// triangle; false (and the triangles appended so far kept) when it answered true.
bool AppendFrameSurfaces(const ReliefFrameMesh& frame, std::vector<Surface>& surfaces, bool withNormals,
                         const std::function<bool()>& cancelled = {});

// The x and y range of all surface vertices, taken in single precision; without surfaces
// the minimum is +FLT_MAX and the maximum -FLT_MAX.
struct SurfaceExtent {
    float minX, minY, maxX, maxY;
    float CentreX() const { return (minX + maxX) / 2; }
    float CentreY() const { return (minY + maxY) / 2; }
};
SurfaceExtent ComputeSurfaceExtent(const std::vector<Surface>& surfaces);
