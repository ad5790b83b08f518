/*
 * Checks the log writers by the exact bytes they leave in the log file and on standard error. The
 * fixture places the data folders below a temporary root and starts without a log file, so
 * Contents() holds just what the test itself wrote. Switches, busy flag and error chain are
 * process-wide and are put back after a test. Besides line endings and truncation, the tests cover
 * the handling of the previous run's log, a folder that cannot be made, and writers on several
 * threads.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The error chain belongs to a singleton, so codes from an earlier test would otherwise
        // show up in the chain compared below.
        CErrorCode::instance()->Clear();
        InitSystemTempPath();
        // Comes after InitSystemTempPath, which sets the root that the log path is built from.
        DeleteLogFile();
    }
    // Tests switch logging off or leave the busy flag set, and a failed assertion can end one
    // early, so the restoring is done here and not in the test bodies.
    void TearDown() override {
        LogEnabled = true;
        LogFileEnabled = true;
        LogBusyFlag = 0;
        platform::SetResourceFolder("");
        SystemTempPath.clear();
        CErrorCode::instance()->Clear();
    }
    fs::path LogFile() const { return root_.path() / "Vornhelm" / "Log" / "ZQ Studio.log"; }
    std::string Contents() const { return zq::test::ReadFileText(LogFile()); }

    zq::test::TempDataRoot root_;
};

TEST_F(LogTest, FileSitsInTheLogFolderNamedAfterTheBundle) {
    std::wstring folder, file;
    GetLogPath(folder, false);
    GetLogPath(file, true);
    EXPECT_EQ(folder, root_.path().wstring() + L"/Vornhelm/Log");
    EXPECT_EQ(file, root_.path().wstring() + L"/Vornhelm/Log/ZQ Studio.log");
    std::wstring name;
    GetBundleName(name);
    EXPECT_EQ(name, L"ZQ Studio");
    // Removes the folders made during set-up, so that the write below has to create the whole
    // chain again.
    fs::remove_all(root_.path() / "Vornhelm");
    WriteLog(L"first");  // makes the folders
    EXPECT_EQ(Contents(), "first\r\n\n");
}

// One call to a log function with the bytes expected from it. The function is a plain pointer,
// which works because the lambdas in the table capture nothing.
struct EndingCase {
    const char* name;
    void (*write)();
    std::string file;     // what the entry adds to the log file
    std::string console;  // what it prints to standard error
};

class LineEndings : public LogTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(LineEndings, FileAndConsoleBytes) {
    ::testing::internal::CaptureStderr();
    GetParam().write();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().console);
    EXPECT_EQ(Contents(), GetParam().file);
}

// The two outputs differ by function. WriteLog sends the same text and CR LF LF to both. WriteLogA
// puts "str " before the console text and ends it with CR LF, one LF less than in the file. The
// formatting functions end with a single LF, and an empty result adds nothing to the file although
// the console still gets "str " and a line end. Invalid UTF-8 is dropped from the file but echoed
// raw. Literals such as "a\xC3\xA9" "c" are split because c would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Log, LineEndings,
    ::testing::Values(EndingCase{"WriteLogParts", [] { WriteLog(L"a", std::wstring(L"\u00E9"), L"c"); },
                                 "a\xC3\xA9"
                                 "c\r\n\n",
                                 "a\xC3\xA9"
                                 "c\r\n\n"},
                      EndingCase{"WriteLogEmptyParts", [] { WriteLog(L"", L""); }, "\r\n\n", "\r\n\n"},
                      EndingCase{"WriteLogA", [] { WriteLogA("x\xC3\xA9"); }, "x\xC3\xA9\r\n\n",
                                 "str x\xC3\xA9\r\n"},
                      EndingCase{"WriteLogATwo", [] { WriteLogA("key: ", "value"); }, "key: value\r\n\n",
                                 "str key: value\r\n"},
                      EndingCase{"WriteLogAInvalidUtf8", [] { WriteLogA("\xFF"); }, "\r\n\n", "str \xFF\r\n"},
                      EndingCase{"WriteLogFormat", [] { WriteLogFormat("%d-%s", 5, "\xC3\xA9"); },
                                 "5-\xC3\xA9\n", "str 5-\xC3\xA9\n"},
                      EndingCase{"WriteLogFormatEmpty", [] { WriteLogFormat("%s", ""); }, "", "str \n"},
                      EndingCase{"WriteLogFormatW", [] { WriteLogFormatW(L"%s|%d|\u00E9", "u", 3); },
                                 "u|3|\xC3\xA9\n", "str u|3|\xC3\xA9\n"},
                      EndingCase{"PercentInArgumentStaysText", [] { WriteLogFormat("%s", "%s%n%d"); },
                                 "%s%n%d\n", "str %s%n%d\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogTest, SeventeenPartsJoinWithoutSeparators) {
    const std::wstring p = L"p";
    // Sixteen times p and one "!" make seventeen arguments; the different last one shows that the
    // final part is neither lost nor moved.
    WriteLog(p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, L"!");
    EXPECT_EQ(Contents(), std::string(16, 'p') + "!\r\n\n");
}

TEST_F(LogTest, FormattedTextIsCutAt65533Bytes) {
    const std::string longText(70000, 'x');
    ::testing::internal::CaptureStderr();
    WriteLogFormat("%s", longText.c_str());
    ::testing::internal::GetCapturedStderr();
    // Of the 70000 formatted bytes 65533 remain, and the line end is added after the cut, so the
    // entry is still terminated.
    EXPECT_EQ(Contents(), std::string(65533, 'x') + "\n");
}

TEST_F(LogTest, CutThroughACharacterKeepsTheWholeCharactersBeforeIt) {
    // The two bytes of the accented letter are numbers 65533 and 65534, so the cut at 65533 splits
    // it. Its first byte alone would be invalid UTF-8; the result therefore ends after the 65532 x
    // characters.
    const std::string text = std::string(65532, 'x') + "\xC3\xA9" + "tail";
    ::testing::internal::CaptureStderr();
    WriteLogFormat("%s", text.c_str());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Contents(), std::string(65532, 'x') + "\n");
}

TEST_F(LogTest, SwitchesSilenceTheLog) {
    // LogEnabled silences console and file together, so not even the file may appear.
    LogEnabled = false;
    ::testing::internal::CaptureStderr();
    WriteLog(L"a");
    WriteLogA("b");
    WriteLogFormat("c");
    WriteLogFormatW(L"d");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(LogFile()));

    LogEnabled = true;
    // LogFileEnabled stops the file alone; the console still gets both entries, each with its own
    // ending.
    LogFileEnabled = false;
    ::testing::internal::CaptureStderr();
    WriteLog(L"a");
    WriteLogFormat("c");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "a\r\n\nstr c\n");
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(LogTest, WriterStopsWaitingForABusyFlagAfterAboutTwoHundredTries) {
    // Set by hand, so nobody will ever clear it. The writer has to give up waiting, write its
    // entry anyway and leave the flag at 0; waiting without a limit would hang the program.
    LogBusyFlag = 1;  // a writer that never finishes
    WriteLog(L"anyway");
    EXPECT_EQ(Contents(), "anyway\r\n\n");
    EXPECT_EQ(LogBusyFlag.load(), 0);
}

TEST_F(LogTest, DeletedLogFolderIsMadeAgainByTheNextEntry) {
    WriteLog(L"one");
    // The writer cannot rely on a folder it has already made once, since it may be deleted while
    // the program runs.
    fs::remove_all(root_.path() / "Vornhelm" / "Log");
    WriteLog(L"two");
    EXPECT_EQ(Contents(), "two\r\n\n");
}

TEST_F(LogTest, DeleteLogFileStartsTheNextRunEmpty) {
    WriteLog(L"previous run");
    DeleteLogFile();
    EXPECT_FALSE(fs::exists(LogFile()));
    // Only the file goes; the folder stays for the next entry.
    EXPECT_TRUE(fs::is_directory(LogFile().parent_path()));
    DeleteLogFile();  // nothing to delete
    WriteLog(L"this run");
    EXPECT_EQ(Contents(), "this run\r\n\n");
}

TEST_F(LogTest, KeepPreviousLogFileMovesTheLogAsideAndReplacesAnOlderOne) {
    const fs::path previous = LogFile().parent_path() / "ZQ Studio.old.log";
    KeepPreviousLogFile();  // no log yet: nothing happens
    EXPECT_FALSE(fs::exists(previous));
    WriteLog(L"run one");
    KeepPreviousLogFile();
    EXPECT_FALSE(fs::exists(LogFile()));
    EXPECT_EQ(zq::test::ReadFileText(previous), "run one\r\n\n");
    // The second round finds an older .old.log in place. It must be replaced and not appended to,
    // so only "run two" is left in it.
    WriteLog(L"run two");
    KeepPreviousLogFile();
    EXPECT_EQ(zq::test::ReadFileText(previous), "run two\r\n\n");
    WriteLog(L"run three");
    EXPECT_EQ(Contents(), "run three\r\n\n");
}

TEST_F(LogTest, BundleWithoutNameLogsToDotLog) {
    // The bundle description has no name in it, so the stem of the log file is empty and just the
    // extension remains.
    std::ofstream(root_.path() / "Info.json") << "{}";
    platform::SetResourceFolder(root_.path().string());
    WriteLog(L"nameless");
    EXPECT_EQ(zq::test::ReadFileText(root_.path() / "Vornhelm" / "Log" / ".log"), "nameless\r\n\n");
}

TEST_F(LogTest, FailureReportIsAnOrdinaryEntry) {
    ReportError(-3506, L"/tmp/a", L"CreateDir");
    // The form without a path leaves the square brackets empty, so both entries keep the same
    // layout.
    ReportError(-201, L"ReadConfigFile");
    EXPECT_EQ(Contents(),
              "[!]error ===> [!]-3506[/tmp/a] (CreateDir)\r\n\n"
              "[!]error ===> [!]-201[] (ReadConfigFile)\r\n\n");
}

TEST_F(LogTest, UncreatableLogFolderIsReportedOnceWithoutReenteringTheWriter) {
    fs::remove_all(root_.path() / "Vornhelm");
    // A plain file with the folder's name makes creating the log folder fail. That failure is
    // itself reported through the log, which could lead back into the writer while it holds the
    // busy flag.
    std::ofstream(root_.path() / "Vornhelm") << "a file where the maker folder belongs";
    ::testing::internal::CaptureStderr();
    WriteLog(L"lost entry");
    const std::string echo = ::testing::internal::GetCapturedStderr();
    // A single code in the chain shows that the failure was recorded once. The entry itself is
    // lost to the file but still reaches the console.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(3506)");
    EXPECT_NE(echo.find("lost entry\r\n\n"), std::string::npos);
    EXPECT_NE(echo.find("[!]error ===> [!]-3506[" + root_.path().string() + "/Vornhelm/Log] (CreateDir)"),
              std::string::npos);
    EXPECT_EQ(LogBusyFlag.load(), 0);
}

TEST_F(LogTest, ConcurrentWritersKeepEveryLineWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread writes 300 copies of its own letter, so a line mixed from two writers
            // shows up as a wrong length or as a second letter.
            const std::wstring part(300, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < 40; ++i) {
                if (i % 2)
                    WriteLog(part);
                else
                    WriteLogFormat("%s", WStringToString(part).c_str());
            }
        });
    ::testing::internal::CaptureStderr();
    for (auto& thread : threads) thread.join();
    ::testing::internal::GetCapturedStderr();
    std::istringstream in(Contents());
    int entries = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;  // the LF after CR LF
        // WriteLog ends with CR LF LF and WriteLogFormat with LF alone, so just half of the lines
        // carry a CR to remove.
        if (line.back() == '\r') line.pop_back();
        ASSERT_EQ(line.size(), 300u);
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        ++entries;
    }
    // Four threads with 40 entries each give 160; fewer would mean that an entry was lost.
    EXPECT_EQ(entries, 160);
}

TEST(TraceSwitches, OneBlockWithItsInitialValues) {
    unsigned char* switches = GetTraceSwitches();
    // Both calls must return the same address, because callers share one block and a change made
    // through one pointer has to be seen through the other.
    EXPECT_EQ(switches, GetTraceSwitches());
    EXPECT_EQ(switches[0], 0);
    EXPECT_EQ(switches[1], 0);
    EXPECT_EQ(switches[2], 0);
    EXPECT_EQ(switches[3], 1);
}

}  // namespace
