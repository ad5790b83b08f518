#include "params/database_ctrl.h"

#include <sqlite3.h>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/text_conversions.h"
#include "params/db_statement.h"
#include "platform/zq_assert.h"

namespace {

bool IsPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

std::wstring SqlDetail(const std::string& sql, const std::wstring& message) {
    return L"sql:" + StringToWString(sql) + L"; errormsg:" + message;
}

// "a"=?1 and "b"=?2 ..., numbering from `first`.
std::string KeyCondition(const DBColumnValues& keys, int first) {
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += " and ";
        text += QuoteDBName(keys[i].first) + "=?" + std::to_string(first + static_cast<int>(i));
    }
    return text;
}

}  // namespace

int DatabaseCtrl::DB_Util_CreateAndOpenDB(sqlite3** db, const std::wstring& fileName) {
    const std::wstring folder = GetDBFolderPath();
    const int made = CreateDir(folder);
    if (made != 0) return ReportError(made, L"DB_Util_CreateAndOpenDB");

    const std::string path = WStringToString(folder + L"/" + fileName);
    // Serialized mode: a connection is used by several threads, one call at a time.
    const int rc = sqlite3_open_v2(
        path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return ReportError(kDBOpenFailed, L"db:" + fileName + L"; errormsg:" + DBErrorMessage(*db),
                           L"DB_Util_CreateAndOpenDB");
    return 0;
}

void DatabaseCtrl::DB_Util_MakeColumn(const std::string& name, int width, bool key, DBColumnDecls& decls) {
    ZQ_ASSERT(IsPlainName(name));
    std::string decl = name + " varchar(" + IntToString(width) + ")";
    if (key) decl += " not null default ''";
    decls.push_back(decl);
}

void DatabaseCtrl::DB_Util_CreateTable(sqlite3* db, const std::string& table, const DBColumnDecls& decls) {
    ZQ_ASSERT(IsPlainName(table));
    if (db == nullptr) return;
    std::string error;
    // Failures are expected here: the table or the column exists already.
    RunDBStatement(db, "create table " + table + "(field_temp integer)", {}, error);
    for (const std::string& decl : decls)
        RunDBStatement(db, "alter table " + table + " add column " + decl, {}, error);
}

int DatabaseCtrl::DB_Util_UpdateValue(sqlite3* db, const std::string& table, const std::string& keyName,
                                      const std::string& keyValue, const DBColumnValues& values) {
    return DB_Util_UpdateValue(db, table, DBColumnValues{{keyName, keyValue}}, values);
}

int DatabaseCtrl::DB_Util_UpdateValue(sqlite3* db, const std::string& table, const DBColumnValues& keys,
                                      const DBColumnValues& values) {
    // Select and write run as one step on the connection, so no other call slips between.
    DBConnectionLock lock(db);

    std::vector<std::string> keyValues;
    for (const auto& [name, value] : keys) keyValues.push_back(value);
    const std::string select = "select * from " + QuoteDBName(table) + " where " + KeyCondition(keys, 1);

    std::vector<std::string> names;
    for (const auto& [name, value] : keys) names.push_back(name);
    std::string error;
    if (keys.empty()) error = "no key column";
    bool ok = error.empty() && CheckDBNames(db, table, names, error);
    bool found = false;
    if (ok) ok = RunDBStatement(db, select, keyValues, error, [&found](sqlite3_stmt*) { found = true; });
    if (!ok)
        return ReportError(kDBUpdateFailed, SqlDetail(select, DBErrorText(db, error)),
                           L"DB_Util_UpdateValue");

    std::string sql;
    std::vector<std::string> binds;
    names.clear();
    for (const auto& [name, value] : values) names.push_back(name);
    if (found) {
        sql = "update " + QuoteDBName(table) + " set ";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += QuoteDBName(values[i].first) + "=?" + std::to_string(i + 1);
            binds.push_back(values[i].second);
        }
        sql += " where " + KeyCondition(keys, static_cast<int>(values.size()) + 1);
        binds.insert(binds.end(), keyValues.begin(), keyValues.end());
    } else {
        std::string columns, marks;
        auto add = [&](const std::pair<std::string, std::string>& pair) {
            if (!columns.empty()) {
                columns += ", ";
                marks += ", ";
            }
            columns += QuoteDBName(pair.first);
            binds.push_back(pair.second);
            marks += "?" + std::to_string(binds.size());
        };
        for (const auto& pair : keys) add(pair);
        for (const auto& pair : values) add(pair);
        sql = "insert into " + QuoteDBName(table) + " (" + columns + ") values (" + marks + ")";
    }
    error.clear();
    ok = CheckDBNames(db, table, names, error) && RunDBStatement(db, sql, binds, error);
    if (!ok)
        return ReportError(kDBUpdateFailed, SqlDetail(sql, DBErrorText(db, error)), L"DB_Util_UpdateValue");
    return 0;
}

int DatabaseCtrl::DB_Util_ResizeTable(sqlite3* db, const std::string& table, const std::string& keyName,
                                      int count) {
    const std::string key = QuoteDBName(keyName);
    const std::string name = QuoteDBName(table);
    const std::string sql = "delete from " + name + " where " + key + " not in (select " + key + " from " +
                            name + " order by " + key + " limit ?1)";
    std::string error;
    const bool ok = CheckDBNames(db, table, {keyName}, error) &&
                    RunDBStatement(db, sql, {}, error, nullptr,
                                   [count](sqlite3_stmt* stmt) { sqlite3_bind_int(stmt, 1, count); });
    if (!ok)
        return ReportError(kDBResizeFailed, SqlDetail(sql, DBErrorText(db, error)), L"DB_Util_ResizeTable");
    return 0;
}

int DatabaseCtrl::DB_Util_DeleteRecord(sqlite3* db, const std::string& table, const DBColumnValues& keys) {
    const std::string sql = "delete from " + QuoteDBName(table) + " where " + KeyCondition(keys, 1);
    std::vector<std::string> names, binds;
    for (const auto& [name, value] : keys) {
        names.push_back(name);
        binds.push_back(value);
    }
    std::string error;
    // An empty key list would delete every row.
    if (keys.empty()) error = "no key column";
    const bool ok =
        error.empty() && CheckDBNames(db, table, names, error) && RunDBStatement(db, sql, binds, error);
    if (!ok)
        return ReportError(kDBDeleteFailed, SqlDetail(sql, DBErrorText(db, error)), L"DB_Util_DeleteRecord");
    return 0;
}

int DatabaseCtrl::DB_Util_DeleteRecord(sqlite3* db, const std::string& table, const std::string& keyName,
                                       const std::string& keyValue) {
    return DB_Util_DeleteRecord(db, table, DBColumnValues{{keyName, keyValue}});
}

int DatabaseCtrl::DB_Util_CloseDB(sqlite3* db) {
    if (sqlite3_close(db) != SQLITE_OK)
        return ReportError(kDBCloseFailed, DBErrorMessage(db), L"DB_Util_CloseDB");
    return 0;
}
