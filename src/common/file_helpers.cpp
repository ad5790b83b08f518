#include "common/file_helpers.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const std::wstring& path, const char* mode) {
    return File(std::fopen(WStringToString(path).c_str(), mode));
}

std::mutex& WriterMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Wide text as UTF-8; false when it holds a unit that is no Unicode scalar value.
bool EncodeText(const std::wstring& text, std::string& bytes) {
    bytes = WStringToString(text);
    return !(bytes.empty() && !text.empty());
}

bool WriteAll(FILE* file, const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    return std::fflush(file) == 0;
}

bool ReadWhole(FILE* file, std::string& data) {
    data.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
    return std::ferror(file) == 0;
}

}  // namespace

bool IsFileExist(const std::wstring& path) {
    struct stat info {};
    return stat(WStringToString(path).c_str(), &info) == 0;
}

bool IsFileReadWritable(const std::wstring& path) {
    return access(WStringToString(path).c_str(), R_OK | W_OK) == 0;
}

int GetFileSize(const std::wstring& path, std::int64_t& size) {
    struct stat info {};
    if (stat(WStringToString(path).c_str(), &info) != 0)
        return ReportError(kErrFileStatus, path, L"GetFileSize");
    size = static_cast<std::int64_t>(info.st_size);
    return 0;
}

std::wstring GetOSVersionString() {
    std::string name;
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        name = line.substr(12);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
    }
    utsname system{};
    std::string kernel;
    if (uname(&system) == 0) kernel = std::string(system.sysname) + " " + system.release;
    if (name.empty()) return StringToWString(kernel);
    return StringToWString(kernel.empty() ? name : name + " (" + kernel + ")");
}

int CreateDir(const std::wstring& path) {
    if (IsFileExist(path)) return 0;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(WStringToString(path)), ec);
    if (ec || !IsFileExist(path)) return ReportError(kErrDirCreate, path, L"CreateDir");
    return 0;
}

int CreateFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "w"));
    if (!file) return ReportError(kErrFileCreate, StringToWString(path), L"CreateFile");
    return 0;
}

namespace {

// An overwrite replaces the file whole (written beside it, then renamed), so a failure keeps
// the old text; appending adds to the file in place.
int WriteBytes(const std::wstring& path, const std::string& bytes, bool overwrite) {
    if (overwrite) {
        ReplacementFile file(WStringToString(path));
        if (!file.IsOpen()) return kErrFileOpenForWrite;
        return file.Write(bytes) && file.Commit() ? 0 : kErrFileWrite;
    }
    File file = Open(path, "a+");
    if (!file) return kErrFileOpenForWrite;
    if (!WriteAll(file.get(), bytes)) return kErrFileWrite;
    return std::fclose(file.release()) == 0 ? 0 : kErrFileWrite;
}

}  // namespace

int WriteStringToFile(const std::wstring& path, const std::wstring& text, bool overwrite) {
    std::lock_guard<std::mutex> lock(WriterMutex());
    std::string bytes;
    if (!EncodeText(text, bytes)) return kErrFileWrite;
    if (!text.empty()) bytes.push_back('\n');
    return WriteBytes(path, bytes, overwrite);
}

int WriteFile(const std::wstring& path, const std::vector<std::wstring>& lines, bool overwrite) {
    if (lines.empty()) return 0;
    std::wstring joined;
    for (const std::wstring& line : lines) joined.append(line).push_back(L'\n');
    std::string bytes;
    if (!EncodeText(joined, bytes)) return ReportError(kErrFileWrite, joined, L"WriteFile");
    const int result = WriteBytes(path, bytes, overwrite);
    if (result == kErrFileOpenForWrite) return ReportError(kErrFileOpenForWrite, path, L"WriteFile");
    if (result != 0) return ReportError(kErrFileWrite, joined, L"WriteFile");
    return 0;
}

int ReadFileToString(const std::wstring& path, std::vector<std::wstring>& lines) {
    lines.clear();
    File file = Open(path, "r");
    if (!file) return ReportError(kErrFileOpenForRead, path, L"ReadFileToString");
    std::int64_t size = 0;
    if (GetFileSize(path, size) != 0) return 0;
    std::string data;
    ReadWhole(file.get(), data);
    size_t begin = 0;
    while (begin < data.size()) {
        size_t end = data.find('\n', begin);
        const bool last = end == std::string::npos;
        if (last) end = data.size();
        std::string line = data.substr(begin, end - begin);
        line.erase(std::min(line.find('\r'), line.size()));
        lines.push_back(StringToWString(line));
        begin = last ? data.size() : end + 1;
    }
    return 0;
}

int ReadFileToString(const std::wstring& path, std::vector<std::string>& lines) {
    File file = Open(path, "r");
    if (!file) return ReportError(kErrFileOpenForRead, path, L"ReadFileToString");
    std::string data;
    ReadWhole(file.get(), data);
    size_t begin = 0;
    while (begin < data.size()) {
        const size_t end = data.find('\n', begin);
        if (end == std::string::npos) {
            lines.push_back(data.substr(begin));
            break;
        }
        lines.push_back(data.substr(begin, end - begin));
        begin = end + 1;
    }
    return 0;
}

int LoadBinaryResource(const std::string& path, std::string& data) {
    if (!ReadWholeFile(path, data))
        return ReportError(kErrResourceOpen, StringToWString(path), L"LoadBinaryResource");
    return 0;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    ReadWhole(file.get(), data);
    return true;
}

std::string GetMimeType(const std::wstring& path) {
    static const std::pair<const wchar_t*, const char*> kTypes[] = {
        {L".html", "text/html"},
        {L".css", "text/css"},
        {L".bmp", "image/bmp"},
        {L".png", "image/png"},
        {L".jpg", "image/jpeg"},
        {L".json", "text/json"},
        {L".js", "application/x-javascript"},
        {L".gif", "image/gif"},
        {L".pdf", "application/pdf"},
        {L".less", "text/css"},
    };
    for (const auto& [extension, type] : kTypes)
        if (path.find(extension) != std::wstring::npos) return type;
    WriteLog(std::wstring(L"error:GetMimeType: "), path);
    return {};
}

int WaitConditionSeconds(int seconds, WaitCondition& wait) {
    std::unique_lock<std::mutex> lock(wait.mutex);
    const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
    return wait.condition.wait_until(lock, deadline) == std::cv_status::timeout ? kWaitTimedOut : 0;
}
