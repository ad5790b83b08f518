// The nearest hit of a selection pass, from hit records laid out as GL writes them.

#include "view/select_hits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Record {
    std::uint32_t nearDepth;
    std::uint32_t name;
};

// One name per record: count, smallest depth, largest depth, the name.
std::vector<std::uint32_t> Buffer(const std::vector<Record>& records) {
    std::vector<std::uint32_t> words;
    for (const Record& r : records) words.insert(words.end(), {1u, r.nearDepth, r.nearDepth + 1u, r.name});
    return words;
}

constexpr std::uint32_t kFar = 0xFFFFFFFFu;       // 2^32 - 1
constexpr std::uint32_t kBelowFar = 0xFFFFFFFEu;  // 2^32 - 2

struct NearestCase {
    const char* name;
    std::vector<Record> records;
    int nearestName;  // -1: none chosen
};

class NearestHit : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestHit, IsTheSmallestDepthBelowTheReservedOnes) {
    const NearestCase& c = GetParam();
    const std::vector<std::uint32_t> words = Buffer(c.records);
    const auto hits = DecodeSelectBuffer(words.data(), static_cast<int>(c.records.size()), words.size());
    ASSERT_EQ(hits.size(), c.records.size());
    const auto nearest = NearestSelectHit(hits);
    if (c.nearestName < 0) {
        EXPECT_FALSE(nearest.has_value()) << nearest->names.front();
    } else {
        ASSERT_TRUE(nearest.has_value());
        ASSERT_EQ(nearest->names.size(), 1u);
        EXPECT_EQ(static_cast<int>(nearest->names.front()), c.nearestName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, NearestHit,
    ::testing::Values(NearestCase{"NoHit", {}, -1}, NearestCase{"OneHit", {{1000, 7}}, 7},
                      NearestCase{"NearerSecond", {{90000, 1}, {4000, 2}}, 2},
                      NearestCase{"NearerFirst", {{4000, 1}, {90000, 2}}, 1},
                      NearestCase{"NearestInTheMiddle", {{5000, 1}, {10, 2}, {6000, 3}}, 2},
                      NearestCase{"TieKeepsTheEarlier", {{300, 4}, {300, 5}}, 4},
                      NearestCase{"DepthZero", {{7, 1}, {0, 2}}, 2},
                      // Depths compare as unsigned: 2^31 and more lie farther, not nearer.
                      NearestCase{"HighBitIsFar", {{0x80000000u, 1}, {0x7FFFFFFFu, 2}}, 2},
                      NearestCase{"JustBelowTheReserved", {{kBelowFar - 1, 3}}, 3},
                      NearestCase{"AtTwoPow32MinusTwoAlone", {{kBelowFar, 3}}, -1},
                      NearestCase{"AtTwoPow32MinusOneAlone", {{kFar, 3}}, -1},
                      NearestCase{"ReservedFirstThenANearOne", {{kFar, 1}, {kBelowFar, 2}, {50, 3}}, 3},
                      NearestCase{"OnlyReserved", {{kBelowFar, 1}, {kFar, 2}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectBuffer, RecordsWithSeveralNamesAndAnOverflow) {
    // Two names in the first record, none in the second, one in the third.
    const std::vector<std::uint32_t> words = {2, 500, 600, 11, 12, 0, 100, 200, 1, 40, 50, 13};
    const auto hits = DecodeSelectBuffer(words.data(), 3, words.size());
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].names, (std::vector<std::uint32_t>{11, 12}));
    EXPECT_TRUE(hits[1].names.empty());
    EXPECT_EQ(hits[2].depth, 40u);
    EXPECT_EQ(NearestSelectHit(hits)->names, std::vector<std::uint32_t>{13});
    // GL reports an overflowing buffer with a negative count: no hits.
    EXPECT_TRUE(DecodeSelectBuffer(words.data(), -1, words.size()).empty());
    // A record that runs past the buffer ends the list (its name count is garbage).
    const std::vector<std::uint32_t> cut = {1, 10, 20, 5, 0xFFFFFFF0u, 30, 40};
    const auto partial = DecodeSelectBuffer(cut.data(), 2, cut.size());
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].names, std::vector<std::uint32_t>{5});
}

}  // namespace
