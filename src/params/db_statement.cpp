#include "params/db_statement.h"

#include <sqlite3.h>

#include <set>

#include "common/text_conversions.h"

bool RunDBStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts,
                    std::string& error, const DBRowReader& reader, const DBBinder& binder) {
    error.clear();
    // Without a connection there is nothing to ask for a message.
    if (db == nullptr) return false;
    DBConnectionLock lock(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i) + 1, texts[i].data(), static_cast<int>(texts[i].size()),
                          SQLITE_TRANSIENT);
    if (binder) binder(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (reader) reader(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return ok;
}

bool CheckDBNames(sqlite3* db, const std::string& table, const std::vector<std::string>& names,
                  std::string& error) {
    std::set<std::string> columns;
    const bool ok = RunDBStatement(db, "select name from pragma_table_info(?1)", {table}, error,
                                   [&columns](sqlite3_stmt* stmt) {
                                       if (const char* name = DBColumnText(stmt, 0)) columns.insert(name);
                                   });
    if (!ok) return false;
    if (columns.empty()) {
        error = "no such table: " + table;
        return false;
    }
    for (const std::string& name : names) {
        if (columns.count(name) == 0) {
            error = "no such column: " + name;
            return false;
        }
    }
    return true;
}

std::string QuoteDBName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::wstring DBErrorMessage(sqlite3* db) {
    return db == nullptr ? std::wstring() : Utf8ToWString(sqlite3_errmsg(db));
}

std::wstring DBErrorText(sqlite3* db, const std::string& error) {
    return error.empty() ? DBErrorMessage(db) : StringToWString(error);
}

const char* DBColumnText(sqlite3_stmt* stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

DBConnectionLock::DBConnectionLock(sqlite3* db) : m_mutex(db == nullptr ? nullptr : sqlite3_db_mutex(db)) {
    sqlite3_mutex_enter(m_mutex);
}

DBConnectionLock::~DBConnectionLock() {
    sqlite3_mutex_leave(m_mutex);
}
