/*
 * Checks where the platform code finds its bundle information and its data folder. The first tests
 * point the resource folder at a temporary one and read values from an Info.json written there;
 * the parameterized test sets three environment variables and compares the chosen data root. Both
 * the folder and the environment belong to the whole process, so each test puts back what it
 * changed.
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/home_folder.h"
#include "support/temp_data_root.h"

namespace {

class BundleTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetResourceFolder(""); }
    zq::test::TempDataRoot root_;
};

TEST_F(BundleTest, PackageInfoOfTheSourceTree) {
    EXPECT_EQ(platform::ResourceFolder(), ZQ_RESOURCE_DIR);
    EXPECT_EQ(platform::BundleName(), "ZQ Studio");
}

TEST_F(BundleTest, InfoFollowsTheResourceFolder) {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // anything reads it.
    std::ofstream(root_.path() / "Info.json") << R"({"CFBundleName": "Other", "Number": 3})";
    platform::SetResourceFolder(root_.path().string());
    EXPECT_EQ(platform::ResourceFolder(), root_.path().string());
    EXPECT_EQ(platform::BundleName(), "Other");
    EXPECT_EQ(platform::BundleInfoValue("Number"), "");  // not a string
    EXPECT_EQ(platform::BundleInfoValue("Missing"), "");
    std::ofstream(root_.path() / "Info.json") << "{ broken";
    platform::SetResourceFolder(root_.path().string());
    EXPECT_EQ(platform::BundleName(), "");
}

// A null value unsets the variable, while "" sets it to empty; the two are separate cases.
struct EnvCase {
    const char* name;
    const char* dataRoot;  // null: unset
    const char* xdg;
    const char* home;
    std::string expected;
};

class DataRoot : public ::testing::TestWithParam<EnvCase> {};

void SetOrUnset(const char* name, const char* value) {
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

TEST_P(DataRoot, Precedence) {
    zq::test::TempDataRoot guard;  // restores ZQSTUDIO_DATA_ROOT afterwards
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied into strings because setenv and unsetenv may invalidate what getenv returned;
    // afterwards the old pointers serve only to tell set from unset.
    const std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
    SetOrUnset("ZQSTUDIO_DATA_ROOT", GetParam().dataRoot);
    SetOrUnset("XDG_DATA_HOME", GetParam().xdg);
    SetOrUnset("HOME", GetParam().home);
    const std::string got = platform::DataRootDirectory();
    SetOrUnset("XDG_DATA_HOME", oldXdg ? keepXdg.c_str() : nullptr);
    SetOrUnset("HOME", oldHome ? keepHome.c_str() : nullptr);
    EXPECT_EQ(got, GetParam().expected);
}

// "/h/" in the last case checks that a slash at the end of HOME is not doubled. The case names
// become part of the test names, so they must be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(Platform, DataRoot,
                         ::testing::Values(EnvCase{"DataRootFirst", "/d", "/x", "/h", "/d"},
                                           EnvCase{"EmptyDataRootIgnored", "", "/x", "/h", "/x"},
                                           EnvCase{"XdgNext", nullptr, "/x", "/h", "/x"},
                                           EnvCase{"RelativeXdgIgnored", nullptr, "rel", "/h",
                                                   "/h/.local/share"},
                                           EnvCase{"HomeLast", nullptr, nullptr, "/h/", "/h/.local/share"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
