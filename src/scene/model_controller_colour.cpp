// Model colours: the user's colour for the selection, and the restore of the colours that
// the print-volume check painted over.

#include <vector>

#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

void ModelController::ChangeSelectedModelsColor(std::uint32_t colour) {
    AdvanceUndoStep();
    std::vector<int> ids;
    GetSelectedIds(ids);
    for (int id : ids) {
        PushTransformStep(id);
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        Model* model = FindModel(id);
        if (model == nullptr || model->m_viewData == nullptr) continue;
        model->m_viewData->m_colour = colour;
        model->m_viewData->m_baseColour = colour;
    }
    if (m_scene != nullptr) m_scene->RequestRedraw();
}

void ModelController::RestoreModelColors() {
    // A model left beside the plate keeps its mark.
    ForEachModel([this](Model* model) {
        if (model->m_viewData == nullptr) return;
        const bool off = m_offPlateIds.count(static_cast<int>(model->m_nId)) != 0;
        model->m_viewData->m_colour = off ? kOutOfVolumeColour : model->m_viewData->m_baseColour;
    });
    if (m_scene != nullptr) m_scene->RequestRedraw();
}
