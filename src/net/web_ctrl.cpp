/*
 * Fetches the banner and video lists, caches them in the configuration and serves them from there.
 * DownloadAndUpdateDB checks a whole list before it writes anything, enters the default picture
 * for a file not on disk and may queue that file for download. A worker that has saved a picture
 * calls DownloadAndUpdateDB again without downloads, which puts the real path into the cache.
 * GetListJson reads the cache and looks for the files once more, so it does not wait for the
 * network.
 */
#include "net/web_ctrl.h"

#include <cjson/cJSON.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/json_readers.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/download_task_info.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "net/transfer_settings.h"
#include "params/database_ctrl.h"

namespace {

// What differs between the two lists; the code is shared and picks its row by kind.
struct ListTraits {
    const char* path;
    bool random;
    const char* pictureMember;
    const char* configKey;
    const wchar_t* folder;
    const wchar_t* defaultPicture;
    const char* defaultTitle;
    const char* defaultLinkPath;
    const wchar_t* readName;
};

// Indexed by WebListKind, so the banner row must stay at 0 and the video row at 1.
const ListTraits kTraits[2] = {
    {"/banner/", false, "path", "Banner", L"Data/Banner", L"banner_default.jpg", "", "",
     L"GetBannerInfo_Json"},
    {"/face/index.php?r=getVideo", true, "url_pic", "Video", L"Data/Video", L"video_default.jpg", "No file",
     "/downloads/", L"GetVideoInfo_Json"},
};

std::string CloudHost() {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    return host;
}

std::wstring PictureFolder(const ListTraits& traits) {
    return GetConfigFilePath(false) + L"/" + traits.folder;
}

std::wstring DefaultPicturePath(const ListTraits& traits) {
    return GetResourcePath() + L"/" + traits.defaultPicture;
}

// Base name plus "." and the extension when there is one.
std::wstring JoinName(const std::wstring& name) {
    std::wstring base, extension;
    SplitFileName(name, base, extension);
    return extension.empty() ? base : base + L"." + extension;
}

std::string PrintFormatted(const cJSON* item) {
    // cJSON_Print allocates the text, so it is copied and freed here; a failed print gives an
    // empty text.
    char* printed = cJSON_Print(item);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    return text;
}

// The picture downloads: a queue worked off by at most kMaxPictureDownloads threads.
struct PictureJob {
    std::string address;
    std::wstring localPath;
    int kind;
};

class PictureDownloads {
public:
    void Add(PictureJob job) {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A file still waiting in the queue is not queued twice, so repeated list updates do not
        // pile up jobs.
        for (const PictureJob& queued : m_queue)
            if (queued.localPath == job.localPath) return;
        m_queue.push_back(std::move(job));
        // The count rises under the lock before the thread starts, so parallel calls cannot pass
        // the bound. Of six jobs added in quick succession, four start a thread and two wait for
        // the first free worker.
        if (m_running < kMaxPictureDownloads) {
            ++m_running;
            std::thread([this] { Work(); }).detach();
        }
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A job being worked on has left the queue, so an empty queue alone does not mean that the
        // work is over.
        m_idle.wait(lock, [this] { return m_running == 0 && m_queue.empty(); });
    }

private:
    void Work() {
        for (;;) {
            PictureJob job;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (m_queue.empty()) {
                    // The empty check and the decrement happen under the lock that Add takes. A
                    // new job is therefore either seen by this worker or finds the count already
                    // lowered and starts a thread; it cannot be left behind.
                    --m_running;
                    m_idle.notify_all();
                    return;
                }
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Runs without the lock, so Add and the other workers go on during the transfer. The
            // worker still counts as running, so Wait also covers the cache update that follows
            // the download.
            DownloadPicThread(job);
        }
    }
    static void DownloadPicThread(const PictureJob& job);

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<PictureJob> m_queue;
    int m_running = 0;
};

PictureDownloads& Downloads() {
    // Never deleted: the workers are detached and may still use the queue and its mutex while
    // static objects are destroyed at process exit.
    static PictureDownloads* downloads = new PictureDownloads();
    return *downloads;
}

void PictureDownloads::DownloadPicThread(const PictureJob& job) {
    WriteLog(L"Download Banner And Video Pic,URL: ", StringToWString(job.address));
    std::wstring folder, base, extension;
    GetParentFolder(job.localPath, folder);
    SplitFileName(job.localPath, base, extension);
    // The picture is loaded into a .tmp file beside its target and moved when complete, because
    // the list code takes an existing file for a finished picture.
    const std::wstring temporary = folder + L"/" + base + L".tmp";
    DownloadTaskInfo task;
    if (NetworkCtrl::instance()->DownloadFile_PIC(job.address, temporary, &task) != 0) {
        DeletePath(temporary);
        return;
    }
    if (MoveFiles(temporary, job.localPath) != 0) {
        WriteLog(L"Download Banner And Video Pic, could not keep it: ", job.localPath);
        DeletePath(temporary);
        return;
    }
    // With false the refresh rewrites the cache and nothing more; true would queue the missing
    // pictures again, including those another worker is loading.
    WebCtrl::instance()->DownloadAndUpdateDB(job.kind, false);
}

}  // namespace

WebCtrl::~WebCtrl() = default;

int WebCtrl::OpenDatabase() {
    return DatabaseCtrl::instance()->DB_PrintParams_Open();
}

int WebCtrl::CloseDatabase() {
    return DatabaseCtrl::instance()->DB_PrintParams_Close();
}

bool WebCtrl::IsSafePictureName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Explicit ASCII ranges keep the locale from widening the set; slashes, backslashes,
        // percent signs and non-ASCII bytes are refused.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string WebCtrl::PictureNameFromAddress(const std::string& address) {
    constexpr std::string_view scheme = "https://";
    if (address.size() <= scheme.size() || address.compare(0, scheme.size(), scheme) != 0) return {};
    std::string path = address.substr(scheme.size());
    // Query and fragment are cut before the last slash is searched, since they may contain slashes
    // too: the path "host/a/b.png?x=/c" gives "b.png".
    path = path.substr(0, path.find_first_of("?#"));
    const size_t slash = path.find('/');
    // A bare host has no file name. A path ending in a slash gets past this line with an empty
    // name, which IsSafePictureName refuses.
    if (slash == std::string::npos) return {};
    const std::string name = path.substr(path.rfind('/') + 1);
    return IsSafePictureName(name) ? name : std::string();
}

int WebCtrl::DownloadAndUpdateDB(int kind, bool startDownloads) {
    // Guards the index into kTraits; an unknown kind does nothing and counts as success.
    if (kind != Banner && kind != Video) return 0;
    const ListTraits& traits = kTraits[kind];
    std::string reply;
    const int result =
        SendRequestToServer("https://" + CloudHost() + traits.path, reply, traits.random ? 1 : 0, 30, 1);
    if (result != 0) return ReportError(result, L"", L"DownloadAndUpdateDB");
    JsonTreePtr tree(cJSON_Parse(reply.c_str()), &cJSON_Delete);
    if (!tree || cJSON_GetArraySize(tree.get()) < 1)
        return ReportError(kWebListUnusable, StringToWString(reply), L"DownloadAndUpdateDB");

    struct Item {
        std::string address;
        std::string name;
        std::string url;
        std::string title;
    };
    // The items are collected first, so a return from the loop below leaves the cached list as it
    // was and queues no download.
    std::vector<Item> items;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, tree.get()) {
        Item item;
        Json_GetData(element, traits.pictureMember, item.address);
        // An element without a picture is left out and does not fail the list.
        if (item.address.empty()) continue;
        // The server names the files we write: an address that is not https or whose name
        // could leave the picture folder makes the whole list unusable.
        item.name = PictureNameFromAddress(item.address);
        if (item.name.empty())
            return ReportError(kWebListUnusable, L"unsafe picture address " + StringToWString(item.address),
                               L"DownloadAndUpdateDB");
        Json_GetData(element, "url", item.url);
        Json_GetData(element, "title", item.title);
        items.push_back(std::move(item));
    }

    JsonTreePtr list(cJSON_CreateArray(), &cJSON_Delete);
    const std::wstring folder = PictureFolder(traits);
    for (const Item& item : items) {
        cJSON* object = cJSON_CreateObject();
        cJSON_AddItemToObject(object, "url", cJSON_CreateString(item.url.c_str()));
        cJSON_AddItemToObject(object, "title", cJSON_CreateString(item.title.c_str()));
        const std::wstring local = folder + L"/" + JoinName(StringToWString(item.name));
        std::wstring picture = local;
        // Until the file is there the entry shows the default picture; the worker's later call
        // finds the file and enters its own path.
        if (!IsFileExist(local)) {
            if (startDownloads) {
                CreateDir(folder);
                Downloads().Add({item.address, local, kind});
            }
            picture = DefaultPicturePath(traits);
        }
        cJSON_AddItemToObject(object, "path", cJSON_CreateString(UrlEncodeW(picture).c_str()));
        // The array takes ownership of the object, so it is freed together with the list.
        cJSON_AddItemToArray(list.get(), object);
    }
    WriteConfigItem("Global", traits.configKey, list.get());
    return 0;
}

// The kind must be Banner or Video, as it is used as an index without a check; both callers pass a
// constant.
void WebCtrl::GetListJson(int kind, std::string& text) {
    const ListTraits& traits = kTraits[kind];
    const std::string defaultPath = UrlEncodeW(DefaultPicturePath(traits));
    std::string cached;
    if (ReadConfigItem("Global", traits.configKey, cached) != 0 || cached.empty()) {
        WriteLog(std::wstring(traits.readName) + L" ReadConfig Error,Create Defalut Info");
        // This one-entry list is returned but not cached, so the defaults are built anew until a
        // fetch has stored a list.
        JsonTreePtr list(cJSON_CreateArray(), &cJSON_Delete);
        cJSON* object = cJSON_CreateObject();
        cJSON_AddItemToObject(object, "path", cJSON_CreateString(defaultPath.c_str()));
        cJSON_AddItemToObject(object, "title", cJSON_CreateString(traits.defaultTitle));
        cJSON_AddItemToObject(
            object, "url", cJSON_CreateString(("https://" + CloudHost() + traits.defaultLinkPath).c_str()));
        cJSON_AddItemToArray(list.get(), object);
        text = PrintFormatted(list.get());
    } else if (JsonTreePtr list(cJSON_Parse(cached.c_str()), &cJSON_Delete); !list) {
        // A cached text that does not parse is returned unchanged.
        text = cached;
    } else {
        cJSON* element = nullptr;
        cJSON_ArrayForEach(element, list.get()) {
            const cJSON* path = cJSON_GetObjectItemCaseSensitive(element, "path");
            if (!cJSON_IsString(path)) continue;
            const std::string stored = path->valuestring;
            // Only the file name of the stored path counts, and it is looked up in the picture
            // folder. Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text
            // is the name.
            const std::wstring name = JoinName(StringToWString(stored.substr(stored.rfind('/') + 1)));
            const std::wstring file = PictureFolder(traits) + L"/" + name;
            if (IsFileExist(file)) continue;
            // The old member must go first, because cJSON_AddItemToObject appends without
            // replacing and would leave two "path" members. This frees the node behind path;
            // stored is a copy.
            cJSON_DeleteItemFromObjectCaseSensitive(element, "path");
            cJSON_AddItemToObject(element, "path", cJSON_CreateString(defaultPath.c_str()));
            if (kind == Banner)
                WriteLog(L"发现了一个没有的banner图片: " + file + L" 改为默认的地址: " +
                         StringToWString(defaultPath));
        }
        text = PrintFormatted(list.get());
    }
    if (DetailedTransferLog) WriteLog(std::wstring(traits.readName) + L" OK:", StringToWString(text));
}

void WebCtrl::GetBannerInfo_Json(std::string& text) {
    GetListJson(Banner, text);
}

void WebCtrl::GetVideoInfo_Json(std::string& text) {
    GetListJson(Video, text);
}

void WebCtrl::WaitForPictureDownloads() {
    Downloads().Wait();
}

int DownloadBannerInfo() {
    const int result = WebCtrl::instance()->DownloadAndUpdateDB(Banner, true);
    // The failure was already reported inside the call and is reported once more under this name.
    if (result != 0) ReportError(result, L"", L"DownloadBannerInfo");
    return result;
}

int DownloadVideoInfo() {
    const int result = WebCtrl::instance()->DownloadAndUpdateDB(Video, true);
    if (result != 0) ReportError(result, L"", L"DownloadVideoInfo");
    return result;
}
