// Moving the platform to the points of the plate and the nozzle to a height or one step:
// the maintenance page's motion, run on the page request's worker thread. Only the final
// idle wait decides a move's result; the motion calls inside it are not checked.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"

namespace {

constexpr int kPrinting = 2;
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr double kTravelSpeed = 50;
constexpr double kLiftSpeed = 15;
constexpr double kManualLiftSpeed = 10;
constexpr double kManualLift = 2;
constexpr int kIdleWaitSeconds = 99;
constexpr float kHotNozzle = 80;
constexpr auto kCommandGap = std::chrono::milliseconds(10);

struct PlateMargins {
    double c, dx, dy;
};

PlateMargins MarginsOfModel(int m) {
    switch (m) {
        case 5:
            return {20, 0, 0};
        case 6:
        case 7:
        case 9:
            return {10, -40, -35};
        case 10:
            return {10, 20, 27};
        case 12:
        case 13:
            return {30, 0, 0};
        default:
            return {10, 0, 0};
    }
}

// Shifts one axis: a positive shift takes it off A's lower end and B's upper end, a
// negative one off A's upper end and B's lower end.
void Shift(double shift, double& aLower, double& aUpper, double& bLower, double& bUpper) {
    if (shift > 0) {
        aLower = bLower + shift;
        bUpper -= shift;
    } else {
        aUpper = bUpper + shift;
        bLower -= shift;
    }
}

int CurrentModelIndex() {
    int model = -2;
    bool distributor = false;
    CPrintConfig::instance()->GetCurPrinterModel(model, distributor);
    return model;
}

// A code returned by the printer layer, reported again under the operation's name.
int Passed(int code, const wchar_t* name) {
    return code == 0 ? 0 : ReportError(code, name);
}

int Failed(int code, const wchar_t* name, bool dialog) {
    if (dialog) ShowJobError(code);
    return ReportError(code, name);
}

}  // namespace

void CPrintModel::CalcPlateMoveAreas(const PrinterInfo& record, int modelIndex, CBoundBox2D& areaA,
                                     CBoundBox2D& areaB) {
    const PlateMargins m = MarginsOfModel(modelIndex);
    areaB.m_ptMin.x = record.m_dPlateXMin + m.c;
    areaB.m_ptMax.x = record.m_dPlateXMax - m.c;
    areaB.m_ptMin.y = record.m_dPlateYMin + m.c;
    areaB.m_ptMax.y = record.m_dPlateYMax - m.c;
    areaA = areaB;
    Shift(m.dx, areaA.m_ptMin.x, areaA.m_ptMax.x, areaB.m_ptMin.x, areaB.m_ptMax.x);
    Shift(m.dy, areaA.m_ptMin.y, areaA.m_ptMax.y, areaB.m_ptMin.y, areaB.m_ptMax.y);
}

void CPrintModel::CalcPlateMoveAreas(const PrinterInfo& record, CBoundBox2D& areaA, CBoundBox2D& areaB) {
    int model = -2;
    CPrintConfig::instance()->GetModelIndexOfType(record.m_nSystemType, model);
    CalcPlateMoveAreas(record, model, areaA, areaB);
}

bool CPrintModel::PlateGridPoint(const CBoundBox2D& area, int pos, double& x, double& y) {
    x = 0;
    y = 0;
    if (pos < 1 || pos > 9) return false;
    const double xs[3] = {area.m_ptMin.x, (area.m_ptMin.x + area.m_ptMax.x) / 2, area.m_ptMax.x};
    const double ys[3] = {area.m_ptMin.y, (area.m_ptMin.y + area.m_ptMax.y) / 2, area.m_ptMax.y};
    x = xs[(pos - 1) / 3];
    y = ys[(pos - 1) % 3];
    return true;
}

CBoundBox2D CPrintModel::CurrentPlateMoveArea() {
    CBoundBox2D a, b;
    CalcPlateMoveAreas(CPrintConfig::instance()->PrinterInfoCopy(), CurrentModelIndex(), a, b);
    return PrinterCtrl::instance()->TestModelFlag() ? b : a;
}

int CPrintModel::PlatMove(int pos, double level, double base) {
    const wchar_t* name = L"PlatMove";
    if (CPrintConfig::instance()->m_nPrinterStatus.load() == kPrinting) return Failed(-808, name, false);
    const CBoundBox2D area = CurrentPlateMoveArea();
    double x = 0, y = 0;
    if (!PlateGridPoint(area, pos, x, y)) return 0;
    WriteLogA("CPrintModel::PlatMove() ", std::to_string(pos));
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->MotorJogTo(kAxisX, x, kTravelSpeed);
    ctrl->MotorJogTo(kAxisY, y, kTravelSpeed);
    const double height = level + base;
    WriteLogA("PlatMove to", DoubleToString(height));
    ctrl->MotorJogTo(kAxisZ, -height, kLiftSpeed);
    const int code = ctrl->WaitForPrinterIdle(kIdleWaitSeconds);
    WriteLogA("CPrintModel::PlatMove() END ", std::to_string(pos));
    return Passed(code, name);
}

int CPrintModel::PlatMove_Manaual(int pos) {
    const wchar_t* name = L"PlatMove_Manaual";
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() == kPrinting) return Failed(-808, name, false);
    m_bManualMoveStop.store(false);
    if (config->m_fNozzleTemp.load() > kHotNozzle) return Failed(-809, name, true);
    double x = 0, y = 0;
    PlateGridPoint(CurrentPlateMoveArea(), pos, x, y);
    WriteLogA("PlatMove_Manaual pos:", std::to_string(pos));
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (pos == 1) {
        // Into the corner: first high enough to pass over anything on the plate.
        double z = 0;
        if (config->GetCurNozzleHeight(z) != 0) z = 0;
        const int model = CurrentModelIndex();
        if (m_bManualMoveStop.load()) return 0;
        double target = std::max(z, config->PrinterInfoCopy().m_dNozzleMaxHeight - 15);
        if (model == 8) {
            config->UpdatePrinterInformation(false);
            double h = 0;
            config->GetNozzleHeight(h);
            if (z >= h - 0.00001)
                target = h;
            else if (z < h - 15)
                target = h - 15;
        }
        ctrl->StopAllMove();
        ctrl->MotorJogTo(kAxisZ, -target, kTravelSpeed);
        MaintenanceSleep(kCommandGap);
        ctrl->MotorJogTo(kAxisX, x, kTravelSpeed);
        MaintenanceSleep(kCommandGap);
        ctrl->MotorJogTo(kAxisY, y, kTravelSpeed);
        if (m_bManualMoveStop.load()) return 0;
    } else {
        // Off the plate by 2 mm, across, and back down.
        ctrl->StopAllMove();
        ctrl->MotorJog(kAxisZ, kManualLift, kManualLiftSpeed);
        ctrl->WaitForPrinterIdle(kIdleWaitSeconds);
        if (m_bManualMoveStop.load()) return 0;
        ctrl->MotorJogTo(kAxisX, x, kTravelSpeed);
        MaintenanceSleep(kCommandGap);
        ctrl->MotorJogTo(kAxisY, y, kTravelSpeed);
        if (m_bManualMoveStop.load()) return 0;
        ctrl->WaitForPrinterIdle(kIdleWaitSeconds);
        if (m_bManualMoveStop.load()) return 0;
        ctrl->MotorJog(kAxisZ, -kManualLift, kManualLiftSpeed);
        if (m_bManualMoveStop.load()) return 0;
    }
    const int code = ctrl->WaitForPrinterIdle(kIdleWaitSeconds);
    WriteLogA("PlatMove_Manaual() END pos:", std::to_string(pos));
    return Passed(code, name);
}

void CPrintModel::PlatMoveManualStop() {
    m_bManualMoveStop.store(true);
    PrinterCtrl::instance()->StopAllMove();
}

int CPrintModel::NozzleMoveTo(double height) {
    const double cap = CPrintConfig::instance()->PrinterInfoCopy().m_dNozzleMaxHeight + 10;
    if (height > cap) {
        height = cap;
        WriteLogA("NozzleMoveTo : The nozzle is too high and reset to ", DoubleToString(cap));
    } else if (height < 0) {
        height = 0;
    }
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->StopAllMove();
    return Passed(ctrl->MotorJogTo(kAxisZ, -height, kLiftSpeed), L"NozzleMoveTo");
}

int CPrintModel::NozzleMove(bool up) {
    CPrintConfig* config = CPrintConfig::instance();
    const PrinterInfo record = config->PrinterInfoCopy();
    const int model = CurrentModelIndex();
    double limit = record.m_dNozzleMaxHeight;
    if (model == 8) config->GetNozzleHeight(limit);
    if (model == 12) limit = record.m_dNozzleMaxHeight - 5;
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    double position = 0;
    if (ctrl->GetMotorPos(kAxisZ, record, position) != 0) position = 0;
    const double z = std::fabs(position);
    if (up && z >= limit + 10 - 0.0001) return Failed(-810, L"NozzleMove", false);
    // Fine steps near the nozzle.
    const double step = z >= limit - 13 ? 0.1 : 5;
    ctrl->MotorJog(kAxisZ, up ? -step : step, kLiftSpeed);
    return Passed(ctrl->WaitForPrinterIdle(kIdleWaitSeconds, 10), L"NozzleMove");
}
