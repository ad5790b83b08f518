// Clearing a model's supports: every operation that changes a model's mesh or placement drops
// the supports built in the support preview first, and the preview settings go back to their
// defaults.

#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"

void ModelController::ResetModelSupport(Model* model) {
    if (model == nullptr) return;
    // The support parts own GL buffers, which only the main thread may release.
    if (ViewData* view = model->m_viewData) platform::MainQueue::RunSync([view] { view->DestroyFlagged(); });
    // A support build of the page's worker holds the registry lock: the items go after it.
    std::lock_guard<std::recursive_mutex> lock(m_registryLock);
    model->DeleteSupports();
    model->m_bIsSurface = 1;
    model->m_bIsRenderSTL = 0;
    model->m_bIsRenderAll = 1;
    model->m_fSupportLayer = 3.0f;
    model->m_fSupportAngle = 30.0f;
    model->m_fSupportArea = 3.0f;
}

void ModelController::ResetSupportOfSelectedModels() {
    std::vector<Model*> selected;
    ForEachModel([&](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) selected.push_back(model);
    });
    for (Model* model : selected) ResetModelSupport(model);
}
