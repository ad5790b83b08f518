#include "common/service_settings.h"

#include <cctype>

#include "common/config_store.h"
#include "common/package_keys.h"

namespace {

bool Meaningful(const std::string& value) {
    if (value.empty()) return false;
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower != "not configured";
}

const char* SettingOf(ServiceKind kind) {
    switch (kind) {
        case ServiceKind::kStore:
            return "StoreApiBase";
        case ServiceKind::kAppStore:
            return "AppStoreHost";
        case ServiceKind::kCloud:
        case ServiceKind::kUpdate:
        case ServiceKind::kFeedback:
            break;
    }
    return "CloudServiceHost";
}

}  // namespace

bool GetServiceSetting(const std::string& name, std::string& value) {
    std::string configured;
    if (FindConfigText("Services", name, configured) && !configured.empty()) {
        value = configured;
    } else {
        GetPackageKey(name, value);
    }
    if (Meaningful(value)) return true;
    value.clear();
    return false;
}

bool ServiceConfigured(ServiceKind kind) {
    std::string value;
    return GetServiceSetting(SettingOf(kind), value);
}

bool ServiceUrlHasHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return false;
    const size_t host = scheme + 3;
    return host < url.size() && url[host] != '/' && url[host] != '?' && url[host] != ':' && url[host] != '#';
}
