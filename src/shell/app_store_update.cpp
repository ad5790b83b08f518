/*
 * Asks the store for the program's newest published version, compares it with the running one and,
 * when it is newer and not skipped, puts up a prompt. The lookup runs on a thread of its own, and
 * its completion posts the window to the main queue. A button click goes from the window
 * controller to the manager as its delegate, and from there as a number to the completion stored
 * with the window request. Texts, address and fetcher must be set before a check or window that
 * should use them. m_mutex guards them and the completions, and is released before a callback
 * runs.
 */
#include "shell/app_store_update.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <chrono>

#include "common/json_values.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "net/plain_fetch.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"

namespace {

std::mutex g_presenterMutex;
AppStoreUpdatePresenter g_presenter;

// Fills the first placeholder only: "Version %@" with "2.1" gives "Version 2.1". A format without
// one comes back unchanged.
std::string ReplaceObjectPlaceholder(const std::string& format, const std::string& value) {
    std::string text = format;
    const size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string StoreHost() {
    std::string host;
    GetServiceSetting(kAppStoreHostSetting, host);
    return host;
}

// An empty body counts as a failed lookup, so the caller has a single "no answer" case to handle.
std::optional<std::string> FetchLookup(const std::string& url) {
    std::string body, error;
    PlainFetchHandlers handlers;
    // A new response drops what was collected so far, so the body holds just the pieces that
    // followed the latest one.
    handlers.onResponse = [&body] { body.clear(); };
    handlers.onData = [&body](const std::string& piece) { body += piece; };
    handlers.stopRequested = [] { return false; };
    // The platform's default time-out of a synchronous URL request.
    if (!FetchPlainPage(url, 60, handlers, error) || body.empty()) return std::nullopt;
    return body;
}

}  // namespace

AppStoreUpdateAppObject::AppStoreUpdateAppObject(std::string appName_, std::string appIcon_,
                                                 std::string currentVersion_, std::string productID_)
    : appName(std::move(appName_)),
      appIcon(std::move(appIcon_)),
      productID(std::move(productID_)),
      currentVersion(std::move(currentVersion_)) {}

// Both looked-up values must be present: without release notes the answer is no, even when the
// version number is higher.
bool AppStoreUpdateAppObject::isNewVersionAvailable() const {
    return releaseNotes && latestVersion && CompareVersionsNumeric(currentVersion, *latestVersion) < 0;
}

AppStoreUpdateWindowController::AppStoreUpdateWindowController(AppStoreUpdateAppObject appObj,
                                                               const AppStoreUpdateUIConfigure& configure)
    : m_appObj(std::move(appObj)), m_texts(configure) {}

std::string AppStoreUpdateWindowController::versionLabelText() const {
    if (!m_texts.versionText) return {};
    return ReplaceObjectPlaceholder(*m_texts.versionText, m_appObj.latestVersion.value_or(""));
}

std::string AppStoreUpdateWindowController::releaseNotesLabelText() const {
    const std::optional<std::string>& notes = m_appObj.releaseNotes;
    // Absent and empty notes are treated alike and get the "none" text.
    if (!notes || notes->empty()) return m_texts.releaseNotesNoneText.value_or("Release Notes:\n\n None.");
    std::string text = m_texts.releaseNotesText.value_or("Release Notes:\n\n");
    size_t start = 0;
    // Puts a star before each line: "a\nb" gives two starred lines, and "a\n" gives a second one
    // that is empty, because start then equals the length, which substr accepts.
    for (;;) {
        const size_t end = notes->find('\n', start);
        text += "  \u2B50\uFE0F  " +
                notes->substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return text;
}

// The delegate is told before the window closes, so it still sees an open controller. The other
// two buttons keep the same order.
void AppStoreUpdateWindowController::updateButton_click() {
    if (m_delegate) m_delegate->updateButtonClick(*this);
    close();
}

void AppStoreUpdateWindowController::skipButton_click() {
    if (m_delegate) m_delegate->skipButtonClick(*this);
    close();
}

void AppStoreUpdateWindowController::laterButton_click() {
    if (m_delegate) m_delegate->laterButtonClick(*this);
    close();
}

void AppStoreUpdateWindowController::close() {
    if (m_closed) return;
    // Set before the handler runs, so a nested close() returns at once and the handler runs at
    // most once.
    m_closed = true;
    // The presenter's own destroy handler may run inside and clear the handler.
    const std::function<void()> handler = std::move(onClose);
    if (handler) handler();
}

void SetAppStoreUpdatePresenter(AppStoreUpdatePresenter presenter) {
    std::lock_guard<std::mutex> guard(g_presenterMutex);
    g_presenter = std::move(presenter);
}

AppStoreUpdateManager& AppStoreUpdateManager::sharedManager() {
    static AppStoreUpdateManager manager;
    return manager;
}

AppStoreUpdateManager::AppStoreUpdateManager() : m_fetcher(FetchLookup) {
    isInternationalAddress(true);
}

// The lookup thread uses this object, and destroying a std::thread that is still joinable would
// end the program.
AppStoreUpdateManager::~AppStoreUpdateManager() {
    waitForAsyncCheck();
}

// Builds only the front part of the address, which RequestUrl completes. A change affects lookups
// that start afterwards, not one already running.
void AppStoreUpdateManager::isInternationalAddress(bool international) {
    std::lock_guard<std::mutex> guard(m_mutex);
    strRequest = "https://" + StoreHost() + (international ? "/lookup?id=" : "/cn/lookup?id=");
}

void AppStoreUpdateManager::customize(const AppStoreUpdateUIConfigure& texts) {
    std::lock_guard<std::mutex> guard(m_mutex);
    configure = texts;
}

// Takes no lock itself: checkAppUpdate calls it while holding m_mutex, which one thread cannot
// lock twice.
std::string AppStoreUpdateManager::RequestUrl(const std::string& productID) const {
    // The comma belongs to the store's address form.
    return strRequest + "," + productID;
}

void AppStoreUpdateManager::SetFetcher(Fetcher fetcher) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // An empty fetcher brings back the real lookup, so m_fetcher can be called without a test.
    m_fetcher = fetcher ? std::move(fetcher) : Fetcher(FetchLookup);
}

bool AppStoreUpdateManager::checkAppUpdate(AppStoreUpdateAppObject& appObj) {
    if (appObj.productID.empty()) return false;
    // An object that already holds a newer version is answered from its own values, without asking
    // the store.
    if (appObj.isNewVersionAvailable()) return true;
    std::string url;
    Fetcher fetcher;
    {
        // Address and fetcher are copied out together, so the slow lookup below runs without the
        // lock and does not hold up the setters.
        std::lock_guard<std::mutex> guard(m_mutex);
        url = RequestUrl(appObj.productID);
        fetcher = m_fetcher;
    }
    const std::optional<std::string> data = fetcher(url);
    if (!data) return false;
    // The tree is freed on every return. The cJSON pointers below point into it, so their texts
    // are copied into the object before it goes.
    JsonTreePtr tree(cJSON_Parse(data->c_str()), &cJSON_Delete);
    if (!tree) return false;
    const cJSON* count = cJSON_GetObjectItemCaseSensitive(tree.get(), "resultCount");
    if (!cJSON_IsNumber(count) || count->valuedouble < 1) return false;
    // cJSON accepts null here: when "results" is missing or empty, first, version and notes are
    // all null, both values become none, and the result is still true.
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(tree.get(), "results"), 0);
    const cJSON* version = cJSON_GetObjectItemCaseSensitive(first, "version");
    const cJSON* notes = cJSON_GetObjectItemCaseSensitive(first, "releaseNotes");
    appObj.latestVersion =
        cJSON_IsString(version) ? std::optional<std::string>(version->valuestring) : std::nullopt;
    appObj.releaseNotes =
        cJSON_IsString(notes) ? std::optional<std::string>(notes->valuestring) : std::nullopt;
    return true;
}

void AppStoreUpdateManager::checkAppUpdateAsync(AppStoreUpdateAppObject& appObj, CheckCompletion completion) {
    // Assigning to a std::thread that is still joinable would end the program, and the old
    // completion must not be replaced before its own lookup has used it. For the same reason this
    // must not be called from a completion, where the thread would be joining itself.
    waitForAsyncCheck();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        checkUpdateCompletionBlock = std::move(completion);
    }
    // The thread writes its results straight into the caller's object, so the caller leaves it
    // alone until the completion has run.
    m_asyncCheck = std::thread([this, &appObj] {
        const bool success = checkAppUpdate(appObj);
        CheckCompletion done;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            done = checkUpdateCompletionBlock;
        }
        if (done) done(success, appObj);
    });
}

void AppStoreUpdateManager::waitForAsyncCheck() {
    // After a join the thread is no longer joinable, so further calls return at once.
    if (m_asyncCheck.joinable()) m_asyncCheck.join();
}

bool AppStoreUpdateManager::requestAppUpdateWindow(const AppStoreUpdateAppObject& appObj,
                                                   WindowCompletion completion) {
    AppStoreUpdateUIConfigure texts;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        requestAppUpdateWindowCompletionBlock = std::move(completion);
        texts = configure;
    }
    // A prompt that is still there is replaced. Clearing its delegate first keeps it from
    // reporting to the completion just stored for the new one, and close() lets its presenter take
    // the window down before the controller is destroyed.
    if (m_window) {
        m_window->setDelegate(nullptr);
        m_window->close();
    }
    m_window = std::make_unique<AppStoreUpdateWindowController>(appObj, texts);
    m_window->setDelegate(this);
    // Called on a copy, outside the lock. The controller stays owned by m_window, so the
    // presenter's reference holds until the next request replaces it.
    AppStoreUpdatePresenter presenter;
    {
        std::lock_guard<std::mutex> guard(g_presenterMutex);
        presenter = g_presenter;
    }
    if (presenter) presenter(*m_window);
    return true;
}

void AppStoreUpdateManager::skipCurrentNewVersion(const AppStoreUpdateAppObject& appObj) {
    if (!appObj.latestVersion || appObj.productID.empty()) return;
    // The product identifier itself is the settings key, so one skipped version is remembered for
    // each product.
    platform::UserDefaults::SetString(appObj.productID, *appObj.latestVersion);
}

bool AppStoreUpdateManager::isCurrentNewVersionSkipped(const AppStoreUpdateAppObject& appObj) {
    if (!appObj.latestVersion || appObj.productID.empty()) return false;
    const std::optional<std::string> stored = platform::UserDefaults::GetString(appObj.productID);
    if (!stored || stored->empty()) return false;
    // With "2.0" stored, 2.0 and anything older stay hidden, while 2.1 is offered again.
    return CompareVersionsNumeric(*stored, *appObj.latestVersion) >= 0;
}

void AppStoreUpdateManager::Report(int button, AppStoreUpdateWindowController& controller) {
    WindowCompletion completion;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Copied so that the completion runs unlocked and may call manager methods that take the
        // mutex.
        completion = requestAppUpdateWindowCompletionBlock;
    }
    if (completion) completion(button, controller.appObj());
}

void AppStoreUpdateManager::skipButtonClick(AppStoreUpdateWindowController& controller) {
    Report(kAppStoreSkipButton, controller);
}

void AppStoreUpdateManager::laterButtonClick(AppStoreUpdateWindowController& controller) {
    Report(kAppStoreLaterButton, controller);
}

void AppStoreUpdateManager::updateButtonClick(AppStoreUpdateWindowController& controller) {
    Report(kAppStoreUpdateButton, controller);
}

void RunAppStoreUpdateCheck(bool chineseInterface) {
    std::string productID;
    GetPackageKey(kAppStoreProductIdSetting, productID);
    // Static because the lookup thread still refers to it after this function has returned.
    static AppStoreUpdateAppObject appObj("", "", "", "");
    appObj = AppStoreUpdateAppObject(platform::BundleName(), "AppIcon",
                                     platform::BundleInfoValue("CFBundleShortVersionString"), productID);
    const auto text = [](const wchar_t* key) { return WStringToString(TranslateText(key)); };
    AppStoreUpdateUIConfigure texts;
    texts.skipButtonTitle = text(L"Skip this version");
    texts.updateButtonTitle = text(L"Update");
    texts.laterButtonTitle = text(L"Later");
    texts.versionText = text(L"Version") + " %@";
    texts.releaseNotesText = text(L"Release Notes");
    texts.releaseNotesNoneText = text(L"Release Notes None");
    AppStoreUpdateManager& manager = AppStoreUpdateManager::sharedManager();
    manager.customize(texts);
    manager.isInternationalAddress(!chineseInterface);
    // Fills appObj while the caller waits. When this finds a newer version, the asynchronous check
    // below answers from the object without a second request; otherwise its thread asks the store
    // again.
    manager.checkAppUpdate(appObj);
    manager.checkAppUpdateAsync(appObj, [](bool success, AppStoreUpdateAppObject& object) {
        AppStoreUpdateManager& shared = AppStoreUpdateManager::sharedManager();
        if (!success || !object.isNewVersionAvailable() || shared.isCurrentNewVersionSkipped(object)) return;
        // The pause is spent on the lookup thread, so the user interface is not held up.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The posted work runs after this completion has returned, so it carries its own copy
        // instead of referring to appObj.
        const AppStoreUpdateAppObject shown = object;
        platform::MainQueue::Post([shown] {
            AppStoreUpdateManager::sharedManager().requestAppUpdateWindow(
                shown, [](int button, const AppStoreUpdateAppObject& answered) {
                    // "Later" has no branch: nothing is stored, so the next check offers the same
                    // version again.
                    if (button == kAppStoreSkipButton) {
                        AppStoreUpdateManager::sharedManager().skipCurrentNewVersion(answered);
                    } else if (button == kAppStoreUpdateButton) {
                        platform::OpenWithDefaultHandler("https://" + StoreHost() + "/app/id" +
                                                         answered.productID);
                    }
                });
        });
    });
}
