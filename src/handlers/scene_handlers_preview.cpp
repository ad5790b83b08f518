// The main page's clip plane, print page, align-to-base, sliced-layer preview and task view
// requests. All run on the main thread and end with a redraw of the 3D view; the three
// render-mode and task-view requests are never answered when they are well formed.

#include <algorithm>

#include <cjson/cJSON.h>

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "common/page_script.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/scene_handler_steps.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"
#include "view/scene_display_settings.h"

namespace {

// An integer that may be missing (0 then) but must be a number when given.
std::optional<int> OptionalInt(const XRPC_INFO& request, const char* key) {
    const std::string text = GetRequestParam(request, key);
    // Missing and unreadable stay apart: no text gives 0, "3" gives 3, and "x" gives an empty
    // optional, which the callers answer with an error.
    if (text.empty()) return 0;
    return PageIntStrict(text);
}

// The layer range of the preview; false (nothing changed) when a bound is no number.
bool SetPreviewLayers(const XRPC_INFO& request) {
    bool bad = false;
    const std::optional<int> first = StrictIntParam(request, "previewLayerBegin", bad);
    const std::optional<int> last = StrictIntParam(request, "previewLayerEnd", bad);
    // Both bounds are read before this test, and `bad` stays false only when each holds a value,
    // so the dereferences below depend on it. The order of the two bounds is not checked here.
    if (bad) return false;
    GLSence::instance()->SetPreviewLayerRange(*first, *last);
    return true;
}

// The print page's pause-height marker: the gizmo's height plane.
struct PauseHeightMarker {
    float lower;
    float upper;
    float current;
    // The current height at `value` above the lower bound, held within the bounds.
    void SetAbove(float value) {
        // The value is a distance from the lower bound, not an absolute height: with bounds 10 and
        // 50, a value of 20 gives 30.
        const float sum = lower + value;
        current = sum;
        // With bounds 10 and 50, a value of 60 gives 70 and is cut to 50, while -5 gives 5 and is
        // raised to 10. If the bounds cross, the outer max lets the lower one win.
        if (sum > upper || lower > std::min(upper, sum)) current = std::max(lower, std::min(upper, sum));
    }
};

}  // namespace

bool BrowserCallbackAsycn::async_clip_model_plane(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<int> axis = StrictIntParam(*request, "ClipPlaneIndex", bad);
    const std::optional<int> reverse = StrictIntParam(*request, "IsReverse", bad);
    // `bad` must be tested first: when it is set, the axis may hold no value and must not be
    // dereferenced.
    if (bad || *axis < 0 || *axis > 2) {
        RpcReplyError(callback);
        return true;
    }
    // Counted only after the parameters have passed, so refused requests do not show up in the
    // count.
    BackService::instance().AddCount("c_v_section");
    GLSence* scene = GLSence::instance();
    scene->SetClipPlane(true, *axis);
    // Any number other than 0 asks for the reversed side.
    scene->ReverseClipPlane(*reverse != 0);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

// Changes only the side of the plane. The axis and the on or off state are left as
// async_clip_model_plane or async_close_clip_plane set them.
bool BrowserCallbackAsycn::async_clip_model_plane_reverse(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<int> reverse = StrictIntParam(*request, "IsReverse", bad);
    if (bad) {
        RpcReplyError(callback);
        return true;
    }
    GLSence::instance()->ReverseClipPlane(*reverse != 0);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_clip_plane_position(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<double> position = StrictDoubleParam(*request, "ClipPlanePosition", bad);
    if (bad) {
        RpcReplyError(callback);
        return true;
    }
    // Only the parameter's being a number is checked here; the position goes on without a range
    // test, narrowed to float.
    GLSence::instance()->SetClipPlanePosition(static_cast<float>(*position));
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_close_clip_plane(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    scene->SetClipPlane(false, 0);
    scene->HideGizmo();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_advance_print_page_exit(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    scene->HideGizmo();
    scene->m_showLayerPreview = false;
    // All four draw groups go off together with the preview flag, so nothing that these flags
    // control is drawn once the print page has been left.
    scene->m_drawGroup1 = scene->m_drawGroup2 = scene->m_drawGroup3 = scene->m_drawGroup4 = false;
    scene->HideGizmoHighlight();
    scene->m_axisHighlight = false;
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_current_layer_height(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    const std::string text = GetRequestParam(*request, "CurrentHeight");
    // A missing height is no error: the plane stays where it is, and the page still gets its
    // redraw and its answer.
    if (!text.empty()) {
        const std::optional<double> value = PageDoubleStrict(text);
        if (!value) {
            RpcReplyError(callback);
            return true;
        }
        CSceneGizmo* gizmo = GLSence::instance()->Gizmo();
        // Filled by position, so the order lower, upper, current must match the struct. The marker
        // is a copy; the gizmo changes only through the assignment to m_planeZ below.
        PauseHeightMarker marker{gizmo->m_planeZMin, gizmo->m_planeZMax, gizmo->m_planeZ};
        marker.SetAbove(static_cast<float>(*value));
        gizmo->m_planeZ = marker.current;
    }
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_align_model_to_base(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    ModelController* controller = ModelController::instance();
    scene->SetAlignToBaseMode(true);
    scene->m_alignPageMode = true;
    // Recorded on entry, while every model still has the transform it had before the page could
    // align anything.
    controller->PushTransformStepsForAll();
    controller->ClearSupportFlagsOfVisibleModels();
    scene->m_drawGroup4 = false;
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

// Leaves the align mode without touching the models, so an alignment made meanwhile stays.
// async_cancel_back_algin_state clears the same two flags and also has the controller cancel it.
bool BrowserCallbackAsycn::async_back_algin_state(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    scene->SetAlignToBaseMode(false);
    scene->m_alignPageMode = false;
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_cancel_back_algin_state(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    scene->SetAlignToBaseMode(false);
    scene->m_alignPageMode = false;
    ModelController::instance()->CancelAlign();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_preview_layer(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    // SetPreviewLayers changes nothing when it fails, so the error reply leaves the range shown so
    // far in place.
    if (!SetPreviewLayers(*request)) {
        RpcReplyError(callback);
        return true;
    }
    freshwindow();
    cJSON* tree = cJSON_CreateObject();
    // The value is the text "1" rather than a number, whatever range was asked for. This reply is
    // what sets the request apart from async_preview_layer_animation, which only answers done.
    cJSON_AddStringToObject(tree, "bSuspendLayer", "1");
    RpcReplySuccess(callback, tree);
    return true;
}

bool BrowserCallbackAsycn::async_preview_layer_animation(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    if (!SetPreviewLayers(*request)) {
        RpcReplyError(callback);
        return true;
    }
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_exit_preview_layer(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef&) {
    GLSence::instance()->ExitLayerPreview();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_change_render_layer_mode(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    const std::optional<int> mode = OptionalInt(*request, "renderLayerMode");
    if (!mode) {
        RpcReplyError(callback);
        return true;
    }
    // When the mode is already the current one, the bounds are not even read and the request comes
    // down to a redraw.
    if (*mode != LayerRenderMode.load()) {
        const std::optional<int> first = OptionalInt(*request, "previewLayerBegin");
        const std::optional<int> last = OptionalInt(*request, "previewLayerEnd");
        // Both bounds are checked before the mode is stored. Were it stored first, a corrected
        // request with the same mode would count as unchanged and the views would not be rebuilt.
        if (!first || !last) {
            RpcReplyError(callback);
            return true;
        }
        // Stored before the rebuild, so code that reads the mode while the views are made finds
        // the new one.
        LayerRenderMode.store(*mode);
        if (*mode == 2) BackService::instance().AddCount("c_v_outline");
        // The popup covers the rebuild, which holds up this thread; every path from here reaches
        // the Popup.Close below.
        RunJSFunc(1, std::string("Popup.loading"));
        GLSence* scene = GLSence::instance();
        scene->ReleaseLayerPreviewBuffers();
        scene->RebuildLayerPreviewViews();
        // Set last, so the range applies to the rebuilt views. A missing bound counts as 0: with
        // only previewLayerEnd given as 40, the range is 0 to 40.
        scene->SetPreviewLayerRange(*first, *last);
        RunJSFunc(1, std::string("Popup.Close"));
    }
    freshwindow();
    return true;
}

bool BrowserCallbackAsycn::async_change_render_task_mode(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    const std::optional<int> mode = OptionalInt(*request, "renderLayerMode");
    if (!mode) {
        RpcReplyError(callback);
        return true;
    }
    // The task view shares LayerRenderMode with async_change_render_layer_mode, so its views are
    // built only if the number differs from the one either request stored last.
    if (*mode != LayerRenderMode.load()) {
        LayerRenderMode.store(*mode);
        RunJSFunc(1, std::string("Popup.loading"));
        GLSence* scene = GLSence::instance();
        // The layer views are cleared before the task views are built, so the two sets are not
        // shown together.
        scene->ClearLayerPreviewViews();
        scene->BuildTaskModelViews();
        RunJSFunc(1, std::string("Popup.Close"));
    }
    freshwindow();
    return true;
}

bool BrowserCallbackAsycn::async_exit_task_mode(const BrowserCallbackRef&, const RpcRequestRef&) {
    GLSence::instance()->ClearLayerPreviewViews();
    ModelController* controller = ModelController::instance();
    // The task model goes first, so that marking all models visible and restoring the selection
    // deal only with the models that remain.
    controller->RemoveTaskModel();
    controller->MarkAllModelsVisible();
    controller->RestoreSelectionState();
    freshwindow();
    return true;
}
