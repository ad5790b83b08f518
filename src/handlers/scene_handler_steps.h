#pragma once
// Steps the scene request handlers share: reading their number parameters and putting the
// gizmo back on the selection.

#include <optional>
#include <string>

#include "common/page_request_params.h"
#include "handlers/page_params.h"
#include "handlers/scene_request_values.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

// A parameter that is missing or does not read as a strict number sets `bad`.
inline std::optional<int> StrictIntParam(const XRPC_INFO& request, const char* key, bool& bad) {
    const std::string text = GetRequestParam(request, key);
    const std::optional<int> value = PageIntStrict(text);
    if (!value) bad = true;
    return value;
}

inline std::optional<double> StrictDoubleParam(const XRPC_INFO& request, const char* key, bool& bad) {
    const std::string text = GetRequestParam(request, key);
    const std::optional<double> value = PageDoubleStrict(text);
    if (!value) bad = true;
    return value;
}

// The gizmo moves to the centre of the selection.
inline void RecentreGizmo() {
    GLSence* scene = GLSence::instance();
    scene->UpdateGizmoPosition();
    scene->Gizmo()->m_centre =
        glm::vec3(scene->m_selectionCentre[0], scene->m_selectionCentre[1], scene->m_selectionCentre[2]);
}

// The selection was moved, turned or resized: the gizmo follows it, and the page's model line
// shows the measures it has now.
inline void FollowTransformedSelection() {
    RecentreGizmo();
    ModelController::instance()->SendModelInfoToPage();
}
