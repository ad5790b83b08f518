/*
 * Wraps the work of a page request in a thread body and starts it as a program thread, in a handle
 * or in a group. One builder makes bodies with a reply channel and the other bodies without, and
 * both keep the same count of running workers. The count rises on the caller's thread when the
 * body is built and falls as the body's last step.
 */
#include "handlers/page_worker.h"

#include <atomic>
#include <utility>

#include "common/worker_threads.h"

namespace {

std::atomic<size_t> g_running{0};

// The body of a request worker: adopts the retained channel, runs the work, releases both.
std::function<void()> RequestWorkerBody(const BrowserCallbackRef& callback,
                                        std::function<void(const BrowserCallbackRef&)> work) {
    // Retained before the thread exists, so the channel outlives the caller's reference. The body
    // must run exactly once: it adopts this pointer and moves the work out, so a second run would
    // find neither.
    void* retained = RetainRpcCallback(callback);
    g_running.fetch_add(1);
    return [retained, work = std::move(work)]() mutable {
        auto job = std::move(work);
        BrowserCallbackRef own = AdoptRpcCallback(retained);
        job(own);
        ReleaseRpcCallback(own);
        own.reset();
        // Destroys the captured parameters before the count falls; a worker that is no longer
        // counted holds none of them.
        job = nullptr;
        g_running.fetch_sub(1);
    };
}

// The body of a worker without a reply channel: counted from its start to its end.
std::function<void()> CountedWorkerBody(std::function<void()> work) {
    g_running.fetch_add(1);
    return [work = std::move(work)]() mutable {
        auto job = std::move(work);
        job();
        job = nullptr;
        g_running.fetch_sub(1);
    };
}

}  // namespace

void StartRequestWorker(const BrowserCallbackRef& callback,
                        std::function<void(const BrowserCallbackRef&)> work) {
    // The request's own parameters go with the work before the worker counts as ended.
    StartProgramThread(RequestWorkerBody(callback, std::move(work)));
}

void StartJoinableRequestWorker(WorkerThreadHandle& handle, const BrowserCallbackRef& callback,
                                std::function<void(const BrowserCallbackRef&)> work) {
    handle.Start(RequestWorkerBody(callback, std::move(work)));
}

void StartReplacingRequestWorker(WorkerThreadHandle& handle, const BrowserCallbackRef& callback,
                                 std::function<void(const BrowserCallbackRef&)> work) {
    handle.StartReplacing(RequestWorkerBody(callback, std::move(work)));
}

void StartJoinableRequestWorker(WorkerThreadGroup& group, const BrowserCallbackRef& callback,
                                std::function<void(const BrowserCallbackRef&)> work) {
    group.Start(RequestWorkerBody(callback, std::move(work)));
}

void StartDetachedWorker(std::function<void()> work) {
    StartProgramThread(CountedWorkerBody(std::move(work)));
}

void StartJoinableWorker(WorkerThreadHandle& handle, std::function<void()> work) {
    handle.Start(CountedWorkerBody(std::move(work)));
}

void StartQueuedWorker(WorkerThreadHandle& handle, std::function<void()> work) {
    handle.StartAfter(CountedWorkerBody(std::move(work)));
}

// A snapshot that may be outdated at once. It includes workers still waiting in a queue, since
// they were counted when their body was built.
size_t RunningPageWorkers() {
    return g_running.load();
}
