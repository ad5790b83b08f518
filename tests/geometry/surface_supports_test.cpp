// Overhang surfaces of solids built in code, their area filter and their prism supports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "case_name.h"
#include "geometry/stl_model.h"
#include "slicer/section_meshes.h"
#include "support_meshes.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

// Two pillars (x = 0 and x = 4, z 0..2) under a deck (x 0..4, z 2..3), in cells.
std::vector<Cell> BridgeCells() {
    return {{0, 0, 0}, {0, 0, 1}, {4, 0, 0}, {4, 0, 1}, {0, 0, 2},
            {1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}};
}

// A cube of side 10 turned 45 degrees about x, lowest edge on z = 0: two faces look down
// at exactly 45 degrees.
std::vector<STLTriangle> TiltedCube() {
    return Translated(RotatedX(BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10), 45), 0, 0, 0);
}

void Fill(CSTLModel& m, const std::vector<STLTriangle>& triangles) {
    AddTriangles(m, triangles);
}

std::vector<double> Sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct OverhangCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> mesh;
    double angle;
    std::vector<double> areas;           // of each overhang surface, ascending; -1: not checked
    std::vector<double> projectedAreas;  // ascending
};

class OverhangSurfaces : public ::testing::TestWithParam<OverhangCase> {};

TEST_P(OverhangSurfaces, FindsTheDownFacingRegionsWithTheirAreas) {
    const OverhangCase& c = GetParam();
    CSTLModel m;
    Fill(m, c.mesh());
    ASSERT_GT(SignedVolume(m), 0) << "the test solid itself must face outward";
    const int n = m.FindOverhangSurfaces(0, c.angle);
    ASSERT_EQ(n, static_cast<int>(c.areas.size()));
    std::vector<double> areas, projected;
    for (CFeatureSurface* s : m.m_OverhangSurfaces) {
        EXPECT_EQ(s->m_nKind, kSurfaceOverhang);
        EXPECT_EQ(s->m_nState, kSurfaceEnabled);
        areas.push_back(s->GetArea());
        projected.push_back(s->GetProjectedArea());
    }
    areas = Sorted(areas);
    projected = Sorted(projected);
    for (int i = 0; i < n; ++i) {
        if (c.areas[i] > 0) {
            EXPECT_NEAR(areas[i], c.areas[i], 1e-4 * c.areas[i]) << i;
        }
        EXPECT_NEAR(projected[i], c.projectedAreas[i], 1e-6 * c.projectedAreas[i]) << i;
    }
}

const double kCap = 5 * std::cos(std::numbers::pi / 4);  // radius of the sphere's 45-degree circle

INSTANTIATE_TEST_SUITE_P(
    Solids, OverhangSurfaces,
    ::testing::Values(
        // Stem bottom and the bar's two undersides, 2 x 2 each.
        OverhangCase{"T", [] { return CellSolid(TCells(), 2.0); }, 45, {4, 4, 4}, {4, 4, 4}},
        // Pillar feet 2 x 2, the deck's underside between them 6 x 2.
        OverhangCase{"Bridge", [] { return CellSolid(BridgeCells(), 2.0); }, 45, {4, 4, 12}, {4, 4, 12}},
        // Stem foot (16-gon of radius 1) and the ring under the cap out to radius 3.
        OverhangCase{"Mushroom",
                     [] { return Mushroom(1, 4, 3, 1, 16); },
                     45,
                     {PolygonArea(16, 1), PolygonArea(16, 3) - PolygonArea(16, 1)},
                     {PolygonArea(16, 1), PolygonArea(16, 3) - PolygonArea(16, 1)}},
        // The two lowest of 8 bands look down more than 45 degrees; their shadow is the
        // 16-gon of the circle at latitude -45.
        OverhangCase{"Sphere", [] { return UvSphere(5, 8, 16); }, 45, {-1}, {PolygonArea(16, kCap)}},
        OverhangCase{
            "CubeFlat", [] { return BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10); }, 45, {100}, {100}},
        // Faces at exactly 45 degrees: down-facing at 46, not at 44.
        OverhangCase{"CubeTilted46", TiltedCube, 46, {200}, {100 * std::numbers::sqrt2}},
        OverhangCase{"CubeTilted44", TiltedCube, 44, {}, {}}),
    CaseName());

// The sphere's true cap area is not hand-computable; the table marks it -1 and this
// checks it against the facets it must hold instead.
TEST(OverhangSurfaces, SphereCapHoldsExactlyTheTwoLowestBands) {
    CSTLModel m;
    Fill(m, UvSphere(5, 8, 16));
    ASSERT_EQ(m.FindOverhangSurfaces(0, 45), 1);
    // The pole fan (16) and the next band (32).
    EXPECT_EQ(m.m_OverhangSurfaces[0]->GetSize(), 48);
    for (CFacet* f : *m.m_OverhangSurfaces[0]) EXPECT_LT(f->m_Normal.z, -0.7071068f);
}

struct AngleCase {
    const char* name;
    double angle;
    int surfaces;
};

class OverhangAngle : public ::testing::TestWithParam<AngleCase> {};

// A flat cube on the plate: its bottom is always an overhang, its walls never, its top
// never; the mark follows the angle.
TEST_P(OverhangAngle, MarksOnlyFacetsBelowTheLimit) {
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    EXPECT_EQ(m.FindOverhangSurfaces(1, GetParam().angle), GetParam().surfaces);
    for (const CFacet* f : AllFacets(m)) {
        const bool bottom = f->m_Normal.z < -0.5f;
        EXPECT_EQ((f->m_nFlags & kFacetDownFacing) != 0, bottom);
        EXPECT_EQ(f->m_nMark, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, OverhangAngle,
                         ::testing::Values(AngleCase{"Nearly0", 1, 1}, AngleCase{"At45", 45, 1},
                                           AngleCase{"At89", 89, 1}, AngleCase{"At90", 90, 1}),
                         CaseName());

TEST(OverhangConnectivity, CornerContactJoinsOnlyInVertexMode) {
    // Two down-facing triangles that share only the corner (0, 0, 0).
    auto fill = [](CSTLModel& m) {
        Add(m, CPoint3D(0, 0, 0), CPoint3D(-1, -1, 0), CPoint3D(-1, 1, 0));
        Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 1, 0), CPoint3D(1, -1, 0));
    };
    CSTLModel a, b;
    fill(a);
    fill(b);
    ASSERT_EQ(a.GetFacetCount(), 2);
    EXPECT_EQ(a.FindOverhangSurfaces(0, 45), 1);
    EXPECT_EQ(a.m_OverhangSurfaces[0]->GetSize(), 2);
    EXPECT_EQ(b.FindOverhangSurfaces(1, 45), 2);
}

TEST(OverhangSurfaces, RebuildingReplacesThePreviousSurfaces) {
    CSTLModel m;
    Fill(m, CellSolid(TCells(), 2.0));
    EXPECT_EQ(m.FindOverhangSurfaces(0, 45), 3);
    EXPECT_EQ(m.FindOverhangSurfaces(0, 45), 3);
    EXPECT_EQ(m.m_OverhangSurfaces.GetSize(), 3);
    EXPECT_EQ(m.GetFacetCount(), static_cast<int>(CellSolid(TCells(), 2.0).size()));
}

struct FilterCase {
    const char* name;
    double minArea;
    int enabled;
    int cubeKind;  // kind of the cube's bottom
};

class OverhangFilter : public ::testing::TestWithParam<FilterCase> {};

// The cube's bottom (projected area 100) on the plate: small only above 100, and then
// kept, because nothing next to it goes further down.
TEST_P(OverhangFilter, SmallSurfacesOnThePlateStayEnabled) {
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    ASSERT_EQ(m.FindOverhangSurfaces(0, 45), 1);
    EXPECT_EQ(m.FilterOverhangSurfaces(GetParam().minArea), GetParam().enabled);
    EXPECT_EQ(m.m_OverhangSurfaces[0]->m_nKind, GetParam().cubeKind);
    EXPECT_EQ(m.m_OverhangSurfaces[0]->m_nState, kSurfaceEnabled);
}

INSTANTIATE_TEST_SUITE_P(Limits, OverhangFilter,
                         ::testing::Values(FilterCase{"Below", 99.99, 1, kSurfaceOverhang},
                                           FilterCase{"Equal", 100, 1, kSurfaceOverhang},
                                           FilterCase{"Above", 100.01, 1,
                                                      kSurfaceOverhang | kSurfaceSmallEnabled}),
                         CaseName());

TEST(OverhangFilter, SmallSurfaceWhoseEdgeRunsOnDownwardIsDisabled) {
    // The mushroom's ring continues at its inner edge into the stem, which goes down from
    // the ring's plane: disabled when small. The stem's foot stays, marked small.
    CSTLModel m;
    Fill(m, Mushroom(1, 4, 3, 1, 16));
    ASSERT_EQ(m.FindOverhangSurfaces(0, 45), 2);
    EXPECT_EQ(m.FilterOverhangSurfaces(1000), 1);
    for (CFeatureSurface* s : m.m_OverhangSurfaces) {
        const bool foot = s->GetMinZ() == 0;
        EXPECT_EQ(s->m_nState, foot ? kSurfaceEnabled : 0);
        EXPECT_EQ(s->m_nKind, foot ? kSurfaceOverhang | kSurfaceSmallEnabled : kSurfaceOverhang);
    }
    // A later, lower limit enables everything again.
    EXPECT_EQ(m.FilterOverhangSurfaces(1), 2);
}

double MinZ(const CSTLModel& m) {
    return m.m_VertexTree.m_Box.m_ptMin.z;
}
double MaxZ(const CSTLModel& m) {
    return m.m_VertexTree.m_Box.m_ptMax.z;
}

struct SlabCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> mesh;
};

class SurfaceSlabs : public ::testing::TestWithParam<SlabCase> {};

// With a positive depth every enabled overhang gets a closed, outward-facing slab whose
// volume is its shadow times the depth (walls are vertical).
TEST_P(SurfaceSlabs, AreClosedAndAsDeepAsAsked) {
    CSTLModel m;
    Fill(m, GetParam().mesh());
    m.FindOverhangSurfaces(0, 45);
    const int enabled = m.FilterOverhangSurfaces(0);
    m.BuildSurfaceSupports(2);
    ASSERT_EQ(m.m_SupportModels.GetCount(), enabled);
    int i = 0;
    for (CSTLModel* s : m.m_SupportModels) {
        CFeatureSurface* surface = m.m_OverhangSurfaces[i++];
        EXPECT_TRUE(OpenEdges(*s).empty()) << i;
        EXPECT_NEAR(SignedVolume(*s), 2 * surface->GetProjectedArea(), 1e-6 * surface->GetProjectedArea())
            << i;
        EXPECT_NEAR(MinZ(*s), surface->GetMinZ() - 2, 1e-9);
        EXPECT_STREQ(s->m_szPath, "extend.stl");
        EXPECT_STREQ(s->m_szHeader, "EXTEND SUPPORT STRUCT");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Solids, SurfaceSlabs,
    ::testing::Values(SlabCase{"T", [] { return CellSolid(TCells(), 2.0); }},
                      SlabCase{"Bridge", [] { return CellSolid(BridgeCells(), 2.0); }},
                      SlabCase{"Mushroom", [] { return Mushroom(1, 4, 3, 1, 16); }},
                      SlabCase{"Sphere", [] { return UvSphere(5, 8, 16, CPoint3D(0, 0, 5)); }},
                      SlabCase{"CubeTilted",
                               [] { return RotatedX(BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10), 30); }}),
    CaseName());

TEST(SurfaceSlabs, SkipDisabledSurfaces) {
    CSTLModel m;
    Fill(m, Mushroom(1, 4, 3, 1, 16));
    m.FindOverhangSurfaces(0, 45);
    ASSERT_EQ(m.FilterOverhangSurfaces(1000), 1);
    m.BuildSurfaceSupports(2);
    ASSERT_EQ(m.m_SupportModels.GetCount(), 1);
    EXPECT_NEAR(MaxZ(*m.m_SupportModels.GetHead()), 0, 1e-12);
}

// Without a depth the walls reach from every overhang surface, enabled or not, down to 1
// below the part's lowest point; the bottom stays open.
TEST(SurfaceWalls, ReachBelowThePlateUnderEverySurface) {
    CSTLModel m;
    Fill(m, Translated(Mushroom(1, 4, 3, 1, 16), 0, 0, 1));
    m.FindOverhangSurfaces(0, 45);
    ASSERT_EQ(m.FilterOverhangSurfaces(1000), 1);
    m.BuildSurfaceSupports(-1);
    ASSERT_EQ(m.m_SupportModels.GetCount(), 2);
    int i = 0;
    for (CSTLModel* s : m.m_SupportModels) {
        CFeatureSurface* surface = m.m_OverhangSurfaces[i++];
        EXPECT_NEAR(MinZ(*s), 0, 1e-12);
        EXPECT_NEAR(MaxZ(*s), surface->GetMinZ(), 1e-12);
        // Walls plus the surface as top: every open edge lies on the base.
        const auto open = OpenEdges(*s);
        EXPECT_FALSE(open.empty());
        for (const auto& [a, b] : open) {
            EXPECT_EQ(a->z, 0);
            EXPECT_EQ(b->z, 0);
        }
    }
}

TEST(SurfaceWalls, AFaceOnThePlateGetsNothingAboveThePlate) {
    // The flat cube's bottom is an overhang surface, but its support lies wholly at or
    // below the plate, so it prints nothing; the T's bar gets walls up to its underside.
    CSTLModel cube, t;
    AddBox(cube, CPoint3D(0, 0, 0), 10, 10, 10);
    Fill(t, CellSolid(TCells(), 2.0));
    for (CSTLModel* m : {&cube, &t}) {
        m->FindOverhangSurfaces(0, 45);
        m->FilterOverhangSurfaces(1);
        m->BuildSurfaceSupports(-1);
    }
    ASSERT_EQ(cube.m_SupportModels.GetCount(), 1);
    EXPECT_LE(MaxZ(*cube.m_SupportModels.GetHead()), 0);
    std::vector<double> tops;
    for (CSTLModel* s : t.m_SupportModels) tops.push_back(MaxZ(*s));
    EXPECT_EQ(Sorted(tops), (std::vector<double>{0, 4, 4}));
}

TEST(SurfaceSupportBuilders, ExtrudedWallsFaceOutwardForEitherSign) {
    // One down-facing unit square; its walls alone, extruded up or down.
    for (double d : {1.0, -1.0}) {
        CSTLModel m;
        Add(m, CPoint3D(0, 0, 5), CPoint3D(0, 1, 5), CPoint3D(1, 1, 5));
        Add(m, CPoint3D(0, 0, 5), CPoint3D(1, 1, 5), CPoint3D(1, 0, 5));
        ASSERT_EQ(m.FindOverhangSurfaces(1, 45), 1);
        CFeatureSurface& s = *m.m_OverhangSurfaces[0];
        s.CollectBoundaryEdges();
        ASSERT_EQ(s.m_BoundaryEdges.GetCount(), 4);
        CSTLModel* walls = s.BuildExtrudedSupport(nullptr, d);
        EXPECT_EQ(walls->GetFacetCount(), 8) << d;
        // Each wall's normal points away from the square's centre.
        for (const CFacet* f : AllFacets(*walls)) {
            const double cx = (f->m_pVertex[0]->x + f->m_pVertex[1]->x + f->m_pVertex[2]->x) / 3 - 0.5;
            const double cy = (f->m_pVertex[0]->y + f->m_pVertex[1]->y + f->m_pVertex[2]->y) / 3 - 0.5;
            EXPECT_GT(cx * f->m_Normal.x + cy * f->m_Normal.y, 0) << d;
        }
        delete walls;
    }
}

TEST(SurfaceSupportBuilders, OffsetSurfaceAndWallsCloseAShell) {
    // The cube's bottom moved down by 1 along its vertex normals, joined to the original by
    // the offset walls: with the bottom itself reversed, a closed slab.
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    ASSERT_EQ(m.FindOverhangSurfaces(1, 45), 1);
    CFeatureSurface& s = *m.m_OverhangSurfaces[0];
    CSTLModel shell;
    s.BuildOffsetSurface(&shell, 1);
    EXPECT_EQ(shell.GetFacetCount(), 2);
    s.BuildOffsetWalls(&shell, 1);
    EXPECT_EQ(shell.GetFacetCount(), 10);
    for (const CFacet* f : s) {
        STLTriangle t = Tri(*f->m_pVertex[0], *f->m_pVertex[2], *f->m_pVertex[1]);
        shell.AddFacet(t);
    }
    EXPECT_TRUE(OpenEdges(shell).empty());
    EXPECT_GT(SignedVolume(shell), 0);
}

}  // namespace
