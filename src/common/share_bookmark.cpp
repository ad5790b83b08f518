#include "common/share_bookmark.h"

#include <filesystem>
#include <system_error>

#include "platform/user_defaults.h"

namespace fs = std::filesystem;

DOZezuvozo& DOZezuvozo::defaultShareBookmark() {
    static auto* instance = new DOZezuvozo();
    return *instance;
}

bool DOZezuvozo::saveOpenFileToBookmarkWithFilePath(const std::string& path) {
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    if (error || path.empty()) return false;
    platform::UserDefaults::SetString(path, file.string());
    platform::UserDefaults::Synchronize();
    return true;
}

std::string DOZezuvozo::ResolveBookmark(const std::string& path) const {
    const auto stored = platform::UserDefaults::GetString(path);
    if (!stored || stored->empty()) return {};
    std::error_code error;
    return fs::exists(*stored, error) ? *stored : std::string();
}

bool DOZezuvozo::BookmarkStartAccessingSecurityScopedResourceWithFilePath(const std::string& path) {
    return !ResolveBookmark(path).empty();
}

bool DOZezuvozo::BookmarkStopAccessingSecurityScopedResourceWithFilePath(const std::string& path) {
    return !ResolveBookmark(path).empty();
}

bool DOZezuvozo::removeFileBookmarkInfoWithFilePath(const std::string& path) {
    if (!platform::UserDefaults::Has(path)) return false;
    platform::UserDefaults::Remove(path);
    return true;
}
