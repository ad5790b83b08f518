#include "slicer/hatch_offseter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../bench/bench_meshes.h"
#include "geometry/case_name.h"
#include "geometry/mesh_builders.h"
#include "geometry/scan_intervals.h"
#include "geometry/stl_slicer.h"
#include "slicer/part_slice.h"
#include "slicer/section_meshes.h"
#include "slicer/vector_offset.h"

namespace {

using zq::test::LayerArea;
using zq::test::LoopArea;

CLoop* Polygon(std::initializer_list<std::pair<double, double>> pts) {
    auto* loop = new CLoop(0);
    for (const auto& [x, y] : pts) loop->EnsurePoints().AddTail(CPoint2D(x, y));
    loop->EnsurePoints().AddTail(CPoint2D(loop->points->GetHead()));
    loop->Closed = 1;
    loop->CalcBoundBox();
    loop->direction = loop->IsCounterClockwise();
    return loop;
}

CLoop* Square(double x0, double y0, double size, bool ccw = true) {
    if (ccw) return Polygon({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
    return Polygon({{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}});
}

std::vector<std::pair<double, double>> Intervals(const CPoint2DList* line) {
    std::vector<std::pair<double, double>> out;
    if (line == nullptr) return out;
    for (auto* n = line->m_pNodeHead; n != nullptr && n->pNext != nullptr; n = n->pNext->pNext) {
        out.emplace_back(n->data.x, n->pNext->data.x);
    }
    return out;
}

void SetLine(CHatchOffseter& h, int i, std::initializer_list<std::pair<double, double>> intervals) {
    for (const auto& [a, b] : intervals) {
        h.scanLines[i]->AddTail(CPoint2D(a, 0.0));
        h.scanLines[i]->AddTail(CPoint2D(b, 1.0));
    }
}

TEST(HatchOffseter, VectorOffsetOfSquareMovesEveryCornerInward) {
    CLayer source;
    source.AddLoop(Square(0, 0, 10));
    CHatchOffseter h;
    h.source = &source;
    h.step = 1.0;
    h.distance = 1.0;
    std::unique_ptr<CLayer> out(h.MakeLayer(1, 2.5, 0.01));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out.get(), &source);
    EXPECT_EQ(out->height, 2.5);
    EXPECT_EQ(out->hatches.GetCount(), 0);
    ASSERT_EQ(out->loops.GetCount(), 1);
    const CLoop& loop = *out->loops.GetHead();
    const double expected[5][2] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
    ASSERT_EQ(loop.GetPointCount(), 5);
    int i = 0;
    for (const CPoint2D& p : *loop.points) {
        EXPECT_NEAR(p.x, expected[i][0], 1e-12);
        EXPECT_NEAR(p.y, expected[i][1], 1e-12);
        ++i;
    }
    // The source is left as it was.
    EXPECT_EQ(source.loops.GetHead()->points->GetHead().x, 0.0);
}

TEST(HatchOffseter, SharpVertexMovesAtMostFiveTimesTheDistance) {
    const CPoint2D V(0, 0);
    const CPoint2D P(100, 0.5), N(100, -0.5);
    const CPoint2D moved = BisectorOffsetPoint(P, V, N, 1, 1.0);
    EXPECT_NEAR(std::hypot(moved.x, moved.y), 5.0, 1e-12);
    EXPECT_GT(moved.x, 0.0);
}

// Raster offsets: the traced contour lies within a scan step of the exact offset.
struct OffsetCase {
    const char* name;
    int shrink;
    double distance;
    bool hole;
    int loops;
    double area;
    double tolerance;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.name;
}

class RasterOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(RasterOffsets, ContoursMatchTheExactOffset) {
    const OffsetCase& c = GetParam();
    // Off the grid: scan lines through vertex rows leave touching intervals, whose ends the
    // trace cannot tell apart.
    CLayer source;
    source.AddLoop(Square(0.013, 0.027, 10));
    if (c.hole) source.AddLoop(Square(4.013, 4.027, 2, false));
    source.SortLoops(1);
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.05;
    h.distance = c.distance;
    h.shrink = c.shrink;
    std::unique_ptr<CLayer> out(h.MakeLayer(0, 1.0, 0.01));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->hatches.GetCount(), 0);
    EXPECT_EQ(zq::test::CountLoops(*out), c.loops);
    for (const CLoop* loop : out->loops) {
        EXPECT_EQ(loop->Closed, 1);
        EXPECT_EQ(loop->height, 1.0);
        EXPECT_TRUE(loop->points->GetHead().IsEqual(loop->points->GetTail()));
        EXPECT_EQ(loop->direction, loop->IsCounterClockwise());
    }
    EXPECT_NEAR(LayerArea(*out), c.area, c.tolerance);
    for (int i = 0; i < h.count; ++i) EXPECT_EQ(h.scanLines[i], nullptr);
}

const double kRounded = (4.0 - std::numbers::pi) * 0.25;

INSTANTIATE_TEST_SUITE_P(
    Squares, RasterOffsets,
    ::testing::Values(OffsetCase{"shrink_square", 1, 0.5, false, 1, 81.0, 0.6},
                      // The hole grows by the same distance, to 3 x 3.
                      OffsetCase{"shrink_square_with_hole", 1, 0.5, true, 2, 81.0 - 9.0, 0.9},
                      // Outward corners are rounded (arc of radius 0.5).
                      OffsetCase{"grow_square", 0, 0.5, false, 1, 121.0 - kRounded, 0.6},
                      OffsetCase{"grow_square_with_hole", 0, 0.5, true, 2, 121.0 - kRounded - 1.0, 0.9}),
    zq::test::CaseName());

TEST(HatchOffseter, ShrunkSquareWithHoleHasOuterAndHoleLoops) {
    CLayer source;
    source.AddLoop(Square(0.013, 0.027, 10));
    source.AddLoop(Square(4.013, 4.027, 2, false));
    source.SortLoops(1);
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.05;
    h.distance = 0.5;
    std::unique_ptr<CLayer> out(h.MakeLayer(0, 0.0, 0.01));
    out->SortLoops(1);
    ASSERT_EQ(out->loops.GetCount(), 1);
    const CLoop& outer = *out->loops.GetHead();
    EXPECT_EQ(outer.direction, 1);
    ASSERT_EQ(outer.children.GetCount(), 1);
    const CLoop& hole = *outer.children.GetHead();
    EXPECT_EQ(hole.direction, 0);
    EXPECT_NEAR(outer.box.m_ptMin.x, 0.513, 1e-9);
    EXPECT_NEAR(outer.box.m_ptMax.y, 9.527, 0.06);
    EXPECT_NEAR(hole.box.m_ptMin.x, 3.513, 1e-9);
    EXPECT_NEAR(hole.box.m_ptMax.x, 6.513, 1e-9);
    EXPECT_NEAR(LoopArea(hole), -9.0, 0.5);
}

// Hatch lines of a square (0, 0.2)-(10, 10.2) shrunk by 1 on a grid of 0.5: the bands of
// the bottom and top edges cover the lines up to y 1.2 and from y 9.2; the lines between
// hold the interval [1, 9].
TEST(HatchOffseter, HatchLinesMatchHandComputedIntervals) {
    CLayer source;
    source.AddLoop(Square(0, 0.2, 10));
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.5;
    h.distance = 1.0;
    std::unique_ptr<CLayer> out(h.MakeLayer(2, 0.0, 0.01));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->loops.GetCount(), 0);
    EXPECT_DOUBLE_EQ(h.firstY, -1.5);
    ASSERT_EQ(h.count, 28);
    ASSERT_EQ(out->hatches.GetCount(), 28);
    int i = 0;
    for (const CHatch* hatch : out->hatches) {
        const double y = -1.5 + 0.5 * i;
        EXPECT_EQ(hatch->type, 1);
        if (y > 1.2 && y < 9.2) {
            ASSERT_EQ(hatch->GetCount(), 1) << "y " << y;
            const CEdge2D& e = hatch->GetHead();
            EXPECT_NEAR(e.m_ptStart.x, 1.0, 1e-9);
            EXPECT_NEAR(e.m_ptEnd.x, 9.0, 1e-9);
            EXPECT_DOUBLE_EQ(e.m_ptStart.y, y);
            EXPECT_DOUBLE_EQ(e.m_ptEnd.y, y);
        } else {
            EXPECT_EQ(hatch->GetCount(), 0) << "y " << y;
        }
        ++i;
    }
}

// Without a distance no band is subtracted: the intervals are the triangle's own chords.
TEST(HatchOffseter, HatchOfTriangleWithoutDistanceFollowsItsChords) {
    CLayer source;
    source.AddLoop(Polygon({{0, 0}, {10, 0}, {0, 10}}));
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.5;
    h.distance = 0.0;
    std::unique_ptr<CLayer> out(h.MakeLayer(2, 0.0, 0.01));
    ASSERT_EQ(out->hatches.GetCount(), h.count);
    int i = 0;
    for (const CHatch* hatch : out->hatches) {
        const double y = h.firstY + 0.5 * i++;
        if (y <= 0.0 || y >= 10.0) {
            EXPECT_EQ(hatch->GetCount(), 0) << y;
            continue;
        }
        ASSERT_EQ(hatch->GetCount(), 1) << y;
        EXPECT_NEAR(hatch->GetHead().m_ptStart.x, 0.0, 1e-9);
        EXPECT_NEAR(hatch->GetHead().m_ptEnd.x, 10.0 - y, 1e-9);
    }
}

TEST(HatchOffseter, ModesSelectHatchesContoursOrNothing) {
    CLayer source;
    source.AddLoop(Square(0, 0, 4));
    struct {
        int mode;
        bool layer, hatches, loops;
    } cases[] = {{0, true, false, true}, {1, true, false, true},   {2, true, true, false},
                 {3, true, true, true},  {4, false, false, false}, {7, true, false, true}};
    for (const auto& c : cases) {
        CHatchOffseter h;
        h.source = &source;
        h.step = 0.1;
        h.distance = 0.2;
        std::unique_ptr<CLayer> out(h.MakeLayer(c.mode, 0.0, 0.01));
        ASSERT_EQ(out != nullptr, c.layer) << c.mode;
        if (!out) {
            ASSERT_GT(h.count, 0);
            int filled = 0;
            for (int i = 0; i < h.count; ++i) filled += h.scanLines[i]->m_nCount > 0;
            EXPECT_GT(filled, 30);
            continue;
        }
        EXPECT_EQ(out->hatches.GetCount() > 0, c.hatches) << c.mode;
        EXPECT_EQ(out->loops.GetCount() > 0, c.loops) << c.mode;
    }
}

TEST(HatchOffseter, ShorteningRulesOfTheScan) {
    CLayer source;
    // Two bars 1.5 apart; the left one is 1.9 wide.
    source.AddLoop(Polygon({{0, 0}, {1.9, 0}, {1.9, 10}, {0, 10}}));
    source.AddLoop(Polygon({{3.4, 0}, {10, 0}, {10, 10}, {3.4, 10}}));
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.5;
    h.distance = 1.0;
    h.ScanSourceLayer();
    const int mid = h.LineIndex(5.0);
    // Shrinking: the bar narrower than 2.01 d vanishes, the other loses d at both ends.
    const auto shrunk = Intervals(h.scanLines[mid]);
    ASSERT_EQ(shrunk.size(), 1u);
    EXPECT_NEAR(shrunk[0].first, 4.4, 1e-12);
    EXPECT_NEAR(shrunk[0].second, 9.0, 1e-12);
    // Growing: the gap narrower than 2.01 d closes.
    h.shrink = 0;
    h.ScanSourceLayer();
    const auto grown = Intervals(h.scanLines[mid]);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NEAR(grown[0].first, -1.0, 1e-12);
    EXPECT_NEAR(grown[0].second, 11.0, 1e-12);
    // A curve factor of 0.6 shortens by 0.4 d, the removal threshold stays 2.01 d.
    h.shrink = 1;
    h.curveFactor = 0.6;
    h.ScanSourceLayer();
    const auto bent = Intervals(h.scanLines[mid]);
    ASSERT_EQ(bent.size(), 1u);
    EXPECT_NEAR(bent[0].first, 3.8, 1e-12);
    EXPECT_NEAR(bent[0].second, 9.6, 1e-12);
}

TEST(HatchOffseter, TraceRectangleAndIsolatedLine) {
    CHatchOffseter h;
    h.InitScanLines(8, 0.0, 1.0);
    SetLine(h, 1, {{2, 7}});
    SetLine(h, 2, {{2, 7}});
    SetLine(h, 3, {{2, 7}});
    SetLine(h, 6, {{1, 4}});
    CLayer layer;
    h.TraceContours(layer, 3.0, 0.01);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    const CLoop& loop = *layer.loops.GetHead();
    EXPECT_EQ(loop.direction, 1);
    EXPECT_EQ(loop.height, 3.0);
    EXPECT_NEAR(LoopArea(loop), 5.0 * 2.0, 1e-12);
    EXPECT_EQ(loop.GetPointCount(), 5);
    CLoop copy(0);
    copy.CopyFrom(loop);
    EXPECT_EQ(copy.box.m_ptMin.x, 2.0);
    EXPECT_EQ(copy.box.m_ptMin.y, 1.0);
    EXPECT_EQ(copy.box.m_ptMax.x, 7.0);
    EXPECT_EQ(copy.box.m_ptMax.y, 3.0);
    for (int i = 0; i < h.count; ++i) EXPECT_EQ(h.scanLines[i], nullptr);
}

TEST(HatchOffseter, TraceRingGivesOuterLoopAndHole) {
    CHatchOffseter h;
    h.InitScanLines(7, 0.0, 1.0);
    SetLine(h, 1, {{0, 10}});
    SetLine(h, 2, {{0, 3}, {7, 10}});
    SetLine(h, 3, {{0, 3}, {7, 10}});
    SetLine(h, 4, {{0, 3}, {7, 10}});
    SetLine(h, 5, {{0, 10}});
    CLayer layer;
    h.TraceContours(layer, 0.0, 0.01);
    ASSERT_EQ(layer.loops.GetCount(), 2);
    int outer = 0, holes = 0;
    for (const CLoop* loop : layer.loops) {
        if (loop->direction == 1) {
            ++outer;
            EXPECT_NEAR(LoopArea(*loop), 40.0, 1e-12);
        } else {
            ++holes;
            EXPECT_EQ(loop->IsCounterClockwise(), 0);
        }
    }
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(holes, 1);
}

// Bands that share a corner point leave touching intervals after a union; they trace as one.
TEST(HatchOffseter, TouchingIntervalsTraceAsOneRegion) {
    CHatchOffseter h;
    h.InitScanLines(5, 0.0, 1.0);
    for (int i = 1; i <= 3; ++i) SetLine(h, i, {{0, 3}, {3, 8}});
    CLayer layer;
    h.TraceContours(layer, 0.0, 0.01);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    EXPECT_EQ(layer.loops.GetHead()->direction, 1);
    EXPECT_NEAR(LoopArea(*layer.loops.GetHead()), 16.0, 1e-12);
}

// Intervals that no offsetter would make (overlapping, unsorted, odd) must not make the
// trace read past a line or run forever.
TEST(HatchOffseter, TraceOfInconsistentIntervalsEndsCleanly) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0.0, 10.0);
    for (int round = 0; round < 200; ++round) {
        CHatchOffseter h;
        h.InitScanLines(6, 0.0, 1.0);
        for (int i = 0; i < 6; ++i) {
            const int n = static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k) h.scanLines[i]->AddTail(CPoint2D(x(rng), k % 2));
        }
        CLayer layer;
        h.TraceContours(layer, 0.0, 0.01);
        for (int i = 0; i < h.count; ++i) EXPECT_EQ(h.scanLines[i], nullptr);
        for (const CLoop* loop : layer.loops) EXPECT_EQ(loop->Closed, 1);
    }
}

TEST(HatchOffseter, CombineWithEmptyOther) {
    for (int op = 1; op <= 3; ++op) {
        CHatchOffseter a, empty;
        a.InitScanLines(4, 0.0, 0.1);
        for (int i = 0; i < 4; ++i) SetLine(a, i, {{0, 5}});
        a.Combine(empty, op);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Intervals(a.scanLines[i]).size(), op == 3 ? 0u : 1u) << op;
    }
}

TEST(HatchOffseter, CombinePairsShiftedGridLines) {
    struct {
        int op;
        std::vector<std::pair<double, double>> overlap;
    } cases[] = {{1, {{0, 8}}}, {2, {{0, 3}}}, {3, {{3, 5}}}};
    for (const auto& c : cases) {
        CHatchOffseter a, b;
        a.InitScanLines(6, 0.0, 0.1);
        b.InitScanLines(6, 0.2, 0.1);  // b's line 0 is a's line 2
        for (int i = 0; i < 6; ++i) SetLine(a, i, {{0, 5}});
        for (int i = 0; i < 6; ++i) SetLine(b, i, {{3, 8}});
        a.Combine(b, c.op);
        for (int i = 0; i < 6; ++i) {
            const auto got = Intervals(a.scanLines[i]);
            if (i >= 2) {
                EXPECT_EQ(got, c.overlap) << "op " << c.op << " line " << i;
            } else if (c.op == 3) {
                EXPECT_TRUE(got.empty()) << "line " << i;
            } else {
                EXPECT_EQ(got, (std::vector<std::pair<double, double>>{{0, 5}})) << "line " << i;
            }
        }
        // The other's intervals stay.
        EXPECT_EQ(Intervals(b.scanLines[0]), (std::vector<std::pair<double, double>>{{3, 8}}));
    }
}

// A spacing of 0 (from outside data) is taken as the smallest spacing, never divided by.
TEST(HatchOffseter, ZeroStepIsTakenAsTheSmallestSpacing) {
    CLayer source;
    source.AddLoop(Square(0, 0, 0.5));
    CHatchOffseter h;
    h.source = &source;
    h.step = 0.0;
    h.distance = 0.05;
    std::unique_ptr<CLayer> out(h.MakeLayer(3, 0.0, 0.01));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(h.step, kMinScanStep);
    EXPECT_GT(out->hatches.GetCount(), 500);
    EXPECT_LT(out->hatches.GetCount(), 1000);
    CHatchOffseter g;
    g.InitScanLines(3, 0.0, 0.0);
    EXPECT_EQ(g.step, kMinScanStep);
    EXPECT_EQ(g.LineIndex(0.002), 2);
    g.step = -1.0;
    EXPECT_EQ(g.LineIndex(0.002), 2);
}

TEST(HatchOffseter, EmptySourceGivesEmptyLayer) {
    CLayer source;
    CHatchOffseter h;
    h.source = &source;
    std::unique_ptr<CLayer> out(h.MakeLayer(3, 0.0, 0.01));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(out->loops.GetCount(), 0);
    EXPECT_EQ(out->hatches.GetCount(), 0);
    EXPECT_EQ(h.MakeLayer(4, 0.0, 0.01), nullptr);
}

// Everything a layer made by MakeLayer holds, as text with exact values.
std::string LayerText(const CLayer& layer) {
    std::string out;
    char buf[96];
    for (const CLoop* loop : layer.loops) {
        std::snprintf(buf, sizeof buf, "loop %d %d\n", loop->direction, loop->GetPointCount());
        out += buf;
        if (loop->points == nullptr) continue;
        for (const CPoint2D& p : *loop->points) {
            std::snprintf(buf, sizeof buf, "%a %a\n", p.x, p.y);
            out += buf;
        }
    }
    for (const CHatch* hatch : layer.hatches) {
        out += "hatch\n";
        for (const CEdge2D& e : *hatch) {
            std::snprintf(buf, sizeof buf, "%a %a %a %a\n", e.m_ptStart.x, e.m_ptStart.y, e.m_ptEnd.x,
                          e.m_ptEnd.y);
            out += buf;
        }
    }
    return out;
}

// One offsetter does layer after layer (the slicer's shells): grids of different sizes one
// after the other, intervals left in place by mode 4 and a trace that consumed the lines must
// give exactly what a new offsetter gives for each layer.
TEST(HatchOffseter, AReusedOffsetterGivesWhatANewOneGives) {
    CLayer big, small, ring;
    big.AddLoop(Square(0, 0, 40));
    small.AddLoop(Polygon({{1, 1}, {6, 2}, {4, 7}}));
    ring.AddLoop(Square(-10, -10, 30));
    ring.AddLoop(Square(-5, -5, 20, false));
    struct Step {
        CLayer* source;
        int mode;
        double step, distance;
        int shrink;
    } steps[] = {{&big, 3, 0.02, 0.2, 1},   {&small, 4, 0.02, 0.2, 1}, {&small, 1, 0.05, 0.4, 1},
                 {&ring, 3, 0.02, 0.25, 0}, {&big, 4, 0.1, 2.0, 0},    {&small, 2, 0.02, 0.2, 1},
                 {&ring, 0, 0.05, 0.4, 1},  {&big, 3, 0.05, 0.2, 1}};
    CHatchOffseter reused;
    for (const Step& st : steps) {
        CHatchOffseter fresh;
        for (CHatchOffseter* h : {&reused, &fresh}) {
            h->source = st.source;
            h->step = st.step;
            h->distance = st.distance;
            h->shrink = st.shrink;
            h->curveFactor = 0.6;
        }
        std::unique_ptr<CLayer> a(reused.MakeLayer(st.mode, 1.0, 0.02));
        std::unique_ptr<CLayer> b(fresh.MakeLayer(st.mode, 1.0, 0.02));
        ASSERT_EQ(a == nullptr, b == nullptr);
        ASSERT_EQ(reused.count, fresh.count);
        EXPECT_EQ(reused.firstY, fresh.firstY);
        if (a != nullptr) {
            EXPECT_EQ(LayerText(*a), LayerText(*b)) << st.mode << " " << st.step;
        } else {
            CLayer ha, hb;
            reused.MakeHatch(ha);
            fresh.MakeHatch(hb);
            EXPECT_EQ(LayerText(ha), LayerText(hb));
        }
    }
    // A grid laid out again after a smaller one holds empty lines only.
    reused.InitScanLines(4000, 0.0, 0.01);
    int points = 0;
    for (int i = 0; i < reused.count; ++i) {
        points += reused.scanLines[i]->m_nCount + reused.stripLines[i]->m_nCount;
    }
    EXPECT_EQ(points, 0);
}

// The stores an offsetter leaves go to the thread's next ones in turn: a large grid laid out
// on a small store takes a large one kept meanwhile in exchange. Each gives empty, distinct
// lines and the layers a new offsetter gives, and so does the small store afterwards.
TEST(HatchOffseter, ALargeGridTakesALargerKeptStore) {
    CLayer big, small;
    big.AddLoop(Square(0, 0, 40));
    small.AddLoop(Polygon({{1, 1}, {6, 2}, {4, 7}}));
    auto layerOf = [](CHatchOffseter& h, CLayer& source, double step) {
        h.source = &source;
        h.step = step;
        h.distance = 0.2;
        h.shrink = 1;
        std::unique_ptr<CLayer> out(h.MakeLayer(3, 1.0, 0.02));
        return LayerText(*out);
    };
    auto emptyAndDistinct = [](const CHatchOffseter& h) {
        std::set<const CPoint2DList*> seen;
        int points = 0;
        for (int i = 0; i < h.count; ++i) {
            for (const CPoint2DList* line : {h.scanLines[i], h.stripLines[i]}) {
                seen.insert(line);
                points += line->m_nCount;
            }
        }
        return points == 0 && seen.size() == 2 * static_cast<std::size_t>(h.count);
    };
    std::string want[2];
    std::thread([&] {
        CHatchOffseter a, b;
        want[0] = layerOf(a, big, 0.02);
        want[1] = layerOf(b, small, 0.05);
    }).join();
    std::thread([&] {
        {
            // Made first, so its small store is on top when both are given back.
            auto smallOne = std::make_unique<CHatchOffseter>();
            auto largeOne = std::make_unique<CHatchOffseter>();
            EXPECT_EQ(layerOf(*smallOne, small, 0.05), want[1]);
            EXPECT_EQ(layerOf(*largeOne, big, 0.02), want[0]);
            largeOne.reset();
            smallOne.reset();
        }
        for (int round = 0; round < 3; ++round) {
            CHatchOffseter h;
            // More lines than the small store holds, fewer than the large one.
            h.InitScanLines(1000, 0.0, 0.01);
            EXPECT_TRUE(emptyAndDistinct(h)) << round;
            h.scanLines[999]->AddTail(CPoint2D(1.0, 0.0));
            EXPECT_EQ(layerOf(h, big, 0.02), want[0]) << round;
            CHatchOffseter other;
            other.InitScanLines(50, 0.0, 0.1);
            EXPECT_TRUE(emptyAndDistinct(other)) << round;
            EXPECT_EQ(layerOf(other, small, 0.05), want[1]) << round;
        }
    }).join();
}

// A model's heights widen a few lines at a time, and the thread keeps its stores (with room
// beyond the lines laid out, unless its stock is held low) and its strips' held crossings
// from one height to the next: every height, on one offsetter kept across them or on a new
// one each taking the thread's stock, gives bit for bit what an offsetter gives on a thread
// holding no storage at all.
TEST(HatchOffseter, WideningHeightsInKeptStorageGiveWhatNewStorageGives) {
    struct Height {
        double side;  // an outer square's
        double hole;  // a square hole's, none for 0
        int mode;
    };
    std::vector<Height> heights;
    // Growing by a few lines a height, then a narrow one and a wide one, modes in turn.
    for (int k = 0; k < 40; ++k) heights.push_back({10.0 + 0.09 * k, k % 3 == 0 ? 4.0 + 0.05 * k : 0.0, k % 4});
    heights.push_back({3.0, 0.0, 3});
    heights.push_back({30.0, 12.0, 3});
    heights.push_back({14.0, 2.0, 0});
    auto sourceOf = [](const Height& h) {
        auto layer = std::make_unique<CLayer>();
        layer->AddLoop(Square(0, 0, h.side));
        if (h.hole > 0) layer->AddLoop(Square((h.side - h.hole) / 2, (h.side - h.hole) / 2, h.hole, false));
        return layer;
    };
    auto make = [](CHatchOffseter& off, CLayer& source, int mode) {
        off.source = &source;
        off.step = 0.02;
        off.distance = 0.3;
        off.shrink = 1;
        off.curveFactor = 0.6;
        std::unique_ptr<CLayer> layer(off.MakeLayer(mode, 1.0, 0.02));
        CLayer hatches;
        if (layer == nullptr) off.MakeHatch(hatches);
        return LayerText(layer != nullptr ? *layer : hatches);
    };
    std::vector<std::string> want;
    std::thread([&] {
        for (const Height& h : heights) {
            ReleaseThreadLineStock();
            auto source = sourceOf(h);
            CHatchOffseter off;
            want.push_back(make(off, *source, h.mode));
        }
        ReleaseThreadLineStock();
    }).join();
    for (const std::size_t limit : {kThreadLineStockBytes, std::size_t{1} << 20}) {
        std::thread([&] {
            SetThreadLineStockLimit(limit);
            CHatchOffseter kept;
            for (std::size_t i = 0; i < heights.size(); ++i) {
                auto source = sourceOf(heights[i]);
                EXPECT_FALSE(want[i].empty()) << i;
                EXPECT_EQ(make(kept, *source, heights[i].mode), want[i])
                    << "kept offsetter, height " << i << ", stock limit " << limit;
                CHatchOffseter taking;
                EXPECT_EQ(make(taking, *source, heights[i].mode), want[i])
                    << "new offsetter, height " << i << ", stock limit " << limit;
            }
        }).join();
    }
}

}  // namespace

namespace {

// Sections of whole meshes, cut as the part slicer cuts them.
struct SectionCase {
    const char* name;
    std::function<std::unique_ptr<CSTLModel>()> mesh;
    std::vector<double> heights;
};

std::unique_ptr<CSTLModel> MeshFrom(std::vector<STLTriangle> triangles) {
    auto mesh = std::make_unique<CSTLModel>();
    zq::test::AddTriangles(*mesh, std::move(triangles));
    return mesh;
}

// Sections of meshes built in code: a bumpy sphere, a gear with a bore, a torus.
std::vector<SectionCase> RealSections() {
    return {
        {"bumpy sphere", [] { return BumpySphere(40, 80); }, {-49.5, -30.1, 0.3, 22.7, 48.9}},
        {"gear with bore", [] { return GearWithBore(400); }, {0.1, 5.3}},
        {"torus", [] { return MeshFrom(zq::test::TorusTriangles(20, 6, 48, 24)); }, {-5.9, -2.2, 0.05, 4.4}},
    };
}

// The offsetter's source, raster and offset.
void SetOffset(CHatchOffseter& off, CLayer& source, double step, double distance, int shrink,
               double curveFactor) {
    off.source = &source;
    off.step = step;
    off.distance = distance;
    off.shrink = shrink;
    off.curveFactor = curveFactor;
}

// visit(case, height, section) for every height of every case.
void ForEachSection(const std::vector<SectionCase>& cases,
                    const std::function<void(const SectionCase&, double, CLayer&)>& visit) {
    for (const SectionCase& c : cases) {
        auto mesh = c.mesh();
        CSTLSlicer cutter;
        cutter.model = mesh.get();
        for (double h : c.heights) {
            double at = h;
            cutter.SliceAt(&at);
            CLayer& cut = cutter.layer;
            ASSERT_GT(cut.loops.GetCount(), 0) << c.name << " at " << h;
            visit(c, h, cut);
        }
        double below = -1e20;
        cutter.SliceAt(&below);
    }
}

// The offsets the part slicer makes (shells on the fine grid, fills, the width split, the
// ring areas) on sections of real meshes: an offsetter working in the lines and nodes that
// earlier offsetters left on the thread must give, bit for bit, what one with new storage
// gives.
TEST(HatchOffseter, TakenOverStorageGivesWhatNewStorageGivesOnRealSections) {
    const std::vector<SectionCase> cases = RealSections();
    struct Offset {
        int mode;
        double step, distance;
        int shrink;
        double curveFactor;
    } offsets[] = {{3, 0.02, 0.225, 1, 0.0}, {0, 0.02, 0.45, 1, 0.6}, {2, 0.1, 0.2, 1, 0.0},
                   {3, 0.05, 0.4, 0, 0.0},   {4, 0.1, 1.35, 1, 0.0},  {0, 0.1, 2.0, 0, 0.3}};
    // Leaves the thread's stock full of storage from larger and busier layouts.
    CLayer square;
    square.AddLoop(Square(-60, -60, 120));
    // taken 0: the next offsetter starts in new storage; 1: in storage others used.
    auto prepare = [&](int taken) {
        ReleaseThreadLineStock();
        if (taken == 0) return;
        std::vector<std::unique_ptr<CHatchOffseter>> earlier;
        for (int k = 0; k < 4; ++k) {
            earlier.push_back(std::make_unique<CHatchOffseter>());
            earlier.back()->source = &square;
            earlier.back()->step = 0.02 + 0.01 * k;
            earlier.back()->distance = 0.3;
            delete earlier.back()->MakeLayer(k % 2 == 0 ? 4 : 3, 0.0, 0.02);
        }
    };
    auto make = [](CHatchOffseter& off, int mode, double h) {
        std::unique_ptr<CLayer> layer(off.MakeLayer(mode, h, 0.02));
        CLayer hatches;
        if (layer == nullptr) off.MakeHatch(hatches);
        return LayerText(layer != nullptr ? *layer : hatches);
    };
    ForEachSection(cases, [&](const SectionCase& c, double h, CLayer& cut) {
        for (const Offset& o : offsets) {
            std::string text[2];
            for (int taken = 0; taken < 2; ++taken) {
                prepare(taken);
                CHatchOffseter off;
                SetOffset(off, cut, o.step, o.distance, o.shrink, o.curveFactor);
                text[taken] = make(off, o.mode, h);
                // The same offsetter once more, in its own storage as it was left.
                if (taken == 1) {
                    EXPECT_EQ(make(off, o.mode, h), text[1]) << c.name << " again at " << h;
                }
            }
            EXPECT_FALSE(text[0].empty());
            EXPECT_EQ(text[0], text[1]) << c.name << " at " << h << ", mode " << o.mode << ", step " << o.step
                                        << ", distance " << o.distance << ", shrink " << o.shrink;
        }
        // The ring area: strips added while shrinking, applied while growing.
        std::string text[2];
        for (int taken = 0; taken < 2; ++taken) {
            prepare(taken);
            CHatchOffseter area;
            area.source = &cut;
            area.step = 0.05;
            area.distance = 0.9;
            area.shrink = 1;
            area.ScanSourceLayer();
            area.AddLoopStrips();
            area.shrink = 0;
            area.ApplyStrips();
            CLayer nested;
            area.TraceContours(nested, h, 0.01);
            text[taken] = LayerText(nested);
        }
        EXPECT_FALSE(text[0].empty()) << c.name << " ring area at " << h;
        EXPECT_EQ(text[0], text[1]) << c.name << " ring area at " << h;
    });
}

// The strips' working memory is lent to whichever thread strips next: offsets made on
// several threads at once, each starting where another thread's strips left off, give bit
// for bit what one thread gives.
TEST(HatchOffseter, OffsetsOnThreadsAtOnceGiveWhatOneThreadGives) {
    struct Offset {
        int mode;
        double step, distance;
        int shrink;
    } offsets[] = {{3, 0.02, 0.225, 1}, {0, 0.02, 0.45, 1}, {4, 0.1, 1.35, 1}, {0, 0.1, 2.0, 0}};
    std::vector<std::unique_ptr<CLayer>> cuts;
    ForEachSection(RealSections(), [&](const SectionCase&, double h, CLayer& cut) {
        cuts.push_back(std::make_unique<CLayer>());
        cuts.back()->CopyFrom(cut);
        cuts.back()->height = h;
    });
    auto make = [&](std::size_t k) {
        const Offset& o = offsets[k % std::size(offsets)];
        // A copy of its own: the scan snaps the points of its source.
        CLayer cut;
        cut.CopyFrom(*cuts[k / std::size(offsets)]);
        cut.height = cuts[k / std::size(offsets)]->height;
        CHatchOffseter off;
        SetOffset(off, cut, o.step, o.distance, o.shrink, 0.0);
        std::unique_ptr<CLayer> layer(off.MakeLayer(o.mode, cut.height, 0.02));
        CLayer hatches;
        if (layer == nullptr) off.MakeHatch(hatches);
        return LayerText(layer != nullptr ? *layer : hatches);
    };
    const std::size_t jobs = cuts.size() * std::size(offsets);
    std::vector<std::string> expected(jobs);
    for (std::size_t k = 0; k < jobs; ++k) expected[k] = make(k);
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(jobs));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread from its own start, so that the threads strip different layers at once.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < jobs; ++i) {
                const std::size_t k = (i + jobs * static_cast<std::size_t>(t) / kThreads) % jobs;
                got[t][k] = make(k);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (std::size_t k = 0; k < jobs; ++k) {
            EXPECT_FALSE(expected[k].empty()) << "job " << k;
            EXPECT_EQ(got[t][k], expected[k]) << "thread " << t << ", job " << k;
        }
    }
    ReleaseIdleStripScratch();
}

// Lines point by point in their order, with exact values (and the attributes).
std::string LinesText(const CScanLineArray& lines, int count, bool attributes) {
    std::string out;
    char buf[128];
    for (int i = 0; i < count; ++i) {
        const CPoint2DList* line = lines[i];
        if (line == nullptr || line->m_nCount == 0) continue;
        std::snprintf(buf, sizeof buf, "line %d:", i);
        out += buf;
        for (const CPoint2D& p : *line) {
            if (attributes) {
                std::snprintf(buf, sizeof buf, " %a/%a/%d/%d", p.x, p.y, p.m_nAttr1, p.m_nAttr2);
            } else {
                std::snprintf(buf, sizeof buf, " %a/%a", p.x, p.y);
            }
            out += buf;
        }
        out += "\n";
    }
    return out;
}

// Combine's rule for one of our lines and theirs (null: none there) made by the plain merges:
// the kinds of both lines rewritten, then the operation's merge, or its pass over our line
// when theirs is empty.
void PlainCombineLine(CPoint2DList& line, CPoint2DList* theirs, int op) {
    auto parity = [](CPoint2DList& points, double base) {
        int k = 0;
        for (CPoint2D& p : points) p.y = base + (k++ % 2);
    };
    if (line.IsEmpty() && (theirs == nullptr || theirs->IsEmpty())) return;
    if (theirs == nullptr) {
        if (op == 3) {
            line.RemoveAll();
        } else {
            parity(line, 0.0);
            RemoveShortScanIntervals(line, kShortScanInterval);
        }
        return;
    }
    parity(line, 0.0);
    parity(*theirs, op == 2 ? 2.0 : 0.0);
    if (op == 2) {
        MergeFilterScanPoints(line, *theirs, kShortScanInterval);
    } else if (op == 3) {
        MergeKeepScanDepth(line, *theirs, 2, kShortScanInterval);
    } else {
        MergeUniteScanPoints(line, *theirs, kShortScanInterval);
    }
}

// Combine's walk the plain way: each of our lines with their line `shift` lines below it,
// lines beyond theirs emptied by an intersection and kept by the others.
void PlainCombine(CHatchOffseter& ours, CHatchOffseter& theirs, int shift, int op) {
    for (int j = 0; j < ours.count; ++j) {
        CPoint2DList* line = ours.scanLines[j];
        if (line == nullptr) continue;
        const int m = j - shift;
        if (m < 0 || m >= theirs.count) {
            if (op == 3) line->RemoveAll();
            continue;
        }
        PlainCombineLine(*line, theirs.scanLines[m], op);
    }
}

// a and plainA laid out with `ours` lines from 0, b and plainB with `theirsCount` lines from
// `shift` lines up, each pair filled alike by `fill` (which draws from rng).
template <class Fill>
void LayOutPairs(CHatchOffseter& a, CHatchOffseter& b, CHatchOffseter& plainA, CHatchOffseter& plainB,
                 int ours, int theirsCount, int shift, std::mt19937& rng, Fill fill) {
    for (CHatchOffseter* h : {&a, &plainA}) h->InitScanLines(ours, 0.0, 0.1);
    for (CHatchOffseter* h : {&b, &plainB}) h->InitScanLines(theirsCount, 0.1 * shift, 0.1);
    std::mt19937 again = rng;
    fill(a);
    fill(b);
    rng = again;
    fill(plainA);
    fill(plainB);
}

// Combine against the plain merges line by line: both offsetters' lines end the same, point
// for point, on grids shifted against each other, with lines empty on either side, short
// intervals and odd point counts.
TEST(HatchOffseter, CombineGivesThePlainMergesOfEveryLine) {
    std::mt19937 rng(59);
    auto fill = [&rng](CHatchOffseter& h) {
        for (int i = 0; i < h.count; ++i) {
            if (rng() % 3 == 0) continue;
            const int n = static_cast<int>(rng() % 7);
            double x = static_cast<double>(rng() % 4);
            for (int k = 0; k < n; ++k) {
                static const double kSteps[] = {0.0, 0.003, 0.01, 0.5, 1.5};
                x += kSteps[rng() % std::size(kSteps)];
                h.scanLines[i]->AddTail(
                    CPoint2D(x, static_cast<double>(rng() % 4), static_cast<int>(rng() % 3), 7));
            }
        }
    };
    for (int round = 0; round < 400; ++round) {
        const int op = static_cast<int>(rng() % 5);
        const int shift = static_cast<int>(rng() % 5) - 2;
        CHatchOffseter a, b, plainA, plainB;
        LayOutPairs(a, b, plainA, plainB, 12, 10, shift, rng, fill);
        a.Combine(b, op);
        PlainCombine(plainA, plainB, shift, op);
        ASSERT_EQ(LinesText(a.scanLines, a.count, true), LinesText(plainA.scanLines, plainA.count, true))
            << "round " << round << " op " << op;
        ASSERT_EQ(LinesText(b.scanLines, b.count, true), LinesText(plainB.scanLines, plainB.count, true))
            << "round " << round << " op " << op;
    }
}

// The same on grids shifted so far that the other's lines cover only the first or last few
// lines, none, or reach past both ends, with lines traced away (null) on either side (a
// null line of theirs is an empty one): every line ends as the plain merges leave it.
TEST(HatchOffseter, CombineGivesThePlainMergesAtTheEndsOfTheOtherGrid) {
    std::mt19937 rng(83);
    auto fill = [&rng](CHatchOffseter& h) {
        for (int i = 0; i < h.count; ++i) {
            const int n = static_cast<int>(rng() % 5);
            double x = static_cast<double>(rng() % 3);
            for (int k = 0; k < n; ++k) {
                static const double kSteps[] = {0.0, 0.004, 0.5, 2.0};
                x += kSteps[rng() % std::size(kSteps)];
                h.scanLines[i]->AddTail(CPoint2D(x, static_cast<double>(rng() % 4)));
            }
        }
    };
    // Lines traced away: emptied, then their entries null.
    auto drop = [](CHatchOffseter& h, int every, int first) {
        for (int i = first; i < h.count; i += every) {
            h.scanLines[i]->RemoveAll();
            h.scanLines[i] = nullptr;
        }
    };
    // The other's first line at this line of ours (ours: 12 lines, theirs: 8).
    const int shifts[] = {-20, -8, -7, -6, -1, 0, 2, 4, 5, 11, 12, 30};
    for (const int shift : shifts) {
        for (int op = 1; op <= 3; ++op) {
            for (int nulls = 0; nulls < 3; ++nulls) {
                CHatchOffseter a, b, plainA, plainB;
                LayOutPairs(a, b, plainA, plainB, 12, 8, shift, rng, fill);
                if (nulls == 1) {
                    drop(a, 3, 1);
                    drop(plainA, 3, 1);
                } else if (nulls == 2) {
                    drop(b, 2, 0);
                    drop(plainB, 2, 0);
                }
                a.Combine(b, op);
                PlainCombine(plainA, plainB, shift, op);
                const std::string at = "shift " + std::to_string(shift) + " op " + std::to_string(op) +
                                       " nulls " + std::to_string(nulls);
                for (int j = 0; j < a.count; ++j)
                    EXPECT_EQ(a.scanLines[j] == nullptr, plainA.scanLines[j] == nullptr);
                ASSERT_EQ(LinesText(a.scanLines, a.count, true),
                          LinesText(plainA.scanLines, plainA.count, true))
                    << at;
                ASSERT_EQ(LinesText(b.scanLines, b.count, true),
                          LinesText(plainB.scanLines, plainB.count, true))
                    << at;
            }
        }
    }
}

// The strip lines, point by point in their order, with exact values.
std::string StripText(const CHatchOffseter& h) {
    return LinesText(h.stripLines, h.count, false);
}

// The bands of every run crossed directly must give, bit for bit and in the same order, the
// strips their sweep by a layer processor gives, on sections of real meshes with the
// spacings, distances and corner rules the part slicer uses.
TEST(HatchOffseter, DirectBandCrossingsGiveTheSweptStripsOnRealSections) {
    std::vector<SectionCase> cases = RealSections();
    cases.push_back(
        {"coarse torus", [] { return MeshFrom(zq::test::TorusTriangles(8, 3, 12, 6)); }, {-2.0, 0.0, 1.1}});
    struct Offset {
        double step, distance;
        int shrink;
        double curveFactor, cosLimit;
    } offsets[] = {{0.01, 0.225, 1, 0.0, -0.5}, {0.02, 0.45, 1, 0.6, -0.5}, {0.1, 0.2, 0, 0.0, 0.5},
                   {0.05, 0.4, 0, 0.3, -0.5},   {0.1, 1.35, 1, 0.0, -0.9},  {0.005, 0.1, 1, 0.0, -0.5}};
    int compared = 0;
    ForEachSection(cases, [&](const SectionCase& c, double h, CLayer& cut) {
        for (const Offset& o : offsets) {
            for (int closedOnly = 0; closedOnly < 2; ++closedOnly) {
                std::string text[2];
                for (int swept = 0; swept < 2; ++swept) {
                    CHatchOffseter off;
                    SetOffset(off, cut, o.step, o.distance, o.shrink, o.curveFactor);
                    off.cosLimit = o.cosLimit;
                    off.sweepBands = swept == 1;
                    off.ScanSourceLayer();
                    if (closedOnly == 1) {
                        off.AddClosedLoopStrips();
                    } else {
                        off.AddLoopStrips();
                    }
                    text[swept] = StripText(off);
                }
                EXPECT_FALSE(text[1].empty()) << c.name << " at " << h;
                EXPECT_EQ(text[0], text[1]) << c.name << " at " << h << ", step " << o.step << ", distance "
                                            << o.distance << ", shrink " << o.shrink;
                ++compared;
            }
        }
        // The variant that ends runs by turn, on the working lists of the section's loops.
        for (const double radius : {0.0, 0.3}) {
            std::string text[2];
            for (int swept = 0; swept < 2; ++swept) {
                CHatchOffseter off;
                off.source = &cut;
                off.step = 0.02;
                off.distance = 0.3;
                off.radiusLimit = radius;
                off.sweepBands = swept == 1;
                off.ScanSourceLayer();
                for (const CLoop* loop : cut.allLoops) {
                    CPoint2DList W(10);
                    for (const CPoint2D& p : *loop->points) W.AddTail(p);
                    off.AddStripsOfLoopByTurn(W);
                }
                text[swept] = StripText(off);
            }
            EXPECT_FALSE(text[1].empty()) << c.name << " by turn at " << h;
            EXPECT_EQ(text[0], text[1]) << c.name << " by turn at " << h << ", radius " << radius;
        }
    });
    EXPECT_GT(compared, 100);
}

// Polygons given point by point, one after the other into the same lines: working lists of
// the offsetter (each added three times, strips onto strips: twice as runs, moved, then by
// turn), or band polygons added as they are.
struct BandCase {
    const char* name;
    bool bands;
    std::vector<std::vector<std::pair<double, double>>> polygons;
    double step, y0;
    int lines;
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectBandCrossings : public ::testing::TestWithParam<BandCase> {};

// Bands that meet the sweep's special cases: vertices exactly on scan lines or beside a
// passed one, horizontal edges, edges shared by two bands (crossings of equal x from
// different bands), open chains, rings of two points, points the point tree snaps or
// nudges, moves the processor skips, far and non-finite coordinates. Every state of the
// lines must match the processor's.
TEST_P(DirectBandCrossings, GiveTheSweptStrips) {
    const BandCase& c = GetParam();
    std::vector<std::string> text[2];
    for (int swept = 0; swept < 2; ++swept) {
        CHatchOffseter off;
        off.InitScanLines(c.lines, c.y0, c.step);
        off.distance = 0.3;
        off.sweepBands = swept == 1;
        for (const auto& points : c.polygons) {
            for (int round = 0; round < (c.bands ? 1 : 3); ++round) {
                if (c.bands) {
                    std::vector<CPoint2D> band;
                    for (const auto& [x, y] : points) band.emplace_back(x, y);
                    off.AddBandStrips(band);
                } else {
                    CPoint2DList W(10);
                    for (const auto& [x, y] : points) W.AddTail(CPoint2D(x + 0.37 * round, y));
                    if (round == 2) {
                        off.AddStripsOfLoopByTurn(W);
                    } else {
                        off.AddStripsOfLoop(W);
                    }
                }
                text[swept].push_back(StripText(off));
            }
        }
    }
    ASSERT_EQ(text[0].size(), text[1].size());
    EXPECT_FALSE(text[1].back().empty());
    for (std::size_t k = 0; k < text[0].size(); ++k) EXPECT_EQ(text[0][k], text[1][k]) << "after step " << k;
}

const double kNaN = std::nan("");

// A ring of n points on a circle (closed: the first point again at the end); with many
// points, those near the top and the bottom lie within the snapping distance in height.
std::vector<std::pair<double, double>> Circle(int n, double r) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k <= n; ++k) {
        const double a = 6.283185307179586 * (k % n) / n;
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

// A closed outline of n points round radius r with `waves` waves of height h: no turn is
// sharp enough to end a run, and its heights rise and fall many times (a band of many
// stretches). `twice` > 0 makes point `twice` the same as point 0 again (equal keys).
// A zigzag of n teeth 2 high and 0.5 wide, closed below; with `nan`, a point that is not a
// number and a few teeth over the first ones come after it instead.
std::vector<std::pair<double, double>> Teeth(int n, bool nan) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k <= 2 * n; ++k) points.emplace_back(0.25 * k, k % 2 == 0 ? 0.0 : 2.0);
    if (nan) {
        points.emplace_back(kNaN, 1.0);
        for (int k = 4; k <= 8; ++k) points.emplace_back(0.25 * k, k % 2 == 0 ? 0.0 : 2.0);
    } else {
        points.emplace_back(0.5 * n, -1.0);
        points.emplace_back(0.0, -1.0);
        points.emplace_back(0.0, 0.0);
    }
    return points;
}

std::vector<std::pair<double, double>> Waves(int n, double r, int waves, double h, int twice = 0) {
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k <= n; ++k) {
        const double a = 6.283185307179586 * (k % n) / n;
        const double radius = r + h * std::sin(waves * a);
        points.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    if (twice > 0) points[static_cast<std::size_t>(twice)] = points[0];
    return points;
}

INSTANTIATE_TEST_SUITE_P(
    HatchOffseter, DirectBandCrossings,
    ::testing::Values(
        // Working lists.
        BandCase{"square on the lines", false, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, 0.5, -2.0, 20},
        BandCase{"square between the lines",
                 false,
                 {{{0.05, 0.05}, {4, 0.05}, {4, 4.05}, {0.05, 4.05}, {0.05, 0.05}}},
                 0.1,
                 -1.0,
                 70},
        BandCase{"zigzag with spikes",
                 false,
                 {{{0, 0}, {1, 3}, {2, 0.2}, {3, 3.1}, {3.05, 0}, {6, 0.7}, {5, 5}, {0, 4}, {0, 0}}},
                 0.05,
                 -1.0,
                 160},
        BandCase{"open chain", false, {{{0, 0}, {2, 1}, {4, 0}, {6, 2}, {3, 5}}}, 0.05, -1.0, 140},
        BandCase{"y within the snapping distance",
                 false,
                 {{{0, 0}, {3, 5e-7}, {3, 3}, {1, 3 + 4e-7}, {0, 0}}},
                 0.05,
                 -1.0,
                 100},
        BandCase{"coincident points",
                 false,
                 {{{0, 0}, {2, 0}, {2, 2}, {2 + 5e-7, 2}, {0, 2}, {0, 0}}},
                 0.05,
                 -1.0,
                 80},
        BandCase{"rounded-off moves",
                 false,
                 {{{0.0003, 0.0002}, {0.03, 0.0004}, {0.02, 0.04}, {0.0003, 0.0002}}},
                 0.001,
                 -0.01,
                 70},
        BandCase{
            "a band past the last line", false, {{{0, 0}, {3, 0}, {3, 30}, {0, 30}, {0, 0}}}, 0.5, -1.0, 20},
        BandCase{"far away", false, {{{0, 2e9}, {3, 2e9}, {3, 2e9 + 3}, {0, 2e9}}}, 0.5, 2e9 - 1, 10},
        // Runs enough for long lines (their later crossings are held back), then a point that
        // is not a number, then runs over the held ones.
        BandCase{"not a number after long lines",
                 false,
                 {{{0, 0},
                   {0.25, 2},
                   {0.5, 0},
                   {0.75, 2},
                   {1, 0},
                   {1.25, 2},
                   {1.5, 0},
                   {1.75, 2},
                   {2, 0},
                   {2.25, 2},
                   {2.5, 0},
                   {2.75, 2},
                   {kNaN, 1},
                   {1, 0},
                   {1.25, 2},
                   {1.5, 0},
                   {1.75, 2}}},
                 0.05,
                 -1.0,
                 80},
        // The same with lines of some hundred points before the point that is not a number:
        // every later crossing of them goes through the hold, not only the last few.
        BandCase{"not a number after very long lines", false, {Teeth(60, true)}, 0.05, -1.0, 80},
        // Lines that long from the first run on, the later runs all held.
        BandCase{"a comb of long lines", false, {Teeth(60, false)}, 0.05, -1.0, 80},
        BandCase{"runs round a fine circle", false, {Circle(20000, 10)}, 0.05, -11.0, 450},
        BandCase{"a wavy outline in one run", false, {Waves(900, 10, 45, 0.2)}, 0.05, -11.0, 450},
        BandCase{"not a number", false, {{{0, 0}, {3, 0}, {kNaN, 2}, {3, 3}, {0, 3}, {0, 0}}}, 0.1, -1.0, 50},
        // Band polygons.
        // One coordinate of a middle point out of the direct range or not a number, the
        // other one plain.
        BandCase{
            "a point far aside", true, {{{0, 0}, {3, 0}, {5e9, 1}, {3, 3}, {0, 3}, {0, 0}}}, 0.5, -1.0, 10},
        BandCase{
            "a point far below", true, {{{0, 0}, {3, 0}, {1, -3e10}, {3, 3}, {0, 3}, {0, 0}}}, 0.5, -1.0, 10},
        BandCase{"a height not a number",
                 true,
                 {{{0, 0}, {3, 0}, {1, kNaN}, {3, 3}, {0, 3}, {0, 0}}},
                 0.5,
                 -1.0,
                 10},
        BandCase{"neighbour exactly on the line",
                 true,
                 {{{0, 0.1}, {3, 0.5}, {2, 2}, {0, 0.1}}, {{5, 0.1}, {7, 2}, {8, 0.5}, {5, 0.1}}},
                 0.5,
                 -1.0,
                 10},
        BandCase{"horizontal edges on lines",
                 true,
                 {{{0, 1}, {3, 1}, {3, 2}, {1.5, 2}, {0, 2}, {0, 1}}, {{1, 0.5}, {2, 1}, {1, 1.5}, {1, 0.5}}},
                 0.25,
                 0.0,
                 12},
        BandCase{"bands sharing an edge",
                 true,
                 {{{0, 0}, {2, 0}, {2, 3}, {0, 3}, {0, 0}},
                  {{2, 0}, {4, 0}, {4, 3}, {2, 3}, {2, 0}},
                  {{2, 3}, {2, 0.5}, {-1, 1}, {2, 3}},
                  {{0, 0}, {2, 0}, {2, 3}, {0, 3}, {0, 0}}},
                 0.25,
                 -0.5,
                 20},
        BandCase{"new edges of equal x",
                 true,
                 {{{1, 0.875}, {3, 2.875}, {1.125, 3}, {1.125, 0.9375}, {1, 0.875}}},
                 0.25,
                 0.0,
                 16},
        BandCase{"open chain and a two-point ring",
                 true,
                 {{{0, 0}, {3, 1}, {1, 3}}, {{0, 0}, {1, 2}, {0, 0}}},
                 0.1,
                 -0.5,
                 40},
        BandCase{"snapped and nudged points",
                 true,
                 {{{0, 0}, {3, 1e-7}, {2, 2}, {0, 0}}, {{0, 0}, {1, 1}, {1 + 1e-7, 1}, {0, 2}, {0, 0}}},
                 0.05,
                 -0.5,
                 60},
        // Heights that chain within the snapping distance: in this order each takes the one
        // before; the other way round the middle one lies within reach of two heights.
        BandCase{"heights chained within the snapping distance",
                 true,
                 {{{0, 0}, {1, 1}, {2, 1 + 0.9e-6}, {3, 1 + 1.8e-6}, {2, 3}, {0, 0}},
                  {{5, 0}, {6, 1}, {8, 1 + 1.8e-6}, {7, 1 + 0.9e-6}, {7, 3}, {5, 0}}},
                 0.05,
                 -0.5,
                 80},
        BandCase{"a fine circle", true, {Circle(20000, 10)}, 0.05, -10.5, 430},
        BandCase{"a band of many stretches", true, {Waves(900, 10, 45, 0.4)}, 0.05, -11.0, 450},
        BandCase{"a band of many stretches and a point twice", true, {Waves(900, 10, 45, 0.4, 450)}, 0.05, -11.0,
                 450},
        // An odd count of merge passes: the merged keys end in the other array.
        BandCase{"a band of more stretches and a point twice",
                 true,
                 {Waves(1200, 10, 60, 0.4, 600)},
                 0.05,
                 -11.0,
                 450},
        BandCase{"a band of many stretches and points that snap",
                 true,
                 {Waves(20000, 10, 45, 0.4)},
                 0.05,
                 -11.0,
                 450},
        // Twisted quads: their only two edges cross between the vertices' heights, and change
        // places for the lines above.
        BandCase{"two edges crossing between vertices",
                 true,
                 {{{0, 0}, {4, 0}, {0, 4}, {4, 4}, {0, 0}}, {{5, 0.3}, {9, 0.3}, {6, 2.1}, {7, 3.9}, {5, 0.3}}},
                 0.25,
                 -1.05,
                 30},
        BandCase{"not a number first",
                 true,
                 {{{0, 0}, {2, 0}, {kNaN, 1}, {2, 2}, {0, 0}},
                  {{-1, 0}, {3, 0}, {3, 2}, {-1, 2}, {-1, 0}},
                  {{0.5, 0.5}, {1.5, 0.5}, {1, 1.5}, {0.5, 0.5}}},
                 0.1,
                 -0.5,
                 30},
        // Heights 1e-300 apart at points far apart in x (a line between them, then one on the
        // upper): the snapping leaves no edge steeper than a real one, or the sweep must
        // cross it as the processor does.
        BandCase{"steep edges",
                 true,
                 {{{0, 0}, {5e8, 1e-300}, {5e8, 2}, {0, 2}, {0, 0}},
                  {{-1, 1e-300}, {3e8, 0}, {1, 1.5}, {-1, 1e-300}}},
                 0.5,
                 5e-301,
                 10},
        BandCase{"steep edges through a line",
                 true,
                 {{{0, 0}, {5e8, 1e-300}, {5e8, 2}, {0, 2}, {0, 0}},
                  {{-1, 1e-300}, {3e8, 0}, {1, 1.5}, {-1, 1e-300}}},
                 0.5,
                 1e-300,
                 10},
        BandCase{"fine spacing",
                 true,
                 {{{0.0102, 0.0017}, {0.09, 0.03}, {0.05, 0.081}, {0.0102, 0.0017}}},
                 0.001,
                 0.0,
                 100}));

// An offsetter takes over the lines and nodes of one that ended before it on the thread:
// whatever that one held, the new one starts empty.
TEST(HatchOffseter, ANewOffsetterStartsEmptyAfterOneThatEnded) {
    CLayer big;
    big.AddLoop(Square(0, 0, 40));
    {
        CHatchOffseter before;
        before.source = &big;
        before.step = 0.01;
        before.distance = 0.2;
        // Lines and strips, left unapplied.
        before.ScanSourceLayer();
        before.AddClosedLoopStrips();
        ASSERT_GT(before.count, 1000);
    }
    CHatchOffseter after;
    EXPECT_EQ(after.count, 0);
    // Smaller than the one before: its block of lists is used again.
    after.InitScanLines(3000, 0.0, 0.01);
    int points = 0;
    for (int i = 0; i < after.count; ++i) {
        points += after.scanLines[i]->m_nCount + after.stripLines[i]->m_nCount;
    }
    EXPECT_EQ(points, 0);
    // The strips the one before found along the square's lower edge (its lines 40 to 60)
    // are gone too: applying them would cut this interval away.
    SetLine(after, 50, {{1.0, 5.0}});
    after.ApplyStrips();
    EXPECT_EQ(Intervals(after.scanLines[50]), (std::vector<std::pair<double, double>>{{1.0, 5.0}}));
}

}  // namespace

namespace {

// The scan lines, point by point with exact values and attributes.
std::string ScanText(const CHatchOffseter& h) {
    return LinesText(h.scanLines, h.count, true);
}

// An offset made whole: its bands crossed directly into lines kept united, or each swept by
// a processor into lines that take every crossing (the slow way the direct one must equal),
// as layer text and the scan and strip lines left behind. Bands narrower than 1.5 mm
// crossed directly are merged from their lines' slots, without strip lines: the strips left
// behind are compared for the wide ones only.
std::string MadeText(CHatchOffseter& off, int mode, double h, bool swept) {
    off.sweepBands = swept;
    std::unique_ptr<CLayer> layer(off.MakeLayer(mode, h, 0.02));
    std::string text = (layer != nullptr ? LayerText(*layer) : std::string("no layer\n")) + ScanText(off);
    if (off.distance >= 1.5) text += "strips\n" + StripText(off);
    return text;
}

TEST(HatchOffseter, DirectBandsMakeWhatSweptBandsMakeOnRealSections) {
    struct Offset {
        int mode;
        double step, distance, curveFactor, cosLimit;
    } offsets[] = {{3, 0.02, 0.225, 0.0, -0.5}, {0, 0.02, 0.45, 0.6, -0.5}, {2, 0.1, 0.2, 0.0, 0.5},
                   {4, 0.1, 1.35, 0.0, -0.9},   {4, 0.1, 1.6, 0.0, -0.9},   {4, 0.005, 0.1, 0.0, -0.5},
                   {3, 0.05, 0.00005, 0.0, -0.5}};
    // Offsets that leave something (a deep one may leave nothing of a thin section).
    int made = 0;
    ForEachSection(RealSections(), [&](const SectionCase& c, double h, CLayer& cut) {
        for (const Offset& o : offsets) {
            std::string text[2];
            for (int swept = 0; swept < 2; ++swept) {
                CHatchOffseter off;
                SetOffset(off, cut, o.step, o.distance, 1, o.curveFactor);
                off.cosLimit = o.cosLimit;
                text[swept] = MadeText(off, o.mode, h, swept == 1);
                // Once more in the same offsetter, with what the first call left behind.
                EXPECT_EQ(MadeText(off, o.mode, h, swept == 1), text[swept]) << c.name << " again at " << h;
            }
            if (text[0].size() > 100) ++made;
            EXPECT_EQ(text[0], text[1]) << c.name << " at " << h << ", mode " << o.mode << ", step " << o.step
                                        << ", distance " << o.distance;
        }
    });
    EXPECT_GT(made, 50);
}

// Sources whose bands the direct crossing leaves to the processor, or whose crossings are not
// numbers part way through, or that give no strips at all.
TEST(HatchOffseter, DirectBandsMakeWhatSweptBandsMakeOnOddSources) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::function<void(CLayer&)> fill;
        double distance;
    } cases[] = {
        {"ring",
         [](CLayer& l) {
             l.AddLoop(Square(0, 0, 10));
             l.AddLoop(Square(3, 3, 4, false));
         },
         0.3},
        {"overlapping squares",
         [](CLayer& l) {
             l.AddLoop(Square(0, 0, 10));
             l.AddLoop(Square(5, 5, 10));
         },
         0.4},
        {"far away",
         [](CLayer& l) {
             l.AddLoop(Square(2e9, 0, 10));
             l.AddLoop(Square(0, 0, 5));
         },
         0.3},
        {"not a number in a later loop",
         [&](CLayer& l) {
             l.AddLoop(Square(0, 0, 10));
             l.AddLoop(Polygon({{2, 2}, {8, 2}, {nan, 5}, {2, 8}}));
             l.AddLoop(Square(1, 1, 3));
         },
         0.3},
        {"not a number first",
         [&](CLayer& l) {
             l.AddLoop(Polygon({{2, 2}, {8, 2}, {8, nan}, {2, 8}}));
             l.AddLoop(Square(0, 0, 10));
         },
         0.3},
        {"no strips: distance too small", [](CLayer& l) { l.AddLoop(Square(0, 0, 10)); }, 0.00005},
        {"thin walls",
         [](CLayer& l) {
             l.AddLoop(Polygon({{0, 0}, {10, 0}, {10, 0.5}, {0, 0.5}}));
         },
         0.2},
    };
    for (const Case& c : cases) {
        // Also with bands wide enough to be kept united (until a crossing is not a number).
        for (const double distance : {c.distance, 1.5}) {
            for (const int mode : {3, 4}) {
                std::string text[2];
                for (int swept = 0; swept < 2; ++swept) {
                    CLayer source;
                    c.fill(source);
                    CHatchOffseter off;
                    SetOffset(off, source, 0.05, distance, 1, 0.0);
                    text[swept] = MadeText(off, mode, 0.0, swept == 1);
                }
                EXPECT_EQ(text[0], text[1]) << c.name << ", distance " << distance << ", mode " << mode;
            }
        }
    }
}

}  // namespace

namespace {

// Counts every point of the strip lines.
int StripPoints(const CHatchOffseter& h) {
    int points = 0;
    for (int i = 0; i < h.count; ++i) points += h.stripLines[i] != nullptr ? h.stripLines[i]->m_nCount : 0;
    return points;
}

// Closes the loop's points into a loop of the source.
void AddClosed(CLayer& source, CLoop* loop) {
    loop->EnsurePoints().AddTail(CPoint2D(loop->points->GetHead()));
    loop->Closed = 1;
    loop->CalcBoundBox();
    loop->direction = loop->IsCounterClockwise();
    source.AddLoop(loop);
}

// The source offset on the 0.05 grid, its bands crossed directly or swept.
std::string UnitedText(CLayer& source, double distance, int shrink, int mode, bool swept) {
    CHatchOffseter off;
    SetOffset(off, source, 0.05, distance, shrink, 0.0);
    return MadeText(off, mode, 0.0, swept);
}

// A layer's bands kept united as they come (wide ones, 1 mm and more) must end as the union of
// all of them: bands much wider than the loops' edges overlap many times over, on vertices placed on the scan
// lines and on one x (crossings of equal x from different bands, intervals that touch) or anywhere.
TEST(HatchOffseter, LinesKeptUnitedEndAsTheUnionOfAllBands) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> corners(3, 14);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int overlapping = 0;
    for (int round = 0; round < 120; ++round) {
        const bool onGrid = round % 3 == 0;
        const int loops = 1 + round % 3;
        const double distance = round % 4 == 0 ? 1.5 : 2.0;
        const int shrink = round % 2;
        const int mode = round % 5 == 0 ? 3 : 4;
        CLayer source;
        for (int l = 0; l < loops; ++l) {
            const int n = corners(rng);
            const double cx = 3.0 * l, cy = 2.0 * l;
            auto* loop = new CLoop(0);
            for (int k = 0; k < n; ++k) {
                const double angle = 2.0 * std::numbers::pi * (k + 0.8 * unit(rng)) / n;
                const double r = 0.3 + 4.0 * unit(rng);
                double x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
                if (onGrid) {
                    // Steps of 0.25: on the lines of 0.05, and many vertices of one x.
                    x = std::round(x * 4.0) / 4.0;
                    y = std::round(y * 4.0) / 4.0;
                }
                loop->EnsurePoints().AddTail(CPoint2D(x, y));
            }
            AddClosed(source, loop);
        }
        EXPECT_EQ(UnitedText(source, distance, shrink, mode, false),
                  UnitedText(source, distance, shrink, mode, true))
            << "round " << round;
        // The bands did overlap: all their crossings are more than their union.
        CHatchOffseter raw, made;
        SetOffset(raw, source, 0.05, distance, shrink, 0.0);
        raw.ScanSourceLayer();
        raw.AddClosedLoopStrips();
        SetOffset(made, source, 0.05, distance, shrink, 0.0);
        std::unique_ptr<CLayer> layer(made.MakeLayer(4, 0.0, 0.02));
        if (StripPoints(raw) > StripPoints(made)) ++overlapping;
    }
    EXPECT_GT(overlapping, 100);
}

// The same on loops of axis-parallel edges on the grid: the bands' crossings of a line then
// often fall on the very x where an earlier band's interval starts or ends, or wholly inside it.
TEST(HatchOffseter, LinesKeptUnitedEndAsTheUnionOfAllBandsOnGridStairs) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> steps(1, 5);
    std::uniform_int_distribution<int> rise(1, 8);
    for (int round = 0; round < 60; ++round) {
        const double distance = round % 3 == 0 ? 1.5 : 2.0;
        const int shrink = round % 2;
        const int mode = round % 5 == 0 ? 3 : 4;
        CLayer source;
        for (int l = 0; l < 1 + round % 2; ++l) {
            // A staircase up and right, closed along the bottom and the right side.
            const int n = steps(rng);
            double x = 2.0 * l, y = 1.5 * l;
            std::vector<CPoint2D> points{CPoint2D(x, y)};
            for (int k = 0; k < n; ++k) {
                y += 0.25 * rise(rng);
                points.emplace_back(x, y);
                x += 0.25 * rise(rng);
                points.emplace_back(x, y);
            }
            points.emplace_back(x, 1.5 * l);
            auto* loop = new CLoop(0);
            // Counter-clockwise: bottom first, then up the right side and down the stairs.
            for (auto at = points.rbegin(); at != points.rend(); ++at) loop->EnsurePoints().AddTail(*at);
            AddClosed(source, loop);
        }
        EXPECT_EQ(UnitedText(source, distance, shrink, mode, false),
                  UnitedText(source, distance, shrink, mode, true))
            << "round " << round;
    }
}

// And on thread-like outlines: a row of teeth with a straight back, the bands of its flanks
// running left and right across the same lines. Each flank's crossings then come next to an
// earlier interval: in the gap beside it, reaching into the one after or from the one before,
// over all of it, or inside it.
TEST(HatchOffseter, LinesKeptUnitedEndAsTheUnionOfAllBandsOnThreads) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
        const double distance = round % 3 == 0 ? 1.5 : 2.0;
        const int shrink = round % 2;
        const int mode = round % 5 == 0 ? 3 : 4;
        const int teeth = 3 + round % 6;
        const double depth = 0.3 + 2.5 * unit(rng);
        const double pitch = 0.2 + 1.2 * unit(rng);
        // Flanks tilted back and forth, steep or shallow.
        std::vector<CPoint2D> points{CPoint2D(0.0, 0.0)};
        double y = 0.0;
        for (int k = 0; k < teeth; ++k) {
            y += pitch * (0.3 + unit(rng));
            points.emplace_back(depth * (0.7 + 0.3 * unit(rng)), y);
            y += pitch * (0.3 + unit(rng));
            points.emplace_back(0.1 * unit(rng), y);
        }
        points.emplace_back(-1.0 - unit(rng), y);
        points.emplace_back(-1.0 - unit(rng), 0.0);
        CLayer source;
        auto* loop = new CLoop(0);
        for (const CPoint2D& p : points) loop->EnsurePoints().AddTail(p);
        AddClosed(source, loop);
        EXPECT_EQ(UnitedText(source, distance, shrink, mode, false),
                  UnitedText(source, distance, shrink, mode, true))
            << "round " << round;
    }
}

// The ways a band is crossed: directly with the shortcuts, directly step by step, swept by a
// layer processor.
enum class CrossingWay { kShortcuts, kPlainSteps, kSwept };

void SetWay(CHatchOffseter& off, CrossingWay way) {
    off.plainBandSteps = way == CrossingWay::kPlainSteps;
    off.sweepBands = way == CrossingWay::kSwept;
}

// The direct crossing's shortcuts (a vertex passing between two edges, runs of lines of two
// crossings) must leave every line as its plain steps and the processor leave it, band after
// band into the same lines, on grids the vertices lie on and between, and on a grid fine
// enough for the sweep to skip moves.
TEST(HatchOffseter, DirectCrossingShortcutsGiveItsPlainSteps) {
    const double z = -0.0;
    struct Band {
        const char* name;
        std::vector<std::pair<double, double>> points;
    };
    const std::vector<Band> bands = {
        {"short, between two lines", {{0.31, 0.52}, {0.9, 0.55}, {0.6, 0.58}, {0.31, 0.52}}},
        {"short, over one line", {{0.3, 0.48}, {0.9, 0.53}, {0.5, 0.56}, {0.3, 0.48}}},
        {"vertical sides", {{1, 0}, {1, 3}, {1.4, 3}, {1.4, 0}, {1, 0}}},
        {"vertical sides reversed", {{1, 0}, {1.4, 0}, {1.4, 3}, {1, 3}, {1, 0}}},
        {"horizontal ends on lines", {{0, 0.5}, {2, 0.5}, {2.5, 1.5}, {0.5, 1.5}, {0, 0.5}}},
        {"vertices on lines", {{0, 0}, {1, 0.5}, {2, 1}, {1.5, 2}, {0.5, 1.5}, {0, 0}}},
        // A run up a thread's flanks and its offset side back: a vertex passes between two
        // edges at nearly every line; then the same run the other way round.
        {"thread flanks",
         {{0, 0},
          {0.4, 0.3},
          {0.05, 0.6},
          {0.45, 0.9},
          {0.1, 1.2},
          {0.5, 1.5},
          {1.1, 1.5},
          {0.7, 1.2},
          {1.05, 0.9},
          {0.65, 0.6},
          {1.0, 0.3},
          {0.6, 0},
          {0, 0}}},
        {"thread flanks reversed",
         {{0, 0},
          {0.6, 0},
          {1.0, 0.3},
          {0.65, 0.6},
          {1.05, 0.9},
          {0.7, 1.2},
          {1.1, 1.5},
          {0.5, 1.5},
          {0.1, 1.2},
          {0.45, 0.9},
          {0.05, 0.6},
          {0.4, 0.3},
          {0, 0}}},
        // The edge a passing vertex starts meets the other edge on the line: equal x, also as
        // zeros of either sign.
        {"new edge on the other one", {{1, -1}, {1, 3}, {0.25, 1.75}, {1.25, 0.75}, {2, -1}, {1, -1}}},
        {"new edge on the other one at zero",
         {{z, -1}, {z, 3}, {-0.75, 1.75}, {0.25, 0.75}, {1, -1}, {z, -1}}},
        {"new edge on the other one at zero, reversed",
         {{z, 3}, {z, -1}, {1, -1}, {0.25, 0.75}, {-0.75, 1.75}, {z, 3}}},
        // The new edge's x underflows to -0 on the line at 1 (half the smallest step), beside
        // the other edge's +0: which comes first shows in the signs.
        {"new edge at -0 beside one at +0", {{0, -1}, {0, 3}, {z, 1.25}, {-5e-324, 0.75}, {-1, -1}, {0, -1}}},
        // The lowest vertex starts an edge at +0 and one at -0 (its slope underflows): their
        // order shows in the signs, in either direction round.
        {"lowest vertex's edges at +0 and -0", {{z, 0}, {-5e-324, 3}, {1, 3}, {0, 2}, {z, 0}}},
        {"lowest vertex's edges at +0 and -0, reversed", {{z, 0}, {0, 2}, {1, 3}, {-5e-324, 3}, {z, 0}}},
        {"edges crossing between vertices", {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {0, 0}}},
        // Two edges cross between the lines where a vertex elsewhere passes: the active ones
        // kept there are moved out of order and sorted again.
        {"edges crossing where a vertex passes",
         {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {5, 4}, {5.5, 1.99}, {6, 4}, {6, -0.5}, {0, 0}}},
        {"a vertex passing beside two edges", {{0, 0}, {3, 0}, {3, 3}, {2, 1.6}, {1, 3}, {0, 3}, {0, 0}}},
        // Two or three vertices pass between the same two lines: on one side of a thin band
        // (one edge ends, one starts), on both (both end, two start: also crossed over, and
        // meeting in one x), and more than three at once.
        {"two vertices between two lines on one side",
         {{0, 0}, {0.1, 0.55}, {0.05, 0.6}, {0.1, 1.5}, {0.6, 1.5}, {0.6, 0}, {0, 0}}},
        {"three vertices between two lines on one side",
         {{0, 0}, {0.6, 0}, {0.6, 1.5}, {0.1, 1.5}, {0.02, 0.64}, {0.12, 0.58}, {0.04, 0.52}, {0, 0}}},
        {"vertices between two lines on both sides",
         {{0, 0},
          {0.1, 0.55},
          {0.05, 0.6},
          {0.1, 1.5},
          {0.6, 1.5},
          {0.55, 0.63},
          {0.65, 0.57},
          {0.6, 0},
          {0, 0}}},
        {"vertices between two lines on both sides, crossed over",
         {{0, 0}, {0.2, 0.55}, {1.2, 0.6}, {1.2, 1.5}, {0.1, 1.5}, {0.1, 0.63}, {0.9, 0.57}, {1, 0}, {0, 0}}},
        {"vertices between two lines on both sides, new edges in one x",
         {{0, 0}, {0.5, 0.55}, {1, 0.6}, {1, 1.5}, {1, 0.62}, {1.5, 0.57}, {2, 0}, {0, 0}}},
        {"vertices between two lines on both sides, new edges in one x, reversed",
         {{0, 0}, {2, 0}, {1.5, 0.57}, {1, 0.62}, {1, 1.5}, {1, 0.6}, {0.5, 0.55}, {0, 0}}},
        {"vertices between two lines on both sides, new edges at +0 and -0",
         {{-1, 0},
          {-0.5, 0.55},
          {0, 0.6},
          {0, 1.5},
          {0.3, 1.5},
          {z, 1.4},
          {z, 0.62},
          {0.5, 0.57},
          {1, 0},
          {-1, 0}}},
        {"vertices between two lines on both sides, new edges at -0 and +0",
         {{-1, 0},
          {-0.5, 0.55},
          {z, 0.6},
          {z, 1.5},
          {0.3, 1.5},
          {0, 1.4},
          {0, 0.62},
          {0.5, 0.57},
          {1, 0},
          {-1, 0}}},
        {"vertices between two lines on both sides, new edges at +0 and -0, reversed",
         {{-1, 0},
          {1, 0},
          {0.5, 0.57},
          {z, 0.62},
          {z, 1.4},
          {0.3, 1.5},
          {0, 1.5},
          {0, 0.6},
          {-0.5, 0.55},
          {-1, 0}}},
        {"vertices between two lines on both sides, new edges at -0 and +0, reversed",
         {{-1, 0},
          {1, 0},
          {0.5, 0.57},
          {0, 0.62},
          {0, 1.4},
          {0.3, 1.5},
          {z, 1.5},
          {z, 0.6},
          {-0.5, 0.55},
          {-1, 0}}},
        {"two vertices between two lines, a dip starting two edges",
         {{0, 0}, {2, 0}, {2, 1.5}, {1.2, 1.5}, {1, 0.56}, {0.8, 1.5}, {0.3, 1.5}, {0.1, 0.58}, {0, 0}}},
        {"four vertices between two lines",
         {{0, 0},
          {0.1, 0.51},
          {0.05, 0.54},
          {0.12, 0.58},
          {0.04, 0.62},
          {0.1, 1.5},
          {0.6, 1.5},
          {0.6, 0},
          {0, 0}}},
        // Small bands sorted by insertion: keys of one height, equal keys and near heights
        // the tree snaps, in either order.
        {"small, two points of one height", {{0, 0}, {1, 0.5}, {2, 0.5}, {0.5, 1.2}, {0, 0}}},
        {"small, two points of one height, reversed", {{0, 0}, {0.5, 1.2}, {2, 0.5}, {1, 0.5}, {0, 0}}},
        {"small, a point twice", {{0, 0}, {1, 0.7}, {1, 0.7}, {0.2, 1.3}, {0, 0}}},
        {"small, near heights", {{0, 0}, {1, 0.7}, {1.5, 0.7 + 5e-7}, {0.9, 0.7 - 4e-7}, {0.2, 1.3}, {0, 0}}},
        {"small, near heights reversed",
         {{0, 0}, {0.2, 1.3}, {0.9, 0.7 - 4e-7}, {1.5, 0.7 + 5e-7}, {1, 0.7}, {0, 0}}},
        {"small, eight points zigzag",
         {{0, 0}, {1, 0.9}, {0.2, 0.3}, {1.2, 1.1}, {0.4, 0.9}, {1.5, 0.2}, {0.6, 1.4}, {0.1, 1.0}, {0, 0}}},
        {"degenerate: one point three times", {{1, 1}, {1, 1}, {1, 1}}},
        {"degenerate: a segment there and back", {{0, 0}, {2, 2}, {0, 0}}},
        {"degenerate: collinear", {{0, 0}, {1, 1}, {2, 2}, {0, 0}}},
        {"open chain", {{0, 0}, {1, 2}, {3, 1}, {2.5, 3}}},
        {"teeth", Teeth(12, false)},
        {"waves", Waves(400, 3, 25, 0.2)},
    };
    // Runs of lines step their indices where each line's place on the grid lies clear of a
    // whole number: the grids give places a tenth of a step past one, on one to the last bits
    // (where rounding decides the index), half a step past, and many lines from the first.
    struct Grid {
        double step, y0;
        int lines;
    } grids[] = {{0.25, -1.5, 24},    {0.1, -1.05, 50},    {0.05, -3.1, 130},
                 {0.0007, 0.45, 300}, {0.25, -1.475, 24},  {0.1, -1.09, 50},
                 {0.03, -2.103, 240}, {0.05, -3.095, 130}, {0.01, -20.0, 2500}};
    for (const Grid& g : grids) {
        std::vector<std::string> text[3];
        for (int way = 0; way < 3; ++way) {
            CHatchOffseter off;
            off.InitScanLines(g.lines, g.y0, g.step);
            SetWay(off, static_cast<CrossingWay>(way));
            for (const Band& b : bands) {
                std::vector<CPoint2D> band;
                for (const auto& [x, y] : b.points) band.emplace_back(x, y);
                off.AddBandStrips(band);
                text[way].push_back(StripText(off));
            }
        }
        EXPECT_FALSE(text[0].back().empty()) << "step " << g.step;
        for (std::size_t k = 0; k < bands.size(); ++k) {
            EXPECT_EQ(text[0][k], text[1][k]) << bands[k].name << ", step " << g.step;
            EXPECT_EQ(text[0][k], text[2][k]) << bands[k].name << ", step " << g.step << " (swept)";
        }
    }
}

// The same for whole offsets: narrow bands placed into lines and slots, wide ones kept united
// (the runs of united lines), on outlines counter-clockwise and clockwise.
TEST(HatchOffseter, DirectCrossingShortcutsMakeWhatItsPlainStepsMake) {
    auto polygon = [](std::vector<std::pair<double, double>> points, bool reversed) {
        auto* loop = new CLoop(0);
        if (reversed) std::reverse(points.begin(), points.end());
        for (const auto& [x, y] : points) loop->EnsurePoints().AddTail(CPoint2D(x, y));
        return loop;
    };
    // A thread's profile: teeth up one side of a bolt, a straight back.
    std::vector<std::pair<double, double>> thread;
    for (int k = 0; k < 14; ++k) {
        thread.emplace_back(0.05 * (k % 3), 0.5 * k);
        thread.emplace_back(0.6 + 0.03 * (k % 2), 0.5 * k + 0.25);
    }
    thread.emplace_back(0.0, 7.0);
    thread.emplace_back(-3.0, 7.0);
    thread.emplace_back(-3.0, 0.0);
    const std::vector<std::pair<double, double>> onLines = {{0, 0}, {6, 0}, {6, 6}, {3, 3.5}, {0, 6}};
    std::vector<std::pair<double, double>> waves;
    for (const auto& p : Waves(300, 5, 30, 0.3)) waves.push_back(p);
    waves.pop_back();
    for (const double distance : {0.45, 2.0}) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            for (const double step : {0.05, 0.02}) {
                std::string text[3];
                for (int way = 0; way < 3; ++way) {
                    CLayer source;
                    AddClosed(source, polygon(thread, reversed == 1));
                    AddClosed(source, polygon(onLines, reversed == 1));
                    CLayer waved;
                    AddClosed(waved, polygon(waves, reversed == 1));
                    for (CLayer* layer : {&source, &waved}) {
                        CHatchOffseter off;
                        SetOffset(off, *layer, step, distance, 1, 0.0);
                        SetWay(off, static_cast<CrossingWay>(way));
                        std::unique_ptr<CLayer> made(off.MakeLayer(3, 0.0, 0.02));
                        text[way] += (made != nullptr ? LayerText(*made) : std::string("no layer\n")) + ScanText(off);
                        if (distance >= 1.5) text[way] += "strips\n" + StripText(off);
                    }
                }
                EXPECT_GT(text[0].size(), 1000u);
                EXPECT_EQ(text[0], text[1]) << "distance " << distance << ", reversed " << reversed << ", step "
                                            << step;
                EXPECT_EQ(text[0], text[2]) << "distance " << distance << ", reversed " << reversed << ", step "
                                            << step << " (swept)";
            }
        }
    }
}

}  // namespace

namespace {

// The source offset by the steps one by one: every band placed into the strip lines, which
// ApplyStrips then merges (the plain way MakeLayer's held strips must equal).
std::string PlacedStripsText(CLayer& source, double step, double distance, int shrink, double curveFactor) {
    CHatchOffseter off;
    SetOffset(off, source, step, distance, shrink, curveFactor);
    off.ScanSourceLayer();
    off.AddClosedLoopStrips();
    off.ApplyStrips();
    return ScanText(off);
}

// MakeLayer's bands narrower than a millimetre stay in their lines' slots and are merged from
// there; the result must be the plain one's point for point (attributes and kinds too).
// Returns the strip points MakeLayer left: with slots, fewer than the plain way's.
int ExpectHeldAsPlaced(CLayer& source, double step, double distance, int shrink, double curveFactor,
                       const std::string& what) {
    CHatchOffseter made;
    SetOffset(made, source, step, distance, shrink, curveFactor);
    std::unique_ptr<CLayer> layer(made.MakeLayer(4, 0.0, 0.02));
    EXPECT_EQ(ScanText(made), PlacedStripsText(source, step, distance, shrink, curveFactor)) << what;
    return StripPoints(made);
}

TEST(HatchOffseter, HeldStripsMergeAsPlacedStripLinesOnRealSections) {
    struct Offset {
        double step, distance, curveFactor;
        int shrink;
    } offsets[] = {{0.02, 0.225, 0.0, 1}, {0.02, 0.45, 0.6, 1}, {0.05, 0.4, 0.0, 1},
                   {0.02, 0.01, 0.0, 0},  {0.1, 0.9, 0.0, 0},   {0.005, 0.1, 0.0, 1}};
    int held = 0, sections = 0;
    ForEachSection(RealSections(), [&](const SectionCase& c, double h, CLayer& cut) {
        for (const Offset& o : offsets) {
            const std::string what = std::string(c.name) + " at " + std::to_string(h) + ", step " + std::to_string(o.step) +
                                     ", distance " + std::to_string(o.distance);
            CHatchOffseter plain;
            SetOffset(plain, cut, o.step, o.distance, o.shrink, o.curveFactor);
            plain.ScanSourceLayer();
            plain.AddClosedLoopStrips();
            const int placed = StripPoints(plain);
            if (ExpectHeldAsPlaced(cut, o.step, o.distance, o.shrink, o.curveFactor, what) < placed) ++held;
            ++sections;
        }
    });
    // The slots were used: most layers leave (nearly) no strip line behind.
    EXPECT_EQ(held, sections);
}

// Shapes whose lines fill the slots and more (combs of many teeth), whose bands meet on one x
// (vertices on the grid), and one with a vertex far out, whose bands the processor sweeps
// between bands crossed into the slots.
TEST(HatchOffseter, HeldStripsMergeAsPlacedStripLinesOnCombsStairsAndFarVertices) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 90; ++round) {
        const int shape = round % 3;
        const double distance = round % 4 == 0 ? 0.25 : 0.05 + 0.5 * unit(rng);
        const int shrink = (round / 3) % 2;
        CLayer source;
        auto* loop = new CLoop(0);
        std::vector<CPoint2D> points;
        if (shape == 0) {
            // A comb: teeth up from a back, 4 to 40 of them, some narrower than two offsets.
            const int teeth = 4 + round % 37;
            const double pitch = 0.1 + 0.5 * unit(rng);
            const double depth = 1.0 + 3.0 * unit(rng);
            points.emplace_back(0.0, 0.0);
            points.emplace_back(teeth * pitch, 0.0);
            for (int k = teeth - 1; k >= 0; --k) {
                const double w = pitch * (0.2 + 0.6 * unit(rng));
                points.emplace_back(k * pitch + w, depth * (0.6 + 0.4 * unit(rng)));
                points.emplace_back(k * pitch, depth * (0.6 + 0.4 * unit(rng)));
                if (k > 0) points.emplace_back(k * pitch, 0.3);
            }
        } else if (shape == 1) {
            // Random corners rounded to 0.25: on the lines and on shared x.
            const int n = 3 + round % 12;
            for (int k = 0; k < n; ++k) {
                const double angle = 2.0 * std::numbers::pi * (k + 0.8 * unit(rng)) / n;
                const double r = 0.3 + 4.0 * unit(rng);
                points.emplace_back(std::round(r * std::cos(angle) * 4.0) / 4.0,
                                    std::round(r * std::sin(angle) * 4.0) / 4.0);
            }
        } else {
            const int n = 5 + round % 7;
            for (int k = 0; k < n; ++k) {
                const double angle = 2.0 * std::numbers::pi * (k + 0.5 * unit(rng)) / n;
                const double r = k == 2 ? 2e9 : 1.0 + 3.0 * unit(rng);
                points.emplace_back(r * std::cos(angle), r * std::sin(angle) * (k == 2 ? 1e-9 : 1.0));
            }
        }
        for (const CPoint2D& p : points) loop->EnsurePoints().AddTail(p);
        AddClosed(source, loop);
        ExpectHeldAsPlaced(source, 0.05, distance, shrink, 0.0, "round " + std::to_string(round));
    }
}

// Runs that fold over the lines (round a smooth outline's lowest and highest points, over
// waves, stars of long spikes) give bands a line crosses four or six times, for many lines
// between their vertices; offsets wider than the shapes' features twist those bands, so their
// edges change places between vertices.
TEST(HatchOffseter, HeldStripsMergeAsPlacedOnFoldedBands) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kTurn = 2.0 * std::numbers::pi;
    int folded = 0;
    for (int round = 0; round < 120; ++round) {
        const int shape = round % 4;
        const double distance = 0.2 + 1.2 * unit(rng);
        const int shrink = (round / 4) % 2;
        std::vector<CPoint2D> points;
        if (shape == 0) {
            // An ellipse turned by some angle, from any point on it.
            const int n = 40 + round % 160;
            const double a = 2.0 + 5.0 * unit(rng), b = 1.0 + 4.0 * unit(rng), turn = kTurn * unit(rng);
            const double start = kTurn * unit(rng);
            for (int k = 0; k < n; ++k) {
                const double t = start + kTurn * k / n;
                const double x = a * std::cos(t), y = b * std::sin(t);
                points.emplace_back(x * std::cos(turn) - y * std::sin(turn),
                                    x * std::sin(turn) + y * std::cos(turn));
            }
        } else if (shape == 1) {
            // A few waves round a circle, some deeper than the offset.
            const int n = 60 + round % 120, waves = 3 + round % 5;
            const double r = 4.0 + 3.0 * unit(rng), h = 0.3 + 1.5 * unit(rng), start = kTurn * unit(rng);
            for (int k = 0; k < n; ++k) {
                const double t = start + kTurn * k / n;
                const double radius = r + h * std::sin(waves * t);
                points.emplace_back(radius * std::cos(t), radius * std::sin(t));
            }
        } else if (shape == 2) {
            // A star of long, narrow spikes.
            const int n = 3 + round % 6;
            for (int k = 0; k < n; ++k) {
                const double angle = kTurn * (k + 0.3 * unit(rng)) / n;
                const double r = 3.0 + 3.0 * unit(rng);
                points.emplace_back(r * std::cos(angle), r * std::sin(angle));
                const double inner = angle + std::numbers::pi / n;
                points.emplace_back(0.4 * std::cos(inner), 0.4 * std::sin(inner));
            }
        } else {
            // Random corners, long edges.
            const int n = 5 + round % 8;
            for (int k = 0; k < n; ++k) points.emplace_back(8.0 * unit(rng), 8.0 * unit(rng));
        }
        CLayer source;
        auto* loop = new CLoop(0);
        for (const CPoint2D& p : points) loop->EnsurePoints().AddTail(p);
        AddClosed(source, loop);
        const double step = round % 3 == 0 ? 0.01 : 0.02;
        const int left =
            ExpectHeldAsPlaced(source, step, distance, shrink, 0.0, "round " + std::to_string(round));
        folded += left == 0 ? 1 : 0;
    }
    EXPECT_GT(folded, 0);
}

// Held strips whose lines overflow their slots (combs) or whose merges fall back to the lists
// leave strip lines behind only until ApplyStrips: it hands their points to the next Clear,
// which must still empty every list. A reused offsetter then lays out only empty lines and
// makes what a new one makes.
TEST(HatchOffseter, HeldStripsLeaveNoPointsForTheNextLayout) {
    CLayer comb, square;
    {
        auto* loop = new CLoop(0);
        // Thirty teeth: a line through them meets sixty bands, far more than its slots.
        const int teeth = 30;
        loop->EnsurePoints().AddTail(CPoint2D(0.0, 0.0));
        loop->EnsurePoints().AddTail(CPoint2D(teeth * 0.5, 0.0));
        for (int k = teeth - 1; k >= 0; --k) {
            loop->EnsurePoints().AddTail(CPoint2D(k * 0.5 + 0.3, 3.0 + 0.01 * k));
            loop->EnsurePoints().AddTail(CPoint2D(k * 0.5, 3.0 - 0.01 * k));
            if (k > 0) loop->EnsurePoints().AddTail(CPoint2D(k * 0.5, 0.4));
        }
        AddClosed(comb, loop);
    }
    square.AddLoop(Square(0, 0, 14));
    CHatchOffseter reused;
    for (int mode : {4, 3, 4, 1}) {
        for (int shrink : {1, 0}) {
            SetOffset(reused, comb, 0.02, 0.1, shrink, 0.0);
            std::unique_ptr<CLayer> kept(reused.MakeLayer(mode, 0.0, 0.02));
            ASSERT_GT(reused.count, 100);
            EXPECT_EQ(StripPoints(reused), 0) << mode << " " << shrink;
            // The same lists again, and then some: every one empty.
            reused.InitScanLines(reused.count + 50, 0.0, 0.02);
            int points = 0;
            for (int i = 0; i < reused.count; ++i) {
                points += reused.scanLines[i]->m_nCount + reused.stripLines[i]->m_nCount;
            }
            EXPECT_EQ(points, 0) << mode << " " << shrink;
            CHatchOffseter fresh;
            for (CHatchOffseter* h : {&reused, &fresh}) SetOffset(*h, square, 0.02, 0.2, shrink, 0.0);
            std::unique_ptr<CLayer> a(reused.MakeLayer(3, 0.0, 0.02));
            std::unique_ptr<CLayer> b(fresh.MakeLayer(3, 0.0, 0.02));
            EXPECT_EQ(LayerText(*a), LayerText(*b)) << mode << " " << shrink;
        }
    }
}

// Walls: the lines along vertical edges come with the same points and the same slots, in
// order or with the far wall's band first, and a held merge takes the line before's result
// for them. Rectangles, a step and a notch, walls after many slanted lines (the check for a
// wall's run made on some lines only), from every start vertex and both ways round.
TEST(HatchOffseter, HeldStripsMergeAsPlacedStripLinesAlongWalls) {
    const std::vector<std::vector<CPoint2D>> shapes = {
        {{0, 0}, {4, 0}, {4, 3}, {0, 3}},
        {{0.013, 0.007}, {6.013, 0.007}, {6.013, 1.5}, {4, 1.5}, {4, 3.2}, {0.013, 3.2}},
        {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
        {{2, 0}, {4, 1.5}, {4, 3}, {0, 3}, {0, 1.5}},
        {{0, 0}, {4, 0}, {4, 1}, {3, 2.2}, {3, 3.5}, {0, 3.5}},
        {{0, 0}, {5, 0.3}, {5, 1.7}, {4.2, 3.1}, {4.2, 3.9}, {0.6, 3.9}, {0, 2.6}},
    };
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const std::vector<CPoint2D>& corners = shapes[shape];
        const int n = static_cast<int>(corners.size());
        for (int start = 0; start < n; ++start) {
            for (const bool backwards : {false, true}) {
                for (const int shrink : {1, 0}) {
                    for (const double distance : {0.25, 0.6}) {
                        CLayer source;
                        auto* loop = new CLoop(0);
                        for (int k = 0; k < n; ++k) {
                            const int at = backwards ? (start - k + n) % n : (start + k) % n;
                            loop->EnsurePoints().AddTail(corners[static_cast<std::size_t>(at)]);
                        }
                        AddClosed(source, loop);
                        ExpectHeldAsPlaced(source, 0.05, distance, shrink, 0.0,
                                           "shape " + std::to_string(shape) + " from " + std::to_string(start) +
                                               (backwards ? " backwards" : "") + ", shrink " + std::to_string(shrink) +
                                               ", distance " + std::to_string(distance));
                    }
                }
            }
        }
    }
}

// The open-surface area's offset of a cut: its crossings, every loop's band (open pieces
// too) widened by two lines, merged without the shrink. Held: the bands may stay in the
// lines' slots until the merge; else placed into the strip lines first (the plain way).
// Returns the scan lines' text; `strips` the strip points left behind.
std::string OpenAreaText(CLayer& cut, bool held, int& strips) {
    const double d = 0.02;
    CHatchOffseter area;
    CPartSlice::ScanCrossings(cut, 0.0, area, d, false, false);
    area.source = &cut;
    area.distance = 2 * d;
    area.shrink = 1;
    if (held) {
        // Held on every cut, however many points its lines have.
        area.AddLoopStripsToApply(1e9);
    } else {
        area.AddLoopStrips();
    }
    area.shrink = 0;
    area.ApplyStrips();
    strips = StripPoints(area);
    return ScanText(area);
}

// Both ways on one cut: the same scan lines point for point; true when the held way left
// fewer strip points (it used the slots).
bool ExpectOpenAreaHeldAsPlaced(const CLayer& cut, const std::string& what) {
    CLayer a, b;
    a.CopyFrom(cut);
    b.CopyFrom(cut);
    int heldStrips = 0, placedStrips = 0;
    const std::string placed = OpenAreaText(a, false, placedStrips);
    EXPECT_EQ(OpenAreaText(b, true, heldStrips), placed) << what;
    return heldStrips < placedStrips;
}

// Real sections closed, the same with every other loop opened (its closing point dropped),
// and cuts of meshes with holes whose open pieces the cutter links as the part slicer's
// open-surface cut does.
TEST(HatchOffseter, OpenAreaStripsHeldMergeAsPlacedOnRealAndOpenSections) {
    int held = 0, cuts = 0;
    ForEachSection(RealSections(), [&](const SectionCase& c, double h, CLayer& cut) {
        const std::string what = std::string(c.name) + " at " + std::to_string(h);
        held += ExpectOpenAreaHeldAsPlaced(cut, what) ? 1 : 0;
        CLayer opened;
        opened.CopyFrom(cut);
        int k = 0;
        for (CLoop* loop : opened.loops) {
            if (k++ % 2 != 0 || loop->GetPointCount() < 4) continue;
            loop->points->RemoveTail();
            loop->Closed = 0;
        }
        held += ExpectOpenAreaHeldAsPlaced(opened, what + ", opened") ? 1 : 0;
        cuts += 2;
    });
    struct Holed {
        const char* name;
        std::vector<STLTriangle> triangles;
        std::vector<double> heights;
    } holed[] = {
        {"torus", zq::test::TorusTriangles(20, 6, 48, 24), {-4.1, 0.05, 3.3}},
        {"thin torus", zq::test::TorusTriangles(8, 1.5, 96, 16), {-1.2, 0.3}},
    };
    for (Holed& m : holed) {
        // Every seventh facet left out, and a wedge of the ring: gaps the linker closes
        // and open pieces it cannot close.
        std::vector<STLTriangle> kept;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            const CPoint3D& c = m.triangles[t].m_Corner[0];
            if (t % 7 != 3 && !(c.x > 0 && std::fabs(c.y) < 2.5)) kept.push_back(m.triangles[t]);
        }
        auto mesh = MeshFrom(std::move(kept));
        CSTLSlicer cutter;
        cutter.model = mesh.get();
        cutter.linkOpenLoops = 0;
        for (double h : m.heights) {
            double at = h;
            cutter.SliceAt(&at);
            cutter.LinkOpenLoops(0.2);
            int open = 0;
            for (const CLoop* loop : cutter.layer.loops) open += loop->Closed ? 0 : 1;
            const std::string what = std::string(m.name) + " open at " + std::to_string(h);
            EXPECT_GT(open, 0) << what;
            held += ExpectOpenAreaHeldAsPlaced(cutter.layer, what) ? 1 : 0;
            ++cuts;
        }
        double below = -1e20;
        cutter.SliceAt(&below);
    }
    EXPECT_EQ(held, cuts);
}

// Shapes that fill a line's slots and more (combs), bands meeting on one x (corners on the
// grid), a vertex far out (swept by the processor between bands held in slots), and a point
// that is not a number (every line made and placed from its head), closed and open.
TEST(HatchOffseter, OpenAreaStripsHeldMergeAsPlacedOnCombsStairsAndOddLoops) {
    std::mt19937 rng(47);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 48; ++round) {
        const int shape = round % 4;
        std::vector<CPoint2D> points;
        if (shape == 0) {
            const int teeth = 4 + round % 29;
            const double pitch = 0.05 + 0.3 * unit(rng);
            points.emplace_back(0.0, 0.0);
            points.emplace_back(teeth * pitch, 0.0);
            for (int k = teeth - 1; k >= 0; --k) {
                const double w = pitch * (0.2 + 0.6 * unit(rng));
                points.emplace_back(k * pitch + w, 1.0 + 2.0 * unit(rng));
                points.emplace_back(k * pitch, 1.0 + 2.0 * unit(rng));
                if (k > 0) points.emplace_back(k * pitch, 0.3);
            }
        } else {
            const int n = 4 + round % 9;
            for (int k = 0; k < n; ++k) {
                const double angle = 2.0 * std::numbers::pi * (k + 0.8 * unit(rng)) / n;
                double r = 0.3 + 3.0 * unit(rng);
                double x = r * std::cos(angle), y = r * std::sin(angle);
                if (shape == 1) {
                    x = std::round(x * 50.0) / 50.0;
                    y = std::round(y * 50.0) / 50.0;
                } else if (shape == 2 && k == 2) {
                    x = 2e9;
                    y *= 1e-9;
                } else if (shape == 3 && k == 1 && round % 8 == 3) {
                    x = std::nan("");
                }
                points.emplace_back(x, y);
            }
        }
        CLayer cut;
        auto* loop = new CLoop(0);
        for (const CPoint2D& p : points) loop->EnsurePoints().AddTail(p);
        if (round % 2 == 0) {
            AddClosed(cut, loop);
        } else {
            loop->Closed = 0;
            loop->CalcBoundBox();
            cut.AddLoop(loop);
        }
        // A second piece across the first: lines with the bands of both.
        auto* across = new CLoop(0);
        across->EnsurePoints().AddTail(CPoint2D(-1.0, -0.5 + unit(rng)));
        across->EnsurePoints().AddTail(CPoint2D(4.0, 1.0 + unit(rng)));
        across->EnsurePoints().AddTail(CPoint2D(1.0, 2.5));
        across->Closed = 0;
        across->CalcBoundBox();
        cut.AddLoop(across);
        ExpectOpenAreaHeldAsPlaced(cut, "round " + std::to_string(round));
    }
}

// Walls: lines along them come with the same points and crossings line after line, the
// ones between with others (steps of a staircase, a hole's wall, a slanted edge), so a
// line whose merge repeats the one before lies next to lines whose merge must not.
TEST(HatchOffseter, HeldStripsMergeAsPlacedAlongWallsAndSteps) {
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        CLayer source;
        // A staircase: steps up to the right, back down the left wall to the start.
        auto* stairs = new CLoop(0);
        const int steps = 1 + round % 6;
        double x = 0.0, y = 0.0;
        stairs->EnsurePoints().AddTail(CPoint2D(0.0, 0.0));
        for (int k = 0; k < steps; ++k) {
            x += 0.5 + 2.0 * unit(rng);
            stairs->points->AddTail(CPoint2D(x, y));
            // Some step heights on the grid, some off it; every fourth step slanted.
            y += round % 3 == 0 ? 0.25 * (1 + round % 4) : 0.3 + 1.5 * unit(rng);
            stairs->points->AddTail(CPoint2D(k % 4 == 3 ? x + 0.3 : x, y));
        }
        stairs->points->AddTail(CPoint2D(0.0, y));
        AddClosed(source, stairs);
        if (round % 2 == 1 && x > 2.0 && y > 1.5) {
            // A hole whose walls run beside the outer ones.
            auto* hole = new CLoop(0);
            for (const CPoint2D& p : {CPoint2D(0.6, 0.4), CPoint2D(0.6, y - 0.5), CPoint2D(1.4, y - 0.5),
                                      CPoint2D(1.4, 0.4)})
                hole->EnsurePoints().AddTail(p);
            AddClosed(source, hole);
        }
        const double distance = round % 5 == 0 ? 0.25 : 0.02 + 0.4 * unit(rng);
        const std::string what = "round " + std::to_string(round);
        ExpectHeldAsPlaced(source, 0.02, distance, round % 4 == 1 ? 0 : 1, 0.0, what);
        ExpectOpenAreaHeldAsPlaced(source, what);
    }
}

// Lines with the same crossings of a rectangle's walls but points of their own, in runs of
// equal lines (and points that differ by the sign of a zero only): each line merges with its
// own points, held or placed.
TEST(HatchOffseter, HeldStripsMergeEveryLineWithItsOwnPoints) {
    const std::vector<std::vector<double>> patterns = {
        {1.0, 3.0}, {-1.0, 0.5, 2.5, 5.0}, {0.0, 3.99}, {-0.0, 3.99}, {0.05, 0.08, 1.0, 2.0}, {1.0, 3.0}};
    CLayer source;
    auto* rectangle = new CLoop(0);
    for (const CPoint2D& p : {CPoint2D(0.0, 0.0), CPoint2D(4.0, 0.0), CPoint2D(4.0, 3.0), CPoint2D(0.0, 3.0)})
        rectangle->EnsurePoints().AddTail(p);
    AddClosed(source, rectangle);
    for (const int run : {1, 2, 5}) {
        for (const int shrink : {0, 1}) {
            std::string text[2];
            for (const bool held : {false, true}) {
                CHatchOffseter off;
                off.InitScanLines(200, -0.5, 0.02);
                for (int j = 0; j < off.count; ++j) {
                    const std::vector<double>& xs = patterns[static_cast<std::size_t>(j / run) % patterns.size()];
                    for (std::size_t k = 0; k < xs.size(); ++k)
                        off.scanLines[j]->AddTail(CPoint2D(xs[k], k % 2 == 0 ? kScanStartFirst : kScanEndFirst));
                }
                off.source = &source;
                off.distance = 0.1;
                off.shrink = 1;
                if (held) {
                    off.AddLoopStripsToApply(1e9);
                } else {
                    off.AddLoopStrips();
                }
                off.shrink = shrink;
                off.ApplyStrips();
                text[held ? 1 : 0] = ScanText(off);
            }
            EXPECT_EQ(text[1], text[0]) << "runs of " << run << ", shrink " << shrink;
        }
    }
}

// Loops point by point (the traced contours of both ways must be the same to the bit).
std::string LoopsText(const CLayer& layer) {
    std::string out;
    char buf[96];
    for (const CLoop* loop : layer.loops) {
        out += "loop:";
        for (const CPoint2D& p : *loop->points) {
            std::snprintf(buf, sizeof buf, " %a/%a", p.x, p.y);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

// A region laid out without strip lines holds its scan lines alone, and whatever follows
// (combining, tracing, a strip call, which lays the strip lines out after the scan lines it
// keeps, a traced line's null entry included, and a new layout of either kind) gives what a
// full layout gives.
TEST(HatchOffseter, RegionLinesGiveWhatFullLinesGive) {
    constexpr int kLines = 40;
    const std::vector<CPoint2D> band = {{1.0, 0.5}, {6.0, 0.7}, {6.5, 3.1}, {1.2, 3.0}, {1.0, 0.5}};
    for (int steps = 0; steps < 4; ++steps) {
        std::vector<std::string> text[2];
        for (int region = 0; region < 2; ++region) {
            CHatchOffseter other;
            other.InitScanLines(kLines, 0.0, 0.1);
            for (int i = 5; i < 30; ++i) SetLine(other, i, {{2.0, 4.0 + 0.05 * i}});
            CHatchOffseter h;
            h.distance = 0.2;
            for (int round = 0; round < 2; ++round) {
                if (region == 1) {
                    h.InitRegionLines(kLines, 0.0, 0.1);
                    EXPECT_EQ(h.count, kLines);
                    EXPECT_EQ(h.scanLines.GetSize(), kLines);
                    EXPECT_EQ(h.stripLines.GetSize(), 0);
                } else {
                    h.InitScanLines(kLines, 0.0, 0.1);
                }
                for (int i = 0; i < kLines; i += 2) SetLine(h, i, {{0.5, 1.5 + 0.1 * i}, {3.0, 3.5}});
                h.Combine(other, round == 0 ? 1 : 2);
                text[region].push_back(LinesText(h.scanLines, h.count, true));
                if (steps >= 2) {
                    // Traced first: the strips go into lines whose scan entries are null.
                    CLayer traced;
                    h.TraceContours(traced, 0.0, 0.02);
                    text[region].push_back(LoopsText(traced));
                }
                if (steps % 2 == 1 || steps == 2) {
                    h.AddBandStrips(band);
                    EXPECT_EQ(h.stripLines.GetSize(), kLines);
                    text[region].push_back(StripText(h));
                    h.ApplyStrips();
                    text[region].push_back(LinesText(h.scanLines, h.count, true));
                }
                if (steps < 2) {
                    CLayer traced;
                    h.TraceContours(traced, 0.0, 0.02);
                    text[region].push_back(LoopsText(traced));
                }
            }
        }
        ASSERT_EQ(text[0].size(), text[1].size()) << steps;
        for (std::size_t k = 0; k < text[0].size(); ++k)
            EXPECT_EQ(text[0][k], text[1][k]) << "steps " << steps << ", text " << k;
    }
}


}  // namespace

// The storage an ended offsetter leaves for the thread's next ones stays within the thread's
// limit, a lowered limit frees what is over at once, and each thread has its own.
TEST(HatchOffseter, ThreadStockStaysWithinItsLimit) {
    // An offsetter of `lines` scan lines with points in every third, ended.
    auto endOne = [](int lines) {
        CHatchOffseter off;
        off.InitScanLines(lines, 0.0, 0.02);
        for (int i = 0; i < lines; i += 3) {
            off.scanLines[i]->AddTail(CPoint2D(1.0, 0.0));
            off.stripLines[i]->AddTail(CPoint2D(2.0, 1.0));
        }
    };
    ReleaseThreadLineStock();
    ASSERT_EQ(ThreadLineStockBytes(), 0u);
    endOne(20);
    const std::size_t small = ThreadLineStockBytes();
    ASSERT_GT(small, 0u);
    endOne(4000);
    ASSERT_GT(ThreadLineStockBytes(), 2 * small);

    const std::size_t before = SetThreadLineStockLimit(small);
    EXPECT_EQ(before, kThreadLineStockBytes);
    EXPECT_LE(ThreadLineStockBytes(), small);
    endOne(4000);
    EXPECT_LE(ThreadLineStockBytes(), small);
    // Another thread keeps to its own limit.
    std::size_t other = 0;
    std::thread([&] {
        endOne(4000);
        other = ThreadLineStockBytes();
    }).join();
    EXPECT_GT(other, small);

    SetThreadLineStockLimit(0);
    EXPECT_EQ(ThreadLineStockBytes(), 0u);
    endOne(20);
    EXPECT_EQ(ThreadLineStockBytes(), 0u);
    EXPECT_EQ(SetThreadLineStockLimit(before), 0u);
    endOne(4000);
    EXPECT_GT(ThreadLineStockBytes(), small);
    ReleaseThreadLineStock();
}
