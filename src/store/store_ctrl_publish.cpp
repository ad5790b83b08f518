// Publishing to the store: the models selected in the scene are packed with their view
// pictures and uploaded with progress and stop; uploaded models are published, withdrawn
// and given pictures chosen in the picture panel.

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "common/account_values.h"
#include "common/custome_panel.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/host_helpers.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/zip_archive.h"
#include "net/network_ctrl.h"
#include "store/publish_scene.h"
#include "store/store_ctrl.h"

namespace {

// This is 4 * 1024 * 1024 and an exclusive bound: SelectImageFile and IsChosenPicture both let
// 4194303 bytes pass and refuse 4194304.
constexpr std::int64_t kMaxPictureBytes = 4194304;

// Pictures chosen in the picture panel in this run (canonical paths).
std::mutex g_chosenLock;
std::set<std::wstring> g_chosenPictures;

// The first field with this name wins; a missing one gives an empty string, which then goes into
// the form.
std::string AccountValue(const RequestParams& fields, const char* key) {
    for (const auto& [name, value] : fields)
        if (name == key) return value;
    return std::string();
}

// The low 32 bits of the monotonic clock, as the upload's number.
std::string UploadNumber() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::to_string(static_cast<std::uint32_t>(ticks));
}

// Resolves dot segments and links, so different spellings of one file compare equal in
// g_chosenPictures. The file need not exist; an empty result stands for an error.
std::wstring CanonicalPath(const std::wstring& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(WStringToString(path), ec);
    return ec ? std::wstring() : StringToWString(canonical.string());
}

// The extension is upper-cased before the comparison, so photo.jpg and photo.JPG both pass, while
// photo.jpeg does not.
bool IsPictureExtension(const std::wstring& path) {
    std::wstring base, extension;
    SplitFileName(path, base, extension);
    WStringToUpper(extension);
    return extension == L"PNG" || extension == L"JPG" || extension == L"BMP";
}

}  // namespace

// Returns whether the package was prepared, but reads the selected names either way. modelName
// takes the first name without its extension and is empty when nothing is selected.
bool StoreCtrl::Model_GetUploadImage(std::vector<std::wstring>& pictures, std::wstring& modelName) {
    PublishScene* controller = CurrentPublishScene();
    const bool ready = controller->PrepareUploadPackage(pictures) != 0;
    std::vector<std::wstring> names;
    controller->GetSelectedModelNames(names);
    WriteLog(L"Model_GetUploadImage:", names.empty() ? std::wstring() : names.front());
    modelName.clear();
    if (!names.empty()) {
        std::wstring extension;
        SplitFileName(names.front(), modelName, extension);
    }
    return ready;
}

// Exports the selected models and their views, turns the views into JPEG, packs everything into
// one archive, sends it and deletes it. False means that the archive could not be built; the
// outcome of the sending itself goes to the log.
bool StoreCtrl::BeginCurrentUpload(const std::wstring& modelName) {
    auto* task = new UploadTaskInfo;
    task->name = WStringToString(modelName);
    task->uploadId = UploadNumber();
    {
        std::lock_guard<std::mutex> lock(uploadTasksMutex);
        // The task joins the list before the slow work starts, so GetUploadProgress and StopUpload
        // can reach it from here on. It must not be freed while it is still listed.
        uploadTasks.push_back(task);
    }
    std::vector<std::wstring> models, views;
    std::wstring further;
    CurrentPublishScene()->CloneSelectedModelsForExport(models, views, further);
    if (IsFileExist(further)) views.push_back(further);
    std::vector<std::wstring> pictures;
    for (const std::wstring& view : views) {
        if (!IsFileExist(view)) continue;
        const std::wstring jpeg = ChangeFileExtension(view, L"jpg");
        if (Bmp2Jpg_1000(view, jpeg) != 0) continue;
        pictures.push_back(jpeg);
        // view.bmp becomes view.jpg and the source can go. A view already ending in jpg shares its
        // path with the result, and deleting it would lose the picture just written.
        if (jpeg != view) DeletePath(view);
    }
    std::vector<std::wstring> files;
    for (const std::wstring& model : models)
        if (IsFileExist(model)) files.push_back(model);
    for (const std::wstring& picture : pictures)
        if (IsFileExist(picture)) files.push_back(picture);
    const std::wstring archive = GetTempFolderPath() + L"/" + StringToWString(task->uploadId) + L".zip";
    if (ZipFile(files, archive) != 0) {
        {
            std::lock_guard<std::mutex> lock(uploadTasksMutex);
            // The pointer leaves the list under the lock before the delete, since
            // GetUploadProgress and StopUpload follow listed pointers under the same lock.
            std::erase(uploadTasks, task);
        }
        delete task;
        WriteLog(L"BeginCurrentUpload Zip Error:", archive);
        return false;
    }
    const RequestParams account = AccountFields();
    UploadFormInfo form;
    form.flags = UploadFormInfo::kFile | UploadFormInfo::kTranID | UploadFormInfo::kUserID |
                 UploadFormInfo::kModelName | UploadFormInfo::kCategory;
    form.filePath = archive;
    form.tranID = StringToWString(AccountValue(account, "tranID"));
    form.userID = StringToWString(AccountValue(account, "userID"));
    form.mName = task->name;
    form.category = L"1";
    const int result = NetworkCtrl::instance()->UploadFile(StoreRequestUrl("create"), form, task);
    if (result == 0)
        WriteLog(L"UploadFile OK,ModelName: ", modelName);
    else if (task->resultCode == 3 || task->resultCode == 4)
        WriteLog(L"UploadFile ERROR,UserStoped or AppExit ,ModelName: ", modelName);
    else
        WriteLog(L"UploadFile ERROR,ModelName: ", modelName);
    // The archive has to exist until UploadFile has returned; it is removed after a failed upload
    // as well as a successful one.
    DeletePath(archive);
    return true;
}

bool StoreCtrl::GetUploadProgress(std::vector<PublishRow>& rows) {
    std::lock_guard<std::mutex> lock(uploadTasksMutex);
    for (size_t i = 0; i < uploadTasks.size(); ++i) {
        PublishRow row;
        // The index is the position in uploadTasks, the same number that StopUpload takes.
        row.index = static_cast<int32_t>(i);
        uploadTasks[i]->ReadProgress(row);
        rows.push_back(std::move(row));
    }
    return true;
}

// Only raises the flag and returns, without waiting for the upload to end. An index outside the
// list, such as -1, changes nothing and still gives true.
bool StoreCtrl::StopUpload(int index) {
    std::lock_guard<std::mutex> lock(uploadTasksMutex);
    if (index >= 0 && static_cast<size_t>(index) < uploadTasks.size()) uploadTasks[index]->stopRequested = 1;
    return true;
}

// Adds the model's data to the account fields and sends them in one request. StoreRequest alone
// decides success; the reply is only logged.
bool StoreCtrl::PublishModel(int modelId, const std::wstring& name, int category,
                             const std::wstring& description) {
    const std::string id = std::to_string(modelId);
    RequestParams fields = AccountFields();
    fields.emplace_back("moid", id);
    fields.emplace_back("name", WStringToString(name));
    fields.emplace_back("category", std::to_string(category));
    fields.emplace_back("description", WStringToString(description));
    std::string reply;
    if (!StoreRequest("publish", fields, kStoreRequestPlain, L"PublishModel", L"mID", id, reply))
        return false;
    WriteLog(L"PublishModel OK\uFF0CmID: ", StringToWString(id), L" Receive:", StringToWString(reply));
    return true;
}

// Needs just the id beside the account fields, and otherwise takes the same way through
// StoreRequest as PublishModel.
bool StoreCtrl::DeletePublishModel(int modelId) {
    const std::string id = std::to_string(modelId);
    RequestParams fields = AccountFields();
    fields.emplace_back("moid", id);
    std::string reply;
    if (!StoreRequest("deletepublish", fields, kStoreRequestPlain, L"DeletePublishModel", L"mID", id, reply))
        return false;
    WriteLog(L"DeletePublishModel OK\uFF0CmID: ", StringToWString(id), L" Receive:", StringToWString(reply));
    return true;
}

// The path must have a picture extension, be in the chosen set and still name a regular file under
// the limit. The file is examined again here because it may have changed or gone since
// SelectImageFile accepted it.
bool StoreCtrl::IsChosenPicture(const std::wstring& path) {
    const std::wstring canonical = CanonicalPath(path);
    if (canonical.empty() || !IsPictureExtension(canonical)) return false;
    {
        std::lock_guard<std::mutex> lock(g_chosenLock);
        if (g_chosenPictures.count(canonical) == 0) return false;
    }
    std::error_code ec;
    const std::filesystem::path file(WStringToString(canonical));
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    const auto size = std::filesystem::file_size(file, ec);
    return !ec && size < static_cast<std::uintmax_t>(kMaxPictureBytes);
}

bool StoreCtrl::Model_Publish_UploadImage(int modelId, const std::string& pictureRef) {
    const std::wstring path = CrypteUrlToPath(pictureRef);
    // The page names the file: only a picture the user chose in the panel is sent.
    if (!IsChosenPicture(path)) {
        WriteLog(L"Model_Publish_UploadImage refused, not a chosen picture: ", path);
        return false;
    }
    // This task lives on the stack and never enters uploadTasks, so GetUploadProgress and
    // StopUpload do not see it.
    UploadTaskInfo task;
    task.name = std::to_string(modelId);
    task.uploadId = UploadNumber();
    std::string userId;
    AccountValuesInUse().LoadUserIDFromConfig(userId);
    UploadFormInfo form;
    form.flags = UploadFormInfo::kFile | UploadFormInfo::kUserID | UploadFormInfo::kModelId;
    // Sends the canonical form, as IsChosenPicture checked it, rather than the spelling that came
    // in with pictureRef.
    form.filePath = CanonicalPath(path);
    form.userID = StringToWString(userId);
    form.moid = std::to_wstring(modelId);
    const int result = NetworkCtrl::instance()->UploadFile(StoreRequestUrl("uploadThumb"), form, &task);
    // Any result other than 0 is a failure and is shown to the user, unlike in BeginCurrentUpload,
    // which only logs it.
    if (result != 0) {
        ShowErrorMessage(result, 5);
        return false;
    }
    WriteLog(L"Model_Publish_UploadImage OK,ModelName: ", std::to_wstring(modelId));
    return true;
}

// Adds the accepted file to g_chosenPictures, which is what later lets Model_Publish_UploadImage
// send it. Returns false for a missing file and, after a message, for one at or above the limit.
bool StoreCtrl::SelectImageFile(std::wstring& path) {
    const platform::OpenPanelRequest panel = CustomePanel::openPanelWithTitleMessage(
        std::wstring(L"select images file"), std::nullopt, true, true, false, false, std::nullopt,
        std::vector<std::wstring>{L"png", L"jpg", L"bmp"});
    const auto chosen = CustomePanel::getOpenPanelChooseFiles(panel);
    if (chosen && !chosen->empty()) path = chosen->front();
    if (path.empty() || !IsFileExist(path)) return false;
    std::int64_t size = 0;
    GetFileSize(path, size);
    if (size >= kMaxPictureBytes) {
        ShowMessageBox(TranslateText(L"ERROR: File size must be less than 4MB"), TranslateText(L"ERROR"), 0,
                       L"", L"", L"");
        return false;
    }
    const std::wstring canonical = CanonicalPath(path);
    std::lock_guard<std::mutex> lock(g_chosenLock);
    // An empty string marks a failed CanonicalPath and must stay out of the set.
    if (!canonical.empty()) g_chosenPictures.insert(canonical);
    return true;
}

// Afterwards a picture has to go through SelectImageFile again before Model_Publish_UploadImage
// accepts it.
void StoreCtrl::ForgetChosenPictures() {
    std::lock_guard<std::mutex> lock(g_chosenLock);
    g_chosenPictures.clear();
}
