// The crossings of an open surface's cut worked out from its own edges equal, bit for bit,
// those of a layer processor's sweep over it, and so do the cut's points afterwards (the
// sweep's tree snaps them in place): on loops whose heights come within the tree's
// tolerance of each other singly, in groups and strung out, on open pieces, coincident
// points and turned copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "slicer/hatch_offseter.h"
#include "slicer/part_slice.h"
#include "slicer_fixtures.h"

namespace {

using namespace slicer_test;

void PutDouble(std::string& out, double v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
}

// Every scan line's points, bit for bit, with the layout.
std::string LineBytes(const CHatchOffseter& lines) {
    std::string out;
    PutDouble(out, lines.firstY);
    PutDouble(out, lines.step);
    PutDouble(out, lines.count);
    for (int j = 0; j < lines.count; ++j) {
        const CPoint2DList* line = lines.scanLines[j];
        PutDouble(out, line == nullptr ? -1 : line->m_nCount);
        if (line == nullptr) continue;
        for (const CPoint2D& p : *line) {
            PutDouble(out, p.x);
            PutDouble(out, p.y);
        }
    }
    return out;
}

std::string PointBytes(const CLayer& layer) {
    std::string out;
    for (const CLoop* loop : layer.loops) {
        PutDouble(out, loop->GetPointCount());
        for (const CPoint2D& p : *loop->points) {
            PutDouble(out, p.x);
            PutDouble(out, p.y);
        }
    }
    return out;
}

struct CrossingCase {
    const char* name;
    std::function<void(CLayer&)> build;
};

void PrintTo(const CrossingCase& c, std::ostream* os) {
    *os << c.name;
}

// A ring of n points around (cx, cy) whose heights are rounded to `grid` and then moved by
// one of `offsets` (the generator's choice): many heights meet within the tree's tolerance.
CLoop* JitteredRing(std::mt19937& random, double cx, double cy, double r, int n, double grid,
                    const std::vector<double>& offsets, bool closed) {
    std::vector<Pt> pts;
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n;
        const double wobble = 1.0 + 0.15 * std::sin(7 * a);
        const double x = cx + r * wobble * std::cos(a);
        double y = cy + r * wobble * std::sin(a);
        y = std::round(y / grid) * grid + offsets[random() % offsets.size()];
        pts.emplace_back(x, y);
    }
    return MakeLoop(pts, closed);
}

const std::vector<double> kNear = {0.0, 3e-7, 6e-7, 9e-7, 1.2e-6, 1.6e-6, 2.5e-6};

class OpenSurfaceCrossings : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(OpenSurfaceCrossings, EdgesGiveTheSweepsCrossingsAndSnapping) {
    for (double degrees : {0.0, 45.0, 90.0, 135.0}) {
        for (const auto& [spacing, fromGrid] : {std::pair{0.02, false}, std::pair{0.2, true}}) {
            CLayer fast, plain;
            GetParam().build(fast);
            GetParam().build(plain);
            CHatchOffseter a, b;
            CPartSlice::ScanCrossings(fast, degrees, a, spacing, fromGrid, false);
            CPartSlice::ScanCrossings(plain, degrees, b, spacing, fromGrid, true);
            ASSERT_GT(b.count, 0);
            EXPECT_TRUE(LineBytes(a) == LineBytes(b)) << degrees << " degrees, spacing " << spacing;
            EXPECT_TRUE(PointBytes(fast) == PointBytes(plain)) << degrees << " degrees, spacing " << spacing;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, OpenSurfaceCrossings,
    ::testing::Values(
        // Heights far apart: nothing snaps.
        CrossingCase{"Squares",
                     [](CLayer& l) {
                         l.AddLoop(Square(0, 0, 10, 10));
                         l.AddLoop(Square(2, 2, 4, 4, true));
                         l.AddLoop(MakeLoop({{-3, 1}, {12, 5.5}, {-2, 8}}, false));
                     }},
        // Rounded heights with small offsets: groups of two, tight groups and groups strung
        // out over more than the tolerance.
        CrossingCase{"JitteredRings",
                     [](CLayer& l) {
                         std::mt19937 random(7);
                         l.AddLoop(JitteredRing(random, 0, 0, 10, 3000, 0.003, kNear, true));
                         l.AddLoop(JitteredRing(random, 1, -1, 4, 1500, 0.003, kNear, true));
                         l.AddLoop(JitteredRing(random, 20, 3, 6, 800, 0.003, kNear, false));
                     }},
        // Exactly equal heights on both sides of a mirrored ring, a few within the tolerance.
        CrossingCase{"MirroredRing",
                     [](CLayer& l) {
                         std::mt19937 random(11);
                         l.AddLoop(JitteredRing(random, 0, 0, 8, 4000, 0.001, {0.0, 0.0, 0.0, 5e-7}, true));
                     }},
        // Open pieces ending where others start (the linker's joins leave equal points next
        // to each other), and a ring whose ends meet within the point tolerance only.
        CrossingCase{"CoincidentPoints",
                     [](CLayer& l) {
                         l.AddLoop(MakeLoop({{0, 0}, {5, 1}, {5, 1}, {9, 6}}, false));
                         l.AddLoop(MakeLoop({{9, 6}, {3, 9}, {0, 0.00005}}, false));
                         l.AddLoop(MakeLoop({{1, 1}, {4, 2}, {2, 5}, {1.00002, 1.00003}}, false));
                     }},
        // Nearly all heights within a thousandth and one far above: the even buckets of the
        // height range take them in a few buckets, out of order.
        CrossingCase{"HeightsCrowdedLow",
                     [](CLayer& l) {
                         std::mt19937 random(5);
                         std::vector<Pt> pts;
                         for (int k = 0; k < 3000; ++k)
                             pts.emplace_back(0.01 * k, 1e-6 * static_cast<double>(random() % 1000));
                         pts.emplace_back(15, 40);
                         l.AddLoop(MakeLoop(pts, true));
                         l.AddLoop(MakeLoop({{2, 0.0004}, {7, 30}, {9, 0.0002}}, false));
                     }},
        // A piece with a point within the tolerance of a point of another piece.
        CrossingCase{"NearPoints",
                     [](CLayer& l) {
                         l.AddLoop(MakeLoop({{0, 0}, {6, 3}, {2, 7}}, true));
                         l.AddLoop(MakeLoop({{6.0000005, 3.0000004}, {8, 9}, {9, 1}}, true));
                     }},
        // Edges that cross one another far from any vertex: a star drawn in one stroke and
        // two long slivers over it, so the crossings change order between lines where no
        // vertex is passed.
        CrossingCase{"EdgesCrossBetweenVertices",
                     [](CLayer& l) {
                         std::vector<Pt> star;
                         for (int k = 0; k < 7; ++k) {
                             const double a = 2 * 3.141592653589793 * ((3 * k) % 7) / 7 + 0.1;
                             star.emplace_back(10 * std::cos(a), 10 * std::sin(a));
                         }
                         l.AddLoop(MakeLoop(star, true));
                         l.AddLoop(MakeLoop({{-12, -9}, {12, 8.5}, {12, 9}}, true));
                         l.AddLoop(MakeLoop({{12, -9.3}, {-12, 9.1}, {-12, 8.7}}, false));
                     }},
        // Lines with a single pair of crossings over long runs without a vertex: two lone
        // edges that cross halfway (the pair swaps), and a square whose side lies on x = 0
        // (a crossing of 0 on every line).
        CrossingCase{"OnePairSwapsAndMeetsZero",
                     [](CLayer& l) {
                         l.AddLoop(MakeLoop({{-5, 0.05}, {5, 10.05}}, false));
                         l.AddLoop(MakeLoop({{5, 0.05}, {-5, 10.05}}, false));
                         l.AddLoop(Square(0, 12.01, 3, 15.01));
                         l.AddLoop(MakeLoop({{-4, 16.03}, {-1, 21.03}, {-7, 19.03}}, true));
                     }},
        // One pair over thousands of lines (their nodes from many blocks of the pool), a
        // vertex, and again.
        CrossingCase{"LonePairOverManyBlocks",
                     [](CLayer& l) {
                         l.AddLoop(MakeLoop(
                             {{0, 0.013}, {3, 60.017}, {1, 61.019}, {2.5, 131.011}, {-2, 70.003}}, true));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The loops `build` makes, crossed directly and by the sweep, give the same lines and leave
// the same points.
void ExpectCrossedAsSwept(const std::function<void(CLayer&)>& build, double degrees, double spacing,
                          bool fromGrid, const std::string& what) {
    CLayer fast, plain;
    build(fast);
    build(plain);
    CHatchOffseter a, b;
    CPartSlice::ScanCrossings(fast, degrees, a, spacing, fromGrid, false);
    CPartSlice::ScanCrossings(plain, degrees, b, spacing, fromGrid, true);
    EXPECT_TRUE(LineBytes(a) == LineBytes(b)) << what << ", " << degrees << " degrees";
    EXPECT_TRUE(PointBytes(fast) == PointBytes(plain)) << what << ", " << degrees << " degrees";
}

// Heights a few subnormals apart (and 0 beside -0) have a range without even buckets; they
// snap to one height, which leaves no line, and the points as the sweep leaves them.
TEST(OpenSurfaceCrossingsAlone, SubnormalHeightsSnapAsSwept) {
    const double tiny = 4.9406564584124654e-324;
    auto build = [tiny](CLayer& l) {
        l.AddLoop(MakeLoop({{0, 0.0}, {3, tiny}, {6, -0.0}, {9, 2 * tiny}, {5, 3 * tiny}}, true));
        l.AddLoop(MakeLoop({{1, tiny}, {4, 0.0}, {8, 3 * tiny}}, false));
    };
    for (double degrees : {0.0, 90.0}) ExpectCrossedAsSwept(build, degrees, 0.02, false, "subnormal heights");
}

// Loops with an x beyond the direct range, at its edge, or not a number or infinite, or a
// height not a number, first or later, are crossed as the sweep crosses them (far heights
// would make lines beyond count).
TEST(OpenSurfaceCrossingsAlone, OddCoordinatesCrossAsSwept) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::vector<std::pair<const char*, std::vector<Pt>>> odd = {
        {"x far", {{1, 1}, {2e8, 7}, {1, 2}}},
        {"x at the edge", {{1, 1}, {1e8, 7}, {1, 2}}},
        {"x not a number", {{1, 1}, {nan, 7}, {1, 2}}},
        {"y not a number", {{1, 1}, {3, nan}, {1, 2}}},
        {"x infinite", {{1, 1}, {-inf, 7}, {1, 2}}},
    };
    for (const auto& [name, pts] : odd) {
        for (const bool first : {true, false}) {
            auto build = [&, pts = pts](CLayer& l) {
                if (!first) l.AddLoop(Square(0, 0, 10, 10));
                l.AddLoop(MakeLoop(pts, true));
                l.AddLoop(Square(2, 2, 4, 4, true));
            };
            // Turned, a far or infinite x would be a far height.
            for (double degrees : {0.0, std::isnan(pts[1].first + pts[1].second) ? 45.0 : 0.0})
                ExpectCrossedAsSwept(build, degrees, 0.2, true, std::string(name) + (first ? ", first" : ", later"));
        }
    }
}

// Turned copies with flat runs just above a line, their heights within the tolerance of each
// other (the tree's shape decides some of them), and one end dipping below the line: where
// the dip comes first its edge crosses the line from a point inserted before the undecided
// ones, where it comes last from one of those (the tree then decides).
TEST(OpenSurfaceCrossingsAlone, TurnedFlatsAboveALineCrossAsSwept) {
    for (double degrees : {45.0, 90.0, 135.0}) {
        const double c = std::cos(degrees / 180.0 * 3.141592653589793);
        const double sn = std::sin(degrees / 180.0 * 3.141592653589793);
        auto build = [c, sn](CLayer& l) {
            std::mt19937 random(3);
            for (int run = 0; run < 200; ++run) {
                // Points given in the turned copy's frame.
                const double line = 0.2 * (run - 100), x0 = 0.05 * run;
                std::vector<Pt> turned;
                const Pt dip(x0 - 0.0035, line - 4e-5);
                if (run % 2 == 0) turned.push_back(dip);
                for (int k = 0; k < 12; ++k)
                    turned.emplace_back(x0 + 0.0025 * k, line + 1e-7 + kNear[random() % kNear.size()]);
                if (run % 2 == 1) turned.push_back(dip);
                turned.emplace_back(x0 + 0.04, line + 0.05);
                turned.emplace_back(x0 + 0.01, line + 0.09);
                std::vector<Pt> pts;
                for (const auto& [u, w] : turned) pts.emplace_back(u * c + w * sn, w * c - u * sn);
                l.AddLoop(MakeLoop(pts, true));
            }
        };
        ExpectCrossedAsSwept(build, degrees, 0.2, true, "flats above lines");
    }
}

}  // namespace
