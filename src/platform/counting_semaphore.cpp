#include "platform/counting_semaphore.h"

namespace platform {

long CountingSemaphore::Signal() {
    long woke;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        woke = m_waiters > m_count ? 1 : 0;
        ++m_count;
    }
    m_signalled.notify_one();
    return woke;
}

bool CountingSemaphore::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count == 0 && timeout.count() > 0) {
        ++m_waiters;
        m_signalled.wait_for(lock, timeout, [this] { return m_count > 0; });
        --m_waiters;
    }
    if (m_count == 0) return false;
    --m_count;
    return true;
}

long CountingSemaphore::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

long CountingSemaphore::Waiting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiters;
}

}  // namespace platform
