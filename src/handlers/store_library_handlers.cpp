// The store pages' download and local library requests: queue and stop downloads, delete
// models here and on the store, and list the local library. The store refuses ids that
// are not digits; nothing here builds a path from them.

#include <string>
#include <vector>

#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/store_page_state.h"
#include "store/store_ctrl.h"

void BrowserCallbackAsycn::DefineStoreLibraryHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_model_download);
    ZQ_DEFINE_PAGE_METHOD(async_model_download_cancel);
    ZQ_DEFINE_PAGE_METHOD(async_model_delete);
    ZQ_DEFINE_PAGE_METHOD(async_model_delete_submodel);
    ZQ_DEFINE_PAGE_METHOD(async_model_delete_server);
    ZQ_DEFINE_PAGE_METHOD(async_model_local_get_modellist);
    ZQ_DEFINE_PAGE_METHOD(async_model_local_get_submodellist);
}

bool BrowserCallbackAsycn::async_model_download(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    const std::string moid = GetRequestParam(*request, "mId");
    const std::vector<std::string> subIds = GetRequestParamArray(*request, "subId");
    if (moid.empty() || subIds.empty()) {
        RpcReplyError(callback);
        return true;
    }
    StoreCtrl::instance()->Model_Download(moid, subIds);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_download_cancel(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    const std::string moid = GetRequestParam(*request, "mId");
    const std::vector<std::string> subIds = GetRequestParamArray(*request, "subId");
    if (moid.empty() || subIds.empty() || !StoreCtrl::instance()->Model_StopDownload(moid, subIds)) {
        RpcReplyError(callback);
        return true;
    }
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_delete(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    const std::vector<std::string> ids = GetRequestParamArray(*request, "mId");
    if (ids.empty()) {
        RpcReplyError(callback);
        return true;
    }
    for (const std::string& id : ids) StoreCtrl::instance()->Model_Delete(id, {}, true);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_delete_submodel(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    const std::string moid = GetRequestParam(*request, "mId");
    const std::vector<std::string> subIds = GetRequestParamArray(*request, "subId");
    if (subIds.empty()) {
        RpcReplyError(callback);
        return true;
    }
    StoreCtrl::instance()->Model_Delete(moid, subIds, false);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_model_delete_server(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    const std::vector<std::string> ids = GetRequestParamArray(*request, "mId");
    if (ids.empty()) {
        RpcReplyError(callback);
        return true;
    }
    StartJoinableRequestWorker(StoreRequestWorkers, callback, [ids](const BrowserCallbackRef& own) {
        for (const std::string& id : ids) StoreCtrl::instance()->Model_Delete_Server(id);
        RpcReplyDone(own);
    });
    return true;
}

bool BrowserCallbackAsycn::async_model_local_get_modellist(const BrowserCallbackRef& callback,
                                                           const RpcRequestRef& request) {
    const int page = PageInt(GetRequestParam(*request, "pageIndex"));
    const int size = PageInt(GetRequestParam(*request, "modelSize"));
    RpcReplyJsonOrDone(callback, StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(page, size));
    return true;
}

bool BrowserCallbackAsycn::async_model_local_get_submodellist(const BrowserCallbackRef& callback,
                                                              const RpcRequestRef& request) {
    RpcReplyJsonOrDone(callback, StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json(
                                     GetRequestParam(*request, "mId")));
    return true;
}
