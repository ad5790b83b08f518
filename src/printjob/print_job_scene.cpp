/*
 * Keeps the print job's process-wide scene callbacks and wait times, and routes its dialogs to an
 * installed service or else to the application's own. Scene and timings have a mutex each and are
 * handed out as copies, so callers run the callbacks without holding a lock. An atomic counter
 * follows the detached job threads.
 */
#include "printjob/print_job_scene.h"

#include <mutex>
#include <thread>
#include <utility>

#include "common/modal_dialogs.h"
#include "common/worker_threads.h"
#include "printer/task_send_progress.h"
#include "printjob/print_config.h"

WorkerThreadHandle SendWatcherThreadHandle;

namespace {

std::mutex g_sceneMutex;
PrintJobScene g_scene;

}  // namespace

void SetPrintJobScene(PrintJobScene scene) {
    std::lock_guard lock(g_sceneMutex);
    g_scene = std::move(scene);
}

PrintJobScene GetPrintJobScene() {
    std::lock_guard lock(g_sceneMutex);
    return g_scene;
}

int ShowJobError(int code) {
    const PrintConfigServices services = CPrintConfig::instance()->Services();
    if (services.showErrorMessage) {
        // Nothing the service answers is passed on; the caller gets 1.
        services.showErrorMessage(code, 5);
        return 1;
    }
    return ShowErrorMessage(code, 5);
}

int ShowJobMessage(const std::wstring& text, const std::wstring& message, int type) {
    const PrintConfigServices services = CPrintConfig::instance()->Services();
    return services.showMessageBox ? services.showMessageBox(text, message, type)
                                   : ShowMessageBox(text, message, type, L"", L"", L"");
}

void PrepareSendProgress(TaskSendProgress& progress) {
    // SendCancelWatcher keeps looping while the result is -1, so this marks a send as running.
    progress.result = -1;
    progress.cancel = 0;
    progress.scale = 100;
    progress.percent = 0;
}

namespace {
std::mutex g_timingsMutex;
PrintJobTimings g_timings;
}  // namespace

void SetPrintJobTimings(const PrintJobTimings& timings) {
    std::lock_guard lock(g_timingsMutex);
    g_timings = timings;
}

PrintJobTimings GetPrintJobTimings() {
    std::lock_guard lock(g_timingsMutex);
    return g_timings;
}

namespace {
std::atomic<int> g_detachedThreads{0};
}  // namespace

void StartDetachedJobThread(std::function<void()> body) {
    // Counted before the thread starts, so a query made right after this call cannot miss it.
    ++g_detachedThreads;
    StartProgramThread([body = std::move(body)] {
        body();
        --g_detachedThreads;
    });
}

int DetachedJobThreadsRunning() {
    return g_detachedThreads.load();
}
