#include "geometry/mesh_regrouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "case_name.h"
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
