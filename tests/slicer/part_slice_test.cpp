// The part slicer on solids built in code: layer counts, shell areas against closed-form
// cross-sections, skins only within the skin depth, fill density, support only under
// overhangs and the base layers under it; the stages it is made of (region fill, split by
// width, kept loops, the cut of open meshes) on hand-made layers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "geometry/case_name.h"
#include "geometry/support_meshes.h"
#include "slicer/part_slice.h"
#include "slicer/section_meshes.h"
#include "slicer/slicer_fixtures.h"

namespace {

using namespace zq::test;
using zq::test::PrintTo;

constexpr double kPi = std::numbers::pi;

std::vector<STLTriangle> CylinderTriangles(double r, double h, int n, double cx = 0, double cy = 0) {
    std::vector<STLTriangle> out;
    const CPoint3D bottom(cx, cy, 0), top(cx, cy, h);
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
        const CPoint3D p0(cx + r * std::cos(a0), cy + r * std::sin(a0), 0);
        const CPoint3D p1(cx + r * std::cos(a1), cy + r * std::sin(a1), 0);
        const CPoint3D q0(p0.x, p0.y, h), q1(p1.x, p1.y, h);
        out.push_back(Tri(p0, p1, q1));
        out.push_back(Tri(p0, q1, q0));
        out.push_back(Tri(bottom, p1, p0));
        out.push_back(Tri(top, q0, q1));
    }
    return out;
}

// Settings of a usual print: 0.2 mm layers, 0.4 mm lines, two shells, 20 % fill.
PartSliceSettings Usual(const CSTLModel& mesh, double base = 0.0) {
    PartSliceSettings s;
    s.FirstHeight = mesh.m_VertexTree.m_Box.m_ptMin.z - base;
    s.LastHeight = mesh.m_VertexTree.m_Box.m_ptMax.z;
    s.LayerThick = 0.2;
    s.LoopWidth = 0.4;
    s.HatchWidth = 0.4;
    s.SupportWidth = 0.4;
    s.OffsetTime = 2;
    s.SurfAngle = 30;
    s.SurfLayer = 3;
    s.HatchInterval = 5;
    s.SupportInterval = 5;
    s.SupportAngle = 50;
    s.SupportLayer = 3;
    s.SupportArea = 5;
    s.SupportGap = 0.3;
    s.FirstShellStep = 0.02;
    return s;
}

struct Run {
    std::unique_ptr<CPartSlice> slicer = std::make_unique<CPartSlice>();
    PartSliceSettings settings;
    std::vector<CLayer*> layers;  // lowest first
};

// Slices without overhang thickening, so that sections keep their closed forms.
std::unique_ptr<Run> Slice(CSTLModel& mesh, PartSliceSettings settings,
                           const std::function<void(CPartSlice&)>& configure = nullptr) {
    auto run = std::make_unique<Run>();
    run->settings = settings;
    CPartSlice& p = *run->slicer;
    p.model = &mesh;
    p.settings = &run->settings;
    p.bNoZComp = 1;
    // Base layers at the regular spacing unless a test asks otherwise.
    p.RaftLayerThick = settings.LayerThick;
    if (configure) configure(p);
    p.Slice();
    for (CLayer* layer : p.layerModel.layers) run->layers.push_back(layer);
    return run;
}

double HatchLength(const CHatch& h) {
    double sum = 0;
    for (const CEdge2D& e : h) sum += PointDistance(e.m_ptStart, e.m_ptEnd);
    return sum;
}

double KindLength(const CLayer& layer, const std::set<int>& kinds) {
    double sum = 0;
    for (const CHatch* h : layer.hatches) {
        if (kinds.count(h->type) != 0) sum += HatchLength(*h);
    }
    return sum;
}

bool HasKind(const CLayer& layer, const std::set<int>& kinds) {
    return KindLength(layer, kinds) > 0;
}

bool HasSupport(const CLayer& layer) {
    for (const CHatch* h : layer.hatches) {
        if (h->type >= kSupportHatchKind && h->m_nCount > 0) return true;
    }
    return false;
}

// Area enclosed by a hatch whose edges run around a ring.
double RingArea(const CHatch& h) {
    double sum = 0;
    for (const CEdge2D& e : h) sum += e.m_ptStart.x * e.m_ptEnd.y - e.m_ptEnd.x * e.m_ptStart.y;
    return std::fabs(sum / 2);
}

double ShellArea(CLayer& layer) {
    return LayerArea(layer);
}

const std::set<int> kInteriorKinds = {300, 301, 302};

// Closed-form cross-sections.

struct MeshCase {
    const char* name;
    std::function<void(CSTLModel&)> build;
    // Area of the first shell at height z (its loops' signed sum), 0 where not checked.
    std::function<double(double)> shellArea;
    int outerLoops;  // counter-clockwise first-shell loops in a middle layer
    int holeLoops;
};

class PartSliceMeshes : public ::testing::TestWithParam<MeshCase> {};

TEST_P(PartSliceMeshes, LayersAndShellAreasFollowTheCrossSection) {
    const MeshCase& c = GetParam();
    CSTLModel mesh;
    c.build(mesh);
    auto run = Slice(mesh, Usual(mesh));
    const CBoundBox3D box = mesh.m_VertexTree.m_Box;
    const int n = static_cast<int>((box.m_ptMax.z - box.m_ptMin.z) / 0.2);
    ASSERT_EQ(static_cast<int>(run->layers.size()), n);
    int checked = 0;
    for (int k = 0; k < n; ++k) {
        CLayer& layer = *run->layers[k];
        EXPECT_NEAR(layer.height, box.m_ptMin.z + 0.2 * (k + 1), 1e-9);
        const double expected = c.shellArea(layer.height - box.m_ptMin.z);
        if (expected <= 0) continue;
        ++checked;
        const double area = ShellArea(layer);
        EXPECT_NEAR(area, expected, 0.5 + 0.02 * expected) << "layer " << k << " at " << layer.height;
    }
    EXPECT_GT(checked, n / 2);

    CLayer& middle = *run->layers[n / 2];
    int outer = 0, holes = 0;
    for (const CLoop* loop : middle.loops) (LoopArea(*loop) > 0 ? outer : holes)++;
    EXPECT_EQ(outer, c.outerLoops);
    EXPECT_EQ(holes, c.holeLoops);
    // The second shell is a hatch ring per first-shell loop.
    int rings = 0;
    for (const CHatch* h : middle.hatches) rings += h->type == kHatchShell ? 1 : 0;
    EXPECT_GE(rings, c.outerLoops + c.holeLoops);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PartSliceMeshes,
    ::testing::Values(
        // First shell: the section offset inward by half a line width (0.2).
        MeshCase{"cube", [](CSTLModel& m) { AddBox(m, CPoint3D(0, 0, 0), 10, 10, 6); },
                 [](double z) { return z < 5.9 ? 9.6 * 9.6 : 0.0; }, 1, 0},
        MeshCase{"cylinder", [](CSTLModel& m) { AddTriangles(m, CylinderTriangles(5, 6, 96)); },
                 [](double z) {
                     const double r = 5 * std::sqrt(96 / (2 * kPi) * std::sin(2 * kPi / 96)) - 0.2;
                     return z < 5.9 ? kPi * r * r : 0.0;
                 },
                 1, 0},
        MeshCase{"sphere", [](CSTLModel& m) { AddTriangles(m, UvSphere(5, 48, 96, CPoint3D(0, 0, 5))); },
                 [](double z) {
                     const double h = z - 5;
                     const double rr = 25 - h * h;
                     if (rr < 9) return 0.0;  // near the poles the facets' slope matters
                     const double r = std::sqrt(rr) - 0.2;
                     return kPi * r * r;
                 },
                 1, 0},
        MeshCase{"holed_cube", [](CSTLModel& m) { AddTriangles(m, CellSolid(HoledBlockCells(), 4.0)); },
                 [](double z) { return z < 3.9 ? 11.6 * 11.6 - 4.4 * 4.4 : 0.0; }, 1, 1},
        MeshCase{"two_shells",
                 [](CSTLModel& m) {
                     AddBox(m, CPoint3D(0, 0, 0), 6, 6, 4);
                     AddBox(m, CPoint3D(10, 0, 0), 4, 8, 4);
                 },
                 [](double z) { return z < 3.9 ? 5.6 * 5.6 + 3.6 * 7.6 : 0.0; }, 2, 0}),
    CaseName());

TEST(PartSlice, SkinLinesOnlyWithinTheSkinDepthOfTopAndBottom) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 4);
    auto run = Slice(mesh, Usual(mesh));
    ASSERT_EQ(run->layers.size(), 20u);
    // Bottom slab 3 layers high (0 .. 0.6), top slab 3 + 1 layers deep (3.2 .. 4.0); a
    // height at a slab's face is cut just above it.
    const std::set<int> skinLayers = {0, 1, 15, 16, 17, 18};
    for (int k = 0; k < 19; ++k) {
        const CLayer& layer = *run->layers[k];
        const bool skin = HasKind(layer, {kHatchSkin, 102});
        EXPECT_EQ(skin, skinLayers.count(k) != 0) << "layer " << k;
        EXPECT_EQ(HasKind(layer, kInteriorKinds), !skin) << "layer " << k;
    }
    // Skin is solid: its lines, one pitch apart, cover the area inside the shells (two
    // lines of 0.4 and half a line of overlap: 8 x 8). Layer 1 is an even height from the
    // top, where skin is not split.
    const double covered = KindLength(*run->layers[1], {kHatchSkin}) * 0.4;
    EXPECT_NEAR(covered, 64.0, 64.0 * 0.1);
}

// The top face's slab is built as the sweep comes to it and let go once the sweep has
// passed below it; its skin is in the layers all the same.
TEST(PartSlice, ASlabTheSweepHasPassedIsLetGo) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 4);
    auto run = Slice(mesh, Usual(mesh), [](CPartSlice& p) { p.threadCount = 2; });
    ASSERT_EQ(run->layers.size(), 20u);
    int up = 0;
    for (tagSurfaceRegion* region : run->slicer->surfaceBuilder.surfaceRegions) {
        if (region->surface.m_nKind != kSurfaceRegionUp) continue;
        ++up;
        EXPECT_EQ(region->slab.m_nFacetCount, 0);
        EXPECT_EQ(region->slab.m_VertexTree.m_nCount, 0);
        EXPECT_EQ(region->cutter.chains.GetCount(), 0);
    }
    EXPECT_EQ(up, 1);
    for (int k : {15, 16, 17, 18}) EXPECT_TRUE(HasKind(*run->layers[k], {kHatchSkin, 102})) << k;
    for (int k = 2; k < 15; ++k) EXPECT_FALSE(HasKind(*run->layers[k], {kHatchSkin, 102})) << k;
}

// The last height lies at the top face, where the cutter's step off a vertex would leave
// nothing: the top layer still holds the part's outline and solid skin.
TEST(PartSlice, TheTopLayerAtTheTopFaceHoldsTheSection) {
    for (const double height : {4.0, 3.0, 2.2}) {
        CSTLModel mesh;
        AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, height);
        auto run = Slice(mesh, Usual(mesh));
        const int n = static_cast<int>(std::lround(height / 0.2));
        ASSERT_EQ(static_cast<int>(run->layers.size()), n) << height;
        CLayer& top = *run->layers.back();
        EXPECT_NEAR(top.height, height, 1e-9);
        EXPECT_NEAR(ShellArea(top), 9.6 * 9.6, 0.5) << height;
        for (const CLoop* loop : top.loops) EXPECT_EQ(loop->height, top.height);
        EXPECT_TRUE(HasKind(top, {kHatchSkin, 102})) << height;
        EXPECT_FALSE(HasKind(top, kInteriorKinds)) << height;
        // The layer below is cut where the plain rule puts it.
        EXPECT_NEAR(ShellArea(*run->layers[n - 2]), 9.6 * 9.6, 0.5) << height;
    }
}

TEST(PartSlice, SparseInteriorHasTheAskedDensity) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 4);
    for (int interval : {2, 5}) {
        PartSliceSettings s = Usual(mesh);
        s.HatchInterval = interval;
        auto run = Slice(mesh, s);
        for (int k : {8, 9}) {
            const CLayer& layer = *run->layers[k];
            double ringArea = 0;
            for (const CHatch* h : layer.hatches) {
                if (h->type == 301) ringArea += RingArea(*h);
            }
            ASSERT_GT(ringArea, 0) << k;
            const double density = KindLength(layer, {302}) * 0.4 / ringArea;
            EXPECT_NEAR(density, 1.0 / interval, 0.15 / interval)
                << "interval " << interval << " layer " << k;
        }
    }
}

TEST(PartSlice, DenseInteriorWithIntervalOneAndNoSkinRegions) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 2);
    PartSliceSettings s = Usual(mesh);
    s.HatchInterval = 1;
    auto run = Slice(mesh, s);
    EXPECT_EQ(run->slicer->surfaceBuilder.surfaceRegions.GetCount(), 0);
    const CLayer& layer = *run->layers[4];
    EXPECT_FALSE(HasKind(layer, kInteriorKinds));
    EXPECT_NEAR(KindLength(layer, {kHatchSkin}) * 0.4, 64.0, 64.0 * 0.1);
}

TEST(PartSlice, TooLowAPartGivesNoLayer) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 0.15);
    auto run = Slice(mesh, Usual(mesh));
    EXPECT_TRUE(run->layers.empty());
}

TEST(PartSlice, AStopRequestBeforeTheFirstHeightLeavesNoLayer) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 2);
    int stop = 1;
    auto run = Slice(mesh, Usual(mesh), [&](CPartSlice& p) { p.stopRequest = &stop; });
    EXPECT_TRUE(run->layers.empty());
}

TEST(PartSlice, ProgressReportsEveryHeight) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 5, 5, 1);
    int count = 0, number = 0;
    double height = 0;
    auto run = Slice(mesh, Usual(mesh), [&](CPartSlice& p) {
        p.heightCount = &count;
        p.heightNumber = &number;
        p.currentHeight = &height;
    });
    EXPECT_EQ(count, 5);
    EXPECT_EQ(number, 5);
    EXPECT_NEAR(height, 0.2, 1e-9);
}

TEST(PartSlice, ShellCountsAboveTenThousandAddOneOnOddHeights) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 4);
    PartSliceSettings s = Usual(mesh);
    s.OffsetTime = 10003;
    auto run = Slice(mesh, s);
    ASSERT_EQ(run->layers.size(), 20u);
    // i counts from the top (i = 0 is even); the middle layers have no skin, whose rings
    // would count too.
    for (int k = 5; k < 14; ++k) {
        const int i = 19 - k;
        int rings = 0;
        for (const CHatch* h : run->layers[k]->hatches) rings += h->type == kHatchShell ? 1 : 0;
        EXPECT_EQ(rings, i % 2 == 0 ? 2 : 3) << k;
    }
}

TEST(PartSlice, SurfaceModeKeepsTheSectionAndNoFill) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 1);
    auto run = Slice(mesh, Usual(mesh), [](CPartSlice& p) { p.SurfaceMode = 1; });
    run->layers.pop_back();  // cut at the top face: empty
    for (CLayer* layer : run->layers) {
        EXPECT_NEAR(LayerArea(*layer), 100.0, 1e-6);
        for (const CHatch* h : layer->hatches) EXPECT_GE(h->type, kSupportHatchKind);
    }
}

// Supports and base layers.

TEST(PartSlice, SupportOnlyUnderTheOverhangsOfAT) {
    // Stem 4 x 4 (x 4..8) up to z = 8, bar x 0..12 from z = 8 to 12.
    CSTLModel mesh;
    AddTriangles(mesh, CellSolid(TCells(), 4.0));
    auto run = Slice(mesh, Usual(mesh));
    EXPECT_EQ(run->slicer->resultFlags & kSliceNoSupport, 0);
    int supported = 0;
    // Above the four base layers (which are grown under everything): support lies below
    // the bar, within the 2 mm its cut is grown by, and the gap away from the stem.
    for (std::size_t k = 4; k < run->layers.size(); ++k) {
        const CLayer* layer = run->layers[k];
        for (const CHatch* h : layer->hatches) {
            if (h->type < kSupportHatchKind) continue;
            for (const CEdge2D& e : *h) {
                for (const CPoint2D& p : {e.m_ptStart, e.m_ptEnd}) {
                    EXPECT_LT(layer->height, 8.0 + 1e-6);
                    const bool inStem = p.x > 4.0 - 0.3 && p.x < 8.0 + 0.3 && p.y > -0.3 && p.y < 4.3;
                    EXPECT_FALSE(inStem) << p.x << ", " << p.y << " at " << layer->height;
                    EXPECT_TRUE(p.x > -2.2 && p.x < 14.2 && p.y > -2.2 && p.y < 6.2) << p.x << ", " << p.y;
                }
            }
            ++supported;
        }
    }
    EXPECT_GT(supported, 0);
    // Dense support right under the bar, sparse further down.
    auto layerAt = [&](double z) {
        for (CLayer* l : run->layers) {
            if (std::fabs(l->height - z) < 1e-6) return l;
        }
        return static_cast<CLayer*>(nullptr);
    };
    ASSERT_NE(layerAt(7.8), nullptr);
    EXPECT_TRUE(HasKind(*layerAt(7.8), {kHatchDenseSupport}));
    EXPECT_TRUE(HasKind(*layerAt(4.0), {kHatchSparseSupport}));
    EXPECT_FALSE(HasKind(*layerAt(4.0), {kHatchDenseSupport}));
}

TEST(PartSlice, SupportAreaAboveAThousandKeepsOnlyRegionsNearTheBottom) {
    // The bar's undersides lie at z = 8 of 12, far above the lowest tenth.
    CSTLModel mesh;
    AddTriangles(mesh, CellSolid(TCells(), 4.0));
    PartSliceSettings s = Usual(mesh);
    s.SupportArea = 1005;
    auto run = Slice(mesh, s);
    for (std::size_t k = 4; k < run->layers.size(); ++k) EXPECT_FALSE(HasSupport(*run->layers[k])) << k;
    ASSERT_EQ(run->slicer->supportGenerator.regions.GetCount(), 1);
    EXPECT_NEAR(run->slicer->supportGenerator.regions.GetHead()->surface.m_Box.m_ptMax.z, 0.0, 1e-9);
}

TEST(PartSlice, TheClipBoxCutsHatchesButNotLoops) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 1);
    CBoundBox2D clip;
    clip.m_ptMin = CPoint2D(-1, -1);
    clip.m_ptMax = CPoint2D(5, 11);
    auto run = Slice(mesh, Usual(mesh), [&](CPartSlice& p) { p.clipBox = &clip; });
    const CLayer& layer = *run->layers[2];
    ASSERT_FALSE(layer.hatches.IsEmpty());
    for (const CHatch* h : layer.hatches) {
        for (const CEdge2D& e : *h) {
            EXPECT_LE(e.m_ptStart.x, 5 + 1e-9);
            EXPECT_LE(e.m_ptEnd.x, 5 + 1e-9);
        }
    }
    EXPECT_NEAR(ShellArea(*run->layers[2]), 9.6 * 9.6, 1.0);
}

TEST(PartSlice, ACubeOnThePlateHasNoSupportInItsLayers) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 8, 8, 3);
    auto run = Slice(mesh, Usual(mesh));
    for (CLayer* layer : run->layers) EXPECT_FALSE(HasSupport(*layer)) << layer->height;
}

TEST(PartSlice, BaseLayersLieUnderThePart) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 8, 8, 2);
    PartSliceSettings s = Usual(mesh, 1.2);
    auto run = Slice(mesh, s, [](CPartSlice& p) { p.RaftLayerThick = 0.3; });
    ASSERT_EQ(run->layers.size(), 16u);
    const std::vector<std::set<int>> kinds = {{2001, 2002}, {2101, 2102}, {2300}, {2400}};
    for (int k = 0; k < 4; ++k) {
        CLayer& layer = *run->layers[k];
        for (int kind : kinds[k]) EXPECT_TRUE(HasKind(layer, {kind})) << k << " " << kind;
        // The three lowest lie RaftLayerThick apart below the fourth.
        EXPECT_NEAR(layer.height, -1.2 + 0.2 * (k + 1) - 0.1 * (3 - k), 1e-9);
        EXPECT_TRUE(layer.loops.IsEmpty());
    }
    // Directly under the part: dense support over the footprint.
    EXPECT_TRUE(HasKind(*run->layers[4], {kHatchDenseSupport}));
    // The part's own layers carry no support.
    for (int k = 5; k < 16; ++k) EXPECT_FALSE(HasSupport(*run->layers[k])) << k;
}

TEST(PartSlice, OutlineOnlyBaseLayersHoldLoopsAndTheirSums) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 8, 8, 1);
    PartSliceSettings s = Usual(mesh, 1.0);
    s.bRaftOutlineOnly = 1;
    auto run = Slice(mesh, s);
    for (int k = 0; k < 4; ++k) {
        CLayer& layer = *run->layers[k];
        EXPECT_EQ(layer.flags & kLayerBaseFlag, kLayerBaseFlag);
        EXPECT_TRUE(layer.hatches.IsEmpty());
        ASSERT_FALSE(layer.loops.IsEmpty());
        double length = 0;
        const double area = layer.SumAreaAndLength(length);
        EXPECT_EQ(layer.areaSum, static_cast<int>(area));
        EXPECT_EQ(layer.lengthSum, static_cast<int>(length));
        // The footprint grown by 2 mm, twice the area.
        EXPECT_GT(area, 2 * 8 * 8);
    }
}

TEST(PartSlice, ABridgeRestsOnSupportBetweenItsPillars) {
    // Pillars x 0..4 and 16..20 up to z = 4, deck x 0..20 from 4 to 6, 4 deep in y.
    CSTLModel mesh;
    AddTriangles(
        mesh, CellSolid({{0, 0, 0}, {4, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}}, 4.0));
    PartSliceSettings s = Usual(mesh);
    auto run = Slice(mesh, s);
    // The deck's lowest layer: lines of kind 200 where it rests on support.
    CLayer* deck = nullptr;
    for (CLayer* l : run->layers) {
        if (std::fabs(l->height - 4.0) < 1e-6) deck = l;
    }
    ASSERT_NE(deck, nullptr);
    EXPECT_TRUE(HasKind(*deck, {kHatchOnSupport}));
    for (const CHatch* h : deck->hatches) {
        if (h->type != kHatchOnSupport) continue;
        for (const CEdge2D& e : *h) {
            EXPECT_GT(e.m_ptStart.x, 4.0 - 2.0);
            EXPECT_LT(e.m_ptStart.x, 16.0 + 2.0);
        }
    }
    // Above the base layers and across the part's width, support lies under the span
    // only, the gap away from the pillars.
    for (std::size_t k = 4; k < run->layers.size(); ++k) {
        const CLayer* l = run->layers[k];
        EXPECT_FALSE(l->height > 4.0 + 1e-6 && HasSupport(*l)) << l->height;
        for (const CHatch* h : l->hatches) {
            if (h->type < kSupportHatchKind) continue;
            for (const CEdge2D& e : *h) {
                for (const CPoint2D& p : {e.m_ptStart, e.m_ptEnd}) {
                    if (p.y < 0.3 || p.y > 3.7) continue;
                    EXPECT_GT(p.x, 4.3) << p.y << " at " << l->height;
                    EXPECT_LT(p.x, 15.7) << p.y << " at " << l->height;
                }
            }
        }
    }
    EXPECT_TRUE(HasKind(*run->layers[10], {kHatchSparseSupport, 3001, 3002}));
}

TEST(PartSlice, ZeroSpacingsAreTakenAsTheSmallestValue) {
    EXPECT_DOUBLE_EQ(SliceSpacing(0.0), kMinScanStep);
    EXPECT_DOUBLE_EQ(SliceSpacing(-1.0), kMinScanStep);
    EXPECT_DOUBLE_EQ(SliceSpacing(std::nan("")), kMinScanStep);
    EXPECT_DOUBLE_EQ(SliceSpacing(INFINITY), kMinScanStep);
    EXPECT_DOUBLE_EQ(SliceSpacing(0.4), 0.4);
    EXPECT_EQ(SliceInterval(0), 1);
    EXPECT_EQ(SliceInterval(-3), 3);
    EXPECT_EQ(SliceInterval(5), 5);
}

TEST(PartSlice, ZeroIntervalsAndPitchesStillSlice) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 6, 6, 1);
    PartSliceSettings s = Usual(mesh);
    s.HatchInterval = 0;
    s.SupportInterval = 0;
    auto run = Slice(mesh, s);
    ASSERT_EQ(run->layers.size(), 5u);
    EXPECT_TRUE(HasKind(*run->layers[2], {kHatchSkin}));
    // A layer thickness of 0 would divide by zero: the smallest step is used instead.
    CSTLModel thin;
    AddBox(thin, CPoint3D(0, 0, 0), 1, 1, 0.004);
    s = Usual(thin);
    s.LayerThick = 0.0;
    s.HatchWidth = 0.0;
    run = Slice(thin, s, [](CPartSlice& p) { p.SurfaceMode = 1; });
    EXPECT_EQ(run->layers.size(), 4u);
}

// Stages.

TEST(FillRegion, DenseLinesCoverTheRegionAtThePitch) {
    CPartSlice p;
    for (double angle : {0.0, 45.0, 135.0}) {
        CLayer layer;
        layer.height = 1;
        layer.AddLoop(slicer_test::Square(0, 0, 10, 10));
        p.FillRegion(layer, 1, 100, 0, angle, 0.0, 0.5, 1.0);
        EXPECT_TRUE(layer.loops.IsEmpty());
        EXPECT_NEAR(KindLength(layer, {100}) * 0.5, 100.0, 6.0) << angle;
        // Zig-zag paths: one hatch holds many lines.
        EXPECT_LT(layer.hatches.GetCount(), 5) << angle;
        for (const CHatch* h : layer.hatches) {
            for (const CEdge2D& e : *h) {
                for (const CPoint2D& q : {e.m_ptStart, e.m_ptEnd}) {
                    EXPECT_GT(q.x, -1e-6);
                    EXPECT_LT(q.x, 10 + 1e-6);
                    EXPECT_GT(q.y, -1e-6);
                    EXPECT_LT(q.y, 10 + 1e-6);
                }
            }
        }
    }
}

TEST(FillRegion, SparseLinesKeepEveryIntervalthLineAndARing) {
    CPartSlice p;
    CLayer layer;
    layer.AddLoop(slicer_test::Square(0, 0, 10, 10));
    p.FillRegion(layer, 4, 300, 1, 0.0, 0.2, 0.5, 1.0);
    double ring = 0, lines = 0;
    for (const CHatch* h : layer.hatches) {
        if (h->type == 301) ring += RingArea(*h);
        if (h->type == 302) lines += HatchLength(*h);
    }
    // Ring 0.2 inside, lines 0.6 inside, every fourth line of 0.5.
    EXPECT_NEAR(ring, 9.6 * 9.6, 1.0);
    EXPECT_NEAR(lines * 0.5, 8.8 * 8.8 / 4, 3.0);
    for (const CHatch* h : layer.hatches) {
        if (h->type != 302) continue;
        for (const CEdge2D& e : *h) {
            EXPECT_LT(e.m_ptStart.y, 1e4);
            // Kept lines lie on multiples of 4 pitches; pass-through points anywhere.
            if (PointDistance(e.m_ptStart, e.m_ptEnd) > 0.01) {
                EXPECT_NEAR(std::fmod(e.m_ptStart.y + 1e-9, 2.0), 0.0, 1e-6);
            }
        }
    }
}

// The outline of a comb of 40 teeth, 1 mm wide and 8 mm long, 1 mm apart.
std::vector<slicer_test::Pt> CombOutline() {
    std::vector<slicer_test::Pt> comb{{0, 0}, {81, 0}, {81, 10}};
    for (int t = 40; t > 0; --t) {
        const double x = 2.0 * t;
        comb.push_back({x, 10});
        comb.push_back({x, 2});
        comb.push_back({x - 1, 2});
        comb.push_back({x - 1, 10});
    }
    comb.push_back({0, 10});
    return comb;
}

// A comb of 40 teeth: every scan line across the teeth holds 40 intervals, so the chaining
// goes through the indexed search; it must give the paths of the plain scan.
TEST(FillRegion, IndexedChainingGivesThePlainPaths) {
    const std::vector<slicer_test::Pt> comb = CombOutline();
    for (int interval : {1, 3}) {
        std::vector<std::vector<std::vector<double>>> paths[2];
        std::vector<int> kinds[2];
        for (int mode = 0; mode < 2; ++mode) {
            CPartSlice p;
            p.linkSearch = mode == 0 ? LinkSearch::kTable : LinkSearch::kIndexed;
            CLayer layer;
            layer.AddLoop(slicer_test::MakeLoop(comb, true));
            p.FillRegion(layer, interval, 300, 1, 0.0, 0.1, 0.2, 0.4);
            for (const CHatch* h : layer.hatches) {
                paths[mode].push_back(slicer_test::Edges(*h));
                kinds[mode].push_back(h->type);
            }
        }
        EXPECT_GT(paths[0].size(), 30u);
        EXPECT_EQ(kinds[0], kinds[1]);
        EXPECT_EQ(paths[0], paths[1]) << interval;
    }
}

// The fills of one thread share its temporary lines: a fill after others (a large one whose
// edges outgrow what is kept, a small one, the same again) gives what a fresh thread gives.
TEST(FillRegion, AFillAfterOthersOnTheThreadGivesTheFreshPaths) {
    const std::vector<slicer_test::Pt> comb = CombOutline();
    using Paths = std::vector<std::pair<int, std::vector<std::vector<double>>>>;
    auto fill = [](const std::vector<slicer_test::Pt>& outline, int interval, double pitch) {
        CPartSlice p;
        CLayer layer;
        layer.AddLoop(slicer_test::MakeLoop(outline, true));
        p.FillRegion(layer, interval, 300, 1, 0.0, 0.1, pitch, 2 * pitch);
        Paths paths;
        for (const CHatch* h : layer.hatches) paths.emplace_back(h->type, slicer_test::Edges(*h));
        return paths;
    };
    const std::vector<slicer_test::Pt> square{{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    Paths fresh[2];
    std::thread([&] { fresh[0] = fill(comb, 3, 0.2); }).join();
    std::thread([&] { fresh[1] = fill(square, 1, 0.2); }).join();
    ASSERT_GT(fresh[0].size(), 30u);
    // About 50 000 edges: more than a thread keeps.
    EXPECT_FALSE(fill(comb, 1, 0.01).empty());
    EXPECT_EQ(fill(square, 1, 0.2), fresh[1]);
    EXPECT_EQ(fill(comb, 3, 0.2), fresh[0]);
    EXPECT_EQ(fill(square, 1, 0.2), fresh[1]);
    EXPECT_FALSE(fill(comb, 2, 0.05).empty());
    EXPECT_EQ(fill(comb, 3, 0.2), fresh[0]);
}

// A region traced in place gives the loops of its union with an empty region of the same
// layout traced: lines with intervals shorter than the union keeps, points of equal x, odd
// counts, kinds left over from other operations, lines ending at the grid's edges.
TEST(TraceRegion, GivesTheLoopsOfTheUnionWithAnEmptyRegion) {
    std::mt19937 random(61);
    std::uniform_real_distribution<double> kind(0.0, 4.0);
    for (int round = 0; round < 300; ++round) {
        const int count = 2 + static_cast<int>(random() % 30);
        CHatchOffseter copied, traced;
        copied.InitScanLines(count, 0.35, 0.1);
        traced.InitScanLines(count, 0.35, 0.1);
        for (int j = 0; j < count; ++j) {
            if (random() % 4 == 0) continue;
            const int points = static_cast<int>(random() % 9);
            double x = static_cast<double>(random() % 10);
            for (int k = 0; k < points; ++k) {
                // Steps below, at and above the shortest interval kept, and none.
                static const double kSteps[] = {0.0, 0.004, 0.01, 0.0099999, 0.3, 1.0, 2.5};
                x += kSteps[random() % std::size(kSteps)];
                const CPoint2D q(x, std::floor(kind(random)));
                copied.scanLines[j]->AddTail(q);
                traced.scanLines[j]->AddTail(q);
            }
        }
        CHatchOffseter work;
        work.InitScanLines(count, 0.35, 0.1);
        work.Combine(copied, 1);
        CLayer want;
        work.TraceContours(want, 2.0, 0.1);
        std::unique_ptr<CLayer> got(CPartSlice::TraceRegion(traced, 2.0));
        EXPECT_EQ(got->height, 2.0);
        ASSERT_EQ(got->loops.GetCount(), want.loops.GetCount()) << round;
        auto wantLoop = want.loops.begin();
        for (const CLoop* loop : got->loops) {
            EXPECT_EQ(slicer_test::Points(*loop), slicer_test::Points(**wantLoop)) << round;
            EXPECT_EQ(loop->direction, (*wantLoop)->direction) << round;
            ++wantLoop;
        }
    }
}

TEST(SplitByWidth, AWideSquareWithAThinStripSplitsIntoBoth) {
    // 10 x 10 square with a 1 mm strip 6 mm long on its right side.
    CLayer region;
    region.AddLoop(slicer_test::MakeLoop(
        {{0, 0}, {10, 0}, {10, 4}, {16, 4}, {16, 5}, {10, 5}, {10, 10}, {0, 10}}, true));
    CPartSlice p;
    CLayer wide, narrow;
    p.SplitByWidth(region, wide, narrow, 1.5, 0.1);
    EXPECT_NEAR(LayerArea(wide), 100.0, 3.0);
    EXPECT_NEAR(LayerArea(narrow), 6.0, 1.5);
}

TEST(CopyKeptLoops, RejectedHolesGoWithEverythingInside) {
    CLayer source;
    source.AddLoop(slicer_test::Square(0, 0, 10, 10));
    source.AddLoop(slicer_test::Square(1, 1, 4, 4, true));
    source.AddLoop(slicer_test::Square(2, 2, 3, 3));
    source.AddLoop(slicer_test::Square(6, 6, 9, 9, true));
    source.SortLoops(1);
    ASSERT_EQ(source.loops.GetCount(), 1);
    for (CLoop* loop : source.allLoops) {
        if (loop->level == 1 && loop->box.m_ptMin.x == 1) loop->Closed = 0;
    }
    CLayer out;
    CPartSlice::CopyKeptLoops(out, *source.loops.GetHead());
    ASSERT_EQ(out.loops.GetCount(), 2);
    // Children first.
    EXPECT_DOUBLE_EQ(out.loops.GetHead()->box.m_ptMin.x, 6);
    EXPECT_DOUBLE_EQ(out.loops.GetTail()->box.m_ptMin.x, 0);
}

TEST(SliceOpenSurface, AnOpenBoxIsCutAsItsArea) {
    // A box without its top: sections are closed loops.
    CSTLModel mesh;
    for (STLTriangle t : BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10)) {
        if (t.m_Corner[0].z == 10 && t.m_Corner[1].z == 10 && t.m_Corner[2].z == 10) continue;
        mesh.AddFacet(t);
    }
    CPartSlice p;
    CSTLSlicer cutter;
    cutter.model = &mesh;
    p.SliceOpenSurface(cutter, 5.0, 4, 0.02);
    EXPECT_NEAR(LayerArea(cutter.layer), 100.0, 2.0);
    double h = -1e20;
    cutter.SliceAt(&h);
}

TEST(SliceOpenSurface, AFreeStandingSheetBecomesABand) {
    // A vertical sheet along the diagonal (0, 0)..(6, 8): its section is an open line 10
    // long, which becomes a band of 2 * 0.04.
    CSTLModel mesh;
    Add(mesh, CPoint3D(0, 0, 0), CPoint3D(6, 8, 0), CPoint3D(6, 8, 10));
    Add(mesh, CPoint3D(0, 0, 0), CPoint3D(6, 8, 10), CPoint3D(0, 0, 10));
    CPartSlice p;
    CSTLSlicer cutter;
    cutter.model = &mesh;
    p.SliceOpenSurface(cutter, 5.0, 4, 0.02);
    const double area = std::fabs(LayerArea(cutter.layer));
    EXPECT_NEAR(area, 10 * 0.08, 0.5);
    double h = -1e20;
    cutter.SliceAt(&h);
}

TEST(PartSlice, AnOpenMeshIsSlicedThroughTheOpenSurfaceCut) {
    CSTLModel mesh;
    for (STLTriangle t : BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 2)) {
        if (t.m_Corner[0].z == 2 && t.m_Corner[1].z == 2 && t.m_Corner[2].z == 2) continue;
        mesh.AddFacet(t);
    }
    PartSliceSettings s = Usual(mesh);
    s.SolidModel = 0;
    auto run = Slice(mesh, s);
    ASSERT_EQ(run->layers.size(), 10u);
    EXPECT_NEAR(ShellArea(*run->layers[4]), 9.6 * 9.6, 2.0);
}

TEST(DetectOpenMesh, ClosedSolidsAreNotOpen) {
    CSTLModel cube;
    AddBox(cube, CPoint3D(0, 0, 0), 10, 10, 10);
    EXPECT_FALSE(CPartSlice::DetectOpenMesh(cube));
    CSTLModel empty;
    EXPECT_FALSE(CPartSlice::DetectOpenMesh(empty));
}

}  // namespace
