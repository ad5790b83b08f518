// Cloud print parameters: the linked printer's print-parameter sets are fetched from the
// cloud service and replace that printer type's rows of the print-parameter database, once
// the reply's time stamp and digest check out.

#include <cjson/cJSON.h>

#include <string>

#include "common/digest.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/text_conversions.h"
#include "model/printer_values.h"
#include "params/database_ctrl.h"
#include "params/print_params.h"
#include "params/print_params_info.h"
#include "params/print_setting_values.h"

namespace {

constexpr wchar_t kFetchOperation[] = L"UpdateOneRecordPrintParamsFromServerToDB";
constexpr wchar_t kUpdateOperation[] = L"UpdateParamFromServerToDB";
// The package setting that holds the check text both sides append to the digest input.
constexpr char kCheckTextKey[] = "PrintParamsCheckText";
// The cloud calls' own failure codes: without installed calls a fetch fails as they would.
constexpr int kFetchCallFailed = -2804;
constexpr int kUpdateCallFailed = -2803;

std::wstring Wide(const std::string& text) {
    return StringToWString(text);
}

// cJSON_Delete accepts null, so a failed parse needs no branch of its own.
bool ParsesAsJson(const std::string& text) {
    cJSON* root = cJSON_Parse(text.c_str());
    const bool ok = root != nullptr;
    cJSON_Delete(root);
    return ok;
}

// "ABCDEFGHIJKLMNOPQ" becomes "IJABCDKLEFMNGHOPQ". On a text shorter than 14 characters substr
// throws, so both callers make sure of 17 characters first.
std::string RearrangedStamp(const std::string& ts) {
    // Characters 9-10, 1-4, 11-12, 5-6, 13-14, 7-8, 15-17 (1-based).
    return ts.substr(8, 2) + ts.substr(0, 4) + ts.substr(10, 2) + ts.substr(4, 2) + ts.substr(12, 2) +
           ts.substr(6, 2) + ts.substr(14, 3);
}

// The digest check; the check text is a package setting and never reaches the log.
bool DigestMatches(const std::string& parameters, const std::string& ts, const std::string& md5) {
    std::string check;
    GetPackageKey(kCheckTextKey, check);
    // The digest covers the parameters text exactly as received, so it must be checked before that
    // text is parsed or reformatted. The comparison is case-sensitive.
    return MD5HexString(parameters + RearrangedStamp(ts) + check) == md5;
}

// The parameter sets of the reply's "parameters" text; null (and nothing to release) when
// it is not an array with at least one element.
cJSON* ParameterArray(const std::string& parameters) {
    cJSON* array = cJSON_Parse(parameters.c_str());
    if (array != nullptr && cJSON_IsArray(array) && cJSON_GetArraySize(array) > 0) return array;
    cJSON_Delete(array);
    return nullptr;
}

// Stores every parameter set of the array under the keys it names.
void StoreParameterSets(cJSON* array, bool withTemperatureBias) {
    DatabaseCtrl* db = DatabaseCtrl::instance();
    PrintParamsInfo info;
    const PrintParamsField* fields = PrintParamsFields();
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        // Each set is a JSON text inside a string element, so it is parsed a second time here.
        const char* text = cJSON_IsString(element) ? element->valuestring : "";
        cJSON* set = cJSON_Parse(text);
        for (int i = 0; i < kPrintParamsFieldCount; ++i) {
            const std::string name = fields[i].name;
            // UpdateParamFromServerToDB passes false, so its sets do not take this field from the
            // reply; GePrintParamsFromServer passes true.
            if (!withTemperatureBias && name == "basic_temperature_bias") continue;
            Json_GetData(set, name, info.*fields[i].field);
        }
        // Material and quality are among the keys of the row, so upper case makes "Pla" and "PLA"
        // the same key.
        StringToUpper(info.material);
        StringToUpper(info.quality);
        db->DB_PrintParams_UpdateInfo(info.printer_type, info.nozzle_diameter, info.layer_thinckness,
                                      info.material, info.quality, info);
        cJSON_Delete(set);
    }
}

}  // namespace

PrintParams::PrintParams() = default;

void PrintParams::SetCloudCalls(PrintParamsCloudCalls calls) {
    m_CloudCalls = std::move(calls);
}

// Asks for the sets that fit the current type, layer, material, nozzle and quality, and once more
// with ABS if the service refuses the material in use. An accepted reply must pass the stamp,
// digest and array checks in that order; then it replaces all rows of the printer type, not just
// those of the combination asked for.
int PrintParams::GePrintParamsFromServer() {
    WriteLogA("GePrintParamsFromServer Begin");
    PrinterValues& printer = PrinterValuesInUse();
    PrintSettingValues& settings = PrintSettingValuesInUse();
    PrintParamRecord print;
    // A failed read may have filled part of the record, so the request starts again from the
    // defaults.
    if (settings.ReadPrintFromConfig(print) != 0) {
        print = PrintParamRecord{};
    }
    const std::string layer = print.dLayerThick;
    std::string type, material, quality, nozzle;
    printer.GetPrinterTypeText(type);
    settings.GetCurMaterialName(material);
    // An unknown material is asked for as ABS, which is also the fallback further down.
    if (material == "Unknown") material = "ABS";
    StringToUpper(material);
    quality = settings.GetQualityName(print.nPrintQuality);
    double diameter = 0.0;
    printer.GetNozzleDiameter(diameter);
    nozzle = FormatDouble2(diameter);

    if (!m_CloudCalls.getDeviceParametersV2) return ReportError(kFetchCallFailed, L"", kFetchOperation);
    std::string reply;
    int result = m_CloudCalls.getDeviceParametersV2(reply, type, layer, material, nozzle, quality);
    // This code goes back to the caller without a report; other non-zero codes are reported.
    if (result == kQuietResult) return result;
    if (result != 0) return ReportError(result, L"", kFetchOperation);
    // An empty reply counts as success and leaves the stored rows as they are.
    if (reply.empty()) return 0;
    if (!ParsesAsJson(reply))
        return ReportError(-3004, Wide("type:" + type + "; receive:" + reply), kFetchOperation);

    std::string status;
    Json_GetData(reply, "result", status);
    if (status != "0") {
        std::string message;
        Json_GetData(reply, "message", message);
        WriteLogA("GePrintParamsFromServer ERROR:(" + type + "): " + message);
        // The service has no sets for this combination, so its rows are removed by the full key;
        // this call names more than the type, unlike the one before the new sets are stored.
        DatabaseCtrl::instance()->DB_PrintParams_DelInfoByType(type, layer, material, nozzle, quality);
        // ABS was already the material asked for, so a second request would only repeat the first.
        if (material == "ABS") return 0;
        // Cleared so that a second call that writes nothing is seen as an empty reply and the
        // first answer is not read again.
        reply.clear();
        result = m_CloudCalls.getDeviceParametersV2(reply, type, layer, "ABS", nozzle, quality);
        if (result == kQuietResult) return result;
        if (result != 0) return ReportError(result, L"", kFetchOperation);
        if (reply.empty()) return 0;
        if (!ParsesAsJson(reply))
            return ReportError(-3005, Wide("type:" + type + "; receive:"), kFetchOperation);
        Json_GetData(reply, "result", status);
        if (status != "0") {
            Json_GetData(reply, "message", message);
            return ReportError(-3005, Wide("type:" + type + "; receive:" + message), kFetchOperation);
        }
    }

    std::string ts, md5, parameters;
    Json_GetData(reply, "ts", ts);
    Json_GetData(reply, "md5", md5);
    Json_GetData(reply, "parameters", parameters);
    // An incomplete reply is logged and returned as 0, whereas UpdateParamFromServerToDB reports
    // the same case as -3001.
    if (ts.empty() || md5.empty() || parameters.empty()) {
        WriteLogA("GePrintParamsFromServer ERROR: ts or md5 or parameters == NULL");
        return 0;
    }
    // RearrangedStamp cuts at fixed positions up to the 17th character, so the length must be
    // settled before the digest check.
    if (ts.size() != 17) {
        WriteLogA("GePrintParamsFromServer ERROR: ts not 17 bits");
        return 0;
    }
    if (!DigestMatches(parameters, ts, md5)) return ReportError(-3006, L"", kFetchOperation);
    cJSON* array = ParameterArray(parameters);
    if (array == nullptr) return ReportError(-3007, L"", kFetchOperation);
    // The old rows go only after the digest and the array have passed; a reply that fails there
    // returns earlier and does not reach this deletion. StoreParameterSets must come second, or
    // its rows would be deleted too.
    DatabaseCtrl::instance()->DB_PrintParams_DelInfoByType(type);
    StoreParameterSets(array, true);
    cJSON_Delete(array);
    WriteLogA("GePrintParamsFromServer OK");
    return 0;
}

// Fetches the sets by printer type alone, with no material to fall back on. Its checks run in the
// same order as in GePrintParamsFromServer, but a missing field or a wrong stamp length is an
// error here.
int PrintParams::UpdateParamFromServerToDB() {
    PrinterValues& printer = PrinterValuesInUse();
    std::string type;
    printer.GetPrinterTypeText(type);
    if (!m_CloudCalls.getDeviceParameters) return ReportError(kUpdateCallFailed, L"", kUpdateOperation);
    std::string reply;
    const int result = m_CloudCalls.getDeviceParameters(reply, type, "1");
    if (result == kQuietResult) return result;
    if (result != 0) return ReportError(result, L"", kUpdateOperation);
    if (reply.empty()) return 0;
    if (!ParsesAsJson(reply))
        return ReportError(-3000, Wide("type:" + type + "; receive:" + reply), kUpdateOperation);
    std::string status;
    Json_GetData(reply, "result", status);
    if (status != "0") {
        std::string message;
        Json_GetData(reply, "message", message);
        // A refusal concerns the whole type, so all its rows are removed before the error is
        // reported; failed transfers and unreadable replies return above and keep them.
        DatabaseCtrl::instance()->DB_PrintParams_DelInfoByType(type);
        return ReportError(-3000, Wide("type:" + type + "; receive:" + reply), kUpdateOperation);
    }
    std::string ts, md5, parameters;
    Json_GetData(reply, "ts", ts);
    Json_GetData(reply, "md5", md5);
    Json_GetData(reply, "parameters", parameters);
    if (ts.empty() || md5.empty() || parameters.empty() || ts.size() != 17)
        return ReportError(-3001, L"", kUpdateOperation);
    if (!DigestMatches(parameters, ts, md5)) return ReportError(-3002, L"", kUpdateOperation);
    cJSON* array = ParameterArray(parameters);
    if (array == nullptr) return ReportError(-3003, L"", kUpdateOperation);
    // From here on the reply is accepted, and the type's rows are exchanged: first deleted, then
    // stored from the array, which is released afterwards.
    DatabaseCtrl::instance()->DB_PrintParams_DelInfoByType(type);
    StoreParameterSets(array, false);
    cJSON_Delete(array);
    return 0;
}
