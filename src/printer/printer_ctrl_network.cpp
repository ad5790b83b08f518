// Network set-up of network-generation printers: the access points it sees, the network it
// is joined to, joining one, its address settings, the e-mail notification account, the
// automatic-print flag and its SD card. The texts of these words hold passwords: none of them
// is ever written to the log.

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "common/error_code.h"
#include "common/log.h"
#include "printer/link/mac_usb.h"
#include "printer/network_word.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"

namespace {

constexpr int kAccessPointIndexes = 100;

int ResultCode(int32_t result, const wchar_t* name) {
    return result == 0 ? 0 : ReportError(result, name);
}

// A word with a text argument; a text too long for the command area is refused unsent.
bool TextWord(uint8_t id, const std::string& text, WordReply& reply) {
    if (text.size() > kWordTextLimit) return false;
    reply = ExchangeWord(NetworkWord(id).Text(text));
    return true;
}

std::string JoinText(const std::string& ssid, const std::string& password) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> object(cJSON_CreateObject(), cJSON_Delete);
    cJSON_AddStringToObject(object.get(), "ap_ssid", ssid.c_str());
    cJSON_AddStringToObject(object.get(), "ap_pw", password.c_str());
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(object.get()), cJSON_free);
    return printed ? std::string(printed.get()) : std::string();
}

}  // namespace

int PrinterCtrl::Wendlo_GetSsidWithConnectedNetwork(uint8_t (&names)[64]) {
    const wchar_t* name = L"Wendlo_GetSsidWithConnectedNetwork";
    return WrapCode(name, name, [&] { return AP_GetSSID(names); });
}

int PrinterCtrl::Wendlo_GetPrinterAPList(std::string& list) {
    const wchar_t* name = L"Wendlo_GetPrinterAPList";
    return WrapCode(name, name, [&] { return AP_GetList(list); });
}

int PrinterCtrl::Wendlo_GetAccessCtrlForCurrentLink(int& state) {
    const wchar_t* name = L"Wendlo_GetAccessCtrlForCurrentLink";
    return WrapCode(name, name, [&] { return Access_GetAccessCtrlForCurrentLink(state); });
}

int PrinterCtrl::Wendlo_GetCurrentPrintingJobName(std::string& jobName) {
    const wchar_t* name = L"Wendlo_GetCurrentPrintingJobName";
    return WrapCode(name, name, [&] { return Task_GetCurrentPrintJobName(jobName); });
}

int PrinterCtrl::Wendlo_GetCurrentLinkedNetworkInfo(int networkInterface, std::string& info) {
    const wchar_t* name = L"Wendlo_GetCurrentLinkedNetworkInfo";
    return WrapCode(name, name, [&] { return AP_GetCurrentNetworkInfo(networkInterface, info); });
}

int PrinterCtrl::Wendlo_SetCurrentNetworkInfoForStaticIP(int networkInterface, const std::string& settings) {
    const wchar_t* name = L"Wendlo_SetCurrentNetworkInfoForStaticIP";
    return WrapCode(name, name, [&] { return AP_SetNetworkInfoForStatic(networkInterface, settings); });
}

int PrinterCtrl::Wendlo_ConnectAP(const std::string& ssid, const std::string& password) {
    return WrapCode(L"Wendlo_ConnectAPByUSB", L"Wendlo_ConnectAP",
                    [&] { return AP_SetConnectAP(ssid, password); });
}

int PrinterCtrl::Wendlo_ResetSDCard() {
    const wchar_t* name = L"Wendlo_ResetSDCard";
    return WrapCode(name, name, [&] { return Wendlo_ResetPrinterSDCard(); });
}

int PrinterCtrl::Wendlo_AutoPrintFlag(int write, int on) {
    const wchar_t* name = L"Wendlo_AutoPrintFlag";
    if (!TryLock(L"Wendlo_AUTO")) return ReportError(-2, name);
    const int result = Wendlo_cmd_AutoPrintFlag(write, on);
    Unlock(L"Wendlo_AUTO");
    if (write == 0 && (result == 0 || result == 1)) return result;
    return result == 0 ? 0 : ReportError(result, name);
}

int PrinterCtrl::Wendlo_Email_Notification_Config(int operation, std::string& text) {
    const wchar_t* name = L"Wendlo_Email_Notification_Config";
    if (!TryLock(L"EmailNotificationConfig")) return ReportError(-2, name);
    const int result = Email_NotificationConfig(operation, text);
    Unlock(L"EmailNotificationConfig");
    UsbDeviceOpened.store(0);
    return result == 0 ? 0 : ReportError(-4400, name);
}

int PrinterCtrl::AP_GetSSID(uint8_t (&names)[64]) {
    const wchar_t* name = L"AP_GetSSID";
    const uint8_t word[2] = {'E', 0x36};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length < 70) return ReportError(-501, name);
    std::memcpy(names, reply.bytes.data() + 6, 64);
    return 0;
}

int PrinterCtrl::AP_GetList(std::string& list) {
    const wchar_t* name = L"AP_GetList";
    list.clear();
    for (int index = 0; index < kAccessPointIndexes; ++index) {
        const WordReply reply = ExchangeWord(NetworkWord(0x37).Byte(static_cast<uint8_t>(index)));
        if (!reply.sent) return ReportError(-500, name);
        if (reply.length < 6) return ReportError(-501, name);
        const std::string text = reply.Text();
        if (text.empty() || text == "Wifi disabled") break;
        if (text == "Searching") {
            std::this_thread::sleep_for(Timings().apSearchingPause);
            continue;
        }
        list += text;
    }
    return 0;
}

int PrinterCtrl::Access_GetAccessCtrlForCurrentLink(int& state) {
    const wchar_t* name = L"Access_GetAccessCtrlForCurrentLink";
    const uint8_t word[2] = {'E', 0x01};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length < 10) return ReportError(-501, name);
    state = reply.Result();
    return 0;
}

int PrinterCtrl::Task_GetCurrentPrintJobName(std::string& jobName) {
    const wchar_t* name = L"Task_GetCurrentPrintJobName";
    jobName.clear();
    const uint8_t word[2] = {'E', 0x0B};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length < 6) return ReportError(-501, name);
    jobName = reply.Text();
    return 0;
}

int PrinterCtrl::AP_GetCurrentNetworkInfo(int networkInterface, std::string& info) {
    const uint8_t word[2] = {'E', static_cast<uint8_t>(networkInterface == 1 ? 0x32 : 0x33)};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, L"AP_GetCurrentNetworkInfo");
    info = reply.Text();
    return 0;
}

int PrinterCtrl::AP_SetNetworkInfoForStatic(int networkInterface, const std::string& settings) {
    const wchar_t* name = L"AP_SetNetworkInfoForStatic";
    WordReply reply;
    if (!TextWord(networkInterface == 1 ? 0x34 : 0x35, settings, reply)) return ReportError(-500, name);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::AP_SetConnectAP(const std::string& ssid, const std::string& password) {
    const wchar_t* name = L"AP_SetConnectAP";
    WordReply reply;
    if (!TextWord(0x38, JoinText(ssid, password), reply)) return ReportError(-500, name);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length < 1) return ReportError(-501, name);
    const int32_t result = reply.Result();
    if (result != 0) return ResultCode(result, name);
    return ResultCode(GetOperateExitCode(326, 20), name);
}

int PrinterCtrl::Wendlo_ResetPrinterSDCard() {
    const wchar_t* name = L"Wendlo_ResetPrinterSDCard";
    const uint8_t word[2] = {'E', 0x28};
    const WordReply reply = ExchangeWord(word, 2);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::Wendlo_cmd_AutoPrintFlag(int write, int on) {
    const wchar_t* name = L"Wendlo_cmd_AutoPrintFlag";
    const int32_t argument = write == 0 ? -1 : on != 0 ? 1 : 0;
    const WordReply reply = ExchangeWord(NetworkWord(0x53).I32(argument));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    const int32_t result = reply.Result();
    if (write == 0 && (result == 0 || result == 1)) return result;
    return ResultCode(result, name);
}

int PrinterCtrl::Email_NotificationConfig(int operation, std::string& text) {
    const wchar_t* name = L"Email_NotificationConfig";
    WriteLog(L"-------Email_NotificationConfig Start ---------", std::to_wstring(operation));
    const uint8_t id = operation == 0 ? 0x5C : operation == 1 ? 0x5A : 0x5B;
    WordReply reply;
    if (!TextWord(id, text, reply)) return ReportError(-500, name);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 0) return ReportError(-501, name);
    text = reply.Text();
    WriteLogA("-------Email_NotificationConfig Return ---------");
    return 0;
}
