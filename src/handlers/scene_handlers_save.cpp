#include "handlers/scene_handlers_save.h"

#include <mutex>
#include <thread>

#include "cloud/back_service.h"
#include "common/file_dialogs.h"
#include "common/modal_dialogs.h"
#include "common/page_script.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/page_worker.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"

namespace {

constexpr int kMaxSavedFacets = 4000000;

void ShowSaveError(const wchar_t* message) {
    ShowMessageBox(TranslateText(message), TranslateText(L"ERROR"), 0, L"", L"", L"");
}

}  // namespace

std::chrono::milliseconds& SaveLoadingPopupPause() {
    static std::chrono::milliseconds pause{2000};
    return pause;
}

void SaveModelsThread(const BrowserCallbackRef& callback, const std::wstring& path) {
    if (path.empty()) {
        RpcReplyError(callback);
        return;
    }
    bool written = false;
    {
        // Saves bake the same selected models: two at once would change one mesh together.
        static std::mutex saving;
        std::lock_guard<std::mutex> lock(saving);
        CPrintConfig* config = CPrintConfig::instance();
        config->SetModelSaveBusy(true);
        written = ModelController::instance()->SaveModelsToFile(path);
        config->SetModelSaveBusy(false);
    }
    // The page hears of the save once the file is written, and of a failure as a failure.
    if (written) {
        RpcReplyDone(callback);
    } else {
        RpcReplyError(callback);
    }
    std::this_thread::sleep_for(SaveLoadingPopupPause());
    RunJSFunc(1, std::string("SYNC.hideLoading"));
}

bool BrowserCallbackAsycn::async_save_stl(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    BackService::instance().AddCount("c_m_save_zq3");
    ModelController* controller = ModelController::instance();
    const int facets = controller->GetSelectedFacetCount();
    if (facets <= 0) {
        ShowSaveError(L"No Model Selected");
        RpcReplyError(callback);
        return true;
    }
    if (facets > kMaxSavedFacets) {
        ShowSaveError(L"Can not Save more than 4 millon facets model");
        RpcReplyError(callback);
        return true;
    }
    std::wstring path;
    if (SaveFileName(path, L"", L"Save Model File", {L"zq3"}) != 0) {
        RpcReplyError(callback);
        return true;
    }
    controller->m_savePath = path;
    // Each save has its own copy of the path and its own joinable thread.
    StartJoinableRequestWorker(ModelSaveThread, callback,
                               [path](const BrowserCallbackRef& own) { SaveModelsThread(own, path); });
    return true;
}
