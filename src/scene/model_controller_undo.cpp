// The undo history's operations on the scene: making records, undoing the newest group,
// resetting to the initial state.

#include <malloc.h>

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "common/log.h"
#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/data_model.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// Accepts a null scene, so callers pass m_scene unchecked. Undo and ResetModelsToInitialState call
// it before they touch a model.
void ClearRenderGroupFlags(GLSence* scene) {
    if (scene == nullptr) return;
    scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
    scene->m_showLayerPreview = false;
}

}  // namespace

// Models leave for good on the main thread, which owns their GL buffers. The caller has
// taken them out of every list first, so a worker hands them over without waiting (it may
// hold the registry lock that the main thread's frame asks for).
void DestroyModelsOnMainThread(std::vector<Model*> models) {
    // An empty list returns before a job is posted or the heap is trimmed.
    if (models.empty()) return;
    // On the main thread the models are gone when this returns; from a worker they live until the
    // posted job runs. In both cases the caller must treat its pointers as dead after the call.
    if (platform::MainQueue::IsMainThread()) {
        for (Model* model : models) delete model;
        ReturnFreedMemory();
        return;
    }
    // The list moves into the job, which outlives this call and the caller's vector.
    platform::MainQueue::Post([models = std::move(models)] {
        for (Model* model : models) delete model;
        ReturnFreedMemory();
    });
}

void ReturnFreedMemory() {
    // Asks glibc to hand free heap pages back to the system. It walks the heap, so the callers run
    // it once after a whole batch and not for each model.
    malloc_trim(0);
}

// Slims down a model that stays in memory only so that a delete can be undone. The pick trees go
// on the calling thread, the GL buffers on the main thread. RestoreKeptForUndo is the counterpart.
void ModelController::ReleaseKeptForUndo(Model* model) {
    if (model == nullptr || model->m_viewData == nullptr) return;
    model->FreePickTrees();
    // The GL buffers belong to the main thread; a draw makes them again from the render data.
    auto release = [model] {
        for (DataModel* part : model->m_viewData->m_dataModels) {
            if (part != nullptr) part->DeleteBuffers();
        }
        ReturnFreedMemory();
    };
    if (platform::MainQueue::IsMainThread()) {
        release();
    } else {
        // This does not wait, so the buffers may still exist on return. The job holds a bare
        // pointer: the model has to stay alive until it has run.
        platform::MainQueue::Post(release);
    }
}

// Builds only the pick trees, because the next draw brings the GL buffers back by itself.
void ModelController::RestoreKeptForUndo(Model* model) {
    if (model != nullptr && model->m_viewData != nullptr) model->BuildPickTrees();
}

// Gives the number for the next record and makes room first when the history is full. A counter
// equal to kUndoGroupLimit still passes; one above it costs the oldest group. It does not advance
// the counter, so a caller that wants a new group calls AdvanceStep beforehand.
int ModelController::NextUndoStepNumber() {
    if (m_undo.StepCounter() > kUndoGroupLimit) {
        const std::vector<ModelUndoStep> dropped = m_undo.PopOldestStep();
        // The kept groups move down one number, so the new group's number stays its own.
        m_undo.RenumberDown();
        std::vector<Model*> doomed;
        for (const ModelUndoStep& r : dropped) {
            // Only a delete record stands for a model kept outside the registry. Once that record
            // is dropped no undo can bring the model back, so it is taken off the removed list and
            // destroyed. The other kinds name models that are still in use or already gone.
            if (r.kind != BS_DELETE) continue;
            Model* model = FindRemovedModel(r.id);
            if (model != nullptr && TakeRemovedModel(r.id)) doomed.push_back(model);
        }
        DestroyModelsOnMainThread(std::move(doomed));
    }
    return m_undo.StepCounter();
}

// Records the state of a registered model as it is now, so a step that is to restore something
// must be made before the change. An id with no model gives a record with its default values. The
// lock keeps the model registered while its fields are read.
ModelUndoStep ModelController::MakeUndoStep(int id, int kind, int step) {
    ModelUndoStep record;
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    Model* model = FindModel(id);
    if (model == nullptr) return record;
    if (model->m_viewData != nullptr) {
        model->m_viewData->GetMatrix(record.matrix);
        record.mirrored = model->m_viewData->m_mirrored;
        record.colour = static_cast<int>(model->m_viewData->m_colour);
    }
    record.id = id;
    record.volume = static_cast<float>(model->m_dVolume);
    record.area = static_cast<float>(model->m_dArea);
    record.step = step;
    record.unit = model->m_nUnit;
    record.kind = kind;
    auto* mesh = dynamic_cast<TModel*>(model);
    // Shape parameters are needed only where a primitive may be generated again. Text keeps its
    // string and the other shapes their four numbers; RegeneratePrimitiveFrom makes the same
    // choice by primitive type, so the two must stay in step.
    if (mesh != nullptr && (kind == BS_BASIC || (kind == BS_INIT && model->m_nKind == kModelPrimitive))) {
        if (model->m_nPrimitiveType == kPrimitiveText) {
            record.text = mesh->m_strPrimitiveText;
        } else {
            std::copy(mesh->m_fPrimitiveParams, mesh->m_fPrimitiveParams + 4, record.primitive);
        }
    }
    return record;
}

void ModelController::PushAddStep(int id) {
    // The model must be registered already, since the record is made by looking up its id.
    m_undo.Push(MakeUndoStep(id, BS_ADD, NextUndoStepNumber()));
}

void ModelController::PushBasicStep(int id) {
    // Call this before the primitive's parameters change: undoing builds the mesh from the values
    // recorded here.
    m_undo.Push(MakeUndoStep(id, BS_BASIC, NextUndoStepNumber()));
}

void ModelController::PushTransformStep(int id) {
    m_undo.Push(MakeUndoStep(id, BS_TRANSFORM, NextUndoStepNumber()));
}

// Takes the model itself instead of an id, so it also works once the model has left the registry.
// For Undo to bring it back, the model must be in the removed list.
void ModelController::PushDeleteStep(Model* model) {
    if (model == nullptr) return;
    ModelUndoStep record;
    record.step = NextUndoStepNumber();
    if (model->m_viewData != nullptr) {
        model->m_viewData->GetMatrix(record.matrix);
        record.mirrored = model->m_viewData->m_mirrored;
        record.colour = static_cast<int>(model->m_viewData->m_colour);
    }
    record.id = static_cast<int>(model->m_nId);
    record.volume = static_cast<float>(model->m_dVolume);
    record.area = static_cast<float>(model->m_dArea);
    // Undo puts the same object back with its own unit and placement, and reads only the id and
    // kind of a delete record.
    record.unit = 0;
    record.kind = BS_DELETE;
    m_undo.Push(record);
}

void ModelController::PushTransformStepsForOthers(int id) {
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int other : ids) {
        if (other != id) PushTransformStep(other);
    }
}

void ModelController::PushTransformStepsForAll() {
    // One advance before the loop, not one per model, so that the records belong to a single undo.
    m_undo.AdvanceStep();
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int id : ids) PushTransformStep(id);
}

void ModelController::SnapshotInitialState(int id) {
    // Goes in through PutInitial and not Push, with step 0, outside the numbered groups.
    // ResetModelsToInitialState reads it back by model id.
    m_undo.PutInitial(MakeUndoStep(id, BS_INIT, 0));
}

// Lists the model first, then its members depth first. A group 7 holding model 3 and a group 5,
// which holds model 4, gives 7, 3, 5, 4.
void ModelController::CollectModelTreeIds(Model* model, std::vector<int>& ids) {
    if (model == nullptr) return;
    ids.push_back(static_cast<int>(model->m_nId));
    if (auto* group = dynamic_cast<MergeModel*>(model)) {
        for (Model* member : group->m_members) CollectModelTreeIds(member, ids);
    }
}

// Works only while the model is registered, so it has to run before the model is removed. Members
// are included because they may have records from before they were merged.
void ModelController::DropUndoStepsOfModel(int id) {
    Model* model = FindModel(id);
    if (model == nullptr) return;
    std::vector<int> ids;
    CollectModelTreeIds(model, ids);
    for (int each : ids) m_undo.EraseModel(each);
}

void ModelController::Undo() {
    // The records name models the main thread draws, picks and deletes.
    if (!platform::MainQueue::IsMainThread()) {
        // A worker waits here until the undo is done. It must not hold the registry lock, which
        // the main thread takes below, or both would wait forever.
        platform::MainQueue::RunSync([this] { Undo(); });
        return;
    }
    if (m_undo.Empty()) return;
    ClearRenderGroupFlags(m_scene);
    const std::vector<ModelUndoStep> records = m_undo.PopNewestStep();
    for (const ModelUndoStep& r : records) {
        switch (r.kind) {
            case BS_ADD: {
                Model* model = FindModel(r.id);
                if (model == nullptr) break;
                model->ChangeKind = kChangeRemoved;
                model->Notify();
                m_undo.EraseModel(r.id);
                // Has to come before the removal: the model is looked up in the registry to reach
                // the members of a group.
                DropUndoStepsOfModel(r.id);
                {
                    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
                    m_registry->Remove(static_cast<std::uint32_t>(r.id));
                }
                DestroyModelsOnMainThread({model});
                break;
            }
            case BS_DELETE: {
                Model* model = FindRemovedModel(r.id);
                // The model leaves the removed list before it enters the registry. In both at
                // once, it would be destroyed with the removed models while still in the scene.
                if (model == nullptr || !TakeRemovedModel(r.id)) break;
                RestoreKeptForUndo(model);
                {
                    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
                    // It returns under its old id, so older records that name this id find it
                    // again.
                    m_registry->Add(model->m_nId, model);
                }
                model->ChangeKind = kChangeAddedInPlace;
                model->Notify();
                break;
            }
            case BS_TRANSFORM: {
                Model* model = FindModel(r.id);
                if (model == nullptr || model->m_viewData == nullptr) break;
                model->m_viewData->SetMatrix(r.matrix);
                model->m_viewData->m_mirrored = r.mirrored;
                model->m_dVolume = r.volume;
                model->m_dArea = r.area;
                // The bounds depend on the placement, so they follow the restored matrix and
                // mirroring.
                UpdateModelBounds(model);
                model->m_viewData->m_colour = static_cast<std::uint32_t>(r.colour);
                model->m_viewData->m_baseColour = static_cast<std::uint32_t>(r.colour);
                break;
            }
            case BS_MERGE:
                UndoMerge(r.id);
                break;
            case BS_BASIC:
                RegeneratePrimitiveFrom(r);
                break;
            default:
                break;
        }
    }
    if (m_scene != nullptr) {
        // Render mode 3 goes with all models selected, and the undo may just have brought some
        // back.
        if (m_scene->m_renderMode == 3) SelectAllModels();
        m_scene->RequestRedraw();
    }
}

void ModelController::ResetModelsToInitialState() {
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([this] { ResetModelsToInitialState(); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    ClearRenderGroupFlags(m_scene);
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int id : ids) {
        ModelUndoStep snapshot;
        // A model without an initial record keeps its placement and its undo steps.
        if (!m_undo.GetInitial(id, snapshot)) continue;
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) continue;
        model->m_viewData->SetMatrix(snapshot.matrix);
        model->m_viewData->m_mirrored = snapshot.mirrored;
        UpdateModelBounds(model);
        model->m_dVolume = model->m_dSavedVolume;
        model->m_dArea = model->m_dSavedArea;
        model->m_nUnit = snapshot.unit;
        // The old steps go first; the new snapshot then records the state just restored, so a
        // second reset lands in the same place.
        m_undo.EraseModel(id);
        SnapshotInitialState(id);
    }
    std::vector<Model*> removed;
    // The swap empties the member list before anything is deleted. A delete record still in the
    // history then finds no model, and Undo passes over it.
    removed.swap(m_removedModels);
    DestroyModelsOnMainThread(std::move(removed));
}

void ModelController::ClearUndoHistory() {
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    std::vector<int> ids;
    GetModelIdList(ids);
    for (int id : ids) {
        m_undo.EraseModel(id);
        // Nothing is moved here: the present state of each model becomes the one a later reset
        // returns to.
        SnapshotInitialState(id);
    }
    m_undo.Clear();
    std::vector<Model*> removed;
    removed.swap(m_removedModels);
    DestroyModelsOnMainThread(std::move(removed));
}

void ModelController::RegeneratePrimitiveFrom(const ModelUndoStep& record) {
    auto* model = dynamic_cast<TModel*>(FindModel(record.id));
    // A primitive that has since become an ordinary mesh, as support editing makes it, is left
    // alone.
    if (model == nullptr || model->m_nKind != kModelPrimitive) return;
    const int type = model->m_nPrimitiveType;
    bool made = false;
    if (type == kPrimitiveText) {
        made = model->CreatePrimitive(kPrimitiveText, record.text.c_str());
    } else {
        made = model->CreatePrimitive(type >= kPrimitiveCube && type < kPrimitiveText ? type : 0,
                                      record.primitive);
    }
    // The placement goes back even if the shape could not be made; the render data and pick trees
    // are then left as they were.
    model->m_viewData->SetMatrix(record.matrix);
    if (!made) {
        WriteLog(L"perform undo BS_BASIC failure! ERROR\u3000Happened Here");
        return;
    }
    model->CreateViewData();
    model->FreePickTrees();
    model->BuildPickTrees();
    model->ChangeKind = kChangeChanged;
    model->Notify();
}

// Takes a group apart: each member gets its parts back in its own frame and returns to the
// registry, then the emptied group is deleted.
void ModelController::UndoMerge(int id) {
    auto* group = dynamic_cast<MergeModel*>(FindModel(id));
    if (group == nullptr) return;
    group->ChangeKind = kChangeRemoved;
    group->Notify();
    m_undo.EraseModel(id);
    for (Model* member : group->m_members) {
        if (member == nullptr || member->m_viewData == nullptr) continue;
        member->ChangeKind = kChangeAddedArrange;
        member->m_viewData->m_selected = 1;
        // The group drew the member's parts in its own frame: they go back to the member's.
        const bool nested = dynamic_cast<MergeModel*>(member) != nullptr;
        const glm::mat4 inverse = glm::inverse(glm::make_mat4(member->m_viewData->m_matrix));
        for (DataModel* part : member->m_viewData->m_dataModels) {
            if (nested) {
                // Takes the member's placement out of the part's matrix. With shifts along x only,
                // a part at 15 in a member at 10 ends at 5.
                const glm::mat4 own = inverse * glm::make_mat4(part->m_matrix);
                std::copy(glm::value_ptr(own), glm::value_ptr(own) + 16, part->m_matrix);
                // Two mirrorings cancel out: a mirrored part in a mirrored member becomes
                // unmirrored, while in an unmirrored member it stays mirrored.
                part->m_mirrorState = part->m_mirrorState != (member->m_viewData->m_mirrored != 0);
            } else {
                SetIdentityMatrix(part->m_matrix);
                part->m_mirrorState = false;
            }
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_registryLock);
            m_registry->Add(member->m_nId, member);
        }
        if (m_scene != nullptr) m_scene->m_arrangeOnAdd = false;
        UpdateModelBounds(member);
        member->Notify();
    }
    // The members and their parts live on in the registry, so the group lets go of both lists
    // before it is deleted. This must follow the loop, which walks the member list.
    group->m_members.clear();
    group->m_viewData->m_dataModels.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        m_registry->Remove(static_cast<std::uint32_t>(id));
    }
    // Emptied and out of every list, the group itself is of no further use.
    DestroyModelsOnMainThread({group});
}
