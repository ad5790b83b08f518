#include "geometry/facet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "case_name.h"
#include "mesh_fixture.h"

namespace {

using zq::test::MeshFixture;
using zq::test::PrintTo;

TEST(Facet, NormalOfWindingAndDegenerate) {
    MeshFixture m;
    auto* a = m.Vertex(0, 0, 0);
    auto* b = m.Vertex(2, 0, 0);
    auto* c = m.Vertex(0, 2, 0);
    CFacet* up = m.Facet(a, b, c);
    EXPECT_FLOAT_EQ(up->m_Normal.z, 1);
    CFacet* down = m.Facet(a, c, b);
    EXPECT_FLOAT_EQ(down->m_Normal.z, -1);
    CFacet* line = m.Facet(a, b, m.Vertex(4, 0, 0));
    EXPECT_EQ(line->m_Normal.x, 1.0f);
    EXPECT_EQ(line->m_Normal.y, 1.0f);
    EXPECT_EQ(line->m_Normal.z, 1.0f);
}

TEST(Facet, UpdateRotatesLowestFirstKeepsWindingAndResetsFlags) {
    MeshFixture m;
    auto* v0 = m.Vertex(0, 0, 5);
    auto* v1 = m.Vertex(1, 0, 1);
    auto* v2 = m.Vertex(0, 1, 1);
    CFacet* f = m.Facet(v0, v1, v2);
    const vec3f before = f->m_Normal;
    f->m_nFlags = 0x10 | 0x20 | 0x100 | 0x200 | 1;
    f->m_nMark = 9;
    f->Update();
    EXPECT_EQ(f->m_pVertex[0], v1);  // the earlier of the two lowest
    EXPECT_EQ(f->m_pVertex[1], v2);
    EXPECT_EQ(f->m_pVertex[2], v0);
    EXPECT_EQ(f->m_nFlags, 2);  // v0.z 5 >= v2.z 1
    EXPECT_EQ(f->m_nMark, 0);
    EXPECT_FLOAT_EQ(f->m_Normal.x, before.x);
    EXPECT_FLOAT_EQ(f->m_Normal.z, before.z);

    auto* w0 = m.Vertex(0, 0, 0);
    auto* w1 = m.Vertex(1, 0, 3);
    auto* w2 = m.Vertex(0, 1, 2);
    CFacet* g = m.Facet(w1, w2, w0);
    g->Update();
    EXPECT_EQ(g->m_pVertex[0], w0);
    EXPECT_EQ(g->m_pVertex[1], w1);
    EXPECT_EQ(g->m_nFlags, 1);  // 2 < 3
}

// Every order of three heights, with ties: the corners turn so that the first lowest one
// leads, and the side value is taken from the turned corners.
TEST(Facet, UpdateTurnsAndSidesEveryOrderOfHeights) {
    const double heights[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1},
                                 {1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2},
                                 {1, 1, 1}, {0, -0.0, 4}, {5, 5, -3}};
    for (const auto& h : heights) {
        MeshFixture m;
        tagVertexNode* v[3] = {m.Vertex(0, 0, h[0]), m.Vertex(1, 0, h[1]), m.Vertex(0, 1, h[2])};
        CFacet* f = m.Facet(v[0], v[1], v[2]);
        f->m_nFlags = 0x333;
        f->Update();
        int low = 0;
        for (int k = 1; k < 3; ++k)
            if (h[k] < h[low]) low = k;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f->m_pVertex[i], v[(low + i) % 3]) << h[0] << " " << h[1] << " " << h[2];
        EXPECT_EQ(f->m_nFlags, h[(low + 2) % 3] >= h[(low + 1) % 3] ? 2 : 1) << h[0] << " " << h[1] << " " << h[2];
    }
}

TEST(Facet, CopyTakesVerticesAndNormalOnly) {
    MeshFixture m;
    CFacet* f = m.Facet(m.Vertex(0, 0, 0), m.Vertex(1, 0, 0), m.Vertex(0, 1, 0));
    f->m_nMark = 4;
    f->m_nFlags = 0x21;
    CFacet g;
    g.m_nMark = 7;
    g.m_nFlags = 2;
    g = *f;
    EXPECT_EQ(g.m_pVertex[1], f->m_pVertex[1]);
    EXPECT_FLOAT_EQ(g.m_Normal.z, 1);
    EXPECT_EQ(g.m_nMark, 7);
    EXPECT_EQ(g.m_nFlags, 2);
    CFacet h(*f);
    EXPECT_EQ(h.m_pVertex[2], f->m_pVertex[2]);
    EXPECT_EQ(h.m_nFlags, 0);
}

TEST(Facet, AreaAndProjectedArea) {
    MeshFixture m;
    CFacet* flat = m.Facet(m.Vertex(0, 0, 1), m.Vertex(4, 0, 1), m.Vertex(0, 3, 1));
    EXPECT_NEAR(flat->GetArea(), 6.0f, 1e-5);
    EXPECT_DOUBLE_EQ(flat->GetProjectedArea(), 6.0);
    // Tilted 60 degrees: shadow is half the area.
    const double h = std::sqrt(3.0);
    CFacet* tilted = m.Facet(m.Vertex(0, 0, 0), m.Vertex(2, 0, 0), m.Vertex(0, 1, h));
    EXPECT_NEAR(tilted->GetArea(), 2.0f, 1e-5);
    EXPECT_NEAR(tilted->GetProjectedArea(), 1.0, 1e-12);
    CFacet* vertical = m.Facet(m.Vertex(0, 0, 0), m.Vertex(2, 0, 0), m.Vertex(0, 0, 3));
    EXPECT_NEAR(vertical->GetArea(), 3.0f, 1e-5);
    EXPECT_EQ(vertical->GetProjectedArea(), 0.0);
}

// A fan around an edge A-B: facets on both windings and a third one making the edge
// non-manifold.
struct Fan {
    MeshFixture m;
    tagVertexNode* A = m.Vertex(0, 0, 0);
    tagVertexNode* B = m.Vertex(1, 0, 0);
    CFacet* self = m.Facet(A, B, m.Vertex(0.5, 1, 0));                   // A->B
    CFacet* same = m.Facet(A, B, m.Vertex(0.5, 0, 1));                   // also A->B: inconsistent
    CFacet* oriented = m.Facet(B, A, m.Vertex(0.5, -1, 0));              // B->A: consistent neighbour
    CFacet* other = m.Facet(A, m.Vertex(-1, 0, 0), m.Vertex(0, -1, 0));  // shares only A
};

TEST(Facet, NeighbourFinding) {
    Fan fan;
    EXPECT_EQ(fan.self->GetAdjacentFacet(fan.A, fan.B), fan.same);
    EXPECT_EQ(fan.self->GetOrientedAdjacentFacet(fan.A, fan.B), fan.oriented);
    EXPECT_EQ(fan.same->GetAdjacentFacet(fan.A, fan.B), fan.self);
    EXPECT_EQ(fan.oriented->GetOrientedAdjacentFacet(fan.B, fan.A), fan.self);  // from B's list
    EXPECT_EQ(fan.other->GetAdjacentFacet(fan.A, fan.B), fan.self);

    CFacet* out[4] = {};
    EXPECT_EQ(fan.self->GetAdjacentFacets(fan.A, fan.B, out, 1), 1);
    EXPECT_EQ(out[0], fan.same);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(fan.self->GetAdjacentFacets(fan.A, fan.B, out, 4), 2);
    EXPECT_EQ(out[1], fan.oriented);
}

TEST(Facet, OrientedNeighbourMissingForInconsistentPair) {
    MeshFixture m;
    auto* A = m.Vertex(0, 0, 0);
    auto* B = m.Vertex(1, 0, 0);
    CFacet* f = m.Facet(A, B, m.Vertex(0, 1, 0));
    CFacet* g = m.Facet(A, B, m.Vertex(0, -1, 0));
    EXPECT_EQ(f->GetAdjacentFacet(A, B), g);
    EXPECT_EQ(f->GetOrientedAdjacentFacet(A, B), nullptr);
    EXPECT_EQ(f->GetAdjacentFacet(A, m.Vertex(5, 5, 5)), nullptr);
}

TEST(Facet, FindMarkedFacetAround) {
    Fan fan;
    EXPECT_EQ(fan.self->FindMarkedFacetAround(fan.A, fan.B), fan.oriented);  // none marked: last
    fan.same->m_nMark = 3;
    fan.oriented->m_nMark = 1;
    EXPECT_EQ(fan.self->FindMarkedFacetAround(fan.A, fan.B), fan.same);
    fan.other->m_nMark = 1;  // does not use B
    fan.same->m_nMark = 0;
    EXPECT_EQ(fan.self->FindMarkedFacetAround(fan.A, fan.B), fan.oriented);
    MeshFixture m;
    auto* a = m.Vertex(0, 0, 0);
    CFacet* lone = m.Facet(a, m.Vertex(1, 0, 0), m.Vertex(0, 1, 0));
    EXPECT_EQ(lone->FindMarkedFacetAround(a, lone->m_pVertex[1]), nullptr);
}

struct ClassifyCase {
    const char* name;
    vec3f normal;
    double t;
    int code;
};

class ClassifyNormal : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyNormal, Codes) {
    CFacet f;
    f.m_Normal = GetParam().normal;
    EXPECT_EQ(f.ClassifyNormal(GetParam().t), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassifyNormal,
                         ::testing::Values(ClassifyCase{"steep", {0.9f, 0.1f, 0.1f}, 0.2, 0},
                                           ClassifyCase{"up y", {0.0f, 0.6f, 0.8f}, 0.5, 2},
                                           ClassifyCase{"up y x", {0.6f, 0.6f, 0.5f}, 0.5, 1},
                                           ClassifyCase{"up", {0.0f, 0.0f, 1.0f}, 0.5, 4},
                                           ClassifyCase{"up x", {0.6f, 0.0f, 0.8f}, 0.5, 3},
                                           ClassifyCase{"down y", {0.0f, 0.6f, -0.8f}, 0.5, 6},
                                           ClassifyCase{"down y x", {0.6f, 0.6f, -0.5f}, 0.5, 5},
                                           ClassifyCase{"down", {0.0f, 0.0f, -1.0f}, 0.5, 8},
                                           ClassifyCase{"down x", {0.6f, 0.0f, -0.8f}, 0.5, 7}),
                         zq::test::CaseName());

TEST(Facet, TestEdgeSide) {
    MeshFixture m;
    // A vertical facet facing -y: V0 (0,0,0), V1 (0,0,1)... winding (0,0,0)->(1,0,0)->(0,0,1).
    auto* a = m.Vertex(0, 0, 0);
    auto* b = m.Vertex(1, 0, 0);
    auto* c = m.Vertex(0, 0, 1);
    CFacet* f = m.Facet(a, b, c);
    ASSERT_FLOAT_EQ(f->m_Normal.y, -1);
    // Edge a->b in winding direction: e = (1,0,0), e x n = (0,0,-1): z < 0.
    EXPECT_EQ(f->TestEdgeSide(a, b), 0);
    EXPECT_EQ(f->TestEdgeSide(b, a), 0);  // the direction comes from the winding
    // Edge c->a: e = (0,0,-1), e x n = (-1, 0, 0)... z = 0 -> counts as >= 0.
    EXPECT_EQ(f->TestEdgeSide(a, c), 1);
    // Edge b->c: e = (-1,0,1), e x n = (1, 0, 1): z > 0.
    EXPECT_EQ(f->TestEdgeSide(c, b), 1);
    EXPECT_EQ(f->TestEdgeSide(a, m.Vertex(9, 9, 9)), 0);
    f->m_nFlags = kFacetUpFacing;
    EXPECT_EQ(f->TestEdgeSide(a, b), 1);
    f->m_nFlags = kFacetDownFacing;
    EXPECT_EQ(f->TestEdgeSide(a, m.Vertex(9, 9, 9)), 1);
}

TEST(FacetVertex, OffsetAtCubeCornerGoesAlongDiagonal) {
    MeshFixture m;
    // The corner (1,1,1) of the unit cube with its three outward faces (one triangle each).
    auto* o = m.Vertex(1, 1, 1);
    auto* x = m.Vertex(0, 1, 1);
    auto* y = m.Vertex(1, 0, 1);
    auto* z = m.Vertex(1, 1, 0);
    m.Facet(o, x, y);  // top, +z
    m.Facet(o, y, z);  // +x
    m.Facet(o, z, x);  // +y
    for (int i = 0; i < 3; ++i) ASSERT_GT(dot(o->m_ppFacets[i]->m_Normal, vec3f(1, 1, 1)), 0.9f);
    const CPoint3D p = OffsetVertexAlongNormal(o, std::sqrt(3.0));
    EXPECT_NEAR(p.x, 2, 1e-6);
    EXPECT_NEAR(p.y, 2, 1e-6);
    EXPECT_NEAR(p.z, 2, 1e-6);
    tagVertexNode lone(CPoint3D(1, 2, 3));
    const CPoint3D q = OffsetVertexAlongNormal(&lone, 5);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.z, 3);
}

struct LiftCase {
    const char* name;
    float nz;
    bool downFacing;
    double lift;
};

class LiftVertexCases : public ::testing::TestWithParam<LiftCase> {};

TEST_P(LiftVertexCases, LiftBySlope) {
    tagVertexNode v(CPoint3D(0, 0, 10));
    const auto f = std::make_unique<CFacet>();
    f->m_Normal = vec3f(0, std::sqrt(std::max(0.0f, 1 - GetParam().nz * GetParam().nz)), GetParam().nz);
    f->m_nFlags = GetParam().downFacing ? kFacetDownFacing : 0;
    v.AppendFacet(f.get());
    EXPECT_NEAR(LiftVertex(&v, 2.0), GetParam().lift, 1e-6);
    EXPECT_NEAR(v.z, 10 + GetParam().lift, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiftVertexCases,
    ::testing::Values(LiftCase{"45 degrees", -0.7071068f, true, 0.0}, LiftCase{"flat down", -1.0f, true, 2.0},
                      LiftCase{"60 degrees", -0.8660254f, true, (std::sqrt(3.0) - 1) * 2.0},
                      LiftCase{"70 degrees", -0.9396926f, true, 2.0},
                      LiftCase{"not marked", -1.0f, false, 0.0},
                      LiftCase{"marked but upward", 0.5f, true, 0.0}),
    zq::test::CaseName());

TEST(FacetVertex, LiftUsesTheSteepestMarkedFacet) {
    tagVertexNode v(CPoint3D(0, 0, 0));
    const auto a = std::make_unique<CFacet>(), b = std::make_unique<CFacet>();
    a->m_Normal = vec3f(0, 0.5f, -0.8660254f);
    a->m_nFlags = kFacetDownFacing;
    b->m_Normal = vec3f(0, 0, -1);
    b->m_nFlags = kFacetDownFacing;
    v.AppendFacet(a.get());
    v.AppendFacet(b.get());
    EXPECT_DOUBLE_EQ(LiftVertex(&v, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(v.z, 1.5);
}

TEST(FacetVertex, LowestOfFacets) {
    MeshFixture m;
    tagVertexNode lone(CPoint3D(0, 0, 0));
    EXPECT_TRUE(IsVertexLowestOfFacets(&lone, 0));
    EXPECT_TRUE(IsVertexLowestOfFacets(&lone, 1));

    auto* a = m.Vertex(0, 0, 0);
    CFacet* up = m.Facet(a, m.Vertex(1, 0, 1), m.Vertex(0, 1, 1));  // normal.z > 0
    EXPECT_TRUE(IsVertexLowestOfFacets(a, 0));
    EXPECT_FALSE(IsVertexLowestOfFacets(a, 1));
    up->m_nFlags = kFacetUpFacing;
    EXPECT_FALSE(IsVertexLowestOfFacets(a, 0));

    auto* b = m.Vertex(0, 0, 0);
    CFacet* down = m.Facet(b, m.Vertex(0, 1, 1), m.Vertex(1, 0, 1));  // normal.z < 0
    EXPECT_FALSE(IsVertexLowestOfFacets(b, 0));
    EXPECT_TRUE(IsVertexLowestOfFacets(b, 2));
    down->m_nFlags = kFacetDownFacing;
    EXPECT_FALSE(IsVertexLowestOfFacets(b, 2));

    auto* c = m.Vertex(0, 0, 5);
    m.Facet(m.Vertex(0, 0, 0), c, m.Vertex(1, 0, 0));  // c is not the first corner
    EXPECT_FALSE(IsVertexLowestOfFacets(c, 0));
    EXPECT_FALSE(IsVertexLowestOfFacets(c, 1));
}

TEST(FacetClip, PlaneZAt) {
    CPoint3D p(2, 3, 0);
    PlaneZAt(p, CPoint3D(0, 0, 0), CPoint3D(1, 0, 1), CPoint3D(0, 1, 0));
    EXPECT_DOUBLE_EQ(p.z, 2);  // plane z = x
    CPoint3D q(1, 1, 0);
    PlaneZAt(q, CPoint3D(0, 0, 5), CPoint3D(4, 0, 5), CPoint3D(0, 4, 13));
    EXPECT_DOUBLE_EQ(q.z, 7);  // plane z = 5 + 2y
}

struct OverlapCase {
    const char* name;
    CPoint2D a, b, c, d;
    int result;
    double sx, sy, ex, ey;
};

class OverlapCollinear : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapCollinear, Cases) {
    const OverlapCase& c = GetParam();
    CEdge2D out(CPoint2D(-9, -9), CPoint2D(-9, -9));
    EXPECT_EQ(OverlapCollinearSegments(c.a, c.b, c.c, c.d, out), c.result);
    if (c.result == 1) {
        EXPECT_EQ(out.m_ptStart.x, c.sx);
        EXPECT_EQ(out.m_ptStart.y, c.sy);
        EXPECT_EQ(out.m_ptEnd.x, c.ex);
        EXPECT_EQ(out.m_ptEnd.y, c.ey);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapCollinear,
    ::testing::Values(OverlapCase{"partial", {0, 0}, {4, 0}, {2, 0}, {6, 0}, 1, 2, 0, 4, 0},
                      OverlapCase{"inside", {0, 0}, {4, 0}, {1, 0}, {3, 0}, 1, 1, 0, 3, 0},
                      OverlapCase{"covering", {1, 0}, {3, 0}, {0, 0}, {4, 0}, 1, 1, 0, 3, 0},
                      OverlapCase{"touching", {0, 0}, {2, 0}, {2, 0}, {4, 0}, 0, 0, 0, 0, 0},
                      OverlapCase{"touching before", {2, 0}, {4, 0}, {0, 0}, {2, 0}, 0, 0, 0, 0, 0},
                      OverlapCase{"against", {0, 0}, {4, 0}, {3, 0}, {1, 0}, 0, 0, 0, 0, 0},
                      OverlapCase{"vertical by y", {0, 0}, {0, 4}, {0, 1}, {0, 6}, 1, 0, 1, 0, 4},
                      OverlapCase{"reversed direction", {4, 0}, {0, 0}, {3, 0}, {-1, 0}, 1, 3, 0, 0, 0},
                      OverlapCase{"degenerate", {1, 1}, {1, 1}, {0, 1}, {2, 1}, 0, 0, 0, 0, 0}),
    zq::test::CaseName());

TEST(FacetClip, OverlapTiesTakeTheSecondSegment) {
    CEdge2D out;
    ASSERT_EQ(OverlapCollinearSegments(CPoint2D(0, 0, 1, 1), CPoint2D(4, 0, 2, 2), CPoint2D(0, 0, 3, 3),
                                       CPoint2D(4, 0, 4, 4), out),
              1);
    EXPECT_EQ(out.m_ptStart.m_nAttr1, 3);
    EXPECT_EQ(out.m_ptEnd.m_nAttr1, 4);
}

struct ClipCase {
    const char* name;
    CPoint2D a, b;
    int result;
    double sx, sy, ex, ey;
    int startAttr, endAttr;
};

class ClipTriangle : public ::testing::TestWithParam<ClipCase> {};

// Counter-clockwise triangle (0,0), (4,0), (0,4).
const CPoint2D kTri[3] = {CPoint2D(0, 0), CPoint2D(4, 0), CPoint2D(0, 4)};

TEST_P(ClipTriangle, Cases) {
    const ClipCase& c = GetParam();
    CEdge2D out;
    ASSERT_EQ(ClipSegmentToTriangle2D(c.a, c.b, kTri, out), c.result);
    if (c.result == 0) return;
    EXPECT_NEAR(out.m_ptStart.x, c.sx, 1e-12);
    EXPECT_NEAR(out.m_ptStart.y, c.sy, 1e-12);
    EXPECT_NEAR(out.m_ptEnd.x, c.ex, 1e-12);
    EXPECT_NEAR(out.m_ptEnd.y, c.ey, 1e-12);
    EXPECT_EQ(out.m_ptStart.m_nAttr1, c.startAttr);
    EXPECT_EQ(out.m_ptEnd.m_nAttr1, c.endAttr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipTriangle,
    ::testing::Values(ClipCase{"through", {-1, 1, 5}, {5, 1, 6}, 1, 0, 1, 3, 1, 0, 0},
                      ClipCase{"through backwards", {5, 1, 5}, {-1, 1, 6}, 1, 3, 1, 0, 1, 0, 0},
                      ClipCase{"starts inside", {1, 1, 5}, {5, 1, 6}, 1, 1, 1, 3, 1, 5, 0},
                      ClipCase{"ends inside", {-1, 1, 5}, {1, 1, 6}, 1, 0, 1, 1, 1, 0, 6},
                      ClipCase{"inside", {0.5, 0.5, 5}, {1, 2, 6}, 1, 0.5, 0.5, 1, 2, 5, 6},
                      ClipCase{"ends on entry edge", {-2, 1, 5}, {0, 1, 6}, 0, 0, 0, 0, 0, 0, 0},
                      ClipCase{"starts on exit edge", {3, 1, 5}, {6, 1, 6}, 0, 0, 0, 0, 0, 0, 0},
                      ClipCase{"misses", {-1, 5, 5}, {5, 5, 6}, 0, 0, 0, 0, 0, 0, 0},
                      ClipCase{"touches corner", {-1, 4, 5}, {1, 4, 6}, 0, 0, 0, 0, 0, 0, 0},
                      ClipCase{"through corner T0", {-1, -1, 5}, {3, 3, 6}, 1, 0, 0, 2, 2, 0, 0},
                      ClipCase{"through corner T0 backwards", {3, 3, 5}, {-1, -1, 6}, 1, 2, 2, 0, 0, 0, 0},
                      ClipCase{"along edge, triangle left", {-1, 0, 5}, {2, 0, 6}, 1, 0, 0, 2, 0, 0, 6},
                      ClipCase{"along edge, triangle right", {2, 0, 5}, {-1, 0, 6}, 0, 0, 0, 0, 0, 0, 0},
                      ClipCase{"along hypotenuse left", {5, -1, 5}, {2, 2, 6}, 1, 4, 0, 2, 2, 0, 6}),
    zq::test::CaseName());

TEST(FacetClip, SegmentOnFacetIsLiftedToItsPlane) {
    MeshFixture m;
    // Plane z = 1 + x / 2 over the triangle (0,0), (4,0), (0,4), wound both ways.
    CFacet* up = m.Facet(m.Vertex(0, 0, 1), m.Vertex(4, 0, 3), m.Vertex(0, 4, 1));
    CFacet* down = m.Facet(m.Vertex(0, 0, 1), m.Vertex(0, 4, 1), m.Vertex(4, 0, 3));
    for (const CFacet* f : {up, down}) {
        CPoint3D P, Q;
        ASSERT_EQ(ClipSegmentToFacet(CPoint2D(-1, 1), CPoint2D(5, 1), *f, P, Q), 1);
        EXPECT_NEAR(P.x, 0, 1e-12);
        EXPECT_NEAR(P.z, 1, 1e-12);
        EXPECT_NEAR(Q.x, 3, 1e-12);
        EXPECT_NEAR(Q.z, 2.5, 1e-12);
        EXPECT_EQ(ClipSegmentToFacet(CPoint2D(-1, 5), CPoint2D(5, 5), *f, P, Q), 0);
    }
}

TEST(FacetClip, VerticalFacetHasNoShadowToClip) {
    MeshFixture m;
    CFacet* wall = m.Facet(m.Vertex(0, 0, 0), m.Vertex(4, 0, 0), m.Vertex(2, 0, 3));
    CPoint3D P(7, 7, 7), Q(7, 7, 7);
    EXPECT_EQ(ClipSegmentToFacet(CPoint2D(1, -1), CPoint2D(1, 1), *wall, P, Q), 0);
    EXPECT_EQ(P.x, 7);
}

// The 1e-5 tolerance is the quotient side^2 / |line|^2 < 1e-10. A corner at exactly 1e-5 from
// a line of length 6.25 rounds to that quotient's zero side: the triangle counts as lying
// along the segment and is not clipped.
TEST(FacetClip, SideToleranceIsTheQuotient) {
    const CPoint2D flat[3] = {CPoint2D(1, 0), CPoint2D(5, 0), CPoint2D(3, 1e-5)};
    CEdge2D out;
    EXPECT_EQ(ClipSegmentToTriangle2D(CPoint2D(0, 0), CPoint2D(6.25, 0), flat, out), 0);
    // Twice as far off the line it is a triangle to the left again.
    const CPoint2D raised[3] = {CPoint2D(1, 0), CPoint2D(5, 0), CPoint2D(3, 2e-5)};
    ASSERT_EQ(ClipSegmentToTriangle2D(CPoint2D(0, 0), CPoint2D(6.25, 0), raised, out), 1);
    EXPECT_EQ(out.m_ptStart.x, 1);
    EXPECT_EQ(out.m_ptEnd.x, 5);
}

}  // namespace

// Facet records come from blocks; slots freed on one thread are taken again after that
// thread ends. Every record handed out is distinct and writable.
TEST(FacetPool, SlotsMoveBetweenThreadsAndStayDistinct) {
    constexpr int kCount = 10000;
    std::vector<CFacet*> made(kCount);
    std::thread([&] {
        for (auto& f : made) f = new CFacet;
    }).join();
    std::thread([&] {
        for (CFacet* f : made) delete f;
    }).join();
    std::vector<CFacet*> again(kCount);
    for (int i = 0; i < kCount; ++i) {
        again[static_cast<size_t>(i)] = new CFacet;
        again[static_cast<size_t>(i)]->m_nMark = i;
    }
    std::set<CFacet*> distinct(again.begin(), again.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(again[static_cast<size_t>(i)]->m_nMark, i);
    for (CFacet* f : again) delete f;
}
