/*
 * Exercises the table helpers of DatabaseCtrl on a real SQLite file in a temporary folder.
 * OpenTable makes a small table "t", the helpers change it through the connection `db`, and the
 * Sql and Rows queries read the file back to compare it as text. Failures are checked by return
 * code, log line and error chain, so tests call TakeLog first to drop earlier lines. A test that
 * closes the connection itself must set `db` to null, because TearDown closes whatever is still
 * there.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/error_code.h"
#include "db_test_support.h"
#include "params/database_ctrl.h"

namespace {

using zq::test::DatabaseTest;

class DatabaseUtil : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ctrl = DatabaseCtrl::instance();
    }
    void TearDown() override {
        if (db != nullptr) ctrl->DB_Util_CloseDB(db);
        DatabaseTest::TearDown();
    }
    // Table "t": key k (not null, default ''), columns a and b.
    void OpenTable(bool withC = false) {
        // An ASSERT in a helper leaves just the helper, not the test; the test goes on with a null
        // connection if opening fails.
        ASSERT_EQ(ctrl->DB_Util_CreateAndOpenDB(&db, L"util.db"), 0);
        DBColumnDecls decls;
        ctrl->DB_Util_MakeColumn("k", 8, true, decls);
        ctrl->DB_Util_MakeColumn("a", 16, false, decls);
        ctrl->DB_Util_MakeColumn("b", 16, false, decls);
        if (withC) {
            // These two are declared after the old columns, so that reopening an existing file has
            // something to add: another key part and a plain column.
            ctrl->DB_Util_MakeColumn("k2", 8, true, decls);
            ctrl->DB_Util_MakeColumn("c", 8, false, decls);
        }
        ctrl->DB_Util_CreateTable(db, "t", decls);
    }
    void Reopen(bool withC) {
        ASSERT_EQ(ctrl->DB_Util_CloseDB(db), 0);
        // Cleared at once, so that a failed reopening does not leave TearDown with a closed
        // connection.
        db = nullptr;
        OpenTable(withC);
    }
    // Rows come in the order they were inserted. A null prints as nothing, so "1|x|" is a row
    // without a value in b.
    std::string Rows() { return Sql("util.db", "select k, a, b from t order by rowid"); }

    DatabaseCtrl* ctrl = nullptr;
    sqlite3* db = nullptr;
};

TEST_F(DatabaseUtil, OpenCreatesFolderFileAndTableInDeclarationOrder) {
    ASSERT_FALSE(std::filesystem::exists(root_.path() / "Vornhelm"));
    OpenTable();
    EXPECT_TRUE(std::filesystem::is_regular_file(DBFile("util.db")));
    // The column field_temp comes first although OpenTable does not declare it: CreateTable adds
    // it itself. The default shows as its SQL text, two quotes, for the key and as nothing for
    // columns without one.
    EXPECT_EQ(Sql("util.db", "select name, type, \"notnull\", dflt_value from pragma_table_info('t')"),
              "field_temp|INTEGER|0|\n"
              "k|varchar(8)|1|''\n"
              "a|varchar(16)|0|\n"
              "b|varchar(16)|0|\n");
}

TEST_F(DatabaseUtil, MakeColumnBuildsTheDeclarations) {
    // The list starts with an entry to show that MakeColumn appends and leaves earlier
    // declarations alone.
    DBColumnDecls decls = {"x varchar(1)"};
    DatabaseCtrl::instance()->DB_Util_MakeColumn("md5", 64, true, decls);
    DatabaseCtrl::instance()->DB_Util_MakeColumn("url", 512, false, decls);
    EXPECT_EQ(decls,
              (DBColumnDecls{"x varchar(1)", "md5 varchar(64) not null default ''", "url varchar(512)"}));
}

TEST_F(DatabaseUtil, ReopeningWithMoreColumnsAddsThemAtTheEnd) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "1", {{"a", "x"}}), 0);
    Reopen(true);
    EXPECT_EQ(Sql("util.db", "select group_concat(name, ',') from pragma_table_info('t')"),
              "field_temp,k,a,b,k2,c\n");
    // The old row survives. The new key column reads as '' and the plain one as null; SQLite can
    // add a "not null" column to a table with rows only if it has a default, which is why
    // MakeColumn gives one.
    EXPECT_EQ(Sql("util.db", "select k, a, k2 = '', c is null, field_temp is null from t"), "1|x|1|1|1\n");
}

TEST_F(DatabaseUtil, ReopeningUnchangedChangesNothingAndLogsNothing) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "1", {{"a", "x"}}), 0);
    // The stored table definition is compared as text, so even a harmless rebuild of the table
    // would be noticed.
    const std::string before = Sql("util.db", "select sql from sqlite_master");
    TakeLog();
    Reopen(false);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Sql("util.db", "select sql from sqlite_master"), before);
    EXPECT_EQ(Rows(), "1|x|\n");
}

TEST_F(DatabaseUtil, UpdateOrInsertByOneKey) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "7", {{"a", "first"}, {"b", "b1"}}), 0);
    EXPECT_EQ(Rows(), "7|first|b1\n");
    // The row now exists, so this is an update: a changes and b, which is not named, keeps "b1".
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "7", {{"a", "second"}}), 0);
    EXPECT_EQ(Rows(), "7|second|b1\n");
}

TEST_F(DatabaseUtil, UpdateChangesEveryRowWithTheKey) {
    OpenTable();
    // Plain SQL is needed to get two rows with one key, as UpdateValue would update the first row
    // instead of adding another.
    Sql("util.db", "insert into t(k, a) values ('5', 'one'), ('5', 'two'), ('6', 'other')");
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "5", {{"a", "new"}}), 0);
    EXPECT_EQ(Rows(), "5|new|\n5|new|\n6|other|\n");
}

TEST_F(DatabaseUtil, UpdateByKeyListMatchesEveryKey) {
    OpenTable(true);
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", {{"k", "1"}, {"k2", "A"}}, {{"c", "x"}}), 0);
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", {{"k", "1"}, {"k2", "B"}}, {{"c", "y"}}), 0);
    // Both key parts must match: this changes the A row in place and leaves B, which shares k, as
    // it was.
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", {{"k", "1"}, {"k2", "A"}}, {{"c", "z"}}), 0);
    EXPECT_EQ(Sql("util.db", "select k, k2, c from t order by rowid"), "1|A|z\n1|B|y\n");
}

TEST_F(DatabaseUtil, EmptyValueListInsertsKeysOnlyButCannotUpdate) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "9", {}), 0);
    EXPECT_EQ(Sql("util.db", "select k, a is null from t"), "9|1\n");
    TakeLog();
    // With the key present the helper has to update, and an update without values is not valid
    // SQL. The log shows it as two spaces after "set", where the list would be, with ?1 standing
    // for the bound key.
    EXPECT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "9", {}), kDBUpdateFailed);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[sql:update \"t\" set  where \"k\"=?1; errormsg:"), std::string::npos) << log;
    EXPECT_NE(log.find("(DB_Util_UpdateValue)"), std::string::npos);
    EXPECT_EQ(Sql("util.db", "select count(*) from t"), "1\n");
}

struct ValueCase {
    const char* name;
    const char* value;
};
// GoogleTest finds this through the argument's type and prints the case's name; otherwise it would
// dump the bytes of the two pointers.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class DatabaseUtilValues : public DatabaseUtil, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(DatabaseUtilValues, KeysAndValuesAreStoredAndMatchedExactly) {
    OpenTable();
    const std::string v = GetParam().value;
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", v, {{"a", v}}), 0);
    // The second call must find the row by the same key. If the value were altered on its way into
    // the row or the comparison, a second row would appear and the count below would be 2.
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", v, {{"b", v}}), 0);
    EXPECT_EQ(Sql("util.db", "select count(*) from t"), "1\n");
    // The length is taken from a blob to count bytes, as std::string does: the Utf8 case has 6
    // bytes but just 4 characters. The semicolon case has 19 characters in a varchar(8) key, since
    // SQLite does not enforce the declared length.
    EXPECT_EQ(Sql("util.db", "select k = a and a = b, length(cast(k as blob)) from t"),
              "1|" + std::to_string(v.size()) + "\n");
    ASSERT_EQ(ctrl->DB_Util_DeleteRecord(db, "t", "k", v), 0);
    EXPECT_EQ(Sql("util.db", "select count(*) from t"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseUtilValues,
                         ::testing::Values(ValueCase{"Quote", "it's"},
                                           ValueCase{"Semicolon", "a; drop table t; --"},
                                           ValueCase{"DoubleQuote", "\"x\""}, ValueCase{"Percent", "%s%n"},
                                           ValueCase{"Utf8", "Gr\xC3\xBC\xC3\x9F"},
                                           ValueCase{"Injection", "' or '1'='1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseUtil, KeyComparisonIsCaseSensitive) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "abs", {{"a", "lower"}}), 0);
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "ABS", {{"a", "upper"}}), 0);
    EXPECT_EQ(Rows(), "abs|lower|\nABS|upper|\n");
}

// One set of names of which at least one does not exist. The message is the end of the expected
// log text, and its closing bracket makes sure the name is reported in full.
struct NameCase {
    const char* name;
    const char* table;
    const char* key;
    const char* column;
    const char* message;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DatabaseUtilNames : public DatabaseUtil, public ::testing::WithParamInterface<NameCase> {};

// Names that are no column of the table never reach a statement, whatever they hold.
TEST_P(DatabaseUtilNames, UnknownNamesAreRefusedAndChangeNothing) {
    const NameCase& c = GetParam();
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "1", {{"a", "kept"}}), 0);
    TakeLog();
    EXPECT_EQ(ctrl->DB_Util_UpdateValue(db, c.table, c.key, "1", {{c.column, "x"}}), kDBUpdateFailed);
    EXPECT_EQ(Rows(), "1|kept|\n");
    // In the first two cases only the value column is unknown. Table and key are real there, so
    // deleting key "1" or resizing to 0 would succeed and empty the table; those calls are made
    // only where the table or the key is wrong.
    const bool keyKnown = c.key == std::string("k") && c.table == std::string("t");
    if (!keyKnown) {
        EXPECT_EQ(ctrl->DB_Util_DeleteRecord(db, c.table, c.key, "1"), kDBDeleteFailed);
        EXPECT_EQ(ctrl->DB_Util_ResizeTable(db, c.table, c.key, 0), kDBResizeFailed);
        EXPECT_EQ(Rows(), "1|kept|\n");
    }
    const std::string log = TakeLog();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // The column list also proves that the table itself is still there, after names that contain a
    // drop statement.
    EXPECT_EQ(Sql("util.db", "select group_concat(name, ',') from pragma_table_info('t')"),
              "field_temp,k,a,b\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseUtilNames,
    ::testing::Values(
        NameCase{"UnknownColumn", "t", "k", "nope", "errormsg:no such column: nope]"},
        NameCase{"ColumnInjection", "t", "k", "a\"='x'; drop table t; --",
                 "errormsg:no such column: a\"='x'; drop table t; --]"},
        NameCase{"KeyInjection", "t", "k=k or 1=1 --", "a", "errormsg:no such column: k=k or 1=1 --]"},
        NameCase{"UnknownTable", "t2", "k", "a", "errormsg:no such table: t2]"},
        NameCase{"TableInjection", "t; drop table t", "k", "a", "errormsg:no such table: t; drop table t]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseUtil, ResizeKeepsTheFirstKeysInTextOrder) {
    // Keys compare as text, so "10", "11" and "12" come before "2". Keeping ten of the twelve
    // therefore drops "8" and "9". Zero empties the table, while a negative count or one above the
    // number of keys removes nothing.
    const std::pair<int, std::string> cases[] = {{10, "1,10,11,12,2,3,4,5,6,7"},
                                                 {0, ""},
                                                 {-1, "1,10,11,12,2,3,4,5,6,7,8,9"},
                                                 {100, "1,10,11,12,2,3,4,5,6,7,8,9"}};
    OpenTable();
    for (const auto& [count, kept] : cases) {
        Sql("util.db", "delete from t");
        for (int i = 1; i <= 12; ++i)
            ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", std::to_string(i), {}), 0);
        ASSERT_EQ(ctrl->DB_Util_ResizeTable(db, "t", "k", count), 0);
        // An empty table makes group_concat give null, which ifnull turns into an empty text. The
        // inner query sorts the keys before they are joined.
        EXPECT_EQ(Sql("util.db", "select ifnull(group_concat(k, ','), '') from (select k from t order by k)"),
                  kept + "\n")
            << count;
    }
}

TEST_F(DatabaseUtil, ResizeKeepsEveryRowOfAKeptKey) {
    OpenTable();
    Sql("util.db", "insert into t(k, a) values ('1', 'x'), ('1', 'y'), ('2', 'z')");
    // The count is of distinct keys, not rows: keeping one key keeps both rows of '1' and removes
    // '2'.
    ASSERT_EQ(ctrl->DB_Util_ResizeTable(db, "t", "k", 1), 0);
    EXPECT_EQ(Rows(), "1|x|\n1|y|\n");
}

TEST_F(DatabaseUtil, DeleteByKeyListAndMissingKey) {
    OpenTable(true);
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", {{"k", "1"}, {"k2", "A"}}, {}), 0);
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", {{"k", "1"}, {"k2", "B"}}, {}), 0);
    // Deleting a key that is not there is a success that changes nothing; k matches here but k2
    // does not.
    EXPECT_EQ(ctrl->DB_Util_DeleteRecord(db, "t", {{"k", "1"}, {"k2", "C"}}), 0);
    EXPECT_EQ(ctrl->DB_Util_DeleteRecord(db, "t", {{"k", "1"}, {"k2", "A"}}), 0);
    EXPECT_EQ(Sql("util.db", "select k, k2 from t"), "1|B\n");
}

TEST_F(DatabaseUtil, EmptyKeyListIsRefused) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "1", {{"a", "x"}}), 0);
    // Without a key no condition would limit the statement to certain rows, so both calls fail.
    // The type is spelled out to choose the overload that takes a key list.
    EXPECT_EQ(ctrl->DB_Util_DeleteRecord(db, "t", DBColumnValues{}), kDBDeleteFailed);
    EXPECT_EQ(ctrl->DB_Util_UpdateValue(db, "t", DBColumnValues{}, {{"a", "y"}}), kDBUpdateFailed);
    EXPECT_EQ(Rows(), "1|x|\n");
}

TEST_F(DatabaseUtil, NeverOpenedConnection) {
    TakeLog();
    // Closing nothing counts as success, whereas the calls below that need a connection return
    // their own failure code.
    EXPECT_EQ(ctrl->DB_Util_CloseDB(nullptr), 0);
    EXPECT_EQ(ctrl->DB_Util_UpdateValue(nullptr, "t", "k", "1", {{"a", "x"}}), kDBUpdateFailed);
    EXPECT_EQ(ctrl->DB_Util_DeleteRecord(nullptr, "t", "k", "1"), kDBDeleteFailed);
    EXPECT_EQ(ctrl->DB_Util_ResizeTable(nullptr, "t", "k", 1), kDBResizeFailed);
    // CreateTable has no result to check; the error chain below shows that it adds no code for a
    // null connection.
    ctrl->DB_Util_CreateTable(nullptr, "t", {});
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[!]error ===> [!]-2302[sql:select * from \"t\" where \"k\"=?1; errormsg:] "
                       "(DB_Util_UpdateValue)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; errormsg:] (DB_Util_DeleteRecord)"), std::string::npos);
    EXPECT_NE(log.find("; errormsg:] (DB_Util_ResizeTable)"), std::string::npos);
    // The chain lists the newest code first: resize, then delete, then update, the reverse of the
    // calls above.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(3), L"(2303.2304.2302)");
}

TEST_F(DatabaseUtil, CloseRefusedWhileAStatementIsUnfinished) {
    OpenTable();
    ASSERT_EQ(ctrl->DB_Util_UpdateValue(db, "t", "k", "1", {}), 0);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select * from t", -1, &stmt, nullptr), SQLITE_OK);
    // One step leaves the statement in the middle of its rows, and SQLite refuses to close a
    // connection with a statement that is not finalized.
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    TakeLog();
    EXPECT_EQ(ctrl->DB_Util_CloseDB(db), kDBCloseFailed);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[!]error ===> [!]-2301[unable to close due to unfinalized statements"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(DB_Util_CloseDB)"), std::string::npos);
    // The refused close has left the connection open, so it closes normally once the statement is
    // gone.
    sqlite3_finalize(stmt);
    EXPECT_EQ(ctrl->DB_Util_CloseDB(db), 0);
    db = nullptr;
}

TEST_F(DatabaseUtil, FolderThatCannotBeMadeFailsWithItsCode) {
    // A plain file takes the place of the folder, so creating the folder fails before SQLite is
    // asked for anything and `db` stays null.
    std::ofstream(root_.path() / "Vornhelm") << "a file where the maker folder belongs";
    TakeLog();
    EXPECT_EQ(ctrl->DB_Util_CreateAndOpenDB(&db, L"util.db"), -3506);
    EXPECT_EQ(db, nullptr);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("(CreateDir)"), std::string::npos) << log;
    EXPECT_NE(log.find("[!]error ===> [!]-3506[] (DB_Util_CreateAndOpenDB)"), std::string::npos) << log;
    // The code is there twice because CreateDir reports it and CreateAndOpenDB reports it again
    // under its own name.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(2), L"(3506.3506)");
}

TEST_F(DatabaseUtil, FileThatCannotBeOpenedFailsWith2300) {
    // A folder with the database's name lets the folder step succeed and makes the opening itself
    // fail, which gives a different code from the test above.
    std::filesystem::create_directories(DBFile("util.db"));
    TakeLog();
    EXPECT_EQ(ctrl->DB_Util_CreateAndOpenDB(&db, L"util.db"), kDBOpenFailed);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[!]error ===> [!]-2300[db:util.db; errormsg:unable to open database file] "
                       "(DB_Util_CreateAndOpenDB)"),
              std::string::npos)
        << log;
}

// One connection used by several threads: each update-or-insert stays whole, so one key
// never gets two rows.
TEST_F(DatabaseUtil, ConcurrentUpdatesOfOneKeyKeepOneRow) {
    // Four threads make 40 calls each over the keys "0" to "4", so each key is written 32 times.
    // If the search and the insert could be split by another thread, two threads might both find
    // no row and both insert, and the row count would exceed the 5 distinct keys.
    OpenTable();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 40; ++i)
                ctrl->DB_Util_UpdateValue(db, "t", "k", std::to_string(i % 5), {{"a", std::to_string(t)}});
        });
    // The threads use the fixture's connection, so they must have ended before TearDown closes it.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Sql("util.db", "select count(*), count(distinct k) from t"), "5|5\n");
}

}  // namespace

namespace {

// Column and table names are constants of the families; anything else is a program fault.
TEST(DatabaseUtilDeathTest, DeclaredNamesMustBePlain) {
    DBColumnDecls decls;
    // The statement runs in a child process that has to die, and its error output is matched
    // against a pattern, hence the escaped brackets. A space is enough to make a name not plain.
    EXPECT_DEATH(DatabaseCtrl::instance()->DB_Util_MakeColumn("a b", 8, false, decls), "IsPlainName\\(name\\)");
    // The null connection does no harm here, because the table name is checked before the
    // connection matters.
    EXPECT_DEATH(DatabaseCtrl::instance()->DB_Util_CreateTable(nullptr, "t;x", decls), "IsPlainName\\(table\\)");
}

}  // namespace
