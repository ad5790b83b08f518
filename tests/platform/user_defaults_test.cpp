// The user defaults file is rewritten whole on every change: a failed or killed write keeps
// the values it held.

#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/replace_file.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;
using platform::UserDefaults;

// Each rewrite fault gets its own run, on a defaults file below a temporary root.
class UserDefaultsRewrite : public ::testing::TestWithParam<zq::test::RewriteFault> {
protected:
    void SetUp() override { UserDefaults::SetFile(File().string()); }
    void TearDown() override {
        // The fault and the file path are static state that would reach into later tests, so both
        // are reset while the temporary root still exists.
        SetReplaceFileFault(nullptr);
        UserDefaults::SetFile("");
    }
    fs::path File() const { return m_root.path() / "zqstudio" / "user-defaults.json"; }
    zq::test::TempDataRoot m_root;
};

TEST_P(UserDefaultsRewrite, KeepsTheValuesItHeld) {
    UserDefaults::SetString("window", "left");
    ASSERT_EQ(UserDefaults::FilePath(), File().string());
    // The old value must be on disk before the fault strikes, or its survival would prove nothing.
    ASSERT_NE(zq::test::ReadFileText(File()).find("left"), std::string::npos);
    zq::test::ExpectOldFileSurvives(File(), GetParam(), [] {
        UserDefaults::SetString("window", "right");
        return false;  // reports nothing itself
    });
    // Without this reload the check could see a value held in memory instead of the file's.
    UserDefaults::SetFile(File().string());  // read back from the file
    EXPECT_EQ(UserDefaults::GetString("window").value_or(""), "left");
}

INSTANTIATE_TEST_SUITE_P(Faults, UserDefaultsRewrite, ::testing::ValuesIn(zq::test::kAllRewriteFaults),
                         [](const auto& info) {
                             return std::string(zq::test::RewriteFaultName(info.param));
                         });

}  // namespace
