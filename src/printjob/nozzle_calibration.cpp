// Nozzle-height calibration and platform levelling: the manual procedure with the detect
// card, the automatic nozzle height (network-generation printers measure themselves, older
// ones are probed) and the automatic levelling over a 3 x 3 grid. Results go into the record
// and, at the end, to the printer; a failure before that leaves the printer's values alone.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "common/error_code.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printjob/nozzle_probe_steps.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"
#include "toolpath/comp_table.h"

namespace {

using std::chrono::milliseconds;

// On printers that are probed, the automatic operations take a ProbeSteps snapshot, let
// DetectHeight or DetectHeightAtPos_Strain find the touch, and turn the reading into a nozzle
// height or nine grid levels. Height grows as nozzle and platform approach, so a search runs from
// a lower start height up to a limit. Results pass through the record held by CPrintConfig:
// SetRecordNozzleHeight changes it there and SaveRecord then sends it out, so their order matters.
// AutoCalibratePlat can go on to AutoCalibrateHeight, which for some models ends in the card
// procedure with the probed value as its estimate.
constexpr double kHotNozzle = 80.0;
// Net limits of the card procedure: 30 steps of 0.1 mm reach 3.0 mm above its first position, 5
// steps reach 0.5 mm below it.
constexpr int kCardUpPresses = 30;
constexpr int kCardDownPresses = -5;
constexpr double kCardStep = 0.1;
constexpr double kStrainOffset = 0.3;

bool IsOneOf(int model, std::initializer_list<int> models) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

// Strain probing: bit 0x20 of system variable 98, or the ZQ Petit 3; the model flag's test.
bool UsesStrainProbe(const ProbeSteps& p) {
    return p.ctrl->TestModelFlag();
}

// The levelling's start offset below the nozzle height, by model index.
double LevelStartOffset(int model) {
    // A model without an entry gets 20, the widest margin; the 0 of model 8 puts the top of its
    // search at the nozzle height itself.
    static const std::map<int, double> offsets = {{1, 20}, {5, 12}, {6, 3}, {7, 3}, {8, 0}, {9, 3}, {10, 10}};
    const auto it = offsets.find(model);
    return it != offsets.end() ? it->second : 20;
}

void SetRecordNozzleHeight(double height) {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterInfo record = config->PrinterInfoCopy();
    record.m_dNozzleHeight = height;
    config->SetPrinterInfo(record);
}

void SaveRecord() {
    PrinterInfo record = CPrintConfig::instance()->PrinterInfoCopy();
    PrinterCtrl::instance()->SavePrinterInfoToSD(record);
}

// Re-reads the record from the printer (result ignored).
void RefreshRecord() {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterInfo record = config->PrinterInfoCopy();
    // A failed read leaves the record in CPrintConfig as it was.
    if (PrinterCtrl::instance()->GetPrinterInfo(record) == 0) config->SetPrinterInfo(record);
}

// The probe point of a ZQ Petit 2 in system variable 100: X and Y in tenths of mm in the
// upper and lower signed halves; 0 keeps the default point.
void Petit2ProbePoint(const ProbeSteps& p, double& x, double& y) {
    int32_t v = 0;
    if (p.ctrl->GetSystemVar(100, v) != 0 || v == 0) return;
    // 0x00C8FF38 holds 200 and -200, so the point becomes (20, -20). The int16_t cast restores the
    // sign of the lower half; without it, 0xFF38 would count as 65336.
    x = (v >> 16) / 10;
    y = static_cast<int16_t>(v & 0xFFFF) / 10;
}

}  // namespace

// The platform level c at the card point is added for the approach and taken off the result, so
// the height refers to level 0. With estimate 150 and c 0.2 the card is first met at 149.7; three
// presses up lead to 150.0, and height becomes 149.8.
bool CPrintModel::CalibrateNozzleHeightWithCard(double& height, double estimate) {
    CPrintConfig* config = CPrintConfig::instance();
    config->SetNozzleCompensation(0);
    const ProbeSteps p;
    const PrinterInfo& r = p.record;
    const double cardX = 0.33 * r.m_dPlateXMin + 0.66 * r.m_dPlateXMax;
    const double cardY = 0.5 * r.m_dPlateYMin + 0.5 * r.m_dPlateYMax;
    // Backs off to 10 mm below the estimate before the sideways move, so the nozzle does not
    // travel at working height.
    p.MoveToHeight(estimate - 10, 200);
    p.Wait(99);
    p.MoveTo(cardX, cardY, 200);
    p.Wait(99);

    CBoundBox2D areaA, areaB;
    CalcPlateMoveAreas(r, p.model, areaA, areaB);
    C2DCompTable table;
    table.SetSize(3, 3, areaA.m_ptMin.x, areaA.m_ptMax.x, areaA.m_ptMin.y, areaA.m_ptMax.y);
    for (int j = 0; j < 9; ++j) {
        // The row index j / 3 counts along X and j % 3 along Y, the same order in which
        // AutoCalibratePlat fills the nine levels.
        table.SetAt(j / 3, j % 3, r.m_dPlatformLevel[j]);
        WriteLog(L"dCompensation: ", DoubleToWString(r.m_dPlatformLevel[j]));
    }
    const double c = table.GetValue(cardX, cardY);
    p.MoveToHeight(estimate + c - 0.5, 200);

    // k counts every press, a refused one too.
    for (int k = 0;;) {
        const int pressed = ShowMessageBox(
            TranslateText(L"Please Insert The Nozzle Dectect Card To Calibrate Nozzle Height"), L"", 8,
            TranslateText(L"MoveUp"), TranslateText(L"MoveDown"), TranslateText(L"OK"));
        if (pressed == 1) {
            // A negative Z jog raises the height, which is why moving up carries the minus sign.
            if (k < kCardUpPresses)
                p.ctrl->MotorJog(kProbeZ, -kCardStep, 200);
            else
                ShowMessageBox(TranslateText(L"Out of range"), L"", 0, L"", L"", L"");
            ++k;
        } else if (pressed == 2) {
            if (k > kCardDownPresses)
                p.ctrl->MotorJog(kProbeZ, kCardStep, 200);
            else
                ShowMessageBox(TranslateText(L"Out of range"), L"", 0, L"", L"", L"");
            --k;
        } else {
            // Any answer other than the two move buttons accepts the current position.
            break;
        }
    }
    double z = 0;
    // The position has to be read before the parking move below, while the nozzle still stands
    // where the user left it.
    GetMotorPos(kProbeZ, r, z);
    height = -z - c;
    p.MoveTo(r.m_dPlateXMin + 30, r.m_dPlateYMax, 30);
    return true;
}

int CPrintModel::AutoCalibrateHeight(bool& selectBasePlate) {
    const wchar_t* name = L"AutoCalibrateHeight";
    CPrintConfig* config = CPrintConfig::instance();
    const ProbeSteps p;
    selectBasePlate = p.model == 1;

    if (config->IsNewPrinter()) {
        if (const int r = p.ctrl->Wendlo_AutoNozzleHeight(); r != 0) return ReportError(r, name);
        config->UpdatePrinterInformation(false);
        double height = config->PrinterInfoCopy().m_dNozzleHeight;
        WriteLog(L"Manual Before: ", DoubleToWString(height));
        if (p.model == 9 && !p.ctrl->TestModelFlag()) {
            // The estimate is passed by value, so the same variable can serve as input and result.
            CalibrateNozzleHeightWithCard(height, height);
            SetRecordNozzleHeight(height);
        }
        WriteLog(L"Manual After: ", DoubleToWString(height));
        SaveRecord();
        CapNozzleHeight();
        return 0;
    }

    if (IsOneOf(p.model, {0, 3, 8})) return ReportError(-1904, name);
    // Exactly 80 degrees still passes; only a hotter nozzle is refused.
    if (config->m_fNozzleTemp.load() > kHotNozzle) return ReportError(-1901, name);
    const PrinterInfo& r = p.record;
    const double parkX = r.m_dPlateXMin + 10, parkY = r.m_dPlateYMin + 10;
    // The default point lies 3 mm outside the plate's lower X edge, halfway along Y. The model and
    // strain cases below replace it.
    double probeX = r.m_dPlateXMin - 3, probeY = (r.m_dPlateYMin + r.m_dPlateYMax) / 2;
    if (p.model == 4) Petit2ProbePoint(p, probeX, probeY);
    if (IsOneOf(p.model, {6, 7, 9})) probeX = 1, probeY = -196;
    const double zmax = r.m_dNozzleMaxHeight;
    // The search window is 25 mm: with a maximum of 200 it runs from 185 to 210.
    const double start = zmax - 15, limit = zmax + 10;

    double h = 0;
    const bool strain = UsesStrainProbe(p);
    int probed = 0;
    if (strain) {
        CBoundBox2D areaA, areaB;
        CalcPlateMoveAreas(r, p.model, areaA, areaB);
        probeX = (areaB.m_ptMin.x + areaB.m_ptMax.x) / 2;
        probeY = (areaB.m_ptMin.y + areaB.m_ptMax.y) / 2;
        probed = DetectHeightAtPos_Strain(kProbeTouchInput, false, h, 100, probeX, probeY, start, limit);
    } else {
        // Polarity false means that input 7 counts as touched when it reads 0.
        probed = DetectHeight(true, false, false, h, start, limit, probeX, probeY);
    }
    const double* g = r.m_dPlatformLevel;
    // The probe touches one spot, so the level recorded for that spot is taken off. In the grid
    // order, g[1] is the middle of the lower X edge, beside the default point, and g[4] is the
    // centre, where the strain probe works.
    const double reference = IsOneOf(p.model, {6, 7, 9}) ? (g[0] + g[1]) / 2 : strain ? g[4] : g[1];
    const double b = h - reference;
    // After a failed probe h holds no measurement, so b must not be used; returning here keeps the
    // record's height unchanged by this reading.
    if (probed != 0) {
        CapNozzleHeight();
        return probed;
    }
    // Must come before SetRecordNozzleHeight, or the re-read record could replace the new height.
    // The snapshot p.record, and with it g, is not affected.
    RefreshRecord();

    double height = 0;
    if (IsOneOf(p.model, {6, 7, 9})) {
        CalibrateNozzleHeightWithCard(height, b);
    } else {
        if (strain) {
            // A touch at 150.2 with a centre level of 0.4 gives b = 149.8 and a nozzle height of
            // 149.5.
            height = b - kStrainOffset;
        } else {
            std::string plate;
            config->GetBasePlateHeight(config->GetCurBasePlateIndex(), plate);
            // The base plate height arrives as text; strtod yields 0 for text that is not a
            // number, which leaves height equal to b.
            height = b + std::strtod(plate.c_str(), nullptr);
        }
        p.ctrl->StopAllMove();
        p.MoveTo(parkX, parkY, 50);
        p.MoveToHeight(start - 50, 10);
        p.Wait(99);
    }
    SetRecordNozzleHeight(height);
    WriteLog(L"AutoCalibrate_NozzleHeight: Height: ", DoubleToWString(height));
    SaveRecord();
    CapNozzleHeight();
    return 0;
}

int CPrintModel::AutoCalibratePlat(bool& flag) {
    const wchar_t* name = L"AutoCalibratePlat";
    CPrintConfig* config = CPrintConfig::instance();
    flag = false;
    const ProbeSteps p;
    const int model = p.model;
    if (IsOneOf(model, {0, 3, 4})) return ReportError(-2103, name);
    const bool modelFlag = p.ctrl->TestModelFlag();
    if (model == 13 && !modelFlag) return ReportError(-2103, name);
    // This pair of conditions hands the whole levelling to the printer; everything below probes
    // point by point from here.
    if (modelFlag && config->IsNewPrinter()) return p.ctrl->Wendlo_AutoPlat();

    const PrinterInfo& r = p.record;
    const double zmax = r.m_dNozzleMaxHeight;
    double h = r.m_dNozzleHeight;
    // A recorded height more than 15 mm under the maximum is not used as a starting point. With a
    // maximum of 200, 180 is replaced by 200, while 190 stays.
    if (zmax - 15 > h) h = zmax;

    bool polarity = false;
    // Model 10 is the one case that skips the nozzle temperature limit.
    if (model == 10) {
        polarity = true;
    } else {
        if (config->m_fNozzleTemp.load() > kHotNozzle) return ReportError(-2100, name);
        polarity = IsOneOf(model, {6, 7, 9});
        if (model == 1) {
            int32_t level = 0;
            // A failed read becomes -1 and is refused like a touched input, so model 1 starts only
            // on a confirmed 0.
            if (p.ctrl->GetInPort(kProbeTouchInput, level) != 0) level = -1;
            if (level != 0) return ReportError(-2101, name);
        }
    }
    if (model == 8 && !AskTouchSwitch()) return ReportError(-814, name);

    const double top = h - LevelStartOffset(model);
    // For model 5 at height 200 the offset 12 gives top 188, so the first point is searched from
    // 178 to 203.
    const double start = top - 10;
    CBoundBox2D areaA, areaB;
    CalcPlateMoveAreas(r, model, areaA, areaB);
    if (model == 10) {
        double current = 0;
        if (config->GetCurNozzleHeight(current) != 0) current = 0;
        // The nozzle is brought clear and the move awaited before the base board is reset.
        if (current > start - 10) {
            p.MoveToHeight(start - 10, 10);
            p.NetworkPause(milliseconds(1000));
            if (const int w = p.Wait(99); w != 0) return ReportError(w, name);
        }
        R7BaseBoardReset();
    }
    if (IsOneOf(model, {6, 7, 9, 10})) {
        p.MoveToHeight(start - 10, 10);
        p.NetworkPause(milliseconds(1000));
        if (const int w = p.Wait(99); w != 0) return ReportError(w, name);
    }

    const bool strain = UsesStrainProbe(p);
    const double dx = (areaB.m_ptMax.x - areaB.m_ptMin.x) / 2;
    const double dy = (areaB.m_ptMax.y - areaB.m_ptMin.y) / 2;
    // The first point gets the full window; each later one gets a narrow window around the point
    // before it, set at the end of the loop.
    double lowest = 1000, from = start, to = top + 15;
    double heights[9] = {};
    int probed = 0;
    for (int i = 0; i < 9; ++i) {
        const double x = areaB.m_ptMin.x + (i / 3) * dx, y = areaB.m_ptMin.y + (i % 3) * dy;
        double raw = 0;
        if (strain)
            probed = DetectHeightAtPos_Strain(kProbeTouchInput, model == 1, raw, i == 0 ? 100 : 20, x, y,
                                              from, to);
        else
            probed = DetectHeight(false, !polarity, true, raw, from, to, x, y);
        if (probed != 0) break;
        // Cuts to hundredths without rounding: 149.876 becomes 149.87.
        heights[i] = std::trunc(raw * 100) / 100;
        // A point takes the printer several seconds: the page shows each touch it reported.
        config->CallPageFunction("SYNC.platLevelPoint", {IntToString(i + 1), "9"});
        if (IsOneOf(model, {6, 7, 9, 10})) {
            from = heights[i] - 12, to = heights[i] + 4;
        } else if (strain) {
            from = raw - 3, to = raw + 3;
        } else {
            from = heights[i] - 4, to = heights[i] + 4;
        }
        lowest = std::min(lowest, heights[i]);
    }
    // Reached after success and failure alike, so the output that DetectHeight switched on does
    // not stay on.
    p.SwitchPlatformOutput(0, milliseconds(2000));
    flag = false;
    if (probed != 0) return probed;

    // Read before the levels are filled in; a later refresh could bring the old levels back.
    RefreshRecord();
    PrinterInfo record = config->PrinterInfoCopy();
    for (int j = 0; j < 9; ++j) {
        WriteLog(L"z", std::to_wstring(j), L": ", DoubleToWString(heights[j]), L" ",
                 DoubleToWString(heights[j] - lowest));
        // Levels are relative to the lowest point, so that one is 0 and none is negative: 150.10
        // and 150.35 become 0 and 0.25.
        record.m_dPlatformLevel[j] = heights[j] - lowest;
    }
    config->SetPrinterInfo(record);

    p.ctrl->StopAllMove();
    p.MoveToHeight(lowest - 50, 10);
    p.NetworkPause(milliseconds(1000));
    const int lowered = p.Wait(99);
    if (IsOneOf(model, {9, 10}))
        p.MoveTo(r.m_dPlateXMin + 30, r.m_dPlateYMax, 30);
    else
        p.MoveTo(areaB.m_ptMin.x, areaB.m_ptMin.y, 50);
    p.NetworkPause(milliseconds(1000));
    const int parked = p.Wait(99);
    // Both parking moves are attempted before either result is judged. A failed one returns ahead
    // of SaveRecord.
    if (lowered != 0) return ReportError(lowered, name);
    if (parked != 0) return ReportError(parked, name);

    if (model == 8) SetRecordNozzleHeight(lowest);
    if (strain) SetRecordNozzleHeight(lowest - kStrainOffset);
    SaveRecord();
    if (IsOneOf(model, {6, 7, 9})) {
        if (modelFlag) {
            SetRecordNozzleHeight(lowest);
            return 0;
        }
        // The new ProbeSteps there copies the levels just found. They are saved beforehand because
        // that call re-reads the record from the printer after probing.
        return AutoCalibrateHeight(flag);
    }
    return 0;
}
