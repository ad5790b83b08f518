// Copies of the selection in a grid beside it, and the clones they are made of.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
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

// What the copies of one model need of it, taken on the main thread: its own clone and its
// placement and colour.
struct CopySource {
    std::unique_ptr<Model> clone;
    bool placed = false;
    float matrix[16] = {};
    std::uint8_t mirrored = 0;
    std::uint32_t colour = 0;
};

CopySource TakeCopySource(Model& source) {
    CopySource taken;
    taken.clone.reset(source.Clone());
    if (source.m_viewData != nullptr) {
        taken.placed = true;
        source.m_viewData->GetMatrix(taken.matrix);
        taken.mirrored = source.m_viewData->m_mirrored;
        taken.colour = source.m_viewData->m_baseColour;
    }
    return taken;
}

// A model equal to the source's clone, made from that clone: cloning a clone names it anew
// (a mesh's clone is renamed to ".zq3"), so its names are put back.
Model* CloneAgain(Model& clone) {
    Model* copy = clone.Clone();
    if (copy == nullptr) return nullptr;
    copy->m_strFileName = clone.m_strFileName;
    copy->m_strDisplayPath = clone.m_strDisplayPath;
    copy->m_strShortName = clone.m_strShortName;
    return copy;
}

// Render data, pick trees, placement and colour of a new, unregistered copy.
void PrepareCopy(Model& copy, const CopySource& source, GLSence* scene) {
    if (scene != nullptr) copy.m_observers.push_back(scene);
    copy.PrepareViewData();
    copy.FreePickTrees();
    copy.BuildPickTrees();
    copy.ChangeKind = kChangeAddedArrange;
    if (source.placed && copy.m_viewData != nullptr) {
        copy.m_viewData->SetMatrix(source.matrix);
        copy.m_viewData->m_mirrored = source.mirrored;
        copy.m_viewData->m_selected = 0;
        copy.m_viewData->m_colour = source.colour;
        copy.m_viewData->m_baseColour = source.colour;
    }
}

}  // namespace

void ModelController::CopySelectedModels(int n) {
    if (n == 0) return;
    // The count comes from the page's input dialog; one outside it is refused, not used.
    if (n < 0 || n > kMaxCopyCount) {
        WriteLogFormat("CopySelectedModels: copy count %d refused", n);
        return;
    }
    BackService::instance().AddCount("c_m_copy");
    // This runs on the context menu's worker while frames and the page's requests read the
    // models on the main thread: each source is cloned there once, the copies are cloned from
    // that clone and prepared here, and the scene, the undo history and the page change there.
    GLSence* scene = m_scene;
    bool popup = false;
    std::vector<CopySource> sources;
    CBoundBox3D box;
    float centre[3] = {};
    platform::MainQueue::RunSync([&] {
        popup = static_cast<long long>(GetSelectedFacetCount()) * n > kLoadingPopupFacets;
        if (popup) RunJSFunc(kMainPage, std::wstring(L"Popup.loading"));
        if (scene != nullptr) {
            scene->m_showLayerPreview = false;
            scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
        }
        std::vector<int> ids;
        GetSelectedIds(ids);
        AdvanceUndoStep();
        // The copies are added unselected: the selection, and so its box, stays as it is.
        box = GetSelectionBoundBox();
        GetSelectionCenter(centre[0], centre[1], centre[2]);
        for (int id : ids)
            if (Model* source = FindModel(id)) sources.push_back(TakeCopySource(*source));
    });
    int last = 0;
    bool cancelled = false;
    std::vector<int> offPlate;
    for (int k = 1; k <= n && !cancelled; ++k) {
        // Each copy of the selection goes to the free place on the plate nearest to it, clear
        // of the models and the copies made before; with no place free, beside the plate.
        float dx = 0, dy = 0;
        bool fits = true;
        platform::MainQueue::RunSync([&] { fits = CopyOffset(box, dx, dy); });
        for (CopySource& source : sources) {
            if (source.clone == nullptr) continue;
            // Never the main thread's clone itself: the copies' ids, and so their order in the
            // scene, follow the order they are made in.
            std::unique_ptr<Model> copy(CloneAgain(*source.clone));
            if (copy == nullptr) continue;
            // Stopped: the copy goes in as cloned, the last one the stop lets in.
            const bool prepared = !IsCancelled();
            if (prepared) PrepareCopy(*copy, source, scene);
            if (copy->m_nKind != kModelPrintTask) copy->m_nKind = kModelCopy;
            PlaceCopy(copy.get(), dx, dy, centre);
            platform::MainQueue::RunSync([&] {
                if (prepared && scene != nullptr) scene->m_arrangeOnAdd = false;
                // Not registered (or the shutdown refused the hand-over): nothing draws it,
                // and it goes when this round ends.
                if (!RegisterModel(copy.get())) return;
                Model* added = copy.release();
                MoveGizmoToSelection();
                added->Notify();
                last = static_cast<int>(added->m_nId);
                if (!fits) offPlate.push_back(last);
                SnapshotInitialState(last);
                if (IsCancelled())
                    cancelled = true;
                else
                    PushAddStep(last);
            });
            if (cancelled) break;
        }
    }
    platform::MainQueue::RunSync([&] {
        SelectOnlyModel(last);
        MarkModelsOffPlate(offPlate);
        if (popup && !cancelled) RunJSFunc(kMainPage, std::wstring(L"Popup.Close"));
        TellModelsOffPlate(L"copy", offPlate);
        if (scene == nullptr) return;
        scene->UpdateScalePopup();
        if (scene->m_renderMode == 3) SelectAllModels();
        scene->SetRenderMode(scene->m_renderMode);
        scene->FitCameraToScene();
        MoveGizmoToSelection();
        scene->UpdateBaseTypePopup(false);
        scene->UpdateClipPlane();
    });
    m_cancelled.store(false);
}

bool ModelController::CopyOffset(const CBoundBox3D& box, float& dx, float& dy) {
    const double cx = (box.m_ptMin.x + box.m_ptMax.x) / 2, cy = (box.m_ptMin.y + box.m_ptMax.y) / 2;
    const std::vector<CBoundBox3D> taken = TakenFootprints(nullptr);
    double x = cx, y = cy;
    if (FindFreePlace(box, cx, cy, taken, x, y)) {
        dx = static_cast<float>(x - cx);
        dy = static_cast<float>(y - cy);
        return true;
    }
    double right = m_printVolume[3];
    for (const CBoundBox3D& b : taken) right = std::max(right, b.m_ptMax.x);
    dx = static_cast<float>(right + kBesidePlateClearance - box.m_ptMin.x);
    dy = static_cast<float>(m_printVolume[1] - box.m_ptMin.y);
    return false;
}

Model* ModelController::CloneModel(int id) {
    Model* source = FindModel(id);
    if (source == nullptr) return nullptr;
    CopySource taken = TakeCopySource(*source);
    Model* copy = taken.clone.release();
    if (copy == nullptr || IsCancelled()) return copy;
    if (m_scene != nullptr) m_scene->m_arrangeOnAdd = false;
    PrepareCopy(*copy, taken, m_scene);
    return copy;
}

void ModelController::PlaceCopy(Model* copy, float dx, float dy, const float centre[3]) {
    if (copy == nullptr || copy->m_viewData == nullptr) return;
    ViewData& view = *copy->m_viewData;
    for (int i = 0; i < 3; ++i) {
        view.m_rotation[i] = 0.0f;
        view.m_scale[i] = 1.0f;
    }
    view.m_translation[0] = dx;
    view.m_translation[1] = dy;
    view.m_translation[2] = 0.0f;
    ApplyModelTransform(view, centre[0], centre[1], centre[2]);
    for (float& t : view.m_translation) t = 0.0f;
    UpdateModelBounds(copy);
}
