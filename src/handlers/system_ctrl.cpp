#include "handlers/system_ctrl.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include "cloud/rpc_mode.h"
#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/file_operations.h"
#include "common/log.h"
#include "common/page_script.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"

namespace {

const std::array<ColourTheme, 3> kThemes = {{
    {"color-default",
     0,
     {{{51, 51, 51, 51}, {179, 179, 179, 179}, {153, 153, 153, 153}, {179, 179, 179, 179}}},
     {255, 255, 255, 255},
     0},
    {"color-one",
     1,
     {{{51, 51, 51, 51}, {179, 179, 179, 179}, {153, 153, 153, 153}, {179, 179, 179, 179}}},
     {255, 255, 255, 255},
     1},
    {"color-two",
     2,
     {{{127, 127, 127, 127}, {245, 245, 245, 127}, {180, 180, 180, 255}, {13, 97, 168, 255}}},
     {29, 81, 93, 255},
     2},
}};

std::mutex g_sinkMutex;
std::function<void(const ColourTheme&)> g_themeSink;

}  // namespace

SystemCtrl* SystemCtrl::instance() {
    static SystemCtrl instance;
    return &instance;
}

const ColourTheme* SystemCtrl::FindColourTheme(const std::string& name) {
    for (const ColourTheme& theme : kThemes)
        if (theme.name == name) return &theme;
    return nullptr;
}

void SystemCtrl::SetColourThemeSink(std::function<void(const ColourTheme&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_themeSink = std::move(sink);
}

void SystemCtrl::ChangeColor(const std::string& requested) {
    if (requested.empty()) return;
    const std::string name = requested == "color-lumra" ? "color-default" : requested;
    WriteLogA("ChangeColor: ", name);
    RunJSFunc(1, std::string("Color.change"), name);
    if (const ColourTheme* theme = FindColourTheme(name)) {
        std::function<void(const ColourTheme&)> sink;
        {
            std::lock_guard<std::mutex> lock(g_sinkMutex);
            sink = g_themeSink;
        }
        if (sink) sink(*theme);
    }
    WriteConfigValue("Global", "Color", name, true);
}

void DeleteListedFiles(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    std::wstring text;
    GetFilesInFolder(folder, paths, text);
    for (const std::wstring& path : paths) {
        // remove() takes the link itself, never what it points to; a dangling link goes too.
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(WStringToString(path)), ec);
    }
}

void SystemCtrl::DeleteAllModels() {
    WriteLogA("Delete All Models...");
    DeleteListedFiles(GetUserModelFolderPath());
}

void SystemCtrl::DeleteAllCache() {
    WriteLogA("Delete All Cache...");
    DeleteListedFiles(GetTempFolderPath());
    const std::wstring maker = GetSystemTempPath() + L"/" + L"Vornhelm" + L"/";
    for (const wchar_t* entry :
         {L"Data/Banner", L"Data/Video", L"printerconfig", L"DB/printparams.db", L"DB/vendor.fmd"})
        DeletePath(maker + entry);
}

bool SystemCtrl::Thrift_GetMode() {
    return ThriftModeSetting();
}

void SystemCtrl::Thrift_SetMode(bool on) {
    SetThriftModeSetting(on);
}

void SystemCtrl::NotifyClose() {
    SignalSemaphore(ProcessSemaphores[NotifyCloseSemaphore]);
}
