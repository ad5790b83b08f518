#include "common/data_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/local_config.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "support/temp_data_root.h"

namespace {

class DataFoldersTest : public ::testing::Test {
protected:
    void TearDown() override {
        ConfiguredTempPath = ConfiguredFolder{};
        CPrintConfig::instance()->m_bLoggedIn = false;
        SystemTempPath.clear();
    }
    zq::test::TempDataRoot root_;
};

TEST_F(DataFoldersTest, RootComesFromTheDataRootVariableAndIsLogged) {
    ::testing::internal::CaptureStderr();
    InitSystemTempPath();
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetSystemTempPath(), root_.path().wstring());
    EXPECT_NE(echo.find("InitSystemTempPath end: " + root_.path().string()), std::string::npos);
    for (const std::wstring& path : {GetConfigFilePath(false), GetTempFolderPath(), GetTaskFolderPath(),
                                     GetCacheFolderPath(), GetDBFolderPath(), GetUserModelFolderPath()})
        EXPECT_FALSE(std::filesystem::exists(path) &&
                     path != GetConfigFilePath(false));  // getters create nothing
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "Vornhelm" / "Temp"));
}

TEST_F(DataFoldersTest, ConfiguredFolderWinsAndNoEndLineIsWritten) {
    ConfiguredTempPath.path = L"/configured/root";
    ConfiguredTempPath.present = true;
    ::testing::internal::CaptureStderr();
    InitSystemTempPath();
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetSystemTempPath(), L"/configured/root");
    EXPECT_NE(echo.find("InitSystemTempPath in config: /configured/root"), std::string::npos);
    EXPECT_EQ(echo.find("InitSystemTempPath end: "), std::string::npos);
}

struct FolderCase {
    std::wstring (*getter)();
    std::wstring below;          // below the root, for a root without backslashes
    std::wstring backslashRoot;  // the result for the root "C:\r\x"
};

class WellKnownFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WellKnownFolders, PathBelowTheRoot) {
    SystemTempPath = L"/data/root";
    EXPECT_EQ(GetParam().getter(), L"/data/root" + GetParam().below);
    SystemTempPath = L"C:\\r\\x";
    EXPECT_EQ(GetParam().getter(), GetParam().backslashRoot);
    SystemTempPath.clear();
    EXPECT_EQ(GetParam().getter(), GetParam().below);  // before the root is set
}

std::wstring ConfigFolder() {
    return GetConfigFilePath(false);
}
std::wstring ConfigFile() {
    return GetConfigFilePath(true);
}

INSTANTIATE_TEST_SUITE_P(
    DataFolders, WellKnownFolders,
    ::testing::Values(FolderCase{ConfigFolder, L"/Vornhelm", L"C:\\r\\x/Vornhelm"},
                      FolderCase{ConfigFile, L"/Vornhelm/printerconfig", L"C:\\r\\x/Vornhelm/printerconfig"},
                      FolderCase{GetTempFolderPath, L"/Vornhelm/Temp", L"C:/r/x/Vornhelm/Temp"},
                      FolderCase{GetTaskFolderPath, L"/Vornhelm/Temp/Task", L"C:/r/x/Vornhelm/Temp/Task"},
                      FolderCase{GetCacheFolderPath, L"/Vornhelm/Temp/Cache", L"C:/r/x/Vornhelm/Temp/Cache"},
                      FolderCase{GetTemp1FilePath, L"/Vornhelm/Temp/temp1", L"C:\\r\\x/Vornhelm/Temp/temp1"},
                      FolderCase{GetTemp2FilePath, L"/Vornhelm/Temp/temp2", L"C:\\r\\x/Vornhelm/Temp/temp2"},
                      FolderCase{GetDBFolderPath, L"/Vornhelm/DB", L"C:\\r\\x/Vornhelm/DB"},
                      FolderCase{GetUserModelFolderPath, L"/Vornhelm/Data/Model/DefaultUser",
                                 L"C:\\r\\x/Vornhelm/Data/Model/DefaultUser"}));

struct RootCase {
    const wchar_t* folder;
    bool root;
};

class FileSystemRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(FileSystemRoot, IsTheRootHoweverWritten) {
    EXPECT_EQ(DataFolderIsFileSystemRoot(GetParam().folder), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(Folders, FileSystemRoot,
                         ::testing::Values(RootCase{L"", true}, RootCase{L"/", true}, RootCase{L"//", true},
                                           RootCase{L"/./", true}, RootCase{L"/tmp/..", true},
                                           RootCase{L"/tmp", false}, RootCase{L"/home/u/.local/share", false},
                                           RootCase{L"/.local/share", false}, RootCase{L"data", false}));

// A suite's own set-up runs before any of its tests starts: it has a data root already.
class SuiteSetUpDataRoot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_seen = GetSystemTempPath(); }
    static inline std::wstring s_seen;
};

TEST_F(SuiteSetUpDataRoot, IsNotTheFileSystemRoot) {
    EXPECT_FALSE(DataFolderIsFileSystemRoot(s_seen)) << "\"" << WStringToString(s_seen) << "\"";
    EXPECT_NE(GetDBFolderPath(), L"/Vornhelm/DB");
}

TEST_F(DataFoldersTest, UserFolderIsDefaultWithoutAStoredAccount) {
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");
    CPrintConfig::instance()->m_bLoggedIn = true;  // logged in, but no user id can be read
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");
}

TEST_F(DataFoldersTest, LoggedInUserGetsTheUpperCaseDigestOfTheId) {
    InitSystemTempPath();
    ResetConfigTree();
    ASSERT_EQ(WriteConfigValue("Global", "UserID", String_Encrypt("abc"), false), 0);
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");  // stored, but logged out
    CPrintConfig::instance()->m_bLoggedIn = true;
    EXPECT_EQ(GetUserFolderName(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(GetUserModelFolderPath(),
              root_.path().wstring() + L"/Vornhelm/Data/Model/900150983CD24FB0D6963F7D28E17F72");
    ASSERT_EQ(WriteConfigValue("Global", "UserID", "", false), 0);
    EXPECT_EQ(GetUserFolderName(), "DefaultUser");  // an empty stored id
    ResetConfigTree();
}

TEST_F(DataFoldersTest, ResourcePathFollowsTheBundle) {
    platform::SetResourceFolder("/opt/zq/resources");
    EXPECT_EQ(GetResourcePath(), L"/opt/zq/resources");
    platform::SetResourceFolder("");
    EXPECT_EQ(GetResourcePath(), StringToWString(platform::ResourceFolder()));
}

}  // namespace
