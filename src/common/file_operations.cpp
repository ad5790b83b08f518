#include "common/file_operations.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/file_helpers.h"
#include "common/text_conversions.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::wstring& path) {
    return fs::path(WStringToString(path));
}

void ListFolder(const fs::path& folder, std::vector<std::wstring>& paths, std::wstring& text) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        std::fprintf(stderr, "Open dir error...: %s\n", std::strerror(ec.value()));
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_directory(status)) {
            ListFolder(it->path(), paths, text);
        } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            const std::wstring path = StringToWString(folder.string() + "/" + it->path().filename().string());
            paths.push_back(path);
            text.append(path).push_back(L'\n');
        }
        if (ec) break;
    }
}

// The destination of a move or copy: inside an existing folder under the source's name.
fs::path Target(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (fs::is_directory(destination, ec)) return destination / source.filename();
    return destination;
}

// The entries of a folder, read before any of them is removed.
std::error_code ReadEntries(const fs::path& folder, std::vector<fs::directory_entry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return ec;
    for (; it != fs::directory_iterator(); it.increment(ec)) entries.push_back(*it);
    return {};
}

void RemoveEntriesBelow(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    if (const std::error_code ec = ReadEntries(folder, entries)) {
        std::fprintf(stderr, "opendir:: %s\n", ec.message().c_str());
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        if (fs::is_directory(entry.symlink_status(ec))) RemoveEntriesBelow(entry.path());
        fs::remove(entry.path(), ec);
    }
}

}  // namespace

void GetFilesInFolder(const std::wstring& folder, std::vector<std::wstring>& paths, std::wstring& text) {
    ListFolder(ToPath(folder), paths, text);
}

int MoveFiles(const std::wstring& source, const std::wstring& destination) {
    const fs::path from = ToPath(source);
    const fs::path to = Target(from, ToPath(destination));
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(to, ec))) fs::remove(to, ec);
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: copy, then remove the source once the copy is complete.
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::remove_all(from, ec);
    }
    return 0;
}

int CopyFiles(const std::wstring& source, const std::wstring& destination) {
    const fs::path from = ToPath(source);
    std::error_code ec;
    fs::copy(from, Target(from, ToPath(destination)),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return 0;
}

int DeletePath(const std::wstring& path, DeleteMode mode) {
    std::error_code ec;
    if (IsFileExist(path)) {
        fs::remove_all(ToPath(path), ec);
        return 0;
    }
    if (mode != DeleteMode::kPattern) return 0;
    std::wstring folder, base, extension;
    GetParentFolder(path, folder);
    SplitFileName(path, base, extension);
    const std::string pattern = WStringToString(extension.empty() ? base : base + L"." + extension);
    std::vector<fs::directory_entry> entries;
    if (ReadEntries(ToPath(folder), entries)) return 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!fs::is_directory(entry.symlink_status(ec)) &&
            fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
            fs::remove(entry.path(), ec);
    }
    return 0;
}

int DeleteFolder(const char* folder) {
    if (folder == nullptr) return 0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || access(folder, X_OK) != 0) {
        std::fputs("not a dir or access error\n", stderr);
        return 0;
    }
    std::printf("path_raw : %s\n", folder);
    RemoveEntriesBelow(folder);
    return 0;
}
