// The sub-model detail page: one JSON object whose main member is ready-made mark-up of the
// model's sub-models (picture, name, size, download state and button), plus the model's
// pictures and the user's sub-model uploads. The page's refresh worker builds it about once
// a second, so the page follows downloads without events of its own.

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <thread>

#include "common/account_values.h"
#include "common/data_folders.h"
#include "common/encoding.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "store/store_ctrl.h"
#include "store/sub_model_row.h"

namespace {

// Replaces the five special characters in one pass, so an ampersand it has just written is not
// replaced again. The result fits both element text and quoted attributes: "A&B" grows from 3 to 7
// bytes, and other bytes pass through unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string Tr(const wchar_t* key) {
    return WStringToString(TranslateText(key));
}

// Returns a copy, so the result outlives the cJSON tree it came from. A null object, a missing
// member or a value that is not a string gives an empty string.
std::string TextOf(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : std::string();
}

std::int64_t NumberOf(const std::wstring& text) {
    return std::wcstoll(text.c_str(), nullptr, 10);
}

}  // namespace

// The state selects the action area: -1 failed, 1 preparing, 2 downloading with progress, 3 file
// present locally, any other value the plain download button. Row texts and translations must go
// through Escape before they enter the mark-up.
std::string SubModelRowMarkup(const SubModelRow& row) {
    const bool downloaded = row.state == 3;
    // Only state 0 counts: once a download task or a local file has set another state, the row
    // shows its size even if ready is false.
    const bool preparing = row.state == 0 && !row.ready;
    std::string load = "canload", content;
    switch (row.state) {
        case -1:
            content = "<div class=\"name_item_failed\">" + Escape(Tr(L"Keep_on_download")) + "</div>";
            break;
        case 1:
            content = "<span>preparing..</span>";
            break;
        case 2:
            load = "cancelload";
            content = "<span>" + Escape(row.sizeText) + "</span><div class=\"cancle_load\"></div>";
            break;
        case 3:
            load = "delete";
            content = "<div class=\"model_deleat\"></div>";
            break;
        default:
            content = "<div class=\"model_load\"></div>";
            break;
    }
    const std::string sizeLabel = Tr(L"Model_Size") + " : " + FormatByteSize(row.fileSize);
    std::string html = "<ul class=\"details_name_item\" subid=\"" + Escape(row.subid) + "\">";
    html += "<li class=\"name_item_picture\"><img src=\"" + Escape(row.image) + "\"></li>";
    html += "<li class=\"name_item_wrap\"><div class=\"name_item_name\">" + Escape(row.name) + "</div>";
    html += std::string("<div class=\"name_item_size\"") +
            (preparing ? " style=\"visibility:hidden;\"" : "") + ">" + Escape(sizeLabel) + "</div>";
    if (preparing) html += "<div class=\"name_item_preparing\">" + Escape(Tr(L"Data Processing")) + "</div>";
    html += "</li>";
    // Only state 3 writes a path, because RefreshSubModelList fills row.path only when it has
    // found the file.
    if (downloaded)
        html += "<li class=\"name_item_opration\" openmodel=\"canopen\" path=\"" + Escape(row.path) + "\">";
    else
        html += "<li class=\"name_item_opration disabled\" openmodel=\"cannotopen\">";
    html += "<div class=\"open_focus\"></div></li>";
    html += std::string("<li class=\"name_item_integral") + (preparing ? " disabled" : "") + "\" load=\"" +
            load + "\">" + content + "</li>";
    html += "</ul>";
    return html;
}

// Returns an empty string for a publish state outside 0 to 4, and RefreshSubModelList then skips
// the row. State 3 shows sent over total: sentText 1024 and a total of 4096 give those two byte
// counts, each formatted by FormatByteSize, joined by a slash.
std::string PublishRowMarkup(const PublishRow& row) {
    const std::string size = FormatByteSize(NumberOf(row.totalText));
    std::string state;
    switch (row.publishState) {
        case 0:
            state = Tr(L"Ready");
            break;
        case 1:
            state = Tr(L"Prepare Data") + "...";
            break;
        case 2:
            state = Tr(L"Wating") + "...";
            break;
        case 3:
            state = FormatByteSize(NumberOf(row.sentText)) + "/" + size;
            break;
        case 4:
            state = Tr(L"RePublish");
            break;
        default:
            return std::string();
    }
    std::string html = "<li class=\"share_add_items\" sid=\"" + std::to_string(row.index) + "\">";
    html += "<div class=\"add_items_name\"><span>" + Escape(row.name) + "</span></div>";
    html += "<div class=\"add_items_size\"><span>" + Escape(size) + "</span></div>";
    html += std::string("<div class=\"add_items_state") + (row.publishState == 4 ? " add_items_review" : "") +
            "\"><span>" + Escape(state) + "</span></div>";
    html += "<div class=\"add_items_cancle\"></div></li>";
    return html;
}

// Local files and the download queue first give each row its state, the model's detail JSON then
// adds name, size and picture, and last the rows and uploads are rendered. json is written only at
// the end, so a false return leaves the caller's text as it was. subIds should hold an id once,
// because the detail pass fills only the first matching row.
bool StoreCtrl::RefreshSubModelList(const std::string& moid, const std::vector<std::string>& subIds,
                                    std::string& json) {
    if (moid.empty() || subIds.empty()) return false;
    // The ids name files of the model folder.
    if (!IsValidStoreId(moid)) return false;
    for (const std::string& subid : subIds)
        if (!IsValidStoreId(subid)) return false;
    std::string userId;
    AccountValuesInUse().LoadUserIDFromConfig(userId);
    // The search below runs on a copy, so the iterator it finds stays valid when
    // RemoveDownloadTask changes the queue itself.
    const std::vector<DownloadTaskView> queue = DownloadTasksCopy();

    const std::wstring folder = GetUserModelFolderPath();
    std::vector<SubModelRow> rows;
    for (const std::string& subid : subIds) {
        SubModelRow row;
        row.subid = subid;
        std::int64_t received = 0, expected = 0;
        // A moid of 12 and a subid of 34 give a stem ending in /12_34, to which the loop adds the
        // extension.
        const std::wstring stem = folder + L"/" + StringToWString(moid) + L"_" + StringToWString(subid);
        bool local = false;
        // .zq3 is tried first and wins when both files exist, as the break ends the search at the
        // first hit.
        for (const wchar_t* extension : {L".zq3", L".stl"}) {
            const std::wstring path = stem + extension;
            if (!IsFileExist(path)) continue;
            std::int64_t size = 0;
            GetFileSize(path, size);
            row.state = 3;
            row.path = WStringToString(path);
            received = expected = size;
            local = true;
            break;
        }
        const auto task = std::find_if(queue.begin(), queue.end(), [&](const DownloadTaskView& t) {
            return t.moid == moid && t.subid == subid && t.userID == userId;
        });
        // A file on disk outranks the queue, so a leftover task cannot turn a row in state 3 back
        // into a running or failed one.
        if (!local && task != queue.end()) {
            received = task->bytesDone;
            expected = task->bytesTotal;
            // A task that finished with state 1 but has no file in the folder is dropped from the
            // queue, and the row returns to 0 so that the sub-model can be downloaded again.
            if (task->finished && task->state == 1) {
                row.state = 0;
                RemoveDownloadTask(moid, subid, userId);
            } else if (task->finished) {
                row.state = -1;
            } else if (!task->started || task->bytesTotal <= 0) {
                // Progress needs a known total, so a started task whose bytesTotal is still 0 also
                // counts as preparing.
                row.state = 1;
            } else {
                row.state = 2;
            }
        }
        row.sizeText = FormatByteSize(received) + "/" + FormatByteSize(expected);
        rows.push_back(std::move(row));
    }

    std::string details;
    bool allPictures = false;
    if (!Model_GetDetail_RefreshPic_JsonString(details, allPictures)) return false;
    cJSON* parsed = cJSON_Parse(details.c_str());
    // cJSON lookups accept a null object, so failed parsing and a missing stls member both end in
    // the branch below; cJSON_Delete accepts null too.
    const cJSON* stls = cJSON_GetObjectItemCaseSensitive(parsed, "stls");
    if (stls == nullptr) {
        cJSON_Delete(parsed);
        return false;
    }
    const cJSON* stl = nullptr;
    cJSON_ArrayForEach(stl, stls) {
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(stl, "modelId");
        if (id == nullptr) continue;
        const std::string idText = std::to_string(id->valueint);
        for (SubModelRow& row : rows) {
            if (row.subid != idText) continue;
            row.name = TextOf(stl, "modelName");
            const cJSON* size = cJSON_GetObjectItemCaseSensitive(stl, "fileSize");
            row.fileSize = cJSON_IsNumber(size) ? size->valueint : 0;
            const cJSON* finish = cJSON_GetObjectItemCaseSensitive(stl, "uploadfinish");
            // uploadfinish arrives as text: "0" means not ready, "1" ready. If it is not a string,
            // ready keeps the value the row was created with.
            if (cJSON_IsString(finish)) row.ready = std::atoi(finish->valuestring) != 0;
            const cJSON* images = cJSON_GetObjectItemCaseSensitive(stl, "thumbImg");
            if (cJSON_IsArray(images) && cJSON_GetArraySize(images) > 0)
                row.image = TextOf(cJSON_GetArrayItem(images, 0), "thumbImg");
            break;
        }
    }

    std::string html;
    bool downloadAll = false, openAll = false;
    for (const SubModelRow& row : rows) {
        html += SubModelRowMarkup(row);
        // One matching row is enough for each flag. A failed row counts as downloadable, while
        // state 0 counts only when the data is ready; states 1 and 2 are already under way.
        if (row.state == -1 || (row.state == 0 && row.ready)) downloadAll = true;
        if (row.state == 3) openAll = true;
    }
    cJSON* page = cJSON_CreateObject();
    cJSON_AddStringToObject(page, "html", html.c_str());
    cJSON_AddStringToObject(page, "download_all", downloadAll ? "1" : "0");
    cJSON_AddStringToObject(page, "open_all", openAll ? "1" : "0");
    cJSON* pictures = cJSON_AddArrayToObject(page, "picture");
    int count = 0;
    const cJSON* thumb = nullptr;
    cJSON_ArrayForEach(thumb, cJSON_GetObjectItemCaseSensitive(parsed, "thumbs")) {
        // Lets through three pictures at most: count is 0, 1 and 2 for them and 3 at the fourth,
        // which ends the loop.
        if (count++ == 3) break;
        cJSON* picture = cJSON_CreateObject();
        cJSON_AddStringToObject(picture, "originImg", TextOf(thumb, "originImg").c_str());
        cJSON_AddStringToObject(picture, "thumbImg", TextOf(thumb, "thumbImg").c_str());
        cJSON_AddItemToArray(pictures, picture);
    }
    // stl and thumb point into this tree, so it can be freed only after the last picture has been
    // copied into page.
    cJSON_Delete(parsed);

    std::vector<PublishRow> uploads;
    GetPublishingSubModels(moid, uploads);
    std::string uploadHtml;
    bool publishAll = false;
    for (const PublishRow& row : uploads) {
        const std::string markup = PublishRowMarkup(row);
        if (markup.empty()) continue;
        uploadHtml += markup;
        publishAll = true;
    }
    cJSON_AddStringToObject(page, "submodel_publish", uploadHtml.c_str());
    cJSON_AddStringToObject(page, "publish_all", publishAll ? "1" : "0");
    char* text = cJSON_PrintUnformatted(page);
    // cJSON_PrintUnformatted returns null when it fails, and a std::string must not be assigned
    // from null. The buffer is separate from page and needs its own cJSON_free.
    json = text != nullptr ? text : "";
    cJSON_free(text);
    cJSON_Delete(page);
    return true;
}

void StoreCtrl::GetPublishingSubModels(const std::string& moid, std::vector<PublishRow>& rows) {
    while (subModelUploadLock.exchange(1) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The task pointers are used only while the lock is held. Every way out of this loop must
    // reach the store(0) below, otherwise the next caller waits forever.
    for (UploadTaskInfo* task : subModelUploadTasks) {
        if (task->modelId != moid) continue;
        PublishRow row;
        row.index = std::atoi(task->uploadId.c_str());
        std::wstring base, extension;
        SplitFileName(task->sourceFile, base, extension);
        row.name = WStringToString(base);
        std::wstring total;
        // Only the sent part is taken from the task; the total read here is dropped, and totalText
        // comes from the source file's size.
        task->CopyProgress(row.sentText, total);
        std::int64_t size = 0;
        GetFileSize(task->sourceFile, size);
        row.totalText = std::to_wstring(size);
        row.publishState = task->publishState;
        rows.push_back(std::move(row));
    }
    subModelUploadLock.store(0);
}
