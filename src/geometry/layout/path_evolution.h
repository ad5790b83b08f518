#pragma once
// The visiting order of the loops and open segments of several paths that keeps the travel
// between them short, searched with random keys (second family of genetic algorithms).
// Points are x, y pairs in millimetres; travel is measured with the larger axis difference.
// Genes: one key per path, then for each path in turn one key per loop and one per segment.

#include <vector>

#include "geometry/layout/layout_evolution.h"

// Polylines of one path: x, y, x, y ... each (loops closed, segments two points).
using PathLines = std::vector<std::vector<float>>;

inline constexpr float kNoPathPoint = -100000.0f;

struct PathVisit {
    int path = 0;
    int kind = 0;  // 0 loop, 1 segment
    int element = 0;
    int entry = 0;  // entry vertex
};

class CPathGenome : public CGenome {
public:
    float Evaluate() override;
    void Mutate(CLayoutRandom& random) override;
    CGenome* Clone() const override;
    void RandomInit(CLayoutRandom& random, int pathCount, const std::vector<PathLines>* loops,
                    const std::vector<PathLines>* segments, const float* start, const float* end);
    void Assign(const CPathGenome& other);
    // Nearest-first order from the start point (straight-line distances); writes the chosen
    // indices into the keys, the visits into the visiting order and the distance sum into
    // the fitness.
    void GreedyOrder();

    float m_start[2] = {kNoPathPoint, kNoPathPoint};
    float m_end[2] = {kNoPathPoint, kNoPathPoint};
    int m_nPathCount = 0;
    const std::vector<PathLines>* m_pLoops = nullptr;     // the driver's
    const std::vector<PathLines>* m_pSegments = nullptr;  // the driver's
    std::vector<PathVisit> m_order;

private:
    int KeyBase(int path) const;
};

class CPathEvolution : public CEvolution {
public:
    using CEvolution::CEvolution;

    void SetPathCount(int count);
    // Copies path i's lists; false for an index out of range.
    bool SetPath(int index, const PathLines& loops, const PathLines& segments);
    void SetStartEnd(float startX, float startY, float endX, float endY);
    void InitPopulation();
    void Generation() override;
    void Crossover() override;
    void Mutation() override;
    void Replace() override;
    void CrossoverPair(const CPathGenome& first, const CPathGenome& second, CPathGenome& child);

    int m_nPathCount = 0;
    std::vector<PathLines> m_loops;
    std::vector<PathLines> m_segments;
    float m_start[2] = {kNoPathPoint, kNoPathPoint};
    float m_end[2] = {kNoPathPoint, kNoPathPoint};
};
