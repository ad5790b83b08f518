// The path builder's own layer pipelines on meshes built in code.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh_builders.h"
#include "slicer/section_meshes.h"
#include "slicer/slicer_fixtures.h"
#include "slicer/stl_path_builder.h"

namespace {

using namespace slicer_test;
using zq::test::AddBox;
using zq::test::LayerArea;

std::vector<double> Heights(CLayerModel& model) {
    std::vector<double> out;
    for (CLayer* layer : model.layers) out.push_back(layer->height);
    return out;
}

// Boxes of the loops that kept their points, outermost first.
std::vector<CBoundBox2D> LoopBoxes(CLayer& layer) {
    std::vector<CBoundBox2D> out;
    layer.BuildNesting();
    for (CLoop* loop : layer.allLoops) {
        if (loop->GetPointCount() > 0) out.push_back(loop->CalcBoundBox());
    }
    std::sort(out.begin(), out.end(),
              [](const CBoundBox2D& a, const CBoundBox2D& b) { return a.m_ptMin.x < b.m_ptMin.x; });
    return out;
}

void ExpectBox(const CBoundBox2D& box, double lo, double hi, double tol) {
    EXPECT_NEAR(box.m_ptMin.x, lo, tol);
    EXPECT_NEAR(box.m_ptMin.y, lo, tol);
    EXPECT_NEAR(box.m_ptMax.x, hi, tol);
    EXPECT_NEAR(box.m_ptMax.y, hi, tol);
}

class ShellPipeline : public ::testing::TestWithParam<int> {};

// A 20 mm cube, two shells of 1 mm lines: shells at 2 and 3 mm in from the side, the fill
// boundary 2 mm further in, the outline 2 mm out.
TEST_P(ShellPipeline, CubeLayersWithShellsFillBoundaryAndOutline) {
    const int mode = GetParam();
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 20);
    CLayerModel output;
    CSTLPathBuilder b;
    b.model = &mesh;
    b.outputLayers = &output;
    b.layerThickness = 5;
    b.lineWidth = 1;
    b.shellCount = 2;
    b.BuildShellLayers(mode);
    EXPECT_EQ(Heights(b.sectionLayers), (std::vector<double>{2.5, 7.5, 12.5, 17.5}));
    EXPECT_EQ(Heights(output), (std::vector<double>{2.5, 7.5, 12.5, 17.5}));
    ASSERT_EQ(b.fillLayers.GetLayerCount(), 4);
    ASSERT_EQ(b.outlineLayers.GetLayerCount(), 4);
    // Mode 2 is exact on the 0.0001 mm grid; mode 1 runs on 0.2 mm scan lines and keeps
    // only the first shell.
    const double tol = mode == 2 ? 2e-4 : 0.25;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(std::fabs(LayerArea(*b.sectionLayers.GetLayer(i))), 400.0, 1e-6);
        const std::vector<CBoundBox2D> shells = LoopBoxes(*output.GetLayer(i));
        ASSERT_EQ(shells.size(), mode == 2 ? 2u : 1u);
        ExpectBox(shells[0], 2, 18, tol);
        if (mode == 2) ExpectBox(shells[1], 3, 17, tol);
        const std::vector<CBoundBox2D> fill = LoopBoxes(*b.fillLayers.GetLayer(i));
        ASSERT_EQ(fill.size(), 1u);
        ExpectBox(fill[0], mode == 2 ? 5 : 4, mode == 2 ? 15 : 16, tol);
        const std::vector<CBoundBox2D> outline = LoopBoxes(*b.outlineLayers.GetLayer(i));
        ASSERT_EQ(outline.size(), 1u);
        ExpectBox(outline[0], -2, 22, tol);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ShellPipeline, ::testing::Values(1, 2), [](const auto& info) {
    return info.param == 1 ? std::string("ScanLines") : std::string("OffsetGraph");
});

TEST(ShellPipelineSettings, UnusableLayerThicknessIsTheSmallestStep) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 2, 2, 2);
    for (double thickness : {0.0, -1.0, std::nan("")}) {
        CLayerModel output;
        CSTLPathBuilder b;
        b.model = &mesh;
        b.outputLayers = &output;
        b.layerThickness = thickness;
        b.endHeight = 0.01;
        b.shellCount = 1;
        b.lineWidth = 0.2;
        b.BuildShellLayers(2);
        EXPECT_EQ(output.GetLayerCount(), 10) << thickness;
    }
    CSTLPathBuilder none;
    none.BuildShellLayers(2);  // no model, no output: nothing
    EXPECT_EQ(none.sectionLayers.GetLayerCount(), 0);
}

TEST(MakeShells, ScanLineShellsOfACube) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 20);
    CSTLPathBuilder b;
    b.model = &mesh;
    b.lineWidth = 1;
    b.shellCount = 2;
    for (double step : {0.1, 0.0, -3.0}) {
        CLayer shells, inner, section;
        b.MakeShells(shells, inner, section, 10.0, step, 0.0);
        EXPECT_NEAR(std::fabs(LayerArea(section)), 400.0, 1e-6);
        const std::vector<CBoundBox2D> boxes = LoopBoxes(shells);
        ASSERT_EQ(boxes.size(), 2u) << step;
        // A raster step of 0.1 (or the smallest step) keeps the corners within a step.
        ExpectBox(boxes[0], 1, 19, 0.21);
        ExpectBox(boxes[1], 3, 17, 0.21);
        const std::vector<CBoundBox2D> innermost = LoopBoxes(inner);
        ASSERT_EQ(innermost.size(), 1u);
        ExpectBox(innermost[0], 3, 17, 0.21);
    }
    double release = -1e20;
    b.cutter.SliceAt(&release);
}

CHatch* Line(std::initializer_list<Seg> segs) {
    return MakeHatch(segs, 0);
}

TEST(LinkHatchLines, NeighbouringLinesChainIntoOnePath) {
    CSTLPathBuilder b;
    b.minSegment = 1.0;
    CHatchList lines;
    lines.AddTail(Line({{0, 0, 10, 0}}));
    lines.AddTail(Line({{0, 1, 10, 1}}));
    lines.AddTail(Line({{0, 2, 10, 2}}));
    lines.AddTail(new CHatch);
    b.LinkHatchLines(lines, 1.0);
    ASSERT_EQ(lines.m_nCount, 1);
    EXPECT_EQ(Edges(*lines.GetHead()),
              (std::vector<std::vector<double>>{{0, 0, 10, 0}, {10, 1, 0, 1}, {0, 2, 10, 2}}));
    for (CHatch* h : lines) delete h;
}

TEST(LinkHatchLines, APathEndsAtItsLastUnmarkedEdge) {
    CSTLPathBuilder b;
    b.minSegment = 1.0;
    CHatchList lines;
    lines.AddTail(Line({{0, 0, 10, 0}}));
    lines.AddTail(Line({{0, 1, 10, 1}}));
    // Two lines of edges a path may only pass through.
    lines.AddTail(Line({{0, 100002, 10, 100002}}));
    lines.AddTail(Line({{0, 100003, 10, 100003}}));
    b.LinkHatchLines(lines, 1.0);
    ASSERT_EQ(lines.m_nCount, 1);
    EXPECT_EQ(Edges(*lines.GetHead()), (std::vector<std::vector<double>>{{0, 0, 10, 0}, {10, 1, 0, 1}}));
    for (CHatch* h : lines) delete h;
}

TEST(BuildVertexRegions, OneBoxPerVertex) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 10, 10, 10);
    CSTLPathBuilder b;
    b.model = &mesh;
    b.layerThickness = 0.5;
    b.surfaceLayers = 2;
    b.BuildVertexRegions();
    ASSERT_EQ(b.surfaceRegions.m_nCount, 8);
    for (tagSurfaceRegion* r : b.surfaceRegions) {
        EXPECT_EQ(r->slab.GetFacetCount(), 12);
        EXPECT_EQ(r->surface.m_nKind, 0);
        EXPECT_EQ(r->cutter.model, &r->slab);
    }
    // A box reaches from 1 mm below the vertex (two layers of 0.5) to 0.5 mm above it.
    tagSurfaceRegion* first = b.surfaceRegions.GetHead();
    EXPECT_NEAR(zq::test::MeshVolume(first->slab), 2 * 2 * 1.5, 1e-9);
    const CBoundBox3D box = first->slab.m_VertexTree.m_Box;
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 1.5, 1e-9);
    double h = box.m_ptMin.z + 0.25;
    first->cutter.SliceAt(&h);
    EXPECT_NEAR(std::fabs(LayerArea(first->cutter.layer)), 4.0, 1e-9);
}

}  // namespace
