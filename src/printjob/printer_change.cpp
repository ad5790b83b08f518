// After every printer change the rest of the program follows the new printer: the 3D
// view's plate, the record stored under the printer's own section, the usage-trace consent
// and the cloud's build-plate and layer-thickness lists for the printer's model.

#include "printjob/printer_change.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/json_readers.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "net/network_ctrl.h"
#include "platform/bundle.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"

namespace {

std::mutex g_servicesMutex;
PrinterChangeServices g_services;

std::atomic<long> g_lastStart{0};
std::atomic<bool> g_updateRunning{false};

PrinterChangeServices Effective() {
    PrinterChangeServices s = GetPrinterChangeServices();
    if (!s.clock) s.clock = [] { return GetCurrentSeconds(); };
    if (!s.changePlaneSize)
        s.changePlaneSize = [](float a, float b, float c, float d, float e, float f) {
            if (const auto change = GetPrintJobScene().changePlaneSize) change(a, b, c, d, e, f);
        };
    if (!s.showUpgradeNotice)
        s.showUpgradeNotice = [](const std::wstring& message, const std::wstring& link) {
            ShowMessageWithLink(message, L"", link);
        };
    if (!s.runDetached) s.runDetached = [](std::function<void()> job) { StartProgramThread(std::move(job)); };
    if (s.touchScreenUpgradeUrl.empty())
        s.touchScreenUpgradeUrl = TouchScreenUpgradeLink(platform::BundleInfoValue("TouchScreenUpgradeURL"));
    return s;
}

// The cloud's list for the printer's model into "Global"/<type><suffix>: one JSON value per
// array item that is a string of JSON text.
void CopyCloudList(const char* operation, const char* member, const char* suffix, const char* callName,
                   bool formatted, int (NetworkCtrl::*call)(std::string&, const std::string&)) {
    std::string type;
    CPrintConfig::instance()->GetPrinterTypeText(type);
    const std::string key = type + suffix;
    const std::string op = operation;
    std::string reply;
    if ((NetworkCtrl::instance()->*call)(reply, type) != 0) {
        WriteLogA(op + " Error: " + callName + " False");
        return;
    }
    std::string result;
    Json_GetData(reply, "result", result);
    if (result != "0") {
        DeleteConfigKey("Global", key);
        WriteLogA(op + " Error: " + result);
        return;
    }
    std::string listText;
    Json_GetData(reply, member, listText);
    if (listText.empty()) {
        DeleteConfigKey("Global", key);
        WriteLogA(op + " Error: " + member + " is null");
        return;
    }
    JsonTreePtr items(cJSON_Parse(listText.c_str()), &cJSON_Delete);
    if (!items || !cJSON_IsArray(items.get()) || cJSON_GetArraySize(items.get()) == 0) {
        DeleteConfigKey("Global", key);
        WriteLogA(op + " Error: " + member + " size is zero");
        return;
    }
    JsonTreePtr stored(cJSON_CreateArray(), &cJSON_Delete);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, items.get()) {
        if (!cJSON_IsString(item)) continue;
        if (cJSON* value = cJSON_Parse(item->valuestring)) cJSON_AddItemToArray(stored.get(), value);
    }
    char* printed = formatted ? cJSON_Print(stored.get()) : cJSON_PrintUnformatted(stored.get());
    const std::string text = printed ? printed : "[]";
    cJSON_free(printed);
    if (!formatted) WriteLogA(op + " final string:" + text);
    WriteConfigValue("Global", key, text, true);
    WriteLogA(op + " OK: " + result);
}

// Touch-screen firmware older than 1.4.4 (from 1.0.1 on) gets the upgrade notice.
void CheckTouchScreen(const PrinterChangeServices& services, int modelIndex, bool newPrinter) {
    if (!(modelIndex == 10 || modelIndex == 9 || (modelIndex == 4 && newPrinter))) return;
    int32_t variable = 0;
    if (PrinterCtrl::instance()->Wendlo_GetSysVar(256, variable) != 0) return;
    const uint32_t bytes = static_cast<uint32_t>(variable);
    const std::string version = std::to_string((bytes >> 16) & 0xFF) + "." +
                                std::to_string((bytes >> 8) & 0xFF) + "." + std::to_string(bytes & 0xFF);
    int16_t order = 0;
    if (CompareVersion(version, "1.0.1", order) != 0 || order < 0) return;
    if (CompareVersion(version, "1.4.4", order) != 0 || order >= 0) return;
    const std::wstring message =
        TranslateText(L"Please upgrade printer now") + L"\r\n" + TranslateText(L"New Version") + L": 1.4.6";
    services.showUpgradeNotice(message, StringToWString(services.touchScreenUpgradeUrl));
}

}  // namespace

std::string TouchScreenUpgradeLink(const std::string& value) {
    if (value.empty() || value.find("://") != std::string::npos) return value;
    std::string folder = platform::ResourceFolder();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return "file://" + folder + "/" + value;
}

void SetPrinterChangeServices(PrinterChangeServices services) {
    std::lock_guard lock(g_servicesMutex);
    g_services = std::move(services);
}

PrinterChangeServices GetPrinterChangeServices() {
    std::lock_guard lock(g_servicesMutex);
    return g_services;
}

void ResetPrinterChangeState() {
    g_lastStart = 0;
    g_updateRunning = false;
}

void CPrintConfig::PrinterChanged() {
    const PrinterChangeServices services = Effective();
    const long now = services.clock();
    const long last = g_lastStart.load();
    if (last != 0 && last >= now) {
        WriteLog(L"PrinterChanged error: call func once in 1 second");
        return;
    }
    g_lastStart = now;
    services.runDetached([this] { UpdatePrinter(); });
}

void CPrintConfig::UpdatePrinter() {
    WriteLog(L"【UpdatePrinter】 打印机重新连接，更新打印机信息与平台尺寸");
    if (g_updateRunning.exchange(true)) {
        WriteLog(L"【UpdatePrinter】error,other is running");
        return;
    }
    const PrinterChangeServices services = Effective();
    CallPageFunction("SYNC.closeLeftButton");
    const PrinterInfo record = PrinterInfoCopy();
    if (record.m_dNozzleMaxHeight > 1) {
        WriteLog(L"SetPlaneSize2", L" " + DoubleToWString(record.m_dPlateXMin),
                 L" " + DoubleToWString(record.m_dPlateXMax), L" " + DoubleToWString(record.m_dPlateYMin),
                 L" " + DoubleToWString(record.m_dPlateYMax),
                 L" " + DoubleToWString(record.m_dNozzleMaxHeight));
        services.changePlaneSize(
            static_cast<float>(record.m_dPlateXMin), static_cast<float>(record.m_dPlateYMin), 0.0f,
            static_cast<float>(record.m_dPlateXMax), static_cast<float>(record.m_dPlateYMax),
            static_cast<float>(record.m_dNozzleMaxHeight));
    }
    m_nConnectType = PrinterCtrl::instance()->IsWifiMode() ? 1 : 0;
    SaveVHPrintToConfig("Printer" + std::string(record.m_strSystemSN,
                                                strnlen(record.m_strSystemSN, sizeof record.m_strSystemSN)),
                        record);
    SignalSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore]);
    int modelIndex = -2;
    bool distributor = false;
    GetCurPrinterModel(modelIndex, distributor);
    if ((modelIndex == 6 || modelIndex == 7) && m_nPrinterStatus == 1)
        PrinterCtrl::instance()->SetOutPort(17, 0);
    services.runDetached([this] { TraceUserDataThread(); });
    services.runDetached([this] { BasePlateThread(); });
    services.runDetached([this] { LayerInfoThread(); });
    CheckTouchScreen(services, modelIndex, record.m_nHardwareVer >= 10000);
    g_updateRunning = false;
}

void CPrintConfig::TraceUserDataThread() {
    const bool allowed = traceUserData();
    PrinterCtrl::instance()->SetSystemFuncs(1, allowed ? 1 : 0);
}

void CPrintConfig::BasePlateThread() {
    GetBasePlate_Server2Config();
}

void CPrintConfig::LayerInfoThread() {
    LayerInfo_Update_Server2Config();
}

void CPrintConfig::GetBasePlate_Server2Config() {
    CopyCloudList("GetBasePlate_Server2Config", "baseplateInfo", "_BasePlate", "Thrift_GetBaseplateInfo",
                  true, &NetworkCtrl::Thrift_GetBaseplateInfo);
}

void CPrintConfig::LayerInfo_Update_Server2Config() {
    CopyCloudList("LayerInfo_Update_Server2Config", "layerInfo", "_LayerInfo", "Thrift_GetLayerInfo", false,
                  &NetworkCtrl::Thrift_GetLayerInfo);
}

void CPrintConfig::GetPlatParams(double (&values)[9]) {
    UpdatePrinterInformation(true);
    const PrinterInfo record = PrinterInfoCopy();
    for (int i = 0; i < 9; ++i) values[i] = record.m_dPlatformLevel[i];
}

int CPrintConfig::SavePlatParams(const double (&values)[9]) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    PrinterInfo record = PrinterInfoCopy();
    if (ctrl->GetPrinterInfo(record) == 0) SetPrinterInfo(record);
    record = PrinterInfoCopy();
    for (int i = 0; i < 9; ++i) record.m_dPlatformLevel[i] = values[i];
    SetPrinterInfo(record);
    const int result = ctrl->SavePrinterInfoToSD(record);
    if (result != 0 && result != -700) return ReportError(result, L"SavePlatParams");
    return result;
}

void CPrintConfig::SetPrinterFlag(int flag) {
    m_nPrinterFlag = flag;
}
