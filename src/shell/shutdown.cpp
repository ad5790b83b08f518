// The shutdown sequence run on the main window's first close: every loop is stopped through
// the process semaphores, the usage statistics saved, the database closed and every worker
// thread joined. From its first step on no worker can hand work synchronously to the main
// thread, and the joins keep serving what was handed over before, so no join can wait for a
// worker that waits for the main thread.

#include <chrono>
#include <string>

#include "cloud/back_service.h"
#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/worker_threads.h"
#include "handlers/account_logins.h"
#include "handlers/printer_page_state.h"
#include "handlers/store_page_state.h"
#include "net/web_ctrl.h"
#include "platform/main_queue.h"
#include "printer/link/link_transport.h"
#include "printjob/print_job_scene.h"
#include "scene/model_controller.h"
#include "shell/startup_worker.h"
#include "view/gl_sence.h"

namespace {

constexpr int kStopSignals = 500;
constexpr auto kWorkerJoinBudget = std::chrono::seconds(20);

void Note(const StartupThreadServices& services, const char* line) {
    WriteLogA(line);
    if (services.shutdownObserver) services.shutdownObserver(line);
}

void SignalMany(SemaphoreHandle semaphore) {
    for (int i = 0; i < kStopSignals; ++i) SignalSemaphore(semaphore);
}

}  // namespace

int DestroyALL() {
    const StartupThreadServices services = GetStartupThreadServices();
    platform::MainQueue::RefuseHandOvers(true);
    Note(services, "DestroyALL BEGIN");
    SignalMany(BackServiceStopSemaphore);
    Note(services, "thread backservice exit");
    BackService::instance().EndBackService();
    SignalMany(ProcessSemaphores[AppExitSemaphore]);
    // The status polls look at the exit signal between passes: woken, they end at once.
    SignalMany(ProcessSemaphores[StatusWakeSemaphore]);
    Note(services, "Send Exit Signal");
    ModelController* scene = ModelController::instance();
    scene->SuspendOperation();
    Note(services, "SuspendOperation exit");
    if (services.stopReliefConversion) services.stopReliefConversion();
    WebCtrl::instance()->CloseDatabase();
    Note(services, "CloseALLDB exit");
    // A firmware update is never cut off: the printer would keep half of it. Every other
    // printer exchange is cancelled, so no worker keeps the joins waiting for a printer.
    RomUpdateThreadHandle.Join();
    CancelLinkExchanges(true);
    StatusThreadHandle.Join();
    PrinterStatusPollThreads.Join();
    // The job list's thread waits on its own semaphore: stopped and woken, it ends after the
    // fetch it may be in.
    StopTaskListThread();
    Note(services, "thread update_other_status exit");
    SliceThreadHandle.Join();
    Note(services, "thread slice exit");
    SliceMonitorThreadHandle.Join();
    Note(services, "thread slice_monitor exit");
    // The monitor's send watcher ends with the exit signal too.
    SendWatcherThreadHandle.Join();
    // The scene controller keeps the load worker's handle and joins it serving the main queue.
    scene->JoinLoadWorker();
    // So is the worker that builds the added solids.
    scene->JoinBasicModelWorker();
    Note(services, "thread read_3dmodel exit");
    StoreUploadThreadHandle.Join();
    // The store page's sub-model refresh runs until the exit signal or its cancel.
    StopStorePageWorkers();
    // The automatic and the link logins: a check in flight ends on the exit signal.
    StopAccountLogins();
    Note(services, "thread upload_enter exit");
    Note(services, "All print thread exit");
    ViewMenuThreadHandle.Join();
    Note(services, "thread 5 exit");
    ModelSaveThreadHandle.Join();
    ModelSaveThread.Join();
    Note(services, "thread 6 exit");
    MeshRepairThreadHandle.Join();
    // The workers nobody waits for where they start: page requests, job notices, cloud
    // calls, the start-up worker. Each ends on the exit signal or with its cancelled
    // exchange; one that does not is named in the log rather than waited for without end.
    if (const size_t left = ProgramWorkerThreads.JoinWithin(kWorkerJoinBudget))
        WriteLogA("DestroyALL: workers still running: ", std::to_string(left));
    // The camera animation's thread (a preset view, a turn of the view cube) is joined too.
    if (GLSence* view = scene->Scene()) view->WaitForAnimation();
    Note(services, "All graph thread exit");
    scene->ResumeOperation();
    Note(services, "thread exit:resume operation");
    Note(services, "DestroyALL END");
    return 0;
}
