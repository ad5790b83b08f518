#include "geometry/ordinal_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "case_name.h"

namespace {

struct TableCase {
    const char* name;
    std::size_t limit;  // ordinals below it
};
using zq::test::PrintTo;

class OrdinalTables : public ::testing::TestWithParam<TableCase> {};

// The values a table of this limit holds: none, unset, the ends and some between, the ones
// that fill the entry's bytes first.
std::vector<std::int32_t> Values(std::size_t limit) {
    std::vector<std::int32_t> out{-1, -2, 0, static_cast<std::int32_t>(limit - 1)};
    for (std::size_t v = 1; v < limit; v = 2 * v + 1) out.push_back(static_cast<std::int32_t>(v));
    out.push_back(static_cast<std::int32_t>(limit / 2));
    return out;
}

// Entries set in any order keep their values, and setting one leaves its neighbours, whose
// bytes it shares, as they were.
TEST_P(OrdinalTables, SetEntriesKeepTheirValuesInAnyOrder) {
    const std::size_t limit = GetParam().limit;
    const std::vector<std::int32_t> values = Values(limit);
    constexpr std::size_t kEntries = 600;
    OrdinalTable table(kEntries, limit);
    ASSERT_EQ(table.size(), kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) ASSERT_EQ(table[i], -2) << i;
    std::vector<std::int32_t> expected(kEntries, -2);
    std::vector<std::size_t> order(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // Twice over, so that every value overwrites another.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t k = 0; k < kEntries; ++k) {
            const std::size_t i = order[k];
            expected[i] = values[(k + round * 3) % values.size()];
            table.Set(i, expected[i]);
        }
        for (std::size_t i = 0; i < kEntries; ++i)
            ASSERT_EQ(table[i], expected[i]) << "round " << round << " at " << i;
    }
}

// Appending writes past the entry: the entries before stay, and a table emptied and filled
// again reads only the new ones.
TEST_P(OrdinalTables, AppendedEntriesReadBackInOrder) {
    const std::size_t limit = GetParam().limit;
    const std::vector<std::int32_t> values = Values(limit);
    const std::size_t n = 3 * values.size() + 1;
    OrdinalTable table;
    for (int round = 0; round < 2; ++round) {
        table.reserve(n, limit);
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(table.capacity(), n);
        for (std::size_t i = 0; i + 1 < n; ++i) table.push_back(values[(i + round) % values.size()]);
        // The rest through a writer, counted afterwards.
        table.Write().Append(n - 1, values[round]);
        table.Appended(1);
        ASSERT_EQ(table.size(), n);
        for (std::size_t i = 0; i + 1 < n; ++i) EXPECT_EQ(table[i], values[(i + round) % values.size()]) << i;
        EXPECT_EQ(table[n - 1], values[round]);
    }
    OrdinalTable other;
    other.swap(table);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(other.size(), n);
    EXPECT_EQ(other[0], values[1]);
}

INSTANTIATE_TEST_SUITE_P(Limits, OrdinalTables,
                         ::testing::Values(TableCase{"one", 1}, TableCase{"a_thousand", 1000},
                                           TableCase{"three_bytes_full", 0xFFFFFE},
                                           TableCase{"four_bytes", 0xFFFFFF}, TableCase{"large", 0x7FFFFFF0}),
                         zq::test::CaseName());

}  // namespace
