// The cloud account identifiers kept in the configuration (the ids enciphered), the login
// confirmed with the account service, and the "zqstudio://" deep link.
//
// Identifiers never reach the log: they open the user's account.

#include <cjson/cJSON.h>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "printjob/print_config.h"

namespace {

int ReadEnciphered(const char* key, std::string& out, const wchar_t* operation) {
    std::string stored;
    const int result = ReadConfigValue("Global", key, stored);
    if (result != 0) return ReportError(result, operation);
    out = String_Decrypt(stored);
    return 0;
}

int WriteGlobal(const char* key, const std::string& value, const wchar_t* operation) {
    const int result = WriteConfigValue("Global", key, value, true);
    if (result != 0) return ReportError(result, operation);
    return 0;
}

}  // namespace

int CPrintConfig::LoadUserIDFromConfig(std::string& userId) {
    return ReadEnciphered("UserID", userId, L"LoadUserIDFromConfig");
}

int CPrintConfig::LoadTranIDFromConfig(std::string& tranId) {
    return ReadEnciphered("TranID", tranId, L"LoadTranIDFromConfig");
}

int CPrintConfig::LoadUserNameFromConfig(std::string& userName) {
    const int result = ReadConfigValue("Global", "UserName", userName);
    if (result != 0) return ReportError(result, L"LoadUserNameFromConfig");
    return 0;
}

int CPrintConfig::SaveUserIDToConfig(const std::string& userId) {
    return WriteGlobal("UserID", String_Encrypt(userId), L"SaveUserIDToConfig");
}

int CPrintConfig::SaveTranIDToConfig(const std::string& tranId) {
    return WriteGlobal("TranID", String_Encrypt(tranId), L"SaveTranIDToConfig");
}

int CPrintConfig::SaveUserNameToConfig(const std::string& userName) {
    return WriteGlobal("UserName", userName, L"SaveUserNameToConfig");
}

namespace {

// The service's word on a transaction id: 0, the call's code (reported as "Login"), or -114.
int ConfirmLogin(const PrintConfigServices& services, const std::string& tranId, std::string& reply) {
    const int checked = services.checkLogin(tranId, reply);
    if (checked != 0) return ReportError(checked, L"Login");
    int result = -1;
    if (Json_GetData_INT(reply, "result", result) != 0 || result != 0) return ReportError(-114, L"Login");
    return 0;
}

}  // namespace

int CPrintConfig::Login(const std::string& userId, const std::string& tranId, const std::string& userName) {
    std::string reply;
    const int confirmed = ConfirmLogin(Services(), tranId, reply);
    if (confirmed != 0) return confirmed;
    ApplyLogin(userId, tranId, userName);
    return 0;
}

void CPrintConfig::ApplyLogin(const std::string& userId, const std::string& tranId,
                              const std::string& userName) {
    CallPageFunction("SYNC.Login", {userId, tranId, userName});
    m_bLoggedIn = true;
    SaveTranIDToConfig(tranId);
    SaveUserIDToConfig(userId);
    SaveUserNameToConfig(userName);
    WriteLogA("Login OK");
}

void CPrintConfig::SetURLSchemeString(const std::wstring& text) {
    std::lock_guard lock(m_mutex);
    m_strURLScheme = text;
}

std::wstring CPrintConfig::URLSchemeString() {
    std::lock_guard lock(m_mutex);
    return m_strURLScheme;
}

std::vector<std::wstring> CPrintConfig::SplitByDelimiter(const std::wstring& text, wchar_t delimiter) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(delimiter, start);
        if (end == std::wstring::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void CPrintConfig::LoginAndGoToModelPage() {
    std::wstring link;
    {
        // One use only: a link replayed on every page load would log in again each time.
        std::lock_guard lock(m_mutex);
        link.swap(m_strURLScheme);
    }
    if (link.empty() || link.find(L"zqstudio://") == std::wstring::npos) return;
    const std::vector<std::wstring> parts = SplitByDelimiter(link, L'?');
    if (parts.size() < 2) return;
    std::string tranId, userId, userName, modelId, fileId, listType;
    for (const std::wstring& pair : SplitByDelimiter(parts[1], L'&')) {
        const std::vector<std::wstring> nv = SplitByDelimiter(pair, L':');
        if (nv.size() != 2) continue;
        const std::string value = WStringToString(nv[1]);
        if (nv[0] == L"tranID")
            tranId = value;
        else if (nv[0] == L"userID")
            userId = value;
        else if (nv[0] == L"username")
            userName = value;
        else if (nv[0] == L"modelID")
            modelId = value;
        else if (nv[0] == L"fID")
            fileId = value;
        else if (nv[0] == L"listtype")
            listType = value;
    }
    for (const std::string* v : {&tranId, &userId, &userName, &modelId, &fileId, &listType})
        if (v->empty()) return;
    WriteLogA("LoginAndGoToModelPage");
    // The link's identity is only a claim: the service's reply names the account that the
    // transaction belongs to; without that the user is asked.
    const PrintConfigServices services = Services();
    std::string reply;
    if (ConfirmLogin(services, tranId, reply) != 0) {
        WriteLogA("LoginAndGoToModelPage login error");
        return;
    }
    std::string replyUser, replyName;
    if (cJSON* root = cJSON_Parse(reply.c_str())) {
        if (const char* v = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(root, "userID")))
            replyUser = v;
        if (const char* v = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(root, "username")))
            replyName = v;
        cJSON_Delete(root);
    }
    if (!replyUser.empty()) {
        userId = replyUser;
        if (!replyName.empty()) userName = replyName;
    } else if (!services.confirmLinkLogin(userName)) {
        WriteLogA("LoginAndGoToModelPage login error");
        return;
    }
    ApplyLogin(userId, tranId, userName);
    CallPageFunction("SYNC.webToModel", {listType, modelId, fileId});
    WriteLogA("LoginAndGoToModelPage,listtype:" + listType + " moid:" + modelId + " subid:" + fileId);
}
