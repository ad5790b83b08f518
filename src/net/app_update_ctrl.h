#pragma once
// The update service: the running version, the automatic-update mode setting and the
// query of the maker's update server. The page's update flow never offers a new version.

#include <string>
#include <vector>

inline constexpr int kUpdateInfoFailed = -111;

// The update server's latest version of a product, as the server named it.
struct UpdateServerAnswer {
    std::string version;
    std::string md5;
    std::string url;
    std::vector<std::string> notes;
};

// The update server's query for `productWord`: its HTTPS address, "/update/?os=" and the word.
std::string UpdateQueryUrl(const std::string& productWord);
// Asks the update server for `productWord` ("mac", "vendormat", a printer model word):
// 0 with the answer, -111 (refused or incomplete, reported under `operation`) or the
// transfer's code. `answer` is untouched on failure.
int QueryUpdateServer(const std::string& productWord, UpdateServerAnswer& answer, const wchar_t* operation);
// The reading of one update reply: 0 or -111 (reported under `operation`).
int ParseUpdateReply(const std::string& reply, UpdateServerAnswer& answer, const wchar_t* operation);

class AppUpdateCtrl {
public:
    static AppUpdateCtrl& instance();

    std::wstring GetCurrentVersion();
    std::wstring GetNewVersion();
    bool GetUpdateState();
    void StartUpdate(int how);
    int GetAutoUpdate();
    void SetAutoUpdate(int mode);
    int GetUpdateInfo();
    void ClearUnzipFolder();

    // The last successful answer; written only by GetUpdateInfo (one caller at a time).
    std::wstring version;
    std::wstring md5;
    std::wstring url;
    std::wstring fileName;
    std::vector<std::wstring> notes;

    AppUpdateCtrl(const AppUpdateCtrl&) = delete;
    AppUpdateCtrl& operator=(const AppUpdateCtrl&) = delete;

private:
    AppUpdateCtrl() = default;
};

// What the update page requests answer, for their handlers: the reply objects as JSON text.
std::string UpdateReply_GetCurrentVersion();  // {"curver":...}
std::string UpdateReply_GetNewVersion();      // {"newver":""}
std::string UpdateReply_GetState();           // {"state":"0"|"1"}
std::string UpdateReply_GetMode();            // {"mode":"auto"|"man"}
// The request's "mode" text: "auto" stores 0, any other text 1.
void UpdateRequest_SetMode(const std::string& mode);
