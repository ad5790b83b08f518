// The store, banner and video tables: one small SQLite file each in the DB folder.

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "params/database_ctrl.h"
#include "params/db_statement.h"
#include "toolpath/material_json.h"

namespace {

// One connection per file, null until its open method has run and null again after a successful
// close. The DatabaseCtrl methods below share them, so every DatabaseCtrl object works on the same
// three connections.
sqlite3* g_storeDB = nullptr;
sqlite3* g_bannerDB = nullptr;
sqlite3* g_videoDB = nullptr;

constexpr char kStoreTable[] = "main_store";
constexpr char kBannerTable[] = "main_banner";
constexpr char kVideoTable[] = "main_video";

// A column as the open methods list it; name and width go to DB_Util_MakeColumn unchanged.
struct ColumnSpec {
    const char* name;
    int width;
};

// Common part of the three open methods: opens or creates the file, collects the column
// declarations and then asks for the table. db is a reference to the file's global pointer, so the
// connection is in place for the other methods on return. A failed open is reported under the
// caller's operation name, and no table is attempted.
int OpenFamily(DatabaseCtrl& ctrl, sqlite3*& db, const wchar_t* file, const char* table,
               std::initializer_list<ColumnSpec> columns, const wchar_t* operation) {
    const int rc = ctrl.DB_Util_CreateAndOpenDB(&db, file);
    if (rc != 0) return ReportError(rc, operation);
    DBColumnDecls decls;
    bool first = true;
    for (const ColumnSpec& c : columns) {
        // The flag is true for the first listed column alone, and the declarations build up in
        // list order.
        ctrl.DB_Util_MakeColumn(c.name, c.width, first, decls);
        first = false;
    }
    ctrl.DB_Util_CreateTable(db, table, decls);
    return 0;
}

int CloseFamily(DatabaseCtrl& ctrl, sqlite3*& db, const wchar_t* operation) {
    const int rc = ctrl.DB_Util_CloseDB(db);
    // On failure the pointer is kept, so the connection stays reachable and the close can be tried
    // again.
    if (rc != 0) return ReportError(rc, operation);
    // A closed connection is never used again.
    db = nullptr;
    return 0;
}

// Takes the number at the start of the text and clamps it to the int range: "12abc" gives 12,
// "abc" gives 0 and "3000000000" gives INT_MAX. The clamp matters where long is wider than int; a
// narrowing cast alone could turn a large value into an unrelated one.
int LeadingInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// One column of a store row into the record; columns without a field are skipped.
void StoreColumnToField(StoreModelInfo& info, const char* column, const char* value) {
    // A NULL column is treated as empty text, so it empties a text field and sets a number to 0.
    const std::string text = value != nullptr ? value : "";
    struct TextField {
        const char* column;
        char* field;
        size_t size;
    };
    // Each size is taken from the array itself, so changing an array's length in StoreModelInfo
    // carries over to the copy limit. A new text column needs a row here, or its value is silently
    // skipped.
    const TextField texts[] = {
        {"md5", info.md5, sizeof info.md5},
        {"format", info.format, sizeof info.format},
        {"name", info.name, sizeof info.name},
        {"class", info.class_, sizeof info.class_},
        {"model_url", info.model_url, sizeof info.model_url},
        {"pic_url", info.pic_url, sizeof info.pic_url},
        {"model_path", info.model_path, sizeof info.model_path},
        {"pic_path", info.pic_path, sizeof info.pic_path},
    };
    for (const TextField& t : texts) {
        if (std::strcmp(column, t.column) == 0) {
            CopyTextField(t.field, t.size, text);
            return;
        }
    }
    if (std::strcmp(column, "size") == 0)
        info.size = LeadingInt(text.c_str());
    else if (std::strcmp(column, "dl_status") == 0)
        info.dl_status = LeadingInt(text.c_str());
    else if (std::strcmp(column, "dl_percent") == 0)
        info.dl_percent = std::strtod(text.c_str(), nullptr);
}

// Fields are found by column name and not by position, so the order of columns in the table does
// not matter to "select *".
void StoreRowToRecord(sqlite3_stmt* stmt, StoreModelInfo& info) {
    const int n = sqlite3_column_count(stmt);
    // The value's text is used at once and copied into the record, as SQLite may reuse that memory
    // when the statement moves on.
    for (int c = 0; c < n; ++c) StoreColumnToField(info, sqlite3_column_name(stmt, c), DBColumnText(stmt, c));
}

// Joins the statement and the database's error text into one message, so that the log shows which
// query failed.
std::wstring SelectFailure(const std::string& sql, sqlite3* db, const std::string& error) {
    return L"sql:" + StringToWString(sql) + L"; errormsg:" + DBErrorText(db, error);
}

// Every column of every row as one log line; `assign` takes the named columns.
template <class Record, class Assign>
int LoadAllLogged(sqlite3* db, const char* table, const wchar_t* operation, int code,
                  std::vector<Record>& list, Assign assign) {
    // The table name is joined into the text because SQL parameters can stand for values but not
    // for names. The callers pass the constants defined above.
    const std::string sql = std::string("select * from ") + table;
    std::string error;
    const bool ok = RunDBStatement(db, sql, {}, error, [&](sqlite3_stmt* stmt) {
        // A new record for each row, so a column that assign does not take leaves the default and
        // not the previous row's value.
        Record record;
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            const char* value = DBColumnText(stmt, c);
            // The log tells NULL from an empty text, while assign receives "" for both. That lets
            // the callers assign the value to a std::string, which must not be built from a null
            // pointer.
            WriteLog(std::wstring(operation), std::wstring(L": "), Utf8ToWString(name), std::wstring(L" = "),
                     value != nullptr ? Utf8ToWString(value) : std::wstring(L"NULL"));
            assign(record, name, value != nullptr ? value : "");
        }
        // Rows go behind what the list already holds, so a caller who wants just the table's
        // contents passes an empty list. If the statement fails part way, rows added before that
        // remain.
        list.push_back(std::move(record));
    });
    if (!ok) return ReportError(code, SelectFailure(sql, db, error), operation);
    return 0;
}

}  // namespace

// The three accessors return the pointer by reference, so an assignment through them replaces the
// connection that the methods below use.
sqlite3*& StoreConnection() {
    return g_storeDB;
}
sqlite3*& BannerConnection() {
    return g_bannerDB;
}
sqlite3*& VideoConnection() {
    return g_videoDB;
}

// These names must agree with the ones StoreColumnToField compares, since a column it does not
// know is dropped on loading.
int DatabaseCtrl::DB_Store_Open() {
    return OpenFamily(*this, g_storeDB, L"store.db", kStoreTable,
                      {{"md5", 64},
                       {"name", 256},
                       {"model_url", 512},
                       {"pic_url", 512},
                       {"model_path", 512},
                       {"pic_path", 512},
                       {"size", 64},
                       {"class", 64},
                       {"format", 8},
                       {"dl_status", 8},
                       {"dl_percent", 8}},
                      L"DB_Store_Open");
}

int DatabaseCtrl::DB_Store_Close() {
    return CloseFamily(*this, g_storeDB, L"DB_Store_Close");
}

// keyName selects the column to match and keyValue the row; values carries the columns to write. A
// nonzero code is reported under this method's name.
int DatabaseCtrl::DB_Store_UpdateModelInfo(const std::string& keyName, const std::string& keyValue,
                                           const DBColumnValues& values) {
    const int rc = DB_Util_UpdateValue(g_storeDB, kStoreTable, keyName, keyValue, values);
    if (rc != 0) return ReportError(rc, L"DB_Store_UpdateModelInfo");
    return 0;
}

// Appends one record per row to the list. Unlike the banner and video loads it does not log each
// column.
int DatabaseCtrl::DB_Store_LoadALLInfo(std::vector<StoreModelInfo>& list) {
    const std::string sql = std::string("select * from ") + kStoreTable;
    std::string error;
    const bool ok = RunDBStatement(g_storeDB, sql, {}, error, [&list](sqlite3_stmt* stmt) {
        StoreModelInfo info;
        StoreRowToRecord(stmt, info);
        list.push_back(info);
    });
    if (!ok)
        return ReportError(kDBStoreLoadAllFailed, SelectFailure(sql, g_storeDB, error),
                           L"DB_Store_LoadALLInfo");
    return 0;
}

int DatabaseCtrl::DB_Store_DelModel(const std::string& md5) {
    const int rc = DB_Util_DeleteRecord(g_storeDB, kStoreTable, "md5", md5);
    if (rc != 0) return ReportError(rc, L"DB_Store_DelModel");
    return 0;
}

// The md5 is bound as parameter 1 and not joined into the statement, so quotes in it stay part of
// the value. No matching row is not an error: the result is 0 and info is unchanged, so a caller
// must look at the record to tell. Should several rows match, the last one read remains.
int DatabaseCtrl::DB_Store_LoadOneInfo(const std::string& md5, StoreModelInfo& info) {
    const std::string sql = std::string("select * from ") + kStoreTable + " where md5=?1";
    std::string error;
    const bool ok = RunDBStatement(g_storeDB, sql, {md5}, error,
                                   [&info](sqlite3_stmt* stmt) { StoreRowToRecord(stmt, info); });
    if (!ok)
        return ReportError(kDBStoreLoadOneFailed, SelectFailure(sql, g_storeDB, error),
                           L"DB_Store_LoadOneInfo");
    return 0;
}

int DatabaseCtrl::DB_Banner_Open() {
    // The id column is the key for DB_Banner_UpdataInfo and DB_Banner_Resize; BannerInfo has no
    // field for it.
    return OpenFamily(*this, g_bannerDB, L"banner.db", kBannerTable, {{"id", 8}, {"path", 512}, {"url", 512}},
                      L"DB_Banner_Open");
}

int DatabaseCtrl::DB_Banner_Close() {
    return CloseFamily(*this, g_bannerDB, L"DB_Banner_Close");
}

// Writes both url and path of the row with this id, so an empty member of info replaces the stored
// text. The id is passed as text, as DB_Util_UpdateValue takes its key value in that form.
int DatabaseCtrl::DB_Banner_UpdataInfo(int id, const BannerInfo& info) {
    const int rc = DB_Util_UpdateValue(g_bannerDB, kBannerTable, "id", IntToString(id),
                                       {{"url", info.url}, {"path", info.path}});
    if (rc != 0) return ReportError(rc, L"DB_Banner_UpdataInfo");
    return 0;
}

// The id column appears in the log but not in the records, and the query sets no order, so a
// record's place in the list should not be taken for its id.
int DatabaseCtrl::DB_Banner_LoadALLInfo(std::vector<BannerInfo>& list) {
    return LoadAllLogged(g_bannerDB, kBannerTable, L"DB_Banner_LoadALLInfo", kDBBannerLoadAllFailed, list,
                         [](BannerInfo& info, const char* column, const char* value) {
                             if (std::strcmp(column, "path") == 0) info.path = value;
                             if (std::strcmp(column, "url") == 0) info.url = value;
                         });
}

int DatabaseCtrl::DB_Banner_Resize(int count) {
    // The "id" column is named as the key for the resize, the same one the update uses to find its
    // row.
    const int rc = DB_Util_ResizeTable(g_bannerDB, kBannerTable, "id", count);
    if (rc != 0) return ReportError(rc, L"DB_Banner_Resize");
    return 0;
}

int DatabaseCtrl::DB_Video_Open() {
    // The same layout as the banner table with a title added; the names must match those compared
    // in DB_Video_LoadALLInfo.
    return OpenFamily(*this, g_videoDB, L"video.db", kVideoTable,
                      {{"id", 8}, {"path", 512}, {"url", 512}, {"title", 512}}, L"DB_Video_Open");
}

int DatabaseCtrl::DB_Video_Close() {
    return CloseFamily(*this, g_videoDB, L"DB_Video_Close");
}

// Replaces url, path and title together. To change a single one, the caller has to fill in the
// current values of the other two.
int DatabaseCtrl::DB_Video_UpdataInfo(int id, const VideoInfo& info) {
    const int rc = DB_Util_UpdateValue(g_videoDB, kVideoTable, "id", IntToString(id),
                                       {{"url", info.url}, {"path", info.path}, {"title", info.title}});
    if (rc != 0) return ReportError(rc, L"DB_Video_UpdataInfo");
    return 0;
}

// Works through LoadAllLogged as the banner load does, with its own error code, so a failure can
// be traced to the video table.
int DatabaseCtrl::DB_Video_LoadALLInfo(std::vector<VideoInfo>& list) {
    return LoadAllLogged(g_videoDB, kVideoTable, L"DB_Video_LoadALLInfo", kDBVideoLoadAllFailed, list,
                         [](VideoInfo& info, const char* column, const char* value) {
                             if (std::strcmp(column, "path") == 0) info.path = value;
                             if (std::strcmp(column, "url") == 0) info.url = value;
                             if (std::strcmp(column, "title") == 0) info.title = value;
                         });
}

// Uses the video connection, so DB_Video_Open has to have succeeded first.
int DatabaseCtrl::DB_Video_Resize(int count) {
    const int rc = DB_Util_ResizeTable(g_videoDB, kVideoTable, "id", count);
    if (rc != 0) return ReportError(rc, L"DB_Video_Resize");
    return 0;
}
