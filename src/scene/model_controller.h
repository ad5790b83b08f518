#pragma once
// The owner of the scene: every model on the build plate is created, registered, changed and
// removed through this singleton. It keeps the printer's build volume, the work queues of the
// loading and primitive workers, the models deleted for undo, the selection that picking
// remembers and the flags other threads wait on (busy, slicing, cancelled).
//
// Threads: the main thread, page-request threads, the manager's own workers and the status
// thread all come here. The registry has no lock of its own: every walk or change of it goes
// through RegistryLock(), which the scene's other users (the renderer, the loaders) take
// too. The busy, slicing and cancel flags are atomics polled without a lock.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/once_singleton.h"
#include "geometry/geometry_types.h"
#include "geometry/layout/layout_random.h"
#include "model/data_manager.h"
#include "model/model.h"
#include "printjob/slice_job_progress.h"
#include "relief_editor/relief_scene.h"
#include "scene/model_undo_history.h"
#include "scene/upload_scene_state.h"
#include "store/publish_scene.h"
#include "toolpath/model_services.h"
#include "view/model_control.h"

class DataManager;
class GLSence;
class TaskModel;
class TModel;
struct Surface;

// A request of the page's base-model panel: the generator type first; the reserved words
// and the text travel with it unread.
struct BasicModelRequest {
    int type = 0;
    int reserved[3] = {0, 0, 0};
    std::wstring text;
};

// The support preview settings a model keeps for slicing, with the defaults of a new model.
struct SupportPreviewSettings {
    std::uint8_t isSurface = 1;
    std::uint8_t isRenderStl = 0;
    std::uint8_t isRenderAll = 1;
    float layer = 3.0f;
    float angle = 30.0f;
    float area = 3.0f;
};

class ModelController : public OnceSingleton<ModelController>,
                        public Obersever,
                        public ModelControl,
                        public PublishScene,
                        public ReliefScene {
    friend class OnceSingleton<ModelController>;

public:
    ~ModelController() override;

    // Models notify the renderer only; the manager is never attached.
    void Update(Obersverable* source) override;

    // Binds the registry and the scene renderer on the first call only.
    void InitScene();
    GLSence* Scene() const override { return m_scene; }

    // Every registered model stops its running operation, then the cancel flag is set.
    void SuspendOperation();
    // Every registered model may run again, then the cancel flag is cleared.
    void ResumeOperation();

    void GetModelIdList(std::vector<int>& ids) override;
    // Registered models with render data that are selected and not relief previews (0 while
    // the renderer shows the relief view).
    int GetSelectedModelCount() override;
    int GetSelectedNonTaskModelCount();
    // The model's box under its current transform; the empty box for an unknown id.
    CBoundBox3D GetModelBoundBox(int id) override;
    // The "graphic" text of the current language, or the source text.
    std::wstring GetGraphicText(const std::wstring& text) override;
    // Recomputes the transformed box into the model (doubles) and its render data (floats).
    void UpdateModelBounds(Model* model) override;
    bool SetModelLayerThickness(int id, double value);
    bool GetModelLayerThickness(int id, double& value);

    // Registers a model under the registry lock; false when the id is taken (the caller
    // keeps the model then).
    bool RegisterModel(Model* model);
    // The registered model of the id, or null.
    Model* FindModel(int id) override;
    std::recursive_mutex& RegistryLock() override { return m_registryLock; }
    DataManager* Registry() const { return m_registry; }
    bool IsSceneBound() const { return !m_firstInit; }

    // Undo history (model_controller_undo.cpp). Actions advance the step counter once, then
    // number every record with NextUndoStepNumber.
    ModelUndoHistory& UndoHistory() { return m_undo; }
    void AdvanceUndoStep() override { m_undo.AdvanceStep(); }
    int NextUndoStepNumber();
    ModelUndoStep MakeUndoStep(int id, int kind, int step);
    void PushAddStep(int id);
    void PushBasicStep(int id);
    void PushTransformStep(int id) override;
    void PushDeleteStep(Model* model);
    void PushTransformStepsForOthers(int id);
    void PushTransformStepsForAll();
    void SnapshotInitialState(int id);
    void CollectModelTreeIds(Model* model, std::vector<int>& ids);
    void DropUndoStepsOfModel(int id);
    void Undo();
    void CancelAlign() { Undo(); }
    void ResetModelsToInitialState();
    void ClearUndoHistory();
    // The page's undo button is enabled while this is true.
    bool CanUndo() const { return !m_undo.Empty(); }

    // Selection basics and scene edits (model_controller_edit.cpp).
    void ClearSelection() override;
    void SelectOnlyModel(int id);
    void SelectTwoModels(int a, int b);
    void SelectAllModels() override;
    void SetModelSelected(int id, bool selected);
    void GetSelectedIds(std::vector<int>& ids) override;
    int GetSelectedModelId() override;
    void GetSelectionCenter(float& x, float& y, float& z) override;
    void SetSelectedModelDisplayMode(int attribute);
    void SaveSelectionState();
    void RestoreSelectionState();
    void DeleteSelectedModels() override;
    void DeleteAllModels() override;
    void MirrorSelectedModels(int axis);
    // The selected models become millimetre or inch models (no undo step).
    void SetModelUnitMM();
    void SetModelUnitInch();
    // The task model (the highest id of kind 6) leaves the scene; its deletion follows on the
    // main queue.
    void RemoveTaskModel();
    void ChangePlaneSize(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax);
    Model* FindRemovedModel(int id);
    bool TakeRemovedModel(int id);
    void AppendRemovedModel(Model* model) { m_removedModels.push_back(model); }
    // A deleted model kept for undo keeps what bringing it back needs (its mesh, render data,
    // supports and slice result): its pick trees and GL buffers go, and come back with it.
    static void ReleaseKeptForUndo(Model* model);
    static void RestoreKeptForUndo(Model* model);
    // Deletes a registered model for good: notified as removed, its undo records erased.
    void RemoveModel(Model* model);
    void DropNewestUndoStep() { m_undo.PopNewestStep(); }

    // Selection queries, click and rubber-band selection (model_controller_selection.cpp).
    bool IsModelSelected(int id);
    void SelectTaskModels();
    void ShowOnlyModel(int id);
    void ShowSelectedModelsOnly();
    void MarkAllModelsVisible();
    void SetUnselectedModelsVisible(bool visible);
    CBoundBox3D GetSelectionBoundBox() override;
    CBoundBox3D GetAllModelsBoundBox();
    // The one model with render id `id` is selected, every other one not.
    void SetActiveModel(int id) override;
    void GetAllModelsSize(float& x, float& y, float& z);
    // Short names of the selected models ("error_fileName.zq3" for an unnamed one).
    void GetSelectedModelNames(std::vector<std::wstring>& names) override;
    // File name (base name and extension) of every model's shortened path.
    void GetAllModelFileNames(std::vector<std::wstring>& names);
    int GetSelectedFacetCount();
    int GetTotalFacetCount();
    int CountTaskModels();
    bool IsSelectionChanged() override;
    // Window pixels, y up; 1 when a model was hit.
    int PickModelAt(int x, int y, bool additive) override;
    void SelectModelsInRect(bool additive) override;

    // Model loading (model_controller_load.cpp).
    void Load3DModel(const std::wstring& path);
    void LoadWorker();
    void LoadProgressWorker(Model* model);
    bool LoadModelFile(const std::wstring& path, Model* model);
    double GetLoadingProgress();
    void ShowTooLargeModelsWarning() override;
    void PlaceModelOnPlate(Model* model);
    // Automatic placement (model_controller_layout.cpp).
    // Lays every model with geometry out on the plate with the layout genetic algorithm,
    // keeping the spacing between neighbours, centres the group and sets each model on the
    // floor; false (nothing changed) without such models or when the layout refuses them.
    // Models that do not fit on the plate (larger than it, or no room left once the larger
    // ones are placed) are set down in a row beside the plate, marked (MarkModelsOffPlate),
    // and their ids go to `offPlate` in scene order; when none fits, the first of them is
    // centred on the plate instead (a scale to fit leaves it there).
    bool ArrangeModels(std::vector<int>& offPlate);
    bool AutoArrangeModels() override;
    // Sets one new model down on the plate floor in the free place nearest the plate's centre,
    // the layout spacing clear of every other model, which stays where it is; centred on the
    // plate when no place is free.
    void PlaceModelInFreeSpace(Model* model);
    // The boxes of every model with geometry but `except`.
    std::vector<CBoundBox3D> TakenFootprints(const Model* except);
    // The centre (x, y) nearest to the target, on a 1 mm grid about it, where the footprint of
    // `box` lies on the plate the layout spacing clear of every taken box; false when there is
    // no such place.
    bool FindFreePlace(const CBoundBox3D& box, double targetX, double targetY,
                       const std::vector<CBoundBox3D>& taken, double& x, double& y);
    // Where the models that do not fit are set down: this far to the right of the plate.
    static constexpr double kBesidePlateClearance = 10.0;
    // The footprint lies on the plate (the build-volume check's margin allowed).
    bool LiesOnPlate(const CBoundBox3D& box) const;
    // Models left beside the plate are drawn in the out-of-volume colour until they are moved
    // onto the plate again (UpdateModelBounds).
    void MarkModelsOffPlate(const std::vector<int>& ids);
    bool IsMarkedOffPlate(int id);
    static constexpr std::uint32_t kOutOfVolumeColour = 0xff0000ffu;  // opaque red
    // The page is told which models do not fit (`what`: "copy"), by name.
    void TellModelsOffPlate(const std::wstring& what, const std::vector<int>& ids);
    // The models' short names as a JSON array of texts (UTF-8).
    std::string ModelNamesJson(const std::vector<int>& ids);
    // Page values: refused (false, the old value kept) when out of range.
    bool SetLayoutSpacing(double millimetres);
    bool SetLayoutOptions(const AutoLayoutOptions& options);
    double GetLayoutSpacing() const { return m_layoutSpacing; }
    const AutoLayoutOptions& GetLayoutOptions() const { return m_layoutOptions; }
    // Restarts the placement's random draws: the same seed and models give the same layouts.
    void SetLayoutSeed(std::uint32_t seed) { m_layoutRandom.Seed(seed); }
    static constexpr double kMaxLayoutSpacing = 50.0;
    double m_layoutSpacing = 5.0;
    AutoLayoutOptions m_layoutOptions;
    CLayoutRandom m_layoutRandom;
    // Waits until no load worker runs (the shutdown sequence and tests).
    void JoinLoadWorker();
    // Told the whole batch's progress in percent after each file (100 after the last one).
    void SetLoadProgressListener(std::function<void(int)> listener);
    // The services above the scene that a load reports to, installed at start-up: the usage
    // count of each file queued, and the recent-file list for each file read into the scene
    // (called on the load worker).
    struct LoadServices {
        std::function<void()> countLoad;
        std::function<void(const std::wstring& path)> addRecentFile;
    };
    void SetLoadServices(LoadServices services);

    // Model information for the page (model_controller_info.cpp). The panel's sixteen
    // measures of the selected model; the task text of a model with a print task (1, else 0
    // and the texts untouched); the task popup of the model with the id.
    void SendModelInfoToPage() override;
    int GetModelInfoText(Model* model, std::wstring& info, std::wstring& path);
    void ShowModelInfo(int id) override;

    // Supports of changed models (model_controller_support.cpp): the support parts and the
    // support items go, the preview settings return to their defaults (null does nothing).
    void ResetModelSupport(Model* model) override;
    void ResetSupportOfSelectedModels() override;

    // Support editing (model_controller_support_edit.cpp). The scene enters it for the
    // selected model and leaves it through SetSupportPreviewParams. Callable from the main
    // thread or a page worker: the scene's view state, the support items and the support
    // parts are changed on the main thread (synchronous hand-over), the support
    // construction runs on the caller's thread. Lists: 1 the surface ("normal") list, 0 the
    // edge ("suspend") list; item indices are 0-based within the list.
    int GetSelectedNonTaskModelId();
    void ResetSelectedModelSupport();
    void ApplySupportParams(Model* model, float angle, float area, float edgeLength);
    void EnterSupportEdit(float angle, float area, float edgeLength);
    void SetSupportPreviewParams(bool renderStl, bool renderAll, bool isSurface, float layer, float angle,
                                 float area);
    // The selected model's preview settings; the defaults without a selected model.
    SupportPreviewSettings GetSelectedSupportParams();
    void ClearSupportFlagsOfVisibleModels();
    void ClearSupportChangeFlags();
    void RefreshSupportsOfAllModels();
    void ApplySupportDisplayOfVisibleModels();
    void ChooseSupportArea(int index, bool list);
    void EnableSupportModel(int index, int enable, int list);
    void SetSupportModelVisible(int index, int visible, int list);
    void RenderSupportModelStl(int showMesh, int list, bool display);
    void RenderSupportModelAll(int all, int showMesh, int list);
    void SortSupportModels(int column, int list, bool ascending, std::vector<std::wstring>& rows);
    void SetSupportArea(float area);
    void SetSupportLayer(unsigned layer);
    void RebuildSupportParts(std::vector<std::wstring>& rows, int list);
    void ConvertSupportType(int list, int showMesh);
    void ConfirmSupportPreview();
    void ClearSelectedSupportParts();
    void HideSupportParts();

    // Print-volume checks, slicing for a print job and task models
    // (model_controller_slicing.cpp, model_controller_print_volume.cpp).
    bool CheckModelsInPrintVolume();
    // Failing models turn red, the others take their model colour again. useStoredThickness
    // off: layerThickness (the page's choice) is the raft layer thickness.
    void MarkOutOfVolumeModels(bool useStoredThickness, float layerThickness);
    // x and y only: 0 b inside a, 1 b encloses a, 2 apart, 3 overlapping.
    static int BoxRelation(const CBoundBox3D& a, const CBoundBox3D& b);
    // Whether the model fails the build-volume test against the widened volume box, with
    // the compensated nozzle height and the raft layer thickness.
    static bool FailsPrintVolume(const CBoundBox3D& modelBox, const CBoundBox3D& widenedVolume,
                                 double nozzleHeight, double raftThickness);
    // Writes the current placement into the mesh and rebuilds the render data and pick trees
    // (slicing, export and support editing begin with it).
    void BakeModelPlacement(Model* model);
    // The slice thread of a print job: the selected models are sliced in id order; the slice
    // result stays in m_sliceResult. Buffer deletions are handed to the main thread.
    void SliceSelectedModels(SliceJobProgress* progress, CBoundBox2D& plate, bool preview);
    void SetModelSliceParam(int id, SliceParam& param);
    void SetModelPrintSet(int id, PrinterInfo* printer, int materialCount, CPrintMaterial* material,
                          VH_MAT_PRINTSET* printSet, const DirectPrintParam& printRecord, void* job);
    CPathPlan* GetTaskOfTaskModel();
    TaskModel* GetTaskModel();
    void ApplyTaskModelTransform();
    int GetSlicedModelList(std::vector<CPathPlan*>& tasks);
    // The pause mark of the previewed top layer of every selected sliced model; the number of
    // task layers whose pause changed (0: none of them could take it).
    int ToggleSuspendLayer();

    // Primitive and text solids (model_controller_primitives.cpp). Page index of the
    // base-model panel to generator type (0 outside 1..12); requests are served in order by
    // one worker, each waiting for its drop animation.
    static int MapBaseModelType(int pageIndex);
    void RequestBasicModel(const BasicModelRequest& request);
    void BasicModelWorker();
    void GenerateBasicModel(int type);
    void DropAnimationThread(ViewData* view);
    // New sizes of the single selected primitive, or a new string of the single selected
    // text solid; one undo step each.
    void SetBasicModelParameter(float p1, float p2, float p3, float p4);
    void SetFontModelParameter(const std::wstring& text);
    bool IsSelectedBasicModel() override;
    // Waits until no primitive worker runs (the shutdown sequence and tests).
    void JoinBasicModelWorker();

    // Copy, merge, repair, voxelize and colour (model_controller_copy.cpp,
    // model_controller_merge.cpp, model_controller_repair.cpp, model_controller_colour.cpp).
    // Copy counts above kMaxCopyCount and voxel sizes outside VoxelSizeRange are refused.
    void CopySelectedModels(int n) override;
    Model* CloneModel(int id);
    // Beside the selection whose centre is given, moved by dx, dy.
    void PlaceCopy(Model* copy, float dx, float dy, const float centre[3]);
    // The move (dx, dy) of a copy of the selection whose box is given to the free place on the
    // plate nearest to it; false when none is free, with the move to beside the plate, right
    // of every model.
    bool CopyOffset(const CBoundBox3D& box, float& dx, float& dy);
    void GetSelectedModelIds(std::vector<int>& ids);
    // Merge, repair, undo, reset and the relief operations may be called on any thread; the
    // scene changes on the main thread (the caller waits for it), a repair's long part stays
    // on the caller's.
    void MergeSelectedModels() override;
    void PushMergeStep(int id);
    void FixSelectedModels();
    // The voxel sizes the selection accepts: from half its largest extent (below 1 mm) or
    // 1 mm up to that extent; false without a selection.
    bool VoxelSizeRange(float& lowest, float& highest) override;
    void VoxelizeSelectedModels(float cellSize) override;
    // A voxel model on the calling thread: the main thread, or from a source of the main thread.
    int VoxelizeModel(Model* source, float cell);
    // The parts of a voxelisation: the source is taken on the main thread, the voxels are
    // made on any thread and added on the main thread (model_controller_repair.cpp).
    struct VoxelJob;
    void TakeVoxelSource(Model& model, float cell, VoxelJob& job);
    void BuildVoxelModel(VoxelJob& job);
    int AddVoxelModel(std::unique_ptr<TModel> voxels);
    void ChangeSelectedModelsColor(std::uint32_t colour);
    void RestoreModelColors();

    // Relief models of the image editor (model_controller_relief.cpp). The relief model is the
    // registered model with the relief flag and the highest id. Previews fill its render data
    // straight from the editor's triangles (the template and photo-frame previews append their
    // frame's triangles to the caller's vector first); saves give it a mesh, put it into the
    // undo history and empty the caller's vector; the framed saves add their frame beside it.
    void LoadLocalStepImage(const std::wstring& path);
    bool HasReliefModel();
    Model* FindReliefModel();
    void RemoveReliefModel() override;
    void PreviewPlainRelief(std::vector<Surface>& surfaces, const std::wstring& name) override;
    void PreviewTemplateRelief(std::vector<Surface>& surfaces, const std::wstring& name) override;
    void PreviewPhotoFrameRelief(std::vector<Surface>& surfaces, const std::wstring& name) override;
    void SaveReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) override;
    void SaveTemplateReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) override;
    void SavePhotoFrameReliefModel(std::vector<Surface>& surfaces, const std::wstring& name) override;
    // The relief straight from the editor's bridge, sx and sy millimetres per picture pixel.
    void PreviewImageRelief(float sx, float sy);
    void SaveImageRelief(float* progress, float sx, float sy);

    // Export for upload and publishing (model_controller_upload_export.cpp). Every file goes
    // to the upload folder UploadFolder(); a file there is never overwritten. The exports run
    // on the store's workers: the scene switches, the drawing and the snapshots are handed to
    // the main thread. m_exportMap holds the upload path of each exported model,
    // m_exportFiles the three whole-selection pictures, m_exportPictures the per-model ones,
    // all under m_exportListsLock.
    static std::wstring UploadFolder();
    // The models of the ids (task models and unknown ids skipped), placement baked, merged into
    // one file at path; false when nothing was written (no model, cancelled, write failed).
    bool SaveModelsToFile(const std::vector<int>& ids, const std::wstring& path, ModelFileFormat format);
    // The selected non-task models as one native file.
    bool SaveModelsToFile(const std::wstring& path);
    // 1 with the three whole-selection pictures in views; 0 when nothing is selected or the
    // folder cannot be made.
    int PrepareUploadPackage(std::vector<std::wstring>& views) override;
    int CollectUploadState(UploadSceneState& state);
    // Takes the state over. 1, or 0 when the folder cannot be made (the scene is restored).
    int ExportModelsForUpload(UploadSceneState* state, bool clearFolder);
    bool PrepareUploadFolder(bool clearFolder);
    void ShowSupportsOfSelectedModels(bool show);
    void ExportWholeViewImages();
    void ExportModelImages(const UploadSceneState& state);
    // View 1 front, 2 back, 3 home; the selection fitted to min(height / 2, 500) pixels.
    void TakeSelectionSnapshot(int view, const std::wstring& path);
    // The selected models' files at their recorded paths; a model that could not be written
    // is left out of modelPaths. A cancel removes what the export wrote and answers nothing.
    void CloneSelectedModelsForExport(std::vector<std::wstring>& modelPaths,
                                      std::vector<std::wstring>& modelImages,
                                      std::wstring& coverImage) override;
    // 1 when a baked copy of the model was written at path; 0 for an unknown id, a cancel or
    // a failed write.
    int CloneModelForExport(const std::wstring& path, int id);
    void ClearUploadFolder();
    // The model file and its panorama picture for publishing; false (nothing written, the
    // publish lock free) when cancelled, too large or unreadable.
    bool ExportPublishFiles(const std::wstring& sourcePath, std::wstring& panoramaPath,
                            std::wstring& modelPath) override;
    void RenderPanoramaImage(Model* model, const std::wstring& path);
    // Destroys the publish models on the main thread, later.
    void FreePublishModels();
    // The store's name for the same release, after a sub-model publishing run.
    void ExportPublishImages() override { FreePublishModels(); }
    bool CopyModelFileToUpload(int id);
    static constexpr int kMaxPublishFacets = 4000000;
    std::mutex m_exportListsLock;
    // Sleeps of the export's waits (the publish lock, the redraw); tests make them instant.
    std::function<void(int milliseconds)> m_exportSleep;
    // Told the step (3 opening, 6 read, 8 placed) right before each cancel test of a publish
    // export; tests cancel from it.
    std::function<void(int step)> m_publishStepObserver;

    // Camera presets for the page (model_controller_page.cpp), by name ("front", "right",
    // "left", "back", "bottom", "top"; others do nothing).
    void ChangeView(const std::wstring& name);

    // Shared flags.
    bool IsCancelled() const { return m_cancelled.load(); }
    // Stops a running or starting publish export (the sub-model publishing cancel).
    void SetCancelFlag() override { m_cancelled.store(true); }
    int GetBusyFlag() const { return m_busy.load(); }
    void SetBusyFlag(int value) { m_busy.store(value); }
    int GetSlicingFlag() const override { return m_slicing.load(); }
    const float* PrintVolume() const override { return m_printVolume; }
    bool IsPrintView() const override { return m_printView; }
    bool IsPageOpen() const override { return m_pageOpen; }
    bool IsUploadMode() const override { return m_uploadMode; }
    void SetUploadMode(bool on) override { m_uploadMode = on; }
    void SetSlicingFlag(int value) { m_slicing.store(value); }
    // The renderer's relief view, read by the selection counts.
    void SetReliefViewShown(bool shown) override { m_reliefView.store(shown); }

    // The printer's build volume in millimetres: xmin, ymin, zmin, xmax, ymax, zmax.
    float m_printVolume[6] = {6.0f, -262.0f, 0.0f, 213.0f, -3.0f, 210.0f};
    float m_pendingPrintVolume[6] = {0, 0, 0, 0, 0, 0};
    std::atomic<bool> m_autoArrange{true};  // set by the page, read by the load worker
    bool m_printView = false;
    bool m_propertyMenu = false;
    // The page has one of its panels open over the 3D view ("async_open_start" until
    // "async_open_exit"); the view offers no context menu meanwhile.
    bool m_pageOpen = false;
    int m_sliceResult = 0;
    std::atomic<Model*> m_loadingModel{nullptr};  // the model being read, for the progress poll
    // Written by the store page, read by the load worker.
    std::atomic<bool> m_uploadMode{false};
    bool m_supportRotateChoice = false;
    float m_supportZoomFactor = 1.0f;

    // A plate-size change that arrived during support editing, applied when it ends.
    std::mutex m_pendingPlateLock;
    bool m_pendingPlateChange = false;  // under m_pendingPlateLock, with m_pendingPrintVolume

    std::vector<unsigned> m_rememberedSelection;
    std::map<int, bool> m_savedSelection;
    std::vector<Model*> m_removedModels;  // owned, kept for undo
    std::vector<Model*> m_loadBatch;
    std::wstring m_tooLargeList;
    std::map<int, std::wstring> m_exportMap;
    std::vector<std::wstring> m_exportFiles;
    std::vector<std::wstring> m_exportPictures;
    std::mutex m_exportMutex;
    std::atomic<std::uint8_t> m_publishLock{0};
    std::vector<Model*> m_publishModels;  // owned
    std::wstring m_savePath;
    // Written by the load worker and Load3DModel under the queue lock, polled without it.
    std::atomic<int> m_filesDone{0};
    std::atomic<int> m_filesQueued{0};

    // The load queue and the lock under which it is pushed, read and popped.
    std::deque<std::wstring> m_loadQueue;
    std::mutex m_loadQueueLock;

private:
    ModelController();
    // Calls `visit` for every registered model in ascending id order, under the registry lock.
    template <class Visit>
    void ForEachModel(Visit visit);
    int CountSelected(bool withTaskModels);
    void CloseLoadBatch();
    // The registered model of kind 6 with the highest id, or null.
    Model* LastTaskModel();
    void ConvertSelectedUnits(int unit);
    CBoundBox3D BoundBoxOf(bool selectedOnly);
    void RememberSelection();
    void MoveGizmoToSelection();
    void ToggleWithInfo(int id);
    // Unmarks a model marked off the plate once its new bounds lie on the plate.
    void FollowOffPlateMark(Model* model);
    std::set<int> m_offPlateIds;             // under m_registryLock
    std::atomic<bool> m_anyOffPlate{false};  // m_offPlateIds is not empty

    bool m_firstInit = true;
    GLSence* m_scene = nullptr;  // set by InitScene; null before it
    DataManager* m_registry = nullptr;
    std::recursive_mutex m_registryLock;
    std::atomic<bool> m_cancelled{false};
    // The mesh copy a repair is working on, stopped by SuspendOperation with the models.
    std::mutex m_repairLock;
    CSTLModel* m_repairing = nullptr;
    std::atomic<int> m_slicing{0};
    std::atomic<int> m_busy{0};
    std::atomic<bool> m_reliefView{false};

    // The primitive worker: runs while m_basicWorkerRunning, decided under m_basicQueueLock.
    std::deque<BasicModelRequest> m_basicQueue;
    std::mutex m_basicQueueLock;
    std::thread m_basicThread;
    bool m_basicWorkerRunning = false;
    // Waits for a queue's worker to stop, serving the main queue when called on the main
    // thread, then joins it.
    static void JoinWorkerThread(std::mutex& queueLock, const bool& running, std::thread& thread);
    template <class Regenerate>
    void RegenerateSelectedPrimitive(bool sizes, Regenerate regenerate, const wchar_t* failure);
    // Undo of a merge and of a primitive's parameters (model_controller_undo.cpp).
    void UndoMerge(int id);
    void RegeneratePrimitiveFrom(const ModelUndoStep& record);

    // Relief placement (model_controller_relief.cpp).
    void CentreReliefModel(Model* model, float extentCentreX, float extentCentreY, float rotateX);
    void PlaceImageRelief(Model* model, float sx, float sy);
    void ApplyReliefTransform(Model* model, const float rotation[3], const float translation[3], float cx,
                              float cy);
    void PreviewRelief(std::vector<Surface>& surfaces, const std::wstring& name, int shape);
    void FinishReliefPreview(Model* model, bool created, bool checkCancel);
    void SaveFramedRelief(std::vector<Surface>& surfaces, const std::wstring& name, bool photoFrame);
    // The saved relief's measures and undo group; with Announce also arranged, notified,
    // snapshotted and selected alone.
    void RecordSavedRelief(Model* model);
    void AnnounceSavedRelief(Model* model);
    void LeaveReliefView();

    ModelUndoHistory m_undo;
    // The load worker: runs while m_loadWorkerRunning, decided under m_loadQueueLock.
    std::thread ModelLoadThreadHandle;
    bool m_loadWorkerRunning = false;
    std::mutex m_listenerLock;
    std::function<void(int)> m_progressListener;
    LoadServices m_loadServices;
    LoadServices GetLoadServices();
};

// Registered models in ascending id order, under the registry lock.
template <class Visit>
void ModelController::ForEachModel(Visit visit) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    if (m_registry == nullptr || m_registry->m_pModels == nullptr) return;
    for (const auto& [id, object] : *m_registry->m_pModels) {
        auto* model = dynamic_cast<Model*>(object);
        if (model != nullptr) visit(model);
    }
}

// Destroys models that left every list: at once on the main thread, else handed to it
// without waiting. The freed memory goes back to the system.
void DestroyModelsOnMainThread(std::vector<Model*> models);
// Hands the heap's free pages back to the system: glibc keeps freed chunks in its arenas,
// so a process that held large models stays as large after deleting them otherwise.
void ReturnFreedMemory();
