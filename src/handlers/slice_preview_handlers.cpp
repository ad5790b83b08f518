// Print-option and sliced-layer requests that the scene answers: the layer thickness the
// user picks recolours the models that would not fit, the pause mark of the previewed
// layer is switched, and a page loaded again learns the preview it shows.

#include <set>
#include <string>
#include <vector>

#include "cloud/back_service.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "printjob/print_model.h"
#include "scene/model_controller.h"
#include "toolpath/path_plan.h"
#include "toolpath/scan_layer.h"
#include "view/gl_sence.h"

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

// The preview outlives the page (a page process that ended is loaded again): the page gets
// what it showed from the sliced tasks, the pauses included, which the tasks keep. Pauses
// are the task's layer numbers, counted from 1 as the page names them.
bool BrowserCallbackAsycn::async_get_preview_state(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    GLSence* scene = GLSence::instance();
    if (!scene->m_layerPreviewMode) {
        RpcReplyTexts(callback, {{"preview", "0"}});
        return true;
    }
    std::vector<CPathPlan*> tasks;
    ModelController::instance()->GetSlicedModelList(tasks);
    std::set<std::uint32_t> paused;
    for (const CPathPlan* task : tasks)
        for (const auto& layer : task->m_Layers)
            if ((layer->m_nFlags & kLayerFlagPause) != 0)
                paused.insert(static_cast<std::uint32_t>(layer->m_nFlags) >> 16);
    std::string pauses;
    for (std::uint32_t number : paused) pauses += (pauses.empty() ? "" : ",") + std::to_string(number);
    int time = 0, material = 0;
    SlicedTaskTotals(tasks, time, material);
    RpcReplyTexts(callback, {{"preview", "1"},
                             {"layers", std::to_string(scene->GetPreviewLayerCount())},
                             {"pauses", pauses},
                             {"time", std::to_string(time)},
                             {"material", std::to_string(material)},
                             {"grams", SlicedMaterialText(tasks)}});
    return true;
}
