#include "geometry/feature_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "mesh_fixture.h"

namespace {

using zq::test::MeshFixture;

std::vector<std::vector<double>> Edges(const CEdge3DList& list) {
    std::vector<std::vector<double>> out;
    for (const CEdge3D& e : list) {
        out.push_back({e.m_ptStart.x, e.m_ptStart.y, e.m_ptStart.z, e.m_ptEnd.x, e.m_ptEnd.y, e.m_ptEnd.z});
    }
    return out;
}

TEST(FeatureSurface, PaletteFollowsConstructionCounter) {
    std::vector<unsigned int> colours;
    for (int i = 0; i < 9; ++i) {
        CFeatureSurface s;
        colours.push_back(s.m_nColor);
    }
    const unsigned int* begin = std::begin(CFeatureSurface::kPalette);
    const auto first = std::find(begin, std::end(CFeatureSurface::kPalette), colours[0]) - begin;
    ASSERT_LT(first, 8);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(colours[i], CFeatureSurface::kPalette[(first + i) % 8]) << i;
    EXPECT_EQ(colours[8], colours[0]);
    EXPECT_EQ(CFeatureSurface::kPalette[0], 20u | (150u << 8) | (80u << 16));
    EXPECT_EQ(CFeatureSurface::kPalette[5], 255u | (120u << 8));
}

TEST(FeatureSurface, EmptySurface) {
    CFeatureSurface s;
    EXPECT_EQ(s.m_dArea, -1.0);
    EXPECT_EQ(s.m_dProjectedArea, -1.0);
    EXPECT_EQ(s.m_dMinZ, 1e10);
    EXPECT_EQ(s.m_nKind, 0);
    EXPECT_EQ(s.m_nState, 0);
    EXPECT_EQ(s.GetMinZ(), 1e10);
    const CBoundBox3D box = s.GetBoundBox();
    EXPECT_EQ(box.m_ptMin.x, kEmptyBoxValue);
    EXPECT_EQ(box.m_ptMax.z, -kEmptyBoxValue);
    EXPECT_EQ(s.GetArea(), 0.0);
    EXPECT_EQ(s.m_dArea, 0.0);
    EXPECT_EQ(s.CollectBoundaryEdges(), 1);
    EXPECT_EQ(s.IsIsolatedAtBottom(), 1);
    EXPECT_EQ(s.CheckNeighbourEdges(), 1);
}

TEST(FeatureSurface, MeasuresAreStored) {
    MeshFixture m;
    CFeatureSurface s;
    m.Facet(m.Vertex(0, 0, 2), m.Vertex(4, 0, 2), m.Vertex(0, 3, 2), &s);
    m.Facet(m.Vertex(0, 0, 5), m.Vertex(0, 1, 5), m.Vertex(0, 0, 7), &s);  // vertical, area 1
    EXPECT_NEAR(s.GetArea(), 7.0, 1e-5);
    EXPECT_NEAR(s.m_dArea, 7.0, 1e-5);
    EXPECT_DOUBLE_EQ(s.GetProjectedArea(), 6.0);
    EXPECT_DOUBLE_EQ(s.m_dProjectedArea, 6.0);
    EXPECT_EQ(s.GetMinZ(), 2.0);
    EXPECT_EQ(s.m_dMinZ, 2.0);
    const CBoundBox3D box = s.GetBoundBox();
    EXPECT_EQ(box.m_ptMin.z, 2);
    EXPECT_EQ(box.m_ptMax.x, 4);
    EXPECT_EQ(box.m_ptMax.z, 7);
    EXPECT_EQ(s.m_Box.m_ptMax.y, 3);
}

TEST(FeatureSurface, OneFacetOutlineIsItsEdgesInWindingOrder) {
    MeshFixture m;
    CFeatureSurface s;
    CFacet* f = m.Facet(m.Vertex(0, 0, 0), m.Vertex(1, 0, 0), m.Vertex(0, 1, 0), &s);
    s.m_BoundaryEdges.AddTail(CEdge3D());  // stale content is dropped
    ASSERT_EQ(s.CollectBoundaryEdges(), 1);
    EXPECT_EQ(Edges(s.m_BoundaryEdges),
              (std::vector<std::vector<double>>{{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}}));
    EXPECT_EQ(f->m_nMark, 0);
    ASSERT_EQ(s.CollectBoundaryPairs(), 1);
    ASSERT_EQ(s.m_BoundaryPairs.m_nCount, 6);
    std::vector<tagVertexNode*> pairs(s.m_BoundaryPairs.begin(), s.m_BoundaryPairs.end());
    EXPECT_EQ(pairs, (std::vector<tagVertexNode*>{f->m_pVertex[0], f->m_pVertex[1], f->m_pVertex[1],
                                                  f->m_pVertex[2], f->m_pVertex[2], f->m_pVertex[0]}));
}

// A closed tetrahedron, consistently wound outward.
struct Tetra {
    MeshFixture m;
    tagVertexNode* a = m.Vertex(0, 0, 0);
    tagVertexNode* b = m.Vertex(1, 0, 0);
    tagVertexNode* c = m.Vertex(0, 1, 0);
    tagVertexNode* d = m.Vertex(0, 0, 1);
};

TEST(FeatureSurface, ClosedSurfaceHasNoOutline) {
    Tetra t;
    CFeatureSurface s;
    t.m.Facet(t.a, t.c, t.b, &s);
    t.m.Facet(t.a, t.b, t.d, &s);
    t.m.Facet(t.b, t.c, t.d, &s);
    t.m.Facet(t.c, t.a, t.d, &s);
    s.CollectBoundaryEdges();
    EXPECT_EQ(s.m_BoundaryEdges.m_nCount, 0);
    s.CollectBoundaryPairs();
    EXPECT_EQ(s.m_BoundaryPairs.m_nCount, 0);
    for (const CFacet* f : s) EXPECT_EQ(f->m_nMark, 0);
}

TEST(FeatureSurface, OutlineIncludesEdgesSharedWithOtherSurfaces) {
    Tetra t;
    CFeatureSurface bottom, sides;
    t.m.Facet(t.a, t.c, t.b, &bottom);
    t.m.Facet(t.a, t.b, t.d, &sides);
    t.m.Facet(t.b, t.c, t.d, &sides);
    t.m.Facet(t.c, t.a, t.d, &sides);
    bottom.CollectBoundaryEdges();
    EXPECT_EQ(bottom.m_BoundaryEdges.m_nCount, 3);
    sides.CollectBoundaryEdges();
    // The three sides share their slanted edges: only the bottom rim remains.
    EXPECT_EQ(Edges(sides.m_BoundaryEdges),
              (std::vector<std::vector<double>>{{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}}));
}

TEST(FeatureSurface, CheckNeighbourEdges) {
    MeshFixture m;
    auto* a = m.Vertex(0, 0, 0);
    auto* b = m.Vertex(2, 0, 0);
    CFeatureSurface s;
    m.Facet(a, b, m.Vertex(1, 2, 0), &s);
    // Neighbour across a-b, a vertical wall facing -y wound b -> a.
    CFacet* wall = m.Facet(b, a, m.Vertex(1, 0, -2));
    // The wall's edge b->a: e = (-2,0,0), normal (0,-1,0)... e x n has z = 2 > 0: passes.
    ASSERT_EQ(wall->TestEdgeSide(a, b), 1);
    EXPECT_EQ(s.CheckNeighbourEdges(), 0);
    wall->m_nFlags = kFacetDownFacing;
    EXPECT_EQ(s.CheckNeighbourEdges(), 1);
    wall->m_nFlags = 0;
    // Turned over, the wall fails the edge test.
    CFeatureSurface s2;
    auto* c = m.Vertex(0, 5, 0);
    auto* d = m.Vertex(2, 5, 0);
    m.Facet(c, d, m.Vertex(1, 7, 0), &s2);
    CFacet* wall2 = m.Facet(d, c, m.Vertex(1, 5, 2));
    ASSERT_EQ(wall2->TestEdgeSide(c, d), 0);
    EXPECT_EQ(s2.CheckNeighbourEdges(), 1);
}

// A down-facing overhang facet at z = 1 with a neighbour across its edge x = 0 whose third
// corner lies at z = neighbourZ.
struct Overhang {
    explicit Overhang(double neighbourZ) {
        p0 = m.Vertex(0, 0, 1);
        p1 = m.Vertex(0, 2, 1);
        p2 = m.Vertex(2, 0, 1);
        facet = m.Facet(p0, p1, p2, &surface);
        neighbour = m.Facet(p1, p0, m.Vertex(-1, 1, neighbourZ));
    }
    MeshFixture m;
    CFeatureSurface surface;
    tagVertexNode *p0, *p1, *p2;
    CFacet* facet;
    CFacet* neighbour;
};

TEST(FeatureSurface, IsolatedAtBottomWhenNeighboursRiseAway) {
    Overhang up(2.0);
    ASSERT_FLOAT_EQ(up.facet->m_Normal.z, -1);
    EXPECT_EQ(up.surface.IsIsolatedAtBottom(), 1);
    EXPECT_EQ(up.surface.m_BoundaryEdges.m_nCount, 0);
    EXPECT_EQ(up.facet->m_nMark, 0);

    // A neighbour going down on the normal's side: the edge is reported at the head.
    Overhang down(0.0);
    down.surface.m_BoundaryEdges.AddTail(CEdge3D());
    EXPECT_EQ(down.surface.IsIsolatedAtBottom(), 0);
    ASSERT_EQ(down.surface.m_BoundaryEdges.m_nCount, 2);
    const CEdge3D& e = down.surface.m_BoundaryEdges.GetHead();
    EXPECT_EQ(e.m_ptStart.y, 0);
    EXPECT_EQ(e.m_ptEnd.y, 2);
    EXPECT_EQ(down.facet->m_nMark, 0);

    // Level with the facet (|f| < 0.01): not a rising neighbour.
    Overhang level(1.0);
    EXPECT_EQ(level.surface.IsIsolatedAtBottom(), 1);
}

TEST(FeatureSurface, BottomTestIgnoresHighEdgesAndInsideNeighbours) {
    Overhang high(0.0);
    // Raise the facet's edge x = 0 well above the rest: no longer a low edge.
    high.p0->z = 5;
    high.p1->z = 5;
    high.facet->UpdateNormal();
    EXPECT_EQ(high.surface.IsIsolatedAtBottom(), 1);

    Overhang inside(0.0);
    inside.surface.Add(inside.neighbour);
    EXPECT_EQ(inside.surface.IsIsolatedAtBottom(), 1);
    inside.surface.SetSize(1);  // the fixture owns the neighbour
}

TEST(FeatureSurface, OffsetVerticesOncePerVertex) {
    MeshFixture m;
    CFeatureSurface s;
    auto* a = m.Vertex(0, 0, 0);
    auto* b = m.Vertex(1, 0, 0);
    auto* c = m.Vertex(0, 1, 0);
    auto* d = m.Vertex(1, 1, 0);
    auto* e = m.Vertex(5, 5, 0);
    m.Facet(a, b, c, &s);
    m.Facet(b, d, c, &s);
    s.Add(m.Facet(b, e, d));  // the fixture owns this one
    s.OffsetVertices(1.0);
    // A second pass over fewer facets forgets the vertices it no longer has.
    s.SetSize(2);
    s.OffsetVertices(2.0);
    ASSERT_EQ(s.m_OffsetPoints.m_nCount, 4);
    for (tagVertexNode* v : {a, b, c, d}) {
        ASSERT_NE(s.OffsetNode(v), nullptr);
        EXPECT_NEAR(s.OffsetNode(v)->data.x, v->x, 1e-12);
        EXPECT_NEAR(s.OffsetNode(v)->data.z, 2.0, 1e-12);
    }
    EXPECT_EQ(s.OffsetNode(e), nullptr);
    EXPECT_EQ(s.m_OffsetPoints.m_pNodeHead, s.OffsetNode(a));
    EXPECT_EQ(s.m_OffsetPoints.m_pNodeTail, s.OffsetNode(d));
}

TEST(SurfaceArray, RemoveAllDeletesSurfacesAndTheirFacets) {
    MeshFixture m;
    CSurfaceArray surfaces;
    for (int i = 0; i < 3; ++i) {
        auto* s = new CFeatureSurface;
        m.Facet(m.Vertex(0, 0, i), m.Vertex(1, 0, i), m.Vertex(0, 1, i), s);
        surfaces.Add(s);
    }
    surfaces.RemoveAll();
    EXPECT_EQ(surfaces.m_nSize, 0);
    EXPECT_EQ(surfaces.m_nMaxSize, 0);
    EXPECT_EQ(surfaces.m_pData, nullptr);
    surfaces.Add(new CFeatureSurface);  // released by the destructor
}

TEST(SurfaceArray, ListingSurfaceEmptiedBeforeDestructionKeepsFacets) {
    MeshFixture m;
    CFeatureSurface owner;
    CFacet* f = m.Facet(m.Vertex(0, 0, 0), m.Vertex(1, 0, 0), m.Vertex(0, 1, 0), &owner);
    {
        CSurfaceArray overhangs;
        auto* listing = new CFeatureSurface;
        listing->Add(f);
        overhangs.Add(listing);
        listing->SetSize(0);
    }
    EXPECT_EQ(owner[0], f);
    EXPECT_FLOAT_EQ(owner[0]->m_Normal.z, 1);
}

}  // namespace
