#include "geometry/layer_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

std::vector<double> Crossings(const CLayerProcessor& processor) {
    std::vector<double> xs;
    for (const CActiveEdge* edge : processor.activeEdges) xs.push_back(edge->x);
    return xs;
}

void ExpectCrossings(const CLayerProcessor& processor, const std::vector<double>& expected) {
    const std::vector<double> xs = Crossings(processor);
    ASSERT_EQ(xs.size(), expected.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-9) << "edge " << i;
}

// The loop stays owned by the test; the processor only copies its points.
struct Loaded {
    std::unique_ptr<CLoop> loop;
    CLayerProcessor processor;
    explicit Loaded(CLoop* l) : loop(l) { processor.AddLoop(*loop); }
};

struct SweepStep {
    double y;
    std::vector<double> xs;
};

struct SweepCase {
    const char* name;
    std::vector<Pt> points;
    bool closed;
    std::vector<SweepStep> steps;
};

class ProcessorSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ProcessorSweep, CrossingsAfterEachMove) {
    const SweepCase& c = GetParam();
    Loaded l(MakeLoop(c.points, c.closed));
    for (const SweepStep& step : c.steps) {
        SCOPED_TRACE("y = " + std::to_string(step.y));
        l.processor.SweepTo(step.y);
        ExpectCrossings(l.processor, step.xs);
        for (const CActiveEdge* edge : l.processor.activeEdges) EXPECT_NE(edge->from->y, edge->to->y);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessorSweep,
    ::testing::Values(SweepCase{"square up past the top and back",
                                {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                true,
                                {{5, {0, 10}}, {12, {}}, {5, {0, 10}}, {-1, {}}, {3, {0, 10}}}},
                      SweepCase{"exactly at vertex heights",
                                {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                true,
                                {{0, {}}, {0.5, {0, 10}}, {10, {0, 10}}, {10.5, {}}, {9.5, {0, 10}}}},
                      SweepCase{"L with a horizontal step",
                                {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}},
                                true,
                                {{2, {0, 10}}, {4, {0, 10}}, {6, {0, 4}}, {3, {0, 10}}}},
                      SweepCase{"diamond edges advance by their slope",
                                {{5, 0}, {10, 5}, {5, 10}, {0, 5}},
                                true,
                                {{1, {4, 6}}, {2, {3, 7}}, {7, {2, 8}}, {9.5, {4.5, 5.5}}}},
                      SweepCase{"open chain has one edge at each end",
                                {{0, 0}, {5, 10}, {10, 0}},
                                false,
                                {{5, {2.5, 7.5}}, {10.5, {}}}}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    });

TEST(LayerProcessor, MovesBelowAMillimetreThousandthAreIgnored) {
    Loaded l(Square(0, 0, 10, 10));
    l.processor.SweepTo(5);
    l.processor.SweepTo(5.0005);
    EXPECT_EQ(l.processor.sweepY, 5.0);
    EXPECT_EQ(l.processor.prevSweepY, 5.0);
    ExpectCrossings(l.processor, {0, 10});
    l.processor.SweepTo(6);
    EXPECT_EQ(l.processor.prevSweepY, 5.0);
    EXPECT_NEAR(l.processor.sweepStep, 1.0, 1e-12);
}

TEST(LayerProcessor, EqualCrossingsKeepOrderAndNewEdgesGoAfter) {
    CLayer layer;
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.AddLoop(Square(10, 5, 20, 15));
    CLayerProcessor processor;
    processor.AddLayerLoops(layer);
    processor.SweepTo(2);
    processor.SweepTo(7);
    ASSERT_EQ(processor.activeEdges.m_nCount, 4);
    ExpectCrossings(processor, {0, 10, 10, 20});
    auto second = processor.activeEdges.m_pNodeHead->pNext;
    EXPECT_EQ(second->data->from->y, 0.0);  // the first square's right side, found first
    EXPECT_EQ(second->pNext->data->from->y, 15.0);
    processor.SweepTo(8);
    second = processor.activeEdges.m_pNodeHead->pNext;
    EXPECT_EQ(second->data->from->y, 0.0);
}

TEST(LayerProcessor, NestedLoopsComeThroughTheirParents) {
    CLayer layer;
    layer.AddLoop(Square(2, 2, 8, 8));
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.SortLoops(1);
    ASSERT_EQ(layer.loops.m_nCount, 1);
    CLayerProcessor processor;
    processor.AddLayerLoops(layer);
    EXPECT_EQ(processor.tree.m_nCount, 8);
    processor.SweepTo(5);
    ExpectCrossings(processor, {0, 2, 8, 10});
}

TEST(LayerProcessor, LoadingSnapsTheLoopsOwnPoints) {
    std::unique_ptr<CLoop> a(MakeLoop({{0, 0}, {10, 0}, {10, 10}}, true));
    std::unique_ptr<CLoop> b(MakeLoop({{0, 5e-7}, {5, 20}, {-5, 20}}, true));
    CLayerProcessor processor;
    processor.AddLoop(*a);
    processor.AddLoop(*b);
    // b's first point takes a's y exactly and, coinciding with a's first point, moves right.
    EXPECT_EQ(b->points->GetHead().y, 0.0);
    EXPECT_NEAR(b->points->GetHead().x, 1e-5, 1e-12);
    EXPECT_EQ(processor.tree.m_nCount, 6);  // the closing duplicates are not inserted
}

// Reference crossings of the closed polygons with the line at y (no vertex at that height).
std::vector<double> BruteCrossings(const std::vector<std::vector<Pt>>& polygons, double y) {
    std::vector<double> xs;
    for (const std::vector<Pt>& poly : polygons) {
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Pt& a = poly[i];
            const Pt& b = poly[(i + 1) % poly.size()];
            if ((a.second < y) != (b.second < y)) {
                xs.push_back(a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second));
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST(LayerProcessor, IncrementalSweepMatchesDirectCrossingsOnRandomPolygons) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> coord(0.0, 50.0);
    std::uniform_int_distribution<int> corners(3, 12);
    std::uniform_int_distribution<int> count(1, 6);
    for (int round = 0; round < 40; ++round) {
        CLayer layer;
        std::vector<std::vector<Pt>> polygons;
        const int n = count(rng);
        for (int p = 0; p < n; ++p) {
            std::vector<Pt> pts;
            const int k = corners(rng);
            // Vertices on the 1/8 grid, sweep heights between grid lines.
            for (int i = 0; i < k; ++i) {
                pts.emplace_back(std::round(coord(rng) * 8) / 8, std::round(coord(rng) * 8) / 8 + 1.0 / 16);
            }
            polygons.push_back(pts);
            layer.AddLoop(MakeLoop(pts, true));
        }
        CLayerProcessor processor;
        processor.AddLayerLoops(layer);
        std::vector<double> heights;
        for (double y = -1; y < 52; y += 0.5) heights.push_back(y);
        for (double y = 51.75; y > -1; y -= 1.25) heights.push_back(y);
        for (const double y : heights) {
            processor.SweepTo(y);
            const std::vector<double> want = BruteCrossings(polygons, y);
            const std::vector<double> got = Crossings(processor);
            ASSERT_EQ(got.size(), want.size()) << "round " << round << " y " << y;
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_NEAR(got[i], want[i], 1e-4) << "round " << round << " y " << y << " edge " << i;
            }
        }
    }
}

std::string EdgeText(const CActiveEdge& e) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%a (%a %a)-(%a %a) ", e.x, e.from->x, e.from->y, e.to->x, e.to->y);
    return buf;
}

// The active edges exactly: crossing, both ends, in list order.
std::string EdgesText(const CLayerProcessor& processor) {
    std::string out;
    for (const CActiveEdge* e : processor.activeEdges) out += EdgeText(*e);
    return out;
}

// The same of a flat processor.
std::string FlatEdgesText(const CLayerProcessor& processor) {
    std::string out;
    for (const CActiveEdge& e : processor.flatEdges) out += EdgeText(e);
    return out;
}

// A polygon of 3 to 14 corners on a grid: few heights, some a hair apart (snapped together on
// loading); with `jitter`, x off the grid by thousandths.
std::vector<Pt> GridPolygon(std::mt19937& rng, bool jitter) {
    std::uniform_int_distribution<int> grid(0, 24);
    std::uniform_int_distribution<int> corners(3, 14);
    std::vector<Pt> pts;
    const int k = corners(rng);
    for (int i = 0; i < k; ++i) {
        const double hair = rng() % 5 == 0 ? 4e-7 : 0.0;
        const double x = 0.5 * grid(rng);
        pts.emplace_back(x + (jitter ? 1e-3 * grid(rng) : 0.0), 0.25 * grid(rng) + hair);
    }
    return pts;
}

// Both trees turned by the same angle (their nodes are inserted again).
void TurnBoth(CLayerProcessor& a, CLayerProcessor& b, double angle) {
    const double m[9] = {std::cos(angle), std::sin(angle), 0.0, -std::sin(angle), std::cos(angle), 0.0, 0.0, 0.0, 1.0};
    a.tree.Transform(m);
    b.tree.Transform(m);
}

// Upward sweeps pass the vertices from the tree's key order; they must find the edges the
// walk of the tree finds, in the same order, on grids of shared heights, coincident and
// snapped points, turned trees, loops added between sweeps and moves back down.
TEST(LayerProcessor, KeyOrderPassingSweepsAsTheTreeWalk) {
    std::mt19937 rng(60);
    for (int round = 0; round < 200; ++round) {
        auto polygon = [&] { return GridPolygon(rng, false); };
        CLayer first, later;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int p = 0; p < n; ++p) first.AddLoop(MakeLoop(polygon(), true));
        later.AddLoop(MakeLoop(polygon(), round % 3 != 0));
        std::unique_ptr<CLayer> firstCopy(first.CloneLoops()), laterCopy(later.CloneLoops());
        CLayerProcessor listed, walked;
        walked.walkTree = true;
        listed.AddLayerLoops(first);
        walked.AddLayerLoops(*firstCopy);
        if (round % 4 == 1) TurnBoth(listed, walked, 0.3 + round * 0.01);
        std::vector<double> heights;
        // Lines between and exactly at the vertex heights, small steps that are ignored.
        for (double y = -8; y < 14; y += round % 2 == 0 ? 0.125 : 0.1) heights.push_back(y);
        if (round % 5 == 2) heights.insert(heights.begin() + 60, {3.0, 2.0, 2.5});
        for (std::size_t k = 0; k < heights.size(); ++k) {
            if (k == 95 && round % 3 != 2) {
                listed.AddLayerLoops(later);
                walked.AddLayerLoops(*laterCopy);
            }
            listed.SweepTo(heights[k]);
            walked.SweepTo(heights[k]);
            ASSERT_EQ(EdgesText(listed), EdgesText(walked)) << "round " << round << " y " << heights[k];
        }
    }
}

// A flat processor holds, after every sweep, the edges the list holds, in the same order and
// with the same crossings to the bit, swept by SweepTo on every third line and by
// SweepFlatTo on the others. Cases: shared and snapped heights, open
// chains, trees turned before and during the sweep, shifted trees, loops added between
// sweeps, moves back down, moves too short to count, lines exactly at vertex heights, a reset
// processor used again.
TEST(LayerProcessor, FlatEdgesAreTheListsEdges) {
    std::mt19937 rng(61);
    CLayerProcessor reused;
    reused.flat = true;
    for (int round = 0; round < 300; ++round) {
        auto polygon = [&] { return GridPolygon(rng, round % 7 == 3); };
        CLayer first, later;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int p = 0; p < n; ++p) first.AddLoop(MakeLoop(polygon(), round % 6 != 5));
        later.AddLoop(MakeLoop(polygon(), round % 3 != 0));
        std::unique_ptr<CLayer> firstCopy(first.CloneLoops()), laterCopy(later.CloneLoops());
        CLayerProcessor listed, fresh;
        fresh.flat = true;
        reused.Reset();
        CLayerProcessor& flat = round % 2 == 0 ? fresh : reused;
        listed.AddLayerLoops(first);
        flat.AddLayerLoops(*firstCopy);
        if (round % 4 == 1) TurnBoth(listed, flat, 0.3 + round * 0.01);
        std::vector<double> heights;
        for (double y = -8; y < 14; y += round % 2 == 0 ? 0.125 : 0.1) heights.push_back(y);
        if (round % 5 == 2) heights.insert(heights.begin() + 60, {3.0, 2.0, 2.5, 2.5004});
        if (round % 5 == 4) heights.insert(heights.begin() + 120, {4.0, 4.0003, 3.9});
        for (std::size_t k = 0; k < heights.size(); ++k) {
            if (k == 95 && round % 3 != 2) {
                listed.AddLayerLoops(later);
                flat.AddLayerLoops(*laterCopy);
            }
            if (k == 130 && round % 8 == 6) {
                const double d[2] = {0.3, 0.05};
                listed.tree.Translate(d);
                flat.tree.Translate(d);
            }
            // Turned mid-sweep: the tree is rebuilt under the edges, and walked from then on.
            if (k == 104 && round % 8 == 2) TurnBoth(listed, flat, 0.5);
            listed.SweepTo(heights[k]);
            if (k % 3 == 0) {
                flat.SweepTo(heights[k]);
            } else {
                flat.SweepFlatTo(heights[k]);
            }
            ASSERT_TRUE(flat.activeEdges.IsEmpty());
            ASSERT_EQ(FlatEdgesText(flat), EdgesText(listed)) << "round " << round << " y " << heights[k];
            ASSERT_EQ(flat.sweepY, listed.sweepY);
            ASSERT_EQ(flat.prevSweepY, listed.prevSweepY);
        }
    }
}

// A vertex passing between a flat processor's two edges: the one it starts goes after the
// kept one, also where both cross the line at the same x (here +0), in either direction
// round; on each line the edges must be the list's, ends and all.
TEST(LayerProcessor, FlatEdgesOfAPassingBetweenTwoAreTheListsEdges) {
    const std::vector<std::vector<std::pair<double, double>>> outlines = {
        {{0, 0}, {0.5, 0}, {0.0625, 1.0625}, {-0.0625, 1.1875}, {0, 4}},
        {{0, 4}, {-0.0625, 1.1875}, {0.0625, 1.0625}, {0.5, 0}, {0, 0}},
        {{0, 0}, {-0.5, 0}, {-0.0625, 1.0625}, {0.0625, 1.1875}, {0, 4}},
    };
    for (std::size_t o = 0; o < outlines.size(); ++o) {
        for (int quick = 0; quick < 2; ++quick) {
            CLayer a, b;
            a.AddLoop(MakeLoop(outlines[o], true));
            b.AddLoop(MakeLoop(outlines[o], true));
            CLayerProcessor listed, flat;
            flat.flat = true;
            listed.AddLayerLoops(a);
            flat.AddLayerLoops(b);
            for (double y = -1; y < 5; y += 0.125) {
                listed.SweepTo(y);
                if (quick == 1) {
                    flat.SweepFlatTo(y);
                } else {
                    flat.SweepTo(y);
                }
                ASSERT_EQ(FlatEdgesText(flat), EdgesText(listed)) << "outline " << o << " y " << y;
            }
        }
    }
}

// A run of lines swept by SweepFlatLines visits, on every line, the edges a list processor
// holds after SweepTo to the same summed height, and leaves the sweep's heights and step as
// those sweeps do. Cases: spacings on and off the vertex grid, steps too short to count
// (every line then goes through SweepTo), runs that start above the layer or below it,
// a run continued by a second one, trees turned (then walked), walked by request, and a
// reset processor used again.
TEST(LayerProcessor, ARunOfFlatLinesIsTheListsSweep) {
    std::mt19937 rng(73);
    CLayerProcessor reused;
    reused.flat = true;
    const double spacings[] = {0.125, 0.1, 0.0375, 0.0007, 0.5};
    int visited = 0;
    for (int round = 0; round < 200; ++round) {
        CLayer layer;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int p = 0; p < n; ++p) layer.AddLoop(MakeLoop(GridPolygon(rng, round % 3 == 1), round % 6 != 5));
        std::unique_ptr<CLayer> copy(layer.CloneLoops());
        CLayerProcessor listed, fresh;
        fresh.flat = true;
        reused.Reset();
        CLayerProcessor& flat = round % 2 == 0 ? fresh : reused;
        listed.AddLayerLoops(layer);
        flat.AddLayerLoops(*copy);
        if (round % 7 == 4) TurnBoth(listed, flat, 0.3 + round * 0.01);
        flat.walkTree = listed.walkTree = round % 9 == 8;
        const double s = spacings[round % 5];
        const double y0 = round % 4 == 3 ? 2.3 : -1.0 - 0.01 * (round % 10);
        const int lines = std::min(900, static_cast<int>(16.0 / s));
        // Split in two runs on some rounds: the second starts where the first left the sweep.
        const int split = round % 3 == 2 ? lines / 3 : lines;
        double y = y0;
        std::string where;
        const auto visit = [&](int line, const CActiveEdge* edges, int count) {
            listed.SweepTo(y);
            std::string got;
            for (int k = 0; k < count; ++k) got += EdgeText(edges[k]);
            ASSERT_EQ(got, EdgesText(listed)) << where << " line " << line << " y " << y;
            y += s;
            ++visited;
        };
        where = "round " + std::to_string(round);
        flat.SweepFlatLines(y0, s, split, visit);
        if (split < lines) {
            flat.SweepFlatLines(y, s, lines - split, visit);
        }
        ASSERT_TRUE(flat.activeEdges.IsEmpty()) << where;
        ASSERT_EQ(flat.sweepY, listed.sweepY) << where;
        ASSERT_EQ(flat.prevSweepY, listed.prevSweepY) << where;
        ASSERT_EQ(flat.sweepStep, listed.sweepStep) << where;
    }
    EXPECT_GT(visited, 50000);
}

// The nodes in key order: coordinates to the bit and each one's contour neighbours by their
// places in that order (-1 none).
std::string KeyOrderText(CLayerProcessor& processor) {
    std::vector<tagPointNode*> order, stack;
    processor.tree.AppendInKeyOrder(order, stack);
    auto place = [&order](const tagPointNode* n) {
        return n == nullptr ? -1L : static_cast<long>(std::find(order.begin(), order.end(), n) - order.begin());
    };
    std::string out;
    char buf[160];
    for (const tagPointNode* n : order) {
        std::snprintf(buf, sizeof buf, "%a %a %ld %ld|", n->x, n->y, place(n->prev), place(n->next));
        out += buf;
    }
    const CBoundBox2D& box = processor.tree.m_Box;
    std::snprintf(buf, sizeof buf, "#%d [%a %a %a %a]", processor.tree.m_nCount, box.m_ptMin.x, box.m_ptMin.y,
                  box.m_ptMax.x, box.m_ptMax.y);
    return out + buf;
}

// Every point of the loop and its children, to the bit.
void AppendLoopPoints(const CLoop& loop, std::string& out) {
    char buf[64];
    for (const CPoint2D& p : *loop.points) {
        std::snprintf(buf, sizeof buf, "%a %a ", p.x, p.y);
        out += buf;
    }
    out += "|";
    for (const CLoop* child : loop.children) AppendLoopPoints(*child, out);
}

std::string LayerPointsText(const CLayer& layer) {
    std::string out;
    for (const CLoop* loop : layer.loops) AppendLoopPoints(*loop, out);
    return out;
}

// A flat processor loads a layer into its empty tree at once; it must leave the loops' points,
// the nodes, their key order, links, count and box as the Inserts one after another leave
// them, and sweep the same edges after it, up and down, with trees turned, loops added
// between sweeps, walked lines before the list and a reset processor used again. Loops:
// rings and open chains on a grid of heights with some a hair apart, points of one loop
// repeated within the tolerance in another, nested rings, loops of one and two points, both
// zeros.
TEST(LayerProcessor, ALayerLoadedAtOnceIsTheInsertedOne) {
    std::mt19937 rng(91);
    CLayerProcessor reused;
    reused.flat = true;
    int atOnce = 0, moved = 0;
    for (int round = 0; round < 400; ++round) {
        // The loops' points and closure, made into two layers alike (a clone would flatten
        // the nesting, and with it the order of insertion).
        std::vector<std::pair<std::vector<Pt>, bool>> loops;
        const int n = 1 + static_cast<int>(rng() % 4);
        std::vector<Pt> all;
        for (int p = 0; p < n; ++p) {
            std::vector<Pt> pts = GridPolygon(rng, round % 3 == 1);
            if (round % 4 == 2 && !all.empty()) {
                // A corner of an earlier loop again, a hair off in both or in neither.
                const Pt at = all[rng() % all.size()];
                const double hair = rng() % 2 == 0 ? 3e-7 : 0.0;
                pts.insert(pts.begin() + static_cast<long>(rng() % pts.size()),
                           Pt(at.first + hair, at.second + hair));
            }
            if (round % 9 == 4) pts[0] = Pt(rng() % 2 == 0 ? 0.0 : -0.0, rng() % 2 == 0 ? 0.0 : -0.0);
            all.insert(all.end(), pts.begin(), pts.end());
            loops.emplace_back(pts, round % 6 != 5);
        }
        if (round % 5 == 3)
            loops.emplace_back(std::vector<Pt>{{-20, -20}, {30, -20}, {30, 30}, {-20, 30}}, true);
        if (round % 7 == 6) loops.emplace_back(std::vector<Pt>{{3.0, 40.0}}, false);
        if (round % 7 == 5) loops.emplace_back(std::vector<Pt>{{3.0, 41.0}}, true);
        const std::pair<std::vector<Pt>, bool> added(GridPolygon(rng, false), round % 3 != 0);
        CLayer first, firstCopy, later, laterCopy;
        for (CLayer* layer : {&first, &firstCopy}) {
            for (const auto& [pts, closed] : loops) layer->AddLoop(MakeLoop(pts, closed));
            layer->SortLoops(1);
        }
        later.AddLoop(MakeLoop(added.first, added.second));
        laterCopy.AddLoop(MakeLoop(added.first, added.second));
        const std::string given = LayerPointsText(first);
        CLayerProcessor plain, fresh;
        plain.flat = true;
        plain.insertEach = true;
        fresh.flat = true;
        reused.Reset();
        CLayerProcessor& fast = round % 2 == 0 ? fresh : reused;
        plain.AddLayerLoops(first);
        fast.AddLayerLoops(firstCopy);
        ASSERT_EQ(LayerPointsText(firstCopy), LayerPointsText(first)) << "round " << round;
        ASSERT_EQ(KeyOrderText(fast), KeyOrderText(plain)) << "round " << round;
        // Loaded at once, the tree is a chain until walked: its root has no higher side (an
        // inserted tree of three nodes or more has both).
        if (fast.tree.m_nCount >= 3 && fast.tree.m_pRoot->m_pHigher == nullptr) ++atOnce;
        if (LayerPointsText(first) != given) ++moved;
        if (round % 4 == 1) TurnBoth(plain, fast, 0.3 + round * 0.01);
        std::vector<double> heights;
        for (double y = -8; y < 14; y += round % 2 == 0 ? 0.125 : 0.1) heights.push_back(y);
        if (round % 5 == 2) heights.insert(heights.begin() + 60, {3.0, 2.0, 2.5, 2.5004});
        for (std::size_t k = 0; k < heights.size(); ++k) {
            if (k == 95 && round % 3 == 2) {
                plain.AddLayerLoops(later);
                fast.AddLayerLoops(laterCopy);
                ASSERT_EQ(LayerPointsText(laterCopy), LayerPointsText(later)) << "round " << round;
                ASSERT_EQ(KeyOrderText(fast), KeyOrderText(plain)) << "round " << round;
            }
            if (k == 104 && round % 8 == 2) TurnBoth(plain, fast, 0.5);
            // The first lines by a walk of the tree, the list made after them.
            if (round % 10 == 7) plain.walkTree = fast.walkTree = k < 20;
            if (k % 3 == 0) {
                plain.SweepTo(heights[k]);
                fast.SweepTo(heights[k]);
            } else {
                plain.SweepFlatTo(heights[k]);
                fast.SweepFlatTo(heights[k]);
            }
            ASSERT_EQ(FlatEdgesText(fast), FlatEdgesText(plain)) << "round " << round << " y " << heights[k];
        }
        ASSERT_EQ(KeyOrderText(fast), KeyOrderText(plain)) << "round " << round;
    }
    // Most layers load at once, and some of them with points moved by the snapping.
    EXPECT_GT(atOnce, 200);
    EXPECT_GT(moved, 50);
}

TEST(LayerProcessor, AResetProcessorSweepsLikeANewOne) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0.0, 30.0);
    CLayerProcessor reused;
    for (int round = 0; round < 20; ++round) {
        std::vector<Pt> pts;
        for (int i = 0; i < 7; ++i) pts.emplace_back(coord(rng), coord(rng));
        std::unique_ptr<CLoop> loop(MakeLoop(pts, true));
        std::unique_ptr<CLoop> copy(MakeLoop(pts, true));
        // The reused processor is left mid-sweep, with edges and segments, before the reset.
        reused.Reset();
        reused.AddLoop(*loop);
        CLayerProcessor fresh;
        fresh.AddLoop(*copy);
        EXPECT_EQ(reused.tree.m_nCount, fresh.tree.m_nCount);
        EXPECT_EQ(reused.tree.m_Box.m_ptMin.y, fresh.tree.m_Box.m_ptMin.y);
        EXPECT_EQ(reused.tree.m_Box.m_ptMax.x, fresh.tree.m_Box.m_ptMax.x);
        for (double y = -0.5; y < 31; y += 0.75) {
            reused.AddScanSegments(y);
            fresh.AddScanSegments(y);
            ASSERT_EQ(Crossings(reused), Crossings(fresh)) << "round " << round << " y " << y;
        }
        ASSERT_EQ(reused.segments.GetCount(), fresh.segments.GetCount());
        reused.SweepTo(15.0);
    }
}

TEST(LayerProcessor, AlternatingHatchRunsEveryOtherLineBackwards) {
    Loaded l(Square(0, 0, 10, 10));
    l.processor.AddScanSegments(1);
    l.processor.AddScanSegments(2);
    l.processor.AddScanSegments(3);
    ASSERT_EQ(l.processor.segments.m_nCount, 3);
    l.processor.HatchAlternating();
    EXPECT_EQ(l.processor.segments.m_nCount, 0);
    ASSERT_EQ(l.processor.hatches.m_nCount, 3);
    auto node = l.processor.hatches.m_pNodeHead;
    EXPECT_EQ(Edges(*node->data), (std::vector<std::vector<double>>{{10, 1, 0, 1}}));
    EXPECT_EQ(Edges(*node->pNext->data), (std::vector<std::vector<double>>{{0, 2, 10, 2}}));
    EXPECT_EQ(Edges(*node->pNext->pNext->data), (std::vector<std::vector<double>>{{10, 3, 0, 3}}));
}

TEST(LayerProcessor, ScanSegmentsLinkAlongTheirContourChains) {
    CLayer layer;
    layer.AddLoop(Square(0, 0, 10, 10));
    layer.AddLoop(Square(20, 0, 30, 10));
    CLayerProcessor processor;
    processor.AddLayerLoops(layer);
    processor.AddScanSegments(1);
    processor.AddScanSegments(2);
    processor.AddScanSegments(3);
    ASSERT_EQ(processor.segments.m_nCount, 6);
    const CScanSegment* first = processor.segments.GetHead();
    ASSERT_NE(first->aboveLeft, nullptr);
    EXPECT_EQ(first->aboveLeft, first->aboveRight);
    EXPECT_EQ(first->aboveLeft->left.y, 2.0);
    EXPECT_EQ(first->aboveLeft->belowLeft, first);

    processor.HatchRegions();
    // One zigzag hatch per square; the second starts on the side where the first ended.
    ASSERT_EQ(processor.hatches.m_nCount, 2);
    EXPECT_EQ(Edges(*processor.hatches.GetHead()),
              (std::vector<std::vector<double>>{{0, 1, 10, 1}, {10, 2, 0, 2}, {0, 3, 10, 3}}));
    EXPECT_EQ(Edges(*processor.hatches.GetTail()),
              (std::vector<std::vector<double>>{{30, 1, 20, 1}, {20, 2, 30, 2}, {30, 3, 20, 3}}));
}

TEST(LayerProcessor, NarrowIntervalsMakeNoSegments) {
    Loaded l(MakeLoop({{0, 0}, {0.1, 0}, {0.1, 5}, {0, 5}}, true));
    l.processor.AddScanSegments(1);
    EXPECT_EQ(l.processor.segments.m_nCount, 0);
    EXPECT_EQ(l.processor.activeEdges.m_nCount, 2);
}

}  // namespace
