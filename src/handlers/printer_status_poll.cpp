#include "handlers/printer_status_poll.h"

#include <cjson/cJSON.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.h"
#include "common/page_flags.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_worker.h"
#include "handlers/printer_page_state.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_job_scene.h"

namespace {

constexpr uint32_t kPassWaitMs = 200;
constexpr auto kWorkerStartPause = std::chrono::milliseconds(200);
// Passes between the lookups for a USB printer to link while none is selected.
constexpr long kIdlePushPasses = 10;
// Passes between pushes of an unchanged linked printer.
constexpr long kLinkedPushPasses = 4;
// Passes between full status refreshes while the scene is busy or a job is being sent.
constexpr long kBusyRefreshPasses = 10;
constexpr long kSendingRefreshPasses = 150;

std::mutex g_clockMutex;
StatusPollClock g_clock = DefaultStatusPollClock();

}  // namespace

StatusPollClock DefaultStatusPollClock() {
    StatusPollClock clock;
    clock.waitWake = [](uint32_t timeoutMs) {
        return WaitSemaphore(ProcessSemaphores[StatusWakeSemaphore], timeoutMs) == 0;
    };
    clock.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return clock;
}

void SetStatusPollClock(StatusPollClock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = clock.waitWake ? std::move(clock) : DefaultStatusPollClock();
}

PrinterStatusPoll::PrinterStatusPoll(BrowserCallbackRef reply) : m_reply(std::move(reply)) {
    std::lock_guard lock(g_clockMutex);
    m_clock = g_clock;
}

bool PrinterStatusPoll::StopRequested() {
    if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 0) == 0) return true;
    return WaitSemaphore(ProcessSemaphores[StatusCancelSemaphore], 0) == 0;
}

void PrinterStatusPoll::Run() {
    WriteLogA("Thread_BEGIN_ChromeBrowserCallback::async_read_printer_status");
    StatusPollPaused.store(0);
    StatusPollActive.store(1);
    while (!StopRequested()) Pass();
    WriteLogA("Thread_END_ChromeBrowserCallback::async_read_printer_status");
}

void PrinterStatusPoll::Pass() {
    int access = -1;
    const bool reconfiguredAtStart = UsbDeviceReconfigured.load() != 0;
    const bool woken = m_clock.waitWake(kPassWaitMs);
    const int state = GetPrinterConnectState();
    ++m_pass;
    if (state == 4) return;
    // Linking and unlinking wait for this to drop before they touch the printer.
    const bool active = state < 2 && StatusPollPaused.load() == 0;
    StatusPollActive.store(active ? 1 : 0);
    if (!active) return;

    const PrintJobScene scene = GetPrintJobScene();
    const bool sending = PrinterCtrl::instance()->m_sending.load() != 0;
    const bool busy = (scene.slicing && scene.slicing()) || (scene.loading && scene.loading()) || sending;
    if (busy) {
        Push(woken || state == 1, state, true, sending);
        return;
    }
    if (woken) {
        WriteLogA("!!! ===> force update status");
        Push(true, state, false, false);
        return;
    }
    if (state == 0) {
        if (m_pass % kIdlePushPasses == 0 && PrinterListPageShown.load() == 0 &&
            CurrentLinkKind.load() == 0) {
            std::vector<PrinterListEntry> printers;
            CPrintModel::instance()->PrinterList_USB_GetALL(printers);
            if (!printers.empty() && printers.front().sn.size() >= 4) {
                StartDetachedWorker(
                    [serial = StringToWString(printers.front().sn)] { UsbAutoLinkThread(serial); });
                m_clock.pause(kWorkerStartPause);
            }
        }
        if (m_pass % kIdlePushPasses == 0) Push(false, state, false, false);
        return;
    }
    if (state != 1) return;

    PrinterCtrl* ctrl = PrinterCtrl::instance();
    int32_t status = -1;
    if (ctrl->GetPrinterStatus_Int(status) == -2) {
        // The facade is busy with another operation: the page still gets the program's state.
        cJSON* object = cJSON_CreateObject();
        CPrintConfig::instance()->BuildAppStatusJSON(object);
        RpcReplySuccess(m_reply, object);
        return;
    }
    bool changed = false;
    if (reconfiguredAtStart && UsbDeviceReconfigured.load() != 0) {
        PrinterInfo record{};
        if (ctrl->GetPrinterInfo(record) == 0) {
            const PrinterInfo selected = CPrintConfig::instance()->PrinterInfoCopy();
            if (std::string(record.m_strSystemSN) == std::string(selected.m_strSystemSN))
                UsbDeviceReconfigured.store(0);
            else
                changed = true;
        }
    }
    if (changed || status == -1) {
        StartDetachedWorker([] { DisconnectPrinterWorker(nullptr); });
        m_clock.pause(kWorkerStartPause);
        return;
    }
    if (CPrintConfig::instance()->IsNewPrinter()) ctrl->Access_GetAccessCtrlForCurrentLink(access);
    if (m_pass % kLinkedPushPasses != 0 && status == m_lastStatus && access == m_lastAccess) return;
    m_lastStatus = status;
    m_lastAccess = access;
    Push(true, state, false, false);
}

void PrinterStatusPoll::Push(bool printerPart, int state, bool busy, bool sending) {
    CPrintConfig* config = CPrintConfig::instance();
    if (state == 1) {
        const bool refresh =
            sending ? m_pass % kSendingRefreshPasses == 0 : (!busy || m_pass % kBusyRefreshPasses == 0);
        if (refresh) config->UpdatePrinterStatus();
    }
    cJSON* object = cJSON_CreateObject();
    if (printerPart) config->BuildPrinterStatusJSON(object);
    config->BuildAppStatusJSON(object);
    RpcReplySuccess(m_reply, object);
}

void PrinterStatusPollThread(BrowserCallbackRef reply) {
    PrinterStatusPoll poll(std::move(reply));
    poll.Run();
}

void UsbAutoLinkThread(std::wstring serial) {
    const int result = CPrintModel::instance()->ConnectTheOnlinePrinter(0, serial, L"");
    WriteLogA("pevk_Debug -- > AutoLink The USB, Sub Thread Result:", std::to_string(result));
    if (result != 0) return;
    PrinterCtrl::instance()->SetWifiMode(0);
    CPrintConfig::instance()->m_nConnectType.store(0);
}

void BrowserCallbackAsycn::DefinePrinterStatusHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_read_printer_status);
    ZQ_DEFINE_PAGE_METHOD(async_read_printer_info);
    DefineCancel("cancel_async_read_printer_status", [] { cancel_async_read_printer_status(); });
}

bool BrowserCallbackAsycn::async_read_printer_status(const BrowserCallbackRef& callback,
                                                     const RpcRequestRef&) {
    StartJoinableRequestWorker(PrinterStatusPollThreads, callback,
                               [](const BrowserCallbackRef& reply) { PrinterStatusPollThread(reply); });
    return true;
}

void BrowserCallbackAsycn::cancel_async_read_printer_status() {
    WriteLogA("cancel_async_read_printer_status");
    SignalSemaphore(ProcessSemaphores[StatusCancelSemaphore]);
}

bool BrowserCallbackAsycn::async_read_printer_info(const BrowserCallbackRef& callback, const RpcRequestRef&) {
    cJSON* object = cJSON_CreateObject();
    CPrintConfig::instance()->GetPrinterInfoJSON(object);
    char* printed = cJSON_Print(object);
    WriteLogA("async_read_printer_info end: ", printed ? printed : "");
    cJSON_free(printed);
    RpcReplySuccess(callback, object);
    return true;
}
