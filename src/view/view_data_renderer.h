#pragma once
// Draws a model's render data (model/view_data.h) with OpenGL: the surfaces by display mode
// and material, the geometry groups, the layer preview, outlines, the height plane and the
// picked-face marker. Main thread, GL context current. The scene renderer has put the model
// matrix after the camera transform; every part adds its own matrix.

#include "model/view_data.h"

class ViewDataRenderer {
public:
    explicit ViewDataRenderer(ViewData& view) : m_view(view) {}

    void Draw(bool useBuffers);
    void DrawBuffered();
    void DrawImmediate();
    void DrawGroup1();
    void DrawGroup2();
    void DrawGroup3();
    void DrawGroup4();
    void DrawLayerPreview();
    void DrawOutlines(bool useBuffers);
    void DrawThickOutline(bool useBuffers);
    void DrawHeightPlane(float z);
    void DrawPickedTriangle();
    void DrawByDisplayMode(DataModel* part);
    void DrawPart(DataModel* part);
    void ApplySolidMaterial(const DataModel* part);
    void ApplyGhostMaterial(const DataModel* part);
    void ApplyPickedFaceMaterial() const;
    void ApplyDefaultMaterial() const;

private:
    ViewData& m_view;
};
