// The two job lists of network-generation printers (list 0 the tasks, list 1 the history),
// read page by page, and the words that change them or the running print. Every change runs
// under the busy flag and control access.

#include <chrono>

#include "common/error_code.h"
#include "common/log.h"
#include "printer/link/mac_usb.h"
#include "printer/network_word.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"

namespace {

constexpr int kMaxListPages = 500;

int ResultCode(int32_t result, const wchar_t* name) {
    return result == 0 ? 0 : ReportError(result, name);
}

}  // namespace

int PrinterCtrl::GetPrintJobList(int list, std::string& text) {
    const wchar_t* name = L"GetPrintJobList";
    text.clear();
    const uint8_t id = list == 0 ? 0x0A : 0x14;
    for (uint32_t page = 0; page < kMaxListPages; ++page) {
        const WordReply reply = ExchangeWord(NetworkWord(id).U32(page));
        if (!reply.sent) return ReportError(-500, name);
        if (reply.length <= 5) return ReportError(-501, name);
        const std::string piece = reply.Text();
        if (piece.empty()) break;
        text += piece;
    }
    return 0;
}

int PrinterCtrl::Wendlo_Task_GetTaskList(std::string& taskText, std::string& historyText) {
    const wchar_t* name = L"Wendlo_Task_GetTaskList";
    if (!TryLock(L"GetTaskList")) return ReportError(-2, name);
    const int tasks = GetPrintJobList(0, taskText);
    const int history = GetPrintJobList(1, historyText);
    Unlock(L"GetTaskList");
    UsbDeviceOpened.store(0);
    return tasks != 0 || history != 0 ? ReportError(-3116, name) : 0;
}

int PrinterCtrl::Wendlo_Task_DeleteTask(int list, uint32_t taskId) {
    return WrapMaster(L"Wendlo_Task_DeleteTask", L"Wendlo_Task_DeleteTask",
                      [&] { return Task_DeleteTask(list, taskId); });
}

int PrinterCtrl::Wendlo_Task_ModifyTaskRight(int, uint32_t taskId, int step) {
    return WrapMaster(L"ModifyTaskRight", L"Wendlo_Task_ModifyTaskRight",
                      [&] { return Task_MoveJob(taskId, step <= 0); });
}

int PrinterCtrl::Wendlo_Task_ReprintTask(const uint32_t* taskIds, int count, int option) {
    return WrapMaster(L"ReprintTask", L"Wendlo_Task_ReprintTask",
                      [&] { return Task_ReprintTask(taskIds, count, option); });
}

int PrinterCtrl::Wendlo_Task_StartPrint(int action, uint32_t taskId) {
    return WrapMaster(L"Wendlo_Task_StartPrint", L"Wendlo_Task_StartPrint",
                      [&] { return Task_StartPrintJob(action, taskId); });
}

int PrinterCtrl::Wendlo_ControlPrintingProcess(int action) {
    CErrorCode::instance()->Clear();
    return WrapMaster(L"Wendlo_ControlPrintingProcess", L"Wendlo_ControlPrintingProcess",
                      [&] { return Task_ControlPrinterStatus(action); });
}

int PrinterCtrl::ListWord(uint8_t id, uint32_t taskId, int32_t variable, const wchar_t* name) {
    const WordReply reply = ExchangeWord(NetworkWord(id).U32(taskId));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 5) return ReportError(-501, name);
    const int32_t result = reply.Result();
    if (result != 0) return ResultCode(result, name);
    return ResultCode(GetOperateExitCode(variable, 10), name);
}

int PrinterCtrl::Task_DeleteTask(int list, uint32_t taskId) {
    return list == 0 ? ListWord(0x0C, taskId, 350, L"Task_DeleteTask")
                     : ListWord(0x15, taskId, 353, L"Task_DeleteTask");
}

int PrinterCtrl::Task_MoveJob(uint32_t taskId, bool down) {
    return down ? ListWord(0x0E, taskId, 352, L"Task_MoveJob") : ListWord(0x0D, taskId, 351, L"Task_MoveJob");
}

int PrinterCtrl::Task_ReprintTask(const uint32_t* taskIds, int count, int option) {
    const wchar_t* name = L"Task_ReprintTask";
    const std::string time = WordTimeText();
    WriteLogA("usbreprint===========================Get current time:", time);
    NetworkWord word(0x16);
    word.Byte(static_cast<uint8_t>(option)).Byte(static_cast<uint8_t>(count));
    for (int i = 0; i < count; ++i) word.U32(taskIds[i]);
    word.Field(time, 32).Field(WordOwnerName(), 32);
    const WordReply reply = ExchangeWord(word);
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 5) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::Task_StartPrintJob(int action, uint32_t taskId) {
    const wchar_t* name = L"Task_StartPrintJob";
    WriteLog(L"Task_StartPrintJob ", std::to_wstring(action), L" ", std::to_wstring(taskId));
    const uint8_t id = action == 1 ? 0x1F : action == 2 ? 0x1E : 0x20;
    const WordReply reply = ExchangeWord(NetworkWord(id).U32(taskId));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 5) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::Task_ControlPrinterStatus(int action) {
    const wchar_t* name = L"Task_ControlPrinterStatus";
    const WordReply reply = ExchangeWord(NetworkWord(0x22).Byte(static_cast<uint8_t>(action)));
    if (!reply.sent) return ReportError(-500, name);
    if (reply.length <= 7) return ReportError(-501, name);
    return ResultCode(reply.Result(), name);
}

int PrinterCtrl::Wendlo_PrintJob(uint32_t jobId) {
    const wchar_t* name = L"Wendlo_PrintJob";
    if (!TryLock(name)) return ReportError(-2, name);
    int result = CheckMaster(1000);
    if (result != 0) {
        Unlock(name);
        return ReportError(result, name);
    }
    const WordReply reply = ExchangeWord(NetworkWord(0x21).U32(jobId));
    if (reply.length < 6) {
        result = -501;
    } else if (!reply.sent) {
        result = -500;
    } else {
        const auto started = std::chrono::steady_clock::now();
        result = GetOperateExitCode(316, 600);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        WriteLog(L"PrepareDataTime:", std::to_wstring(seconds.count()), L"s");
    }
    ReleaseMaster();
    Unlock(name);
    return result == 0 ? 0 : ReportError(result, name);
}
