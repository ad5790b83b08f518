// The print-parameter database "printparams.db": one row of 29 cloud print parameters per
// printer type, nozzle diameter, layer thickness, material and quality.

#include <sqlite3.h>

#include <cstring>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "model/printer_values.h"
#include "params/database_ctrl.h"
#include "params/db_statement.h"
#include "params/print_params.h"
#include "params/print_setting_values.h"

namespace {

constexpr char kTable[] = "main_printparams";
constexpr int kKeyCount = 5;

sqlite3* g_printParamsDB = nullptr;

bool IsKeyField(const char* name) {
    for (const char* key : {"printer_type", "nozzle_diameter", "layer_thinckness", "material", "quality"})
        if (std::strcmp(name, key) == 0) return true;
    return false;
}

}  // namespace

sqlite3*& PrintParamsConnection() {
    return g_printParamsDB;
}

int DatabaseCtrl::DB_PrintParams_Open() {
    const int rc = DB_Util_CreateAndOpenDB(&g_printParamsDB, L"printparams.db");
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_Open");

    DBColumnDecls decls;
    DB_Util_MakeColumn("printer_type", 16, true, decls);
    DB_Util_MakeColumn("nozzle_diameter", 8, true, decls);
    DB_Util_MakeColumn("layer_thinckness", 8, true, decls);
    DB_Util_MakeColumn("material", 8, true, decls);
    DB_Util_MakeColumn("quality", 8, true, decls);
    const PrintParamsField* fields = PrintParamsFields();
    for (int i = 0; i < kPrintParamsFieldCount; ++i)
        if (!IsKeyField(fields[i].name)) DB_Util_MakeColumn(fields[i].name, 8, false, decls);
    DB_Util_CreateTable(g_printParamsDB, kTable, decls);
    return 0;
}

int DatabaseCtrl::DB_PrintParams_Close() {
    const int rc = DB_Util_CloseDB(g_printParamsDB);
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_Close");
    // A closed connection is never used again.
    g_printParamsDB = nullptr;
    return 0;
}

int DatabaseCtrl::DB_PrintParams_UpdateInfo(const std::string& printer_type,
                                            const std::string& nozzle_diameter,
                                            const std::string& layer_thinckness, const std::string& material,
                                            const std::string& quality, PrintParamsInfo info) {
    const DBColumnValues keys = {{"printer_type", printer_type},
                                 {"nozzle_diameter", nozzle_diameter},
                                 {"layer_thinckness", layer_thinckness},
                                 {"material", material},
                                 {"quality", quality}};
    DBColumnValues values;
    const PrintParamsField* fields = PrintParamsFields();
    for (int i = 0; i < kPrintParamsFieldCount; ++i)
        if (!IsKeyField(fields[i].name)) values.emplace_back(fields[i].name, info.*fields[i].field);
    static_assert(kPrintParamsFieldCount - kKeyCount == 29);
    const int rc = DB_Util_UpdateValue(g_printParamsDB, kTable, keys, values);
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_UpdateInfo");
    return 0;
}

int DatabaseCtrl::DB_PrintParams_GetOneInfo(const std::string& printer_type,
                                            const std::string& nozzle_diameter,
                                            const std::string& layer_thinckness, const std::string& material,
                                            const std::string& quality, PrintParamsInfo& info) {
    const std::string sql = std::string("select * from ") + kTable +
                            " where printer_type=?1 and material=?2 and quality=?3 and nozzle_diameter=?4"
                            " and layer_thinckness=?5";
    // Rows are copied into a scratch record, so a failed read leaves the caller's as it was.
    PrintParamsInfo scratch = info;
    bool delivered = false;
    std::string error;
    const bool ok = RunDBStatement(
        g_printParamsDB, sql, {printer_type, material, quality, nozzle_diameter, layer_thinckness}, error,
        [&](sqlite3_stmt* stmt) {
            delivered = true;
            const int n = sqlite3_column_count(stmt);
            for (int c = 0; c < n; ++c) {
                const char* value = DBColumnText(stmt, c);
                if (value == nullptr) continue;
                if (std::string* field = PrintParamsFieldByName(scratch, sqlite3_column_name(stmt, c)))
                    *field = value;
            }
        });
    if (!ok)
        return ReportError(
            kDBPrintParamsReadFailed,
            L"sql:" + StringToWString(sql) + L"; errormsg:" + DBErrorText(g_printParamsDB, error),
            L"DB_PrintParams_GetOneInfo");
    if (!delivered) return ReportError(kDBPrintParamsReadFailed, L"DB_PrintParams_GetOneInfo");
    info = scratch;
    return 0;
}

int DatabaseCtrl::DB_PrintParams_DelInfoByType(const std::string& printer_type) {
    const int rc = DB_Util_DeleteRecord(g_printParamsDB, kTable, "printer_type", printer_type);
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_DelInfoByType");
    return 0;
}

int DatabaseCtrl::DB_PrintParams_DelInfoByType(const std::string& printer_type,
                                               const std::string& layer_thinckness,
                                               const std::string& material,
                                               const std::string& nozzle_diameter,
                                               const std::string& quality) {
    const DBColumnValues keys = {{"printer_type", printer_type},
                                 {"layer_thinckness", layer_thinckness},
                                 {"material", material},
                                 {"nozzle_diameter", nozzle_diameter},
                                 {"quality", quality}};
    const int rc = DB_Util_DeleteRecord(g_printParamsDB, kTable, keys);
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_DelInfoByType");
    return 0;
}

int DatabaseCtrl::DB_PrintParams_GetPrinterParams(PrintParamsInfo& info) {
    PrinterValues& printer = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    PrintParamRecord record;  // "0.2" and quality 0 stay when nothing is stored
    settings.ReadPrintFromConfig(record);

    std::string type;
    printer.GetPrinterTypeText(type);
    std::string material;
    settings.GetCurMaterialName(material);
    if (material == "Unknown") material = "ABS";
    StringToUpper(material);
    const std::string quality = settings.GetQualityName(record.nPrintQuality);
    double diameter = 0.0;
    printer.GetNozzleDiameter(diameter);
    const std::string nozzle = DoubleToString(diameter);
    const std::string layer(record.dLayerThick, strnlen(record.dLayerThick, sizeof record.dLayerThick));

    int rc = DB_PrintParams_GetOneInfo(type, nozzle, layer, material, quality, info);
    PrintParams* params = PrintParams::instance();
    params->bABSFallback = 0;
    if (rc != 0) {
        rc = DB_PrintParams_GetOneInfo(type, nozzle, layer, "ABS", quality, info);
        if (rc == 0) params->bABSFallback = 1;
    }
    WriteLog(std::wstring(L"【GetServerPrintParams】 "), std::wstring(rc == 0 ? L"OK" : L"ERROR"),
             std::wstring(L" Model:"), StringToWString(type), std::wstring(L" Dimaeter:"),
             StringToWString(nozzle), std::wstring(L" Thick:"), StringToWString(layer),
             std::wstring(L" Material:"), StringToWString(material),
             std::wstring(params->bABSFallback ? L" not found ,use ABS" : L""),
             std::wstring(L" Quality:") + StringToWString(quality));
    if (rc != 0) return ReportError(rc, L"DB_PrintParams_GetPrinterParams");
    return 0;
}
