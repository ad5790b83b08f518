// Scene operations of the main page's requests: camera presets by name, dropping the supports
// of the visible models.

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

