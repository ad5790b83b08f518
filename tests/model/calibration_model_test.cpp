// The calibration model the package ships: a closed square frame, read back by the program's
// own loading path with its size and colour.

#include <gtest/gtest.h>

#include "geometry/stl_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "printjob/calibration_model.h"
#include "support/mesh_checks.h"
#include "support/temp_data_root.h"

namespace {

constexpr double kFrameVolume = (96.0 * 96.0 - 84.0 * 84.0) * 3.0;

TEST(CalibrationModel, IsAClosedFrameFacingOutwards) {
    CSTLModel mesh;
    BuildCalibrationModel(mesh);
    EXPECT_EQ(mesh.GetFacetCount(), 32);
    EXPECT_TRUE(zq::test::IsClosed(mesh));
    EXPECT_NEAR(zq::test::SignedVolume(mesh), kFrameVolume, 1e-6);
}

TEST(CalibrationModel, TheWrittenFileOpensWithItsSizeAndColour) {
    zq::test::TempDataRoot root;
    const auto path = root.path() / "Calibrate96.ZQ3";
    ASSERT_TRUE(WriteCalibrationModel(path.string()));
    TModel model;
    ASSERT_TRUE(model.OpenFile(path.wstring()));
    EXPECT_TRUE(zq::test::IsClosed(*model.m_pMesh));
    const CBoundBox3D box = model.GetBoundBox();
    // The native file keeps 16-bit coordinates: within one step of the 96 mm extent.
    const double step = 97.0 / 65536;
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 96.0, step);
    EXPECT_NEAR(box.m_ptMax.y - box.m_ptMin.y, 96.0, step);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 3.0, step);
    EXPECT_NEAR(model.m_dVolume, kFrameVolume, kFrameVolume * 1e-3);
    EXPECT_EQ(model.m_viewData->m_baseColour, kInitialDefaultModelColour);
}

TEST(CalibrationModel, AFolderThatCannotBeWrittenIsReported) {
    zq::test::TempDataRoot root;
    EXPECT_FALSE(WriteCalibrationModel((root.path() / "missing" / "Calibrate96.ZQ3").string()));
}

}  // namespace
