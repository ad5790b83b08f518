/*
 * Holds one drawable model: its lists in memory, the GL buffers made from them, and a search tree
 * for ray and box queries. Mesh and line buffers are created and updated by explicit calls, while
 * batches and layer preview records upload themselves on their first draw and then free their
 * lists. A buffer id of 0 means "not created" throughout. Creating, updating, deleting and drawing
 * need the GL context to be current; clearing lists does not. m_mutex guards the layer preview and
 * m_queryMutex the tree's query results. The tree points into the vertex and index lists, so their
 * storage must stay put while it exists.
 */
#include "view/data_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "view/gl_headers.h"
#include "view/scene_display_settings.h"
#include "view/scene_view_size.h"

namespace {

void SetIdentity(float* m) {
    // The diagonal of a 4x4 matrix sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

template <class T>
size_t Bytes(const std::vector<T>& v) {
    return v.size() * sizeof(T);
}

template <class T>
void Release(std::vector<T>& v) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<T>().swap(v);
}

void DeleteBuffer(unsigned& id) {
    if (id != 0) glDeleteBuffersARB(1, &id);
    // Resetting the id lets a second delete pass without effect and lets NeedsBuffers see that the
    // buffer is gone.
    id = 0;
}

// Re-uploads a list into its buffer: in place while the buffer is large enough, else anew.
template <class T>
void UpdateBuffer(unsigned& id, GLenum target, const std::vector<T>& list) {
    // A buffer that was not created stays so; the first upload belongs to CreateBuffers and
    // CreateLineBuffers.
    if (id == 0) return;
    glBindBufferARB(target, id);
    GLint size = 0;
    glGetBufferParameterivARB(target, GL_BUFFER_SIZE_ARB, &size);
    // With a buffer of 1200 bytes, a list of 1500 gets a new buffer and a new id, written back
    // through the reference. A list of 900 overwrites the start and leaves 300 old bytes behind,
    // which are not drawn because the draw counts come from the lists.
    if (static_cast<size_t>(size) < Bytes(list)) {
        glDeleteBuffersARB(1, &id);
        id = CreateBufferObject(target, Bytes(list), list.data());
        return;
    }
    void* mapped = glMapBufferARB(target, GL_WRITE_ONLY_ARB);
    if (mapped == nullptr) return;
    if (!list.empty()) std::memcpy(mapped, list.data(), Bytes(list));
    glUnmapBufferARB(target);
}

// Puts the client state back after a draw or an upload. While a buffer is bound, GL reads the
// pointer arguments as offsets into it, so a binding left over would mislead later code that
// passes real pointers, and a colour array left enabled would override glColor.
void EndClientArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

}  // namespace

// Leaves the new buffer bound to the target; the callers unbind it through EndClientArrays.
unsigned CreateBufferObject(unsigned target, size_t bytes, const void* data) {
    GLuint id = 0;
    glGenBuffersARB(1, &id);
    glBindBufferARB(target, id);
    glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, GL_DYNAMIC_DRAW_ARB);
    return id;
}

std::uint8_t DimmedColour(std::uint8_t value) {
    // The product is cut, not rounded: 255 gives 84.15 and so 84.
    return static_cast<std::uint8_t>(value * 0.33);
}

float LayerPreviewLineWidth(const LineRecord& record, int viewHeight, int renderMode) {
    // The minimum of 1 applies before the two factors. A view height of 1200 and a line width of 1
    // give 2, a pause makes it 3, and render mode 2 makes that 6; at a height of 300 the base is
    // raised from 0.5 to 1.
    float width = std::max(1.0f, static_cast<float>(viewHeight) * record.lineWidth / 600.0f);
    if ((record.flags & kLineRecordPause) != 0) width *= 1.5f;
    if (renderMode == 2) width *= 2.0f;
    return width;
}

// Mesh buffers that still exist are deleted through GL here, so their context must be current when
// a model is destroyed.
DataModel::~DataModel() {
    ClearCpuData();
    DeleteBuffers();
    DestroyAABBTree();
}

// Resets the transform and display state. The lists, the buffers and the tree are left as they
// are.
void DataModel::Init() {
    SetIdentity(m_matrix);
    m_mirrorState = m_tinted = m_highlighted = false;
    m_visible = m_useKindColour = true;
    m_kind = 0;
    m_isPathPreview = false;
    m_partColour = 0xFF000000u;
    m_previewFirst = m_previewLast = m_previewCount = 0;
}

void DataModel::Resize(int vertexCount, int triangleCount) {
    // The tree borrows the lists: it must not outlive a reallocation.
    const bool hadTree = m_aabbTree != nullptr;
    DestroyAABBTree();
    // Existing entries are kept and new ones are 0. For 8 vertices and 12 triangles the lists hold
    // 24 floats and 36 indices. The edge indices and the GL buffers do not follow: they need
    // BuildEdgeIndices and UpdateBuffers once the new entries are filled.
    m_vertices.resize(3 * static_cast<size_t>(vertexCount), 0.0f);
    m_normals.resize(3 * static_cast<size_t>(vertexCount), 0.0f);
    m_indices.resize(3 * static_cast<size_t>(triangleCount), 0u);
    m_mirroredIndices.resize(3 * static_cast<size_t>(triangleCount), 0u);
    // This builds over the new entries while they are still 0, before the caller can fill them.
    if (hadTree) BuildAABBTree();
}

void DataModel::BuildEdgeIndices() {
    const size_t triangles = m_indices.size() / 3;
    // Three lines of two indices per triangle: (4, 7, 9) becomes 4-7, 7-9, 9-4. An edge shared by
    // two triangles is stored twice.
    m_edgeIndices.resize(6 * triangles);
    for (size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = m_indices[3 * t], b = m_indices[3 * t + 1], c = m_indices[3 * t + 2];
        std::uint32_t* e = &m_edgeIndices[6 * t];
        e[0] = a;
        e[1] = b;
        e[2] = b;
        e[3] = c;
        e[4] = c;
        e[5] = a;
    }
}

void DataModel::BuildAABBTree() {
    // Without vertices this returns early and leaves any existing tree in place.
    if (m_vertices.empty()) return;
    auto set = std::make_unique<PrimitiveSet>();
    set->SetVertices(m_vertices.data(), static_cast<int>(m_vertices.size() / 3));
    set->SetTriangles(m_indices.data(), static_cast<int>(m_indices.size() / 3));
    auto tree = std::make_unique<AABBTree>();
    tree->SetPrimitiveSet(std::move(set));
    tree->SetStopAtFirstHit(false);
    tree->Build();
    // The member changes hands after the build is complete; until then it keeps the previous tree.
    m_aabbTree = std::move(tree);
}

void DataModel::DestroyAABBTree() {
    m_aabbTree.reset();
}

void DataModel::ClearCpuData() {
    Release(m_vertices);
    Release(m_normals);
    Release(m_indices);
    Release(m_mirroredIndices);
    Release(m_lineVertices);
    Release(m_lineIndices);
    // Groups 0 to 3 are cleared here. Group 4 belongs to the layer preview, which has its own
    // clear and delete methods because it is guarded by m_mutex.
    for (int g = 0; g < 4; ++g) ClearGroup(g);
    Release(m_edgeIndices);
}

void DataModel::DeleteBuffers() {
    for (unsigned* id : {&m_vertexBuffer, &m_normalBuffer, &m_indexBuffer, &m_mirroredIndexBuffer,
                         &m_lineVertexBuffer, &m_lineIndexBuffer}) {
        DeleteBuffer(*id);
    }
    for (int g = 0; g < 4; ++g) DeleteGroupBuffers(g);
    DeleteBuffer(m_edgeIndexBuffer);
}

void DataModel::ClearGroup(int group) {
    BatchGroup& g = m_groups[group];
    Release(g.batches);
    // A count of 0 makes DrawGroup return at once, so the buffers can wait for DeleteGroupBuffers.
    g.count = 0;
}

// After a batch has been drawn its lists are gone and the buffers hold the remaining copy. Once
// they are deleted, the batch must be filled again before the group is drawn.
void DataModel::DeleteGroupBuffers(int group) {
    BatchGroup& g = m_groups[group];
    for (BatchBuffers& b : g.buffers) {
        for (unsigned* id : {&b.index, &b.vertex, &b.normal, &b.colour}) DeleteBuffer(*id);
    }
    Release(g.buffers);
}

// The numbers in the names of these wrappers start at 1, the group indices at 0.
void DataModel::ClearGroup1() {
    ClearGroup(0);
}
void DataModel::ClearGroup2() {
    ClearGroup(1);
}
void DataModel::ClearGroup3() {
    ClearGroup(2);
}
void DataModel::ClearGroup4() {
    ClearGroup(3);
}
void DataModel::DeleteGroup1Buffers() {
    DeleteGroupBuffers(0);
}
void DataModel::DeleteGroup2Buffers() {
    DeleteGroupBuffers(1);
}
void DataModel::DeleteGroup3Buffers() {
    DeleteGroupBuffers(2);
}
void DataModel::DeleteGroup4Buffers() {
    DeleteGroupBuffers(3);
}

void DataModel::ClearLayerPreview() {
    // DrawLayerPreview holds the same lock for its whole pass, so records cannot disappear under
    // it. The mutex is not recursive: a caller must not hold it already.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_previewCount = 0;
    Release(m_groups[4].batches);
    m_groups[4].count = 0;
    for (LineRecord& r : m_lineRecords) {
        Release(r.vertices);
        Release(r.colours);
        Release(r.indices);
        r.segmentCount = 0;
    }
    Release(m_lineRecords);
}

void DataModel::DeleteLayerPreviewBuffers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BatchBuffers& b : m_groups[4].buffers) {
        for (unsigned* id : {&b.index, &b.vertex, &b.normal, &b.colour}) DeleteBuffer(*id);
    }
    Release(m_groups[4].buffers);
    for (LineRecordBuffers& b : m_lineBuffers) {
        for (unsigned* id : {&b.index, &b.vertex, &b.colour, &b.highlightColour, &b.dimmedColour}) {
            DeleteBuffer(*id);
        }
    }
    Release(m_lineBuffers);
}

// True when the four lists are filled and none of their buffers exists. As soon as one does,
// changes go through UpdateBuffers. The edge list is not asked for.
bool DataModel::NeedsBuffers() const {
    return !m_vertices.empty() && !m_normals.empty() && !m_indices.empty() && !m_mirroredIndices.empty() &&
           m_vertexBuffer == 0 && m_indexBuffer == 0 && m_mirroredIndexBuffer == 0 && m_normalBuffer == 0;
}

bool DataModel::NeedsLineBuffers() const {
    return !m_lineVertices.empty() && !m_lineIndices.empty() && m_lineVertexBuffer == 0 &&
           m_lineIndexBuffer == 0;
}

void DataModel::CreateBuffers() {
    if (!NeedsBuffers()) return;
    m_vertexBuffer = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_vertices), m_vertices.data());
    m_normalBuffer = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_normals), m_normals.data());
    m_indexBuffer = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_indices), m_indices.data());
    m_mirroredIndexBuffer =
        CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_mirroredIndices), m_mirroredIndices.data());
    // This buffer is created even when the edge list is empty. Its id is then nonzero, so
    // UpdateBuffers can put in edges that are built later.
    m_edgeIndexBuffer =
        CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_edgeIndices), m_edgeIndices.data());
    EndClientArrays();
}

void DataModel::CreateLineBuffers() {
    if (!NeedsLineBuffers()) return;
    m_lineVertexBuffer =
        CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(m_lineVertices), m_lineVertices.data());
    m_lineIndexBuffer =
        CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(m_lineIndices), m_lineIndices.data());
    EndClientArrays();
}

void DataModel::UpdateBuffers() {
    UpdateBuffer(m_vertexBuffer, GL_ARRAY_BUFFER_ARB, m_vertices);
    UpdateBuffer(m_normalBuffer, GL_ARRAY_BUFFER_ARB, m_normals);
    UpdateBuffer(m_indexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_indices);
    UpdateBuffer(m_mirroredIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_mirroredIndices);
    UpdateBuffer(m_edgeIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_edgeIndices);
    EndClientArrays();
}

void DataModel::UpdateLineBuffers() {
    UpdateBuffer(m_lineVertexBuffer, GL_ARRAY_BUFFER_ARB, m_lineVertices);
    UpdateBuffer(m_lineIndexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB, m_lineIndices);
    EndClientArrays();
}

int DataModel::RayQuery(const float origin[3], const float direction[3], float& nearest,
                        int& triangle) const {
    return RayQuery(origin[0], origin[1], origin[2], direction[0], direction[1], direction[2], &nearest,
                    &triangle);
}

int DataModel::RayQuery(float ox, float oy, float oz, float dx, float dy, float dz, float* nearest,
                        int* triangle) const {
    // On this early return the outputs are not written, so a caller must check for a result above
    // 0 before reading them. A hidden model cannot be hit by a ray, whereas BoxQuery does not look
    // at the visibility.
    if (!m_aabbTree || m_aabbTree->Root() == nullptr || !m_visible) return 0;
    // The tree keeps the hits of its last query, so the query and the reads that follow must share
    // one lock or another thread's query could replace them in between.
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_aabbTree->RayQuery(ox, oy, oz, dx, dy, dz);
    const int hits = m_aabbTree->GetHitCount();
    // Hit 0 is taken as the nearest.
    if (nearest != nullptr) *nearest = m_aabbTree->GetHitDistance(0);
    if (triangle != nullptr) *triangle = m_aabbTree->GetHitTriangle(0);
    return hits;
}

bool DataModel::BoxQuery(const float centre[3], const float halfExtents[3]) const {
    if (!m_aabbTree) return false;
    const float c[3] = {centre[0], centre[1], centre[2]};
    const float h[3] = {halfExtents[0], halfExtents[1], halfExtents[2]};
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_aabbTree->BoxQuery(c, h);
    return m_aabbTree->GetHitCount() > 0;
}

void DataModel::GetTriangle(int triangle, float corners[9]) const {
    // Without a tree the corners stay as the caller left them.
    if (m_aabbTree && m_aabbTree->GetPrimitiveSet() != nullptr) {
        m_aabbTree->GetPrimitiveSet()->GetPrimitive(triangle, corners);
    }
}

void DataModel::TransformVertices(const float* m) {
    // Models of kind 0 keep their vertices.
    if (m_kind == 0) return;
    double t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(m[4 * k + r]) * m_matrix[4 * c + k];
            // Column-major product m * m_matrix, so the model's own matrix acts first. If m_matrix
            // moves x by 2 and m scales by 3, t[0] is 3 and t[12] is 6, and a point at x = 1 ends
            // at 9.
            t[4 * c + r] = sum;
        }
    }
    for (size_t i = 0; i + 2 < m_vertices.size(); i += 3) {
        // The coordinates are copied first because the loop below overwrites them one at a time
        // while still needing all three. The normals, the tree and the vertex buffer are not
        // changed here, and m_matrix stays set, so a second call would apply it again.
        const double x = m_vertices[i], y = m_vertices[i + 1], z = m_vertices[i + 2];
        for (int r = 0; r < 3; ++r) {
            m_vertices[i + r] = static_cast<float>(t[r] * x + t[4 + r] * y + t[8 + r] * z + t[12 + r]);
        }
    }
}

void DataModel::DumpToFile(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    // The titles have no line break, so the first row of each list follows on the title's line.
    std::fputs("Point List:", f);
    for (size_t i = 0; i + 2 < m_vertices.size(); i += 3) {
        std::fprintf(f, " %f %f %f \n", m_vertices[i], m_vertices[i + 1], m_vertices[i + 2]);
    }
    std::fputs("Normal List:", f);
    for (size_t i = 0; i + 2 < m_normals.size(); i += 3) {
        std::fprintf(f, " %f %f %f \n", m_normals[i], m_normals[i + 1], m_normals[i + 2]);
    }
    std::fputs("Index List:", f);
    for (size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        std::fprintf(f, " %d %d %d \n", static_cast<int>(m_indices[i]), static_cast<int>(m_indices[i + 1]),
                     static_cast<int>(m_indices[i + 2]));
    }
    std::fclose(f);
}

void DataModel::Draw() {
    // The path preview flag takes precedence over the kind.
    if (m_isPathPreview) {
        DrawLayerPreview();
    } else if (m_kind == 4) {
        DrawLines();
    } else {
        DrawTriangles();
    }
}

// The list supplies the element count and the bound buffer supplies the elements, so after a list
// has grown UpdateBuffers must run before the next draw.
void DataModel::DrawIndexed(unsigned indexBuffer, const std::vector<std::uint32_t>& indices, unsigned mode) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_vertexBuffer);
    // With a buffer bound, nullptr is offset 0 into that buffer.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    if (indexBuffer != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_vertices.size() / 3));
    }
    EndClientArrays();
}

void DataModel::DrawTriangles() {
    if (m_vertices.empty() || m_normals.empty() || m_indices.empty() || m_vertexBuffer == 0) return;
    DrawIndexed(m_indexBuffer, m_indices, GL_TRIANGLES);
}

void DataModel::DrawTrianglesMirrored() {
    if (m_vertices.empty() || m_normals.empty() || m_mirroredIndices.empty() || m_vertexBuffer == 0) return;
    DrawIndexed(m_mirroredIndexBuffer, m_indices, GL_TRIANGLES);
}

void DataModel::DrawEdges() {
    if (m_vertices.empty() || m_normals.empty() || m_edgeIndices.empty() || m_vertexBuffer == 0) return;
    DrawIndexed(m_edgeIndexBuffer, m_edgeIndices, GL_LINES);
}

void DataModel::DrawLines() {
    if (m_lineVertices.empty() || m_lineIndices.empty() || m_lineVertexBuffer == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_lineVertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (m_lineIndexBuffer != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_lineIndexBuffer);
        glDrawElements(GL_LINES, static_cast<GLsizei>(m_lineIndices.size()), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(m_lineVertices.size() / 3));
    }
    EndClientArrays();
}

// Reads the lists in memory and needs no buffer objects, so it works before CreateBuffers but not
// after ClearCpuData.
void DataModel::DrawImmediate() {
    if (m_kind == 4) {
        DrawLinesImmediate();
        return;
    }
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i : m_indices) {
        glNormal3fv(&m_normals[3 * static_cast<size_t>(i)]);
        glVertex3fv(&m_vertices[3 * static_cast<size_t>(i)]);
    }
    glEnd();
}

void DataModel::DrawImmediateMirrored() {
    if (m_kind == 4) {
        DrawLinesImmediate();
        return;
    }
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i : m_mirroredIndices) {
        glNormal3fv(&m_normals[3 * static_cast<size_t>(i)]);
        glVertex3fv(&m_vertices[3 * static_cast<size_t>(i)]);
    }
    glEnd();
}

void DataModel::DrawLinesImmediate() {
    glBegin(GL_LINES);
    // Takes the points in stored order, two per line, without the index list.
    for (size_t i = 0; i + 2 < m_lineVertices.size(); i += 3) glVertex3fv(&m_lineVertices[i]);
    glEnd();
}

void DataModel::DrawBatch(RenderBatch& batch, BatchBuffers& b) {
    if (batch.triangleCount <= 0) return;
    if (b.index == 0 || b.vertex == 0 || b.normal == 0) {
        b.vertex = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.vertices), batch.vertices.data());
        b.normal = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.normals), batch.normals.data());
        b.colour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(batch.colours), batch.colours.data());
        b.index = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(batch.indices), batch.indices.data());
        // From here on GL holds the data. Drawing needs just triangleCount, which therefore must
        // outlive the lists.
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
    // Three bytes per vertex, without alpha.
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
    if (b.index != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.index);
        glDrawElements(GL_TRIANGLES, 3 * batch.triangleCount, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, batch.triangleCount);
    }
    EndClientArrays();
}

void DataModel::DrawGroup(int group) {
    BatchGroup& g = m_groups[group];
    // The range includes both ends: first 2 and last 4 draw three batches. A last at or beyond
    // count skips the whole group instead of being cut back.
    if (g.first >= g.count || g.last >= g.count || g.last < g.first) return;
    for (int i = g.first; i <= g.last; ++i) {
        if (static_cast<size_t>(i) >= g.batches.size()) break;
        // Keeps one set of buffers per batch, since batches can be added after the first draw.
        if (g.buffers.size() < g.batches.size()) g.buffers.resize(g.batches.size());
        DrawBatch(g.batches[i], g.buffers[i]);
    }
}

void DataModel::DrawGroup1() {
    DrawGroup(0);
}
void DataModel::DrawGroup2() {
    DrawGroup(1);
}
void DataModel::DrawGroup3() {
    DrawGroup(2);
}
void DataModel::DrawGroup4() {
    DrawGroup(3);
}

void DataModel::DrawLayerPreview() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_previewCount == 0) return;
    const int first = std::max(m_previewFirst, 0);
    const int last = m_previewLast;
    if (last < first) return;
    // Unlike DrawGroup, this cuts the range to what exists: first -1, last 5 and a count of 3 draw
    // records 0, 1 and 2. The buffer list is not grown here, so a record without an entry in it
    // ends the loop.
    for (int i = first;; ++i) {
        if (static_cast<size_t>(i) >= m_lineRecords.size() ||
            static_cast<size_t>(i) >= m_lineBuffers.size() || i >= m_previewCount) {
            break;
        }
        DrawLineRecord(m_lineRecords[i], m_lineBuffers[i]);
        if (i == last) break;
    }
}

void DataModel::DrawLineRecord(LineRecord& r, LineRecordBuffers& b) {
    if (r.segmentCount <= 0) return;
    if (b.vertex == 0 || b.colour == 0 || b.index == 0) {
        b.vertex = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.vertices), r.vertices.data());
        b.colour = CreateBufferObject(GL_ARRAY_BUFFER_ARB, Bytes(r.colours), r.colours.data());
        b.index = CreateBufferObject(GL_ELEMENT_ARRAY_BUFFER_ARB, Bytes(r.indices), r.indices.data());
        // The colour list is reused for three uploads, so their order matters: the record's own
        // colours go first, then the list is dimmed in place and uploaded, and last it is
        // overwritten with pure red for the highlight.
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
    // A pause record is red in any case. Other records show their own colours while the model is
    // highlighted and the dimmed ones otherwise.
    unsigned colours = b.dimmedColour;
    if ((r.flags & kLineRecordPause) != 0) {
        colours = b.highlightColour;
    } else if (m_highlighted) {
        colours = b.colour;
    }
    // Worked out on each draw, so a new view height or render mode takes effect without another
    // upload.
    const float width = LayerPreviewLineWidth(r, GetSceneViewHeight(), LayerRenderMode.load());
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, colours);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
    glLineWidth(width);
    if (b.index != 0) {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b.index);
        // Two indices per segment; the index list has been released by now, so the count comes
        // from the record.
        glDrawElements(GL_LINES, 2 * r.segmentCount, GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_LINES, 0, r.segmentCount);
    }
    EndClientArrays();
}
