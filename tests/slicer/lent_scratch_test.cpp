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

// A shelf of Scratch<Kind> that counts the ones it frees.
template <int Kind>
struct CountingShelf {
    static inline std::atomic<int> freed{0};
    CScratchShelf shelf{[]() -> void* { return new Scratch<Kind>; },
                        [](void* s) {
                            delete static_cast<Scratch<Kind>*>(s);
                            ++freed;
                        }};
};

// Threads taking scratch of type S from `shelf` and giving it back, `rounds` times each, all
// at once: how often one found another's marks in what it held.
template <class S>
int ClashesOfThreadsLending(CScratchShelf& shelf, int threadCount, int rounds) {
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, rounds, &shelf, &clashes] {
            for (int r = 0; r < rounds; ++r) {
                auto* s = static_cast<S*>(shelf.Take());
                s->owner = t;
                s->room.assign(16, t);
                for (int v : s->room) clashes += v != t ? 1 : 0;
                clashes += s->owner != t ? 1 : 0;
                shelf.GiveBack(s);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    return clashes.load();
}

// A shelf lends the latest given back first, makes one only when none waits, and frees only
// the ones waiting; no two threads hold one at once.
TEST(ScratchShelf, LendsTheLatestBackAndFreesOnlyTheWaitingOnes) {
    CountingShelf<3> counting;
    CScratchShelf& shelf = counting.shelf;
    std::atomic<int>& freed = CountingShelf<3>::freed;
    void* a = shelf.Take();
    void* b = shelf.Take();
    EXPECT_NE(a, b);
    shelf.GiveBack(b);
    shelf.GiveBack(a);
    EXPECT_EQ(shelf.Take(), a);
    EXPECT_EQ(shelf.Made(), 2u);
    shelf.FreeIdle();
    EXPECT_EQ(freed.load(), 1);  // b; a is lent
    EXPECT_EQ(shelf.Made(), 1u);
    shelf.GiveBack(a);
    EXPECT_EQ(shelf.Take(), a);

    constexpr int kThreads = 4;
    EXPECT_EQ(ClashesOfThreadsLending<Scratch<3>>(shelf, kThreads, 2000), 0);
    EXPECT_LE(shelf.Made(), static_cast<std::size_t>(kThreads) + 1);
    shelf.GiveBack(a);
    shelf.FreeIdle();
    EXPECT_EQ(shelf.Made(), 0u);
}

// While a CNoIdleScratch lives, nothing waits on a shelf: the waiting ones go when it is made,
// a scratch given back is freed, and a lease is made anew; nested ones keep that until the
// last ends, a switched-off one changes nothing, and the shelf keeps scratch again after.
TEST(ScratchShelf, NothingWaitsWhileNoIdleScratchLives) {
    CountingShelf<4> counting;
    CScratchShelf& shelf = counting.shelf;
    std::atomic<int>& freed = CountingShelf<4>::freed;
    void* a = shelf.Take();
    void* b = shelf.Take();
    shelf.GiveBack(b);
    {
        const CNoIdleScratch off(false);
        shelf.GiveBack(a);
        EXPECT_EQ(freed.load(), 0);
        EXPECT_EQ(shelf.Made(), 2u);
        EXPECT_EQ(shelf.Take(), a);
    }
    {
        const CNoIdleScratch outer;
        EXPECT_EQ(freed.load(), 1);  // b, waiting
        EXPECT_EQ(shelf.Made(), 1u);
        {
            const CNoIdleScratch inner;
            shelf.GiveBack(a);
            EXPECT_EQ(freed.load(), 2);
            EXPECT_EQ(shelf.Made(), 0u);
        }
        // The outer one still lives.
        auto* c = static_cast<Scratch<4>*>(shelf.Take());
        EXPECT_EQ(c->room.capacity(), 0u);
        EXPECT_EQ(shelf.Made(), 1u);
        shelf.GiveBack(c);
        EXPECT_EQ(freed.load(), 3);
        EXPECT_EQ(shelf.Made(), 0u);

        // Threads lending at once still hold their own, and none is left over.
        EXPECT_EQ(ClashesOfThreadsLending<Scratch<4>>(shelf, 4, 500), 0);
        EXPECT_EQ(shelf.Made(), 0u);
    }
    void* d = shelf.Take();
    const int before = freed.load();
    shelf.GiveBack(d);
    EXPECT_EQ(freed.load(), before);
    EXPECT_EQ(shelf.Made(), 1u);
    EXPECT_EQ(shelf.Take(), d);
    shelf.GiveBack(d);
    shelf.FreeIdle();
    EXPECT_EQ(shelf.Made(), 0u);
}

}  // namespace
