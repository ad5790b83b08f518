#include "geometry/scan_intervals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "case_name.h"
#include "geometry/sort_by_x.h"

namespace {

using zq::test::PrintTo;

// Points written (x, kind).
using Points = std::vector<std::pair<double, double>>;

CPoint2DList Make(const Points& pts) {
    CPoint2DList l;
    int i = 0;
    for (const auto& [x, kind] : pts) l.AddTail(CPoint2D(x, kind, 100 + i, -i)), ++i;
    return l;
}

Points Read(const CPoint2DList& l) {
    Points out;
    for (const CPoint2D& p : l) out.emplace_back(p.x, p.y);
    int n = 0;
    for (auto* node = l.m_pNodeTail; node != nullptr; node = node->pPrev) ++n;
    EXPECT_EQ(n, l.m_nCount);
    return out;
}

struct IntervalCase {
    const char* name;
    std::function<void(CPoint2DList&)> op;
    Points in;
    Points out;
};

class ScanOperation : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(ScanOperation, HandWorkedLists) {
    CPoint2DList l = Make(GetParam().in);
    GetParam().op(l);
    EXPECT_EQ(Read(l), GetParam().out);
}

const auto kUnite = [](CPoint2DList& l) { UniteScanIntervals(l); };
const auto kIntersect = [](CPoint2DList& l) { IntersectScanIntervals(l); };
const auto kDepth2 = [](CPoint2DList& l) { KeepScanIntervalsDepth(l, 2); };
const auto kDepth3 = [](CPoint2DList& l) { KeepScanIntervalsDepth(l, 3); };
const auto kFilter = [](CPoint2DList& l) { FilterScanIntervalKinds(l); };
const auto kShort2 = [](CPoint2DList& l) { RemoveShortScanIntervals(l, 2); };
const auto kGaps1 = [](CPoint2DList& l) { CloseShortScanGaps(l, 1); };

// [1, 5] and [3, 8] of the first set.
const Points kOverlap = {{1, 0}, {3, 0}, {5, 1}, {8, 1}};
// [0, 4], [1, 6], [2, 3]: depth 3 on [2, 3].
const Points kTriple = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 1}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOperation,
    ::testing::Values(
        IntervalCase{"unite overlap", kUnite, kOverlap, {{1, 0}, {8, 1}}},
        IntervalCase{
            "unite disjoint", kUnite, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}},
        IntervalCase{"unite triple", kUnite, kTriple, {{0, 0}, {6, 1}}},
        IntervalCase{"unite leaves marks",
                     kUnite,
                     {{0, 0}, {1, 10}, {2, 0}, {3, 1}, {4, 1}, {5, 11}},
                     {{0, 0}, {1, 10}, {4, 1}, {5, 11}}},
        IntervalCase{"intersect overlap", kIntersect, kOverlap, {{3, 0}, {5, 1}}},
        IntervalCase{"intersect disjoint", kIntersect, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {}},
        IntervalCase{"depth 2 overlap", kDepth2, kOverlap, {{3, 0}, {5, 1}}},
        IntervalCase{"depth 2 triple", kDepth2, kTriple, {{1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        IntervalCase{"depth 3 triple", kDepth3, kTriple, {{2, 0}, {3, 1}}},
        IntervalCase{
            "filter hole", kFilter, {{0, 0}, {3, 2}, {5, 3}, {10, 1}}, {{0, 0}, {3, 2}, {5, 3}, {10, 1}}},
        IntervalCase{"filter covered", kFilter, {{-1, 2}, {0, 0}, {10, 1}, {11, 3}}, {}},
        IntervalCase{
            "filter overlapping start", kFilter, {{-1, 2}, {0, 0}, {4, 3}, {10, 1}}, {{4, 3}, {10, 1}}},
        IntervalCase{"filter overlapping end", kFilter, {{0, 0}, {6, 2}, {10, 1}, {12, 3}}, {{0, 0}, {6, 2}}},
        IntervalCase{"filter second outside", kFilter, {{0, 0}, {2, 1}, {3, 2}, {4, 3}}, {{0, 0}, {2, 1}}},
        IntervalCase{"remove short", kShort2, {{0, 0}, {2, 1}, {4, 0}, {5.5, 1}}, {{0, 0}, {2, 1}}},
        IntervalCase{"remove short trailing point", kShort2, {{0, 0}, {1, 1}, {4, 0}}, {{4, 0}}},
        IntervalCase{"close gap", kGaps1, {{0, 0}, {2, 1}, {2.5, 0}, {4, 1}}, {{0, 0}, {4, 1}}},
        IntervalCase{"close second gap only",
                     kGaps1,
                     {{0, 0}, {2, 1}, {3, 0}, {4, 1}, {4.5, 0}, {6, 1}},
                     {{0, 0}, {2, 1}, {3, 0}, {6, 1}}},
        IntervalCase{"close both gaps",
                     kGaps1,
                     {{0, 0}, {2, 1}, {2.2, 0}, {4, 1}, {4.5, 0}, {6, 1}},
                     {{0, 0}, {6, 1}}},
        IntervalCase{"gap exactly length stays",
                     kGaps1,
                     {{0, 0}, {2, 1}, {3, 0}, {4, 1}},
                     {{0, 0}, {2, 1}, {3, 0}, {4, 1}}}),
    zq::test::CaseName());

TEST(ScanIntervals, RemovalKeepsAttributesOfTheRest) {
    CPoint2DList l = Make({{0, 0}, {3, 2}, {5, 3}, {10, 1}});
    FilterScanIntervalKinds(l);
    ASSERT_EQ(l.m_nCount, 4);
    EXPECT_EQ(l.m_pNodeTail->data.m_nAttr1, 103);
    CPoint2DList u = Make(kOverlap);
    UniteScanIntervals(u);
    EXPECT_EQ(u.m_pNodeHead->data.m_nAttr1, 100);
    EXPECT_EQ(u.m_pNodeTail->data.m_nAttr1, 103);
    EXPECT_EQ(u.m_pNodeTail->data.m_nAttr2, -3);
}

TEST(ScanIntervals, MergeScanPointsKeepsOrderAndPutsEqualAfter) {
    CPoint2DList dst = Make({{1, 0}, {4, 1}, {6, 0}, {9, 1}});
    const CPoint2DList src = Make({{0, 2}, {4, 2}, {5, 3}, {12, 3}});
    MergeScanPoints(dst, src);
    EXPECT_EQ(Read(dst), (Points{{0, 2}, {1, 0}, {4, 1}, {4, 2}, {5, 3}, {6, 0}, {9, 1}, {12, 3}}));
    EXPECT_EQ(src.m_nCount, 4);
    CPoint2DList empty;
    MergeScanPoints(empty, src);
    EXPECT_EQ(Read(empty), Read(src));
}

TEST(ScanIntervals, MergeScanIntervalsOrdersPairsBySum) {
    CPoint2DList dst = Make({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {7, 1}});
    // The second pair's place lies several pairs after the first's; the third is past the end.
    CPoint2DList src = Make({{0.5, 0}, {1.2, 1}, {5.5, 0}, {6.0, 1}, {20, 0}, {21, 1}});
    MergeScanIntervals(dst, src, 10, 11);
    EXPECT_EQ(Read(src), (Points{{0.5, 10}, {1.2, 11}, {5.5, 10}, {6.0, 11}, {20, 10}, {21, 11}}));
    EXPECT_EQ(Read(dst), (Points{{0, 0},
                                 {1, 1},
                                 {0.5, 10},
                                 {1.2, 11},
                                 {2, 0},
                                 {3, 1},
                                 {4, 0},
                                 {5, 1},
                                 {5.5, 10},
                                 {6.0, 11},
                                 {6, 0},
                                 {7, 1},
                                 {20, 10},
                                 {21, 11}}));
}

TEST(ScanIntervals, MergeScanIntervalsIntoEmpty) {
    CPoint2DList dst;
    CPoint2DList src = Make({{3, 0}, {4, 1}, {1, 0}, {2, 1}});
    MergeScanIntervals(dst, src, 2, 3);
    // Once at the end, later pairs are appended (the search goes onward only).
    EXPECT_EQ(Read(dst), (Points{{3, 2}, {4, 3}, {1, 2}, {2, 3}}));
}

// x, kind and both attributes of every point, in order; x and kind as their bits, so that a
// NaN equals itself and -0 differs from 0.
std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> Full(const CPoint2DList& l) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> out;
    for (const CPoint2D& p : l) {
        out.emplace_back(std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), p.m_nAttr1,
                         p.m_nAttr2);
    }
    return out;
}

// A merge that decides points as it goes against its reference: MergeScanPoints, then the
// operation on the whole list, then RemoveShortScanIntervals unless nothing is too short.
struct FusedMerge {
    const char* name;
    std::function<void(CPoint2DList&, const CPoint2DList&, double)> fused;
    std::function<void(CPoint2DList&, double)> after;
};

const FusedMerge kFusedMerges[] = {
    {"filter", [](CPoint2DList& d, const CPoint2DList& s, double l) { MergeFilterScanPoints(d, s, l); },
     [](CPoint2DList& d, double l) { FilterScanIntervalKinds(d, l); }},
    {"union", [](CPoint2DList& d, const CPoint2DList& s, double l) { MergeUniteScanPoints(d, s, l); },
     [](CPoint2DList& d, double l) { UniteScanIntervals(d, l); }},
    {"depth 2", [](CPoint2DList& d, const CPoint2DList& s, double l) { MergeKeepScanDepth(d, s, 2, l); },
     [](CPoint2DList& d, double l) { KeepScanIntervalsDepth(d, 2, l); }},
    {"depth 1", [](CPoint2DList& d, const CPoint2DList& s, double l) { MergeKeepScanDepth(d, s, 1, l); },
     [](CPoint2DList& d, double l) { KeepScanIntervalsDepth(d, 1, l); }},
    {"depth 3", [](CPoint2DList& d, const CPoint2DList& s, double l) { MergeKeepScanDepth(d, s, 3, l); },
     [](CPoint2DList& d, double l) { KeepScanIntervalsDepth(d, 3, l); }},
};

// A merge of an offset's strip into its line against its plain steps (before the short
// intervals are dropped).
struct StripMerge {
    const char* name;
    std::function<void(CPoint2DList& dst, CPoint2DList& src)> plain;
    std::function<void(CPoint2DList&, CPoint2DList&, double)> fused;
};

const StripMerge kStripMerges[] = {
    // An inward offset's strip: united and renumbered, then subtracted.
    {"strip",
     [](CPoint2DList& d, CPoint2DList& s) {
         UniteScanIntervals(s);
         for (CPoint2D& p : s) p.y += 2.0;
         MergeScanPoints(d, s);
         FilterScanIntervalKinds(d);
     },
     [](CPoint2DList& d, CPoint2DList& s, double l) { MergeFilterUnitedStrip(d, s, l); }},
    // An outward offset's strip: united, then united with the line.
    {"outward strip",
     [](CPoint2DList& d, CPoint2DList& s) {
         UniteScanIntervals(s);
         MergeScanPoints(d, s);
         UniteScanIntervals(d);
     },
     [](CPoint2DList& d, CPoint2DList& s, double l) { MergeUniteUnitedStrip(d, s, l); }},
};

// Nothing is too short, negative lengths only (unsorted lists), and lengths that drop the
// intervals of the coarse grids below.
const double kShorter[] = {kKeepShortIntervals, 0.0, 0.3, 1.0};

void DropShort(CPoint2DList& list, double shorter) {
    if (shorter != kKeepShortIntervals) RemoveShortScanIntervals(list, shorter);
}

// The links both ways agree with each other and with the count.
void ExpectLinked(const CPoint2DList& l, const std::string& what) {
    int forward = 0;
    const CPoint2DList::CNode* last = nullptr;
    for (const auto* n = l.m_pNodeHead; n != nullptr; last = n, n = n->pNext) {
        EXPECT_EQ(n->pPrev, last) << what << ", point " << forward;
        ++forward;
    }
    EXPECT_EQ(l.m_pNodeTail, last) << what;
    EXPECT_EQ(forward, l.m_nCount) << what;
}

void ExpectSameAsMergeThenOperation(const CPoint2DList& dstIn, const CPoint2DList& src,
                                    const std::string& what) {
    for (const double shorter : kShorter) {
        const std::string with = what + ", shorter " + std::to_string(shorter);
        for (const FusedMerge& m : kFusedMerges) {
            CPoint2DList plain, fused;
            plain.AppendList(dstIn);
            fused.AppendList(dstIn);
            MergeScanPoints(plain, src);
            m.after(plain, kKeepShortIntervals);
            DropShort(plain, shorter);
            m.fused(fused, src, shorter);
            EXPECT_EQ(Full(fused), Full(plain)) << m.name << ": " << with;
            ExpectLinked(fused, std::string(m.name) + ": " + with);

            // The pass alone drops the short intervals as it goes, too.
            CPoint2DList alone, walked;
            alone.AppendList(dstIn);
            walked.AppendList(dstIn);
            m.after(alone, kKeepShortIntervals);
            DropShort(alone, shorter);
            m.after(walked, shorter);
            EXPECT_EQ(Full(walked), Full(alone)) << m.name << " alone: " << with;
            ExpectLinked(walked, std::string(m.name) + " alone: " + with);
        }

        // The strips of an offset against their plain steps. The fused lists share one pool,
        // so nodes the walk frees in one are taken again by the other.
        for (const StripMerge& m : kStripMerges) {
            CPoint2DList plainDst, plainSrc;
            plainDst.AppendList(dstIn);
            plainSrc.AppendList(src);
            m.plain(plainDst, plainSrc);
            DropShort(plainDst, shorter);
            CPoint2DList::CNodePool pool(4);
            CPoint2DList fusedDst(&pool), fusedSrc(&pool);
            fusedDst.AppendList(dstIn);
            fusedSrc.AppendList(src);
            m.fused(fusedDst, fusedSrc, shorter);
            const std::string name = m.name;
            EXPECT_EQ(Full(fusedDst), Full(plainDst)) << name << ": " << with;
            ExpectLinked(fusedDst, name + ": " + with);
            EXPECT_EQ(Full(fusedSrc), Full(plainSrc)) << name << " src: " << with;
            ExpectLinked(fusedSrc, name + " src: " + with);
        }
    }
}

// n sorted points on a grid of `steps` x values 0.25 apart (so that many tie), their kinds
// alternating base, base + 1.
Points Alternating(std::mt19937& random, int n, double base, int steps) {
    std::vector<double> xs;
    for (int i = 0; i < n; ++i) xs.push_back(static_cast<int>(random() % steps) * 0.25);
    std::sort(xs.begin(), xs.end());
    Points pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(xs[i], base + (i % 2));
    return pts;
}

TEST(ScanIntervals, FusedMergesAreMergeThenOperation) {
    struct {
        const char* name;
        Points dst, src;
    } cases[] = {
        {"band inside an interval", {{0, 0}, {10, 1}}, {{2, 2}, {3, 3}}},
        {"band over both ends", {{2, 0}, {5, 1}}, {{1, 2}, {6, 3}}},
        {"ties: src goes after equal dst",
         {{1, 0}, {4, 1}, {6, 0}, {9, 1}},
         {{1, 2}, {4, 3}, {6, 2}, {9, 3}}},
        {"empty dst", {}, {{1, 2}, {2, 3}}},
        {"empty src", {{1, 0}, {2, 1}, {3, 0}, {4, 1}}, {}},
        {"dst holding second-set kinds", {{0, 2}, {3, 3}, {5, 0}, {8, 1}}, {{1, 0}, {2, 1}, {6, 2}, {7, 3}}},
        {"caller's marks pass", {{0, 0}, {1, 10}, {4, 1}}, {{2, 11}, {3, 2}, {5, 3}}},
        {"unsorted src, search only goes on", {{0, 0}, {10, 1}}, {{7, 2}, {8, 3}, {1, 2}, {2, 3}}},
        {"odd lists", {{0, 0}, {5, 1}, {7, 0}}, {{3, 2}, {9, 3}, {11, 2}}},
        {"first-set intervals over both", {{0, 0}, {5, 1}, {8, 0}, {9, 1}}, {{3, 0}, {6, 1}, {9, 0}, {12, 1}}},
        {"nested first-set intervals", {{0, 0}, {10, 1}}, {{2, 0}, {3, 1}, {4, 0}, {12, 1}}},
        {"first-set ties", {{1, 0}, {4, 1}}, {{1, 0}, {4, 1}, {4, 0}, {6, 1}}},
    };
    for (const auto& c : cases) ExpectSameAsMergeThenOperation(Make(c.dst), Make(c.src), c.name);

    // Lists as the offsetter makes them: sorted first-set intervals, bands that overlap them
    // and each other, many equal ends (x on a coarse grid), odd counts now and then.
    std::mt19937 random(59);
    for (int round = 0; round < 3000; ++round) {
        auto sorted = [&](int n, double base) { return Alternating(random, n, base, 40); };
        const Points dst = sorted(static_cast<int>(random() % 9), 0.0);
        // Second-set bands for the difference, first-set intervals for union and depth.
        Points src = sorted(static_cast<int>(random() % 9), round % 2 == 0 ? 2.0 : 0.0);
        if (round % 7 == 0 && src.size() > 2) std::swap(src.front(), src.back());
        if (round % 11 == 0 && !src.empty()) src[random() % src.size()].second = 1.0;
        ExpectSameAsMergeThenOperation(Make(dst), Make(src), "round " + std::to_string(round));
        if (HasFailure()) break;
    }

    // Strips as the bands of a loop leave them: first-set intervals that overlap, nest and
    // share ends, each band's pair placed after the points of equal x already there.
    for (int round = 0; round < 3000; ++round) {
        const int bands = static_cast<int>(random() % 7);
        Points strip;
        for (int b = 0; b < bands; ++b) {
            double x0 = static_cast<int>(random() % 40) * 0.25;
            double x1 = static_cast<int>(random() % 40) * 0.25;
            if (x1 < x0) std::swap(x0, x1);
            for (const auto& [x, kind] : {std::pair{x0, 0.0}, std::pair{x1, 1.0}}) {
                auto at = std::find_if(strip.begin(), strip.end(), [&](const auto& p) { return p.first > x; });
                strip.insert(at, {x, kind});
            }
        }
        std::vector<double> xs;
        const int n = static_cast<int>(random() % 9);
        for (int i = 0; i < n; ++i) xs.push_back(static_cast<int>(random() % 40) * 0.25);
        std::sort(xs.begin(), xs.end());
        Points dst;
        for (int i = 0; i < n; ++i) dst.emplace_back(xs[i], i % 2);
        ExpectSameAsMergeThenOperation(Make(dst), Make(strip), "strip round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

// One interval against one interval of either set, every order of their four points on a
// grid, ties and points that are not a number included: most lines of two regions combined.
TEST(ScanIntervals, FusedMergesOfOneIntervalIntoAnother) {
    const double grid[] = {0.0, 1.0, 2.0, 3.0, std::nan("")};
    for (int code = 0; code < 5 * 5 * 5 * 5 * 2; ++code) {
        double x[4];
        std::string what = "intervals";
        for (int k = 0, c = code; k < 4; ++k, c /= 5) {
            x[k] = grid[c % 5];
            what += " " + std::to_string(x[k]);
        }
        const double base = code < 5 * 5 * 5 * 5 ? 0.0 : 2.0;
        ExpectSameAsMergeThenOperation(Make({{x[0], 0.0}, {x[1], 1.0}}), Make({{x[2], base}, {x[3], base + 1}}),
                                       what + ", kinds from " + std::to_string(base));
        if (HasFailure()) break;
    }
}

// Lines whose kinds alternate start, end, start, ... (as the offsetter's lines mostly are),
// and lines that alternate but for one point, on either side of the length up to which the
// merges hold a line in an array, with x values that tie, that are not numbers, and kinds
// of -0.
TEST(ScanIntervals, FusedMergesOnAlternatingLines) {
    std::mt19937 random(61);
    auto alternating = [&](int n, double base) { return Alternating(random, n, base, 60); };
    const double kinds[] = {0.0, 1.0, 2.0, 3.0, 10.0, -0.0};
    for (int round = 0; round < 2000; ++round) {
        // Mostly short lines; every fifth round long ones, the two together about 64 points.
        const bool wide = round % 5 == 0;
        const int nd = static_cast<int>(random() % (wide ? 70 : 9));
        const int ns = static_cast<int>(random() % (wide ? 70 : 9));
        Points dst = alternating(nd, 0.0);
        // Second-set bands in even rounds, first-set intervals in odd ones.
        Points src = alternating(ns, round % 2 == 0 ? 2.0 : 0.0);
        Points* side = random() % 2 == 0 ? &dst : &src;
        switch (round % 4) {
            case 1:  // One kind out of turn.
                if (!side->empty()) (*side)[random() % side->size()].second = kinds[random() % 6];
                break;
            case 2:  // A point that is not a number.
                if (!side->empty()) (*side)[random() % side->size()].first = std::nan("");
                break;
            case 3:  // A start of -0.
                if (!side->empty()) {
                    const std::size_t at = random() % side->size() / 2 * 2;
                    if ((*side)[at].second == 0.0) (*side)[at].second = -0.0;
                }
                break;
            default:
                break;
        }
        ExpectSameAsMergeThenOperation(Make(dst), Make(src), "alternating round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

// On alternating lines the result is written over dst's own nodes, in order: a merge takes
// nodes only for the points by which the line grows and gives back only those by which it
// shrinks (the offsetter's strips and lines share one pool).
TEST(ScanIntervals, AlternatingMergesWriteOverTheLinesOwnNodes) {
    struct {
        const char* name;
        std::function<void(CPoint2DList&, CPoint2DList&)> merge;
        Points dst, src, out;
    } cases[] = {
        {"strip over both ends",
         [](CPoint2DList& d, CPoint2DList& s) { MergeFilterUnitedStrip(d, s, 0.01); },
         {{1, 0}, {9, 1}},
         {{0, 0}, {2, 1}, {8, 0}, {10, 1}},
         {{2, 3}, {8, 2}}},
        {"band inside",
         [](CPoint2DList& d, CPoint2DList& s) { MergeFilterScanPoints(d, s, 0.01); },
         {{0, 0}, {10, 1}},
         {{2, 2}, {3, 3}},
         {{0, 0}, {2, 2}, {3, 3}, {10, 1}}},
        {"union of two",
         [](CPoint2DList& d, CPoint2DList& s) { MergeUniteScanPoints(d, s, 0.01); },
         {{0, 0}, {4, 1}, {6, 0}, {9, 1}},
         {{3, 0}, {7, 1}},
         {{0, 0}, {9, 1}}},
        {"overlap of two",
         [](CPoint2DList& d, CPoint2DList& s) { MergeKeepScanDepth(d, s, 2, 0.01); },
         {{0, 0}, {4, 1}},
         {{3, 0}, {7, 1}},
         {{3, 0}, {4, 1}}},
    };
    for (auto& c : cases) {
        CPoint2DList::CNodePool pool(8);
        CPoint2DList dst(&pool), src(&pool);
        for (const auto& [x, kind] : c.dst) dst.AddTail(CPoint2D(x, kind));
        for (const auto& [x, kind] : c.src) src.AddTail(CPoint2D(x, kind));
        std::vector<const CPoint2DList::CNode*> before;
        for (const auto* n = dst.m_pNodeHead; n != nullptr; n = n->pNext) before.push_back(n);
        const int srcCount = src.m_nCount;
        c.merge(dst, src);
        EXPECT_EQ(Read(dst), c.out) << c.name;
        EXPECT_EQ(src.m_nCount, srcCount) << c.name;
        EXPECT_EQ(pool.GetTakenCount(), dst.m_nCount + src.m_nCount) << c.name;
        std::size_t k = 0;
        for (const auto* n = dst.m_pNodeHead; n != nullptr && k < before.size(); n = n->pNext, ++k) {
            EXPECT_EQ(n, before[k]) << c.name << ", point " << k;
        }
        EXPECT_EQ(k, std::min(before.size(), c.out.size())) << c.name;
    }
}

struct SlotMerge {
    const char* name;
    bool (*slots)(CPoint2DList&, const CScanSlot*, int, double);
    void (*list)(CPoint2DList&, CPoint2DList&, double);
};

const SlotMerge kSlotMerges[] = {
    {"difference", MergeFilterUnitedSlots, MergeFilterUnitedStrip},
    {"union", MergeUniteUnitedSlots, MergeUniteUnitedStrip},
};

// The slot merge of `slots` into the line `dst` against the list merge of the same points:
// the same line (attributes and kinds too) when the slot merge takes it, the line untouched
// when it leaves it to the list. Whether it took it.
bool ExpectSlotMergeIsListMerge(const SlotMerge& m, const Points& dst, const std::vector<CScanSlot>& slots,
                                double shorter, const std::string& what) {
    const CPoint2DList before = Make(dst);
    CPoint2DList::CNodePool pool(4);
    CPoint2DList held(&pool);
    held.AppendList(before);
    if (!m.slots(held, slots.data(), static_cast<int>(slots.size()), shorter)) {
        EXPECT_EQ(Full(held), Full(before)) << what;
        return false;
    }
    CPoint2DList plain = Make(dst);
    CPoint2DList strip;
    for (const CScanSlot& slot : slots) strip.AddTail(CPoint2D(slot.x, slot.kind));
    m.list(plain, strip, shorter);
    EXPECT_EQ(Full(held), Full(plain)) << what;
    ExpectLinked(held, what);
    EXPECT_EQ(pool.GetTakenCount(), held.m_nCount) << what;
    return true;
}

// A strip held as slots merges as its list does. Slots as the offsetter's lines get them: a
// few bands each, overlapping and sharing ends, now and then a start of -0, an x that is not
// a number, a line over 64 points.
TEST(ScanIntervals, SlotMergesAreTheStripMergesOfTheirList) {
    std::mt19937 random(67);
    int taken = 0, left = 0;
    for (int round = 0; round < 3000; ++round) {
        const bool wide = round % 13 == 0;
        Points dst = Alternating(random, static_cast<int>(random() % (wide ? 70 : 9)), 0.0, 40);
        std::vector<CScanSlot> slots;
        for (int band = static_cast<int>(random() % 5); band > 0; --band) {
            double x0 = static_cast<int>(random() % 40) * 0.25;
            double x1 = static_cast<int>(random() % 40) * 0.25;
            if (x1 < x0) std::swap(x0, x1);
            slots.push_back({x0, 0.0});
            slots.push_back({x1, 1.0});
        }
        std::stable_sort(slots.begin(), slots.end(), [](const CScanSlot& a, const CScanSlot& b) { return a.x < b.x; });
        switch (round % 6) {
            case 1:
                if (!slots.empty()) slots[random() % slots.size() / 2 * 2].kind = -0.0;
                break;
            case 2:
                if (!slots.empty()) slots[random() % slots.size()].x = std::nan("");
                break;
            case 3:
                if (!dst.empty()) dst[random() % dst.size()].first = std::nan("");
                break;
            case 4:
                if (!dst.empty()) dst[random() % dst.size() / 2 * 2].second = -0.0;
                break;
            default:
                break;
        }
        for (const double shorter : kShorter) {
            for (const SlotMerge& m : kSlotMerges) {
                const std::string what = std::string(m.name) + ", round " + std::to_string(round) +
                                         ", shorter " + std::to_string(shorter);
                ++(ExpectSlotMergeIsListMerge(m, dst, slots, shorter, what) ? taken : left);
            }
        }
        if (HasFailure()) break;
    }
    // Both ways came up often.
    EXPECT_GT(taken, 3000);
    EXPECT_GT(left, 3000);
}

// A line of one interval against two bands, every order of the six points on a grid, ties
// and points that are not a number included: most lines of an offset are of this shape,
// and each place of the interval's ends among the walls is a case of its own.
TEST(ScanIntervals, SlotMergesOfTwoBandsIntoOneIntervalAreTheListMerges) {
    const double grid[] = {0.0, 1.0, 2.0, 3.0, std::nan("")};
    const double shorter[] = {kKeepShortIntervals, 1.0, 2.5};
    constexpr int kCases = 5 * 5 * 5 * 5 * 5 * 5;
    int taken = 0;
    for (int code = 0; code < kCases; ++code) {
        // The line's ends, then the two bands' start and end.
        double x[6];
        std::string what = "line, slots:";
        for (int k = 0, c = code; k < 6; ++k, c /= 5) {
            x[k] = grid[c % 5];
            what += " " + std::to_string(x[k]);
        }
        const Points dst = {{x[0], kScanStartFirst}, {x[1], kScanEndFirst}};
        const std::vector<CScanSlot> slots = {
            {x[2], kScanStartFirst}, {x[3], kScanEndFirst}, {x[4], kScanStartFirst}, {x[5], kScanEndFirst}};
        for (const double length : shorter) {
            for (const SlotMerge& m : kSlotMerges) {
                taken += ExpectSlotMergeIsListMerge(m, dst, slots, length,
                                                    std::string(m.name) + ", " + what + ", shorter " +
                                                        std::to_string(length));
            }
        }
        if (HasFailure()) break;
    }
    // Every such line is taken: their kinds are in turn.
    EXPECT_EQ(taken, kCases * 3 * 2);
}

// Lines of several intervals, each with two bands about its ends, as the offsetter's lines
// through several walls have them: the ends on a coarse grid near the walls (so that they
// tie with them and with the interval before), now and then one that is not a number or one
// outside its band.
TEST(ScanIntervals, SlotMergesOfBandsAboutSeveralIntervalsAreTheListMerges) {
    // An interval starting inside the band about the last one's end, its own first band
    // starting at no number: the walk takes the start before that band's end.
    const double nan = std::nan("");
    for (const SlotMerge& m : kSlotMerges) {
        ExpectSlotMergeIsListMerge(m, {{0, 0}, {5, 1}, {6, 0}, {12, 1}},
                                   {{-1, 0}, {1, 1}, {4, 0}, {7, 1}, {nan, 0}, {8, 1}, {11, 0}, {13, 1}},
                                   kKeepShortIntervals, std::string(m.name) + ", start in the band before");
    }
    std::mt19937 random(71);
    auto near = [&](double x) { return x + static_cast<int>(random() % 5) * 0.5 - 1.0; };
    int taken = 0;
    for (int round = 0; round < 4000; ++round) {
        Points dst;
        std::vector<CScanSlot> slots;
        const int intervals = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < intervals; ++i) {
            const double a = 10.0 * i + static_cast<int>(random() % 3);
            const double b = a + 2.0 + static_cast<int>(random() % 5);
            dst.push_back({near(a), kScanStartFirst});
            dst.push_back({near(b), kScanEndFirst});
            for (const double wall : {a, b}) {
                double s = near(wall), e = near(wall);
                if (e < s) std::swap(s, e);
                slots.push_back({s, kScanStartFirst});
                slots.push_back({e, kScanEndFirst});
            }
        }
        std::stable_sort(dst.begin(), dst.end(),
                         [](const auto& p, const auto& q) { return p.first < q.first; });
        std::stable_sort(slots.begin(), slots.end(),
                         [](const CScanSlot& p, const CScanSlot& q) { return p.x < q.x; });
        if (round % 9 == 1) dst[random() % dst.size()].first = std::nan("");
        if (round % 9 == 2) slots[random() % slots.size()].x = std::nan("");
        std::string what = "round " + std::to_string(round);
        for (const double shorter : kShorter) {
            for (const SlotMerge& m : kSlotMerges) {
                taken += ExpectSlotMergeIsListMerge(
                    m, dst, slots, shorter,
                    std::string(m.name) + ", " + what + ", shorter " + std::to_string(shorter));
            }
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(taken, 4000);
}

}  // namespace

namespace {

// The two bands' merge from slots in arrival order against the plain way: the slots sorted
// (SortByX), then the slot merge, then, where that leaves the line, the list merge of the
// strip. Taken or not, the plain way's line is the one to be left when taken; when not, the
// line is untouched. Whether it took the line.
template <bool kFilter>
bool ExpectUnsortedBandsMergeAsSorted(const Points& dst, const std::vector<CScanSlot>& arrived, double length,
                                      const std::string& what) {
    const CPoint2DList before = Make(dst);
    CPoint2DList::CNodePool pool(4);
    CPoint2DList fast(&pool);
    fast.AppendList(before);
    const std::vector<CScanSlot> kept = arrived;
    const bool taken = MergeTwoUnsortedBandsIntoInterval<kFilter>(fast, arrived.data(), length);
    // The slots are only read.
    for (std::size_t k = 0; k < arrived.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(arrived[k].x), std::bit_cast<std::uint64_t>(kept[k].x))
            << what;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(arrived[k].kind), std::bit_cast<std::uint64_t>(kept[k].kind))
            << what;
    }
    if (!taken) {
        EXPECT_EQ(Full(fast), Full(before)) << what;
        return false;
    }
    std::vector<CScanSlot> sorted = arrived;
    SortByX(sorted.data(), static_cast<int>(sorted.size()));
    CPoint2DList plain = Make(dst);
    const int n = static_cast<int>(sorted.size());
    const bool bySlots = kFilter ? MergeFilterUnitedSlots(plain, sorted.data(), n, length)
                                 : MergeUniteUnitedSlots(plain, sorted.data(), n, length);
    if (!bySlots) {
        CPoint2DList strip;
        for (const CScanSlot& slot : sorted) strip.AddTail(CPoint2D(slot.x, slot.kind));
        if (kFilter) {
            MergeFilterUnitedStrip(plain, strip, length);
        } else {
            MergeUniteUnitedStrip(plain, strip, length);
        }
    }
    EXPECT_EQ(Full(fast), Full(plain)) << what;
    ExpectLinked(fast, what);
    // Written over the line's own two nodes.
    EXPECT_EQ(pool.GetTakenCount(), 2) << what;
    return true;
}

// A line of one interval and two bands as they arrive: every order of the six points on a grid
// (each band in order or not, the second band before, after or across the first, ties, points
// that are not a number), with the kinds as the offsetter's slots have them and spoilt in each
// way the merge must leave to the sort (a start of -0 in the line or a band, a band of one
// crossing and one of three).
TEST(ScanIntervals, TwoBandsMergedUnsortedAreTheSortedMerges) {
    const double nan = std::nan("");
    const double grid[] = {0.0, 1.0, 2.0, 3.0, nan};
    const double shorter[] = {kKeepShortIntervals, 1.0, 2.5};
    struct Kinds {
        const char* name;
        double line[2];
        double slots[4];
    };
    const Kinds kinds[] = {
        {"in turn", {0.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
        {"line start -0", {-0.0, 1.0}, {0.0, 1.0, 0.0, 1.0}},
        {"slot start -0", {0.0, 1.0}, {0.0, 1.0, -0.0, 1.0}},
        {"one and three", {0.0, 1.0}, {0.0, 0.0, 1.0, 0.0}},
        {"three and one", {0.0, 1.0}, {0.0, 1.0, 0.0, 0.0}},
    };
    constexpr int kCases = 5 * 5 * 5 * 5 * 5 * 5;
    int taken[2] = {0, 0};
    int swapped[2] = {0, 0};
    for (const Kinds& k : kinds) {
        for (int code = 0; code < kCases; ++code) {
            // The line's ends, then the slots as they came.
            double x[6];
            std::string what = std::string(k.name) + ", line, slots:";
            for (int j = 0, c = code; j < 6; ++j, c /= 5) {
                x[j] = grid[c % 5];
                what += " " + std::to_string(x[j]);
            }
            const Points dst = {{x[0], k.line[0]}, {x[1], k.line[1]}};
            const std::vector<CScanSlot> slots = {
                {x[2], k.slots[0]}, {x[3], k.slots[1]}, {x[4], k.slots[2]}, {x[5], k.slots[3]}};
            for (const double length : shorter) {
                const std::string with = what + ", shorter " + std::to_string(length);
                const bool filter =
                    ExpectUnsortedBandsMergeAsSorted<true>(dst, slots, length, "difference, " + with);
                const bool unite =
                    ExpectUnsortedBandsMergeAsSorted<false>(dst, slots, length, "union, " + with);
                taken[0] += filter ? 1 : 0;
                taken[1] += unite ? 1 : 0;
                swapped[0] += filter && x[3] > x[4] ? 1 : 0;
                swapped[1] += unite && x[3] > x[4] ? 1 : 0;
                if (k.slots[3] != 1.0 || std::signbit(k.line[0]) || std::signbit(k.slots[2])) {
                    // Kinds out of turn or of -0 are left to the sort.
                    EXPECT_FALSE(filter || unite) << with;
                }
            }
            if (HasFailure()) return;
        }
    }
    // The grid is coarse for the difference (its interval's ends strictly inside both bands):
    // lines of a finer one, in kinds in turn, each band the first to come or the second.
    std::mt19937 random(73);
    for (int round = 0; round < 6000; ++round) {
        double x[6];
        for (double& v : x) v = static_cast<int>(random() % 12) * 0.5;
        std::sort(x + 2, x + 6);
        if (round % 7 == 0) std::sort(x, x + 6);
        if (x[0] > x[1]) std::swap(x[0], x[1]);
        const Points dst = {{x[0], 0.0}, {x[1], 1.0}};
        std::vector<CScanSlot> slots = {{x[2], 0.0}, {x[3], 1.0}, {x[4], 0.0}, {x[5], 1.0}};
        if (round % 2 == 1) std::swap_ranges(slots.begin(), slots.begin() + 2, slots.begin() + 2);
        const double length = shorter[random() % 3];
        const std::string what = "round " + std::to_string(round) + ", shorter " + std::to_string(length);
        const bool filter = ExpectUnsortedBandsMergeAsSorted<true>(dst, slots, length, "difference, " + what);
        const bool unite = ExpectUnsortedBandsMergeAsSorted<false>(dst, slots, length, "union, " + what);
        taken[0] += filter ? 1 : 0;
        taken[1] += unite ? 1 : 0;
        swapped[0] += filter && round % 2 == 1 ? 1 : 0;
        swapped[1] += unite && round % 2 == 1 ? 1 : 0;
        if (HasFailure()) return;
    }
    // Both merges take lines, many of them with the second band before the first.
    for (int m = 0; m < 2; ++m) {
        EXPECT_GT(taken[m], 200) << m;
        EXPECT_GT(swapped[m], 50) << m;
    }
}

}  // namespace

namespace {

// The slots' bits in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> SlotBits(const CScanSlot* slots, int n) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (int k = 0; k < n; ++k)
        out.emplace_back(std::bit_cast<std::uint64_t>(slots[k].x),
                         std::bit_cast<std::uint64_t>(slots[k].kind));
    return out;
}

// Four bands in every order of arrival against the stable sort: apart and touching, sharing
// starts, bands of one point, a band reversed, an x that is not a number. Where the whole-band
// sort takes them its slots are SortByX's; where it does not they are as they came.
TEST(ScanIntervals, FourBandsApartSortAsTheStableSort) {
    std::mt19937 random(79);
    int taken = 0, moved = 0, left = 0;
    for (int round = 0; round < 20000; ++round) {
        CScanSlot slots[8];
        // Coarse x (ties among bands) on most rounds, wide apart on the rest.
        const int spread = round % 3 == 0 ? 6 : 40;
        for (int b = 0; b < 4; ++b) {
            double s = static_cast<int>(random() % spread) * 0.5;
            double e = s + static_cast<int>(random() % 4) * 0.5;
            if (round % 11 == 1 && b == 2) std::swap(s, e);
            slots[2 * b] = {s, kScanStartFirst};
            slots[2 * b + 1] = {e, kScanEndFirst};
        }
        if (round % 13 == 2) slots[random() % 8].x = std::nan("");
        if (round % 17 == 3) slots[random() % 8].kind = -0.0;
        CScanSlot plain[8];
        std::copy(slots, slots + 8, plain);
        SortByX(plain, 8);
        CScanSlot fast[8];
        std::copy(slots, slots + 8, fast);
        const std::string what = "round " + std::to_string(round);
        if (SortFourBandsApartByX(fast)) {
            EXPECT_EQ(SlotBits(fast, 8), SlotBits(plain, 8)) << what;
            ++taken;
            moved += SlotBits(fast, 8) != SlotBits(slots, 8) ? 1 : 0;
        } else {
            EXPECT_EQ(SlotBits(fast, 8), SlotBits(slots, 8)) << what;
            ++left;
        }
        if (HasFailure()) break;
    }
    // Both ways come up, and most bands taken move.
    EXPECT_GT(taken, 4000);
    EXPECT_GT(moved, 3000);
    EXPECT_GT(left, 4000);
}

}  // namespace
