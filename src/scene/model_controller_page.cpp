// Scene operations of the main page's requests: camera presets by name.

#include "scene/model_controller.h"
#include "view/gl_sence.h"

// Turns a preset name into one of six camera views of the shared scene; names must match exactly,
// lower case included, and an unknown or empty name changes nothing.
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
