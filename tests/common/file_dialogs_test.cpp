#include "common/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/error_code.h"
#include "platform/file_panel.h"
#include "support/temp_data_root.h"

namespace {

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }
    platform::ScriptedPanels panels_;
};

TEST_F(FileDialogsTest, SaveReturnsTheChosenPathWithTheSettingsAsked) {
    panels_.saveAnswers.push_back(L"/home/u/model.zq3");
    std::wstring path;
    EXPECT_EQ(SaveFileName(path, L"model.zq3", L"Save the model", {L"zq3"}), 0);
    EXPECT_EQ(path, L"/home/u/model.zq3");
    ASSERT_EQ(panels_.saveRequests.size(), 1u);
    const platform::SavePanelRequest& request = panels_.saveRequests[0];
    EXPECT_EQ(request.message, L"Save the model");
    EXPECT_EQ(request.nameFieldValue, L"model.zq3");
    EXPECT_FALSE(request.prompt.has_value());
    EXPECT_TRUE(request.createDirectories);
    EXPECT_TRUE(request.canSelectHiddenExtension);
    EXPECT_FALSE(request.startFolder.empty()) << "the panel would open in the working folder";
    EXPECT_EQ(request.allowedFileTypes, std::vector<std::wstring>{L"zq3"});
}

// $HOME and $XDG_CONFIG_HOME pointed at a folder of the test, put back afterwards.
class SaveFolderTest : public FileDialogsTest {
protected:
    void SetUp() override {
        FileDialogsTest::SetUp();
        home_ = root_.path() / "home";
        std::filesystem::create_directories(home_);
        Keep("HOME", home_.string());
        Keep("XDG_CONFIG_HOME", (home_ / ".config").string());
    }
    void TearDown() override {
        for (auto& [name, value] : kept_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        FileDialogsTest::TearDown();
    }
    void Keep(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::wstring StartFolderFor(const std::wstring& defaultName, std::wstring* name = nullptr) {
        panels_.saveAnswers.push_back(std::nullopt);
        std::wstring path;
        SaveFileName(path, defaultName, L"Save", {});
        if (panels_.saveRequests.empty()) return L"?";
        if (name) *name = panels_.saveRequests.back().nameFieldValue;
        return panels_.saveRequests.back().startFolder;
    }
    zq::test::TempDataRoot root_;
    std::filesystem::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

TEST_F(SaveFolderTest, APanelWithoutAFolderStartsInTheDocumentsFolderNeverTheWorkingFolder) {
    // No documents folder yet: the home folder.
    EXPECT_EQ(StartFolderFor(L""), home_.wstring());
    std::filesystem::create_directories(home_ / "Documents");
    EXPECT_EQ(StartFolderFor(L"part.tsk"), (home_ / "Documents").wstring());
    // The desktop's own name for the folder wins where it exists.
    std::filesystem::create_directories(home_ / "Dokumente");
    std::filesystem::create_directories(home_ / ".config");
    std::ofstream(home_ / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                        << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(StartFolderFor(L"part.tsk"), (home_ / "Dokumente").wstring());
}

TEST_F(SaveFolderTest, ADefaultNameWithAFolderStartsInThatFolderWithItsName) {
    std::filesystem::create_directories(home_ / "models");
    std::wstring name;
    EXPECT_EQ(StartFolderFor((home_ / "models" / "gear.zq3").wstring(), &name), (home_ / "models").wstring());
    EXPECT_EQ(name, L"gear.zq3");
    // A folder that is gone is no place to start.
    std::filesystem::create_directories(home_ / "Documents");
    EXPECT_EQ(StartFolderFor((home_ / "gone" / "gear.zq3").wstring()), (home_ / "Documents").wstring());
}

TEST_F(FileDialogsTest, CancelledSaveIsReportedAndLeavesThePath) {
    panels_.saveAnswers.push_back(std::nullopt);
    std::wstring path = L"kept";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SaveFileName(path, L"a", L"m", {}), kErrSavePanelCancelled);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[!]error ===> [!]-4003[] (SaveFileName)"),
              std::string::npos);
    EXPECT_EQ(path, L"kept");
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), kErrSavePanelCancelled);
}

TEST_F(FileDialogsTest, OpenAppendsEveryChosenPathInOrder) {
    panels_.openAnswers.push_back(std::vector<std::wstring>{L"/m/b.stl", L"/m/a.obj"});
    std::vector<std::wstring> paths = {L"/earlier"};
    EXPECT_EQ(GetOpenFile(paths, {L"stl", L"obj"}, L"file:///home/u/My%20Models/", L"Open", true), 0);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/earlier", L"/m/b.stl", L"/m/a.obj"}));
    ASSERT_EQ(panels_.openRequests.size(), 1u);
    const platform::OpenPanelRequest& request = panels_.openRequests[0];
    EXPECT_EQ(request.message, L"Open");
    EXPECT_FALSE(request.prompt.has_value());
    EXPECT_TRUE(request.chooseFiles);
    EXPECT_FALSE(request.chooseDirectories);
    EXPECT_TRUE(request.createDirectories);
    EXPECT_TRUE(request.multipleSelection);
    EXPECT_EQ(request.startFolder, L"/home/u/My Models/");
    EXPECT_EQ(request.allowedFileTypes, (std::vector<std::wstring>{L"stl", L"obj"}));
}

TEST_F(FileDialogsTest, CancelledOpenIsReportedAndLeavesTheList) {
    std::vector<std::wstring> paths = {L"/earlier"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetOpenFile(paths, {}, L"", L"Open", false), kErrOpenPanelCancelled);  // no answer: cancelled
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[!]error ===> [!]-4001[] (GetOpenFile)"),
              std::string::npos);
    EXPECT_EQ(paths, std::vector<std::wstring>{L"/earlier"});
}

struct UrlCase {
    std::wstring url;
    std::wstring folder;
};
class StartFolders : public FileDialogsTest, public ::testing::WithParamInterface<UrlCase> {};
TEST_P(StartFolders, FromUrlText) {
    panels_.openAnswers.push_back(std::vector<std::wstring>{});
    std::vector<std::wstring> paths;
    EXPECT_EQ(GetOpenFile(paths, {}, GetParam().url, L"", false), 0);
    EXPECT_EQ(panels_.openRequests.at(0).startFolder, GetParam().folder);
}
INSTANTIATE_TEST_SUITE_P(FileDialogs, StartFolders,
                         ::testing::Values(UrlCase{L"", L""}, UrlCase{L"not a url", L""},
                                           UrlCase{L"http://host/x", L""},
                                           UrlCase{L"file://localhost/tmp", L"/tmp"},
                                           UrlCase{L"file:///a+b/%C3%A9", L"/a+b/\u00E9"},
                                           UrlCase{L"/plain/path", L"/plain/path"}));

}  // namespace
