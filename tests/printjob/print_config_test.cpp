/*
 * Checks the singleton's extension list and start state, then how it reads a stored user id. The
 * id tests first write to the Global section and then load through CPrintConfig, so their fixture
 * empties the configuration tree and the error chain on both sides of each test.
 */
#include "printjob/print_config.h"

#include <gtest/gtest.h>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "support/temp_data_root.h"

namespace {

TEST(PrintConfig, SupportedExtensionsReplaceTheListInOrder) {
    // The old entry must be gone afterwards; a call that appended would leave it in front of the
    // eight expected ones.
    std::vector<std::wstring> extensions = {L"old"};
    CPrintConfig::instance()->GetSupportedModelExtensions(extensions);
    EXPECT_EQ(extensions,
              (std::vector<std::wstring>{L"zq3", L"stl", L"obj", L"3mf", L"ply", L"off", L"3ds", L"tsk"}));
}

TEST(PrintConfig, StartsLoggedOutAndIsOneInstance) {
    EXPECT_EQ(CPrintConfig::instance(), CPrintConfig::instance());
    EXPECT_FALSE(CPrintConfig::instance()->m_bLoggedIn);
}

class UserIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        ForgetReportedStates();
    }
    void TearDown() override {
        ResetConfigTree();
        CErrorCode::instance()->Clear();
        SystemTempPath.clear();
    }
    zq::test::TempDataRoot root_;
};

TEST_F(UserIdTest, StoredIdIsDeciphered) {
    const std::string stored = String_Encrypt("abc");
    ASSERT_FALSE(stored.empty());
    ASSERT_EQ(WriteConfigValue("Global", "UserID", stored, false), 0);
    // Starts with a value other than the expected one, so a load that returns 0 without writing is
    // caught.
    std::string userId = "preset";
    EXPECT_EQ(CPrintConfig::instance()->LoadUserIDFromConfig(userId), 0);
    EXPECT_EQ(userId, "abc");
}

TEST_F(UserIdTest, MissingIdIsReportedAgainAndLeavesTheOutputAlone) {
    // Writing another key makes the Global section exist, so only the key itself is missing when
    // the load runs.
    ASSERT_EQ(WriteConfigValue("Global", "Other", "x", false), 0);
    std::string userId = "preset";
    ::testing::internal::CaptureStderr();
    const int result = CPrintConfig::instance()->LoadUserIDFromConfig(userId);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, kConfigKeyMissing);
    EXPECT_EQ(userId, "preset");
    EXPECT_NE(echo.find("[] (LoadUserIDFromConfig)"), std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(206.206)");  // the store's report, then ours
}

}  // namespace
