#pragma once
// Steps the two families of layout genetic algorithms share: the pairing of crossover
// parents, the exchange sort by fitness and the rank-weighted pick of the replacement.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/layout/layout_random.h"

namespace layout_steps {

// `turns` rate tests; each passing one picks a random member of `count`. Picks are paired in
// turn and every pair is handed to `pair(first, second)`; a last pick without partner is
// dropped and a member may pair with itself.
template <class Pair>
void PairParents(CLayoutRandom& random, int turns, int count, double rate, Pair pair) {
    int first = -1;
    for (int t = 0; t < turns; ++t) {
        if (!random.Test(rate)) continue;
        const int pick = random.Next() % count;
        if (first < 0) {
            first = pick;
        } else {
            pair(first, pick);
            first = -1;
        }
    }
}

// Ascending by fitness; equal fitness never exchanges, so the sort is not stable but fixed.
template <class Vec, class Fitness>
void ExchangeSort(Vec& members, int count, Fitness fitness) {
    for (int c = 0; c + 1 < count; ++c) {
        for (int s = c + 1; s < count; ++s) {
            if (fitness(members[c]) > fitness(members[s])) std::swap(members[c], members[s]);
        }
    }
}

// Running sums of the rank weights 1 - 0.97 / (m - 1) x k (1 for the best, 0.03 for the
// worst), in the precision T. A single member weighs 1.
template <class T>
std::vector<T> RankSums(int m) {
    std::vector<T> sums(static_cast<std::size_t>(m));
    const T step = m > 1 ? T(0.97) / static_cast<T>(m - 1) : T(0);
    T sum = T(0);
    for (int k = 0; k < m; ++k) {
        sum += T(1) - step * static_cast<T>(k);
        sums[static_cast<std::size_t>(k)] = sum;
    }
    return sums;
}

// A rank drawn with the weights: a whole-number threshold below the last sum, then the
// first rank whose sum exceeds it (the last rank when none does).
template <class T>
int PickRank(CLayoutRandom& random, const std::vector<T>& sums) {
    const int m = static_cast<int>(sums.size());
    const int span = static_cast<int>(sums.back() * T(1000));
    const int r = span > 0 ? random.Next() % span : 0;
    const int t = r / 1000;
    for (int k = 0; k < m; ++k) {
        if (sums[static_cast<std::size_t>(k)] > static_cast<T>(t)) return k;
    }
    return m - 1;
}

// Copies a random run of `second`'s genes into `child` at the same place (runs need not start
// on a part boundary); `child` already holds the first parent's genes.
inline void CopyGeneRun(CLayoutRandom& random, const std::vector<int>& second, std::vector<int>& child) {
    const int e = static_cast<int>(child.size());
    if (e == 0) return;
    const int s = random.Next() % e;
    const int d = random.Next() % (e / 4 + 1);
    const int length = std::min(d + 1, e - s);
    for (int k = s; k < s + length && k < static_cast<int>(second.size()); ++k) {
        child[static_cast<std::size_t>(k)] = second[static_cast<std::size_t>(k)];
    }
}

}  // namespace layout_steps
