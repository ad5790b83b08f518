#pragma once
// The genetic algorithm behind automatic placement: n rectangular footprints are packed
// into a strip with the bottom-left skyline rule. A chromosome holds a placement order and a
// rotation per part; its fitness is the longer side of the used rectangle, depth beyond the
// plate counted a hundredfold (lower is better). The layout driver (AutoLayout) runs it and
// reads member 0 of the final population.
//
// Genes of a layout chromosome: 2n ints in pairs. Slot 2i holds the i-th part of the order as
// a part number 1..n; slot 2p + 1 holds the rotation value of part p (by part index, not by
// order position). Operators move whole pairs, so an odd slot travels with its even slot.
// Sizes and positions are millimetres; positions are part centres in the strip's frame.

#include "geometry/geometry_types.h"
#include "geometry/layout/layout_random.h"
#include "geometry/vh_array.h"

using CGeneArray = VH_CArray<int, int>;

class CChromosome {
public:
    CChromosome() = default;
    virtual ~CChromosome() = default;
    CChromosome(const CChromosome&) = delete;
    CChromosome& operator=(const CChromosome&) = delete;

    virtual double GetFitness() { return m_fitness; }
    virtual int SetGeneCount(int count) { return m_nGeneCount = count; }
    virtual void RandomInit(CLayoutRandom& random) { (void)random; }
    // Moves a random run of plain genes to a random place; needs at least 3 genes.
    virtual void Mutate(CLayoutRandom& random);

    int m_nGeneCount = 0;
    CGeneArray m_genes;
    double m_fitness = 0.0;
};

// Moves the `length` ints at `from` so that they start at `to` of the result; the others keep
// their order. Needs from + length and to + length within the array.
void MoveGeneRun(CGeneArray& genes, int from, int to, int length);

class CLayoutChromosome : public CChromosome {
public:
    CLayoutChromosome(int geneCount, int allowRotation);

    void RandomInit(CLayoutRandom& random) override;
    void Mutate(CLayoutRandom& random) override;
    // Mutate with the six orientations of the fixed-width mode.
    void Mutate2(CLayoutRandom& random);
    // Strip decoding, then the fitness (stored and returned).
    double Evaluate();
    // Level decoding inside the plate, then depth + 4 x height (stored and returned).
    double EvaluateFixedWidth();
    void PlaceInStrip();
    void PlaceInLevels();

    // Part p's rotation value.
    int Rotation(int part) const { return m_genes[2 * part + 1]; }

    const CPoint3D* m_pSizes = nullptr;  // the driver's, not owned
    VH_CArray<CPoint3D, CPoint3D&> m_positions;
    int m_nStripWidth = 0;
    int m_nPlateDepth = 0;
    int m_nPlateHeight = 0;
    int m_nAllowRotation = 1;

private:
    void MutateWith(CLayoutRandom& random, int orientations);
    // The box of the decoded parts, x and y exchanged for rotated parts when rotation counts.
    CBoundBox3D DecodedBox() const;
};

class CEvolutionary {
public:
    // Draws come from `random`, or from a generator of the driver's own with the default
    // seed when none is given.
    explicit CEvolutionary(CLayoutRandom* random = nullptr);
    virtual ~CEvolutionary();
    CEvolutionary(const CEvolutionary&) = delete;
    CEvolutionary& operator=(const CEvolutionary&) = delete;

    virtual void Generation() {}
    virtual void Crossover() {}
    virtual void Mutation();
    virtual void InitPopulation();
    virtual int SetCount(int count) { return m_nPopulationSize = count; }
    // Order crossover of plain genes (at least 4 in the first parent).
    virtual void OrderCrossover(const CGeneArray& first, const CGeneArray& second, CGeneArray& child);

    CLayoutRandom& Random() { return *m_pRandom; }

    int m_nGeneCount = 0;
    int m_nPopulationSize = 0;
    double m_crossoverRate = 0.0;
    double m_mutationRate = 0.0;
    VH_CArray<CChromosome*, CChromosome*> m_baseChromosomes;  // owned
    VH_CArray<CChromosome*, CChromosome*> m_population;       // owned
    VH_CArray<CChromosome*, CChromosome*> m_offspring;        // owned until Replace

protected:
    static void DestroyAll(VH_CArray<CChromosome*, CChromosome*>& members);

private:
    CLayoutRandom m_ownRandom;
    CLayoutRandom* m_pRandom;
};

class CLayoutEvolutionary : public CEvolutionary {
public:
    explicit CLayoutEvolutionary(CLayoutRandom* random = nullptr) : CEvolutionary(random) {}

    void Generation() override;
    void Crossover() override;
    void Mutation() override;
    void InitPopulation() override;
    virtual void Replace();
    void GenerationFixedWidth();
    void CrossoverFixedWidth();
    void MutationFixedWidth();
    void InitPopulationFixedWidth();
    void ReplaceFixedWidth();

    // Order crossover on gene pairs: a run of the first parent's pairs keeps its place, the
    // rest of the pairs follow the second parent's order.
    void PairOrderCrossover(const CGeneArray& first, const CGeneArray& second, CGeneArray& child);

    CLayoutChromosome* Member(int i) { return static_cast<CLayoutChromosome*>(m_population[i]); }

    const CPoint3D* m_pSizes = nullptr;  // the caller's, not owned
    int m_nMinStripWidth = 0;
    int m_nPlateWidth = 0;
    int m_nPlateDepth = 0;
    int m_nPlateHeight = 0;
    int m_nAllowRotation = 1;

private:
    CLayoutChromosome* NewChromosome(int stripWidth);
    CLayoutChromosome* CopyOf(const CLayoutChromosome& source, int stripWidth);
    void InitWith(bool fixedWidth);
    void CrossoverWith(bool fixedWidth);
    void MutationWith(bool fixedWidth);
    void ReplaceWith(bool fixedWidth);
};
