#include "geometry/mesh_regrouping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "geometry/section_chain.h"
#include "geometry/stl_model.h"
#include "mesh_builders.h"

namespace {

using zq::test::Add;
using zq::test::AddBox;
using zq::test::AddUnitCube;
using zq::test::PrintTo;

TEST(MeshRegrouping, PrepareSurfacesSplitsACubeIntoItsSixFaces) {
    CSTLModel m;
    AddUnitCube(m);
    m.PrepareSurfaces();
    ASSERT_EQ(m.GetSurfaceCount(), 6);
    for (int s = 0; s < 6; ++s) {
        CFeatureSurface* surface = m.m_Surfaces[s];
        ASSERT_EQ(surface->GetSize(), 2);
        EXPECT_EQ((*surface)[0]->m_Normal.x, (*surface)[1]->m_Normal.x);
        EXPECT_EQ((*surface)[0]->m_Normal.z, (*surface)[1]->m_Normal.z);
        // The outline of a square face: four edges as vertex pairs.
        EXPECT_EQ(surface->m_BoundaryPairs.GetCount(), 8);
        EXPECT_EQ((*surface)[0]->m_nMark, 0);
    }
    EXPECT_EQ(m.GetFacetCount(), 12);
}

TEST(MeshRegrouping, PrepareSurfacesKeepsASphereInFewSmoothSurfaces) {
    CSTLModel m;
    for (STLTriangle t : zq::test::UvSphere(10, 24, 48)) m.AddFacet(t);
    const int facets = m.GetFacetCount();
    m.PrepareSurfaces();
    EXPECT_EQ(m.GetFacetCount(), facets);
    EXPECT_EQ(m.GetSurfaceCount(), 1);
}

struct MergeCase {
    const char* name;
    double tiltDeg;  // tilt of the small facet against the large flat one
    int surfaces;
};

class MergeSmall : public ::testing::TestWithParam<MergeCase> {};

// A large flat facet with a small one of area about 1.41 on its long edge: grouping parts
// them (tilt above 30 degrees), the merge joins them again below 60 / sqrt(area) degrees.
TEST_P(MergeSmall, JoinsASmallSurfaceToItsClosestNeighbour) {
    const double tilt = GetParam().tiltDeg * std::numbers::pi / 180.0;
    const double dist = 0.2;
    const double d = dist * std::cos(tilt) / std::sqrt(2.0);
    CSTLModel m;
    Add(m, CPoint3D(0, 0, 0), CPoint3D(10, 0, 0), CPoint3D(0, 10, 0));
    Add(m, CPoint3D(0, 10, 0), CPoint3D(10, 0, 0), CPoint3D(5 + d, 5 + d, dist * std::sin(tilt)));
    ASSERT_EQ(m.GetFacetCount(), 2);
    m.GroupFacets(GroupByNormal, kGroupNormalLimit);
    ASSERT_EQ(m.GetSurfaceCount(), 2);
    m.MergeSmallSurfaces();
    EXPECT_EQ(m.GetSurfaceCount(), GetParam().surfaces);
    EXPECT_EQ(m.GetFacetCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeSmall,
                         ::testing::Values(MergeCase{"tilt_40_merges", 40, 1},
                                           MergeCase{"tilt_55_stays", 55, 2}),
                         zq::test::CaseName());

// PrepareSurfaces answers every neighbour question from one table; the three passes it
// stands for look each one up again. Both must give the same surfaces, in the same order,
// with the same facets in the same order, the same areas and the same outlines.
struct PrepareCase {
    const char* name;
    std::vector<STLTriangle> (*triangles)();
};

std::vector<STLTriangle> FlatTiles() {
    // Gently bumped: one big surface with small tilted islands that the merge takes back.
    return zq::test::BumpySheet(3, 30, 20, 0.2);
}
std::vector<STLTriangle> Crumpled() {
    return zq::test::BumpySheet(7, 24, 24, 1.5);
}
std::vector<STLTriangle> BoxesAndSphere() {
    std::vector<STLTriangle> out = zq::test::BoxTriangles(CPoint3D(0, 0, 0), 2, 3, 1);
    for (const STLTriangle& t : zq::test::BoxTriangles(CPoint3D(5, 0, 0), 0.5, 0.5, 0.5)) out.push_back(t);
    for (const STLTriangle& t : zq::test::UvSphere(3, 8, 12, CPoint3D(0, 10, 0))) out.push_back(t);
    return out;
}
// Large enough for the preparation's tables to be mapped from the system, with facets
// turned over that break the smooth surfaces into many.
std::vector<STLTriangle> LargeSphereWithTurnedFacets() {
    std::vector<STLTriangle> out = zq::test::UvSphere(20, 200, 300);
    for (size_t i = 0; i < out.size(); i += 97) std::swap(out[i].m_Corner[1], out[i].m_Corner[2]);
    return out;
}
// One flat surface whose outline has more edges than the preparation keeps while growing it.
std::vector<STLTriangle> LongStrip() {
    return zq::test::BumpySheet(1, 2100, 1, 0.0);
}
// Three facets around one corner: the first refuses the third (35 degrees apart), which then
// joins through the second (18 degrees from each), so their shared edge is no outline edge.
std::vector<STLTriangle> JoinedLater() {
    using zq::test::Tri;
    const CPoint3D v(0, 0, 0), p0(-2, 0, -2), p1(3, -1, 2), p2(2, 1, 2);
    return {Tri(v, p0, p1), Tri(v, p1, p2), Tri(v, p2, p0)};
}
std::vector<STLTriangle> Fin() {
    // Three facets on one edge and a lone facet touching the rest at a corner only.
    using zq::test::Tri;
    return {Tri(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0)),
            Tri(CPoint3D(1, 0, 0), CPoint3D(0, 0, 0), CPoint3D(0, -1, 0)),
            Tri(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0.5, 0, 1)),
            Tri(CPoint3D(0, 1, 0), CPoint3D(-1, 1, 0.2), CPoint3D(-1, 2, 0.1))};
}

void ExpectSameSurfaces(const CSTLModel& fast, const CSTLModel& plain) {
    ASSERT_EQ(fast.GetSurfaceCount(), plain.GetSurfaceCount());
    auto corners = [](const CFacet* f) {
        return std::array<double, 9>{f->m_pVertex[0]->x, f->m_pVertex[0]->y, f->m_pVertex[0]->z,
                                     f->m_pVertex[1]->x, f->m_pVertex[1]->y, f->m_pVertex[1]->z,
                                     f->m_pVertex[2]->x, f->m_pVertex[2]->y, f->m_pVertex[2]->z};
    };
    for (int s = 0; s < fast.GetSurfaceCount(); ++s) {
        CFeatureSurface& a = *fast.m_Surfaces[s];
        CFeatureSurface& b = *plain.m_Surfaces[s];
        ASSERT_EQ(a.GetSize(), b.GetSize()) << "surface " << s;
        for (int i = 0; i < a.GetSize(); ++i) {
            EXPECT_EQ(corners(a[i]), corners(b[i])) << "surface " << s << " facet " << i;
            EXPECT_EQ(a[i]->m_nMark, 0);
        }
        EXPECT_EQ(a.m_dArea, b.m_dArea) << "surface " << s;
        ASSERT_EQ(a.m_BoundaryPairs.GetCount(), b.m_BoundaryPairs.GetCount()) << "surface " << s;
        auto* p = a.m_BoundaryPairs.GetHeadPosition();
        for (auto* q = b.m_BoundaryPairs.GetHeadPosition(); q != nullptr; q = q->pNext, p = p->pNext) {
            EXPECT_EQ(p->data->x, q->data->x);
            EXPECT_EQ(p->data->y, q->data->y);
            EXPECT_EQ(p->data->z, q->data->z);
        }
        // Linked both ways: walked back from the tail, the outline has the same pairs.
        int back = 0;
        auto* r = a.m_BoundaryPairs.GetTailPosition();
        for (auto* q = b.m_BoundaryPairs.GetTailPosition(); q != nullptr;
             q = q->pPrev, r = r->pPrev, ++back) {
            ASSERT_NE(r, nullptr) << "surface " << s;
            EXPECT_EQ(r->data->x, q->data->x);
            EXPECT_EQ(r->data->y, q->data->y);
            EXPECT_EQ(r->data->z, q->data->z);
        }
        EXPECT_EQ(r, nullptr) << "surface " << s;
        EXPECT_EQ(back, a.m_BoundaryPairs.GetCount()) << "surface " << s;
    }
}

class PrepareSurfacesRoutes : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareSurfacesRoutes, TableAndLookupsGiveTheSameSurfaces) {
    CSTLModel fast, plain;
    zq::test::AddTriangles(fast, GetParam().triangles());
    zq::test::AddTriangles(plain, GetParam().triangles());
    fast.PrepareSurfaces();
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
    // Again on the regrouped mesh, whose surfaces now hold the facets in grown order.
    fast.PrepareSurfaces();
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, PrepareSurfacesRoutes,
    ::testing::Values(PrepareCase{"flat_tiles", FlatTiles}, PrepareCase{"crumpled", Crumpled},
                      PrepareCase{"boxes_and_sphere", BoxesAndSphere}, PrepareCase{"fin", Fin},
                      PrepareCase{"large_sphere_with_turned_facets", LargeSphereWithTurnedFacets},
                      PrepareCase{"long_strip", LongStrip}, PrepareCase{"joined_later", JoinedLater}),
    zq::test::CaseName());

// The orientation regrouping's recorded answers are the table the preparation builds over
// its surfaces, and preparing from them gives what the lookups give.
TEST_P(PrepareSurfacesRoutes, RecordedRegroupingAnswersServeThePreparation) {
    CSTLModel fast, plain;
    zq::test::AddTriangles(fast, GetParam().triangles());
    zq::test::AddTriangles(plain, GetParam().triangles());
    fast.PrepareSurfaces();
    plain.PrepareSurfaces();
    FacetAnswers answers;
    EXPECT_EQ(GroupFacetsRecording(fast, OrientNeighbour, 50, answers), plain.GroupFacets(OrientNeighbour, 50));
    std::vector<CFacet*> table;
    ASSERT_TRUE(EdgeTableAnswers(fast, table));
    std::vector<CFacet*> order;
    for (int s = 0; s < fast.GetSurfaceCount(); ++s) {
        for (CFacet* f : *fast.m_Surfaces[s]) order.push_back(f);
    }
    ASSERT_EQ(answers.size(), 3 * order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        for (int e = 0; e < 3; ++e) EXPECT_EQ(answers.Across(order[i], e), table[6 * i + e]) << "facet " << i << " edge " << e;
    }
    PrepareSurfacesFrom(fast, answers);
    EXPECT_TRUE(answers.empty());
    // The answers' room in the flags is given back.
    for (CFacet* f : order) EXPECT_EQ(f->m_nFlags >> kFacetWorkShift, 0);
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
}

// Each facet's surface is held in its flags while the surfaces are prepared, or for a mesh
// too large for them in a table: both give the lookups' surfaces, and the facets' own flags
// come out as they went in.
TEST_P(PrepareSurfacesRoutes, SurfacesHeldInFlagsOrInATableGiveTheSameSurfaces) {
    CSTLModel flags, table, plain;
    for (CSTLModel* m : {&flags, &table, &plain}) zq::test::AddTriangles(*m, GetParam().triangles());
    std::vector<std::pair<CFacet*, int>> before;
    int k = 0;
    // Every flag bit a facet may carry, on some facets, besides the side value.
    const int set[] = {0, kFacetDownFacing, kFacetUpFacing | kFacetSweepChanged, kFacetSameDuplicate,
                       kFacetReversedDuplicate | kFacetSweepNew};
    for (int s = 0; s < flags.GetSurfaceCount(); ++s) {
        for (CFacet* f : *flags.m_Surfaces[s]) {
            f->m_nFlags |= set[k++ % 5];
            before.emplace_back(f, f->m_nFlags);
        }
    }
    for (int round = 0; round < 2; ++round) {
        flags.PrepareSurfaces();
        PrepareSurfacesByTable(table);
        plain.PrepareSurfacesByLookups();
        ExpectSameSurfaces(flags, plain);
        ExpectSameSurfaces(table, plain);
        for (const auto& [f, was] : before) ASSERT_EQ(f->m_nFlags, was) << "round " << round;
    }
}

// The orientation regrouping walks the surfaces it is given in place of a gathered list; with
// a place to set them aside it leaves them there as they were while it turned no facet, and
// lets go of them once it turned one. Its own surfaces are the same either way.
TEST_P(PrepareSurfacesRoutes, RegroupingSetsTheSurfacesAsideOnlyWhileNothingTurned) {
    CSTLModel fast, plain;
    zq::test::AddTriangles(fast, GetParam().triangles());
    zq::test::AddTriangles(plain, GetParam().triangles());
    fast.PrepareSurfaces();
    plain.PrepareSurfaces();
    std::vector<CFeatureSurface*> surfaces(fast.m_Surfaces.GetData(),
                                           fast.m_Surfaces.GetData() + fast.GetSurfaceCount());
    std::vector<std::vector<CFacet*>> lists;
    for (CFeatureSurface* surface : surfaces) lists.emplace_back(surface->begin(), surface->end());
    FacetAnswers answers;
    CSurfaceArray aside;
    const int turned = GroupFacetsRecording(fast, OrientNeighbour, 50, answers, &aside);
    EXPECT_EQ(turned, plain.GroupFacets(OrientNeighbour, 50));
    ExpectSameSurfaces(fast, plain);
    if (turned != 0) {
        EXPECT_EQ(aside.GetSize(), 0);
    } else {
        ASSERT_EQ(aside.GetSize(), static_cast<int>(surfaces.size()));
        for (size_t s = 0; s < surfaces.size(); ++s) {
            EXPECT_EQ(aside[static_cast<int>(s)], surfaces[s]);
            EXPECT_EQ(
                std::vector<CFacet*>(aside[static_cast<int>(s)]->begin(), aside[static_cast<int>(s)]->end()),
                lists[s]);
        }
    }
    // The answers are kept only where the preparation can use them; the flags' work field
    // holds them while they are, and is given back with them.
    EXPECT_EQ(answers.size(), turned != 0 ? 3u * static_cast<size_t>(fast.GetFacetCount()) : 0u);
    answers.clear();
    for (int s = 0; s < fast.GetSurfaceCount(); ++s) {
        for (const CFacet* f : *fast.m_Surfaces[s]) {
            EXPECT_EQ(f->m_nFlags >> kFacetWorkShift, 0);
            EXPECT_EQ(f->m_nMark, 0);
        }
    }
    // The mesh owns the facets.
    for (int s = 0; s < aside.GetSize(); ++s) aside[s]->SetSize(0);
}

// Where the lists allow no table (a facet its corners do not list, one listed at a vertex
// whose surfaces do not hold it), the recorded answers still give the lookups' surfaces.
TEST(MeshRegrouping, RecordedAnswersGiveTheLookupsSurfacesWhereTheListsAllowNoTable) {
    for (bool foreign : {false, true}) {
        // Outlives the meshes, whose corners list it.
        std::vector<std::unique_ptr<CFacet>> outside;
        CSTLModel fast, plain;
        for (CSTLModel* m : {&fast, &plain}) {
            zq::test::AddTriangles(*m, FlatTiles());
            CFacet* listed = (*m->m_Surfaces[0])[5];
            auto* extra = new CFacet(listed->m_pVertex[0], listed->m_pVertex[1], listed->m_pVertex[2]);
            extra->UpdateNormal();
            if (foreign) {
                // Listed at a corner but in no surface, with work mark 0: no region takes it.
                extra->m_pVertex[0]->AppendFacet(extra);
                outside.emplace_back(extra);
            } else {
                m->m_Surfaces[0]->Add(extra);
            }
        }
        FacetAnswers answers;
        GroupFacetsRecording(fast, OrientNeighbour, 50, answers);
        plain.GroupFacets(OrientNeighbour, 50);
        PrepareSurfacesFrom(fast, answers);
        plain.PrepareSurfacesByLookups();
        ExpectSameSurfaces(fast, plain);
        EXPECT_EQ(fast.GetFacetCount(), 2 * 30 * 20 + (foreign ? 0 : 1));
    }
}

// A facet with two corners alike at a fan's hub, which the regrouping's hub index answers
// otherwise than the lookups: its recorded answers must not be used.
TEST(MeshRegrouping, RecordedAnswersGiveWayToAFacetWithTwoCornersAlike) {
    CSTLModel fast, plain;
    for (CSTLModel* m : {&fast, &plain}) {
        // A shallow cone of 24 facets around its tip and a flat disc closing it.
        constexpr int kRim = 24;
        auto rim = [](int i) {
            const double a = 2 * std::numbers::pi * (i % kRim) / kRim;
            return CPoint3D(10 * std::cos(a), 10 * std::sin(a), 0);
        };
        for (int i = 0; i < kRim; ++i) {
            Add(*m, CPoint3D(0, 0, 1), rim(i), rim(i + 1));
            Add(*m, CPoint3D(0, 0, 0), rim(i + 1), rim(i));
        }
        CFacet* first = (*m->m_Surfaces[0])[0];
        tagVertexNode* tip = first->m_pVertex[0]->z > 0.5 ? first->m_pVertex[0]
                             : first->m_pVertex[1]->z > 0.5 ? first->m_pVertex[1]
                                                            : first->m_pVertex[2];
        ASSERT_GT(tip->m_nFacets, 16);
        tagVertexNode* other = first->m_pVertex[0] == tip ? first->m_pVertex[1] : first->m_pVertex[0];
        auto* alike = new CFacet(tip, tip, other);
        alike->m_Normal = first->m_Normal;
        tip->AppendFacet(alike);
        other->AppendFacet(alike);
        m->m_Surfaces[0]->Add(alike);
    }
    FacetAnswers answers;
    EXPECT_EQ(GroupFacetsRecording(fast, OrientNeighbour, 50, answers), plain.GroupFacets(OrientNeighbour, 50));
    EXPECT_TRUE(answers.empty());
    PrepareSurfacesFrom(fast, answers);
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
}

// A facet that its corners do not list (as a pass that builds facets by hand could leave
// one): the lookups still find its neighbours through the corners' lists, so the table,
// which would not, must not be used.
TEST(MeshRegrouping, PrepareSurfacesWithAnUnlistedFacetAnswersAsTheLookups) {
    CSTLModel fast, plain;
    for (CSTLModel* m : {&fast, &plain}) {
        zq::test::AddTriangles(*m, FlatTiles());
        CFacet* listed = (*m->m_Surfaces[0])[5];
        auto* unlisted = new CFacet(listed->m_pVertex[0], listed->m_pVertex[1], listed->m_pVertex[2]);
        unlisted->UpdateNormal();
        m->m_Surfaces[0]->Add(unlisted);
    }
    fast.PrepareSurfaces();
    plain.PrepareSurfacesByLookups();
    ExpectSameSurfaces(fast, plain);
    // Grown last on its own, it finds its twin through the corners and merges into its surface.
    EXPECT_EQ(fast.GetFacetCount(), 2 * 30 * 20 + 1);
    EXPECT_EQ(fast.GetSurfaceCount(), 1);
}

TEST(MeshRegrouping, GroupFlatFacetsFindsTopAndBottomOfABox) {
    CSTLModel m;
    AddUnitCube(m);
    CSurfaceArray flat;
    m.GroupFlatFacets(flat, 0.01);
    ASSERT_EQ(flat.GetSize(), 2);
    EXPECT_EQ(flat[0]->GetSize(), 2);
    EXPECT_EQ(flat[1]->GetSize(), 2);
    EXPECT_EQ(m.GetFacetCount(), 12);  // still owned by the mesh
    for (int i = 0; i < flat.GetSize(); ++i) flat[i]->SetSize(0);
}

// OrientNeighbour turns the neighbour over exactly when it runs the asking facet's edge the
// same way, judged at the neighbour's first corner that is the edge's start.
TEST(MeshRegrouping, OrientNeighbourTurnsANeighbourRunningTheEdgeTheSameWay) {
    std::unique_ptr<tagVertexNode> a(new tagVertexNode(CPoint3D(0, 0, 0)));
    std::unique_ptr<tagVertexNode> b(new tagVertexNode(CPoint3D(1, 0, 0.1)));
    std::unique_ptr<tagVertexNode> c(new tagVertexNode(CPoint3D(0, 1, 0.2)));
    std::unique_ptr<tagVertexNode> d(new tagVertexNode(CPoint3D(1, 1, 0.3)));
    std::unique_ptr<tagVertexNode> e(new tagVertexNode(CPoint3D(2, 1, 0.4)));
    const CFacet from(a.get(), b.get(), c.get());
    struct Case {
        int edge;
        tagVertexNode* corners[3];
        bool turned;
    };
    const Case cases[] = {
        {1, {b.get(), a.get(), d.get()}, false},  // B -> A: already consistent
        {1, {a.get(), d.get(), b.get()}, false},  // B -> A across the wrap
        {1, {a.get(), b.get(), d.get()}, true},   // A -> B at every rotation
        {1, {d.get(), a.get(), b.get()}, true},
        {1, {b.get(), d.get(), a.get()}, true},
        {1, {a.get(), a.get(), b.get()}, false},  // the first A is followed by A
        {1, {d.get(), e.get(), c.get()}, false},  // not across the edge at all
        {2, {b.get(), c.get(), d.get()}, true},   // B -> C
        {2, {c.get(), b.get(), d.get()}, false},
        {3, {c.get(), a.get(), d.get()}, true},   // C -> A
        {3, {a.get(), c.get(), d.get()}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        CFacet n(k.corners[0], k.corners[1], k.corners[2]);
        EXPECT_EQ(OrientNeighbour(k.edge, const_cast<CFacet*>(&from), &n, 50), 1);
        const bool changed = n.m_pVertex[0] != k.corners[0] || n.m_pVertex[1] != k.corners[1] ||
                             n.m_pVertex[2] != k.corners[2];
        EXPECT_EQ(changed, k.turned) << "case " << i;
    }
}

TEST(MeshRegrouping, GroupFacetsWithOrientNeighbourRepairsAFlippedFacet) {
    CSTLModel m;
    AddUnitCube(m);
    CFacet* f = (*m.m_Surfaces[0])[5];
    std::swap(f->m_pVertex[1], f->m_pVertex[2]);
    f->Update();
    m.GroupFacets(OrientNeighbour, 0);
    ASSERT_EQ(m.GetSurfaceCount(), 1);
    EXPECT_NEAR(m.CalcVolume(), 1.0, 1e-6);
    for (int i = 0; i < 12; ++i) {
        CFacet* g = (*m.m_Surfaces[0])[i];
        for (int e = 0; e < 3; ++e) {
            EXPECT_NE(g->GetOrientedAdjacentFacet(g->m_pVertex[e], g->m_pVertex[(e + 1) % 3]), nullptr);
        }
    }
}

TEST(MeshRegrouping, SplitShellsNamesEachShellAfterTheModel) {
    CSTLModel m;
    m.SetPath("part.stl");
    AddBox(m, CPoint3D(0, 0, 0), 1, 1, 1);
    AddBox(m, CPoint3D(5, 0, 0), 2, 2, 2);
    CSTLModelList shells;
    m.SplitShells(shells);
    ASSERT_EQ(shells.GetCount(), 2);
    EXPECT_STREQ(shells.GetHead()->m_szPath, "part_1.STL");
    EXPECT_STREQ(shells.GetTail()->m_szPath, "part_2.STL");
    EXPECT_EQ(shells.GetHead()->GetFacetCount(), 12);
    EXPECT_NEAR(shells.GetTail()->CalcVolume(), 8.0, 1e-5);
    EXPECT_EQ(m.GetFacetCount(), 24);
    while (!shells.IsEmpty()) delete shells.RemoveHead();
}

TEST(MeshRegrouping, SplitShellsOfALongPathKeepsTheFirst255Bytes) {
    CSTLModel m;
    const std::string path = "/" + std::string(300, 'd') + "/model.stl";
    m.SetPath(path.c_str());
    EXPECT_EQ(std::string(m.m_szPath), path.substr(0, 255));
    AddUnitCube(m);
    CSTLModelList shells;
    m.SplitShells(shells);
    ASSERT_EQ(shells.GetCount(), 1);
    EXPECT_EQ(std::string(shells.GetHead()->m_szPath), path.substr(0, 251).append("_1.STL").substr(0, 255));
    while (!shells.IsEmpty()) delete shells.RemoveHead();
}

TEST(MeshRegrouping, SplitShellsStopsWhenAborted) {
    CSTLModel m;
    AddBox(m, CPoint3D(0, 0, 0), 1, 1, 1);
    AddBox(m, CPoint3D(5, 0, 0), 1, 1, 1);
    m.m_bAbortAll = 1;
    CSTLModelList shells;
    m.SplitShells(shells);
    EXPECT_EQ(shells.GetCount(), 0);
}

}  // namespace
