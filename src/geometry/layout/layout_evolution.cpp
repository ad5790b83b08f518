/*
 * Searches for compact part layouts with two genetic algorithms, one over free centre positions
 * and one over a placement order packed into a strip. A generation grows m_offspring by crossover
 * and mutation of m_population, then replacement merges both lists, draws a new population by rank
 * and leaves m_offspring empty. Lower fitness is better, so rankings are ascending. The engine
 * owns its genomes through raw pointers, and each pointer may sit in only one of the two lists.
 * Changing genes does not update the stored fitness; Evaluate has to run before a genome is
 * ranked.
 */
#include "geometry/layout/layout_evolution.h"

#include <algorithm>
#include <cmath>

#include "geometry/layout/skyline.h"

// Copies only the genes and scores that the genomes share. Sizes and plate data are added by the
// Assign methods, which call this first.
void CGenome::CopyFrom(const CGenome& other) {
    m_nGeneCount = other.m_nGeneCount;
    m_fitness = other.m_fitness;
    m_secondary = other.m_secondary;
    m_genes = other.m_genes;
}

// The caller owns the copy; within the engine it ends up in a list that ClearVector or the
// destructor deletes.
CGenome* CGenome::Clone() const {
    auto* copy = new CGenome();
    copy->CopyFrom(*this);
    return copy;
}

namespace {

// Left and bottom edges of a part given by its centre, truncated toward zero.
int LowEdge(int centre, int size) {
    // Size 5 at centre 10 gives 7.5 and so 7; at centre 1 it gives -1.5 and so -1, not -2.
    return static_cast<int>(static_cast<float>(centre) - static_cast<float>(size) / 2.0f);
}

}  // namespace

// The high edges are the truncated low edges plus the full size, so rounding never shrinks a part.
// Two 10 x 10 parts at centres (5, 5) and (12, 5) span 0 to 10 and 7 to 17 in x and overlap by 3 x
// 10 = 30. Parts that only touch give 0.
float RectOverlapArea(const int centreA[2], const int centreB[2], const int sizeA[2], const int sizeB[2]) {
    const int leftA = LowEdge(centreA[0], sizeA[0]);
    const int leftB = LowEdge(centreB[0], sizeB[0]);
    const int bottomA = LowEdge(centreA[1], sizeA[1]);
    const int bottomB = LowEdge(centreB[1], sizeB[1]);
    const int rightA = leftA + sizeA[0];
    const int rightB = leftB + sizeB[0];
    const int topA = bottomA + sizeA[1];
    const int topB = bottomB + sizeB[1];
    if (topA <= bottomB || topB <= bottomA || rightA <= leftB || rightB <= leftA) return 0.0f;
    return static_cast<float>(std::min(rightA, rightB) - std::max(leftA, leftB)) *
           static_cast<float>(std::min(topA, topB) - std::max(bottomA, bottomB));
}

// `sizes` holds a width and a depth for each part and is copied. A gene triple is centre x, centre
// y and rotation, at index 3 * i for part i.
bool CLayoutGenome::RandomInit(CLayoutRandom& random, int count, int plateWidth, int plateDepth,
                               const int* sizes) {
    // All sizes are checked before any member changes, so a refusal leaves the genome as it was.
    // Refusing equality too keeps the divisors of the draws below above zero.
    for (int i = 0; i < count; ++i) {
        if (sizes[2 * i] >= plateWidth || sizes[2 * i + 1] >= plateDepth) return false;
    }
    m_nGeneCount = count;
    m_nPlateWidth = plateWidth;
    m_nPlateDepth = plateDepth;
    m_sizes.assign(sizes, sizes + 2 * count);
    m_genes.clear();
    for (int i = 0; i < count; ++i) {
        const int w = sizes[2 * i];
        const int d = sizes[2 * i + 1];
        // On a plate 100 wide, a part 20 wide draws its centre from 10 to 89.
        const int x = random.Next() % (plateWidth - w) + w / 2;
        const int y = random.Next() % (plateDepth - d) + d / 2;
        const int rotation = random.Next() % 2;
        m_genes.insert(m_genes.end(), {x, y, rotation});
    }
    return true;
}

void CLayoutGenome::ClampToPlate() {
    for (int i = 0; i < m_nGeneCount; ++i) {
        const int w = m_sizes[static_cast<std::size_t>(2 * i)];
        const int d = m_sizes[static_cast<std::size_t>(2 * i + 1)];
        int& x = m_genes[static_cast<std::size_t>(3 * i)];
        int& y = m_genes[static_cast<std::size_t>(3 * i + 1)];
        // With a plate of 100 and a width of 21, x is held between 10 and 90, as w / 2 rounds
        // down. The limits cannot cross for parts RandomInit has accepted.
        x = std::min(m_nPlateWidth - w / 2, std::max(x, w / 2));
        y = std::min(m_nPlateDepth - d / 2, std::max(y, d / 2));
    }
}

// The score is the width plus the depth of the box around all parts, plus 0.3 per unit of pairwise
// overlap area. Two 10 x 10 parts at (5, 5) and (12, 5) give 17 + 10 + 30 * 0.3 = 36. Overlap is
// thus allowed but costs fitness.
float CLayoutGenome::Evaluate() {
    const int n = m_nGeneCount;
    // Without parts the start values below would stay in place and their sum would overflow an
    // int.
    if (n == 0) {
        m_secondary = 0.0f;
        return m_fitness = 0.0f;
    }
    int minLeft = 1000000000, minBottom = 1000000000;
    int maxRight = -1000000000, maxTop = -1000000000;
    for (int i = 0; i < n; ++i) {
        const int* c = &m_genes[static_cast<std::size_t>(3 * i)];
        const int* s = &m_sizes[static_cast<std::size_t>(2 * i)];
        const int left = LowEdge(c[0], s[0]);
        const int bottom = LowEdge(c[1], s[1]);
        minLeft = std::min(minLeft, left);
        minBottom = std::min(minBottom, bottom);
        maxRight = std::max(maxRight, left + s[0]);
        maxTop = std::max(maxTop, bottom + s[1]);
    }
    const int a = (maxRight + maxTop) - minBottom - minLeft;
    int overlap = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const float area = RectOverlapArea(
                &m_genes[static_cast<std::size_t>(3 * i)], &m_genes[static_cast<std::size_t>(3 * j)],
                &m_sizes[static_cast<std::size_t>(2 * i)], &m_sizes[static_cast<std::size_t>(2 * j)]);
            overlap = static_cast<int>(static_cast<float>(overlap) + area);
        }
    }
    m_secondary = static_cast<float>(overlap) * 0.3f;
    m_fitness = static_cast<float>(a) + m_secondary;
    return m_fitness;
}

// Moves one part or lets two parts trade places. The fitness is stale afterwards, so the caller
// evaluates again.
void CLayoutGenome::Mutate(CLayoutRandom& random) {
    const int n = m_nGeneCount;
    if (n < 1) return;
    const int a = random.Next();
    const int b = random.Next() % n;
    const int c = random.Next();
    // Remainders 60 to 99 swap whole triples. The sizes stay with their part numbers, so the two
    // parts exchange positions; if both picks are the same part, nothing changes.
    if (a % 100 >= 60) {
        const int other = c % n;
        for (int k = 0; k < 3; ++k) {
            std::swap(m_genes[static_cast<std::size_t>(3 * b + k)],
                      m_genes[static_cast<std::size_t>(3 * other + k)]);
        }
    } else {
        const int e = random.Next();
        const int f = random.Next();
        const int g = random.Next();
        // Shifts one axis only, by -10 to +9, and then redraws the rotation. The x shift reuses
        // the draw c, which the other branch takes as its partner index.
        if (f % 2 == 0) {
            m_genes[static_cast<std::size_t>(3 * b)] += c % 20 - 10;
        } else {
            m_genes[static_cast<std::size_t>(3 * b + 1)] += e % 20 - 10;
        }
        m_genes[static_cast<std::size_t>(3 * b + 2)] = g % 2;
    }
    // Needed after both branches: a shift can cross the border, and a larger part may have taken
    // over the place of a smaller one near it.
    ClampToPlate();
}

void CLayoutGenome::Assign(const CLayoutGenome& other) {
    CopyFrom(other);
    m_sizes = other.m_sizes;
    m_nPlateWidth = other.m_nPlateWidth;
    m_nPlateDepth = other.m_nPlateDepth;
}

CGenome* CLayoutGenome::Clone() const {
    auto* copy = new CLayoutGenome();
    copy->Assign(*this);
    return copy;
}

// Genes are pairs. The even entries form the placement order, a permutation of the part numbers;
// the odd entries are rotation flags.
void CLayoutGenome2D::RandomInit(CLayoutRandom& random, int count, int allowRotation, int stripWidth,
                                 int plateDepth, const int* sizes) {
    m_nGeneCount = count;
    m_nAllowRotation = allowRotation;
    m_nStripWidth = stripWidth;
    m_nPlateDepth = plateDepth;
    m_sizes.assign(sizes, sizes + 2 * count);
    m_positions.assign(static_cast<std::size_t>(2 * count), 0);
    m_genes.clear();
    std::vector<int> pool(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) pool[static_cast<std::size_t>(i)] = i;
    // Drawing without putting back puts each part into the order exactly once. Mutate and
    // CrossoverPair keep it so by only exchanging or reordering the even entries.
    while (!pool.empty()) {
        const int k = random.Next() % static_cast<int>(pool.size());
        m_genes.push_back(pool[static_cast<std::size_t>(k)]);
        m_genes.push_back(random.Next() % 2);
        pool.erase(pool.begin() + k);
    }
}

// Packs the parts in gene order onto a skyline of the strip's width and scores the result. It may
// rewrite rotation flags, so evaluating can change the genome itself.
float CLayoutGenome2D::Evaluate() {
    const int n = m_nGeneCount;
    if (m_nAllowRotation == 0) {
        for (int g = 0; g < n; ++g) m_genes[static_cast<std::size_t>(2 * g + 1)] = 0;
    }
    // Cleared on every call, so parts left over when the placement ends early sit at 0, 0 and not
    // at places from an earlier evaluation.
    m_positions.assign(static_cast<std::size_t>(2 * n), 0);
    const float strip = static_cast<float>(m_nStripWidth);
    CSkyline<float> skyline(strip, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int p = m_genes[static_cast<std::size_t>(2 * i)];
        // The flag is looked up by part number p, not by place i in the order. A part therefore
        // keeps its flag when the order changes.
        int& rotation = m_genes[static_cast<std::size_t>(2 * p + 1)];
        float o = static_cast<float>(m_sizes[static_cast<std::size_t>(2 * p)]);
        float t = static_cast<float>(m_sizes[static_cast<std::size_t>(2 * p + 1)]);
        if (rotation != 0) std::swap(o, t);
        // In a strip of 100, a part 120 x 40 with turning allowed is laid 40 wide and 120 deep,
        // and its flag is flipped to match. The other side must be strictly smaller than the
        // strip.
        if (o > strip) {
            // A part wider than the strip either way (or not allowed to turn) ends the placement.
            if (m_nAllowRotation == 0 || !(strip > t)) break;
            rotation = rotation == 0 ? 1 : 0;
            std::swap(o, t);
        }
        float level = 0.0f;
        float left = 0.0f;
        skyline.FindLevel(o, level, left);
        // Stores centres, truncated to int: a part 5 wide at left 10 gets 12. The skyline itself
        // goes on with the untruncated values.
        m_positions[static_cast<std::size_t>(2 * p)] = static_cast<int>(o / 2.0f + left);
        m_positions[static_cast<std::size_t>(2 * p + 1)] = static_cast<int>(t / 2.0f + level);
        // Must follow each placement, so that the next FindLevel sees the strip occupied up to
        // this part's top.
        skyline.Raise(left, o, level + t);
    }
    if (n == 0) return m_fitness = 0.0f;
    int minLeft = 1000000000, minBottom = 1000000000;
    int maxRight = -1000000000, maxTop = -1000000000;
    for (int p = 0; p < n; ++p) {
        const int w = m_sizes[static_cast<std::size_t>(2 * p)];
        const int d = m_sizes[static_cast<std::size_t>(2 * p + 1)];
        const int left = LowEdge(m_positions[static_cast<std::size_t>(2 * p)], w);
        const int bottom = LowEdge(m_positions[static_cast<std::size_t>(2 * p + 1)], d);
        minLeft = std::min(minLeft, left);
        minBottom = std::min(minBottom, bottom);
        maxRight = std::max(maxRight, left + w);
        maxTop = std::max(maxTop, bottom + d);
    }
    const int ex = maxRight - minLeft;
    const int ey = maxTop - minBottom;
    // The longer side counts, and each unit of depth beyond the plate costs another 100. With ex
    // 200, ey 210 and a plate depth of 200 the fitness is 210 + 10 * 100 = 1210.
    int fitness = std::max(ex, ey);
    if (ey >= m_nPlateDepth) fitness += (ey - m_nPlateDepth) * 100;
    m_secondary = 0.0f;
    return m_fitness = static_cast<float>(fitness);
}

void CLayoutGenome2D::Mutate(CLayoutRandom& random) {
    const int n = m_nGeneCount;
    if (n < 1) return;
    // One turn up to the whole part of the square root of n: 10 parts get 1 to 3 turns. The return
    // above for n below 1 keeps this divisor from being zero.
    const int turns = random.Next() % static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
    for (int t = 0; t < turns; ++t) {
        const int d = random.Next();
        const int f = random.Next();
        const int h = random.Next();
        // Only the order entries change places; the flags stay, as they belong to part numbers.
        std::swap(m_genes[static_cast<std::size_t>(2 * (d % n))],
                  m_genes[static_cast<std::size_t>(2 * (f % n))]);
        m_genes[static_cast<std::size_t>(2 * (h % n) + 1)] = random.Next() % 2;
    }
}

void CLayoutGenome2D::Assign(const CLayoutGenome2D& other) {
    CopyFrom(other);
    m_sizes = other.m_sizes;
    m_positions = other.m_positions;
    m_nStripWidth = other.m_nStripWidth;
    m_nPlateDepth = other.m_nPlateDepth;
    m_nAllowRotation = other.m_nAllowRotation;
}

CGenome* CLayoutGenome2D::Clone() const {
    auto* copy = new CLayoutGenome2D();
    copy->Assign(*this);
    return copy;
}

// A generator passed in is not owned and must outlive this object; with null the object draws from
// its own.
CEvolution::CEvolution(CLayoutRandom* random) : m_pRandom(random != nullptr ? random : &m_ownRandom) {}

CEvolution::~CEvolution() {
    for (CGenome* g : m_population) delete g;
    for (CGenome* g : m_offspring) delete g;
}

void CEvolution::ClearVector(std::vector<CGenome*>& genomes) {
    for (CGenome* g : genomes) delete g;
    genomes.clear();
}

// Replace has to come last: it consumes m_offspring and deletes the genomes the other two steps
// read.
void CEvolution::Generation() {
    Crossover();
    Mutation();
    Replace();
}

// Only members of m_population are mutated, not genomes already in m_offspring. The change is made
// on a clone, so the original still competes in the replacement.
void CEvolution::Mutation() {
    for (std::size_t i = 0; i < m_population.size(); ++i) {
        if (!Random().Test(m_mutationRate)) continue;
        CGenome* copy = m_population[i]->Clone();
        copy->Mutate(Random());
        copy->Evaluate();
        m_offspring.push_back(copy);
    }
}

void CEvolution::AllocPopulation() {
    ClearVector(m_population);
    ClearVector(m_offspring);
    for (int i = 0; i < m_nPopulationSize; ++i) m_population.push_back(new CGenome());
}

// Draws the next population from parents and offspring together. Picks are made with replacement,
// so a good genome can appear several times and even the best one can be missed.
void CEvolution::ReplaceSteps(bool plainCopies, bool bestFirstOnly) {
    std::vector<CGenome*> merged;
    merged.swap(m_population);
    merged.insert(merged.end(), m_offspring.begin(), m_offspring.end());
    // Cleared without deleting, because `merged` now owns these genomes; ClearVector would leave
    // it with dangling pointers.
    m_offspring.clear();
    const int m = static_cast<int>(merged.size());
    // PickRank reads the last rank sum, which does not exist for an empty list.
    if (m == 0) return;
    auto fitness = [](const CGenome* g) { return g->m_fitness; };
    layout_steps::ExchangeSort(merged, m, fitness);
    // Three genomes weigh 1, 0.515 and 0.03, with sums 1, 1.515 and 1.545. A draw below 1000 has
    // threshold 0 and picks rank 0; a larger one has threshold 1 and picks rank 1.
    const std::vector<float> sums = layout_steps::RankSums<float>(m);
    for (int i = 0; i < m_nPopulationSize; ++i) {
        const CGenome& picked = *merged[static_cast<std::size_t>(layout_steps::PickRank(Random(), sums))];
        CGenome* copy = nullptr;
        // A plain copy carries over genes and scores only. A clone is evaluated again before it
        // joins the population.
        if (plainCopies) {
            copy = new CGenome();
            copy->CopyFrom(picked);
        } else {
            copy = picked.Clone();
            copy->Evaluate();
        }
        m_population.push_back(copy);
    }
    const int count = static_cast<int>(m_population.size());
    if (bestFirstOnly) {
        // One pass brings the lowest fitness to the front and leaves the rest unsorted: 5, 3, 4, 1
        // becomes 1, 5, 4, 3.
        for (int s = 1; s < count; ++s) {
            if (m_population[0]->m_fitness > m_population[static_cast<std::size_t>(s)]->m_fitness) {
                std::swap(m_population[0], m_population[static_cast<std::size_t>(s)]);
            }
        }
    } else {
        layout_steps::ExchangeSort(m_population, count, fitness);
    }
    // Every survivor is a copy, so all the merged genomes can go, including those that were
    // picked.
    ClearVector(merged);
}

void CEvolution::Replace() {
    ReplaceSteps(true, false);
}

// The child keeps a run of `first` in place and fills the other places with the remaining genes in
// the order of `second`. With first 0 1 2 3 4 5 6 7, second reversed, a = 2 and length 2, it
// becomes 7 6 2 3 5 4 1 0.
void CEvolution::OrderCrossover(const std::vector<int>& first, const std::vector<int>& second,
                                std::vector<int>& child) {
    const int n = static_cast<int>(first.size());
    child.clear();
    // Below 4 genes n / 4 is zero and cannot divide the length draw; the child stays empty.
    if (n < 4) return;
    const int a = Random().Next() % n;
    const int length = std::min(Random().Next() % (n / 4) + 1, n - a);
    const auto segBegin = first.begin() + a;
    const auto segEnd = segBegin + length;
    std::vector<int> rest;
    for (int gene : second) {
        if (std::find(segBegin, segEnd, gene) == segEnd) rest.push_back(gene);
    }
    // Yields 0 once `rest` runs out, which happens when `second` is shorter or repeats genes of
    // the run.
    auto restAt = [&](int k) {
        return k < static_cast<int>(rest.size()) ? rest[static_cast<std::size_t>(k)] : 0;
    };
    for (int k = 0; k < n; ++k) {
        if (k < a) {
            child.push_back(restAt(k));
        } else if (k < a + length) {
            child.push_back(first[static_cast<std::size_t>(k)]);
        } else {
            child.push_back(restAt(k - length));
        }
    }
}

// Returns false with an empty population if a part does not fit the plate.
bool CLayoutEvolution::InitPopulation(int count, int plateWidth, int plateDepth, const int* sizes) {
    ClearVector(m_population);
    ClearVector(m_offspring);
    for (int i = 0; i < m_nPopulationSize; ++i) {
        auto* genome = new CLayoutGenome();
        if (!genome->RandomInit(Random(), count, plateWidth, plateDepth, sizes)) {
            // Not yet in m_population, so ClearVector would not reach it.
            delete genome;
            ClearVector(m_population);
            return false;
        }
        genome->Evaluate();
        m_population.push_back(genome);
    }
    return true;
}

void CLayoutEvolution::CrossoverPair(const CLayoutGenome& first, const CLayoutGenome& second,
                                     CLayoutGenome& child) {
    child.Assign(first);
    // Gene k is the same coordinate of the same part in both parents, so a run may cut through a
    // triple, taking y from `second` and keeping x from `first`.
    layout_steps::CopyGeneRun(Random(), second.m_genes, child.m_genes);
    child.ClampToPlate();
}

void CLayoutEvolution::Generation() {
    Crossover();
    Mutation();
    Replace();
}

void CLayoutEvolution::Crossover() {
    CrossoverSteps<CLayoutGenome>([this](const CLayoutGenome& a, const CLayoutGenome& b,
                                         CLayoutGenome& child) { CrossoverPair(a, b, child); });
}

void CLayoutEvolution::Mutation() {
    CEvolution::Mutation();
}

void CLayoutEvolution::Replace() {
    ReplaceSteps(false, false);
}

// Each genome gets its own strip width, spread evenly from minStripWidth to just short of
// plateWidth. Four genomes between 100 and 200 get 100, 125, 150 and 175. Crossover and mutation
// never alter a width, so selection alone decides which ones last.
void CLayoutEvolution2D::InitPopulation(int count, int allowRotation, int minStripWidth, int plateWidth,
                                        int plateDepth, const int* sizes) {
    ClearVector(m_population);
    ClearVector(m_offspring);
    const int total = m_nPopulationSize;
    for (int i = 0; i < total; ++i) {
        const float width = static_cast<float>(i) / static_cast<float>(total) *
                                static_cast<float>(plateWidth - minStripWidth) +
                            static_cast<float>(minStripWidth);
        auto* genome = new CLayoutGenome2D();
        genome->RandomInit(Random(), count, allowRotation, static_cast<int>(width), plateDepth, sizes);
        genome->Evaluate();
        m_population.push_back(genome);
    }
}

// Takes a run of places from `first` and puts the same parts back in the order `second` has them.
// If the run holds 2 3 4 and `second` lists them as 4 2 3, the child gets 4 2 3 there and stays a
// permutation.
void CLayoutEvolution2D::CrossoverPair(const CLayoutGenome2D& first, const CLayoutGenome2D& second,
                                       CLayoutGenome2D& child) {
    const int n = first.m_nGeneCount;
    child.Assign(first);
    if (n == 0) return;
    const int s = Random().Next() % n;
    const int d = Random().Next() % (n / 4 + 1);
    const int length = std::min(d + 1, n - s);
    std::vector<int> run;
    for (int k = s; k < s + length; ++k) run.push_back(first.m_genes[static_cast<std::size_t>(2 * k)]);
    int k = s;
    for (int j = 0; j < n && k < s + length; ++j) {
        const int part = second.m_genes[static_cast<std::size_t>(2 * j)];
        if (std::find(run.begin(), run.end(), part) == run.end()) continue;
        child.m_genes[static_cast<std::size_t>(2 * k)] = part;
        child.m_genes[static_cast<std::size_t>(2 * k + 1)] = Random().Next() % 2;
        ++k;
    }
}

void CLayoutEvolution2D::Generation() {
    Crossover();
    Mutation();
    Replace();
}

void CLayoutEvolution2D::Crossover() {
    CrossoverSteps<CLayoutGenome2D>([this](const CLayoutGenome2D& a, const CLayoutGenome2D& b,
                                           CLayoutGenome2D& child) { CrossoverPair(a, b, child); });
}

void CLayoutEvolution2D::Mutation() {
    CEvolution::Mutation();
}

// Leaves the best genome at index 0 and the others in no particular order.
void CLayoutEvolution2D::Replace() {
    ReplaceSteps(false, true);
}
