// Nozzle-height probes of older printers: a touch probe by motion steps or by the printer's
// probe program, the repeated strain-sensor probe, a probe-program reading at a point, the
// check of a typed height, the base-board reset and the input-11 watch. Heights are in mm;
// height h is the Z position -h.

#include <cmath>
#include <mutex>
#include <thread>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "platform/modal_session.h"
#include "printer/link/link_commands.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/nozzle_probe_steps.h"
#include "printjob/nozzle_probes.h"
#include "printjob/print_config.h"
#include "printjob/print_model.h"

// Finds the height at which a probe input changes, by stepping Z or by running a probe program on
// the printer, and adds helpers for prompts, inputs and range checks. ProbeSteps copies model,
// record and link type once, so an operation works on the same values throughout. A probe goes to
// the start height, then over the point, then searches towards greater heights and returns to the
// start height. The return code tells whether the height counts: DetectHeight and
// DetectHeightAtPos_Strain give 0 for a measurement, DetectHeightAtPosition gives 1. Moves are
// requested and awaited separately, so a step that needs the nozzle in place needs a Wait before
// it.
std::atomic<bool> Input11Seen{false};

namespace {

using std::chrono::milliseconds;

constexpr int kAlto2 = 1;
constexpr int kAlto2ReadyInput = 8;
constexpr int kWatchedInput = 11;
constexpr int kResetOutput = 16;
constexpr int kStrainVariable = 188;
constexpr int32_t kStrainFloor = 960;
constexpr int kFirstProgramProbeFirmware = 351;
constexpr double kStep = 0.05;
// Serves as the previous touch before there is one, so that the first pass cannot converge, and
// with a minus sign as the height after a failed strain probe.
constexpr double kFarAway = 1e10;
constexpr int kStrainPasses = 5;
constexpr double kConverged = 0.1;
constexpr double kBackOff = 1.0;
constexpr int kPositionPolls = 120;
constexpr int kWatchReads = 200;

// Guards g_seconds, which can be replaced while a probe is reading the time.
std::mutex g_secondsMutex;
std::function<double()> g_seconds;

// The probe program's height read back: the record's steps, through the link itself.
double LinkHeight(const PrinterInfo& record) {
    double z = 0;
    GetMotorPos(kProbeZ, record, z);
    return -z;
}

}  // namespace

void SetProbeSecondsClock(std::function<double()> seconds) {
    std::lock_guard lock(g_secondsMutex);
    g_seconds = std::move(seconds);
}

double ProbeSeconds() {
    std::function<double()> seconds;
    {
        std::lock_guard lock(g_secondsMutex);
        // Copied under the lock and called outside it, so a clock function that takes time or
        // calls SetProbeSecondsClock does not block on this mutex.
        seconds = g_seconds;
    }
    if (seconds) return seconds();
    // The steady clock does not jump when the system time is set, which keeps the probe's time
    // limit reliable.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ProbeProgramPath(const std::wstring& name) {
    std::wstring path = GetResourcePath() + L"\\" + name;
    WStringReplaceAll(path, L"\\", L"/");
    return WStringToString(path);
}

ProbeSteps::ProbeSteps() : ctrl(PrinterCtrl::instance()) {
    CPrintConfig* config = CPrintConfig::instance();
    // A copy: later changes to the record in CPrintConfig do not reach a running operation.
    record = config->PrinterInfoCopy();
    bool distributor = false;
    config->GetCurPrinterModel(model, distributor);
    network = config->m_nConnectType.load() == 1;
}

void ProbeSteps::MoveToHeight(double height, double speed) const {
    // Height 150 is Z -150, so raising the height means a move towards negative Z.
    ctrl->MotorJogTo(kProbeZ, -height, speed);
}

void ProbeSteps::MoveTo(double x, double y, double speed) const {
    ctrl->MotorJogTo(kProbeX, x, speed);
    ctrl->MotorJogTo(kProbeY, y, speed);
}

int ProbeSteps::Wait(int seconds) const {
    return ctrl->WaitForPrinterIdle(seconds);
}

void ProbeSteps::NetworkPause(milliseconds pause) const {
    // Wait ends at the first idle answer, so one given before the move has begun could end it too
    // early; the pause leaves time for the start.
    if (network) MaintenanceSleep(pause);
}

int CPrintModel::DetectHeight(bool check, bool polarity, bool platform, double& height, double startHeight,
                              double maxHeight, double x, double y) {
    const wchar_t* name = L"DetectHeight";
    WriteLog(L"DetectHeight minh:", DoubleToWString(startHeight), L" maxh:", DoubleToWString(maxHeight));
    const ProbeSteps p;
    if (check && p.model == kAlto2) {
        int32_t level = 0;
        // A failed read is refused just like an input that is not 0.
        if (p.ctrl->GetInPort(kAlto2ReadyInput, level) != 0 || level != 0) return ReportError(-1900, name);
    }
    p.ctrl->StopAllMove();
    // The height is taken back and awaited before the sideways move, so the nozzle does not cross
    // the platform at its previous height.
    p.MoveToHeight(startHeight, 10);
    p.NetworkPause(milliseconds(500));
    if (const int r = p.Wait(99); r != 0) return ReportError(r, name);
    p.ctrl->StopAllMove();
    p.MoveTo(x, y, 50);
    p.NetworkPause(milliseconds(1000));
    if (const int r = p.Wait(99); r != 0) return ReportError(r, name);
    if (platform) p.SwitchPlatformOutput(1);

    int32_t level = 0;
    p.ctrl->GetInPort(kProbeTouchInput, level);
    bool measured = false;
    // Older firmware is stepped from here and the touch input is watched after every step; from
    // 351 on, the printer runs the search as a program and polarity plays no part.
    if (p.record.m_nFirmwareVer < kFirstProgramProbeFirmware) {
        WriteLog(L"DetectHeight OldMode");
        for (;;) {
            // One step raises the height by 0.05 mm, so a 25 mm window takes up to 500 steps.
            if (p.ctrl->MotorJog(kProbeZ, -kStep, 10) != 0) break;
            if (MaintenanceWaitExit(milliseconds(20))) break;
            p.ctrl->GetInPort(kProbeTouchInput, level);
            double z = 0;
            p.ctrl->GetMotorPos(kProbeZ, p.record, z);
            height = -z;
            // Tested ahead of the limit, so a touch on the very step that reaches maxHeight still
            // counts.
            if (ProbeTouched(level, polarity)) {
                measured = true;
                break;
            }
            if (height >= maxHeight) break;
        }
    } else {
        WriteLog(L"DetectHeight NewMode");
        p.ctrl->SetSystemVar(kProbeReadVariable, 999);
        p.ctrl->SetWifiWaitTime(15);
        const wchar_t* program = p.model == kAlto2 && platform ? L"PlatDetect_ZQ2.Prg" : L"NozzleDetect.Prg";
        // The wait runs only if the program was loaded; if either fails, measured stays false.
        if (p.ctrl->LoadRunGCodeProgram(p.record, ProbeProgramPath(program), 0, 1, nullptr) == 0 &&
            p.ctrl->WaitForPrinterIdle(60, p.network ? 10 : 1) == 0) {
            height = LinkHeight(p.record);
            // A height at the limit is taken as a search that found nothing. The argument has been
            // written all the same, so callers must go by the return code.
            if (height >= maxHeight)
                WriteLog(L"zpos too big:", DoubleToWString(height));
            else
                measured = true;
        }
        // Set back after success and failure alike, so the variable does not keep its reading
        // value.
        p.ctrl->SetSystemVar(kProbeReadVariable, 0);
    }

    // Every outcome of the search passes through here, so the nozzle leaves the touch point even
    // when nothing was measured.
    p.ctrl->StopAllMove();
    p.MoveToHeight(startHeight, 10);
    p.Wait(99);
    WriteLog(L"DetectHeight Finished: ", L"0");
    return measured ? 0 : ReportError(kProbeNoMeasurement, name);
}

// Approaches the point repeatedly until two touches in a row agree within 0.1 mm. Touches at
// 150.30 and 150.25 end the probe after the second pass; 150.30 and 150.10 lead to a third.
// timeLimit is in seconds and applies to each pass, not to the whole probe.
int CPrintModel::DetectHeightAtPos_Strain(int port, bool polarity, double& height, int timeLimit, double x,
                                          double y, double startHeight, double depthLimit) {
    const wchar_t* name = L"DetectHeightAtPos_Strain";
    const ProbeSteps p;
    int32_t strain = 0;
    // An unreadable value counts as 0 and is therefore raised to the floor; a value already above
    // the floor is kept.
    if (p.ctrl->GetSystemVar(kStrainVariable, strain) != 0) strain = 0;
    if (strain < kStrainFloor) p.ctrl->SetSystemVar(kStrainVariable, kStrainFloor);

    p.ctrl->StopAllMove();
    MaintenanceSleep(milliseconds(200));
    p.MoveToHeight(startHeight, 10);
    if (const int r = p.Wait(100); r != 0) return ReportError(r, name);
    p.MoveTo(x, y, 50);
    if (const int r = p.Wait(20); r != 0) return ReportError(r, name);

    auto readInput = [&](int32_t& level) {
        const int r = p.ctrl->GetInPort(port, level);
        if (r != 0) level = -1;
        return r;
    };
    double previous = kFarAway;
    int result = 0;
    bool readTouchHeight = false;
    for (int pass = 1;; ++pass) {
        MaintenanceSleep(milliseconds(1500));
        int32_t level = -1;
        int readCode = readInput(level);
        // Taken anew in each pass, after the settling pause, so that pause does not use up the
        // time limit.
        const double began = ProbeSeconds();
        if (ProbeTouched(level, polarity)) {
            // A touch before the first step means there was no approach to measure. In a later
            // pass the nozzle has backed off by 1 mm, and an input still touched there ends the
            // probe with the present position.
            if (pass == 1)
                result = -1;
            else
                readTouchHeight = true;
            break;
        }
        double z = 0;
        bool ended = false;
        while (!ended && !ProbeTouched(level, polarity)) {
            if (const int r = p.ctrl->MotorJog(kProbeZ, -kStep, 10); r != 0) {
                result = r;
                ended = true;
                break;
            }
            MaintenanceSleep(milliseconds(50));
            readCode = readInput(level);
            double position = 0;
            const int zRead = p.ctrl->GetMotorPos(kProbeZ, p.record, position);
            z = -position;
            // The limit is tested in the same step as the touch and wins over it: a touch at or
            // beyond depthLimit is reported as -1903.
            if (zRead != 0 || z >= depthLimit) {
                result = -1903;
                ended = true;
            } else if (ProbeSeconds() - began > timeLimit) {
                result = -1902;
                ended = true;
            }
        }
        if (ended) break;
        // A failed read leaves level at -1, which looks touched when polarity is true; this check
        // keeps it from being taken for a measurement.
        if (readCode != 0) {
            result = readCode;
            break;
        }
        if (std::abs(previous - z) < kConverged) {
            readTouchHeight = true;
            break;
        }
        // From a touch at 150.30 the next pass starts at 149.30 and needs about 20 steps to
        // return.
        p.MoveToHeight(z - kBackOff, 10);
        if (const int r = p.Wait(100); r != 0) return ReportError(r, name);
        if (p.Wait(20) != 0) return ReportError(-1911, name);
        // Five touches that never came within 0.1 mm of each other are no measurement.
        if (pass == kStrainPasses) {
            result = kProbeNotConverged;
            break;
        }
        previous = z;
    }
    if (readTouchHeight) {
        double position = 0;
        // Read while the nozzle still stands at the touch; the return move below would falsify it.
        result = p.ctrl->GetMotorPos(kProbeZ, p.record, position);
        height = -position;
    }
    // Makes a failed result unmistakable. The early returns for failed moves leave the argument as
    // the caller set it.
    if (result != 0) height = -kFarAway;

    p.ctrl->StopAllMove();
    MaintenanceSleep(milliseconds(200));
    p.MoveToHeight(startHeight, 10);
    if (const int r = p.Wait(100); r != 0) return ReportError(r, name);
    return result != 0 ? ReportError(result, name) : 0;
}

// Returns 1 for a reading, 0 for none and a failure's code otherwise, unlike the two probes above.
// On firmware before 351 it returns 0 without moving or touching height.
int CPrintModel::DetectHeightAtPosition(double& height, double x, double y, double startHeight,
                                        double maxDepth) {
    const wchar_t* name = L"DetectHeightAtPosition";
    const ProbeSteps p;
    if (p.record.m_nFirmwareVer < kFirstProgramProbeFirmware) return 0;
    height = -1;
    p.ctrl->StopAllMove();
    p.MoveToHeight(startHeight, 10);
    if (p.Wait(99) != 0) return ReportError(-1910, name);
    p.MoveTo(x, y, 50);
    if (p.Wait(99) != 0) return ReportError(-1911, name);
    if (p.ctrl->LoadRunGCodeProgram(p.record, ProbeProgramPath(L"NozzleDetect.Prg"), 0, 1, nullptr) != 0)
        return ReportError(-1912, name);
    int result = 0;
    // 120 polls at 500 ms give the program about 60 seconds. Running out of polls leaves result at
    // 0 and height at -1.
    for (int poll = 0; poll < kPositionPolls; ++poll) {
        MaintenanceSleep(milliseconds(500));
        int32_t idle = 0;
        if (p.ctrl->IsSystemIdle(idle) != 0) return ReportError(-1913, name);
        if (idle != 0) {
            // The variable is raised just for this one read and set back at once.
            p.ctrl->SetSystemVar(kProbeReadVariable, 999);
            height = LinkHeight(p.record);
            p.ctrl->SetSystemVar(kProbeReadVariable, 0);
            result = 1;
            break;
        }
        if (LinkHeight(p.record) > maxDepth) {
            // Ends the motion as soon as the probe has passed maxDepth, without waiting for the
            // program to finish.
            p.ctrl->StopAllMove();
            result = -1914;
            break;
        }
    }
    p.ctrl->StopAllMove();
    p.MoveToHeight(startHeight, 10);
    // A failed return move replaces even a good reading, so 1 also tells that the nozzle is back
    // at the start height.
    if (p.Wait(99) != 0) result = -1915;
    // A reading is the probe's success: it goes to the log as one, not as a failure.
    if (result == 1) {
        WriteLog(L"DetectHeightAtPosition height: ", DoubleToWString(height));
        return 1;
    }
    return result != 0 ? ReportError(result, name) : 0;
}

int CPrintModel::CheckNozzleHeight(std::wstring& message, double height) {
    const double top = CPrintConfig::instance()->PrinterInfoCopy().m_dNozzleMaxHeight;
    const double lowest = top - 50, highest = top + 10;
    // Both ends are allowed: a maximum of 200 accepts 150 to 210. NaN and infinity are refused.
    // message is written only on refusal.
    if (std::isfinite(height) && height >= lowest && height <= highest) return 0;
    message = TranslateText(L"ERROR: Nozzleheight set error") + L"\r\n" + TranslateText(L"Correct range") +
              L": " + DoubleToWString(lowest) + L" - " + DoubleToWString(highest);
    return ReportError(-805, L"CheckNozzleHeight");
}

bool CPrintModel::AskTouchSwitch() {
    // Cleared before the watcher starts, so an answer it stores is not overwritten.
    TouchSwitchResult = false;
    // The watcher ends this prompt's dialog, by its token, and no other.
    const platform::ModalToken token = platform::NewModalToken();
    StartProgramThread([token] { CPrintModel::instance()->TouchSwitchWatcher(token); });
    {
        // The scope must surround the message box, since the token is what ties that dialog to the
        // watcher.
        platform::ModalTokenScope scope(token);
        ShowMessageBox(L"Please Touch Switch", L"", 7, L"OK", L"Cancel", L"");
    }
    // The answer is this member; the value returned by the message box is not used.
    return TouchSwitchResult;
}

void CPrintModel::R7BaseBoardReset() {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    // A pulse on output 16: on, then off in the next call, with no pause between them.
    ctrl->SetOutPort(kResetOutput, 1);
    ctrl->SetOutPort(kResetOutput, 0);
    WriteLog(L"R7_BaseBoard_Reset ERROR 1");
}

void CPrintModel::WaitInput11() {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    int32_t level = 0;
    int read = ctrl->GetInPort(kWatchedInput, level);
    // After the first read, up to 200 more follow at 200 ms, about 40 seconds. A failed read ends
    // the watch at once.
    for (int i = 0; read == 0 && level == 0 && i < kWatchReads; ++i) {
        MaintenanceSleep(milliseconds(200));
        read = ctrl->GetInPort(kWatchedInput, level);
    }
    // Set but not cleared here, so a caller that wants a fresh answer has to reset it first.
    if (read == 0 && level != 0) Input11Seen = true;
    // Motion is stopped whether the input was seen, the time ran out or a read failed.
    ctrl->StopAllMove();
}

// Does nothing on other models, so callers need no model check of their own.
void ProbeSteps::SwitchPlatformOutput(int state, milliseconds pause) const {
    if (model == 6 || model == 7) {
        ctrl->SetOutPort(17, state);
    } else if (model == 9 || model == 10) {
        ctrl->SetOutPort(19, state);
        MaintenanceSleep(pause);
    }
}
