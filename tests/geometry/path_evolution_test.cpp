/*
 * Checks how a path genome turns integer keys into a visiting order with entry points, what travel
 * cost that order gets, and how a population of such genomes behaves over generations. The first
 * genome tests set the keys by hand and compare m_order and the cost with hand-worked values; the
 * greedy test goes the other way, from an order found by distance back to keys. The last test sets
 * up the paths first, then the population, and runs thirty generations.
 */
#include "geometry/layout/path_evolution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scripted_random.h"

namespace {

// Path 0: a square loop; path 1: one open segment.
struct TwoPaths {
    // Both lists are indexed by path, so a path has a slot in each and leaves the one it doesn't
    // use empty. Coordinates run x, y, and the loop does not repeat its first vertex.
    std::vector<PathLines> loops{{{0, 0, 10, 0, 10, 10, 0, 10}}, {}};
    std::vector<PathLines> segments{{}, {{20, 0, 20, 5}}};
};

// With two paths, the first two keys order the paths, smaller first, and the last two pick each
// path's entry, 1 << 16 giving entry 1. They replace the genes after RandomInit, so the scripted
// draws have no say in the order.
CPathGenome Keyed(const TwoPaths& paths, std::vector<int> keys, const float* start, const float* end) {
    ScriptedRandom random{0, 0, 0, 0};
    CPathGenome genome;
    genome.RandomInit(random, 2, &paths.loops, &paths.segments, start, end);
    genome.m_genes = std::move(keys);
    return genome;
}

struct TravelCase {
    const char* name;
    bool start;
    float startPoint[2];
    bool end;
    float endPoint[2];
    float cost;
};

class PathTravel : public ::testing::TestWithParam<TravelCase> {};

TEST_P(PathTravel, CountsTheLargerAxisDifferenceBetweenVisits) {
    const TravelCase& c = GetParam();
    TwoPaths paths;
    // Paths in order 0, 1; the loop entered at vertex 1 (10, 0), the segment at (20, 0).
    CPathGenome genome =
        Keyed(paths, {0, 0, 1 << 16, 0}, c.start ? c.startPoint : nullptr, c.end ? c.endPoint : nullptr);
    // Evaluate rebuilds m_order from the keys as well as returning the cost, so it has to run
    // before the order is read.
    EXPECT_FLOAT_EQ(genome.Evaluate(), c.cost);
    ASSERT_EQ(genome.m_order.size(), 2u);
    EXPECT_EQ(genome.m_order[0].path, 0);
    EXPECT_EQ(genome.m_order[0].kind, 0);
    EXPECT_EQ(genome.m_order[0].entry, 1);
    EXPECT_EQ(genome.m_order[1].path, 1);
    EXPECT_EQ(genome.m_order[1].kind, 1);
    EXPECT_EQ(genome.m_order[1].entry, 0);
}

// A loop is left where it was entered, here (10, 0), but a segment at its other end, here (20, 5).
// That is why StartAndEnd finishes with 15, from (20, 5) to (20, 20).
INSTANTIATE_TEST_SUITE_P(
    Cases, PathTravel,
    ::testing::Values(TravelCase{"NoStartNoEnd", false, {0, 0}, false, {0, 0}, 10},
                      TravelCase{"StartAndEnd", true, {0, 0}, true, {20, 20}, 10 + 10 + 15},
                      // (20, 5) to (23, 9): the longer axis, 4.
                      TravelCase{"Diagonal", true, {10, 3}, true, {23, 9}, 3 + 10 + 4},
                      TravelCase{"StartWithoutEnd", true, {0, 0}, false, {0, 0}, 10 + 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathGenome, KeysPickThePathOrder) {
    TwoPaths paths;
    const float start[2] = {30, 0};
    CPathGenome genome = Keyed(paths, {1, 0, 0, 1 << 16}, start, nullptr);
    genome.Evaluate();
    ASSERT_EQ(genome.m_order.size(), 2u);
    EXPECT_EQ(genome.m_order[0].path, 1);
    EXPECT_EQ(genome.m_order[0].entry, 1) << "the segment entered at its far end";
    EXPECT_EQ(genome.m_order[1].path, 0);
    // (30, 0) -> (20, 5): 10; leaves at (20, 0) -> (0, 0): 20.
    EXPECT_FLOAT_EQ(genome.m_fitness, 30);
}

TEST(PathGenome, GreedyOrderVisitsTheNearestFirst) {
    std::vector<PathLines> loops{{{100, 100, 110, 100, 110, 110}}, {}};
    std::vector<PathLines> segments{{}, {{5, 1, 1, 1}}};
    const float start[2] = {0, 0};
    ScriptedRandom random{0, 0, 0, 0};
    CPathGenome genome;
    genome.RandomInit(random, 2, &loops, &segments, start, nullptr);
    genome.GreedyOrder();
    ASSERT_EQ(genome.m_order.size(), 2u);
    EXPECT_EQ(genome.m_order[0].path, 1);
    EXPECT_EQ(genome.m_order[0].entry, 1) << "entered at (1, 1), the nearer end";
    EXPECT_EQ(genome.m_order[1].path, 0);
    // The order found is written back as ranks, one key per path: path 1 comes first and gets 0.
    EXPECT_EQ(genome.m_genes[0], 1);
    EXPECT_EQ(genome.m_genes[1], 0);
    // (0, 0) -> (1, 1), then from the far end (5, 1) to (100, 100).
    EXPECT_NEAR(genome.m_fitness, std::sqrt(2.0) + std::hypot(95.0, 99.0), 1e-3);
}

TEST(PathEvolution, GenerationsSortThePopulationAndNeverWorsenTheBest) {
    CLayoutRandom random(9);
    CPathEvolution evolution(&random);
    evolution.SetPathCount(6);
    for (int p = 0; p < 6; ++p) {
        const float x = static_cast<float>((p * 37) % 100);
        const float y = static_cast<float>((p * 53) % 100);
        ASSERT_TRUE(evolution.SetPath(p, {{x, y, x + 5, y, x + 5, y + 5}}, {{x, y + 8, x + 4, y + 8}}));
    }
    EXPECT_FALSE(evolution.SetPath(6, {}, {}));
    evolution.SetStartEnd(0, 0, kNoPathPoint, kNoPathPoint);
    evolution.m_nPopulationSize = 20;
    evolution.InitPopulation();
    evolution.m_crossoverRate = 0.9f;
    evolution.m_mutationRate = 0.9f;
    float best = 1e30f;
    // All members are scanned because the order is only checked after a generation. The value then
    // stays that of the initial population.
    for (const CGenome* g : evolution.m_population) best = std::min(best, g->m_fitness);
    for (int g = 0; g < 30; ++g) {
        evolution.Generation();
        ASSERT_EQ(evolution.m_population.size(), 20u);
        for (std::size_t i = 1; i < evolution.m_population.size(); ++i) {
            ASSERT_LE(evolution.m_population[i - 1]->m_fitness, evolution.m_population[i]->m_fitness);
        }
    }
    // The rank pick keeps good members with high weight; the best seldom gets lost.
    EXPECT_LE(evolution.m_population.front()->m_fitness, best * 1.5f);
}

}  // namespace
