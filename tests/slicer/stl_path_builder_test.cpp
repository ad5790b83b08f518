// The surface regions of the path builder on solids built in code (their facets, kinds,
// slabs and cuts), and the hatch link search on hand-made scan lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/case_name.h"
#include "geometry/facet_region.h"
#include "geometry/support_meshes.h"
#include "slicer/section_meshes.h"
#include "slicer/slicer_fixtures.h"
#include "slicer/stl_path_builder.h"

namespace {

using namespace zq::test;
using slicer_test::Edges;
using slicer_test::MakeHatch;
using zq::test::PrintTo;

std::vector<tagSurfaceRegion*> Regions(CSTLPathBuilder& b) {
    std::vector<tagSurfaceRegion*> out;
    for (tagSurfaceRegion* r : b.surfaceRegions) out.push_back(r);
    return out;
}

double CutArea(tagSurfaceRegion& r, double z) {
    r.cutter.SliceAt(&z);
    return std::fabs(LayerArea(r.cutter.layer));
}

void Configure(CSTLPathBuilder& b, CSTLModel& m, double angle = 30, double thickness = 0.2, int layers = 3) {
    b.model = &m;
    b.surfaceAngle = angle;
    b.layerThickness = thickness;
    b.surfaceLayers = layers;
}

TEST(SurfaceRegions, ACubeHasItsTopAndBottomAsRegionsWithSlabsOfTheirDepth) {
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    CSTLPathBuilder b;
    Configure(b, m);
    ASSERT_EQ(b.BuildSurfaceRegions(1), 1);
    const auto regions = Regions(b);
    ASSERT_EQ(regions.size(), 2u);
    tagSurfaceRegion* top = regions[0]->surface.m_nKind == kSurfaceRegionUp ? regions[0] : regions[1];
    tagSurfaceRegion* bottom = top == regions[0] ? regions[1] : regions[0];
    EXPECT_EQ(top->surface.m_nKind, kSurfaceRegionUp);
    EXPECT_EQ(bottom->surface.m_nKind, kSurfaceRegionDown);
    EXPECT_EQ(top->surface.GetSize(), 2);
    EXPECT_EQ(bottom->surface.GetSize(), 2);

    const CBoundBox3D topBox = top->slab.m_VertexTree.m_Box;
    EXPECT_NEAR(topBox.m_ptMax.z, 10.0, 1e-9);
    EXPECT_NEAR(topBox.m_ptMin.z, 9.2, 1e-9);
    const CBoundBox3D bottomBox = bottom->slab.m_VertexTree.m_Box;
    EXPECT_NEAR(bottomBox.m_ptMin.z, 0.0, 1e-9);
    EXPECT_NEAR(bottomBox.m_ptMax.z, 0.6, 1e-9);
    // Closed boxes of the region's area times the depth.
    EXPECT_TRUE(OpenEdges(top->slab).empty());
    EXPECT_TRUE(OpenEdges(bottom->slab).empty());
    EXPECT_NEAR(std::fabs(SignedVolume(top->slab)), 80.0, 1e-6);
    EXPECT_NEAR(std::fabs(SignedVolume(bottom->slab)), 60.0, 1e-6);

    EXPECT_NEAR(CutArea(*top, 9.5), 100.0, 1e-6);
    EXPECT_NEAR(CutArea(*top, 9.0), 0.0, 1e-9);
    EXPECT_NEAR(CutArea(*bottom, 0.3), 100.0, 1e-6);
    EXPECT_NEAR(CutArea(*bottom, 0.7), 0.0, 1e-9);

    for (const CFacet* f : AllFacets(m)) {
        EXPECT_EQ(f->m_nMark, 0);
        EXPECT_EQ((f->m_nFlags & kFacetUpFacing) != 0, f->m_Normal.z > 0.5f);
    }
}

TEST(SurfaceRegions, SideFacetsAndFacetsAtTheLimitBelongToNoRegion) {
    // With angle 0 the limit is 1: a horizontal facet (normal z exactly 1) is no longer
    // above it.
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 10, 10, 10);
    CSTLPathBuilder b;
    Configure(b, m, 0.0);
    EXPECT_EQ(b.BuildSurfaceRegions(0), 1);
    EXPECT_EQ(b.surfaceRegions.GetCount(), 0);
}

TEST(SurfaceRegions, UpFacingFacetsTouchingAtOneVertexFormOneRegion) {
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));
    Add(m, CPoint3D(0, 0, 0), CPoint3D(-1, 0, 0), CPoint3D(0, -1, 0));
    CSTLPathBuilder b;
    Configure(b, m);
    b.BuildSurfaceRegions(0);
    ASSERT_EQ(b.surfaceRegions.GetCount(), 1);
    EXPECT_EQ(b.surfaceRegions.GetHead()->surface.GetSize(), 2);
    EXPECT_EQ(b.surfaceRegions.GetHead()->surface.m_nKind, kSurfaceRegionUp);
}

TEST(SurfaceRegions, ATStepHasTheBarUndersideAsTwoDownFacingRegions) {
    CSTLModel m;
    AddTriangles(m, CellSolid(TCells(), 10.0));
    CSTLPathBuilder b;
    Configure(b, m);
    b.BuildSurfaceRegions(0);
    int up = 0, down = 0;
    double downArea = 0;
    for (tagSurfaceRegion* r : Regions(b)) {
        if (r->surface.m_nKind == kSurfaceRegionUp) {
            ++up;
        } else {
            ++down;
            downArea += r->surface.GetArea();
        }
    }
    // Top of the bar; the stem's foot and the two undersides of the bar.
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 3);
    EXPECT_NEAR(downArea, 300.0, 1e-3);
}

TEST(SurfaceRegions, NoModelBuildsNothingAndFreeEmpties) {
    CSTLPathBuilder b;
    EXPECT_EQ(b.BuildSurfaceRegions(1), 0);
    EXPECT_EQ(b.surfaceRegions.GetCount(), 0);

    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 2, 2, 2);
    b.model = &m;
    b.BuildSurfaceRegions(0);
    EXPECT_EQ(b.surfaceRegions.GetCount(), 2);
    b.FreeSurfaceRegions();
    EXPECT_EQ(b.surfaceRegions.GetCount(), 0);
    EXPECT_EQ(m.GetFacetCount(), 12);
}

TEST(SurfaceRegions, DefaultsFollowTheBuilderTable) {
    CSTLPathBuilder b;
    EXPECT_EQ(b.model, nullptr);
    EXPECT_EQ(b.outputLayers, nullptr);
    EXPECT_DOUBLE_EQ(b.layerThickness, 5.0);
    EXPECT_EQ(b.shellCount, 2);
    EXPECT_DOUBLE_EQ(b.surfaceAngle, 30.0);
    EXPECT_EQ(b.surfaceLayers, 3);
    EXPECT_DOUBLE_EQ(b.angleCount, 2.0);
    EXPECT_EQ(b.sparseEvery, 3);
    EXPECT_DOUBLE_EQ(b.endHeight, 20.0);
    EXPECT_DOUBLE_EQ(b.nextTolerance, 0.05);
}

TEST(SurfaceRegions, LayerIndexCountsFromTheLowestZAndTruncatesTowardZero) {
    CSTLPathBuilder b;
    b.layerThickness = 0.2;
    double q = 0;
    EXPECT_EQ(b.GetLayerIndex(0.5, &q), 2);
    EXPECT_NEAR(q, 2.5, 1e-12);
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 1), 1, 1, 1);
    b.model = &m;
    EXPECT_EQ(b.GetLayerIndex(1.5, &q), 2);
    EXPECT_NEAR(q, 2.5, 1e-9);
    EXPECT_EQ(b.GetLayerIndex(0.7, &q), -1);
    EXPECT_NEAR(q, -1.5, 1e-9);
}

// Every vertex of the tree in its walk order, and every facet by its corners' creation
// numbers, with flags and normal: two meshes built from the same calls agree bit for bit.
void ExpectSameMesh(const CSTLModel& got, const CSTLModel& want) {
    std::vector<const tagVertexNode*> a, b;
    got.m_VertexTree.ForEach([&a](const tagVertexNode* v) { a.push_back(v); });
    want.m_VertexTree.ForEach([&b](const tagVertexNode* v) { b.push_back(v); });
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i]->m_nNumber, b[i]->m_nNumber) << i;
        ASSERT_EQ(a[i]->x, b[i]->x) << i;
        ASSERT_EQ(a[i]->y, b[i]->y) << i;
        ASSERT_EQ(a[i]->z, b[i]->z) << i;
    }
    const auto fa = AllFacets(got), fb = AllFacets(want);
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t i = 0; i < fa.size(); ++i) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(fa[i]->m_pVertex[k]->m_nNumber, fb[i]->m_pVertex[k]->m_nNumber) << i;
        ASSERT_EQ(fa[i]->m_nFlags, fb[i]->m_nFlags) << i;
        ASSERT_EQ(fa[i]->m_Normal.x, fb[i]->m_Normal.x) << i;
        ASSERT_EQ(fa[i]->m_Normal.y, fb[i]->m_Normal.y) << i;
        ASSERT_EQ(fa[i]->m_Normal.z, fb[i]->m_Normal.z) << i;
    }
}

// Each corner's z moved up by less than 5e-5, the same for every copy of the corner.
std::vector<STLTriangle> ZJittered(std::vector<STLTriangle> triangles) {
    for (STLTriangle& t : triangles) {
        for (CPoint3D& c : t.m_Corner) {
            const double h = std::sin(c.x * 12.9898 + c.y * 78.233) * 43758.5453;
            c.z += 5e-5 * (h - std::floor(h));
        }
    }
    return triangles;
}

// The slab builder hands the corners' hashes along, kept for the vertices met lately; the
// slab must be the mesh that plain facet additions in the same order make. The torus's
// patches have thousands of vertices, so the kept hashes are displaced again and again; its
// jittered heights stay apart in the part (tolerance 1e-6) and snap in the slab (1e-4).
TEST(SurfaceRegions, ASlabIsTheMeshThatPlainFacetAdditionsMake) {
    for (const int segments : {48, 400}) {
        CSTLModel m;
        m.m_VertexTree.m_dTolerance = 1e-6;
        AddTriangles(m, ZJittered(TorusTriangles(10, 3, segments, segments / 2)));
        CSTLPathBuilder b;
        Configure(b, m, 40);
        ASSERT_EQ(b.CollectSurfaceRegions(), 1);
        int kinds = 0;
        for (tagSurfaceRegion* r : Regions(b)) {
            CFeatureSurface& surface = r->surface;
            const bool down = surface.m_nKind == kSurfaceRegionDown;
            kinds |= down ? 1 : 2;
            const double d = down ? -(b.layerThickness * b.surfaceLayers) : b.layerThickness * (b.surfaceLayers + 1);
            CSTLModel plain;
            if (down) {
                surface.BuildExtrudedSupport(&plain, d);
            } else {
                for (const CEdge3D& edge : surface.m_BoundaryEdges) {
                    const CPoint3D& e0 = edge.m_ptStart;
                    const CPoint3D& e1 = edge.m_ptEnd;
                    const CPoint3D e0d(e0.x, e0.y, e0.z - d), e1d(e1.x, e1.y, e1.z - d);
                    plain.AddFacet(e1, e0, e0d);
                    plain.AddFacet(e0d, e1d, e1);
                }
            }
            for (const CFacet* f : surface) {
                const auto* v = f->m_pVertex;
                plain.AddFacet(*v[0], *v[1], *v[2]);
                plain.AddFacet(CPoint3D(v[1]->x, v[1]->y, v[1]->z - d), CPoint3D(v[0]->x, v[0]->y, v[0]->z - d),
                               CPoint3D(v[2]->x, v[2]->y, v[2]->z - d));
            }
            b.BuildRegionSlab(*r, 1);
            ASSERT_GT(plain.GetFacetCount(), 2 * surface.GetSize()) << segments;
            ExpectSameMesh(r->slab, plain);
        }
        EXPECT_EQ(kinds, 3) << segments;
    }
}

// A grid of facets at random heights, each wound either way at random: up- and
// down-facing regions and side facets meet along shared edges.
std::vector<STLTriangle> CrumpledGrid(unsigned seed, double height) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> z(0.0, height);
    std::bernoulli_distribution flip(0.3);
    constexpr int kN = 12;
    std::vector<double> h((kN + 1) * (kN + 1));
    for (double& v : h) v = z(rng);
    auto at = [&h](int i, int j) { return CPoint3D(i, j, h[static_cast<size_t>(j * (kN + 1) + i)]); };
    std::vector<STLTriangle> out;
    auto add = [&](const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
        out.push_back(flip(rng) ? zq::test::Tri(a, c, b) : zq::test::Tri(a, b, c));
    };
    for (int j = 0; j < kN; ++j) {
        for (int i = 0; i < kN; ++i) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return out;
}

// Two up-facing facets and a steep one on one edge: the second flat facet is not the first
// one's neighbour across it, the fin is.
std::vector<STLTriangle> FlatFin() {
    using zq::test::Tri;
    return {Tri(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0.5, 1, 0)),
            Tri(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0.5, 0, 5)),
            Tri(CPoint3D(1, 0, 0), CPoint3D(0, 0, 0), CPoint3D(0.5, -1, 0.1)),
            Tri(CPoint3D(1, 0, 0), CPoint3D(0.5, 1, 0), CPoint3D(2, 1, 0))};
}

struct OutlineCase {
    const char* name;
    std::vector<STLTriangle> (*triangles)();
    double angle;
};

class RegionOutlines : public ::testing::TestWithParam<OutlineCase> {};

void ExpectSamePoint(const CPoint3D& a, const CPoint3D& b, const char* what) {
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
}

// The regions as a plain growth over every corner's list gives them, each as its facets in
// order: up-facing ones first marked by the limit, then grown from each seed in turn.
std::vector<std::vector<const CFacet*>> PlainRegions(CSTLModel& m, double angle) {
    const double c = std::cos(angle / 180.0 * 3.141592653589793);
    std::vector<CFacet*> seeds;
    for (CFeatureSurface* s : m.m_Surfaces) {
        for (CFacet* f : *s) {
            const double nz = f->m_Normal.z;
            const int kind = nz > c && !(nz < -c) ? 1 : nz < -c ? -1 : 0;
            f->m_nMark = kind != 0 ? 1 : 0;
            if (kind != 0) seeds.push_back(f);
        }
    }
    std::vector<std::vector<const CFacet*>> out;
    for (CFacet* seed : seeds) {
        if (seed->m_nMark == 0) continue;
        const bool up = seed->m_Normal.z > c && !(seed->m_Normal.z < -c);
        auto& region = out.emplace_back(1, seed);
        seed->m_nMark = 0;
        GrowFacetRegion(
            seed, kFacetVertexConnected,
            [&](CFacet* g) {
                const bool gUp = g->m_Normal.z > c && !(g->m_Normal.z < -c);
                if (g->m_nMark == 0 || gUp != up) return false;
                g->m_nMark = 0;
                return true;
            },
            [&region](CFacet* g) { region.push_back(g); });
    }
    return out;
}

TEST_P(RegionOutlines, MatchThePlainGrowthAndTheSurfaceWalk) {
    CSTLModel m;
    AddTriangles(m, GetParam().triangles());
    m.PrepareSurfaces();
    CSTLPathBuilder b;
    Configure(b, m, GetParam().angle);
    const auto plain = PlainRegions(m, GetParam().angle);
    ASSERT_EQ(b.CollectSurfaceRegions(), 1);
    ASSERT_GT(b.surfaceRegions.GetCount(), 0);
    const auto regions = Regions(b);
    ASSERT_EQ(regions.size(), plain.size());
    for (size_t k = 0; k < regions.size(); ++k) {
        const CFeatureSurface& surface = regions[k]->surface;
        ASSERT_EQ(static_cast<size_t>(surface.GetSize()), plain[k].size()) << "region " << k;
        for (int i = 0; i < surface.GetSize(); ++i) EXPECT_EQ(surface[i], plain[k][i]) << "region " << k;
    }
    for (tagSurfaceRegion* r : regions) {
        const CBoundBox3D grownBox = r->surface.m_Box;
        const CBoundBox3D box = r->surface.GetBoundBox();
        ExpectSamePoint(grownBox.m_ptMin, box.m_ptMin, "box min");
        ExpectSamePoint(grownBox.m_ptMax, box.m_ptMax, "box max");
        std::vector<CEdge3D> grown;
        for (const CEdge3D& e : r->surface.m_BoundaryEdges) grown.push_back(e);
        // The ends kept for the slab are the edges' own, and the edges are linked both ways.
        ASSERT_EQ(r->boundaryEnds.size(), grown.size());
        size_t back = grown.size();
        for (auto* at = r->surface.m_BoundaryEdges.GetTailPosition(); at != nullptr; at = at->pPrev) {
            ASSERT_GT(back, 0u);
            --back;
            ExpectSamePoint(at->data.m_ptStart, grown[back].m_ptStart, "edge start backwards");
            ExpectSamePoint(at->data.m_ptEnd, grown[back].m_ptEnd, "edge end backwards");
            ExpectSamePoint(*r->boundaryEnds[back].first, grown[back].m_ptStart, "end a");
            ExpectSamePoint(*r->boundaryEnds[back].second, grown[back].m_ptEnd, "end b");
        }
        EXPECT_EQ(back, 0u);
        r->surface.CollectBoundaryEdges();
        ASSERT_EQ(static_cast<int>(grown.size()), r->surface.m_BoundaryEdges.GetCount());
        size_t i = 0;
        for (const CEdge3D& e : r->surface.m_BoundaryEdges) {
            ExpectSamePoint(grown[i].m_ptStart, e.m_ptStart, "edge start");
            ExpectSamePoint(grown[i].m_ptEnd, e.m_ptEnd, "edge end");
            ++i;
        }
    }
    for (const CFacet* f : AllFacets(m)) EXPECT_EQ(f->m_nMark, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, RegionOutlines,
    ::testing::Values(OutlineCase{"box", [] { return BoxTriangles(CPoint3D(0, 0, 0), 4, 3, 2); }, 30},
                      OutlineCase{"t_step", [] { return CellSolid(TCells(), 10.0); }, 30},
                      OutlineCase{"mushroom", [] { return Mushroom(2, 3, 5, 1, 24); }, 30},
                      OutlineCase{"torus_steep", [] { return TorusTriangles(10, 3, 24, 16); }, 30},
                      OutlineCase{"torus_flat", [] { return TorusTriangles(10, 3, 24, 16); }, 70},
                      OutlineCase{"crumpled", [] { return CrumpledGrid(7, 1.5); }, 45},
                      OutlineCase{"crumpled_wide", [] { return CrumpledGrid(11, 0.6); }, 100},
                      OutlineCase{"flat_fin", FlatFin, 30}),
    zq::test::CaseName());

TEST(RegionOutlines, RegionsOfAnEarlierModelKeepTheirOutlines) {
    CSTLModel first, second;
    AddTriangles(first, CrumpledGrid(3, 1.0));
    AddTriangles(second, CellSolid(TCells(), 10.0));
    CSTLPathBuilder b;
    Configure(b, first, 45);
    b.CollectSurfaceRegions();
    const int earlier = b.surfaceRegions.GetCount();
    std::vector<int> counts;
    for (tagSurfaceRegion* r : Regions(b)) counts.push_back(r->surface.m_BoundaryEdges.GetCount());
    b.model = &second;
    b.CollectSurfaceRegions();
    const auto regions = Regions(b);
    ASSERT_GT(static_cast<int>(regions.size()), earlier);
    for (int i = 0; i < earlier; ++i) EXPECT_EQ(regions[i]->surface.m_BoundaryEdges.GetCount(), counts[i]);
    for (size_t i = earlier; i < regions.size(); ++i) EXPECT_GT(regions[i]->surface.m_BoundaryEdges.GetCount(), 0);
}

// Slabs held in part around the cutting heights.

// Every bit of a cut's loops, in order.
std::string CutBytes(const CLayer& layer) {
    std::string out;
    auto put = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(layer.height);
    for (const CLoop* loop : layer.loops) {
        put(loop->direction);
        put(loop->Closed);
        put(loop->GetPointCount());
        if (loop->points == nullptr) continue;
        for (const CPoint2D& p : *loop->points) {
            put(p.x);
            put(p.y);
        }
    }
    return out;
}

// The ramp rises 0.8 mm, the depth of its top's slab, in 36 segments less 5e-5: every
// moved corner of that slab lies within the slab tree's tolerance in z of a corner of the
// top half a turn away, and the whole slab's tree snaps it.
std::vector<STLTriangle> SnappingRamp() {
    return HelicalRampTriangles(2, 4, (0.8 + 5e-5) / 36, 0.6, 72, 150);
}

struct WindowCase {
    const char* name;
    std::vector<STLTriangle> (*triangles)();
    double meshTolerance;
    double angle;
    bool snaps;  // some corner of a slab is snapped by its tree
    bool tall;   // the slabs are far taller than deep
};

class SlabWindows : public ::testing::TestWithParam<WindowCase> {};

using CPointKey = std::tuple<double, double, double>;

CPointKey KeyOf(const CPoint3D& p) {
    return {p.x, p.y, p.z};
}

// What the cutter reads of a held vertex whose every facet is made and none freed (it lies
// between the reach of a cut at z and the plane): its list is the whole slab's vertex's,
// facet by facet in the same order, with the same corners, sides and normals. Returns how
// many vertices were compared.
int ExpectSameFacetLists(const CSlabWindow& window, const std::map<CPointKey, const tagVertexNode*>& whole,
                         double z, double plane) {
    int compared = 0;
    for (const CRecordRef<tagVertexNode>& ref : window.order) {
        const tagVertexNode& v = *KnownRecord(ref);
        if (v.z < z - CSlabWindow::kSlabReach || v.z > plane) continue;
        const auto at = whole.find(KeyOf(v));
        if (at == whole.end()) {
            ADD_FAILURE() << "a held vertex the whole slab lacks at z " << v.z;
            return compared;
        }
        const tagVertexNode& w = *at->second;
        EXPECT_EQ(v.m_nFacets, w.m_nFacets) << "at z " << v.z;
        for (int i = 0; i < std::min(v.m_nFacets, w.m_nFacets); ++i) {
            const CFacet& f = *KnownRecord(v.m_ppFacets[i]);
            const CFacet& g = *KnownRecord(w.m_ppFacets[i]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(KeyOf(*KnownRecord(f.m_pVertex[k])), KeyOf(*KnownRecord(g.m_pVertex[k]))) << "facet " << i;
            EXPECT_EQ(f.m_nFlags & kFacetSideMask, g.m_nFlags & kFacetSideMask) << "facet " << i;
            EXPECT_EQ(f.m_nFlags & (kFacetSameDuplicate | kFacetReversedDuplicate),
                      g.m_nFlags & (kFacetSameDuplicate | kFacetReversedDuplicate))
                << "facet " << i;
            EXPECT_EQ(f.m_Normal.x, g.m_Normal.x) << "facet " << i;
            EXPECT_EQ(f.m_Normal.y, g.m_Normal.y) << "facet " << i;
            EXPECT_EQ(f.m_Normal.z, g.m_Normal.z) << "facet " << i;
        }
        ++compared;
    }
    return compared;
}

// Each region's slab is built whole from one copy of the mesh and held in part from
// another: going down through the slab at heights between its corners and right at them,
// every cut is the whole slab's to the bit, with the height the cutter moved to.
TEST_P(SlabWindows, CutsAreTheWholeSlabsAtEveryHeight) {
    const WindowCase& c = GetParam();
    CSTLModel wholeMesh, heldMesh;
    wholeMesh.m_VertexTree.m_dTolerance = heldMesh.m_VertexTree.m_dTolerance = c.meshTolerance;
    AddTriangles(wholeMesh, c.triangles());
    AddTriangles(heldMesh, c.triangles());
    CSTLPathBuilder whole, held;
    Configure(whole, wholeMesh, c.angle);
    Configure(held, heldMesh, c.angle);
    ASSERT_EQ(whole.CollectSurfaceRegions(), 1);
    ASSERT_EQ(held.CollectSurfaceRegions(), 1);
    const auto wholeRegions = Regions(whole), heldRegions = Regions(held);
    ASSERT_EQ(wholeRegions.size(), heldRegions.size());
    ASSERT_FALSE(wholeRegions.empty());
    bool snapped = false;
    for (std::size_t k = 0; k < wholeRegions.size(); ++k) {
        tagSurfaceRegion& w = *wholeRegions[k];
        tagSurfaceRegion& h = *heldRegions[k];
        // The heights: a grid that falls anywhere, and the surface's own corners.
        std::vector<double> heights;
        const CBoundBox3D box = w.surface.m_Box;
        for (double z = box.m_ptMax.z + 0.05; z > box.m_ptMin.z - 1.0; z -= 0.0731) heights.push_back(z);
        for (int i = 0; i < w.surface.GetSize(); i += 7) heights.push_back(w.surface[i]->m_pVertex[1]->z);
        std::sort(heights.begin(), heights.end(), std::greater<>());
        heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

        whole.BuildRegionSlab(w, 1);
        // The part slicer holds only the slabs of surfaces that rise a few depths; asked
        // for every slab, the window takes any.
        const bool rising = box.m_ptMax.z - box.m_ptMin.z >= kSlabWindowHeight * std::fabs(whole.SlabDepth(w, 1));
        if (c.tall) {
            EXPECT_TRUE(rising) << "region " << k;
        }
        if (!rising) {
            EXPECT_FALSE(held.PrepareSlabWindow(h, 1, kSlabWindowHeight)) << "region " << k;
        }
        // Every other region finds its walls' corners by their coordinates, as one whose
        // outline was taken again does.
        if (k % 2 == 1) h.boundaryEnds.clear();
        ASSERT_TRUE(held.PrepareSlabWindow(h, 1)) << "region " << k;
        ASSERT_NE(h.window, nullptr);
        EXPECT_EQ(h.slab.GetFacetCount(), 0);
        EXPECT_EQ(h.window->wholeFacets, w.slab.GetFacetCount()) << "region " << k;
        // A whole slab's vertex that is none of its corners was snapped.
        std::vector<std::tuple<double, double, double>> corners;
        const double d = whole.SlabDepth(w, 1);
        for (const CFacet* f : w.surface) {
            for (int i = 0; i < 3; ++i) {
                const tagVertexNode& v = *f->m_pVertex[i];
                corners.emplace_back(v.x, v.y, v.z);
                corners.emplace_back(v.x, v.y, v.z - d);
            }
        }
        std::sort(corners.begin(), corners.end());
        w.slab.m_VertexTree.ForEach([&](const tagVertexNode* v) {
            snapped |= !std::binary_search(corners.begin(), corners.end(), std::make_tuple(v->x, v->y, v->z));
        });
        const CBoundBox3D wholeBox = w.slab.m_VertexTree.m_Box;
        ExpectSamePoint(h.slab.m_VertexTree.m_Box.m_ptMin, wholeBox.m_ptMin, "box min");
        ExpectSamePoint(h.slab.m_VertexTree.m_Box.m_ptMax, wholeBox.m_ptMax, "box max");
        std::map<CPointKey, const tagVertexNode*> wholeVertices;
        w.slab.m_VertexTree.ForEach([&](const tagVertexNode* v) { wholeVertices.emplace(KeyOf(*v), v); });
        int most = 0;
        int compared = 0;
        for (const double z : heights) {
            double zw = z, zh = z;
            w.cutter.SliceAt(&zw);
            h.window->SliceAt(h.cutter, &zh);
            ASSERT_EQ(zw, zh) << "region " << k << " at " << z;
            ASSERT_EQ(CutBytes(w.cutter.layer), CutBytes(h.cutter.layer)) << "region " << k << " at " << z;
            compared += ExpectSameFacetLists(*h.window, wholeVertices, z, h.cutter.height);
            most = std::max(most, h.window->HeldFacets());
        }
        EXPECT_GT(compared, 0) << "region " << k;
        EXPECT_LE(most, w.slab.GetFacetCount()) << "region " << k;
        // A slab as tall as the ramp is never held more than in part.
        if (c.tall) {
            EXPECT_LT(2 * most, w.slab.GetFacetCount()) << "region " << k;
        }
    }
    EXPECT_EQ(snapped, c.snaps);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, SlabWindows,
    ::testing::Values(WindowCase{"ramp", SnappingRamp, 1e-4, 30, true, true},
                      WindowCase{"torus_jittered", [] { return ZJittered(TorusTriangles(10, 3, 48, 24)); }, 1e-6, 40,
                                 true, false},
                      WindowCase{"box", [] { return BoxTriangles(CPoint3D(0, 0, 0), 4, 3, 2); }, 1e-4, 30, false, false},
                      WindowCase{"t_step", [] { return CellSolid(TCells(), 10.0); }, 1e-4, 30, false, false},
                      WindowCase{"crumpled", [] { return CrumpledGrid(7, 1.5); }, 1e-4, 45, true, false},
                      WindowCase{"flat_fin", FlatFin, 1e-4, 30, false, false}),
    zq::test::CaseName());

// Hatch link search.

CEdge2D E(double x1, double y1, double x2, double y2) {
    return CEdge2D(CPoint2D(x1, y1), CPoint2D(x2, y2));
}

TEST(HatchLink, ALineMoreThanOneAndAHalfPitchesAwayIsNoNeighbour) {
    std::unique_ptr<CHatch> far(MakeHatch({{0, 1.6, 5, 1.6}}));
    CEdge2D found;
    EXPECT_FALSE(FindHatchLink(E(0, 0, 5, 0), *far, found, 2.0, 1.0));
    EXPECT_EQ(far->GetCount(), 1);
    std::unique_ptr<CHatch> near(MakeHatch({{0, 1.4, 5, 1.4}}));
    EXPECT_TRUE(FindHatchLink(E(0, 0, 5, 0), *near, found, 2.0, 1.0));
    EXPECT_EQ(near->GetCount(), 0);
}

TEST(HatchLink, TheEdgeIsEnteredAtItsNearerEnd) {
    // Current ends at x = 5: the edge is entered at its right end and run leftwards.
    std::unique_ptr<CHatch> line(MakeHatch({{1, 1, 4.5, 1}}));
    CEdge2D found;
    ASSERT_TRUE(FindHatchLink(E(0, 0, 5, 0), *line, found, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(found.m_ptStart.x, 4.5);
    EXPECT_DOUBLE_EQ(found.m_ptEnd.x, 1);
    // Ending at x = 0, the same edge is entered at its left end.
    line.reset(MakeHatch({{1, 1, 4.5, 1}}));
    ASSERT_TRUE(FindHatchLink(E(5, 0, 0, 0), *line, found, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(found.m_ptStart.x, 1);
    EXPECT_DOUBLE_EQ(found.m_ptEnd.x, 4.5);
}

TEST(HatchLink, AmongEqualScoresTheLaterEdgeWins) {
    // Exit at x = 5: the ends 4 and 6 are both 1 away.
    std::unique_ptr<CHatch> line(MakeHatch({{1, 1, 4, 1}, {6, 1, 9, 1}}));
    CEdge2D found;
    ASSERT_TRUE(FindHatchLink(E(0, 0, 5, 0), *line, found, 10.0, 1.0));
    EXPECT_DOUBLE_EQ(found.m_ptStart.x, 6);
    EXPECT_DOUBLE_EQ(found.m_ptEnd.x, 9);
    ASSERT_EQ(line->GetCount(), 1);
    EXPECT_DOUBLE_EQ(line->GetHead().m_ptStart.x, 1);
}

TEST(HatchLink, AMarkedEdgeCountsTheLinkLimitFurther) {
    // Equal raw distances; the later one is marked, so the earlier unmarked one wins.
    std::unique_ptr<CHatch> line(MakeHatch({{1, 1, 4, 1}, {6, 100001, 40, 100001}}));
    CEdge2D found;
    ASSERT_TRUE(FindHatchLink(E(0, 0, 5, 0), *line, found, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(found.m_ptStart.x, 4);
    // A marked edge nearer by more than the limit still wins.
    line.reset(MakeHatch({{1, 1, 2, 1}, {5.5, 100001, 40, 100001}}));
    ASSERT_TRUE(FindHatchLink(E(0, 0, 5, 0), *line, found, 2.0, 1.0));
    EXPECT_DOUBLE_EQ(found.m_ptStart.x, 5.5);
    EXPECT_DOUBLE_EQ(found.m_ptStart.y, 100001);
}

TEST(HatchLink, MarkedLinesCompareByTheirUnmarkedPosition) {
    std::unique_ptr<CHatch> line(MakeHatch({{0, 100001, 5, 100001}}));
    CEdge2D found;
    EXPECT_TRUE(FindHatchLink(E(0, 100000, 5, 100000), *line, found, 2.0, 1.0));
    line.reset(MakeHatch({{0, 100001, 5, 100001}}));
    EXPECT_TRUE(FindHatchLink(E(0, 0, 5, 0), *line, found, 2.0, 1.0));
}

TEST(HatchLink, EdgesOutsideTheWindowOrTooFarFromTheExitAreSkipped) {
    // Beyond xmax + limit.
    std::unique_ptr<CHatch> line(MakeHatch({{8, 1, 9, 1}}));
    CEdge2D found;
    EXPECT_FALSE(FindHatchLink(E(0, 0, 5, 0), *line, found, 2.0, 1.0));
    EXPECT_EQ(line->GetCount(), 1);
    // Inside the window (current spans 0..50) but 12 pitches from the exit at 50.
    line.reset(MakeHatch({{30, 1, 38, 1}}));
    EXPECT_FALSE(FindHatchLink(E(0, 0, 50, 0), *line, found, 2.0, 1.0));
    EXPECT_EQ(line->GetCount(), 1);
}

struct ExtendCase {
    const char* name;
    std::vector<slicer_test::Seg> line;
    CEdge2D current;
    std::vector<std::vector<double>> found;  // one edge
    int left;                                // edges left in the line
};

class HatchLinkExtension : public ::testing::TestWithParam<ExtendCase> {};

TEST_P(HatchLinkExtension, AShortMarkedEdgeTakesATouchingUnmarkedNeighbour) {
    const ExtendCase& c = GetParam();
    auto* hatch = new CHatch;
    for (const auto& s : c.line) hatch->AddTail(E(s.x1, s.y1, s.x2, s.y2));
    std::unique_ptr<CHatch> line(hatch);
    CEdge2D found;
    ASSERT_TRUE(FindHatchLink(c.current, *line, found, 0.5, 1.0));
    EXPECT_EQ((std::vector<std::vector<double>>{
                  {found.m_ptStart.x, found.m_ptStart.y, found.m_ptEnd.x, found.m_ptEnd.y}}),
              c.found);
    EXPECT_EQ(line->GetCount(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, HatchLinkExtension,
                         ::testing::Values(
                             // Entered at its left end (x 3), the marked edge runs to 6 where N starts.
                             ExtendCase{"next_extends",
                                        {{0, 1, 2, 1}, {3, 100001, 6, 100001}, {6, 1, 9, 1}},
                                        E(5, 0, 3, 0),
                                        {{3, 1, 9, 1}},
                                        1},
                             // Entered at its right end (x 6), it runs to 3 where P ends.
                             ExtendCase{"previous_extends",
                                        {{0, 1, 3, 1}, {3, 100001, 6, 100001}, {8, 1, 9, 1}},
                                        E(0, 0, 6, 0),
                                        {{6, 1, 0, 1}},
                                        1},
                             // A marked neighbour never extends.
                             ExtendCase{"marked_neighbour",
                                        {{3, 100001, 6, 100001}, {6, 100001, 9, 100001}},
                                        E(5, 0, 3, 0),
                                        {{3, 100001, 6, 100001}},
                                        1},
                             // 20 pitches or longer: taken as it is.
                             ExtendCase{"long_marked",
                                        {{3, 100001, 25, 100001}, {25, 1, 30, 1}},
                                        E(5, 0, 3, 0),
                                        {{3, 100001, 25, 100001}},
                                        1},
                             // An unmarked edge is never extended.
                             ExtendCase{
                                 "unmarked", {{3, 1, 6, 1}, {6, 1, 9, 1}}, E(5, 0, 3, 0), {{3, 1, 6, 1}}, 1}),
                         CaseName());

// The indexed search must choose exactly what the plain scan chooses, through a long run
// of searches that empties the line, marked edges, extensions and misses included.
TEST(HatchLink, TheIndexedSearchChoosesAsThePlainScan) {
    std::mt19937 random(21);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        CHatch plain, indexed;
        double x = -50;
        const double y = 1.0;
        for (int i = 0; i < 200; ++i) {
            const double start = x + (unit(random) < 0.2 ? 0.0 : unit(random) * 2);
            const double end = start + 0.05 + unit(random) * (unit(random) < 0.1 ? 30 : 3);
            const double ey = unit(random) < 0.3 ? y + 100000 : y;
            plain.AddTail(E(start, ey, end, ey));
            indexed.AddTail(E(start, ey, end, ey));
            x = end;
        }
        CHatchLineIndex index(indexed);
        int found = 0;
        for (int step = 0; step < 400 && !plain.IsEmpty(); ++step) {
            const double a = -60 + unit(random) * (x + 70);
            const double b = a + (unit(random) - 0.5) * 20;
            const CEdge2D current = E(a, 0, b, 0);
            const double limit = unit(random) * 4;
            CEdge2D f1, f2;
            const bool r1 = FindHatchLink(current, plain, f1, limit, 1.0);
            const bool r2 = index.FindLink(current, f2, limit, 1.0);
            ASSERT_EQ(r1, r2) << round << " " << step;
            ASSERT_EQ(Edges(plain), Edges(indexed)) << round << " " << step;
            if (!r1) continue;
            ++found;
            EXPECT_EQ(f1.m_ptStart.x, f2.m_ptStart.x);
            EXPECT_EQ(f1.m_ptStart.y, f2.m_ptStart.y);
            EXPECT_EQ(f1.m_ptEnd.x, f2.m_ptEnd.x);
            EXPECT_EQ(f1.m_ptEnd.y, f2.m_ptEnd.y);
            if (step % 7 == 0 && !plain.IsEmpty()) {
                plain.RemoveHead();
                index.RemoveHead();
            }
        }
        EXPECT_GT(found, 10);
    }
}

}  // namespace
