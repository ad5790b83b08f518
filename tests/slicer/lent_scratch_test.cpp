#include "slicer/lent_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each test lends its own kind: the stocks live as long as the program.
template <int Kind>
struct Scratch {
    std::vector<int> room;
    int owner = -1;
};

TEST(LentScratch, LeasesAtOnceGetTheirOwnAndAnEndedOneIsLentAgain) {
    using S = Scratch<0>;
    S* first = nullptr;
    {
        const CLentScratch<S> a;
        const CLentScratch<S> b;
        EXPECT_NE(&*a, &*b);
        EXPECT_EQ(CLentScratch<S>::Made(), 2u);
        (*a).room.resize(1000);
        first = &*a;
    }
    // The last given back (a, which ends after b) comes first, its room kept; none is made
    // while one waits.
    const CLentScratch<S> c;
    EXPECT_EQ(&*c, first);
    EXPECT_GE((*c).room.capacity(), 1000u);
    {
        const CLentScratch<S> d;
        EXPECT_NE(&*d, &*c);
    }
    EXPECT_EQ(CLentScratch<S>::Made(), 2u);
}

TEST(LentScratch, AScratchGivenBackOnOneThreadServesAnother) {
    using S = Scratch<1>;
    S* lent = nullptr;
    std::thread([&] {
        const CLentScratch<S> a;
        lent = &*a;
    }).join();
    const CLentScratch<S> b;
    EXPECT_EQ(&*b, lent);
    EXPECT_EQ(CLentScratch<S>::Made(), 1u);
}

// No two threads hold one scratch at once, and no more are made than threads lend at once.
TEST(LentScratch, ThreadsNeverShareALease) {
    using S = Scratch<2>;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &clashes] {
            for (int r = 0; r < kRounds; ++r) {
                const CLentScratch<S> lent;
                S& s = *lent;
                s.owner = t;
                s.room.assign(16, t);
                for (int v : s.room) clashes += v != t ? 1 : 0;
                clashes += s.owner != t ? 1 : 0;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_GE(CLentScratch<S>::Made(), 1u);
    EXPECT_LE(CLentScratch<S>::Made(), static_cast<std::size_t>(kThreads));
}

}  // namespace
