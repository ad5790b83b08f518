#include "common/worker_threads.h"

#include <algorithm>
#include <chrono>

#include "platform/main_queue.h"

WorkerThreadHandle StatusThreadHandle;
WorkerThreadHandle SliceThreadHandle;
WorkerThreadHandle SliceMonitorThreadHandle;
WorkerThreadHandle StoreUploadThreadHandle;
WorkerThreadHandle ViewMenuThreadHandle;
WorkerThreadHandle ModelSaveThreadHandle;
WorkerThreadHandle MeshRepairThreadHandle;
WorkerThreadHandle RomUpdateThreadHandle;
WorkerThreadGroup ModelSaveThread;
WorkerThreadGroup PrinterStatusPollThreads;
WorkerThreadGroup ProgramWorkerThreads;

void StartProgramThread(std::function<void()> body) {
    ProgramWorkerThreads.Start(std::move(body));
}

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

void WorkerThreadHandle::StartReplacing(std::function<void()> body) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto previous = std::make_unique<WorkerThreadHandle>();
    {
        std::lock_guard lock(m_mutex);
        if (m_thread.joinable()) previous->Adopt(std::move(m_thread), std::move(m_finished));
        m_finished = finished;
        m_thread = std::thread([finished, body = std::move(body)] {
            body();
            finished->store(true);
        });
    }
    if (previous->Joinable()) ProgramWorkerThreads.Adopt(std::move(previous));
}

void WorkerThreadHandle::Adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> finished) {
    Join();
    std::lock_guard lock(m_mutex);
    m_thread = std::move(thread);
    m_finished = std::move(finished);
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

bool WorkerThreadHandle::Finished() {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) return false;
    // An adopted thread without a flag was already on its way out.
    return m_finished == nullptr || m_finished->load();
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
    // A thread that has ended needs no pumping: starting a worker from a handler must not
    // run other main-thread work in the middle of it.
    if (finished != nullptr && !finished->load() && platform::MainQueue::IsMainThread())
        while (!platform::MainQueue::PumpUntil([&finished] { return finished->load(); },
                                               std::chrono::seconds(1))) {
        }
    thread.join();
}

void WorkerThreadGroup::Start(std::function<void()> body) {
    auto handle = std::make_unique<WorkerThreadHandle>();
    std::vector<std::unique_ptr<WorkerThreadHandle>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->Finished()) {
                finished.push_back(std::move(*it));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        handle->Start(std::move(body));
        m_threads.push_back(std::move(handle));
    }
    for (auto& done : finished) done->Join();
}

size_t WorkerThreadGroup::Count() {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerThreadGroup::Join() {
    for (;;) {
        std::unique_ptr<WorkerThreadHandle> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_threads.empty()) return;
            next = std::move(m_threads.front());
            m_threads.erase(m_threads.begin());
        }
        next->Join();
    }
}

size_t WorkerThreadGroup::JoinWithin(std::chrono::milliseconds budget) {
    if (!platform::MainQueue::IsMainThread()) {
        Join();
        return 0;
    }
    const auto allEnded = [this] {
        std::lock_guard lock(m_mutex);
        return std::all_of(m_threads.begin(), m_threads.end(), [](const auto& t) { return t->Finished(); });
    };
    platform::MainQueue::PumpUntil(allEnded, budget);
    for (;;) {
        std::unique_ptr<WorkerThreadHandle> next;
        {
            std::lock_guard lock(m_mutex);
            const auto ended =
                std::find_if(m_threads.begin(), m_threads.end(), [](const auto& t) { return t->Finished(); });
            if (ended == m_threads.end()) return m_threads.size();
            next = std::move(*ended);
            m_threads.erase(ended);
        }
        next->Join();
    }
}

void WorkerThreadGroup::Adopt(std::unique_ptr<WorkerThreadHandle> handle) {
    std::lock_guard lock(m_mutex);
    m_threads.push_back(std::move(handle));
}
