#include "handlers/support_rebuild_queue.h"

#include <chrono>

#include "platform/main_queue.h"

unsigned SupportRebuildQueue::Draw() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_next++;
}

void SupportRebuildQueue::WaitTurn(unsigned ticket) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_serving == ticket; });
}

void SupportRebuildQueue::Finish(unsigned ticket) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_serving != ticket) return;
        ++m_serving;
    }
    m_changed.notify_all();
}

bool SupportRebuildQueue::Idle() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_serving == m_next;
}

void SupportRebuildQueue::WaitUntilIdle() const {
    if (!platform::MainQueue::IsMainThread()) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_serving == m_next; });
        return;
    }
    while (!platform::MainQueue::PumpUntil([this] { return Idle(); }, std::chrono::milliseconds(100))) {
    }
}

SupportRebuildQueue& SupportRebuilds() {
    static SupportRebuildQueue queue;
    return queue;
}
