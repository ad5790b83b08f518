#include "shell/startup_worker.h"

#include <mutex>
#include <thread>

#include "cloud/back_service.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/encoding.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/service_settings.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/worker_threads.h"
#include "common/zip_archive.h"
#include "net/app_update_ctrl.h"
#include "net/download_task_info.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "net/web_ctrl.h"
#include "platform/main_queue.h"
#include "platform/replace_file.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "scene/model_controller.h"

namespace {

std::mutex g_servicesMutex;
StartupThreadServices g_services;

}  // namespace

void SetStartupThreadServices(StartupThreadServices services) {
    std::lock_guard lock(g_servicesMutex);
    g_services = std::move(services);
}

StartupThreadServices GetStartupThreadServices() {
    std::lock_guard lock(g_servicesMutex);
    return g_services;
}

void* StartupWorker(void*) {
    CPrintModel::instance()->ConnectLastedPrinter();
    WebCtrl::instance()->OpenDatabase();
    // Without a configured cloud the pictures stay the package's, the material the package's,
    // and usage records and crash reports stay on this machine.
    if (!ServiceConfigured(ServiceKind::kCloud)) return nullptr;
    DownloadBannerInfo();
    DownloadVideoInfo();
    GetVendorMatVersion();
    BackService::instance().SendCachedRecords();
    NetworkCtrl* network = NetworkCtrl::instance();
    if (network->Crash_HasUploadFlag()) {
        // Gone before the report is sent: a report that fails is not tried again.
        network->Crash_ClearUploadFlag();
        network->Feedback_SendCrash();
    }
    return nullptr;
}

bool FetchVendorMatInfo(std::string& version, std::string& digest, std::string& url) {
    std::string reply;
    if (SendRequestToServer(UpdateQueryUrl("vendormat"), reply, 1, 30, 1) != 0) {
        WriteLog(L"Get VendorMat Error");
        return false;
    }
    std::string status;
    if (Json_GetData(reply, "Status", status) != 0 || status != "success") {
        WriteLogA("Get VendorMat Error: " + reply);
        return false;
    }
    if (Json_GetData(reply, "Version", version) != 0) version.clear();
    if (Json_GetData(reply, "MD5", digest) != 0) digest.clear();
    if (Json_GetData(reply, "URL", url) != 0) url.clear();
    return true;
}

int GetVendorMatVersion() {
    std::string offered, digest, url;
    if (!FetchVendorMatInfo(offered, digest, url) || offered.empty() || digest.empty() || url.empty())
        return 0;
    std::string current = CPrintConfig::instance()->VendorMaterialVersion();
    if (!current.empty() && current.back() == '\n') current.pop_back();
    int16_t order = 0;
    if (CompareVersion(offered, current, order) != 0) {
        WriteLog(L"GetVendorMatVersion Error:CompareVersion Error");
        return 0;
    }
    if (order <= 0) {
        WriteLogA("GetVendorMatVersion Error: ServerVer <= CurrentVer SerVer:" + offered +
                  " CurVer:" + current);
        return 0;
    }
    WriteLogA("GetVendorMatVersion Have A New Version and Downloading... " + offered);
    const std::wstring temp = GetTempFolderPath();
    CreateDir(temp);
    const std::wstring package = temp + L"/vendormat.zip";
    DownloadTaskInfo status;
    if (NetworkCtrl::instance()->DownloadFile_PIC(url, package, &status) != 0 || !IsFileExist(package)) {
        WriteLog(L"GetVendorMatVersion Download File Error");
        return 0;
    }
    if (Check_MD5(package, StringToWString(digest)) != 0) {
        WriteLog(L"GetVendorMatVersion MD5 Check Error");
        return 0;
    }
    UnzipFile_AllFile(package, temp, L"vendor");
    const std::wstring extracted = temp + L"/vendor.fmd";
    if (!IsFileExist(extracted)) {
        WriteLog(L"GetVendorMatVersion Unzip Error");
        return 0;
    }
    // Replaced whole: a failed copy keeps the old vendor materials.
    if (!CopyFileReplacing(WStringToString(extracted), WStringToString(GetDBFolderPath() + L"/vendor.fmd")))
        WriteLog(L"GetVendorMatVersion Copy Error");
    else
        WriteLog(L"GetVendorMatVersion Update Success");
    DeletePath(package, DeleteMode::kPathOnly);
    DeletePath(extracted, DeleteMode::kPathOnly);
    return 0;
}

void* UpdateOtherStatus(void*) {
    WriteLog(L"Thread_BEGIN_UpdateOtherStatus");
    const StartupThreadServices services = GetStartupThreadServices();
    while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], services.statusPeriodMs) == kSemaphoreTimedOut)
        services.updateGraphStatus();
    WriteLog(L"Thread_END_UpdateOtherStatus");
    return nullptr;
}

void StartStatusThread() {
    StatusThreadHandle.Start([] { UpdateOtherStatus(nullptr); });
}

void StartStartupWorker() {
    StartProgramThread([] { StartupWorker(nullptr); });
}
