// The print page's choices that depend on the material (loop widths, qualities) and the job
// list of a network-generation printer: a long-running list thread that pushes the current
// and history lists whenever they change, and the actions on listed jobs. Each action works
// on its own request's parameters; the process-wide values only record the latest request.

#include <cjson/cJSON.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/back_service.h"
#include "common/digest.h"
#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/page_request_params.h"
#include "common/page_script.h"
#include "common/process_semaphores.h"
#include "common/string_printf.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/worker_threads.h"
#include "handlers/browser_callback_asycn.h"
#include "handlers/handler_binding.h"
#include "handlers/page_params.h"
#include "handlers/page_replies.h"
#include "handlers/page_worker.h"
#include "handlers/printer_page_state.h"
#include "params/print_params.h"
#include "printer/printer_ctrl.h"

std::atomic<int> TaskListStopFlag{0};
std::atomic<int> TaskActionStyle{-1};
std::atomic<int> TaskActionId{0};
std::atomic<int> TaskActionStep{0};
std::atomic<int> ReprintTaskCount{0};
std::atomic<int> InListJobId{0};

namespace {

constexpr int kDialogButtons = 5;
constexpr int kPreparingStatus = 11;
constexpr int kExitCodeVariable = 315;
constexpr int kExitCodeSeconds = 300;

std::mutex g_stateMutex;
std::string g_lastDigest;
std::vector<std::string> g_reprintIds;

std::mutex g_timingMutex;
TaskListTiming g_timing;

// One list thread at most. The thread decides to end under this lock, so an open of the page
// either finds it still running (and keeps it) or finds it gone and starts the next one.
std::mutex g_listMutex;
bool g_listRunning = false;
WorkerThreadHandle g_listThread;

// Whether the list thread ends here: under the lock that the opening of the page checks.
bool ListThreadEnds() {
    std::lock_guard lock(g_listMutex);
    if (TaskListStopFlag.load() == 0) return false;
    g_listRunning = false;
    return true;
}

TaskListTiming Timing() {
    std::lock_guard lock(g_timingMutex);
    return g_timing;
}

void Pause(std::chrono::milliseconds pause) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
}

// The list text the page gets: {"tasklist": X, "historylist": Y}, each the printer's list
// parsed ("hostStatus" added to the current one) or the empty text.
std::string TaskListPageText(const std::string& tasks, const std::string& history) {
    cJSON* page = cJSON_CreateObject();
    cJSON* current = cJSON_Parse(tasks.c_str());
    if (current != nullptr) {
        cJSON_AddStringToObject(current, "hostStatus",
                                std::to_string(CPrintConfig::instance()->GetTaskAccessState()).c_str());
        cJSON_AddItemToObject(page, "tasklist", current);
    } else {
        cJSON_AddStringToObject(page, "tasklist", "");
    }
    cJSON* past = cJSON_Parse(history.c_str());
    if (past != nullptr)
        cJSON_AddItemToObject(page, "historylist", past);
    else
        cJSON_AddStringToObject(page, "historylist", "");
    char* printed = cJSON_PrintUnformatted(page);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(page);
    return text;
}

void TaskListThread() {
    const TaskListTiming timing = Timing();
    while (!ListThreadEnds()) {
        for (int i = 0; i < 9; ++i)
            if (WaitSemaphore(TaskListChangedSemaphore, timing.waitStepMs) == 0) break;
        // Stopped while it waited: no fetch for a page that is gone.
        if (ListThreadEnds()) return;
        // Signals so far are answered by this pass; one that comes during the fetch brings
        // another pass, never waits out the steps.
        DrainSemaphore(TaskListChangedSemaphore);
        if (TaskListDelayFlag.load()) {
            Pause(timing.statusChangeDelay);
            TaskListDelayFlag.store(false);
        }
        std::string tasks, history;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int result = PrinterCtrl::instance()->Wendlo_Task_GetTaskList(tasks, history);
            WriteLogA("info ===> refresh job list");
            if (result == 0) break;
            Pause(timing.retryPause);
        }
        const std::string text = TaskListPageText(tasks, history);
        const std::string digest = MD5HexString(text);
        bool changed = false;
        {
            std::lock_guard lock(g_stateMutex);
            changed = digest != g_lastDigest;
            if (changed) g_lastDigest = digest;
        }
        // RunJSFunc writes the text as a script string literal, whatever the printer named its jobs.
        if (changed) RunJSFunc(1, std::string("SYNC.updateTaskList"), text);
    }
}

// After a failed action: the error reply, then the dialog; after a good one the list is
// fetched again.
void ReplyAction(const BrowserCallbackRef& reply, int result, bool dialogFirst) {
    if (result != 0) {
        if (dialogFirst) ShowErrorMessage(result, kDialogButtons);
        RpcReplyError(reply);
        if (!dialogFirst) ShowErrorMessage(result, kDialogButtons);
        return;
    }
    SignalSemaphore(TaskListChangedSemaphore);
    RpcReplyDone(reply);
}

// Starts the printing of the job the printer has just prepared; nothing waits for it.
void TaskStartActionThread() {
    PrinterCtrl::instance()->Wendlo_Task_StartPrint(3, 0);
}

void PrintInListThread(const BrowserCallbackRef& reply, uint32_t jobId) {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    const int before = config->m_nPrinterStatus.load();
    int result = ctrl->Wendlo_Task_StartPrint(1, jobId);
    if (result != 0) {
        RpcReplyError(reply);
        RunJSFunc(1, std::string("Popup.Close"));
        ShowErrorMessage(result, kDialogButtons);
        return;
    }
    ctrl->Wendlo_Task_StartPrint(2, jobId);
    result = ctrl->GetOperateExitCode(kExitCodeVariable, kExitCodeSeconds);
    if (result != 0) {
        RpcReplyError(reply);
        RunJSFunc(1, std::string("Popup.Close"));
        BackService::instance().AddEvent("error_print", {{"error_code", std::to_string(result)}});
        ctrl->SetPrinterStatus(1);
        ShowErrorMessage(result, kDialogButtons);
        SignalSemaphore(TaskListChangedSemaphore);
        return;
    }
    StartDetachedWorker(TaskStartActionThread);
    const uint32_t stepMs = Timing().startWaitStepMs;
    for (;;) {
        const int status = config->m_nPrinterStatus.load();
        if (status != kPreparingStatus && status != before) break;
        if (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], stepMs) == 0) break;
    }
    RunJSFunc(1, std::string("Popup.Close"));
    RpcReplyDone(reply);
    BackService::instance().AddCount("c_p_print_in_list");
    SignalSemaphore(TaskListChangedSemaphore);
}

}  // namespace

std::string LastTaskListDigest() {
    std::lock_guard lock(g_stateMutex);
    return g_lastDigest;
}

void SetLastTaskListDigest(const std::string& digest) {
    std::lock_guard lock(g_stateMutex);
    g_lastDigest = digest;
}

std::vector<std::string> ReprintTaskIds() {
    std::lock_guard lock(g_stateMutex);
    return g_reprintIds;
}

bool TaskListThreadRunning() {
    std::lock_guard lock(g_listMutex);
    return g_listRunning;
}

void StopTaskListThread() {
    TaskListStopFlag.store(1);
    SignalSemaphore(TaskListChangedSemaphore);
    g_listThread.Join();
}

void SetTaskListTiming(const TaskListTiming& timing) {
    std::lock_guard lock(g_timingMutex);
    g_timing = timing;
}

void BrowserCallbackAsycn::DefineTaskListHandlers() {
    ZQ_DEFINE_PAGE_METHOD(async_print_get_loopwidth_info);
    ZQ_DEFINE_PAGE_METHOD(async_print_get_quality_info);
    ZQ_DEFINE_PAGE_METHOD(async_get_task_list);
    ZQ_DEFINE_PAGE_METHOD(async_cancel_get_task_list);
    ZQ_DEFINE_PAGE_METHOD(async_delete_task);
    ZQ_DEFINE_PAGE_METHOD(async_reprint_task);
    ZQ_DEFINE_PAGE_METHOD(async_modify_task_right);
    ZQ_DEFINE_PAGE_METHOD(async_print_task_InList);
}

bool BrowserCallbackAsycn::async_print_get_loopwidth_info(const BrowserCallbackRef& callback,
                                                          const RpcRequestRef&) {
    // LoopWidthInfoThread: the assembly reads the material's print set and the stored records.
    StartRequestWorker(callback, [](const BrowserCallbackRef& reply) {
        SliceParam param;
        LoopWidthChoices choices;
        PrintParams::instance()->GetSliceParam(param, choices, 1, 0, 0.0);
        std::string list;
        for (const std::string& width : choices.texts) list += (list.empty() ? "" : "|") + width;
        RpcReplyTexts(reply, {{"loopwidth_defalut", StringPrintf("%g", choices.defaultWidth)},
                              {"loopwidth_min", StringPrintf("%g", choices.smallest)},
                              {"loopwidth_max", StringPrintf("%g", choices.largest)},
                              {"loopwidth_list", list}});
    });
    return true;
}

bool BrowserCallbackAsycn::async_print_get_quality_info(const BrowserCallbackRef& callback,
                                                        const RpcRequestRef& request) {
    const auto layer = static_cast<float>(PageDouble(GetRequestParam(*request, "layer")));
    CPrintConfig* config = CPrintConfig::instance();
    std::string list;
    if (std::optional<CPrintMaterial> material = config->GetCurMaterial()) {
        const PrinterInfo record = config->PrinterInfoCopy();
        std::vector<int> qualities;
        material->GetQualities(record.m_nSystemType, qualities, static_cast<float>(record.m_dNozzleDiameter),
                               layer);
        for (const int quality : qualities) list += (list.empty() ? "" : "|") + std::to_string(quality);
    }
    RpcReplyTexts(callback, {{"quality_list", list}});
    return true;
}

bool BrowserCallbackAsycn::async_get_task_list(const BrowserCallbackRef&, const RpcRequestRef&) {
    SignalSemaphore(TaskListChangedSemaphore);
    Pause(Timing().startPause);
    std::atomic<bool>& TaskListPageOpen = CPrintConfig::instance()->m_bTaskListPageOpen;
    TaskListPageOpen.store(true);
    // Never answered: the page gets the lists as "SYNC.updateTaskList" events. A list thread
    // still running (the page closed and opened again) goes on.
    std::lock_guard lock(g_listMutex);
    TaskListStopFlag.store(0);
    if (!g_listRunning) {
        g_listRunning = true;
        StartJoinableWorker(g_listThread, TaskListThread);
    }
    return true;
}

bool BrowserCallbackAsycn::async_cancel_get_task_list(const BrowserCallbackRef&, const RpcRequestRef&) {
    WriteLogA("<ChromeBrowserCallback::async_cancel_get_task_list>");
    std::atomic<bool>& TaskListPageOpen = CPrintConfig::instance()->m_bTaskListPageOpen;
    TaskListPageOpen.store(false);
    TaskListStopFlag.store(1);
    return true;
}

bool BrowserCallbackAsycn::async_delete_task(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request) {
    const int style = PageInt(GetRequestParam(*request, "nStyle"));
    const int id = PageInt(GetRequestParam(*request, "nId"));
    TaskActionStyle.store(style);
    TaskActionId.store(id);
    // DeleteTaskThread
    StartRequestWorker(callback, [style, id](const BrowserCallbackRef& reply) {
        ReplyAction(reply, PrinterCtrl::instance()->Wendlo_Task_DeleteTask(style, static_cast<uint32_t>(id)),
                    true);
    });
    return true;
}

bool BrowserCallbackAsycn::async_reprint_task(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request) {
    const int count = PageInt(GetRequestParam(*request, "nNO"));
    const std::vector<std::string> ids = GetRequestParamArray(*request, "nId");
    WriteLogA("reprint times:", std::to_string(count));
    ReprintTaskCount.store(count);
    {
        std::lock_guard lock(g_stateMutex);
        g_reprintIds = ids;
    }
    // ReprintTaskThread
    StartRequestWorker(callback, [count, ids](const BrowserCallbackRef& reply) {
        std::vector<uint32_t> taskIds;
        for (const std::string& id : ids) taskIds.push_back(static_cast<uint32_t>(PageInt(id)));
        ReplyAction(reply,
                    PrinterCtrl::instance()->Wendlo_Task_ReprintTask(taskIds.data(),
                                                                     static_cast<int>(taskIds.size()), count),
                    true);
    });
    return true;
}

bool BrowserCallbackAsycn::async_modify_task_right(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    const int style = PageInt(GetRequestParam(*request, "nStyle"));
    const int id = PageInt(GetRequestParam(*request, "nId"));
    const int step = PageInt(GetRequestParam(*request, "nStep"));
    WriteLogA("async_modify_task_right type:", std::to_string(style));
    WriteLogA("async_modify_task_right id:", std::to_string(id));
    WriteLogA("async_modify_task_right step:", std::to_string(step));
    TaskActionStyle.store(style);
    TaskActionId.store(id);
    TaskActionStep.store(step);
    // ModifyTaskRightThread
    StartRequestWorker(callback, [style, id, step](const BrowserCallbackRef& reply) {
        ReplyAction(
            reply,
            PrinterCtrl::instance()->Wendlo_Task_ModifyTaskRight(style, static_cast<uint32_t>(id), step),
            false);
    });
    return true;
}

bool BrowserCallbackAsycn::async_print_task_InList(const BrowserCallbackRef& callback,
                                                   const RpcRequestRef& request) {
    RunJSFunc(1, std::string("Popup.loading"));
    const int id = PageInt(GetRequestParam(*request, "nId"));
    InListJobId.store(id);
    WriteLogA("async_print_task_InList_jobid:", std::to_string(id));
    StartRequestWorker(callback, [id](const BrowserCallbackRef& reply) {
        PrintInListThread(reply, static_cast<uint32_t>(id));
    });
    return true;
}
