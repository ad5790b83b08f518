#include "common/mac_globe.h"

#include <fstream>

#include "common/json_values.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "net/plain_fetch.h"
#include "platform/bundle.h"

namespace {

// Compares runs of digits by value and everything else by character.
int NumericCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
            while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
            while (i < iEnd - 1 && a[i] == '0') ++i;
            while (j < jEnd - 1 && b[j] == '0') ++j;
            if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j ? -1 : 1;
            const int order = a.compare(i, iEnd - i, b, j, jEnd - j);
            if (order != 0) return order < 0 ? -1 : 1;
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

MACGlobe& MACGlobe::sharedMACGlobeManager() {
    static auto* instance = new MACGlobe();
    return *instance;
}

MACGlobe::MACGlobe() = default;

RGBAColor MACGlobe::globe_textFileTitleColor() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_globe_textFileTitleColor;
}

void MACGlobe::setGlobe_textFileTitleColor(const RGBAColor& color) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_globe_textFileTitleColor = color;
}

RGBAColor MACGlobe::globe_Dr_drawColor() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_globe_Dr_drawColor;
}

void MACGlobe::setGlobe_Dr_drawColor(const RGBAColor& color) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_globe_Dr_drawColor = color;
}

std::optional<std::string> MACGlobe::loadImageName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loadImageName;
}

void MACGlobe::setLoadImageName(const std::optional<std::string>& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loadImageName = name;
}

bool MACGlobe::connectedToInternet() const {
    const std::string url = platform::BundleInfoValue(kMakerHomePageSetting);
    if (url.empty()) return false;
    std::string body, error;
    PlainFetchHandlers handlers;
    handlers.onResponse = [&body] { body.clear(); };
    handlers.onData = [&body](const std::string& data) { body += data; };
    return FetchPlainPage(url, 60, handlers, error) && !body.empty();
}

bool MACGlobe::compareIOSVersion(const std::string& a, const std::string& b) {
    if (NumericCompare(a, b) > 0) {
        WriteLogA(a + " is bigger");
        return true;
    }
    WriteLogA(b + " is bigger");
    return false;
}

std::string MACGlobe::getSystemVersion() {
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::unique_ptr<cJSON, decltype(&cJSON_Delete)> MACGlobe::dictionaryWithJsonString(
    const std::optional<std::string>& text) {
    if (!text) return {nullptr, &cJSON_Delete};
    std::string error;
    JsonTreePtr tree = ParseJsonText(*text, error);
    if (!tree) WriteLogA("json解析失败：", error);
    return tree;
}
