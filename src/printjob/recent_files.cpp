// Recent model files of the current user, model paths waiting to be opened and the page
// flags that outlive a single page request.

#include <cjson/cJSON.h>

#include <algorithm>
#include <mutex>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "printjob/print_config.h"

namespace {

// The list lives in the user's config section under the keys "0" to "4", with the newest path in
// "0".
constexpr int kRecentFileCount = 5;

// The list is read, reordered and written back as a whole: the loader's worker and the page
// add to it at the same time, and an add between another's read and write would be lost.
std::mutex g_recentMutex;

std::string RecentKey(int i) {
    return IntToString(i);
}

}  // namespace

// Linux has no sandbox: a recent path opens again as it is, so no bookmark is kept for it.
void CPrintConfig::AddRecentFile(const std::wstring& path, bool saveFile) {
    std::lock_guard lock(g_recentMutex);
    AddRecentFileLocked(path, saveFile);
}

// The caller must already hold g_recentMutex; std::mutex is not recursive, so taking it here again
// would deadlock.
void CPrintConfig::AddRecentFileLocked(const std::wstring& path, bool saveFile) {
    const std::string utf8 = WStringToString(path);
    const std::string section = GetUserFolderName();
    std::vector<std::string> list;
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string value;
        // A slot that can't be read, is empty or names a missing file is left out, so the entries
        // behind it move up.
        if (ReadConfigValue(section, RecentKey(i), value) == 0 && !value.empty() &&
            IsFileExist(StringToWString(value)))
            list.push_back(value);
    }
    const auto it = std::find(list.begin(), list.end(), utf8);
    // Either branch leaves room for one more path. With A, B, C stored, adding C gives C, A, B;
    // with five others stored, the last one drops out.
    if (it != list.end())
        list.erase(it);
    else if (static_cast<int>(list.size()) == kRecentFileCount)
        list.pop_back();
    list.insert(list.begin(), utf8);
    // All five slots are written, the unused ones as empty strings, so that no old path stays
    // behind when the list has become shorter.
    for (int i = 0; i < kRecentFileCount; ++i)
        WriteConfigValue(section, RecentKey(i), i < static_cast<int>(list.size()) ? list[i] : "", false);
    if (saveFile) WriteConfigFile();
}

void CPrintConfig::GetRecentFilesJSON(std::string& out) {
    std::lock_guard lock(g_recentMutex);
    const std::string section = GetUserFolderName();
    std::wstring paths[kRecentFileCount];
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string value;
        if (ReadConfigValue(section, RecentKey(i), value) == 0) paths[i] = StringToWString(value);
    }
    // Each add goes to the front, so going from the oldest slot to the newest keeps the order:
    // with A in slot 0 and B in slot 1, B is added first and A then lands before it.
    for (int i = kRecentFileCount - 1; i >= 0; --i)
        if (!paths[i].empty()) AddRecentFileLocked(paths[i], false);
    cJSON* array = cJSON_CreateArray();
    for (const std::wstring& path : paths) {
        if (path.empty() || !IsFileExist(path)) continue;
        cJSON* item = cJSON_CreateObject();
        // cJSON copies the string, so the temporary from UrlEncode may end with this statement.
        cJSON_AddStringToObject(item, "path", UrlEncode(WStringToString(path)).c_str());
        // The array owns the item from here on, and deleting the array frees it too.
        cJSON_AddItemToArray(array, item);
    }
    char* printed = cJSON_Print(array);
    // cJSON_Print gives null when it runs out of memory; the caller then still gets a valid empty
    // array.
    out = printed != nullptr ? printed : "[]";
    cJSON_free(printed);
    cJSON_Delete(array);
    // The adds above ran with saveFile false, so the file is written once instead of up to five
    // times.
    WriteConfigFile();
}

bool CPrintConfig::IsRecentFile(const std::wstring& path) {
    const std::string utf8 = WStringToString(path);
    // Unused slots hold empty strings, which an empty path would otherwise match.
    if (utf8.empty()) return false;
    std::lock_guard lock(g_recentMutex);
    const std::string section = GetUserFolderName();
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string value;
        if (ReadConfigValue(section, RecentKey(i), value) == 0 && value == utf8) return true;
    }
    return false;
}

// A path is queued only if no scene is slicing, the view is in no special mode and exclusive mode
// is off; the first state that fails decides the error code. These checks run before m_mutex is
// taken.
int CPrintConfig::AddCmdLineModelPath(const std::wstring& path) {
    const PrintConfigServices services = Services();
    if (services.sceneSlicing()) return ReportError(-2600, L"AddCmdLineModelPath");
    if (services.viewInSpecialMode()) return ReportError(-2601, L"AddCmdLineModelPath");
    if (m_bExclusiveMode) return ReportError(-2602, L"AddCmdLineModelPath");
    std::lock_guard lock(m_mutex);
    m_vecLaunchModelPaths.push_back(path);
    return 0;
}

void CPrintConfig::GetLaunchModelPathCount(int& count) {
    std::lock_guard lock(m_mutex);
    count = static_cast<int>(m_vecLaunchModelPaths.size());
}

void CPrintConfig::ClearLaunchModelPaths() {
    std::lock_guard lock(m_mutex);
    m_vecLaunchModelPaths.clear();
}

// The copy lets a caller walk the paths without holding m_mutex while other threads add or clear.
std::vector<std::wstring> CPrintConfig::LaunchModelPathsCopy() {
    std::lock_guard lock(m_mutex);
    return m_vecLaunchModelPaths;
}

void CPrintConfig::IsSettingsDialogPending(bool& pending) {
    pending = m_bSettingsDialogPending;
}

void CPrintConfig::SetSettingsDialogPending(bool pending) {
    m_bSettingsDialogPending = pending;
}

bool CPrintConfig::HasModels() {
    std::lock_guard lock(m_mutex);
    return m_GraphState.hasModels;
}

void CPrintConfig::AxisLightOn(int axis) {
    CallPageFunction("SYNC.axisLightOn", {IntToString(axis)});
}

void CPrintConfig::AxisLightOff() {
    CallPageFunction("SYNC.axisLightOff");
}
