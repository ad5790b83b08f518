#include "toolpath/step_series.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "toolpath/prog_cmd.h"

namespace {

struct SeriesCase {
    std::int32_t n, steps, change, first;
};

class StepSeries : public ::testing::TestWithParam<SeriesCase> {};

// Worked by hand: N = 0x0FFFFFFF / n; (N n + 512 steps + 511 - ((n (n-1) change) >> 1)) / n - N.
TEST_P(StepSeries, FirstIncrement) {
    const auto& c = GetParam();
    EXPECT_EQ(c.first, StepSeriesFirstIncrement(c.n, c.steps, c.change));
    if (c.n * 512LL * std::abs(c.steps) < (1LL << 30) &&
        c.n * (c.n - 1LL) * std::abs(c.change) < (1LL << 30)) {
        // Without wrapping, the increments add up to the steps (rounded down in 1/512).
        const long long sum =
            static_cast<long long>(c.n) * c.first + static_cast<long long>(c.change) * c.n * (c.n - 1) / 2;
        EXPECT_EQ(c.steps, static_cast<std::int32_t>(sum >= 0 ? sum / 512 : -((-sum + 511) / 512)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StepSeries,
                         ::testing::Values(SeriesCase{1, 10, 0, 5631}, SeriesCase{4, 10, 0, 1407},
                                           SeriesCase{4, 10, 100, 1257}, SeriesCase{4, -10, 0, -1153},
                                           SeriesCase{3, 7, -50, 1415},
                                           // The product n (n - 1) change wraps in 32 bits.
                                           SeriesCase{500, 0, 32767, 414569},
                                           // The sum wraps in 32 bits.
                                           SeriesCase{500, 4000000, 0, -4493933}));

TEST(StepSeries, TruncationSaturates) {
    EXPECT_EQ(0, TruncToInt32(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(2147483647, TruncToInt32(1e30));
    EXPECT_EQ(-2147483647 - 1, TruncToInt32(-1e30));
    EXPECT_EQ(-2, TruncToInt32(-2.9));
}

// The float form compares in float; it must give what the exact widening to double gives,
// at the bounds, the floats beside them, the special values and a sweep of bit patterns.
TEST(StepSeries, FloatTruncationMatchesTheDoubleOne) {
    std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.99f, 1.0f, -2.9f, 2147483648.0f, -2147483648.0f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min()};
    for (const float bound : {2147483648.0f, -2147483648.0f}) {
        float below = bound;
        float above = bound;
        for (int k = 0; k < 4; ++k) {
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    }
    for (std::uint32_t bits = 0; bits < 0xFFFF0000u; bits += 0x10001u * 7u) values.push_back(std::bit_cast<float>(bits));
    for (const float v : values)
        ASSERT_EQ(TruncToInt32(static_cast<double>(v)), TruncToInt32(v)) << std::bit_cast<std::uint32_t>(v);
}

TEST(StepSeries, SegmentRecordPacksSixteenBitFields) {
    ProgCmd cmd;
    const std::int32_t first[3] = {1257, -1153, 70000};  // the last is cut to 16 bits
    const std::int32_t change[3] = {100, -1, 0};
    ProgCmd::MakeSegment(cmd, 4, 10000, first, change);
    std::uint8_t b[kProgCmdSize];
    cmd.ToBytes(b);
    const std::uint8_t expected[kProgCmdSize] = {4,    0,    0,    0,    4,   0, 0x10, 0x27, 0xE9, 0x04,
                                                 0x7F, 0xFB, 0x70, 0x11, 100, 0, 0xFF, 0xFF, 0,    0};
    EXPECT_EQ(0, std::memcmp(expected, b, sizeof b));
    EXPECT_EQ(4, cmd.GetSegmentField(0));
    EXPECT_EQ(10000, cmd.GetSegmentField(1));
    EXPECT_EQ(-1153, cmd.GetSegmentField(3));
    EXPECT_EQ(-1, cmd.GetSegmentField(6));
}

}  // namespace
