// Selection basics and the scene edits: delete, delete all, mirror, plate size.

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "common/page_script.h"
#include "model/data_manager.h"
#include "model/view_data.h"
#include "platform/console_log.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// A null scene is accepted, so callers need no check of their own before calling this.
void ClearDrawFlags(GLSence* scene) {
    if (scene == nullptr) return;
    scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
    scene->m_showLayerPreview = false;
}

// Gives -1 for a model without view data, so such a model never matches a real id in the selection
// methods below.
int RenderId(const Model* model) {
    return model->m_viewData != nullptr ? model->m_viewData->m_id : -1;
}

}  // namespace

void ModelController::ClearSelection() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_selected = 0;
    });
}

// Sets the flag on each model with view data rather than only on the match, so an id that no model
// has leaves nothing selected.
void ModelController::SelectOnlyModel(int id) {
    ForEachModel([id](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_selected = RenderId(model) == id;
    });
}

// Passing the same id twice selects just that one model; the flags of the others are cleared.
void ModelController::SelectTwoModels(int a, int b) {
    ForEachModel([a, b](Model* model) {
        if (model->m_viewData != nullptr)
            model->m_viewData->m_selected = RenderId(model) == a || RenderId(model) == b;
    });
}

void ModelController::SelectAllModels() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_selected = 1;
    });
}

// Leaves the selection of the other models alone. The lock spans lookup and write, so a removal
// made under the same lock cannot come between them.
void ModelController::SetModelSelected(int id, bool selected) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(id);
    if (model != nullptr && model->m_viewData != nullptr) model->m_viewData->m_selected = selected;
}

// Appends to ids without clearing it, so the caller passes an empty vector unless it wants to
// extend a list.
void ModelController::GetSelectedIds(std::vector<int>& ids) {
    ForEachModel([&ids](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) ids.push_back(RenderId(model));
    });
}

// With several models selected, the last one visited wins; 0 means that none is selected.
int ModelController::GetSelectedModelId() {
    int id = 0;
    ForEachModel([&id](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) id = RenderId(model);
    });
    return id;
}

// Centre of the box around all selected, visible models, not the mean of their centres: x ranges
// 0..10 and 20..60 give 30, not 22.5. With nothing to measure, the result is the origin.
void ModelController::GetSelectionCenter(float& x, float& y, float& z) {
    x = y = z = 0.0f;
    double lo[3], hi[3];
    bool any = false;
    ForEachModel([&](Model* model) {
        const ViewData* v = model->m_viewData;
        if (v == nullptr || !v->m_selected || !v->m_visible) return;
        const CBoundBox3D& b = model->m_boundBox;
        const double mins[3] = {b.m_ptMin.x, b.m_ptMin.y, b.m_ptMin.z};
        const double maxs[3] = {b.m_ptMax.x, b.m_ptMax.y, b.m_ptMax.z};
        for (int i = 0; i < 3; ++i) {
            // lo and hi hold no value until the first counted model seeds them, which is why any
            // is tested here and again before the result is computed.
            lo[i] = any ? std::min(lo[i], mins[i]) : mins[i];
            hi[i] = any ? std::max(hi[i], maxs[i]) : maxs[i];
        }
        any = true;
    });
    if (!any) return;
    x = static_cast<float>((lo[0] + hi[0]) / 2.0);
    y = static_cast<float>((lo[1] + hi[1]) / 2.0);
    z = static_cast<float>((lo[2] + hi[2]) / 2.0);
}

void ModelController::SetSelectedModelDisplayMode(int attribute) {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(GetSelectedModelId());
    if (model != nullptr && model->m_viewData != nullptr) model->m_viewData->SetUnflaggedAttr(attribute != 0);
}

// Adds to or overwrites entries of m_savedSelection by model id; a model without view data is
// stored as unselected.
void ModelController::SaveSelectionState() {
    ForEachModel([this](Model* model) {
        m_savedSelection[static_cast<int>(model->m_nId)] =
            model->m_viewData != nullptr && model->m_viewData->m_selected;
    });
}

// Models gone since the save are skipped, and models added since then keep their current flag. The
// saved state is used up: a second call without a new save changes nothing.
void ModelController::RestoreSelectionState() {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    for (const auto& [id, selected] : m_savedSelection) {
        Model* model = FindModel(id);
        if (model != nullptr && model->m_viewData != nullptr) model->m_viewData->m_selected = selected;
    }
    m_savedSelection.clear();
}

Model* ModelController::FindRemovedModel(int id) {
    for (Model* model : m_removedModels) {
        if (static_cast<int>(model->m_nId) == id) return model;
    }
    return nullptr;
}

// Only takes the pointer off the list and does not destroy the model. A caller that still needs
// the model must get it from FindRemovedModel first, because only a bool comes back.
bool ModelController::TakeRemovedModel(int id) {
    const auto it = std::find_if(m_removedModels.begin(), m_removedModels.end(),
                                 [id](const Model* m) { return static_cast<int>(m->m_nId) == id; });
    if (it == m_removedModels.end()) return false;
    m_removedModels.erase(it);
    return true;
}

// Final removal: unlike DeleteSelectedModels, it drops the model's undo steps and destroys it. It
// does not touch m_removedModels, so a model listed there has to be taken off by the caller.
void ModelController::RemoveModel(Model* model) {
    if (model == nullptr) return;
    const int id = static_cast<int>(model->m_nId);
    model->ChangeKind = kChangeRemoved;
    model->Notify();
    DropUndoStepsOfModel(id);
    m_undo.EraseModel(id);
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        // Comparing the pointer, not just the id, keeps another model registered under the same id
        // from being taken out.
        if (m_registry != nullptr && m_registry->Find(model->m_nId) == model)
            m_registry->Remove(model->m_nId);
    }
    // The registry lock is already released here, so this thread does not hold it while the main
    // thread is given work.
    DestroyModelsOnMainThread({model});
}

// Undoable delete: the models leave the registry but stay alive in m_removedModels, where the undo
// history can still reach them.
void ModelController::DeleteSelectedModels() {
    m_undo.AdvanceStep();
    // Collected first and removed later, so the registry does not change while ForEachModel walks
    // it.
    std::vector<Model*> deleted;
    ForEachModel([&deleted](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) deleted.push_back(model);
    });
    for (Model* model : deleted) {
        model->ChangeKind = kChangeRemoved;
        model->Notify();
        PushDeleteStep(model);
        m_removedModels.push_back(model);
        ReleaseKeptForUndo(model);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        for (Model* model : deleted) m_registry->Remove(model->m_nId);
    }
    ClearDrawFlags(m_scene);
    std::vector<int> left;
    GetModelIdList(left);
    // A single remaining model becomes the selection, except in relief view.
    if (m_scene != nullptr && !m_scene->m_reliefView && left.size() == 1) SelectAllModels();
    if (m_scene != nullptr) {
        m_scene->UpdateGizmoPosition();
        m_scene->RequestRedraw();
    }
}

// Cannot be undone. The first pass notifies and clears history while the models are still
// registered; the second takes them out under one lock, looking each up again in case it has gone
// meanwhile.
void ModelController::DeleteAllModels() {
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr) continue;
        model->ChangeKind = kChangeRemoved;
        model->Notify();
        m_undo.EraseModel(id);
        DropUndoStepsOfModel(id);
    }
    m_undo.Clear();
    std::vector<Model*> doomed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        for (int id : ids) {
            Model* model = FindModel(id);
            if (model == nullptr) continue;
            m_registry->Remove(model->m_nId);
            doomed.push_back(model);
        }
    }
    // Models deleted earlier were kept only for undo. With the history cleared nothing can bring
    // them back, so they are destroyed along with the rest.
    doomed.insert(doomed.end(), m_removedModels.begin(), m_removedModels.end());
    m_removedModels.clear();
    DestroyModelsOnMainThread(std::move(doomed));
    ClearDrawFlags(m_scene);
    if (m_scene != nullptr) m_scene->RequestRedraw();
}

// Reflects the selection as one group through its common centre: with the centre at x = 30, boxes
// 0..10 and 20..60 become 50..60 and 0..40.
void ModelController::MirrorSelectedModels(int axis) {
    float c[3];
    // Taken once before the loop, because each mirrored model changes its bounds and would shift
    // the centre for the next.
    GetSelectionCenter(c[0], c[1], c[2]);
    m_undo.AdvanceStep();
    float s[3] = {1.0f, 1.0f, 1.0f};
    if (axis >= 0 && axis < 3) s[axis] = -1.0f;
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr) continue;
        ViewData* v = model->m_viewData;
        if (v != nullptr && v->m_selected) {
            ResetModelSupport(model);
            PushTransformStep(id);
            // Toggled, not set: a second reflection, even along another axis, restores the
            // original handedness.
            v->m_mirrored = !v->m_mirrored;
            for (int i = 0; i < 3; ++i) {
                v->m_rotation[i] = 0.0f;
                v->m_translation[i] = 0.0f;
                v->m_scale[i] = s[i];
            }
            ApplyModelTransform(*v, c[0], c[1], c[2]);
            // The scale is a one-time input to ApplyModelTransform. Left at -1, it would be
            // applied again by the next transform that does not set it.
            v->m_scale[0] = v->m_scale[1] = v->m_scale[2] = 1.0f;
        }
        UpdateModelBounds(model);
    }
    ClearDrawFlags(m_scene);
}

namespace {

// The camera of the start (and of the last printer) looks at the old plate: the view turns
// home at once and fits the new one, or the first frames show it off-centre.
void FollowNewPlate(GLSence* scene) {
    platform::MainQueue::RunSync([scene] {
        // Animation is off only for the turn home, so the fit that follows starts from the final
        // view and not from one still moving.
        scene->m_animateViews = false;
        scene->SetHomeView();
        scene->m_animateViews = true;
        scene->FitCameraToScene();
        scene->UpdateGizmoPosition();
        scene->CenterCameraOnPlate();
        scene->RequestRedraw();
    });
}

}  // namespace

// Blocks the calling thread, with no time limit, until the busy flag is 0, checking every 10 ms.
void ModelController::ChangePlaneSize(float xmin, float ymin, float zmin, float xmax, float ymax,
                                      float zmax) {
    platform::ConsoleLog("ChangePlaneSize Begin: ");
    while (GetBusyFlag() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // m_printVolume keeps this order: minimums at 0 to 2, maximums at 3 to 5. CopyOffset relies on
    // it, reading index 1 as the front edge and 3 as the right edge.
    const float values[6] = {xmin, ymin, zmin, xmax, ymax, zmax};
    // During support editing the new size is only stored; m_printVolume and the scene keep the old
    // plate. A later call in that state replaces the pending values.
    if (m_scene != nullptr && m_scene->m_supportEditMode) {
        std::lock_guard<std::mutex> lock(m_pendingPlateLock);
        std::copy(values, values + 6, m_pendingPrintVolume);
        m_pendingPlateChange = true;
        return;
    }
    std::copy(values, values + 6, m_printVolume);
    if (m_scene != nullptr) {
        m_scene->SetPlatformExtent(xmin, ymin, zmin, xmax, ymax, zmax);
        FollowNewPlate(m_scene);
    }
}

namespace {

// Volume is the cube and area the square of the length factor, within rounding: 25.4 goes with
// about 16387.06 and 645.16. The brace lists below depend on this field order.
struct UnitFactors {
    float length;
    double volume;
    double area;
};

}  // namespace

// Declares the selected models as `unit` models: a model that was in the other unit is scaled
// about its footprint centre at its base height. No undo step is recorded.
void ModelController::ConvertSelectedUnits(int unit) {
    if (m_scene != nullptr) {
        m_scene->SetClipPlane(false, 0);
        m_scene->HideGizmo();
    }
    RunJSFunc(1, std::string("Popup.hideModelPou"));
    std::vector<int> ids;
    GetSelectedIds(ids);
    for (int id : ids) {
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) continue;
        ResetModelSupport(model);
        // A model already in the unit is not scaled again, though its support has been reset by
        // then.
        if (model->m_nUnit == unit) continue;
        const int was = model->m_nUnit;
        model->m_nUnit = unit;
        // Factors of 1 stay when the old unit is neither 1 nor 2, so only the unit label changes.
        // Otherwise a length of 10 going from unit 1 to 2 becomes 254, and going back makes it 10
        // again.
        UnitFactors f{1.0f, 1.0, 1.0};
        if (unit == 1 && was == 2) f = {0.0393700786f, 6.102374391048215e-05, 0.0015500030713155866};
        if (unit == 2 && was == 1) f = {25.4f, 16387.0625, 645.1599731445312};
        ViewData* v = model->m_viewData;
        // Each model uses its own box, read before scaling, so it grows or shrinks in place
        // instead of moving relative to a shared centre.
        const CBoundBox3D box = GetModelBoundBox(id);
        for (int i = 0; i < 3; ++i) {
            v->m_rotation[i] = 0.0f;
            v->m_translation[i] = 0.0f;
            v->m_scale[i] = f.length;
        }
        ApplyModelTransform(*v, static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2),
                            static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2), v->m_extent[4]);
        v->m_scale[0] = v->m_scale[1] = v->m_scale[2] = 1.0f;
        // Volume and area are carried over by factor here, not measured again from the mesh.
        model->m_dVolume *= f.volume;
        model->m_dArea *= f.area;
        UpdateModelBounds(model);
        // Taken after the scaling, so the stored initial state has the converted size.
        SnapshotInitialState(id);
    }
    if (m_scene != nullptr) {
        m_scene->FitCameraToScene();
        m_scene->UpdateGizmoPosition();
    }
    ClearDrawFlags(m_scene);
    SendModelInfoToPage();
}

// Unit code 1 stands for millimetres and 2 for inches.
void ModelController::SetModelUnitMM() {
    ConvertSelectedUnits(1);
}

void ModelController::SetModelUnitInch() {
    ConvertSelectedUnits(2);
}

// Notifies at once but deletes later: the model stays registered until the main queue runs the
// posted work. If several models have this kind, only the last one visited is removed.
void ModelController::RemoveTaskModel() {
    Model* task = nullptr;
    ForEachModel([&task](Model* model) {
        if (model->m_nKind == kModelPrintTask) task = model;
    });
    if (task == nullptr) return;
    task->ChangeKind = kChangeRemoved;
    task->Notify();
    // The posted work carries the id, not the pointer, since the model could be gone by the time
    // it runs. The controller itself must outlive that work.
    const std::uint32_t id = task->m_nId;
    platform::MainQueue::Post([this, id] {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        if (m_registry != nullptr) m_registry->Delete(id);
    });
}
