#pragma once
// TModel: the scene model that owns one triangle mesh. Every model read from a file, made
// as a primitive or text solid, built from a relief or voxelised is one; a stored print
// task is shown through one too (kind 6, no mesh facets).
//
// Road: model file -> reader factory -> CSTLModel -> TModel (measures, render data) ->
// placement baked into the mesh -> native file, STL export or print task.
//
// Threads: one thread at a time uses a TModel (its load worker, a page request worker or
// the main thread); only SuspendOperation and ResumeOperation come from another thread,
// and they only write the mesh's two atomic abort flags. Render fills write CPU-side lists.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "geometry/stl_model.h"
#include "glyptor/relief_types.h"
#include "model/model.h"
#include "toolpath/task_export.h"

class ImageModel;

// One mesh edge, listed once; `across` is null on an open edge.
struct TModelEdge {
    tagVertexNode* a = nullptr;
    tagVertexNode* b = nullptr;
    CFacet* across = nullptr;
    CFacet* owner = nullptr;
};

// The colour line of the native file's 4096-byte header for a colour word (red lowest).
std::string MakeColourHeader(std::uint32_t colour);
// Searches a header (up to its first zero byte, at most `length` bytes) for "TColor" and
// three numbers after it; true with the colour word (alpha 0xFF) when all three convert.
bool ParseColourHeader(const char* header, size_t length, std::uint32_t& colour);

// Start point of the next print task and the no-raft speed scale, set by ComputeTaskStart
// before every task export and read by it (the export's own names for them).
inline CPoint3D& TaskStartPoint = LayerStartPoint;
inline double& TaskNoRaftSpeedScale = FirstRaftLayerSpeedScale;  // 0.5 until the settings give a percentage

inline constexpr int kTaskNameRecordLength = 64;

class TModel : public Model {
public:
    TModel();
    // A new model (new id, fresh render data) holding the source's mesh or print task;
    // placement and colour are the caller's to copy.
    explicit TModel(const TModel& source);
    ~TModel() override;
    TModel& operator=(const TModel&) = delete;

    double ComputeArea(const double* matrix) override;
    void BackupMeasures() override;
    CBoundBox3D GetTransformedBoundBox(const double* matrix) override;
    bool OpenFile(const std::wstring& path) override;
    bool ReadFromHostFile(const std::wstring& path) override;
    void ApplyTransform(const double* matrix) override;
    void ResetTransform() override;
    void RepairMesh() override;
    // The repair in three steps, for a scene whose meshes only its main thread may change:
    // CopyMesh there, RepairModel (toolpath/model_services.h) of the copy on any thread,
    // AdoptMesh there again. AdoptMesh gives the old mesh back: render data, pick trees and
    // supports still point into it until they are rebuilt.
    std::unique_ptr<CSTLModel> CopyMesh() const;
    std::unique_ptr<CSTLModel> AdoptMesh(std::unique_ptr<CSTLModel> mesh);
    Model* Clone() override;
    bool SaveToFile(std::wstring& path) override;
    void AppendMeshTo(CSTLModel& mesh) override;
    void CreateViewData() override;
    void PrepareViewData() override;
    void BuildPickTrees() override;
    void FreePickTrees() override;
    void ResetViewMatrices() override;
    void FlipFacets() override;
    void ClearMirrorFlag() override;
    void ApplyMatrix(const float matrix[16], const bool& flip) override;
    void SuspendOperation() override;
    void ResumeOperation() override;
    void BuildSupportViewData() override;
    int Slice(SliceProgress& progress, const CBoundBox2D* plate) override;
    void CopyNormalSupports(SupportItemMap& target, int offset) override;
    void CopySuspendSupports(SupportItemMap& target, int offset) override;
    bool MarkOverhangFacets(float angle) override;
    bool FilterSupportSurfaces(float area) override;
    bool FindSupportEdges(float angle, float length) override;
    bool BuildSurfaceSupports(float distance) override;
    bool BuildEdgeSupports(float distance) override;
    void ClearSupportSurfaces() override;
    void ClearSupportMeshes() override;
    void ClearSupportEdges() override;
    void ClearSupports() override;
    void SetSupportLayer(int value) override;
    CBoundBox3D GetBoundBox() override;

    // Reads the path with the reader of its extension; true when it read at least a facet.
    static bool CreateReaderAndRead(const std::wstring& path, CSTLModel* mesh);
    // Binary STL of the mesh at the path with its extension made "stl" (the caller's path
    // is updated). False when the file cannot be opened or a write or the close fails.
    static bool ExportBinarySTL(std::wstring& path, CSTLModel& mesh);
    // The mesh as a native model file with the colour header, at the path with its
    // extension made "zq3" (the caller's path is updated); true when the writer succeeded.
    static bool WriteNativeFile(std::wstring& path, CSTLModel& mesh, std::uint32_t colour);
    bool LoadTaskFile(const std::wstring& path);
    // Record of nine floats (a, b, 0, c, d, 0, tx, ty, tz), or null for the model matrix.
    void TransformTask(const float* record);

    void RefreshBounds();
    void AppendModelFrom(TModel& other);
    void CreateViewDataCompact();
    void CreateFlatViewData();
    void AppendFlatViewData();
    static void CreateMeshViewData(DataModel* entity, CSTLModel& mesh);
    void BuildEdgeList();
    static void ClearFacetMarks(CSTLModel& mesh);

    // Creations from relief triangles, a voxelised source and primitive sizes (see
    // t_model_creation.cpp). Relief builds stop when the application is exiting.
    int CreateFromSurfaces(const std::vector<Surface>& surfaces, float* progress);
    void PreviewFromSurfaces(const std::vector<Surface>& surfaces, const std::wstring& name);

    // The same from the editor's bridge: a pipeline run, its triangles and the picture path
    // as the name. True when the mesh was built. Defined with the bridge they read
    // (relief_editor/t_model_relief.cpp), so model needs nothing of the editor.
    bool CreateFromImageModel(ImageModel* image, float* progress);
    void PreviewFromImageModel(ImageModel* image);
    // Half the voxel edge is `cell`; the source's picking trees must exist.
    void CreateVoxelModel(TModel& source, float cell);
    // `parameters`: four floats of sizes (as the page sends them), a "text;font" wide text
    // for type 12, or null for the generator's defaults.
    bool CreatePrimitive(int type, const void* parameters);
    void InitPrimitiveModel();

    CSTLModel* m_pMesh;  // owned, never null
    std::list<TModelEdge> m_edgeList;
    std::unique_ptr<std::wstring> m_pPrimitiveName;
    float m_fPrimitiveParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::wstring m_strPrimitiveText;

private:
    // The indexed fill of one entity from the mesh (positions, smoothed normals, both
    // index lists); `lines` adds the feature outline, `edges` the edge indices.
    static void FillIndexed(DataModel* entity, CSTLModel& mesh, bool lines);
    static void FillFlat(DataModel* entity, CSTLModel& mesh);
    static void FillOutline(DataModel* entity, CSTLModel& mesh);
    static CSTLModel* NewMesh(int supportLayers);
    // The mesh's volume and area into m_dVolume and m_dArea, in one sweep; `saved` sets
    // the saved pair too (a new or newly read mesh).
    void MeasureMesh(bool saved);
};
