#pragma once
// The second family of placement genetic algorithms: genomes in standard vectors, scored in
// single precision, each generation's population sorted so member 0 is the best.
// - CLayoutGenome / CLayoutEvolution: free placement, three genes per part (centre x, centre
//   y, rotation value, which the score ignores); overlaps are penalised.
// - CLayoutGenome2D / CLayoutEvolution2D: order-based strip placement with the skyline rule;
//   genes in pairs, slot 2i the i-th part of the order (0-based), slot 2g + 1 the rotation
//   value of part g.
// Sizes are whole millimetres, width and depth per part. Nothing in the program places models
// with this family; AutoLayoutGenome is its entry.

#include <vector>

#include "geometry/layout/evolution_steps.h"
#include "geometry/layout/layout_random.h"

class CGenome {
public:
    CGenome() = default;
    virtual ~CGenome() = default;
    CGenome(const CGenome&) = default;
    CGenome& operator=(const CGenome&) = default;

    virtual float GetFitness() { return m_fitness; }
    // Scores the genome and returns the fitness; the base keeps what it holds.
    virtual float Evaluate() { return m_fitness; }
    virtual void Mutate(CLayoutRandom& random) { (void)random; }
    // Gene count, fitness, secondary score and genes.
    virtual void CopyFrom(const CGenome& other);
    // A new genome of the same kind with all of this one's fields.
    virtual CGenome* Clone() const;

    int m_nGeneCount = 0;
    std::vector<int> m_genes;
    float m_fitness = 0.0f;
    float m_secondary = 0.0f;
};

// The overlap area of two axis-parallel rectangles given by centre and size; rectangles that
// only touch do not overlap.
float RectOverlapArea(const int centreA[2], const int centreB[2], const int sizeA[2], const int sizeB[2]);

class CLayoutGenome : public CGenome {
public:
    float Evaluate() override;
    void Mutate(CLayoutRandom& random) override;
    CGenome* Clone() const override;
    // Every part must be smaller than the plate on both axes (false, nothing drawn, else).
    bool RandomInit(CLayoutRandom& random, int count, int plateWidth, int plateDepth, const int* sizes);
    void Assign(const CLayoutGenome& other);
    // Pulls every part's centre back so that the part lies on the plate.
    void ClampToPlate();

    std::vector<int> m_sizes;
    int m_nPlateWidth = 0;
    int m_nPlateDepth = 0;
};

class CLayoutGenome2D : public CGenome {
public:
    float Evaluate() override;
    void Mutate(CLayoutRandom& random) override;
    CGenome* Clone() const override;
    void RandomInit(CLayoutRandom& random, int count, int allowRotation, int stripWidth, int plateDepth,
                    const int* sizes);
    void Assign(const CLayoutGenome2D& other);

    std::vector<int> m_sizes;
    std::vector<int> m_positions;  // centre x and y per part, written by Evaluate
    int m_nStripWidth = 0;
    int m_nPlateDepth = 0;
    int m_nAllowRotation = 1;
};

class CEvolution {
public:
    // Draws come from `random`, or from a generator of the driver's own with the default seed.
    explicit CEvolution(CLayoutRandom* random = nullptr);
    virtual ~CEvolution();
    CEvolution(const CEvolution&) = delete;
    CEvolution& operator=(const CEvolution&) = delete;

    virtual void ClearVector(std::vector<CGenome*>& genomes);
    virtual void Generation();
    virtual void Crossover() {}
    // Mutated copies of the members that pass the rate test, scored, into the offspring.
    virtual void Mutation();
    // Population-size plain genomes.
    virtual void AllocPopulation();
    virtual void Replace();
    // Order crossover of plain genes (at least 4 in the first parent; an empty child else).
    virtual void OrderCrossover(const std::vector<int>& first, const std::vector<int>& second,
                                std::vector<int>& child);

    CLayoutRandom& Random() { return *m_pRandom; }

    int m_nPopulationSize = 0;
    float m_crossoverRate = 0.0f;
    float m_mutationRate = 0.0f;
    std::vector<CGenome*> m_population;  // owned
    std::vector<CGenome*> m_offspring;   // owned

protected:
    // The crossover step: P rate tests, random parents paired in turn, one scored child per
    // pair from `pair`.
    template <class Genome, class Pair>
    void CrossoverSteps(Pair pair);
    // Merge, sort, rank-weighted picks of scored copies (plain copies keep their fitness);
    // `bestFirstOnly` moves only the best to the front instead of sorting the new population.
    void ReplaceSteps(bool plainCopies, bool bestFirstOnly);

private:
    CLayoutRandom m_ownRandom;
    CLayoutRandom* m_pRandom;
};

class CLayoutEvolution : public CEvolution {
public:
    using CEvolution::CEvolution;

    // Destroys both vectors, then creates population-size genomes, each random and scored.
    // False (an empty population) when a part is not smaller than the plate.
    bool InitPopulation(int count, int plateWidth, int plateDepth, const int* sizes);
    void Generation() override;
    void Crossover() override;
    void Mutation() override;
    void Replace() override;
    void CrossoverPair(const CLayoutGenome& first, const CLayoutGenome& second, CLayoutGenome& child);
};

class CLayoutEvolution2D : public CEvolution {
public:
    using CEvolution::CEvolution;

    // Member i gets the strip width min + i / P x (plate width - min).
    void InitPopulation(int count, int allowRotation, int minStripWidth, int plateWidth, int plateDepth,
                        const int* sizes);
    void Generation() override;
    void Crossover() override;
    void Mutation() override;
    void Replace() override;
    void CrossoverPair(const CLayoutGenome2D& first, const CLayoutGenome2D& second, CLayoutGenome2D& child);
};

template <class Genome, class Pair>
void CEvolution::CrossoverSteps(Pair pair) {
    const int count = static_cast<int>(m_population.size());
    if (count == 0) return;
    layout_steps::PairParents(Random(), m_nPopulationSize, count, m_crossoverRate, [&](int a, int b) {
        auto* child = new Genome();
        pair(*static_cast<Genome*>(m_population[static_cast<std::size_t>(a)]),
             *static_cast<Genome*>(m_population[static_cast<std::size_t>(b)]), *child);
        child->Evaluate();
        m_offspring.push_back(child);
    });
}
