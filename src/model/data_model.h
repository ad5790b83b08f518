#pragma once
// One drawable part of a model's render data: the model mesh (whose part also carries the
// layer-preview lines of a sliced model), a support surface, support edge lines or the path
// preview of a stored print task. It keeps the CPU lists, the ids of their ARB buffer objects,
// its own transform, display flags and a pick tree over its triangles.
//
// Lists: three floats a vertex (positions, one normal a vertex), three indices a triangle;
// the mirrored list holds the same triangles with the first and third vertex swapped.
// The model code fills the lists on any thread. The buffers are made and drawn by the view
// (DataModelRenderer) and deleted here through the deleter it installs
// (model/render_buffer_release.h), all on the main thread; a buffer id of 0 is "not made".

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/aabb_tree.h"

struct RenderBatch {
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<std::uint8_t> colours;
    std::vector<std::uint32_t> indices;
    int triangleCount = 0;
};

struct BatchBuffers {
    unsigned index = 0;
    unsigned vertex = 0;
    unsigned normal = 0;
    unsigned colour = 0;
};

struct BatchGroup {
    std::vector<RenderBatch> batches;
    std::vector<BatchBuffers> buffers;
    int first = 0;
    int last = 0;
    int count = 0;
};

// The lines of one sliced layer (or part of one).
struct LineRecord {
    std::vector<float> vertices;
    std::vector<std::uint8_t> colours;
    std::vector<std::uint32_t> indices;
    int segmentCount = 0;
    float lineWidth = 1.0f;  // at a view height of 600 pixels
    int flags = 0;           // 0x20: the print pauses at this layer
};

struct LineRecordBuffers {
    unsigned index = 0;
    unsigned vertex = 0;
    unsigned colour = 0;
    unsigned highlightColour = 0;
    unsigned dimmedColour = 0;
};

// Part kinds; a part of any kind but the mesh is a support part ("flagged").
inline constexpr int kPartMesh = 0;
inline constexpr int kPartSurfaceSupport = 1;
inline constexpr int kPartEdgeSupport = 2;
inline constexpr int kPartOverhangRegion = 3;
inline constexpr int kPartOverhangEdge = 4;

// Layer-preview records with this flag are drawn in the highlight colour, 1.5 times wider.
inline constexpr int kLineRecordPause = 0x20;

class DataModel {
public:
    DataModel() { Init(); }
    ~DataModel();
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    void Init();
    void Resize(int vertexCount, int triangleCount);
    void BuildEdgeIndices();
    void BuildAABBTree();
    void DestroyAABBTree();
    void ClearCpuData();
    void DeleteBuffers();
    void ClearGroup1();
    void ClearGroup2();
    void ClearGroup3();
    void ClearGroup4();
    void DeleteGroup1Buffers();
    void DeleteGroup2Buffers();
    void DeleteGroup3Buffers();
    void DeleteGroup4Buffers();
    void ClearLayerPreview();
    void DeleteLayerPreviewBuffers();

    bool NeedsBuffers() const;
    bool NeedsLineBuffers() const;

    // Hits along the ray; the nearest distance and triangle (-1, -1 without a hit). 0 and the
    // outputs untouched without a tree or when the part is hidden.
    int RayQuery(float ox, float oy, float oz, float dx, float dy, float dz, float* nearest,
                 int* triangle) const;
    int RayQuery(const float origin[3], const float direction[3], float& nearest, int& triangle) const;
    bool BoxQuery(const float centre[3], const float halfExtents[3]) const;
    void GetTriangle(int triangle, float corners[9]) const;
    // Support parts only: every vertex v becomes (m * m_matrix) * v, in double precision.
    void TransformVertices(const float* m);
    void DumpToFile(const std::string& path) const;

    bool IsFlagged() const { return m_kind != 0; }
    AABBTree* GetAABBTree() const { return m_aabbTree.get(); }

    float m_matrix[16];
    bool m_mirrorState = false;
    bool m_tinted = false;
    bool m_highlighted = false;
    bool m_visible = true;
    bool m_useKindColour = true;
    int m_kind = 0;
    bool m_isPathPreview = false;
    // Colour word of support surface parts: red in the lowest byte, alpha in the highest.
    std::uint32_t m_partColour = 0xFF000000u;
    // Guards the layer-preview records against clearing while they are drawn.
    std::mutex m_mutex;
    std::vector<float> m_vertices;
    std::vector<float> m_normals;
    std::vector<std::uint32_t> m_indices;
    std::vector<std::uint32_t> m_mirroredIndices;
    std::vector<std::uint32_t> m_edgeIndices;
    std::vector<float> m_lineVertices;
    std::vector<std::uint32_t> m_lineIndices;
    unsigned m_vertexBuffer = 0;
    unsigned m_indexBuffer = 0;
    unsigned m_mirroredIndexBuffer = 0;
    unsigned m_normalBuffer = 0;
    unsigned m_edgeIndexBuffer = 0;
    unsigned m_lineVertexBuffer = 0;
    unsigned m_lineIndexBuffer = 0;
    BatchGroup m_groups[5];
    std::vector<LineRecord> m_lineRecords;
    std::vector<LineRecordBuffers> m_lineBuffers;
    int m_previewFirst = 0;
    int m_previewLast = 0;
    int m_previewCount = 0;

private:
    void ClearGroup(int group);
    void DeleteGroupBuffers(int group);

    // The tree keeps the results of its last query: a worker's voxel queries and the main
    // thread's picking of the same part take turns.
    mutable std::mutex m_queryMutex;

public:
    std::unique_ptr<AABBTree> m_aabbTree;
};

// The layer-preview colours of a record: own colours times 0.33, truncated.
std::uint8_t DimmedColour(std::uint8_t value);
