/*
 * Divides, repairs and slices small generated meshes and checks the results against volumes, areas
 * and lengths that can be worked out by hand. The repair tests build a box and a sphere with
 * chosen facets turned over, then compare snapshots of the prepared surfaces, either before and
 * after the repair or against a second mesh repaired step by step. Each test builds its own
 * meshes, so no mesh is shared between tests.
 */
#include "toolpath/model_services.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "geometry/layer.h"
#include "geometry/mesh_builders.h"
#include "geometry/stl_model.h"
#include "geometry/stl_orientation_repair.h"

namespace {

std::unique_ptr<CSTLModel> Box(double sx, double sy, double sz) {
    auto mesh = std::make_unique<CSTLModel>();
    zq::test::AddBox(*mesh, CPoint3D(0, 0, 0), sx, sy, sz);
    return mesh;
}

// The parameter is the dividing height for a box that spans z from 0 to 10. The values 0 and 10
// lie exactly on its ends, -1 and 12 outside them.
class DivideOutside : public ::testing::TestWithParam<double> {};

TEST_P(DivideOutside, AtOrBeyondTheZRangeLeavesTheHalvesAlone) {
    auto mesh = Box(10, 10, 10);
    MeshHalves halves;
    EXPECT_EQ(0, DivideModel(*mesh, halves, GetParam()));
    EXPECT_EQ(nullptr, halves.first);
    EXPECT_EQ(nullptr, halves.second);
}

INSTANTIATE_TEST_SUITE_P(Heights, DivideOutside, ::testing::Values(0.0, 10.0, -1.0, 12.0));

TEST(DivideModel, SplitsIntoTwoClosedHalves) {
    auto mesh = Box(10, 10, 10);
    const double volume = mesh->CalcVolume();
    MeshHalves halves;
    ASSERT_EQ(1, DivideModel(*mesh, halves, 4.0));
    // The halves come back as raw pointers that the caller has to free, so they are wrapped before
    // any check can leave the test.
    std::unique_ptr<CSTLModel> upper(halves.first), lower(halves.second);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    // The cut at 4 leaves 10 * 10 * 6 = 600 above and 10 * 10 * 4 = 400 below; first is the upper
    // half.
    EXPECT_NEAR(600.0, upper->CalcVolume(), 1e-6);
    EXPECT_NEAR(400.0, lower->CalcVolume(), 1e-6);
    // The source mesh must keep its volume, since dividing builds new meshes.
    EXPECT_NEAR(volume, mesh->CalcVolume(), 1e-9);
}

// A box and a sphere, the box inside-out when asked, a few of the sphere's facets turned over
// when asked; prepared as the scene prepares a model it opens.
std::unique_ptr<CSTLModel> Prepared(bool boxInsideOut, bool sphereFacetsTurned) {
    auto mesh = std::make_unique<CSTLModel>();
    std::vector<STLTriangle> triangles = zq::test::BoxTriangles(CPoint3D(0, 0, 0), 10, 10, 10);
    if (boxInsideOut) {
        // Swapping two corners reverses the facet's winding and so the side it faces, without
        // moving any point.
        for (STLTriangle& t : triangles) std::swap(t.m_Corner[1], t.m_Corner[2]);
    }
    std::vector<STLTriangle> sphere = zq::test::UvSphere(5, 10, 24, CPoint3D(30, 0, 5));
    if (sphereFacetsTurned) {
        // Turns facets 3, 14, 25 and so on, so the turned ones are scattered among neighbours that
        // still face the right way.
        for (size_t i = 3; i < sphere.size(); i += 11)
            std::swap(sphere[i].m_Corner[1], sphere[i].m_Corner[2]);
    }
    triangles.insert(triangles.end(), sphere.begin(), sphere.end());
    zq::test::AddTriangles(*mesh, triangles);
    mesh->PrepareSurfaces();
    return mesh;
}

// Each surface's facets, each facet by its corners in order.
std::vector<std::vector<std::array<double, 9>>> Surfaces(const CSTLModel& mesh) {
    // Coordinates are copied, so a snapshot stays valid when the mesh changes later. Surface
    // order, facet order and corner order all count in a comparison; a turned facet therefore
    // shows up as a difference.
    std::vector<std::vector<std::array<double, 9>>> out;
    for (int s = 0; s < mesh.GetSurfaceCount(); ++s) {
        const CFeatureSurface& surface = *mesh.m_Surfaces[s];
        auto& facets = out.emplace_back();
        for (int i = 0; i < surface.GetSize(); ++i) {
            std::array<double, 9> c{};
            for (int k = 0; k < 3; ++k) {
                const tagVertexNode* v = surface[i]->m_pVertex[k];
                c[3 * k] = v->x, c[3 * k + 1] = v->y, c[3 * k + 2] = v->z;
            }
            facets.push_back(c);
        }
    }
    return out;
}

TEST(RepairModel, ThatTurnsNothingKeepsThePreparedSurfaces) {
    auto mesh = Prepared(false, false);
    // Keeps the pointers themselves, because equal contents alone could not tell a kept surface
    // from a rebuilt one.
    std::vector<CFeatureSurface*> before(mesh->m_Surfaces.GetData(),
                                         mesh->m_Surfaces.GetData() + mesh->GetSurfaceCount());
    const auto facets = Surfaces(*mesh);
    const double area = mesh->m_Surfaces[0]->m_dArea;
    // Starts below zero so that the last check shows the repair wrote its progress.
    int progress = -1;
    RepairModel(*mesh, &progress);
    // The same surface records, not rebuilt ones, with their facets, areas and outlines.
    ASSERT_EQ(mesh->GetSurfaceCount(), static_cast<int>(before.size()));
    for (size_t s = 0; s < before.size(); ++s) EXPECT_EQ(mesh->m_Surfaces[static_cast<int>(s)], before[s]);
    EXPECT_EQ(Surfaces(*mesh), facets);
    EXPECT_EQ(mesh->m_Surfaces[0]->m_dArea, area);
    EXPECT_GT(mesh->m_Surfaces[0]->m_BoundaryPairs.GetCount(), 0);
    for (int s = 0; s < mesh->GetSurfaceCount(); ++s) {
        // No facet may keep a nonzero mark once the repair is done.
        for (int i = 0; i < mesh->m_Surfaces[s]->GetSize(); ++i)
            EXPECT_EQ((*mesh->m_Surfaces[s])[i]->m_nMark, 0);
    }
    EXPECT_GE(progress, 0);
}

// A repair that turned facets leaves the surfaces that preparing the repaired mesh gives.
TEST(RepairModel, ThatTurnsFacetsPreparesTheSurfacesAgain) {
    for (const auto& [box, sphere] :
         {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        auto repaired = Prepared(box, sphere);
        // Built with the same arguments, so both meshes start out equal and differ only in how
        // they are repaired.
        auto reference = Prepared(box, sphere);
        RepairModel(*repaired, nullptr);
        int progress = 0;
        CSTLInspector inspector;
        inspector.SetModel(*reference);
        // Ensures there really were facets to turn; without this the comparison below could pass
        // with nothing repaired.
        EXPECT_GT(inspector.FixOrientation(progress), 0);
        reference->PrepareSurfacesByLookups();
        EXPECT_EQ(Surfaces(*repaired), Surfaces(*reference)) << "box " << box << " sphere " << sphere;
        EXPECT_NEAR(repaired->CalcVolume(), reference->CalcVolume(), 1e-9);
        // The box gives 1000 and the faceted sphere somewhat less than 524, so the total passes
        // 1400 only if both volumes add up instead of cancelling.
        EXPECT_GT(repaired->CalcVolume(), 1400.0);
    }
}

TEST(SliceAtHeight, GivesTheSectionAndLeavesTheMeshFree) {
    auto mesh = Box(10, 20, 5);
    CLayer layer;
    EXPECT_EQ(1, SliceAtHeight(*mesh, layer, 2.5));
    layer.BuildNesting();
    ASSERT_EQ(1, layer.allLoops.GetCount());
    double length = 0.0;
    const double area = layer.SumAreaAndLength(length);
    // The returned sum is twice the area: the 10 by 20 section has 200, so 400 is expected. The
    // length is the perimeter, 2 * (10 + 20) = 60.
    EXPECT_NEAR(2 * 200.0, area, 1e-6);
    EXPECT_NEAR(60.0, length, 1e-6);
    // A second cutter can sweep the same mesh from the start.
    CLayer again;
    // This height is below the first one, so the cut fails if the mesh still holds the position
    // reached at 2.5.
    SliceAtHeight(*mesh, again, 1.0);
    again.BuildNesting();
    EXPECT_EQ(1, again.allLoops.GetCount());
}

TEST(SlicingInterface, Code) {
    EXPECT_EQ(42, GetInterfaceCode());
    // Nothing is checked for these two calls beyond their running to the end, one after the other.
    InterfaceInit();
    InterfaceExit();
}

}  // namespace
