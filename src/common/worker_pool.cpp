#include "common/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

int CoreCount() {
    // The cores this process may run on: a process held to a few cores (taskset, a
    // container's quota of cpus) gains nothing from threads beyond them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

CWorkerPool::CWorkerPool(int threads) {
    const int n = threads > 0 ? threads : CoreCount();
    m_threads.reserve(n - 1);
    for (int i = 1; i < n; ++i) m_threads.emplace_back([this] { WorkerLoop(); });
}

CWorkerPool::~CWorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_started.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void CWorkerPool::Run(int count, const std::function<void(int)>& work) {
    Start(count, work);
    Wait();
}

void CWorkerPool::Start(int count, const std::function<void(int)>& work) {
    {
        std::lock_guard lock(m_mutex);
        m_work = &work;
        m_count = std::max(count, 0);
        m_next = 0;
        m_error = nullptr;
        ++m_batch;
    }
    if (!m_threads.empty() && count > 0) m_started.notify_all();
}

void CWorkerPool::Wait() {
    Drain();
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_next >= m_count && m_running == 0; });
    m_work = nullptr;
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

void CWorkerPool::Drain() {
    std::unique_lock lock(m_mutex);
    while (m_next < m_count) {
        const int index = m_next++;
        ++m_running;
        const std::function<void(int)>& work = *m_work;
        lock.unlock();
        std::exception_ptr error;
        try {
            work(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !m_error) m_error = error;
        if (--m_running == 0 && m_next >= m_count) m_finished.notify_all();
    }
}

void CWorkerPool::WorkerLoop() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_started.wait(lock, [&] { return m_quit || m_batch != seen; });
            if (m_quit) return;
            seen = m_batch;
        }
        Drain();
    }
}
