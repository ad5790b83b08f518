// The snapping a point tree (CPointTree::Insert) does to a group of near heights, worked
// out without the tree where its outcome does not depend on the tree's shape.
#pragma once

#include <vector>

#include "geometry/point_tree.h"

// Groups of more points than this go to a tree.
inline constexpr int kReplayedGroup = 64;

// The tree's two comparisons of b with a (a below b) agree: b lies higher by more than the
// tolerance seen from either point.
inline bool SurelyAbove(double a, double b) {
    // Far apart (the commonest case): a difference over four tolerances leaves both comparisons
    // true whatever their rounding.
    if (b - a > 4 * kPointTreeTolerance) return true;
    return b > a + kPointTreeTolerance && a < b - kPointTreeTolerance;
}

// Calls group(start, end) for every run [start, end) of two or more sorted heights that the
// tree may snap together, each within its tolerance of the next; false at the first group
// that answers false. `height(r)` is read once for each r, rising, and before the group
// holding r (a caller may fill in its places as they are read).
template <class Height, class Group>
bool ForEachNearGroup(int n, Height height, Group group) {
    // The one below is kept (a group changes only its own).
    int start = 0;
    double below = n > 0 ? height(0) : 0.0;
    for (int end = 1; end < n; ++end) {
        // Up to the end of the next group without a call (most heights lie apart): the
        // heights' walk keeps its state in registers, the call would have it kept in memory.
        for (; end < n; ++end) {
            const double y = height(end);
            const bool apart = SurelyAbove(below, y);
            below = y;
            if (apart) {
                if (end - start > 1) break;
                start = end;
            }
        }
        if (end == n) break;
        if (!group(start, end)) return false;
        start = end;
    }
    return n - start < 2 || group(start, n);
}

enum class SnapReplay {
    kSnapped,         // the heights are the tree's
    kShapeDependent,  // a point lies within the tolerance of two heights: left as they were
    kUndecided,       // a point would be moved in x or meet a point in both: heights may be changed
};

// `at(i)` is the i-th point of a group in the order of insertion (with members `x` and `y`);
// the group's heights chain within the tolerance and lie apart from every other point's.
// A point within the tolerance of earlier points that all have one height takes it, as the
// tree's descent meets the nearest of them first; it must then lie apart from the others and,
// in x, from those of its new height. `heights` is room for the restore. With `open`, a
// shape-dependent group is not restored: *open is its first point whose height the tree's
// shape decides, and the points before it keep the heights the tree gives them (each of
// them was decided before it) and their x.
template <class At>
SnapReplay ReplayGroupSnaps(int size, At at, std::vector<double>& heights, int* open = nullptr) {
    heights.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) heights[static_cast<std::size_t>(i)] = at(i).y;
    for (int i = 1; i < size; ++i) {
        auto& p = at(i);
        bool within = false;
        double y = 0.0;
        for (int q = 0; q < i; ++q) {
            const double other = at(q).y;
            if (p.y > other + kPointTreeTolerance || p.y < other - kPointTreeTolerance) continue;
            if (within && other != y) {
                if (open != nullptr) {
                    *open = i;
                    return SnapReplay::kShapeDependent;
                }
                for (int k = 0; k < size; ++k) at(k).y = heights[static_cast<std::size_t>(k)];
                return SnapReplay::kShapeDependent;
            }
            within = true;
            y = other;
        }
        if (!within) continue;
        for (int q = 0; q < i; ++q) {
            const auto& other = at(q);
            const bool apart =
                other.y == y ? p.x > other.x + kPointTreeTolerance || p.x < other.x - kPointTreeTolerance
                             : y > other.y + kPointTreeTolerance || y < other.y - kPointTreeTolerance;
            if (!apart) return SnapReplay::kUndecided;
        }
        p.y = y;
    }
    return SnapReplay::kSnapped;
}
