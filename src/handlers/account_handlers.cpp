// The account pages: the cloud account and device calls, each on a worker of its own that
// hands the service's reply text to the page unchanged, and the stored account of the
// automatic login.

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cloud/account_replies.h"
#include "common/config_store.h"
#include "common/page_request_params.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "net/network_ctrl.h"
#include "printjob/print_config.h"
#include "store/store_ctrl.h"

namespace {

using Args = std::vector<std::string>;
using CloudCall = std::function<int(NetworkCtrl& net, std::string& reply, const Args& args)>;

// Copies the named parameters for this request and answers {"return": reply} from a worker.
void RunCloudRequest(const BrowserCallbackRef& callback, const XRPC_INFO& request,
                     std::initializer_list<const char*> names, CloudCall call) {
    Args args;
    for (const char* name : names) args.push_back(GetRequestParam(request, name));
    StartRequestWorker(callback,
                       [args = std::move(args), call = std::move(call)](const BrowserCallbackRef& own) {
                           std::string reply;
                           if (call(*NetworkCtrl::instance(), reply, args) == 0) {
                               RpcReplyJsonText(own, CloudReply_Return(reply));
                           } else {
                               RpcReplyError(own);
                           }
                       });
}

std::string StoredText(const char* key) {
    std::string value;
    if (ReadConfigValue("Global", key, value) != 0) value.clear();
    return value;
}

}  // namespace

void BrowserCallbackAsycn::DefineAccountHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_thrift_register);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_login);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_logout);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_getOnlineDeviceList);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_getMyDeviceList);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_resetPassword);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_checkUsername);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_checkEmail);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_unbindDevice);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_bindDevice);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_checkLogin);
    ZQ_DEFINE_PAGE_METHOD(async_thrift_getUserInfo);
    ZQ_DEFINE_PAGE_METHOD(async_login_save_user);
    ZQ_DEFINE_PAGE_METHOD(async_login_load_user);
    ZQ_DEFINE_PAGE_METHOD(async_login_set_autologin);
    ZQ_DEFINE_PAGE_METHOD(async_login_get_autologin);
}

bool BrowserCallbackAsycn::async_thrift_register(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"username", "email", "password", "cfmPassword", "ts", "md5"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_Register(reply, a[0], a[1], a[2], a[3], a[4], a[5], "u");
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_login(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"username", "password", "klsFlag"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_Login(reply, a[0], a[1], a[2]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_logout(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"tranId"}, [](NetworkCtrl& net, std::string& reply, const Args& a) {
        return net.Thrift_Logout(reply, a[0]);
    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_getOnlineDeviceList(const BrowserCallbackRef& callback,
                                                            const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"devices", "tranId"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_GetOnlineDeviceList(reply, a[0], a[1]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_getMyDeviceList(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"tranId"}, [](NetworkCtrl& net, std::string& reply, const Args& a) {
        return net.Thrift_GetMyDeviceList(reply, a[0]);
    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_resetPassword(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"username"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_ResetPassword(reply, a[0]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_checkUsername(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"username"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_CheckUsername(reply, a[0]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_checkEmail(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"email"}, [](NetworkCtrl& net, std::string& reply, const Args& a) {
        return net.Thrift_CheckEmail(reply, a[0]);
    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_unbindDevice(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"tranId", "sn"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_UnbindDevice(reply, a[0], a[1]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_bindDevice(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"tranId", "sn", "type"},
                    [](NetworkCtrl& net, std::string& reply, const Args& a) {
                        return net.Thrift_BindDevice(reply, a[0], a[1], a[2]);
                    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_checkLogin(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    RunCloudRequest(callback, *request, {"tranId"}, [](NetworkCtrl& net, std::string& reply, const Args& a) {
        return net.Thrift_CheckLogin(reply, a[0]);
    });
    return true;
}

bool BrowserCallbackAsycn::async_thrift_getUserInfo(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    std::string tranId = GetRequestParam(*request, "tranId");
    std::string userId = GetRequestParam(*request, "userId");
    StartRequestWorker(
        callback, [tranId = std::move(tranId), userId = std::move(userId)](const BrowserCallbackRef& own) {
            std::string reply, email;
            if (NetworkCtrl::instance()->Thrift_GetUserInfo(reply, tranId, userId) == 0 &&
                AccountEmailFromUserInfo(reply, email)) {
                RpcReplyJsonText(own, CloudReply_Email(email));
            } else {
                RpcReplyError(own);
            }
        });
    return true;
}

bool BrowserCallbackAsycn::async_login_save_user(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    const std::string userId = GetRequestParam(*request, "userid");
    CPrintConfig* config = CPrintConfig::instance();
    config->SaveUserNameToConfig(GetRequestParam(*request, "name"));
    config->SaveUserIDToConfig(userId);
    config->SaveTranIDToConfig(GetRequestParam(*request, "tranid"));
    config->m_bLoggedIn.store(!userId.empty());
    if (!userId.empty()) StoreCtrl::instance()->LocalModelInfo();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_login_load_user(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // The ids as stored: the page gets them enciphered.
    RpcReplyTexts(callback, {{"name", StoredText("UserName")},
                             {"userid", StoredText("UserID")},
                             {"tranid", StoredText("TranID")}});
    return true;
}

bool BrowserCallbackAsycn::async_login_set_autologin(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef& request) {
    WriteConfigValue("Global", "AutoLogin", GetRequestParam(*request, "auto"), true);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_login_get_autologin(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    std::string value = StoredText("AutoLogin");
    RpcReplyTexts(callback, {{"auto", value.empty() ? "0" : value}});
    return true;
}
