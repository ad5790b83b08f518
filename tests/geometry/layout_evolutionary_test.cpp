/*
 * Checks the optimiser built on CGeneArray, in which a chromosome is a placing order with
 * rotations that is decoded into part positions. Tables of cases pin the two decoders, strip
 * skyline and stacked levels, by position and fitness. Scripted draws pin mutation, crossover and
 * rank selection number by number, with Exhausted and Count showing how many draws were used.
 * Seeded runs then check that generations repeat, keep their size and carry decodings that match
 * the genes.
 */
#include "geometry/layout/layout_evolutionary.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/layout/evolution_steps.h"
#include "scripted_random.h"

namespace {

std::vector<int> Genes(const CGeneArray& genes) {
    return std::vector<int>(genes.begin(), genes.end());
}

// The array is emptied first, because a chromosome may already hold genes from its constructor or
// SetGeneCount.
void SetGenes(CGeneArray& genes, const std::vector<int>& values) {
    genes.RemoveAll();
    for (int v : values) genes.Add(v);
}

// Genes are pairs: slot 2i holds the part placed i-th, counted from 1, and slot 2i + 1 the
// rotation of the part with index i. Positions are centres and follow the part index, not the
// placing order.
struct StripCase {
    const char* name;
    int stripWidth;
    int depth;
    std::vector<CPoint3D> sizes;
    std::vector<int> genes;
    std::vector<CPoint3D> positions;  // by part index
    std::vector<int> genesAfter;      // rotation values rewritten by the decoding
    double fitness;
};

class PlaceInStripCases : public ::testing::TestWithParam<StripCase> {};

TEST_P(PlaceInStripCases, DecodesTheOrderIntoTheSkyline) {
    const StripCase& c = GetParam();
    const int n = static_cast<int>(c.sizes.size());
    CLayoutChromosome chromosome(n, 1);
    // The chromosome gets a bare pointer to the sizes, so the case that owns the vector must
    // outlive it.
    chromosome.m_pSizes = c.sizes.data();
    chromosome.m_nStripWidth = c.stripWidth;
    chromosome.m_nPlateDepth = c.depth;
    SetGenes(chromosome.m_genes, c.genes);
    EXPECT_DOUBLE_EQ(chromosome.Evaluate(), c.fitness);
    // Evaluate has to store the value it returns, as later steps read the fitness without decoding
    // again.
    EXPECT_DOUBLE_EQ(chromosome.GetFitness(), c.fitness);
    ASSERT_EQ(chromosome.m_positions.GetSize(), n);
    for (int p = 0; p < n; ++p) {
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].x, c.positions[static_cast<std::size_t>(p)].x)
            << "part " << p;
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].y, c.positions[static_cast<std::size_t>(p)].y)
            << "part " << p;
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].z, 0.0);
    }
    // The genes are compared after Evaluate because decoding may turn a part and write that
    // rotation back.
    EXPECT_EQ(Genes(chromosome.m_genes), c.genesAfter);
}

// In the first case the parts fill 0..4 up to 3 and 4..8 up to 5. The gap 8..10 is too narrow for
// the third part, 4 wide, so it rests on the first with its centre at 3 + 2 / 2 = 4. The fitness
// is the larger span, width 8 against depth 5. In NoFitStopsThePlacement the unplaced part still
// counts: 12 wide and centred at the origin, it spans -6..6 and gives 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceInStripCases,
    ::testing::Values(
        // 0..4 at 3, 4..8 at 5: the third part rests on the first; the search ends at the
        // segment it would stick out of.
        StripCase{"RestsOnTheLowestReachableLevel",
                  10,
                  100,
                  {{4, 3, 1}, {4, 5, 1}, {4, 2, 1}},
                  {1, 0, 2, 0, 3, 0},
                  {{2, 1.5, 0}, {6, 2.5, 0}, {2, 4, 0}},
                  {1, 0, 2, 0, 3, 0},
                  8},
        StripCase{"EqualLevelsGoLeft",
                  10,
                  100,
                  {{5, 2, 1}, {5, 2, 1}, {5, 1, 1}},
                  {1, 0, 2, 0, 3, 0},
                  {{2.5, 1, 0}, {7.5, 1, 0}, {2.5, 2.5, 0}},
                  {1, 0, 2, 0, 3, 0},
                  10},
        StripCase{
            "WiderThanTheStripIsTurnedAndRewritten", 10, 100, {{12, 4, 1}}, {1, 0}, {{2, 6, 0}}, {1, 1}, 12},
        // Part 2 fits in neither orientation: it and the parts after it stay at the origin.
        StripCase{"NoFitStopsThePlacement",
                  10,
                  100,
                  {{3, 3, 1}, {12, 11, 1}, {2, 2, 1}},
                  {1, 0, 2, 0, 3, 0},
                  {{1.5, 1.5, 0}, {0, 0, 0}, {0, 0, 0}},
                  {1, 0, 2, 0, 3, 0},
                  12},
        // Rotation values are read by part index: part 1 first, turned by slot 3.
        StripCase{"RotationByPartIndex",
                  10,
                  100,
                  {{2, 6, 1}, {4, 3, 1}},
                  {2, 0, 1, 1},
                  {{4, 3, 0}, {1.5, 2, 0}},
                  {2, 0, 1, 1},
                  6},
        // 4 wide, 8 deep on a plate 5 deep: (8 - 5) x 100 + 5.
        StripCase{
            "DepthBeyondThePlateCountsAHundredfold", 10, 5, {{4, 8, 1}}, {1, 0}, {{2, 4, 0}}, {1, 0}, 305}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutChromosome, RandomInitDrawsAPermutationWithRotations) {
    ScriptedRandom random{1, 1, 0, 0, 0, 1};
    CLayoutChromosome chromosome(3, 1);
    chromosome.RandomInit(random);
    // Read in pairs, the draws give a choice among the parts left and a rotation: 1 picks part 2
    // out of 1, 2, 3, then 0 picks part 1 and 0 picks part 3, with rotations 1, 0 and 1.
    EXPECT_EQ(Genes(chromosome.m_genes), (std::vector<int>{2, 1, 1, 0, 3, 1}));
    EXPECT_TRUE(random.Exhausted());
}

TEST(LayoutChromosome, MutateMovesARunOfPairsThenRedrawsRotations) {
    // a = 2 x 0, b = 2 x 4, L = 2 x (5 mod 2) = 2; then 6 / 3 + 1 = 3 rotation draws.
    ScriptedRandom random{0, 4, 5, 2, 1, 0, 0, 5, 0};
    CLayoutChromosome chromosome(6, 1);
    SetGenes(chromosome.m_genes, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
    chromosome.Mutate(random);
    // Pair (1, 0) moves to int position 8 of the result; then parts 2, 0 and 5 get 1, 0, 0.
    EXPECT_EQ(Genes(chromosome.m_genes), (std::vector<int>{2, 0, 3, 0, 4, 1, 5, 0, 1, 0, 6, 0}));
    EXPECT_TRUE(random.Exhausted());
}

TEST(LayoutChromosome, Mutate2DrawsSixOrientations) {
    // a = b = 0, no run length draw below 3 parts; one rotation turn: part 11 mod 2 = 1
    // gets 17 mod 6.
    ScriptedRandom random{0, 0, 11, 17};
    CLayoutChromosome chromosome(2, 1);
    SetGenes(chromosome.m_genes, {1, 0, 2, 0});
    chromosome.Mutate2(random);
    // The last slot can take values 0 to 5 here, and 17 mod 6 = 5 uses the top of that range.
    // Moving the run from 0 to 0 leaves the order as it was.
    EXPECT_EQ(Genes(chromosome.m_genes), (std::vector<int>{1, 0, 2, 5}));
    EXPECT_TRUE(random.Exhausted());
}

TEST(Chromosome, PlainMutateMovesGenesAndRefusesShortGenomes) {
    ScriptedRandom random{0, 3, 1};  // a 0, b 3, L = 1 mod 2 + 1 = 2
    CChromosome chromosome;
    chromosome.SetGeneCount(6);
    SetGenes(chromosome.m_genes, {10, 11, 12, 13, 14, 15});
    chromosome.Mutate(random);
    // The run 10, 11 is lifted out and put back so that it starts at index 3 of the result,
    // counted after the removal.
    EXPECT_EQ(Genes(chromosome.m_genes), (std::vector<int>{12, 13, 14, 10, 11, 15}));

    CChromosome shortOne;
    shortOne.SetGeneCount(2);
    SetGenes(shortOne.m_genes, {1, 2});
    // An empty script together with Count() == 0 shows that the length check comes before the
    // first draw.
    ScriptedRandom none{};
    shortOne.Mutate(none);
    EXPECT_EQ(none.Count(), 0) << "fewer than 3 genes would divide by zero";
    EXPECT_EQ(Genes(shortOne.m_genes), (std::vector<int>{1, 2}));
}

TEST(LayoutEvolutionary, PairOrderCrossoverKeepsTheRunAndTheSecondParentsOrder) {
    ScriptedRandom random{1, 0};  // a = 2, L = 2 x (0 mod 2) + 2 = 2
    CLayoutEvolutionary evolution(&random);
    evolution.m_nGeneCount = 4;
    CGeneArray first, second, child;
    SetGenes(first, {1, 0, 2, 1, 3, 0, 4, 1});
    SetGenes(second, {4, 1, 3, 1, 2, 0, 1, 0});
    evolution.PairOrderCrossover(first, second, child);
    // Position 2 with length 2 covers one whole pair, so (2, 1) stays where the first parent has
    // it. The second parent without part 2 gives (4, 1), (3, 1), (1, 0), which fill the other
    // places in that order. Start and length must be even, or a part number would be torn from the
    // number beside it.
    EXPECT_EQ(Genes(child), (std::vector<int>{4, 1, 2, 1, 3, 1, 1, 0}));
}

TEST(Evolutionary, OrderCrossoverOfPlainGenes) {
    ScriptedRandom random{2, 1};  // a 2, L = 1 mod 2 + 1 = 2
    CEvolutionary evolution(&random);
    CGeneArray first, second, child;
    SetGenes(first, {1, 2, 3, 4, 5, 6, 7, 8});
    SetGenes(second, {8, 7, 6, 5, 4, 3, 2, 1});
    evolution.OrderCrossover(first, second, child);
    // Genes 3 and 4 keep indexes 2 and 3. The second parent without them reads 8, 7, 6, 5, 2, 1
    // and fills the free places from the left, so no gene is lost or doubled.
    EXPECT_EQ(Genes(child), (std::vector<int>{8, 7, 3, 4, 6, 5, 2, 1}));

    CGeneArray tiny;
    SetGenes(tiny, {1, 2, 3});
    ScriptedRandom none{};
    CEvolutionary guarded(&none);
    guarded.OrderCrossover(tiny, tiny, child);
    // The child still held eight genes from the call above, so a refused crossover must also clear
    // its output.
    EXPECT_EQ(child.GetSize(), 0);
    EXPECT_EQ(none.Count(), 0);
}

TEST(LayoutEvolutionary, InitialStripWidthsSpreadFromTheMinimum) {
    const std::vector<CPoint3D> sizes{{5, 5, 5}, {6, 4, 5}};
    CLayoutEvolutionary evolution;
    evolution.m_nGeneCount = 2;
    evolution.SetCount(4);
    // The sizes, strip and plate values have to be set before InitPopulation, because it evaluates
    // the members it creates.
    evolution.m_pSizes = sizes.data();
    evolution.m_nMinStripWidth = 10;
    evolution.m_nPlateWidth = 50;
    evolution.m_nPlateDepth = 50;
    evolution.InitPopulation();
    ASSERT_EQ(evolution.m_population.GetSize(), 4);
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i) widths.push_back(evolution.Member(i)->m_nStripWidth);
    // The range from 10 to 50 is split into four steps of 10, starting at the minimum. The full
    // plate width of 50 is not reached.
    EXPECT_EQ(widths, (std::vector<int>{10, 20, 30, 40}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(evolution.Member(i)->m_positions.GetSize(), 2) << "members are evaluated";
    }
}

TEST(LayoutEvolutionary, GenerationsKeepThePopulationSizeAndTheSameSeedRepeats) {
    const std::vector<CPoint3D> sizes{{20, 10, 5}, {15, 15, 5}, {30, 8, 5}, {12, 22, 5}, {9, 9, 5}};
    // Each run builds its own generator and population, so nothing carries over from one call to
    // the next. The generator is declared before the evolution that points to it and is therefore
    // destroyed after it.
    auto run = [&](std::uint32_t seed) {
        CLayoutRandom random(seed);
        CLayoutEvolutionary evolution(&random);
        evolution.m_nGeneCount = 5;
        evolution.SetCount(15);
        evolution.m_pSizes = sizes.data();
        evolution.m_nMinStripWidth = 16;
        evolution.m_nPlateWidth = 60;
        evolution.m_nPlateDepth = 60;
        evolution.InitPopulation();
        evolution.m_crossoverRate = 0.9;
        evolution.m_mutationRate = 0.9;
        for (int g = 0; g < 30; ++g) {
            evolution.Generation();
            EXPECT_EQ(evolution.m_population.GetSize(), 15);
            EXPECT_EQ(evolution.m_offspring.GetSize(), 0);
        }
        // The front member's genes stand for the whole run: a difference in the draws along the
        // way would be likely to show up here.
        return Genes(evolution.Member(0)->m_genes);
    };
    EXPECT_EQ(run(3), run(3));
}

TEST(EvolutionSteps, RankWeightsAndASingleMember) {
    const std::vector<double> sums = layout_steps::RankSums<double>(3);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_DOUBLE_EQ(sums[0], 1.0);
    EXPECT_DOUBLE_EQ(sums[1], 1.0 + (1.0 - 0.485));
    // The step is 0.97 / (3 - 1) = 0.485, which gives weights 1, 0.515 and 0.03. The list holds
    // running sums, so the last entry is the total, 1.545.
    EXPECT_NEAR(sums[2], 1.545, 1e-12);
    // 0.97 / (m - 1) with one member would make every weight NaN.
    const std::vector<float> one = layout_steps::RankSums<float>(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0], 1.0f);
    ScriptedRandom random{999};
    EXPECT_EQ(layout_steps::PickRank(random, one), 0);
    // r = 1500 -> t = 1: the first rank whose sum exceeds 1 is rank 1.
    ScriptedRandom picks{1500, 0, 999};
    // The sum must be strictly greater than t. With t = 1 the first sum, exactly 1.0, does not
    // qualify and 1.515 does.
    EXPECT_EQ(layout_steps::PickRank(picks, sums), 1);
    EXPECT_EQ(layout_steps::PickRank(picks, sums), 0);
    EXPECT_EQ(layout_steps::PickRank(picks, sums), 0);
}

TEST(LayoutEvolutionary, ReplaceWithOneMemberKeepsIt) {
    const std::vector<CPoint3D> sizes{{5, 5, 5}};
    CLayoutEvolutionary evolution;
    evolution.m_nGeneCount = 1;
    evolution.SetCount(1);
    evolution.m_pSizes = sizes.data();
    evolution.m_nMinStripWidth = 6;
    evolution.m_nPlateWidth = 6;
    evolution.m_nPlateDepth = 10;
    evolution.InitPopulation();
    // Ranking a single member would divide by m - 1 = 0, so this runs Replace through the
    // one-member path. The 5 by 5 part in a strip 6 wide must keep its fitness of 5.
    evolution.Replace();
    ASSERT_EQ(evolution.m_population.GetSize(), 1);
    EXPECT_DOUBLE_EQ(evolution.Member(0)->GetFitness(), 5.0);
}

// Cases for EvaluateFixedWidth, where parts may also stand on each other, so z matters. The test
// gives them a strip 10 wide and a plate 10 deep.
struct LevelCase {
    const char* name;
    std::vector<CPoint3D> sizes;
    std::vector<int> genes;
    std::vector<CPoint3D> positions;
    double fitness;
};

class PlaceInLevelsCases : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PlaceInLevelsCases, StacksInLevels) {
    const LevelCase& c = GetParam();
    const int n = static_cast<int>(c.sizes.size());
    CLayoutChromosome chromosome(n, 1);
    chromosome.m_pSizes = c.sizes.data();
    chromosome.m_nStripWidth = 10;
    chromosome.m_nPlateDepth = 10;
    SetGenes(chromosome.m_genes, c.genes);
    EXPECT_DOUBLE_EQ(chromosome.EvaluateFixedWidth(), c.fitness);
    for (int p = 0; p < n; ++p) {
        const CPoint3D& e = c.positions[static_cast<std::size_t>(p)];
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].x, e.x) << "part " << p;
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].y, e.y) << "part " << p;
        EXPECT_DOUBLE_EQ(chromosome.m_positions[p].z, e.z) << "part " << p;
    }
}

// The height counts four times. In BehindTheFirst the footprint is 10 by 8 and the fitness takes
// 8, plus 4 x 3 for the taller part. In OrientationTable the part stands 8 high, yet the height
// term is 2, because the box is built from the stored sizes and not the turned ones. In
// TooLargeStops the rejected part is left at (12, 12, 12) and the next at the origin; the spans
// 15.5 and 13.5 are cut to 15 and 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceInLevelsCases,
    ::testing::Values(
        LevelCase{"SecondLevelOnAFullFloor",
                  {{10, 10, 5}, {10, 10, 5}},
                  {1, 0, 2, 0},
                  {{5, 5, 2.5}, {5, 5, 7.5}},
                  10 + 4 * 10},
        LevelCase{
            "SideBySide", {{5, 10, 2}, {5, 10, 2}}, {1, 0, 2, 0}, {{2.5, 5, 1}, {7.5, 5, 1}}, 10 + 4 * 2},
        LevelCase{
            "BehindTheFirst", {{10, 4, 2}, {10, 4, 3}}, {1, 0, 2, 0}, {{5, 2, 1}, {5, 6, 1.5}}, 8 + 4 * 3},
        // Orientation 2 stands the part up: (x, z, y).
        LevelCase{"OrientationTable", {{4, 8, 2}}, {1, 2}, {{2, 1, 4}}, 4 + 4 * 2},
        LevelCase{"TooLargeStops",
                  {{12, 5, 1}, {2, 2, 2}},
                  {1, 0, 2, 0},
                  {{12, 12, 12}, {0, 0, 0}},
                  // y from -1 to 14.5, z from -1 to 12.5
                  15 + 4 * 13}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Replace hands its copies the picked member's decoding instead of decoding them again; a
// fresh decoding of every member must give the same positions, genes and fitness.
TEST(LayoutEvolutionary, ReplacedCopiesCarryTheirOwnDecoding) {
    std::vector<CPoint3D> sizes;
    // These twelve widths run from 13 to 41, so they fit the narrowest strip of 43 without a turn.
    // The part added next is 70 wide and must be turned in strips narrower than that.
    for (int i = 0; i < 12; ++i) sizes.emplace_back(13 + (i * 7) % 31, 13 + (i * 13) % 29, 10);
    sizes.emplace_back(70, 20, 10);  // wider than the narrowest strips: turned when decoded
    const int n = static_cast<int>(sizes.size());
    CLayoutRandom random(17);
    CLayoutEvolutionary evolution(&random);
    evolution.m_nGeneCount = n;
    evolution.SetCount(3 * n);
    // The pointer is taken once the vector is complete. Adding a size later could move the storage
    // and leave the evolution and its members with a dangling pointer.
    evolution.m_pSizes = sizes.data();
    evolution.m_nMinStripWidth = 43;
    evolution.m_nPlateWidth = 120;
    evolution.m_nPlateDepth = 120;
    evolution.InitPopulation();
    evolution.m_crossoverRate = 0.9;
    evolution.m_mutationRate = 0.9;
    for (int g = 0; g < 25; ++g) {
        evolution.Generation();
        for (int i = 0; i < evolution.m_population.GetSize(); ++i) {
            const CLayoutChromosome& member = *evolution.Member(i);
            // The fresh chromosome gets only the inputs of the decoding: sizes, strip width, plate
            // depth and genes. A position or fitness that a member kept from another genome would
            // then differ.
            CLayoutChromosome fresh(n, 1);
            fresh.m_pSizes = sizes.data();
            fresh.m_nStripWidth = member.m_nStripWidth;
            fresh.m_nPlateDepth = member.m_nPlateDepth;
            fresh.m_genes.Copy(member.m_genes);
            ASSERT_DOUBLE_EQ(fresh.Evaluate(), member.m_fitness) << "generation " << g << " member " << i;
            // The genes are compared as well, because Evaluate may rewrite a rotation. A member
            // that still held the unturned value would show here.
            ASSERT_EQ(Genes(fresh.m_genes), Genes(member.m_genes));
            for (int p = 0; p < n; ++p) {
                ASSERT_DOUBLE_EQ(fresh.m_positions[p].x, member.m_positions[p].x);
                ASSERT_DOUBLE_EQ(fresh.m_positions[p].y, member.m_positions[p].y);
            }
        }
    }
}

}  // namespace
