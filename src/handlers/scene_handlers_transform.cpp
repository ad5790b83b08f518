// The main page's scene edits by typed values: rotate, scale and move the selection, absolute
// sizes, primitive and text solids, camera presets, the gizmo's axis highlight, colours and
// render modes. All run on the main thread and end with a redraw of the 3D view.
//
// A request whose parameters are missing, are no numbers or lie out of range gets the error
// reply and changes nothing.

#include <algorithm>
#include <cmath>

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/scene_handler_steps.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "view/font_table.h"
#include "view/gl_sence.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// Besides limiting the zoom, this caps the sizes typed for a primitive; kMinExtent serves the zoom
// alone.
constexpr double kMaxExtent = 10000.0;
constexpr double kMinExtent = 0.5;

// Accepts a single axis only. The zoom and the axis highlight also know 3, for all axes, and test
// for it themselves.
bool IsAxis(int axis) {
    return axis >= 0 && axis <= 2;
}

// The package font of the name: only names of the package's font map, never a path.
std::wstring PackageFontPath(const std::wstring& name) {
    // An empty result is the sign for an unknown font, which async_set_font_model_parameter
    // answers with an error.
    if (name.empty()) return L"";
    FontTableMap fonts = GetFontTable();
    // A name not found gets one refill of the table and a second look, so a font that only the
    // refill brings in is still found.
    if (fonts.find(name) == fonts.end()) {
        RefillFontTable();
        // `fonts` is this function's own map, so it has to be fetched again; the lookup below
        // would otherwise search the old contents.
        fonts = GetFontTable();
    }
    const auto found = fonts.find(name);
    return found == fonts.end() ? L"" : found->second;
}

// The factor that keeps the scaled extent (every extent for axis 3) between 0.5 mm and
// 10000 mm; the lower bound wins when the two cross.
double ClampZoomFactor(int axis, double factor, const double size[3]) {
    // The division needs an extent above 0, which the caller checks. For an extent of 100 the
    // factor is held between 0.005 and 100, so 0.001 becomes 0.005 and leaves 0.5 mm.
    if (IsAxis(axis)) return std::max(std::min(factor, kMaxExtent / size[axis]), kMinExtent / size[axis]);
    double upper = kMaxExtent / size[0];
    double lower = kMinExtent / size[0];
    for (int a = 1; a < 3; ++a) {
        // One factor has to suit all three extents, so the largest extent sets the upper bound and
        // the smallest sets the lower. Extents of 10, 20 and 4000 allow 0.05 to 2.5.
        upper = std::min(upper, kMaxExtent / size[a]);
        lower = std::max(lower, kMinExtent / size[a]);
    }
    // The bounds cross when the extents differ too much: 0.01, 20 and 1000 give an upper bound of
    // 10 and a lower one of 50, so a factor of 2 becomes 50.
    return std::max(std::min(factor, upper), lower);
}

// A colour text applied to the scene; an empty one changes nothing and is answered all the
// same.
template <class Apply>
bool ApplyColourText(BrowserCallbackAsycn& handler, const BrowserCallbackRef& callback,
                     const std::string& text, Apply apply) {
    if (!text.empty()) {
        const std::optional<std::uint32_t> colour = ParseColourText(text);
        // A text that is no colour leaves before `apply` and before the redraw, so the scene stays
        // as it was.
        if (!colour) {
            RpcReplyError(callback);
            return true;
        }
        apply(*colour);
    }
    handler.freshwindow();
    RpcReplyDone(callback);
    return true;
}

}  // namespace

void BrowserCallbackAsycn::DefineSceneEditHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_rotate);
    ZQ_DEFINE_PAGE_METHOD(async_zoom);
    ZQ_DEFINE_PAGE_METHOD(async_zoom_active);
    ZQ_DEFINE_PAGE_METHOD(async_move);
    ZQ_DEFINE_PAGE_METHOD(async_set_absolute_scale_value);
    ZQ_DEFINE_PAGE_METHOD(async_move_model_to_base);
    ZQ_DEFINE_PAGE_METHOD(async_set_basic_model_parameter);
    ZQ_DEFINE_PAGE_METHOD(async_set_font_model_parameter);
    ZQ_DEFINE_PAGE_METHOD(async_add_base_model);
    ZQ_DEFINE_PAGE_METHOD(async_change_view);
    ZQ_DEFINE_PAGE_METHOD(async_axis_lighton);
    ZQ_DEFINE_PAGE_METHOD(async_ChangeModelColor);
    ZQ_DEFINE_PAGE_METHOD(async_ChangeDefaultColor);
    ZQ_DEFINE_PAGE_METHOD(async_set_model_render_mode);
    // From here on the methods are defined in scene_handlers_preview.cpp, except async_save_stl,
    // which is in scene_handlers_save.cpp.
    ZQ_DEFINE_PAGE_METHOD(async_clip_model_plane);
    ZQ_DEFINE_PAGE_METHOD(async_clip_model_plane_reverse);
    ZQ_DEFINE_PAGE_METHOD(async_clip_plane_position);
    ZQ_DEFINE_PAGE_METHOD(async_close_clip_plane);
    ZQ_DEFINE_PAGE_METHOD(async_advance_print_page_exit);
    ZQ_DEFINE_PAGE_METHOD(async_set_current_layer_height);
    ZQ_DEFINE_PAGE_METHOD(async_align_model_to_base);
    ZQ_DEFINE_PAGE_METHOD(async_back_algin_state);
    ZQ_DEFINE_PAGE_METHOD(async_cancel_back_algin_state);
    ZQ_DEFINE_PAGE_METHOD(async_preview_layer);
    ZQ_DEFINE_PAGE_METHOD(async_preview_layer_animation);
    ZQ_DEFINE_PAGE_METHOD(async_exit_preview_layer);
    ZQ_DEFINE_PAGE_METHOD(async_change_render_layer_mode);
    ZQ_DEFINE_PAGE_METHOD(async_change_render_task_mode);
    ZQ_DEFINE_PAGE_METHOD(async_exit_task_mode);
    ZQ_DEFINE_PAGE_METHOD(async_save_stl);
}

bool BrowserCallbackAsycn::async_rotate(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<int> axis = StrictIntParam(*request, "nAxis", bad);
    const std::optional<double> angle = StrictDoubleParam(*request, "nAngle", bad);
    // The order counts: the axis may be dereferenced only once `bad` is known to be false.
    if (bad || !IsAxis(*axis)) {
        RpcReplyError(callback);
        return true;
    }
    // Supports belong to the orientation the models have now, so they are reset before the turn.
    ModelController::instance()->ResetSupportOfSelectedModels();
    float angles[3] = {0, 0, 0};
    // The other two angles stay 0, so axis 2 with an angle of 90 turns the selection by (0, 0,
    // 90).
    angles[*axis] = static_cast<float>(*angle);
    GLSence::instance()->RotateSelectedModels(angles[0], angles[1], angles[2]);
    FollowTransformedSelection();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_zoom(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<int> axis = StrictIntParam(*request, "nAxis", bad);
    const std::optional<double> factor = StrictDoubleParam(*request, "fZoom", bad);
    // Axis 3 scales all axes alike. A factor of 0 would flatten the models and a negative one
    // would mirror them, so both are refused.
    if (bad || *axis < 0 || *axis > 3 || *factor <= 0.0) {
        RpcReplyError(callback);
        return true;
    }
    ModelController* controller = ModelController::instance();
    // Measured before the supports are reset and before the scaling, because the limits apply to
    // the extents the factor will multiply.
    const CBoundBox3D box = controller->GetSelectionBoundBox();
    const double size[3] = {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y,
                            box.m_ptMax.z - box.m_ptMin.z};
    controller->ResetSupportOfSelectedModels();
    // Without a selection (no extent) there is nothing to clamp against, nor to scale.
    const bool sized = *axis == 3 ? size[0] > 0 && size[1] > 0 && size[2] > 0 : size[*axis] > 0;
    if (sized) {
        const float f = static_cast<float>(ClampZoomFactor(*axis, *factor, size));
        // An axis that was not chosen keeps the factor 1 and so its size.
        float factors[3] = {1, 1, 1};
        if (*axis == 3) {
            factors[0] = factors[1] = factors[2] = f;
        } else {
            factors[*axis] = f;
        }
        GLSence::instance()->ScaleSelectedModels(factors[0], factors[1], factors[2]);
    }
    FollowTransformedSelection();
    freshwindow();
    // Refreshed after the scaling, so the popup is updated from the new size.
    GLSence::instance()->UpdateScalePopup();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_zoom_active(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    // The gizmo is put on the selection before it is switched to scaling, so it does not appear at
    // an earlier place.
    scene->UpdateGizmoPosition();
    scene->ActivateScaleGizmo();
    scene->UpdateScalePopup();
    RpcReplyDone(callback);
    freshwindow();
    return true;
}

bool BrowserCallbackAsycn::async_move(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const std::string axisText = GetRequestParam(*request, "nAxis");
    const std::string moveText = GetRequestParam(*request, "nMove");
    const int axis = PageInt(axisText);
    if (axisText.empty() || moveText.empty() || !IsAxis(axis)) {
        RpcReplyError(callback);
        return true;
    }
    float distance[3] = {0, 0, 0};
    // A relative distance along one axis: axis 0 with 5 moves the selection by (5, 0, 0).
    distance[axis] = static_cast<float>(PageDouble(moveText));
    GLSence::instance()->MoveSelectedModels(distance[0], distance[1], distance[2]);
    FollowTransformedSelection();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_absolute_scale_value(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    const std::string text = GetRequestParam(*request, "AbsoluteScaleValue");
    // An empty text skips the scaling and is answered as done; a text that does not parse gets the
    // error reply.
    if (!text.empty()) {
        const std::optional<AbsoluteSize> size = ParseAbsoluteSize(text);
        const CBoundBox3D box = ModelController::instance()->GetSelectionBoundBox();
        const double extent[3] = {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y,
                                  box.m_ptMax.z - box.m_ptMin.z};
        double f[3] = {0, 0, 0};
        bool usable = size.has_value();
        if (usable) {
            const double target[3] = {size->x, size->y, size->z};
            for (int a = 0; a < 3; ++a) {
                // The division comes before the test on the extent. An extent of 0 gives infinity
                // or NaN, and the negated comparisons below turn down both, as NaN fails every
                // comparison.
                f[a] = target[a] / extent[a];
                // No selection, a flat one or a size of 0 gives no factor to apply.
                if (!(extent[a] > 0) || !std::isfinite(f[a]) || !(f[a] > 0)) usable = false;
            }
        }
        // All three factors must be usable even if the mode applies only one, so a target of 0 on
        // any axis refuses the whole request.
        if (!usable) {
            RpcReplyError(callback);
            return true;
        }
        double factors[3] = {f[0], f[1], f[2]};
        // Modes 1 to 3 scale evenly by the X, Y or Z factor, 4 to 6 scale that one axis alone, and
        // other values use each axis's own factor. Extents of 10, 20 and 40 with a target of 20
        // each give 2, 1 and 0.5: mode 1 applies (2, 2, 2), mode 4 (2, 1, 1), mode 0 (2, 1, 0.5).
        switch (size->mode) {
            case 1:
                factors[0] = factors[1] = factors[2] = f[0];
                break;
            case 2:
                factors[0] = factors[1] = factors[2] = f[1];
                break;
            case 3:
                factors[0] = factors[1] = factors[2] = f[2];
                break;
            case 4:
                factors[1] = factors[2] = 1;
                break;
            case 5:
                factors[0] = factors[2] = 1;
                break;
            case 6:
                factors[0] = factors[1] = 1;
                break;
            default:
                break;
        }
        GLSence* scene = GLSence::instance();
        scene->ScaleSelectedModels(static_cast<float>(factors[0]), static_cast<float>(factors[1]),
                                   static_cast<float>(factors[2]));
        // The popup and the page's model line follow the scaling, so both are refreshed from the
        // new size.
        scene->UpdateScalePopup();
        ModelController::instance()->SendModelInfoToPage();
    }
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_move_model_to_base(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef&) {
    GLSence::instance()->MoveSelectionToBase();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_basic_model_parameter(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    bool bad = false;
    const std::optional<double> length = StrictDoubleParam(*request, "modelLength", bad);
    const std::optional<double> width = StrictDoubleParam(*request, "modelWidth", bad);
    const std::optional<double> height = StrictDoubleParam(*request, "modelHeight", bad);
    const std::optional<double> slides = StrictDoubleParam(*request, "modelslides", bad);
    if (bad) {
        RpcReplyError(callback);
        return true;
    }
    // Too large a size is cut, not refused: 12000 becomes 10000. The tests below are joined by
    // "or", so one passing value is enough, and a width of 0 passes on its own even if the others
    // are 0.
    const double l = std::min(*length, kMaxExtent);
    const double w = std::min(*width, kMaxExtent);
    const double h = std::min(*height, kMaxExtent);
    // The width bound is negative: a width of 0 still regenerates the primitive.
    if (l > 1e-5 || w > -1e-5 || h > 1e-5 || *slides > 1e-4)
        ModelController::instance()->SetBasicModelParameter(
            static_cast<float>(l), static_cast<float>(w), static_cast<float>(h), static_cast<float>(*slides));
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_font_model_parameter(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef& request) {
    const std::wstring text = GetRequestParamW(*request, L"fontstr");
    const std::wstring font = PackageFontPath(GetRequestParamW(*request, L"fontpath"));
    // Checked before anything is changed, so an unknown font leaves the text model as it is.
    if (font.empty()) {
        RpcReplyError(callback);
        return true;
    }
    // Text and font path travel as one string, parted by a semicolon with the path last.
    ModelController::instance()->SetFontModelParameter(text + L";" + font);
    GLSence::instance()->UpdateBaseTypePopup(false);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_add_base_model(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    const std::string text = GetRequestParam(*request, "type");
    const std::optional<int> index = PageIntStrict(text);
    // 0 stands for no type here, so an unreadable number and an index that maps to 0 end in the
    // same error reply.
    const int type = index ? ModelController::MapBaseModelType(*index) : 0;
    if (type == 0) {
        RpcReplyError(callback);
        return true;
    }
    // The count name carries the page's own index, not the mapped type: an index of 3 counts as
    // c_m_load_base3.
    BackService::instance().AddCount("c_m_load_base" + text);
    BasicModelRequest basic;
    basic.type = type;
    // The solid is only requested here, so the answer tells the page that the request was taken.
    ModelController::instance()->RequestBasicModel(basic);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_change_view(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request) {
    const std::wstring view = GetRequestParamW(*request, L"nView");
    static const wchar_t* const kViews[] = {L"front", L"right", L"left", L"back", L"bottom", L"top"};
    // The match is exact, capitals included, so ChangeView receives only one of these six names.
    if (std::find(std::begin(kViews), std::end(kViews), view) == std::end(kViews)) {
        RpcReplyError(callback);
        return true;
    }
    ModelController::instance()->ChangeView(view);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_axis_lighton(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    const std::string text = GetRequestParam(*request, "nAxis");
    if (text.empty()) {
        RpcReplyError(callback);
        return true;
    }
    const int axis = PageInt(text);
    GLSence* scene = GLSence::instance();
    CSceneGizmo* gizmo = scene->Gizmo();
    // Kept from before the first toggle, because the branch for axis 3 must know whether the
    // highlight was on when the request came.
    const bool wasOn = scene->m_axisHighlight;
    // A highlight that is on goes off first whatever the axis. For a number outside 0 to 3 that is
    // all that happens, and m_axisMode keeps its value.
    if (wasOn) scene->ToggleAxisHighlight();
    if (IsAxis(axis)) {
        gizmo->m_axisMode = axis;
    } else if (axis == 3) {
        // 3 switches the highlight of all axes on and off in turn.
        if (!wasOn) scene->ToggleAxisHighlight();
        // Read after the toggles: a highlight that was off is now on and gives mode 3, one that
        // was on is now off and gives 0.
        gizmo->m_axisMode = scene->m_axisHighlight ? 3 : 0;
    }
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_ChangeModelColor(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    return ApplyColourText(
        *this, callback, GetRequestParam(*request, "ModelColor"),
        [](std::uint32_t colour) { ModelController::instance()->ChangeSelectedModelsColor(colour); });
}

bool BrowserCallbackAsycn::async_ChangeDefaultColor(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    // Only the stored default changes; unlike async_ChangeModelColor, this does not go through the
    // selected models.
    return ApplyColourText(*this, callback, GetRequestParam(*request, "DefaultModelColor"),
                           [](std::uint32_t colour) { DefaultModelColour.store(colour); });
}

bool BrowserCallbackAsycn::async_set_model_render_mode(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    const std::string text = GetRequestParam(*request, "RenderMode");
    const std::optional<int> page = PageIntStrict(text);
    if (!page) {
        RpcReplyError(callback);
        return true;
    }
    // Counted under the page's number, not the mode derived below: page number 1 counts as
    // c_v_switch1 although it selects mode 0.
    BackService::instance().AddCount("c_v_switch" + text);
    // The page's numbers are not the scene's: 1 gives mode 0, 2 gives 2, 3 gives 3, and any other
    // number falls back to mode 1.
    int mode = 1;
    if (*page == 1) {
        mode = 0;
    } else if (*page == 2) {
        mode = 2;
    } else if (*page == 3) {
        // Mode 3 alone invalidates the model views, and does so before the mode is set and the
        // redraw runs, so the redraw does not use views made for another mode.
        InvalidateModelViews();
        mode = 3;
    }
    GLSence::instance()->SetRenderMode(mode);
    freshwindow();
    RpcReplyDone(callback);
    return true;
}
