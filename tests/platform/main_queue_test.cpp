/*
 * Work from other threads is handed to one main thread: Post queues a task, RunSync also waits for
 * it, and Pump or PumpUntil runs what is queued. The queue is static state shared by the whole
 * process, so the tests drain what they post and bind the test thread again after another thread
 * was bound. The last test covers the counting semaphore.
 */
#include "platform/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/counting_semaphore.h"

namespace {

using namespace std::chrono_literals;

TEST(MainQueue, TheTestThreadIsTheMainThread) {
    EXPECT_TRUE(platform::MainQueue::IsMainThread());
    bool other = true;
    std::thread([&] { other = platform::MainQueue::IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(MainQueue, RunSyncOnTheMainThreadRunsDirectly) {
    int ran = 0;
    platform::MainQueue::RunSync([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(platform::MainQueue::Pump(), 0u);
}

TEST(MainQueue, RunSyncFromAWorkerWaitsForThePump) {
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        platform::MainQueue::RunSync([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // The pump has to come before the join: the worker stays inside RunSync until this thread runs
    // its task, so joining first would hang.
    EXPECT_TRUE(platform::MainQueue::PumpUntil([&] { return returned.load(); }, 30s));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainQueue, PostedWorkRunsInOrderOnPump) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) platform::MainQueue::Post([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(platform::MainQueue::Pump(), 5u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, ExceptionsReachTheCaller) {
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            // The exception is thrown on the main thread but must surface in the worker; PumpUntil
            // itself does not throw.
            platform::MainQueue::RunSync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_TRUE(platform::MainQueue::PumpUntil([&] { return caught.load(); }, 30s));
    worker.join();
}

TEST(MainQueue, PumpUntilGivesUpAfterItsTimeOut) {
    EXPECT_FALSE(platform::MainQueue::PumpUntil([] { return false; }, 5ms));
}

TEST(MainQueue, WakeHandlerHearsEveryPost) {
    std::atomic<int> wakes{0};
    platform::MainQueue::SetWakeHandler([&] { ++wakes; });
    platform::MainQueue::Post([] {});
    // Joining here makes sure that the second post is done before the handler is removed.
    std::thread([] { platform::MainQueue::Post([] {}); }).join();
    // The handler refers to a local variable, so it must be gone before the test returns.
    platform::MainQueue::SetWakeHandler(nullptr);
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(platform::MainQueue::Pump(), 2u);
}

TEST(MainQueue, BoundThreadBecomesTheMainThread) {
    std::thread([] {
        platform::MainQueue::BindCurrentThread();
        EXPECT_TRUE(platform::MainQueue::IsMainThread());
    }).join();
    EXPECT_FALSE(platform::MainQueue::IsMainThread());
    // The bound thread has ended, so without this call later tests would have no main thread to
    // pump on.
    platform::MainQueue::BindCurrentThread();
    EXPECT_TRUE(platform::MainQueue::IsMainThread());
}

TEST(MainQueueDeathTest, PumpOffTheMainThreadIsAnError) {
    EXPECT_DEATH(std::thread([] { platform::MainQueue::Pump(); }).join(), "function Pump");
}

TEST(CountingSemaphore, CountsSignalsAndReportsWokenWaiters) {
    platform::CountingSemaphore semaphore;
    EXPECT_FALSE(semaphore.Wait(0ms));
    // A signal without a waiter returns 0 but is kept, so the two waits below succeed at once.
    EXPECT_EQ(semaphore.Signal(), 0);  // nobody waited
    EXPECT_EQ(semaphore.Signal(), 0);
    EXPECT_EQ(semaphore.Pending(), 2);
    EXPECT_TRUE(semaphore.Wait(0ms));
    EXPECT_TRUE(semaphore.Wait(0ms));
    EXPECT_FALSE(semaphore.Wait(1ms));

    std::atomic<bool> taken{false};
    std::thread waiter([&] { taken = semaphore.Wait(60s); });
    while (semaphore.Waiting() == 0) std::this_thread::sleep_for(1ms);
    // Waiting() was nonzero, so this signal finds a blocked thread and returns 1.
    EXPECT_EQ(semaphore.Signal(), 1);
    waiter.join();
    EXPECT_TRUE(taken);  // woken by the signal, long before its time-out
    EXPECT_EQ(semaphore.Pending(), 0);
}

}  // namespace
