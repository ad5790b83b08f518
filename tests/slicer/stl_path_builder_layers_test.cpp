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

// Printed length of the hatches of kind 101 and whether all their edges run along x.
struct FillFigures {
    double length = 0;
    bool alongX = true;
    bool alongY = true;
};

FillFigures Fill(CLayer& layer) {
    FillFigures f;
    for (const CHatch* h : layer.hatches) {
        EXPECT_EQ(h->type, 101);
        for (const CEdge2D& e : *h) {
            const double dx = e.m_ptEnd.x - e.m_ptStart.x, dy = e.m_ptEnd.y - e.m_ptStart.y;
            const double len = std::hypot(dx, dy);
            EXPECT_LT(e.m_ptStart.y, 1e4);  // marks removed
            if (len < 1e-9) continue;
            f.length += len;
            // Linking edges between lines run across; the fill edges are the long ones.
            if (len > 2.0) {
                f.alongX = f.alongX && std::fabs(dy) < 1e-6;
                f.alongY = f.alongY && std::fabs(dx) < 1e-6;
            }
        }
    }
    return f;
}

// A 20 mm cube in four 5 mm layers with one-layer skins: the lowest and highest layers are
// filled solid, the two middle ones with every third line.
struct HatchedCube {
    CSTLModel mesh;
    CLayerModel output;
    CSTLPathBuilder b;
    explicit HatchedCube(int sparseEvery = 3, double pitch = 1.0) {
        AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 20);
        b.model = &mesh;
        b.outputLayers = &output;
        b.layerThickness = 5;
        b.surfaceLayers = 1;
        b.lineWidth = 1;
        b.shellCount = 2;
        b.hatchPitch = pitch;
        b.sparseEvery = sparseEvery;
        b.hatchAngles[1] = 90;
        b.BuildSurfaceRegions(0);
        b.BuildShellLayers(2);
        b.HatchLayers();
    }
};

TEST(HatchLayers, SolidInTheSkinsSparseBetweenAtTheTableAngles) {
    HatchedCube cube;
    ASSERT_EQ(cube.output.GetLayerCount(), 4);
    const FillFigures bottom = Fill(*cube.output.GetLayer(1));
    const FillFigures middle = Fill(*cube.output.GetLayer(2));
    const FillFigures inner = Fill(*cube.output.GetLayer(3));
    const FillFigures top = Fill(*cube.output.GetLayer(4));
    // The fill boundary is the square from 5 to 15: nine or ten lines of 10 mm (the line on
    // the boundary may fall either side of it once turned), in the sparse layers every
    // third of them, three or four.
    for (const FillFigures* solid : {&bottom, &top}) {
        EXPECT_GE(solid->length, 90.0 - 1e-6);
        EXPECT_LE(solid->length, 100.0 + 1e-6);
    }
    for (const FillFigures* sparse : {&middle, &inner}) {
        EXPECT_GE(sparse->length, 30.0 - 1e-6);
        EXPECT_LE(sparse->length, 40.0 + 1e-6);
    }
    // Layer index 0 and 2 at 0 degrees, 1 and 3 at 90 degrees.
    EXPECT_TRUE(bottom.alongX);
    EXPECT_TRUE(middle.alongY);
    EXPECT_TRUE(inner.alongX);
    EXPECT_TRUE(top.alongY);
}

TEST(HatchLayers, UnusableCountsAndPitch) {
    // Every line full when no line may be skipped.
    HatchedCube everyLine(0);
    for (int i = 1; i <= 4; ++i) EXPECT_GE(Fill(*everyLine.output.GetLayer(i)).length, 90.0 - 1e-6) << i;
    for (double pitch : {0.0, -1.0, 0.01, std::nan("")}) {
        HatchedCube none(3, pitch);
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(none.output.GetLayer(i)->hatches.m_nCount, 0) << pitch;
    }
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 20);
    CLayerModel output;
    CSTLPathBuilder b;
    b.model = &mesh;
    b.outputLayers = &output;
    b.layerThickness = 5;
    b.surfaceLayers = 1;
    b.lineWidth = 1;
    b.hatchPitch = 1;
    b.angleCount = 0;
    b.shiftCount = -4;
    b.hatchAngles[0] = 90;
    b.BuildSurfaceRegions(0);
    b.BuildShellLayers(2);
    b.HatchLayers();
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Fill(*output.GetLayer(i)).alongY) << i;
}

TEST(HatchLayer, NoFillLoopsOrAnotherHeightGiveNothing) {
    HatchedCube cube;
    CLayer* section = cube.b.sectionLayers.GetLayer(1);
    CLayer* fill = cube.b.fillLayers.GetLayer(1);
    CLayer out;
    out.height = fill->height + 0.02;
    cube.b.HatchLayer(*section, *fill, out);
    EXPECT_EQ(out.hatches.m_nCount, 0);
    CLayer empty;
    empty.height = fill->height;
    out.height = fill->height;
    cube.b.HatchLayer(*section, empty, out);
    EXPECT_EQ(out.hatches.m_nCount, 0);
    cube.b.HatchLayer(*section, *fill, out);
    EXPECT_GT(out.hatches.m_nCount, 0);
}

TEST(HatchLayerAt, OwnFillAreaAtTheGivenAngleAndTheLayerTurnedBack) {
    CSTLPathBuilder b;
    b.hatchPitch = 1;
    b.lineWidth = 1;
    b.sparseEvery = 1;
    CLayer layer;
    layer.height = 0.5;
    layer.AddLoop(Square(0, 0, 20, 20));
    layer.SortLoops(1);
    const std::vector<Pt> before = Points(*layer.loops.GetHead());
    for (double angle : {0.0, 90.0}) {
        CLayer out;
        b.HatchLayerAt(out, layer, 0, angle);
        const FillFigures f = Fill(out);
        // The area 2 mm inside: about sixteen lines of 16 mm.
        EXPECT_GT(f.length, 220.0) << angle;
        EXPECT_LT(f.length, 275.0) << angle;
        EXPECT_TRUE(angle == 0.0 ? f.alongX : f.alongY) << angle;
        const std::vector<Pt> after = Points(*layer.loops.GetHead());
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t k = 0; k < after.size(); ++k) {
            EXPECT_NEAR(after[k].first, before[k].first, 1e-9);
            EXPECT_NEAR(after[k].second, before[k].second, 1e-9);
        }
    }
    CLayer out, empty;
    b.HatchLayerAt(out, empty, 0, 0);
    EXPECT_EQ(out.hatches.m_nCount, 0);
}

// Support lines across a part: along them, outside the part's outline grown by the line
// width and the contour width.
TEST(FillAlongLayerHatches, LinesOutsideTheGrownOutline) {
    CSTLPathBuilder b;
    b.lineWidth = 1;
    b.contourScale = 1;
    b.linkPitch = 1;
    b.hatchPitch = 1;
    b.minSegment = 0.5;
    CLayer layer;
    layer.AddLoop(Square(4, 4, 6, 6));
    layer.SortLoops(1);
    for (int y = 0; y <= 10; ++y) layer.hatches.AddTail(MakeHatch({{0, double(y), 10, double(y)}}, 1));
    CLayer out;
    b.FillAlongLayerHatches(out, layer, 1);
    double length = 0;
    for (const CHatch* h : out.hatches) {
        EXPECT_EQ(h->type, kSupportHatchKind);
        for (const CEdge2D& e : *h) {
            length += std::fabs(e.m_ptEnd.x - e.m_ptStart.x);
            // Nothing inside the grown outline (2 to 8).
            const double lo = std::min(e.m_ptStart.x, e.m_ptEnd.x), hi = std::max(e.m_ptStart.x, e.m_ptEnd.x);
            if (e.m_ptStart.y > 2.5 && e.m_ptStart.y < 7.5) {
                EXPECT_TRUE(hi <= 2.0 + 1e-6 || lo >= 8.0 - 1e-6);
            }
        }
    }
    // Eleven lines of 10 mm, five of them (3 to 7) cut to 4 mm, the two on the outline either way.
    EXPECT_GE(length, 68.0 - 1e-6);
    EXPECT_LE(length, 80.0 + 1e-6);
    CLayer none, bare;
    b.FillAlongLayerHatches(none, bare, 1);
    EXPECT_EQ(none.hatches.m_nCount, 0);
}

TEST(FillAlongHatchesAll, OutlinesWithoutHatchesGiveNothing) {
    CSTLModel mesh;
    AddBox(mesh, CPoint3D(0, 0, 0), 20, 20, 20);
    CLayerModel output;
    CSTLPathBuilder b;
    b.model = &mesh;
    b.outputLayers = &output;
    b.layerThickness = 5;
    b.lineWidth = 1;
    b.BuildShellLayers(2);
    std::vector<int> before;
    for (CLayer* l : output.layers) before.push_back(l->hatches.m_nCount);
    b.FillAlongHatchesAll();
    std::vector<int> after;
    for (CLayer* l : output.layers) after.push_back(l->hatches.m_nCount);
    EXPECT_EQ(before, after);
}

// Lines given in the exchanged frame, the area of the outline and the section cut out of
// them; with turnBack the paths come back to the layer's frame (x and y exchanged).
TEST(FillAlongHatches, LinesAroundTheOutlineTurnedBack) {
    CSTLPathBuilder b;
    b.linkPitch = 1;
    b.hatchPitch = 1;
    b.minSegment = 0.5;
    for (int turnBack : {0, 1}) {
        CLayer source, section, out;
        source.AddLoop(Square(0, 0, 10, 10));
        source.SortLoops(1);
        section.AddLoop(Square(0, 0, 10, 10));
        section.SortLoops(1);
        for (int y = 1; y <= 9; ++y) source.hatches.AddTail(MakeHatch({{-5, double(y), 15, double(y)}}, 1));
        b.FillAlongHatches(source, section, out, turnBack);
        double length = 0;
        for (const CHatch* h : out.hatches) {
            EXPECT_EQ(h->type, kSupportHatchKind);
            for (const CEdge2D& e : *h) {
                const double along = turnBack ? e.m_ptEnd.y - e.m_ptStart.y : e.m_ptEnd.x - e.m_ptStart.x;
                const double across = turnBack ? e.m_ptEnd.x - e.m_ptStart.x : e.m_ptEnd.y - e.m_ptStart.y;
                if (std::fabs(along) > 1.0) {
                    EXPECT_NEAR(across, 0.0, 1e-9);
                }
                length += std::fabs(along);
            }
        }
        // Nine lines, each 5 mm on either side of the square.
        EXPECT_NEAR(length, 90.0, 1e-6) << turnBack;
    }
}

}  // namespace
