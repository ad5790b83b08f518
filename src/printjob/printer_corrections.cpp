// Heating the platform, the axis scale and squareness corrections that the printer keeps in
// its information record, and the touch-switch watcher of the calibration prompt.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/error_code.h"
#include "common/log.h"
#include "common/sync_helpers.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"

std::atomic<bool> TouchSwitchResult{false};

namespace {

constexpr int kPrinting = 2;
constexpr int kPaused = 3;
constexpr int kPlatformHeater = 11;
constexpr int kScaleX = 0, kScaleY = 1, kScaleZ = 2, kSquareXY = 3, kSquareXZ = 4;
constexpr double kSquarenessLimit = 0.05;
constexpr float kScaleLimit = 0.02f;
constexpr int kTouchInput = 7;
constexpr int kTouchReads = 75;
constexpr auto kTouchStep = std::chrono::milliseconds(200);

int Failed(int code, const wchar_t* name) {
    ShowJobError(code);
    return ReportError(code, name);
}

// Six significant digits, as the log has always shown the corrections.
std::string Six(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The configuration's record refreshed from the printer (a failed read keeps the stored one).
PrinterInfo RefreshedRecord() {
    PrinterInfo record = CPrintConfig::instance()->PrinterInfoCopy();
    PrinterCtrl::instance()->GetPrinterInfo(record);
    return record;
}

// Keeps the record in memory, then writes it to the printer.
int StoreRecord(PrinterInfo& record) {
    CPrintConfig::instance()->SetPrinterInfo(record);
    return PrinterCtrl::instance()->SavePrinterInfoToSD(record);
}

float LimitScale(float value) {
    return std::clamp(value, -kScaleLimit, kScaleLimit);
}

}  // namespace

int CPrintModel::PlatHeat_SetTime(int minutes) {
    return PrinterCtrl::instance()->PlatformHeat(minutes * 60);
}

int CPrintModel::PlatHeat_GetStatus(int& on) {
    int32_t state = 0;
    const int code = PrinterCtrl::instance()->GetHeaterStatus(kPlatformHeater, state);
    if (code == 0) on = state;
    return code;
}

int CPrintModel::PlatHeat_Stop() {
    const int status = CPrintConfig::instance()->m_nPrinterStatus.load();
    if (status == kPrinting || status == kPaused) return Failed(-808, L"PlatHeat_Stop");
    PrinterCtrl::instance()->SetHeaterStatus(kPlatformHeater, 0);
    return 0;
}

void CPrintModel::CalcVerticalXY(float& value, float x1, float x2) {
    CPrintConfig* config = CPrintConfig::instance();
    const float ratio = (x1 - x2) * 2 / (x1 + x2);
    const double stored =
        config->m_nPrinterStatus.load() >= 0 ? config->PrinterInfoCopy().m_dOffsets[kSquareXY] : 0;
    value = static_cast<float>(ratio + stored);
}

void CPrintModel::CalcVerticalXZ(float& value, float h, float z) {
    CPrintConfig* config = CPrintConfig::instance();
    const float ratio = z / h;
    const double stored =
        config->m_nPrinterStatus.load() >= 0 ? config->PrinterInfoCopy().m_dOffsets[kSquareXZ] : 0;
    value = static_cast<float>(ratio + stored);
}

void CPrintModel::CalcScaleXYZ(float& x, float& y, float& z, float xs, float xm, float ys, float ym, float zs,
                               float zm) {
    const PrinterInfo record = CPrintConfig::instance()->PrinterInfoCopy();
    x = LimitScale(static_cast<float>((xm - xs) / xs + record.m_dOffsets[kScaleX]));
    y = LimitScale(static_cast<float>((ym - ys) / ys + record.m_dOffsets[kScaleY]));
    z = LimitScale(static_cast<float>((zm - zs) / zs + record.m_dOffsets[kScaleZ]));
}

int CPrintModel::SetVertical(float x1, float x2, float h, float z) {
    const wchar_t* name = L"SetVertical";
    if (CPrintConfig::instance()->m_nPrinterStatus.load() < 0) return Failed(-811, name);
    if (x1 == 0 || x2 == 0) return Failed(-2200, name);
    if (h == 0) return Failed(-2201, name);
    float xy = 0, xz = 0;
    CalcVerticalXY(xy, x1, x2);
    CalcVerticalXZ(xz, h, z);
    // NaN (lengths that cancel out) is refused as well.
    if (!(std::fabs(xy) <= kSquarenessLimit)) return Failed(-2200, name);
    if (!(std::fabs(xz) <= kSquarenessLimit)) return Failed(-2201, name);
    PrinterInfo record = RefreshedRecord();
    record.m_dOffsets[kSquareXY] = xy;
    record.m_dOffsets[kSquareXZ] = xz;
    WriteLogA("SetVertical xy:" + Six(xy) + " xz:" + Six(xz));
    const int code = StoreRecord(record);
    return code == 0 ? 0 : Failed(code, name);
}

int CPrintModel::SetVerticalXYZ(float xs, float xm, float ys, float ym, float zs, float zm) {
    const wchar_t* name = L"SetVerticalXYZ";
    if (CPrintConfig::instance()->m_nPrinterStatus.load() < 0) return Failed(-811, name);
    float x = 0, y = 0, z = 0;
    CalcScaleXYZ(x, y, z, xs, xm, ys, ym, zs, zm);
    PrinterInfo record = RefreshedRecord();
    record.m_dOffsets[kScaleX] = x;
    record.m_dOffsets[kScaleY] = y;
    record.m_dOffsets[kScaleZ] = z;
    WriteLogA("SetVertical xyz: xscale:" + Six(x) + " yscale:" + Six(y) + " zscale:" + Six(z));
    const int code = StoreRecord(record);
    return code == 0 ? 0 : Failed(code, name);
}

void CPrintModel::GetVertical(float& xy, float& xz) {
    const PrinterInfo record = CPrintConfig::instance()->PrinterInfoCopy();
    xy = static_cast<float>(record.m_dOffsets[kSquareXY]);
    xz = static_cast<float>(record.m_dOffsets[kSquareXZ]);
}

void CPrintModel::GetScaleXYZ(float& x, float& y, float& z) {
    const PrinterInfo record = CPrintConfig::instance()->PrinterInfoCopy();
    x = static_cast<float>(record.m_dOffsets[kScaleX]);
    y = static_cast<float>(record.m_dOffsets[kScaleY]);
    z = static_cast<float>(record.m_dOffsets[kScaleZ]);
}

int CPrintModel::ResetVertical() {
    PrinterInfo record = RefreshedRecord();
    record.m_dOffsets[kSquareXY] = 0;
    record.m_dOffsets[kSquareXZ] = 0;
    const int code = StoreRecord(record);
    return code == 0 ? 0 : ReportError(code, L"ResetVertical");
}

int CPrintModel::ResetVerticalXYZ() {
    PrinterInfo record = RefreshedRecord();
    record.m_dOffsets[kScaleX] = 0;
    record.m_dOffsets[kScaleY] = 0;
    record.m_dOffsets[kScaleZ] = 0;
    const int code = StoreRecord(record);
    return code == 0 ? 0 : ReportError(code, L"ResetVerticalXYZ");
}

void CPrintModel::TouchSwitchWatcher(std::uint64_t dialogToken) {
    bool released = false;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    for (int read = 0; read < kTouchReads; ++read) {
        int32_t level = 0;
        if (ctrl->GetInPort(kTouchInput, level) != 0) {
            TouchSwitchResult.store(false);
            break;
        }
        if (level == 0) {
            released = true;
        } else if (released) {
            TouchSwitchResult.store(true);
            break;
        }
        MaintenanceSleep(kTouchStep);
    }
    // Only the prompt's own dialog: another one that came up meanwhile stays open.
    StopModalSession(dialogToken);
}
