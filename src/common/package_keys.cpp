/*
 * Looks up named texts in a JSON file that is read at the first lookup and then kept in memory.
 * Changing the path only forgets the loaded values; the next lookup reads the new file.
 */
#include "common/package_keys.h"

#include <cjson/cJSON.h>

#include <map>
#include <mutex>

#include "common/file_helpers.h"
#include "common/log.h"
#include "platform/bundle.h"

namespace {

// The mutex guards all the other members.
struct KeyStore {
    std::mutex mutex;
    std::string overridePath;
    bool loaded = false;
    std::map<std::string, std::string> values;
};

KeyStore& Store() {
    // Never deleted, so threads still running during exit can use it.
    static KeyStore* store = new KeyStore();
    return *store;
}

std::string DefaultKeysPath() {
    return platform::ResourceFolder() + "/keys.json";
}

// The caller must hold store.mutex.
void LoadLocked(KeyStore& store) {
    store.values.clear();
    // Set before the read, so a missing or malformed file is not tried again at every lookup.
    store.loaded = true;
    const std::string path = store.overridePath.empty() ? DefaultKeysPath() : store.overridePath;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        WriteLogA("PackageKeys --> cannot open ", path);
        return;
    }
    cJSON* root = cJSON_Parse(text.c_str());
    // Also catches the null of a failed parse, which cJSON_Delete accepts.
    if (!cJSON_IsObject(root)) {
        // Only the place is logged: the file holds secrets.
        WriteLogA("PackageKeys --> not a JSON object: ", path);
        cJSON_Delete(root);
        return;
    }
    for (const cJSON* item = root->child; item != nullptr; item = item->next) {
        // If a name occurs twice, the later text wins.
        if (item->string != nullptr && cJSON_IsString(item)) store.values[item->string] = item->valuestring;
    }
    cJSON_Delete(root);
}

}  // namespace

bool GetPackageKey(const std::string& name, std::string& value) {
    value.clear();
    KeyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.loaded) LoadLocked(store);
    auto it = store.values.find(name);
    if (it == store.values.end()) return false;
    value = it->second;
    return true;
}

void SetPackageKeysFile(const std::string& path) {
    KeyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.overridePath = path;
    store.loaded = false;
    store.values.clear();
}
