/*
 * Checks the integer-gene layout optimiser from single operations up to whole runs. Genomes with
 * known genes are scored, clamped, mutated and crossed, with ScriptedRandom supplying the draws so
 * that results can be worked out by hand. CLayoutGenome stores a centre and rotation per part,
 * while CLayoutGenome2D stores a placing order that Evaluate decodes into positions. The evolution
 * tests then run seeded generations and check population size and fitness order, where a lower
 * fitness is better.
 */
#include "geometry/layout/layout_evolution.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/layout/layout_evolutionary.h"
#include "geometry/vh_array.h"
#include "scripted_random.h"

namespace {

struct OverlapCase {
    const char* name;
    // The arrays a and b hold centres, sa and sb the full sizes, as x then y. Centre 2 with size 4
    // covers 0 to 4.
    int a[2], b[2], sa[2], sb[2];
    float area;
};

class RectOverlapCases : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(RectOverlapCases, Area) {
    const OverlapCase& c = GetParam();
    EXPECT_FLOAT_EQ(RectOverlapArea(c.a, c.b, c.sa, c.sb), c.area);
    EXPECT_FLOAT_EQ(RectOverlapArea(c.b, c.a, c.sb, c.sa), c.area) << "symmetric";
}

// In Overlapping the squares cover 0..4 by 0..4 and 3..7 by 1..5, which share 1 x 3 = 3. In
// OddHalves, centre 4 with size 3 runs from 2.5 to 5.5 and is cut to 2..5, and centre 6 is cut to
// 4..7, so the shared area is again 1 x 3. Touching edges count as no overlap.
INSTANTIATE_TEST_SUITE_P(Cases, RectOverlapCases,
                         ::testing::Values(OverlapCase{"Apart", {5, 5}, {20, 5}, {4, 4}, {4, 4}, 0},
                                           OverlapCase{"TouchingInX", {2, 2}, {6, 2}, {4, 4}, {4, 4}, 0},
                                           OverlapCase{"TouchingInY", {2, 2}, {2, 6}, {4, 4}, {4, 4}, 0},
                                           OverlapCase{"Overlapping", {2, 2}, {5, 3}, {4, 4}, {4, 4}, 3},
                                           OverlapCase{"Contained", {10, 10}, {10, 10}, {10, 10}, {2, 2}, 4},
                                           // Odd sizes: edges are truncated toward zero.
                                           OverlapCase{"OddHalves", {4, 4}, {6, 4}, {3, 3}, {3, 3}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Genes come in triples of centre x, centre y and rotation, sizes in pairs of width and depth. The
// plate is fixed at 100 by 50.
CLayoutGenome TwoParts(std::vector<int> genes, std::vector<int> sizes) {
    CLayoutGenome genome;
    // The part count has to be taken before sizes is moved away below.
    genome.m_nGeneCount = static_cast<int>(sizes.size() / 2);
    genome.m_genes = std::move(genes);
    genome.m_sizes = std::move(sizes);
    genome.m_nPlateWidth = 100;
    genome.m_nPlateDepth = 50;
    return genome;
}

TEST(LayoutGenome, FitnessIsTheBoundingRectanglePlusThePenalisedOverlap) {
    CLayoutGenome apart = TwoParts({5, 5, 0, 15, 5, 1}, {10, 10, 10, 10});
    // The parts cover 0..10 and 10..20 in x, so they touch without overlapping and the score is
    // width 20 plus depth 10.
    EXPECT_FLOAT_EQ(apart.Evaluate(), 20 + 10);
    EXPECT_FLOAT_EQ(apart.m_secondary, 0);

    CLayoutGenome overlapping = TwoParts({5, 5, 0, 10, 5, 0}, {10, 10, 10, 10});
    // The parts cover 0..10 and 5..15 in x and share 5 x 10 = 50. At 0.3 per unit of area that
    // adds 15, which m_secondary holds on its own.
    EXPECT_FLOAT_EQ(overlapping.Evaluate(), 15 + 10 + 50 * 0.3f);
    EXPECT_FLOAT_EQ(overlapping.m_secondary, 15);

    // The rotation value never changes a footprint.
    CLayoutGenome turned = TwoParts({5, 5, 1, 10, 5, 1}, {10, 10, 10, 10});
    EXPECT_FLOAT_EQ(turned.Evaluate(), overlapping.Evaluate());

    CLayoutGenome empty;
    EXPECT_FLOAT_EQ(empty.Evaluate(), 0);
}

TEST(LayoutGenome, ClampKeepsPartsOnThePlate) {
    CLayoutGenome genome = TwoParts({-5, 60, 0, 200, 3, 0}, {10, 20, 10, 20});
    genome.ClampToPlate();
    // A centre must stay half a size away from the plate edges. With depth 20 on a plate 50 deep,
    // y is held to 10..40, so 60 becomes 40 and 3 becomes 10; with width 10, x is held to 5..95.
    EXPECT_EQ(genome.m_genes, (std::vector<int>{5, 40, 0, 95, 10, 0}));
}

TEST(LayoutGenome, RandomInitDrawsCentresOnThePlateAndRefusesLargeParts) {
    const int sizes[] = {10, 20};
    ScriptedRandom random{95, 31, 3};
    CLayoutGenome genome;
    ASSERT_TRUE(genome.RandomInit(random, 1, 100, 50, sizes));
    // Each centre is the draw modulo the free span plus half the size: 95 mod (100 - 10) = 5, then
    // + 5, and 31 mod (50 - 20) = 1, then + 10. The rotation is 3 mod 2 = 1.
    EXPECT_EQ(genome.m_genes, (std::vector<int>{5 + 5, 1 + 10, 1}));

    // W - width = 0 would be a modulo by zero.
    const int wide[] = {100, 20};
    ScriptedRandom none{};
    EXPECT_FALSE(genome.RandomInit(none, 1, 100, 50, wide));
    // The size check has to come before the first draw, so a refusal leaves the random sequence
    // untouched.
    EXPECT_EQ(none.Count(), 0);
}

TEST(LayoutGenome, MutateExchangesOrNudges) {
    CLayoutGenome exchange = TwoParts({5, 5, 0, 30, 20, 1}, {10, 10, 10, 10});
    ScriptedRandom swapDraws{60, 1, 0};
    exchange.Mutate(swapDraws);
    // A first draw of 60 is no longer below the limit and selects the exchange. Whole triples
    // trade places, so a rotation travels with its centre.
    EXPECT_EQ(exchange.m_genes, (std::vector<int>{30, 20, 1, 5, 5, 0}));

    // a 10 < 60: e 7, f 4 (even) moves part 0 by 13 mod 20 - 10 = 3 in x; g 3 turns it.
    CLayoutGenome nudge = TwoParts({20, 20, 0, 50, 20, 0}, {10, 10, 10, 10});
    ScriptedRandom nudgeDraws{10, 0, 13, 7, 4, 3};
    nudge.Mutate(nudgeDraws);
    EXPECT_EQ(nudge.m_genes, (std::vector<int>{23, 20, 1, 50, 20, 0}));
    EXPECT_TRUE(nudgeDraws.Exhausted());
}

TEST(LayoutEvolution, EveryGenerationLeavesTheBestFirst) {
    const int sizes[] = {20, 10, 15, 15, 30, 8, 12, 22, 9, 9, 18, 6};
    CLayoutRandom random(11);
    CLayoutEvolution evolution(&random);
    evolution.m_nPopulationSize = 18;
    ASSERT_TRUE(evolution.InitPopulation(6, 120, 90, sizes));
    evolution.m_crossoverRate = 0.9f;
    evolution.m_mutationRate = 0.9f;
    for (int g = 0; g < 40; ++g) {
        evolution.Generation();
        ASSERT_EQ(evolution.m_population.size(), 18u);
        // Generation must leave no genome behind in m_offspring, since the next round starts from
        // that list.
        EXPECT_TRUE(evolution.m_offspring.empty());
        for (std::size_t i = 1; i < evolution.m_population.size(); ++i) {
            ASSERT_LE(evolution.m_population[i - 1]->m_fitness, evolution.m_population[i]->m_fitness);
        }
    }
    // The cast relies on InitPopulation filling the population with CLayoutGenome objects, as the
    // base class pointers do not show the genes.
    const auto& best = *static_cast<CLayoutGenome*>(evolution.m_population.front());
    for (int i = 0; i < 6; ++i) {
        // After 40 rounds of crossover and mutation, centres must still respect the plate in x.
        // Part 0 is 20 wide, so its centre lies in 10..110.
        EXPECT_GE(best.m_genes[static_cast<std::size_t>(3 * i)], sizes[2 * i] / 2);
        EXPECT_LE(best.m_genes[static_cast<std::size_t>(3 * i)], 120 - sizes[2 * i] / 2);
    }
}

TEST(LayoutEvolution, InitPopulationRefusesPartsAsLargeAsThePlate) {
    // The second part is 120 wide on a plate 120 wide, so equality is already too large, and the
    // refusal must leave no members behind.
    const int sizes[] = {20, 10, 120, 5};
    CLayoutEvolution evolution;
    evolution.m_nPopulationSize = 3;
    EXPECT_FALSE(evolution.InitPopulation(2, 120, 90, sizes));
    EXPECT_TRUE(evolution.m_population.empty());
}

// Genes come in pairs with two separate meanings. Slot 2i names the part placed i-th, counted from
// 0, and slot 2i + 1 is the rotation of part i, wherever that part stands in the order.
CLayoutGenome2D Strip(std::vector<int> genes, std::vector<int> sizes, int strip, int depth, int allow) {
    CLayoutGenome2D genome;
    genome.m_nGeneCount = static_cast<int>(sizes.size() / 2);
    genome.m_genes = std::move(genes);
    genome.m_sizes = std::move(sizes);
    genome.m_nStripWidth = strip;
    genome.m_nPlateDepth = depth;
    genome.m_nAllowRotation = allow;
    return genome;
}

TEST(LayoutGenome2D, TurnsAPartWiderThanTheStrip) {
    CLayoutGenome2D genome = Strip({0, 0}, {12, 4}, 10, 100, 1);
    // The box uses the stored sizes, unturned: -4..8 by 4..8.
    EXPECT_FLOAT_EQ(genome.Evaluate(), 12);
    // Evaluate writes the forced turn back into the genes, so scoring can change a genome. The
    // turned part is 4 by 12, which puts its centre at (2, 6).
    EXPECT_EQ(genome.m_genes, (std::vector<int>{0, 1}));
    EXPECT_EQ(genome.m_positions, (std::vector<int>{2, 6}));
}

TEST(LayoutGenome2D, SkylineAndDepthPenalty) {
    // Part 1 (turned by its slot 3) first, then part 0 beside it.
    CLayoutGenome2D genome = Strip({1, 0, 0, 1}, {2, 6, 4, 3}, 10, 5, 1);
    // Part 1 at 0..3 by 0..4; part 0 at 3..5 by 0..6: 6 deep on a plate 5 deep.
    EXPECT_FLOAT_EQ(genome.Evaluate(), 6 + (6 - 5) * 100);
    EXPECT_EQ(genome.m_positions, (std::vector<int>{4, 3, 1, 2}));

    CLayoutGenome2D fixed = Strip({1, 1, 0, 1}, {2, 6, 4, 3}, 10, 100, 0);
    fixed.Evaluate();
    // With rotation off, both rotation slots are cleared and the order slots 1 and 0 stay.
    EXPECT_EQ(fixed.m_genes, (std::vector<int>{1, 0, 0, 0})) << "no rotation when it is not allowed";
}

TEST(LayoutGenome2D, MutateSwapsOrderPositionsAndRedrawsARotation) {
    CLayoutGenome2D genome = Strip({0, 0, 1, 0, 2, 0, 3, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, 10, 10, 1);
    ScriptedRandom random{0, 1, 2, 3, 1};  // one turn: positions 1 and 2, part 3 gets 1
    genome.Mutate(random);
    // The swap touches only order slots 2 and 4. The rotation draw goes to slot 2 x 3 + 1 = 7, the
    // one that belongs to part 3.
    EXPECT_EQ(genome.m_genes, (std::vector<int>{0, 0, 2, 0, 1, 0, 3, 1}));
    EXPECT_TRUE(random.Exhausted());
}

TEST(LayoutEvolution2D, CrossoverRewritesARunInTheSecondParentsOrder) {
    CLayoutGenome2D first = Strip({0, 0, 1, 0, 2, 0, 3, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, 10, 10, 1);
    CLayoutGenome2D second = Strip({3, 0, 2, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, 10, 10, 1);
    ScriptedRandom random{1, 1, 1, 0};  // s 1, d 1: positions 1 and 2
    CLayoutEvolution2D evolution(&random);
    CLayoutGenome2D child;
    evolution.CrossoverPair(first, second, child);
    // Parts 1 and 2 of the run are rearranged as 2, 1, the order they have in the second parent.
    // Both parents hold only zero rotations, so the 1 in slot 3 comes from the draws.
    EXPECT_EQ(child.m_genes, (std::vector<int>{0, 0, 2, 1, 1, 0, 3, 0}));
    // The child starts out default constructed, so crossover must also hand it the strip width of
    // a parent.
    EXPECT_EQ(child.m_nStripWidth, 10);
}

TEST(LayoutEvolution2D, ReplaceMovesTheBestToTheFront) {
    const int sizes[] = {20, 10, 15, 15, 30, 8, 12, 22, 9, 9};
    CLayoutRandom random(5);
    CLayoutEvolution2D evolution(&random);
    evolution.m_nPopulationSize = 15;
    evolution.InitPopulation(5, 1, 23, 80, 80, sizes);
    ASSERT_EQ(evolution.m_population.size(), 15u);
    EXPECT_EQ(static_cast<CLayoutGenome2D*>(evolution.m_population[0])->m_nStripWidth, 23);
    evolution.m_crossoverRate = 0.9f;
    evolution.m_mutationRate = 0.9f;
    for (int g = 0; g < 20; ++g) {
        evolution.Generation();
        for (const CGenome* member : evolution.m_population) {
            // Only the front member is compared with the others. The rest may stand in any order,
            // unlike in the CLayoutEvolution test above.
            ASSERT_LE(evolution.m_population[0]->m_fitness, member->m_fitness);
        }
    }
}

TEST(Evolution, BaseReplaceCopiesFitnessWithoutScoring) {
    CEvolution evolution;
    evolution.m_nPopulationSize = 4;
    evolution.AllocPopulation();
    ASSERT_EQ(evolution.m_population.size(), 4u);
    const float fitness[] = {7, 3, 9, 1};
    // The values are set by hand and Evaluate is not called, so any other number after Replace
    // would show that a member was scored again or not copied.
    for (int i = 0; i < 4; ++i) evolution.m_population[static_cast<std::size_t>(i)]->m_fitness = fitness[i];
    evolution.Replace();
    ASSERT_EQ(evolution.m_population.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const float f = evolution.m_population[i]->m_fitness;
        // Selection may take the same member more than once, so the test accepts repeats of the
        // four values and asks only for ascending order.
        EXPECT_TRUE(f == 7 || f == 3 || f == 9 || f == 1) << f;
        if (i > 0) {
            EXPECT_LE(evolution.m_population[i - 1]->m_fitness, f);
        }
    }
}

TEST(Evolution, OrderCrossoverMatchesTheFirstFamilys) {
    const std::vector<int> first{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<int> second{9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int seed = 1; seed <= 20; ++seed) {
        CLayoutRandom a(static_cast<std::uint32_t>(seed));
        // Two generators with the same seed give both classes the same draws. A shared one would
        // hand the second crossover later draws and the children would differ.
        CLayoutRandom b(static_cast<std::uint32_t>(seed));
        CEvolution evolution(&a);
        CEvolutionary evolutionary(&b);
        std::vector<int> child;
        evolution.OrderCrossover(first, second, child);
        CGeneArray p1, p2, out;
        for (int v : first) p1.Add(v);
        for (int v : second) p2.Add(v);
        evolutionary.OrderCrossover(p1, p2, out);
        EXPECT_EQ(child, std::vector<int>(out.begin(), out.end())) << "seed " << seed;
    }
}

}  // namespace
