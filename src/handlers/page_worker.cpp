#include "handlers/page_worker.h"

#include <atomic>
#include <thread>
#include <utility>

namespace {

std::atomic<size_t> g_running{0};

}  // namespace

void StartRequestWorker(const BrowserCallbackRef& callback,
                        std::function<void(const BrowserCallbackRef&)> work) {
    void* retained = RetainRpcCallback(callback);
    g_running.fetch_add(1);
    std::thread([retained, work = std::move(work)]() mutable {
        // The request's own parameters go with the work before the worker counts as ended.
        auto job = std::move(work);
        BrowserCallbackRef own = AdoptRpcCallback(retained);
        job(own);
        ReleaseRpcCallback(own);
        own.reset();
        job = nullptr;
        g_running.fetch_sub(1);
    }).detach();
}

void StartDetachedWorker(std::function<void()> work) {
    g_running.fetch_add(1);
    std::thread([work = std::move(work)]() mutable {
        auto job = std::move(work);
        job();
        job = nullptr;
        g_running.fetch_sub(1);
    }).detach();
}

size_t RunningPageWorkers() {
    return g_running.load();
}
