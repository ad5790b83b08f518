#include "view/view_data.h"

#include <algorithm>
#include <cstring>

std::atomic<std::uint32_t> DefaultModelColour{kInitialDefaultModelColour};

void SetIdentityMatrix(float matrix[16]) {
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

DataModel::~DataModel() {
    DestroyAABBTree();
}

void DataModel::Init() {
    SetIdentityMatrix(m_matrix);
    m_mirrorState = 0;
    m_tinted = 0;
    m_highlighted = 0;
    m_visible = 1;
    m_useKindColour = 1;
    m_kind = kPartMesh;
    m_isPathPreview = 0;
    m_partColour = 0xFF000000;
    m_vertices.clear();
    m_normals.clear();
    m_indices.clear();
    m_mirroredIndices.clear();
    m_edgeIndices.clear();
    m_lineVertices.clear();
    m_lineIndices.clear();
    m_vertexBuffer = m_indexBuffer = m_mirroredIndexBuffer = m_normalBuffer = m_edgeIndexBuffer = 0;
    m_lineVertexBuffer = m_lineIndexBuffer = 0;
    for (BatchGroup& group : m_groups) group = BatchGroup{};
    m_lineRecords.clear();
    m_lineBuffers.clear();
    m_previewFirst = 0;
    m_previewLast = 0;
    m_previewCount = 0;
    m_aabbTree = nullptr;
}

void DataModel::Resize(int vertexCount, int triangleCount) {
    DestroyAABBTree();
    const size_t v = 3 * static_cast<size_t>(std::max(vertexCount, 0));
    const size_t t = 3 * static_cast<size_t>(std::max(triangleCount, 0));
    m_vertices.resize(v, 0.0f);
    m_normals.resize(v, 0.0f);
    m_indices.resize(t, 0);
    m_mirroredIndices.resize(t, 0);
}

void DataModel::BuildEdgeIndices() {
    const size_t triangles = m_indices.size() / 3;
    m_edgeIndices.resize(6 * triangles);
    for (size_t k = 0; k < triangles; ++k) {
        const std::uint32_t a = m_indices[3 * k], b = m_indices[3 * k + 1], c = m_indices[3 * k + 2];
        std::uint32_t* e = &m_edgeIndices[6 * k];
        e[0] = a, e[1] = b, e[2] = b, e[3] = c, e[4] = c, e[5] = a;
    }
}

// The picking tree arrives with the renderer's ray and box queries; until then no part has
// one, and the queries that need it find nothing.
void DataModel::BuildAABBTree() {}

void DataModel::DestroyAABBTree() {
    m_aabbTree = nullptr;
}

// No part has a picking tree yet (see BuildAABBTree), so no ray or box meets a triangle.
int DataModel::RayQuery(const float* /*origin*/, const float* /*direction*/, float& nearest,
                        int& triangle) const {
    nearest = -1.0f;
    triangle = -1;
    return 0;
}

bool DataModel::BoxQuery(const float* /*centre*/, const float* /*halfExtents*/) const {
    return false;
}

void DataModel::ClearCpuData() {
    m_vertices.clear();
    m_normals.clear();
    m_indices.clear();
    m_mirroredIndices.clear();
    m_lineVertices.clear();
    m_lineIndices.clear();
    for (int g = 0; g < 4; ++g) ClearGroup(g);
    std::vector<std::uint32_t>().swap(m_edgeIndices);
}

void DataModel::ClearGroup(int group) {
    BatchGroup& g = m_groups[group];
    std::vector<RenderBatch>().swap(g.batches);
    g.count = 0;
}

// Buffer names are only ever made by the renderer on the main thread; it releases the GL
// objects before these records are dropped.
void DataModel::DeleteGroupBuffers(int group) {
    std::vector<BatchBuffers>().swap(m_groups[group].buffers);
}

void DataModel::ClearLayerPreview() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_previewCount = 0;
    std::vector<RenderBatch>().swap(m_groups[4].batches);
    m_groups[4].count = 0;
    std::vector<LineRecord>().swap(m_lineRecords);
}

void DataModel::DeleteLayerPreviewBuffers() {
    std::vector<BatchBuffers>().swap(m_groups[4].buffers);
    std::vector<LineRecordBuffers>().swap(m_lineBuffers);
}

namespace {

// out = a x b, column-major, in double.
void MultiplyMatrices(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void Widen(const float in[16], double out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = in[i];
}

}  // namespace

void DataModel::TransformVertices(const float matrix[16]) {
    if (m_kind == kPartMesh) return;
    double m[16], own[16], t[16];
    Widen(matrix, m);
    Widen(m_matrix, own);
    MultiplyMatrices(m, own, t);
    for (size_t i = 0; i + 2 < m_vertices.size(); i += 3) {
        const double x = m_vertices[i], y = m_vertices[i + 1], z = m_vertices[i + 2];
        m_vertices[i] = static_cast<float>(t[0] * x + t[4] * y + t[8] * z + t[12]);
        m_vertices[i + 1] = static_cast<float>(t[1] * x + t[5] * y + t[9] * z + t[13]);
        m_vertices[i + 2] = static_cast<float>(t[2] * x + t[6] * y + t[10] * z + t[14]);
    }
}

ViewData::ViewData() {
    SetIdentityMatrix(m_pickedMatrix);
    SetIdentityMatrix(m_matrix);
    SetIdentityMatrix(m_workMatrix);
    m_colour = DefaultModelColour.load(std::memory_order_relaxed);
    m_baseColour = m_colour;
}

ViewData::~ViewData() {
    Destroy();
}

void ViewData::Destroy() {
    for (DataModel* part : m_dataModels) delete part;
    std::vector<DataModel*>().swap(m_dataModels);
    m_pickedPart = nullptr;
}

void ViewData::BuildAABBTrees() {
    for (DataModel* part : m_dataModels)
        if (part != nullptr) part->BuildAABBTree();
}

void ViewData::DestroyAABBTrees() {
    for (DataModel* part : m_dataModels)
        if (part != nullptr) part->DestroyAABBTree();
}

bool ViewData::HasFlagged() const {
    return std::any_of(m_dataModels.begin(), m_dataModels.end(),
                       [](const DataModel* part) { return part != nullptr && part->m_kind != kPartMesh; });
}

bool ViewData::BoxHitsAny(const float centre[3], const float halfExtents[3]) const {
    for (const DataModel* part : m_dataModels)
        if (part != nullptr && part->m_aabbTree != nullptr && part->BoxQuery(centre, halfExtents))
            return true;
    return false;
}

bool ViewData::IsPointInside(float x, float y, float z) const {
    const float origin[3] = {x, y, z}, direction[3] = {1.0f, 0.0f, 0.0f};
    std::uint8_t hits = 0;
    for (const DataModel* part : m_dataModels) {
        if (part == nullptr) continue;
        float nearest;
        int triangle;
        hits = static_cast<std::uint8_t>(hits + part->RayQuery(origin, direction, nearest, triangle));
    }
    return (hits & 1) != 0;
}

void ViewData::RemoveFlagged() {
    std::erase_if(m_dataModels,
                  [](const DataModel* part) { return part != nullptr && part->m_kind != kPartMesh; });
}

void ViewData::TransformFlagged(const float matrix[16]) {
    double p[16], own[16], pm[16];
    Widen(matrix, p);
    Widen(m_matrix, own);
    MultiplyMatrices(p, own, pm);
    float combined[16];
    for (int i = 0; i < 16; ++i) combined[i] = static_cast<float>(pm[i]);
    for (DataModel* part : m_dataModels)
        if (part != nullptr && part->m_kind != kPartMesh) part->TransformVertices(combined);
}
