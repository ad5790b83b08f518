// The printer settings pages' network side: the access point a printer's Wi-Fi module joins,
// fixed addresses, the printer's name and access password, and the e-mail notifications of a
// network-generation printer. Network-generation printers take one command word per request;
// an older printer's Wi-Fi module is driven over USB and polled until it has an address.

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_page_state.h"
#include "printer/printer_ctrl.h"

namespace {

constexpr int kApAttempts = 10;
constexpr uint32_t kApAttemptWaitMs = 1000;
constexpr size_t kAccessPasswordBytes = 8;

std::string Compact(cJSON* object) {
    char* printed = cJSON_PrintUnformatted(object);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    return text;
}

std::string MemberText(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : "";
}

void ReplyResult(const BrowserCallbackRef& callback, int result) {
    if (result != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
}

// An older printer's module joins the access point; polled until it reports an address.
void JoinAccessPointOverUsb(const BrowserCallbackRef& reply, const std::string& ssid,
                            const std::string& password) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (ctrl->IsWifiMode()) {
        ctrl->SetWifiMode(0);
        CPrintModel::instance()->CloseWifiSocket();
    }
    ctrl->ConnectAP(ssid, password, 0, 1, nullptr);
    PrinterNetRecord record;
    for (int attempt = 0; attempt < kApAttempts; ++attempt) {
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], kApAttemptWaitMs) == 0) continue;
        if (ctrl->GetWifiConnectStatus(record.bytes) != 0 || !record.Connected()) continue;
        WriteLogA("GetWifiConnectStatus getOK");
        PrinterNetSettings settings = record.Decode();
        settings.state = -1;
        settings.ssid = ssid;
        CPrintConfig::instance()->SetNetInfo(1, settings);
        WriteLogA("GetWifiConnectStatus setOK", " attempt " + std::to_string(attempt + 1));
        RpcReplyDone(reply);
        UsbDeviceReconfigured.store(0);
        return;
    }
    RpcReplyError(reply);
    UsbDeviceReconfigured.store(0);
}

}  // namespace

void BrowserCallbackAsycn::DefinePrinterNetHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_print_email_save_test);
    ZQ_DEFINE_PAGE_METHOD(async_set_ap);
    ZQ_DEFINE_PAGE_METHOD(async_set_ap_static);
    ZQ_DEFINE_PAGE_METHOD(async_ap_check_status_start);
    ZQ_DEFINE_PAGE_METHOD(async_ap_check_status_end);
    ZQ_DEFINE_PAGE_METHOD(async_set_name);
    ZQ_DEFINE_PAGE_METHOD(async_set_privatepw);
    ZQ_DEFINE_PAGE_METHOD(async_get_privatepw);
    ZQ_DEFINE_PAGE_METHOD(async_get_linked_network_info);
    ZQ_DEFINE_PAGE_METHOD(async_set_linked_network_info);
}

bool BrowserCallbackAsycn::async_print_email_save_test(const BrowserCallbackRef& callback,
                                                       const RpcRequestRef& request) {
    const std::string testText = GetRequestParam(*request, "test");
    const int mode = PageInt(testText);
    WriteLogA("[async_print_email_save_test]");
    WriteLogA(testText + " nType ", std::to_string(mode));
    std::string text;
    if (mode != 1) {
        // The password goes to the printer only; it never reaches the log.
        cJSON* settings = TextObject({{"Server", GetRequestParam(*request, "smtpServer")},
                                      {"Port", GetRequestParam(*request, "port")},
                                      {"Type", GetRequestParam(*request, "type")},
                                      {"User", GetRequestParam(*request, "username")},
                                      {"Password", GetRequestParam(*request, "password")},
                                      {"Recipient", GetRequestParam(*request, "recipient")}});
        text = Compact(settings);
        cJSON_Delete(settings);
    }
    const int result = PrinterCtrl::instance()->Wendlo_Email_Notification_Config(mode, text);
    WriteLogA("[----- async_print_email_save_test -------- ]", std::to_string(result));
    if (mode == 1) {
        cJSON* parsed = text.size() > 4 ? cJSON_Parse(text.c_str()) : nullptr;
        if (parsed != nullptr)
            RpcReplySuccess(callback, parsed);
        else
            RpcReplyError(callback);
    } else if (mode == 0) {
        // The page learns the test's outcome from the dialog only.
        if (result != 0 && text.empty())
            ShowErrorMessage(result, 5);
        else
            ShowMessageBox(StringToWString(text), TranslateText(L"ERROR"), 0, L"", L"", L"");
    } else if (result == 0) {
        // A save is answered, so that the page can tell a stored setting from a failed one.
        RpcReplyDone(callback);
    } else {
        RpcReplyRefused(callback, result);
    }
    return true;
}

bool BrowserCallbackAsycn::async_set_ap(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    StartRequestWorker(callback,
                       [ssid = GetRequestParam(*request, "ap"),
                        password = GetRequestParam(*request, "ap_pw")](const BrowserCallbackRef& reply) {
                           if (CPrintConfig::instance()->IsNewPrinter()) {
                               ReplyResult(reply, PrinterCtrl::instance()->Wendlo_ConnectAP(ssid, password));
                               return;
                           }
                           JoinAccessPointOverUsb(reply, ssid, password);
                       });
    return true;
}

bool BrowserCallbackAsycn::async_set_ap_static(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    StartRequestWorker(
        callback, [ssid = GetRequestParam(*request, "ap"), password = GetRequestParam(*request, "ap_pw"),
                   ip = GetRequestParam(*request, "ip"), mask = GetRequestParam(*request, "mask"),
                   dns = GetRequestParam(*request, "dns"),
                   gate = GetRequestParam(*request, "gate")](const BrowserCallbackRef& reply) {
            ReplyResult(reply,
                        CPrintModel::instance()->Wifi_SetAP_Static(ssid, password, ip, mask, dns, gate));
        });
    return true;
}

bool BrowserCallbackAsycn::async_ap_check_status_start(const BrowserCallbackRef&, const RpcRequestRef&) {
    CPrintConfig::instance()->m_bApCheckRunning.store(true);
    return true;
}

bool BrowserCallbackAsycn::async_ap_check_status_end(const BrowserCallbackRef&, const RpcRequestRef&) {
    CPrintConfig::instance()->m_bApCheckRunning.store(false);
    return true;
}

bool BrowserCallbackAsycn::async_set_name(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const std::wstring name = GetRequestParamW(*request, L"pname");
    const bool ok = CPrintConfig::instance()->SetPrinterName(name, true) == 0;
    ReplyResult(callback, ok ? 0 : -1);
    WriteLog(L"async_set_name: ", ok ? L"1" : L"0", L" ", name);
    return true;
}

bool BrowserCallbackAsycn::async_set_privatepw(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    std::string password = GetRequestParam(*request, "private_pw");
    if (password.size() > kAccessPasswordBytes) password.resize(kAccessPasswordBytes);
    uint8_t zero[kAccessPasswordBytes] = {};
    uint8_t padded[kAccessPasswordBytes] = {};
    std::memcpy(padded, password.data(), password.size());
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    const int result = password.empty() ? ctrl->SetWifiAccessMode(0, 0, zero, zero, zero)
                                        : ctrl->SetWifiAccessMode(2, 4, zero, zero, padded);
    ReplyResult(callback, result);
    return true;
}

bool BrowserCallbackAsycn::async_get_privatepw(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    int mode = 0, value = 0;
    uint8_t a[kAccessPasswordBytes] = {}, b[kAccessPasswordBytes] = {}, c[kAccessPasswordBytes] = {};
    if (PrinterCtrl::instance()->GetWifiAccessMode(mode, value, a, b, c) != 0) {
        RpcReplyError(callback);
        return true;
    }
    cJSON* object = cJSON_CreateObject();
    if (mode == 0) {
        cJSON_AddStringToObject(object, "private_pw", "");
    } else if (mode == 2) {
        const std::string password(reinterpret_cast<const char*>(c),
                                   strnlen(reinterpret_cast<const char*>(c), kAccessPasswordBytes));
        cJSON_AddStringToObject(object, "private_pw", password.c_str());
    }
    RpcReplySuccess(callback, object);
    return true;
}

bool BrowserCallbackAsycn::async_get_linked_network_info(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    StartRequestWorker(callback,
                       [kind = PageInt(GetRequestParam(*request, "type"))](const BrowserCallbackRef& reply) {
                           CPrintConfig* config = CPrintConfig::instance();
                           if (!config->IsNewPrinter()) {
                               const PrinterNetSettings s = config->NetInfoCopy(1);
                               cJSON* object = TextObject({{"state", "-1"},
                                                           {"ssid", s.ssid},
                                                           {"ip", s.ip},
                                                           {"mask", s.mask},
                                                           {"gate", s.gate},
                                                           {"dns", s.dns},
                                                           {"mac", s.mac}});
                               WriteLogA("old printer wifi info:", Compact(object));
                               RpcReplySuccess(reply, object);
                               return;
                           }
                           if (kind != 1 && kind != 2) return;
                           std::string text;
                           PrinterCtrl::instance()->Wendlo_GetCurrentLinkedNetworkInfo(kind, text);
                           cJSON* info = text.empty() ? nullptr : cJSON_Parse(text.c_str());
                           if (info == nullptr) {
                               RpcReplyError(reply);
                               return;
                           }
                           PrinterNetSettings s;
                           s.state = PageInt(MemberText(info, "state"));
                           s.ssid = MemberText(info, "ssid");
                           s.ip = MemberText(info, "ip");
                           s.gate = MemberText(info, "gate");
                           s.mask = MemberText(info, "mask");
                           s.mac = MemberText(info, "mac");
                           s.dns = MemberText(info, "dns");
                           config->SetNetInfo(kind, s);
                           WriteLogA("wifi info:", text);
                           RpcReplySuccess(reply, info);
                       });
    return true;
}

bool BrowserCallbackAsycn::async_set_linked_network_info(const BrowserCallbackRef& callback,
                                                         const RpcRequestRef& request) {
    CPrintConfig* config = CPrintConfig::instance();
    if (!config->IsNewPrinter()) {
        WriteLogA("no do anything for old printer ip set!!!!!!!!!!!!!!");
        return true;
    }
    const int kind = PageInt(GetRequestParam(*request, "type"));
    const std::string ip = GetRequestParam(*request, "ip"), dns = GetRequestParam(*request, "dns"),
                      gate = GetRequestParam(*request, "gate"), mask = GetRequestParam(*request, "mask"),
                      state = GetRequestParam(*request, "state");
    WriteLogA("set type:", std::to_string(kind));
    WriteLogA("set ip:", ip);
    WriteLogA("set dns:", dns);
    WriteLogA("set gate:", gate);
    WriteLogA("set mask:", mask);
    WriteLogA("set state:", state);
    const PrinterNetSettings stored = config->NetInfoCopy(kind == 1 ? 1 : 2);
    const bool unchanged = state == "0" ? stored.state != 1
                                        : stored.state != 0 && stored.ip == ip && stored.mask == mask &&
                                              stored.gate == gate && stored.dns == dns;
    if (unchanged) {
        WriteLogA("no do anything for changed ip!!!!!!!!!!!!!!");
        RpcReplyDone(callback);
        return true;
    }
    cJSON* settings =
        TextObject({{"ip", ip}, {"dns", dns}, {"gate", gate}, {"mask", mask}, {"state", state}});
    StartRequestWorker(callback, [kind, text = Compact(settings)](const BrowserCallbackRef& reply) {
        if (kind != 1 && kind != 2) return;
        ReplyResult(reply, PrinterCtrl::instance()->Wendlo_SetCurrentNetworkInfoForStaticIP(kind, text));
    });
    cJSON_Delete(settings);
    return true;
}
