/*
 * Searches for a part layout genetically: chromosomes carry order and rotation genes, a decoder
 * turns them into part centres, and the box around those gives a fitness where lower is better. A
 * generation empties the offspring, adds crossover children and mutated copies, then draws the
 * next population from old and new members together. Strip mode packs flat footprints with a strip
 * width per chromosome, while fixed-width mode stacks boxes at plate width. Their fitness scales
 * differ, so a population must stay with one mode. Each driver draws from a single generator, so
 * changing the order of draws changes the layout for a seed.
 */
#include "geometry/layout/layout_evolutionary.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/layout/evolution_steps.h"
#include "geometry/layout/skyline.h"

// Cuts the run out first and then inserts it, so `to` counts positions in the array without the
// run. With genes 1 2 3 4 5, from 1, to 3 and length 2, the run is 2 3, the rest 1 4 5, and the
// result 1 4 5 2 3.
void MoveGeneRun(CGeneArray& genes, int from, int to, int length) {
    if (length <= 0) return;
    const int size = genes.GetSize();
    std::vector<int> run(genes.begin() + from, genes.begin() + from + length);
    std::vector<int> rest;
    rest.reserve(static_cast<std::size_t>(size - length));
    for (int i = 0; i < size; ++i) {
        if (i < from || i >= from + length) rest.push_back(genes[i]);
    }
    rest.insert(rest.begin() + to, run.begin(), run.end());
    for (int i = 0; i < size; ++i) genes[i] = rest[static_cast<std::size_t>(i)];
}

void CChromosome::Mutate(CLayoutRandom& random) {
    const int n = m_nGeneCount;
    // Fewer than 3 genes would make n / 3 zero and the modulo below undefined.
    if (n < 3 || m_genes.GetSize() < n) return;
    const int a = random.Next() % n;
    const int b = random.Next() % n;
    int length = random.Next() % (n / 3) + 1;
    // Clips the run at the array end for both source and target, as MoveGeneRun requires. With n =
    // 9, a = 7 and b = 2, a drawn length of 3 becomes 2.
    length = std::min({length, n - a, n - b});
    MoveGeneRun(m_genes, a, b, length);
}

CLayoutChromosome::CLayoutChromosome(int geneCount, int allowRotation) : m_nAllowRotation(allowRotation) {
    m_nGeneCount = geneCount;
}

// Draws part numbers from a shrinking pool, so each of 1..n appears once in the even slots;
// decoding and crossover rely on this. Each round also draws a 0 or 1 for the odd slot, which is
// the rotation of part j and not of the part number just drawn.
void CLayoutChromosome::RandomInit(CLayoutRandom& random) {
    const int n = m_nGeneCount;
    m_genes.RemoveAll();
    std::vector<int> pool(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) pool[static_cast<std::size_t>(i)] = i + 1;
    for (int j = 0; j < n; ++j) {
        const int k = random.Next() % (n - j);
        m_genes.Add(pool[static_cast<std::size_t>(k)]);
        m_genes.Add(random.Next() % 2);
        pool.erase(pool.begin() + k);
    }
}

// Offsets and length are doubled to keep part numbers in even slots. Because the odd slots belong
// to part indices, moving pairs also hands rotation values to other parts. A length of 0 leaves
// the order as it is.
void CLayoutChromosome::MutateWith(CLayoutRandom& random, int orientations) {
    const int n = m_nGeneCount;
    if (n < 1) return;
    const int a = 2 * (random.Next() % n);
    const int b = 2 * (random.Next() % n);
    int length = n >= 3 ? 2 * (random.Next() % (n / 3)) : 0;
    length = std::min({length, 2 * n - a, 2 * n - b});
    MoveGeneRun(m_genes, a, b, length);
    // Redraws n / 3 + 1 rotation values. The same part may be hit twice, and a draw may repeat the
    // old value, so fewer parts can actually turn.
    for (int t = 0; t < n / 3 + 1; ++t) {
        const int q = random.Next() % n;
        m_genes[2 * q + 1] = random.Next() % orientations;
    }
}

void CLayoutChromosome::Mutate(CLayoutRandom& random) {
    MutateWith(random, 2);
}

void CLayoutChromosome::Mutate2(CLayoutRandom& random) {
    MutateWith(random, 6);
}

// Takes the parts in gene order and asks the skyline for a spot for each. The result depends only
// on the genes, the sizes and the strip width, which lets ReplaceWith reuse it.
void CLayoutChromosome::PlaceInStrip() {
    const int n = m_nGeneCount;
    m_positions.SetSize(n);
    // Clears positions from an earlier decode, since the early return below leaves the later parts
    // of the order unplaced.
    for (CPoint3D& p : m_positions) p = CPoint3D();
    const double width = m_nStripWidth;
    CSkyline<double> skyline(width, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int p = m_genes[2 * i] - 1;
        // A reference, because a forced turn below is written back into the genes. The box
        // computation then sees the orientation that was placed, and copies of the chromosome
        // inherit it.
        int& rotation = m_genes[2 * p + 1];
        double w = m_pSizes[p].x;
        double h = m_pSizes[p].y;
        if (rotation != 0) std::swap(w, h);
        // A part too wide for the strip is turned if its other side is strictly narrower than the
        // strip. In a strip of 100, a 120 x 80 part with rotation 0 gets rotation 1 and lies 80
        // wide and 120 deep.
        if (w > width) {
            if (!(h < width)) return;
            rotation = rotation == 0 ? 1 : 0;
            std::swap(w, h);
        }
        double level = 0.0;
        double left = 0.0;
        skyline.FindLevel(w, level, left);
        m_positions[p] = CPoint3D(left + w / 2, level + h / 2, 0.0);
        // Raises the skyline over the part's width to its far edge, so later parts are placed
        // against it.
        skyline.Raise(left, w, level + h);
    }
}

CBoundBox3D CLayoutChromosome::DecodedBox() const {
    // Starts with an inverted box, minimum above maximum, so that the first part sets all six
    // bounds.
    const double empty = static_cast<double>(1e20f);
    CBoundBox3D box;
    box.m_ptMin = CPoint3D(empty, empty, empty);
    box.m_ptMax = CPoint3D(-empty, -empty, -empty);
    for (int p = 0; p < m_nGeneCount; ++p) {
        double sx = m_pSizes[p].x;
        double sy = m_pSizes[p].y;
        if (m_nAllowRotation != 0 && Rotation(p) != 0) std::swap(sx, sy);
        const CPoint3D& c = m_positions[p];
        const double half[3] = {sx / 2, sy / 2, m_pSizes[p].z / 2};
        const double centre[3] = {c.x, c.y, c.z};
        double* lo[3] = {&box.m_ptMin.x, &box.m_ptMin.y, &box.m_ptMin.z};
        double* hi[3] = {&box.m_ptMax.x, &box.m_ptMax.y, &box.m_ptMax.z};
        for (int a = 0; a < 3; ++a) {
            *lo[a] = std::min(*lo[a], centre[a] - half[a]);
            *hi[a] = std::max(*hi[a], centre[a] + half[a]);
        }
    }
    return box;
}

double CLayoutChromosome::Evaluate() {
    PlaceInStrip();
    const CBoundBox3D box = DecodedBox();
    // The casts drop fractions of a millimetre, so layouts that differ by less can score the same.
    const int ex = static_cast<int>(box.m_ptMax.x - box.m_ptMin.x);
    const int ey = static_cast<int>(box.m_ptMax.y - box.m_ptMin.y);
    int g = ey;
    // Only the excess depth is multiplied. With a plate depth of 200, a box 150 wide and 210 deep
    // gives 10 * 100 + 200 = 1200, while a depth of 180 stays 180. Overlong layouts thus stay
    // comparable with each other but rank far behind fitting ones.
    if (g > m_nPlateDepth) g = (g - m_nPlateDepth) * 100 + m_nPlateDepth;
    m_fitness = std::max(g, ex);
    return m_fitness;
}

namespace {

// Lower and upper corner of a placed box. The comparisons on these bounds are strict, so boxes may
// share a face.
struct LevelBox {
    double x0, y0, z0, x1, y1, z1;
};

// (width along x, depth along y, height along z) of each orientation value.
void Oriented(const CPoint3D& s, int orientation, double& w, double& d, double& h) {
    switch (orientation) {
        case 1:
            w = s.y, d = s.x, h = s.z;
            break;
        case 2:
            w = s.x, d = s.z, h = s.y;
            break;
        case 3:
            w = s.z, d = s.x, h = s.y;
            break;
        case 4:
            w = s.y, d = s.z, h = s.x;
            break;
        case 5:
            w = s.z, d = s.y, h = s.x;
            break;
        default:
            w = s.x, d = s.y, h = s.z;
            break;
    }
}

}  // namespace

// Gives each part the lowest height at which it fits, there the smallest y, and there the smallest
// x. On a 100 x 100 plate a 60 x 60 x 10 box goes to the corner; a 50 x 50 x 10 box then fits
// neither beside nor behind it and lands on top, centred at (25, 25, 15).
void CLayoutChromosome::PlaceInLevels() {
    const int n = m_nGeneCount;
    m_positions.SetSize(n);
    for (CPoint3D& p : m_positions) p = CPoint3D();
    const double width = m_nStripWidth;
    const double depth = m_nPlateDepth;
    std::vector<LevelBox> placed;
    std::vector<const LevelBox*> obstacles;
    std::vector<std::pair<double, double>> intervals;
    placed.reserve(static_cast<std::size_t>(n) + 1);
    obstacles.reserve(static_cast<std::size_t>(n) + 1);
    intervals.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const int p = m_genes[2 * i] - 1;
        double w = 0, d = 0, h = 0;
        Oriented(m_pSizes[p], Rotation(p), w, d, h);
        // Orientation is not changed here, unlike in strip decoding. A part that exceeds the plate
        // ends the decoding, and the parts after it keep their reset positions.
        if (w > width || d > depth) {
            const double m = std::max({m_pSizes[p].x, m_pSizes[p].y, m_pSizes[p].z});
            m_positions[p] = CPoint3D(m, m, m);
            return;
        }
        double z = 0.0;
        double bestX = 0.0;
        double bestY = 1e10;
        for (;;) {
            bestY = 1e10;
            obstacles.clear();
            for (const LevelBox& b : placed) {
                // Any box whose top is above z blocks its whole column, even if it starts higher
                // up. This is why no height test is needed for the new part, and why nothing is
                // slid in under a placed box.
                if (b.z1 > z) obstacles.push_back(&b);
            }
            // Tests one front edge y and keeps it if some x works there. A y behind the best one
            // so far is skipped, so the order in which obstacles are visited does not matter for
            // the depth chosen.
            auto tryDepth = [&](double y) {
                if (y > bestY || y + d > depth) return;
                intervals.clear();
                for (const LevelBox* b : obstacles) {
                    // Only obstacles overlapping the part's depth range can block it along x, so
                    // only their x ranges are collected.
                    if (b->y0 < y + d && b->y1 > y) intervals.emplace_back(b->x0, b->x1);
                }
                auto fits = [&](double x) {
                    if (x + w > width) return false;
                    for (const auto& [lo, hi] : intervals) {
                        if (lo < x + w && hi > x) return false;
                    }
                    return true;
                };
                double found = 1e30;
                // The leftmost free x is either the plate edge or the right edge of a blocking
                // box, so no other values need testing.
                if (fits(0.0)) found = 0.0;
                for (const auto& iv : intervals) {
                    if (iv.second < found && fits(iv.second)) found = iv.second;
                }
                if (found < 1e30) {
                    bestX = found;
                    bestY = y;
                }
            };
            tryDepth(0.0);
            // Besides the front of the plate, only the rear edges of obstacles can be the smallest
            // free y.
            for (const LevelBox* b : obstacles) tryDepth(b->y1);
            if (bestY < depth) break;
            double next = 1e10;
            // Climbs to the next box top above z, the first height at which an obstacle drops out.
            // Above the highest top nothing blocks, and the size check has already ensured that
            // the part fits the empty plate.
            for (const LevelBox& b : placed) {
                if (b.z1 > z) next = std::min(next, b.z1);
            }
            z = next;
        }
        m_positions[p] = CPoint3D(bestX + w / 2, bestY + d / 2, z + h / 2);
        placed.push_back(LevelBox{bestX, bestY, z, bestX + w, bestY + d, z + h});
    }
}

double CLayoutChromosome::EvaluateFixedWidth() {
    PlaceInLevels();
    const CBoundBox3D box = DecodedBox();
    const int ey = static_cast<int>(box.m_ptMax.y - box.m_ptMin.y);
    const int ez = static_cast<int>(box.m_ptMax.z - box.m_ptMin.z);
    // A millimetre of height costs as much as four of depth, so spreading out is preferred to
    // stacking: depth 180 with height 50 scores 380. Width is left out because it is fixed for all
    // members.
    m_fitness = ey + 4 * ez;
    return m_fitness;
}

// A generator passed in is not owned and must outlive the driver.
CEvolutionary::CEvolutionary(CLayoutRandom* random) : m_pRandom(random != nullptr ? random : &m_ownRandom) {}

// Each chromosome may sit in only one of the three arrays, or it would be deleted twice.
CEvolutionary::~CEvolutionary() {
    DestroyAll(m_population);
    DestroyAll(m_offspring);
    DestroyAll(m_baseChromosomes);
}

void CEvolutionary::DestroyAll(VH_CArray<CChromosome*, CChromosome*>& members) {
    for (CChromosome* member : members) delete member;
    members.RemoveAll();
}

// The base population: plain chromosomes of the gene count, randomly initialised.
void CEvolutionary::InitPopulation() {
    DestroyAll(m_population);
    for (int i = 0; i < m_nPopulationSize; ++i) {
        auto* member = new CChromosome();
        member->SetGeneCount(m_nGeneCount);
        member->m_genes.SetSize(m_nGeneCount);
        member->RandomInit(*m_pRandom);
        m_population.Add(member);
    }
}

// Mutated copies of members that pass the rate test, into the offspring.
void CEvolutionary::Mutation() {
    // The rate test uses up one draw per member whether it passes or not. Rate 0 passes nobody and
    // rate 1 everybody.
    for (CChromosome* member : m_population) {
        if (!m_pRandom->Test(m_mutationRate)) continue;
        auto* copy = new CChromosome();
        copy->SetGeneCount(member->m_nGeneCount);
        copy->m_genes.Copy(member->m_genes);
        copy->m_fitness = member->m_fitness;
        copy->Mutate(*m_pRandom);
        m_offspring.Add(copy);
    }
}

// With parents 1..8 and 8..1, a = 2 and length 2, the child keeps 3 4 in place and fills up from
// the second parent: 8 7 3 4 6 5 2 1. The child is cleared before the parents are read, so it must
// not be one of them.
void CEvolutionary::OrderCrossover(const CGeneArray& first, const CGeneArray& second, CGeneArray& child) {
    const int n = first.GetSize();
    child.RemoveAll();
    if (n < 4 || second.GetSize() < n) return;
    const int a = m_pRandom->Next() % n;
    const int length = std::min(m_pRandom->Next() % (n / 4) + 1, n - a);
    std::vector<int> rest;
    for (int i = 0; i < second.GetSize(); ++i) {
        const int gene = second[i];
        if (std::find(first.begin() + a, first.begin() + a + length, gene) == first.begin() + a + length) {
            rest.push_back(gene);
        }
    }
    for (int k = 0; k < n; ++k) {
        int gene = 0;
        if (k < a) {
            // Zero fills the gap if the second parent repeats segment genes and leaves too few
            // others.
            gene = k < static_cast<int>(rest.size()) ? rest[static_cast<std::size_t>(k)] : 0;
        } else if (k < a + length) {
            gene = first[k];
        } else {
            const int r = k - length;
            gene = r < static_cast<int>(rest.size()) ? rest[static_cast<std::size_t>(r)] : 0;
        }
        child.Add(gene);
    }
}

// Pairs are matched by part number alone, and the odd slot comes along unchanged. With n = 3,
// parents 1 0 2 1 3 0 and 3 1 1 0 2 1, a = 2 and length 2, the child is 3 1 2 1 1 0.
void CLayoutEvolutionary::PairOrderCrossover(const CGeneArray& first, const CGeneArray& second,
                                             CGeneArray& child) {
    const int n = m_nGeneCount;
    const int m = first.GetSize();
    child.RemoveAll();
    if (n < 1 || m < 2 || second.GetSize() != m) return;
    CLayoutRandom& random = Random();
    const int a = 2 * (random.Next() % n);
    const int length = std::min(2 * (random.Next() % (n / 3 + 1)) + 2, m - a);
    auto inSegment = [&](int part) {
        for (int k = a; k < a + length; k += 2) {
            if (first[k] == part) return true;
        }
        return false;
    };
    std::vector<int> rest;
    rest.reserve(static_cast<std::size_t>(m));
    for (int k = 0; k + 1 < second.GetSize(); k += 2) {
        if (inSegment(second[k])) continue;
        rest.push_back(second[k]);
        rest.push_back(second[k + 1]);
    }
    for (int k = 0; k < m; ++k) {
        if (k < a) {
            // Indexing `rest` directly relies on both parents holding every part number exactly
            // once, which leaves exactly m - length values.
            child.Add(rest[static_cast<std::size_t>(k)]);
        } else if (k < a + length) {
            child.Add(first[k]);
        } else {
            child.Add(rest[static_cast<std::size_t>(k - length)]);
        }
    }
}

CLayoutChromosome* CLayoutEvolutionary::NewChromosome(int stripWidth) {
    auto* chromosome = new CLayoutChromosome(m_nGeneCount, m_nAllowRotation);
    chromosome->m_pSizes = m_pSizes;
    chromosome->m_nPlateDepth = m_nPlateDepth;
    chromosome->m_nPlateHeight = m_nPlateHeight;
    chromosome->m_nStripWidth = stripWidth;
    return chromosome;
}

// Copies the genes only; positions and fitness are left for the caller to fill in.
CLayoutChromosome* CLayoutEvolutionary::CopyOf(const CLayoutChromosome& source, int stripWidth) {
    CLayoutChromosome* copy = NewChromosome(stripWidth);
    copy->m_genes.Copy(source.m_genes);
    return copy;
}

void CLayoutEvolutionary::InitWith(bool fixedWidth) {
    DestroyAll(m_population);
    const int count = m_nPopulationSize;
    for (int i = 0; i < count; ++i) {
        int width = m_nPlateWidth;
        if (!fixedWidth) {
            // Spreads the widths evenly from the minimum up to just below the plate width. With
            // minimum 100, plate 200 and four members they are 100, 125, 150 and 175.
            const float share = static_cast<float>(i) / static_cast<float>(count) *
                                static_cast<float>(m_nPlateWidth - m_nMinStripWidth);
            width = m_nMinStripWidth + static_cast<int>(share);
        }
        CLayoutChromosome* member = NewChromosome(width);
        member->RandomInit(Random());
        if (fixedWidth) {
            member->EvaluateFixedWidth();
        } else {
            member->Evaluate();
        }
        m_population.Add(member);
    }
}

void CLayoutEvolutionary::CrossoverWith(bool fixedWidth) {
    const int count = m_population.GetSize();
    if (count == 0) return;
    CLayoutRandom& random = Random();
    layout_steps::PairParents(random, m_nPopulationSize, count, m_crossoverRate, [&](int a, int b) {
        CLayoutChromosome* first = Member(a);
        CLayoutChromosome* second = Member(b);
        int width = m_nPlateWidth;
        // The child inherits one parent's strip width, so good widths are selected along with good
        // orders. This draw happens in strip mode only and precedes the draws of the crossover.
        if (!fixedWidth) width = random.Next() % 2 == 1 ? first->m_nStripWidth : second->m_nStripWidth;
        CLayoutChromosome* child = NewChromosome(width);
        PairOrderCrossover(first->m_genes, second->m_genes, child->m_genes);
        if (fixedWidth) {
            child->EvaluateFixedWidth();
        } else {
            child->Evaluate();
        }
        m_offspring.Add(child);
    });
}

void CLayoutEvolutionary::MutationWith(bool fixedWidth) {
    CLayoutRandom& random = Random();
    for (int i = 0; i < m_population.GetSize(); ++i) {
        if (!random.Test(m_mutationRate)) continue;
        const CLayoutChromosome& member = *Member(i);
        CLayoutChromosome* copy = CopyOf(member, fixedWidth ? m_nPlateWidth : member.m_nStripWidth);
        if (fixedWidth) {
            copy->Mutate2(random);
            copy->EvaluateFixedWidth();
        } else {
            copy->Mutate(random);
            copy->Evaluate();
        }
        m_offspring.Add(copy);
    }
}

// The merged list takes over ownership from both arrays, which are emptied without deleting
// anything. The new population consists of copies because one member can be picked several times.
void CLayoutEvolutionary::ReplaceWith(bool fixedWidth) {
    std::vector<CLayoutChromosome*> merged;
    merged.reserve(static_cast<std::size_t>(m_population.GetSize() + m_offspring.GetSize()));
    for (CChromosome* c : m_population) merged.push_back(static_cast<CLayoutChromosome*>(c));
    for (CChromosome* c : m_offspring) merged.push_back(static_cast<CLayoutChromosome*>(c));
    m_population.RemoveAll();
    m_offspring.RemoveAll();
    const int m = static_cast<int>(merged.size());
    if (m == 0) return;
    layout_steps::ExchangeSort(merged, m, [](const CLayoutChromosome* c) { return c->m_fitness; });
    // The sums depend only on the number of members, so the chance of a pick follows rank and not
    // the size of fitness differences.
    const std::vector<double> sums = layout_steps::RankSums<double>(m);
    for (int i = 0; i < m_nPopulationSize; ++i) {
        const CLayoutChromosome& picked =
            *merged[static_cast<std::size_t>(layout_steps::PickRank(Random(), sums))];
        const int width = fixedWidth ? m_nPlateWidth : picked.m_nStripWidth;
        CLayoutChromosome* copy = CopyOf(picked, width);
        // A full position array marks a chromosome that has been decoded, since new ones start
        // without positions.
        if (width == picked.m_nStripWidth && picked.m_positions.GetSize() == m_nGeneCount) {
            // Decoding is a function of genes and width, and a decoded chromosome's genes
            // decode to themselves: the copy takes the picked one's result.
            copy->m_positions.Copy(picked.m_positions);
            copy->m_fitness = picked.m_fitness;
        } else if (fixedWidth) {
            copy->EvaluateFixedWidth();
        } else {
            copy->Evaluate();
        }
        m_population.Add(copy);
    }
    // Must come after the picks, which still read from these chromosomes.
    for (CLayoutChromosome* c : merged) delete c;
}

void CLayoutEvolutionary::InitPopulation() {
    InitWith(false);
}
void CLayoutEvolutionary::Crossover() {
    CrossoverWith(false);
}
void CLayoutEvolutionary::Mutation() {
    MutationWith(false);
}
void CLayoutEvolutionary::Replace() {
    ReplaceWith(false);
}
void CLayoutEvolutionary::InitPopulationFixedWidth() {
    InitWith(true);
}
void CLayoutEvolutionary::CrossoverFixedWidth() {
    CrossoverWith(true);
}
void CLayoutEvolutionary::MutationFixedWidth() {
    MutationWith(true);
}
void CLayoutEvolutionary::ReplaceFixedWidth() {
    ReplaceWith(true);
}

// Crossover and Mutation both read the old population and append to the offspring, so children are
// not mutated in the generation that creates them. Replace must run last because it consumes both
// arrays.
void CLayoutEvolutionary::Generation() {
    DestroyAll(m_offspring);
    Crossover();
    Mutation();
    Replace();
}

void CLayoutEvolutionary::GenerationFixedWidth() {
    DestroyAll(m_offspring);
    CrossoverFixedWidth();
    MutationFixedWidth();
    ReplaceFixedWidth();
}
