#pragma once
// The store update prompt: the store's lookup of the latest published version, the memory
// of skipped versions, and the prompt window's texts, layout and button outcome. The window
// itself is drawn by a presenter that the GTK user interface installs; without one the
// prompt exists only as this logic (tests, no display).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include "common/text_conversions.h"  // CompareVersionsNumeric

// Settings of the package: the store's host and the program's store identifier.
inline constexpr const char* kAppStoreHostSetting = "AppStoreHost";
inline constexpr const char* kAppStoreProductIdSetting = "AppStoreProductID";

class AppStoreUpdateAppObject {
public:
    AppStoreUpdateAppObject(std::string appName, std::string appIcon, std::string currentVersion,
                            std::string productID);

    bool isNewVersionAvailable() const;

    std::string appName;
    std::string appIcon;  // image resource name
    std::string productID;
    std::string currentVersion;
    std::optional<std::string> latestVersion;
    std::optional<std::string> releaseNotes;
};

struct AppStoreUpdateUIConfigure {
    std::optional<std::string> skipButtonTitle;
    std::optional<std::string> laterButtonTitle;
    std::optional<std::string> updateButtonTitle;
    std::optional<std::string> releaseNotesText;
    std::optional<std::string> releaseNotesNoneText;
    // One "%@" for the version.
    std::optional<std::string> versionText;
};

// Button outcomes.
inline constexpr int kAppStoreUpdateButton = 0;
inline constexpr int kAppStoreLaterButton = 1;
inline constexpr int kAppStoreSkipButton = 2;

class AppStoreUpdateWindowController;

class AppStoreUpdateWindowControllerDelegate {
public:
    virtual ~AppStoreUpdateWindowControllerDelegate() = default;
    virtual void skipButtonClick(AppStoreUpdateWindowController&) {}
    virtual void laterButtonClick(AppStoreUpdateWindowController&) {}
    virtual void updateButtonClick(AppStoreUpdateWindowController&) {}
};

// One frame of the prompt, in points, origin at the bottom left of the 320 x 485 window.
struct ASUFrame {
    int x, y, width, height;
};

struct AppStoreUpdateLayout {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 485;
    static constexpr ASUFrame icon{112, 345, 96, 96};
    static constexpr ASUFrame name{0, 315, 320, 28};
    static constexpr ASUFrame version{105, 295, 110, 19};
    static constexpr ASUFrame releaseNotes{35, 135, 250, 155};
    static constexpr ASUFrame update{35, 75, 250, 45};
    static constexpr ASUFrame skip{35, 45, 120, 20};
    static constexpr ASUFrame later{205, 45, 80, 20};
};

// The prompt window's content and behaviour; the presenter shows it.
class AppStoreUpdateWindowController {
public:
    AppStoreUpdateWindowController(AppStoreUpdateAppObject appObj,
                                   const AppStoreUpdateUIConfigure& configure);

    const AppStoreUpdateAppObject& appObj() const { return m_appObj; }
    AppStoreUpdateWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AppStoreUpdateWindowControllerDelegate* delegate) { m_delegate = delegate; }

    // Label texts; the version label is empty without a version format.
    std::string nameText() const { return m_appObj.appName; }
    std::string versionLabelText() const;
    std::string releaseNotesLabelText() const;
    // Button titles; none keeps the toolkit's default title.
    const AppStoreUpdateUIConfigure& texts() const { return m_texts; }

    void updateButton_click();
    void skipButton_click();
    void laterButton_click();
    // Closes the window without reporting a button.
    void close();

    // Set by the presenter: hides and destroys the window.
    std::function<void()> onClose;

private:
    AppStoreUpdateAppObject m_appObj;
    AppStoreUpdateUIConfigure m_texts;
    AppStoreUpdateWindowControllerDelegate* m_delegate = nullptr;
    bool m_closed = false;
};

// Shows a prompt window for the controller (main thread).
using AppStoreUpdatePresenter = std::function<void(AppStoreUpdateWindowController&)>;
void SetAppStoreUpdatePresenter(AppStoreUpdatePresenter presenter);

class AppStoreUpdateManager : public AppStoreUpdateWindowControllerDelegate {
public:
    using CheckCompletion = std::function<void(bool success, AppStoreUpdateAppObject&)>;
    using WindowCompletion = std::function<void(int button, const AppStoreUpdateAppObject&)>;
    // The store lookup: the reply body of a URL, or none.
    using Fetcher = std::function<std::optional<std::string>(const std::string& url)>;

    static AppStoreUpdateManager& sharedManager();
    AppStoreUpdateManager();
    ~AppStoreUpdateManager() override;

    void isInternationalAddress(bool international);
    void customize(const AppStoreUpdateUIConfigure& configure);
    // Blocks for the lookup; true when the store answered (not: a new version exists).
    bool checkAppUpdate(AppStoreUpdateAppObject& appObj);
    // Runs the lookup on a thread of its own and calls the completion there; the object
    // must outlive the lookup.
    void checkAppUpdateAsync(AppStoreUpdateAppObject& appObj, CheckCompletion completion);
    // Waits for the lookup that checkAppUpdateAsync started (tests, shutdown).
    void waitForAsyncCheck();
    // Main thread.
    bool requestAppUpdateWindow(const AppStoreUpdateAppObject& appObj, WindowCompletion completion);
    void skipCurrentNewVersion(const AppStoreUpdateAppObject& appObj);
    bool isCurrentNewVersionSkipped(const AppStoreUpdateAppObject& appObj);

    // The lookup address of the product.
    std::string RequestUrl(const std::string& productID) const;
    AppStoreUpdateWindowController* currentWindow() { return m_window.get(); }
    void SetFetcher(Fetcher fetcher);

    void skipButtonClick(AppStoreUpdateWindowController& controller) override;
    void laterButtonClick(AppStoreUpdateWindowController& controller) override;
    void updateButtonClick(AppStoreUpdateWindowController& controller) override;

private:
    void Report(int button, AppStoreUpdateWindowController& controller);

    std::mutex m_mutex;
    CheckCompletion checkUpdateCompletionBlock;
    WindowCompletion requestAppUpdateWindowCompletionBlock;
    AppStoreUpdateUIConfigure configure;
    std::string strRequest;
    Fetcher m_fetcher;
    std::thread m_asyncCheck;
    std::unique_ptr<AppStoreUpdateWindowController> m_window;
};

// The start-up check of the application: looks the program up in the store and, when a
// version newer than the running one is published and not skipped, shows the prompt one
// second later on the main queue; update opens the product's store page.
void RunAppStoreUpdateCheck(bool chineseInterface);
