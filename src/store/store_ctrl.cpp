#include "store/store_ctrl.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/text_conversions.h"

void StoreCtrl::DeleteTempFiles() {
    namespace fs = std::filesystem;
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
