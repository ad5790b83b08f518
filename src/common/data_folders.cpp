/*
 * Chooses the data root and builds the paths below it. InitSystemTempPath stores the choice in
 * SystemTempPath, which the path getters, apart from GetResourcePath, read anew on each call, so
 * it must run before them. ChosenDataFolder makes the same choice without storing it, which lets a
 * folder be tested with DataFolderIsFileSystemRoot beforehand.
 */
#include "common/data_folders.h"

#include <filesystem>

#include "common/local_config.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "platform/home_folder.h"

std::wstring SystemTempPath;

namespace {

const std::wstring kMakerFolder = L"Vornhelm";

std::wstring MakerPath(const std::wstring& below) {
    return SystemTempPath + L"/" + kMakerFolder + below;
}

std::wstring ForwardSlashes(std::wstring path) {
    // The replacement covers the whole path, including the part that comes from the data root.
    return WStringReplaceAll(path, L"\\", L"/");
}

}  // namespace

void InitSystemTempPath() {
    // The flag decides, not the text: a recorded but empty path is taken too. ChosenDataFolder
    // must keep the same rule, or it would announce a different folder.
    if (ConfiguredTempPath.present) {
        SystemTempPath = ConfiguredTempPath.path;
        WriteLog(std::wstring(L"InitSystemTempPath in config: "), SystemTempPath);
        return;
    }
    SystemTempPath = StringToWString(platform::DataRootDirectory());
    WriteLog(std::wstring(L"InitSystemTempPath end: "), SystemTempPath);
}

std::wstring ChosenDataFolder() {
    return ConfiguredTempPath.present ? ConfiguredTempPath.path
                                      : StringToWString(platform::DataRootDirectory());
}

std::wstring GetSystemTempPath() {
    return SystemTempPath;
}

bool DataFolderIsFileSystemRoot(const std::wstring& folder) {
    if (folder.empty()) return true;
    // Normalising works on the text alone, so the folder need not exist and links are not
    // followed: "/a/.." becomes "/" and counts as the root, "/a" does not.
    const std::filesystem::path normal = std::filesystem::path(WStringToString(folder)).lexically_normal();
    return normal.has_root_directory() && normal.relative_path().empty();
}

std::wstring GetConfigFilePath(bool withFile) {
    return MakerPath(withFile ? L"/printerconfig" : L"");
}

std::wstring GetTempFolderPath() {
    return ForwardSlashes(MakerPath(L"/Temp"));
}
std::wstring GetTaskFolderPath() {
    return ForwardSlashes(MakerPath(L"/Temp/Task"));
}
std::wstring GetCacheFolderPath() {
    return ForwardSlashes(MakerPath(L"/Temp/Cache"));
}
std::wstring GetTemp1FilePath() {
    return MakerPath(L"/Temp/temp1");
}
std::wstring GetTemp2FilePath() {
    return MakerPath(L"/Temp/temp2");
}
std::wstring GetDBFolderPath() {
    return MakerPath(L"/DB");
}

std::wstring GetResourcePath() {
    return StringToWString(platform::ResourceFolder());
}
