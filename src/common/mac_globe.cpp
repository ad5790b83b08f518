#include "common/mac_globe.h"

#include <fstream>

#include "common/json_values.h"
#include "common/log.h"
#include "common/text_conversions.h"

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

bool MACGlobe::compareIOSVersion(const std::string& a, const std::string& b) {
    if (CompareVersionsNumeric(a, b) > 0) {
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
