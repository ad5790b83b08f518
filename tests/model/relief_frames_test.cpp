// The built-in relief frames against the sizes, spans and first rows the program has always
// used, and the surface helpers of the framed relief shapes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <utility>

#include "model/relief_frames.h"
#include "model/t_model.h"
#include "support/mesh_checks.h"

namespace {

// One row per built-in frame, holding what the tests below expect of it: counts, bounds before the
// shift, the shift, the first three vertices and index triples, the stored name and the number of
// windows through the solid. The frame is kept as a function pointer, so the mesh is fetched
// inside each test and not while the table is initialised.
struct FrameCase {
    const char* label;
    const ReliefFrameMesh& (*frame)();
    int vertices, triangles;
    float lo[3], hi[3];
    float shift[3];
    float first[3][3];
    int firstTriangles[3][3];
    const wchar_t* name;
    int genus;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label where it would
// otherwise dump the bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.label;
}

const FrameCase kFrames[] = {
    {"template",
     TemplateReliefFrame,
     562,
     1136,
     {-144.958f, -53.677f, -9.735f},
     {5.026f, 26.823f, 124.177f},
     {70, 0, -70},
     {{-58.16f, 6.7898f, -3.6718f}, {-58.4356f, 26.8227f, -1.9669f}, {-53.9184f, 21.7897f, -1.5311f}},
     {{2, 350, 0}, {2, 0, 1}, {2, 1, 351}},
     L"T001.zq3",
     4},
    {"photo frame",
     PhotoReliefFrame,
     373,
     742,
     {-4.999f, -7.206f, -36.194f},
     {115.002f, 38.25f, 13.05f},
     {0, 0, 0},
     {{113.919f, -6.7294f, 13.0159f}, {108.748f, 1.8287f, 12.4097f}, {114.25f, -6.4597f, 12.9959f}},
     {{163, 164, 167}, {163, 167, 6}, {6, 167, 168}},
     L"PhotoFrame.zq3",
     0},
};

class ReliefFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(ReliefFrame, SizesSpansAndFirstRows) {
    const FrameCase& c = GetParam();
    const ReliefFrameMesh& f = c.frame();
    // Fatal, unlike the checks further down: the loops read the arrays as far as these counts, so
    // a wrong count must end the test first.
    ASSERT_EQ(f.vertexCount, c.vertices);
    ASSERT_EQ(f.triangleCount, c.triangles);
    EXPECT_STREQ(f.name, c.name);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(f.shift[a], c.shift[a]);
    // Starting with an inverted box lets the first vertex replace both bounds on each axis.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int v = 0; v < f.vertexCount; ++v)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::fmin(lo[a], f.vertices[v][a]);
            hi[a] = std::fmax(hi[a], f.vertices[v][a]);
        }
    for (int a = 0; a < 3; ++a) {
        // The table gives the bounds to three decimals, so half a unit of the last one is allowed.
        EXPECT_NEAR(lo[a], c.lo[a], 5e-4) << "axis " << a;
        EXPECT_NEAR(hi[a], c.hi[a], 5e-4) << "axis " << a;
    }
    // Stored vertices are compared exactly, since a frame is constant data and no arithmetic comes
    // between the table and the mesh.
    for (int v = 0; v < 3; ++v)
        for (int a = 0; a < 3; ++a) EXPECT_EQ(f.vertices[v][a], c.first[v][a]) << "vertex " << v;
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(f.triangles[t][k], c.firstTriangles[t][k]) << "triangle " << t;
}

// In a closed shell with consistent winding the two triangles at an edge walk it in opposite
// directions. Each directed edge must therefore occur once, and its reverse must occur too. A
// count of 2 means a flipped or doubled triangle, a missing reverse means a hole.
TEST_P(ReliefFrame, OneClosedOutwardShellOverEveryVertex) {
    const FrameCase& c = GetParam();
    const ReliefFrameMesh& f = c.frame();
    std::map<std::pair<int, int>, int> directed;
    std::set<int> used;
    for (int t = 0; t < f.triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const int a = f.triangles[t][k], b = f.triangles[t][(k + 1) % 3];
            // The indices are checked before use, so that the set of used vertices can only hold
            // numbers from 0 to vertexCount - 1.
            ASSERT_GE(a, 0);
            ASSERT_LT(a, f.vertexCount);
            ++directed[{a, b}];
            used.insert(a);
        }
    // With the range checked above, equal sizes mean that no vertex is left unreferenced. A stray
    // one would also spoil the Euler sum below.
    EXPECT_EQ(static_cast<int>(used.size()), f.vertexCount);
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
    // V - E + F = 2 - 2g: the template has its four windows, the photo frame none.
    const int edges = static_cast<int>(directed.size()) / 2;
    // For the template, 1136 triangles give 1704 edges, and 562 - 1704 + 1136 = -6 = 2 - 2 * 4.
    // For the photo frame, 373 - 1113 + 742 = 2, which is genus 0.
    EXPECT_EQ(f.vertexCount - edges + f.triangleCount, 2 - 2 * c.genus);
}

TEST_P(ReliefFrame, BuildsAClosedMeshInTheShiftedBox) {
    const FrameCase& c = GetParam();
    std::vector<Surface> surfaces;
    ASSERT_TRUE(AppendFrameSurfaces(c.frame(), surfaces, false));
    ASSERT_EQ(static_cast<int>(surfaces.size()), c.triangles);
    TModel model;
    model.m_strFileName = c.name;
    ASSERT_EQ(model.CreateFromSurfaces(surfaces, nullptr), 1);
    EXPECT_EQ(model.m_pMesh->GetFacetCount(), c.triangles);
    EXPECT_TRUE(zq::test::IsClosed(*model.m_pMesh));
    // A positive volume shows that the triangles face outwards. The edge test above can't tell
    // this, as a shell turned inside out passes it too.
    EXPECT_GT(zq::test::SignedVolume(*model.m_pMesh), 0.0);
    const CBoundBox3D box = model.GetBoundBox();
    const double lo[3] = {box.m_ptMin.x, box.m_ptMin.y, box.m_ptMin.z};
    const double hi[3] = {box.m_ptMax.x, box.m_ptMax.y, box.m_ptMax.z};
    for (int a = 0; a < 3; ++a) {
        // The table holds the unshifted bounds, so the shift is added here: the template's lower x
        // becomes -144.958 + 70 = -74.958. The tolerance is wider than for the raw bounds because
        // the shifted sums are rounded as well.
        EXPECT_NEAR(lo[a], c.lo[a] + c.shift[a], 1e-3) << "axis " << a;
        EXPECT_NEAR(hi[a], c.hi[a] + c.shift[a], 1e-3) << "axis " << a;
    }
}

TEST_P(ReliefFrame, PreviewNormalsAreUnitRightHandNormals) {
    const FrameCase& c = GetParam();
    // Two blank surfaces are put in first to show that the function appends to the list and
    // doesn't replace it. The frame's triangles begin at index 2.
    std::vector<Surface> surfaces(2);
    ASSERT_TRUE(AppendFrameSurfaces(c.frame(), surfaces, true));
    ASSERT_EQ(surfaces.size(), 2u + c.triangles);
    const Surface& s = surfaces[2];
    const double u[3] = {s.p2[0] - s.p1[0], s.p2[1] - s.p1[1], s.p2[2] - s.p1[2]};
    const double w[3] = {s.p3[0] - s.p1[0], s.p3[1] - s.p1[1], s.p3[2] - s.p1[2]};
    // The cross product of p2 - p1 and p3 - p1, which by the right-hand rule points to the side
    // from which the corners run anticlockwise.
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(s.normal[a], n[a] / length, 1e-12);
    // The first stored triangle's first corner, shifted.
    const float* v = c.frame().vertices[c.firstTriangles[0][0]];
    // The sum is taken in float and then widened, so the expected value carries the same rounding
    // as a single-precision shift. Adding in double could differ in the low digits.
    for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(s.p1[a], static_cast<double>(v[a] + c.shift[a]));
    for (size_t i = 2; i < surfaces.size(); ++i) {
        const double* m = surfaces[i].normal;
        EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0, 1e-9) << "triangle " << i - 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ReliefFrame, testing::ValuesIn(kFrames));

TEST(AppendFrameSurfaces, SavesLeaveTheNormalZero) {
    std::vector<Surface> surfaces;
    ASSERT_TRUE(AppendFrameSurfaces(PhotoReliefFrame(), surfaces, false));
    for (const Surface& s : surfaces)
        for (double n : s.normal) ASSERT_EQ(n, 0.0);
}

TEST(AppendFrameSurfaces, StopsWhenAskedBeforeATriangle) {
    std::vector<Surface> surfaces;
    int asked = 0;
    // The callback is asked before each triangle and first says stop on its eleventh call. Ten
    // triangles are already in the list by then, and they stay there although the function returns
    // false.
    EXPECT_FALSE(
        AppendFrameSurfaces(TemplateReliefFrame(), surfaces, true, [&asked] { return ++asked > 10; }));
    EXPECT_EQ(surfaces.size(), 10u);
    EXPECT_EQ(asked, 11);
}

// With no surfaces the minimum stays at the largest float and the maximum at its negative, so a
// caller can recognise an empty extent by min > max.
TEST(SurfaceExtent, EmptyIsInverted) {
    const SurfaceExtent e = ComputeSurfaceExtent({});
    EXPECT_EQ(e.minX, 3.4028235e38f);
    EXPECT_EQ(e.minY, 3.4028235e38f);
    EXPECT_EQ(e.maxX, -3.4028235e38f);
    EXPECT_EQ(e.maxY, -3.4028235e38f);
}

TEST(SurfaceExtent, AllThreeCornersInSinglePrecision) {
    std::vector<Surface> surfaces(2);
    // The extremes are spread over both surfaces and sit in their second and third corners, so a
    // scan that reads only the first corner or the first surface fails.
    surfaces[0] = Surface{{0, 0, 1}, {0.1, 5, 9}, {-3, 2, -9}, {1, -7.25, 0}};
    surfaces[1] = Surface{{0, 0, 1}, {2, 1, 0}, {4.000000001, 3, 0}, {0, 12.5, 100}};
    const SurfaceExtent e = ComputeSurfaceExtent(surfaces);
    EXPECT_EQ(e.minX, -3.0f);
    EXPECT_EQ(e.maxX, 4.0f);  // rounded to float before the comparison
    EXPECT_EQ(e.minY, -7.25f);
    EXPECT_EQ(e.maxY, 12.5f);
    // The centre is the middle of the extent: (-3 + 4) / 2 = 0.5 in x and (-7.25 + 12.5) / 2 =
    // 2.625 in y.
    EXPECT_EQ(e.CentreX(), 0.5f);
    EXPECT_EQ(e.CentreY(), 2.625f);
}

}  // namespace
