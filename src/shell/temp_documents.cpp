#include "shell/temp_documents.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/log.h"
#include "platform/home_folder.h"
#include "platform/user_defaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kListKey = "TempDocumentsFilePath";
constexpr size_t kMaxEntries = 5;

void RemoveFromList(std::vector<std::string>& list, const std::string& path) {
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}

}  // namespace

DisposalDesktopFile& DisposalDesktopFile::shareInstance() {
    static auto* instance = new DisposalDesktopFile();
    return *instance;
}

DisposalDesktopFile::DisposalDesktopFile() {
    m_fileArray = platform::UserDefaults::GetStringArray(kListKey).value_or(std::vector<std::string>());
    m_tempDocuments = (fs::path(platform::DataRootDirectory()) / "tempDocuments").string();
    std::error_code error;
    if (!fs::create_directory(m_tempDocuments, error)) {
        if (!error) error = std::make_error_code(std::errc::file_exists);
        WriteLogA("创建失败：ERROR：", error.message());
    }
}

std::string DisposalDesktopFile::CopyPath(const std::string& sourcePath) const {
    const size_t slash = sourcePath.rfind('/');
    const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    return name.empty() ? std::string() : (fs::path(m_tempDocuments) / name).string();
}

std::string DisposalDesktopFile::changDocumentsFilePathToTempDocumentsPath(const std::string& sourcePath) {
    m_RfilePath = sourcePath;
    return CopyPath(sourcePath);
}

std::string DisposalDesktopFile::backTempDocumentsPathToDocumentsFilePath(const std::string&) const {
    return m_RfilePath;
}

std::vector<std::string> DisposalDesktopFile::allFilesAtPath(const std::string& folder) {
    std::vector<std::pair<fs::file_time_type, std::string>> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code timeError;
        const auto time = fs::last_write_time(it->path(), timeError);
        entries.emplace_back(time, fs::relative(it->path(), folder, timeError).string());
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> paths;
    for (auto& entry : entries) paths.push_back(std::move(entry.second));
    return paths;
}

void DisposalDesktopFile::copyDocumentsFileToTempDoucments(const std::string& sourcePath) {
    const std::string copyPath = CopyPath(sourcePath);
    if (copyPath.empty()) return;
    std::error_code error;

    if (allFilesAtPath(m_tempDocuments).size() > kMaxEntries) {
        const auto stored =
            platform::UserDefaults::GetStringArray(kListKey).value_or(std::vector<std::string>());
        const std::string oldest = stored.empty() ? std::string() : stored.front();
        if (!oldest.empty() && fs::remove_all(oldest, error) > 0 && !error) {
            RemoveFromList(m_fileArray, oldest);
            WriteLogA("文件超过最大保存数量，删除成功！");
        } else {
            WriteLogA("文件超过最大保存数量，删除失败！");
        }
    }
    if (fs::exists(fs::symlink_status(copyPath, error))) {
        if (fs::remove_all(copyPath, error) > 0 && !error) {
            RemoveFromList(m_fileArray, copyPath);
            WriteLogA("文件删除成功!");
        } else {
            WriteLogA("文件重复删除失败！");
        }
    }
    fs::copy(sourcePath, copyPath, fs::copy_options::recursive, error);
    if (!error && fs::exists(copyPath)) {
        m_fileArray.push_back(copyPath);
        WriteLogA("文件Copy成功！");
    } else {
        WriteLogA("文件Copy失败!");
    }
    platform::UserDefaults::SetStringArray(kListKey, m_fileArray);
    platform::UserDefaults::Synchronize();
    m_RfilePath = sourcePath;
}
