// The worker pool: every item of a batch runs once, a pool of one runs them in order on the
// caller, an item's exception reaches the caller after the batch, and batches follow each
// other on the same threads.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/worker_pool.h"

namespace {

TEST(WorkerPool, EveryItemRunsOnceInEveryBatch) {
    CWorkerPool pool(4);
    EXPECT_EQ(4, pool.Threads());
    for (int count : {0, 1, 3, 1000}) {
        std::vector<std::atomic<int>> runs(count);
        pool.Run(count, [&](int i) { runs[i].fetch_add(1); });
        for (int i = 0; i < count; ++i) EXPECT_EQ(1, runs[i].load()) << i << " of " << count;
    }
}

TEST(WorkerPool, OneThreadRunsTheItemsInOrderOnTheCaller) {
    CWorkerPool pool(1);
    EXPECT_EQ(1, pool.Threads());
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    pool.Run(5, [&](int i) {
        order.push_back(i);
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);
    EXPECT_TRUE(onCaller);
}

TEST(WorkerPool, ZeroThreadsMeansOnePerCore) {
    CWorkerPool pool(0);
    EXPECT_EQ(CoreCount(), pool.Threads());
}

TEST(WorkerPool, AnItemsExceptionReachesTheCallerAfterTheBatch) {
    CWorkerPool pool(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(pool.Run(50,
                          [&](int i) {
                              ran.fetch_add(1);
                              if (i == 7) throw std::runtime_error("item");
                          }),
                 std::runtime_error);
    EXPECT_EQ(50, ran.load());
    // The pool goes on with the next batch.
    std::atomic<int> next{0};
    pool.Run(10, [&](int) { next.fetch_add(1); });
    EXPECT_EQ(10, next.load());
}

TEST(WorkerPool, TheCallerWorksBetweenStartAndWait) {
    for (int threads : {1, 4}) {
        CWorkerPool pool(threads);
        std::vector<std::atomic<int>> runs(200);
        const std::function<void(int)> work = [&](int i) { runs[i].fetch_add(1); };
        pool.Start(200, work);
        int own = 0;
        for (int i = 0; i < 1000; ++i) own += i % 7;
        pool.Wait();
        EXPECT_EQ(2997, own);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(1, runs[i].load()) << i;
        // An empty batch and a wait without a start return at once.
        pool.Start(0, work);
        pool.Wait();
        pool.Wait();
    }
}

}  // namespace
