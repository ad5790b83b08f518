#include "common/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kUnixHost = 3;  // "version made by" high byte
constexpr unsigned kPlainPermissions = 0777;

std::string Narrow(const std::wstring& w) {
    return WStringToString(w);
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithZip(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    StringToLower(tail);
    return tail == ".zip";
}

// `path` lies inside `root` (both absolute, lexically normal).
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

// The real folder of `folder` (its links resolved) when it lies inside `root`.
bool RealFolderInside(const fs::path& root, const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    return !ec && IsInside(root, real);
}

void ApplyTime(const std::string& path, const tm_unz& date) {
    std::tm t{};
    t.tm_year = static_cast<int>(date.tm_year) - 1900;
    t.tm_mon = static_cast<int>(date.tm_mon);
    t.tm_mday = static_cast<int>(date.tm_mday);
    t.tm_hour = static_cast<int>(date.tm_hour);
    t.tm_min = static_cast<int>(date.tm_min);
    t.tm_sec = static_cast<int>(date.tm_sec);
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Reads the current entry's data whole (links are short).
bool ReadCurrent(unzFile zip, std::string& data) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    char buffer[8192];
    int n;
    data.clear();
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > 4096) break;
    }
    const bool ok = unzCloseCurrentFile(zip) == UNZ_OK && n == 0;
    return ok;
}

// Writes the current entry to `target` as a new file (an old file or link there is
// removed first, so nothing is written through a link).
bool WriteCurrent(unzFile zip, const std::string& target, unsigned mode) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    ::unlink(target.c_str());
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        unzCloseCurrentFile(zip);
        return false;
    }
    char buffer[16384];
    int n;
    bool ok = true;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += static_cast<int>(w);
        }
        if (!ok) break;
    }
    if (n < 0) ok = false;
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // CRC mismatch included
    ::fchmod(fd, mode & kPlainPermissions);
    if (::close(fd) != 0) ok = false;
    return ok;
}

void Refuse(const std::string& archive, const std::string& name, const char* why) {
    WriteLogA("unzip left out entry \"" + name + "\" of " + archive + ": ", why);
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

int ExtractArchive(const std::string& archive, const std::string& destination, int depth) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    const fs::path root = fs::canonical(destination, ec);
    if (ec) return 0;
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) return 0;
    int refused = 0;
    std::vector<std::string> innerArchives;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if (!IsSafeEntryName(name)) {
            Refuse(archive, name, "absolute or leaving the destination");
            ++refused;
            continue;
        }
        if ((info.flag & 1) != 0) {
            Refuse(archive, name, "enciphered");
            ++refused;
            continue;
        }
        const bool unixHost = (info.version >> 8) == kUnixHost;
        const unsigned unixMode = unixHost ? static_cast<unsigned>(info.external_fa >> 16) : 0;
        const bool isDir = name.back() == '/' || name.back() == '\\' || S_ISDIR(unixMode);
        const bool isLink = unixHost && S_ISLNK(unixMode);
        const fs::path target = (root / name).lexically_normal();
        const fs::path parent = isDir ? target : target.parent_path();
        fs::create_directories(parent, ec);
        if (!RealFolderInside(root, parent)) {
            Refuse(archive, name, "its folder lies outside the destination");
            ++refused;
            continue;
        }
        if (isDir) continue;
        if (isLink) {
            // Relative, no "..", and resolving (through links already there) inside.
            std::string linkTarget;
            bool ok = ReadCurrent(zip, linkTarget) && IsSafeEntryName(linkTarget);
            if (ok) {
                const fs::path resolved = fs::weakly_canonical(parent / linkTarget, ec);
                ok = !ec && IsInside(root, resolved);
            }
            if (!ok) {
                Refuse(archive, name, "a link leaving the destination");
                ++refused;
                continue;
            }
            ::unlink(target.c_str());
            if (::symlink(linkTarget.c_str(), target.c_str()) != 0) ++refused;
            continue;
        }
        const unsigned mode = unixHost && (unixMode & kPlainPermissions) != 0 ? unixMode : 0644;
        if (!WriteCurrent(zip, target.string(), mode)) {
            Refuse(archive, name, "cannot be written");
            ++refused;
            continue;
        }
        ApplyTime(target.string(), info.tmu_date);
        if (EndsWithZip(name)) innerArchives.push_back(target.string());
    }
    unzClose(zip);
    for (const std::string& inner : innerArchives) {
        if (depth + 1 > kMaxInnerZipDepth) {
            WriteLogA("unzip left an inner archive packed (nested too deep): ", inner);
            continue;
        }
        // An inner archive that opens is unpacked beside itself and then removed.
        unzFile probe = unzOpen64(inner.c_str());
        if (probe == nullptr) continue;
        unzClose(probe);
        refused += ExtractArchive(inner, fs::path(inner).parent_path().string(), depth + 1);
        ::unlink(inner.c_str());
    }
    return refused;
}

int ZipFile(const std::vector<std::wstring>& files, const std::wstring& archive) {
    const std::string archivePath = Narrow(archive);
    ::unlink(archivePath.c_str());
    zipFile zip = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return ReportError(kErrZipCreate, archive, L"ZipFile");
    for (const std::wstring& file : files) {
        const std::string path = Narrow(file);
        std::ifstream in(path, std::ios::binary);
        struct stat st {};
        if (!in || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        zip_fileinfo zi{};
        std::tm local{};
        localtime_r(&st.st_mtime, &local);
        zi.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        zi.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        zi.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        zi.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        zi.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        zi.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
        zi.external_fa = static_cast<uLong>(S_IFREG | (st.st_mode & kPlainPermissions)) << 16;
        const std::string name = LastComponent(path);
        if (zipOpenNewFileInZip4_64(zip, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, (kUnixHost << 8) | 20, 0,
                                    st.st_size >= 0xFFFFFFFFLL ? 1 : 0) != ZIP_OK) {
            zipClose(zip, nullptr);
            return ReportError(kErrZipCreate, archive, L"ZipFile");
        }
        char buffer[16384];
        bool ok = true;
        while (in) {
            in.read(buffer, sizeof buffer);
            const std::streamsize n = in.gcount();
            if (n > 0 && zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) != ZIP_OK) {
                ok = false;
                break;
            }
        }
        if (zipCloseFileInZip(zip) != ZIP_OK || !ok) {
            zipClose(zip, nullptr);
            return ReportError(kErrZipCreate, archive, L"ZipFile");
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK) return ReportError(kErrZipCreate, archive, L"ZipFile");
    return 0;
}

namespace {

enum class FirstEntryResult { kOk, kOpenFailed, kLocateFailed, kInfoFailed };

FirstEntryResult ReadFirstEntryName(const std::string& archive, std::string& name, int& minizipCode) {
    unzFile zip = unzOpen64(archive.c_str());
    if (zip == nullptr) return FirstEntryResult::kOpenFailed;
    unz_global_info64 global{};
    unzGetGlobalInfo64(zip, &global);
    minizipCode = unzGoToFirstFile(zip);
    if (minizipCode != UNZ_OK) {
        unzClose(zip);
        return FirstEntryResult::kLocateFailed;
    }
    unz_file_info64 info{};
    char buffer[256] = {};
    minizipCode = unzGetCurrentFileInfo64(zip, &info, buffer, sizeof buffer - 1, nullptr, 0, nullptr, 0);
    unzClose(zip);
    if (minizipCode != UNZ_OK) return FirstEntryResult::kInfoFailed;
    name = buffer;
    return FirstEntryResult::kOk;
}

// Extracts and renames the first entry's file; false when it is missing or the target is
// taken (or either name would leave the destination).
bool ExtractAndRename(const std::string& archive, const std::string& destination,
                      const std::string& firstName, const std::string& newBase, std::string& extension) {
    const size_t dot = firstName.find_last_of('.');
    extension = dot == std::string::npos ? firstName : firstName.substr(dot + 1);
    const std::string targetName = newBase + "." + extension;
    ExtractArchive(archive, destination);
    if (!IsSafeEntryName(firstName) || !IsSafeEntryName(targetName)) return false;
    const std::string source = destination + "/" + firstName;
    const std::string target = destination + "/" + targetName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(source, ec))) return false;
    if (fs::exists(fs::symlink_status(target, ec))) return false;
    return std::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

int UnzipFile_AllFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase) {
    std::string firstName;
    int code = 0;
    switch (ReadFirstEntryName(Narrow(archive), firstName, code)) {
        case FirstEntryResult::kOpenFailed:
            std::printf("unzOpen failed...");
            return ReportError(kErrUnzipAllOpen, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kLocateFailed:
            std::printf("GetFileInZip unzLocateFile failed... error:%d\n", code);
            return ReportError(kErrUnzipAllFirstEntry, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kInfoFailed:
            std::printf("unzGetCurrentFileInfo failed... error:%d\n", code);
            return ReportError(kErrUnzipAllFirstEntry, L"", L"UnzipFile_AllFile");
        case FirstEntryResult::kOk:
            break;
    }
    std::string extension;
    if (!ExtractAndRename(Narrow(archive), Narrow(destination), firstName, Narrow(newBase), extension))
        return ReportError(kErrUnzipAllRename, L"", L"UnzipFile_AllFile");
    return 0;
}

int UnzipFile_OneFile(const std::wstring& archive, const std::wstring& destination,
                      const std::wstring& newBase, std::wstring& extension) {
    const std::wstring detail = L"src:" + archive + L"; des:" + destination;
    std::string firstName;
    int code = 0;
    switch (ReadFirstEntryName(Narrow(archive), firstName, code)) {
        case FirstEntryResult::kOpenFailed:
            return ReportError(kErrUnzipOneOpen, detail, L"UnzipFile_OneFile");
        case FirstEntryResult::kLocateFailed:
        case FirstEntryResult::kInfoFailed:
            return ReportError(kErrUnzipOneFirstEntry, detail, L"UnzipFile_OneFile");
        case FirstEntryResult::kOk:
            break;
    }
    std::string ext;
    const bool ok = ExtractAndRename(Narrow(archive), Narrow(destination), firstName, Narrow(newBase), ext);
    extension = StringToWString(ext);
    if (!ok) return ReportError(kErrUnzipOneRename, detail, L"UnzipFile_OneFile");
    return 0;
}
