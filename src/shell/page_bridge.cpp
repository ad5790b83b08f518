#include "shell/page_bridge.h"

#include <cjson/cJSON.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "common/text_conversions.h"
#include "shell/scheme_interface.h"
#include "shell/url_encoding.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string SchemePrefix() {
    return std::string(kPageScheme) + "://";
}

// A JavaScript string literal of a text that holds only hexadecimal digits and names.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

std::string MakeBridgeToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
    static const char* const kDigits = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

const std::vector<std::string>& BridgeMethodNames(BridgePage page) {
    static const std::vector<std::string> main = {"cefQueryOSX", "cefQueryCancelOSX", "KeyDownOC", "KeyUPOC"};
    static const std::vector<std::string> image = {"cefQueryOSX", "cefQueryCancelOSX", "myclose", "alert",
                                                   "MouseLBDown__"};
    return page == BridgePage::kMain ? main : image;
}

std::string BridgeUserScript(BridgePage page, const std::string& token) {
    // The object is made only in the top frame of a page of the package's scheme; the token
    // lives in this closure, out of reach of every other script.
    std::string methods;
    for (const std::string& name : BridgeMethodNames(page)) {
        methods += "  " + name + ": function (argument) { send(" + Quoted(name) + ", argument); },\n";
    }
    return "(function () {\n"
           "  if (window.top !== window || window.location.protocol !== " +
           Quoted(std::string(kPageScheme) + ":") +
           ") return;\n"
           "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
           "  var handler = handlers && handlers." +
           kBridgeHandlerName +
           ";\n"
           "  if (!handler) return;\n"
           "  var post = handler.postMessage.bind(handler);\n"
           "  var token = " +
           Quoted(token) +
           ";\n"
           "  function send(method, argument) {\n"
           "    post(JSON.stringify({token: token, method: method,\n"
           "                         argument: argument === undefined ? null : argument}));\n"
           "  }\n"
           "  var application = {\n" +
           methods +
           "  };\n"
           "  Object.freeze(application);\n"
           "  Object.defineProperty(window, 'Application', {value: application, writable: false,\n"
           "                                                configurable: false, enumerable: false});\n"
           "})();\n";
}

const char* BridgeRefusalText(BridgeRefusal refusal) {
    switch (refusal) {
        case BridgeRefusal::kNone:
            return "none";
        case BridgeRefusal::kNotJson:
            return "not a bridge message";
        case BridgeRefusal::kBadToken:
            return "wrong token";
        case BridgeRefusal::kForeignPage:
            return "not a page of the package";
        case BridgeRefusal::kUnknownMethod:
            return "unknown method";
    }
    return "unknown";
}

std::optional<BridgeMessage> AcceptBridgeMessage(BridgePage page, const std::string& messageJson,
                                                 const std::string& token, const std::string& viewUri,
                                                 BridgeRefusal* refusal) {
    BridgeRefusal local = BridgeRefusal::kNone;
    BridgeRefusal& why = refusal ? *refusal : local;
    why = BridgeRefusal::kNone;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> tree(cJSON_Parse(messageJson.c_str()), cJSON_Delete);
    const cJSON* sent = cJSON_GetObjectItemCaseSensitive(tree.get(), "token");
    const cJSON* method = cJSON_GetObjectItemCaseSensitive(tree.get(), "method");
    const cJSON* argument = cJSON_GetObjectItemCaseSensitive(tree.get(), "argument");
    if (!cJSON_IsObject(tree.get()) || !cJSON_IsString(method) || argument == nullptr) {
        why = BridgeRefusal::kNotJson;
        return std::nullopt;
    }
    // A token of the wrong length compares unequal without looking at its bytes.
    if (!cJSON_IsString(sent) || token.empty() || std::string(sent->valuestring) != token) {
        why = BridgeRefusal::kBadToken;
        return std::nullopt;
    }
    if (!IsPackagePageUrl(viewUri)) {
        why = BridgeRefusal::kForeignPage;
        return std::nullopt;
    }
    const auto& names = BridgeMethodNames(page);
    if (std::find(names.begin(), names.end(), method->valuestring) == names.end()) {
        why = BridgeRefusal::kUnknownMethod;
        return std::nullopt;
    }
    char* text = cJSON_PrintUnformatted(argument);
    BridgeMessage message{method->valuestring, text ? text : "null"};
    cJSON_free(text);
    return message;
}

std::string PageSchemeUrl(const std::string& absolutePath) {
    // Each path segment is encoded on its own, so the separators stay.
    std::string url = SchemePrefix();
    size_t start = 0;
    while (start <= absolutePath.size()) {
        const size_t end = std::min(absolutePath.find('/', start), absolutePath.size());
        url += EncodelStringAndURL::URLEncodedString(absolutePath.substr(start, end - start));
        if (end == absolutePath.size()) break;
        url += '/';
        start = end + 1;
    }
    return url;
}

std::string PageUrlToFileUrl(const std::string& pageUrl) {
    const std::string prefix = SchemePrefix();
    if (pageUrl.compare(0, prefix.size(), prefix) != 0) return {};
    return "file://" + pageUrl.substr(prefix.size());
}

bool IsPackagePageUrl(const std::string& url) {
    const std::string fileUrl = PageUrlToFileUrl(url);
    return !fileUrl.empty() && SchemeInterface::IsInPageFolder(fileUrl);
}

bool IsExternallyOpenable(const std::string& url) {
    const std::string lower = Lower(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
           lower.rfind("mailto:", 0) == 0;
}

NavigationChoice ChooseNavigation(const std::string& url) {
    if (IsPackagePageUrl(url) || url == "about:blank" || url == "about:srcdoc")
        return NavigationChoice::kShowInView;
    return IsExternallyOpenable(url) ? NavigationChoice::kOpenExternal : NavigationChoice::kRefuse;
}
