// Stop, pause and resume of a printing job, and the stop of a job that is still being sliced
// or sent. Network-generation printers take one control word and report the outcome in a
// network variable; older printers are driven step by step.

#include "common/error_code.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_job_scene.h"
#include "printjob/print_model.h"

namespace {

// Codes 0 and -700 are handed back without being reported; any other code goes through
// ReportError, whose return value becomes the result.
int Reported(int code, const wchar_t* name) {
    return code == 0 || code == -700 ? code : ReportError(code, name);
}

// A control word, then the wait for its exit variable.
int NetworkControl(int action, int failure, int32_t variable, int seconds, const wchar_t* name) {
    // A control word that is not accepted ends here with the caller's failure code, and no exit
    // variable is waited for. For a stop the values are word 2, failure -1401 and up to 30 seconds
    // on variable 314.
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (ctrl->Wendlo_ControlPrintingProcess(action) != 0) {
        if (action == 2) WriteLogA("[STOP PRINT END] : error !!!");
        return ReportError(failure, name);
    }
    const int r = ctrl->GetOperateExitCode(variable, seconds);
    if (action == 2) WriteLogA("[STOP PRINT END]");
    return Reported(r, name);
}

}  // namespace

int CPrintModel::Print_Stop() {
    const wchar_t* name = L"Print_Stop";
    CErrorCode::instance()->Clear();
    WriteLogA("[STOP PRINT ...]");
    CPrintConfig* config = CPrintConfig::instance();
    // Status 2 is a running job and 3 a paused one, as Print_Pause and Print_Resume set them. In
    // any other state there is nothing to stop, and that counts as success.
    const int status = config->m_nPrinterStatus.load();
    if (status != 2 && status != 3) return 0;
    if (config->IsNewPrinter()) return NetworkControl(2, -1401, 314, 30, name);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ctrl->StopAllMove();
    ctrl->SetPrinterStatus(1);
    // Both heater commands go out before the wait, so they have been issued even when the wait
    // ends in -1400.
    ctrl->SetHeaterStatus(1, 0);
    ctrl->SetHeaterStatus(11, 0);
    if (ctrl->WaitForPrinterIdle(99) != 0) return ReportError(-1400, name);
    ctrl->LoadRunRomProg(3);
    // Waiting on the exit semaphore makes this a pause that a program exit cuts short; the parking
    // moves below follow in either case.
    WaitSemaphore(ProcessSemaphores[AppExitSemaphore], GetPrintJobTimings().stopPause);
    ctrl->SetPrinterStatus(1);
    const PrinterInfo printer = config->PrinterInfoCopy();
    ctrl->MotorJogTo(0, printer.m_dPlateXMin, 30);
    ctrl->MotorJogTo(1, printer.m_dPlateYMin, 30);
    ctrl->MotorJogTo(2, 0, 30);
    WriteLogA("[STOP PRINT END]");
    return 0;
}

void CPrintModel::Print_StopPreview() {
    WriteLogA("[STOP PREVIEW ... ]");
    // The stop request goes out before the join, which blocks until the slicing thread has ended.
    // A successful wait takes one count, so two signals can release two waits; leftovers are
    // drained by Print_SendData_NewPrinter.
    SignalSemaphore(ProcessSemaphores[UserStopSemaphore]);
    SignalSemaphore(ProcessSemaphores[UserStopSemaphore]);
    // No job may have been started, or its slicer joined already.
    SliceThreadHandle.Join();
    WriteLogA("[STOP PREVIEW END]");
}

int CPrintModel::Print_Pause() {
    const wchar_t* name = L"Print_Pause";
    CErrorCode::instance()->Clear();
    WriteLogA("[PAUSE ...]");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() != 2) return ReportError(-802, name);
    if (config->IsNewPrinter()) return NetworkControl(1, -1301, 312, 120, name);
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (ctrl->PauseProgram() != 0) return ReportError(-1302, name);
    // The program has already accepted the pause, so a timeout is logged and the pause carried
    // through.
    if (ctrl->WaitForPrinterIdle(99) != 0) WriteLogA("PausePrint_WaitForPrinterIdle timeout");
    // Print_Resume refuses any status but 3, so an older printer can be resumed only after this
    // line.
    ctrl->SetPrinterStatus(3);
    WriteLogA("StopAllMove and godown 40mm");
    ctrl->StopAllMove();
    ctrl->MotorJog(2, 40, 10);
    ctrl->WaitForPrinterIdle(99);
    WriteLogA("[PAUSE END]");
    return 0;
}

int CPrintModel::CheckMaterialAndShowMsg(int show) {
    // With a negative status the checker is not asked. Of its answers only -3176 blocks a resume;
    // any other value passes as 0.
    if (CPrintConfig::instance()->m_nPrinterStatus.load() < 0) return 0;
    if (PrinterCtrl::instance()->GetMatChecker1Status() != -3176) return 0;
    if (show != 0) ShowJobError(-3176);
    return ReportError(-3176, L"CheckMaterialAndShowMsg");
}

int CPrintModel::CheckDoorClosed() {
    // The start value -2 matches none of the door models, so a lookup that leaves it unchanged
    // skips the check.
    int model = -2;
    bool distributor = false;
    CPrintConfig::instance()->GetCurPrinterModel(model, distributor);
    const bool hasDoor = model == 4 || model == 6 || model == 7 || model == 9 || model == 10 || model == 11;
    if (!hasDoor || distributor) return 0;
    for (;;) {
        int32_t level = 0;
        // A failed read counts as a closed door, so a port that cannot be read does not hold up
        // the user. While the level is non-zero the dialog returns, until the answer is 2.
        if (PrinterCtrl::instance()->GetInPort(3, level) != 0 || level == 0) return 0;
        if (ShowJobMessage(TranslateText(L"Please close the front door"), L" ", 1) == 2)
            return ReportError(-801, L"CheckDoorClosed");
    }
}

int CPrintModel::Print_Resume() {
    const wchar_t* name = L"Print_Resume";
    CErrorCode::instance()->Clear();
    WriteLogA("[RESUME ...]");
    CPrintConfig* config = CPrintConfig::instance();
    if (config->m_nPrinterStatus.load() != 3) return ReportError(-803, name);
    if (config->IsNewPrinter()) return NetworkControl(3, -1201, 313, 120, name);
    if (const int m = CheckMaterialAndShowMsg(0); m != 0) return m == -700 ? m : ReportError(m, name);
    // A non-zero result means the user declined to close the door. Answer 1 then stops the job and
    // ends the resume with 0; any other answer leads back to the door check.
    while (CheckDoorClosed() != 0) {
        if (ShowJobMessage(TranslateText(L"Are you sure to stop the print job?"), L" ", 4) == 1) {
            Print_Stop();
            return 0;
        }
    }
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    if (ctrl->WaitForPrinterIdle(99) != 0) return ReportError(-1200, name);
    ctrl->SetHeaterStatus(1, 1);
    // A non-zero wait result is a timeout, meaning no exit was requested. With the default poll of
    // 1000 ms, 120 rounds give the heaters about two minutes, after which the resume goes on
    // without the ready value.
    for (int i = 1;
         WaitSemaphore(ProcessSemaphores[AppExitSemaphore], GetPrintJobTimings().resumeHeatPoll) != 0; ++i) {
        int32_t ready = 0;
        if (ctrl->GetSystemVar(18, ready) == 0 && ready == 1) break;
        WriteLogA("wait ..." + IntToString(i));
        if (i >= 120) break;
    }
    ctrl->ReadCMDFromSD();
    if (ctrl->StartResumeProgram() != 0) return ReportError(-1202, name);
    // Set only after the program has started: a failed start leaves status 3, so the resume can be
    // tried again.
    ctrl->SetPrinterStatus(2);
    return 0;
}
