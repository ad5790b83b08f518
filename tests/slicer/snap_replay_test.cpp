#include "slicer/snap_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The tree's two comparisons, as it makes them.
bool BothComparisonsAbove(double a, double b) {
    return b > a + kPointTreeTolerance && a < b - kPointTreeTolerance;
}

// Heights a little apart and far apart, at every scale the slicer meets and at the binades'
// edges (where the rounding of a + tolerance and b - tolerance changes its step), give what
// the two comparisons give.
TEST(SnapReplay, SurelyAboveIsTheTreesTwoComparisons) {
    const double t = kPointTreeTolerance;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> bases = {0.0, -0.0, 1e-300, 1e-7, -1e-7, 0.3, -0.3, 10.0, -10.0, 123.456,
                                 1e6, -1e6, 1e8, -1e8, 3e9, 1e15, -1e15, 1e300, -1e300};
    for (int e = -30; e <= 60; e += 3) {
        const double p = std::ldexp(1.0, e);
        for (double base : {p, -p}) {
            bases.push_back(base);
            bases.push_back(std::nextafter(base, inf));
            bases.push_back(std::nextafter(base, -inf));
        }
    }
    std::vector<double> gaps = {0.0, t, 2 * t, 3 * t, 4 * t, 5 * t, 8 * t, 1e-3, 1.0, 1e9, 1e200};
    for (double k = 0.5; k < 5; k += 0.125) gaps.push_back(k * t);
    int checked = 0;
    for (double a : bases) {
        for (double gap : gaps) {
            for (double b0 : {a + gap, a - gap}) {
                // The doubles next to each gap too: the cases either side of every threshold.
                double b = b0;
                for (int step = 0; step < 4; ++step) b = std::nextafter(b, -inf);
                for (int step = 0; step < 9; ++step, b = std::nextafter(b, inf)) {
                    ASSERT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
                    ASSERT_EQ(BothComparisonsAbove(b, a), SurelyAbove(b, a)) << b << " " << a;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [a, b] : {std::pair{0.0, inf}, std::pair{-inf, 0.0}, std::pair{inf, inf}, std::pair{-inf, inf},
                               std::pair{nan, 1.0}, std::pair{1.0, nan}, std::pair{1e308, -1e308}}) {
        EXPECT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
        EXPECT_EQ(BothComparisonsAbove(b, a), SurelyAbove(b, a)) << b << " " << a;
    }
    // Random heights spread over many scales, and pairs a few tolerances apart.
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (int i = 0; i < 200000; ++i) {
        const double a = std::ldexp(static_cast<double>(next()) / 9007199254740992.0 - 0.5, static_cast<int>(next() % 80) - 20);
        const double b = a + (static_cast<double>(next() % 2000) / 200.0 - 5.0) * t;
        ASSERT_EQ(BothComparisonsAbove(a, b), SurelyAbove(a, b)) << a << " " << b;
    }
}

struct P {
    double x;
    double y;
};

// The tests' own generator: the same numbers with every library.
struct CSequence {
    std::uint64_t seed;
    std::uint64_t operator()() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    }
};

// The runs of heights each within the tolerance of the next, as a plain walk over the pairs
// finds them: [start, end) for every run of two or more.
std::vector<std::pair<int, int>> PlainNearRuns(const std::vector<double>& heights) {
    std::vector<std::pair<int, int>> runs;
    const int n = static_cast<int>(heights.size());
    int start = 0;
    for (int r = 1; r <= n; ++r) {
        if (r == n ||
            SurelyAbove(heights[static_cast<std::size_t>(r - 1)], heights[static_cast<std::size_t>(r)])) {
            if (r - start > 1) runs.emplace_back(start, r);
            start = r;
        }
    }
    return runs;
}

// The groups are the plain walk's runs, each height is read once, in order and before the
// group holding it, and the walk ends at the first group that answers false: for runs at
// either end, runs of every length, heights all apart and all near.
TEST(SnapReplay, NearGroupsAreThePlainRuns) {
    const double t = kPointTreeTolerance;
    std::vector<std::vector<double>> cases = {
        {},
        {1.0},
        {1.0, 1.0},
        {1.0, 2.0},
        {1.0, 1.0 + 0.5 * t, 1.0 + t, 1.0 + 1.5 * t},
        {0.0, 0.0, 1.0, 2.0, 3.0, 3.0},
        {0.0, 1.0, 1.0 + 0.9 * t, 2.0, 3.0, 3.0 + 0.2 * t, 3.0 + 0.4 * t, 4.0},
        {0.0, 4.5 * t, 5.0 * t, 9.0 * t, 14.0 * t, 14.5 * t},
    };
    CSequence next{99};
    for (int round = 0; round < 40; ++round) {
        std::vector<double> heights;
        double y = -5.0;
        const int n = 1 + static_cast<int>(next() % 400);
        for (int k = 0; k < n; ++k) {
            // Mostly apart, often near, now and then at the tolerance's edge.
            const std::uint64_t pick = next() % 8;
            y += pick < 4 ? 0.01 : pick < 6 ? 0.4 * t : pick == 6 ? 0.0 : 2.0 * t;
            heights.push_back(y);
        }
        cases.push_back(heights);
    }
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::vector<double>& heights = cases[c];
        const std::vector<std::pair<int, int>> want = PlainNearRuns(heights);
        const int n = static_cast<int>(heights.size());
        // Every stop: none, then at each group in turn.
        for (int stopAt = -1; stopAt < static_cast<int>(want.size()); ++stopAt) {
            std::vector<std::pair<int, int>> got;
            int read = 0;
            bool inOrder = true;
            const bool all = ForEachNearGroup(
                n,
                [&](int r) {
                    inOrder = inOrder && r == read;
                    ++read;
                    return heights[static_cast<std::size_t>(r)];
                },
                [&](int start, int end) {
                    inOrder = inOrder && read >= end;
                    got.emplace_back(start, end);
                    return static_cast<int>(got.size()) - 1 != stopAt;
                });
            EXPECT_TRUE(inOrder) << c << " " << stopAt;
            const std::size_t calls = stopAt < 0 ? want.size() : static_cast<std::size_t>(stopAt) + 1;
            const std::vector<std::pair<int, int>> called(want.begin(), want.begin() + static_cast<long>(calls));
            EXPECT_EQ(all, stopAt < 0) << c;
            EXPECT_EQ(got, called) << c << " " << stopAt;
            if (stopAt < 0) {
                EXPECT_EQ(read, n) << c;
            }
        }
    }
}

// n points on `rows` rows `grid` apart, each moved by an offset within a few tolerances (runs
// of two, tight runs, runs strung out, equal heights); x one of `xs` steps of `xStep`.
std::vector<P> NearRows(CSequence& next, int n, int rows, double grid, int xs, double xStep) {
    const double t = kPointTreeTolerance;
    const std::vector<double> offsets = {0.0,     0.0,     0.3 * t, 0.6 * t, 0.9 * t,
                                         1.2 * t, 1.6 * t, 2.5 * t, -0.7 * t};
    std::vector<P> points(static_cast<std::size_t>(n));
    for (P& p : points) {
        p.y = (static_cast<int>(next() % static_cast<std::uint64_t>(rows)) - rows / 2) * grid +
              offsets[next() % offsets.size()];
        p.x = static_cast<double>(next() % static_cast<std::uint64_t>(xs)) * xStep;
    }
    return points;
}

// The points as a point tree leaves them, inserted one after another.
std::vector<P> AsTreeLeavesThem(std::vector<P> points) {
    CPointTree tree;
    for (P& p : points) {
        CPoint2D q(p.x, p.y);
        tree.Insert(q);
        p = P{q.x, q.y};
    }
    return points;
}

// Points inserted into a point tree one after another end as SnapLikeTree leaves them, bit
// for bit: heights on a coarse grid moved by offsets within a few tolerances (runs of two,
// tight runs, runs strung out, equal heights), x on a coarse grid too (coincident points the
// tree nudges), in the order given and with whole runs inserted before or after the rest.
TEST(SnapReplay, SnapLikeTreeLeavesThePointsAsATreeDoes) {
    CSequence next{99};
    int snapped = 0, nudged = 0;
    for (int round = 0; round < 40; ++round) {
        const int n = 50 + static_cast<int>(next() % 3000);
        const double grid = round % 2 == 0 ? 0.01 : 0.5;
        const int rows = 1 + static_cast<int>(next() % 200);
        std::vector<P> points = NearRows(next, n, rows, grid, 20, round % 3 == 0 ? 1e-7 : 0.25);
        if (round % 4 == 1) {
            std::stable_sort(points.begin(), points.end(), [](const P& a, const P& b) { return a.y < b.y; });
        }
        const std::vector<P> expected = AsTreeLeavesThem(points);
        // The runs as the crossing numbers them: by height, cut where heights lie surely apart.
        std::vector<int> byHeight(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) byHeight[static_cast<std::size_t>(k)] = k;
        std::stable_sort(byHeight.begin(), byHeight.end(), [&points](int a, int b) {
            return points[static_cast<std::size_t>(a)].y < points[static_cast<std::size_t>(b)].y;
        });
        std::vector<int> group(static_cast<std::size_t>(n));
        int run = 0;
        for (int r = 0; r < n; ++r) {
            if (r > 0 && SurelyAbove(points[static_cast<std::size_t>(byHeight[r - 1])].y,
                                     points[static_cast<std::size_t>(byHeight[r])].y))
                ++run;
            group[static_cast<std::size_t>(byHeight[static_cast<std::size_t>(r)])] = run;
        }
        std::vector<P> got = points;
        std::vector<CGroupedNode> room;
        SnapLikeTree(
            n, [&got](int k) -> P& { return got[static_cast<std::size_t>(k)]; },
            [&group](int k) { return group[static_cast<std::size_t>(k)]; }, room);
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(k);
            ASSERT_EQ(std::memcmp(&got[i].x, &expected[i].x, sizeof(double)), 0) << round << " " << k;
            ASSERT_EQ(std::memcmp(&got[i].y, &expected[i].y, sizeof(double)), 0) << round << " " << k;
            snapped += expected[i].y != points[i].y;
            nudged += expected[i].x != points[i].x;
        }
    }
    // The inputs made the tree snap and nudge often.
    EXPECT_GT(snapped, 1000);
    EXPECT_GT(nudged, 1000);
}

// Each run of near heights replayed on its own gives the tree's heights (and leaves x) where
// it says the group snaps; where the tree's shape decides, the points before the first one
// left open have the tree's heights and x whatever the other points made of its shape, and
// the rest are left as they came.
TEST(SnapReplay, ReplayedGroupsSnapAsTheTreeAmongOtherPoints) {
    CSequence next{7};
    int snapped = 0, openAfterDecided = 0;
    std::vector<double> heights;
    for (int round = 0; round < 60; ++round) {
        const int n = 50 + static_cast<int>(next() % 2000);
        const int rows = 1 + static_cast<int>(next() % 300);
        const std::vector<P> points = NearRows(next, n, rows, 0.01, 40, round % 3 == 0 ? 1e-7 : 0.25);
        const std::vector<P> expected = AsTreeLeavesThem(points);
        std::vector<int> byHeight(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) byHeight[static_cast<std::size_t>(k)] = k;
        std::stable_sort(byHeight.begin(), byHeight.end(), [&points](int a, int b) {
            return points[static_cast<std::size_t>(a)].y < points[static_cast<std::size_t>(b)].y;
        });
        ForEachNearGroup(
            n,
            [&](int r) { return points[static_cast<std::size_t>(byHeight[static_cast<std::size_t>(r)])].y; },
            [&](int start, int end) {
                if (end - start > kReplayedGroup) return true;
                std::vector<int> members(byHeight.begin() + start, byHeight.begin() + end);
                std::sort(members.begin(), members.end());
                std::vector<P> got;
                for (int k : members) got.push_back(points[static_cast<std::size_t>(k)]);
                int open = -1;
                const SnapReplay outcome = ReplayGroupSnaps(
                    static_cast<int>(got.size()),
                    [&got](int i) -> P& { return got[static_cast<std::size_t>(i)]; }, heights, &open);
                if (outcome == SnapReplay::kUndecided) return true;
                const int decided = outcome == SnapReplay::kSnapped ? static_cast<int>(got.size()) : open;
                EXPECT_GE(decided, 1);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    const auto k = static_cast<std::size_t>(members[static_cast<std::size_t>(i)]);
                    const P& want = i < decided ? expected[k] : points[k];
                    EXPECT_EQ(std::memcmp(&got[static_cast<std::size_t>(i)].y, &want.y, sizeof(double)), 0)
                        << round << " " << k;
                    EXPECT_EQ(std::memcmp(&got[static_cast<std::size_t>(i)].x, &want.x, sizeof(double)), 0)
                        << round << " " << k;
                }
                snapped += outcome == SnapReplay::kSnapped;
                openAfterDecided += outcome == SnapReplay::kShapeDependent && open > 1;
                return true;
            });
    }
    // Both outcomes came up often.
    EXPECT_GT(snapped, 1000);
    EXPECT_GT(openAfterDecided, 50);
}

}  // namespace
