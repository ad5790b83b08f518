/*
 * Builds the answers to settings requests from the stored configuration and the HTTP client. The
 * network test checks its address before a request goes out. The proxy functions work as a pair:
 * the reply blanks the stored password, and ProxyRequestPassword fills it in again when the same
 * proxy comes back with an empty one.
 */
#include "net/settings_replies.h"

#include <cjson/cJSON.h>

#include "common/config_store.h"
#include "common/json_values.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/feedback_ticket.h"
#include "net/json_text.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"

bool IsServiceTestAddress(const std::string& url) {
    std::string host;
    // Without a configured host no address passes; an empty one would shrink the prefix to the
    // bare scheme.
    if (!GetServiceSetting(kCloudServiceHostSetting, host) || host.empty()) return false;
    const std::string prefix = "https://" + host;
    // The comparison is case-sensitive, and a port that the setting does not contain fails the
    // check below.
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    // The host must end right there: no "host.evil", no "host@evil".
    return url.size() == prefix.size() || url[prefix.size()] == '/' || url[prefix.size()] == '?';
}

std::string TestNetReply(const std::string& url) {
    if (!IsServiceTestAddress(url)) return CompactJsonObject({{"receive", ""}});
    std::string reply;
    const int result = SendRequestToServer(url, reply, 0, 30, 0);
    // Every failure code becomes the same empty text, so the caller learns no reason.
    return CompactJsonObject({{"receive", result == 0 ? "true" : ""}});
}

std::string ProxyReply_GetProxy() {
    std::string url;
    int port = 0;
    std::wstring user, password;
    // The page asks at every start: no proxy stored yet is the default, not a failure to log.
    if (FindConfigText("Global", "Proxy_URL", url))
        NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password);
    return CompactJsonObject({{"url", url},
                              {"port", port == 0 ? std::string() : std::to_string(port)},
                              {"user", WStringToString(user)},
                              {"password", ""}});
}

std::wstring ProxyRequestPassword(const std::string& url, int port, const std::wstring& user,
                                  const std::wstring& password) {
    if (!password.empty()) return password;
    std::string storedUrl;
    int storedPort = 0;
    std::wstring storedUser, storedPassword;
    // Without a readable stored proxy there is nothing to fill in, and the empty password goes
    // back.
    if (NetworkCtrl::Proxy_Curl_GetProxy(storedUrl, storedPort, storedUser, storedPassword) != 0)
        return password;
    // The stored password is the stored proxy's: any other proxy never sees it.
    std::string asked = url;
    // The case of the address is ignored, port and user must match exactly: with 8080 stored, a
    // request for port 8081 gets the empty password.
    const bool storedProxy =
        StringToLower(asked) == StringToLower(storedUrl) && port == storedPort && user == storedUser;
    return storedProxy ? storedPassword : password;
}

std::vector<std::wstring> FeedbackPicturePaths(const std::wstring& pic1, const std::wstring& pic2,
                                               const std::wstring& pic3) {
    return {pic1, pic2, pic3};
}

std::string FeedbackReply_SelectedPicture(const std::wstring& path) {
    RememberUserChosenPicture(path);
    return CompactJsonObject({{"pic", WStringToString(path)}});
}
