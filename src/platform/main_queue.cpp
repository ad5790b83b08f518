#include "platform/main_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/zq_assert.h"

namespace platform {
namespace {

struct QueueState {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> work;
    std::optional<std::thread::id> mainThread;
    std::function<void()> wake;
    bool refusing = false;
};

QueueState& State() {
    static QueueState* state = new QueueState();
    return *state;
}

bool IsInitialThread() {
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

}  // namespace

void MainQueue::BindCurrentThread() {
    QueueState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.mainThread = std::this_thread::get_id();
}

bool MainQueue::IsMainThread() {
    QueueState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.mainThread ? *state.mainThread == std::this_thread::get_id() : IsInitialThread();
}

void MainQueue::Post(std::function<void()> work) {
    QueueState& state = State();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.work.push_back(std::move(work));
        wake = state.wake;
    }
    state.posted.notify_all();
    if (wake) wake();
}

void MainQueue::RunSync(const std::function<void()>& work) {
    if (IsMainThread()) {
        work();
        return;
    }
    if (RefusingHandOvers()) return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post([done, &work] {
        try {
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

size_t MainQueue::Pump() {
    ZQ_ASSERT_NAMED("Pump", IsMainThread());
    QueueState& state = State();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        batch.swap(state.work);
    }
    for (auto& item : batch) item();
    return batch.size();
}

bool MainQueue::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QueueState& state = State();
    // The condition may turn true on another thread without any work being posted, so the
    // wait is sliced short and the condition looked at again after each slice.
    constexpr auto kSlice = std::chrono::milliseconds(2);
    while (true) {
        Pump();
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock<std::mutex> lock(state.mutex);
        state.posted.wait_until(lock, std::min(deadline, now + kSlice), [&] { return !state.work.empty(); });
    }
}

void MainQueue::SetWakeHandler(std::function<void()> wake) {
    QueueState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.wake = std::move(wake);
}

void MainQueue::RefuseHandOvers(bool refuse) {
    QueueState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.refusing = refuse;
}

bool MainQueue::RefusingHandOvers() {
    QueueState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.refusing;
}

}  // namespace platform
