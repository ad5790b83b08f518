#include "geometry/stl_divider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/case_name.h"
#include "geometry/layer.h"
#include "geometry/loop.h"
#include "slicer/section_meshes.h"

namespace {

using namespace zq::test;

struct Halves {
    std::unique_ptr<CSTLModel> upper;
    std::unique_ptr<CSTLModel> lower;
};

Halves Divide(CSTLModel& mesh, double h) {
    CSTLDivider divider;
    divider.m_Slicer.model = &mesh;
    EXPECT_EQ(divider.Divide(h), 1);
    EXPECT_EQ(divider.m_Result.GetCount(), 2);
    Halves out;
    out.upper.reset(divider.m_Result.GetHead());
    out.lower.reset(divider.m_Result.GetTail());
    divider.m_Result.RemoveAll();
    divider.m_Slicer.model = nullptr;
    return out;
}

// Facets lying in the plane z = h with their normal's z sign.
int CapFacets(const CSTLModel& mesh, double h, float sign, double& area) {
    int n = 0;
    area = 0.0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        const CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) {
            const CFacet* f = surface[i];
            bool inPlane = true;
            for (const tagVertexNode* v : f->m_pVertex) inPlane &= std::fabs(v->z - h) < 1e-9;
            if (!inPlane || f->m_Normal.z * sign < 0.99f) continue;
            ++n;
            area += f->GetProjectedArea();
        }
    }
    return n;
}

TEST(MeshDivider, UnitCubeHalvesGetTheirFacetsAndCaps) {
    CSTLModel cube;
    AddTriangles(cube, BoxTriangles(CPoint3D(0, 0, 0), 1, 1, 1));
    Halves halves = Divide(cube, 0.5);
    EXPECT_STREQ(halves.upper->m_szPath, "ZQ.ZQ3");
    EXPECT_STREQ(halves.lower->m_szPath, "Down.ZQ3");
    EXPECT_EQ(halves.upper->m_nFileType, 2);
    double upArea = 0.0, downArea = 0.0;
    const int upCaps = CapFacets(*halves.upper, 0.5, -1.0f, upArea);
    const int downCaps = CapFacets(*halves.lower, 0.5, 1.0f, downArea);
    EXPECT_EQ(upCaps, 2);
    EXPECT_EQ(downCaps, 2);
    EXPECT_NEAR(upArea, 1.0, 1e-9);
    EXPECT_NEAR(downArea, 1.0, 1e-9);
    // Untouched face (2) and three pieces of each of the four side faces (12), plus caps.
    EXPECT_EQ(halves.upper->GetFacetCount(), 14 + upCaps);
    EXPECT_EQ(halves.lower->GetFacetCount(), 14 + downCaps);
    EXPECT_NEAR(MeshVolume(*halves.upper), 0.5, 1e-9);
    EXPECT_NEAR(MeshVolume(*halves.lower), 0.5, 1e-9);
    // The mesh is clean for the next sweep.
    for (int i = 0; i < cube.m_Surfaces[0]->GetSize(); ++i) EXPECT_EQ((*cube.m_Surfaces[0])[i]->m_nMark, 0);
}

struct DivideCase {
    const char* name;
    std::function<std::vector<STLTriangle>()> mesh;
    double h;
    double tolerance;  // of each half's volume when moved (0 for a closed half)
    double sum;        // of the two halves against the whole
};

void PrintTo(const DivideCase& c, std::ostream* os) {
    *os << c.name;
}

class DivideCases : public ::testing::TestWithParam<DivideCase> {};

// The halves together hold the whole, and each half is closed: its volume does not depend
// on where the origin lies.
TEST_P(DivideCases, HalvesAreClosedAndAddUpToTheWhole) {
    const DivideCase& c = GetParam();
    CSTLModel mesh;
    AddTriangles(mesh, c.mesh());
    const double whole = MeshVolume(mesh);
    Halves halves = Divide(mesh, c.h);
    const double up = MeshVolume(*halves.upper), down = MeshVolume(*halves.lower);
    EXPECT_NEAR(up + down, whole, c.sum);
    EXPECT_GT(up, 0.0);
    EXPECT_GT(down, 0.0);
    // Moving a half changes its volume only when it is open.
    const double upBefore = up;
    halves.upper->Translate(5.0, -7.0, 11.0);
    EXPECT_NEAR(MeshVolume(*halves.upper), upBefore, c.tolerance);
    const double downBefore = down;
    halves.lower->Translate(-3.0, 4.0, -9.0);
    EXPECT_NEAR(MeshVolume(*halves.lower), downBefore, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, DivideCases,
    ::testing::Values(
        DivideCase{"cube", [] { return BoxTriangles(CPoint3D(0, 0, 0), 2, 3, 4); }, 1.3, 1e-9, 1e-9},
        // The cut 2e-6 above a vertex row is merged into that row by the lower
        // half's vertex tree (tolerance 1e-4): the halves overlap by 2e-6.
        DivideCase{"stacked_cells_through_vertices",
                   [] {
                       return CellSolid({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
                   },
                   1.0, 1e-9, 1e-5},
        DivideCase{"holed_block", [] { return CellSolid(HoledBlockCells()); }, 0.4, 1e-9, 1e-9},
        DivideCase{"u_above_fork", [] { return CellSolid(UProfileCells()); }, 1.6, 1e-9, 1e-9},
        // The cap's points are truncated to 0.01, so a torus cap meets its walls
        // only within that: a sliver of about 0.04 mm2 that a lift of 11 mm
        // turns into 0.45 mm3.
        DivideCase{"torus", [] { return TorusTriangles(3.0, 1.0, 24, 12); }, 0.3, 0.6, 1e-9},
        DivideCase{"torus_equator", [] { return TorusTriangles(3.0, 1.0, 24, 12); }, 0.0, 0.6, 1e-4}),
    CaseName());

TEST(MeshDivider, CutThroughVertexHeightIsRaised) {
    CSTLModel cells;
    AddTriangles(cells, CellSolid({{0, 0, 0}, {0, 0, 1}}));
    Halves halves = Divide(cells, 1.0);
    EXPECT_NEAR(halves.upper->m_VertexTree.m_Box.m_ptMin.z, 1.0 + 2e-6, 1e-12);
}

CLoop* Square(double x0, double y0, double size, bool ccw) {
    auto* loop = new CLoop(0);
    const double p[4][2] = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    for (int i = 0; i < 4; ++i) {
        const int k = ccw ? i : (4 - i) % 4;
        loop->EnsurePoints().AddTail(CPoint2D(p[k][0], p[k][1]));
    }
    loop->EnsurePoints().AddTail(CPoint2D(loop->points->GetHead()));
    loop->Closed = 1;
    return loop;
}

double TrianglesArea(const CTriangleDecompose& d) {
    double sum = 0.0;
    for (const STLTriangle* t : d.m_Triangles) {
        const CPoint3D& a = t->m_Corner[0];
        const CPoint3D& b = t->m_Corner[1];
        const CPoint3D& c = t->m_Corner[2];
        sum += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return sum;
}

TEST(TriangleDecompose, SquareGivesTwoTriangles) {
    CTriangleDecompose d;
    d.m_dHeight = 3.0;
    std::unique_ptr<CLoop> square(Square(0, 0, 2, true));
    d.AddLoop(*square);
    EXPECT_EQ(d.m_Edges.GetCount(), 4);
    d.Decompose();
    EXPECT_EQ(d.m_Edges.GetCount(), 0);
    ASSERT_EQ(d.m_Triangles.GetCount(), 2);
    EXPECT_NEAR(TrianglesArea(d), 4.0, 1e-12);
    for (const STLTriangle* t : d.m_Triangles) {
        EXPECT_EQ(t->m_Normal[2], 1.0f);
        for (const CPoint3D& c : t->m_Corner) EXPECT_EQ(c.z, 3.0);
    }
}

TEST(TriangleDecompose, SquareWithHoleIsCoveredByEightTriangles) {
    CLayer layer;
    layer.AddLoop(Square(0, 0, 3, true));
    // Given the wrong way round on purpose: the outer clockwise, the hole counter-clockwise.
    layer.loops.GetHead()->Reverse();
    layer.AddLoop(Square(1, 1, 1, true));
    for (CLoop* loop : layer.loops) loop->CalcBoundBox();
    layer.SortLoops(0);
    ASSERT_EQ(layer.loops.GetCount(), 1);
    CTriangleDecompose d;
    d.AddLoop(*layer.loops.GetHead());
    EXPECT_EQ(layer.loops.GetHead()->IsCounterClockwise(), 1);
    EXPECT_EQ(layer.loops.GetHead()->children.GetHead()->IsCounterClockwise(), 0);
    d.Decompose();
    EXPECT_EQ(d.m_Triangles.GetCount(), 8);
    EXPECT_NEAR(TrianglesArea(d), 8.0, 1e-12);
}

TEST(TriangleDecompose, PointsCloserThanThreeUnitsCollapse) {
    auto* loop = new CLoop(0);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.02, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {0.0, 0.0}}) {
        loop->EnsurePoints().AddTail(CPoint2D(x, y));
    }
    loop->Closed = 1;
    std::unique_ptr<CLoop> owner(loop);
    CTriangleDecompose d;
    d.AddLoop(*loop);
    EXPECT_EQ(d.m_Edges.GetCount(), 4);
    EXPECT_EQ(d.m_Edges.GetHead().m_ptEnd.x, 100.0);
}

}  // namespace
