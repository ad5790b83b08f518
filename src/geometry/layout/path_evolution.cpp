/*
 * Searches for a short visiting order through the loops and segments of several paths, with keys
 * that decode into an order. RandomInit fills the keys, Evaluate turns them into m_order and sums
 * the travel as the fitness, and Mutate overwrites some of them. GreedyOrder builds an order
 * directly, nearest first, instead of decoding one. The genomes hold pointers to the path lists in
 * CPathEvolution, so the lists must be set before InitPopulation and stay unchanged while genomes
 * are evaluated. Key positions depend on the list sizes, which is why both sides must agree on
 * them.
 */
#include "geometry/layout/path_evolution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float AxisDistance(float ax, float ay, float bx, float by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// Straight-line measure used by GreedyOrder: an offset of 3, 4 counts 5 here but 4 in
// AxisDistance, so sums from GreedyOrder and Evaluate are on different scales.
float LineDistance(float ax, float ay, float bx, float by) {
    return std::hypot(ax - bx, ay - by);
}

int VertexCount(const std::vector<float>& line) {
    return static_cast<int>(line.size() / 2);
}

}  // namespace

// Index in m_genes of the first element key of a path: the path keys come first, then the blocks
// of all earlier paths. With 2 paths, the first having 3 loops and 1 segment, the bases are 2 and
// 6.
int CPathGenome::KeyBase(int path) const {
    int base = m_nPathCount;
    for (int p = 0; p < path; ++p) {
        base += static_cast<int>((*m_pLoops)[static_cast<std::size_t>(p)].size() +
                                 (*m_pSegments)[static_cast<std::size_t>(p)].size());
    }
    return base;
}

// Keeps the two list pointers without copying the lists, so they must outlive the genome. The keys
// are pushed in the order KeyBase counts on: path keys first, then one block per path.
void CPathGenome::RandomInit(CLayoutRandom& random, int pathCount, const std::vector<PathLines>* loops,
                             const std::vector<PathLines>* segments, const float* start, const float* end) {
    m_nPathCount = pathCount;
    m_nGeneCount = pathCount;
    m_pLoops = loops;
    m_pSegments = segments;
    m_genes.clear();
    for (int p = 0; p < pathCount; ++p) m_genes.push_back(random.Next());
    for (int p = 0; p < pathCount; ++p) {
        const std::size_t keys =
            (*loops)[static_cast<std::size_t>(p)].size() + (*segments)[static_cast<std::size_t>(p)].size();
        for (std::size_t k = 0; k < keys; ++k) m_genes.push_back(random.Next());
    }
    // Without a start the end is dropped as well, even if one is given.
    if (start != nullptr) {
        m_start[0] = start[0];
        m_start[1] = start[1];
        m_end[0] = end != nullptr ? end[0] : kNoPathPoint;
        m_end[1] = end != nullptr ? end[1] : kNoPathPoint;
    } else {
        m_start[0] = m_start[1] = m_end[0] = m_end[1] = kNoPathPoint;
    }
}

float CPathGenome::Evaluate() {
    const int n = m_nPathCount;
    m_order.clear();
    std::vector<int> pool(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) pool[static_cast<std::size_t>(p)] = p;
    std::vector<int> paths;
    for (int k = 0; k < n; ++k) {
        // Each key picks from the paths still in the pool, so any non-negative keys give a valid
        // permutation without repair. With 3 paths, keys 7, 4, 9 pick position 1 of {0, 1, 2},
        // position 0 of {0, 2}, then what is left: order 1, 0, 2.
        const std::size_t at = static_cast<std::size_t>(m_genes[static_cast<std::size_t>(k)]) % pool.size();
        paths.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (int path : paths) {
        const PathLines& loops = (*m_pLoops)[static_cast<std::size_t>(path)];
        const PathLines& segments = (*m_pSegments)[static_cast<std::size_t>(path)];
        int key = KeyBase(path);
        for (int kind = 0; kind < 2; ++kind) {
            const PathLines& lines = kind == 0 ? loops : segments;
            std::vector<int> left(lines.size());
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<int>(i);
            while (!left.empty()) {
                // The key index runs on from the loops into the segments, matching the block
                // layout. It advances even for a line without vertices, so the later keys keep
                // their meaning.
                const int value = m_genes[static_cast<std::size_t>(key++)];
                const std::size_t at = static_cast<std::size_t>(value) % left.size();
                const int element = left[at];
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
                const int vertices = VertexCount(lines[static_cast<std::size_t>(element)]);
                if (vertices == 0) continue;
                // One key gives both choices: its remainder picks the element, its bits from 16 up
                // the entry vertex. Key 131077 with 3 elements left takes position 1; its upper
                // part is 2, so a line of 4 vertices is entered at vertex 2.
                m_order.push_back(PathVisit{path, kind, element, (value >> 16) % vertices});
            }
        }
    }
    float cost = 0.0f;
    float cx = m_start[0];
    float cy = m_start[1];
    for (const PathVisit& v : m_order) {
        const PathLines& lines = v.kind == 0 ? (*m_pLoops)[static_cast<std::size_t>(v.path)]
                                             : (*m_pSegments)[static_cast<std::size_t>(v.path)];
        const std::vector<float>& line = lines[static_cast<std::size_t>(v.element)];
        const float ex = line[static_cast<std::size_t>(2 * v.entry)];
        const float ey = line[static_cast<std::size_t>(2 * v.entry + 1)];
        // Without a start point the approach to the first visit costs nothing.
        if (cx > kNoPathPoint) cost += AxisDistance(cx, cy, ex, ey);
        int leave = v.entry;
        // A loop ends where it was entered. A segment is left at its other end, and the min keeps
        // a segment of a single vertex at index 0.
        if (v.kind == 1) leave = v.entry == 0 ? std::min(1, VertexCount(line) - 1) : 0;
        cx = line[static_cast<std::size_t>(2 * leave)];
        cy = line[static_cast<std::size_t>(2 * leave + 1)];
    }
    // Reaching the end point counts only if one is set and there is a position to leave from.
    if (m_end[0] > kNoPathPoint && cx > kNoPathPoint) cost += AxisDistance(cx, cy, m_end[0], m_end[1]);
    m_secondary = 0.0f;
    return m_fitness = cost;
}

void CPathGenome::Mutate(CLayoutRandom& random) {
    const int keys = static_cast<int>(m_genes.size());
    if (keys == 0) return;
    // Between 1 and the whole part of the square root of the key count: 10 keys give 1 to 3 turns.
    // The empty case has to return first, as both remainders would divide by zero. The same key
    // may be drawn twice.
    const int turns = random.Next() % static_cast<int>(std::sqrt(static_cast<double>(keys))) + 1;
    for (int t = 0; t < turns; ++t) {
        const int at = random.Next() % keys;
        m_genes[static_cast<std::size_t>(at)] = random.Next();
    }
}

// Copies the list pointers, not the lists, so both genomes read the same driver data.
void CPathGenome::Assign(const CPathGenome& other) {
    CopyFrom(other);
    m_start[0] = other.m_start[0];
    m_start[1] = other.m_start[1];
    m_end[0] = other.m_end[0];
    m_end[1] = other.m_end[1];
    m_nPathCount = other.m_nPathCount;
    m_pLoops = other.m_pLoops;
    m_pSegments = other.m_pSegments;
    m_order = other.m_order;
}

// The caller owns the new genome.
CGenome* CPathGenome::Clone() const {
    auto* copy = new CPathGenome();
    copy->Assign(*this);
    return copy;
}

void CPathGenome::GreedyOrder() {
    const int n = m_nPathCount;
    m_order.clear();
    std::vector<PathLines> loops(m_pLoops->begin(), m_pLoops->end());
    std::vector<PathLines> segments(m_pSegments->begin(), m_pSegments->end());
    std::vector<bool> visited(static_cast<std::size_t>(n), false);
    // With no start the search measures from the origin, but the first move adds no distance.
    bool placed = m_start[0] > kNoPathPoint;
    float cx = placed ? m_start[0] : 0.0f;
    float cy = placed ? m_start[1] : 0.0f;
    float total = 0.0f;
    // The nearest vertex of `line` to the current point: its index, its distance.
    auto nearest = [&](const std::vector<float>& line, float& best) {
        // Stays -1 for a line without vertices, and `best` is then left untouched. Of equally near
        // vertices the first wins.
        int at = -1;
        for (int v = 0; v < VertexCount(line); ++v) {
            const float d = LineDistance(cx, cy, line[static_cast<std::size_t>(2 * v)],
                                         line[static_cast<std::size_t>(2 * v + 1)]);
            if (at < 0 || d < best) {
                best = d;
                at = v;
            }
        }
        return at;
    };
    auto moveTo = [&](float x, float y) {
        if (placed) total += LineDistance(cx, cy, x, y);
        cx = x;
        cy = y;
        placed = true;
    };
    for (int step = 0; step < n; ++step) {
        // 10000 stands for no path chosen yet.
        int chosen = 10000;
        float chosenDistance = std::numeric_limits<float>::max();
        for (int p = 0; p < n; ++p) {
            if (visited[static_cast<std::size_t>(p)]) continue;
            // A path is judged by its loops if it has any, since they are visited before its
            // segments.
            const PathLines& lines = !loops[static_cast<std::size_t>(p)].empty()
                                         ? loops[static_cast<std::size_t>(p)]
                                         : segments[static_cast<std::size_t>(p)];
            float best = std::numeric_limits<float>::max();
            for (const auto& line : lines) {
                float d = 0.0f;
                if (nearest(line, d) >= 0) best = std::min(best, d);
            }
            // The first unvisited path is taken whatever its distance, so a path without vertices
            // still gets its turn, after those that have some.
            if (chosen == 10000 || best < chosenDistance) {
                chosen = p;
                chosenDistance = best;
            }
        }
        if (chosen == 10000) break;
        visited[static_cast<std::size_t>(chosen)] = true;
        m_genes[static_cast<std::size_t>(step)] = chosen;
        int key = KeyBase(chosen);
        for (int kind = 0; kind < 2; ++kind) {
            PathLines& lines = kind == 0 ? loops[static_cast<std::size_t>(chosen)]
                                         : segments[static_cast<std::size_t>(chosen)];
            std::vector<bool> done(lines.size(), false);
            for (std::size_t round = 0; round < lines.size(); ++round) {
                int element = -1;
                int entry = -1;
                float best = std::numeric_limits<float>::max();
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (done[i]) continue;
                    float d = 0.0f;
                    const int v = nearest(lines[i], d);
                    if (v >= 0 && (element < 0 || d < best)) {
                        element = static_cast<int>(i);
                        entry = v;
                        best = d;
                    }
                }
                // Only lines without vertices are left; they get no visit.
                if (element < 0) break;
                done[static_cast<std::size_t>(element)] = true;
                m_genes[static_cast<std::size_t>(key++)] = element;
                m_order.push_back(PathVisit{chosen, kind, element, entry});
                const std::vector<float>& line = lines[static_cast<std::size_t>(element)];
                moveTo(line[static_cast<std::size_t>(2 * entry)],
                       line[static_cast<std::size_t>(2 * entry + 1)]);
                if (kind == 1) {
                    // A segment is printed, not travelled: the walk goes on from its other end.
                    const int leave = entry == 0 ? std::min(1, VertexCount(line) - 1) : 0;
                    // Sets the position directly rather than through moveTo, which would add the
                    // segment's own length to the travel.
                    cx = line[static_cast<std::size_t>(2 * leave)];
                    cy = line[static_cast<std::size_t>(2 * leave + 1)];
                }
            }
        }
    }
    if (m_end[0] > kNoPathPoint) moveTo(m_end[0], m_end[1]);
    m_secondary = 0.0f;
    m_fitness = total;
}

void CPathEvolution::SetPathCount(int count) {
    // A negative count becomes 0. Lists set earlier are dropped, so each path needs SetPath again.
    m_nPathCount = std::max(count, 0);
    m_loops.assign(static_cast<std::size_t>(m_nPathCount), {});
    m_segments.assign(static_cast<std::size_t>(m_nPathCount), {});
}

bool CPathEvolution::SetPath(int index, const PathLines& loops, const PathLines& segments) {
    if (index < 0 || index >= m_nPathCount) return false;
    m_loops[static_cast<std::size_t>(index)] = loops;
    m_segments[static_cast<std::size_t>(index)] = segments;
    return true;
}

void CPathEvolution::SetStartEnd(float startX, float startY, float endX, float endY) {
    m_start[0] = startX;
    m_start[1] = startY;
    m_end[0] = endX;
    m_end[1] = endY;
}

void CPathEvolution::InitPopulation() {
    ClearVector(m_population);
    ClearVector(m_offspring);
    // Only x is tested against the marker, so a real start must have x above kNoPathPoint.
    const bool hasStart = m_start[0] > kNoPathPoint;
    for (int i = 0; i < m_nPopulationSize; ++i) {
        auto* genome = new CPathGenome();
        genome->RandomInit(Random(), m_nPathCount, &m_loops, &m_segments, hasStart ? m_start : nullptr,
                           m_end);
        // Evaluated at once, so each genome enters the population with its fitness and m_order
        // matching its keys.
        genome->Evaluate();
        m_population.push_back(genome);
    }
}

// The child starts as a full copy of the first parent, including its m_order and list pointers.
// Its m_order does not follow the changed keys until Evaluate runs. Both parents must be built on
// the same lists, or the keys would not line up.
void CPathEvolution::CrossoverPair(const CPathGenome& first, const CPathGenome& second, CPathGenome& child) {
    child.Assign(first);
    layout_steps::CopyGeneRun(Random(), second.m_genes, child.m_genes);
}

void CPathEvolution::Generation() {
    Crossover();
    Mutation();
    Replace();
}

void CPathEvolution::Crossover() {
    CrossoverSteps<CPathGenome>([this](const CPathGenome& a, const CPathGenome& b, CPathGenome& child) {
        CrossoverPair(a, b, child);
    });
}

void CPathEvolution::Mutation() {
    CEvolution::Mutation();
}

void CPathEvolution::Replace() {
    ReplaceSteps(false, false);
}
