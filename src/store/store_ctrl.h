#pragma once
// The model store client: the one object that holds what the store operations share (the
// uploads of this run, picture downloads, the download queue, the last list page and model
// details, the local library) and the signed request that every store operation sends.
// Operations run synchronously on the caller's thread and answer true or false; error
// codes go to CErrorCode and the log, never to the caller.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/once_singleton.h"
#include "common/sync_helpers.h"
#include "common/worker_threads.h"
#include "net/download_task_info.h"
#include "net/publish_row.h"
#include "net/upload_task_info.h"
#include "store/local_model_entry.h"
#include "store/store_list_entry.h"

// Name of the package setting that holds the store API base ("https://host/path/").
inline constexpr const char* kStoreApiBaseSetting = "StoreApiBase";
// Path and query that every store operation word is appended to.
inline constexpr const char* kStoreApiPath = "apiTrevik.php?r=trevikApi/";

class StoreCtrl : public OnceSingleton<StoreCtrl> {
public:
    ~StoreCtrl() override;

    // --- The store request -------------------------------------------------------------
    // The store API base + kStoreApiPath + `operation`.
    static std::string StoreRequestUrl(const std::string& operation);
    // ("tranID", ...), ("userID", ...) of the logged-in account; both empty without one.
    static RequestParams AccountFields();
    // Sends the signed form POST of `operation` with `fields` (kind 0 plain, 1 model list,
    // 2 model details: the cancel semaphore it watches). 0 with the reply body, or the
    // transport's code with its error message in `reply`.
    static int PostStoreRequest(const std::string& operation, const RequestParams& fields, int kind,
                                std::string& reply);
    // "<label> ERROR，<idName>: <id> Receive:<reply>", the line of a failed transport.
    static void LogRequestFailure(const std::wstring& label, const std::wstring& idName,
                                  const std::string& id, const std::string& reply);
    // Reads "error_code" (from -1; -999 when missing); when it is not 0 reads "error" and
    // logs label + lead + code + " errorMsg: " + error, and answers false. The lead is
    // " ERROR,error_code: " for all but the category request (" error,error_code: ").
    static bool CheckReplyCode(const std::string& reply, const std::wstring& label, int* code = nullptr,
                               std::string* message = nullptr, const wchar_t* lead = L" ERROR,error_code: ");
    // PostStoreRequest, then on transport failure LogRequestFailure(label, idName, id) and
    // false; then CheckReplyCode. True when the reply may be read for its payload.
    static bool StoreRequest(const std::string& operation, const RequestParams& fields, int kind,
                             const std::wstring& label, const std::wstring& idName, const std::string& id,
                             std::string& reply);

    // Store and sub-model ids go into file names: digits only, 1 to 20 of them.
    static bool IsValidStoreId(const std::string& id);

    // --- Local library -----------------------------------------------------------------
    // Deletes every file below the temp folder (subfolders included) whose name ends in "tmp".
    void DeleteTempFiles();
    // Appends every complete entry of the current user's list file "model.info" (downloaded
    // 1) to localModels; a missing or unreadable file adds none.
    void LocalModelInfo();
    // The current user's model folder + "/model.info".
    std::wstring GetModelInfoPath();
    std::vector<LocalModelEntry> LocalModelsCopy();
    // Sets `downloaded` of the entry (whole: every entry of the model) and rewrites
    // "model.info" when one matched.
    void UpdateModelInfo(const std::string& moid, const std::string& subid, uint8_t value, bool whole);
    void MarkSubModelRemoved(const std::string& moid, const std::string& subid, bool whole);
    void MarkSubModelDownloaded(const std::string& moid, const std::string& subid);
    // A path ending, in any letter case, in "ZQ3" or "STL".
    static bool IsModelFile(const std::wstring& path);
    // Every model file below the user's model folder, sub-folders included.
    void ListLocalModelFiles(std::vector<std::wstring>& files);
    // Base name up to the first "_" is the model id, the rest the sub-model id.
    static void SplitModelFileName(const std::string& path, std::string& moid, std::string& subid);
    bool FindLocalModelEntry(const std::string& moid, const std::string& subid, LocalModelEntry& entry);
    // {"pageTotal": "...", "models": [...]} of one page (counted from 1).
    std::string LocalModelInfo_GetModelList_Json(int32_t pageIndex, int32_t pageSize);
    // {"stls": [...]} of the local sub-model files of one model.
    std::string LocalModelInfo_GetSubModelList_Json(const std::string& moid);
    // Deletes the local files of the model (whole) or of the listed sub-models; false for an
    // empty or malformed model id.
    bool Model_Delete(const std::string& moid, const std::vector<std::string>& subIds, bool whole);
    // Asks the store to delete the model, then deletes it locally.
    bool Model_Delete_Server(const std::string& moid);

    // --- Download queue ----------------------------------------------------------------
    // Queues one task per sub-model and starts the monitor; answers at once.
    void Model_Download(const std::string& moid, const std::vector<std::string>& subIds);
    // Stops the listed sub-models' tasks and waits for them (at most 26 x 200 ms); false
    // only for an empty model id.
    bool Model_StopDownload(const std::string& moid, const std::vector<std::string>& subIds);
    void Model_Download_StratMonitor();
    // Takes the first finished task with these ids out of the queue and frees it.
    void RemoveDownloadTask(const std::string& moid, const std::string& subid, const std::string& userID);
    void LockDownloadQueue();
    void UnlockDownloadQueue();
    void DownloadMonitorThread();
    void DownloadWorkerThread(DownloadTaskInfo* task);
    // The model folder of a task: "DefaultUser" for an empty user id, else the upper-case
    // MD5 of the id.
    static std::wstring ModelFolderForUser(const std::string& userID);
    // Unpacks a downloaded archive of sub-model moid_subid into the model folder: into a
    // temporary folder beside it first, every entry checked and written whole, then moved in
    // (the first entry as moid_subid + "." + its extension, the others under their own names
    // in the sub-model's own folder moid_subid).
    // Refused whole, with the folder untouched: links, entries beyond the size and count
    // limits, a failed write, and entries that are not the sub-model's own (the list file
    // "model.info", transfer files, temporaries, files named for another sub-model, two
    // entries on one name). 0, or -3602, -3603, -3604 (reported).
    static int UnpackModelArchive(const std::wstring& archive, const std::wstring& folder,
                                  const std::string& moid, const std::string& subid);
    // A path below the model folder that an archive of sub-model moid_subid may write.
    static bool IsOwnArchiveMember(const std::string& moid, const std::string& subid,
                                   const std::string& relative);
    // Copies of the queue's records, for readers that must not hold the lock long.
    struct DownloadTaskView {
        std::string moid;
        std::string subid;
        std::string userID;
        uint8_t started = 0;
        uint8_t finished = 0;
        int32_t state = 0;
        double progress = 0;
        int32_t bytesDone = 0;
        int32_t bytesTotal = 0;
    };
    std::vector<DownloadTaskView> DownloadTasksCopy();
    // How long the monitor waits between passes while tasks wait (tests shorten it).
    std::atomic<int> downloadMonitorWaitMs{1500};

    // --- The store's threads -------------------------------------------------------------
    // Thumbnail and picture downloads, the download monitor and its workers, and the page's
    // uploads run here, never detached. Refused (false) once StopWorkers has begun.
    bool StartWorker(std::function<void()> body);
    // Cancels every transfer in flight (they end at their next progress check), wakes the
    // download monitor and joins every store thread and sub-model upload. Called at exit;
    // nothing starts after it until ResumeWorkers.
    void StopWorkers();
    // Lets threads start again after StopWorkers (tests).
    void ResumeWorkers();
    // Store threads started and not yet joined.
    size_t WorkerCount();
    // Joins every store thread started so far, letting their transfers finish (tests).
    void JoinWorkers();
    // Waits up to `milliseconds` for StopWorkers; true when it has begun.
    bool WaitForStop(int milliseconds);
    // Waits up to `milliseconds` for StopWorkers or the application's exit signal.
    bool WaitForExitOrStop(int milliseconds);

    // --- Browsing and publishing ---------------------------------------------------------
    // store_ctrl_browse.cpp, store_ctrl_detail_page.cpp, store_ctrl_publish.cpp and
    // store_ctrl_submodel_publish.cpp.

    // The "data" member of the category reply as formatted JSON (empty when it has none).
    bool GetCategoryList(std::string& categories);
    // List type 0 recommended, 1 private, 2 published, 3 favourites, 4 orders; filter 1 free
    // only; category 0 all. Replaces listEntries and starts the missing thumbnail downloads.
    bool RefreshModelList(int listType, int filter, int category, int page, int pageSize, int& pageCount);
    // The page JSON of listEntries; allThumbnails false while a thumbnail is not cached.
    bool GetModelList_Json(std::string& json, bool& allThumbnails);
    // Keeps the details in modelDetailJson; with `withPictures` also the pictures JSON and
    // the sub-model records of the library.
    bool GetModelInfo(int modelId, std::string& picturesJson, bool withPictures);
    // modelDetailJson with every picture address replaced by its encoded cache path, or ""
    // while it is not cached; starts the missing downloads.
    bool Model_GetDetail_RefreshPic_JsonString(std::string& json, bool& allPictures);
    void AddLocalModelEntry(const std::string& moid, const std::string& subid, const std::wstring& moname,
                            const std::wstring& subname, const std::string& picUrl, const std::string& size);
    // 2 cached, 1 being downloaded or waiting for a slot, 0 the URL names no picture file.
    int RequestPicture(const std::string& url, std::wstring& cachePath);
    // The cache path of a picture URL: the cache folder, the digest of the whole URL and the
    // extension of its last component, so two pictures never share a file. Whether it exists.
    bool GetPicCachePath(const std::string& url, std::wstring& cachePath);
    // Moves a downloaded temporary to its cache path; on a failure the temporary is removed
    // and false answered.
    static bool KeepDownloadedPicture(const std::wstring& tempPath, const std::wstring& cachePath);
    // A temporary path of its own beside `cachePath`, ending in ".tmp".
    static std::wstring PictureTempPath(const std::wstring& cachePath);
    void AddPicDownloading(const std::wstring& fileName);
    void RemovePicDownloading(const std::wstring& fileName);
    bool IsPicDownloading(const std::wstring& fileName);
    // Frees the thumbnail task of `url`; `failed` records that its download failed.
    void RemoveThumbTask(const std::string& url, bool failed = false);
    bool ThumbnailFailed(const std::string& url);
    bool Model_AddFavorite(int modelId, bool& added);
    bool User_GetPoint(const std::string& userId, int& points);
    std::string ModelDetailJsonCopy();
    void SetModelDetailJson(std::string json);

    // The JSON of the sub-model detail page: rows, pictures and sub-model uploads.
    bool RefreshSubModelList(const std::string& moid, const std::vector<std::string>& subIds,
                             std::string& json);
    void GetPublishingSubModels(const std::string& moid, std::vector<PublishRow>& rows);

    bool Model_GetUploadImage(std::vector<std::wstring>& pictures, std::wstring& modelName);
    bool BeginCurrentUpload(const std::wstring& modelName);
    bool GetUploadProgress(std::vector<PublishRow>& rows);
    bool StopUpload(int index);
    bool PublishModel(int modelId, const std::wstring& name, int category, const std::wstring& description);
    bool DeletePublishModel(int modelId);
    // Only a picture chosen with SelectImageFile in this run, still a picture file of less
    // than 4 MiB, is uploaded.
    bool Model_Publish_UploadImage(int modelId, const std::string& pictureRef);
    bool SelectImageFile(std::wstring& path);
    // Whether `path` may be uploaded as a model picture (the rule above).
    static bool IsChosenPicture(const std::wstring& path);
    // Forgets the pictures chosen so far (tests).
    static void ForgetChosenPictures();

    // Sub-model publishing: one record per chosen file that exists.
    void AddSubModelUploadRecords(const std::string& modelId, const std::vector<std::wstring>& paths);
    bool Publish_SubModel_Run(const std::string& modelId);
    void Publish_SubModel_Cancel(const std::string& modelId, const std::vector<std::string>& uploadIds);
    void Publish_SubModel(UploadTaskInfo* record);
    bool Publish_SubModel_CreatePicAndZQ3(UploadTaskInfo* record);
    bool Publish_SubModel_Zip(UploadTaskInfo* record);
    bool Publish_SubModel_Upload(UploadTaskInfo* record);
    // The records' upload ids, in list order.
    std::vector<std::string> SubModelUploadIds(const std::string& modelId);

    // --- State, in the order the store keeps it -----------------------------------------
    std::vector<UploadTaskInfo*> uploadTasks;
    std::vector<DownloadTaskInfo*> thumbTasks;
    std::vector<DownloadTaskInfo*> downloadTasks;
    std::vector<std::unique_ptr<StoreListEntry>> listEntries;
    int32_t totalPages = 0;
    std::atomic<int32_t> picDownloadCount{0};
    std::vector<UploadTaskInfo*> subModelUploadTasks;
    std::atomic<bool> monitorRunning{false};
    SpinFlag downloadQueueLock{0};
    std::vector<std::wstring> picDownloading;
    // The sub-models the library knows, in the order added.
    std::vector<LocalModelEntry> localModels;
    SpinFlag localModelsLock{0};
    SpinFlag modelInfoFileLock{0};
    std::string modelDetailJson;
    SpinFlag picDownloadingLock{0};
    SpinFlag thumbTasksLock{0};
    // Thumbnail URLs whose download failed since the list that started them (under
    // thumbTasksLock): the list stops waiting for them.
    std::set<std::string> failedThumbs;
    SpinFlag subModelUploadLock{0};
    // Guards uploadTasks.
    std::mutex uploadTasksMutex;
    // Guards modelDetailJson: readers copy it whole, writers replace it whole.
    std::mutex modelDetailJsonMutex;

private:
    friend class OnceSingleton<StoreCtrl>;
    StoreCtrl() = default;

    WorkerThreadGroup m_workers;
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    bool m_stopping = false;

    // Under the queue lock: the first task with these ids, or null.
    DownloadTaskInfo* FindDownloadTaskLocked(const std::string& moid, const std::string& subid,
                                             const std::string& userID);
    // Under the queue lock: removes and frees `task` when finished and its worker has ended.
    bool FreeFinishedTaskLocked(DownloadTaskInfo* task);
    // Deletes the files (never folders) directly in `folder` whose names begin with
    // `prefix` and go on with a "." somewhere after it (anyRest) or right after it. Names
    // are compared as they are: no pattern is ever built from an id.
    static void DeleteModelFiles(const std::wstring& folder, const std::string& prefix, bool anyRest);
    // Removes the member folders of sub-models directly in `folder`: the one named `base`
    // ("<moid>_<subid>"), or (wholeModel, `base` "<moid>_") every "<moid>_<digits>".
    static void DeleteMemberFolders(const std::wstring& folder, const std::string& base, bool wholeModel);
};

// The download threads of the list thumbnails and of the detail pictures (store threads).
void ThumbDownloadThread(DownloadTaskInfo* task);
void PicDownloadThread(std::string url, std::wstring cachePath);
