// Support editing: the scene shows one model alone, on the plate, with the supports the slicer
// would build under it; the page chooses, enables, hides and sorts them, and the scene returns
// to its normal display when the preview ends.
//
// The renderer reads the scene's view state, the support parts and (when picking) the support
// items on the main thread, so every change of those is handed to it; the page workers keep
// the support construction, which may take seconds on a large mesh.

#include <algorithm>

#include "model/data_manager.h"
#include "model/merge_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

void OnMainThread(const std::function<void()>& work) {
    platform::MainQueue::RunSync(work);
}

// Whether the model is registered, found by its address: a model that left the registry
// may be destroyed on the main thread at any time. The answer holds while the caller keeps
// the registry lock.
bool IsRegistered(ModelController& controller, const Model* model) {
    std::lock_guard<std::recursive_mutex> lock(controller.RegistryLock());
    const DataManager* registry = controller.Registry();
    if (registry == nullptr || registry->m_pModels == nullptr) return false;
    for (const auto& [id, object] : *registry->m_pModels)
        if (object == model) return true;
    return false;
}

void StoreSettings(Model& model, const SupportPreviewSettings& s) {
    model.m_bIsSurface = s.isSurface;
    model.m_bIsRenderSTL = s.isRenderStl;
    model.m_bIsRenderAll = s.isRenderAll;
    model.m_fSupportLayer = s.layer;
    model.m_fSupportAngle = s.angle;
    model.m_fSupportArea = s.area;
}

}  // namespace

int ModelController::GetSelectedNonTaskModelId() {
    int id = 0;
    ForEachModel([&id](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected &&
            model->m_nKind != kModelPrintTask)
            id = model->m_viewData->m_id;
    });
    return id;
}

void ModelController::ResetSelectedModelSupport() {
    ResetModelSupport(FindModel(GetSelectedModelId()));
}

void ModelController::ApplySupportParams(Model* model, float angle, float area, float edgeLength) {
    if (model == nullptr) return;
    // The items go on the main thread: picking looks them up there.
    OnMainThread([this, model] {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        if (IsRegistered(*this, model)) model->DeleteSupports();
    });
    {
        // The page's workers build here: the model cannot leave the registry while its mesh is
        // read, and a reset of its supports on another thread waits for the build.
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        if (!IsRegistered(*this, model)) return;
        model->MarkOverhangFacets(angle);
        model->FilterSupportSurfaces(area);
        model->FindSupportEdges(angle, edgeLength);
        model->BuildSurfaceSupports(-1);
        model->BuildEdgeSupports(-1);
    }
    // The part list is what every frame walks: the old parts (and their buffers) go and the
    // new ones come in one step on the main thread.
    OnMainThread([this, model] {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        if (!IsRegistered(*this, model)) return;
        if (model->m_viewData != nullptr) model->m_viewData->DestroyFlagged();
        model->BuildSupportViewData();
    });
}

void ModelController::EnterSupportEdit(float angle, float area, float edgeLength) {
    GLSence* scene = m_scene;
    OnMainThread([scene] {
        if (scene == nullptr) return;
        scene->m_showFootprints = false;
        scene->m_drawGroup1 = false;
        scene->m_showLayerPreview = false;
        scene->m_supportEditMode = true;
        scene->m_savedRenderMode = scene->m_renderMode;
        scene->SetRenderMode(1);
        scene->m_showPlatform = false;
        scene->ShowModelInfo(false);
        scene->m_animateViews = false;
        scene->SetHomeView();
    });
    const int id = GetSelectedNonTaskModelId();
    Model* model = FindModel(id);
    if (model == nullptr || model->m_viewData == nullptr) return;

    // Brings the edited model into view, turning about it.
    auto focus = [this, scene](Model* edited) {
        OnMainThread([this, scene, edited] {
            if (scene == nullptr) return;
            m_supportRotateChoice = scene->m_rotateAroundSelection;
            scene->FitCameraToScene();
            scene->SetRotateAroundSelection(true);
            scene->CentreViewOnSelection();
            m_supportZoomFactor = scene->ZoomToModel(edited->m_viewData);
        });
    };

    bool hasParts = false;
    OnMainThread([model, &hasParts] {
        ViewData& view = *model->m_viewData;
        view.m_supportEditMode = 1;
        hasParts = view.HasFlagged();
        if (hasParts) view.SetFlaggedAttrA(true);
    });
    if (hasParts) {
        // The supports of an earlier preview are kept as they are.
        focus(model);
        return;
    }

    Model* edited = model;
    if (dynamic_cast<MergeModel*>(model) != nullptr) {
        // A group is edited as one mesh that takes its place.
        Model* single = CloneModel(id);
        if (single == nullptr || single->m_viewData == nullptr) {
            delete single;
            return;
        }
        single->m_nKind = kModelGroup;
        RemoveModel(model);
        single->m_viewData->m_selected = 1;
        single->m_viewData->m_supportEditMode = 1;
        if (!RegisterModel(single)) {
            DestroyModelsOnMainThread({single});
            return;
        }
        SnapshotInitialState(static_cast<int>(single->m_nId));
        single->Notify();
        edited = single;
    }

    // On the plate, unturned and at its own size; the frames draw the placement, so it
    // changes on the main thread.
    OnMainThread([this, scene, edited] {
        ViewData& view = *edited->m_viewData;
        UpdateModelBounds(edited);
        for (int i = 0; i < 3; ++i) {
            view.m_rotation[i] = 0.0f;
            view.m_translation[i] = 0.0f;
            view.m_scale[i] = 1.0f;
        }
        view.m_translation[2] = -view.m_extent[4];
        float cx = 0, cy = 0, cz = 0;
        GetSelectionCenter(cx, cy, cz);
        ApplyModelTransform(view, cx, cy, cz);
        view.m_translation[2] = 0.0f;
        UpdateModelBounds(edited);
        if (scene != nullptr) scene->UpdateGizmoPosition();
    });

    BakeModelPlacement(edited);
    const int editedId = static_cast<int>(edited->m_nId);
    DropUndoStepsOfModel(editedId);
    SnapshotInitialState(editedId);
    if (edited->m_nKind == kModelPrimitive) edited->m_nKind = kModelFromFile;
    // Baking made the render data again.
    if (edited->m_viewData != nullptr) OnMainThread([edited] { edited->m_viewData->m_supportEditMode = 1; });

    focus(edited);
    ApplySupportParams(edited, angle, area, edgeLength);
}

void ModelController::SetSupportPreviewParams(bool renderStl, bool renderAll, bool isSurface, float layer,
                                              float angle, float area) {
    Model* model = FindModel(GetSelectedModelId());
    GLSence* scene = m_scene;
    // The scene leaves support editing also when the selection was lost on the way.
    const bool leave = model != nullptr || (scene != nullptr && scene->m_supportEditMode);
    if (leave) {
        OnMainThread([this, scene, model, renderStl, renderAll, isSurface, layer, angle, area] {
            if (model != nullptr) {
                SupportPreviewSettings s;
                s.isRenderStl = renderStl ? 1 : 0;
                s.isRenderAll = renderAll ? 1 : 0;
                s.isSurface = isSurface ? 1 : 0;
                s.layer = layer;
                s.angle = angle;
                s.area = area;
                StoreSettings(*model, s);
                if (model->m_viewData != nullptr) model->m_viewData->m_supportEditMode = 0;
            }
            if (scene == nullptr) return;
            scene->m_supportEditMode = false;
            scene->m_showPlatform = true;
            scene->m_showFootprints = true;
            SetSelectedModelDisplayMode(1);
            const int mode = scene->m_savedRenderMode;
            if (mode == 3) SelectAllModels();
            scene->SetRenderMode(mode);
            scene->FitCameraToScene();
            scene->SetRotateAroundSelection(m_supportRotateChoice);
            scene->m_animateViews = false;
            scene->SetHomeView();
            scene->m_animateViews = true;
        });
    }
    float box[6];
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingPlateLock);
        std::swap(pending, m_pendingPlateChange);
        std::copy(m_pendingPrintVolume, m_pendingPrintVolume + 6, box);
    }
    if (pending) ChangePlaneSize(box[0], box[1], box[2], box[3], box[4], box[5]);
}

SupportPreviewSettings ModelController::GetSelectedSupportParams() {
    SupportPreviewSettings s;
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    const Model* model = FindModel(GetSelectedModelId());
    if (model == nullptr) return s;
    s.isSurface = model->m_bIsSurface;
    s.isRenderStl = model->m_bIsRenderSTL;
    s.isRenderAll = model->m_bIsRenderAll;
    s.layer = model->m_fSupportLayer;
    s.angle = model->m_fSupportAngle;
    s.area = model->m_fSupportArea;
    return s;
}

void ModelController::ClearSupportFlagsOfVisibleModels() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_visible) model->HideAllSupports();
    });
}

void ModelController::ClearSupportChangeFlags() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_supportReset = 0;
    });
}

void ModelController::RefreshSupportsOfAllModels() {
    std::vector<Model*> reset;
    ForEachModel([&reset](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_supportReset)
            reset.push_back(model);
        else
            model->ApplySupportDisplay();
    });
    // Outside the registry walk: the reset waits for the main thread.
    for (Model* model : reset) ResetModelSupport(model);
}

void ModelController::ApplySupportDisplayOfVisibleModels() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_visible) model->ApplySupportDisplay();
    });
}

namespace {

// The forwarders act on the selected model under the registry lock, so that it cannot be
// deleted under them.
template <class Fn>
void WithSelectedModel(ModelController& controller, Fn fn) {
    std::lock_guard<std::recursive_mutex> lock(controller.RegistryLock());
    if (Model* model = controller.FindModel(controller.GetSelectedModelId())) fn(*model);
}

}  // namespace

void ModelController::ChooseSupportArea(int index, bool list) {
    WithSelectedModel(*this, [&](Model& model) { model.ChooseSupport(index, list); });
}

void ModelController::EnableSupportModel(int index, int enable, int list) {
    WithSelectedModel(*this, [&](Model& model) { model.EnableSupport(index, enable != 0, list != 0); });
}

void ModelController::SetSupportModelVisible(int index, int visible, int list) {
    WithSelectedModel(*this, [&](Model& model) { model.SetSupportVisible(index, visible != 0, list != 0); });
}

void ModelController::RenderSupportModelStl(int showMesh, int list, bool display) {
    WithSelectedModel(*this, [&](Model& model) { model.RenderSupports(showMesh != 0, list != 0, display); });
}

void ModelController::RenderSupportModelAll(int all, int showMesh, int list) {
    WithSelectedModel(*this,
                      [&](Model& model) { model.RenderAllSupports(all != 0, showMesh != 0, list != 0); });
}

void ModelController::SortSupportModels(int column, int list, bool ascending,
                                        std::vector<std::wstring>& rows) {
    WithSelectedModel(*this,
                      [&](Model& model) { model.GetSupportListSorted(column, list != 0, ascending, rows); });
}

void ModelController::SetSupportArea(float area) {
    WithSelectedModel(*this, [&](Model& model) { model.FilterSupportsByArea(area); });
}

void ModelController::SetSupportLayer(unsigned layer) {
    WithSelectedModel(*this, [&](Model& model) {
        model.SetSupportLayer(static_cast<int>(std::min<unsigned>(layer, 0x7FFFFFFF)));
    });
}

void ModelController::RebuildSupportParts(std::vector<std::wstring>& rows, int list) {
    WithSelectedModel(*this, [&](Model& model) { model.GetSupportList(rows, list != 0); });
}

void ModelController::ConvertSupportType(int list, int showMesh) {
    WithSelectedModel(*this, [&](Model& model) { model.SwitchSupportList(list != 0, showMesh != 0); });
}

void ModelController::ConfirmSupportPreview() {
    WithSelectedModel(*this, [&](Model& model) { model.ApplySupportDisplay(); });
}

void ModelController::ClearSelectedSupportParts() {
    WithSelectedModel(*this, [&](Model& model) {
        if (model.m_viewData != nullptr) model.m_viewData->SetFlaggedAttrB(false);
    });
}

void ModelController::HideSupportParts() {
    WithSelectedModel(*this, [&](Model& model) {
        if (model.m_viewData != nullptr) model.m_viewData->SetFlaggedAttrA(false);
    });
}
