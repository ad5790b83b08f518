// The store pages' upload and publishing requests: the upload page (package, start,
// progress, stop, leave), publishing and withdrawing a model, its pictures, and adding,
// publishing and cancelling sub-models.

#include <cjson/cJSON.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/custome_panel.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/store_page_state.h"
#include "printjob/print_config.h"
#include "store/store_ctrl.h"

namespace {

void ShowStoreError(const wchar_t* key) {
    ShowMessageBox(TranslateText(key), TranslateText(L"ERROR"), 0, L"", L"", L"");
}

const char* UploadStateText(int state) {
    switch (state) {
        case 0:
        case 1:
            return "0";
        case 2:
            return "1";
        case 3:
            return "2";
        case 4:
            return "3";
        default:
            return "";
    }
}

void UploadPageWorker(const BrowserCallbackRef& callback) {
    StoreCtrl* store = StoreCtrl::instance();
    WriteLogA("thread_async_upload_enter BEGIN");
    std::vector<std::wstring> pictures;
    std::wstring modelName;
    if (!store->Model_GetUploadImage(pictures, modelName)) {
        ShowStoreError(L"ERROR\uFF1APlease select the model you need to upload");
        RpcReplyError(callback);
        return;
    }
    cJSON* package = cJSON_CreateObject();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string encoded = UrlEncodeW(pictures[i]);
        cJSON_AddStringToObject(package, ("image" + std::to_string(i + 1)).c_str(), encoded.c_str());
        WriteLogA("((((((())))))) " + encoded);
    }
    cJSON_AddStringToObject(package, "modelname", WStringToString(modelName).c_str());
    RpcReplySuccess(callback, package);
    DrainSemaphore(ProcessSemaphores[UploadPageExitSemaphore]);
    const unsigned waitMs = GetStorePageTimings().uploadPageWaitMs;
    for (;;) {
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 1) == 0 ||
            WaitSemaphore(ProcessSemaphores[UploadPageExitSemaphore], waitMs) == 0)
            break;
        std::vector<PublishRow> rows;
        store->GetUploadProgress(rows);
        cJSON* list = cJSON_CreateArray();
        for (const PublishRow& row : rows) {
            const std::string index = std::to_string(row.index), sent = WStringToString(row.sentText),
                              total = WStringToString(row.totalText);
            const char* state = UploadStateText(row.uploadState);
            cJSON* item = cJSON_CreateObject();
            cJSON_AddStringToObject(item, "index", index.c_str());
            cJSON_AddStringToObject(item, "name", row.name.c_str());
            cJSON_AddStringToObject(item, "current", sent.c_str());
            cJSON_AddStringToObject(item, "total", total.c_str());
            cJSON_AddStringToObject(item, "state", state);
            cJSON_AddItemToArray(list, item);
            WriteLogA("Upload: index: " + index + " state: " + state + " name: " + UrlDecode(row.name) +
                      " current: " + sent + " all: " + total);
        }
        RpcReplySuccess(callback, list);
    }
    RpcReplyError(callback);
    WriteLogA("thread_async_upload_enter END");
}

}  // namespace

void BrowserCallbackAsycn::DefineStorePublishHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_upload_enter);
    ZQ_DEFINE_PAGE_METHOD(async_upload_start);
    ZQ_DEFINE_PAGE_METHOD(async_upload_cacel);
    ZQ_DEFINE_PAGE_METHOD(async_upload_exit);
    ZQ_DEFINE_PAGE_METHOD(async_model_publish);
    ZQ_DEFINE_PAGE_METHOD(async_model_del_publish);
    ZQ_DEFINE_PAGE_METHOD(async_publish_upload_image);
    ZQ_DEFINE_PAGE_METHOD(async_publish_select_image);
    ZQ_DEFINE_PAGE_METHOD(async_publish_select_submodel);
    ZQ_DEFINE_PAGE_METHOD(async_publish_submodel);
    ZQ_DEFINE_PAGE_METHOD(async_publish_submodel_cancel);
}

bool BrowserCallbackAsycn::async_upload_enter(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartReplacingRequestWorker(UploadProgressWorker, callback, UploadPageWorker);
    return true;
}

bool BrowserCallbackAsycn::async_upload_start(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    const std::wstring name = GetRequestParamW(*request, L"name");
    StoreCtrl::instance()->StartWorker([name] { StoreCtrl::instance()->BeginCurrentUpload(name); });
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_upload_cacel(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    StoreCtrl::instance()->StopUpload(PageInt(GetRequestParam(*request, "index")));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_upload_exit(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    SignalSemaphore(ProcessSemaphores[UploadPageExitSemaphore]);
    SignalSemaphore(ProcessSemaphores[UploadPageExitSemaphore]);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_publish(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    const int modelId = PageInt(GetRequestParam(*request, "mId"));
    const std::wstring name = GetRequestParamW(*request, L"mName");
    const int category = PageInt(GetRequestParam(*request, "categoryType"));
    const std::wstring description = GetRequestParamW(*request, L"description");
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [=](const BrowserCallbackRef& own) {
        if (StoreCtrl::instance()->PublishModel(modelId, name, category, description)) {
            RpcReplyDone(own);
            return;
        }
        ShowStoreError(L"ERROR: Publish failure");
        RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_del_publish(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    const int modelId = PageInt(GetRequestParam(*request, "mId"));
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [modelId](const BrowserCallbackRef& own) {
        if (StoreCtrl::instance()->DeletePublishModel(modelId)) {
            RpcReplyDone(own);
            return;
        }
        ShowStoreError(L"ERROR: Cancel publish failure");
        RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_publish_upload_image(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    const std::string modelText = GetRequestParam(*request, "mId");
    const std::vector<std::string> pictures = GetRequestParamArray(*request, "mImage");
    if (pictures.empty()) {
        RpcReplyError(callback);
        return true;
    }
    const int modelId = PageInt(modelText);
    for (const std::string& picture : pictures) {
        StoreCtrl::instance()->StartWorker([modelId, modelText, picture] {
            const bool ok = StoreCtrl::instance()->Model_Publish_UploadImage(modelId, picture);
            WriteLogA(std::string("Model_Publish_UploadImage ") + (ok ? "OK" : "ERROR") +
                      ", modelID:" + modelText + " ImagePath:" + picture);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(GetStorePageTimings().pictureStartPauseMs));
    }
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_publish_select_image(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef&) {
    std::wstring path;
    if (!StoreCtrl::instance()->SelectImageFile(path)) {
        RpcReplyError(callback);
        return true;
    }
    RpcReplyTexts(callback, {{"mImage", UrlEncodeW(path)}});
    return true;
}

bool BrowserCallbackAsycn::async_publish_select_submodel(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    const std::string modelId = GetRequestParam(*request, "mId");
    std::vector<std::wstring> extensions;
    CPrintConfig::instance()->GetSupportedModelExtensions(extensions);
    const platform::OpenPanelRequest panel = CustomePanel::openPanelWithTitleMessage(
        std::nullopt, std::nullopt, true, true, false, false, std::nullopt, extensions);
    if (const auto chosen = CustomePanel::getOpenPanelChooseFiles(panel))
        StoreCtrl::instance()->AddSubModelUploadRecords(modelId, *chosen);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_publish_submodel(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    const std::string modelId = GetRequestParam(*request, "mId");
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [modelId](const BrowserCallbackRef& own) {
        if (StoreCtrl::instance()->Publish_SubModel_Run(modelId))
            RpcReplyDone(own);
        else
            RpcReplyError(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_publish_submodel_cancel(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    const std::string modelId = GetRequestParam(*request, "mId");
    const std::vector<std::string> uploadIds = GetRequestParamArray(*request, "models");
    StartJoinableRequestWorker(StoreRequestWorkers, callback,
                               [modelId, uploadIds](const BrowserCallbackRef& own) {
                                   StoreCtrl::instance()->Publish_SubModel_Cancel(modelId, uploadIds);
                                   RpcReplyDone(own);
                               });
    RpcReplyDone(callback);
    return true;
}
