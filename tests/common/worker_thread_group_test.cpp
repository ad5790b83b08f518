// Threads of one kind started side by side: each stays joinable until joined, none is lost
// when the next one starts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/worker_threads.h"

namespace {

TEST(WorkerThreadGroup, KeepsEveryRunningThreadUntilJoined) {
    WorkerThreadGroup group;
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<int> ended{0};
    const auto body = [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return go; });
        ++ended;
    };
    group.Start(body);
    group.Start(body);
    EXPECT_EQ(group.Count(), 2u);
    EXPECT_EQ(ended.load(), 0);
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    group.Join();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_EQ(group.Count(), 0u);
}

}  // namespace
