// The editor's recent-image folder: the initial picture and the pictures of the last five
// edits, listed oldest first.
#include "relief_editor/cg_recet_image.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/chosen_files.h"
#include "common/contains_image.h"
#include "common/log.h"
#include "common/string_printf.h"
#include "common/text_conversions.h"
#include "platform/home_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInitImageName = "init.png";
constexpr const char* kFolderNoteName = ".DS_Store";
// Pruning runs before a save, so a folder holding this many drops one and the new picture restores
// the number.
constexpr size_t kKeptBackImages = 5;

std::uint64_t UnixSeconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::wstring Wide(const std::string& text) {
    return StringToWString(text);
}

}  // namespace

// The function-local static is built once, on the first call, and that is when the folder path is
// fixed and the folder created.
CGRecetImage* CGRecetImage::shareInstance() {
    static CGRecetImage store;
    return &store;
}

CGRecetImage::CGRecetImage() : CGRecetImage(UnixSeconds) {}

// The path is kept even when the folder cannot be created, so later calls work on a folder that
// may not exist and report their own failures.
CGRecetImage::CGRecetImage(Clock clock) : m_clock(std::move(clock)) {
    m_imageParentPath = (fs::path(platform::DataRootDirectory()) / "Vornhelm" / "Data" / "Recent").string();
    std::error_code error;
    // With an error code this does not throw, and a folder that already exists is no error.
    fs::create_directories(m_imageParentPath, error);
    if (error) WriteLog(L"创建失败：ERROR ", Wide(error.message()));
}

// The entry must be relative: joining an absolute path with "/" would replace the folder instead
// of extending it.
std::string CGRecetImage::FullPath(const std::string& entry) const {
    return (fs::path(m_imageParentPath) / entry).string();
}

std::vector<std::string> CGRecetImage::allFilesAtPath(const std::string& folder) const {
    struct Entry {
        std::string relative;
        std::optional<fs::file_time_type> time;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // A folder that cannot be opened gives an empty list. An error during the walk ends it, and
    // the entries collected so far are still returned.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        Entry entry{it->path().lexically_relative(folder).string(), std::nullopt};
        std::error_code timeError;
        const fs::file_time_type time = fs::last_write_time(it->path(), timeError);
        if (!timeError) entry.time = time;
        entries.push_back(std::move(entry));
    }
    // Names compare as text, which matters only for equal times: "10.png" then comes before
    // "9.png".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time) return a.time < b.time;  // an unreadable time (none) first
        return a.relative < b.relative;
    });
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (Entry& entry : entries) out.push_back(std::move(entry.relative));
    return out;
}

std::vector<std::string> CGRecetImage::callBackImagePaths() const {
    std::vector<std::string> paths;
    for (const std::string& entry : allFilesAtPath(m_imageParentPath)) {
        const std::string name = fs::path(entry).filename().string();
        // The comparison uses the bare file name, so these two names are left out in sub-folders
        // as well.
        if (name == kInitImageName || name == kFolderNoteName) continue;
        paths.push_back(FullPath(entry));
    }
    return paths;
}

std::optional<std::string> CGRecetImage::getInitImagePath() const {
    if (m_imageParentPath.empty()) return std::nullopt;
    return FullPath(kInitImageName);
}

std::string CGRecetImage::changInitImage(const cv::Mat& picture) {
    const std::string path = FullPath(kInitImageName);
    std::error_code error;
    // Removing the old picture first keeps it from passing for the new one if the write fails. A
    // missing file is not an error here.
    fs::remove(path, error);
    WritePictureFile(path, picture, ".png");
    return path;
}

std::optional<std::string> CGRecetImage::saveImageLoaclToLocal(const cv::Mat& picture) {
    delectOverstepTempImage();
    // The name has a resolution of one second, for example "1700000000.png", so two saves within
    // the same second share one path.
    const std::string path =
        FullPath(StringPrintf("%llu", static_cast<unsigned long long>(m_clock())) + ".png");
    if (!WritePictureFile(path, picture, ".png")) return std::nullopt;
    return path;
}

void CGRecetImage::delectOverstepTempImage() {
    std::vector<std::string> entries;
    for (std::string& entry : allFilesAtPath(m_imageParentPath))
        if (fs::path(entry).filename() != kInitImageName) entries.push_back(std::move(entry));
    // At most one entry goes per call: five become four, and four or fewer stay untouched.
    if (entries.size() < kKeptBackImages) return;
    std::error_code error;
    fs::remove_all(FullPath(entries.front()), error);
    if (error) WriteLog(L"删除失败！", Wide(error.message()));
}

// The list is complete before the first deletion, so the folder is not being walked while its
// entries disappear.
void CGRecetImage::removeAllTempBackImages() {
    for (const std::string& entry : allFilesAtPath(m_imageParentPath)) {
        const std::string path = FullPath(entry);
        // remove_all returns 0 for a path that is already gone and the largest possible count on
        // failure, so the log line needs both tests.
        std::error_code error;
        // An entry inside a folder deleted just before is gone already: not reported.
        if (fs::remove_all(path, error) > 0 && !error) WriteLog(L"删除临时图片 ", Wide(path));
    }
}

bool CGRecetImage::IsStoreImagePath(const std::string& path) const {
    if (m_imageParentPath.empty() || path.empty()) return false;
    // Both sides of the comparison are resolved, so a link somewhere in the folder's own path does
    // not make its files look foreign.
    const fs::path resolved = ResolvedPath(path);
    if (resolved.parent_path() != ResolvedPath(m_imageParentPath)) return false;
    const std::string name = resolved.filename().string();
    if (name == kInitImageName) return true;
    const std::string stem = resolved.stem().string();
    // The empty stem is tested separately because all_of is true for an empty range.
    // "1700000000.png" passes, "12a.png" and "12.PNG" do not.
    return resolved.extension() == ".png" && !stem.empty() &&
           std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}
