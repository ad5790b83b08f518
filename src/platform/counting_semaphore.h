#pragma once
// A counting semaphore with time-outs (the dispatch semaphore of the original platform).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {

class CountingSemaphore {
public:
    explicit CountingSemaphore(long initial = 0) : m_count(initial) {}
    CountingSemaphore(const CountingSemaphore&) = delete;
    CountingSemaphore& operator=(const CountingSemaphore&) = delete;

    // One signal; non-zero when it wakes a waiting thread.
    long Signal();
    // True when a signal was taken before the time-out; 0 ms tests without waiting.
    bool Wait(std::chrono::milliseconds timeout);
    // Signals not yet taken, and threads waiting now.
    long Pending() const;
    long Waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_signalled;
    long m_count;
    long m_waiters = 0;
};

// Semaphores are shared: an operation keeps the one it is handed alive while it runs.
using SemaphoreHandle = std::shared_ptr<CountingSemaphore>;

inline SemaphoreHandle MakeSemaphore(long initial = 0) {
    return std::make_shared<CountingSemaphore>(initial);
}

}  // namespace platform
