// Export for upload and publishing: the selection as one native file, the upload package of
// the model store (model files, three pictures of each model and three of the whole
// selection) and a model file prepared for publishing with its panorama picture.
//
// These run on the model store's worker threads. Everything the renderer reads while it
// draws (scene switches, visibility and selection flags, model matrices) is changed on the
// main thread, in the same hand-over that draws and saves the snapshot.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "geometry/stl_model.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"

namespace {

constexpr int kSolidRenderMode = 1;
constexpr int kViewFront = 1;
constexpr int kViewBack = 2;
constexpr int kViewHome = 3;
constexpr int kSnapshotPixelLimit = 500;

// The work captures the caller's locals by reference, which holds only because the worker waits
// here until the main thread has run it. A posted call that returns at once, as in
// FreePublishModels, has to own its data.
void OnMain(const std::function<void()>& work) {
    platform::MainQueue::RunSync(work);
}

std::wstring Lowered(std::wstring text) {
    return WStringToLower(text);
}

// The part of a path after its last "/" or "\" and before its last "." (all of it without a
// ".").
std::wstring PathStem(const std::wstring& path) {
    // The folders are cut off before the dot is looked for, so a dot in a folder name does not
    // count: "C:\a.b\part" gives "part" and "C:\a.b\part.v2.zq3" gives "part.v2". A path ending in
    // a slash gives an empty stem.
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

std::wstring BaseNameOf(const std::wstring& name) {
    std::wstring base, extension;
    SplitFileName(name, base, extension);
    return base;
}

// A name made unique the way every export names its files: while `taken(name)` holds, the
// counter goes up and its decimal value is appended ("x", "x1", "x12", ...). The counter is
// the caller's, so one naming step keeps counting across its files.
template <class Taken>
std::wstring UniqueName(std::wstring name, int& counter, Taken taken) {
    while (taken(name)) {
        ++counter;
        name += std::to_wstring(counter);
    }
    return name;
}

// A temporary model that is destroyed on the main thread when the export lets go of it.
struct MainThreadDelete {
    void operator()(Model* model) const {
        if (model != nullptr) DestroyModelsOnMainThread({model});
    }
};
using TemporaryModel = std::unique_ptr<Model, MainThreadDelete>;

// The publish lock, taken in steps of a millisecond and released on every way out.
class PublishLockHold {
public:
    PublishLockHold(std::atomic<std::uint8_t>& lock, const std::function<void(int)>& sleep) : m_lock(lock) {
        std::uint8_t free = 0;
        while (!m_lock.compare_exchange_weak(free, 1)) {
            // A failed exchange writes the value it found into free. Without the reset to 0 the
            // next try would expect 1 and succeed while another call still holds the lock.
            free = 0;
            if (sleep) {
                sleep(1);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    ~PublishLockHold() { m_lock.store(0); }
    PublishLockHold(const PublishLockHold&) = delete;
    PublishLockHold& operator=(const PublishLockHold&) = delete;

private:
    std::atomic<std::uint8_t>& m_lock;
};

std::shared_ptr<GLView> SceneView(GLSence* scene) {
    return std::dynamic_pointer_cast<GLView>(scene->GetView());
}

// Main thread: the frame drawn into the view's target without presenting it, then the
// snapshot rectangle saved to the scene's snapshot path. Nothing without a view.
void DrawAndSaveSnapshot(GLSence* scene) {
    const std::shared_ptr<GLView> view = SceneView(scene);
    if (view == nullptr || view->Host() == nullptr || !view->Host()->MakeCurrent()) {
        WriteLog(L"snapshot skipped, no view: ", scene->m_snapshotPath);
        return;
    }
    view->Host()->BindTarget();
    view->drawWithoutSwap();
    // The finished frame is read back from the view's own target.
    view->Host()->BindTarget();
    scene->SaveSnapshot();
}

void SetViewSwapping(GLSence* scene, bool on) {
    if (const std::shared_ptr<GLView> view = SceneView(scene)) view->m_bIsSwap = on;
}

// The switches every snapshot begins with.
void SnapshotSceneSwitches(GLSence* scene) {
    // Neither this function nor TakeSelectionSnapshot puts the switches back.
    // ExportModelsForUpload and RenderPanoramaImage turn the platform, the footprints and the view
    // animation on again once their pictures are done.
    scene->m_showPlatform = false;
    scene->m_animateViews = false;
    scene->m_showGizmo = false;
    scene->ShowModelInfo(false);
    scene->m_showFootprints = false;
    scene->m_showLayerPreview = false;
    scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
}

// s of the snapshot fit: the larger side of the box's window rectangle over
// min(height / 2, 500) pixels.
float SnapshotScale(GLSence* scene, const CBoundBox3D& box) {
    int lo[2], hi[2];
    scene->ProjectBoxToScreen(box, lo, hi);
    const int side = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // Half the window height, but no more than 500: a window 800 high gives 400, one 1400 high
    // gives 500. With a limit of 400, a box whose larger side is 200 pixels gives s = 0.5, which
    // the callers turn into an enlargement by 2; from 1 upwards they leave the size alone.
    const int limit = std::min(scene->m_windowSize[1] / 2, kSnapshotPixelLimit);
    if (limit <= 0) return 0.0f;
    return static_cast<float>(side) / static_cast<float>(limit);
}

}  // namespace

std::wstring ModelController::UploadFolder() {
    return GetTempFolderPath() + L"/UpLoad";
}

// --- One native file of the selection ----------------------------------------------------

bool ModelController::SaveModelsToFile(const std::wstring& path) {
    std::vector<int> ids;
    GetSelectedModelIds(ids);
    return SaveModelsToFile(ids, path, ModelFileFormat::kNative);
}

// Changes the registered models on its way: each one taken into the file has its support reset and
// its placement baked, and its undo steps give way to a fresh initial state. The result is false
// when no id could be used, when the export was cancelled and when the write failed.
bool ModelController::SaveModelsToFile(const std::vector<int>& ids, const std::wstring& path,
                                       ModelFileFormat format) {
    GLSence* scene = m_scene;
    if (scene != nullptr) {
        OnMain([scene] {
            scene->m_showFootprints = false;
            scene->m_showOutlines = false;
            scene->m_autoFitCamera = false;
            scene->m_showLayerPreview = false;
            scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
        });
    }
    // The group only lends its members their place in one file: they stay registered and
    // are taken out again before it goes.
    auto group = std::make_unique<MergeModel>();
    group->m_bGroup = 1;
    bool cancelled = false;
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr || model->m_nKind == kModelPrintTask) continue;
        ResetModelSupport(model);
        model->ResetTransform();
        BakeModelPlacement(model);
        group->AddModel(model);
        if (model->m_nKind == kModelPrimitive) model->m_nKind = kModelFromFile;
        DropUndoStepsOfModel(id);
        SnapshotInitialState(id);
        if (IsCancelled()) {
            cancelled = true;
            break;
        }
    }
    bool written = false;
    if (!group->m_members.empty()) {
        const std::uint32_t first = group->m_members.front()->m_viewData->m_baseColour;
        std::uint32_t colour = first;
        // The group is written in one colour: the members' own if they agree, else the default.
        // The mask leaves the top byte out, so 0xFF3366CC and 0x803366CC count as the same colour,
        // and the first member's word is then used with its top byte.
        for (const Model* member : group->m_members) {
            if ((member->m_viewData->m_baseColour & 0x00FFFFFFu) != (first & 0x00FFFFFFu))
                colour = DefaultModelColour.load();
        }
        group->m_viewData->m_colour = colour;
        group->m_viewData->m_baseColour = colour;
        if (!cancelled) {
            if (format == ModelFileFormat::kNative) {
                std::wstring target = path;
                written = group->SaveToFile(target);
            } else {
                CSTLModel mesh;
                group->AppendMeshTo(mesh);
                written = mesh.WriteBinarySTL(WStringToString(path).c_str()) != 0;
            }
            if (!written) WriteLog(L"SaveModelsToFile failed: ", path);
        }
    }
    group->m_members.clear();
    group->m_viewData->m_dataModels.clear();
    group.reset();
    if (scene != nullptr) {
        OnMain([scene] {
            scene->m_showFootprints = true;
            scene->m_showOutlines = true;
            scene->m_autoFitCamera = true;
            scene->UpdateBaseTypePopup(false);
            scene->UpdateGizmoPosition();
        });
    }
    m_cancelled.store(false);
    return written;
}

// --- The upload package --------------------------------------------------------------------

int ModelController::PrepareUploadPackage(std::vector<std::wstring>& views) {
    auto state = std::make_unique<UploadSceneState>();
    if (CollectUploadState(*state) == 0) return 0;
    const int result = ExportModelsForUpload(state.release(), true);
    std::lock_guard lock(m_exportListsLock);
    views = m_exportFiles;
    return result;
}

// Notes the selection twice: selectedIds lists the models to export, while the map holds the flag
// of each model with view data, selected or not. The export selects one model after another, so
// the unselected ones need their flag written back too.
int ModelController::CollectUploadState(UploadSceneState& state) {
    GetSelectedIds(state.selectedIds);
    if (state.selectedIds.empty()) return 0;
    ForEachModel([&state](Model* model) {
        if (model->m_viewData != nullptr)
            state.selected[static_cast<int>(model->m_nId)] = model->m_viewData->m_selected;
    });
    if (m_scene != nullptr) {
        state.clipPlaneOn = m_scene->m_clipPlaneOn;
        state.renderMode = m_scene->m_renderMode;
    }
    return 1;
}

// Puts the scene into its picture state, has the pictures taken and puts the scene back. The model
// files are not written here: m_exportMap just records their paths, and
// CloneSelectedModelsForExport writes them afterwards. Without a state, a scene or a folder the
// result is 0.
int ModelController::ExportModelsForUpload(UploadSceneState* taken, bool clearFolder) {
    const std::unique_ptr<UploadSceneState> state(taken);
    if (state == nullptr) return 0;
    GLSence* scene = m_scene;
    if (scene == nullptr) return 0;
    OnMain([&] {
        if (state->clipPlaneOn) {
            scene->SetClipPlane(false, 0);
            scene->HideGizmo();
        }
        if (state->renderMode != kSolidRenderMode) scene->SetRenderMode(kSolidRenderMode);
        ShowSupportsOfSelectedModels(false);
    });
    const auto restoreScene = [&] {
        if (state->clipPlaneOn) {
            scene->SetClipPlane(true, 0);
            scene->PushClipPlanePosition();
        }
        ShowSupportsOfSelectedModels(true);
        if (state->renderMode != kSolidRenderMode) scene->SetRenderMode(state->renderMode);
    };
    if (!PrepareUploadFolder(clearFolder)) {
        OnMain(restoreScene);
        return 0;
    }
    OnMain([this] { ShowSelectedModelsOnly(); });
    // The whole views come first: they show all selected models, while ExportModelImages narrows
    // visibility and selection to one model at a time. The order also pairs the view's swapping,
    // which ExportWholeViewImages turns off and ExportModelImages turns on again at its end.
    ExportWholeViewImages();
    ExportModelImages(*state);
    OnMain([&] {
        MarkAllModelsVisible();
        // The selection is written back before restoreScene runs, because
        // ShowSupportsOfSelectedModels goes by the selected flags; run earlier, it would reach
        // just the model exported last.
        for (const auto& [id, selected] : state->selected) SetModelSelected(id, selected);
        scene->SetHomeView();
        scene->m_animateViews = true;
        scene->m_showPlatform = true;
        scene->m_showFootprints = true;
        scene->m_showGizmo = true;
        restoreScene();
    });
    scene->RequestRedraw();
    if (m_exportSleep) {
        m_exportSleep(30);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return 1;
}

bool ModelController::PrepareUploadFolder(bool clearFolder) {
    {
        std::lock_guard lock(m_exportListsLock);
        // Swapping with an empty temporary gives up the storage as well as the entries. The lists
        // are emptied even when clearFolder is false; names still on disk are then avoided by the
        // existence checks passed to UniqueName.
        std::map<int, std::wstring>().swap(m_exportMap);
        std::vector<std::wstring>().swap(m_exportFiles);
        std::vector<std::wstring>().swap(m_exportPictures);
    }
    const std::wstring folder = UploadFolder();
    if (clearFolder) DeletePath(folder + L"/");
    return CreateDir(folder) == 0;
}

void ModelController::ShowSupportsOfSelectedModels(bool show) {
    ForEachModel([show](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) model->ShowSupports(show);
    });
}

void ModelController::ExportWholeViewImages() {
    GLSence* scene = m_scene;
    if (scene == nullptr) return;
    OnMain([scene] { SetViewSwapping(scene, false); });
    const std::wstring folder = UploadFolder() + L"/";
    int counter = 0;
    // One picture is looked for on behalf of all three, as they share the base. If wholeview_1.bmp
    // exists the base becomes wholeview1, and if that is taken too, wholeview12.
    const std::wstring base = UniqueName(L"wholeview", counter, [&folder](const std::wstring& name) {
        return IsFileExist(folder + name + L"_1.bmp");
    });
    std::wstring paths[3];
    {
        std::lock_guard lock(m_exportListsLock);
        for (int i = 0; i < 3; ++i) {
            paths[i] = folder + base + L"_" + std::to_wstring(i + 1) + L".bmp";
            m_exportFiles.push_back(paths[i]);
        }
    }
    TakeSelectionSnapshot(kViewFront, paths[0]);
    TakeSelectionSnapshot(kViewBack, paths[1]);
    // The order fixes the index: the home view is the third path in m_exportFiles, and
    // CloneSelectedModelsForExport takes views[2] as the cover.
    TakeSelectionSnapshot(kViewHome, paths[2]);
}

void ModelController::ExportModelImages(const UploadSceneState& state) {
    GLSence* scene = m_scene;
    if (scene == nullptr) return;
    const std::wstring folder = UploadFolder() + L"/";
    // Kept outside the loop, the counter goes on across the models. For three models that are all
    // called part, in an empty folder, the suffixes are empty, 1 and 2: the third starts from an
    // empty suffix again, finds it taken and appends the raised counter.
    int counter = 0;
    for (int id : state.selectedIds) {
        std::wstring shortName, filePath;
        {
            std::lock_guard<std::recursive_mutex> lock(m_registryLock);
            Model* model = FindModel(id);
            if (model == nullptr) continue;
            shortName = model->m_strShortName;
            filePath = model->m_strFileName;
        }
        OnMain([this, id] {
            ShowOnlyModel(id);
            SelectOnlyModel(id);
        });
        const std::wstring name = BaseNameOf(shortName);
        const std::wstring stem = PathStem(filePath);
        // The picture and the model file share the appended counter; a name is taken when
        // either file exists or another model of this export already holds the model file.
        std::wstring suffix;
        {
            std::lock_guard lock(m_exportListsLock);
            // The model files are written later, so the disk alone would not show that an earlier
            // model of this loop has claimed the name.
            const auto recorded = [this](const std::wstring& path) {
                return std::any_of(m_exportMap.begin(), m_exportMap.end(),
                                   [&path](const auto& entry) { return entry.second == path; });
            };
            const auto taken = [&](const std::wstring& suffixed) {
                const std::wstring modelFile = folder + stem + suffixed + L".zq3";
                return IsFileExist(folder + name + suffixed + L"_1.bmp") || IsFileExist(modelFile) ||
                       recorded(modelFile);
            };
            suffix = UniqueName(L"", counter, taken);
            for (int i = 1; i <= 3; ++i)
                m_exportPictures.push_back(folder + name + suffix + L"_" + std::to_wstring(i) + L".bmp");
            m_exportMap[id] = folder + stem + suffix + L".zq3";
        }
        TakeSelectionSnapshot(kViewFront, folder + name + suffix + L"_1.bmp");
        TakeSelectionSnapshot(kViewBack, folder + name + suffix + L"_2.bmp");
        TakeSelectionSnapshot(kViewHome, folder + name + suffix + L"_3.bmp");
    }
    OnMain([scene] { SetViewSwapping(scene, true); });
}

// Takes one picture in one hand-over, so no other main-thread work runs between the enlargement
// and its reversal. The view is set before the box is measured, because its window rectangle
// depends on the camera, and the snapshot rectangle is computed after the enlargement so that it
// fits what is drawn.
void ModelController::TakeSelectionSnapshot(int view, const std::wstring& path) {
    GLSence* scene = m_scene;
    if (scene == nullptr) return;
    OnMain([&] {
        SnapshotSceneSwitches(scene);
        if (view == kViewHome) {
            scene->SetHomeView();
        } else if (view == kViewBack) {
            scene->SetBackView();
        } else if (view == kViewFront) {
            scene->SetFrontView();
        }
        const CBoundBox3D box = GetSelectionBoundBox();
        const float s = SnapshotScale(scene, box);
        // A selection with no window rectangle (s of 0) is drawn as it is.
        const bool enlarged = s > 0.0f && s < 1.0f;
        if (enlarged) scene->ScaleSelectedUniform(box, 1.0f / s);
        scene->ComputeSnapshotRect();
        scene->m_snapshotPath = path;
        DrawAndSaveSnapshot(scene);
        // Takes the enlargement back with the same box: for s = 0.25 the selection was scaled by 4
        // and is now scaled by 0.25, so the next picture measures the size the models had before.
        if (enlarged) scene->ScaleSelectedUniform(box, s);
    });
}

// Second half of an upload: writes the model files of the selection to the paths that
// ExportModelsForUpload recorded. modelPaths is added to and gets just the files that were
// written, modelImages is replaced, and coverImage changes only when exactly three whole views are
// recorded.
void ModelController::CloneSelectedModelsForExport(std::vector<std::wstring>& modelPaths,
                                                   std::vector<std::wstring>& modelImages,
                                                   std::wstring& coverImage) {
    std::vector<int> ids;
    GetSelectedIds(ids);
    std::vector<std::wstring> written;
    bool cancelled = false;
    for (int id : ids) {
        if (IsCancelled()) {
            cancelled = true;
            break;
        }
        std::wstring path;
        {
            std::lock_guard lock(m_exportListsLock);
            const auto it = m_exportMap.find(id);
            if (it != m_exportMap.end()) path = it->second;
        }
        if (CloneModelForExport(path, id) == 1) written.push_back(path);
    }
    // Asked once more because a cancel during the last model would otherwise go unnoticed; the
    // flag is cleared right after.
    cancelled = cancelled || IsCancelled();
    std::vector<std::wstring> pictures, views;
    {
        std::lock_guard lock(m_exportListsLock);
        pictures = m_exportPictures;
        views = m_exportFiles;
    }
    m_cancelled.store(false);
    if (cancelled) {
        // A stopped upload sends nothing: what this export wrote goes again.
        for (const auto* list : {&written, &pictures, &views}) {
            for (const std::wstring& file : *list) DeletePath(file);
        }
        return;
    }
    modelPaths.insert(modelPaths.end(), written.begin(), written.end());
    modelImages = pictures;
    if (views.size() == 3) coverImage = views[2];
}

// Writes a copy with the placement applied, rather than baking the registered model as
// SaveModelsToFile does. Clone, matrix, mirror flag and colour are taken under both locks so that
// they belong together; transforming and saving then work on the private copy with the locks
// released. Returns 1 when the file was written and is found on disk, else 0.
int ModelController::CloneModelForExport(const std::wstring& path, int id) {
    TemporaryModel copy;
    float matrix[16];
    bool mirrored = false;
    std::uint32_t colour = 0;
    {
        std::lock_guard lock(m_exportMutex);
        std::lock_guard<std::recursive_mutex> registry(m_registryLock);
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) return 0;
        copy.reset(model->Clone());
        model->m_viewData->GetMatrix(matrix);
        mirrored = model->m_viewData->m_mirrored;
        colour = model->m_viewData->m_baseColour;
    }
    if (copy == nullptr) return 0;
    if (IsCancelled()) {
        copy->SuspendOperation();
        return 0;
    }
    copy->m_viewData->m_mirrored = mirrored;
    double placement[16];
    for (int i = 0; i < 16; ++i) placement[i] = matrix[i];
    copy->ApplyTransform(placement);
    copy->m_viewData->m_colour = colour;
    copy->m_viewData->m_baseColour = colour;
    if (path.empty()) {
        WriteLogFormat("CloneModelForExport: no upload path recorded for model %d", id);
        return 0;
    }
    std::wstring target = path;
    if (!copy->SaveToFile(target) || !IsFileExist(target)) {
        WriteLog(L"CloneModelForExport: could not write ", path);
        return 0;
    }
    return 1;
}

void ModelController::ClearUploadFolder() {
    DeletePath(UploadFolder() + L"/");
}

// --- Publishing ------------------------------------------------------------------------------

bool ModelController::ExportPublishFiles(const std::wstring& sourcePath, std::wstring& panoramaPath,
                                         std::wstring& modelPath) {
    m_tooLargeList.clear();
    // Declared before the flag guard and the model, the lock is released last: the model goes
    // first, then the cancel flag is cleared, and only then can the next publishing call get in.
    // In another order the clearing could wipe out a cancel meant for that next call.
    const PublishLockHold hold(m_publishLock, m_exportSleep);
    // Every way out below releases the lock (the hold) and the model (its owner) and clears
    // the cancel flag.
    struct ClearCancel {
        std::atomic<bool>& flag;
        ~ClearCancel() { flag.store(false); }
    } const clearCancel{m_cancelled};
    TemporaryModel owner(new TModel());
    Model* model = owner.get();
    std::wstring stemText, extension;
    SplitFileName(sourcePath, stemText, extension);
    extension = Lowered(extension);
    const auto cancelledAt = [this](int step) {
        if (m_publishStepObserver) m_publishStepObserver(step);
        return IsCancelled();
    };
    if (cancelledAt(3)) return false;
    const bool opened = model->OpenFile(sourcePath);
    // Tested ahead of opened: a model over the limit is reported through m_tooLargeList without a
    // message box, whatever OpenFile returned. Exactly kMaxPublishFacets facets still pass.
    if (model->m_nFacetNum > kMaxPublishFacets) {
        m_tooLargeList += stemText + L"\n";
        return false;
    }
    if (cancelledAt(6)) return false;
    if (!opened) {
        ShowMessageBox(TranslateText(L"Loading Failed"), TranslateText(L"ERROR"), 0, L"", L"", L"");
        return false;
    }
    model->PrepareViewData();
    if (cancelledAt(8)) return false;
    ViewData& view = *model->m_viewData;
    model->ChangeKind = kChangeAddedArrange;
    view.m_selected = 1;
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    const CBoundBox3D volume = m_scene != nullptr ? m_scene->GetPrintVolumeBox() : CBoundBox3D();
    const float cx = static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2);
    const float cy = static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2);
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    // Moves the middle of the box over the middle of the print volume and its underside to z = 0.
    // With a volume from 0 to 200 in x and a box from 10 to 30, cx is 20 and the shift is 100 - 20
    // = 80; a box starting at z = 5 is lowered by 5.
    view.m_translation[0] = static_cast<float>((volume.m_ptMin.x + volume.m_ptMax.x) / 2) - cx;
    view.m_translation[1] = static_cast<float>((volume.m_ptMin.y + volume.m_ptMax.y) / 2) - cy;
    view.m_translation[2] = static_cast<float>(-box.m_ptMin.z);
    ApplyModelTransform(view, cx, cy, static_cast<float>(box.m_ptMin.z));
    for (float& t : view.m_translation) t = 0.0f;
    UpdateModelBounds(model);
    if (cancelledAt(8)) return false;

    const std::wstring folder = UploadFolder();
    if (CreateDir(folder) != 0) return false;
    std::wstring base, fileExtension;
    SplitFileName(model->m_strFileName, base, fileExtension);
    int modelCounter = 0;
    const std::wstring modelName = UniqueName(base, modelCounter, [&folder](const std::wstring& name) {
        return IsFileExist(folder + L"/" + name + L".zq3");
    });
    std::wstring candidate = folder + L"/" + modelName + L".zq3";
    bool saved = false;
    // A zq3 file is copied as it stands, so the centring above shows in its picture but not in the
    // file; other formats are saved from the model. UniqueName found the name free, so finding the
    // file afterwards shows that the copy arrived.
    if (Lowered(fileExtension) == L"zq3") {
        CopyFiles(sourcePath, candidate);
        saved = IsFileExist(candidate);
    } else {
        saved = model->SaveToFile(candidate);
    }
    if (!saved) {
        WriteLog(L"ExportPublishFiles: could not write ", candidate);
        DeletePath(candidate);
        return false;
    }
    m_savePath = candidate;

    int panoramaCounter = 0;
    const std::wstring panoramaName = UniqueName(
        BaseNameOf(model->m_strShortName), panoramaCounter,
        [&folder](const std::wstring& name) { return IsFileExist(folder + L"/" + name + L"_panorama.bmp"); });
    panoramaPath = folder + L"/" + panoramaName + L"_panorama.bmp";
    RenderPanoramaImage(model, panoramaPath);
    modelPath = m_savePath;
    {
        std::lock_guard lock(m_exportListsLock);
        // The model outlives this call: the list owns it from here until FreePublishModels hands
        // it over for deletion.
        m_publishModels.push_back(owner.release());
    }
    return true;
}

// Draws a model that is not registered: the registered ones are hidden and this one joins the draw
// list for a single frame. Unlike TakeSelectionSnapshot it does not scale back, so the caller has
// to save the model file first.
void ModelController::RenderPanoramaImage(Model* model, const std::wstring& path) {
    GLSence* scene = m_scene;
    if (scene == nullptr || model == nullptr || model->m_viewData == nullptr) return;
    OnMain([&] {
        SnapshotSceneSwitches(scene);
        scene->SetHomeView();
        ForEachModel([](Model* registered) {
            if (registered->m_viewData != nullptr) registered->m_viewData->m_visible = 0;
        });
        ViewData& entry = *model->m_viewData;
        scene->AddToDrawList(&entry);
        const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
        const float s = SnapshotScale(scene, box);
        if (s > 0.0f && s < 1.0f) {
            scene->ScaleModelUniform(entry, box, 1.0f / s);
            UpdateModelBounds(model);
        }
        scene->SetSnapshotRectForModel(entry);
        scene->m_snapshotPath = path;
        DrawAndSaveSnapshot(scene);
        scene->RemoveFromDrawList(entry.m_id);
        MarkAllModelsVisible();
        scene->m_showPlatform = true;
        scene->m_showFootprints = true;
        scene->m_animateViews = true;
    });
}

// The swap takes the models out under the lock, so a second call finds an empty list and cannot
// delete them again. The deletion is posted to the main thread, and the caller does not wait for
// it.
void ModelController::FreePublishModels() {
    std::vector<Model*> models;
    {
        std::lock_guard lock(m_exportListsLock);
        models.swap(m_publishModels);
    }
    if (models.empty()) return;
    platform::MainQueue::Post([models = std::move(models)] {
        for (Model* model : models) delete model;
    });
}

// Puts one model's file into the upload folder without touching the export lists; on success the
// path goes to m_savePath. An existing plate.ZQ3 is copied from disk with whatever was last saved
// in it, while cup.stl, or a zq3 file that is gone, is written anew from the model.
bool ModelController::CopyModelFileToUpload(int id) {
    std::wstring filePath;
    {
        // Held for the lookup alone. CloneModelForExport takes m_exportMutex before this lock;
        // still holding it there would turn that order round and could end in a deadlock.
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        Model* model = FindModel(id);
        if (model == nullptr) return false;
        filePath = model->m_strFileName;
    }
    const std::wstring folder = UploadFolder();
    if (CreateDir(folder) != 0) return false;
    std::wstring base, extension;
    SplitFileName(filePath, base, extension);
    int counter = 0;
    const std::wstring name = UniqueName(base, counter, [&folder](const std::wstring& candidate) {
        return IsFileExist(folder + L"/" + candidate + L".zq3");
    });
    const std::wstring target = folder + L"/" + name + L".zq3";
    bool written = false;
    if (Lowered(extension) == L"zq3" && IsFileExist(filePath)) {
        CopyFiles(filePath, target);
        written = IsFileExist(target);
    } else {
        written = CloneModelForExport(target, id) == 1;
    }
    if (written) m_savePath = target;
    return written;
}
