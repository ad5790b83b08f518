/*
 * Asks the update server for a product's latest version and answers the page's update requests as
 * small JSON texts. A query goes from the address built on the configured host, through the
 * request, to the parser, which hands over an answer only when it is complete. The singleton keeps
 * the last good answer for the product word "mac" and stores the update mode in the configuration.
 * The page replies do not read that answer: the new version and state they report are constants.
 */
#include "net/app_update_ctrl.h"

#include <cjson/cJSON.h>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_operations.h"
#include "common/json_readers.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/json_text.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "platform/bundle.h"

// Fields are gathered in a local answer and moved out at the end, so an early refusal leaves the
// caller's object as it was. Status, version, MD5 and URL are required; the notes are optional and
// cannot cause a refusal.
int ParseUpdateReply(const std::string& reply, UpdateServerAnswer& answer, const wchar_t* operation) {
    const auto refuse = [&] { return ReportError(kUpdateInfoFailed, StringToWString(reply), operation); };
    std::string status;
    if (Json_GetData(reply, "Status", status) != 0 || status != "success") return refuse();
    UpdateServerAnswer read;
    if (Json_GetData(reply, "version", read.version) != 0) return refuse();
    if (Json_GetData(reply, "MD5", read.md5) != 0) return refuse();
    if (Json_GetData(reply, "URL", read.url) != 0) return refuse();
    std::string note;
    JsonTreePtr tree(cJSON_Parse(reply.c_str()), &cJSON_Delete);
    const cJSON* noteItem = tree ? cJSON_GetObjectItem(tree.get(), "NOTE") : nullptr;
    // NOTE is a string that itself holds JSON text, so it is parsed a second time: the text
    // ["a","b"] gives two notes. Elements that are not strings are skipped, and text that does not
    // parse gives no notes.
    if (cJSON_IsString(noteItem) && noteItem->valuestring[0] != '\0') {
        JsonTreePtr lines(cJSON_Parse(noteItem->valuestring), &cJSON_Delete);
        const cJSON* element = nullptr;
        if (lines) {
            cJSON_ArrayForEach(element, lines.get()) {
                if (cJSON_IsString(element)) read.notes.emplace_back(element->valuestring);
            }
        }
    }
    answer = std::move(read);
    return 0;
}

std::string UpdateQueryUrl(const std::string& productWord) {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    return "https://" + host + "/update/?os=" + productWord;
}

int QueryUpdateServer(const std::string& productWord, UpdateServerAnswer& answer, const wchar_t* operation) {
    std::string reply;
    const int result = SendRequestToServer(UpdateQueryUrl(productWord), reply, 1, 30, 1);
    if (result != 0) return ReportError(result, L"", operation);
    return ParseUpdateReply(reply, answer, operation);
}

AppUpdateCtrl& AppUpdateCtrl::instance() {
    static AppUpdateCtrl service;
    return service;
}

std::wstring AppUpdateCtrl::GetCurrentVersion() {
    return StringToWString(platform::BundleInfoValue("CFBundleShortVersionString"));
}

std::wstring AppUpdateCtrl::GetNewVersion() {
    WriteLogA("GetNewVersion Begin");
    return L"";
}

// The constant false makes the page's state reply "0" every time.
bool AppUpdateCtrl::GetUpdateState() {
    return false;
}

void AppUpdateCtrl::StartUpdate(int) {}

// A missing setting is written back as 0, so later reads find it. Text that is not a number also
// reads as 0, which the page sees as "auto".
int AppUpdateCtrl::GetAutoUpdate() {
    std::string text;
    if (ReadConfigValue("Global", "AutoUpdate", text) != 0) {
        SetAutoUpdate(0);
        return 0;
    }
    return std::atoi(text.c_str());
}

void AppUpdateCtrl::SetAutoUpdate(int mode) {
    WriteConfigValue("Global", "AutoUpdate", std::to_string(mode), true);
}

int AppUpdateCtrl::GetUpdateInfo() {
    UpdateServerAnswer answer;
    const int result = QueryUpdateServer("mac", answer, L"GetUpdateInfo");
    if (result != 0) return result;
    version = StringToWString(answer.version);
    md5 = StringToWString(answer.md5);
    url = StringToWString(answer.url);
    std::wstring base, extension;
    SplitFileName(url, base, extension);
    // The dot is put back only when there is an extension: base "app" and extension "zip" give
    // "app.zip", while a name without extension gets no trailing dot.
    fileName = extension.empty() ? base : base + L"." + extension;
    // Emptied first, or the lines of an earlier answer would stay in front of the new ones.
    notes.clear();
    for (const std::string& line : answer.notes) notes.push_back(StringToWString(line));
    return 0;
}

// Failure is only logged; the caller gets no result.
void AppUpdateCtrl::ClearUnzipFolder() {
    const std::wstring folder = GetConfigFilePath(false) + L"/Unzip";
    WriteLogA("Unzip DeleteDir...");
    const int result = DeletePath(folder + L"/*.*", DeleteMode::kPattern);
    WriteLogFile((result == 0 ? L"Unzip DeleteDir OK " : L"Unzip DeleteDir Error ") + folder, true);
}

std::string UpdateReply_GetCurrentVersion() {
    return CompactJsonObject({{"curver", WStringToString(AppUpdateCtrl::instance().GetCurrentVersion())}});
}

std::string UpdateReply_GetNewVersion() {
    return CompactJsonObject({{"newver", WStringToString(AppUpdateCtrl::instance().GetNewVersion())}});
}

std::string UpdateReply_GetState() {
    return CompactJsonObject({{"state", AppUpdateCtrl::instance().GetUpdateState() ? "1" : "0"}});
}

std::string UpdateReply_GetMode() {
    return CompactJsonObject({{"mode", AppUpdateCtrl::instance().GetAutoUpdate() == 0 ? "auto" : "man"}});
}

void UpdateRequest_SetMode(const std::string& mode) {
    AppUpdateCtrl::instance().SetAutoUpdate(mode == "auto" ? 0 : 1);
}
