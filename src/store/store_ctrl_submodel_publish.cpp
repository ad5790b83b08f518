// Sub-model publishing: model files added to a store model of the user are exported into
// the native format with a panorama picture, packed into a zip and uploaded with the
// operation "update", one record of the model after the other. A published record is
// removed; a failed one stays and is tried again by the next run of its model.

#include <chrono>
#include <thread>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/host_helpers.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/zip_archive.h"
#include "net/network_ctrl.h"
#include "store/publish_scene.h"
#include "store/store_ctrl.h"

namespace {

constexpr size_t kZipNameLimit = 50;

class SubModelLock {
public:
    explicit SubModelLock(SpinFlag& flag) : m_flag(flag) {
        while (m_flag.exchange(1) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SubModelLock() { m_flag.store(0); }
    SubModelLock(const SubModelLock&) = delete;
    SubModelLock& operator=(const SubModelLock&) = delete;

private:
    SpinFlag& m_flag;
};

void DeleteIfNamed(const std::wstring& path) {
    if (!path.empty()) DeletePath(path);
}

// A packaging step failed: the record ends failed, the work folder is gone.
bool ZipFailure(UploadTaskInfo* record, const std::wstring& folder, const wchar_t* line, int code = 5) {
    record->done = 1;
    record->resultCode = code;
    record->publishState = kSubModelFailed;
    if (!folder.empty()) DeletePath(folder);
    if (line != nullptr) WriteLog(std::wstring_view(line));
    return false;
}

}  // namespace

void StoreCtrl::AddSubModelUploadRecords(const std::string& modelId, const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) {
        if (!IsFileExist(path)) continue;
        auto* record = new UploadTaskInfo;
        record->publishState = kSubModelSelected;
        record->done = 0;
        record->modelId = modelId;
        record->sourceFile = path;
        record->uploadId = std::to_string(GetRandomNumber(1, 999999));
        {
            SubModelLock lock(subModelUploadLock);
            subModelUploadTasks.push_back(record);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> StoreCtrl::SubModelUploadIds(const std::string& modelId) {
    std::vector<std::string> ids;
    SubModelLock lock(subModelUploadLock);
    for (const UploadTaskInfo* record : subModelUploadTasks)
        if (record->modelId == modelId) ids.push_back(record->uploadId);
    return ids;
}

bool StoreCtrl::Publish_SubModel_Run(const std::string& modelId) {
    {
        SubModelLock lock(subModelUploadLock);
        for (UploadTaskInfo* record : subModelUploadTasks) {
            const int state = record->publishState;
            if (record->modelId != modelId || state == kSubModelPreparing || state == kSubModelUploading)
                continue;
            record->publishState = kSubModelQueued;
            record->done = 0;
        }
    }
    PublishScene* controller = CurrentPublishScene();
    controller->SetUploadMode(true);
    bool started = false;
    for (;;) {
        bool busy = false, queued = false;
        {
            SubModelLock lock(subModelUploadLock);
            if (subModelUploadTasks.empty()) break;
            for (const UploadTaskInfo* record : subModelUploadTasks) {
                if (record->modelId != modelId) continue;
                const int state = record->publishState;
                if (state == kSubModelPreparing || state == kSubModelUploading) busy = true;
                if (state == kSubModelQueued) queued = true;
            }
        }
        if (!busy) {
            if (!queued) break;
            SubModelLock lock(subModelUploadLock);
            for (UploadTaskInfo* record : subModelUploadTasks) {
                const int state = record->publishState;
                if (record->modelId != modelId) continue;
                if (state != kSubModelSelected && state != kSubModelQueued &&
                    !(state == kSubModelFailed && record->done == 0))
                    continue;
                record->publishState = kSubModelPreparing;
                if (record->worker && record->worker->joinable()) record->worker->join();
                record->worker = std::make_unique<std::thread>(&StoreCtrl::Publish_SubModel, this, record);
                started = true;
                break;
            }
        }
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 500) == 0) break;
    }
    controller->SetUploadMode(false);
    controller->ExportPublishImages();
    controller->ShowTooLargeModelsWarning();
    return started;
}

void StoreCtrl::Publish_SubModel(UploadTaskInfo* record) {
    const std::wstring modelId = StringToWString(record->modelId);
    WriteLog(L"Publish_SubModel Begin ModelID: ", modelId, L" UploadID: ", StringToWString(record->uploadId));
    record->publishState = kSubModelPreparing;
    // A failed step removes what the earlier steps made.
    const auto fail = [&](const wchar_t* step, bool withZip) {
        DeleteIfNamed(record->jpegFile);
        DeleteIfNamed(record->exportedModel);
        if (withZip) DeleteIfNamed(record->zipFile);
        record->publishState = kSubModelFailed;
        record->done = 1;
        WriteLog(L"SubModel_Publish ERROR(", std::wstring_view(step), L"),ModelID: ", modelId);
    };
    if (!Publish_SubModel_CreatePicAndZQ3(record) || record->stopRequested) return fail(L"Pic&ZQ3", false);
    if (!Publish_SubModel_Zip(record) || record->stopRequested) return fail(L"Zip", true);
    DeleteIfNamed(record->jpegFile);
    DeleteIfNamed(record->exportedModel);
    if (Publish_SubModel_Upload(record) && !record->stopRequested) {
        DeleteIfNamed(record->zipFile);
        WriteLog(L"SubModel_Publish OK,ModelID: ", modelId);
        UploadTaskInfo* mine = nullptr;
        {
            SubModelLock lock(subModelUploadLock);
            for (auto it = subModelUploadTasks.begin(); it != subModelUploadTasks.end(); ++it) {
                if (*it == record) {
                    mine = record;
                    subModelUploadTasks.erase(it);
                    break;
                }
            }
        }
        // The record's destructor detaches this thread; a cancel that took it frees it itself.
        delete mine;
        return;
    }
    record->publishState = kSubModelFailed;
    record->done = 1;
    WriteLog(L"SubModel_Publish ERROR(Upload),ModelID: ", modelId);
}

bool StoreCtrl::Publish_SubModel_CreatePicAndZQ3(UploadTaskInfo* record) {
    WriteLog(L"Publish_SubModel_CreatePicAndZQ3 begin");
    std::wstring panorama, exported;
    if (!CurrentPublishScene()->ExportPublishFiles(record->sourceFile, panorama, exported)) {
        WriteLog(L"Publish_SubModel_CreatePicAndZQ3 end error");
        return false;
    }
    record->exportedModel = exported;
    if (IsFileExist(panorama)) {
        const std::wstring jpeg = ChangeFileExtension(panorama, L"jpg");
        if (Bmp2Jpg_1000(panorama, jpeg) == 0) record->jpegFile = jpeg;
    }
    WriteLog(L"Publish_SubModel_CreatePicAndZQ3 end ok");
    return true;
}

bool StoreCtrl::Publish_SubModel_Zip(UploadTaskInfo* record) {
    WriteLog(L"Publish_SubModel_Zip begin");
    const std::wstring temp = GetTempFolderPath();
    const std::wstring id = StringToWString(record->uploadId);
    const std::wstring folder = temp + L"/" + id;
    const std::wstring zip = temp + L"/" + id + L".zip";
    if (CreateDir(folder) != 0) return ZipFailure(record, L"", L"Publish_SubModel_Zip error1");
    if (record->stopRequested) return ZipFailure(record, folder, L"Publish_SubModel_Zip error2");
    if (!IsFileExist(record->exportedModel))
        return ZipFailure(record, folder, L"Publish_SubModel_Zip error3", 10);
    std::wstring base, extension;
    SplitFileName(record->exportedModel, base, extension);
    const std::wstring shortBase = base.size() > kZipNameLimit ? base.substr(0, kZipNameLimit) : base;
    const std::wstring modelCopy = folder + L"/" + shortBase + (extension.empty() ? L"" : L"." + extension);
    CopyFiles(record->exportedModel, modelCopy);
    if (!IsFileExist(modelCopy)) return ZipFailure(record, folder, nullptr);
    if (record->stopRequested) return ZipFailure(record, folder, L"Publish_SubModel_Zip error4");
    std::vector<std::wstring> files{modelCopy};
    if (!record->jpegFile.empty() && IsFileExist(record->jpegFile)) {
        std::wstring jpegBase, jpegExtension;
        SplitFileName(record->jpegFile, jpegBase, jpegExtension);
        const std::wstring pictureCopy = folder + L"/" + base + L"_1" + L"." + jpegExtension;
        CopyFiles(record->jpegFile, pictureCopy);
        if (!IsFileExist(pictureCopy)) return ZipFailure(record, folder, L"Publish_SubModel_Zip error5");
        files.push_back(pictureCopy);
    }
    if (record->stopRequested) return ZipFailure(record, folder, L"Publish_SubModel_Zip error6");
    if (ZipFile(files, zip) != 0) {
        WriteLog(L"SubModel_Publish Zip Error:", zip);
        return ZipFailure(record, folder, nullptr);
    }
    if (record->stopRequested) return ZipFailure(record, folder, L"Publish_SubModel_Zip error7");
    DeletePath(folder);
    record->zipFile = zip;
    WriteLog(L"Publish_SubModel_Zip end");
    return true;
}

bool StoreCtrl::Publish_SubModel_Upload(UploadTaskInfo* record) {
    if (!IsFileExist(record->zipFile)) return false;
    record->publishState = kSubModelUploading;
    const RequestParams account = AccountFields();
    UploadFormInfo form;
    form.flags =
        UploadFormInfo::kFile | UploadFormInfo::kTranID | UploadFormInfo::kUserID | UploadFormInfo::kModelId;
    form.filePath = record->zipFile;
    form.tranID = StringToWString(account.at(0).second);
    form.userID = StringToWString(account.at(1).second);
    form.moid = StringToWString(record->modelId);
    return NetworkCtrl::instance()->UploadFile(StoreRequestUrl("update"), form, record) == 0;
}

void StoreCtrl::Publish_SubModel_Cancel(const std::string&, const std::vector<std::string>& uploadIds) {
    std::vector<UploadTaskInfo*> taken;
    {
        SubModelLock lock(subModelUploadLock);
        for (const std::string& id : uploadIds) {
            for (auto it = subModelUploadTasks.begin(); it != subModelUploadTasks.end(); ++it) {
                if ((*it)->uploadId == id) {
                    taken.push_back(*it);
                    subModelUploadTasks.erase(it);
                    break;
                }
            }
        }
    }
    if (taken.empty()) return;
    CurrentPublishScene()->SetCancelFlag();
    for (UploadTaskInfo* record : taken) {
        record->stopRequested = 1;
        if (record->worker && record->worker->joinable()) record->worker->join();
        delete record;
    }
}
