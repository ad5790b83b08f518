#include "platform/bundle.h"

#include <cjson/cJSON.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

struct BundleState {
    std::mutex mutex;
    std::string configuredFolder;
    // Info values of the folder they were read from; re-read when the folder changes.
    std::string infoFolder;
    bool infoLoaded = false;
    std::map<std::string, std::string> info;
};

BundleState& State() {
    static BundleState* state = new BundleState();
    return *state;
}

std::string FolderNextToExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path candidate = exe.parent_path() / "resources";
    return std::filesystem::is_directory(candidate, ec) ? candidate.string() : std::string();
}

std::string ResourceFolderLocked(BundleState& state) {
    if (!state.configuredFolder.empty()) return state.configuredFolder;
    static const std::string nextToExecutable = FolderNextToExecutable();
    if (!nextToExecutable.empty()) return nextToExecutable;
    return ZQ_RESOURCE_DIR;
}

void LoadInfo(BundleState& state, const std::string& folder) {
    state.info.clear();
    state.infoFolder = folder;
    state.infoLoaded = true;
    std::ifstream in(folder + "/Info.json", std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    cJSON* root = cJSON_Parse(text.str().c_str());
    if (root == nullptr) return;
    for (const cJSON* item = root->child; item != nullptr; item = item->next) {
        if (cJSON_IsString(item) && item->string != nullptr && item->valuestring != nullptr)
            state.info[item->string] = item->valuestring;
    }
    cJSON_Delete(root);
}

}  // namespace

std::string ResourceFolder() {
    BundleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return ResourceFolderLocked(state);
}

void SetResourceFolder(const std::string& folder) {
    BundleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.configuredFolder = folder;
    state.infoLoaded = false;
}

std::string BundleInfoValue(const std::string& key) {
    BundleState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string folder = ResourceFolderLocked(state);
    if (!state.infoLoaded || state.infoFolder != folder) LoadInfo(state, folder);
    auto it = state.info.find(key);
    return it == state.info.end() ? std::string() : it->second;
}

std::string BundleName() {
    return BundleInfoValue("CFBundleName");
}

}  // namespace platform
