// Loading and unloading filament, stopping that and parking the platform at a safe height:
// maintenance operations of CPrintModel that the printer page's call functions start, each
// on the request's own worker thread.

#include "common/error_code.h"
#include "common/log.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"

namespace {

constexpr int kIdle = 1;
constexpr int kPrinting = 2;
constexpr int kPaused = 3;
constexpr int kExtruderAxis = 3;
constexpr int kNozzleHeater = 1;
constexpr int kPauseReadyVariable = 18;
constexpr int kPauseReadyWaits = 120;
constexpr auto kSecond = std::chrono::milliseconds(1000);
// Below the top of the build height the nozzle is safe from the platform.
constexpr double kSafeDistance = 50.0;

int Failed(int code, const wchar_t* name, bool dialog) {
    if (dialog) ShowJobError(code);
    return ReportError(code, name);
}

}  // namespace

int CPrintModel::MaterialMaintenance(int extrude) {
    const wchar_t* name = L"MaterialMaintenance";
    WriteLog(L"MaterialMaintenance ", extrude != 0 ? L"Extrude ..." : L"Withdraw ...");
    m_bMaterialStop.store(false);
    CPrintConfig* config = CPrintConfig::instance();
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    const int status = config->m_nPrinterStatus.load();
    if (status == kIdle) {
        int nozzle = 0, platform = 0;
        if (config->GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform) != 0)
            return Failed(-905, name, true);
        WriteLog(L"MaterialMaintenance Material Temp:", std::to_wstring(nozzle));
        // The printer heats and runs its own program.
        const int result =
            extrude != 0 ? ctrl->ExtrudeMaterial(1, nozzle) : ctrl->WithdrawMaterial(1, nozzle);
        if (result != 0) return result;
        MaintenanceSleep(kSecond / 2);
    } else if (status == kPaused) {
        ctrl->SetHeaterStatus(kNozzleHeater, 1);
        bool ready = false;
        for (int i = 0; i < kPauseReadyWaits && !ready; ++i) {
            if (MaintenanceWaitExit(kSecond)) break;
            int32_t value = 0;
            ready = ctrl->GetSystemVar(kPauseReadyVariable, value) == 0 && value == 1;
        }
        if (!ready) return Failed(-2000, name, true);
        ctrl->StopAllMove();
        ctrl->MotorJog(kExtruderAxis, extrude != 0 ? 1000.0 : -1000.0, 50);
    } else {
        return Failed(-2001, name, true);
    }
    for (;;) {
        if (m_bMaterialStop.load()) break;
        if (MaintenanceWaitExit(kSecond)) break;
        uint8_t idle = 0;
        if (ctrl->PrinterIsIdle(idle) == 0 && idle != 0) break;
    }
    WriteLog(L"MaterialOperate Finished");
    return 0;
}

int CPrintModel::MaterialStopPuzzle() {
    const int status = CPrintConfig::instance()->m_nPrinterStatus.load();
    if (status == kPrinting) return Failed(-808, L"MaterialStopPuzzle", true);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    m_bMaterialStop.store(true);
    ctrl->StopAllMove();
    // A paused job keeps its nozzle warm.
    if (status != kPaused) ctrl->SetHeaterStatus(kNozzleHeater, 0);
    ctrl->SetLedFreq(0);
    WriteLog(L"info ===> MaterialStopPuzzle Finished");
    return 0;
}

int CPrintModel::CapNozzleHeight() {
    CPrintConfig* config = CPrintConfig::instance();
    double height = 0;
    if (config->GetCurNozzleHeight(height) != 0) height = 0;
    const double cap = config->PrinterInfoCopy().m_dNozzleMaxHeight - kSafeDistance;
    if (height <= cap) return 0;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->StopAllMove();
    return ctrl->MotorJogTo(2, -cap, 15);
}
