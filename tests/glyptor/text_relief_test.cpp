// Text relief through the exported interface, with Debian fonts. The checks do not depend
// on which diagonals the triangulation picks or on the order of the triangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "glyptor/image_process.h"
#include "relief_mesh_checks.h"

using glyptor_test::RecordingDelegate;

namespace {

// Turns text into a triangle solid through CImageProcess::OpenImage and judges the result as plain
// geometry, with no reference mesh. TextSolid builds the triangles for most tests. OutlineEdges
// recovers the letter outlines from the walls' bottom edges, and InsideOutline tests points
// against those edges, so an error in the walls shows in the hole and area checks too. The other
// tests call the engine directly for empty input, appending, a missing font file and a font held
// in memory.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
// Passed as the last argument of OpenImage and expected back exactly as the z of the top face; the
// plane tests compare with == and no tolerance.
constexpr double kHeight = 15;

using P3 = std::tuple<double, double, double>;

// A tuple compares by value and has an order, so a vertex can be a map key. Two triangles share a
// vertex only when all three coordinates are equal.
P3 At(const double* p) {
    return {p[0], p[1], p[2]};
}

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
// After a failed call the caller still gets whatever the vector holds.
std::vector<Surface> TextSolid(const char* font, const std::wstring& text, double size = 120) {
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    EXPECT_EQ(engine.OpenImage(font, text.c_str(), static_cast<int>(text.size()), surfaces, &delegate, size,
                               0.5, 0.1, 90, kHeight),
              0);
    return surfaces;
}

bool OnPlane(const Surface& s, double z) {
    return s.p1[2] == z && s.p2[2] == z && s.p3[2] == z;
}

// The sign gives the winding seen from above: (0,0), (1,0), (0,1) yields 0.5, and swapping the
// last two points yields -0.5.
double Area2D(const Surface& s) {
    return ((s.p2[0] - s.p1[0]) * (s.p3[1] - s.p1[1]) - (s.p2[1] - s.p1[1]) * (s.p3[0] - s.p1[0])) / 2;
}

// The outline edges: the bottom edge (v1 -> v2) of the first triangle of every wall.
std::vector<std::array<double, 4>> OutlineEdges(const std::vector<Surface>& surfaces) {
    std::vector<std::array<double, 4>> edges;
    for (const Surface& s : surfaces) {
        // The vertex order matters: only a triangle whose first two points lie on the ground and
        // whose third is on top matches, so each wall adds one edge. The direction p1 to p2 is
        // kept, because the area sum and the closed-loop check depend on it.
        if (s.p1[2] == 0 && s.p2[2] == 0 && s.p3[2] == kHeight) {
            edges.push_back({s.p1[0], s.p1[1], s.p2[0], s.p2[1]});
        }
    }
    return edges;
}

// Even-odd test against every outline: inside the letters, outside their holes.
bool InsideOutline(const std::vector<std::array<double, 4>>& edges, double x, double y) {
    bool inside = false;
    for (const auto& e : edges) {
        const double y1 = e[1], y2 = e[3];
        // One comparison result covers y1 == y, so a vertex lying exactly on the scan line isn't
        // counted for both of its edges. A horizontal edge never passes, which keeps the division
        // below from dividing by zero.
        if ((y1 > y) != (y2 > y)) {
            // The x at which the edge crosses the scan line. An edge from (0,0) to (10,10) at y =
            // 4 gives 4, so a point at x = 3 toggles and one at x = 5 doesn't.
            const double xc = e[0] + (y - y1) * (e[2] - e[0]) / (y2 - y1);
            if (xc > x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

struct GlyphCase {
    const char* font;
    const wchar_t* text;
    int holes;  // top-face holes expected at least
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Only the first
// character is shown, so "O" appears as U+4f.
void PrintTo(const GlyphCase& c, std::ostream* os) {
    *os << "U+" << std::hex << static_cast<unsigned>(c.text[0]);
}

class TextSolidOf : public testing::TestWithParam<GlyphCase> {};

TEST_P(TextSolidOf, IsClosedMirroredAndKeepsItsHoles) {
    const GlyphCase c = GetParam();
    const std::vector<Surface> surfaces = TextSolid(c.font, c.text);
    // Stops here on a near-empty result, since an empty list would pass many of the checks below
    // without testing anything.
    ASSERT_GT(surfaces.size(), 10u);

    // Closed: every edge is shared by exactly two triangles.
    std::map<std::pair<P3, P3>, int> edges;
    for (const Surface& s : surfaces) {
        const P3 v[3] = {At(s.p1), At(s.p2), At(s.p3)};
        for (int k = 0; k < 3; ++k) {
            const P3 a = v[k], b = v[(k + 1) % 3];
            // The smaller endpoint goes first, so both directions of an edge count under one key.
            // The count therefore says nothing about winding, which is checked separately.
            ++edges[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
        }
    }
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 2);
    }
    EXPECT_TRUE(glyptor_test::EdgesBalanced(surfaces));  // and consistently wound
    EXPECT_GT(glyptor_test::SignedVolume(surfaces), 0);
    EXPECT_EQ(glyptor_test::NormalConventionViolations(surfaces), 0);

    // Top and bottom mirror each other; the top faces up, the bottom down.
    std::multiset<std::array<P3, 3>> tops, bottoms;
    double topArea = 0;
    for (const Surface& s : surfaces) {
        // With z set to 0 and the corners sorted, a top triangle and its mirrored bottom one
        // become equal although they are wound in opposite directions. The multisets also compare
        // how often each triangle occurs.
        std::array<P3, 3> flat = {P3{s.p1[0], s.p1[1], 0}, P3{s.p2[0], s.p2[1], 0}, P3{s.p3[0], s.p3[1], 0}};
        std::sort(flat.begin(), flat.end());
        if (OnPlane(s, kHeight)) {
            tops.insert(flat);
            topArea += Area2D(s);
            EXPECT_GT(Area2D(s), 0);
        } else if (OnPlane(s, 0)) {
            bottoms.insert(flat);
            EXPECT_LT(Area2D(s), 0);
        }
    }
    EXPECT_EQ(tops, bottoms);

    // The top covers the letters minus their holes: the outlines' signed area.
    const auto outline = OutlineEdges(surfaces);
    double loopArea = 0;
    for (const auto& e : outline) {
        // Shoelace sum over directed edges: a hole runs the other way and subtracts itself. A
        // square of side 10 with a square hole of side 4 gives 100 - 16 = 84.
        loopArea += (e[0] * e[3] - e[2] * e[1]) / 2;
    }
    EXPECT_NEAR(topArea, std::fabs(loopArea), 1e-6 * topArea);

    // No top triangle lies in a hole or outside the letters.
    for (const Surface& s : surfaces) {
        if (OnPlane(s, kHeight)) {
            // The centroid lies strictly within its triangle, so the point test isn't made on an
            // outline edge.
            const double cx = (s.p1[0] + s.p2[0] + s.p3[0]) / 3, cy = (s.p1[1] + s.p2[1] + s.p3[1]) / 3;
            ASSERT_TRUE(InsideOutline(outline, cx, cy)) << cx << "," << cy;
        }
    }

    // Holes show as outline loops wound the other way: count the outlines by their start.
    int loops = 0;
    std::map<std::pair<double, double>, int> outgoing;
    for (const auto& e : outline) {
        ++outgoing[{e[0], e[1]}];
    }
    for (const auto& e : outline) {
        // Adds one for each edge whose end is no edge's start, so zero means that no outline
        // breaks off.
        loops += outgoing.count({e[2], e[3]}) ? 0 : 1;
    }
    EXPECT_EQ(loops, 0);  // every outline is a closed loop
    // Asks for at least four edges per outline: a letter with one hole needs 8.
    EXPECT_GE(static_cast<int>(outline.size()), 4 * (1 + c.holes));
}

INSTANTIATE_TEST_SUITE_P(Glyphs, TextSolidOf,
                         testing::Values(GlyphCase{kDejaVu, L"O", 1}, GlyphCase{kDejaVu, L"B", 2},
                                         GlyphCase{kDejaVu, L"8", 2}, GlyphCase{kDroid, L"\u56de", 1},
                                         GlyphCase{kDroid, L"\u56fd", 1}, GlyphCase{kDejaVu, L"Ab 8", 3}));

TEST(TextRelief, HoleOfOIsEmptyAndWalled) {
    const std::vector<Surface> surfaces = TextSolid(kDejaVu, L"O");
    const auto box = glyptor_test::BoundingBox(surfaces);
    const double cx = (box.lo[0] + box.hi[0]) / 2, cy = (box.lo[1] + box.hi[1]) / 2;
    EXPECT_FALSE(InsideOutline(OutlineEdges(surfaces), cx, cy));
    EXPECT_EQ(box.lo[2], 0);
    EXPECT_EQ(box.hi[2], kHeight);
    EXPECT_LE(box.hi[1], 0);  // y = -row
}

TEST(TextRelief, NestedOutlineIsSolidAgain) {
    // U+56DE: a square ring with a square ring inside its hole.
    const std::vector<Surface> surfaces = TextSolid(kDroid, L"\u56de");
    const auto box = glyptor_test::BoundingBox(surfaces);
    const double cx = (box.lo[0] + box.hi[0]) / 2, cy = (box.lo[1] + box.hi[1]) / 2;
    const auto outline = OutlineEdges(surfaces);
    // The centre is in the inner ring's hole; a point between the rings is in the outer hole.
    EXPECT_FALSE(InsideOutline(outline, cx, cy));
    int solidBands = 0;
    bool previous = false;
    for (double x = box.lo[0] + 0.5; x < box.hi[0]; x += 1) {
        const bool inside = InsideOutline(outline, x, cy + 0.25);
        // Adds one only on a step from outside to inside, so a band several samples wide counts
        // once.
        solidBands += inside && !previous;
        previous = inside;
    }
    EXPECT_EQ(solidBands, 4);  // outer left, inner left, inner right, outer right
}

// Spaces, a length of zero and a null font path all return 0. The three calls share one delegate,
// so the single count at the end covers them all.
TEST(TextRelief, SpacesOnlyOrNothingEmitsNothing) {
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    EXPECT_EQ(engine.OpenImage(kDejaVu, L"   ", 3, surfaces, &delegate, 120, 0.5, 0.1, 90, kHeight), 0);
    EXPECT_EQ(engine.OpenImage(kDejaVu, L"A", 0, surfaces, &delegate, 120, 0.5, 0.1, 90, kHeight), 0);
    EXPECT_EQ(engine.OpenImage(static_cast<const char*>(nullptr), L"A", 1, surfaces, &delegate, 120, 0.5, 0.1,
                               90, kHeight),
              0);
    EXPECT_EQ(delegate.addCalls, 0);
}

TEST(TextRelief, AppendsToTheGivenVector) {
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces(1);
    // A marker value that shows whether the element already in the vector survives the call.
    surfaces[0].p1[0] = 1234;
    engine.OpenImage(kDejaVu, L"I", 1, surfaces, &delegate, 120, 0.5, 0.1, 90, kHeight);
    EXPECT_EQ(delegate.clearCalls, 0);
    ASSERT_GT(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0].p1[0], 1234);
}

TEST(TextRelief, EachSpaceAdvancesBySpaceAndGap) {
    // Measures the right edge of the whole text. The compared texts differ only in their spaces,
    // so the letters' own widths cancel out.
    auto right = [](const std::wstring& text) {
        return glyptor_test::BoundingBox(TextSolid(kDejaVu, text, 100)).hi[0];
    };
    // trunc(100 x (0.5 + 0.1)) = 60 per space.
    EXPECT_EQ(right(L"I  I") - right(L"I I"), 60);
    EXPECT_EQ(right(L"I   I") - right(L"I I"), 120);
}

TEST(TextRelief, LeavesTheProcessLocaleAlone) {
    // A null second argument only queries the locale. The text is copied because a later setlocale
    // call may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    TextSolid(kDroid, L"\u4e2d");
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
}

TEST(TextRelief, MissingFontThrows) {
    CImageProcess engine;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces;
    EXPECT_THROW(
        engine.OpenImage("/nonexistent/font.ttf", L"A", 1, surfaces, &delegate, 120, 0.5, 0.1, 90, kHeight),
        std::runtime_error);
}

TEST(TextRelief, FontFromMemoryRunsTheTextShape) {
    std::ifstream file(kDejaVu, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> font((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    ASSERT_FALSE(font.empty());
    CImageProcess engine;
    // Set to values unlike the zeros passed as the call's last two arguments; both must still be
    // there afterwards.
    engine.m_fUserheight = 7;
    engine.m_fSubstrateHeight = 2;
    RecordingDelegate delegate;
    std::vector<Surface> surfaces(3);
    EXPECT_EQ(engine.OpenImage(font.data(), static_cast<long>(font.size()), L"T", 1, surfaces, &delegate, 40,
                               0.5, 0.1, 0, 0),
              0);
    // Here the delegate is asked for one clear, whereas the call with a font path appends and asks
    // for none.
    EXPECT_EQ(delegate.clearCalls, 1);
    EXPECT_GT(surfaces.size(), 10u);
    EXPECT_EQ(engine.GetShape(), 9);
    EXPECT_EQ(engine.m_Method, 2);
    EXPECT_FLOAT_EQ(engine.m_fUserheight, 7);
    EXPECT_FLOAT_EQ(engine.m_fSubstrateHeight, 2);
    EXPECT_DOUBLE_EQ(engine.m_fh, 50);
    EXPECT_DOUBLE_EQ(engine.m_fw, 50.0 * 80 / 120);
    EXPECT_TRUE(glyptor_test::EdgesBalanced(surfaces));
}

}  // namespace
