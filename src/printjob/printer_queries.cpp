// The small questions the page asks about the linked printer: its record, nozzle heights
// and compensation, material, wireless state and stored layer thickness, as JSON objects
// of string members.

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "params/slice_param_records.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"

namespace {

// cJSON copies the text, so passing a temporary string is fine.
void Add(cJSON* object, const char* key, const std::string& value) {
    cJSON_AddStringToObject(object, key, value.c_str());
}

std::string Number(double value) {
    return FormatString("%g", value);
}

// Codes from 128 up are the ones DecodeStatusBlock turns negative by its int8_t cast, for example
// 255 into -1.
bool NoStatusRead(const PrinterStatusBlock& block) {
    return block.m_nStatusCode >= 128;
}

}  // namespace

void CPrintConfig::GetPrinterInfoJSON(cJSON* object) {
    // One snapshot keeps the record's numbers consistent with each other. Colour, serial and
    // status are fetched separately and may be from a later moment.
    const PrinterInfo r = PrinterInfoCopy();
    int model = -2;
    bool distributor = false;
    GetCurPrinterModel(model, distributor);
    std::string color;
    {
        std::lock_guard lock(m_mutex);
        color = m_strSysColor;
    }
    Add(object, "m_nInfoVersion", Number(r.m_nInfoVersion));
    Add(object, "m_nSystemType", UIntToString(static_cast<uint32_t>(r.m_nSystemType)));
    Add(object, "m_nHardwareVer", UIntToString(static_cast<uint32_t>(r.m_nHardwareVer)));
    Add(object, "m_nFirmwareVer", UIntToString(static_cast<uint32_t>(r.m_nFirmwareVer)));
    Add(object, "m_strSystemSN", SerialText());
    Add(object, "m_nNozzleType", UIntToString(static_cast<uint32_t>(r.m_nNozzleType)));
    Add(object, "m_nNozzleNum", UIntToString(static_cast<uint32_t>(r.m_nNozzleNum)));
    Add(object, "m_dNozzleHeight", Number(r.m_dNozzleHeight));
    Add(object, "m_strSysColor", color);
    Add(object, "m_dNozzleMaxHeight", Number(r.m_dNozzleMaxHeight));
    Add(object, "PrinterStatus", IntToString(m_nPrinterStatus));
    Add(object, "IsOskera", distributor ? "1" : "0");
}

int CPrintConfig::GetCurNozzleHeight(double& height) {
    const PrinterInfo r = PrinterInfoCopy();
    double position = 0;
    const int result = PrinterCtrl::instance()->GetMotorPos(2, r, position);
    if (result != 0) return ReportError(result, L"GetCurNozzleHeight");
    // The motor position runs opposite to the height: -120.5 is reported as 120.5. On failure the
    // caller's height is left as it was.
    height = -position;
    return 0;
}

void CPrintConfig::GetNozzleHeightJSON(cJSON* object) {
    const PrinterInfo r = PrinterInfoCopy();
    double current = 0;
    // This asks the printer, unlike the two stored heights. If it fails, the page still gets those
    // two, with "0" as the current height.
    const bool known = GetCurNozzleHeight(current) == 0;
    Add(object, "height", Number(r.m_dNozzleHeight));
    Add(object, "curheight", known ? Number(current) : "0");
    Add(object, "maxheight", Number(r.m_dNozzleMaxHeight));
}

void CPrintConfig::GetMaterialInfoJSON(cJSON* object) {
    int id = 0, total = 0, remaining = 0;
    // Both amounts are reset on failure, so a partly filled result cannot reach the page.
    if (LoadMaterial(id, total, remaining) != 0) total = remaining = 0;
    std::string name;
    GetCurMaterialName(name);
    int model = -2;
    bool distributor = false;
    GetCurPrinterModel(model, distributor);
    Add(object, "MaterialType", IntToString(PrinterInfoCopy().m_nMaterialId));
    Add(object, "MaterialName", name);
    Add(object, "remainMaterial", IntToString(remaining));
    Add(object, "totalMaterial", IntToString(total));
    Add(object, "IsOskera", distributor ? "1" : "0");
}

int CPrintConfig::GetAPInfo_JSON(cJSON* object) {
    PrinterNetInfo info;
    PrinterNetRecord record;
    // The order matters: the module is queried only in mode 0, and the record is examined only
    // after a successful query. Otherwise info keeps its defaults, with state -1 and empty texts.
    const bool ok = GetWifiMode() == 0 && PrinterCtrl::instance()->GetWifiConnectStatus(record.bytes) == 0 &&
                    record.Connected();
    if (ok) info = record.Decode();
    {
        // The defaults are stored on failure too, so settings of an earlier connection do not
        // remain for WlanInfoCopy and NetInfoCopy.
        std::lock_guard lock(m_mutex);
        m_WlanInfo = info;
    }
    Add(object, "ssid", info.ssid);
    if (!ok) return ReportError(-617, L"GetAPInfo_JSON");
    return 0;
}

PrinterNetInfo CPrintConfig::WlanInfoCopy() {
    std::lock_guard lock(m_mutex);
    return m_WlanInfo;
}

PrinterNetInfo CPrintConfig::NetInfoCopy(int kind) {
    std::lock_guard lock(m_mutex);
    // Kind 1 selects the wireless settings; every other value selects the wired ones, as in
    // SetNetInfo.
    return kind == 1 ? m_WlanInfo : m_LanInfo;
}

void CPrintConfig::SetNetInfo(int kind, const PrinterNetInfo& info) {
    std::lock_guard lock(m_mutex);
    (kind == 1 ? m_WlanInfo : m_LanInfo) = info;
}

void CPrintConfig::GetNozzleHeight(double& height) {
    height = PrinterInfoCopy().m_dNozzleHeight;
    // Anything below 1 counts as no height, including negative values: 0.8 becomes 0.
    if (height < 1) height = 0;
}

void CPrintConfig::GetNozzleCompensation(double& compensation) {
    double value = 0;
    // Without a status from the printer, the value comes from the configuration, where
    // SetNozzleCompensation puts it in the same situation. A failed read, or text that is not a
    // number, gives 0.
    if (NoStatusRead(StatusBlockCopy())) {
        std::string stored;
        if (ReadConfigValue("Global", "Nozzle_Compensation", stored) == 0)
            value = std::strtod(stored.c_str(), nullptr);
    } else {
        value = PrinterInfoCopy().m_dNozzleHeight2;
    }
    // The check covers both sources. Exactly 10 and -10 are still accepted.
    if (value > 10 || value < -10) {
        WriteLogA("GetNozzleCompensation error,and set compensation = 0 : " + Number(value));
        value = 0;
    }
    compensation = value;
}

// A height of 120 with a compensation of -0.3 gives 119.7. When GetNozzleHeight reports 0, the
// result is the compensation alone.
void CPrintConfig::GetCompensatedNozzleHeight(double* height) {
    double nozzle = 0, compensation = 0;
    GetNozzleHeight(nozzle);
    GetNozzleCompensation(compensation);
    *height = nozzle + compensation;
}

int CPrintConfig::SetNozzleCompensation(double compensation) {
    // A value beyond the limit is replaced by 0, not by the nearest limit, and the 0 is then saved
    // like a valid input.
    if (compensation < -kNozzleCompensationLimit || compensation > kNozzleCompensationLimit) compensation = 0;
    if (NoStatusRead(StatusBlockCopy())) {
        WriteConfigValue("Global", "Nozzle_Compensation", Number(compensation), true);
        return 0;
    }
    PrinterInfo current;
    // The whole record is written back below, so it is refreshed first; stale fields would
    // otherwise overwrite what the printer holds. If the refresh fails, the record already held is
    // used.
    if (PrinterCtrl::instance()->GetPrinterInfo(current) == 0) SetPrinterInfo(current);
    PrinterInfo record;
    {
        // The change and the copy share one lock, so the copy is consistent. The save then runs on
        // the copy without holding up other users of m_mutex.
        std::lock_guard lock(m_mutex);
        m_pPrinterInfo->m_dNozzleHeight2 = compensation;
        record = *m_pPrinterInfo;
    }
    const int result = PrinterCtrl::instance()->SavePrinterInfoToSD(record);
    if (result != 0) return ReportError(result, L"SetNozzleCompensation");
    return 0;
}

void CPrintConfig::GetLayerThickText(std::string& text) {
    PrintParamRecord record;
    if (ReadPrintFromConfig(record) != 0) {
        text = "0.2";
        return;
    }
    // The field is a fixed character array that may be filled to its end, so the length is bounded
    // by its size.
    text.assign(record.dLayerThick, strnlen(record.dLayerThick, sizeof record.dLayerThick));
}

void CPrintConfig::GetRaftLayerThickText(std::string& text) {
    LayerParamRecord layer;
    ReadLayerFromConfig(layer);
    // Without a raft the thickness is "0.0"; with one it equals the normal layer thickness,
    // including the "0.2" fallback.
    if (layer.bNoRaft != 0) {
        text = "0.0";
        return;
    }
    GetLayerThickText(text);
}
