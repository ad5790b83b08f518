/*
 * Packs rectangular parts through AutoLayout and AutoLayoutGenome and checks where they land. A
 * request points at the caller's sizes and results, so a test keeps both arrays and reads the
 * centres from the second after the call; z there is 1 for a turned part and 0 otherwise. Both
 * functions return 1 for a finished layout and 0 for a refusal, and the refusal tests fill the
 * results beforehand to show that they stay untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/layout/layout_random.h"
#include "toolpath/model_services.h"

namespace {

TEST(AutoLayout, GenerationCountFollowsThePartCount) {
    EXPECT_EQ(LayoutGenerationCount(1), 30);
    EXPECT_EQ(LayoutGenerationCount(5), 100);
    EXPECT_EQ(LayoutGenerationCount(12), 200);
    EXPECT_EQ(LayoutGenerationCount(40), 200);
}

// Parts laid out in the strip: inside 0..width, never overlapping (touching allowed), turned
// ones with x and y exchanged.
void ExpectPackedInStrip(const std::vector<CPoint3D>& sizes, const std::vector<CPoint3D>& results,
                         double width) {
    const std::size_t n = sizes.size();
    std::vector<double> x0(n), x1(n), y0(n), y1(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CPoint3D& r = results[i];
        // Checked with ASSERT because the choice of width and height below rests on z being
        // exactly 0 or 1.
        ASSERT_TRUE(r.z == 0.0 || r.z == 1.0);
        EXPECT_EQ(r.x, std::trunc(r.x));
        EXPECT_EQ(r.y, std::trunc(r.y));
        const double w = r.z == 1.0 ? sizes[i].y : sizes[i].x;
        const double h = r.z == 1.0 ? sizes[i].x : sizes[i].y;
        // Centres are truncated to whole millimetres: up to 1 mm to the left and down.
        x0[i] = r.x - w / 2, x1[i] = r.x + w / 2, y0[i] = r.y - h / 2, y1[i] = r.y + h / 2;
        // A part 13 wide at the left border has its centre at 6.5, cut to 6, so its edge reads
        // -0.5.
        EXPECT_GE(x0[i], -1.0);
        // No slack on this side, since truncation never moves a positive centre to the right.
        EXPECT_LE(x1[i], width);
        EXPECT_GE(y0[i], -1.0);
        for (std::size_t j = 0; j < i; ++j) {
            // The largest of the four separations: positive when the parts are apart along some
            // axis, 0 when they touch, negative only when they overlap along both. Truncation
            // shifts one centre against the other by less than 1, hence the -1.
            const double gap = std::max({x0[j] - x1[i], x0[i] - x1[j], y0[j] - y1[i], y0[i] - y1[j]});
            EXPECT_GE(gap, -1.0) << "parts " << j << " and " << i;
        }
    }
}

// Sides run from 13 to 43 and from 13 to 41 without any random source, so each run packs the same
// parts; part 5 is 17 by 20.
std::vector<CPoint3D> MixedSizes(int n) {
    std::vector<CPoint3D> sizes;
    for (int i = 0; i < n; ++i) {
        sizes.emplace_back(13 + (i * 7) % 31, 13 + (i * 13) % 29, 10);
    }
    return sizes;
}

TEST(AutoLayout, PacksThePartsIntoThePlateWidth) {
    const std::vector<CPoint3D> sizes = MixedSizes(12);
    std::vector<CPoint3D> results(sizes.size());
    LayoutRequest request{12, sizes.data(), results.data(), 0.0, 200.0, 250.0, 200.0};
    ASSERT_EQ(AutoLayout(request), 1);
    ExpectPackedInStrip(sizes, results, 200.0);
}

TEST(AutoLayout, TheSameSeedGivesTheSameLayout) {
    const std::vector<CPoint3D> sizes = MixedSizes(8);
    auto run = [&](std::uint32_t seed) {
        std::vector<CPoint3D> results(sizes.size());
        LayoutRequest request{8, sizes.data(), results.data(), 0.0, 150.0, 150.0, 100.0};
        // A new generator for each run, because a shared one would carry its state from the first
        // layout into the second.
        CLayoutRandom random(seed);
        EXPECT_EQ(AutoLayout(request, {}, &random), 1);
        std::vector<double> flat;
        // Flattened to plain doubles so that two layouts compare exactly, turn marks included.
        for (const CPoint3D& r : results) flat.insert(flat.end(), {r.x, r.y, r.z});
        return flat;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_EQ(run(CLayoutRandom::kDefaultSeed), run(CLayoutRandom::kDefaultSeed));
}

TEST(AutoLayout, APartWiderThanThePlateWidensTheStripAndTurns) {
    // The lesser side plus one (251) exceeds the plate's 200: the strip becomes 251 wide and
    // the 300 mm side is turned along y.
    const std::vector<CPoint3D> sizes{{300, 250, 10}};
    std::vector<CPoint3D> results(1);
    LayoutRequest request{1, sizes.data(), results.data(), 0.0, 200.0, 200.0, 100.0};
    ASSERT_EQ(AutoLayout(request), 1);
    EXPECT_EQ(results[0].z, 1.0);
    // The turned part is 250 across and 300 deep and sits in the corner, so its centre is 125,
    // 150.
    EXPECT_EQ(results[0].x, 125.0);
    EXPECT_EQ(results[0].y, 150.0);
}

TEST(AutoLayout, NoPartsWritesNothing) {
    // Null arrays are accepted here because a count of 0 leaves nothing to read or write; with a
    // count of 2 they are refused.
    LayoutRequest request{0, nullptr, nullptr, 0.0, 200.0, 200.0, 100.0};
    EXPECT_EQ(AutoLayout(request), 1);
}

struct RefusedCase {
    const char* name;
    int count;
    CPoint3D size;
    double plate[3];
    AutoLayoutOptions options;
};

class AutoLayoutRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AutoLayoutRefuses, OutOfRangeValuesAndWritesNothing) {
    const RefusedCase& c = GetParam();
    // Counts such as -1 or kMaxLayoutParts + 1 cannot size the arrays, so those cases get four
    // parts.
    const std::size_t n = c.count > 0 && c.count <= 4 ? static_cast<std::size_t>(c.count) : 4;
    std::vector<CPoint3D> sizes(n, CPoint3D(10, 10, 10));
    sizes[0] = c.size;
    // A placed part 10 wide has its centre at 4 or more, so -7 can only be the untouched filling.
    std::vector<CPoint3D> results(n, CPoint3D(-7, -7, -7));
    LayoutRequest request{c.count, sizes.data(), results.data(), 0.0, c.plate[0], c.plate[1], c.plate[2]};
    EXPECT_EQ(AutoLayout(request, c.options), 0);
    for (const CPoint3D& r : results) EXPECT_EQ(r.x, -7.0);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each row breaks one rule and keeps the rest valid. NaN has rows of its own because its
// comparisons are all false, so a plain "below or above the limit" test would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoLayoutRefuses,
    ::testing::Values(RefusedCase{"NaNSize", 2, {kNaN, 10, 10}, {200, 200, 100}, {}},
                      RefusedCase{"NegativeSize", 2, {-1, 10, 10}, {200, 200, 100}, {}},
                      RefusedCase{"HugeSize", 2, {1e7, 10, 10}, {200, 200, 100}, {}},
                      RefusedCase{"InfinitePlate", 2, {10, 10, 10}, {kInf, 200, 100}, {}},
                      RefusedCase{"NoPlateDepth", 2, {10, 10, 10}, {200, 0, 100}, {}},
                      RefusedCase{"NaNPlate", 2, {10, 10, 10}, {200, 200, kNaN}, {}},
                      RefusedCase{"NegativeCount", -1, {10, 10, 10}, {200, 200, 100}, {}},
                      RefusedCase{"TooManyParts", kMaxLayoutParts + 1, {10, 10, 10}, {200, 200, 100}, {}},
                      RefusedCase{"NegativePopulation", 2, {10, 10, 10}, {200, 200, 100}, {-3, 0, 0.9, 0.9}},
                      RefusedCase{"TooManyGenerations",
                                  2,
                                  {10, 10, 10},
                                  {200, 200, 100},
                                  {0, AutoLayoutOptions::kMaxGenerations + 1, 0.9, 0.9}},
                      RefusedCase{"RateAboveOne", 2, {10, 10, 10}, {200, 200, 100}, {0, 0, 1.01, 0.9}},
                      RefusedCase{"NaNRate", 2, {10, 10, 10}, {200, 200, 100}, {0, 0, 0.9, kNaN}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoLayout, MissingArraysAreRefused) {
    std::vector<CPoint3D> results(2);
    LayoutRequest request{2, nullptr, results.data(), 0.0, 200.0, 200.0, 100.0};
    EXPECT_EQ(AutoLayout(request), 0);
}

TEST(AutoLayoutGenome, PlacesPartsOnThePlate) {
    // Width and depth alternate, part i at 2i and 2i + 1, and the results hold centres in the same
    // layout.
    const int sizes[] = {20, 10, 15, 15, 30, 8, 12, 22};
    int results[8];
    CLayoutRandom random(3);
    ASSERT_EQ(AutoLayoutGenome(4, 120, 90, sizes, results, &random), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(results[2 * i], sizes[2 * i] / 2);
        EXPECT_LE(results[2 * i], 120 - sizes[2 * i] / 2);
        EXPECT_GE(results[2 * i + 1], sizes[2 * i + 1] / 2);
        EXPECT_LE(results[2 * i + 1], 90 - sizes[2 * i + 1] / 2);
    }
}

// A side of 120 on a plate of 120 is already too large.
TEST(AutoLayoutGenome, RefusesPartsNotSmallerThanThePlate) {
    const int sizes[] = {20, 10, 120, 8};
    int results[4] = {-7, -7, -7, -7};
    EXPECT_EQ(AutoLayoutGenome(2, 120, 90, sizes, results), 0);
    EXPECT_EQ(results[0], -7);
    EXPECT_EQ(AutoLayoutGenome(1, 0, 90, sizes, results), 0);
    EXPECT_EQ(AutoLayoutGenome(-1, 120, 90, sizes, results), 0);
    EXPECT_EQ(AutoLayoutGenome(0, 120, 90, nullptr, nullptr), 1);
}

}  // namespace
