#include "shell/worker_threads.h"

#include <chrono>

#include "platform/main_queue.h"

WorkerThreadHandle StatusThreadHandle;
WorkerThreadHandle SliceThreadHandle;
WorkerThreadHandle SliceMonitorThreadHandle;
WorkerThreadHandle StoreUploadThreadHandle;
WorkerThreadHandle ViewMenuThreadHandle;
WorkerThreadHandle ModelSaveThreadHandle;
WorkerThreadHandle MeshRepairThreadHandle;

WorkerThreadHandle::~WorkerThreadHandle() {
    // Process-wide handles are destroyed after main: a thread still running then is left
    // to the process exit.
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) m_thread.detach();
}

void WorkerThreadHandle::Start(std::function<void()> body) {
    Join();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_mutex);
    m_finished = finished;
    m_thread = std::thread([finished, body = std::move(body)] {
        body();
        finished->store(true);
    });
}

void WorkerThreadHandle::StartAfter(std::function<void()> body) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_mutex);
    std::thread previous = std::move(m_thread);
    m_finished = finished;
    m_thread = std::thread([finished, previous = std::move(previous), body = std::move(body)]() mutable {
        if (previous.joinable()) previous.join();
        body();
        finished->store(true);
    });
}

bool WorkerThreadHandle::Joinable() {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

void WorkerThreadHandle::Join() {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return;
        thread = std::move(m_thread);
        finished = std::move(m_finished);
    }
    // A worker may be waiting for the main thread (a page call, a dialog): the main thread
    // serves its queue until the worker has ended.
    if (platform::MainQueue::IsMainThread())
        while (!platform::MainQueue::PumpUntil([&finished] { return finished->load(); },
                                               std::chrono::seconds(1))) {
        }
    thread.join();
}
