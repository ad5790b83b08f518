#include "common/config_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"

namespace {

std::mutex& TreeMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

std::mutex& FileMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// The process-wide tree; an empty object from program load on.
cJSON*& ConfigTree() {
    static cJSON* tree = cJSON_CreateObject();
    return tree;
}

std::string ConfigFile() {
    return WStringToString(GetConfigFilePath(true));
}

std::wstring W(const std::string& s) {
    return StringToWString(s);
}

// Keeps a file that could not be used for a later look instead of deleting it.
void MoveAside(const std::string& path) {
    const std::string aside = path + ".broken";
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        WriteLogA("printerconfig could not be moved aside: ", path);
    } else {
        WriteLogA("printerconfig moved aside to ", aside);
    }
}

// Lines of the file joined without separators; each line ends at its first CR.
bool ReadJoinedLines(const std::string& path, std::string& joined, bool& anyLine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    joined.clear();
    anyLine = false;
    std::string line;
    while (std::getline(in, line)) {
        anyLine = true;
        const size_t cr = line.find('\r');
        if (cr != std::string::npos) line.resize(cr);
        joined += line;
    }
    return true;
}

// The configuration may hold account data: readable by the user only.
int ReplaceConfigFile(const std::string& path, const std::string& text) {
    ReplacementFile file(path, 0600);
    if (!file.IsOpen()) return kErrFileOpenForWrite;
    return file.Write(text) && file.Commit() ? 0 : kErrFileWrite;
}

}  // namespace

int ReadConfigFile() {
    std::unique_lock<std::mutex> fileLock(FileMutex());
    const std::string path = ConfigFile();
    if (!IsFileExist(W(path))) {
        fileLock.unlock();
        // A fresh install has none until the first setting is stored.
        return ReportState(kConfigFileMissing, W(path), L"ReadConfigFile");
    }
    if (!IsFileReadWritable(W(path))) {
        MoveAside(path);
        fileLock.unlock();
        return ReportError(kConfigFileNotReadWritable, W(path), L"ReadConfigFile");
    }
    std::string joined;
    bool anyLine = false;
    if (!ReadJoinedLines(path, joined, anyLine) || !anyLine) {
        fileLock.unlock();
        return ReportError(kConfigNoLines, W(path), L"ReadConfigFile");
    }
    cJSON* parsed = cJSON_Parse(joined.c_str());
    if (parsed != nullptr && !cJSON_IsObject(parsed)) {
        // Sections can only live in an object; anything else would swallow every later key.
        cJSON_Delete(parsed);
        parsed = nullptr;
    }
    if (parsed == nullptr) {
        MoveAside(path);
        {
            std::lock_guard<std::mutex> treeLock(TreeMutex());
            cJSON_Delete(ConfigTree());
            ConfigTree() = cJSON_CreateObject();
        }
        fileLock.unlock();
        return ReportError(kConfigNotJson, W(path), L"ReadConfigFile");
    }
    {
        std::lock_guard<std::mutex> treeLock(TreeMutex());
        cJSON_Delete(ConfigTree());
        ConfigTree() = parsed;
    }
    return 0;
}

int WriteConfigFile() {
    std::unique_lock<std::mutex> fileLock(FileMutex());
    std::string text;
    {
        std::lock_guard<std::mutex> treeLock(TreeMutex());
        cJSON* tree = ConfigTree();
        char* printed = tree != nullptr ? cJSON_PrintUnformatted(tree) : nullptr;
        if (printed != nullptr) {
            text = printed;
            cJSON_free(printed);
        }
        if (printed == nullptr) {
            fileLock.unlock();
            return ReportError(kConfigNoTreeToWrite, L"WriteConfigFile");
        }
    }
    text.push_back('\n');
    CreateDir(GetConfigFilePath(false));
    const int result = ReplaceConfigFile(ConfigFile(), text);
    fileLock.unlock();
    if (result != 0 && result != kQuietResult) ReportError(result, L"WriteConfigFile");
    return result;
}

int ReadConfigValue(const std::string& section, const std::string& key, std::string& value) {
    std::unique_lock<std::mutex> lock(TreeMutex());
    cJSON* tree = ConfigTree();
    if (tree == nullptr) {
        lock.unlock();
        return ReportError(kConfigNoTree, L"ReadConfigValue");
    }
    value.clear();
    const cJSON* sec = cJSON_GetObjectItem(tree, section.c_str());
    if (sec == nullptr) {
        lock.unlock();
        return ReportError(kConfigSectionMissing, L"root:" + W(section), L"ReadConfigValue");
    }
    const cJSON* item = cJSON_GetObjectItem(sec, key.c_str());
    if (item == nullptr) {
        lock.unlock();
        return ReportError(kConfigKeyMissing, L"root:" + W(section) + L" key:" + W(key), L"ReadConfigValue");
    }
    if (cJSON_IsString(item)) {
        value = item->valuestring;
    } else if (char* printed = cJSON_PrintUnformatted(item)) {
        value = printed;
        cJSON_free(printed);
    }
    return 0;
}

bool FindConfigText(const std::string& section, const std::string& key, std::string& value) {
    value.clear();
    std::lock_guard<std::mutex> lock(TreeMutex());
    cJSON* tree = ConfigTree();
    const cJSON* sec = tree != nullptr ? cJSON_GetObjectItem(tree, section.c_str()) : nullptr;
    const cJSON* item = sec != nullptr ? cJSON_GetObjectItem(sec, key.c_str()) : nullptr;
    if (!cJSON_IsString(item)) return false;
    value = item->valuestring;
    return true;
}

namespace {

// Puts `member` (owned by the tree from here on) at the end of the section, replacing the
// key's old member. Returns false when there is no tree (the member is freed then).
bool StoreMember(const std::string& section, const std::string& key, cJSON* member) {
    std::lock_guard<std::mutex> lock(TreeMutex());
    cJSON* tree = ConfigTree();
    if (tree == nullptr || member == nullptr) {
        cJSON_Delete(member);
        return false;
    }
    cJSON* sec = cJSON_GetObjectItem(tree, section.c_str());
    if (sec != nullptr && !cJSON_IsObject(sec)) {
        // A member of that name that is no object cannot hold keys: it gives way to a section.
        cJSON_Delete(cJSON_DetachItemViaPointer(tree, sec));
        sec = nullptr;
    }
    if (sec != nullptr) {
        cJSON_DeleteItemFromObject(sec, key.c_str());
    } else {
        sec = cJSON_CreateObject();
        cJSON_AddItemToObject(tree, section.c_str(), sec);
    }
    cJSON_AddItemToObject(sec, key.c_str(), member);
    return true;
}

}  // namespace

int WriteConfigValue(const std::string& section, const std::string& key, const std::string& value,
                     bool save) {
    if (!StoreMember(section, key, cJSON_CreateString(value.c_str()))) {
        return ReportError(kConfigNoTree, L"WriteConfigValue");
    }
    if (!save) return 0;
    const int result = WriteConfigFile();
    if (result != 0 && result != kQuietResult) ReportError(result, L"WriteConfigValue");
    return result;
}

int ReadConfigItem(const std::string& section, const std::string& key, std::string& text) {
    std::unique_lock<std::mutex> lock(TreeMutex());
    cJSON* tree = ConfigTree();
    if (tree == nullptr) {
        lock.unlock();
        return ReportError(kConfigNoTree, L"ReadConfigItem");
    }
    const cJSON* sec = cJSON_GetObjectItem(tree, section.c_str());
    const cJSON* item = sec != nullptr ? cJSON_GetObjectItem(sec, key.c_str()) : nullptr;
    if (item == nullptr) {
        lock.unlock();
        return ReportError(kConfigItemMissing, L"root:" + W(section) + L"; key:" + W(key), L"ReadConfigItem");
    }
    char* printed = cJSON_Print(item);
    text = printed != nullptr ? printed : "";
    cJSON_free(printed);
    return 0;
}

int WriteConfigItem(const std::string& section, const std::string& key, const cJSON* item) {
    // A copy, so the caller's value may be freed or changed afterwards.
    cJSON* copy = item != nullptr ? cJSON_Duplicate(item, true) : cJSON_CreateNull();
    if (!StoreMember(section, key, copy)) return ReportError(kConfigNoTree, L"WriteConfigItem");
    const int result = WriteConfigFile();
    if (result != 0 && result != kQuietResult) ReportError(result, L"WriteConfigItem");
    return result;
}

void DeleteConfigKey(const std::string& section, const std::string& key) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(TreeMutex());
        cJSON* tree = ConfigTree();
        cJSON* sec = tree != nullptr ? cJSON_GetObjectItem(tree, section.c_str()) : nullptr;
        if (sec != nullptr && cJSON_GetObjectItem(sec, key.c_str()) != nullptr) {
            cJSON_DeleteItemFromObject(sec, key.c_str());
            removed = true;
            WriteLog(std::wstring(L"DeleteConfigKey"), W(section), W(key));
        }
    }
    if (removed) WriteConfigFile();
}

void DeleteConfigSection(const std::string& section) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(TreeMutex());
        cJSON* tree = ConfigTree();
        if (tree != nullptr && cJSON_GetObjectItem(tree, section.c_str()) != nullptr) {
            cJSON_DeleteItemFromObject(tree, section.c_str());
            removed = true;
        }
    }
    if (removed) WriteConfigFile();
}

void ResetConfigTree() {
    std::lock_guard<std::mutex> fileLock(FileMutex());
    std::lock_guard<std::mutex> treeLock(TreeMutex());
    cJSON_Delete(ConfigTree());
    ConfigTree() = cJSON_CreateObject();
}
