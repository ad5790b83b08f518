// The local library of downloaded store models: the user's model folder, its list file
// "model.info" and the lists the local-library page shows.

#include <cjson/cJSON.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/account_values.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "store/store_ctrl.h"

namespace fs = std::filesystem;

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

std::string PrintJson(cJSON* node) {
    char* text = cJSON_PrintUnformatted(node);
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    return out;
}

std::wstring DefaultPicturePath() {
    return GetResourcePath() + L"/model_default.png";
}

}  // namespace

void StoreCtrl::DeleteModelFiles(const std::wstring& folder, const std::string& prefix, bool anyRest) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(WStringToString(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // "<moid>_*.*": some "." after the prefix; "<moid>_<subid>.*": the "." right after it.
        const bool matches = anyRest ? name.find('.', prefix.size()) != std::string::npos
                                     : name.size() > prefix.size() && name[prefix.size()] == '.';
        if (matches) doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) fs::remove(path, ec);
}

void StoreCtrl::DeleteMemberFolders(const std::wstring& folder, const std::string& base, bool wholeModel) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(WStringToString(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // A link is never followed: only the folders the unpacking made are removed.
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        const std::string name = it->path().filename().string();
        std::string moid, subid;
        if (wholeModel) {
            SplitModelFileName(name, moid, subid);
            if (name.compare(0, base.size(), base) != 0 || !IsValidStoreId(subid) ||
                name.find('.') != std::string::npos)
                continue;
        } else if (name != base) {
            continue;
        }
        doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) fs::remove_all(path, ec);
}

void StoreCtrl::DeleteTempFiles() {
    const fs::path folder(WStringToString(GetTempFolderPath()));
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() >= 3 && name.compare(name.size() - 3, 3, "tmp") == 0)
            doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) fs::remove(path, ec);
}

std::wstring StoreCtrl::GetModelInfoPath() {
    return GetUserModelFolderPath() + L"/model.info";
}

void StoreCtrl::LocalModelInfo() {
    const std::wstring path = GetModelInfoPath();
    std::vector<std::string> lines;
    // No list file yet is the normal state of a user without downloads.
    if (!IsFileExist(path) || ReadFileToString(path, lines) != 0 || lines.empty()) return;
    cJSON* list = cJSON_Parse(lines.front().c_str());
    if (list == nullptr) return;
    static const char* const kMembers[] = {"moid", "subid", "moname", "subname", "mopicurl", "subsize"};
    LockSpinFlag(&localModelsLock);
    cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        std::string values[6];
        bool complete = cJSON_IsObject(item);
        for (int i = 0; complete && i < 6; ++i) {
            const cJSON* member = cJSON_GetObjectItemCaseSensitive(item, kMembers[i]);
            complete = cJSON_IsString(member);
            if (complete) values[i] = member->valuestring;
        }
        if (!complete) continue;
        // A reload (each login) must not list a sub-model twice: the file would grow with
        // every write.
        auto known = std::find_if(localModels.begin(), localModels.end(), [&](const LocalModelEntry& e) {
            return e.moid == values[0] && e.subid == values[1];
        });
        if (known != localModels.end()) {
            known->downloaded = 1;
            continue;
        }
        LocalModelEntry entry;
        entry.downloaded = 1;
        entry.moid = values[0];
        entry.subid = values[1];
        entry.moname = StringToWString(values[2]);
        entry.subname = StringToWString(values[3]);
        entry.mopicurl = values[4];
        entry.subsize = values[5];
        localModels.push_back(std::move(entry));
    }
    const size_t size = localModels.size();
    UnlockSpinFlag(&localModelsLock);
    cJSON_Delete(list);
    WriteLogA("LocalModelInfo END,Size: ", std::to_string(size));
}

std::vector<LocalModelEntry> StoreCtrl::LocalModelsCopy() {
    LockSpinFlag(&localModelsLock);
    std::vector<LocalModelEntry> copy = localModels;
    UnlockSpinFlag(&localModelsLock);
    return copy;
}

void StoreCtrl::UpdateModelInfo(const std::string& moid, const std::string& subid, uint8_t value,
                                bool whole) {
    LockSpinFlag(&localModelsLock);
    bool matched = false;
    for (LocalModelEntry& entry : localModels) {
        if (entry.moid != moid || (!whole && entry.subid != subid)) continue;
        entry.downloaded = value;
        matched = true;
        if (!whole) break;
    }
    if (!matched) {
        UnlockSpinFlag(&localModelsLock);
        return;
    }
    JsonPtr list(cJSON_CreateArray(), cJSON_Delete);
    for (const LocalModelEntry& entry : localModels) {
        if (entry.downloaded != 1) continue;
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "moid", entry.moid.c_str());
        cJSON_AddStringToObject(item, "subid", entry.subid.c_str());
        cJSON_AddStringToObject(item, "moname", WStringToString(entry.moname).c_str());
        cJSON_AddStringToObject(item, "subname", WStringToString(entry.subname).c_str());
        cJSON_AddStringToObject(item, "mopicurl", entry.mopicurl.c_str());
        cJSON_AddStringToObject(item, "subsize", entry.subsize.c_str());
        cJSON_AddItemToArray(list.get(), item);
    }
    const std::string text = PrintJson(list.get());
    UnlockSpinFlag(&localModelsLock);

    const std::wstring path = GetModelInfoPath();
    LockSpinFlag(&modelInfoFileLock);
    std::wstring folder;
    if (GetParentFolder(path, folder) == 0) CreateDir(folder);
    WriteStringToFile(path, StringToWString(text), true);
    UnlockSpinFlag(&modelInfoFileLock);
}

void StoreCtrl::MarkSubModelRemoved(const std::string& moid, const std::string& subid, bool whole) {
    UpdateModelInfo(moid, subid, 0, whole);
}

void StoreCtrl::MarkSubModelDownloaded(const std::string& moid, const std::string& subid) {
    UpdateModelInfo(moid, subid, 1, false);
}

bool StoreCtrl::IsModelFile(const std::wstring& path) {
    if (path.size() < 3) return false;
    std::wstring end = path.substr(path.size() - 3);
    WStringToUpper(end);
    return end == L"ZQ3" || end == L"STL";
}

void StoreCtrl::ListLocalModelFiles(std::vector<std::wstring>& files) {
    files.clear();
    std::vector<std::wstring> all;
    std::wstring text;
    GetFilesInFolder(GetUserModelFolderPath(), all, text);
    for (std::wstring& path : all)
        if (IsModelFile(path)) files.push_back(std::move(path));
    // The folder listing's order is no order at all; pages must stay put between calls.
    std::sort(files.begin(), files.end());
}

void StoreCtrl::SplitModelFileName(const std::string& path, std::string& moid, std::string& subid) {
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    const size_t underscore = base.find('_');
    moid = base.substr(0, underscore);
    subid = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

bool StoreCtrl::FindLocalModelEntry(const std::string& moid, const std::string& subid,
                                    LocalModelEntry& entry) {
    LockSpinFlag(&localModelsLock);
    auto it = std::find_if(localModels.begin(), localModels.end(),
                           [&](const LocalModelEntry& e) { return e.moid == moid && e.subid == subid; });
    const bool found = it != localModels.end();
    if (found) entry = *it;
    UnlockSpinFlag(&localModelsLock);
    return found;
}

std::string StoreCtrl::LocalModelInfo_GetModelList_Json(int32_t pageIndex, int32_t pageSize) {
    WriteLog(L"LocalModelInfo_GetModelList_Json Begin... index: ", IntToWString(pageIndex), L" count: ",
             IntToWString(pageSize));
    std::vector<std::wstring> files;
    ListLocalModelFiles(files);

    struct LocalModel {
        std::string moid;
        std::string subid;
        int64_t count = 0;
    };
    std::vector<LocalModel> models;
    for (const std::wstring& file : files) {
        LocalModel model;
        SplitModelFileName(WStringToString(file), model.moid, model.subid);
        auto known = std::find_if(models.begin(), models.end(),
                                  [&](const LocalModel& m) { return m.moid == model.moid; });
        if (known != models.end()) {
            ++known->count;
            continue;
        }
        model.count = 1;
        models.push_back(std::move(model));
    }

    // 64-bit, so that a hostile page index or size cannot overflow the positions.
    const int64_t total = static_cast<int64_t>(models.size());
    const int64_t pageTotal = pageSize > 0 ? (total + pageSize - 1) / pageSize : 0;
    JsonPtr page(cJSON_CreateArray(), cJSON_Delete);
    if (pageTotal >= pageIndex && pageSize > 0) {
        const int64_t first = static_cast<int64_t>(pageSize) * (static_cast<int64_t>(pageIndex) - 1);
        const int64_t last = first + pageSize;
        for (int64_t i = std::max<int64_t>(first, 0); i < last && i < total; ++i) {
            const LocalModel& model = models[static_cast<size_t>(i)];
            std::string id = model.moid;
            std::string name = model.moid;
            std::wstring picture = DefaultPicturePath();
            LocalModelEntry entry;
            if (FindLocalModelEntry(model.moid, model.subid, entry)) {
                id = entry.moid;
                name = WStringToString(entry.moname);
                std::wstring cachedPath;
                if (GetPicCachePath(entry.mopicurl, cachedPath)) picture = cachedPath;
            }
            cJSON* item = cJSON_CreateObject();
            cJSON_AddStringToObject(item, "mCount", std::to_string(model.count).c_str());
            cJSON_AddStringToObject(item, "mId", id.c_str());
            cJSON_AddStringToObject(item, "mName", name.c_str());
            cJSON_AddStringToObject(item, "mImage", UrlEncodeW(picture).c_str());
            cJSON_AddItemToArray(page.get(), item);
        }
    }
    JsonPtr root(cJSON_CreateObject(), cJSON_Delete);
    cJSON_AddStringToObject(root.get(), "pageTotal", std::to_string(pageTotal).c_str());
    cJSON_AddItemToObject(root.get(), "models", page.release());
    const std::string text = PrintJson(root.get());
    WriteLog(L"LocalModelInfo_GetModelList_Json End: ", StringToWString(text));
    return text;
}

std::string StoreCtrl::LocalModelInfo_GetSubModelList_Json(const std::string& moid) {
    JsonPtr list(cJSON_CreateArray(), cJSON_Delete);
    std::vector<std::wstring> files;
    // The id is only compared with the files' ids: a file without "_" is a model of its own
    // under its base name, whatever that holds.
    ListLocalModelFiles(files);
    for (const std::wstring& file : files) {
        const std::string path = WStringToString(file);
        std::string fileModel;
        std::string fileSub;
        SplitModelFileName(path, fileModel, fileSub);
        if (fileModel != moid) continue;
        cJSON* item = cJSON_CreateObject();
        LocalModelEntry entry;
        if (FindLocalModelEntry(fileModel, fileSub, entry)) {
            cJSON_AddStringToObject(item, "subId", entry.subid.c_str());
            cJSON_AddStringToObject(item, "mName", WStringToString(entry.subname).c_str());
            cJSON_AddStringToObject(item, "mSize", entry.subsize.c_str());
        } else {
            int64_t size = 0;
            if (GetFileSize(file, size) != 0) size = 0;
            cJSON_AddStringToObject(item, "subId", fileSub.c_str());
            cJSON_AddStringToObject(item, "mName", fileSub.c_str());
            cJSON_AddStringToObject(item, "mSize", std::to_string(size).c_str());
        }
        cJSON_AddStringToObject(item, "mPath", path.c_str());
        cJSON_AddItemToArray(list.get(), item);
    }
    JsonPtr root(cJSON_CreateObject(), cJSON_Delete);
    cJSON_AddItemToObject(root.get(), "stls", list.release());
    return PrintJson(root.get());
}

bool StoreCtrl::Model_Delete(const std::string& moid, const std::vector<std::string>& subIds, bool whole) {
    if (moid.empty()) return false;
    // Ids name files: anything but digits could reach other models' files.
    if (!IsValidStoreId(moid)) {
        WriteLog(L"Model_Delete refused, bad model id: ", StringToWString(moid));
        return false;
    }
    WriteLog(L"Model_Delete BEGIN");
    const std::wstring folder = GetUserModelFolderPath();
    const std::string prefix = moid + "_";
    if (whole) {
        DeleteModelFiles(folder, prefix, true);
        DeleteMemberFolders(folder, prefix, true);
        MarkSubModelRemoved(moid, "0", true);
    } else {
        for (const std::string& subid : subIds) {
            if (!IsValidStoreId(subid)) {
                WriteLog(L"Model_Delete refused, bad sub-model id: ", StringToWString(subid));
                continue;
            }
            DeleteModelFiles(folder, prefix + subid, false);
            DeleteMemberFolders(folder, prefix + subid, false);
            MarkSubModelRemoved(moid, subid, false);
        }
    }
    WriteLog(L"Model_Delete END");
    return true;
}

bool StoreCtrl::Model_Delete_Server(const std::string& moid) {
    if (moid.empty()) return false;
    if (!IsValidStoreId(moid)) {
        WriteLog(L"Model_Delete_Server refused, bad model id: ", StringToWString(moid));
        return false;
    }
    std::string userID;
    AccountValuesInUse().LoadUserIDFromConfig(userID);
    std::string reply;
    if (!StoreRequest("delete", {{"userID", userID}, {"moid", moid}}, 0, L"Model_Delete_Server", L"userID",
                      userID, reply))
        return false;
    return Model_Delete(moid, {}, true);
}
