// The main page's scene requests that belong to no group of their own: cancelling a model
// operation, the font list, the information panel's position, the print page's entry, the
// chosen layer thickness, the pause layer and the preview's state for a page loaded again. The transform,
// view, colour, clip-plane, layer-preview and save requests are registered by DefineSceneEditHandlers
// (scene_handlers_transform.cpp) and answered in the scene_handlers_*.cpp files.

#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

void BrowserCallbackAsycn::DefineSceneHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_cancle_model_progerss);
    ZQ_DEFINE_PAGE_METHOD(async_get_system_font_info);
    ZQ_DEFINE_PAGE_METHOD(async_change_modle_info_position);
    ZQ_DEFINE_PAGE_METHOD(async_advance_print_page_enter);
    ZQ_DEFINE_PAGE_METHOD(async_print_user_select_layerthick);
    ZQ_DEFINE_PAGE_METHOD(async_set_suspend_layer);
    ZQ_DEFINE_PAGE_METHOD(async_get_preview_state);
}

bool BrowserCallbackAsycn::async_cancle_model_progerss(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef&) {
    ModelController::instance()->SuspendOperation();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_get_system_font_info(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef&) {
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_change_modle_info_position(const BrowserCallbackRef& callback,
                                                            const RpcRequestRef& request) {
    // The page still sends the position; the model information panel no longer moves.
    (void)PageIntStrict(GetRequestParam(*request, "ModelInfoPosition"));
    freshwindow();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_advance_print_page_enter(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef&) {
    GLSence::instance()->UpdateGizmoPosition();
    RpcReplyDone(callback);
    freshwindow();
    return true;
}
