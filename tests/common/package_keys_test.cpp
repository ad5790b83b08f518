/*
 * Checks the lookup of named text values in a JSON key file. Write creates such a file and selects
 * it with SetPackageKeysFile; GetPackageKey then reports whether the name holds a text and hands
 * it out. The selection is process-wide, so the fixture changes it back after a test.
 */
#include "common/package_keys.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_data_root.h"

namespace {

class PackageKeysTest : public ::testing::Test {
protected:
    void TearDown() override { SetPackageKeysFile(""); }
    // Reuses one path, so a second call in the same test replaces the contents and selects the
    // same name again.
    std::string Write(const std::string& text) {
        const auto path = root_.path() / "keys.json";
        std::ofstream(path, std::ios::trunc) << text;
        SetPackageKeysFile(path.string());
        return path.string();
    }
    zq::test::TempDataRoot root_;
};

TEST_F(PackageKeysTest, ReadsTextValuesOnly) {
    Write(R"({"A": "first", "B": 7, "C": "", "D": {"x": "y"}})");
    std::string v = "stale";
    EXPECT_TRUE(GetPackageKey("A", v));
    EXPECT_EQ(v, "first");
    EXPECT_TRUE(GetPackageKey("C", v));
    EXPECT_EQ(v, "");
    // Filled again, because a failed lookup has to empty the result and not leave the old value in
    // it.
    v = "stale";
    EXPECT_FALSE(GetPackageKey("B", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(GetPackageKey("D", v));
    EXPECT_FALSE(GetPackageKey("a", v)) << "names are exact";
}

TEST_F(PackageKeysTest, SwitchingTheFileForgetsOldValues) {
    Write(R"({"A": "one"})");
    std::string v;
    ASSERT_TRUE(GetPackageKey("A", v));
    // Same path, new contents: values remembered from the first file must be dropped when the file
    // is selected again.
    Write(R"({"B": "two"})");
    EXPECT_FALSE(GetPackageKey("A", v));
    EXPECT_TRUE(GetPackageKey("B", v));
    EXPECT_EQ(v, "two");
}

TEST_F(PackageKeysTest, BrokenFileLogsNoSecret) {
    // The JSON breaks off after the comma, so parsing fails with the value already in the text.
    // The message may name the file but not quote from it.
    Write(R"({"A": "s3cr3t-value", )");
    ::testing::internal::CaptureStderr();
    std::string v;
    EXPECT_FALSE(GetPackageKey("A", v));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
    EXPECT_NE(log.find("keys.json"), std::string::npos) << "the place is named";
}

TEST_F(PackageKeysTest, MissingFileGivesNoKeys) {
    SetPackageKeysFile((root_.path() / "none.json").string());
    std::string v;
    EXPECT_FALSE(GetPackageKey("ValueCipherKey", v));
}

TEST(PackageKeysShipped, PackageFileHoldsTheCipherKey) {
    SetPackageKeysFile("");
    std::string v;
    ASSERT_TRUE(GetPackageKey("ValueCipherKey", v));
    // Compares only the length, so a failure message does not print the key.
    EXPECT_EQ(v.size(), 16u);
}

}  // namespace
