// Linked into every test program: the whole process has a data root of its own from the start,
// so a suite's own set-up, a test that never sets up a data root, or one that clears it in its
// tear-down writes into a folder of this process, never at the file system's root (an empty
// data root makes the log "/Vornhelm/Log" and the databases "/Vornhelm/DB"). A test during
// which "/Vornhelm" appears fails the program.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/data_folders.h"
#include "common/text_conversions.h"

namespace {

std::filesystem::path g_root;
const std::filesystem::path kRootMakerFolder = "/Vornhelm";
bool g_rootFolderBefore = false;
std::string g_wroteAtRoot;

void RestoreDataRoot() {
    if (SystemTempPath.empty() && !g_root.empty()) SystemTempPath = StringToWString(g_root.string());
}

bool RootFolderExists() {
    std::error_code ec;
    return std::filesystem::exists(kRootMakerFolder, ec);
}

class ProcessDataRoot : public ::testing::Environment {
public:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zqproc-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        g_root = tmpl;
        if (std::getenv("ZQSTUDIO_DATA_ROOT") == nullptr) setenv("ZQSTUDIO_DATA_ROOT", tmpl.c_str(), 1);
        // Before any suite's own set-up runs.
        RestoreDataRoot();
        g_rootFolderBefore = RootFolderExists();
    }
    void TearDown() override {
        if (!g_rootFolderBefore && g_wroteAtRoot.empty() && RootFolderExists())
            g_wroteAtRoot = "(after the last test)";
        if (!g_wroteAtRoot.empty())
            ADD_FAILURE() << "something wrote " << kRootMakerFolder << " at the file system's root during "
                          << g_wroteAtRoot;
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};

class RestoreDataRootListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { RestoreDataRoot(); }
    // After the fixture's tear-down and destruction: the suite's own tear-down and the next
    // suite's set-up have a data root too.
    void OnTestEnd(const ::testing::TestInfo& info) override {
        RestoreDataRoot();
        if (!g_rootFolderBefore && g_wroteAtRoot.empty() && RootFolderExists())
            g_wroteAtRoot = std::string(info.test_suite_name()) + "." + info.name();
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new ProcessDataRoot);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreDataRootListener);
    return true;
}();

}  // namespace
