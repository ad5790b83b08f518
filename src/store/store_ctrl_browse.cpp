// Browsing the store: categories, the model lists with their thumbnails, a model's details
// with its pictures, likes and points. Pictures are downloaded once into the picture cache
// by threads of their own; the page asks again until every picture it needs is on disk.

#include <cjson/cJSON.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/data_folders.h"
#include "common/digest.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "store/store_ctrl.h"

namespace {

// Limits the detail pictures that RequestPicture starts; RefreshModelList starts its thumbnail
// threads without consulting it.
constexpr int kMaxPictureDownloads = 5;

// The flag taken by exchange, retried after `pause`.
class SpinHold {
public:
    // An exchange that returns 0 means the flag was free and is now ours. The flag is not
    // recursive: a thread that takes it again while holding it waits forever, so methods that take
    // a flag must be called outside a hold on it.
    SpinHold(SpinFlag& flag, std::chrono::milliseconds pause) : m_flag(flag) {
        while (m_flag.exchange(1) != 0) std::this_thread::sleep_for(pause);
    }
    ~SpinHold() { m_flag.store(0); }
    // A copy would release the flag a second time, possibly while another thread holds it.
    SpinHold(const SpinHold&) = delete;
    SpinHold& operator=(const SpinHold&) = delete;

private:
    SpinFlag& m_flag;
};

// The name of the picture a URL names, and whether it has one. "." and ".." name the cache
// folder or its parent, never a picture.
bool PictureName(const std::string& url, std::wstring& base, std::wstring& extension) {
    base.clear();
    extension.clear();
    // A URL ending in "/" has no last component to take a name from.
    if (url.empty() || url.back() == '/') return false;
    SplitFileName(StringToWString(url), base, extension);
    if (base.empty() && extension.empty()) return false;
    // The name is put together again before the test, so "." and ".." are caught however the split
    // divided them.
    const std::wstring name = extension.empty() ? base : base + L"." + extension;
    return name != L"." && name != L"..";
}

std::wstring FileNameOf(const std::wstring& base, const std::wstring& extension) {
    return extension.empty() ? base : base + L"." + extension;
}

// The cache keeps the extension only (it tells the page scheme the picture's type), and
// only when it is a plain word: the rest of the name is the URL's digest.
std::wstring CacheExtension(const std::wstring& extension) {
    if (extension.empty() || extension.size() > 8) return {};
    // One other character drops the whole extension: "jpg?w=2" fails at the "?", and the cache
    // file is then named by the digest alone.
    for (const wchar_t c : extension)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))) return {};
    return extension;
}

// The last path component of a cache path.
std::wstring CacheFileName(const std::wstring& cachePath) {
    const size_t slash = cachePath.find_last_of(L'/');
    return slash == std::wstring::npos ? cachePath : cachePath.substr(slash + 1);
}

// A missing or non-numeric member gives an empty text, which keeps it apart from a real 0; IntOf
// answers 0 for both. A null object is accepted by these three readers, since cJSON finds no
// member in it.
std::string IntText(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? std::to_string(item->valueint) : std::string();
}

int IntOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

std::string TextOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : std::string();
}

// Every byte but the letters, the digits and "-", ".", "_", "~" as "%XX".
std::string PercentEncodeUnreserved(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Read as unsigned, so that bytes above 127 give table indexes from 0 to 15. The byte 0xE9
    // becomes "%E9": 0xE9 >> 4 is 14, the "E", and 0xE9 & 15 is 9.
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool CopyField(char* field, size_t size, const std::string& text) {
    // The terminating zero needs a place too, so a field of 8 bytes takes at most 7 characters. A
    // longer text is refused rather than cut, because a cut URL or path would name something else.
    if (text.size() >= size) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

std::string PrintJson(const cJSON* json, bool formatted) {
    char* text = formatted ? cJSON_Print(json) : cJSON_PrintUnformatted(json);
    // cJSON answers null when it cannot print, which becomes an empty text here. The buffer
    // belongs to cJSON's allocator and is released through cJSON_free after the copy.
    std::string out = text != nullptr ? text : "";
    cJSON_free(text);
    return out;
}

}  // namespace

bool StoreCtrl::GetCategoryList(std::string& categories) {
    std::string reply;
    if (PostStoreRequest("category", {}, kStoreRequestPlain, reply) != 0) {
        WriteLog(L"GetCategoryList error,return null");
        return false;
    }
    if (!CheckReplyCode(reply, L"GetCategoryList", nullptr, nullptr, L" error,error_code: ")) return false;
    // The result is not examined: a reply with code 0 but no "data" still counts as a success.
    Json_GetData_ArrayString(reply, "data", categories);
    return true;
}

bool StoreCtrl::RefreshModelList(int listType, int filter, int category, int page, int pageSize,
                                 int& pageCount) {
    static const char* const kWords[] = {"vRecommendList", "vMyPrivateList", "vMyPublishList", "vMyFavList",
                                         "vMyOrderList"};
    // A list type outside 0 to 4 falls back to the recommended list instead of indexing past the
    // table.
    const char* word = listType >= 0 && listType <= 4 ? kWords[listType] : kWords[0];
    RequestParams fields = AccountFields();
    fields.emplace_back("page", std::to_string(page));
    fields.emplace_back("pageSize", std::to_string(pageSize));
    fields.emplace_back("type", filter == 1 ? "3" : "");
    // Category 0 means no restriction and is sent as an empty field, not as "0".
    fields.emplace_back("category", category == 0 ? "" : std::to_string(category));
    std::string reply;
    if (PostStoreRequest(word, fields, kStoreRequestModelList, reply) != 0) {
        WriteLog(L"RefreshModelList ERROR: ", StringToWString(reply));
        return false;
    }
    if (!CheckReplyCode(reply, L"RefreshModelList")) return false;
    std::string data;
    // Up to here a failure returns with listEntries and totalPages as they were, so the previous
    // list stays usable.
    if (Json_GetData_ArrayString(reply, "data", data) != 0 || data.empty()) {
        WriteLog(L"RefreshModelList ERROR,Json_GetData_ArrayString error or strData == null");
        return false;
    }
    int total = -999;
    const bool hasTotal = Json_GetData_INT(reply, "totalPage", total) == 0;
    totalPages = total;
    // A reply without "totalPage" still delivers its rows; the caller recognises it by -1.
    pageCount = hasTotal ? total : -1;

    // Frees the entries of the previous page, so no pointer to one may be kept across a refresh.
    listEntries.clear();
    cJSON* items = cJSON_Parse(data.c_str());
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, items) {
        auto entry = std::make_unique<StoreListEntry>(StoreListEntry::FromReplyItem(item));
        const std::string url = TextOf(item, "thumbImg");
        std::wstring cachePath;
        // Only the path matters here. It stays empty when the URL names no picture, and the test
        // below then starts no download.
        GetPicCachePath(url, cachePath);
        entry->thumbnailPath = cachePath;
        entry->thumbnailUrl = url;
        std::wstring base, extension;
        if (!cachePath.empty() && !IsFileExist(cachePath) && PictureName(url, base, extension)) {
            const std::wstring tempPath = PictureTempPath(cachePath);
            // The record's fields are borrowed for this download: moid carries the URL, subid the
            // cache path and userID the temporary path. ThumbDownloadThread reads them back in the
            // same roles, and the searches in thumbTasks compare moid with the URL.
            auto task = std::make_unique<DownloadTaskInfo>();
            // A URL or path beyond the record's fields gets no thumbnail.
            if (CopyField(task->moid, sizeof task->moid, url) &&
                CopyField(task->subid, sizeof task->subid, WStringToString(cachePath)) &&
                CopyField(task->userID, sizeof task->userID, WStringToString(tempPath))) {
                DownloadTaskInfo* started = nullptr;
                {
                    // Listed before its thread starts, so the thread's removal always finds it.
                    SpinHold hold(thumbTasksLock, std::chrono::milliseconds(2));
                    bool running = false;
                    // Rows that share a picture, and a refresh while an earlier download still
                    // runs, use the task already listed; the new record is then freed at the end
                    // of its scope.
                    for (const DownloadTaskInfo* t : thumbTasks) running = running || url == t->moid;
                    if (!running) {
                        CreateDir(GetCacheFolderPath());
                        // A new attempt cancels the earlier failure, so the page waits for this
                        // thumbnail again.
                        failedThumbs.erase(url);
                        // From here the list's record is freed by RemoveThumbTask, not by the
                        // unique_ptr.
                        started = task.release();
                        thumbTasks.push_back(started);
                    }
                }
                // Outside the hold, because RemoveThumbTask takes the same flag. When the store is
                // stopping no thread will ever free the record, so it is taken out here, without
                // being marked as failed.
                if (started != nullptr && !StartWorker([started] { ThumbDownloadThread(started); }))
                    RemoveThumbTask(url, false);
            } else {
                // Never fetched: the list must not wait for it.
                SpinHold hold(thumbTasksLock, std::chrono::milliseconds(2));
                failedThumbs.insert(url);
            }
        }
        listEntries.push_back(std::move(entry));
    }
    cJSON_Delete(items);
    return true;
}

void ThumbDownloadThread(DownloadTaskInfo* task) {
    // The three values are copied out first, since the record is deleted by the RemoveThumbTask
    // call at the end, which is still given the URL.
    const std::string url = task->moid;
    const std::wstring cachePath = StringToWString(task->subid);
    const std::wstring tempPath = StringToWString(task->userID);
    bool kept = false;
    if (NetworkCtrl::instance()->DownloadFile_PIC(url, tempPath, task) != 0)
        DeletePath(tempPath);
    else
        kept = StoreCtrl::KeepDownloadedPicture(tempPath, cachePath);
    // Must stay the last step: `task` is gone afterwards. By now the picture is in place or its
    // failure is known, so the list never drops a task whose outcome is still open.
    StoreCtrl::instance()->RemoveThumbTask(url, !kept);
}

void StoreCtrl::RemoveThumbTask(const std::string& url, bool failed) {
    DownloadTaskInfo* doomed = nullptr;
    {
        SpinHold hold(thumbTasksLock, std::chrono::milliseconds(2));
        for (auto it = thumbTasks.begin(); it != thumbTasks.end(); ++it) {
            if (url == (*it)->moid) {
                doomed = *it;
                thumbTasks.erase(it);
                break;
            }
        }
        // Recorded in the same hold as the removal. Between two separate holds a refresh could
        // start the URL again, and the late entry would mark the new attempt as failed.
        if (failed) failedThumbs.insert(url);
    }
    // The record left the list under the flag, so it can be freed without it; with no match this
    // deletes null, which does nothing.
    delete doomed;
}

bool StoreCtrl::KeepDownloadedPicture(const std::wstring& tempPath, const std::wstring& cachePath) {
    std::error_code ec;
    // The temporary lies in the cache file's own folder, so this is a rename within one directory:
    // a reader finds either no file or the complete one, never a part. An existing file of that
    // name is replaced.
    std::filesystem::rename(WStringToString(tempPath), WStringToString(cachePath), ec);
    if (!ec) return true;
    WriteLog(L"KeepDownloadedPicture ERROR: ", cachePath, L" ", StringToWString(ec.message()));
    DeletePath(tempPath);
    return false;
}

std::wstring StoreCtrl::PictureTempPath(const std::wstring& cachePath) {
    static std::atomic<unsigned> next{0};
    std::wstring base, extension, folder;
    SplitFileName(cachePath, base, extension);
    GetParentFolder(cachePath, folder);
    // Process id and counter keep simultaneous downloads of one picture apart, also between two
    // running processes. In process 4711 the first temporary for "ab12.jpg" is "ab12-4711-1.tmp".
    return folder + L"/" + base + L"-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++next) +
           L".tmp";
}

bool StoreCtrl::GetModelList_Json(std::string& json, bool& allThumbnails) {
    // Stays true when each row has its file on disk or its URL among the failed ones: with two
    // rows cached and one failed the answer is true, and the failed row carries an empty "mImage".
    allThumbnails = true;
    cJSON* page = cJSON_CreateObject();
    cJSON_AddStringToObject(page, "pageTotal", std::to_string(totalPages).c_str());
    cJSON* models = cJSON_AddArrayToObject(page, "models");
    for (const auto& entry : listEntries) {
        cJSON* model = cJSON_CreateObject();
        // Numbers go to the page as texts, here and in the members below.
        cJSON_AddStringToObject(model, "mId", std::to_string(entry->modelId).c_str());
        cJSON_AddStringToObject(model, "mName", entry->name.c_str());
        cJSON_AddStringToObject(model, "mFav", std::to_string(entry->likes).c_str());
        cJSON_AddStringToObject(model, "mCount", std::to_string(entry->modelCount).c_str());
        std::string image;
        if (!entry->thumbnailPath.empty() && IsFileExist(entry->thumbnailPath))
            image = UrlEncodeW(entry->thumbnailPath);
        else if (!ThumbnailFailed(entry->thumbnailUrl))
            allThumbnails = false;
        cJSON_AddStringToObject(model, "mImage", image.c_str());
        cJSON_AddStringToObject(model, "mUploadFinished", entry->uploadFinished ? "1" : "0");
        cJSON_AddItemToArray(models, model);
    }
    json = PrintJson(page, true);
    cJSON_Delete(page);
    return true;
}

bool StoreCtrl::GetModelInfo(int modelId, std::string& picturesJson, bool withPictures) {
    const std::string id = std::to_string(modelId);
    RequestParams fields = AccountFields();
    fields.emplace_back("moid", id);
    std::string reply;
    if (!StoreRequest("info", fields, kStoreRequestModelInfo, L"GetModelInfo", L"mID", id, reply))
        return false;
    std::string data;
    if (Json_GetData_ArrayString(reply, "data", data) != 0 || data.empty()) {
        WriteLog(L"GetModelList ERROR,Json_GetData_ArrayString error or strData == null");
        return false;
    }
    // Details that do not parse, or whose "Description" is not a text, are kept exactly as
    // received.
    if (cJSON* details = cJSON_Parse(data.c_str())) {
        const cJSON* description = cJSON_GetObjectItemCaseSensitive(details, "Description");
        if (cJSON_IsObject(details) && cJSON_IsString(description)) {
            // Encoded before the member is deleted, because `description` points into `details`
            // and is freed with it.
            const std::string encoded = PercentEncodeUnreserved(description->valuestring);
            cJSON_DeleteItemFromObjectCaseSensitive(details, "Description");
            cJSON_AddStringToObject(details, "Description", encoded.c_str());
            data = PrintJson(details, true);
        }
        cJSON_Delete(details);
    }
    // Stored before the pictures are looked at, since Model_GetDetail_RefreshPic_JsonString works
    // on the stored details and not on `data`.
    SetModelDetailJson(data);
    if (!withPictures) return true;

    bool allPictures = true;
    // A failure here only empties the pictures JSON; the details are already stored and the call
    // still succeeds.
    if (!Model_GetDetail_RefreshPic_JsonString(picturesJson, allPictures)) picturesJson.clear();
    // Parsed from the local `data`, which still holds the picture URLs, so the library records the
    // address and not a cache path. If it does not parse, mId reads as 0 and nothing is recorded.
    cJSON* details = cJSON_Parse(data.c_str());
    const int mId = IntOf(details, "mId");
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(details, "Name");
    if (mId != 0 && cJSON_IsString(name)) {
        const std::string picUrl = TextOf(details, "thumbImg");
        const cJSON* stl = nullptr;
        cJSON_ArrayForEach(stl, cJSON_GetObjectItemCaseSensitive(details, "stls")) {
            const cJSON* subName = cJSON_GetObjectItemCaseSensitive(stl, "modelName");
            const std::string size = IntText(stl, "fileSize");
            // A sub-model needs an id other than 0, a name and a size. A "fileSize" of 0 gives the
            // text "0" and passes; a missing one gives an empty text and the row is skipped.
            if (IntOf(stl, "modelId") == 0 || !cJSON_IsString(subName) || size.empty()) continue;
            AddLocalModelEntry(std::to_string(mId), IntText(stl, "modelId"),
                               StringToWString(name->valuestring), StringToWString(subName->valuestring),
                               picUrl, size);
        }
    }
    cJSON_Delete(details);
    return true;
}

bool StoreCtrl::Model_GetDetail_RefreshPic_JsonString(std::string& json, bool& allPictures) {
    // The replacements are made in a parsed copy. The stored details keep their URLs, so each
    // later call can look again for pictures that have arrived since.
    const std::string text = ModelDetailJsonCopy();
    cJSON* details = cJSON_Parse(text.c_str());
    if (details == nullptr) {
        WriteLog(L"Model_GetDetail_RefreshPic_JsonString ERROR,json == NULL");
        return false;
    }
    bool all = true;
    // Replaces the URL member by its encoded cache path, or "" while it is not cached.
    const auto pictureRule = [&](cJSON* object, const char* member) {
        const std::string url = TextOf(object, member);
        // A missing or empty member is left alone and does not hold back `all`.
        if (url.empty()) return;
        std::wstring cachePath;
        const int state = RequestPicture(url, cachePath);
        const std::string value = state == 2 ? UrlEncodeW(cachePath) : std::string();
        if (state != 2) all = false;
        // The URL was copied above, so its member can go. Only the members of `object` are
        // relinked, not the array that is being walked by the caller.
        cJSON_DeleteItemFromObjectCaseSensitive(object, member);
        cJSON_AddStringToObject(object, member, value.c_str());
    };
    cJSON* thumbs = cJSON_GetObjectItemCaseSensitive(details, "thumbs");
    if (thumbs == nullptr) {
        WriteLog(L"Model_GetDetail_RefreshPic_JsonString ERROR,json_thumbs == NULL");
    } else {
        int count = 0;
        cJSON* thumb = nullptr;
        cJSON_ArrayForEach(thumb, thumbs) {
            // The first three thumbs are handled with `count` at 0, 1 and 2; the fourth ends the
            // loop, and it and those after it keep their URLs.
            if (count++ == 3) break;
            pictureRule(thumb, "originImg");
            pictureRule(thumb, "thumbImg");
        }
    }
    cJSON* stls = cJSON_GetObjectItemCaseSensitive(details, "stls");
    // Unlike missing "thumbs", which are only logged, missing "stls" fail the call and leave
    // `json` and `allPictures` unset.
    if (stls == nullptr) {
        WriteLog(L"Model_GetDetail_RefreshPic_JsonString ERROR,json_stls == NULL");
        cJSON_Delete(details);
        return false;
    }
    cJSON* stl = nullptr;
    cJSON_ArrayForEach(stl, stls) {
        cJSON* images = cJSON_GetObjectItemCaseSensitive(stl, "thumbImg");
        // One sub-model without a picture array does not stop the others; it stays in the JSON
        // unchanged.
        if (!cJSON_IsArray(images)) {
            WriteLog(L"Model_GetDetail_RefreshPic_JsonString ERROR,json_thumbs == NULL");
            continue;
        }
        cJSON* image = nullptr;
        cJSON_ArrayForEach(image, images) pictureRule(image, "thumbImg");
    }
    json = PrintJson(details, false);
    allPictures = all;
    cJSON_Delete(details);
    return true;
}

void StoreCtrl::AddLocalModelEntry(const std::string& moid, const std::string& subid,
                                   const std::wstring& moname, const std::wstring& subname,
                                   const std::string& picUrl, const std::string& size) {
    SpinHold hold(localModelsLock, std::chrono::milliseconds(1));
    // The pair of moid and subid is the key, so viewing a model repeatedly adds no duplicates. An
    // update touches only the four descriptive fields and leaves the others, such as `downloaded`,
    // as they are. Nothing is written to "model.info" here.
    for (LocalModelEntry& entry : localModels) {
        if (entry.moid == moid && entry.subid == subid) {
            entry.moname = moname;
            entry.subname = subname;
            entry.mopicurl = picUrl;
            entry.subsize = size;
            return;
        }
    }
    LocalModelEntry entry;
    entry.moid = moid;
    entry.subid = subid;
    entry.moname = moname;
    entry.subname = subname;
    entry.mopicurl = picUrl;
    entry.subsize = size;
    localModels.push_back(std::move(entry));
}

bool StoreCtrl::GetPicCachePath(const std::string& url, std::wstring& cachePath) {
    std::wstring base, extension;
    // `cachePath` is not touched on this return, so a caller that tells the cases apart by it must
    // pass it in empty.
    if (url.empty() || !PictureName(url, base, extension)) return false;
    cachePath = GetCacheFolderPath() + L"/" +
                FileNameOf(StringToWString(MD5HexString(url)), CacheExtension(extension));
    // False therefore has two meanings: no picture name, with no path set, or a picture not on
    // disk yet, with its path set.
    return IsFileExist(cachePath);
}

bool StoreCtrl::ThumbnailFailed(const std::string& url) {
    SpinHold hold(thumbTasksLock, std::chrono::milliseconds(2));
    return failedThumbs.count(url) != 0;
}

int StoreCtrl::RequestPicture(const std::string& url, std::wstring& cachePath) {
    cachePath.clear();
    if (GetPicCachePath(url, cachePath)) return 2;
    std::wstring base, extension;
    // Separates the two meanings of the false above: without a picture name there is nothing to
    // fetch.
    if (!PictureName(url, base, extension)) return 0;
    const std::wstring fileName = CacheFileName(cachePath);
    bool start = false;
    {
        // Claimed before the thread starts: a second request in the meantime sees it.
        SpinHold hold(picDownloadingLock, std::chrono::milliseconds(2));
        bool listed = false;
        for (const std::wstring& name : picDownloading) listed = listed || name == fileName;
        // List and count are tested and changed in one hold, so two callers cannot both take the
        // last slot. With 4 running this request becomes the fifth; with 5 running nothing is
        // queued, the answer is still 1, and a later request has to try again.
        if (!listed && picDownloadCount.load() < kMaxPictureDownloads) {
            picDownloading.push_back(fileName);
            ++picDownloadCount;
            start = true;
        }
    }
    // A refused start must give back both the name and the slot, or the picture would look as if
    // it were loading forever and the slot would stay taken.
    if (start && !StartWorker([url, cachePath] { PicDownloadThread(url, cachePath); })) {
        RemovePicDownloading(fileName);
        --picDownloadCount;
    }
    return 1;
}

// Both arguments are taken by value, because the thread outlives the RequestPicture call that
// started it.
void PicDownloadThread(std::string url, std::wstring cachePath) {
    StoreCtrl* store = StoreCtrl::instance();
    WriteLog(L"Download Begin URL: ", StringToWString(url));
    std::wstring folder;
    GetParentFolder(cachePath, folder);
    const std::wstring tempPath = StoreCtrl::PictureTempPath(cachePath);
    CreateDir(folder);
    // This record lives on the thread's stack and is in no list; the name in picDownloading is
    // what marks the download as running.
    DownloadTaskInfo task;
    if (NetworkCtrl::instance()->DownloadFile_PIC(url, tempPath, &task) != 0)
        DeletePath(tempPath);
    else
        StoreCtrl::KeepDownloadedPicture(tempPath, cachePath);
    // Withdrawn only after the file is in place or given up, so requests do not start a second
    // download meanwhile. No failure is remembered: the next request for the picture starts it
    // afresh.
    store->RemovePicDownloading(CacheFileName(cachePath));
    // Frees the slot that RequestPicture counted before the thread started; each started download
    // must reach this once.
    --store->picDownloadCount;
}

void StoreCtrl::AddPicDownloading(const std::wstring& fileName) {
    SpinHold hold(picDownloadingLock, std::chrono::milliseconds(2));
    picDownloading.push_back(fileName);
}

void StoreCtrl::RemovePicDownloading(const std::wstring& fileName) {
    SpinHold hold(picDownloadingLock, std::chrono::milliseconds(2));
    // Removes every equal name, so a name that was added twice is gone after one call.
    std::erase(picDownloading, fileName);
}

bool StoreCtrl::IsPicDownloading(const std::wstring& fileName) {
    SpinHold hold(picDownloadingLock, std::chrono::milliseconds(2));
    for (const std::wstring& name : picDownloading)
        if (name == fileName) return true;
    return false;
}

bool StoreCtrl::Model_AddFavorite(int modelId, bool& added) {
    const std::string id = std::to_string(modelId);
    RequestParams fields = AccountFields();
    fields.emplace_back("moid", id);
    std::string reply;
    if (!StoreRequest("like", fields, kStoreRequestPlain, L"Model_AddFavorite", L"mID", id, reply))
        return false;
    std::string action;
    Json_GetData(reply, "action", action);
    // The store answers which way the like was switched. Any other word is treated as a failure,
    // and `added` keeps the caller's value.
    if (action != "add" && action != "delete") {
        WriteLog(L"Model_AddFavorite ERROR,action get error: ", StringToWString(action));
        return false;
    }
    added = action == "add";
    WriteLog(L"Model_AddFavorite OK\uFF0CmID: ", StringToWString(id), L" Receive:", StringToWString(reply));
    return true;
}

bool StoreCtrl::User_GetPoint(const std::string& userId, int& points) {
    const std::wstring id = StringToWString(userId);
    std::string reply;
    // Sends the id given by the caller and not AccountFields, so this request carries no "tranID".
    if (!StoreRequest("myPoints", {{"userID", userId}}, kStoreRequestPlain, L"User_GetPoint", L"userID",
                      userId, reply))
        return false;
    Json_GetData_INT(reply, "points", points);
    WriteLog(L"User_GetPoint OK\uFF0CuserID: ", id, L" Receive:", StringToWString(reply));
    return true;
}

std::string StoreCtrl::ModelDetailJsonCopy() {
    std::lock_guard<std::mutex> lock(modelDetailJsonMutex);
    // The returned copy is made before the lock is released, so a writer cannot change the text
    // halfway through.
    return modelDetailJson;
}

void StoreCtrl::SetModelDetailJson(std::string json) {
    std::lock_guard<std::mutex> lock(modelDetailJsonMutex);
    // The text arrives by value and is only moved here, which keeps the time under the lock short.
    modelDetailJson = std::move(json);
}
