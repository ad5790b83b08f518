#include "geometry/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct BlockPoolTest : ::testing::Test {
    void SetUp() override { ReleaseThreadBlockPool(); }
    void TearDown() override { ReleaseThreadBlockPool(); }
};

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
    EXPECT_EQ(ThreadPoolKeptBytes(), 112u + 208u);
    ReleaseThreadBlockPool();
    EXPECT_EQ(ThreadPoolKeptBytes(), 0u);
}

TEST_F(BlockPoolTest, KeptBytesStayBoundedAndHugeBlocksAreNotKept) {
    const std::size_t size = std::size_t{1} << 20;
    std::vector<void*> blocks;
    for (std::size_t kept = 0; kept <= kBlockPoolKeptBytes; kept += size)
        blocks.push_back(TakePoolBlock(size));
    for (void* b : blocks) GivePoolBlock(b, size);
    EXPECT_EQ(ThreadPoolKeptBytes(), kBlockPoolKeptBytes);
    const std::size_t huge = (std::size_t{16} << 20) + 1;
    GivePoolBlock(TakePoolBlock(huge), huge);
    EXPECT_EQ(ThreadPoolKeptBytes(), kBlockPoolKeptBytes);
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
    EXPECT_NE(theirs, mine);
    GivePoolBlock(theirs, 64);
    EXPECT_EQ(ThreadPoolKeptBytes(), 128u);
}

}  // namespace
