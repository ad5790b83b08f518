// The printer list of the main page: printers on USB, on the local network and in the user's
// own list, the access points a printer's Wi-Fi module sees, linking and unlinking a printer
// and what the page shows of the linked one. Whatever talks to a printer runs on a worker of
// its own request; the lists, the custom list and the link itself are CPrintModel's.

#include <cjson/cJSON.h>

#include <cstring>
#include <string>
#include <vector>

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
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_wifi.h"

std::atomic<uint8_t> ApListBusy{0};

namespace {

constexpr int kErrLinkBusy = -812;
constexpr int kDialogButtons = 5;

// A listing that is busy, failed or empty answers {"result":true}: the page keeps its list.
void ReplyPrinterList(const BrowserCallbackRef& callback, int kind) {
    std::string text;
    if (CPrintModel::instance()->GetPrinterListWithType(kind, text) != 0) {
        RpcReplyDone(callback);
        return;
    }
    cJSON* list = text.empty() ? nullptr : cJSON_Parse(text.c_str());
    if (list == nullptr) {
        RpcReplyDone(callback);
        return;
    }
    RpcReplySuccess(callback, list);
}

void ShowPrinterNotice(const wchar_t* text) {
    ShowMessageBox(TranslateText(text), TranslateText(L"ERROR"), 0, L"", L"", L"");
}

// Why a network link cannot start now, in words, by the link state that is not 0.
std::wstring LinkStateRefusal(int state) {
    switch (state) {
        case 1:
            return TranslateText(L"Please disconnect current printer!");
        case 2:
            return TranslateText(L"A printer is being unlinked. Please wait and try again.");
        case 3:
            return TranslateText(L"A printer is being linked. Please wait and try again.");
        default:
            return TranslateText(L"The printers are being listed. Please wait and try again.");
    }
}

// Answers the outcome of a link operation: the error dialog and the error reply, or done.
void ReplyLinkResult(const BrowserCallbackRef& callback, int result) {
    if (result != 0) {
        ShowErrorMessage(result, kDialogButtons);
        RpcReplyError(callback);
        return;
    }
    RpcReplyDone(callback);
}

void ListAccessPoints(const BrowserCallbackRef& callback) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (CPrintConfig::instance()->IsNewPrinter()) {
        std::string text;
        ctrl->Wendlo_GetPrinterAPList(text);
        WriteLogA("list", text);
        cJSON* list = cJSON_Parse(text.c_str());
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(list, "name");
        if (cJSON_IsString(name) && name->valuestring[0] != '\0') {
            RpcReplySuccess(callback, list);
        } else {
            cJSON_Delete(list);
            RpcReplyError(callback);
        }
        UsbDeviceReconfigured.store(0);
        return;
    }
    uint8_t record[64] = {};
    char names[kAccessPointSlots][32] = {};
    int count = 0;
    if (ctrl->GetWifiConnectStatus(record) == 0) ctrl->SearchAP(names, count);
    std::string joined, states;
    for (int i = 0; i < count && i < kAccessPointSlots; ++i) {
        if (i > 0) {
            joined += "|";
            states += "|";
        }
        joined.append(names[i], strnlen(names[i], sizeof names[i]));
        states += "1";
    }
    if (count <= 0) {
        RpcReplyError(callback);
        return;
    }
    RpcReplyTexts(callback, {{"name", joined}, {"state", states}});
}

}  // namespace

void DisconnectPrinterWorker(const BrowserCallbackRef& callback) {
    WriteLog(L"disconnect the linked printer ...");
    const int result = CPrintModel::instance()->DisConnectTheOnLinkPrinter();
    if (result == 0) SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    if (!callback) return;
    if (result != 0)
        RpcReplyError(callback);
    else
        RpcReplyDone(callback);
}

void BrowserCallbackAsycn::DefinePrinterListHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_getlist_usb);
    ZQ_DEFINE_PAGE_METHOD(async_getlist_wifi);
    ZQ_DEFINE_PAGE_METHOD(async_getlist_wifi_custom);
    ZQ_DEFINE_PAGE_METHOD(async_getlist_ap);
    ZQ_DEFINE_PAGE_METHOD(async_add_to_custom);
    ZQ_DEFINE_PAGE_METHOD(async_add_to_custom_ip);
    ZQ_DEFINE_PAGE_METHOD(async_remove_from_custom);
    ZQ_DEFINE_PAGE_METHOD(async_connect_usb);
    ZQ_DEFINE_PAGE_METHOD(async_connect_wifi);
    ZQ_DEFINE_PAGE_METHOD(async_disconnect_usb);
    ZQ_DEFINE_PAGE_METHOD(async_disconnect_wifi);
    ZQ_DEFINE_PAGE_METHOD(async_get_current_printer);
    ZQ_DEFINE_PAGE_METHOD(async_get_current_info);
}

bool BrowserCallbackAsycn::async_getlist_usb(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) { ReplyPrinterList(reply, 0); });
    return true;
}

bool BrowserCallbackAsycn::async_getlist_wifi(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) { ReplyPrinterList(reply, 2); });
    return true;
}

bool BrowserCallbackAsycn::async_getlist_wifi_custom(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) { ReplyPrinterList(reply, 1); });
    return true;
}

bool BrowserCallbackAsycn::async_getlist_ap(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        // One listing at a time: the module answers one search.
        if (ApListBusy.exchange(1) != 0) {
            RpcReplyError(reply);
            return;
        }
        ListAccessPoints(reply);
        ApListBusy.store(0);
    });
    return true;
}

bool BrowserCallbackAsycn::async_add_to_custom(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    CustomPrinterEntry entry;
    entry.sn = GetRequestParam(*request, "psn");
    entry.name = GetRequestParamW(*request, L"pname");
    entry.type = PageInt(GetRequestParam(*request, "ptype_num"));
    CPrintModel::instance()->PrinterList_WIFI_AddToCustom(entry);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_add_to_custom_ip(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request) {
    int octets[4];
    for (int i = 0; i < 4; ++i) octets[i] = PageInt(GetRequestParam(*request, "ip" + std::to_string(i + 1)));
    StartRequestWorker(callback, [a = octets[0], b = octets[1], c = octets[2],
                                  d = octets[3]](const BrowserCallbackRef& reply) {
        CPrintModel* model = CPrintModel::instance();
        std::vector<PrinterListEntry> printers;
        model->PrinterList_WIFI_GetALL(printers);
        for (const PrinterListEntry& printer : printers) {
            if (printer.address[0] == a && printer.address[1] == b && printer.address[2] == c &&
                printer.address[3] == d) {
                model->PrinterList_WIFI_AddToCustom({printer.sn, printer.name, printer.type});
                RpcReplyDone(reply);
                return;
            }
        }
        ShowPrinterNotice(L"ERROR: Printer not found");
        RpcReplyError(reply);
    });
    return true;
}

bool BrowserCallbackAsycn::async_remove_from_custom(const BrowserCallbackRef& callback,
                                                    const RpcRequestRef& request) {
    CPrintModel::instance()->PrinterList_WIFI_RemoveFromCustom(GetRequestParam(*request, "psn"));
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_connect_usb(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request) {
    StartRequestWorker(callback,
                       [serial = GetRequestParamW(*request, L"psn")](const BrowserCallbackRef& reply) {
                           CPrintModel* model = CPrintModel::instance();
                           if (GetPrinterConnectState() == 1) model->DisConnectTheOnLinkPrinter();
                           if (const int state = GetPrinterConnectState(); state != 0) {
                               WriteLogA("connect usb refused, link state:", std::to_string(state));
                               ShowErrorMessage(kErrLinkBusy, kDialogButtons);
                               RpcReplyError(reply);
                               return;
                           }
                           ReplyLinkResult(reply, model->ConnectTheOnlinePrinter(0, serial, L""));
                       });
    return true;
}

bool BrowserCallbackAsycn::async_connect_wifi(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    StartRequestWorker(
        callback, [serial = GetRequestParamW(*request, L"psn"),
                   password = GetRequestParamW(*request, L"pw")](const BrowserCallbackRef& reply) {
            CPrintModel* model = CPrintModel::instance();
            if (GetPrinterConnectState() == 1) model->DisConnectTheOnLinkPrinter();
            const std::string sn = WStringToString(serial);
            bool known = false;
            for (const PrinterListEntry& printer : NetworkPrinterListCopy())
                known = known || printer.sn == sn;
            // A listing holds the link state too: linking meanwhile would race it.
            if (const int state = GetPrinterConnectState(); state != 0) {
                WriteLogA("connect wifi refused, link state:", std::to_string(state));
                const std::wstring why = LinkStateRefusal(state);
                if (known) ShowMessageBox(why, TranslateText(L"ERROR"), 0, L"", L"", L"");
                RpcReplyFailure(reply, TextObject({{"Result", "ERROR"}, {"Reason", WStringToString(why)}}));
                return;
            }
            const int result = known ? model->ConnectTheOnlinePrinter(1, serial, password)
                                     : model->LoadTheOfflinePrinter(serial);
            if (result == 0) WriteLogA(known ? "connect wifi ok:" : "connect offline printer ok:", sn);
            ReplyLinkResult(reply, result);
        });
    return true;
}

bool BrowserCallbackAsycn::async_disconnect_usb(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, DisconnectPrinterWorker);
    return true;
}

bool BrowserCallbackAsycn::async_disconnect_wifi(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    StartRequestWorker(callback, DisconnectPrinterWorker);
    return true;
}

bool BrowserCallbackAsycn::async_get_current_printer(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    std::string sn;
    if (config->m_nPrinterStatus.load() >= 0) {
        config->GetPrinterSN(sn, false);
        if (sn.empty()) sn = config->PrinterInfoCopy().m_strSystemSN;
    }
    if (sn.empty()) {
        WriteLogA("async_get_current_printer ERROR");
        RpcReplyError(callback);
        return true;
    }
    std::string name;
    config->GetPrinterName(name);
    bool locked = false, haveHost = false;
    const auto serialNumber = static_cast<uint32_t>(std::strtoul(sn.c_str(), nullptr, 10));
    PrinterWIFI::instance()->GetPrinterLockFlag(serialNumber, locked);
    PrinterWIFI::instance()->GetPrinterHaveHostFlag(serialNumber, haveHost);
    cJSON* inner = TextObject({{"ptype", config->m_nConnectType.load() == 1 ? "wifi" : "usb"},
                               {"pname", name},
                               {"plock", locked ? "1" : "0"},
                               {"phavehost", haveHost ? "1" : "0"}});
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddItemToObject(reply, sn.c_str(), inner);
    char* printed = cJSON_PrintUnformatted(reply);
    WriteLogA("async_get_current_printer OK:", printed ? printed : "");
    cJSON_free(printed);
    RpcReplySuccess(callback, reply);
    return true;
}

bool BrowserCallbackAsycn::async_get_current_info(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    CPrintConfig* config = CPrintConfig::instance();
    const PrinterInfo record = config->PrinterInfoCopy();
    std::string name, displayName;
    config->GetPrinterName(name);
    config->GetCurPrinterDisplayName(displayName);
    cJSON* object = TextObject({{"pname", name},
                                {"psn", std::string(record.m_strSystemSN, strnlen(record.m_strSystemSN, 64))},
                                {"ptype", displayName},
                                {"pfirmware", std::to_string(record.m_nFirmwareVer)}});
    if (config->IsNewPrinter()) {
        uint8_t names[64] = {};
        PrinterCtrl::instance()->Wendlo_GetSsidWithConnectedNetwork(names);
        const std::string wlan(reinterpret_cast<const char*>(names),
                               strnlen(reinterpret_cast<const char*>(names), 32));
        const std::string lan(reinterpret_cast<const char*>(names + 32),
                              strnlen(reinterpret_cast<const char*>(names + 32), 32));
        WriteLogA("wlan", wlan);
        WriteLogA("lan", lan);
        cJSON_AddStringToObject(object, "ssid", wlan.c_str());
        cJSON_AddStringToObject(object, "ssid_lan", lan.c_str());
        cJSON_AddStringToObject(object, "ssid_isNewPrinter", "1");
    } else {
        config->GetAPInfo_JSON(object);
        cJSON_AddStringToObject(object, "ssid_lan", "");
        cJSON_AddStringToObject(object, "ssid_isNewPrinter", "0");
    }
    RpcReplySuccess(callback, object);
    return true;
}
