// Crash records: the log entry and the upload question, and crashes of a child process
// that the next start finds.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/alert.h"
#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/log.h"
#include "net/network_ctrl.h"
#include "platform/bundle.h"
#include "platform/main_queue.h"
#include "shell/crash_records.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

// Follows a crash from its report to the log entry, the upload question and the marker file. The
// first tests call the record manager directly with a fixed clock and scripted dialogs. The child
// tests fork a process that installs the crash handlers and really crashes; the parent then reads
// the pending report and takes it over as the next start would. The fixed clock is built from
// local time, so the expected stamps hold in any time zone.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving time applies; a fixed 0 could
    // shift the stamp by an hour in some zones.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class CrashRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainQueue::BindCurrentThread();
        InitSystemTempPath();
        DeleteLogFile();
        dialogs_ = ScriptedDialogs::Install();
        // Each record in these tests is stamped 2021-03-03 14:05:09, which lets them search the
        // log for exact text.
        MACCrashFileManger::SetClock([] { return LocalTime(2021, 3, 3, 14, 5, 9); });
    }
    // Clock, dialog service and temporary path are process-wide and would otherwise carry over
    // into later tests.
    void TearDown() override {
        MACCrashFileManger::SetClock({});
        SetDialogService(nullptr);
        SystemTempPath.clear();
    }
    std::string Log() const {
        return zq::test::ReadFileText(root_.path() / "Vornhelm" / "Log" / "ZQ Studio.log");
    }
    fs::path Flag() const { return root_.path() / "Vornhelm" / "Log" / "crash.flg"; }

    zq::test::TempDataRoot root_;
    std::shared_ptr<ScriptedDialogs> dialogs_;
};

TEST_F(CrashRecordTest, RecordIsOneLogEntryAndTheYesLeavesTheMarker) {
    // Answers are button positions from 0, so this presses OK; the cancel test uses 1.
    dialogs_->answers.push_back({0, {}});
    MACCrashFileManger::defaultManager().saveCrashFileWithLog("abc", "reason not used");
    // Three line breaks set the entry apart from earlier log text, and the record follows the
    // stamp without a separator.
    EXPECT_NE(Log().find("\n\n\n2021-03-03 14:05:09abc"), std::string::npos);
    EXPECT_EQ(Log().find("reason not used"), std::string::npos);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].buttons[1].has_value(), true);  // OK and CANCEL
    EXPECT_TRUE(fs::exists(Flag()));
    EXPECT_TRUE(NetworkCtrl::instance()->Crash_HasUploadFlag());

    // No answer is queued for this call, since the marker left by the first record suppresses the
    // question. The text is logged all the same.
    MACCrashFileManger::defaultManager().writefile("second");
    EXPECT_NE(Log().find("2021-03-03 14:05:09second"), std::string::npos);
    EXPECT_EQ(dialogs_->shown.size(), 1u);  // the marker exists: no question
    NetworkCtrl::instance()->Crash_ClearUploadFlag();
    EXPECT_FALSE(fs::exists(Flag()));
}

TEST_F(CrashRecordTest, CancelLeavesNoMarker) {
    dialogs_->answers.push_back({1, {}});
    MACCrashFileManger::defaultManager().writefile("x");
    EXPECT_FALSE(fs::exists(Flag()));
}

TEST_F(CrashRecordTest, CrashLogFileReadsAsEmptyWhenMissingEmptyOrNotText) {
    platform::SetResourceFolder(root_.path().string());
    // The bundle identifier names the folder in which the crash log file is expected.
    std::ofstream(root_.path() / "Info.json")
        << R"({"CFBundleName":"ZQ Studio","CFBundleIdentifier":"com.example.zq"})";
    const MACCrashFileManger& manager = MACCrashFileManger::defaultManager();
    EXPECT_FALSE(manager.isCrashLog());
    EXPECT_EQ(manager.crashLogContent(), "");
    const fs::path file = MACCrashFileManger::CrashLogPath();
    EXPECT_EQ(file, root_.path() / "Vornhelm" / "com.example.zq" / "rirovEduduzaCrashError.txt");
    fs::create_directories(file.parent_path());
    // Each of these temporary streams truncates the file and closes it at the end of its
    // statement, so the manager reads just the newest content.
    std::ofstream(file) << "";
    EXPECT_FALSE(manager.isCrashLog());
    // These bytes cannot occur in UTF-8, so the file counts as holding no crash log although it is
    // not empty.
    std::ofstream(file) << "\xFF\xFE";
    EXPECT_FALSE(manager.isCrashLog());
    std::ofstream(file) << "trace";
    EXPECT_TRUE(manager.isCrashLog());
    EXPECT_EQ(manager.crashLogContent(), "trace");
    manager.clearCrashLog();
    EXPECT_FALSE(fs::exists(file));
    // Clearing again with the file already gone must do no harm.
    manager.clearCrashLog();
    platform::SetResourceFolder("");

    EXPECT_TRUE(MACCrashFileManger::checkConvertNull(std::nullopt));
    EXPECT_TRUE(MACCrashFileManger::checkConvertNull(std::string()));
    EXPECT_FALSE(MACCrashFileManger::checkConvertNull(std::string(" ")));
}

enum class Crash { kAbort, kSegmentationFault, kUncaughtException };

// signal is what the parent sees as the cause of death; reportHolds is a piece of text the child's
// report must contain.
struct ChildCrashCase {
    const char* name;
    Crash crash;
    int signal;
    const char* reportHolds;
};

class ChildCrashTest : public CrashRecordTest, public ::testing::WithParamInterface<ChildCrashCase> {};

void ThrowModelError() {
    throw std::runtime_error("model table damaged");
}

// An exception leaving a function that may not throw reaches the terminate handler, as
// one leaving a thread or the run loop would.
void RunWithoutExceptions(void (*work)()) noexcept {
    work();
}

// Must never return, because the caller is a forked copy of the test program.
[[noreturn]] void CrashNow(Crash crash) {
    switch (crash) {
        case Crash::kAbort:
            std::abort();
        case Crash::kSegmentationFault: {
            // A real fault on a page without access, out of sight of the sanitizers' checks.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
            break;
        }
        case Crash::kUncaughtException:
            RunWithoutExceptions(ThrowModelError);
    }
    // Reached only if the crash did not happen. The child then ends normally and the parent's
    // WIFSIGNALED assertion fails, instead of a second copy of the tests running on.
    _exit(3);
}

TEST_P(ChildCrashTest, NextStartFindsTheRecordAndOffersTheUpload) {
    const ChildCrashCase& c = GetParam();
    // Built before the fork so that both processes hold the same path.
    const std::string pending = (root_.path() / "crash.pending").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashHandlers(pending);
        CrashNow(c.crash);
    }
    int status = 0;
    // Waiting for the child's end comes first, so the report is no longer being written when it is
    // read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    const std::string report = zq::test::ReadFileText(pending);
    EXPECT_NE(report.find(c.reportHolds), std::string::npos) << report;
    EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);

    dialogs_->answers.push_back({0, {}});
    EXPECT_TRUE(TakePendingCrashRecord(pending));
    EXPECT_FALSE(fs::exists(pending));
    // The first 20 characters of the report must follow the stamp directly, which ties the log
    // entry to this very report.
    EXPECT_NE(Log().find("\n\n\n2021-03-03 14:05:09" + report.substr(0, 20)), std::string::npos);
    EXPECT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_TRUE(fs::exists(Flag()));
    // The first call removed the pending file, so one crash is offered only once.
    EXPECT_FALSE(TakePendingCrashRecord(pending));
}

// An uncaught exception also ends in SIGABRT, because terminate aborts; only the report text tells
// it from a plain abort. St13runtime_error is the mangled name of std::runtime_error, 13 being the
// length of "runtime_error".
INSTANTIATE_TEST_SUITE_P(
    Crashes, ChildCrashTest,
    ::testing::Values(ChildCrashCase{"Abort", Crash::kAbort, SIGABRT, "Fatal signal 6: SIGABRT"},
                      ChildCrashCase{"SegmentationFault", Crash::kSegmentationFault, SIGSEGV,
                                     "Fatal signal 11: SIGSEGV"},
                      ChildCrashCase{"UncaughtException", Crash::kUncaughtException, SIGABRT,
                                     "Uncaught exception of type St13runtime_error: model table damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
