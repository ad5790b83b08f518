// The proxy settings of the HTTP client: kept in section "Global" of the configuration
// store (the password in the credential store), read again for every transfer.

#include <curl/curl.h>

#include <cctype>
#include <climits>
#include <optional>

#include "common/config_credential_store.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "net/transfer_limits.h"

namespace {

const char* const kSection = "Global";
const char* const kPasswordKey = "Proxy_Password";

struct ProxyValues {
    std::string url;
    int port = 0;
    std::wstring user;
    std::wstring password;
};

// A proxy test's proposed settings, seen only by the transfers of the testing thread.
thread_local std::optional<ProxyValues> t_proposedProxy;

int LeadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

std::wstring ReadProxyPassword() {
    std::shared_ptr<CredentialStore> store = GetCredentialStore();
    std::string value;
    if (store->Get(kPasswordKey, value)) return StringToWString(value);
    if (store->IsConfigurationFile()) return {};
    // An older configuration file holds the password itself: move it into the store.
    std::string stored;
    if (ReadConfigValue(kSection, kPasswordKey, stored) != 0) return {};
    value = DecipherStoredValue(stored);
    if (store->Set(kPasswordKey, value)) DeleteConfigKey(kSection, kPasswordKey);
    return StringToWString(value);
}

// A proxy address may carry "user:password@" typed into it; the log shows "***@" there.
std::string ProxyUrlForLog(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + "***" + url.substr(at);
}

void ApplyProxy(CURL* handle, const ProxyValues& proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
    // Separate options, so a ":" in the user name cannot shift the password.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, WStringToString(proxy.user).c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, WStringToString(proxy.password).c_str());
    WriteLog(L"Proxy_Curl: url:", StringToWString(ProxyUrlForLog(proxy.url)), L" port:",
             std::to_wstring(proxy.port), L" user:", proxy.user);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
}

}  // namespace

bool NetworkCtrl::Proxy_Curl_GetEnable() {
    std::string value;
    if (ReadConfigValue(kSection, "Proxy_Enable", value) != 0) {
        WriteConfigValue(kSection, "Proxy_Enable", "0", true);
        return false;
    }
    return value != "0";
}

void NetworkCtrl::Proxy_Curl_SetEnable(bool on) {
    WriteConfigValue(kSection, "Proxy_Enable", on ? "1" : "0", true);
}

int NetworkCtrl::Proxy_Curl_GetProxy(std::string& url, int& port, std::wstring& user,
                                     std::wstring& password) {
    const int result = ReadConfigValue(kSection, "Proxy_URL", url);
    if (result != 0) return ReportError(result, L"", L"Proxy_Curl_GetProxy");
    std::string text;
    ReadConfigValue(kSection, "Proxy_Port", text);
    port = LeadingNumber(text);
    text.clear();
    ReadConfigValue(kSection, "Proxy_User", text);
    user = StringToWString(text);
    password = ReadProxyPassword();
    return 0;
}

void NetworkCtrl::Proxy_Curl_SetProxy(const std::string& url, int port, const std::wstring& user,
                                      const std::wstring& password) {
    WriteConfigValue(kSection, "Proxy_URL", url, true);
    WriteConfigValue(kSection, "Proxy_Port", std::to_string(port), true);
    WriteConfigValue(kSection, "Proxy_User", WStringToString(user), true);
    std::shared_ptr<CredentialStore> store = GetCredentialStore();
    store->Set(kPasswordKey, WStringToString(password));
    // A plain value of an older version must not stay beside the stored one.
    if (!store->IsConfigurationFile()) DeleteConfigKey(kSection, kPasswordKey);
}

void NetworkCtrl::Proxy_Curl(CURL* handle) {
    if (t_proposedProxy) {
        if (!t_proposedProxy->url.empty()) ApplyProxy(handle, *t_proposedProxy);
        return;
    }
    if (!Proxy_Curl_GetEnable()) return;
    ProxyValues proxy;
    if (Proxy_Curl_GetProxy(proxy.url, proxy.port, proxy.user, proxy.password) != 0 || proxy.url.empty())
        return;
    ApplyProxy(handle, proxy);
}

int NetworkCtrl::Proxy_Curl_Test(const std::string& url, int port, const std::wstring& user,
                                 const std::wstring& password) {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    t_proposedProxy = ProxyValues{url, port, user, password};
    std::string reply;
    const int result = SendRequestToServer(
        "https://" + host + "/castrell/api?apiName=getBaseplateInfo&id=111111", reply, 1, 30, 1);
    t_proposedProxy.reset();
    if (result != 0) ReportError(result, L"", L"Proxy_Curl_Test");
    return result;
}
