#include "slicer/offset_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/plane_geometry.h"
#include "slicer/hatch_offseter.h"
#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

constexpr double kPi = 3.141592653589793;
// One grid unit, and the truncation of each of the two coordinates of a computed point.
constexpr double kGridTol = 2.5e-4;

// Counter-clockwise outline of a regular five-pointed star around (cx, cy).
std::vector<Pt> StarPoints(double cx, double cy, double outer, double inner) {
    std::vector<Pt> pts;
    for (int i = 0; i < 10; ++i) {
        const double a = kPi / 2 + i * kPi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return pts;
}

// The outline moved by d to the left of each side, every corner at the crossing of the two
// moved sides (a mitre): the exact offset where no corner gets an arc.
std::vector<Pt> MitredOffset(const std::vector<Pt>& pts, double d) {
    const std::size_t n = pts.size();
    std::vector<Pt> out;
    for (std::size_t i = 0; i < n; ++i) {
        const Pt& p = pts[(i + n - 1) % n];
        const Pt& v = pts[i];
        const Pt& q = pts[(i + 1) % n];
        const double ux = v.first - p.first, uy = v.second - p.second, lu = std::hypot(ux, uy);
        const double wx = q.first - v.first, wy = q.second - v.second, lw = std::hypot(wx, wy);
        // Moved side lines: v + d * left(u) + s u and v + d * left(w) + t w.
        const double ax = v.first - d * uy / lu, ay = v.second + d * ux / lu;
        const double bx = v.first - d * wy / lw, by = v.second + d * wx / lw;
        const double den = ux * wy - uy * wx;
        const double s = ((bx - ax) * wy - (by - ay) * wx) / den;
        out.emplace_back(ax + s * ux, ay + s * uy);
    }
    return out;
}

CLayer* LayerOf(const std::vector<std::vector<Pt>>& loops) {
    auto* layer = new CLayer;
    layer->height = 0.3;
    for (const auto& pts : loops) layer->AddLoop(MakeLoop(pts, true));
    return layer;
}

struct Traced {
    std::vector<Pt> points;  // without the closing repeat
    int level;
    int direction;
};

// The loops of the layer that kept their points.
std::vector<Traced> Kept(CLayer& layer) {
    std::vector<Traced> out;
    layer.BuildNesting();
    for (const CLoop* loop : layer.allLoops) {
        if (loop->GetPointCount() == 0) continue;
        std::vector<Pt> pts = Points(*loop);
        EXPECT_EQ(pts.front(), pts.back()) << "closing point repeated";
        pts.pop_back();
        out.push_back({pts, loop->level, loop->direction});
    }
    return out;
}

// Same cyclic sequence of corners (any start), within tol; collinear in-between points of
// the traced loop are allowed.
bool SameOutline(const std::vector<Pt>& traced, const std::vector<Pt>& expected, double tol) {
    std::vector<Pt> corners;
    const std::size_t n = traced.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Pt& p = traced[(i + n - 1) % n];
        const Pt& v = traced[i];
        const Pt& q = traced[(i + 1) % n];
        const double c =
            (v.first - p.first) * (q.second - v.second) - (v.second - p.second) * (q.first - v.first);
        const double l = std::hypot(v.first - p.first, v.second - p.second) *
                         std::hypot(q.first - v.first, q.second - v.second);
        if (std::fabs(c) > 1e-6 * l) corners.push_back(v);
    }
    if (corners.size() != expected.size()) return false;
    const std::size_t m = corners.size();
    for (std::size_t start = 0; start < m; ++start) {
        bool all = true;
        for (std::size_t i = 0; i < m && all; ++i) {
            const Pt& a = corners[(start + i) % m];
            const Pt& b = expected[i];
            all = std::fabs(a.first - b.first) <= tol && std::fabs(a.second - b.second) <= tol;
        }
        if (all) return true;
    }
    return false;
}

std::string Describe(const std::vector<Traced>& loops) {
    std::string s;
    for (const Traced& t : loops) {
        s += "level " + std::to_string(t.level) + " dir " + std::to_string(t.direction) + ":";
        for (const Pt& p : t.points)
            s += " (" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
        s += "\n";
    }
    return s;
}

std::unique_ptr<CLayer> Offset(CLayer& source, double mm, int shrink, int useIndex = 1) {
    COffsetGraph graph;
    graph.source = &source;
    graph.distance = mm * 10000.0;
    graph.shrink = shrink;
    graph.useIndex = useIndex;
    graph.Build(0.02);
    return std::unique_ptr<CLayer>(graph.MakeLayer(2, source.height));
}

TEST(OffsetGraph, ShrunkSquareIsTheInnerSquare) {
    std::unique_ptr<CLayer> source(LayerOf({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}));
    COffsetGraph graph;
    graph.source = source.get();
    graph.distance = 10000;
    graph.Build(0.02);
    std::unique_ptr<CLayer> layer(graph.MakeLayer(2, 0.3));
    EXPECT_EQ(layer->height, 0.3);
    const std::vector<Traced> kept = Kept(*layer);
    ASSERT_EQ(kept.size(), 1u) << Describe(kept);
    EXPECT_EQ(kept[0].level, 0);
    EXPECT_EQ(kept[0].direction, 1);
    EXPECT_TRUE(SameOutline(kept[0].points, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}, 1e-9)) << Describe(kept);
    // Every traced loop is closed, in millimetres, at the layer's height.
    for (const CLoop* loop : layer->allLoops) {
        EXPECT_EQ(loop->Closed, 1);
        EXPECT_EQ(loop->height, 0.3);
    }
    // The source loops are untouched.
    EXPECT_EQ(Points(*source->loops.GetHead()),
              (std::vector<Pt>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));

    // The edges stay visited: a second trace of the same graph finds nothing.
    std::unique_ptr<CLayer> again(graph.MakeLayer(2, 0.3));
    EXPECT_EQ(again->loops.m_nCount, 0);
}

struct OffsetCase {
    const char* name;
    std::vector<std::vector<Pt>> loops;
    double d;
    int shrink;
    // Expected loops with their level and direction.
    std::vector<Traced> expected;
};

const std::vector<Pt> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<Pt> kL = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
const std::vector<Pt> kStar = StarPoints(10, 10, 10, 4);
const std::vector<Pt> kOuter = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
const std::vector<Pt> kHole = {{5, 5}, {5, 15}, {15, 15}, {15, 5}};  // clockwise

std::vector<OffsetCase> OffsetCases() {
    return {
        {"square_in", {kSquare}, 1.0, 1, {{{{1, 1}, {9, 1}, {9, 9}, {1, 9}}, 0, 1}}},
        // Grown loops come out the other way round: outer boundaries clockwise.
        {"square_out", {kSquare}, 1.0, 0, {{{{-1, -1}, {-1, 11}, {11, 11}, {11, -1}}, 0, 0}}},
        {"L_in", {kL}, 1.0, 1, {{{{1, 1}, {19, 1}, {19, 9}, {9, 9}, {9, 19}, {1, 19}}, 0, 1}}},
        {"L_out",
         {kL},
         0.5,
         0,
         {{{{-0.5, -0.5}, {-0.5, 20.5}, {10.5, 20.5}, {10.5, 10.5}, {20.5, 10.5}, {20.5, -0.5}}, 0, 0}}},
        {"star_in", {kStar}, 0.5, 1, {{MitredOffset(kStar, 0.5), 0, 1}}},
        {"square_with_hole_in",
         {kOuter, kHole},
         1.0,
         1,
         {{{{1, 1}, {19, 1}, {19, 19}, {1, 19}}, 0, 1}, {{{4, 4}, {4, 16}, {16, 16}, {16, 4}}, 1, 0}}},
        {"square_with_hole_out",
         {kOuter, kHole},
         1.0,
         0,
         {{{{-1, -1}, {-1, 21}, {21, 21}, {21, -1}}, 0, 0}, {{{6, 6}, {14, 6}, {14, 14}, {6, 14}}, 1, 1}}},
        // Offsets that swallow a part: the hole grows into the outer boundary and the ring
        // between them vanishes.
        {"ring_closes", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}}, 2.0, 1, {}},
        {"too_thin", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, 1.5, 1, {}},
    };
}

class OffsetGraphShapes : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetGraphShapes, TracedLoopsMatchTheHandComputedOutlines) {
    const OffsetCase& c = GetParam();
    std::unique_ptr<CLayer> source(LayerOf(c.loops));
    std::unique_ptr<CLayer> layer = Offset(*source, c.d, c.shrink);
    const std::vector<Traced> kept = Kept(*layer);
    ASSERT_EQ(kept.size(), c.expected.size()) << Describe(kept);
    for (const Traced& want : c.expected) {
        bool found = false;
        for (const Traced& got : kept) {
            if (got.level == want.level && got.direction == want.direction &&
                SameOutline(got.points, want.points, kGridTol)) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << "missing level " << want.level << "\n" << Describe(kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OffsetGraphShapes, ::testing::ValuesIn(OffsetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OffsetGraph, GrowingASharpTipGivesTheTwoPointArc) {
    // A 20-degree tip at (20, 0): grown outward its turn is sharper than the limit.
    const double tipHalf = 10.0 * kPi / 180;
    std::unique_ptr<CLayer> source(
        LayerOf({{{0, -20 * std::tan(tipHalf)}, {20, 0}, {0, 20 * std::tan(tipHalf)}}}));
    std::unique_ptr<CLayer> layer = Offset(*source, 1.0, 0);
    const std::vector<Traced> kept = Kept(*layer);
    ASSERT_EQ(kept.size(), 1u) << Describe(kept);
    // The tip gets two points (x, -y) and (x, y) at distance 1 / cos(b) from it, b a quarter of
    // the turn: no point lies further out than the mitre would, both lie past the tip.
    const double turn = kPi - 2 * tipHalf;
    const double r = 1.0 / std::cos(turn / 4);
    int nearTip = 0;
    for (const Pt& p : kept[0].points) {
        const double dist = std::hypot(p.first - 20, p.second);
        if (dist < 2.0) {
            ++nearTip;
            EXPECT_NEAR(dist, r, kGridTol);
            EXPECT_GT(p.first, 20.0);
        }
    }
    EXPECT_EQ(nearTip, 2) << Describe(kept);
}

TEST(OffsetGraph, CornerRules) {
    COffsetGraph graph;
    graph.distance = 10000;
    CGridPoint x1, x2;
    // Left turn: the chain runs through the vertex between the two side normals.
    EXPECT_EQ(graph.CornerPoints({0, 0}, {100000, 0}, {100000, 100000}, x1, x2), kGraphCornerThroughVertex);
    EXPECT_EQ(x1, (CGridPoint{100000, 10000}));
    EXPECT_EQ(x2, (CGridPoint{90000, 0}));
    // Right turn of 90 degrees: one mitre point.
    EXPECT_EQ(graph.CornerPoints({0, 0}, {100000, 0}, {100000, -100000}, x1, x2), kGraphCornerMitre);
    EXPECT_EQ(x1, (CGridPoint{110000, 10000}));
    // Straight on: the side normal.
    EXPECT_EQ(graph.CornerPoints({0, 0}, {100000, 0}, {200000, 0}, x1, x2), kGraphCornerMitre);
    EXPECT_EQ(x1, (CGridPoint{100000, 10000}));
    // Turning back (cosine -1 below the limit): two points at D / cos 45 degrees.
    // Turning back (cosine -1 below the limit): a quarter of the turn is 45 degrees, so the
    // two points lie D / cos 45 degrees from V at 45 degrees off each side: V + (D, +-D),
    // truncated towards zero.
    EXPECT_EQ(graph.CornerPoints({0, 0}, {100000, 0}, {0, 0}, x1, x2), kGraphCornerArc);
    EXPECT_EQ(x1.x, 110000);
    EXPECT_NEAR(x1.y, 10000, 1);
    EXPECT_EQ(x2.x, 110000);
    EXPECT_NEAR(x2.y, -10000, 1);
}

struct ContactCase {
    const char* name;
    CGridPoint a, b, c, d;
    int code;
    CGridPoint point;
};

class OffsetGraphContacts : public ::testing::TestWithParam<ContactCase> {};

TEST_P(OffsetGraphContacts, Classify) {
    const ContactCase& k = GetParam();
    COffsetEdge E, F;
    E.start = k.a;
    E.end = k.b;
    F.start = k.c;
    F.end = k.d;
    CGridPoint X{-1, -1};
    EXPECT_EQ(COffsetGraph::ClassifyIntersection(E, F, X), k.code);
    if (k.code == kGraphCrossing || k.code == kGraphTouching) {
        EXPECT_EQ(X, k.point);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OffsetGraphContacts,
    ::testing::Values(
        ContactCase{"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, kGraphCrossing, {5, 5}},
        ContactCase{"crossing_truncated", {0, 0}, {3, 1}, {1, 0}, {1, 3}, kGraphCrossing, {1, 0}},
        ContactCase{"start_on_edge", {0, 0}, {10, 0}, {4, 0}, {4, 5}, kGraphTouching, {4, 0}},
        ContactCase{"end_on_edge", {0, 0}, {10, 0}, {4, 5}, {4, 0}, kGraphTouching, {4, 0}},
        ContactCase{"edge_end_on_other", {4, 0}, {4, 5}, {0, 0}, {10, 0}, kGraphTouching, {4, 0}},
        ContactCase{"shared_end", {0, 0}, {10, 0}, {10, 0}, {10, 5}, kGraphTouching, {10, 0}},
        ContactCase{"collinear", {0, 0}, {10, 0}, {5, 0}, {15, 0}, kGraphCollinear, {}},
        ContactCase{"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, kGraphApart, {}},
        ContactCase{"boxes_apart", {0, 0}, {10, 0}, {20, -5}, {20, 5}, kGraphApart, {}},
        ContactCase{"lines_cross_outside", {0, 0}, {10, 0}, {12, -5}, {13, 5}, kGraphApart, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A graph of two chains given by hand, run through the contact pass.
struct HandGraph {
    COffsetGraph graph;
    void Edge(CGridPoint a, CGridPoint b) {
        auto* e = new COffsetEdge;
        e->start = a;
        e->end = b;
        graph.edges.AddTail(e);
    }
    int VerticesAt(CGridPoint p) const {
        int n = 0;
        for (const COffsetVertex* v : graph.vertices) n += v->point == p ? 1 : 0;
        return n;
    }
};

class OffsetGraphSplit : public ::testing::TestWithParam<int> {};

TEST_P(OffsetGraphSplit, AnEndInsideAnotherEdgeSplitsIt) {
    HandGraph h;
    h.graph.useIndex = GetParam();
    h.Edge({0, 0}, {10, 0});
    h.Edge({4, 5}, {4, 0});
    h.Edge({10, 0}, {10, 5});
    h.Edge({10, 5}, {10, 5});  // zero length: dropped
    h.graph.PrepareGraph();
    EXPECT_EQ(h.graph.edges.m_nCount, 3);
    EXPECT_EQ(h.graph.vertices.m_nCount, 6);
    h.graph.SplitAtIntersections();
    // (0,0)-(4,0), (4,0)-(10,0), (4,5)-(4,0), (10,0)-(10,5).
    EXPECT_EQ(h.graph.edges.m_nCount, 4);
    EXPECT_EQ(h.VerticesAt({4, 0}), 1);
    EXPECT_EQ(h.VerticesAt({10, 0}), 1);  // coinciding ends share one vertex
    for (const COffsetVertex* v : h.graph.vertices) {
        for (const COffsetEdge* e : v->outgoing) EXPECT_EQ(e->from, v);
        for (const COffsetEdge* e : v->incoming) EXPECT_EQ(e->to, v);
    }
    const COffsetVertex* at4 = nullptr;
    for (const COffsetVertex* v : h.graph.vertices) {
        if (v->point == CGridPoint{4, 0}) at4 = v;
    }
    ASSERT_NE(at4, nullptr);
    EXPECT_EQ(at4->incoming.m_nCount, 2);
    EXPECT_EQ(at4->outgoing.m_nCount, 1);
}

TEST_P(OffsetGraphSplit, CollinearOverlapSharesItsEnds) {
    HandGraph h;
    h.graph.useIndex = GetParam();
    h.Edge({0, 0}, {10, 0});
    h.Edge({15, 0}, {5, 0});
    h.graph.PrepareGraph();
    h.graph.SplitAtIntersections();
    // Pieces: (0-5), (5-10) and (15-10), (10-5): the middle stretch twice, both ways.
    EXPECT_EQ(h.graph.edges.m_nCount, 4);
    EXPECT_EQ(h.VerticesAt({5, 0}), 1);
    EXPECT_EQ(h.VerticesAt({10, 0}), 1);
    int middle = 0;
    for (const COffsetEdge* e : h.graph.edges) {
        const int lo = std::min(e->from->point.x, e->to->point.x),
                  hi = std::max(e->from->point.x, e->to->point.x);
        if (lo == 5 && hi == 10) ++middle;
    }
    EXPECT_EQ(middle, 2);
}

INSTANTIATE_TEST_SUITE_P(Search, OffsetGraphSplit, ::testing::Values(0, 1), [](const auto& info) {
    return info.param ? std::string("Indexed") : std::string("AllPairs");
});

TEST(OffsetGraph, TracingPrefersTheSharpestLeftTurnAndStopsAgainstTheFlow) {
    HandGraph h;
    // Into (10, 0) from the left; out straight on, out to the left, and one edge arriving.
    h.Edge({0, 0}, {10, 0});
    h.Edge({10, 0}, {20, 0});
    h.Edge({10, 0}, {10, 10});
    h.Edge({10, -10}, {10, 0});
    h.graph.PrepareGraph();
    h.graph.SplitAtIntersections();
    const COffsetEdge* in = h.graph.edges.GetHead();
    int flag = 0;
    const COffsetEdge* next = COffsetGraph::NextEdge(*in, flag);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(next->to->point, (CGridPoint{10, 10}));

    HandGraph back;
    back.Edge({0, 0}, {10, 0});
    back.Edge({10, 0}, {20, 0});
    back.Edge({10, 10}, {10, 0});  // arriving from the left side
    back.graph.PrepareGraph();
    back.graph.SplitAtIntersections();
    next = COffsetGraph::NextEdge(*back.graph.edges.GetHead(), flag);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(flag, -1);
}

// Star, L, holes and many small islands: the cell index and the all-pairs search give the
// same traced layer, point for point.
TEST(OffsetGraph, IndexedContactSearchMatchesAllPairs) {
    std::vector<std::vector<std::vector<Pt>>> sources = {
        {kStar}, {kL}, {kOuter, kHole}, {StarPoints(0, 0, 30, 12), StarPoints(50, 0, 20, 5)}};
    std::vector<std::vector<Pt>> islands;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j)
            islands.push_back(StarPoints(i * 7.3, j * 6.1, 3.5, 1.6 + 0.1 * ((i + j) % 3)));
    }
    sources.push_back(islands);
    for (double d : {0.3, 1.0}) {
        for (int shrink : {0, 1}) {
            for (const auto& loops : sources) {
                std::unique_ptr<CLayer> a(LayerOf(loops));
                std::unique_ptr<CLayer> b(LayerOf(loops));
                std::unique_ptr<CLayer> plain = Offset(*a, d, shrink, 0);
                std::unique_ptr<CLayer> indexed = Offset(*b, d, shrink, 1);
                ASSERT_EQ(plain->allLoops.m_nCount, indexed->allLoops.m_nCount);
                CLoopList::CNode* p = plain->allLoops.m_pNodeHead;
                CLoopList::CNode* q = indexed->allLoops.m_pNodeHead;
                for (; p != nullptr; p = p->pNext, q = q->pNext) {
                    EXPECT_EQ(Points(*p->data), Points(*q->data));
                    EXPECT_EQ(p->data->level, q->data->level);
                    EXPECT_EQ(p->data->direction, q->data->direction);
                }
            }
        }
    }
}

// Largest distance from a point of one set of loops to the outline of the other.
double FarthestFrom(const std::vector<Traced>& from, const std::vector<Traced>& to) {
    double worst = 0;
    for (const Traced& f : from) {
        for (const Pt& p : f.points) {
            double best = 1e30;
            for (const Traced& t : to) {
                const std::size_t n = t.points.size();
                for (std::size_t i = 0; i < n; ++i) {
                    const Pt& a = t.points[i];
                    const Pt& b = t.points[(i + 1) % n];
                    best = std::min(
                        best, PointSegmentDistance2(CPoint2D(p.first, p.second), CPoint2D(a.first, a.second),
                                                    CPoint2D(b.first, b.second)));
                }
            }
            worst = std::max(worst, std::sqrt(best));
        }
    }
    return worst;
}

class OffsetGraphAgainstScanLines : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetGraphAgainstScanLines, OutlinesAgreeWithinTheRasterStep) {
    const OffsetCase& c = GetParam();
    constexpr double kStep = 0.05;
    std::unique_ptr<CLayer> a(LayerOf(c.loops));
    std::unique_ptr<CLayer> graphLayer = Offset(*a, c.d, c.shrink);
    std::unique_ptr<CLayer> b(LayerOf(c.loops));
    CHatchOffseter offseter;
    offseter.step = kStep;
    offseter.source = b.get();
    offseter.distance = c.d;
    offseter.shrink = c.shrink;
    offseter.cosLimit = -0.5;
    std::unique_ptr<CLayer> scanLayer(offseter.MakeLayer(0, 0.3, 0.02));
    const std::vector<Traced> exact = Kept(*graphLayer);
    std::vector<Traced> scanned;
    for (const CLoop* loop : scanLayer->loops) {
        std::vector<Pt> pts = Points(*loop);
        if (pts.size() < 2) continue;
        pts.pop_back();
        scanned.push_back({pts, 0, loop->direction});
    }
    ASSERT_EQ(exact.size(), scanned.size()) << Describe(exact) << "scan:\n" << Describe(scanned);
    // A raster step, and a quarter of one more at the star's sharp tips, which end between
    // two scan lines.
    const double tol = 1.25 * kStep;
    EXPECT_LE(FarthestFrom(scanned, exact), tol);
    EXPECT_LE(FarthestFrom(exact, scanned), tol);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OffsetGraphAgainstScanLines, ::testing::ValuesIn(OffsetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OffsetGraph, ModeOneHandsTheJobToTheScanLineOffsetter) {
    std::unique_ptr<CLayer> source(LayerOf({kSquare}));
    COffsetGraph graph;
    graph.source = source.get();
    graph.distance = 10000;
    std::unique_ptr<CLayer> layer(graph.MakeLayer(1, 0.7));
    EXPECT_EQ(layer->height, 0.7);
    EXPECT_GT(layer->hatches.m_nCount, 0);
    ASSERT_EQ(layer->loops.m_nCount, 1);
    CLoop* loop = layer->loops.GetHead();
    const CBoundBox2D box = loop->CalcBoundBox();
    EXPECT_NEAR(box.m_ptMin.x, 1.0, 0.2);
    EXPECT_NEAR(box.m_ptMax.y, 9.0, 0.2);
}

TEST(OffsetGraph, NoSourceOrTinyLoopsGiveAnEmptyLayer) {
    COffsetGraph graph;
    graph.Build(0.02);
    std::unique_ptr<CLayer> none(graph.MakeLayer(2, 1.0));
    EXPECT_EQ(none->loops.m_nCount, 0);
    // Three corners round to one grid point: no chain.
    std::unique_ptr<CLayer> source(LayerOf({{{0, 0}, {0.00001, 0}, {0.00001, 0.00001}}}));
    graph.source = source.get();
    graph.Build(0.02);
    EXPECT_EQ(graph.edges.m_nCount, 0);
}

}  // namespace
