/*
 * Gives each database test its own data root, a captured log and a second way into the files
 * through the sqlite3 command. SetUp turns file logging off and sets the folder path before a test
 * opens a database; TearDown closes the databases before that path is cleared. TakeLog ends the
 * running capture and starts another, so one capture is open at a time.
 */
#include "db_test_support.h"

#include <cstdio>
#include <memory>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/log.h"
#include "params/database_ctrl.h"

namespace zq::test {

namespace {

// A single-quoted shell word cannot hold an apostrophe, so the quoting is closed, an escaped
// apostrophe added and the quoting reopened: O'N becomes 'O'\''N'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::string Sqlite3Command(const std::filesystem::path& file, const std::string& sql) {
    const std::string command =
        "sqlite3 -batch -separator '|' " + ShellQuote(file.string()) + " " + ShellQuote(sql);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "<popen failed>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

void DatabaseTest::SetUp() {
    // The log stays on the console, so the data root holds only what the databases make.
    LogFileEnabled = false;
    InitSystemTempPath();
    CErrorCode::instance()->Clear();
    ::testing::internal::CaptureStderr();
    capturing_ = true;
}

void DatabaseTest::TearDown() {
    DatabaseCtrl* db = DatabaseCtrl::instance();
    db->DB_PrintParams_Close();
    db->DB_Store_Close();
    db->DB_Banner_Close();
    db->DB_Video_Close();
    // Fetching the text is also what ends the capture, so it is done only if SetUp got as far as
    // starting one.
    if (capturing_) ::testing::internal::GetCapturedStderr();
    SystemTempPath.clear();
    LogFileEnabled = true;
}

std::filesystem::path DatabaseTest::DBFile(const std::string& name) const {
    return root_.path() / "Vornhelm" / "DB" / name;
}

std::string DatabaseTest::TakeLog() {
    std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return log;
}

}  // namespace zq::test
