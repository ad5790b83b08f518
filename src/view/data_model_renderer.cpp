/*
 * Turns one render part's CPU lists into ARB buffer objects and issues the GL calls that draw
 * them. Whole-part geometry is uploaded by the create methods and refreshed by the update methods,
 * and its lists stay in memory because the draw calls take their counts from them. Group batches
 * and layer-preview records work differently: the first draw uploads them and then frees their
 * lists, so later draws rely on the stored ids and counts. A buffer id of 0 means not created yet.
 * Draw paths that use client arrays finish through EndClientArrays, which leaves no array enabled
 * and no buffer bound.
 */
#include "view/data_model_renderer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/render_buffer_release.h"
#include "view/gl_headers.h"
#include "view/scene_display_settings.h"
#include "view/scene_view_size.h"

namespace {

// Payload size in bytes, as the GL upload calls expect: 6 floats give 24.
template <class T>
size_t Bytes(const std::vector<T>& v) {
    return v.size() * sizeof(T);
}

// Swapping with an empty temporary gives the memory back at once, whereas clear() would keep the
// capacity.
template <class T>
void Release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// Re-uploads a list into its buffer: in place while the buffer is large enough, else anew.
template <class T>
void UpdateBuffer(unsigned& id, GLenum target, const std::vector<T>& list) {
    // An id of 0 means the buffer was never created, and updating does not create it; the create
    // methods have to run first.
    if (id == 0) return;
    glBindBufferARB(target, id);
    GLint size = 0;
    glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
    // The id is passed by reference, so the part's own field receives the replacement. A shorter
    // list keeps the larger buffer, whose tail then holds old data; draws stay within the list
    // because their count comes from its size.
    if (static_cast<size_t>(size) < Bytes(list)) {
        glDeleteBuffersARB(1, &id);
        id = CreateBufferObject(target, Bytes(list), list.data());
        return;
    }
    void* mapped = glMapBufferARB(target, GL_WRITE_ONLY_ARB);
    if (mapped == nullptr) return;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!list.empty()) std::memcpy(mapped, list.data(), Bytes(list));
    glUnmapBufferARB(target);
}

// Unbinding matters as much as disabling: while a buffer is bound, GL reads the pointer arguments
// of later array and element calls as offsets into that buffer instead of as memory addresses. The
// colour array is switched off even after draws that never enabled it, which is harmless.
void EndClientArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Adapts the array-style GL call to a deleter that takes one id. The id arrives by value, so the
// caller's copy keeps its old number.
void DeleteBufferObject(unsigned id) {
    glDeleteBuffersARB(1, &id);
}

}  // namespace

// An empty list still yields a non-zero id with a zero-sized store, so an id test tells whether a
// buffer was created, not whether it holds data. Since the buffer stays bound, callers unbind
// after their last upload.
unsigned CreateBufferObject(unsigned target, size_t bytes, const void* data) {
    GLuint id = 0;
    glGenBuffersARB(1, &id);
    glBindBufferARB(target, id);
    glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, GL_DYNAMIC_DRAW_ARB);
    return id;
}

// The width scales with the view height, and the minimum of 1 applies before the multipliers. A
// lineWidth of 1 at height 900 gives 1.5; a pause record makes that 2.25, and render mode 2
// doubles it to 4.5. A thin pause record is therefore never below 1.5.
float LayerPreviewLineWidth(const LineRecord& record, int viewHeight, int renderMode) {
    float width = std::max(1.0f, static_cast<float>(viewHeight) * record.lineWidth / 600.0f);
    if ((record.flags & kLineRecordPause) != 0) width *= 1.5f;
    if (renderMode == 2) width *= 2.0f;
    return width;
}

void InstallRenderBufferDeleter() {
    SetRenderBufferDeleter(DeleteBufferObject);
}

// The guard comes first because the assignments below overwrite the ids without deleting the
// buffers they named. All five buffers are made in one go.
void DataModelRenderer::CreateBuffers() {
    if (!m_part.NeedsBuffers()) return;
    m_part.m_vertexBuffer =
        CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_part.m_vertices), m_part.m_vertices.data());
    m_part.m_normalBuffer =
        CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_part.m_normals), m_part.m_normals.data());
    m_part.m_indexBuffer =
        CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_part.m_indices), m_part.m_indices.data());
    m_part.m_mirroredIndexBuffer = CreateBufferObject(
        GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_part.m_mirroredIndices), m_part.m_mirroredIndices.data());
    m_part.m_edgeIndexBuffer = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_part.m_edgeIndices),
                                                  m_part.m_edgeIndices.data());
    EndClientArrays();
}

void DataModelRenderer::CreateLineBuffers() {
    if (!m_part.NeedsLineBuffers()) return;
    m_part.m_lineVertexBuffer =
        CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_part.m_lineVertices), m_part.m_lineVertices.data());
    m_part.m_lineIndexBuffer = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_part.m_lineIndices),
                                                  m_part.m_lineIndices.data());
    EndClientArrays();
}

// Refreshes whichever of the five buffers exist. UpdateBuffer leaves its target bound, hence the
// closing EndClientArrays.
void DataModelRenderer::UpdateBuffers() {
    UpdateBuffer(m_part.m_vertexBuffer, GL_ARRAY_BUFFER_ARB, m_part.m_vertices);
    UpdateBuffer(m_part.m_normalBuffer, GL_ARRAY_BUFFER_ARB, m_part.m_normals);
    UpdateBuffer(m_part.m_indexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_part.m_indices);
    UpdateBuffer(m_part.m_mirroredIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_part.m_mirroredIndices);
    UpdateBuffer(m_part.m_edgeIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_part.m_edgeIndices);
    EndClientArrays();
}

void DataModelRenderer::UpdateLineBuffers() {
    UpdateBuffer(m_part.m_lineVertexBuffer, GL_ARRAY_BUFFER_ARB, m_part.m_lineVertices);
    UpdateBuffer(m_part.m_lineIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_part.m_lineIndices);
    EndClientArrays();
}

// The preview flag wins over the kind, so a path preview draws its records even when m_kind is 4.
// Edges, mirrored triangles and geometry groups are not reached from here and have their own
// calls.
void DataModelRenderer::Draw() {
    if (m_part.m_isPathPreview) {
        DrawLayerPreview();
    } else if (m_part.m_kind == 4) {
        DrawLines();
    } else {
        DrawTriangles();
    }
}

// Each buffer is bound before its pointer call, because GL records the buffer bound at that moment
// and nullptr then means offset 0 in it. With an index buffer, the index list supplies only the
// element count; the indices themselves are read from the buffer.
void DataModelRenderer::DrawIndexed(unsigned indexBuffer, const std::vector<std::uint32_t>& indices,
                                    unsigned mode) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_part.m_vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_part.m_normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    if (indexBuffer != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_part.m_vertices.size() / 3));
    }
    EndClientArrays();
}

// Drawing needs the CPU lists as well as the buffers: an emptied list makes this return without
// drawing.
void DataModelRenderer::DrawTriangles() {
    if (m_part.m_vertices.empty() || m_part.m_normals.empty() || m_part.m_indices.empty() ||
        m_part.m_vertexBuffer == 0)
        return;
    DrawIndexed(m_part.m_indexBuffer, m_part.m_indices, GL_TRIANGLES);
}

void DataModelRenderer::DrawTrianglesMirrored() {
    if (m_part.m_vertices.empty() || m_part.m_normals.empty() || m_part.m_mirroredIndices.empty() ||
        m_part.m_vertexBuffer == 0)
        return;
    DrawIndexed(m_part.m_mirroredIndexBuffer, m_part.m_indices, GL_TRIANGLES);
}

// Edge indices come in pairs and point into the same vertex list as the triangles, so the vertex
// and normal buffers are shared.
void DataModelRenderer::DrawEdges() {
    if (m_part.m_vertices.empty() || m_part.m_normals.empty() || m_part.m_edgeIndices.empty() ||
        m_part.m_vertexBuffer == 0)
        return;
    DrawIndexed(m_part.m_edgeIndexBuffer, m_part.m_edgeIndices, GL_LINES);
}

// Lines carry no normals, so only the vertex array is enabled. Two indices make one segment.
void DataModelRenderer::DrawLines() {
    if (m_part.m_lineVertices.empty() || m_part.m_lineIndices.empty() || m_part.m_lineVertexBuffer == 0)
        return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_part.m_lineVertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (m_part.m_lineIndexBuffer != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_part.m_lineIndexBuffer);
        glDrawElements(GL_LINES, static_cast<GLsizei>(m_part.m_lineIndices.size()), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(m_part.m_lineVertices.size() / 3));
    }
    EndClientArrays();
}

// Draws straight from the CPU lists and needs no buffer objects. Index i selects floats 3i to
// 3i+2, so index 4 reads 12 to 14; the cast widens i before the multiplication. Nothing checks the
// range, so every index must lie within both the vertex and the normal list.
void DataModelRenderer::DrawImmediate() {
    if (m_part.m_kind == 4) {
        DrawLinesImmediate();
        return;
    }
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i : m_part.m_indices) {
        glNormal3fv(&m_part.m_normals[3 * static_cast<size_t>(i)]);
        glVertex3fv(&m_part.m_vertices[3 * static_cast<size_t>(i)]);
    }
    glEnd();
}

// Uses the same vertices and normals as DrawImmediate with the other index list. Line parts have
// no mirrored form and draw the same either way.
void DataModelRenderer::DrawImmediateMirrored() {
    if (m_part.m_kind == 4) {
        DrawLinesImmediate();
        return;
    }
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i : m_part.m_mirroredIndices) {
        glNormal3fv(&m_part.m_normals[3 * static_cast<size_t>(i)]);
        glVertex3fv(&m_part.m_vertices[3 * static_cast<size_t>(i)]);
    }
    glEnd();
}

// Takes vertices in list order and ignores m_lineIndices, so consecutive pairs must already form
// segments. Testing i + 2 skips an incomplete last vertex and copes with an empty list: 7 floats
// give two vertices, one segment.
void DataModelRenderer::DrawLinesImmediate() {
    glBegin(GL_LINES);
    for (size_t i = 0; i + 2 < m_part.m_lineVertices.size(); i += 3) glVertex3fv(&m_part.m_lineVertices[i]);
    glEnd();
}

void DataModelRenderer::DrawBatch(RenderBatch& batch, BatchBuffers& b) {
    if (batch.triangleCount <= 0) return;
    // The upload happens once, after which the lists are empty. Code that clears these ids must
    // also refill the lists, or empty buffers would be uploaded.
    if (b.index == 0 || b.vertex == 0 || b.normal == 0) {
        b.vertex = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.vertices), batch.vertices.data());
        b.normal = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.normals), batch.normals.data());
        b.colour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.colours), batch.colours.data());
        b.index = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(batch.indices), batch.indices.data());
        Release(batch.vertices);
        Release(batch.normals);
        Release(batch.colours);
        Release(batch.indices);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.normal);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.colour);
    // Colours are three unsigned bytes per vertex, which GL scales so that 255 means full
    // intensity.
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
    if (b.index != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.index);
        // The count comes from triangleCount because the index list has been released by now: 12
        // triangles need 36 indices.
        glDrawElements(GL_TRIANGLES, 3 * batch.triangleCount, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, batch.triangleCount);
    }
    EndClientArrays();
}

// Both ends of the range are included: first 2 and last 4 with count 5 draws batches 2, 3 and 4. A
// range that reaches count or runs backwards draws nothing. The group index is not checked;
// callers here pass 0 to 3.
void DataModelRenderer::DrawGroup(int group) {
    BatchGroup& g = m_part.m_groups[group];
    if (g.first >= g.count || g.last >= g.count || g.last < g.first) return;
    for (int i = g.first; i <= g.last; ++i) {
        if (static_cast<size_t>(i) >= g.batches.size()) break;
        // Buffers pair with batches by position, and growing the list keeps the ids already
        // stored.
        if (g.buffers.size() < g.batches.size()) g.buffers.resize(g.batches.size());
        DrawBatch(g.batches[i], g.buffers[i]);
    }
}

// The public names count from 1, the group array from 0.
void DataModelRenderer::DrawGroup1() {
    DrawGroup(0);
}
void DataModelRenderer::DrawGroup2() {
    DrawGroup(1);
}
void DataModelRenderer::DrawGroup3() {
    DrawGroup(2);
}
void DataModelRenderer::DrawGroup4() {
    DrawGroup(3);
}

void DataModelRenderer::DrawLayerPreview() {
    // Held for the whole draw, because DrawLineRecord modifies records and their buffer ids. The
    // mutex is not recursive, so the caller must not already hold it.
    std::lock_guard<std::mutex> lock(m_part.m_mutex);
    if (m_part.m_previewCount == 0) return;
    const int first = std::max(m_part.m_previewFirst, 0);
    const int last = m_part.m_previewLast;
    if (last < first) return;
    for (int i = first;; ++i) {
        // The requested range may exceed what is loaded, so the loop stops at the shortest of the
        // record list, the buffer list and m_previewCount.
        if (static_cast<size_t>(i) >= m_part.m_lineRecords.size() ||
            static_cast<size_t>(i) >= m_part.m_lineBuffers.size() || i >= m_part.m_previewCount) {
            break;
        }
        DrawLineRecord(m_part.m_lineRecords[i], m_part.m_lineBuffers[i]);
        if (i == last) break;
    }
}

void DataModelRenderer::DrawLineRecord(LineRecord& r, LineRecordBuffers& b) {
    if (r.segmentCount <= 0) return;
    // Builds all three colour variants on first use, so a later highlight change only selects
    // another buffer. The single colour list is reused as scratch space: it is uploaded as is,
    // dimmed in place and uploaded, then overwritten with red and uploaded. The order matters,
    // since each step destroys the previous colours.
    if (b.vertex == 0 || b.colour == 0 || b.index == 0) {
        b.vertex = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.vertices), r.vertices.data());
        b.colour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.colours), r.colours.data());
        b.index = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(r.indices), r.indices.data());
        for (std::uint8_t& c : r.colours) c = DimmedColour(c);
        b.dimmedColour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.colours), r.colours.data());
        for (size_t i = 0; i + 2 < r.colours.size(); i += 3) {
            r.colours[i] = 255;
            r.colours[i + 1] = 0;
            r.colours[i + 2] = 0;
        }
        b.highlightColour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.colours), r.colours.data());
        Release(r.vertices);
        Release(r.colours);
        Release(r.indices);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b.vertex);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    // Pause records show red whether or not the part is highlighted. Other records use their own
    // colours when it is, and the dimmed ones when it is not.
    unsigned colours = b.dimmedColour;
    if ((r.flags & kLineRecordPause) != 0) {
        colours = b.highlightColour;
    } else if (m_part.m_highlighted) {
        colours = b.colour;
    }
    // Worked out on every draw, so a new view height or render mode takes effect without another
    // upload.
    const float width = LayerPreviewLineWidth(r, GetSceneViewHeight(), LayerRenderMode.load());
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, colours);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
    glLineWidth(width);
    if (b.index != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.index);
        glDrawElements(GL_LINES, 2 * r.segmentCount, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_LINES, 0, r.segmentCount);
    }
    EndClientArrays();
}
