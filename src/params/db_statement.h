#pragma once
// Statement helpers of the database layer: bound-value statements, the check of names
// against a table's columns, identifier quoting and the connection lock.

#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

using DBRowReader = std::function<void(sqlite3_stmt*)>;
using DBBinder = std::function<void(sqlite3_stmt*)>;

// Prepares `sql`, binds `texts` as ?1..?n (then `binder`, when given), steps it to the end
// and hands every row to `reader`. False with SQLite's message in `error` on failure.
bool RunDBStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts,
                    std::string& error, const DBRowReader& reader = nullptr,
                    const DBBinder& binder = nullptr);

// True when the table exists and has every one of `names` as a column; else false with
// the reason in `error`.
bool CheckDBNames(sqlite3* db, const std::string& table, const std::vector<std::string>& names,
                  std::string& error);

// "name" with inner quotes doubled.
std::string QuoteDBName(const std::string& name);

// SQLite's message for the connection as wide text; empty for a null connection.
std::wstring DBErrorMessage(sqlite3* db);
// `error` when set, else the connection's message.
std::wstring DBErrorText(sqlite3* db, const std::string& error);

// A column value as text; null for NULL.
const char* DBColumnText(sqlite3_stmt* stmt, int column);

// Holds the connection's own mutex (serialized mode) for a sequence of statements.
class DBConnectionLock {
public:
    explicit DBConnectionLock(sqlite3* db);
    ~DBConnectionLock();
    DBConnectionLock(const DBConnectionLock&) = delete;
    DBConnectionLock& operator=(const DBConnectionLock&) = delete;

private:
    struct sqlite3_mutex* m_mutex;
};
