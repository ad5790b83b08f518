#include "toolpath/model_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "geometry/layer.h"
#include "geometry/mesh_builders.h"
#include "geometry/stl_model.h"

namespace {

std::unique_ptr<CSTLModel> Box(double sx, double sy, double sz) {
    auto mesh = std::make_unique<CSTLModel>();
    zq::test::AddBox(*mesh, CPoint3D(0, 0, 0), sx, sy, sz);
    return mesh;
}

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
    std::unique_ptr<CSTLModel> upper(halves.first), lower(halves.second);
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    EXPECT_NEAR(600.0, upper->CalcVolume(), 1e-6);
    EXPECT_NEAR(400.0, lower->CalcVolume(), 1e-6);
    EXPECT_NEAR(volume, mesh->CalcVolume(), 1e-9);
}

TEST(SliceAtHeight, GivesTheSectionAndLeavesTheMeshFree) {
    auto mesh = Box(10, 20, 5);
    CLayer layer;
    EXPECT_EQ(1, SliceAtHeight(*mesh, layer, 2.5));
    layer.BuildNesting();
    ASSERT_EQ(1, layer.allLoops.GetCount());
    double length = 0.0;
    const double area = layer.SumAreaAndLength(length);
    EXPECT_NEAR(2 * 200.0, area, 1e-6);
    EXPECT_NEAR(60.0, length, 1e-6);
    // A second cutter can sweep the same mesh from the start.
    CLayer again;
    SliceAtHeight(*mesh, again, 1.0);
    again.BuildNesting();
    EXPECT_EQ(1, again.allLoops.GetCount());
}

TEST(SlicingInterface, Code) {
    EXPECT_EQ(42, GetInterfaceCode());
    InterfaceInit();
    InterfaceExit();
}

}  // namespace
