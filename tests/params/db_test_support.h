#pragma once
// Shared pieces of the database tests: a data root per test, the `sqlite3` command as a
// second reader and writer of the files, and the captured log.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_data_root.h"

namespace zq::test {

// Runs `sqlite3 -batch -separator '|' <file> <sql>` and returns its standard output.
std::string Sqlite3Command(const std::filesystem::path& file, const std::string& sql);

// A fresh data root with the data folders pointing at it; the log is captured.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path DBFile(const std::string& name) const;
    // The log written since the last call.
    std::string TakeLog();
    std::string Sql(const std::string& file, const std::string& sql) {
        return Sqlite3Command(DBFile(file), sql);
    }

    TempDataRoot root_;

private:
    bool capturing_ = false;
};

}  // namespace zq::test
