#include "common/installation_id.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

uint32_t InstallationIdOfText(const std::string& text) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) id = (id << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    return id;
}

uint32_t GetInstallationId(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::set<fs::path> devices;
    for (fs::directory_iterator it(fs::path(root + "/sys/block"), ec), end; !ec && it != end;
         it.increment(ec))
        devices.insert(it->path());
    std::string serial;
    for (const fs::path& device : devices) {
        std::string text = FirstLine(device / "device" / "serial");
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        if (!text.empty()) serial = text;
    }
    if (serial.empty()) serial = FirstLine(root + "/etc/machine-id");
    return serial.empty() ? 0 : InstallationIdOfText(serial);
}

InstallationId ProcessInstallationId() {
    static const InstallationId id = static_cast<InstallationId>(GetInstallationId());
    return id;
}
