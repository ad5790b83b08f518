#pragma once
// The controller of the local SQLite databases. Each database is one file in the DB folder
// with one table; the DB_Util_ layer makes, extends and writes such tables, and the
// families (print parameters, store, banner, video) build on it with their own columns and
// their own readers.
//
// Every value reaches SQLite as a bound parameter. Table and column names are written into
// the statement text only after they were checked against the table's own columns.

#include <string>
#include <utility>
#include <vector>

#include "common/once_singleton.h"
#include "params/print_params_info.h"
#include "params/store_records.h"

struct sqlite3;

// Ordered (column, value) pairs; a key list has the same form.
using DBColumnValues = std::vector<std::pair<std::string, std::string>>;
using DBColumnDecls = std::vector<std::string>;

inline constexpr int kDBOpenFailed = -2300;
inline constexpr int kDBCloseFailed = -2301;
inline constexpr int kDBUpdateFailed = -2302;
inline constexpr int kDBResizeFailed = -2303;
inline constexpr int kDBDeleteFailed = -2304;
inline constexpr int kDBStoreLoadAllFailed = -2305;
inline constexpr int kDBStoreLoadOneFailed = -2306;
inline constexpr int kDBBannerLoadAllFailed = -2307;
inline constexpr int kDBVideoLoadAllFailed = -2308;
inline constexpr int kDBPrintParamsReadFailed = -2309;

class DatabaseCtrl : public OnceSingleton<DatabaseCtrl> {
public:
    // Generic table layer.
    int DB_Util_CreateAndOpenDB(sqlite3** db, const std::wstring& fileName);
    void DB_Util_MakeColumn(const std::string& name, int width, bool key, DBColumnDecls& decls);
    void DB_Util_CreateTable(sqlite3* db, const std::string& table, const DBColumnDecls& decls);
    int DB_Util_UpdateValue(sqlite3* db, const std::string& table, const std::string& keyName,
                            const std::string& keyValue, const DBColumnValues& values);
    int DB_Util_UpdateValue(sqlite3* db, const std::string& table, const DBColumnValues& keys,
                            const DBColumnValues& values);
    int DB_Util_ResizeTable(sqlite3* db, const std::string& table, const std::string& keyName, int count);
    int DB_Util_DeleteRecord(sqlite3* db, const std::string& table, const DBColumnValues& keys);
    int DB_Util_DeleteRecord(sqlite3* db, const std::string& table, const std::string& keyName,
                             const std::string& keyValue);
    int DB_Util_CloseDB(sqlite3* db);

    // Print-parameter database "printparams.db".
    int DB_PrintParams_Open();
    int DB_PrintParams_Close();
    int DB_PrintParams_UpdateInfo(const std::string& printer_type, const std::string& nozzle_diameter,
                                  const std::string& layer_thinckness, const std::string& material,
                                  const std::string& quality, PrintParamsInfo info);
    int DB_PrintParams_GetOneInfo(const std::string& printer_type, const std::string& nozzle_diameter,
                                  const std::string& layer_thinckness, const std::string& material,
                                  const std::string& quality, PrintParamsInfo& info);
    int DB_PrintParams_GetPrinterParams(PrintParamsInfo& info);
    int DB_PrintParams_DelInfoByType(const std::string& printer_type);
    int DB_PrintParams_DelInfoByType(const std::string& printer_type, const std::string& layer_thinckness,
                                     const std::string& material, const std::string& nozzle_diameter,
                                     const std::string& quality);

    // Store table "store.db".
    int DB_Store_Open();
    int DB_Store_Close();
    int DB_Store_UpdateModelInfo(const std::string& keyName, const std::string& keyValue,
                                 const DBColumnValues& values);
    int DB_Store_LoadALLInfo(std::vector<StoreModelInfo>& list);
    int DB_Store_DelModel(const std::string& md5);
    int DB_Store_LoadOneInfo(const std::string& md5, StoreModelInfo& info);

    // Banner table "banner.db".
    int DB_Banner_Open();
    int DB_Banner_Close();
    int DB_Banner_UpdataInfo(int id, const BannerInfo& info);
    int DB_Banner_LoadALLInfo(std::vector<BannerInfo>& list);
    int DB_Banner_Resize(int count);

    // Video table "video.db".
    int DB_Video_Open();
    int DB_Video_Close();
    int DB_Video_UpdataInfo(int id, const VideoInfo& info);
    int DB_Video_LoadALLInfo(std::vector<VideoInfo>& list);
    int DB_Video_Resize(int count);

private:
    friend class OnceSingleton<DatabaseCtrl>;
    DatabaseCtrl() = default;
};

// The families' connections, null until their open; tests reach them to hold a statement
// open across a close.
sqlite3*& PrintParamsConnection();
sqlite3*& StoreConnection();
sqlite3*& BannerConnection();
sqlite3*& VideoConnection();
