// The store update prompt without a display: the version order, the store lookup through
// a scripted fetcher, the skip memory in the user defaults, the prompt's texts and layout,
// and the button outcomes.

#include <gtest/gtest.h>

#include <map>

#include "common/package_keys.h"
#include "platform/user_defaults.h"
#include "shell/app_store_update.h"
#include "support/temp_data_root.h"

#include <fstream>

namespace zq::test {
namespace {

// Runs the store check and its prompt without network or display. The fixture's fetcher records
// each requested address in m_urls and answers with m_reply, so a test sets the reply, runs the
// check, then reads both the filled app object and the recorded addresses. Skipped versions go to
// a defaults file in a temporary folder under the app's identifier. Prompt tests install a
// presenter that hooks onClose, then press buttons through currentWindow(). Version order, label
// texts and layout are checked on plain values without the fixture.
class AppStoreUpdateTest : public ::testing::Test {
protected:
    // The folder comes first because the defaults file and the keys file both live in it. The
    // manager is created last, once both paths are set.
    void SetUp() override {
        m_root = std::make_unique<TempDataRoot>();
        platform::UserDefaults::SetFile((m_root->path() / "defaults.json").string());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is handed over on the next line.
        std::ofstream(m_root->path() / "keys.json") << "{\"AppStoreHost\":\"store.test\"}";
        SetPackageKeysFile((m_root->path() / "keys.json").string());
        m_manager = std::make_unique<AppStoreUpdateManager>();
        // The lambda reads m_reply when it is called, not when it is installed, which lets a test
        // choose its reply after SetUp.
        m_manager->SetFetcher([this](const std::string& url) -> std::optional<std::string> {
            m_urls.push_back(url);
            return m_reply;
        });
    }
    // The presenter and both file paths are process-wide, so they are put back here or the next
    // test would inherit them. A presenter also holds references to locals of the test that
    // installed it and must not be called after that test.
    void TearDown() override {
        m_manager.reset();
        SetAppStoreUpdatePresenter(nullptr);
        platform::UserDefaults::SetFile("");
        SetPackageKeysFile("");
    }
    // The identifier 1234567 has two uses: it ends the lookup address and it is the defaults key
    // that holds the skipped version.
    static AppStoreUpdateAppObject App(const std::string& current = "1.9") {
        return AppStoreUpdateAppObject("ZQ Studio", "AppIcon", current, "1234567");
    }

    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<AppStoreUpdateManager> m_manager;
    // Left empty, this makes the fetcher return no data, as in the NoData case.
    std::optional<std::string> m_reply;
    std::vector<std::string> m_urls;
};

// Runs of digits compare as numbers: 1.9 is below 1.10 because 9 < 10, while plain text order
// would say the opposite. Leading zeros do not count, letters still decide between 1.2a and 1.2b,
// and a version that is a prefix of the other is the lower one.
TEST(AppStoreVersions, NumericOrder) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.9", "1.10", -1}, {"2.0", "2.0", 0},    {"2.1", "2.0", 1},    {"1.2.10", "1.2.9", 1},
        {"01.2", "1.2", 0},  {"1.2", "1.2.1", -1}, {"1.2a", "1.2b", -1}, {"", "1", -1},
    };
    for (const auto& [a, b, order] : cases) EXPECT_EQ(CompareVersionsNumeric(a, b), order) << a << " " << b;
}

// answered is the return value of the check and newVersion is the verdict on the app object. They
// differ when the store replies but offers nothing to install, as in the Same case.
struct LookupCase {
    const char* name;
    std::optional<std::string> reply;
    bool answered;
    std::optional<std::string> latest;
    std::optional<std::string> notes;
    bool newVersion;
};

class AppStoreLookup : public AppStoreUpdateTest, public ::testing::WithParamInterface<LookupCase> {};

// The check writes its findings into the app object it is given. After a failed lookup both
// optionals must still be empty.
TEST_P(AppStoreLookup, ReadsTheFirstResult) {
    const LookupCase& c = GetParam();
    m_reply = c.reply;
    AppStoreUpdateAppObject app = App("1.9");
    EXPECT_EQ(m_manager->checkAppUpdate(app), c.answered);
    EXPECT_EQ(app.latestVersion, c.latest);
    EXPECT_EQ(app.releaseNotes, c.notes);
    EXPECT_EQ(app.isNewVersionAvailable(), c.newVersion);
    // An assertion, because the next line indexes the vector and would read past its end if
    // nothing had been fetched.
    ASSERT_EQ(m_urls.size(), 1u);
    // The host comes from the AppStoreHost entry that SetUp wrote to keys.json.
    EXPECT_EQ(m_urls[0], "https://store.test/lookup?id=,1234567");
}

// Against the current 1.9, version 1.10 with notes is new. NoNotes shows that a higher number
// alone is not enough: 2.1 is stored as the latest version, yet it is not reported as new without
// release notes. The case names become test name suffixes, so they must be unique and hold no
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Replies, AppStoreLookup,
    ::testing::Values(LookupCase{"Newer",
                                 R"({"resultCount":1,"results":[{"version":"1.10","releaseNotes":"Fixes"}]})",
                                 true, "1.10", "Fixes", true},
                      LookupCase{"NoNotes", R"({"resultCount":1,"results":[{"version":"2.1"}]})", true, "2.1",
                                 std::nullopt, false},
                      LookupCase{"Same",
                                 R"({"resultCount":1,"results":[{"version":"1.9","releaseNotes":"x"}]})",
                                 true, "1.9", "x", false},
                      LookupCase{"NoResults", R"({"resultCount":0,"results":[]})", false, std::nullopt,
                                 std::nullopt, false},
                      LookupCase{"NotJson", "<html>", false, std::nullopt, std::nullopt, false},
                      LookupCase{"NoData", std::nullopt, false, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppStoreUpdateTest, ChinaAddressAndNoLookupWithoutIdentifier) {
    // Despite its name this is a setter; false adds the cn part to the address.
    m_manager->isInternationalAddress(false);
    m_reply = R"({"resultCount":1,"results":[{"version":"3.0","releaseNotes":"n"}]})";
    AppStoreUpdateAppObject app = App();
    EXPECT_TRUE(m_manager->checkAppUpdate(app));
    EXPECT_EQ(m_urls.back(), "https://store.test/cn/lookup?id=,1234567");
    // Already known to be new: no second request.
    EXPECT_TRUE(m_manager->checkAppUpdate(app));
    EXPECT_EQ(m_urls.size(), 1u);
    // With an empty identifier the check fails before the fetcher is called, so the count stays at
    // 1.
    AppStoreUpdateAppObject anonymous("ZQ Studio", "AppIcon", "1.0", "");
    EXPECT_FALSE(m_manager->checkAppUpdate(anonymous));
    EXPECT_EQ(m_urls.size(), 1u);
}

TEST_F(AppStoreUpdateTest, AsyncCheckCallsItsCompletion) {
    m_reply = R"({"resultCount":1,"results":[{"version":"2.0","releaseNotes":"n"}]})";
    AppStoreUpdateAppObject app = App();
    // success is a plain bool written before this atomic is raised. Reading calls as 1 first makes
    // that write visible to the test thread.
    std::atomic<int> calls{0};
    bool success = false;
    m_manager->checkAppUpdateAsync(app, [&](bool ok, AppStoreUpdateAppObject& object) {
        success = ok && object.isNewVersionAvailable();
        ++calls;
    });
    // The completion refers to locals of this test, so the wait must end before they go out of
    // scope.
    m_manager->waitForAsyncCheck();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(success);
}

TEST_F(AppStoreUpdateTest, SkipMemory) {
    AppStoreUpdateAppObject app = App();
    EXPECT_FALSE(m_manager->isCurrentNewVersionSkipped(app));  // no latest version yet
    // With no latest version there is nothing to remember, and no key may be created.
    m_manager->skipCurrentNewVersion(app);
    EXPECT_FALSE(platform::UserDefaults::Has("1234567"));
    // A version counts as skipped while the stored one is not below the latest. Stored 2.10 covers
    // 2.9 because 10 > 9; stored 2.1 does not cover 2.2, so the prompt may appear again.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"2.1", "2.1", true},
        {"2.1", "2.2", false},
        {"", "2.1", false},
        {"2.10", "2.9", true},
    };
    for (const auto& [stored, latest, skipped] : cases) {
        platform::UserDefaults::SetString("1234567", stored);
        app.latestVersion = latest;
        EXPECT_EQ(m_manager->isCurrentNewVersionSkipped(app), skipped) << stored << " " << latest;
    }
}

TEST(AppStoreWindow, ReleaseNotesAndVersionTexts) {
    AppStoreUpdateAppObject app("ZQ Studio", "AppIcon", "1.0", "1");
    app.latestVersion = "1.1";
    app.releaseNotes = "Fixes\nFaster";
    AppStoreUpdateWindowController plain(app, {});
    EXPECT_EQ(plain.releaseNotesLabelText(),
              "Release Notes:\n\n  \xE2\xAD\x90\xEF\xB8\x8F  Fixes\n  \xE2\xAD\x90\xEF\xB8\x8F  Faster\n");
    // Without a versionText the label stays empty, even though the latest version is known.
    EXPECT_EQ(plain.versionLabelText(), "");
    AppStoreUpdateUIConfigure texts;
    texts.versionText = "Version %@";
    texts.releaseNotesText = "Notes:\n";
    texts.releaseNotesNoneText = "Nothing new";
    // The notes are split at each newline and empty lines are kept, so this text gives three
    // marked lines, the middle one blank.
    app.releaseNotes = "a\n\nb";
    AppStoreUpdateWindowController configured(app, texts);
    EXPECT_EQ(configured.versionLabelText(), "Version 1.1");
    EXPECT_EQ(configured.releaseNotesLabelText(),
              "Notes:\n  \xE2\xAD\x90\xEF\xB8\x8F  a\n  \xE2\xAD\x90\xEF\xB8\x8F  \n  "
              "\xE2\xAD\x90\xEF\xB8\x8F  b\n");
    app.releaseNotes = "";
    // The configured text for missing notes replaces the whole label; the "Notes:" heading is not
    // put before it.
    EXPECT_EQ(AppStoreUpdateWindowController(app, texts).releaseNotesLabelText(), "Nothing new");
    EXPECT_EQ(AppStoreUpdateWindowController(app, {}).releaseNotesLabelText(), "Release Notes:\n\n None.");
    // Frames derived from one another, in the window's bottom-left coordinates.
    EXPECT_EQ(AppStoreUpdateLayout::name.y, AppStoreUpdateLayout::icon.y - 30);
    // In these coordinates y grows upwards, so subtracting places a frame lower in the window.
    EXPECT_EQ(AppStoreUpdateLayout::version.y, AppStoreUpdateLayout::name.y - 20);
    EXPECT_EQ(AppStoreUpdateLayout::releaseNotes.y, AppStoreUpdateLayout::name.y - 180);
    EXPECT_EQ(AppStoreUpdateLayout::update.y, AppStoreUpdateLayout::releaseNotes.y - 60);
    // The left edge lies 80 before the right edge of the update button: with x 100 and width 200
    // it would be 220.
    EXPECT_EQ(AppStoreUpdateLayout::later.x,
              AppStoreUpdateLayout::update.x + AppStoreUpdateLayout::update.width - 80);
}

// press is a pointer to a member function, which lets one test body drive all three button
// handlers.
struct ButtonCase {
    const char* name;
    void (AppStoreUpdateWindowController::*press)();
    int outcome;
};

class AppStoreButtons : public AppStoreUpdateTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(AppStoreButtons, ReportTheirOutcomeAndCloseTheWindow) {
    int shown = 0, closed = 0;
    SetAppStoreUpdatePresenter([&](AppStoreUpdateWindowController& controller) {
        ++shown;
        controller.onClose = [&] { ++closed; };
    });
    AppStoreUpdateAppObject app = App();
    app.latestVersion = "2.0";
    std::vector<int> outcomes;
    // The window must exist before the button is pressed through currentWindow(), hence the
    // assertions here and on shown.
    ASSERT_TRUE(
        m_manager->requestAppUpdateWindow(app, [&](int button, const AppStoreUpdateAppObject& answered) {
            outcomes.push_back(button);
            if (button == kAppStoreSkipButton) m_manager->skipCurrentNewVersion(answered);
        }));
    ASSERT_EQ(shown, 1);
    (m_manager->currentWindow()->*GetParam().press)();
    EXPECT_EQ(outcomes, std::vector<int>{GetParam().outcome});
    EXPECT_EQ(closed, 1);
    // The callback stores the version for the skip button alone; after the other two the key must
    // still be missing.
    EXPECT_EQ(platform::UserDefaults::GetString("1234567"),
              GetParam().outcome == kAppStoreSkipButton ? std::optional<std::string>("2.0") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AppStoreButtons,
    ::testing::Values(ButtonCase{"Update", &AppStoreUpdateWindowController::updateButton_click, 0},
                      ButtonCase{"Later", &AppStoreUpdateWindowController::laterButton_click, 1},
                      ButtonCase{"Skip", &AppStoreUpdateWindowController::skipButton_click, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppStoreUpdateTest, ANewPromptClosesTheOldOneSilently) {
    std::vector<int> outcomes;
    int closed = 0;
    SetAppStoreUpdatePresenter(
        [&](AppStoreUpdateWindowController& controller) { controller.onClose = [&] { ++closed; }; });
    // The two callbacks record different numbers, button and 10 + button, so an outcome tells
    // which prompt reported it. Later is button 1, so the second prompt gives 11.
    m_manager->requestAppUpdateWindow(
        App(), [&](int button, const AppStoreUpdateAppObject&) { outcomes.push_back(button); });
    m_manager->requestAppUpdateWindow(
        App(), [&](int button, const AppStoreUpdateAppObject&) { outcomes.push_back(10 + button); });
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(outcomes.empty());
    m_manager->currentWindow()->laterButton_click();
    EXPECT_EQ(outcomes, std::vector<int>{11});
    // The close button reports nothing.
    m_manager->requestAppUpdateWindow(
        App(), [&](int button, const AppStoreUpdateAppObject&) { outcomes.push_back(button); });
    // This third callback would append a bare button number if closing reported anything, so an
    // unchanged list proves the silence.
    m_manager->currentWindow()->close();
    EXPECT_EQ(outcomes, std::vector<int>{11});
}

}  // namespace
}  // namespace zq::test
