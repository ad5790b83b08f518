// The slicer's support generator on solids built in code: overhang regions, their slabs,
// the cut of a slab, and the hand-over to the supports the mesh prepares itself.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/case_name.h"
#include "geometry/support_meshes.h"
#include "slicer/section_meshes.h"
#include "slicer/support_generator.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

// Copies the list's pointers into a vector so that a test can index regions by position. The
// regions stay the generator's, so the copy is usable only until the list is cleared or rebuilt.
std::vector<SupportRegion*> Regions(CSupportGenerator& g) {
    std::vector<SupportRegion*> out;
    for (SupportRegion* r : g.regions) out.push_back(r);
    return out;
}

// The cut leaves its result in the region's own cutter, and the area is read from there. The
// cutter must already have a model, so slabs or model supports have to be prepared before this
// call. A height that misses the solid gives 0.
double CutArea(SupportRegion& r, double z) {
    r.cutter.SliceAt(&z);
    return LayerArea(r.cutter.layer);
}

// Generator on `mesh` with the part slicer's usual values.
std::unique_ptr<CSupportGenerator> Generator(CSTLModel& mesh, double minArea = 5, double distance = 0.6) {
    auto g = std::make_unique<CSupportGenerator>();
    // Only the address is kept, so the mesh must outlive the generator. The tests declare the mesh
    // first, which makes it the last to be destroyed.
    g->model = &mesh;
    g->minArea = minArea;
    g->supportDistance = distance;
    return g;
}

TEST(SupportRegions, ACubeOnThePlateHasItsBottomAsOneRegion) {
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    auto g = Generator(m);
    ASSERT_EQ(g->FindOverhangRegions(), 1);
    ASSERT_EQ(g->regions.GetCount(), 1);
    // The bottom square is two triangles; they share the diagonal and so grow into a single
    // region.
    EXPECT_EQ(g->regions.GetHead()->surface.GetSize(), 2);
    EXPECT_DOUBLE_EQ(g->regions.GetHead()->surface.m_Box.m_ptMax.z, 0);
    for (const CFacet* f : AllFacets(m)) {
        EXPECT_EQ((f->m_nFlags & kFacetDownFacing) != 0, f->m_Normal.z < -0.5f);
        EXPECT_EQ(f->m_nMark, 0);
    }
}

TEST(SupportRegions, AnOpenMeshWithoutDownFacingFacetsHasNone) {
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));
    auto g = Generator(m);
    // The result tells that the search ran, not how many regions it found: 1 here with an empty
    // list, 0 when no model is set.
    EXPECT_EQ(g->FindOverhangRegions(), 1);
    EXPECT_EQ(g->regions.GetCount(), 0);
}

TEST(SupportRegions, NoModelFindsNothing) {
    CSupportGenerator g;
    EXPECT_EQ(g.FindOverhangRegions(), 0);
    EXPECT_EQ(g.regions.GetCount(), 0);
}

TEST(SupportRegions, SmallRegionsGoUnlessTheirNeighboursAllowThem) {
    // Mushroom: the foot (area ~3.06) has only rising walls around it and stays; the ring
    // under the cap (area ~24.5) runs into the stem below it and goes when small.
    CSTLModel m;
    AddTriangles(m, Mushroom(1, 4, 3, 1, 16));
    // The minimum of 100 is above both areas, so size alone would drop both regions; what keeps
    // the foot is its neighbours.
    auto g = Generator(m, 100);
    g->FindOverhangRegions();
    ASSERT_EQ(g->regions.GetCount(), 1);
    EXPECT_NEAR(g->regions.GetHead()->surface.GetArea(), PolygonArea(16, 1), 1e-5);
    for (const CFacet* f : AllFacets(m)) {
        // The third vertex's height tells the two level undersides apart: the foot is at z = 0,
        // the ring at z = 4. Facets of the dropped ring must have lost their down-facing flag as
        // well.
        const bool foot = f->m_Normal.z < -0.5f && f->m_pVertex[2]->z == 0;
        EXPECT_EQ((f->m_nFlags & kFacetDownFacing) != 0, foot);
    }
    // With a minimum of 5 the ring's 24.5 is large enough, while the foot's 3.06 is still below it
    // and stays for the same reason as before. The old regions are cleared before the second
    // search.
    g->minArea = 5;
    g->ClearRegions();
    g->FindOverhangRegions();
    EXPECT_EQ(g->regions.GetCount(), 2);
}

TEST(SupportRegions, RegionsTouchingAtACornerStayApart) {
    CSTLModel m;
    // Both triangles wind clockwise seen from above, so both face down. They share the vertex at
    // the origin but no edge, and a region grows across shared edges only. The minimum area of 0
    // keeps size out of the result.
    Add(m, CPoint3D(0, 0, 0), CPoint3D(-1, -1, 0), CPoint3D(-1, 1, 0));
    Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 1, 0), CPoint3D(1, -1, 0));
    auto g = Generator(m, 0);
    g->FindOverhangRegions();
    EXPECT_EQ(g->regions.GetCount(), 2);
}

struct SlopeCase {
    const char* name;
    double nz;
    int regions;
};

class SupportAngleLimit : public ::testing::TestWithParam<SlopeCase> {};

// One facet whose normal is (0, -sqrt(1 - nz^2), nz); the limit is -cos(50 degrees).
TEST_P(SupportAngleLimit, FollowsTheNormalLimit) {
    const double a = GetParam().nz, b = std::sqrt(1 - a * a);
    CSTLModel m;
    // The edges (1, 0, 0) and (0, a, b) have the cross product (0, -b, a), already of unit length
    // because a^2 + b^2 = 1.
    Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, a, b));
    ASSERT_NEAR(m.m_Surfaces[0]->GetAt(0)->m_Normal.z, a, 1e-6);
    auto g = Generator(m, 0);
    g->supportAngle = 50;
    // The limit is about -0.6428. A normal z of -0.65 lies below it and gives a region; -0.64 lies
    // just above it and gives none.
    g->normalLimit = -std::cos(50 * std::numbers::pi / 180);
    g->FindOverhangRegions();
    EXPECT_EQ(g->regions.GetCount(), GetParam().regions);
}

INSTANTIATE_TEST_SUITE_P(Normals, SupportAngleLimit,
                         ::testing::Values(SlopeCase{"Minus064", -0.64, 0}, SlopeCase{"Minus065", -0.65, 1},
                                           SlopeCase{"Level", -1.0, 1}, SlopeCase{"Vertical", 0.0, 0}),
                         CaseName());

struct SlabCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to; the mesh is built
    // when the test runs, not when the cases are listed.
    std::vector<STLTriangle> (*mesh)();
};

class SupportSlabs : public ::testing::TestWithParam<SlabCase> {};

// Every slab is closed and faces outward; a flat region's slab holds area x depth.
TEST_P(SupportSlabs, AreClosedAndCutAtTheirOwnHeights) {
    CSTLModel m;
    AddTriangles(m, GetParam().mesh());
    auto g = Generator(m, 0, 0.6);
    // The three steps build on each other: regions first, then their edges, then the slabs made
    // from both.
    g->FindOverhangRegions();
    g->CollectRegionEdges();
    g->BuildRegionSlabs();
    ASSERT_GT(g->regions.GetCount(), 0);
    for (SupportRegion* r : g->regions) {
        EXPECT_EQ(r->cutter.model, &r->slab);
        EXPECT_TRUE(OpenEdges(r->slab).empty());
        const double shadow = r->surface.GetProjectedArea();
        // The slab is the surface swept straight down by 0.6, so its volume is shadow times depth
        // even where the surface is curved, as on the sphere. The tolerance scales with the
        // shadow.
        EXPECT_NEAR(SignedVolume(r->slab), 0.6 * shadow, 1e-6 * shadow);
        const double top = r->surface.m_Box.m_ptMin.z;
        // Cut inside the slab of a flat region: the region's shadow.
        if (r->surface.m_Box.m_ptMax.z == top) {
            // Half the depth of 0.6, so the cut stays clear of the slab's top and bottom faces.
            EXPECT_NEAR(CutArea(*r, top - 0.3), shadow, 1e-3 * shadow);
        }
        EXPECT_EQ(CutArea(*r, r->surface.m_Box.m_ptMax.z + 0.5), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Solids, SupportSlabs,
    ::testing::Values(SlabCase{"T", [] { return CellSolid(TCells(), 2.0); }},
                      SlabCase{"Mushroom", [] { return Mushroom(1, 4, 3, 1, 16); }},
                      SlabCase{"Sphere", [] { return UvSphere(5, 8, 16, CPoint3D(0, 0, 5)); }},
                      SlabCase{"CubeFlat", [] { return BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10); }}),
    CaseName());

TEST(SupportSlabs, AFaceOnThePlateGivesNoSupportAboveThePlate) {
    // The T's foot slab lies wholly below z = 0: no layer above the plate cuts it; the
    // bar's two slabs are cut just under the bar.
    CSTLModel m;
    AddTriangles(m, CellSolid(TCells(), 2.0));
    auto g = Generator(m, 0);
    g->FindOverhangRegions();
    g->CollectRegionEdges();
    g->BuildRegionSlabs();
    ASSERT_EQ(g->regions.GetCount(), 3);
    double at01 = 0, at39 = 0;
    for (SupportRegion* r : g->regions) {
        // The height 3.9 lies inside the bar's slabs, which span z 3.4 to 4. Each of the two
        // undersides is 2 by 2, hence the total of 8. The height 0.1 lies above the foot's slab
        // and below the bar's.
        at39 += CutArea(*r, 3.9);
        at01 += CutArea(*r, 0.1);
        EXPECT_LE(r->slab.m_VertexTree.m_Box.m_ptMax.z, r->surface.m_Box.m_ptMax.z);
    }
    EXPECT_EQ(at01, 0);
    EXPECT_NEAR(at39, 8, 1e-6);
}

TEST(SupportSlabs, RebuildingAfterACutReleasesTheOldSlabFirst) {
    CSTLModel m;
    AddTriangles(m, Mushroom(1, 4, 3, 1, 16));
    auto g = Generator(m, 0);
    g->FindOverhangRegions();
    g->CollectRegionEdges();
    g->BuildRegionSlabs();
    std::vector<double> first;
    for (SupportRegion* r : g->regions) first.push_back(CutArea(*r, r->surface.m_Box.m_ptMin.z - 0.3));
    // The cutters have already sliced the slabs that this call replaces. Regions and edges are
    // kept, so the list order is unchanged and the areas can be compared by index.
    g->BuildRegionSlabs();
    int i = 0;
    for (SupportRegion* r : g->regions) {
        EXPECT_NEAR(CutArea(*r, r->surface.m_Box.m_ptMin.z - 0.3), first[i++], 1e-9);
    }
}

TEST(SupportSlabs, NoDepthLeavesEverySlabEmpty) {
    CSTLModel m;
    AddTriangles(m, CellSolid(TCells(), 2.0));
    auto g = Generator(m, 0, 0);
    g->FindOverhangRegions();
    g->CollectRegionEdges();
    g->BuildRegionSlabs();
    for (SupportRegion* r : g->regions) {
        // With a depth of 0 the slab gets no facets at all, rather than two sheets lying on each
        // other, and cutting it must still work and give 0.
        EXPECT_EQ(r->slab.GetFacetCount(), 0);
        EXPECT_EQ(CutArea(*r, 3.9), 0);
    }
}

TEST(ModelSupports, WithoutPreparedSupportsThereIsNoRegion) {
    CSTLModel m;
    AddTriangles(m, CellSolid(TCells(), 2.0));
    auto g = Generator(m, 0);
    g->FindOverhangRegions();
    ASSERT_EQ(g->regions.GetCount(), 3);
    // The three regions found before are discarded even though nothing replaces them. Unlike the
    // region search, this call returns the number of regions.
    EXPECT_EQ(g->UseModelSupports(&m), 0);
    EXPECT_EQ(g->regions.GetCount(), 0);
}

TEST(ModelSupports, RegionsCutTheMeshsOwnSupports) {
    // The mushroom's surfaces and the keel's crease, prepared on one mesh.
    CSTLModel m;
    AddTriangles(m, Mushroom(1, 4, 3, 1, 16));
    // Moved 20 along x, the keel stands clear of the mushroom. It adds no overhang surface, only
    // the one crease, so the regions below number 2 + 1 = 3.
    AddTriangles(m, Translated(Keel(3, 3), 20, 0, 5));
    ASSERT_EQ(m.FindOverhangSurfaces(0, 45), 2);
    ASSERT_EQ(m.FilterOverhangSurfaces(0), 2);
    ASSERT_EQ(m.FindFeatureEdges(-1, 50, 50, 1), 1);
    auto g = Generator(m, 0, 0.6);
    EXPECT_EQ(g->UseModelSupports(&m), 3);
    const std::vector<SupportRegion*> regions = Regions(*g);
    ASSERT_EQ(regions.size(), 3u);
    int i = 0;
    for (CSTLModel* support : m.m_SupportModels) {
        // Regions follow the order of the mesh's support list. The cutter slices the mesh's
        // support directly, so the region's own slab stays empty.
        EXPECT_EQ(regions[i]->cutter.model, support);
        EXPECT_EQ(regions[i++]->slab.GetFacetCount(), 0);
        EXPECT_TRUE(OpenEdges(*support).empty());
    }
    // The ring's slab under the cap (z 3.4 .. 4).
    EXPECT_NEAR(CutArea(*regions[1], 3.7), PolygonArea(16, 3) - PolygonArea(16, 1), 1e-3);
    // A second hand-over rebuilds the same number; the old cutters were released first.
    EXPECT_EQ(g->UseModelSupports(&m), 3);
}

TEST(ProjectedSupport, ReachesFromTheBaseToTheOverhangClosed) {
    CSTLModel m;
    AddTriangles(m, CellSolid(TCells(), 2.0));
    ASSERT_EQ(m.FindOverhangSurfaces(0, 45), 3);
    CSupportGenerator g;
    for (CFeatureSurface* s : m.m_OverhangSurfaces) {
        // The foot already lies at the base height of 0, which would leave a support without any
        // height.
        if (s->GetMinZ() == 0) continue;  // the foot
        // The caller owns the returned mesh. The generator has no model here: the surface and the
        // base height are enough.
        std::unique_ptr<CSTLModel> support(g.MakeProjectedSupport(*s, 0));
        EXPECT_TRUE(OpenEdges(*support).empty());
        // A 2 by 2 underside, area 4, carried down from z = 4 to the base gives 16.
        EXPECT_NEAR(SignedVolume(*support), 4 * 4, 1e-9);
        EXPECT_EQ(support->m_VertexTree.m_Box.m_ptMin.z, 0);
        EXPECT_EQ(support->m_VertexTree.m_Box.m_ptMax.z, 4);
    }
}

TEST(EdgeAndPointSupports, EveryCreaseAndLowestPointGetsARegion) {
    CSTLModel keel;
    AddTriangles(keel, Translated(Keel(3, 3), 0, 0, 5));
    auto g = Generator(keel, 0, 0.6);
    EXPECT_EQ(g->AddEdgeSupports(), 1);
    ASSERT_EQ(g->regions.GetCount(), 1);
    SupportRegion& wall = *g->regions.GetHead();
    // The path serves as a label, with the crease's number counted from 0.
    EXPECT_STREQ(wall.slab.m_szPath, "SuspendEdge Support: 0 th");
    EXPECT_EQ(wall.slab.GetFacetCount(), 2 + 3 * 8 + 2);
    EXPECT_TRUE(OpenEdges(wall.slab).empty());
    EXPECT_GT(CutArea(wall, 5.0), 0);

    // An upside-down cone: its apex is the one lowest point.
    CSTLModel cone;
    // The half turn points the apex down and the lift by 5 brings it to z = 0.
    AddTriangles(cone, Translated(RotatedX(ConeTriangles(5, 5, 16), 180), 0, 0, 5));
    auto p = Generator(cone, 0, 0.6);
    EXPECT_EQ(p->AddPointSupports(), 1);
    ASSERT_EQ(p->regions.GetCount(), 1);
    const CSTLModel& box = p->regions.GetHead()->slab;
    EXPECT_EQ(box.GetFacetCount(), 12);
    // A closed box on a 2 by 2 base, 1.6 high. It starts 0.6, the support distance, below the apex
    // and so ends at z = 1, with the tip inside it.
    EXPECT_NEAR(SignedVolume(box), 2 * 2 * 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(box.m_VertexTree.m_Box.m_ptMin.z, -0.6);
}

struct OverlapCase {
    const char* name;
    CPoint3D lo, hi;
    bool overlap;
};

class BoxOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(BoxOverlap, AgainstTheUnitBox) {
    const CBoundBox3D a(CPoint3D(0, 0, 0), CPoint3D(1, 1, 1));
    const CBoundBox3D b(GetParam().lo, GetParam().hi);
    // Both orders are tried because the answer must not depend on which box comes first.
    EXPECT_EQ(CSupportGenerator::BoxesOverlap(a, b), GetParam().overlap);
    EXPECT_EQ(CSupportGenerator::BoxesOverlap(b, a), GetParam().overlap);
}

// Each separated case is apart along one axis and overlaps on the other two, so every axis has to
// reject on its own. Sharing just a face, as at x = 1, counts as overlap.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxOverlap,
                         ::testing::Values(OverlapCase{"Inside", {0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, true},
                                           OverlapCase{"Touching", {1, 0, 0}, {2, 1, 1}, true},
                                           OverlapCase{"ApartInX", {1.1, 0, 0}, {2, 1, 1}, false},
                                           OverlapCase{"ApartInY", {0, -2, 0}, {1, -0.1, 1}, false},
                                           OverlapCase{"ApartInZ", {0, 0, 1.5}, {1, 1, 2}, false}),
                         CaseName());

}  // namespace
