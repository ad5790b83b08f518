// Selection queries and the selections made by clicks and the rubber band.

#include <algorithm>

#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// The first box replaces total outright, so whatever a default-constructed box holds never enters
// the result; later boxes only stretch it. Boxes spanning x 2 to 5 and then 4 to 9 give 2 to 9.
void Widen(CBoundBox3D& total, const CBoundBox3D& box, bool& any) {
    if (!any) {
        total = box;
        any = true;
        return;
    }
    total.m_ptMin.x = std::min(total.m_ptMin.x, box.m_ptMin.x);
    total.m_ptMin.y = std::min(total.m_ptMin.y, box.m_ptMin.y);
    total.m_ptMin.z = std::min(total.m_ptMin.z, box.m_ptMin.z);
    total.m_ptMax.x = std::max(total.m_ptMax.x, box.m_ptMax.x);
    total.m_ptMax.y = std::max(total.m_ptMax.y, box.m_ptMax.y);
    total.m_ptMax.z = std::max(total.m_ptMax.z, box.m_ptMax.z);
}

}  // namespace

// The id is matched against the view data's m_id. An unknown id, or a model without view data,
// counts as not selected.
bool ModelController::IsModelSelected(int id) {
    bool selected = false;
    ForEachModel([&](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_id == id)
            selected = model->m_viewData->m_selected != 0;
    });
    return selected;
}

// Adds to the selection: models of other kinds keep the flag they had.
void ModelController::SelectTaskModels() {
    ForEachModel([](Model* model) {
        if (model->m_nKind == kModelPrintTask && model->m_viewData != nullptr)
            model->m_viewData->m_selected = 1;
    });
}

// Matches on m_nId, unlike IsModelSelected and SetActiveModel, which compare the view data's m_id.
// An id that fits no model hides every model that has view data.
void ModelController::ShowOnlyModel(int id) {
    ForEachModel([id](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_visible = static_cast<int>(model->m_nId) == id;
    });
}

// Copies the selection flag into the visibility flag, so an empty selection hides every model that
// has view data.
void ModelController::ShowSelectedModelsOnly() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_visible = model->m_viewData->m_selected;
    });
}

void ModelController::MarkAllModelsVisible() {
    ForEachModel([](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_visible = 1;
    });
}

// Selected models are passed over and keep their visibility, whichever value is given.
void ModelController::SetUnselectedModelsVisible(bool visible) {
    ForEachModel([visible](Model* model) {
        if (model->m_viewData != nullptr && !model->m_viewData->m_selected)
            model->m_viewData->m_visible = visible;
    });
}

// A model without view data counts towards the box of all models but never towards that of the
// selection. When nothing qualifies, the default-constructed box is returned.
CBoundBox3D ModelController::BoundBoxOf(bool selectedOnly) {
    CBoundBox3D total;
    bool any = false;
    ForEachModel([&](Model* model) {
        if (selectedOnly && (model->m_viewData == nullptr || !model->m_viewData->m_selected)) return;
        Widen(total, model->GetTransformedBoundBox(nullptr), any);
    });
    return total;
}

CBoundBox3D ModelController::GetSelectionBoundBox() {
    return BoundBoxOf(true);
}

CBoundBox3D ModelController::GetAllModelsBoundBox() {
    return BoundBoxOf(false);
}

int ModelController::GetSelectedFacetCount() {
    int count = 0;
    ForEachModel([&](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_selected) count += model->m_nFacetNum;
    });
    return count;
}

int ModelController::GetTotalFacetCount() {
    int count = 0;
    ForEachModel([&](Model* model) { count += model->m_nFacetNum; });
    return count;
}

int ModelController::CountTaskModels() {
    // In relief view the answer is 0 even when task models are loaded, which also steers the
    // choice of pick method in PickModelAt.
    if (m_scene != nullptr && m_scene->m_reliefView) return 0;
    int count = 0;
    ForEachModel([&](Model* model) { count += model->m_nKind == kModelPrintTask; });
    return count;
}

bool ModelController::IsSelectionChanged() {
    std::vector<int> current;
    GetSelectedIds(current);
    if (current.size() != m_rememberedSelection.size()) return true;
    // Both lists are sorted so that only membership counts: remembered 3, 1 against current 1, 3
    // is unchanged, while 1, 2 is a change. The remembered list itself is left sorted.
    std::sort(current.begin(), current.end());
    std::sort(m_rememberedSelection.begin(), m_rememberedSelection.end());
    for (size_t i = 0; i < current.size(); ++i) {
        if (static_cast<unsigned>(current[i]) != m_rememberedSelection[i]) return true;
    }
    return false;
}

// Replaces the earlier snapshot. The click and rubber band handlers call this before they alter
// anything, so IsSelectionChanged then compares against the state before the gesture.
void ModelController::RememberSelection() {
    std::vector<int> ids;
    GetSelectedIds(ids);
    m_rememberedSelection.assign(ids.begin(), ids.end());
}

void ModelController::MoveGizmoToSelection() {
    if (m_scene == nullptr) return;
    m_scene->UpdateGizmoPosition();
    // Read after UpdateGizmoPosition, so the gizmo gets the centre as that call leaves it.
    const float* c = m_scene->m_selectionCentre;
    m_scene->Gizmo()->m_centre = glm::vec3(c[0], c[1], c[2]);
}

// Returns 1 when a model was hit, even if print view or slicing then keeps the selection as it is.
// Returns 0 for a miss, without a scene, in support edit mode and in layer preview.
int ModelController::PickModelAt(int x, int y, bool additive) {
    RememberSelection();
    if (m_scene == nullptr) return 0;
    if (m_scene->m_supportEditMode) {
        m_scene->PickModelByRay(x, y);
        return 0;
    }
    const int hit = CountTaskModels() > 0 || m_scene->m_layerPreviewMode
                        ? m_scene->PickModelBySelectBuffer(x, y)
                        : m_scene->PickModelByRay(x, y);
    if (hit == -1 || m_scene->m_layerPreviewMode) return 0;
    // A plain click clears first, so the toggle below finds the hit model unselected and selects
    // it. An additive click skips this and flips only that model, except in align-to-base mode,
    // where it acts as a plain one.
    if (m_scene->m_alignToBaseMode || !additive) {
        if (m_printView) return 1;
        if (GetSlicingFlag() == 0) {
            ClearSelection();
            m_scene->UpdateGizmoPosition();
        }
    }
    // Repeated here because additive clicks bypass the block above, and a plain click during
    // slicing passes through it without clearing.
    if (m_printView || GetSlicingFlag() != 0) return 1;
    ToggleWithInfo(hit);
    MoveGizmoToSelection();
    return 1;
}

void ModelController::SelectModelsInRect(bool additive) {
    if (m_scene == nullptr || m_scene->m_reliefView) return;
    RememberSelection();
    std::vector<int> ids;
    m_scene->CollectModelsInRect(ids);
    // A band that catches nothing keeps the current selection, even when not additive.
    if (ids.empty()) return;
    if (!additive) {
        if (m_printView) return;
        if (GetSlicingFlag() == 0) {
            ClearSelection();
            m_scene->UpdateGizmoPosition();
        }
    }
    if (m_printView || GetSlicingFlag() != 0) return;
    if (ids.size() == 1) {
        ToggleWithInfo(ids.front());
    } else {
        // Each model flips on its own state: an additive band over selected 4 and unselected 7
        // leaves 4 unselected and 7 selected. After a plain band's clearing, all those caught
        // become selected.
        for (int id : ids) SetModelSelected(id, !IsModelSelected(id));
        m_scene->ShowModelInfo(false);
    }
    MoveGizmoToSelection();
    m_scene->UpdateScalePopup();
}

// A model that leaves the selection takes its information popup along; one that joins it
// shows its own.
void ModelController::ToggleWithInfo(int id) {
    // The old state is read before the flip because it also decides which popup call follows. The
    // scene is used unchecked here, so callers must have ruled out a null one, as both handlers
    // above do.
    const bool was = IsModelSelected(id);
    SetModelSelected(id, !was);
    if (was) {
        m_scene->ShowModelInfo(false);
    } else {
        m_scene->PushModelInfo(id, true);
    }
}

// Selects the match and deselects the rest in one pass; an id that matches nothing leaves no model
// with view data selected.
void ModelController::SetActiveModel(int id) {
    ForEachModel([id](Model* model) {
        if (model->m_viewData != nullptr) model->m_viewData->m_selected = model->m_viewData->m_id == id;
    });
}

void ModelController::GetAllModelsSize(float& x, float& y, float& z) {
    const CBoundBox3D box = GetAllModelsBoundBox();
    x = static_cast<float>(box.m_ptMax.x - box.m_ptMin.x);
    y = static_cast<float>(box.m_ptMax.y - box.m_ptMin.y);
    z = static_cast<float>(box.m_ptMax.z - box.m_ptMin.z);
}

void ModelController::GetSelectedModelNames(std::vector<std::wstring>& names) {
    names.clear();
    ForEachModel([&names](Model* model) {
        if (model->m_viewData == nullptr || !model->m_viewData->m_selected) return;
        // An unnamed model gets a placeholder, so the list keeps one entry per selected model.
        names.push_back(model->m_strShortName.empty() ? std::wstring(L"error_fileName.zq3")
                                                      : model->m_strShortName);
    });
}

void ModelController::GetAllModelFileNames(std::vector<std::wstring>& names) {
    names.clear();
    ForEachModel([&names](Model* model) {
        const std::wstring& path = model->m_strDisplayPath;
        const size_t slash = path.find_last_of(L'/');
        std::wstring drive, folder, stem, extension;
        // Only the part after the last slash is split, so "/a/b/part.stl" goes in as "part.stl"; a
        // path without a slash goes in whole.
        Model::SplitModelPath(slash == std::wstring::npos ? path : path.substr(slash + 1), drive, folder,
                              stem, extension);
        // Dropping a leading dot lets the join below add exactly one, whether the extension comes
        // back as ".stl" or "stl".
        if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
        names.push_back(stem + L"." + extension);
    });
}
