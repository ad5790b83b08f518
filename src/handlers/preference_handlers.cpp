// The main page's start-up once it has loaded, and its preference and system questions.

#include "handlers/preference_handlers.h"

#include <cjson/cJSON.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/file_helpers.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/mouse_block_region.h"
#include "common/page_flags.h"
#include "common/page_request_params.h"
#include "common/page_script.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/account_logins.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/system_ctrl.h"
#include "net/network_ctrl.h"
#include "platform/bundle.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "store/store_ctrl.h"
#include "view/gl_sence.h"

namespace {

// Sent to the page when no model colour is stored or the stored one is empty.
constexpr const char* kDefaultModelColor = "160,164,165";
// Saving and loading both run over P0 to P9 with this count, so the two stay in step.
constexpr int kPageParamCount = 10;

// Guards g_colorListener. It is held only to replace or copy the listener, not while the listener
// runs.
std::mutex g_listenerMutex;
std::function<void(const std::string&)> g_colorListener;

// 0 and the text, or an error with the text emptied.
std::string GlobalOr(const char* key, const std::string& fallback) {
    std::string value;
    // Only a failed read gives the fallback. A key stored with an empty text returns that empty
    // text, so a caller that wants a default for it must test for it.
    if (ReadConfigValue("Global", key, value) != 0) return fallback;
    return value;
}

// Collects the runs of digits and treats every other character as a separator: "v1.10.2 (345)"
// gives 1, 10, 2, 345. A text without digits gives an empty list.
std::vector<long long> VersionParts(const std::string& text) {
    std::vector<long long> parts;
    long long value = 0;
    bool inNumber = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            // Tells a number that is 0 from no number at all, so "1..2" gives 1, 2 and not 1, 0,
            // 2.
            inNumber = true;
        } else if (inNumber) {
            parts.push_back(value);
            value = 0;
            inNumber = false;
        }
    }
    // A number at the very end has no separator after it to store it; without this line "2.5"
    // would give only 2.
    if (inNumber) parts.push_back(value);
    return parts;
}

// A model file of the store's library (below the user's model folder), as its sub-model rows
// name it; links and ".." cannot lead out of the folder.
bool IsLibraryModelFile(const std::wstring& path) {
    namespace fs = std::filesystem;
    // The overloads with an error code report a failure here instead of throwing, and a path that
    // cannot be resolved counts as not in the library.
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::path(GetUserModelFolderPath()), error);
    if (error) return false;
    const fs::path file = fs::weakly_canonical(fs::path(path), error);
    if (error) return false;
    // Both paths are resolved by now, so comparing their elements is enough. With the folder /m,
    // the file /m/a/b.stl gives a/b.stl, while /x/b.stl gives ../x/b.stl and is refused for its
    // first element. An empty result means that no relative path exists.
    const fs::path relative = file.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..") return false;
    // The folder itself gives "." above and gets this far; the regular file test turns it away,
    // along with missing files.
    return StoreCtrl::IsModelFile(path) && fs::is_regular_file(file, error);
}

}  // namespace

// Replaces the listener held before, so there is one at a time. An empty function removes it,
// because async_set_color tests it before the call.
void SetPageColorListener(std::function<void(const std::string&)> listener) {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    g_colorListener = std::move(listener);
}

// Returns -1, 0 or 1 by comparing number by number, not as text: "1.10" is above "1.9" because 10
// > 9. The shorter list is filled up with zeros, so "1.2" equals "1.2.0", and a text without
// digits equals "0".
int CompareVersionText(const std::string& a, const std::string& b) {
    const std::vector<long long> x = VersionParts(a), y = VersionParts(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const long long left = i < x.size() ? x[i] : 0, right = i < y.size() ? y[i] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

void AutoLoginThread() {
    WriteLogA("AutoLogin BEGIN");
    // A missing setting reads as empty and counts as off; only the exact text "1" logs in.
    if (GlobalOr("AutoLogin", "") != "1") {
        WriteLogA("AutoLogin END,User not set autologin");
    } else {
        CPrintConfig* config = CPrintConfig::instance();
        std::string userId, tranId, userName;
        config->LoadUserIDFromConfig(userId);
        config->LoadTranIDFromConfig(tranId);
        config->LoadUserNameFromConfig(userName);
        // Logs in with the three values stored in the configuration; nothing is asked of the user
        // here.
        config->Login(userId, tranId, userName);
    }
    // Runs with or without a login, and after the Login call has returned when there is one.
    StoreCtrl::instance()->LocalModelInfo();
}

// Each page method defined in this file has its line here; a new one needs its own as well.
void BrowserCallbackAsycn::DefinePreferenceHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_web_load_finished);
    ZQ_DEFINE_PAGE_METHOD(async_set_mouse_block_region);
    ZQ_DEFINE_PAGE_METHOD(async_setfocus_disc);
    ZQ_DEFINE_PAGE_METHOD(async_get_os);
    ZQ_DEFINE_PAGE_METHOD(async_get_service_state);
    ZQ_DEFINE_PAGE_METHOD(async_get_language);
    ZQ_DEFINE_PAGE_METHOD(async_set_language);
    ZQ_DEFINE_PAGE_METHOD(async_set_color);
    ZQ_DEFINE_PAGE_METHOD(async_get_release_version);
    ZQ_DEFINE_PAGE_METHOD(async_getdir);
    ZQ_DEFINE_PAGE_METHOD(async_system_get_scheme_version_path);
    ZQ_DEFINE_PAGE_METHOD(async_get_recentfile);
    ZQ_DEFINE_PAGE_METHOD(async_load_recentfile);
    ZQ_DEFINE_PAGE_METHOD(async_get_autoplace);
    ZQ_DEFINE_PAGE_METHOD(async_set_autoplace);
    ZQ_DEFINE_PAGE_METHOD(async_web_save_params);
    ZQ_DEFINE_PAGE_METHOD(async_web_load_params);
    ZQ_DEFINE_PAGE_METHOD(async_get_model_color);
    ZQ_DEFINE_PAGE_METHOD(async_set_model_color);
    ZQ_DEFINE_PAGE_METHOD(async_showmsg);
    ZQ_DEFINE_PAGE_METHOD(async_get_md5_str);
    ZQ_DEFINE_PAGE_METHOD(async_ChangeModelUnit);
    ZQ_DEFINE_PAGE_METHOD(async_open_start);
    ZQ_DEFINE_PAGE_METHOD(async_open_exit);
    ZQ_DEFINE_PAGE_METHOD(async_get_status);
}

bool BrowserCallbackAsycn::async_web_load_finished(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    WriteLogA("================= async_web_load_finished ================");
    StartAutomaticLogin();
    CPrintConfig* config = CPrintConfig::instance();
    // Starts at 0 so that nothing is opened unless the call reports files.
    int launchFiles = 0;
    config->GetLaunchModelPathCount(launchFiles);
    if (launchFiles > 0) config->OpenDragFiles();
    bool settingsPending = false;
    config->IsSettingsDialogPending(settingsPending);
    if (settingsPending) {
        // The pause blocks this handler, so with a settings dialog pending the colour, the loaded
        // flag and the reply all come later by that time.
        std::this_thread::sleep_for(GetPageHandlerPauses().settingsDialog);
        RunJSFunc(1, std::string("UpDialog.setting"));
    }
    SystemCtrl::instance()->ChangeColor(GlobalOr("Color", "color-default"));
    // After the automatic login, never beside it.
    if (!config->URLSchemeString().empty()) StartDeepLinkLogin();
    // Set after the start-up steps and before the reply, so a page that has its answer can count
    // on the flag being 1.
    PageLoadedFlag.store(1);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_mouse_block_region(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    const XRPC_INFO& r = *request;
    // PageInt makes each value usable: text without digits becomes 0 and a number beyond int is
    // clamped, so a malformed request is not refused but sets a region with those values.
    SetMouseBlockRegion(PageInt(GetRequestParam(r, "index")), PageInt(GetRequestParam(r, "x")),
                        PageInt(GetRequestParam(r, "y")), PageInt(GetRequestParam(r, "width")),
                        PageInt(GetRequestParam(r, "height")));
    // The orientation cube stays clear of the panels.
    GLSence::instance()->PlaceViewCube();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_setfocus_disc(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    // Reduces any number to 0 or 1: "1", "2" and "-1" store 1, while "0" and "abc" store 0.
    PageFocusFlag.store(PageInt(GetRequestParam(*request, "set")) != 0 ? 1 : 0);
    RpcReplyDone(callback);
    return true;
}

namespace {

// The cloud service's own address, the one the page's network test may fetch; empty when
// the service is not configured.
std::string CloudServiceAddress() {
    // The host setting holds no scheme or closing slash of its own as used here; both are added
    // around it.
    std::string host;
    return GetServiceSetting(kCloudServiceHostSetting, host) ? "https://" + host + "/" : std::string();
}

}  // namespace

bool BrowserCallbackAsycn::async_get_service_state(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // The states go out as the texts "1" and "0", not as JSON booleans, so the page has to compare
    // text; in a script the text "0" would count as true.
    const auto state = [](ServiceKind kind) { return std::string(ServiceConfigured(kind) ? "1" : "0"); };
    RpcReplyTexts(callback, {{"cloud", state(ServiceKind::kCloud)},
                             {"store", state(ServiceKind::kStore)},
                             {"update", state(ServiceKind::kUpdate)},
                             {"feedback", state(ServiceKind::kFeedback)},
                             {"cloudurl", CloudServiceAddress()}});
    return true;
}

// The system in words, as the About list shows it: the distribution's name and the kernel.
bool BrowserCallbackAsycn::async_get_os(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyTexts(callback, {{"os", WStringToString(GetOSVersionString())}});
    return true;
}

bool BrowserCallbackAsycn::async_get_language(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    int language = 0;
    GetLanguage(language, true);
    // The page gets the language's code and not the number used inside the program;
    // async_set_language takes a code too and turns it back into a number.
    RpcReplyTexts(callback, {{"language", GetLanguageCode(language)}});
    return true;
}

bool BrowserCallbackAsycn::async_set_language(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    const std::string code = GetRequestParam(*request, "language");
    SetLanguage(GetLanguageType(code));
    // Passes on the code just as the page sent it, and does so before the reply.
    RunJSFunc(2, std::string("Language2d.set"), code);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_set_color(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const std::string name = GetRequestParam(*request, "color");
    // An empty name leaves the colour as it is, yet the request still succeeds and the listener
    // below is still called with the empty name.
    if (!name.empty()) SystemCtrl::instance()->ChangeColor(name);
    RpcReplyDone(callback);
    // The listener is copied under the lock and called after it is released. A listener that calls
    // SetPageColorListener would otherwise lock the same mutex twice on one thread, and a slow one
    // would hold up other threads. By then the page already has its reply.
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        listener = g_colorListener;
    }
    if (listener) listener(name);
    return true;
}

bool BrowserCallbackAsycn::async_get_release_version(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    // "ver" is the edition's key; the program's name and version come from the package.
    std::string version = platform::BundleInfoValue("CFBundleShortVersionString");
    const std::string build = platform::BundleInfoValue("CFBundleVersion");
    // Version "2.1" with build "340" gives "2.1 (340)"; without a version the build stands alone,
    // and without a build the version stays as it is.
    if (!build.empty()) version += version.empty() ? build : " (" + build + ")";
    RpcReplyTexts(callback, {{"ver", "zq"}, {"release", platform::BundleName()}, {"version", version}});
    return true;
}

bool BrowserCallbackAsycn::async_getdir(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    RpcReplyTexts(callback, {{"path", WStringToString(GetResourcePath())}});
    return true;
}

bool BrowserCallbackAsycn::async_system_get_scheme_version_path(const BrowserCallbackRef& callback,
                                                                const RpcRequestRef&) {
    // Only the path is put together; whether the file exists is not checked here.
    RpcReplyTexts(callback, {{"path", WStringToString(GetResourcePath()) + "/scheme2/version"}});
    return true;
}

bool BrowserCallbackAsycn::async_get_recentfile(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    std::string json;
    CPrintConfig::instance()->GetRecentFilesJSON(json);
    // The list is parsed first, so the page receives a JSON value and not a text that holds JSON.
    // A list that does not parse gives the error reply.
    RpcReplyJsonText(callback, json);
    return true;
}

bool BrowserCallbackAsycn::async_load_recentfile(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    // Only an entry of the recent list or a model of the store's library opens: the page
    // cannot name any other file.
    const std::wstring path = GetRequestParamW(*request, L"path");
    // The two sources are asked first and the file's existence last, since a recent entry may name
    // a file that is gone by now. A path from neither source and a missing file end in the same
    // reply and message.
    if (!(CPrintConfig::instance()->IsRecentFile(path) || IsLibraryModelFile(path)) || !IsFileExist(path)) {
        // Replying first keeps the page's request from staying open while the message box is up.
        RpcReplyError(callback);
        ShowMessageBox(TranslateText(L"ERROR:Model does not exist"), TranslateText(L"ERROR"), 0, L"", L"",
                       L"");
        return true;
    }
    std::wstring base, extension;
    SplitFileName(path, base, extension);
    ModelController* controller = ModelController::instance();
    // Upper case on one side makes "tsk", "Tsk" and "TSK" match alike.
    if (WStringToUpper(extension) == L"TSK") {
        // Done before Load3DModel below brings in the new content, and only for this kind of file.
        controller->SaveSelectionState();
        RpcReplyTexts(callback, {{"mode", "tsk"}});
    } else {
        RpcReplyTexts(callback, {{"mode", ""}});
    }
    // The reply has already gone out, so the page learns the mode before the load begins and the
    // pause gives it time in between. The reply therefore says nothing about whether the load
    // succeeded.
    std::this_thread::sleep_for(GetPageHandlerPauses().recentFileLoad);
    controller->Load3DModel(path);
    return true;
}

bool BrowserCallbackAsycn::async_get_autoplace(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    std::string value;
    // A failed read is taken as a first use: automatic placing is switched on in the controller
    // and stored as "1", so the next call finds a value. When a value is stored, it is only
    // reported and the controller's flag stays untouched.
    if (ReadConfigValue("Global", "AutoPlace", value) != 0) {
        ModelController::instance()->m_autoArrange = true;
        WriteConfigValue("Global", "AutoPlace", "1", true);
        value = "1";
    }
    RpcReplyTexts(callback, {{"autoplace", value}});
    return true;
}

bool BrowserCallbackAsycn::async_set_autoplace(const BrowserCallbackRef& callback,
                                               const RpcRequestRef& request) {
    // Any number other than 0 means on, so "2" is stored as "1" below; empty text or text without
    // digits means off.
    const bool on = PageInt(GetRequestParam(*request, "autoplace")) != 0;
    // The controller's flag and the stored setting change together, so the running program and the
    // next read agree.
    ModelController::instance()->m_autoArrange = on;
    WriteConfigValue("Global", "AutoPlace", on ? "1" : "0", true);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_web_save_params(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    for (int i = 0; i < kPageParamCount; ++i) {
        // The same name serves as the request's parameter and as the configuration key, from P0 to
        // P9. Each key is written on every call, so a save replaces the whole set and not just the
        // values that changed.
        const std::string key = "P" + std::to_string(i);
        WriteConfigValue("Global", key, WStringToString(GetRequestParamW(*request, StringToWString(key))),
                         false);
    }
    // One call for the whole set: the writes in the loop pass false as their last argument, while
    // the handlers that store a single value pass true and make no such call.
    WriteConfigFile();
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_web_load_params(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    cJSON* object = cJSON_CreateObject();
    for (int i = 0; i < kPageParamCount; ++i) {
        const std::string key = "P" + std::to_string(i);
        // A value that was never saved goes out as an empty text, so the page finds all ten
        // members every time.
        cJSON_AddStringToObject(object, key.c_str(), GlobalOr(key.c_str(), "").c_str());
    }
    RpcReplySuccess(callback, object);
    return true;
}

bool BrowserCallbackAsycn::async_get_model_color(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    // The empty fallback lets a missing key and a stored empty text take the same way to the
    // default colour.
    const std::string value = GlobalOr("ModelColor", "");
    RpcReplyTexts(callback, {{"color", value.empty() ? kDefaultModelColor : value}});
    return true;
}

bool BrowserCallbackAsycn::async_set_model_color(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    // Stored as received, without a check of its form. Storing an empty text brings back the
    // default in async_get_model_color.
    WriteConfigValue("Global", "ModelColor", GetRequestParam(*request, "color"), true);
    RpcReplyDone(callback);
    return true;
}

bool BrowserCallbackAsycn::async_showmsg(const BrowserCallbackRef& callback, const RpcRequestRef& request) {
    const XRPC_INFO& r = *request;
    const std::wstring caption = GetRequestParamW(r, L"caption");
    const std::wstring title = GetRequestParamW(r, L"title");
    const std::string buttons = GetRequestParam(r, "buttons");
    const std::wstring but1 = GetRequestParamW(r, L"but1");
    // The type goes with the number of buttons: 6 for one, 7 for two and 8 for three. Any
    // "buttons" text other than "2" or "3" keeps 6, and the unused button texts stay empty.
    int type = 6;
    std::wstring but2, but3;
    if (buttons == "2") {
        type = 7;
        but2 = GetRequestParamW(r, L"but2");
    } else if (buttons == "3") {
        type = 8;
        but2 = GetRequestParamW(r, L"but2");
        but3 = GetRequestParamW(r, L"but3");
    }
    // The reply needs the user's answer, so the page's request stays open until the box returns.
    const int answer = ShowMessageBox(caption, title, type, but1, but2, but3);
    // Every answer other than 2 or 3 is reported as "1", so the page cannot tell an unexpected
    // value such as 0 from the first button.
    RpcReplyTexts(callback, {{"ret", answer == 3 ? "3" : answer == 2 ? "2" : "1"}});
    return true;
}

bool BrowserCallbackAsycn::async_get_md5_str(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request) {
    RpcReplyTexts(callback, {{"md5", MD5HexString(GetRequestParam(*request, "str"))}});
    return true;
}

bool BrowserCallbackAsycn::async_ChangeModelUnit(const BrowserCallbackRef& callback,
                                                 const RpcRequestRef& request) {
    // Only the exact text "mm" means millimetres; every other value is inches.
    if (GetRequestParam(*request, "unit") == "mm")
        ModelController::instance()->SetModelUnitMM();
    else
        ModelController::instance()->SetModelUnitInch();
    RpcReplyDone(callback);
    return true;
}

// The page's panel requests are never answered.
bool BrowserCallbackAsycn::async_open_start(const BrowserCallbackRef&, const RpcRequestRef&) {
    // A plain flag and not a count: after two starts a single async_open_exit clears it.
    ModelController::instance()->m_pageOpen = true;
    return true;
}

bool BrowserCallbackAsycn::async_open_exit(const BrowserCallbackRef&, const RpcRequestRef&) {
    ModelController::instance()->m_pageOpen = false;
    return true;
}

// The two states are read one after the other, so they form a snapshot and not one consistent
// moment. Any slicing flag other than 0 counts as running.
bool BrowserCallbackAsycn::async_get_status(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    RpcReplyTexts(callback, {{"send_running", flag(PrinterCtrl::instance()->IsBusy())},
                             {"layer_running", flag(ModelController::instance()->GetSlicingFlag() != 0)}});
    return true;
}
