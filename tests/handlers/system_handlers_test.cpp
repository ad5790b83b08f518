// The system settings object and the numeric call functions through the dispatcher: colour
// themes, cache and model deletion (links never followed), the notification close, the mail
// test, the SD-card clear, and the id rules of the table.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/config_credential_store.h"
#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/page_flags.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "handlers/preference_handlers.h"
#include "handlers/system_call_functions.h"
#include "handlers/system_ctrl.h"
#include "page_test_env.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

class SystemHandlersTest : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        SystemCtrl::SetColourThemeSink([this](const ColourTheme& theme) { m_themes.push_back(theme); });
        while (WaitSemaphore(ProcessSemaphores[NotifyCloseSemaphore], 0) == 0) {
        }
    }
    void TearDown() override {
        SystemCtrl::SetColourThemeSink(nullptr);
        SetClearSDCall(nullptr);
        PageHandlerTest::TearDown();
    }
    std::string Call(const std::string& id) { return Answer("async_call_function", Params({{"ID", id}})); }
    static fs::path P(const std::wstring& path) { return fs::path(WStringToString(path)); }

    std::vector<ColourTheme> m_themes;
};

struct ThemeCase {
    const char* sent;
    const char* applied;
    int viewTheme;  // -1: no view change
};

class ColourThemes : public SystemHandlersTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ColourThemes, RaiseTheEventApplyTheTableAndStoreTheName) {
    const ThemeCase& c = GetParam();
    EXPECT_EQ(Answer("async_set_color", Params({{"color", c.sent}})), Done());
    EXPECT_EQ(Events(), std::vector<std::string>{std::string("Color.change('") + c.applied + "');"});
    EXPECT_EQ(Global("Color"), c.applied);
    if (c.viewTheme < 0) {
        EXPECT_TRUE(m_themes.empty());
        return;
    }
    ASSERT_EQ(m_themes.size(), 1u);
    EXPECT_EQ(m_themes[0].viewTheme, c.viewTheme);
    EXPECT_EQ(m_themes[0].editorBackground, c.viewTheme);
}

INSTANTIATE_TEST_SUITE_P(Names, ColourThemes,
                         ::testing::Values(ThemeCase{"color-default", "color-default", 0},
                                           ThemeCase{"color-lumra", "color-default", 0},
                                           ThemeCase{"color-one", "color-one", 1},
                                           ThemeCase{"color-two", "color-two", 2},
                                           ThemeCase{"color-purple", "color-purple", -1}));

TEST_F(SystemHandlersTest, ThemeTableValues) {
    const ColourTheme* two = SystemCtrl::FindColourTheme("color-two");
    ASSERT_NE(two, nullptr);
    using C = std::array<std::uint8_t, 4>;
    EXPECT_EQ(two->platformColours[0], (C{127, 127, 127, 127}));
    EXPECT_EQ(two->platformColours[1], (C{245, 245, 245, 127}));
    EXPECT_EQ(two->platformColours[2], (C{180, 180, 180, 255}));
    EXPECT_EQ(two->platformColours[3], (C{13, 97, 168, 255}));
    EXPECT_EQ(two->manipulatorColour, (C{29, 81, 93, 255}));
    const ColourTheme* def = SystemCtrl::FindColourTheme("color-default");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->platformColours[0], (C{51, 51, 51, 51}));
    EXPECT_EQ(def->platformColours[2], (C{153, 153, 153, 153}));
    EXPECT_EQ(def->manipulatorColour, (C{255, 255, 255, 255}));
    EXPECT_EQ(SystemCtrl::FindColourTheme("color-lumra"), nullptr);
}

TEST_F(SystemHandlersTest, TransportModeReadsTheStoredNumber) {
    EXPECT_FALSE(SystemCtrl::instance()->Thrift_GetMode());
    EXPECT_EQ(Global("Thrift"), "0");
    const std::pair<const char*, bool> cases[] = {{"2", true},    {" 3", true}, {"-1", true},  {"0", false},
                                                  {"abc", false}, {"", false},  {"0x1", false}};
    for (const auto& [stored, rpc] : cases) {
        WriteConfigValue("Global", "Thrift", stored, true);
        EXPECT_EQ(SystemCtrl::instance()->Thrift_GetMode(), rpc) << stored;
    }
}

TEST_F(SystemHandlersTest, EmptyColourChangesNoThemeButIsAnswered) {
    std::vector<std::string> told;
    SetPageColorListener([&](const std::string& name) { told.push_back(name); });
    EXPECT_EQ(Answer("async_set_color", Params({{"color", ""}})), Done());
    SetPageColorListener(nullptr);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Global("Color"), "<missing>");
    EXPECT_EQ(told, std::vector<std::string>{""});
}

TEST_F(SystemHandlersTest, DeletingModelsRemovesLinksButNeverTheirTargets) {
    const fs::path models = P(GetUserModelFolderPath());
    const fs::path outside = m_root->path() / "outside";
    fs::create_directories(models / "sub");
    fs::create_directories(outside / "folder");
    WriteFileText(models / "a.stl", "a");
    WriteFileText(models / "sub" / "b.stl", "b");
    WriteFileText(outside / "keep.stl", "keep");
    WriteFileText(outside / "folder" / "inner.stl", "inner");
    fs::create_symlink(outside / "keep.stl", models / "link.stl");
    fs::create_directory_symlink(outside / "folder", models / "sub" / "dirlink");
    fs::create_symlink(outside / "gone.stl", models / "dangling.stl");

    EXPECT_EQ(Call("4"), Done());
    EXPECT_FALSE(fs::exists(models / "a.stl"));
    EXPECT_FALSE(fs::exists(models / "sub" / "b.stl"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(models / "link.stl")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(models / "dangling.stl")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(models / "sub" / "dirlink")));
    EXPECT_TRUE(fs::exists(outside / "keep.stl"));
    EXPECT_TRUE(fs::exists(outside / "folder" / "inner.stl"));
    EXPECT_NE(TakeLog().find("Delete All Models..."), std::string::npos);
}

TEST_F(SystemHandlersTest, DeletingTheCacheRemovesItsFilesAndSettingsAreWrittenAgain) {
    const fs::path maker = P(GetConfigFilePath(false));
    const fs::path temp = P(GetTempFolderPath());
    fs::create_directories(temp / "x");
    fs::create_directories(maker / "Data" / "Banner");
    fs::create_directories(maker / "Data" / "Video");
    fs::create_directories(maker / "DB");
    WriteFileText(temp / "x" / "t.tmp", "t");
    WriteFileText(maker / "Data" / "Banner" / "b.jpg", "b");
    WriteFileText(maker / "Data" / "Video" / "v.jpg", "v");
    WriteFileText(maker / "DB" / "printparams.db", "db");
    WriteFileText(maker / "DB" / "vendor.fmd", "fmd");
    WriteFileText(maker / "DB" / "user.fmd", "user");
    WriteConfigValue("Global", "AutoPlace", "0", true);
    ASSERT_TRUE(fs::exists(maker / "printerconfig"));

    EXPECT_EQ(Call("5"), Done());
    for (const fs::path& gone :
         {temp / "x" / "t.tmp", maker / "Data" / "Banner", maker / "Data" / "Video", maker / "printerconfig",
          maker / "DB" / "printparams.db", maker / "DB" / "vendor.fmd"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(maker / "DB" / "user.fmd"));
    // The settings in memory are written again by the next change.
    WriteConfigValue("Global", "Color", "color-one", true);
    EXPECT_TRUE(fs::exists(maker / "printerconfig"));
    EXPECT_EQ(Global("AutoPlace"), "0");
}

TEST_F(SystemHandlersTest, NotifyCloseSignalsOncePerCall) {
    EXPECT_EQ(Call("6"), Done());
    EXPECT_EQ(WaitSemaphore(ProcessSemaphores[NotifyCloseSemaphore], 0), 0);
    EXPECT_NE(WaitSemaphore(ProcessSemaphores[NotifyCloseSemaphore], 0), 0);
}

TEST_F(SystemHandlersTest, MailTestWithoutPrinterShowsTheSettingsButNotThePassword) {
    SaveMailTestSettings({"smtp.test", "465", "SSL", "me@test", "mail-SECRET", "you@test"});
    EXPECT_EQ(Global("MailTest_Password"), "<missing>");
    TakeLog();
    EXPECT_EQ(Call("2"), Done());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].messageText, TranslateText(L"ERROR"));
    EXPECT_EQ(
        m_dialogs->shown[0].informativeText,
        L"{\"Server\":\"smtp.test\",\"Port\":\"465\",\"Type\":\"SSL\",\"User\":\"me@test\",\"Recipient\":"
        L"\"you@test\"}");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[----- CallFunc_System_Test -------- ]-4400"), std::string::npos) << log;
    EXPECT_EQ(log.find("mail-SECRET"), std::string::npos);
    EXPECT_EQ(ReadMailTestSettings().password, "mail-SECRET");
}

TEST_F(SystemHandlersTest, ClearSdAsksFirstAndReportsTheOutcome) {
    int clears = 0;
    int result = 0;
    SetClearSDCall([&] {
        ++clears;
        return result;
    });
    m_dialogs->answers.push_back({1});  // NO
    EXPECT_EQ(Call("7"), Done());
    EXPECT_EQ(clears, 0);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText, TranslateText(L"Clear SD?"));

    m_dialogs->answers.push_back({0});  // YES
    EXPECT_EQ(Call("7"), Done());
    EXPECT_EQ(clears, 1);
    ASSERT_EQ(m_dialogs->shown.size(), 3u);
    EXPECT_EQ(m_dialogs->shown[2].informativeText, TranslateText(L"Clear SD card ok"));

    result = -500;
    m_dialogs->answers.push_back({0});
    EXPECT_EQ(Call("7"), Done());
    ASSERT_EQ(m_dialogs->shown.size(), 5u);
    EXPECT_EQ(m_dialogs->shown[4].informativeText, TranslateText(L"ERROR: Clear SD card error"));
    EXPECT_EQ(m_dialogs->shown[4].messageText, TranslateText(L"ERROR"));
}

struct IdCase {
    const char* id;
    const char* answer;
    const char* logLine;  // empty: no log line of the dispatcher
};

class CallFunctionIds : public SystemHandlersTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(CallFunctionIds, RangesDecideLogAndAnswer) {
    const IdCase& c = GetParam();
    TakeLog();
    EXPECT_EQ(Call(c.id), c.answer) << c.id;
    const std::string log = TakeLog();
    if (std::string(c.logLine).empty()) {
        EXPECT_EQ(log.find("async_call_function"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
    EXPECT_EQ(CurrentCallFunctionHandler(), m_handler);
}

const std::string kDone = "success:{\"result\":true}";

INSTANTIATE_TEST_SUITE_P(
    Ids, CallFunctionIds,
    ::testing::Values(IdCase{"", kDone.c_str(), "[!]error ===> async_call_function invalid id:0"},
                      IdCase{"abc", kDone.c_str(), "[!]error ===> async_call_function invalid id:0"},
                      IdCase{"1", kDone.c_str(), "[!]error ===> async_call_function invalid id:1"},
                      IdCase{"8", kDone.c_str(), "[!]error ===> async_call_function invalid id:8"},
                      IdCase{"250", "none", "[!]error ===> async_call_function invalid id:250"},
                      IdCase{"399", "none", "[!]error ===> async_call_function invalid id:399"},
                      IdCase{"150", "none", ""}, IdCase{"-3", "none", ""}, IdCase{"700", "none", ""},
                      IdCase{"6", kDone.c_str(), "CallFunc_System_NotifyClose"},
                      IdCase{"3", kDone.c_str(), "CallFunc_System_Update"}));

TEST_F(SystemHandlersTest, PrinterListPageIdsSetTheFlag) {
    EXPECT_EQ(Call("221"), Done());
    EXPECT_EQ(PrinterListPageShown.load(), 0);
    EXPECT_EQ(Call("220"), Done());
    EXPECT_EQ(PrinterListPageShown.load(), 1);
    EXPECT_EQ(Call("221"), Done());
    EXPECT_EQ(PrinterListPageShown.load(), 0);
}

}  // namespace
}  // namespace zq::test
