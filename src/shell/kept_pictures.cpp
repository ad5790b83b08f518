#include "shell/kept_pictures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "shell/page_bridge.h"
#include "shell/url_encoding.h"

namespace fs = std::filesystem;

namespace {

std::string PicturePrefix() {
    return std::string(kPageScheme) + "://pictures/";
}

struct PictureType {
    const char* extension;
    const char* mimeType;
};
constexpr PictureType kPictureTypes[] = {
    {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
    {".bmp", "image/bmp"}, {".gif", "image/gif"},  {".webp", "image/webp"},
};

const char* MimeTypeOfName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& type : kPictureTypes) {
        const std::string extension = type.extension;
        // A name that is only an extension (".png") names no picture.
        if (lower.size() > extension.size() &&
            lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0)
            return type.mimeType;
    }
    return nullptr;
}

// One path component: no separator of either kind, no NUL, not "." or "..".
bool IsSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::vector<KeptPictureFolder> KeptPictureFolders() {
    const std::string maker = WStringToString(GetConfigFilePath(false));
    return {
        {"cache", WStringToString(GetCacheFolderPath())},
        {"banner", maker + "/Data/Banner"},
        {"video", maker + "/Data/Video"},
    };
}

bool IsKeptPictureUrl(const std::string& url) {
    return url.rfind(PicturePrefix(), 0) == 0;
}

std::optional<KeptPicture> FindKeptPicture(const std::string& url,
                                           const std::vector<KeptPictureFolder>& folders, int64_t maxBytes) {
    if (!IsKeptPictureUrl(url)) return std::nullopt;
    std::string rest = url.substr(PicturePrefix().size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string key = rest.substr(0, slash);
    const auto folder = std::find_if(folders.begin(), folders.end(),
                                     [&](const KeptPictureFolder& f) { return f.key == key; });
    if (folder == folders.end()) return std::nullopt;
    // The raw name holds no separator; decoded once, it still must be one component, so an
    // encoded "/" (%2F) or NUL (%00) is refused too.
    const std::string rawName = rest.substr(slash + 1);
    if (rawName.find('/') != std::string::npos) return std::nullopt;
    const auto name = EncodelStringAndURL::URLDecodedString(rawName);
    if (!name || !IsSingleComponent(*name)) return std::nullopt;
    if (MimeTypeOfName(*name) == nullptr) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::canonical(folder->path, error);
    if (error) return std::nullopt;
    // Every link resolved: a link inside the folder that points out of it is refused.
    const fs::path target = fs::canonical(root / *name, error);
    if (error || target.parent_path() != root || !fs::is_regular_file(target, error) || error)
        return std::nullopt;
    // The resolved file must still be a picture by name (a link "a.png" to "notes.txt" is not).
    const char* resolvedType = MimeTypeOfName(target.filename().string());
    if (resolvedType == nullptr) return std::nullopt;
    const auto size = fs::file_size(target, error);
    if (error || static_cast<int64_t>(size) > maxBytes) return std::nullopt;
    return KeptPicture{target.string(), resolvedType, static_cast<int64_t>(size)};
}
