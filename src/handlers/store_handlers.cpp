// The store pages' browsing requests: banners and videos, categories, the model lists
// (answered again and again while thumbnails arrive), a model's details, likes, points and
// the sub-model page refresh. Thin adapters over StoreCtrl; long work runs on a worker of
// the request's own.

#include <cjson/cJSON.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/page_request_params.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/store_page_state.h"
#include "net/transfer_limits.h"
#include "net/web_ctrl.h"
#include "store/store_ctrl.h"

std::atomic<std::uint8_t> ModelListRunning{0};
std::atomic<std::uint8_t> ModelListCancelled{0};
std::atomic<std::uint8_t> ModelInfoRunning{0};
std::atomic<std::uint8_t> SubModelListRunning{0};

namespace {
WorkerThreadHandle g_modelInfoWorker;
WorkerThreadHandle g_subModelListWorker;
WorkerThreadHandle g_modelListWorker;
WorkerThreadGroup g_storeRequestWorkers;
}  // namespace

WorkerThreadHandle& ModelInfoWorker = g_modelInfoWorker;
WorkerThreadHandle& SubModelListWorker = g_subModelListWorker;
WorkerThreadHandle& ModelListWorkerHandle = g_modelListWorker;
WorkerThreadGroup& StoreRequestWorkers = g_storeRequestWorkers;
WorkerThreadHandle& UploadProgressWorker = StoreUploadThreadHandle;

void StopStorePageWorkers() {
    // Transfers in flight are cancelled first, so that no join waits one out.
    CancelAllTransfers();
    SignalSemaphore(ProcessSemaphores[SubModelListCancelSemaphore]);
    SignalSemaphore(ProcessSemaphores[ModelInfoCancelSemaphore]);
    for (int i = 0; i < 3; ++i) SignalSemaphore(ProcessSemaphores[ModelListCancelSemaphore]);
    SubModelListWorker.Join();
    ModelInfoWorker.Join();
    ModelListWorkerHandle.Join();
    StoreRequestWorkers.Join();
    StoreCtrl::instance()->StopWorkers();
}

StorePageTimings& GetStorePageTimings() {
    static StorePageTimings timings;
    return timings;
}

namespace {

SemaphoreHandle Semaphore(ProcessSemaphoreIndex index) {
    return ProcessSemaphores[index];
}

bool Signalled(ProcessSemaphoreIndex index, unsigned milliseconds) {
    return WaitSemaphore(Semaphore(index), milliseconds) == 0;
}

void ReplyClosing(const BrowserCallbackRef& callback, const char* code) {
    cJSON* closing = cJSON_CreateObject();
    cJSON_AddStringToObject(closing, "errcode", code);
    RpcReplyFailure(callback, closing);
}

int ListKind(const std::string& listType) {
    const int number = PageInt(listType);
    return number >= 2 && number <= 5 ? number - 1 : 0;
}

void ModelListWorker(const BrowserCallbackRef& callback, int kind, int filter, int category, int page,
                     int pageSize) {
    StoreCtrl* store = StoreCtrl::instance();
    const StorePageTimings& timings = GetStorePageTimings();
    int pageCount = 0;
    const char* closing = "0";
    if (store->RefreshModelList(kind, filter, category, page, pageSize, pageCount)) {
        for (;;) {
            if (Signalled(AppExitSemaphore, timings.listFirstWaitMs) ||
                Signalled(ModelListCancelSemaphore, timings.listCancelWaitMs))
                break;
            std::string json;
            bool allThumbnails = false;
            if (store->GetModelList_Json(json, allThumbnails)) RpcReplyJsonOrDone(callback, json);
            if (allThumbnails) {
                WriteLogA("Async_model_get_list ALLImagesDownloadOK");
                break;
            }
        }
    } else if (ModelListCancelled.load() == 0) {
        closing = "1";
    }
    ReplyClosing(callback, closing);
    WriteLogA("list end");
    ModelListRunning.store(0);
}

void SubModelRefreshWorker(const BrowserCallbackRef& callback, const std::string& moid,
                           const std::vector<std::string>& subIds) {
    StoreCtrl* store = StoreCtrl::instance();
    WriteLogA("SubModel Thread Begin");
    int passes = 0;
    for (;;) {
        std::string json;
        if (store->RefreshSubModelList(moid, subIds, json)) RpcReplyJsonOrDone(callback, json);
        if (Signalled(AppExitSemaphore, 0) ||
            Signalled(SubModelListCancelSemaphore, GetStorePageTimings().subModelWaitMs))
            break;
        if (passes < 10) {
            ++passes;
        } else {
            std::string unused;
            store->GetModelInfo(PageInt(moid), unused, false);
            WriteLogA("更新了一次模型信息");
            passes = 0;
        }
    }
    WriteLogA("SubModel Thread End");
    RpcReplyError(callback);
    SubModelListRunning.store(0);
}

}  // namespace

void BrowserCallbackAsycn::DefineStoreHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_get_banner);
    ZQ_DEFINE_PAGE_METHOD(async_get_video);
    ZQ_DEFINE_PAGE_METHOD(async_model_get_category);
    ZQ_DEFINE_PAGE_METHOD(async_model_get_list);
    ZQ_DEFINE_PAGE_METHOD(async_cancel_model_list);
    ZQ_DEFINE_PAGE_METHOD(async_model_get_info);
    ZQ_DEFINE_PAGE_METHOD(async_model_favorite);
    ZQ_DEFINE_PAGE_METHOD(async_user_get_point);
    ZQ_DEFINE_PAGE_METHOD(async_model_refresh_submodel_list);
    ZQ_DEFINE_PAGE_METHOD(cancel_async_model_refresh_submodel_list);
}

bool BrowserCallbackAsycn::async_get_banner(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [](const BrowserCallbackRef& own) {
        std::string json;
        WebCtrl::instance()->GetBannerInfo_Json(json);
        RpcReplyJsonOrDone(own, json);
    });
    return true;
}

bool BrowserCallbackAsycn::async_get_video(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [](const BrowserCallbackRef& own) {
        std::string json;
        WebCtrl::instance()->GetVideoInfo_Json(json);
        RpcReplyJsonOrDone(own, json);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_get_category(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef&) {
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [](const BrowserCallbackRef& own) {
        std::string json;
        if (StoreCtrl::instance()->GetCategoryList(json))
            RpcReplyJsonOrDone(own, json);
        else
            RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_get_list(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    if (ModelListRunning.exchange(1) != 0) {
        WriteLogA("list error : model_get_list is runing...exit");
        RpcReplyError(callback);
        return true;
    }
    WriteLogA("list begin");
    DrainSemaphore(Semaphore(ModelListCancelSemaphore));
    const int kind = ListKind(GetRequestParam(*request, "listType"));
    const int filter = GetRequestParam(*request, "freeType") == "free" ? 1 : 0;
    const int category = PageInt(GetRequestParam(*request, "categoryType"));
    const int page = PageInt(GetRequestParam(*request, "pageIndex"));
    const int pageSize = PageInt(GetRequestParam(*request, "modelSize"));
    // The last list worker has ended (ModelListRunning was 0): joining it does not wait.
    StartJoinableRequestWorker(ModelListWorkerHandle, callback, [=](const BrowserCallbackRef& own) {
        ModelListWorker(own, kind, filter, category, page, pageSize);
    });
    return true;
}

bool BrowserCallbackAsycn::async_cancel_model_list(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    WriteLogA("list cancel");
    ModelListCancelled.store(1);
    for (int i = 0; i < 3; ++i) SignalSemaphore(Semaphore(ModelListCancelSemaphore));
    const StorePageTimings timings = GetStorePageTimings();
    for (int sleeps = 0; sleeps < 22; ++sleeps) {
        if (timings.cancelPause)
            timings.cancelPause(timings.cancelPollMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(timings.cancelPollMs));
        if (ModelListRunning.load() == 0) break;
    }
    ModelListCancelled.store(0);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_get_info(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    WriteLogA("model");
    if (ModelInfoRunning.load() != 0) {
        SignalSemaphore(Semaphore(ModelInfoCancelSemaphore));
        WriteLogA("cancle model");
        ModelInfoWorker.Join();
    }
    DrainSemaphore(Semaphore(ModelInfoCancelSemaphore));
    WriteLogA("model refresh");
    ModelInfoRunning.store(1);
    const int modelId = PageInt(GetRequestParam(*request, "mId"));
    StartJoinableRequestWorker(ModelInfoWorker, callback, [modelId](const BrowserCallbackRef& own) {
        std::string pictures;
        if (StoreCtrl::instance()->GetModelInfo(modelId, pictures, true)) {
            RpcReplyJsonOrDone(own, pictures);
            WriteLogA("model end OK");
        } else {
            RpcReplyError(own);
            WriteLogA("model end ERROR");
        }
        ModelInfoRunning.store(0);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_favorite(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    const int modelId = PageInt(GetRequestParam(*request, "mId"));
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [modelId](const BrowserCallbackRef& own) {
        bool added = false;
        if (StoreCtrl::instance()->Model_AddFavorite(modelId, added))
            RpcReplyTexts(own, {{"action", added ? "add" : "delete"}});
        else
            RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_user_get_point(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    const std::string userId = GetRequestParam(*request, "userId");
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [userId](const BrowserCallbackRef& own) {
        int points = -2;
        if (StoreCtrl::instance()->User_GetPoint(userId, points))
            RpcReplyTexts(own, {{"point", std::to_string(points)}});
        else
            RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_refresh_submodel_list(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef& request) {
    WriteLogA("sub");
    if (SubModelListRunning.load() != 0) {
        SignalSemaphore(Semaphore(SubModelListCancelSemaphore));
        WriteLogA("cancel sub");
        SubModelListWorker.Join();
    }
    WriteLogA("sub refresh");
    DrainSemaphore(Semaphore(SubModelListCancelSemaphore));
    SubModelListRunning.store(1);
    const std::string moid = GetRequestParam(*request, "mId");
    const std::vector<std::string> subIds = GetRequestParamArray(*request, "subId");
    StartJoinableRequestWorker(SubModelListWorker, callback, [moid, subIds](const BrowserCallbackRef& own) {
        SubModelRefreshWorker(own, moid, subIds);
    });
    return true;
}

bool BrowserCallbackAsycn::cancel_async_model_refresh_submodel_list(const BrowserCallbackRef& callback,
                                                                    const RpcRequestRef&) {
    SignalSemaphore(Semaphore(SubModelListCancelSemaphore));
    WriteLogA("cancle");
    RpcReplyDone(callback);
    return true;
}
