#include "toolpath/rand_skip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolpath/prog_cmd.h"

namespace {

std::vector<int> NextDraws() {
    std::vector<int> out;
    for (int i = 0; i < 70; ++i) out.push_back(std::rand());
    return out;
}

// The draws that follow `draws` draws made one by one, from a seed and `before` draws.
std::vector<int> AfterPlainDraws(unsigned seed, int before, std::uint64_t draws) {
    std::srand(seed);
    for (int i = 0; i < before; ++i) static_cast<void>(std::rand());
    for (std::uint64_t i = 0; i < draws; ++i) static_cast<void>(std::rand());
    return NextDraws();
}

std::vector<int> AfterSkip(unsigned seed, int before, std::uint64_t draws) {
    std::srand(seed);
    for (int i = 0; i < before; ++i) static_cast<void>(std::rand());
    SkipRandDraws(draws);
    return NextDraws();
}

struct SkipCase {
    unsigned seed;
    int before;  // draws before the skip: the ring's read position
    std::uint64_t draws;
};

class SkipTable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipTable, LeavesRandWhereTheDrawsDo) {
    const SkipCase c = GetParam();
    EXPECT_EQ(AfterPlainDraws(c.seed, c.before, c.draws), AfterSkip(c.seed, c.before, c.draws));
}

// Around the jump's threshold, multiples of the ring's length and beside them, and long runs.
INSTANTIATE_TEST_SUITE_P(Draws, SkipTable,
                         ::testing::Values(SkipCase{1, 0, 0}, SkipCase{1, 0, 1}, SkipCase{7, 3, 31},
                                           SkipCase{7, 0, 16383}, SkipCase{7, 0, 16384},
                                           SkipCase{7, 5, 16385}, SkipCase{99, 28, 31 * 1000},
                                           SkipCase{99, 29, 31 * 1000 + 1}, SkipCase{3, 30, 31 * 1000 - 1},
                                           SkipCase{12345, 17, 1000003}, SkipCase{0, 1, 4999999}));

// States given by initstate: generators of other degrees (drawn plainly) and one of the
// known degree in a buffer of the caller's.
class StateSize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StateSize, LeavesRandWhereTheDrawsDo) {
    alignas(std::int32_t) char plain[256];
    alignas(std::int32_t) char skipped[256];
    const std::size_t size = GetParam();
    char* own = initstate(5, plain, size);
    for (int i = 0; i < 3; ++i) static_cast<void>(std::rand());
    for (int i = 0; i < 50000; ++i) static_cast<void>(std::rand());
    const std::vector<int> expected = NextDraws();
    initstate(5, skipped, size);
    for (int i = 0; i < 3; ++i) static_cast<void>(std::rand());
    SkipRandDraws(50000);
    const std::vector<int> got = NextDraws();
    setstate(own);
    EXPECT_EQ(expected, got);
}

INSTANTIATE_TEST_SUITE_P(Bytes, StateSize, ::testing::Values(8, 32, 64, 128, 256));

TEST(SkipRandomized, IsTheDrawsOfThatManyRecords) {
    std::srand(41);
    ProgCmd unused;
    for (int i = 0; i < 7000; ++i) ProgCmd::Randomize(unused);
    const std::vector<int> expected = NextDraws();
    std::srand(41);
    ProgCmd::SkipRandomized(7000);
    EXPECT_EQ(expected, NextDraws());
}

}  // namespace
