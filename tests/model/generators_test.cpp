// Primitive and text solids: counts, boxes, volumes against the closed forms of the
// polygonal solids, closedness, refused sizes, and the text solid through libglyptor.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

#include "geometry/mesh_builders.h"
#include "model/generators/font_generator.h"
#include "model/generators/i_generator.h"
#include "model/generators/primitive_generators.h"
#include "platform/bundle.h"
#include "reader_test_support.h"
#include "support/mesh_checks.h"

namespace {

namespace fs = std::filesystem;

using zq::test::IsClosed;

// Area of a regular n-gon from its circumradius r: n triangles with two sides r and the angle 2 pi
// / n between them. For n = 4 and r = 40 that is 2 * 1600 * 1 = 3200, the base area in the frustum
// case.
double PolygonArea(int n, double r) {
    return n / 2.0 * r * r * std::sin(2 * std::numbers::pi / n);
}

// One solid to build and what must come out of it. The type number and the sizes go to the factory
// as they stand, and the order of the sizes depends on the type.
struct PrimitiveCase {
    const char* name;
    int type;
    std::vector<float> sizes;  // empty: the defaults
    // Counts follow from the side number n. A prism or cylinder has 2n wall and 2n cap triangles,
    // so 6 sides give 24 and 60 give 240. A cone or pointed pyramid has n + n, so 60 sides give
    // 120. A frustum has 4n again and a tube 8n. The sphere's 1280 is 20 * 4^3, an icosahedron
    // split three times.
    int facets;
    CPoint3D lo, hi;
    double volume;
    // Multiplied by the volume in the test. For the sphere, 0.99 of the ball is about 518363, and
    // one percent either way gives 513179 to 523546. The ball's own 523599 lies just outside, so
    // the mesh has to come out smaller than the ball.
    double volumeTolerance;  // relative
    // Compared letter by letter, so the capital in Sphere.zq3 and Torus.zq3 counts.
    const wchar_t* fileName;
};

class Primitives : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitives, HaveTheirCountsBoxVolumeAndAreClosed) {
    const PrimitiveCase& c = GetParam();
    CSTLModel mesh;
    std::wstring name;
    // A null size pointer asks for the generator's defaults; an empty vector in the case stands
    // for that.
    ASSERT_TRUE(CreatePrimitiveGenerator(name, c.type, c.sizes.empty() ? nullptr : c.sizes.data(), &mesh));
    EXPECT_EQ(name, c.fileName);
    EXPECT_EQ(mesh.GetFacetCount(), c.facets);
    const CBoundBox3D& box = mesh.m_VertexTree.m_Box;
    const double e = 1e-4;
    EXPECT_NEAR(box.m_ptMin.x, c.lo.x, e);
    EXPECT_NEAR(box.m_ptMin.y, c.lo.y, e);
    EXPECT_NEAR(box.m_ptMin.z, c.lo.z, e);
    EXPECT_NEAR(box.m_ptMax.x, c.hi.x, e);
    EXPECT_NEAR(box.m_ptMax.y, c.hi.y, e);
    EXPECT_NEAR(box.m_ptMax.z, c.hi.z, e);
    // The volume alone could hide a gap or a doubled face, and closedness alone a wrong size, so
    // both are checked.
    EXPECT_NEAR(mesh.CalcVolume(), c.volume, c.volume * c.volumeTolerance);
    EXPECT_TRUE(IsClosed(mesh));
}

// The sine of 36 degrees is for the five-pointed star, whose outline turns by pi / 5 from tip to
// notch. The cosine of 30 degrees gives the y extent of a triangle or hexagon with a corner on the
// x axis: 40 * 0.866 = 34.64.
const double kSin36 = std::sin(std::numbers::pi / 5), kCos30 = std::sqrt(3.0) / 2;

// Torus sizes are the outer and the inner radius: 40 and 10 give a ring radius of 25 and a tube
// radius of 15, hence 2 pi^2 * 25 * 225 and z from -15 to 15. Pyramid sizes are bottom radius, top
// radius, height and sides, and a top radius of 0 gives a point. A side count of 3.7 builds the
// same solid as 3, so an accepted fraction is dropped and not rounded.
INSTANTIATE_TEST_SUITE_P(
    Defaults, Primitives,
    ::testing::Values(
        PrimitiveCase{"cube", 1, {}, 12, {0, 0, 0}, {80, 80, 80}, 512000, 1e-9, L"cube.zq3"},
        PrimitiveCase{"cube_sized", 1, {10, 20, 30}, 12, {0, 0, 0}, {10, 20, 30}, 6000, 1e-9, L"cube.zq3"},
        // The icosphere's vertices lie on the sphere; its volume is a little below the ball's.
        PrimitiveCase{"sphere",
                      2,
                      {},
                      1280,
                      {-50, -50, -50},
                      {50, 50, 50},
                      4.0 / 3 * std::numbers::pi * 125000 * 0.99,
                      0.01,
                      L"Sphere.zq3"},
        PrimitiveCase{"cylinder",
                      3,
                      {},
                      240,
                      {-40, -40, 0},
                      {40, 40, 100},
                      PolygonArea(60, 40) * 100,
                      1e-5,
                      L"cylinder.zq3"},
        PrimitiveCase{"prism",
                      4,
                      {},
                      24,
                      {-40, -40 * kCos30, 0},
                      {40, 40 * kCos30, 100},
                      PolygonArea(6, 40) * 100,
                      1e-5,
                      L"prism.zq3"},
        PrimitiveCase{"prism_3_7_sides",
                      4,
                      {10, 5, 3.7f},
                      12,
                      {-5, -10 * kCos30, 0},
                      {10, 10 * kCos30, 5},
                      PolygonArea(3, 10) * 5,
                      1e-5,
                      L"prism.zq3"},
        // The side count's range ends: exactly 3 and exactly 12 sides are built.
        PrimitiveCase{"prism_3_sides",
                      4,
                      {10, 5, 3},
                      12,
                      {-5, -10 * kCos30, 0},
                      {10, 10 * kCos30, 5},
                      PolygonArea(3, 10) * 5,
                      1e-5,
                      L"prism.zq3"},
        PrimitiveCase{"prism_12_sides",
                      4,
                      {40, 100, 12},
                      48,
                      {-40, -40, 0},
                      {40, 40, 100},
                      PolygonArea(12, 40) * 100,
                      1e-5,
                      L"prism.zq3"},
        PrimitiveCase{"cone",
                      5,
                      {},
                      120,
                      {-40, -40, 0},
                      {40, 40, 100},
                      PolygonArea(60, 40) * 100 / 3,
                      1e-5,
                      L"cone.zq3"},
        PrimitiveCase{"pyramid",
                      6,
                      {},
                      6,
                      {-20, -40 * kCos30, 0},
                      {40, 40 * kCos30, 40},
                      PolygonArea(3, 40) * 40 / 3,
                      1e-5,
                      L"pyramid.zq3"},
        PrimitiveCase{"pyramid_12_sides",
                      6,
                      {40, 0, 40, 12},
                      24,
                      {-40, -40, 0},
                      {40, 40, 40},
                      PolygonArea(12, 40) * 40 / 3,
                      1e-5,
                      L"pyramid.zq3"},
        // Square frustum: H/3 (A1 + A2 + sqrt(A1 A2)).
        PrimitiveCase{"frustum",
                      6,
                      {40, 20, 40, 4},
                      16,
                      {-40, -40, 0},
                      {40, 40, 40},
                      40.0 / 3 * (3200 + 800 + std::sqrt(3200.0 * 800)),
                      1e-5,
                      L"pyramid.zq3"},
        PrimitiveCase{"torus",
                      7,
                      {},
                      4800,
                      {-50, -50, -10},
                      {50, 50, 10},
                      2 * std::numbers::pi* std::numbers::pi * 40 * 100,
                      0.01,
                      L"Torus.zq3"},
        PrimitiveCase{"torus_sized",
                      7,
                      {40, 10},
                      4800,
                      {-40, -40, -15},
                      {40, 40, 15},
                      2 * std::numbers::pi* std::numbers::pi * 25 * 225,
                      0.01,
                      L"Torus.zq3"},
        PrimitiveCase{"tube",
                      8,
                      {},
                      480,
                      {-40, -40, 0},
                      {40, 40, 40},
                      (PolygonArea(60, 40) - PolygonArea(60, 20)) * 40,
                      1e-5,
                      L"tube.zq3"},
        PrimitiveCase{"roof", 9, {}, 8, {0, 0, 0}, {100, 100, 80}, 100.0 * 100 * 80 / 2, 1e-6, L"roof.zq3"},
        PrimitiveCase{
            "wedge", 10, {}, 8, {0, 0, 0}, {100, 100, 80}, 100.0 * 100 * 80 / 2, 1e-6, L"wedge.zq3"},
        // 2n triangles of the outline, each (1/2) r1 r2 sin(pi / n), under the apex.
        PrimitiveCase{"star",
                      11,
                      {},
                      20,
                      {-50, -50 * std::sin(2 * std::numbers::pi / 5), 0},
                      {50 * std::cos(std::numbers::pi / 5), 50 * std::sin(2 * std::numbers::pi / 5), 15},
                      5 * 30 * 50 * kSin36 * 15 / 3,
                      1e-5,
                      L"star.zq3"}),
    zq::test::ByName());

TEST(PrimitiveDetails, SphereVerticesLieOnItsRadius) {
    CSTLModel mesh;
    ASSERT_TRUE(SphereGenerator().Generate(nullptr, &mesh));
    // A closed mesh without holes through it has F / 2 + 2 vertices: 1280 / 2 + 2 = 642. A higher
    // count would mean that corners shared by several triangles were stored more than once.
    EXPECT_EQ(mesh.m_VertexTree.m_nCount, 642);
    mesh.m_VertexTree.ForEach([](tagVertexNode* v) {
        EXPECT_NEAR(std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z), 50.0, 1e-4);
    });
}

TEST(PrimitiveDetails, PrismStartsOnTheXAxisAndFrustumTopCornerIsAtTheTopRadius) {
    CSTLModel prism;
    ASSERT_TRUE(PrismGenerator().Generate(nullptr, &prism));
    // Gathered with |= over the whole tree, so a single matching vertex is enough and the order of
    // the visit does not matter.
    bool onAxis = false;
    prism.m_VertexTree.ForEach(
        [&](tagVertexNode* v) { onAxis |= v->x == 40.0 && v->y == 0.0 && v->z == 0.0; });
    EXPECT_TRUE(onAxis);
    // Two rings of 6 corners and one centre point for each cap.
    EXPECT_EQ(prism.m_VertexTree.m_nCount, 14);

    CSTLModel frustum;
    // Bottom radius 40, top radius 20, height 40, 4 sides. The top corner looked for is (20, 0,
    // 40), straight above the x axis like the first bottom corner.
    const float sizes[4] = {40, 20, 40, 4};
    ASSERT_TRUE(PyramidGenerator().Generate(sizes, &frustum));
    bool topCorner = false;
    frustum.m_VertexTree.ForEach([&](tagVertexNode* v) {
        // x and y come out of sines and cosines and get a tolerance; the height is compared
        // exactly.
        topCorner |= std::abs(v->x - 20) < 1e-9 && std::abs(v->y) < 1e-6 && v->z == 40;
    });
    EXPECT_TRUE(topCorner);

    CSTLModel pyramid;
    ASSERT_TRUE(PyramidGenerator().Generate(nullptr, &pyramid));
    bool apex = false;
    // With the default sizes the top shrinks to one point, exactly on the z axis at height 40.
    pyramid.m_VertexTree.ForEach([&](tagVertexNode* v) { apex |= v->x == 0 && v->y == 0 && v->z == 40; });
    EXPECT_TRUE(apex);
}

struct RefusedCase {
    const char* name;
    int type;
    std::vector<float> sizes;
};

class RefusedSizes : public ::testing::TestWithParam<RefusedCase> {};

// The mesh starts with a cube's 12 facets. A generator that cleared the mesh, or added to it,
// before checking its sizes would change that count.
TEST_P(RefusedSizes, LeaveTheMeshAsItWas) {
    CSTLModel mesh;
    zq::test::AddUnitCube(mesh);
    std::wstring name = L"unchanged";
    EXPECT_FALSE(CreatePrimitiveGenerator(name, GetParam().type, GetParam().sizes.data(), &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), 12);
    EXPECT_NE(name, L"unchanged");  // the file name is stored all the same
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedSizes,
                         ::testing::Values(RefusedCase{"cube_flat", 1, {10, 10, 0.0005f}},
                                           RefusedCase{"sphere_tiny", 2, {0.00005f}},
                                           RefusedCase{"cylinder_flat", 3, {10, 0}},
                                           RefusedCase{"prism_2_9_sides", 4, {10, 10, 2.9f}},
                                           RefusedCase{"prism_12_5_sides", 4, {10, 10, 12.5f}},
                                           RefusedCase{"cone_no_radius", 5, {0, 10}},
                                           RefusedCase{"pyramid_13_sides", 6, {10, 0, 10, 13}},
                                           RefusedCase{"torus_inverted", 7, {10, 40}},
                                           RefusedCase{"tube_equal_radii", 8, {20, 20, 40}},
                                           RefusedCase{"star_4_points", 11, {30, 50, 15, 4}},
                                           RefusedCase{"star_31_points", 11, {30, 50, 15, 31}},
                                           RefusedCase{"star_inner_outside", 11, {50, 30, 15, 5}}),
                         zq::test::ByName());

TEST(PrimitiveFactory, RefusesUnknownTypesWithoutTouchingTheName) {
    CSTLModel mesh;
    // A null size pointer is accepted for the known solids, so only the type can cause the
    // refusal. Unlike a refused size, an unknown type fails before the file name is stored.
    for (int type : {0, 13, -1}) {
        std::wstring name = L"kept";
        EXPECT_FALSE(CreatePrimitiveGenerator(name, type, nullptr, &mesh));
        EXPECT_EQ(name, L"kept");
    }
}

TEST(FontParameter, SplitsAtTheLastSemicolon) {
    std::wstring text, font;
    SplitFontParameter(L"ABC;/fonts/x.ttf", text, font);
    EXPECT_EQ(text, L"ABC");
    EXPECT_EQ(font, L"/fonts/x.ttf");
    // The last semicolon divides, so the text itself may contain some.
    SplitFontParameter(L"A;B;/f.ttf", text, font);
    EXPECT_EQ(text, L"A;B");
    EXPECT_EQ(font, L"/f.ttf");
    // Without a semicolon everything is text. The font string still holds /f.ttf from the call
    // before, so this also shows that it gets emptied.
    SplitFontParameter(L"plain", text, font);
    EXPECT_EQ(text, L"plain");
    EXPECT_EQ(font, L"");
}

// Where Debian-style systems install these fonts; the tests that need a real glyph outline look
// for the file first.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TextSolid : public ::testing::TestWithParam<const char*> {};

TEST_P(TextSolid, IsClosedCentredAndInMillimetres) {
    if (!fs::exists(GetParam())) GTEST_SKIP() << "font missing";
    // For the text type, the argument that carries float sizes for the other solids carries wide
    // text and font path. The letters A, b and 8 all have holes, so the closedness check covers
    // inner walls as well as outer ones.
    const std::wstring parameter = std::wstring(L"Ab8;") + fs::path(GetParam()).wstring();
    CSTLModel mesh;
    std::wstring name;
    ASSERT_TRUE(CreatePrimitiveGenerator(name, kPrimitiveText, parameter.c_str(), &mesh));
    EXPECT_EQ(name, L"font.zq3");
    EXPECT_GT(mesh.GetFacetCount(), 100);
    // The announced count may exceed the facets really stored, but must not fall below them.
    EXPECT_EQ(mesh.m_nAnnouncedCount >= mesh.GetFacetCount(), true);
    EXPECT_TRUE(IsClosed(mesh));
    EXPECT_GT(mesh.CalcVolume(), 0);
    const CBoundBox3D& box = mesh.m_VertexTree.m_Box;
    // Low and high sum to zero when the solid is centred on that axis; this is asked of x and y,
    // while in z only the thickness is checked.
    EXPECT_NEAR(box.m_ptMin.x + box.m_ptMax.x, 0.0, 1e-3);
    EXPECT_NEAR(box.m_ptMin.y + box.m_ptMax.y, 0.0, 1e-3);
    // A tenth of the library's 15-pixel lettering thickness.
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 1.5, 0.01);
    EXPECT_LT(box.m_ptMax.y - box.m_ptMin.y, 50.0);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextSolid, ::testing::Values(kDejaVu, kDejaVuBold));

TEST(TextSolidFailures, LeaveTheMeshUntouched) {
    CSTLModel mesh;
    zq::test::AddUnitCube(mesh);
    FontGenerator generator;
    // An empty text and one of blanks have no outline to make a solid from, even with a usable
    // font.
    const std::wstring noText = std::wstring(L";") + fs::path(kDejaVu).wstring();
    EXPECT_FALSE(generator.Generate(noText.c_str(), &mesh));
    const std::wstring blank = std::wstring(L"   ;") + fs::path(kDejaVu).wstring();
    EXPECT_FALSE(generator.Generate(blank.c_str(), &mesh));
    EXPECT_FALSE(generator.Generate(L"abc;x", &mesh));                  // a font path of one byte
    EXPECT_FALSE(generator.Generate(L"abc;/no/such/font.ttf", &mesh));  // the library throws
    // Letters the font has no glyph for would be boxes: refused, so the caller tries its own font.
    const std::wstring lacking = std::wstring(L"A \u4e2d;") + fs::path(kDejaVu).wstring();
    EXPECT_FALSE(generator.Generate(lacking.c_str(), &mesh));
    // One count after all five refusals is enough: a facet added or removed by any of them would
    // show here.
    EXPECT_EQ(mesh.GetFacetCount(), 12);
}

TEST(TextSolidFailures, WithoutAResourceFontTheDefaultTextIsRefused) {
    zq::test::TempDataRoot root;
    // The resource folder is set for the whole process, not for one generator. It points into a
    // temporary folder here, so it has to be set anew before the test ends.
    platform::SetResourceFolder(root.path().string());
    CSTLModel mesh;
    // A null parameter means the default text in the resource font, and a parameter without a
    // semicolon names no font, so both depend on a font file that is not there yet.
    EXPECT_FALSE(FontGenerator().Generate(nullptr, &mesh));
    EXPECT_FALSE(FontGenerator().Generate(L"no font given", &mesh));

    fs::create_directories(root.path() / "NFonts");
    if (fs::exists(kDejaVu)) {
        // The fallback font is found by this folder and file name alone; the copied file is a
        // different typeface and serves just as well.
        fs::copy_file(kDejaVu, root.path() / "NFonts" / "Courier MonoThai.ttf");
        EXPECT_TRUE(FontGenerator().Generate(nullptr, &mesh));
        EXPECT_TRUE(IsClosed(mesh));
    }
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one of them fails.
    platform::SetResourceFolder("");
}

}  // namespace
