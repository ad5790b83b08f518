// Unpacking a downloaded sub-model archive into the user's model folder. The folder holds
// the list file, every other download and the transfers under way, so an archive is
// unpacked aside, checked whole, and only then moved in.

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/zip_archive.h"
#include "platform/replace_file.h"
#include "store/store_ctrl.h"

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int Fail(int code, const std::wstring& archive) {
    return ReportError(code, archive, L"UnpackModelArchive");
}

bool Inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *r != *p) return false;
    return true;
}

// Every file below `folder` as (relative path); false when anything else than files and
// folders is there.
bool ListFiles(const fs::path& folder, std::vector<std::string>& files) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) return false;
        files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    return !ec;
}

// Moves the checked files into the model folder; on a failure the files moved so far are
// taken out again, so no half set of a sub-model stays.
bool MoveIn(const fs::path& unpacked, const fs::path& folder,
            const std::vector<std::pair<std::string, std::string>>& moves) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    std::vector<fs::path> moved;
    for (const auto& [from, to] : moves) {
        const fs::path target = root / to;
        fs::create_directories(target.parent_path(), ec);
        const fs::path parent = fs::canonical(target.parent_path(), ec);
        bool ok = !ec && Inside(root, parent);
        // Never over a folder, and never through a link left in the folder.
        struct stat st {};
        if (ok && ::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ok = false;
        ok = ok && std::rename((unpacked / from).c_str(), target.c_str()) == 0;
        if (!ok) {
            for (const fs::path& path : moved) fs::remove(path, ec);
            return false;
        }
        moved.push_back(target);
    }
    return true;
}

}  // namespace

bool StoreCtrl::IsOwnArchiveMember(const std::string& moid, const std::string& subid,
                                   const std::string& relative) {
    const fs::path path(relative);
    if (path.empty() || path.is_absolute()) return false;
    const std::string top = path.begin()->string();
    // The list file, the transfers under way ("tmp_..."), and the temporaries of the folder.
    if (strcasecmp(top.c_str(), "model.info") == 0) return false;
    if (strncasecmp(top.c_str(), "tmp_", 4) == 0) return false;
    for (const fs::path& part : path) {
        const std::string name = part.string();
        if (name == ".." || IsTemporaryName(name)) return false;
    }
    // A file named for another sub-model ("<digits>_<digits>.*") is that sub-model's.
    std::string fileModel, fileSub;
    SplitModelFileName(path.filename().string(), fileModel, fileSub);
    if (AllDigits(fileModel) && AllDigits(fileSub) && (fileModel != moid || fileSub != subid)) return false;
    return true;
}

int StoreCtrl::UnpackModelArchive(const std::wstring& archive, const std::wstring& folder,
                                  const std::string& moid, const std::string& subid) {
    const std::string archivePath = WStringToString(archive);
    const std::string folderPath = WStringToString(folder);
    const std::string base = moid + "_" + subid;
    std::string firstName;
    const int read = ReadArchiveFirstEntryName(archivePath, firstName);
    if (read != 0) return Fail(read, archive);
    const std::string unpacked = MakeTemporaryFolderBeside(folderPath);
    if (unpacked.empty()) return Fail(kErrUnzipAllOpen, archive);
    std::error_code ec;
    const auto fail = [&](const char* why) {
        WriteLogA("UnpackModelArchive refused " + archivePath + ": ", why);
        fs::remove_all(unpacked, ec);
        return Fail(kErrUnzipAllRename, archive);
    };

    ExtractRules rules;
    rules.allowLinks = false;
    rules.stopAtRefusal = true;
    const ExtractResult result = ExtractArchiveChecked(archivePath, unpacked, rules);
    if (!result.complete || result.refused != 0) return fail("not unpacked whole");

    std::vector<std::string> files;
    if (!ListFiles(unpacked, files)) return fail("holds something other than files");
    const std::string first = fs::path(firstName).lexically_normal().generic_string();
    const size_t dot = first.find_last_of('.');
    const std::string extension = dot == std::string::npos ? first : first.substr(dot + 1);
    const std::string firstTarget = base + "." + extension;
    if (!IsSafeEntryName(firstTarget) || firstTarget.find('/') != std::string::npos)
        return fail("the first entry's extension is no file name");
    std::vector<std::pair<std::string, std::string>> moves;
    std::set<std::string> targets;
    bool haveFirst = false;
    for (const std::string& file : files) {
        const bool isFirst = file == first;
        // The sub-model's own files ("<moid>_<subid>.*") stay beside it; every other member goes
        // into the sub-model's own folder, so that no archive can replace or leave behind
        // another model's files.
        const bool ownName = file.size() > base.size() + 1 &&
                             file.compare(0, base.size() + 1, base + ".") == 0 &&
                             file.find('/') == std::string::npos;
        const std::string target = isFirst ? firstTarget : ownName ? file : base + "/" + file;
        haveFirst = haveFirst || isFirst;
        if (!IsOwnArchiveMember(moid, subid, isFirst ? target : file))
            return fail("an entry is not the sub-model's own");
        if (!targets.insert(target).second) return fail("two entries on one name");
        moves.emplace_back(file, target);
    }
    if (!haveFirst) return fail("the first entry is no file");

    // The sub-model downloaded again replaces its earlier file and members.
    DeleteModelFiles(folder, base, false);
    DeleteMemberFolders(folder, base, false);
    const bool moved = MoveIn(unpacked, folderPath, moves);
    fs::remove_all(unpacked, ec);
    if (!moved) {
        WriteLogA("UnpackModelArchive could not move the files into ", folderPath);
        return Fail(kErrUnzipAllRename, archive);
    }
    return 0;
}
