// The cloud account identifiers kept in the configuration (the ids enciphered), the login
// confirmed with the account service, and the "zqstudio://" deep link.
//
// Identifiers never reach the log: they open the user's account.

#include <cjson/cJSON.h>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/json_readers.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "net/app_update_ctrl.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"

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

// The login check's "result" is the number 0: text such as "1" would read as 0 as an
// integer and confirm a login the service refused.
bool LoginConfirmed(const cJSON* reply) {
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(reply, "result");
    return cJSON_IsNumber(result) && result->valuedouble == 0;
}

// The service's word on a transaction id: 0 with its parsed reply, the call's code
// (reported again as "Login"), or -114. The reply names the account, so it stays out of
// the log.
int ConfirmLogin(const std::string& tranId, JsonTreePtr& reply) {
    std::string text;
    const int checked = NetworkCtrl::instance()->Thrift_CheckLogin(text, tranId);
    if (checked != 0) return ReportError(checked, L"Login");
    reply.reset(cJSON_Parse(text.c_str()));
    if (!reply || !LoginConfirmed(reply.get())) return ReportError(-114, L"Login");
    return 0;
}

// The text with "%1" and "%2" replaced by the names, in one pass: a name that holds a mark
// stays as it is.
std::wstring WithNames(const std::wstring& text, const std::string& first, const std::string& second) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && (text[i + 1] == L'1' || text[i + 1] == L'2')) {
            out += StringToWString(text[i + 1] == L'1' ? first : second);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string StringMember(const cJSON* object, const char* name) {
    const char* value = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, name));
    return value != nullptr ? value : "";
}

}  // namespace

int CPrintConfig::Login(const std::string& userId, const std::string& tranId, const std::string& userName) {
    JsonTreePtr reply(nullptr, &cJSON_Delete);
    const int confirmed = ConfirmLogin(tranId, reply);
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

bool CPrintConfig::AcceptLinkAccount(const std::string* currentName, const std::string& userName) {
    const std::wstring question =
        currentName != nullptr
            ? WithNames(TranslateText(L"Switch from the account %1 to the account %2 from the link?"),
                        *currentName, userName)
            : WithNames(TranslateText(L"Log in to the account %1 from the link?"), userName, "");
    return ShowJobMessage(question, L" ", 4) == 1;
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
    JsonTreePtr reply(nullptr, &cJSON_Delete);
    if (ConfirmLogin(tranId, reply) != 0) {
        WriteLogA("LoginAndGoToModelPage login error");
        return;
    }
    // The link's ids are only a claim: the account is the one the service names for the
    // session, and only the user takes the program into another account than the current.
    const std::string namedUser = StringMember(reply.get(), "userID");
    const std::string namedName = StringMember(reply.get(), "username");
    if (!namedUser.empty()) {
        userId = namedUser;
        if (!namedName.empty()) userName = namedName;
    }
    std::string currentUser, currentTran, currentName;
    const bool loggedIn = m_bLoggedIn && LoadUserIDFromConfig(currentUser) == 0 &&
                          LoadTranIDFromConfig(currentTran) == 0 && LoadUserNameFromConfig(currentName) == 0;
    const bool sameAccount =
        loggedIn && (namedUser.empty() ? tranId == currentTran : namedUser == currentUser);
    if (sameAccount) {
        // The account stays as it is known; the link cannot rename it.
        userId = currentUser;
        if (namedName.empty()) userName = currentName;
    } else if (!AcceptLinkAccount(loggedIn ? &currentName : nullptr, userName)) {
        WriteLogA("LoginAndGoToModelPage login error");
        return;
    }
    ApplyLogin(userId, tranId, userName);
    CallPageFunction("SYNC.webToModel", {listType, modelId, fileId});
    WriteLogA("LoginAndGoToModelPage,listtype:" + listType + " moid:" + modelId + " subid:" + fileId);
}

int CPrintConfig::SetTraceEnable(bool allowed) {
    std::string tranId;
    if (m_bLoggedIn) {
        const int loaded = LoadTranIDFromConfig(tranId);
        if (loaded != 0) return ReportError(loaded, L"SetTraceEnable");
    }
    std::string reply;
    const int sent = NetworkCtrl::instance()->Thrift_IfTraceUserData(reply, tranId, allowed ? 1 : 0);
    if (sent != 0) return ReportError(sent, L"SetTraceEnable");
    std::string result;
    if (Json_GetData(reply, "result", result) != 0 || result != "0")
        return ReportError(-112, StringToWString(result), L"SetTraceEnable");
    std::lock_guard lock(m_mutex);
    m_bTraceUserData = allowed;
    m_strTraceTranID = tranId;
    m_bTraceAnswered = true;
    return 0;
}

bool CPrintConfig::traceUserData() {
    if (!m_bLoggedIn) return false;
    std::string tranId;
    if (LoadTranIDFromConfig(tranId) != 0) return false;
    {
        std::lock_guard lock(m_mutex);
        if (tranId == m_strTraceTranID && m_bTraceAnswered) return m_bTraceUserData;
        if (tranId != m_strTraceTranID) {
            m_strTraceTranID = tranId;
            m_bTraceAnswered = false;
        }
    }
    std::string text;
    if (NetworkCtrl::instance()->Thrift_CheckLogin(text, tranId) != 0) return false;
    JsonTreePtr reply(cJSON_Parse(text.c_str()), &cJSON_Delete);
    if (!reply || !LoginConfirmed(reply.get())) return false;
    const bool allowed = StringMember(reply.get(), "traceUserData") == "1";
    std::lock_guard lock(m_mutex);
    // A login with another id while the service was asked: this answer is not that id's.
    if (m_strTraceTranID == tranId) {
        m_bTraceAnswered = true;
        m_bTraceUserData = allowed;
    }
    return allowed;
}

int CPrintConfig::GetPrinterNewVersionFromServer(const std::wstring& updateKey, std::wstring& version) {
    std::string reply;
    const int sent = SendRequestToServer(UpdateQueryUrl(WStringToString(updateKey)), reply, 1, 30, 1);
    if (sent != 0) return ReportError(sent, L"GetPrinterNewVersionFromServer");
    std::string status, latest;
    if (Json_GetData(reply, "Status", status) != 0 || status != "success" ||
        Json_GetData(reply, "Version", latest) != 0)
        return ReportError(-110, StringToWString(reply), L"GetPrinterNewVersionFromServer");
    version = StringToWString(latest);
    return 0;
}
