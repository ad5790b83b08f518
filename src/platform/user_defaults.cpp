/*
 * Keeps named values in a cJSON tree that is read from the file on first use and written back
 * whole after each change. Getters go through WithValue and setters through Replace; both hold the
 * lock of the one DefaultsState while they work on the tree. SetFile drops the tree, so the next
 * access loads from the new path.
 */
#include "platform/user_defaults.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/home_folder.h"
#include "platform/replace_file.h"

namespace platform {
namespace {

using Tree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

struct DefaultsState {
    std::mutex mutex;
    std::string file;  // empty: the default file
    Tree values{nullptr, &cJSON_Delete};
};

// Never deleted, so that the defaults still work in destructors that run at exit.
DefaultsState& State() {
    static auto* state = new DefaultsState();
    return *state;
}

std::string DefaultFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value falls back to .config in the home folder.
    const std::string base = config && config[0] == '/' ? std::string(config) : HomeDirectory() + "/.config";
    return base + "/zqstudio/user-defaults.json";
}

std::string FilePath(const DefaultsState& state) {
    return state.file.empty() ? DefaultFile() : state.file;
}

// Caller holds the lock.
cJSON* Values(DefaultsState& state) {
    if (!state.values) {
        std::ifstream in(FilePath(state), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        state.values.reset(cJSON_Parse(text.str().c_str()));
        // A missing file, broken JSON or a top value that isn't an object, such as [1], gives an
        // empty object.
        if (!cJSON_IsObject(state.values.get())) state.values.reset(cJSON_CreateObject());
    }
    return state.values.get();
}

// Caller holds the lock. Written to a new file that replaces the old one.
void Write(DefaultsState& state) {
    const std::filesystem::path path = FilePath(state);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    char* text = cJSON_Print(Values(state));
    if (text == nullptr) return;
    ReplaceFileContents(path.string(), text);
    cJSON_free(text);
}

// Takes ownership of value; null only removes the key.
void Replace(const std::string& key, cJSON* value) {
    DefaultsState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    cJSON* values = Values(state);
    // cJSON adds without looking for an equal key, so the old item must go first or lookups would
    // still find it.
    cJSON_DeleteItemFromObjectCaseSensitive(values, key.c_str());
    if (value) cJSON_AddItemToObject(values, key.c_str(), value);
    Write(state);
}

template <class Read>
auto WithValue(const std::string& key, Read read) {
    DefaultsState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // read must return a copy and not item itself: once the lock is gone, another thread's Replace
    // may free it. Nor may it call UserDefaults, as the mutex isn't recursive.
    return read(cJSON_GetObjectItemCaseSensitive(Values(state), key.c_str()));
}

}  // namespace

bool UserDefaults::Has(const std::string& key) {
    // A key that holds JSON null counts as present.
    return WithValue(key, [](const cJSON* item) { return item != nullptr; });
}

std::optional<std::string> UserDefaults::GetString(const std::string& key) {
    return WithValue(key, [](const cJSON* item) -> std::optional<std::string> {
        if (cJSON_IsString(item)) return std::string(item->valuestring);
        return std::nullopt;
    });
}

void UserDefaults::SetString(const std::string& key, const std::string& value) {
    Replace(key, cJSON_CreateString(value.c_str()));
}

std::optional<std::vector<std::string>> UserDefaults::GetStringArray(const std::string& key) {
    return WithValue(key, [](const cJSON* item) -> std::optional<std::vector<std::string>> {
        if (!cJSON_IsArray(item)) return std::nullopt;
        std::vector<std::string> values;
        for (const cJSON* element = item->child; element; element = element->next) {
            // One element of another type rejects the whole array: ["a", 3] gives none, while []
            // gives an empty list.
            if (!cJSON_IsString(element)) return std::nullopt;
            values.emplace_back(element->valuestring);
        }
        return values;
    });
}

void UserDefaults::SetStringArray(const std::string& key, const std::vector<std::string>& values) {
    cJSON* array = cJSON_CreateArray();
    for (const std::string& value : values) cJSON_AddItemToArray(array, cJSON_CreateString(value.c_str()));
    Replace(key, array);
}

bool UserDefaults::GetBool(const std::string& key) {
    // A number 1 or a text "true" gives false, as a missing key does.
    return WithValue(key, [](const cJSON* item) { return cJSON_IsTrue(item); });
}

void UserDefaults::SetBool(const std::string& key, bool value) {
    Replace(key, cJSON_CreateBool(value));
}

void UserDefaults::Remove(const std::string& key) {
    Replace(key, nullptr);
}

void UserDefaults::Synchronize() {}

void UserDefaults::SetFile(const std::string& path) {
    DefaultsState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.file = path;
    state.values.reset();
}

std::string UserDefaults::FilePath() {
    DefaultsState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Qualified, because the plain name would find this member, which takes no argument.
    return platform::FilePath(state);
}

}  // namespace platform
