// Linked into every test program: a test that never sets up a data root of its own, or
// clears it in its tear-down, writes into a folder of this process, never at the file
// system's root (an empty data root makes the log "/Vornhelm/Log").

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/data_folders.h"
#include "common/text_conversions.h"

namespace {

std::filesystem::path g_root;

class ProcessDataRoot : public ::testing::Environment {
public:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zqproc-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        g_root = tmpl;
        if (std::getenv("ZQSTUDIO_DATA_ROOT") == nullptr) setenv("ZQSTUDIO_DATA_ROOT", tmpl.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};

class RestoreDataRoot : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (SystemTempPath.empty() && !g_root.empty()) SystemTempPath = StringToWString(g_root.string());
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new ProcessDataRoot);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreDataRoot);
    return true;
}();

}  // namespace
