#include "slicer/snap_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The tree's two comparisons, as it makes them.
bool BothComparisonsAbove(double a, double b) {
    return b > a + kPointTreeTolerance && a < b - kPointTreeTolerance;
}

// Heights a little apart and far apart, at every scale the slicer meets and at the binades'
// edges (where the rounding of a + tolerance and b - tolerance changes its step), give what
// the two comparisons give.
TEST(SnapReplay, SurelyAboveIsTheTreesTwoComparisons) {
    const double t = kPointTreeTolerance;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> bases = {0.0, -0.0, 1e-300, 1e-7, -1e-7, 0.3, -0.3, 10.0, -10.0, 123.456,
                                 1e6, -1e6, 1e8, -1e8, 3e9, 1e15, -1e15, 1e300, -1e300};
    for (int e = -30; e <= 60; e += 3) {
        const double p = std::ldexp(1.0, e);
        for (double base : {p, -p}) {
            bases.push_back(base);
            bases.push_back(std::nextafter(base, inf));
            bases.push_back(std::nextafter(base, -inf));
        }
    }
    std::vector<double> gaps = {0.0, t, 2 * t, 3 * t, 4 * t, 5 * t, 8 * t, 1e-3, 1.0, 1e9, 1e200};
    for (double k = 0.5; k < 5; k += 0.125) gaps.push_back(k * t);
    int checked = 0;
    for (double a : bases) {
        for (double gap : gaps) {
            for (double b0 : {a + gap, a - gap}) {
                // The doubles next to each gap too: the cases either side of every threshold.
                double b = b0;
                for (int step = 0; step < 4; ++step) b = std::nextafter(b, -inf);
                for (int step = 0; step < 9; ++step, b = std::nextafter(b, inf)) {
                    ASSERT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
                    ASSERT_EQ(BothComparisonsAbove(b, a), SurelyAbove(b, a)) << b << " " << a;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [a, b] : {std::pair{0.0, inf}, std::pair{-inf, 0.0}, std::pair{inf, inf}, std::pair{-inf, inf},
                               std::pair{nan, 1.0}, std::pair{1.0, nan}, std::pair{1e308, -1e308}}) {
        EXPECT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
        EXPECT_EQ(BothComparisonsAbove(b, a), SurelyAbove(b, a)) << b << " " << a;
    }
    // Random heights spread over many scales, and pairs a few tolerances apart.
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (int i = 0; i < 200000; ++i) {
        const double a = std::ldexp(static_cast<double>(next()) / 9007199254740992.0 - 0.5, static_cast<int>(next() % 80) - 20);
        const double b = a + (static_cast<double>(next() % 2000) / 200.0 - 5.0) * t;
        ASSERT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
    }
}

}  // namespace
