// The nozzle's diameter and height on the linked printer, and the layer thicknesses that the
// cloud lists for the nozzle in use. A change refreshes the record, writes it back to the
// printer and clears an older printer's job slots, whose jobs were made for the old nozzle.

#include <cjson/cJSON.h>

#include <cmath>
#include <memory>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

namespace {

// The record's own bounds for a diameter: a value read outside them becomes 0.4.
constexpr double kSmallestDiameter = 0.05;
constexpr double kLargestDiameter = 2.0;
// A diameter outside them is refused before anything is sent.
constexpr int kDiameterOutOfRange = -813;
constexpr int kNoLayerInfo = -200;

int Reported(int code, const wchar_t* name) {
    return code == 0 ? 0 : ReportError(code, name);
}

// Refreshes the record from the printer, changes it, stores it and writes it back.
template <class Change>
int WriteRecordChange(CPrintConfig& config, Change&& change) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    PrinterInfo record = config.PrinterInfoCopy();
    ctrl->GetPrinterInfo(record);
    change(record);
    config.SetPrinterInfo(record);
    return ctrl->SavePrinterInfoToSD(record);
}

}  // namespace

std::string CPrintConfig::GetNozzleDiameterText() {
    double diameter = 0;
    GetNozzleDiameter(diameter);
    return FormatDouble2(diameter);
}

int CPrintConfig::SetNozzleDiameter(double diameter) {
    if (!std::isfinite(diameter) || diameter < kSmallestDiameter || diameter > kLargestDiameter)
        return ReportError(kDiameterOutOfRange, L"SetNozzleDiameter");
    const double before = PrinterInfoCopy().m_dNozzleDiameter;
    const int result = WriteRecordChange(*this, [&](PrinterInfo& r) { r.m_dNozzleDiameter = diameter; });
    if (result != 0) return Reported(result, L"SetNozzleDiameter");
    if (diameter != before) CPrintModel::instance()->DeleteAllPrintJobSlots(true);
    return 0;
}

int CPrintConfig::SetNozzleHeight(std::wstring& errorText, double height) {
    const int checked = CPrintModel::instance()->CheckNozzleHeight(errorText, height);
    if (checked != 0) return Reported(checked, L"SetNozzleHeight");
    const int result = WriteRecordChange(*this, [&](PrinterInfo& r) { r.m_dNozzleHeight = height; });
    if (result != 0) {
        errorText = CErrorCode::instance()->GetErrorCodeText(result);
        return Reported(result, L"SetNozzleHeight");
    }
    CPrintModel::instance()->DeleteAllPrintJobSlots(true);
    return 0;
}

int CPrintConfig::LayerInfo_GetAllInfo(std::vector<std::string>& layers) {
    const wchar_t* name = L"LayerInfo_GetAllInfo";
    std::string type;
    GetPrinterTypeText(type);
    std::string stored;
    if (const int r = ReadConfigValue("Global", type + "_LayerInfo", stored); r != 0)
        return Reported(r, name);
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> list(cJSON_Parse(stored.c_str()), cJSON_Delete);
    const std::wstring detail = StringToWString(stored);
    if (!cJSON_IsArray(list.get()) || cJSON_GetArraySize(list.get()) == 0)
        return ReportError(kNoLayerInfo, detail, name);
    const std::string key = GetNozzleDiameterText();
    const size_t before = layers.size();
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list.get()) {
        const cJSON* diameter = cJSON_GetObjectItemCaseSensitive(item, "diameter");
        const cJSON* layer = cJSON_GetObjectItemCaseSensitive(item, "layer");
        if (cJSON_IsString(diameter) && cJSON_IsString(layer) && key == diameter->valuestring)
            layers.emplace_back(layer->valuestring);
    }
    if (layers.size() == before) return ReportError(kNoLayerInfo, detail, name);
    return 0;
}
