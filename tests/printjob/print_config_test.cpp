#include "printjob/print_config.h"

#include <gtest/gtest.h>

#include "common/error_code.h"

namespace {

TEST(PrintConfig, SupportedExtensionsReplaceTheListInOrder) {
    std::vector<std::wstring> extensions = {L"old"};
    CPrintConfig::instance()->GetSupportedModelExtensions(extensions);
    EXPECT_EQ(extensions,
              (std::vector<std::wstring>{L"zq3", L"stl", L"obj", L"3mf", L"ply", L"off", L"3ds", L"tsk"}));
}

TEST(PrintConfig, StartsLoggedOutAndIsOneInstance) {
    EXPECT_EQ(CPrintConfig::instance(), CPrintConfig::instance());
    EXPECT_FALSE(CPrintConfig::instance()->m_bLoggedIn);
}

TEST(PrintConfig, UserIdWithoutAStoredAccountLeavesTheOutputAlone) {
    CErrorCode::instance()->Clear();
    std::string userId = "preset";
    const int result = CPrintConfig::instance()->LoadUserIDFromConfig(userId);
    EXPECT_NE(result, 0);
    EXPECT_EQ(userId, "preset");
    if (result == kQuietResult) {
        EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
    }
}

}  // namespace
