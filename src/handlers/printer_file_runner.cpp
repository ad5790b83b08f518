#include "handlers/printer_file_runner.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error_code.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_flags.h"
#include "common/page_script.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_records.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"

namespace {

constexpr int kAnswerYes = 1;
constexpr std::uint32_t kMonitorPeriodMs = 500;
constexpr int kErrorDepth = 5;

std::mutex g_opsMutex;
PrinterFileOps g_ops;

PrinterFileOps CurrentOps() {
    PrinterFileOps fallback = PrinterCtrlFileOps();
    std::lock_guard<std::mutex> lock(g_opsMutex);
    PrinterFileOps ops = g_ops;
    if (!ops.statusCode) ops.statusCode = fallback.statusCode;
    if (!ops.isIdle) ops.isIdle = fallback.isIdle;
    if (!ops.statusBlock) ops.statusBlock = fallback.statusBlock;
    if (!ops.wifiLink) ops.wifiLink = fallback.wifiLink;
    if (!ops.updateRom) ops.updateRom = fallback.updateRom;
    if (!ops.runProgram) ops.runProgram = fallback.runProgram;
    return ops;
}

// Why a printer file was not run or written: a printer code, a message key, or neither (run,
// written, or declined by the user).
struct FileOutcome {
    int code = 0;
    const wchar_t* message = nullptr;
};

FileOutcome ShowError(const wchar_t* message) {
    ShowMessageBox(TranslateText(message), TranslateText(L"ERROR"), 0, L"", L"", L"");
    return {0, message};
}

FileOutcome ShowCode(int code) {
    ShowErrorMessage(code, kErrorDepth);
    return {code, nullptr};
}

// "<question>: <name>.<EXT>?\r\n<warning>", both translated; YES answers true.
bool Confirm(const wchar_t* question, const std::wstring& base, const std::wstring& extension,
             const wchar_t* warning) {
    const std::wstring text =
        TranslateText(question) + L": " + base + L"." + extension + L"?\r\n" + TranslateText(warning);
    return ShowMessageBox(text, L"", 4, L"", L"", L"") == kAnswerYes;
}

FileOutcome RunGcodeFile(const PrinterFileOps& ops, const std::wstring& path, const std::wstring& base,
                         const std::wstring& extension) {
    std::int32_t status = -1;
    if (ops.statusCode(status) != 0) return ShowError(L"ERROR: Printer connection error");
    // Read as unsigned: a negative status counts as printing too.
    if (static_cast<std::uint32_t>(status) > 1)
        return ShowError(L"ERROR: Task cannot be performed during printing");
    std::uint8_t idle = 0;
    const int code = ops.isIdle(idle);
    if (code != 0) return ShowCode(code);
    // Answered but busy: the dialog says what the printer last reported, the page that it is busy.
    if (idle == 0) return {ShowCode(0).code, L"ERROR: Task cannot be performed during printing"};
    if (!Confirm(L"Run File", base, extension,
                 L"Warning: Improperly formatted G-code may damage the printer"))
        return {};
    StartDetachedWorker([path] { GcodeRunThread(path); });
    return {};
}

void PushRomUpdate(int percent, const char* state, const std::wstring& words) {
    CPrintConfig::instance()->CallPageFunction("SYNC.romUpdate",
                                               {std::to_string(percent), state, WStringToString(words)});
}

// The update itself, on its worker: the page keeps working and sees the progress; the reply
// comes when the update has ended.
void RomUpdateThread(const PrinterFileOps& ops, const std::string& path, const BrowserCallbackRef& callback) {
    int reached = 0;
    PushRomUpdate(0, "running", L"");
    const int code = ops.updateRom(path, [&reached](int percent) {
        reached = percent;
        PushRomUpdate(percent, "running", L"");
    });
    if (code != 0) {
        PushRomUpdate(reached, "failed", CErrorCode::instance()->GetErrorMessage(code));
        ShowErrorMessage(code, kErrorDepth);
        RpcReplyRefused(callback, code);
        return;
    }
    const std::wstring success = TranslateText(L"Update printer ROM success, please power off the printer");
    PushRomUpdate(100, "done", success);
    ShowMessageBox(success, L"", 0, L"", L"", L"");
    RpcReplyDone(callback);
}

// Empty when the update was started: its worker answers.
std::optional<FileOutcome> UpdateRomFile(const PrinterFileOps& ops, const std::wstring& path,
                                         const std::wstring& base, const std::wstring& extension,
                                         const BrowserCallbackRef& callback) {
    // One update at a time: the printer is busy with the one that runs.
    if (RomUpdateThreadHandle.Joinable() && !RomUpdateThreadHandle.Finished()) return ShowCode(-2);
    PrinterStatusBlock block{};
    if (ops.statusBlock(block) != 0) return ShowError(L"ERROR: Printer connection error");
    if (ops.wifiLink()) return ShowError(L"ERROR: Can't Update ROM with wifi link");
    if (block.m_nSystemState != 3 || block.m_nStatusCode != 0)
        return ShowError(L"ERROR: Please update ROM without initialize printer");
    if (!Confirm(L"Update the printer with the ROM File", base, extension,
                 L"Warning: Don't power off printer during updating!"))
        return FileOutcome{};  // declined
    StartJoinableRequestWorker(RomUpdateThreadHandle, callback,
                               [ops, file = WStringToString(path)](const BrowserCallbackRef& reply) {
                                   RomUpdateThread(ops, file, reply);
                               });
    return std::nullopt;
}

}  // namespace

PrinterFileOps PrinterCtrlFileOps() {
    PrinterFileOps ops;
    ops.statusCode = [](std::int32_t& status) {
        return PrinterCtrl::instance()->GetPrinterStatus_Int(status);
    };
    ops.isIdle = [](std::uint8_t& idle) { return PrinterCtrl::instance()->PrinterIsIdle(idle); };
    ops.statusBlock = [](PrinterStatusBlock& block) {
        return PrinterCtrl::instance()->GetPrinterStatus(block);
    };
    ops.wifiLink = [] { return PrinterCtrl::instance()->IsWifiMode(); };
    ops.updateRom = [](const std::string& path, const std::function<void(int)>& progress) {
        return PrinterCtrl::instance()->UpdateROM(path, progress);
    };
    ops.runProgram = [](const std::string& path, int* progress) {
        const PrinterInfo printer = CPrintConfig::instance()->PrinterInfoCopy();
        return PrinterCtrl::instance()->LoadRunGCodeProgram(printer, path, 1, 1, progress);
    };
    return ops;
}

void SetPrinterFileOps(PrinterFileOps ops) {
    std::lock_guard<std::mutex> lock(g_opsMutex);
    g_ops = std::move(ops);
}

void RunPrinterFile(const std::vector<std::wstring>& paths, const BrowserCallbackRef& callback) {
    std::wstring base;
    std::wstring extension;
    if (paths.size() == 1) {
        SplitFileName(paths.front(), base, extension);
        WStringToUpper(extension);
    }
    if (paths.size() == 1 && (extension == L"GCODE" || extension == L"ROM")) {
        const PrinterFileOps ops = CurrentOps();
        const std::optional<FileOutcome> answer =
            extension == L"GCODE" ? RunGcodeFile(ops, paths.front(), base, extension)
                                  : UpdateRomFile(ops, paths.front(), base, extension, callback);
        if (!answer) return;
        const FileOutcome& outcome = *answer;
        // A refusal reaches the page too, in words, not only in the dialog.
        if (outcome.message != nullptr) {
            RpcReplyFailure(callback,
                            TextObject({{"Result", "ERROR"},
                                        {"Reason", WStringToString(TranslateText(outcome.message))}}));
        } else if (outcome.code != 0) {
            RpcReplyRefused(callback, outcome.code);
        } else {
            RpcReplyDone(callback);
        }
        return;
    }
    ModelController* controller = ModelController::instance();
    for (const std::wstring& path : paths) controller->Load3DModel(path);
    PageFocusFlag.store(0);
}

void GcodeRunThread(std::wstring path) {
    CPrintConfig* config = CPrintConfig::instance();
    config->SetGcodeRunning(true);
    // Shared with the monitor, which may still read it after the run has ended.
    auto progress = std::make_shared<int>(0);
    StartDetachedWorker([progress] { pthread_load_gcode_monitor(progress); });
    const int code = CurrentOps().runProgram(WStringToString(path), progress.get());
    config->SetGcodeRunning(false);
    if (code != 0) {
        ShowErrorMessage(code, kErrorDepth);
    } else {
        WriteLog(L"RUN Gcode OK: ", path);
    }
}

void pthread_load_gcode_monitor(std::shared_ptr<int> progress) {
    WriteLogA("pthread_load_gcode_monitor begin");
    CPrintConfig* config = CPrintConfig::instance();
    do {
        const int percent = std::atomic_ref<int>(*progress).load(std::memory_order_relaxed);
        config->SetGcodeProgress(percent);
        WriteLogA("gcode process: ", std::to_string(percent));
    } while (config->IsGcodeRunning() &&
             WaitSemaphore(ProcessSemaphores[AppExitSemaphore], kMonitorPeriodMs) == kSemaphoreTimedOut);
    WriteLogA("pthread_load_gcode_monitor end");
}
