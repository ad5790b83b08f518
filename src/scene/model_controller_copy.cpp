// Copies of the selection in a grid beside it, and the clones they are made of.

#include <cmath>
#include <vector>

#include "cloud/back_service.h"
#include "common/log.h"
#include "common/page_script.h"
#include "model/data_manager.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

constexpr int kMainPage = 1;
// Above this many facets in all copies together the page shows its loading popup.
constexpr int kLoadingPopupFacets = 50000;

}  // namespace

void ModelController::CopySelectedModels(int n) {
    if (n == 0) return;
    // The count comes from the page's input dialog; one outside it is refused, not used.
    if (n < 0 || n > kMaxCopyCount) {
        WriteLogFormat("CopySelectedModels: copy count %d refused", n);
        return;
    }
    BackService::instance().AddCount("c_m_copy");
    const bool popup = static_cast<long long>(GetSelectedFacetCount()) * n > kLoadingPopupFacets;
    if (popup) RunJSFunc(kMainPage, std::wstring(L"Popup.loading"));
    // This runs on the context menu's worker: the clones are made here, but what every frame
    // reads (the scene's flags, the draw list, the selection, the gizmo and the camera)
    // changes on the main thread.
    GLSence* scene = m_scene;
    if (scene != nullptr) {
        platform::MainQueue::RunSync([scene] {
            scene->m_showLayerPreview = false;
            scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
        });
    }
    std::vector<int> ids;
    GetSelectedIds(ids);
    const int columns = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
    AdvanceUndoStep();
    int last = 0;
    bool cancelled = false;
    for (int k = 1; k <= n && !cancelled; ++k) {
        const CBoundBox3D box = GetSelectionBoundBox();
        const float w = static_cast<float>(box.m_ptMax.x - box.m_ptMin.x);
        const float d = static_cast<float>(box.m_ptMax.y - box.m_ptMin.y);
        const float dx = static_cast<float>(k / columns) * (w + 10.0f);
        const float dy = static_cast<float>(k % columns) * (d + 10.0f);
        for (int id : ids) {
            Model* copy = CloneModel(id);
            if (copy == nullptr) continue;
            if (copy->m_nKind != kModelPrintTask) copy->m_nKind = kModelCopy;
            PlaceCopy(copy, dx, dy);
            bool added = false;
            platform::MainQueue::RunSync([this, copy, &added] {
                if (!RegisterModel(copy)) return;
                added = true;
                MoveGizmoToSelection();
                copy->Notify();
                SnapshotInitialState(static_cast<int>(copy->m_nId));
            });
            if (!added) {
                // Not registered (or the shutdown refused the hand-over): nothing draws it.
                delete copy;
                continue;
            }
            last = static_cast<int>(copy->m_nId);
            if (IsCancelled()) {
                cancelled = true;
                break;
            }
            PushAddStep(last);
        }
    }
    platform::MainQueue::RunSync([this, last] { SelectOnlyModel(last); });
    if (popup && !cancelled) RunJSFunc(kMainPage, std::wstring(L"Popup.Close"));
    m_cancelled.store(false);
    if (scene == nullptr) return;
    platform::MainQueue::RunSync([this, scene] {
        scene->UpdateScalePopup();
        if (scene->m_renderMode == 3) SelectAllModels();
        scene->SetRenderMode(scene->m_renderMode);
        scene->FitCameraToScene();
        MoveGizmoToSelection();
        scene->UpdateBaseTypePopup(false);
        scene->UpdateClipPlane();
    });
}

Model* ModelController::CloneModel(int id) {
    Model* source = FindModel(id);
    if (source == nullptr) return nullptr;
    Model* copy = source->Clone();
    if (copy == nullptr || IsCancelled()) return copy;
    if (m_scene != nullptr) {
        m_scene->m_arrangeOnAdd = false;
        copy->m_observers.push_back(m_scene);
    }
    copy->PrepareViewData();
    copy->FreePickTrees();
    copy->BuildPickTrees();
    copy->ChangeKind = kChangeAddedArrange;
    if (source->m_viewData != nullptr && copy->m_viewData != nullptr) {
        float matrix[16];
        source->m_viewData->GetMatrix(matrix);
        copy->m_viewData->SetMatrix(matrix);
        copy->m_viewData->m_mirrored = source->m_viewData->m_mirrored;
        copy->m_viewData->m_selected = 0;
        copy->m_viewData->m_colour = source->m_viewData->m_baseColour;
        copy->m_viewData->m_baseColour = source->m_viewData->m_baseColour;
    }
    return copy;
}

void ModelController::PlaceCopy(Model* copy, float dx, float dy) {
    if (copy == nullptr || copy->m_viewData == nullptr) return;
    ViewData& view = *copy->m_viewData;
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    view.m_translation[0] = dx;
    view.m_translation[1] = dy;
    view.m_translation[2] = 0.0f;
    float cx = 0, cy = 0, cz = 0;
    GetSelectionCenter(cx, cy, cz);
    ApplyModelTransform(view, cx, cy, cz);
    for (float& t : view.m_translation) t = 0.0f;
    UpdateModelBounds(copy);
}
