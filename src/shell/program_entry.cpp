#include "shell/program_entry.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/file_name_text.h"
#include "common/file_operations.h"
#include "common/local_config.h"
#include "common/log.h"
#include "common/network_cards.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "net/print_params_calls.h"
#include "platform/main_queue.h"
#include "platform/replace_file.h"
#include "platform/user_defaults.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "shell/startup_worker.h"
#include "store/store_ctrl.h"
#include "toolpath/printer_info.h"

namespace {

std::mutex g_servicesMutex;
StartupServices g_services;

void Step(const StartupServices& services, const char* name) {
    if (services.stepObserver) services.stepObserver(name);
}

volatile std::sig_atomic_t g_exitRequested = 0;

void OnExitSignal(int) {
    g_exitRequested = 1;
}

// Files the program rewrites are written as temporaries beside them and renamed; a killed
// write leaves its temporary behind. The folders the program writes its own files to are
// cleared of them before any writer starts.
void RemoveOwnLeftoverTemporaries() {
    RemoveLeftoverTemporaries(WStringToString(GetConfigFilePath(false)), true);
    const std::string defaults = platform::UserDefaults::FilePath();
    RemoveLeftoverTemporaries(std::filesystem::path(defaults).parent_path().string(), false);
}

// The folders of the user's recent model files, where models and tasks are saved beside them.
void RemoveLeftoverTemporariesBesideRecentFiles() {
    constexpr int kRecentEntries = 5;  // the recent list's keys "0" to "4"
    std::set<std::string> folders;
    for (int i = 0; i < kRecentEntries; ++i) {
        std::string path;
        if (ReadConfigValue(GetUserFolderName(), std::to_string(i), path) == 0 && !path.empty())
            folders.insert(std::filesystem::path(path).parent_path().string());
    }
    for (const std::string& folder : folders)
        if (!folder.empty()) RemoveLeftoverTemporaries(folder, false);
}

// Without a window: start up, then serve the main queue until asked to stop.
int RunWithoutWindow(int argc, char** argv) {
    InitALL();
    CPrintConfig* config = CPrintConfig::instance();
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = FileNameToWString(argv[i]);
        if (arg.find(L"zqstudio://") != std::wstring::npos)
            config->SetURLSchemeString(arg);
        else
            config->AddCmdLineModelPath(arg);
    }
    std::signal(SIGINT, OnExitSignal);
    std::signal(SIGTERM, OnExitSignal);
    while (g_exitRequested == 0) {
        platform::MainQueue::Pump();
        WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 100);
    }
    DestroyALL();
    return 0;
}

}  // namespace

void SetStartupServices(StartupServices services) {
    std::lock_guard lock(g_servicesMutex);
    g_services = std::move(services);
}

StartupServices GetStartupServices() {
    std::lock_guard lock(g_servicesMutex);
    return g_services;
}

int InitALL() {
    const StartupServices services = GetStartupServices();
    InstallPrintParamsCloudCalls();
    Step(services, "semaphores");
    CreateProcessSemaphores();
    Step(services, "local settings");
    LocalConfig();
    Step(services, "log");
    KeepPreviousLogFile();
    WriteLog(std::wstring(32, L'[') + L" Vornhelm Begin " + std::wstring(34, L']'));
    WriteLog(L" BEGIN TIME: ", GetCurrentTimeWString());
    Step(services, "leftover temporaries");
    RemoveOwnLeftoverTemporaries();
    Step(services, "materials");
    int materialCount = 0;
    CPrintConfig* config = CPrintConfig::instance();
    config->LoadFilaMaterialDefs(materialCount);
    Step(services, "configuration");
    ReadConfigFile();
    RemoveLeftoverTemporariesBesideRecentFiles();
    DeleteConfigKey("Global", "UserPW");
    Step(services, "network cards");
    Net_RefreshNetworkCard();
    Step(services, "language");
    int language = 0;
    GetLanguage(language, true);
    SetLanguage(language);
    Step(services, "printer information");
    if (config->UpdatePrinterInformation(true) == 0) {
        const PrinterInfo record = config->PrinterInfoCopy();
        if (record.m_dNozzleMaxHeight > 1.0) {
            WriteLog(L"SetPlaneSize ", DoubleToWString(record.m_dPlateXMin), L" ",
                     DoubleToWString(record.m_dPlateYMin), L" ", DoubleToWString(record.m_dPlateXMax), L" ",
                     DoubleToWString(record.m_dPlateYMax), L" ", DoubleToWString(record.m_dNozzleMaxHeight));
            Step(services, "plate size");
            services.initScene();
            services.changePlaneSize(
                static_cast<float>(record.m_dPlateXMin), static_cast<float>(record.m_dPlateYMin), 0.0f,
                static_cast<float>(record.m_dPlateXMax), static_cast<float>(record.m_dPlateYMax),
                static_cast<float>(record.m_dNozzleMaxHeight));
        }
    }
    Step(services, "threads");
    services.startStatusThread();
    services.startStartupWorker();
    Step(services, "placement");
    std::string autoPlace;
    // Arranging is on unless the configuration turns it off.
    const bool autoArrange = ReadConfigValue("Global", "AutoPlace", autoPlace) != 0 || autoPlace == "1";
    services.initScene();
    services.setAutoArrange(autoArrange);
    Step(services, "upload folder");
    if (services.clearUploadFolder)
        services.clearUploadFolder();
    else
        DeletePath(GetTempFolderPath() + L"/UpLoad", DeleteMode::kPathOnly);
    Step(services, "printer link wait");
    PrinterCtrl::instance()->SetWifiWaitTime(3);
    Step(services, "temp files");
    StoreCtrl::instance()->DeleteTempFiles();
    WriteLog(L" END TIME: ", GetCurrentTimeWString());
    return 0;
}

int ZqStudioMain(int argc, char** argv) {
    // Every folder and file of the program lives below the data folder, the log first: at "/"
    // they would spread over the root of the file system.
    if (DataFolderIsFileSystemRoot(ChosenDataFolder())) {
        std::fputs(
            "ZQ Studio: the data folder is the root of the file system (\"/\"); not starting. Set "
            "ZQSTUDIO_DATA_ROOT or XDG_DATA_HOME to a folder of your own, or run with a home folder.\n",
            stderr);
        return 1;
    }
    InitSystemTempPath();
    const StartupServices services = GetStartupServices();
    services.initScene();
    if (services.runApplication) return services.runApplication(argc, argv);
    return RunWithoutWindow(argc, argv);
}
