#pragma once
// Render data of a scene model: one ViewData per model, owning its DataModel parts (the
// model's own mesh first, then support parts). The model code fills the CPU-side lists on
// any thread; only the renderer, on the main thread, turns them into OpenGL buffers and
// deletes those buffers again.
//
// Conventions:
// - Matrices are 16 floats, column-major (translation in 12..14).
// - Colour words are 32 bits with red in the lowest byte, then green, blue and alpha, so
//   their bytes in memory read R, G, B, A.
// - A part whose kind is not 0 is a support part ("flagged").

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Process-wide default model colour, read whenever a model's render data is made and
// replaced by the page request that changes it.
inline constexpr std::uint32_t kInitialDefaultModelColour = 0xFFFFCC33;
extern std::atomic<std::uint32_t> DefaultModelColour;

// Picking tree over a part's vertex and index lists.
class AABBTree;

// A batch of coloured triangles of one geometry group.
struct RenderBatch {
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<std::uint8_t> colours;  // R, G, B per vertex
    std::vector<std::uint32_t> indices;
    int triangleCount = 0;
};

struct BatchBuffers {
    std::uint32_t index = 0, vertex = 0, normal = 0, colour = 0;
};

struct BatchGroup {
    std::vector<RenderBatch> batches;
    std::vector<BatchBuffers> buffers;
    int first = 0, last = 0;
    int count = 0;
};

// Lines of one group of sliced layers in the layer preview.
struct LineRecord {
    std::vector<float> vertices;
    std::vector<std::uint8_t> colours;   // R, G, B per vertex
    std::vector<std::uint32_t> indices;  // two per segment
    int segmentCount = 0;
    float lineWidth = 1.0f;
    int flags = 0;  // 0x20: the print pauses at this layer
};

struct LineRecordBuffers {
    std::uint32_t index = 0, vertex = 0, colour = 0, highlightColour = 0, dimmedColour = 0;
};

// Part kinds.
inline constexpr int kPartMesh = 0;
inline constexpr int kPartSurfaceSupport = 1;
inline constexpr int kPartEdgeSupport = 2;
inline constexpr int kPartOverhangRegion = 3;
inline constexpr int kPartOverhangEdge = 4;

class DataModel {
public:
    DataModel() { Init(); }
    ~DataModel();
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    // Every field back to its initial value (lists emptied, buffers forgotten).
    void Init();
    // 3n floats of positions and normals, 3t entries in both index lists; new entries are
    // zero. The picking tree refers to the lists and is dropped first.
    void Resize(int vertexCount, int triangleCount);
    // Six entries per triangle (a, b, c): (a, b), (b, c), (c, a).
    void BuildEdgeIndices();
    void BuildAABBTree();
    void DestroyAABBTree();
    // Vertex, normal, index, line and group 1..4 lists emptied; edge indices freed.
    void ClearCpuData();
    // Batches of group 1..4 released, count 0. Any thread.
    void ClearGroup1() { ClearGroup(0); }
    void ClearGroup2() { ClearGroup(1); }
    void ClearGroup3() { ClearGroup(2); }
    void ClearGroup4() { ClearGroup(3); }
    // Buffers of group 1..4 deleted. Main thread only.
    void DeleteGroup1Buffers() { DeleteGroupBuffers(0); }
    void DeleteGroup2Buffers() { DeleteGroupBuffers(1); }
    void DeleteGroup3Buffers() { DeleteGroupBuffers(2); }
    void DeleteGroup4Buffers() { DeleteGroupBuffers(3); }
    // Under m_mutex: preview count 0, group-5 batches and line records released. Any thread.
    void ClearLayerPreview();
    // Buffers of group 5 and of every line record deleted, both lists emptied. Main thread.
    void DeleteLayerPreviewBuffers();
    // Ray from the origin along the direction: the hit count (0 without a tree or when not
    // visible), the nearest distance and its triangle (-1 each without a hit).
    int RayQuery(const float origin[3], const float direction[3], float& nearest, int& triangle) const;
    // Any triangle overlapping the box; false without a tree.
    bool BoxQuery(const float centre[3], const float halfExtents[3]) const;
    // Support parts only: v = (M x m_matrix) x v, in double on the affine part.
    void TransformVertices(const float matrix[16]);

    float m_matrix[16];
    std::uint8_t m_mirrorState;
    std::uint8_t m_tinted;
    std::uint8_t m_highlighted;
    std::uint8_t m_visible;
    std::uint8_t m_useKindColour;
    int m_kind;
    std::uint8_t m_isPathPreview;
    std::mutex m_mutex;
    std::uint32_t m_partColour;
    std::vector<float> m_vertices;
    std::vector<float> m_normals;
    std::vector<std::uint32_t> m_indices;
    std::vector<std::uint32_t> m_mirroredIndices;
    std::vector<std::uint32_t> m_edgeIndices;
    std::vector<float> m_lineVertices;
    std::vector<std::uint32_t> m_lineIndices;
    std::uint32_t m_vertexBuffer, m_indexBuffer, m_mirroredIndexBuffer, m_normalBuffer, m_edgeIndexBuffer;
    std::uint32_t m_lineVertexBuffer, m_lineIndexBuffer;
    BatchGroup m_groups[5];  // groups 1..4, then the layer preview's batches
    std::vector<LineRecord> m_lineRecords;
    std::vector<LineRecordBuffers> m_lineBuffers;
    int m_previewFirst;
    int m_previewLast;
    int m_previewCount;
    AABBTree* m_aabbTree;

private:
    void ClearGroup(int group);
    void DeleteGroupBuffers(int group);
};

class ViewData {
public:
    ViewData();
    ~ViewData();
    ViewData(const ViewData&) = delete;
    ViewData& operator=(const ViewData&) = delete;

    // Destroys every part and empties the list.
    void Destroy();
    int GetDataModelSize() const { return static_cast<int>(m_dataModels.size()); }
    // First part, or null without parts.
    DataModel* FirstDataModel() const { return m_dataModels.empty() ? nullptr : m_dataModels.front(); }

    void BuildAABBTrees();
    void DestroyAABBTrees();
    bool HasFlagged() const;
    // A part with a picking tree has a triangle overlapping the box.
    bool BoxHitsAny(const float centre[3], const float halfExtents[3]) const;
    // Odd number of hits along +x over the visible parts with a tree, in their own frames.
    bool IsPointInside(float x, float y, float z) const;
    // Removes the support parts from the list without destroying them; order kept.
    void RemoveFlagged();
    // Every support part's vertices become (P x m_matrix x part m_matrix) x v.
    void TransformFlagged(const float matrix[16]);

    std::vector<DataModel*> m_dataModels;  // owned
    int m_id = 0;
    std::uint8_t m_selected = 0;
    std::uint8_t m_buffersDirty = 0;
    std::uint8_t m_mirrored = 0;
    float m_extent[6] = {};
    std::uint8_t m_reliefPreview = 0;
    std::uint8_t m_visible = 1;
    int m_pickedTriangle = 0;
    float m_pickedVertices[9] = {};
    float m_pickedNormal[3] = {};
    std::uint8_t m_supportEditMode = 0;
    std::uint8_t m_ghost = 0;
    std::uint8_t m_pickFaceMode = 0;
    float m_pickedMatrix[16];
    int m_displayMode = 1;
    DataModel* m_pickedPart = nullptr;
    std::uint8_t m_supportReset = 0;
    float m_rotation[3] = {0.0f, 0.0f, 0.0f};
    float m_translation[3] = {0.0f, 0.0f, 0.0f};
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_matrix[16];
    float m_workMatrix[16];
    std::uint32_t m_colour;
    std::uint32_t m_shadeColour = 0xFF333333;
    std::uint32_t m_lineColour = 0xFF191919;
    float m_lineWidth = 1.5f;
    std::uint32_t m_baseColour;
};

void SetIdentityMatrix(float matrix[16]);
