#include "common/file_dialogs.h"

#include <gtest/gtest.h>

#include "common/error_code.h"
#include "platform/file_panel.h"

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
    EXPECT_TRUE(request.startFolder.empty());
    EXPECT_EQ(request.allowedFileTypes, std::vector<std::wstring>{L"zq3"});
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
