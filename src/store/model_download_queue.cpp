// The model download queue: one task per requested sub-model, a monitor that keeps at
// most three workers running, and the workers that fetch the archive's address, download,
// verify, unpack and record it.

#include <cjson/cJSON.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/account_values.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "net/transfer_limits.h"
#include "net/transfer_semaphores.h"
#include "store/store_ctrl.h"

namespace {

constexpr int kMaxRunningDownloads = 3;
constexpr int kStopPasses = 26;
constexpr int kStopPassMs = 200;

void CopyId(char (&field)[512], const std::string& id) {
    std::strncpy(field, id.c_str(), sizeof field - 1);
    field[sizeof field - 1] = '\0';
}

bool SameTask(const DownloadTaskInfo* task, const std::string& moid, const std::string& subid,
              const std::string& userID) {
    return moid == task->moid && subid == task->subid && userID == task->userID;
}

std::string ConfiguredUserId() {
    std::string userID;
    AccountValuesInUse().LoadUserIDFromConfig(userID);
    return userID;
}

bool IsHttpsUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "https://", 8) == 0 && url.size() > 8;
}

}  // namespace

bool StoreCtrl::WaitForExitOrStop(int milliseconds) {
    // In short slices, so that the store's close is seen soon as well as the exit signal.
    constexpr int kSliceMs = 50;
    for (int waited = 0; waited < milliseconds; waited += kSliceMs) {
        if (WaitForStop(0)) return true;
        const int slice = std::min(kSliceMs, milliseconds - waited);
        if (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, static_cast<unsigned>(slice)))
            return true;
    }
    return WaitForStop(0);
}

std::wstring StoreCtrl::ModelFolderForUser(const std::string& userID) {
    std::string name = "DefaultUser";
    if (!userID.empty()) {
        name = MD5HexString(userID);
        StringToUpper(name);
    }
    return GetConfigFilePath(false) + L"/Data/Model/" + StringToWString(name);
}

void StoreCtrl::LockDownloadQueue() {
    // Sleeps rather than waiting on the exit semaphore: a wait would take one of the exit
    // signals that the loops of the program are counting on.
    while (downloadQueueLock.exchange(1, std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StoreCtrl::UnlockDownloadQueue() {
    downloadQueueLock.store(0, std::memory_order_release);
}

DownloadTaskInfo* StoreCtrl::FindDownloadTaskLocked(const std::string& moid, const std::string& subid,
                                                    const std::string& userID) {
    for (DownloadTaskInfo* task : downloadTasks)
        if (SameTask(task, moid, subid, userID)) return task;
    return nullptr;
}

bool StoreCtrl::FreeFinishedTaskLocked(DownloadTaskInfo* task) {
    if (task->finished.load() != 1 || task->workerActive.load() != 0) return false;
    downloadTasks.erase(std::find(downloadTasks.begin(), downloadTasks.end(), task));
    delete task;
    return true;
}

void StoreCtrl::RemoveDownloadTask(const std::string& moid, const std::string& subid,
                                   const std::string& userID) {
    LockDownloadQueue();
    for (DownloadTaskInfo* task : downloadTasks) {
        if (SameTask(task, moid, subid, userID) && FreeFinishedTaskLocked(task)) break;
    }
    UnlockDownloadQueue();
}

std::vector<StoreCtrl::DownloadTaskView> StoreCtrl::DownloadTasksCopy() {
    std::vector<DownloadTaskView> views;
    LockDownloadQueue();
    for (const DownloadTaskInfo* task : downloadTasks) {
        DownloadTaskView view;
        view.moid = task->moid;
        view.subid = task->subid;
        view.userID = task->userID;
        view.started = task->started.load();
        // The transfer marks the record finished before the worker has verified and
        // unpacked the archive: a task is finished once its worker is done.
        view.finished = task->finished.load() == 1 && task->workerActive.load() == 0 ? 1 : 0;
        view.state = task->state.load();
        view.progress = task->progress.load();
        view.bytesDone = task->bytesDone.load();
        view.bytesTotal = task->bytesTotal.load();
        views.push_back(std::move(view));
    }
    UnlockDownloadQueue();
    return views;
}

void StoreCtrl::Model_Download(const std::string& moid, const std::vector<std::string>& subIds) {
    if (moid.empty() || subIds.empty()) return;
    // The ids become file names in the model folder: digits only.
    if (!IsValidStoreId(moid)) {
        WriteLog(L"Model_Download refused, bad model id: ", StringToWString(moid));
        return;
    }
    const std::string userID = ConfiguredUserId();
    for (const std::string& subid : subIds) {
        if (!IsValidStoreId(subid)) {
            WriteLog(L"Model_Download refused, bad sub-model id: ", StringToWString(subid));
            continue;
        }
        LockDownloadQueue();
        DownloadTaskInfo* known = FindDownloadTaskLocked(moid, subid, userID);
        if (known != nullptr && !FreeFinishedTaskLocked(known)) {
            UnlockDownloadQueue();
            WriteLog(L"Model_Download id alerady exist, id:", StringToWString(moid), L" subid:",
                     StringToWString(subid));
            continue;
        }
        auto* task = new DownloadTaskInfo();
        CopyId(task->moid, moid);
        CopyId(task->subid, subid);
        CopyId(task->userID, userID);
        downloadTasks.push_back(task);
        UnlockDownloadQueue();
        WriteLog(L"Model_Download Pushed , id:", StringToWString(moid), L" subid:", StringToWString(subid));
    }
    Model_Download_StratMonitor();
}

void StoreCtrl::Model_Download_StratMonitor() {
    LockDownloadQueue();
    if (monitorRunning.load()) {
        UnlockDownloadQueue();
        WriteLog(L"Model_Download_StratMonitor Already exist");
        return;
    }
    monitorRunning = true;
    UnlockDownloadQueue();
    WriteLog(L"Model_Download_StratMonitor Start...");
    if (!StartWorker([this] { DownloadMonitorThread(); })) {
        LockDownloadQueue();
        monitorRunning = false;
        UnlockDownloadQueue();
    }
}

void StoreCtrl::DownloadMonitorThread() {
    for (;;) {
        LockDownloadQueue();
        int running = 0;
        for (const DownloadTaskInfo* task : downloadTasks)
            if (task->workerActive.load() != 0) ++running;
        bool waiting = false;
        for (DownloadTaskInfo* task : downloadTasks) {
            if (task->started.load() != 0) continue;
            if (running >= kMaxRunningDownloads) {
                waiting = true;
                break;
            }
            task->started = 1;
            task->workerActive = 1;
            ++running;
            if (!StartWorker([this, task] { DownloadWorkerThread(task); })) {
                // The store is closing: the task ends as stopped at exit.
                task->state = 4;
                task->finished = 1;
                task->workerActive = 0;
            }
        }
        if (!waiting) {
            monitorRunning = false;
            UnlockDownloadQueue();
            return;
        }
        UnlockDownloadQueue();
        if (WaitForExitOrStop(downloadMonitorWaitMs.load())) {
            LockDownloadQueue();
            monitorRunning = false;
            UnlockDownloadQueue();
            return;
        }
    }
}

void StoreCtrl::DownloadWorkerThread(DownloadTaskInfo* task) {
    if (task == nullptr) {
        WriteLog(L"Begin Download ERROR: Ctrl Is NULL");
        return;
    }
    const std::string moid = task->moid;
    const std::string subid = task->subid;
    const std::string userID = task->userID;
    WriteLog(L"Begin Download Model: id:", StringToWString(moid), L" subid:", StringToWString(subid));
    task->finished = 0;
    // The worker's last access to its record: after it the record may be freed.
    const auto end = [task](int32_t state) {
        task->state = state;
        task->finished = 1;
        task->workerActive = 0;
    };

    std::string reply;
    if (PostStoreRequest("downloadUrl", {{"userID", userID}, {"moid", moid}, {"fids", subid}}, 0, reply) !=
        0) {
        LogRequestFailure(L"Model_Download", L"modelID", moid, reply);
        return end(2);
    }
    if (!CheckReplyCode(reply, L"Model_Download")) return end(2);
    std::string data;
    cJSON* root = nullptr;
    if (Json_GetData_ArrayString(reply, "data", data) != 0 || (root = cJSON_Parse(data.c_str())) == nullptr) {
        WriteLog(L"Model_Download ERROR,Get Download Date Error");
        return end(2);
    }
    std::string url;
    std::string md5;
    const bool haveUrl = cJSON_IsObject(root) && Json_GetData(root, "url", url) == 0;
    const bool haveMd5 = haveUrl && Json_GetData(root, "md5", md5) == 0;
    cJSON_Delete(root);
    if (!haveUrl) {
        WriteLog(L"Model_Download ERROR,Get Download Url Error");
        return end(2);
    }
    // Archives are unpacked into the user's folder: they come over verified TLS only.
    if (!IsHttpsUrl(url)) {
        WriteLog(L"Model_Download ERROR,Download Url is not https: ", StringToWString(url));
        return end(2);
    }
    if (!haveMd5 || md5.empty()) {
        WriteLog(L"Model_Download ERROR MD5 is NULL\uFF0CmodelID: ", StringToWString(moid), L" Receive:",
                 StringToWString(reply));
        return end(2);
    }

    const std::wstring folder = ModelFolderForUser(userID);
    CreateDir(folder);
    const std::wstring baseName = StringToWString(moid + "_" + subid);
    const std::wstring transferFile = folder + L"/tmp_" + baseName;
    const std::wstring archive = folder + L"/" + baseName + L".zip";

    task->state = 2;
    // The store gave the sub-model's size with its details: a transfer far past it is no
    // archive of this sub-model.
    LocalModelEntry entry;
    int64_t listed = 0;
    if (FindLocalModelEntry(moid, subid, entry)) listed = std::atoll(entry.subsize.c_str());
    task->maxBytes = ModelDownloadLimit(listed);
    bool ok = NetworkCtrl::instance()->DownloadFile(url, transferFile, task) == 0;
    // The transfer marks the record finished when it ends; the task runs on until the
    // archive is verified and unpacked.
    task->finished = 0;
    ok = ok && Check_MD5(transferFile, StringToWString(md5)) == 0;
    std::error_code moveError;
    if (ok) std::filesystem::rename(WStringToString(transferFile), WStringToString(archive), moveError);
    if (moveError) {
        WriteLog(L"Model_Download ERROR, could not rename the transfer file: ", archive);
        ok = false;
    }
    // Checked and written aside first; only then does it replace the sub-model's earlier file.
    ok = ok && UnpackModelArchive(archive, folder, moid, subid) == 0;
    DeletePath(archive);
    DeletePath(transferFile);
    if (!ok) {
        WriteLog(L"Model_Download ERROR UNKNOW:", archive);
        return end(2);
    }
    WriteLog(L"Model_Download [OK]: ", archive);
    task->state = 1;
    MarkSubModelDownloaded(moid, subid);
    end(1);
}

bool StoreCtrl::Model_StopDownload(const std::string& moid, const std::vector<std::string>& subIds) {
    if (moid.empty()) return false;
    const std::string userID = ConfiguredUserId();
    const auto listed = [&](const DownloadTaskInfo* task) {
        if (moid != task->moid || userID != task->userID) return false;
        for (const std::string& subid : subIds)
            if (subid == task->subid) return true;
        return false;
    };
    LockDownloadQueue();
    for (DownloadTaskInfo* task : downloadTasks)
        if (listed(task)) task->userStop = 1;
    UnlockDownloadQueue();
    WriteLog(L"Model_StopDownload BEGIN");

    for (int pass = 1;; ++pass) {
        if (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, kStopPassMs)) {
            WriteLog(L"Model_StopDownload app exit");
            break;
        }
        LockDownloadQueue();
        if (downloadTasks.empty()) {
            UnlockDownloadQueue();
            WriteLog(L"Model_StopDownload all stop ok");
            break;
        }
        bool pending = false;
        std::vector<DownloadTaskInfo*> tasks = downloadTasks;
        for (DownloadTaskInfo* task : tasks) {
            if (!listed(task)) continue;
            const std::wstring subid = StringToWString(task->subid);
            if (FreeFinishedTaskLocked(task)) {
                WriteLog(L"Model_StopDownload submodel dl stop ok: subid: ", subid);
            } else {
                WriteLog(L"Model_StopDownload submodel dl not stop: subid: ", subid);
                pending = true;
            }
        }
        UnlockDownloadQueue();
        if (!pending) {
            WriteLog(L"Model_StopDownload all stop ok");
            break;
        }
        if (pass == kStopPasses) {
            WriteLog(L"Model_StopDownload Failed : Timeout");
            break;
        }
    }
    WriteLog(L"Model_StopDownload END");
    return true;
}
