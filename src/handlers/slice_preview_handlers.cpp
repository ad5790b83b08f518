// Print-option and sliced-layer requests that the scene answers: the layer thickness the
// user picks recolours the models that would not fit, and the pause mark of the previewed
// layer is switched.

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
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
    const int changed = ModelController::instance()->ToggleSuspendLayer();
    freshwindow();
    // A layer the task has no number for (a raft layer) or no selected sliced model: the
    // print would not pause, and the page says so instead of listing the pause.
    if (changed == 0) {
        const std::wstring reason = TranslateText(
            L"This layer cannot hold a pause: it is a raft layer, or no sliced model is selected.");
        RpcReplyFailure(callback, TextObject({{"Result", "ERROR"}, {"Reason", WStringToString(reason)}}));
        return true;
    }
    RpcReplyDone(callback);
    return true;
}
