// The page-loaded start-up and the preference requests through the dispatcher.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/mouse_block_region.h"
#include "common/package_keys.h"
#include "common/page_flags.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/preference_handlers.h"
#include "handlers/system_ctrl.h"
#include "page_test_env.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// ExpectNothingLoaded needs a scene that is empty on entry, since it reads any model id as a sign
// that the path was loaded. Tests that use it call InitScene and DeleteAllModels beforehand.
class PreferenceHandlersTest : public PageHandlerTest {
protected:
    // Each path is refused and the scene stays empty.
    void ExpectNothingLoaded(const std::vector<std::string>& paths) {
        ModelController* controller = ModelController::instance();
        for (const std::string& path : paths) {
            EXPECT_EQ(Answer("async_load_recentfile", Params({{"path", path}})), Error()) << path;
            // Joined before the ids are read; without it the list could be empty only because a
            // load had not finished yet.
            controller->JoinLoadWorker();
            std::vector<int> ids;
            controller->GetModelIdList(ids);
            EXPECT_TRUE(ids.empty()) << path;
        }
    }
};

TEST_F(PreferenceHandlersTest, PageLoadedStartUpOnAFreshConfiguration) {
    // Drops what set-up has logged, so the text taken below belongs to this request.
    TakeLog();
    EXPECT_EQ(Answer("async_web_load_finished"), Done());
    EXPECT_EQ(Events(), std::vector<std::string>{"Color.change('color-default');"});
    // The default theme is also written to the configuration, not just sent to the page.
    EXPECT_EQ(Global("Color"), "color-default");
    EXPECT_EQ(PageLoadedFlag.load(), 1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("================= async_web_load_finished ================"), std::string::npos);
    EXPECT_NE(log.find("AutoLogin BEGIN"), std::string::npos);
    // A fresh configuration has no AutoLogin value, so the automatic login starts and ends at once
    // with this line.
    EXPECT_NE(log.find("AutoLogin END,User not set autologin"), std::string::npos) << log;
}

TEST_F(PreferenceHandlersTest, PageLoadedStartUpRaisesThePendingSettingsDialogAndTheStoredTheme) {
    WriteConfigValue("Global", "Color", "color-two", true);
    // The pending mark sits in a singleton, so it is cleared again right after the request, before
    // the checks.
    CPrintConfig::instance()->SetSettingsDialogPending(true);
    EXPECT_EQ(Answer("async_web_load_finished"), Done());
    CPrintConfig::instance()->SetSettingsDialogPending(false);
    // The order counts: the settings dialog is raised before the theme is set. The stored
    // color-two replaces the default.
    EXPECT_EQ(Events(), (std::vector<std::string>{"UpDialog.setting();", "Color.change('color-two');"}));
}

// The value is compared as text, not read as a number: "1 " with a trailing space is refused
// although it would convert to 1. AutoLoginThread is called directly here, without the page-loaded
// request.
TEST_F(PreferenceHandlersTest, AutomaticLoginOnlyForExactlyOne) {
    for (const char* value : {"1 ", "true", "0"}) {
        WriteConfigValue("Global", "AutoLogin", value, true);
        TakeLog();
        AutoLoginThread();
        EXPECT_NE(TakeLog().find("AutoLogin END,User not set autologin"), std::string::npos) << value;
    }
    WriteConfigValue("Global", "AutoLogin", "1", true);
    // Emptied once more, because the loop's last round logged the very line whose absence is
    // checked below.
    TakeLog();
    AutoLoginThread();
    EXPECT_EQ(TakeLog().find("AutoLogin END,User not set autologin"), std::string::npos);
}

TEST_F(PreferenceHandlersTest, FocusAndMouseBlockRegion) {
    // The flag keeps only whether the number is non-zero: "1" and "-2" both store 1, while "abc"
    // and a missing parameter store 0. The steps alternate between the two results, so each one
    // has to change the flag.
    EXPECT_EQ(Answer("async_setfocus_disc", Params({{"set", "1"}})), Done());
    EXPECT_EQ(PageFocusFlag.load(), 1);
    EXPECT_EQ(Answer("async_setfocus_disc", Params({{"set", "abc"}})), Done());
    EXPECT_EQ(PageFocusFlag.load(), 0);
    EXPECT_EQ(Answer("async_setfocus_disc", Params({{"set", "-2"}})), Done());
    EXPECT_EQ(PageFocusFlag.load(), 1);
    EXPECT_EQ(Answer("async_setfocus_disc"), Done());
    EXPECT_EQ(PageFocusFlag.load(), 0);
    // Index 99 and index 3 get the same reply, so the page can't tell from the answer whether a
    // region was taken.
    EXPECT_EQ(Answer("async_set_mouse_block_region",
                     Params({{"index", "99"}, {"x", "1"}, {"y", "2"}, {"width", "3"}, {"height", "4"}})),
              Done());
    EXPECT_EQ(Answer("async_set_mouse_block_region",
                     Params({{"index", "3"}, {"x", "10"}, {"y", "20"}, {"width", "30"}, {"height", "40"}})),
              Done());
}

// Versions compare part by part as numbers, and missing parts count as 0. So 10.12 equals 10.12.0,
// and 10.9.5 is below 10.12.0 because 9 is less than 12, where a text comparison would put it
// above. A larger first part decides alone, as 12 against 10 does.
TEST_F(PreferenceHandlersTest, VersionComparison) {
    EXPECT_EQ(CompareVersionText("10.12", "10.12.0"), 0);
    EXPECT_EQ(CompareVersionText("10.12.0", "10.12.0"), 0);
    EXPECT_GT(CompareVersionText("10.13", "10.12.0"), 0);
    EXPECT_GT(CompareVersionText("10.12.1", "10.12.0"), 0);
    EXPECT_LT(CompareVersionText("10.9.5", "10.12.0"), 0);
    EXPECT_GT(CompareVersionText("12", "10.12.0"), 0);
}

// About names the system, the program and its version in words, never a platform key.
TEST_F(PreferenceHandlersTest, AboutValuesAreWords) {
    EXPECT_EQ(Answer("async_get_os"), Ok("{\"os\":\"" + WStringToString(GetOSVersionString()) + "\"}"));
    const std::string os = WStringToString(GetOSVersionString());
    EXPECT_FALSE(os.empty());
    EXPECT_EQ(os.find("mac"), std::string::npos) << os;
    // The expected system name is read from uname at run time, so the test isn't tied to one
    // platform's name.
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_NE(os.find(system.sysname), std::string::npos) << os;

    const fs::path folder = s_folder->path() / "about-package";
    fs::create_directories(folder);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the resource folder is switched to it.
    std::ofstream(folder / "Info.json")
        << R"({"CFBundleName":"ZQ Studio","CFBundleShortVersionString":"2.4.1",)"
        << R"("CFBundleVersion":"37"})";
    platform::SetResourceFolder(folder.string());
    // The version joins two entries of Info.json: the short version 2.4.1 and, in brackets, the
    // bundle version 37.
    EXPECT_EQ(Answer("async_get_release_version"),
              Ok(R"j({"ver":"zq","release":"ZQ Studio","version":"2.4.1 (37)"})j"));
    platform::SetResourceFolder("");
}

TEST_F(PreferenceHandlersTest, LanguageCodeRoundTrip) {
    EXPECT_EQ(Answer("async_set_language", Params({{"language", "de"}})), Done());
    // The change is announced to the image editor's view, not the main one. Answer clears only
    // m_view, so this list holds what the editor received since set-up.
    ASSERT_EQ(m_editorView.Calls().size(), 1u);
    EXPECT_EQ(m_editorView.Calls()[0].script, "Language2d.set('de');");
    EXPECT_EQ(Answer("async_get_language"),
              Ok("{\"language\":\"" + GetLanguageCode(GetLanguageType("de")) + "\"}"));
    // The configuration keeps the language's number, while the page sends and receives its code.
    // The expected values go through the same conversions, so the test stays valid if the
    // numbering changes.
    EXPECT_EQ(Global("Language"), std::to_string(GetLanguageType("de")));
}

TEST_F(PreferenceHandlersTest, FixedAnswersAndFolders) {
    // The folder is asked from the program instead of being written out, since it depends on where
    // the tests run.
    const std::string resources = WStringToString(GetResourcePath());
    EXPECT_EQ(Answer("async_getdir"), Ok("{\"path\":\"" + resources + "\"}"));
    EXPECT_EQ(Answer("async_system_get_scheme_version_path"),
              Ok("{\"path\":\"" + resources + "/scheme2/version\"}"));
    // The text is one character outside ASCII, sent as its two UTF-8 bytes.
    EXPECT_EQ(Answer("async_get_md5_str", Params({{"str", "\xC3\xA9"}})),
              Ok(R"({"md5":"66ddcd97cfdeabb2f6fb8a999b4bc76f"})"));
}

TEST_F(PreferenceHandlersTest, AutoPlaceDefaultsToOnAndFollowsThePage) {
    ModelController* controller = ModelController::instance();
    // Starts from false so that the true below must come from the request. Asking is enough to
    // apply the default: with nothing stored, the question turns the flag on and writes "1".
    controller->m_autoArrange = false;
    EXPECT_EQ(Answer("async_get_autoplace"), Ok(R"({"autoplace":"1"})"));
    EXPECT_TRUE(controller->m_autoArrange);
    EXPECT_EQ(Global("AutoPlace"), "1");
    EXPECT_EQ(Answer("async_set_autoplace", Params({{"autoplace", "0"}})), Done());
    EXPECT_FALSE(controller->m_autoArrange);
    EXPECT_EQ(Answer("async_get_autoplace"), Ok(R"({"autoplace":"0"})"));
    // Any non-zero number counts as on and is stored in its plain form: "5" becomes "1".
    EXPECT_EQ(Answer("async_set_autoplace", Params({{"autoplace", "5"}})), Done());
    EXPECT_TRUE(controller->m_autoArrange);
    EXPECT_EQ(Global("AutoPlace"), "1");
}

TEST_F(PreferenceHandlersTest, PageValuesAndModelColour) {
    // The answer has all ten members even when nothing was saved, each as an empty text.
    EXPECT_EQ(Answer("async_web_load_params"),
              Ok(R"({"P0":"","P1":"","P2":"","P3":"","P4":"","P5":"","P6":"","P7":"","P8":"","P9":""})"));
    // P9 holds a character outside ASCII as three UTF-8 bytes, which must come back unchanged.
    EXPECT_EQ(Answer("async_web_save_params", Params({{"P3", "three"}, {"P9", "\xE4\xB8\xAD"}})), Done());
    EXPECT_EQ(Global("P0"), "");
    EXPECT_EQ(Global("P3"), "three");
    EXPECT_EQ(
        Answer("async_web_load_params"),
        Ok("{\"P0\":\"\",\"P1\":\"\",\"P2\":\"\",\"P3\":\"three\",\"P4\":\"\",\"P5\":\"\",\"P6\":\"\",\"P7\":"
           "\"\",\"P8\":\"\",\"P9\":\"\xE4\xB8\xAD\"}"));
    // A save writes all the values, not just those sent. A request without parameters therefore
    // empties P3, which held "three" until here.
    EXPECT_EQ(Answer("async_web_save_params"), Done());
    EXPECT_EQ(Global("P3"), "");

    EXPECT_EQ(Answer("async_get_model_color"), Ok(R"({"color":"160,164,165"})"));
    // An empty colour is accepted with the usual reply, but the next question still gets the
    // default 160,164,165.
    EXPECT_EQ(Answer("async_set_model_color", Params({{"color", ""}})), Done());
    EXPECT_EQ(Answer("async_get_model_color"), Ok(R"({"color":"160,164,165"})"));
    EXPECT_EQ(Answer("async_set_model_color", Params({{"color", "1,2,3"}})), Done());
    EXPECT_EQ(Answer("async_get_model_color"), Ok(R"({"color":"1,2,3"})"));
}

// One message box. `pressed` counts the buttons from 0, while `ret`, the text the page gets,
// counts from 1: position 1 of A and B answers "2".
struct MessageCase {
    const char* buttons;
    int pressed;  // button position
    std::vector<std::wstring> shownButtons;
    const char* ret;
};

class NativeMessage : public PreferenceHandlersTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(NativeMessage, ButtonsFollowTheCountAndTheAnswerIsTheButton) {
    const MessageCase& c = GetParam();
    // The scripted answer has to be queued before the request, because the dialog is shown and
    // answered while the request is handled.
    m_dialogs->answers.push_back({c.pressed});
    EXPECT_EQ(Answer("async_showmsg", Params({{"caption", "Text"},
                                              {"title", "Title"},
                                              {"buttons", c.buttons},
                                              {"but1", "A"},
                                              {"but2", "B"},
                                              {"but3", "C"}})),
              Ok(std::string("{\"ret\":\"") + c.ret + "\"}"));
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    std::vector<std::wstring> shown;
    // A button slot may be unset; only those that hold a title count as shown.
    for (const auto& button : m_dialogs->shown[0].buttons)
        if (button) shown.push_back(*button);
    EXPECT_EQ(shown, c.shownButtons);
    // The caption goes into the informative text and the title into the message text.
    EXPECT_EQ(m_dialogs->shown[0].informativeText, L"Text");
    EXPECT_EQ(m_dialogs->shown[0].messageText, L"Title");
}

// All three titles are sent in each case, so the count alone decides what is shown. A count
// outside 1 to 3, here "5" or an empty text, gives the single button A.
INSTANTIATE_TEST_SUITE_P(Counts, NativeMessage,
                         ::testing::Values(MessageCase{"1", 0, {L"A"}, "1"},
                                           MessageCase{"2", 1, {L"A", L"B"}, "2"},
                                           MessageCase{"3", 2, {L"A", L"B", L"C"}, "3"},
                                           MessageCase{"3", 0, {L"A", L"B", L"C"}, "1"},
                                           MessageCase{"5", 0, {L"A"}, "1"},
                                           MessageCase{"", 0, {L"A"}, "1"}));

TEST_F(PreferenceHandlersTest, RecentFilesListAndMissingFile) {
    // The upper-case extension shows that the list returns the path as it was added, without
    // changing its spelling.
    const fs::path stl = m_root->path() / "part.STL";
    WriteFileText(stl, "solid x\nendsolid x\n");
    CPrintConfig::instance()->AddRecentFile(stl.wstring(), false);
    EXPECT_EQ(Answer("async_get_recentfile"), Ok("[{\"path\":\"" + stl.string() + "\"}]"));

    const fs::path missing = m_root->path() / "gone.stl";
    EXPECT_EQ(Answer("async_load_recentfile", Params({{"path", missing.string()}})), Error());
    // Exactly one dialog is shown for the missing file. This is checked before the request without
    // a path, which would otherwise blur the count.
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText, TranslateText(L"ERROR:Model does not exist"));
    EXPECT_EQ(Answer("async_load_recentfile"), Error());
}

// Files that exist but are not entries of the recent list: nothing is loaded.
TEST_F(PreferenceHandlersTest, OnlyAnEntryOfTheRecentListIsLoaded) {
    ModelController* controller = ModelController::instance();
    // Starts from an empty scene, which ExpectNothingLoaded relies on.
    controller->InitScene();
    controller->DeleteAllModels();
    const fs::path listed = m_root->path() / "listed.stl";
    const fs::path other = m_root->path() / "other.stl";
    const std::string cube =
        "solid c\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\n"
        "vertex 0 10 0\nendloop\nendfacet\nendsolid c\n";
    WriteFileText(listed, cube);
    WriteFileText(other, cube);
    CPrintConfig::instance()->AddRecentFile(listed.wstring(), false);
    // Two of these paths lead to the listed file under another spelling, one through "." and one
    // with a trailing slash. Both are refused, so the path must match the entry as written. The
    // other two exist but are not listed.
    const std::vector<std::string> refused = {other.string(), (m_root->path() / "." / "listed.stl").string(),
                                              listed.string() + "/", "/etc/hostname"};
    ExpectNothingLoaded(refused);
    // Each refused path raises one dialog.
    EXPECT_EQ(m_dialogs->shown.size(), refused.size());
    EXPECT_EQ(Answer("async_load_recentfile", Params({{"path", listed.string()}})), Ok(R"({"mode":""})"));
    // The reply comes from the request, the model from the load worker, so the ids are read only
    // after the join.
    controller->JoinLoadWorker();
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    EXPECT_EQ(ids.size(), 1u);
    controller->DeleteAllModels();
}

// A model of the store's library opens as the sub-model rows name it; paths that only seem
// to be in the model folder, or are no model files, do not.
TEST_F(PreferenceHandlersTest, AModelOfTheStoreLibraryIsLoadedAndNothingOutsideIt) {
    ModelController* controller = ModelController::instance();
    controller->InitScene();
    controller->DeleteAllModels();
    const fs::path folder = fs::path(WStringToString(GetUserModelFolderPath()));
    fs::create_directories(folder / "sub");
    const std::string cube =
        "solid c\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\n"
        "vertex 0 10 0\nendloop\nendfacet\nendsolid c\n";
    const fs::path outside = m_root->path() / "outside.stl";
    WriteFileText(folder / "5_1.stl", cube);
    WriteFileText(folder / "sub" / "5_2.stl", cube);
    WriteFileText(folder / "5_3.txt", cube);
    WriteFileText(outside, cube);
    std::error_code error;
    // The error_code form reports a failure through `error` and does not throw.
    fs::create_symlink(outside, folder / "5_4.stl", error);
    // Each path fails in its own way: leading out through "..", the wrong extension, a link to an
    // outside file, no such file, a folder instead of a file, and a file elsewhere. All but
    // missing.stl name something meant to exist, so existence alone does not admit a path.
    const std::vector<std::string> refused = {
        (folder / ".." / "outside.stl").string(),
        (folder / "5_3.txt").string(),
        (folder / "5_4.stl").string(),  // a link that leads out of the folder
        (folder / "missing.stl").string(),
        folder.string(),
        outside.string()};
    ExpectNothingLoaded(refused);
    // One file lies directly in the model folder and one in a subfolder; both are accepted.
    // Neither was added to the recent list, so their place in the library is what admits them.
    for (const fs::path& file : {folder / "5_1.stl", folder / "sub" / "5_2.stl"})
        EXPECT_EQ(Answer("async_load_recentfile", Params({{"path", file.string()}})), Ok(R"({"mode":""})"))
            << file;
    controller->JoinLoadWorker();
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    // Two loads were queued and a single join waits for both.
    EXPECT_EQ(ids.size(), 2u);
    controller->DeleteAllModels();
    // Removes the link itself and leaves the file it points to alone.
    fs::remove_all(folder, error);
}

// The parameter pairs a file name with the mode the reply must carry.
class RecentFileModes : public PreferenceHandlersTest,
                        public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(RecentFileModes, TaskFilesAnswerTskAndEveryFileIsQueued) {
    ModelController* controller = ModelController::instance();
    controller->InitScene();
    const fs::path file = m_root->path() / GetParam().first;
    // The content is no model on purpose: the test looks at the reply's mode and the log, not at
    // what is loaded.
    WriteFileText(file, "not a model");
    CPrintConfig::instance()->AddRecentFile(file.wstring(), false);
    TakeLog();
    EXPECT_EQ(Answer("async_load_recentfile", Params({{"path", file.string()}})),
              Ok(std::string("{\"mode\":\"") + GetParam().second + "\"}"));
    controller->JoinLoadWorker();
    // The line's absence after the join shows that the queued file was found. The log was emptied
    // before the request, so earlier loads don't count.
    EXPECT_EQ(TakeLog().find("Load3DModel error,file not found"), std::string::npos);
}

// The mode follows the extension regardless of case, so job.TsK answers tsk as well. A file named
// just "tsk" has no extension and gets an empty mode.
INSTANTIATE_TEST_SUITE_P(Extensions, RecentFileModes,
                         ::testing::Values(std::pair{"job.tsk", "tsk"}, std::pair{"job.TsK", "tsk"},
                                           std::pair{"part.stl", ""}, std::pair{"tsk", ""}));

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

class ServiceStateTest : public PageHandlerTest {};

// The page learns which services it may offer: the test's cloud on loopback is configured,
// the store it does not name is not; with the shipped keys none is.
TEST_F(ServiceStateTest, ThePageLearnsWhichServicesAreConfigured) {
    EXPECT_EQ(Answer("async_get_service_state"),
              Ok(R"({"cloud":"1","store":"0","update":"1","feedback":"1","cloudurl":"https://localhost/"})"));
    // Replaces the keys the fixture configured, so the same question now has to answer "0" for
    // each service and give no cloud address.
    SetPackageKeysFile((std::filesystem::path(ZQ_RESOURCE_DIR) / "keys.json").string());
    EXPECT_EQ(Answer("async_get_service_state"),
              Ok(R"({"cloud":"0","store":"0","update":"0","feedback":"0","cloudurl":""})"));
    // The user's configuration brings one back.
    WriteConfigValue("Services", "StoreApiBase", "https://127.0.0.1:9/", false);
    // The store turns to "1" by itself; the other services and the cloud address stay as they
    // were.
    EXPECT_EQ(Answer("async_get_service_state"),
              Ok(R"({"cloud":"0","store":"1","update":"0","feedback":"0","cloudurl":""})"));
    // Removes the section again so that the address does not reach later tests.
    DeleteConfigSection("Services");
}

}  // namespace
}  // namespace zq::test
