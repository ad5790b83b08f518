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
    std::thread([retained, work = std::move(work)] {
        BrowserCallbackRef own = AdoptRpcCallback(retained);
        work(own);
        ReleaseRpcCallback(own);
        own.reset();
        g_running.fetch_sub(1);
    }).detach();
}

void StartDetachedWorker(std::function<void()> work) {
    g_running.fetch_add(1);
    std::thread([work = std::move(work)] {
        work();
        g_running.fetch_sub(1);
    }).detach();
}

size_t RunningPageWorkers() {
    return g_running.load();
}
