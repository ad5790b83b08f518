/*
 * Checks the block pool through returned pointers, PoolBlockBytes and the two kept-byte counters.
 * Blocks below kBlockPoolSharedBytes go to lists of the thread that gives them, larger ones up to
 * 16 MiB to lists shared by all threads, and anything bigger is not kept. Those lists outlive a
 * single test, so the fixture empties them before and after each one; the exact counter values
 * expected here rely on that.
 */
#include "geometry/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct BlockPoolTest : ::testing::Test {
    void SetUp() override {
        ReleaseThreadBlockPool();
        ReleaseSharedBlockPool();
    }
    void TearDown() override {
        ReleaseThreadBlockPool();
        ReleaseSharedBlockPool();
    }
};

// Small classes step by 16 bytes, large ones by powers of two: 17 gives 32, but 4097 gives 8192
// rather than 4112. Size zero still gets the smallest class.
TEST_F(BlockPoolTest, SizeClassesRoundUp) {
    EXPECT_EQ(PoolBlockBytes(0), 16u);
    EXPECT_EQ(PoolBlockBytes(1), 16u);
    EXPECT_EQ(PoolBlockBytes(16), 16u);
    EXPECT_EQ(PoolBlockBytes(17), 32u);
    EXPECT_EQ(PoolBlockBytes(4096), 4096u);
    EXPECT_EQ(PoolBlockBytes(4097), 8192u);
    EXPECT_EQ(PoolBlockBytes(100000), 131072u);
    EXPECT_EQ(PoolBlockBytes(std::size_t{16} << 20), std::size_t{16} << 20);
    // Past the largest class: a plain allocation of the size asked.
    EXPECT_EQ(PoolBlockBytes((std::size_t{16} << 20) + 1), (std::size_t{16} << 20) + 1);
}

TEST_F(BlockPoolTest, AGivenBlockIsTakenAgainForTheSameClass) {
    void* a = TakePoolBlock(100);
    // Fills the whole class size, 112 bytes for the 100 asked, since all of it belongs to the
    // caller.
    std::memset(a, 0x5a, PoolBlockBytes(100));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
    GivePoolBlock(a, 100);
    EXPECT_EQ(ThreadPoolKeptBytes(), 112u);
    // Another size of the same class gets it; another class does not.
    void* other = TakePoolBlock(200);
    EXPECT_NE(other, a);
    void* again = TakePoolBlock(110);
    EXPECT_EQ(again, a);
    EXPECT_EQ(ThreadPoolKeptBytes(), 0u);
    GivePoolBlock(again, 110);
    GivePoolBlock(other, 200);
    GivePoolBlock(nullptr, 50);
    // 110 rounds up to 112 and 200 to 208; giving the null pointer adds nothing.
    EXPECT_EQ(ThreadPoolKeptBytes(), 112u + 208u);
    ReleaseThreadBlockPool();
    EXPECT_EQ(ThreadPoolKeptBytes(), 0u);
}

TEST_F(BlockPoolTest, KeptBytesStayBoundedAndHugeBlocksAreNotKept) {
    // The largest class a thread keeps for itself, and the largest of the shared lists.
    for (const std::size_t size : {kBlockPoolSharedBytes / 2, std::size_t{1} << 20}) {
        const bool shared = size >= kBlockPoolSharedBytes;
        const std::size_t limit = shared ? kBlockPoolSharedKeptBytes : kBlockPoolKeptBytes;
        std::vector<void*> blocks;
        // Takes one block more than the limit holds, and takes them all before giving any back, as
        // a block given early would just be handed out again. The last give then finds the lists
        // full.
        for (std::size_t kept = 0; kept <= limit; kept += size) blocks.push_back(TakePoolBlock(size));
        for (void* b : blocks) GivePoolBlock(b, size);
        EXPECT_EQ(ThreadPoolKeptBytes(), shared ? 0u : limit) << size;
        EXPECT_EQ(SharedPoolKeptBytes(), shared ? limit : 0u) << size;
        const std::size_t huge = (std::size_t{16} << 20) + 1;
        GivePoolBlock(TakePoolBlock(huge), huge);
        EXPECT_EQ(ThreadPoolKeptBytes() + SharedPoolKeptBytes(), limit) << size;
        // Without this the blocks kept for the first size would count in the second size's totals.
        ReleaseThreadBlockPool();
        ReleaseSharedBlockPool();
    }
}

TEST_F(BlockPoolTest, LargeBlocksGivenOnOneThreadServeTheNext) {
    const std::size_t size = kBlockPoolSharedBytes;
    void* mine = TakePoolBlock(size);
    std::memset(mine, 0x5a, size);
    GivePoolBlock(mine, size);
    EXPECT_EQ(ThreadPoolKeptBytes(), 0u);
    EXPECT_EQ(SharedPoolKeptBytes(), size);
    void* theirs = nullptr;
    void* second = nullptr;
    std::thread([&] {
        // One byte less rounds up to the same class, so this gets the block given by the main
        // thread and leaves the list empty for the next take.
        theirs = TakePoolBlock(size - 1);
        second = TakePoolBlock(size);
        GivePoolBlock(second, size);
    }).join();
    EXPECT_EQ(theirs, mine);
    // The block given back on the ended thread waits for this one.
    EXPECT_EQ(SharedPoolKeptBytes(), size);
    EXPECT_EQ(TakePoolBlock(size), second);
    GivePoolBlock(second, size);
    GivePoolBlock(theirs, size);
    EXPECT_EQ(SharedPoolKeptBytes(), 2 * size);
    ReleaseSharedBlockPool();
    EXPECT_EQ(SharedPoolKeptBytes(), 0u);
}

// Threads taking and giving large blocks at once each hold their own blocks (their marks
// stay theirs); TSan sees the shared lists' locking.
TEST_F(BlockPoolTest, ThreadsShareTheLargeListsSafely) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &bad] {
            for (int r = 0; r < kRounds; ++r) {
                // Cycles through one, two and four times kBlockPoolSharedBytes, so threads meet on
                // several lists.
                const std::size_t size = kBlockPoolSharedBytes << (r % 3);
                auto* a = static_cast<unsigned char*>(TakePoolBlock(size));
                auto* b = static_cast<unsigned char*>(TakePoolBlock(size));
                std::memset(a, t, size);
                // Marks 0 to 3 and 100 to 103 never coincide, so a block handed to two holders
                // shows up as a wrong byte.
                std::memset(b, t + 100, size);
                if (a[size - 1] != t || b[0] != t + 100 || a == b) ++bad[t];
                GivePoolBlock(b, size);
                GivePoolBlock(a, size);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
    // How many blocks stay depends on how the threads interleave, so only bounds can be checked.
    EXPECT_LE(SharedPoolKeptBytes(), kBlockPoolSharedKeptBytes);
    EXPECT_GT(SharedPoolKeptBytes(), 0u);
}

TEST_F(BlockPoolTest, EveryThreadKeepsItsOwnBlocks) {
    void* mine = TakePoolBlock(64);
    GivePoolBlock(mine, 64);
    void* theirs = nullptr;
    std::thread([&] {
        theirs = TakePoolBlock(64);
        // A block taken here may be given back on the main thread.
        EXPECT_EQ(ThreadPoolKeptBytes(), 0u);
    }).join();
    // The first block is still kept by the main thread, so its address cannot have been reused.
    EXPECT_NE(theirs, mine);
    // Lands on the giving thread's list, not the taker's: 64 + 64 = 128.
    GivePoolBlock(theirs, 64);
    EXPECT_EQ(ThreadPoolKeptBytes(), 128u);
}

}  // namespace
