/*
 * Holds the geometry of one drawable part and answers pick queries on it. Resize sizes the lists,
 * other code fills them, and BuildAABBTree then lays a tree over them that RayQuery, BoxQuery and
 * GetTriangle read. The tree points into the vertex and index lists, so whatever reallocates those
 * must drop it first. CPU lists and buffer objects are released by separate methods, so either
 * side can go while the other stays. Batch groups 0 to 3 follow the general clean-up, while group
 * 4 and the line records form the layer preview and are cleared under their own lock.
 */
#include "model/data_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/render_buffer_release.h"

namespace {

// The diagonal of a 4 x 4 matrix sits at 0, 5, 10 and 15, the multiples of 5.
void SetIdentity(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
template <class T>
void Release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

}  // namespace

// The cast drops the fraction: 255 * 0.33 = 84.15 becomes 84, and values up to 3 become 0.
std::uint8_t DimmedColour(std::uint8_t value) {
    return static_cast<std::uint8_t>(value * 0.33);
}

DataModel::~DataModel() {
    ClearCpuData();
    DeleteBuffers();
    DestroyAABBTree();
}

// Resets the transform, flags and preview range only; lists, buffer ids and the tree stay as they
// are. The constructor depends on it for m_matrix, which has no initialiser of its own.
void DataModel::Init() {
    SetIdentity(m_matrix);
    m_mirrorState = m_tinted = m_highlighted = false;
    m_visible = m_useKindColour = true;
    m_kind = 0;
    m_isPathPreview = false;
    m_partColour = 0xFF000000u;
    m_previewFirst = m_previewLast = m_previewCount = 0;
}

// Counts are vertices and triangles, not floats, and must not be negative: Resize(4, 2) gives 12
// position floats and 6 indices. Values already in the lists survive, and added ones start at
// zero.
void DataModel::Resize(int vertexCount, int triangleCount) {
    // The tree borrows the lists: it must not outlive a reallocation.
    const bool hadTree = m_aabbTree != nullptr;
    DestroyAABBTree();
    m_vertices.resize(3 * static_cast<size_t>(vertexCount), 0.0f);
    m_normals.resize(3 * static_cast<size_t>(vertexCount), 0.0f);
    m_indices.resize(3 * static_cast<size_t>(triangleCount), 0u);
    m_mirroredIndices.resize(3 * static_cast<size_t>(triangleCount), 0u);
    // Rebuilt over the new storage; with a vertex count of 0 the part ends up without a tree.
    if (hadTree) BuildAABBTree();
}

// Turns each triangle into three line segments: (0, 1, 2) becomes 0-1, 1-2, 2-0. An edge shared by
// two triangles is listed twice. The result is a snapshot, so call it again after m_indices
// changes.
void DataModel::BuildEdgeIndices() {
    const size_t triangles = m_indices.size() / 3;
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
    if (m_vertices.empty()) return;
    auto set = std::make_unique<PrimitiveSet>();
    // The set gets raw pointers into the lists, which is why they must keep their storage while
    // the tree lives.
    set->SetVertices(m_vertices.data(), static_cast<int>(m_vertices.size() / 3));
    set->SetTriangles(m_indices.data(), static_cast<int>(m_indices.size() / 3));
    auto tree = std::make_unique<AABBTree>();
    tree->SetPrimitiveSet(std::move(set));
    // RayQuery returns a hit count, so the search must not end at the first hit.
    tree->SetStopAtFirstHit(false);
    tree->Build();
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
    // Group 4 is left out because it belongs to the layer preview, which ClearLayerPreview empties
    // under m_mutex.
    for (int g = 0; g < 4; ++g) ClearGroup(g);
    Release(m_edgeIndices);
}

void DataModel::DeleteBuffers() {
    for (unsigned* id : {&m_vertexBuffer, &m_normalBuffer, &m_indexBuffer, &m_mirroredIndexBuffer,
                         &m_lineVertexBuffer, &m_lineIndexBuffer}) {
        DeleteRenderBuffer(*id);
    }
    for (int g = 0; g < 4; ++g) DeleteGroupBuffers(g);
    DeleteRenderBuffer(m_edgeIndexBuffer);
}

// Frees the CPU batches only. The group's buffer ids stay until DeleteGroupBuffers, and its first
// and last keep their values.
void DataModel::ClearGroup(int group) {
    BatchGroup& g = m_groups[group];
    Release(g.batches);
    g.count = 0;
}

void DataModel::DeleteGroupBuffers(int group) {
    BatchGroup& g = m_groups[group];
    for (BatchBuffers& b : g.buffers) {
        for (unsigned* id : {&b.index, &b.vertex, &b.normal, &b.colour}) DeleteRenderBuffer(*id);
    }
    Release(g.buffers);
}

// The public names count from 1 while m_groups counts from 0, so group 1 is m_groups[0].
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
    // The mutex is not recursive: a caller already holding m_mutex must not call this or
    // DeleteLayerPreviewBuffers.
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
        for (unsigned* id : {&b.index, &b.vertex, &b.normal, &b.colour}) DeleteRenderBuffer(*id);
    }
    Release(m_groups[4].buffers);
    for (LineRecordBuffers& b : m_lineBuffers) {
        for (unsigned* id : {&b.index, &b.vertex, &b.colour, &b.highlightColour, &b.dimmedColour}) {
            DeleteRenderBuffer(*id);
        }
    }
    Release(m_lineBuffers);
}

// True only when all four lists are filled and none of the four buffers exists, so a partly made
// set answers false.
bool DataModel::NeedsBuffers() const {
    return !m_vertices.empty() && !m_normals.empty() && !m_indices.empty() && !m_mirroredIndices.empty() &&
           m_vertexBuffer == 0 && m_indexBuffer == 0 && m_mirroredIndexBuffer == 0 && m_normalBuffer == 0;
}

bool DataModel::NeedsLineBuffers() const {
    return !m_lineVertices.empty() && !m_lineIndices.empty() && m_lineVertexBuffer == 0 &&
           m_lineIndexBuffer == 0;
}

int DataModel::RayQuery(const float origin[3], const float direction[3], float& nearest,
                        int& triangle) const {
    return RayQuery(origin[0], origin[1], origin[2], direction[0], direction[1], direction[2], &nearest,
                    &triangle);
}

int DataModel::RayQuery(float ox, float oy, float oz, float dx, float dy, float dz, float* nearest,
                        int* triangle) const {
    // A hidden part cannot be picked. BoxQuery has no such test and reports hidden parts too.
    if (!m_aabbTree || m_aabbTree->Root() == nullptr || !m_visible) return 0;
    // The query and the reads of its results need one lock, or another thread's query could
    // replace the hits in between.
    std::lock_guard<std::mutex> lock(m_queryMutex);
    m_aabbTree->RayQuery(ox, oy, oz, dx, dy, dz);
    const int hits = m_aabbTree->GetHitCount();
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

// Leaves the corners untouched when there is no tree, so the caller should not read them without
// one.
void DataModel::GetTriangle(int triangle, float corners[9]) const {
    if (m_aabbTree && m_aabbTree->GetPrimitiveSet() != nullptr) {
        m_aabbTree->GetPrimitiveSet()->GetPrimitive(triangle, corners);
    }
}

void DataModel::TransformVertices(const float* m) {
    if (m_kind == 0) return;
    double t[16];
    // Both matrices are stored by columns: element (r, c) is at 4 * c + r, and the translation is
    // at 12, 13 and 14. The product applies m_matrix first and m second.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(m[4 * k + r]) * m_matrix[4 * c + k];
            t[4 * c + r] = sum;
        }
    }
    for (size_t i = 0; i + 2 < m_vertices.size(); i += 3) {
        // All three coordinates are read before the first is overwritten, since each result needs
        // the old x, y and z.
        const double x = m_vertices[i], y = m_vertices[i + 1], z = m_vertices[i + 2];
        for (int r = 0; r < 3; ++r) {
            m_vertices[i + r] = static_cast<float>(t[r] * x + t[4 + r] * y + t[8 + r] * z + t[12 + r]);
        }
    }
}

// Replaces an existing file and returns silently if it cannot be opened. The titles have no line
// break, so the first row of a list follows its title on the same line.
void DataModel::DumpToFile(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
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
