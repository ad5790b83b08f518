#pragma once
// Model: what every object of the scene is (a mesh model, a group, a stored print task),
// with the observer pair through which a model tells the scene renderer and the scene
// manager that it changed. The scene manager owns the models, registers them by id in the
// registry, attaches the observers and sets ChangeKind right before it calls Notify.
//
// Threads: models are built, changed and notified on the caller's thread (load and
// generate workers, page request threads, the main thread); the scene manager serialises
// work on one model, so a model holds no lock. Ids come from one atomic counter. OpenGL
// buffers of the render data are made and deleted on the main thread only.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "geometry/geometry_types.h"
#include "model/support_item.h"
#include "model/view_data.h"
#include "toolpath/print_settings.h"
#include "toolpath/slice_param.h"

class CPathPlan;
class CPrintMaterial;
class CSTLModel;
struct TaskPath;
struct PrinterInfo;
struct VH_MAT_PRINTSET;

class Obersverable;

class Obersever {
public:
    virtual ~Obersever() = default;
    // The observer reads the source's ChangeKind.
    virtual void Update(Obersverable* source) = 0;
};

class Obersverable {
public:
    virtual ~Obersverable() = default;
    virtual void Notify() = 0;

    // Attached observers in attach order; not owned.
    std::list<Obersever*> m_observers;
};

// ChangeKind values, set by the caller right before Notify.
inline constexpr int kChangeRemoved = 1;
inline constexpr int kChangeChanged = 2;       // render data must be refreshed
inline constexpr int kChangeAddedArrange = 3;  // added, to be arranged on the plate
inline constexpr int kChangeAddedInPlace = 4;  // added where it is

// m_nKind values.
inline constexpr int kModelFromFile = 0;
inline constexpr int kModelCopy = 1;
inline constexpr int kModelGroup = 2;
inline constexpr int kModelRelief = 3;
inline constexpr int kModelPrimitive = 4;
inline constexpr int kModelPrintTask = 6;

// Process-wide render layer mode of the layer preview, set by a page request; 2 is the
// outline mode.
inline constexpr int kInitialRenderLayerMode = 1;
inline constexpr int kRenderLayerOutline = 2;
extern std::atomic<int> RenderLayerMode;

using SupportItemMap = std::map<std::int32_t, SupportItem*>;

// target[key + offset] = item (and the item's id follows) for every item of `from`; the
// items are shared, not copied.
void CopySupportItems(const SupportItemMap& from, SupportItemMap& target, int offset);

// The layer preview's colour of a path of the given kind (R, G, B), and of the segment that
// closes a closed loop; the page's legend names them.
void LayerPreviewPathColour(std::int32_t kind, std::uint8_t rgb[3]);
inline constexpr std::uint8_t kLayerPreviewClosingColour[3] = {209, 25, 25};

class Model : public Obersverable {
public:
    Model();
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Virtual operations, in slot order.
    void Notify() override;
    // Matrices are 16 doubles, column-major; null means the render data's model matrix.
    virtual double ComputeArea(const double* matrix) = 0;
    virtual void BackupMeasures() = 0;
    virtual CBoundBox3D GetTransformedBoundBox(const double* matrix) = 0;
    virtual bool OpenFile(const std::wstring& path) = 0;
    virtual bool ReadFromHostFile(const std::wstring& path) = 0;
    virtual void ApplyTransform(const double* matrix) = 0;
    virtual void ResetTransform() = 0;
    virtual void RepairMesh() = 0;
    virtual Model* Clone() = 0;
    // The path may be changed to the one written.
    virtual bool SaveToFile(std::wstring& path) = 0;
    virtual void AppendMeshTo(CSTLModel& mesh) = 0;
    virtual void CreateViewData() = 0;
    virtual void PrepareViewData() = 0;
    virtual void BuildPickTrees() = 0;
    virtual void FreePickTrees() = 0;
    virtual void ResetViewMatrices() = 0;
    virtual void FlipFacets() = 0;
    virtual void ClearMirrorFlag() = 0;
    virtual void ApplyMatrix(const float matrix[16], const bool& flip) = 0;
    virtual void SuspendOperation() = 0;
    virtual void ResumeOperation() = 0;
    virtual void BuildSupportViewData() = 0;
    // 1 on success; plate may be null (no clipping).
    virtual int Slice(SliceProgress& progress, const CBoundBox2D* plate) = 0;
    // After a successful slice: a new print task of the model from the oldest sliced model,
    // with the bound print settings; 1 when the export answered 100, kExportNothingSliced
    // (101) when the part gave no layer (thinner than one layer), else -1.
    int ExportTask(const std::uint8_t* userName);
    // The model file's base name + ".tsk" as UTF-16 code units in a zeroed field.
    void MakeTaskName(std::uint8_t* destination, int length);
    // The layer start point and the no-raft speed scale of the next export from the local
    // settings, the model's bounds and the current printer's build area.
    void ComputeTaskStart();
    virtual void CreatePathViewData();
    virtual void CopyNormalSupports(SupportItemMap& target, int offset) = 0;
    virtual void CopySuspendSupports(SupportItemMap& target, int offset) = 0;
    virtual bool MarkOverhangFacets(float angle) = 0;
    virtual bool FilterSupportSurfaces(float area) = 0;
    virtual bool FindSupportEdges(float angle, float length) = 0;
    virtual bool BuildSurfaceSupports(float distance) = 0;
    virtual bool BuildEdgeSupports(float distance) = 0;
    virtual void ClearSupportSurfaces() = 0;
    virtual void ClearSupportMeshes() = 0;
    virtual void ClearSupportEdges() = 0;
    virtual void ClearSupports() = 0;
    virtual void SetSupportLayer(int value) = 0;
    virtual CBoundBox3D GetBoundBox() = 0;

    // Support preview (model_supports.cpp), with the values the page sends: index is the
    // 0-based row of the chosen list (surface list or edge list), -1 for none.
    void DeleteSupports();
    // Destroys every item of both support maps and empties them (the render parts stay).
    void DestroySupportItems();
    void ChooseSupport(int index, bool surfaceList);
    void EnableSupport(int index, bool enable, bool surfaceList);
    void SetSupportVisible(int index, bool visible, bool surfaceList);
    void RenderSupports(bool showMesh, bool surfaceList, bool display);
    void SwitchSupportList(bool surfaceList, bool showMesh);
    void HideAllSupports();
    void ApplySupportDisplay();
    void ShowSupports(bool show);
    void RenderAllSupports(bool show, bool showMesh, bool surfaceList);
    void FilterSupportsByArea(float area);
    // One row per item in key order: page number, area (or length), lowest z, enabled,
    // shown, joined by ",".
    void GetSupportList(std::vector<std::wstring>& rows, bool surfaceList);
    // Columns: 2 area, 3 lowest z, 4 length, 5 the last column with the disabled items
    // after the enabled ones; anything else the key.
    void GetSupportListSorted(int column, bool surfaceList, bool ascending, std::vector<std::wstring>& rows);
    // Page row of the item showing the part; 0 when none does.
    int FindSupportId(const DataModel* part) const;

    // Names shown for m_strFileName; appends ".zq3" to a name without extension.
    void BuildDisplayNames();
    // drive is always empty; folder keeps its trailing "/"; extension keeps its ".".
    static void SplitModelPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
                               std::wstring& stem, std::wstring& extension);
    void CallCreatePathViewData() { CreatePathViewData(); }
    // Called after slicing when the layer preview is kept.
    void KeepPreview() {}
    // Model matrix and every part's matrix back to identity.
    void IdentityViewDataMatrices();

    // On the first render part; nothing without one. Buffer deletions: main thread only.
    void DeletePreviewBuffers();
    void DeleteGroup2Buffers();
    void DeleteGroup3Buffers();
    void DeleteGroup4Buffers();
    void DeletePathPreviewBuffers();
    void ClearPreviewRecords();
    void ClearGroup2Records();
    void ClearGroup3Records();
    void ClearGroup4Records();
    void ClearPathPreviewRecords();

    // Segment solids of the layer preview, float32 throughout, written from *out on (the
    // pointer is not advanced): 12, 24 and 48 floats.
    static void SegmentQuad(const CPoint3D& a, const CPoint3D& b, float h, float w, float** out);
    static void SegmentDiamond(const CPoint3D& a, const CPoint3D& b, float h, float w, float** out);
    static void SegmentPrism(const CPoint3D& a, const CPoint3D& b, float h, float w, float** out);

protected:
    // The layers of a task in groups of equal upper flag bits, one line record per group.
    void AddTaskPathRecords(DataModel* r, CPathPlan& task);
    // One line record of the paths (nothing when they hold no point).
    void AddPathLayerRecord(DataModel* r, const std::vector<const TaskPath*>& paths, std::int32_t flags,
                            float height);

public:
    std::int32_t m_nVertexNum = 0;
    std::int32_t m_nFacetNum = 0;
    double m_dVolume = 0.0;
    double m_dArea = 0.0;
    double m_dSavedVolume = 0.0;
    double m_dSavedArea = 0.0;
    CBoundBox3D m_boundBox;
    std::wstring m_strFileName;
    std::wstring m_strDisplayPath;
    std::wstring m_strShortName;
    std::uint8_t m_bReliefPreview = 0;
    std::uint8_t m_bGroup = 0;
    ViewData* m_viewData = nullptr;  // owned
    std::uint32_t m_nId = 0;
    std::int32_t ChangeKind = 0;
    SliceParam m_sliceParam;
    CPathPlan* m_pTask = nullptr;  // owned
    PrinterInfo* m_pPrinterInfo = nullptr;
    std::int32_t m_nMaterialCount = 0;
    CPrintMaterial* m_pMaterial = nullptr;
    VH_MAT_PRINTSET* m_pPrintSet = nullptr;
    DirectPrintParam m_printOptions;
    void* m_pJobBuffer = nullptr;  // the print-job controller's, opaque here
    std::int32_t m_nUnit = 1;      // 1 millimetre, 2 inch
    std::int32_t m_nKind = kModelFromFile;
    std::int32_t m_nPrimitiveType = 0;
    SupportItemMap m_surfaceSupports;  // owns the items
    SupportItemMap m_edgeSupports;     // owns the items
    std::uint8_t m_bIsSurface = 1;
    std::uint8_t m_bIsRenderSTL = 0;
    std::uint8_t m_bIsRenderAll = 1;
    float m_fSupportLayer = 3.0f;
    float m_fSupportAngle = 30.0f;
    float m_fSupportArea = 3.0f;
};

// The UTF-8 text as UTF-16 code units (little endian) in a zeroed field of `length` bytes.
void PutUtf16Field(const std::string& utf8, std::uint8_t* destination, int length);

// The id the next constructed model would take minus one (the count of ids handed out).
std::uint32_t LastModelId();
