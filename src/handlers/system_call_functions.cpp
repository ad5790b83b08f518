#include "handlers/system_call_functions.h"

#include <cjson/cJSON.h>

#include <mutex>
#include <utility>

#include "common/config_credential_store.h"
#include "common/config_store.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/call_function_table.h"
#include "handlers/page_worker.h"
#include "handlers/system_ctrl.h"
#include "net/app_update_ctrl.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_model.h"

namespace {

constexpr int kAnswerYes = 1;

std::mutex g_clearMutex;
std::function<int()> g_clearSD;

std::string GlobalText(const char* key, const std::string& fallback) {
    std::string value;
    if (ReadConfigValue("Global", key, value) != 0 || value.empty()) return fallback;
    return value;
}

// The settings as JSON text, in the printer's member order; the password only when asked.
std::string MailSettingsJson(const MailTestSettings& s, bool withPassword) {
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "Server", s.server.c_str());
    cJSON_AddStringToObject(object, "Port", s.port.c_str());
    cJSON_AddStringToObject(object, "Type", s.type.c_str());
    cJSON_AddStringToObject(object, "User", s.user.c_str());
    if (withPassword) cJSON_AddStringToObject(object, "Password", s.password.c_str());
    cJSON_AddStringToObject(object, "Recipient", s.recipient.c_str());
    char* printed = cJSON_PrintUnformatted(object);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(object);
    return text;
}

}  // namespace

MailTestSettings ReadMailTestSettings() {
    MailTestSettings s;
    s.server = GlobalText("MailTest_Server", "");
    s.port = GlobalText("MailTest_Port", "465");
    s.type = GlobalText("MailTest_Type", "SSL");
    s.user = GlobalText("MailTest_User", "");
    s.recipient = GlobalText("MailTest_Recipient", "");
    GetCredentialStore()->Get("MailTest_Password", s.password);
    return s;
}

void SaveMailTestSettings(const MailTestSettings& s) {
    WriteConfigValue("Global", "MailTest_Server", s.server, false);
    WriteConfigValue("Global", "MailTest_Port", s.port, false);
    WriteConfigValue("Global", "MailTest_Type", s.type, false);
    WriteConfigValue("Global", "MailTest_User", s.user, false);
    WriteConfigValue("Global", "MailTest_Recipient", s.recipient, true);
    GetCredentialStore()->Set("MailTest_Password", s.password);
}

void SetClearSDCall(std::function<int()> clearSD) {
    std::lock_guard<std::mutex> lock(g_clearMutex);
    g_clearSD = std::move(clearSD);
}

void CallFunc_System_Test(const BrowserCallbackRef&) {
    const MailTestSettings settings = ReadMailTestSettings();
    std::string text = MailSettingsJson(settings, true);
    const int result = PrinterCtrl::instance()->Wendlo_Email_Notification_Config(0, text);
    // The password never reaches the log or the dialog.
    const std::string shown = MailSettingsJson(settings, false);
    WriteLogA("[----- CallFunc_System_Test -------- ]", std::to_string(result) + " " + shown);
    if (result != 0) ShowMessageBox(StringToWString(shown), TranslateText(L"ERROR"), 0, L"", L"", L"");
}

void CallFunc_System_Update(const BrowserCallbackRef&) {
    StartDetachedWorker([] { AppUpdateCtrl::instance().StartUpdate(1); });
}

void CallFunc_System_ClearCatchModel(const BrowserCallbackRef&) {
    SystemCtrl::instance()->DeleteAllModels();
}

void CallFunc_System_ClearCatchOther(const BrowserCallbackRef&) {
    SystemCtrl::instance()->DeleteAllCache();
}

void CallFunc_System_NotifyClose(const BrowserCallbackRef&) {
    SystemCtrl::instance()->NotifyClose();
}

void CallFunc_System_ClearSD(const BrowserCallbackRef&) {
    if (ShowMessageBox(TranslateText(L"Clear SD?"), L"", 4, L"", L"", L"") != kAnswerYes) return;
    std::function<int()> clearSD;
    {
        std::lock_guard<std::mutex> lock(g_clearMutex);
        clearSD = g_clearSD;
    }
    const int result = clearSD ? clearSD() : CPrintModel::instance()->ClearSD();
    if (result != 0) {
        ShowMessageBox(TranslateText(L"ERROR: Clear SD card error"), TranslateText(L"ERROR"), 0, L"", L"",
                       L"");
    } else {
        ShowMessageBox(TranslateText(L"Clear SD card ok"), L"", 0, L"", L"", L"");
    }
}

void RegisterSystemCallFunctions() {
    RegisterCallFunction({2, "CallFunc_System_Test", false, "", true, CallFunc_System_Test});
    RegisterCallFunction({3, "CallFunc_System_Update", false, "", true, CallFunc_System_Update});
    RegisterCallFunction(
        {4, "CallFunc_System_ClearCatchModel", false, "", true, CallFunc_System_ClearCatchModel});
    RegisterCallFunction(
        {5, "CallFunc_System_ClearCatchOther", false, "", true, CallFunc_System_ClearCatchOther});
    RegisterCallFunction({6, "CallFunc_System_NotifyClose", false, "", true, CallFunc_System_NotifyClose});
    RegisterCallFunction({7, "CallFunc_System_ClearSD", false, "", true, CallFunc_System_ClearSD});
}
