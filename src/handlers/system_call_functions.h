#pragma once
// The system call functions of the settings page (ids 2 to 7 of the numeric table).

#include <functional>
#include <string>

#include "common/browser_callback.h"

// The mail server settings that id 2 sends to the printer for a test mail. They live in
// "Global" ("MailTest_Server", "MailTest_Port", "MailTest_Type", "MailTest_User",
// "MailTest_Recipient"); the password only in the credential store ("MailTest_Password").
struct MailTestSettings {
    std::string server;
    std::string port = "465";
    std::string type = "SSL";
    std::string user;
    std::string password;
    std::string recipient;
};
MailTestSettings ReadMailTestSettings();
void SaveMailTestSettings(const MailTestSettings& settings);

// Replaces the SD-card clear (tests); null restores CPrintModel::ClearSD.
void SetClearSDCall(std::function<int()> clearSD);

void CallFunc_System_Test(const BrowserCallbackRef& callback);
void CallFunc_System_Update(const BrowserCallbackRef& callback);
void CallFunc_System_ClearCatchModel(const BrowserCallbackRef& callback);
void CallFunc_System_ClearCatchOther(const BrowserCallbackRef& callback);
void CallFunc_System_NotifyClose(const BrowserCallbackRef& callback);
void CallFunc_System_ClearSD(const BrowserCallbackRef& callback);

// Registers ids 2 to 7.
void RegisterSystemCallFunctions();
