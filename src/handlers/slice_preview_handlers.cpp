// Print-option and sliced-layer requests that the scene answers: the layer thickness the
// user picks recolours the models that would not fit, and the pause mark of the previewed
// layer is switched.

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/page_params.h"
#include "scene/model_controller.h"

bool BrowserCallbackAsycn::async_print_user_select_layerthick(const BrowserCallbackRef&,
                                                              const RpcRequestRef& request) {
    const auto thickness = static_cast<float>(PageDouble(GetRequestParam(*request, "layerthick")));
    ModelController::instance()->MarkOutOfVolumeModels(false, thickness);
    freshwindow();
    // The page does not wait for an answer.
    return true;
}

bool BrowserCallbackAsycn::async_set_suspend_layer(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    BackService::instance().AddCount("c_p_pauselayer");
    ModelController::instance()->ToggleSuspendLayer();
    freshwindow();
    RpcReplyDone(callback);
    return true;
}
