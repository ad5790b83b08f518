// One merge model made of the selected models, and the undo record that splits it again.

#include <vector>

#include "model/data_manager.h"
#include "model/merge_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

// Gathers the ids of selected models that have view data and are not print tasks, and moves two or
// more of them from the registry into one new group model. The group is measured, selected and
// registered before its members leave the draw list, then it is announced and recorded as one undo
// step. The gizmo is refreshed whatever the number of ids, and the render mode too when there is a
// scene.
void ModelController::GetSelectedModelIds(std::vector<int>& ids) {
    ForEachModel([&ids](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected &&
            model->m_nKind != kModelPrintTask)
            ids.push_back(model->m_viewData->m_id);
    });
}

void ModelController::MergeSelectedModels() {
    // Registry, draw list and undo history are the main thread's.
    if (!platform::MainQueue::IsMainThread()) {
        platform::MainQueue::RunSync([this] { MergeSelectedModels(); });
        return;
    }
    std::vector<int> ids;
    GetSelectedModelIds(ids);
    if (m_scene != nullptr) {
        m_scene->m_showLayerPreview = false;
        m_scene->m_drawGroup1 = m_scene->m_drawGroup2 = m_scene->m_drawGroup3 = m_scene->m_drawGroup4 = false;
    }
    // With fewer than two ids, models and undo history stay as they are, though the layer preview
    // and draw groups are already off.
    if (ids.size() >= 2) {
        auto* merged = new MergeModel();
        merged->m_bGroup = 1;
        merged->m_nKind = kModelGroup;
        std::vector<int> members;
        for (int id : ids) {
            Model* model = FindModel(id);
            if (model == nullptr) continue;
            merged->AddModel(model);
            {
                std::lock_guard<std::recursive_mutex> lock(m_registryLock);
                m_registry->Remove(static_cast<std::uint32_t>(id));
            }
            ResetModelSupport(model);
            // Holds just the ids that were found, so the draw list loses exactly the merged
            // models.
            members.push_back(id);
        }
        merged->BuildName();
        merged->BackupMeasures();
        UpdateModelBounds(merged);
        if (m_scene != nullptr) {
            m_scene->m_arrangeOnAdd = false;
            merged->m_observers.push_back(m_scene);
        }
        merged->RecalcBounds();
        merged->PrepareViewData();
        merged->ChangeKind = kChangeAddedArrange;
        merged->m_viewData->m_selected = 1;
        // Both colours must agree: MarkOutOfVolumeModels overwrites m_colour and restores it from
        // m_baseColour once the model fits.
        merged->m_viewData->m_colour = DefaultModelColour.load();
        merged->m_viewData->m_baseColour = DefaultModelColour.load();
        RegisterModel(merged);
        if (m_scene != nullptr) {
            for (int id : members) m_scene->RemoveFromDrawList(id);
        }
        merged->Notify();
        // Advanced once before the push, so a merge of five models is still a single undo step.
        AdvanceUndoStep();
        PushMergeStep(static_cast<int>(merged->m_nId));
        SnapshotInitialState(static_cast<int>(merged->m_nId));
    }
    MoveGizmoToSelection();
    if (m_scene == nullptr) return;
    if (m_scene->m_renderMode == 3) SelectAllModels();
    m_scene->SetRenderMode(m_scene->m_renderMode);
}

void ModelController::PushMergeStep(int id) {
    m_undo.Push(MakeUndoStep(id, BS_MERGE, NextUndoStepNumber()));
}
