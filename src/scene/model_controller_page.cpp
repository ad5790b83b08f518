// Scene operations of the main page's requests: camera presets by name, dropping the supports
// of the visible models, and saving the selection as one native model file.

#include <memory>
#include <vector>

#include "model/merge_model.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/view_data.h"

void ModelController::ChangeView(const std::wstring& name) {
    GLSence* scene = GLSence::instance();
    if (name == L"front") {
        scene->SetFrontView();
    } else if (name == L"right") {
        scene->SetRightView();
    } else if (name == L"left") {
        scene->SetLeftView();
    } else if (name == L"back") {
        scene->SetBackView();
    } else if (name == L"bottom") {
        scene->SetBottomView();
    } else if (name == L"top") {
        scene->SetTopView();
    }
}

void ModelController::ClearSupportFlagsOfVisibleModels() {
    std::vector<Model*> visible;
    ForEachModel([&](Model* model) {
        if (model->m_viewData != nullptr && model->m_viewData->m_visible) visible.push_back(model);
    });
    for (Model* model : visible) ResetModelSupport(model);
}

namespace {

bool SameRgb(std::uint32_t a, std::uint32_t b) {
    return (a & 0x00FFFFFFu) == (b & 0x00FFFFFFu);
}

}  // namespace

bool ModelController::SaveModelsToFile(const std::wstring& path) {
    std::vector<int> ids;
    GetSelectedModelIds(ids);
    GLSence* scene = m_scene;
    if (scene != nullptr) {
        scene->m_showFootprints = scene->m_showOutlines = scene->m_autoFitCamera = false;
        scene->m_showLayerPreview = false;
        scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
    }
    // A short-lived group that only collects the members' meshes: never registered.
    auto group = std::make_unique<MergeModel>();
    bool differing = false;
    std::uint32_t colour = DefaultModelColour.load();
    for (const int id : ids) {
        if (IsCancelled()) break;
        Model* model = FindModel(id);
        if (model == nullptr) continue;
        ResetModelSupport(model);
        BakeModelPlacement(model);
        group->AddModel(model);
        if (model->m_nKind == kModelPrimitive) model->m_nKind = 0;
        DropUndoStepsOfModel(id);
        SnapshotInitialState(id);
        if (group->m_members.size() == 1) {
            colour = model->m_viewData->m_baseColour;
        } else if (!SameRgb(model->m_viewData->m_baseColour, colour)) {
            differing = true;
        }
    }
    if (differing) colour = DefaultModelColour.load();
    group->m_viewData->m_colour = group->m_viewData->m_baseColour = colour;

    bool written = false;
    if (!IsCancelled() && !group->m_members.empty()) {
        std::wstring target = path;
        written = group->SaveToFile(target);
    }
    // The members stay registered: the group lets go of them before it goes.
    group->m_members.clear();
    group.reset();

    if (scene != nullptr) {
        scene->m_showFootprints = scene->m_showOutlines = scene->m_autoFitCamera = true;
        scene->UpdateBaseTypePopup(false);
        scene->UpdateGizmoPosition();
    }
    m_cancelled.store(false);
    return written;
}
