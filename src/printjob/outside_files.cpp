// Model files that reach the program from outside (launch, open-with, drops on the pages)
// and the offer to resume a job the printer interrupted.

#include <algorithm>

#include "common/error_code.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"

// Takes the waiting paths and loads those with a supported extension. The result is 0 if at least
// one was handed to the loader, even when others were refused with a message; -2501 is reported
// when none was, which includes an empty list.
int CPrintConfig::OpenDragFiles() {
    WriteLogA("BEGIN OpenDragFiles");
    std::vector<std::wstring> extensions;
    GetSupportedModelExtensions(extensions);
    // Both sides of the later comparison are in upper case, so a file ending in .StL matches a
    // list entry stl.
    for (std::wstring& e : extensions) WStringToUpper(e);
    std::vector<std::wstring> paths;
    {
        // The swap empties the shared list in one step, so no entry is loaded twice and paths
        // added later wait for the next call. Loading and message boxes then run without the lock.
        std::lock_guard lock(m_mutex);
        paths.swap(m_vecLaunchModelPaths);
    }
    const PrintConfigServices services = Services();
    bool opened = false;
    for (const std::wstring& path : paths) {
        std::wstring name, extension;
        SplitFileName(path, name, extension);
        WStringToUpper(extension);
        if (!extension.empty() &&
            std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            services.clearOverlayFlags();
            services.load3DModel(path);
            opened = true;
        } else {
            WriteLog(L"OpenDragFile ext ERROR", path);
            ShowMessageBox(TranslateText(L"Loading Failed") + L"\n" +
                               TranslateText(L"The file is damaged or is not a model file:") + L"\n" + path,
                           TranslateText(L"ERROR"), 0, L"", L"", L"");
        }
    }
    if (!opened) return ReportError(-2501, L"OpenDragFile");
    CallPageFunction("SYNC.gotoZQ", {"0"});
    return 0;
}

void CPrintConfig::RunBreakLayer() {
    // One offer runs at a time: a call that comes while the question is still open returns at
    // once. ClearFlag lowers the flag on each of the returns below.
    if (m_bResumeOfferRunning.exchange(true)) return;
    struct ClearFlag {
        std::atomic<bool>& flag;
        ~ClearFlag() { flag = false; }
    } clear{m_bResumeOfferRunning};
    WriteLogA("RunBreakLayer ... ");
    const PrinterInfo record = PrinterInfoCopy();
    const bool network = record.m_nHardwareVer >= 10000;
    PrinterCtrl* printer = PrinterCtrl::instance();
    int layer = 0;
    if (network) {
        int32_t value = 0;
        layer = printer->Wendlo_GetStopLayer(value);
        if (layer <= 0 || value < 0) {
            WriteLogA("None resume data,return");
            return;
        }
        WriteLogA("Wendlo GetStopLayer at: " + IntToString(layer));
    } else {
        if (static_cast<uint32_t>(record.m_nFirmwareVer) < 351) {
            WriteLogA("RunBreakLayer error: FirmwareVer < 351");
            return;
        }
        if (printer->WaitForPrinterIdle(3) != 0) return;
        // Both start at -1, so a query that writes nothing ends at the "no breaklayer" return, as
        // layer 0 does.
        int32_t jobType = -1, stopLayer = -1;
        printer->GetStopLayer(jobType, stopLayer);
        layer = stopLayer;
        WriteLogA("RunBreakLayer GetStopLayer at: " + IntToString(layer));
        if (layer < 1) {
            WriteLogA("RunBreakLayer OK: no breaklayer");
            return;
        }
    }
    const std::wstring question = TranslateText(L"Print job stopped at ") + IntToWString(layer) +
                                  TranslateText(L"th layer, resume the print?");
    const PrintConfigServices services = Services();
    const int answer = services.showMessageBox ? services.showMessageBox(question, L" ", 4)
                                               : ShowMessageBox(question, L" ", 4, L"", L"", L"");
    if (answer != 1) return;
    int model = -2;
    GetModelIndexOfType(record.m_nSystemType, model);
    if (model == 6 || model == 7 || model == 9) {
        // On these three models a jog comes before the resume command, which is sent after the
        // wait.
        printer->MotorJogTo(2, 0, 20);
        printer->WaitForPrinterIdle(99);
    }
    const int result = network ? printer->Wendlo_ResumeStopPrint() : printer->ResumeStopedJob();
    if (result == 0) return;
    if (services.showErrorMessage)
        services.showErrorMessage(result, 5);
    else
        ShowErrorMessage(result, 5);
}
