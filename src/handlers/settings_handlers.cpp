// The settings pages: update mode and versions, usage-data consent, the network test, the
// cloud transport, the HTTP proxy and feedback tickets.

#include <string>
#include <vector>

#include "common/file_dialogs.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/privacy_consent.h"
#include "handlers/system_ctrl.h"
#include "net/app_update_ctrl.h"
#include "net/network_ctrl.h"
#include "net/settings_replies.h"

namespace {

constexpr int kMaxPort = 65535;

// The proxy of a set or test request; none when the port is out of range. A port that is
// not a number reads as 0 (no port).
struct ProxyRequest {
    std::string url;
    int port = 0;
    std::wstring user;
    std::wstring password;
};

bool ReadProxyRequest(const XRPC_INFO& request, ProxyRequest& proxy) {
    proxy.port = PageInt(GetRequestParam(request, "port"));
    if (proxy.port < 0 || proxy.port > kMaxPort) return false;
    proxy.url = GetRequestParam(request, "url");
    proxy.user = StringToWString(GetRequestParam(request, "user"));
    proxy.password = ProxyRequestPassword(proxy.url, proxy.port, proxy.user,
                                          StringToWString(GetRequestParam(request, "password")));
    return true;
}

}  // namespace

void BrowserCallbackAsycn::DefineSettingsHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_update_getcurver);
    ZQ_DEFINE_PAGE_METHOD(async_update_getnewver);
    ZQ_DEFINE_PAGE_METHOD(async_update_getmode);
    ZQ_DEFINE_PAGE_METHOD(async_update_setmode);
    ZQ_DEFINE_PAGE_METHOD(async_update_getstate);
    ZQ_DEFINE_PAGE_METHOD(async_set_privacy);
    ZQ_DEFINE_PAGE_METHOD(async_get_privacy);
    ZQ_DEFINE_PAGE_METHOD(async_test_net);
    ZQ_DEFINE_PAGE_METHOD(async_network_set_mode);
    ZQ_DEFINE_PAGE_METHOD(async_network_get_mode);
    ZQ_DEFINE_PAGE_METHOD(async_network_proxy_curl_getenbale);
    ZQ_DEFINE_PAGE_METHOD(async_network_proxy_curl_setenbale);
    ZQ_DEFINE_PAGE_METHOD(async_network_proxy_curl_getproxy);
    ZQ_DEFINE_PAGE_METHOD(async_network_proxy_curl_setproxy);
    ZQ_DEFINE_PAGE_METHOD(async_network_proxy_curl_test);
    ZQ_DEFINE_PAGE_METHOD(async_feedback_normal);
    ZQ_DEFINE_PAGE_METHOD(async_feedback_select_pic);
}

bool BrowserCallbackAsycn::async_update_getcurver(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyJsonText(callback, UpdateReply_GetCurrentVersion());
    return true;
}

bool BrowserCallbackAsycn::async_update_getnewver(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(
        callback, [](const BrowserCallbackRef& own) { RpcReplyJsonText(own, UpdateReply_GetNewVersion()); });
    return true;
}

bool BrowserCallbackAsycn::async_update_getmode(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyJsonText(callback, UpdateReply_GetMode());
    return true;
}

bool BrowserCallbackAsycn::async_update_setmode(const BrowserCallbackRef& callback,
                                                const RpcRequestRef& request) {
    UpdateRequest_SetMode(WStringToString(GetRequestParamW(*request, L"mode")));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_update_getstate(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyJsonText(callback, UpdateReply_GetState());
    return true;
}

bool BrowserCallbackAsycn::async_set_privacy(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request) {
    const bool allowed = PageFlag(GetRequestParam(*request, "send"));
    StartRequestWorker(callback, [allowed](const BrowserCallbackRef& own) {
        if (PrivacySetTraceEnable(allowed) == 0) {
            RpcReplyDone(own);
        } else {
            RpcReplyError(own);
        }
    });
    return true;
}

bool BrowserCallbackAsycn::async_get_privacy(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& own) {
        RpcReplyTexts(own, {{"send", PrivacyTraceUserData() ? "1" : "0"}});
    });
    return true;
}

bool BrowserCallbackAsycn::async_test_net(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    // Only the service's own addresses are fetched; any other reads as unreachable.
    std::string url = GetRequestParam(*request, "request");
    StartRequestWorker(callback, [url = std::move(url)](const BrowserCallbackRef& own) {
        RpcReplyJsonText(own, TestNetReply(url));
    });
    return true;
}

bool BrowserCallbackAsycn::async_network_set_mode(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    SystemCtrl::instance()->Thrift_SetMode(PageInt(GetRequestParam(*request, "thrift")) != 0);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_network_get_mode(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyTexts(callback, {{"thrift", SystemCtrl::instance()->Thrift_GetMode() ? "1" : "0"}});
    return true;
}

bool BrowserCallbackAsycn::async_network_proxy_curl_getenbale(const BrowserCallbackRef& callback,
                                                              const RpcRequestRef&) {
    RpcReplyTexts(callback, {{"enable", NetworkCtrl::Proxy_Curl_GetEnable() ? "1" : "0"}});
    return true;
}

bool BrowserCallbackAsycn::async_network_proxy_curl_setenbale(const BrowserCallbackRef& callback,
                                                              const RpcRequestRef& request) {
    NetworkCtrl::Proxy_Curl_SetEnable(PageFlag(GetRequestParam(*request, "enable")));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_network_proxy_curl_getproxy(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef&) {
    RpcReplyJsonText(callback, ProxyReply_GetProxy());
    return true;
}

bool BrowserCallbackAsycn::async_network_proxy_curl_setproxy(const BrowserCallbackRef& callback,
                                                             const RpcRequestRef& request) {
    ProxyRequest proxy;
    if (!ReadProxyRequest(*request, proxy)) {
        RpcReplyError(callback);
        return true;
    }
    NetworkCtrl::Proxy_Curl_SetProxy(proxy.url, proxy.port, proxy.user, proxy.password);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_network_proxy_curl_test(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    ProxyRequest proxy;
    if (!ReadProxyRequest(*request, proxy)) {
        RpcReplyError(callback);
        return true;
    }
    StartRequestWorker(callback, [proxy](const BrowserCallbackRef& own) {
        const bool ok = NetworkCtrl::Proxy_Curl_Test(proxy.url, proxy.port, proxy.user, proxy.password) == 0;
        ShowMessageBox(TranslateText(ok ? L"Connection Success" : L"ERROR: Connection Failed"), L" ", 0, L"",
                       L"", L"");
        RpcReplyTexts(own, {{"test", ok ? "1" : "0"}});
    });
    return true;
}

bool BrowserCallbackAsycn::async_feedback_normal(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    const XRPC_INFO& r = *request;
    std::wstring subject = GetRequestParamW(r, L"subject");
    std::wstring description = GetRequestParamW(r, L"description");
    std::wstring email = GetRequestParamW(r, L"email");
    std::string serial = WStringToString(GetRequestParamW(r, L"sn"));
    // The ticket carries only pictures the user chose in the panel this run, and the log.
    std::vector<std::wstring> pictures = FeedbackPicturePaths(
        GetRequestParamW(r, L"picpath1"), GetRequestParamW(r, L"picpath2"), GetRequestParamW(r, L"picpath3"));
    StartRequestWorker(callback, [subject = std::move(subject), description = std::move(description),
                                  email = std::move(email), serial = std::move(serial),
                                  pictures = std::move(pictures)](const BrowserCallbackRef& own) {
        if (NetworkCtrl::instance()->Feedback_SendNormal(subject, description, email, serial, pictures) ==
            0) {
            RpcReplyDone(own);
        } else {
            RpcReplyError(own);
        }
    });
    return true;
}

bool BrowserCallbackAsycn::async_feedback_select_pic(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    // The model store's picture panel: one png, jpg or bmp file.
    std::vector<std::wstring> paths;
    if (GetOpenFile(paths, {L"png", L"jpg", L"bmp"}, L"", L"", false) != 0 || paths.empty()) {
        RpcReplyError(callback);
        return true;
    }
    RpcReplyJsonText(callback, FeedbackReply_SelectedPicture(paths.front()));
    return true;
}
