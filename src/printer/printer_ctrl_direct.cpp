// The facade's operations over the direct print and the block senders of older printers.

#include "common/error_code.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"
#include "toolpath/block_send.h"
#include "toolpath/direct_print.h"
#include "toolpath/gcode_run.h"

int PrinterCtrl::GetPrintJobInfo(int slot, uint8_t* block) {
    return Wrap(L"GetPrintJobInfo", -3105, [&] { return ::GetPrintJobInfo(slot, block); });
}

int PrinterCtrl::PrintModel(CLayerModelList* models, PrinterInfo& printer, int setIndex,
                            DirectPrintParam& settings, C2DCompTable* table, DirectPrintProgress& control,
                            const CompilerTemperatures* temperatures) {
    if (!TryLock(L"PrintModel")) return ReportError(-2, L"PrintModel");
    const int result = ::PrintModel(models, printer, setIndex, settings, table, control, temperatures);
    Unlock(L"PrintModel");
    return result;
}

int PrinterCtrl::SendCmdbyNewWifiMode(ProgCmdList& list, int sendPartial, int* percent) {
    return Wrap(L"SendCmdbyNewWifiMode", -3106,
                [&] { return ::SendCmdbyNewWifiMode(list, sendPartial, percent); });
}

int PrinterCtrl::SendJobCmdbyNewWifiMode(CPrintJob& job, int firmware, int* percent) {
    m_sending.store(1);
    if (!TryLock(L"SendJobCmdbyNewWifiMode")) {
        m_sending.store(0);
        return ReportError(-2, L"SendJobCmdbyNewWifiMode");
    }
    const int answer = ::SendJobCmdbyNewWifiMode(job, firmware, percent);
    m_sending.store(0);
    Unlock(L"SendJobCmdbyNewWifiMode");
    return answer == 1 ? 0 : ReportError(-3107, L"SendJobCmdbyNewWifiMode");
}

int PrinterCtrl::LoadRunGCodeProgram(const PrinterInfo& printer, const std::string& path, int mode, int slot,
                                     int* step) {
    if (!TryLock(L"LoadRunGCodeProgram")) return ReportError(-2, L"LoadRunGCodeProgram");
    const int answer = ::LoadRunGCodeProgram(printer, path, mode, slot, step);
    Unlock(L"LoadRunGCodeProgram");
    if (answer == 1) return 0;
    const int code = answer == -1 ? -3173 : answer == -2 ? -3174 : -3172;
    return ReportError(code, L"LoadRunGCodeProgram");
}
