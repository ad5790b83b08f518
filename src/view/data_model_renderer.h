#pragma once
// Draws one render part (model/data_model.h) with OpenGL: makes its ARB buffer objects from
// the CPU lists, re-uploads them and draws the triangles, edges, lines, geometry groups and
// layer-preview records. Main thread, GL context current. The part keeps the buffer ids; it
// deletes them through the deleter InstallRenderBufferDeleter puts in place.

#include <cstddef>

#include "model/data_model.h"

class DataModelRenderer {
public:
    explicit DataModelRenderer(DataModel& part) : m_part(part) {}

    void CreateBuffers();
    void CreateLineBuffers();
    void UpdateBuffers();
    void UpdateLineBuffers();

    void Draw();
    void DrawTriangles();
    void DrawTrianglesMirrored();
    void DrawEdges();
    void DrawLines();
    void DrawImmediate();
    void DrawImmediateMirrored();
    void DrawLinesImmediate();
    void DrawGroup1();
    void DrawGroup2();
    void DrawGroup3();
    void DrawGroup4();
    void DrawLayerPreview();

private:
    void DrawGroup(int group);
    void DrawBatch(RenderBatch& batch, BatchBuffers& buffers);
    void DrawLineRecord(LineRecord& record, LineRecordBuffers& buffers);
    void DrawIndexed(unsigned indexBuffer, const std::vector<std::uint32_t>& indices, unsigned mode);

    DataModel& m_part;
};

// A buffer of `bytes` bytes from `data` (GL_DYNAMIC_DRAW), left bound to `target`.
unsigned CreateBufferObject(unsigned target, size_t bytes, const void* data);
// Line width of a layer-preview record at the given view height and layer render mode.
float LayerPreviewLineWidth(const LineRecord& record, int viewHeight, int renderMode);

// Render parts delete their buffers with glDeleteBuffersARB from now on.
void InstallRenderBufferDeleter();
